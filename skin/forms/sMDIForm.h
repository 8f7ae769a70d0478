#pragma once
// MDI support of a skin provider: while the skin of an MDI main form is
// active, its MDI client window is wrapped (TvxMDIWnd) so that it paints
// from the form's frame cache with skinned scroll bars. The provider keeps
// one for its MDI main form and frees it with itself.
#include "classlib/core/Component.h"
#include "skin/subclass/vxMDIWnd.h"

class TCustomForm;
class TsSkinProvider;

class TsMDIForm : public TPersistent, public TvxMDIFrameHost {
    XMLT_CLASS(TsMDIForm, TPersistent)

    explicit TsMDIForm(TsSkinProvider* provider = nullptr);
    ~TsMDIForm() override;

    void ConnectIfNeeded();
    void ConnectToClient();
    void DisconnectFromClient();
    // The provider repaints its whole frame (menu line measured again).
    void RefreshFrame();
    TvxMDIWnd* Wrapper() const { return wrapper_; }

    // --- TvxMDIFrameHost ---
    TBitmap* MDIFrameCache() override;
    TRect MDIClientRectInCache() override;
    bool MDIUsesCache() override;
    TColor MDIClientColor() override;
    bool MDIAnimating() override;
    bool MDISkinned() override;
    bool MDIChildMaximized() override;
    void MDIFrameChanged(bool menuChanged) override;
    void MDIBackgroundChanged() override;
    void MDIRefreshFrame() override { RefreshFrame(); }
    void MDIRedrawFrame() override;
    void MDIChildCreated(HWND child) override;
    TPoint MDIFrameCacheOrigin() override;
    bool MDIHasBorderWindow() override;
    void MDIRefreshSystemMenu() override;

private:
    TCustomForm* form_ = nullptr;
    TvxMDIWnd* wrapper_ = nullptr; // owned
    TsSkinProvider* provider_ = nullptr;
};

