#pragma once
// Folder edit: a skinned combo edit whose button opens the folder picker,
// and the caption label bound beside the library's edits.
#include "classlib/controls/StdCtrls.h"
#include "sCustomComboEdit.h"
#include "skin/engine/sConst.h"

class TControl;
class TFont;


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
    // The label's font while the label exists, else a font of the bound
    // label's own; written, it goes to the label (none: dropped).
    TFont* Font() const;
    void SetFont(TFont* value);
    // The label's own setting; true without a label, dropped without one.
    bool UseSkinColor() const;
    void SetUseSkinColor(bool value);

    // The label while Active, else nil.
    TLabel* Label() const { return label_; }
    // Places the label beside the control by Layout, on the control's parent.
    void AlignLabel();
    // The control's visible and enabled states, passed on to the label.
    void ControlStateChanged();
    // Keeps the label beside its control and in the control's visible,
    // enabled (labelEnabled) and reading-order states, for the control's
    // own size and state messages.
    void FollowControl(const TMessage& message, bool labelEnabled);
    // The label is being freed by someone else (its parent): the bound
    // label is no longer active, so setting Active makes a new one.
    void LabelGone()
    {
        label_ = nullptr;
        active_ = false;
    }

    XMLT_PUBLISHED;

private:
    void ApplyAlignment();

    TControl* control_;
    TLabel* label_ = nullptr;
    TFont* font_; // owned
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

// A skinned combo edit whose button opens a dialog, and which takes files
// dropped from the shell when AcceptFiles is set.
class TsFileDirEdit : public TsCustomComboEdit {
    XMLT_CLASS(TsFileDirEdit, TsCustomComboEdit)

    explicit TsFileDirEdit(TComponent* owner);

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

    TNotifyEvent OnDropFiles;
    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

    XMLT_PUBLISHED;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    void DoBeforeDialog(String& name, bool& action);
    void DoAfterDialog(String& name, bool& action);
    void SetDragAccept(bool accept);
    void DropFiles(TMessage& message);

private:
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

    // The button's press: the picker at the edit's folder.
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
