// The single-order ".ndx" index, what only it has: key encodings and sizes,
// the right edge of built trees. What all index formats share is run over each of them in
// IndexFormatsTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"
#include "tests/dbase/IndexWalks.h"

namespace {

// Writes small tables with an index to disk, then compares the stored bytes with numbers worked
// out by hand. One test adds a tag for each of a set of key expressions and checks the converted
// key and the header block. The other builds trees of chosen sizes and goes over each twice: block
// by block from the raw file image, then through the engine's own index class. The tables are
// rebuilt from scratch in each round, so no round depends on the one before it.
class NdxIndex : public IndexFolder {
protected:
    // The index object holds a pointer to the table, so it is declared after it and destroyed
    // first. Both are gone on return, which lets a caller read the finished files. A failed ASSERT
    // leaves this helper but not the test that called it.
    void MakeNdxTable(const String& name, const std::vector<DbfFieldSpec>& fields, const std::vector<String>& records,
                      const char* key, bool unique = false, bool ascending = true)
    {
        WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
        JQO_dBHandler table(Path(name + ".dbf"), true, false);
        JQobjNDXFile ndx(&table, Path(name + ".ndx"), true, true, false, true);
        ASSERT_EQ(1, ndx.AddTag(name, key, unique, ascending, ""));
    }
    std::unique_ptr<JQO_dBHandler> OpenNdx(const String& name)
    {
        auto table = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, false);
        EXPECT_EQ(0, table->OpenIndexFile(name + ".ndx"));
        table->SelectTag(name, false);
        return table;
    }
};

TEST_F(NdxIndex, KeysAndSizesFollowTheKeyType)
{
    WriteFile("k.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}}, {}));
    JQO_dBHandler table(Path("k.dbf"), true, false);
    JQobjNDXFile file(&table, Path("k.ndx"), true, true, false, true);
    const Integer day = DBFDate().DBFTextToJulian("20240531");
    struct Case {
        const char* expression;
        std::function<void(JQobjIndexKeyData&)> value;
        Byte kind;
        String text;  // character keys
        // An empty date is expected as 1e100, far above any real day number, so in ascending order
        // it comes after every filled date.
        double number; // numeric and date keys
        // A character entry is the key length plus 8, rounded up to a multiple of four: 10 gives
        // 18, hence 20, and 4 gives 12. The key maximum is what fits in 508 bytes: 508 / 20 = 25,
        // 508 / 16 = 31, 508 / 12 = 42.
        unsigned headerLength, entrySize, maxKeys, type;
    } cases[] = {
        {"NAME", [](JQobjIndexKeyData& k) { k.SetString("Петров    "); }, kvCharacter, "Петров", 0, 10, 20, 25, 0},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetFloat(-12.5); }, kvNumeric, "", -12.5, 8, 20, 25, 1},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetString("7.25"); }, kvNumeric, "", 7.25, 8, 20, 25, 1},
        {"DAY", [&](JQobjIndexKeyData& k) { k.SetDate(day); }, kvNumeric, "", double(day), 8, 16, 31, 1},
        {"DAY", [](JQobjIndexKeyData& k) { k.SetDate(0); }, kvNumeric, "", 1e100, 8, 16, 31, 1},
        {"NAME+'X'", [](JQobjIndexKeyData& k) { k.SetString("ab"); }, kvCharacter, "ab", 0, 11, 20, 25, 0},
        {"LEFT(NAME,4)", [](JQobjIndexKeyData& k) { k.SetString("abcdef"); }, kvCharacter, "abcd", 0, 4, 12, 42, 0},
    };
    for (const auto& c : cases) {
        // The same open file takes each tag in turn, so the tag and header block read below must
        // already be those of this expression.
        ASSERT_EQ(1, file.AddTag("K", c.expression, false, true, ""));
        JQobjIndexKeyData key;
        c.value(key);
        // Converts the key in place: the text "7.25" given to a numeric tag must come out with the
        // numeric kind, and "abcdef" cut to the four characters of its expression.
        file.Tag()->ToIndexForm(&key, true);
        EXPECT_EQ(c.kind, key.Kind) << c.expression;
        if (c.kind == kvCharacter)
            EXPECT_EQ(c.text, key.AsString()) << c.expression;
        else
            EXPECT_EQ(c.number, key.AsFloat()) << c.expression;
        Byte h[512];
        file.ReadPage(0, h, 512);
        EXPECT_EQ(c.headerLength, Le(h + 12, 2)) << c.expression;
        EXPECT_EQ(c.maxKeys, Le(h + 14, 2)) << c.expression;
        EXPECT_EQ(c.type, Le(h + 16, 2)) << c.expression;
        EXPECT_EQ(c.entrySize, Le(h + 18, 2)) << c.expression;
        EXPECT_EQ(String(c.expression), String(reinterpret_cast<const char*>(h + 24)));
        EXPECT_EQ(1u, Le(h, 4)) << "the root of an empty table is block 1";
        EXPECT_EQ(2u, Le(h + 4, 4)) << "next free block";
    }
}

// The builder leaves no interior block without keys at the right edge
// (some readers skip the keys under such a block), whatever the key count.
TEST_F(NdxIndex, BuiltTreesHaveNoInteriorBlockWithoutKeys)
{
    // 25 keys a block for this key: 626 to 650 keys end with a lone
    // interior entry unless the builder balances the right edge.
    for (const int count : {1, 24, 25, 26, 626, 640, 650, 651, 1260}) {
        // The leading blank is the record's deletion mark; zero padding makes text order equal
        // record order.
        std::vector<String> records;
        for (int i = 0; i < count; ++i)
            records.push_back(Format(" K%.5d", i));
        MakeNdxTable("b", {{"NAME", 'C', 10, 0}}, records, "NAME");
        const String file = ReadFile("b.ndx");
        const auto le = [&](std::size_t at) { return GetLE32(file, at); };
        // The entry size is a 16-bit field, so the upper half of the 32-bit read is masked off.
        const unsigned entry = le(18) & 0xFFFF;
        String fault;
        std::function<void(unsigned, int)> visit = [&](unsigned block, int depth) {
            const std::size_t at = static_cast<std::size_t>(block) * 512;
            // The depth limit ends a loop of block pointers, and the size check comes before any
            // byte of the block is read. Block 0 is the header and can't be a child.
            if (depth > 20 || block == 0 || at + 512 > file.size()) {
                fault = Format("bad block %u", block);
                return;
            }
            const unsigned n = le(at);
            if (le(at + 4) == 0)
                return; // a leaf
            if (n == 0)
                fault = Format("interior block %u without keys", block);
            // A block of n keys has n + 1 children, hence the inclusive bound. With 25 keys of 20
            // bytes the last pointer lies at 4 + 500 = 504, still inside the block.
            for (unsigned i = 0; i <= n && fault.empty(); ++i)
                visit(le(at + 4 + i * entry), depth + 1);
        };
        visit(le(0), 0);
        EXPECT_EQ("", fault) << count << " keys";
        JQO_dBHandler table(Path("b.dbf"), true, false);
        JQobjNDXFile ndx(&table, Path("b.ndx"), false, false, false, true);
        // The walk above doesn't count keys; this one shows that none was lost or doubled.
        const IndexWalk walk = WalkNdx(ndx);
        EXPECT_EQ("", walk.Fault) << count;
        EXPECT_EQ(static_cast<std::size_t>(count), walk.Keys.size());
    }
}

} // namespace
