// The image list's drawing settings: its background colour, the blend of a
// focused or selected drawing style and the mask image type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "classlib/controls/ImgList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {

// A 2 x 1 image: an opaque red pixel, then a see-through one.
std::unique_ptr<TImageList> RedAndClear()
{
    auto list = std::make_unique<TImageList>(nullptr);
    list->SetWidth(2);
    list->SetHeight(1);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(2, 1);
    auto* row = static_cast<std::uint32_t*>(picture.ScanLine(0));
    row[0] = 0xFFFF0000;
    row[1] = 0x00000000;
    list->Add(&picture);
    return list;
}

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
        list->SetBlendColor(clBlue);
        TBitmap target(2, 1);
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(Rect(0, 0, 2, 1));
        list->Draw(target.Canvas(), 0, 0, 0);
        HDC dc = target.Canvas()->Handle();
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
    list->RegisterChanges(&link);
    list->SetBkColor(clRed);
    list->SetBkColor(clRed); // the same again: no news
    list->SetDrawingStyle(dsFocus);
    list->SetBlendColor(clLime);
    list->SetImageType(itMask);
    EXPECT_EQ(counter.changes, 4);
    list->SetAllocBy(0);
    EXPECT_EQ(list->AllocBy(), 1) << "room for one image at least";
}

} // namespace
