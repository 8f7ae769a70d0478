#pragma once
// The standard controls: push button, check box, radio button, edit, memo
// and label. The windowed ones are the platform's BUTTON and EDIT classes
// under class names of their own; their notifications come back to them as
// CN_COMMAND.
#include "classlib/core/StringList.h"
#include "Controls.h"
#include "FormTypes.h"

XMLT_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)
XMLT_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth)
XMLT_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
XMLT_ENUM(TEllipsisPosition, epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis)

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
    // The button shows itself as the one Enter presses (the default look)
    // or not; told on every focus change of its form.
    virtual void SetButtonStyle(bool isDefault);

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
    // The action's checked state too.
    void ActionChange(TObject* sender, bool checkDefaults) override;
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
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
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
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    int maxLength_ = 0;
    char passwordChar_ = 0;
    bool modified_ = false;
};

class TEdit : public TCustomEdit {
    XMLT_CLASS(TEdit, TCustomEdit)
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}

    XMLT_PUBLISHED;
};

// A multi-line edit: everything a memo does, none of it published, so that
// a control built on a memo publishes only what it means to.
class TCustomMemo : public TCustomEdit {
    XMLT_CLASS(TCustomMemo, TCustomEdit)

    explicit TCustomMemo(TComponent* owner);
    ~TCustomMemo() override;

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

    // Hands the window a whole text as its own buffer, in the form it keeps
    // it: UTF-16 with CR LF between lines and a terminating zero, in memory
    // from LocalAlloc(LMEM_MOVEABLE), owned by the window from then on (its
    // former buffer is freed). No copy of the text is made on the way. The
    // caret goes to the top, unmodified. False, the memory still the
    // caller's, when there is no window or it does not keep UTF-16.
    bool TakeWideText(void* text);
    // True when the window keeps its text in UTF-16, so that TakeWideText
    // would take a buffer.
    bool KeepsWideText() const { return HandleAllocated() && wideBuffer_; }
    // Reads back part of the text the last TakeWideText gave the window,
    // straight from the window's buffer (no copy of the whole text is
    // made): `length` units from unit `start` on, in the system code page.
    // False, text untouched, when the window holds another text by now (it
    // was set anew, or the window made again) or the part runs past its end.
    bool ReadWideText(std::size_t start, std::size_t length, String& text);

protected:
    void CreateParams(TCreateParams& params) override;
    bool WantsKey(Word key) const override;
    void DefaultHandler(TMessage& message) override;
    // Publishes the memo's own properties, in their streamed order, for a
    // control that means to; a control made with other scroll bars says so.
    static void PublishMemoProperties(TPublisher& p, TScrollStyle scrollBarsDefault);

private:
    TStrings* lines_;
    // The window was made by the system control's wide procedure.
    bool wideBuffer_ = false;
    // The buffer the last TakeWideText gave, the window that took it and
    // the length of its text then.
    void* takenText_ = nullptr;
    HWND takenWindow_ = nullptr;
    std::size_t takenLength_ = 0;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantTabs_ = false;
    bool wantReturns_ = true;
};

class TMemo : public TCustomMemo {
    XMLT_CLASS(TMemo, TCustomMemo)
    explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}

    XMLT_PUBLISHED;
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
    // An "&" in the caption underlines the character after it ("&&" shows
    // one "&"); off, the caption shows as it is.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    // Where a one-line caption too long for the label is cut with "...".
    TEllipsisPosition EllipsisPosition() const { return ellipsisPosition_; }
    void SetEllipsisPosition(TEllipsisPosition value);
    void AdjustBounds();

    XMLT_PUBLISHED;

protected:
    void Paint() override;
    void WndProc(TMessage& message) override;
    // Draws the caption into rect with DrawText's flags (alignment,
    // DT_WORDBREAK, DT_NOPREFIX, the ellipsis flags); with DT_CALCRECT it
    // only measures it, rect taking the caption's size.
    virtual void DoDrawText(TRect& rect, unsigned flags);

private:
    TAlignment alignment_ = taLeftJustify;
    TEllipsisPosition ellipsisPosition_ = epNone;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool transparent_ = false;
    bool showAccelChar_ = true;
};

// A frame with a caption around other controls (the system's group box).
class TGroupBox : public TWinControl {
    XMLT_CLASS(TGroupBox, TWinControl)
    explicit TGroupBox(TComponent* owner);
    ~TGroupBox() override;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    // The system's group box paints its frame and caption only: its
    // interior and the caption's background are what its parent shows
    // behind it, as they would show through in a dialog (ParentColor, the
    // default); a colour of its own it paints itself.
    void WndProc(TMessage& message) override;

private:
    void* brush_ = nullptr; // HBRUSH of brushColor_
    TColor brushColor_ = clNone;
};

// Owner-drawn styles are named for form texts and scripts; they show as the
// standard style (no form of the program draws its own items).
XMLT_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)
XMLT_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)

// The items of a list or combo box are kept in a string list of the control
// and copied into the window whenever either is made or the list changes;
// the selection is read from the window while there is one.
class TCustomListBox : public TWinControl {
    XMLT_CLASS(TCustomListBox, TWinControl)
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TStrings* Items() const;
    void SetItems(TStrings* value);
    // -1 when no item is selected; an index out of range selects none.
    int ItemIndex() const;
    void SetItemIndex(int value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    int SelCount();
    // Raise EListError "List index out of bounds (%d)" outside the items.
    bool Selected(int index);
    void SetSelected(int index, bool value);
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle value) { style_ = value; }
    void Clear();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;

private:
    void ItemsChanged(TObject*);
    void CheckItem(int index) const;
    void FillWindow();

    TStringList* items_;
    int itemIndex_ = -1;          // while there is no window
    std::vector<bool> selected_;  // the same, with MultiSelect
    bool multiSelect_ = false;
    TListBoxStyle style_ = lbStandard;
};

class TListBox : public TCustomListBox {
    XMLT_CLASS(TListBox, TCustomListBox)
    explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}

    XMLT_PUBLISHED;
};

class TCanvas;
// Draws line index of an owner-drawn list into rect of the control's Canvas.
using TDrawItemEvent = TMethod<void(TWinControl* control, int index, TRect rect, bool selected)>;

class TCustomComboBox : public TWinControl {
    XMLT_CLASS(TCustomComboBox, TWinControl)
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TStrings* Items() const;
    void SetItems(TStrings* value);
    int ItemIndex() const;
    void SetItemIndex(int value);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle value);
    // Whether the list is open; setting it opens or closes the list.
    bool DroppedDown() const;
    void SetDroppedDown(bool value);
    // Lines the open list shows before it scrolls.
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value) { dropDownCount_ = value; }
    void Clear();

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    // Owner-drawn styles: draws each line; without it the line's text is
    // drawn on the window colour (the highlight when selected).
    TDrawItemEvent OnDrawItem;
    // Where OnDrawItem draws: the line's device context while it runs.
    TCanvas* Canvas();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    virtual void Change();
    // One line of an owner-drawn list (a DRAWITEMSTRUCT): OnDrawItem, else
    // the text.
    virtual void DrawItem(const void* drawItemStruct);

private:
    friend struct TComboEditLink;
    void ItemsChanged(TObject*);
    // The items into the window, the edit line showing text when no item
    // is chosen.
    void FillWindow(const String& text);

    TCanvas* canvas_ = nullptr;
    TStringList* items_;
    int itemIndex_ = -1; // while there is no window
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
};

class TComboBox : public TCustomComboBox {
    XMLT_CLASS(TComboBox, TCustomComboBox)
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}

    XMLT_PUBLISHED;
};
