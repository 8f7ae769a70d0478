// The folder walk's file masks: "*" any run of characters (none too), "?"
// exactly one, the rest equal once mask and name are upper-cased as the
// walk upper-cases them, Cyrillic letters included.
#include <gtest/gtest.h>

#include "app/FileMask.h"
#include "classlib/core/Strings.h"

TEST(FileMaskTest, NamesMatchMasksAsTheSystemsSearchTakesThem)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        // A "*" alone, and a "*" that stands for nothing.
        {"*", "KVT-700-Y-2010-ORG-11111111111111-DCK-1.xml", true},
        {"*", "x", true},
        {"**", "x", true},
        {"KVT*.XML", "KVT-700-Y-2010-ORG-11111111111111-DCK-1.xml", true},
        {"KVT*.XML", "kvt.xml", true},
        {"KVT*", "KVT", true},
        {"KVT*.XML", "KVT", false},
        {"KVT*.XML", "XKVT.XML", false},
        {"KVT*.XML", "KVT.XML.BAK", false},
        {"KVT*.XML", "KVX.XML", false},
        // The part before the first "*" longer than the name.
        {"KVT-700-Y-*", "KVT-700", false},
        {"KVT-700-Y-*", "kvt-700-y-", true},
        {"ABC", "AB", false},
        // No "*" at all: the whole name, its length too.
        {"KVT.XML", "kvt.XML", true},
        {"KVT.XML", "KVT.XMLX", false},
        {"KVT.XML", "KVT.XM", false},
        // "?" first, inside, last, before and after a "*", never nothing.
        {"?", "a", true},
        {"?", "ab", false},
        {"?VT*", "kvt", true},
        {"K?T*", "KVT-1", true},
        {"KV?", "KVT", true},
        {"KV?", "KV", false},
        {"?\?", "a", false},
        {"*.?ML", "a.xml", true},
        {"*.?ML", "a.ml", false},
        {"A*?", "A", false},
        {"A*?", "AB", true},
        {"KVT-700-Y-?\?\?\?-ORG-*", "KVT-700-Y-201-ORG-333333333333333.xml", false},
        // Several "*": each one may have to give back what it took.
        {"*-700-*-2010-*.XML", "KVT-700-Y-2010-ORG-1.xml", true},
        {"*-700-*-2010-*.XML", "KVT-700-Y-2011-ORG-1.xml", false},
        {"A*B*C", "AXXBYYC", true},
        {"A*B*C", "AXXCYYB", false},
        {"*A*", "BBB", false},
        {"*AB", "AAB", true},
        {"*ABC*D", "ABABCXD", true},
        {"*1*1*.X?L", "KVT-1-2-1.xml", true},
        {"*1*1*.X?L", "KVT-1-2-2.xml", false},
        // Cyrillic letters fold as the Latin ones do; Ё is not Е.
        {"выписка*.xml", "ВЫПИСКА_1.XML", true},
        {"*-ёж.xml", "KVT-Ёж.xml", true},
        {"*ё*", "ЁЛКА.txt", true},
        {"ЁЖ?.TXT", "ёжи.txt", true},
        {"?лка", "ёлка", true},
        {"я*", "Ящик", true},
        {"Е*", "Ёлка", false},
        {"ё*", "Елка", false},
        {"*ё", "ЕЛКЕ", false},
    };
    for (const Case& c : cases) {
        const String mask = AnsiUpperCase(c.mask);
        const String name = AnsiUpperCase(c.name);
        EXPECT_EQ(c.matches, NameFitsMask(name, mask, FixedPart(mask))) << c.mask << " " << c.name;
        // The part before the first "*", compared first, only saves work.
        EXPECT_EQ(c.matches, MatchesMask(name, mask)) << c.mask << " " << c.name << " in full";
    }
}
