#include <gtest/gtest.h>
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbPassw.h"
#include "report/model/qvbUtils.h"
#include "classlib/controls/Forms.h"

namespace {

HWND editWindow = nullptr;
HWND okWindow = nullptr;
String boxText;

// Types a password and presses OK once the modal loop runs.
void CALLBACK EnterPassword(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    SetWindowTextA(editWindow, "секрет");
    SendMessageA(okWindow, BM_CLICK, 0, 0);
}

// Reads the error box and presses its button.
void CALLBACK AnswerErrorBox(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = FindWindowA("#32770", "Ошибка");
    if (!box)
        return; // not up yet: the timer fires again
    KillTimer(nullptr, id);
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    boxText = text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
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
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &EnterPassword);
    TModalResult result = form->ShowModal();
    KillTimer(nullptr, timer);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form->PasswordE->Text(), "секрет");
    form->Free();
}

TEST(ReportErrorBox, ShowsTextUnderErrorCaption)
{
    boxText.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &AnswerErrorBox);
    ShowErrorBox("Набор данных не найден");
    KillTimer(nullptr, timer);
    EXPECT_EQ(boxText, "Набор данных не найден");
}
