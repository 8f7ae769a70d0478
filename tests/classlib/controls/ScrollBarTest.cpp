// The class library's scroll bar: the platform's bar under it keeps the
// same range, page and position; the user's clicks and drags move Position
// and are told by OnScroll and OnChange.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ScrollBars.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"

namespace {

struct Heard : TObject {
    std::vector<std::pair<TScrollCode, int>> scrolls;
    int changes = 0;
    // The position comes by reference; it is recorded and left as it is, so the bar's own value
    // stands.
    void Scroll(TObject*, TScrollCode code, int& pos) { scrolls.emplace_back(code, pos); }
    void Change(TObject*) { ++changes; }
};

// SB_CTL says that the handle is the scroll bar itself, not a window with a bar at its edge. The
// size must be set before the call.
SCROLLINFO BarInfo(HWND bar)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(bar, SB_CTL, &si);
    return si;
}

// The members are made in the order they stand: the form must come before the bar it owns. The
// destructor's body runs before heard is destroyed, so the handlers' target outlives the form.
struct BarForm {
    TForm* form = TCustomForm::Create<TForm>(Application);
    TScrollBar* bar = new TScrollBar(form);
    Heard heard;
    BarForm()
    {
        form->SetBounds(100, 100, 320, 120);
        bar->SetBounds(10, 10, 240, GetSystemMetrics(SM_CYHSCROLL));
        bar->SetParent(form);
        bar->OnScroll = TScrollEvent(&heard, &Heard::Scroll);
        bar->OnChange = TNotifyEvent(&heard, &Heard::Change);
        form->Show();
    }
    ~BarForm() { form->Free(); }
};

TEST(ScrollBar, TheSystemBarHoldsTheControlsValues)
{
    BarForm f;
    f.bar->SetParams(30, 10, 90);
    f.bar->SetPageSize(20);
    SCROLLINFO si = BarInfo(f.bar->Handle());
    EXPECT_EQ(10, si.nMin);
    EXPECT_EQ(90, si.nMax);
    EXPECT_EQ(20u, si.nPage);
    EXPECT_EQ(30, si.nPos);
    EXPECT_EQ(1, f.heard.changes) << "only the position's move is a change";

    // The highest position is the maximum less the page plus one: 90 - 20 + 1 = 71, where the page
    // covers 71 to 90.
    struct Case {
        int position, expected;
        const char* what;
    } cases[] = {
        {5, 10, "below the range: its start"},
        {200, 71, "past the range: one page before its end, as the system's bar"},
        {50, 50, "inside"},
    };
    for (const Case& c : cases) {
        f.bar->SetPosition(c.position);
        EXPECT_EQ(c.expected, f.bar->Position()) << c.what;
        EXPECT_EQ(c.expected, BarInfo(f.bar->Handle()).nPos) << c.what;
    }
    // The minimum 50 lies above the maximum 40. The position 0 in the same call must not be taken
    // either, so the 50 of the last case remains.
    EXPECT_THROW(f.bar->SetParams(0, 50, 40), EInvalidOperation);
    EXPECT_EQ(50, f.bar->Position()) << "a refused range changes nothing";

    // The handle is asked for anew in each check below, since turning the bar replaces its window.
    f.bar->SetKind(sbVertical);
    EXPECT_EQ(240, f.bar->Height()) << "turned: width and height change places";
    EXPECT_TRUE(GetWindowLongA(f.bar->Handle(), GWL_STYLE) & SBS_VERT);
    EXPECT_EQ(50, BarInfo(f.bar->Handle()).nPos) << "the new window has the values";
}

TEST(ScrollBar, ClicksMoveThePositionAndAreTold)
{
    BarForm f;
    f.bar->SetParams(40, 0, 100);
    f.bar->SetSmallChange(3);
    f.bar->SetLargeChange(25);
    HWND bar = f.bar->Handle();
    const int arrow = GetSystemMetrics(SM_CXHSCROLL), y = f.bar->Height() / 2;
    // The rows build on one another: 40 + 3 = 43, 43 - 3 = 40, 40 + 25 = 65. The last click lands
    // five pixels before the right arrow, beyond the thumb.
    struct Case {
        int x;
        TScrollCode code;
        int expected;
        const char* what;
    } cases[] = {
        {240 - arrow / 2, scLineDown, 43, "the right arrow: one small step"},
        {arrow / 2, scLineUp, 40, "the left arrow back"},
        {235 - arrow, scPageDown, 65, "the track after the thumb: a large step"},
    };
    for (const Case& c : cases) {
        // Emptied for each click, so that the first and last codes checked below belong to this
        // one.
        f.heard.scrolls.clear();
        // The bar's own press loop ends at the button's release.
        PostMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(c.x, y));
        // Sending returns only when the press has been handled, so the release has to be in the
        // queue already.
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, y));
        EXPECT_EQ(c.expected, f.bar->Position()) << c.what;
        // Stops the test here, as front and back may not be called on an empty vector.
        ASSERT_FALSE(f.heard.scrolls.empty()) << c.what;
        EXPECT_EQ(c.code, f.heard.scrolls.front().first) << c.what;
        EXPECT_EQ(scEndScroll, f.heard.scrolls.back().first) << c.what;
    }
    EXPECT_EQ(65, BarInfo(bar).nPos);
}

} // namespace
