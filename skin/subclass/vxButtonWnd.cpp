// Push-button, bit-button and check-box wrappers: the button's whole look
// rebuilt from the skin at every paint.
#include "vxButtonWnd.h"

#include <algorithm>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/vxPNG.h"
#include "vxPanelWnd.h"
#include "vxWrapperPaint.h"

// --- Choice by style --------------------------------------------------------------

TvxButtonWrapperKind ButtonWrapperKind(std::uint32_t style)
{
    // The type bits form one number, not a set of flags, so the masked value is compared whole:
    // BS_AUTORADIOBUTTON (9) shares bit 0 with BS_DEFPUSHBUTTON (1) and must not be taken for it.
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
    case BS_PUSHBOX:
        return TvxButtonWrapperKind::PushButton;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return TvxButtonWrapperKind::CheckBox;
    case BS_GROUPBOX:
        return TvxButtonWrapperKind::GroupBox;
    default: // BS_USERBUTTON, BS_OWNERDRAW, split buttons, command links
        return TvxButtonWrapperKind::None;
    }
}

// Reads the window's style once, when the wrapper is made; a later change of the type bits does
// not change the wrapper's class. Kinds without a wrapper give nullptr, so the caller has to test
// the result.
TvxMainWnd* MakeButtonWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                              bool repaint)
{
    switch (ButtonWrapperKind(static_cast<std::uint32_t>(GetWindowLongA(wnd, GWL_STYLE)))) {
    case TvxButtonWrapperKind::PushButton:
        return New<TvxBtnWnd>(wnd, skinData, manager, section, repaint);
    case TvxButtonWrapperKind::CheckBox:
        return New<TvxCheckBoxWnd>(wnd, skinData, manager, section, repaint);
    case TvxButtonWrapperKind::GroupBox:
        return New<TvxGroupBoxWnd>(wnd, skinData, manager, section, repaint);
    default:
        return nullptr;
    }
}

namespace {

DWORD StyleOf(HWND wnd) { return static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND wnd) { return static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE)); }

bool CursorInside(HWND wnd)
{
    POINT p{};
    RECT r{};
    GetCursorPos(&p);
    GetWindowRect(wnd, &r);
    // Both the point and the rectangle are in screen coordinates. PtInRect leaves out the right
    // and bottom edges, so a pointer exactly on r.right counts as outside.
    return PtInRect(&r, p) != 0;
}

// The pointer's hot window follows it over the button.
void TrackHotWindow(HWND wnd)
{
    // A disabled button neither takes the hot place nor gives it up here. The comparisons with
    // HotWindow below keep SetActiveControl to real changes, although this runs after every mouse
    // move the button handles.
    if (!DefaultManager || DefaultManager->ComponentState().Contains(csDesigning) || !IsWindowEnabled(wnd))
        return;
    const bool inside = CursorInside(wnd);
    if (inside && DefaultManager->HotWindow != wnd)
        DefaultManager->SetActiveControl(wnd);
    else if (!inside && DefaultManager->HotWindow == wnd)
        DefaultManager->SetActiveControl(nullptr);
}

bool IsHotWindow(HWND wnd) { return DefaultManager && DefaultManager->HotWindow == wnd; }

void InvalidateVisible(HWND wnd)
{
    if (wnd && IsWindowVisible(wnd))
        InvalidateRect(wnd, nullptr, TRUE);
}

void SizeCache(TBitmap* cache, int width, int height)
{
    // A window can be smaller than what is taken off its size, so negative sizes become 0. The
    // bitmap is resized only when its size differs.
    width = std::max(0, width);
    height = std::max(0, height);
    if (cache->Width() != width || cache->Height() != height)
        cache->SetSize(width, height);
}

// A published property of the owner control, or the default without it.
int OwnerInt(TControl* owner, const char* name, int def)
{
    // The value is read only after the property is known to exist, so owners of other classes
    // simply yield def.
    return owner && HasPublishedProperty(owner, name) ? static_cast<int>(GetOrdPropertyByName(owner, name)) : def;
}

TBitmap* OwnerGlyph(TControl* owner)
{
    if (!owner || !HasPublishedProperty(owner, "Glyph"))
        return nullptr;
    // The cast gives nullptr both for an unset property and for a glyph of another graphic class;
    // callers test for it.
    return dynamic_cast<TBitmap*>(GetObjectPropertyByName(owner, "Glyph"));
}

} // namespace

// --- TvxBtnWnd ---------------------------------------------------------------------

void TvxBtnWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    if (section_.empty())
        SkinData->SetSkinSection("BUTTON");
}

// The button paints itself again from now on.
void TvxBtnWnd::RestoreOwnLook() { InvalidateVisible(Handle); }

bool TvxBtnWnd::Acting() const { return WrapperPaints(this); }

bool TvxBtnWnd::IsMultiLine() const { return (StyleOf(Handle) & BS_MULTILINE) != 0; }

bool TvxBtnWnd::IsPressed() const { return (SendMessageA(Handle, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }

// RDW_UPDATENOW has the window painted before the call returns. Whatever the paint depends on,
// such as BackgroundChanged or MouseInside, must therefore be set before calling this.
void TvxBtnWnd::RedrawNow() { RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

// Gives 0 for normal, 1 for hot and 2 for pressed. The order of the tests decides: a press wins
// over everything, and a disabled button is 0 even while the pointer is on it. It is not a plain
// query: finding the button pressed also ends its glow, and one paint calls it several times.
int TvxBtnWnd::ButtonState()
{
    if (IsPressed()) {
        SkinData->RemoveGlow();
        ClearGlowEffects();
        return 2;
    }
    if (!IsWindowEnabled(Handle))
        return 0;
    if (GetFocus() == Handle || IsHotWindow(Handle))
        return 1;
    const DWORD style = StyleOf(Handle);
    if (TControl* owner = OwnerControl()) {
        // An owner-drawn bit button cannot carry the default button's
        // style: it keeps that look itself.
        if (auto* bit = dynamic_cast<TBitBtn*>(owner); bit && (style & BS_TYPEMASK) == BS_OWNERDRAW)
            return bit->IsFocused() ? 1 : 0;
        return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 1 : 0;
    }
    // Among the types that MakeButtonWrapper gives this class (0, 1 and 0xA) only BS_DEFPUSHBUTTON
    // is odd, so bit 0 alone tells the default button.
    return (style & 1) ? 1 : 0;
}

// Works in three stages: everything goes to the base class while the wrapper is not acting, then
// skin commands are handled, then window messages. A case that returns has dealt with the message
// completely; one that breaks still lets the base class have it.
void TvxBtnWnd::HandleMessage(TMessage& m)
{
    if (!Acting()) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_PARENTUPDATED:
            // Only a button whose painting was put off repaints itself here, and then the base
            // class does not see the command. Otherwise the command goes on to it as usual.
            if (SkinData->UpdatingNow) {
                ParentUpdated(RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
                return;
            }
            break;
        case SKC_MOUSEENTER:
            // MouseInside makes a repeated enter command harmless. The cursor is asked again
            // because it may have left since the command was sent; in that case nothing changes.
            // The fields are set before RedrawNow, which paints at once, and the glow is started
            // after it.
            if (!SkinData->MouseInside && IsHotWindow(Handle)) {
                if (!CursorInside(Handle))
                    return;
                SkinData->MouseInside = true;
                SkinData->BackgroundChanged = true;
                SkinData->SetUpdating(false);
                RedrawNow();
                SkinData->UpdateGlow(false, Handle);
            }
            break;
        case SKC_MOUSELEAVE:
            // The reverse of entering: the glow goes first and MouseInside is cleared, so that the
            // immediate redraw shows the button without them. A leave without an earlier enter
            // does nothing here.
            if (SkinData->MouseInside) {
                SkinData->RemoveGlow();
                ClearGlowEffects();
                SkinData->MouseInside = false;
                SkinData->SetUpdating(false);
                SkinData->BackgroundChanged = true;
                RedrawNow();
            }
            break;
        default:
            break;
        }
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_MOVE: {
        TsSkinManager* mgr = SkinData->GetSkinManager();
        const TsGeneralData& s = mgr->Sections[static_cast<std::size_t>(SkinData->SectionIndex)];
        // Only a see-through section shows what lies behind the button, and that changes when the
        // button moves. An opaque one keeps its picture and needs no repaint.
        if (s.Transparency > 0 || (s.HotTransparency > 0 && SkinData->IsHot())) {
            SkinData->BackgroundChanged = true;
            RedrawNow();
        }
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (!IsWindowEnabled(Handle))
            break;
        // The button handles the focus change before the flags are set and the repaint is asked
        // for. Without RDW_UPDATENOW the painting waits for the next WM_PAINT.
        PassOnQuietly(this, m);
        SkinData->HasFocus = m.Msg == WM_SETFOCUS;
        SkinData->BackgroundChanged = true;
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        return;
    case WM_ENABLE:
    case WM_SETTEXT:
    case BM_SETSTATE:
        if (!IsWindowVisible(Handle))
            break;
        // The message has to reach the button first: the redraw asks the window for its pressed
        // state, and would otherwise show the state before BM_SETSTATE.
        PassOnQuietly(this, m);
        SkinData->BackgroundChanged = true;
        RedrawNow();
        return;
    case WM_PAINT:
        // A hidden button asked to paint into a DC of the caller's (a
        // parent printing its children) is painted all the same.
        if (!IsWindowVisible(Handle) && !(SkinData->PaintState & psPrinting) && !m.WParam)
            break;
        // The first skinned paint applies the look; later paints find the flag set and go straight
        // to the drawing.
        if (!SkinLookApplied)
            ApplySkinLook();
        PaintButton(m);
        return;
    case WM_PRINT:
        // WM_PRINT carries the target DC in WParam, just where PaintButton looks for it, so both
        // messages share one path. A hidden button is printed too.
        PaintButton(m);
        return;
    case WM_ERASEBKGND:
    case WM_NCPAINT:
    case WM_UPDATEUISTATE:
        // The cache covers the whole button, background included, so there is nothing to erase.
        // Passing these on would let the button draw between two skinned paints.
        m.Result = 1;
        return;
    case WM_MOUSEHOVER:
        // Sent back to this same window, where the skin-command part above decides whether the
        // button really becomes hot.
        SendSkinCommand(Handle, SKC_MOUSEENTER, 0);
        break;
    case WM_MOUSELEAVE:
        // The hot place is given up only if this button still holds it; another control may have
        // taken it already.
        if (IsHotWindow(Handle))
            DefaultManager->SetActiveControl(nullptr);
        break;
    default:
        break;
    }
    // Handling a message can destroy the window, and the wrapper with it, for instance when a
    // click closes the form. What is needed afterwards is copied to locals, and after the base
    // call no member is touched.
    const HWND wnd = Handle;
    const Cardinal msg = m.Msg;
    TvxMainWnd::HandleMessage(m);
    if (msg == WM_MOUSEMOVE && IsWindow(wnd))
        TrackHotWindow(wnd);
}

void TvxBtnWnd::PaintButton(TMessage& m)
{
    ReadChildWindowBounds(Handle, this);
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint run even when nothing is drawn: they validate the update region,
    // without which Windows would keep sending WM_PAINT. The drawing itself goes through
    // TWrapperDC, into the caller's DC when WParam holds one.
    BeginPaint(Handle, &ps);
    if (!FormAnimationRunning || SkinData->PrintTarget) {
        // During a form animation this point is reached only with a PrintTarget, and then painting
        // is not put off, even if it is suspended.
        SkinData->SetUpdating(SkinData->PaintSuspended() && !FormAnimationRunning);
        if (!SkinData->UpdatingNow) {
            TWrapperDC dc(Handle, m.WParam, false);
            SkinData->BackgroundChanged = true;
            PrepareCache();
            BitBlt(dc.Handle(), 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(Handle, &ps);
}

// Builds the picture from back to front: the section over the parent's backdrop, the caption, then
// the glyph. The disabled blend comes last so that it fades the caption and glyph as well. The
// bounds are read first, since the cache size and the backdrop offset come from them.
void TvxBtnWnd::PrepareCache()
{
    ReadChildWindowBounds(Handle, this);
    TsBackdrop backdrop;
    GetWindowParentBackdrop(Handle, backdrop);
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    SizeCache(cache, Width, Height);
    PaintControlSection(SkinData, backdrop, ButtonState(), TRect(0, 0, Width, Height), PosInParent, cache, true);
    DrawCaption();
    DrawGlyph();
    if (!IsWindowEnabled(Handle))
        BlendDisabled(cache, backdrop, PosInParent, Width, Height);
    SkinData->BackgroundChanged = false;
}

void TvxBtnWnd::DrawCaption()
{
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    // The font must be on the canvas before CaptionRect is called, because CaptionSize measures
    // with the canvas's current font.
    if (TControl* owner = OwnerControl())
        canvas->Font()->Assign(owner->Font());
    else
        AssignNonClientFont(canvas, 5);
    TRect r = CaptionRect();
    SetBkMode(canvas->Handle(), TRANSPARENT);
    Cardinal flags = DT_CENTER | DT_EXPANDTABS;
    if (IsMultiLine())
        flags |= DT_WORDBREAK;
    if (ExStyleOf(Handle) & WS_EX_RTLREADING)
        flags |= DT_RTLREADING;
    // The text call takes its rectangle by reference and may change it, so it gets a copy; the
    // focus frame below is placed around the untouched r.
    TRect text = r;
    DrawCaptionText(text, flags);
    TsSkinManager* mgr = SkinData->GetSkinManager();
    // The skin section decides whether focus is framed at all. The index is checked before
    // Sections is read with it, and a button with no caption gets no frame.
    const bool showFocus = mgr && mgr->IsValidSkinIndex(SkinData->SectionIndex) &&
                           mgr->Sections[static_cast<std::size_t>(SkinData->SectionIndex)].ShowFocus;
    if (IsWindowEnabled(Handle) && (SendMessageA(Handle, BM_GETSTATE, 0, 0) & BST_FOCUS) && !WindowText.empty() &&
        showFocus)
        DrawDottedFrame(canvas, TRect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1), clBtnFace, clBlack);
}

void TvxBtnWnd::DrawCaptionText(TRect& rect, Cardinal flags)
{
    // States 1 and 2 both count as hot for the text, so a pressed caption is written like a hot
    // one.
    WriteControlText(SkinData->CacheBitmap->Canvas(), WindowText, true, rect, flags, SkinData, ButtonState() != 0);
}

TSize TvxBtnWnd::CaptionSize()
{
    // DT_CALCRECT only measures and draws nothing. The width given here limits where a multi-line
    // caption wraps; a single-line caption is measured at its full width, even beyond it.
    RECT r{0, 0, MaxCaptionWidth() + 2, 0};
    UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_CENTER;
    if (IsMultiLine())
        flags |= DT_WORDBREAK;
    // Measured in the font the caption is written in: the canvas selects
    // its font only for its own text calls.
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    const TSelectObject font(canvas->Handle(), canvas->Font()->Handle());
    DrawTextA(canvas->Handle(), WindowText.c_str(), static_cast<int>(WindowText.size()), &r, flags);
    return TSize{r.right - r.left, r.bottom - r.top};
}

TRect TvxBtnWnd::CaptionRect()
{
    const TSize s = CaptionSize();
    // Centres the caption with a little room at the sides. For a 75 by 25 button and a 40 by 13
    // caption, dx is 17 and dy is 6, which gives the rectangle 16, 6, 60, 19.
    const int dx = (Width - s.cx) / 2, dy = (Height - s.cy) / 2;
    TRect r(dx - 1, dy, Width - dx + 2, Height - dy);
    if (IsPressed()) {
        r.Left += 1;
        r.Right += 1;
        r.Top += 1;
        r.Bottom += 1;
    }
    return r;
}

int TvxBtnWnd::MaxCaptionWidth()
{
    if (WindowText.empty())
        return 0;
    const int glyph = GlyphSize().cx;
    // A glyph takes its width from the caption, but never below 0: a 75 pixel button with a 16
    // pixel glyph leaves 59. Without a glyph the result is 76, one more than the button.
    return glyph == 0 ? Width + 1 : std::max(0, Width - glyph);
}

// --- TvxBitBtnWnd ---------------------------------------------------------------------

TSize TvxBitBtnWnd::GlyphSize()
{
    if (TControl* owner = OwnerControl()) {
        TBitmap* glyph = OwnerGlyph(owner);
        // The frames lie side by side in one bitmap, so a 32 by 16 glyph with NumGlyphs 2 measures
        // 16 by 16. The lower bound of 1 keeps a zero count from dividing.
        const int frames = std::max(1, OwnerInt(owner, "NumGlyphs", 1));
        if (!glyph || glyph->Empty())
            return TSize{0, 0};
        return TSize{glyph->Width() / frames, glyph->Height()};
    }
    // The bitmap's pixels, not the physical size someone may have set on it.
    auto bmp = reinterpret_cast<HBITMAP>(SendMessageA(Handle, BM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    // A button without an image, or a handle GetObjectA cannot read, counts as having no glyph.
    // The bitmap is only looked at here and is not deleted.
    if (!bmp || !GetObjectA(bmp, sizeof info, &info))
        return TSize{0, 0};
    return TSize{info.bmWidth, std::abs(info.bmHeight)};
}

int TvxBitBtnWnd::MaxCaptionWidth()
{
    TControl* owner = OwnerControl();
    if (!owner)
        return TvxBtnWnd::MaxCaptionWidth();
    if (WindowText.empty())
        return 0;
    // Margin -1 centres the glyph and caption: it takes no room.
    int w = owner->Width() - 2 * std::max(0, OwnerInt(owner, "Margin", 0));
    const int layout = OwnerInt(owner, "Layout", 0);
    const TSize g = GlyphSize();
    // Layouts 0 and 1 put the glyph beside the caption, where it costs width; 2 and 3 stack them.
    // With width 100, Margin 4, a 16 pixel glyph and Spacing 4, a side layout leaves 100 - 8 - 20
    // = 72.
    if ((layout == 0 || layout == 1) && g.cy != 0)
        w -= g.cx + OwnerInt(owner, "Spacing", 0);
    return w;
}

TRect TvxBitBtnWnd::CaptionRect()
{
    TControl* owner = OwnerControl();
    const TSize g = GlyphSize();
    if (!owner) {
        TRect r = TvxBtnWnd::CaptionRect();
        // The caption moves right by half the glyph so that the pair stays about centred;
        // GlyphRect then puts the glyph to its left. With a 16 pixel glyph the shift is 9: a
        // caption starting at 16 moves to 25, and the glyph takes 7 to 23.
        if (g.cx != 0) {
            r.Left += g.cx / 2 + 1;
            r.Right += g.cx / 2 + 1;
        }
        return r;
    }
    const TSize t = CaptionSize();
    TPoint glyphPos;
    TRect text;
    // Only the text rectangle is used from this layout; the glyph's place is worked out in
    // GlyphRect.
    CalcButtonLayout(TRect(0, 0, Width, Height), TPoint{g.cx, g.cy}, TPoint{t.cx, t.cy}, OwnerInt(owner, "Layout", 0), 2,
                     0, 0, glyphPos, text, 0);
    // GlyphRect makes the same one-pixel shift on a press, so caption and glyph move together.
    if (ButtonState() == 2) {
        text.Left += 1;
        text.Right += 1;
        text.Top += 1;
        text.Bottom += 1;
    }
    return text;
}

TRect TvxBitBtnWnd::GlyphRect()
{
    const TSize g = GlyphSize();
    TControl* owner = OwnerControl();
    if (!owner) {
        if (g.cx == 0)
            return TRect();
        const TRect caption = CaptionRect();
        // Only the top needs the pressed shift: the horizontal place derives from CaptionRect,
        // which has already moved.
        const int top = (Height - g.cy) / 2 + (IsPressed() ? 1 : 0);
        return TRect(caption.Left - g.cx - 2, top, caption.Left - 2, top + g.cy);
    }
    const TSize t = CaptionSize();
    // Spacing separates two things, so it counts only when there are both a glyph and a caption;
    // either one alone is centred without it.
    const int s = g.cx > 0 && !WindowText.empty() ? OwnerInt(owner, "Spacing", 0) : 0;
    int x = 0, y = 0;
    // The glyph goes right of the caption for 1, above it for 2, below it for 3 and left of it
    // otherwise. With width 100, a 16 pixel glyph, a 40 pixel caption and spacing 4, the left
    // place starts at 20 and the right one at 64, mirror images of each other.
    switch (OwnerInt(owner, "Layout", 0)) {
    case 1:
        x = (Width + s + t.cx - g.cx) / 2;
        y = (Height - g.cy) / 2;
        break;
    case 2:
        x = (Width - g.cx) / 2 + 1;
        y = (Height - g.cy - t.cy - s) / 2;
        break;
    case 3:
        x = (Width - g.cx) / 2 + 1;
        // The same outer margin as in layout 2, measured from the bottom. For height 60, glyph 16,
        // caption 13 and spacing 4 the margin is 13, so the glyph starts at 60 - 13 - 16 = 31.
        y = Height - (Height - g.cy - t.cy - s) / 2 - g.cy;
        break;
    default:
        x = (Width - g.cx - t.cx - s) / 2;
        y = (Height - g.cy) / 2;
        break;
    }
    if (ButtonState() == 2) {
        ++x;
        ++y;
    }
    return TRect(x, y, x + g.cx, y + g.cy);
}

void TvxBitBtnWnd::DrawGlyph()
{
    TControl* owner = OwnerControl();
    TBitmap* glyph = OwnerGlyph(owner);
    if (!glyph || glyph->Empty())
        return;
    // This changes the owner's own bitmap, not a copy. It must come before the pixel-format test
    // below, which a device-dependent bitmap could not meet.
    if (glyph->PixelFormat() == pfDevice)
        glyph->SetHandleType(bmDIB);
    const int frames = std::max(1, OwnerInt(owner, "NumGlyphs", 1));
    const TRect r = GlyphRect();
    TBitmap* cache = SkinData->CacheBitmap;
    // A single 32-bit frame is drawn as a TPNGGraphic made from a copy of its pixels. This path
    // takes no state: the pressed look comes from the shift in GlyphRect and the disabled one from
    // BlendDisabled in PrepareCache.
    if (frames == 1 && glyph->PixelFormat() == pf32bit) {
        TPNGGraphic png;
        png.SetPixelFormat(pf32bit);
        png.SetSize(glyph->Width(), glyph->Height());
        BitBlt(png.Canvas()->Handle(), 0, 0, glyph->Width(), glyph->Height(), glyph->Canvas()->Handle(), 0, 0, SRCCOPY);
        cache->Canvas()->Draw(r.Left, r.Top, &png);
        return;
    }
    // The glyph's frames are up, disabled, down and held: the button's hot
    // state (1) would pick the disabled one, so only a press changes it.
    DrawGlyphBitmap(glyph, cache, r, frames, owner->Enabled(), TsDisabledGlyphKind{dgBlended}, IsPressed() ? 2 : 0, 0, 0);
}

// --- TvxCheckBoxWnd -------------------------------------------------------------------

void TvxCheckBoxWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    // Fixed at construction. An owner-drawn control gets no skin picture: PaintCheckBox and
    // PrepareCache leave it out, and the wrapper only supplies the parent's background in
    // WM_ERASEBKGND.
    IsOwnerDrawn = (StyleOf(Handle) & BS_OWNERDRAW) == BS_OWNERDRAW;
    if (section_.empty())
        SkinData->SetSkinSection("CHECKBOX");
}

void TvxCheckBoxWnd::RestoreOwnLook() { InvalidateVisible(Handle); }

bool TvxCheckBoxWnd::Acting() const { return WrapperPaints(this); }

void TvxCheckBoxWnd::HandleMessage(TMessage& m)
{
    if (!Acting()) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        const Word sub = SkinSubCommand(m.WParam);
        if (sub == SKC_MOUSEENTER || sub == SKC_MOUSELEAVE) {
            SkinData->SetUpdating(false);
            // The paint is sent directly, not asked for by invalidating. That works because
            // PaintCheckBox does not draw into the DC of BeginPaint, whose clip region would be
            // empty here.
            SendMessageA(Handle, WM_PAINT, 0, 0);
        }
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_ENABLE:
    case BM_SETCHECK:
    case BM_SETSTATE:
    case WM_SETTEXT: // the system's button paints its new text at once
    case CM_TEXTCHANGED:
        if (!IsWindowVisible(Handle))
            break;
        // The control must take the new check state or text before the paint, which reads the
        // state back with BM_GETSTATE.
        PassOnQuietly(this, m);
        SendMessageA(Handle, WM_PAINT, 0, 0);
        return;
    case WM_PAINT:
        PaintCheckBox(m);
        return;
    case WM_ERASEBKGND:
        if (IsOwnerDrawn) {
            ReadChildWindowBounds(Handle, this);
            TsBackdrop backdrop;
            GetWindowParentBackdrop(Handle, backdrop);
            TWrapperDC dc(Handle, m.WParam, false);
            // The parent's picture is copied from the spot behind this control, hence PosInParent
            // added to the backdrop's offset. A parent without a bitmap gives a plain colour.
            if (backdrop.Bmp)
                BitBlt(dc.Handle(), 0, 0, Width, Height, backdrop.Bmp->Canvas()->Handle(), backdrop.X + PosInParent.X,
                       backdrop.Y + PosInParent.Y, SRCCOPY);
            else
                FillSolidRect(dc.Handle(), TRect(0, 0, Width, Height), backdrop.FillColor);
        }
        return;
    case WM_NCPAINT:
        return;
    default:
        break;
    }
    // Copied because the call below may free the wrapper or alter the message; afterwards only
    // these locals are used.
    const HWND wnd = Handle;
    const Cardinal msg = m.Msg;
    const NativeUInt wParam = m.WParam;
    TvxMainWnd::HandleMessage(m);
    if (!IsWindow(wnd))
        return;
    switch (msg) {
    // The repaint follows the base class's handling, so that DrawCaption finds the new BST_FOCUS
    // state and draws or drops the focus frame.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SendMessageA(wnd, WM_PAINT, 0, 0);
        break;
    // Hit tests come with mouse movement over the window, so the first one makes an enabled
    // control hot.
    case WM_NCHITTEST:
        if (IsWindowEnabled(wnd) && DefaultManager && DefaultManager->HotWindow != wnd)
            DefaultManager->SetActiveControl(wnd);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The space bar presses the box on the way down and toggles it on the way up, so both need
        // a fresh picture.
        if (wParam == VK_SPACE)
            SendMessageA(wnd, WM_PAINT, 0, 0);
        break;
    default:
        break;
    }
}

void TvxCheckBoxWnd::PaintCheckBox(TMessage& m)
{
    ReadChildWindowBounds(Handle, this);
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    // While painting is suspended nothing is drawn, but BeginPaint and EndPaint still validate the
    // window.
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (!SkinData->UpdatingNow && !IsOwnerDrawn) {
        // Must be set before PrepareCache: CheckMaskIndex chooses between radio and box marks by
        // this field.
        LastWindowStyle = StyleOf(Handle);
        // A hidden control is painted only when the caller supplies a DC in WParam.
        if (IsWindowVisible(Handle) || m.WParam) {
            ReadChildWindowBounds(Handle, this);
            TWrapperDC dc(Handle, m.WParam, false);
            PrepareCache();
            BitBlt(dc.Handle(), 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(Handle, &ps);
}

void TvxCheckBoxWnd::PrepareCache()
{
    SkinData->PrepareCache();
    if (IsOwnerDrawn)
        return;
    TBitmap* cache = SkinData->CacheBitmap;
    SizeCache(cache, Width, Height);
    // This is the font for a control without an owner; DrawCaption replaces it with the owner's
    // font when there is one.
    AssignNonClientFont(cache->Canvas(), 5);
    TsBackdrop backdrop;
    GetWindowParentBackdrop(Handle, backdrop);
    // The body knows only normal and hot. A press shows in the mark alone, through GlyphState.
    PaintControlSection(SkinData, backdrop, SkinData->IsHot() ? 1 : 0, TRect(0, 0, Width, Height), PosInParent, cache,
                        true);
    DrawCaption();
    DrawGlyph(CheckMaskIndex(CheckState()));
    if (!IsWindowEnabled(Handle))
        BlendDisabled(cache, backdrop, PosInParent, Width, Height);
}

int TvxCheckBoxWnd::CheckState()
{
    const LRESULT state = SendMessageA(Handle, BM_GETSTATE, 0, 0);
    // The result indexes the mark names in CheckMaskIndex: 0 unchecked, 1 checked, 2 grayed.
    if (state & BST_INDETERMINATE)
        return 2;
    return (state & BST_CHECKED) ? 1 : 0;
}

Integer TvxCheckBoxWnd::CheckMaskIndex(int checkState)
{
    TsSkinManager* mgr = SkinData->GetSkinManager();
    if (!mgr)
        return -1;
    // Radio marks for the two radio-button types only: a bit test of the
    // type would also give them to the split button (type 0xC).
    const DWORD type = LastWindowStyle & BS_TYPEMASK;
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    static const char* const boxes[3] = {"BOXUNCHECKED", "BOXCHECKED", "BOXGRAYED"};
    static const char* const radios[3] = {"RADIOUNCHECKED", "RADIOCHECKED", "BOXGRAYED"};
    const int state = std::clamp(checkState, 0, 2);
    // For example, check state 1 with BS_AUTORADIOBUTTON looks up "RADIOCHECKED". State 2 gives
    // "BOXGRAYED" for both kinds. Without a manager the -1 above makes DrawGlyph draw nothing.
    return mgr->GetMaskIndex(mgr->WellKnownIndexes.SecGlobalInfo, "GLOBALINFO", radio ? radios[state] : boxes[state]);
}

int TvxCheckBoxWnd::MaskHeight(Integer index)
{
    TsSkinManager* mgr = SkinData->GetSkinManager();
    if (!mgr || !mgr->IsValidImgIndex(index))
        return 0;
    const TsMaskData& mask = mgr->Masks[static_cast<std::size_t>(index)];
    if (mask.Bmp)
        return mask.Bmp->Height() / 2;
    // A mask without rows (type -1 or a damaged count) has no state height.
    return MaskStateHeight(mask);
}

int TvxCheckBoxWnd::MaskWidth(Integer index)
{
    TsSkinManager* mgr = SkinData->GetSkinManager();
    if (!mgr || !mgr->IsValidImgIndex(index))
        return 0;
    // Taken as a changeable reference on purpose: a count below 1 is corrected in the manager's
    // own mask, which also keeps the last division from dividing by zero.
    TsMaskData& mask = mgr->Masks[static_cast<std::size_t>(index)];
    // No images counted (or a damaged count) means one.
    if (mask.ImageCount < 1)
        mask.ImageCount = 1;
    // A mask with its own bitmap is measured as three columns by two rows, MaskHeight taking the
    // rows: 39 by 26 pixels give a 13 by 13 mark.
    if (mask.Bmp)
        return mask.Bmp->Width() / 3;
    return mask.R.Width() / mask.ImageCount;
}

TRect TvxCheckBoxWnd::MaskRect(Integer index)
{
    if (index < 0)
        return TRect();
    const int h = MaskHeight(index), w = MaskWidth(index);
    // Centres the mark vertically and puts it at the edge away from the text. A 13 by 13 mark in a
    // control 100 by 17 spans 2 to 15 from the top, and 0 to 13 across, or 87 to 100 with
    // BS_LEFTTEXT.
    const int top = (Height - h) / 2;
    if (StyleOf(Handle) & BS_LEFTTEXT)
        return TRect(Width - w, top, Width, top + h);
    return TRect(0, top, w, top + h);
}

TRect TvxCheckBoxWnd::GlyphRect()
{
    TsSkinManager* mgr = SkinData->GetSkinManager();
    // Measured with the checked mark whatever the present state, so the caption does not move when
    // the check changes. If the skin has no such mark, 16 by 16 is assumed.
    const Integer index = CheckMaskIndex(1);
    if (mgr && mgr->IsValidImgIndex(index))
        return MaskRect(index);
    return TRect(0, 0, 16, 16);
}

int TvxCheckBoxWnd::GlyphState()
{
    const LRESULT state = SendMessageA(Handle, BM_GETSTATE, 0, 0);
    // A press comes before focus, and focus or the pointer gives the same hot mark.
    if (state & BST_PUSHED)
        return 2;
    if (state & BST_FOCUS)
        return 1;
    return IsHotWindow(Handle) ? 1 : 0;
}

void TvxCheckBoxWnd::DrawGlyph(Integer index)
{
    TBitmap* cache = SkinData->CacheBitmap;
    TsSkinManager* mgr = SkinData->GetSkinManager();
    if (cache->Width() < 1 || index < 0 || !mgr || !mgr->IsValidImgIndex(index))
        return;
    const TRect r = MaskRect(index);
    if (r.IsEmpty())
        return;
    // The backdrop is the cache itself, so the mark blends with what is already painted there; the
    // section has to be painted first.
    DrawMaskGlyph(cache, r.TopLeft(), GlyphState(), MakeBackdrop(cache, 0, 0),
                  mgr->Masks[static_cast<std::size_t>(index)], 1);
}

void TvxCheckBoxWnd::DrawCaption()
{
    // Without a caption there is no focus frame either, since it is drawn around the text.
    if (WindowText.empty())
        return;
    const DWORD style = StyleOf(Handle);
    const int g = GlyphRect().Width();
    const bool multiLine = (style & BS_MULTILINE) != 0;
    const bool focused = (SendMessageA(Handle, BM_GETSTATE, 0, 0) & BST_FOCUS) != 0;
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    if (TControl* owner = OwnerControl())
        canvas->Font()->Assign(owner->Font());
    RECT measured{0, 0, Width - g - 2, 0};
    {
        const TSelectObject font(canvas->Handle(), canvas->Font()->Handle());
        DrawTextA(canvas->Handle(), WindowText.c_str(), static_cast<int>(WindowText.size()), &measured,
                  DT_CALCRECT | (multiLine ? DT_WORDBREAK : DT_SINGLELINE));
    }
    const int tw = measured.right - measured.left, th = measured.bottom - measured.top;
    // Centres the text vertically. For height 17 and text height 13 it spans 2 to 15; text taller
    // than the control starts at 0 instead of above it.
    const int top = std::max(0, (Height - th) / 2), bottom = Height - top;
    TRect r;
    Cardinal flags = 0;
    // Places the text beside the mark. With a 13 pixel mark, 50 pixel text and width 100,
    // single-line text spans 17 to 67. With BS_LEFTTEXT it spans 2 to 52, or 31 to 81 when the
    // reading order is right to left, ending 6 pixels before the mark.
    if (!(style & BS_LEFTTEXT)) {
        const int left = g + 4;
        r = TRect(left, top, left + tw, bottom);
        r.Left += multiLine ? -1 : 0;
        r.Right += multiLine ? -1 : 0;
        r.Top -= 1;
        r.Bottom -= 1;
    } else if (ExStyleOf(Handle) & WS_EX_RTLREADING) {
        const int right = Width - g - 6;
        r = TRect(right - tw, top, right, bottom);
        flags = DT_RTLREADING | (multiLine ? 0 : DT_RIGHT);
    } else {
        r = TRect(2, top, tw + 2, bottom);
    }
    TRect text = r;
    canvas->Brush()->SetStyle(bsClear);
    WriteControlText(canvas, WindowText, true, text, flags | (multiLine ? DT_WORDBREAK : DT_SINGLELINE), SkinData,
                     SkinData->IsHot());
    canvas->Pen()->SetStyle(psClear);
    canvas->Brush()->SetStyle(bsSolid);
    if (focused)
        DrawDottedFrame(canvas, TRect(r.Left - 1, r.Top, r.Right + 1, r.Bottom), clBtnFace, clBlack);
}
