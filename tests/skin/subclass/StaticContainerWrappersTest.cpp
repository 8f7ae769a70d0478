// Static and container wrappers on the system's own statics, group boxes,
// size grips and a class-library panel: painted from the demo skin, the
// window's own painting kept where the wrapper leaves it, and unwrapping
// giving the standard look back exactly.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxPanelWnd.h"
#include "skin/subclass/vxStaticWnd.h"
#include "tests/skin/controls/GoldenPictures.h"
#include "StdControlHost.h"

namespace {

// Wraps a window without a skin link of the caller's, hence the nullptr; the panel tests, which
// have a link, build their wrapper directly. Each wrapper made here is handed to UnlinkMainWnd
// while its window still exists.
template <class W>
TvxMainWnd* Wrap(HWND wnd, DemoManager& demo, const char* section)
{
    return New<W>(wnd, nullptr, demo.manager.get(), section, true);
}

// The caller owns the bitmap and has to delete it, after the static that shows it is gone.
HBITMAP SolidBitmap(int w, int h, COLORREF colour)
{
    HDC screen = GetDC(nullptr);
    // Made to match the screen DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with that would lose the colour.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // Taken out of the DC before that is deleted, since a bitmap can be selected into only one DC
    // at a time and its next user must be free to select it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

} // namespace

TEST(StaticWrappers, SkinnedWhileActiveStandardOtherwise)
{
    DemoManager demo;
    StdControlHost host;
    HICON icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    HBITMAP picture = SolidBitmap(20, 20, RGB(0, 0, 200));
    const struct {
        const char* what;
        DWORD style, exStyle;
        // Picks the wrapper class in the loop below.
        int kind; // 0 text, 1 edge, 2 icon or bitmap
        const char* section;
        bool skinned;
    } cases[] = {
        {"text", SS_LEFT, 0, 0, "CHECKBOX", true},
        {"centred text", SS_CENTER, 0, 0, "CHECKBOX", true},
        {"edge", SS_LEFT, WS_EX_STATICEDGE, 1, "EDIT", true},
        {"icon", SS_ICON, 0, 2, "PANEL", true},
        {"bitmap", SS_BITMAP, 0, 2, "PANEL", true},
        // Statics that take the focus are left to themselves.
        {"text with a tab stop", SS_LEFT | WS_TABSTOP, 0, 0, "PANEL", false},
    };
    for (const auto& c : cases) {
        HWND s = host.Add("STATIC", "Надпись в окне", c.style, 10, 10, 160, 48, c.exStyle);
        if (c.style == SS_ICON)
            SendMessageA(s, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        if (c.style == SS_BITMAP) {
            SendMessageA(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
            // A bitmap static takes the size of its picture when it gets one, here 20 x 20. It is
            // set back to 60 x 40 so that there is room around the opaque picture where the skin
            // can show.
            SetWindowPos(s, nullptr, 0, 0, 60, 40, SWP_NOMOVE | SWP_NOZORDER);
        }
        const WindowPicture standard = ScreenPicture(s);
        // The wrapper is made while the manager is off, to prove that wrapping by itself changes
        // no pixel.
        demo.manager->SetActiveFlag(false);
        TvxMainWnd* w = c.kind == 0   ? Wrap<TvxStaticWnd>(s, demo, c.section)
                        : c.kind == 1 ? Wrap<TvxEdgeWnd>(s, demo, c.section)
                                      : Wrap<TvxIconWnd>(s, demo, c.section);
        EXPECT_EQ(DifferingPixels(ScreenPicture(s), standard), 0) << c.what << ": the manager is not active";
        demo.manager->SetActiveFlag(true);
        // The wrapper was built under an inactive manager, so after the flag is set it is also
        // sent the command to apply the skin.
        SendSkinCommand(s, SKC_APPLYSKIN, reinterpret_cast<NativeInt>(demo.manager.get()));
        const WindowPicture skinned = ScreenPicture(s);
        if (c.skinned)
            EXPECT_GT(DifferingPixels(skinned, standard), 30) << c.what;
        else
            EXPECT_EQ(DifferingPixels(skinned, standard), 0) << c.what;
        // Unwrapped before the window is destroyed, because the next check needs the live window
        // to show its standard look again.
        UnlinkMainWnd(s, true, false, w);
        EXPECT_EQ(DifferingPixels(ScreenPicture(s), standard), 0) << c.what << ": unwrapped";
        DestroyWindow(s);
    }
    // The static's own bitmap is still its own and alive.
    BITMAP info{};
    // GetObject gives 0 for a handle that has been deleted, so this fails if the wrapper or the
    // unwrapping freed a bitmap it was only showing.
    EXPECT_NE(GetObjectA(picture, sizeof info, &info), 0);
    DeleteObject(picture);
}

TEST(StaticWrappers, TextAndEdgeFollowTheirStatic)
{
    DemoManager demo;
    StdControlHost host;
    HWND text = host.Add("STATIC", "Первая надпись", SS_LEFT, 10, 10, 200, 24);
    TvxMainWnd* w = Wrap<TvxStaticWnd>(text, demo, "CHECKBOX");
    const WindowPicture before = ScreenPicture(text);

    {
        const String error = CompareWithGolden(TakePicture(text), "static-text");
        EXPECT_TRUE(error.empty()) << error;
    }
    SetWindowTextA(text, "Вторая");
    // The wrapper holds its own copy of the text, which has to follow the window's when the
    // program changes it.
    EXPECT_EQ(w->WindowText, String("Вторая"));
    const WindowPicture after = ScreenPicture(text);
    EXPECT_GT(DifferingPixels(after, before), 10);
    EXPECT_EQ(DifferingPixels(after, TakePicture(text)), 0) << "the screen shows what the wrapper paints";
    UnlinkMainWnd(text, true, false, w);

    // The edge wrapper replaces the outer two pixels only.
    HWND edge = host.Add("STATIC", "Рамка", SS_LEFT, 10, 60, 160, 40, WS_EX_STATICEDGE);
    const WindowPicture standard = ScreenPicture(edge);
    TvxMainWnd* e = Wrap<TvxEdgeWnd>(edge, demo, "EDIT");
    const WindowPicture framed = ScreenPicture(edge);
    // The static is 160 x 40, so the two-pixel ring has 6400 - 156 * 36 = 784 pixels. More than 20
    // of them must change, and not one of the 5616 inside, where the system's own text is.
    int ring = 0, inside = 0;
    for (int y = 0; y < framed.height; ++y)
        for (int x = 0; x < framed.width; ++x) {
            const bool differs = framed.At(x, y) != standard.At(x, y);
            const bool outer = x < 2 || y < 2 || x >= framed.width - 2 || y >= framed.height - 2;
            (outer ? ring : inside) += differs;
        }
    EXPECT_GT(ring, 20);
    EXPECT_EQ(inside, 0);
    UnlinkMainWnd(edge, true, false, e);
    EXPECT_EQ(DifferingPixels(ScreenPicture(edge), standard), 0);
}

TEST(StaticWrappers, BitmapsAreCutOrBlendedByTheirAlpha)
{
    DemoManager demo;
    StdControlHost host;
    // Larger than the static: cut at its size.
    HBITMAP large = SolidBitmap(90, 70, RGB(200, 0, 0));
    HWND s = host.Add("STATIC", "", SS_BITMAP, 10, 10, 40, 30);
    SendMessageA(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(large));
    // The static has grown to the 90 x 70 bitmap, so its size is put back to make the picture
    // larger than the window.
    SetWindowPos(s, nullptr, 0, 0, 40, 30, SWP_NOMOVE | SWP_NOZORDER);
    TvxMainWnd* w = Wrap<TvxIconWnd>(s, demo, "PANEL");
    const WindowPicture cut = ScreenPicture(s);
    // The samples below are only meaningful at this width, so a wrong one ends the test.
    ASSERT_EQ(cut.width, 40);
    // Every seventh pixel each way gives 6 * 5 = 30 samples. Pictures hold red in the high byte,
    // so RGB(200, 0, 0) reads as 0xC80000.
    for (int y = 0; y < cut.height; y += 7)
        for (int x = 0; x < cut.width; x += 7)
            EXPECT_EQ(cut.At(x, y), 0xC80000u) << x << "," << y;
    UnlinkMainWnd(s, true, false, w);
    DestroyWindow(s);

    // A 32-bit picture half transparent: its colour over the skin.
    std::unique_ptr<TBitmap> alpha(CreateBitmap32(40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            static_cast<std::uint32_t*>(alpha->ScanLine(y))[x] = 0x80000080; // blue 0x80, alpha 0x80
    // Takes the bitmap away from the TBitmap, which would otherwise delete it at the end of the
    // test. From here on the handle belongs to the test, which deletes it once the static is
    // destroyed.
    HBITMAP handle = alpha->ReleaseHandle();
    s = host.Add("STATIC", "", SS_BITMAP, 10, 10, 40, 30);
    SendMessageA(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(handle));
    SetWindowPos(s, nullptr, 0, 0, 40, 30, SWP_NOMOVE | SWP_NOZORDER);
    w = Wrap<TvxIconWnd>(s, demo, "CHECKBOX");
    const WindowPicture blended = ScreenPicture(s);
    const std::uint32_t centre = blended.At(20, 15);
    // This is what the pixel would be if the alpha were ignored.
    EXPECT_NE(centre, 0x000080u) << "not copied opaque";
    // Half the picture's blue, half what lies behind: the skin's colour, as
    // the host window has no skin of its own.
    const COLORREF behind = ColorToRGB(demo.manager->GetGlobalColor());
    EXPECT_NEAR(static_cast<int>((centre >> 16) & 0xFF), GetRValue(behind) / 2, 2) << std::hex << centre;
    EXPECT_NEAR(static_cast<int>((centre >> 8) & 0xFF), GetGValue(behind) / 2, 2) << std::hex << centre;
    // The picture's blue is weighted by its alpha here, not taken as multiplied already. Over a
    // blue of 0xC0 the result is (192 + 128) / 2 = 160; adding 0x80 unweighted to half of what
    // lies behind would give 224. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(static_cast<int>(centre & 0xFF), (GetBValue(behind) + 0x80) / 2, 2) << std::hex << centre;
    UnlinkMainWnd(s, true, false, w);
    DestroyWindow(s);
    DeleteObject(large);
    DeleteObject(handle);
}

// Only the upper-case forms <A> and </A> are taken out, each time they occur and also when nested.
// Lower-case tags stay in the text as they are.
TEST(StaticWrappers, LinkTextLosesExactTagsOnly)
{
    const struct {
        const char* text;
        const char* drawn;
    } cases[] = {{"Откройте <A>справку</A> здесь", "Откройте справку здесь"},
                 {"<a>справка</a>", "<a>справка</a>"},
                 {"<A><A>два</A></A>", "два"},
                 {"без ссылки", "без ссылки"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(LinkTextWithoutTags(c.text), String(c.drawn)) << c.text;
}

TEST(ContainerWrappers, GroupBoxCaptionBandAndBody)
{
    DemoManager demo;
    StdControlHost host;
    HWND box = host.Add("BUTTON", "Параметры", BS_GROUPBOX, 10, 10, 200, 90);
    // Made directly and not through host.Add, which would make it a child of the host; it has to
    // lie inside the group box.
    HWND inner = CreateWindowExA(0, "BUTTON", "Внутри", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 30, 100, 28, box,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    const WindowPicture innerStandard = ScreenPicture(inner);
    TvxMainWnd* w = MakeButtonWrapper(box, nullptr, demo.manager.get(), "", true);
    auto* g = dynamic_cast<TvxGroupBoxWnd*>(w);
    // The factory picks the wrapper class itself, so the cast checks its choice for BS_GROUPBOX.
    // Everything after this uses g, hence the ASSERT.
    ASSERT_NE(g, nullptr);
    ReadChildWindowBounds(box, g);
    g->SkinData->PrepareCache();
    // Kept for the checks at the end, which put the box's width right at this caption's edge.
    const TRect caption = g->CaptionRect();
    EXPECT_EQ(caption.Left, 6);
    EXPECT_EQ(SendSkinCommand(box, SKC_GETCAPTIONHEIGHT, 0), caption.Height());
    const String error = CompareWithGolden(ScreenPicture(box), "groupbox");
    EXPECT_TRUE(error.empty()) << error;
    // The child window is never painted over.
    EXPECT_EQ(DifferingPixels(ScreenPicture(inner), innerStandard), 0);

    // No caption: 8 by 6 at x = 6; a caption wider than the box: cut.
    SetWindowTextA(box, "");
    TRect empty = g->CaptionRect();
    EXPECT_EQ(empty.Left, 6);
    EXPECT_EQ(empty.Width(), 8);
    EXPECT_EQ(empty.Height(), 6);
    SetWindowTextA(box, "Очень длинный заголовок группы, шире самой группы");
    // A cut caption stops one pixel short of the box's width: at 200 wide it ends at 199.
    EXPECT_EQ(g->CaptionRect().Right, g->Width - 1);
    // A caption that ends at the box's right edge keeps its width; only one
    // beyond it is cut.
    SetWindowTextA(box, "Параметры");
    const int width = g->Width;
    // Only the wrapper's field changes, not the window, so the limit can be met to the pixel. If
    // the caption ends at 80, a width of 80 leaves it at 80, while a width of 79 cuts it to 78.
    g->Width = caption.Right;
    EXPECT_EQ(g->CaptionRect().Right, caption.Right);
    g->Width = caption.Right - 1;
    EXPECT_EQ(g->CaptionRect().Right, caption.Right - 2);
    // The field has to agree with the real window again before the box is unwrapped.
    g->Width = width;
    UnlinkMainWnd(box, true, false, w);
}

TEST(ContainerWrappers, TransparentContainerAndSizeGrip)
{
    DemoManager demo;
    StdControlHost host;
    // A plain container: the system only erases it (as a dialog page).
    HWND pane = host.Add("XmltStdControlHost", "", 0, 10, 10, 200, 100);
    HWND child = CreateWindowExA(0, "BUTTON", "Кнопка", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 28, pane,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    const WindowPicture paneStandard = ScreenPicture(pane), childStandard = ScreenPicture(child);
    TvxMainWnd* w = Wrap<TvxTransPanelWnd>(pane, demo, "PANEL");
    // The pane has 200 * 100 = 20000 pixels, of which the button hides 2800.
    EXPECT_GT(DifferingPixels(ScreenPicture(pane), paneStandard), 1000);
    EXPECT_EQ(DifferingPixels(ScreenPicture(child), childStandard), 0) << "children are never painted over";
    UnlinkMainWnd(pane, true, false, w);

    // The grip answers as the bottom-right corner and paints a grip mask
    // whose counts give no frame or rows without failing.
    HWND grip = host.Add("SCROLLBAR", "", SBS_SIZEGRIP, 300, 200, 16, 16);
    TvxMainWnd* sizer = Wrap<TvxSizerWnd>(grip, demo, "CHECKBOX");
    EXPECT_EQ(SendMessageA(grip, WM_NCHITTEST, 0, MAKELPARAM(305, 205)), HTBOTTOMRIGHT);
    TsSkinManager& m = *demo.manager;
    TsMaskData bad;
    bad.R = TRect(192, 0, 216, 8);
    bad.Manager = &m;
    // Zero and negative counts are both tried, as neither can divide the 24 x 8 mask into frames
    // or rows.
    for (const auto& counts : {std::pair<SmallInt, SmallInt>{0, -1}, {-1, 1}, {0, 0}}) {
        bad.ImageCount = counts.first;
        bad.MaskType = counts.second;
        m.Masks.push_back(bad);
        // The index must name the mask just added. After pop_back it points one past the end until
        // the next round adds another, so nothing may paint in between.
        m.WellKnownIndexes.MskGlobalInfoGripImage = static_cast<Integer>(m.Masks.size() - 1);
        // Getting here at all is the real test: ScreenPicture makes the grip paint with the bad
        // mask, and the width only confirms that a picture came back.
        EXPECT_EQ(ScreenPicture(grip).width, 16);
        m.Masks.pop_back();
    }
    // Cleared before unwrapping, which may paint the grip again; the index left by the loop lies
    // beyond the end of Masks.
    m.WellKnownIndexes.MskGlobalInfoGripImage = -1;
    UnlinkMainWnd(grip, true, false, sizer);
}

namespace {

// A panel with a button on it, and a skin link for the panel. The wrapper starts out null and each
// test makes its own, after setting the panel up and recording its standard look.
struct PanelForm : testing::Test {
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(80, 80, 320, 220);
        panel = New<TPanel>(form);
        panel->SetParent(form);
        panel->SetBounds(10, 10, 240, 120);
        panel->SetCaption("Панель");
        button = New<TButton>(form);
        button->SetParent(panel);
        button->SetBounds(10, 10, 90, 28);
        button->SetCaption("Кнопка");
        data = new TsCommonData(panel, true);
        form->Show();
    }
    void TearDown() override
    {
        // The wrapper goes first, while the panel's window and the link it was given are both
        // still there.
        if (wrapper)
            UnlinkMainWnd(panel->Handle(), true, false, wrapper);
        delete data;
        form->Free();
    }
    DemoManager demo;
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TButton* button = nullptr;
    TsCommonData* data = nullptr;
    TvxMainWnd* wrapper = nullptr;
};

} // namespace

TEST_F(PanelForm, SectionByBevelsPaintedAroundChildrenAndGivenBack)
{
    const struct {
        TBevelCut outer, inner;
        TBorderStyle border;
        // A raised and a lowered bevel together give GROUPBOX, whichever is outside. A lowered
        // outer bevel alone gives PANEL_LOW, and so does a single border around a raised inner
        // one. A raised outer bevel with bvSpace inside gives PANEL, and no visible bevel or
        // border gives CHECKBOX.
        const char* section;
    } cases[] = {
        {bvLowered, bvRaised, TBorderStyle::bsNone, "GROUPBOX"}, {bvLowered, bvNone, TBorderStyle::bsNone, "PANEL_LOW"},
        {bvRaised, bvLowered, TBorderStyle::bsNone, "GROUPBOX"}, {bvRaised, bvSpace, TBorderStyle::bsNone, "PANEL"},
        {bvNone, bvRaised, TBorderStyle::bsSingle, "PANEL_LOW"}, {bvSpace, bvNone, TBorderStyle::bsNone, "CHECKBOX"},
    };
    for (const auto& c : cases) {
        panel->SetBevelOuter(c.outer);
        panel->SetBevelInner(c.inner);
        panel->SetBorderStyle(c.border);
        EXPECT_EQ(PanelSectionOf(panel), String(c.section));
    }
    // The loop leaves its last bevels on the panel. They are set anew before the standard pictures
    // are taken, and it is this raised outer bevel that makes the wrapper choose PANEL below.
    panel->SetBevelOuter(bvRaised);
    panel->SetBevelInner(bvNone);
    panel->SetBorderStyle(TBorderStyle::bsNone);
    const WindowPicture standard = ScreenPicture(panel->Handle());
    const WindowPicture buttonStandard = ScreenPicture(button->Handle());
    wrapper = New<TvxPanelWnd>(panel->Handle(), data, demo.manager.get(), "", true);
    EXPECT_EQ(data->SkinSection(), String("PANEL"));
    const WindowPicture skinned = ScreenPicture(panel->Handle());
    // The panel has 240 * 120 = 28800 pixels and the button covers 2520 of them, so the skin must
    // reach far more than the edges.
    EXPECT_GT(DifferingPixels(skinned, standard), 5000);
    EXPECT_EQ(DifferingPixels(ScreenPicture(button->Handle()), buttonStandard), 0) << "the child keeps its look";
    const String error = CompareWithGolden(TakePicture(panel->Handle(), true), "panel");
    EXPECT_TRUE(error.empty()) << error;

    // A new caption is painted at once.
    panel->SetCaption("Другая");
    // Compared with the skinned picture taken before, so it is the caption that makes the
    // difference and not the skin.
    EXPECT_GT(DifferingPixels(ScreenPicture(panel->Handle()), skinned), 10);

    // Removing the skin gives the panel back its own painting.
    SendSkinCommand(panel->Handle(), SKC_REMOVESKIN, reinterpret_cast<NativeInt>(demo.manager.get()));
    UnlinkMainWnd(panel->Handle(), true, false, wrapper);
    // The standard picture was taken with this caption, so it has to be back before the two can
    // match exactly.
    panel->SetCaption("Панель");
    EXPECT_EQ(DifferingPixels(ScreenPicture(panel->Handle()), standard), 0);
}

TEST_F(PanelForm, PanelThatTakesNoControlsIsLeftAlone)
{
    // This is a copy of the set, so the change takes effect only when it is handed back to the
    // panel, and that has to happen before the wrapper is made.
    TControlStyle style = panel->ControlStyle();
    style.Exclude(csAcceptsControls);
    panel->SetControlStyle(style);
    const WindowPicture standard = ScreenPicture(panel->Handle());
    wrapper = New<TvxPanelWnd>(panel->Handle(), data, demo.manager.get(), "", true);
    // Not a pixel may change, although the manager is active and the wrapper was given a link.
    EXPECT_EQ(DifferingPixels(ScreenPicture(panel->Handle()), standard), 0);
}
