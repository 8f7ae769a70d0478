/*
 * Keeps lists of text lines, each with an optional object, and converts them to and from delimited
 * text, broken lines, name and value pairs, and streams. TStrings builds these conversions on
 * basic calls such as Count, Strings, Insert and Delete; TStringList supplies them over a vector
 * of items. Changes are bracketed by Changing and Changed, whose events are held back while an
 * update is open, so a batch between BeginUpdate and EndUpdate raises one pair. A sorted list is
 * searched by halving, so its items must stay in the order CompareStrings gives; calls that could
 * break that order by placing text at a chosen index raise an error.
 */
#include "classlib/core/StringList.h"

#include <utility>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Scoped.h"

namespace {

// Matches what SetDelimitedText would split on: delimiter and quote in either mode, blanks and
// control characters too when not strict. An empty item gets no quotes here.
bool NeedsQuotes(const String& s, char delimiter, char quote, bool strict)
{
    for (char c : s) {
        if (c == delimiter || c == quote)
            return true;
        if (!strict && static_cast<unsigned char>(c) <= ' ')
            return true;
    }
    return false;
}

// Reads a quoted item starting at s[pos] (the opening quote); a doubled
// quote stands for one. An unclosed item runs to the end of the text.
String ExtractQuoted(const String& s, std::size_t& pos, char quote)
{
    // On return pos stands just past the closing quote. For "a""b",c starting at 0 the result is
    // a"b and pos is 6, the comma.
    String r;
    ++pos;
    while (pos < s.size()) {
        if (s[pos] == quote) {
            if (pos + 1 < s.size() && s[pos + 1] == quote) {
                r += quote;
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        r += s[pos++];
    }
    return r;
}

bool IsBlank(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= ' ';
}

} // namespace

// --- TStrings --------------------------------------------------------------

void TStrings::Error(const char* msg, int data)
{
    throw EStringListError(Format(msg, data));
}

void TStrings::Error(const char* msg)
{
    throw EStringListError(msg);
}

void TStrings::SetStrings(int index, const String& s)
{
    // The object is read before Delete drops the entry, then goes back in with the new text at the
    // same index.
    TObject* obj = Objects(index);
    Delete(index);
    InsertObject(index, s, obj);
}

TObject* TStrings::Objects(int) const
{
    // A list without room for objects works unchanged: each reads as null, and the base SetObjects
    // drops what it is given.
    return nullptr;
}

void TStrings::SetObjects(int, TObject*) {}

void TStrings::InsertObject(int index, const String& s, TObject* obj)
{
    Insert(index, s);
    SetObjects(index, obj);
}

int TStrings::Add(const String& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const String& s, TObject* obj)
{
    int index = Add(s);
    SetObjects(index, obj);
    return index;
}

void TStrings::AddStrings(TStrings* strings)
{
    if (!strings)
        return;
    // One update spans the whole loop, and the scope guard closes it even if adding a line raises.
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    for (int i = 0; i < strings->Count(); ++i)
        AddObject(strings->Strings(i), strings->Objects(i));
}

void TStrings::Assign(TPersistent* persistent)
{
    // A source that is no string list is left to the inherited Assign. Null passes this test and
    // later just empties the list, keeping its own delimiter settings.
    if (persistent && !dynamic_cast<TStrings*>(persistent)) {
        TPersistent::Assign(persistent);
        return;
    }
    auto* source = static_cast<TStrings*>(persistent);
    // Without this test, Clear would empty the source before it is copied.
    if (source == this)
        return;
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    Clear();
    if (source) {
        delimiter_ = source->delimiter_;
        quoteChar_ = source->quoteChar_;
        nameValueSeparator_ = source->nameValueSeparator_;
        strictDelimiter_ = source->strictDelimiter_;
        AddStrings(source);
    }
}

bool TStrings::Equals(TStrings* strings) const
{
    if (!strings || strings->Count() != Count())
        return false;
    // An exact comparison: letter case counts here, whatever CompareStrings does, and objects are
    // not compared.
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) != strings->Strings(i))
            return false;
    return true;
}

int TStrings::IndexOf(const String& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Strings(i), s) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(const String& name) const
{
    // The first separator divides the line, so with "=" the line "a=b=c" has the name "a". A line
    // without a separator matches no name, not even an empty one.
    for (int i = 0; i < Count(); ++i) {
        String s = Strings(i);
        auto p = s.find(nameValueSeparator_);
        if (p != String::npos && CompareStrings(s.substr(0, p), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject* obj) const
{
    for (int i = 0; i < Count(); ++i)
        if (Objects(i) == obj)
            return i;
    return -1;
}

void TStrings::Exchange(int index1, int index2)
{
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    // The first entry's text and object are held aside because the next two calls overwrite them.
    TObject* obj = Objects(index1);
    String s = Strings(index1);
    SetStrings(index1, Strings(index2));
    SetObjects(index1, Objects(index2));
    SetStrings(index2, s);
    SetObjects(index2, obj);
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    String s = Strings(curIndex);
    TObject* obj = Objects(curIndex);
    // Detach the object first so an owning list does not free it.
    SetObjects(curIndex, nullptr);
    // newIndex is the place in the finished list, applied after the gap has closed: moving 0 to 2
    // in a, b, c, d gives b, c, a, d.
    Delete(curIndex);
    InsertObject(newIndex, s, obj);
}

String TStrings::Names(int index) const
{
    String s = Strings(index);
    auto p = s.find(nameValueSeparator_);
    return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::Values(const String& name) const
{
    // A name that is absent and a name with nothing after its separator both give an empty string;
    // IndexOfName tells them apart.
    int i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}

void TStrings::SetValues(const String& name, const String& value)
{
    int i = IndexOfName(name);
    // Setting an empty value removes the line; for an unknown name nothing happens.
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    String line = name + nameValueSeparator_ + value;
    if (i < 0)
        Add(line);
    else
        SetStrings(i, line);
}

String TStrings::ValueFromIndex(int index) const
{
    String s = Strings(index);
    auto p = s.find(nameValueSeparator_);
    return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, const String& value)
{
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    // A negative index appends a line. Its name is empty, so with "=" as separator the value x is
    // stored as "=x".
    if (index < 0)
        index = Add(String());
    SetStrings(index, Names(index) + nameValueSeparator_ + value);
}

String TStrings::DelimitedText() const
{
    int n = Count();
    // A single empty line is written as two quotes, because an empty result already stands for a
    // list without lines.
    if (n == 1 && Strings(0).empty())
        return String(2, quoteChar_);
    String r;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            r += delimiter_;
        String s = Strings(i);
        r += NeedsQuotes(s, delimiter_, quoteChar_, strictDelimiter_) ? AnsiQuotedStr(s, quoteChar_) : s;
    }
    return r;
}

void TStrings::SetDelimitedText(const String& value)
{
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    Clear();
    std::size_t p = 0;
    const std::size_t n = value.size();
    if (!strictDelimiter_)
        while (p < n && IsBlank(value[p]))
            ++p;
    while (p < n) {
        String item;
        if (value[p] == quoteChar_) {
            item = ExtractQuoted(value, p, quoteChar_);
        } else {
            std::size_t start = p;
            // When not strict, a blank ends an unquoted item just as a delimiter does: "a b,c"
            // gives a, b and c with a comma as delimiter, while strict mode gives "a b" and c.
            while (p < n && value[p] != delimiter_ &&
                   (strictDelimiter_ || static_cast<unsigned char>(value[p]) > ' '))
                ++p;
            item = value.substr(start, p - start);
        }
        Add(item);
        // Blanks after an item are skipped before looking for the delimiter, so "a , b" is two
        // items and not three.
        if (!strictDelimiter_)
            while (p < n && IsBlank(value[p]))
                ++p;
        // Steps over one delimiter only, so "a,,b" yields an empty item between a and b.
        if (p < n && value[p] == delimiter_) {
            // A delimiter at the very end stands for one more, empty item.
            if (p + 1 == n)
                Add(String());
            ++p;
            if (!strictDelimiter_)
                while (p < n && IsBlank(value[p]))
                    ++p;
        } else if (strictDelimiter_ && p < n) {
            // Text straight after a closing quote belongs to no item;
            // skip to the next delimiter.
            while (p < n && value[p] != delimiter_)
                ++p;
        }
    }
}

String TStrings::CommaText() const
{
    // DelimitedText takes its characters from the fields, so they are switched for the call and
    // then put back. strictDelimiter_ stays as set and still decides whether blanks cause quoting.
    auto* self = const_cast<TStrings*>(this);
    char d = delimiter_, q = quoteChar_;
    self->delimiter_ = ',';
    self->quoteChar_ = '"';
    String r = DelimitedText();
    self->delimiter_ = d;
    self->quoteChar_ = q;
    return r;
}

void TStrings::SetCommaText(const String& value)
{
    char d = delimiter_, q = quoteChar_;
    delimiter_ = ',';
    quoteChar_ = '"';
    // Restored by a guard because adding an item can raise, for instance on a duplicate in a
    // sorted list.
    TScopeExit restore([this, d, q] {
        delimiter_ = d;
        quoteChar_ = q;
    });
    SetDelimitedText(value);
}

String TStrings::Text() const
{
    String r;
    // Each line gets a break, the last one included, so a list with one empty line gives "\r\n"
    // and an empty list gives "".
    for (int i = 0; i < Count(); ++i) {
        r += Strings(i);
        r += "\r\n";
    }
    return r;
}

void TStrings::SetText(const String& text)
{
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    Clear();
    std::size_t p = 0;
    const std::size_t n = text.size();
    // A break at the very end adds no further line: "a\r\n" is one line, while "a\r\n\r\nb" is
    // three with an empty one in the middle.
    while (p < n) {
        std::size_t start = p;
        while (p < n && text[p] != '\r' && text[p] != '\n')
            ++p;
        Add(text.substr(start, p - start));
        // Takes "\r\n", a lone "\r" or a lone "\n" as one break; the order of the two tests keeps
        // "\r\n" from counting twice.
        if (p < n && text[p] == '\r')
            ++p;
        if (p < n && text[p] == '\n')
            ++p;
    }
}

void TStrings::LoadFromFile(const String& fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TStrings::LoadFromStream(TStream* stream)
{
    // Loads from the current position to the end without rewinding, so a list can follow other
    // data in the stream.
    Int64 size = stream->Size() - stream->Position();
    String buffer;
    if (size > 0) {
        buffer.resize(static_cast<std::size_t>(size));
        // Read may deliver less than asked; the second resize cuts the buffer to what arrived.
        buffer.resize(static_cast<std::size_t>(stream->Read(buffer.data(), size)));
    }
    SetText(buffer);
}

void TStrings::SaveToFile(const String& fileName)
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TStrings::SaveToStream(TStream* stream)
{
    String text = Text();
    stream->WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

void TStrings::BeginUpdate()
{
    // The state call comes before the count rises, since Changing raises its event only at a count
    // of 0.
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the count cannot fall below 0.
    if (updateCount_ == 0)
        return;
    // Lowered before SetUpdateState so that Changed finds the count at 0 and raises the event for
    // the whole batch.
    --updateCount_;
    if (updateCount_ == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const String& s1, const String& s2) const
{
    return AnsiCompareText(s1, s2);
}

// --- TStringList -----------------------------------------------------------

TStringList::~TStringList()
{
    // No events from a list that is going away.
    OnChange.Clear();
    OnChanging.Clear();
    if (ownsObjects_)
        for (auto& item : items_)
            if (item.object)
                item.object->Free();
}

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(SysConst::SListIndexError, index);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

String TStringList::Strings(int index) const
{
    CheckIndex(index);
    return items_[index].text;
}

void TStringList::SetStrings(int index, const String& s)
{
    // New text at a fixed index could break the order Find relies on. SetValues on an existing
    // name ends here too, and so raises for a sorted list.
    if (sorted_)
        Error(SysConst::SSortedListError);
    CheckIndex(index);
    Changing();
    items_[index].text = s;
    Changed();
}

TObject* TStringList::Objects(int index) const
{
    CheckIndex(index);
    return items_[index].object;
}

void TStringList::SetObjects(int index, TObject* obj)
{
    CheckIndex(index);
    Changing();
    // The object replaced is not freed, even in an owning list; that lets a caller detach one by
    // setting null.
    items_[index].object = obj;
    Changed();
}

void TStringList::Clear()
{
    if (items_.empty())
        return;
    Changing();
    // The test is on capacity, not on the number of lines: a list that once grew large gives its
    // memory back below. An owning list goes there as well, since its objects must be freed.
    if (!ownsObjects_ && items_.capacity() <= kKeptLines) {
        // A short list emptied and filled again, line by line, reuses its
        // room and its lines' buffers instead of allocating them anew.
        spare_.reserve(kKeptLines);
        // The text buffers move to spare_, up to kKeptLines of them, and InsertItem takes them
        // from there.
        for (Item& item : items_)
            if (spare_.size() < kKeptLines)
                spare_.push_back(std::move(item.text));
        items_.clear();
    } else {
        // Detach first: a destructor that looks at this list sees it empty.
        std::vector<Item> old;
        old.swap(items_);
        if (ownsObjects_)
            for (auto& item : old)
                if (item.object)
                    item.object->Free();
    }
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    // Noted before the entry goes and freed after, so an object's destructor no longer finds
    // itself in the list.
    TObject* obj = items_[index].object;
    items_.erase(items_.begin() + index);
    if (ownsObjects_ && obj)
        obj->Free();
    Changed();
}

void TStringList::Insert(int index, const String& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const String& s, TObject* obj)
{
    if (sorted_)
        Error(SysConst::SSortedListError);
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        Error(SysConst::SListIndexError, index);
    InsertItem(index, s, obj);
}

void TStringList::InsertItem(int index, const String& s, TObject* obj)
{
    // Checks neither index nor order: InsertObject and AddObject have settled both before calling.
    Changing();
    if (spare_.empty()) {
        items_.insert(items_.begin() + index, Item{s, obj});
    } else {
        String text = std::move(spare_.back());
        spare_.pop_back();
        // Assigning into a spare string can reuse its buffer where a new string would have to
        // allocate.
        text.assign(s);
        items_.insert(items_.begin() + index, Item{std::move(text), obj});
    }
    Changed();
}

int TStringList::Add(const String& s)
{
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const String& s, TObject* obj)
{
    int index;
    if (!sorted_) {
        // Unsorted lists append and do not look for duplicates.
        index = Count();
    } else if (Find(s, index)) {
        // Returns the index of the line already there; obj is not stored, so it remains the
        // caller's.
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            Error(SysConst::SDuplicateString);
    }
    // In a sorted list index comes from Find, which sets it whether or not the text was found. An
    // accepted duplicate lands before its equals.
    InsertItem(index, s, obj);
    return index;
}

String TStringList::Text() const
{
    // Sized once and filled from the items themselves: a long list's text is
    // neither held twice over while it grows nor copied line by line first.
    std::size_t size = 0;
    // The 2 is for the line break: lines of 3 and 0 characters need 5 + 2 = 7.
    for (const Item& item : items_)
        size += item.text.size() + 2;
    String text;
    text.reserve(size);
    for (const Item& item : items_) {
        text += item.text;
        text += "\r\n";
    }
    return text;
}

int TStringList::IndexOf(const String& s) const
{
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    // The items themselves, as Find reads them: no copy of each text.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (CompareStrings(items_[i].text, s) == 0)
            return static_cast<int>(i);
    return -1;
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    // Swaps whole items, so each text keeps its object and nothing is deleted or freed.
    std::swap(items_[index1], items_[index2]);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    if (sorted_)
        Error(SysConst::SSortedListError);
    CheckIndex(curIndex);
    // Count() itself is refused, unlike in InsertObject: the line is taken out first, leaving
    // Count() - 1 as the last place.
    if (newIndex < 0 || newIndex >= Count())
        Error(SysConst::SListIndexError, newIndex);
    Changing();
    // Moved out and erased directly, since Delete would free the object of an owning list.
    Item item = std::move(items_[curIndex]);
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, std::move(item));
    Changed();
}

bool TStringList::Find(const String& s, int& index) const
{
    bool found = false;
    // Needs items in CompareStrings order. Looking for d in a, c, e: c is smaller, so l becomes 2;
    // e is greater, so h becomes 1; the loop ends with index 2, the place where d belongs.
    int l = 0, h = Count() - 1;
    while (l <= h) {
        int i = (l + h) / 2;
        int c = CompareStrings(items_[i].text, s);
        if (c < 0) {
            l = i + 1;
        } else {
            // Also done on a match, so setting l to i below makes l exceed h and ends the loop.
            // With dupAccept the search goes on to the left, and l ends at the first equal item.
            h = i - 1;
            if (c == 0) {
                found = true;
                // With duplicates keep narrowing to the first equal item;
                // otherwise any equal item ends the search.
                if (duplicates_ != dupAccept)
                    l = i;
            }
        }
    }
    index = l;
    return found;
}

namespace {
int CompareByList(TStringList* list, int index1, int index2)
{
    // Uses the list's own comparison, so Sort produces the order that Find searches by.
    return list->CompareStrings(list->Strings(index1), list->Strings(index2));
}
} // namespace

void TStringList::Sort()
{
    CustomSort(CompareByList);
}

void TStringList::CustomSort(TStringListSortCompare compare)
{
    // A list flagged as sorted is left alone, which also keeps a foreign order out of it. Code
    // that must sort again has to clear sorted_ first.
    if (sorted_ || Count() <= 1 || !compare)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::QuickSort(int l, int r, TStringListSortCompare compare)
{
    int i;
    do {
        i = l;
        int j = r;
        // The pivot is kept as an index because compare takes the list and two indexes, not texts.
        // The items are partly rearranged during each call, so compare must not change the list.
        int p = (l + r) / 2;
        do {
            while (compare(this, i, p) < 0)
                ++i;
            while (compare(this, j, p) > 0)
                --j;
            // Equal items are swapped too, so their order is not kept: two equal lines at 0 and 1
            // change places.
            if (i <= j) {
                if (i != j)
                    std::swap(items_[i], items_[j]);
                // The pivot is an index: follow it when it moves.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            QuickSort(l, j, compare);
        // Only the left part recurses; the right part is handled by the next turn of the outer
        // loop.
        l = i;
    } while (i < r);
}

void TStringList::SetSorted(bool value)
{
    if (sorted_ == value)
        return;
    // Sorted before the flag is set, because CustomSort returns at once when sorted_ is true.
    // Duplicates already in the list stay.
    if (value)
        Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value)
{
    if (caseSensitive_ == value)
        return;
    caseSensitive_ = value;
    // The case rule is part of the order, so the items are sorted anew, with the flag down while
    // Sort runs.
    if (sorted_) {
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}

int TStringList::CompareStrings(const String& s1, const String& s2) const
{
    // The base class's IndexOfName compares through this as well, so the flag governs name lookup
    // along with searching and sorting.
    return caseSensitive_ ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}
