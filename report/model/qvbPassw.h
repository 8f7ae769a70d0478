#pragma once
// The password prompt shown when a protected report is loaded. Its texts
// come from the resource store ("5000", "5001", "1", "2").
#include "classlib/controls/Forms.h"

class TLabel;
class TEdit;
class TButton;
class TImage;

// The lock the prompt shows, in the designer's button pictures.
inline constexpr int qvbPasswordPictureIndex = 72;

class TqvbPasswordForm : public TForm {
    XMLT_CLASS(TqvbPasswordForm, TForm)

    explicit TqvbPasswordForm(TComponent* owner) : TForm(owner) {}

    void FormCreate(TObject* sender);

    TLabel* PasswordL = nullptr;
    TImage* Image1 = nullptr;
    TEdit* PasswordE = nullptr;
    TButton* OkB = nullptr;
    TButton* CancelB = nullptr;

    XMLT_PUBLISHED;
};
