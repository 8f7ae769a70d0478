#pragma once
// Check box of the skin library.
//
// Stand-in until the skin library's own check box exists: the platform's
// check box under the skin library's class name, with the read-only mode
// the skinned one adds in every case.
#include "classlib/controls/StdCtrls.h"

class TsCheckBox : public TCheckBox {
    XMLT_CLASS(TsCheckBox, TCheckBox)

    explicit TsCheckBox(TComponent* owner);

    // User input cannot change the state; code still can.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    XMLT_PUBLISHED;

protected:
    void Toggle() override;

private:
    bool readOnly_ = false;
};
