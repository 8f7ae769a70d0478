/*
 * Checks the pointer list and its owning variant: order of items, count and capacity, error
 * messages, notifications and the freeing of objects. Most list tests store addresses from one
 * static array of numbers; P makes such an address and Contents turns a list back into numbers for
 * comparison. Ownership is checked by counting destructor calls.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Lists.h"

namespace {

// Records every notification, so tests can see what entered and left.
class RecordingList : public TList {
public:
    // Clearing has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class's Notify. The log is still alive, as members are destroyed after this body.
    ~RecordingList() override { Clear(); }
    std::vector<std::pair<void*, TListNotification>> log;

protected:
    void Notify(void* ptr, TListNotification action) override { log.emplace_back(ptr, action); }
};

// Counts its destructions in a shared counter.
struct Tracked : TObject {
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    // The counter is the caller's and must outlive the object.
    ~Tracked() override { ++*deaths_; }
    int* deaths_;
};

// Each number equals its index, so the distance of an item from the start of the array is also its
// value: P(3) lies 3 places in and points to 3.
int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
void* P(int i) { return &values[i]; }

// A null item is shown as -1, which no entry of the array can yield.
std::vector<int> Contents(const TList& list)
{
    std::vector<int> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i] ? static_cast<int>(static_cast<int*>(list[i]) - values) : -1);
    return r;
}

// Negative, zero or positive gives ascending order. The subtraction cannot overflow with the small
// numbers used here.
int CompareInts(void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); }

} // namespace

TEST(List, EditingKeepsOrder)
{
    TList list;
    EXPECT_EQ(list.Add(P(1)), 0);
    EXPECT_EQ(list.Add(P(3)), 1);
    list.Insert(1, P(2));
    list.Insert(0, P(0));
    // Index 4 equals the count at this point, which is allowed and appends.
    list.Insert(4, P(4));
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list.First(), P(0));
    EXPECT_EQ(list.Last(), P(4));

    list.Delete(0);
    // The result is the index the item had: in 1, 2, 3, 4 the item 3 stood at 2.
    EXPECT_EQ(list.Remove(P(3)), 2);
    EXPECT_EQ(list.Remove(P(7)), -1);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(list.IndexOf(P(4)), 2);

    list.Exchange(0, 2);
    EXPECT_EQ(Contents(list), (std::vector<int>{4, 2, 1}));
    // Move takes the item out and puts it back at the new index, shifting the rest: 4, 2, 1
    // becomes 2, 1, 4. An exchange would have given 1, 2, 4.
    list.Move(0, 2);
    EXPECT_EQ(Contents(list), (std::vector<int>{2, 1, 4}));
    list.SetItems(1, P(5));
    EXPECT_EQ(Contents(list), (std::vector<int>{2, 5, 4}));

    list.Sort(CompareInts);
    EXPECT_EQ(Contents(list), (std::vector<int>{2, 4, 5}));
}

TEST(List, CountCapacityAndPack)
{
    TList list;
    list.Add(P(1));
    list.SetCount(4);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, -1, -1, -1}));
    EXPECT_GE(list.Capacity(), 4);
    list.SetItems(2, P(3));
    // Pack drops the null items and keeps the order of the others: 1, -1, 3, -1 becomes 1, 3.
    list.Pack();
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 3}));
    list.SetCount(1);
    EXPECT_EQ(Contents(list), (std::vector<int>{1}));

    list.SetCapacity(100);
    EXPECT_EQ(list.Capacity(), 100);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(List, SortManyItems)
{
    // Enough items, with repeats, to exercise the partition recursion.
    std::vector<int> data;
    // 37 and 23 share no factor, so the values run 0, 14, 5 and so on through all of 0 to 22
    // before repeating. In 200 items each occurs 8 or 9 times.
    for (int i = 0; i < 200; ++i)
        data.push_back((i * 37) % 23);
    TList list;
    // Addresses are taken only after the vector is full, since growing it could move the numbers
    // and leave the list with stale pointers.
    for (int& v : data)
        list.Add(&v);
    list.Sort(CompareInts);
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(*static_cast<int*>(list[i - 1]), *static_cast<int*>(list[i])) << "at " << i;
}

TEST(List, AssignCopiesItems)
{
    TList a, b;
    a.Add(P(1));
    a.Add(P(2));
    b.Add(P(7));
    b.Assign(&a);
    EXPECT_EQ(Contents(b), (std::vector<int>{1, 2}));
}

// All cases share one list with a single item, so a refused call must leave it unchanged for the
// next. Insert(2) fails because only 0 and 1 are valid there, and SetCapacity(0) because one item
// is still held. Exchange names the bad index, 4, not the good one.
TEST(List, IndexErrorsCarryTheIndex)
{
    TList list;
    list.Add(P(1));
    struct Case {
        const char* what;
        void (*call)(TList&);
        const char* message;
    } cases[] = {
        {"Items(-1)", [](TList& l) { l.Items(-1); }, "List index out of bounds (-1)"},
        {"Items(1)", [](TList& l) { l.Items(1); }, "List index out of bounds (1)"},
        {"Delete(5)", [](TList& l) { l.Delete(5); }, "List index out of bounds (5)"},
        {"Insert(2)", [](TList& l) { l.Insert(2, nullptr); }, "List index out of bounds (2)"},
        {"SetItems(3)", [](TList& l) { l.SetItems(3, nullptr); }, "List index out of bounds (3)"},
        {"Exchange(0,4)", [](TList& l) { l.Exchange(0, 4); }, "List index out of bounds (4)"},
        {"Move(0,1)", [](TList& l) { l.Move(0, 1); }, "List index out of bounds (1)"},
        {"SetCount(-2)", [](TList& l) { l.SetCount(-2); }, "List count out of bounds (-2)"},
        {"SetCapacity(0)", [](TList& l) { l.SetCapacity(0); }, "List capacity out of bounds (0)"},
    };
    for (const auto& c : cases) {
        try {
            c.call(list);
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, c.message) << c.what;
        }
    }
    TList empty;
    EXPECT_THROW(empty.First(), EListError);
    EXPECT_THROW(empty.Last(), EListError);
}

TEST(List, NotifiesItemsEnteringAndLeaving)
{
    RecordingList list;
    list.Add(P(1));
    list.Add(nullptr); // null items are never notified
    list.Insert(0, P(2));
    // Replacing reports the old item as deleted before the new one as added. The list is now 3, 1,
    // null.
    list.SetItems(0, P(3));
    list.Extract(P(1));
    list.Delete(0);
    using L = std::vector<std::pair<void*, TListNotification>>;
    EXPECT_EQ(list.log, (L{{P(1), lnAdded},
                           {P(2), lnAdded},
                           {P(2), lnDeleted},
                           {P(3), lnAdded},
                           {P(1), lnExtracted},
                           {P(3), lnDeleted}}));
    EXPECT_EQ(list.Extract(P(6)), nullptr);
}

// Five counted objects and kept go in. Delete, Remove and the replacement cost one each, which
// leaves three besides kept. Extract costs none, SetCount(2) one more, and the end of the scope
// the last two: 6 in all.
TEST(ObjectList, OwnedObjectsAreFreed)
{
    int deaths = 0;
    auto* kept = new Tracked(&deaths);
    {
        TObjectList list;
        EXPECT_TRUE(list.OwnsObjects());
        for (int i = 0; i < 5; ++i)
            list.Add(new Tracked(&deaths));
        list.Add(kept);

        list.Delete(0);
        EXPECT_EQ(deaths, 1) << "Delete frees";
        list.Remove(list[0]);
        EXPECT_EQ(deaths, 2) << "Remove frees";
        list.SetItems(0, new Tracked(&deaths));
        EXPECT_EQ(deaths, 3) << "replacing frees the old object";
        EXPECT_EQ(list.Extract(kept), kept);
        EXPECT_EQ(deaths, 3) << "Extract hands the object back";
        list.SetCount(2);
        EXPECT_EQ(deaths, 4) << "shrinking frees";
        EXPECT_EQ(list.Count(), 2);
    }
    EXPECT_EQ(deaths, 6) << "destroying the list frees what is left";
    // The list gave this object up, so it has to be deleted here. That raises the counter once
    // more, hence the reset below.
    delete kept;

    deaths = 0;
    {
        TObjectList list(false);
        auto* a = new Tracked(&deaths);
        list.Add(a);
        list.Clear();
        EXPECT_EQ(deaths, 0) << "a list that owns nothing frees nothing";
        delete a;
    }
}
