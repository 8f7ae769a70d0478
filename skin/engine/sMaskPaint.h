#pragma once
// Painting of skin masks: nine-part frames stretched or tiled over any
// rectangle, single glyphs, the restoring of transparent corners and the
// disabled look. Targets are 32-bit bitmaps.
//
// A mask is transparent by the key colour 0xFF00FF (MaskType 0) or carries
// a mask layer: for every MaskType above 0 the layer lies MaskStateHeight
// rows below the image it belongs to (for MaskType 1 the lower half of the
// mask rectangle), and each of its channel values m keeps m/256 of the
// target: ((target - image) m + image 256) >> 8. Image pixels of the key
// colour stay transparent either way.
#include <functional>

#include "classlib/core/Sets.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"
#include "sMaskData.h"

class TBitmap;
class TWinControl;
class TsCommonData;
class TsSkinManager;

XMLT_ENUM(TsDisabledKindItem, dkBlended, dkGrayed)
XMLT_SET(TsDisabledKind, TsDisabledKindItem)

// Rows between an image row of the mask and its mask-layer row; 0 for key-colour masks.
int MaskLayerOffset(const TsMaskData& mask);
// The bitmap the mask's rectangle lies in: its own, else its manager's master bitmap.
TBitmap* MaskSource(const TsMaskData& mask);

// Cuts a w x h block at (dx, dy) of dst from (sx, sy) of src to both
// bitmaps, the mask-layer rows layerOffset below included; false when
// nothing is left.
bool ClipLayeredBlock(int& dx, int& dy, int& sx, int& sy, int& w, int& h, TBitmap* dst, TBitmap* src, int layerOffset);

// The nine pieces of a frame mask laid over r for one state, in painting
// order. Tiled pieces come one tile at a time; a stretched side or centre
// comes once with its whole target. Corners have isCorner set.
struct TsMaskPiece {
    TRect Source; // in the mask's bitmap (right and bottom exclusive)
    TRect Target;
    bool IsCorner = false;
    bool IsCentre = false;
    bool Stretched = false;
    bool Tiled = false; // the piece repeats over the whole target (asked with wholeTiles)
};
// False when nothing is painted (state 0 of a DrawMode-2 mask, r below 2
// pixels, no manager, borders larger than the frame). With wholeTiles a
// tiled side or centre comes once, its target the whole area.
bool LayMaskPieces(const TRect& r, int state, const TsMaskData& mask, const std::function<void(const TsMaskPiece&)>& piece,
                   bool wholeTiles = false);

// Covers target with copies of the piece from its top-left corner: one
// copy, then the laid area doubled, so a large area takes few copies.
void TileByDoubling(HDC dc, const TRect& target, HDC src, const TRect& piece);
void PaintMaskRect(TBitmap* bmp, const TRect& r, bool flag, TsSkinManager* manager, bool cornersOverBackdrop,
                   int state, const TsMaskData& mask, const TsBackdrop& backdrop);
void DrawMaskGlyph(TBitmap* bmp, const TPoint& p, int state, const TsBackdrop& backdrop, const TsMaskData& mask,
                   int mode);
// Corners: 1 top-left, 2 bottom-left, 4 top-right, 8 bottom-right.
void RestoreControlCorners(TsCommonData* data, int state, Byte corners);
void RestoreTransparentPixels(TBitmap* bmp, TBitmap* source, const TRect& r, int position, TsSkinManager* manager,
                              Integer maskIndex, const TRect& sourcePos);
void ApplyDisabledLook(TBitmap* bmp, TsDisabledKind kind, TWinControl* parent, const TPoint& offset,
                       const TsBackdrop& backdrop);
void StretchWithMask(int dstX, int dstY, int dstW, bool isCentre, int maskOffset, TBitmap* src, TBitmap* dst,
                     int srcH, int srcW, int srcY, int srcX, int dstH);
// A stretched side or centre piece with its mask layer: every target pixel
// := the rule of (target, image, layer), row by row, from the nearest source pixel, or from
// pieces resampled with the filters where the piece shrinks one way only
// or is a centre. The caller checks both rectangles against the bitmaps.
// A rule applied to count pixels of a row at once.
using TsMaskRowRule = void (*)(Cardinal* target, const Cardinal* image, const Cardinal* layer, int count);
void StretchMaskedPiece(const TRect& target, const TRect& source, bool isCentre, int maskOffset, TBitmap* src,
                        TBitmap* dst, TsMaskRowRule rule, int imageFilter, int layerFilter);
// The stretching step of both frame painters with their rule: checks, the
// 1 x 1 centre, then StretchMaskedPiece (a plain StretchBlt without a layer).
void StretchWithRule(const TRect& target, const TRect& source, bool isCentre, int maskOffset, TBitmap* src,
                     TBitmap* dst, TsMaskRowRule rule, int imageFilter, int layerFilter);
// What differs between the opaque and the alpha frame painter: layered
// corners and tiles, key-colour corners, and the rule and filters of
// stretched layered pieces. Key-colour sides and centres are copied alike.
struct TsMaskPainters {
    std::function<void(const TsMaskPiece&, TBitmap* src, int layerOffset)> Layered;
    std::function<void(const TsMaskPiece&, TBitmap* src)> KeyCorner;
    TsMaskRowRule Rule = nullptr;
    int ImageFilter = 6, LayerFilter = 6;
};
void PaintMaskPieces(TBitmap* bmp, const TRect& r, int state, const TsMaskData& mask, const TsMaskPainters& painters);
void BlendMaskCell(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, const TsMaskData& mask,
                   const TsBackdrop& backdrop);
