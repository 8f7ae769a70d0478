#pragma once
// Golden pictures of skinned controls: what a window painted must equal the
// picture kept in the tests' data (see tests/common/GoldenPicture.h).
#include <gtest/gtest.h>

#include "ControlPictures.h"
#include "tests/common/GoldenPicture.h"

inline GoldenPixels ToGoldenPixels(const WindowPicture& picture)
{
    GoldenPixels pixels;
    pixels.width = picture.width;
    pixels.height = picture.height;
    pixels.pixels.reserve(picture.pixels.size());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            pixels.pixels.push_back(picture.At(x, y));
    return pixels;
}

// Empty when the picture matches; otherwise what differs. The controls'
// pictures hold their captions and texts: they compare within the text
// tolerance.
inline String CompareWithGolden(const WindowPicture& picture, const String& name)
{
    String path = XMLT_TEST_DATA;
    path.append("/golden/").append(name).append(".png");
    return CompareWithGoldenPng(path, ToGoldenPixels(picture), kGoldenTextTolerance);
}
