// Limits of a run: calls nested deeper than the stack allows end in a
// script error and leave the program running; a cancel flag set from
// outside stops a run that would never end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "HeapCount.h"
#include "ScriptRunUtil.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"

TEST(ScriptLimits, RunawayRecursionIsAScriptErrorWithItsPosition)
{
    const struct {
        const char* language;
        const char* source;
        const char* position;
    } rows[] = {
        {"ZivavaVazivi",
         "var depth: Integer;\nprocedure Dive(n: Integer);\nbegin\n  depth := n;\n  Dive(n + 1)\nend;\n"
         "begin\n  Dive(1)\nend.",
         "(5:3)"},
        {"R++Urodav", "int depth;\nvoid Dive(int n)\n{\n  depth = n;\n  Dive(n + 1);\n}\n{\n  Dive(1);\n}", "(5:3)"},
        {"JScript", "var depth;\nfunction Dive(n)\n{\n  depth = n;\n  Dive(n + 1);\n}\nDive(1);", "(5:3)"},
        {"DoradEruriv", "Dim depth\nSub Dive(n)\n  depth = n\n  Dive(n + 1)\nEnd Sub\nDive(1)\n", "(4:3)"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result.rfind("run error: Script routines nested too deeply", 0), 0u) << row.language << result;
        EXPECT_NE(result.find(String(row.position)), String::npos) << row.language << ": " << result;
        const int depth = script->Find("depth")->GetValue().AsInteger();
        std::printf("%s: recursion stopped at depth %d\n", row.language, depth);
        EXPECT_GE(depth, 5000) << row.language;
        // The program is still alive and the script runs again.
        try {
            script->Execute();
            ADD_FAILURE() << row.language << ": the second run ended without the error";
        } catch (const EkzScriptError& e) {
            EXPECT_EQ("run error: " + e.Message, result) << row.language;
        }
    }
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "function F(n: Integer): Integer; begin if n = 0 then Result := 0 else "
                         "Result := F(n - 1) + 1 end;\nvar r: Integer; begin r := F(4000) end.",
                         "r="),
              "r=4000");
}

TEST(ScriptLimits, RunawayRecursionIsCaughtOnEveryThreadItRunsOn)
{
    // One compiled routine run in turn on the main thread and on threads of
    // their own: each run is stopped by the room left on its own stack. A
    // thread that dies of its stack leaves its outcome empty.
    auto script = NewScript("ZivavaVazivi", "var depth: Integer;\nprocedure Dive(n: Integer);\nbegin\n"
                                            "  depth := n;\n  Dive(n + 1)\nend;\nbegin\n  Dive(1)\nend.");
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    auto run = [&] {
        script->Find("depth")->SetValue(Variant(0));
        String outcome = "no error";
        try {
            script->Execute();
        } catch (const EkzScriptError& e) {
            outcome = e.Message;
        }
        return outcome + (script->Find("depth")->GetValue().AsInteger() >= 1000 ? ", deep" : ", shallow");
    };
    const String expected = "Script routines nested too deeply (5:3), deep";
    EXPECT_EQ(run(), expected) << "main thread";
    for (int i = 0; i < 2; ++i) {
        String outcome;
        std::thread worker([&] { outcome = run(); });
        worker.join();
        EXPECT_EQ(outcome, expected) << "worker thread " << i;
    }
    EXPECT_EQ(run(), expected) << "main thread again";
}

namespace {

// Loops that never end by themselves, one per language: in the main block,
// inside a routine and under a try statement that catches everything.
const struct {
    const char* language;
    const char* source;
} kEndless[] = {
    {"ZivavaVazivi", "var n: Integer; begin n := 0; while n >= 0 do n := (n + 1) mod 1000 end."},
    {"ZivavaVazivi", "var n: Integer;\nprocedure Spin; begin repeat n := 1 until false end;\n"
                     "begin try Spin except n := -1 end end."},
    {"R++Urodav", "int n; { n = 0; while (n >= 0) { n = (n + 1) % 1000; } }"},
    {"JScript", "var n = 0; try { while (n >= 0) n = 1; } except { n = -1; }"},
    {"DoradEruriv", "Dim n\nn = 0\nDo\n  n = 1\nLoop Until n < 0\n"},
    {"DoradEruriv", "Dim n\nFor n = 1 To 2000000000\nNext\n"},
    // A recursion of integers only, which runs over frames of its own.
    {"JScript", "var n = 0;\nfunction Fib(k) { if (k < 2) return k; return Fib(k - 1) + Fib(k - 2); }\n"
                "try { n = Fib(60); } except { n = -1; }"},
};

struct TCancelAtPoll {
    int Polls = 0;
    void Poll(TkzScript* sender)
    {
        ++Polls;
        sender->Cancel();
    }
};

struct TPollCounter {
    int Polls = 0;
    void Poll(TkzScript* sender)
    {
        if (++Polls == 3)
            sender->Cancel();
    }
};

} // namespace

TEST(ScriptLimits, CancelFromAPollHandlerStopsAnEndlessRun)
{
    for (const auto& row : kEndless) {
        auto script = NewScript(row.language, row.source);
        ASSERT_TRUE(script->Compile()) << row.source << ": " << script->ErrorText();
        TPollCounter counter;
        script->OnPoll = TkzPollEvent(&counter, &TPollCounter::Poll);
        EXPECT_THROW(script->Execute(), EkzScriptCancelled) << row.source;
        EXPECT_EQ(counter.Polls, 3) << row.source;
        EXPECT_NE(VarToStr(script->Find("n")->GetValue()), "-1") << "the script caught the cancel: " << row.source;
        // The flag stays until the host clears it.
        EXPECT_THROW(script->Execute(), EkzScriptCancelled) << row.source;
        EXPECT_FALSE(script->Running());
    }
}

TEST(ScriptLimits, CancelFromAnotherThreadReachesChildScripts)
{
    auto parent = NewScript("ZivavaVazivi", "begin end.");
    ASSERT_TRUE(parent->Compile());
    // A child compiled against the parent, as an expression cache does.
    TkzScript child;
    child.SetParentScript(parent.get());
    child.Lines()->SetText("var n: Integer;\nfunction Spin: Integer; begin while true do n := 1; Result := n end;\n"
                           "begin end.");
    ASSERT_TRUE(child.Compile()) << child.ErrorText();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        parent->Cancel();
    });
    try {
        child.CallFunction("Spin", Variant::Null());
        ADD_FAILURE() << "the endless routine returned";
    } catch (const EkzScriptCancelled& e) {
        // Stopped at the loop or at the statement in it.
        EXPECT_EQ(e.Message.substr(0, 24), "Script run cancelled (2:") << e.Message;
    }
    canceller.join();
    parent->ResetCancel();
    EXPECT_FALSE(parent->CancelRequested());
    child.Lines()->SetText("var m: Integer; begin m := 7 end.");
    ASSERT_TRUE(child.Compile()) << child.ErrorText();
    child.Execute();
    EXPECT_EQ(child.Find("m")->GetValue().AsInteger(), 7);
}

namespace {

// A chain of operators: the first term, then count times one of the
// pieces in turn.
String Chain(const String& first, std::initializer_list<const char*> pieces, int count)
{
    String text = first;
    const std::vector<const char*> cycle(pieces);
    for (int i = 0; i < count; ++i)
        text += cycle[static_cast<size_t>(i) % cycle.size()];
    return text;
}

} // namespace

namespace {

// A host routine the programs call between slow statements: it counts the
// calls and cancels the run at the third, as a host's stop button would
// from its message loop.
struct TMarks {
    TkzScript* Script = nullptr;
    int Calls = 0;
    Variant Mark(TObject*, TClass, const String&, TkzMethodHelper*)
    {
        if (++Calls == 3)
            Script->Cancel();
        return Variant();
    }
};

} // namespace

TEST(ScriptLimits, CancelIsHeardAtTheNextStatementHoweverSlowTheStatements)
{
    // A few slow statements take far fewer than the statements between two
    // counted polls: the cancel must still stop the run at the next one.
    const struct {
        const char* language;
        const char* source;
    } rows[] = {
        // forms made, shown and freed
        {"ZivavaVazivi",
         "var i: Integer; f: TForm;\nbegin\n  for i := 1 to 50 do begin\n    f := TForm.Create(nil); f.Show; "
         "f.Free; Mark\n  end\nend."},
        // a long text added to a list again and again
        {"R++Urodav",
         "TStringList l; string s; int i;\n{\n  SetLength(s, 1000000); l = new TStringList();\n"
         "  try { for (i = 0; i < 50; i++) { l.Add(s); Mark(); } } finally { l.Free(); }\n}"},
        // a recursion with a large local array in each frame
        {"JScript",
         "function Dive(d) { var a[100000]; a[0] = d; if (d > 0) Dive(d - 1); else Mark(); }\n"
         "for (var k = 0; k < 50; k++) Dive(10);"},
        {"DoradEruriv", "Dim i\nFor i = 1 To 50\n  Mark\nNext\n"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        TMarks marks{script.get()};
        script->AddMethod("procedure Mark", TkzCallMethodEvent(&marks, &TMarks::Mark));
        ASSERT_TRUE(script->Compile()) << row.language << ": " << script->ErrorText();
        EXPECT_THROW(script->Execute(), EkzScriptCancelled) << row.language;
        EXPECT_EQ(marks.Calls, 3) << row.language << ": statements ran on after the cancel";
        script->ResetCancel();
    }
}

namespace {

// Each call sleeps: a statement that takes a while, as a host call may.
struct TNaps {
    int Calls = 0;
    Variant Nap(TObject*, TClass, const String&, TkzMethodHelper*)
    {
        ++Calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Variant();
    }
};

} // namespace

TEST(ScriptLimits, PollsComeWhileSlowStatementsRun)
{
    // Two thousand slow statements come short of the count between two
    // polls; the host's poll handler, which cancels, must be called anyway.
    auto script = NewScript("ZivavaVazivi", "var i: Integer;\nbegin\n  for i := 1 to 2000 do Nap\nend.");
    TNaps naps;
    script->AddMethod("procedure Nap", TkzCallMethodEvent(&naps, &TNaps::Nap));
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    TCancelAtPoll cancel;
    script->OnPoll = TkzPollEvent(&cancel, &TCancelAtPoll::Poll);
    EXPECT_THROW(script->Execute(), EkzScriptCancelled);
    EXPECT_GE(cancel.Polls, 1);
    EXPECT_LT(naps.Calls, 2000);
}

TEST(ScriptLimits, LongFlatExpressionsCompileAndRun)
{
    // 6000 operators in one chain: some 25 KB of text per statement.
    const int kTerms = 6000;
    const String sum = Chain("0", {" + 2", " - 1"}, kTerms);
    const String mixed = Chain("1", {" * 1", " + 2", " - 1"}, kTerms);
    const String logicPascal = Chain("(n = 0)", {" or (n > 5)", " and (n < 1)"}, kTerms);
    const String logicC = Chain("(n == 0)", {" || (n > 5)", " && (n < 1)"}, kTerms);
    const String logicBasic = Chain("(n = 0)", {" Or (n > 5)", " And (n < 1)"}, kTerms);
    const String concatPascal = Chain("''", {" + 'x'"}, kTerms);
    const String concat = Chain("\"\"", {" + \"x\""}, kTerms);
    const struct {
        const char* language;
        String source;
    } rows[] = {
        {"ZivavaVazivi", "var n, x, y: Integer; b: Boolean; s: String;\nbegin\n  n := 0;\n  x := " + sum +
                             ";\n  y := " + mixed + ";\n  b := " + logicPascal + ";\n  s := " + concatPascal +
                             "\nend."},
        {"R++Urodav", "int n, x, y; bool b; string s;\n{\n  n = 0;\n  x = " + sum + ";\n  y = " + mixed +
                          ";\n  b = " + logicC + ";\n  s = " + concat + ";\n}"},
        {"JScript", "var n = 0;\nvar x = " + sum + ";\nvar y = " + mixed + ";\nvar b = " + logicC + ";\nvar s = " +
                        concat + ";\n"},
        {"DoradEruriv", "Dim n, x, y, b, s\nn = 0\nx = " + sum + "\ny = " + mixed + "\nb = " + logicBasic +
                            "\ns = " + concat + "\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RunProgram(row.language, row.source, "x=;y=;b=;s="),
                  "x=" + IntToStr(kTerms / 2) + ";y=" + IntToStr(1 + kTerms / 3) + ";b=True;s=" +
                      String(kTerms, 'x'))
            << row.language;
}

TEST(ScriptLimits, ValuesBeyondTheMemoryAreErrors)
{
    const struct {
        const char* source;
        const char* result;
    } rows[] = {
        {"var a: array[100000, 100000, 100000] of Integer;\nbegin end.",
         "compile error: Error creating variant or safe array at 1:"},
        // a declaration is refused beyond a quarter of a gigabyte, before it takes any
        {"var a: array[2000000000] of Integer;\nbegin end.", "compile error: Out of memory at 1:"},
        {"var a: array[1000000000] of Integer;\nbegin end.", "compile error: Out of memory at 1:"},
        {"var a: array[100000000] of Integer;\nbegin end.", "compile error: Out of memory at 1:"},
        {"var a: array[10, 1000, 1000] of Integer;\nbegin end.", "compile error: Out of memory at 1:"},
        {"var a: array[2000, 1000] of Integer;\nbegin a[1999, 999] := 1 end.", "ok"},
        // the same at run time, where the memory is refused at once
        {"var a: Variant;\nbegin\n  a := VarArrayCreate([0, 2000000000], 12)\nend.", "run error: Out of memory (3:3)"},
    };
    for (const auto& row : rows) {
        auto script = NewScript("ZivavaVazivi", row.source);
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result.substr(0, std::strlen(row.result)), row.result) << row.source;
    }
}

namespace {

// Used units named u1, u2, ... in one language: unit n counts itself in
// the host's Count and uses unit n + 1 while n < last (0: no end).
struct TUnitChain {
    const char* language;
    const char* uses; // %d: the next unit's number
    const char* body;
    int last = 0;
    // Unit cycleTo uses the unit of that number instead of the next.
    int cycleFrom = 0, cycleTo = 0;
    void Get(TkzScript*, const String& name, String& text)
    {
        const int n = StrToInt(name.substr(1));
        const int next = n == cycleFrom ? cycleTo : n + 1;
        text = last && n >= last ? String() : Format(uses, next) + "\r\n";
        text += body;
    }
};

const TUnitChain kUnitChains[] = {
    {"ZivavaVazivi", "uses 'u%d';", "begin Count := Count + 1 end."},
    {"R++Urodav", "#include \"u%d\"", "{ Count = Count + 1; }"},
    {"JScript", "import \"u%d\"", "Count = Count + 1;"},
    {"DoradEruriv", "Imports \"u%d\"", "Count = Count + 1\r\n"},
};

std::unique_ptr<TkzScript> ChainScript(TUnitChain& chain)
{
    const String text = Format(chain.uses, 1) + "\r\n" + chain.body;
    auto script = NewScript(chain.language, text);
    script->AddVariable("Count", "Integer", Variant(0));
    script->OnGetUnit = TkzGetUnitEvent(&chain, &TUnitChain::Get);
    return script;
}

} // namespace

TEST(ScriptLimits, ChainsOfUsedUnits)
{
    for (TUnitChain chain : kUnitChains) {
        // 3,000 units, each using the next: every one runs, the last first.
        chain.last = 3000;
        auto script = ChainScript(chain);
        EXPECT_EQ(CompileAndRun(*script), "ok") << chain.language;
        EXPECT_EQ(VariablesOf(*script, "Count="), "Count=3001") << chain.language;

        // A chain without an end stops at the room the stack has, naming the
        // unit and the place of its uses clause.
        chain.last = 0;
        script = ChainScript(chain);
        EXPECT_FALSE(script->Compile()) << chain.language;
        EXPECT_EQ(script->ErrorText(), "Program nested too deeply") << chain.language;
        EXPECT_EQ(script->ErrorLocation().rfind("1:", 0), 0u) << chain.language << script->ErrorLocation();
        EXPECT_GT(StrToInt(script->ErrorUnitName().substr(1)), 3000) << chain.language;

        // A unit that uses itself through others, or directly, is refused by
        // its name where the cycle closes.
        for (const auto& [from, to] : {std::pair{7, 5}, std::pair{4, 4}}) {
            chain.last = 10;
            chain.cycleFrom = from;
            chain.cycleTo = to;
            script = ChainScript(chain);
            EXPECT_FALSE(script->Compile()) << chain.language;
            EXPECT_EQ(script->ErrorText(), "Circular unit reference: 'u" + IntToStr(to) + "'") << chain.language;
            EXPECT_EQ(script->ErrorUnitName(), "u" + IntToStr(from)) << chain.language;
            EXPECT_EQ(script->ErrorLocation().rfind("1:", 0), 0u) << chain.language;
        }
    }
}

TEST(ScriptLimits, AHandlerRunningItsScriptAgainIsStoppedByTheDepthLimit)
{
    // A registered routine that runs the running script from its main block
    // nests runs without end; the run ends with the depth error and the
    // script can run again.
    struct THost {
        TkzScript* script = nullptr;
        int entered = 0;
        bool again = true;
        Variant Rerun(TObject*, TClass, const String&, TkzMethodHelper*)
        {
            ++entered;
            if (again)
                script->Execute();
            return Variant();
        }
    };
    const struct {
        const char* language;
        const char* source;
    } rows[] = {
        {"ZivavaVazivi", "begin Rerun end."},
        {"R++Urodav", "{ Rerun(); }"},
        {"JScript", "Rerun();"},
        {"DoradEruriv", "Rerun\r\n"},
    };
    for (const auto& row : rows) {
        THost host;
        auto script = NewScript(row.language, row.source);
        host.script = script.get();
        script->AddMethod("procedure Rerun", TkzCallMethodEvent(&host, &THost::Rerun));
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result.rfind("run error: Script routines nested too deeply", 0), 0u) << row.language << result;
        EXPECT_GT(host.entered, 100) << row.language;
        host.again = false;
        EXPECT_EQ(CompileAndRun(*script), "ok") << row.language;
        EXPECT_FALSE(script->Running()) << row.language;
    }
}

TEST(ScriptLimits, ManyDeclarationsCompile)
{
    // 100,000 variables in one section, then the first, a middle one and
    // the last used; a name given twice is still refused.
    const int kCount = 100000;
    String names;
    for (int i = 0; i < kCount; ++i)
        names += (i ? ", v" : "v") + IntToStr(i);
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "var " + names + ": Integer;\nbegin v0 := 1; v50000 := v0 + 1; v99999 := v50000 + 1 end.",
                         "v0=;v50000=;v99999="),
              "v0=1;v50000=2;v99999=3");
    EXPECT_EQ(RunProgram("ZivavaVazivi", "var " + names + ", v77777: Integer;\nbegin end.", "v0=")
                  .rfind("compile error: Identifier redeclared: 'v77777' at 1:", 0),
              0u);
    String dims;
    for (int i = 0; i < kCount; ++i)
        dims += "Dim d" + IntToStr(i) + "\r\n";
    EXPECT_EQ(RunProgram("DoradEruriv", dims + "d99999 = 7\r\nd0 = d99999 * 2\r\n", "d0=;d99999="),
              "d0=14;d99999=7");
}

TEST(ScriptLimits, TextsGrowByWhatIsAppended)
{
    // A text built by a chain of 20,000 appends in one expression, one built
    // by 5,000 statements that each append two texts to it, and one doubled
    // 16 times: what a run asks of the heap (the second, after the first has
    // built the expressions' code) stays within a small multiple of the
    // texts, where a copy per append would ask for some 400 MB.
    const int kTerms = 20000;
    const String chainPascal = Chain("s", {" + 'x'", " + t"}, kTerms);
    const String chainC = Chain("s", {" + \"x\"", " + t"}, kTerms);
    const String chainBasic = Chain("s", {" & \"x\"", " & t"}, kTerms);
    const struct {
        const char* language;
        String source;
    } rows[] = {
        {"ZivavaVazivi", "var s, t, u, d: String; i: Integer;\nbegin\n  t := 'y';\n  s := '';\n  s := " +
                             chainPascal + ";\n  u := '';\n  for i := 1 to 5000 do u := u + 'x' + t;\n"
                             "  d := 'ab';\n  for i := 1 to 16 do d := d + d\nend."},
        {"R++Urodav", "string s, t, u, d; int i;\n{\n  t = \"y\";\n  s = \"\";\n  s = " + chainC +
                          ";\n  u = \"\";\n  for (i = 1; i <= 5000; i++) u = u + \"x\" + t;\n"
                          "  d = \"ab\";\n  for (i = 1; i <= 16; i++) d = d + d;\n}"},
        {"JScript", "var s = \"\", t = \"y\";\ns = " + chainC +
                        ";\nvar u = \"\";\nfor (var i = 1; i <= 5000; i++) u = u + \"x\" + t;\n"
                        "var d = \"ab\";\nfor (i = 1; i <= 16; i++) d = d + d;\n"},
        {"DoradEruriv", "Dim s, t, u, d, i\nt = \"y\"\ns = \"\"\ns = " + chainBasic +
                            "\nu = \"\"\nFor i = 1 To 5000\n  u = u & \"x\" & t\nNext\n"
                            "d = \"ab\"\nFor i = 1 To 16\n  d = d & d\nNext\n"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        ASSERT_TRUE(script->Compile()) << row.language << script->ErrorText() << " at " << script->ErrorLocation();
        script->Execute();
        const long long before = AllocatedHeapBytes();
        script->Execute();
        const long long asked = AllocatedHeapBytes() - before;
        const String s = VarToStr(script->Find("s")->GetValue());
        const String u = VarToStr(script->Find("u")->GetValue());
        const String d = VarToStr(script->Find("d")->GetValue());
        ASSERT_EQ(s.size(), static_cast<size_t>(kTerms)) << row.language;
        EXPECT_EQ(s.substr(0, 4), "xyxy") << row.language;
        EXPECT_EQ(u.size(), 10000u) << row.language;
        EXPECT_EQ(u.substr(u.size() - 4), "xyxy") << row.language;
        EXPECT_EQ(d.size(), size_t(2) << 16) << row.language;
        EXPECT_EQ(d.substr(d.size() - 4), "abab") << row.language;
        EXPECT_LT(asked, 8 * static_cast<long long>(s.size() + u.size() + d.size())) << row.language << ": " << asked;
    }
}
