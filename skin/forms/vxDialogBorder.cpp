// The border window of a skinned system dialog: it shows the dialog's
// frame cache (the skin's wider frame and taller title over their shadow)
// behind the dialog, whose own window keeps only its client, and hands
// the mouse on the frame to the dialog with the hit codes it works out.
#include <algorithm>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "vxBorderForm.h"
#include "vxDialogWnd.h"

namespace {

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// Makes the picture fully transparent where the window's region cuts it
// away: a system that shapes a layered window by its picture's alpha
// rather than by its region still shows the dialog through the hole.
void ClearOutsideRegion(TBitmap* image, HRGN region)
{
    if (!image || !region)
        return;
    const int w = image->Width(), h = image->Height();
    HRGN cut = CreateRectRgn(0, 0, w, h);
    CombineRgn(cut, cut, region, RGN_DIFF);
    const std::vector<TRect> rects = RegionRects(cut);
    DeleteObject(cut);
    if (!rects.empty())
        GdiFlush();
    for (const TRect& r : rects)
        for (int y = std::max(0, r.Top); y < std::min(h, r.Bottom); ++y) {
            auto* row = static_cast<Cardinal*>(image->ScanLine(y));
            std::fill(row + std::max(0, r.Left), row + std::min(w, r.Right), 0u);
        }
}

} // namespace

void TvxBorderForm::RepaintDialogBorder(bool updateImage, Byte alpha)
{
    const HWND owner = dialog_->Handle;
    if ((Application && Application->Terminated()) || Updating || !owner || !IsWindow(owner) || FormAnimationRunning)
        return;
    if (!IsWindowVisible(owner) || IsIconic(owner)) {
        FreeLayeredWindow();
        dialog_->SkinData->BackgroundChanged = true;
        return;
    }
    if (!layeredForm_) {
        CreateHelperForm();
        if (!layeredForm_)
            return;
        updateImage = true;
    }
    RECT wr{};
    GetWindowRect(owner, &wr);
    Updating = true;
    // A frame rendered anew since the image was made (the dialog's own
    // controls may ask for it while the dialog is being sized) is shown too.
    if (updateImage || !image_ || dialog_->SkinData->BackgroundChanged ||
        dialog_->FrameRenders != imageOfRender_) {
        RenderFrame();
        updateImage = true;
    }
    const HWND wnd = layeredForm_->Handle();
    const TPoint at{wr.left - OffsetX(), wr.top - OffsetY()};
    // Right behind the dialog; among the topmost windows for a topmost one,
    // which is first raised to the top of them while it is the active
    // window (another topmost window opened since must not cover it).
    // While the dialog is being sized (state 0x1) the z-order is left
    // alone: the dialog places the window itself after its redraw.
    const bool topmost = (GetWindowLongPtrA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (topmost && GetActiveWindow() == owner)
        SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    const HWND after = topmost ? HWND_TOPMOST : owner;
    const UINT flags = SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | ((OwnerState() & 0x1) ? SWP_NOZORDER : 0);
    if (LayeredWindowsAvailable() && image_ && updateImage) {
        HRGN region = BuildWindowRegion();
        ClearOutsideRegion(image_, region);
        UpdateLayeredImage(wnd, image_, alpha, &at);
        if (!SetWindowRgn(wnd, region, FALSE) && region)
            DeleteObject(region);
        SetWindowPos(wnd, after, 0, 0, 0, 0,
                     flags | SWP_NOSIZE | SWP_NOMOVE | (IsWindowVisible(wnd) ? 0 : SWP_SHOWWINDOW));
    } else {
        SetWindowPos(wnd, after, at.X, at.Y, 0, 0, flags | SWP_NOSIZE | SWP_NOREDRAW);
    }
    Updating = false;
}

HRGN TvxBorderForm::DialogWindowRegion(int w, int h) const
{
    // All but the dialog's client, which is the dialog's own window; the
    // whole while the layered window carries the dialog in a blended drag.
    HRGN region = CreateRectRgn(0, 0, w, h);
    const HWND owner = dialog_->Handle;
    if (!owner || IsIconic(owner) || (OwnerState() & 0x80))
        return region;
    RECT client{};
    GetClientRect(owner, &client);
    const int left = dialog_->ClientOffsetX(), top = dialog_->ClientOffsetY();
    HRGN hole = CreateRectRgn(left, top, left + client.right, top + client.bottom);
    CombineRgn(region, region, hole, RGN_DIFF);
    DeleteObject(hole);
    return region;
}

int TvxBorderForm::DialogHitTest(int screenX, int screenY)
{
    const HWND owner = dialog_->Handle;
    if (!owner || !IsWindowEnabled(owner))
        return -1;
    // Cache places: the layered window's top-left is the cache's.
    RECT wr{};
    GetWindowRect(owner, &wr);
    const int x = screenX - (wr.left - OffsetX()), y = screenY - (wr.top - OffsetY());
    TvxDialogWnd& d = *dialog_;
    TBitmap* cache = d.Cache();
    if (!cache)
        return -1;
    const TRect s = ShadowMargins();
    const TRect frame{s.Left, s.Top, cache->Width() - s.Right, cache->Height() - s.Bottom};
    if (!Inside(frame, x, y))
        return -1;
    const bool iconic = IsIconic(owner) != 0;
    if (d.HasSysMenu() && d.CaptionHeight() > 0) {
        if (Inside(d.ButtonClose.Rect, x, y))
            return d.CloseEnabled() ? HTCLOSE : 0;
        if (d.HasMaxButton() && Inside(d.ButtonMax.Rect, x, y))
            return d.CanMaximize() || d.CanRestore() ? HTMAXBUTTON : HTCAPTION;
        if ((d.HasMinButton() || iconic) && Inside(d.ButtonMin.Rect, x, y))
            return iconic || d.CanMinimize() ? HTMINBUTTON : HTCAPTION;
        if (d.HasHelpButton() && Inside(d.ButtonHelp.Rect, x, y))
            return 21; // the help button's code
        if (d.TitleIcon && Inside(d.TitleIconRect(), x, y))
            return HTSYSMENU;
    }
    // A sizable dialog's edges: the whole side width, four pixels at the top.
    if (!IsZoomed(owner) && !iconic && (GetWindowLongPtrA(owner, GWL_STYLE) & WS_THICKFRAME)) {
        const int side = d.FrameWidth() + d.ExBorderWidthDelta();
        const bool top = y < frame.Top + 4, bottom = y >= frame.Bottom - side;
        const bool left = x < frame.Left + side, right = x >= frame.Right - side;
        int code = bottom ? HTBOTTOM : top ? HTTOP : 0;
        if (left)
            code = code == HTTOP ? HTTOPLEFT : code == HTBOTTOM ? HTBOTTOMLEFT : HTLEFT;
        else if (right)
            code = code == HTTOP ? HTTOPRIGHT : code == HTBOTTOM ? HTBOTTOMRIGHT : HTRIGHT;
        if (code)
            return code;
    }
    if (d.CaptionHeight() > 0 && y < d.TitleBottom())
        return HTCAPTION;
    return -1;
}

void TvxBorderForm::DialogWndProc(TMessage& message)
{
    try {
        const HWND wnd = layeredForm_ ? layeredForm_->Handle() : nullptr;
        const HWND owner = dialog_->Handle;
        const int sx = static_cast<short>(LOWORD(message.LParam)), sy = static_cast<short>(HIWORD(message.LParam));
        auto isButton = [](int hit) { return hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == 21; };
        switch (message.Msg) {
        case WM_ERASEBKGND:
        case WM_NCPAINT:
            message.Result = 0;
            return;
        case WM_SHOWWINDOW:
            // Shown and hidden by the dialog's wrapper, not with its owner.
            message.Result = 0;
            return;
        case WM_MOUSEACTIVATE:
            message.Result = MA_NOACTIVATE;
            if (owner && IsWindowEnabled(owner))
                SetForegroundWindow(owner);
            return;
        case WM_SETCURSOR:
            if (UpdateCursor()) {
                message.Result = TRUE;
                return;
            }
            break;
        case WM_NCHITTEST: {
            ApplyPendingRegion();
            RECT r{};
            GetWindowRect(wnd, &r);
            savedWndProc_(message);
            // Over the frame the system sends non-client messages.
            if (HitTest(sx, sy) != -1 || !InShadowZone(sx - r.left, sy - r.top))
                message.Result = HTOBJECT;
            return;
        }
        case WM_NCMOUSEMOVE: {
            const int hit = HitTest(sx, sy);
            dialog_->SetHotButton(isButton(hit) ? hit : 0, true);
            message.Result = 0;
            return;
        }
        case WM_NCMOUSELEAVE:
            dialog_->SetHotButton(0, true);
            message.Result = 0;
            return;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONUP:
        case WM_NCLBUTTONDBLCLK: {
            const int hit = HitTest(sx, sy);
            message.Result = 0;
            if (hit == -1 || !owner)
                return;
            Updating = false;
            // The dialog acts as for a click on its own frame.
            SendMessageA(owner, message.Msg, static_cast<WPARAM>(hit), message.LParam);
            return;
        }
        default:
            // Over the shadow the mouse falls through to the windows below.
            if (message.Msg >= WM_MOUSEMOVE && message.Msg <= WM_MBUTTONDBLCLK && PunchShadow(message)) {
                message.Result = 0;
                return;
            }
            break;
        }
        savedWndProc_(message);
    } catch (...) {
        // Never out of a window procedure: the application reports it.
        if (Application)
            Application->HandleException(nullptr);
    }
}
