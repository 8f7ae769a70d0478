#pragma once
// Pointer lists of the class library: TList (untyped items) and TObjectList
// (items are objects the list may own).
#include <vector>
#include "Types.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Returns <0, 0 or >0 as item1 sorts before, with or after item2.
using TListSortCompare = int (*)(void* item1, void* item2);

// A growable array of pointers. Indexes count from 0; every index outside
// 0..Count()-1 raises EListError("List index out of bounds (n)").
// Notify is called for each non-null item that enters or leaves the list
// (Move, Exchange and Sort only reorder and notify nothing).
class TList : public TObject {
    XMLT_CLASS(TList, TObject)
    TList() = default;
    ~TList() override;

    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Removes the first occurrence; returns its former index or -1.
    int Remove(void* item);
    // Removes the first occurrence without deleting it (lnExtracted);
    // returns the item, or nullptr when it was not in the list.
    void* Extract(void* item);
    int IndexOf(void* item) const;
    virtual void Clear();

    int Count() const { return static_cast<int>(items_.size()); }
    // Growing fills with nullptr; shrinking deletes the items past the end.
    void SetCount(int newCount);
    int Capacity() const { return capacity_; }
    void SetCapacity(int newCapacity);

    void* Items(int index) const;
    void SetItems(int index, void* item);
    void* operator[](int index) const { return Items(index); }
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }

    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Removes every nullptr item.
    void Pack();
    void Sort(TListSortCompare compare);
    // Makes this list a copy of source's items.
    void Assign(const TList* source);

    // The items as a plain array, valid until the list changes.
    void* const* List() const { return items_.data(); }

protected:
    virtual void Notify(void* ptr, TListNotification action);
    [[noreturn]] static void Error(const char* msg, int data);
    void CheckIndex(int index) const;

private:
    void Grow();

    std::vector<void*> items_;
    int capacity_ = 0; // the class library's notion of reserved slots
};

// A list of objects. With OwnsObjects (the default) an object deleted from
// the list, replaced in it, cleared or left when the list is destroyed is
// freed; Extract hands the object back without freeing it.
class TObjectList : public TList {
    XMLT_CLASS(TObjectList, TList)
    TObjectList() = default;
    explicit TObjectList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
    ~TObjectList() override;

    // These hide the untyped versions, so nullptr and derived pointers
    // pick them without ambiguity.
    int Add(TObject* obj) { return TList::Add(obj); }
    void Insert(int index, TObject* obj) { TList::Insert(index, obj); }
    int Remove(TObject* obj) { return TList::Remove(obj); }
    TObject* Extract(TObject* obj) { return static_cast<TObject*>(TList::Extract(obj)); }
    int IndexOf(TObject* obj) const { return TList::IndexOf(obj); }

    TObject* Items(int index) const { return static_cast<TObject*>(TList::Items(index)); }
    void SetItems(int index, TObject* obj) { TList::SetItems(index, obj); }
    TObject* operator[](int index) const { return Items(index); }
    TObject* First() const { return Items(0); }
    TObject* Last() const { return Items(Count() - 1); }

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool value) { ownsObjects_ = value; }

protected:
    void Notify(void* ptr, TListNotification action) override;

private:
    bool ownsObjects_ = true;
};
