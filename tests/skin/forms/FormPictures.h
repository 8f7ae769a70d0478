#pragma once
// Pictures of skinned forms and menus for the golden comparisons
// (tests/common/GoldenPicture.h); a differing picture is saved beside the
// build's pictures as "<name>-actual.png".
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/vxPNG.h"
#include "tests/skin/controls/GoldenPictures.h"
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

// The pictures hold captions and menu texts: they compare within the text
// tolerance.
inline void ExpectGolden(const String& name, const WindowPicture& picture)
{
    const String failure = CompareWithGolden(picture, name);
    EXPECT_EQ(failure, "") << name;
    if (!failure.empty())
        SavePng(String(XMLT_FORMS_PICTURE) + "-" + name + "-actual.png", picture);
}
