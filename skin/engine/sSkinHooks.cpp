#include "sSkinHooks.h"

#include <cstring>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <shellapi.h>
#include "sMessages.h"
#include "sDrawUtils.h"
#include "sSkinEffects.h"
#include "sSkinManager.h"
#include "sStyleSimply.h"
#include "sUtils.h"
#include "vxPNG.h"

bool EditorPreviewMode = false;
TStringList* EditorPreviewText = nullptr;
TPNGGraphic* ShadowTemplateActive = nullptr;
TPNGGraphic* ShadowTemplateInactive = nullptr;
TsFormSkinningHooks FormSkinningHooks;
bool DwmIconicBitmapsSet = false;

namespace {

HHOOK hook = nullptr;
// The manager whose hook it is: one hook serves the thread, whichever
// manager is default.
TsSkinManager* hookOwner = nullptr;

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(hook, code, wParam, lParam);
}

bool OutsideDesigner(const TsSkinManager* manager) { return !manager->ComponentState().Contains(csDesigning); }

// A text field of the editor's record: up to its first zero, never past it.
String RecordText(const char* field, std::size_t size)
{
    const void* zero = std::memchr(field, 0, size);
    return String(field, zero ? static_cast<const char*>(zero) - field : size);
}

TPNGGraphic* LoadShadow(const char* name)
{
    const HMODULE module = GetModuleHandleA(nullptr);
    if (!FindResourceA(module, name, MAKEINTRESOURCEA(10)))
        return nullptr;
    auto* png = new TPNGGraphic;
    try {
        TResourceStream stream(reinterpret_cast<NativeUInt>(module), name, MAKEINTRESOURCEA(10));
        png->LoadFromStream(&stream);
        ClearWhitePixels(png);
    } catch (...) {
        // A damaged shadow picture is not worth stopping for: windows go
        // without that shadow, as when the resource is missing.
        png->Free();
        return nullptr;
    }
    return png;
}

void InitializeSkinHooks()
{
    ShadowTemplateActive = LoadShadow("vxSHDA");
    ShadowTemplateInactive = LoadShadow("vxSHDI");
    TsSkinManager::BuiltInShadowActive = ShadowTemplateActive;
    TsSkinManager::BuiltInShadowInactive = ShadowTemplateInactive;
    if (CommandLineHasSwitch("/vxver"))
        ShowMessage("Vendrolux v8.14");
}

void FinalizeSkinHooks()
{
    TsSkinManager::BuiltInShadowActive = nullptr;
    TsSkinManager::BuiltInShadowInactive = nullptr;
    FreeAndNil(ShadowTemplateActive);
    FreeAndNil(ShadowTemplateInactive);
    FreeAndNil(EditorPreviewText);
}

const TUnitRegistration registration("sSkinHooks", urSkin, &InitializeSkinHooks, &FinalizeSkinHooks,
                                     {"sMessages", "sConst"});

} // namespace

void* CbtHookHandle() { return hook; }

// Under desktop composition the taskbar shows the form's own picture
// while a minimize or restore animation keeps the form see-through: the
// system's live picture would be empty.
void SetDwmIconicBitmaps(HWND wnd, bool on)
{
    DwmIconicBitmapsSet = on;
    // Loaded each time: the calls come twice per minimize and restore.
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    if (!dwm)
        return;
    const TScopeExit release([dwm] { FreeLibrary(dwm); });
    using IsEnabledFn = HRESULT(WINAPI*)(BOOL*);
    using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    using InvalidateFn = HRESULT(WINAPI*)(HWND);
    const auto isEnabled =
        reinterpret_cast<IsEnabledFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
    const auto setAttribute =
        reinterpret_cast<SetAttributeFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    const auto invalidate =
        reinterpret_cast<InvalidateFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmInvalidateIconicBitmaps")));
    BOOL composition = FALSE;
    if (!isEnabled || FAILED(isEnabled(&composition)) || !composition || !setAttribute || !IsWindow(wnd))
        return;
    constexpr DWORD kForceIconicRepresentation = 7, kHasIconicBitmap = 10;
    const BOOL value = on ? TRUE : FALSE;
    if (FAILED(setAttribute(wnd, kHasIconicBitmap, &value, sizeof value)))
        setAttribute(wnd, kForceIconicRepresentation, &value, sizeof value);
    if (invalidate)
        invalidate(wnd);
}

bool CommandLineHasSwitch(const char* lowerCaseSwitch)
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return false;
    bool found = false;
    for (int i = 1; i < count && !found; ++i) {
        char text[512] = {};
        WideCharToMultiByte(CP_ACP, 0, args[i], -1, text, sizeof text - 1, nullptr, nullptr);
        found = LowerCase(text) == lowerCaseSwitch;
    }
    LocalFree(args);
    return found;
}

void ClearGlowEffects()
{
    if (FormSkinningHooks.ClearGlowEffects)
        FormSkinningHooks.ClearGlowEffects(false);
}

void TsSkinManager::InstallCbtHook()
{
    if (!GetIsDefault() || !OutsideDesigner(this) || HookInstalled)
        return;
    HookInstalled = true;
    if (hook) {
        // Another manager's hook is in place: the new default manager takes
        // it over (a second hook would lose the first one's handle, and the
        // first manager's going would remove this one's).
        if (hookOwner)
            hookOwner->HookInstalled = false;
        hookOwner = this;
        return;
    }
    hookOwner = this;
    if (!HookedWindows)
        HookedWindows = new std::vector<TsHookedWindow*>;
    const HOOKPROC proc = FormSkinningHooks.WindowCreationHook
                              ? reinterpret_cast<HOOKPROC>(FormSkinningHooks.WindowCreationHook)
                              : &PassOn;
    hook = SetWindowsHookExA(WH_CBT, proc, nullptr, GetCurrentThreadId());
}

void TsSkinManager::RemoveCbtHook()
{
    // The manager that installed the hook removes it, default or not by now:
    // a hook left behind would call into wrappers of a freed skin.
    if (!OutsideDesigner(this) || !HookInstalled)
        return;
    if (hookOwner != this) {
        HookInstalled = false;
        return;
    }
    if (FormSkinningHooks.FreePopupMenuWrappers)
        FormSkinningHooks.FreePopupMenuWrappers();
    if (hook)
        UnhookWindowsHookEx(hook);
    if (HookedWindows) {
        // Each entry leaves a hole as it goes; what a freed entry frees
        // meanwhile is gone from the list too.
        for (std::size_t i = 0; i < HookedWindows->size(); ++i)
            if (TsHookedWindow* wrapper = (*HookedWindows)[i]) {
                (*HookedWindows)[i] = nullptr;
                wrapper->Free();
            }
        delete HookedWindows;
        HookedWindows = nullptr;
    }
    HookInstalled = false;
    hook = nullptr;
    hookOwner = nullptr;
}

namespace {

// The longest the end of the run waits for a hide animation.
constexpr Cardinal kHideAnimationLimitMs = 3000;
// The taskbar asks the application window for its system menu.
constexpr Cardinal kTaskbarSystemMenu = 0x0313;

bool CompositionOn() { return FormSkinningHooks.DesktopCompositionOn && FormSkinningHooks.DesktopCompositionOn(); }

// The program minimised or restored with the system's own animation off.
void WithoutSystemAnimation(void (TApplication::*action)())
{
    const bool animation = GetMinimizeAnimation();
    SetMinimizeAnimation(false);
    const TScopeExit restore([animation] { SetMinimizeAnimation(animation); });
    (Application->*action)();
}

void RedrawForm(TCustomForm* form, UINT flags)
{
    if (form->HandleAllocated())
        RedrawWindow(form->Handle(), nullptr, nullptr, flags);
}

// The main form and its skin provider when the form is visible.
TsSkinChangeProvider* MainFormProvider(TCustomForm*& form)
{
    form = Application ? Application->MainForm() : nullptr;
    if (!form || !form->Visible())
        return nullptr;
    return SkinChangeProviderOf(form, nullptr);
}

} // namespace

bool TsSkinManager::MainWindowHook(TMessage& message)
{
    switch (message.Msg) {
    case WM_WINDOWPOSCHANGED: {
        // The main form's hide animation at the end of the run.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
        TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
        TvxFormAnimation* hide = AnimEffects()->FormHide();
        if (!pos || !(pos->flags & SWP_HIDEWINDOW) || !LayeredWindowsAvailable() || !hide->Active() ||
            hide->Time() == 0 || IsIconic(Application->Handle()) || !Application->Terminated() || !mainForm ||
            !mainForm->Visible())
            return false;
        TsSkinChangeProvider* provider = SkinChangeProviderOf(mainForm, nullptr);
        if (!provider || !provider->DrawNonClientArea() || !provider->AllowsHideAnimation())
            return false;
        provider->AnimateHide(); // marks the form hidden for good
        // Bounded: an animation that never ends must not hold the shutdown.
        WaitForSkinChangeAnimation(kHideAnimationLimitMs + hide->Time());
        return false;
    }
    case WM_SYSCOMMAND:
        if (!SkinData->IsActive)
            return false;
        switch (message.WParam & 0xFFF0) {
        case SC_MINIMIZE:
            LastSysCommand = 2;
            return MinimizeMainForm();
        case SC_RESTORE:
            LastSysCommand = 1;
            return RestoreMainForm();
        default:
            LastSysCommand = 0;
            return false;
        }
    case kTaskbarSystemMenu: {
        // The taskbar button's menu: the main form's skinned system menu.
        TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
        if (TsSkinChangeProvider* provider = mainForm ? SkinChangeProviderOf(mainForm, nullptr) : nullptr) {
            POINT at{};
            GetCursorPos(&at);
            provider->ShowSystemMenuAt(at.x, at.y);
        }
        return true;
    }
    case kPopupBorderOfItem:
    case kPopupBorderOfWindow:
        // Posted by the menu skinner when it drew an item of a popup whose
        // window it did not know yet.
        if (skinnedPopups_ && FormSkinningHooks.DrawPopupBorder) {
            if (message.Msg == kPopupBorderOfItem)
                FormSkinningHooks.DrawPopupBorder(this, reinterpret_cast<TMenuItem*>(message.LParam), nullptr);
            else if (IsWindow(reinterpret_cast<HWND>(message.LParam)))
                FormSkinningHooks.DrawPopupBorder(this, nullptr, reinterpret_cast<HWND>(message.LParam));
        }
        return true;
    case WM_THEMECHANGED:
        return true;
    case CM_ACTIVATE:
        if (Screen)
            for (int i = Screen->FormCount() - 1; i >= 0; --i) {
                TCustomForm* form = Screen->Forms(i);
                if (form->HandleAllocated())
                    SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_REPAINT), 0);
            }
        return false;
    default:
        return false;
    }
}

bool TsSkinManager::MinimizeMainForm()
{
    TCustomForm* form = nullptr;
    TsSkinChangeProvider* provider = MainFormProvider(form);
    if (!provider || IsIconic(Application->Handle()))
        return false;
    if (!animEffects_->Minimizing()->Active()) {
        provider->ReleaseBorderWindow();
        return false;
    }
    if (!provider->DrawNonClientArea())
        return false;
    provider->BeginMinimizeAnimation();
    if (CompositionOn())
        return false;
    WithoutSystemAnimation(&TApplication::Minimize);
    return true;
}

bool TsSkinManager::RestoreMainForm()
{
    TCustomForm* form = Application ? Application->MainForm() : nullptr;
    TsSkinChangeProvider* provider = form ? SkinChangeProviderOf(form, nullptr) : nullptr;
    if (!provider)
        return false;
    constexpr UINT kRedraw = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME;
    Cardinal& state = provider->ProviderState();
    if (state & TsSkinChangeProvider::StateHidden) {
        // Hidden by the final hide animation and brought back.
        state &= ~TsSkinChangeProvider::StateHidden;
        if (provider->WantsBorderWindow() && !provider->HasBorderWindow())
            provider->DropFrameCache();
        provider->ClearBorderReleased();
        WithoutSystemAnimation(&TApplication::Restore);
        if (CompositionOn() && form->HandleAllocated()) {
            RedrawForm(form, kRedraw);
            const HWND wnd = form->Handle();
            const LONG_PTR exStyle = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
            if (exStyle & WS_EX_LAYERED) {
                SetWindowLongPtrA(wnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
                SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_BGCHANGED), 0);
            }
        }
        return false;
    }
    provider->ClearBorderReleased();
    TsSkinManager* owner = provider->ProviderManager();
    if (owner && owner->AnimEffects()->Minimizing()->Active() && form->Visible() && provider->DrawNonClientArea()) {
        if (!provider->BeginRestoreAnimation() && form->HandleAllocated()) {
            const HWND wnd = form->Handle();
            if (const HWND cover = provider->CoverWindow()) {
                SetWindowPos(wnd, cover, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_SHOWWINDOW | SWP_NOOWNERZORDER |
                                 SWP_NOSENDCHANGING);
                RedrawForm(form, kRedraw | RDW_UPDATENOW);
                provider->FreeCoverWindow();
            } else {
                ShowWindow(wnd, SW_RESTORE);
                RedrawForm(form, kRedraw | RDW_UPDATENOW);
            }
        }
        if (CompositionOn())
            return false;
        WithoutSystemAnimation(&TApplication::Restore);
        return true;
    }
    if (!CompositionOn())
        return false;
    WithoutSystemAnimation(&TApplication::Restore);
    RedrawForm(form, kRedraw);
    return true;
}

void ApplyEditorPreviewData(TMessage& message, TsSkinManager* manager)
{
    if (message.Msg != WM_COPYDATA || message.WParam != EditorCopyDataKind || !manager)
        return;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
    // The editor's record is read whatever length is announced beyond it;
    // a shorter one would be read past its end.
    if (!data || !data->lpData || data->cbData < EditorRecordSize)
        return;
    const auto* bytes = static_cast<const char*>(data->lpData);
    Integer tag;
    std::memcpy(&tag, bytes, sizeof tag);
    if (tag != EditorRecordTag)
        return;
    EditorPreviewMode = true;
    manager->BeginSkinUpdate();
    FreeAndNil(EditorPreviewText);
    EditorPreviewText = new TStringList;
    EditorPreviewText->SetText(RecordText(bytes + 645, 30001));
    manager->SetSkinDirectory(RecordText(bytes + 132, 513));
    manager->SetSkinName(RecordText(bytes + 4, 128));
    manager->EndSkinUpdate(true, false);
    FreeAndNil(EditorPreviewText);
    message.Result = 1;
}
