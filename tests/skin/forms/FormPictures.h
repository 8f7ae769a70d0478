#pragma once
// Pictures of skinned forms and menus for the golden comparisons:
// XMLT_REGENERATE_GOLDEN=1 writes them anew instead of comparing (on
// purpose only, and looked at once by eye); a differing picture is saved
// beside the build's pictures as "<name>-actual.png".
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/vxPNG.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormFixture.h"


// Pixels outside the window region show whatever lies behind: they are
// blanked so that pictures compare.
inline WindowPicture InsideRegion(HWND wnd, WindowPicture picture, int rows = -1)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool hasRegion = GetWindowRgn(wnd, region) != ERROR;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (hasRegion && !PtInRegion(region, x, y))
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = 0;
    DeleteObject(region);
    if (rows >= 0 && rows < picture.height) {
        picture.height = rows;
        picture.pixels.resize(static_cast<std::size_t>(rows) * picture.width);
    }
    return picture;
}

inline WindowPicture LoadPng(const String& path)
{
    TMemoryStream stream;
    const String bytes = ReadFileBytes(path);
    stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    TPNGGraphic png;
    png.LoadFromStream(&stream);
    png.SetPixelFormat(pf32bit);
    WindowPicture p;
    p.width = png.Width();
    p.height = png.Height();
    for (int y = 0; y < p.height; ++y) {
        const auto* row = static_cast<const Cardinal*>(png.ScanLine(y));
        p.pixels.insert(p.pixels.end(), row, row + p.width);
    }
    return p;
}

// Frames, masks and glyphs compare exactly; caption text may differ by a
// few steps per channel where the font's smoothing does.
inline void ExpectGolden(const String& name, const WindowPicture& picture)
{
    const String path = String(XMLT_TEST_DATA) + "/golden/" + name + ".png";
    if (std::getenv("XMLT_REGENERATE_GOLDEN")) {
        SavePng(path, picture);
        return;
    }
    ASSERT_TRUE(FileExists(path)) << path << " is missing; regenerate with XMLT_REGENERATE_GOLDEN=1";
    const WindowPicture golden = LoadPng(path);
    ASSERT_EQ(golden.width, picture.width) << name;
    ASSERT_EQ(golden.height, picture.height) << name;
    int differing = 0;
    for (int y = 0; y < golden.height; ++y)
        for (int x = 0; x < golden.width; ++x) {
            const Cardinal a = golden.At(x, y), b = picture.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF)) > 8) {
                    ++differing;
                    break;
                }
        }
    EXPECT_EQ(0, differing) << name << ": pixels differ from the golden picture";
    if (differing)
        SavePng(String(XMLT_FORMS_PICTURE) + "-" + name + "-actual.png", picture);
}

