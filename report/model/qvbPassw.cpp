#include "report/model/qvbPassw.h"

#include "classlib/controls/StdCtrls.h"
#include "classlib/core/TypInfo.h"
#include "report/model/qvbRes.h"

// The form text carries a picture at 8/8 in the original layout; the class
// library has no image control yet, so the form shows the texts alone.
void TqvbPasswordForm::FormCreate(TObject*)
{
    SetCaption(GetResourceTextByNumber(5000));
    PasswordL->SetCaption(GetResourceTextByNumber(5001));
    OkB->SetCaption(GetResourceTextByNumber(1));
    CancelB->SetCaption(GetResourceTextByNumber(2));
}

void TqvbPasswordForm::Publish(TPublisher& p)
{
    p.Field("PasswordL", &TqvbPasswordForm::PasswordL);
    p.Field("PasswordE", &TqvbPasswordForm::PasswordE);
    p.Field("OkB", &TqvbPasswordForm::OkB);
    p.Field("CancelB", &TqvbPasswordForm::CancelB);
    p.Method("FormCreate", &TqvbPasswordForm::FormCreate);
}
