// Skinned menus on real menus: the system menu of a skinned form (its items
// by border style and state, the program's own items, its commands), main
// and popup menus measured and drawn from the demo skin in the system's
// popup windows, read back from their window DCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/AbstractError.h"
#include "classlib/core/Scoped.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/forms/sSkinMenus.h"
#include "skin/forms/sSysMenu.h"
#include "FormFixture.h"
#include "FormPictures.h"
#include "MenuSteps.h"
#include "SystemDialogs.h"

namespace {

// Counts the distinct pixel values of a picture. Each pixel is looked up among the values met so
// far, so the time grows with pixels times colours, which suits a small popup picture. A picture
// without pixels gives 0.
int CountColours(const WindowPicture& p)
{
    std::vector<std::uint32_t> seen;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (std::find(seen.begin(), seen.end(), p.At(x, y)) == seen.end())
                seen.push_back(p.At(x, y));
    return static_cast<int>(seen.size());
}

} // namespace

class SystemMenu : public SkinnedForm {
protected:
    // Asked of the provider at each call and not kept by the fixture.
    TsSystemMenu* Menu() const { return provider->SystemMenu(); }
    // Where the item of the open menu lies on the screen (empty when it is
    // not in the menu).
    static RECT ItemOnScreen(TPopupMenu* menu, TMenuItem* item)
    {
        // The empty rectangle is the answer for an item that is not found, so a caller checks left
        // < right before clicking into it.
        RECT r{};
        const HMENU h = menu->Handle();
        // An item is matched by its command id, not by its index in the component, because hidden
        // items need not have a place in the window's menu. If GetMenuItemCount fails it gives -1
        // and the loop does not run. For a popup menu GetMenuItemRect answers in screen
        // coordinates, ready for the mouse.
        for (int i = 0; i < GetMenuItemCount(h); ++i)
            if (GetMenuItemID(h, i) == static_cast<UINT>(item->Command()))
                GetMenuItemRect(menu->WindowHandle(), h, static_cast<UINT>(i), &r);
        return r;
    }
};

// The base of the system menus leaves its six queries to its kinds: asked
// itself, each raises the class library's abstract-method error.
TEST(SystemMenuBase, EveryQueryIsLeftToItsKinds)
{
    TOwned<TsCustomSysMenu> menu(New<TsCustomSysMenu>(nullptr));
    // Pointers to members let one loop ask all six queries; the names serve only the failure
    // messages.
    const std::pair<const char*, bool (TsCustomSysMenu::*)()> queries[] = {
        {"VisibleClose", &TsCustomSysMenu::VisibleClose}, {"VisibleMax", &TsCustomSysMenu::VisibleMax},
        {"VisibleMin", &TsCustomSysMenu::VisibleMin},     {"EnabledMax", &TsCustomSysMenu::EnabledMax},
        {"EnabledMin", &TsCustomSysMenu::EnabledMin},     {"EnabledRestore", &TsCustomSysMenu::EnabledRestore},
    };
    for (const auto& [name, query] : queries) {
        // ADD_FAILURE is reached only when a query returns instead of raising. It records the
        // failure without leaving the loop, so the remaining queries are still asked.
        try {
            ((*menu).*query)();
            ADD_FAILURE() << name << " answered";
        } catch (const EAbstractError& e) {
            EXPECT_EQ(String(SAbstractError), e.Message) << name;
        }
    }
}

// The form owns its skinned system menu while it is open: it stays the
// active window (its frame keeps the active look), hears the menu loop,
// and is still the active one once the menu is closed with Esc.
TEST_F(SystemMenu, TheFormStaysActiveWhileItsMenuIsOpenAndAfter)
{
    const TPoint icon = Centre(provider->TitleIconRect());
    const POINT p = OnScreen(icon.X, icon.Y);
    // The comparisons below mean something only if the form has the foreground before the menu
    // opens.
    ASSERT_EQ(Wnd(), GetForegroundWindow());
    int deactivations = 0;
    // WM_NCACTIVATE with a zero WParam is how Windows tells a frame to draw itself inactive. The
    // handler counts those in a local variable, so it has to be taken off the form before this
    // test returns.
    form->onMessage = [&](const TMessage& m) {
        if (m.Msg == WM_NCACTIVATE && !m.WParam)
            ++deactivations;
    };
    // Cleared so that the counts of exactly one below belong to this opening of the menu alone.
    form->seen.clear();
    HWND foreground = nullptr;
    bool activeLook = false;
    // SendMessageA does not return until the menu is closed, so the steps run from the timer
    // inside this call. An ASSERT in a step leaves only that step's lambda; the test itself goes
    // on, and a value the step never recorded keeps its initial null or false, which fails the
    // check on it afterwards.
    WithMenuOpen([&] { SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTSYSMENU, ScreenPoint(p.x, p.y)); },
                 {[&](HWND popup) {
                      ASSERT_NE(nullptr, popup);
                      foreground = GetForegroundWindow();
                      activeLook = provider->ActiveLook();
                  },
                  [&](HWND popup) {
                      ASSERT_NE(nullptr, popup);
                      sysdlg::Key(VK_ESCAPE);
                      sysdlg::Key(VK_ESCAPE, true);
                  }});
    form->onMessage = nullptr;
    EXPECT_EQ(Wnd(), foreground) << "the form is the foreground window while its menu is open";
    EXPECT_TRUE(activeLook) << "its frame keeps the active look";
    EXPECT_EQ(0, deactivations) << "the frame was never told it is inactive";
    EXPECT_EQ(Wnd(), GetForegroundWindow()) << "the form keeps the activation after Esc";
    // The foreground window is a matter of the whole desktop, the active window one of this
    // thread's input, so both are checked.
    EXPECT_EQ(Wnd(), GetActiveWindow());
    EXPECT_EQ(1, form->seen[WM_ENTERMENULOOP]) << "the form hears the menu loop begin";
    EXPECT_EQ(1, form->seen[WM_EXITMENULOOP]) << "and end";
    EXPECT_EQ(nullptr, VisiblePopup()) << "Esc closed the menu";
}

TEST_F(SystemMenu, ItemsFollowBorderStyleIconsAndState)
{
    ASSERT_NE(nullptr, Menu());
    // rfind with position 0 can match only at the start of the name, which makes this a prefix
    // test: 0 when the name begins so, npos otherwise.
    EXPECT_EQ(0, Menu()->Name().rfind("vxSysMenu", 0));
    // One row is one item under one border style. Under bsDialog four of the rows expect a hidden
    // item, and vxIM and vxIC stay visible. vxIS shows both kinds of state: hidden under bsDialog,
    // visible but disabled under bsSingle, visible and enabled under bsSizeable.
    struct Case {
        TFormBorderStyle border;
        const char* item; // by name
        bool visible, enabled;
    } cases[] = {
        {bsDialog, "vxIR", false, true}, {bsDialog, "vxIX", false, true}, {bsDialog, "vxIN", false, true},
        {bsDialog, "vxIS", false, true}, {bsDialog, "vxIM", true, true},  {bsDialog, "vxIC", true, true},
        {bsSingle, "vxIS", true, false}, {bsSizeable, "vxIS", true, true}, {bsSizeable, "vxIR", true, false},
    };
    for (const Case& c : cases) {
        // The border is changed before the refresh because the refresh derives the items' state
        // from it. The icons are the same in all rows, so the differences come from the border
        // style alone.
        Restyle(c.border, TBorderIcons{biSystemMenu, biMinimize, biMaximize});
        Menu()->RefreshItems(true);
        // The item is looked up by name again for each row, so no pointer is carried across a
        // refresh.
        TMenuItem* item = nullptr;
        for (int i = 0; i < Menu()->Items()->Count(); ++i)
            if (Menu()->Items()->Items(i)->Name() == c.item)
                item = Menu()->Items()->Items(i);
        ASSERT_NE(nullptr, item) << c.item;
        EXPECT_EQ(c.visible, item->Visible()) << c.item << " border " << static_cast<int>(c.border);
        // For a hidden item the enabled column is not compared; its value in the table is only a
        // filler.
        if (c.visible) {
            EXPECT_EQ(c.enabled, item->Enabled()) << c.item << " border " << static_cast<int>(c.border);
        }
    }
}

TEST_F(SystemMenu, IconicFormOtherThanMainKeepsMinimizeDisabled)
{
    ShowWindow(Wnd(), SW_MINIMIZE);
    PumpFor(40);
    // The form must really be iconic before the refresh, or a disabled minimize item would prove
    // nothing about this state.
    ASSERT_TRUE(IsIconic(Wnd()));
    Menu()->RefreshItems(false);
    EXPECT_FALSE(Menu()->ItemMinimize->Enabled());
    ShowWindow(Wnd(), SW_RESTORE);
}

TEST_F(SystemMenu, CopiesTheProgramsItemsAndPostsTheirCommands)
{
    // With FALSE, GetSystemMenu gives this window its own copy of the system menu, so the changes
    // below touch no other window.
    HMENU system = GetSystemMenu(Wnd(), FALSE);
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    // The id stays below 0xF000, where the system's own SC_ commands begin. The tab parts the
    // caption from the shortcut's text, and the checks below expect the two to arrive separately,
    // as Caption and as ShortCut.
    AppendMenuA(system, MF_STRING, 0x110, "О программе\tCtrl+F1");
    DeleteMenu(system, SC_CLOSE, MF_BYCOMMAND);
    // The refresh has to follow the changes to the window's menu, since that is when the items are
    // copied: of the two appended entries one is counted.
    Menu()->RefreshItems(true);
    EXPECT_EQ(1, Menu()->ExtraCount()) << "the separator is not copied";
    TMenuItem* about = nullptr;
    // A copied item carries the command id of the window's item in its Tag, and that is how it is
    // found here.
    for (int i = 0; i < Menu()->Items()->Count(); ++i)
        if (Menu()->Items()->Items(i)->Tag() == 0x110)
            about = Menu()->Items()->Items(i);
    ASSERT_NE(nullptr, about);
    EXPECT_EQ("О программе", about->Caption());
    EXPECT_EQ(TShortCut(scCtrl | VK_F1), about->ShortCut());
    const int index = Menu()->Items()->IndexOf(about);
    EXPECT_EQ("-", Menu()->Items()->Items(index + 1)->Caption()) << "the library's own separator follows";
    EXPECT_FALSE(Menu()->ItemClose->Visible()) << "the window's menu has no close item";
    // Two checks around the pump tell posting from sending. A sent command would already be in the
    // list right after Click; a posted one arrives only once PumpFor has run the message loop.
    form->commands.clear();
    about->Click();
    EXPECT_TRUE(form->commands.empty()) << "posted, not sent";
    PumpFor(30);
    ASSERT_EQ(1u, form->commands.size());
    EXPECT_EQ(WPARAM(0x110), form->commands[0]);
    // With TRUE the window's changed copy is thrown away and the default system menu comes back,
    // the close item included.
    GetSystemMenu(Wnd(), TRUE);
}

TEST_F(SystemMenu, SubMenuOfAProgramPopupAtEachPosition)
{
    auto* popup = New<TPopupMenu>(form);
    auto* item = New<TMenuItem>(form);
    item->SetCaption("Сведения");
    item->SetName("ItemAbout");
    popup->Items()->Add(item);
    auto* unnamed = New<TMenuItem>(form);
    unnamed->SetCaption("Справка");
    popup->Items()->Add(unnamed);
    // The value -3, not named below, stands for the place before the close item: the sub-menu,
    // then one more item, then close. A value of 0 or more is the index itself.
    struct Case {
        String caption;
        TvxMenuItemPos position;
        int expectedIndex; // -1: no sub-menu; -2: last
    } cases[] = {{"", ipTop, -1}, {"Ещё", ipTop, 0}, {"Ещё", ipBeforeClose, -3}, {"Ещё", ipBottom, -2}};
    // The same provider, form and popup serve all rows, so each refresh also has to replace the
    // sub-menu that the row before it left.
    for (const Case& c : cases) {
        provider->SysSubMenu()->Caption = c.caption;
        provider->SysSubMenu()->Position = c.position;
        provider->SysSubMenu()->PopupMenu = popup;
        Menu()->RefreshItems(true);
        TMenuItem* sub = Menu()->SubMenuItem;
        const int count = Menu()->Items()->Count();
        if (c.expectedIndex == -1) {
            EXPECT_EQ(nullptr, sub);
            continue;
        }
        ASSERT_NE(nullptr, sub);
        ASSERT_EQ(2, sub->Count());
        // A copy is named after its original with "Copy" added: ItemAbout becomes ItemAboutCopy,
        // and an item with an empty name becomes plain Copy.
        EXPECT_EQ("ItemAboutCopy", sub->Items(0)->Name());
        EXPECT_EQ("Сведения", sub->Items(0)->Caption());
        EXPECT_EQ("Copy", sub->Items(1)->Name()) << "an unnamed item's copy";
        const int at = Menu()->Items()->IndexOf(sub);
        // At the bottom the order is close, divider, sub-menu. In a menu of 9 items the sub-menu
        // would be at 8, vx_BtmDiv at 7 and the close item at 6.
        if (c.expectedIndex == -2) {
            EXPECT_EQ(count - 1, at);
            EXPECT_EQ("vx_BtmDiv", Menu()->Items()->Items(at - 1)->Name());
            EXPECT_EQ(at - 2, Menu()->Items()->IndexOf(Menu()->ItemClose));
        } else if (c.expectedIndex == -3) {
            EXPECT_EQ(at + 2, Menu()->Items()->IndexOf(Menu()->ItemClose));
        } else {
            EXPECT_EQ(c.expectedIndex, at);
        }
    }
    // Taken back so that the provider's settings do not go on pointing at a popup made for this
    // test.
    provider->SysSubMenu()->PopupMenu = nullptr;
}

TEST_F(SystemMenu, OpensSkinnedAndCarriesOutItsCommand)
{
    const TPoint icon = Centre(provider->TitleIconRect());
    const POINT p = OnScreen(icon.X, icon.Y);
    WindowPicture shot;
    bool regionSet = false, cornerCut = false;
    WithMenuOpen([&] { SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTSYSMENU, ScreenPoint(p.x, p.y)); },
                 {[&](HWND popup) {
                      ASSERT_NE(nullptr, popup);
                      // GetWindowRgn copies into a region that must already exist, hence the empty
                      // one made first. The copy belongs to this code and is deleted below; ERROR
                      // means the window has no region.
                      HRGN region = CreateRectRgn(0, 0, 0, 0);
                      regionSet = GetWindowRgn(popup, region) != ERROR;
                      RECT r{};
                      GetWindowRect(popup, &r);
                      // Region points count from the window's own top left corner, so the last
                      // pixel is width - 1, height - 1 and not a screen position. For a popup of
                      // 180 by 200 the tested points are (0, 0) and (179, 199), which must be cut
                      // out, and (6, 6), which must be inside.
                      cornerCut = regionSet && !PtInRegion(region, 0, 0) && PtInRegion(region, 6, 6) &&
                                  !PtInRegion(region, r.right - r.left - 1, r.bottom - r.top - 1);
                      DeleteObject(region);
                      // Captured within the step, because the popup window is gone by the time
                      // WithMenuOpen returns.
                      shot = InsideRegion(popup, CapturePicture(popup, true));
                  },
                  [&](HWND) {
                      // The maximize item clicked: the menu's command reaches its item.
                      const RECT item = ItemOnScreen(provider->SystemMenu(), provider->SystemMenu()->ItemMaximize);
                      // Fails on the empty rectangle that ItemOnScreen gives for an item missing
                      // from the menu, so that the click is not made at a random place.
                      ASSERT_LT(item.left, item.right);
                      MouseTo((item.left + item.right) / 2, (item.top + item.bottom) / 2);
                      sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
                      sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
                  }});
    // Lets messages still waiting after the menu has closed be handled before the window's state
    // is read.
    PumpFor(60);
    EXPECT_TRUE(regionSet) << "the popup window's region follows the skin's border";
    EXPECT_TRUE(cornerCut) << "the border's rounded corners are cut out of the popup";
    EXPECT_TRUE(IsZoomed(Wnd())) << "the maximize item sends SC_MAXIMIZE";
    // The picture is empty if the first step gave up early; then there is nothing to compare with
    // the stored one.
    ASSERT_GT(shot.width, 0);
    ExpectGolden("sysmenu-popup", shot);
    EXPECT_GT(CountColours(shot), 4) << "drawn from the skin, not in one system colour";
}

class SkinnedMenus : public SkinnedForm {
protected:
    TsSkinableMenus* Menus() const { return TsSkinableMenus::Of(skin->get()); }
    // Makes an item with an owner but no parent: it is in no menu until the test adds it to one.
    TMenuItem* Item(TComponent* owner, const String& caption)
    {
        auto* item = New<TMenuItem>(owner);
        item->SetCaption(caption);
        return item;
    }
};

TEST_F(SkinnedMenus, MeasuresMainItemsByTextAndImage)
{
    auto* main = New<TMainMenu>(form);
    TMenuItem* file = Item(form, "&Файл");
    main->Items()->Add(file);
    // The canvas only borrows the screen's DC for measuring. At the end the handle is taken off
    // the canvas first and released second, so the canvas is never left holding a released DC.
    HDC screen = GetDC(nullptr);
    TCanvas canvas;
    canvas.SetHandle(screen);
    int width = 0, height = 0;
    Menus()->MeasureMainMenuItem(file, &canvas, width, height);
    TSize text{};
    // The ampersand only marks the access key and takes no width, so the expected text is measured
    // without it. The length 4 counts bytes, one for each letter in a single-byte code page.
    GetTextExtentPoint32A(canvas.Handle(), "Файл", 4, reinterpret_cast<SIZE*>(&text));
    EXPECT_EQ(text.cx, width);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU) - 1, height);
    auto* images = New<TImageList>(form);
    // An image counts only when the menu has a list and the item an index into it, so both are set
    // before the second measuring.
    images->SetWidth(16);
    images->SetHeight(16);
    main->SetImages(images);
    file->SetImageIndex(0);
    int withImage = 0;
    Menus()->MeasureMainMenuItem(file, &canvas, withImage, height);
    // The 22 is the image's width of 16 and 6 pixels more: a text 30 wide makes an item of 30
    // without the image and 52 with it.
    EXPECT_EQ(width + 22, withImage);
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, screen);
}

// Applying a skin makes the menu skinner measure its border width from the
// skin again, whatever was set meanwhile.
TEST_F(SkinnedMenus, ApplyingASkinMeasuresTheBorderWidthAgain)
{
    const Integer fromSkin = Menus()->SkinBorderWidth();
    Menus()->SetSkinBorderWidth(fromSkin + 7);
    // Proves that the setter took effect. Otherwise the last check could pass without the skin
    // having been applied again.
    ASSERT_EQ(Menus()->SkinBorderWidth(), fromSkin + 7);
    skin->get()->ActivateSkin(false);
    EXPECT_EQ(Menus()->SkinBorderWidth(), fromSkin);
}

TEST_F(SkinnedMenus, AttachingGivesAndTakesOnlyTheLibrarysHandlers)
{
    auto* popup = New<TPopupMenu>(form);
    TMenuItem* plain = Item(form, "Открыть");
    TMenuItem* own = Item(form, "Своё");
    TMenuItem* sub = Item(form, "Вложенное");
    // The program's handler is set on the same object as the library's but with another method, so
    // the comparisons below tell the two events apart by the method.
    own->OnAdvancedDrawItem = TAdvancedMenuDrawItemEvent(Menus(), &TsSkinableMenus::DrawMainMenuItem);
    popup->Items()->Add(plain);
    popup->Items()->Add(own);
    // The nested item hangs under an item of the popup, not under the popup itself, so it gets a
    // handler only if attaching goes down the levels.
    plain->Add(sub);
    Menus()->AttachMenu(popup, true);
    EXPECT_TRUE(popup->OwnerDraw());
    const TAdvancedMenuDrawItemEvent library(Menus(), &TsSkinableMenus::DrawPopupItem);
    EXPECT_TRUE(plain->OnAdvancedDrawItem == library);
    EXPECT_TRUE(sub->OnAdvancedDrawItem == library) << "every level";
    EXPECT_FALSE(own->OnAdvancedDrawItem == library) << "an item's own handler stays";
    Menus()->AttachMenu(popup, false);
    EXPECT_FALSE(popup->OwnerDraw());
    EXPECT_FALSE(plain->OnAdvancedDrawItem);
    EXPECT_TRUE(own->OnAdvancedDrawItem) << "deactivating leaves the program's handler";

    // With skinned popups off the main menu stays the system's.
    auto* main = New<TMainMenu>(form);
    main->Items()->Add(Item(form, "Файл"));
    // The switch must be off before InitMainMenu is called, as the call decides by it: although
    // asked to attach, it leaves both the menu and its item alone. It is switched on again at the
    // end.
    skin->get()->SetSkinnedPopups(false);
    Menus()->InitMainMenu(main, true);
    EXPECT_FALSE(main->OwnerDraw());
    EXPECT_FALSE(main->Items()->Items(0)->OnAdvancedDrawItem);
    skin->get()->SetSkinnedPopups(true);
}

TEST_F(SkinnedMenus, PopupItemsMeasuredFromTheirParts)
{
    auto* popup = New<TPopupMenu>(form);
    TMenuItem* open = Item(form, "Открыть");
    // A caption of a single hyphen is a separator, while hyphens on both sides of a text make a
    // caption item.
    TMenuItem* separator = Item(form, "-");
    TMenuItem* caption = Item(form, "-Раздел-");
    popup->Items()->Add(open);
    popup->Items()->Add(separator);
    popup->Items()->Add(caption);
    Menus()->AttachMenu(popup, true);
    HDC screen = GetDC(nullptr);
    TCanvas canvas;
    canvas.SetHandle(screen);
    int w = 0, h = 0;
    Menus()->MeasurePopupItem(separator, &canvas, w, h);
    EXPECT_EQ(2, h);
    // The separator has been measured already, so the flag is cleared here to show that measuring
    // the ordinary item sets it.
    MenuItemsMeasured = false;
    Menus()->MeasurePopupItem(open, &canvas, w, h);
    EXPECT_TRUE(MenuItemsMeasured);
    // The 800 is only the widest line allowed. DT_CALCRECT draws nothing and sets right and bottom
    // to the text's own size.
    RECT r{0, 0, 800, 0};
    // The canvas's font has to be selected into the DC by hand, since DrawTextA is called past the
    // canvas and would otherwise measure with whatever font the DC holds.
    SelectObject(canvas.Handle(), canvas.Font()->Handle());
    DrawTextA(canvas.Handle(), "Открыть", -1, &r, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_WORDBREAK);
    const int margin = Menus()->Margin(), spacing = Menus()->Spacing();
    // Two squares of 16, the text, three margins and one spacing. With a text 50 wide, a margin of
    // 4 and a spacing of 8 this gives 32 + 50 + 12 + 8 = 102.
    EXPECT_EQ(2 * 16 + r.right + 3 * margin + spacing, w);
    // The row is at least as high as a glyph: a text 13 high with a margin of 4 gives 16 + 8 + 2 =
    // 26, a text 20 high gives 30.
    EXPECT_EQ(std::max<int>(r.bottom, 16) + 2 * margin + 2, h);
    const int openWidth = w;
    open->SetShortCut(scCtrl | 'O');
    Menus()->MeasurePopupItem(open, &canvas, w, h);
    EXPECT_GT(w, openWidth) << "the shortcut's text is measured too";
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, screen);
}

TEST_F(SkinnedMenus, PopupDrawnFromTheSkin)
{
    auto* popup = New<TPopupMenu>(form);
    TMenuItem* open = Item(form, "&Открыть");
    open->SetShortCut(scCtrl | 'O');
    TMenuItem* checked = Item(form, "Подкаталоги");
    checked->SetChecked(true);
    TMenuItem* off = Item(form, "Недоступно");
    off->SetEnabled(false);
    // The caption item goes in first: the border image is expected to be kept under the popup's
    // first item, and the background checks below take the popup's top as this item.
    popup->Items()->Add(Item(form, "-Сверка-"));
    popup->Items()->Add(open);
    popup->Items()->Add(checked);
    popup->Items()->Add(Item(form, "-"));
    popup->Items()->Add(off);
    popup->Items()->Add(Item(form, "Сведения\tF1"));
    Menus()->AttachMenu(popup, true);
    // Images of popups shown earlier would spoil the count of exactly one below.
    ClearPopupInfoCache();
    WindowPicture shot;
    RECT popupRect{};
    std::vector<TvxPopupInfo> cached;
    SIZE imageSize{};
    WithMenuOpen([&] { popup->Popup(200, 150); },
                 {[&](HWND wnd) {
                      ASSERT_NE(nullptr, wnd);
                      GetWindowRect(wnd, &popupRect);
                      shot = InsideRegion(wnd, CapturePicture(wnd, true));
                      // The entries are copied and the image's size is read while the popup is
                      // open, because the cache is empty again once the window has closed.
                      cached = PopupInfoCache();
                      if (!cached.empty() && cached[0].Bmp)
                          imageSize = SIZE{cached[0].Bmp->Width(), cached[0].Bmp->Height()};
                  }});
    ASSERT_EQ(1u, cached.size()) << "one border image per popup";
    EXPECT_EQ(popup->Items()->Items(0), cached[0].FirstItem);
    EXPECT_EQ(popupRect.right - popupRect.left, imageSize.cx) << "the image is the size of the popup window";
    EXPECT_EQ(popupRect.bottom - popupRect.top, imageSize.cy);
    EXPECT_TRUE(PopupInfoCache().empty()) << "the popup's image goes with its window";
    // One frame: the items under the right and bottom edges show the
    // popup's face, not the frame's edge a second time.
    const std::uint32_t edge = shot.At(0, shot.height / 2);
    // Counts how many of the last 8 columns, and of the last 8 rows, have the colour of the
    // frame's left edge. Exactly one is the outer edge itself; two or more would mean that an item
    // had painted the frame's edge again inside the popup.
    int right = 0, bottom = 0;
    for (int x = shot.width - 8; x < shot.width; ++x)
        right += shot.At(x, shot.height / 2) == edge;
    for (int y = shot.height - 8; y < shot.height; ++y)
        bottom += shot.At(shot.width / 2, y) == edge;
    EXPECT_EQ(1, right) << "the right edge drawn once";
    EXPECT_EQ(1, bottom) << "the bottom edge drawn once";
    ExpectGolden("popup-items", shot);
    // The caption item of a skin without a caption section stands on the
    // popup's face, as the items do.
    ASSERT_GT(shot.height, 40);
    // The first point lies in the caption item at the top, the second near the popup's bottom.
    // With a height above 40 the two are more than 24 rows apart and cannot fall on the same
    // place.
    EXPECT_EQ(shot.At(8, 8), shot.At(8, shot.height - 8))
        << "the caption item's background is not the popup's face";
    // The border images were cut from the skin: the form's skin going
    // takes them along.
    Menus()->FindPopupInfo(open, 120, cached.emplace_back(), nullptr, 90);
    // No popup is open here; the lookup above made a new entry by itself. Without one the check
    // after the skin's removal would pass on a cache that was empty anyway.
    ASSERT_FALSE(PopupInfoCache().empty());
    // Sent, not posted, so the skin has been removed by the time the cache is read on the next
    // line.
    SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_REMOVESKIN),
                 reinterpret_cast<LPARAM>(skin->get()));
    EXPECT_TRUE(PopupInfoCache().empty());
}

// A popup shown again after items were added: its border image is built
// anew at the larger window's size, its region cut again to the skin's
// corners, and it shows at the menus' opacity each time.
TEST_F(SkinnedMenus, APopupShownAgainWithMoreItemsGetsItsBorderAnew)
{
    auto* popup = New<TPopupMenu>(form);
    popup->Items()->Add(Item(form, "Открыть"));
    popup->Items()->Add(Item(form, "Закрыть"));
    // Attached once, before the first showing. The items added later get no second call, which is
    // what the test is about.
    Menus()->AttachMenu(popup, true);
    skin->get()->MenuSupport()->SetAlphaBlend(200);
    // What one showing looked like. The defaults stand for nothing seen: an image of size 0
    // matches no window, and an alpha of -1 lies outside the range 0 to 255 of a real one.
    struct Seen {
        SIZE window{}, image{};
        bool cornerCut = false;
        int alpha = -1;
        WindowPicture shot;
    };
    // Shows the popup, records everything while it is open and returns after it has closed. The
    // picture's name keeps the files of the two showings apart.
    auto show = [&](const char* picture) {
        Seen seen;
        WithMenuOpen([&] { popup->Popup(200, 150); },
                     {[&](HWND wnd) {
                          ASSERT_NE(nullptr, wnd);
                          RECT r{};
                          GetWindowRect(wnd, &r);
                          seen.window = SIZE{r.right - r.left, r.bottom - r.top};
                          TvxPopupInfo info;
                          // Looked up by the popup's window alone, without an item or a size, so
                          // the image found is the one in use for this window.
                          if (Menus()->FindPopupInfo(nullptr, 0, info, wnd, 0) && info.Bmp)
                              seen.image = SIZE{info.Bmp->Width(), info.Bmp->Height()};
                          HRGN region = CreateRectRgn(0, 0, 0, 0);
                          seen.cornerCut = GetWindowRgn(wnd, region) != ERROR && !PtInRegion(region, 0, 0) &&
                                           PtInRegion(region, 6, 6) &&
                                           !PtInRegion(region, seen.window.cx - 1, seen.window.cy - 1);
                          DeleteObject(region);
                          BYTE alpha = 0;
                          DWORD flags = 0;
                          // The alpha is taken only if the window is layered, the query succeeds
                          // and LWA_ALPHA says that the value is in use. Otherwise it stays -1 and
                          // the check for 200 fails.
                          if ((GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
                              GetLayeredWindowAttributes(wnd, nullptr, &alpha, &flags) && (flags & LWA_ALPHA))
                              seen.alpha = alpha;
                          seen.shot = InsideRegion(wnd, CapturePicture(wnd, true));
                          SavePng(String(XMLT_FORMS_PICTURE) + "-" + picture + ".png", seen.shot);
                      }});
        return seen;
    };
    const Seen first = show("popup-first");
    // The long caption makes the popup wider and the three new rows make it higher, so an image
    // kept from the first showing would fit in neither direction.
    for (const char* caption : {"Сохранить как образец для всех сверок", "Печать", "Сведения"})
        popup->Items()->Add(Item(form, caption));
    const Seen again = show("popup-again");
    // The opacity is set back to full before the checks, so a failing ASSERT cannot leave it at
    // 200.
    skin->get()->MenuSupport()->SetAlphaBlend(255);
    // If the window had not grown, an old image would still fit and the comparisons below would
    // show nothing.
    ASSERT_GT(again.window.cx, first.window.cx);
    ASSERT_GT(again.window.cy, first.window.cy);
    for (const Seen* s : {&first, &again}) {
        SCOPED_TRACE(s == &first ? "first showing" : "shown again");
        EXPECT_EQ(s->window.cx, s->image.cx) << "the border image is the window's size";
        EXPECT_EQ(s->window.cy, s->image.cy);
        EXPECT_TRUE(s->cornerCut) << "the window's region follows the skin's corners";
        EXPECT_EQ(200, s->alpha) << "the menus' opacity";
    }
    EXPECT_EQ(again.shot.At(8, 8), again.shot.At(8, again.shot.height - 8))
        << "an item added after the menu was skinned is drawn from the skin too";
    // The frame runs round the larger window: its bottom edge and right
    // edge show the same colours as the first popup's.
    ASSERT_GT(again.shot.height, 0);
    // Each popup is sampled at the middle of its own edge, since the two differ in size and the
    // same coordinates would not meet the edge in both.
    EXPECT_EQ(first.shot.At(first.shot.width / 2, first.shot.height - 1),
              again.shot.At(again.shot.width / 2, again.shot.height - 1));
    EXPECT_EQ(first.shot.At(first.shot.width - 1, first.shot.height / 2),
              again.shot.At(again.shot.width - 1, again.shot.height / 2));
}

// With the extra line shown, an item's caption and shortcut keep their
// places on the item's face: the caption moves right by the line's width,
// the keys stay 8 pixels from the item's right end.
TEST_F(SkinnedMenus, ExtraLineLeavesCaptionAndKeysInPlace)
{
    auto* popup = New<TPopupMenu>(form);
    TMenuItem* open = Item(form, "&Открыть");
    open->SetShortCut(scCtrl | 'O');
    popup->Items()->Add(open);
    Menus()->AttachMenu(popup, true);
    TvxMenuSupport* support = skin->get()->MenuSupport();
    const int e = support->ExtraLineWidth();
    // With a width of 0 the shifts checked below would hold even if the line were ignored.
    ASSERT_GT(e, 0);
    // First and last columns that carry text, on the item's middle rows,
    // right of the extra line: pixels far from the item's face beside the
    // border.
    struct Ink {
        int first = -1, last = -1;
    };
    // Shows the popup with or without the line and returns where the text begins and ends, with
    // the popup's width. The cache is cleared after the setting is changed, so a border image made
    // under the other setting is not used again.
    auto inkOf = [&](bool extraLine) {
        support->SetUseExtraLine(extraLine);
        ClearPopupInfoCache();
        WindowPicture shot;
        WithMenuOpen([&] { popup->Popup(200, 150); },
                     {[&](HWND wnd) {
                         ASSERT_NE(nullptr, wnd);
                         shot = InsideRegion(wnd, CapturePicture(wnd, true));
                     }});
        Ink ink;
        // Keeps 6 pixels clear of the border on both sides. With the line shown the scan starts
        // after it, so the line's own colours are not taken for text.
        const int from = (extraLine ? e : 0) + 6, to = shot.width - 6;
        for (int x = from; x < to; ++x)
            for (int y = shot.height / 2 - 3; y <= shot.height / 2 + 3; ++y) {
                // Each row is compared with its own pixel near the right border, so a face that
                // changes colour from top to bottom is not mistaken for text.
                const std::uint32_t a = shot.At(x, y), b = shot.At(to, y);
                int gap = 0;
                // The shifts 0, 8 and 16 pick the three colour bytes, and the largest difference
                // counts. Text of 100 on a face of 240 differs by 140 and is ink; a shade of 220
                // differs by 20 and is not.
                for (int k = 0; k < 24; k += 8)
                    gap = std::max(gap, std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)));
                if (gap > 60) {
                    // The columns are visited from left to right, so the first hit stays and the
                    // last one is overwritten until the end.
                    if (ink.first < 0)
                        ink.first = x;
                    ink.last = x;
                }
            }
        return std::pair{ink, shot.width};
    };
    const auto [plain, plainWidth] = inkOf(false);
    const auto [lined, linedWidth] = inkOf(true);
    support->SetUseExtraLine(false);
    ClearPopupInfoCache();
    // A value of -1 means no text was found. In both pictures there must be some before their
    // places can be compared.
    ASSERT_GE(plain.first, 0);
    ASSERT_GE(lined.first, 0);
    // If the line is 20 wide and the plain popup is 150 wide with text from 30 to 140, the lined
    // one must be 170 wide with text from 50 to 160.
    EXPECT_EQ(plainWidth + e, linedWidth) << "the popup is wider by the line";
    EXPECT_EQ(plain.first + e, lined.first) << "the caption follows the line";
    EXPECT_EQ(plain.last + e, lined.last) << "the keys keep their place at the item's right end";
}

// The main menu's line and its first popup, drawn by the skinned menus; the
// screen with the menu open and with the system menu open lands in the
// build folder for a reader.
TEST_F(SkinnedMenus, MainMenuLineAndItsPopup)
{
    auto* main = New<TMainMenu>(form);
    TMenuItem* file = Item(form, "&Файл");
    TMenuItem* open = Item(form, "&Открыть каталог...");
    open->SetShortCut(scCtrl | 'O');
    TMenuItem* save = Item(form, "&Сохранить отчёт");
    save->SetEnabled(false);
    file->Add(open);
    file->Add(save);
    file->Add(Item(form, "-"));
    file->Add(Item(form, "В&ыход"));
    main->Items()->Add(file);
    main->Items()->Add(Item(form, "&Справка"));
    // The form must have its menu before SetupFormMenus is called to skin it.
    form->SetMenu(main);
    provider->SetupFormMenus(true);
    // The menu line belongs to the window's frame, so RDW_FRAME is needed besides invalidating,
    // and RDW_UPDATENOW has it painted before the picture is taken.
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(40);
    EXPECT_TRUE(main->OwnerDraw()) << "sub-items owner-drawn too";
    const int top = provider->MenuLineTop();
    const int rows = provider->MenuHeight();
    WindowPicture line = InsideRegion(Wnd(), ScreenPicture(Wnd()));
    // Only the rows of the menu line are copied out, from top on, so the stored picture does not
    // depend on the title above or the client area below.
    WindowPicture cut;
    cut.width = line.width;
    cut.height = rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < line.width; ++x)
            cut.pixels.push_back(line.At(x, top + y));
    ExpectGolden("menu-line", cut);

    RECT bar{};
    // For a menu bar too the rectangle is in screen coordinates, so its middle can go straight
    // into the mouse message.
    ASSERT_TRUE(GetMenuItemRect(Wnd(), GetMenu(Wnd()), 0, &bar));
    const POINT at{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
    WindowPicture popupShot;
    RECT formRect{};
    GetWindowRect(Wnd(), &formRect);
    // Here the click is posted, and PumpFor delivers it and keeps the loop running. With a tick
    // every 120 ms the 900 ms leave room for both steps and the closing tick. The first step does
    // nothing, which gives the popup one more tick to appear.
    WithMenuOpen([&] { PostMessageA(Wnd(), WM_NCLBUTTONDOWN, HTMENU, ScreenPoint(at.x, at.y)); PumpFor(900); },
                 {[&](HWND) {},
                  [&](HWND popup) {
                      ASSERT_NE(nullptr, popup);
                      popupShot = InsideRegion(popup, CapturePicture(popup, true));
                      RECT p{};
                      GetWindowRect(popup, &p);
                      RECT all{};
                      // The area covers the form and the popup together, with 8 pixels around
                      // them, since the popup may reach beyond the form.
                      UnionRect(&all, &formRect, &p);
                      InflateRect(&all, 8, 8);
                      SavePng(String(XMLT_FORMS_PICTURE) + "-menu-open.png", ScreenArea(all));
                  }});
    ASSERT_GT(popupShot.width, 0);
    ExpectGolden("menu-popup", popupShot);

    // The system menu open, for a reader.
    const TPoint icon = Centre(provider->TitleIconRect());
    const POINT p = OnScreen(icon.X, icon.Y);
    WithMenuOpen([&] { SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTSYSMENU, ScreenPoint(p.x, p.y)); },
                 {[&](HWND popup) {
                     ASSERT_NE(nullptr, popup);
                     RECT r{};
                     GetWindowRect(popup, &r);
                     RECT all{};
                     UnionRect(&all, &formRect, &r);
                     InflateRect(&all, 8, 8);
                     SavePng(String(XMLT_FORMS_PICTURE) + "-sysmenu-open.png", ScreenArea(all));
                 }});
    // The form lets go of the menu before the test ends.
    form->SetMenu(nullptr);
}

namespace {

// Makes a 12 by 12 bitmap of one colour, owned by the caller. The colour goes to GDI as it stands,
// so it should be a plain RGB value.
std::unique_ptr<TBitmap> SquareGlyph(TColor colour)
{
    auto glyph = std::make_unique<TBitmap>();
    glyph->SetSize(12, 12);
    RECT r{0, 0, 12, 12};
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour));
    FillRect(glyph->Canvas()->Handle(), &r, brush);
    DeleteObject(brush);
    return glyph;
}

} // namespace

// A right-to-left form: its caption at the right, its menu line's glyphs at
// the right of their items, its popup mirrored (border, glyph and check
// column at the right, captions right-aligned, the keys at the left).
TEST_F(SkinnedMenus, RightToLeftFormAndPopup)
{
    // Set before the menu is created, as the check below expects the new menu to have taken its
    // direction from the form.
    form->SetBiDiMode(bdRightToLeft);
    auto* main = New<TMainMenu>(form);
    ASSERT_EQ(bdRightToLeft, main->BiDiMode()) << "the menu reads as its form";
    TMenuItem* file = Item(form, "&Файл");
    file->Bitmap()->Assign(SquareGlyph(clBlue).get());
    TMenuItem* open = Item(form, "&Открыть каталог...");
    open->SetShortCut(scCtrl | 'O');
    open->Bitmap()->Assign(SquareGlyph(clRed).get());
    TMenuItem* check = Item(form, "Подкаталоги");
    check->SetChecked(true);
    // A 32-bit glyph, green at half alpha, lies over the item by its alpha.
    TMenuItem* save = Item(form, "Сохранить");
    // The top byte 0x80 is the alpha, about one half, and the green byte is the full 0xFF, not
    // already scaled by the alpha. Painted without blending it would therefore show as exactly
    // 0x00FF00, which is searched for at the end.
    std::unique_ptr<TBitmap> half(CreateBitmap32(12, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            static_cast<Cardinal*>(half->ScanLine(y))[x] = 0x8000FF00;
    save->Bitmap()->Assign(half.get());
    file->Add(open);
    file->Add(check);
    file->Add(save);
    file->Add(Item(form, "-"));
    file->Add(Item(form, "В&ыход"));
    main->Items()->Add(file);
    main->Items()->Add(Item(form, "&Справка"));
    form->SetMenu(main);
    provider->SetupFormMenus(true);
    // The picture shows no title button hot: the mouse goes away from the form.
    RECT w{};
    // Kept for the whole test: it places the mouse outside the form, turns screen positions into
    // picture positions and bounds the saved screen area.
    GetWindowRect(Wnd(), &w);
    ASSERT_TRUE(MouseToAndWait(w.left - 40, w.top - 40));
    // Moving the mouse away is not enough, as the buttons return to state 0 only while messages
    // are handled; the wait gives them up to 3000 ms.
    ASSERT_TRUE(PumpUntil(3000, [&] {
        return provider->ButtonClose.State == 0 && provider->ButtonMax.State == 0 &&
               provider->ButtonMin.State == 0;
    })) << "no title button hot";
    provider->SkinData()->BackgroundChanged = true;
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(40);
    // The title and the menu line.
    const WindowPicture whole = InsideRegion(Wnd(), ScreenPicture(Wnd()));
    WindowPicture top;
    // The copy starts at row 0 and ends with the menu line's last row, so title and menu line are
    // compared as one picture.
    top.width = whole.width;
    top.height = provider->MenuLineTop() + provider->MenuHeight();
    for (int y = 0; y < top.height; ++y)
        for (int x = 0; x < top.width; ++x)
            top.pixels.push_back(whole.At(x, y));
    ExpectGolden("rtl-form-title", top);
    // The file item's glyph lies at its right end.
    RECT bar{};
    ASSERT_TRUE(GetMenuItemRect(Wnd(), GetMenu(Wnd()), 0, &bar));
    // The bar is in screen coordinates and the picture starts at the window's corner, so the
    // window's top is subtracted here and its left below.
    const int midY = (bar.top + bar.bottom) / 2 - w.top;
    // The glyph is expected 3 pixels from the item's right end, and 6 more reach the middle of its
    // 12. An item ending at 300 in the picture is sampled at 291. Picture values are in the order
    // red, green, blue, so 0x0000FF is blue.
    EXPECT_EQ(0x0000FFu, whole.At(bar.right - w.left - 3 - 6, midY)) << "the glyph at the item's right end";
    // The mirrored place at the left end must not be blue, which rules out a glyph left where a
    // left-to-right form has it.
    EXPECT_NE(0x0000FFu, whole.At(bar.left - w.left + 3 + 6, midY));

    const POINT at{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
    WindowPicture popupShot;
    WithMenuOpen([&] { PostMessageA(Wnd(), WM_NCLBUTTONDOWN, HTMENU, ScreenPoint(at.x, at.y)); PumpFor(900); },
                 {[&](HWND) {},
                  [&](HWND popup) {
                      ASSERT_NE(nullptr, popup);
                      popupShot = InsideRegion(popup, CapturePicture(popup, true));
                      RECT p{}, all{};
                      GetWindowRect(popup, &p);
                      UnionRect(&all, &w, &p);
                      InflateRect(&all, 8, 8);
                      SavePng(String(XMLT_FORMS_PICTURE) + "-rtl-menu-open.png", ScreenArea(all));
                  }});
    ASSERT_GT(popupShot.width, 0);
    ExpectGolden("rtl-popup", popupShot);
    // The red glyph of "Открыть" lies in the popup's right half.
    int redLeft = popupShot.width, redRight = 0;
    for (int y = 0; y < popupShot.height; ++y)
        for (int x = 0; x < popupShot.width; ++x)
            if (popupShot.At(x, y) == 0xFF0000) {
                redLeft = std::min(redLeft, x);
                redRight = std::max(redRight, x);
            }
    EXPECT_GT(redLeft, popupShot.width / 2) << "the glyph column is at the right";
    // Blending at half alpha always leaves part of the background: over a face of 240, 240, 240
    // red and blue stay near 120. So only a glyph copied without its alpha could give pure green.
    int pureGreen = 0;
    for (int y = 0; y < popupShot.height; ++y)
        for (int x = 0; x < popupShot.width; ++x)
            pureGreen += popupShot.At(x, y) == 0x00FF00;
    EXPECT_EQ(0, pureGreen) << "the half transparent glyph was copied opaque";
    form->SetMenu(nullptr);
}
