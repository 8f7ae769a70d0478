/*
 * Keeps the ownership tree of components and the item lists of collections. A component joins its
 * owner's list in its constructor and leaves it in its destructor, and an owner frees whatever it
 * still owns. Notification carries insertions and removals down the owned tree, while
 * freeNotifies_ links components of different owners, so that references can be dropped before
 * their target is gone. Collection items join and leave in a similar way, and updateCount_ holds
 * back Update during a batch. The lists hold raw pointers, so an object must be unlinked before
 * its memory goes.
 */
#include "Component.h"

#include <algorithm>

#include "Exceptions.h"
#include "Filer.h"
#include "MessageArg.h"
#include "classlib/core/Scoped.h"

namespace {
char UpAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Only ASCII letters are folded, whatever the locale; other bytes must match exactly. The size
// test comes first because std::equal reads as many characters of b as a has.
bool SameName(const String& a, const String& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpAscii(x) == UpAscii(y); });
}

[[noreturn]] void IndexError(int index)
{
    throw EListError(InsertArg(SysConst::SListIndexError, std::to_string(index)));
}

// Takes the pointer out and keeps the order of the rest; the object itself is not freed, and an
// absent item changes nothing.
template <class T>
void Erase(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

// Null passes through as null; only an object of another class is refused.
TComponent* FactoryComponentArg(TObject* arg)
{
    TComponent* c = dynamic_cast<TComponent*>(arg);
    if (arg && !c)
        throw EInvalidOperation("Invalid class typecast");
    return c;
}

TCollection* FactoryCollectionArg(TObject* arg)
{
    TCollection* c = dynamic_cast<TCollection*>(arg);
    if (arg && !c)
        throw EInvalidOperation("Invalid class typecast");
    return c;
}

bool IsValidIdent(const String& ident)
{
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (ident.empty() || !alpha(ident[0]))
        return false;
    // "_a1" passes, "1a" and the empty string do not.
    return std::all_of(ident.begin() + 1, ident.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// TComponent ------------------------------------------------------------------

void TComponent::Publish(TPublisher& p)
{
    // The name is written by the streaming itself, ahead of the properties.
    p.Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    p.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* owner)
{
    // The descendant's constructor has not run yet, so whoever is told of this insertion sees only
    // the base part of the component.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Flags the whole owned tree before anyone is notified, so handlers can tell that these
    // components are going.
    Destroying();
    // Watchers forget us first, so none keeps a reference past this point
    // even if its Notification does not call the inherited one.
    while (!freeNotifies_.empty()) {
        // Both ends of the link are cut before the watcher is called, so neither side calls the
        // other again. Descendant destructors have already run: the watcher can compare the
        // pointer but must not use it as the derived class.
        TComponent* watcher = freeNotifies_.back();
        freeNotifies_.pop_back();
        Erase(watcher->freeNotifies_, this);
        watcher->Notification(this, opRemove);
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        IndexError(index);
    return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetComponentIndex(int index)
{
    if (!owner_)
        return;
    auto& list = owner_->components_;
    int cur = ComponentIndex();
    int count = static_cast<int>(list.size());
    index = std::clamp(index, 0, count - 1);
    if (cur < 0 || cur == index)
        return;
    // The index counts in the list without this component: moving A to 2 in A, B, C first leaves
    // B, C and then gives B, C, A.
    list.erase(list.begin() + cur);
    list.insert(list.begin() + index, this);
}

TComponent* TComponent::FindComponent(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameName(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::SetName(const String& name)
{
    if (name_ == name)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(InsertArg(SysConst::SInvalidName, name));
    // The owner checks the name against the siblings. Without an owner the component checks it
    // against the components it owns itself.
    if (owner_)
        owner_->ValidateRename(this, name_, name);
    else
        ValidateRename(nullptr, name_, name);
    name_ = name;
}

void TComponent::ValidateRename(TComponent* component, const String& curName, const String& newName)
{
    // A change of case only, such as "button1" to "Button1", skips the search, which would
    // otherwise find the component itself. Empty names may repeat, and inline components are
    // exempt.
    if ((!component || !component->state_.Contains(csInline)) && !SameName(curName, newName) && !newName.empty() &&
        FindComponent(newName))
        throw EComponentError(InsertArg(SysConst::SDuplicateName, newName));
}

void TComponent::InsertComponent(TComponent* component)
{
    component->ValidateContainer(this);
    // A component has one owner at most, so the former one lets go first and sends its own removal
    // notice.
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    // Checked before the component is in the list, so it cannot clash with itself. The current
    // name is passed as empty so that a name it already carries is still searched for.
    ValidateRename(component, String(), component->name_);
    components_.push_back(component);
    component->owner_ = this;
    if (state_.Contains(csDesigning))
        component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (component->owner_ != this)
        return;
    // Sent while the component is still listed and owned, so the broadcast also reaches the
    // component itself and handlers can still see its owner.
    Notification(component, opRemove);
    Erase(components_, component);
    component->owner_ = nullptr;
}

namespace {

// Frees nested in one another on this thread, and the objects the frees
// past the deepest level left to the outermost one.
constexpr int kDeepestHeldFree = 48;
thread_local int heldFreeDepth = 0;
// Points to a local list of the outermost FreeHeldObject call, and is null when none is running.
thread_local std::vector<TObject*>* heldFreeLater = nullptr;

} // namespace

void FreeHeldObject(TObject* object)
{
    if (!object)
        return;
    // Bounds the stack used by long ownership chains: 48 frees may nest, and the 49th object is
    // queued for the outermost call.
    if (heldFreeDepth >= kDeepestHeldFree && heldFreeLater) {
        heldFreeLater->push_back(object);
        return;
    }
    std::vector<TObject*> later;
    const bool outermost = !heldFreeLater;
    if (outermost)
        heldFreeLater = &later;
    ++heldFreeDepth;
    // Declared before freeLater and therefore run after it: while the queue is emptied,
    // heldFreeLater still points to it, so deeper frees can add to the same list.
    TScopeExit restore([outermost]() noexcept {
        --heldFreeDepth;
        if (outermost)
            heldFreeLater = nullptr;
    });
    // The objects left to the outermost free go after its own, also when
    // it fails: nothing holds them any more.
    TScopeExit freeLater([&later, outermost] {
        while (outermost && !later.empty()) {
            TObject* next = later.back();
            later.pop_back();
            next->Free();
        }
    });
    object->Free();
}

void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        TComponent* c = components_.back();
        // Components nobody watches leave without a round of notifications.
        if (c->state_.Contains(csFreeNotification)) {
            RemoveComponent(c);
        } else {
            // With owner_ cleared, the destructor does not call RemoveComponent on an owner that
            // has already let go.
            components_.pop_back();
            c->owner_ = nullptr;
        }
        // The component is already detached here, so it may be queued and outlive this owner.
        FreeHeldObject(c);
    }
}

void TComponent::Destroying()
{
    if (state_.Contains(csDestroying))
        return;
    // The whole owned tree, from a list rather than a call per owner: a
    // chain of owners may be hundreds of thousands long.
    std::vector<TComponent*> pending{this};
    while (!pending.empty()) {
        TComponent* c = pending.back();
        pending.pop_back();
        // A branch already flagged is not walked again.
        if (c->state_.Contains(csDestroying))
            continue;
        c->state_.Include(csDestroying);
        pending.insert(pending.end(), c->components_.begin(), c->components_.end());
    }
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // Drops the link on both sides before the owned components hear of it, so no list keeps a
    // pointer to the removed component.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // Backwards and re-checked: a handler may free siblings.
    for (std::size_t i = components_.size(); i-- > 0;) {
        if (i < components_.size())
            components_[i]->Notification(component, operation);
    }
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    if (!owner_ || component->owner_ != owner_) {
        // The link is mutual. The call back adds this component to the other's list and calls here
        // once more, where the entry is now found and the recursion ends.
        if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
            freeNotifies_.push_back(component);
            component->FreeNotification(this);
        }
    } else {
        // Same owner: the owner's removal broadcast reaches us, also when
        // the owner itself frees the other one.
        component->state_.Include(csFreeNotification);
    }
    // Tells DestroyComponents to send a removal broadcast for this component instead of dropping
    // it silently.
    state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotify(TComponent* component) { Erase(freeNotifies_, component); }

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    // The csFreeNotification flag stays set on both; that costs at most an extra broadcast when
    // they are destroyed.
    RemoveFreeNotify(component);
    component->RemoveFreeNotify(this);
}

void TComponent::SetDesigning(bool value, bool setChildren)
{
    SetState(csDesigning, value);
    if (setChildren)
        for (TComponent* c : components_)
            c->SetDesigning(value, true);
}

void TComponent::SetAncestor(bool value)
{
    SetState(csAncestor, value);
    for (TComponent* c : components_)
        c->SetAncestor(value);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::ReadState(TReader* reader) { reader->ReadData(this); }

void TComponent::GetChildren(TGetChildProc proc, TComponent* root)
{
    // Only the root offers its owned components, and of those only the ones without a parent.
    if (root != this)
        return;
    for (TComponent* c : components_)
        if (!c->HasParent())
            proc(c);
}

TComponent* CreateComponent(TClass cls, TComponent* owner)
{
    // Checked before the object is made, since the static_cast below checks nothing.
    if (!cls->InheritsFrom(TComponent::StaticClass()))
        throw EInvalidOperation("Invalid class typecast");
    return static_cast<TComponent*>(cls->Create(owner));
}

// TCollection -------------------------------------------------------------------

TCollection::TCollection(TClass itemClass, TPersistent* owner) : itemClass_(itemClass), owner_(owner)
{
    // Add relies on this test when it casts the created object without checking.
    if (!itemClass || !itemClass->InheritsFrom(TCollectionItem::StaticClass()))
        throw EInvalidOperation("Invalid class typecast");
}

TCollection::~TCollection()
{
    // Keeps Changed from calling Update while the items go. Each freed item takes itself out of
    // items_, which is what ends the loop.
    ++updateCount_;
    while (!items_.empty())
        items_.back()->Free();
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

// The item in place stays and takes its content from value through Assign; the pointer value is
// not stored.
void TCollection::SetItems(int index, TCollectionItem* value) { Items(index)->Assign(value); }

TCollectionItem* TCollection::Add()
{
    // The item's constructor puts it into this collection.
    TObject* obj = itemClass_->Create(this);
    return static_cast<TCollectionItem*>(obj);
}

TCollectionItem* TCollection::Insert(int index)
{
    if (index < 0 || index > Count())
        IndexError(index);
    // Add appends, then the item is moved, so an index equal to the old count leaves it at the
    // end.
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) { Items(index)->Free(); }

void TCollection::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    // Runs on an exception as well, so the update count cannot stay raised. The batch ends in a
    // single Update, or in none if an outer batch is still open.
    TScopeExit cleanup([&] { EndUpdate(); });
    while (!items_.empty())
        items_.back()->Free();
}

TCollectionItem* TCollection::FindItemID(int id) const
{
    for (TCollectionItem* item : items_)
        if (item->id_ == id)
            return item;
    return nullptr;
}

void TCollection::EndUpdate()
{
    if (updateCount_ > 0)
        --updateCount_;
    // Changed tests the count, so only the outermost EndUpdate reports. An unmatched call leaves
    // the count at 0 and still reports.
    Changed();
}

void TCollection::Assign(TPersistent* source)
{
    TCollection* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    TScopeExit cleanup([&] { EndUpdate(); });
    while (!items_.empty())
        items_.back()->Free();
    // Each source item gets a new item here, with a new id; the items themselves are never shared
    // between the collections.
    for (TCollectionItem* item : other->items_)
        Add()->Assign(item);
}

String TCollection::GetNamePath() const
{
    TPersistent* owner = GetOwner();
    if (!owner)
        return ClassName();
    // With an owner path "Form1" and a property "Items" the result is "Form1.Items". If no
    // published property holds this collection, the owner's path stands alone.
    String ownerPath = owner->GetNamePath();
    if (ownerPath.empty())
        return ClassName();
    // The owner's published property that holds this collection names it.
    for (const TPropInfo* p : GetPropList(owner->ClassType()))
        if (p->Kind() == tkClass && GetObjectProp(owner, p) == this)
            return ownerPath + "." + p->Name;
    return ownerPath;
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed()
{
    if (updateCount_ == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item)
{
    items_.push_back(item);
    item->collection_ = this;
    // Ids only count up and are not reused after a removal, unlike indexes, which shift. An item
    // that moves to another collection gets a new id there.
    item->id_ = nextId_++;
    // For an item being constructed, this runs inside its base constructor, so an Update handler
    // must not count on the descendant's fields.
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    Erase(items_, item);
    item->collection_ = nullptr;
    Changed();
}

// TCollectionItem -----------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem()
{
    if (collection_)
        collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection_ == collection)
        return;
    // Leaving comes first, because RemoveItem clears collection_ and would otherwise undo the new
    // link.
    if (collection_)
        collection_->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    auto& list = collection_->items_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TCollectionItem::SetIndex(int index)
{
    int cur = Index();
    if (cur < 0 || index < 0 || cur == index)
        return;
    auto& list = collection_->items_;
    // Too large an index means the last place: in A, B, C, moving A to 9 becomes 2 and gives B, C,
    // A.
    index = std::min(index, static_cast<int>(list.size()) - 1);
    list.erase(list.begin() + cur);
    list.insert(list.begin() + index, this);
    Changed(true);
}

String TCollectionItem::GetNamePath() const
{
    if (!collection_)
        return ClassName();
    // Item 2 of a collection named "Form1.Items" is "Form1.Items[2]".
    return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

void TCollectionItem::Changed(bool allItems)
{
    // Null tells Update that the whole list is concerned, as after a move; otherwise it gets the
    // one item that changed.
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(allItems ? nullptr : this);
}
