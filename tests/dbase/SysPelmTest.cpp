#include <gtest/gtest.h>
#include <set>
#include "classlib/core/Files.h"
#include "dbase/SysPelm.h"
#include "classlib/core/WinApi.h"

TEST(SysPelmWildcard, Table)
{
    struct Case {
        const char* pattern;
        const char* text;
        int expected;
    } cases[] = {
        {"", "ABC", 0},      // an empty pattern never matches
        {"*", "A", 1},
        {"*", "", 0},        // the text is shorter than the pattern
        {"**", "AB", 1},
        {"A?C", "ABC", 1},
        {"A?C", "XABC", 0},  // "?" holds by position from the start of the text
        {"BC", "ABC", 2},    // not anchored
        {"*BC*", "AB", 0},   // shorter than the pattern, though "*" could be empty
        {"*BC", "ABC", 2},
        {"AB*", "ABC", 1},
        {"*B?", "AB?", 2},   // after a leading "*" the "?" is a plain character
        {"*B?", "ABC", 0},
        {"XY", "ABC", 0},
        {"Д?М", "ДОМ", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

TEST(SysPelmTables, CyrillicBetweenCodePages1251And866)
{
    struct Case {
        Byte ansi;
        Byte oem;
    } cases[] = {
        {0xC0, 0x80}, // А
        {0xDF, 0x9F}, // Я
        {0xE0, 0xA0}, // а
        {0xEF, 0xAF}, // п
        {0xF0, 0xE0}, // р
        {0xFF, 0xEF}, // я
        {0xA8, 0xF0}, // Ё
        {0xB8, 0xF1}, // ё
        {'A', 'A'},
        {'z', 'z'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToOemTable[c.ansi], c.oem) << int(c.ansi);
        EXPECT_EQ(OemToAnsiTable[c.oem], c.ansi) << int(c.oem);
    }
    EXPECT_EQ(AnsiToOemString("Привет, Ёж"), "\x8F\xE0\xA8\xA2\xA5\xE2, \xF0\xA6");
    EXPECT_EQ(OemToAnsiString("\x8F\xE0\xA8\xA2\xA5\xE2"), "Привет");
}

TEST(SysPelmTables, PermutationsThatRoundTripEveryByte)
{
    std::set<int> ansiImage, oemImage;
    for (int c = 0; c < 256; ++c) {
        if (c <= 32) {
            EXPECT_EQ(AnsiToOemTable[c], c);
            EXPECT_EQ(OemToAnsiTable[c], c);
        } else {
            EXPECT_GE(AnsiToOemTable[c], 33) << c;
        }
        ansiImage.insert(AnsiToOemTable[c]);
        oemImage.insert(OemToAnsiTable[c]);
    }
    EXPECT_EQ(ansiImage.size(), 256u);
    EXPECT_EQ(oemImage.size(), 256u);

    String all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(OemToAnsiString(AnsiToOemString(all)), all);
    EXPECT_EQ(AnsiToOemString(OemToAnsiString(all)), all);
    EXPECT_EQ(AnsiToOemString(""), "");

    // The byte routines translate in place.
    String buffer = "Дом 1";
    AnsiToOemBytes(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, "\x84\xAE\xAC 1");
    OemToAnsiBytes(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, "Дом 1");
}

// Every character the windowing library's ANSI/OEM calls carry there and
// back is translated as they translate it.
TEST(SysPelmTables, AgreeWithTheWindowingLibraryWhereItRoundTrips)
{
    for (int c = 33; c < 256; ++c) {
        char there = static_cast<char>(c), back = 0;
        CharToOemBuffA(&there, &there, 1);
        OemToCharBuffA(&there, &back, 1);
        if (static_cast<Byte>(back) == c) {
            EXPECT_EQ(AnsiToOemTable[c], static_cast<Byte>(there)) << c;
            EXPECT_EQ(OemToAnsiTable[static_cast<Byte>(there)], c) << c;
        }
    }
}

TEST(SysPelmCollation, DictionaryOrderAndCase)
{
    // The locale puts letters in dictionary order, unlike the byte order ('B' < 'a').
    EXPECT_EQ(CompareCollated("a", "B"), -1);
    EXPECT_EQ(CompareCollated("B", "a"), 1);
    EXPECT_EQ(CompareCollated("абв", "абв"), 0);
    EXPECT_EQ(CompareCollated("ёж", "жук"), -1); // ё sorts with е, before ж
    EXPECT_NE(CompareCollated("абв", "АБВ"), 0);
    EXPECT_EQ(CompareCollatedNoCase("абв", "АБВ"), 0);
    EXPECT_EQ(CompareCollatedNoCase("Tag1", "TAG2"), -1);
    // Only the given lengths take part.
    EXPECT_EQ(CompareCollated("abcX", 3, "abcY", 3), 0);
    EXPECT_EQ(CompareCollatedNoCase("ABCx", 3, "abcy", 4), -1);
    EXPECT_EQ(CompareCollatedZ("a", "B"), -1);
    EXPECT_EQ(CompareCollatedZNoCase("ЯМА", "яма"), 0);

    EXPECT_EQ(UpperCaseLocale("привет, ёж!"), "ПРИВЕТ, ЁЖ!");
    EXPECT_EQ(LowerCaseLocale("ПРИВЕТ"), "привет");
    EXPECT_EQ(PosOf("вет", "привет"), 4);
    EXPECT_EQ(PosOf("x", "привет"), 0);
}

TEST(SysPelmSystem, WindowsDirectoryExists)
{
    const String dir = WindowsDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(DirectoryExists(dir)) << dir;
}
