// A form's menu bar: its items are measured and drawn with the same font
// and flags, so the system's item box holds the whole text.
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "Ink.h"

namespace {

// Has the form draw the bar item into a bitmap of width x height, as the
// system asks it to when it paints the bar.
TInk DrawnInk(TCustomForm* form, TMenuItem* item, int width, int height)
{
    return PaintedInk(width, height, [&](HDC dc) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = static_cast<UINT>(item->Command());
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = reinterpret_cast<HWND>(GetMenu(form->Handle()));
        draw.hDC = dc;
        draw.rcItem = RECT{0, 0, width, height};
        draw.itemData = reinterpret_cast<ULONG_PTR>(item);
        EXPECT_EQ(SendMessageA(form->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
        return GetPixel(dc, 0, 0);
    });
}

struct TBarForm {
    TForm* Form;
    TMainMenu* Menu;

    explicit TBarForm(const std::vector<String>& captions)
    {
        Form = TCustomForm::Create<TForm>(Application);
        Form->SetBounds(0, 0, 500, 200);
        Menu = new TMainMenu(Form);
        for (const String& caption : captions) {
            auto* item = new TMenuItem(Form);
            item->SetCaption(caption);
            Menu->Items()->Add(item);
        }
        Form->SetMenu(Menu);
        Form->Show();
    }
    ~TBarForm() { Form->Free(); }
};

// The main form's menu texts, one with a key letter, and wide and narrow
// Latin letters.
const char* const kBarTexts[] = {"Инструкция", "Обратная связь", "&Файл", "Wide WWW", "iiii"};

class MenuBarTextTest : public ::testing::TestWithParam<const char*> {};

// The item's box on the bar, as the system laid it out from the measured
// width, shows the same ink as a box with room to spare, with a margin on
// each side.
TEST_P(MenuBarTextTest, TheBarItemsBoxHoldsTheWholeText)
{
    TBarForm bar({"Файл", GetParam(), "Справка"});
    TMenuItem* item = bar.Menu->Items()->Items(1);
    RECT box{};
    ASSERT_TRUE(GetMenuItemRect(bar.Form->Handle(), GetMenu(bar.Form->Handle()), 1, &box));
    const int width = box.right - box.left, height = box.bottom - box.top;
    const TInk fitted = DrawnInk(bar.Form, item, width, height);
    const TInk roomy = DrawnInk(bar.Form, item, width + 80, height);
    ASSERT_GT(roomy.Pixels, 0) << "nothing drawn";
    EXPECT_EQ(fitted.Pixels, roomy.Pixels) << "the item's box cut off part of its text";
    EXPECT_EQ(fitted.Right - fitted.Left, roomy.Right - roomy.Left);
    EXPECT_GE(fitted.Left, 2);
    EXPECT_LE(fitted.Right, width - 3);
}

INSTANTIATE_TEST_SUITE_P(Texts, MenuBarTextTest, ::testing::ValuesIn(kBarTexts));

// Owner-drawn items keep their key letters: the system asks the form which
// item a typed letter opens, in either case; an unknown letter is left to it.
TEST(MenuBarTest, KeyLettersChooseTheirItem)
{
    TBarForm bar({"&Файл", "-", "&Правка", "Без буквы", "Спр&авка"});
    const HWND wnd = bar.Form->Handle();
    const LPARAM menu = reinterpret_cast<LPARAM>(GetMenu(wnd));
    struct Case {
        char Key;
        LRESULT Answer;
    } cases[] = {{'ф', MAKELRESULT(0, MNC_EXECUTE)}, {'Ф', MAKELRESULT(0, MNC_EXECUTE)},
                 {'п', MAKELRESULT(2, MNC_EXECUTE)}, {'а', MAKELRESULT(4, MNC_EXECUTE)}, {'б', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(wnd, WM_MENUCHAR, MAKEWPARAM(static_cast<unsigned char>(c.Key), 0), menu),
                  c.Answer)
            << c.Key;
}

} // namespace
