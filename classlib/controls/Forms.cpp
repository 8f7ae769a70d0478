/*
 * Turns forms, the application object and the screen object into working windows. A form builds
 * its window styles from its properties in CreateParams, finishes the window in CreateWnd, and
 * then lives through its WndProc, where showing, activation, closing and menu commands are
 * decided. The application object owns an invisible top-level window that unparented forms hang
 * from, and its loop passes messages to hints, then to controls as dialog keys, then to the
 * system. The screen object keeps the forms in order of last activation, which other code here
 * relies on. Both global objects are made by InitializeControls and deleted by FinalizeControls.
 */
#include "Forms.h"
#include "MDIForms.h"

#include <algorithm>

#include "classlib/core/ShortPath.h"
#include "classlib/core/DataModule.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#if __has_include("classlib/core/Filer.h")
#include "classlib/core/Filer.h"
#include "classlib/core/Scoped.h"
// Set when the form text reader's headers are present. It switches on loading a form's or frame's
// content from a resource in the two AfterConstruction methods; without it a form depends on the
// reader given to SetFormReader.
#define XMLT_HAVE_FORM_TEXT 1
#endif
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Menus.h"
#include "OleForm.h"
#include "StdCtrls.h"

// Null before InitializeControls and again after FinalizeControls. Forms can be destroyed in that
// time or during it, so the destructors and event paths below test both pointers before using
// them.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// Has to be called from inside a catch block: HandleException finds the error through
// std::current_exception and returns at once when there is none.
void ApplicationHandleException(TObject* sender) noexcept
{
    try {
        if (Application)
            Application->HandleException(sender);
    } catch (...) {
        // The handler failed too; nothing is left to report it to.
    }
}

// Climbs to the topmost ancestor and checks the type there. A form docked inside another form
// therefore answers with the outer form, an unparented form answers with itself, and a null
// control or a top ancestor that is no form gives null.
TCustomForm* GetParentForm(TControl* control)
{
    while (control && control->Parent())
        control = control->Parent();
    return dynamic_cast<TCustomForm*>(control);
}

namespace {
// When set, this reader replaces the resource lookup in TCustomForm::AfterConstruction. Frames do
// not consult it.
TFormReader formReader = nullptr;

// Top-level windows a modal form disables, enabled again when it ends.
BOOL CALLBACK CollectEnabled(HWND wnd, LPARAM param)
{
    auto* list = reinterpret_cast<std::vector<HWND>*>(param);
    try {
        // Windows that are already disabled are left out, so nested modal forms unwind correctly.
        // If a first dialog disabled the main form, a second dialog collects the first one but not
        // the main form; ending the second enables the first dialog and leaves the main form
        // disabled.
        if (IsWindowVisible(wnd) && IsWindowEnabled(wnd))
            list->push_back(wnd);
    } catch (...) {
        // A callback of the system: no error may leave it; it is reported.
        ApplicationHandleException(nullptr);
        // FALSE ends the enumeration. The windows collected so far stay in the list and are still
        // disabled and enabled again as a pair.
        return FALSE;
    }
    return TRUE;
}
} // namespace

// Covers the top-level windows of the calling thread; windows of other threads stay usable. The
// list is completed before the first window is disabled, so handlers that react to being disabled
// cannot disturb the enumeration. The caller must keep the result and hand it to
// EnableTaskWindows.
TTaskWindowList DisableTaskWindows(HWND except)
{
    TTaskWindowList list;
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&list));
    list.erase(std::remove(list.begin(), list.end(), except), list.end());
    for (HWND w : list)
        EnableWindow(w, FALSE);
    return list;
}

void EnableTaskWindows(const TTaskWindowList& list)
{
    // A window from the list may have been destroyed while the modal form ran, hence the test
    // before it is enabled.
    for (HWND w : list)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
}

void SetFormReader(TFormReader reader)
{
    formReader = reader;
}

// -------------------------------------------------------------- TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner)
{
    // The form starts hidden so that creating it shows nothing; Show or a loaded Visible property
    // does that later. Position and size go straight into the fields, giving 320 by 240 at the
    // origin until something sets other bounds.
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    left_ = 0;
    top_ = 0;
    width_ = 320;
    height_ = 240;
    if (Screen)
        Screen->AddForm(this);
}

// The order matters. The form leaves the screen's list first, so nothing that walks the list
// during the teardown meets a half-destroyed form, and UpdateVisible comes last, when the window
// is gone and the application window can be hidden if no other form shows.
TCustomForm::~TCustomForm()
{
    if (Screen)
        Screen->RemoveForm(this);
    if (Application && Application->MainForm() == this)
        Application->SetMainForm(nullptr);
    DestroyHandle();
    delete canvas_;
    if (Application)
        Application->UpdateVisible();
}

void TCustomForm::SetWindowMenu(TMenuItem* value)
{
    if (windowMenu_ == value)
        return;
    // The registration with the old item is withdrawn and one with the new item made, so that
    // Notification can clear windowMenu_ when the item is freed before the form.
    if (windowMenu_)
        windowMenu_->RemoveFreeNotification(this);
    windowMenu_ = value;
    if (value)
        value->FreeNotification(this);
    ApplyWindowMenu();
}

// Does nothing until the form has both its MDI client and a menu. It may thus be called at moments
// when one of them is still to come; CreateWnd and SetMenu call it again once they exist.
void TCustomForm::ApplyWindowMenu()
{
    HWND client = handle_ ? MDIClientHandle(this) : nullptr;
    if (!client || !menu_)
        return;
    // The system lists the children under the window menu's popup.
    HMENU bar = menu_->Handle();
    HMENU list = windowMenu_ ? windowMenu_->Handle() : nullptr;
    // The client has to be told of the bar itself, because it also places a maximized child's icon
    // and buttons there. It does not redraw the bar, so DrawMenuBar follows.
    SendMessageA(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar), reinterpret_cast<LPARAM>(list));
    DrawMenuBar(handle_);
}

TCanvas* TCustomForm::Canvas()
{
    // Made on first use and owned by the form, whose destructor deletes it. Between paints it has
    // no device context from PaintWindow.
    if (!canvas_)
        canvas_ = new TCanvas();
    return canvas_;
}

void TCustomForm::PaintWindow(HDC dc)
{
    if (!OnPaint) {
        TScrollingWinControl::PaintWindow(dc);
        return;
    }
    // The canvas borrows the device context for this one paint. The scope exit takes it away again
    // even when OnPaint throws; otherwise the canvas would keep a context that is no longer valid.
    // The lock is taken before the handle is set and released after it is cleared, so the whole
    // loan happens under it.
    TCanvas* canvas = Canvas();
    canvas->Lock();
    canvas->SetHandle(dc);
    TScopeExit release([canvas] {
        canvas->SetHandle(nullptr);
        canvas->Unlock();
    });
    canvas->SetFont(Font());
    canvas->Brush()->SetColor(Color());
    OnPaint(this);
}

// Runs once per form, although Show and ShowModal call it again for forms that were built
// directly. The content is read before DoCreate, so an OnCreate handler finds the loaded controls
// and properties in place. A form whose class has no resource of its upper-case name simply stays
// as its constructor left it.
void TCustomForm::AfterConstruction()
{
    if (constructed_)
        return;
    constructed_ = true;
    if (formReader)
        formReader(this);
#ifdef XMLT_HAVE_FORM_TEXT
    else if (FindResourceA(nullptr, AnsiUpperCase(ClassName()).c_str(), MAKEINTRESOURCEA(10)))
        InitInheritedComponent(this);
#endif
    DoCreate();
}

void TCustomForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

// Runs once, while the form is still whole: OnDestroy can use the controls and the window. An
// error in the handler is reported rather than passed on, so that the destruction goes on. The
// menu is taken off the main form's bar before the window is destroyed.
void TCustomForm::BeforeDestruction()
{
    if (destroyRun_)
        return;
    destroyRun_ = true;
    Destroying();
    try {
        DoDestroy();
    } catch (...) {
        ApplicationHandleException(this);
    }
    MergeMenu(false);
    DestroyHandle();
}

void TCustomForm::Release()
{
    // Posted rather than sent: the handler that asks for the release, and those that called it,
    // return before WndProc receives CM_RELEASE and frees the form. This makes it the way to free
    // a form from one of its own events.
    PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::FrameStyles(TCreateParams& params)
{
    // Starts from scratch instead of adding to earlier styles, so the result depends on the form's
    // properties alone.
    params.Style = WS_CLIPCHILDREN;
    params.ExStyle = 0;
    switch (borderStyle_) {
    case bsNone:
        params.Style |= WS_POPUP;
        break;
    case bsSingle:
        params.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        params.Style |= WS_POPUP | WS_CAPTION;
        params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    case bsToolWindow:
        params.Style |= WS_CAPTION;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    if (borderStyle_ != bsNone) {
        if (borderIcons_.Contains(biSystemMenu))
            params.Style |= WS_SYSMENU;
        // Dialogs and tool windows get no minimize or maximize box even if the icons ask for them.
        if (borderStyle_ != bsDialog && borderStyle_ != bsToolWindow && borderStyle_ != bsSizeToolWin) {
            if (borderIcons_.Contains(biMinimize))
                params.Style |= WS_MINIMIZEBOX;
            if (borderIcons_.Contains(biMaximize))
                params.Style |= WS_MAXIMIZEBOX;
        }
        // Windows does not show the help button beside a minimize or maximize box, so it is asked
        // for when both are absent. With biHelp added to the default icons, a bsSizeable form gets
        // no help button, while a bsDialog form does, as its style never received the other two
        // bits.
        if (borderIcons_.Contains(biHelp) && !(params.Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)))
            params.ExStyle |= WS_EX_CONTEXTHELP;
    }
    if (formStyle_ == fsStayOnTop)
        params.ExStyle |= WS_EX_TOPMOST;
    // An MDI child's menu shows on its main form's bar (MergeMenu).
    params.MenuBar = menu_ != nullptr && formStyle_ != fsMDIChild;
}

namespace {

// The window property of an MDI form that holds its client window.
const char* const kMDIClientProp = "XMLTMDICLIENT";

// Unhandled messages of an MDI form go to the frame's default procedure,
// which keeps the client's size and serves the children's menus.
LRESULT CALLBACK MDIFrameDefProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The property is set at the end of CreateWnd. Messages that arrive while the frame window is
    // still being created pass a null client here.
    return DefFrameProcA(wnd, static_cast<HWND>(GetPropA(wnd, kMDIClientProp)), msg, wParam, lParam);
}

TCustomForm* FindMDIFrame()
{
    // The main form is preferred. Failing that, the first MDI form in the screen's list is taken,
    // which is the one activated last.
    if (Application && Application->MainForm() && Application->MainForm()->FormStyle() == fsMDIForm)
        return Application->MainForm();
    for (int i = 0; Screen && i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->FormStyle() == fsMDIForm)
            return Screen->Forms(i);
    return nullptr;
}

} // namespace

void TCustomForm::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    TCreateParams frame;
    FrameStyles(frame);
    // Replaces the base class's styles instead of adding to them; the disabled state has to be put
    // back by hand for that reason.
    params.Style = frame.Style | (Enabled() ? 0 : WS_DISABLED);
    params.ExStyle = frame.ExStyle;
    params.MenuBar = frame.MenuBar;
    if (formStyle_ == fsMDIChild && !Parent()) {
        TCustomForm* frame = FindMDIFrame();
        if (!frame)
            throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
        // The frame's window must exist before its client can be asked for, because the client is
        // created in the frame's CreateWnd.
        frame->HandleNeeded();
        params.WndParent = MDIClientHandle(frame);
        params.ExStyle |= WS_EX_MDICHILD;
        params.DefWndProc = reinterpret_cast<void*>(&DefMDIChildProcA);
    } else if (!Parent() && !ParentWindow()) {
        // An unparented form is owned by the application window. That keeps it above that window
        // and makes it disappear with it when the program is minimized. A form given a foreign
        // parent window keeps what the base class set.
        params.WndParent = Application ? Application->Handle() : nullptr;
    } else if (Parent()) {
        // Docked into a dock site (or placed on a control): a child window
        // of its parent, shown with it as the other controls are.
        params.Style = (params.Style & ~static_cast<Cardinal>(WS_POPUP)) | WS_CHILD | WS_CLIPSIBLINGS |
                       (Visible() ? WS_VISIBLE : 0);
    }
    // Lets the system choose the position. The size stays the form's own in both cases.
    if (position_ == poDefault || position_ == poDefaultPosOnly) {
        params.X = CW_USEDEFAULT;
        params.Y = CW_USEDEFAULT;
    }
    params.WindowClassStyle = CS_DBLCLKS;
    if (formStyle_ == fsMDIForm)
        params.DefWndProc = reinterpret_cast<void*>(&MDIFrameDefProc);
}

void TCustomForm::SetAlphaBlend(bool value)
{
    if (alphaBlend_ == value)
        return;
    alphaBlend_ = value;
    // Past the early return the old value must have been !value. Turning blending off thus passes
    // true, which permits SetLayeredAttribs to remove the layered style.
    SetLayeredAttribs(!value);
}

void TCustomForm::SetAlphaBlendValue(Byte value)
{
    if (alphaBlendValue_ == value)
        return;
    alphaBlendValue_ = value;
    // With blending off this changes nothing on the window, since false says there was no blending
    // to undo. The value is kept for when AlphaBlend is turned on.
    SetLayeredAttribs(false);
}

void TCustomForm::SetLayeredAttribs(bool wasBlended)
{
    // A child form cannot be layered; only the top window is blended.
    if (!handle_ || Parent() || formStyle_ == fsMDIChild)
        return;
    const LONG_PTR ex = GetWindowLongPtrA(handle_, GWL_EXSTYLE);
    // The layered style has to be there before the alpha value can be set, as
    // SetLayeredWindowAttributes fails on a window without it. A value of 255 is opaque, 0 is
    // invisible, and 128 is about half.
    if (alphaBlend_) {
        if (!(ex & WS_EX_LAYERED))
            SetWindowLongPtrA(handle_, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        SetLayeredWindowAttributes(handle_, 0, alphaBlendValue_, LWA_ALPHA);
    } else if (wasBlended && (ex & WS_EX_LAYERED)) {
        // After the style is dropped the system no longer holds the window's picture, so frame,
        // background and children are redrawn. The style is left alone if the form was not
        // blending before.
        SetWindowLongPtrA(handle_, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
        RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void TCustomForm::CreateWnd()
{
    // Through the scrolling base: content placed before the window was made
    // gets its bars at once.
    TScrollingWinControl::CreateWnd();
    // What is not part of the creation parameters is lost when RecreateWnd makes a new window, so
    // blending, menu and MDI client are set up here each time.
    if (alphaBlend_)
        SetLayeredAttribs(false);
    if (menu_ && formStyle_ != fsMDIChild)
        ::SetMenu(handle_, menu_->Handle());
    if (formStyle_ == fsMDIForm) {
        CLIENTCREATESTRUCT ccs{};
        ccs.hWindowMenu = nullptr;
        // The children listed under the window menu get command numbers from here on: the first
        // 0xFF00, the second 0xFF01. The menu's own commands must stay below, since WndProc offers
        // a command to the menu before it goes further.
        ccs.idFirstChild = 0xFF00;
        RECT r{};
        GetClientRect(handle_, &r);
        HWND client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL |
                                            WS_HSCROLL,
                                        0, 0, r.right, r.bottom, handle_, nullptr, GetModuleHandleA(nullptr), &ccs);
        if (!client)
            throw EOutOfMemory("Error creating window MDICLIENT");
        // Stored on the window rather than in the form. MDIClientHandle and MDIFrameDefProc both
        // find the client through this property. The window menu follows because an earlier
        // ApplyWindowMenu had no client to address.
        SetPropA(handle_, kMDIClientProp, client);
        if (windowMenu_)
            ApplyWindowMenu();
    }
}

HWND MDIClientHandle(const TCustomForm* form)
{
    // HandleAllocated is asked before Handle is used, so that a mere query does not bring the
    // window into being. The IsWindow test covers a client that is destroyed before its frame.
    if (!form || form->FormStyle() != fsMDIForm || !form->HandleAllocated())
        return nullptr;
    HWND client = static_cast<HWND>(GetPropA(const_cast<TCustomForm*>(form)->Handle(), kMDIClientProp));
    return client && IsWindow(client) ? client : nullptr;
}

TCustomForm* MDIChildren(const TCustomForm* form, int index)
{
    HWND client = MDIClientHandle(form);
    if (!client || index < 0)
        return nullptr;
    // Walks the client's children from the top of the z-order, so index 0 is the topmost child and
    // the numbering shifts when another child is activated. The index counts down on matching
    // forms alone: with a non-form window, then children A and B, index 1 skips the first, drops
    // to 0 at A and returns B.
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        auto* child = dynamic_cast<TCustomForm*>(FindControl(w));
        if (child && child->FormStyle() == fsMDIChild && index-- == 0)
            return child;
    }
    return nullptr;
}

int MDIChildCount(const TCustomForm* form)
{
    int count = 0;
    // Asks for index 0, 1, 2 and so on until one is missing, so three children cost four walks
    // through the windows.
    while (MDIChildren(form, count))
        ++count;
    return count;
}

TCustomForm* ActiveMDIChild(const TCustomForm* form)
{
    HWND client = MDIClientHandle(form);
    if (!client)
        return nullptr;
    // The client answers with a null handle when it has no children, which becomes a null form.
    HWND active = reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
    return active ? dynamic_cast<TCustomForm*>(FindControl(active)) : nullptr;
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value)
{
    if (borderStyle_ == value)
        return;
    borderStyle_ = value;
    // The frame is decided in CreateParams, so the change needs a new window. The same holds for
    // the border icons.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons value)
{
    if (borderIcons_ == value)
        return;
    borderIcons_ = value;
    RecreateWnd();
}

void TCustomForm::SetBorderWidth(int value)
{
    value = std::max(0, value);
    if (borderWidth_ == value)
        return;
    borderWidth_ = value;
    // No new window is needed here. SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE, and
    // WndProc then insets the client by the new width. Negative values have been raised to 0.
    if (handle_)
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TCustomForm::PaintBorderWidth()
{
    if (!handle_ || borderWidth_ <= 0 || IsIconic(handle_))
        return;
    // Drawing goes through the window's own device context, whose origin is the window's top left
    // corner. The client rectangle is therefore taken to screen coordinates and then moved by the
    // window's position. A window at 100,100 whose client starts at screen 113,135 gives 13,35;
    // with a width of 5 the band starts at 8,30.
    RECT w{}, c{};
    GetWindowRect(handle_, &w);
    GetClientRect(handle_, &c);
    MapWindowPoints(handle_, nullptr, reinterpret_cast<POINT*>(&c), 2);
    OffsetRect(&c, -w.left, -w.top);
    RECT band = c;
    InflateRect(&band, borderWidth_, borderWidth_);
    HDC dc = GetWindowDC(handle_);
    if (!dc)
        return;
    // Cutting the client out of the region leaves a ring, so filling the whole band cannot paint
    // over the controls.
    ExcludeClipRect(dc, c.left, c.top, c.right, c.bottom);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color())));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    ReleaseDC(handle_, dc);
}

void TCustomForm::SetFormStyle(TFormStyle value)
{
    if (formStyle_ == value)
        return;
    // Becoming or ceasing to be an MDI frame or child changes the parent window and the default
    // procedure, which are fixed at creation. Between the normal and stay-on-top styles a move
    // between the z-order bands is enough.
    const bool mdi = formStyle_ == fsMDIForm || formStyle_ == fsMDIChild || value == fsMDIForm || value == fsMDIChild;
    formStyle_ = value;
    if (handle_ && mdi) {
        RecreateWnd();
        return;
    }
    PlaceTopmost(value == fsStayOnTop);
}

void TCustomForm::PlaceTopmost(bool topmost)
{
    if (!handle_)
        return;
    constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const HWND band = topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
    // The system keeps a window above its owner, and in doing so can slip
    // the form in under a window it owns (or keep it above its own owner)
    // on the wrong side of the topmost band. So the form and the windows it
    // owns are let go of their owners for the move; the owned windows then
    // follow it into its band, above it, as they would with the form.
    static thread_local bool busy = false;
    // SetWindowPos sends messages before it returns, so a handler may come back here while owners
    // are detached. Such an inner call just moves its window; collecting owners now would record
    // the temporary state.
    if (busy) {
        SetWindowPos(handle_, band, 0, 0, 0, 0, flags);
        return;
    }
    std::vector<HWND> owned; // the highest first
    for (HWND w = GetWindow(handle_, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w != handle_ && GetWindow(w, GW_OWNER) == handle_)
            owned.push_back(w);
    busy = true;
    // Kept so that the form can be given back to the same owner right after its own move.
    const HWND owner = GetWindow(handle_, GW_OWNER);
    for (HWND w : owned)
        SetWindowLongPtrA(w, GWLP_HWNDPARENT, 0);
    if (owner)
        SetWindowLongPtrA(handle_, GWLP_HWNDPARENT, 0);
    SetWindowPos(handle_, band, 0, 0, 0, 0, flags);
    if (owner)
        SetWindowLongPtrA(handle_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // Into the band they go owned (the system then leaves them at its top,
    // above the form); out of it, before they are the form's again.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        // The loop runs from the lowest owned window to the highest, and each move puts its window
        // at the top of the band, so their order is kept: with A above B, B goes first and A lands
        // above it again. A window destroyed by a handler in between is passed over.
        if (!IsWindow(*it))
            continue;
        if (topmost)
            SetWindowLongPtrA(*it, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(handle_));
        SetWindowPos(*it, band, 0, 0, 0, 0, flags);
    }
    if (!topmost)
        for (HWND w : owned)
            if (IsWindow(w))
                SetWindowLongPtrA(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(handle_));
    // A window raised between these moves (another program's new window, say)
    // would sit between the form and its own: the form goes right below them.
    if (!owned.empty() && IsWindow(owned.back()) && GetWindow(handle_, GW_HWNDPREV) != owned.back())
        SetWindowPos(handle_, owned.back(), 0, 0, 0, 0, flags);
    busy = false;
}

void TCustomForm::SetWindowState(TWindowState value)
{
    // A hidden form only remembers the state; CM_VISIBLECHANGED applies it when the form is shown.
    // For a visible one ShowWindow leads to WM_SIZE, which writes the field again from what the
    // window really did.
    windowState_ = value;
    if (handle_ && Visible())
        ShowWindow(handle_, value == wsMaximized ? SW_SHOWMAXIMIZED : value == wsMinimized ? SW_SHOWMINIMIZED : SW_RESTORE);
}

void TCustomForm::SetMenu(TMainMenu* value)
{
    if (menu_ == value)
        return;
    if (formStyle_ == fsMDIChild) {
        // MergeMenu works on menu_, so the old menu must be taken off the frame's bar before the
        // field changes. The new one is merged at once if this child is the active one; otherwise
        // WM_MDIACTIVATE does it later.
        MergeMenu(false);
        SetMenuField(value);
        if (handle_ && IsActiveMDIChild())
            MergeMenu(true);
        return;
    }
    SetMenuField(value);
    // Removing the menu of an MDI form takes the second branch, as ApplyWindowMenu returns without
    // doing anything when there is no menu.
    if (handle_ && MDIClientHandle(this) && value) {
        ApplyWindowMenu();
    } else if (handle_) {
        ::SetMenu(handle_, value ? value->Handle() : nullptr);
        DrawMenuBar(handle_);
    }
}

// The one place that changes menu_ together with its free notification. Without the notification a
// menu freed before the form would leave a dangling pointer.
void TCustomForm::SetMenuField(TMainMenu* value)
{
    if (menu_)
        menu_->RemoveFreeNotification(this);
    menu_ = value;
    if (value)
        value->FreeNotification(this);
}

void TCustomForm::MenuChanged()
{
    if (handle_ && menu_ && formStyle_ != fsMDIChild) {
        // An MDI form's bar goes through its client, which moves a
        // maximized child's icon and buttons over to the new bar.
        if (MDIClientHandle(this)) {
            ApplyWindowMenu();
        } else {
            ::SetMenu(handle_, menu_->Handle());
            DrawMenuBar(handle_);
        }
    }
    // Sent even when the form has no window or no menu, so that listeners hear of the change
    // either way.
    Perform(CM_MENUCHANGED, 0, 0);
}

bool TCustomForm::IsActiveMDIChild() const
{
    TCustomForm* frame = formStyle_ == fsMDIChild ? FindMDIFrame() : nullptr;
    return frame && handle_ && ActiveMDIChild(frame) == this;
}

void TCustomForm::MergeMenu(bool merge)
{
    // The active MDI child's menu shows on its main form's bar by group.
    TCustomForm* frame = formStyle_ == fsMDIChild ? FindMDIFrame() : nullptr;
    // Forms that are not MDI children have no frame here and leave at the next test. That is why
    // BeforeDestruction can call this for forms of each style.
    TMainMenu* host = frame ? frame->Menu() : nullptr;
    if (!host || !menu_)
        return;
    if (merge)
        host->Merge(menu_);
    else
        host->Unmerge(menu_);
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    // The form holds these components by plain pointer, so they are forgotten as they go away. The
    // window's bar is cleared too, since the menu behind it is about to disappear.
    if (operation != opRemove)
        return;
    if (component == menu_) {
        menu_ = nullptr;
        if (handle_)
            ::SetMenu(handle_, nullptr);
    }
    if (component == activeControl_)
        activeControl_ = nullptr;
    if (component == windowMenu_)
        windowMenu_ = nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* control)
{
    // Null is allowed and clears the active control. A control of another form is refused before
    // anything is changed.
    if (control && GetParentForm(control) != this)
        throw EInvalidOperation("Invalid active control");
    activeControl_ = control;
    // While the form is hidden the choice is just stored; WM_ACTIVATE gives the control the focus
    // when the form becomes active.
    if (control && handle_ && IsWindowVisible(handle_) && control->CanFocus())
        SetWindowFocus(control);
}

void TCustomForm::FocusControl(TWinControl* control)
{
    if (!control->CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    // Stored before the window is activated, because SetActiveWindow brings WM_ACTIVATE, whose
    // handler focuses activeControl_. With the old value still there the focus would first go to
    // the wrong control. Unlike SetActiveControl, this method throws when the control cannot take
    // the focus.
    activeControl_ = control;
    if (handle_ && IsWindowVisible(handle_)) {
        if (GetActiveWindow() != handle_)
            SetActiveWindow(handle_);
        SetWindowFocus(control);
    }
}

void TCustomForm::SetWindowFocus(TWinControl* control)
{
    ::SetFocus(control->Handle());
    // Handlers run by SetFocus may move the focus on or destroy the control's window. The control
    // is told it became active only if it still holds the focus, and HandleAllocated is asked
    // first so that Handle is not called for a window that is gone.
    if (control->HandleAllocated() && GetFocus() == control->Handle())
        control->Perform(CM_UIACTIVATE, 0, 0);
}

void TCustomForm::SendCancelMode(TControl* sender)
{
    // An MDI frame passes the call on to its active child, so the control active in the document
    // hears of it as well as the frame's own.
    if (active_ && activeControl_)
        activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<NativeInt>(sender));
    if (formStyle_ == fsMDIForm)
        if (TCustomForm* child = ActiveMDIChild(this))
            child->SendCancelMode(sender);
}

bool TCustomForm::Showing() const
{
    return handle_ && IsWindowVisible(handle_);
}

void TCustomForm::PlaceOnShow()
{
    // The position is worked out at the first showing; after that the form comes back wherever the
    // user left it.
    if (placed_)
        return;
    placed_ = true;
    TRect area = Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    TCustomForm* around = nullptr;
    if (position_ == poMainFormCenter && Application && Application->MainForm() != this)
        around = Application->MainForm();
    else if (position_ == poOwnerFormCenter)
        around = dynamic_cast<TCustomForm*>(Owner());
    // Main form and owner centring fall back to the whole screen when there is no such form, it
    // has no window, or the form is itself the main form. The remaining positions keep the bounds
    // they have.
    if (around && around->HandleAllocated())
        area = around->BoundsRect();
    else if (position_ != poScreenCenter && position_ != poDesktopCenter && position_ != poMainFormCenter &&
             position_ != poOwnerFormCenter)
        return;
    // Half the spare room goes on each side: a form of 320 by 240 on a screen of 1920 by 1080
    // lands at 800, 420. A form larger than the area starts outside it, as 400 in an area of 300
    // begins 50 pixels to the left.
    SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
}

void TCustomForm::Show()
{
    // Comes first so that a form made directly has its content and has run OnCreate before it
    // appears. The raise below also serves a form that was visible but covered.
    AfterConstruction();
    SetVisible(true);
    if (handle_) {
        SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(handle_);
    }
}

bool TCustomForm::CloseQuery()
{
    // Without a handler the form may close.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TCustomForm::Close()
{
    // For a modal form this merely ends the wait: the loop in ShowModal sees the result and calls
    // CloseModal, which asks the query and runs OnClose. Doing that here as well would run both
    // handlers twice.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // For the main form, each action other than caNone ends the program, whatever the handler
    // chose. The loop then stops and the application's destruction frees the form.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    // What remains here is caFree, since caNone has returned above.
    default:
        Release();
        break;
    }
}

// Decides whether the result that was set may stand. A refused query or caNone sets it back to
// mrNone, which keeps the loop in ShowModal going. With caFree the release is only posted, so the
// form is still alive while ShowModal finishes; hiding is left to its cleanup.
void TCustomForm::CloseModal()
{
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
    case caNone:
        modalResult_ = mrNone;
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

TModalResult TCustomForm::ShowModal()
{
    if (Visible() || !Enabled() || modal_)
        throw EInvalidOperation("Cannot make a visible window modal");
    AfterConstruction();
    // A control that still holds the mouse would go on receiving the clicks meant for the dialog.
    if (GetCapture())
        ReleaseCapture();
    HWND previous = GetActiveWindow();
    // Null is enough as the exception, because the form is not visible yet and so is not among the
    // windows collected.
    const TTaskWindowList disabled = DisableTaskWindows(nullptr);
    modal_ = true;
    modalResult_ = mrNone;
    // The other windows are enabled before the form is hidden. In the reverse order the system
    // would find no enabled window of this program to activate and would bring another program
    // forward.
    auto restore = [&] {
        EnableTaskWindows(disabled);
        if (!ComponentState().Contains(csDestroying))
            Hide();
        modal_ = false;
        if (previous && IsWindow(previous))
            SetActiveWindow(previous);
    };
    {
        // Runs on an error as well, so an exception out of the loop does not leave the program's
        // windows disabled.
        TScopeExit cleanup([&] { restore(); });
        Show();
        // HandleMessage takes one message or waits. When a button sets the result to 1, CloseModal
        // is asked; if it sets it back to 0 the loop goes on, else 1 is returned. A terminating
        // application ends the loop with mrCancel without asking the query.
        do {
            Application->HandleMessage();
            if (Application->Terminated())
                modalResult_ = mrCancel;
            else if (modalResult_ != mrNone)
                CloseModal();
        } while (modalResult_ == mrNone);
    }
    return modalResult_; // as it stands once the windows are back
}

void TCustomForm::WndProc(TMessage& message)
{
    // A case that returns has dealt with the message completely, including any call of the base
    // class it needs. A case that breaks goes on to the base class at the end, which is also where
    // unlisted messages go.
    switch (message.Msg) {
    case CM_VISIBLECHANGED:
        if (Visible()) {
            // Window, position, then OnShow, and only then ShowWindow: the handler can fill or
            // move the form before the user sees it.
            HandleNeeded();
            PlaceOnShow();
            if (OnShow)
                OnShow(this);
            ShowWindow(handle_, windowState_ == wsMaximized   ? SW_SHOWMAXIMIZED
                                : windowState_ == wsMinimized ? SW_SHOWMINIMIZED
                                                              : SW_SHOW);
        } else {
            if (OnHide)
                OnHide(this);
            if (handle_)
                ShowWindow(handle_, SW_HIDE);
        }
        // The application window is shown or hidden to match, now that this form's visibility has
        // changed.
        if (Application)
            Application->UpdateVisible();
        return;
    case WM_SYSCOMMAND:
        // Minimised on its own, an owned form would become a caption bar in
        // a corner of the desktop; the program minimises to its taskbar
        // button instead.
        if ((message.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
            Application->Minimize();
            message.Result = 0;
            return;
        }
        break;
    case WM_SIZE:
        // The state follows the window when the user or the system changes it.
        if (message.WParam == SIZE_MAXIMIZED)
            windowState_ = wsMaximized;
        else if (message.WParam == SIZE_MINIMIZED)
            windowState_ = wsMinimized;
        else if (message.WParam == SIZE_RESTORED)
            windowState_ = wsNormal;
        break;
    case WM_GETMINMAXINFO:
        // The system's own limits are filled in first and then overridden. A constraint of 0 means
        // no limit. The maximum also replaces the maximized size, so that maximizing cannot exceed
        // it.
        TScrollingWinControl::WndProc(message);
        if (auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam)) {
            const TSizeConstraints* c = Constraints();
            if (c->MinWidth() > 0)
                info->ptMinTrackSize.x = c->MinWidth();
            if (c->MinHeight() > 0)
                info->ptMinTrackSize.y = c->MinHeight();
            if (c->MaxWidth() > 0)
                info->ptMaxTrackSize.x = info->ptMaxSize.x = c->MaxWidth();
            if (c->MaxHeight() > 0)
                info->ptMaxTrackSize.y = info->ptMaxSize.y = c->MaxHeight();
        }
        return;
    case WM_MOUSEWHEEL:
        // A wheel no control under the focus took: the form's handlers (and
        // whoever hooks them) may still use it.
        if (Perform(CM_MOUSEWHEEL, message.WParam, message.LParam) != 0) {
            message.Result = 1;
            return;
        }
        break;
    case WM_INITMENUPOPUP:
        // The children listed under the window menu are brought up to date.
        if (windowMenu_ && reinterpret_cast<HMENU>(message.WParam) == windowMenu_->Handle())
            if (HWND client = MDIClientHandle(this))
                SendMessageA(client, WM_MDIREFRESHMENU, 0, 0);
        break;
    case WM_FONTCHANGE:
        Perform(CM_FONTCHANGE, 0, 0);
        break;
    case WM_MDIACTIVATE:
        // The control holding an MDI child's object active in place hears
        // whether its document window got (1) or lost (0) the activation.
        TWinControl::WndProc(message);
        // LParam is the window being activated, and both children involved receive the message.
        // The same line thus merges the menu of the one that gains the activation and takes off
        // that of the one that loses it.
        if (formStyle_ == fsMDIChild)
            MergeMenu(reinterpret_cast<HWND>(message.LParam) == handle_);
        if (formStyle_ == fsMDIChild)
            if (TWinControl* holder = ActiveOleControl(this))
                holder->Perform(CM_DOCWINDOWACTIVATE, reinterpret_cast<HWND>(message.LParam) == handle_ ? 1 : 0, 0);
        return;
    case WM_QUERYENDSESSION:
        // Logging off closes the program without WM_CLOSE: the form's close
        // query is its one chance to keep what the user typed.
        message.Result = CloseQuery() ? TRUE : FALSE;
        return;
    case WM_CLOSE:
        Close();
        message.Result = 0;
        return;
    case CM_RELEASE:
        // The form does not exist after this call, so nothing of it may be touched before
        // returning.
        Free();
        return;
    case WM_ACTIVATE:
        TWinControl::WndProc(message);
        // The high word tells whether the window is minimized, so the low word alone is compared.
        if (LOWORD(message.WParam) != WA_INACTIVE) {
            active_ = true;
            if (Screen)
                Screen->SetActiveForm(this);
            if (OnActivate)
                OnActivate(this);
            // The control that was active last gets the focus back. If there is none, or it cannot
            // take the focus now, the first control in tab order does.
            if (activeControl_ && activeControl_->CanFocus())
                SetWindowFocus(activeControl_);
            else if (TWinControl* first = FindNextControl(nullptr, true, true, false))
                SetWindowFocus(first);
        } else {
            active_ = false;
            if (OnDeactivate)
                OnDeactivate(this);
        }
        return;
    case WM_SETFOCUS:
        // The form itself keeps no focus while a control of it can take it.
        if (activeControl_ && activeControl_ != this && activeControl_->CanFocus()) {
            ::SetFocus(activeControl_->Handle());
            return;
        }
        break;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR:
        if (menu_ && menu_->HandleBarMessage(message))
            return;
        // A popup this form owns (its own or a component's) with owner-drawn items.
        if (message.Msg != WM_MENUCHAR && TMenuItem::HandleOwnerDraw(message))
            return;
        break;
    case WM_COMMAND:
        // LParam is zero for a menu command; a control's notification carries its window there and
        // goes on to the base class.
        if (message.LParam == 0 && menu_ && menu_->DispatchCommand(LOWORD(message.WParam))) {
            message.Result = 0;
            return;
        }
        break;
    case WM_NCCALCSIZE:
        // The band between the frame and the client.
        TScrollingWinControl::WndProc(message);
        // LParam points to the proposed rectangle in both forms of this message, as the larger
        // structure begins with it. The base has already reduced it to the client area, and the
        // border takes its width off each side: 284 by 262 with a border of 5 becomes 274 by 252.
        // PaintBorderWidth later fills that band.
        if (borderWidth_ > 0 && message.LParam && !IsIconic(handle_))
            InflateRect(reinterpret_cast<RECT*>(message.LParam), -borderWidth_, -borderWidth_);
        return;
    case WM_NCPAINT:
        TScrollingWinControl::WndProc(message);
        PaintBorderWidth();
        return;
    case CM_DIALOGKEY:
        if (message.WParam == VK_TAB) {
            // GetKeyState is negative while the key is down, so the comparison is true without
            // Shift and moves forward, and false with it. A result of 1 tells IsKeyMessage that
            // the key is used up.
            SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    // Through the scrolling base: the form's own bars scroll it.
    TScrollingWinControl::WndProc(message);
}

// ------------------------------------------------------------- TApplication

namespace {
// The application window's timers of the hint window.
constexpr UINT_PTR HintShowTimer = 0x4854;
// A separate number lets AppWndProc tell the end of the pause before a hint from the end of its
// display.
constexpr UINT_PTR HintHideTimer = 0x4855;
} // namespace

String TApplication::ExeName() const
{
    // Converts the path to the narrow code page and back to see whether anything was lost. A
    // letter outside the code page does not survive that, and then the short path is tried, which
    // often has plain characters only. It is accepted under the same test.
    const WideString path = ProgramFileName();
    const String narrow = WideToString(path);
    if (StringToWide(narrow) == path)
        return narrow;
    const WideString brief = ShortPathForm(path);
    const String shortNarrow = WideToString(brief);
    if (!brief.empty() && StringToWide(shortNarrow) == brief)
        return shortNarrow;
    // A volume without short names: the nearest the code page comes.
    return narrow;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner)
{
    // The title defaults to the program's file name without folder and last extension. The folder
    // is cut first so that a dot in it does no harm: C:\v1.2\my.tool.exe gives my.tool.exe and
    // then my.tool.
    String name = WideToString(ProgramFileName());
    size_t slash = name.find_last_of("\\/");
    if (slash != String::npos)
        name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != String::npos)
        name = name.substr(0, dot);
    title_ = name;
}

// Freeing a form can take other components with it, so the index is brought back into range after
// each step: if four components were there and two remain after freeing number 3, the loop goes on
// at 1 rather than 2.
TApplication::~TApplication()
{
    // Forms first, each through Free so that OnDestroy runs on a whole form.
    for (int i = ComponentCount() - 1; i >= 0; i = std::min(i - 1, ComponentCount() - 1))
        if (auto* form = dynamic_cast<TCustomForm*>(Components(i)))
            form->Free();
    DestroyComponents();
    if (hintWnd_)
        DestroyWindow(hintWnd_);
    if (handle_) {
        // The procedure is read while the window exists and freed after it is destroyed, because
        // DestroyWindow still sends messages through it.
        void* instance = reinterpret_cast<void*>(GetWindowLongPtrA(handle_, GWLP_WNDPROC));
        DestroyWindow(handle_);
        FreeObjectInstance(instance);
    }
}

HWND TApplication::Handle()
{
    if (handle_)
        return handle_;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    // The class is registered once, with the plain default procedure. The object's own procedure
    // is put in after creation, so AppWndProc does not see messages before handle_ is set.
    if (!GetClassInfoA(inst, "TApplication", &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = inst;
        wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = "TApplication";
        RegisterClassA(&wc);
    }
    int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    // A window of no size in the middle of the screen, created hidden. It exists to own the forms
    // and to stand for the program in the taskbar; UpdateVisible shows it.
    handle_ = CreateWindowExA(0, "TApplication", title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, cx, cy, 0, 0,
                              nullptr, nullptr, inst, nullptr);
    if (!handle_)
        throw EOutOfMemory("Error creating window TApplication");
    SetWindowLongPtrA(handle_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(MakeObjectInstance(TWndMethod(this, &TApplication::AppWndProc))));
    return handle_;
}

void TApplication::UpdateVisible()
{
    if (!handle_)
        return;
    bool anyVisible = false;
    for (int i = 0; Screen && i < Screen->FormCount() && !anyVisible; ++i) {
        TCustomForm* form = Screen->Forms(i);
        anyVisible = form->HandleAllocated() && !form->Parent() && IsWindowVisible(form->Handle());
    }
    // The application window is to be visible exactly when some unparented form is. If that
    // already holds nothing is done, which spares the taskbar button needless changes.
    if ((IsWindowVisible(handle_) != FALSE) == anyVisible)
        return;
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (anyVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TApplication::Minimize()
{
    if (!handle_ || IsIconic(handle_))
        return;
    // The system hides the windows an iconic window owns; said here as well
    // for window managers that do not.
    ShowOwnedPopups(handle_, FALSE);
    ShowWindow(handle_, SW_MINIMIZE);
}

// Also after another program restored the window: the forms hidden with
// ShowOwnedPopups come back only through it.
void TApplication::Restore()
{
    if (!handle_)
        return;
    // Read before ShowWindow changes the answer: the owned forms are brought back in either case,
    // but OnRestore is raised just when the window really was minimized.
    const bool iconic = IsIconic(handle_);
    if (iconic)
        ShowWindow(handle_, SW_RESTORE);
    ShowOwnedPopups(handle_, TRUE);
    if (iconic && OnRestore)
        OnRestore(this);
}

HWND TApplication::ActivePopup() const
{
    auto usable = [](HWND wnd) { return wnd && IsWindowVisible(wnd) && IsWindowEnabled(wnd); };
    if (handle_) {
        // Down the chain of last active popups: a message box owned by the
        // (disabled) main form is the last active popup of that form.
        HWND wnd = GetLastActivePopup(handle_);
        // The depth limit makes sure the walk ends even if windows should refer to one another in
        // a circle. It also stops at a window that names itself, which means it has no later
        // popup.
        for (int depth = 0; wnd && wnd != handle_ && depth < 16; ++depth) {
            if (usable(wnd))
                return wnd;
            HWND next = GetLastActivePopup(wnd);
            if (next == wnd)
                break;
            wnd = next;
        }
    }
    // The forms in the order they were last active: the first enabled one
    // is the active form or, while the main form is disabled, its dialog.
    for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->HandleAllocated() && !form->Parent() && usable(form->Handle()))
            return form->Handle();
    }
    // The last resort is the main form even if it is disabled, so that the user at least sees the
    // program.
    if (mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle()))
        return mainForm_->Handle();
    return nullptr;
}

void TApplication::BringToFront()
{
    // Restoring comes first: while the program is minimized its forms are hidden, and ActivePopup
    // accepts visible windows only.
    Restore();
    HWND target = ActivePopup();
    if (!target)
        return;
    if (IsIconic(target))
        ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);
}

void TApplication::HookMainWindow(const TWindowHook& hook)
{
    windowHooks_.push_back(hook);
}

void TApplication::UnhookMainWindow(const TWindowHook& hook)
{
    // Removes the first equal hook; one registered twice has to be unhooked twice. An unknown hook
    // is ignored.
    const auto it = std::find(windowHooks_.begin(), windowHooks_.end(), hook);
    if (it != windowHooks_.end())
        windowHooks_.erase(it);
}

void TApplication::AppWndProc(TMessage& message)
{
    try {
        // A copy: a hook may unhook itself or another one.
        const std::vector<TWindowHook> hooks(windowHooks_.rbegin(), windowHooks_.rend());
        // Hooks run from the newest to the oldest, and the first to return true ends the handling.
        // Since the loop goes through a copy, each one is looked up again in the live list, so a
        // hook removed by an earlier one is not called.
        for (const TWindowHook& hook : hooks)
            if (std::find(windowHooks_.begin(), windowHooks_.end(), hook) != windowHooks_.end() && hook(message))
                return;
        switch (message.Msg) {
        case WM_CLOSE:
            // Returns without the default handling, which would destroy the application window.
            // The main form's own closing decides instead.
            if (mainForm_)
                mainForm_->Close();
            return;
        case WM_SYSCOMMAND:
            switch (message.WParam & 0xFFF0) {
            case SC_MINIMIZE:
                Minimize();
                return;
            case SC_RESTORE:
                Restore();
                return;
            default:
                break;
            }
            break;
        case WM_ACTIVATE:
            // Activated through its taskbar button or by another program:
            // the user gets the window they last worked in, once the
            // activation has settled.
            if (LOWORD(message.WParam) != WA_INACTIVE)
                PostMessageA(handle_, CM_ACTIVATE, 0, 0);
            break;
        case CM_ACTIVATE:
            // The message was posted, so the user may have moved on to another window by now. In
            // that case the program does not pull itself to the front.
            if (GetActiveWindow() == handle_ || GetForegroundWindow() == handle_)
                BringToFront();
            return;
        case WM_ENDSESSION:
            // WParam is zero when the end of the session was called off; the program then goes on.
            if (message.WParam)
                Terminate();
            break;
        case WM_TIMER:
            if (message.WParam == HintShowTimer) {
                // A window timer repeats until it is killed, and the hint is to be shown once.
                KillTimer(handle_, HintShowTimer);
                ShowHintNow();
                return;
            }
            if (message.WParam == HintHideTimer) {
                CancelHint();
                return;
            }
            break;
        default:
            break;
        }
        message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
    } catch (...) {
        // The application window's procedure: no error may leave it; it is reported.
        HandleException(this);
    }
}

void TApplication::SetTitle(const String& value)
{
    title_ = value;
    if (handle_)
        SetWindowTextA(handle_, value.c_str());
}

TCustomForm* TApplication::CreateForm(TClass formClass)
{
    // Checked before the object is made, because the cast that follows has no check of its own.
    if (!formClass->InheritsFrom(TCustomForm::StaticClass()))
        throw EInvalidOperation("Invalid class type: " + formClass->ClassName());
    auto* form = static_cast<TCustomForm*>(formClass->Create(this));
    // The first form created becomes the main form, and its window is made at once. The
    // application owns the forms made here and frees them in its destructor.
    if (!mainForm_) {
        mainForm_ = form;
        form->HandleNeeded();
    }
    return form;
}

void TApplication::Run()
{
    terminated_ = false;
    if (mainForm_)
        mainForm_->Show();
    // Ends when Terminate is called or WM_QUIT is taken from the queue. The test comes between
    // messages, so the current handler finishes first.
    while (!terminated_)
        HandleMessage();
}

namespace {
// A key message goes first to its control as CN_KEYDOWN... so that dialog
// keys (Tab, Enter, Esc) can move the focus or press a button instead.
bool IsKeyMessage(const MSG& msg)
{
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST)
        return false;
    HWND wnd = msg.hwnd;
    TWinControl* control = nullptr;
    // The key may belong to a window that is no control itself, such as a part inside a system
    // control, so the search goes up to the nearest window that has one.
    while (wnd && !(control = FindControl(wnd)))
        wnd = GetParent(wnd);
    // The control sees the key under CN_BASE plus the message number. A nonzero answer means it is
    // used up, and ProcessMessage then neither translates nor dispatches it, so no character
    // message follows.
    return control && control->Perform(CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}
} // namespace

namespace {

// Used for measuring in ShowHintNow and for drawing in HintWindowProc. The two must agree, or the
// text would wrap differently from the size worked out for it.
constexpr int HintMargin = 2;

// The application's hint window (a class name of its own: THintWindow is
// the class library's hint control): its text on the system's tooltip
// colours; the mouse goes through it.
LRESULT CALLBACK HintWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM l)
{
    switch (msg) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        // Claims the background is erased. WM_PAINT fills the whole client area anyway, and
        // erasing it first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(wnd, &ps);
        RECT r{};
        GetClientRect(wnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
        // Room for 1023 characters and the closing zero; a longer hint is cut off when drawn.
        char text[1024] = {};
        GetWindowTextA(wnd, text, sizeof text);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        InflateRect(&r, -HintMargin, -HintMargin);
        DrawTextA(dc, text, -1, &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
        SelectObject(dc, old);
        EndPaint(wnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(wnd, msg, w, l);
    }
}

// The control under a mouse message: the window's control, or the graphic
// child of it under the point.
TControl* ControlUnderMouse(const MSG& msg)
{
    TWinControl* control = FindControl(msg.hwnd);
    if (!control)
        return nullptr;
    // The coordinates are signed: with the mouse captured and two pixels left of the window, the
    // low word is 0xFFFE, which must become -2 and not 65534.
    const TPoint p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    // Searched from the last child back, so the later of two overlapping ones is found. Windowed
    // children are skipped, as they get mouse messages of their own.
    for (int i = control->ControlCount() - 1; i >= 0; --i) {
        TControl* child = control->Controls(i);
        if (!dynamic_cast<TWinControl*>(child) && child->Visible() && child->BoundsRect().Contains(p))
            return child;
    }
    return control;
}

} // namespace

void TApplication::SetShowHint(bool value)
{
    showHint_ = value;
    if (!value)
        CancelHint();
}

HWND TApplication::HintWindow() const { return hintWnd_ && IsWindowVisible(hintWnd_) ? hintWnd_ : nullptr; }

// Ends both a hint on display and one still waiting. hintControl_ is kept on purpose: moving on
// within the same control then does not start the hint again.
void TApplication::CancelHint()
{
    if (handle_) {
        KillTimer(handle_, HintShowTimer);
        KillTimer(handle_, HintHideTimer);
    }
    if (hintWnd_)
        ShowWindow(hintWnd_, SW_HIDE);
}

void TApplication::HintMouseMessage(const MSG& msg)
{
    if (msg.message == WM_MOUSEMOVE) {
        TControl* control = ControlUnderMouse(msg);
        // Movement within one control neither restarts the pause nor hides the hint.
        if (control == hintControl_)
            return;
        CancelHint();
        hintControl_ = control;
        if (showHint_ && control && control->ShowHint() && !control->Hint().empty())
            SetTimer(Handle(), HintShowTimer, static_cast<UINT>(std::max(hintPause_, 1)), nullptr);
        return;
    }
    // A press or a key ends the hint; the control's next one waits for the
    // mouse to come to it again.
    CancelHint();
}

void TApplication::ShowHintNow()
{
    TControl* control = hintControl_;
    // The control may have been freed during the pause and is held by plain pointer. IsLiveObject
    // must therefore be asked before the control itself is used, and the order of these tests must
    // be kept.
    if (!showHint_ || !control || !IsLiveObject(control) || !control->Showing() || control->Hint().empty())
        return;
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_SAVEBITS | CS_DROPSHADOW;
        wc.lpfnWndProc = HintWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = "TApplicationHint";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered)
        return;
    if (!hintWnd_)
        hintWnd_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "TApplicationHint", "", WS_POPUP | WS_BORDER, 0, 0,
                                   0, 0, Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hintWnd_)
        return;
    const String& text = control->Hint();
    SetWindowTextA(hintWnd_, text.c_str());
    HDC dc = GetDC(hintWnd_);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // Lines wrap at a width of 300; the measuring call then changes the rectangle to the size the
    // text really needs.
    RECT r{0, 0, 300, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(hintWnd_, dc);
    POINT cursor{};
    GetCursorPos(&cursor);
    // Adds the margin on both sides and one pixel of border on each: text of 100 by 13 gives a
    // window of 106 by 19.
    const int w = r.right + 2 * HintMargin + 2, h = r.bottom + 2 * HintMargin + 2;
    // Placed a little below the pointer and shown without activation, so that the active form
    // keeps the focus.
    SetWindowPos(hintWnd_, HWND_TOPMOST, cursor.x, cursor.y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4, w, h,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hintWnd_, nullptr, TRUE);
    SetTimer(Handle(), HintHideTimer, static_cast<UINT>(std::max(hintHidePause_, 1)), nullptr);
}

// Returns true when a message was taken from the queue, whether or not anyone handled it, and
// false when the queue was empty. Hints see the message before the control does, so a press or key
// hides the hint first.
bool TApplication::ProcessMessage()
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HintMouseMessage(msg);
        break;
    default:
        break;
    }
    try {
        if (!IsKeyMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    } catch (...) {
        // A handler's error is reported and the message loop goes on.
        HandleException(this);
    }
    return true;
}

void TApplication::ProcessMessages()
{
    // Empties the queue without waiting. Handlers run inside the caller, so its objects and the
    // form itself may have changed by the time this returns.
    while (ProcessMessage()) {
    }
}

void TApplication::HandleMessage()
{
    if (ProcessMessage())
        return;
    // Reached when the queue is empty: OnIdle runs once and the thread then sleeps until a message
    // arrives. An idle handler that wants to go on working has to cause another message.
    if (OnIdle) {
        try {
            OnIdle(this);
        } catch (...) {
            HandleException(this);
        }
    }
    // OnIdle may have called Terminate, and then there is nothing to wait for.
    if (!terminated_)
        WaitMessage();
}

void TApplication::Terminate()
{
    // The wake-up goes to the calling thread, so this has to be called on the thread that runs the
    // loop.
    terminated_ = true;
    // Wakes a loop waiting for messages.
    PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void TApplication::HandleException(TObject* sender)
{
    // Takes up the error being handled by the caller's catch block and throws it again to sort it
    // by type. EAbort is dropped without a message. Other errors reach OnException, or a message
    // box without a handler, and those of foreign types are wrapped so that the handler deals with
    // one type.
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (const std::exception& e) {
        Exception wrapped(e.what());
        if (OnException)
            OnException(sender, wrapped);
        else
            ShowException(wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        if (OnException)
            OnException(sender, wrapped);
        else
            ShowException(wrapped);
    }
}

void TApplication::ShowException(const Exception& e)
{
    String text = e.Message;
    // Adds a full stop after a letter or digit, which sort above it: "Disk full" becomes "Disk
    // full.", while "Done." and "Stop!" stay. The cast keeps accented letters above 127 from
    // counting as negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const String& text, const String& caption, unsigned flags)
{
    // The box is owned by the active window and so disables it while open; with no active window
    // of this thread the application window takes its place.
    HWND owner = GetActiveWindow();
    if (!owner)
        owner = Handle();
    return MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

void TApplication::ModalStarted()
{
    // Counts nested modal states, so the event is raised for the outermost one. Two starts and two
    // finishes give one OnModalBegin and one OnModalEnd.
    if (++modalLevel_ == 1 && OnModalBegin)
        OnModalBegin(this);
}

void TApplication::ModalFinished()
{
    // The test for a positive level lets a finish without a start pass without effect, and the
    // count cannot go below zero.
    if (modalLevel_ > 0 && --modalLevel_ == 0 && OnModalEnd)
        OnModalEnd(this);
}

bool TApplication::HelpContext(NativeInt context)
{
    bool callHelp = true;
    return OnHelp && OnHelp(HELP_CONTEXT, context, callHelp);
}

// ------------------------------------------------------------------ TScreen

TScreen::TScreen(TComponent* owner) : TComponent(owner)
{
}

TScreen::~TScreen() = default;

TCustomForm* TScreen::Forms(int index) const
{
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return forms_[index];
}

void TScreen::RemoveForm(TCustomForm* form)
{
    // An unknown form leaves the list unchanged. The active form is forgotten as well, so that
    // ActiveControl does not reach into a destroyed one.
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    if (activeForm_ == form)
        activeForm_ = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* form)
{
    if (activeForm_ == form)
        return;
    activeForm_ = form;
    // The active form leads the list, as the z-order does.
    auto it = std::find(forms_.begin(), forms_.end(), form);
    // Moves the form to the front and keeps the order of the rest: activating C in A, B, C gives
    // C, A, B. ActivePopup and FindMDIFrame depend on this order.
    if (it != forms_.end())
        std::rotate(forms_.begin(), it, it + 1);
    if (OnActiveFormChange)
        OnActiveFormChange(this);
}

TWinControl* TScreen::ActiveControl() const
{
    return activeForm_ ? activeForm_->ActiveControl() : nullptr;
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

void TScreen::SetCursors(TCursor cursor, HICON handle)
{
    // A null handle withdraws the program's own cursor, and the built-in shape for that number
    // applies again. The handle is stored, not copied, and not destroyed here, so it must stay
    // valid while it is registered.
    if (handle)
        ownCursors_[cursor] = handle;
    else
        ownCursors_.erase(cursor);
}

HICON TScreen::Cursors(TCursor cursor) const
{
    // A cursor set by the program wins over the built-in one of the same number, even for crNone.
    // Numbers unknown to both give the arrow.
    if (auto own = ownCursors_.find(cursor); own != ownCursors_.end())
        return own->second;
    LPCSTR id;
    switch (cursor) {
    case crNone: return nullptr;
    case crCross: id = reinterpret_cast<LPCSTR>(IDC_CROSS); break;
    case crIBeam: id = reinterpret_cast<LPCSTR>(IDC_IBEAM); break;
    case crSizeNESW: id = reinterpret_cast<LPCSTR>(IDC_SIZENESW); break;
    case crSizeNS: id = reinterpret_cast<LPCSTR>(IDC_SIZENS); break;
    case crSizeNWSE: id = reinterpret_cast<LPCSTR>(IDC_SIZENWSE); break;
    case crSizeWE: id = reinterpret_cast<LPCSTR>(IDC_SIZEWE); break;
    case crUpArrow: id = reinterpret_cast<LPCSTR>(IDC_UPARROW); break;
    case crHourGlass: id = reinterpret_cast<LPCSTR>(IDC_WAIT); break;
    case crNo: id = reinterpret_cast<LPCSTR>(IDC_NO); break;
    case crAppStart: id = reinterpret_cast<LPCSTR>(IDC_APPSTARTING); break;
    case crHandPoint: id = reinterpret_cast<LPCSTR>(IDC_HAND); break;
    case crSizeAll: id = reinterpret_cast<LPCSTR>(IDC_SIZEALL); break;
    default: id = reinterpret_cast<LPCSTR>(IDC_ARROW); break;
    }
    return LoadCursorA(nullptr, id);
}

void TScreen::SetCursor(TCursor value)
{
    if (cursor_ == value)
        return;
    cursor_ = value;
    if (value != crDefault) {
        ::SetCursor(Cursors(value));
        return;
    }
    // Back to the controls' own cursors: ask the window under the mouse.
    POINT p;
    GetCursorPos(&p);
    // WM_SETCURSOR carries the hit-test code and the mouse message, so the window is first asked
    // which of its parts lies under the pointer. Without a window there the plain arrow is set.
    if (HWND wnd = WindowFromPoint(p))
        SendMessageA(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd),
                     MAKELPARAM(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), WM_MOUSEMOVE));
    else
        ::SetCursor(Cursors(crArrow));
}

// ---------------------------------------------------------------- published

void TCustomForm::Publish(TPublisher& p)
{
    // A form starts hidden and with a font of its own: a shown form, or one
    // taking its parent's font, is the value written.
    p.Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(false);
    p.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(false);
    p.Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    p.Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth).Stored(false);
    p.Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight).Stored(false);
    // The defaults here should agree with what a new form starts with. A value equal to its
    // default need not be written, so a mismatch would give a reloaded form a different setting.
    p.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    p.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    p.Property("BorderWidth", &TCustomForm::BorderWidth, &TCustomForm::SetBorderWidth).Default(0);
    p.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
    p.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    p.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    p.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    p.Property("AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend).Default(false);
    p.Property("AlphaBlendValue", &TCustomForm::AlphaBlendValue, &TCustomForm::SetAlphaBlendValue).Default(255);
    p.Property("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
    p.Property("WindowMenu", &TCustomForm::WindowMenu, &TCustomForm::SetWindowMenu);
    p.Property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    p.Property("OnCreate", &TCustomForm::OnCreate);
    p.Property("OnDestroy", &TCustomForm::OnDestroy);
    p.Property("OnShow", &TCustomForm::OnShow);
    p.Property("OnHide", &TCustomForm::OnHide);
    p.Property("OnActivate", &TCustomForm::OnActivate);
    p.Property("OnDeactivate", &TCustomForm::OnDeactivate);
    p.Property("OnClose", &TCustomForm::OnClose);
    p.Property("OnCloseQuery", &TCustomForm::OnCloseQuery);
    p.Property("OnPaint", &TCustomForm::OnPaint);
}

// ------------------------------------------------------------- unit start-up
// The application and screen objects and the classes a form text may name;
// kept in this file, which every program using forms links.

namespace {

void InitializeControls()
{
    // Classes are registered by name before the two objects are made, so form text that names them
    // can be read as soon as an application exists to create forms.
    RegisterClasses({TControl::StaticClass(), TWinControl::StaticClass(), TGraphicControl::StaticClass(),
                     TCustomControl::StaticClass(), TForm::StaticClass(), TButton::StaticClass(),
                     TCheckBox::StaticClass(), TRadioButton::StaticClass(), TEdit::StaticClass(),
                     TMemo::StaticClass(), TLabel::StaticClass(), TProgressBar::StaticClass(),
                     TMenuItem::StaticClass(), TMainMenu::StaticClass(), TPopupMenu::StaticClass(),
                     TTimer::StaticClass(), TOpenDialog::StaticClass(), TSaveDialog::StaticClass(),
                     TGroupBox::StaticClass(), TListBox::StaticClass(), TComboBox::StaticClass(), TPanel::StaticClass(),
                     TImage::StaticClass(),
                     TFrame::StaticClass(),
                     TDataModule::StaticClass()});
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
}

void FinalizeControls()
{
    // The application goes first: its destructor frees its forms, and they take themselves off the
    // screen's list, which must still exist then. Each pointer is cleared after its object is
    // deleted, so later code sees null.
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
}

// A static object that hands both functions to the unit start-up when the program loads. Its order
// number lies just after that of the graphics units, which the controls draw with.
const TUnitRegistration registration("Controls", urGraphics + 10, &InitializeControls, &FinalizeControls);

} // namespace

// ------------------------------------------------------------- TCustomFrame

TCustomFrame::TCustomFrame(TComponent* owner) : TScrollingWinControl(owner)
{
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    SetBounds(0, 0, 320, 240);
}

void TCustomFrame::AfterConstruction()
{
    // Keeps the content from being loaded twice. Unlike a form, a frame calls its base class here
    // and raises no creation event.
    if (constructed_)
        return;
    constructed_ = true;
    TScrollingWinControl::AfterConstruction();
#ifdef XMLT_HAVE_FORM_TEXT
    if (FindResourceA(nullptr, AnsiUpperCase(ClassName()).c_str(), MAKEINTRESOURCEA(10)))
        InitInheritedComponent(this);
#endif
}

// Written inside the frame: its controls and its components without a
// parent, whoever writes (they are the frame's own, not the form's).
void TCustomFrame::GetChildren(TGetChildProc proc, TComponent*)
{
    for (int i = 0; i < ComponentCount(); ++i)
        if (!Components(i)->HasParent())
            proc(Components(i));
    // Passes the frame itself as the root in place of the one it was given, so that its controls
    // are treated as belonging to the frame.
    TWinControl::GetChildren(proc, this);
}

void TCustomForm::GetChildren(TGetChildProc proc, TComponent* root)
{
    // Components without a parent are listed when the form is itself the root. Under another root
    // it gives just its controls, unlike a frame.
    if (root == this)
        for (int i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent())
                proc(Components(i));
    TWinControl::GetChildren(proc, root);
}

void TCustomForm::SetClientSize(int width, int height)
{
    // While the form is loading, the size is noted as well as set, so that Loaded can apply it
    // again.
    if (ComponentState().Contains(csLoading)) {
        loadedClientWidth_ = width;
        loadedClientHeight_ = height;
    }
    TWinControl::SetClientSize(width, height);
}

void TCustomForm::Loaded()
{
    TWinControl::Loaded();
    // Properties read after the client size, such as the border style or the menu, can change the
    // frame and with it the client area. The noted size is therefore set once more at the end. A
    // width of -1 means none was read, and the fields go back to that afterwards.
    if (loadedClientWidth_ >= 0) {
        TWinControl::SetClientSize(loadedClientWidth_, loadedClientHeight_);
        loadedClientWidth_ = loadedClientHeight_ = -1;
    }
}
