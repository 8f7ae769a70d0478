#pragma once
// The timer component: OnTimer every Interval milliseconds while Enabled,
// delivered through the message loop of the thread that made it; panels.
#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "Controls.h"
#include "Messages.h"
#include "StdCtrls.h"

class TTimer : public TComponent {
    XMLT_CLASS(TTimer, TComponent)

    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    Cardinal Interval() const { return interval_; }
    void SetInterval(Cardinal value);

    TNotifyEvent OnTimer;

    XMLT_PUBLISHED;

protected:
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage& message);

    bool enabled_ = true;
    Cardinal interval_ = 1000;
    HWND window_ = nullptr;
    bool running_ = false;
};

XMLT_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)
// A windowed control's bevel frame in its non-client area: its kind, the
// sides it is drawn on.
XMLT_ENUM(TBevelKind, bkNone, bkTile, bkSoft, bkFlat)
XMLT_ENUM(TBevelEdge, beLeft, beTop, beRight, beBottom)
XMLT_SET(TBevelEdges, TBevelEdge)

// A container that paints its background, up to two bevels and its caption.
// The outer bevel is drawn at the edge, the inner one BorderWidth pixels
// inside it; bvSpace leaves the room of a bevel unpainted.
class TCustomPanel : public TCustomControl {
    XMLT_CLASS(TCustomPanel, TCustomControl)
    explicit TCustomPanel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    // The client area children are aligned in: inside the bevels.
    TRect ClientRect() const override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;

private:
    void Changed();

    TAlignment alignment_ = taCenter;
    TBevelCut bevelInner_ = bvNone;
    TBevelCut bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = TBorderStyle::bsNone;
};

class TPanel : public TCustomPanel {
    XMLT_CLASS(TPanel, TCustomPanel)
    explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}

    XMLT_PUBLISHED;
};

class TPicture;

// A picture drawn at the control's top left on its parent. A transparent
// picture lets the parent show through its see-through colour.
class TImage : public TGraphicControl {
    XMLT_CLASS(TImage, TGraphicControl)
    explicit TImage(TComponent* owner);
    ~TImage() override;

    TPicture* Picture() const { return picture_; }
    // Takes a copy of value's picture.
    void SetPicture(TPicture* value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

    XMLT_PUBLISHED;

protected:
    void Paint() override;

private:
    void PictureChanged(TObject* sender);

    TPicture* picture_;
    bool transparent_ = false;
};

// A bar between aligned controls that resizes the control before it (on
// its side of alignment) when dragged.
class TSplitter : public TGraphicControl {
    XMLT_CLASS(TSplitter, TGraphicControl)
    explicit TSplitter(TComponent* owner);

    TNotifyEvent OnMoved;

    XMLT_PUBLISHED;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TControl* FindTarget() const;
    TControl* target_ = nullptr;
    int downX_ = 0, downY_ = 0, startSize_ = 0;
};
