/*
 * Derives from a skin's mask and section tables the values that painting needs. The size of one
 * frame and one row of states comes from a mask's rectangle and its counts, and the border widths
 * fall back on that size when no width is set. Corner detection reads the pixels of the first
 * frame. Several entries may share one image, so the release functions compare pointers before
 * deleting.
 */
#include "sMaskData.h"

#include <algorithm>
#include <set>

#include "classlib/graphics/Bitmap.h"

// Props is a snapshot: a flat field changed later reaches it only when this runs again. The hot
// texture index is passed in because the flat fields hold just the normal one.
void TsGeneralData::SyncProps(Integer hotTextureIndex)
{
    TsGenState& normal = Props[0];
    normal.Color = Color;
    normal.FontColor = FontColor;
    normal.ContourLeft = ContourLeft;
    normal.ContourTop = ContourTop;
    normal.ContourRight = ContourRight;
    normal.ContourBottom = ContourBottom;
    normal.GradientPercent = GradientPercent;
    normal.GradientText = GradientText;
    normal.GradientSteps = GradientSteps;
    normal.ImagePercent = ImagePercent;
    normal.TextureIndex = TextureIndex;
    normal.GlowColor = GlowColor;
    normal.GlowSize = GlowSize;
    normal.Transparency = Transparency;
    if (States < 2) {
        Props[1] = normal;
        return;
    }
    TsGenState& hot = Props[1];
    hot.Color = HotColor;
    hot.FontColor = HotFontColor;
    hot.ContourLeft = HotContourLeft;
    hot.ContourTop = HotContourTop;
    hot.ContourRight = HotContourRight;
    hot.ContourBottom = HotContourBottom;
    hot.GradientPercent = HotGradientPercent;
    hot.GradientText = HotGradientText;
    hot.GradientSteps = HotGradientSteps;
    hot.ImagePercent = HotImagePercent;
    hot.TextureIndex = hotTextureIndex;
    hot.GlowColor = HotGlowColor;
    hot.GlowSize = HotGlowSize;
    hot.Transparency = HotTransparency;
}

Integer MaskFrameWidth(const TsMaskData& mask)
{
    // A damaged count has no frames rather than dividing by it.
    if (mask.ImageCount <= 0)
        return 0;
    // The division drops the remainder: 100 pixels for 3 frames give 33, and the last column
    // belongs to no frame.
    return mask.ImageCount == 1 ? mask.R.Width() : mask.R.Width() / mask.ImageCount;
}

Integer MaskStateHeight(const TsMaskData& mask)
{
    // -1 (and a damaged negative count) has no rows.
    if (mask.MaskType < 0)
        return 0;
    switch (mask.MaskType) {
    case 0:
        return mask.R.Height();
    case 1:
        return mask.R.Height() / 2;
    default:
        return mask.R.Height() / (mask.MaskType + 1);
    }
}

namespace {

Integer FirstPositive(Integer a, Integer b, Integer c) { return a > 0 ? a : b > 0 ? b : c; }

} // namespace

Integer MaskWidthLeft(TsMaskData& mask)
{
    // With a count of 0 MaskFrameWidth would return 0 and the last fallback would be lost. The
    // change stays in the caller's mask, so a later MaskWidthRight gains from it too.
    if (mask.ImageCount == 0)
        mask.ImageCount = 1;
    return FirstPositive(mask.WL, mask.BorderWidth, MaskFrameWidth(mask));
}

Integer MaskWidthRight(TsMaskData& mask) { return FirstPositive(mask.WR, mask.BorderWidth, MaskFrameWidth(mask)); }
Integer MaskWidthTop(TsMaskData& mask) { return FirstPositive(mask.WT, mask.BorderWidth, MaskStateHeight(mask)); }
Integer MaskWidthBottom(TsMaskData& mask) { return FirstPositive(mask.WB, mask.BorderWidth, MaskStateHeight(mask)); }

SmallInt DetectCornerType(TBitmap* masterBitmap, const TsMaskData& mask)
{
    if (mask.SectionName == "BUTTON_HUGE" && mask.PropertyName == "BORDERSMASK")
        return 2;
    if (mask.R.Height() == 0)
        return 0;
    TBitmap* image = mask.Bmp ? mask.Bmp : masterBitmap;
    if (!image || image->Empty() || image->PixelFormat() != pf32bit)
        return 0;
    // Corrupt counts in a skin text must not divide by zero.
    const Integer frames = mask.ImageCount > 0 ? mask.ImageCount : 1;
    // MaskType -1 would make the divisor 0, so it counts as one row. A height of 40 with MaskType
    // 1 gives 2 rows, the first 20 high.
    const Integer rows = mask.MaskType + 1 > 0 ? mask.MaskType + 1 : 1;
    const Integer right = mask.R.Left + mask.R.Width() / frames - mask.WR;
    const Integer bottom = mask.R.Top + mask.R.Height() / rows - mask.WB;
    // The scan never reaches the image's last column or row.
    const Integer maxX = image->Width() - 1, maxY = image->Height() - 1;
    // A corner without width or height gives an empty loop and so no key. The whole 32-bit value
    // is compared, so magenta with a non-zero alpha byte does not count.
    const auto hasKey = [&](Integer x0, Integer y0, Integer w, Integer h) {
        const Integer x1 = std::min(x0 + w, maxX), y1 = std::min(y0 + h, maxY);
        for (Integer y = std::max(y0, 0); y < y1; ++y) {
            const auto* row = static_cast<const Cardinal*>(image->ScanLine(y));
            for (Integer x = std::max(x0, 0); x < x1; ++x)
                if (row[x] == 0x00FF00FF)
                    return true;
        }
        return false;
    };
    if (hasKey(mask.R.Left, mask.R.Top, mask.WL, mask.WT) || hasKey(right, mask.R.Top, mask.WR, mask.WT) ||
        hasKey(mask.R.Left, bottom, mask.WL, mask.WB) || hasKey(right, bottom, mask.WR, mask.WB))
        return 1;
    return 0;
}

std::vector<TBitmap*> DistinctImages(const TsMaskArray& masks)
{
    // The set answers whether a pointer is new; the vector keeps the order of first appearance.
    std::vector<TBitmap*> images;
    std::set<TBitmap*> seen;
    for (const TsMaskData& m : masks)
        if (m.Bmp && seen.insert(m.Bmp).second)
            images.push_back(m.Bmp);
    return images;
}

void FreeMaskImages(TsMaskArray& masks)
{
    for (TBitmap* image : DistinctImages(masks))
        delete image;
}

void FreePatternImages(TsPatternArray& patterns)
{
    // The set compares addresses without following them, so entries whose image is already deleted
    // can still be checked.
    std::set<TGraphic*> seen;
    for (const TsPatternData& p : patterns)
        if (p.Image && seen.insert(p.Image).second)
            delete p.Image;
}
