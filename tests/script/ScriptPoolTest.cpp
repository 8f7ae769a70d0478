// The block pool of compiled objects and intermediate trees: memory freed by
// blocks of one size is taken again by blocks of another, so a compile's
// freed tree items make room for its compiled objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include "script/kz_ipool.h"

TEST(ScriptPool, MemoryFreedByOneSizeServesAnother)
{
    constexpr std::size_t kSmall = 112, kLarge = 240;
    std::vector<void*> small;
    for (int i = 0; i < 6000; ++i) {
        small.push_back(kzPoolTake(kSmall));
        std::memset(small.back(), 0x5A, kSmall);
    }
    const auto low = reinterpret_cast<std::uintptr_t>(*std::min_element(small.begin(), small.end()));
    const auto high = reinterpret_cast<std::uintptr_t>(*std::max_element(small.begin(), small.end())) + kSmall;
    for (void* p : small)
        kzPoolGive(p, kSmall);

    std::vector<void*> large;
    int inFreedMemory = 0;
    for (int i = 0; i < 2000; ++i) {
        void* p = kzPoolTake(kLarge);
        std::memset(p, 0xA5, kLarge);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        inFreedMemory += at >= low && at + kLarge <= high;
        large.push_back(p);
    }
    // Whole chunks of the small blocks came free; only a few partly used
    // ones (shared with blocks taken elsewhere) may stay with their size.
    EXPECT_GE(inFreedMemory, 1500);

    // Blocks given back in any order are taken again, each once.
    std::reverse(large.begin(), large.end());
    for (void* p : large)
        kzPoolGive(p, kLarge);
    std::vector<void*> again;
    for (int i = 0; i < 2000; ++i)
        again.push_back(kzPoolTake(kLarge));
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
    for (void* p : again)
        kzPoolGive(p, kLarge);
}
