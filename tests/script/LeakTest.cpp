// Nothing stays allocated after a failed compile or a failed run: the test
// program counts the heap blocks it holds, and a script's whole life must
// end with the count it started with.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include "ScriptRunUtil.h"

namespace {

std::atomic<long> liveBlocks{0};

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    ++liveBlocks;
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    --liveBlocks;
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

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
    const long before = liveBlocks;
    life();
    return liveBlocks - before;
}

} // namespace

TEST(ScriptLeaks, FailedCompilesAndRunsLeaveNothing)
{
    // The count sees the program's allocations (the replacement is in use).
    const long start = liveBlocks;
    auto held = std::make_unique<TkzScript>();
    EXPECT_GT(liveBlocks - start, 0);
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
