#pragma once
// The password prompt shown when a protected report is loaded. Its texts
// come from the resource store ("5000", "5001", "1", "2").
#include "classlib/controls/Forms.h"

class TLabel;
class TEdit;
class TButton;

class TqvbPasswordForm : public TForm {
    XMLT_CLASS(TqvbPasswordForm, TForm)

    explicit TqvbPasswordForm(TComponent* owner) : TForm(owner) {}

    void FormCreate(TObject* sender);

    TLabel* PasswordL = nullptr;
    TEdit* PasswordE = nullptr;
    TButton* OkB = nullptr;
    TButton* CancelB = nullptr;

    XMLT_PUBLISHED;
};
