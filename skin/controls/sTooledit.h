#pragma once
// Folder edit: a single-line edit with a small button at its right that
// opens the folder picker, and a caption label bound above it. It takes
// files dropped from the shell when AcceptFiles is set.
//
// The edit with its embedded button stands in for the skin library's combo
// edit (not built yet): it paints as the platform's edit and button.
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Scoped.h"
#include "skin/engine/sConst.h"

class TControl;


// A caption label kept beside a control, on the control's parent. The label
// exists only while Active; it is owned by the control.
class TsBoundLabel : public TPersistent {
    XMLT_CLASS(TsBoundLabel, TPersistent)

    explicit TsBoundLabel(TControl* control);
    ~TsBoundLabel() override;

    bool Active() const { return active_; }
    void SetActive(bool value);
    const String& Caption() const { return caption_; }
    void SetCaption(const String& value);
    int Indent() const { return indent_; }
    void SetIndent(int value);
    TsCaptionLayout Layout() const { return layout_; }
    void SetLayout(TsCaptionLayout value);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int value);

    // The label while Active, else nil.
    TLabel* Label() const { return label_; }
    // Places the label beside the control by Layout, on the control's parent.
    void AlignLabel();
    // The control's visible and enabled states, passed on to the label.
    void ControlStateChanged();
    // The label is being freed by someone else (its parent).
    void LabelGone() { label_ = nullptr; }

    XMLT_PUBLISHED;

private:
    void ApplyAlignment();

    TControl* control_;
    TLabel* label_ = nullptr;
    String caption_;
    TsCaptionLayout layout_ = sclLeft;
    int indent_ = 0;
    int maxWidth_ = 0;
    bool active_ = false;
};

// Name is the folder in play; setting Action to false stops the operation.
using TExecOpenDialogEvent = TMethod<void(TObject* Sender, String& Name, bool& Action)>;

XMLT_ENUM(TSelectDirOpt, sdAllowCreate, sdPerformCreate, sdPrompt)
XMLT_SET(TSelectDirOpts, TSelectDirOpt)

// An edit with a button inside its right edge; the button calls ButtonClick.
class TsFileDirEdit : public TEdit {
    XMLT_CLASS(TsFileDirEdit, TEdit)

    explicit TsFileDirEdit(TComponent* owner);
    ~TsFileDirEdit() override;

    TsBoundLabel* BoundLabel() const { return boundLabel_.get(); }
    // The button's window (made with the edit's window).
    HWND ButtonHandle();
    // What a press of the button does.
    virtual void ButtonClick();

    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;

    // Files dropped from the shell are taken in.
    bool AcceptFiles() const { return acceptFiles_; }
    void SetAcceptFiles(bool value);
    // The text holds several folders separated by ";".
    bool MultipleDirs() const { return multipleDirs_; }
    void SetMultipleDirs(bool value) { multipleDirs_ = value; }
    // The text with every path component in its long (short 8.3) form.
    virtual String GetLongName() = 0;
    virtual String GetShortName() = 0;
    // One dropped name taken in.
    virtual void AddDroppedName(const String& name) = 0;
    virtual void ClearDroppedNames() {}

    TNotifyEvent OnButtonClick;
    TNotifyEvent OnDropFiles;
    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void DestroyWnd() override;
    void DoBeforeDialog(String& name, bool& action);
    void DoAfterDialog(String& name, bool& action);
    void SetDragAccept(bool accept);
    void DropFiles(TMessage& message);

private:
    void PlaceButton();

    TOwned<TsBoundLabel> boundLabel_;
    HWND button_ = nullptr;
    bool acceptFiles_ = false;
    bool multipleDirs_ = false;
};

// The folder variant: the button opens the folder picker at the edit's
// folder, and the folder chosen with OK becomes the text (which fires
// OnChange).
class TsDirectoryEdit : public TsFileDirEdit {
    XMLT_CLASS(TsDirectoryEdit, TsFileDirEdit)

    explicit TsDirectoryEdit(TComponent* owner);

    // Start folder when the text is empty; takes every folder chosen with OK.
    const String& InitialDir() const { return initialDir_; }
    void SetInitialDir(const String& value) { initialDir_ = value; }
    // Text shown above the picker's tree.
    const String& DialogText() const { return dialogText_; }
    void SetDialogText(const String& value) { dialogText_ = value; }
    // The tree's root: "rfDesktop", "rfMyComputer", "rfPersonal",
    // "rfNetwork"... or a folder path.
    const String& Root() const { return root_; }
    void SetRoot(const String& value) { root_ = value; }
    // When off, the process's current directory becomes the start folder
    // before the picker opens; when on it is never changed.
    bool NoChangeDir() const { return noChangeDir_; }
    void SetNoChangeDir(bool value) { noChangeDir_ = value; }
    // sdAllowCreate shows the picker's Create button.
    TSelectDirOpts DialogOptions() const { return dialogOptions_; }
    void SetDialogOptions(TSelectDirOpts value) { dialogOptions_ = value; }
    // A column of buttons for special folders beside the picker's tree.
    bool ShowRootBtns() const { return showRootBtns_; }
    void SetShowRootBtns(bool value) { showRootBtns_ = value; }

    void ButtonClick() override;
    String GetLongName() override;
    String GetShortName() override;
    void AddDroppedName(const String& name) override;

    XMLT_PUBLISHED;

private:
    String ConvertNames(void (*convert)(const String&, String&));

    String initialDir_;
    String dialogText_;
    String root_ = "rfDesktop";
    TSelectDirOpts dialogOptions_{sdAllowCreate, sdPerformCreate, sdPrompt};
    bool noChangeDir_ = false;
    bool showRootBtns_ = false;
};
