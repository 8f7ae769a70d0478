#include "vxDials.h"

#include <algorithm>
#include <cstring>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "sSkinProvider.h"
#include "vxCtrlAdapter.h"
#include "vxDialogWnd.h"
#include "vxGlow.h"
#include "vxWrapperKinds.h"
#include "skin/subclass/vxMnuWnd.h"

int DialogPosX = -1;
int DialogPosY = -1;

namespace {

constexpr NativeUInt kDialogAtom = 0x8002;
constexpr NativeUInt kPopupMenuAtom = 0x8000;

bool ApplicationGoing()
{
    return !Application || Application->ComponentState().Contains(csDestroying);
}

bool AnswersHandled(HWND wnd) { return SkinCommandSaysYes(wnd, SKC_ISHANDLED); }

String LowerClassName(HWND wnd)
{
    String name = ReadWindowClassName(wnd);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return name;
}

// The wrapper a child window of a system dialog gets, by class and style.
struct TChildChoice {
    TvxWrapperKind kind = TvxWrapperKind::None;
    const char* section = "";
    bool lateRepaint = false; // repaint only once the dialog has its image
    bool clientPainted = false; // the dialog then paints its own client
};

TChildChoice ChooseChildWrapper(const String& cls, Cardinal style, Cardinal exStyle, HWND wnd)
{
    using K = TvxWrapperKind;
    if (cls == "static") {
        if ((style & 3) == 3 || (style & 0xE) == 0xE)
            return exStyle & WS_EX_STATICEDGE ? TChildChoice{K::Edge, "EDIT"} : TChildChoice{K::Icon, "CHECKBOX"};
        if ((style & 0xD) == 0xD)
            return {};
        const Cardinal type = style & 0x1F;
        if (type == 5 || type == 6 || type == 11)
            return {};
        return {K::Static, "CHECKBOX"};
    }
    if (cls == "#32770" || cls == "shbrowseforfolder")
        return {K::TransPanel, "CHECKBOX"};
    if (cls == "tpanel")
        return {K::Panel, "CHECKBOX"};
    if (cls == "tsilentpaintpanel")
        return {K::Panel, "GROUPBOX"};
    if (cls == "edit")
        return IsWindowVisible(wnd) ? TChildChoice{K::Edit, "EDIT", true, true} : TChildChoice{};
    if (cls == "button") {
        const K kind = DialogButtonKind(style);
        return {kind, kind == K::GroupBox ? "GROUPBOX" : kind == K::CheckBox ? "CHECKBOX" : "BUTTON"};
    }
    if (cls == "combobox")
        return {K::ComboBox, "COMBOBOX", true, true};
    if (cls == "combolbox")
        return {K::ComboList, "COMBOBOX", false, true};
    if (cls == "comboboxex32")
        return {K::ComboBoxEx, "COMBOBOX", false, true};
    if (cls == "scrollbar")
        return style & 0x10 ? TChildChoice{K::Sizer, "CHECKBOX"} : TChildChoice{};
    if (cls == "systabcontrol32")
        return style & 0x2000 ? TChildChoice{} : TChildChoice{K::TabControl, "PAGECONTROL"};
    if (cls == "syslistview32")
        return {K::ListView, "EDIT"};
    if (cls == "msctls_updown32")
        return {K::UpDown, "SPEEDBUTTON_SMALL"};
    if (cls == "msctls_trackbar32")
        return {K::TrackBar, "TRACKBAR"};
    if (cls == "listbox")
        return {K::ListBox, "EDIT", false, true};
    if (cls == "link window" || cls == "syslink")
        return {K::Link, "CHECKBOX"};
    if (cls == "toolbarwindow32")
        return {K::DialogToolBar, style & 0x200 ? "BAR" : "CHECKBOX"};
    if (cls == "systreeview32")
        return {K::TreeView, "EDIT"};
    return {};
}

} // namespace

// ---- Providers of dialogs ----------------------------------------------------

TvxProvider::~TvxProvider()
{
    for (auto it = ChildWrappers.rbegin(); it != ChildWrappers.rend(); ++it)
        (*it)->Free();
    ChildWrappers.clear();
    FreeAndNil(DialogWrapper);
    if (HookedWindows)
        std::replace(HookedWindows->begin(), HookedWindows->end(), static_cast<TsHookedWindow*>(this),
                     static_cast<TsHookedWindow*>(nullptr));
}

bool TvxProvider::InitDialog(HWND wnd)
{
    CtrlHandle = wnd;
    TsSkinManager* manager = DefaultManager;
    if (DialogWrapper || !manager || !manager->Active())
        return true;
    LeftScrollBar = GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    if (UninitializeFlatSBProc)
        UninitializeFlatSBProc(wnd);
    DialogWrapper = New<TvxDialogWnd>(wnd, nullptr, manager, "DIALOG", false);
    DialogWrapper->Provider = this;
    if (DialogPosX != -1 || DialogPosY != -1)
        SetWindowPos(wnd, nullptr, DialogPosX, DialogPosY, 0, 0, SWP_NOSIZE | SWP_NOREDRAW | SWP_NOOWNERZORDER);
    if (!WrapChildren(wnd))
        return false;
    DialogWrapper->InitSkin();
    SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_APPLYSKIN), reinterpret_cast<NativeInt>(manager));
    return true;
}

bool TvxProvider::WrapChildWindow(HWND child)
{
    if (!child)
        return false;
    if (AnswersHandled(child) || !DialogWrapper)
        return true;
    const String cls = LowerClassName(child);
    const Cardinal style = static_cast<Cardinal>(GetWindowLongPtrA(child, GWL_STYLE));
    const Cardinal ex = static_cast<Cardinal>(GetWindowLongPtrA(child, GWL_EXSTYLE));
    const TChildChoice choice = ChooseChildWrapper(cls, style, ex, child);
    if (choice.kind == TvxWrapperKind::None)
        return true;
    if (choice.clientPainted)
        DialogWrapper->SuppressPaint = false;
    const bool hasImage = DialogWrapper->Cache() && DialogWrapper->Cache()->Width() > 0;
    WrapInDialog = true;
    TvxMainWnd* wrapper = MakeWrapperOfKind(choice.kind, child, nullptr, DialogWrapper->SkinManager, choice.section,
                                            choice.lateRepaint ? hasImage : true);
    WrapInDialog = false;
    if (!wrapper)
        return true;
    wrapper->InDialog = true;
    ChildWrappers.push_back(wrapper);
    ReadChildWindowBounds(child, wrapper);
    return true;
}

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

void DialogWrapChildren(TvxProvider* provider, HWND wnd)
{
    if (provider)
        provider->WrapChildren(wnd);
}

// ---- Lookups -----------------------------------------------------------------

std::wstring ReadWindowTextWide(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    const int got = GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return text;
}

void FreeFinishedProviders()
{
    if (!HookedWindows)
        return;
    for (TsHookedWindow*& entry : *HookedWindows) {
        auto* provider = dynamic_cast<TvxProvider*>(entry);
        if (provider && provider->DialogWrapper && provider->DialogWrapper->Destroyed) {
            entry = nullptr;
            provider->Free();
        }
    }
    std::erase(*HookedWindows, nullptr);
}

int CountVisibleHookedDialogs()
{
    int count = 0;
    if (HookedWindows)
        for (TsHookedWindow* entry : *HookedWindows)
            if (auto* p = dynamic_cast<TvxProvider*>(entry); p && p->DialogWrapper && IsWindowVisible(p->CtrlHandle))
                ++count;
    return count;
}

bool HasDescendantOfClass(HWND wnd, const String& lowerCaseClass)
{
    for (HWND child = GetTopWindow(wnd); child; child = GetNextWindow(child, GW_HWNDNEXT))
        if (LowerClassName(child) == lowerCaseClass || HasDescendantOfClass(child, lowerCaseClass))
            return true;
    return false;
}

TvxProvider* FindHookedProvider(HWND wnd)
{
    if (!HookedWindows || (Application && Application->Terminated()))
        return nullptr;
    for (TsHookedWindow* entry : *HookedWindows)
        if (auto* p = dynamic_cast<TvxProvider*>(entry); p && p->CtrlHandle == wnd)
            return p;
    return nullptr;
}

TCustomForm* FindFormOfWindow(HWND wnd)
{
    if (!Screen)
        return nullptr;
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        TCustomForm* form = Screen->Forms(i);
        if (form && !form->ComponentState().Contains(csDestroying) && form->HandleAllocated() && form->Handle() == wnd)
            return form;
    }
    return nullptr;
}

// ---- The decision ------------------------------------------------------------

bool ProvideSkinForWindow(HWND wnd, const tagCREATESTRUCTA* create)
{
    TsSkinManager* manager = DefaultManager;
    if (!manager || ApplicationGoing() || AnswersHandled(wnd))
        return false;
    String cls;
    if (create && create->lpszClass && reinterpret_cast<NativeUInt>(create->lpszClass) >= 0x10000 &&
        *create->lpszClass)
        cls = create->lpszClass;
    else
        cls = ReadWindowClassName(wnd);
    const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    if (((style & WS_POPUP) && !(style & WS_BORDER)) || FindHookedProvider(wnd))
        return false;
    TCustomForm* form = FindFormOfWindow(wnd);
    if (!form) {
        // A dialog with an owner is still a top-level window (GetParent
        // names the owner then); only a dialog inside another is left out.
        if (cls != "#32770" || (style & WS_CHILD) || !manager->SkinningRules().Contains(srStdDialogs))
            return false;
        if (CountVisibleHookedDialogs() > DialogCap - 1 && !HasDescendantOfClass(wnd, "toolbarwindow32"))
            return false;
        auto* provider = New<TvxProvider>();
        if (!HookedWindows)
            HookedWindows = new std::vector<TsHookedWindow*>;
        HookedWindows->push_back(provider);
        if (!provider->InitDialog(wnd))
            provider->Free();
        return true;
    }
    if ((form->Tag() & NeverSkinTag) == NeverSkinTag)
        return false;
    if (form->ComponentState().Contains(csLoading))
        return true; // skinned when it is activated
    for (const char* excluded : ExcludedWindowClasses)
        if (cls == excluded)
            return false;
    const TvxSkinningRule rule = cls == "TMessageForm" ? srStdDialogs : srStdForms;
    if (!manager->SkinningRules().Contains(rule))
        return false;
    TsSkinProvider* provider = TsSkinProvider::CreateForHookedForm(form);
    provider->SetUseGlobalColor(false);
    provider->SetMakeSkinMenu(false);
    if (DesktopCompositionOn()) {
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        SendMessageA(form->Handle(), WM_NCPAINT, 0, 0);
    } else if (!IsDebuggerAttached()) {
        UpdateWindow(form->Handle());
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    }
    return true;
}

// ---- The hook ----------------------------------------------------------------

NativeInt CbtHookProc(int code, NativeUInt wParam, NativeInt lParam)
{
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
                const bool notMain = !mainForm || (mainForm->HandleAllocated() && mainForm->Handle() != wnd);
                if (ReadWindowClassName(wnd) != "TPUtilWindow" && cs->dwExStyle != 0 && cs->style != 0 && notMain &&
                    !GetParent(wnd))
                    ProvideSkinForWindow(wnd, nullptr);
            }
            break;
        }
        case HCBT_DESTROYWND:
            if (!FreeingGlowWindow)
                FreeFinishedProviders();
            break;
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
}

void FinalizeDials()
{
    FreePopupMenuWrappers();
    if (HookedWindows) {
        while (!HookedWindows->empty()) {
            TsHookedWindow* entry = HookedWindows->back();
            HookedWindows->pop_back();
            if (entry)
                entry->Free();
        }
    }
    FormSkinningHooks.WindowCreationHook = nullptr;
    FormSkinningHooks.FreePopupMenuWrappers = nullptr;
}

const TUnitRegistration registration("vxDials", urSkin + 1, &InitializeDials, &FinalizeDials, {"sSkinHooks"});

} // namespace
