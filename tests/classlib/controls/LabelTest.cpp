/*
 * Checks that a label's bounds agree with the text it paints, both when it sizes itself and when
 * it wraps words. FormInk paints a form's graphic children over the form's own colour, and
 * PaintedInk reports the extent and number of the pixels that differ from it. The parameterized
 * test paints each caption twice, in the measured bounds and in larger ones, and compares the two
 * results. The wrapping test checks the painted extent against the label's own size.
 */
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "Ink.h"
#include "classlib/controls/Forms.h"

namespace {

// Paints the form's client area the way its window does, into a bitmap.
TInk FormInk(TCustomForm* form, int width, int height)
{
    return PaintedInk(width, height, [&](HDC dc) {
        // The form's colour may be a system colour constant, while GetPixel answers real RGB
        // values, so it is resolved before it serves as the reference.
        const COLORREF background = ColorToRGB(form->Color());
        HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        form->PaintControls(dc, nullptr);
        return background;
    });
}

struct TLabelCase {
    const char* FontName;
    int FontHeight;
    bool Bold;
    const char* Text;
};

// The fonts of the message dialog (the default font), of the main form
// and of its bold button; texts the program shows and a few English ones.
const TLabelCase kLabelCases[] = {
    {"MS Sans Serif", -11, false, "Каталоги для сверки не должны совпадать"},
    {"MS Sans Serif", -11, false, "Директория C:\\Архив\\2010 не существует"},
    {"MS Sans Serif", -11, false, "Каталог для сверки не задан"},
    {"MS Sans Serif", -11, false, "The folders to reconcile must not be the same"},
    {"Arial", -12, false, "Проверяемый каталог"},
    {"Arial", -12, false, "Каталог с пачками за предшествующие отчётные периоды"},
    {"Arial", -12, false, "Folder under check"},
    {"Arial", -12, true, "Сверить выбранные каталоги"},
    {"Arial", -12, true, "Wide WWW and narrow iiii letters"},
    {"Arial", -12, false, "Две строки:\r\nвторая длиннее первой"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TLabelCase; without it a failing case is printed as raw bytes.
void PrintTo(const TLabelCase& c, std::ostream* os)
{
    *os << c.FontName << ' ' << c.FontHeight << (c.Bold ? " bold" : "") << " \"" << c.Text << '"';
}

class LabelAutoSizeTest : public ::testing::TestWithParam<TLabelCase> {};

// An auto-sized label is exactly as large as what it paints: the same
// caption in a label with room to spare leaves the same ink, all of it
// inside the auto-sized bounds.
TEST_P(LabelAutoSizeTest, PaintedTextFitsTheAutoSizedBounds)
{
    const TLabelCase& c = GetParam();
    auto* form = TCustomForm::Create<TForm>(Application);
    form->Font()->SetName(c.FontName);
    form->Font()->SetHeight(c.FontHeight);
    if (c.Bold)
        form->Font()->SetStyle(TFontStyles{fsBold});
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetLeft(10);
    label->SetTop(10);
    label->SetCaption(c.Text);
    const int width = label->Width(), height = label->Height();
    // The bitmap is larger than either label: the roomy one ends at 10 + width + 60, still 10
    // pixels inside the right edge, and likewise at the bottom.
    const TInk fitted = FormInk(form, width + 80, height + 40);

    label->SetAutoSize(false);
    label->SetBounds(10, 10, width + 60, height + 20);
    const TInk roomy = FormInk(form, width + 80, height + 40);
    form->Free();

    // Without ink, Right and Bottom stay at -1 and Left at 1 << 30, which would satisfy every
    // check below, so an empty painting has to stop the test here.
    ASSERT_GT(roomy.Pixels, 0) << "nothing painted";
    // The label covers x from 10 to 10 + width - 1, hence the strict comparison.
    EXPECT_LT(roomy.Right, 10 + width) << "the text needs more width than the auto-size gave it";
    EXPECT_LT(roomy.Bottom, 10 + height) << "the text needs more height than the auto-size gave it";
    EXPECT_GE(roomy.Left, 10);
    EXPECT_TRUE(fitted == roomy) << "the auto-sized label cut off part of its text: ink to x=" << fitted.Right
                                 << " instead of " << roomy.Right;
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelAutoSizeTest, ::testing::ValuesIn(kLabelCases));

TEST(LabelTest, WordWrapBreaksAtBlanksWithinTheWidth)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetWordWrap(true);
    // Wrapping and the width of 120 are set before the caption, so that the caption is laid out
    // against them.
    label->SetBounds(0, 0, 120, 20);
    label->SetCaption("Каталоги для сверки не должны совпадать");
    const int lineHeight = [&] {
        auto* single = new TLabel(form);
        single->SetCaption("x");
        return single->Height();
    }();
    EXPECT_GE(label->Height(), 2 * lineHeight) << "a long caption wraps";
    EXPECT_LE(label->Width(), 120);
    // The bitmap reaches 80 pixels past the widest label allowed, so a line that ran over would
    // leave ink there.
    const TInk ink = FormInk(form, 200, label->Height() + 20);
    EXPECT_LT(ink.Right, label->Width());
    EXPECT_LT(ink.Bottom, label->Height());
    form->Free();
}

} // namespace
