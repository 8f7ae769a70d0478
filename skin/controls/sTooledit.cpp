/*
 * Keeps a caption label beside a control and provides edits that pick folders through a dialog or
 * take them dropped from the shell. The bound label stores its settings whether or not the label
 * exists, and its state and size handlers end in one routine that works out the position from the
 * control's bounds. The file edit handles the window's registration for drops and hands dropped
 * names to a virtual method that its descendant implements. The folder edit runs the picker
 * between two events, the first of which can change the start folder or call the whole thing off.
 */
#include "sTooledit.h"

#include "classlib/core/Scoped.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/controls/Messages.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "sDialogPath.h"
#include "skin/engine/sCommonData.h"
#include "sLabel.h"
#include "sScrollBox.h"
#include "skin/engine/sUtils.h"
#include "sBitBtn.h"
#include "vxShellTree.h"

#include <shellapi.h>

// ------------------------------------------------------------- TsBoundLabel

TsBoundLabel::TsBoundLabel(TControl* control) : control_(control), font_(new TFont) {}

TsBoundLabel::~TsBoundLabel()
{
    FreeAndNil(label_);
    delete font_;
}

TFont* TsBoundLabel::Font() const { return label_ ? label_->Font() : font_; }

// The new font changes the measured size of the text, so the label is aligned again afterwards.
// Without a label the value is ignored and the font held for the inactive state stays as it was.
void TsBoundLabel::SetFont(TFont* value)
{
    if (!label_ || !value)
        return;
    label_->Font()->Assign(value);
    if (control_)
        label_->SetParent(control_->Parent());
    AlignLabel();
}

bool TsBoundLabel::UseSkinColor() const
{
    auto* label = dynamic_cast<TsLabel*>(label_);
    return label ? label->UseSkinColor() : true;
}

void TsBoundLabel::SetUseSkinColor(bool value)
{
    if (auto* label = dynamic_cast<TsLabel*>(label_))
        label->SetUseSkinColor(value);
}

// Caption, indent, layout and maximum width live in this object, so they survive switching off and
// on. The font and UseSkinColor belong to the label and go with it when it is freed.
void TsBoundLabel::SetActive(bool value)
{
    if (value == active_)
        return;
    active_ = value;
    if (!value) {
        FreeAndNil(label_);
        return;
    }
    label_ = New<TsEditLabel>(control_, this);
    // The parent frees its children itself: the control must hear of it.
    label_->FreeNotification(control_);
    // Hidden until everything is set, so it does not flash up at its initial place. AlignLabel
    // skips a hidden label, and ControlStateChanged at the end shows and places it in one go.
    label_->Hide();
    label_->SetParent(control_->Parent());
    static_cast<TsEditLabel*>(label_)->SetFocusControl(dynamic_cast<TWinControl*>(control_));
    // The label is the only component its control owns, so "Label" alone
    // (for an unnamed control) is a name no sibling takes.
    label_->SetName(control_->Name() + "Label");
    // The control's name is taken over once and stored, so renaming the control later does not
    // change the caption.
    if (caption_.empty())
        caption_ = control_->Name();
    ApplyAlignment();
    label_->SetCaption(caption_);
    label_->SetAutoSize(true);
    ControlStateChanged();
}

// The text is stored even without a label, and SetActive hands it to the next one made. An
// existing label is aligned again because its width follows the text.
void TsBoundLabel::SetCaption(const String& value)
{
    if (value == caption_)
        return;
    caption_ = value;
    if (label_) {
        label_->SetCaption(value);
        AlignLabel();
    }
}

void TsBoundLabel::SetIndent(int value)
{
    if (value == indent_)
        return;
    indent_ = value;
    AlignLabel();
}

void TsBoundLabel::SetLayout(TsCaptionLayout value)
{
    if (value == layout_)
        return;
    layout_ = value;
    ApplyAlignment();
    AlignLabel();
}

void TsBoundLabel::SetMaxWidth(int value)
{
    if (value == maxWidth_)
        return;
    maxWidth_ = value;
    AlignLabel();
}

// This sets how the text sits within the label's own box, while AlignLabel sets where the box
// goes. Layouts placed against the control's right edge, and the one directly to its left, are
// right-justified, so the text ends at the side that matters.
void TsBoundLabel::ApplyAlignment()
{
    if (!label_)
        return;
    switch (layout_) {
    case sclLeft:
    case sclTopRight:
    case sclBottomRight:
        label_->SetAlignment(taRightJustify);
        break;
    case sclTopCenter:
    case sclBottomCenter:
        label_->SetAlignment(taCenter);
        break;
    default:
        label_->SetAlignment(taLeftJustify);
        break;
    }
}

// Visibility is passed on before the alignment, because AlignLabel returns at once for a hidden
// label and one just shown would keep an old position.
void TsBoundLabel::ControlStateChanged()
{
    if (!label_)
        return;
    label_->SetEnabled(control_->Enabled());
    // At design time the label stays in sight to be worked on.
    label_->SetVisible(control_->Visible() || label_->ComponentState().Contains(csDesigning));
    AlignLabel();
}

// The caller decides labelEnabled, so a control can give its label another enabled state than its
// own. Messages not listed leave without aligning, which keeps this cheap enough to call for a
// control's general message traffic.
void TsBoundLabel::FollowControl(const TMessage& message, bool labelEnabled)
{
    if (!label_)
        return;
    switch (message.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        break;
    case CM_VISIBLECHANGED:
        label_->SetVisible(control_->Visible() || label_->ComponentState().Contains(csDesigning));
        break;
    case CM_ENABLEDCHANGED:
        label_->SetEnabled(labelEnabled);
        break;
    case CM_BIDIMODECHANGED:
        label_->SetBiDiMode(control_->BiDiMode());
        break;
    default:
        return;
    }
    AlignLabel();
}

// Everything is computed in the coordinates of the shared parent, so the label must have the same
// parent as the control before its bounds are set. Hidden labels are skipped and get their place
// when they are shown again.
void TsBoundLabel::AlignLabel()
{
    if (!label_ || !label_->Visible())
        return;
    // Measured with the font of its parent, which it takes from there.
    if (label_->Parent() != control_->Parent())
        label_->SetParent(control_->Parent());
    // The limit has to be in place before the label measures itself, or the width read below would
    // ignore it. Zero means no limit.
    label_->Constraints()->SetMaxWidth(maxWidth_);
    // A docked label would be placed by its parent and not by the bounds set below, so docking is
    // cleared first.
    label_->SetAlign(alNone);
    if (label_->AutoSize())
        label_->AdjustBounds();
    const int cl = control_->Left(), ct = control_->Top(), cw = control_->Width(), ch = control_->Height();
    const int lw = label_->Width(), lh = label_->Height();
    int left = cl, top = ct;
    switch (layout_) {
    case sclLeft:
        // For a control at 200, 50 of size 120 by 21 and a label of 60 by 13 with indent 0, left
        // is 200 - 60 - 0 - 4 = 136 and top is 50 + (21 - 13) / 2 - 1 = 53.
        left = cl - lw - indent_ - 4;
        top = ct + (ch - lh) / 2 - 1;
        if (control_->Align() == alLeft)
            label_->SetAlign(alLeft);
        break;
    case sclTopLeft:
        top = ct - lh - indent_;
        break;
    case sclTopCenter:
        // With the same numbers the label is centred at 200 + (120 - 60) / 2 = 230, and its top is
        // 50 - 13 - 0 = 37, so it ends where the control begins.
        left = cl + (cw - lw) / 2;
        top = ct - lh - indent_;
        break;
    case sclTopRight:
        left = cl + cw - lw;
        top = ct - lh - indent_;
        break;
    case sclLeftTop:
        left = cl - lw - indent_ - 4;
        top = ct + 3;
        break;
    case sclBottomLeft:
        top = ct + ch + indent_;
        break;
    case sclBottomCenter:
        left = cl + (cw - lw) / 2;
        top = ct + ch + indent_;
        break;
    case sclBottomRight:
        left = cl + cw - lw;
        top = ct + ch + indent_;
        break;
    }
    label_->SetBounds(left, top, lw, lh);
    // Wrapping starts once the label comes within 4 pixels of its limit: with a maximum of 100, a
    // width of 96 wraps and 95 stays on one line. Without a limit the label's wrapping is left as
    // it is.
    if (maxWidth_ > 0)
        label_->SetWordWrap(label_->Width() >= label_->Constraints()->MaxWidth() - 4);
}

// UseSkinColor and Font are dropped while there is no label, so Active has to be set before them,
// and it is listed first. The defaults match the initial field values; keep the two in step.
void TsBoundLabel::Publish(TPublisher& p)
{
    p.Property("Active", &TsBoundLabel::Active, &TsBoundLabel::SetActive).Default(false);
    p.Property("Caption", &TsBoundLabel::Caption, &TsBoundLabel::SetCaption);
    p.Property("Indent", &TsBoundLabel::Indent, &TsBoundLabel::SetIndent).Default(0);
    p.Property("Layout", &TsBoundLabel::Layout, &TsBoundLabel::SetLayout).Default(sclLeft);
    p.Property("MaxWidth", &TsBoundLabel::MaxWidth, &TsBoundLabel::SetMaxWidth).Default(0);
    p.Property("UseSkinColor", &TsBoundLabel::UseSkinColor, &TsBoundLabel::SetUseSkinColor).Default(true);
    p.Property("Font", &TsBoundLabel::Font, &TsBoundLabel::SetFont);
}

// ------------------------------------------------------------ TsFileDirEdit

// The kinds of the skin link: a file edit and a folder edit (neither has a
// default section of its own).
constexpr Integer FileDirEditKind = 132, DirectoryEditKind = 134;

TsFileDirEdit::TsFileDirEdit(TComponent* owner) : TsCustomComboEdit(owner)
{
    skinData_->ControlKind = FileDirEditKind;
    SetMaxLength(255);
}

// The registration for drops belongs to one window handle, so it is repeated each time the window
// is made anew.
void TsFileDirEdit::CreateWnd()
{
    TsCustomComboEdit::CreateWnd();
    if (acceptFiles_)
        SetDragAccept(true);
}

void TsFileDirEdit::WndProc(TMessage& message)
{
    // The message is used up here and not passed on, because DropFiles releases the drop handle
    // and nothing may read it afterwards.
    if (message.Msg == WM_DROPFILES) {
        DropFiles(message);
        return;
    }
    TsCustomComboEdit::WndProc(message);
}

void TsFileDirEdit::SetDragAccept(bool accept)
{
    if (ComponentState().Contains(csDesigning))
        return;
    if (HWND wnd = Handle())
        DragAcceptFiles(wnd, accept ? TRUE : FALSE);
}

void TsFileDirEdit::SetAcceptFiles(bool value)
{
    if (value != acceptFiles_) {
        acceptFiles_ = value;
        // While the edit is read the window is not made for it: CreateWnd
        // registers the window for dropped files when it is made.
        if (!ComponentState().Contains(csLoading))
            SetDragAccept(value);
    }
}

// The registration is withdrawn while the handle still exists, before the base class destroys the
// window. Testing handle_ covers a control that has no window.
void TsFileDirEdit::DestroyWnd()
{
    if (handle_)
        DragAcceptFiles(handle_, FALSE);
    TsCustomComboEdit::DestroyWnd();
}

void TsFileDirEdit::DropFiles(TMessage& message)
{
    message.Result = 0;
    auto drop = reinterpret_cast<HDROP>(message.WParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > 0) {
        ClearDroppedNames();
        for (UINT i = 0; i < count; ++i) {
            char name[255] = {};
            DragQueryFileA(drop, i, name, 254);
            AddDroppedName(name);
            // An edit holding a single folder takes the first name and ignores the rest of the
            // drop.
            if (!MultipleDirs())
                break;
        }
        // The event comes once per drop, after the names are in the text, so its handler sees the
        // finished result.
        if (OnDropFiles)
            OnDropFiles(this);
    }
    // Frees the memory the shell allocated for the drop, also when it held no names.
    DragFinish(drop);
}

// Both arguments are references: the handler may replace the start folder or clear the action, and
// ButtonClick goes on with whatever is left in them.
void TsFileDirEdit::DoBeforeDialog(String& name, bool& action)
{
    if (OnBeforeDialog)
        OnBeforeDialog(this, name, action);
}

void TsFileDirEdit::DoAfterDialog(String& name, bool& action)
{
    if (OnAfterDialog)
        OnAfterDialog(this, name, action);
}

void TsFileDirEdit::Publish(TPublisher& p)
{
    // It starts taking a path of at most 255 characters: another limit is
    // the value written.
    p.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(255);
    p.Property("OnDropFiles", &TsFileDirEdit::OnDropFiles);
    p.Property("OnBeforeDialog", &TsFileDirEdit::OnBeforeDialog);
    p.Property("OnAfterDialog", &TsFileDirEdit::OnAfterDialog);
}

// ---------------------------------------------------------- TsDirectoryEdit

TsDirectoryEdit::TsDirectoryEdit(TComponent* owner) : TsFileDirEdit(owner)
{
    // The base constructor has already run and set the file edit's kind, so this assignment
    // replaces it.
    skinData_->ControlKind = DirectoryEditKind;
    SetDefaultGlyphIndex(1); // the folder picture
}

// The start folder is the edit's text, or the last folder chosen if the text is empty, after
// OnBeforeDialog has had its say. A folder that does not exist is dropped and the picker opens
// with no path set.
void TsDirectoryEdit::ButtonClick()
{
    TsCustomComboEdit::ButtonClick();
    String name = Text();
    bool action = true;
    DoBeforeDialog(name, action);
    if (!action)
        return;
    if (name.empty())
        name = initialDir_;
    if (!DirectoryExists(name))
        name.clear();
    else if (!noChangeDir_ && !SetCurrentDir(name))
        throw EInOutError(SysErrorMessage(GetLastError()), static_cast<int>(GetLastError()));
    PathDialogForm = New<TPathDialogForm>(Application);
    TPathDialogForm* form = PathDialogForm;
    {
        // Runs on every way out, exceptions included. The shared pointer is cleared before the
        // form is freed, so it does not point at a form being destroyed.
        TScopeExit cleanUp([&] {
            PathDialogForm = nullptr;
            form->Free();
        });
        form->LoadTexts();
        form->sBitBtn3->SetVisible(dialogOptions_.Contains(sdAllowCreate));
        if (showRootBtns_) {
            form->sScrollBox1->SetVisible(true);
            form->sLabel1->SetVisible(true);
            // The tree and both dialog buttons move right by the column's width plus a gap of 4,
            // so a column of 100 shifts them by 104. The form grows by the same amount and a
            // frame's width.
            const int w = form->sScrollBox1->Width() + 4;
            for (TControl* c : {static_cast<TControl*>(form->sShellTreeView1), static_cast<TControl*>(form->sBitBtn1),
                                static_cast<TControl*>(form->sBitBtn2)})
                c->SetLeft(c->Left() + w);
            form->SetWidth(form->Width() + w + GetSystemMetrics(SM_CXFRAME));
            form->GenerateButtons();
        } else {
            form->sLabel1->SetVisible(false);
        }
        form->InitControls();
        form->sShellTreeView1->BoundLabel()->SetCaption(dialogText_);
        form->sShellTreeView1->SetRoot(root_);
        if (!name.empty() && DirectoryExists(name))
            form->sShellTreeView1->SetPath(name);
        if (form->ShowModal() == mrOk) {
            name = form->sShellTreeView1->Path();
            if (!name.empty() && DirectoryExists(name))
                initialDir_ = name;
        } else {
            // After a cancel the edit's present text is put back into name. OnAfterDialog is still
            // called, and unless its handler changes something the text is written back as it was.
            name = Text();
        }
    }
    DoAfterDialog(name, action);
    if (action)
        SetText(name);
}

// Pieces that convert to nothing add neither text nor a separator: results "A", "" and "B" are
// joined as "A;B". Without MultipleDirs the text is converted whole, so a semicolon in a folder
// name is kept.
String TsDirectoryEdit::ConvertNames(void (*convert)(const String&, String&))
{
    String result;
    if (!MultipleDirs()) {
        convert(Text(), result);
        return result;
    }
    const String text = Text();
    const TSysCharSet delimiters{';'};
    // Positions in the string count from 1, and NextWord moves pos past the piece it returns,
    // which is what ends the loop.
    int pos = 1;
    while (pos <= static_cast<int>(text.size())) {
        String piece, converted;
        NextWord(text, pos, delimiters, piece);
        convert(piece, converted);
        if (!result.empty() && !converted.empty())
            result += ';';
        result += converted;
    }
    return result;
}

String TsDirectoryEdit::GetLongName()
{
    return ConvertNames(&ToLongPathName);
}

String TsDirectoryEdit::GetShortName()
{
    return ConvertNames(&ToShortPathName);
}

// A dropped file stands for the folder it lies in. With MultipleDirs the folder is added after the
// present text, so "C:\a" and a dropped folder "C:\b" give "C:\a;C:\b"; otherwise it replaces the
// text.
void TsDirectoryEdit::AddDroppedName(const String& name)
{
    String folder = name;
    if (FileExists(name))
        folder = ExtractFilePath(name);
    if (!Text().empty() && MultipleDirs())
        SetText(Text() + ";" + folder);
    else
        SetText(folder);
}

void TsDirectoryEdit::Publish(TPublisher& p)
{
    p.Property("AcceptFiles", &TsDirectoryEdit::AcceptFiles, &TsDirectoryEdit::SetAcceptFiles).Default(false);
    p.Property("DialogOptions", &TsDirectoryEdit::DialogOptions, &TsDirectoryEdit::SetDialogOptions);
    p.Property("DialogText", &TsDirectoryEdit::DialogText, &TsDirectoryEdit::SetDialogText);
    p.Property("InitialDir", &TsDirectoryEdit::InitialDir, &TsDirectoryEdit::SetInitialDir);
    p.Property("MultipleDirs", &TsDirectoryEdit::MultipleDirs, &TsDirectoryEdit::SetMultipleDirs).Default(false);
    p.Property("NoChangeDir", &TsDirectoryEdit::NoChangeDir, &TsDirectoryEdit::SetNoChangeDir).Default(false);
    p.Property("Root", &TsDirectoryEdit::Root, &TsDirectoryEdit::SetRoot);
    p.Property("ShowRootBtns", &TsDirectoryEdit::ShowRootBtns, &TsDirectoryEdit::SetShowRootBtns).Default(false);
}

// --------------------------------------------------------------- start-up

// No string of the common controls' library is loaded at start: nothing in
// the program reads one, so loading the library for it would only cost.
namespace {
// Registration makes the classes known by name, which creating them from a stored form relies on.
void InitializeTooledit()
{
    RegisterClasses({TsFileDirEdit::StaticClass(), TsDirectoryEdit::StaticClass()});
}
const TUnitRegistration registration("sTooledit", urSkin, &InitializeTooledit, nullptr);
} // namespace
