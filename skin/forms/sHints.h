#pragma once
// The hints of the skinned title: a user title button's and a title-bar
// item's hint text shown in a hint window near the mouse.
#include "classlib/graphics/GraphicsTypes.h"

class THintWindow;
class TComponent;

// A hint window with the text, 8 pixels right of and 16 below the cursor,
// moved back into area (screen coordinates) where it would pass its right
// or bottom edge, topmost and shown without activation (faded in when the
// system fades its tooltips and the text is short). The caller frees it.
THintWindow* ShowSkinHint(const String& hint, TComponent* owner, const TRect& area);
