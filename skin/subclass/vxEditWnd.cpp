// Edit and list box wrappers: frame from the cache, colours from the skin.
#include "vxEditWnd.h"

#include "classlib/controls/Forms.h"
#include "classlib/controls/ListViews.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

namespace {

bool EmptyClip(HDC dc)
{
    // Only NULLREGION counts as empty. A failed call returns ERROR, which is a different value, so
    // a DC that cannot be asked is still painted.
    RECT r{};
    return GetClipBox(dc, &r) == NULLREGION;
}

} // namespace

// --- TvxBaseWnd --------------------------------------------------------------------

void TvxBaseWnd::HandleMessage(TMessage& m)
{
    // The code after this test uses SkinData without a null check, so nothing that touches it may
    // move above.
    if (!CanAct()) {
        TvxScrollWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        const Word sub = SkinSubCommand(m.WParam);
        // LParam names the manager that was refreshed. A refresh for another manager is not
        // repainted here and takes the ordinary way to the base class.
        if (sub == SKC_REFRESH && m.LParam == reinterpret_cast<NativeInt>(SkinData->GetSkinManager())) {
            TvxScrollWnd::HandleMessage(m);
            if (IsWindowVisible(Handle))
                SendMessageA(Handle, WM_NCPAINT, 0, 0);
            return;
        }
        // No return follows: the cache is rebuilt and the base class still sees the command.
        if (sub == SKC_REBUILDBG)
            RebuildWrapperCache(SkinData, Handle, false);
    }
    switch (m.Msg) {
    case WM_SIZE:
    case WM_EXITSIZEMOVE:
        // Marked before the base class runs, so that a WM_NCPAINT sent during or after its
        // handling finds the cache out of date and rebuilds it.
        SkinData->BackgroundChanged = true;
        break;
    case WM_SETCURSOR:
        PassOn(m);
        return;
    case 0x2100:
        return;
    default:
        break;
    }
    TvxScrollWnd::HandleMessage(m);
    switch (m.Msg) {
    case WM_SIZE:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // A scroll command in progress is left alone; otherwise the bars are read again once the
        // base class has dealt with the new size or position.
        if (!InScrollCommand)
            RefreshScrollInfo(true);
        break;
    case WM_ENABLE:
    case CM_ENABLEDCHANGED:
        if (IsWindowVisible(Handle))
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        break;
    default:
        break;
    }
}

// --- TvxEditWnd: construction and look ------------------------------------------

void TvxEditWnd::AfterConstruction()
{
    if (!Handle)
        return;
    // SkinData may still be null up to the call of TakeSkinData, hence the checks in this part.
    TControl* owner = SkinData ? SkinData->HostControl : nullptr;
    const bool themedList = SkinData && SkinData->ControlKind == 10 && IsWinVistaOrLater();
    // Two blanks as theme names turn visual styles off for the window, so that the system does not
    // draw over the skin. Themes stay on for a combo's list without repaint, a "DIALOG" section, a
    // kind 10 control on Vista or later, and a host that publishes UseXPThemes.
    if ((repaint_ || !IsListOfCombo()) && !KeepsVisualStyles() && UxThemeLib && SetWindowThemeProc &&
        section_ != "DIALOG" && (!SkinData || (!themedList && (!owner || !HasPublishedProperty(owner, "UseXPThemes")))))
        SetWindowThemeProc(Handle, L" ", L" ");
    // A top of -1 means not read yet; ClientRectInWindow fills the rectangle on first use.
    ClientRectCache.Top = -1;
    TakeSkinData();
    SkinData->SetSkinSection(section_.empty() ? String("EDIT") : section_);
    // Has to come before any ApplySkinLook, or the skin's colours would be saved as the control's
    // own and put back at the end. The look itself waits for the first paint, which finds
    // SkinLookApplied false.
    SaveOwnLook();
    SkinLookApplied = false;
    InDialog = WrapInDialog;
    Attach();
    if (TControl* control = OwnerControl()) {
        // Only a class-library edit without ES_MULTILINE counts. The flag decides whether a
        // disabled edit is shown from its cache alone.
        IsSingleLine = dynamic_cast<TCustomEdit*>(control) && !(GetWindowLongA(Handle, GWL_STYLE) & ES_MULTILINE);
        // A list view keeps its style, saved all the same: it paints its
        // own background.
        if (!dynamic_cast<TCustomListView*>(control))
            MakeOwnerOpaque();
        else
            SavedControlStyle = control->ControlStyle();
    }
}

const TRect& TvxEditWnd::ClientRectInWindow()
{
    // The window is asked once; later calls return the kept rectangle until its top is set to -1
    // again.
    if (ClientRectCache.Top == -1)
        ::ClientRectInWindow(Handle, ClientRectCache);
    return ClientRectCache;
}

void TvxEditWnd::SaveOwnLook()
{
    TControl* control = OwnerControl();
    // A window without a control has no colours to save, and RestoreOwnLook returns early for it
    // in the same way.
    if (!control)
        return;
    SavedColor = control->Color();
    SavedFontColor = control->Font()->Color();
    // Not every control has a FocusColor, so it is looked up by name here, when restoring and when
    // applying the skin.
    if (HasPublishedProperty(control, "FocusColor"))
        SavedFocusColor = static_cast<TColor>(GetOrdPropertyByName(control, "FocusColor"));
}

void TvxEditWnd::RestoreOwnLook()
{
    // SWP_FRAMECHANGED makes the system work out the frame anew without moving or resizing the
    // window. It stands before the control test so that windows without a control get it too.
    if (Handle && IsWindowVisible(Handle))
        SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    TControl* control = OwnerControl();
    if (!control || control->ComponentState().Contains(csDestroying))
        return;
    control->SetColor(SavedColor);
    control->Font()->SetColor(SavedFontColor);
    if (HasPublishedProperty(control, "FocusColor"))
        SetOrdPropertyByName(control, "FocusColor", SavedFocusColor);
}

void TvxEditWnd::ApplySkinLook()
{
    // Setting a colour or font can send messages back to this window. The flag stops a second
    // entry here and makes the paint cases of HandleMessage leave their own work out meanwhile.
    if (PreventStyleChange)
        return;
    SkinData->SetUpdating(true);
    PreventStyleChange = true;
    // Set even if the section turns out not to be valid, so paints do not try again; SKC_REFRESH
    // calls this method directly.
    SkinLookApplied = true;
    TsSkinManager* m = SkinData->GetSkinManager();
    if (m && m->IsValidSkinIndex(SkinData->SectionIndex)) {
        const TsGeneralData& section = m->Sections[SkinData->SectionIndex];
        if (TControl* control = OwnerControl()) {
            // A section with a single state has no hot look: with States 1 a hot control keeps
            // state 0 and FontColor, with States 2 it gets state 1 and HotFontColor.
            const bool hot = SkinData->IsHot() && section.States > 1;
            if (!SkinData->CustomColor()) {
                const TColor colour = SkinData->GetBgColor(hot ? 1 : 0, Handle);
                if (HasPublishedProperty(control, "FocusColor")) {
                    // The colour is compared first so that an unchanged one causes no needless
                    // change in the control. FocusColor is written each time.
                    if (control->Color() != colour)
                        control->SetColor(colour);
                    SetOrdPropertyByName(control, "FocusColor", colour);
                } else if (control->Color() != colour) {
                    control->SetColor(colour);
                }
                EditColor = colour;
            }
            if (!SkinData->CustomFont()) {
                const TColor font = hot ? section.HotFontColor : section.FontColor;
                if (control->Font()->Color() != font)
                    control->Font()->SetColor(font);
            }
        } else {
            // Without a control there is nothing to recolour, so the colours are only kept in the
            // wrapper's fields.
            if (!SkinData->CustomColor())
                EditColor = InDialog ? clWindow : section.Color;
            EditFrameColor = m->SkinData ? m->SkinData->BorderColor : 0;
        }
        // The skin data's flags are left as they are once the wrapper is marked destroyed.
        if (!Destroyed) {
            SkinData->BackgroundChanged = true;
            SkinData->SetUpdating(false);
        }
    } else {
        EditFrameColor = 0;
    }
    PreventStyleChange = false;
}

bool TvxEditWnd::Visible() const { return Handle && IsWindowVisible(Handle); }

// --- Painting the frame --------------------------------------------------------

void TvxEditWnd::PaintFrame(HDC dc)
{
    const TRect& client = ClientRectInWindow();
    // Without a cache nothing is drawn. The client's top offset is the only frame measure handed
    // over, so the strips follow it rather than LeftEdge or RightEdge.
    if (SkinData->CacheBitmap)
        CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, client.Top);
}

int TvxEditWnd::EnterClientPart(HDC dc)
{
    // The caller must give the returned state to RestoreDC, which undoes both the moved origin and
    // the narrower clip.
    const int state = SaveDC(dc);
    // The client part starts at the left and top edges of the frame.
    POINT old{};
    OffsetViewportOrgEx(dc, LeftEdge, TopEdge, &old);
    const int vert = VertBar && VertBar->Visible ? ScrollBarMetric(VertBar, 1, false) : 0;
    const int horz = HorzBar && HorzBar->Visible ? ScrollBarMetric(HorzBar, 1, false) : 0;
    // With Width 200, side edges of 2 and a vertical bar of 17, w is 179. The clip then runs from
    // 0 to 179, or from 17 to 196 when the bar is on the left.
    const int w = Width - LeftEdge - RightEdge - vert, h = Height - TopEdge - BottomEdge - horz;
    IntersectClipRect(dc, LeftScrollBar ? vert : 0, 0, (LeftScrollBar ? vert : 0) + w, h);
    return state;
}

void TvxEditWnd::PrintWindowInto(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    // The bounds come first, because the frame and the clip are worked out from Width and Height.
    ReadChildWindowBounds(Handle, this);
    SkinData->SetUpdating(false);
    SkinData->BackgroundChanged = true;
    if (!SkinLookApplied)
        ApplySkinLook();
    // Rebuilt for each print, after the look is applied, so that the picture shows the present
    // state.
    RebuildWrapperCache(SkinData, Handle, InDialog);
    if (!InDialog)
        RestoreWrapperCorners(SkinData, 0, this);
    // Frame and bars use window coordinates, so they are painted before EnterClientPart moves the
    // origin.
    PaintFrame(dc);
    PaintBars(Handle, 0, 0, -1, dc);
    const int state = EnterClientPart(dc);
    // The background goes before the contents, which it would otherwise cover. All three messages
    // carry the caller's DC.
    SendMessageA(Handle, WM_ERASEBKGND, m.WParam, 0);
    SendMessageA(Handle, WM_PAINT, m.WParam, 0);
    SendMessageA(Handle, WM_PRINTCLIENT, m.WParam, PRF_CLIENT | PRF_OWNED);
    RestoreDC(dc, state);
}

// --- Messages ----------------------------------------------------------------------

bool TvxEditWnd::HandleEditSkinCommand(TMessage& m)
{
    // True ends the handling in HandleMessage; false lets the command go on to TvxBaseWnd.
    TsSkinManager* manager = SkinData->GetSkinManager();
    switch (SkinSubCommand(m.WParam)) {
    case SKC_REFRESH:
        if (m.LParam != reinterpret_cast<NativeInt>(manager))
            return false;
        TvxBaseWnd::HandleMessage(m);
        // Called directly, since SkinLookApplied may be true from the former skin and the next
        // paint would then keep the old colours.
        ApplySkinLook();
        return true;
    case SKC_PARENTUPDATED:
        ParentUpdated(RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        // The redraw is done here, but the base class must still see the command.
        return false;
    case SKC_REBUILDBG:
        ReadChildWindowBounds(Handle, this);
        RebuildWrapperCache(SkinData, Handle, InDialog);
        RestoreWrapperCorners(SkinData, 0, this);
        return true;
    case SKC_GETSKININDEX:
        // A null LParam leaves nothing to fill in, yet the command counts as handled.
        if (m.LParam)
            reinterpret_cast<TvxSectionInfo*>(m.LParam)->SkinIndex = SkinData->SectionIndex;
        return true;
    case SKC_GETBG: {
        // The message is passed on first, and only a query whose Kind is still 0 afterwards is
        // answered here. An answer already given is kept.
        PassOn(m);
        auto* query = reinterpret_cast<TsBackdropQuery*>(m.LParam);
        if (query && query->Kind == 0) {
            if (SkinData->CustomColor()) {
                query->Kind = 1;
                query->Color = EditColor;
            } else {
                SkinData->AnswerBackdropQuery(*query, 0, Handle);
            }
        }
        return true;
    }
    case SKC_SCROLLSTEP:
        // With the scroll bar on the left, drawing is switched off for the step and on again by
        // SKC_SCROLLED. The two must come in pairs, or the window stops redrawing.
        if (GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR)
            SendMessageA(Handle, WM_SETREDRAW, 0, 0);
        else
            TvxBaseWnd::HandleMessage(m);
        return true;
    case SKC_SCROLLED:
        if (GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) {
            SendMessageA(Handle, WM_SETREDRAW, 1, 0);
            // What changed while drawing was off never reached the screen, so the whole client
            // area is redrawn.
            InvalidateRect(Handle, nullptr, TRUE);
        } else {
            TvxBaseWnd::HandleMessage(m);
        }
        return true;
    case SKC_ISHANDLED:
    case SKC_GETAPPLICATION:
        return AnswerSkinQuery(m);
    default:
        return false;
    }
}

bool TvxEditWnd::NothingToPaint(NativeUInt wParam)
{
    // A DC of the caller's own (not the print DC) that shows nothing.
    HDC dc = reinterpret_cast<HDC>(wParam);
    // A null DC is the usual WM_PAINT and never ends here, so its update region is still validated
    // further on.
    if (dc && dc != SkinData->PrintTarget && EmptyClip(dc))
        return true;
    // Refreshes the updating state as well; the callers read UpdatingNow right after this call.
    SkinData->SetUpdating(SkinData->PaintSuspended());
    return false;
}

void TvxEditWnd::HandleMessage(TMessage& m)
{
    if (!CanAct()) {
        TvxBaseWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage && HandleEditSkinCommand(m))
        return;
    TControl* control = OwnerControl();
    switch (m.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        TvxBaseWnd::HandleMessage(m);
        auto* win = dynamic_cast<TWinControl*>(control);
        if (HasHotLook(SkinData) && win && win->CanFocus() && win->Showing()) {
            // The flag and HasFocus are set before WM_NCPAINT is sent, because that case rebuilds
            // the cache only when it is marked changed.
            SkinData->BackgroundChanged = true;
            SkinData->HasFocus = m.Msg == WM_SETFOCUS;
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        }
        return;
    }
    case WM_PAINT:
        if (!Visible() || PreventStyleChange)
            break;
        if (NothingToPaint(m.WParam))
            return;
        // The cache covers the whole window, text included, so it is copied through a window DC.
        // BeginPaint and EndPaint draw nothing but validate the update region; without them
        // WM_PAINT would keep coming.
        if (IsSingleLine && !IsWindowEnabled(Handle) && SkinData->CacheBitmap) {
            PAINTSTRUCT ps{};
            BeginPaint(Handle, &ps);
            HDC dc = GetWindowDC(Handle);
            BitBlt(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
            ReleaseDC(Handle, dc);
            EndPaint(Handle, &ps);
            return;
        }
        // Painting is put off, but the update region is still validated. During a form animation
        // only printing goes on.
        if (SkinData->UpdatingNow || (FormAnimationRunning && !SkinData->PrintTarget)) {
            PAINTSTRUCT ps{};
            BeginPaint(Handle, &ps);
            EndPaint(Handle, &ps);
            return;
        }
        // Holds just for this call, so other calls of PaintBars draw in full.
        PaintOnlyChanged = true;
        PaintBars(Handle, 0, 0, -1, reinterpret_cast<HDC>(m.WParam));
        PaintOnlyChanged = false;
        if (!SkinLookApplied)
            ApplySkinLook();
        break;
    case WM_ERASEBKGND:
        if (!Visible() || PreventStyleChange)
            break;
        if (NothingToPaint(m.WParam))
            return;
        if (SkinData->UpdatingNow)
            return;
        if (!SkinLookApplied)
            ApplySkinLook();
        if (IsSingleLine && !IsWindowEnabled(Handle)) {
            // Reports the background as erased: WM_PAINT copies the cache over it, and erasing
            // first would flicker.
            m.Result = 1;
            return;
        }
        if (IsWinVistaOrLater() && FormAnimationRunning && reinterpret_cast<HDC>(m.WParam) != SkinData->PrintTarget) {
            m.Result = 1;
            return;
        }
        break;
    case WM_NCPAINT: {
        if (!Visible() || PreventStyleChange)
            break;
        if (FormAnimationRunning)
            return;
        ReadChildWindowBounds(Handle, this);
        SkinData->SetUpdating(SkinData->PaintSuspended());
        // Returns with BackgroundChanged untouched, so a later WM_NCPAINT still rebuilds the
        // cache.
        if (SkinData->UpdatingNow)
            return;
        HDC dc = GetWindowDC(Handle);
        // With an empty clip the rebuild is skipped too, and the changed mark waits for a paint
        // that can be seen.
        if (dc == SkinData->PrintTarget || !EmptyClip(dc)) {
            if (SkinData->BackgroundChanged) {
                if (!SkinLookApplied)
                    ApplySkinLook();
                // The rebuilt cache has its corners already: the section is
                // painted in its present state over what lies behind.
                RebuildWrapperCache(SkinData, Handle, InDialog);
            }
            PaintBars(Handle, 0, 0, -1, dc);
            PaintFrame(dc);
        }
        // Reached with or without painting, so the window DC is given back either way.
        ReleaseDC(Handle, dc);
        return;
    }
    case WM_PRINT:
        // The window gets the message first, and a result of 2 from there ends the printing here.
        PassOn(m);
        if (m.Result == 2)
            return;
        PrintWindowInto(m);
        return;
    case CM_FONTCHANGED:
        if (!SkinData->UpdatingNow)
            RedrawWindow(Handle, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
        break;
    default:
        break;
    }
    TvxBaseWnd::HandleMessage(m);
    switch (m.Msg) {
    case WM_SIZE:
        // TvxBaseWnd has marked the cache as changed for this message, so the frame is rebuilt at
        // the new size.
        if (Visible())
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        break;
    case WM_SETTEXT:
        // A disabled single-line edit shows its cache alone, text and all:
        // new text needs a new cache before the edit's own repaint shows it.
        if (IsSingleLine && !IsWindowEnabled(Handle) && Visible()) {
            SkinData->BackgroundChanged = true;
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        }
        break;
    case WM_SETFONT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case CN_KEYDOWN:
    case CN_KEYUP:
        // Keys, clicks and a new font can move the contents or change their extent without a
        // scroll message, so the bars are read again.
        if (!InScrollCommand)
            RefreshScrollInfo(true);
        break;
    case EM_REPLACESEL:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_SETCURSEL:
    case LB_SETTOPINDEX:
        // These calls change the rows or the position from code, and the bars follow even during a
        // scroll command.
        RefreshScrollInfo(true);
        break;
    case LB_GETTOPINDEX:
        // An empty list answers 0, the same as a list showing its first row. The answer becomes -1
        // only when the list has no items.
        if (m.Result == 0) {
            if (auto* list = dynamic_cast<TCustomListBox*>(control); list && list->Items()->Count() == 0)
                m.Result = -1;
        }
        break;
    case WM_MOUSEMOVE:
        // A window that is already hot is not set again, so steady mouse movement costs nothing
        // more.
        if (DefaultManager && IsWindowEnabled(Handle) && DefaultManager->HotWindow != Handle)
            DefaultManager->SetActiveControl(Handle);
        // With the mouse captured, dragging can scroll the contents, so the bars are kept in step.
        if (!SkinData->PaintSuspended() && GetCapture())
            RefreshScrollInfo(true);
        break;
    default:
        break;
    }
}

// An empty section becomes "EDIT" in AfterConstruction.
TvxMainWnd* MakeEditWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                            bool repaint)
{
    return New<TvxEditWnd>(wnd, skinData, manager, section, repaint);
}
