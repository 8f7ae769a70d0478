// The wrapper of another library's virtual tree: a tree of the test's own
// that publishes what such a tree publishes, folder colours, a header with
// its paint events, a paint-information column, and paints its header by
// calling those events as that tree does.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxListWnd.h"
#include "SubclassFixtures.h"

namespace {

// These types live in an unnamed namespace, so no other source can name them. The wrapper has to
// find options, colours and events by their published names, and renaming one here hides it from
// the wrapper.
XMLT_ENUM(TTreeHeaderOption, hoOwnerDraw, hoVisible, hoHotTrack)
XMLT_SET(TTreeHeaderOptions, TTreeHeaderOption)
XMLT_ENUM(TTreeColumnOption, coVisible, coWrapCaption)
XMLT_SET(TTreeColumnOptions, TTreeColumnOption)

class TTreeHeader : public TPersistent {
    XMLT_CLASS(TTreeHeader, TPersistent)
    TTreeHeaderOptions Options{hoVisible, hoHotTrack};
    // The test expects this value back after unwrapping, so its table of cases has to follow a
    // change here.
    TColor Color = static_cast<TColor>(0xD0E0F0);
    int Height = 20;
    int SortDirection = 0;
    // Hands out the header's own font, not a copy: a colour set on it is at once the header's.
    TFont* FontOf() const { return font_.get(); }
    XMLT_PUBLISHED;

private:
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
};
void TTreeHeader::Publish(TPublisher& p)
{
    p.Property("Options", &TTreeHeader::Options);
    p.Property("Color", &TTreeHeader::Color);
    p.Property("Height", &TTreeHeader::Height);
    p.Property("SortDirection", &TTreeHeader::SortDirection);
    // Read-only refers to the pointer: the font object cannot be exchanged, but its colour can
    // still be changed through it.
    p.ReadOnly("Font", &TTreeHeader::FontOf);
}

// The three starting colours differ from one another, so a restore that mixed them up would show
// in the test.
class TFolderColors : public TPersistent {
    XMLT_CLASS(TFolderColors, TPersistent)
    TColor CompressedTextColor = clBlue;
    TColor FileTextColor = clWindowText;
    TColor FolderTextColor = clNavy;
    XMLT_PUBLISHED;
};
void TFolderColors::Publish(TPublisher& p)
{
    p.Property("CompressedTextColor", &TFolderColors::CompressedTextColor);
    p.Property("FileTextColor", &TFolderColors::FileTextColor);
    p.Property("FolderTextColor", &TFolderColors::FolderTextColor);
}

class TInfoColumn : public TPersistent {
    XMLT_CLASS(TInfoColumn, TPersistent)
    TColor Color = static_cast<TColor>(0xC0F0E0);
    // The wrapper turns this to 1 while the skin is on and must bring back 0.
    int Style = 0;
    XMLT_PUBLISHED;
};
void TInfoColumn::Publish(TPublisher& p)
{
    p.Property("Color", &TInfoColumn::Color);
    p.Property("Style", &TInfoColumn::Style);
}

// The header test makes one on the stack and hands it over as a plain TObject, so the caption can
// be reached through the published Text alone.
class TTreeColumn : public TPersistent {
    XMLT_CLASS(TTreeColumn, TPersistent)
    String Text;
    TTreeColumnOptions Options{coVisible};
    XMLT_PUBLISHED;
};
void TTreeColumn::Publish(TPublisher& p)
{
    p.Property("Text", &TTreeColumn::Text);
    p.Property("Options", &TTreeColumn::Options);
}

// The tree does not call its events itself. The tests call them in its place, which lets them
// choose rectangles, states and elements freely.
class TForeignVirtualTree : public TWinControl {
    XMLT_CLASS(TForeignVirtualTree, TWinControl)
    explicit TForeignVirtualTree(TComponent* owner) : TWinControl(owner) {}
    // The three accessors lend their objects; the tree keeps them until it is destroyed, so
    // pointers into them stay good across wrapping and unwrapping.
    TTreeHeader* Header() const { return header_.get(); }
    TFolderColors* Colors() const { return colors_.get(); }
    TInfoColumn* InfoColumn() const { return info_.get(); }
    TvxAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
    TvxHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
    XMLT_PUBLISHED;

private:
    // A sunken frame and both bars, as such a tree has.
    void CreateParams(TCreateParams& params) override
    {
        // The base fills in the parameters first; the frame and the bars are then added to what it
        // has set.
        TWinControl::CreateParams(params);
        // Gives the window the non-client edge whose painting the frame test looks at.
        params.ExStyle |= WS_EX_CLIENTEDGE;
        params.Style |= WS_HSCROLL | WS_VSCROLL;
    }
    std::unique_ptr<TTreeHeader> header_ = std::make_unique<TTreeHeader>();
    std::unique_ptr<TFolderColors> colors_ = std::make_unique<TFolderColors>();
    std::unique_ptr<TInfoColumn> info_ = std::make_unique<TInfoColumn>();
};
void TForeignVirtualTree::Publish(TPublisher& p)
{
    p.ReadOnly("Header", &TForeignVirtualTree::Header);
    // The published name differs from the accessor's, and the published one is what a lookup by
    // name needs.
    p.ReadOnly("VETColors", &TForeignVirtualTree::Colors);
    p.ReadOnly("PaintInfoColumn", &TForeignVirtualTree::InfoColumn);
    p.Property("OnAdvancedHeaderDraw", &TForeignVirtualTree::OnAdvancedHeaderDraw);
    p.Property("OnHeaderDrawQueryElements", &TForeignVirtualTree::OnHeaderDrawQueryElements);
}

// An application's own header painting.
struct OwnHeaderPainter {
    // Both bodies are empty because the tests compare which object and method an event holds, not
    // what it paints.
    void Draw(TObject*, TvxHeaderPaintInfo&, TvxHeaderPaintElements) {}
    void Query(TObject*, TvxHeaderPaintInfo&, TvxHeaderPaintElements&) {}
};

// SetUp builds form, tree and link but no wrapper, so a test can first prepare the tree as an
// application would and then call Wrap().
class VirtualTree : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(60, 60, 260, 220);
        tree = New<TForeignVirtualTree>(form);
        tree->SetParent(form);
        tree->SetBounds(10, 10, 220, 160);
        data = new TsCommonData(tree, false);
        // The section is set before any wrapping; the tests later read its colours through
        // data->SectionIndex.
        data->SetSkinSection("EDIT");
        form->Show();
    }
    void TearDown() override
    {
        // A test that did not wrap leaves the pointer null. Unlinking comes first because the
        // wrapper was given both the link and the tree's window, which go next.
        if (wrapper)
            UnlinkScrollWnd(tree->Handle(), true, false, wrapper);
        // The link was made for the tree, which the form owns, so it is deleted before the form
        // takes the tree down.
        delete data;
        form->Free();
    }
    void Wrap()
    {
        // Makes a new wrapper at each call, so a test has to call Unwrap() before it wraps a
        // second time.
        wrapper = New<TvxVirtualTreeViewWnd>(tree->Handle(), data, demo.manager.get(), "EDIT", false);
        // A step of its own after construction; the tests look at colours and events once it is
        // done.
        wrapper->ApplySkinLook();
    }
    void Unwrap() { UnlinkScrollWnd(tree->Handle(), true, false, wrapper); }

    // A member of the fixture, so it is still alive during TearDown(), when the wrapper made with
    // its manager is unlinked.
    DemoManager demo;
    TForm* form = nullptr;
    TForeignVirtualTree* tree = nullptr;
    TsCommonData* data = nullptr;
    TvxMainWnd* wrapper = nullptr;
};

} // namespace

TEST_F(VirtualTree, SkinColoursAndHeaderPaintingGoInAndTheOwnLookComesBack)
{
    // Both rounds use the same tree, so the second starts from what the first one restored, and a
    // value left behind would carry over into it.
    for (const bool ownerDrawBefore : {false, true}) {
        SCOPED_TRACE(ownerDrawBefore ? "the header drew itself before" : "the header was not owner-drawn");
        if (ownerDrawBefore)
            tree->Header()->Options.Include(hoOwnerDraw);
        Wrap();
        TsSkinManager& m = *demo.manager;
        const TColor font = m.Sections[data->SectionIndex].FontColor;
        struct Case {
            const char* name;
            // Points at the live field, so the same table can be read while skinned and again
            // after unwrapping. It is null for the header's font, whose colour is read by a
            // method.
            TColor* property;
            TColor skinned;
            // The value the classes above start with; for the font it is the default text colour.
            TColor own;
        };
        const Case cases[] = {
            {"CompressedTextColor", &tree->Colors()->CompressedTextColor, font, clBlue},
            {"FileTextColor", &tree->Colors()->FileTextColor, font, clWindowText},
            {"FolderTextColor", &tree->Colors()->FolderTextColor, font, clNavy},
            {"PaintInfoColumn.Color", &tree->InfoColumn()->Color, m.GetGlobalColor(), static_cast<TColor>(0xC0F0E0)},
            {"Header.Color", &tree->Header()->Color, m.GetGlobalHotColor(), static_cast<TColor>(0xD0E0F0)},
            {"Header.Font.Color", nullptr, m.GetGlobalFontColor(), clWindowText},
        };
        // Reads the colour at the moment of the call, through the pointer or, where that is null,
        // from the header's font.
        auto value = [&](const Case& c) { return c.property ? *c.property : tree->Header()->FontOf()->Color(); };
        for (const Case& c : cases)
            EXPECT_EQ(value(c), c.skinned) << "skinned " << c.name;
        EXPECT_EQ(tree->InfoColumn()->Style, 1) << "the information column in the skin's style";
        // Data() is the object half of the event, so this tells whose method is installed without
        // naming the method.
        EXPECT_EQ(tree->OnAdvancedHeaderDraw.Data(), wrapper);
        EXPECT_EQ(tree->OnHeaderDrawQueryElements.Data(), wrapper);
        EXPECT_TRUE(tree->Header()->Options.Contains(hoOwnerDraw)) << "the header asks its events to paint";

        Unwrap();
        for (const Case& c : cases)
            EXPECT_EQ(value(c), c.own) << "restored " << c.name;
        EXPECT_EQ(tree->InfoColumn()->Style, 0);
        EXPECT_FALSE(tree->OnAdvancedHeaderDraw);
        EXPECT_FALSE(tree->OnHeaderDrawQueryElements);
        // The flag returns to what it was and is not simply cleared: in the second round it has to
        // stay set.
        EXPECT_EQ(tree->Header()->Options.Contains(hoOwnerDraw), ownerDrawBefore);
    }
}

TEST_F(VirtualTree, TheApplicationsOwnHeaderHandlersAreNeitherReplacedNorLost)
{
    OwnHeaderPainter own;
    const TvxAdvancedHeaderPaintEvent draw(&own, &OwnHeaderPainter::Draw);
    const TvxHeaderPaintQueryElementsEvent query(&own, &OwnHeaderPainter::Query);

    // The application paints the header: the wrapper leaves the header alone.
    tree->OnAdvancedHeaderDraw = draw;
    Wrap();
    EXPECT_EQ(tree->OnAdvancedHeaderDraw, draw);
    // The query event was free and could have been taken. Since the painting event is the
    // application's, it stays empty, and the owner-draw option is not switched on either.
    EXPECT_FALSE(tree->OnHeaderDrawQueryElements) << "nothing is half installed";
    EXPECT_FALSE(tree->Header()->Options.Contains(hoOwnerDraw));
    Unwrap();
    // Unwrapping may not empty an event that the wrapper did not install.
    EXPECT_EQ(tree->OnAdvancedHeaderDraw, draw) << "restoring keeps the application's handler";

    // The application answers the query only: the wrapper paints, the answer stays the application's.
    tree->OnAdvancedHeaderDraw = nullptr;
    tree->OnHeaderDrawQueryElements = query;
    Wrap();
    // The two events are judged apart here: the free one is taken, the occupied one stays.
    EXPECT_EQ(tree->OnAdvancedHeaderDraw.Data(), wrapper);
    EXPECT_EQ(tree->OnHeaderDrawQueryElements, query);
    Unwrap();
    // The event taken is emptied again, while the application's answer below is the same before,
    // during and after.
    EXPECT_FALSE(tree->OnAdvancedHeaderDraw);
    EXPECT_EQ(tree->OnHeaderDrawQueryElements, query);
}

namespace {

// Stands for untouched. A pixel painted in this very colour would count as unchanged, so it has to
// be one the skin does not use.
constexpr COLORREF Marker = RGB(255, 0, 255);

// A header strip the tree would hand its events, filled with the marker.
struct HeaderStrip {
    // Held by pointer, so a strip can be returned from a function without copying the bitmap.
    std::unique_ptr<TBitmap> bmp{CreateBitmap32(240, 24)};
    HeaderStrip()
    {
        HBRUSH brush = CreateSolidBrush(Marker);
        const RECT all{0, 0, 240, 24};
        FillRect(bmp->Canvas()->Handle(), &all, brush);
        DeleteObject(brush);
    }
    COLORREF At(int x, int y) const { return GetPixel(bmp->Canvas()->Handle(), x, y); }
    // Pixels no longer the marker inside [left, right).
    int Changed(int left, int right) const
    {
        // Each comparison adds 0 or 1. An item fully painted from 40 to 160 gives 120 * 24 = 2880,
        // as the right end is not counted.
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) != Marker;
        return n;
    }
};

} // namespace

TEST_F(VirtualTree, TheHeaderIsPaintedFromTheSkinThroughTheTreesEvents)
{
    Wrap();
    // Stops the test if an event is missing, as the calls below go straight through both.
    ASSERT_TRUE(tree->OnAdvancedHeaderDraw && tree->OnHeaderDrawQueryElements);
    TTreeColumn column;
    column.Text = "Папка";
    TvxHeaderPaintInfo info;
    TvxHeaderPaintElements elements;
    tree->OnHeaderDrawQueryElements(tree->Header(), info, elements);
    // 27 is 1 + 2 + 8 + 16: four elements are claimed, and the one with value 4 is left to the
    // tree.
    EXPECT_EQ(elements.Mask(), 27u) << "background, both texts and the sort glyph";

    auto paintOn = [&](HeaderStrip& strip, TObject* col, TvxHeaderPaintElements parts, bool hover, bool down,
                       bool sortGlyph) {
        TvxHeaderPaintInfo i;
        i.TargetCanvas = strip.bmp->Canvas();
        i.Column = col;
        // The strip is 240 wide and the item covers 40 to 160, which leaves 40 pixels on the left
        // and 80 on the right to catch painting that runs over.
        i.PaintRectangle = TRect(40, 0, 160, 24);
        i.TextRectangle = TRect(44, 2, 130, 22);
        i.IsHoverIndex = hover;
        i.IsDownIndex = down;
        i.ShowSortGlyph = sortGlyph;
        // Right of the text rectangle, which ends at 130, so changes by the glyph and by the
        // caption can be counted apart.
        i.SortGlyphPos = TPoint(140, 8);
        tree->OnAdvancedHeaderDraw(tree->Header(), i, parts);
        // Runs with each paint, so every case below also checks the limits on both sides.
        EXPECT_EQ(strip.Changed(0, 40) + strip.Changed(160, 240), 0) << "nothing outside the paint rectangle";
    };
    auto paint = [&](TObject* col, TvxHeaderPaintElements parts, bool hover, bool down, bool sortGlyph) {
        // A fresh strip for each call, so what has changed on it comes from one paint alone.
        HeaderStrip strip;
        paintOn(strip, col, parts, hover, down, sortGlyph);
        return strip;
    };

    // For the reader: the item as the tree paints it, background first and
    // then caption and sort glyph, normal, hot and pressed, one under the
    // other (build/skin-subclass-virtual-tree-header.png).
    {
        std::unique_ptr<TBitmap> picture(CreateBitmap32(240, 3 * 24));
        for (int row = 0; row < 3; ++row) {
            HeaderStrip strip;
            paintOn(strip, &column, {hpeBackground}, row == 1, row == 2, true);
            // Drawn on the same strip in a second call, so caption and glyph lie over the
            // background and do not start from the marker.
            paintOn(strip, &column, {hpeText, hpeSortGlyph}, row == 1, row == 2, true);
            // The rows start at 0, 24 and 48 in a picture 72 high.
            BitBlt(picture->Canvas()->Handle(), 0, 24 * row, 240, 24, strip.bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
        // The alpha left by GDI drawing is not dependable, so it is set to opaque for the PNG.
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x)
                static_cast<std::uint32_t*>(picture->ScanLine(y))[x] |= 0xFF000000;
        String path = XMLT_SUBCLASS_PICTURE;
        path.replace(path.size() - 4, 4, "-virtual-tree-header.png");
        WriteFileBytes(path, PngBytes(*picture));
    }

    // The header's rest, right of the last column: the tree's section colour.
    const HeaderStrip rest = paint(nullptr, {hpeBackground}, false, false, false);
    // Turned into a plain RGB value, as GetPixel gives one and a section's colour might be a
    // system colour number.
    const COLORREF sectionColour = ColorToRGB(demo.manager->Sections[data->SectionIndex].Color);
    // This point and the next, 159, 23, are the first and the last pixel of the paint rectangle,
    // whose right and bottom edges are excluded.
    EXPECT_EQ(rest.At(40, 0), sectionColour);
    EXPECT_EQ(rest.At(159, 23), sectionColour);

    // A column's background in its three states.
    const HeaderStrip normal = paint(&column, {hpeBackground}, false, false, false);
    const HeaderStrip hover = paint(&column, {hpeBackground}, true, false, false);
    const HeaderStrip down = paint(&column, {hpeBackground}, false, true, false);
    EXPECT_EQ(normal.Changed(40, 160), 120 * 24) << "the whole item is the skin's";
    // One row is compared, y = 12, half way down the item; a single differing pixel in it is
    // enough.
    int hoverDiffers = 0, downDiffers = 0;
    for (int x = 40; x < 160; ++x) {
        hoverDiffers += normal.At(x, 12) != hover.At(x, 12);
        downDiffers += normal.At(x, 12) != down.At(x, 12);
    }
    EXPECT_GT(hoverDiffers, 0) << "hover has its own look";
    EXPECT_GT(downDiffers, 0) << "pressed has its own look";

    // The caption, over what the canvas shows, in the text rectangle only.
    const HeaderStrip text = paint(&column, {hpeText}, false, false, false);
    EXPECT_GT(text.Changed(44, 130), 20);
    // Between the end of the text rectangle and the end of the item nothing may be written,
    // however long the caption.
    EXPECT_EQ(text.Changed(130, 160), 0);
    // The column is shared by the paints that follow, but those ask for the glyph or the
    // background and do not need its caption.
    column.Text.clear();
    EXPECT_EQ(paint(&column, {hpeText}, false, false, false).Changed(40, 160), 0) << "no caption, nothing written";

    // The sort glyph at the position the tree gives, only when it shows one.
    const HeaderStrip glyph = paint(&column, {hpeSortGlyph}, false, false, true);
    EXPECT_GT(glyph.Changed(140, 160), 0);
    EXPECT_EQ(glyph.Changed(40, 140), 0);
    // The element is asked for, yet the flag for showing it is off, and the flag decides.
    EXPECT_EQ(paint(&column, {hpeSortGlyph}, false, false, false).Changed(40, 160), 0);

    // Without an active skin the tree's own painting is left alone.
    demo.manager->SkinData->IsActive = false;
    // The event is still installed and is called as before; it has to return without touching a
    // pixel.
    EXPECT_EQ(paint(&column, {hpeBackground}, false, false, false).Changed(40, 160), 0);
    // Switched on again so that unwrapping in TearDown() meets an active skin, as in the other
    // tests.
    demo.manager->SkinData->IsActive = true;
}

TEST_F(VirtualTree, TheFrameComesFromTheSkinOnScreenAndInPrint)
{
    Wrap();
    auto* w = static_cast<TvxVirtualTreeViewWnd*>(wrapper);
    // Nothing is moved or resized. SWP_FRAMECHANGED makes Windows calculate the non-client area
    // anew, and with it the edges read below.
    SetWindowPos(tree->Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Paints the frame before the call returns, so the cache and the window are up to date when
    // they are compared.
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // With an edge of 0 the points below would not lie in any frame strip.
    ASSERT_GT(w->LeftEdge, 0);
    ASSERT_NE(data->CacheBitmap, nullptr);
    HDC cache = data->CacheBitmap->Canvas()->Handle();
    // The points count from the window's corner, not the client area's. With an edge of 2 on a
    // window of 220 x 160 they are 1,80 and 110,1 and 218,53 and 73,158.
    const int edge = w->LeftEdge, width = w->Width, height = w->Height;
    // Points in the middle of the four frame strips.
    const POINT points[] = {{edge / 2, height / 2}, {width / 2, edge / 2}, {width - 1 - edge / 2, height / 3},
                            {width / 3, height - 1 - edge / 2}};
    // The same four points are checked by both ways to the screen, so a frame painted for one and
    // not for the other is noticed.
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "PrintWindow" : "window DC");
        const WindowPicture shown = print ? TakePicture(tree->Handle()) : FramePicture(tree->Handle());
        for (const POINT& p : points) {
            const COLORREF c = GetPixel(cache, p.x, p.y);
            // A COLORREF has red in its lowest byte, the picture has blue there. Pure red 0x0000FF
            // therefore becomes 0xFF0000 before the two are compared.
            const std::uint32_t expected = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            EXPECT_EQ(shown.At(p.x, p.y), expected) << p.x << "," << p.y;
        }
    }
}
