#pragma once
// Small painting helpers the control wrappers share; for their .cpp files
// only (it includes the system's headers through WinApi.h).
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sSkinManager.h"

namespace vxpaint {

// The data's manager has an active skin: the wrapper paints; otherwise the
// control paints as its own.
inline bool SkinActive(const TsCommonData* data)
{
    const TsSkinManager* m = data ? data->GetSkinManager() : nullptr;
    return m && m->Active() && m->SkinData && m->SkinData->IsActive && !m->Sections.empty();
}

// A disabled control's picture blended 40 % towards what lies behind it:
// the backdrop's pixels at the control's place, else its colour.
inline void BlendTowardsBackdrop(TBitmap* bmp, const TsBackdrop& backdrop, const TPoint& at, int width, int height)
{
    if (backdrop.Bmp)
        BlendBitmapRect(bmp, 0, 0, backdrop.Bmp,
                        TRect(backdrop.X + at.X, backdrop.Y + at.Y, backdrop.X + at.X + width, backdrop.Y + at.Y + height),
                        0.4, 0xFF00FF);
    else
        FadeBitmapToColor(bmp, backdrop.FillColor, 0.4);
}

// A control painted on WM_ERASEBKGND answers WM_PAINT by invalidating
// itself with erasing and validating at once.
inline void PaintThroughErase(HWND wnd)
{
    InvalidateRect(wnd, nullptr, TRUE);
    PAINTSTRUCT ps{};
    BeginPaint(wnd, &ps);
    EndPaint(wnd, &ps);
}

// The cursor is inside the screen rectangle.
inline bool CursorInside(const TRect& r)
{
    POINT p{};
    GetCursorPos(&p);
    return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
}

// A mask's frame size, or false when it has none to draw: a mask without
// images or rows has a zero frame, never a division by its count or type.
inline bool MaskFrame(TsSkinManager* m, Integer index, int& w, int& h)
{
    if (!m || !m->IsValidImgIndex(index))
        return false;
    w = MaskFrameWidth(m->Masks[static_cast<std::size_t>(index)]);
    h = MaskStateHeight(m->Masks[static_cast<std::size_t>(index)]);
    return w > 0 && h > 0;
}

// The window's font (the default GUI font without one) as the canvas's
// font; the previous one is given back when the guard goes.
class TWindowFontOn {
public:
    TWindowFontOn(TCanvas* canvas, HWND wnd) : TWindowFontOn(canvas, reinterpret_cast<HFONT>(SendMessageA(wnd, WM_GETFONT, 0, 0))) {}
    // A copy of this font (the default GUI font for none).
    TWindowFontOn(TCanvas* canvas, HFONT font) : canvas_(canvas)
    {
        saved_.Assign(canvas->Font());
        if (!font)
            font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        LOGFONTA lf{};
        if (GetObjectA(font, sizeof lf, &lf) == sizeof lf) {
            TFont copy;
            copy.SetHandle(CreateFontIndirectA(&lf));
            canvas->Font()->Assign(&copy);
        }
    }
    ~TWindowFontOn() { canvas_->Font()->Assign(&saved_); }
    TWindowFontOn(const TWindowFontOn&) = delete;
    TWindowFontOn& operator=(const TWindowFontOn&) = delete;

private:
    TCanvas* canvas_;
    TFont saved_;
};

} // namespace vxpaint
