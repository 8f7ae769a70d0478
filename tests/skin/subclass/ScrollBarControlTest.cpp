// The wrapper of the system's scroll-bar control: geometry by table, the
// parts painted from the skin, clicks and scroll-info changes going to the
// control as before, the redraw balance, and unwrapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ScrollBars.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/subclass/vxControlWrappers.h"
#include "skin/subclass/vxSBWnd.h"
#include "ControlHost.h"

namespace {

// Range, page and position go in with one call, so the bar never stands at a mix of old and new
// values. For SB_CTL the system passes this to the control as a message, which is how a wrapper
// gets to see it.
void SetInfo(HWND bar, int nMin, int nMax, int page, int pos)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMin = nMin;
    si.nMax = nMax;
    si.nPage = static_cast<UINT>(page);
    si.nPos = pos;
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
}

int Pos(HWND bar) { return GetScrollPos(bar, SB_CTL); }

struct GeometryCase {
    int nMin, nMax, page, pos;
    // A thumbTop of 0 or more is the exact top edge. The negative values choose another check: -1
    // compares the centre, but only if the page covers the range, and -2 asks for the thumb to end
    // at the lower arrow.
    int thumbLength, thumbTop;
    const char* what;
};

TEST(ScrollBarControlWrapper, ThumbFollowsRangePageAndPosition)
{
    ControlHost host(40, 40, 120, 300);
    HWND bar = host.Add("SCROLLBAR", SBS_VERT, 10, 10, 17, 232);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    auto* sb = dynamic_cast<TvxSBWnd*>(w);
    ASSERT_NE(nullptr, sb);
    // With arrows of 17 pixels the track is 232 - 34 = 198. A page of 10 in 0 to 99 gives 198 /
    // 100 * 10 = 19.8, rounded to 20 and above the minimum of 14. The last reachable position is
    // 99 - 10 + 1 = 90, the one used for the end.
    const int b = GetSystemMetrics(SM_CYVSCROLL), track = 232 - 2 * b;
    const GeometryCase cases[] = {
        {0, 99, 10, 0, std::max(14, static_cast<int>(std::nearbyint(track / 100.0 * 10))), b, "at the start"},
        {0, 99, 0, 50, 14, -1, "no page: a 14-pixel thumb"},
        {0, 9, 10, 0, track, -1, "the page covers the range: the thumb at the middle"},
        {0, 99, 10, 90, std::max(14, static_cast<int>(std::nearbyint(track / 100.0 * 10))), -2, "at the end"},
    };
    for (const GeometryCase& c : cases) {
        SetInfo(bar, c.nMin, c.nMax, c.page, c.pos);
        EXPECT_EQ(c.pos, Pos(bar)) << c.what;
        EXPECT_EQ(c.pos, sb->CurrentPos) << c.what;
        const TRect t = sb->ThumbRect();
        EXPECT_EQ(c.thumbLength, t.Height()) << c.what;
        if (c.thumbTop >= 0) {
            EXPECT_EQ(c.thumbTop, t.Top) << c.what;
        } else if (c.thumbTop == -1 && c.page > c.nMax - c.nMin) {
            // Reached by the row with range 0 to 9 and page 10, as 10 is more than 9. The row
            // without a page also has -1 but fails that condition, so only its length is checked.
            EXPECT_EQ(232 / 2, sb->ThumbCenter()) << c.what;
        } else if (c.thumbTop == -2) {
            // At the last position the thumb touches the lower arrow: with 17-pixel arrows its
            // bottom is at 232 - 17 = 215.
            EXPECT_EQ(232 - b, t.Bottom) << c.what;
        }
    }
    Unwrap(w);
}

TEST(ScrollBarControlWrapper, PaintsFromTheSkinAndKeepsClicksAndNotifications)
{
    ControlHost host(40, 40, 300, 80);
    HWND bar = host.Add("SCROLLBAR", SBS_HORZ, 10, 10, 240, 17);
    SetInfo(bar, 0, 99, 10, 40);
    // A click on the right arrow: one line down, the parent hears it. Done
    // before and while wrapped, so both pictures share the history.
    auto click = [&] {
        // The scroll info is set before the click and again after it, so each click starts and
        // ends at position 40 and the pictures stay comparable.
        SetInfo(bar, 0, 99, 10, 40);
        host.notes.clear();
        // The bar is 240 pixels wide, so x = 235 lies inside the right arrow.
        const LPARAM at = MAKELPARAM(240 - 5, 8);
        // The release is posted before the press is sent. The control handles a press in a loop of
        // its own that runs until the button comes up; with no release waiting, the SendMessageA
        // below would not return.
        PostMessageA(bar, WM_LBUTTONUP, 0, at);
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Settle(host.wnd);
        // At least one is asked for, not exactly one, because the control may repeat the step
        // while it holds the press.
        EXPECT_GE(host.Count(WM_HSCROLL, SB_LINEDOWN), 1);
        EXPECT_GE(host.Count(WM_HSCROLL, SB_ENDSCROLL), 1);
        SetInfo(bar, 0, 99, 10, 40);
    };
    // The first click is made before wrapping, and the standard picture is taken after it. The
    // picture at the end, taken after the second click, then has the same history to match.
    click();
    const WindowPicture standard = Shows(bar);

    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    const WindowPicture skinned = Shows(bar);
    EXPECT_FALSE(skinned == standard);
    SetInfo(bar, 0, 99, 10, 80);
    EXPECT_EQ(80, Pos(bar));
    EXPECT_FALSE(Shows(bar) == skinned) << "the thumb moves";
    click();
    EXPECT_EQ(0, static_cast<TvxSBWnd*>(w)->LockCount) << "the redraw balance is back";
    EnableWindow(bar, FALSE);
    EXPECT_FALSE(Shows(bar) == skinned) << "disabled looks blended";
    EnableWindow(bar, TRUE);

    Unwrap(w);
    const WindowPicture unwrapped = Shows(bar);
    EXPECT_TRUE(unwrapped == standard) << Differences(unwrapped, standard);
}

TEST(ScrollBarControlWrapper, RedrawBalanceNeverGoesBelowZero)
{
    // More "redraw on" than "off" must not leave a negative balance that
    // the next scroll-info change would try to make up for without end.
    ControlHost host(40, 40, 300, 80);
    HWND bar = host.Add("SCROLLBAR", SBS_HORZ, 10, 10, 240, 17);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    auto* sb = static_cast<TvxSBWnd*>(w);
    // Two calls switch redrawing on though it was never off. The count has to stay at 0 and not go
    // to -2.
    SendMessageA(bar, WM_SETREDRAW, TRUE, 0);
    SendMessageA(bar, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(0, sb->LockCount);
    SetInfo(bar, 0, 50, 5, 20);
    EXPECT_EQ(20, Pos(bar));
    EXPECT_EQ(0, sb->LockCount);
    // A caller's own redraw-off makes the count 1. The scroll-info change that follows must leave
    // it at 1 while still moving the position, and only the caller's redraw-on brings it back to
    // 0.
    SendMessageA(bar, WM_SETREDRAW, FALSE, 0);
    SetInfo(bar, 0, 50, 5, 30);
    EXPECT_EQ(1, sb->LockCount) << "a caller's redraw-off stays";
    EXPECT_EQ(30, Pos(bar));
    SendMessageA(bar, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(0, sb->LockCount);
    Unwrap(w);
}

} // namespace

// Hover and dragging are both driven by WM_NCHITTEST. The same message makes a part hot when
// nothing is held, and moves the thumb once MouseDown has set it to the pressed state 2.
TEST(ScrollBarControlWrapper, HoverAndThumbDragComeWithTheHitTest)
{
    ControlHost host(40, 40, 120, 300);
    HWND bar = host.Add("SCROLLBAR", SBS_VERT, 10, 10, 17, 232);
    SetInfo(bar, 0, 99, 10, 20);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    auto* sb = dynamic_cast<TvxSBWnd*>(w);
    ASSERT_NE(nullptr, sb);
    // Points are given in the bar's client area, while the message carries screen coordinates.
    auto hitTestAt = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(bar, &p);
        SendMessageA(bar, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    hitTestAt(8, 3);
    EXPECT_EQ(1, sb->LowArrowState) << "the arrow under the mouse is hot";
    const TRect thumb = sb->ThumbRect();
    hitTestAt(8, thumb.Top + 2);
    EXPECT_EQ(1, sb->ThumbPartState);
    // Only one part is hot at a time: moving on to the thumb has to clear the arrow.
    EXPECT_EQ(0, sb->LowArrowState);

    // Held at 2 pixels below its top, the thumb follows the mouse at that
    // distance: the control's position is where the thumb lands.
    sb->MouseDown(8, thumb.Top + 2);
    ASSERT_EQ(2, sb->ThumbPartState);
    // The distance between the pointer and the thumb is fixed at the press. Taking it off the
    // position found under the mouse keeps the thumb from jumping when the drag starts.
    const int offset = sb->MouseOffset;
    hitTestAt(8, thumb.Top + 62);
    const int expected = sb->PositionFromPoint(TPoint(8, thumb.Top + 62)) - offset;
    // Guards the next check: if the expected position were still the starting 20, a drag that
    // moved nothing would pass.
    EXPECT_GT(expected, 20);
    EXPECT_EQ(expected, Pos(bar));
    sb->MouseUp(8, thumb.Top + 62);
    EXPECT_NE(2, sb->ThumbPartState);
    Unwrap(w);
}

TEST(ScrollBarControlWrapper, ADoubleClickPressesAndReleasesTheArrow)
{
    ControlHost host(40, 40, 120, 300);
    HWND bar = host.Add("SCROLLBAR", SBS_VERT, 10, 10, 17, 232);
    SetInfo(bar, 0, 99, 10, 20);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    auto* sb = dynamic_cast<TvxSBWnd*>(w);
    ASSERT_NE(nullptr, sb);
    POINT before{};
    // This test moves the real mouse pointer, so its place is remembered and put back at the end.
    GetCursorPos(&before);
    POINT p{8, 3};
    ClientToScreen(bar, &p);
    // The arrow is expected to be hot after the release, which depends on the pointer really being
    // over it, so the coordinates in the message are not enough.
    SetCursorPos(p.x, p.y);
    PostMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(8, 3)); // ends the control's own press loop
    SendMessageA(bar, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(8, 3));
    EXPECT_EQ(1, sb->LowArrowState) << "pressed and let go under the mouse";
    EXPECT_EQ(SB_ENDSCROLL, sb->ScrollCode);
    MSG m;
    // Takes out a release that may still be queued, so that it does not reach the bar while it is
    // being unwrapped.
    while (PeekMessageA(&m, bar, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE))
        ;
    SetCursorPos(before.x, before.y);
    Unwrap(w);
}

// The painted arrow may be longer than the system's, depending on a flag in the arrow's own
// section. The test compares the same rectangle before and after setting that flag.
TEST(ScrollBarControlWrapper, ASkinMayLengthenItsArrows)
{
    ControlHost host(40, 40, 120, 300);
    HWND bar = host.Add("SCROLLBAR", SBS_VERT, 10, 10, 17, 232);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(bar, nullptr, skin.manager.get(), "", true);
    auto* sb = dynamic_cast<TvxSBWnd*>(w);
    ASSERT_NE(nullptr, sb);
    EXPECT_EQ(sb->LowArrowRect(), sb->PaintedArrowRect(false)) << "the system's size unless the skin says";
    const Integer top = skin->GetSkinIndex("SCROLLBTNTOP");
    const Integer mask = skin->GetMaskIndex(top, "SCROLLBTNTOP", "BORDERSMASK");
    // The index is used for Masks further down, so the test stops here if the skin has no such
    // image.
    ASSERT_TRUE(skin->IsValidImgIndex(mask));
    skin->Sections[static_cast<std::size_t>(top)].ReservedBoolean = true;
    // The length is the image's height plus whatever the system's arrow exceeds 17 pixels. An
    // image 22 high gives 22 with an arrow of 17, and 25 with one of 20.
    const int length = MaskStateHeight(skin->Masks[static_cast<std::size_t>(mask)]) + GetSystemMetrics(SM_CYVSCROLL) - 17;
    const TRect painted = sb->PaintedArrowRect(false);
    EXPECT_EQ(0, painted.Top);
    EXPECT_EQ(length, painted.Bottom);
    EXPECT_EQ(sb->HighArrowRect(), sb->PaintedArrowRect(true)) << "the bottom arrow's section says nothing";
    Shows(bar); // and it paints so
    Unwrap(w);
}

namespace {

// A shown form with a class-library scroll bar, its skin link on the bar,
// and what the bar told while it was used.
struct VclBar {
    TForm* form = TCustomForm::Create<TForm>(Application);
    TScrollBar* bar = new TScrollBar(form);
    TsCommonData* data = nullptr;
    std::vector<int> trackedThumbs; // the wrapper's thumb left edge at each move of a drag
    int changes = 0;
    TvxSBWnd* wrapper = nullptr;

    struct Ears : TObject {
        VclBar* owner = nullptr;
        bool tracking = false;
        // Notes whether the latest scroll event was a step of a drag. Change reads this flag, so a
        // thumb is recorded only for changes that happen during tracking.
        void Scroll(TObject*, TScrollCode code, int&) { tracking = code == scTrack; }
        void Change(TObject*)
        {
            ++owner->changes;
            // The wrapper pointer is null until a test sets it, so changes made before wrapping
            // are counted but record no thumb.
            if (tracking && owner->wrapper)
                owner->trackedThumbs.push_back(owner->wrapper->ThumbRect().Left);
        }
    } ears;

    VclBar()
    {
        form->SetBounds(100, 100, 320, 120);
        bar->SetBounds(10, 10, 240, GetSystemMetrics(SM_CYHSCROLL));
        bar->SetParent(form);
        bar->SetParams(0, 0, 99);
        bar->SetPageSize(10);
        ears.owner = this;
        // The handlers are attached after range and page are set, so the changes made while
        // setting up are not counted.
        bar->OnScroll = TScrollEvent(&ears, &Ears::Scroll);
        bar->OnChange = TNotifyEvent(&ears, &Ears::Change);
        form->Show();
        data = new TsCommonData(bar, true);
    }
    ~VclBar()
    {
        // The form owns the bar, which therefore goes with it. A test has to unwrap before this,
        // while the bar's window still exists.
        form->Free();
        delete data;
    }
};

} // namespace

TEST(ScrollBarControlWrapper, TheClassLibrarysBarIsReadThroughItsControl)
{
    VclBar f;
    ControlsManager skin;
    // Handing in the skin data links the wrapper to the class-library control. It then reads the
    // range and position from that control and writes changes back to it, which the table below
    // tries out.
    TvxMainWnd* w = MakeControlWrapper(f.bar->Handle(), f.data, skin.manager.get(), "", true);
    f.wrapper = dynamic_cast<TvxSBWnd*>(w);
    ASSERT_NE(nullptr, f.wrapper);
    EXPECT_EQ(f.bar, f.wrapper->Control);
    EXPECT_EQ("SCROLLBAR1H", f.data->SkinSection());

    f.bar->SetPosition(30);
    EXPECT_EQ(30, f.wrapper->CurrentPos) << "the control's move reaches the wrapper";
    const WindowPicture at30 = Shows(f.bar->Handle());
    EXPECT_EQ(0, f.wrapper->LockCount);

    // A program setting the window's scroll info: the control takes it.
    struct Case {
        int nMin, nMax, pos;
        // What the control should hold afterwards. A range of 50 to 40 is not swapped or refused
        // but becomes 0 to 0, and position 0 stays at 0.
        int min, max;
        const char* what;
    } cases[] = {
        {5, 60, 20, 5, 60, "a new range and position"},
        {50, 40, 0, 0, 0, "a maximum below the minimum: 0 .. 0"},
    };
    for (const Case& c : cases) {
        // Changes are compared with the count before each row, and only an increase is asked for,
        // because one call may change range and position separately.
        const int before = f.changes;
        SetInfo(f.bar->Handle(), c.nMin, c.nMax, 0, c.pos);
        EXPECT_EQ(c.min, f.bar->Min()) << c.what;
        EXPECT_EQ(c.max, f.bar->Max()) << c.what;
        EXPECT_EQ(std::clamp(c.pos, c.min, c.max), f.bar->Position()) << c.what;
        EXPECT_GT(f.changes, before) << c.what << ": told by OnChange";
    }
    // The rows above changed the range and set the page to 0. Position, range and page all have to
    // go back, or the picture could not match the one taken at 30.
    f.bar->SetParams(30, 0, 99);
    f.bar->SetPageSize(10);
    EXPECT_TRUE(Shows(f.bar->Handle()) == at30) << "the same values, the same picture";
    f.bar->SetEnabled(false);
    const WindowPicture disabled = Shows(f.bar->Handle());
    // Half the bar's own picture (its cache, the disabled look is laid over
    // a copy), half the colour behind it: the form answers none of its
    // own, so the skin's global colour.
    const int x = 200, y = disabled.height / 2; // between the thumb and the right arrow
    const Cardinal own = static_cast<const Cardinal*>(f.data->CacheBitmap->ScanLine(y))[x] & 0xFFFFFF;
    const Cardinal behind = ColorToRGB(skin->GetGlobalColor()); // red in the low byte
    // If the bar and the colour behind it were equal, a half-and-half blend would look the same as
    // no blend, so the test needs them to differ. The expression swaps red and blue into the
    // picture's order.
    ASSERT_NE(own, ((behind & 0xFF) << 16) | (behind & 0xFF00) | ((behind >> 16) & 0xFF));
    for (int c = 0; c < 3; ++c) {
        const int o = static_cast<int>((own >> (8 * c)) & 0xFF);
        // The channels run in opposite order: for c = 0 the picture's lowest byte is blue, which a
        // TColor keeps at bit 16, so 8 * (2 - 0) = 16.
        const int b = static_cast<int>((behind >> (8 * (2 - c))) & 0xFF);
        const int d = static_cast<int>((disabled.At(x, y) >> (8 * c)) & 0xFF);
        // For a bar value of 200 over 100 the result should be 150. One step either way allows for
        // rounding in the blend.
        EXPECT_NEAR((o + b) / 2.0, d, 1.0) << "channel " << c << ": " << o << " over " << b;
    }
    f.bar->SetEnabled(true);
    Unwrap(w);
}

// Two kinds of drag are tried in turn: the control's own loop, fed from posted mouse messages, and
// then the wrapper's drag through the hit test.
TEST(ScrollBarControlWrapper, TheThumbFollowsTheMouseThroughTheBarsOwnDrag)
{
    VclBar f;
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(f.bar->Handle(), f.data, skin.manager.get(), "", true);
    f.wrapper = dynamic_cast<TvxSBWnd*>(w);
    ASSERT_NE(nullptr, f.wrapper);
    HWND bar = f.bar->Handle();
    const TRect thumb = f.wrapper->ThumbRect();
    const int y = f.bar->Height() / 2, x = (thumb.Left + thumb.Right) / 2;
    // The bar's own loop reads these after the press: two moves right, then
    // the release.
    PostMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 40, y));
    PostMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 80, y));
    PostMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(x + 80, y));
    // The call returns only after the bar's loop has read the two moves and the release posted
    // above, so everything recorded during the drag is ready on the next line.
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ASSERT_GE(f.trackedThumbs.size(), 2u);
    EXPECT_GE(f.trackedThumbs.front(), thumb.Left + 40 - 2) << "the thumb is drawn under the mouse while dragged";
    EXPECT_GE(f.trackedThumbs.back(), thumb.Left + 80 - 2);
    // The second move ends 80 pixels to the right, so the thumb's left edge has to be within 78 to
    // 82 pixels of where it began.
    EXPECT_LE(f.trackedThumbs.back(), thumb.Left + 80 + 2);
    EXPECT_GT(f.bar->Position(), 0);
    EXPECT_EQ(f.bar->Position(), f.wrapper->CurrentPos) << "released: where the control stands";
    EXPECT_EQ(0, f.wrapper->LockCount);

    // The wrapper's own drag (by the hit test) moves the control too.
    const int changes = f.changes, from = f.bar->Position();
    const TRect now = f.wrapper->ThumbRect();
    f.wrapper->MouseDown(now.Left + 2, y);
    ASSERT_EQ(2, f.wrapper->ThumbPartState);
    // The thumb is held 2 pixels from its left edge, and the pointer then goes 30 pixels to the
    // left from that same point.
    POINT p{now.Left + 2 - 30, y};
    ClientToScreen(bar, &p);
    SendMessageA(bar, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_LT(f.bar->Position(), from) << "30 pixels back";
    EXPECT_GT(f.changes, changes) << "told by OnChange";
    f.wrapper->MouseUp(now.Left + 2 - 30, y);
    Unwrap(w);
}

// Class-library scroll bars, standard at the top and skinned below them
// (horizontal, vertical, and a disabled one), land in
// build/skin-subclass-scrollbar.png.
TEST(ScrollBarControlWrapper, GalleryStandardAndSkinned)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(60, 60, 300, 260);
    // The order counts: the first two bars stay standard, the loop below wraps the rest from index
    // 2 on, and the checks refer to the bars by index.
    struct Place {
        int x, y, w, h;
        TScrollBarKind kind;
        bool enabled;
    } places[] = {{10, 10, 200, 17, sbHorizontal, true}, {230, 10, 17, 100, sbVertical, true},
                  {10, 130, 200, 17, sbHorizontal, true}, {230, 130, 17, 100, sbVertical, true},
                  {10, 160, 200, 17, sbHorizontal, false}};
    std::vector<TScrollBar*> bars;
    for (const Place& p : places) {
        auto* bar = new TScrollBar(form);
        bar->SetKind(p.kind);
        // The bounds are set after the kind, so the size from the table is the final one whatever
        // setting the kind does to it.
        bar->SetBounds(p.x, p.y, p.w, p.h);
        bar->SetParent(form);
        bar->SetParams(30, 0, 99);
        bar->SetPageSize(20);
        bar->SetEnabled(p.enabled);
        bars.push_back(bar);
    }
    form->Show();
    ControlsManager skin;
    // The links are made for bars that the form owns, and they stay alive to the end of the test,
    // past the unwrapping of every bar that uses them.
    std::vector<std::unique_ptr<TsCommonData>> links;
    std::vector<TvxMainWnd*> wrappers;
    for (std::size_t i = 2; i < bars.size(); ++i) {
        links.push_back(std::make_unique<TsCommonData>(bars[i], true));
        wrappers.push_back(MakeControlWrapper(bars[i]->Handle(), links.back().get(), skin.manager.get(), "", true));
    }
    Settle(form->Handle());
    // Bars 0 and 2 have the same size, kind, range and position, so a difference between their
    // pictures comes from the skin alone. Bar 4 differs from bar 2 only in place and in being
    // disabled.
    const WindowPicture standard = Shows(bars[0]->Handle()), skinned = Shows(bars[2]->Handle());
    EXPECT_FALSE(standard == skinned);
    EXPECT_FALSE(Shows(bars[4]->Handle()) == skinned) << "disabled looks blended";

    std::unique_ptr<TBitmap> picture(CreateBitmap32(260, 240));
    HDC dc = GetDC(form->Handle());
    BitBlt(picture->Canvas()->Handle(), 0, 0, 260, 240, dc, 0, 0, SRCCOPY);
    ReleaseDC(form->Handle(), dc);
    // BitBlt does not fill in a usable alpha byte, so each pixel is made opaque here; otherwise
    // the picture could come out transparent as a PNG.
    for (int y = 0; y < picture->Height(); ++y)
        for (int i = 0; i < picture->Width(); ++i)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[i] |= 0xFF000000;
    String path = XMLT_SUBCLASS_PICTURE;
    // The last four characters are the extension, so a path ending in name.png becomes
    // name-scrollbar.png and the other picture is not overwritten.
    path.replace(path.size() - 4, 4, "-scrollbar.png");
    WriteFileBytes(path, PngBytes(*picture));
    // The wrappers are removed while the bars' windows still exist, before the form is freed with
    // them.
    for (TvxMainWnd* w : wrappers)
        Unwrap(w);
    form->Free();
}
