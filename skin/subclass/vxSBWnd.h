#pragma once
// A scroll-bar control painted from the skin: its two arrows, the track
// before and after the thumb, and the thumb, each with hover and press
// states. The class library's TScrollBar is read through Control; a
// system scroll bar without one (in a system dialog) is read through its
// window. The control keeps its own mouse handling and notifications; the
// wrapper paints and follows it.
#include "skin/engine/sBackdrop.h"
#include "vxSBUtils.h"

class TBitmap;
class TScrollBar;

class TvxSBWnd : public TvxMainWnd {
    XMLT_CLASS(TvxSBWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;

    void AfterConstruction() override;
    void HandleMessage(TMessage& message) override;

    // The control's range, page and position as the wrapper sees them:
    // the class-library control's own, else the system bar's.
    void ReadControlRange();
    bool IsVertical() const;
    int Length() const;
    int ButtonLength() const;
    int TrackLength() const;
    int ThumbLength() const;
    int ThumbCenter() const;
    TRect LowArrowRect() const;
    TRect HighArrowRect() const;
    TRect LowTrackRect() const;
    TRect HighTrackRect() const;
    TRect ThumbRect() const;
    int PositionFromPoint(const TPoint& point) const;
    // Parts 0 low arrow, 1 high arrow, 2 low track, 3 high track, 4 thumb.
    void SetPartState(int part, int state);
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    // WM_NCHITTEST: hot parts under the mouse; with the thumb held, the
    // control's position follows the mouse at the offset of the press.
    void HoverTest(TMessage& message);
    void MouseEntered();
    void MouseLeft();
    // The arrow rectangles as painted: a skin may make its arrows longer
    // than the system's (RESERVEDBOOLEAN with a BORDERSMASK).
    TRect PaintedArrowRect(bool high) const;
    void PaintScrollBar(TMessage& message);
    // WM_SETREDRAW sent to the control until LockCount reaches the target.
    void RedrawTo(int target, bool on);

    int LowTrackState = 0, HighTrackState = 0, LowArrowState = 0, HighArrowState = 0, ThumbPartState = 0;
    int RangeMin = 0, RangeMax = 0, RangePage = 0, RangePos = 0;
    int CurrentPos = 0;
    // Balance of WM_SETREDRAW: +1 for redraw off, -1 for on, never below 0.
    int LockCount = 0;
    int MouseOffset = 0;
    int ScrollCode = 0;
    // The wrapped class-library scroll bar; none for a system bar alone.
    TScrollBar* Control = nullptr;
    // What the parts are painted over: the painting bitmap, then the cache.
    TsBackdrop PartBackdrop;

private:
    int& PartState(int part);
    bool Enabled() const;
    // The control paints itself now with the parts' states.
    void EndRepaint();
    // The position the control takes, by its Position or by the system bar.
    void MoveTo(int position);
    // A scroll-info change made on the window, not through the control:
    // the control takes the bar's values.
    void ControlFollowsBar();
    // The parts into the cache and the painting bitmap P; false when the
    // skin has no track section (nothing of the bar is painted).
    bool PaintParts(TBitmap* cache, TBitmap* p, TsSkinManager* manager);
};
