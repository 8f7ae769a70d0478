#include "report/engine/qvbSearchDialog.h"

#include "classlib/core/WinApi.h"

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Units.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbRes.h"

String& TqvbSearchDialog::RememberedSearchText()
{
    static String text;
    return text;
}

// The controls come from the dialog's form text; the texts from the
// resource table. The class library's forms do not size themselves to
// their controls, so the client height is worked out from the panels
// shown; its labels have no FocusControl, so the text label names no edit.
void TqvbSearchDialog::FormCreate(TObject*)
{
    SetCaption(GetResourceTextByNumber(300));
    struct Caption {
        TControl* control;
        int number;
    };
    for (const Caption& c : {Caption{TextL, 301}, {ReplaceL, 303}, {SearchL, 302}, {TopCB, 304}, {CaseCB, 305},
                             {OkB, 1}, {CancelB, 2}})
        c.control->SetCaption(GetResourceTextByNumber(c.number));
    SetClientHeight((Panel2->Visible() ? Panel2->Height() : 0) + (ReplacePanel->Visible() ? ReplacePanel->Height() : 0) +
                    (Panel3->Visible() ? Panel3->Height() : 0));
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

void TqvbSearchDialog::Publish(TPublisher& p)
{
    using D = TqvbSearchDialog;
    p.Field("Panel2", &D::Panel2);
    p.Field("ReplacePanel", &D::ReplacePanel);
    p.Field("Panel3", &D::Panel3);
    p.Field("TextL", &D::TextL);
    p.Field("ReplaceL", &D::ReplaceL);
    p.Field("TextE", &D::TextE);
    p.Field("ReplaceE", &D::ReplaceE);
    p.Field("SearchL", &D::SearchL);
    p.Field("TopCB", &D::TopCB);
    p.Field("CaseCB", &D::CaseCB);
    p.Field("OkB", &D::OkB);
    p.Field("CancelB", &D::CancelB);
    p.Method("FormCreate", &D::FormCreate);
    p.Method("FormShow", &D::FormShow);
    p.Method("FormHide", &D::FormHide);
    p.Method("FormKeyDown", &D::FormKeyDown);
}

namespace {
// The text offered is the program's, kept for its whole run and forgotten
// at its end.
void ForgetRememberedSearchText() { TqvbSearchDialog::RememberedSearchText().clear(); }
const TUnitRegistration searchDialogUnit("qvbSearchDialog", urReport + 6, nullptr, &ForgetRememberedSearchText);
} // namespace
