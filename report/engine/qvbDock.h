#pragma once
// A borderless panel that carries a control inside a tool bar.
#include "classlib/controls/ExtCtrls.h"

class TqvbTBPanel : public TPanel {
    XMLT_CLASS(TqvbTBPanel, TPanel)
    explicit TqvbTBPanel(TComponent* owner);

    XMLT_PUBLISHED;
};
