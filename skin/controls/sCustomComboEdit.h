#pragma once
// An edit with a button inside its right edge: the text never runs under
// the button, the button's click goes to ButtonClick, and a pop-up window
// can drop below (or above) the edit. The button's picture follows the
// edit's glyph mode; without an image list of its own it is one picture of
// the library's default glyph list (five 48 x 16 pictures of three frames,
// from the program's resources "SF", "SR", "SD", "SE", "SC").
#include "sMaskEdit.h"
#include "sSpeedButton.h"

class TsCustomComboEdit;
class TsEditButton;

// The library's default glyph list; made on first use from the resources.
TCustomImageList* DefaultGlyphList();

// The button's picture settings. It has no unit of its own (sGlyphUtils):
// only the combo edit's button uses it.
class TsGlyphMode : public TPersistent {
    XMLT_CLASS(TsGlyphMode, TPersistent)

    TsGlyphMode(TsCustomComboEdit* owner, TsEditButton* button);

    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    int ImageIndexHot() const { return imageIndexHot_; }
    void SetImageIndexHot(int value);
    int ImageIndexPressed() const { return imageIndexPressed_; }
    void SetImageIndexPressed(int value);
    int Blend() const;
    void SetBlend(int value);
    bool Grayed() const;
    void SetGrayed(bool value);
    String Hint() const;
    void SetHint(const String& value);

    // The own image list holds the normal picture.
    bool ImageUsable() const;
    // Frames of a picture: width div height, 1 when not a multiple.
    int GetFrameCount() const;
    int GetGlyphWidth() const;
    int GetGlyphHeight() const;
    // The button takes the glyph's width and frames.
    void UpdateButton();

    XMLT_PUBLISHED;

private:
    bool ButtonUsable() const;
    TCustomImageList* List() const;

    TsCustomComboEdit* owner_;
    TsEditButton* button_;
    TCustomImageList* images_ = nullptr;
    int imageIndex_ = -1;
    int imageIndexHot_ = -1;
    int imageIndexPressed_ = -1;
};

class TsEditButton : public TsSpeedButton {
    XMLT_CLASS(TsEditButton, TsSpeedButton)

    explicit TsEditButton(TComponent* owner);

    TsCustomComboEdit* Edit() const { return edit_; }
    int ButtonGlyphWidth() const override;
    int ButtonGlyphHeight() const override;
    // Paints the button into dc at point (the edit's own painting).
    void PaintTo(HDC dc, const TPoint& point);

protected:
    void Paint() override;
    bool RebuildCache() override;

private:
    // The glyph mode's pictures lent to the button for one paint.
    void ApplyGlyphMode();
    void ReleaseImages();

    TsCustomComboEdit* edit_;
};

class TsCustomComboEdit : public TsMaskEdit {
    XMLT_CLASS(TsCustomComboEdit, TsMaskEdit)

    explicit TsCustomComboEdit(TComponent* owner);
    ~TsCustomComboEdit() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsEditButton* Button() const { return button_; }
    TsGlyphMode* GlyphMode() const { return glyphMode_; }
    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool value);
    Word ClickKey() const { return clickKey_; }
    void SetClickKey(Word value) { clickKey_ = value; }
    bool DirectInput() const { return directInput_; }
    void SetDirectInput(bool value);
    virtual bool GetReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    int DefaultGlyphIndex() const { return defaultGlyphIndex_; }
    void SetDefaultGlyphIndex(int value);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }

    // The drop-down: none by default.
    TWinControl* PopupWindow() const { return popupWindow_; }
    void SetPopupWindow(TWinControl* value) { popupWindow_ = value; }
    int PopupAlign() const { return popupAlign_; }
    void SetPopupAlign(int value) { popupAlign_ = value; }
    int PopupWidth = 197;
    int PopupHeight = 166;
    bool IsDroppedDown() const;
    virtual void DropDown();
    virtual void CloseUp();
    virtual void SelectAllText();
    // The button's offset in the edit's window: the sunken frame, none
    // without a border.
    int ButtonOffset() const { return ClientOffset(); }

    void Invalidate() override;

    TNotifyEvent OnButtonClick;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void Change() override;
    void Notification(TComponent* component, TOperation operation) override;
    void KeyPress(char& key) override;
    void SetEditRect() override;
    void PaintText() override;
    void PaintBorder(HDC dc) override;
    void PaintSkinned(HDC dc) override;
    bool HotState() const override;
    virtual void ButtonClick();

private:
    void EditButtonClick(TObject* sender);
    void PrintSkinned(HDC dc);
    void NoMouse(TObject*, TMouseButton, TShiftState, int, int) {}

    // None until the constructor makes them: the button's parenting calls
    // back into the edit before the glyph mode exists.
    TsEditButton* button_ = nullptr;
    TsGlyphMode* glyphMode_ = nullptr;
    TWinControl* popupWindow_ = nullptr;
    TAlignment alignment_ = taLeftJustify;
    int defaultGlyphIndex_ = -1;
    int popupAlign_ = 0;
    Word clickKey_ = 32808; // Alt+Down
    bool showButton_ = true;
    bool directInput_ = true;
    bool readOnly_ = false;
    bool autoSelect_ = true;
    bool changeSeen_ = false; // a change was raised while a text was set
};
