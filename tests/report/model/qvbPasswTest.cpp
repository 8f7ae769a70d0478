/*
 * Drives the password form through its real modal loop, paints it into a bitmap to check the lock
 * picture, and compares the text an error box shows. The modal test passes two window handles to a
 * timer callback through file-level variables, since the callback has no parameter for them. The
 * callback runs only while a loop dispatches messages, so the handles must be stored before the
 * timer is set, and the timer set before ShowModal blocks.
 */
#include <gtest/gtest.h>
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbPassw.h"
#include "report/model/qvbUtils.h"
#include "classlib/controls/Forms.h"
#include "ErrorBoxAnswer.h"

namespace {

HWND editWindow = nullptr;
HWND okWindow = nullptr;

// Types a password and presses OK once the modal loop runs.
void CALLBACK EnterPassword(HWND, UINT, UINT_PTR id, DWORD)
{
    // Killing the timer first makes it fire once; otherwise it would type and click again every
    // 100 ms while the loop runs.
    KillTimer(nullptr, id);
    SetWindowTextA(editWindow, "секрет");
    SendMessageA(okWindow, BM_CLICK, 0, 0);
}

} // namespace

TEST(ReportPasswordForm, TextsFromResourcesAndModalAnswer)
{
    auto* form = TCustomForm::Create<TqvbPasswordForm>(nullptr);
    EXPECT_EQ(form->Caption(), "5000"); // not in the built-in table: the name shows
    EXPECT_EQ(form->PasswordL->Caption(), "5001");
    EXPECT_EQ(form->OkB->Caption(), "ОК");
    EXPECT_EQ(form->CancelB->Caption(), "Отмена");
    EXPECT_EQ(form->PasswordE->PasswordChar(), '*');
    EXPECT_EQ(form->ClientWidth(), 252);

    editWindow = form->PasswordE->Handle();
    okWindow = form->OkB->Handle();
    // With no window the id argument is ignored and SetTimer returns a new id, which the callback
    // receives and the test keeps.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &EnterPassword);
    TModalResult result = form->ShowModal();
    KillTimer(nullptr, timer);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form->PasswordE->Text(), "секрет");
    form->Free();
}

// The lock at 8/8 is drawn on the form's face: its pictured pixels show,
// its masked ones let the face through (no key colour reaches the form).
TEST(ReportPasswordForm, LockPictureSeeThroughOnTheForm)
{
    auto* form = TCustomForm::Create<TqvbPasswordForm>(nullptr);
    TImage* image = form->Image1;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Left(), 8);
    EXPECT_EQ(image->Top(), 8);
    EXPECT_TRUE(image->Transparent());
    ASSERT_NE(image->Picture()->Graphic(), nullptr);
    EXPECT_EQ(image->Picture()->Width(), 16);
    EXPECT_TRUE(image->Picture()->Graphic()->Transparent());

    // A form colour may be a system colour index; ColorToRGB makes it comparable with the pixels
    // read back.
    const TColor face = static_cast<TColor>(ColorToRGB(form->Color()));
    TBitmap shot(32, 32);
    shot.Canvas()->Brush()->SetColor(face);
    shot.Canvas()->FillRect(TRect{0, 0, 32, 32});
    form->PaintControls(shot.Canvas()->Handle(), nullptr);
    int pictured = 0, keyed = 0, outside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const TColor c = shot.Canvas()->Pixels(x, y);
            const bool inImage = x >= 8 && x < 24 && y >= 8 && y < 24;
            keyed += c == clFuchsia;
            if (c != face)
                ++(inImage ? pictured : outside);
        }
    // The image covers 16 x 16 = 256 pixels, so a count between the bounds means part drawn and
    // part see-through.
    EXPECT_GT(pictured, 40) << "the lock is drawn";
    EXPECT_LT(pictured, 16 * 16) << "its masked pixels show the form";
    EXPECT_EQ(keyed, 0);
    EXPECT_EQ(outside, 0);
    form->Free();
}

TEST(ReportErrorBox, ShowsTextUnderErrorCaption)
{
    EXPECT_EQ(AnswerErrorBoxOf([] { ShowErrorBox("Набор данных не найден"); }), "Набор данных не найден");
}
