#pragma once
// The forms a skin reaches: the registry of forms that carry a skin
// provider, the broadcast of a message to every form and its controls, and
// the three steps that freeze the skinned forms around a skin change and let
// them reappear. Also the application's shell icons for form captions.
#include <vector>

#include "classlib/controls/Messages.h"
#include "classlib/core/Component.h"
#include "sConst.h"

class TCustomForm;
class TComponent;
class TIcon;
class TWinControl;
class TsSkinManager;
class TBitmap;

// What the skin-change steps need of a form's skin provider; the
// form-skinning library's provider implements it and answers sub-command 4
// (SKC_GETPROVIDER) with itself. A form whose answer is not one is left out
// of the animation.
class TsSkinChangeProvider {
public:
    // State bits of the provider.
    static constexpr Cardinal StateHidden = 0x200, StateCoverPending = 0x1000, StateFrozen = 0x10000;

    virtual ~TsSkinChangeProvider() = default;
    virtual TsSkinManager* ProviderManager() const = 0;
    // The form the provider skins; its skin link answers for the form.
    virtual TCustomForm* ProvidedForm() const { return nullptr; }
    virtual bool DrawNonClientArea() const = 0;
    virtual Cardinal& ProviderState() = 0;
    virtual void SetAnimating(bool value) = 0;
    // The extended-border window, when the form has one.
    virtual bool HasBorderWindow() const = 0;
    // The cover bitmap := a fresh picture of the whole form.
    virtual void RenderCover() = 0;
    // The cover shown on the border window with that alpha, and its region.
    virtual void ShowCover(Byte alpha) = 0;
    // The form shown again with the show animation (the skin change's
    // AnimateSkinChange).
    virtual void AnimateShow(Word time, Byte blendValue, TvxAnimType mode) = 0;
    virtual int MaximizedTitleHeight() const = 0;
    // The form's region rebuilt and applied; the border window repainted.
    virtual void ApplyRegion() = 0;
    virtual void RepaintBorderWindow() = 0;
    // Whether the provider lets its form animate (and has not been told to
    // skip it), and the final hide animation at the end of the run: skip
    // further animation, mark hidden, prepare the layered window, run.
    virtual bool AllowsHideAnimation() const { return false; }
    virtual void AnimateHide() {}
    // Where the form window's top-left lies in the provider's frame cache:
    // the skinned bars of the form's own window take their backdrop from
    // there, not from the client's place the backdrop answer gives.
    virtual TPoint FrameCacheOrigin() const { return TPoint(); }

    // The main form minimised and restored through the application window
    // (its taskbar button, the program's own minimise). The provider's
    // minimise animation, told to skip the form's own one; its restore
    // animation, false when none can run.
    virtual void BeginMinimizeAnimation() {}
    virtual bool BeginRestoreAnimation() { return false; }
    // The extended-border window freed while the program is minimised
    // without an animation, marked so until the restore clears the mark.
    virtual void ReleaseBorderWindow() {}
    virtual void ClearBorderReleased() {}
    // The frame cache dropped, so the next paint renders it whole.
    virtual void DropFrameCache() {}
    // The window the restore animation leaves in the form's place; none
    // when it has none. Freed once the form is back.
    virtual HWND CoverWindow() const { return nullptr; }
    virtual void FreeCoverWindow() {}
    // Whether the form is to get an extended-border window (the manager's
    // and the provider's settings allow one).
    virtual bool WantsBorderWindow() const { return false; }
    // The form's system menu at a screen point (the taskbar button's menu).
    virtual void ShowSystemMenuAt(int, int) {}
};

// What the window-creation hook made for a window: the wrappers of a
// dialog, or the skin provider of a form without one (then owned by the
// form, which frees it).
class TsHookedWindow : public TComponent {
    XMLT_CLASS(TsHookedWindow, TComponent)
public:
    explicit TsHookedWindow(TComponent* owner = nullptr) : TComponent(owner) {}
    // The dialog's window; none when the wrapper is not a dialog's.
    virtual HWND DialogWindow() const { return nullptr; }
};

// Forms with a skin provider, in registration order.
const std::vector<TCustomForm*>& SkinnedForms();
// Takes a form once; a form freed without unregistering is forgotten too.
void RegisterSkinnedForm(TCustomForm* form);
void UnregisterSkinnedForm(TCustomForm* form);

// Wrappers of the window-creation hook, the list some callers name
// HookedProviders (owned; created by the hook's
// installation, freed by its removal). A freed entry leaves a hole (null)
// until the hook tidies the list: every walk skips holes.
extern std::vector<TsHookedWindow*>* HookedWindows;

// True while a form show, hide or skin-change animation runs.
extern bool SkinChangeAnimating;
// Compared by sub-command 13; nothing assigns it.
extern String ChangedSectionName;
extern TIcon* AppIconSmall;
extern TIcon* AppIconLarge;

// Sends the message to the control's children: graphic children by
// Perform, skinned windowed ones by SendMessage, or by Perform while their
// window is not made yet; the children of an unskinned window are visited
// in its place.
// Stops at a child being destroyed.
void BroadcastToControls(TWinControl* control, const TMessage& message);
// Every form not yet skinned and its controls, then the registered forms.
// A handler that frees forms ends the first walk (the rest are reached as
// registered forms, if they are).
void BroadcastToForms(const TMessage& message);
void BroadcastToSkinnedForms(const TMessage& message);

// Waits, without handling messages, until no skin-change or hide animation
// runs, but at most limitMs: an animation that never ends must not keep the
// program from shutting down. True when the animation ended in time.
bool WaitForSkinChangeAnimation(Cardinal limitMs);
// The form's provider when it answers sub-command 4 with one of the
// manager (none: any manager's).
TsSkinChangeProvider* SkinChangeProviderOf(TCustomForm* form, TsSkinManager* manager);

void PrepareSkinChangeCovers(TsSkinManager* manager);
// Undoes PrepareSkinChangeCovers for a change that was not applied.
void DropSkinChangeCovers(TsSkinManager* manager);
void FreezeFormsForSkinChange(TsSkinManager* manager);
void FinishSkinChange(TsSkinManager* manager, bool animate);
