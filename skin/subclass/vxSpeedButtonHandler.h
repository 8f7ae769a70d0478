#pragma once
// Skinning of class-library speed buttons. They have no window of their
// own, so no window wrapper can reach them: the handler puts its own
// message method into the button's WindowProc instead, keeps the previous
// one, and paints the button from the skin link the control adapter gives
// it (section "SPEEDBUTTON", or "SPEEDBUTTON_SMALL" for a flat button).
// Caption and glyph follow the button's Layout, Margin and Spacing; a
// pressed button's content moves by one pixel.
//
// On SKC_REMOVESKIN from its manager the handler gives the WindowProc
// back and marks itself Destroyed; its owner then frees it. Freeing it
// gives the WindowProc back in any case (only while the handler's is still
// the current one; otherwise the control keeps what was put in front).
#include "classlib/controls/Controls.h"

class TsCommonData;
class TsSkinManager;

class TvxSpeedButtonHandler : public TObject {
    XMLT_CLASS(TvxSpeedButtonHandler, TObject)

    // The section is set on the skin link when it has none yet; a null
    // manager takes the link's.
    TvxSpeedButtonHandler(TControl* control, bool repaint, const String& section, TsSkinManager* manager,
                          TsCommonData* skinData);
    ~TvxSpeedButtonHandler() override;

    virtual void HandleMessage(TMessage& message);
    // The saved WindowProc's answer; 0 without one.
    NativeInt PassToOldWindowProc(TMessage& message);
    void PaintToDC(TMessage& message);
    void PrepareCache();
    // 2 pressed (down), 1 hot, 0 normal.
    int State() const;
    TSize CaptionSize();
    TRect CaptionRect();
    void DrawCaption();
    void DrawCaptionText(TRect& rect, Cardinal flags);
    int GlyphWidth() const;
    int GlyphHeight() const;
    TRect GlyphRect();
    void DrawGlyph();

    TControl* Control = nullptr;
    TWndMethod SavedWindowProc;
    TsSkinManager* SkinManager = nullptr;
    TsCommonData* SkinData = nullptr; // not owned
    bool Destroyed = false;

private:
    void GiveBackWindowProc();
    TWndMethod OwnMethod() { return TWndMethod(this, &TvxSpeedButtonHandler::HandleMessage); }
};
