#pragma once
// Editing a rich-text object's content: a modal form with a formatting bar
// and an indent ruler over a wide rich-edit control, and the component
// editors a report designer asks for the dialog and the context-menu
// commands. This system has no designer; the editors are complete all the
// same and the form is driven by its owner.
#include <vector>

#include "classlib/controls/Forms.h"
#include "report/model/qvbDsgnIntf.h"

class TLabel;
class TOpenDialog;
class TPanel;
class TToolBar;
class TToolButton;
class TqvbComboBox;
class TqvbFontComboBox;
class TqvbTBPanel;
class TSaveDialog;
class TFontDialog;
class TVkUnicodeRichEdit;
class TqvbRichView;

// Asked for an expression to insert; an empty answer cancels.
using TqvbAskExpressionEvent = TMethod<void(TObject* Sender, String& Expression)>;

class TqvbRichEditorForm : public TForm {
    XMLT_CLASS(TqvbRichEditorForm, TForm)
    explicit TqvbRichEditorForm(TComponent* owner) : TForm(owner) {}

    // Components of the form text; the two combo boxes are made by
    // FormCreate inside Sep3, since their classes stream no properties.
    TToolBar* SpeedBar = nullptr;
    TToolButton* OpenB = nullptr;
    TToolButton* SaveB = nullptr;
    TToolButton* UndoB = nullptr;
    TToolButton* TTB = nullptr;
    TToolButton* ExprB = nullptr;
    TToolButton* CancelB = nullptr;
    TToolButton* OkB = nullptr;
    TToolButton* Sep1 = nullptr;
    TToolButton* Sep2 = nullptr;
    TqvbTBPanel* Sep3 = nullptr;
    TToolButton* Sep4 = nullptr;
    TToolButton* Sep5 = nullptr;
    TqvbFontComboBox* FontNameCB = nullptr;
    TqvbComboBox* FontSizeCB = nullptr;
    TToolButton* BoldB = nullptr;
    TToolButton* ItalicB = nullptr;
    TToolButton* UnderlineB = nullptr;
    TToolButton* LeftAlignB = nullptr;
    TToolButton* CenterAlignB = nullptr;
    TToolButton* RightAlignB = nullptr;
    TToolButton* BlockAlignB = nullptr;
    TToolButton* BulletsB = nullptr;
    TPanel* Ruler = nullptr;
    TPanel* RulerLine = nullptr;
    TLabel* FirstInd = nullptr;
    TLabel* LeftInd = nullptr;
    TLabel* RightInd = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TSaveDialog* SaveDialog = nullptr;
    TFontDialog* FontDialog1 = nullptr;

    TVkUnicodeRichEdit* EditBox = nullptr;
    TqvbRichView* EditedView = nullptr;
    TqvbAskExpressionEvent OnAskExpression;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormResize(TObject* Sender);
    void FormPaint(TObject* Sender);
    void SelectionChange(TObject* Sender);
    void FileOpen(TObject* Sender);
    void FileSaveAs(TObject* Sender);
    void EditUndo(TObject* Sender);
    void SelectFont(TObject* Sender);
    void ExprBClick(TObject* Sender);
    void CancelBClick(TObject* Sender);
    void OkBClick(TObject* Sender);
    void FontNameCBChange(TObject* Sender);
    void FontSizeCBChange(TObject* Sender);
    void BoldBClick(TObject* Sender);
    void AlignButtonClick(TObject* Sender);
    void BulletsBClick(TObject* Sender);
    void RulerResize(TObject* Sender);
    void RulerItemMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RulerItemMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FirstIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void LeftIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RightIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // The ruler's ticks: 100 tab stops each with a bar.
    void FillRuler();
    // The editing rectangle: 6 pixels in from both sides.
    void SetEditRect();

    XMLT_PUBLISHED;

private:
    bool updating_ = false;
    bool dragging_ = false;
    int dragOffset_ = 0;
};

// Context-menu commands every report view offers a designer.
class TqvbViewEditor : public TqvbComponentEditor {
    XMLT_CLASS(TqvbViewEditor, TqvbComponentEditor)
    TqvbViewEditor() = default;

    void FillMenu() override;
    bool ExecuteMenuItem(int tag, bool checked) override;
    // The designer's selected objects; the edited component when empty.
    std::vector<TComponent*> Selection;

protected:
    std::vector<TComponent*> SelectedObjects() const;
};

class TqvbRichEditor : public TqvbViewEditor {
    XMLT_CLASS(TqvbRichEditor, TqvbViewEditor)
    TqvbRichEditor() = default;

    bool EditComponent() override;
    bool HasEditDialog() override { return true; }
    void FillMenu() override;
    bool ExecuteMenuItem(int tag, bool checked) override;
};

// Puts the editor into the component-editor registry for the rich-text
// object, once. The rich-text unit's start-up calls it: the engine is a
// static library, so an editor whose own unit nothing referenced would be
// left out of a program that links the object.
void RegisterRichTextEditor();

// An expression given as "<expr>" with one "<" loses its angle brackets.
int CountAngleBrackets(const String& s);
