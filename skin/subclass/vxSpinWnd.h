#pragma once
// Wrappers of controls made of parts with states of their own: up-down
// controls (two arrow buttons) and track bars (channel, ticks, thumb).
#include <vector>

#include "vxSBUtils.h"

class TBitmap;

class TvxSpinWnd : public TvxMainWnd {
    XMLT_CLASS(TvxSpinWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;

    void HandleMessage(TMessage& message) override;
    // True unless the style has UDS_HORZ.
    virtual bool IsVertical() const;
    void PaintSpin(TMessage& message);
    void PrepareCache();
    // The two buttons' rectangles; with an odd size they share a row or column.
    void ButtonRects(TRect& first, TRect& second) const;

    // Columns at the left of a vertical control left as the control paints them.
    int LeftOffset = 0;
    bool ButtonDown = false;
    int FirstButtonState = 0;
    int SecondButtonState = 0;
};

class TvxTrackWnd : public TvxMainWnd {
    XMLT_CLASS(TvxTrackWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;

    void HandleMessage(TMessage& message) override;
    virtual bool IsVertical() const;
    void PaintTrackBar(TMessage& message);
    void PrepareCache();
    void PaintTrack();
    void PaintChannel();
    void PaintThumb();
    void PaintTicksHorz();
    void PaintTicksVert();
    void PaintTick(const TPoint& point, bool horizontal);
    // One point per tick mark, along the channel.
    void TickPositions(std::vector<TPoint>& points);
    TRect ChannelRect() const;
    TRect ThumbRect() const;
    // 2 both sides, 1 top or left, 0 bottom or right.
    int TickSide() const;
    bool HasTicks() const;
    virtual int TickCount() const;

    bool ThumbPressed = false;
    int TrackSectionIndex = -1;
    int TickLength = 4;
    double TickStep = 0;
};

// Swaps the pixels of a 32-bit bitmap left-right, or top-bottom.
void MirrorBitmap(TBitmap* bmp, bool leftRight);
