/*
 * Wraps the client window of a skinned MDI main form, and places and paints the buttons of its
 * maximized child in the menu line. SetMDISupport makes the support object and connects it; from
 * then on the wrapper asks its questions through Host, and most answers come straight from the
 * provider. DisconnectFromClient ends that link. Both halves share the provider's frame cache and
 * its BackgroundChanged flag, which has the cache rendered again before it is next handed out.
 * ArrangeMDIButtons has to choose images and rectangles before PaintMDIButtons can draw them.
 */
#include "sMDIForm.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "sSkinMenus.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "vxBorderForm.h"
#include "vxDials.h"

TsMDIForm::TsMDIForm(TsSkinProvider* provider) : provider_(provider)
{
    form_ = provider ? provider->Form() : nullptr;
    if (form_)
        form_->HandleNeeded();
}

TsMDIForm::~TsMDIForm() { DisconnectFromClient(); }

// An existing wrapper is left alone here, while ConnectToClient replaces it.
void TsMDIForm::ConnectIfNeeded()
{
    if (form_ && !form_->ComponentState().Contains(csDesigning) && !wrapper_)
        ConnectToClient();
}

void TsMDIForm::ConnectToClient()
{
    // Without a provider, an active skin or a client window, an old wrapper is dropped and no new
    // one is made.
    if (!provider_ || !provider_->Skinned() || !MDIClientHandle(form_)) {
        DisconnectFromClient();
        return;
    }
    // The old wrapper goes first, so that two never sit on the same client window.
    DisconnectFromClient();
    wrapper_ = New<TvxMDIWnd>(MDIClientHandle(form_), nullptr, provider_->ProviderManager(), String("CHECKBOX"), true);
    wrapper_->Host = this;
    RedrawWindow(MDIClientHandle(form_), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TsMDIForm::DisconnectFromClient()
{
    if (!wrapper_)
        return;
    // Cleared before the wrapper is freed, so that it holds no pointer to this object during its
    // own teardown; the destructor comes through here too.
    wrapper_->Host = nullptr;
    FreeAndNil(wrapper_);
}

void TsMDIForm::RefreshFrame()
{
    if (!provider_ || !form_->HandleAllocated())
        return;
    // The marks are set before the paint message, since that paint has to find the cache and the
    // menu line out of date.
    provider_->SkinData()->BackgroundChanged = true;
    provider_->MenuLineStale = true;
    provider_->ForgetMenuLines();
    provider_->PerformSelf(WM_NCPAINT, 1, 0);
}

TBitmap* TsMDIForm::MDIFrameCache()
{
    TsCommonData* data = provider_->SkinData();
    if (!data->CacheBitmap || data->BackgroundChanged)
        provider_->RenderFormFrame();
    return data->CacheBitmap;
}

// Both rectangles are screen coordinates, so the form's corner is subtracted: a form at 100,50
// with its client at 108,120 gives a left top of 8,70.
TRect TsMDIForm::MDIClientRectInCache()
{
    RECT client{}, frame{};
    GetWindowRect(MDIClientHandle(form_), &client);
    GetWindowRect(form_->Handle(), &frame);
    return TRect{client.left - frame.left, client.top - frame.top, client.right - frame.left,
                 client.bottom - frame.top};
}

namespace {

bool MDIAreaSection(TsSkinProvider* provider)
{
    TsSkinManager* m = provider->ProviderManager();
    return m && m->IsValidSkinIndex(m->GetSkinIndex("MDIAREA"));
}

} // namespace

// A skin with an MDIAREA section makes the client paint from the cache even when the form's own
// section does not need it.
bool TsMDIForm::MDIUsesCache() { return provider_->SkinData()->NeedsCachePaint() || MDIAreaSection(provider_); }

TColor TsMDIForm::MDIClientColor() { return provider_->ClientColor(); }

bool TsMDIForm::MDISkinned() { return provider_ && provider_->Skinned(); }
bool TsMDIForm::MDIAnimating() { return FormAnimationRunning || provider_->AnimationRunning(); }

bool TsMDIForm::MDIChildMaximized()
{
    TCustomForm* child = ActiveMDIChild(form_);
    return child && child->HandleAllocated() && IsZoomed(child->Handle());
}

// The menu lines are forgotten on each call, but the menu line is marked stale only when the menu
// itself changed.
void TsMDIForm::MDIFrameChanged(bool menuChanged)
{
    provider_->SkinData()->BackgroundChanged = true;
    provider_->ForgetMenuLines();
    if (menuChanged)
        provider_->MenuLineStale = true;
}

void TsMDIForm::MDIBackgroundChanged() { provider_->SkinData()->BackgroundChanged = true; }

void TsMDIForm::MDIRedrawFrame() { provider_->RedrawProviderFrame(); }

void TsMDIForm::MDIChildCreated(HWND child) { ProvideSkinForWindow(child, nullptr); }

TPoint TsMDIForm::MDIFrameCacheOrigin() { return provider_->FrameCacheOrigin(); }

bool TsMDIForm::MDIHasBorderWindow() { return provider_->BorderForm() && provider_->BorderForm()->Handle(); }

void TsMDIForm::MDIRefreshSystemMenu()
{
    if (TsSystemMenu* menu = provider_->SystemMenu())
        menu->RefreshItems(false);
}

// ---- The provider's MDI side -----------------------------------------------------

namespace {

// The provider's address comes back as a message result, so it must be a TObject pointer or 0; a 0
// ends as null.
TsSkinProvider* ProviderOf(TCustomForm* form)
{
    if (!form)
        return nullptr;
    const NativeInt answer = form->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    return dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer));
}

} // namespace

// Does nothing for a form that is not an MDI main form or for a passive provider. Switching off
// frees the support, and its destructor unwraps the client.
void TsSkinProvider::SetMDISupport(bool on)
{
    if (form_->FormStyle() != fsMDIForm || passive_)
        return;
    if (!on) {
        delete mdiForm_;
        mdiForm_ = nullptr;
        return;
    }
    // A support whose client no longer answers as skinned is made anew.
    if (mdiForm_ && mdiForm_->Wrapper() &&
        (!IsWindow(mdiForm_->Wrapper()->Handle) ||
         SendMessageA(mdiForm_->Wrapper()->Handle, SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0) != 1)) {
        delete mdiForm_;
        mdiForm_ = nullptr;
    }
    if (!mdiForm_) {
        // The provider of the application's MDI main form.
        MDISkinProvider = this;
        mdiForm_ = new TsMDIForm(this);
    }
    // Also called for a support that was kept: it may have no wrapper yet if the skin was not
    // active when it was made.
    mdiForm_->ConnectIfNeeded();
}

TsSkinProvider* TsSkinProvider::ActiveChildProvider() const
{
    return form_->FormStyle() == fsMDIForm ? ProviderOf(ActiveMDIChild(form_)) : nullptr;
}

// The maximized child's buttons take the size of its close button: three
// states across and two layers down in a bitmap of its own, else the
// mask's rectangle.
int TsSkinProvider::MDIButtonWidth() const
{
    TsSkinManager* m = Manager();
    if (!m || !m->IsValidImgIndex(ButtonMDIClose.ImageIndex))
        return 16;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(ButtonMDIClose.ImageIndex)];
    // A bitmap 54 pixels wide gives 18.
    return mask.Bmp ? mask.Bmp->Width() / 3 : MaskFrameWidth(mask);
}

int TsSkinProvider::MDIButtonHeight() const
{
    TsSkinManager* m = Manager();
    if (!m || !m->IsValidImgIndex(ButtonMDIClose.ImageIndex))
        return 16;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(ButtonMDIClose.ImageIndex)];
    // Without a bitmap the layers come from MaskType: a rectangle 36 high gives 18 with MaskType 1
    // and 36 with MaskType 0.
    return mask.Bmp ? mask.Bmp->Height() / 2 : mask.R.Height() / (mask.MaskType + 1);
}

void TsSkinProvider::ArrangeMDIButtons()
{
    auto collapse = [](TvxFrameButton& b) { b.Rect = TRect{}; };
    // OnButtonUp acts on these codes: 101 closes the child, 102 restores it and 103 minimizes it.
    ButtonMDIClose.HitCode = 101;
    ButtonMDIMax.HitCode = 102;
    ButtonMDIMin.HitCode = 103;
    TsSkinManager* m = Manager();
    if (!m || !MDIButtonsVisible()) {
        collapse(ButtonMDIClose);
        collapse(ButtonMDIMax);
        collapse(ButtonMDIMin);
        return;
    }
    // The skin's small buttons when it has them, else the caption buttons'.
    const Integer global = m->GetSkinIndex("GLOBALINFO");
    auto mask = [&](const char* small, Integer fallback) {
        const Integer i = m->GetMaskIndex(global, "GLOBALINFO", small);
        return m->IsValidImgIndex(i) ? i : fallback;
    };
    ButtonMDIClose.ImageIndex = mask("SICONCLOSE", ButtonClose.ImageIndex);
    ButtonMDIMin.ImageIndex = mask("SICONMIN", m->GetMaskIndex(global, "GLOBALINFO", "BICONMIN"));
    ButtonMDIMax.ImageIndex = mask("SICONNORM", m->GetMaskIndex(global, "GLOBALINFO", "BICONNORM"));
    // Both sizes are read from ButtonMDIClose.ImageIndex, so they are taken only after that index
    // is chosen.
    const int w = MDIButtonWidth();
    const int h = MDIButtonHeight();
    const int rowHeight = MenuHeight();
    const int rows = std::max(1, MenuLineCount());
    // Centred in the last menu row: with the title ending at 30, rows of 20, a button 16 high and
    // two rows, y is 30 + 2 + 20 = 52.
    const int y = CacheTitleBottom() + (rowHeight - h) / 2 + (rows - 1) * rowHeight;
    const int e = FullWidth() - ExtFrameWidth();
    // One pixel separates the buttons and follows the last: with e = 800 and w = 16 they span 749
    // to 765, 766 to 782 and 783 to 799.
    ButtonMDIMin.Rect = TRect{e - 3 * w - 3, y, e - 2 * w - 3, y + h};
    ButtonMDIMax.Rect = TRect{e - 2 * w - 2, y, e - w - 2, y + h};
    ButtonMDIClose.Rect = TRect{e - w - 1, y, e - 1, y + h};
}

// Draws into the frame cache only; without a cache or visible buttons nothing happens.
void TsSkinProvider::PaintMDIButtons()
{
    TsSkinManager* m = Manager();
    TBitmap* cache = Cache();
    if (!m || !cache || !MDIButtonsVisible())
        return;
    // A child that may not minimize or be restored shows those buttons dimmed,
    // as the system draws an MDI child's unavailable buttons: the strip of
    // three keeps its places.
    for (TvxFrameButton* b : {&ButtonMDIMin, &ButtonMDIMax, &ButtonMDIClose})
        if (m->IsValidImgIndex(b->ImageIndex) && !b->Rect.IsEmpty())
            DrawMaskGlyph(cache, TPoint{b->Rect.Left, b->Rect.Top}, b->State, MakeBackdrop(cache, 0, 0),
                          m->Masks[static_cast<std::size_t>(b->ImageIndex)], ButtonDimmed(b->HitCode, b->State) ? 2 : 1);
}
