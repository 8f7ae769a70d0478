#pragma once
// Texture fills of skin sections: a whole image tiled, a mask's texture
// laid out by fill mode, and a masked texture laid cell by cell over what
// lies behind.
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"
#include "sMaskData.h"

class TBitmap;
class TCanvas;
class TGraphic;

// Copies of the graphic from rect's top-left corner, covering it exactly;
// bitmaps by BitBlt, JPEG pictures drawn clipped to rect.
void TileGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic);
// Fills rect with the graphic when there is one, else with the mask's
// texture by mode (0-14). On return rect holds what the texture left for
// the colour, or (-1, -1, -1, -1) when nothing is left; without any source
// rect is left as it was.
void FillTexture(TCanvas* canvas, TRect& rect, TGraphic* graphic, const TsMaskData& mask, int mode);
// Cells of a master-bitmap texture with its mask in the lower half, over a
// 32-bit bitmap; modes 0 and 10.
void FillMaskedTexture(TBitmap* bmp, const TRect& rect, const TsBackdrop& backdrop, int mode, const TsMaskData& mask);
