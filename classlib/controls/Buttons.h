#pragma once
// Buttons with a glyph. The speed button: a graphic button (no window of
// its own) with a glyph and a caption, flat or raised, that can stay down
// alone or as one of a group (the buttons of one parent with the same
// GroupIndex). The bit button: a push button with a glyph beside its
// caption, drawn by itself through the platform's owner-draw notice.
#include "Controls.h"
#include "StdCtrls.h"

class TBitmap;
struct tagDRAWITEMSTRUCT;

XMLT_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)
XMLT_ENUM(TButtonState, bsUp, bsDisabled, bsDown, bsExclusive)

class TSpeedButton : public TGraphicControl {
    XMLT_CLASS(TSpeedButton, TGraphicControl)

    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    // Up to four pictures side by side: up, disabled, down, held down.
    TBitmap* Glyph() const { return glyph_; }
    void SetGlyph(TBitmap* value);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value);
    // -1 centres the glyph and caption.
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TButtonState State() const { return state_; }
    void SetState(TButtonState value) { state_ = value; }
    bool MouseInControl() const { return mouseInControl_; }

    void Click() override;

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // Tells the other buttons of the group that this one went down.
    void UpdateExclusive();

private:
    TBitmap* glyph_;
    TButtonLayout layout_ = blGlyphLeft;
    TButtonState state_ = bsUp;
    int groupIndex_ = 0;
    int numGlyphs_ = 1;
    int margin_ = -1;
    int spacing_ = 4;
    bool allowAllUp_ = false;
    bool down_ = false;
    bool flat_ = false;
    bool transparent_ = true;
    bool dragging_ = false;
    bool mouseInControl_ = false;
};

// A push button that draws itself (BS_OWNERDRAW) with a glyph beside its
// caption: themed when themes are enabled, else as the classic button.
class TBitBtn : public TButton {
    XMLT_CLASS(TBitBtn, TButton)

    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;

    // Up to four pictures side by side: up, disabled, down, held down; the
    // bottom-left pixel is their transparent colour.
    TBitmap* Glyph() const { return glyph_; }
    void SetGlyph(TBitmap* value);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value);
    // -1 centres the glyph and caption.
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    // The button shows itself as the one Enter presses: the form's default
    // button while no other button has the focus, or the focused one.
    bool IsFocused() const { return isFocused_; }
    bool MouseInControl() const { return mouseInControl_; }

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void SetButtonStyle(bool isDefault) override;
    void WndProc(TMessage& message) override;
    // Draws the button for the owner-draw notice.
    virtual void DrawItem(const tagDRAWITEMSTRUCT& item);
    void GlyphChanged(TObject* sender);

private:
    TBitmap* glyph_;
    TButtonLayout layout_ = blGlyphLeft;
    int numGlyphs_ = 1;
    int margin_ = -1;
    int spacing_ = 4;
    bool isFocused_ = false;
    bool mouseInControl_ = false;
};
