#pragma once
// The skin library's labels: transparent labels whose font colour follows
// the skin section under them and whose disabled text is mixed with the
// background, and the caption label a control's bound label places beside
// it. Labels read the default skin manager; without one (the application's
// case) they draw as the class library's transparent labels.
#include "classlib/controls/StdCtrls.h"

class TsBoundLabel;

class TsCustomLabel : public TLabel {
    XMLT_CLASS(TsCustomLabel, TLabel)

    explicit TsCustomLabel(TComponent* owner);

    // A section painted behind the text, giving its font colour.
    const String& SkinSection() const { return skinSection_; }
    void SetSkinSection(const String& value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    // The control the label names; forgotten when that control goes.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* value);

    // The font to draw with, its colour taken from the skin when one is active.
    virtual TFont* GetCurrentFont();

    XMLT_PUBLISHED;

protected:
    void Paint() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Draws or (with DT_CALCRECT) measures the caption the skinned way.
    void DoDrawText(TRect& rect, unsigned flags);
    // The section found for this paint, -1 outside a paint.
    int paintSection_ = -1;

private:
    String skinSection_;
    bool showAccelChar_ = true;
    TWinControl* focusControl_ = nullptr;
};

class TsLabel : public TsCustomLabel {
    XMLT_CLASS(TsLabel, TsCustomLabel)

    explicit TsLabel(TComponent* owner);

    // The font colour follows the skin.
    bool UseSkinColor() const { return useSkinColor_; }
    void SetUseSkinColor(bool value) { useSkinColor_ = value; }
    TFont* GetCurrentFont() override;

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;

private:
    bool FollowsSkin() const;
    bool useSkinColor_ = true;
};

// The label of a bound label; it tells the bound label when it goes.
class TsEditLabel : public TsLabel {
    XMLT_CLASS(TsEditLabel, TsLabel)

    // CreateBound: the caption label owned by the control, remembering its
    // bound-label settings.
    TsEditLabel(TComponent* owner, TsBoundLabel* boundLabel);
    ~TsEditLabel() override;

    TsBoundLabel* BoundLabel() const { return boundLabel_; }

private:
    TsBoundLabel* boundLabel_;
};
