#pragma once
// A dialog-page control for the tests: a push button wrapped as the
// concrete dialog controls wrap theirs.
#include "classlib/controls/StdCtrls.h"
#include "report/model/qvbDialogControl.h"

class TqvbProbeControl : public TqvbDialogControl {
    XMLT_CLASS(TqvbProbeControl, TqvbDialogControl)

    explicit TqvbProbeControl(TComponent* owner) : TqvbDialogControl(owner) { SetControl(New<TButton>(nullptr)); }
    TButton* Button() const { return static_cast<TButton*>(Control()); }
};
