#pragma once
// The feedback dialog: where to send remarks and suggestions. Its controls
// come from the form text linked as resource "TFEEDBACKFORM".
#include "classlib/controls/Forms.h"

class TLabel;
class TEdit;

class TFeedBackForm : public TForm {
    XMLT_CLASS(TFeedBackForm, TForm)

    explicit TFeedBackForm(TComponent* owner) : TForm(owner) {}

    TLabel* Label1 = nullptr;
    TEdit* Edit1 = nullptr; // the contact address, selectable for copying

    XMLT_PUBLISHED;
};
