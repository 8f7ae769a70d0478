#pragma once
// The image of a class-library tool button painted into a 32-bit bitmap of
// the button's size, for the tool-bar wrapper that draws the bar's buttons
// from the skin.
#include "classlib/controls/CustomDrawTypes.h"

class TBitmap;
class TToolBar;
class TToolButton;

// The number of images of a system image list (HIMAGELIST); 0 for none.
int GetImageCount(void* images);

// The button's image from the bar's lists for the custom-draw state: its
// hot image (when the bar's hot list has it) in any state but the normal
// one, else its image; moved down and right by one pixel while pressed or
// checked. Pixels of the list's background colour (0xFF00FF for none) are
// left out. Nothing without a list or for an index the list lacks.
void DrawToolButtonImage(TToolBar* bar, TToolButton* button, TCustomDrawState state, TBitmap* bmp);
