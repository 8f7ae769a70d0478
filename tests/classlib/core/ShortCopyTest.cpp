#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <windows.h>

#include "classlib/core/ShortCopy.h"

namespace {

// Copies every length up to 80 and the lengths of records and of the
// bound where the runtime takes over, at several alignments of both sides,
// into a buffer with guard bytes on both sides: the copy is exact and
// touches nothing beside it.
template <class Copy>
void ExpectExactCopies(Copy copy)
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (std::size_t n : {96, 222, 263, 1023, 1024, 1025, 1500})
        lengths.push_back(n);
    constexpr std::size_t kGuard = 40;
    const std::size_t longest = lengths.back();
    std::vector<unsigned char> source(longest + 16), target(longest + 2 * kGuard + 16);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    for (const std::size_t n : lengths) {
        for (std::size_t from = 0; from < 8; ++from) {
            for (std::size_t to = 0; to < 8; to += 3) {
                std::fill(target.begin(), target.end(), static_cast<unsigned char>(0xEE));
                copy(target.data() + kGuard + to, source.data() + from, n);
                for (std::size_t i = 0; i < target.size(); ++i) {
                    const bool inside = i >= kGuard + to && i < kGuard + to + n;
                    const unsigned char expected = inside ? source[from + i - kGuard - to] : 0xEE;
                    if (target[i] != expected) {
                        ADD_FAILURE() << "length " << n << ", from +" << from << " to +" << to << ": byte " << i
                                      << (inside ? " of the copy" : " beside the copy") << " is wrong";
                        return;
                    }
                }
            }
        }
    }
}

} // namespace

TEST(ShortCopy, CopyShortCopiesExactly)
{
    ExpectExactCopies([](void* d, const void* s, std::size_t n) { CopyShort(d, s, n); });
}

TEST(ShortCopy, CopyBytesCopiesExactly)
{
    ExpectExactCopies([](void* d, const void* s, std::size_t n) { CopyBytes(d, s, n); });
}

// The guard bytes above stand beside the target only: here both sides lie
// against pages that fault when touched, before and after, so that a copy
// reading or writing a word beyond either end of its buffer fails.
TEST(ShortCopy, CopiesTouchNothingBeyondEitherEnd)
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const auto fenced = [page]() {
        auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (base && VirtualProtect(base, page, PAGE_NOACCESS, &previous) &&
            VirtualProtect(base + 2 * page, page, PAGE_NOACCESS, &previous))
            return base + page;
        return static_cast<unsigned char*>(nullptr);
    };
    unsigned char* const source = fenced();
    unsigned char* const target = fenced();
    ASSERT_TRUE(source && target);
    for (std::size_t i = 0; i < page; ++i)
        source[i] = static_cast<unsigned char>(i * 13 + 5);
    for (std::size_t n = 0; n <= 1100; ++n) {
        for (const bool atEnd : {true, false}) {
            const std::size_t at = atEnd ? page - n : 0;
            std::memset(target, 0, page);
            CopyBytes(target + at, source + at, n);
            ASSERT_EQ(0, std::memcmp(target + at, source + at, n)) << "CopyBytes, length " << n;
            std::memset(target, 0, page);
            CopyShort(target + at, source + at, n);
            ASSERT_EQ(0, std::memcmp(target + at, source + at, n)) << "CopyShort, length " << n;
        }
    }
    VirtualFree(source - page, 0, MEM_RELEASE);
    VirtualFree(target - page, 0, MEM_RELEASE);
}
