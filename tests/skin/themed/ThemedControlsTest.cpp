// The skin library's controls without a skin under the system's visual-style
// theme: this program's manifest asks for the version-6 common controls and
// the test road runs it in the prefix whose theme is switched on. The bit
// button and the speed button draw the theme's button elements, the check
// box is the platform's themed check box; every look is a golden picture.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Themes.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sVclUtils.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/controls/ControlPictures.h"
#include "tests/skin/controls/GalleryForm.h"
#include "tests/skin/controls/GoldenPictures.h"

#include <vsstyle.h>

#include <vector>

namespace {

// The element as the theme draws it over a button face coloured ground.
WindowPicture ElementPicture(const wchar_t* cls, int part, int state, int w, int h)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    ThemeServices().DrawElement(dc, cls, part, state, Rect(0, 0, w, h));
    GdiFlush();
    WindowPicture p;
    p.width = w;
    p.height = h;
    const auto* px = static_cast<const std::uint32_t*>(bits);
    p.pixels.assign(px, px + static_cast<std::size_t>(w) * h);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return p;
}

// The pixels of the element's edges (two pixels wide all round), where no
// caption or glyph is drawn, that differ between the pictures.
int EdgeDifferences(const WindowPicture& a, const WindowPicture& b)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (x < 2 || y < 2 || x >= a.width - 2 || y >= a.height - 2)
                n += a.At(x, y) != b.At(x, y);
    return n;
}

class Themed : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ThemeServices().ThemesEnabled()) << "the test road runs this program themed";
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 240);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        if (form)
            form->Free();
    }
    // What a graphic control painted on its form.
    WindowPicture OnForm(TControl* control)
    {
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC dc = GetDC(form->Handle());
        WindowPicture p = PictureFromDC(dc, control->Left(), control->Top(), control->Width(), control->Height());
        ReleaseDC(form->Handle(), dc);
        return p;
    }
    TForm* form = nullptr;
};

} // namespace

TEST_F(Themed, TheBitButtonDrawsTheThemesPushButtonInEachState)
{
    auto* button = New<TsBitBtn>(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 90, 28);
    button->SetCaption("Создать");
    Application->ProcessMessages();
    const struct {
        const char* name;
        UINT itemState;
        bool hot;
        int element;
    } cases[] = {
        {"normal", 0, false, PBS_NORMAL},         {"hot", 0, true, PBS_HOT},
        {"pressed", ODS_SELECTED, false, PBS_PRESSED}, {"focused", ODS_FOCUS, false, PBS_DEFAULTED},
        {"disabled", ODS_DISABLED, false, PBS_DISABLED},
    };
    for (const auto& c : cases) {
        button->Perform(c.hot ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
        button->SetEnabled((c.itemState & ODS_DISABLED) == 0); // as the system tells a disabled window
        const WindowPicture drawn = OwnerDrawPicture(button, c.itemState);
        EXPECT_EQ(0, EdgeDifferences(drawn, ElementPicture(L"BUTTON", BP_PUSHBUTTON, c.element, 90, 28))) << c.name;
        EXPECT_EQ("", CompareWithGolden(drawn, String("bitbtn-themed-") + c.name));
    }
    button->Perform(CM_MOUSELEAVE, 0, 0);
    button->SetEnabled(true);
}

TEST_F(Themed, TheSpeedButtonDrawsAToolBarButtonWhenFlatAndAPushButtonElse)
{
    auto* button = New<TsSpeedButton>(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 90, 26);
    button->SetCaption("Кнопка");
    const struct {
        const char* name;
        bool flat;
        bool down;
        bool enabled;
        const wchar_t* cls;
        int part, element;
    } cases[] = {
        {"raised", false, false, true, L"BUTTON", BP_PUSHBUTTON, PBS_NORMAL},
        {"raised-pressed", false, true, true, L"BUTTON", BP_PUSHBUTTON, PBS_PRESSED},
        {"raised-disabled", false, false, false, L"BUTTON", BP_PUSHBUTTON, PBS_DISABLED},
        {"flat", true, false, true, L"TOOLBAR", TP_BUTTON, TS_NORMAL},
        {"flat-pressed", true, true, true, L"TOOLBAR", TP_BUTTON, TS_PRESSED},
        {"flat-disabled", true, false, false, L"TOOLBAR", TP_BUTTON, TS_DISABLED},
    };
    for (const auto& c : cases) {
        button->SetFlat(c.flat);
        button->SetEnabled(c.enabled);
        button->SetState(c.down ? bsDown : bsUp);
        const WindowPicture shown = OnForm(button);
        EXPECT_EQ(0, EdgeDifferences(shown, ElementPicture(c.cls, c.part, c.element, 90, 26))) << c.name;
        EXPECT_EQ("", CompareWithGolden(shown, String("speedbutton-themed-") + c.name));
    }
}

TEST_F(Themed, TheCheckBoxIsThePlatformsThemedCheckBox)
{
    auto* box = New<TsCheckBox>(form);
    box->SetParent(form);
    box->SetLeft(10);
    box->SetTop(10);
    box->SetAllowGrayed(true);
    box->SetCaption("с учётом подкаталогов");
    const struct {
        const char* name;
        TCheckBoxState state;
        bool enabled;
    } cases[] = {{"unchecked", cbUnchecked, true}, {"checked", cbChecked, true}, {"grayed", cbGrayed, true},
                 {"checked-disabled", cbChecked, false}};
    for (const auto& c : cases) {
        box->SetState(c.state);
        box->SetEnabled(c.enabled);
        Application->ProcessMessages();
        EXPECT_EQ("", CompareWithGolden(CapturePicture(box->Handle(), false), String("checkbox-themed-") + c.name));
    }
}

// An unskinned control whose focus cues change gets the theme back for its
// window (a skin may have switched it off before).
TEST_F(Themed, AnUnskinnedControlGetsItsThemeBackOnUIStateChanges)
{
    auto* box = New<TsCheckBox>(form);
    box->SetParent(form);
    box->SetCaption("с учётом подкаталогов");
    Application->ProcessMessages();
    ASSERT_TRUE(VisualThemesInUse());
    static std::vector<HWND> restored;
    restored.clear();
    const TSetWindowThemeProc saved = SetWindowThemeProc;
    SetWindowThemeProc = [](HWND wnd, const wchar_t* app, const wchar_t* ids) -> long {
        if (!app && !ids)
            restored.push_back(wnd);
        return 0;
    };
    SendMessageA(box->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    SetWindowThemeProc = saved;
    EXPECT_EQ(std::vector<HWND>{box->Handle()}, restored);
}

// The gallery's controls without a skin under the theme, written beside
// the build for a reader to look at beside the classic and skinned ones.
TEST_F(Themed, TheGalleryUnderTheTheme)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const String root = String(temp) + "xmlt-themed-gallery";
    for (const char* name : {"", "\\Пачки", "\\Пачки\\2024", "\\Пачки\\2024\\Январь"})
        CreateDir(root + name);
    form->SetBounds(20, 20, 460, 800);
    form->SetCaption("Галерея");
    gallery::AddColumn(form, 10, "Элементы", root);
    gallery::AddSecondColumn(form, 240);
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Application->ProcessMessages();
    const WindowPicture shown = TakePicture(form->Handle(), true);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(shown.width, shown.height);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            static_cast<std::uint32_t*>(picture.ScanLine(y))[x] = 0xFF000000 | shown.At(x, y);
    WriteFileBytes(XMLT_THEMED_GALLERY_PICTURE, PngBytes(picture));
    for (const char* name : {"\\Пачки\\2024\\Январь", "\\Пачки\\2024", "\\Пачки", ""})
        RemoveDir(root + name);
    // The themed push buttons: the bit button in the second column shows
    // the theme's element, not the classic raised edge.
    POINT client{0, 0};
    ClientToScreen(form->Handle(), &client);
    RECT window{};
    GetWindowRect(form->Handle(), &window);
    const WindowPicture element = ElementPicture(L"BUTTON", BP_PUSHBUTTON, PBS_NORMAL, 200, 28);
    EXPECT_EQ(element.At(0, 14), shown.At(client.x - window.left + 240, client.y - window.top + 32 + 14));
}
