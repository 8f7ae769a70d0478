// Glow halos: layered windows laid around a hot control from the skin's
// glow mask, addressed by ids that are never given twice.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/vxGlow.h"
#include "SkinMaker.h"

namespace {

// Tests glow halos against real windows. The fixture writes a demo skin with one extra glow
// section to a temporary folder, loads it into a manager and shows a form for the halos to belong
// to. A test asks for a halo through Add, gets an id or -1, and looks the effect up by that id to
// inspect its window. The effects are kept outside the fixture and outlive a test unless they are
// cleared, so TearDown clears them.
class Glow : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("xmlt-glow");
        // The 3 here, the 3 passed in Add and the 3 in the expected window positions belong
        // together and must be changed together.
        const String extra = "[GLOWBTN]\r\nGLOW=1\r\nGLOWMARGIN=3\r\nGLOW0=MASTER# (96,0,156,20) (3,0,4,4)\r\n";
        // The new section is appended to the demo skin's existing options, so the rest of that
        // skin stays as it is.
        MakeFolderSkin(folder + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + extra));
        manager.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager, folder + "\\demo");
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 200);
        form->Show();
    }
    void TearDown() override
    {
        // Halos go first, while the form and the manager they were created with still exist.
        ClearGlowEffects(true);
        form->Free();
        manager.reset();
        RemoveFolder(folder);
    }
    // r is in screen coordinates, while clip is the visible part relative to r's own corner: {0,
    // 0, 80, 25} on an 80 by 25 control means that all of it shows.
    int Add(const TRect& r, const TRect& clip, const char* section = "GLOWBTN")
    {
        return AddGlowEffect(r, clip, section, "GLOW", 3, 255, form->Handle(), manager.get());
    }

    String folder;
    std::unique_ptr<TsSkinManager> manager;
    TForm* form = nullptr;
};

} // namespace

TEST_F(Glow, HaloIsALayeredWindowAroundTheControlThatTheMousePassesThrough)
{
    const TRect r{150, 150, 230, 175};
    const int id = Add(r, TRect{0, 0, 80, 25});
    ASSERT_GE(id, 0);
    TvxGlowEffect* effect = GlowEffectOf(id);
    ASSERT_NE(nullptr, effect);
    HWND halo = effect->GlowWindow()->Handle();
    const auto ex = GetWindowLongPtrA(halo, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TRANSPARENT);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(halo));
    EXPECT_EQ(-98, effect->GlowWindow()->Tag());
    // HTTRANSPARENT makes Windows pass the mouse on to a window of the same thread underneath. The
    // point (160, 160) lies within the control's rectangle.
    EXPECT_EQ(HTTRANSPARENT, SendMessageA(halo, WM_NCHITTEST, 0, MAKELPARAM(160, 160)));
    RECT wr{};
    GetWindowRect(halo, &wr);
    const int l = manager->MaskWidthLeft(effect->MaskIndex), t = manager->MaskWidthTop(effect->MaskIndex);
    const int rt = manager->MaskWidthRight(effect->MaskIndex), b = manager->MaskWidthBottom(effect->MaskIndex);
    // The halo reaches out by its border width but overlaps the control by 3 on each side. With a
    // left border of 8, for example, it would start at 150 + 3 - 8 = 145, and the two overlaps
    // together give the 6 taken off the size.
    EXPECT_EQ(r.Left + 3 - l, wr.left);
    EXPECT_EQ(r.Top + 3 - t, wr.top);
    EXPECT_EQ(r.Width() + l + rt - 6, wr.right - wr.left);
    EXPECT_EQ(r.Height() + t + b - 6, wr.bottom - wr.top);
    EXPECT_EQ(GetForegroundWindow() == halo, false) << "never activated";
}

TEST_F(Glow, HalfHiddenControlGetsAHaloCutAtTheSamePlace)
{
    const TRect r{150, 150, 230, 175};
    const int id = Add(r, TRect{10, 5, 80, 25});
    ASSERT_GE(id, 0);
    TvxGlowEffect* effect = GlowEffectOf(id);
    RECT wr{};
    GetWindowRect(effect->GlowWindow()->Handle(), &wr);
    // Where the control is cut, the halo starts exactly at the visible edge, 150 + 10 = 160,
    // instead of reaching outside it.
    EXPECT_EQ(r.Left + 10, wr.left) << "the visible left shifted by margin and border";
    EXPECT_EQ(r.Top + 5, wr.top);
}

TEST_F(Glow, NoMaskNoHaloAndRemovingTwiceIsHarmless)
{
    const int before = GlowEffectCount();
    EXPECT_EQ(-1, Add(TRect{0, 0, 10, 10}, TRect{0, 0, 10, 10}, "EDIT"));
    EXPECT_EQ(before, GlowEffectCount());

    int id = Add(TRect{150, 150, 200, 170}, TRect{0, 0, 50, 20});
    ASSERT_GE(id, 0);
    const int kept = id;
    // A successful removal sets the caller's variable to -1, which is why the old number was
    // copied into kept beforehand.
    RemoveGlowEffect(id);
    EXPECT_EQ(-1, id);
    int again = kept;
    RemoveGlowEffect(again);
    EXPECT_EQ(kept, again) << "nothing to remove";
}

TEST_F(Glow, IdsAreNotGivenAgainAfterAClear)
{
    int stale = Add(TRect{150, 150, 200, 170}, TRect{0, 0, 50, 20});
    ASSERT_GE(stale, 0);
    ClearGlowEffects(true);
    EXPECT_EQ(nullptr, GlowEffectOf(stale));
    const int fresh = Add(TRect{150, 150, 200, 170}, TRect{0, 0, 50, 20});
    ASSERT_GE(fresh, 0);
    EXPECT_NE(stale, fresh);
    const int kept = stale;
    // Were numbers reused after a clear, this call would take away the new halo, which belongs to
    // someone else.
    RemoveGlowEffect(stale); // a control still holding its old id
    EXPECT_EQ(kept, stale);
    ASSERT_NE(nullptr, GlowEffectOf(fresh)) << "the new halo stays";
    EXPECT_TRUE(IsWindowVisible(GlowEffectOf(fresh)->GlowWindow()->Handle()));
}

TEST_F(Glow, HaloOfATopmostWindowIsTopmost)
{
    // Windows keeps topmost windows above all others, so an ordinary halo would end up beneath
    // this form.
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const int id = Add(TRect{150, 150, 200, 170}, TRect{0, 0, 50, 20});
    ASSERT_GE(id, 0);
    EXPECT_TRUE(GetWindowLongPtrA(GlowEffectOf(id)->GlowWindow()->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// The manager's own clears reach the halos: applying and removing a skin
// take them away, and so does freeing the manager, so that no halo is left
// with a manager that is gone.
TEST_F(Glow, TheManagerClearsItsHalos)
{
    const struct {
        const char* what;
        // The manager is passed as its owning pointer, by reference, so that one of the cases can
        // free it.
        void (*clear)(std::unique_ptr<TsSkinManager>&);
    } cases[] = {
        {"skin applied", [](std::unique_ptr<TsSkinManager>& m) { m->ActivateSkin(false); }},
        {"skin removed", [](std::unique_ptr<TsSkinManager>& m) { m->DeactivateSkin(); }},
        {"manager freed", [](std::unique_ptr<TsSkinManager>& m) { m.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a freshly loaded manager, because the case before has changed or removed
        // its skin.
        manager.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager, folder + "\\demo");
        const int id = Add(TRect{150, 150, 200, 170}, TRect{0, 0, 50, 20});
        ASSERT_GE(id, 0);
        c.clear(manager);
        EXPECT_EQ(nullptr, GlowEffectOf(id));
        EXPECT_EQ(0, GlowEffectCount());
    }
}
