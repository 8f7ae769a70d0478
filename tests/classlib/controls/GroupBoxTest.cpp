// A group box shows its parent's face, and the labels inside it take that
// colour: on a dialog they stand on the grey face, not on white boxes.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"

TEST(GroupBox, LabelsInsideStandOnTheParentsFace)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 200);
    auto* box = new TGroupBox(form);
    box->SetBounds(10, 10, 250, 120);
    box->SetCaption("Печать");
    box->SetParent(form);
    auto* label = new TLabel(form);
    label->SetAutoSize(false);
    label->SetBounds(12, 30, 100, 17);
    label->SetCaption("Имя:");
    label->SetParent(box);
    form->Show();
    EXPECT_EQ(box->Color(), form->Color());
    EXPECT_EQ(label->Color(), form->Color());

    // what the screen shows right of the label's text: the face
    form->Update();
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(box->Handle());
    const COLORREF shown = GetPixel(dc, label->Left() + label->Width() - 2, label->Top() + label->Height() / 2);
    ReleaseDC(box->Handle(), dc);
    EXPECT_EQ(shown, static_cast<COLORREF>(ColorToRGB(form->Color())));

    // a colour of its own still counts, for the box and its labels
    box->SetColor(clYellow);
    EXPECT_EQ(label->Color(), clYellow);
    form->Free();
}
