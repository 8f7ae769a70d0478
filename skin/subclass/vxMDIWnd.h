#pragma once
// The wrapper of an MDI main form's client window. The client has no skin
// section of its own: its background and client edge come from the part of
// the form's frame cache it covers (or the form's client colour), its
// scroll bars are the skinned ones. It keeps the form's frame in step with
// the MDI actions that change the menu line (tile, cascade, set menu) and
// offers every new MDI child for skinning.
//
// Form skinning lies above this library: what the wrapper needs of the
// form's skin provider it reaches through TvxMDIFrameHost, which the
// provider's MDI support implements.
#include "vxEditWnd.h"

class TBitmap;

class TvxMDIFrameHost {
public:
    virtual ~TvxMDIFrameHost() = default;
    // The form's frame cache, rendered first when missing or stale; null
    // when there is none.
    virtual TBitmap* MDIFrameCache() = 0;
    // The client window's rectangle relative to the form's window.
    virtual TRect MDIClientRectInCache() = 0;
    // Where the form's window lies in its frame cache: with an extended
    // border, the border's and title's growth (the shadow lies outside the
    // cache, so its margins do not count); 0, 0 without one.
    virtual TPoint MDIFrameCacheOrigin() { return TPoint(); }
    // The form has its extended-border window.
    virtual bool MDIHasBorderWindow() { return false; }
    // The form's system menu is built again (its items follow the child).
    virtual void MDIRefreshSystemMenu() {}
    // Whether the client's look comes from the cache (a textured form
    // background or an "MDIAREA" section) rather than a plain colour.
    virtual bool MDIUsesCache() = 0;
    virtual TColor MDIClientColor() = 0;
    // A skin change or form animation is running: nothing is painted.
    virtual bool MDIAnimating() = 0;
    // The form's own skin link is skinned.
    virtual bool MDISkinned() { return true; }
    virtual bool MDIChildMaximized() = 0;
    // The frame's background is stale and its menu-line count is measured
    // again; with menuChanged the menu line is rendered anew too.
    virtual void MDIFrameChanged(bool menuChanged) = 0;
    // Only the frame's background is stale (the client moves or sizes: the
    // menu line stays as it is).
    virtual void MDIBackgroundChanged() = 0;
    // Repaints the whole non-client frame of the form, its menu line
    // measured and rendered again.
    virtual void MDIRefreshFrame() = 0;
    // Repaints the form's frame as it stands (nothing while the form is
    // hidden or animated; a maximized child's is its main form's).
    virtual void MDIRedrawFrame() = 0;
    // A new MDI child's window exists.
    virtual void MDIChildCreated(HWND child) = 0;
};

class TvxMDIWnd : public TvxBaseWnd {
    XMLT_CLASS(TvxMDIWnd, TvxBaseWnd)
    using TvxBaseWnd::TvxBaseWnd;
    ~TvxMDIWnd() override;

    void HandleMessage(TMessage& message) override;
    // The client's background at 0, 0 of DC (printing: without the edge).
    void PaintArea(HDC dc, bool printing);
    // The client edge into the window DC.
    void PaintFrame(HDC dc);
    // The client's rectangle moved to 0, 0.
    TRect ClientBounds() const;
    // The client's rectangle in the form's frame cache.
    TRect ClientRectInCache() const;

    // The form's provider and its skin data (SkinProvider and
    // ProviderSkinData), reached through the host the provider implements.
    // Null: the wrapper acts as a plain base wrapper.
    TvxMDIFrameHost* Host = nullptr;

private:
    void Tail(TMessage& message);
    bool Skinned() const;
};
