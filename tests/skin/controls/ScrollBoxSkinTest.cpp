// The skinned scroll box: its look kept in a cache (or painted plainly and
// kept nowhere), OnPaint drawing into it, its frame's styles, its printed
// picture, the background it gives its children, and scroll steps told
// before and after.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sScrollBox.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"

namespace {

// Each test starts with a shown form whose 180 by 140 box holds a button 600 high, so there is
// something to scroll. No skin is on until a test calls skin.Apply(), which lets one fixture serve
// the skinned and the unskinned checks.
class SkinScrollBox : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 320, 240);
        box = New<TsScrollBox>(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 180, 140);
        inner = new TButton(form);
        inner->SetParent(box);
        inner->SetBounds(10, 10, 60, 600);
        form->Show();
        Application->ProcessMessages();
    }
    // gtest calls TearDown before it destroys the fixture's members, so the form and its controls
    // go while the skin session is still there.
    void TearDown() override { form->Free(); }
    // The thickness of the left edge: the client origin in screen coordinates less the window's
    // left side. With the client at 102 and the window at 100 it gives 2. The tests use it for the
    // top edge as well, which holds while both are equally thick.
    int Frame() const
    {
        POINT client{0, 0};
        ClientToScreen(box->Handle(), &client);
        RECT window{};
        GetWindowRect(box->Handle(), &window);
        return client.x - window.left;
    }
    // RDW_FRAME takes in the non-client part and RDW_UPDATENOW paints before the call returns, so
    // pixels can be read straight afterwards; the pump then delivers what was posted meanwhile.
    void Redraw()
    {
        RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        Application->ProcessMessages();
    }

    DemoSkinSession skin{"xmlt-skin-scrollbox"};
    TForm* form = nullptr;
    TsScrollBox* box = nullptr;
    TButton* inner = nullptr;
};

struct Steps {
    int before = 0, after = 0;
    void Before(TObject*) { ++before; }
    void After(TObject*) { ++after; }
};

} // namespace

TEST_F(SkinScrollBox, TheFrameIsAnEdgeWithCtl3DAndALineWithout)
{
    EXPECT_TRUE(GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(GetWindowLongPtrA(box->Handle(), GWL_STYLE) & WS_BORDER);
    // The change makes the window anew, so the handle is asked for again in each check; one kept
    // from before would name a destroyed window.
    box->SetCtl3D(false);
    EXPECT_FALSE(GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLongPtrA(box->Handle(), GWL_STYLE) & WS_BORDER);
    EXPECT_EQ(inner, box->Controls(0)) << "the window made anew keeps its children";
}

TEST_F(SkinScrollBox, OnPaintDrawsIntoTheCacheTheClientAreaShows)
{
    skin.Apply();
    ASSERT_TRUE(box->SkinData()->IsSkinned());
    struct Painter {
        int b = 0;
        TBitmap* seen = nullptr;
        void Paint(TBitmap* bmp)
        {
            seen = bmp;
            bmp->Canvas()->Brush()->SetColor(clRed);
            bmp->Canvas()->FillRect(Rect(b + 100, b + 100, b + 120, b + 120));
        }
    } painter;
    // The cache covers the whole window, frame included, so client point 100 lies at 100 plus the
    // frame in it. The red square thus fills client pixels 100 to 119, and the pixel read at 110,
    // 110 is inside it, clear of the button.
    painter.b = Frame();
    box->OnPaint = TsPaintEvent(&painter, &Painter::Paint);
    box->SkinData()->BackgroundChanged = true;
    Redraw();
    EXPECT_EQ(box->SkinData()->CacheBitmap, painter.seen) << "the cache is handed over";
    HDC dc = GetDC(box->Handle());
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 110, 110)) << "what OnPaint drew shows in the client area";
    ReleaseDC(box->Handle(), dc);
    // The painter is a local, while the box lives until TearDown; a paint in between would call
    // into a dead object.
    box->OnPaint.Clear();
}

TEST_F(SkinScrollBox, APlainBoxKeepsNoCache)
{
    skin.Apply();
    // The three colour bytes differ, so a mix-up of red and blue would show in the pixel read
    // below.
    box->SetColor(TColor(0x336699));
    box->SkinData()->SetCustomColor(true);
    Redraw();
    EXPECT_EQ(nullptr, box->SkinData()->CacheBitmap) << "painted plainly and kept nowhere";
    HDC dc = GetDC(box->Handle());
    EXPECT_EQ(static_cast<COLORREF>(0x336699), GetPixel(dc, 120, 120)) << "in its own colour";
    ReleaseDC(box->Handle(), dc);
}

TEST_F(SkinScrollBox, ItsPrintedPictureIsWhatItShows)
{
    skin.Apply();
    ASSERT_TRUE(box->SkinData()->IsSkinned());
    Redraw();
    const WindowPicture shown = TakePicture(box->Handle(), true), printed = TakePicture(box->Handle(), false);
    // Window columns 0 to 99 are compared, which stays left of the vertical bar. With a frame of
    // 2, columns 2 to 76 are left out; the button covers 12 to 71 of them.
    int differing = 0;
    // The frame and the client area outside the child button and the bars.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < 100; ++x)
            if (x < Frame() || x >= Frame() + 75)
                differing += shown.At(x, y) != printed.At(x, y);
    EXPECT_EQ(0, differing);
}

TEST_F(SkinScrollBox, ChildrenAskForTheBackgroundInsideTheFrame)
{
    skin.Apply();
    Redraw();
    TsBackdropQuery query;
    QueryControlBackdrop(query, box, false);
    ASSERT_EQ(2, query.Kind) << "the cache answers";
    EXPECT_EQ(box->SkinData()->CacheBitmap, query.Bmp);
    // The bitmap starts at the window's corner, so the client origin lies one frame in from it,
    // both ways.
    EXPECT_EQ(Frame(), query.X);
    EXPECT_EQ(Frame(), query.Y);
}

TEST_F(SkinScrollBox, AScrollStepIsToldBeforeAndAfter)
{
    skin.Apply();
    ASSERT_NE(nullptr, box->Wrapper());
    Steps steps;
    box->OnBeforeScroll = TNotifyEvent(&steps, &Steps::Before);
    box->OnAfterScroll = TNotifyEvent(&steps, &Steps::After);
    // With tracking on, the content follows the thumb during the drag, so SB_THUMBTRACK moves it
    // without a closing SB_THUMBPOSITION.
    box->VertScrollBar()->SetTracking(true);
    SendScrollCommand(box->Handle(), WM_VSCROLL, SB_THUMBTRACK, 200);
    EXPECT_EQ(1, steps.before);
    EXPECT_EQ(1, steps.after);
    EXPECT_EQ(200, box->VertScrollBar()->Position());
    // The button stood at 10, and a scroll by 200 leaves it at 10 - 200 = -190.
    EXPECT_EQ(-190, inner->Top());
    box->OnBeforeScroll.Clear();
    box->OnAfterScroll.Clear();
}

// The skin link follows the box's messages without a skin too: disabled,
// the box is no longer hot or focused in its eyes.
TEST_F(SkinScrollBox, ItsLinkFollowsItWithoutASkinToo)
{
    ASSERT_FALSE(box->SkinData()->IsSkinned());
    // Both flags are set by hand, since neither the mouse nor the focus is on the box; disabling
    // it must then clear them.
    box->SkinData()->MouseInside = true;
    box->SkinData()->HasFocus = true;
    box->SetEnabled(false);
    EXPECT_FALSE(box->SkinData()->MouseInside);
    EXPECT_FALSE(box->SkinData()->HasFocus);
    box->SetEnabled(true);
}
