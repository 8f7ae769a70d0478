#pragma once
// Bars painted from the skin: the system's tool bar (background, buttons,
// separators, images, captions, drop-down arrows) and status bars (the bar,
// its panels and their texts).
#include "vxSBUtils.h"

class TBitmap;
class TStatusBar;

class TvxToolBarWnd : public TvxMainWnd {
    XMLT_CLASS(TvxToolBarWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;

    void HandleMessage(TMessage& message) override;
    int ButtonCount() const;
    TRect ItemRect(int index) const;
    void PaintBorder();
    void PrepareCache();
    void PaintToolBar(TMessage& message);
    void PaintToDC(TMessage& message);
    void PaintButtons(TBitmap* bmp);
    void PaintButton(int index, const TRect& rect, HDC dc);

    TRect ClientArea;
    int BorderSize = 0;
};

// The caption of the tool-bar button with this command, however long;
// empty when the button has none.
String ToolButtonText(HWND toolBar, int command);

class TvxStatusBarWnd : public TvxMainWnd {
    XMLT_CLASS(TvxStatusBarWnd, TvxMainWnd)

    // An empty section gives "STATUSBAR".
    TvxStatusBarWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    void AfterConstruction() override;

    void HandleMessage(TMessage& message) override;
    int PanelCount() const;
    TRect PanelRect(int index) const;
    bool IsSimple() const;
    String PanelText(int index) const;
    void DrawPanelText(const String& text, TRect& rect, unsigned flags);
    void PaintPanel(int index, const TRect& rect);
    void DrawPanel(int index, const TRect& rect);
    void PaintPanels();
    void PrepareCache();
    void PaintToDC(HDC dc);

    // The owner control when it is a class-library status bar.
    TStatusBar* StatusBar = nullptr;
};
