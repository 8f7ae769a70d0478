/*
 * Exercises components and collections: who owns and frees whom, how others hear of a removal,
 * which names are accepted, how state flags spread, and how items report changes. Most ownership
 * tests use a probe that counts its destruction through a pointer and logs each notification it
 * gets. The collection tests build a small grid with columns, whose Update calls are logged in the
 * same way. Many tests delete objects on purpose, so the order of creation and deletion in them is
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"

namespace {
// Counts destructions and records what it is told, with its state then.
class TProbe : public TComponent {
    XMLT_CLASS(TProbe, TComponent)
    explicit TProbe(TComponent* owner, int* destroyed = nullptr) : TComponent(owner), destroyed_(destroyed) {}
    // This body runs before the destructor of TComponent, so it records the state and the peer as
    // they were before the base class began its own cleanup.
    ~TProbe() override
    {
        if (destroyed_)
            ++*destroyed_;
        if (atDeath) {
            atDeath->state = ComponentState();
            atDeath->peer = peer_;
        }
    }

    // What the probe saw as it was destroyed.
    struct Death {
        TComponentState state;
        TComponent* peer = nullptr;
    };
    // Points to storage of the test, which must outlive the probe, since it is read after the
    // probe is gone. Null records nothing.
    Death* atDeath = nullptr;

    // A reference to another component, cleared when that one goes.
    TComponent* Peer() const { return peer_; }
    // Keeps one free-notification link at a time, to the current peer. Null just drops the
    // reference.
    void SetPeer(TComponent* peer)
    {
        // The old peer is released first; otherwise it would go on telling this probe of its end
        // after the probe stopped watching it.
        if (peer_)
            peer_->RemoveFreeNotification(this);
        peer_ = peer;
        if (peer_)
            peer_->FreeNotification(this);
    }

    struct Event {
        // Kept only to compare addresses. After an opRemove the component may already be gone, so
        // it must not be dereferenced.
        TComponent* component;
        TOperation operation;
    };
    std::vector<Event> events;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        events.push_back({component, operation});
        // Insertions and the removal of other components arrive here too, so both the operation
        // and the component have to match before the reference is dropped.
        if (operation == opRemove && component == peer_)
            peer_ = nullptr;
    }

private:
    // The counter belongs to the test, and several probes may share it. Null means that nobody
    // counts.
    int* destroyed_;
    TComponent* peer_ = nullptr;
};

// Builds children in its constructor, then fails.
class TFailing : public TComponent {
    XMLT_CLASS(TFailing, TComponent)
    TFailing(TComponent* owner, int* destroyed) : TComponent(owner)
    {
        // Both probes are owned by this object before the exception. The TComponent part is
        // complete by then, so C++ runs its destructor, which has to free them and take the object
        // out of its owner.
        new TProbe(this, destroyed);
        new TProbe(this, destroyed);
        throw std::runtime_error("construction failed");
    }
};
} // namespace

TEST(ComponentOwnership, OwnerFreesWhatItOwns)
{
    int destroyed = 0;
    auto* owner = new TProbe(nullptr, &destroyed);
    auto* child = new TProbe(owner, &destroyed);
    new TProbe(child, &destroyed); // grandchild
    new TProbe(owner, &destroyed);
    // Only direct children count: the grandchild belongs to child, so the owner has 2 while 4
    // objects die in the end.
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(child->Owner(), owner);
    delete owner;
    EXPECT_EQ(destroyed, 4);
}

TEST(ComponentOwnership, AChainOfOwnersOfAnyLengthIsFreed)
{
    // Each owning the next: a level of the machine stack per owner would
    // end long before the chain does.
    int destroyed = 0;
    auto* first = new TProbe(nullptr, &destroyed);
    TComponent* last = first;
    // Starts at 1 because first is already the head of the chain, which makes 300000 components in
    // all.
    for (int i = 1; i < 300000; ++i)
        last = new TProbe(last, &destroyed);
    first->Free();
    EXPECT_EQ(destroyed, 300000);
}

TEST(ComponentOwnership, ChildFreedAloneLeavesItsOwnerAndOwnerIsTold)
{
    TProbe owner(nullptr);
    auto* a = new TProbe(&owner);
    auto* b = new TProbe(&owner);
    // One opInsert for each child, sent while the child was being constructed with this owner.
    ASSERT_EQ(owner.events.size(), 2u);
    EXPECT_EQ(owner.events[0].component, a);
    EXPECT_EQ(owner.events[0].operation, opInsert);

    delete a;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    // The index closes up: b was at 1 and moves to 0 once a is gone.
    EXPECT_EQ(b->ComponentIndex(), 0);
    ASSERT_EQ(owner.events.size(), 3u);
    EXPECT_EQ(owner.events[2].component, a);
    EXPECT_EQ(owner.events[2].operation, opRemove);
    // Siblings hear of it through the owner.
    ASSERT_FALSE(b->events.empty());
    EXPECT_EQ(b->events.back().component, a);
}

TEST(ComponentOwnership, FailedConstructionLeavesNothingBehind)
{
    int destroyed = 0;
    TComponent owner(nullptr);
    EXPECT_THROW(new TFailing(&owner, &destroyed), std::runtime_error);
    // The failed component had already joined this owner in its base constructor, so a zero here
    // shows that it was taken out again.
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(destroyed, 2);
}

TEST(ComponentOwnership, InsertIntoAnotherOwnerMovesIt)
{
    TComponent first(nullptr), second(nullptr);
    auto* c = new TComponent(&first);
    // There is no removal beforehand: inserting takes the component from its first owner, so it
    // can't be freed twice.
    second.InsertComponent(c);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.ComponentCount(), 1);
    EXPECT_EQ(c->Owner(), &second);
}

TEST(ComponentOwnership, ComponentIndexMovesWithinTheOwner)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    auto* c = new TComponent(&owner);
    // The order goes from a, b, c to c, a, b. Moving a to the end then gives c, b, a, which puts b
    // at 1.
    c->SetComponentIndex(0);
    EXPECT_EQ(owner.Components(0), c);
    EXPECT_EQ(owner.Components(1), a);
    a->SetComponentIndex(99); // clamped to the last place
    EXPECT_EQ(owner.Components(2), a);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // A component without an owner has no place in a list, hence -1.
    EXPECT_EQ(TComponent(nullptr).ComponentIndex(), -1);
    try {
        owner.Components(3);
        FAIL() << "no exception";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
}

TEST(ComponentFreeNotification, ReferenceIsClearedWhenTheOtherDies)
{
    // Different owners: only the free-notification link tells the watcher.
    TComponent formA(nullptr), formB(nullptr);
    auto* watcher = new TProbe(&formA);
    auto* target = new TComponent(&formB);
    watcher->SetPeer(target);
    delete target;
    EXPECT_EQ(watcher->Peer(), nullptr);
}

TEST(ComponentFreeNotification, SameOwnerFreeingEverythingNotifiesWatchers)
{
    auto* form = new TComponent(nullptr);
    auto* watcher = new TProbe(form);
    auto* target = new TProbe(form);
    watcher->SetPeer(target);
    delete target;
    EXPECT_EQ(watcher->Peer(), nullptr);

    // The owner frees the last component first: the target goes before
    // the watcher, which must have dropped its reference by then.
    watcher->SetPeer(new TProbe(form));
    TProbe::Death death;
    watcher->atDeath = &death;
    delete form;
    EXPECT_EQ(death.peer, nullptr);
    // The flag is seen in the watcher's own destructor body, so it was set before the base
    // destructor ran.
    EXPECT_TRUE(death.state.Contains(csDestroying));
}

TEST(ComponentFreeNotification, RemoveFreeNotificationStopsIt)
{
    TComponent formA(nullptr), formB(nullptr);
    auto* watcher = new TProbe(&formA);
    auto* target = new TComponent(&formB);
    watcher->SetPeer(target);
    // The link is cut at the target and not through SetPeer, so the watcher still holds its
    // pointer and only its events are looked at.
    target->RemoveFreeNotification(watcher);
    // Forgets what was logged during the setup, so that what remains comes from the deletion.
    watcher->events.clear();
    delete target;
    for (const auto& e : watcher->events)
        EXPECT_NE(e.component, target) << "told of a component it no longer watches";
}

TEST(ComponentNames, InvalidNamesAreRefusedWithTheirText)
{
    // One case for each rule: a leading digit, a space, letters outside ASCII, a dash and a dot.
    const char* bad[] = {"1Button", "Button 1", "Кнопка", "a-b", "Form.Button"};
    TComponent c(nullptr);
    for (const char* name : bad) {
        try {
            c.SetName(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const EComponentError& e) {
            EXPECT_EQ(String(e.what()), "'" + String(name) + "' is not a valid component name");
        }
        // A refused name must leave the old one in place, so the check comes before the
        // assignment.
        EXPECT_EQ(c.Name(), "");
    }
    for (const char* name : {"_x", "Button1", "A", ""}) {
        EXPECT_NO_THROW(c.SetName(name)) << name;
        EXPECT_EQ(c.Name(), name);
    }
}

TEST(ComponentNames, NameMustBeUniqueAmongTheOwnersComponents)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Button1");
    try {
        // Names are compared without regard to case, but the message quotes the name as it was
        // given.
        b->SetName("BUTTON1");
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named BUTTON1 already exists");
    }
    EXPECT_EQ(b->Name(), "");
    // A component isn't a duplicate of itself, so the search has to leave it out.
    EXPECT_NO_THROW(a->SetName("button1")); // only its case changes
    EXPECT_EQ(owner.FindComponent("BUTTON1"), a);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_EQ(owner.FindComponent("Button2"), nullptr);

    // A named component cannot join an owner that has the name already.
    TComponent other(nullptr);
    auto* twin = new TComponent(&other);
    twin->SetName("Button1");
    // The owner holds "button1" by now and the twin is "Button1", so joining is refused by the
    // same comparison without case.
    EXPECT_THROW(owner.InsertComponent(twin), EComponentError);
    delete twin;
}

TEST(ComponentState, DesigningSpreadsAndLoadedEndsLoading)
{
    TComponent form(nullptr);
    auto* child = new TComponent(&form);
    form.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    // A component created after the flag was set takes it from its owner on joining.
    auto* later = new TComponent(&form);
    EXPECT_TRUE(later->ComponentState().Contains(csDesigning));

    later->SetLoading(true);
    later->SetReading(true);
    EXPECT_TRUE(later->ComponentState().Contains(csLoading));
    // Ends csLoading only; csReading is a separate flag and stays until it is cleared by itself.
    later->Loaded();
    EXPECT_FALSE(later->ComponentState().Contains(csLoading));
    EXPECT_TRUE(later->ComponentState().Contains(csReading));
}

TEST(ComponentState, DestroyingSpreadsToOwnedComponents)
{
    auto* form = new TComponent(nullptr);
    auto* child = new TComponent(form);
    auto* grandchild = new TComponent(child);
    EXPECT_FALSE(grandchild->ComponentState().Contains(csDestroying));
    // This marks the whole tree but frees nothing, so the grandchild can still be asked and the
    // form is deleted afterwards.
    form->Destroying();
    EXPECT_TRUE(form->ComponentState().Contains(csDestroying));
    EXPECT_TRUE(grandchild->ComponentState().Contains(csDestroying));
    delete form;
}

TEST(Persistent, AssignWithoutSupportNamesBothClasses)
{
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(&b);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
    }
    try {
        // A null source is reported by the same exception, with "nil" in place of the class name.
        a.Assign(nullptr);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a TComponent");
    }
}

namespace {
class TColumn : public TCollectionItem {
    XMLT_CLASS(TColumn, TCollectionItem)
    explicit TColumn(TCollection* collection) : TCollectionItem(collection) {}
    String Title;
    void Assign(TPersistent* source) override
    {
        // The cast gives null for another class and for a null source alike, and both are left to
        // the base class.
        if (auto* c = dynamic_cast<TColumn*>(source)) {
            Title = c->Title;
            // Passing false reports this one item, so Update receives its pointer and not null.
            Changed(false);
        } else
            TCollectionItem::Assign(source);
    }
    void SetTitle(const String& t) { Title = t; Changed(false); }

protected:
    // An untitled column is shown by the text of the base class, which is the class name
    // "TColumn".
    String GetDisplayName() const override { return Title.empty() ? TCollectionItem::GetDisplayName() : Title; }
};

// Hands the class of its items to the base, so Add and Insert create TColumn objects. The static
// casts here and in the tests rely on that.
class TColumns : public TCollection {
    XMLT_CLASS(TColumns, TCollection)
    explicit TColumns(TPersistent* owner) : TCollection(TColumn::StaticClass(), owner) {}
    TColumn* Column(int i) const { return static_cast<TColumn*>(Items(i)); }
    // Every call of Update in order; a null entry stands for the whole collection.
    std::vector<TCollectionItem*> updates;

protected:
    void Update(TCollectionItem* item) override { updates.push_back(item); }
};

class TGrid : public TComponent {
    XMLT_CLASS(TGrid, TComponent)
    explicit TGrid(TComponent* owner) : TComponent(owner), columns_(this) {}
    // A const getter that gives out a pointer to change the columns through, which is the form the
    // publishing below takes.
    TColumns* Columns() const { return const_cast<TColumns*>(&columns_); }
    XMLT_PUBLISHED;

private:
    // Held by value, so the columns live exactly as long as the grid and are not owned components
    // of it.
    TColumns columns_;
};

// The name published here is the one that turns up in the path of an item, as in
// "Grid1.Columns[1]".
void TGrid::Publish(TPublisher& p) { p.ReadOnly("Columns", &TGrid::Columns); }
} // namespace

TEST(Collection, ItemsKnowTheirCollectionIndexAndId)
{
    TColumns cols(nullptr);
    auto* a = static_cast<TColumn*>(cols.Add());
    auto* b = static_cast<TColumn*>(cols.Add());
    auto* c = static_cast<TColumn*>(cols.Insert(0));
    EXPECT_EQ(a->ClassName(), "TColumn");
    EXPECT_EQ(cols.Count(), 3);
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    // IDs follow the order of creation and indexes the place in the list: c was made last and has
    // ID 2, though it stands at index 0.
    EXPECT_EQ(std::vector<int>({a->ID(), b->ID(), c->ID()}), std::vector<int>({0, 1, 2}));
    EXPECT_EQ(cols.FindItemID(1), b);
    EXPECT_EQ(a->Collection(), &cols);
    EXPECT_EQ(a->GetOwner(), &cols);

    cols.Delete(1); // a
    EXPECT_EQ(cols.Count(), 2);
    delete b;       // an item freed directly leaves its collection
    EXPECT_EQ(cols.Count(), 1);
    EXPECT_EQ(cols.Items(0), c);
    EXPECT_THROW(cols.Items(1), EListError);

    TColumns other(nullptr);
    c->SetCollection(&other);
    EXPECT_EQ(cols.Count(), 0);
    EXPECT_EQ(other.Count(), 1);
}

TEST(Collection, UpdateReportsTheItemOrTheWholeCollection)
{
    TColumns cols(nullptr);
    auto* a = static_cast<TColumn*>(cols.Add());
    // Add reports an update as well, so the log is cleared to leave only the one from SetTitle.
    cols.updates.clear();
    a->SetTitle("Сумма");
    ASSERT_EQ(cols.updates.size(), 1u);
    EXPECT_EQ(cols.updates[0], a);

    cols.updates.clear();
    cols.BeginUpdate();
    cols.Add();
    cols.Add();
    a->SetTitle("x");
    EXPECT_TRUE(cols.updates.empty());
    // The three changes made since BeginUpdate are reported as one. No single item would describe
    // them all, so Update gets null.
    cols.EndUpdate();
    ASSERT_EQ(cols.updates.size(), 1u);
    EXPECT_EQ(cols.updates[0], nullptr);
}

TEST(Collection, AssignCopiesItemsAndDisplayNamesAndPathsNameThem)
{
    TComponent form(nullptr);
    form.SetName("Form1");
    auto* grid = new TGrid(&form);
    grid->SetName("Grid1");
    TColumns source(nullptr);
    static_cast<TColumn*>(source.Add())->Title = "Код";
    static_cast<TColumn*>(source.Add())->Title = "";
    // The grid starts with one column of its own. A count of 2 after Assign, not 3, shows that the
    // old items are replaced.
    grid->Columns()->Add();

    grid->Columns()->Assign(&source);
    ASSERT_EQ(grid->Columns()->Count(), 2);
    EXPECT_EQ(grid->Columns()->Column(0)->Title, "Код");
    EXPECT_EQ(grid->Columns()->Column(0)->DisplayName(), "Код");
    EXPECT_EQ(grid->Columns()->Column(1)->DisplayName(), "TColumn");
    // The path starts at the grid, the owner of the collection, and the name of the form is not
    // part of it.
    EXPECT_EQ(grid->Columns()->Column(1)->GetNamePath(), "Grid1.Columns[1]");
    // Without an owner there is no property to name, so the class name of the collection stands
    // in.
    EXPECT_EQ(source.Column(0)->GetNamePath(), "TColumns[0]");
}
