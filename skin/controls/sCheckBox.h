#pragma once
// The skin library's check box. With an active skin it paints from its skin
// section; without one (the application's case) it is the platform's check
// box with two additions that hold in both cases: it sizes itself to its
// caption, and in read-only mode user input cannot change its state.
#include "classlib/controls/StdCtrls.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMaskPaint.h"
#include "sFade.h"

class TBitmap;
class TCustomImageList;
class TsCommonData;

// The width of one frame of a glyph strip of square frames side by side
// (width, when the strip is not one of square frames).
int GlyphFrameWidth(int width, int height);

// The class library's TCheckBox stands for TCustomCheckBox: it has no
// separate unpublished base.
class TsCheckBox : public TCheckBox {
    XMLT_CLASS(TsCheckBox, TCheckBox)

    explicit TsCheckBox(TComponent* owner);
    ~TsCheckBox() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCommonData* SkinData() const { return skinData_; }
    TvxAnimatEvents AnimatEvents() const { return animatEvents_; }
    void SetAnimatEvents(TvxAnimatEvents value) { animatEvents_ = value; }
    TsDisabledKind DisabledKind() const { return disabledKind_; }
    void SetDisabledKind(TsDisabledKind value);
    TBitmap* GlyphChecked() const { return glyphChecked_; }
    void SetGlyphChecked(TBitmap* value);
    TBitmap* GlyphUnChecked() const { return glyphUnChecked_; }
    void SetGlyphUnChecked(TBitmap* value);
    // An image list for the box glyph, used while both indexes are 0 or more.
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);
    int ImgChecked() const { return imgChecked_; }
    void SetImgChecked(int value);
    int ImgUnchecked() const { return imgUnchecked_; }
    void SetImgUnchecked(int value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    virtual bool GetReadOnly() const { return readOnly_; }
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool value);
    int TextIndent() const { return textIndent_; }
    void SetTextIndent(int value);
    TvaAlign VerticalAlign() const { return verticalAlign_; }
    void SetVerticalAlign(TvaAlign value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    // Fits the box to its caption (on by default).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    void AdjustSize();

    // Raises OnValueChanged when the value changes (not while loading: the
    // streamed State sets the box then).
    void SetChecked(bool value) override;
    // The size the caption asks for; false to keep the size.
    virtual bool CanAutoSize(int& newWidth, int& newHeight);
    // Where the box glyph stands when skinned.
    TRect GlyphRect() const;
    // The button is held down by the mouse or the space bar.
    bool Pressed() const { return pressed_; }

    TNotifyEvent OnValueChanged;

    XMLT_PUBLISHED;

protected:
    void ActionChange(TObject* sender, bool checkDefaults) override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Toggle() override;
    // Alignment as seen on the screen: right-to-left swaps the sides.
    TAlignment GetControlsAlignment() const;

private:
    // Skinned painting: the whole look is rebuilt into the link's cache and
    // copied to the window.
    bool RebuildCache();
    void PaintCaption(bool hot);
    void PaintGlyph(bool hot);
    void PaintGlyphFrame(TBitmap* glyph, int frame);
    void PaintToDC(HDC dc);
    // WM_PAINT and WM_PRINT while skinned (WMPaintSkinned); the skin's box
    // mask is drawn by PaintGlyph (PaintSkinGlyph).
    void PaintSkinned(HDC dc);
    // One frame of the skin's box mask for the check state.
    TRect SkinGlyphRect(Integer maskIndex) const;
    Integer BoxMaskIndex(TCheckBoxState state) const;
    bool HandleSkinned(TMessage& message);
    bool HandleSkinnedInput(TMessage& message);
    bool SkinActive() const;
    bool AnimationAllowedFor(TvxAnimatEvent event) const;
    TBitmap* CurrentGlyph() const;
    bool UsesImages() const;
    int GlyphWidth() const;
    int GlyphHeight() const;
    TSize CaptionSize();
    bool HandleSkinCommand(TMessage& message);
    void HandleUnskinned(TMessage& message);

    TsCommonData* skinData_;
    TsFadeTimer* fadeTimer_ = nullptr;
    TBitmap* glyphChecked_;
    TBitmap* glyphUnChecked_;
    TCustomImageList* images_ = nullptr;
    int imgChecked_ = 0;
    int imgUnchecked_ = 0;
    TvxAnimatEvents animatEvents_{aeGlobalDef};
    TsDisabledKind disabledKind_{dkBlended};
    int margin_ = 2;
    int textIndent_ = 0;
    TvaAlign verticalAlign_ = TvaAlign::vaMiddle;
    bool readOnly_ = false;
    bool showFocus_ = true;
    bool wordWrap_ = false;
    bool autoSize_ = true;
    bool pressed_ = false;
};
