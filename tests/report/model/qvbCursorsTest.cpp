#include <gtest/gtest.h>
#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbCursors.h"

// The library's own cursors are the screen's from start-up on, each with
// the hot spot of its picture; taking one away gives the arrow back.
TEST(ReportCursors, InstalledFromTheProgramsResources)
{
    struct Case {
        TCursor number;
        DWORD hotX, hotY;
    };
    HICON arrow = Screen->Cursors(crArrow);
    for (const Case& c : {Case{crHand, 5, 0}, Case{crZoom, 6, 6}, Case{crFormat, 0, 0}}) {
        HICON cursor = Screen->Cursors(c.number);
        ASSERT_NE(cursor, arrow) << "cursor " << c.number << " is not installed";
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, c.hotX) << "cursor " << c.number;
        EXPECT_EQ(info.yHotspot, c.hotY) << "cursor " << c.number;
        DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
    }
    HICON hand = Screen->Cursors(crHand);
    Screen->SetCursors(crHand, nullptr);
    EXPECT_EQ(Screen->Cursors(crHand), arrow);
    Screen->SetCursors(crHand, hand);
    EXPECT_EQ(Screen->Cursors(crHand), hand);
}
