// The single-order ".ndx" index: key encodings, sizes, the tree the builder
// writes and the one that appends, changes and deletions leave (read back
// block by block, apart from the engine's decoder), seeks, reindex and
// damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_ndx.h"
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

// Walks the blocks as they are in the file (through the index's page
// cache): counts and entries within the block, child 0 exactly in leaves,
// every interior key the last key of its child, keys ascending, all leaves
// at one depth. Numeric keys are shown with two decimals.
IndexWalk WalkNdx(JQobjIndexFile& file)
{
    IndexWalk walk;
    Byte h[512];
    file.ReadPage(0, h, 512);
    const unsigned root = Le(h, 4), keyLength = Le(h + 12, 2), max = Le(h + 14, 2), entry = Le(h + 18, 2);
    const bool numeric = Le(h + 16, 2) == 1;
    std::vector<double> numbers;
    auto keyOf = [&](const Byte* at) {
        if (!numeric)
            return TrimRight(String(reinterpret_cast<const char*>(at), keyLength));
        double x;
        std::memcpy(&x, at, 8);
        return FormatFixedText(x, 0, 2);
    };
    int leafDepth = -1;
    std::function<String(unsigned, int)> visit = [&](unsigned block, int depth) -> String {
        Byte p[512];
        if (depth > 20 || block == 0 || !file.ReadPage(static_cast<Integer>(block) * 512, p, 512)) {
            walk.Fault = Format("bad block %u", block);
            return String();
        }
        const unsigned n = Le(p, 4);
        const bool leaf = Le(p + 4, 4) == 0;
        if (n > max || 4 + (leaf ? n : n + 1) * entry > 512) {
            walk.Fault = Format("block %u holds %u keys", block, n);
            return String();
        }
        String last;
        if (leaf) {
            if (leafDepth >= 0 && leafDepth != depth)
                walk.Fault = "leaves at different depths";
            leafDepth = depth;
            for (unsigned i = 0; i < n; ++i) {
                const Byte* at = p + 4 + i * entry;
                if (Le(at, 4) != 0)
                    walk.Fault = Format("leaf %u has a child", block);
                last = keyOf(at + 8);
                walk.Keys.push_back({last, static_cast<Integer>(Le(at + 4, 4))});
                if (numeric) {
                    double x;
                    std::memcpy(&x, at + 8, 8);
                    numbers.push_back(x);
                }
            }
            return last;
        }
        for (unsigned i = 0; i <= n && walk.Fault.empty(); ++i) {
            const Byte* at = p + 4 + i * entry;
            last = visit(Le(at, 4), depth + 1);
            if (i < n && last != keyOf(at + 8))
                walk.Fault = Format("block %u: key %u is not the last of its child", block, i);
        }
        return last;
    };
    visit(root, 0);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 1; i < walk.Keys.size() && walk.Fault.empty(); ++i)
        if (numeric ? numbers[i - 1] > numbers[i] : walk.Keys[i - 1].first > walk.Keys[i].first)
            walk.Fault = Format("keys out of order at %d", static_cast<int>(i));
    return walk;
}

class NdxIndex : public IndexFolder {
protected:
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
        double number; // numeric and date keys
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
        ASSERT_EQ(1, file.AddTag("K", c.expression, false, true, ""));
        JQobjIndexKeyData key;
        c.value(key);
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

TEST_F(NdxIndex, BuiltTagsHoldTheRecordsInAscendingKeyOrder)
{
    std::vector<String> records;
    for (int i = 0; i < 2000; ++i) {
        const String day =
            i % 97 == 0 ? String("        ") : DBFDate().JulianToDBFText(DBFDate().DBFTextToJulian("20240101") + (i * 37) % 900);
        records.push_back(Format(" K%.5d    ", (i * 7919) % 1500) + FormatFixedText((i % 50 - 25) * 1.5, 6, 1) + day);
    }
    const std::vector<DbfFieldSpec> fields{{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}};
    struct Case {
        const char* name;
        const char* key;
        bool unique, ascending;
        std::size_t keys;
    } cases[] = {{"a", "NAME", false, true, 2000}, {"u", "NAME", true, true, 1500},
                 {"d", "NAME", false, false, 2000}, {"s", "SUM", false, true, 2000}, {"t", "DAY", false, true, 2000}};
    for (const auto& c : cases) {
        WriteFile(String(c.name) + ".dbf", MakeDbf(0x03, fields, records));
        {
            JQO_dBHandler table(Path(String(c.name) + ".dbf"), true, false);
            JQobjNDXFile ndx(&table, Path(String(c.name) + ".ndx"), true, true, false, true);
            ASSERT_EQ(1, ndx.AddTag(c.name, c.key, c.unique, c.ascending, ""));
            const IndexWalk walk = WalkNdx(ndx);
            EXPECT_EQ("", walk.Fault) << c.name;
            EXPECT_EQ(c.keys, walk.Keys.size()) << c.name;
            EXPECT_GE(walk.Depth, 2) << c.name;
        }
        auto table = OpenNdx(c.name);
        std::vector<std::pair<String, Integer>> forwards, backwards;
        for (table->GotoRecord(grFirst); !table->AtEOF; table->GotoRecord(grNext))
            forwards.push_back({table->TextByName(c.key), table->RecordNumber});
        for (table->GotoRecord(grLast); !table->AtBOF; table->GotoRecord(grPrior))
            backwards.push_back({table->TextByName(c.key), table->RecordNumber});
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(c.keys, forwards.size()) << c.name;
        EXPECT_TRUE(forwards == backwards) << c.name;
        for (std::size_t i = 1; i < forwards.size(); ++i) {
            const String& a = forwards[i - 1].first;
            const String& b = forwards[i].first;
            // Empty dates sort after every real one; a descending request is still ascending.
            const bool ordered = String(c.key) == "SUM" ? std::stod(a) <= std::stod(b)
                                 : String(c.key) == "DAY" ? (Trim(b).empty() || (!Trim(a).empty() && a <= b))
                                                          : a <= b;
            ASSERT_TRUE(ordered) << c.name << " at " << i << ": " << a << " " << b;
        }
    }
}

// The builder leaves no interior block without keys at the right edge
// (some readers skip the keys under such a block), whatever the key count.
TEST_F(NdxIndex, BuiltTreesHaveNoInteriorBlockWithoutKeys)
{
    // 25 keys a block for this key: 626 to 650 keys end with a lone
    // interior entry unless the builder balances the right edge.
    for (const int count : {1, 24, 25, 26, 626, 640, 650, 651, 1260}) {
        std::vector<String> records;
        for (int i = 0; i < count; ++i)
            records.push_back(Format(" K%.5d", i));
        MakeNdxTable("b", {{"NAME", 'C', 10, 0}}, records, "NAME");
        const String file = ReadFile("b.ndx");
        const auto le = [&](std::size_t at) { return GetLE32(file, at); };
        const unsigned entry = le(18) & 0xFFFF;
        String fault;
        std::function<void(unsigned, int)> visit = [&](unsigned block, int depth) {
            const std::size_t at = static_cast<std::size_t>(block) * 512;
            if (depth > 20 || block == 0 || at + 512 > file.size()) {
                fault = Format("bad block %u", block);
                return;
            }
            const unsigned n = le(at);
            if (le(at + 4) == 0)
                return; // a leaf
            if (n == 0)
                fault = Format("interior block %u without keys", block);
            for (unsigned i = 0; i <= n && fault.empty(); ++i)
                visit(le(at + 4 + i * entry), depth + 1);
        };
        visit(le(0), 0);
        EXPECT_EQ("", fault) << count << " keys";
        JQO_dBHandler table(Path("b.dbf"), true, false);
        JQobjNDXFile ndx(&table, Path("b.ndx"), false, false, false, true);
        const IndexWalk walk = WalkNdx(ndx);
        EXPECT_EQ("", walk.Fault) << count;
        EXPECT_EQ(static_cast<std::size_t>(count), walk.Keys.size());
    }
}

TEST_F(NdxIndex, RandomChangesKeepTheTreeEqualToAnOrderedModel)
{
    MakeNdxTable("m", {{"NAME", 'C', 40, 0}}, {}, "NAME");
    auto table = OpenNdx("m");
    JQobjIndexFile* file = table->IndexFileAt(1);
    // The format has no FOR condition: deleted records stay in the tag, so
    // the model's tag is kept by a condition of the table instead.
    table->UseDeleted = false;
    RunRandomChanges(*table, *file, 23, 1500, [&] {
        IndexWalk walk = WalkNdx(*file);
        // Keys of deleted records are in the file; the model counts live ones.
        std::vector<std::pair<String, Integer>> live;
        for (const auto& k : walk.Keys) {
            table->GotoRecord(k.second);
            if (!table->IsDeleted())
                live.push_back(k);
        }
        walk.Keys = live;
        return walk;
    }, [&](const String& key) { Append(*table, {{"NAME", key}}); });
}

TEST_F(NdxIndex, SeeksExactAndSoft)
{
    std::vector<String> records;
    for (int i = 1; i <= 500; ++i)
        records.push_back(Format(" K%.4d     ", i * 2) + FormatFixedText(i * 2.5, 8, 2));
    MakeNdxTable("s", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 8, 2}}, records, "NAME");
    auto table = OpenNdx("s");
    struct Case {
        const char* key;
        bool exact, soft;
        bool found;
        Integer record; // 0: at the end
    } cases[] = {
        {"K0500", true, false, true, 250},  {"K0501", true, false, false, 0}, {"K0501", true, true, false, 251},
        {"K05", false, false, true, 250},   {"K1001", true, true, false, 0},  {"A", true, true, false, 1},
        {"K1000", true, false, true, 500},
    };
    for (const auto& c : cases) {
        table->ExactMatch = c.exact;
        table->SoftSeek = c.soft;
        EXPECT_EQ(c.found, table->SeekKey(c.key)) << c.key;
        if (c.record == 0)
            EXPECT_TRUE(table->AtEOF) << c.key;
        else
            EXPECT_EQ(c.record, table->RecordNumber) << c.key;
    }
    MakeNdxTable("n", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 8, 2}}, records, "SUM");
    auto numeric = OpenNdx("n");
    numeric->ExactMatch = true;
    numeric->SoftSeek = true;
    EXPECT_TRUE(numeric->SeekKey("250"));
    EXPECT_EQ(100, numeric->RecordNumber);
    EXPECT_FALSE(numeric->SeekKey("251"));
    EXPECT_EQ(101, numeric->RecordNumber);
}

TEST_F(NdxIndex, ReindexRebuildsFromTheTable)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", 300 - i));
    MakeNdxTable("r", {{"NAME", 'C', 10, 0}}, records, "NAME");
    {
        auto table = OpenNdx("r");
        table->GotoRecord(1);
        table->PutTextByName("NAME", "99999");
        table->WriteRecordAt(1);
        table->Reindex();
        const IndexWalk walk = WalkNdx(*table->IndexFileAt(1));
        EXPECT_EQ("", walk.Fault);
        ASSERT_EQ(300u, walk.Keys.size());
        EXPECT_EQ(std::make_pair(String("00001"), Integer(300)), walk.Keys.front());
        EXPECT_EQ(std::make_pair(String("99999"), Integer(1)), walk.Keys.back());
    }
    const String file = ReadFile("r.ndx");
    EXPECT_EQ(file.size() / 512, GetLE32(file, 4)) << "next free block";
    WriteFile("r.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {}));
    OpenNdx("r")->Reindex();
    const String empty = ReadFile("r.ndx");
    EXPECT_EQ(1024u, empty.size());
    EXPECT_EQ(1u, GetLE32(empty, 0));
    EXPECT_EQ(2u, GetLE32(empty, 4));
}

TEST_F(NdxIndex, DamagedFilesRaiseTheEngineErrorAndAreNotWritten)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    MakeNdxTable("t", {{"NAME", 'C', 10, 0}}, records, "NAME");
    const String good = ReadFile("t.ndx");
    const unsigned root = GetLE32(good, 0) * 512;
    ExpectDamageRefused("t.ndx", "T", {
        {"root block 0", [](String& f) { PutLE32(f, 0, 0); }, 0},
        {"root past the end", [](String& f) { PutLE32(f, 0, 5000); }, 0},
        {"key length 0", [](String& f) { f[12] = 0; }, 0},
        {"entry shorter than the key", [](String& f) { f[18] = 12; }, 0},
        {"maximum keys beyond the block", [](String& f) { f[14] = 60; }, 0},
        {"numeric type with a long key", [](String& f) { f[16] = 1; }, 0},
        {"key count beyond the block", [root](String& f) { f[root] = 60; }, root},
        {"child past the end", [root](String& f) { PutLE32(f, root + 4, 0x00FFFFFF); }, root},
        {"child is the node itself", [root](String& f) { PutLE32(f, root + 4, root / 512); }, root},
    });
}

// Files the engine wrote, and then changed through its tree, read in order
// in an independent reader (which writes no ".ndx" files of its own).
TEST_F(NdxIndex, FilesOfTheEngineReadInOrderInAnotherReader)
{
    std::vector<String> records;
    auto sum = [](int i) { return FormatFixedText((i - 150) * 1.5, 10, 2); };
    for (int i = 1; i <= 300; ++i)
        records.push_back(Format(" K%.4d     ", (i * 7) % 300) + sum(i));
    WriteFile("t.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 10, 2}}, records));
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjNDXFile names(&table, Path("names.ndx"), true, true, false, true);
        ASSERT_EQ(1, names.AddTag("NAMES", "NAME", false, true, ""));
        JQobjNDXFile sums(&table, Path("sums.ndx"), true, true, false, true);
        ASSERT_EQ(1, sums.AddTag("SUMS", "SUMMA", false, true, ""));
    }
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFiles("names.ndx;sums.ndx", "NAMES"));
        Append(table, {{"NAME", "K0150"}, {"SUMMA", "-1000"}});
        table.GotoRecord(2);
        table.PutValueTextByName("NAME", "K9999");
        table.WriteRecordAt(2);
    }
    std::vector<String> expectedNames, expectedSums;
    for (int i = 1; i <= 301; ++i) {
        expectedNames.push_back(
            Format("%s %d", i == 301 ? String("K0150") : (i == 2 ? String("K9999") : Format("K%.4d", (i * 7) % 300)), i));
        expectedSums.push_back(Format("%s %d", i == 301 ? String("-1000.00") : Trim(sum(i)), i));
    }
    expectedNames.push_back("OK");
    expectedSums.push_back("OK");
    // Equal keys of a file that is not record-ordered come in any order; the
    // order itself is checked by the lookups and the engine's own walks.
    auto sorted = [](std::vector<String> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<String> names = RunHostReader(Path(""), "index_cross.pl", "names", "names.ndx C - K0150");
    ASSERT_FALSE(names.empty());
    const String find = names.size() >= 2 ? names[names.size() - 2] : String();
    EXPECT_EQ("FIND K0150 150", find);
    names.erase(names.end() - 2);
    EXPECT_EQ(sorted(expectedNames), sorted(names));
    std::vector<String> sums = RunHostReader(Path(""), "index_cross.pl", "sums", "sums.ndx N -");
    EXPECT_EQ(sorted(expectedSums), sorted(sums));
    std::vector<double> order;
    for (const String& line : sums)
        if (line != "OK")
            order.push_back(std::stod(line.substr(0, line.find(' '))));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

} // namespace
