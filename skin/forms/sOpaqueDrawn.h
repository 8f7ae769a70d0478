#pragma once
// GDI leaves the alpha byte of a 32-bit bitmap at 0 where it draws. The
// frame cache must stay opaque: this guard notes a rectangle's pixels when
// made and, when it goes, makes opaque every pixel a GDI call changed and
// gives the others back as they were.
#include <vector>

#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;

class TOpaqueWhereDrawn {
public:
    TOpaqueWhereDrawn(TBitmap* bmp, const TRect& r);
    ~TOpaqueWhereDrawn();
    TOpaqueWhereDrawn(const TOpaqueWhereDrawn&) = delete;
    TOpaqueWhereDrawn& operator=(const TOpaqueWhereDrawn&) = delete;

private:
    TBitmap* bmp_;
    TRect r_;
    std::vector<Cardinal> saved_;
};
