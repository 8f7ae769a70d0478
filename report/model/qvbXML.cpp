/*
 * Reads an XML subset into a tree of items, writes it back, and can keep marked subtrees out of
 * memory until they are needed. The reader turns tags into items, skipping comments and the text
 * between tags; attributes stay as one raw string per item, searched and edited in place. The
 * document owns the root and the streams behind unloaded items: an item's offset points into
 * either the source stream or a temporary file, so those streams must live as long as such items
 * do. The writer calls back into the document to fetch absent subtrees while it writes. Tree walks
 * use explicit lists, so nesting depth does not use up the call stack.
 */
#include "report/model/qvbXML.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "classlib/core/Conversions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Variant.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbUtils.h"

namespace {

const char* const UnloadedMark = " ld=\"0\"";
// Counts the leading blank plus the six characters of ld="0". That blank keeps the search from
// matching the tail of a longer name, as in old="0".
constexpr std::size_t UnloadedMarkLength = 7;

[[noreturn]] void InvalidFormat()
{
    throw TqvbInvalidXMLException(SInvalidXMLFormat);
}

bool EndsWithSlash(const String& s)
{
    return !s.empty() && s.back() == '/';
}

// Where " name=\"" begins in " " + attribute text: the index of the name in
// the attribute text, or npos.
std::size_t FindAttribute(const String& text, const String& name)
{
    // The added blank lets the first attribute match like the others and makes the two indexes
    // agree. In a="1" b="2" the name b is at 6, and in the padded text the blank before it is at 6
    // as well.
    String padded = AnsiUpperCase(" " + text);
    return padded.find(AnsiUpperCase(" " + name + "=\""));
}

} // namespace

// --- items ----------------------------------------------------------------

TqvbXMLItem::~TqvbXMLItem()
{
    FreeChildren();
    Detach();
}

// Deletes the whole subtree. Each item is stripped of its children and its parent link before the
// delete, so its destructor finds nothing to recurse into and no parent list to search.
void TqvbXMLItem::FreeChildren()
{
    // Without recursion: a damaged file may nest its items very deep.
    std::vector<TqvbXMLItem*> pending;
    pending.swap(items_);
    while (!pending.empty()) {
        TqvbXMLItem* item = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), item->items_.begin(), item->items_.end());
        item->items_.clear();
        item->parent_ = nullptr;
        delete item;
    }
}

void TqvbXMLItem::Detach()
{
    if (!parent_)
        return;
    auto& list = parent_->items_;
    list.erase(std::find(list.begin(), list.end(), this));
    parent_ = nullptr;
}

void TqvbXMLItem::Clear()
{
    // An unloadable item is marked as not loaded, so the next LoadItem reads its children again
    // instead of taking it for an empty one.
    FreeChildren();
    if (unloadable_)
        loaded_ = false;
}

TqvbXMLItem* TqvbXMLItem::Items(int index) const
{
    if (index < 0 || index >= GetCount())
        throw EListError(Format(SysConst::SListIndexError, index));
    return items_[index];
}

TqvbXMLItem* TqvbXMLItem::AddNewItem()
{
    auto* item = new TqvbXMLItem;
    AddItem(item);
    return item;
}

// Takes ownership of the item and removes it from its former parent first, so an item is never in
// two lists. Adding an existing child moves it to the end.
void TqvbXMLItem::AddItem(TqvbXMLItem* item)
{
    item->Detach();
    items_.push_back(item);
    item->parent_ = this;
}

// An index off the list puts the item at the nearer end: it has left its
// former parent already, and failing here would leave it last.
void TqvbXMLItem::InsertItem(int index, TqvbXMLItem* item)
{
    // The index is the final position, counted after the item has left its old place: with
    // children A, B, C, inserting A at 2 gives B, C, A. AddItem handles the detaching and the
    // parent link; the item is then taken off the end and put in place.
    AddItem(item);
    index = std::clamp(index, 0, GetCount() - 1);
    items_.pop_back();
    items_.insert(items_.begin() + index, item);
}

int TqvbXMLItem::IndexOfItem(TqvbXMLItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Names compare without regard to case, and the first of several equal names wins.
int TqvbXMLItem::FindItemIndex(const String& name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (AnsiSameText(items_[i]->name_, name))
            return i;
    return -1;
}

TqvbXMLItem* TqvbXMLItem::FindOrAddItem(const String& name)
{
    int i = FindItemIndex(name);
    if (i >= 0)
        return items_[i];
    TqvbXMLItem* item = AddNewItem();
    item->name_ = name;
    return item;
}

String TqvbXMLItem::GetAttribute(const String& name) const
{
    std::size_t at = FindAttribute(text_, name);
    if (at == String::npos)
        return String();
    // Skips the name, the equals sign and the opening quote. In a="1" b="2" the name b is at 6, so
    // its value starts at 6 + 1 + 2 = 9. A missing closing quote makes the value run to the end of
    // the text.
    std::size_t start = at + name.size() + 2; // past name="
    std::size_t end = text_.find('"', start);
    return UnescapeXMLText(text_.substr(start, end == String::npos ? String::npos : end - start));
}

// Replaces the pair where it stood, or appends it if the name is absent. The value is escaped
// here, so callers pass it plain.
void TqvbXMLItem::SetAttribute(const String& name, const String& value)
{
    std::size_t at = FindAttribute(text_, name);
    if (at == String::npos) {
        at = text_.size();
    } else {
        std::size_t end = text_.find('"', at + name.size() + 2);
        text_.erase(at, end == String::npos ? String::npos : end - at + 1);
    }
    String pair = name + "=\"" + EscapeXMLText(value) + "\"";
    // Keeps a blank before the pair, which also gives a first attribute a leading blank.
    // FindAttribute copes with that, and the writer adds its own blank only when there is none.
    if (at == 0 || text_[at - 1] != ' ')
        pair.insert(pair.begin(), ' ');
    text_.insert(at, pair);
}

// --- reader ---------------------------------------------------------------

TqvbXMLReader::TqvbXMLReader(TStream* stream)
    : stream_(stream), position_(stream->Position()), size_(stream->Size())
{
}

// The buffer reads ahead of what was parsed, so the stream is set back to just after the last
// character consumed and the caller can go on from there.
TqvbXMLReader::~TqvbXMLReader()
{
    try {
        stream_->SetPosition(position_);
    } catch (...) {
        // a destructor must not throw; the stream is then left where it is
    }
}

// The buffer must be emptied with the move, or NextChar would go on serving characters from the
// old place.
void TqvbXMLReader::SetPosition(Int64 value)
{
    stream_->SetPosition(value);
    position_ = value;
    bufPos_ = bufEnd_ = 0;
}

bool TqvbXMLReader::NextChar(char& c)
{
    if (bufPos_ == bufEnd_) {
        Int64 n = stream_->Read(buffer_, BufferSize);
        if (n <= 0)
            return false;
        bufPos_ = 0;
        bufEnd_ = static_cast<int>(n);
    }
    c = buffer_[bufPos_++];
    // Counts characters handed out, not bytes fetched from the stream. Item offsets are taken from
    // this count.
    ++position_;
    return true;
}

// Returns the next tag without its angle brackets, split at the first blank into name and
// attribute text. Both come back empty at the end of the stream; an end inside a tag or comment is
// an error.
void TqvbXMLReader::ReadTag(String& name, String& attributeText)
{
    name.clear();
    attributeText.clear();
    String tag;
    bool inTag = false;
    bool inComment = false;
    int dashes = 0;
    char c;
    for (;;) {
        if (!NextChar(c)) {
            if (inTag || inComment)
                InvalidFormat();
            return;
        }
        if (inComment) {
            if (c == '>' && dashes == 2)
                inComment = false;
            else if (c == '-' && dashes < 2)
                ++dashes;
            else
                dashes = 0; // a third dash too: "--->" does not close here
            continue;
        }
        if (!inTag) {
            inTag = c == '<'; // text between tags is ignored
            continue;
        }
        if (c == '<')
            InvalidFormat();
        if (c == '>')
            break;
        tag += c;
        // The comment opening is recognised as soon as the tag text is exactly !--, so angle
        // brackets inside the comment are not taken for tags. Afterwards the search for the next
        // tag starts afresh.
        if (tag.size() == 3 && tag == "!--") {
            inTag = false;
            inComment = true;
            dashes = 0;
            tag.clear();
        }
    }
    if (!tag.empty() && tag.back() == ' ')
        tag.pop_back();
    std::size_t blank = tag.find(' ');
    if (blank == String::npos) {
        name = tag;
    } else {
        name = tag.substr(0, blank);
        attributeText = tag.substr(blank + 1);
    }
}

// Whatever precedes the first angle bracket, such as a byte order mark, has been skipped by
// ReadTag. The declared encoding is not looked at.
void TqvbXMLReader::ReadHeader()
{
    String name, attributes;
    ReadTag(name, attributes);
    if (name.compare(0, 4, "?xml") != 0)
        InvalidFormat();
}

// Returns 0 for a closing tag or the end of the stream, 1 for an element closed in its own tag,
// and 2 for one whose content follows. The slash may end the name, as in <a/>, or the attribute
// text, as in <a b="1"/>; it is removed in both cases.
int TqvbXMLReader::ReadOpening(TqvbXMLItem* item)
{
    ReadTag(item->name_, item->text_);
    lastTag_ = item->name_;
    if (item->name_.empty() || item->name_[0] == '/')
        return 0;
    if (EndsWithSlash(item->name_)) {
        item->name_.pop_back();
        return 1;
    }
    if (EndsWithSlash(item->text_)) {
        item->text_.pop_back();
        return 1;
    }
    return 2;
}

// Called once an element is complete. The mark is taken out of the attribute text in either mode,
// so callers do not see it and the writer does not double it. With partial loading the children
// just parsed are dropped and only the offset of the element is kept.
void TqvbXMLReader::FinishItem(TqvbXMLItem* item, Int64 tagPosition, bool partialLoading)
{
    String padded = " ";
    padded += item->text_;
    std::size_t mark = LowerCase(padded).find(UnloadedMark);
    if (mark == String::npos)
        return;
    padded.erase(mark, UnloadedMarkLength);
    item->text_ = padded.empty() ? String() : padded.substr(1);
    if (partialLoading) {
        item->FreeChildren();
        item->offset_ = tagPosition;
        item->unloadable_ = true;
        item->loaded_ = false;
        item->inTempFile_ = false;
    }
}

// Returns true if a closing tag or the end of the stream came where an element was expected, and
// false once an element was read.
bool TqvbXMLReader::ReadItem(TqvbXMLItem* item, bool partialLoading)
{
    // Open elements are kept on a list of their own rather than on the
    // call stack, so any depth the file has is read.
    struct Open {
        TqvbXMLItem* Item;
        Int64 TagPosition;
    };
    // Taken before the opening tag is read, so that a later LoadItem starting here meets the same
    // tag again.
    Int64 tagPosition = position_;
    switch (ReadOpening(item)) {
    case 0: return true;
    case 1: FinishItem(item, tagPosition, partialLoading); return false;
    default: break;
    }
    std::vector<Open> open{{item, tagPosition}};
    while (!open.empty()) {
        Int64 childPosition = position_;
        auto child = std::make_unique<TqvbXMLItem>();
        int kind = ReadOpening(child.get());
        if (kind == 0) {
            Open done = open.back();
            open.pop_back();
            // The closing name must match the innermost open element, ignoring case. At the end of
            // the stream the name is empty, and the elements still open are closed one after
            // another without an error.
            if (!lastTag_.empty() && !AnsiSameText(lastTag_, "/" + done.Item->name_))
                InvalidFormat();
            FinishItem(done.Item, done.TagPosition, partialLoading);
            continue;
        }
        TqvbXMLItem* added = child.release();
        open.back().Item->AddItem(added);
        if (kind == 1)
            FinishItem(added, childPosition, partialLoading);
        else
            open.push_back({added, childPosition});
    }
    return false;
}

// --- writer ---------------------------------------------------------------

TqvbXMLWriter::TqvbXMLWriter(TStream* stream, TqvbXMLDocument* document)
    : stream_(stream), document_(document)
{
}

TqvbXMLWriter::~TqvbXMLWriter() = default;

void TqvbXMLWriter::WriteHeader()
{
    WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
}

// Text collects in the buffer and goes out once it exceeds 4096 characters. The destructor does
// not flush, so the remainder reaches the stream only through Flush, which WriteRootItem calls
// last.
void TqvbXMLWriter::WriteLine(const String& text)
{
    buffer_ += text;
    if (AutoIndent)
        buffer_ += "\r\n";
    if (buffer_.size() > 4096)
        Flush();
}

void TqvbXMLWriter::Flush()
{
    if (!buffer_.empty())
        stream_->WriteBuffer(buffer_.data(), static_cast<Int64>(buffer_.size()));
    buffer_.clear();
}

void TqvbXMLWriter::WriteRootItem(TqvbXMLItem* item)
{
    WriteItem(item, 0);
    Flush();
}

void TqvbXMLWriter::WriteItem(TqvbXMLItem* item, int indent)
{
    // Depth-first without recursion; each open element remembers the next
    // child to write and whether it was brought back only for this.
    struct Open {
        TqvbXMLItem* Item;
        int Indent, Next;
        bool Reloaded;
    };
    std::vector<Open> open;
    auto start = [&](TqvbXMLItem* it, int pad) {
        // A saved document is always complete: items out of memory come
        // back for the time they are written.
        bool reloaded = false;
        // Without a document to load from, an absent item is written as it stands, with no
        // children.
        if (it->Unloadable() && !it->Loaded() && document_) {
            document_->LoadItem(it);
            reloaded = it->Loaded();
        }
        String tag = it->Text();
        if (!tag.empty() && tag[0] != ' ')
            tag.insert(tag.begin(), ' ');
        // Marks the element again so that a later partial load can leave its children out.
        if (it->Unloadable())
            tag += UnloadedMark;
        if (it->GetCount() > 0)
            tag += ">";
        else if (!it->Value().empty())
            tag += ">" + it->Value() + "</" + it->Name() + ">";
        else
            tag += "/>";
        WriteLine(String(AutoIndent ? pad : 0, ' ') + "<" + it->Name() + tag);
        open.push_back({it, pad, 0, reloaded});
    };
    start(item, indent);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.Next < top.Item->GetCount()) {
            // Next is advanced before the call because start pushes onto the same vector, which
            // may move its elements and leave top dangling.
            TqvbXMLItem* child = top.Item->Items(top.Next++);
            start(child, top.Indent + 2);
            continue;
        }
        Open done = top;
        open.pop_back();
        // Must come before the release below: the child count decides whether a closing tag is
        // due, and FreeChildren would set it to zero.
        if (done.Item->GetCount() > 0)
            WriteLine(String(AutoIndent ? done.Indent : 0, ' ') + "</" + done.Item->Name() + ">");
        if (done.Reloaded) {
            done.Item->FreeChildren();
            done.Item->loaded_ = false;
        }
    }
}

// --- document -------------------------------------------------------------

TqvbXMLDocument::TqvbXMLDocument() : root_(new TqvbXMLItem) {}

TqvbXMLDocument::~TqvbXMLDocument()
{
    DropTempData();
    delete root_;
}

// Unloaded items depend on the streams, so the items go first.
void TqvbXMLDocument::Clear()
{
    root_->FreeChildren();
    DropTempData();
}

void TqvbXMLDocument::DropTempData()
{
    FreeAndNil(sourceStream_);
    if (tempFile_) {
        // The file is closed before it is deleted, since Windows normally refuses to delete a file
        // that is still open.
        FreeAndNil(tempFile_);
        DeleteFileA(tempFileName_.c_str());
    }
    tempFileName_.clear();
}

void TqvbXMLDocument::CreateTempFile()
{
    // A temporary folder that is gone falls back to the system's.
    tempFileName_ = GetTempFile(DirectoryExists(TempDir) ? TempDir : String());
    tempFile_ = new TFileStream(tempFileName_, fmOpenReadWrite);
}

// With partial loading the document takes ownership of the stream, but only after a successful
// read; if reading throws, it stays with the caller. The former source stream is freed first, so
// the new one must be a different object.
void TqvbXMLDocument::LoadFromStream(TStream* stream, bool allowPartialLoading)
{
    DropTempData();
    {
        TqvbXMLReader reader(stream);
        root_->FreeChildren();
        root_->offset_ = 0;
        reader.ReadHeader();
        reader.ReadItem(root_, allowPartialLoading);
    }
    if (allowPartialLoading)
        sourceStream_ = stream;
}

// The target must not be the source stream, because unloaded items are still read from that one
// during the save.
void TqvbXMLDocument::SaveToStream(TStream* stream)
{
    TqvbXMLWriter writer(stream, this);
    writer.AutoIndent = AutoIndent;
    writer.WriteHeader();
    writer.WriteRootItem(root_);
}

void TqvbXMLDocument::LoadItem(TqvbXMLItem* item)
{
    if (!item->unloadable_ || item->loaded_)
        return;
    TStream* stream = item->inTempFile_ ? static_cast<TStream*>(tempFile_) : sourceStream_;
    if (!stream)
        return;
    // Name and attributes stay in memory while the children are away and may have been changed
    // since, so they take precedence over the copies in the stream.
    String name = item->name_;
    String text = item->text_;
    {
        TqvbXMLReader reader(stream);
        reader.SetPosition(item->offset_);
        item->FreeChildren();
        // Partial loading is off here, so the complete subtree comes in, including nested elements
        // that carry the mark.
        reader.ReadItem(item, false);
    }
    item->name_ = name;
    item->text_ = text;
    item->loaded_ = true;
}

void TqvbXMLDocument::UnloadItem(TqvbXMLItem* item)
{
    if (!item->loaded_ || !item->unloadable_)
        return;
    // Items still unloaded from a partially loaded source keep their offsets
    // into it: the temporary file is a second stream, not a replacement.
    if (!tempFile_)
        CreateTempFile();
    TMemoryStream written;
    {
        TqvbXMLWriter writer(&written, this);
        // Goes to memory first: writing may load nested items from the temporary file, which moves
        // its position, and the result is needed for the comparison below.
        writer.WriteRootItem(item);
    }
    // An item read back from the file and dropped unchanged is there
    // already: writing it again would grow the file with every look at it.
    bool same = item->inTempFile_ && item->tempLength_ == written.Size();
    if (same) {
        String before(static_cast<std::size_t>(written.Size()), '\0');
        tempFile_->Seek(item->offset_, soBeginning);
        tempFile_->ReadBuffer(before.data(), written.Size());
        same = std::memcmp(before.data(), written.Memory(), before.size()) == 0;
    }
    if (!same) {
        // Changed content is appended and the old copy left in place, so the offsets of other
        // items in the file stay valid.
        item->offset_ = tempFile_->Seek(0, soEnd);
        tempFile_->WriteBuffer(written.Memory(), written.Size());
        item->tempLength_ = written.Size();
        item->inTempFile_ = true;
    }
    item->FreeChildren();
    item->loaded_ = false;
}

// A root alone has depth 1. Only children in memory are counted; an unloaded item counts as a
// leaf.
int XMLItemDepth(TqvbXMLItem* root)
{
    int deepest = 0;
    std::vector<std::pair<TqvbXMLItem*, int>> pending{{root, 1}};
    while (!pending.empty()) {
        auto [item, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (int i = 0; i < item->GetCount(); ++i)
            pending.emplace_back(item->Items(i), depth + 1);
    }
    return deepest;
}

// --- text routines --------------------------------------------------------

String EscapeXMLText(const String& text)
{
    String out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 128 up are not negative and do not fall under the
        // control character test below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case 10: case 13: case '"': case '<': case '>':
            // The reader ends a tag at any closing bracket and a value at any quote, so these must
            // not stand raw: a<b becomes a&#60;b.
            out += "&#" + IntToStr(c) + ";";
            break;
        case '&':
            // A quote that is already an entity becomes its numeric form instead of having its
            // ampersand escaped; it reads back as a plain quote. The loop's own step skips the
            // sixth character.
            if (text.compare(i + 1, 5, "quot;") == 0) {
                out += "&#34;";
                i += 5;
            } else {
                out += "&#38;";
            }
            break;
        default:
            // Printer commands carry control characters (ESC), which may
            // not stand raw in XML; a tab may.
            if (c < 32 && c != 9)
                out += "&#" + IntToStr(c) + ";";
            else
                out += static_cast<char>(c);
        }
    }
    return out;
}

// Works in a single pass and does not look at its own output again: &#38;#34; gives &#34; and not
// a quote. An ampersand that starts no known reference is copied as it is.
String UnescapeXMLText(const String& text)
{
    static const struct { const char* entity; char ch; } named[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    String out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] != '&' || i + 1 >= n) {
            out += text[i++];
            continue;
        }
        if (text[i + 1] == '#' && i + 3 < n) {
            // A reference without its ";" stays as it is.
            std::size_t semi = text.find(';', i + 3);
            if (semi != String::npos) {
                int code = StrToInt(text.substr(i + 2, semi - i - 2));
                // A reference stands for one byte, which matches EscapeXMLText: it writes only
                // codes below 128 this way.
                out += static_cast<char>(static_cast<unsigned char>(code & 0xFF));
                i = semi + 1;
                continue;
            }
        } else {
            bool replaced = false;
            for (const auto& e : named) {
                std::size_t len = std::char_traits<char>::length(e.entity);
                if (text.compare(i, len, e.entity) == 0) {
                    out += e.ch;
                    i += len;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out += text[i++];
    }
    return out;
}

String VariantToXMLText(const Variant& value)
{
    switch (value.VarType()) {
    // Every integer kind is its number: the unsigned and 64-bit values that
    // data sets and scripts give would else be written empty and lost.
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
        return IntToStr(value.AsInt64());
    case varSingle: case varDouble: case varCurrency:
        return FloatToStr(value.AsDouble());
    case varDate: {
        String s;
        // The text follows the current short date format, so it changes with the settings.
        DateTimeToString(s, FormatSettings.ShortDateFormat, value.AsDate());
        return s;
    }
    case varString: case varOleStr:
        // The result is already escaped. Passing it on to SetAttribute would escape it a second
        // time.
        return EscapeXMLText(value.AsString());
    case varBoolean:
        return value.AsBoolean() ? "1" : "0";
    default:
        // Null and the kinds not listed above give an empty text.
        return String();
    }
}
