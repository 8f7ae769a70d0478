// Pictures on menu items: the menu's image list at each item's ImageIndex,
// drawn by the menu itself left of the caption, grey for a disabled item;
// the system keeps drawing the text.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "Driver.h"

namespace {

BOOL CALLBACK FindPopup(HWND wnd, LPARAM found)
{
    if (driver::WindowClass(wnd) == "#32768" && IsWindowVisible(wnd)) {
        *reinterpret_cast<HWND*>(found) = wnd;
        return FALSE;
    }
    return TRUE;
}

HWND VisiblePopup()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindPopup, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A solid square of the colour, opaque.
void AddSquare(TCustomImageList* images, TColor colour)
{
    TBitmap square(16, 16);
    square.Canvas()->Brush()->SetColor(colour);
    square.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images->Add(&square);
}

// What the open popup shows: its window's pixels, read from its DC.
struct Shot {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Pixels of the colour in the row band [top, bottom).
    int Count(COLORREF colour, int top, int bottom) const
    {
        int n = 0;
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = 0; x < width; ++x)
                n += At(x, y) == colour;
        return n;
    }
};

Shot Capture(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    Shot shot;
    shot.width = r.right - r.left;
    shot.height = r.bottom - r.top;
    HDC source = GetWindowDC(wnd);
    HDC dc = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, shot.width, shot.height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, shot.width, shot.height, source, 0, 0, SRCCOPY);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(wnd, source);
    return shot;
}

} // namespace

TEST(MenuPictures, PopupItemsShowTheirImagesLeftOfTheText)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    auto* images = new TImageList(form);
    AddSquare(images, clRed);
    AddSquare(images, clBlue);
    auto* menu = new TPopupMenu(form);
    menu->SetImages(images);
    struct Row {
        const char* caption;
        int image;
        bool enabled;
    } rows[] = {{"Красный", 0, true}, {"Синий", 1, true}, {"Без картинки", -1, true},
                {"Нет такой", 7, true}, {"Серый", 0, false}};
    for (const Row& row : rows) {
        auto* item = new TMenuItem(form);
        item->SetCaption(row.caption);
        item->SetImageIndex(row.image);
        item->SetEnabled(row.enabled);
        menu->Items()->Add(item);
    }
    EXPECT_TRUE(menu->Items()->Items(0)->HasPicture());
    EXPECT_FALSE(menu->Items()->Items(2)->HasPicture());
    EXPECT_FALSE(menu->Items()->Items(3)->HasPicture()); // past the list's end

    Shot shot;
    std::vector<RECT> boxes;
    driver::Until([&] {
        HWND popup = VisiblePopup();
        if (!popup)
            return false;
        UpdateWindow(popup);
        shot = Capture(popup);
        RECT window{};
        GetWindowRect(popup, &window);
        for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
            RECT box{};
            GetMenuItemRect(nullptr, menu->Handle(), static_cast<UINT>(i), &box);
            OffsetRect(&box, -window.left, -window.top);
            boxes.push_back(box);
        }
        EndMenu();
        return true;
    });
    menu->Popup(100, 100);
    ASSERT_EQ(boxes.size(), std::size(rows));
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    auto in = [&](int row, COLORREF colour) { return shot.Count(colour, boxes[row].top, boxes[row].bottom); };
    // the whole square, once, in its own row
    EXPECT_EQ(in(0, red), 16 * 16);
    EXPECT_EQ(in(0, blue), 0);
    EXPECT_EQ(in(1, blue), 16 * 16);
    EXPECT_EQ(in(2, red) + in(2, blue), 0);
    EXPECT_EQ(in(3, red) + in(3, blue), 0);
    // a disabled item's picture is greyed: no pure red left
    EXPECT_EQ(in(4, red), 0);
    // left of the text: the square starts within the first 30 pixels
    int firstRed = shot.width;
    for (int y = boxes[0].top; y < boxes[0].bottom; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) == red)
                firstRed = std::min(firstRed, x);
    EXPECT_LT(firstRed, 30);
    form->Free();
}

// An owner-drawn menu draws the picture too, in the column of the check mark.
TEST(MenuPictures, OwnerDrawnItemDrawsItsPicture)
{
    auto* images = new TImageList(nullptr);
    AddSquare(images, clRed);
    TPopupMenu menu(nullptr);
    menu.SetImages(images);
    menu.SetOwnerDraw(true);
    auto* item = new TMenuItem(&menu);
    item->SetCaption("Красный");
    item->SetImageIndex(0);
    menu.Items()->Add(item);
    TBitmap bitmap(200, 24);
    item->AdvancedDrawItem(bitmap.Canvas(), Rect(0, 0, 200, 24), TOwnerDrawState{}, false);
    int reds = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            reds += bitmap.Canvas()->Pixels(x, y) == clRed;
    EXPECT_EQ(reds, 16 * 16);
    images->Free();
    EXPECT_FALSE(item->HasPicture()); // the menu forgot the freed list
}
