#include "report/engine/qvbSearchDialog.h"

#include "classlib/core/WinApi.h"

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbRes.h"

String& TqvbSearchDialog::RememberedSearchText()
{
    static String text;
    return text;
}

// The dialog is built here control by control, in the layout's order and
// with its properties, rather than read from a form text. The class
// library's forms do not size themselves to their controls, so the client
// height is worked out from the panels shown; its labels have no
// FocusControl, so the text label names no edit.
TqvbSearchDialog::TqvbSearchDialog(TComponent* owner) : TForm(owner)
{
    SetBorderStyle(bsDialog);
    SetClientSize(252, 206);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    SetCaption(GetResourceTextByNumber(300));
    OnCreate = TNotifyEvent(this, &TqvbSearchDialog::FormCreate);
    OnShow = TNotifyEvent(this, &TqvbSearchDialog::FormShow);
    OnHide = TNotifyEvent(this, &TqvbSearchDialog::FormHide);
    OnKeyDown = TKeyEvent(this, &TqvbSearchDialog::FormKeyDown);

    auto panel = [&](int height, bool visible) {
        TPanel* p = New<TPanel>(this);
        p->SetBevelOuter(bvNone);
        p->SetHeight(height);
        p->SetAlign(alTop);
        p->SetVisible(visible);
        p->SetParent(this);
        return p;
    };
    Panel2 = panel(49, true);
    TextL = New<TLabel>(this);
    TextL->SetBounds(8, 4, 237, 13);
    TextL->SetCaption(GetResourceTextByNumber(301));
    TextL->SetParent(Panel2);
    TextE = New<TEdit>(this);
    TextE->SetBounds(8, 20, 237, 21);
    TextE->SetParent(Panel2);

    // Never shown: the preview only finds.
    ReplacePanel = panel(52, false);
    ReplaceL = New<TLabel>(this);
    ReplaceL->SetBounds(8, 4, 237, 13);
    ReplaceL->SetCaption(GetResourceTextByNumber(303));
    ReplaceL->SetParent(ReplacePanel);
    ReplaceE = New<TEdit>(this);
    ReplaceE->SetBounds(8, 20, 237, 21);
    ReplaceE->SetParent(ReplacePanel);

    Panel3 = panel(105, true);
    Panel3->SetTop(Panel2->Height() + 1);
    SearchL = New<TGroupBox>(this);
    SearchL->SetBounds(8, 4, 237, 64);
    SearchL->SetCaption(GetResourceTextByNumber(302));
    SearchL->SetParent(Panel3);
    TopCB = New<TCheckBox>(this);
    TopCB->SetBounds(12, 18, 217, 17);
    TopCB->SetCaption(GetResourceTextByNumber(304));
    TopCB->SetParent(SearchL);
    CaseCB = New<TCheckBox>(this);
    CaseCB->SetBounds(12, 38, 217, 17);
    CaseCB->SetCaption(GetResourceTextByNumber(305));
    CaseCB->SetParent(SearchL);
    OkB = New<TButton>(this);
    OkB->SetBounds(90, 76, 75, 25);
    OkB->SetCaption(GetResourceTextByNumber(1));
    OkB->SetDefault(true);
    OkB->SetModalResult(mrOk);
    OkB->SetParent(Panel3);
    CancelB = New<TButton>(this);
    CancelB->SetBounds(170, 76, 75, 25);
    CancelB->SetCaption(GetResourceTextByNumber(2));
    CancelB->SetCancel(true);
    CancelB->SetModalResult(mrCancel);
    CancelB->SetParent(Panel3);
    SetClientHeight(Panel2->Height() + Panel3->Height());
}

void TqvbSearchDialog::FormCreate(TObject*)
{
    if (UseRightToLeftAlignment())
        FlipChildren(true);
}

void TqvbSearchDialog::FormShow(TObject*)
{
    TextE->SetText(RememberedSearchText());
    if (TextE->CanFocus())
        TextE->SetFocus();
    TextE->SelectAll();
}

void TqvbSearchDialog::FormHide(TObject*)
{
    if (ModalResult() == mrOk)
        RememberedSearchText() = TextE->Text();
}

void TqvbSearchDialog::FormKeyDown(TObject*, Word& key, TShiftState)
{
    if (key == VK_F1)
        OpenHelpTopic(this);
}

