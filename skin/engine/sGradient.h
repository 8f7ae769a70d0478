#pragma once
// Gradients of skin sections: the GRADIENTDATA text parsed into steps and
// painted into 32-bit bitmaps (blue, green, red, alpha bytes). Bitmaps of
// other formats are left alone.
#include "classlib/graphics/GraphicsTypes.h"
#include "sConst.h"

class TBitmap;

// Words at ';' make groups of five: colour 1, colour 2, percent, mode and
// one unread word. Raises EConvertError for a word that is no integer.
void ParseGradientData(const String& text, TsGradArray& steps);
void PaintGradient(TBitmap* bmp, const TRect& rect, const TsGradArray& steps);
// A vertical or horizontal gradient mixed with a texture tiled from the
// bitmap's origin; textureWeight (0..255) is the texture's share.
void PaintGradientTextured(TBitmap* bmp, const TRect& rect, const TsGradArray& steps, TBitmap* source,
                           const TRect& sourceRect, int textureWeight, Byte alpha);
// Whether the system's triangle-gradient entry point was found (meshes
// paint nothing without it).
bool GradientFillAvailable();
