#include "qvbRichEditor.h"

#include <cmath>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "qvbRich.h"
#include "qvbUnicodeCtrls.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbRes.h"
#include <richedit.h>

namespace {

// Ruler positions: 4/3 pixels per point (96 pixels per inch), truncated.
int PointsToPixels(int points)
{
    return static_cast<int>(std::trunc(points * 4.0 / 3.0));
}

int PixelsToPoints(int pixels)
{
    return static_cast<int>(std::trunc(pixels / (4.0 / 3.0)));
}

int CALLBACK AddFontFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM list)
{
    auto* names = reinterpret_cast<TStringList*>(list);
    if (font->lfFaceName[0] != '@' && names->IndexOf(font->lfFaceName) < 0)
        names->Add(font->lfFaceName);
    return 1;
}

// The font families of the screen, sorted.
void ListFontFamilies(TStrings* items)
{
    TStringList names;
    HDC dc = GetDC(nullptr);
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &all, &AddFontFamily, reinterpret_cast<LPARAM>(&names), 0);
    ReleaseDC(nullptr, dc);
    names.Sort();
    if (names.Count() > 0)
        items->Assign(&names);
}

String ProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ExtractFilePath(path);
}

void InitializeRichEditor()
{
    GetComponentEditorRegistry()->AddEditor(TqvbRichView::StaticClass(), TqvbRichEditor::StaticClass());
    RegisterClasses({TqvbRichEditorForm::StaticClass(), TPanel::StaticClass(), TButton::StaticClass(),
                     TCheckBox::StaticClass(), TComboBox::StaticClass(), TLabel::StaticClass(),
                     TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TFontDialog::StaticClass()});
}

const TUnitRegistration richEditorUnit("qvbRichEditor", urReport + 22, &InitializeRichEditor, nullptr,
                                       {"qvbDsgnIntf", "qvbRich"});

} // namespace

int CountAngleBrackets(const String& s)
{
    int n = 0;
    for (char c : s)
        if (c == '<')
            ++n;
    return n;
}

// ---------------------------------------------------------- the form

void TqvbRichEditorForm::FormCreate(TObject*)
{
    SetCaption(GetResourceTextByNumber(4200));
    const std::pair<TControl*, int> hints[] = {
        {OpenB, 4201},      {SaveB, 4202},        {UndoB, 4203},       {TTB, 4204},        {ExprB, 4205},
        {CancelB, 2},       {OkB, 1},             {BoldB, 4206},       {ItalicB, 4207},    {UnderlineB, 4208},
        {LeftAlignB, 4209}, {CenterAlignB, 4210}, {RightAlignB, 4211}, {BlockAlignB, 4212}, {BulletsB, 4213}};
    for (const auto& [control, number] : hints)
        if (control)
            control->SetHint(GetResourceTextByNumber(number));
    OkB->SetCaption(GetResourceTextByNumber(1));
    CancelB->SetCaption(GetResourceTextByNumber(2));

    EditBox = new TVkUnicodeRichEdit(this);
    EditBox->SetParent(this);
    EditBox->SetAlign(alClient);
    EditBox->OnSelectionChange = TNotifyEvent(this, &TqvbRichEditorForm::SelectionChange);
    OpenDialog->SetInitialDir(ProgramFolder());
    SaveDialog->SetInitialDir(ProgramFolder());
    // The font names the system offers (the form text lists a few common
    // ones for a system that answers none).
    ListFontFamilies(FontNameCB->Items());
    FillRuler();
    SelectionChange(this);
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
    if (!EditBox || !EditBox->HandleAllocated())
        return;
    RECT r{6, 0, EditBox->ClientWidth() - 6, EditBox->ClientHeight()};
    SendMessageA(EditBox->Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void TqvbRichEditorForm::FormShow(TObject*)
{
    if (EditedView)
        CopyRichContent(EditedView->RichEdit(), EditBox);
    SetEditRect();
    if (EditBox->CanFocus())
        EditBox->SetFocus();
    SelectionChange(this);
}

void TqvbRichEditorForm::FormHide(TObject*)
{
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

void TqvbRichEditorForm::RulerResize(TObject*)
{
    if (RulerLine)
        RulerLine->SetWidth(Ruler->ClientWidth() - 2 * RulerLine->Left());
}

void TqvbRichEditorForm::SelectionChange(TObject*)
{
    if (!EditBox || !EditBox->HandleAllocated())
        return;
    updating_ = true;
    try {
        TVkParaAttributes* para = EditBox->Paragraph();
        int first = para->FirstIndent(), left = para->LeftIndent(), right = para->RightIndent();
        FirstInd->SetLeft(PointsToPixels(first) + 2);
        LeftInd->SetLeft(PointsToPixels(left + first) + 2);
        RightInd->SetLeft(Ruler->ClientWidth() - 6 - PointsToPixels(right + 6));
        TVkTextAttributes* sel = EditBox->SelAttributes();
        TFontStyles style = sel->Style();
        BoldB->SetChecked(style.Contains(fsBold));
        ItalicB->SetChecked(style.Contains(fsItalic));
        UnderlineB->SetChecked(style.Contains(fsUnderline));
        BulletsB->SetChecked(para->Numbering() != 0);
        FontSizeCB->SetText(IntToStr(sel->Size()));
        FontNameCB->SetText(sel->FontName());
        int alignment = para->Alignment();
        LeftAlignB->SetChecked(alignment == 0);
        RightAlignB->SetChecked(alignment == 1);
        CenterAlignB->SetChecked(alignment == 2);
        BlockAlignB->SetChecked(alignment == 3);
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TqvbRichEditorForm::BoldBClick(TObject*)
{
    if (updating_)
        return;
    TFontStyles style;
    if (BoldB->Checked())
        style.Include(fsBold);
    if (ItalicB->Checked())
        style.Include(fsItalic);
    if (UnderlineB->Checked())
        style.Include(fsUnderline);
    EditBox->SelAttributes()->SetStyle(style);
}

void TqvbRichEditorForm::AlignButtonClick(TObject* sender)
{
    if (updating_)
        return;
    auto* button = dynamic_cast<TCheckBox*>(sender);
    if (!button)
        return;
    static const int alignments[] = {0, 2, 1, 3}; // by Tag: left, centre, right, justified
    NativeInt tag = button->Tag();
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
    EditBox->Paragraph()->SetNumbering(BulletsB->Checked() ? 1 : 0);
}

void TqvbRichEditorForm::SelectFont(TObject*)
{
    if (updating_)
        return;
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
    if (EditBox->HandleAllocated())
        SendMessageA(EditBox->Handle(), EM_UNDO, 0, 0);
}

void TqvbRichEditorForm::FileOpen(TObject*)
{
    if (updating_)
        return;
    OpenDialog->SetFilter(::GetText("ftRichFile") + " (*.rtf)|*.rtf");
    if (OpenDialog->Execute()) {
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
    if (SaveDialog->Execute())
        // Always RTF, whatever filter was chosen.
        EditBox->Lines()->SaveToFile(ChangeFileExt(SaveDialog->FileName(), ".rtf"));
}

void TqvbRichEditorForm::ExprBClick(TObject*)
{
    if (updating_)
        return;
    String expression;
    if (OnAskExpression)
        OnAskExpression(this, expression);
    if (expression.empty())
        return;
    String delimiters = EditedView ? EditedView->ExpressionDelimiters() : String("[,]");
    size_t comma = delimiters.find(',');
    String open = comma == String::npos ? delimiters : delimiters.substr(0, comma);
    String close = comma == String::npos ? String() : delimiters.substr(comma + 1);
    if (expression.size() >= 2 && expression.front() == '<' && expression.back() == '>' &&
        CountAngleBrackets(expression) == 1)
        expression = expression.substr(1, expression.size() - 2);
    String text = open + expression + close;
    int start = EditBox->SelStart();
    EditBox->SetSelText(text);
    EditBox->SelectRange(start, start + static_cast<int>(text.size()), true);
}

void TqvbRichEditorForm::CancelBClick(TObject*)
{
    SetModalResult(mrCancel);
}

void TqvbRichEditorForm::OkBClick(TObject*)
{
    SetModalResult(mrOk);
}

void TqvbRichEditorForm::RulerItemMouseDown(TObject* sender, TMouseButton, TShiftState, int x, int)
{
    auto* mark = dynamic_cast<TControl*>(sender);
    if (!mark)
        return;
    dragOffset_ = mark->Width() / 2;
    mark->SetLeft(std::max(0, mark->Left() + x - dragOffset_));
    dragging_ = true;
}

void TqvbRichEditorForm::RulerItemMouseMove(TObject* sender, TShiftState, int x, int)
{
    if (!dragging_)
        return;
    if (auto* mark = dynamic_cast<TControl*>(sender))
        mark->SetLeft(std::max(0, mark->Left() + x - dragOffset_));
}

void TqvbRichEditorForm::FirstIndMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    dragging_ = false;
    EditBox->Paragraph()->SetFirstIndent(PixelsToPoints(FirstInd->Left() + dragOffset_ - 6));
    LeftIndMouseUp(this, mbLeft, TShiftState(), 0, 0);
}

void TqvbRichEditorForm::LeftIndMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    dragging_ = false;
    EditBox->Paragraph()->SetLeftIndent(PixelsToPoints(LeftInd->Left() + dragOffset_ - 6) -
                                        EditBox->Paragraph()->FirstIndent());
    SelectionChange(this);
}

void TqvbRichEditorForm::RightIndMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    dragging_ = false;
    EditBox->Paragraph()->SetRightIndent(
        PixelsToPoints(Ruler->ClientWidth() + dragOffset_ - RightInd->Left() - 2) - 12);
    SelectionChange(this);
}

void TqvbRichEditorForm::Publish(TPublisher& p)
{
    using F = TqvbRichEditorForm;
    p.Field("SpeedBar", &F::SpeedBar);
    p.Field("OpenB", &F::OpenB);
    p.Field("SaveB", &F::SaveB);
    p.Field("UndoB", &F::UndoB);
    p.Field("TTB", &F::TTB);
    p.Field("ExprB", &F::ExprB);
    p.Field("CancelB", &F::CancelB);
    p.Field("OkB", &F::OkB);
    p.Field("FontNameCB", &F::FontNameCB);
    p.Field("FontSizeCB", &F::FontSizeCB);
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
    p.Method("FormCreate", &F::FormCreate);
    p.Method("FormShow", &F::FormShow);
    p.Method("FormHide", &F::FormHide);
    p.Method("FormKeyDown", &F::FormKeyDown);
    p.Method("FormResize", &F::FormResize);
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
    return Component ? std::vector<TComponent*>{Component} : std::vector<TComponent*>{};
}

void TqvbViewEditor::FillMenu()
{
    auto* view = dynamic_cast<TqvbView*>(Component);
    if (!view)
        return;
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
            continue;
        }
        changed = true;
    }
    return changed;
}

bool TqvbRichEditor::EditComponent()
{
    auto* owner = dynamic_cast<TComponent*>(Designer);
    auto* form = TCustomForm::Create<TqvbRichEditorForm>(owner);
    form->EditedView = dynamic_cast<TqvbRichView*>(Component);
    bool ok = false;
    try {
        ok = form->ShowModal() == mrOk;
    } catch (...) {
        form->Free();
        throw;
    }
    form->Free();
    return ok;
}

void TqvbRichEditor::FillMenu()
{
    auto* rich = dynamic_cast<TqvbRichView*>(Component);
    if (!rich)
        return;
    AddMenuItem(GetText("mvExpr"), 1, rich->AllowExpressions());
    AddMenuItem("-", -1, false);
    AddMenuItem(GetText("mvStretch"), 2, rich->StretchMode() == smActualHeight);
    AddMenuItem(GetText("mvStretchToMax"), 3, rich->StretchMode() == smMaxHeight);
    TqvbViewEditor::FillMenu();
}

bool TqvbRichEditor::ExecuteMenuItem(int tag, bool checked)
{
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
