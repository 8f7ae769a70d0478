#pragma once
// The speed button: a graphic button (no window of its own) with a glyph
// and a caption, flat or raised, that can stay down alone or as one of a
// group (the buttons of one parent with the same GroupIndex).
#include "Controls.h"

class TBitmap;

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
