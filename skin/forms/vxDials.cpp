/*
 * Decides which windows of the program get a skin and builds what skins them. CbtHookProc hears of
 * windows being created, activated and destroyed, and hands candidates to ProvideSkinForWindow,
 * which sorts them into forms, given a skin provider, and system dialogs, given a dialog wrapper
 * plus one wrapper per suitable control. Both kinds end as a TvxProvider in the shared list
 * HookedWindows. Freed providers leave null holes there, so that nested walks keep their indexes,
 * and the outermost FreeFinishedProviders closes them. InitializeDials publishes the hook through
 * FormSkinningHooks, and FinalizeDials empties the list before it withdraws those pointers.
 */
#include "vxDials.h"

#include <algorithm>
#include <cstring>

#include "classlib/core/StringList.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxMnuWnd.h"
#include "skin/subclass/vxPanelWnd.h"
#include "skin/subclass/vxSpinWnd.h"
#include "sSkinProvider.h"
#include "vxCtrlAdapter.h"
#include "vxDialogWnd.h"
#include "vxGlow.h"
#include "vxWrapperKinds.h"

// Set both together. InitDialog moves a dialog as soon as either differs from -1, so X = 100 with
// Y left at -1 places it at (100, -1). InitDialog does not reset them, so they hold for later
// dialogs too.
int DialogPosX = -1;
int DialogPosY = -1;

namespace {

// System classes can arrive as atoms instead of names: 0x8002 is 32770, the number in the dialog
// class name "#32770", and 0x8000 is 32768, the popup menu's.
constexpr NativeUInt kDialogAtom = 0x8002;
constexpr NativeUInt kPopupMenuAtom = 0x8000;

// A missing Application counts as going too, so code that runs after this test may use the
// pointer.
bool ApplicationGoing()
{
    return !Application || Application->ComponentState().Contains(csDestroying);
}

// Asks the window itself whether a skin already handles it. The callers test this first, so that a
// window met twice is not wrapped twice.
bool AnswersHandled(HWND wnd) { return SkinCommandSaysYes(wnd, SKC_ISHANDLED); }

String LowerClassName(HWND wnd) { return LowerCase(ReadWindowClassName(wnd)); }

// How a child window of a system dialog is wrapped, by class and style.
enum class TChildWrapper {
    // Kind goes through MakeWrapperOfKind with the choice's kind field. The three button values
    // name their wrapper class directly, and MakeChildWrapper does not read kind for them.
    None, Kind, PushButton, CheckBox, GroupBox,
};

// The defaults mean "leave this child alone", so a plain {} in ChooseChildWrapper is a refusal.
struct TChildChoice {
    TChildWrapper wrapper = TChildWrapper::None;
    TvxWrapperKind kind = TvxWrapperKind::None;
    const char* section = "";
    bool lateRepaint = false; // repaint only once the dialog has its image
};

TChildChoice Kind(TvxWrapperKind kind, const char* section, bool lateRepaint = false)
{
    return {TChildWrapper::Kind, kind, section, lateRepaint};
}

// A button's wrapper by bit tests of its style, in this order: every type
// whose low bits hold 2, 3, 4, 5 or 9 is drawn as a check box, so an
// owner-drawn button (0xB) gets the check-box wrapper, which leaves its
// face to its owner.
TChildChoice ButtonChoice(Cardinal style)
{
    // The group box must be tested first: its type 7 has the bits 4, 2 and 1 set and would also
    // pass the check-box tests below.
    if ((style & 7) == 7)
        return {TChildWrapper::GroupBox, TvxWrapperKind::GroupBox, "GROUPBOX"};
    // The types 0, 1 and 8 fail all five tests and become push buttons. An automatic radio button
    // (9) is caught by the 9 test alone: 9 & 3 and 9 & 5 are both 1, and the bits 2 and 4 are
    // clear.
    if ((style & 3) == 3 || (style & 2) == 2 || (style & 5) == 5 || (style & 9) == 9 || (style & 4) == 4)
        return {TChildWrapper::CheckBox, TvxWrapperKind::CheckBox, "CHECKBOX"};
    return {TChildWrapper::PushButton, TvxWrapperKind::Button, "BUTTON"};
}

// Expects the class name in lower case, as LowerClassName gives it, since the comparisons are
// exact. Styles are judged within each class, because the same low bits mean different things for
// a static and a button.
TChildChoice ChooseChildWrapper(const String& cls, Cardinal style, Cardinal exStyle, HWND wnd)
{
    using K = TvxWrapperKind;
    if (cls == "static") {
        // Icons (3) and bitmaps (14) pass here, as does any type with both low bits set, such as
        // 7. A static edge makes the child an edge wrapper instead of an icon one.
        if ((style & 3) == 3 || (style & 0xE) == 0xE)
            return exStyle & WS_EX_STATICEDGE ? Kind(K::Edge, "EDIT") : Kind(K::Icon, "CHECKBOX");
        // Owner-drawn statics (13) stay with their owner. They get past the test above because 13
        // & 3 is 1 and 13 & 0xE is 12.
        if ((style & 0xD) == 0xD)
            return {};
        const Cardinal type = style & 0x1F;
        if (type == 5 || type == 6 || type == 11)
            return {};
        return Kind(K::Static, "CHECKBOX");
    }
    if (cls == "#32770" || cls == "shbrowseforfolder")
        return Kind(K::TransPanel, "CHECKBOX");
    if (cls == "tpanel")
        return Kind(K::Panel, "CHECKBOX");
    if (cls == "tsilentpaintpanel")
        return Kind(K::Panel, "GROUPBOX");
    // A hidden edit is left unwrapped by this walk. It can still be wrapped later, if it is walked
    // again once it is visible.
    if (cls == "edit")
        return IsWindowVisible(wnd) ? Kind(K::Edit, "EDIT", true) : TChildChoice{};
    if (cls == "button")
        return ButtonChoice(style);
    if (cls == "combobox")
        return Kind(K::ComboBox, "COMBOBOX", true);
    if (cls == "combolbox")
        return Kind(K::ComboList, "COMBOBOX");
    if (cls == "comboboxex32")
        return Kind(K::ComboBoxEx, "COMBOBOX");
    // Only a size grip (0x10) is wrapped; an ordinary scroll bar control keeps the system's look.
    if (cls == "scrollbar")
        return style & 0x10 ? Kind(K::Sizer, "CHECKBOX") : TChildChoice{};
    // 0x2000 marks an owner-drawn tab control, which is left to its owner.
    if (cls == "systabcontrol32")
        return style & 0x2000 ? TChildChoice{} : Kind(K::TabControl, "PAGECONTROL");
    if (cls == "syslistview32")
        return Kind(K::ListView, "EDIT");
    if (cls == "msctls_updown32")
        return Kind(K::UpDown, "SPEEDBUTTON_SMALL");
    if (cls == "msctls_trackbar32")
        return Kind(K::TrackBar, "TRACKBAR");
    if (cls == "listbox")
        return Kind(K::ListBox, "EDIT");
    if (cls == "link window" || cls == "syslink")
        return Kind(K::Link, "CHECKBOX");
    if (cls == "toolbarwindow32")
        return Kind(K::DialogToolBar, style & 0x200 ? "BAR" : "CHECKBOX");
    if (cls == "systreeview32")
        return Kind(K::TreeView, "EDIT");
    return {};
}

// Gives null for a choice of None, so the caller must test the result before using it.
TvxMainWnd* MakeChildWrapper(const TChildChoice& choice, HWND child, TsSkinManager* manager, bool repaint)
{
    switch (choice.wrapper) {
    case TChildWrapper::PushButton:
        return New<TvxBtnWnd>(child, nullptr, manager, choice.section, repaint);
    case TChildWrapper::CheckBox:
        return New<TvxCheckBoxWnd>(child, nullptr, manager, choice.section, repaint);
    case TChildWrapper::GroupBox:
        return New<TvxGroupBoxWnd>(child, nullptr, manager, choice.section, repaint);
    case TChildWrapper::Kind:
        return MakeWrapperOfKind(choice.kind, child, nullptr, manager, choice.section, repaint);
    default:
        return nullptr;
    }
}

// Walks of HookedProviders nest when freeing a provider destroys a window
// (the hook hears of it): only the outermost one tidies holes away.
int freeingDepth = 0;

} // namespace

// ---- Providers ---------------------------------------------------------------

TvxProvider::~TvxProvider()
{
    // Only a dialog's provider has wrappers to free here. The controls' wrappers go newest first
    // and the dialog's own goes last.
    if (!FormProvider) {
        for (auto it = ChildWrappers.rbegin(); it != ChildWrappers.rend(); ++it)
            (*it)->Free();
        ChildWrappers.clear();
        FreeAndNil(DialogWrapper);
    }
    // A hole, not an erase: a walk of the list may be under way.
    if (HookedWindows)
        std::replace(HookedWindows->begin(), HookedWindows->end(), static_cast<TsHookedWindow*>(this),
                     static_cast<TsHookedWindow*>(nullptr));
}

void TvxProvider::InitForm(TCustomForm* form)
{
    // Order matters: the provider exists before the window is asked to redraw, so the repaint
    // already runs through it. A form without a window leaves CtrlHandle null, and
    // FindHookedProvider will not find it by a window handle.
    FormProvider = TsSkinProvider::CreateForHookedForm(form);
    FormProvider->SetUseGlobalColor(false);
    CtrlHandle = form->HandleAllocated() ? form->Handle() : nullptr;
    if (form->HandleAllocated()) {
        const HWND wnd = form->Handle();
        if (DesktopCompositionOn()) {
            // With desktop composition the provider is finished at once if it has no adapter yet.
            // Then the client and all children are painted synchronously, and the frame is painted
            // by its own message.
            if (!FormProvider->Adapter())
                FormProvider->Loaded();
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            SendMessageA(wnd, WM_NCPAINT, 0, 0);
        } else if (!IsDebuggerAttached()) {
            // Without composition, pending painting is flushed and the rest only marked invalid,
            // to be painted later. Under a debugger this repaint is skipped.
            UpdateWindow(wnd);
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        }
    }
    FormProvider->SetMakeSkinMenu(false);
}

void TvxProvider::MakeDialogWrapper(HWND wnd)
{
    // Switches the window between two states. With an active skin the flat scroll bars are taken
    // off and a wrapper is made unless a live one exists; without one the wrapper goes and flat
    // scroll bars come on. The flat scroll bar procedures are pointers that may be null, hence the
    // tests.
    TsSkinManager* manager = DefaultManager;
    if (manager && manager->Active()) {
        if (UninitializeFlatSBProc)
            UninitializeFlatSBProc(wnd);
        // A wrapper whose window is gone cannot be used again, so it is freed to make room for a
        // new one.
        if (DialogWrapper && DialogWrapper->Destroyed)
            FreeAndNil(DialogWrapper);
        if (!DialogWrapper) {
            DialogWrapper = New<TvxDialogWnd>(wnd, nullptr, manager, "DIALOG", false);
            DialogWrapper->Provider = this;
        }
    } else {
        FreeAndNil(DialogWrapper);
        if (InitializeFlatSBProc)
            InitializeFlatSBProc(wnd);
    }
}

// False tells the caller to free this provider; true covers success and also the cases with
// nothing to do, such as an inactive manager or a dialog already wrapped.
bool TvxProvider::InitDialog(HWND wnd)
{
    // Set before anything else: the provider is already listed, so if a later step activates the
    // dialog, FindHookedProvider finds it and no second provider is made.
    CtrlHandle = wnd;
    TsSkinManager* manager = DefaultManager;
    if (DialogWrapper || !manager || !manager->Active())
        return true;
    // The button and track-bar wrappers read the dialog's style there.
    LastWindowStyle = static_cast<std::uint32_t>(GetWindowLongPtrA(wnd, GWL_STYLE));
    LeftScrollBar = GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    MakeDialogWrapper(wnd);
    if (!DialogWrapper)
        return false;
    if (DialogPosX != -1 || DialogPosY != -1) {
        SetWindowPos(wnd, nullptr, DialogPosX, DialogPosY, 0, 0, SWP_NOSIZE | SWP_NOREDRAW | SWP_NOOWNERZORDER);
        DialogWrapper->RequestedPos = TPoint{DialogPosX, DialogPosY};
    }
    // The provider takes itself out of the list here, leaving a hole, and the caller then frees
    // it.
    if (!WrapChildren(wnd)) {
        if (HookedWindows)
            std::replace(HookedWindows->begin(), HookedWindows->end(), static_cast<TsHookedWindow*>(this),
                         static_cast<TsHookedWindow*>(nullptr));
        return false;
    }
    DialogWrapper->InitSkin();
    // Sent last, when the dialog's wrapper is initialized and the controls found by the walk have
    // theirs.
    SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_APPLYSKIN), reinterpret_cast<NativeInt>(manager));
    return true;
}

// Handles a panel that belongs to the program's own control library. If FindControl knows no
// control for the window, the links are set to null and nothing more happens.
void TvxProvider::WrapPanelChildren(TvxMainWnd* wrapper, HWND panel)
{
    TWinControl* control = FindControl(panel);
    wrapper->SkinData->HostControl = control;
    if (auto* p = dynamic_cast<TvxPanelWnd*>(wrapper))
        p->PanelControl = control;
    if (!control)
        return;
    TsSkinManager* manager = wrapper->SkinData->GetSkinManager();
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        // Labels have no window of their own to wrap, so they are recoloured with the skin's
        // global font colour and made transparent to show the panel. Windowed children go back
        // through WrapChildWindow, which handles nested panels in turn.
        if (auto* label = dynamic_cast<TLabel*>(child)) {
            if (manager)
                label->Font()->SetColor(manager->GetGlobalFontColor());
            label->SetTransparent(true);
        } else if (auto* win = dynamic_cast<TWinControl*>(child); win && win->HandleAllocated()) {
            WrapChildWindow(win->Handle());
        }
    }
    if (manager)
        control->SetColor(manager->GetGlobalColor());
}

// True means only that the walk may go on, whether the child was wrapped, skipped or already
// skinned. A null handle is the one case that gives false.
bool TvxProvider::WrapChildWindow(HWND child)
{
    if (!child)
        return false;
    if (AnswersHandled(child) || !DialogWrapper)
        return true;
    const String cls = LowerClassName(child);
    const Cardinal style = static_cast<Cardinal>(GetWindowLongPtrA(child, GWL_STYLE));
    const Cardinal ex = static_cast<Cardinal>(GetWindowLongPtrA(child, GWL_EXSTYLE));
    // A dialog with input fields paints its own client, hidden ones
    // included: the colour dialog's palettes are drawn by the dialog, and
    // its colour fields are hidden until it is opened wide.
    if (cls == "edit" || cls == "combobox" || cls == "combolbox" || cls == "comboboxex32" || cls == "listbox")
        DialogWrapper->SuppressPaint = false;
    const TChildChoice choice = ChooseChildWrapper(cls, style, ex, child);
    if (choice.wrapper == TChildWrapper::None)
        return true;
    // An edit or combo box repaints at once only if the dialog's cache already has a picture to
    // take its background from; other children are told to repaint either way.
    const bool hasImage = DialogWrapper->Cache() && DialogWrapper->Cache()->Width() > 0;
    // A global flag that the wrappers' constructors can read. The scope guard clears it even if a
    // constructor throws; left set, it would mark wrappers made later outside any dialog.
    WrapInDialog = true;
    TvxMainWnd* wrapper = nullptr;
    {
        TScopeExit wrapped([&] { WrapInDialog = false; });
        wrapper = MakeChildWrapper(choice, child, DialogWrapper->SkinManager, choice.lateRepaint ? hasImage : true);
    }
    if (!wrapper)
        return true;
    wrapper->InDialog = true;
    ChildWrappers.push_back(wrapper);
    if (auto* spin = dynamic_cast<TvxSpinWnd*>(wrapper))
        spin->LeftOffset = 2; // the dialog's own edge of the buddy stays
    if (cls == "tpanel") {
        WrapPanelChildren(wrapper, child);
    } else if (cls == "tsilentpaintpanel") {
        TWinControl* control = FindControl(child);
        wrapper->SkinData->HostControl = control;
        if (control)
            control->SetText(String());
        wrapper->SkinData->BackgroundChanged = true;
    }
    ReadChildWindowBounds(child, wrapper);
    return true;
}

// Goes depth first: a child's own children are wrapped before the child itself. The window must
// not be null, because GetTopWindow would then start on the desktop's top-level windows.
bool TvxProvider::WrapChildren(HWND wnd)
{
    for (HWND child = GetTopWindow(wnd); child; child = GetNextWindow(child, GW_HWNDNEXT)) {
        if (!WrapChildren(child))
            return false;
        if ((GetWindowLongPtrA(child, GWL_STYLE) & WS_CHILD) && !WrapChildWindow(child))
            return false;
    }
    return true;
}

// The context's origin must lie at the client corner of wnd. Each child shifts it further and
// RestoreDC undoes the shift before the next sibling. For a child at (10, 20) with a border 2
// wide, the child prints from (10, 20) and its own children from (12, 22).
void TvxProvider::PrintChildWindows(HWND wnd, HDC dc)
{
    for (HWND child = GetTopWindow(wnd); child; child = GetNextWindow(child, GW_HWNDNEXT)) {
        const int saved = SaveDC(dc);
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
        OffsetViewportOrgEx(dc, r.left, r.top, nullptr);
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        if ((style & WS_CHILD) && (style & WS_VISIBLE)) {
            // The child's wrapper is told which context to print into before WM_PRINT, and the 0
            // afterwards ends that, since the context belongs to the caller.
            SendSkinCommand(child, SKC_PRINTDC, reinterpret_cast<NativeInt>(dc));
            // With the print flags a child nobody wrapped prints itself too.
            SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
            SendSkinCommand(child, SKC_PRINTDC, 0);
        }
        // The grandchildren stand in the child's client area.
        TRect client;
        ClientRectInWindow(child, client);
        OffsetViewportOrgEx(dc, client.Left, client.Top, nullptr);
        PrintChildWindows(child, dc);
        RestoreDC(dc, saved);
    }
}

// Runs the walk again for a known dialog. When InitDialog runs from the creation hook, the dialog
// has no controls yet and its own walk finds none. A null provider is ignored.
void DialogWrapChildren(TvxProvider* provider, HWND wnd)
{
    if (provider)
        provider->WrapChildren(wnd);
}

// ---- Lookups -----------------------------------------------------------------

// (The program runs on NT systems only: the wide call always answers.)
std::wstring ReadWindowTextWide(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    // One character more than the length, for the terminator: a text of 5 needs a buffer of 6, and
    // GetWindowTextW returns 5. The reported length may exceed the real one, so the final size
    // comes from what was copied.
    std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    const int got = GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return text;
}

// Frees the providers whose dialog window is gone. Holes cast to null and are passed over.
void FreeFinishedProviders()
{
    if (!HookedWindows)
        return;
    ++freeingDepth;
    // By index, the size read again at every step: freeing may come back
    // here and free further providers, or append nothing but holes.
    for (std::size_t i = 0; HookedWindows && i < HookedWindows->size(); ++i) {
        auto* provider = dynamic_cast<TvxProvider*>((*HookedWindows)[i]);
        if (provider && provider->DialogWrapper && provider->DialogWrapper->Destroyed) {
            (*HookedWindows)[i] = nullptr;
            // The slot was emptied first, so a nested walk started by this Free cannot meet the
            // same provider and free it twice.
            provider->Free();
        }
    }
    // A nested call takes the depth from 2 to 1 and leaves the holes. Only the step from 1 to 0
    // shrinks the list, when no outer walk still holds an index into it.
    if (--freeingDepth == 0 && HookedWindows)
        std::erase(*HookedWindows, nullptr);
}

// Counts dialogs only: a form's provider has no DialogWrapper and is passed over, as are holes.
int CountVisibleHookedDialogs()
{
    int count = 0;
    if (HookedWindows)
        for (TsHookedWindow* entry : *HookedWindows)
            if (auto* p = dynamic_cast<TvxProvider*>(entry); p && p->DialogWrapper && IsWindowVisible(p->CtrlHandle))
                ++count;
    return count;
}

// Looks below wnd at any depth, but does not test wnd itself. The class must be given in lower
// case.
bool HasDescendantOfClass(HWND wnd, const String& lowerCaseClass)
{
    for (HWND child = GetTopWindow(wnd); child; child = GetNextWindow(child, GW_HWNDNEXT))
        if (LowerClassName(child) == lowerCaseClass || HasDescendantOfClass(child, lowerCaseClass))
            return true;
    return false;
}

// Finds forms and dialogs alike, since both set CtrlHandle. Once the application has terminated it
// answers null without looking.
TvxProvider* FindHookedProvider(HWND wnd)
{
    if (!HookedWindows || (Application && Application->Terminated()))
        return nullptr;
    for (TsHookedWindow* entry : *HookedWindows)
        if (auto* p = dynamic_cast<TvxProvider*>(entry); p && p->CtrlHandle == wnd)
            return p;
    return nullptr;
}

// Forms being destroyed are skipped, and HandleAllocated is asked before each handle is compared.
// The children of an MDI frame are searched along with the frame.
TCustomForm* FindFormOfWindow(HWND wnd)
{
    if (!Screen)
        return nullptr;
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        TCustomForm* form = Screen->Forms(i);
        if (!form || form->ComponentState().Contains(csDestroying))
            continue;
        if (form->HandleAllocated() && form->Handle() == wnd)
            return form;
        if (form->FormStyle() == fsMDIForm)
            for (int c = 0; c < MDIChildCount(form); ++c)
                if (TCustomForm* child = MDIChildren(form, c); child && child->HandleAllocated() && child->Handle() == wnd)
                    return child;
    }
    return nullptr;
}

// ---- The decision ------------------------------------------------------------

namespace {

// The provider is listed before it is initialized, so nested hook calls can already see it. A
// dialog's provider has no owner: it is freed by ProvideSkinForWindow on failure, by
// FreeFinishedProviders or by FinalizeDials.
TvxProvider* AddHookedProvider(TComponent* owner)
{
    auto* provider = New<TvxProvider>(owner);
    if (!HookedWindows)
        HookedWindows = new std::vector<TsHookedWindow*>;
    HookedWindows->push_back(provider);
    return provider;
}

void ProvideForForm(TCustomForm* form)
{
    AddHookedProvider(form)->InitForm(form);
}

} // namespace

// True means that the window is settled, which includes a form still loading and a dialog the
// program refused; false means that it is not skinned here. CbtHookProc ignores the result and
// simply asks again on activation.
bool ProvideSkinForWindow(HWND wnd, const tagCREATESTRUCTA* create)
{
    TsSkinManager* manager = DefaultManager;
    if (!manager || ApplicationGoing() || AnswersHandled(wnd))
        return false;
    // A class below 0x10000 is an atom, not a pointer, so the range test must come before the
    // first character is read. The name is then asked from the window instead.
    String cls;
    if (create && create->lpszClass && reinterpret_cast<NativeUInt>(create->lpszClass) >= 0x10000 &&
        *create->lpszClass)
        cls = create->lpszClass;
    else
        cls = ReadWindowClassName(wnd);
    const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    // A popup without a border is left alone. One with a caption passes, because WS_CAPTION
    // includes WS_BORDER.
    if (((style & WS_POPUP) && !(style & WS_BORDER)) || FindHookedProvider(wnd))
        return false;
    TCustomForm* form = FindFormOfWindow(wnd);
    if (!form) {
        // A dialog with an owner is still a top-level window (GetParent
        // names the owner then); only a dialog inside another is left out.
        if (cls != "#32770" || (style & WS_CHILD) || !manager->SkinningRules().Contains(srStdDialogs))
            return false;
        // The new dialog is not counted yet. With a DialogCap of 3 and three dialogs visible, 3 >
        // 2 refuses the fourth, unless it contains a toolbar.
        if (CountVisibleHookedDialogs() > DialogCap - 1 && !HasDescendantOfClass(wnd, "toolbarwindow32"))
            return false;
        if (manager->OnSysDlgInit) {
            bool allow = true;
            manager->OnSysDlgInit(TvxSysDlgData{wnd}, allow);
            if (!allow)
                return true; // handled: the program wants the system's look
        }
        TvxProvider* provider = AddHookedProvider(nullptr);
        if (!provider->InitDialog(wnd))
            provider->Free();
        return true;
    }
    // The whole bit pattern must be present; the tag may carry other bits besides it.
    if ((form->Tag() & NeverSkinTag) == NeverSkinTag)
        return false;
    if (form->ComponentState().Contains(csLoading) && form->FormStyle() != fsMDIChild)
        return true; // skinned when it is activated
    // Class names compare exactly, in their case.
    if (TStringList* excluded = UnskinnedClassNames())
        for (int i = 0; i < excluded->Count(); ++i)
            if (excluded->Strings(i) == cls)
                return false;
    // The program's own message boxes are forms, but they follow the rule for standard dialogs.
    const TvxSkinningRule rule = cls == "TMessageForm" ? srStdDialogs : srStdForms;
    if (!manager->SkinningRules().Contains(rule))
        return false;
    ProvideForForm(form);
    // An MDI frame brings its children along, except those already skinned.
    if (form->FormStyle() == fsMDIForm)
        for (int c = 0; c < MDIChildCount(form); ++c)
            if (TCustomForm* child = MDIChildren(form, c);
                child && child->HandleAllocated() && !AnswersHandled(child->Handle()))
                ProvideForForm(child);
    return true;
}

// ---- The hook ----------------------------------------------------------------

NativeInt CbtHookProc(int code, NativeUInt wParam, NativeInt lParam)
{
    // The next hook runs first and its answer is returned on every path, so this hook never blocks
    // the action itself. Negative codes, which a hook must only pass on, fall to the default case.
    const NativeInt result = CallNextHookEx(static_cast<HHOOK>(CbtHookHandle()), code, wParam, lParam);
    try {
        if (ApplicationGoing())
            return result;
        const HWND wnd = reinterpret_cast<HWND>(wParam);
        switch (code) {
        case HCBT_CREATEWND: {
            if (!wnd)
                break;
            const auto* cbt = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
            const CREATESTRUCTA* cs = cbt ? cbt->lpcs : nullptr;
            if (!cs)
                break;
            const auto atom = reinterpret_cast<NativeUInt>(cs->lpszClass);
            if (atom == kDialogAtom) {
                ProvideSkinForWindow(wnd, nullptr);
            } else if (atom == kPopupMenuAtom) {
                // The popup wrappers keep themselves until the cascade closes.
                if (DefaultManager && DefaultManager->SkinnedPopups() && !AnswersHandled(wnd))
                    WrapPopupMenu(wnd, DefaultManager);
            } else if (atom >= 0x10000) {
                TCustomForm* mainForm = Application->MainForm();
                // If the main form exists but has no window yet, this is false, since the window
                // being created may be its own. It is true with no main form, or when the main
                // form's window is a different one.
                const bool notMain = !mainForm || (mainForm->HandleAllocated() && mainForm->Handle() != wnd);
                if (ReadWindowClassName(wnd) != "TPUtilWindow" && cs->dwExStyle != 0 && cs->style != 0 && notMain &&
                    !GetParent(wnd))
                    ProvideSkinForWindow(wnd, nullptr);
            }
            break;
        }
        // The window being destroyed is not examined: this is merely the occasion to free
        // providers whose dialogs have already gone. It is left out while a glow window is being
        // freed.
        case HCBT_DESTROYWND:
            if (!FreeingGlowWindow)
                FreeFinishedProviders();
            break;
        // The second chance for windows passed over at creation, such as forms that were still
        // loading. Windows already skinned drop out at the first tests.
        case HCBT_ACTIVATE:
            ProvideSkinForWindow(wnd, nullptr);
            break;
        default:
            break;
        }
    } catch (...) {
        // Window creation goes on unskinned; the error is the application's.
        if (Application)
            Application->HandleException(nullptr);
    }
    return result;
}

namespace {

void InitializeDials()
{
    FormSkinningHooks.WindowCreationHook = &CbtHookProc;
    FormSkinningHooks.FreePopupMenuWrappers = &FreePopupMenuWrappers;
    FormSkinningHooks.DesktopCompositionOn = &DesktopCompositionOn;
}

// Runs while the list still exists, because each provider's destructor looks for itself in it. The
// list is deleted only after the loop.
void FinalizeDials()
{
    FreePopupMenuWrappers();
    if (HookedWindows) {
        // Each entry is taken off before it is freed, and the list is tested anew each time, as
        // freeing one provider may destroy windows and so change the list through the hook.
        while (HookedWindows && !HookedWindows->empty()) {
            TsHookedWindow* entry = HookedWindows->back();
            HookedWindows->pop_back();
            if (entry)
                entry->Free();
        }
        delete HookedWindows;
        HookedWindows = nullptr;
    }
    FormSkinningHooks.WindowCreationHook = nullptr;
    FormSkinningHooks.FreePopupMenuWrappers = nullptr;
    FormSkinningHooks.DesktopCompositionOn = nullptr;
}

// Nothing refers to this object by name; constructing it hands over the start and end functions,
// with sSkinHooks named as the unit this one depends on.
const TUnitRegistration registration("vxDials", urSkin + 1, &InitializeDials, &FinalizeDials, {"sSkinHooks"});

} // namespace
