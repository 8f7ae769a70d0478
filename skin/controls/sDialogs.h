#pragma once
// Save dialog of the skin library.
//
// Stand-in until the skin library's own dialog unit exists: the class
// library's save dialog under the skin library's class name, with nothing
// of its own.
#include "classlib/controls/Dialogs.h"

class TsSaveDialog : public TSaveDialog {
    XMLT_CLASS(TsSaveDialog, TSaveDialog)
    explicit TsSaveDialog(TComponent* owner);
    ~TsSaveDialog() override;
};
