#pragma once
// A borderless panel that carries a control inside a tool bar.
#include "classlib/controls/ExtCtrls.h"

class TqvbTBPanel : public TPanel {
    XMLT_CLASS(TqvbTBPanel, TPanel)
    explicit TqvbTBPanel(TComponent* owner);
    // On a panel it lines up across that panel's tool bar: top to bottom
    // in a bar standing at the left or right, else left to right.
    void SetParent(TWinControl* parent) override;

    XMLT_PUBLISHED;
};

// How a control lines up on a tool-bar panel: alTop when the panel stands
// at the left or right, else alLeft.
TAlign DockAlignFor(TControl* panel);
