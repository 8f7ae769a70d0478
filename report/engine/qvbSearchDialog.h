#pragma once
// The find-text dialog of the preview.
#include "classlib/controls/Forms.h"

class TPanel;
class TLabel;
class TEdit;
class TGroupBox;
class TCheckBox;
class TButton;

class TqvbSearchDialog : public TForm {
    XMLT_CLASS(TqvbSearchDialog, TForm)

    explicit TqvbSearchDialog(TComponent* owner) : TForm(owner) {}

    TPanel *Panel2 = nullptr, *ReplacePanel = nullptr, *Panel3 = nullptr;
    TLabel *TextL = nullptr, *ReplaceL = nullptr;
    TEdit *TextE = nullptr, *ReplaceE = nullptr;
    TGroupBox* SearchL = nullptr;
    TCheckBox *TopCB = nullptr, *CaseCB = nullptr;
    TButton *OkB = nullptr, *CancelB = nullptr;

    // The text of the last search confirmed with OK, offered the next time.
    static String& RememberedSearchText();

    XMLT_PUBLISHED;

private:
    void FormCreate(TObject*);
    void FormShow(TObject*);
    void FormHide(TObject*);
    void FormKeyDown(TObject*, Word& key, TShiftState shift);
};
