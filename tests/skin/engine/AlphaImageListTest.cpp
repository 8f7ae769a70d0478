// The alpha image list: PNG and icon originals kept per item, streamed as
// "ImgData", rebuilt into the drawn list and drawn with their alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "classlib/core/Filer.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Icon.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/vxAlphaImageList.h"
#include "skin/engine/vxPNG.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// Exercises the list by building small pictures with known pixels, storing them as item data and
// reading pixels back after a rebuild, a load or a copy. Data runs from the encoded bytes in an
// item to the drawn list, and from there to a bitmap, a device context or a list view. Writing an
// item's bytes is only the first half: a test then calls RebuildFromItems or EndChanging, or
// streams the list, before it expects an image. Pixels are written 0xAARRGGBB. Each test makes its
// own lists, so the tests share no state and can run in any order.
std::unique_ptr<TBitmap> Filled(int w, int h, Cardinal pixel)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, pixel);
    return b;
}

// Stores the picture as PNG bytes straight in a new item's stream. The drawn list is left to a
// later rebuild, so Items()->Count() can run ahead of Count() until then.
void AddPng(TsAlphaImageList& list, TBitmap& picture)
{
    TsImgListItem* item = list.Items()->Add();
    const String bytes = PngBytes(picture);
    item->ImgData()->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

// The temporary bitmap lives until the end of the full expression, so the reference stays valid
// for the whole inner call.
void AddPng(TsAlphaImageList& list, int w, int h, Cardinal pixel) { AddPng(list, *Filled(w, h, pixel)); }

// The list is made without an owner component, so the unique_ptr alone frees it.
std::unique_ptr<TsAlphaImageList> NewList(int w = 16, int h = 16)
{
    std::unique_ptr<TsAlphaImageList> list(New<TsAlphaImageList>(nullptr));
    list->SetWidth(w);
    list->SetHeight(h);
    return list;
}

// A 4 x 4 picture without alpha: green, with one pixel of the key colour.
std::unique_ptr<TBitmap> GreenWithKeyPixel()
{
    // A 24-bit bitmap has nowhere to keep alpha, so transparency can only come from the key
    // colour. Green and 0xFF00FF read the same with red and blue exchanged, so GDI's 0xBBGGRR
    // order and the tests' 0xAARRGGBB order agree on them.
    std::unique_ptr<TBitmap> plain(new TBitmap);
    plain->SetPixelFormat(pf24bit);
    plain->SetSize(4, 4);
    plain->Canvas()->Brush()->SetColor(0x00FF00);
    plain->Canvas()->FillRect(TRect{0, 0, 4, 4});
    SetPixel(plain->Canvas()->Handle(), 1, 1, 0xFF00FF);
    return plain;
}

// Channel 0 is blue, 1 green, 2 red and 3 alpha: channel 3 of 0x80FFFFFF is 0x80, or 128. The
// result is signed so that two channels can be subtracted either way round.
int Channel(Cardinal v, int c) { return static_cast<int>((v >> (8 * c)) & 0xFF); }

// Blending and resampling round by a step at most.
::testing::AssertionResult Near(Cardinal actual, Cardinal expected)
{
    // Channels are compared one by one, since a single step in red would be a huge difference
    // between the whole numbers. A difference of 2 passes and 3 fails.
    for (int c = 0; c < 4; ++c)
        if (std::abs(Channel(actual, c) - Channel(expected, c)) > 2)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    return ::testing::AssertionSuccess();
}

TEST(AlphaImageListTest, ItemsStreamAsImgDataAndRebuildOnLoad)
{
    auto list = NewList();
    list->SetName("Images");
    AddPng(*list, 16, 16, 0x80FFFFFF);
    AddPng(*list, 32, 8, 0xFF0000FF);
    // RebuildFromItems is not called on the source list, so the round trip rests on the items'
    // stored bytes and not on images drawn beforehand.
    const String text = ComponentToText(list.get());
    EXPECT_NE(text.find("ImgData"), String::npos);

    std::unique_ptr<TComponent> read(ReadComponentText(text, nullptr));
    auto* copy = dynamic_cast<TsAlphaImageList*>(read.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Items()->Count(), 2);
    EXPECT_EQ(copy->Count(), 2); // the drawn list is built once, in Loaded
    EXPECT_TRUE(copy->Generated());
    EXPECT_EQ(copy->Items()->Items(0)->SourceWidth, 16);
    // The source size is the picture's own, 32 x 8, although the list's cells are 16 x 16.
    EXPECT_EQ(copy->Items()->Items(1)->SourceWidth, 32);
    EXPECT_EQ(copy->Items()->Items(1)->SourceHeight, 8);
    // The 32 x 8 picture was scaled to the cell: blue all over, opaque.
    TBitmap cell;
    ASSERT_TRUE(copy->GetBitmap(1, &cell));
    EXPECT_TRUE(Near(PixelAt(cell, 8, 8), 0xFF0000FF));
}

TEST(AlphaImageListTest, DrawBlendsByAlphaWhateverTheStyle)
{
    auto list = NewList();
    AddPng(*list, 16, 16, 0x80FFFFFF);
    list->RebuildFromItems();
    // Both values of enabled expect the same pixels: a disabled draw must not grey or dim the
    // picture.
    for (const bool enabled : {true, false}) {
        auto canvas = Filled(20, 20, 0xFF0000FF);
        list->Draw(canvas->Canvas()->Handle(), 2, 2, 0, enabled);
        // The image starts at (2, 2), so canvas pixel (8, 8) is image pixel (6, 6). White at alpha
        // 128 over blue gives red 255 * 128 / 255 = 128, while blue gets 128 from the image and
        // 127 from the canvas, 255 together.
        const Cardinal mixed = PixelAt(*canvas, 8, 8);
        EXPECT_NEAR(Channel(mixed, 2), 128, 2) << enabled; // red: white's half
        EXPECT_NEAR(Channel(mixed, 0), 255, 1) << enabled; // blue stays
        EXPECT_EQ(PixelAt(*canvas, 0, 0), 0xFF0000FFu) << "outside the image";
    }
}

TEST(AlphaImageListTest, CopyToBitmapFillsTheCacheAtTheListSizeOnly)
{
    auto list = NewList();
    AddPng(*list, 16, 16, 0xFF00FF00);
    list->RebuildFromItems();
    TsImgListItem* item = list->Items()->Items(0);

    TBitmap same;
    same.SetSize(16, 16);
    ASSERT_TRUE(CopyImageToBitmap32(list.get(), 0, &same));
    ASSERT_NE(item->CacheBmp, nullptr);
    // The raw pointer is kept only to compare identity: the second copy must leave the same cache
    // bitmap in place, not build a new one.
    TBitmap* cache = item->CacheBmp;
    ASSERT_TRUE(CopyImageToBitmap32(list.get(), 0, &same));
    EXPECT_EQ(item->CacheBmp, cache) << "a second copy of that size comes from the cache";
    EXPECT_EQ(PixelAt(same, 3, 3), 0xFF00FF00u);

    TBitmap twice;
    twice.SetPixelFormat(pf32bit);
    twice.SetSize(32, 32);
    // 32 x 32 differs from the list's 16 x 16, so this copy is scaled from the original and drops
    // the cache filled above.
    ASSERT_TRUE(CopyImageToBitmap32(list.get(), 0, &twice));
    EXPECT_EQ(item->CacheBmp, nullptr) << "another size frees the cache and keeps none";
    EXPECT_EQ(PixelAt(twice, 16, 16), 0xFF00FF00u);

    // Fills the cache again, so that switching UseCache off has a bitmap to free.
    ASSERT_TRUE(CopyImageToBitmap32(list.get(), 0, &same));
    ASSERT_NE(item->CacheBmp, nullptr);
    list->SetUseCache(false);
    EXPECT_EQ(item->CacheBmp, nullptr);
    // The list holds one image, so index 5 is out of range. That and a null list are answered with
    // false, not with an exception.
    EXPECT_FALSE(CopyImageToBitmap32(list.get(), 5, &same));
    EXPECT_FALSE(CopyImageToBitmap32(nullptr, 0, &same));
}

TEST(AlphaImageListTest, ImagesAddedDirectlyGetTheKeyColourTransparent)
{
    auto list = NewList(4, 4);
    AddPng(*list, 4, 4, 0xFFFF0000);
    // The rebuild puts the stored image at index 0, which is why the one added directly lands at
    // 1.
    list->RebuildFromItems();
    const std::unique_ptr<TBitmap> plain = GreenWithKeyPixel();
    EXPECT_EQ(list->Add(plain.get()), 1);
    TBitmap drawn;
    ASSERT_TRUE(list->GetBitmap(1, &drawn));
    // The key pixel ends with alpha 0, while the green around it becomes fully opaque although its
    // source had no alpha.
    EXPECT_EQ(PixelAt(drawn, 1, 1) >> 24, 0u);
    EXPECT_EQ(PixelAt(drawn, 2, 2), 0xFF00FF00u);
    EXPECT_EQ(list->Items()->Count(), 1) << "the stored images stay as they were";
}

// In the designer a change is only told of: more items than images build
// nothing, and an image added directly keeps its key colour opaque.
TEST(AlphaImageListTest, InTheDesignerAChangeIsOnlyToldOf)
{
    for (const bool designing : {false, true}) {
        auto list = NewList(4, 4);
        AddPng(*list, 4, 4, 0xFFFF0000);
        list->RebuildFromItems();
        // Set only after the first rebuild, so both rounds start from one item and one drawn
        // image.
        list->SetDesigning(designing);
        struct Ear {
            int changes = 0;
            void Heard(TObject*) { ++changes; }
        } ear;
        // Attached after the first rebuild, so the counter sees only the changes made below.
        list->OnChange = TNotifyEvent(&ear, &Ear::Heard);
        AddPng(*list, 4, 4, 0xFF00FF00);
        // There are now two items against one drawn image. At run time that difference triggers a
        // rebuild and Count() becomes 2; in the designer it stays 1. Either way the listener is
        // told once.
        list->EndChanging(true);
        EXPECT_EQ(designing ? 1 : 2, list->Count()) << (designing ? "designing" : "running");
        EXPECT_EQ(1, ear.changes);

        // The index differs between the rounds, 1 in the designer and 2 at run time, so the
        // returned value is used and not a constant.
        const int at = list->Add(GreenWithKeyPixel().get());
        TBitmap drawn;
        ASSERT_TRUE(list->GetBitmap(at, &drawn));
        EXPECT_EQ(designing ? 0xFFu : 0u, PixelAt(drawn, 1, 1) >> 24) << (designing ? "designing" : "running");
        EXPECT_EQ(2, ear.changes);
    }
}

TEST(AlphaImageListTest, AssignCopiesTheStoredImagesAtTheSourceSize)
{
    auto source = NewList(24, 24);
    AddPng(*source, 24, 24, 0xFFFF0000);
    AddPng(*source, 24, 24, 0x40000000);
    source->RebuildFromItems();
    // The target starts with another size and an image of its own, so the checks show that both
    // are replaced and not added to.
    auto target = NewList(16, 16);
    AddPng(*target, 16, 16, 0xFFFFFFFF);
    target->RebuildFromItems();

    target->Assign(source.get());
    EXPECT_EQ(target->Width(), 24);
    ASSERT_EQ(target->Items()->Count(), 2);
    EXPECT_EQ(target->Count(), 2);
    TBitmap drawn;
    ASSERT_TRUE(target->GetBitmap(0, &drawn));
    EXPECT_EQ(PixelAt(drawn, 12, 12), 0xFFFF0000u);
    // Each list owns its data: changing the copy leaves the source.
    target->Items()->Items(0)->ImgData()->Clear();
    EXPECT_GT(source->Items()->Items(0)->ImgData()->Size(), 0);

    // Assigning null empties the drawn list.
    target->Assign(nullptr);
    EXPECT_EQ(target->Count(), 0);
}

TEST(AlphaImageListTest, AssignCopiesEverySetting)
{
    auto source = NewList(24, 24);
    AddPng(*source, 24, 24, 0xFFFF0000);
    source->RebuildFromItems();
    source->SetMasked(false);
    source->SetImageType(itMask);
    source->SetDrawingStyle(dsSelected);
    source->SetShareImages(true);
    source->SetBlendColor(clRed);
    // The qualified call goes past TsAlphaImageList's own setter, so the source has a drawn-list
    // colour but no given one.
    source->TImageList::SetBkColor(clYellow); // the drawn list's own colour

    {
        auto target = NewList(16, 16);
        // A colour given to the target beforehand must not survive the assignment and hide the
        // source's yellow.
        target->SetBkColor(clBlue);
        target->Assign(source.get());
        EXPECT_FALSE(target->Masked());
        EXPECT_EQ(target->ImageType(), itMask);
        EXPECT_EQ(target->DrawingStyle(), dsSelected);
        EXPECT_TRUE(target->ShareImages());
        EXPECT_EQ(target->BlendColor(), clRed);
        EXPECT_EQ(target->BkColor(), clYellow) << "the source's drawn-list colour";
        EXPECT_EQ(target->Width(), 24);
        EXPECT_EQ(target->Count(), 1);
        EXPECT_TRUE(target->HandleAllocated());
        // The copy leaves the source's drawn list without a colour; the
        // source's given one (none) then reads through.
        EXPECT_EQ(source->BkColor(), clNone);
        // Assign copied ShareImages too. An image list that shares its images does not free its
        // system handle when destroyed, so sharing is switched off before each list goes out of
        // scope.
        target->SetShareImages(false);
    }
    source->SetShareImages(false);
}

TEST(AlphaImageListTest, AssignTakesTheSourcesSystemBackground)
{
    // clNone and clDefault are special values, not mixtures of red, green and blue; yellow stands
    // for an ordinary colour.
    const TColor backgrounds[] = {clNone, clDefault, clYellow};
    for (TColor background : backgrounds) {
        auto source = NewList(8, 8);
        AddPng(*source, 8, 8, 0xFFFF0000);
        source->RebuildFromItems();
        source->TImageList::SetBkColor(background);
        auto target = NewList(16, 16);
        target->Assign(source.get());
        EXPECT_EQ(target->BkColor(), background) << std::hex << background;
        int w = 0, h = 0;
        // Asks the system list itself, so a target whose properties say 8 x 8 over a handle still
        // made for 16 x 16 would fail.
        ASSERT_TRUE(ImageList_GetIconSize(target->Handle(), &w, &h));
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 8);
        EXPECT_EQ(ImageList_GetImageCount(target->Handle()), 1);
    }
}

// The list hands its system list to a list view; a rebuild from the items
// refills the same handle, and the view shows the PNG image with its
// see-through half left out.
TEST(AlphaImageListTest, AListViewShowsTheImagesOfTheHandle)
{
    auto list = NewList();
    // Taken while the list is still empty: a control may hold the handle from before the first
    // image exists.
    HIMAGELIST handle = list->Handle();
    ASSERT_NE(handle, nullptr);
    // The left 8 columns become opaque red and the right 8 keep alpha 0.
    auto half = Filled(16, 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            SetPixelAt(*half, x, y, 0xFFFF0000);
    AddPng(*list, *half);
    list->RebuildFromItems();
    EXPECT_EQ(list->Handle(), handle);
    ASSERT_EQ(ImageList_GetImageCount(handle), 1);

    // LVS_SHAREIMAGELISTS keeps the view from destroying the image list along with itself; the
    // handle still belongs to the list object.
    HWND view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | WS_VISIBLE | LVS_REPORT | LVS_SHAREIMAGELISTS, 0, 0,
                                200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    SendMessageA(view, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(handle));
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iImage = 0;
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    RECT icon{};
    // LVM_GETITEMRECT reads the wanted part from the left field, then overwrites the whole
    // structure with the rectangle.
    icon.left = LVIR_ICON;
    ASSERT_TRUE(SendMessageA(view, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon)));
    auto picture = Filled(200, 100, 0);
    // The view paints into a bitmap, so the count does not depend on what covers the window on the
    // screen.
    SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture->Canvas()->Handle()),
                 PRF_CLIENT | PRF_ERASEBKGND);
    // Only exact red counts, with the alpha byte masked off. 8 columns by 16 rows make 128 pixels;
    // more would mean the see-through half was painted, fewer that red was blended or lost.
    int red = 0;
    for (int y = icon.top; y < icon.bottom; ++y)
        for (int x = icon.left; x < icon.right; ++x)
            red += (PixelAt(*picture, x, y) & 0xFFFFFF) == 0xFF0000;
    EXPECT_EQ(red, 8 * 16);
    DestroyWindow(view);
}

TEST(AlphaImageListTest, BkColorGivenOrReadFromTheDrawnList)
{
    auto list = NewList(4, 4);
    EXPECT_EQ(list->BkColor(), clNone);
    list->TImageList::SetBkColor(clLime);
    EXPECT_EQ(list->BkColor(), clLime) << "none given: the drawn list's colour";
    // A given colour takes precedence over the lime set on the drawn list, and replaces it there
    // as well.
    list->SetBkColor(clBlue);
    EXPECT_EQ(list->BkColor(), clBlue);
    EXPECT_EQ(list->TImageList::BkColor(), clBlue) << "passed on";
}

TEST(AlphaImageListTest, ScreenBitsPerPixelIsTheScreensDepth)
{
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(ScreenBitsPerPixel(), GetDeviceCaps(dc, BITSPIXEL));
    ReleaseDC(nullptr, dc);
    EXPECT_GE(ScreenBitsPerPixel(), 8);
}

TEST(AlphaImageListTest, FramesAreClampedToTheFrameCount)
{
    // Four frames side by side in one 16 x 4 image: red, green, blue, white.
    auto list = NewList(16, 4);
    auto strip = Filled(16, 4, 0);
    const Cardinal colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Column x belongs to frame x / 4: columns 0 to 3 are red, 4 to 7 green, 8 to 11 blue and 12
    // to 15 white.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 4; ++y)
            SetPixelAt(*strip, x, y, colours[x / 4]);
    AddPng(*list, *strip);
    list->RebuildFromItems();

    struct Case {
        int frame, count;
        Cardinal expected;
        int width;
    };
    // With four frames, 7 is clamped to the last one, white, and -1 to the first, red. A count of
    // 0 means no division: the whole 16-pixel image is drawn, and the pixel tested falls in its
    // red part.
    for (const Case c : {Case{7, 4, 0xFFFFFFFF, 4}, Case{1, 4, 0xFF00FF00, 4}, Case{-1, 4, 0xFFFF0000, 4},
                         Case{3, 0, 0xFFFF0000, 16}}) {
        auto target = Filled(20, 6, 0xFF000000);
        // Drawn at (1, 1), so target pixel (2, 2) is pixel (1, 1) of the frame and (0, 0) stays
        // black. The returned width is that of one frame, 16 / 4 = 4.
        const TPoint size = DrawImageFrame(list.get(), target.get(), 1, 1, 0, 0, clNone, c.frame, c.count, false);
        EXPECT_EQ(size.X, c.width) << c.frame;
        EXPECT_TRUE(Near(PixelAt(*target, 2, 2), c.expected)) << c.frame << "/" << c.count;
        EXPECT_EQ(PixelAt(*target, 0, 0), 0xFF000000u);
    }
    // A plain list draws the frame through a work bitmap the same way.
    std::unique_ptr<TImageList> plain(New<TImageList>(nullptr));
    plain->SetWidth(16);
    plain->SetHeight(4);
    plain->Add(strip.get());
    auto target = Filled(20, 6, 0xFF000000);
    DrawImageFrame(plain.get(), target.get(), 0, 0, 0, 0, clNone, 2, 4, false);
    EXPECT_EQ(PixelAt(*target, 1, 1) & 0x00FFFFFF, 0x0000FFu);
    // Frame 2 fills columns 0 to 3. Were the strip not cut there, column 5 would show strip column
    // 8 + 5 = 13, which is white.
    EXPECT_EQ(PixelAt(*target, 5, 1) & 0x00FFFFFF, 0x000000u) << "only one frame wide";
}

TEST(AlphaImageListTest, IconItemsAreDrawnFromTheirIcon)
{
    auto picture = Filled(16, 16, 0xFFFFFF00);
    SetPixelAt(*picture, 0, 0, 0x00000000);
    HICON handle = PngToIcon(picture.get());
    ASSERT_NE(handle, nullptr);
    TIcon icon;
    icon.SetHandle(handle);
    auto list = NewList();
    TsImgListItem* item = list->Items()->Add();
    // Marks the item's bytes as an icon; AddPng's items leave the format at its default.
    item->SetImageFormat(ifICO);
    icon.SaveToStream(item->ImgData());
    list->RebuildFromItems();
    EXPECT_EQ(item->SourceWidth, 16);
    TBitmap drawn;
    ASSERT_TRUE(CopyImageToBitmap32(list.get(), 0, &drawn));
    EXPECT_EQ(PixelAt(drawn, 5, 5), 0xFFFFFF00u);
    EXPECT_EQ(PixelAt(drawn, 0, 0) >> 24, 0u);
}

// An icon image (an ICO item, or one added to the drawn list directly) is
// drawn as it is over what the canvas shows: the list's background colour
// and drawing style leave it alone, as they do a PNG image.
TEST(AlphaImageListTest, IconImagesAreDrawnOverTheCanvasNotTheBackground)
{
    auto picture = Filled(16, 16, 0xFFFFFF00);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            SetPixelAt(*picture, x, y, 0x00000000);
    for (const bool fromItem : {true, false}) {
        SCOPED_TRACE(fromItem ? "ICO item" : "added directly");
        auto list = NewList();
        if (fromItem) {
            TIcon icon;
            icon.SetHandle(PngToIcon(picture.get()));
            TsImgListItem* item = list->Items()->Add();
            item->SetImageFormat(ifICO);
            icon.SaveToStream(item->ImgData());
            list->RebuildFromItems();
        } else {
            list->Add(picture.get());
        }
        ASSERT_EQ(list->Count(), 1);
        // Either setting would show if it reached the icon: red in the see-through half, or a
        // selection tint over the yellow.
        list->SetBkColor(clRed);
        list->SetDrawingStyle(dsSelected);
        auto canvas = Filled(20, 20, 0xFF0000FF);
        list->Draw(canvas->Canvas()->Handle(), 2, 2, 0, true);
        // The image starts at x = 2, so canvas column 4 is image column 2, in the yellow half, and
        // column 14 is image column 12, in the see-through half.
        EXPECT_EQ(PixelAt(*canvas, 4, 8) & 0xFFFFFF, 0xFFFF00u) << "the icon's own colour";
        EXPECT_EQ(PixelAt(*canvas, 14, 8) & 0xFFFFFF, 0x0000FFu) << "the canvas under the see-through half";
        EXPECT_EQ(list->BkColor(), clRed) << "the colour given stays the list's";
        // The list remembers red itself while the system list holds no colour, as a background
        // there would be painted behind the icon's see-through pixels.
        EXPECT_EQ(ImageList_GetBkColor(list->Handle()), CLR_NONE) << "the system list is left without one";
    }
}

TEST(AlphaImageListTest, DamagedPngDataRaises)
{
    auto list = NewList();
    AddPng(*list, 16, 16, 0xFF0000FF);
    list->RebuildFromItems();
    TsImgListItem* item = list->Items()->Add();
    // 13 is the length of the text without its terminating zero.
    item->ImgData()->WriteBuffer("not a picture", 13);
    EXPECT_ANY_THROW(list->RebuildFromItems());
    // The failed rebuild leaves the list listening: an image added to it
    // afterwards is announced.
    int changes = 0;
    struct Counter {
        int* n;
        void Hit(TObject*) { ++*n; }
    } counter{&changes};
    // Attached only after the failed rebuild, so the single change counted is the Add below.
    list->OnChange = TNotifyEvent(&counter, &Counter::Hit);
    list->Add(Filled(16, 16, 0xFFFF0000).get());
    EXPECT_EQ(1, changes);
    // One image from the intact first item and one added directly; the damaged item contributes
    // none.
    EXPECT_EQ(2, list->Count());
}

TEST(AlphaImageListTest, MissingAlphaIsFilledFromTheBottomLeftColour)
{
    // Every pixel has alpha 0, which counts as alpha missing. The bottom-left pixel, (0, 2), gives
    // the key 0x102030: pixels of that colour stay transparent, and the differing centre becomes
    // opaque.
    auto keyed = Filled(3, 3, 0x00102030);
    SetPixelAt(*keyed, 1, 1, 0x00405060);
    FillMissingAlpha(keyed.get());
    EXPECT_EQ(PixelAt(*keyed, 1, 1), 0xFF405060u);
    EXPECT_EQ(PixelAt(*keyed, 0, 2), 0x00102030u);

    auto withAlpha = Filled(3, 3, 0x00102030);
    // One pixel with alpha 1 is enough for the bitmap to count as having alpha, so not even the
    // colours that differ from the corner are made opaque.
    SetPixelAt(*withAlpha, 2, 0, 0x01405060);
    FillMissingAlpha(withAlpha.get());
    EXPECT_EQ(PixelAt(*withAlpha, 1, 1), 0x00102030u) << "a bitmap with alpha is left alone";
}

} // namespace
