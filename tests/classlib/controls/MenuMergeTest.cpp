// Main menus merged by group: a merged menu's groups replace the host's
// items of the same group and stand after the lower ones, on the real bar
// of the host's form; an MDI main form shows its active child's menu so.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"

namespace {

struct TItemSpec {
    const char* Caption;
    Byte Group;
};

TMainMenu* MenuOf(TComponent* owner, const std::vector<TItemSpec>& items)
{
    auto* menu = new TMainMenu(owner);
    for (const TItemSpec& spec : items) {
        auto* item = new TMenuItem(owner);
        item->SetCaption(spec.Caption);
        item->SetGroupIndex(spec.Group);
        menu->Items()->Add(item);
    }
    return menu;
}

// The captions the window's bar lists, in order; the system's own picture
// items (a maximized MDI child's icon and buttons) as "#".
std::vector<String> BarCaptions(HWND wnd)
{
    std::vector<String> captions;
    HMENU bar = GetMenu(wnd);
    for (int i = 0, n = GetMenuItemCount(bar); i < n; ++i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_FTYPE;
        GetMenuItemInfoA(bar, static_cast<UINT>(i), TRUE, &info);
        const TMenuItem* item = TMenuItem::FromItemData(info.dwItemData);
        captions.push_back(item ? item->Caption() : String("#"));
    }
    return captions;
}

const std::vector<TItemSpec> kHost{{"Файл", 0}, {"Правка", 1}, {"Вид", 1}, {"Окно", 5}, {"Справка", 9}};

struct TMergeCase {
    const char* Name;
    std::vector<TItemSpec> Guest;
    std::vector<String> Bar;
};

class MenuMergeTest : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(MenuMergeTest, TheBarListsBothMenusByGroup)
{
    const TMergeCase& c = GetParam();
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 700, 200);
    TMainMenu* host = MenuOf(form, kHost);
    TMainMenu* guest = MenuOf(form, c.Guest);
    form->SetMenu(host);
    form->Show();
    const std::vector<String> own = BarCaptions(form->Handle());

    host->Merge(guest);
    EXPECT_EQ(guest, host->Merged());
    EXPECT_EQ(host, guest->MergedInto());
    EXPECT_EQ(c.Bar, BarCaptions(form->Handle()));
    std::vector<String> listed;
    for (const TMenuItem* item : host->BarItems())
        listed.push_back(item->Caption());
    EXPECT_EQ(c.Bar, listed) << "BarItems names what the bar shows";

    host->Unmerge(guest);
    EXPECT_EQ(nullptr, guest->MergedInto());
    EXPECT_EQ(own, BarCaptions(form->Handle())) << "unmerged, the host's own bar is back";
    form->Free();
}

INSTANTIATE_TEST_SUITE_P(
    Groups, MenuMergeTest,
    ::testing::Values(
        TMergeCase{"Between", {{"Пачка", 2}, {"Сверка", 3}}, {"Файл", "Правка", "Вид", "Пачка", "Сверка", "Окно", "Справка"}},
        TMergeCase{"ReplacesBothItemsOfItsGroup", {{"Отчёт", 1}}, {"Файл", "Отчёт", "Окно", "Справка"}},
        TMergeCase{"ReplacesTheFirst", {{"Документ", 0}, {"Поиск", 1}}, {"Документ", "Поиск", "Окно", "Справка"}},
        TMergeCase{"AfterTheLast", {{"Итоги", 12}}, {"Файл", "Правка", "Вид", "Окно", "Справка", "Итоги"}},
        TMergeCase{"SeveralGroups", {{"Пачка", 2}, {"Окна", 5}, {"Итоги", 10}},
                   {"Файл", "Правка", "Вид", "Пачка", "Окна", "Справка", "Итоги"}},
        TMergeCase{"Empty", {}, {"Файл", "Правка", "Вид", "Окно", "Справка"}}),
    [](const ::testing::TestParamInfo<TMergeCase>& info) { return String(info.param.Name); });

// A merged item works from the host's bar: its sub-item's command reaches
// it, its key letter opens it at its place on the bar; a change of it shows
// on the bar; freed, the merged menu leaves the host's own bar behind.
TEST(MenuMerge, MergedItemsWorkFromTheHostsBar)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 600, 200);
    TMainMenu* host = MenuOf(form, {{"&Файл", 0}, {"&Справка", 9}});
    TMainMenu* guest = MenuOf(form, {{"&Пачка", 3}});
    auto* check = new TMenuItem(form);
    check->SetCaption("Проверить");
    int clicks = 0;
    struct Counter {
        int* count;
        void Click(TObject*) { ++*count; }
    } counter{&clicks};
    check->OnClick = TNotifyEvent(&counter, &Counter::Click);
    guest->Items()->Items(0)->Add(check);
    form->SetMenu(host);
    form->Show();
    host->Merge(guest);
    const HWND wnd = form->Handle();

    SendMessageA(wnd, WM_COMMAND, MAKEWPARAM(check->Command(), 0), 0);
    EXPECT_EQ(1, clicks) << "the merged sub-item's command";
    const LPARAM bar = reinterpret_cast<LPARAM>(GetMenu(wnd));
    EXPECT_EQ(MAKELRESULT(1, MNC_EXECUTE), SendMessageA(wnd, WM_MENUCHAR, MAKEWPARAM(static_cast<unsigned char>('п'), 0), bar));
    EXPECT_EQ(MAKELRESULT(2, MNC_EXECUTE), SendMessageA(wnd, WM_MENUCHAR, MAKEWPARAM(static_cast<unsigned char>('с'), 0), bar));

    guest->Items()->Items(0)->SetCaption("&Реестр");
    EXPECT_EQ((std::vector<String>{"&Файл", "&Реестр", "&Справка"}), BarCaptions(wnd));
    HMENU popup = GetSubMenu(GetMenu(wnd), 1);
    ASSERT_NE(nullptr, popup) << "the merged item's popup is on the host's bar";
    EXPECT_EQ(1, GetMenuItemCount(popup));

    guest->Free();
    EXPECT_EQ(nullptr, host->Merged());
    EXPECT_EQ((std::vector<String>{"&Файл", "&Справка"}), BarCaptions(wnd));
    form->Free();
}

// The active MDI child's menu is merged into its main form's bar: another
// child activated brings its own, a child without a menu none, a freed
// child takes its menu away. A maximized child's icon stands first on the
// bar and the key letters still find their items.
TEST(MenuMerge, TheActiveMDIChildsMenuIsOnTheMainFormsBar)
{
    TForm* frame = TCustomForm::Create<TForm>(Application);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(40, 40, 700, 420);
    frame->SetMenu(MenuOf(frame, {{"&Файл", 0}, {"Правка", 1}, {"&Окно", 5}}));
    frame->Show();
    auto child = [&](const std::vector<TItemSpec>& items) {
        TForm* form = TCustomForm::Create<TForm>(Application);
        form->SetFormStyle(fsMDIChild);
        if (!items.empty())
            form->SetMenu(MenuOf(form, items));
        form->Show();
        return form;
    };
    TForm* first = child({{"&Пачка", 1}, {"Сверка", 2}});
    const HWND wnd = frame->Handle();
    EXPECT_EQ((std::vector<String>{"&Файл", "&Пачка", "Сверка", "&Окно"}), BarCaptions(wnd));

    TForm* second = child({{"Итоги", 6}});
    EXPECT_EQ((std::vector<String>{"&Файл", "Правка", "&Окно", "Итоги"}), BarCaptions(wnd));
    TForm* plain = child({});
    EXPECT_EQ((std::vector<String>{"&Файл", "Правка", "&Окно"}), BarCaptions(wnd));

    SendMessageA(MDIClientHandle(frame), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->Handle()), 0);
    SendMessageA(MDIClientHandle(frame), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(first->Handle()), 0);
    ASSERT_TRUE(IsZoomed(first->Handle()));
    const std::vector<String> maximized = BarCaptions(wnd);
    ASSERT_GE(maximized.size(), 5u);
    EXPECT_EQ("#", maximized.front()) << "the child's icon first";
    EXPECT_EQ((std::vector<String>{"&Файл", "&Пачка", "Сверка", "&Окно"}),
              std::vector<String>(maximized.begin() + 1, maximized.begin() + 5));
    const LPARAM bar = reinterpret_cast<LPARAM>(GetMenu(wnd));
    EXPECT_EQ(MAKELRESULT(2, MNC_EXECUTE), SendMessageA(wnd, WM_MENUCHAR, MAKEWPARAM(static_cast<unsigned char>('п'), 0), bar));

    first->Free();
    const std::vector<String> after = BarCaptions(wnd);
    EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), String("&Пачка"))) << "gone with its child";
    second->Free();
    plain->Free();
    EXPECT_EQ((std::vector<String>{"&Файл", "Правка", "&Окно"}), BarCaptions(wnd));
    frame->Free();
}

} // namespace
