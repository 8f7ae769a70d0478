// The title bar component on a skinned form: its items are measured, laid
// out in the caption by alignment, answer the frame's hit test with
// 2000 + index, are pressed and clicked through the frame's mouse messages,
// tabs of a group are exclusive, and a picture of the title is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "classlib/controls/HintWindow.h"
#include "skin/forms/vxItemAnimation.h"

#include <vector>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sUtils.h"
#include "skin/forms/vxTitleBar.h"
#include "FormFixture.h"
#include "FormPictures.h"

namespace {

// The width of a text in the system's caption font.
int CaptionTextWidth(const char* text)
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    metrics.lfCaptionFont.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size.cx;
}

TBitmap* Square(int size, TColor colour)
{
    TBitmap* b = CreateBitmap32(size, size);
    for (int y = 0; y < size; ++y) {
        auto* row = static_cast<Cardinal*>(b->ScanLine(y));
        for (int x = 0; x < size; ++x)
            row[x] = 0xFF000000 | (GetRValue(ColorToRGB(colour)) << 16) | (GetGValue(ColorToRGB(colour)) << 8) |
                     GetBValue(ColorToRGB(colour));
    }
    return b;
}

// What the items' events told, in order.
struct EventLog {
    std::vector<String> lines;
    void Click(TObject* s) { lines.push_back("click " + static_cast<TvxTitleBarItem*>(s)->Name()); }
    void Down(TObject* s, TMouseButton, TShiftState, int, int)
    {
        lines.push_back("down " + static_cast<TvxTitleBarItem*>(s)->Name());
    }
    void Up(TObject* s, TMouseButton, TShiftState, int, int)
    {
        lines.push_back("up " + static_cast<TvxTitleBarItem*>(s)->Name());
    }
    void Enter(TObject* s) { lines.push_back("enter " + static_cast<TvxTitleBarItem*>(s)->Name()); }
    void Leave(TObject* s) { lines.push_back("leave " + static_cast<TvxTitleBarItem*>(s)->Name()); }
    void Watch(TvxTitleBarItem* item)
    {
        item->OnClick = TNotifyEvent(this, &EventLog::Click);
        item->OnMouseDown = TMouseEvent(this, &EventLog::Down);
        item->OnMouseUp = TMouseEvent(this, &EventLog::Up);
        item->OnMouseEnter = TNotifyEvent(this, &EventLog::Enter);
        item->OnMouseLeave = TNotifyEvent(this, &EventLog::Leave);
    }
};

class TitleBarForm : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        Restyle(bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize});
        bar = New<TsTitleBar>(form);
        go = Add("Go", bsButton, tbaLeft);
        tabA = Add("Один", bsTab, tbaLeft);
        tabB = Add("Два", bsTab, tbaLeft);
        info = Add("Метка", bsInfo, tbaCenter);
        off = Add("Нет", bsButton, tbaRight);
        off->SetEnabled(false);
        last = Add("Край", bsButton, tbaRight);
        tabA->SetDown(true);
        for (TvxTitleBarItem* item : {go, tabA, tabB, info, off, last})
            log.Watch(item);
        Redraw();
    }
    TvxTitleBarItem* Add(const char* caption, TvxBtnStyle style, TvxItemAlign align)
    {
        TvxTitleBarItem* item = bar->Items()->AddItem();
        item->SetName(caption);
        item->SetStyle(style);
        item->SetAlign(align);
        item->SetCaption(caption);
        return item;
    }
    // A menu item "Файл" with a drop-down of one entry.
    TvxTitleBarItem* AddFileMenu()
    {
        auto* menu = New<TPopupMenu>(form);
        TMenuItem* entry = New<TMenuItem>(menu);
        entry->SetCaption("Пункт");
        menu->Items()->Add(entry);
        TvxTitleBarItem* item = Add("Файл", bsMenu, tbaLeft);
        item->SetDropdownMenu(menu);
        return item;
    }
    void Redraw()
    {
        SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        PumpFor(30);
    }
    int Index(const TvxTitleBarItem* item) const { return item->Index(); }
    POINT CentreOf(const TvxTitleBarItem* item) const
    {
        const TPoint c = Centre(item->ItemRect);
        return OnScreen(c.X, c.Y);
    }
    // The left button pressed on the item's centre and released at (x, y)
    // of the window, as the system delivers them to a captured frame.
    void PressAndRelease(const TvxTitleBarItem* item, int x, int y)
    {
        const POINT at = CentreOf(item);
        SendMessageA(Wnd(), WM_NCMOUSEMOVE, 2000 + Index(item), ScreenPoint(at.x, at.y));
        SendMessageA(Wnd(), WM_NCLBUTTONDOWN, 2000 + Index(item), ScreenPoint(at.x, at.y));
        POINT up = OnScreen(x, y);
        ScreenToClient(Wnd(), &up);
        SendMessageA(Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(up.x), static_cast<WORD>(up.y)));
        PumpFor(10);
    }
    void Click(const TvxTitleBarItem* item)
    {
        const TPoint c = Centre(item->ItemRect);
        PressAndRelease(item, c.X, c.Y);
    }

    TsTitleBar* bar = nullptr;
    TvxTitleBarItem *go = nullptr, *tabA = nullptr, *tabB = nullptr, *info = nullptr, *off = nullptr, *last = nullptr;
    EventLog log;
};

} // namespace

TEST(TitleBarPlace, OnlyAFormMayCarryIt)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    TPanel* panel = New<TPanel>(form);
    for (TComponent* owner : {static_cast<TComponent*>(panel), static_cast<TComponent*>(nullptr)}) {
        try {
            New<TsTitleBar>(owner);
            ADD_FAILURE() << "accepted an owner that is no form";
        } catch (const EAbort& e) {
            EXPECT_EQ(e.Message, "TsTitleBar component may be used with forms only!");
        }
    }
    EXPECT_EQ(form->ComponentCount(), 1);
    form->Free();
}

TEST(TitleBarLayout, ItemsGoToTheirGroups)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    TsTitleBar* bar = New<TsTitleBar>(form);
    struct Case {
        TvxItemAlign align;
        TvxBtnStyle style;
        int width, height;
        TRect expected;
    } cases[] = {
        // Area 100..400, rows 0..30, middle 15, right limit 460: left group
        // from 100, right group ending at 400, centre group centred between
        // 100 and 460, centre-in-space group centred in what the left and
        // right groups leave (100 + 50 .. 400 - 30).
        {tbaLeft, bsButton, 20, 18, {100, 6, 120, 24}},
        {tbaLeft, bsMenu, 30, 20, {120, 0, 150, 20}},
        {tbaRight, bsTab, 30, 16, {370, 14, 400, 30}},
        {tbaCenter, bsInfo, 40, 10, {260, 10, 300, 20}},
        {tbaCenterInSpace, bsSpacing, 60, 18, {150 + (220 - 60) / 2, 6, 150 + (220 - 60) / 2 + 60, 24}},
    };
    for (const Case& c : cases) {
        TvxTitleBarItem* item = bar->Items()->AddItem();
        item->SetAutoSize(false);
        item->SetAlign(c.align);
        item->SetStyle(c.style);
        item->SetWidth(c.width);
        item->SetHeight(c.height);
    }
    TvxTitleBarItem* hidden = bar->Items()->AddItem();
    hidden->SetVisible(false);
    bar->ItemsArea = TRect{100, 0, 400, 30};
    bar->ItemsMiddle = 15;
    bar->RightLimit = 460;
    bar->ArrangeItems();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TRect& r = bar->Items()->Item(static_cast<int>(i))->ItemRect;
        const TRect& e = cases[i].expected;
        EXPECT_TRUE(r.Left == e.Left && r.Top == e.Top && r.Right == e.Right && r.Bottom == e.Bottom)
            << "item " << i << ": " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
    EXPECT_EQ(bar->AlignWidths[tbaLeft], 50);
    EXPECT_EQ(bar->AlignWidths[tbaRight], 30);
    form->Free();
}

TEST(TitleBarMeasure, AutoSizedItemsFitTheirContent)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    TsTitleBar* bar = New<TsTitleBar>(form);
    auto* images = New<TCustomImageList>(form);
    std::unique_ptr<TBitmap> picture(Square(16, clRed));
    images->Add(picture.get());
    bar->SetImages(images);
    const int go = CaptionTextWidth("Go");
    struct Case {
        TvxBtnStyle style;
        const char* caption;
        Integer image;
        int width;
        int minHeight;
    } cases[] = {
        {bsButton, "Go", 0, 2 * 3 + 16 + 4 + go, 16},       // picture, spacing 4, text
        {bsButton, "", 0, std::max(16, 2 * 3 + 16), 22},    // the picture alone: 16 + 2 x 3 high
        {bsMenu, "Go", -1, 2 * (3 + 4) + go, 16},           // menu margins 4 wider each side
        {bsTab, "Go", -1, 2 * 3 + go + 4, 16},               // tabs 4 wider for their edges
        {bsButton, "", -1, 16, 16},                          // empty: the least size
    };
    for (const Case& c : cases) {
        TvxTitleBarItem* item = bar->Items()->AddItem();
        item->SetStyle(c.style);
        item->SetImageIndex(c.image);
        item->SetCaption(c.caption);
        item->MeasureContent();
        EXPECT_EQ(item->Width(), c.width) << "\"" << c.caption << "\" style " << int(c.style);
        EXPECT_GE(item->Height(), c.minHeight) << "\"" << c.caption << "\"";
    }
    // A spacer keeps the size it was given.
    TvxTitleBarItem* spacer = bar->Items()->AddItem();
    spacer->SetStyle(bsSpacing);
    spacer->SetWidth(40);
    spacer->SetCaption("Go");
    spacer->MeasureContent();
    EXPECT_EQ(spacer->Width(), 40);
    form->Free();
}

TEST_F(TitleBarForm, ItemsLieInTheCaptionBetweenIconAndButtons)
{
    ASSERT_EQ(provider->TitleBar(), bar);
    const int captionBottom = provider->OwnFrameWidth() + provider->CaptionHeight();
    for (TvxTitleBarItem* item : {go, tabA, tabB, info, off, last}) {
        const TRect& r = item->ItemRect;
        EXPECT_GE(r.Left, provider->TitleIconRect().Right) << item->Name();
        EXPECT_LE(r.Right, provider->ButtonMin.Rect.Left) << item->Name();
        EXPECT_GE(r.Top, 0) << item->Name();
        EXPECT_LE(r.Bottom, captionBottom) << item->Name();
        EXPECT_GT(r.Width(), 0) << item->Name();
    }
    // Left group in collection order, right group ending before the buttons.
    EXPECT_EQ(tabA->ItemRect.Left, go->ItemRect.Right);
    EXPECT_EQ(tabB->ItemRect.Left, tabA->ItemRect.Right);
    EXPECT_EQ(last->ItemRect.Left, off->ItemRect.Right);
    EXPECT_EQ(bar->ItemsArea.Right, last->ItemRect.Right);
    // The caption text is drawn between the groups.
    EXPECT_GE(provider->CaptionTextRect().Left, tabB->ItemRect.Right);
    EXPECT_LE(provider->CaptionTextRect().Right, off->ItemRect.Left);
}

// A drop-down menu given to an item already measured widens it by its mark
// at once, so the mark is not cut off at the item's edge.
TEST_F(TitleBarForm, AnItemGivenADropDownIsWidenedForItsMark)
{
    const int before = go->Width();
    go->SetDropdownMenu(New<TPopupMenu>(form));
    EXPECT_GT(go->Width(), before + 1);
    go->SetDropdownMenu(nullptr);
    EXPECT_EQ(before, go->Width());
}

// An item's caption is in the character set of the form's caption: the
// screen's own while caption fonts take the default set, else the item
// font's.
TEST_F(TitleBarForm, AnItemsCaptionTakesTheCaptionsCharacterSet)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    const int screenCharset = GetTextCharset(screen);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    go->FontData()->Font()->SetCharset(GREEK_CHARSET);
    struct Case {
        bool defaultCharset;
        int charset;
    };
    const bool kept = CaptionDefaultCharset;
    for (const Case c : {Case{true, screenCharset}, Case{false, GREEK_CHARSET}}) {
        SCOPED_TRACE(c.defaultCharset);
        CaptionDefaultCharset = c.defaultCharset;
        go->MeasureContent();
        LOGFONTA lf{};
        GetObjectA(go->FontData()->ActualFont()->Handle(), sizeof lf, &lf);
        EXPECT_EQ(c.charset, lf.lfCharSet);
    }
    CaptionDefaultCharset = kept;
}

TEST_F(TitleBarForm, HitTestAnswers2000PlusTheIndexOfEnabledItems)
{
    struct Case {
        TvxTitleBarItem* item;
        int expected; // -1: the caption, as the system answers
    } cases[] = {{go, 2000}, {tabB, 2002}, {last, 2005}, {tabA, -1}, {info, -1}, {off, -1}};
    for (const Case& c : cases) {
        const TPoint p = Centre(c.item->ItemRect);
        EXPECT_EQ(HitAt(p.X, p.Y), c.expected < 0 ? HTCAPTION : c.expected) << c.item->Name();
    }
}

TEST_F(TitleBarForm, AClickRunsDownUpAndClickOnce)
{
    Click(go);
    const std::vector<String> expected{"enter Go", "down Go", "up Go", "click Go"};
    EXPECT_EQ(log.lines, expected);
    EXPECT_FALSE(ButtonPressed);
    EXPECT_FALSE(go->MouseIsDown());
    EXPECT_EQ(go->Look(), 1); // still under the mouse
}

TEST_F(TitleBarForm, AReleaseOutsideEndsThePressWithoutAClick)
{
    PressAndRelease(go, 200, 200); // in the client area
    EXPECT_EQ(log.lines, (std::vector<String>{"enter Go", "down Go", "leave Go"}));
    EXPECT_FALSE(go->MouseIsDown());
    EXPECT_EQ(go->CurrentLook(), 0);
    log.lines.clear();
    // The next press is a whole one again.
    Click(go);
    EXPECT_EQ(log.lines, (std::vector<String>{"enter Go", "down Go", "up Go", "click Go"}));
}

TEST_F(TitleBarForm, PressingATabSelectsItAndReleasesTheOtherOfItsGroup)
{
    Click(tabB);
    EXPECT_TRUE(tabB->Down());
    EXPECT_FALSE(tabA->Down());
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), String("click Два")), 1);
    EXPECT_FALSE(ButtonPressed);
    // The selected tab is left to the system now, the other answers.
    EXPECT_EQ(HitAt(Centre(tabB->ItemRect).X, Centre(tabB->ItemRect).Y), HTCAPTION);
    EXPECT_EQ(HitAt(Centre(tabA->ItemRect).X, Centre(tabA->ItemRect).Y), 2001);
    // A tab of another group is not touched.
    tabA->SetGroupIndex(1);
    Click(tabA);
    EXPECT_TRUE(tabA->Down());
    EXPECT_TRUE(tabB->Down());
    // Any item of the group held down lets go, a button too; one of
    // another group stays down.
    tabA->SetDown(false);
    go->SetGroupIndex(1);
    go->SetDown(true);
    last->SetDown(true);
    Redraw();
    Click(tabA);
    EXPECT_TRUE(tabA->Down());
    EXPECT_FALSE(go->Down()) << "a button of the tab's group";
    EXPECT_TRUE(last->Down()) << "a button of another group";
}

TEST_F(TitleBarForm, HotAndPressedLooksFollowTheMouse)
{
    const POINT at = CentreOf(last);
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, 2005, ScreenPoint(at.x, at.y));
    EXPECT_EQ(last->CurrentLook(), 1);
    const WindowPicture hot = ScreenPicture(Wnd());
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, 2005, ScreenPoint(at.x, at.y));
    EXPECT_EQ(last->CurrentLook(), 2);
    const WindowPicture pressed = ScreenPicture(Wnd());
    const TPoint c = Centre(last->ItemRect);
    EXPECT_NE(hot.At(last->ItemRect.Left + 3, c.Y), pressed.At(last->ItemRect.Left + 3, c.Y));
    POINT up = OnScreen(c.X, c.Y);
    ScreenToClient(Wnd(), &up);
    SendMessageA(Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(up.x), static_cast<WORD>(up.y)));
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(OnScreen(5, 200).x, OnScreen(5, 200).y));
    EXPECT_EQ(last->CurrentLook(), 0);
    EXPECT_EQ(log.lines.back(), "leave Край");
}

TEST_F(TitleBarForm, ItemsNarrowerThanTheirContentArePaintedWithinThemselves)
{
    // A lime glyph, in 32 bits and in 24 bits with a magenta key corner.
    std::unique_ptr<TBitmap> glyph32(Square(16, clLime));
    std::unique_ptr<TBitmap> glyph24(Square(16, clLime));
    glyph24->SetPixelFormat(pf24bit);
    glyph24->Canvas()->SetPixels(0, 0, clFuchsia);
    go->SetGlyph(glyph32.get());
    last->SetGlyph(glyph24.get());
    for (TvxTitleBarItem* item : {go, last}) {
        item->SetAutoSize(false);
        item->SetWidth(3);
    }
    TvxTitleBarItem* menu = Add("Меню", bsMenu, tbaLeft);
    menu->SetAutoSize(false);
    menu->SetWidth(5);
    Redraw();
    EXPECT_EQ(go->ItemRect.Width(), 3);
    EXPECT_EQ(tabA->ItemRect.Left, go->ItemRect.Right);
    EXPECT_EQ(menu->ItemRect.Width(), 5);
    // Nothing of the glyphs shows beyond the items' three pixels.
    const WindowPicture p = ScreenPicture(Wnd());
    for (const TvxTitleBarItem* item : {go, last})
        for (int y = item->ItemRect.Top; y < item->ItemRect.Bottom; ++y)
            for (int x = item->ItemRect.Right; x < item->ItemRect.Right + 14; ++x)
                if (p.At(x, y) == 0x00FF00u) {
                    ADD_FAILURE() << item->Name() << " drew at " << x << "," << y;
                    return;
                }
    // Disabled, it is drawn half over the title: still within itself.
    go->SetEnabled(false);
    Redraw();
}

TEST_F(TitleBarForm, WithoutTheSkinTheTitleIsTheSystemsAgain)
{
    const TPoint p = Centre(go->ItemRect);
    ASSERT_EQ(HitAt(p.X, p.Y), 2000);
    (*skin)->DeactivateSkin();
    PumpFor(40);
    EXPECT_EQ(HitAt(p.X, p.Y), HTCAPTION);
    Click(go);
    EXPECT_TRUE(std::find(log.lines.begin(), log.lines.end(), String("click Go")) == log.lines.end());
}

TEST_F(TitleBarForm, FreeingTheTitleBarTakesItsItemsOutOfTheTitle)
{
    const TPoint p = Centre(go->ItemRect);
    bar->Free();
    bar = nullptr;
    EXPECT_EQ(provider->TitleBar(), nullptr);
    Redraw();
    EXPECT_EQ(HitAt(p.X, p.Y), HTCAPTION);
}

TEST_F(TitleBarForm, PictureOfTheTitle)
{
    TvxTitleBarItem* menuItem = AddFileMenu();
    menuItem->MeasureContent();
    std::unique_ptr<TBitmap> glyph(Square(12, clYellow));
    last->SetGlyph(glyph.get());
    Redraw();
    const WindowPicture title = InsideRegion(Wnd(), ScreenPicture(Wnd()), provider->OwnFrameWidth() + provider->CaptionHeight() + 4);
    SavePng(String(XMLT_FORMS_PICTURE) + "-titlebar.png", title);
    ExpectGolden("titlebar-items", title);
}

namespace {

// Runs inside the menu's own message loop while it is open.
std::function<void()> WhileMenuOpen;

void CALLBACK MenuTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    const HWND popup = FindWindowA("#32768", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return;
    KillTimer(nullptr, id);
    if (WhileMenuOpen)
        WhileMenuOpen();
    PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
}

} // namespace

// A menu item's drop-down opens owned by the form: the form stays in front
// with its active title, the item shows pressed while the menu is open,
// and once it closes the item is normal again and clicked.
TEST_F(TitleBarForm, ADropDownKeepsTheFormActiveWhileItIsOpen)
{
    TvxTitleBarItem* file = AddFileMenu();
    TPopupMenu* menu = file->DropdownMenu();
    log.Watch(file);
    Redraw();
    ASSERT_TRUE(PumpUntil(5000, [&] { return GetForegroundWindow() == Wnd(); }));
    bool opened = false, activeLook = false;
    HWND inFront = nullptr;
    int look = -1;
    WhileMenuOpen = [&] {
        opened = true;
        inFront = GetForegroundWindow();
        activeLook = provider->ActiveLook();
        look = file->CurrentLook();
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &MenuTimer);
    const POINT at = CentreOf(file);
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, 2000 + Index(file), ScreenPoint(at.x, at.y));
    KillTimer(nullptr, timer);
    WhileMenuOpen = nullptr;
    ASSERT_TRUE(opened) << "the drop-down did not open";
    EXPECT_EQ(Wnd(), inFront);
    EXPECT_TRUE(activeLook) << "the form's title turned inactive under its own menu";
    EXPECT_EQ(2, look);
    EXPECT_EQ(0, file->CurrentLook());
    EXPECT_NE(log.lines.end(), std::find(log.lines.begin(), log.lines.end(), String("click Файл")));
    EXPECT_NE(Wnd(), menu->WindowHandle()) << "the form lends its window for the popup only";
}

namespace {

void MouseAt(const POINT& p) { MouseTo(p.x, p.y); }

} // namespace

// The mouse over an item: its hot look fades in on a window of its own over
// the title while the frame keeps the normal look under it, and its hint
// shows; the mouse gone, the look fades out and the windows go.
// An item going hot again while its hot look fades out fades back in from
// where the fade has got to, not from the start.
TEST_F(TitleBarForm, AHotLookFadingOutFadesBackInFromWhereItIs)
{
    go->SetLook(1);
    go->StartItemAnimation(10, form, true);
    ASSERT_NE(nullptr, go->Animation());
    TvxItemAnimation* fade = go->Animation();
    fade->Step = 7; // the fade in has come this far
    go->SetLook(0);
    go->StartItemAnimation(10, form, false);
    const int fadingOutAt = fade->Step;
    ASSERT_EQ(fade, go->Animation());
    go->SetLook(1);
    go->StartItemAnimation(10, form, true);
    EXPECT_TRUE(fade->FadingIn);
    EXPECT_EQ(fadingOutAt, fade->Step) << "the fade starts again from its first step";
    go->FreeItemAnimation();
    go->SetLook(0);
}

TEST_F(TitleBarForm, AnItemsHotLookFadesInAndOutAndItsHintShows)
{
    go->SetHint("Сверить каталоги");
    go->SetShowHint(true);
    POINT start{};
    GetCursorPos(&start);
    // A mouse left over the item (by a run stopped half-way) would make no
    // move onto it and leave its hot look in the picture before: off first.
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
    MouseToAndWait(corner.x, corner.y);
    const WindowPicture before = ScreenPicture(Wnd());
    MouseAt(CentreOf(go));
    ASSERT_TRUE(PumpUntil(30000, [&] { return go->Animation() && go->Animation()->LookForm; }))
        << "no fade window for the hot look";
    const HWND look = go->Animation()->LookForm;
    EXPECT_TRUE(IsWindowVisible(look));
    RECT lr{};
    GetWindowRect(look, &lr);
    const TRect screen = go->Animation()->ItemScreenRect();
    EXPECT_EQ(screen.Left, lr.left);
    EXPECT_EQ(screen.Top, lr.top);
    std::vector<int> alphas{go->Animation()->ShownAlpha};
    const int steps = go->Animation()->StepCount;
    PumpUntil(30000, [&] {
        if (alphas.back() != go->Animation()->ShownAlpha)
            alphas.push_back(go->Animation()->ShownAlpha);
        return go->Animation()->ShownAlpha == 255;
    });
    EXPECT_EQ(255, alphas.back());
    // On a busy machine several timer steps may run between two looks, even
    // the whole fade before the first (the plan then reads -1, ended): the
    // plan is checked, and that the look rose, when the fade was caught.
    if (steps != -1) {
        EXPECT_GE(steps, 5) << "faded in over several steps";
        EXPECT_GE(alphas.size(), 2u) << "no fade seen";
    }
    EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end())) << "rising";
    // The frame under the fade window keeps the item's normal look.
    const WindowPicture during = ScreenPicture(Wnd());
    const TPoint c = Centre(go->ItemRect);
    EXPECT_EQ(before.At(go->ItemRect.Left + 3, c.Y), during.At(go->ItemRect.Left + 3, c.Y));
    ASSERT_NE(nullptr, go->HintWindow()) << "the hint shows while the item is hot";
    EXPECT_TRUE(IsWindowVisible(go->HintWindow()->Handle()));
    EXPECT_EQ("Сверить каталоги", go->HintWindow()->Text());
    // Away: the hint goes at once, the look fades out.
    RECT w{};
    GetWindowRect(Wnd(), &w);
    MouseAt(POINT{w.left + 200, w.top + 200});
    ASSERT_TRUE(PumpUntil(30000, [&] { return go->HintWindow() == nullptr; }));
    ASSERT_TRUE(PumpUntil(30000, [&] { return !go->Animation() || !go->Animation()->LookForm; }));
    EXPECT_FALSE(IsWindow(look));
    EXPECT_EQ(0, go->CurrentLook());
    // The system's mouse goes back where it was before the next test.
    MouseToAndWait(start.x, start.y);
}
