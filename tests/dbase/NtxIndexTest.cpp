// The single-order ".ntx" index: key encodings, page sizes, the tree the
// builder writes and the one that appends, changes and deletions leave
// (read back page by page, apart from the engine's decoder), seeks,
// reindex and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_ntx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

// Walks the pages as they are in the file (through the index's page cache):
// counts within the page's maximum, item offsets inside the page, child 0
// exactly in leaves, keys in order, all leaves at one depth.
IndexWalk WalkNtx(JQobjIndexFile& file)
{
    IndexWalk walk;
    Byte h[1024];
    file.ReadPage(0, h, 1024);
    auto le = [](const Byte* p, int n) {
        unsigned v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    };
    const unsigned root = le(h + 4, 4), entry = le(h + 12, 2), keyLength = le(h + 14, 2), max = le(h + 18, 2);
    const bool descending = h[280] == 1;
    int leafDepth = -1;
    std::function<void(unsigned, int)> visit = [&](unsigned page, int depth) {
        if (depth > 20 || page % 1024 != 0 || page == 0) {
            walk.Fault = Format("bad page %u", page);
            return;
        }
        Byte p[1024];
        if (!file.ReadPage(static_cast<Integer>(page), p, 1024)) {
            walk.Fault = Format("page %u unreadable", page);
            return;
        }
        const unsigned n = le(p, 2);
        if (n > max)
            walk.Fault = Format("page %u holds %u keys", page, n);
        auto item = [&](unsigned slot) { return p + le(p + 2 + 2 * slot, 2); };
        const bool leaf = le(item(0), 4) == 0;
        if (leaf) {
            if (leafDepth >= 0 && leafDepth != depth)
                walk.Fault = "leaves at different depths";
            leafDepth = depth;
        }
        for (unsigned i = 0; i <= n && walk.Fault.empty(); ++i) {
            if (le(p + 2 + 2 * i, 2) + entry > 1024) {
                walk.Fault = Format("page %u: item %u outside", page, i);
                return;
            }
            const Byte* it = item(i);
            if (!leaf)
                visit(le(it, 4), depth + 1);
            else if (i < n && le(it, 4) != 0)
                walk.Fault = Format("leaf %u has a child", page);
            if (i < n)
                walk.Keys.push_back({TrimRight(String(reinterpret_cast<const char*>(it + 8), keyLength)),
                                     static_cast<Integer>(le(it + 4, 4))});
        }
    };
    visit(root, 0);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 1; i < walk.Keys.size() && walk.Fault.empty(); ++i)
        if (descending ? walk.Keys[i - 1].first < walk.Keys[i].first : walk.Keys[i - 1].first > walk.Keys[i].first)
            walk.Fault = Format("keys out of order at %d", static_cast<int>(i));
    return walk;
}

class NtxIndex : public IndexFolder {
protected:
    // A table of the fields and records with an ".ntx" file of the same name.
    void MakeNtxTable(const String& name, const std::vector<DbfFieldSpec>& fields, const std::vector<String>& records,
                      const char* key, bool unique = false, bool ascending = true, const char* condition = "")
    {
        WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
        JQO_dBHandler table(Path(name + ".dbf"), true, false);
        JQobjNTXFile ntx(&table, Path(name + ".ntx"), true, true, false, true);
        ASSERT_EQ(1, ntx.AddTag(name, key, unique, ascending, condition));
    }
    std::unique_ptr<JQO_dBHandler> OpenNtx(const String& name)
    {
        auto table = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, false);
        EXPECT_EQ(0, table->OpenIndexFile(name + ".ntx"));
        table->SelectTag(name, false);
        return table;
    }
    static std::vector<Integer> Order(JQO_dBHandler& table)
    {
        std::vector<Integer> order;
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            order.push_back(table.RecordNumber);
        return order;
    }
};

TEST_F(NtxIndex, KeysOfEveryTypeAreStoredAsText)
{
    WriteFile("k.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}}, {}));
    JQO_dBHandler table(Path("k.dbf"), true, false);
    JQobjNTXFile file(&table, Path("k.ntx"), true, true, false, true);
    const Integer may2024 = DBFDate().DBFTextToJulian("20240531");
    struct Case {
        const char* expression;
        std::function<void(JQobjIndexKeyData&)> value;
        const char* stored;
    } cases[] = {
        {"NAME", [](JQobjIndexKeyData& k) { k.SetString("Иванов    "); }, "Иванов"},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetFloat(12.5); }, "0012.5"},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetFloat(-12.5); }, ",,+*.'"},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetFloat(0); }, "0000.0"},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetFloat(-999.94); }, ",###.#"},
        {"SUM", [](JQobjIndexKeyData& k) { k.SetString("7.25"); }, "0007.3"}, // a seek text, rounded half up
        {"SUM*2", [](JQobjIndexKeyData& k) { k.SetFloat(3.14159); }, "0000000000003.1416"},
        {"DATE()", [&](JQobjIndexKeyData& k) { k.SetDate(may2024); }, "20240531"},
        {"DATE()", [](JQobjIndexKeyData& k) { k.SetDate(0); }, ""}, // eight blanks, trimmed here
        {"DATE()", [](JQobjIndexKeyData& k) { k.SetString("20240101"); }, "20240101"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(1, file.AddTag("K", c.expression, false, true, ""));
        JQobjIndexKeyData key;
        c.value(key);
        file.Tag()->ToIndexForm(&key, true);
        EXPECT_EQ(String(c.stored), key.AsString()) << c.expression;
        EXPECT_EQ(kvCharacter, key.Kind);
    }
    // Negative values sort below positive ones, larger magnitudes first.
    ASSERT_EQ(1, file.AddTag("K", "SUM", false, true, ""));
    std::vector<double> values{-100, -12.5, -1, 0, 1, 12.5, 100};
    String previous;
    for (double v : values) {
        JQobjIndexKeyData key;
        key.SetFloat(v);
        file.Tag()->ToIndexForm(&key, true);
        EXPECT_LT(previous, key.AsString()) << v;
        previous = key.AsString();
    }
}

TEST_F(NtxIndex, HeaderAndSizesFollowTheKey)
{
    MakeNtxTable("h", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}}, {}, "NAME", true, false);
    const String ntx = ReadFile("h.ntx");
    ASSERT_EQ(2048u, ntx.size()) << "a header and an empty root page";
    struct Field {
        std::size_t at, size;
        unsigned value;
    } fields[] = {{0, 2, 6}, {2, 2, 1}, {4, 4, 1024}, {8, 4, 0}, {12, 2, 18}, {14, 2, 10},
                  {16, 2, 0}, {18, 2, 50}, {20, 2, 25}, {278, 1, 1}, {279, 1, 0}, {280, 1, 1}};
    for (const auto& f : fields) {
        unsigned v = 0;
        for (std::size_t i = f.size; i-- > 0;)
            v = (v << 8) | static_cast<unsigned char>(ntx[f.at + i]);
        EXPECT_EQ(f.value, v) << "offset " << f.at;
    }
    EXPECT_EQ("NAME", String(ntx.c_str() + 22));
    // The empty root: no keys, fresh item offsets at 2 x 50 + 4 + i x 18.
    EXPECT_EQ(0, ntx[1024] | ntx[1025]);
    for (unsigned i = 0; i <= 50; ++i)
        EXPECT_EQ(104 + i * 18, static_cast<unsigned char>(ntx[1026 + 2 * i]) |
                                    (static_cast<unsigned char>(ntx[1027 + 2 * i]) << 8));
    // A FOR condition gives signature 7 and its text at 282.
    MakeNtxTable("f", {{"NAME", 'C', 10, 0}}, {}, "NAME", false, true, "NAME > 'B'");
    const String withFor = ReadFile("f.ntx");
    EXPECT_EQ(7, withFor[0]);
    EXPECT_EQ("NAME > 'B'", String(withFor.c_str() + 282));
    // A numeric key takes width and decimals from the field its expression names.
    MakeNtxTable("n", {{"SUM", 'N', 6, 1}}, {}, "SUM");
    const String numeric = ReadFile("n.ntx");
    EXPECT_EQ(6, numeric[14]);
    EXPECT_EQ(1, numeric[16]);
}

TEST_F(NtxIndex, BuiltTagsHoldTheRecordsInKeyOrder)
{
    std::vector<String> records;
    for (int i = 0; i < 2000; ++i)
        records.push_back(Format(" K%.5d    ", (i * 7919) % 1500) + FormatFixedText((i % 50 - 25) * 1.5, 6, 1));
    const std::vector<DbfFieldSpec> fields{{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}};
    struct Case {
        const char* name;
        const char* key;
        bool unique, ascending;
        const char* condition;
        std::size_t keys;
    } cases[] = {{"a", "NAME", false, true, "", 2000}, {"u", "NAME", true, true, "", 1500},
                 {"d", "NAME", false, false, "", 2000}, {"f", "NAME", false, true, "RECNO() <= 700", 700},
                 {"s", "SUM", false, true, "", 2000}};
    for (const auto& c : cases) {
        WriteFile(String(c.name) + ".dbf", MakeDbf(0x03, fields, records));
        {
            JQO_dBHandler table(Path(String(c.name) + ".dbf"), true, false);
            JQobjNTXFile ntx(&table, Path(String(c.name) + ".ntx"), true, true, false, true);
            ASSERT_EQ(1, ntx.AddTag(c.name, c.key, c.unique, c.ascending, c.condition));
            const IndexWalk walk = WalkNtx(ntx);
            EXPECT_EQ("", walk.Fault) << c.name;
            EXPECT_EQ(c.keys, walk.Keys.size()) << c.name;
            EXPECT_GE(walk.Depth, 2) << c.name;
        }
        auto table = OpenNtx(c.name);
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
            const bool ordered = String(c.key) == "SUM" ? std::stod(a) <= std::stod(b) : (c.ascending ? a <= b : a >= b);
            ASSERT_TRUE(ordered) << c.name << " at " << i;
        }
    }
}

// Appends, key changes and deletions against an ordered model: after every
// step the pages hold exactly the model's keys in order.
TEST_F(NtxIndex, RandomChangesKeepTheTreeEqualToAnOrderedModel)
{
    for (const bool ascending : {true, false}) {
        MakeNtxTable("m", {{"NAME", 'C', 40, 0}}, {}, "NAME", false, ascending, "!DELETED()");
        auto table = OpenNtx("m");
        JQobjIndexFile* file = table->IndexFileAt(1);
        RunRandomChanges(*table, *file, ascending ? 13 : 17, 1500, [&] { return WalkNtx(*file); },
                         [&](const String& key) { Append(*table, {{"NAME", key}}); });
        Append(*table, {{"NAME", "NEW"}});
        EXPECT_EQ((std::vector<Integer>{table->RecordCount}), Order(*table));
    }
}

// Emptying the rightmost leaf (whose parent entry holds no key) or the
// leftmost one, one key at a time, loses no other key.
TEST_F(NtxIndex, DeletingFromEitherEndKeepsEveryOtherKey)
{
    for (const bool fromTop : {true, false}) {
        std::vector<String> records;
        for (int i = 1; i <= 400; ++i)
            records.push_back(Format(" K%.4d", i));
        MakeNtxTable("e", {{"NAME", 'C', 10, 0}}, records, "NAME", false, true, "!DELETED()");
        auto table = OpenNtx("e");
        JQobjIndexFile* file = table->IndexFileAt(1);
        for (int done = 0; done < 400; ++done) {
            const Integer record = fromTop ? 400 - done : 1 + done;
            table->GotoRecord(record);
            table->DeleteRecord();
            table->WriteRecordAt(record);
            table->Flush();
            file->Tags[0]->Release();
            const IndexWalk walk = WalkNtx(*file);
            ASSERT_EQ("", walk.Fault) << done;
            ASSERT_EQ(static_cast<std::size_t>(399 - done), walk.Keys.size()) << (fromTop ? "top " : "bottom ") << done;
        }
        Append(*table, {{"NAME", "K0001"}});
        EXPECT_EQ((std::vector<Integer>{401}), Order(*table));
    }
}

TEST_F(NtxIndex, SeeksExactAndSoft)
{
    std::vector<String> records;
    for (int i = 1; i <= 500; ++i)
        records.push_back(Format(" K%.4d", i * 2));
    MakeNtxTable("s", {{"NAME", 'C', 10, 0}}, records, "NAME");
    auto table = OpenNtx("s");
    struct Case {
        const char* key;
        bool exact, soft;
        bool found;
        Integer record; // 0: at the end
    } cases[] = {
        {"K0500", true, false, true, 250},  {"K0501", true, false, false, 0}, {"K0501", true, true, false, 251},
        {"K05", false, false, true, 250},   {"K05", true, true, false, 250},  {"K1001", true, true, false, 0},
        {"A", true, true, false, 1},        {"K1000", true, false, true, 500}, {"K0002", true, false, true, 1},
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
}

TEST_F(NtxIndex, ReindexRebuildsFromTheTableAndTheCounterWraps)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", 300 - i));
    MakeNtxTable("r", {{"NAME", 'C', 10, 0}}, records, "NAME");
    {
        auto table = OpenNtx("r");
        auto* file = static_cast<JQobjNTXFile*>(table->IndexFileAt(1));
        file->VersionCounter = 0x7FFF;
        table->GotoRecord(1);
        table->PutTextByName("NAME", "99999");
        table->WriteRecordAt(1);
        EXPECT_EQ(1, file->VersionCounter) << "0x7FFF wraps round to 1";
        table->Reindex();
        EXPECT_EQ(1, file->VersionCounter);
        const IndexWalk walk = WalkNtx(*file);
        EXPECT_EQ("", walk.Fault);
        ASSERT_EQ(300u, walk.Keys.size());
        EXPECT_EQ(std::make_pair(String("00001"), Integer(300)), walk.Keys.front());
        EXPECT_EQ(std::make_pair(String("99999"), Integer(1)), walk.Keys.back());
    }
    // Reindex of an empty table leaves a header and one empty root page.
    MakeNtxTable("e", {{"NAME", 'C', 10, 0}}, records, "NAME");
    WriteFile("e.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {}));
    {
        auto table = OpenNtx("e");
        table->Reindex();
    }
    const String empty = ReadFile("e.ntx");
    EXPECT_EQ(2048u, empty.size());
    EXPECT_EQ(1024u, GetLE32(empty, 4));
}

TEST_F(NtxIndex, DamagedFilesRaiseTheEngineErrorAndAreNotWritten)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    MakeNtxTable("t", {{"NAME", 'C', 10, 0}}, records, "NAME");
    const String good = ReadFile("t.ntx");
    const unsigned root = GetLE32(good, 4);
    ExpectDamageRefused("t.ntx", "T", {
        {"signature", [](String& f) { f[0] = 9; }, 0},
        {"key length 0", [](String& f) { f[14] = 0; f[12] = 8; }, 0},
        {"maximum keys beyond the page", [](String& f) { f[18] = '\x7F'; }, 0},
        {"root off the page grid", [](String& f) { PutLE32(f, 4, 1500); }, 0},
        {"root past the end", [](String& f) { PutLE32(f, 4, 0x100000); }, 0},
        {"key count beyond the maximum", [root](String& f) { f[root] = 60; }, root},
        {"item offset outside the page", [root](String& f) { f[root + 2] = '\xF0'; f[root + 3] = 3; }, root},
        {"child past the end", [root](String& f) {
             const unsigned item = static_cast<unsigned char>(f[root + 2]) | (static_cast<unsigned char>(f[root + 3]) << 8);
             PutLE32(f, root + item, 0x7FFFFC00);
         }, root},
        {"child is the page itself", [root](String& f) {
             const unsigned item = static_cast<unsigned char>(f[root + 2]) | (static_cast<unsigned char>(f[root + 3]) << 8);
             PutLE32(f, root + item, root);
         }, root},
    });
}

// Files the engine wrote, and then changed through its tree, read in order
// in an independent reader (which writes no ".ntx" files of its own).
// The builder leaves no page without keys at the right edge (an interior
// page of only its rightmost child makes some readers skip the keys under
// it), whatever the key count.
TEST_F(NtxIndex, BuiltTreesHaveNoPageWithoutKeys)
{
    std::vector<int> counts;
    for (int n = 1; n <= 120; ++n)
        counts.push_back(n);
    for (int n : {2549, 2550, 2551, 2600, 2601, 2652})
        counts.push_back(n); // 50 keys a page: the second interior level
    for (const int count : counts) {
        std::vector<String> records;
        for (int i = 0; i < count; ++i)
            records.push_back(Format(" K%.5d", i));
        MakeNtxTable("b", {{"NAME", 'C', 10, 0}}, records, "NAME");
        const String file = ReadFile("b.ntx");
        const auto le = [&](std::size_t at, int n) {
            unsigned v = 0;
            for (int i = n - 1; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
            return v;
        };
        String fault;
        int keys = 0;
        std::function<void(unsigned, int)> visit = [&](unsigned page, int depth) {
            if (depth > 20 || page == 0 || page % 1024 != 0 || page + 1024 > file.size()) {
                fault = Format("bad page %u", page);
                return;
            }
            const unsigned n = le(page, 2);
            const auto child = [&](unsigned slot) { return le(page + le(page + 2 + 2 * slot, 2), 4); };
            if (child(0) == 0) {
                keys += static_cast<int>(n);
                if (n == 0 && depth > 0)
                    fault = Format("empty leaf %u", page);
                return;
            }
            keys += static_cast<int>(n);
            if (n == 0)
                fault = Format("interior page %u without keys", page);
            for (unsigned i = 0; i <= n && fault.empty(); ++i)
                visit(child(i), depth + 1);
        };
        visit(le(4, 4), 0);
        EXPECT_EQ("", fault) << count << " keys";
        EXPECT_EQ(count, keys);
    }
}

// Empty dates are keyed as eight blanks, as other programs write them, and
// a file that has them as eight zeros is updated without stale keys.
TEST_F(NtxIndex, EmptyDatesAreBlankKeysAndZeroKeysAreStillFound)
{
    std::vector<String> records;
    for (int i = 1; i <= 40; ++i)
        records.push_back(Format(" %.4d", i) + (i % 3 == 0 ? String(8, ' ') : Format("2024%.2d%.2d", 1 + i % 12, 1 + i % 28)));
    MakeNtxTable("d", {{"ID", 'C', 4, 0}, {"BORN", 'D', 8, 0}}, records, "BORN");
    std::vector<String> expected;
    for (int i = 1; i <= 40; ++i)
        expected.push_back(i % 3 == 0 ? Format(" %d", i) : Format("2024%.2d%.2d %d", 1 + i % 12, 1 + i % 28, i));
    auto sorted = [](std::vector<String> lines) {
        std::sort(lines.begin(), lines.end());
        lines.push_back("OK");
        return lines;
    };
    std::vector<String> got = RunHostReader(Path(""), "index_cross.pl", "dates", "d.ntx C -");
    ASSERT_FALSE(got.empty());
    ASSERT_EQ("OK", got.back());
    got.pop_back();
    std::sort(got.begin(), got.end());
    got.push_back("OK");
    EXPECT_EQ(sorted(expected), got) << "the other reader sees empty dates as blank keys";
    EXPECT_EQ(String::npos, ReadFile("d.ntx").find("00000000"));

    // The same file as a writer of eight zeros leaves it.
    String zeros = ReadFile("d.ntx");
    for (std::size_t at = zeros.find(String(8, ' '), 1024); at != String::npos; at = zeros.find(String(8, ' '), at + 8))
        zeros.replace(at, 8, "00000000");
    WriteFile("d.ntx", zeros);
    {
        auto table = OpenNtx("d");
        for (int i = 3; i <= 40; i += 3) {
            table->GotoRecord(i);
            table->PutValueTextByName("BORN", "20250101");
            table->WriteRecordAt(i);
            expected[static_cast<std::size_t>(i - 1)] = Format("20250101 %d", i);
        }
        EXPECT_EQ(40u, Order(*table).size()) << "stale keys of the old empty dates";
    }
    got = RunHostReader(Path(""), "index_cross.pl", "updated", "d.ntx C -");
    ASSERT_FALSE(got.empty());
    ASSERT_EQ("OK", got.back());
    got.pop_back();
    std::sort(got.begin(), got.end());
    got.push_back("OK");
    EXPECT_EQ(sorted(expected), got);
}

// The descending flag is where other programs keep it.
TEST_F(NtxIndex, TheDescendingFlagOfOtherProgramsIsRead)
{
    MakeNtxTable("f", {{"NAME", 'C', 10, 0}}, {" B", " C", " A"}, "NAME", false, false);
    EXPECT_EQ((std::vector<Integer>{2, 1, 3}), Order(*OpenNtx("f")));
    String file = ReadFile("f.ntx");
    EXPECT_EQ(0, file[279]);
    EXPECT_EQ(1, file[280]);
}

TEST_F(NtxIndex, FilesOfTheEngineReadInOrderInAnotherReader)
{
    std::vector<String> records;
    auto sum = [](int i) { return FormatFixedText((i - 150) * 1.5, 10, 2); };
    for (int i = 1; i <= 300; ++i)
        records.push_back(Format(" K%.4d     ", (i * 7) % 300) + sum(i));
    WriteFile("t.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 10, 2}}, records));
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjNTXFile names(&table, Path("names.ntx"), true, true, false, true);
        ASSERT_EQ(1, names.AddTag("NAMES", "NAME", false, true, ""));
        JQobjNTXFile sums(&table, Path("sums.ntx"), true, true, false, true);
        ASSERT_EQ(1, sums.AddTag("SUMS", "SUMMA", false, true, ""));
    }
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFiles("names.ntx;sums.ntx", "NAMES"));
        Append(table, {{"NAME", "K0150"}, {"SUMMA", "-1000"}});
        table.GotoRecord(2);
        table.PutValueTextByName("NAME", "K9999");
        table.WriteRecordAt(2);
    }
    std::vector<std::pair<String, int>> names, sums;
    for (int i = 1; i <= 301; ++i) {
        names.push_back({i == 301 ? String("K0150") : (i == 2 ? String("K9999") : Format("K%.4d", (i * 7) % 300)), i});
        sums.push_back({i == 301 ? String("-1000.00") : Trim(sum(i)), i});
    }
    std::sort(names.begin(), names.end());
    std::stable_sort(sums.begin(), sums.end(),
                     [](const auto& a, const auto& b) { return std::stod(a.first) < std::stod(b.first); });
    std::vector<String> expectedNames, expectedSums;
    for (const auto& [key, record] : names)
        expectedNames.push_back(Format("%s %d", key, record));
    // Equal keys of a file that is not record-ordered come in any order.
    std::vector<String> gotSums = RunHostReader(Path(""), "index_cross.pl", "sums", "sums.ntx N -");
    for (const auto& [key, record] : sums)
        expectedSums.push_back(Format("%s %d", key, record));
    expectedSums.push_back("OK");
    std::sort(expectedSums.begin(), expectedSums.end());
    std::sort(gotSums.begin(), gotSums.end());
    EXPECT_EQ(expectedSums, gotSums);
    // (150 * 7) mod 300 = 150: the key of record 150, and of the appended 301.
    const std::vector<String> gotNames = RunHostReader(Path(""), "index_cross.pl", "names", "names.ntx C - K0150");
    expectedNames.push_back("FIND K0150 150");
    expectedNames.push_back("OK");
    EXPECT_EQ(expectedNames, gotNames);
}

} // namespace
