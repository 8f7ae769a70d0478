// The speed-button handler on a class-library speed button: painted from
// the demo skin through the button's WindowProc in every state, caption
// and glyph laid out by Layout, Margin and Spacing, clicks kept, and the
// button's own painting back when the skin is removed.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Buttons.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxSpeedButtonHandler.h"
#include "tests/skin/controls/GoldenPictures.h"
#include "StdControlHost.h"

namespace {

// Each test starts with a shown form, a 120 by 32 speed button on it and a skin link, but no
// handler. Attach is a separate step so that a test can first record the button's own painting and
// its WindowProc, to compare with after the skin has gone.
class SpeedHandler : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        button = New<TSpeedButton>(form);
        button->SetParent(form);
        button->SetBounds(20, 20, 120, 32);
        button->SetCaption("Открыть");
        button->OnClick = TNotifyEvent(this, &SpeedHandler::Clicked);
        data = new TsCommonData(button, true);
        form->Show();
    }
    void TearDown() override
    {
        // The handler goes first because it was given both the button and the link. The link was
        // made for the button, so it goes before the form, which owns the button and frees it.
        handler.reset();
        delete data;
        form->Free();
    }
    void Clicked(TObject*) { ++clicks; }
    // What the button painted where it stands on its form.
    WindowPicture Picture()
    {
        // The pixels are read from the form's DC at the button's Left and Top. RDW_UPDATENOW makes
        // the painting finish before the DC is read; with an invalidation alone the picture could
        // still show the previous state.
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC dc = GetDC(form->Handle());
        WindowPicture p = PictureFromDC(dc, button->Left(), button->Top(), button->Width(), button->Height());
        ReleaseDC(form->Handle(), dc);
        return p;
    }
    void Attach()
    {
        // reset builds the new handler before it deletes one already held, so call this only while
        // handler is empty, or two of them are on the button at once.
        handler.reset(new TvxSpeedButtonHandler(button, true, "SPEEDBUTTON", demo.manager.get(), data));
    }

    // Declared before the handler, so the manager outlives it even if TearDown does not get to
    // run.
    DemoManager demo;
    TForm* form = nullptr;
    TSpeedButton* button = nullptr;
    TsCommonData* data = nullptr;
    std::unique_ptr<TvxSpeedButtonHandler> handler;
    int clicks = 0;
};

void ExpectGolden(const WindowPicture& picture, const char* name)
{
    // An empty string means the picture matched; otherwise the text becomes the failure message.
    const String error = CompareWithGolden(picture, name);
    EXPECT_TRUE(error.empty()) << error;
}

} // namespace

TEST_F(SpeedHandler, StatesFromTheSkinAndTheButtonsOwnLookBack)
{
    const WindowPicture standard = Picture();
    const TWndMethod own = button->WindowProc();
    Attach();
    EXPECT_EQ(data->SkinSection(), String("SPEEDBUTTON"));
    EXPECT_EQ(SendSkinCommandTo(button, SKC_ISHANDLED, 0), 1);

    const WindowPicture normal = Picture();
    // The button covers 120 * 32 = 3840 pixels, so more than 500 is well beyond a changed edge or
    // two.
    EXPECT_GT(DifferingPixels(normal, standard), 500);
    ExpectGolden(normal, "speedbutton-normal");

    button->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(handler->State(), 1);
    const WindowPicture hot = Picture();
    ExpectGolden(hot, "speedbutton-hot");
    button->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(handler->State(), 0);

    button->SetState(bsDown);
    EXPECT_EQ(handler->State(), 2);
    const WindowPicture pressed = Picture();
    ExpectGolden(pressed, "speedbutton-pressed");
    // Let up before disabling, so the disabled picture is not taken of a button that is also down.
    button->SetState(bsUp);

    button->SetEnabled(false);
    const WindowPicture disabled = Picture();
    ExpectGolden(disabled, "speedbutton-disabled");
    button->SetEnabled(true);

    const WindowPicture* all[] = {&normal, &hot, &pressed, &disabled};
    // Six pairs in all. Matching its golden picture does not show that a state differs from the
    // others; this does.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GT(DifferingPixels(*all[i], *all[j]), 20) << i << " / " << j;

    // A click still reaches the program.
    button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(clicks, 1);

    // The skin goes: the WindowProc is the button's own again.
    SendSkinCommandTo(button, SKC_REMOVESKIN, reinterpret_cast<NativeInt>(demo.manager.get()));
    // Removing the skin only marks the handler as destroyed and puts the WindowProc back; the
    // object itself lives until the reset below.
    EXPECT_TRUE(handler->Destroyed);
    EXPECT_EQ(button->WindowProc().Raw(), own.Raw());
    EXPECT_EQ(DifferingPixels(Picture(), standard), 0);
    handler.reset();
    // Deleting a handler whose skin is already removed must not touch the WindowProc a second
    // time.
    EXPECT_EQ(button->WindowProc().Raw(), own.Raw());
}

TEST_F(SpeedHandler, CaptionAndGlyphLaidOutByLayoutMarginAndSpacing)
{
    Attach();
    data->PrepareCache();
    data->CacheBitmap->Canvas()->Font()->Assign(button->Font());
    const TSize t = handler->CaptionSize();
    // Every expected position below is worked out from this size, so the test stops here if there
    // is none.
    ASSERT_GT(t.cx, 0);
    const int W = 120, H = 32;

    // Without a glyph: centred, or at the margin; pressed moves across the layout.
    const struct {
        TButtonLayout layout;
        int margin;
        bool pressed;
        // With a caption of 50 x 13, say, the centred place is (120 - 50) / 2 = 35 and (32 - 13) /
        // 2 = 9, and pressed it is 36, 10. With margin 5 on the left, pressing leaves left at 5
        // and moves only top to 10; on the right, left is 120 - 5 - 50 = 65.
        int left, top;
    } plain[] = {
        {blGlyphLeft, -1, false, (W - t.cx) / 2, (H - t.cy) / 2},
        {blGlyphLeft, -1, true, 1 + (W - t.cx) / 2, 1 + (H - t.cy) / 2},
        {blGlyphLeft, 5, true, 5, 1 + (H - t.cy) / 2},
        {blGlyphRight, 5, false, W - 5 - t.cx, (H - t.cy) / 2},
        {blGlyphTop, 3, true, 1 + (W - t.cx) / 2, 3},
        {blGlyphBottom, 3, false, (W - t.cx) / 2, H - 3 - t.cy},
    };
    for (const auto& c : plain) {
        button->SetLayout(c.layout);
        button->SetMargin(c.margin);
        button->SetState(c.pressed ? bsDown : bsUp);
        const TRect r = handler->CaptionRect();
        EXPECT_EQ(r.Left, c.left) << int(c.layout) << "/" << c.margin << "/" << c.pressed;
        EXPECT_EQ(r.Top, c.top) << int(c.layout) << "/" << c.margin << "/" << c.pressed;
        EXPECT_EQ(r.Width(), t.cx);
    }
    button->SetState(bsUp);

    // A 16 x 16 glyph in two frames left of the caption: the group centred.
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(32, 16);
    button->SetGlyph(&glyph);
    button->SetNumGlyphs(2);
    button->SetLayout(blGlyphLeft);
    button->SetMargin(-1);
    button->SetSpacing(4);
    EXPECT_EQ(handler->GlyphWidth(), 16);
    const TRect g = handler->GlyphRect();
    // For a caption 50 wide the group takes 16 + 4 + 50 = 70, so the glyph starts at 25 and the
    // caption at 25 + 16 + 4 = 45.
    EXPECT_EQ(g.Left, (W - (16 + 4 + t.cx)) / 2);
    EXPECT_EQ(g.Top, (H - 16) / 2);
    EXPECT_EQ(handler->CaptionRect().Left, g.Right + 4);
    // Without a caption the spacing is left out.
    button->SetCaption("");
    // (120 - 16) / 2 = 52; a spacing of 4 still counted in would give 50.
    EXPECT_EQ(handler->GlyphRect().Left, (W - 16) / 2);
    // A long caption wraps at 255 pixels.
    button->SetCaption("Очень длинная подпись кнопки, которая не помещается в одну строку шириной 255 точек");
    const TSize wrapped = handler->CaptionSize();
    EXPECT_LE(wrapped.cx, 255);
    // More height than the one-line caption proves that the text was broken into lines and not
    // just cut at the limit.
    EXPECT_GT(wrapped.cy, t.cy);
}
