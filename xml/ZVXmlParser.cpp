#include "xml/ZVXmlParser.h"

#include <cstring>
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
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

} // namespace

TZVXmlParser::TZVXmlParser(TStream* input, TZVXmlParseSink* sink, bool keepWhiteSpace, bool decodeReferences)
    : input_(input), sink_(sink), keepWhiteSpace_(keepWhiteSpace), decodeReferences_(decodeReferences),
      attributes_(new TStringList())
{
}

TZVXmlParser::~TZVXmlParser()
{
    delete attributes_;
}

// The window slides over the input: consumed bytes are dropped and as many
// new ones read behind the unread rest; only when nothing was consumed does
// the window grow, by one step.
bool TZVXmlParser::ReadMoreXmlInput()
{
    std::size_t want;
    if (pos_ == 0) {
        want = kBufferStep;
        buffer_.resize(length_ + kBufferStep);
    } else {
        CountLines(pos_, line_, column_);
        const std::size_t unread = length_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, unread);
        base_ += static_cast<Int64>(pos_);
        want = pos_;
        pos_ = 0;
        length_ = unread;
    }
    std::size_t got = 0;
    while (got < want) {
        Int64 n = input_->Read(buffer_.data() + length_ + got, static_cast<Int64>(want - got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    length_ += got;
    return got > 0;
}

std::size_t TZVXmlParser::FindTerminator(std::size_t from, const char* term, std::size_t termLen)
{
    for (;;) {
        if (from < length_) {
            const char* begin = buffer_.data() + from;
            const char* end = buffer_.data() + length_;
            for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, term[0], end - p))) != nullptr; ++p) {
                if (static_cast<std::size_t>(end - p) < termLen)
                    break;
                if (std::memcmp(p, term, termLen) == 0)
                    return static_cast<std::size_t>(p - buffer_.data());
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

void TZVXmlParser::CountLines(std::size_t upto, Int64& line, Int64& column) const
{
    const char* p = buffer_.data();
    const char* const end = p + upto;
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; p = nl + 1) {
        ++line;
        column = 0;
    }
    if (!utf8_) {
        column += end - p;
        return;
    }
    for (; p < end; ++p) // a character is its first byte, never a continuation byte
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++column;
}

String TZVXmlParser::Decode(const String& text) const
{
    if (!decodeReferences_)
        return text;
    return utf8_ ? DecodeXmlReferencesUtf8(text) : DecodeXmlReferencesAnsi(text);
}

void TZVXmlParser::Run()
{
    sink_->ParseStartDocument();
    buffer_.clear();
    length_ = 0;
    pos_ = 0;
    base_ = 0;
    line_ = 1;
    column_ = 0;
    utf8_ = false;
    if (!ReadMoreXmlInput())
        return; // an empty input has no end of document
    try {
        ParseConstructs();
    } catch (EZVXMLDocError& e) {
        // Only bytes before a construct are dropped from the buffer, so its start is still there.
        Int64 line = line_, column = column_;
        CountLines(static_cast<std::size_t>(constructAt_ - base_), line, column);
        e.Message = Format(ZVXmlConst::SAtLineColumn, e.Message, line, column + 1);
        throw;
    }
    sink_->ParseEndDocument();
}

void TZVXmlParser::ParseConstructs()
{
    while (pos_ < length_) {
        constructAt_ = base_ + static_cast<Int64>(pos_);
        const char* p = buffer_.data() + pos_;
        const std::size_t left = length_ - pos_;
        if (*p != '<')
            ParseXmlText();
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

void TZVXmlParser::ParseXmlText()
{
    std::size_t lt = FindTerminator(pos_, "<", 1);
    if (lt == String::npos)
        lt = length_;
    const char* p = buffer_.data() + pos_;
    const std::size_t len = lt - pos_;
    if (keepWhiteSpace_ || !IsBlankText(p, len)) {
        String text(p, len);
        sink_->ParseText(Decode(text));
    }
    pos_ = lt;
}

void TZVXmlParser::ParseXmlProcessingInstruction()
{
    const bool atStart = (base_ + static_cast<Int64>(pos_)) == 0;
    std::size_t end = FindTerminator(pos_ + 2, "?>", 2);
    if (end == String::npos)
        ParseError();
    const char* body = buffer_.data() + pos_ + 2;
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
    String text(buffer_.data() + pos_ + 4, end - (pos_ + 4));
    sink_->ParseComment(text);
    pos_ = end + 3;
}

void TZVXmlParser::ParseXmlCData()
{
    std::size_t end = FindTerminator(pos_ + 9, "]]>", 3);
    if (end == String::npos)
        ParseError();
    String text(buffer_.data() + pos_ + 9, end - (pos_ + 9));
    sink_->ParseCData(text);
    pos_ = end + 3;
}

void TZVXmlParser::ParseXmlTag()
{
    std::size_t gt = FindTerminator(pos_ + 1, ">", 1);
    if (gt == String::npos)
        ParseError();
    const char* tag = buffer_.data() + pos_ + 1; // after '<'
    std::size_t len = gt - (pos_ + 1);

    if (len > 0 && tag[0] == '/') {
        std::size_t nameLen = len - 1;
        while (nameLen > 0 && static_cast<unsigned char>(tag[nameLen]) <= ' ')
            --nameLen;
        String name(tag + 1, nameLen);
        pos_ = gt + 1;
        sink_->ParseEndElement(name, false);
        return;
    }

    const bool empty = len > 0 && tag[len - 1] == '/';
    if (empty)
        --len;
    std::size_t nameLen = 0;
    while (nameLen < len && !IsNameEnd(tag[nameLen]))
        ++nameLen;
    String name(tag, nameLen);
    attributes_->Clear();
    if (nameLen + 1 < len)
        ParseAttributes(tag + nameLen + 1, len - nameLen - 1);
    pos_ = gt + 1;

    sink_->ParseStartElement(name, attributes_, empty);
    if (empty)
        sink_->ParseEndElement(name, true);
}

void TZVXmlParser::ParseAttributes(const char* text, std::size_t len)
{
    fields_.clear();
    SplitQuotedFields(kBlanks, kBlanks, String(text, len), false, false, fields_);
    RejoinAttributeFields(fields_);
    for (String& field : fields_) {
        std::size_t eq = field.find('=');
        if (eq == String::npos)
            ParseError();
        const std::size_t valueLen = field.size() - eq - 1;
        const char quote = valueLen >= 2 ? field[eq + 1] : 0;
        if ((quote != '"' && quote != '\'') || field.back() != quote)
            ParseError();
        String value = Decode(field.substr(eq + 2, valueLen - 2));
        field.resize(eq + 1);
        field += value;
        attributes_->Add(field);
    }
}
