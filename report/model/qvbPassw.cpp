/*
 * Prepares the password prompt as it is created: paints the lock, fills in the texts and mirrors
 * the layout for right-to-left reading. Publish ties controls and handler to the names the form's
 * layout uses.
 */
#include "report/model/qvbPassw.h"

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/TypInfo.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"

namespace {
// The lock picture, see-through where the button picture is masked.
void LoadLockPicture(TImage* image)
{
    TqvbImageList* images = GetResourceStore()->GetDesignButtonImages();
    TBitmap* bitmap = image->Picture()->Bitmap();
    bitmap->SetSize(images->Width(), images->Height());
    // The fuchsia ground must be there before the picture is drawn: masked pixels stay fuchsia,
    // and that colour is then declared transparent.
    bitmap->Canvas()->Brush()->SetColor(clFuchsia);
    bitmap->Canvas()->FillRect(TRect{0, 0, images->Width(), images->Height()});
    images->Draw(bitmap->Canvas(), 0, 0, qvbPasswordPictureIndex);
    bitmap->SetTransparentColor(clFuchsia);
}
} // namespace

void TqvbPasswordForm::FormCreate(TObject*)
{
    LoadLockPicture(Image1);
    SetCaption(GetResourceTextByNumber(5000));
    PasswordL->SetCaption(GetResourceTextByNumber(5001));
    OkB->SetCaption(GetResourceTextByNumber(1));
    CancelB->SetCaption(GetResourceTextByNumber(2));
    // Comes after the controls are set up; true mirrors nested controls too, not just the form's
    // direct children.
    if (UseRightToLeftAlignment())
        FlipChildren(true);
}

void TqvbPasswordForm::Publish(TPublisher& p)
{
    // Each name must match the one in the form's layout, or the pointer stays null.
    p.Field("PasswordL", &TqvbPasswordForm::PasswordL);
    p.Field("Image1", &TqvbPasswordForm::Image1);
    p.Field("PasswordE", &TqvbPasswordForm::PasswordE);
    p.Field("OkB", &TqvbPasswordForm::OkB);
    p.Field("CancelB", &TqvbPasswordForm::CancelB);
    p.Method("FormCreate", &TqvbPasswordForm::FormCreate);
}
