#pragma once
// The window procedure every control with a skin link shares: the internal
// skin message's common answers and the link's flags kept right on moving,
// sizing, focus, mouse, visibility and enabling; and the copy of a control's
// cache image to the screen around its children.
#include "classlib/controls/Messages.h"
#include "classlib/graphics/GraphicsTypes.h"

class TsCommonData;
class TControl;
class TWinControl;

// True only when the message was the skin message and answered, or for
// WM_UPDATEUISTATE on a skinned control (the caller then drops it); the
// caller passes everything else on to its default handling.
bool CommonSkinWndProc(TMessage& message, TsCommonData* data);
// The internal skin message's common answers; true when the sub-command was
// answered (7, 10, 11, 19, 21 with a host control, 26, 34, 36, 37, 38).
bool CommonSkinCommand(TMessage& message, TsCommonData* data);

// Source's top-left corner is the position in the cache; the children that
// paint themselves opaquely (graphic ones, opaque ones) are left out.
void CopyCacheExcludingControls(TWinControl* control, TsCommonData* data, const TRect& source, int offsetY,
                                int offsetX, bool paintCorners, HDC dc, const TRect& clip);
void CopyCacheExcludingWindows(HWND wnd, TsCommonData* data, const TRect& source, int offsetY, int offsetX,
                               bool paintCorners, HDC dc, const TRect& clip);
