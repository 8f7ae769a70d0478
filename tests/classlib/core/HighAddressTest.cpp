// Objects placed above 4 GiB carried through every road an address takes:
// a pointer cut to 32 bits anywhere on the way would name other memory.
#include <gtest/gtest.h>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Lists.h"
#include "classlib/core/StringList.h"
#include "classlib/core/TypInfo.h"
#include <vector>

#include "HighAddress.h"

namespace {
// A component with an object property, an event and a method that can be wired to that event, all
// published by name so that the run-time property functions can reach them. pingedBy records the
// last sender.
class THighLinked : public TComponent, public THighPlaced {
    XMLT_CLASS(THighLinked, TComponent)
    using TComponent::TComponent;
    TComponent* Link() const { return link_; }
    void SetLink(TComponent* value) { link_ = value; }
    TNotifyEvent OnPing;
    void Ping(TObject* sender) { pingedBy = sender; }
    TObject* pingedBy = nullptr;
    XMLT_PUBLISHED;

private:
    TComponent* link_ = nullptr;
};

void THighLinked::Publish(TPublisher& p)
{
    p.Property("Link", &THighLinked::Link, &THighLinked::SetLink);
    p.Property("OnPing", &THighLinked::OnPing);
    p.Method("Ping", &THighLinked::Ping);
}

// The tag is a bare integer, so the way back goes through CheckedObject, which raises EInvalidCast
// when the address names no live object.
TObject* FromTag(NativeInt tag) { return CheckedObject(reinterpret_cast<const void*>(tag)); }
} // namespace

TEST(HighAddress, ObjectsLiveAboveFourGiB)
{
    auto* owner = new THighComponent(nullptr);
    // The child belongs to the owner and goes with it, so only the owner is freed. After that both
    // pointers serve as addresses to look up and must not be dereferenced.
    auto* child = New<THighLinked>(owner);
    EXPECT_TRUE(IsAboveFourGiB(owner));
    EXPECT_TRUE(IsAboveFourGiB(child));
    // The registry of live objects knows them while they live.
    EXPECT_TRUE(IsLiveObject(owner));
    EXPECT_TRUE(IsLiveObject(child));
    child->SetName("Child");
    EXPECT_EQ(owner->FindComponent("Child"), child);
    owner->Free();
    EXPECT_FALSE(IsLiveObject(child)) << "freed by its owner";
    EXPECT_FALSE(IsLiveObject(owner));
}

TEST(HighAddress, TagsCarryTheWholeAddress)
{
    // The holder itself is on the stack; only the target has to come from the arena.
    THighComponent holder(nullptr);
    auto* target = new THighObject;
    holder.SetTag(reinterpret_cast<NativeInt>(target));
    EXPECT_EQ(FromTag(holder.Tag()), target);
    EXPECT_EQ(Variant(static_cast<Int64>(holder.Tag())).AsObject(), target);
    EXPECT_EQ(GetPropValue(&holder, "Tag").AsObject(), target) << "Tag read through its published property";
    target->Free();
    // Freeing the target does not reset the tag. The arena gives no address out twice, so nothing
    // new can stand there and make this lookup succeed.
    EXPECT_THROW(FromTag(holder.Tag()), EInvalidCast) << "a tag naming a freed object";
    // The low half alone names nothing.
    auto* again = new THighObject;
    // Cut to its low 32 bits, an address such as 0x12345670010 becomes 0x45670010, where no object
    // is expected.
    EXPECT_THROW(FromTag(reinterpret_cast<NativeInt>(again) & 0xFFFFFFFF), EInvalidCast);
    again->Free();
}

TEST(HighAddress, ListsKeepAndFreeHighObjects)
{
    auto* a = new THighObject;
    auto* b = new THighObject;
    {
        // The inner scope ends the list's life: Delete frees a at once, the destructor frees b.
        TObjectList owning(true);
        owning.Add(a);
        owning.Add(b);
        EXPECT_EQ(owning.Items(1), b);
        EXPECT_EQ(owning.IndexOf(b), 1);
        owning.Delete(0);
        EXPECT_FALSE(IsLiveObject(a));
    }
    EXPECT_FALSE(IsLiveObject(b)) << "freed with the owning list";

    // The lists below hold this object without owning it, so it is freed by hand.
    auto* c = new THighObject;
    TStringList strings;
    strings.AddObject("c", c);
    EXPECT_EQ(strings.Objects(0), c);
    EXPECT_EQ(strings.IndexOfObject(c), 0);
    TList plain;
    plain.Add(c);
    EXPECT_EQ(static_cast<TObject*>(plain[0]), c);
    c->Free();
}

TEST(HighAddress, MethodReferencesAndObjectPropertiesKeepTheObject)
{
    THighComponent owner(nullptr);
    auto* source = New<THighLinked>(&owner);
    auto* handler = New<THighLinked>(&owner);
    handler->SetName("Handler");

    source->OnPing = TNotifyEvent(handler, &THighLinked::Ping);
    EXPECT_EQ(source->OnPing.Data(), handler);
    source->OnPing(source);
    EXPECT_EQ(handler->pingedBy, source);
    TNotifyEvent copy = source->OnPing;
    EXPECT_TRUE(copy == TNotifyEvent(handler, &THighLinked::Ping));

    // Through run-time property access: the raw method and the Variant road.
    const TPropInfo* onPing = GetPropInfo(source, "OnPing");
    TRawMethod raw = GetMethodProp(source, onPing);
    EXPECT_EQ(raw.Data, handler);
    // The event is emptied first, so the later call can only work through the raw method put back
    // here. The sender also changes from source to handler, so an earlier result cannot pass for
    // the new one.
    source->OnPing.Clear();
    SetMethodProp(source, onPing, raw);
    handler->pingedBy = nullptr;
    source->OnPing(handler);
    EXPECT_EQ(handler->pingedBy, handler);

    SetPropValue(source, "Link", Variant::FromObject(handler));
    EXPECT_EQ(source->Link(), handler);
    EXPECT_EQ(GetPropValue(source, "Link").AsObject(), handler);
    // Four bytes past the start lies inside a live object, yet only the exact start address is
    // accepted.
    EXPECT_THROW(SetPropValue(source, "Link", Variant(static_cast<Int64>(reinterpret_cast<NativeInt>(handler) + 4))),
                 EInvalidCast);
    EXPECT_EQ(source->Link(), handler) << "a bad value leaves the property as it was";
}

// The registry grows, and reuses the places freed objects leave, without
// losing or inventing an entry.
TEST(HighAddress, RegistryKnowsExactlyTheLiveObjectsThroughGrowthAndReuse)
{
    std::vector<TObject*> objects;
    // Odd indexes come from the arena, even ones from the ordinary heap.
    for (int i = 0; i < 20000; ++i)
        objects.push_back(i % 2 ? static_cast<TObject*>(new THighObject) : new TObject);
    std::vector<const void*> freed;
    // A step of 3 frees 6667 objects of both kinds, more than the 5000 added next, so the registry
    // has freed places to fill.
    for (std::size_t i = 0; i < objects.size(); i += 3) {
        freed.push_back(objects[i]);
        objects[i]->Free();
        objects[i] = nullptr;
    }
    for (int i = 0; i < 5000; ++i)
        objects.push_back(new TObject);
    for (TObject* o : objects) {
        if (o) {
            ASSERT_TRUE(IsLiveObject(o));
        }
    }
    // High objects are never reused by the arena, so their addresses stay dead.
    for (const void* p : freed) {
        if (IsAboveFourGiB(p)) {
            ASSERT_FALSE(IsLiveObject(p));
        }
    }
    for (TObject* o : objects)
        if (o)
            o->Free();
    EXPECT_FALSE(IsLiveObject(nullptr));
}
