#include "script/kz_ixml.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "script/kz_iconst.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_ipool.h"

namespace {

const char* const SInvalidFileFormat = "Invalid file format";

[[noreturn]] void InvalidFormat() { throw Exception(SInvalidFileFormat); }

// Finds " NAME=\"" in the attribute text, upper-cased by the locale with a
// blank in front; returns the 0-based start of the name in the text and the
// start of the value, or npos.
size_t FindAttribute(std::string_view text, const String& name, size_t& valueStart)
{
    // A name of ASCII letters, digits and underscores (every name the
    // engine asks for) is matched in place: the system's upper-casing turns
    // no byte past 127 into one of those, so only the text's ASCII
    // letters and digits can match, and they fold alike both ways.
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (plain) {
        const size_t n = name.size();
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        for (size_t at = 0; at + n + 2 <= text.size(); ++at) {
            if (at > 0 && text[at - 1] != ' ')
                continue;
            size_t i = 0;
            while (i < n && fold(text[at + i]) == fold(name[i]))
                ++i;
            if (i == n && text[at + n] == '=' && text[at + n + 1] == '"') {
                valueStart = at + n + 2;
                return at;
            }
        }
        return String::npos;
    }
    String hay(1, ' ');
    hay += AnsiUpperCase(String(text));
    String needle(1, ' ');
    needle += AnsiUpperCase(name);
    needle += "=\"";
    size_t at = hay.find(needle);
    if (at == String::npos)
        return String::npos;
    valueStart = at + needle.size() - 1; // minus the blank put in front
    return at;                            // the blank stands for text[at - 1]
}

} // namespace

String kzXMLEscape(const String& value)
{
    String out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        switch (c) {
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '"': out += "&#34;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        // Left raw, a "&#66;" inside a value would come back as "B".
        case '&': out += "&#38;"; break;
        default: out += c;
        }
    }
    return out;
}

String kzXMLUnescape(const String& value)
{
    if (value.find('&') == String::npos)
        return value;
    String out;
    out.reserve(value.size());
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i) {
        char c = value[i];
        if (c == '&' && i + 1 < n && value[i + 1] == '#') {
            // Digits and the ";" must both lie inside the text.
            size_t j = i + 2;
            unsigned code = 0;
            while (j < n && value[j] >= '0' && value[j] <= '9')
                code = code * 10 + static_cast<unsigned>(value[j++] - '0');
            if (j > i + 2 && j < n && value[j] == ';') {
                out += static_cast<char>(code & 0xFF);
                i = j;
                continue;
            }
        } else if (c == '&' && value.compare(i, 6, "&quot;") == 0) {
            out += '"';
            i += 5;
            continue;
        }
        out += c;
    }
    return out;
}

// --- TkzXMLChildren ---------------------------------------------------------

void TkzXMLChildren::Free()
{
    if (Block* b = block())
        kzPoolGive(b, BlockBytes(b->Room));
    one_ = nullptr;
}

TkzXMLChildren::Block* TkzXMLChildren::Grow(size_t needed)
{
    // Doubling, as a vector grows: a long list's appends stay amortised.
    Block* old = block();
    const size_t room = std::max<size_t>(needed, old ? size_t(old->Room) * 2 : 2);
    if (room > 0x7FFFFFFFu)
        throw std::bad_alloc();
    auto* grown = static_cast<Block*>(kzPoolTake(BlockBytes(room)));
    const size_t n = size();
    grown->Size = static_cast<std::uint32_t>(n);
    grown->Room = static_cast<std::uint32_t>(room);
    if (n > 0)
        std::memcpy(grown->At(), begin(), n * sizeof(TkzXMLItem*));
    Free();
    SetBlock(grown);
    return grown;
}

void TkzXMLChildren::insert(size_t at, TkzXMLItem* item)
{
    push_back(item);
    TkzXMLItem** a = &(*this)[0];
    const size_t n = size();
    std::memmove(a + at + 1, a + at, (n - 1 - at) * sizeof(TkzXMLItem*));
    a[at] = item;
}

void TkzXMLChildren::erase(size_t from, size_t to)
{
    const size_t n = size();
    if (from >= to || to > n)
        return;
    Block* b = block();
    if (!b) {
        one_ = nullptr; // the only entry
        return;
    }
    TkzXMLItem** a = b->At();
    std::memmove(a + from, a + to, (n - to) * sizeof(TkzXMLItem*));
    b->Size -= static_cast<std::uint32_t>(to - from);
}

void TkzXMLChildren::assign(TkzXMLItem* const* first, TkzXMLItem* const* last)
{
    const size_t n = static_cast<size_t>(last - first);
    if (n <= 1) {
        TkzXMLItem* only = n == 1 ? *first : nullptr;
        Free();
        one_ = only;
        return;
    }
    Block* b = block();
    if (!b || b->Room < n) {
        // Exactly the room asked for: a wrapped list seldom grows again.
        b = static_cast<Block*>(kzPoolTake(BlockBytes(n)));
        b->Room = static_cast<std::uint32_t>(n);
        std::memcpy(b->At(), first, n * sizeof(TkzXMLItem*));
        Free();
        SetBlock(b);
    } else {
        std::memmove(b->At(), first, n * sizeof(TkzXMLItem*));
    }
    b->Size = static_cast<std::uint32_t>(n);
}

// --- TkzXMLItem -------------------------------------------------------------

// Six words: the pool's 48-byte class. A word more would put every element
// of an intermediate program into the next class.
static_assert(sizeof(TkzXMLItem) <= 48);

void* TkzXMLItem::operator new(size_t size) { return kzPoolTake(size); }
void TkzXMLItem::operator delete(void* p, size_t size) { kzPoolGive(p, size); }

TkzXMLItem::~TkzXMLItem()
{
    Clear();
    Detach();
    SetText(std::string_view());
    SetOwnName(nullptr);
}

const String& TkzXMLItem::NoName()
{
    static const String empty;
    return empty;
}

void TkzXMLItem::SetOwnName(const String* name)
{
    if (ownName_)
        delete name_;
    name_ = name;
    ownName_ = name != nullptr;
}

void TkzXMLItem::SetName(const String& value) { SetOwnName(value.empty() ? nullptr : new String(value)); }

void TkzXMLItem::SetName(const String* kept)
{
    SetOwnName(nullptr);
    name_ = kept;
}

void TkzXMLItem::SetText(std::string_view value)
{
    if (posAt_ != kNoPos) {
        posAt_ = kNoPos;
        data_ = 0;
    }
    SetRawText(value);
}

void TkzXMLItem::SetTextWithPos(std::string_view value, std::uint32_t pos, bool first)
{
    SetRawText(value);
    data_ = static_cast<int>(pos);
    posAt_ = pos == 0 ? kNoPos : first ? kPosFirst : kPosLast;
}

void TkzXMLItem::SetRawText(std::string_view value)
{
    const std::string_view raw = RawText();
    if (value.size() == raw.size() && (value.empty() || value.data() == raw.data()))
        return;
    if (value.size() >= (1u << 29))
        throw std::bad_alloc();
    char* text = nullptr;
    char in[sizeof text_] = {};
    if (value.size() > sizeof text_) {
        text = static_cast<char*>(kzPoolTake(value.size()));
        std::memcpy(text, value.data(), value.size());
    } else if (!value.empty()) {
        std::memcpy(in, value.data(), value.size()); // value may be this text
    }
    if (textSize_ > sizeof text_)
        kzPoolGive(text_, textSize_);
    if (value.size() > sizeof text_)
        text_ = text;
    else
        std::memcpy(inText_, in, sizeof inText_);
    textSize_ = static_cast<std::uint32_t>(value.size());
}

void TkzXMLItem::AppendText(String& out) const
{
    const std::string_view raw = RawText();
    if (posAt_ == kNoPos) {
        out += raw;
        return;
    }
    if (posAt_ == kPosLast && !raw.empty()) {
        out += raw;
        out += ' ';
    }
    out += "pos=\"";
    out += kzPositionText(static_cast<std::uint32_t>(data_));
    out += '"';
    if (posAt_ == kPosFirst && !raw.empty()) {
        out += ' ';
        out += raw;
    }
}

String TkzXMLItem::Text() const
{
    String out;
    AppendText(out);
    return out;
}

void TkzXMLItem::WritePosOut()
{
    if (posAt_ != kNoPos)
        SetText(Text());
}

void TkzXMLItem::Detach()
{
    if (!parent_)
        return;
    auto& list = parent_->items_;
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == this) {
            list.erase(i, i + 1);
            break;
        }
    parent_ = nullptr;
}

void TkzXMLItem::Clear()
{
    TkzXMLChildren items;
    items.swap(items_);
    // The subtree goes from a list of its own, never by each destructor
    // clearing its children: a script can build a chain hundreds of
    // thousands deep, and a destructor per level would run out of stack.
    // Leaves (nearly every item) are freed at once; only items with
    // children of their own wait in the list.
    std::vector<TkzXMLItem*> pending;
    auto release = [&pending](TkzXMLItem* item) {
        item->parent_ = nullptr;
        if (item->items_.size() == 0) {
            delete item;
            return;
        }
        pending.push_back(item);
    };
    for (TkzXMLItem* item : items)
        release(item);
    while (!pending.empty()) {
        TkzXMLItem* item = pending.back();
        pending.pop_back();
        TkzXMLChildren children;
        children.swap(item->items_);
        delete item;
        for (TkzXMLItem* child : children)
            release(child);
    }
}

void TkzXMLItem::DeleteFrom(int index)
{
    const size_t from = static_cast<size_t>(std::max(index, 0));
    for (size_t i = from; i < items_.size(); ++i) {
        items_[i]->parent_ = nullptr;
        delete items_[i];
    }
    items_.truncate(from);
}

int TkzXMLItem::DeleteItems(int from, std::span<const bool> which)
{
    const size_t start = static_cast<size_t>(std::max(from, 0));
    size_t to = start;
    for (size_t k = 0; k < which.size() && start + k < items_.size(); ++k) {
        TkzXMLItem* item = items_[start + k];
        if (which[k]) {
            item->parent_ = nullptr;
            delete item;
        } else {
            items_[to++] = item;
        }
    }
    const size_t end = std::min(start + which.size(), items_.size());
    items_.erase(to, end);
    return static_cast<int>(end - to);
}

TkzXMLItem* TkzXMLItem::WrapFrom(int index, const String* name, std::string_view text, std::uint32_t pos)
{
    const size_t from = std::min(static_cast<size_t>(std::max(index, 0)), items_.size());
    auto* wrapper = new TkzXMLItem;
    wrapper->name_ = name;
    wrapper->SetTextWithPos(text, pos, true);
    wrapper->parent_ = this;
    wrapper->items_.assign(items_.begin() + from, items_.end());
    for (TkzXMLItem* child : wrapper->items_)
        child->parent_ = wrapper;
    items_.truncate(from);
    items_.push_back(wrapper);
    return wrapper;
}

TkzXMLItem* TkzXMLItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format(SysConst::SListIndexError, index));
    return items_[static_cast<size_t>(index)];
}

TkzXMLItem* TkzXMLItem::Add()
{
    auto* item = new TkzXMLItem;
    item->parent_ = this;
    items_.push_back(item);
    return item;
}

void TkzXMLItem::AddItem(TkzXMLItem* item)
{
    // An item taken into its own subtree would make a ring: Root would
    // never end and freeing would free it twice.
    if (item == this)
        throw EInvalidOperation(SXMLItemCycle);
    if (item->items_.size() > 0) // a leaf is nobody's ancestor
        for (const TkzXMLItem* up = parent_; up; up = up->parent_)
            if (up == item)
                throw EInvalidOperation(SXMLItemCycle);
    if (kzIsDocumentRoot(item))
        throw EInvalidOperation(SXMLDocumentRoot);
    item->Detach();
    item->parent_ = this;
    items_.push_back(item);
}

void TkzXMLItem::InsertItem(int index, TkzXMLItem* item)
{
    AddItem(item);
    // The engine's own callers pass an index in range and the script
    // binding checks it first (the list-index error): an index outside is
    // taken to the nearer end rather than read.
    index = std::clamp(index, 0, Count() - 1);
    items_.pop_back();
    items_.insert(static_cast<size_t>(index), item);
}

int TkzXMLItem::Find(const String& name) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (AnsiSameText(items_[i]->Name(), name))
            return static_cast<int>(i);
    return -1;
}

TkzXMLItem* TkzXMLItem::FindItem(const String& name)
{
    int i = Find(name);
    if (i >= 0)
        return items_[static_cast<size_t>(i)];
    TkzXMLItem* item = Add();
    item->SetName(name);
    return item;
}

TkzXMLItem* TkzXMLItem::Root()
{
    TkzXMLItem* item = this;
    while (item->parent_)
        item = item->parent_;
    return item;
}

String TkzXMLItem::Prop(const String& name) const
{
    auto fold = [](char c) { return static_cast<char>(c | 0x20); };
    if (posAt_ != kNoPos && name.size() == 3 && fold(name[0]) == 'p' && fold(name[1]) == 'o' && fold(name[2]) == 's')
        return kzPositionText(static_cast<std::uint32_t>(data_));
    size_t valueStart = 0;
    const std::string_view text = RawText();
    if (FindAttribute(text, name, valueStart) == String::npos)
        return String();
    // Values are a few characters: a loop of its own finds the end (and
    // whether any escape needs undoing) cheaper than two library scans;
    // most hold no escape and are copied once.
    size_t end = valueStart;
    bool escaped = false;
    for (; end < text.size() && text[end] != '"'; ++end)
        if (text[end] == '&')
            escaped = true;
    String value(text.data() + valueStart, end - valueStart);
    return escaped ? kzXMLUnescape(value) : value;
}

String TkzXMLItem::TextProp() const
{
    static const String name = "text";
    const std::string_view text = RawText();
    constexpr std::string_view start = "text=\"";
    if (text.substr(0, start.size()) != start)
        return Prop(name);
    size_t end = start.size();
    for (; end < text.size() && text[end] != '"'; ++end)
        if (text[end] == '&')
            return Prop(name);
    return String(text.data() + start.size(), end - start.size());
}

void TkzXMLItem::SetProp(const String& name, const String& value)
{
    WritePosOut();
    size_t valueStart = 0;
    String text(RawText());
    size_t at = FindAttribute(text, name, valueStart);
    size_t insertAt = text.size();
    if (at != String::npos) {
        size_t end = text.find('"', valueStart);
        end = end == String::npos ? text.size() : end + 1;
        text.erase(at, end - at);
        insertAt = at;
    }
    String piece = name + "=\"" + kzXMLEscape(value) + "\"";
    if (insertAt > 0 && text[insertAt - 1] != ' ')
        piece.insert(piece.begin(), ' ');
    text.insert(insertAt, piece);
    SetText(text);
}

void TkzXMLItem::AssignTree(const TkzXMLItem* source)
{
    // A source inside this item's subtree (or the item itself) would be
    // freed by the Clear below before it is read: it is copied apart first.
    for (const TkzXMLItem* up = source; up; up = up->parent_)
        if (up == this) {
            TkzXMLItem copy;
            copy.AssignTree(source);
            TakeTree(&copy);
            return;
        }
    Clear();
    if (source->ownName_)
        SetName(source->Name());
    else
        SetName(source->name_);
    SetRawText(source->RawText());
    posAt_ = source->posAt_;
    data_ = source->data_;
    for (const TkzXMLItem* child : source->items_)
        Add()->AssignTree(child);
}

void TkzXMLItem::TakeTree(TkzXMLItem* source)
{
    Clear();
    if (source->ownName_)
        SetName(source->Name());
    else
        SetName(source->name_);
    SetRawText(source->RawText());
    posAt_ = source->posAt_;
    data_ = source->data_;
    items_.swap(source->items_);
    for (TkzXMLItem* child : items_)
        child->parent_ = this;
}

// --- reader -------------------------------------------------------------------

namespace {

// Reads tags through a 4096-byte buffer; on destruction the stream stands
// just after the last character consumed.
// Deeper nesting than any grammar or program needs; the reader refuses it
// and the writer does not write it.
constexpr int MaxDepth = 4096;

class TkzXMLReader {
public:
    explicit TkzXMLReader(TStream* stream) : stream_(stream) {}
    ~TkzXMLReader()
    {
        if (pos_ < len_)
            stream_->Seek(-static_cast<Int64>(len_ - pos_), soCurrent);
    }

    // Reads the next tag (comments skipped) into its content; false at the
    // end of the stream.
    bool ReadTag(String& tag)
    {
        for (;;) {
            int c;
            do {
                c = Get();
                if (c < 0)
                    return false;
            } while (c != '<');
            tag.clear();
            bool comment = false;
            for (;;) {
                c = Get();
                if (c < 0)
                    InvalidFormat();
                if (c == '>')
                    break;
                if (c == '<')
                    InvalidFormat();
                tag += static_cast<char>(c);
                if (tag.size() == 3 && tag == "!--") {
                    comment = true;
                    break;
                }
            }
            if (!comment)
                return true;
            SkipComment();
        }
    }

    // Reads the declaration: its name must begin with "?xml".
    void ReadDeclaration()
    {
        String tag;
        if (!ReadTag(tag) || tag.compare(0, 4, "?xml") != 0)
            InvalidFormat();
    }

    // Reads one element into item; false when the tag read was an end tag
    // (or the end of the stream), whose name is left in endName.
    bool ReadElement(TkzXMLItem* item, String& endName, int depth = 0)
    {
        // Deeper nesting than any grammar or program needs would only run
        // the reader out of stack.
        if (depth > MaxDepth)
            InvalidFormat();
        String tag;
        if (!ReadTag(tag)) {
            endName.clear();
            return false;
        }
        if (!tag.empty() && tag.back() == ' ')
            tag.pop_back();
        size_t blank = tag.find(' ');
        String name = blank == String::npos ? tag : tag.substr(0, blank);
        String attrs = blank == String::npos ? String() : tag.substr(blank + 1);
        if (name.empty() || name[0] == '/') {
            endName = name;
            return false;
        }
        bool empty = false;
        if (name.back() == '/') {
            name.pop_back();
            empty = true;
        } else if (!attrs.empty() && attrs.back() == '/') {
            attrs.pop_back();
            empty = true;
        }
        item->SetName(name);
        item->SetText(attrs);
        if (empty)
            return true;
        String end;
        for (;;) {
            TkzXMLItem* child = item->Add();
            if (!ReadElement(child, end, depth + 1)) {
                delete child;
                break;
            }
        }
        // A missing end tag at the end of the stream is accepted.
        if (!end.empty() && !AnsiSameText(end, "/" + name))
            InvalidFormat();
        return true;
    }

private:
    int Get()
    {
        if (pos_ == len_)
            return Refill();
        return static_cast<unsigned char>(buf_[pos_++]);
    }

    // A stream without end (a device, a file that keeps growing) is read
    // only as far as a value may go, and the running script hears Cancel
    // between the reads, as between its statements.
    [[gnu::noinline]] int Refill()
    {
        kzPollRunningScript();
        len_ = static_cast<size_t>(stream_->Read(buf_, sizeof buf_));
        pos_ = 0;
        if (len_ == 0)
            return -1;
        read_ += static_cast<Int64>(len_);
        if (read_ > kzMaxValueBytes)
            throw Exception(Format(SXMLTooLarge, static_cast<int>(kzMaxValueBytes >> 20)));
        return static_cast<unsigned char>(buf_[pos_++]);
    }

    // A comment closes at ">" right after exactly two dashes.
    void SkipComment()
    {
        int dashes = 0;
        for (;;) {
            int c = Get();
            if (c < 0)
                InvalidFormat();
            if (c == '>' && dashes == 2)
                return;
            dashes = c == '-' ? dashes + 1 : 0;
        }
    }

    TStream* stream_;
    char buf_[4096];
    size_t pos_ = 0;
    size_t len_ = 0;
    Int64 read_ = 0;
};

// --- writer -------------------------------------------------------------------

// Writes the declaration and a tree into a text, handed to the stream
// whenever it grows beyond 4096 characters and at Flush; without a stream
// the text is the result.
class TkzXMLWriter {
public:
    TkzXMLWriter(TStream* stream, bool indent) : stream_(stream), indent_(indent) {}

    void WriteDeclaration()
    {
        out_ += "<?xml version=\"1.0\"?>";
        if (indent_)
            out_ += "\r\n";
    }

    void WriteElement(const TkzXMLItem* item, int level)
    {
        // The reader refuses what nests deeper, and a deeper tree, which a
        // script can build, would run the writer out of stack.
        if (level > MaxDepth)
            throw Exception(SXMLTooDeep);
        if (indent_)
            out_.append(static_cast<size_t>(level) * 2, ' ');
        out_ += '<';
        out_ += item->Name();
        if (item->HasText()) {
            const size_t blank = out_.size();
            out_ += ' ';
            item->AppendText(out_);
            if (out_[blank + 1] == ' ')
                out_.erase(blank, 1);
        }
        out_ += item->Count() > 0 ? ">" : "/>";
        if (indent_)
            out_ += "\r\n";
        if (stream_ && out_.size() > 4096)
            Flush();
        if (item->Count() == 0)
            return;
        for (int i = 0; i < item->Count(); ++i)
            WriteElement(item->Items(i), level + 1);
        if (indent_)
            out_.append(static_cast<size_t>(level) * 2, ' ');
        out_ += "</" + item->Name() + ">";
        if (indent_)
            out_ += "\r\n";
    }

    void Flush()
    {
        stream_->WriteBuffer(out_.data(), static_cast<Int64>(out_.size()));
        out_.clear();
    }

    String& Text() { return out_; }

private:
    TStream* stream_;
    bool indent_;
    String out_;
};

} // namespace

// --- TkzXMLDocument -------------------------------------------------------------

namespace {

// The roots documents own. A script reaches a root as an item of its own:
// freed, or given to another tree that is freed, it would be freed again
// with its document.
std::mutex documentRootsLock;
std::unordered_set<const TkzXMLItem*> documentRoots;

} // namespace

bool kzIsDocumentRoot(const TkzXMLItem* item)
{
    const std::lock_guard<std::mutex> lock(documentRootsLock);
    return documentRoots.count(item) != 0;
}

TkzXMLDocument::TkzXMLDocument() : root_(new TkzXMLItem)
{
    const std::lock_guard<std::mutex> lock(documentRootsLock);
    documentRoots.insert(root_);
}

TkzXMLDocument::~TkzXMLDocument()
{
    {
        const std::lock_guard<std::mutex> lock(documentRootsLock);
        documentRoots.erase(root_);
    }
    delete root_;
}

void TkzXMLDocument::LoadFromStream(TStream* stream)
{
    root_->Clear();
    TkzXMLReader reader(stream);
    reader.ReadDeclaration();
    String end;
    reader.ReadElement(root_, end);
}

void TkzXMLDocument::LoadFromFile(const String& fileName)
{
    // A device gives no document: it waits or reads without end.
    CheckNotDeviceName(fileName);
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    CheckDiskFile(stream.Handle(), fileName);
    LoadFromStream(&stream);
}

void TkzXMLDocument::LoadFromText(const String& text)
{
    TStringStream stream(text);
    LoadFromStream(&stream);
}

void TkzXMLDocument::SaveToStream(TStream* stream)
{
    TkzXMLWriter writer(stream, autoIndent_);
    writer.WriteDeclaration();
    writer.WriteElement(root_, 0);
    writer.Flush();
}

void TkzXMLDocument::SaveToFile(const String& fileName)
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

String TkzXMLDocument::SaveToText()
{
    TkzXMLWriter writer(nullptr, autoIndent_);
    writer.WriteDeclaration();
    writer.WriteElement(root_, 0);
    return std::move(writer.Text());
}
