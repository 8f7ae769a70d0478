// The internal skin message between windows and controls: how it is sent,
// what an answer looks like, and what stays when nobody answers; and the
// backdrop question built on it.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// Answers the way a skinned control does; remembers what came in.
template <class Base>
class Answering : public Base {
public:
    explicit Answering(TComponent* owner) : Base(owner) {}
    // Stays 0 until a skin message reaches WndProc, so a test can tell "never delivered" from
    // "delivered". Other messages don't touch it.
    NativeUInt lastWParam = 0;
    // Borrowed: the test that sets it owns the bitmap, and this control never frees it.
    TBitmap* cache = nullptr;
    NativeInt backColour = 0x123456;
    bool answersBackdrop = true;

    void WndProc(TMessage& m) override
    {
        // Everything but the skin message has to reach Base, or the control would lose its normal
        // window handling. The skin message stops here, so a sub-command not listed below leaves
        // m.Result as it came in.
        if (m.Msg != SkinCommandMessage) {
            Base::WndProc(m);
            return;
        }
        lastWParam = m.WParam;
        switch (SkinSubCommand(m.WParam)) {
        case SKC_ISHANDLED:
            m.Result = 1;
            break;
        case SKC_GETBGCOLOR:
            m.Result = backColour;
            break;
        case SKC_GETSKININDEX:
            // LParam carries the address of the sender's own record, so the answer is written
            // straight into it and Result only says that it was filled.
            reinterpret_cast<TvxSectionInfo*>(m.LParam)->SkinIndex = 5;
            m.Result = 1;
            break;
        case SKC_GETBG: {
            // Leaves both the query and Result untouched, which sends the asker on to the colour
            // question.
            if (!answersBackdrop)
                break;
            auto* q = reinterpret_cast<TsBackdropQuery*>(m.LParam);
            q->Kind = 2;
            q->Bmp = cache;
            // Adds to what the asker put in instead of replacing it, so an incoming offset of (1,
            // 2) goes back as (11, 22).
            q->X += 10;
            q->Y += 20;
            m.Result = 1;
            break;
        }
        default:
            break;
        }
    }
};

class Plain : public TCustomControl {
public:
    explicit Plain(TComponent* owner) : TCustomControl(owner) {}
    int paints = 0;
    bool failing = false;

protected:
    void Paint() override
    {
        // Raises before the counter moves, so paints counts only the calls that got as far as
        // drawing.
        if (failing)
            throw Exception("painting failed");
        ++paints;
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(TRect{0, 0, Width(), Height()});
    }
};

class SkinMessage : public testing::Test {
protected:
    void SetUp() override
    {
        // The form owns the three controls made below, so deleting it in TearDown frees them too.
        // Each one also needs SetParent, since an owner alone gives it no place in a window.
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(0, 0, 200, 200);
        win = new Answering<TCustomControl>(form);
        win->SetParent(form);
        graphic = new Answering<TGraphicControl>(form);
        graphic->SetParent(form);
        plain = new Plain(form);
        plain->SetParent(form);
        plain->SetBounds(0, 0, 40, 30);
        plain->SetColor(0x00C0FFEE);
        // Asking for the handle makes the form's window exist before a test sends anything.
        form->Handle();
    }
    void TearDown() override { delete form; }

    TForm* form = nullptr;
    Answering<TCustomControl>* win = nullptr;
    Answering<TGraphicControl>* graphic = nullptr;
    Plain* plain = nullptr;
};

} // namespace

TEST_F(SkinMessage, SubCommandTravelsInTheHighWord)
{
    EXPECT_EQ(0xA100u, SkinCommandMessage);
    EXPECT_EQ(1, SendSkinCommand(win->Handle(), SKC_ISHANDLED, 0));
    EXPECT_EQ(SkinCommandWParam(SKC_ISHANDLED), win->lastWParam);
    // Sub-command 7 shifted up by 16 bits gives 0x00070000; the low word stays 0.
    EXPECT_EQ(0x00070000u, win->lastWParam);
    EXPECT_TRUE(SkinCommandSaysYes(win->Handle(), SKC_ISHANDLED));
    EXPECT_FALSE(SkinCommandSaysYes(plain->Handle(), SKC_ISHANDLED)) << "an unskinned window answers 0";

    // A graphic control has no window: the message goes by Perform.
    EXPECT_EQ(1, QuerySkinCommand(graphic, SKC_ISHANDLED));
    EXPECT_EQ(0x00070000u, graphic->lastWParam);
    EXPECT_EQ(0x123456, SendSkinCommandTo(graphic, SKC_GETBGCOLOR, 0));
}

TEST_F(SkinMessage, NothingGoesToAControlWithoutAWindow)
{
    // Owned by the form but never given a parent, so it can't have a window. The form still frees
    // it.
    auto* orphan = new Answering<TCustomControl>(form);
    EXPECT_EQ(0, SendSkinCommandTo(orphan, SKC_ISHANDLED, 0));
    // The 0 returned above could also be an unanswered message; the untouched lastWParam proves
    // that none was delivered.
    EXPECT_EQ(0u, orphan->lastWParam);
}

TEST_F(SkinMessage, SectionIndexStaysPresetWithoutAnAnswer)
{
    // Nothing is set here: the -1 expected below is the record's own preset, which must survive
    // when the window doesn't answer.
    TvxSectionInfo info;
    SendSkinCommand(plain->Handle(), SKC_GETSKININDEX, reinterpret_cast<NativeInt>(&info));
    EXPECT_EQ(-1, info.SkinIndex);
    EXPECT_EQ(1, SendSkinCommand(win->Handle(), SKC_GETSKININDEX, reinterpret_cast<NativeInt>(&info)));
    EXPECT_EQ(5, info.SkinIndex);
}

TEST_F(SkinMessage, BackColours)
{
    EXPECT_EQ(0x123456u, GetControlBackColor(win));
    EXPECT_EQ(0x123456u, GetControlBackColor(graphic));
    EXPECT_EQ(0xC0FFEEu, GetControlBackColor(plain)) << "an unskinned control's own colour";
    EXPECT_EQ(0xFF00FFu, GetControlBackColor(nullptr));
    EXPECT_EQ(0x123456u, GetWindowBackColor(win->Handle()));
    EXPECT_EQ(0xFF00FFu, GetWindowBackColor(nullptr));
    EXPECT_EQ(form->Handle(), FindTopParentWindow(plain->Handle()));
}

// A skinned control's colour answer stands whatever the colour, black and
// the key colour included; clNone says it has no single colour, and the
// control's own Color is taken.
TEST_F(SkinMessage, EveryColourIsAnAnswerAndClNoneIsNone)
{
    // With the bitmap answer off, QueryControlBackdrop has to fall back to the colour, which the
    // loop checks along with the direct colour calls.
    win->answersBackdrop = graphic->answersBackdrop = false;
    // Differs from the literal colours in the table, so getting 0x445566 back shows that the
    // control's own Color was used.
    win->SetColor(0x00445566);
    graphic->SetColor(0x00445566);
    const struct {
        NativeInt answer;
        Cardinal colour;
    } cases[] = {{0x000000, 0x000000}, {0xFF00FF, 0xFF00FF}, {clNone, 0x445566}, {clBtnFace, ColorToRGB(clBtnFace)}};
    for (const auto& c : cases) {
        win->backColour = graphic->backColour = c.answer;
        EXPECT_EQ(c.colour, GetControlBackColor(win)) << std::hex << c.answer;
        EXPECT_EQ(c.colour, GetControlBackColor(graphic)) << std::hex << c.answer;
        EXPECT_EQ(c.colour, GetWindowBackColor(win->Handle())) << std::hex << c.answer;
        TsBackdropQuery q;
        EXPECT_FALSE(QueryControlBackdrop(q, win, false));
        EXPECT_EQ(1, q.Kind);
        // q.Color may still hold a system colour such as clBtnFace, so it is resolved to RGB
        // before comparing.
        EXPECT_EQ(c.colour, static_cast<Cardinal>(ColorToRGB(q.Color))) << std::hex << c.answer;
    }
}

TEST_F(SkinMessage, BackdropAnsweredWithABitmap)
{
    std::unique_ptr<TBitmap> cache(CreateBitmap32(4, 4));
    win->cache = cache.get();
    TsBackdropQuery q;
    q.X = 1;
    q.Y = 2;
    EXPECT_TRUE(QueryControlBackdrop(q, win, false));
    TsBackdrop b;
    BackdropFromQuery(q, b);
    EXPECT_TRUE(b.Ready);
    // The same pointer comes back, not a copy, so the bitmap must outlive the backdrop that refers
    // to it.
    EXPECT_EQ(cache.get(), b.Bmp);
    EXPECT_EQ(11, b.X);
    EXPECT_EQ(22, b.Y);
    EXPECT_EQ(0xFF00FF, b.FillColor);
    // The backdrop sub-command, 0x22, in the high word with nothing in the low word.
    EXPECT_EQ(0x00220000u, win->lastWParam);
}

TEST_F(SkinMessage, BackdropOfAnUnskinnedParentIsAColour)
{
    TsBackdropQuery q;
    EXPECT_FALSE(QueryControlBackdrop(q, plain, false));
    EXPECT_EQ(1, q.Kind);
    EXPECT_EQ(0xC0FFEE, q.Color);

    // Asked by window handle, the same control no longer yields its own 0xC0FFEE but the general
    // colour checked below.
    TsBackdropQuery w;
    EXPECT_FALSE(QueryWindowBackdrop(w, plain->Handle(), false));
    EXPECT_EQ(1, w.Kind);
    TsBackdrop b;
    BackdropFromQuery(w, b);
    EXPECT_FALSE(b.Ready);
    EXPECT_EQ(static_cast<TColor>(GetSysColor(COLOR_BTNFACE)), b.FillColor) << "the button face without a skin";

    // With a default manager: the skin's global colour.
    {
        const String dir = MakeTempFolder("xmlt-backdrop");
        MakeFolderSkin(dir + "\\demo", DemoSkin());
        std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
        LoadSkinInto(*manager, dir + "\\demo");
        // The window query is given no manager, so the check below means something only if this
        // one is the default.
        ASSERT_EQ(manager.get(), DefaultManager);
        // If both colours were equal, the last check would pass even with the skin ignored.
        ASSERT_NE(static_cast<TColor>(ColorToRGB(clBtnFace)), manager->GetGlobalColor());
        TsBackdropQuery skinned;
        EXPECT_FALSE(QueryWindowBackdrop(skinned, plain->Handle(), false));
        EXPECT_EQ(1, skinned.Kind);
        EXPECT_EQ(manager->GetGlobalColor(), ColorToRGB(skinned.Color)) << "the skin's colour with a skin";
        // The manager goes before the folder its skin was loaded from.
        manager.reset();
        RemoveFolder(dir);
    }

    TsBackdropQuery busy;
    busy.Kind = 3;
    busy.Color = 0x0000FF;
    // Reuses b on purpose: the colour of the earlier answer must be replaced by this query's red,
    // and a query of kind 3 gives no ready bitmap.
    BackdropFromQuery(busy, b);
    EXPECT_FALSE(b.Ready);
    EXPECT_EQ(0x0000FF, b.FillColor);
}

TEST_F(SkinMessage, UnansweredDrawRequestPaintsTheWindowIntoTheDC)
{
    std::unique_ptr<TBitmap> target(CreateBitmap32(20, 20));
    const HDC dc = target->Canvas()->Handle();
    // Starts all white, so red pixels can only come from the window's painting.
    PatBlt(dc, 0, 0, 20, 20, WHITENESS);
    TsBackdropQuery q;
    q.DrawRequested = true;
    q.DC = dc;
    q.X = 5;
    q.Y = 5;
    // Given relative to the child and moved by (5, 5) during the query, so 0..10 becomes 5..15 in
    // the window's coordinates. Pixel (12, 12) of the DC would be the window's (17, 17), beyond
    // that area, and stays white.
    q.ClipRect = TRect{0, 0, 10, 10};
    EXPECT_FALSE(QueryWindowBackdrop(q, plain->Handle(), false));
    EXPECT_EQ(0, q.Kind);
    EXPECT_EQ(5, q.ClipRect.Left) << "the rectangle stays offset";
    EXPECT_EQ(15, q.ClipRect.Bottom);
    EXPECT_GT(plain->paints, 0);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, 0)) << "the window's pixel (5, 5) at the child's origin";
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 12, 12)) << "outside the wanted area";
}

// A window that raises while it paints into the query's DC leaves the DC as
// it was: its origin and clipping are given back.
TEST_F(SkinMessage, ARaisingPainterLeavesTheDCAsItWas)
{
    std::unique_ptr<TBitmap> target(CreateBitmap32(20, 20));
    const HDC dc = target->Canvas()->Handle();
    // SaveDC returns the level it saved at, and restoring at once leaves the DC unchanged. The
    // same call at the end must return the same number; one forgotten save would make it higher.
    const int depth = SaveDC(dc);
    RestoreDC(dc, depth);
    TsBackdropQuery q;
    q.DC = dc;
    // Two different non-zero offsets, so an origin left shifted on either axis would show.
    q.X = 5;
    q.Y = 7;
    q.ClipRect = TRect{0, 0, 10, 10};
    plain->failing = true;
    EXPECT_THROW(QueryControlBackdrop(q, plain, true), Exception);
    // Starts at (1, 1), so the zeros below must really have been read from the DC.
    POINT origin{1, 1};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(0, origin.x);
    EXPECT_EQ(0, origin.y);
    RECT box{};
    GetClipBox(dc, &box);
    // The full width of the bitmap; a leftover clip to the 10 pixel wide area would give less.
    EXPECT_EQ(20, box.right) << "no clipping left behind";
    EXPECT_EQ(depth, SaveDC(dc)) << "no saved state left on the DC";
}
