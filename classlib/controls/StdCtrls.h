#pragma once
// The standard controls: push button, check box, radio button, edit, memo
// and label. The windowed ones are the platform's BUTTON and EDIT classes
// under class names of their own; their notifications come back to them as
// CN_COMMAND.
#include "classlib/core/StringList.h"
#include "Controls.h"
#include "Forms.h"

XMLT_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)
XMLT_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)
XMLT_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)

class TButton : public TWinControl {
    XMLT_CLASS(TButton, TWinControl)

    explicit TButton(TComponent* owner);

    // Enter anywhere on the form presses a default button, Esc a cancel one.
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    // Set on the form when the button is pressed (ends a modal form).
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }

    void Click() override;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = mrNone;
};

class TCheckBox : public TWinControl {
    XMLT_CLASS(TCheckBox, TWinControl)

    explicit TCheckBox(TComponent* owner);

    bool Checked() const { return state_ == cbChecked; }
    virtual void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    // A change by code clicks the box as a change by the user does.
    void SetState(TCheckBoxState value);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool value) { allowGrayed_ = value; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    // The user's click moves to the next state.
    virtual void Toggle();

private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TAlignment alignment_ = taRightJustify;
};

class TRadioButton : public TWinControl {
    XMLT_CLASS(TRadioButton, TWinControl)

    explicit TRadioButton(TComponent* owner);

    bool Checked() const { return checked_; }
    // Checking one clears the other radio buttons of the same parent.
    void SetChecked(bool value);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    bool checked_ = false;
};

class TCustomEdit : public TWinControl {
    XMLT_CLASS(TCustomEdit, TWinControl)

    explicit TCustomEdit(TComponent* owner);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char value);
    // Selection, counted in characters from 0.
    int SelStart();
    void SetSelStart(int value);
    int SelLength();
    void SetSelLength(int value);
    String SelText();
    void SetSelText(const String& value);
    void SelectAll();
    bool Modified();
    void SetModified(bool value);
    void Clear() { SetText(""); }

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    virtual void Change();

private:
    bool readOnly_ = false;
    int maxLength_ = 0;
    char passwordChar_ = 0;
    bool modified_ = false;
};

class TEdit : public TCustomEdit {
    XMLT_CLASS(TEdit, TCustomEdit)
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}

    XMLT_PUBLISHED;
};

class TMemo : public TCustomEdit {
    XMLT_CLASS(TMemo, TCustomEdit)

    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    // The text as lines; they live in the window while there is one.
    TStrings* Lines() const { return lines_; }
    void SetLines(TStrings* value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    bool WantsKey(Word key) const override;

private:
    TStrings* lines_;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantTabs_ = false;
    bool wantReturns_ = true;
};

class TLabel : public TGraphicControl {
    XMLT_CLASS(TLabel, TGraphicControl)

    explicit TLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // Fits the label to its caption when the caption or font changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    void AdjustBounds();

    XMLT_PUBLISHED;

protected:
    void Paint() override;
    void WndProc(TMessage& message) override;

private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool transparent_ = false;
};
