#pragma once
// Bars painted from the skin: the system's tool bar (background, buttons,
// separators, images, captions, drop-down arrows), the class-library tool
// bar (through its custom-draw events) and status bars (the bar, its
// panels and their texts).
#include "classlib/controls/ComCtrls.h"
#include "vxSBUtils.h"

class TBitmap;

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

// A class-library tool bar painted through its custom-draw events: the
// wrapper paints the bar's background and each button from the skin and
// follows the mouse over the buttons of a bar that is not Flat. Handlers
// the bar had before are kept: they draw while the skin is off, and the
// bar gets them back when the skin goes or the wrapper is freed.
class TvxToolBarVCLWnd : public TvxMainWnd {
    XMLT_CLASS(TvxToolBarVCLWnd, TvxMainWnd)

    // An empty section gives "TOOLBAR" when the owner control is a tool bar.
    TvxToolBarVCLWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    void HandleMessage(TMessage& message) override;
    void AdvancedCustomDraw(TToolBar* sender, const TRect& rect, TCustomDrawStage stage, bool& defaultDraw);
    void AdvancedCustomDrawButton(TToolBar* sender, TToolButton* button, TCustomDrawState state,
                                  TCustomDrawStage stage, TTBCustomDrawFlags& flags, bool& defaultDraw);
    void PrepareCache();
    TRect ButtonRect(int index) const;
    // The index of the clickable button at the client point, else -1.
    int ButtonAt(const TPoint& point) const;
    void RepaintButton(int index);
    // The bands of the cache around the client area onto the window DC
    // (or DC); nothing while the client area is the whole bar.
    void PaintNonClient(HDC dc);
    // The client rectangle, moved by the client area's offset in the window
    // when the bar has edges.
    void ClientOffsetRect(TRect& rect) const;

    TToolBar* ToolBar = nullptr;
    // The button whose drop-down menu is open (told by TBN_DROPDOWN, let go
    // when the menu closes and on skin changes).
    TToolButton* DropDownButton = nullptr;
    int HotIndex = -1;
    // What the bar had before the wrapper took its custom drawing.
    TTBAdvancedCustomDrawEvent OwnCustomDraw;
    TTBAdvancedCustomDrawBtnEvent OwnCustomDrawButton;

private:
    void TakeCustomDraw();
    void GiveCustomDrawBack();
    bool Skinned() const;
    void RepaintIfUp(int index);
};

// The bar's background from the wrapper's cache into the part of the bar's
// canvas DC that rect (client coordinates) covers, leaving out the places
// of the children that paint themselves; client is the client rectangle in
// window coordinates.
void PaintToolBarBackground(TToolBar* bar, TsCommonData* skinData, const TRect& client, HDC dc, const TRect& rect);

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
    // The frame strips of the class-library bar's BorderWidth from the
    // cache onto the window DC (or DC).
    void PaintBorder(HDC dc);

    // The owner control when it is a class-library status bar.
    TStatusBar* StatusBar = nullptr;
};
