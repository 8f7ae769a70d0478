/*
 * Keeps untyped pointers in a vector and reports items that come and go through the virtual
 * Notify. TList itself does nothing with these reports; TObjectList uses them to free the objects
 * it owns, so the way an item leaves decides whether it lives on. Clearing and shrinking both run
 * through Delete, one item at a time. The list also keeps its own capacity figure beside the
 * vector's.
 */
#include "classlib/core/Lists.h"

#include <algorithm>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"

TList::~TList()
{
    // Notify is no longer virtual-dispatched here; derived lists that act on
    // deletion clear themselves in their own destructor.
    Clear();
}

void TList::Error(const char* msg, int data)
{
    throw EListError(Format(msg, data));
}

void TList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(SysConst::SListIndexError, index);
}

// From empty the capacity goes 4, 8, 12, 28, 44, 60, 76, 95: steps of 4 up to 8, of 16 up to 64,
// then a quarter.
void TList::Grow()
{
    int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    SetCapacity(capacity_ + delta);
}

int TList::Add(void* item)
{
    int result = Count();
    if (result == capacity_)
        Grow();
    items_.push_back(item);
    if (item)
        Notify(item, lnAdded);
    return result;
}

void TList::Insert(int index, void* item)
{
    // index may equal Count(), which appends.
    if (index < 0 || index > Count())
        Error(SysConst::SListIndexError, index);
    if (Count() == capacity_)
        Grow();
    items_.insert(items_.begin() + index, item);
    if (item)
        Notify(item, lnAdded);
}

void TList::Delete(int index)
{
    CheckIndex(index);
    void* item = items_[index];
    // The item leaves the list before Notify runs, so the list no longer holds a pointer that
    // Notify may free.
    items_.erase(items_.begin() + index);
    if (item)
        Notify(item, lnDeleted);
}

int TList::Remove(void* item)
{
    int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void* TList::Extract(void* item)
{
    int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    void* result = items_[index];
    // Does not go through Delete, because lnDeleted would make an owning list free the object.
    items_.erase(items_.begin() + index);
    Notify(result, lnExtracted);
    return result;
}

int TList::IndexOf(void* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Clear()
{
    // The items must go first: SetCapacity raises an error for a capacity below Count().
    SetCount(0);
    SetCapacity(0);
}

void TList::SetCount(int newCount)
{
    if (newCount < 0)
        Error(SysConst::SListCountError, newCount);
    if (newCount > capacity_)
        SetCapacity(newCount);
    if (newCount > Count()) {
        items_.resize(newCount, nullptr);
    } else {
        // One by one from the end, so each owned item is notified.
        for (int i = Count() - 1; i >= newCount; --i)
            Delete(i);
    }
}

void TList::SetCapacity(int newCapacity)
{
    if (newCapacity < Count())
        Error(SysConst::SListCapacityError, newCapacity);
    // Lowering the capacity to a value above 0 changes only this figure; the vector gives memory
    // back only at 0.
    capacity_ = newCapacity;
    if (static_cast<std::size_t>(newCapacity) > items_.capacity())
        items_.reserve(newCapacity);
    else if (newCapacity == 0)
        items_.shrink_to_fit();
}

void* TList::Items(int index) const
{
    CheckIndex(index);
    return items_[index];
}

void TList::SetItems(int index, void* item)
{
    CheckIndex(index);
    void* old = items_[index];
    // Without this, storing the same pointer again would free an owned object that is still in the
    // list.
    if (item == old)
        return;
    items_[index] = item;
    if (old)
        Notify(old, lnDeleted);
    if (item)
        Notify(item, lnAdded);
}

void TList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[index1], items_[index2]);
}

void TList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    void* item = items_[curIndex];
    items_.erase(items_.begin() + curIndex);
    // newIndex is the final position: moving 0 to 2 in A, B, C, D gives B, C, A, D.
    items_.insert(items_.begin() + newIndex, item);
}

void TList::Pack()
{
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
}

namespace {
// The classic partition sort: the middle item is the pivot and its index is
// followed through the exchanges.
void QuickSort(std::vector<void*>& a, int l, int r, TListSortCompare compare)
{
    int i;
    do {
        i = l;
        int j = r;
        // The pivot is a copy of the pointer, so the swaps below cannot change it.
        void* pivot = a[(l + r) / 2];
        do {
            // The scans have no bounds check and rely on compare giving a consistent order. Equal
            // items also stop them and may be swapped, so their order is not kept.
            while (compare(a[i], pivot) < 0)
                ++i;
            while (compare(a[j], pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursion takes the left part and the outer loop goes on with the right.
        if (l < j)
            QuickSort(a, l, j, compare);
        l = i;
    } while (i < r);
}
} // namespace

void TList::Sort(TListSortCompare compare)
{
    if (Count() > 1 && compare)
        QuickSort(items_, 0, Count() - 1, compare);
}

void TList::Assign(const TList* source)
{
    // Assigning a list to itself must stop here, or Clear would empty the source. Only pointers
    // are copied, so no more than one of the two lists may own the objects.
    if (!source || source == this)
        return;
    Clear();
    SetCapacity(source->Capacity());
    for (void* item : source->items_)
        Add(item);
}

void TList::Notify(void*, TListNotification) {}

TObjectList::~TObjectList()
{
    // Cleared here, while Notify still reaches this class, so owned objects
    // are freed.
    Clear();
}

void TObjectList::Notify(void* ptr, TListNotification action)
{
    // Ownership is read at this moment, so SetOwnsObjects also affects items added earlier.
    if (ownsObjects_ && action == lnDeleted && ptr)
        static_cast<TObject*>(ptr)->Free();
    TList::Notify(ptr, action);
}
