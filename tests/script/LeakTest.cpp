// Nothing stays allocated after a failed compile or a failed run: the test
// program counts the heap blocks it holds (HeapCount.h), and a script's
// whole life must end with the count it started with.
#include <gtest/gtest.h>

#include <memory>
#include "HeapCount.h"
#include "ScriptRunUtil.h"

namespace {

// The blocks a script's whole life leaves behind. Run once before to fill
// the caches that live as long as the program (languages, pools, locale).
long BlocksLeftBy(const char* language, const char* source)
{
    auto life = [&] {
        auto script = NewScript(language, source);
        CompileAndRun(*script);
    };
    life();
    const long before = LiveHeapBlocks();
    life();
    return LiveHeapBlocks() - before;
}

} // namespace

TEST(ScriptLeaks, FailedCompilesAndRunsLeaveNothing)
{
    // The count sees the program's allocations (the replacement is in use).
    const long start = LiveHeapBlocks();
    auto held = std::make_unique<TkzScript>();
    EXPECT_GT(LiveHeapBlocks() - start, 0);
    held.reset();

    const struct {
        const char* language;
        const char* source;
    } rows[] = {
        // compile errors after routines, variables, arrays and expressions were built
        {"ZivavaVazivi",
         "var a: array[3] of Integer; s: String = 'x';\n"
         "function F(n: Integer): Integer; begin Result := n + Nobody end;\nbegin a[0] := 1 end."},
        {"ZivavaVazivi", "var i: Integer;\nbegin if i > 1 then i := 'a' else i := 2 end."},
        {"JScript", "function F(x) { return x * 2; }\nvar y = F(2);\nif (y) { function G() { } }"},
        {"ZivavaVazivi", "var i: Integer;\nbegin i := 1 +\nend."},
        // run errors inside a recursion, a try-finally, a late binding and a string index
        {"ZivavaVazivi",
         "function F(n: Integer): Integer; begin if n = 0 then RaiseException('deep'); try Result := F(n - 1)"
         " finally Result := 0 end end;\nvar r: Integer;\nbegin r := F(5) end."},
        {"ZivavaVazivi", "var v: Variant;\nbegin v := 'text'; v.Caption := 'x' end."},
        {"ZivavaVazivi", "var s: String;\nbegin s := 'ab'; s := s[9] end."},
        // and a good program, for comparison
        {"DoradEruriv", "Dim i, s\nFor i = 1 To 10\n  s = s & i\nNext\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BlocksLeftBy(row.language, row.source), 0) << row.source;
}
