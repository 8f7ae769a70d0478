/*
 * Checks that TFont, TPen and TBrush keep their attributes and their GDI handles in step. The
 * tests set attributes, ask for the handle and read the real object back with GetObjectA, so the
 * check rests on what GDI holds and not on the wrapper's own fields. Handles saved before a change
 * are examined afterwards to see that the old object is gone. The font tests also count change
 * notifications and reach attributes by name.
 */
#include <gtest/gtest.h>

#include "classlib/core/TypInfo.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"

namespace {
// Serves as the receiver of OnChange; Changed has the signature that TNotifyEvent takes, and the
// sender is ignored.
struct ChangeCounter : TObject {
    int count = 0;
    void Changed(TObject*) { ++count; }
};

LOGFONTA FontOf(HFONT font)
{
    LOGFONTA lf{};
    GetObjectA(font, sizeof(lf), &lf);
    return lf;
}
} // namespace

TEST(Font, SizeAndHeightConvertAtThePixelsPerInch)
{
    TFont font;
    font.SetPixelsPerInch(96);
    font.SetSize(12);
    // 12 points at 96 pixels per inch are 12 * 96 / 72 = 16 pixels, negative because the height is
    // that of the characters without internal leading.
    EXPECT_EQ(font.Height(), -16);
    font.SetHeight(-11);
    // 11 * 72 / 96 = 8.25, rounded to 8 points.
    EXPECT_EQ(font.Size(), 8);
    font.SetPixelsPerInch(120);
    EXPECT_EQ(font.Size(), 8) << "a new resolution keeps the points";
    // Worked out from the rounded size, 8 * 120 / 72 = 13.33, so -13. Scaling the old height would
    // give 13.75 instead.
    EXPECT_EQ(font.Height(), -13);
}

TEST(Font, ChangeRecreatesTheHandleWithTheNewAttributes)
{
    TFont font;
    ChangeCounter counter;
    font.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    font.SetName("Arial");
    font.SetHeight(-20);
    font.SetCharset(RUSSIAN_CHARSET);
    HFONT first = font.Handle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(font.Handle(), first) << "the handle is kept while nothing changes";
    LOGFONTA lf = FontOf(first);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfCharSet, RUSSIAN_CHARSET);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);

    // The setters above have already raised the count, so only the difference from here on is
    // compared.
    int before = counter.count;
    // Two styles set in one call are one change.
    font.SetStyle({fsBold, fsItalic});
    EXPECT_EQ(counter.count, before + 1);
    // The change drops the handle, and a new font is created when Handle is next called.
    EXPECT_FALSE(font.HandleAllocated());
    lf = FontOf(font.Handle());
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_EQ(GetObjectType(first), 0u) << "the old font object is deleted";

    font.SetStyle({fsBold, fsItalic});
    EXPECT_EQ(counter.count, before + 1) << "setting the same value is no change";
}

TEST(Font, TakesAHandleAndReadsItsAttributes)
{
    LOGFONTA lf{};
    lf.lfHeight = -15;
    lf.lfWeight = FW_BOLD;
    lf.lfUnderline = TRUE;
    lf.lfCharSet = RUSSIAN_CHARSET;
    lstrcpyA(lf.lfFaceName, "Courier New");
    HFONT h = CreateFontIndirectA(&lf);
    TFont font;
    font.SetHandle(h);
    // The very handle passed in must come back, not a font rebuilt from its attributes.
    EXPECT_EQ(font.Handle(), h);
    EXPECT_EQ(font.Name(), "Courier New");
    EXPECT_EQ(font.Height(), -15);
    EXPECT_TRUE(font.Style() == TFontStyles({fsBold, fsUnderline}));
    EXPECT_EQ(font.Charset(), RUSSIAN_CHARSET);
}

TEST(Font, AssignCopiesEveryAttributeOnce)
{
    TFont a, b;
    a.SetName("Courier");
    a.SetSize(14);
    a.SetStyle({fsUnderline});
    a.SetColor(clRed);
    a.SetCharset(RUSSIAN_CHARSET);
    a.SetPitch(fpFixed);
    ChangeCounter counter;
    // Hooked up after a is filled and before the copy, so the count covers Assign alone.
    b.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    b.Assign(&a);
    // Several attributes differ, yet the listener must be told once, after one combined change.
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(b.Name(), "Courier");
    EXPECT_EQ(b.Size(), 14);
    EXPECT_TRUE(b.Style() == TFontStyles({fsUnderline}));
    EXPECT_EQ(b.Color(), clRed);
    EXPECT_EQ(b.Charset(), RUSSIAN_CHARSET);
    EXPECT_EQ(b.Pitch(), fpFixed);
}

TEST(Font, PropertiesAreReachableByName)
{
    TFont font;
    SetPropValue(&font, "Name", Variant(String("Courier")));
    SetPropValue(&font, "Size", Variant(10));
    // 204 is the value of RUSSIAN_CHARSET, as the check below confirms.
    SetPropValue(&font, "Charset", Variant(204));
    const TPropInfo* style = GetPropInfo(&font, "Style");
    ASSERT_NE(style, nullptr);
    // A set is given as text, with the element names in brackets.
    SetSetProp(&font, style, "[fsBold,fsStrikeOut]");
    EXPECT_EQ(font.Name(), "Courier");
    EXPECT_EQ(font.Size(), 10);
    EXPECT_EQ(font.Charset(), RUSSIAN_CHARSET);
    EXPECT_TRUE(font.Style() == TFontStyles({fsBold, fsStrikeOut}));
    // The colour was not set in this test, so this reads the default through the property.
    EXPECT_EQ(GetPropValue(&font, "Color").AsInteger(), clWindowText);
}

TEST(Pen, HandleFollowsColourWidthAndStyle)
{
    TPen pen;
    pen.SetColor(clBlue);
    pen.SetWidth(3);
    HPEN first = pen.Handle();
    LOGPEN lp{};
    ASSERT_EQ(GetObjectA(first, sizeof(lp), &lp), int(sizeof(lp)));
    // Blue is in the third byte of a COLORREF, hence 0xFF0000.
    EXPECT_EQ(lp.lopnColor, 0xFF0000u);
    // LOGPEN stores the width in a POINT, of which GDI uses x alone.
    EXPECT_EQ(lp.lopnWidth.x, 3);
    pen.SetStyle(psDash);
    HPEN second = pen.Handle();
    ASSERT_EQ(GetObjectA(second, sizeof(lp), &lp), int(sizeof(lp)));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
    EXPECT_EQ(GetObjectType(first), 0u);
}

TEST(Brush, StyleChoosesTheKindOfBrush)
{
    struct Case {
        TBrushStyle style;
        UINT kind;
    } cases[] = {{bsSolid, BS_SOLID}, {bsClear, BS_HOLLOW}, {bsCross, BS_HATCHED}};
    for (const Case& c : cases) {
        TBrush brush;
        // Set before the style, because colouring a clear brush would turn it solid and spoil the
        // bsClear case.
        brush.SetColor(clYellow);
        brush.SetStyle(c.style);
        LOGBRUSH lb{};
        ASSERT_EQ(GetObjectA(brush.Handle(), sizeof(lb), &lb), int(sizeof(lb)));
        EXPECT_EQ(lb.lbStyle, c.kind) << c.style;
    }
    TBrush brush;
    brush.SetStyle(bsClear);
    brush.SetColor(clRed);
    EXPECT_EQ(brush.Style(), bsSolid) << "colouring a clear brush makes it solid";
}
