// Late-bound automation calls: a recording IDispatch of the tests shows the
// exact flags and argument order; a system COM server shows real use.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oaidl.h>
#include "ScriptRunUtil.h"
#include "classlib/core/WinApi.h"
#include "script/kz_iole.h"
#include "tests/common/ImportPatch.h"

#include <thread>

namespace {

// Records every Invoke. Members: Put (method, no result), Get (returns its
// first argument times 2), Value (indexed property), Fail (raises a
// server-side exception); other names are unknown.
class TRecorder : public IDispatch {
public:
    // One Invoke as the server saw it. The arguments are turned into Variants during the call,
    // because the parameter block belongs to the caller and cannot be read afterwards.
    struct Call {
        DISPID id;
        WORD flags;
        std::vector<Variant> args; // as passed: the last script argument first
        std::vector<DISPID> named;
        bool resultSlot;
    };
    std::vector<Call> calls;

    // Follows the COM rules: a pointer handed out carries a reference of its own, and a refusal
    // sets the output to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Only counts and never deletes, since the recorder is a local variable of its test. The count
    // starts at 1 for the test itself, so a value of 1 at the end means that every reference taken
    // was given back.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    ULONG References() const { return refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Ids follow the order of the table, and the cases of Invoke depend on it: Put is 1, Get 2,
    // Value 3 and Fail 4. Only the first name is looked up, without regard to case; names of
    // arguments are ignored.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        static const wchar_t* known[] = {L"Put", L"Get", L"Value", L"Fail"};
        for (int i = 0; i < 4; ++i)
            if (_wcsicmp(names[0], known[i]) == 0) {
                ids[0] = i + 1;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override
    {
        Call call{id, flags, {}, {}, result != nullptr};
        for (UINT i = 0; i < params->cArgs; ++i)
            call.args.push_back(Variant::FromOleVariant(&params->rgvarg[i]));
        for (UINT i = 0; i < params->cNamedArgs; ++i)
            call.named.push_back(params->rgdispidNamedArgs[i]);
        // Recorded before the switch, so calls that end in an error are counted as well.
        calls.push_back(call);
        switch (id) {
        case 1: return S_OK;
        case 2:
            // The caller passes no result slot when it wants no value. Arguments arrive reversed,
            // so the script's first one is the last element, and at least one must be given:
            // Get(21) reads 21 and returns 42.
            if (result)
                (Variant::FromOleVariant(&params->rgvarg[params->cArgs - 1]) * Variant(2)).ToOleVariant(result);
            return S_OK;
        case 3:
            if (result)
                Variant("value").ToOleVariant(result);
            return S_OK;
        case 4:
            // The three strings pass to the caller, which has to free them. The return code
            // DISP_E_EXCEPTION is what tells it to look into this structure.
            info->bstrSource = SysAllocString(L"Recorder");
            info->bstrDescription = SysAllocString(L"It failed");
            info->bstrHelpFile = SysAllocString(L"recorder.hlp");
            return DISP_E_EXCEPTION;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    ULONG refs_ = 1;
};

// Gives a script that knows the recorder as Rec, added before compiling so that the source can
// name it. The script holds references to the recorder, so the recorder must be declared first and
// outlive it.
std::unique_ptr<TkzScript> WithRecorder(TRecorder& recorder, const String& source)
{
    auto script = NewScript("ZivavaVazivi", source);
    script->AddVariable("Rec", "Variant", Variant::FromDispatch(static_cast<IDispatch*>(&recorder)));
    return script;
}

} // namespace

TEST(ScriptOle, FlagsAndArgumentOrder)
{
    TRecorder recorder;
    {
        auto script = WithRecorder(recorder,
                                   "var x, y: Variant;\nbegin\n  Rec.Put(1, 'a');\n  x := Rec.Get(21);\n"
                                   "  Rec.Value[1, 2] := 'v';\n  y := Rec.Value\nend.");
        ASSERT_EQ(CompileAndRun(*script), "ok");
        EXPECT_EQ(VariablesOf(*script, "x=;y="), "x=42;y=value");
    }
    // Put, Get, the assignment to Value and the read of Value make four. This is an assertion
    // because the lines below index into the list.
    ASSERT_EQ(recorder.calls.size(), 4u);
    const TRecorder::Call& put = recorder.calls[0];
    EXPECT_EQ(put.id, 1);
    EXPECT_EQ(put.flags, DISPATCH_METHOD); // a statement: no result wanted
    EXPECT_FALSE(put.resultSlot);
    ASSERT_EQ(put.args.size(), 2u);
    EXPECT_EQ(VarToStr(put.args[0]), "a");
    EXPECT_EQ(put.args[1].AsInteger(), 1);
    EXPECT_TRUE(put.named.empty());

    const TRecorder::Call& get = recorder.calls[1];
    // In an expression, Rec.Get(21) could be a method call or the read of an indexed property.
    // Both flags are sent together and the server decides.
    EXPECT_EQ(get.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    EXPECT_TRUE(get.resultSlot);

    const TRecorder::Call& set = recorder.calls[2];
    EXPECT_EQ(set.id, 3);
    EXPECT_EQ(set.flags, DISPATCH_PROPERTYPUT);
    EXPECT_FALSE(set.resultSlot);
    ASSERT_EQ(set.args.size(), 3u);
    EXPECT_EQ(VarToStr(set.args[0]), "v"); // the assigned value first, then the indexes reversed
    EXPECT_EQ(set.args[1].AsInteger(), 2);
    EXPECT_EQ(set.args[2].AsInteger(), 1);
    // Automation wants the assigned value passed as a named argument with this special id. Named
    // arguments stand first in the array, which is why the value precedes the indexes.
    ASSERT_EQ(set.named.size(), 1u);
    EXPECT_EQ(set.named[0], DISPID_PROPERTYPUT);
}

TEST(ScriptOle, ErrorsOfTheServer)
{
    TRecorder recorder;
    auto script = WithRecorder(recorder,
                               "var m, c, u: String;\nbegin\n  try Rec.Fail except m := ExceptionMessage;"
                               " c := ExceptionClassName end;\n  try Rec.Nope(1) except u := ExceptionMessage end\n"
                               "end.");
    ASSERT_EQ(CompileAndRun(*script), "ok");
    const String m = VarToStr(script->Find("m")->GetValue());
    // 80020009 is DISP_E_EXCEPTION, the code Fail returns. Only the start and the block of server
    // details are compared, not the text between them.
    EXPECT_EQ(m.rfind("OLE error 80020009: Fail: ", 0), 0u) << m;
    EXPECT_NE(m.find("\r\nSource        ::  Recorder\r\nDescription ::  It failed\r\nHelp File     ::  recorder.hlp"),
              String::npos)
        << m;
    EXPECT_EQ(VarToStr(script->Find("c")->GetValue()), "Exception");
    const String u = VarToStr(script->Find("u")->GetValue());
    // 80020003 is DISP_E_MEMBERNOTFOUND, which Invoke answers for an id outside 1 to 4. It is not
    // the code of the failed name lookup, DISP_E_UNKNOWNNAME, which is 80020006.
    EXPECT_EQ(u.rfind("OLE error 80020003: Nope: ", 0), 0u) << u;
}

// An object with no automation interface, held as a plain interface.
class TPlainUnknown : public IUnknown {
public:
    // A request for IDispatch ends in E_NOINTERFACE, the answer the test below depends on.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    ULONG References() const { return refs_; }

private:
    ULONG refs_ = 1;
};

// A call bound to an automation object while its variable came to hold a
// plain interface asks the value for its automation interface first: one
// that has none is refused rather than called through the wrong interface.
TEST(ScriptOle, APlainInterfaceIsAskedForItsAutomationInterface)
{
    TPlainUnknown plain;
    TRecorder recorder;
    {
        // Borrows the pointer: no reference is added here and the variant is never cleared. The
        // count checked at the end therefore shows just what the engine took and released.
        VARIANT held;
        VariantInit(&held);
        held.vt = VT_UNKNOWN;
        held.punkVal = &plain;
        // Both passes must run the same call statement, so that the second meets whatever the
        // first one bound. With i = 1 the variable holds the recorder, with i = 2 the plain
        // interface.
        auto script = WithRecorder(recorder, "var m, c: String; p: Variant; i: Integer;\nbegin\n  p := Rec;\n"
                                             "  for i := 1 to 2 do begin\n    if i = 2 then p := PU;\n"
                                             "    try p.Put(i) except m := ExceptionMessage; c := ExceptionClassName end\n"
                                             "  end\nend.");
        script->AddVariable("PU", "Variant", Variant::FromOleVariant(&held));
        ASSERT_EQ(CompileAndRun(*script), "ok");
        EXPECT_EQ(VarToStr(script->Find("m")->GetValue()), "Could not convert variant of type (Unknown) into type (Dispatch)");
        EXPECT_EQ(VarToStr(script->Find("c")->GetValue()), "EVariantTypeCastError");
    }
    // Only the first pass may reach the recorder, with the argument 1. A second entry would mean
    // that the call had gone to the earlier object.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].args[0].AsInteger(), 1);
    EXPECT_EQ(plain.References(), 1u) << "every reference taken is given back";
}

TEST(ScriptOle, ArgumentLimit)
{
    // Calls Put with the numbers 1 to count on a fresh recorder and script. It returns the number
    // of arguments that reached the server, or else the error text.
    auto call = [](int count) {
        String args;
        for (int i = 1; i <= count; ++i)
            args += (i > 1 ? ", " : "") + std::to_string(i);
        TRecorder recorder;
        auto script = WithRecorder(recorder, "begin Rec.Put(" + args + ") end.");
        const String result = CompileAndRun(*script);
        return result == "ok" ? String("ok ") + std::to_string(recorder.calls.at(0).args.size()) : result;
    };
    EXPECT_EQ(call(64), "ok 64");
    // One argument more is refused at run time, not when compiling. Position 1:7 is where Rec
    // starts, after "begin" and a blank.
    EXPECT_EQ(call(65), "run error: OLE call of Put with 65 arguments: at most 64 are allowed (1:7)");
}

// An argument that has no automation form fails the call before the
// server sees it, and the arguments converted before it are given back.
TEST(ScriptOle, ArgumentThatCannotBeConverted)
{
    TRecorder recorder;
    VARIANT error;
    VariantInit(&error);
    // This is the automation form of an omitted optional argument, used here as a value that the
    // engine cannot pass on.
    error.vt = VT_ERROR;
    error.scode = DISP_E_PARAMNOTFOUND;
    {
        // Rec is also passed as an argument, ahead of the bad one. A converted argument that was
        // not released would thus show in the recorder's reference count.
        auto script = WithRecorder(recorder, "var m: String;\nbegin\n  try Rec.Put(Rec, Bad) except m := 'failed' end\nend.");
        script->AddVariable("Bad", "Variant", Variant::FromOleVariant(&error));
        ASSERT_EQ(CompileAndRun(*script), "ok");
        EXPECT_EQ(VariablesOf(*script, "m="), "m=failed");
    }
    EXPECT_TRUE(recorder.calls.empty());
    // Read after the script is gone, so its variable Rec no longer holds a reference either.
    EXPECT_EQ(recorder.References(), 1u);
}

TEST(ScriptOle, SystemDictionary)
{
    // The inner block makes both scripts, and the COM objects they may hold, go away before
    // CoUninitialize ends COM on this thread.
    CoInitialize(nullptr);
    {
        auto script = NewScript("ZivavaVazivi",
                                "var d: Variant; n: Integer; x, m, u: String; e: Boolean;\n"
                                "begin\n"
                                "  d := CreateOleObject('Scripting.Dictionary');\n"
                                "  d.Add('a', 'first'); d.Item['b'] := 'second';\n"
                                "  n := d.Count; x := d.Item['a'] + '/' + d.Item['b']; e := d.Exists('b');\n"
                                "  try d.Add('a', 'again') except m := ExceptionMessage end;\n"
                                "  try d.Nope except u := ExceptionMessage end;\n"
                                "  d := Null\n"
                                "end.");
        ASSERT_EQ(CompileAndRun(*script), "ok");
        EXPECT_EQ(VariablesOf(*script, "n=;x=;e="), "n=2;x=first/second;e=True");
        const String m = VarToStr(script->Find("m")->GetValue());
        // The server is not part of the tests, so only the prefix and the member name are checked
        // here, not its error code or wording.
        EXPECT_EQ(m.rfind("OLE error ", 0), 0u) << m;
        EXPECT_NE(m.find(": Add: "), String::npos) << m;
        const String u = VarToStr(script->Find("u")->GetValue());
        EXPECT_NE(u.find(": Nope: "), String::npos) << u;
        auto bad = NewScript("ZivavaVazivi", "var d: Variant; begin d := CreateOleObject('No.Such.Server') end.");
        // The server's name is only looked up when the call runs, so the script compiles and fails
        // on execution.
        ASSERT_TRUE(bad->Compile());
        EXPECT_THROW(bad->Execute(), Exception);
    }
    CoUninitialize();
}

namespace {

// The replacement function has the system's signature and no room for a context, so the counter
// and the original address are globals. The test sets them before the worker starts and reads the
// count after joining it, so they need no lock.
int comStarts = 0;
void* startCom = nullptr;

// Counts the call and passes it on, so COM really starts and the objects can be made. It goes
// through the saved address because the patched import leads back here.
HRESULT WINAPI CountedCoInitialize(LPVOID reserved)
{
    ++comStarts;
    return reinterpret_cast<HRESULT(WINAPI*)(LPVOID)>(startCom)(reserved);
}

} // namespace

TEST(ScriptOle, ObjectsMadeOnAThreadStartComThereOnce)
{
    // Each start the system counts needs an end of its own: a start per
    // object made would leave the count growing for the thread's life.
    ImportPatch patch("ole32.dll", "CoInitialize", reinterpret_cast<void*>(&CountedCoInitialize));
    ASSERT_TRUE(patch.Active());
    // Must be stored before the worker runs, or the replacement would call through a null pointer.
    startCom = patch.Original();
    comStarts = 0;
    String result;
    // COM is started for each thread separately. A new thread has had no start yet, so the count
    // does not depend on what earlier tests did on the main thread.
    std::thread worker([&] {
        // Three dictionaries are made one after another, each with a single key, so n adds up 1
        // three times. Setting d to Null lets go of each object before the next one is made.
        auto script = NewScript("ZivavaVazivi", "var d: Variant; i, n: Integer;\nbegin\n  for i := 1 to 3 do begin\n"
                                                "    d := CreateOleObject('Scripting.Dictionary'); d.Add('k', i);"
                                                " n := n + d.Count; d := Null\n  end\nend.");
        result = CompileAndRun(*script);
        if (result == "ok")
            result = VariablesOf(*script, "n=");
    });
    // The worker must have ended before its result is read and before the patch goes out of scope.
    worker.join();
    EXPECT_EQ(result, "n=3");
    EXPECT_EQ(comStarts, 1);
}
