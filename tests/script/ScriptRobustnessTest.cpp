// Mutated and stress programs: whatever the text, compiling and running it
// ends in a result or in a script error, never in a crash or a hang. The
// mutations come from a fixed seed, so every run tries the same texts.
#include <gtest/gtest.h>

#include <cstdint>

#include "ScriptRunUtil.h"

namespace {

// The sources mix loops, branches and recursion so that a small edit can land in many kinds of
// construct. In the first one the For loop leaves s at 630 mod 7 = 0, so the case takes Fib(10) =
// 55.
const struct {
    const char* language;
    const char* source;
} kSeeds[] = {
    {"ZivavaVazivi",
     "var i, s: Integer; t: String; a: array[10] of Integer;\n"
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;\n"
     "procedure Fill(k: Integer); var j: Integer; begin for j := 0 to 9 do a[j] := j * k end;\n"
     "begin\n  s := 0; t := '';\n  for i := 1 to 20 do begin s := (s + i * 3) mod 7; t := t + Chr(65 + s) end;\n"
     "  Fill(3);\n  case s of 0: s := Fib(10); 1..3: s := a[2]; else s := Length(t) end;\n"
     "  try s := s div (s - s) except s := 1 end;\n  while s < 100 do s := s * 2 + 1;\n"
     "  repeat s := s - 7 until s < 0;\n  with TStringList.Create do try Add(t); s := Count finally Free end\nend."},
    {"R++Urodav",
     "int i, s; string t;\nint Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\n"
     "{\n  s = 0; t = \"\";\n  for (i = 1; i <= 20; i++) { s = (s + i * 3) % 7; t = t + \"x\"; }\n"
     "  switch (s) { case 0: { s = Fib(8); break; } default: s = 1; }\n  while (s < 100) s = s * 2 + 1;\n}"},
    {"JScript",
     "var s = 0, t = \"\";\nfunction Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\n"
     "for (var i = 1; i <= 20; i++) { s = (s + i * 3) % 7; t = t + \"y\"; }\n"
     "try { s = Fib(9) / (s - s); } except { s = -1; }\ndo { s = s + 3; } while (s < 50);"},
    {"DoradEruriv",
     "Dim i, s, t\nFunction Fib(n)\n  If n < 2 Then\n    Return n\n  End If\n  Return Fib(n - 1) + Fib(n - 2)\n"
     "End Function\ns = 0\nt = \"\"\nFor i = 1 To 20 Step 2\n  s = (s + i * 3) Mod 7\n  t = t & i\nNext\n"
     "Select Case s\n  Case 0:\n    s = Fib(7)\n  Case Else:\n    s = 2\nEnd Select\nWhile s < 100\n  s = s * 2 + 1\nWend\n"},
};

// A small deterministic generator (64-bit linear congruential).
class TRandom {
public:
    explicit TRandom(uint64_t seed) : state_(seed) {}
    uint32_t Next()
    {
        // The product wraps modulo 2^64, as unsigned arithmetic defines, so one seed gives the
        // same sequence everywhere. The shift drops the low bits, the weakest of such a generator,
        // and leaves 0 to 2^31 - 1.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    size_t Below(size_t n) { return n ? Next() % n : 0; }

private:
    uint64_t state_;
};

// Applies one edit, or two in about a third of the calls, the second to the result of the first.
// Adding or moving a draw from random changes the mutants that follow.
String Mutate(const String& text, TRandom& random)
{
    String s = text;
    const int edits = random.Below(3) == 0 ? 2 : 1;
    // A truncation or an erase can leave no text, and a further edit needs a character to start
    // from.
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = random.Below(s.size());
        const size_t length = 1 + random.Below(12);
        switch (random.Below(6)) {
        case 0: s.resize(at); break; // truncated
        case 1: s.erase(at, length); break;
        case 2: { // two pieces swapped
            const size_t other = random.Below(s.size());
            // With "abcdef", positions 4 and 1 and length 2, a = 1, b = 4 and n = 2, so "bc" and
            // "ef" change places and give "aefdbc". Capping n at b - a keeps the pieces from
            // overlapping; equal positions leave the text as it was.
            const size_t a = std::min(at, other), b = std::max(at, other);
            const size_t n = std::min(length, b - a);
            const String first = s.substr(a, n), second = s.substr(b, n);
            // The second piece may be cut short by the end of the text, so the tail starts after
            // its real size, not after n.
            s = s.substr(0, a) + second + s.substr(a + n, b - a - n) + first + s.substr(b + second.size());
            break;
        }
        case 3: // random bytes, any of the 256
        {
            String bytes;
            for (size_t i = 0; i < length; ++i)
                bytes += static_cast<char>(random.Below(256));
            s = s.substr(0, at) + bytes + s.substr(at);
            break;
        }
        case 4: { // a piece repeated
            const String piece = s.substr(random.Below(s.size()), length);
            s = s.substr(0, at) + piece + s.substr(at);
            break;
        }
        default: { // one token's characters replaced by punctuation
            static const char kPunctuation[] = "()[]{};:=+-*/<>.,'\"#&|!";
            // Overwrites 1 to 5 characters, as length is 1 to 12. The - 1 keeps the literal's
            // closing zero byte out of the choice.
            for (size_t i = at; i < s.size() && i < at + length / 3 + 1; ++i)
                s[i] = kPunctuation[random.Below(sizeof(kPunctuation) - 1)];
        }
        }
    }
    return s;
}

// Stops runs that would not end: the cancel flag, after a few polls.
struct TRunBudget {
    int Polls = 0;
    // The fifth call and each later one cancel. A mutant may need this: the seeds' loop s = s * 2
    // + 1 while s < 100 never ends once s is -1.
    void Poll(TkzScript* sender)
    {
        if (++Polls > 4)
            sender->Cancel();
    }
};

enum TOutcome { oCompileError, oRan, oRunError };

// One script serves many programs, cleared between them as a host does.
TOutcome Try(TkzScript& script, const String& language, const String& source)
{
    script.Clear();
    // The program before may have been cancelled by its budget, and that request must not stop
    // this one.
    script.ResetCancel();
    script.SetSyntaxType(language);
    script.Lines()->SetText(source);
    TRunBudget budget;
    // Set on every call, because the budget is a local of this call and its count has to start at
    // 0.
    script.OnPoll = TkzPollEvent(&budget, &TRunBudget::Poll);
    if (!script.Compile())
        return oCompileError;
    try {
        script.Execute();
    } catch (const Exception&) {
        return oRunError;
    }
    return oRan;
}

} // namespace

TEST(ScriptRobustness, MutatedProgramsEndInResultsOrErrors)
{
    TRandom random(20261212);
    int outcomes[3] = {};
    auto script = NewScript("ZivavaVazivi", String());
    for (const auto& seed : kSeeds) {
        {
            // The unmutated seed runs in a script of its own first; if it fails, the ASSERT ends
            // the whole test before any of its mutants is tried.
            auto script = NewScript(seed.language, seed.source);
            ASSERT_EQ(CompileAndRun(*script), "ok") << seed.source;
        }
        for (int i = 0; i < 300; ++i) {
            const String mutant = Mutate(seed.source, random);
            SCOPED_TRACE(mutant);
            ++outcomes[Try(*script, seed.language, mutant)];
        }
    }
    // The mutants reach all three ends, so the run roads were walked too.
    EXPECT_GT(outcomes[oCompileError], 0);
    EXPECT_GT(outcomes[oRan], 0);
    EXPECT_GT(outcomes[oRunError], 0);
    std::printf("mutants: %d compile errors, %d ran, %d run errors\n", outcomes[oCompileError], outcomes[oRan],
                outcomes[oRunError]);
}

TEST(ScriptRobustness, StressPrograms)
{
    // The brackets balance, as do the begin and end words below, so these rows test nesting depth
    // and not a missing end.
    const String deepBrackets = String(10000, '(') + "1" + String(10000, ')');
    String deepBlocks;
    for (int i = 0; i < 10000; ++i)
        deepBlocks += "begin ";
    for (int i = 0; i < 10000; ++i)
        deepBlocks += "end ";
    // 1 << 20 is 1,048,576 characters, so the row that joins two of these literals builds a string
    // of 2,097,152.
    const String bigLiteral = "'" + String(1 << 20, 'z') + "'";
    const struct {
        const char* language;
        String source;
        TOutcome outcome;
    } rows[] = {
        {"ZivavaVazivi", "var x: Integer; begin x := " + deepBrackets + " end.", oCompileError},
        {"ZivavaVazivi", "begin " + deepBlocks + "end.", oCompileError},
        {"JScript", "var x = " + String(10000, '[') + ";", oCompileError},
        {"ZivavaVazivi", "var s: String; begin s := " + bigLiteral + " + " + bigLiteral + " end.", oRan},
        {"DoradEruriv", "Dim s\ns = \"" + String(1 << 20, 'q') + "\"\n", oRan},
        {"ZivavaVazivi", String(1 << 20, ' ') + "begin end.", oRan},
        {"R++Urodav", String(200000, ';'), oCompileError},
    };
    // Rows that must run come after rows that must not compile, so they also show that the script
    // stays usable after an error.
    auto script = NewScript("ZivavaVazivi", String());
    for (const auto& row : rows)
        EXPECT_EQ(Try(*script, row.language, row.source), row.outcome) << row.language << ": " << row.source.substr(0, 60);
}
