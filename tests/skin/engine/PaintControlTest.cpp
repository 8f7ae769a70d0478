// A control painted into a bitmap with its windowed children (as the form
// animations take their pictures), a hidden one replaced by what lies
// behind it, and a control placed just after another in their parent.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sVclUtils.h"

namespace {

// Holds a shown form with two edits: the one under test at (20, 30), and a second one at (200,
// 100) that takes the focus. The form owns both edits, so freeing it in TearDown releases them
// too.
class PaintControl : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 160);
        // A TColor keeps red in its low byte, so this is R 0x99, G 0x66, B 0x33, the value the
        // tests expect back from GetPixel.
        form->SetColor(static_cast<TColor>(0x00336699));
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(20, 30, 120, 22);
        edit->SetText("Текст правки");
        auto* focus = new TEdit(form); // the caret is elsewhere
        focus->SetParent(form);
        focus->SetBounds(200, 100, 40, 22);
        form->Show();
        // The focus is moved only once the form is shown. The messages are then processed so that
        // pending painting is done before a test reads pixels from the screen.
        focus->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override { form->Free(); }
    // GetPixel gives no alpha, only 0x00BBGGRR. A test that needs the alpha reads the row itself.
    static COLORREF At(TBitmap* bmp, int x, int y) { return GetPixel(bmp->Canvas()->Handle(), x, y); }

    TForm* form = nullptr;
    TEdit* edit = nullptr;
};

// What the window shows, read from its own DC.
std::unique_ptr<TBitmap> Shown(HWND wnd, int w, int h)
{
    // A window DC starts at the window's corner, borders included, so (0, 0) here matches the
    // control's Left and Top in its parent.
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(w, h));
    HDC dc = GetWindowDC(wnd);
    BitBlt(bmp->Canvas()->Handle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, dc);
    return bmp;
}

} // namespace

TEST_F(PaintControl, AFormIsPaintedWithItsChildren)
{
    // The picture takes in the caption and borders, so it is sized from the window rectangle and
    // not from the client area.
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(w, h));
    PaintControlToBitmap(bmp.get(), form, 0, 0);
    // The client area's place within the window. It is added to the edit's Left and Top below,
    // because those count from the client corner.
    TRect client;
    ClientRectInWindow(form->Handle(), client);
    EXPECT_EQ(RGB(0x99, 0x66, 0x33), At(bmp.get(), client.Left + 5, client.Top + 5)) << "the form's colour";
    // The edit, at its place in the form's client area, as it shows itself.
    auto shown = Shown(edit->Handle(), edit->Width(), edit->Height());
    // Differences are counted over all 120 x 22 pixels, so a mismatch gives one failure with its
    // extent and not thousands of messages.
    int differing = 0;
    for (int y = 0; y < edit->Height(); ++y)
        for (int x = 0; x < edit->Width(); ++x)
            differing += At(bmp.get(), client.Left + edit->Left() + x, client.Top + edit->Top() + y) !=
                         At(shown.get(), x, y);
    EXPECT_EQ(0, differing) << "the edit painted into the picture";
}

TEST_F(PaintControl, AHiddenChildGivesWhatLiesBehindIt)
{
    edit->SetVisible(false);
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(200, 100));
    // White differs from the form's colour, so a pixel that was not painted can be told from one
    // that was.
    FillRect32(bmp.get(), TRect{0, 0, 200, 100}, clWhite, 255);
    PaintControlToBitmap(bmp.get(), edit, 10, 20);
    EXPECT_EQ(RGB(0x99, 0x66, 0x33), At(bmp.get(), 10, 20)) << "the parent's colour in its place";
    // The edit is 120 x 22, so its last pixel falls on (129, 41), and x = 130 is the first column
    // that must stay white.
    EXPECT_EQ(RGB(0x99, 0x66, 0x33), At(bmp.get(), 10 + edit->Width() - 1, 20 + edit->Height() - 1));
    EXPECT_EQ(RGB(255, 255, 255), At(bmp.get(), 10 + edit->Width(), 20)) << "nothing beside it";
}

TEST_F(PaintControl, AnExtendedBorderMakesTheClientOpaque)
{
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(400, 260));
    // The alpha starts at 0 everywhere, so 255 can only come from the painting.
    FillRect32(bmp.get(), TRect{0, 0, 400, 260}, clBlack, 0);
    const TsBorderOffsets border{12, 30};
    PaintControlToBitmap(bmp.get(), form, 0, 0, &border);
    // Reads the top byte of a 32-bit pixel, which is its alpha.
    auto alpha = [&](int x, int y) { return static_cast<std::uint32_t*>(bmp->ScanLine(y))[x] >> 24; };
    EXPECT_EQ(255u, alpha(12, 30)) << "the client's corner";
    EXPECT_EQ(255u, alpha(12 + form->ClientWidth() - 1, 30 + form->ClientHeight() - 1));
    EXPECT_EQ(0u, alpha(5, 5)) << "outside the client";
}

TEST(PlaceControl, PlaceControlAfterPutsTheControlJustAfterTheForm)
{
    auto* host = TCustomForm::Create<TForm>(Application);
    host->Show();
    TEdit* edits[3];
    // The reference to the pointer lets the loop fill the array itself.
    for (auto*& e : edits) {
        e = new TEdit(host);
        e->SetParent(host);
    }
    // Controls: 0, 1, 2.
    PlaceControlAfter(edits[0], edits[2]);
    EXPECT_EQ(edits[2], host->Controls(1));
    EXPECT_EQ(edits[0], host->Controls(2));
    // The order was 1, 2, 0 after the first call and becomes 1, 0, 2 here.
    PlaceControlAfter(edits[0], edits[1]);
    EXPECT_EQ(edits[1], host->Controls(0));
    EXPECT_EQ(edits[0], host->Controls(1));
    // The window lies just above the one it follows.
    EXPECT_EQ(edits[1]->Handle(), GetWindow(edits[0]->Handle(), GW_HWNDNEXT));
    auto* elsewhere = TCustomForm::Create<TForm>(Application);
    // The edit stands at index 1 before this call and must still be there after it.
    PlaceControlAfter(edits[0], elsewhere);
    EXPECT_EQ(edits[0], host->Controls(1)) << "a form of another parent changes nothing";
    elsewhere->Free();
    host->Free();
}
