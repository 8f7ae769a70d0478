#pragma once
// The skin library's scroll box: a scrolling container with a border that,
// with an active skin, paints its frame and background from its section
// (default "PANEL_LOW") and gets skinned scroll bars from the scroll-bar
// wrapper. Without a skin it is the class library's scroll box. It can pass
// the mouse wheel to the focused control (AutoMouseWheel) and tells of
// scrolling.
#include "classlib/controls/Forms.h"

class TsCommonData;
class TvxMainWnd;
class TBitmap;
class TCanvas;
class TControlCanvas;

XMLT_ENUM_CLASS(TsScrollBoxBorder, bsNone, bsSingle)

// Called with the box's finished cache bitmap.
using TsPaintEvent = TMethod<void(TBitmap* ControlBmp)>;

class TsScrollBox : public TScrollBox {
    XMLT_CLASS(TsScrollBox, TScrollBox)

    explicit TsScrollBox(TComponent* owner);
    ~TsScrollBox() override;
    void AfterConstruction() override;
    void Loaded() override;
    void SetParent(TWinControl* parent) override;

    TsCommonData* SkinData() const { return skinData_; }
    // The wrapper painting the scroll bars while a skin is active.
    TvxMainWnd* Wrapper() const { return wrapper_; }
    // bsSingle: a sunken edge (with Ctl3D) or a line; bsNone: none.
    TsScrollBoxBorder BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TsScrollBoxBorder value);
    // The wheel goes first to the form's focused control.
    bool AutoMouseWheel() const { return autoMouseWheel_; }
    void SetAutoMouseWheel(bool value) { autoMouseWheel_ = value; }
    // A canvas over the box's window.
    TCanvas* Canvas() const;
    // The width of the frame around the client area.
    int FrameWidth() const;

    // Paints the section's normal look over the parent's background into
    // the cache, then OnPaint.
    virtual void RebuildCache();
    // The client area into DC (nullptr: the box's own DC): from the cache,
    // or plainly from the parent's background or the box's colour.
    virtual void PaintClient(HDC dc, bool flag);

    TsPaintEvent OnPaint;
    TNotifyEvent OnBeforeScroll;
    TNotifyEvent OnAfterScroll;

    // A wheel handed on by the form (the focused control did not use it).
    bool HandleWheel(Word keys, int delta, const TPoint& mousePos);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void FrameStyles(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
    // The box paints its client area on erase and paint.
    void PaintWindow(HDC) override {}
    // The wheel turned by wheelDelta (120 a notch) with the keys of shift,
    // the mouse at mousePos (screen); true when taken.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, const TPoint& mousePos);

private:
    // The cache holds the look (else the box paints plainly).
    bool CacheMode() const;
    bool HandleSkinCommand(TMessage& message);
    bool HandleSkinned(TMessage& message);
    void NcPaint(TMessage& message);
    void EraseBackground(TMessage& message);
    void Print(TMessage& message);
    void RefreshScrollInfo();

    TsCommonData* skinData_;
    TControlCanvas* canvas_;
    TvxMainWnd* wrapper_ = nullptr;
    TsScrollBoxBorder borderStyle_ = TsScrollBoxBorder::bsSingle;
    bool autoMouseWheel_ = false;
    // The bar's place before a step (SKC_SCROLLSTEP), for the strip the
    // step uncovers.
    int savedPosition_ = 0;
    // The wheel's step lands whatever Tracking says.
    bool wheelStep_ = false;
};
