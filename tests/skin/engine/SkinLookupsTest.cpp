// The manager's answers about a loaded skin: sections and masks by name
// and index with PARENTCLASS inheritance, the global and highlight
// colours, the hot control, and recolouring by hue and saturation checked
// on the master bitmap's pixels.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// The fixture makes a folder for each test. Load takes a complete options text while the images
// stay those of the demo skin; LoadDemo only adds to the demo's text.
class SkinLookups : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempFolder("xmlt-look"); }
    void TearDown() override { RemoveFolder(folder_); }

    // Without further arguments hue and saturation are 0, which gives the unshifted skin that the
    // recolouring tests compare with.
    std::unique_ptr<TsSkinManager> Load(const String& options, int hue = 0, int saturation = 0)
    {
        const String dir = folder_ + "\\s" + std::to_string(++serial_);
        MakeFolderSkin(dir, WithOptions(DemoSkin(), options));
        std::unique_ptr<TsSkinManager> m(new TsSkinManager(nullptr));
        // Both amounts have to be set before LoadSkinInto, since the checks expect the loaded
        // colours and bitmaps to be changed already.
        m->HueOffset = hue;
        m->Saturation = saturation;
        LoadSkinInto(*m, dir);
        return m;
    }
    std::unique_ptr<TsSkinManager> LoadDemo(const String& extra = "", int hue = 0, int saturation = 0)
    {
        return Load(OptionsOf(DemoSkin()) + extra, hue, saturation);
    }

    String folder_;
    int serial_ = 0;
};

// Sub-commands of the skin message a window received.
std::vector<int>& Received(HWND wnd)
{
    // The list lives as long as the program and is searched by window handle; an unknown window
    // gets an empty list of its own.
    static std::vector<std::pair<HWND, std::vector<int>>> all;
    for (auto& [w, list] : all)
        if (w == wnd)
            return list;
    // Adding a window can move the stored lists, so a reference returned earlier should not be
    // kept across a call for a new window.
    all.push_back({wnd, {}});
    return all.back().second;
}

// Notes the sub-command and then lets the default procedure handle the message, so creating and
// destroying the window work as usual.
LRESULT CALLBACK RecordingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == SkinCommandMessage)
        Received(wnd).push_back(SkinSubCommand(wParam));
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Makes a small popup window that is not shown. The caller has to destroy it.
HWND RecordingWindow()
{
    static bool registered = false;
    // A window class name can be registered only once in a process, and the test asks for two
    // windows.
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "XmltSkinRecorder";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "XmltSkinRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// Does for a graphic control, which has no window handle, what RecordingProc does for windows.
// Inside the class the name Received means this member and not the function above.
class TProbeControl : public TGraphicControl {
    XMLT_CLASS(TProbeControl, TGraphicControl)
    using TGraphicControl::TGraphicControl;
    std::vector<int> Received;
    void WndProc(TMessage& message) override
    {
        // The sub-command is noted before the inherited handler runs, so the list keeps the order
        // of arrival.
        if (message.Msg == SkinCommandMessage)
            Received.push_back(SkinSubCommand(message.WParam));
        TGraphicControl::WndProc(message);
    }
};

} // namespace

TEST_F(SkinLookups, SectionsAndMasksByNameWithInheritance)
{
    // FRAME owns a mask and a texture, BTN2 has nothing but its parent, and ME names itself, so an
    // answer for BTN2 can only come through FRAME.
    auto m = LoadDemo("[FRAME]\r\nBORDERSMASK=^0000 0000 0096 0048 0002 0002 0002 0002 3 1 0 0\r\nPATTERN=~0160 0000 0192 0032 00 0\r\n"
                      "[BTN2]\r\nPARENTCLASS=FRAME\r\n[ME]\r\nPARENTCLASS=ME\r\n");
    const Integer frame = m->GetSkinIndex("FRAME"), button = m->GetSkinIndex("BTN2"), me = m->GetSkinIndex("ME");
    ASSERT_GE(button, 0);
    const Integer frameMask = m->FindMask("FRAME", "BORDERSMASK");
    // GetMaskIndex climbs to the parent, while FindMask below stays with the section named; the
    // two are not interchangeable.
    EXPECT_EQ(frameMask, m->GetMaskIndex(button, "BTN2", "BORDERSMASK"));
    EXPECT_EQ(-1, m->FindMask("BTN2", "BORDERSMASK")) << "no inheritance";
    EXPECT_EQ(m->FindMask("FRAME", "PATTERN"), m->GetTextureIndex(button, "BTN2", "PATTERN"));
    EXPECT_EQ(-1, m->GetTextureIndex(frame, "FRAME", "BORDERSMASK")) << "only kind-1 entries are textures";
    EXPECT_EQ(-1, m->GetMaskIndex(me, "ME", "BORDERSMASK")) << "a section naming itself";
    // The index and the name are both needed: an index of -1 finds nothing even with a valid name,
    // and neither does an empty name with a valid index.
    EXPECT_EQ(-1, m->GetMaskIndex(-1, "BTN2", "BORDERSMASK"));
    EXPECT_EQ(-1, m->GetMaskIndex(button, "", "BORDERSMASK"));
    // Section names are compared with case, so edit does not find EDIT.
    EXPECT_EQ(-1, m->GetSkinIndex("edit"));
    EXPECT_GE(m->GetSkinIndex("EDIT"), 0);
    EXPECT_EQ(-1, m->GetSkinIndex(""));
    EXPECT_EQ(-1, m->GetPatternIndex(button, "BTN2", "PATTERN")) << "JPEG patterns only";
    EXPECT_EQ(0, m->GetPatternIndex(m->GetSkinIndex("MAINFORM"), "MAINFORM", "PATTERN"));
    EXPECT_TRUE(m->IsValidImgIndex(frameMask));
    // The number of masks is the first index past the end, so it has to be refused.
    EXPECT_FALSE(m->IsValidImgIndex(static_cast<Integer>(m->Masks.size())));
    EXPECT_FALSE(m->IsValidSkinIndex(-1));
    EXPECT_EQ(2, m->MaskWidthLeft(frameMask));
}

TEST_F(SkinLookups, GlobalAndHighlightColours)
{
    auto demo = LoadDemo();
    EXPECT_EQ(0x7FC4FF, demo->GetGlobalColor());
    EXPECT_EQ(0x102040, demo->GetGlobalFontColor());
    EXPECT_EQ(0x9ED8FF, demo->GetGlobalHotColor());
    EXPECT_EQ(0x102040, demo->GetEditFontColor());
    EXPECT_EQ(0x3060D0, demo->GetHighlightColor(false));
    EXPECT_EQ(0x2040C0, demo->GetHighlightColor(true)) << "SELECTION's hot colour";
    EXPECT_EQ(0xFFFFFF, demo->GetHighlightFontColor(false));
    EXPECT_EQ(0xF0F0F0, demo->GetHighlightFontColor(true));

    // These skins replace the demo's text completely, so only the sections written here exist and
    // each fallback can be reached by itself.
    auto menu = Load("[GLOBALINFO]\r\nVERSION=7.6\r\n[MENUITEM]\r\nHOTCOLOR=$00C08040\r\nHOTFONTCOLOR=$000000FF\r\n");
    EXPECT_EQ(0xC08040, menu->GetHighlightColor(false)) << "without SELECTION: MENUITEM's hot colour";
    EXPECT_EQ(0x0000FF, menu->GetHighlightFontColor(false));
    EXPECT_EQ(static_cast<TColor>(clWindowText), menu->GetEditFontColor()) << "no EDIT section";
    // White as MENUITEM's hot colour does not count as a highlight colour, and the system's colour
    // is used. The font colour has no such rule and is still taken from MENUITEM.
    auto white = Load("[GLOBALINFO]\r\nVERSION=7.6\r\n[MENUITEM]\r\nHOTCOLOR=$00FFFFFF\r\n");
    EXPECT_EQ(clHighlight, white->GetHighlightColor(false));
    EXPECT_EQ(0, white->GetHighlightFontColor(false)) << "MENUITEM's hot font colour, black by default";
    // With neither SELECTION nor MENUITEM both answers are the system's colours.
    auto none = Load("[GLOBALINFO]\r\nVERSION=7.6\r\n");
    EXPECT_EQ(clHighlight, none->GetHighlightColor(true));
    EXPECT_EQ(clHighlightText, none->GetHighlightFontColor(true));

    // A manager that has loaded no skin still answers. The system colours are compared after
    // ColorToRGB because they come back resolved and depend on the desktop's settings.
    TsSkinManager empty(nullptr);
    EXPECT_EQ(static_cast<TColor>(ColorToRGB(clBtnFace)), empty.GetGlobalColor());
    EXPECT_EQ(0xFF00FF, empty.GetGlobalFontColor());
    EXPECT_EQ(static_cast<TColor>(ColorToRGB(clWindow)), empty.GetGlobalHotColor());
}

TEST_F(SkinLookups, SaturationIsTakenModulo101)
{
    auto plain = LoadDemo();
    const Cardinal pixel = PixelAt(*plain->MasterBitmap, 40, 10);
    struct Case {
        int amount, actsAs;
    };
    // 150 mod 101 = 49. The remainder keeps the sign, so -150 acts as -49, and 101 leaves 0, which
    // changes nothing.
    for (const Case& c : {Case{150, 49}, Case{-150, -49}, Case{101, 0}}) {
        auto m = LoadDemo("", 0, c.amount);
        // The alpha byte is set on both sides, so that only the colour parts are compared.
        EXPECT_EQ(ChangeSaturationRaw(c.actsAs, pixel) | 0xFF000000, PixelAt(*m->MasterBitmap, 40, 10) | 0xFF000000)
            << c.amount;
        const Integer b = m->GetSkinIndex("BUTTON");
        EXPECT_EQ(ChangeColorSaturation(0x7FC4FF, c.actsAs), m->Sections[static_cast<std::size_t>(b)].Color) << c.amount;
        EXPECT_EQ(m->Sections[static_cast<std::size_t>(b)].Color, m->Sections[static_cast<std::size_t>(b)].Props[0].Color);
        // The steps are shared between the section and its look; changing them once through each
        // would apply the amount twice.
        EXPECT_EQ(ChangeColorSaturation(0x7FC4FF, c.actsAs),
                  (*m->Sections[static_cast<std::size_t>(b)].GradientSteps)[0].Color1)
            << "gradient steps once, shared with the look";
    }
}

TEST_F(SkinLookups, HueShiftKeepsTitleButtonIcons)
{
    // The close icon covers x 192 to 216 and y 0 to 8 of the master bitmap, three frames of 8
    // pixels. The pixel at (195, 4) lies in the first one, the pixel at (40, 10) outside the icon.
    const String icons = "BIKEEPHUE=1\r\nBICONCLOSE=^0192 0000 0216 0008 0000 0000 0000 0000 3 0 0 0\r\n"
                         "BICONMAX=!CHECKS.PNG!3!1!0\r\n";
    String options = OptionsOf(DemoSkin());
    // Inserted just before [BUTTON], the lines belong to the section ahead of it, GLOBALINFO,
    // where the lookups below expect them.
    options.insert(options.find("[BUTTON]"), icons);
    auto plain = Load(options);
    auto turned = Load(options, 120);
    EXPECT_EQ(PixelAt(*plain->MasterBitmap, 195, 4), PixelAt(*turned->MasterBitmap, 195, 4)) << "the close icon";
    // The expected value is worked out from the unturned skin's pixel, so the test does not depend
    // on the colour drawn there.
    EXPECT_EQ(ShiftHueRaw(120, PixelAt(*plain->MasterBitmap, 40, 10)) | 0xFF000000,
              PixelAt(*turned->MasterBitmap, 40, 10) | 0xFF000000)
        << "the rest of the master bitmap turns";
    const TsMaskData& kept = turned->Masks[static_cast<std::size_t>(turned->FindMask("GLOBALINFO", "BICONMAX"))];
    const TsMaskData& same = plain->Masks[static_cast<std::size_t>(plain->FindMask("GLOBALINFO", "BICONMAX"))];
    EXPECT_EQ(PixelAt(*same.Bmp, 8, 8), PixelAt(*kept.Bmp, 8, 8)) << "an icon with its own image";
    const TsMaskData& glyph = turned->Masks[static_cast<std::size_t>(turned->FindMask("CHECKBOX", "GLYPHMASK"))];
    const TsMaskData& before = plain->Masks[static_cast<std::size_t>(plain->FindMask("CHECKBOX", "GLYPHMASK"))];
    // Shows that the hue is kept for the icons only and that the shift does reach images loaded
    // from files.
    EXPECT_NE(PixelAt(*before.Bmp, 20, 8), PixelAt(*glyph.Bmp, 20, 8)) << "other own images turn";
    EXPECT_EQ(ShiftColorHue(120, 0x7FC4FF), turned->Sections[static_cast<std::size_t>(turned->GetSkinIndex("BUTTON"))].Color);
}

TEST_F(SkinLookups, TheHotControl)
{
    TsSkinManager m(nullptr);
    const HWND first = RecordingWindow(), second = RecordingWindow();
    // The first window becomes hot, then the second takes over. The first must get an enter and a
    // leave, the second only an enter.
    m.SetActiveControl(first);
    m.SetActiveControl(second);
    EXPECT_EQ((std::vector<int>{SKC_MOUSEENTER, SKC_MOUSELEAVE}), Received(first));
    EXPECT_EQ((std::vector<int>{SKC_MOUSEENTER}), Received(second));
    m.SetActiveControl(second);
    EXPECT_EQ(1u, Received(second).size()) << "already hot: nothing";

    // The control has no owner, so the test frees it itself.
    auto* button = New<TProbeControl>(nullptr);
    m.SetActiveGraphControl(button);
    EXPECT_EQ(nullptr, m.HotWindow) << "a speed button takes over";
    EXPECT_EQ(1u, Received(second).size()) << "without telling the window";
    m.SetActiveGraphControl(nullptr);
    EXPECT_EQ(nullptr, m.HotGraphicControl);
    // The control is asked for its skin data before it is told that the mouse has left. Making it
    // hot sent no enter message, or the list would begin with one.
    EXPECT_EQ((std::vector<int>{SKC_GETSKINDATA, SKC_MOUSELEAVE}), button->Received);
    m.SetActiveGraphControl(button);
    // The control is freed while it is hot. The manager must let go of its pointer then, as a
    // later change of the hot control would otherwise send a message to freed memory.
    button->Free();
    EXPECT_EQ(nullptr, m.HotGraphicControl) << "forgotten when freed";
    DestroyWindow(first);
    DestroyWindow(second);
}
