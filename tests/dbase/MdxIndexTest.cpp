// The multiple-index ".mdx" file: the packed decimal keys, the tag table,
// the tree the builder writes and the one that appends, changes and
// deletions leave (read back node by node, apart from the engine's
// decoder), seeks, reindex and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

unsigned Le(const Byte* p, int n)
{
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Walks the nodes of the tag as they are in the file (through the page
// cache): counts and entries within the node, interior exactly when the
// pointer after the last key is set, every interior key the last key of its
// child, keys in the tag's order, all leaves at one depth. Numeric keys are
// unpacked and shown with two decimals.
IndexWalk WalkMdx(JQobjIndexFile& file, const String& tagName)
{
    IndexWalk walk;
    Byte h[1024];
    file.ReadPage(512, h, 512);
    unsigned header = 0;
    for (unsigned n = 1; n <= 47 && !header; ++n) {
        Byte table[2048];
        file.ReadPage(0, table, 2048);
        if (tagName == reinterpret_cast<const char*>(table + 512 + 32 * n + 4))
            header = Le(table + 512 + 32 * n, 4);
    }
    if (!header) {
        walk.Fault = "no tag " + tagName;
        return walk;
    }
    file.ReadPage(static_cast<Integer>(header) * 512, h, 1024);
    const unsigned root = Le(h, 4), keyLength = Le(h + 12, 2), max = Le(h + 14, 2), entry = Le(h + 18, 2);
    const char type = static_cast<char>(h[9]);
    const bool descending = (h[8] & 0x08) != 0;
    std::vector<double> numbers;
    auto keyOf = [&](const Byte* at, double* number) {
        if (type == 'C')
            return TrimRight(String(reinterpret_cast<const char*>(at), keyLength));
        double x = 0;
        if (type == 'D')
            std::memcpy(&x, at, 8);
        else
            JQobjMDXTag::UnpackNumber(at, x);
        if (number)
            *number = x;
        return FormatFixedText(x, 0, 2);
    };
    int leafDepth = -1;
    std::function<String(unsigned, int)> visit = [&](unsigned block, int depth) -> String {
        Byte p[1024];
        if (depth > 20 || block < 4 || !file.ReadPage(static_cast<Integer>(block) * 512, p, 1024)) {
            walk.Fault = Format("bad block %u", block);
            return String();
        }
        const unsigned n = Le(p, 4);
        if (n > max || 8 + (n + 1) * entry > 1024) {
            walk.Fault = Format("block %u holds %u keys", block, n);
            return String();
        }
        const bool leaf = Le(p + 8 + n * entry, 4) == 0;
        String last;
        if (leaf) {
            if (leafDepth >= 0 && leafDepth != depth)
                walk.Fault = "leaves at different depths";
            leafDepth = depth;
            for (unsigned i = 0; i < n; ++i) {
                const Byte* at = p + 8 + i * entry;
                double x = 0;
                last = keyOf(at + 4, &x);
                numbers.push_back(x);
                walk.Keys.push_back({last, static_cast<Integer>(Le(at, 4))});
            }
            return last;
        }
        for (unsigned i = 0; i <= n && walk.Fault.empty(); ++i) {
            const Byte* at = p + 8 + i * entry;
            last = visit(Le(at, 4), depth + 1);
            if (i < n && last != keyOf(at + 4, nullptr))
                walk.Fault = Format("block %u: key %u is not the last of its child", block, i);
        }
        return last;
    };
    visit(root, 0);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 1; i < walk.Keys.size() && walk.Fault.empty(); ++i) {
        const int r = type == 'C' ? walk.Keys[i - 1].first.compare(walk.Keys[i].first)
                                  : (numbers[i - 1] < numbers[i] ? -1 : numbers[i - 1] > numbers[i]);
        if (descending ? r < 0 : r > 0)
            walk.Fault = Format("keys out of order at %d", static_cast<int>(i));
    }
    return walk;
}

class MdxIndex : public IndexFolder {
protected:
    void MakeMdxTable(const String& name, const std::vector<DbfFieldSpec>& fields, const std::vector<String>& records,
                      const std::vector<TagDef>& tags)
    {
        WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
        JQO_dBHandler table(Path(name + ".dbf"), true, false);
        JQobjMDXFile mdx(&table, Path(name + ".mdx"), true, true, false, true);
        for (const auto& t : tags)
            ASSERT_EQ(1, mdx.AddTag(t.name, t.key, t.unique, t.ascending, t.condition ? t.condition : ""));
    }
    std::unique_ptr<JQO_dBHandler> OpenMdx(const String& name, const String& tag)
    {
        auto table = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, false);
        EXPECT_EQ(0, table->OpenIndexFile(name + ".mdx"));
        table->SelectTag(tag, false);
        return table;
    }
};

TEST_F(MdxIndex, NumbersPackAsDecimalDigits)
{
    struct Case {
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
        EXPECT_NEAR(c.back, back, std::fabs(c.back) * 1e-15) << c.value;
    }
    const Byte damaged[12] = {55, 0x19, 0x1A, 0x34};
    double value = 0;
    EXPECT_FALSE(JQobjMDXTag::UnpackNumber(damaged, value));
}

TEST_F(MdxIndex, HeaderAndTagTableKeepTagsInNameOrder)
{
    MakeMdxTable("h", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}}, {},
                 {{"SUMS", "SUM", nullptr, false, true},
                  {"names", "NAME", nullptr, true, false},
                  {"DAYS", "DAY", "SUM > 0", false, true},
                  {"SUMS", "SUM+1", nullptr, false, true}});
    const String f = ReadFile("h.mdx");
    EXPECT_EQ(1, ReadFile("h.dbf")[28] & 1) << "a file of the table's name is its production index";
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(f[at]); };
    EXPECT_EQ(2, byte(0));
    EXPECT_EQ("H", String(f.c_str() + 4));
    EXPECT_EQ(2u, byte(20));
    EXPECT_EQ(1024u, byte(22) | (byte(23) << 8));
    EXPECT_EQ(1, byte(24));
    EXPECT_EQ(48, byte(25));
    EXPECT_EQ(32, byte(26));
    EXPECT_EQ(3, byte(28)) << "the second SUMS replaced the first";
    EXPECT_EQ(f.size() / 512, GetLE32(f, 32)) << "next free block";
    EXPECT_EQ(1, byte(512 + 17));
    struct Entry {
        const char* name;
        char type;
        int next;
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
        EXPECT_TRUE(mdx.DeleteTag("sums"));
        EXPECT_FALSE(mdx.DeleteTag("SUMS"));
        EXPECT_TRUE(mdx.DeleteTag("DAYS"));
        EXPECT_TRUE(mdx.DeleteTag("NAMES"));
    }
    const String empty = ReadFile("h.mdx");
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

TEST_F(MdxIndex, BuiltTagsHoldTheRecordsInKeyOrder)
{
    std::vector<String> records;
    for (int i = 0; i < 2000; ++i) {
        const String day =
            i % 97 == 0 ? String("        ") : DBFDate().JulianToDBFText(DBFDate().DBFTextToJulian("20240101") + (i * 37) % 900);
        records.push_back(Format(" K%.5d    ", (i * 7919) % 1500) + FormatFixedText((i % 50 - 25) * 1.5, 6, 1) + day);
    }
    MakeMdxTable("b", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}}, records,
                 {{"A", "NAME", nullptr, false, true}, {"U", "NAME", nullptr, true, true},
                  {"D", "NAME", nullptr, false, false}, {"F", "NAME", "RECNO() <= 700", false, true},
                  {"S", "SUM", nullptr, false, true}, {"SD", "SUM", nullptr, false, false},
                  {"T", "DAY", nullptr, false, true}});
    struct Case {
        const char* tag;
        const char* field;
        std::size_t keys;
    } cases[] = {{"A", "NAME", 2000}, {"U", "NAME", 1500}, {"D", "NAME", 2000}, {"F", "NAME", 700},
                 {"S", "SUM", 2000},  {"SD", "SUM", 2000}, {"T", "DAY", 2000}};
    auto table = OpenMdx("b", "A");
    for (const auto& c : cases) {
        const IndexWalk walk = WalkMdx(*table->IndexFileAt(1), c.tag);
        EXPECT_EQ("", walk.Fault) << c.tag;
        EXPECT_EQ(c.keys, walk.Keys.size()) << c.tag;
        EXPECT_GE(walk.Depth, 2) << c.tag;
        table->SelectTag(c.tag, false);
        std::vector<std::pair<String, Integer>> forwards, backwards;
        for (table->GotoRecord(grFirst); !table->AtEOF; table->GotoRecord(grNext))
            forwards.push_back({table->TextByName(c.field), table->RecordNumber});
        for (table->GotoRecord(grLast); !table->AtBOF; table->GotoRecord(grPrior))
            backwards.push_back({table->TextByName(c.field), table->RecordNumber});
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(c.keys, forwards.size()) << c.tag;
        EXPECT_TRUE(forwards == backwards) << c.tag;
    }
}

TEST_F(MdxIndex, RandomChangesKeepTheTreeEqualToAnOrderedModel)
{
    for (const bool ascending : {true, false}) {
        MakeMdxTable("m", {{"NAME", 'C', 40, 0}}, {}, {{"M", "NAME", "!DELETED()", false, ascending}});
        auto table = OpenMdx("m", "M");
        JQobjIndexFile* file = table->IndexFileAt(1);
        RunRandomChanges(*table, *file, ascending ? 29 : 31, 1500, [&] { return WalkMdx(*file, "M"); },
                         [&](const String& key) { Append(*table, {{"NAME", key}}); });
    }
}

TEST_F(MdxIndex, SeeksExactAndSoft)
{
    std::vector<String> records;
    for (int i = 1; i <= 500; ++i)
        records.push_back(Format(" K%.4d     ", i * 2) + FormatFixedText(i * 2.5 - 300, 8, 2));
    MakeMdxTable("s", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 8, 2}}, records,
                 {{"NAME", "NAME", nullptr, false, true}, {"SUM", "SUM", nullptr, false, true}});
    auto table = OpenMdx("s", "NAME");
    struct Case {
        const char* tag;
        const char* key;
        bool exact, soft;
        bool found;
        Integer record; // 0: at the end
    } cases[] = {
        {"NAME", "K0500", true, false, true, 250}, {"NAME", "K0501", true, false, false, 0},
        {"NAME", "K0501", true, true, false, 251},  {"NAME", "K05", false, false, true, 250},
        {"NAME", "K1001", true, true, false, 0},    {"NAME", "A", true, true, false, 1},
        {"SUM", "-50", true, false, true, 100},     {"SUM", "-49", true, true, false, 101},
        {"SUM", "950", true, false, true, 500},     {"SUM", "951", true, true, false, 0},
    };
    for (const auto& c : cases) {
        table->SelectTag(c.tag, false);
        table->ExactMatch = c.exact;
        table->SoftSeek = c.soft;
        EXPECT_EQ(c.found, table->SeekKey(c.key)) << c.key;
        if (c.record == 0)
            EXPECT_TRUE(table->AtEOF) << c.key;
        else
            EXPECT_EQ(c.record, table->RecordNumber) << c.key;
    }
}

TEST_F(MdxIndex, ReindexRebuildsEveryTag)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d     ", 300 - i) + FormatFixedText(i, 6, 0));
    MakeMdxTable("r", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 0}}, records,
                 {{"NAME", "NAME", nullptr, false, true}, {"SUM", "SUM", nullptr, false, false}});
    auto table = OpenMdx("r", "NAME");
    table->GotoRecord(1);
    table->PutTextByName("NAME", "99999");
    table->WriteRecordAt(1);
    table->Reindex();
    const IndexWalk names = WalkMdx(*table->IndexFileAt(1), "NAME");
    EXPECT_EQ("", names.Fault);
    ASSERT_EQ(300u, names.Keys.size());
    EXPECT_EQ(std::make_pair(String("00001"), Integer(300)), names.Keys.front());
    EXPECT_EQ(std::make_pair(String("99999"), Integer(1)), names.Keys.back());
    const IndexWalk sums = WalkMdx(*table->IndexFileAt(1), "SUM");
    EXPECT_EQ("", sums.Fault);
    ASSERT_EQ(300u, sums.Keys.size());
    EXPECT_EQ(std::make_pair(String("299.00"), Integer(300)), sums.Keys.front());
    table.reset();
    // Reindex of an empty table leaves each tag a whole empty root node.
    WriteFile("r.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 0}}, {}));
    OpenMdx("r", "NAME")->Reindex();
    EXPECT_EQ(2048u + 2 * (1024 + 1024), ReadFile("r.mdx").size());
    auto emptied = OpenMdx("r", "SUM");
    Append(*emptied, {{"NAME", "A"}, {"SUM", "5"}});
    Append(*emptied, {{"NAME", "B"}, {"SUM", "7"}});
    emptied->GotoRecord(grFirst);
    EXPECT_EQ(2, emptied->RecordNumber);
}

TEST_F(MdxIndex, DamagedFilesRaiseTheEngineErrorAndAreNotWritten)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    MakeMdxTable("t", {{"NAME", 'C', 10, 0}}, records, {{"NAME", "NAME", nullptr, false, true}});
    const String good = ReadFile("t.mdx");
    const unsigned header = GetLE32(good, 544) * 512;
    const unsigned root = GetLE32(good, header) * 512;
    ExpectDamageRefused("t.mdx", "NAME", {
        {"block size", [](String& f) { f[22] = 1; }, 0},
        {"tags in use beyond the table", [](String& f) { f[28] = 60; }, 0},
        {"tag header past the end", [](String& f) { PutLE32(f, 544, 0x100000); }, 544},
        {"tag header inside the file header", [](String& f) { PutLE32(f, 544, 2); }, 544},
        {"key type", [header](String& f) { f[header + 9] = 'X'; }, header},
        {"entry shorter than the key", [header](String& f) { f[header + 18] = 8; }, header},
        {"root past the end", [header](String& f) { PutLE32(f, header, 0x100000); }, header},
        {"key count beyond the node", [root](String& f) { f[root] = 90; }, root},
        {"child past the end", [root](String& f) { PutLE32(f, root + 8, 0x00FFFFFF); }, root},
        {"child is the node itself", [root](String& f) { PutLE32(f, root + 8, root / 512); }, root},
    });
}

// A file the engine wrote, and then changed through its trees, read in
// order in an independent reader (which writes no ".mdx" files of its own).
TEST_F(MdxIndex, FilesOfTheEngineReadInOrderInAnotherReader)
{
    std::vector<String> records;
    auto sum = [](int i) { return FormatFixedText((i - 150) * 1.5, 10, 2); };
    for (int i = 1; i <= 300; ++i)
        records.push_back(Format(" K%.4d     ", (i * 7) % 300) + sum(i));
    MakeMdxTable("t", {{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 10, 2}}, records,
                 {{"NAMES", "NAME", nullptr, false, true}, {"SUMS", "SUMMA", nullptr, false, true}});
    {
        auto table = OpenMdx("t", "NAMES");
        Append(*table, {{"NAME", "K0150"}, {"SUMMA", "-1000"}});
        table->GotoRecord(2);
        table->PutValueTextByName("NAME", "K9999");
        table->WriteRecordAt(2);
    }
    std::vector<String> expectedNames, expectedSums;
    for (int i = 1; i <= 301; ++i) {
        expectedNames.push_back(
            Format("%s %d", i == 301 ? String("K0150") : (i == 2 ? String("K9999") : Format("K%.4d", (i * 7) % 300)), i));
        expectedSums.push_back(Format("%s %d", i == 301 ? String("-1000.00") : Trim(sum(i)), i));
    }
    expectedNames.push_back("OK");
    expectedSums.push_back("OK");
    // Equal keys of a file that is not record-ordered come in any order.
    auto sorted = [](std::vector<String> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<String> names = RunHostReader(Path(""), "index_cross.pl", "names", "t.mdx C NAMES");
    EXPECT_EQ(sorted(expectedNames), sorted(names));
    std::vector<String> sums = RunHostReader(Path(""), "index_cross.pl", "sums", "t.mdx P SUMS");
    EXPECT_EQ(sorted(expectedSums), sorted(sums));
    std::vector<double> order;
    for (const String& line : sums)
        if (line != "OK")
            order.push_back(std::stod(line.substr(0, line.find(' '))));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

} // namespace
