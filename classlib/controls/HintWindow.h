#pragma once
// A hint window: a popup with a thin border in the system's tooltip colours
// that shows a short text. Whoever shows a hint places it: CalcHintRect
// gives the size the text needs, ActivateHint shows the window there, above
// the other windows, without taking the focus.
#include "Controls.h"

class THintWindow : public TCustomControl {
    XMLT_CLASS(THintWindow, TCustomControl)

    explicit THintWindow(TComponent* owner);

    // The rectangle at (0, 0) that holds the text, its lines broken to fit
    // maxWidth, with room for the border and a margin.
    virtual TRect CalcHintRect(int maxWidth, const String& hint);
    // Takes the text and shows itself at the screen rectangle.
    virtual void ActivateHint(const TRect& rect, const String& hint);

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
};
