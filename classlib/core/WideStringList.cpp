/*
 * Keeps wide lines in a vector, each paired with one integer slot that serves either as an object
 * pointer or as plain data. Objects and Data read the same slot, so writing through one replaces
 * what the other returns. The list never frees the objects: deleting, clearing or reassigning
 * lines just drops the pointers. Indexed access goes through a range check that throws, while Text
 * and SetText convert between the lines and one string, leaving the slots out.
 */
#include "classlib/core/WideStringList.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"

void TWideStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(Format(SysConst::SListIndexError, index));
}

WideString TWideStringList::Strings(int index) const
{
    CheckIndex(index);
    return items_[index].text;
}

void TWideStringList::SetStrings(int index, const WideString& s)
{
    CheckIndex(index);
    items_[index].text = s;
}

TObject* TWideStringList::Objects(int index) const
{
    return reinterpret_cast<TObject*>(Data(index));
}

void TWideStringList::SetObjects(int index, TObject* obj)
{
    SetData(index, reinterpret_cast<NativeInt>(obj));
}

NativeInt TWideStringList::Data(int index) const
{
    CheckIndex(index);
    return items_[index].data;
}

void TWideStringList::SetData(int index, NativeInt value)
{
    CheckIndex(index);
    items_[index].data = value;
}

int TWideStringList::Add(const WideString& s)
{
    return AddObject(s, nullptr);
}

int TWideStringList::AddObject(const WideString& s, TObject* obj)
{
    items_.push_back(Item{s, reinterpret_cast<NativeInt>(obj)});
    return Count() - 1;
}

void TWideStringList::Insert(int index, const WideString& s)
{
    // Unlike CheckIndex this allows index == Count(), which appends.
    if (index < 0 || index > Count())
        throw EStringListError(Format(SysConst::SListIndexError, index));
    items_.insert(items_.begin() + index, Item{s, 0});
}

void TWideStringList::Delete(int index)
{
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TWideStringList::Clear()
{
    items_.clear();
}

void TWideStringList::AddStrings(const TWideStringList* other)
{
    // Inserting a vector's own range into itself is undefined, as growth can invalidate the source
    // iterators, so the lines are doubled from a copy.
    if (other == this) {
        std::vector<Item> copy = items_;
        items_.insert(items_.end(), copy.begin(), copy.end());
        return;
    }
    items_.insert(items_.end(), other->items_.begin(), other->items_.end());
}

WideString TWideStringList::Text() const
{
    WideString out;
    for (const Item& item : items_) {
        out += item.text;
        out += L"\r\n";
    }
    return out;
}

void TWideStringList::SetText(const WideString& text)
{
    Clear();
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && text[end] != L'\r' && text[end] != L'\n')
            ++end;
        Add(text.substr(start, end - start));
        // CR and then LF are each skipped at most once, so CR LF counts as one break. "a\r\n\r\nb"
        // gives "a", "" and "b", whereas LF followed by CR counts as two breaks.
        if (end < n && text[end] == L'\r')
            ++end;
        if (end < n && text[end] == L'\n')
            ++end;
        start = end;
    }
}

void TWideStringList::Assign(TPersistent* source)
{
    // Another wide list is copied with its slots, and assigning the list to itself changes
    // nothing. A TStrings is widened line by line with its objects; other sources, null included,
    // go to the base class.
    if (auto* list = dynamic_cast<TWideStringList*>(source)) {
        if (list != this)
            items_ = list->items_;
        return;
    }
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        Clear();
        for (int i = 0; i < strings->Count(); ++i)
            AddObject(StringToWide(strings->Strings(i)), strings->Objects(i));
        return;
    }
    inherited::Assign(source);
}
