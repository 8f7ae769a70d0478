// Steps shared by the painting wrappers of buttons, statics and containers.
#include "vxWrapperPaint.h"

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"

bool WrapperPaints(const TvxMainWnd* w)
{
    if (w->Destroyed || !w->SkinData || !w->SkinData->IsSkinned(false))
        return false;
    TsSkinManager* m = w->SkinData->GetSkinManager();
    return m && m->Active();
}

void PassOnQuietly(TvxMainWnd* w, TMessage& m)
{
    SendMessageA(w->Handle, WM_SETREDRAW, 0, 0);
    // The qualified call goes straight to the base class's handler, past the wrapper's own
    // override, so a wrapper can call this from its HandleMessage without coming back into itself.
    w->TvxMainWnd::HandleMessage(m);
    SendMessageA(w->Handle, WM_SETREDRAW, 1, 0);
}

void BlendDisabled(TBitmap* cache, const TsBackdrop& backdrop, const TPoint& pos, int width, int height)
{
    if (backdrop.Bmp) {
        // The wrapper's place is added to the backdrop's origin: X 10 and a position of 5 read the
        // picture from 15.
        const int x = backdrop.X + pos.X, y = backdrop.Y + pos.Y;
        BlendBitmapRect(cache, 0, 0, backdrop.Bmp, TRect(x, y, x + width, y + height), 0.4, KeyPixel);
    } else {
        FadeBitmapToColor(cache, ColorToRGB(backdrop.FillColor), 0.4);
    }
}

TWrapperDC::TWrapperDC(HWND wnd, NativeUInt messageDC, bool windowDC)
    : wnd_(wnd), dc_(reinterpret_cast<HDC>(messageDC)), own_(messageDC == 0)
{
    if (own_)
        dc_ = windowDC ? GetWindowDC(wnd) : GetDC(wnd);
}

TWrapperDC::~TWrapperDC()
{
    // Only a DC fetched by the constructor is released; one that came with the message stays with
    // its sender.
    if (own_ && dc_)
        ReleaseDC(wnd_, dc_);
}
