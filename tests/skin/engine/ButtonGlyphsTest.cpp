// A button's glyph for its state (glyph frames, alpha, blend, grey,
// image lists, with and without a skin), and a tool button's image drawn
// into a 32-bit bitmap of the button's size: which list, where, and which
// pixels are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sButtonGlyphs.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/vxAlphaImageList.h"
#include "tests/skin/engine/KeyedImageList.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

#include <commctrl.h>

namespace {

// A 16 x 16 list of images, each an opaque square of its colour at
// (4, 4)-(12, 12), see-through around it.
std::unique_ptr<TImageList> MakeList(std::initializer_list<COLORREF> colours)
{
    auto list = std::make_unique<TImageList>(nullptr);
    for (const COLORREF colour : colours) {
        std::unique_ptr<TBitmap> square(CreateBitmap32(16, 16));
        // Only the inner square is written; the margin stays as the new bitmap has it. A COLORREF
        // keeps red in its low byte and the pixel keeps it in bits 16 to 23, so the channels are
        // repacked: RGB(0, 160, 0) becomes 0xFF00A000.
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x)
                static_cast<Cardinal*>(square->ScanLine(y))[x] =
                    0xFF000000 | GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
        // The square is destroyed at the end of each round, so the list has to hold the picture
        // itself after Add.
        list->Add(square.get());
    }
    return list;
}

struct Lists {
    // Index 0 is green and index 1 blue, both unlike the orange of the hot list, so one pixel
    // tells which list and which image was drawn.
    std::unique_ptr<TImageList> images = MakeList({RGB(0, 160, 0), RGB(0, 0, 160)});
    std::unique_ptr<TImageList> hot = MakeList({RGB(200, 120, 0)}); // holds image 0 only
};

} // namespace

TEST(ToolButtonImage, TakesTheListOfTheStateAtTheButtonsPlace)
{
    Lists lists;
    TCustomDrawState none, hot, pressed, checked, disabled;
    hot.Include(cdsHot);
    pressed.Include(cdsSelected);
    checked.Include(cdsChecked);
    disabled.Include(cdsDisabled);
    // One button to draw: its image, state and style, then the colour and place expected. The
    // place is the corner of the whole 16 x 16 image, not of the coloured square in it.
    struct Case {
        int index;
        TCustomDrawState state;
        TToolButtonStyle style;
        COLORREF colour; // of the square
        int x, y;        // the image's corner in the button
        const char* what;
    };
    // The button is 30 x 28: the image at ((30 - 16) / 2 + 1, (28 - 16) / 2).
    const Case cases[] = {
        {0, none, tbsButton, RGB(0, 160, 0), 8, 6, "normal: the image list"},
        {0, hot, tbsButton, RGB(200, 120, 0), 8, 6, "hot: the hot list"},
        {1, hot, tbsButton, RGB(0, 0, 160), 8, 6, "hot, the hot list lacks the image: the image list"},
        {0, pressed, tbsButton, RGB(200, 120, 0), 9, 7, "pressed: one pixel down and right"},
        {0, checked, tbsButton, RGB(200, 120, 0), 9, 7, "checked: as pressed"},
        {0, disabled, tbsButton, RGB(0, 160, 0), 8, 6, "disabled only counts as normal"},
        {0, none, tbsDropDown, RGB(0, 160, 0), 0, 6, "a drop-down button's image leaves room for the arrow"},
        {0, none, tbsButton, RGB(0, 160, 0), 5, 6, "a List bar: the image at the left, captions beside it"},
        {0, pressed, tbsDropDown, RGB(200, 120, 0), 6, 7, "a List bar, pressed"},
    };
    for (const Case& c : cases) {
        auto bar = MakeOwned<TToolBar>(nullptr);
        bar->SetImages(lists.images.get());
        bar->SetHotImages(lists.hot.get());
        // The description also steers the test: a row containing "List" with a capital L gets a
        // List bar. Rows that say "hot list" or "image list" don't match, so keep that spelling in
        // mind when rewording a row.
        bar->SetList(std::string_view(c.what).find("List") != std::string_view::npos);
        auto button = MakeOwned<TToolButton>(nullptr);
        button->SetBounds(0, 0, 30, 28);
        button->SetStyle(c.style);
        button->SetImageIndex(c.index);
        std::unique_ptr<TBitmap> bmp(CreateBitmap32(30, 28));
        HDC dc = bmp->Canvas()->Handle();
        RECT all{0, 0, 30, 28};
        // White goes in before the image, so a pixel the image leaves out reads as white and can't
        // be mistaken for any list colour.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawToolButtonImage(bar.get(), button.get(), c.state, bmp.get());
        // The square fills 4 to 11 of the image both ways, so these are its first and last pixels
        // and the next two checks lie just outside. For the normal button that is (12, 12 - 2) and
        // (19, 17) coloured, (11, 9) and (20, 18) white; a shift by one pixel in either direction
        // fails.
        EXPECT_EQ(GetPixel(dc, c.x + 4, c.y + 4), c.colour) << c.what;
        EXPECT_EQ(GetPixel(dc, c.x + 11, c.y + 11), c.colour) << c.what;
        EXPECT_EQ(GetPixel(dc, c.x + 3, c.y + 3), RGB(255, 255, 255)) << c.what << ": the key is left out";
        EXPECT_EQ(GetPixel(dc, c.x + 12, c.y + 12), RGB(255, 255, 255)) << c.what;
    }
}

TEST(ToolButtonImage, DrawsNothingWithoutAUsableImage)
{
    Lists lists;
    // Every row has to leave the button white, whichever way its image is unusable: below 0, one
    // past the two images, or no list to look in.
    struct Case {
        TImageList* images;
        int index;
        const char* what;
    };
    const Case cases[] = {
        {lists.images.get(), -1, "a negative index"},
        {lists.images.get(), 2, "an index past the list"},
        {nullptr, 0, "no list"},
    };
    for (const Case& c : cases) {
        auto bar = MakeOwned<TToolBar>(nullptr);
        bar->SetImages(c.images);
        auto button = MakeOwned<TToolButton>(nullptr);
        button->SetBounds(0, 0, 30, 28);
        button->SetImageIndex(c.index);
        std::unique_ptr<TBitmap> bmp(CreateBitmap32(30, 28));
        HDC dc = bmp->Canvas()->Handle();
        RECT all{0, 0, 30, 28};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        TCustomDrawState hot;
        // The button is hot but the bar gets no hot list, so the choice has to fall back to the
        // image list and then find that unusable too.
        hot.Include(cdsHot);
        DrawToolButtonImage(bar.get(), button.get(), hot, bmp.get());
        // Counts over the whole 30 x 28 button, since a wrongly drawn image could land anywhere in
        // it.
        int changed = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 30; ++x)
                changed += GetPixel(dc, x, y) != RGB(255, 255, 255);
        EXPECT_EQ(changed, 0) << c.what;
    }
    EXPECT_EQ(GetImageCount(nullptr), 0);
    EXPECT_EQ(GetImageCount(lists.images.get()), 2);
}

TEST(ToolButtonImage, AnAlphaListBlendsItsImageOverTheButton)
{
    // A half-transparent red image over a white button comes out pink; the
    // key-colour road would have copied it opaque.
    std::unique_ptr<TsAlphaImageList> images(New<TsAlphaImageList>(nullptr));
    std::unique_ptr<TBitmap> picture(CreateBitmap32(16, 16));
    FillBitmap(*picture, 0x80FF0000);
    TsImgListItem* item = images->Items()->Add();
    const String bytes = PngBytes(*picture);
    // The item takes the picture as PNG bytes, with the length passed explicitly because the data
    // may contain zero bytes. RebuildFromItems comes after the write, as it makes the images from
    // what the items hold.
    item->ImgData()->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    images->RebuildFromItems();
    auto bar = MakeOwned<TToolBar>(nullptr);
    bar->SetImages(images.get());
    auto button = MakeOwned<TToolButton>(nullptr);
    button->SetBounds(0, 0, 30, 28);
    button->SetImageIndex(0);
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(30, 28));
    FillBitmap(*bmp, 0xFFFFFFFF);
    DrawToolButtonImage(bar.get(), button.get(), TCustomDrawState(), bmp.get());
    // The image's corner is at (8, 6), so this is a pixel in its middle.
    const Cardinal inside = PixelAt(*bmp, 8 + 8, 6 + 8);
    EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 255, 2);
    // Alpha 0x80 is 128 of 255, so green and blue keep 255 x 127 / 255 = 127 of the white behind,
    // while red is 255 in both layers. An opaque copy would give 0 here.
    EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), 127, 3);
    EXPECT_NEAR(static_cast<int>(inside & 0xFF), 127, 3);
    EXPECT_EQ(PixelAt(*bmp, 7, 5) & 0xFFFFFF, 0xFFFFFFu) << "outside the image";
}

namespace {

// Mid grey lets a blend move each channel up or down, so both a bright and a dark glyph colour
// show against it.
constexpr Cardinal Back = 0xFF808080; // what the button shows behind its glyph
// One colour for each frame of a strip, in pixel order: red, green, blue, yellow. Any two differ
// in at least one full channel, so a wrong frame can't pass the tolerance when it is drawn opaque.
constexpr Cardinal Frames[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

// Channel 0 is blue, 1 green, 2 red and 3 alpha, counted from the low byte of the pixel.
int Channel(Cardinal v, int c) { return static_cast<int>((v >> (8 * c)) & 0xFF); }

// Each colour channel of the pixel is the colour over Back at that coverage
// (percent), give or take the rounding of the blends.
::testing::AssertionResult Covers(Cardinal pixel, Cardinal colour, int percent)
{
    for (int c = 0; c < 3; ++c) {
        // Red at 50 percent over the grey of 128: the red channel is 128 + 127 x 50 / 100 = 191,
        // and green and blue are 128 - 128 x 50 / 100 = 64. The loop stops before alpha, so a
        // painter may leave any alpha.
        const int b = Channel(Back, c), expected = b + (Channel(colour, c) - b) * percent / 100;
        if (std::abs(Channel(pixel, c) - expected) > 2)
            return ::testing::AssertionFailure() << std::hex << pixel << " is not " << std::dec << percent
                                                 << "% of " << std::hex << colour << " over the background";
    }
    return ::testing::AssertionSuccess();
}

// The background is grey as well, so a test for a grey glyph has to check too that the pixel
// differs from Back.
bool IsGreyPixel(Cardinal p) { return Channel(p, 0) == Channel(p, 1) && Channel(p, 1) == Channel(p, 2); }

// A glyph of n frames of 8 x 8 side by side, each filled with its colour of
// Frames; with alpha false every alpha byte is 0.
std::unique_ptr<TBitmap> GlyphStrip(int n, bool alpha = true)
{
    // The frame of a column is x / 8, so columns 8 to 15 take the second colour. n may be at most
    // 4, the number of colours in Frames.
    std::unique_ptr<TBitmap> glyph(CreateBitmap32(8 * n, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8 * n; ++x)
            SetPixelAt(*glyph, x, y, alpha ? Frames[x / 8] : Frames[x / 8] & 0x00FFFFFF);
    return glyph;
}

// A control with a skin link on a form, under the demo skin or none.
class Linked : public TCustomControl {
public:
    explicit Linked(TComponent* owner) : TCustomControl(owner), link(new TsCommonData(this, true)) {}
    // The link is deleted in this body, before the base destructor runs, so the control it was
    // given is still a whole TCustomControl at that point.
    ~Linked() override { delete link; }
    TsCommonData* link;
};

// Sets up one button of 40 x 24 with two places to draw: the cache of its skin link, and a
// separate bitmap of the same size. Both start out in Back. Tests fill in the remaining fields of
// glyph and leave the others at their defaults.
struct Button {
    explicit Button(bool skinned)
    {
        if (skinned) {
            // The skin must exist on disk before the manager is pointed at it, and the manager is
            // set up before the form and its control, so that the link finds a loaded skin when it
            // is given its section.
            dir = MakeTempFolder("glyphs");
            MakeFolderSkin(dir + "\\Demo", DemoSkin());
            manager = New<TsSkinManager>(nullptr);
            manager->SetSkinDirectory(dir);
            manager->SetSkinName("Demo");
        }
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(0, 0, 200, 100);
        // The form owns the control, so deleting the form deletes the control and its link as
        // well.
        control = new Linked(form);
        control->SetParent(form);
        control->SetBounds(10, 10, 40, 24);
        control->link->SetSkinSection("BUTTON");
        form->Handle();
        control->link->PrepareCache();
        // Filled after PrepareCache, which makes the cache ready; this covers whatever background
        // is in it, so skinned and unskinned buttons start from the same pixels.
        FillBitmap(*control->link->CacheBitmap, Back);
        glyph.SkinData = control->link;
        // 8 x 8, the size of one frame: pixels 4 to 11 both ways belong to the glyph, 3 and 12
        // don't.
        glyph.GlyphRect = TRect{4, 4, 12, 12};
        glyph.Width = 40;
        glyph.Height = 24;
        canvasBmp.reset(CreateBitmap32(40, 24));
        FillBitmap(*canvasBmp, Back);
    }
    ~Button()
    {
        // The form goes first, taking the control and its link along while the manager still
        // exists. The skin folder is removed last, once the manager that loaded from it is gone.
        delete form;
        if (manager)
            manager->Free();
        if (!dir.empty())
            RemoveFolder(dir);
    }
    TBitmap& Cache() { return *control->link->CacheBitmap; }
    TColor SectionColour() const
    {
        // For a skinned button only: without a skin manager is null. ColorToRGB turns a system
        // colour into its actual value, so the result can be compared with pixels.
        return ColorToRGB(manager->Sections[static_cast<std::size_t>(control->link->SectionIndex)].Props[0].Color);
    }
    String dir;
    TsSkinManager* manager = nullptr;
    TForm* form = nullptr;
    Linked* control = nullptr;
    TsButtonGlyph glyph;
    std::unique_ptr<TBitmap> canvasBmp; // another canvas than the cache
};

// The colour (pixel order) a grey tint gives a pixel of colour c.
Cardinal Tinted(Cardinal c, TColor tint)
{
    // The average of the channels scales the tint: pure red gives 255 / 3 = 85, and a tint channel
    // of 240 then gives 85 x 240 / 255 = 80.
    const int grey = (Channel(c, 0) + Channel(c, 1) + Channel(c, 2)) / 3;
    // A TColor has red in the low byte, so red and blue change places before its channels are
    // matched with those of a pixel.
    const Cardinal t = SwapRedBlue(static_cast<Cardinal>(tint));
    Cardinal out = 0;
    for (int k = 0; k < 3; ++k)
        out |= static_cast<Cardinal>(grey * Channel(t, k) / 255) << (8 * k);
    return out;
}

::testing::AssertionResult NearColour(Cardinal pixel, Cardinal expected)
{
    // Allows 2 steps of rounding in each colour channel and leaves alpha out, which matters
    // because Tinted returns alpha 0.
    for (int c = 0; c < 3; ++c)
        if (std::abs(Channel(pixel, c) - Channel(expected, c)) > 2)
            return ::testing::AssertionFailure() << std::hex << pixel << " is not near " << expected;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ButtonGlyph, AnAlphaGlyphShowsTheFrameOfTheStateAndItsBlend)
{
    // What the button is given, then the frame colour and the share of it expected over Back. With
    // onCanvas false the canvas passed is null and the result is read from the cache.
    struct Case {
        bool skinned, onCanvas, enabled;
        int state, blend, frames;
        TsDisabledGlyphKindItem kind;
        Cardinal colour;
        int coverage;
        const char* what;
    };
    // Coverage is 100 minus the blend in the normal state, and a disabled blended glyph gets at
    // most half: blend 20 gives 50 when disabled, blend 70 stays at 30. A hot glyph ignores the
    // blend. A state past the last frame takes the last one, so state 3 of 3 frames shows frame 2.
    const Case cases[] = {
        {true, false, true, 0, 0, 3, dgBlended, Frames[0], 100, "skinned, normal: frame 0"},
        {true, false, true, 1, 0, 3, dgBlended, Frames[1], 100, "skinned, hot: frame 1"},
        {true, false, true, 2, 0, 3, dgBlended, Frames[2], 100, "skinned, pressed: frame 2"},
        {true, false, true, 3, 0, 3, dgBlended, Frames[2], 100, "default with 3 frames: the last, frame 2"},
        {true, false, true, 1, 0, 1, dgBlended, Frames[0], 100, "one frame serves every state"},
        {true, false, true, 0, 20, 3, dgBlended, Frames[0], 80, "normal with blend 20 in the cache: 80%"},
        {true, false, true, 1, 20, 3, dgBlended, Frames[1], 100, "the blend is for the normal state only"},
        {false, true, true, 0, 20, 3, dgBlended, Frames[0], 80, "normal with blend 20 on a canvas: 80%"},
        {false, true, true, 2, 0, 3, dgBlended, Frames[2], 100, "unskinned, pressed, on a canvas"},
        {false, true, false, 0, 20, 3, dgBlended, Frames[0], 50, "disabled, blended, on a canvas: half"},
        {false, true, false, 0, 70, 3, dgBlended, Frames[0], 30, "a stronger blend than half stays"},
    };
    for (const Case& c : cases) {
        Button b(c.skinned);
        // Stops here if the skin did not load, since a row marked as skinned would then quietly
        // test the unskinned drawing.
        ASSERT_EQ(c.skinned, b.control->link->IsSkinned()) << c.what;
        // Made anew for each row because drawing may change the glyph bitmap itself. It is three
        // frames wide even in the row that declares one frame, where the strip must still not
        // spill past the glyph rectangle.
        auto strip = GlyphStrip(3);
        b.glyph.Glyph = strip.get();
        b.glyph.NumGlyphs = c.frames;
        b.glyph.State = c.state;
        b.glyph.Blend = c.blend;
        b.glyph.Enabled = c.enabled;
        b.glyph.DisabledGlyphKind = TsDisabledGlyphKind{c.kind};
        DrawButtonGlyph(b.glyph, c.onCanvas ? b.canvasBmp->Canvas() : nullptr);
        TBitmap& drawn = c.onCanvas ? *b.canvasBmp : b.Cache();
        // The first and last pixel of the glyph rectangle, so a frame that is shifted or too small
        // fails. The two checks after them look at the columns just left and right of it.
        EXPECT_TRUE(Covers(PixelAt(drawn, 4, 4), c.colour, c.coverage)) << c.what;
        EXPECT_TRUE(Covers(PixelAt(drawn, 11, 11), c.colour, c.coverage)) << c.what;
        EXPECT_EQ(PixelAt(drawn, 3, 4) & 0x00FFFFFF, Back & 0x00FFFFFF) << c.what << ": only the glyph rectangle";
        EXPECT_EQ(PixelAt(drawn, 12, 4) & 0x00FFFFFF, Back & 0x00FFFFFF) << c.what << ": one frame wide";
    }
}

TEST(ButtonGlyph, GreyGlyphsTakeTheSectionsColourWhenSkinnedAndTheButtonFaceElse)
{
    // A grey alpha-list image in the cache is tinted: with the button's
    // section colour under the skin, the button-face colour without one.
    for (const bool skinned : {true, false}) {
        Button b(skinned);
        auto strip = GlyphStrip(1);
        b.glyph.Glyph = strip.get();
        b.glyph.Grayed = true;
        DrawButtonGlyph(b.glyph, nullptr);
        // The canvas is null for both buttons, so the unskinned one draws into its cache too and
        // the tint is the one thing that differs.
        const TColor tint = skinned ? b.SectionColour() : ColorToRGB(clBtnFace);
        EXPECT_TRUE(NearColour(PixelAt(b.Cache(), 6, 6), Tinted(Frames[0], tint))) << skinned;
        b.glyph.State = 1;
        // The cache still shows the grey glyph from the first draw; refilling it keeps that from
        // mixing with the hot one.
        FillBitmap(b.Cache(), Back);
        DrawButtonGlyph(b.glyph, nullptr);
        EXPECT_TRUE(NearColour(PixelAt(b.Cache(), 6, 6), Frames[0])) << "a hot glyph is not grey";
    }
    // On a canvas the picture itself turns grey: greyed and normal, or
    // disabled with the grey kind.
    struct Case {
        bool grayed, enabled;
        TsDisabledGlyphKindItem kind;
        bool grey;
    } cases[] = {{true, true, dgBlended, true}, {false, false, dgGrayed, true}, {false, true, dgGrayed, false}};
    for (const Case& c : cases) {
        Button b(false);
        auto strip = GlyphStrip(1);
        b.glyph.Glyph = strip.get();
        b.glyph.Grayed = c.grayed;
        b.glyph.Enabled = c.enabled;
        b.glyph.DisabledGlyphKind = TsDisabledGlyphKind{c.kind};
        DrawButtonGlyph(b.glyph, b.canvasBmp->Canvas());
        const Cardinal p = PixelAt(*b.canvasBmp, 6, 6);
        EXPECT_EQ(IsGreyPixel(p), c.grey) << std::hex << p;
        // Needed beside the grey check: Back passes as grey, so an undrawn glyph would satisfy it.
        // Red averages to about 85, clear of the 128 behind it.
        EXPECT_NE(p & 0x00FFFFFF, Back & 0x00FFFFFF);
    }
}

TEST(ButtonGlyph, AGlyphWithoutAlphaOnADisabledButtonBecomes24BitAndIsKeyed)
{
    Button b(true);
    // Its bottom-left pixel is the key; a second, inner square is drawn.
    auto strip = GlyphStrip(1, false);
    // The strip is red with alpha 0, so the bottom-left key is red. This blue square covers (2, 2)
    // to (5, 5) of the glyph, which is (6, 6) to (9, 9) on the button.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            SetPixelAt(*strip, x, y, 0x000000FF);
    int changes = 0;
    struct Counter {
        int* n;
        void Changed(TObject*) { ++*n; }
    } counter{&changes};
    // Attached after the pixels are set up, so the count covers the draw alone.
    strip->OnChange = TNotifyEvent(&counter, &Counter::Changed);
    b.glyph.Glyph = strip.get();
    b.glyph.Enabled = false;
    DrawButtonGlyph(b.glyph, nullptr);
    EXPECT_EQ(strip->PixelFormat(), pf24bit);
    EXPECT_EQ(changes, 0) << "the owner is not told";
    // (7, 7) lies in the blue square. (5, 5), checked next, is pixel (1, 1) of the glyph and has
    // the key colour; it is compared with its alpha included, so it must not have been touched at
    // all.
    EXPECT_TRUE(Covers(PixelAt(b.Cache(), 7, 7), 0xFF0000FF, 50)) << "disabled and blended: half";
    EXPECT_EQ(PixelAt(b.Cache(), 5, 5), Back) << "pixels of the key colour stay";
    // An enabled glyph with alpha keeps its format.
    auto alpha = GlyphStrip(1);
    b.glyph.Glyph = alpha.get();
    b.glyph.Enabled = true;
    // The cache is not refilled since this draw is judged by the bitmap's format, not by what it
    // paints.
    DrawButtonGlyph(b.glyph, nullptr);
    EXPECT_EQ(alpha->PixelFormat(), pf32bit);
}

TEST(ButtonGlyph, AnAlphaListImageShowsTheFrameOfStateAndDownClamped)
{
    auto strip = GlyphStrip(4);
    std::unique_ptr<TsAlphaImageList> list(New<TsAlphaImageList>(nullptr));
    // The list takes the size of the whole strip, 32 x 8, so all four frames go in as a single
    // image and NumGlyphs has to divide it when drawing.
    list->SetWidth(32);
    list->SetHeight(8);
    TsImgListItem* item = list->Items()->Add();
    const String bytes = PngBytes(*strip);
    item->ImgData()->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    list->RebuildFromItems();
    // The frame is the state plus one when the button is down: state 2 down gives 3, and state 3
    // down gives 4, which is held at 3 because the frames run from 0 to 3.
    struct Case {
        bool skinned, down, enabled;
        int state, frames;
        Cardinal colour;
        int coverage;
        const char* what;
    } cases[] = {
        {true, false, true, 0, 4, Frames[0], 100, "normal"},
        {true, false, true, 1, 4, Frames[1], 100, "hot"},
        {true, true, true, 2, 4, Frames[3], 100, "pressed and down: frame 3"},
        {true, true, true, 3, 4, Frames[3], 100, "down in the default state: frame 4, clamped to the last"},
        {false, false, true, 1, 4, Frames[1], 100, "unskinned, hot, on the canvas"},
        {false, false, false, 0, 4, Frames[0], 50, "unskinned, disabled and blended: half"},
    };
    for (const Case& c : cases) {
        Button b(c.skinned);
        // No Glyph bitmap is set on this button, so the picture has to come from the list.
        b.glyph.Images = list.get();
        b.glyph.ImageIndex = 0;
        b.glyph.NumGlyphs = c.frames;
        b.glyph.Down = c.down;
        b.glyph.State = c.state;
        b.glyph.Enabled = c.enabled;
        DrawButtonGlyph(b.glyph, c.skinned ? nullptr : b.canvasBmp->Canvas());
        TBitmap& drawn = c.skinned ? b.Cache() : *b.canvasBmp;
        EXPECT_TRUE(Covers(PixelAt(drawn, 6, 6), c.colour, c.coverage)) << c.what;
        // The pixel just right of the glyph rectangle: had the whole 32-wide image been drawn, the
        // next frame would show here.
        EXPECT_EQ(PixelAt(drawn, 12, 6) & 0x00FFFFFF, Back & 0x00FFFFFF) << c.what << ": one frame";
    }
}

TEST(ButtonGlyph, APlainListImageLeavesItsFillColourOut)
{
    // A 12 x 12 image: a blue square at (2, 2)-(10, 10), transparent round it.
    std::unique_ptr<TImageList> list(New<TImageList>(nullptr));
    list->SetWidth(12);
    list->SetHeight(12);
    std::unique_ptr<TBitmap> image(CreateBitmap32(12, 12));
    FillBitmap(*image, 0);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            SetPixelAt(*image, x, y, 0xFF2040C0);
    list->Add(image.get());
    // The same image in a system list of its own, given to the button
    // through a list that adopted it (and destroys it).
    HIMAGELIST system = ImageList_Create(12, 12, ILC_COLOR32 | ILC_MASK, 0, 1);
    {
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, so row y starts at 12 x y in bits, in the
        // same order as the scan lines copied below. Rows of 32-bit pixels need no padding.
        info.bmiHeader = {sizeof info.bmiHeader, 12, -12, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        for (int y = 0; y < 12; ++y)
            std::copy_n(static_cast<const Cardinal*>(image->ScanLine(y)), 12, static_cast<Cardinal*>(bits) + 12 * y);
        ImageList_Add(system, dib, nullptr);
        // ImageList_Add has copied the picture, so the bitmap can go at once.
        DeleteObject(dib);
    }
    std::unique_ptr<TImageList> adopted(New<TImageList>(nullptr));
    // From here the adopting list destroys the system list, so the test must not call
    // ImageList_Destroy on it.
    adopted->SetHandle(system);
    ASSERT_EQ(adopted->Count(), 1);
    // When grey is true the pixel is tested for greyness and coverage is not looked at; otherwise
    // it must be the blue at that coverage.
    struct Case {
        bool skinned, grayed, enabled;
        int blend;
        TsDisabledGlyphKindItem kind;
        bool grey;
        int coverage;
        const char* what;
    } cases[] = {
        {true, false, true, 0, dgBlended, false, 100, "skinned, normal"},
        {true, true, true, 0, dgBlended, true, 100, "skinned, greyed: the square grey, its surround untouched"},
        {true, false, true, 40, dgBlended, false, 60, "skinned, blend 40"},
        {true, false, false, 0, dgBlended, false, 50, "skinned, disabled and blended"},
        {true, false, false, 0, dgGrayed, true, 100, "skinned, disabled and grey"},
        {false, false, true, 0, dgBlended, false, 100, "unskinned"},
        {false, false, false, 0, dgGrayed, true, 100, "unskinned, disabled and grey"},
    };
    for (TImageList* images : {list.get(), adopted.get()}) {
        // Names the list in a failure message, as both lists run through the same rows and
        // descriptions.
        SCOPED_TRACE(images == list.get() ? "own images" : "an adopted system list");
        for (const Case& c : cases) {
            Button b(c.skinned);
            b.glyph.Images = images;
            b.glyph.ImageIndex = 0;
            b.glyph.Grayed = c.grayed;
            b.glyph.Enabled = c.enabled;
            b.glyph.Blend = c.blend;
            b.glyph.DisabledGlyphKind = TsDisabledGlyphKind{c.kind};
            DrawButtonGlyph(b.glyph, c.skinned ? nullptr : b.canvasBmp->Canvas());
            TBitmap& drawn = c.skinned ? b.Cache() : *b.canvasBmp;
            // The image's corner is at (4, 4), so this is its pixel (6, 6), inside the blue
            // square.
            const Cardinal inside = PixelAt(drawn, 10, 10);
            if (c.grey)
                EXPECT_TRUE(IsGreyPixel(inside) && (inside & 0x00FFFFFF) != (Back & 0x00FFFFFF)) << c.what;
            else
                EXPECT_TRUE(Covers(inside, 0xFF2040C0, c.coverage)) << c.what;
            // These are pixels (0, 0), (11, 11) and (1, 10) of the image: two opposite corners and
            // one just off the square's lower left, all transparent. In the grey rows they also
            // show that greying doesn't bring the fill colour out.
            for (const auto& [x, y] : {std::pair{4, 4}, std::pair{15, 15}, std::pair{5, 14}})
                EXPECT_EQ(PixelAt(drawn, x, y) & 0x00FFFFFF, Back & 0x00FFFFFF)
                    << c.what << " at " << x << "," << y;
        }
    }
}

TEST(ButtonGlyph, NothingIsDrawnWithoutAGlyphOrAUsableImage)
{
    std::unique_ptr<TImageList> list(New<TImageList>(nullptr));
    list->SetWidth(8);
    list->SetHeight(8);
    auto strip = GlyphStrip(1);
    list->Add(strip.get());
    // A bitmap without a size has to count as no glyph, so that drawing goes on to the list and
    // meets the negative index there.
    TBitmap empty;
    struct Case {
        TBitmap* glyph;
        TCustomImageList* images;
        int index;
        const char* what;
    } cases[] = {
        {nullptr, nullptr, 0, "no glyph, no list"},
        {&empty, list.get(), -1, "an empty glyph, a negative index"},
        {nullptr, list.get(), 1, "an index past the list"},
    };
    for (const Case& c : cases)
        for (const bool skinned : {true, false}) {
            Button b(skinned);
            b.glyph.Glyph = c.glyph;
            b.glyph.Images = c.images;
            b.glyph.ImageIndex = c.index;
            // Each button draws both ways, into its cache and onto a canvas, so a single row
            // covers four paths over the two kinds of button.
            DrawButtonGlyph(b.glyph, nullptr);
            DrawButtonGlyph(b.glyph, b.canvasBmp->Canvas());
            // Adds up both bitmaps in full, with alpha left out of the comparison; one changed
            // colour anywhere fails the row.
            int changed = 0;
            for (TBitmap* drawn : {&b.Cache(), b.canvasBmp.get()})
                for (int y = 0; y < drawn->Height(); ++y)
                    for (int x = 0; x < drawn->Width(); ++x)
                        changed += (PixelAt(*drawn, x, y) & 0x00FFFFFF) != (Back & 0x00FFFFFF);
            EXPECT_EQ(changed, 0) << c.what << (skinned ? " (skinned)" : "");
        }
    // A null list counts as empty rather than being an error, which is what lets the row without a
    // list compare its index like any other.
    EXPECT_EQ(GetImageCount(nullptr), 0);
    EXPECT_EQ(GetImageCount(list.get()), 1);
}
