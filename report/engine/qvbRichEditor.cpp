/*
 * Runs a modal dialog that edits a copy of a rich-text view's content, and supplies the
 * designer-side editors that open it and fill its context menu. EditComponent creates the form,
 * hands it the view and shows it; the content goes into the edit box when the form is shown and
 * comes back when it hides with mrOk. In between, caret moves flow from the control to the bar and
 * ruler through SelectionChange, while button, combo box and ruler handlers write the other way.
 * The updating_ flag marks the first direction, so that handlers testing it do not write back
 * values that are merely being displayed.
 */
#include "qvbRichEditor.h"

#include <cmath>

#include "classlib/core/Scoped.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/controls/TextAttributes.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "qvbCtrls.h"
#include "qvbDock.h"
#include "qvbRich.h"
#include "qvbUnicodeCtrls.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbRes.h"
#include <richedit.h>

namespace {

// Ruler positions: 4/3 pixels per point (96 pixels per inch), truncated.
int PointsToPixels(int points)
{
    // 10 points come to 13.33 and so to 13 pixels.
    return static_cast<int>(std::trunc(points * 4.0 / 3.0));
}

// Goes the other way and truncates too, so a trip through pixels can lose a point: 10 points show
// at 13 pixels, and 13 pixels read back as 9.75, that is 9 points.
int PixelsToPoints(int pixels)
{
    return static_cast<int>(std::trunc(pixels / (4.0 / 3.0)));
}

String ProgramFolder()
{
    // A null module handle asks for the program's executable, so the folder does not depend on the
    // current directory.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ExtractFilePath(path);
}

} // namespace

void RegisterRichTextEditor()
{
    TqvbComponentEditorCollection* editors = GetComponentEditorRegistry();
    // A second call finds the pair for this exact view class and leaves without registering
    // anything again.
    for (int i = 0; i < editors->Count(); ++i)
        if (editors->GetItem(i)->ComponentClass == TqvbRichView::StaticClass())
            return;
    editors->AddEditor(TqvbRichView::StaticClass(), TqvbRichEditor::StaticClass());
    // The form's components are created from its form text by class name, so their classes have to
    // be known before the first dialog opens. The two combo boxes are not listed because
    // FormCreate makes them in code.
    RegisterClasses({TqvbRichEditorForm::StaticClass(), TPanel::StaticClass(), TToolBar::StaticClass(),
                     TToolButton::StaticClass(), TqvbTBPanel::StaticClass(), TLabel::StaticClass(),
                     TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TFontDialog::StaticClass()});
}

int CountAngleBrackets(const String& s)
{
    int n = 0;
    // Only the opening bracket is counted: "<a> + <b>" gives 2 and "a > b" gives 0.
    for (char c : s)
        if (c == '<')
            ++n;
    return n;
}

// ---------------------------------------------------------- the form

void TqvbRichEditorForm::FormCreate(TObject*)
{
    SetCaption(GetResourceTextByNumber(4200));
    // Texts 1 and 2 serve twice: as the hints of OkB and CancelB here and as their captions below.
    const std::pair<TControl*, int> hints[] = {
        {OpenB, 4201},      {SaveB, 4202},        {UndoB, 4203},       {TTB, 4204},        {ExprB, 4205},
        {CancelB, 2},       {OkB, 1},             {BoldB, 4206},       {ItalicB, 4207},    {UnderlineB, 4208},
        {LeftAlignB, 4209}, {CenterAlignB, 4210}, {RightAlignB, 4211}, {BlockAlignB, 4212}, {BulletsB, 4213}};
    for (const auto& [control, number] : hints)
        if (control)
            control->SetHint(GetResourceTextByNumber(number));
    // Short captions: a button whose picture the design strip lacks shows
    // its caption instead of an empty face.
    const std::pair<TToolButton*, String> captions[] = {
        {OpenB, "Открыть"}, {SaveB, "Сохранить"},  {UndoB, "Отменить"},       {TTB, "Шрифт"},
        {ExprB, "[ ]"},     {BoldB, "Ж"},          {ItalicB, "К"},            {UnderlineB, "Ч"},
        {LeftAlignB, "Л"},  {CenterAlignB, "Ц"},   {RightAlignB, "П"},        {BlockAlignB, "Ш"},
        {BulletsB, "•"},    {CancelB, GetResourceTextByNumber(2)}, {OkB, GetResourceTextByNumber(1)}};
    TqvbImageList* images = GetResourceStore()->GetDesignButtonImages();
    for (const auto& [button, caption] : captions) {
        button->SetCaption(caption);
        // Valid indexes run from 0 to Count() - 1. With 10 pictures, a button asking for index 10
        // gets -1, meaning no picture.
        if (button->ImageIndex() >= images->Count())
            button->SetImageIndex(-1);
    }
    // The bar gets its own copy of the pictures, owned by the form, so it holds no pointer into
    // the shared resource store.
    auto* barImages = New<TImageList>(this);
    images->CopyTo(barImages);
    SpeedBar->SetImages(barImages);

    // Both combo boxes are owned by the form and go away with it, while Sep3 is only their parent
    // on the screen.
    FontNameCB = new TqvbFontComboBox(this);
    FontNameCB->SetName("FontNameCB");
    // MRURegKey stays empty: the editor shares the library's recent fonts
    // with every other font box instead of keeping a misspelt key of its own.
    FontNameCB->SetDropDownCount(12);
    FontNameCB->SetHint("Font Name");
    FontNameCB->SetBounds(2, 2, 130, 19);
    FontNameCB->SetParent(Sep3);
    FontNameCB->OnChange = TNotifyEvent(this, &TqvbRichEditorForm::FontNameCBChange);
    FontSizeCB = new TqvbComboBox(this);
    FontSizeCB->SetName("FontSizeCB");
    FontSizeCB->SetDropDownCount(12);
    FontSizeCB->SetHint("Font Size");
    FontSizeCB->SetBounds(136, 2, 48, 19);
    for (const char* size : {"5", "6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                             "28", "36", "48", "72"})
        FontSizeCB->Items()->Add(size);
    FontSizeCB->SetParent(Sep3);
    FontSizeCB->OnChange = TNotifyEvent(this, &TqvbRichEditorForm::FontSizeCBChange);

    EditBox = new TVkUnicodeRichEdit(this);
    EditBox->SetParent(this);
    EditBox->SetAlign(alClient);
    // From here on the control itself reports caret and selection moves, which keeps the bar and
    // the ruler current.
    EditBox->OnSelectionChange = TNotifyEvent(this, &TqvbRichEditorForm::SelectionChange);
    OpenDialog->SetInitialDir(ProgramFolder());
    SaveDialog->SetInitialDir(ProgramFolder());
    FillRuler();
    // Does nothing while the edit box has no window yet; FormShow calls it again once the text is
    // loaded.
    SelectionChange(this);
    if (UseRightToLeftReading())
        FlipChildren(true);
}

void TqvbRichEditorForm::FillRuler()
{
    String ticks;
    for (int i = 0; i < 100; ++i)
        ticks += "\t|";
    Ruler->SetCaption(ticks);
}

void TqvbRichEditorForm::SetEditRect()
{
    // The message needs an existing window. An early call can be dropped because showing, resizing
    // and painting the form each set the rectangle again.
    if (!EditBox || !EditBox->HandleAllocated())
        return;
    // Computed from the current client size, so it is out of date after a resize. A client width
    // of 500 gives a text area from 6 to 494; the ruler handlers subtract the same 6 on the left.
    RECT r{6, 0, EditBox->ClientWidth() - 6, EditBox->ClientHeight()};
    SendMessageA(EditBox->Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void TqvbRichEditorForm::FormShow(TObject*)
{
    // EditedView is assigned after the form has been created, so the content is fetched here and
    // not in FormCreate. Without a view the dialog starts with an empty text.
    if (EditedView)
        CopyRichContent(EditedView->RichEdit(), EditBox);
    // The window shows its owner's icon: the class library's forms have no
    // icon of their own to set.
    if (auto* owner = dynamic_cast<TWinControl*>(Owner()); owner && owner->HandleAllocated())
        for (WPARAM kind : {static_cast<WPARAM>(ICON_BIG), static_cast<WPARAM>(ICON_SMALL)})
            if (LRESULT icon = SendMessageA(owner->Handle(), WM_GETICON, kind, 0))
                SendMessageA(Handle(), WM_SETICON, kind, icon);
    SetEditRect();
    if (EditBox->CanFocus())
        EditBox->SetFocus();
    // The caret now stands in the loaded text, so the buttons and ruler marks are set from its
    // format.
    SelectionChange(this);
}

void TqvbRichEditorForm::FormHide(TObject*)
{
    // The only place where the view is changed. Closing with another result leaves it untouched,
    // whatever was typed, loaded or formatted in the edit box.
    if (ModalResult() == mrOk && EditedView)
        CopyRichContent(EditBox, EditedView->RichEdit());
}

void TqvbRichEditorForm::FormKeyDown(TObject*, Word& key, TShiftState)
{
    if (key == VK_F1)
        OpenHelpTopic(this);
}

void TqvbRichEditorForm::FormResize(TObject*)
{
    SetEditRect();
    SelectionChange(this);
}

void TqvbRichEditorForm::FormPaint(TObject*) { SetEditRect(); }

void TqvbRichEditorForm::RulerResize(TObject*)
{
    // Leaves the same margin on the right as on the left: a client width of 400 with the line at 4
    // gives 392.
    if (RulerLine)
        RulerLine->SetWidth(Ruler->ClientWidth() - 2 * RulerLine->Left());
}

void TqvbRichEditorForm::SelectionChange(TObject*)
{
    if (!EditBox || !EditBox->HandleAllocated())
        return;
    // Setting buttons and boxes below may call their own handlers. Those that test this flag
    // return at once, so showing a format does not apply it to the selection.
    updating_ = true;
    {
        // Clears the flag even when reading the attributes throws; left set, it would make the
        // guarded commands ignore the user from then on.
        TScopeExit cleanUp([&] { updating_ = false; });
        // Every move of the caret comes here: the paragraph and the face are
        // each read in one message, not one per value shown.
        TParaAttributes para;
        EditBox->Paragraph()->AssignTo(&para);
        TTextAttributes sel;
        EditBox->SelAttributes()->AssignTo(&sel);
        // All three are in points, and the left indent is an offset from the first line's indent,
        // not from the margin.
        int first = para.FirstIndent(), left = para.LeftIndent(), right = para.RightIndent();
        // The marks are "v" and "^" in the form's own font: a symbol
        // font's arrows are missing where that font is not installed, and
        // the letters point the same way everywhere.
        FirstInd->SetLeft(PointsToPixels(first) + 2);
        // The sum gives the position of the lines after the first. With first 18 and left 9,
        // FirstInd goes to 24 + 2 = 26 and LeftInd to 36 + 2 = 38.
        LeftInd->SetLeft(PointsToPixels(left + first) + 2);
        // Measured from the right end of the ruler. With a client width of 500 and no right indent
        // the mark stands at 500 - 6 - 8 = 486; RightIndMouseUp undoes this sum.
        RightInd->SetLeft(Ruler->ClientWidth() - 6 - PointsToPixels(right + 6));
        TFontStyles style = sel.Style();
        BoldB->SetDown(style.Contains(fsBold));
        ItalicB->SetDown(style.Contains(fsItalic));
        UnderlineB->SetDown(style.Contains(fsUnderline));
        BulletsB->SetDown(para.Numbering() != 0);
        FontSizeCB->SetText(IntToStr(EditBox->SelAttributes()->Size()));
        // A face the system lacks leaves the box blank rather than showing
        // another font's name.
        FontNameCB->SetItemIndex(FontNameCB->Items()->IndexOf(sel.Name()));
        // The control's numbers are 0 left, 1 right, 2 centred and 3 justified, which is not the
        // order of the buttons' tags.
        int alignment = para.Alignment();
        LeftAlignB->SetDown(alignment == 0);
        RightAlignB->SetDown(alignment == 1);
        CenterAlignB->SetDown(alignment == 2);
        BlockAlignB->SetDown(alignment == 3);
    }
}

void TqvbRichEditorForm::BoldBClick(TObject*)
{
    if (updating_)
        return;
    // The set is built afresh from all three buttons, so a click on one also applies the state of
    // the other two to the whole selection.
    TFontStyles style;
    if (BoldB->Down())
        style.Include(fsBold);
    if (ItalicB->Down())
        style.Include(fsItalic);
    if (UnderlineB->Down())
        style.Include(fsUnderline);
    EditBox->SelAttributes()->SetStyle(style);
}

void TqvbRichEditorForm::AlignButtonClick(TObject* sender)
{
    if (updating_)
        return;
    auto* button = dynamic_cast<TToolButton*>(sender);
    if (!button)
        return;
    // Right comes before centre in the control's numbering, so tag 1 gives 2 and tag 2 gives 1.
    static const int alignments[] = {0, 2, 1, 3}; // by Tag: left, centre, right, justified
    NativeInt tag = button->Tag();
    // Keeps the index inside the four-element table; a button with another tag does nothing.
    if (tag < 0 || tag > 3)
        return;
    EditBox->Paragraph()->SetAlignment(alignments[tag]);
    SelectionChange(this); // the group shows the one alignment
}

void TqvbRichEditorForm::FontNameCBChange(TObject*)
{
    if (updating_)
        return;
    EditBox->SelAttributes()->SetFontName(FontNameCB->Text());
    // Returns the keyboard to the text, so that typing goes on in the chosen face.
    if (EditBox->CanFocus())
        EditBox->SetFocus();
}

void TqvbRichEditorForm::FontSizeCBChange(TObject*)
{
    EditBox->SelAttributes()->SetSize(StrToInt(FontSizeCB->Text()));
    if (EditBox->CanFocus())
        EditBox->SetFocus();
}

void TqvbRichEditorForm::BulletsBClick(TObject*)
{
    if (updating_)
        return;
    // The button's state is taken as the wanted one: down puts a bullet before the selected
    // paragraphs, up removes it.
    EditBox->Paragraph()->SetNumbering(BulletsB->Down() ? 1 : 0);
}

void TqvbRichEditorForm::SelectFont(TObject*)
{
    if (updating_)
        return;
    // The dialog opens with the selection's present font. Cancelling leaves the text alone, since
    // the font is assigned back only when Execute returns true.
    EditBox->SelAttributes()->AssignTo(FontDialog1->Font());
    if (FontDialog1->Execute())
        EditBox->SelAttributes()->Assign(FontDialog1->Font());
    if (EditBox->CanFocus())
        EditBox->SetFocus();
}

void TqvbRichEditorForm::EditUndo(TObject*)
{
    if (updating_)
        return;
    // Undo is left to the control, which keeps its own record of edits.
    if (EditBox->HandleAllocated())
        SendMessageA(EditBox->Handle(), EM_UNDO, 0, 0);
}

void TqvbRichEditorForm::FileOpen(TObject*)
{
    if (updating_)
        return;
    OpenDialog->SetFilter(::GetText("ftRichFile") + " (*.rtf)|*.rtf");
    if (OpenDialog->Execute()) {
        // Replaces the whole text in the edit box; the edited view still has its old content until
        // the dialog is accepted.
        EditBox->Lines()->LoadFromFile(OpenDialog->FileName());
        if (EditBox->CanFocus())
            EditBox->SetFocus();
        SelectionChange(this);
    }
}

void TqvbRichEditorForm::FileSaveAs(TObject*)
{
    if (updating_)
        return;
    SaveDialog->SetFilter(::GetText("ftRichFile") + " (*.rtf)|*.rtf|" + ::GetText("ftTextFile") + " (*.txt)|*.txt");
    // Choosing "notes.txt" writes "notes.rtf".
    if (SaveDialog->Execute())
        // Always RTF, whatever filter was chosen.
        EditBox->Lines()->SaveToFile(ChangeFileExt(SaveDialog->FileName(), ".rtf"));
}

void TqvbRichEditorForm::ExprBClick(TObject*)
{
    if (updating_)
        return;
    String expression;
    // The handler fills in the string. With no handler assigned it stays empty, and the command
    // ends below without touching the text.
    if (OnAskExpression)
        OnAskExpression(this, expression);
    if (expression.empty())
        return;
    // Opening and closing marks in one string, split at the first comma: "[,]" gives "[" and "]".
    // Without a comma the whole string opens the expression and nothing closes it.
    String delimiters = EditedView ? EditedView->ExpressionDelimiters() : String("[,]");
    size_t comma = delimiters.find(',');
    String open = comma == String::npos ? delimiters : delimiters.substr(0, comma);
    String close = comma == String::npos ? String() : delimiters.substr(comma + 1);
    // "<Total>" becomes "Total", but "<a> + <b>" stays whole: its first and last characters belong
    // to different pairs, which the count of 2 reveals.
    if (expression.size() >= 2 && expression.front() == '<' && expression.back() == '>' &&
        CountAngleBrackets(expression) == 1)
        expression = expression.substr(1, expression.size() - 2);
    String text = open + expression + close;
    // Read before the insertion, which replaces the selection and moves the caret.
    int start = EditBox->SelStart();
    EditBox->SetSelText(text);
    // Leaves the inserted text selected: "[Total]" put in at 10 is selected from 10 to 17.
    EditBox->SelectRange(start, start + static_cast<int>(text.size()), true);
}

void TqvbRichEditorForm::CancelBClick(TObject*)
{
    SetModalResult(mrCancel);
}

void TqvbRichEditorForm::OkBClick(TObject*)
{
    // Ends the modal loop; the copying back is left to FormHide, which looks for this result.
    SetModalResult(mrOk);
}

void TqvbRichEditorForm::RulerItemMouseDown(TObject* sender, TMouseButton, TShiftState, int x, int)
{
    auto* mark = dynamic_cast<TControl*>(sender);
    if (!mark)
        return;
    // Half the mark's width, kept for the whole drag and used again on release to get from the
    // mark's left edge to its centre.
    dragOffset_ = mark->Width() / 2;
    // The x coordinate is relative to the mark, so this puts its centre under the pointer: a mark
    // 8 wide at 26, pressed at x = 6, moves to 28 and has its centre at 32. It cannot go left of
    // 0.
    mark->SetLeft(std::max(0, mark->Left() + x - dragOffset_));
    dragging_ = true;
}

void TqvbRichEditorForm::RulerItemMouseMove(TObject* sender, TShiftState, int x, int)
{
    // Mouse moves also arrive with no button pressed; only those after a press on a mark may shift
    // it.
    if (!dragging_)
        return;
    // Since the mark has moved with the pointer, x counts from its latest position and each step
    // adds only the new distance.
    if (auto* mark = dynamic_cast<TControl*>(sender))
        mark->SetLeft(std::max(0, mark->Left() + x - dragOffset_));
}

void TqvbRichEditorForm::FirstIndMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    dragging_ = false;
    // Undoes the sum in SelectionChange. With dragOffset_ at 4, a mark at 26 gives 26 + 4 - 6 = 24
    // pixels, that is 18 points.
    EditBox->Paragraph()->SetFirstIndent(PixelsToPoints(FirstInd->Left() + dragOffset_ - 6));
    // The left indent is relative to the first, so it is worked out again from the LeftInd mark to
    // keep the other lines in place. With that mark at 38, moving the first indent from 18 to 9
    // changes the left one from 9 to 18. The offset of the dragged mark is used for both, which
    // counts on their being equally wide.
    LeftIndMouseUp(this, mbLeft, TShiftState(), 0, 0);
}

void TqvbRichEditorForm::LeftIndMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    dragging_ = false;
    // Reads the first indent back from the paragraph, so a new first indent has to be stored
    // before this runs. A mark at 38 with offset 4 gives 27 points, less 18 leaves 9.
    EditBox->Paragraph()->SetLeftIndent(PixelsToPoints(LeftInd->Left() + dragOffset_ - 6) -
                                        EditBox->Paragraph()->FirstIndent());
    SelectionChange(this);
}

void TqvbRichEditorForm::RightIndMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    dragging_ = false;
    // With a client width of 500, the mark at 486 and offset 4, this is 500 + 4 - 486 - 2 = 16
    // pixels, that is 12 points, and less 12 gives no indent.
    EditBox->Paragraph()->SetRightIndent(
        PixelsToPoints(Ruler->ClientWidth() + dragOffset_ - RightInd->Left() - 2) - 12);
    SelectionChange(this);
}

void TqvbRichEditorForm::Publish(TPublisher& p)
{
    using F = TqvbRichEditorForm;
    // Its form resource sets these before any text of the user's is read:
    // the opposite values are the ones worth writing.
    p.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(true);
    p.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(true);
    p.Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(false);
    p.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poScreenCenter);
    // The names tie the components in the form text to these members, so renaming one means
    // changing the form text as well. The combo boxes and the edit box are left out because
    // FormCreate makes them.
    p.Field("SpeedBar", &F::SpeedBar);
    p.Field("OpenB", &F::OpenB);
    p.Field("SaveB", &F::SaveB);
    p.Field("UndoB", &F::UndoB);
    p.Field("TTB", &F::TTB);
    p.Field("ExprB", &F::ExprB);
    p.Field("CancelB", &F::CancelB);
    p.Field("OkB", &F::OkB);
    p.Field("Sep1", &F::Sep1);
    p.Field("Sep2", &F::Sep2);
    p.Field("Sep3", &F::Sep3);
    p.Field("Sep4", &F::Sep4);
    p.Field("Sep5", &F::Sep5);
    p.Field("BoldB", &F::BoldB);
    p.Field("ItalicB", &F::ItalicB);
    p.Field("UnderlineB", &F::UnderlineB);
    p.Field("LeftAlignB", &F::LeftAlignB);
    p.Field("CenterAlignB", &F::CenterAlignB);
    p.Field("RightAlignB", &F::RightAlignB);
    p.Field("BlockAlignB", &F::BlockAlignB);
    p.Field("BulletsB", &F::BulletsB);
    p.Field("Ruler", &F::Ruler);
    p.Field("RulerLine", &F::RulerLine);
    p.Field("FirstInd", &F::FirstInd);
    p.Field("LeftInd", &F::LeftInd);
    p.Field("RightInd", &F::RightInd);
    p.Field("OpenDialog", &F::OpenDialog);
    p.Field("SaveDialog", &F::SaveDialog);
    p.Field("FontDialog1", &F::FontDialog1);
    // Event handlers are found by these names too. SelectionChange is not among them, being
    // connected in code.
    p.Method("FormCreate", &F::FormCreate);
    p.Method("FormShow", &F::FormShow);
    p.Method("FormHide", &F::FormHide);
    p.Method("FormKeyDown", &F::FormKeyDown);
    p.Method("FormResize", &F::FormResize);
    p.Method("FormPaint", &F::FormPaint);
    p.Method("FileOpen", &F::FileOpen);
    p.Method("FileSaveAs", &F::FileSaveAs);
    p.Method("EditUndo", &F::EditUndo);
    p.Method("SelectFont", &F::SelectFont);
    p.Method("ExprBClick", &F::ExprBClick);
    p.Method("CancelBClick", &F::CancelBClick);
    p.Method("OkBClick", &F::OkBClick);
    p.Method("FontNameCBChange", &F::FontNameCBChange);
    p.Method("FontSizeCBChange", &F::FontSizeCBChange);
    p.Method("BoldBClick", &F::BoldBClick);
    p.Method("AlignButtonClick", &F::AlignButtonClick);
    p.Method("BulletsBClick", &F::BulletsBClick);
    p.Method("RulerResize", &F::RulerResize);
    p.Method("RulerItemMouseDown", &F::RulerItemMouseDown);
    p.Method("RulerItemMouseMove", &F::RulerItemMouseMove);
    p.Method("FirstIndMouseUp", &F::FirstIndMouseUp);
    p.Method("LeftIndMouseUp", &F::LeftIndMouseUp);
    p.Method("RightIndMouseUp", &F::RightIndMouseUp);
}

// ---------------------------------------------------------- component editors

std::vector<TComponent*> TqvbViewEditor::SelectedObjects() const
{
    if (!Selection.empty())
        return Selection;
    // With no component either, the list is empty and ExecuteMenuItem reports no change.
    return Component ? std::vector<TComponent*>{Component} : std::vector<TComponent*>{};
}

void TqvbViewEditor::FillMenu()
{
    auto* view = dynamic_cast<TqvbView*>(Component);
    if (!view)
        return;
    // The number is the tag that ExecuteMenuItem switches on, and the last argument is the check
    // mark. Items 50 and 51 show one property, so at most one is checked, and neither when the
    // mode is smDontShift.
    AddMenuItem(GetText("mvShift"), 50, view->ShiftMode() == smAlways);
    AddMenuItem(GetText("mvShiftOver"), 51, view->ShiftMode() == smWhenOverlapped);
    AddMenuItem(GetText("mvVisible"), 52, view->Visible());
    AddMenuItem(GetText("mvPrintable"), 53, view->Printable());
}

bool TqvbViewEditor::ExecuteMenuItem(int tag, bool checked)
{
    bool changed = false;
    for (TComponent* c : SelectedObjects()) {
        auto* view = dynamic_cast<TqvbView*>(c);
        // Objects of other kinds and those locked against modification are passed over, and the
        // rest of the selection is still changed.
        if (!view || view->Restrictions().Contains(rfDontModify))
            continue;
        switch (tag) {
        case 50:
            view->SetShiftMode(checked ? smAlways : smDontShift);
            break;
        case 51:
            view->SetShiftMode(checked ? smWhenOverlapped : smDontShift);
            break;
        case 52:
            view->SetVisible(checked);
            break;
        case 53:
            view->SetPrintable(checked);
            break;
        default:
            // Goes on to the next object, not just out of the switch, so a tag unknown here is
            // never reported as a change.
            continue;
        }
        changed = true;
    }
    return changed;
}

bool TqvbRichEditor::EditComponent()
{
    // The owner is null when the designer is not a component; FormShow then has no icon to borrow.
    auto* owner = dynamic_cast<TComponent*>(Designer);
    auto* form = TCustomForm::Create<TqvbRichEditorForm>(owner);
    // Must be set before ShowModal, as FormShow reads it. A component of another class gives null,
    // which both copying steps check for.
    form->EditedView = dynamic_cast<TqvbRichView*>(Component);
    bool ok = false;
    {
        // Frees the form even when ShowModal throws. The result is already in a local by then, so
        // nothing is read from the freed form.
        TScopeExit cleanUp([&] { form->Free(); });
        ok = form->ShowModal() == mrOk;
    }
    return ok;
}

void TqvbRichEditor::FillMenu()
{
    auto* rich = dynamic_cast<TqvbRichView*>(Component);
    if (!rich)
        return;
    AddMenuItem(GetText("mvExpr"), 1, rich->AllowExpressions());
    // A separator line; its tag matches no command.
    AddMenuItem("-", -1, false);
    AddMenuItem(GetText("mvStretch"), 2, rich->StretchMode() == smActualHeight);
    AddMenuItem(GetText("mvStretchToMax"), 3, rich->StretchMode() == smMaxHeight);
    // The commands common to report views follow. Tags 1 to 3 must stay distinct from 50 to 53,
    // because ExecuteMenuItem passes each tag through both classes.
    TqvbViewEditor::FillMenu();
}

bool TqvbRichEditor::ExecuteMenuItem(int tag, bool checked)
{
    // The inherited commands are tried first; for tags 1 to 3 this call changes nothing and the
    // loop below does the work.
    bool result = TqvbViewEditor::ExecuteMenuItem(tag, checked);
    for (TComponent* c : SelectedObjects()) {
        auto* rich = dynamic_cast<TqvbRichView*>(c);
        if (!rich || rich->Restrictions().Contains(rfDontModify))
            continue;
        result = true;
        switch (tag) {
        case 1:
            rich->SetAllowExpressions(checked);
            break;
        case 2:
            // Commands 2 and 3 set the same property, so checking one replaces the other, and
            // unchecking either turns stretching off.
            rich->SetStretchMode(checked ? smActualHeight : smDontStretch);
            break;
        case 3:
            rich->SetStretchMode(checked ? smMaxHeight : smDontStretch);
            break;
        default:
            break;
        }
    }
    return result;
}
