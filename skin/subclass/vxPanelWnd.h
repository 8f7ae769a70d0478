#pragma once
// Wrappers of windows that hold other windows or sit in a corner of them:
// group boxes (a framed body with the caption in its top edge), panels of
// the class library and panel-like windows, transparent containers (dialog
// pages inside a dialog, the folder-browser pane) and size grips. They
// paint their cache around their visible child windows, so the children
// are never painted over.
#include "vxSBUtils.h"

class TCanvas;

class TvxGroupBoxWnd : public TvxMainWnd {
    XMLT_CLASS(TvxGroupBoxWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    // Section "GROUPBOX" when none is named.
    void AfterConstruction() override;
    void RestoreOwnLook() override;
    void HandleMessage(TMessage& message) override;

    void PaintGroupBox(TMessage& message);
    void PrepareCache();
    // Where the caption goes: from x = 6, at least 6 pixels high, within
    // the box. Sets the cache's font.
    TRect CaptionRect();
    void DrawCaption(const TRect& rect);
};

class TvxPanelWnd : public TvxMainWnd {
    XMLT_CLASS(TvxPanelWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    // With an owner control: the panel, and a section by its bevels when
    // none is named.
    void AfterConstruction() override;
    void HandleMessage(TMessage& message) override;

    virtual void PrepareCache();
    virtual void PaintPanel(HDC& dc);
    void PaintBorder(HDC dc);
    void DrawCaption(const TRect& rect, TCanvas* canvas);

    // The owner control as a class-library panel; none otherwise.
    TControl* PanelControl = nullptr;
};
// The section a class-library panel gets by its bevels and border.
String PanelSectionOf(TControl* panel);

class TvxTransPanelWnd : public TvxMainWnd {
    XMLT_CLASS(TvxTransPanelWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    void HandleMessage(TMessage& message) override;
    virtual void PaintWindow(TMessage& message);
};

class TvxSizerWnd : public TvxMainWnd {
    XMLT_CLASS(TvxSizerWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    void HandleMessage(TMessage& message) override;
    void PaintGrip();
};
