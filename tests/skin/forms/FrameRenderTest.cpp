// What the frame cache of a skinned form holds: the face alone for a form
// without a border, the skin's strip behind the caption buttons, the caption
// text's glow, the form's own OnPaint drawing, and the rendering put off
// while the parent control rebuilds its own picture; the controls hear of
// the form's plain state when its cache is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Scoped.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/vxPNG.h"
#include "skin/forms/sMDIForm.h"
#include "skin/forms/vxTitleBar.h"
#include "FormFixture.h"

namespace {

using Bmp = std::unique_ptr<TBitmap>;

Cardinal CachePixel(TsSkinProvider* provider, int x, int y)
{
    return static_cast<const Cardinal*>(provider->Cache()->ScanLine(y))[x] & 0xFFFFFF;
}

bool Greenish(Cardinal pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return g > r + 60 && g > b + 60;
}

// A plain green picture of one state and no layer.
Bmp GreenPicture()
{
    Bmp b(CreateBitmap32(12, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            static_cast<Cardinal*>(b->ScanLine(y))[x] = 0xFF20A020;
    return b;
}

// The demo form skin with a "TITLEBAR" strip in the form section and a green
// glow around the active caption.
SkinEntries StripAndGlowSkin()
{
    SkinEntries entries = DemoFormSkin();
    String options = OptionsOf(entries);
    const String form = "[FORM]\r\n";
    options.insert(options.find(form) + form.size(), "TITLEBAR=!TBSTRIP.PNG!1!0!0!3!3!3!3!0\r\n");
    const String title = "[FORMTITLE]\r\n";
    options.insert(options.find(title) + title.size(), "HGSIZE=4\r\nHGCOL=$00FF00\r\n");
    entries = WithOptions(entries, options);
    entries.push_back({"TBSTRIP.PNG", PngBytes(*GreenPicture())});
    return entries;
}

// A captioned form with its provider, shown and active under the skin in use.
std::pair<TForm*, TsSkinProvider*> ShowActiveForm()
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(120, 100, 420, 300);
    form->SetCaption("Сверка каталогов");
    auto* provider = New<TsSkinProvider>(form);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpUntil(5000, [&] { return provider->Cache() != nullptr && provider->ActiveLook(); });
    return {form, provider};
}

// The demo form skin with a green MDI area.
SkinEntries MDIAreaSkin()
{
    SkinEntries entries = DemoFormSkin();
    return WithOptions(entries, OptionsOf(entries) + "[MDIAREA]\r\nCOLOR=$00C000\r\n");
}

// A skinned control that notes the skin sub-commands it hears (and their
// LParam).
class ListeningPanel : public TPanel {
    XMLT_CLASS(ListeningPanel, TPanel)
public:
    explicit ListeningPanel(TComponent* owner) : TPanel(owner) {}
    std::vector<std::pair<Word, NativeInt>> heard;
    // While set, asked for its background it answers that it is busy.
    bool busy = false;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage) {
            heard.emplace_back(SkinSubCommand(m.WParam), m.LParam);
            if (SkinSubCommand(m.WParam) == SKC_ISHANDLED) {
                m.Result = 1; // a skinned control: the form tells it itself
                return;
            }
            if (busy && SkinSubCommand(m.WParam) == SKC_GETBG) {
                reinterpret_cast<TsBackdropQuery*>(m.LParam)->Kind = 3;
                return;
            }
        }
        TPanel::WndProc(m);
    }
};

// The demo skin with every text contour of its title section in one colour.
SkinEntries WithTitleContours(const char* colour)
{
    SkinEntries entries = DemoFormSkin();
    String options = OptionsOf(entries);
    const String title = "[FORMTITLE]\r\n";
    EXPECT_NE(String::npos, options.find(title));
    String keys;
    for (const char* side : {"TCLEFT", "TCTOP", "TCRIGHT", "TCBOTTOM", "HOTTCLEFT", "HOTTCTOP", "HOTTCRIGHT",
                             "HOTTCBOTTOM"})
        keys.append(side).append("=").append(colour).append("\r\n");
    options.insert(options.find(title) + title.size(), keys);
    return WithOptions(entries, options);
}

} // namespace

// A form with a border wears the skin's border mask at its edge; one without
// a border shows the section's face to its very edge.
TEST_F(SkinnedForm, ABorderlessFormShowsTheFaceAlone)
{
    struct Case {
        TFormBorderStyle border;
        bool edgeOfTheBorderMask;
    };
    for (const Case c : {Case{bsSizeable, true}, Case{bsNone, false}}) {
        SCOPED_TRACE(static_cast<int>(c.border));
        Restyle(c.border, form->BorderIcons());
        ASSERT_TRUE(provider->Skinned());
        ASSERT_NE(provider->Cache(), nullptr);
        const int h = provider->Cache()->Height();
        // The border mask's outer line (0x703010) runs along every edge.
        EXPECT_EQ(c.edgeOfTheBorderMask, CachePixel(provider, 0, h / 2) == 0x703010) << Hex(CachePixel(provider, 0, h / 2));
    }
}

// A minimized form is its title alone, down to the frame's bottom; the
// application's main form keeps its title section above its own face.
TEST_F(SkinnedForm, AMinimizedFormOtherThanTheMainOneIsItsTitleAlone)
{
    skin->get()->AnimEffects()->Minimizing()->SetActive(false);
    ShowWindow(Wnd(), SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil(3000, [&] { return IsIconic(Wnd()) != FALSE; }));
    TScopeExit noMainForm([] { Application->SetMainForm(nullptr); });
    auto render = [&](bool mainForm) {
        Application->SetMainForm(mainForm ? form : nullptr);
        provider->SkinData()->BackgroundChanged = true;
        EXPECT_TRUE(provider->RenderFormFrame());
        return provider->Cache();
    };
    TBitmap* cache = render(false);
    const int w = cache->Width(), h = cache->Height(), titleBottom = provider->CacheTitleBottom();
    ASSERT_GT(h, titleBottom) << "a minimized frame reaches below its title";
    // The frame's last row, below where a title ends.
    const int x = w / 2, y = h - 1;
    const Cardinal alone = CachePixel(provider, x, y);
    render(true);
    EXPECT_NE(alone, CachePixel(provider, x, y)) << "the main form's frame below its title";
}

// The skin's strip lies behind the system buttons, as wide as they are and
// twice its own frame; without system buttons there is none.
TEST(FrameRender, TitleBarStripBehindTheSystemButtons)
{
    FormSkinManager skin(StripAndGlowSkin());
    skin.Activate();
    struct Case {
        TBorderIcons icons;
        bool strip;
    };
    for (const Case c : {Case{TBorderIcons{biSystemMenu, biMinimize, biMaximize}, true}, Case{TBorderIcons{}, false}}) {
        SCOPED_TRACE(c.strip);
        auto* form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(120, 100, 420, 300);
        form->SetCaption("Сверка каталогов");
        form->SetBorderIcons(c.icons);
        auto* provider = New<TsSkinProvider>(form);
        form->Show();
        PumpUntil(5000, [&] { return provider->Cache() != nullptr; });
        ASSERT_NE(provider->Cache(), nullptr);
        const int w = provider->Cache()->Width();
        const int left = w - 2 * 12 - provider->TitleButtonsWidth();
        const int y = provider->FrameWidth() + 2;
        EXPECT_EQ(c.strip, Greenish(CachePixel(provider, left + 2, y))) << Hex(CachePixel(provider, left + 2, y));
        EXPECT_FALSE(Greenish(CachePixel(provider, left - 3, y))) << "the strip starts where the buttons' width says";
        form->Free();
    }
}

// The active caption glows in the title section's hot glow colour around the
// text; the inactive one has no glow size and does not.
TEST(FrameRender, CaptionGlowsInTheSkinsColour)
{
    FormSkinManager skin(StripAndGlowSkin());
    skin.Activate();
    auto [form, provider] = ShowActiveForm();
    auto glowAroundTheText = [&] {
        const TRect t = provider->CaptionTextRect();
        int green = 0;
        for (int y = std::max(0, t.Top - 2); y < t.Bottom + 2; ++y)
            for (int x = t.Left; x < t.Left + 60; ++x) // the text's start, away from the strip
                green += Greenish(CachePixel(provider, x, y)) ? 1 : 0;
        return green;
    };
    ASSERT_TRUE(provider->ActiveLook());
    EXPECT_GT(glowAroundTheText(), 10);
    // For a reader: the glowing caption and the strip behind the buttons.
    SavePng(PicturePath("-caption-glow.png"), ScreenPicture(form->Handle()));
    SendMessageA(form->Handle(), WM_NCACTIVATE, FALSE, 0);
    PumpUntil(2000, [&] { return !provider->ActiveLook(); });
    ASSERT_FALSE(provider->ActiveLook());
    provider->SkinData()->BackgroundChanged = true;
    ASSERT_TRUE(provider->RenderFormFrame());
    EXPECT_EQ(0, glowAroundTheText());
    form->Free();
}

// The caption is written with the title section's text contours of the
// look (the normal ones inactive, the hot ones active): green copies a
// pixel around the text. A disabled form's caption is the plain mixed face.
TEST(FrameRender, CaptionKeepsTheSkinsTextContours)
{
    FormSkinManager skin(WithTitleContours("$00FF00"));
    skin.Activate();
    auto [form, provider] = ShowActiveForm();
    TScopeExit freeForm([form = form] { form->Free(); });
    ASSERT_TRUE(provider->ActiveLook());
    // Over the whole text and the pixel around it.
    auto contourPixels = [&] {
        const TRect t = provider->CaptionTextRect();
        int green = 0;
        for (int y = std::max(0, t.Top - 1); y < t.Bottom + 1; ++y)
            for (int x = std::max(0, t.Left - 1); x < std::min(provider->Cache()->Width(), t.Right + 1); ++x)
                green += Greenish(CachePixel(provider, x, y)) ? 1 : 0;
        return green;
    };
    EXPECT_GT(contourPixels(), 20) << "active: the hot contours";
    // For a reader: the caption drawn with its contours.
    SavePng(PicturePath("-caption-contours.png"), ScreenPicture(form->Handle()));
    SendMessageA(form->Handle(), WM_NCACTIVATE, FALSE, 0);
    PumpUntil(2000, [&] { return !provider->ActiveLook(); });
    ASSERT_FALSE(provider->ActiveLook());
    provider->SkinData()->BackgroundChanged = true;
    ASSERT_TRUE(provider->RenderFormFrame());
    EXPECT_GT(contourPixels(), 20) << "inactive: the normal contours";
    form->SetEnabled(false);
    provider->SkinData()->BackgroundChanged = true;
    ASSERT_TRUE(provider->RenderFormFrame());
    EXPECT_EQ(0, contourPixels()) << "disabled: the mixed face alone";
}

// A title-bar item's caption over the bare title takes the title's text
// contours too (a colour found nowhere else in the frame), and like the
// caption none while the form is disabled.
TEST(FrameRender, TitleBarItemCaptionsHaveContoursOnlyOnAnEnabledForm)
{
    FormSkinManager skin(WithTitleContours("$123456"));
    skin.Activate();
    auto [form, provider] = ShowActiveForm();
    TScopeExit freeForm([form = form] { form->Free(); });
    auto* bar = New<TsTitleBar>(form);
    TvxTitleBarItem* item = bar->Items()->AddItem();
    item->SetStyle(bsButton);
    item->SetAlign(tbaLeft);
    item->SetCaption("Пуск");
    auto contourPixels = [&] {
        provider->SkinData()->BackgroundChanged = true;
        EXPECT_TRUE(provider->RenderFormFrame());
        const TRect r = item->ItemRect;
        int found = 0;
        for (int y = std::max(0, r.Top); y < std::min(provider->Cache()->Height(), r.Bottom); ++y)
            for (int x = std::max(0, r.Left); x < std::min(provider->Cache()->Width(), r.Right); ++x)
                found += CachePixel(provider, x, y) == 0x563412 ? 1 : 0;
        return found;
    };
    EXPECT_GT(contourPixels(), 5) << "enabled: the title's contours";
    form->SetEnabled(false);
    EXPECT_EQ(0, contourPixels()) << "disabled: the text alone";
}

// The form's own OnPaint drawing becomes part of the picture behind its
// controls, at its client place.
TEST_F(SkinnedForm, OnPaintDrawsIntoTheFrameCache)
{
    struct Painter : TObject {
        TCustomForm* form = nullptr;
        void Paint(TObject*)
        {
            TCanvas* canvas = form->Canvas();
            canvas->Brush()->SetColor(static_cast<TColor>(0x0000FF)); // red
            canvas->FillRect(TRect{10, 10, 30, 30});
        }
    } painter;
    painter.form = form;
    form->OnPaint = TNotifyEvent(&painter, &Painter::Paint);
    provider->SkinData()->BackgroundChanged = true;
    ASSERT_TRUE(provider->RenderFormFrame());
    const TPoint o = provider->ClientOffset();
    EXPECT_EQ(0xFF0000u, CachePixel(provider, o.X + 15, o.Y + 15)) << Hex(CachePixel(provider, o.X + 15, o.Y + 15));
    EXPECT_NE(0xFF0000u, CachePixel(provider, o.X + 35, o.Y + 15));

    // A picture of the form asked for (WM_PRINT) has the form's drawing
    // over it, drawn for the picture, at the client's place.
    struct Counter : TObject {
        Painter* painter = nullptr;
        int calls = 0;
        void Paint(TObject* sender)
        {
            ++calls;
            painter->Paint(sender);
        }
    } counter;
    counter.painter = &painter;
    form->OnPaint = TNotifyEvent(&counter, &Counter::Paint);
    PumpFor(20);
    RECT w{};
    GetWindowRect(Wnd(), &w);
    std::unique_ptr<TBitmap> picture(CreateBitmap32(w.right - w.left, w.bottom - w.top));
    counter.calls = 0;
    SendMessageA(Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(picture->Canvas()->Handle()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    EXPECT_EQ(1, counter.calls);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(picture->Canvas()->Handle(), o.X + 15, o.Y + 15));
    EXPECT_NE(RGB(255, 0, 0), GetPixel(picture->Canvas()->Handle(), o.X + 35, o.Y + 15));
    form->OnPaint = nullptr;
}

// The controls of a form hear that its plain state was computed when its
// frame cache is made.
TEST_F(SkinnedForm, ControlsHearThePlainStateWhenTheCacheIsMade)
{
    auto* panel = New<ListeningPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 60);
    PumpFor(20);
    panel->heard.clear();
    delete provider->SkinData()->CacheBitmap;
    provider->SkinData()->CacheBitmap = nullptr;
    ASSERT_EQ(provider->Cache(), nullptr);
    provider->SkinData()->BackgroundChanged = true;
    ASSERT_TRUE(provider->RenderFormFrame());
    ASSERT_NE(provider->Cache(), nullptr);
    const std::pair<Word, NativeInt> plain{SKC_PLAINSTATE, 1};
    EXPECT_NE(std::find(panel->heard.begin(), panel->heard.end(), plain), panel->heard.end());
}

// A control put on a shown form, and what it holds, hear that they are to
// ask the form's plain state again (the form's cache was made before).
TEST_F(SkinnedForm, AControlPutOnTheFormHearsThePlainState)
{
    auto* outer = New<ListeningPanel>(form);
    auto* inner = New<ListeningPanel>(form);
    inner->SetParent(outer);
    const std::pair<Word, NativeInt> plain{SKC_PLAINSTATE, 1};
    auto heard = [&](ListeningPanel* p) { return std::find(p->heard.begin(), p->heard.end(), plain) != p->heard.end(); };
    ASSERT_FALSE(heard(outer));
    outer->SetBounds(10, 10, 120, 80);
    outer->SetParent(form);
    PumpFor(20);
    EXPECT_TRUE(heard(outer));
    EXPECT_TRUE(heard(inner));
}

// A form inside a control whose picture is being rebuilt waits: the frame
// stays stale and the link is marked updating until the parent can answer.
TEST_F(SkinnedForm, RenderingWaitsForABusyParent)
{
    auto* panel = New<ListeningPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 300, 200);
    auto* inner = TCustomForm::Create<TForm>(form);
    inner->SetBorderStyle(bsSingle);
    inner->SetParent(panel);
    inner->SetBounds(5, 5, 200, 150);
    auto* innerProvider = New<TsSkinProvider>(inner);
    inner->Show();
    PumpUntil(5000, [&] { return innerProvider->Cache() != nullptr; });
    ASSERT_TRUE(innerProvider->Skinned());

    panel->busy = true;
    innerProvider->SkinData()->BackgroundChanged = true;
    EXPECT_FALSE(innerProvider->RenderFormFrame());
    EXPECT_TRUE(innerProvider->SkinData()->BackgroundChanged) << "the cache stays stale";
    EXPECT_TRUE(innerProvider->SkinData()->UpdatingNow);

    panel->busy = false;
    EXPECT_TRUE(innerProvider->RenderFormFrame());
    EXPECT_FALSE(innerProvider->SkinData()->BackgroundChanged);
    EXPECT_FALSE(innerProvider->SkinData()->UpdatingNow);
}

// An MDI main form's client shows the skin's MDI area from the cache; with a
// child maximized, the child's icon stands first on the menu line.
TEST(FrameRender, MDIAreaAndTheMaximizedChildsIcon)
{
    FormSkinManager skin(MDIAreaSkin());
    skin.Activate();
    auto* main = TCustomForm::Create<TForm>(Application);
    main->SetFormStyle(fsMDIForm);
    main->SetBounds(40, 30, 640, 460);
    main->SetCaption("Сверка пачек");
    auto* menu = New<TMainMenu>(main);
    auto* item = New<TMenuItem>(menu);
    item->SetCaption("Файл");
    menu->Items()->Add(item);
    main->SetMenu(menu);
    auto* provider = New<TsSkinProvider>(main);
    main->Show();
    auto* child = TCustomForm::Create<TForm>(Application);
    child->SetFormStyle(fsMDIChild);
    child->SetCaption("Пачка");
    New<TsSkinProvider>(child);
    child->Show();
    SetForegroundWindow(main->Handle());
    ASSERT_TRUE(PumpUntil(5000, [&] { return provider->Cache() && provider->MDIForm(); }));
    provider->SkinData()->BackgroundChanged = true;
    ASSERT_TRUE(provider->RenderFormFrame());
    const TRect area = provider->MDIForm()->MDIClientRectInCache();
    EXPECT_TRUE(Greenish(CachePixel(provider, (area.Left + area.Right) / 2, (area.Top + area.Bottom) / 2)));
    EXPECT_TRUE(Greenish(CachePixel(provider, area.Left + 3, area.Bottom - 3)));
    EXPECT_FALSE(Greenish(CachePixel(provider, area.Left + 3, provider->MenuLineTop() + 3))) << "the menu line stays";

    SendMessageA(child->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(PumpUntil(5000, [&] { return IsZoomed(child->Handle()) && provider->MDIChildIconShown(); }));
    provider->SkinData()->BackgroundChanged = true;
    provider->MenuLineStale = false;
    ASSERT_TRUE(provider->RenderFormFrame());
    const int f = provider->FrameWidth(), top = provider->MenuLineTop(), size = provider->MenuHeight() - 2;
    TBitmap* line = provider->MenuBarBitmap();
    int differ = 0;
    for (int y = top + 1; y < top + 1 + size; ++y)
        for (int x = f + 1; x < f + 1 + size; ++x)
            differ += CachePixel(provider, x, y) !=
                              (static_cast<const Cardinal*>(line->ScanLine(y - top))[x - f] & 0xFFFFFF)
                          ? 1
                          : 0;
    EXPECT_GT(differ, size * size / 8) << "an icon over the menu line";
    child->Free();
    main->Free();
}

// With a border width the MDI area starts where the MDI client does, below
// the band between the menu line and the client; the band is no menu row,
// and the frame's top (caption, menu line and band) ends at the client.
TEST(FrameRender, TheMDIAreaLiesInsideTheFormsBorderWidth)
{
    FormSkinManager skin(MDIAreaSkin());
    skin.Activate();
    struct Case {
        int band, items, rows;
    };
    // Fourteen items wrap into two rows on this form.
    for (const Case c : {Case{0, 1, 1}, Case{8, 1, 1}, Case{12, 1, 1}, Case{20, 1, 1}, Case{0, 14, 2},
                         Case{12, 14, 2}, Case{20, 14, 2}}) {
        SCOPED_TRACE("border width " + std::to_string(c.band) + ", items " + std::to_string(c.items));
        const int band = c.band;
        auto* main = TCustomForm::Create<TForm>(Application);
        main->SetFormStyle(fsMDIForm);
        main->SetBorderWidth(band);
        main->SetBounds(40, 30, 640, 460);
        auto* menu = New<TMainMenu>(main);
        for (int i = 0; i < c.items; ++i) {
            auto* item = New<TMenuItem>(menu);
            item->SetCaption("Справочники");
            menu->Items()->Add(item);
        }
        main->SetMenu(menu);
        auto* provider = New<TsSkinProvider>(main);
        main->Show();
        ASSERT_TRUE(PumpUntil(5000, [&] { return provider->Cache() && provider->MDIForm(); }));
        provider->SkinData()->BackgroundChanged = true;
        ASSERT_TRUE(provider->RenderFormFrame());
        RECT first{}, last{};
        GetMenuItemRect(main->Handle(), GetMenu(main->Handle()), 0, &first);
        GetMenuItemRect(main->Handle(), GetMenu(main->Handle()), c.items - 1, &last);
        ASSERT_EQ(c.rows > 1, last.top > first.top) << "the bar as the system laid it out";
        EXPECT_EQ(c.rows, provider->MenuLineCount());
        POINT origin{0, 0};
        ClientToScreen(main->Handle(), &origin);
        RECT w{};
        GetWindowRect(main->Handle(), &w);
        EXPECT_EQ(origin.y - w.top, provider->NonClientTop()) << "down to the client: the band above it once";
        EXPECT_EQ(provider->FrameWidth() + band, provider->BorderThickness());
        const TRect area = provider->MDIForm()->MDIClientRectInCache();
        const int x = (area.Left + area.Right) / 2, y = (area.Top + area.Bottom) / 2;
        EXPECT_TRUE(Greenish(CachePixel(provider, x, area.Top))) << "the area's top row";
        EXPECT_FALSE(Greenish(CachePixel(provider, x, area.Top - 1))) << "the row above the client";
        EXPECT_TRUE(Greenish(CachePixel(provider, area.Left, y))) << "the area's left column";
        EXPECT_FALSE(Greenish(CachePixel(provider, area.Left - 1, y))) << "the column left of the client";
        main->Free();
        PumpFor(20);
    }
}

// Erased, a plain client gives its colour around the controls (they paint
// their own places), and the controls hear that their background is new.
TEST_F(SkinnedForm, APlainErasePaintsAroundTheControlsAndTellsThem)
{
    auto* panel = New<ListeningPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 100, 60);
    provider->SkinData()->SetSkinSection("SELECTION");
    provider->SkinData()->UpdatePlainState(false);
    ASSERT_TRUE(provider->SkinData()->PaintState & psPlain);
    provider->SkinData()->BackgroundChanged = true;
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(40);
    panel->heard.clear();
    RECT client{};
    GetClientRect(Wnd(), &client);
    std::unique_ptr<TBitmap> erased(CreateBitmap32(client.right, client.bottom));
    const HDC dc = erased->Canvas()->Handle();
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &client, black);
    DeleteObject(black);
    SendMessageA(Wnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    auto at = [&](int x, int y) { return static_cast<const Cardinal*>(erased->ScanLine(y))[x] & 0xFFFFFF; };
    const Cardinal colour = ColorToRGB(provider->ClientColor());
    const Cardinal dib = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    EXPECT_EQ(Hex(dib), Hex(at(200, 150))) << "the client's colour";
    EXPECT_EQ(Hex(0), Hex(at(60, 50))) << "the panel's place is left to the panel";
    const std::pair<Word, NativeInt> told{SKC_PARENTUPDATED, 0};
    EXPECT_NE(std::find(panel->heard.begin(), panel->heard.end(), told), panel->heard.end());
}

// The size grip shows in the client's bottom-right corner whether the
// client is copied from the frame cache (a textured face) or filled with
// a plain colour.
TEST_F(SkinnedForm, TheSizeGripShowsOnTexturedAndPlainClients)
{
    Restyle(bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    provider->SetGripMode(gmRightBottom);
    for (const char* section : {"FORM", "SELECTION"}) {
        SCOPED_TRACE(section);
        provider->SkinData()->SetSkinSection(section);
        provider->SkinData()->UpdatePlainState(false);
        EXPECT_EQ(String(section) == "SELECTION", (provider->SkinData()->PaintState & psPlain) != 0);
        provider->SkinData()->BackgroundChanged = true;
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        PumpFor(40);
        // The demo grip: dark blue dots on every third pixel of a 12 x 12
        // corner, over a light or a red face.
        RECT client{};
        GetClientRect(Wnd(), &client);
        POINT corner{client.right, client.bottom};
        ClientToScreen(Wnd(), &corner);
        RECT w{};
        GetWindowRect(Wnd(), &w);
        const WindowPicture shown = ScreenPicture(Wnd());
        int dots = 0;
        for (int y = corner.y - w.top - 16; y < corner.y - w.top; ++y)
            for (int x = corner.x - w.left - 16; x < corner.x - w.left; ++x)
                dots += (shown.At(x, y) & 0xFF) > ((shown.At(x, y) >> 16) & 0xFF) + 0x30;
        EXPECT_GE(dots, 10) << "no grip in the client's corner";
    }
}
