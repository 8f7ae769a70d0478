// The multiple-index ".mdx" file, what only it has: the packed decimal
// keys and the tag table. What all index formats share is run over each of them in
// IndexFormatsTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"
#include "tests/dbase/IndexWalks.h"

namespace {

// Builds tables with a multiple-index file in the test folder and checks that file byte by byte
// against its on-disk layout. MakeMdxTable writes a table and its tags and closes both before it
// returns, so the tests can read the finished file with ReadFile, patch it, or open it again.
// OpenMdx then opens the pair for edits that go through the handler. Offsets found in headers and
// nodes count blocks of 512 bytes, while a tree node takes 1024. Packed numbers are checked alone,
// without a file.
class MdxIndex : public IndexFolder {
protected:
    void MakeMdxTable(const String& name, const std::vector<DbfFieldSpec>& fields, const std::vector<String>& records,
                      const std::vector<TagDef>& tags)
    {
        WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
        JQO_dBHandler table(Path(name + ".dbf"), true, false);
        // Declared after the table it points to, so it is destroyed first. The true third and
        // fourth arguments are what set this creating call apart from the ones that reopen a file.
        JQobjMDXFile mdx(&table, Path(name + ".mdx"), true, true, false, true);
        // A failed ASSERT_EQ leaves only this helper, and the calling test goes on. A null
        // condition is handed over as an empty text.
        for (const auto& t : tags)
            ASSERT_EQ(1, mdx.AddTag(t.name, t.key, t.unique, t.ascending, t.condition ? t.condition : ""));
    }
    std::unique_ptr<JQO_dBHandler> OpenMdx(const String& name, const String& tag)
    {
        auto table = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, false);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the bare
        // return in ASSERT. The index has to be open before a tag in it can be selected by name.
        EXPECT_EQ(0, table->OpenIndexFile(name + ".mdx"));
        table->SelectTag(tag, false);
        return table;
    }
};

TEST_F(MdxIndex, NumbersPackAsDecimalDigits)
{
    struct Case {
        // In these rows the first byte is 52 plus the position of the decimal point. The second
        // holds the sign in 0x80, the number of digit places times 4, and a low bit of 1. Digits
        // go two to a byte, so 123.45 gives 55 = 52 + 3, and 0x19 = 6 * 4 + 1 for the six places
        // 12 34 50. Fifteen digits are kept: a longer fraction is rounded, and a number with more
        // integer digits becomes fifteen nines.
        double value;
        std::vector<int> bytes; // leading bytes; the rest are 0
        double back;
    } cases[] = {
        {123.45, {55, 0x19, 0x12, 0x34, 0x50}, 123.45},
        {-123.45, {55, 0x99, 0x12, 0x34, 0x50}, -123.45},
        {0, {52, 0x01}, 0},
        {1, {53, 0x09, 0x10}, 1},
        {0.00125, {50, 0x11, 0x12, 0x50}, 0.00125},
        {1e20, {67, 0x41, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x90}, 999999999999999.0},
        {123456789012345678.0, {67, 0x41, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x90}, 999999999999999.0},
        {1234567.8901234567, {59, 0x41, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x60}, 1234567.89012346},
    };
    for (const auto& c : cases) {
        Byte packed[12];
        JQobjMDXTag::PackNumber(c.value, packed);
        std::vector<int> expected(12, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin());
        EXPECT_EQ(expected, std::vector<int>(packed, packed + 12)) << c.value;
        double back = 0;
        ASSERT_TRUE(JQobjMDXTag::UnpackNumber(packed, back));
        // The tolerance is relative, so zero has to come back exactly.
        EXPECT_NEAR(c.back, back, std::fabs(c.back) * 1e-15) << c.value;
    }
    // 0x19 announces six digit places, and the A among them is no decimal digit, so unpacking must
    // report failure.
    const Byte damaged[12] = {55, 0x19, 0x1A, 0x34};
    double value = 0;
    EXPECT_FALSE(JQobjMDXTag::UnpackNumber(damaged, value));
}

TEST_F(MdxIndex, HeaderAndTagTableKeepTagsInNameOrder)
{
    // The tags are added out of order, one in lower case and one name twice, so sorting,
    // upper-casing and replacing all show in the table read below.
    MakeMdxTable("h", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}}, {},
                 {{"SUMS", "SUM", nullptr, false, true},
                  {"names", "NAME", nullptr, true, false},
                  {"DAYS", "DAY", "SUM > 0", false, true},
                  {"SUMS", "SUM+1", nullptr, false, true}});
    const String f = ReadFile("h.mdx");
    EXPECT_EQ(1, ReadFile("h.dbf")[28] & 1) << "a file of the table's name is its production index";
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(f[at]); };
    EXPECT_EQ(2, byte(0));
    EXPECT_EQ("h", String(f.c_str() + 4)) << "the table's bare name as it is";
    EXPECT_EQ(2u, byte(20));
    EXPECT_EQ(1024u, byte(22) | (byte(23) << 8));
    EXPECT_EQ(1, byte(24));
    EXPECT_EQ(48, byte(25));
    EXPECT_EQ(32, byte(26));
    EXPECT_EQ(3, byte(28)) << "the second SUMS replaced the first";
    EXPECT_EQ(f.size() / 512, GetLE32(f, 32)) << "next free block";
    // Entry 0 is no tag: its link byte starts the name-ordered chain, here at entry 1. The links
    // then run 1, 2, 3, and 0 ends them.
    EXPECT_EQ(1, byte(512 + 17));
    struct Entry {
        const char* name;
        char type;
        int next;
        // An entry is a 4-byte number and the key, rounded up to a multiple of 4: 10 + 4 gives 16.
        // A node has 1024 - 8 = 1016 bytes for entries, and one place stays free for the child
        // after the last key: 1016 / 12 is 84, so 83 keys.
        unsigned keyLength, maxKeys, entrySize, format;
        const char* key;
    } entries[] = {{"DAYS", 'D', 2, 8, 83, 12, 0x10, "DAY"},
                   {"NAMES", 'C', 3, 10, 62, 16, 0x58, "NAME"},
                   {"SUMS", 'N', 0, 12, 62, 16, 0x10, "SUM+1"}};
    for (int n = 1; n <= 3; ++n) {
        const Entry& e = entries[n - 1];
        const std::size_t at = 512 + 32 * n;
        EXPECT_EQ(String(e.name), String(f.c_str() + at + 4));
        EXPECT_EQ(e.next, byte(at + 17)) << e.name;
        EXPECT_EQ(2, byte(at + 19));
        EXPECT_EQ(e.type, f[at + 20]);
        const std::size_t header = GetLE32(f, at) * 512;
        EXPECT_EQ(e.type, f[header + 9]) << e.name;
        EXPECT_EQ(e.format, byte(header + 8)) << e.name;
        EXPECT_EQ(e.keyLength, byte(header + 12)) << e.name;
        EXPECT_EQ(e.maxKeys, byte(header + 14)) << e.name;
        EXPECT_EQ(e.entrySize, byte(header + 18)) << e.name;
        EXPECT_EQ(String(e.key), String(f.c_str() + header + 24));
        EXPECT_EQ(GetLE32(f, header), GetLE32(f, header + 248)) << "the empty root is the first block written";
    }
    const std::size_t days = GetLE32(f, 512 + 32) * 512;
    EXPECT_EQ(1, byte(days + 245));
    EXPECT_EQ("SUM > 0", String(f.c_str() + days + 762));
    // Deleting every tag leaves the header alone.
    {
        JQO_dBHandler table(Path("h.dbf"), true, false);
        JQobjMDXFile mdx(&table, Path("h.mdx"), false, false, false, true);
        ASSERT_EQ(3, mdx.TagCount());
        // Tag names are matched without regard to case, so the second call finds nothing left to
        // delete.
        EXPECT_TRUE(mdx.DeleteTag("sums"));
        EXPECT_FALSE(mdx.DeleteTag("SUMS"));
        EXPECT_TRUE(mdx.DeleteTag("DAYS"));
        EXPECT_TRUE(mdx.DeleteTag("NAMES"));
    }
    const String empty = ReadFile("h.mdx");
    // The tag table starts at 512 and has 48 entries of 32 bytes, which ends it at 2048. No block
    // of a deleted tag remains behind it.
    EXPECT_EQ(2048u, empty.size());
    EXPECT_EQ(0, empty[28]);
}

// The tag table ends where the first block after the header starts: entry 0
// and 47 tags fill it, so a 48th tag is refused instead of overwriting a tag
// header.
TEST_F(MdxIndex, TheTagTableHoldsFortySevenTags)
{
    MakeMdxTable("x", {{"NAME", 'C', 10, 0}}, {}, {});
    JQO_dBHandler table(Path("x.dbf"), true, false);
    JQobjMDXFile mdx(&table, Path("x.mdx"), false, false, false, true);
    for (int i = 1; i <= 47; ++i)
        ASSERT_EQ(1, mdx.AddTag(Format("T%.2d", i), "NAME", false, true, "")) << i;
    EXPECT_EQ(0, mdx.AddTag("T48", "NAME", false, true, ""));
    EXPECT_EQ(47, mdx.TagCount());
    EXPECT_EQ(1, mdx.AddTag("T01", "UPPER(NAME)", false, true, "")) << "a tag of a name in use is replaced";
    EXPECT_EQ(47, mdx.TagCount());
}

// A key changed in place rewrites a node only; the header's change date
// follows it all the same.
TEST_F(MdxIndex, ANodeWrittenDatesTheHeader)
{
    MakeMdxTable("d", {{"NAME", 'C', 10, 0}}, {" a         ", " b         "}, {{"N", "NAME", nullptr, false, true}});
    String bytes = ReadFile("d.mdx");
    const std::size_t size = bytes.size();
    // An old date is planted, since a date left from building the file could otherwise pass for
    // one written by the edit.
    bytes[1] = 90, bytes[2] = 1, bytes[3] = 1;
    WriteFile("d.mdx", bytes);
    {
        auto table = OpenMdx("d", "N");
        table->GotoRecord(1);
        // Both keys sit in a single node, so moving this one behind "b" needs no new block.
        table->PutTextByName("NAME", "c");
        table->WriteRecordAt(1);
    }
    const String f = ReadFile("d.mdx");
    ASSERT_EQ(size, f.size()) << "the change took no block";
    Word year = 0, month = 0, day = 0;
    DBFDate().JulianToDate(DBFDate().TodayJulian(), year, month, day);
    EXPECT_EQ((std::vector<int>{year % 100, month, day}),
              (std::vector<int>{static_cast<Byte>(f[1]), static_cast<Byte>(f[2]), static_cast<Byte>(f[3])}));
}

// Every node of a tag is written linked to the one written before it; the
// chain from the tag's last block back to its first holds the whole tree,
// however the builder balanced the tree's right edge.
TEST_F(MdxIndex, TheBlockChainHoldsEveryNodeOfTheTree)
{
    auto le32 = [](const String& bytes, std::size_t at) {
        // Each char goes through Byte so that values above 127 are not sign-extended, and the top
        // byte is shifted unsigned because it could overflow an int.
        return static_cast<Integer>(static_cast<Byte>(bytes[at]) | static_cast<Byte>(bytes[at + 1]) << 8 |
                                    static_cast<Byte>(bytes[at + 2]) << 16 |
                                    static_cast<Cardinal>(static_cast<Byte>(bytes[at + 3])) << 24);
    };
    // Keys of 100 characters: eight to a leaf, nine children to an interior node.
    for (int count = 70; count <= 90; ++count) {
        // Nine leaves of eight keys hold 72, so the counts from 70 to 90 cross the point where one
        // interior node no longer suffices.
        std::vector<String> records;
        // One blank for the deletion flag, then "K", four digits and 95 blanks for the
        // 100-character field. The zero padding makes key order the same as record order.
        for (int i = 1; i <= count; ++i)
            records.push_back(Format(" K%.4d", i) + String(95, ' '));
        MakeMdxTable("c", {{"NAME", 'C', 100, 0}}, records, {{"K", "NAME", nullptr, false, true}});
        const String bytes = ReadFile("c.mdx");
        auto fits = [&](Integer block) {
            // A node spans two blocks and must lie wholly inside the file, or the reads that
            // follow would run past the string.
            return block > 0 && static_cast<std::size_t>(block) * 512 + 1024 <= bytes.size();
        };
        const Integer header = le32(bytes, 512 + 32);
        ASSERT_TRUE(fits(header));
        const std::size_t tagAt = static_cast<std::size_t>(header) * 512;
        const Integer root = le32(bytes, tagAt), first = le32(bytes, tagAt + 248);
        // The entry size is a 16-bit field, so the upper half of the word read is masked off.
        const Integer lastWritten = le32(bytes, tagAt + 252), entrySize = le32(bytes, tagAt + 18) & 0xFFFF;
        ASSERT_EQ(entrySize, 104);

        std::set<Integer> chain;
        Integer last = 0;
        for (Integer block = lastWritten; block != 0; block = le32(bytes, static_cast<std::size_t>(block) * 512 + 4)) {
            ASSERT_TRUE(fits(block)) << count << ": link to block " << block;
            // A block met twice means a cycle, and without this stop the loop would not end.
            ASSERT_TRUE(chain.insert(block).second) << count << ": block " << block << " twice on the chain";
            last = block;
        }
        EXPECT_EQ(last, first) << count << ": the chain stops short of the first block";

        std::set<Integer> tree;
        std::vector<Integer> pending{root};
        while (!pending.empty()) {
            const Integer block = pending.back();
            pending.pop_back();
            ASSERT_TRUE(fits(block)) << count;
            tree.insert(block);
            const std::size_t at = static_cast<std::size_t>(block) * 512;
            const Integer n = le32(bytes, at);
            // Child numbers come every entrySize bytes after the node's 8-byte start. With 8 keys
            // of 104 bytes the ninth child is at 8 + 8 * 104 = 840, still inside the node.
            const auto child = [&](Integer i) { return le32(bytes, at + 8 + static_cast<std::size_t>(i * entrySize)); };
            if (child(n) != 0) // an interior node's rightmost child follows its keys
                for (Integer i = 0; i <= n; ++i)
                    pending.push_back(child(i));
        }
        // Comparing whole sets catches both faults: a tree node that the chain misses, and a
        // chained block that the tree no longer reaches.
        EXPECT_EQ(chain, tree) << count << " keys";
    }
}

} // namespace
