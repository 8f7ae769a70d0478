#pragma once
// Skinned scroll bars: the wrapper that takes over a window's non-client
// area for its bars. The window keeps its own scroll styles and scroll
// information; the wrapper reserves the room for the bars on WM_NCCALCSIZE,
// paints them from the skin on WM_NCPAINT, answers the hit test, follows
// the mouse over and on them with window timers, and turns clicks and drags
// into the window's ordinary WM_HSCROLL and WM_VSCROLL.
//
// Parts of a bar; a hit test returns the part, which is also its scroll code:
//   0 first arrow (SB_LINELEFT/UP)     1 second arrow (SB_LINERIGHT/DOWN)
//   2 track before the thumb (PAGE)    3 track after the thumb (PAGE)
//   5 thumb (SB_THUMBTRACK)           -1 none
// Timers on the wrapped window: 0xFFF2 hover (20 ms), 0xFFFD delay before
// auto-repeat (300 ms), 0xFFFE auto-repeat (55 ms).
//
// Thumb length, one rule for hit tests, painting and dragging (the
// system's): the track length times nPage / (nMax - nMin + 1), at least
// MinThumbSize; as long as an arrow when nPage is 0. Positions count from
// nMin.
#include "vxSBUtils.h"

class TvxScrollWnd;

inline constexpr NativeUInt HoverTimerId = 0xFFF2;
inline constexpr NativeUInt RepeatDelayTimerId = 0xFFFD;
inline constexpr NativeUInt RepeatTimerId = 0xFFFE;

// The window's SCROLLINFO of one bar.
struct TvxScrollInfo {
    int nMin = 0;
    int nMax = 0;
    unsigned nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

class TvxScrollBar : public TObject {
    XMLT_CLASS(TvxScrollBar, TObject)

    TvxScrollBar(TvxScrollWnd* owner, Word kind) : Kind(kind), Owner(owner) {}
    // GetScrollInfo of the owner's window.
    void ReadScrollInfo();

    Word StyleFlags = 0; // 8 when the window has the bar's scroll style
    bool Visible = false;
    TvxScrollInfo ScrollInfo;
    // Negative: that many times the default (arrow) or system (thickness) size.
    int ArrowLength = -1;
    int Thickness = -1;
    Word Kind = 0; // 0 horizontal, 1 vertical
    int MinThumbSize = 10;
    TvxScrollWnd* Owner = nullptr;
    // What the last painting showed, so that a repaint of an unchanged bar
    // can be left out where the bar cannot have been painted over.
    struct TPainted {
        TvxScrollInfo info;
        int states[5] = {};
        bool enabled = false;
        TRect rect;
        int thumbPos = 0;
        bool valid = false;
    } Painted;
};

class TvxScrollWnd : public TvxMainWnd {
    XMLT_CLASS(TvxScrollWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    ~TvxScrollWnd() override;

    void HandleMessage(TMessage& message) override;
    void DropScrollBars() override;
    void RefreshScrollInfo(bool repaint);
    // Screen rectangles of the bars.
    TRect HorzBarRect() const;
    TRect VertBarRect() const;
    // Both bars and the corner box; ThumbPos -1 or a forced thumb start; DC
    // null for the window's own.
    void PaintBars(HWND wnd, NativeUInt region, NativeInt lParam, int thumbPos, HDC dc);
    // Acts only while not let go and its skin link is skinned.
    bool CanAct() const;

    TvxScrollBar* HorzBar = nullptr;
    TvxScrollBar* VertBar = nullptr;
    bool ThumbTracking = false;
    bool LeftScrollBar = false;
    int LeftEdge = 0;
    int RightEdge = 0;
    int TopEdge = 0;
    int BottomEdge = 0;
    bool PreventStyleChange = false;
    // Set around a PaintBars that may leave out bars unchanged since their
    // last painting (the client's WM_PAINT; the frame is untouched then).
    bool PaintOnlyChanged = false;

protected:
    // AttachScrollWindow: the bars, then the base attachment.
    void Attach() override;
    // The non-client steps of the bars; the edit-like wrappers reuse them.
    void NcCalcSize(TMessage& m);
    void NcHitTest(TMessage& m);
    void NcMouseMove(TMessage& m);
    void NcButtonDown(TMessage& m);
    void TimerTick(TMessage& m);
    // True when the move belonged to the bars (handled, result 0).
    bool MouseMove(TMessage& m);
    // The release of a pressed part at a screen point; true when the
    // message must not reach the window.
    bool ButtonUp(const TPoint& screenPoint);
    bool HandleScrollSkinCommand(TMessage& m);
    void PaintCornerBox(HDC dc, const TRect& window);
    bool IsGripCorner(const TRect& box) const;
    // Stops this window's timers and forgets it as the hot window.
    void StopTracking();
    // Whether the release step leaves the mouse captured (a combo box's
    // dropped list keeps it) and keeps the release from the window.
    virtual bool KeepsCaptureOnRelease() const { return false; }
    virtual bool SwallowsRelease() const;

private:
    void DragThumb(const TPoint& screenPoint);
    void PaintDraggedThumb(TvxScrollBar* bar, int thumbStart);
    void PressPart(TvxScrollBar* bar, const TPoint& point);
};

// The global tracking state of all skinned scroll bars (one user thread):
// ScrollTracking.X stands for the global ScrollX (ScrollHotWindow,
// ScrollHoverBar, ScrollHoverBarRect, ScrollHoverPart, ScrollLastHoverPart,
// ScrollHoverTimer, ScrollTrackBar, ScrollPressedPart, ScrollCurrentPart,
// ScrollMessage, ScrollRepeatTimer, ScrollLastTrackPos), and keeps the
// thumb drag's ThumbDragLength, ThumbDragPos and ThumbDragBarRect.
struct TvxScrollTracking {
    HWND HotWindow = nullptr;
    int HoverBar = -1;
    TRect HoverBarRect;
    int HoverPart = -1;
    int LastHoverPart = -1;
    NativeUInt HoverTimer = 0;
    int TrackBar = -1;
    int PressedPart = -1;
    int CurrentPart = -1;
    Cardinal Message = 0;
    NativeUInt RepeatTimer = 0;
    int LastTrackPos = -1; // ScrollLastTrackPos: the last thumb position a tracking step reached
    int ThumbDragLength = 0;
    int ThumbDragPos = 0;
    TRect ThumbDragBarRect;
    int ThumbDragOffset = 0;
};
extern TvxScrollTracking ScrollTracking;

// Which 1: thickness, 0: arrow length; UseSkin lets the skin's arrow
// buttons set the length. 0 for no bar.
int ScrollBarMetric(const TvxScrollBar* bar, int which, bool useSkin);
void CalcThumb(const TvxScrollBar* bar, const TRect& rect, int& thumbLength, int& thumbPos);
// The part at a screen point of a bar whose screen rectangle is Rect.
int ScrollBarHitTest(const TvxScrollBar* bar, const TRect& rect, const TPoint& point);
bool IsScrollBarEnabled(const TvxScrollBar* bar);
// One scroll step: a window that scrolls itself (answers SKC_SCROLLSTEP
// with 1) gets the full position in LParam, others have it stored first.
void SendScrollCommand(HWND wnd, Cardinal msg, int code, int pos);
// One bar into DC at Rect (window coordinates); 1 when painted.
int PaintScrollBar(TvxScrollBar* bar, HWND wnd, HDC dc, int thumbPos, int pressedPart, const TRect& rect);
// Kind 0 horizontal, 1 vertical; nullptr without a scroll wrapper.
TvxScrollBar* GetWrapperScrollBar(HWND wnd, int kind);
// Which 0 horizontal, 1 vertical, 3 both; false without a scroll wrapper.
bool SetMinThumbSize(HWND wnd, int which, int size);
