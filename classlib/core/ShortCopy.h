#pragma once
// Copies of a few bytes without a call into the runtime: element names and
// field texts are mostly shorter than 32 bytes, records a few hundred, and
// the runtime's copy costs more than such a copy by its call and its
// choice of a road for the length alone.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace short_copy {

struct Bytes16 {
    std::uint64_t Low, High;
};

// The n bytes at s to d, sizeof(T) <= n <= 2 * sizeof(T): the first and
// the last sizeof(T) of them, overlapping.
template <class T>
inline void MoveEnds(char* d, const char* s, std::size_t n)
{
    T head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + n - sizeof tail, &tail, sizeof tail);
}

} // namespace short_copy

// The n bytes at s to d (not overlapping): up to 32 by two overlapping
// moves of the widest size that fits, more by the runtime's copy.
inline void CopyShort(void* to, const void* from, std::size_t n)
{
    char* d = static_cast<char*>(to);
    const char* s = static_cast<const char*>(from);
    if (n > 32) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        short_copy::MoveEnds<short_copy::Bytes16>(d, s, n);
    } else if (n >= 8) {
        short_copy::MoveEnds<std::uint64_t>(d, s, n);
    } else if (n >= 4) {
        short_copy::MoveEnds<std::uint32_t>(d, s, n);
    } else if (n > 0) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

// The n bytes at s to d (not overlapping), for copies of up to a few
// hundred bytes (a field, a record image): 32 at a time, the last 32
// overlapping the ones before; longer copies go to the runtime.
inline void CopyBytes(void* to, const void* from, std::size_t n)
{
    constexpr std::size_t kInlineLimit = 1024;
    if (n <= 32 || n > kInlineLimit) {
        CopyShort(to, from, n);
        return;
    }
    char* d = static_cast<char*>(to);
    const char* s = static_cast<const char*>(from);
    for (std::size_t i = 0; i + 32 < n; i += 32)
        short_copy::MoveEnds<short_copy::Bytes16>(d + i, s + i, 32);
    short_copy::MoveEnds<short_copy::Bytes16>(d + n - 32, s + n - 32, 32);
}
