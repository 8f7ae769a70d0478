// Host registrations of every kind, read and written from scripts.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oaidl.h>
#include "ScriptRunUtil.h"
#include "classlib/core/WinApi.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/LiveObjects.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/TypInfo.h"
#include "script/kz_iconst.h"
#include "script/kz_istatement.h"

namespace {

// A component whose fields the scripts read and write, so a test can check from C++ what a script
// did. Part of it is reached through the names given in Publish, part through the handlers of
// ProbeBinding.
class TProbe : public TComponent {
    XMLT_CLASS(TProbe, TComponent)
    explicit TProbe(TComponent* owner) : TComponent(owner) {}
    int Count = 0;
    String Caption;
    bool Active = false;
    double Ratio = 0;
    char Letter = 'a';
    String items[4];
    int cells[3][3] = {};
    TNotifyEvent OnPing;
    // Raises OnPing with this object as the sender. An event with no handler is passed over, so
    // Ping also works before a script has assigned one and after it has set the event to nil.
    void Ping()
    {
        if (OnPing)
            OnPing(this);
    }
    XMLT_PUBLISHED;
};

// Gives the script direct access to these members, with no handler of the binding in between. The
// arrays items and cells are left out: scripts reach them as Items and Cells through
// ProbeBinding::Call. OnPing also needs the adapter that ProbeBinding passes to AddEvent, which
// turns a raised event into a script call.
void TProbe::Publish(TPublisher& p)
{
    p.Property("Count", &TProbe::Count);
    p.Property("Caption", &TProbe::Caption);
    p.Property("Active", &TProbe::Active);
    p.Property("Ratio", &TProbe::Ratio);
    p.Property("Letter", &TProbe::Letter);
    p.Property("OnPing", &TProbe::OnPing);
}

// The adapter of notification events.
class TNotifyAdapter : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    // The factory passed to AddEvent. It ties one object and one script procedure together in a
    // new adapter, whose GetMethod supplies what the event field is to hold.
    static TkzCustomEvent* Create(TObject* instance, TkzProcVariable* handler)
    {
        return new TNotifyAdapter(instance, handler);
    }
    // Builds a notification event bound to this adapter's Handle and returns it in its raw form.
    // An object raising the event therefore calls into the adapter, so the adapter has to live as
    // long as the event may be raised.
    TRawMethod GetMethod() override { return TNotifyEvent(this, &TNotifyAdapter::Handle).Raw(); }

private:
    // Receives the event in C++ and passes it on to the script procedure. The signature has to
    // match TNotifyEvent, since GetMethod binds this method to one.
    void Handle(TObject* sender)
    {
        // The sender travels as a plain pointer in an argument array. The count given to
        // CallHandler must match the array's length; an adapter for an event with more parameters
        // would extend both.
        const TVarRec args[] = {TVarRec(static_cast<const void*>(sender))};
        CallHandler(args, 1);
    }
};

// Adds nothing to TProbe. It gives the scripts a registered descendant to test against: a plain
// TProbe must answer False to "is TProbeChild" while it answers True to "is TComponent".
class TProbeChild : public TProbe {
    XMLT_CLASS(TProbeChild, TProbe)
    explicit TProbeChild(TComponent* owner) : TProbe(owner) {}
};

// A component that is neither a form, a frame nor a data module, used to show that AddForm leaves
// such an object unregistered.
class TLoose : public TComponent {
    XMLT_CLASS(TLoose, TComponent)
    explicit TLoose(TComponent* owner) : TComponent(owner) {}
};

// A form class of the test's own, which no AddClass call registers. AddForm still has to make its
// instance and the components it owns reachable by name.
class TProbeForm : public TForm {
    XMLT_CLASS(TProbeForm, TForm)
    explicit TProbeForm(TComponent* owner) : TForm(owner) {}
};

// The binding of TProbe the tests register, recording what the script did.
class ProbeBinding {
public:
    // Registers the class chain from the root down, as each AddClass names its parent class. The
    // handlers are bound to this object, so it must stay alive while the script can still call one
    // of them. A test creates it before compiling, because the compiler needs these declarations.
    explicit ProbeBinding(TkzScript& script) : script_(script)
    {
        TkzClassVariable* object = script.AddClass(TObject::StaticClass(), String());
        object->AddMethod("procedure Free", TkzCallMethodEvent(this, &ProbeBinding::Call));
        script.AddClass(TPersistent::StaticClass(), "TObject");
        script.AddClass(TComponent::StaticClass(), "TPersistent");
        TkzClassVariable* c = script.AddClass(TProbe::StaticClass(), "TComponent");
        c->AddConstructor("constructor Create(AOwner: Variant)", TkzCallMethodEvent(this, &ProbeBinding::Call));
        c->AddMethod("function Sum(a, b: Integer): Integer", TkzCallMethodEvent(this, &ProbeBinding::Call));
        c->AddMethod("function Mark(s: String): String", TkzCallMethodEvent(this, &ProbeBinding::Call));
        c->AddProperty("Twice", "Integer", TkzGetPropertyEvent(this, &ProbeBinding::Get));
        c->AddProperty("Flag", "Boolean", TkzGetPropertyEvent(this, &ProbeBinding::Get),
                       TkzSetPropertyEvent(this, &ProbeBinding::Set));
        // Row has a getter and a setter, so a script can write a single element: the array is
        // read, changed and handed back through Set.
        c->AddProperty("Row", "Array", TkzGetPropertyEvent(this, &ProbeBinding::Get),
                       TkzSetPropertyEvent(this, &ProbeBinding::Set));
        // The same array as Row but without a setter, which makes the property read-only. Tests
        // rely on that to see a write to one of its elements refused.
        c->AddProperty("FixedRow", "Array", TkzGetPropertyEvent(this, &ProbeBinding::Get));
        // As the default property, Items can be left out: Probe[1] means Probe.Items[1]. Both
        // forms arrive in Call as ITEMS.GET or ITEMS.SET, with the index as parameter 0 and, on a
        // write, the value as parameter 1.
        c->AddDefaultProperty("Items", "Integer", "String", TkzCallMethodEvent(this, &ProbeBinding::Call));
        // With two indexes, the value of a write moves to parameter 2, so Probe.Cells[1, 2] := 9
        // arrives in Call with the parameters 1, 2 and 9.
        c->AddIndexProperty("Cells", "Integer, Integer", "Integer", TkzCallMethodEvent(this, &ProbeBinding::Call));
        c->AddEvent("OnPing", &TNotifyAdapter::Create);
        script.AddClass(TProbeChild::StaticClass(), "TProbe");
    }

    // Serves the constructor, the methods and the indexed properties, telling them apart by name.
    // Names arrive in upper case whatever case the script used, so the comparisons are in upper
    // case; indexed properties add .GET or .SET. The name is logged before the dispatch, so
    // unhandled names are recorded too.
    Variant Call(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m)
    {
        calls.push_back(name);
        // A nil object gives a null probe here instead of a failure, and a branch that can be
        // reached with nil has to allow for it, as SUM does.
        auto* probe = dynamic_cast<TProbe*>(instance);
        if (name == "CREATE") {
            // A constructor has no object yet: instance is null and cls tells which class to
            // create. The owner comes as a Variant, where nil stands for no owner. The new object
            // goes back to the script as a value, and its class name is kept so a test can check
            // which class was made.
            EXPECT_EQ(instance, nullptr);
            TObject* made = cls->Create(kzObjectOf(m->GetParam(0)));
            created.push_back(made->ClassName());
            return kzObjectValue(made);
        }
        // Ends the object itself; variables of the script that held it are left as they are. A
        // later use through such a variable has to be refused by the script engine, which the test
        // with a Free inside a loop checks.
        if (name == "FREE") {
            delete instance;
            return Variant();
        }
        // Adds the object's Count to show which object the call reached: with Count 5, Sum(1, 2)
        // gives 8. For a nil object the third term is 0, so the same call gives 3.
        if (name == "SUM")
            return m->GetParam(0) + m->GetParam(1) + Variant(probe ? probe->Count : 0);
        if (name == "MARK") {
            // A handler may use its parameter as its own: the next call
            // still gets its argument.
            m->SetParam(0, Variant(VarToStr(m->GetParam(0)) + "*"));
            return m->GetParam(0);
        }
        if (name == "ITEMS.GET")
            return Variant(probe->items[m->GetParam(0).AsInteger()]);
        if (name == "ITEMS.SET") {
            probe->items[m->GetParam(0).AsInteger()] = VarToStr(m->GetParam(1));
            return Variant();
        }
        if (name == "CELLS.GET")
            return Variant(probe->cells[m->GetParam(0).AsInteger()][m->GetParam(1).AsInteger()]);
        if (name == "CELLS.SET") {
            probe->cells[m->GetParam(0).AsInteger()][m->GetParam(1).AsInteger()] = m->GetParam(2).AsInteger();
            return Variant();
        }
        // An unknown name gives an empty value and no failure. The entry in calls is then the
        // trace left of it.
        return Variant();
    }
    // Serves the computed properties. Row and FixedRow share one stored array; a name not listed
    // here is answered with flag.
    Variant Get(TObject* instance, TClass, const String& name)
    {
        auto* probe = dynamic_cast<TProbe*>(instance);
        if (name == "TWICE")
            return Variant(probe->Count * 2);
        if (name == "ROW" || name == "FIXEDROW")
            return row;
        // Flag is declared Boolean but answered with the integer 0 or 7, so the script has to turn
        // a non-zero number into True by itself.
        return Variant(flag);
    }
    // Stores into the binding, not into the object, so the instance is ignored. Names other than
    // ROW set flag.
    void Set(TObject*, TClass, const String& name, const Variant& value)
    {
        if (name == "ROW")
            row = value;
        else
            flag = value.AsBoolean() ? 7 : 0;
    }

    // The upper-case names of the calls in the order they arrived, including the .GET and .SET
    // forms of indexed properties.
    std::vector<String> calls;
    std::vector<String> created; // class names
    int flag = 0;
    // Elements count from 0, so element 1, the one the tests write, starts as 2. The array belongs
    // to the binding and starts afresh with each new one.
    Variant row = VarArrayOf({Variant(1), Variant(2), Variant(3)});

private:
    TkzScript& script_;
};

} // namespace

// One script goes through the kinds of member a class can have, and the checks look at both sides:
// the object's fields in C++ and the script's own variables.
TEST(ScriptHost, ObjectsClassesAndMembers)
{
    auto script = NewScript("ZivavaVazivi",
                            "var p: TProbe; n, t: Integer; s: String; b: Boolean;\n"
                            "begin\n"
                            "  Probe.Count := 5; Probe.Caption := 'hi' + Probe.Caption; Probe.Active := True;\n"
                            "  Probe.Ratio := 2; Probe.Letter := 'Z';\n"
                            "  n := Probe.Count * 2 + Probe.Sum(1, 2); t := Probe.Twice;\n"
                            "  Probe.Items[2] := 'x'; Probe[1] := 'y'; s := Probe[2] + Probe.Items[1];\n"
                            "  Probe.Cells[1, 2] := 9; n := n + Probe.Cells[1, 2];\n"
                            "  Probe.Flag := True; b := Probe.Flag;\n"
                            "  p := TProbe.Create(nil); p.Count := 3; t := t + TProbe(p).Count; p.Free;\n"
                            "  with Probe do Caption := Caption + '!';\n"
                            "  b := b and (Probe is TComponent) and not (Probe is TProbeChild);\n"
                            "end.");
    ProbeBinding binding(*script);
    TProbe probe(nullptr);
    probe.Caption = "<";
    // The script gets the address of an object the test keeps on the stack. The probe has to exist
    // while the script runs, and the script must not free it.
    script->AddObject("Probe", &probe);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    EXPECT_EQ(probe.Count, 5);
    // The caption starts as "<". The assignment puts 'hi' before it, giving "hi<", and the with
    // statement then reads the new text and appends '!'.
    EXPECT_EQ(probe.Caption, "hi<!");
    EXPECT_TRUE(probe.Active);
    EXPECT_EQ(probe.Ratio, 2.0);
    EXPECT_EQ(probe.Letter, 'Z');
    EXPECT_EQ(probe.items[2], "x");
    EXPECT_EQ(probe.items[1], "y");
    EXPECT_EQ(probe.cells[1][2], 9);
    EXPECT_EQ(binding.flag, 7);
    // n is 5 * 2 plus Sum(1, 2), which is 8 with Count 5, so 18, plus 9 from Cells, giving 27. t
    // is Twice, 10, plus the Count 3 of the object the script created, giving 13.
    EXPECT_EQ(VariablesOf(*script, "n=;t=;s=;b="), "n=27;t=13;s=xy;b=True");
    ASSERT_EQ(binding.created.size(), 1u);
    EXPECT_EQ(binding.created[0], "TProbe");
    // A write to an indexed property reaches the handler under the .SET name, not as a read
    // followed by a change.
    EXPECT_NE(std::find(binding.calls.begin(), binding.calls.end(), "ITEMS.SET"), binding.calls.end());
}

// A registered method or property of an object held by a variable or a
// parameter: arguments of every kind, calls of the same method inside its
// arguments, a handler that changes its parameter, a nil object (a method gets nil, a published property
// refuses) and an object freed between two passes (refused on the pass
// after the Free, not before).
TEST(ScriptHost, MethodsOfObjectsInVariablesAndParameters)
{
    // Each body is put into the same small program, where a starts as 3, n as 0 and Probe.Count as
    // 5. For the nested call, Sum(1, 2) is 8 and Sum(3, 6) is 14, so the outer call gives 8 + 14 +
    // 5 = 27. In the function Twice the inner Sum(1, 1) is 7 and the outer Sum(7, 0) is 12.
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {
        {"n := Probe.Sum(1, 2)", "n=8;m="},
        {"n := Probe.Sum(Probe.Sum(1, 2), Probe.Sum(a, a * 2))", "n=27;m="},
        {"n := 1; n := n + Probe.Sum(n, 10)", "n=17;m="},
        {"n := Twice(Probe)", "n=12;m="},
        {"for a := 1 to 2 do m := m + Probe.Mark('b') + Probe.Mark('')", "n=0;m=b**b**"},
        {"p := nil; n := p.Sum(1, 2)", "n=3;m="},
        {"n := Probe.Twice + Probe.Count", "n=15;m="},
        {"p := nil; try n := p.Count except m := ExceptionMessage end", "n=0;m=Cannot read property 'Count' of a nil object (3:37)"},
        {"p := TProbe.Create(nil); p.Count := 1;"
         " try for a := 1 to 2 do begin n := n + p.Sum(a, 0); if a = 1 then p.Free end"
         " except m := Copy(ExceptionMessage, 1, 24) end",
         "n=2;m=Invalid object reference"},
    };
    for (const auto& c : cases) {
        auto script = NewScript("ZivavaVazivi", Format("function Twice(x: TProbe): Integer; begin Result := x.Sum(x.Sum(1, 1), 0) end;\n"
                                                       "var p: TProbe; a, n: Integer; m: String;\nbegin a := 3; n := 0; %s end.",
                                                       c.body));
        ProbeBinding binding(*script);
        TProbe probe(nullptr);
        probe.Count = 5;
        script->AddObject("Probe", &probe);
        ASSERT_EQ(CompileAndRun(*script), "ok") << c.body;
        // In the case with Free, the first pass adds 1 + 0 + 1 to n and then frees the object, so
        // n stays 2 when the second pass is refused. Copy keeps the first 24 characters, exactly
        // "Invalid object reference", to leave out the rest of the message.
        EXPECT_EQ(VariablesOf(*script, "n=;m="), c.expected) << c.body;
    }
}

TEST(ScriptHost, VariablesConstantsEnumsTypesAndRoutines)
{
    struct Host {
        // A handler in the descriptor style: it reads its parameters through the helper. A routine
        // belongs to no object, hence the null instance.
        Variant Twice(TObject* instance, TClass, const String& name, TkzMethodHelper* m)
        {
            EXPECT_EQ(instance, nullptr);
            EXPECT_EQ(name, "TWICE");
            return m->GetParam(0) * Variant(2);
        }
        // A handler in the array style: the parameters come as one Variant array, and writing an
        // element is how a var parameter is changed.
        Variant Join(TObject*, TClass, const String& name, Variant& params)
        {
            EXPECT_EQ(name, "JOIN");
            // Element 2 is the var parameter c, so the text goes back into the script's variable
            // s. The result is its length: 'a' and 'bc' give "a+bc", which is 4.
            params[2] = Variant(VarToStr(params[0]) + "+" + VarToStr(params[1]));
            return Variant(static_cast<int>(VarToStr(params[2]).size()));
        }
    } host;
    // Registers one of each kind before the source is compiled. The handlers point at host, which
    // is declared ahead of the scripts and so outlives them.
    auto build = [&](const char* source) {
        auto script = NewScript("ZivavaVazivi", source);
        script->AddVariable("Counter", "Integer", Variant(41));
        script->AddConst("Limit", "Integer", Variant(10));
        script->AddConst("Limit", "Integer", Variant(99)); // a name that exists keeps its entry
        script->AddEnum("TColorKind", "ckRed, ckGreen, ckBlue");
        script->AddEnumSet("TFontStyles", "fsBold,fsItalic,fsUnderline");
        script->AddType("TMoney", kvFloat);
        script->AddMethod("function Twice(n: Integer): Integer", TkzCallMethodEvent(&host, &Host::Twice));
        script->AddMethodArgs("function Join(a, b: String; var c: String): Integer",
                              TkzCallMethodArgsEvent(&host, &Host::Join));
        return script;
    };
    // Ord takes a Char: an enumeration value is refused.
    auto refused = build("var n: Integer;\nbegin n := Ord(ckBlue) end.");
    EXPECT_EQ(CompileAndRun(*refused), "compile error: Incompatible types: 'Char', 'TColorKind' at 2:15");
    auto script = build("var c: TColorKind; n, k: Integer; s: String; m: TMoney;\n"
                        "begin c := ckGreen; n := Twice(Limit) + ckBlue; k := Join('a', 'bc', s);\n"
                        "  Counter := Counter + 1; n := n + (fsBold or fsItalic); m := 2\n"
                        "end.");
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // Twice(Limit) is 20, since Limit keeps its first value 10; ckBlue adds 2, its place counted
    // from 0. The set elements are bits, so fsBold or fsItalic is 1 or 2, that is 3, and n becomes
    // 25. Counter goes from 41 to 42.
    EXPECT_EQ(VariablesOf(*script, "c=;n=;k=;s=;Counter=;m="), "c=1;n=25;k=4;s=a+bc;Counter=42;m=2");
}

// Works on bare scripts without source text: what is checked is the table of names, not a run.
TEST(ScriptHost, RegistrationRules)
{
    TkzScript script;
    TkzClassVariable* first = script.AddClass(TProbe::StaticClass(), "TComponent");
    ASSERT_NE(first, nullptr);
    // Registering again hands back the descriptor, so a second binding can
    // extend it instead of losing its members.
    EXPECT_EQ(script.AddClass(TProbe::StaticClass(), "TComponent"), first);

    script.AddVariable("Shared", "Integer", Variant(1));
    TkzScript child;
    child.SetParentScript(&script);
    child.AddVariable("Shared", "Integer", Variant(2)); // visible through the parent: nothing added
    // FindLocal looks in the child alone, while Find also reaches the parent. A null here shows
    // that the second AddVariable left no entry of its own behind the parent's.
    EXPECT_EQ(child.FindLocal("Shared"), nullptr);
    child.AddEnum("TShared", "Shared"); // enumerations always add; the newest entry wins
    EXPECT_EQ(child.Find("Shared")->VarType(), kvEnum);

    // ClearItems removes exactly what one owner registered; Clear keeps the
    // modules' registrations.
    TObject owner;
    // Has to come before an owner is set, so that the modules' entries do not count as registered
    // by that owner.
    script.AddRTTI();
    // The owner is a state of the script: entries added from here on belong to it until the owner
    // is set back to null. That is why "Mine" goes with ClearItems(&owner) and "Theirs" stays.
    script.SetRegistrationOwner(&owner);
    script.AddVariable("Mine", "Integer", Variant(1));
    script.SetRegistrationOwner(nullptr);
    script.AddVariable("Theirs", "Integer", Variant(1));
    script.ClearItems(&owner);
    EXPECT_EQ(script.Find("Mine"), nullptr);
    EXPECT_NE(script.Find("Theirs"), nullptr);
    script.Clear();
    EXPECT_EQ(script.Find("Theirs"), nullptr);
    EXPECT_NE(script.Find("IntToStr"), nullptr);
    EXPECT_NE(script.Find("True"), nullptr);
}

// Registers components through the form that owns them: the script names the form, and the path
// goes on to an owned component by its name.
TEST(ScriptHost, FormsAndTheirComponents)
{
    TkzScript script;
    script.AddRTTI();
    script.AddClass(TObject::StaticClass());
    script.AddClass(TComponent::StaticClass(), "TObject");
    script.AddClass(TProbe::StaticClass(), "TComponent");
    TProbeForm form(nullptr);
    // The name is what the script will use, so it is set before AddForm.
    form.SetName("MainForm");
    // Owned by the form and freed with it, so the test does not delete it. The class TProbe is
    // registered above, which gives the path its member Count.
    auto* button = new TProbe(&form);
    button->SetName("Button1");
    script.AddForm(&form);
    TLoose plain(nullptr);
    plain.SetName("Plain");
    script.AddForm(&plain); // neither a form, a data module nor a frame
    EXPECT_EQ(script.Find("Plain"), nullptr);
    script.Lines()->SetText("begin MainForm.Button1.Count := 12; MainForm.Button1.Caption := 'ok' end.");
    ASSERT_EQ(CompileAndRun(script), "ok");
    EXPECT_EQ(button->Count, 12);
    EXPECT_EQ(button->Caption, "ok");
}

TEST(ScriptHost, AFrameOfTheBaseClassItselfIsRegistered)
{
    // No binding registers the class of frames: the frame names it.
    auto script = NewScript("ZivavaVazivi", "begin MyFrame.Kid.Count := 4 end.");
    ProbeBinding binding(*script);
    // The frame is held by an owning pointer and made without an owner component. The probe
    // created below belongs to the frame and goes with it.
    TOwned<TFrame> frame(MakeOwned<TFrame>(nullptr));
    frame->SetName("MyFrame");
    auto* kid = new TProbe(frame.get());
    kid->SetName("Kid");
    script->AddForm(frame.get());
    ASSERT_EQ(CompileAndRun(*script), "ok");
    EXPECT_EQ(kid->Count, 4);
}

namespace {

// A component that raises its event as it is freed.
class TPingAtEnd : public TProbe {
public:
    explicit TPingAtEnd(TComponent* owner) : TProbe(owner) {}
    // Raises the event before the inherited step, while the object is still whole and its handler
    // still assigned. This makes the moment of destruction visible to the script.
    void BeforeDestruction() override
    {
        Ping();
        TProbe::BeforeDestruction();
    }
};

// Counts the calls of Mark. It lives apart from ProbeBinding because its call comes when the
// script is being destroyed.
struct TCount {
    int Calls = 0;
    Variant Mark(TObject*, TClass, const String&, TkzMethodHelper*)
    {
        ++Calls;
        return Variant();
    }
};

} // namespace

// The inner block exists to end the script's life before the check. Nothing raises the event
// during the run, so a count of 1 has to come from the destruction.
TEST(ScriptHost, ComponentsTheScriptOwnsGoBeforeItsSymbols)
{
    // As a component frees what it owns before anything of its own, the
    // script's routines still answer the events of those components.
    TCount count;
    {
        auto script = NewScript("ZivavaVazivi", "procedure Gone(Sender: TObject); begin Mark end;\n"
                                                "begin P.OnPing := @Gone end.");
        ProbeBinding binding(*script);
        // Locals are destroyed in reverse order, so the binding is already gone when the script
        // goes. Mark is therefore bound to count, which is declared outside the block and is still
        // there for the late call.
        script->AddMethod("procedure Mark", TkzCallMethodEvent(&count, &TCount::Mark));
        // The script is the owner of the component, so destroying the script frees it. That leads
        // from BeforeDestruction through Ping to the script procedure Gone and from there to Mark.
        script->AddObject("P", new TPingAtEnd(script.get()));
        ASSERT_EQ(CompileAndRun(*script), "ok");
    }
    EXPECT_EQ(count.Calls, 1);
}

namespace {

// Twice(var S, N): with N > 0 it first has the script call it again with
// N - 1; then it writes its own N into S. The two handler kinds a host
// registers a routine with.
struct TTwice {
    TkzScript* Script = nullptr;
    // Calls the script procedure Again, which in turn calls Twice(t, n - 1), so the host handler
    // is entered a second time while the first call is still running. It stops at 0.
    void Again(int n)
    {
        if (n > 0)
            Script->CallFunction("Again", VarArrayOf({Variant(n - 1)}));
    }
    // The order matters: the nested call comes first and N is read afterwards. If both calls
    // shared one argument array, the outer one would now find the inner call's 0 in place of its
    // own 1.
    Variant Args(TObject*, TClass, const String&, Variant& params)
    {
        Again(params[1].AsInteger());
        params[0] = Variant("n=" + IntToStr(params[1].AsInteger()));
        return Variant();
    }
    // The same steps through the parameter helper, so that its storage is put to the same test as
    // the array.
    Variant Descriptor(TObject*, TClass, const String&, TkzMethodHelper* m)
    {
        Again(m->GetParam(1).AsInteger());
        m->SetParam(0, Variant("n=" + IntToStr(m->GetParam(1).AsInteger())));
        return Variant();
    }
};

} // namespace

TEST(ScriptHost, AHandlerThatLeadsToItsOwnMethodKeepsItsArguments)
{
    // One round for each kind of handler, with a new script each time, since both register the
    // same name.
    for (const bool arrays : {true, false}) {
        auto script = NewScript("ZivavaVazivi", "var s, t: String;\nprocedure Again(k: Integer); begin Twice(t, k) end;\n"
                                                "begin Twice(s, 1) end.");
        TTwice twice{script.get()};
        if (arrays)
            script->AddMethodArgs("procedure Twice(var S: String; N: Integer)", TkzCallMethodArgsEvent(&twice, &TTwice::Args));
        else
            script->AddMethod("procedure Twice(var S: String; N: Integer)", TkzCallMethodEvent(&twice, &TTwice::Descriptor));
        ASSERT_EQ(CompileAndRun(*script), "ok") << arrays;
        // Twice(s, 1) leads to Twice(t, 0), which writes "n=0" into t; the outer call then writes
        // its own "n=1" into s. With shared arguments s would also end as "n=0".
        EXPECT_EQ(VariablesOf(*script, "s=;t="), "s=n=1;t=n=0") << (arrays ? "argument array" : "descriptor");
    }

    // An object's method, called with a constant and with a variable (the
    // short roads of member calls), whose handler reads its argument after
    // the script called the method again.
    struct TEcho {
        TkzScript* Script = nullptr;
        Variant Call(TObject*, TClass, const String&, TkzMethodHelper* m)
        {
            // Reads the argument, calls back into the script and reads the argument once more for
            // the result. The second read is the one under test.
            if (m->GetParam(0).AsInteger() > 0)
                Script->CallFunction("Again", VarArrayOf({Variant(m->GetParam(0).AsInteger() - 1)}));
            return Variant("n=" + IntToStr(m->GetParam(0).AsInteger()));
        }
    };
    auto script = NewScript("ZivavaVazivi", "var s, t: String;\nprocedure Again(k: Integer); var r: String;\n"
                                            "begin r := Probe.Echo(k); t := t + r end;\nbegin s := Probe.Echo(2) end.");
    ProbeBinding binding(*script);
    TEcho echo{script.get()};
    // Extends the descriptor the binding registered, so the binding must already exist and the
    // script must not yet be compiled.
    script->FindClass("TProbe")->AddMethod("function Echo(N: Integer): String", TkzCallMethodEvent(&echo, &TEcho::Call));
    TProbe probe(nullptr);
    script->AddObject("Probe", &probe);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // Echo(2) calls Again(1), which calls Echo(1), which calls Again(0). The innermost appends
    // "n=0" to t first, then "n=1" follows, and the outermost call returns "n=2" into s. The local
    // r of each Again has to survive the nested one as well.
    EXPECT_EQ(VariablesOf(*script, "s=;t="), "s=n=2;t=n=0n=1");
}

namespace {

// Returns one stored value whatever property is asked for, so a test can feed a Boolean member
// with values of other types.
class TGetterBinding {
public:
    Variant Value;
    Variant Get(TObject*, TClass, const String&) { return Value; }
};

} // namespace

TEST(ScriptHost, ABooleanMemberIsTrueForAnyValueButZero)
{
    // The raw values come from a getter declared Boolean. 0.5 must not be cut to 0 first, the text
    // "0" counts as the number zero, and a text that is no number, such as "yes", counts as True.
    const struct {
        Variant value;
        const char* expected;
    } rows[] = {
        {Variant(0), "b=False"},       {Variant(1), "b=True"},           {Variant(0.5), "b=True"},
        {Variant(false), "b=False"},   {Variant(String("0")), "b=False"}, {Variant(String("yes")), "b=True"},
        {Variant(String("2,5")), "b=True"},
    };
    for (const auto& row : rows) {
        auto script = NewScript("ZivavaVazivi", "var b: Boolean;\nbegin b := Probe.Ready end.");
        ProbeBinding binding(*script);
        TGetterBinding getter{row.value};
        script->FindClass("TProbe")->AddProperty("Ready", "Boolean", TkzGetPropertyEvent(&getter, &TGetterBinding::Get));
        TProbe probe(nullptr);
        script->AddObject("Probe", &probe);
        ASSERT_EQ(CompileAndRun(*script), "ok") << row.expected << " from " << VarToStr(row.value);
        EXPECT_EQ(VariablesOf(*script, "b="), row.expected) << VarToStr(row.value);
    }
}

// A component's owned component by name, whatever holds the owner: a
// variable, an owned component found that way, a routine's result.
TEST(ScriptHost, OwnedComponentsWhateverHoldsTheOwner)
{
    // The two numbers are the final Count of the inner and of the deep probe. In the last case
    // Deep gets 3 and Inner then 3 + 1 = 4, which shows that a path can be read and written
    // through a routine's result.
    const struct {
        const char* source;
        int inner, deep;
    } cases[] = {
        {"begin Probe.Inner.Count := 1 end.", 1, 0},
        {"begin Probe.Inner.Deep.Count := 2 end.", 0, 2},
        {"begin Pick().Inner.Deep.Count := 3; Pick().Inner.Count := Pick().Inner.Deep.Count + 1 end.", 4, 3},
    };
    for (const auto& c : cases) {
        struct Host {
            Variant Pick(TObject*, TClass, const String&, TkzMethodHelper*) { return kzObjectValue(probe); }
            TProbe* probe = nullptr;
        } host;
        TProbe probe(nullptr);
        // Each probe owns the next one, so the one on the stack frees the whole chain at the end
        // of the pass. The names set here are the ones the paths in the scripts look up.
        auto* inner = new TProbe(&probe);
        inner->SetName("Inner");
        auto* deep = new TProbe(inner);
        deep->SetName("Deep");
        host.probe = &probe;
        auto script = NewScript("ZivavaVazivi", c.source);
        ProbeBinding binding(*script);
        script->AddObject("Probe", &probe);
        // Typed Variant, so the compiler does not know the class behind Pick() and the path has to
        // be resolved while the script runs.
        script->AddMethod("function Pick: Variant", TkzCallMethodEvent(&host, &Host::Pick));
        ASSERT_EQ(CompileAndRun(*script), "ok") << c.source;
        EXPECT_EQ(inner->Count, c.inner) << c.source;
        EXPECT_EQ(deep->Count, c.deep) << c.source;
    }
}

// A delete frees what its path names wherever the path's first name comes
// from: a member of a with statement's object (known now, or bound late
// when the object is a Variant), or a member bound late on a Variant.
TEST(ScriptHost, ADeleteFreesWhatItsPathNames)
{
    // The component c dies in each row. In the first the script deletes the Owner of c, which is
    // h, and h takes c with it; in the others it deletes the child and h has to survive.
    const struct {
        const char* language;
        const char* source;
        bool holderFreed;
    } rows[] = {
        {"DoradEruriv",
         "Dim h As TComponent\nDim c As TComponent\nh = New TComponent(nil)\nc = New TComponent(h)\n"
         "With c\n  Delete Owner\nEnd With\n",
         true},
        {"JScript", "var h = new TComponent(nil), c = new TComponent(h);\nc.Name = \"Kid\";\nwith (h) { delete Kid; }",
         false},
        {"JScript", "var h = new TComponent(nil), c = new TComponent(h);\nc.Name = \"Kid\";\ndelete h.Kid;", false},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        ASSERT_EQ(CompileAndRun(*script), "ok") << row.source;
        // Reads the object address out of the script variable as a number. The pointer is made
        // without touching the object, as c is already freed by then and h may be.
        auto address = [&](const char* name) {
            return reinterpret_cast<TObject*>(static_cast<NativeInt>(script->Find(name)->GetValue().AsInt64()));
        };
        TObject* holder = address("h");
        EXPECT_FALSE(IsLiveObject(address("c"))) << row.source;
        EXPECT_EQ(IsLiveObject(holder), !row.holderFreed) << row.source;
        // The script created the holder without an owner, so one that is still alive has to be
        // freed here.
        if (IsLiveObject(holder))
            holder->Free();
    }
}

// An element or character written after a member goes back through the
// member's setter; written after a routine's, a method's or a read-only
// member's value, which nothing keeps, it is refused instead of lost:
// at compile time where the path's types are known, else when it runs.
TEST(ScriptHost, ElementsWrittenIntoValuesGoBackOrAreRefused)
{
    // Characters of a string count from 1 and elements of these arrays from 0: Caption[1] := 'X'
    // turns "abc" into "Xbc", while Row[1] is the second element, 2. In the case with Other,
    // Length("m") + 1 is 2, so the second character of "pq" is replaced. A refused write must
    // leave all three values as they were.
    const struct {
        const char* source;
        String outcome; // of CompileAndRun, up to the position
        const char* caption;
        const char* item;
        int row1; // the member Row's element 1
    } cases[] = {
        {"begin Probe.Caption[1] := 'X' end.", "ok", "Xbc", "pq", 2},
        {"begin Probe.Items[2][2] := 'X' end.", "ok", "abc", "pX", 2},
        // an index read through the same member of another object
        {"begin Probe.Items[2][Length(Other.Items[1]) + 1] := 'X' end.", "ok", "abc", "pX", 2},
        {"begin Probe.Row[1] := 5 end.", "ok", "abc", "pq", 5},
        {"begin Probe.FixedRow[1] := 5 end.", "compile error: " + SLeftCantAssigned, "abc", "pq", 2},
        {"begin Probe.Mark('a')[1] := 'X' end.", "compile error: " + SLeftCantAssigned, "abc", "pq", 2},
        {"function Name: String; begin Result := 'ab' end;\nbegin Name()[1] := 'X' end.",
         "compile error: " + SLeftCantAssigned, "abc", "pq", 2},
        {"begin Numbers[1] := 5 end.", "run error: " + Format(SValueElementWrite, "Numbers"), "abc", "pq", 2},
        {"var v: Variant;\nfunction Copied: Variant; begin Result := v end;\n"
         "begin v := VarArrayCreate([0, 2], varVariant); Copied()[1] := 5 end.",
         "run error: " + Format(SValueElementWrite, "Copied"), "abc", "pq", 2},
        // the same writes through a var argument
        {"begin Inc(Probe.Row[1]) end.", "ok", "abc", "pq", 3},
        {"begin Inc(Probe.FixedRow[1]) end.", "compile error: " + SLeftCantAssigned, "abc", "pq", 2},
        {"begin Inc(Numbers[1]) end.", "run error: " + Format(SValueElementWrite, "Numbers"), "abc", "pq", 2},
    };
    Variant numbers = VarArrayOf({Variant(1), Variant(2), Variant(3)});
    struct Host {
        // A pointer to the array outside the loop, so that the check after the loop can tell
        // whether a refused write reached the host's own value.
        Variant* numbers;
        Variant Numbers(TObject*, TClass, const String&, TkzMethodHelper*) { return *numbers; }
    } host{&numbers};
    for (const auto& c : cases) {
        TProbe probe(nullptr);
        probe.Caption = "abc";
        probe.items[2] = String("pq");
        TProbe other(nullptr);
        other.items[1] = String("m");
        auto script = NewScript("ZivavaVazivi", c.source);
        ProbeBinding binding(*script);
        script->AddObject("Probe", &probe);
        script->AddObject("Other", &other);
        script->AddMethod("function Numbers: Variant", TkzCallMethodEvent(&host, &Host::Numbers));
        // Compares just the beginning of the outcome, as long as the expected text, so the
        // position that follows an error message does not have to be listed.
        EXPECT_EQ(CompileAndRun(*script).substr(0, c.outcome.size()), c.outcome) << c.source;
        EXPECT_EQ(probe.Caption, c.caption) << c.source;
        EXPECT_EQ(probe.items[2], c.item) << c.source;
        EXPECT_EQ(binding.row.GetElement({1}).AsInteger(), c.row1) << c.source;
        // The other object lends only its index text. A write going to the wrong object through
        // the shared member Items would show here.
        EXPECT_EQ(other.items[1], "m") << c.source;
    }
    EXPECT_EQ(numbers.GetElement({1}).AsInteger(), 2);
}

// An element or character of a constant, the program's or the host's, is
// not written: the compiler refuses it as it refuses writing the constant.
TEST(ScriptHost, ElementsOfConstantsAreRefused)
{
    // The last case is the allowed one: the constant is assigned to a variable and the variable's
    // element is written. The constant itself must keep its 2, so the write may not reach the
    // array behind K.
    const struct {
        const char* source;
        String outcome; // of CompileAndRun, up to the position
    } cases[] = {
        {"begin K[1] := 5 end.", "compile error: " + SLeftCantAssigned},
        {"begin Inc(K[1]) end.", "compile error: " + SLeftCantAssigned},
        {"const C = 'abc';\nbegin C[1] := 'X' end.", "compile error: " + SLeftCantAssigned},
        {"const C = 'abc';\nprocedure P(var c: String); begin c := 'X' end;\nbegin P(C[1]) end.",
         "compile error: " + SLeftCantAssigned},
        {"var v: Variant;\nbegin v := K; v[1] := 5 end.", "ok"},
    };
    for (const auto& c : cases) {
        auto script = NewScript("ZivavaVazivi", c.source);
        script->AddConst("K", "Variant", VarArrayOf({Variant(1), Variant(2), Variant(3)}));
        EXPECT_EQ(CompileAndRun(*script).substr(0, c.outcome.size()), c.outcome) << c.source;
        EXPECT_EQ(script->Find("K")->GetValue().GetElement({1}).AsInteger(), 2) << c.source;
    }
}

// Calls from C++ into a script that has already been compiled and run; its main block is empty, so
// the results come from the calls alone.
TEST(ScriptHost, CallFunctionAndVarParameters)
{
    auto script = NewScript("ZivavaVazivi",
                            "function Add(a, b: Integer): Integer; begin Result := a + b end;\n"
                            "procedure Twice(var x: Integer); begin x := x * 2 end;\n"
                            "begin end.");
    ASSERT_EQ(CompileAndRun(*script), "ok");
    EXPECT_EQ(script->CallFunction("Add", VarArrayOf({Variant(2), Variant(3)})).AsInteger(), 5);
    Variant params = VarArrayOf({Variant(21)});
    // The ByRef form writes var parameters back into the array, so 21 becomes 42 in params itself.
    script->CallFunctionByRef("Twice", params);
    EXPECT_EQ(params[0].AsInteger(), 42);
    // A name the script does not define gives Null and no exception, so a caller cannot tell it
    // from a routine that returned Null.
    EXPECT_TRUE(script->CallFunction("Nobody", Variant()).IsNull());
    EXPECT_TRUE(script->CallFunction("IntToStr", VarArrayOf({Variant(1)})).IsNull()); // not a script routine
    // More arguments than the routine declares is an error, unlike an unknown name.
    EXPECT_THROW(script->CallFunction("Add", VarArrayOf({Variant(1), Variant(2), Variant(3)})), EListError);
}

// A host handler that calls the routine running it (an event the routine
// caused itself) leaves the running call its parameters and locals.
TEST(ScriptHost, CallFunctionIntoARunningRoutineKeepsItsLocals)
{
    struct Host {
        Variant Again(TObject*, TClass, const String&, TkzMethodHelper* m)
        {
            // The -1 is a placeholder for the var parameter back; F writes its answer there, and
            // the handler returns it as the result of Again.
            Variant params = VarArrayOf({m->GetParam(0), Variant(-1)});
            script->CallFunctionByRef("F", params);
            return params[1];
        }
        TkzScript* script = nullptr;
    } host;
    auto script = NewScript("ZivavaVazivi",
                            "var Log: String;\n"
                            "procedure F(a: Integer; var back: Integer);\n"
                            "var loc, got: Integer;\n"
                            "begin\n"
                            "  loc := a * 10; got := -5;\n"
                            "  if a > 0 then got := Again(a - 1);\n"
                            "  Log := Log + IntToStr(a) + '/' + IntToStr(loc) + '/' + IntToStr(got) + ' ';\n"
                            "  back := a + 100\n"
                            "end;\n"
                            "var k: Integer;\n"
                            "begin F(2, k) end.");
    host.script = script.get();
    script->AddMethod("function Again(n: Integer): Integer", TkzCallMethodEvent(&host, &Host::Again));
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // F(2) calls F(1), which calls F(0), and the innermost logs first: a 0, loc 0 and got still
    // -5. It hands back 100, the next one 101 and the outer one 102. The loc values 10 and 20 are
    // logged after the nested calls, so they show that each call kept its own locals.
    EXPECT_EQ(VariablesOf(*script, "Log=;k="), "Log=0/0/-5 1/10/100 2/20/101 ;k=102");
}

TEST(ScriptHost, RunLineTerminateAndCodeLines)
{
    struct Watch {
        // Called for each line the script is about to run. The position has the form line:column,
        // and the part before the colon is kept. The event stops the script when the chosen count
        // is reached; a stopAt of -1 is never reached.
        void Line(TkzScript* sender, const String&, const String& pos)
        {
            lines.push_back(pos.substr(0, pos.find(':')));
            EXPECT_NE(sender, nullptr);
            if (++count == stopAt)
                main->Terminate();
        }
        std::vector<String> lines;
        int count = 0;
        int stopAt = -1;
        TkzScript* main = nullptr;
    } watch;
    auto script = NewScript("ZivavaVazivi",
                            "var i, n: Integer;\n"
                            "procedure Step; begin\n"
                            "  n := n + 1\n"
                            "end;\n"
                            "begin\n"
                            "  for i := 1 to 3 do\n"
                            "    Step;\n"
                            "  n := n * 10\n"
                            "end.");
    script->OnRunLine = TkzRunLineEvent(&watch, &Watch::Line);
    watch.main = script.get();
    ASSERT_TRUE(script->Compile());
    EXPECT_EQ(script->CodeLines()->Text(), "=3,7,6,8,\r\n");
    script->Execute();
    EXPECT_EQ(VariablesOf(*script, "n="), "n=30");
    const std::vector<String> all = {"6", "7", "3", "7", "3", "7", "3", "8"};
    EXPECT_EQ(watch.lines, all);
    // Stopped inside the routine's second run: the loop and the main block
    // stop too, and the next run starts afresh.
    watch.lines.clear();
    watch.count = 0;
    watch.stopAt = 5;
    script->SetVariable("n", Variant(0));
    script->Execute();
    EXPECT_EQ(VariablesOf(*script, "n="), "n=1");
    watch.stopAt = -1;
    // The variable keeps its value from run to run, so it is set back to 0 to make the result
    // depend on the coming run alone.
    script->SetVariable("n", Variant(0));
    script->Execute();
    EXPECT_EQ(VariablesOf(*script, "n="), "n=30");
}

TEST(ScriptHost, UsedUnitsFromTheHost)
{
    struct Units {
        // Supplies the text of a used unit. The name arrives as written in the uses clause, and a
        // unit the host does not know leaves text untouched.
        void Get(TkzScript*, const String& name, String& text)
        {
            asked.push_back(name);
            if (name == "tools.pas")
                text = "const Base = 40;\nfunction Plus2(n: Integer): Integer; begin Result := n + 2 end;\n"
                       "begin Started := 1 end.";
        }
        std::vector<String> asked;
    } units;
    auto script = NewScript("ZivavaVazivi", "uses 'tools.pas';\nvar r: Integer; begin r := Plus2(Base) end.");
    script->AddVariable("Started", "Integer", Variant(0));
    script->OnGetUnit = TkzGetUnitEvent(&units, &Units::Get);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // The unit gives Base 40 and Plus2 gives 42. Started shows that the unit's own main block ran,
    // and that it can reach a variable the host registered.
    EXPECT_EQ(VariablesOf(*script, "r=;Started="), "r=42;Started=1");
    // One request for the whole of compile and run.
    ASSERT_EQ(units.asked.size(), 1u);

    auto broken = NewScript("ZivavaVazivi", "uses 'tools.pas';\nbegin end.");
    units.asked.clear();
    struct Bad {
        void Get(TkzScript*, const String&, String& text) { text = "var x: Integer;\nbegin x := 'a' end."; }
    } bad;
    broken->OnGetUnit = TkzGetUnitEvent(&bad, &Bad::Get);
    EXPECT_FALSE(broken->Compile());
    EXPECT_EQ(broken->ErrorUnitName(), "tools.pas");
    // The position counts within the unit's text, not the main program's, so it has to be read
    // together with the unit name.
    EXPECT_EQ(broken->ErrorLocation(), "2:15");
}

// The lines holding statements, per unit: a used unit's under its name,
// the main text's under the empty name, each in the order the compile
// met them (an if statement after the statements it holds).
TEST(ScriptHost, CodeLinesPerUnit)
{
    struct Units {
        void Get(TkzScript*, const String&, String& text)
        {
            text = "var u: Integer;\nbegin\n  u := 1;\n\n  u := u + 1\nend.";
        }
    } units;
    auto script = NewScript("ZivavaVazivi", "uses 'tools.pas';\nvar r: Integer;\nbegin\n  r := 2;\n  if r > 1 then\n"
                                            "    r := r - 1\nend.");
    script->OnGetUnit = TkzGetUnitEvent(&units, &Units::Get);
    ASSERT_TRUE(script->Compile());
    EXPECT_EQ(script->CodeLines()->Text(), "tools.pas=3,5,\r\n=4,6,5,\r\n");
}

// The script assigns its procedure to the event, and the object raises it later from C++, after
// the run has ended. The script and its variables must still be there at that time.
TEST(ScriptHost, EventsRunScriptRoutines)
{
    auto script = NewScript("ZivavaVazivi",
                            "var Pings: Integer; Last: TProbe;\n"
                            "procedure Pinged(Sender: TProbe); begin Pings := Pings + 1; Last := Sender end;\n"
                            "begin Probe.OnPing := @Pinged end.");
    ProbeBinding binding(*script);
    TProbe probe(nullptr);
    script->AddObject("Probe", &probe);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    probe.Ping();
    probe.Ping();
    EXPECT_EQ(VariablesOf(*script, "Pings="), "Pings=2");
    // The sender the script kept is the very object that raised the event, so the pointer passed
    // through the adapter unchanged.
    EXPECT_EQ(kzObjectOf(script->Find("Last")->GetValue()), &probe);

    // nil clears the event; a name that is no script routine is refused.
    auto other = NewScript("ZivavaVazivi", "var m: String; begin Probe.OnPing := nil;"
                                           " try Probe.OnPing := 'Nobody' except m := ExceptionMessage end end.");
    // A second script works on the same probe, whose event still leads to the first script.
    // Setting nil has to clear that handler, and the refused name afterwards must leave the event
    // empty.
    ProbeBinding otherBinding(*other);
    other->AddObject("Probe", &probe);
    ASSERT_EQ(CompileAndRun(*other), "ok");
    EXPECT_FALSE(probe.OnPing);
    EXPECT_EQ(VariablesOf(*other, "m="), "m=Event handler must be a procedure");
}

// The variable is a Variant, so the compiler cannot know its members. Count, the computed Twice
// and the with statement's Caption are looked up when the run gets there: Count 4 makes Twice 8.
TEST(ScriptHost, MembersOfVariantsBindWhenFirstReached)
{
    auto script = NewScript("ZivavaVazivi",
                            "var v: Variant; n: Integer;\n"
                            "begin v := Probe; v.Count := 4; n := v.Twice; with v do Caption := Caption + 'w' end.");
    ProbeBinding binding(*script);
    TProbe probe(nullptr);
    script->AddObject("Probe", &probe);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    EXPECT_EQ(probe.Count, 4);
    EXPECT_EQ(probe.Caption, "w");
    EXPECT_EQ(VariablesOf(*script, "n="), "n=8");
    // A second run uses the bound paths.
    probe.Caption = "x";
    script->Execute();
    EXPECT_EQ(probe.Caption, "xw");
}

// A member after a call of a routine typed Variant: a host function giving
// an object or an automation server, and a script function giving the
// host's result, in every language. The path binds when first reached and
// each call runs once per evaluation, on the first pass as on the next.
TEST(ScriptHost, MembersAfterAVariantRoutineCall)
{
    // The same steps in each language, so the expected values are shared. Every call of Pick in a
    // source counts towards the total checked below, so an added call changes it.
    const struct {
        const char* language;
        const char* source;
    } cases[] = {
        {"ZivavaVazivi",
         "var n, c: Integer; x: String;\n"
         "function Mine: Variant; begin Result := Pick('probe') end;\n"
         "begin\n"
         "  Pick('probe').Count := 4; n := Pick('probe').Twice + Pick('probe').Sum(1, 2);\n"
         "  Mine().Caption := Mine().Caption + 'w';\n"
         "  Pick('dict').Add(Pick('dict').Count, 'v'); Pick('dict').Item[5] := 'five'; x := Pick('dict').Item[5];\n"
         "  c := Pick('dict').Count; CreateOleObject('Scripting.Dictionary').CompareMode := 1\n"
         "end."},
        {"R++Urodav",
         "int n, c; string x;\n"
         "Variant Mine() { return Pick(\"probe\"); }\n"
         "{\n"
         "  Pick(\"probe\").Count = 4; n = Pick(\"probe\").Twice + Pick(\"probe\").Sum(1, 2);\n"
         "  Mine().Caption = Mine().Caption + \"w\";\n"
         "  Pick(\"dict\").Add(Pick(\"dict\").Count, \"v\"); Pick(\"dict\").Item[5] = \"five\";"
         " x = Pick(\"dict\").Item[5];\n"
         "  c = Pick(\"dict\").Count; CreateOleObject(\"Scripting.Dictionary\").CompareMode = 1;\n"
         "}"},
        {"JScript",
         "function Mine() { return Pick(\"probe\"); }\n"
         "Pick(\"probe\").Count = 4; n = Pick(\"probe\").Twice + Pick(\"probe\").Sum(1, 2);\n"
         "Mine().Caption = Mine().Caption + \"w\";\n"
         "Pick(\"dict\").Add(Pick(\"dict\").Count, \"v\"); Pick(\"dict\").Item[5] = \"five\"; x = Pick(\"dict\").Item[5];\n"
         "c = Pick(\"dict\").Count; CreateOleObject(\"Scripting.Dictionary\").CompareMode = 1;\n"},
        {"DoradEruriv",
         "Dim n, c, x\n"
         "Function Mine()\n  Return Pick(\"probe\")\nEnd Function\n"
         "Pick(\"probe\").Count = 4\nn = Pick(\"probe\").Twice + Pick(\"probe\").Sum(1, 2)\n"
         "Mine().Caption = Mine().Caption & \"w\"\n"
         "Pick(\"dict\").Add(Pick(\"dict\").Count, \"v\")\nPick(\"dict\").Item(5) = \"five\"\nx = Pick(\"dict\").Item(5)\n"
         "c = Pick(\"dict\").Count\nCreateOleObject(\"Scripting.Dictionary\").CompareMode = 1\n"},
    };
    // The dictionary is a COM object, so COM is started on this thread before the first one is
    // created.
    CoInitialize(nullptr);
    for (const auto& c : cases) {
        struct Host {
            Variant Pick(TObject*, TClass, const String&, TkzMethodHelper* m)
            {
                ++calls;
                // Either the probe or the dictionary comes back from the same routine, so the kind
                // of object behind a path is known only once the call has been made.
                return VarToStr(m->GetParam(0)) == "probe" ? kzObjectValue(probe) : dict;
            }
            TProbe* probe = nullptr;
            Variant dict;
            int calls = 0;
        } host;
        TProbe probe(nullptr);
        host.probe = &probe;
        {
            CLSID clsid;
            IDispatch* dispatch = nullptr;
            ASSERT_EQ(CLSIDFromProgID(L"Scripting.Dictionary", &clsid), S_OK);
            ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                       reinterpret_cast<void**>(&dispatch)),
                      S_OK);
            host.dict = Variant::FromDispatch(dispatch);
            // Gives up the reference from CoCreateInstance; from here on the Variant in host keeps
            // the dictionary alive.
            dispatch->Release();
        }
        auto script = NewScript(c.language, c.source);
        ProbeBinding binding(*script);
        script->AddMethod("function Pick(Name: String): Variant", TkzCallMethodEvent(&host, &Host::Pick));
        ASSERT_EQ(CompileAndRun(*script), "ok") << c.language;
        EXPECT_EQ(probe.Count, 4) << c.language;
        EXPECT_EQ(probe.Caption, "w") << c.language;
        // Count 4 gives Twice 8 and Sum(1, 2) 7, so n is 15. The dictionary gets one entry under
        // its count, 0, and another under 5, so c is 2.
        EXPECT_EQ(VariablesOf(*script, "n=;x=;c="), "n=15;x=five;c=2") << c.language;
        // Three calls for the probe directly, two through Mine, and five for the dictionary, where
        // the Add line alone makes two.
        EXPECT_EQ(host.calls, 10) << c.language;
        script->Execute();
        EXPECT_EQ(probe.Caption, "ww") << c.language;
        // The dictionary lives on between the runs. The second run adds under the key 2 and writes
        // the existing entry 5 again, so the count rises by one. CompareMode is set on a new
        // dictionary each time because one that holds entries refuses the change.
        EXPECT_EQ(VariablesOf(*script, "c="), "c=3") << c.language;
        EXPECT_EQ(host.calls, 20) << c.language;
        // The script goes first and then the host's own reference, so that the dictionary is
        // released before CoUninitialize.
        script.reset();
        host.dict = Variant();
    }
    CoUninitialize();
}

TEST(ScriptHost, MacroRoutinesReceiveTheTextsOfTheirArguments)
{
    struct Host {
        // For a macro routine the parameters hold the source texts of the arguments and not their
        // values. The result is the number of texts gathered so far, which is 3 after a single
        // call.
        Variant Iif(TObject*, TClass, const String&, TkzMethodHelper* m)
        {
            for (int i = 0; i < 3; ++i)
                texts.push_back(VarToStr(m->GetParam(i)));
            return Variant(static_cast<int>(texts.size()));
        }
        std::vector<String> texts;
    } host;
    auto script = NewScript("ZivavaVazivi", "var r: Variant; begin r := IIF(1 > 2, 'a' + 'b',  3 * (4 - 1)) end.");
    script->AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                      TkzCallMethodEvent(&host, &Host::Iif));
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // Each text is cut at its commas and trimmed, as the double space before the third argument
    // shows; spaces inside an argument and the quotes of a string stay. The comma rule does not
    // split the parentheses in 3 * (4 - 1).
    const std::vector<String> expected = {"1 > 2", "'a' + 'b'", "3 * (4 - 1)"};
    EXPECT_EQ(host.texts, expected);
    EXPECT_EQ(VariablesOf(*script, "r="), "r=3");

    // A call in a used unit gets the texts of the unit's source, not those
    // at the same places of the main program.
    struct Units {
        void Get(TkzScript*, const String&, String& text)
        {
            text = "var u: Variant;\nprocedure P;\nbegin\n  u := IIF(u = 0,\n    'unit' + 'text', u * 2)\nend;\n"
                   "begin P end.";
        }
    } units;
    host.texts.clear();
    // Registrations belong to one script, so the new one needs the macro routine added again.
    script = NewScript("ZivavaVazivi", "uses 'macros.pas';\nvar r: Variant; begin r := IIF(True, 1, 2) end.");
    script->AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                      TkzCallMethodEvent(&host, &Host::Iif));
    script->OnGetUnit = TkzGetUnitEvent(&units, &Units::Get);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // The unit's main block runs before the program's, so its three texts come first. The line
    // break inside the unit's call is trimmed away like a space.
    const std::vector<String> inUnit = {"u = 0", "'unit' + 'text'", "u * 2", "True", "1", "2"};
    EXPECT_EQ(host.texts, inUnit);
}
