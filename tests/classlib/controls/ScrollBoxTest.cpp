// A scroll box with a child placed beyond its client area, on a shown form.
#include <memory>

#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"

namespace {

struct ScrollBoxFixture : ::testing::Test {
    void SetUp() override
    {
        form = new TForm(nullptr);
        form->SetBounds(50, 50, 400, 300);
        box = new TScrollBox(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 200, 150);
        edit = new TEdit(form);
        edit->SetParent(box);
        edit->SetBounds(20, 400, 120, 24); // far below the client area
        form->Show();
    }
    void TearDown() override { form->Free(); }

    // Where the system has the child window, in the box's client coordinates.
    POINT WindowPlace() const
    {
        RECT r;
        GetWindowRect(edit->Handle(), &r);
        POINT p{r.left, r.top};
        ScreenToClient(box->Handle(), &p);
        return p;
    }

    TForm* form = nullptr;
    TScrollBox* box = nullptr;
    TEdit* edit = nullptr;
};

} // namespace

TEST_F(ScrollBoxFixture, RangeFollowsTheChildAndOnlyTheNeededBarShows)
{
    EXPECT_EQ(box->VertScrollBar()->Range(), 424);
    EXPECT_EQ(box->HorzScrollBar()->Range(), 140);
    EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
    EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(box->Handle(), SB_VERT, &info));
    EXPECT_EQ(info.nMax, 423);
    EXPECT_EQ(static_cast<int>(info.nPage), box->ClientHeight());

    // Moving the child moves the range; pulling it inside hides the bar.
    edit->SetTop(500);
    EXPECT_EQ(box->VertScrollBar()->Range(), 524);
    edit->SetTop(10);
    EXPECT_EQ(box->VertScrollBar()->Range(), 34);
    EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
}

TEST_F(ScrollBoxFixture, PositionMovesTheChildByTheDifference)
{
    TControlScrollBar* bar = box->VertScrollBar();
    bar->SetPosition(100);
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_EQ(edit->Top(), 300);
    EXPECT_EQ(WindowPlace().y, 300);
    EXPECT_EQ(GetScrollPos(box->Handle(), SB_VERT), 100);
    bar->SetPosition(40);
    EXPECT_EQ(edit->Top(), 360);
    // Past the end it stops where the child's bottom meets the client's.
    bar->SetPosition(10000);
    EXPECT_EQ(bar->Position(), 424 - box->ClientHeight());
    EXPECT_EQ(edit->Top() + edit->Height(), box->ClientHeight());
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(edit->Top(), 400);
    // The range stays measured from the unscrolled origin.
    bar->SetPosition(100);
    EXPECT_EQ(bar->Range(), 424);
}

TEST_F(ScrollBoxFixture, ScrollMessagesOfTheWindowsBar)
{
    TControlScrollBar* bar = box->VertScrollBar();
    bar->SetIncrement(10);
    const int page = box->ClientHeight();
    const int last = 424 - page;
    struct Case {
        WPARAM code;
        int expected;
    } cases[] = {
        {SB_LINEDOWN, 10}, {SB_LINEDOWN, 20}, {SB_LINEUP, 10},   {SB_PAGEDOWN, std::min(10 + page, last)},
        {SB_BOTTOM, last}, {SB_PAGEUP, std::max(last - page, 0)}, {SB_TOP, 0}, {SB_LINEUP, 0},
    };
    for (const Case& c : cases) {
        SendMessageA(box->Handle(), WM_VSCROLL, c.code, 0);
        EXPECT_EQ(bar->Position(), c.expected) << "code " << c.code;
        EXPECT_EQ(edit->Top(), 400 - c.expected) << "code " << c.code;
    }

    // Dragging the thumb scrolls only with Tracking; letting it go always.
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = 50;
    SetScrollInfo(box->Handle(), SB_VERT, &info, FALSE);
    SendMessageA(box->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0);
    EXPECT_EQ(bar->Position(), 0);
    bar->SetTracking(true);
    info.nPos = 50;
    SetScrollInfo(box->Handle(), SB_VERT, &info, FALSE);
    SendMessageA(box->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0);
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_EQ(edit->Top(), 350);
}

// A form that scrolls itself, with its content placed before its window is
// made: the bar is there from the first show, with the content's range.
TEST(AutoScrollForm, ContentPlacedBeforeTheWindowGetsItsBarAtTheFirstShow)
{
    auto* form = new TForm(nullptr);
    form->SetBounds(50, 50, 400, 300);
    form->SetAutoScroll(true);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(20, 500, 120, 24);
    form->Show();
    EXPECT_TRUE(GetWindowLongPtrA(form->Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongPtrA(form->Handle(), GWL_STYLE) & WS_HSCROLL);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    ASSERT_TRUE(GetScrollInfo(form->Handle(), SB_VERT, &si));
    EXPECT_EQ(524 - 1, si.nMax);
    SendMessageA(form->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(500 - form->VertScrollBar()->Increment(), edit->Top()) << "and it scrolls";
    form->Free();
}
