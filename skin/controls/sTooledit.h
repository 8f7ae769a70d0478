#pragma once
// Folder edit: a single-line edit with a small button at its right that
// opens a folder chooser, and a caption label bound above it.
//
// Stand-in until the skin library's own combo edit, bound label and folder
// picker exist: these classes carry the published properties a form text
// sets on them and the behaviour the application relies on, and paint as
// the platform's edit and button.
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

    TNotifyEvent OnButtonClick;
    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void DoBeforeDialog(String& name, bool& action);
    void DoAfterDialog(String& name, bool& action);

private:
    void PlaceButton();

    TOwned<TsBoundLabel> boundLabel_;
    HWND button_ = nullptr;
};

// The folder variant: the button opens the shell's folder chooser, and the
// folder chosen with OK becomes the text (which fires OnChange).
class TsDirectoryEdit : public TsFileDirEdit {
    XMLT_CLASS(TsDirectoryEdit, TsFileDirEdit)

    explicit TsDirectoryEdit(TComponent* owner);

    // Start folder when the text is empty; takes every folder chosen with OK.
    const String& InitialDir() const { return initialDir_; }
    void SetInitialDir(const String& value) { initialDir_ = value; }
    // Text shown above the chooser's tree.
    const String& DialogText() const { return dialogText_; }
    void SetDialogText(const String& value) { dialogText_ = value; }
    // The tree's root: "rfDesktop", "rfMyComputer", "rfPersonal",
    // "rfNetwork"... or a folder path.
    const String& Root() const { return root_; }
    void SetRoot(const String& value) { root_ = value; }
    // When off, the process's current directory becomes the start folder
    // before the chooser opens; when on it is never changed.
    bool NoChangeDir() const { return noChangeDir_; }
    void SetNoChangeDir(bool value) { noChangeDir_ = value; }

    void ButtonClick() override;

    XMLT_PUBLISHED;

private:
    String initialDir_;
    String dialogText_;
    String root_ = "rfDesktop";
    bool noChangeDir_ = false;
};

// The folder chooser itself: runs the shell's dialog titled "Select
// directory" over the active form, opened at start when that is an existing
// folder. Returns false on Cancel; on OK, folder holds the choice.
bool SelectDirectoryDialog(const String& start, const String& root, const String& text, String& folder);
