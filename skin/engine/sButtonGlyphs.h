#pragma once
// The glyph of a skinned bit or speed button for its current state (its
// glyph bitmap of several frames, or an image of its image list, with
// blend, grey and reflection), and the image of a class-library tool button
// painted into a 32-bit bitmap of the button's size for the tool-bar wrapper.

#include "classlib/controls/CustomDrawTypes.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sGraphUtils.h"

class TBitmap;
class TCanvas;
class TCustomImageList;
class TsCommonData;
class TToolBar;
class TToolButton;

// What a button tells the glyph painter about itself; the buttons live
// above the engine, so they hand their properties over.
struct TsButtonGlyph {
    // The glyph bitmap; it may be changed (made device-independent, and 24
    // bits when it is 32 bits without any alpha) with its change notice held.
    TBitmap* Glyph = nullptr;
    int NumGlyphs = 1;
    // The image list (an alpha list, or any other; a system list is given
    // through a list that adopted it).
    TCustomImageList* Images = nullptr;
    int ImageIndex = -1;
    int Blend = 0; // percent of see-through in the normal state
    bool Grayed = false;
    TsDisabledGlyphKind DisabledGlyphKind{dgBlended};
    bool Reflected = false;
    bool Enabled = true;
    bool Down = false;
    // The button's skin link: whether it is skinned, hot, its section's
    // colour and its cache bitmap.
    TsCommonData* SkinData = nullptr;
    TRect GlyphRect{};
    int State = 0; // 0 normal, 1 hot, 2 pressed, 3 default
    int Width = 0, Height = 0; // the button's size
};

// The number of images of a list; 0 for none.
int GetImageCount(TCustomImageList* images);

// Paints the button's glyph for its state onto the canvas, or into its skin
// link's cache bitmap when there is no canvas. Nothing for an empty glyph
// without a usable image.
void DrawButtonGlyph(TsButtonGlyph& button, TCanvas* canvas);

// The button's image from the bar's lists for the custom-draw state: its
// hot image (when the bar's hot list has it) in any state but the normal
// one, else its image; moved down and right by one pixel while pressed or
// checked. Pixels of the list's background colour (0xFF00FF for none) are
// left out. Nothing without a list or for an index the list lacks.
void DrawToolButtonImage(TToolBar* bar, TToolButton* button, TCustomDrawState state, TBitmap* bmp);
