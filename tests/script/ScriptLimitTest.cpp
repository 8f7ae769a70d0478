// Limits of a run: calls nested deeper than the stack allows end in a
// script error and leave the program running; a cancel flag set from
// outside stops a run that would never end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ScriptRunUtil.h"
#include "classlib/core/Conversions.h"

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
        {"var a: array[2000000000] of Integer;\nbegin end.", "compile error: Error creating variant or safe array at 1:"},
        {"var a: array[1000000000] of Integer;\nbegin end.", "compile error: Error creating variant or safe array at 1:"},
        // the same at run time, where the memory is refused at once
        {"var a: Variant;\nbegin\n  a := VarArrayCreate([0, 2000000000], 12)\nend.", "run error: Out of memory (3:3)"},
    };
    for (const auto& row : rows) {
        auto script = NewScript("ZivavaVazivi", row.source);
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result.substr(0, std::strlen(row.result)), row.result) << row.source;
    }
}
