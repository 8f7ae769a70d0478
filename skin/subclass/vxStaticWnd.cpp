// Static, edge, icon and link wrappers.
#include "vxStaticWnd.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "vxWrapperPaint.h"

namespace {

DWORD StyleOf(HWND wnd) { return static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND wnd) { return static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE)); }

// RDW_ERASE matters here: TvxLinkWnd paints on WM_ERASEBKGND and would show nothing new without
// it.
constexpr UINT RedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

} // namespace

// --- TvxStaticWnd ----------------------------------------------------------------------

void TvxStaticWnd::RestoreOwnLook()
{
    // Only invalidates, without RDW_UPDATENOW: the control repaints itself when its next paint
    // message comes.
    if (Handle && IsWindowVisible(Handle))
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void TvxStaticWnd::HandleMessage(TMessage& m)
{
    // Statics with a tab stop or a static edge keep their own painting, even under an active skin.
    if (!WrapperPaints(this) || (StyleOf(Handle) & WS_TABSTOP) || (ExStyleOf(Handle) & WS_EX_STATICEDGE)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    const bool visible = IsWindowVisible(Handle) != 0;
    switch (m.Msg) {
    case WM_MOVE:
    case WM_ENABLE:
        if (!visible)
            break;
        // A move puts another piece of the parent behind the static, and enabling changes the look
        // of the text, so the cache must not be reused.
        SkinData->BackgroundChanged = true;
        PassOn(m);
        RedrawWindow(Handle, nullptr, nullptr, RedrawNow);
        return;
    case WM_SETTEXT:
        // A hidden static must not reach the WM_SETREDRAW pair: switching redraw on again sets
        // WS_VISIBLE and would make the window appear.
        if (!visible)
            break;
        // Redraw is off while the control takes the new text, as it would otherwise paint it at
        // once in its own look. The text is read back before the skinned redraw, which draws from
        // WindowText.
        SendMessageA(Handle, WM_SETREDRAW, 0, 0);
        PassOn(m);
        ReadWindowText();
        SkinData->BackgroundChanged = true;
        SendMessageA(Handle, WM_SETREDRAW, 1, 0);
        RedrawWindow(Handle, nullptr, nullptr, RedrawNow);
        return;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(Handle, &ps);
        if (visible)
            PaintToDC(m);
        EndPaint(Handle, &ps);
        return;
    }
    case WM_ERASEBKGND:
        if (!visible)
            break;
        // A result of 1 tells Windows the background is done; WM_PAINT then covers the whole
        // client area from the cache.
        m.Result = 1;
        return;
    case WM_NCPAINT:
        return;
    case WM_PRINT:
        PaintToDC(m);
        return;
    default:
        break;
    }
    TvxMainWnd::HandleMessage(m);
}

void TvxStaticWnd::RebuildCache()
{
    // Comes first, because the cache is sized from Width and Height as read here.
    ReadChildWindowBounds(Handle, this);
    SkinData->BackgroundChanged = true;
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    if (cache->Width() != Width || cache->Height() != Height)
        cache->SetSize(std::max(0, Width), std::max(0, Height));
    RebuildWrapperCache(SkinData, Handle, false);
}

void TvxStaticWnd::PaintToDC(TMessage& m)
{
    TWrapperDC dc(Handle, m.WParam, true);
    // The device context may be the sender's, so its state is saved and given back after painting.
    const int saved = SaveDC(dc.Handle());
    RebuildCache();
    // When DrawText reports false, nothing is copied and the target keeps its old pixels.
    if (DrawText())
        BitBlt(dc.Handle(), 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc.Handle(), saved);
}

bool TvxStaticWnd::DrawText()
{
    // Empty text still counts as drawn, so that the background is copied and wipes out the
    // previous text.
    if (WindowText.empty())
        return true;
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    canvas->Brush()->SetStyle(bsClear);
    TRect r(0, 0, Width, Height);
    AssignNonClientFont(canvas, 5);
    const DWORD style = StyleOf(Handle);
    Cardinal flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP;
    // Without this style an ampersand in the text underlines the next character instead of
    // showing.
    if (style & SS_NOPREFIX)
        flags |= DT_NOPREFIX;
    // The static's own alignment, as it would place the text itself.
    const DWORD type = style & SS_TYPEMASK;
    // The type is a number and not a set of bits: SS_ICON is 3, which contains both SS_CENTER (1)
    // and SS_RIGHT (2), hence the comparison of the whole value. Centring wins over WS_EX_RIGHT.
    if (type == SS_CENTER)
        flags |= DT_CENTER;
    else if (type == SS_RIGHT || (ExStyleOf(Handle) & WS_EX_RIGHT))
        flags |= DT_RIGHT;
    // The application reads left to right: no right-to-left flag.
    WriteControlText(canvas, WindowText, true, r, flags, SkinData, false);
    return true;
}

// --- TvxEdgeWnd ---------------------------------------------------------------------

void TvxEdgeWnd::HandleMessage(TMessage& m)
{
    if (WrapperPaints(this)) {
        switch (m.Msg) {
        case WM_PAINT:
            // The control paints its inside first; the skinned edge is laid over it afterwards. In
            // the other order the control would paint over the edge.
            PassOn(m);
            PaintToDC(m);
            return;
        case WM_ERASEBKGND:
        case WM_NCPAINT:
            return;
        default:
            break;
        }
    }
    TvxStaticWnd::HandleMessage(m);
}

void TvxEdgeWnd::PaintToDC(TMessage& m)
{
    TWrapperDC dc(Handle, m.WParam, true);
    const int saved = SaveDC(dc.Handle());
    RebuildCache();
    DrawText();
    // Only the strips along the border come from the cache, so the middle keeps what the control
    // has just painted.
    CopyFrameStrips(dc.Handle(), 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, 2);
    RestoreDC(dc.Handle(), saved);
}

// --- TvxIconWnd ---------------------------------------------------------------------

TvxIconWnd::TvxIconWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint)
    : TvxStaticWnd(wnd, skinData, manager, section, repaint),
      HoldsBitmap((StyleOf(wnd) & SS_ICON) != SS_ICON)
{
}

TvxIconWnd::~TvxIconWnd()
{
    // The copy belongs to the wrapper; the bitmap it was taken from stays with the static.
    delete ImageCopy;
    ImageCopy = nullptr;
}

bool TvxIconWnd::DrawText()
{
    HDC cacheDC = SkinData->CacheBitmap->Canvas()->Handle();
    if (!HoldsBitmap) {
        auto icon = reinterpret_cast<HICON>(SendMessageA(Handle, STM_GETICON, 0, 0));
        if (!icon)
            return false;
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its real size. The handle
        // remains the static's and is not destroyed here.
        DrawIconEx(cacheDC, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        return true;
    }
    // Made at the first paint and reused afterwards. If the static has no bitmap, the copy stays
    // empty and the test below reports that there is nothing to draw.
    if (!ImageCopy) {
        ImageCopy = new TBitmap;
        auto handle = reinterpret_cast<HBITMAP>(SendMessageA(Handle, STM_GETIMAGE, IMAGE_BITMAP, 0));
        DIBSECTION section{};
        // GetObject returns the number of bytes it filled: the full DIBSECTION for a DIB section,
        // only its leading BITMAP for a device bitmap. The size fields in dsBm are therefore good
        // in both cases, the header fields only in the first.
        const int got = handle ? GetObjectA(handle, sizeof section, &section) : 0;
        const BITMAP& info = section.dsBm;
        if (got && info.bmWidth > 0 && info.bmHeight != 0) {
            // A copy of the pixels: the static owns its handle. Only a
            // 32-bit DIB carries alpha; a device bitmap is copied opaque.
            const bool alpha = got == static_cast<int>(sizeof section) && section.dsBmih.biBitCount == 32;
            ImageCopy->SetPixelFormat(alpha ? pf32bit : pf24bit);
            ImageCopy->SetSize(info.bmWidth, std::abs(info.bmHeight));
            HDC src = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(src, handle);
            BitBlt(ImageCopy->Canvas()->Handle(), 0, 0, info.bmWidth, std::abs(info.bmHeight), src, 0, 0, SRCCOPY);
            // A bitmap still selected into a device context cannot be used freely elsewhere, so
            // the old one goes back in before the context is deleted.
            SelectObject(src, old);
            DeleteDC(src);
        }
    }
    if (ImageCopy->Empty())
        return false;
    if (ImageCopy->PixelFormat() == pf32bit) {
        CopyAlphaBitmap(TRect(0, 0, Width, Height), TRect(0, 0, ImageCopy->Width(), ImageCopy->Height()),
                        SkinData->CacheBitmap, ImageCopy, MakeBackdrop(SkinData->CacheBitmap, 0, 0), true, clNone, 0,
                        false);
    } else {
        // An opaque bitmap is not scaled but cut to the window: of a picture 100 wide, a static 80
        // wide shows the first 80 columns.
        BitBlt(cacheDC, 0, 0, std::min(Width, ImageCopy->Width()), std::min(Height, ImageCopy->Height()),
               ImageCopy->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    return true;
}

// --- TvxLinkWnd ---------------------------------------------------------------------

String LinkTextWithoutTags(const String& text)
{
    // Works in two passes, the closing tags being taken out of the first pass's result; the words
    // between the tags stay.
    String once, result;
    ReplaceAllText(text, "<A>", "", once);
    ReplaceAllText(once, "</A>", "", result);
    return result;
}

void TvxLinkWnd::HandleMessage(TMessage& m)
{
    // A tab stop does not keep a link from being skinned here, though TvxStaticWnd leaves such
    // windows alone; a static edge still does.
    if (!WrapperPaints(this) || (ExStyleOf(Handle) & WS_EX_STATICEDGE)) {
        TvxStaticWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_MOVE:
        SkinData->BackgroundChanged = true;
        PassOn(m);
        RedrawWindow(Handle, nullptr, nullptr, RedrawNow);
        return;
    case WM_SETTEXT:
        // The control must have the new text before it is read back, or the redraw would show the
        // old one.
        PassOn(m);
        ReadWindowText();
        SkinData->BackgroundChanged = true;
        RedrawWindow(Handle, nullptr, nullptr, RedrawNow);
        return;
    case WM_PAINT: {
        // Painted on WM_ERASEBKGND.
        PAINTSTRUCT ps{};
        // Validates the window, and sends WM_ERASEBKGND first if an erase is pending, which is
        // where the link gets painted.
        BeginPaint(Handle, &ps);
        EndPaint(Handle, &ps);
        return;
    }
    case WM_ERASEBKGND:
        if (!IsWindowVisible(Handle))
            break;
        // For this message WParam holds the device context to erase, so PaintToDC draws straight
        // into it.
        PaintToDC(m);
        m.Result = 1;
        return;
    case WM_NCPAINT:
        return;
    default:
        break;
    }
    TvxStaticWnd::HandleMessage(m);
}

bool TvxLinkWnd::DrawText()
{
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    canvas->Brush()->SetStyle(bsClear);
    // The text may run 4 pixels past the window before it wraps: in a link 100 wide, a line of 102
    // stays whole.
    TRect r(0, 0, Width + 4, Height);
    AssignNonClientFont(canvas, 5);
    // The font takes its styles as one set, so the underline is added to those already there;
    // setting it alone would lose a bold or italic.
    TFontStyles styles = canvas->Font()->Style();
    styles.Include(fsUnderline);
    canvas->Font()->SetStyle(styles);
    WriteControlText(canvas, LinkTextWithoutTags(WindowText), true, r, DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP,
                     SkinData, false);
    return true;
}
