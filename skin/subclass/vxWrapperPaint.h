#pragma once
// Steps the painting wrappers of buttons, statics and containers share.
// For their .cpp files only.
#include "vxSBUtils.h"

class TBitmap;
struct TsBackdrop;

// The wrapper's skin link is skinned by an active manager and the wrapper
// still stands before its window.
bool WrapperPaints(const TvxMainWnd* wrapper);
// The window's look changes under WM_SETREDRAW 0 (the system's control
// paints at once otherwise), then the wrapper repaints.
void PassOnQuietly(TvxMainWnd* wrapper, TMessage& message);
// A disabled control's cache moved towards what lies behind it: the
// backdrop's picture (at the wrapper's place in it) or its fill colour.
void BlendDisabled(TBitmap* cache, const TsBackdrop& backdrop, const TPoint& posInParent, int width, int height);
// The window's DC for a paint: the message's (print) DC or the window's
// own, released when the scope ends.
class TWrapperDC {
public:
    TWrapperDC(HWND wnd, NativeUInt messageDC, bool windowDC);
    ~TWrapperDC();
    TWrapperDC(const TWrapperDC&) = delete;
    TWrapperDC& operator=(const TWrapperDC&) = delete;
    HDC Handle() const { return dc_; }

private:
    HWND wnd_;
    HDC dc_;
    bool own_;
};
