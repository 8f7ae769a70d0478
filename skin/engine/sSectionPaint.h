#pragma once
// Painting one state of a skin section into a 32-bit bitmap: its
// background (texture, gradient and colour over what lies behind, with the
// section's transparency), its corner images and its border mask; for a
// section by index or name, for a control's skin link, into a device
// context, and as one layer for the skinned scroll bars.
//
// State 0 takes the normal values, any other the HOT ones; every painter
// first limits the state to STATES - 1. Offset places the rectangle's
// origin relative to the backdrop's. A manager of none is the default one.
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"

class TBitmap;
class TControl;
class TsCommonData;
class TsSkinManager;

// customColour 0xFF00FF takes the skin's look; any other colour paints the
// state opaque in it.
void PaintSectionBackground(Integer sectionIndex, const String& sectionName, const TsBackdrop& backdrop, int state,
                            const TRect& rect, const TPoint& offset, TBitmap* bmp, TsSkinManager* manager,
                            Integer texture, Integer hotTexture, TColor customColour);
void PaintControlBackground(TsCommonData* data, const TsBackdrop& backdrop, int state, const TRect& rect,
                            const TPoint& offset, TBitmap* bmp);
void PaintSectionState(Integer sectionIndex, const String& sectionName, const TsBackdrop& backdrop, bool flag,
                       int state, const TRect& rect, const TPoint& offset, TBitmap* bmp, TsSkinManager* manager,
                       Integer texture, Integer hotTexture);
void PaintControlSection(TsCommonData* data, const TsBackdrop& backdrop, int state, const TRect& rect,
                         const TPoint& offset, TBitmap* bmp, bool cornersOverBackdrop);
// False when the parent is rebuilding its own image (nothing painted).
bool PaintWinControlSection(TsCommonData* data, TControl* parent, int state, const TRect& rect, const TPoint& offset,
                            TBitmap* bmp, bool cornersOverBackdrop);
void PaintSectionToDC(Integer sectionIndex, const String& sectionName, const TsBackdrop& backdrop, bool flag,
                      int state, const TRect& rect, const TPoint& offset, HDC dc, TsSkinManager* manager);
// The section found by name (else by the fallback name) over the whole
// bitmap, over what dc shows at source's corner when dc is given. Returns
// the index found (invalid when neither exists; nothing painted then).
Integer PaintSectionByName(TBitmap* bmp, const String& name, const String& fallback, int state,
                           TsSkinManager* manager, const TRect& source, TColor fillColour, HDC dc);
void PaintSectionOverBackdrop(Integer sectionIndex, Integer maskIndex, Integer texture, Integer hotTexture,
                              const String& sectionName, const TsBackdrop& backdrop, bool flag, int state,
                              const TRect& rect, const TPoint& offset, TBitmap* bmp, TsSkinManager* manager);
