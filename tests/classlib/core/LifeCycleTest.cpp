/*
 * Checks that objects of the class library get AfterConstruction once they are whole and
 * BeforeDestruction while they still are, whichever call builds or frees them. Traced classes
 * append a line to the shared journal from those two hooks; a test performs a step, takes the
 * journal and compares it with the lines expected. Taking empties the journal, so tests also do it
 * after preparatory steps whose lines they don't compare. Further tests cover argument lists given
 * to class references, data module events, and the registry of live objects, also under several
 * threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "classlib/core/Component.h"
#include "classlib/core/DataModule.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Lists.h"
#include "classlib/core/StringList.h"
#include "FileTestFolder.h"

namespace {
// What happened to the traced objects, in order: "+Name" after
// construction (with the class the object saw itself as), "-Name" before
// destruction.
std::vector<String> journal;

class TTraced : public TComponent {
    XMLT_CLASS(TTraced, TComponent)
    explicit TTraced(TComponent* owner) : TComponent(owner) {}
    void AfterConstruction() override
    {
        inherited::AfterConstruction();
        // The name is read here and not in the constructor, because while TTraced's constructor
        // runs a virtual call still sees a TTraced. A TTracedChild must log "+TTracedChild".
        journal.push_back("+" + ClassName());
    }
    void BeforeDestruction() override
    {
        // Logged ahead of the inherited call, so that an owner's line precedes those of the
        // components freed with it. An object that was never named logs "-TTraced:" with nothing
        // after the colon.
        journal.push_back("-" + ClassName() + ":" + Name());
        inherited::BeforeDestruction();
    }
};

class TTracedChild : public TTraced {
    XMLT_CLASS(TTracedChild, TTraced)
    using TTraced::TTraced;
};

class TTracedItem : public TCollectionItem {
    XMLT_CLASS(TTracedItem, TCollectionItem)
    using TCollectionItem::TCollectionItem;
    // Items log no name, so the tests can only tell how many were built or freed, not which.
    void AfterConstruction() override { journal.push_back("+item"); }
    void BeforeDestruction() override { journal.push_back("-item"); }
};

// A plain object with a constructor of several values.
class TTracedValue : public TObject {
    XMLT_CLASS(TTracedValue, TObject)
    using CreateArgs = TCreateArgs<String, int, bool, double, TComponent*>;
    // The parameters stand in the order of the types in CreateArgs. The tests below expect
    // CreateWith to check an argument list against the same order and to report a misfit by its
    // position, counted from 1.
    TTracedValue(const String& text, int number, bool flag, double ratio, TComponent* link)
        : Text(text), Number(number), Flag(flag), Ratio(ratio), Link(link)
    {
    }
    void AfterConstruction() override { journal.push_back("+value " + Text); }
    void BeforeDestruction() override { journal.push_back("-value " + Text); }
    String Text;
    int Number;
    bool Flag;
    double Ratio;
    TComponent* Link;
};

// Its constructor succeeds and only AfterConstruction throws, so the failure comes when the object
// is already complete and its owner has been passed to TComponent. Whoever creates it has to undo
// all of that.
class TFailing : public TComponent {
    XMLT_CLASS(TFailing, TComponent)
    explicit TFailing(TComponent* owner) : TComponent(owner) { Made = this; }
    void AfterConstruction() override { throw EInvalidOperation("cannot finish"); }
    static inline TFailing* Made = nullptr;
};

class LifeCycle : public testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        // Form text names its classes as strings, so the two classes used there must be
        // registered. The other traced classes are reached through StaticClass or New alone and
        // need no registration.
        RegisterClasses({TTraced::StaticClass(), TTracedChild::StaticClass()});
    }
    void TearDown() override
    {
        UnRegisterClass(TTraced::StaticClass());
        UnRegisterClass(TTracedChild::StaticClass());
    }
    // Swapping hands over the lines and leaves the journal empty in one step, so each comparison
    // sees only what happened since the previous call.
    static std::vector<String> Take()
    {
        std::vector<String> j;
        j.swap(journal);
        return j;
    }
};

using Journal = std::vector<String>;
} // namespace

// Each road must leave exactly one line bearing the derived name. "+TTraced" would mean the hook
// ran before the child was complete, and two lines that it ran twice. The count of 4 shows that
// all four objects also reached their owner.
TEST_F(LifeCycle, EveryCreationRoadRunsAfterConstructionOnTheWholeObject)
{
    TComponent owner(nullptr);
    TClass derived = TTracedChild::StaticClass();

    New<TTracedChild>(&owner);
    EXPECT_EQ(Take(), Journal{"+TTracedChild"}) << "New";
    derived->Create(&owner);
    EXPECT_EQ(Take(), Journal{"+TTracedChild"}) << "class reference";
    CreateComponent(derived, &owner);
    EXPECT_EQ(Take(), Journal{"+TTracedChild"}) << "CreateComponent";
    derived->CreateWith({Variant::FromObject(&owner)});
    EXPECT_EQ(Take(), Journal{"+TTracedChild"}) << "CreateWith";
    EXPECT_EQ(owner.ComponentCount(), 4);

    TComponent root(nullptr);
    // B is nested in A, and A's line comes first: an outer object is finished before the ones
    // inside it are read.
    ReadComponentText("object Root: TComponent\n  object A: TTraced\n    object B: TTracedChild\n    end\n  end\nend",
                      &root);
    EXPECT_EQ(Take(), (Journal{"+TTraced", "+TTracedChild"})) << "form text";

    TCollection items(TTracedItem::StaticClass());
    items.Add();
    EXPECT_EQ(Take(), Journal{"+item"}) << "collection";
}

// Every block builds objects, takes the journal to drop the "+" lines, frees in one particular way
// and expects only "-" lines.
TEST_F(LifeCycle, EveryDestructionRoadRunsBeforeDestructionFirst)
{
    auto* owner = New<TTraced>(nullptr);
    owner->SetName("Owner");
    for (const char* name : {"A", "B"})
        New<TTracedChild>(owner)->SetName(name);
    Take();

    auto* single = New<TTraced>(nullptr);
    single->SetName("Single");
    Take();
    single->Free();
    EXPECT_EQ(Take(), Journal{"-TTraced:Single"}) << "Free";

    owner->DestroyComponents();
    // The owner itself survives this call and is used again for C below.
    EXPECT_EQ(Take(), (Journal{"-TTracedChild:B", "-TTracedChild:A"})) << "DestroyComponents, last first";
    New<TTracedChild>(owner)->SetName("C");
    Take();
    FreeAndNil(owner);
    EXPECT_EQ(owner, nullptr);
    // The owner's hook runs while C still exists, hence the owner's line first.
    EXPECT_EQ(Take(), (Journal{"-TTraced:Owner", "-TTracedChild:C"})) << "owner freed";

    {
        TObjectList list(true);
        list.Add(New<TTraced>(nullptr));
        list.Add(New<TTraced>(nullptr));
        Take();
        // One of two objects goes here and the other at the end of the scope, so each comparison
        // expects a single line. Two lines after the scope would mean the deleted object was freed
        // twice.
        list.Delete(0);
        EXPECT_EQ(Take(), Journal{"-TTraced:"}) << "owning list, one deleted";
    }
    EXPECT_EQ(Take(), Journal{"-TTraced:"}) << "owning list destroyed";
    {
        TStringList strings;
        strings.SetOwnsObjects(true);
        strings.AddObject("x", New<TTraced>(nullptr));
        Take();
    }
    EXPECT_EQ(Take(), Journal{"-TTraced:"}) << "string list owning objects";
    {
        TCollection items(TTracedItem::StaticClass());
        items.Add();
        items.Add();
        Take();
        items.Delete(0);
        EXPECT_EQ(Take(), Journal{"-item"}) << "collection item deleted";
    }
    EXPECT_EQ(Take(), Journal{"-item"}) << "collection destroyed";
}

// Tag does not accept a string, so reading stops inside B, when A and B both exist. They are freed
// last first, B already bearing its name. The root belongs to the caller: it stays alive and ends
// up without components.
TEST_F(LifeCycle, AFailedReadFreesWhatItBuiltThroughTheSameRoad)
{
    TComponent root(nullptr);
    EXPECT_THROW(ReadComponentText("object Root: TComponent\n  object A: TTraced\n  end\n"
                                   "  object B: TTraced\n    Tag = 'x'\n  end\nend",
                                   &root),
                 EReadError);
    EXPECT_EQ(Take(), (Journal{"+TTraced", "+TTraced", "-TTraced:B", "-TTraced:A"}));
    EXPECT_EQ(root.ComponentCount(), 0);
}

TEST_F(LifeCycle, AnObjectWhoseConstructionFailsIsFreedAgain)
{
    TComponent owner(nullptr);
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have three different types and the loop could not deduce one for the list.
    for (auto make : {+[](TComponent* o) { New<TFailing>(o); },
                      +[](TComponent* o) { TFailing::StaticClass()->Create(o); },
                      +[](TComponent* o) { CreateComponent(TFailing::StaticClass(), o); }}) {
        // Reset for each road, so that a non-null value afterwards proves this road did run the
        // constructor.
        TFailing::Made = nullptr;
        EXPECT_THROW(make(&owner), EInvalidOperation);
        ASSERT_NE(TFailing::Made, nullptr);
        // The pointer is stale by now. It may only be compared as an address, never followed.
        EXPECT_FALSE(IsLiveObject(TFailing::Made));
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

TEST_F(LifeCycle, ClassReferenceBuildsFromAnArgumentList)
{
    TComponent link(nullptr);
    TObject* made = TTracedValue::StaticClass()->CreateWith(
        {Variant("abc"), Variant(7), Variant(true), Variant(2.5), Variant::FromObject(&link)});
    auto* value = dynamic_cast<TTracedValue*>(made);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Text, "abc");
    EXPECT_EQ(value->Number, 7);
    EXPECT_TRUE(value->Flag);
    EXPECT_EQ(value->Ratio, 2.5);
    EXPECT_EQ(value->Link, &link);
    made->Free();
    EXPECT_EQ(Take(), (Journal{"+value abc", "-value abc"}));

    // nil travels as Null, Empty or 0.
    for (const Variant& nil : {Variant::Null(), Variant(), Variant(0)}) {
        // The ratio travels as the integer 1, which a Double parameter accepts. The other
        // direction, 1.5 for an Integer, is refused in the next test.
        TObject* o = TTracedValue::StaticClass()->CreateWith({Variant("n"), Variant(1), Variant(false), Variant(1), nil});
        EXPECT_EQ(static_cast<TTracedValue*>(o)->Link, nullptr);
        o->Free();
    }
}

// Each type case spoils one argument and keeps those before it fitting, so the position in the
// message is unambiguous. Conversions are not attempted freely: the number 1 is no String and no
// Boolean, and "1" is no Double.
TEST_F(LifeCycle, WrongArgumentListsRaiseNamingTheClass)
{
    // A real object, but not a TComponent, for the cases where the argument is an object of the
    // wrong class.
    TObject plain;
    struct Case {
        TClass cls;
        std::vector<Variant> args;
        const char* message;
    } cases[] = {
        {TTracedValue::StaticClass(), {Variant("a")}, "TTracedValue.Create takes 5 argument(s), 1 given"},
        {TTracedValue::StaticClass(),
         {Variant(1), Variant(1), Variant(true), Variant(1.0), Variant()},
         "Argument 1 of TTracedValue.Create must be String"},
        {TTracedValue::StaticClass(),
         {Variant("a"), Variant(1.5), Variant(true), Variant(1.0), Variant()},
         "Argument 2 of TTracedValue.Create must be Integer"},
        {TTracedValue::StaticClass(),
         {Variant("a"), Variant(1), Variant(1), Variant(1.0), Variant()},
         "Argument 3 of TTracedValue.Create must be Boolean"},
        {TTracedValue::StaticClass(),
         {Variant("a"), Variant(1), Variant(true), Variant("1"), Variant()},
         "Argument 4 of TTracedValue.Create must be Double"},
        {TTracedValue::StaticClass(),
         {Variant("a"), Variant(1), Variant(true), Variant(1.0), Variant::FromObject(&plain)},
         "Argument 5 of TTracedValue.Create must be TComponent"},
        {TTraced::StaticClass(), {Variant::FromObject(&plain)}, "Argument 1 of TTraced.Create must be TComponent"},
        {TTraced::StaticClass(), {}, "TTraced.Create takes 1 argument(s), 0 given"},
        {TCustomIniFile::StaticClass(), {Variant("x.ini")}, "Cannot create an instance of class TCustomIniFile"},
    };
    for (const Case& c : cases) {
        try {
            c.cls->CreateWith(c.args);
            // ADD_FAILURE records the error and goes on, so one case that does not raise does not
            // hide the others.
            ADD_FAILURE() << c.message << ": no error";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    // An empty journal shows that the arguments are checked before a traced object is constructed;
    // one built and then freed would have left two lines.
    EXPECT_TRUE(Take().empty()) << "nothing was built";
}

class LifeCycleIni : public FileTestFolder {};

TEST_F(LifeCycleIni, IniFilesAreBuiltThroughTheCommonConstructor)
{
    WriteFile("a.ini", "[S]\r\nK=v\r\n");
    // Both classes are handled through their common ancestor, which the InheritsFrom assertion
    // must confirm before the static_cast. The default passed to ReadString is empty, so "v" can
    // only come from the file.
    for (TClass cls : {TIniFile::StaticClass(), TMemIniFile::StaticClass()}) {
        ASSERT_TRUE(cls->InheritsFrom(TCustomIniFile::StaticClass()));
        TObject* made = cls->CreateWith({Variant(Path("a.ini"))});
        EXPECT_EQ(made->ClassType(), cls);
        auto* ini = static_cast<TCustomIniFile*>(made);
        EXPECT_EQ(ini->FileName(), Path("a.ini"));
        EXPECT_EQ(ini->ReadString("S", "K", ""), "v") << cls->ClassName();
        made->Free();
    }
}

namespace {
class TJournalModule : public TDataModule {
    XMLT_CLASS(TJournalModule, TDataModule)
    explicit TJournalModule(TComponent* owner) : TDataModule(owner)
    {
        // The handlers are attached in this constructor, so the events have to fire after it. An
        // OnCreate raised from the constructor of TDataModule would find no handler.
        OnCreate = TNotifyEvent(this, &TJournalModule::ModuleCreate);
        OnDestroy = TNotifyEvent(this, &TJournalModule::ModuleDestroy);
    }
    void ModuleCreate(TObject*) { journal.push_back("create " + Name()); }
    // Its components are still there while OnDestroy runs.
    void ModuleDestroy(TObject*) { journal.push_back("destroy with " + std::to_string(ComponentCount())); }
};
} // namespace

TEST_F(LifeCycle, DataModulesRunOnCreateAndOnDestroyWhoeverFreesThem)
{
    TComponent owner(nullptr);
    auto* module = New<TJournalModule>(&owner);
    // The module has no name yet, so the line ends after the space.
    EXPECT_EQ(Take(), Journal{"create "});
    New<TTraced>(module)->SetName("Inner");
    Take();
    module->Free();
    // The event comes before the inner component's own line and still counts 1 component, so a
    // handler of OnDestroy may use what the module owns.
    EXPECT_EQ(Take(), (Journal{"destroy with 1", "-TTraced:Inner"}));

    TJournalModule::StaticClass()->Create(&owner);
    Take();
    owner.DestroyComponents();
    EXPECT_EQ(Take(), Journal{"destroy with 0"}) << "freed by its owner";
}

// Objects built and freed on several threads at once, enough of them that
// the registry of live objects grows and shrinks while the others work:
// each thread's objects are live exactly while it holds them.
TEST(LiveObjects, ThreadsBuildingAndFreeingAtOnceKeepTheRegistryExact)
{
    constexpr int kThreads = 4;
    constexpr int kObjects = 20000;
    // Each thread adds to its own element only, so no lock is needed, and the main thread reads
    // the results after joining. Up to 4 * 20000 = 80000 of these objects are alive at once.
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 3; ++round) {
                std::vector<TObject*> held(kObjects);
                for (TObject*& p : held)
                    p = new TObject;
                for (TObject* p : held)
                    faults[t] += !IsLiveObject(p);
                // Freeing every second object first leaves removals scattered among the survivors.
                // The odd ones must still be found afterwards, while the other threads keep adding
                // and removing.
                for (int i = 0; i < kObjects; i += 2) {
                    delete held[i];
                    held[i] = nullptr;
                }
                for (int i = 1; i < kObjects; i += 2) {
                    faults[t] += !IsLiveObject(held[i]);
                    delete held[i];
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t << " found objects it holds missing from the registry";
}

// Only the first byte of a live object is a live address: not a place
// inside it, and not a neighbour's, even where two objects lie 8 bytes apart.
TEST(LiveObjects, OnlyTheAddressOfALiveObjectIsLive)
{
    // Plain addresses, kept beyond the scope of the objects so that they can be asked about once
    // those are gone.
    const void* gone[2] = {};
    {
        TObject pair[2];
        TStringList* list = new TStringList;
        const auto* base = reinterpret_cast<const char*>(list);
        struct Case {
            const void* address;
            bool live;
        };
        // Offsets 8 and 16 are aligned places where another object could begin, so alignment alone
        // cannot give the answer. Asking about null is allowed and answers false.
        const Case cases[] = {
            {&pair[0], true}, {&pair[1], true}, {list, true},    {base + 1, false},
            {base + 4, false}, {base + 8, false}, {base + 16, false}, {nullptr, false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(IsLiveObject(c.address), c.live) << c.address;
        gone[0] = &pair[0];
        gone[1] = &pair[1];
        delete list;
        EXPECT_FALSE(IsLiveObject(base)) << "freed";
        EXPECT_TRUE(IsLiveObject(&pair[0])) << "its neighbour freed nothing else";
    }
    for (const void* address : gone)
        EXPECT_FALSE(IsLiveObject(address)) << "out of scope";
}
