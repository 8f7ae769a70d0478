#pragma once
// Golden pictures: what a test drew must equal the picture kept in the
// tests' data as PNG. XMLT_REGENERATE_GOLDEN=1 writes them anew instead (on
// purpose only, and looked at before they are committed); a failing
// comparison never overwrites one.
#include <cstdint>
#include <vector>
#include "classlib/core/Types.h"

struct GoldenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first
};

// Text is drawn with the test prefix's substituted fonts: a channel may
// differ by this much where their smoothing does.
inline constexpr int kGoldenTextTolerance = 8;

// Whether the run writes golden pictures instead of comparing them.
bool RegeneratingGolden();

// The picture as a PNG file, and back (false when it cannot be read).
void SaveGoldenPng(const String& path, const GoldenPixels& picture);
bool LoadGoldenPng(const String& path, GoldenPixels& picture);

// Empty when the picture matches the golden one at path within tolerance
// per channel; otherwise what differs. When regenerating, writes it there.
String CompareWithGoldenPng(const String& path, const GoldenPixels& picture, int tolerance);
