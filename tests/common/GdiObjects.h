#pragma once
// How many GDI objects of one kind the process holds, for tests that look
// for handles left behind. Wine's GetGuiResources answers 0, so the count
// is read from the handle table the system maps into every process (the
// process block's GdiSharedHandleTable, entries of 24 bytes whose byte 14
// is the object's kind, 0 when free); where GetGuiResources answers, the
// total is compared instead.
// Include after classlib/core/WinApi.h.
#include <cstddef>
#include <cstdint>

// Object kinds as the table keeps them.
constexpr unsigned kGdiKindDC = 0x01, kGdiKindPalette = 0x08, kGdiKindFont = 0x0A, kGdiKindBitmap = 0x05;

inline std::size_t GdiObjectsOfKind(unsigned kind)
{
    if (const DWORD all = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return all;
    // The process block's address is at 0x60 in the 64-bit thread block, the
    // table's at 0xF8 in the process block.
    const auto* teb = reinterpret_cast<const std::uint8_t*>(NtCurrentTeb());
    const auto* peb = *reinterpret_cast<const std::uint8_t* const*>(teb + 0x60);
    const auto* table = *reinterpret_cast<const std::uint8_t* const*>(peb + 0xF8);
    if (!table)
        return 0;
    // Wine's table holds 16384 entries.
    std::size_t n = 0;
    for (std::size_t i = 0; i < 0x4000; ++i)
        n += table[i * 24 + 14] == kind;
    return n;
}
