// A tool button's image drawn into a 32-bit bitmap of the button's size:
// which list, where, and which pixels are left out.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/ComCtrls.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sButtonGlyphs.h"
#include "skin/engine/sGraphUtils.h"

#include <commctrl.h>

namespace {

constexpr COLORREF Key = RGB(255, 0, 255);

// A 16 x 16 list of images, each a square of its colour at (4, 4)-(12, 12)
// on the key colour, which the list leaves out.
HIMAGELIST MakeList(std::initializer_list<COLORREF> colours)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
    HDC screen = GetDC(nullptr);
    for (const COLORREF colour : colours) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT all{0, 0, 16, 16}, square{4, 4, 12, 12};
        HBRUSH key = CreateSolidBrush(Key), fill = CreateSolidBrush(colour);
        FillRect(dc, &all, key);
        FillRect(dc, &square, fill);
        DeleteObject(key);
        DeleteObject(fill);
        SelectObject(dc, old);
        DeleteDC(dc);
        ImageList_AddMasked(list, bmp, Key);
        DeleteObject(bmp);
    }
    ReleaseDC(nullptr, screen);
    return list;
}

struct Lists {
    HIMAGELIST images = MakeList({RGB(0, 160, 0), RGB(0, 0, 160)});
    HIMAGELIST hot = MakeList({RGB(200, 120, 0)}); // holds image 0 only
    ~Lists()
    {
        ImageList_Destroy(images);
        ImageList_Destroy(hot);
    }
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
    };
    for (const Case& c : cases) {
        auto bar = MakeOwned<TToolBar>(nullptr);
        bar->SetImages(lists.images);
        bar->SetHotImages(lists.hot);
        auto button = MakeOwned<TToolButton>(nullptr);
        button->SetBounds(0, 0, 30, 28);
        button->SetStyle(c.style);
        button->SetImageIndex(c.index);
        std::unique_ptr<TBitmap> bmp(CreateBitmap32(30, 28));
        HDC dc = bmp->Canvas()->Handle();
        RECT all{0, 0, 30, 28};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawToolButtonImage(bar.get(), button.get(), c.state, bmp.get());
        EXPECT_EQ(GetPixel(dc, c.x + 4, c.y + 4), c.colour) << c.what;
        EXPECT_EQ(GetPixel(dc, c.x + 11, c.y + 11), c.colour) << c.what;
        EXPECT_EQ(GetPixel(dc, c.x + 3, c.y + 3), RGB(255, 255, 255)) << c.what << ": the key is left out";
        EXPECT_EQ(GetPixel(dc, c.x + 12, c.y + 12), RGB(255, 255, 255)) << c.what;
    }
}

TEST(ToolButtonImage, DrawsNothingWithoutAUsableImage)
{
    Lists lists;
    struct Case {
        HIMAGELIST images;
        int index;
        const char* what;
    };
    const Case cases[] = {
        {lists.images, -1, "a negative index"},
        {lists.images, 2, "an index past the list"},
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
        hot.Include(cdsHot);
        DrawToolButtonImage(bar.get(), button.get(), hot, bmp.get());
        int changed = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 30; ++x)
                changed += GetPixel(dc, x, y) != RGB(255, 255, 255);
        EXPECT_EQ(changed, 0) << c.what;
    }
    EXPECT_EQ(GetImageCount(nullptr), 0);
    EXPECT_EQ(GetImageCount(lists.images), 2);
}
