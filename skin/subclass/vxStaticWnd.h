#pragma once
// Wrappers of static windows in skinned dialogs: plain text statics
// (TvxStaticWnd), statics with a sunken edge (TvxEdgeWnd), icon and bitmap
// statics (TvxIconWnd) and link windows (TvxLinkWnd). Each paints the whole
// window into its cache (the parent's background with the section over it,
// then the text or image) and copies it to the window; the edge wrapper
// copies only a 2-pixel frame and leaves the inside to the static.
#include "vxSBUtils.h"

class TBitmap;

class TvxStaticWnd : public TvxMainWnd {
    XMLT_CLASS(TvxStaticWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    void RestoreOwnLook() override;
    void HandleMessage(TMessage& message) override;

    // Paints into the message's DC (WParam), or the window's own.
    virtual void PaintToDC(TMessage& message);
    // Writes the text or image into the cache; false when the cache is not
    // to be copied to the window.
    virtual bool DrawText();

protected:
    // Builds the cache: the parent's background and the section.
    void RebuildCache();
};

class TvxEdgeWnd : public TvxStaticWnd {
    XMLT_CLASS(TvxEdgeWnd, TvxStaticWnd)
    using TvxStaticWnd::TvxStaticWnd;
    void HandleMessage(TMessage& message) override;
    void PaintToDC(TMessage& message) override;
};

class TvxIconWnd : public TvxStaticWnd {
    XMLT_CLASS(TvxIconWnd, TvxStaticWnd)
    TvxIconWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    ~TvxIconWnd() override;
    bool DrawText() override;

    // The static shows a bitmap (SS_BITMAP and every type but SS_ICON).
    bool HoldsBitmap = false;
    // A copy of the static's bitmap made at its first paint; the static
    // keeps its own handle.
    TBitmap* ImageCopy = nullptr;
};

class TvxLinkWnd : public TvxStaticWnd {
    XMLT_CLASS(TvxLinkWnd, TvxStaticWnd)
    using TvxStaticWnd::TvxStaticWnd;
    void HandleMessage(TMessage& message) override;
    bool DrawText() override;
};
// A link window's text as drawn: the exact tags "<A>" and "</A>" taken out.
String LinkTextWithoutTags(const String& text);
