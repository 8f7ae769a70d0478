// The single-order ".ndx" index, what only it has: key encodings and sizes,
// the right edge of built trees, reindex, and files read in another reader.
// What all index formats share is run over each of them in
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
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"
#include "tests/dbase/IndexWalks.h"

namespace {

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
