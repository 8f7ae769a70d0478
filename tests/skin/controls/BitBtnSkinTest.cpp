// The skinned bit button: every state painted from its section (golden
// pictures beside the classic looks it draws without a skin), the window
// region of a border mask that asks for one, hover fades and presses by
// the system's own mouse input, and what an action gives it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "classlib/controls/ActnList.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sFade.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"
#include "RealInput.h"

namespace {

// A 16 x 16 picture: an opaque square of its colour on a clear ground.
void AddSquare(TCustomImageList* list, std::uint32_t colour)
{
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<std::uint32_t*>(image.ScanLine(y))[x] =
                x >= 3 && x < 13 && y >= 3 && y < 13 ? 0xFF000000 | colour : 0;
    list->Add(&image);
}

class SkinBitBtn : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        // The focus rests on a control that is no button, so the form's
        // default button shows as such.
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(240, 120, 80, 21);
        button = New<TsBitBtn>(form);
        button->SetParent(form);
        button->SetBounds(20, 20, 110, 30);
        button->SetCaption("Создать");
        form->Show();
        SetForegroundWindow(form->Handle());
        other->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override { form->Free(); }
    WindowPicture Picture() { return CapturePicture(button->Handle(), false); }

    DemoSkinSession skin{"xmlt-skin-bitbtn"};
    TForm* form = nullptr;
    TsBitBtn* button = nullptr;
    TEdit* other = nullptr;
};

} // namespace

TEST_F(SkinBitBtn, EveryStateIsPaintedFromItsSection)
{
    skin.Apply();
    ASSERT_TRUE(button->SkinData()->IsSkinned(true));
    TImageList images(nullptr);
    AddSquare(&images, 0x1565C0);
    const struct {
        const char* name;
        void (*enter)(TsBitBtn*, TImageList*);
        int state;
    } cases[] = {
        {"bitbtn-normal", [](TsBitBtn*, TImageList*) {}, 0},
        {"bitbtn-hot", [](TsBitBtn* b, TImageList*) { b->Perform(CM_MOUSEENTER, 0, 0); }, 1},
        {"bitbtn-down", [](TsBitBtn* b, TImageList*) { b->SetDown(true); }, 2},
        {"bitbtn-default", [](TsBitBtn* b, TImageList*) { b->SetDefault(true); }, 3},
        {"bitbtn-glyph",
         [](TsBitBtn* b, TImageList* list) {
             b->SetImages(list);
             b->SetImageIndex(0);
         },
         0},
        {"bitbtn-glyph-disabled",
         [](TsBitBtn* b, TImageList* list) {
             b->SetImages(list);
             b->SetImageIndex(0);
             b->SetEnabled(false);
         },
         0},
    };
    const WindowPicture plain = Picture();
    for (const auto& c : cases) {
        c.enter(button, &images);
        EXPECT_EQ(c.state, button->CurrentState()) << c.name;
        const String failure = CompareWithGolden(Picture(), c.name);
        EXPECT_TRUE(failure.empty()) << c.name << ": " << failure;
        button->Perform(CM_MOUSELEAVE, 0, 0);
        button->SetDown(false);
        button->SetDefault(false);
        button->SetImages(nullptr);
        button->SetEnabled(true);
        EXPECT_TRUE(plain == Picture()) << c.name << ": back to the normal look";
    }
}

TEST_F(SkinBitBtn, WithoutASkinTheClassicLooks)
{
    TImageList images(nullptr);
    AddSquare(&images, 0x1565C0);
    button->SetImages(&images);
    button->SetImageIndex(0);
    const struct {
        const char* name;
        UINT itemState;
    } cases[] = {{"bitbtn-classic-normal", 0},
                 {"bitbtn-classic-pressed", ODS_SELECTED},
                 {"bitbtn-classic-focused", ODS_FOCUS},
                 {"bitbtn-classic-disabled", ODS_DISABLED}};
    for (const auto& c : cases) {
        button->SetEnabled((c.itemState & ODS_DISABLED) == 0); // as the system tells a disabled window
        const String failure = CompareWithGolden(OwnerDrawPicture(button, c.itemState), c.name);
        EXPECT_TRUE(failure.empty()) << c.name << ": " << failure;
    }
    button->SetEnabled(true);
    button->SetImages(nullptr);
}

// A border mask whose corners are cut (its own bitmap of three states with
// two layer blocks, corners in the key colour) gives the window a region.
TEST_F(SkinBitBtn, ABorderMaskThatCutsCornersShapesTheWindow)
{
    TBitmap mask;
    mask.SetPixelFormat(pf24bit);
    mask.SetSize(96, 72);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x) {
            const int fx = x % 32, fy = y;
            const bool corner = fy < 24 && ((fx < 3 && fy < 3 - fx) || (fx > 28 && fy < fx - 28) ||
                                            (fx < 3 && fy > 20 + fx) || (fx > 28 && fy > 51 - fx));
            const COLORREF c = fy >= 24 ? RGB(0, 0, 0) : corner ? RGB(255, 0, 255) : RGB(200, 120, 40);
            static_cast<std::uint8_t*>(mask.ScanLine(y))[3 * x] = GetBValue(c);
            static_cast<std::uint8_t*>(mask.ScanLine(y))[3 * x + 1] = GetGValue(c);
            static_cast<std::uint8_t*>(mask.ScanLine(y))[3 * x + 2] = GetRValue(c);
        }
    SkinEntries entries = DemoSkin();
    entries.push_back({"REGION.BMP", BmpBytes(mask)});
    String options = OptionsOf(entries);
    const std::size_t at = options.find("BORDERSMASK=", options.find("[BUTTON]"));
    const std::size_t end = options.find("\r\n", at);
    options.replace(at, end - at, "BORDERSMASK=!REGION.BMP!3!2!0!4!4!4!4!1");
    const String folder = MakeTempFolder("xmlt-region-button");
    MakeFolderSkin(folder + "\\region", WithOptions(entries, options));
    auto manager = std::make_unique<TsSkinManager>(nullptr);
    LoadSkinInto(*manager, folder + "\\region");
    DefaultManager = manager.get();
    manager->ActivateSkin(false);
    manager->RepaintAll(false);
    Application->ProcessMessages();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    RedrawWindow(button->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(button->Handle(), region)) << "the window has a region";
    EXPECT_FALSE(PtInRegion(region, 0, 0)) << "a cut corner";
    EXPECT_FALSE(PtInRegion(region, button->Width() - 1, button->Height() - 1));
    EXPECT_TRUE(PtInRegion(region, button->Width() / 2, button->Height() / 2));
    EXPECT_TRUE(PtInRegion(region, 3, button->Height() / 2)) << "the sides are whole";
    manager->DeactivateSkin();
    Application->ProcessMessages();
    EXPECT_EQ(ERROR, GetWindowRgn(button->Handle(), region)) << "the region goes with the skin";
    DeleteObject(region);
    DefaultManager = nullptr;
    manager.reset();
    RemoveFolder(folder);
}

// The system's mouse: over the button the look fades to the hot one; a
// press shows the pressed look, which stays a moment after the release
// before the release fades it; the click comes once.
TEST_F(SkinBitBtn, TheMouseFadesItHotAndAPressShowsThePressedLookFirst)
{
    skin.Apply("BUTTON");
    ASSERT_TRUE(button->SkinData()->IsSkinned(true));
    struct Looks {
        std::vector<std::pair<std::chrono::steady_clock::time_point, int>> painted; // when, which state
        int clicks = 0;
        TsBitBtn* button = nullptr;
        void Painted(TObject*, TBitmap*) { painted.emplace_back(std::chrono::steady_clock::now(), button->CurrentState()); }
        void Clicked(TObject*) { ++clicks; }
    } looks;
    looks.button = button;
    button->OnPaint = TBmpPaintEvent(&looks, &Looks::Painted);
    button->OnClick = TNotifyEvent(&looks, &Looks::Clicked);
    const WindowPicture normal = Picture();
    RealMouse mouse;
    mouse.MoveOnto(button);
    ASSERT_TRUE(driver::PumpUntil([&] { return button->SkinData()->MouseInside; }, 3000)) << "the mouse came";
    EXPECT_GT(LiveFadeTimers, 0) << "the hot look fades in";
    ASSERT_TRUE(driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000));
    EXPECT_EQ(1, button->CurrentState());
    const String hot = CompareWithGolden(Picture(), "bitbtn-hot");
    EXPECT_TRUE(hot.empty()) << hot;

    mouse.Press();
    ASSERT_TRUE(driver::PumpUntil([&] { return button->CurrentState() == 2; }, 3000)) << "pressed";
    driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000);
    looks.painted.clear();
    mouse.Release();
    ASSERT_TRUE(driver::PumpUntil([&] { return looks.clicks == 1; }, 3000));
    driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000);
    // The release paints the pressed look at once, then the released one
    // no sooner than 30 ms later.
    ASSERT_GE(looks.painted.size(), 2u);
    EXPECT_EQ(2, looks.painted.front().second);
    const auto after = std::find_if(looks.painted.begin(), looks.painted.end(),
                                    [](const auto& p) { return p.second != 2; });
    ASSERT_NE(after, looks.painted.end()) << "the released look follows";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(after->first - looks.painted.front().first).count(),
              30);
    EXPECT_EQ(1, looks.clicks);
    mouse.MoveTo(TPoint{1200, 900});
    ASSERT_TRUE(driver::PumpUntil([&] { return !button->SkinData()->MouseInside && LiveFadeTimers == 0; }, 3000));
    EXPECT_EQ(1, button->CurrentState()) << "the press gave it the focus, which keeps the hot look";
    other->SetFocus();
    ASSERT_TRUE(driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000));
    EXPECT_TRUE(normal == Picture()) << "the normal look again when the mouse and the focus left";
}

TEST_F(SkinBitBtn, AnActionGivesItsCaptionImageAndEnabledState)
{
    auto* images = New<TImageList>(form);
    AddSquare(images, 0xC62828);
    AddSquare(images, 0x2E7D32);
    auto* list = New<TActionList>(form);
    list->SetImages(images);
    auto* action = New<TAction>(form);
    action->SetActionList(list);
    action->SetCaption("Сверить");
    action->SetImageIndex(1);
    button->SetAction(action);
    EXPECT_EQ("Сверить", button->Caption());
    EXPECT_EQ(images, button->Images());
    EXPECT_EQ(1, button->ImageIndex());
    EXPECT_TRUE(button->ImageUsable());
    action->SetImageIndex(0);
    EXPECT_EQ(0, button->ImageIndex()) << "a change of the action reaches the button";
    struct Updater {
        TAction* action;
        void Update(TObject*) { action->SetEnabled(false); }
    } updater{action};
    action->OnUpdate = TNotifyEvent(&updater, &Updater::Update);
    action->Update();
    EXPECT_FALSE(button->Enabled()) << "an update of the action disables the button";
}

// A press switches the hints off only while it starts to show: they are
// back before the release, even one that never reaches the button.
TEST_F(SkinBitBtn, APressGivesTheHintsBackAtOnce)
{
    skin.Apply();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    Application->SetShowHint(true);
    RealMouse mouse;
    mouse.MoveOnto(button);
    ASSERT_TRUE(driver::PumpUntil([&] { return button->SkinData()->MouseInside; }, 3000));
    mouse.Press();
    ASSERT_TRUE(driver::PumpUntil([&] { return button->CurrentState() == 2; }, 3000)) << "pressed";
    EXPECT_TRUE(Application->ShowHint());
    mouse.Release();
    driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000);
    EXPECT_TRUE(Application->ShowHint());
}

// The space bar pressed on the focused button while its hot fade runs: the
// character is offered to the form's controls, and the button, told of it,
// stops its fade and shows its pressed look at once.
TEST_F(SkinBitBtn, TheSpaceBarStopsARunningFade)
{
    skin.Apply("BUTTON");
    ASSERT_TRUE(button->SkinData()->IsSkinned(true));
    struct Clicks {
        int count = 0;
        void Hit(TObject*) { ++count; }
    } clicks;
    button->OnClick = TNotifyEvent(&clicks, &Clicks::Hit);
    button->SetFocus();
    ASSERT_TRUE(driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000)) << "the focus fade ends";
    // A hover fade far longer than the key takes.
    skin.Manager()->Sections[static_cast<std::size_t>(button->SkinData()->SectionIndex)].FadingIterations = 2000;
    RealMouse mouse;
    mouse.MoveOnto(button);
    ASSERT_TRUE(driver::PumpUntil([] { return LiveFadeTimers > 0; }, 3000)) << "the hot look fades in";
    RealKeyboard keys;
    keys.Tap(VK_SPACE);
    ASSERT_TRUE(driver::PumpUntil([&] { return clicks.count == 1; }, 3000)) << "the space bar clicks";
    EXPECT_EQ(0, LiveFadeTimers) << "the fade ended with the key";
}
