/*
 * Checks hex digits, encoding and decoding; decoding goes by pairs, so a lone last digit is
 * dropped, while a character that is no digit makes it fail.
 */
#include <gtest/gtest.h>

#include "classlib/core/HexText.h"

TEST(HexText, DigitValues)
{
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
                 {'G', -1}, {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}, {' ', -1}, {'\xC0', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.value, HexDigitValue(c.c)) << "'" << c.c << "'";
}

TEST(HexText, BytesRoundTripThroughUpperCaseDigits)
{
    // The literal is split because \xFF would take a following A as another hex digit; the length
    // is given because of the leading zero byte.
    const String bytes("\x00\x0F\xA5\xFF" "A", 5);
    EXPECT_EQ("000FA5FF41", BytesToHex(bytes));
    EXPECT_EQ("", BytesToHex(""));
    String back;
    ASSERT_TRUE(HexToBytes("000fA5Ff41", back));
    EXPECT_EQ(bytes, back) << "either case is read";
}

TEST(HexText, DecodingStopsAtTheFirstNonDigitAndIgnoresAnOddLastDigit)
{
    const struct {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"", true, ""},
        {"4", true, ""},
        {"414", true, "A"},
        {"41 42", false, nullptr},
        {"4G", false, nullptr},
        {"-1", false, nullptr},
    };
    for (const auto& c : cases) {
        // The old contents show that a success replaces them; after a failure the result is not
        // examined.
        String bytes = "old";
        EXPECT_EQ(c.ok, HexToBytes(c.text, bytes)) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(c.bytes, bytes) << '"' << c.text << '"';
        }
    }
}
