// A label's "&": it marks the next character as the accelerator, drawn
// underlined and left out of the size ("&&" shows one "&"), unless
// ShowAccelChar is off; a one-line caption too long for its label is cut
// with "..." where EllipsisPosition says.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"

namespace {

// The form's client area as its graphic children paint it, into a bitmap.
std::vector<COLORREF> Painted(TCustomForm* form, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context because a new memory context holds a one-pixel
    // monochrome bitmap, and a bitmap compatible with that would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, width, height};
    // A new bitmap's content is undefined, so it gets a known background first; otherwise two
    // paintings of the same form could differ where no label draws.
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    form->PaintControls(dc, nullptr);
    std::vector<COLORREF> pixels;
    // Pixels are stored row by row, so (x, y) is at y * width + x, the index both tests use.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
}

// The form owns the label and frees it with itself. Both tests count on the corner being at (4,
// 4).
TLabel* MakeLabel(TCustomForm* form, const String& caption)
{
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetLeft(4);
    label->SetTop(4);
    label->SetCaption(caption);
    return label;
}

} // namespace

TEST(LabelPrefix, TheAcceleratorIsUnderlinedAndTakesNoRoom)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    TLabel* marked = MakeLabel(form, "&Сверить");
    // The width has to be read before the label is freed, and the label has to go so that it does
    // not paint under the next one.
    const int markedWidth = marked->Width();
    marked->Free();
    TLabel* plain = MakeLabel(form, "Сверить");
    EXPECT_EQ(plain->Width(), markedWidth) << "the \"&\" takes no room";
    const int w = plain->Width() + 8, h = plain->Height() + 8;
    const std::vector<COLORREF> without = Painted(form, w, h);
    // Same label, same place, same bitmap size: whatever differs between the two paintings comes
    // from the "&" alone.
    plain->SetCaption("&Сверить");
    const std::vector<COLORREF> with = Painted(form, w, h);
    // Only an underline under the first letter differs: one row, left part.
    int rows = 0, first = -1, lastX = -1;
    for (int y = 0; y < h; ++y) {
        bool differs = false;
        for (int x = 0; x < w; ++x)
            if (with[static_cast<std::size_t>(y) * w + x] != without[static_cast<std::size_t>(y) * w + x]) {
                differs = true;
                lastX = std::max(lastX, x);
            }
        if (differs && first < 0)
            first = y;
        // A row counts once however many of its pixels differ, as differs adds 0 or 1.
        rows += differs;
    }
    EXPECT_EQ(1, rows) << "an underline of one row";
    EXPECT_GT(lastX, 4);
    EXPECT_LT(lastX, 4 + plain->Width() / 2) << "under the first letter only";
    plain->SetShowAccelChar(false);
    EXPECT_GT(plain->Width(), markedWidth) << "off, the \"&\" shows";
    // The width is read after both setters ran: "А && Б" with the accelerator on must measure the
    // same as "А & Б" taken literally with it off.
    plain->SetCaption("А && Б");
    plain->SetShowAccelChar(true);
    const int doubled = plain->Width();
    plain->SetCaption("А & Б");
    plain->SetShowAccelChar(false);
    EXPECT_EQ(plain->Width(), doubled) << "\"&&\" shows one \"&\"";
    form->Free();
}

TEST(LabelPrefix, ACaptionTooLongIsCutWithAnEllipsis)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    const String text = "C:\\Отчёты\\Пачки\\2024\\Январь\\пачка.xml";
    TLabel* label = MakeLabel(form, text);
    // Auto-sizing goes off first so that the label keeps the 120 pixels, which are too few for the
    // path.
    label->SetAutoSize(false);
    label->SetBounds(4, 4, 120, 16);
    const struct {
        TEllipsisPosition position;
        UINT flag;
    } cases[] = {{epEndEllipsis, DT_END_ELLIPSIS}, {epPathEllipsis, DT_PATH_ELLIPSIS}, {epWordEllipsis, DT_WORD_ELLIPSIS}};
    for (const auto& c : cases) {
        label->SetEllipsisPosition(c.position);
        const std::vector<COLORREF> shown = Painted(form, 128, 24);
        // The same cut by the platform's text drawing, at the label's place.
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 128, 24);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT all{0, 0, 128, 24};
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ oldFont = SelectObject(dc, label->Font()->Handle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToRGB(label->Font()->Color()));
        // The label's bounds as edges: 4 + 120 = 124 and 4 + 16 = 20. The bitmap leaves 4 more
        // pixels on each side, so text drawn outside the label would count as a difference too.
        RECT r{4, 4, 124, 20};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, c.flag | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        int differing = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 128; ++x)
                differing += GetPixel(dc, x, y) != shown[static_cast<std::size_t>(y) * 128 + x];
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        EXPECT_EQ(0, differing) << c.flag;
    }
    form->Free();
}
