// Wrappers of the system's up-down controls, track bars, tab controls and
// their pages, tool bars and status bars: each on its real control, under
// a skin with plain-coloured sections and without, driven by the system's
// messages, read back in pixels, and unwrapped to the standard look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Object.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/subclass/vxBarWnd.h"
#include "skin/subclass/vxControlWrappers.h"
#include "skin/subclass/vxSpinWnd.h"
#include "skin/subclass/vxTabWnd.h"
#include "ControlHost.h"
#include "skin/engine/sVclUtils.h"

namespace {

// Puts real common controls into a ControlHost, drives them with sent messages and compares
// pictures of them before, during and after wrapping. The main test of a control runs one action
// on the bare control, pictures it, then loads the skin, wraps the control and runs the same
// action again, so that differences come from the wrapper and not from the control's history.
// Section colours are counted to prove which part of the skin was painted. Wrappers must be
// unwrapped while the ControlsManager still lives, and the control must then look as it did at the
// start.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

// --- Up-down controls -------------------------------------------------------------------

struct SpinCase {
    // Zero means vertical. The test also reads this as a flag: it swaps width and height and
    // decides whether WM_VSCROLL or WM_HSCROLL is expected.
    DWORD style;
    int x, y; // a point on the first button
    int delta; // of the position after a click there
    const char* what;
};

TEST(SpinWrapper, PaintsButtonsFromTheSkinAndKeepsTheControlsBehaviour)
{
    const SpinCase cases[] = {
        {0, 8, 5, 1, "vertical: the upper button counts up"},
        {UDS_HORZ, 5, 8, -1, "horizontal: the left button counts down"},
    };
    for (const SpinCase& c : cases) {
        ControlHost host(40, 40, 200, 120);
        // The vertical control is 18 x 41 and the horizontal one 40 x 18, so the points (8,5) and
        // (5,8) fall in the upper and the left button.
        HWND spin = host.Add(UPDOWN_CLASSA, c.style, 20, 20, c.style ? 40 : 18, c.style ? 18 : 41);
        SendMessageA(spin, UDM_SETRANGE32, 0, 10);
        // A click goes to the control: position and notifications. The
        // same clicks before and while wrapped, so that both pictures have
        // the same history.
        auto click = [&](TvxSpinWnd* wrapper) {
            // Starting from 5 in a range of 0 to 10 leaves room both ways: the vertical case ends
            // at 6, the horizontal one at 4.
            SendMessageA(spin, UDM_SETPOS32, 0, 5);
            // Cleared after the position is set, so the counts below cover the click alone.
            host.notes.clear();
            // The message is sent, not posted, so it has been handled on return and ButtonDown can
            // be read between press and release. Releasing at once also keeps the control's
            // auto-repeat from adding a second UDN_DELTAPOS.
            SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, Point(c.x, c.y));
            if (wrapper) {
                EXPECT_TRUE(wrapper->ButtonDown) << c.what;
            }
            SendMessageA(spin, WM_LBUTTONUP, 0, Point(c.x, c.y));
            if (wrapper) {
                EXPECT_FALSE(wrapper->ButtonDown) << c.what;
            }
            EXPECT_EQ(5 + c.delta, SendMessageA(spin, UDM_GETPOS32, 0, 0)) << c.what;
            EXPECT_EQ(1, host.Count(WM_NOTIFY, UDN_DELTAPOS)) << c.what;
            // The host stores the low word of the scroll message, which is the scroll code; the
            // new position is in the high word and is not looked at.
            EXPECT_GE(host.Count(c.style ? WM_HSCROLL : WM_VSCROLL, SB_THUMBPOSITION), 1) << c.what;
            SendMessageA(spin, UDM_SETPOS32, 0, 5);
        };
        click(nullptr);
        const WindowPicture standard = Shows(spin);

        ControlsManager skin;
        TvxMainWnd* wrapper = MakeControlWrapper(spin, nullptr, skin.manager.get(), "UPDOWNBTN", true);
        // The static_cast below relies on this check that MakeControlWrapper chose a TvxSpinWnd.
        ASSERT_NE(nullptr, dynamic_cast<TvxSpinWnd*>(wrapper)) << c.what;
        const WindowPicture skinned = Shows(spin);
        EXPECT_FALSE(skinned == standard) << c.what << ": the skin's buttons";
        click(static_cast<TvxSpinWnd*>(wrapper));
        EXPECT_TRUE(Shows(spin) == skinned) << c.what;

        Unwrap(wrapper);
        EXPECT_TRUE(Shows(spin) == standard) << c.what << ": unwrapped, exactly the standard look";
    }
}

TEST(SpinWrapper, OddHeightButtonsShareTheMiddleRow)
{
    ControlHost host(40, 40, 100, 100);
    HWND spin = host.Add(UPDOWN_CLASSA, 0, 10, 10, 18, 31);
    ControlsManager skin;
    auto* wrapper = New<TvxSpinWnd>(spin, nullptr, skin.manager.get(), "UPDOWNBTN", true);
    // ButtonRects is called here without a paint before it, so the window's bounds are read into
    // the wrapper first.
    ReadChildWindowBounds(spin, wrapper);
    TRect first, second;
    wrapper->ButtonRects(first, second);
    // Bottom is exclusive: of the 31 rows the first button takes 0 to 15 and the second 15 to 30,
    // which makes both 16 high.
    EXPECT_EQ(16, first.Bottom);
    EXPECT_EQ(15, second.Top) << "row 15 belongs to both buttons";
    wrapper->LeftOffset = 2;
    wrapper->ButtonRects(first, second);
    EXPECT_EQ(2, first.Left);
    // Unwrap takes a reference to a TvxMainWnd pointer, which cannot bind to a pointer of the
    // derived type, hence the extra variable.
    TvxMainWnd* w = wrapper;
    Unwrap(w);
}

TEST(SpinWrapper, GlyphMasksWithoutImagesOrRowsAreLeftOut)
{
    // A glyph mask whose image count is 0 or whose type is -1 has no frame
    // to centre: nothing is divided by them, the buttons still paint.
    ControlHost host(40, 40, 100, 100);
    HWND spin = host.Add(UPDOWN_CLASSA, 0, 10, 10, 18, 40);
    ControlsManager skin;
    const TsWellKnownIndexes& k = skin->WellKnownIndexes;
    // Both indexes are checked before they are used to reach into Masks.
    ASSERT_TRUE(skin->IsValidImgIndex(k.MskScrollBtnTopGlyphMask));
    ASSERT_TRUE(skin->IsValidImgIndex(k.MskScrollBtnBottomGlyphMask));
    skin->Masks[k.MskScrollBtnTopGlyphMask].ImageCount = 0;
    // The skin may use one mask for both directions. With two masks one gets the zero count and
    // the other the type -1; with a shared mask both values land on the same entry.
    if (k.MskScrollBtnBottomGlyphMask != k.MskScrollBtnTopGlyphMask)
        skin->Masks[k.MskScrollBtnBottomGlyphMask].MaskType = -1;
    else
        skin->Masks[k.MskScrollBtnTopGlyphMask].MaskType = -1;
    TvxMainWnd* wrapper = New<TvxSpinWnd>(spin, nullptr, skin.manager.get(), "UPDOWNBTN", true);
    // What matters is that Shows gets through the painting: a division by the zero count would
    // fail the test before the width is looked at.
    const WindowPicture skinned = Shows(spin);
    EXPECT_GT(skinned.width, 0);
    Unwrap(wrapper);
}

// --- Track bars ----------------------------------------------------------------------------

TEST(TrackWrapper, PaintsFromTheSkinAndKeepsValuesAndNotifications)
{
    ControlHost host(40, 40, 300, 120);
    HWND track = host.Add(TRACKBAR_CLASSA, TBS_AUTOTICKS | TBS_BOTH, 10, 10, 240, 45);
    SendMessageA(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    // From 8 one press of the right arrow moves the thumb by one line to 9. The position is then
    // left at 3, so pictures taken after this call show the same state with and without a wrapper.
    auto keys = [&] {
        SendMessageA(track, TBM_SETPOS, TRUE, 8);
        host.notes.clear();
        SendMessageA(track, WM_KEYDOWN, VK_RIGHT, 0);
        SendMessageA(track, WM_KEYUP, VK_RIGHT, 0);
        EXPECT_EQ(9, SendMessageA(track, TBM_GETPOS, 0, 0));
        EXPECT_GE(host.Count(WM_HSCROLL, TB_LINEDOWN), 1) << "the parent hears the key";
        SendMessageA(track, TBM_SETPOS, TRUE, 3);
    };
    keys();
    const WindowPicture standard = Shows(track);

    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(track, nullptr, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, dynamic_cast<TvxTrackWnd*>(wrapper));
    const WindowPicture atThree = Shows(track);
    // A third of 240 x 45 pixels is 3600; the rest is left for the channel, the thumb and the tick
    // marks.
    EXPECT_GT(CountColor(atThree, Rgb(TrackColor)), atThree.width * atThree.height / 3)
        << "the body in the TRACKBAR colour";

    SendMessageA(track, TBM_SETPOS, TRUE, 8);
    const WindowPicture atEight = Shows(track);
    EXPECT_FALSE(atEight == atThree) << "the thumb moves with TBM_SETPOS";

    keys();
    // The call to keys has put the thumb back at 3, so the picture must match the earlier one
    // pixel for pixel.
    EXPECT_TRUE(Shows(track) == atThree);
    Unwrap(wrapper);
    EXPECT_TRUE(Shows(track) == standard) << "unwrapped, exactly the standard look";
}

// A track bar that reports a single tick mark.
class OneTickTrack : public TvxTrackWnd {
    XMLT_CLASS(OneTickTrack, TvxTrackWnd)
public:
    using TvxTrackWnd::TvxTrackWnd;
    // Overriding the count lets TickPositions meet a single tick without needing a real control
    // that reports one.
    int TickCount() const override { return 1; }
};

TEST(TrackWrapper, OneTickStandsAtTheChannelStart)
{
    ControlHost host(40, 40, 300, 120);
    HWND track = host.Add(TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 10, 240, 45);
    ControlsManager skin;
    // The subclass is constructed directly, as MakeControlWrapper has no way to know of a type
    // local to the test.
    auto* wrapper = New<OneTickTrack>(track, nullptr, skin.manager.get(), "TRACKBAR", true);
    std::vector<TPoint> points;
    wrapper->TickPositions(points);
    ASSERT_EQ(1u, points.size());
    // Spreading ticks by dividing a length by the count less one would divide by zero here and
    // give a step that is not finite.
    EXPECT_TRUE(std::isfinite(wrapper->TickStep));
    const TRect c = wrapper->ChannelRect(), t = wrapper->ThumbRect();
    // The tick stands where the thumb's middle is at the lowest position: with a channel starting
    // at 8 and a thumb 10 wide, at 8 + 5 = 13.
    EXPECT_EQ(c.Left + t.Width() / 2, points[0].X);
    Shows(track); // and it paints
    TvxMainWnd* w = wrapper;
    Unwrap(w);
}

// Exceptions handed to the application while a test runs, by message.
struct ExceptionsRecorded {
    // The old handler is saved before the body installs the new one, and the destructor puts it
    // back, so the recording ends with the scope even when an ASSERT leaves the test early.
    ExceptionsRecorded() : saved(Application->OnException)
    {
        // The event holds a pointer to this object, so the object must stay in place while the
        // handler is installed.
        Application->OnException = TExceptionEvent(this, &ExceptionsRecorded::Record);
    }
    ~ExceptionsRecorded() { Application->OnException = saved; }
    // The text is copied, so it can be read after the exception itself is gone.
    void Record(TObject*, const Exception& e) { messages.push_back(e.Message); }
    TExceptionEvent saved;
    std::vector<String> messages;
};

TEST(TrackWrapper, AThumbMaskOnePixelThinIsPaintedWithoutResampling)
{
    ControlHost host(40, 40, 300, 120);
    HWND track = host.Add(TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 10, 240, 45);
    ControlsManager skin;
    // Three frames of a pixel each: the thumb would be resampled to and
    // from a column of one pixel.
    const Integer mask = skin->GetMaskIndex(skin->GetSkinIndex("TRACKBAR"), "TRACKBAR", "SLIDERMASK");
    ASSERT_TRUE(skin->IsValidImgIndex(mask));
    // This is a reference into the loaded skin, changed before the wrapper is made. The width of 3
    // shared by three frames leaves one pixel for each.
    TRect& r = skin->Masks[static_cast<std::size_t>(mask)].R;
    r.Right = r.Left + 3;
    TvxMainWnd* wrapper = MakeControlWrapper(track, nullptr, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, dynamic_cast<TvxTrackWnd*>(wrapper));
    // Declared after wrapping, so the list holds what is raised from the forced paint onwards.
    ExceptionsRecorded raised;
    InvalidateRect(track, nullptr, TRUE);
    // UpdateWindow sends WM_PAINT directly, so the paint has run before the checks that follow.
    UpdateWindow(track);
    // The conditional keeps the failure text from indexing an empty list.
    EXPECT_TRUE(raised.messages.empty()) << (raised.messages.empty() ? String() : raised.messages[0]);
    RECT pending{};
    // GetUpdateRect returns nonzero while part of the window still waits for painting, as it would
    // if an exception had left the paint before the window was validated.
    EXPECT_FALSE(GetUpdateRect(track, &pending, FALSE)) << "the paint ended, the window is valid";
    const WindowPicture painted = Shows(track);
    EXPECT_GT(CountColor(painted, Rgb(TrackColor)), painted.width * painted.height / 3);
    Unwrap(wrapper);
}

// --- Tab controls --------------------------------------------------------------------------

void AddTabs(HWND tab, std::initializer_list<const char*> captions)
{
    int i = 0;
    for (const char* caption : captions) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        // The cast is needed because TCITEMA also serves for reading text back; inserting an item
        // only reads the caption.
        item.pszText = const_cast<char*>(caption);
        SendMessageA(tab, TCM_INSERTITEMA, i++, reinterpret_cast<LPARAM>(&item));
    }
}

struct TabCase {
    DWORD style;
    const char* what;
};

TEST(TabWrapper, PaintsBodyAndTabsFromTheSkinInEveryPosition)
{
    // TCS_RIGHT and TCS_BOTTOM are the same bit, and TCS_VERTICAL decides which is meant. Vertical
    // tabs also need TCS_MULTILINE.
    const TabCase cases[] = {
        {0, "tabs on top"},
        {TCS_BOTTOM, "tabs at the bottom"},
        {TCS_VERTICAL | TCS_MULTILINE, "tabs on the left"},
        {TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE, "tabs on the right"},
        {TCS_BUTTONS, "button-style tabs"},
    };
    for (const TabCase& c : cases) {
        ControlHost host(40, 40, 320, 240);
        HWND tab = host.Add(WC_TABCONTROLA, c.style, 10, 10, 280, 200);
        SendMessageA(tab, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
        AddTabs(tab, {"Первая", "Вторая", "Третья"});
        // Clicking the second tab selects it and the parent hears it; the
        // same before and while wrapped, so both pictures share a history.
        auto click = [&] {
            host.notes.clear();
            RECT second{};
            // The control is asked where its second tab lies, because the place differs with each
            // style; the click goes to the middle of that rectangle.
            SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
            const LPARAM at = Point((second.left + second.right) / 2, (second.top + second.bottom) / 2);
            SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(tab, WM_LBUTTONUP, 0, at);
            EXPECT_EQ(1, SendMessageA(tab, TCM_GETCURSEL, 0, 0)) << c.what;
            EXPECT_EQ(1, host.Count(WM_NOTIFY, TCN_SELCHANGE)) << c.what;
        };
        click();
        // The selection goes back to the first tab for the picture and for the next click:
        // clicking a tab that is already selected sends no TCN_SELCHANGE.
        SendMessageA(tab, TCM_SETCURSEL, 0, 0);
        const WindowPicture standard = Shows(tab);

        ControlsManager skin;
        TvxMainWnd* wrapper = MakeControlWrapper(tab, nullptr, skin.manager.get(), "", true);
        auto* tabs = dynamic_cast<TvxTabControlWnd*>(wrapper);
        ASSERT_NE(nullptr, tabs) << c.what;
        const WindowPicture skinned = Shows(tab);
        const TRect body = tabs->PageRect();
        // Eight pixels are taken off each side to leave out the border, and then each remaining
        // pixel must match. A body of 100 x 60 would give 84 x 44 = 3696.
        const RECT inner{body.Left + 8, body.Top + 8, body.Right - 8, body.Bottom - 8};
        EXPECT_EQ((inner.right - inner.left) * (inner.bottom - inner.top), CountColor(skinned, Rgb(BodyColor), &inner))
            << c.what << ": the body in the page-control colour";
        if (c.style != TCS_BUTTONS) {
            EXPECT_GT(CountColor(skinned, Rgb(TabColor)), 30) << c.what << ": inactive tabs in the TABTOP colour";
        }

        click();
        EXPECT_FALSE(Shows(tab) == skinned) << c.what << ": the new selection is shown";
        SendMessageA(tab, TCM_SETCURSEL, 2, 0);
        EXPECT_EQ(2, SendMessageA(tab, TCM_GETCURSEL, 0, 0)) << c.what;
        SendMessageA(tab, TCM_SETCURSEL, 0, 0);
        // Equality shows both that the selection message causes a repaint and that the earlier
        // click left nothing behind in the picture.
        EXPECT_TRUE(Shows(tab) == skinned) << c.what << ": TCM_SETCURSEL repaints the first tab selected";

        Unwrap(wrapper);
        // Kept in a variable so that the comparison and the text from Differences speak of the
        // same picture.
        const WindowPicture unwrapped = Shows(tab);
        EXPECT_TRUE(unwrapped == standard) << c.what << ": unwrapped, exactly the standard look; "
                                           << Differences(unwrapped, standard);
    }
}

TEST(TabWrapper, TabBackgroundsOnlyWhenTheTabSectionIsNotTheFirst)
{
    for (const bool tabFirst : {false, true}) {
        ControlHost host(40, 40, 320, 240);
        HWND tab = host.Add(WC_TABCONTROLA, 0, 10, 10, 280, 200);
        AddTabs(tab, {"Первая", "Вторая"});
        ControlsManager skin(tabFirst);
        // Confirms the setup before pixels are counted: with tabFirst the tab section heads the
        // skin and has index 0, otherwise other sections come before it.
        EXPECT_EQ(tabFirst, skin->WellKnownIndexes.SecTabTop == 0);
        TvxMainWnd* wrapper = MakeControlWrapper(tab, nullptr, skin.manager.get(), "", true);
        const WindowPicture skinned = Shows(tab);
        const TRect strip = static_cast<TvxTabControlWnd*>(wrapper)->TabStripRect();
        const RECT r{strip.Left, strip.Top, strip.Right, strip.Bottom};
        if (tabFirst)
            EXPECT_EQ(0, CountColor(skinned, Rgb(TabColor), &r)) << "a first section paints no tab backgrounds";
        else
            EXPECT_GT(CountColor(skinned, Rgb(TabColor), &r), 30);
        // The texts are written either way: dark or white pixels in the strip.
        int text = CountColor(skinned, 0xFFFFFF, &r) + CountColor(skinned, 0x000000, &r);
        // TABTOP writes white text normally and black text when hot, so both colours are added up
        // to cover selected and unselected tabs.
        EXPECT_GT(text, 10) << (tabFirst ? "first section" : "later section");
        Unwrap(wrapper);
    }
}

TEST(TabWrapper, ScrollArrowsGetAnUpDownWrapper)
{
    ControlHost host(40, 40, 320, 240);
    // At 120 pixels wide the control has no room for three long captions, so the system adds an
    // up-down child to scroll them.
    HWND tab = host.Add(WC_TABCONTROLA, 0, 10, 10, 120, 100);
    AddTabs(tab, {"Первая вкладка", "Вторая вкладка", "Третья вкладка"});
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(tab, nullptr, skin.manager.get(), "", true);
    Shows(tab);
    HWND arrows = FindWindowExA(tab, nullptr, UPDOWN_CLASSA, nullptr);
    ASSERT_NE(nullptr, arrows) << "narrow tabs scroll";
    auto* tabs = static_cast<TvxTabControlWnd*>(wrapper);
    ASSERT_NE(nullptr, tabs->ArrowsWrapper);
    EXPECT_EQ(arrows, tabs->ArrowsWrapper->Handle);
    EXPECT_EQ("UPDOWNBTN", tabs->ArrowsWrapper->SkinData->SkinSection());
    Unwrap(wrapper);
    // Unwrapping removes the wrapper and not the arrows window, so its handle can still be looked
    // up.
    EXPECT_EQ(nullptr, GetWrapper(arrows)) << "the arrows are let go with their tab control";
}

// --- Pages ----------------------------------------------------------------------------------

TEST(PageWrapper, PagesShowTheBodyAndGoWithTheirTabControl)
{
    ControlHost host(40, 40, 320, 240);
    HWND tab = host.Add(WC_TABCONTROLA, WS_CLIPCHILDREN, 10, 10, 280, 200);
    AddTabs(tab, {"Первая", "Вторая"});
    RECT display{0, 0, 280, 200};
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    // The pages reuse the window class that ControlHost registered. They carry no host pointer in
    // their user data, so Proc passes their messages on without recording notes.
    auto page = [&](bool visible) {
        return CreateWindowExA(0, "XmltControlHost", "", WS_CHILD | (visible ? WS_VISIBLE : 0), display.left,
                               display.top, display.right - display.left, display.bottom - display.top, tab, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    };
    HWND first = page(true), second = page(false);
    // The list is shared and may not exist yet. The starting size is taken so that the checks
    // measure this test's own pages, not an absolute count.
    const std::size_t before = PageWrappers ? PageWrappers->size() : 0;

    ControlsManager skin;
    TvxMainWnd* wrapper = New<TvxPageControlWnd>(tab, nullptr, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, PageWrappers);
    // Both existing pages count, including the hidden one, so wrapping does not depend on a page
    // being visible.
    EXPECT_EQ(before + 2, PageWrappers->size());
    EXPECT_NE(nullptr, dynamic_cast<TvxPageWnd*>(GetWrapper(first)));
    EXPECT_NE(nullptr, dynamic_cast<TvxPageWnd*>(GetWrapper(second)));

    const WindowPicture shown = Shows(first);
    // The picture must be the body colour in every pixel, so a border or a background of the
    // page's own would fail the test.
    EXPECT_EQ(shown.width * shown.height, CountColor(shown, Rgb(BodyColor)))
        << "the page shows the tab control's body under it";

    // A page made later is wrapped when the tab control hears of it.
    HWND third = page(false);
    // No messages are pumped between creating the page and this check, so the wrapping has to
    // happen within CreateWindowExA.
    EXPECT_NE(nullptr, dynamic_cast<TvxPageWnd*>(GetWrapper(third)));

    Unwrap(wrapper);
    EXPECT_EQ(before, PageWrappers ? PageWrappers->size() : 0) << "the pages' wrappers go with the tab control";
    for (HWND p : {first, second, third})
        EXPECT_EQ(nullptr, GetWrapper(p));
}

// --- Tool bars ------------------------------------------------------------------------------

struct ToolBar {
    HWND bar = nullptr;
    HIMAGELIST images = nullptr;
    // The extra style argument lets a test give the bar a client edge, which shifts its client
    // area against its window.
    explicit ToolBar(ControlHost& host, DWORD ex = 0)
    {
        bar = host.Add(TOOLBARCLASSNAMEA, CCS_NODIVIDER | CCS_NORESIZE | TBSTYLE_TOOLTIPS, 0, 0, 400, 60, "", ex);
        SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        images = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
        for (COLORREF c : {RGB(200, 30, 30), RGB(30, 30, 200)}) {
            HDC screen = GetDC(nullptr);
            HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
            HDC dc = CreateCompatibleDC(screen);
            HGDIOBJ old = SelectObject(dc, bmp);
            HBRUSH brush = CreateSolidBrush(c);
            RECT r{0, 0, 16, 16};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            // The bitmap must leave the device context before ImageList_Add can use it. The list
            // takes a copy, so the bitmap is deleted afterwards.
            SelectObject(dc, old);
            DeleteDC(dc);
            ReleaseDC(nullptr, screen);
            ImageList_Add(images, bmp, nullptr);
            DeleteObject(bmp);
        }
        SendMessageA(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
        const int open = static_cast<int>(SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Открыть\0")));
        const int save =
            static_cast<int>(SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Сохранить всё сразу\0")));
        // Positions and command ids are separate: position 2 is the check button with id 102, and
        // position 1 is the separator. The tests use positions for rectangles and ids for state
        // and text. The last button has no enabled flag and so is disabled.
        TBBUTTON buttons[] = {
            {0, 101, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, open},
            {0, 0, 0, BTNS_SEP, {}, 0, -1},
            {1, 102, TBSTATE_ENABLED, BTNS_CHECK, {}, 0, save},
            {0, 103, 0, BTNS_BUTTON, {}, 0, open},
        };
        SendMessageA(bar, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(buttons));
        SendMessageA(bar, TB_AUTOSIZE, 0, 0);
    }
    ~ToolBar()
    {
        // The bar goes before the image list it draws from. A ToolBar declared after its host also
        // goes before the host does.
        DestroyWindow(bar);
        ImageList_Destroy(images);
    }
};

TEST(ToolBarWrapper, PaintsButtonsAndDividersAndKeepsCommands)
{
    ControlHost host(40, 40, 420, 100);
    ToolBar tb(host);
    // A click makes the command and checks the button; the same before and
    // while wrapped.
    auto click = [&] {
        host.notes.clear();
        RECT r{};
        // Position 2 is the check button, whose command is 102; the point 5 pixels inside its
        // corner avoids the button's edge.
        SendMessageA(tb.bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
        const LPARAM at = Point(r.left + 5, r.top + 5);
        SendMessageA(tb.bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(tb.bar, WM_LBUTTONUP, 0, at);
        EXPECT_EQ(1, host.Count(WM_COMMAND, 102));
        EXPECT_TRUE(SendMessageA(tb.bar, TB_ISBUTTONCHECKED, 102, 0));
    };
    click();
    // The click toggled the button, so it is unchecked before the picture; otherwise the next
    // click would turn it off and TB_ISBUTTONCHECKED would fail.
    SendMessageA(tb.bar, TB_CHECKBUTTON, 102, FALSE);
    const WindowPicture standard = Shows(tb.bar);

    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(tb.bar, nullptr, skin.manager.get(), "", true);
    auto* bar = dynamic_cast<TvxToolBarWnd*>(wrapper);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ("CHECKBOX", wrapper->SkinData->SkinSection());
    const WindowPicture skinned = Shows(tb.bar);
    EXPECT_FALSE(skinned == standard);
    const TRect sep = bar->ItemRect(1);
    const RECT sepRect{sep.Left, sep.Top, sep.Right, sep.Bottom};
    // A bare background would give one colour, so a second one shows that the divider was drawn
    // over it.
    EXPECT_GT(CountColors(skinned, sepRect), 1) << "the separator from DIVIDER";
    // Both images are drawn: their colours show.
    EXPECT_GT(CountColor(skinned, 0xC81E1E), 100);
    // RGB(30, 30, 200) is 1E, 1E, C8 in hex. The image has 256 pixels, so more than 100 of them
    // means it was really drawn.
    EXPECT_GT(CountColor(skinned, 0x1E1EC8), 100);

    click();
    EXPECT_FALSE(Shows(tb.bar) == skinned) << "the checked button paints pressed";
    SendMessageA(tb.bar, TB_CHECKBUTTON, 102, FALSE);
    EXPECT_TRUE(Shows(tb.bar) == skinned) << "TB_CHECKBUTTON gives the normal look back";

    Unwrap(wrapper);
    const WindowPicture unwrapped = Shows(tb.bar);
    EXPECT_TRUE(unwrapped == standard) << "unwrapped, exactly the standard look; " << Differences(unwrapped, standard);
}

// On a bar with a client edge a button is hot exactly under the mouse,
// not where it would be without the edge.
TEST(ToolBarWrapper, AButtonIsHotOnlyUnderTheMouseOnABarWithAnEdge)
{
    ControlHost host(40, 40, 420, 100);
    ToolBar tb(host, WS_EX_CLIENTEDGE);
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(tb.bar, nullptr, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, dynamic_cast<TvxToolBarWnd*>(wrapper));
    RECT r{};
    SendMessageA(tb.bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Right and bottom lie outside the rectangle, so the last pixel of the button is one less in
    // both directions.
    POINT first{r.left, r.top}, last{r.right - 1, r.bottom - 1};
    ClientToScreen(tb.bar, &first);
    ClientToScreen(tb.bar, &last);
    POINT start{};
    GetCursorPos(&start);
    // Shows pumps the queue before it takes the picture, so mouse messages caused by the move can
    // reach the bar first.
    auto showsWithTheMouseAt = [&](POINT p) {
        SetCursorPos(p.x, p.y);
        return Shows(tb.bar);
    };
    // The host is 100 high, so 200 pixels below the button is outside it; this is the reference
    // picture with no hot button.
    const WindowPicture away = showsWithTheMouseAt(POINT{first.x + 300, first.y + 200});
    const struct {
        POINT at;
        bool hot;
        const char* what;
    } cases[] = {
        {last, true, "the button's last pixel"},
        {POINT{first.x - 1, first.y - 1}, false, "the pixel up and left of the button"},
    };
    // A button counts as hot when the picture differs from the reference. With an edge of 2
    // pixels, a button at client 0 starts at window 2; leaving the edge out of the sum would make
    // window pixel 1 hot as well.
    for (const auto& c : cases)
        EXPECT_EQ(c.hot, !(showsWithTheMouseAt(c.at) == away)) << c.what;
    // The real cursor was moved, so it is put back where it stood.
    SetCursorPos(start.x, start.y);
    Unwrap(wrapper);
}

TEST(ToolBarWrapper, ButtonCaptionsAreReadWholeHoweverLong)
{
    ControlHost host(40, 40, 420, 100);
    ToolBar tb(host);
    const String caption(5000, 'Ж');
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    // Without the by-index flag, the number passed with the message is a command id, here 101.
    info.dwMask = TBIF_TEXT;
    info.pszText = const_cast<char*>(caption.c_str());
    SendMessageA(tb.bar, TB_SETBUTTONINFOA, 101, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(caption, ToolButtonText(tb.bar, 101));
    // An unknown id must give an empty text, not an error or leftover characters.
    EXPECT_EQ("", ToolButtonText(tb.bar, 999)) << "no such button";
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(tb.bar, nullptr, skin.manager.get(), "", true);
    Shows(tb.bar); // paints the long caption
    Unwrap(wrapper);
}

// The rows of text lines a button shows: runs of rows holding the text's
// colour, told apart by at least one row without it.
int TextLines(const WindowPicture& p, const RECT& r, std::uint32_t text)
{
    int lines = 0;
    bool inLine = false;
    for (int y = r.top; y < r.bottom; ++y) {
        bool ink = false;
        // One matching pixel is enough for the row, so the scan stops there. The match is exact,
        // so blended edge pixels of smoothed text do not count.
        for (int x = r.left; x < r.right && !ink; ++x)
            ink = p.At(x, y) == text;
        // A line is counted where ink starts after a row without it: rows of no, yes, yes, no, yes
        // give 2.
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

// A caption of one or two words is written on one line; with three words
// or more the last two go on a second line.
TEST(ToolBarWrapper, CaptionsOfThreeWordsOrMoreTakeTwoLines)
{
    ControlHost host(40, 40, 720, 120);
    HWND bar = host.Add(TOOLBARCLASSNAMEA, CCS_NODIVIDER | CCS_NORESIZE, 0, 0, 700, 80);
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(bar, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    SendMessageA(bar, TB_SETMAXTEXTROWS, 2, 0);
    // Least and greatest width are both 150, so the four buttons have a fixed width and take 600
    // of the bar's 700 pixels, in one row.
    SendMessageA(bar, TB_SETBUTTONWIDTH, 0, MAKELPARAM(150, 150));
    const struct {
        const char* caption;
        int lines;
    } cases[] = {
        {"Сверка", 1},
        {"Сверить пачки", 1},
        {"Сверить все пачки", 2},
        {"Сверить все пачки отчёта за квартал", 2}, // wraps in the system's bar too: two rows tall
    };
    std::vector<TBBUTTON> buttons;
    for (const auto& c : cases) {
        // The added null and the one that c_str supplies form the double null that ends the string
        // list.
        const String text = String(c.caption) + '\0';
        const int index = static_cast<int>(SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(text.c_str())));
        // The id is taken from the size before the push, so ids run from 101 in case order.
        // I_IMAGENONE leaves out pictures whose pixels could be taken for text.
        buttons.push_back(TBBUTTON{I_IMAGENONE, 101 + static_cast<int>(buttons.size()), TBSTATE_ENABLED, BTNS_BUTTON, {}, 0,
                                   index});
    }
    SendMessageA(bar, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    const Integer section = skin->GetSkinIndex("TOOLBUTTON");
    // Checked before the cast to size_t, which would turn a negative index into a huge one.
    ASSERT_GE(section, 0);
    // The text colour is read from the loaded skin, so TextLines looks for exactly what the
    // wrapper writes with.
    const std::uint32_t text = Rgb(skin->Sections[static_cast<std::size_t>(section)].Props[0].FontColor);
    const WindowPicture shown = Shows(bar);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RECT r{};
        SendMessageA(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(cases[i].lines, TextLines(shown, r, text)) << cases[i].caption;
    }
    Unwrap(wrapper);
}

// --- Status bars -----------------------------------------------------------------------------

TEST(StatusBarWrapper, PaintsPanelsAndTextsAndFollowsTheControl)
{
    ControlHost host(40, 40, 420, 100);
    // CCS_NOPARENTALIGN and CCS_NORESIZE keep the bar at the place and size given here instead of
    // along the bottom of the host.
    HWND status = host.Add(STATUSCLASSNAMEA, CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 40, 400, 24);
    SendMessageA(status, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    int parts[] = {120, 260, -1};
    SendMessageA(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Готово"));
    SendMessageA(status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("Строк: 12"));
    const WindowPicture standard = Shows(status);

    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(status, nullptr, skin.manager.get(), "", true);
    auto* bar = dynamic_cast<TvxStatusBarWnd*>(wrapper);
    ASSERT_NE(nullptr, bar);
    const WindowPicture skinned = Shows(status);
    EXPECT_GT(CountColor(skinned, Rgb(StatusColor)), skinned.width * skinned.height / 2);
    // The first panel ends at 120; stopping at 118 and staying 2 pixels inside leaves out the
    // divider and the bar's border.
    const RECT first{2, 2, 118, skinned.height - 2};
    EXPECT_GT(CountColor(skinned, 0x000000, &first), 10) << "the first panel's text";
    for (int i = 0; i < 2; ++i) {
        const TRect p = bar->PanelRect(i);
        // The last six columns of the panel, 114 to 119 for the first one. One colour there means
        // no divider, more than one means something was drawn.
        const RECT edge{p.Right - 6, 2, p.Right, skinned.height - 2};
        EXPECT_GT(CountColors(skinned, edge), 1) << "a divider after panel " << i;
    }
    const TRect last = bar->PanelRect(2);
    const RECT lastEdge{last.Right - 6, 2, last.Right, skinned.height - 2};
    EXPECT_EQ(1, CountColors(skinned, lastEdge)) << "none after the last";

    SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Идёт сверка"));
    // The text was sent to the control alone, so the wrapper has to pick it up from there.
    EXPECT_EQ("Идёт сверка", bar->PanelText(0));
    EXPECT_FALSE(Shows(status) == skinned) << "a new text is painted";
    SendMessageA(status, SB_SIMPLE, TRUE, 0);
    SendMessageA(status, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("Простой режим"));
    EXPECT_TRUE(bar->IsSimple());
    // Simple mode has a text of its own under SB_SIMPLEID, and PanelText(0) has to return that one
    // in place of the first part's.
    EXPECT_EQ("Простой режим", bar->PanelText(0));
    const WindowPicture simple = Shows(status);
    // The strip lies around 120, where the first part ended, so a divider left over from normal
    // mode would show as a second colour.
    const RECT middle{110, 2, 130, simple.height - 2};
    EXPECT_EQ(1, CountColors(simple, middle)) << "one panel in simple mode, no divider";
    SendMessageA(status, SB_SIMPLE, FALSE, 0);
    // The first text was changed above, so it must be restored for the final comparison with the
    // starting picture.
    SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Готово"));

    Unwrap(wrapper);
    EXPECT_TRUE(Shows(status) == standard) << "unwrapped, exactly the standard look";
}

TEST(StatusBarWrapper, ClassLibraryPanelsKeepTheirAlignmentOwnerDrawingAndBorder)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 420, 120);
    auto* status = New<TStatusBar>(form);
    status->SetPanelCount(3);
    status->SetPanelWidth(0, 160);
    status->SetPanelWidth(1, 80);
    status->SetPanelText(0, "Итого");
    status->SetPanelAlignment(0, taRightJustify);
    status->SetPanelStyle(1, psOwnerDraw);
    status->SetBorderWidth(3);
    status->SetHeight(26);
    status->SetParent(form);
    struct Painter : TObject {
        int calls = 0;
        void Draw(TStatusBar* bar, TStatusPanel*, const TRect& rect)
        {
            ++calls;
            bar->Canvas()->Brush()->SetColor(clLime);
            // The whole rectangle is filled, so the pixel count below can tell that the panel's
            // area reached the screen. Lime reads the same in both byte orders.
            bar->Canvas()->FillRect(rect);
        }
    } painter;
    status->OnDrawPanel = TDrawPanelEvent(&painter, &Painter::Draw);
    form->Show();
    // The test owns this object and hands it to the wrapper, so it is deleted after Unwrap and
    // before the form that owns the status bar.
    auto* data = new TsCommonData(status, true);
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(status->Handle(), data, skin.manager.get(), "", true);
    auto* bar = dynamic_cast<TvxStatusBarWnd*>(wrapper);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(bar->StatusBar, status);
    // Showing the form may already have called the handler, so the count starts again for painting
    // done under the wrapper.
    painter.calls = 0;
    const WindowPicture skinned = Shows(status->Handle());
    EXPECT_GT(painter.calls, 0) << "the owner-drawn panel is painted by OnDrawPanel into the cache";
    const TRect owner = bar->PanelRect(1);
    // For a panel 80 wide in a picture 26 high this asks for 76 x 14 = 1064 pixels, which leaves a
    // margin for borders.
    EXPECT_GT(CountColor(skinned, 0x00FF00), (owner.Width() - 4) * (skinned.height - 12));
    const TRect first = bar->PanelRect(0);
    // Adding the border width of 3 moves the panel's rectangle into the coordinates of the
    // picture, which includes the border.
    const RECT left{3 + first.Left, 4, 3 + first.Left + first.Width() / 2, skinned.height - 4};
    const RECT right{3 + first.Left + first.Width() / 2, 4, 3 + first.Right, skinned.height - 4};
    EXPECT_EQ(CountColor(skinned, 0x000000, &left), 0) << "right-aligned: nothing in the left half";
    EXPECT_GT(CountColor(skinned, 0x000000, &right), 10);
    // The top border strip shows the bar's section (the skin's corners
    // aside), copied from the cache.
    const RECT border{0, 0, skinned.width, 3};
    // Nine tenths of a strip 3 rows high: in a picture 400 wide, more than 1080 of 1200 pixels.
    EXPECT_GT(CountColor(skinned, Rgb(StatusColor), &border), skinned.width * 3 * 9 / 10) << "the border from the cache";
    Unwrap(wrapper);
    delete data;
    form->Free();
}

TEST(ControlWrappers, InactiveSkinLeavesTheControlsOwnPainting)
{
    ControlHost host(40, 40, 420, 260);
    HWND tab = host.Add(WC_TABCONTROLA, 0, 10, 10, 200, 120);
    AddTabs(tab, {"Первая", "Вторая"});
    HWND status = host.Add(STATUSCLASSNAMEA, CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 200, 400, 24);
    HWND track = host.Add(TRACKBAR_CLASSA, TBS_AUTOTICKS, 220, 10, 180, 40);
    // Every wrapper takes the visual styles off its window while it stands
    // in front of it: the controls paint their classic look themselves.
    for (HWND w : {tab, status, track})
        SetWindowThemeProc(w, L" ", L" ");
    const WindowPicture tabStandard = Shows(tab), statusStandard = Shows(status), trackStandard = Shows(track);
    // The styles are given back before wrapping, so the wrappers meet the controls as a program
    // would have them.
    for (HWND w : {tab, status, track})
        SetWindowThemeProc(w, nullptr, nullptr);
    ControlsManager skin;
    // Switched off before the wrappers are made, so they do not start out with an active skin.
    skin->SkinData->IsActive = false;
    std::vector<TvxMainWnd*> wrappers;
    for (HWND w : {tab, status, track})
        wrappers.push_back(MakeControlWrapper(w, nullptr, skin.manager.get(), "", true));
    // The text after the check is evaluated on failure alone, so the extra pictures cost nothing
    // when the test passes.
    EXPECT_TRUE(Shows(tab) == tabStandard) << Differences(Shows(tab), tabStandard);
    EXPECT_TRUE(Shows(status) == statusStandard) << Differences(Shows(status), statusStandard);
    EXPECT_TRUE(Shows(track) == trackStandard) << Differences(Shows(track), trackStandard);
    for (TvxMainWnd* w : wrappers)
        Unwrap(w);
}


} // namespace
