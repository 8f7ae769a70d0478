#include "xml/ZVXmlParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/ShortCopy.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "xml/ZVFcnHTML.h"
#include "xml/ZVXmlConst.h"

namespace {

const TZVCharSet kBlanks = {' ', '\t'};

bool IsNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlankText(const char* p, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(p[i]) > ' ')
            return false;
    return true;
}

[[noreturn]] void ParseError()
{
    throw EZVXMLDocError(ZVXmlConst::SParseError);
}

// The scans below look at 16 bytes at a time: markup is a few bytes among
// many, and the runtime's byte-search routines go a byte at a time.

__m128i Load(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

unsigned Matches(__m128i block, __m128i byte)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, byte)));
}

// The first c in [p, end), or end.
const char* FindByte(const char* p, const char* end, char c)
{
    const __m128i needle = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16)
        if (const unsigned m = Matches(Load(p), needle))
            return p + __builtin_ctz(m);
    for (; p < end; ++p)
        if (*p == c)
            return p;
    return end;
}

// The line ends in [p, end): a CR LF, a LF alone and a CR alone each end a
// line (packs come from programs of every platform). cr: the byte before p
// is a CR. after is set past the last CR or LF, where the last line begins,
// or left as it is when there is none.
std::size_t CountLineEnds(const char* p, const char* end, bool cr, const char*& after)
{
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    std::size_t count = 0;
    unsigned carry = cr ? 1u : 0u;
    for (; end - p >= 16; p += 16) {
        const __m128i block = Load(p);
        const unsigned r = Matches(block, crs);
        const unsigned n = Matches(block, lfs);
        if ((r | n) == 0) {
            carry = 0;
            continue;
        }
        // A LF right after a CR belongs to its line end.
        count += static_cast<std::size_t>(__builtin_popcount(r | (n & ~((r << 1) | carry))));
        after = p + (31 - __builtin_clz(r | n)) + 1;
        carry = r >> 15;
    }
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n') {
            count += *p == '\r' || !carry;
            after = p + 1;
        }
        carry = *p == '\r';
    }
    return count;
}

// Where the name at tag ends: its first blank, tab, CR or LF, or end. The
// bytes up to limit may be read (the buffer holds them).
const char* NameEnd(const char* tag, const char* end, const char* limit)
{
    const __m128i space = _mm_set1_epi8(' ');
    const char* p = tag;
    for (; p < end && limit - p >= 16; p += 16) {
        // Bytes up to 32 are the candidates; most names have none.
        const __m128i block = Load(p);
        for (unsigned m = Matches(_mm_max_epu8(block, space), space); m != 0; m &= m - 1) {
            const char* q = p + __builtin_ctz(m);
            if (q >= end)
                return end;
            if (IsNameEnd(*q))
                return q;
        }
    }
    for (; p < end; ++p)
        if (IsNameEnd(*p))
            return p;
    return end;
}

// The first '<' in [p, end), or end; amp tells whether a '&' comes before it.
const char* FindTextEnd(const char* p, const char* end, bool& amp)
{
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    for (; end - p >= 16; p += 16) {
        const __m128i block = Load(p);
        const unsigned a = Matches(block, ampersand);
        if (const unsigned m = Matches(block, lt)) {
            amp = amp || (a & ((m & (0u - m)) - 1)) != 0;
            return p + __builtin_ctz(m);
        }
        amp = amp || a != 0;
    }
    for (; p < end && *p != '<'; ++p)
        amp = amp || *p == '&';
    return p;
}

// Whether the n bytes at a (a string's own bytes) and at b are the same;
// at least 16 bytes may be read at b.
bool SameName(const String& a, const char* b, std::size_t n)
{
    const char* p = a.data();
    if (n < 16) {
        // A string's buffer holds 16 bytes at least: its own inside the
        // object, or one of more.
        const unsigned all = (1u << n) - 1;
        return (Matches(Load(p), Load(b)) & all) == all;
    }
    for (std::size_t i = 0; i + 16 <= n; i += 16)
        if (Matches(Load(p + i), Load(b + i)) != 0xFFFF)
            return false;
    return Matches(Load(p + n - 16), Load(b + n - 16)) == 0xFFFF;
}

// Whether the name at p, before end, is the one known followed by '>'.
bool NameThere(const String& known, const char* p, const char* end)
{
    const std::size_t n = known.size();
    return n > 0 && static_cast<std::size_t>(end - p) > n && end - p >= 16 && p[n] == '>' && SameName(known, p, n);
}

} // namespace

inline const String& TZVXmlParser::Name(const char* p, std::size_t n)
{
    // Tags of one document repeat a few dozen names: a name is looked for in
    // the two slots its bytes hash to, and only a name in neither is copied.
    const char* const limit = data_ + length_;
    const bool roomy = limit - p >= 16;
    std::uint64_t head = 0, tail = 0;
    if (roomy && n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else {
        std::memcpy(&head, p, std::min<std::size_t>(n, 8));
    }
    const std::uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n;
    const std::size_t slot = static_cast<std::size_t>(mixed >> 58) * 2; // 64 pairs of slots
    for (std::size_t i = slot; i < slot + 2; ++i) {
        const String& name = names_[i];
        if (name.size() == n && (roomy ? SameName(name, p, n) : std::memcmp(name.data(), p, n) == 0)) {
            nameUsed_[slot / 2] = static_cast<unsigned char>(i - slot);
            return name;
        }
    }
    return NewName(slot, p, n);
}

inline void TZVXmlParser::Opened(const String& name)
{
    if (depth_ < kOpenPlaces)
        open_[depth_] = &name;
    ++depth_;
}

inline void TZVXmlParser::Started(const String& name)
{
    next_[last_] = &name;
    last_ = static_cast<std::size_t>(&name - names_) * 2;
}

inline const String& TZVXmlParser::EndName(const char* p, std::size_t n)
{
    // The open name's slot may hold another name by now: the bytes decide.
    if (depth_ > 0 && --depth_ < kOpenPlaces) {
        const String& open = *open_[depth_];
        if (open.size() == n &&
            (data_ + length_ - p >= 16 ? SameName(open, p, n) : std::memcmp(open.data(), p, n) == 0))
            return open;
    }
    return Name(p, n);
}

const String& TZVXmlParser::NewName(std::size_t slot, const char* p, std::size_t n)
{
    // The slot of the pair used less lately takes the new name.
    const std::size_t i = slot + 1 - nameUsed_[slot / 2];
    nameUsed_[slot / 2] = static_cast<unsigned char>(i - slot);
    names_[i].assign(p, n);
    return names_[i];
}

TZVXmlParser::TZVXmlParser(TStream* input, TZVXmlParseSink* sink, bool keepWhiteSpace, bool decodeReferences)
    : input_(input), sink_(sink), keepWhiteSpace_(keepWhiteSpace), decodeReferences_(decodeReferences)
{
    for (std::size_t n = 0; n <= kShortText; ++n)
        shortTexts_[n].assign(n, ' ');
}

TZVXmlParser::~TZVXmlParser()
{
    ReleaseWindow();
}

void TZVXmlParser::ReleaseWindow()
{
    if (window_)
        VirtualFree(window_, 0, MEM_RELEASE);
    window_ = nullptr;
    reserved_ = committed_ = 0;
}

void TZVXmlParser::GrowWindow(std::size_t size)
{
    size = (size + kBufferStep - 1) / kBufferStep * kBufferStep;
    if (size <= committed_)
        return;
    if (size > reserved_) {
        // The construct can be no longer than the input: room for the rest
        // of it is reserved at once, so that the window never moves again.
        // Where the input cannot say how much is left, twice what is asked.
        std::size_t room = size;
        if (window_ && input_) {
            const Int64 rest = input_->Size() - input_->Position();
            room = rest > 0 ? std::max(room, length_ + static_cast<std::size_t>(rest) + kBufferStep) : 2 * size;
            room = (room + kBufferStep - 1) / kBufferStep * kBufferStep;
        }
        void* range = VirtualAlloc(nullptr, room, MEM_RESERVE, PAGE_NOACCESS);
        if (!range && room > size)
            range = VirtualAlloc(nullptr, room = size, MEM_RESERVE, PAGE_NOACCESS);
        if (!range || !VirtualAlloc(range, size, MEM_COMMIT, PAGE_READWRITE)) {
            if (range)
                VirtualFree(range, 0, MEM_RELEASE);
            throw std::bad_alloc();
        }
        if (length_ > 0)
            std::memcpy(range, window_, length_);
        ReleaseWindow();
        window_ = static_cast<char*>(range);
        reserved_ = room;
        committed_ = size;
    } else {
        if (!VirtualAlloc(window_ + committed_, size - committed_, MEM_COMMIT, PAGE_READWRITE))
            throw std::bad_alloc();
        committed_ = size;
    }
    data_ = window_;
}

void TZVXmlParser::ReleaseLargeMemory()
{
    // Packs are read one after another for the life of the program: a
    // large construct of one must not keep its memory for all the rest.
    constexpr std::size_t kKeep = kBufferStep;
    if (reserved_ > kBufferStep)
        ReleaseWindow();
    attributes_.Release(kKeep);
    for (String* s : {&text_, &value_})
        if (s->capacity() > kKeep)
            String().swap(*s);
    if (fields_.capacity() > 64 || std::any_of(fields_.begin(), fields_.end(),
                                               [](const String& f) { return f.capacity() > kKeep; }))
        std::vector<String>().swap(fields_);
    // A name slot that took a long name gives it back; an event guessing
    // that name finds an empty slot, which matches no tag.
    for (String& name : names_)
        if (name.capacity() > kKeep)
            String().swap(name);
}

// The window slides over the input: consumed bytes are dropped and as many
// new ones read behind the unread rest; only when nothing was consumed and
// the window is full does it grow, by one step. The window stays from parse
// to parse: a document parsing many files fills, not allocates, it. Once
// the input has run dry it is not asked again, nor the window slid. Bytes
// given in memory are the whole input from the start: never asked for more.
bool TZVXmlParser::ReadMoreXmlInput()
{
    if (atEnd_)
        return false;
    std::size_t want;
    if (pos_ == 0) {
        GrowWindow(length_ + kBufferStep);
        want = committed_ - length_;
    } else {
        CountLines(pos_, place_);
        const std::size_t unread = length_ - pos_;
        std::memmove(window_, window_ + pos_, unread);
        base_ += static_cast<Int64>(pos_);
        want = pos_;
        pos_ = 0;
        length_ = unread;
    }
    std::size_t got = 0;
    while (got < want) {
        Int64 n = input_->Read(window_ + length_ + got, static_cast<Int64>(want - got));
        if (n <= 0) {
            atEnd_ = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    length_ += got;
    return got > 0;
}

std::size_t TZVXmlParser::FindTerminator(std::size_t from, const char* term, std::size_t termLen)
{
    for (;;) {
        if (from < length_) {
            const char* end = data_ + length_;
            for (const char* p = data_ + from; (p = FindByte(p, end, term[0])) != end; ++p) {
                if (static_cast<std::size_t>(end - p) < termLen)
                    break;
                if (termLen == 1 || std::memcmp(p, term, termLen) == 0)
                    return static_cast<std::size_t>(p - data_);
            }
        }
        // Resume where the unsearched bytes begin, a terminator's length early
        // so that one split by the refill is still found.
        std::size_t resume = length_ > termLen - 1 ? length_ - (termLen - 1) : 0;
        if (resume < from)
            resume = from;
        const std::size_t consumed = pos_;
        if (!ReadMoreXmlInput())
            return String::npos;
        from = resume - consumed;
    }
}

void TZVXmlParser::CountLines(std::size_t upto, TPlace& place) const
{
    const char* p = data_;
    const char* const end = p + upto;
    if (p == end)
        return;
    const char* after = nullptr;
    place.Line += static_cast<Int64>(CountLineEnds(p, end, place.AfterCR, after));
    place.AfterCR = end[-1] == '\r';
    if (after) {
        place.Column = 0;
        p = after;
    }
    if (!utf8_) {
        place.Column += end - p;
        return;
    }
    for (; p < end; ++p) // a character is its first byte, never a continuation byte
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++place.Column;
}

void TZVXmlParser::AppendDecoded(const char* text, std::size_t len, String& out) const
{
    // References are decoded only where a '&' is: elsewhere the text is the bytes.
    if (!decodeReferences_ || FindByte(text, text + len, '&') == text + len)
        out.append(text, len);
    else
        out += utf8_ ? DecodeXmlReferencesUtf8(String(text, len)) : DecodeXmlReferencesAnsi(String(text, len));
}

void TZVXmlParser::Run()
{
    TScopeExit release([this] { ReleaseLargeMemory(); });
    sink_->ParseStartDocument();
    length_ = 0;
    pos_ = 0;
    base_ = 0;
    place_ = TPlace();
    utf8_ = false;
    depth_ = 0;
    if (input_) {
        data_ = window_;
        atEnd_ = false;
        if (!ReadMoreXmlInput())
            return; // an empty input has no end of document
    } else {
        data_ = bytes_;
        length_ = size_;
        atEnd_ = true;
        if (length_ == 0)
            return;
    }
    try {
        ParseConstructs();
    } catch (EZVXMLDocError& e) {
        // The message's own text stays first; the place follows it, since
        // a bare "Xml Parse error" leaves whoever reads it to search a pack
        // of megabytes for the damage.
        // Only bytes before a construct are dropped from the buffer, so its start is still there.
        TPlace place = place_;
        CountLines(static_cast<std::size_t>(constructAt_ - base_), place);
        e.Message = Format(ZVXmlConst::SAtLineColumn, e.Message, place.Line, place.Column + 1);
        throw;
    }
    sink_->ParseEndDocument();
}

void TZVXmlParser::ParseConstructs()
{
    while (pos_ < length_) {
        constructAt_ = base_ + static_cast<Int64>(pos_);
        const char* p = data_ + pos_;
        const std::size_t left = length_ - pos_;
        if (*p != '<')
            ParseXmlText();
        else if (left > 1 && p[1] != '?' && p[1] != '!') {
            if (!ParsePlainTag(p))
                ParseXmlTag();
        }
        else if (left > 1 && p[1] == '?')
            ParseXmlProcessingInstruction();
        else if (left > 3 && std::memcmp(p + 1, "!--", 3) == 0)
            ParseXmlComment();
        else if (left > 8 && std::memcmp(p + 1, "![CDATA[", 8) == 0)
            ParseXmlCData();
        else
            ParseXmlTag();
        // Keep enough bytes ahead to tell the next construct's kind, the
        // longest opening ("<![CDATA[") included.
        if (pos_ + 9 > length_)
            ReadMoreXmlInput();
    }
}

[[gnu::always_inline]] inline void TZVXmlParser::ParseXmlText()
{
    const char* const start = data_ + pos_;
    const char* const end = data_ + length_;
    bool amp = false;
    const char* lt = FindTextEnd(start, end, amp);
    std::size_t at;
    if (lt != end) {
        at = static_cast<std::size_t>(lt - data_);
    } else {
        // The text goes on past the window: the general road refills it.
        at = FindTerminator(pos_, "<", 1);
        if (at == String::npos)
            at = length_;
        amp = true; // looked for again below
    }
    const char* p = data_ + pos_;
    const std::size_t len = at - pos_;
    if (keepWhiteSpace_ || !IsBlankText(p, len)) {
        if (amp) {
            text_.clear();
            AppendDecoded(p, len, text_);
            sink_->ParseText(text_);
        } else if (len <= kShortText) {
            String& text = shortTexts_[len];
            CopyShort(text.data(), p, len);
            sink_->ParseText(text);
        } else {
            text_.assign(p, len);
            sink_->ParseText(text_);
        }
    }
    pos_ = at;
}

void TZVXmlParser::ParseXmlProcessingInstruction()
{
    const bool atStart = (base_ + static_cast<Int64>(pos_)) == 0;
    std::size_t end = FindTerminator(pos_ + 2, "?>", 2);
    if (end == String::npos)
        ParseError();
    const char* body = data_ + pos_ + 2;
    const std::size_t len = end - (pos_ + 2);
    std::size_t sep = 0;
    while (sep < len && !IsNameEnd(body[sep]))
        ++sep;
    String target(body, sep);
    String data = sep < len ? String(body + sep + 1, len - sep - 1) : String();
    sink_->ParseProcessingInstruction(target, data);
    if (atStart)
        utf8_ = GetPseudoAttributeValue("encoding", data, String()) == "UTF-8";
    pos_ = end + 2;
}

void TZVXmlParser::ParseXmlComment()
{
    std::size_t end = FindTerminator(pos_ + 4, "-->", 3);
    if (end == String::npos)
        ParseError();
    text_.assign(data_ + pos_ + 4, end - (pos_ + 4));
    sink_->ParseComment(text_);
    pos_ = end + 3;
}

void TZVXmlParser::ParseXmlCData()
{
    std::size_t end = FindTerminator(pos_ + 9, "]]>", 3);
    if (end == String::npos)
        ParseError();
    text_.assign(data_ + pos_ + 9, end - (pos_ + 9));
    sink_->ParseCData(text_);
    pos_ = end + 3;
}

// The tags of nearly every pack, <name>, </name> and <name/>, in one pass
// over the name within the window; false leaves any other to ParseXmlTag.
[[gnu::always_inline]] inline bool TZVXmlParser::ParsePlainTag(const char* tag)
{
    const bool close = tag[1] == '/';
    const char* const name = tag + 1 + close;
    const char* const end = data_ + length_;
    // Mostly an end tag closes the innermost open element, and a start tag
    // has the name that followed the previous event's the time before: the
    // name guessed and its '>' are looked for right there, with no scan. A
    // name the general road would cut is left to it: one ending in a byte up
    // to 32 (an end tag drops those) or in '/' (an empty element's).
    if (close) {
        if (depth_ - 1 < kOpenPlaces) {
            const String& open = *open_[depth_ - 1];
            if (NameThere(open, name, end) && static_cast<unsigned char>(open.back()) > ' ') {
                --depth_;
                Ended(open);
                pos_ = static_cast<std::size_t>(name + open.size() + 1 - data_);
                sink_->ParseEndElement(open, false);
                return true;
            }
        }
    } else if (const String* guess = next_[last_]; guess && NameThere(*guess, name, end) && guess->back() != '/') {
        Opened(*guess);
        last_ = static_cast<std::size_t>(guess - names_) * 2;
        pos_ = static_cast<std::size_t>(name + guess->size() + 1 - data_);
        StartPlain(*guess, false);
        return true;
    }
    const __m128i greater = _mm_set1_epi8('>');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i space = _mm_set1_epi8(' ');
    // The first '>', '/' or byte up to 32 from the name on, within 64 bytes.
    const char* p = name;
    unsigned m = 0;
    for (int block = 0; m == 0; ++block, p += 16) {
        if (block == 4 || end - p < 16)
            return false;
        const __m128i bytes = Load(p);
        m = Matches(bytes, greater) | Matches(bytes, slash) | Matches(_mm_max_epu8(bytes, space), space);
    }
    const char* const stop = p - 16 + __builtin_ctz(m);
    const std::size_t n = static_cast<std::size_t>(stop - name);
    if (n == 0)
        return false;
    if (*stop == '>') {
        pos_ = static_cast<std::size_t>(stop + 1 - data_);
        if (close) {
            const String& elementName = EndName(name, n);
            Ended(elementName);
            sink_->ParseEndElement(elementName, false);
        } else {
            const String& elementName = Name(name, n);
            Started(elementName);
            Opened(elementName);
            StartPlain(elementName, false);
        }
        return true;
    }
    if (*stop != '/' || close || end - stop < 2 || stop[1] != '>')
        return false;
    pos_ = static_cast<std::size_t>(stop + 2 - data_);
    const String& elementName = Name(name, n);
    Started(elementName);
    StartPlain(elementName, true);
    sink_->ParseEndElement(elementName, true);
    return true;
}

// A handler may have filled the list since the last tag: emptied first.
inline void TZVXmlParser::StartPlain(const String& name, bool empty)
{
    if (attributes_.Count() > 0)
        attributes_.Clear();
    sink_->ParseStartElement(name, &attributes_, empty);
}

void TZVXmlParser::ParseXmlTag()
{
    // One pass finds the '>' and the first byte up to 32 before it, where
    // the name may end; a tag running past the window takes the general road.
    const char* const begin = data_;
    const char* const end = begin + length_;
    const char* low = nullptr;
    bool scanned = true;
    std::size_t gt = String::npos;
    {
        const __m128i greater = _mm_set1_epi8('>');
        const __m128i space = _mm_set1_epi8(' ');
        const char* p = begin + pos_ + 1;
        for (; end - p >= 16; p += 16) {
            const __m128i block = Load(p);
            const unsigned g = Matches(block, greater);
            const unsigned l = Matches(_mm_max_epu8(block, space), space) & ((g & (0u - g)) - 1);
            if (l != 0 && !low)
                low = p + __builtin_ctz(l);
            if (g != 0) {
                gt = static_cast<std::size_t>(p + __builtin_ctz(g) - begin);
                break;
            }
        }
        if (gt == String::npos) {
            scanned = false;
            gt = FindTerminator(pos_ + 1, ">", 1);
            if (gt == String::npos)
                ParseError();
        }
    }
    const char* tag = data_ + pos_ + 1; // after '<'
    std::size_t len = gt - (pos_ + 1);

    if (len > 0 && tag[0] == '/') {
        std::size_t nameLen = len - 1;
        while (nameLen > 0 && static_cast<unsigned char>(tag[nameLen]) <= ' ')
            --nameLen;
        const String& name = EndName(tag + 1, nameLen);
        Ended(name);
        pos_ = gt + 1;
        sink_->ParseEndElement(name, false);
        return;
    }

    const bool empty = len > 0 && tag[len - 1] == '/';
    if (empty)
        --len;
    // With no byte up to 32 in the tag the name is all of it; otherwise it
    // ends at the first blank, tab, CR or LF from there on.
    const char* const limit = data_ + length_;
    const char* nameEnd = tag + len;
    if (!scanned)
        nameEnd = NameEnd(tag, tag + len, limit);
    else if (low)
        nameEnd = NameEnd(low, tag + len, limit);
    const std::size_t nameLen = static_cast<std::size_t>(nameEnd - tag);
    const String& name = Name(tag, nameLen);
    Started(name);
    if (attributes_.Count() > 0)
        attributes_.Clear();
    if (nameLen + 1 < len)
        ParseAttributes(tag + nameLen + 1, len - nameLen - 1);
    if (!empty)
        Opened(name);
    pos_ = gt + 1;

    sink_->ParseStartElement(name, &attributes_, empty);
    if (empty)
        sink_->ParseEndElement(name, true);
}

// The usual attribute text, name="value" pairs apart by blanks, is read in
// place; anything else (blanks around "=", a quote inside a name, a pair
// glued to the next) takes the general road of splitting and rejoining.
bool TZVXmlParser::ParsePlainAttributes(const char* text, std::size_t len)
{
    const char* p = text;
    const char* const end = text + len;
    while (p < end) {
        while (p < end && IsNameEnd(*p))
            ++p;
        if (p == end)
            break;
        const char* name = p;
        while (p < end && *p != '=' && *p != '"' && *p != '\'' && *p != '\0' && !IsNameEnd(*p))
            ++p;
        if (p == end || *p != '=' || end - p < 2)
            return false;
        const char quote = p[1];
        if (quote != '"' && quote != '\'')
            return false;
        const char* value = p + 2;
        const char* close = FindByte(value, end, quote);
        if (close == end || (close + 1 < end && !IsNameEnd(close[1])))
            return false;
        String& line = attributes_.AddLine();
        line.assign(name, static_cast<std::size_t>(p + 1 - name));
        AppendDecoded(value, static_cast<std::size_t>(close - value), line);
        p = close + 1;
    }
    return true;
}

void TZVXmlParser::ParseAttributes(const char* text, std::size_t len)
{
    if (ParsePlainAttributes(text, len))
        return;
    attributes_.Clear();
    fields_.clear();
    value_.assign(text, len);
    SplitQuotedFields(kBlanks, kBlanks, value_, false, false, fields_);
    if (value_.capacity() > kBufferStep)
        String().swap(value_);
    RejoinAttributeFields(fields_);
    for (String& field : fields_) {
        std::size_t eq = field.find('=');
        if (eq == String::npos)
            ParseError();
        const std::size_t valueLen = field.size() - eq - 1;
        const char quote = valueLen >= 2 ? field[eq + 1] : 0;
        if ((quote != '"' && quote != '\'') || field.back() != quote)
            ParseError();
        // The field becomes the line, or gives its memory back once it is
        // decoded into it: a value is held twice at most for a moment.
        String& line = attributes_.AddLine();
        if (!decodeReferences_ || field.find('&', eq) == String::npos) {
            field.pop_back();
            field.erase(eq + 1, 1);
            line.swap(field);
        } else {
            line.assign(field, 0, eq + 1);
            AppendDecoded(field.data() + eq + 2, valueLen - 2, line);
            String().swap(field);
        }
    }
}

// ------------------------------------------------------ TZVXmlAttributeLines

void TZVXmlAttributeLines::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(SysConst::SListIndexError, index);
}

String TZVXmlAttributeLines::Strings(int index) const
{
    CheckIndex(index);
    return lines_[static_cast<std::size_t>(index)];
}

void TZVXmlAttributeLines::Delete(int index)
{
    CheckIndex(index);
    // The line moves to the end, where the next one added reuses it.
    std::rotate(lines_.begin() + index, lines_.begin() + index + 1,
                lines_.begin() + static_cast<std::ptrdiff_t>(count_));
    --count_;
}

void TZVXmlAttributeLines::Insert(int index, const String& s)
{
    if (index < 0 || index > Count())
        Error(SysConst::SListIndexError, index);
    AddLine() = s;
    std::rotate(lines_.begin() + index, lines_.begin() + static_cast<std::ptrdiff_t>(count_) - 1,
                lines_.begin() + static_cast<std::ptrdiff_t>(count_));
}

String& TZVXmlAttributeLines::AddLine()
{
    if (count_ == lines_.size())
        lines_.emplace_back();
    String& line = lines_[count_++];
    line.clear();
    return line;
}

void TZVXmlAttributeLines::Release(std::size_t keep)
{
    count_ = 0;
    for (String& line : lines_)
        if (line.capacity() > keep)
            String().swap(line);
}
