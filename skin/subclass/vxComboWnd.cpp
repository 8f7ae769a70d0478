// Combo boxes and their lists.
#include "vxComboWnd.h"

#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

namespace {

LONG StyleOf(HWND wnd) { return GetWindowLongA(wnd, GWL_STYLE); }
// The two low style bits are one number, not two flags: simple is 1, drop-down 2, drop-down list
// 3. They are compared as a whole, since a test of the CBS_SIMPLE bit alone would also match a
// drop-down list (3 & 1 is 1).
bool IsSimpleCombo(HWND wnd) { return (StyleOf(wnd) & 3) == CBS_SIMPLE; }

} // namespace

// --- TvxComboBoxWnd ------------------------------------------------------------------

void TvxComboBoxWnd::AfterConstruction()
{
    // Owned by this wrapper and freed in its destructor; the list wrapper only borrows it. It is
    // made ahead of the base step so that it exists before a list colour request hands it to
    // CreateForList.
    ListSkinData = new TsCommonData(nullptr, true);
    TvxEditWnd::AfterConstruction();
}

// Runs on skin removal, in BeforeDestruction and again in the destructor. The window is forgotten
// even when no wrapper was linked, so the next WM_CTLCOLORLISTBOX takes the handle afresh from its
// LParam.
void TvxComboBoxWnd::FreeList()
{
    if (ListWrapper)
        UnlinkScrollWnd(ListWindow, true, false, ListWrapper);
    ListWindow = nullptr;
}

void TvxComboBoxWnd::BeforeDestruction()
{
    // The list paints from ListSkinData: it goes first.
    FreeList();
    TvxEditWnd::BeforeDestruction();
}

// A list wrapper still linked here would be left holding a freed pointer, so FreeList comes before
// the delete. The brush was only lent to the system as a WM_CTLCOLORLISTBOX result and stays this
// object's to delete.
TvxComboBoxWnd::~TvxComboBoxWnd()
{
    FreeList();
    delete ListSkinData;
    ListSkinData = nullptr;
    if (listBrush_)
        DeleteObject(listBrush_);
}

// Window coordinates, not client ones, so the DC painted with them must come from GetWindowDC or
// cover the whole window. A box of 120 by 24 with a 17 pixel scroll bar width gives left = 120 -
// 17 - 2 = 101 and the rectangle (101, 2, 118, 22). With right-to-left reading the button starts
// at 2 instead.
TRect TvxComboBoxWnd::ButtonRect() const
{
    RECT wr{};
    GetWindowRect(Handle, &wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    // The bit test matches both drop-down (2) and drop-down list (3). A simple combo (1) gets
    // width 0, and PaintButton returns on that empty rectangle.
    const int a = (StyleOf(Handle) & CBS_DROPDOWN) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int left = (GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_RTLREADING) ? 2 : width - a - 2;
    return TRect(left, 2, left + a, height - 2);
}

int TvxComboBoxWnd::GlyphHeight() const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || !m->IsValidImgIndex(m->WellKnownIndexes.MskComboBoxGlyphMask))
        return 16;
    // By the mask's state height, which knows every mask type (the type of
    // a mask without rows is -1: no division by it).
    return MaskStateHeight(m->Masks[m->WellKnownIndexes.MskComboBoxGlyphMask]);
}

// Takes the selected item's text, and the window's own text when nothing is selected, as with
// typed text that was never picked from the list. A failing call gives an empty string.
String TvxComboBoxWnd::ComboText() const
{
    const LRESULT index = SendMessageA(Handle, CB_GETCURSEL, 0, 0);
    if (index >= 0) {
        const LRESULT length = SendMessageA(Handle, CB_GETLBTEXTLEN, index, 0);
        if (length == CB_ERR || length < 0)
            return String();
        // Sized from the item's own length, the terminator included.
        String text(static_cast<std::size_t>(length) + 1, '\0');
        const LRESULT got = SendMessageA(Handle, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        // Cuts the buffer to what was really copied, dropping the terminator's place: length 5
        // makes a buffer of 6, and a result of 5 leaves 5 characters. An error (-1) or a count
        // above the length leaves an empty string.
        text.resize(got > 0 && got <= length ? static_cast<std::size_t>(got) : 0);
        return text;
    }
    const LRESULT length = SendMessageA(Handle, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0)
        return String();
    // WM_GETTEXT counts the terminator in its buffer size, unlike WM_GETTEXTLENGTH, hence one more
    // in both the buffer and the call.
    String text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got = SendMessageA(Handle, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 && got <= length ? static_cast<std::size_t>(got) : 0);
    return text;
}

// Paints the button over a copy of the cache and copies only the button's rectangle to the DC. It
// does not rebuild the cache: the caller has to bring that up to date first, and without one
// nothing is drawn.
void TvxComboBoxWnd::PaintButton(HDC dc)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    if (!m || !SkinData->CacheBitmap)
        return;
    const TRect button = ButtonRect();
    if (button.Width() <= 0 || button.Height() <= 0)
        return;
    // 0 normal, 1 hot, 2 pressed. An open list wins over the mouse, so the button stays down while
    // the pointer moves about. ListWindow is known only after the list's first colour request.
    int state = 0;
    if (ListWindow && IsWindowVisible(ListWindow))
        state = 2;
    else if (SkinData->IsHot() || (DefaultManager && DefaultManager->HotWindow == Handle))
        state = 1;
    TBitmap* cache = SkinData->CacheBitmap;
    // The cache itself must stay free of the button: a later state painted over an earlier one
    // would otherwise blend with it wherever the skin's masks are translucent.
    std::unique_ptr<TBitmap> copy(CreateBitmap32(cache->Width(), cache->Height()));
    BitBlt(copy->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    const TsWellKnownIndexes& k = m->WellKnownIndexes;
    const HDC cdc = copy->Canvas()->Handle();
    RECT br{button.Left, button.Top, button.Right, button.Bottom};
    if (m->IsValidSkinIndex(k.SecComboBtn)) {
        PaintSectionState(k.SecComboBtn, "COMBOBTN", MakeBackdrop(copy.get(), 0, 0), false, state, button,
                          TPoint(button.Left, button.Top), copy.get(), m, k.MskComboBtnPattern,
                          k.MskComboBtnHotPattern);
    } else {
        // A skin without a combo button: the system's button stands in, so
        // that the box still shows where it drops down.
        DrawFrameControl(cdc, &br, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (state == 2 ? DFCS_PUSHED | DFCS_FLAT : 0));
    }
    bool glyphDrawn = false;
    if (m->IsValidImgIndex(k.MskComboBoxGlyphMask)) {
        const TsMaskData& mask = m->Masks[k.MskComboBoxGlyphMask];
        const int gw = MaskFrameWidth(mask);
        if (gw > 0) {
            // Centred across the button but down the whole window. This is the same middle,
            // because the button is inset by 2 at both top and bottom. For a button at 101 of
            // width 17, a glyph 9 wide starts at 101 + 8 / 2 = 105.
            const TPoint p(button.Left + (button.Width() - gw) / 2, (Height - GlyphHeight()) / 2);
            DrawMaskGlyph(copy.get(), p, state, MakeBackdrop(copy.get(), 0, 0), mask, 1);
            glyphDrawn = true;
        }
    }
    // Needed only after the skin's section was painted; the system button drawn in the other
    // branch already carries its arrow.
    if (!glyphDrawn && m->IsValidSkinIndex(k.SecComboBtn)) {
        // A skinned button without the skin's arrow: a plain one in the
        // button's text colour.
        const int cx = (button.Left + button.Right) / 2, cy = (button.Top + button.Bottom) / 2;
        // A triangle pointing down. For the button (101, 2, 118, 22) the middle is (109, 12) and
        // the corners are (106, 11), (113, 11) and (109, 15).
        const POINT arrow[3] = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}};
        const COLORREF colour = static_cast<COLORREF>(ColorToRGB(clBtnText));
        HBRUSH brush = CreateSolidBrush(colour);
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ oldBrush = SelectObject(cdc, brush), oldPen = SelectObject(cdc, pen);
        Polygon(cdc, arrow, 3);
        // The old objects go back first, since a brush or pen must not be deleted while it is
        // selected into a DC.
        SelectObject(cdc, oldBrush);
        SelectObject(cdc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
    }
    BitBlt(dc, button.Left, button.Top, button.Width(), button.Height(), copy->Canvas()->Handle(), button.Left,
           button.Top, SRCCOPY);
}

// Writes into the cache, not to the screen, so it has to run after the background is rebuilt and
// before the cache is copied out. The text area stops at the button: a 120 by 24 box with its
// button at 101 gives (3, 3, 101, 21).
void TvxComboBoxWnd::PaintText()
{
    TBitmap* cache = SkinData->CacheBitmap;
    if (!cache)
        return;
    TCanvas* canvas = cache->Canvas();
    if (TControl* control = OwnerControl())
        canvas->Font()->Assign(control->Font());
    const TRect button = ButtonRect();
    const bool rtl = (GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
    TRect r = rtl ? TRect(button.Right, 3, Width - 3, Height - 3) : TRect(3, 3, button.Left, Height - 3);
    const String text = ComboText();
    HDC dc = canvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    // The text stands in the middle of the box rather than at its top
    // corner: a combo taller than its font (a larger item height) then
    // shows it where the system's own combo does.
    if ((StyleOf(Handle) & 3) == CBS_DROPDOWNLIST && GetFocus() == Handle) {
        // A drop-down list has no edit child, so the box itself holds the focus and must show it
        // with the selection colours. The other styles have their edit child take the focus and go
        // through the plain branch.
        FillSolidRect(dc, r, clHighlight);
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clHighlightText)));
        RECT tr{r.Left + 1, r.Top + 1, r.Right, r.Bottom};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        RECT fr{r.Left, r.Top, r.Right, r.Bottom};
        // DrawFocusRect inverts pixels, and a second call on the same place would wipe the frame
        // out. It is drawn once here, on a freshly filled area.
        DrawFocusRect(dc, &fr);
    } else {
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(canvas->Font()->Color())));
        RECT tr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

// The window of a simple combo also contains its list, so the frame goes around the edit field
// only. The cache is resized to that strip, and WM_PAINT takes the frame's height from the cache
// afterwards.
void TvxComboBoxWnd::PaintSimpleFrame()
{
    TBitmap* cache = SkinData->CacheBitmap;
    if (!cache)
        return;
    // Index -1 asks for the height of the selection field rather than of a list item; a field of
    // 16 gives a strip of 24.
    const int height = static_cast<int>(SendMessageA(Handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) + 8;
    cache->SetSize(Width, height);
    const TRect whole(0, 0, Width, height);
    // 0xFF00FF counts as "no border colour set". With a real one, a combo in a dialog gets a plain
    // window-coloured box with a one-pixel frame, and the section is not painted.
    if (InDialog && DefaultManager && DefaultManager->SkinData &&
        (DefaultManager->SkinData->BorderColor & 0xFFFFFF) != 0xFF00FF) {
        FillRect32(cache, whole, ColorToRGB(clWindow), 0xFF);
        FillFrame32(cache, whole, 1, DefaultManager->SkinData->BorderColor, 1, 1, 1);
        return;
    }
    TsBackdrop backdrop;
    GetWindowParentBackdrop(Handle, backdrop);
    PaintControlSection(SkinData, backdrop, SkinData->IsHot() ? 1 : 0, whole, PosInParent, cache, true);
}

// Paints at once, outside WM_PAINT, for changes that touch only the button. It uses the window DC
// because ButtonRect is in window coordinates.
void TvxComboBoxWnd::RepaintButton()
{
    HDC dc = GetWindowDC(Handle);
    if (!dc)
        return;
    PaintButton(dc);
    ReleaseDC(Handle, dc);
}

// Repaints the whole combo synchronously, but only one that belongs to a class-library control;
// for a foreign combo it does nothing.
void TvxComboBoxWnd::RefreshControl()
{
    if (!OwnerControl())
        return;
    InvalidateRect(Handle, nullptr, TRUE);
    UpdateWindow(Handle);
}

// Answers the list's colour request, which is also where the wrapper first learns the list's
// window handle (LParam). The base handler answers first; then the list wrapper is made if there
// is none yet, and last the section's colours replace the base's answer. In a dialog, or without a
// valid section, the base's answer stands.
void TvxComboBoxWnd::CreateListWrapper(TMessage& m)
{
    // Making the wrapper resizes the list and can make it ask for its colours again. That nested
    // request returns here, before a second wrapper could be started.
    if (InListColorRequest)
        return;
    InListColorRequest = true;
    // Clears the flag on every way out, an exception included; left set, it would block all later
    // colour requests.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{InListColorRequest};
    TvxEditWnd::HandleMessage(m);
    if (!ListWindow)
        ListWindow = reinterpret_cast<HWND>(m.LParam);
    if (!ListWrapper && ListWindow) {
        const bool hasItems = SendMessageA(Handle, CB_GETCOUNT, 0, 0) > 0;
        const bool plain = !OwnerControl();
        if (plain)
            WrapInDialog = InDialog;
        {
            // WrapInDialog is raised only while this one wrapper is made, and is lowered even if
            // the creation throws, so that it does not carry over to wrappers made later.
            TScopeExit cleanUp([&] {
                if (plain)
                    WrapInDialog = false;
            });
            ListWrapper = TvxComboListWnd::CreateForList(ListWindow, ListSkinData, SkinData->GetSkinManager(), "EDIT",
                                                          hasItems, IsSimpleCombo(Handle));
        }
    }
    TvxSectionInfo info;
    SendMessageA(ListWindow, SkinCommandMessage, SkinCommandWParam(SKC_GETSKININDEX), reinterpret_cast<LPARAM>(&info));
    TsSkinManager* mgr = SkinData->GetSkinManager();
    if (info.SkinIndex >= 0 && !InDialog && mgr && mgr->IsValidSkinIndex(info.SkinIndex)) {
        const TsGeneralData& section = mgr->Sections[info.SkinIndex];
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        // A negative FontColor leaves the text colour as the base handler set it; the background
        // colour is set either way.
        if (section.FontColor >= 0)
            SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(section.FontColor)));
        SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(section.Color)));
        // The system paints with the returned brush after this method has ended, so the brush must
        // outlive the call. It is kept and made anew only when the section's colour changes, the
        // old one being deleted first.
        if (!listBrush_ || listBrushColor_ != section.Color) {
            if (listBrush_)
                DeleteObject(listBrush_);
            listBrush_ = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(section.Color)));
            listBrushColor_ = section.Color;
        }
        m.Result = reinterpret_cast<NativeInt>(listBrush_);
    }
}

// While CanAct is false everything goes to the edit wrapper's handler. Otherwise skin commands are
// sorted out first, then window messages; what has no case of its own falls to TvxEditWnd.
void TvxComboBoxWnd::HandleMessage(TMessage& m)
{
    if (!CanAct()) {
        TvxEditWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        const Word sub = SkinSubCommand(m.WParam);
        // The command names the manager whose skin goes, and one meant for another manager is
        // handled as an ordinary command. The list gets its thin border back before FreeList,
        // which clears ListWindow.
        if (sub == SKC_REMOVESKIN && m.LParam == reinterpret_cast<NativeInt>(SkinData->GetSkinManager())) {
            TvxEditWnd::HandleMessage(m);
            if (ListWindow) {
                const LONG style = GetWindowLongA(ListWindow, GWL_STYLE);
                SetWindowLongA(ListWindow, GWL_STYLE, (style & ~WS_THICKFRAME) | WS_BORDER);
                FreeList();
            }
            return;
        }
        if (sub == SKC_MOUSEENTER || sub == SKC_MOUSELEAVE) {
            // The base handler goes first because PaintButton picks the hot state from the skin
            // data.
            TvxEditWnd::HandleMessage(m);
            RepaintButton();
            return;
        }
        TvxEditWnd::HandleMessage(m);
        return;
    }
    TControl* control = OwnerControl();
    switch (m.Msg) {
    case WM_SETFOCUS:
    case WM_LBUTTONUP:
        TvxEditWnd::HandleMessage(m);
        RepaintButton();
        return;
    case WM_KILLFOCUS:
    case CM_EXIT: {
        // Focus moving into the combo's own edit child still counts as the combo's focus. The
        // closing GetFocus() test matters when there is no such child: FindWindowExA then gives
        // null, which would equal a null focus.
        SkinData->HasFocus = control && GetFocus() == FindWindowExA(Handle, nullptr, "Edit", nullptr) && GetFocus();
        SkinData->BackgroundChanged = true;
        PassOn(m);
        auto* win = dynamic_cast<TWinControl*>(control);
        if (HasHotLook(SkinData) && win && win->CanFocus() && win->Showing())
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        RepaintButton();
        return;
    }
    case WM_PAINT: {
        if (!SkinLookApplied)
            ApplySkinLook();
        ReadChildWindowBounds(Handle, this);
        // The combo's own painting comes first: it validates the window, without which WM_PAINT
        // would keep coming, and it draws the contents. The skin then goes over the frame and the
        // button.
        PassOn(m);
        // A DC passed in WParam belongs to the sender and is not released; one fetched here is
        // released below.
        HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetWindowDC(Handle);
        if (IsSimpleCombo(Handle)) {
            PaintSimpleFrame();
            if (SkinData->CacheBitmap)
                CopyFrameStrips(dc, 0, 0, Width, SkinData->CacheBitmap->Height(),
                                SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, 3);
        } else {
            // Forces a rebuild of the cache before the frame is copied from it. Only strips 3
            // pixels wide are copied, so the text the combo has just drawn inside stays.
            SkinData->BackgroundChanged = true;
            SendSkinCommand(Handle, SKC_REBUILDBG, 0);
            if (SkinData->CacheBitmap)
                CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, 3);
            PaintButton(dc);
        }
        if (!m.WParam)
            ReleaseDC(Handle, dc);
        return;
    }
    case WM_ERASEBKGND:
        // Erasing is dropped, as a background filled in before WM_PAINT would flash.
        return;
    case WM_DRAWITEM:
        PassOn(m);
        RefreshControl();
        return;
    case WM_NCCALCSIZE:
        TvxEditWnd::HandleMessage(m);
        // Set after the base handler, so that 3 stands whatever the base worked out; it equals the
        // width of the frame strips copied in WM_PAINT.
        LeftEdge = 3;
        return;
    case WM_COMMAND:
        if (!IsSimpleCombo(Handle) && HIWORD(m.WParam) == CBN_CLOSEUP) {
            SkinData->BackgroundChanged = true;
            RepaintButton();
        }
        TvxEditWnd::HandleMessage(m);
        return;
    // The class library reflects the combo's own notifications back to it under this message. The
    // closed list ends the pressed state, so the button is painted again.
    case CN_COMMAND:
        if (HIWORD(m.WParam) == CBN_CLOSEUP) {
            SkinData->BackgroundChanged = true;
            RepaintButton();
        }
        TvxEditWnd::HandleMessage(m);
        return;
    case WM_CTLCOLORLISTBOX:
        CreateListWrapper(m);
        return;
    // Builds the complete picture in the cache (background, text, corners) and copies it to the
    // caller's DC, which is not released here.
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        ReadChildWindowBounds(Handle, this);
        SkinData->SetUpdating(true);
        if (!SkinLookApplied)
            ApplySkinLook();
        if (Destroyed)
            return;
        SkinData->SetUpdating(false);
        SkinData->BackgroundChanged = true;
        if (IsSimpleCombo(Handle))
            PaintSimpleFrame();
        else
            SendSkinCommand(Handle, SKC_REBUILDBG, 0);
        // Set a second time because the rebuild command above may have cleared it, and
        // RebuildWrapperCache is to start from a fresh background.
        SkinData->BackgroundChanged = true;
        RebuildWrapperCache(SkinData, Handle, InDialog);
        PaintText();
        RestoreWrapperCorners(SkinData, 0, this);
        if (SkinData->CacheBitmap)
            BitBlt(dc, 0, 0, SkinData->CacheBitmap->Width(), SkinData->CacheBitmap->Height(),
                   SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        // Last, because the button goes straight to the DC and not into the cache; the full copy
        // above would cover it.
        PaintButton(dc);
        return;
    }
    case CM_MOUSEENTER:
        // MouseInside makes repeated enter messages harmless: only the first one marks the
        // background and repaints.
        if (!SkinData->MouseInside) {
            SkinData->MouseInside = true;
            SkinData->BackgroundChanged = true;
            TvxEditWnd::HandleMessage(m);
            RefreshControl();
        }
        return;
    case CM_MOUSELEAVE:
        if (SkinData->MouseInside) {
            if (control && !SkinData->HasFocus) {
                const HWND focus = GetFocus();
                SkinData->HasFocus = focus && focus == FindWindowExA(Handle, nullptr, "Edit", nullptr);
            }
            POINT c{};
            GetCursorPos(&c);
            RECT wr{};
            GetWindowRect(Handle, &wr);
            // A leave message also comes when the pointer merely moves onto a child such as the
            // edit field. While it is still inside the window's rectangle the hot look stays, and
            // MouseInside stays set for the real leave.
            if (PtInRect(&wr, c))
                return;
            SkinData->MouseInside = false;
            SkinData->BackgroundChanged = true;
            TvxEditWnd::HandleMessage(m);
            RefreshControl();
        }
        return;
    default:
        TvxEditWnd::HandleMessage(m);
        return;
    }
}

// --- TvxComboListWnd -----------------------------------------------------------------

TvxComboListWnd* TvxComboListWnd::CreateForList(HWND wnd, TsCommonData* skinData, TsSkinManager* manager,
                                                const String& section, bool repaint, bool simple)
{
    // The simple flag has to be set between construction and AfterConstruction, because messages
    // handled from then on already depend on it. Until release, the unique_ptr frees the wrapper
    // if that step throws.
    std::unique_ptr<TvxComboListWnd> w(new TvxComboListWnd(wnd, skinData, manager, section, repaint));
    w->IsSimpleList = simple;
    w->AfterConstruction();
    TvxComboListWnd* list = w.release();
    // SWP_FRAMECHANGED makes the list work out its non-client area again, now through the
    // wrapper's NcCalcSize. The size is the one AfterConstruction just read, one pixel wider: 120
    // becomes 121. A simple combo's list lies inside the combo and keeps its size.
    if (!simple)
        SetWindowPos(wnd, nullptr, 0, 0, list->Width + 1, list->Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOCOPYBITS | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING);
    return list;
}

void TvxComboListWnd::AfterConstruction()
{
    TvxEditWnd::AfterConstruction();
    ListTracking = false;
    ReadChildWindowBounds(Handle, this);
}

void TvxComboListWnd::BeforeDestruction()
{
    TvxEditWnd::BeforeDestruction();
    // Two nulls give the window its default theme back. The window may already be gone here, and
    // the function pointer is null where theming is not available.
    if (Handle && IsWindow(Handle) && SetWindowThemeProc)
        SetWindowThemeProc(Handle, nullptr, nullptr);
    // The skin data is freed by whoever made it: the base destructor frees
    // a private one, the combo wrapper its ListSkinData.
}

// True only for the dropped list of a combo without a class-library control. A simple combo's list
// is an ordinary child window, for which the WM_LBUTTONUP case releases the capture itself.
bool TvxComboListWnd::KeepsCaptureOnRelease() const { return !OwnerControl() && !IsSimpleList; }
bool TvxComboListWnd::SwallowsRelease() const { return !OwnerControl() && !IsSimpleList; }

// Leaves the cache at the list's present size with its frame drawn. A simple list gets it through
// the rebuild command; a dropped one gets a flat fill in EditColor and a one-pixel frame, with no
// section painted.
void TvxComboListWnd::PrepareFrameCache()
{
    ReadChildWindowBounds(Handle, this);
    if (IsSimpleList) {
        SendSkinCommand(Handle, SKC_REBUILDBG, 0);
        return;
    }
    SkinData->UpdateIndexes();
    ApplySkinLook();
    if (!SkinData->CacheBitmap)
        SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    if (cache->Width() != Width || cache->Height() != Height)
        cache->SetSize(Width, Height);
    FillRect32(cache, TRect(0, 0, Width, Height), ColorToRGB(EditColor), 0xFF);
    FillFrame32(cache, TRect(0, 0, Width, Height), 1, EditFrameColor, 1, 1, 1);
    // Marks the cache as current, so that the flat picture is not taken for outdated and rebuilt.
    SkinData->BackgroundChanged = false;
}

namespace {
// A simple combo's list may end above the combo's bottom (its height goes
// by whole items): the strip of the combo below it shows what lies behind
// the combo.
void FillBelowSimpleList(HWND list)
{
    // Does nothing for a dropped list, whose parent is not a simple combo.
    const HWND combo = GetParent(list);
    if (!combo || (GetWindowLongA(combo, GWL_STYLE) & 3) != CBS_SIMPLE)
        return;
    RECT cr{}, lr{};
    GetWindowRect(combo, &cr);
    GetWindowRect(list, &lr);
    if (lr.bottom >= cr.bottom)
        return;
    TsBackdrop behind;
    GetWindowParentBackdrop(combo, behind);
    POINT pos{cr.left, cr.top};
    if (HWND parent = GetParent(combo))
        ScreenToClient(parent, &pos);
    // In the combo's window coordinates: a combo from 100 to 200 on the screen whose list ends at
    // 190 gives a strip from 90 to 100, over the full width.
    const TRect strip(0, lr.bottom - cr.top, cr.right - cr.left, cr.bottom - cr.top);
    HDC dc = GetWindowDC(combo);
    // The backdrop's bitmap is addressed from the parent, so the combo's position there is added
    // to the strip's. Without a bitmap the plain colour is used, and with neither the strip stays
    // as it is.
    if (behind.Ready && behind.Bmp)
        BitBlt(dc, strip.Left, strip.Top, strip.Width(), strip.Height(), behind.Bmp->Canvas()->Handle(),
               behind.X + pos.x + strip.Left, behind.Y + pos.y + strip.Top, SRCCOPY);
    else if ((behind.FillColor & 0xFFFFFF) != 0xFF00FF)
        FillSolidRect(dc, strip, behind.FillColor);
    ReleaseDC(combo, dc);
}
} // namespace

// Paints the list's frame and scroll bars and turns mouse messages on the bars into scrolling; the
// items are still drawn by the list itself.
void TvxComboListWnd::HandleMessage(TMessage& m)
{
    if (!CanAct()) {
        TvxEditWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_ERASEBKGND:
        if (m.WParam) {
            FillSolidRect(reinterpret_cast<HDC>(m.WParam), TRect(0, 0, Width, Height), EditColor);
            m.Result = 1;
        } else {
            NativeInt l = m.LParam;
            m.Result = PassToPreviousProc(Handle, m.Msg, 0, l);
        }
        return;
    case WM_NCCALCSIZE:
        NcCalcSize(m);
        return;
    case WM_NCPAINT: {
        // In the middle of a scroll command the edit wrapper answers instead, and the frame and
        // bars are not all rebuilt for each step.
        if (InScrollCommand) {
            TvxEditWnd::HandleMessage(m);
            return;
        }
        ReadChildWindowBounds(Handle, this);
        PrepareFrameCache();
        if (!InDialog)
            RestoreWrapperCorners(SkinData, 0, this);
        HDC dc = GetWindowDC(Handle);
        if (SkinData->CacheBitmap)
            CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, 1);
        PaintBars(Handle, 0, 0, -1, dc);
        ReleaseDC(Handle, dc);
        FillBelowSimpleList(Handle);
        return;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        // The hit code that came with the message is replaced by the wrapper's own hit test, which
        // knows where the skinned bars are. A press that is not on a bar ends here.
        TMessage hit;
        hit.Msg = WM_NCHITTEST;
        hit.LParam = m.LParam;
        NcHitTest(hit);
        m.WParam = static_cast<NativeUInt>(hit.Result);
        if (m.WParam == HTHSCROLL || m.WParam == HTVSCROLL)
            NcButtonDown(m);
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        PassOn(m);
        return;
    case 0x1AE:
    case 0x1AF:
        // The first of the two messages sets ListTracking and the second clears it. While it is
        // set, WM_PRINT leaves out the frame and the bars.
        ListTracking = m.Msg == 0x1AE;
        if (!ListTracking)
            SkinData->BackgroundChanged = true;
        TvxEditWnd::HandleMessage(m);
        return;
    case WM_LBUTTONUP: {
        ReadChildWindowBounds(Handle, this);
        // The casts to short keep the sign: with the mouse captured, a release can lie left of or
        // above the list, and 0xFFFB must read as -5, not 65531.
        const TPoint p(static_cast<short>(LOWORD(m.LParam)) + BoundsRect.Left,
                       static_cast<short>(HIWORD(m.LParam)) + BoundsRect.Top);
        TMessage hit;
        hit.Msg = WM_NCHITTEST;
        hit.LParam = MAKELPARAM(p.X, p.Y);
        NcHitTest(hit);
        if (hit.Result != HTNOWHERE && hit.Result != HTCLIENT) {
            ButtonUp(p);
            if (IsSimpleList)
                ReleaseCapture();
            return;
        }
        // Over the items ButtonUp still goes first, to end a drag begun on a bar. Only when it
        // returns false does the list get the release, and with it the choice of an item.
        if (!ButtonUp(p))
            PassOn(m);
        return;
    }
    case WM_PRINT:
    case WM_PRINTCLIENT: {
        if (!m.WParam || !IsWindowVisible(Handle))
            return;
        PrepareFrameCache();
        PassOn(m);
        // Frame and bars are added after the items, and only for a full print of a list that has
        // items, with no bar part pressed and no tracking under way.
        if (m.Msg == WM_PRINT && SendMessageA(Handle, LB_GETCOUNT, 0, 0) >= 1 && ScrollTracking.PressedPart == -1 &&
            !ListTracking) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            if (SkinData->CacheBitmap)
                CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, 1);
            PaintBars(Handle, 0, 0, -1, dc);
        }
        return;
    }
    default:
        TvxEditWnd::HandleMessage(m);
        // Read after the base handler, when the new size is in force, since the bars' range
        // depends on it.
        if (m.Msg == WM_WINDOWPOSCHANGED)
            RefreshScrollInfo(true);
        return;
    }
}

// --- TvxWWComboBoxWnd ----------------------------------------------------------------

// Any combo box of the class library (TComboBox is the one it has); a
// foreign combo, whose style is unknown here, shows its button.
bool ComboShowsButton(TControl* control)
{
    auto* combo = dynamic_cast<TCustomComboBox*>(control);
    return !combo || combo->Style() == csDropDown || combo->Style() == csDropDownList;
}

TvxWWComboBoxWnd* TvxWWComboBoxWnd::CreateForCombo(TWinControl* combo, bool repaint, const String& section,
                                                   TsSkinManager* manager, TsCommonData* skinData)
{
    return New<TvxWWComboBoxWnd>(combo->Handle(), skinData, manager, section, repaint);
}

void TvxWWComboBoxWnd::AfterConstruction()
{
    TvxComboBoxWnd::AfterConstruction();
    // The combo is the skin data's owner: the wrapper is made with the
    // combo's own skin data.
    ShowsButton = ComboShowsButton(OwnerControl());
}

void TvxWWComboBoxWnd::BeforeDestruction()
{
    // The list box's wrapper paints from ListBoxSkinData, so both go before the base tears down
    // the combo's own parts.
    FreeListBox();
    TvxComboBoxWnd::BeforeDestruction();
}

void TvxWWComboBoxWnd::FreeListBox()
{
    if (ListBoxWrapper)
        UnlinkScrollWnd(ListBoxWrapper->Handle, true, false, ListBoxWrapper);
    delete ListBoxSkinData;
    ListBoxSkinData = nullptr;
    ListBox = nullptr;
}

// The same geometry as in the base class, but the button's width follows ShowsButton, taken from
// the control's Style, and not the window style bits.
TRect TvxWWComboBoxWnd::ButtonRect() const
{
    RECT wr{};
    GetWindowRect(Handle, &wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    const int a = ShowsButton ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int left = (GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_RTLREADING) ? 2 : width - a - 2;
    return TRect(left, 2, left + a, height - 2);
}

void TvxWWComboBoxWnd::LinkListBox(TCustomListBox* listBox)
{
    // The same list box made again keeps its link; another one replaces it,
    // so no skin data is left behind or painted from after it is freed.
    if (listBox == ListBox && ListBoxWrapper && !ListBoxWrapper->Destroyed)
        return;
    FreeListBox();
    ListBox = listBox;
    ListBoxSkinData = new TsCommonData(listBox, true);
    // Section and manager are set before the link, so that the wrapper is made from complete skin
    // data.
    ListBoxSkinData->SetSkinSection("EDIT");
    ListBoxSkinData->SetSkinManager(SkinData->GetSkinManager());
    LinkEditWnd(ListBoxSkinData, ListBoxWrapper);
    // A wrapper that comes back already destroyed is unlinked and made once more; there is no
    // third attempt.
    if (ListBoxWrapper && ListBoxWrapper->Destroyed) {
        UnlinkScrollWnd(ListBoxWrapper->Handle, true, false, ListBoxWrapper);
        LinkEditWnd(ListBoxSkinData, ListBoxWrapper);
    }
}

void TvxWWComboBoxWnd::HandleMessage(TMessage& m)
{
    if (m.Msg == WM_CTLCOLORLISTBOX) {
        // The list is a class-library control that colours itself.
        PassOn(m);
        return;
    }
    // HandleAllocated is asked first because Handle() would create a window for a list box that
    // has none. The link is dropped before the base sees the message, while the child's handle can
    // still be compared.
    const bool childGoes = m.Msg == WM_PARENTNOTIFY && LOWORD(m.WParam) == WM_DESTROY && ListBox &&
                           ListBox->HandleAllocated() && reinterpret_cast<HWND>(m.LParam) == ListBox->Handle();
    if (childGoes)
        FreeListBox();
    TvxComboBoxWnd::HandleMessage(m);
    // The base handler may have ended this wrapper, hence the test of Destroyed before its members
    // are used again.
    if (m.Msg != WM_PARENTNOTIFY || LOWORD(m.WParam) != WM_CREATE || Destroyed)
        return;
    auto* owner = dynamic_cast<TWinControl*>(OwnerControl());
    if (!owner)
        return;
    // Looks through the combo's controls instead of using the handle in the message, because the
    // link needs the control object. A list box already linked is left alone by LinkListBox.
    for (int i = 0; i < owner->ControlCount(); ++i)
        if (auto* listBox = dynamic_cast<TCustomListBox*>(owner->Controls(i)))
            if (listBox->HandleAllocated())
                LinkListBox(listBox);
}
