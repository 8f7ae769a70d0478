/*
 * Hands out memory from one 16 MiB block above 4 GiB, reserved on first use. Under a lock each
 * request moves a single mark forward, and nothing is given back, so no address is handed out
 * twice.
 */
#include "HighAddress.h"

#include <cstdint>
#include <mutex>
#include <new>

#include "classlib/core/WinApi.h"

namespace {
constexpr std::size_t kArenaSize = 16 << 20;

struct Arena {
    char* base = nullptr;
    std::size_t used = 0;
    std::mutex lock;

    Arena()
    {
        // Addresses whose upper half is set and whose lower half alone
        // would name other memory; the first one free is taken.
        const std::uint64_t candidates[] = {0x0000012345670000ull, 0x000007E5A1230000ull, 0x00003FEDCBA90000ull};
        for (std::uint64_t at : candidates) {
            void* p = VirtualAlloc(reinterpret_cast<void*>(at), kArenaSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            if (p) {
                base = static_cast<char*>(p);
                break;
            }
        }
    }
};

Arena& TheArena()
{
    static Arena arena;
    return arena;
}
} // namespace

void* HighAlloc(std::size_t size)
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> guard(a.lock);
    // Round up to a multiple of 16 to keep objects aligned: 20 used bytes give (20 + 15) & ~15 =
    // 32.
    std::size_t start = (a.used + 15) & ~std::size_t(15);
    if (!a.base || start + size > kArenaSize)
        throw std::bad_alloc();
    a.used = start + size;
    return a.base + start;
}

bool IsAboveFourGiB(const void* address)
{
    return reinterpret_cast<std::uintptr_t>(address) > 0xFFFFFFFFull;
}
