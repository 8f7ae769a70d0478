#pragma once
// Persistent objects, components and collections.
//
// Ownership: a component created with an owner is in the owner's component
// list until it is destroyed or moved; destroying the owner destroys every
// component it owns (last first). Components that watch each other (a
// reference from one to another) ask for FreeNotification and clear their
// reference in Notification(c, opRemove): it comes before c is gone, both
// when c is destroyed and when it leaves an owner the watcher shares.
#include <vector>

#include "Events.h"
#include "Object.h"
#include "Persistent.h"
#include "Sets.h"
#include "TypInfo.h"

XMLT_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating,
          csFixups, csFreeNotification, csInline, csDesignInstance)
XMLT_SET(TComponentState, TComponentStateItem)

enum TOperation { opInsert, opRemove };

class TComponent;
class TReader;
// Called by GetChildren for every component to be written inside another.
using TGetChildProc = TMethod<void(TComponent* Child)>;


class TComponent : public TPersistent {
    XMLT_CLASS(TComponent, TPersistent)

    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // Raises EListError "List index out of bounds (%d)".
    TComponent* Components(int index) const;
    // Position in the owner's list; -1 without an owner.
    int ComponentIndex() const;
    void SetComponentIndex(int index);
    // The owned component of that name (any case); nil for "" or none.
    TComponent* FindComponent(const String& name) const;

    const String& Name() const { return name_; }
    // Raises EComponentError for a name that is not an identifier or that
    // another component of the same owner already has.
    virtual void SetName(const String& name);
    NativeInt Tag() const { return tag_; }
    void SetTag(NativeInt tag) { tag_ = tag; }
    // A value a form designer keeps with the component (its place on the
    // design surface); neither published nor written to form texts.
    int DesignInfo() const { return designInfo_; }
    void SetDesignInfo(int value) { designInfo_ = value; }

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Destroys every owned component now (the destructor does it too); a
    // derived destructor calls it while its own members still exist.
    void DestroyComponents();
    void Destroying();

    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return state_; }
    // State changes made by readers, writers and designers.
    void SetLoading(bool value) { SetState(csLoading, value); }
    void SetReading(bool value) { SetState(csReading, value); }
    void SetWriting(bool value) { SetState(csWriting, value); }
    void SetDesigning(bool value, bool setChildren = true);
    void SetAncestor(bool value);
    void SetInline(bool value) { SetState(csInline, value); }
    // Called once every property of a read component is set; clears csLoading.
    virtual void Loaded();

    TPersistent* GetOwner() const override { return owner_; }
    String GetNamePath() const override { return name_; }

    // Streaming hooks. A component nested inside another in a form text gets
    // it as its parent (a control's parent control) through
    // SetParentComponent; a component with a parent is written inside it,
    // listed by the parent's GetChildren. The default lists, for the root
    // being written, the owned components that have no parent.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent*) {}
    virtual void GetChildren(TGetChildProc proc, TComponent* root);
    // The owner of the components nested inside this one when it is read
    // (nil: the root's owner rule), and the parent they are given.
    virtual TComponent* GetChildOwner() { return nullptr; }
    virtual TComponent* GetChildParent() { return this; }
    // Reads what a form text holds for this component, its properties and
    // the components nested in it (reader->ReadData); a component that
    // must not take what was stored overrides it to read nothing.
    virtual void ReadState(TReader* reader);

    XMLT_PUBLISHED;

protected:
    // Told of every component inserted into or removed from the owner tree,
    // and of the end of each component this one asked to be notified of.
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void ValidateRename(TComponent* component, const String& curName, const String& newName);
    virtual void ValidateContainer(TComponent*) {}

private:
    void SetState(TComponentStateItem item, bool on) { on ? state_.Include(item) : state_.Exclude(item); }
    void RemoveFreeNotify(TComponent* component);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    String name_;
    NativeInt tag_ = 0;
    int designInfo_ = 0;
    TComponentState state_;
};

// Builds a component of the class with the owner (a class reference's
// virtual constructor); raises EInvalidOperation for a non-component class.
TComponent* CreateComponent(TClass cls, TComponent* owner);

// Frees an object its owner has just let go of, from the owner's
// destructor. Such frees nest one in another down a chain of owners; past
// a few dozen levels on this thread the object is freed instead by the
// outermost of them, once its own free is done, so a chain of any length
// is freed in a loop rather than a level of the machine stack per owner.
void FreeHeldObject(TObject* object);

bool IsValidIdent(const String& ident);

class TCollectionItem;

// An owned list of items of one item class; items know their collection.
class TCollection : public TPersistent {
    XMLT_CLASS(TCollection, TPersistent)

    explicit TCollection(TClass itemClass, TPersistent* owner = nullptr);
    ~TCollection() override;

    TClass ItemClass() const { return itemClass_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError "List index out of bounds (%d)".
    TCollectionItem* Items(int index) const;
    void SetItems(int index, TCollectionItem* value);
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;

    // Changes between BeginUpdate and EndUpdate end in one Update(nil).
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    void Assign(TPersistent* source) override;
    TPersistent* GetOwner() const override { return owner_; }
    String GetNamePath() const override;

protected:
    // Item changed, or the whole collection when item is nil.
    virtual void Update(TCollectionItem* item);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TClass itemClass_;
    TPersistent* owner_;
    std::vector<TCollectionItem*> items_;
    int updateCount_ = 0;
    int nextId_ = 0;
};

class TCollectionItem : public TPersistent {
    XMLT_CLASS(TCollectionItem, TPersistent)

    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    // Moves the item to another collection (nil: out of any).
    void SetCollection(TCollection* collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return id_; }
    String DisplayName() const { return GetDisplayName(); }
    virtual void SetDisplayName(const String&) { Changed(false); }

    TPersistent* GetOwner() const override { return collection_; }
    String GetNamePath() const override;

protected:
    // The text a designer lists the item by; the class name by default.
    virtual String GetDisplayName() const { return ClassName(); }
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};
