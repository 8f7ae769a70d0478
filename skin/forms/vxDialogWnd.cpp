/*
 * Draws a skinned frame and title bar over a dialog's window and replaces the system's own title
 * buttons and system menu. Window messages enter through HandleMessage, which answers skin
 * commands first and, while the skin is active, handles sizing, showing, painting and frame mouse
 * messages; what is left goes through DefaultHandling to the base class. The frame lies either in
 * the dialog's own window or in a separate border window (BorderForm), and most steps choose their
 * path by that pointer. HotHit, the buttons' State and DialogButtonPressed carry a title click
 * from press to release. The BackgroundChanged and RgnChanged flags ask the next render for a new
 * picture and a new region. A sent command may destroy the dialog, so the handle is often copied
 * beforehand and tested afterwards.
 */
#include "vxDialogWnd.h"

#include <algorithm>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "sFormTimers.h"
#include "sSkinMenus.h"
#include "sTitleButtonAnim.h"
#include "sWindowAnimations.h"
#include "vxBorderForm.h"
#include "vxDials.h"
#include "vxGlow.h"

// True from a press on a title button until its release or until the mouse goes elsewhere. It is
// one flag for all wrapped dialogs, and NcLButtonUp acts on a release only while it is set.
bool DialogButtonPressed = false;
bool SettingDialogRegion = false;

namespace {

// HitTest returns this for the help button and ButtonByHit maps it back, so both must keep using
// the same value.
constexpr int kHelpHit = 21;
// Sub-command 28: the dialog's children are wrapped again.
constexpr Word kRewrapChildren = 28;
// Sent by some dialogs once they have built their pages.
constexpr Cardinal kPagesBuilt = WM_USER + 302;
// SC_MOVE (0xF010) with the caption hit code 2 in its low four bits, which starts a mouse drag at
// once. Masking with 0xFFF0 would turn it into plain SC_MOVE, so DefaultHandling compares the raw
// value.
constexpr WPARAM kDragMove = 0xF012;

// A missing animation, an inactive one and one with a duration of zero all count as not wanted.
bool AnimationWanted(TvxFormAnimation* a) { return a && a->Active() && a->Time() != 0; }

// The screen point a message carries in LParam.
POINT MessagePoint(const TMessage& m) { return POINT{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))}; }

} // namespace

// ---- The system menu ---------------------------------------------------------

TvxSystemMenu::TvxSystemMenu(TComponent* owner) : TsCustomSysMenu(owner)
{
    SetName("vxSysMenuDialog" + std::to_string(GetTickCount()));
    ItemRestore = AddItem(TextRestore, "miRestore", SC_RESTORE);
    ItemMove = AddItem(TextMove, "miMove", SC_MOVE);
    ItemSize = AddItem(TextSize, "miSize", SC_SIZE);
    ItemMinimize = AddItem(TextMinimize, "miMinimize", SC_MINIMIZE);
    ItemMaximize = AddItem(TextMaximize, "miMaximize", SC_MAXIMIZE);
    AddItem("-", String(), 0);
    ItemClose = AddItem(TextClose, "miClose", SC_CLOSE);
    ItemClose->SetShortCut(static_cast<TShortCut>(scAlt | VK_F4));
}

// The command is kept in the item's Tag, where ItemClick reads it back. An item without a name,
// such as the separator, gets neither a command nor a click handler.
TMenuItem* TvxSystemMenu::AddItem(const String& caption, const String& name, Cardinal command)
{
    auto* item = New<TMenuItem>(this);
    item->SetCaption(caption);
    if (!name.empty()) {
        item->SetName(name);
        item->SetTag(static_cast<NativeInt>(command));
        item->OnClick = TNotifyEvent(this, &TvxSystemMenu::ItemClick);
    }
    Items()->Add(item);
    return item;
}

// Sends the item's command to the dialog and waits for it to be handled, so the dialog may be gone
// when SendMessageA returns.
void TvxSystemMenu::ItemClick(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || !OwnerDialog || !OwnerDialog->Handle)
        return;
    // Copied because the check after the command must not read the handle through a dialog that
    // SC_CLOSE may have destroyed.
    const HWND wnd = OwnerDialog->Handle;
    const auto command = static_cast<WPARAM>(item->Tag());
    SendMessageA(wnd, WM_SYSCOMMAND, command, 0);
    // Only these two commands change which items are enabled while the dialog stays open. For
    // SC_CLOSE the first test already fails, so no member is touched after it.
    if ((command == SC_RESTORE || command == SC_MAXIMIZE) && IsWindow(wnd))
        RefreshItems();
}

bool TvxSystemMenu::VisibleClose() { return OwnerDialog && OwnerDialog->HasSysMenu(); }

// Works out every item's state from the stored styles and the window's present state. It has to
// run again after each maximize, minimize or restore, because nothing here follows the window by
// itself.
void TvxSystemMenu::RefreshItems()
{
    if (!OwnerDialog)
        return;
    const TvxDialogWnd& d = *OwnerDialog;
    const HWND wnd = d.Handle;
    // Without a window handle the dialog counts as neither maximized nor minimized.
    const bool zoomed = wnd && IsZoomed(wnd), iconic = wnd && IsIconic(wnd);
    ItemRestore->SetVisible(d.HasSysMenuIcon());
    ItemRestore->SetEnabled(d.CanRestore());
    ItemMove->SetVisible(true);
    ItemMove->SetEnabled(!zoomed);
    // A dbSingle dialog shows the item but greyed: it passes this test and fails the next one.
    // Only dbSizeable can have it enabled, and not while minimized.
    ItemSize->SetVisible(d.BorderKind == dbSingle || d.BorderKind == dbSizeable);
    ItemSize->SetEnabled(d.BorderKind != dbSingle && !iconic);
    ItemMinimize->SetVisible(d.HasMinButton());
    ItemMinimize->SetEnabled(d.CanMinimize());
    ItemMaximize->SetVisible(d.HasMaxButton());
    ItemMaximize->SetEnabled(d.CanMaximize());
    ItemClose->SetVisible(d.HasSysMenu());
    ItemClose->SetEnabled(true);
}

void TvxSystemMenu::PopupFor(int x, int y)
{
    // The window may have been maximized or restored since the menu was last open, so the items
    // are brought up to date first.
    RefreshItems();
    // The dialog owns its menu while it is open: it stays the foreground
    // window with its active title, and takes the items' owner-draw
    // messages (the wrapper hands them to the items).
    SetWindowHandle(OwnerDialog && IsWindow(OwnerDialog->Handle) ? OwnerDialog->Handle : nullptr);
    // Runs on every way out, an exception included, so the menu does not keep the dialog's handle
    // after it closes.
    TScopeExit ownerBack([this] { SetWindowHandle(nullptr); });
    Popup(x, y);
}

// ---- The wrapper -------------------------------------------------------------

TvxDialogWnd::TvxDialogWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                           bool repaint)
    : TvxScrollWnd(wnd, skinData, manager, section, repaint)
{
    // These codes tie each button to what HitTest returns, so that a hit can be traced back to its
    // button through ButtonByHit.
    ButtonMin.HitCode = HTMINBUTTON;
    ButtonMax.HitCode = HTMAXBUTTON;
    ButtonClose.HitCode = HTCLOSE;
    ButtonHelp.HitCode = kHelpHit;
    // Starts set on Vista and later. While it is set, HandleMessage validates WM_PAINT without
    // passing it to the dialog.
    SuppressPaint = IsWinVistaOrLater();
}

void TvxDialogWnd::AfterConstruction()
{
    // Made before the base class's step because InitSkin uses SystemMenu without a null check. It
    // has no owner, so the destructor frees it.
    SystemMenu = New<TvxSystemMenu>(nullptr);
    SystemMenu->OwnerDialog = this;
    TvxScrollWnd::AfterConstruction();
    if (SkinData) {
        SkinData->UpdateIndexes();
        SkinData->SetUpdating(true);
    }
    // The menu items and title buttons are worked out from these two fields, so they are read
    // before RefreshItems and InitTitleButtons.
    Style = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_STYLE));
    ExStyle = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_EXSTYLE));
    SystemMenu->RefreshItems();
    SetDwmTransitions(Handle, true);
    if (TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr; m && m->SkinnedPopups())
        TsSkinableMenus::Of(m)->AttachMenu(SystemMenu, true);
    InitTitleButtons();
}

void TvxDialogWnd::BeforeDestruction()
{
    FreeButtonAnims();
    // The dialog goes on without a skin: its own frame and buttons come back.
    if (Handle && IsWindow(Handle) && !Destroyed) {
        // The bit goes back only if the Style field says the dialog had it. It is added to the
        // window's present style, so other style changes made meanwhile are kept.
        if (Style & WS_SYSMENU)
            SetWindowLongPtrA(Handle, GWL_STYLE, GetWindowLongPtrA(Handle, GWL_STYLE) | WS_SYSMENU);
        // A null region removes the skin's outline, and the window is a full rectangle again or
        // takes the shape the system gives it.
        SetWindowRgn(Handle, nullptr, TRUE);
    }
    // Taken before the base class's step, so the last redraw does not depend on the field
    // afterwards. A destroyed window counts as null because Windows may give its handle value to
    // another window, which IsWindow would accept.
    const HWND wnd = Destroyed ? nullptr : Handle;
    TvxScrollWnd::BeforeDestruction();
    if (wnd && IsWindow(wnd))
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

TvxDialogWnd::~TvxDialogWnd()
{
    // The wrapper owns the brush, bitmaps, font, timer, menu, cover window and border window, and
    // each is released here.
    FreeBrush();
    delete TitleGlyph;
    delete TitleBG;
    delete glowMask_;
    FreeAndNil(MoveTimer);
    if (SystemMenu)
        SystemMenu->Free();
    delete TitleFont;
    // Halos around the buttons go; their windows get their procedures back.
    if (FormSkinningHooks.ClearGlowEffects)
        FormSkinningHooks.ClearGlowEffects(true);
    if (CoverForm && IsWindow(CoverForm))
        DestroyWindow(CoverForm);
    delete BorderForm;
}

TBitmap* TvxDialogWnd::Cache() const { return SkinData ? SkinData->CacheBitmap : nullptr; }

// Sorts the dialog into a border kind, loads its title icon, buttons and font, and takes the
// system's title buttons away. The styles are read first, since the kind and the buttons are
// derived from them.
void TvxDialogWnd::InitSkin()
{
    Style = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_STYLE));
    ExStyle = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_EXSTYLE));
    // WS_CAPTION is two bits, so both are compared. A popup with only WS_BORDER gives 0x00800000
    // where 0x00C00000 is needed and gets no skinned frame. The thick frame is tested before
    // DS_MODALFRAME, so a dialog with both counts as sizeable.
    if ((Style & WS_POPUP) && (Style & WS_CAPTION) != WS_CAPTION)
        BorderKind = dbNone;
    else if (Style & WS_THICKFRAME)
        BorderKind = dbSizeable;
    else if (Style & DS_MODALFRAME)
        BorderKind = dbDialog;
    else
        BorderKind = dbSizeable;
    LoadTitleIcon();
    InitTitleButtons();
    // The font object is made once; a later call only replaces its handle.
    if (!TitleFont)
        TitleFont = new TFont;
    NONCLIENTMETRICSW metrics{};
    // The call fails unless the structure states its own size. On failure the font keeps the
    // handle it had.
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // Lets Windows choose the character set by the system's locale instead of the one stored
        // with the caption font.
        metrics.lfCaptionFont.lfCharSet = DEFAULT_CHARSET;
        TitleFont->SetHandle(CreateFontIndirectW(&metrics.lfCaptionFont));
    }
    // Without this bit the system draws no title buttons of its own. Only the window loses it
    // here: the Style field keeps it, and HasSysMenu and BeforeDestruction go by the field.
    if (Style & WS_SYSMENU)
        SetWindowLongPtrA(Handle, GWL_STYLE, static_cast<LONG_PTR>(Style & ~static_cast<Cardinal>(WS_SYSMENU)));
    if (SkinData)
        SkinData->BackgroundChanged = true;
    // Together with BackgroundChanged this makes the next paint build both the picture and the
    // window's outline anew.
    RgnChanged = true;
    SystemMenu->RefreshItems();
}

void TvxDialogWnd::ReadBounds()
{
    ReadChildWindowBounds(Handle, this);
    RECT r{};
    GetWindowRect(Handle, &r);
    // Screen coordinates of the whole window, frame included. WndSize is the same rectangle's
    // size, on which OnSize and the background erase rely.
    WndRect = TRect{r.left, r.top, r.right, r.bottom};
    WndSize = TSize{r.right - r.left, r.bottom - r.top};
}

// ---- Queries -----------------------------------------------------------------

bool TvxDialogWnd::HasSysMenu() const { return Style & WS_SYSMENU; }
bool TvxDialogWnd::HasHelpButton() const { return ExStyle & WS_EX_CONTEXTHELP; }
bool TvxDialogWnd::HasMaxButton() const { return Style & WS_MAXIMIZEBOX; }
bool TvxDialogWnd::HasMinButton() const { return Style & WS_MINIMIZEBOX; }
bool TvxDialogWnd::CloseEnabled() const
{
    // CS_NOCLOSE belongs to the window class and not to the window, so it is read from there. The
    // system menu is judged by the Style field, because the window itself has lost the bit.
    return HasSysMenu() && !(GetClassLongPtrA(Handle, GCL_STYLE) & CS_NOCLOSE);
}
bool TvxDialogWnd::CanMaximize() const
{
    return HasMaxButton() && !IsZoomed(Handle) && (BorderKind == dbSingle || BorderKind == dbSizeable);
}
bool TvxDialogWnd::CanMinimize() const { return HasMinButton() && !IsIconic(Handle); }
// A dialog with a minimize box but no maximize box answers false even while minimized. Its
// minimize button still brings it back, since NcLButtonUp sends SC_RESTORE for a minimized window.
bool TvxDialogWnd::CanRestore() const { return HasMaxButton() && (IsIconic(Handle) || IsZoomed(Handle)); }
bool TvxDialogWnd::HasSysMenuIcon() const { return BorderKind != dbDialog && BorderKind != dbNone && HasSysMenu(); }

// ---- The mouse on the frame ----------------------------------------------------

int TvxDialogWnd::HitTest(int screenX, int screenY)
{
    // With a border window the dialog's own window is its client alone.
    if (BorderForm)
        return 0;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    // The buttons' rectangles are kept relative to the window's top left corner, so the screen
    // point is moved there first.
    const int x = screenX - wr.left, y = screenY - wr.top;
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    const int closeHeight = ButtonHeight(ButtonClose);
    // Centres the button row in frame and caption. With a frame of 4, a caption of 22 and a button
    // height of 18 the row starts at (4 + 22 - 18) / 2 = 4 and ends at 22, both included.
    const int rowTop = (FrameWidth() + CaptionHeight() - closeHeight) / 2;
    if (CaptionHeight() > 0 && y >= rowTop && y <= rowTop + closeHeight) {
        const int iconWidth = GetSystemMetrics(SM_CXSMICON);
        // The icon's place answers as the system menu only where an icon
        // and a system menu are: a double click there would close through
        // a menu the dialog has not.
        if (x >= FrameWidth() && x <= FrameWidth() + iconWidth && TitleIcon && HasSysMenu()) {
            HotHit = HTSYSMENU;
            return HTSYSMENU;
        }
        // From the right: close, maximize, minimize (also shown while
        // minimized), help; the first whose rectangle holds the point.
        std::vector<TvxFrameButton*> present{&ButtonClose};
        if (HasMaxButton())
            present.push_back(&ButtonMax);
        if (HasMinButton() || IsIconic(Handle))
            present.push_back(&ButtonMin);
        if (HasHelpButton())
            present.push_back(&ButtonHelp);
        for (TvxFrameButton* b : present) {
            // Only x is compared, as the row has already settled y. The right edge is excluded, so
            // of two buttons at 100-120 and 120-140 the point 120 belongs to the second alone. An
            // empty rectangle marks a button without a place and is passed over.
            if (b->Rect.Right <= b->Rect.Left || x < b->Rect.Left || x >= b->Rect.Right)
                continue;
            // A maximize or minimize button that cannot act answers as caption, so the dialog can
            // still be dragged by it. A disabled close button answers 0, which HandleMessage
            // leaves to the default handling.
            int code = HTCAPTION;
            if (b == &ButtonClose)
                code = CloseEnabled() ? HTCLOSE : 0;
            else if (b == &ButtonMax)
                code = CanMaximize() || CanRestore() ? HTMAXBUTTON : HTCAPTION;
            else if (b == &ButtonMin)
                code = IsIconic(Handle) || CanMinimize() ? HTMINBUTTON : HTCAPTION;
            else
                code = kHelpHit;
            // HTCAPTION and 0 have no button, so nothing lights up for them; HandleMessage clears
            // the hot button in those cases.
            if (ButtonByHit(code))
                SetHotButton(code, true);
            return code;
        }
        return HTCAPTION;
    }
    // For a window 1000 wide this takes x = 0, 1 and 996 to 999, and the same at top and bottom.
    // The answer -1 is HTTRANSPARENT. The title row was tested earlier, so a button reaching the
    // edge still gets its clicks.
    if (IsZoomed(Handle) && (x < 2 || y < 2 || x >= w - 4 || y >= h - 4)) {
        SetHotButton(0, true);
        return -1;
    }
    return 0;
}

// Moves the highlight from one button to another and cancels a press in progress. A button's State
// is 0 at rest, 1 when hot and 2 when pressed. The repaint argument governs only the button being
// left: the new one is painted regardless.
void TvxDialogWnd::SetHotButton(int code, bool repaint)
{
    // HitTest calls this on each mouse move. Leaving early for the same code keeps a pressed
    // button pressed while the mouse moves within it.
    if (code == HotHit)
        return;
    const int old = HotHit;
    if (TvxFrameButton* b = ButtonByHit(old)) {
        b->State = 0;
        if (repaint)
            RepaintButton(old);
    }
    HotHit = code;
    // The mouse has gone to another target, so a release there must not count as a click.
    DialogButtonPressed = false;
    if (TvxFrameButton* now = ButtonByHit(code)) {
        now->State = 1;
        RepaintButton(code);
        // Leaving the window is heard, so that the button does not stay hot.
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE | TME_NONCLIENT;
        track.hwndTrack = Handle;
        // A tracking request is used up by one leave message, so it is made again for each newly
        // hot button. The resulting WM_NCMOUSELEAVE comes back to HandleMessage, which clears the
        // highlight.
        TrackMouseEvent(&track);
    }
}

// Returns null for codes without a skinned button, such as 0, HTCAPTION and HTSYSMENU. Callers use
// that as their test for whether a button was hit.
TvxFrameButton* TvxDialogWnd::ButtonByHit(int code)
{
    switch (code) {
    case HTMINBUTTON:
        return &ButtonMin;
    case HTMAXBUTTON:
        return &ButtonMax;
    case HTCLOSE:
        return &ButtonClose;
    case kHelpHit:
        return &ButtonHelp;
    default:
        return nullptr;
    }
}

void TvxDialogWnd::FreeButtonAnims()
{
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        if (TvxSBAnimation* anim = b->Anim) {
            // The field is emptied first, so nothing that runs during Free can reach the dying
            // animation through the button.
            b->Anim = nullptr;
            anim->Free();
        }
}

// The command is handled before this returns and passes through HandleMessage on its way. After
// SC_CLOSE the window may no longer exist.
void TvxDialogWnd::Command(NativeUInt command) { SendMessageA(Handle, WM_SYSCOMMAND, command, 0); }

void TvxDialogWnd::ShowSystemMenu(int x, int y)
{
    // The open menu takes the mouse, so the highlight is dropped beforehand.
    SetHotButton(0, true);
    SystemMenu->PopupFor(x, y);
}

// Starts whatever a press on the frame begins: the menu, a button press, or a move with or without
// blending. Button presses are not passed on, because the system's handling would run its own
// tracking loop and NcLButtonUp would miss the release.
void TvxDialogWnd::NcLButtonDown(TMessage& m)
{
    const int code = static_cast<int>(m.WParam);
    RECT wr{};
    GetWindowRect(Handle, &wr);
    if (code == HTSYSMENU) {
        SetHotButton(0, true);
        // FrameWidth is measured in the dialog's own window (its client's
        // left edge there): the own frame width, with a border window too.
        ShowSystemMenu(wr.left + FrameWidth(), wr.top + FrameWidth() + GetSystemMetrics(SM_CYSMICON));
        return;
    }
    if (TvxFrameButton* b = ButtonByHit(code)) {
        if (TvxFrameButton* old = ButtonByHit(HotHit); old && old != b) {
            old->State = 0;
            RepaintButton(HotHit);
        }
        // Set directly and not through SetHotButton, which would give the button State 1 and clear
        // the press flag.
        HotHit = code;
        // The maximize button looks pressed only when it can maximize or restore; the other
        // buttons always take the pressed state.
        if (code != HTMAXBUTTON || CanMaximize() || (IsZoomed(Handle) && CanRestore()))
            b->State = 2;
        DialogButtonPressed = true;
        RepaintButton(code);
        return;
    }
    // A minimized dialog is dragged from anywhere on it outside the buttons and the icon.
    if (IsIconic(Handle)) {
        Command(kDragMove);
        return;
    }
    SetHotButton(0, true);
    if (IsZoomed(Handle)) {
        // A maximized dialog does not move: a click in its title only takes
        // the focus.
        const POINT p = MessagePoint(m);
        if (p.y - wr.top < TitleHeight()) {
            if (GetActiveWindow() != Handle)
                SetFocus(Handle);
            return;
        }
    }
    TsSkinManager* manager = SkinData->GetSkinManager();
    TvxBlendOnMoving* blend = manager ? manager->AnimEffects()->BlendOnMoving() : nullptr;
    // Blending is used only for a drag by the caption, and only if the target opacity differs from
    // fully opaque (255). Other presses, such as those on the sizing edges, go to the system.
    if (code == HTCAPTION && blend && blend->Active() && blend->BlendValue() != 255 && LayeredWindowsAvailable()) {
        SkinData->BackgroundChanged = true;
        // The click activates the dialog, so the frame is rendered in its active look before
        // StartBlendOnMoving takes a picture of it.
        FrameActive = true;
        RenderFrame();
        StartBlendOnMoving();
        return;
    }
    PassOn(m);
}

// Finishes a press begun in NcLButtonDown. Each branch reads DialogButtonPressed before calling
// SetHotButton, because that call clears the flag when the hot code changes.
void TvxDialogWnd::NcLButtonUp(TMessage& m)
{
    const int code = static_cast<int>(m.WParam);
    // The code is kept aside and the message emptied, so nothing that sees the message later takes
    // it for a button. Branches that pass it on put the code back first.
    m.WParam = 0;
    // Uses the cursor's position now and not the one in the message. The button's rectangle is
    // relative to AnimHostOrigin, so that origin is subtracted first.
    auto cursorIn = [this](const TvxFrameButton& b) {
        POINT p{};
        GetCursorPos(&p);
        const TPoint origin = AnimHostOrigin();
        return b.Rect.Contains(TPoint{p.x - origin.X, p.y - origin.Y});
    };
    switch (code) {
    case HTMINBUTTON:
        if (!DialogButtonPressed) {
            SetHotButton(0, true);
        } else if (cursorIn(ButtonMin)) {
            // Done before the command, since the window is about to change state under the mouse
            // and the button should not stay hot.
            SetHotButton(0, true);
            // While the dialog is minimized the same button brings it back.
            Command(IsIconic(Handle) ? SC_RESTORE : SC_MINIMIZE);
        } else {
            m.WParam = static_cast<NativeUInt>(code);
            PassOn(m);
        }
        return;
    case HTMAXBUTTON:
        if (IsIconic(Handle) && !CanMaximize())
            return;
        // Released away from the button it does nothing, as every other
        // title button.
        if (DialogButtonPressed && cursorIn(ButtonMax)) {
            SetHotButton(0, true);
            Command(IsZoomed(Handle) ? SC_RESTORE : SC_MAXIMIZE);
            SystemMenu->RefreshItems();
        } else {
            SetHotButton(0, true);
        }
        return;
    case HTCLOSE:
        if (DialogButtonPressed) {
            ButtonClose.State = 0;
            // The highlight goes without a repaint and before SC_CLOSE, which may destroy the
            // window.
            SetHotButton(0, false);
            Command(SC_CLOSE);
            FreeButtonAnims();
            if (IsWindow(Handle) && IsWindowVisible(Handle))
                SetHotButton(0, true);
        }
        return;
    case kHelpHit:
        if (DialogButtonPressed) {
            Command(SC_CONTEXTHELP);
            SetHotButton(0, true);
            SystemMenu->RefreshItems();
            // Sent to the dialog itself, so the skinned frame is painted at once through the
            // WM_NCPAINT case.
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        } else {
            SetHotButton(0, true);
        }
        return;
    default:
        SetHotButton(0, true);
        m.WParam = static_cast<NativeUInt>(code);
        PassOn(m);
    }
}

// Keeps one brush for WM_CTLCOLORDLG and replaces it when the skin's global colour changes. The
// system only borrows the returned brush, so it has to stay alive until FreeBrush. Without a
// manager the button face colour is used.
HBRUSH TvxDialogWnd::DialogBrush()
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    const TColor colour = m ? m->GetGlobalColor() : static_cast<TColor>(clBtnFace);
    if (brush_ && brushColor_ != colour)
        FreeBrush();
    if (!brush_) {
        brush_ = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(colour)));
        brushColor_ = colour;
    }
    return brush_;
}

void TvxDialogWnd::FreeBrush()
{
    if (brush_)
        DeleteObject(brush_);
    brush_ = nullptr;
}

// ---- Blend while moving --------------------------------------------------------

void TvxDialogWnd::StartBlendOnMoving()
{
    TsSkinManager* m = SkinData->GetSkinManager();
    // Bit 0x80 marks a blended move in progress. It prevents a second one from starting inside the
    // move loop, which goes on dispatching messages, and keeps RepaintBorder quiet meanwhile.
    if ((FormState & 0x80) || !m || !m->AnimEffects()->BlendOnMoving()->Active())
        return;
    FormState |= 0x80;
    const Byte blend = m->AnimEffects()->BlendOnMoving()->BlendValue();
    FreeAndNil(MoveTimer);
    MoveTimer = New<TvxMoveTimer>(Application, true);
    MoveTimer->CurrentAlpha = 255;
    MoveTimer->TargetAlpha = blend;
    // How far the opacity falls per step. A target of 195 gives (255 - 195) / 30 = 2.
    MoveTimer->Step = static_cast<Byte>((255 - blend) / 30);
    MoveTimer->Window = Handle;
    MoveTimer->SetInterval(12);
    const HWND wnd = Handle;
    // A dialog with a border window moves by another route, which clears bit 0x80 and frees the
    // timer itself.
    if (BorderForm && BorderForm->Handle()) {
        BlendMoveWithBorder();
        return;
    }
    // The dialog becomes layered under a cover of its own picture, so
    // that the change shows nothing.
    HWND cover = CreateCoverForm(wnd);
    if (!(GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED))
        SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    // A window that has just become layered is not shown until its attributes are set. It starts
    // opaque, and the timer lowers it from there.
    SetLayeredWindowAttributes(wnd, 0, 255, LWA_ALPHA);
    // RDW_UPDATENOW makes the dialog paint while the cover is still above it; otherwise the cover
    // would go before there was anything beneath.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (cover)
        DestroyWindow(cover);
    // Enabled before the drag because the next call returns only when the drag has ended.
    MoveTimer->SetEnabled(true);
    // The system's move loop; the timer's ticks come through it.
    SendMessageA(wnd, WM_SYSCOMMAND, kDragMove, 0);
    // The dialog may have been destroyed during the drag, and then none of its members may be
    // touched.
    if (!IsWindow(wnd))
        return;
    // A second cover hides the change back to an ordinary window, and it goes only after the full
    // repaint below.
    cover = CreateCoverForm(wnd);
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    UpdateWindow(wnd);
    if (MoveTimer) {
        MoveTimer->SetEnabled(false);
        MoveTimer->CurrentAlpha = 255;
    }
    SetFocus(wnd);
    SkinData->BackgroundChanged = true;
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    if (cover)
        DestroyWindow(cover);
    FormState &= ~0x80u;
    FreeAndNil(MoveTimer);
}

// The timer must already be set up and bit 0x80 set, both of which StartBlendOnMoving does; this
// method undoes them at the end.
void TvxDialogWnd::BlendMoveWithBorder()
{
    // The border window carries the whole dialog (frame, shadow and the
    // client as it shows now) and is what the system's move loop drags;
    // the dialog waits unseen and follows at the end.
    const HWND wnd = Handle, layered = BorderForm->Handle();
    BorderForm->RenderFrame();
    if (TBitmap* image = BorderForm->Image())
        CaptureDialogImage(this, image, true);
    // Once SetWindowRgn succeeds the system owns the region. Only after a failure is it deleted
    // here.
    if (HRGN whole = BorderForm->BuildWindowRegion())
        if (!SetWindowRgn(layered, whole, FALSE))
            DeleteObject(whole);
    BorderForm->ShowImage(255);
    // Held while it is dragged: nothing repaints it from the dialog.
    BorderForm->Updating = true;
    // The dialog right under the layered window, see-through.
    SetWindowPos(wnd, layered, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    // At opacity 0 the dialog is unseen yet still counts as visible, so IsWindowVisible keeps
    // answering true during the drag.
    SetLayeredWindowAttributes(wnd, 0, 0, LWA_ALPHA);
    MoveTimer->Border = BorderForm;
    MoveTimer->SetEnabled(true);
    BorderForm->LastPos = TPoint{-1, -1};
    SendMessageA(layered, WM_SYSCOMMAND, kDragMove, 0);
    if (!IsWindow(wnd))
        return;
    if (MoveTimer) {
        MoveTimer->SetEnabled(false);
        MoveTimer->CurrentAlpha = 255;
    }
    // The dialog comes to where its frame was dropped.
    RECT l{};
    // The offsets lead from the frame's corner to the dialog's. A frame dropped at (300, 200) with
    // offsets 12 and 34 puts the dialog at (312, 234). BorderForm is tested again because it may
    // have gone during the drag.
    if (BorderForm && BorderForm->Handle() && GetWindowRect(BorderForm->Handle(), &l))
        SetWindowPos(wnd, nullptr, l.left + BorderForm->OffsetX(), l.top + BorderForm->OffsetY(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // Removed only after the dialog has been placed, so it does not reappear at its old position.
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    // Has to be cleared before the RepaintBorder call at the end, which does nothing while the bit
    // is set.
    FormState &= ~0x80u;
    FreeAndNil(MoveTimer);
    SetFocus(wnd);
    SkinData->BackgroundChanged = true;
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    // The repaint puts the border window back behind the dialog, which has
    // painted itself by now: no wait is needed before.
    if (BorderForm)
        BorderForm->Updating = false;
    RepaintBorder(true);
}

// Brings the border window in line with what is wanted, and repeating a call with the same wish
// changes nothing. Either change alters where the frame lies, so both the picture and the region
// are marked for renewal.
void TvxDialogWnd::UpdateExtendedBorders(bool wanted)
{
    TsSkinManager* manager = SkinData ? SkinData->GetSkinManager() : nullptr;
    // At design time, or without a manager, the dialog keeps its frame in its own window whatever
    // was asked for.
    if (!wanted || !manager || manager->ComponentState().Contains(csDesigning)) {
        if (!BorderForm)
            return;
        FreeAndNil(BorderForm);
        // The dialog paints its own frame again, over its whole window.
        SkinData->BackgroundChanged = true;
        RgnChanged = true;
        if (Handle && IsWindow(Handle) && IsWindowVisible(Handle))
            RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return;
    }
    if (BorderForm)
        return;
    BorderForm = new TvxBorderForm(this);
    SkinData->BackgroundChanged = true;
    RgnChanged = true;
    if (Handle && IsWindowVisible(Handle)) {
        RepaintBorder(true);
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void TvxDialogWnd::RepaintBorder(bool updateImage)
{
    // The one gate for border repaints: without a border window, while the dialog is hidden or
    // during a blended move nothing happens, so callers need not test for these.
    if (BorderForm && Handle && IsWindowVisible(Handle) && !(FormState & 0x80))
        BorderForm->RepaintBorderWindow(updateImage, 255);
}

// ---- Messages ----------------------------------------------------------------

void TvxDialogWnd::DefaultHandling(TMessage& m)
{
    // Copied before the base class handles the message, which may change it or destroy the dialog.
    const Cardinal msg = m.Msg;
    // The system uses the low four bits of a command itself: a maximize by caption double click
    // arrives as 0xF032, and 0xF032 & 0xFFF0 = 0xF030 is SC_MAXIMIZE.
    const WPARAM raw = m.WParam, command = m.WParam & 0xFFF0;
    const HWND wnd = Handle;
    TvxScrollWnd::HandleMessage(m);
    if (Destroyed || !IsWindow(wnd))
        return;
    if (msg == WM_SIZING)
        RepaintBorder(false);
    if (msg != WM_SYSCOMMAND)
        return;
    if (raw == kDragMove) {
        UpdateWindow(wnd);
        RepaintBorder(false);
    } else if (command == SC_MAXIMIZE || command == SC_RESTORE) {
        // The maximize button shows its new face (restore or maximize).
        if (HasMaxButton())
            HotHit = HTMAXBUTTON;
        SkinData->BackgroundChanged = true;
        // SetHotButton returns early when the code does not change. HotHit was pointed at the
        // maximize button just above, so this call resets that button and repaints it.
        SetHotButton(0, true);
        SystemMenu->RefreshItems();
    }
}

// Without a border window the dialog is simply marked and redrawn. With one, the frame is rendered
// first and the client after it, so that the two windows change size together. LastClientRect
// holds the client size last dealt with and decides what has to be renewed.
void TvxDialogWnd::OnSize(TMessage& m)
{
    RECT client{};
    if (!BorderForm) {
        SkinData->BackgroundChanged = true;
        RgnChanged = true;
        PassOn(m);
        if (IsWindowVisible(Handle) && !FormAnimationRunning)
            RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
        GetClientRect(Handle, &client);
        LastClientRect = TRect{client.left, client.top, client.right, client.bottom};
        return;
    }
    // LastClientRect is left alone here, so the next size change is still measured from the size
    // last dealt with.
    if (SkinData->UpdatingNow) {
        PassOn(m);
        return;
    }
    const bool throughCache = SkinData->NeedsCachePaint();
    // LParam holds the new client size. When the client shrinks, or no size has been recorded yet,
    // the images at the old right corner are invalidated before the controls move.
    if (LOWORD(m.LParam) < LastClientRect.Width() || HIWORD(m.LParam) < LastClientRect.Height() ||
        LastClientRect.Width() == 0)
        InvalidateRightCornerImages(Handle, SkinData->GetSkinManager(), SkinData->SectionIndex, LastClientRect.Right,
                                    LastClientRect.Bottom, !throughCache);
    // The dialog lays out its controls inside PassOn, and the skin data is marked as updating just
    // for that time.
    SkinData->SetUpdating(true);
    PassOn(m);
    SkinData->SetUpdating(false);
    // Nothing is painted for a hidden or animated dialog; the mark makes the next render start
    // afresh.
    if (!IsWindowVisible(Handle) || FormAnimationRunning) {
        SkinData->BackgroundChanged = true;
        DefaultHandling(m);
        return;
    }
    GetClientRect(Handle, &client);
    const TRect now{client.left, client.top, client.right, client.bottom};
    ReadBounds();
    TBitmap* cache = Cache();
    const TRect s = ShadowMargins();
    // The size the cached frame should have. A window 400 by 300 with border delta 4, title delta
    // 6 and shadows of 10 gives 400 + 8 + 20 = 428 by 300 + 6 + 4 + 20 = 330. The title delta
    // counts at the top and the border delta at the bottom.
    const int fullWidth = WndSize.cx + 2 * ExBorderWidthDelta() + s.Left + s.Right;
    const int fullHeight = WndSize.cy + ExTitleHeightDelta() + ExBorderWidthDelta() + s.Top + s.Bottom;
    const bool sameSize = cache && cache->Width() == fullWidth && cache->Height() == fullHeight;
    // A cache of the right size means the frame has already been rendered for this size. A
    // minimized window under composition is left alone too.
    if (!sameSize && !(IsIconic(Handle) && DesktopCompositionOn())) {
        RgnChanged = true;
        SkinData->BackgroundChanged = true;
        const bool shrinking =
            throughCache && cache && (fullWidth < cache->Width() || fullHeight < cache->Height());
        // Without skinned bars the border window is repainted in place
        // (its z-order untouched while the dialog is being sized) and
        // placed right behind the dialog once the client is redrawn.
        const bool bars = (HorzBar && HorzBar->Visible) || (VertBar && VertBar->Visible);
        if (!bars)
            FormState |= 0x1;
        RepaintBorder(true);
        // Bit 0x1 holds for that single RepaintBorder call and must not reach later ones.
        FormState &= ~0x1u;
        SendMessageA(Handle, WM_NCPAINT, 0, 0);
        // The controls paint their backgrounds anew only where the section's
        // gradient follows the width or height that changed.
        if (((SkinData->BackgroundKind & 1) && now.Width() != LastClientRect.Width()) ||
            ((SkinData->BackgroundKind & 2) && now.Height() != LastClientRect.Height())) {
            TMessage refresh{SkinCommandMessage, SkinCommandWParam(SKC_REFRESHCHILDREN, 1), 0, 0};
            BroadcastToChildWindows(Handle, refresh);
        }
        RedrawWindow(Handle, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOFRAME | (bars ? RDW_NOERASE : RDW_ERASE));
        if (!bars && BorderForm && BorderForm->Handle())
            SetWindowPos(BorderForm->Handle(), Handle, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                             SWP_NOSENDCHANGING);
        // Without composition the system keeps the bits of a shrinking
        // window: what the cache painted at the old size goes once more.
        if (shrinking && !DesktopCompositionOn())
            InvalidateRect(Handle, nullptr, FALSE);
    } else if (now.Width() != LastClientRect.Width() || now.Height() != LastClientRect.Height()) {
        // The frame was made at the new size already (the dialog's own
        // controls asked for it as they moved): the dialog's window still
        // takes its new client for its region.
        ApplyRegion(true);
    }
    LastClientRect = now;
    DefaultHandling(m);
}

void TvxDialogWnd::OnShowWindow(TMessage& m)
{
    // (-1, -1) means that no position was requested; a single -1 is still a position, as in (-1,
    // 40).
    if (LOWORD(m.WParam) == 1 && (RequestedPos.X != -1 || RequestedPos.Y != -1)) {
        SetWindowPos(Handle, nullptr, RequestedPos.X, RequestedPos.Y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        // Used once, so hiding and showing the dialog again leaves it where the user has put it.
        RequestedPos = TPoint{-1, -1};
    }
    SetDwmTransitions(Handle, true);
    // Under composition the dialog is layered while the system shows it, and a freshly layered
    // window stays unseen until its attributes are set. The bit is removed afterwards only if it
    // was added here.
    const bool layered = DesktopCompositionOn() && !(GetWindowLongPtrA(Handle, GWL_EXSTYLE) & WS_EX_LAYERED);
    if (layered)
        SetWindowLongPtrA(Handle, GWL_EXSTYLE, GetWindowLongPtrA(Handle, GWL_EXSTYLE) | WS_EX_LAYERED);
    PassOn(m);
    if (layered)
        SetWindowLongPtrA(Handle, GWL_EXSTYLE, GetWindowLongPtrA(Handle, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    TsSkinManager* manager = SkinData->GetSkinManager();
    TvxDialogShow* show = manager ? manager->AnimEffects()->DialogShow() : nullptr;
    if (LOWORD(m.WParam) == 1 && AnimationWanted(show) && LayeredWindowsAvailable()) {
        WindowText = String(); // read anew with the title below
        ReadBounds();
        // The children are wrapped before the animation starts, so it shows them already skinned.
        if (Provider)
            Provider->WrapChildren(Handle);
        AnimateDialogShow(this, show->Time(), 255, show->Mode());
    }
}

void TvxDialogWnd::OnWindowPosChanged(TMessage& m)
{
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
    const bool hiding = pos && (pos->flags & SWP_HIDEWINDOW);
    // Any change other than hiding ends here. The border window follows only after PassOn, when
    // the dialog has taken its new position.
    if (!hiding || !LayeredWindowsAvailable()) {
        PassOn(m);
        // The border window follows the dialog.
        if (!hiding && IsWindow(Handle))
            RepaintBorder(false);
        return;
    }
    RgnChanged = true;
    PassOn(m);
    TsSkinManager* manager = SkinData->GetSkinManager();
    TvxFormAnimation* hide = manager ? manager->AnimEffects()->DialogHide() : nullptr;
    if (AnimationWanted(hide)) {
        // Runs before the border window is removed below, since the animation draws into that
        // window when there is one.
        AnimateDialogHide(this);
        ToggleLayeredForShow(Handle, false);
    }
    UpdateExtendedBorders(false);
}

// Takes a picture of the dialog while it is still whole and puts it up as a cover window. It has
// to be called before the closing command is handled, and it does nothing unless a hide animation
// will follow a visible dialog.
void TvxDialogWnd::KeepHideImage()
{
    // With a border window the hide animation prints the children into the
    // whole frame instead.
    if (BorderForm)
        return;
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (!manager || !AnimationWanted(manager->AnimEffects()->DialogHide()) || !IsWindowVisible(Handle) ||
        !LayeredWindowsAvailable())
        return;
    RenderFrame();
    if (TBitmap* cache = Cache())
        CaptureDialogImage(this, cache, true);
    // An earlier cover would lose its only reference here, so it is destroyed first.
    if (CoverForm && IsWindow(CoverForm))
        DestroyWindow(CoverForm);
    CoverForm = CreateCoverForm(Handle);
}

// Skin commands are answered even while the skin is inactive, because their test comes before the
// Active check. In the second switch, return means the message is dealt with and break hands it to
// DefaultHandling at the end.
void TvxDialogWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData) {
        TvxScrollWnd::HandleMessage(m);
        return;
    }
    TsSkinManager* manager = SkinData->GetSkinManager();
    const bool visible = IsWindowVisible(Handle);
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_APPLYSKIN:
            UpdateExtendedBorders(manager && manager->GetExtendedBorders());
            // LParam names the manager whose skin changed. Another manager's change does not touch
            // this dialog's indexes, brush, buttons or children.
            if (reinterpret_cast<TsSkinManager*>(m.LParam) == manager) {
                SkinData->UpdateIndexes();
                SkinData->BackgroundChanged = true;
                FreeBrush();
                InitTitleButtons();
                for (HWND child = GetTopWindow(Handle); child; child = GetNextWindow(child, GW_HWNDNEXT))
                    SendMessageA(child, m.Msg, m.WParam, m.LParam);
            }
            return;
        case SKC_REFRESH:
            SkinData->UpdateIndexes();
            UpdateExtendedBorders(manager && manager->GetExtendedBorders());
            SkinData->Invalidate(false);
            FreeBrush();
            if (visible)
                RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            RepaintBorder(true);
            return;
        case SKC_REPAINT:
            RepaintBorder(false);
            DefaultHandling(m);
            return;
        case SKC_SETUPDATING:
            SkinData->SetUpdating(LOWORD(m.WParam) == 1);
            if (SkinData->PaintSuspended())
                SkinData->BackgroundChanged = true;
            DefaultHandling(m);
            return;
        case SKC_ISUPDATING:
            m.Result = SkinData->UpdatingNow ? 1 : 0;
            return;
        case SKC_ISTRANSPARENT:
            if (manager && manager->IsValidSkinIndex(SkinData->SectionIndex)) {
                const TsGeneralData& s = manager->Sections[static_cast<std::size_t>(SkinData->SectionIndex)];
                // Opaque only when neither a gradient nor an image is mixed in: 30 + 0 gives 1, 0
                // + 0 gives 0.
                m.Result = s.GradientPercent + s.ImagePercent > 0 ? 1 : 0;
            }
            return;
        case SKC_GETBGCOLOR:
            m.Result = static_cast<NativeInt>(SkinData->GetBgColor(0, Handle));
            return;
        case kRewrapChildren:
            if (Provider)
                Provider->WrapChildren(Handle);
            DefaultHandling(m);
            return;
        case SKC_GETBG:
            if (m.LParam) {
                auto& query = *reinterpret_cast<TsBackdropQuery*>(m.LParam);
                RenderFrame();
                // The cache holds the whole window: the children stand in
                // the client, below the title and inside the frame.
                if (query.DrawRequested) {
                    // The caller gives client coordinates. With client offsets 8 and 30, a child
                    // at (10, 20) finds its background at (18, 50) in the cache.
                    query.X += ClientOffsetX();
                    query.Y += ClientOffsetY();
                }
                SkinData->AnswerBackdropQuery(query, 0, Handle);
                // The caller wants the bitmap itself. It gets the cache with the client's origin
                // in it, and the cache stays the property of the skin data.
                if (query.Kind == 2 && !query.DrawRequested) {
                    query.Bmp = Cache();
                    query.X = ClientOffsetX();
                    query.Y = ClientOffsetY();
                }
            }
            return;
        case SKC_GETCLIENTOFFSET:
            // Packs x into the low word and y into the high word: 8 and 30 give 0x001E0008. The
            // cast to Word keeps a negative x from spilling into the upper half.
            m.Result = static_cast<NativeInt>(static_cast<Word>(ClientOffsetX())) |
                       (static_cast<NativeInt>(static_cast<Word>(ClientOffsetY())) << 16);
            return;
        default:
            DefaultHandling(m);
            return;
        }
    }
    if (!manager || !manager->Active()) {
        TvxScrollWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        // The dialog's own procedure hears each of these once; the wrapper
        // lets go after it, and is done with the window at its last message
        // even when a later procedure keeps our stub in the chain.
        StopTracking();
        FreeButtonAnims();
        LetGoOnDestroy(m, &UnlinkScrollWnd);
        // From here on HandleMessage leaves everything to the base class, and BeforeDestruction no
        // longer touches the window.
        if (m.Msg == WM_NCDESTROY)
            Destroyed = true;
        return;
    case WM_CTLCOLORDLG:
        m.Result = reinterpret_cast<NativeInt>(DialogBrush());
        return;
    case WM_SIZE:
        OnSize(m);
        return;
    case WM_SETFOCUS:
        PassOn(m);
        if (const HWND active = GetActiveWindow())
            RedrawWindow(active, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        return;
    case WM_ENABLE:
    case WM_SETTEXT:
        if (!visible)
            break;
        PassOn(m);
        SkinData->BackgroundChanged = true;
        // The caption lies on the border window when there is one (the
        // frame is rendered anew for it: its background changed).
        if (m.Msg == WM_SETTEXT && BorderForm && BorderForm->Handle() && IsWindowVisible(BorderForm->Handle()))
            RepaintBorder(false);
        else
            SendMessageA(Handle, WM_NCPAINT, 0, 0);
        return;
    case WM_PAINT:
        // BeginPaint and EndPaint empty the update region; without them the system would keep
        // sending WM_PAINT. BeginPaint also sends a pending WM_ERASEBKGND, so the background is
        // still drawn.
        if (SuppressPaint) {
            PAINTSTRUCT ps{};
            BeginPaint(Handle, &ps);
            EndPaint(Handle, &ps);
            m.Result = 0;
            return;
        }
        PassOn(m);
        return;
    case WM_ERASEBKGND: {
        ReadBounds();
        // The children are wrapped at the first erase and not again from here; later wraps come
        // from the explicit messages.
        if (!Initialized) {
            Initialized = true;
            if (Provider)
                Provider->WrapChildren(Handle);
        }
        // Before the first frame is rendered the dialog shows the skin's
        // colour rather than whatever the system would erase with (with a
        // border window the frame lies on that window, not in this one).
        TBitmap* cache = Cache();
        if (m.WParam && !BorderForm && (!cache || cache->Width() < WndSize.cx) &&
            manager->IsValidSkinIndex(SkinData->SectionIndex)) {
            const TColor colour = manager->Sections[static_cast<std::size_t>(SkinData->SectionIndex)].Color;
            FillSolidRect(reinterpret_cast<HDC>(m.WParam), TRect{0, 0, WndSize.cx, WndSize.cy}, colour);
        }
        EraseBackground(m);
        m.Result = 1;
        return;
    }
    case WM_SHOWWINDOW:
        OnShowWindow(m);
        return;
    case WM_MEASUREITEM:
        // The system menu's items while the dialog owns the open menu.
        if (TMenuItem::HandleOwnerDraw(m))
            return;
        break;
    case WM_DRAWITEM:
        if (TMenuItem::HandleOwnerDraw(m))
            return;
        // Lets the skinned background show through the text of owner-drawn static controls.
        if (auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam); item && item->CtlType == ODT_STATIC)
            SetBkMode(item->hDC, TRANSPARENT);
        break;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(m);
        return;
    case WM_NCHITTEST: {
        const POINT p = MessagePoint(m);
        const int hit = HitTest(p.x, p.y);
        if (hit == 0 || hit == HTCAPTION) {
            // Wherever no button is, none stays hot or pressed.
            SetHotButton(0, true);
            DialogButtonPressed = false;
            DefaultHandling(m);
            return;
        }
        m.Result = hit;
        return;
    }
    case WM_NCPAINT:
        if (!visible)
            break;
        // Size and caption are read before painting, so the frame is drawn for the window as it is
        // now.
        ReadBounds();
        ReadWindowText();
        PaintNonClient();
        if ((HorzBar && HorzBar->Visible) || (VertBar && VertBar->Visible))
            PaintBars(Handle, m.WParam, m.LParam, -1, nullptr);
        m.Result = 1;
        return;
    case WM_NCACTIVATE:
        if (!visible)
            break;
        // -1: the system leaves the frame alone; ours is painted below.
        {
            NativeInt keepFrame = -1;
            m.Result = PassToPreviousProc(Handle, m.Msg, m.WParam, keepFrame);
        }
        // WParam is nonzero for an active title. The flag is set before the redraws below, which
        // paint the frame by it.
        FrameActive = m.WParam != 0;
        SkinData->BackgroundChanged = true;
        InvalidateRect(Handle, nullptr, FALSE);
        RedrawWindow(Handle, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
        RepaintBorder(true);
        return;
    case WM_GETDLGCODE:
        // Zero asks for no special keys, so the dialog manager keeps its handling of Tab, arrows
        // and Enter.
        m.Result = 0;
        return;
    case WM_NCLBUTTONDOWN: {
        const int code = static_cast<int>(m.WParam);
        if (BorderForm) {
            // The border window sends its own hit codes; -1 asks it.
            if (code == HTOBJECT) {
                PassOn(m);
                return;
            }
            if (code == -1) {
                const POINT p = MessagePoint(m);
                m.WParam = static_cast<NativeUInt>(BorderForm->HitTest(p.x, p.y));
            }
        } else if (code < HTLEFT || code > HTBOTTOMRIGHT) {
            const POINT p = MessagePoint(m);
            const int hit = HitTest(p.x, p.y);
            // The point is measured anew because the system knows nothing of the skinned buttons.
            // When HitTest has no answer (0 or -1) the system's code stays, and the sizing edges
            // never come this way.
            if (hit != 0 && hit != -1)
                m.WParam = static_cast<NativeUInt>(hit);
        }
        NcLButtonDown(m);
        return;
    }
    case WM_NCLBUTTONUP:
        if (BorderForm && static_cast<int>(m.WParam) == -1) {
            const POINT p = MessagePoint(m);
            m.WParam = static_cast<NativeUInt>(BorderForm->HitTest(p.x, p.y));
        }
        NcLButtonUp(m);
        return;
    case WM_LBUTTONUP:
        // A title button's press that ends over the client acts on nothing.
        if (DialogButtonPressed)
            SetHotButton(0, true);
        // Cleared here as well, because SetHotButton returns early and leaves the flag when no
        // button was hot.
        DialogButtonPressed = false;
        break;
    case WM_NCLBUTTONDBLCLK:
        if (m.WParam == HTCAPTION) {
            if (CanMaximize() || CanRestore()) {
                // A double click on the caption toggles: a maximized or minimized dialog is
                // restored, any other is maximized.
                Command(IsZoomed(Handle) || IsIconic(Handle) ? SC_RESTORE : SC_MAXIMIZE);
                SystemMenu->RefreshItems();
            }
        } else if (m.WParam == HTSYSMENU) {
            Command(SC_CLOSE);
        }
        // The message goes no further, so the system does not carry out the double click a second
        // time.
        m.WParam = 0;
        return;
    case WM_NCRBUTTONDOWN:
        // The press is swallowed so that only the skinned menu appears, on the release handled
        // below.
        if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU)
            return;
        break;
    case WM_NCRBUTTONUP:
        if (BorderForm && static_cast<int>(m.WParam) == -1) {
            const POINT p = MessagePoint(m);
            m.WParam = static_cast<NativeUInt>(BorderForm->HitTest(p.x, p.y));
        }
        if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU) {
            SetHotButton(0, true);
            const POINT p = MessagePoint(m);
            ShowSystemMenu(p.x, p.y);
        }
        return;
    case WM_COMMAND:
        // WParam is compared whole, so its upper word, the notification code, must be 0 as it is
        // for a button click. The picture is taken first because the dialog may close while
        // handling the command.
        if (m.WParam == IDCANCEL || m.WParam == IDYES) {
            KeepHideImage();
            DefaultHandling(m);
            // A dialog that ignored the command (Esc in a Yes/No box) stays
            // open: its frozen picture must not stay over it.
            if (!Destroyed && CoverForm && IsWindow(Handle) && IsWindowVisible(Handle)) {
                if (IsWindow(CoverForm))
                    DestroyWindow(CoverForm);
                CoverForm = nullptr;
            }
            return;
        }
        break;
    case WM_MOUSEMOVE:
        if (IsWindowEnabled(Handle))
            manager->SetActiveControl(nullptr);
        break;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        // Also ends a press, since SetHotButton clears the flag when a button was hot.
        SetHotButton(0, true);
        break;
    case DM_SETDEFID:
        TvxScrollWnd::HandleMessage(m);
        // The window is tested because handling the message may have destroyed it. Wrapping again
        // takes in controls that have appeared since.
        if (Provider && IsWindow(Handle))
            Provider->WrapChildren(Handle);
        return;
    case kPagesBuilt:
        PassOn(m);
        if (Provider)
            Provider->WrapChildren(Handle);
        RedrawWindow(Handle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
        return;
    case CM_VISIBLECHANGED:
        // A hidden dialog has no use for running button animations, so they are freed as it
        // disappears.
        if (m.WParam == 0)
            FreeButtonAnims();
        break;
    default:
        break;
    }
    DefaultHandling(m);
}
