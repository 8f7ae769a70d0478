// Skinned scroll bars: geometry and hit tests by table, the non-client
// room and hit codes by messages, painting by pixels, and clicks, drags,
// timed repeat and hover with the system's own mouse input.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxScrollWnd.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "SubclassFixtures.h"

namespace {

// One row of the thumb table: the scroll values and bar length go in, the thumb's length and start
// along the bar come out. thumbPos counts from the bar's own start, so it includes the 16 of the
// first arrow.
struct ThumbCase {
    int nMin, nMax;
    unsigned nPage;
    int nPos;
    int length;           // of the bar; arrows are 16 long
    int thumbLength, thumbPos;
    const char* what;
};

TEST(ScrollBarGeometry, ThumbFollowsTheSystemsRule)
{
    // With 232 less two arrows the track is 200. A page of 10 in 100 positions gives a thumb of
    // 200 * 10 / 100 = 20, and the last position 90 puts it at 16 + 90 * 180 / 90 = 196. With
    // nPage 0 the thumb is 16 long, and position 50 gives 50 * 184 / 99 = 92.9, which must come
    // out rounded to 93, not cut to 92.
    const ThumbCase cases[] = {
        {0, 99, 10, 0, 232, 20, 16, "a tenth of the track, at its start"},
        {0, 99, 10, 90, 232, 20, 196, "the last position puts the thumb at the track's end"},
        {100, 199, 10, 190, 232, 20, 196, "positions count from nMin"},
        {100, 199, 10, 100, 232, 20, 16, "nMin itself is the start"},
        {0, 99, 0, 50, 232, 16, 16 + 93, "nPage 0: as long as an arrow"},
        {0, 9999, 10, 0, 232, 10, 16, "never shorter than 10"},
        {5, 4, 10, 5, 232, 0, 16, "an empty range: no thumb, at the track's start"},
    };
    for (const ThumbCase& c : cases) {
        // This bar runs along the height of its rectangle. The bar in the hit test below, made
        // with 0, runs along the width, so the two tests cover both directions.
        TvxScrollBar bar(nullptr, 1);
        bar.ArrowLength = 16;
        bar.ScrollInfo.nMin = c.nMin;
        bar.ScrollInfo.nMax = c.nMax;
        bar.ScrollInfo.nPage = c.nPage;
        bar.ScrollInfo.nPos = c.nPos;
        int length = 0, pos = 0;
        CalcThumb(&bar, TRect(0, 0, 16, c.length), length, pos);
        EXPECT_EQ(c.thumbLength, length) << c.what;
        EXPECT_EQ(c.thumbPos, pos) << c.what;
    }
}

TEST(ScrollBarGeometry, HitTestFindsEachPart)
{
    TvxScrollBar bar(nullptr, 0);
    bar.ArrowLength = 16;
    bar.ScrollInfo = TvxScrollInfo{0, 99, 10, 40, 0};
    // Starting the rectangle at 100, 50 instead of at zero shows that CalcThumb returns its
    // position in the rectangle's coordinates, not relative to the bar.
    const TRect r(100, 50, 332, 66); // thumb 20 long at 100 + 16 + 40 * 180 / 90 = 196
    int length = 0, pos = 0;
    CalcThumb(&bar, r, length, pos);
    ASSERT_EQ(196, pos);
    // Part codes: 0 and 1 are the first and last arrow, 2 and 3 the track before and after the
    // thumb, 5 the thumb, -1 nothing. The points sit on both sides of each border, so an error of
    // one pixel shows. Right and bottom edges are outside: 331 still hits the arrow, 332 misses.
    const struct {
        int x, y, part;
    } cases[] = {
        {100, 58, 0}, {115, 58, 0}, {116, 58, 2}, {195, 58, 2}, {196, 58, 5}, {215, 58, 5},
        {216, 58, 3}, {315, 58, 3}, {316, 58, 1}, {331, 58, 1}, {332, 58, -1}, {200, 49, -1}, {200, 66, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.part, ScrollBarHitTest(&bar, r, TPoint(c.x, c.y))) << c.x << "," << c.y;

    // A bar too short for its thumb has arrows only.
    bar.ScrollInfo = TvxScrollInfo{0, 99, 10, 0, 0};
    // A length of 40 leaves 8 between the two arrows, less than the shortest thumb of 10, so a
    // point there hits nothing, not even the track.
    EXPECT_EQ(-1, ScrollBarHitTest(&bar, TRect(0, 0, 40, 16), TPoint(20, 8)));
    // At length 20 two arrows of 16 don't fit, so each gets half: 0 to 9 is the first, 10 to 19
    // the last.
    EXPECT_EQ(0, ScrollBarHitTest(&bar, TRect(0, 0, 20, 16), TPoint(9, 8)));
    EXPECT_EQ(1, ScrollBarHitTest(&bar, TRect(0, 0, 20, 16), TPoint(10, 8))) << "arrows share a short bar";
}

// Each test gets a fresh window with both scroll bars and a TvxScrollWnd attached to it. The
// vertical range starts at 100 rather than 0, so code that forgets nMin gives wrong positions.
class ScrollBars : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the window has its scroll ranges before the wrapper attaches, and
        // recording is switched on last, after the set-up calls.
        target = std::make_unique<ScrollTarget>(200, 150, 300, 200);
        SetScroll(SB_VERT, 100, 1099, 100, 100);
        SetScroll(SB_HORZ, 0, 499, 100, 0);
        wrapper = New<TvxScrollWnd>(target->wnd, nullptr, demo.manager.get(), "EDIT", true);
        target->Record(true);
    }
    void TearDown() override
    {
        // A test that has let go of the wrapper itself leaves the pointer null and is skipped
        // here. The wrapper is freed while its window still exists, and the member is cleared
        // before Free so that it never points to a freed object.
        if (wrapper) {
            TvxMainWnd* w = wrapper;
            wrapper = nullptr;
            w->Free();
        }
        target.reset();
    }
    void SetScroll(int bar, int nMin, int nMax, unsigned nPage, int nPos)
    {
        SCROLLINFO si{sizeof si, SIF_ALL, nMin, nMax, nPage, nPos, 0};
        SetScrollInfo(target->wnd, bar, &si, TRUE);
    }
    // The cast holds because the fixture and its tests store nothing but a TvxScrollWnd in
    // wrapper. Don't use the result while wrapper is null.
    TvxScrollWnd* Scroll() const { return static_cast<TvxScrollWnd*>(wrapper); }
    // A point in screen coordinates on the vertical bar's middle line, the given number of pixels
    // below its top. A small value lands on the upper arrow.
    TPoint VertCentre(int along) const
    {
        const TRect r = Scroll()->VertBarRect();
        return TPoint((r.Left + r.Right) / 2, r.Top + along);
    }

    // Members are destroyed in reverse order, so the skin manager, declared first, outlives the
    // window. The wrapper is a plain pointer that TearDown has to free.
    DemoManager demo;
    std::unique_ptr<ScrollTarget> target;
    TvxMainWnd* wrapper = nullptr;
};

} // namespace

TEST_F(ScrollBars, TheBarsTakeTheirRoomAndAnswerTheHitTest)
{
    RECT window{}, client{};
    GetWindowRect(target->wnd, &window);
    GetClientRect(target->wnd, &client);
    const int v = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYHSCROLL);
    EXPECT_TRUE(Scroll()->VertBar->Visible);
    EXPECT_TRUE(Scroll()->HorzBar->Visible);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height left
    // after the edges and one bar of the system's size are taken off.
    EXPECT_EQ(window.right - window.left - Scroll()->LeftEdge - Scroll()->RightEdge - v, client.right);
    EXPECT_EQ(window.bottom - window.top - Scroll()->TopEdge - Scroll()->BottomEdge - h, client.bottom);

    const TPoint onBar = VertCentre(40);
    EXPECT_EQ(HTVSCROLL, SendMessageA(target->wnd, WM_NCHITTEST, 0, MAKELPARAM(onBar.X, onBar.Y)));
    const TRect horz = Scroll()->HorzBarRect();
    EXPECT_EQ(HTHSCROLL, SendMessageA(target->wnd, WM_NCHITTEST, 0, MAKELPARAM(horz.Left + 30, horz.Top + 2)));
    // The point lies just past the end of the horizontal bar and below the vertical one, in the
    // box that belongs to neither.
    EXPECT_EQ(HTBOTTOMRIGHT, SendMessageA(target->wnd, WM_NCHITTEST, 0, MAKELPARAM(horz.Right + 2, horz.Top + 2)))
        << "a top-level window's corner box is its size grip";
    // The same point answered HTVSCROLL above, so only the disabling of the bar can change the
    // result.
    EnableScrollBar(target->wnd, SB_VERT, ESB_DISABLE_BOTH);
    EXPECT_EQ(HTNOWHERE, SendMessageA(target->wnd, WM_NCHITTEST, 0, MAKELPARAM(onBar.X, onBar.Y)))
        << "a disabled bar takes no input";
}

TEST_F(ScrollBars, AWindowTooLowForTheBarGetsNone)
{
    // The height leaves 8 pixels between the top and bottom edges. The client area must get all 8
    // once the horizontal bar is dropped.
    SetWindowPos(target->wnd, nullptr, 0, 0, 300, Scroll()->TopEdge + Scroll()->BottomEdge + 8,
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(Scroll()->HorzBar->Visible);
    RECT client{};
    GetClientRect(target->wnd, &client);
    EXPECT_EQ(8, client.bottom) << "no room is reserved for a bar that does not fit";
}

TEST_F(ScrollBars, SkinnedBarsPaintAndTheStandardOnesComeBack)
{
    // The reference picture needs the window without its wrapper, so the lambda frees it, paints
    // and takes the picture, then attaches a new one for the rest of the test. Pointers to the old
    // wrapper are invalid after this.
    const WindowPicture standard = [&] {
        TvxMainWnd* w = wrapper;
        wrapper = nullptr;
        w->Free();
        RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        const WindowPicture p = FramePicture(target->wnd);
        wrapper = New<TvxScrollWnd>(target->wnd, nullptr, demo.manager.get(), "EDIT", true);
        return p;
    }();
    // RDW_UPDATENOW makes the window paint before the call returns, so the picture doesn't show
    // what the unwrapped window had drawn.
    RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture skinned = FramePicture(target->wnd);
    const TRect vert = Scroll()->VertBarRect();
    RECT wr{};
    GetWindowRect(target->wnd, &wr);
    // Bar rectangles are in screen coordinates and pictures count from the window's corner, so the
    // window's origin is subtracted before each lookup.
    const int x = (vert.Left + vert.Right) / 2 - wr.left, y = (vert.Top + vert.Bottom) / 2 - wr.top;
    int differing = 0;
    // One column down the middle of the bar is compared. More than half of its rows must differ,
    // so a few changed pixels don't pass for a skinned bar.
    for (int yy = vert.Top - wr.top; yy < vert.Bottom - wr.top; ++yy)
        differing += skinned.At(x, yy) != standard.At(x, yy);
    EXPECT_GT(differing, (vert.Bottom - vert.Top) / 2) << "the vertical bar is painted from the skin";
    EXPECT_NE(skinned.At(x, y), 0u);

    // This detaches through UnlinkScrollWnd, where the picture above was taken after Free.
    // Clearing the member first keeps TearDown from freeing the wrapper again.
    TvxMainWnd* w = wrapper;
    wrapper = nullptr;
    UnlinkScrollWnd(target->wnd, true, true, w);
    RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(FramePicture(target->wnd) == standard) << "letting go gives back the standard bars exactly";
}

TEST_F(ScrollBars, ThumbIsDrawnWhereTheHitTestFindsIt)
{
    // Position 400 is 300 past nMin out of 900 possible steps, a third of the way down. A thumb
    // clear of both ends shows an offset error that the start position would hide.
    SetScroll(SB_VERT, 100, 1099, 100, 400);
    Scroll()->RefreshScrollInfo(false);
    RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture rest = FramePicture(target->wnd);
    // The same bar with its thumb hot: only the thumb changes.
    ScrollTracking.HotWindow = target->wnd;
    // The hover state is global, so it can be set by hand without a mouse: bar 1 is the vertical
    // one, part 5 the thumb. It is reset after the picture so that no hover carries over into
    // later painting or tests.
    ScrollTracking.HoverBar = 1;
    ScrollTracking.HoverPart = 5;
    Scroll()->PaintBars(target->wnd, 0, 0, -1, nullptr);
    const WindowPicture hot = FramePicture(target->wnd);
    ScrollTracking = TvxScrollTracking{};

    const TRect vert = Scroll()->VertBarRect();
    RECT wr{};
    GetWindowRect(target->wnd, &wr);
    const int x = (vert.Left + vert.Right) / 2 - wr.left;
    // The first and last rows that differ between the two pictures mark the painted thumb. They
    // must lie within pos to pos + length - 1, the range CalcThumb gives once it is shifted to
    // window coordinates.
    int first = -1, last = -1;
    for (int y = vert.Top - wr.top; y < vert.Bottom - wr.top; ++y)
        if (rest.At(x, y) != hot.At(x, y)) {
            if (first < 0)
                first = y;
            last = y;
        }
    int length = 0, pos = 0;
    CalcThumb(Scroll()->VertBar, vert, length, pos);
    ASSERT_GE(first, 0) << "the hot thumb looks different";
    EXPECT_GE(first, pos - wr.top);
    EXPECT_LE(last, pos - wr.top + length - 1);
    // The middle of the changed rows, shifted back to the screen, must hit part 5. This ties
    // painting and hit test together without relying on CalcThumb's numbers.
    EXPECT_EQ(5, ScrollBarHitTest(Scroll()->VertBar, vert, TPoint(vert.Left + 2, wr.top + (first + last) / 2)));
}

TEST_F(ScrollBars, ClickingAnArrowStepsOnceThenRepeatsAndEnds)
{
    MouseInput input;
    const TRect vert = Scroll()->VertBarRect();
    const TPoint arrow((vert.Left + vert.Right) / 2, vert.Bottom - 5);
    input.MoveTo(arrow);
    input.Press();
    // The limit of 30000 only bounds a failure, as the wait ends once the condition holds. Four
    // steps are the first one plus three repeats.
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_LINEDOWN) >= 1; }, 30000));
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_LINEDOWN) >= 4; }, 30000))
        << "then repeated while the pointer stays on the arrow";
    // One step at once, the next only after the delay: judged by the arrival
    // stamps, since on a busy machine the test may look only after the repeat
    // has begun.
    EXPECT_GE(target->Gap(WM_VSCROLL, SB_LINEDOWN), 280) << "the repeat waits 300 ms";
    input.Release();
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_ENDSCROLL) >= 1; }, 30000));
    EXPECT_EQ(0, target->LastPos(WM_VSCROLL, SB_ENDSCROLL)) << "an arrow's end has position 0";
    // The count is taken after SB_ENDSCROLL. The predicate below is never true, so the call just
    // handles messages for 200 ms, in which no further step may arrive.
    const int steps = target->Count(WM_VSCROLL, SB_LINEDOWN);
    driver::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(steps, target->Count(WM_VSCROLL, SB_LINEDOWN));
    // KillTimer succeeds only for a timer that exists, so a false result proves that none was
    // left.
    EXPECT_FALSE(KillTimer(target->wnd, RepeatTimerId)) << "the repeat timer is gone";
}

// The window repaints its frame while it takes the first step of a press:
// both bars are the skin's there and then, not the system's.
TEST_F(ScrollBars, AFrameRepaintedDuringTheFirstStepShowsTheSkinnedBars)
{
    RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture calm = FramePicture(target->wnd);
    WindowPicture during;
    // This runs inside the handling of the scroll message, while the press is still in progress.
    // The check of during.width limits it to the first step, as later ones find the picture
    // already taken.
    target->onScroll = [&](UINT msg, int code) {
        if (msg == WM_VSCROLL && code == SB_LINEUP && during.width == 0) {
            RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            during = FramePicture(target->wnd);
        }
    };
    MouseInput input;
    input.MoveTo(VertCentre(4));
    input.Press();
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_LINEUP) >= 1; }, 30000));
    input.Release();
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_ENDSCROLL) >= 1; }, 30000));
    // The callback holds references to locals of this test, so it is removed before they go out of
    // scope.
    target->onScroll = nullptr;
    // Equal widths show that the callback took its picture, and that the same coordinates can be
    // used in both.
    ASSERT_EQ(calm.width, during.width);
    // The horizontal bar, neither pressed nor hot, looks as before the press.
    RECT wr{};
    GetWindowRect(target->wnd, &wr);
    const TRect horz = Scroll()->HorzBarRect();
    int differ = 0;
    for (int y = horz.Top - wr.top; y < horz.Bottom - wr.top; ++y)
        for (int x = horz.Left - wr.left; x < horz.Right - wr.left; ++x)
            differ += calm.At(x, y) != during.At(x, y);
    EXPECT_EQ(0, differ) << "pixels of the horizontal bar painted by the system during the step";
}

TEST_F(ScrollBars, AShortClickLeavesNoTimerBehind)
{
    MouseInput input;
    const TRect vert = Scroll()->VertBarRect();
    input.MoveTo(TPoint((vert.Left + vert.Right) / 2, vert.Top + 5));
    input.Press();
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_LINEUP) >= 1; }, 30000));
    input.Release();
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_ENDSCROLL) >= 1; }, 30000));
    // Waiting 450 ms outlasts the 300 ms delay, so a delay timer left over from the click would
    // have fired by now and started the repeat. Both timers are checked for that reason.
    driver::PumpUntil([] { return false; }, 450);
    EXPECT_FALSE(KillTimer(target->wnd, RepeatDelayTimerId)) << "the delay timer of a short click is gone";
    EXPECT_FALSE(KillTimer(target->wnd, RepeatTimerId)) << "and never started the repeat";
}

TEST_F(ScrollBars, DraggingTheThumbTracksFromNMinToTheLastPosition)
{
    MouseInput input;
    const TRect vert = Scroll()->VertBarRect();
    int length = 0, pos = 0;
    CalcThumb(Scroll()->VertBar, vert, length, pos);
    const int x = (vert.Left + vert.Right) / 2;
    // The press lands on the middle of the thumb. CalcThumb was given a screen rectangle, so pos
    // is a screen coordinate and needs no conversion.
    input.MoveTo(TPoint(x, pos + length / 2));
    input.Press();
    // The drag must have begun before the pointer moves, or the first moves would not count as
    // tracking.
    ASSERT_TRUE(driver::PumpUntil([&] { return Scroll()->ThumbTracking; }, 30000));
    // Small steps with messages handled in between give the window a series of positions rather
    // than one jump. The path runs past the bar's end to show that the position stops at the last
    // one, 1099 - 100 + 1 = 1000.
    for (int y = pos + length / 2; y <= vert.Bottom + 40; y += 15) {
        input.MoveTo(TPoint(x, y));
        driver::PumpUntil([] { return false; }, 20);
    }
    input.MoveTo(TPoint(x, vert.Bottom + 60));
    driver::PumpUntil([] { return false; }, 60);
    input.Release();
    ASSERT_TRUE(driver::PumpUntil([&] { return target->Count(WM_VSCROLL, SB_ENDSCROLL) >= 1; }, 30000));
    const std::vector<int> track = target->Positions(WM_VSCROLL, SB_THUMBTRACK);
    // An empty list has to end the test here, because track.back() below needs at least one
    // element.
    ASSERT_FALSE(track.empty());
    for (std::size_t i = 1; i < track.size(); ++i)
        EXPECT_NE(track[i - 1], track[i]) << "sent only when the position changes";
    for (int p : track)
        EXPECT_GE(p, 100) << "positions count from nMin";
    EXPECT_EQ(1000, track.back()) << "the track's end is nMax - nPage + 1";
    EXPECT_EQ(1000, target->LastPos(WM_VSCROLL, SB_THUMBPOSITION));
    EXPECT_EQ(1000, target->LastPos(WM_VSCROLL, SB_ENDSCROLL));
    EXPECT_FALSE(Scroll()->ThumbTracking);
}

TEST_F(ScrollBars, AWindowThatScrollsItselfGetsTheFullPosition)
{
    target->scrollsItself = true;
    // The range is this large so that 150000 is a valid position yet doesn't fit in 16 bits, where
    // it would be cut to 150000 - 2 * 65536 = 18928.
    SetScroll(SB_VERT, 0, 199999, 100, 0);
    Scroll()->RefreshScrollInfo(false);
    SendScrollCommand(target->wnd, WM_VSCROLL, SB_THUMBTRACK, 150000);
    EXPECT_EQ(150000, target->LastPos(WM_VSCROLL, SB_THUMBTRACK)) << "in LParam, beyond the 16 bits of WParam";
    EXPECT_EQ(0, GetScrollPos(target->wnd, SB_VERT)) << "its scroll information is left alone";
    target->scrollsItself = false;
    // The same command is sent with only the flag changed, so the stored position, 0 before and
    // 150000 now, depends on that flag alone.
    SendScrollCommand(target->wnd, WM_VSCROLL, SB_THUMBTRACK, 150000);
    EXPECT_EQ(150000, GetScrollPos(target->wnd, SB_VERT)) << "others have the position stored first";
}

TEST_F(ScrollBars, HoverFollowsThePointerAndStops)
{
    MouseInput input;
    const TRect vert = Scroll()->VertBarRect();
    input.MoveTo(TPoint((vert.Left + vert.Right) / 2, vert.Top + 4));
    // Each wait has to see its state before the pointer moves on: first the upper arrow, part 0,
    // then the lower one, part 1, then no bar at all, -1.
    ASSERT_TRUE(driver::PumpUntil([] { return ScrollTracking.HoverBar == 1 && ScrollTracking.HoverPart == 0; }, 30000));
    EXPECT_EQ(target->wnd, ScrollTracking.HotWindow);
    input.MoveTo(TPoint((vert.Left + vert.Right) / 2, vert.Bottom - 4));
    ASSERT_TRUE(driver::PumpUntil([] { return ScrollTracking.HoverPart == 1; }, 30000));
    input.MoveTo(TPoint(vert.Left - 60, vert.Top + 40));
    ASSERT_TRUE(driver::PumpUntil([] { return ScrollTracking.HoverBar == -1; }, 30000));
    EXPECT_FALSE(KillTimer(target->wnd, HoverTimerId)) << "the hover timer stops when the pointer leaves";
}

TEST_F(ScrollBars, HoverMovesWithThePointerToTheSameBarOfAnotherWindow)
{
    // The second window starts at 520, to the right of the first, which ends at 200 + 300 = 500,
    // so neither covers the other's bar.
    ScrollTarget other(520, 150, 300, 200);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 999, 100, 0, 0};
    SetScrollInfo(other.wnd, SB_VERT, &si, TRUE);
    TvxMainWnd* second = New<TvxScrollWnd>(other.wnd, nullptr, demo.manager.get(), "EDIT", true);
    // Declared after the window, so it runs first: the wrapper is freed before its window is
    // destroyed, also when an ASSERT leaves the test early.
    TScopeExit freeSecond([&] { second->Free(); });
    auto* otherScroll = static_cast<TvxScrollWnd*>(second);
    RedrawWindow(target->wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture calm = FramePicture(target->wnd);

    MouseInput input;
    input.MoveTo(VertCentre(4));
    ASSERT_TRUE(driver::PumpUntil(
        [&] { return ScrollTracking.HotWindow == target->wnd && ScrollTracking.HoverPart == 0; }, 30000));
    // The pointer reaches the other window's bar before the first window's
    // hover timer has run again.
    const TRect otherBar = otherScroll->VertBarRect();
    const TPoint onOther((otherBar.Left + otherBar.Right) / 2, otherBar.Top + 4);
    // The message goes straight to the other window without a message loop in between, so the
    // first window's WM_TIMER can't be dispatched first. Bar and part are the same in both
    // windows, vertical and upper arrow, so only the window and its rectangle tell them apart.
    SetCursorPos(onOther.X, onOther.Y);
    SendMessageA(other.wnd, WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(onOther.X, onOther.Y));
    EXPECT_TRUE(ScrollTracking.HoverBarRect == otherBar) << "hover follows the other window's bar";
    input.MoveTo(TPoint(onOther.X, otherBar.Bottom - 4));
    EXPECT_TRUE(driver::PumpUntil(
        [&] { return ScrollTracking.HotWindow == other.wnd && ScrollTracking.HoverPart == 1; }, 30000))
        << "the other window's hover timer follows the pointer along its bar";
    // Pending messages, repaints among them, are handled before the picture of the first window is
    // compared with the one taken before any hover.
    Application->ProcessMessages();
    EXPECT_TRUE(FramePicture(target->wnd) == calm) << "the bar left behind shows no hot part";
    // A point 300 below the bar's top is beneath both windows, which are 200 high. Waiting for -1
    // ends the hover while both windows still exist, so the global state isn't left pointing at
    // one of them.
    input.MoveTo(TPoint(onOther.X - 400, otherBar.Top + 300));
    ASSERT_TRUE(driver::PumpUntil([] { return ScrollTracking.HoverBar == -1; }, 30000));
}
