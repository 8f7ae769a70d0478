/*
 * Checks how colour values resolve to RGB and how they turn into text and back. System colours are
 * looked up through Windows, while plain colours and the two markers keep their value. Reading
 * accepts more spellings than writing produces, so the round trip and the one-way cases are tested
 * apart.
 */
#include <gtest/gtest.h>

#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Colors.h"

TEST(Colors, SystemColoursResolveThroughGetSysColor)
{
    struct Case {
        TColor color;
        int index;
    } cases[] = {{clBtnFace, COLOR_BTNFACE}, {clWindow, COLOR_WINDOW}, {clWindowText, COLOR_WINDOWTEXT},
                 {clHighlight, COLOR_HIGHLIGHT}, {clInfoBk, COLOR_INFOBK}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGB(c.color), GetSysColor(c.index)) << ColorToString(c.color);
    // The top byte 0xFF marks a system colour and the low byte is its index, here 15 for
    // COLOR_BTNFACE.
    EXPECT_EQ(static_cast<Cardinal>(clBtnFace), 0xFF00000Fu);
}

TEST(Colors, RgbColoursAndMarkersPassUnchanged)
{
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(RGBColor(1, 2, 3)), 0x030201u);
    EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
    EXPECT_EQ(ColorToRGB(clDefault), 0x20000000u);
}

TEST(Colors, NamesAndNumbersRoundTrip)
{
    struct Case {
        TColor color;
        // A colour without a name is written as $ and eight hex digits.
        const char* text;
    } cases[] = {{clBtnFace, "clBtnFace"}, {clBlack, "clBlack"}, {clSilver, "clSilver"}, {clNone, "clNone"},
                 {clDefault, "clDefault"}, {0x123456, "$00123456"}, {clMoneyGreen, "clMoneyGreen"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
}

TEST(Colors, ReadingAcceptsAnyCaseAndPlainNumbers)
{
    EXPECT_EQ(StringToColor("CLBTNFACE"), clBtnFace);
    // An alias that can be read; the same value is written as clSilver.
    EXPECT_EQ(StringToColor("clLtGray"), clSilver);
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_EQ(StringToColor("$FF00000F"), clBtnFace);
    // The signed form of 0xFF00000F: 2^32 - 16777201 = 4278190095.
    EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
    TColor c = 0;
    EXPECT_FALSE(IdentToColor("clNoSuchColour", c));
    EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
    // Nine hex digits need 33 bits, one more than a colour holds.
    EXPECT_THROW(StringToColor("$1FFFFFFFF"), EConvertError);
}
