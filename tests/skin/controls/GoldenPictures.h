#pragma once
// Golden pictures of skinned controls: what a window painted must equal the
// picture kept in the tests' data. XMLT_REGENERATE_GOLDEN=1 writes them anew
// instead (on purpose only, and looked at before they are committed); a
// failing comparison never overwrites one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "classlib/core/Files.h"
#include "classlib/graphics/Bitmap.h"
#include "ControlPictures.h"

// Text is drawn with the test prefix's substituted fonts: channels may
// differ a little where anti-aliasing does; frames and glyphs do not.
inline constexpr int kGoldenTolerance = 16;

inline String GoldenPath(const String& name) { return String(XMLT_TEST_DATA) + "/golden/" + name + ".bmp"; }

// Empty when the picture matches; otherwise what differs.
inline String CompareWithGolden(const WindowPicture& picture, const String& name)
{
    const String path = GoldenPath(name);
    if (std::getenv("XMLT_REGENERATE_GOLDEN")) {
        TBitmap bmp;
        bmp.SetPixelFormat(pf32bit);
        bmp.SetSize(picture.width, picture.height);
        // Opaque, as the screen shows it.
        for (int y = 0; y < picture.height; ++y) {
            auto* row = static_cast<std::uint32_t*>(bmp.ScanLine(y));
            for (int x = 0; x < picture.width; ++x)
                row[x] = picture.At(x, y) | 0xFF000000;
        }
        bmp.SaveToFile(path);
        return {};
    }
    if (!FileExists(path))
        return path + " is missing; regenerate with XMLT_REGENERATE_GOLDEN=1";
    TBitmap golden;
    golden.LoadFromFile(path);
    if (golden.Width() != picture.width || golden.Height() != picture.height)
        return name + ": the size differs from the golden picture";
    golden.SetPixelFormat(pf32bit);
    int differing = 0;
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = static_cast<const std::uint32_t*>(golden.ScanLine(y));
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t a = row[x], b = picture.At(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kGoldenTolerance) {
                    ++differing;
                    break;
                }
        }
    }
    return differing ? name + ": " + std::to_string(differing) + " pixels differ from the golden picture" : String();
}
