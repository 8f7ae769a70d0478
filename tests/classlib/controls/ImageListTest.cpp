// The image list's drawing settings (its background colour, the blend of a
// focused or selected drawing style, the mask image type), its copies, and
// the system image list it hands to controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/ListViews.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include <commctrl.h>

namespace {

// A 2 x 1 image: an opaque red pixel, then a see-through one.
std::unique_ptr<TImageList> RedAndClear()
{
    // The size is set before the image goes in, because a change of size drops the images a list
    // already holds.
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetWidth(2);
    list->SetHeight(1);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(2, 1);
    auto* row = static_cast<std::uint32_t*>(picture.ScanLine(0));
    // A 32-bit pixel is written as 0xAARRGGBB, so 0xFFFF0000 is red with full alpha, and zero has
    // alpha 0 and leaves the target as it was.
    row[0] = 0xFFFF0000;
    row[1] = 0x00000000;
    list->Add(&picture);
    return list;
}

// One row of settings and the two pixels they must give. The target starts white, so a white
// clearPixel means nothing was painted there.
struct DrawCase {
    const char* name;
    TColor bkColor;
    TDrawingStyle style;
    TImageType type;
    COLORREF opaquePixel;
    COLORREF clearPixel;
};

TEST(ImageListTest, DrawingFollowsTheListsSettings)
{
    // The blend colour is blue in every row. Selected mixes half and half: red 255 falls to 127
    // and blue rises to 128. Focused takes a quarter: red 255 * 3/4 gives 191 and blue 255 / 4
    // gives 64. The blend must not spill onto the see-through pixel, which stays white. The mask
    // comes out black where the image is opaque and white elsewhere, even with a blue background
    // colour set.
    const DrawCase cases[] = {
        {"plain", clNone, dsNormal, itImage, RGB(255, 0, 0), RGB(255, 255, 255)},
        {"background colour behind", clBlue, dsNormal, itImage, RGB(255, 0, 0), RGB(0, 0, 255)},
        {"transparent style leaves the colour out", clBlue, dsTransparent, itImage, RGB(255, 0, 0),
         RGB(255, 255, 255)},
        {"selected: half the blend colour", clNone, dsSelected, itImage, RGB(127, 0, 128), RGB(255, 255, 255)},
        {"focused: a quarter", clNone, dsFocus, itImage, RGB(191, 0, 64), RGB(255, 255, 255)},
        {"mask", clBlue, dsNormal, itMask, RGB(0, 0, 0), RGB(255, 255, 255)},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = RedAndClear();
        list->SetBkColor(c.bkColor);
        list->SetDrawingStyle(c.style);
        list->SetImageType(c.type);
        // Set for every row, so the plain, transparent and mask rows also show that a blend colour
        // alone changes nothing.
        list->SetBlendColor(clBlue);
        TBitmap target(2, 1);
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(Rect(0, 0, 2, 1));
        list->Draw(target.Canvas(), 0, 0, 0);
        HDC dc = target.Canvas()->Handle();
        // Two steps of leeway per channel let the blend round either way, as half of 255 may come
        // out as 127 or 128. The channel values are bytes that promote to int before the
        // subtraction, so a negative difference does not wrap.
        const auto alike = [](COLORREF a, COLORREF b) {
            return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
                   std::abs(GetBValue(a) - GetBValue(b)) <= 2;
        };
        EXPECT_PRED2(alike, GetPixel(dc, 0, 0), c.opaquePixel);
        EXPECT_PRED2(alike, GetPixel(dc, 1, 0), c.clearPixel);
    }
}

TEST(ImageListTest, SettingsThatChangeTheLookTellTheLinks)
{
    auto list = RedAndClear();
    struct Counter {
        int changes = 0;
        void Changed(TObject*) { ++changes; }
    } counter;
    TChangeLink link;
    link.OnChange = TNotifyEvent(&counter, &Counter::Changed);
    // The link is registered after the image was added, so that addition is not in the count. The
    // four expected changes are red, focused, lime and mask; the repeated red adds none.
    list->RegisterChanges(&link);
    list->SetBkColor(clRed);
    list->SetBkColor(clRed); // the same again: no news
    list->SetDrawingStyle(dsFocus);
    list->SetBlendColor(clLime);
    list->SetImageType(itMask);
    EXPECT_EQ(counter.changes, 4);
    // Zero is raised to 1 rather than stored. This comes after the count is checked, so the test
    // says nothing about whether it tells the links.
    list->SetAllocBy(0);
    EXPECT_EQ(list->AllocBy(), 1) << "room for one image at least";
}

// A 16 x 16 image: its left half opaque in the colour, its right half
// see-through.
void AddHalf(TCustomImageList& list, std::uint32_t argb)
{
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(16, 16);
    for (int y = 0; y < 16; ++y) {
        // The row pointer is fetched again for each line, so the code does not depend on how the
        // bitmap lays its rows out in memory.
        auto* row = static_cast<std::uint32_t*>(picture.ScanLine(y));
        for (int x = 0; x < 16; ++x)
            row[x] = x < 8 ? argb : 0;
    }
    list.Add(&picture);
}

// The colour of a system list's image drawn on white at (x, y).
COLORREF SystemPixel(HIMAGELIST handle, int index, int x, int y)
{
    // The drawing goes straight through the system's image list call, not through the list class,
    // so it shows what a control holding the handle would get. The white start makes unpainted
    // pixels recognisable, provided the system list has no background colour.
    TBitmap target(16, 16);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(Rect(0, 0, 16, 16));
    ImageList_Draw(handle, index, target.Canvas()->Handle(), 0, 0, ILD_NORMAL);
    return GetPixel(target.Canvas()->Handle(), x, y);
}

TEST(ImageListTest, TheSystemListFollowsImagesSizeAndBackground)
{
    // No size is set here: the test leans on the default of 16 x 16, which is also what AddHalf
    // supplies.
    auto list = std::make_unique<TImageList>(nullptr);
    AddHalf(*list, 0xFF0000FF); // blue, made before there is a handle
    HIMAGELIST handle = list->Handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(list->Handle(), handle) << "one handle for the list's life";
    EXPECT_EQ(ImageList_GetImageCount(handle), 1);
    AddHalf(*list, 0xFFFF0000); // red, added behind the handle's back
    ASSERT_EQ(ImageList_GetImageCount(handle), 2);
    // The pixels went in as 0xAARRGGBB and come back as COLORREF, which keeps red in the low byte.
    // Comparing through RGB() catches a swap of red and blue.
    EXPECT_EQ(SystemPixel(handle, 0, 2, 2), RGB(0, 0, 255));
    EXPECT_EQ(SystemPixel(handle, 1, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(SystemPixel(handle, 1, 12, 2), RGB(255, 255, 255)) << "the see-through half";

    // With the blue image gone, the red one moves down from index 1 to 0 in the system list too.
    list->Delete(0);
    ASSERT_EQ(ImageList_GetImageCount(handle), 1);
    EXPECT_EQ(SystemPixel(handle, 0, 2, 2), RGB(255, 0, 0));

    // clBtnFace names a system colour and must be resolved to its present value before it reaches
    // the system list, while clNone must become CLR_NONE, the system's own mark for no background.
    const struct {
        TColor color;
        COLORREF system;
    } backgrounds[] = {{clRed, RGB(255, 0, 0)}, {clBtnFace, GetSysColor(COLOR_BTNFACE)}, {clNone, CLR_NONE}};
    for (const auto& b : backgrounds) {
        list->SetBkColor(b.color);
        EXPECT_EQ(ImageList_GetBkColor(handle), b.system) << std::hex << b.color;
    }

    // Width goes from 16 to 24 and height stays. The system list is resized and emptied in place,
    // because a control that was given the handle would otherwise be left with a stale one.
    list->SetWidth(24);
    int w = 0, h = 0;
    ASSERT_TRUE(ImageList_GetIconSize(handle, &w, &h));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(ImageList_GetImageCount(handle), 0) << "images of the old size went";
    EXPECT_EQ(list->Handle(), handle);
}

TEST(ImageListTest, ASharedSystemListOutlivesTheList)
{
    auto list = std::make_unique<TImageList>(nullptr);
    AddHalf(*list, 0xFF00FF00);
    // With sharing on, the list does not destroy its system list when it goes, so that duty passes
    // to whoever holds the handle, here the test.
    list->SetShareImages(true);
    HIMAGELIST handle = list->Handle();
    list.reset();
    EXPECT_EQ(ImageList_GetImageCount(handle), 1);
    EXPECT_EQ(SystemPixel(handle, 0, 2, 2), RGB(0, 255, 0));
    ImageList_Destroy(handle);
}

TEST(ImageListTest, AssignCopiesEverySettingAndTheImages)
{
    auto source = std::make_unique<TImageList>(nullptr);
    source->SetWidth(16);
    source->SetHeight(16);
    AddHalf(*source, 0xFFFF0000);
    // Alpha 0x80 makes this blue about half opaque, so a copy that rounds alpha to on or off, or
    // alters the colour by it, fails the exact comparison below.
    AddHalf(*source, 0x800000FF);
    source->SetBkColor(clYellow);
    source->SetBlendColor(clLime);
    source->SetDrawingStyle(dsSelected);
    source->SetImageType(itMask);
    source->SetMasked(false);
    source->SetShareImages(true);
    source->SetAllocBy(9);

    auto target = std::make_unique<TImageList>(nullptr);
    HIMAGELIST handle = target->Handle(); // a control may hold it already
    target->Assign(source.get());
    EXPECT_EQ(target->Width(), 16);
    EXPECT_EQ(target->Height(), 16);
    EXPECT_EQ(target->BkColor(), clYellow);
    EXPECT_EQ(target->BlendColor(), clLime);
    EXPECT_EQ(target->DrawingStyle(), dsSelected);
    EXPECT_EQ(target->ImageType(), itMask);
    EXPECT_FALSE(target->Masked());
    EXPECT_TRUE(target->ShareImages());
    EXPECT_EQ(target->AllocBy(), 9);
    ASSERT_EQ(target->Count(), 2);
    TBitmap copy, original;
    ASSERT_TRUE(target->GetBitmap(1, &copy));
    ASSERT_TRUE(source->GetBitmap(1, &original));
    EXPECT_EQ(*static_cast<std::uint32_t*>(copy.ScanLine(3)), 0x800000FFu);
    // One row is 16 pixels of 4 bytes, 64 bytes in all; the last row is compared so that a copy
    // cut short shows up.
    EXPECT_EQ(std::memcmp(copy.ScanLine(15), original.ScanLine(15), 16 * 4), 0);
    // Assign fills the system list the target already had instead of making a new one, so the
    // handle taken before the call stays good.
    EXPECT_EQ(target->Handle(), handle);
    EXPECT_EQ(ImageList_GetImageCount(handle), 2);
    EXPECT_EQ(ImageList_GetBkColor(handle), RGB(255, 255, 0));

    // Assigning null empties the list and lets its handle go. Sharing was copied from the source
    // and is still on at this moment, so the system list survives and the test must destroy it.
    target->Assign(nullptr);
    EXPECT_EQ(target->Count(), 0);
    EXPECT_FALSE(target->HandleAllocated());
    target->SetShareImages(false);
    ImageList_Destroy(handle); // it was shared when it was let go
}

// An 8 x 8 image put straight into a system list, as the shell adds its
// icons: the left half opaque in the colour, the right half see-through.
void AddToSystemList(HIMAGELIST handle, std::uint32_t argb)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 8;
    // A negative height makes the bitmap top-down, so pixel i lies at column i % 8 of row i / 8.
    // Pixel 11 is column 3 and opaque, pixel 12 is column 4 and clear.
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_NE(bmp, nullptr);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < 64; ++i)
        pixels[i] = i % 8 < 4 ? argb : 0;
    ImageList_Add(handle, bmp, nullptr);
    // ImageList_Add copies the pixels, so the bitmap can be deleted at once.
    DeleteObject(bmp);
}

// A list given an existing system list works on that list: its size,
// background and images are the given list's, images the shell adds behind
// its back count, what it adds, deletes and draws goes there, and shared it
// leaves the system list alive.
TEST(ImageListTest, AGivenSystemListHoldsTheImages)
{
    // The size of 8 differs from the default 16, so the width and height checks below prove that
    // the list took them from the system list.
    HIMAGELIST system = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 0, 4);
    ASSERT_NE(system, nullptr);
    ImageList_SetBkColor(system, RGB(255, 255, 0));
    AddToSystemList(system, 0xFFFF0000);

    auto list = std::make_unique<TImageList>(nullptr);
    AddHalf(*list, 0xFF0000FF); // its own image and handle, let go below
    ASSERT_NE(list->Handle(), nullptr);
    list->SetHandle(system);
    list->SetShareImages(true);
    EXPECT_EQ(list->Handle(), system);
    EXPECT_EQ(list->Width(), 8);
    EXPECT_EQ(list->Height(), 8);
    EXPECT_EQ(list->BkColor(), static_cast<TColor>(RGB(255, 255, 0)));
    ASSERT_EQ(list->Count(), 1) << "the given list's images, not the old ones";
    TBitmap image;
    ASSERT_TRUE(list->GetBitmap(0, &image));
    EXPECT_EQ(static_cast<std::uint32_t*>(image.ScanLine(2))[1], 0xFFFF0000u);
    // Shifting by 24 leaves the alpha alone, so the colour stored under a see-through pixel does
    // not matter.
    EXPECT_EQ(static_cast<std::uint32_t*>(image.ScanLine(2))[6] >> 24, 0u) << "the see-through half";

    AddToSystemList(system, 0xFF00FF00); // the shell adds one
    EXPECT_EQ(list->Count(), 2);
    TBitmap blue;
    blue.SetPixelFormat(pf32bit);
    blue.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            static_cast<std::uint32_t*>(blue.ScanLine(y))[x] = x < 4 ? 0xFF0000FF : 0;
    // Add returns the new image's index: the red and green images hold 0 and 1, so this one gets
    // 2.
    EXPECT_EQ(list->Add(&blue), 2);
    EXPECT_EQ(ImageList_GetImageCount(system), 3);
    EXPECT_EQ(SystemPixel(system, 2, 1, 1), RGB(0, 0, 255));

    // Drawn by the list: the image over its (given) background colour.
    TBitmap target(8, 8);
    // White lies under the drawing so that yellow in the clear half can have come from nowhere but
    // the background colour.
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(Rect(0, 0, 8, 8));
    list->Draw(target.Canvas(), 0, 0, 1);
    EXPECT_EQ(GetPixel(target.Canvas()->Handle(), 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(target.Canvas()->Handle(), 6, 1), RGB(255, 255, 0));

    // A copy keeps images of its own.
    auto copy = std::make_unique<TImageList>(nullptr);
    copy->Assign(list.get());
    // The delete reaches the system list, which drops from 3 images to 2, while the copy keeps 3
    // with red still first.
    list->Delete(0);
    EXPECT_EQ(ImageList_GetImageCount(system), 2);
    ASSERT_EQ(copy->Count(), 3);
    ASSERT_TRUE(copy->GetBitmap(0, &image));
    EXPECT_EQ(static_cast<std::uint32_t*>(image.ScanLine(2))[1], 0xFFFF0000u);
    EXPECT_NE(copy->Handle(), system);

    list.reset();
    EXPECT_EQ(ImageList_GetImageCount(system), 2) << "shared: the system list outlives the list";
    // Red was deleted, so green is now at index 0.
    EXPECT_EQ(SystemPixel(system, 0, 1, 1), RGB(0, 255, 0));

    auto emptied = std::make_unique<TImageList>(nullptr);
    emptied->SetHandle(system);
    emptied->SetShareImages(true);
    // Setting a null handle detaches the list and leaves it empty. As it was sharing, the system
    // list keeps its two images.
    emptied->SetHandle(nullptr);
    EXPECT_FALSE(emptied->HandleAllocated());
    EXPECT_EQ(emptied->Count(), 0);
    EXPECT_EQ(ImageList_GetImageCount(system), 2);
    ImageList_Destroy(system);
}

// Red pixels a window paints inside the rectangle of its client area.
int RedPixels(HWND wnd, const RECT& r)
{
    RECT client{};
    GetClientRect(wnd, &client);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(client.right, client.bottom);
    // The window paints into the bitmap on request, background included, so the count does not
    // depend on what covers the window on screen.
    SendMessageA(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.Canvas()->Handle()), PRF_CLIENT | PRF_ERASEBKGND);
    int red = 0;
    // The rectangle is clipped to the client area, since the bitmap is no larger than that.
    for (int y = std::max(0L, r.top); y < std::min(r.bottom, client.bottom); ++y)
        for (int x = std::max(0L, r.left); x < std::min(r.right, client.right); ++x)
            red += GetPixel(picture.Canvas()->Handle(), x, y) == RGB(255, 0, 0);
    return red;
}

// A list view and a system tool bar given the list's handle while it is
// empty show the image added to the list afterwards, its see-through half
// left out.
TEST(ImageListTest, ControlsGivenTheHandleShowImagesAddedLater)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto list = std::make_unique<TImageList>(nullptr);
    auto* view = New<TListView>(form);
    view->SetViewStyle(vsReport);
    view->AddColumn("Имя", 120);
    // The item names image 0 before there is one, and must pick it up once it is added.
    view->AddItem("Первый")->ImageIndex = 0;
    view->SetBounds(0, 0, 200, 100);
    view->SetParent(form);
    view->SetSmallImages(list->Handle());
    // The two CCS styles stop the tool bar from placing and sizing itself, so it keeps the
    // rectangle given here.
    HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE,
                               0, 120, 200, 40, form->Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(bar, nullptr);
    // The tool bar must be told the size of TBBUTTON before buttons are added to it.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list->Handle()));
    TBBUTTON button{};
    button.iBitmap = 0;
    button.idCommand = 1;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON;
    SendMessageA(bar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    form->Show();

    const TRect icon = view->Item(0)->DisplayRect(LVIR_ICON);
    const RECT iconRect{icon.Left, icon.Top, icon.Right, icon.Bottom};
    RECT buttonRect{};
    SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&buttonRect));
    // Zero red beforehand shows that any red counted later comes from the new image.
    EXPECT_EQ(RedPixels(view->Handle(), iconRect), 0);
    EXPECT_EQ(RedPixels(bar, buttonRect), 0);

    AddHalf(*list, 0xFFFF0000);
    // The opaque half is 8 columns by 16 rows, so exactly 128 red pixels. Neither control is given
    // the handle again or told to repaint: each finds the image in the system list it already
    // holds.
    EXPECT_EQ(RedPixels(view->Handle(), iconRect), 8 * 16);
    EXPECT_EQ(RedPixels(bar, buttonRect), 8 * 16);
    // Both controls go before the list, which is released at the end of the test, so neither is
    // left holding a destroyed handle.
    DestroyWindow(bar);
    form->Free();
}

} // namespace
