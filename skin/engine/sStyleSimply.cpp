#include "sStyleSimply.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/core/Units.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Icon.h"
#include "sMessages.h"
#include "sSkinEffects.h"
#include "sSkinManager.h"
#include "sUtils.h"
#include "sVclUtils.h"

std::vector<TsHookedWindow*>* HookedWindows = nullptr;
bool SkinChangeAnimating = false;
String ChangedSectionName;
TIcon* AppIconSmall = nullptr;
TIcon* AppIconLarge = nullptr;

namespace {

std::vector<TCustomForm*> registered;
// How opaque the form is drawn as a whole.
Byte FormAlpha(const TCustomForm* form) { return form->AlphaBlend() ? form->AlphaBlendValue() : 255; }
int lastMaximizedTitleHeight = 0;

// Forgets a registered form when it is freed, whoever frees it.
class TFormWatcher : public TComponent {
    XMLT_CLASS(TFormWatcher, TComponent)
public:
    TFormWatcher() : TComponent(nullptr) {}

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // The form is no more than a component by now: found by address.
        if (operation == opRemove)
            for (TCustomForm* form : std::vector<TCustomForm*>(registered))
                if (form && static_cast<TComponent*>(form) == component)
                    UnregisterSkinnedForm(form);
    }
};
TFormWatcher* watcher = nullptr;

bool IsRegistered(const TCustomForm* form)
{
    return form && std::find(registered.begin(), registered.end(), form) != registered.end();
}

bool Busy(const TComponent* c)
{
    return c->ComponentState().Contains(csDestroying) || c->ComponentState().Contains(csLoading);
}

bool AppMinimized() { return Application && IsIconic(Application->Handle()); }

NativeInt Send(HWND wnd, const TMessage& m) { return SendMessageA(wnd, m.Msg, m.WParam, m.LParam); }

// To the control's window when it has one, else through its procedure.
void Deliver(TWinControl* control, const TMessage& m)
{
    if (control->HandleAllocated())
        Send(control->Handle(), m);
    else
        control->Perform(m.Msg, m.WParam, m.LParam);
}

// Exactly 1 is a yes, asked the same way.
bool SaysYes(TWinControl* control, Word subCommand)
{
    const TMessage ask = MakeMessage(SkinCommandMessage, SkinCommandWParam(subCommand), 0, 0);
    return control->HandleAllocated() ? Send(control->Handle(), ask) == 1
                                      : control->Perform(ask.Msg, ask.WParam, ask.LParam) == 1;
}

TsSkinChangeProvider* ProviderOf(TCustomForm* form, TsSkinManager* manager)
{
    return SkinChangeProviderOf(form, manager);
}

bool SkinChangingActive(TsSkinManager* manager)
{
    return manager && manager->AnimEffects() && manager->AnimEffects()->SkinChanging()->Active();
}

// The registered top-level forms the steps work on, taken as they stand
// now: a form freed by a message in between is checked again before use.
std::vector<TCustomForm*> TopForms()
{
    std::vector<TCustomForm*> result;
    for (TCustomForm* form : registered)
        if (form && !form->ComponentState().Contains(csDestroying) && form->FormStyle() != fsMDIChild &&
            !form->Parent())
            result.push_back(form);
    return result;
}

void InitializeStyleSimply()
{
    // By the wide name: the program's folder may be named outside the code
    // page or lie deeper than the narrow calls reach.
    const WideString path = ProgramFileName();
    AppIconSmall = GetFileIcon(path, 1);
    AppIconLarge = GetFileIcon(path, 0);
}

void FinalizeStyleSimply()
{
    registered.clear();
    ChangedSectionName.clear();
    for (TIcon** icon : {&AppIconSmall, &AppIconLarge}) {
        if (*icon) {
            if (HICON handle = (*icon)->ReleaseHandle())
                DestroyIcon(handle);
            (*icon)->Free();
            *icon = nullptr;
        }
    }
    if (watcher) {
        watcher->Free();
        watcher = nullptr;
    }
}

const TUnitRegistration registration("sStyleSimply", urSkin, &InitializeStyleSimply, &FinalizeStyleSimply,
                                     {"sMessages"});

} // namespace

const std::vector<TCustomForm*>& SkinnedForms() { return registered; }

TsSkinChangeProvider* SkinChangeProviderOf(TCustomForm* form, TsSkinManager* manager)
{
    if (!form || !form->HandleAllocated())
        return nullptr;
    auto* object = reinterpret_cast<TObject*>(SendMessageA(form->Handle(), SkinCommandMessage,
                                                           SkinCommandWParam(SKC_GETPROVIDER), 0));
    auto* provider = dynamic_cast<TsSkinChangeProvider*>(object);
    if (!provider || !manager)
        return provider;
    TsSkinManager* own = provider->ProviderManager() ? provider->ProviderManager() : DefaultManager;
    return own == manager ? provider : nullptr;
}

bool WaitForSkinChangeAnimation(Cardinal limitMs)
{
    const DWORD start = GetTickCount();
    while (SkinChangeAnimating) {
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(1);
    }
    return true;
}

void RegisterSkinnedForm(TCustomForm* form)
{
    if (!form || IsRegistered(form))
        return;
    if (!watcher)
        watcher = new TFormWatcher;
    registered.push_back(form);
    form->FreeNotification(watcher);
}

void UnregisterSkinnedForm(TCustomForm* form)
{
    for (auto& entry : registered) {
        if (entry == form) {
            entry = registered.back();
            registered.back() = nullptr;
        }
    }
    while (!registered.empty() && !registered.back())
        registered.pop_back();
}

void BroadcastToControls(TWinControl* control, const TMessage& message)
{
    if (!control)
        return;
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        if (child->ComponentState().Contains(csDestroying))
            return;
        auto* win = dynamic_cast<TWinControl*>(child);
        if (!win) {
            child->Perform(message.Msg, message.WParam, message.LParam);
            continue;
        }
        // A window not made yet is asked and told through its procedure:
        // a form never shown keeps its controls without windows, and they
        // must not keep the skin they were made under.
        if (SaysYes(win, SKC_ISHANDLED))
            Deliver(win, message);
        else
            BroadcastToControls(win, message);
    }
}

namespace {

// A form whose window is not made yet is not told itself: its provider
// sets itself up as the window is made, and what a form does on a skin
// change would make its window (an MDI child left by its main form could
// not even have one). Its controls are told all the same.
void SendToForm(TCustomForm* form, const TMessage& message)
{
    if (form->HandleAllocated())
        Send(form->Handle(), message);
}

// The client window of an MDI main form hears what its form hears: its
// wrapper repaints the client's background and bars.
void SendToMDIClient(TCustomForm* form, const TMessage& message)
{
    if (const HWND client = MDIClientHandle(form))
        Send(client, message);
}

} // namespace

void BroadcastToForms(const TMessage& message)
{
    if (Application) {
        for (int i = Application->ComponentCount() - 1; i >= 0; --i) {
            if (i >= Application->ComponentCount())
                return; // forms were closed by a handler
            auto* form = dynamic_cast<TForm*>(Application->Components(i));
            if (!form || form->FormStyle() == fsMDIChild || Busy(form))
                continue;
            if (SaysYes(form, SKC_ISHANDLED))
                continue;
            SendToForm(form, message);
            BroadcastToControls(form, message);
            SendToMDIClient(form, message);
        }
    }
    BroadcastToSkinnedForms(message);
}

void BroadcastToSkinnedForms(const TMessage& message)
{
    // A copy: a handler may free forms, which leave the registry at once.
    const std::vector<TCustomForm*> forms = registered;
    for (TCustomForm* form : forms) {
        if (!IsRegistered(form) || form->ComponentState().Contains(csDestroying))
            continue;
        SendToForm(form, message);
        if (IsRegistered(form))
            BroadcastToControls(form, message);
        if (IsRegistered(form))
            SendToMDIClient(form, message);
    }
    if (HookedWindows) {
        const std::vector<TsHookedWindow*> wrappers = *HookedWindows;
        for (TsHookedWindow* wrapper : wrappers) {
            const HWND wnd = wrapper ? wrapper->DialogWindow() : nullptr;
            if (wnd && IsWindowVisible(wnd))
                Send(wnd, message);
        }
    }
}

namespace {
// Set while the freeze of a skin change holds the painters, so that the
// finish lets go only of what the freeze took.
bool paintersHeld = false;
} // namespace

void PrepareSkinChangeCovers(TsSkinManager* manager)
{
    if (AppMinimized() || !manager || manager->ComponentState().Contains(csDesigning) ||
        manager->ComponentState().Contains(csLoading) || manager->ComponentState().Contains(csReading))
        return;
    if (manager->GetIsDefault() && SkinChangingActive(manager))
        SkinChangeAnimating = true;
    for (TCustomForm* form : TopForms()) {
        if (!IsRegistered(form) || form->WindowState() == wsMinimized || !form->Visible())
            continue;
        TsSkinChangeProvider* provider = ProviderOf(form, manager);
        if (!provider)
            continue;
        if (provider->HasBorderWindow()) {
            provider->ProviderState() |= TsSkinChangeProvider::StateCoverPending;
            provider->RenderCover();
        }
        provider->SetAnimating(true);
    }
}

void DropSkinChangeCovers(TsSkinManager* manager)
{
    // Nothing of the change is applied, so no finish will come: the forms
    // the covers hold paint the skin they show again.
    if (manager && manager->GetIsDefault() && SkinChangingActive(manager))
        SkinChangeAnimating = false;
    for (TCustomForm* form : TopForms()) {
        if (!IsRegistered(form) || !form->Visible())
            continue;
        TsSkinChangeProvider* provider = ProviderOf(form, manager);
        if (!provider)
            continue;
        provider->ProviderState() &= ~TsSkinChangeProvider::StateCoverPending;
        provider->SetAnimating(false);
        if (form->HandleAllocated())
            RedrawWindow(form->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        if (provider->HasBorderWindow())
            provider->RepaintBorderWindow();
    }
}

void FreezeFormsForSkinChange(TsSkinManager* manager)
{
    if (AppMinimized())
        return;
    if (manager && manager->GetIsDefault() && SkinChangingActive(manager))
        SkinChangeAnimating = true;
    // The painters wait until the change is finished: what they would paint
    // meanwhile is half the old skin and half the new one.
    if (!FormAnimationRunning) {
        FormAnimationRunning = true;
        paintersHeld = true;
    }
    for (TCustomForm* form : TopForms()) {
        if (!IsRegistered(form) || !dynamic_cast<TForm*>(form) || form->WindowState() == wsMinimized ||
            !form->HandleAllocated() || !IsWindowVisible(form->Handle()))
            continue;
        TsSkinChangeProvider* provider = ProviderOf(form, manager);
        if (!provider)
            continue;
        provider->SetAnimating(true);
        provider->ProviderState() |= TsSkinChangeProvider::StateFrozen;
        if (provider->HasBorderWindow())
            provider->ShowCover(FormAlpha(form));
        SendMessageA(form->Handle(), WM_SETREDRAW, 0, 0);
    }
}

void FinishSkinChange(TsSkinManager* manager, bool animate)
{
    // Let go first, also when minimised meanwhile: the redraws below paint.
    if (paintersHeld) {
        FormAnimationRunning = false;
        paintersHeld = false;
    }
    if (AppMinimized())
        return;
    if (manager && manager->GetIsDefault())
        SkinChangeAnimating = false;
    const auto frozen = [&](TCustomForm* form) -> TsSkinChangeProvider* {
        if (!IsRegistered(form) || !form->Visible())
            return nullptr;
        TsSkinChangeProvider* provider = ProviderOf(form, manager);
        return provider && (provider->ProviderState() & TsSkinChangeProvider::StateFrozen) ? provider : nullptr;
    };
    for (TCustomForm* form : TopForms())
        if (frozen(form))
            SendMessageA(form->Handle(), WM_SETREDRAW, 1, 0);
    for (TCustomForm* form : TopForms()) {
        if (!IsRegistered(form) || form->WindowState() == wsMinimized)
            continue;
        TsSkinChangeProvider* provider = frozen(form);
        if (!provider)
            continue;
        Cardinal& state = provider->ProviderState();
        if (animate) {
            if (SkinChangingActive(manager)) {
                TvxSkinChanging* changing = manager->AnimEffects()->SkinChanging();
                if (provider->DrawNonClientArea())
                    provider->AnimateShow(changing->Time(), FormAlpha(form), changing->Mode());
                else
                    provider->AnimateShow(0, 255, atFading);
            }
            state &= ~TsSkinChangeProvider::StateCoverPending;
            if (provider->HasBorderWindow() && form->WindowState() == wsMaximized &&
                provider->MaximizedTitleHeight() != lastMaximizedTitleHeight) {
                lastMaximizedTitleHeight = provider->MaximizedTitleHeight();
                const HWND active = GetActiveWindow();
                const HWND wnd = form->Handle();
                SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE));
                ShowWindow(wnd, SW_SHOWMAXIMIZED);
                SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) | WS_VISIBLE);
                if (active)
                    SetActiveWindow(active);
            }
            provider->SetAnimating(false);
            if (provider->DrawNonClientArea()) {
                provider->ApplyRegion();
                RedrawWindow(form->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                if (provider->HasBorderWindow())
                    provider->RepaintBorderWindow();
            } else {
                RedrawWindow(form->Handle(), nullptr, nullptr, 0x585);
            }
        } else {
            state &= ~TsSkinChangeProvider::StateCoverPending;
            SendMessageA(form->Handle(), WM_SETREDRAW, 1, 0);
        }
        state &= ~TsSkinChangeProvider::StateFrozen;
    }
}
