#pragma once
// The frame of a skinned control painted from its section's border mask
// into its cache, a mask state stretched over a whole bitmap in nine parts
// (cutting the transparent corner pixels out of a window region), and the
// form classes that form skinning leaves alone.
#include "classlib/core/Types.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TStringList;
class TsCommonData;
struct TsMaskData;

// Paints the control's border for the state into its cache (a plain frame
// of frameWidth in the section's colour where the section has no border
// mask) and gives the rectangle inside it. With frameWidth above 0 the
// strips up to it are filled too and, when dc is not the cache's, copied
// there.
void PaintControlBorder(HDC dc, const TRect& r, int frameWidth, TsCommonData* data, int state, TRect& client);
// The mask state over the whole 32-bit bitmap: corners, sides (stretched
// when DrawMode bit 0 is set, else tiled) and, when asked and DrawMode bit 2
// is set, the centre. Borders wider than the bitmap shrink; key-colour
// corner pixels are left out and cut from the region when one is given.
void PaintMaskToFit(TBitmap* bmp, HRGN region, bool fillCentre, const TsMaskData& mask, int state);
// One piece of PaintMaskToFit: min(dst, src) in each direction.
void CopyMaskPiece(const TRect& dst, const TRect& src, bool corner, const TsMaskData& mask, HRGN region,
                   TBitmap* bmp);

// Sorted; "TApplication" and "TfcPopup" from the start.
TStringList* UnskinnedClassNames();
