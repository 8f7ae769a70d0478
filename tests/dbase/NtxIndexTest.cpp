// The single-order ".ntx" index, what only it has: key encodings, page
// sizes, deletions from either end, the version counter, empty dates read
// in another reader. What all index formats share is
// run over each of them in IndexFormatsTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_ntx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"
#include "tests/dbase/IndexWalks.h"

namespace {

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

// The version counter wraps round to 1 after 0x7FFF, and a reindex (which
// rebuilds the tree as in IndexFormatsTest.cpp) keeps it.
TEST_F(NtxIndex, TheVersionCounterWrapsAndReindexKeepsIt)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", 300 - i));
    MakeNtxTable("r", {{"NAME", 'C', 10, 0}}, records, "NAME");
    auto table = OpenNtx("r");
    auto* file = static_cast<JQobjNTXFile*>(table->IndexFileAt(1));
    file->VersionCounter = 0x7FFF;
    table->GotoRecord(1);
    table->PutTextByName("NAME", "99999");
    table->WriteRecordAt(1);
    EXPECT_EQ(1, file->VersionCounter) << "0x7FFF wraps round to 1";
    table->Reindex();
    EXPECT_EQ(1, file->VersionCounter);
    EXPECT_EQ("", WalkNtx(*file).Fault);
}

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

// Two writers of one table and its ".ntx" file, both shared: while one is
// idle the other appends and rebuilds the file, whose root then lies
// elsewhere. The
// first one's next append keeps the root where it now is (its header is
// written before the key goes in), so that every key stays in the tree.
TEST_F(NtxIndex, AWriterKeepsTheRootAnotherMoved)
{
    std::vector<String> records;
    for (int i = 0; i < 200; ++i)
        records.push_back(Format(" K%.4d     ", (i * 37) % 200));
    MakeNtxTable("s", {{"NAME", 'C', 10, 0}}, records, "NAME");
    const auto open = [&] {
        auto table = std::make_unique<JQO_dBHandler>(Path("s.dbf"), true, true);
        EXPECT_EQ(0, table->OpenIndexFile("s.ntx"));
        return table;
    };
    auto first = open();
    auto second = open();
    Append(*first, {{"NAME", "K0200"}});
    const String moved = ReadFile("s.ntx").substr(4, 4);
    for (int i = 0; i < 300; ++i)
        Append(*second, {{"NAME", Format("L%.4d", i)}});
    second->Reindex();
    ASSERT_NE(moved, ReadFile("s.ntx").substr(4, 4)) << "the rebuilt file has its root where it was";
    Append(*first, {{"NAME", "K0201"}});
    const IndexWalk walk = WalkNtx(*second->IndexFileAt(1));
    EXPECT_EQ("", walk.Fault);
    EXPECT_EQ(502u, walk.Keys.size());
    second->SelectTag("S", false);
    EXPECT_EQ(502u, Order(*second).size());
}

// The descending flag is where other programs keep it; one a byte before
// it, where the format is sometimes described to keep it, is read too: the
// keys, stored in descending order, are found by a seek either way.
TEST_F(NtxIndex, TheDescendingFlagOfOtherProgramsIsRead)
{
    MakeNtxTable("f", {{"NAME", 'C', 10, 0}}, {" B", " C", " A"}, "NAME", false, false);
    String file = ReadFile("f.ntx");
    EXPECT_EQ(0, file[279]);
    EXPECT_EQ(1, file[280]);
    for (const int at : {280, 279}) {
        SCOPED_TRACE(at);
        file[279] = at == 279 ? 1 : 0;
        file[280] = at == 280 ? 1 : 0;
        WriteFile("f.ntx", file);
        auto table = OpenNtx("f");
        EXPECT_EQ((std::vector<Integer>{2, 1, 3}), Order(*table));
        table->ExactMatch = true;
        EXPECT_TRUE(table->SeekKey("B"));
        EXPECT_EQ(1, table->RecordNumber);
    }
}

// A page spans two places of the file's page cache. With a cache of a few
// places they leave it all the time, a page is read while one half is still
// cached (perhaps changed), and the file comes out the same byte for byte
// as with every page kept; read cold, a page costs one read of the file.
// A reindex after them gives the same order.
TEST_F(NtxIndex, PagesComeInOneReadAndASmallCacheWritesTheSameFile)
{
    String files[2];
    const std::size_t places[2] = {JQobjIndexFile::DefaultCachePages, 5};
    std::vector<Integer> expected;
    for (int run = 0; run < 2; ++run) {
        const String name = run == 0 ? "big" : "small";
        MakeNtxTable(name, {{"NAME", 'C', 40, 0}}, {}, "NAME");
        auto table = OpenNtx(name);
        JQobjIndexFile* file = table->IndexFileAt(1);
        file->CachePages = places[run];
        const std::map<Integer, String> keys = RandomNameChanges(*table, 7, 3000);
        table->Flush();
        std::vector<std::pair<String, Integer>> sorted;
        for (const auto& [record, key] : keys)
            sorted.push_back({key, record});
        std::sort(sorted.begin(), sorted.end());
        expected.clear();
        for (const auto& entry : sorted)
            expected.push_back(entry.second);
        EXPECT_TRUE(expected == Order(*table)) << name;
        table.reset();
        files[run] = ReadFile(name + ".ntx");
    }
    EXPECT_TRUE(files[0] == files[1]);

    auto table = OpenNtx("small");
    JQO_DiskFile& disk = *table->IndexFileAt(1)->DiskFile;
    const Integer before = disk.SystemReads();
    EXPECT_TRUE(expected == Order(*table));
    const auto pages = static_cast<Integer>(files[1].size() / 1024);
    EXPECT_GT(pages, 100);
    EXPECT_LE(disk.SystemReads() - before, pages) << "each page of the walk read once, in one read";

    // Rebuilt through a few cache places, the pages reach the file whole.
    table->Reindex();
    table.reset();
    table = OpenNtx("small");
    EXPECT_TRUE(expected == Order(*table));
}

// Appends to a file opened alone go into the pages in place; the same
// appends through a shared open decode and encode whole nodes. Both leave
// the file the same byte for byte, whatever the keys: many equal ones,
// blanks within and after, either direction, unique, numbers, dates (some
// empty), a FOR condition, keys in order, and a header of an odd key count
// a page (other programs' sizes), whose splits differ at the right edge,
// and a page with stale bytes after its items, which is laid out afresh.
TEST_F(NtxIndex, AppendsInPlaceWriteWhatSharedAppendsWrite)
{
    struct Case {
        const char* what;
        const char* key;
        bool unique, ascending, ordered;
        const char* condition;
        Word maxKeys; // 0: as made
        bool stale;   // bytes left after the root's items, as other programs may leave them
        int appends;
    };
    const Case cases[] = {
        {"equal keys", "NAME", false, true, false, "", 0, false, 700},
        {"descending", "NAME", false, false, false, "", 0, false, 700},
        {"unique", "NAME", true, true, false, "", 0, false, 700},
        {"numbers", "SUM", false, true, false, "", 0, false, 700},
        {"dates", "BORN", false, false, false, "", 0, false, 700},
        {"condition", "NAME", false, true, false, "SUM > 0", 0, false, 700},
        {"in order", "NAME", false, true, true, "", 0, false, 700},
        {"odd page", "NAME", false, true, false, "", 7, false, 700},
        {"odd page in order", "NAME", false, true, true, "", 7, false, 700},
        {"stale bytes", "NAME", false, true, false, "", 0, true, 3}, // the root not yet split
    };
    for (const Case& c : cases) {
        String files[2];
        for (int shared = 0; shared < 2; ++shared) {
            const String name = shared ? "shared" : "alone";
            // 100-byte names: 8 keys a page, so that 700 keys make four levels.
            MakeNtxTable(name, {{"NAME", 'C', 100, 0}, {"SUM", 'N', 9, 2}, {"BORN", 'D', 8, 0}}, {}, c.key,
                         c.unique, c.ascending, c.condition);
            if (c.maxKeys) {
                String image = ReadFile(name + ".ntx");
                image[18] = static_cast<char>(c.maxKeys);
                image[20] = static_cast<char>(c.maxKeys / 2);
                WriteFile(name + ".ntx", image);
            }
            if (c.stale) {
                // Past the empty root's first item (whose zero child makes it a leaf).
                String image = ReadFile(name + ".ntx");
                for (std::size_t i = 1024 + 2 * 8 + 4 + 108; i < 2048; ++i)
                    image[i] = 'x';
                WriteFile(name + ".ntx", image);
            }
            auto table = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, shared == 1);
            ASSERT_EQ(0, table->OpenIndexFile(name + ".ntx"));
            table->SelectTag(name, false);
            std::mt19937 random(11);
            for (int i = 0; i < c.appends; ++i) {
                String text;
                if (c.ordered) {
                    text = Format("K%.5d", i);
                } else {
                    for (int n = 1 + random() % 6; n > 0; --n)
                        text += "AB "[random() % 3];
                }
                const int day = static_cast<int>(random() % 40);
                table->BlankRecord();
                table->PutTextByName("NAME", text);
                table->PutTextByName("SUM", FormatFixedText((static_cast<int>(random() % 100000) - 50000) / 100.0, 9, 2));
                table->PutTextByName("BORN", day < 5 ? String("        ") : Format("202401%.2d", day % 28 + 1));
                table->Append();
            }
            table.reset();
            files[shared] = ReadFile(name + ".ntx");
        }
        EXPECT_GT(files[0].size(), c.appends * 20u) << c.what;
        EXPECT_TRUE(files[0] == files[1]) << c.what;
    }
}

// An append checks each page on its way down as a read of the node does:
// a damaged leaf raises the engine's error naming its offset, and the file
// is left as it was.
TEST_F(NtxIndex, AnAppendThroughADamagedLeafIsRefused)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    MakeNtxTable("d", {{"NAME", 'C', 10, 0}}, records, "NAME");
    const String good = ReadFile("d.ntx");
    // The refused append leaves its record and the table's changes flag
    // (the index misses it): each case starts from the table as made.
    const String table = ReadFile("d.dbf");
    // The rightmost leaf: the root's last child (50 keys a page, two levels).
    const unsigned root = GetLE32(good, 4);
    const unsigned count = (GetLE32(good, root) & 0xFFFF);
    const unsigned leaf = GetLE32(good, root + (GetLE32(good, root + 2 + 2 * count) & 0xFFFF));
    const unsigned item = leaf + (GetLE32(good, leaf + 2) & 0xFFFF);
    const IndexDamage damages[] = {
        {"key count beyond the maximum", [&](String& f) { f[leaf] = 60; }, leaf},
        {"item offset outside the page", [&](String& f) { f[leaf + 2] = '\xF0'; f[leaf + 3] = 3; }, leaf},
        {"record 0", [&](String& f) { PutLE32(f, item + 4, 0); }, leaf},
        {"a child in a leaf", [&](String& f) { PutLE32(f, item, root); }, leaf},
    };
    for (const IndexDamage& d : damages) {
        String damaged = good;
        d.damage(damaged);
        WriteFile("d.ntx", damaged);
        WriteFile("d.dbf", table);
        {
            auto opened = OpenNtx("d");
            const String message = MessageOf<EPelmiraError>([&] { Append(*opened, {{"NAME", "99999"}}); });
            EXPECT_EQ("Index file " + Path("d.ntx") + " is corrupted (смещение " + std::to_string(d.at) + ")", message)
                << d.what;
        }
        EXPECT_TRUE(damaged == ReadFile("d.ntx")) << d.what << ": the damaged file was written to";
    }
}

// After an append the tag stands on the new key: the next and prior moves
// go to its neighbours in key order (equal keys by record), also once the
// record's buffer holds another key that is not written.
TEST_F(NtxIndex, MovesFromAnAppendedRecordReachItsNeighbours)
{
    MakeNtxTable("n", {{"NAME", 'C', 60, 0}}, {}, "NAME");
    auto table = OpenNtx("n");
    std::mt19937 random(5);
    std::set<std::pair<String, Integer>> model;
    for (int i = 0; i < 400; ++i) {
        const String key = Format("K%.3d", static_cast<int>(random() % 150));
        Append(*table, {{"NAME", key}});
        const Integer record = table->RecordCount;
        const auto at = model.insert({key, record}).first;
        if (i % 3 == 2)
            table->PutTextByName("NAME", "ZZZ");
        const bool forwards = i % 2 == 0;
        table->GotoRecord(forwards ? grNext : grPrior);
        if (forwards ? std::next(at) == model.end() : at == model.begin()) {
            EXPECT_TRUE(forwards ? table->AtEOF : table->AtBOF) << i;
        } else {
            EXPECT_EQ((forwards ? std::next(at) : std::prev(at))->second, table->RecordNumber) << i;
        }
    }
}

// An append leaves the tag on the new key; going to another record by number
// then puts the tag on that record's own entry, so the moves from it reach
// its neighbours, among equal keys too (ordered by record).
TEST_F(NtxIndex, GoingToARecordAfterAnAppendMovesFromThatRecord)
{
    // A "D" is appended to each table; then going to any record and stepping
    // either way lands on its neighbour in the tag's order (0: off that end),
    // where the appended key follows the equal ones stored before it.
    struct Fixture {
        const char* name;
        Integer width; // of the key field
        std::vector<String> keys;
        std::vector<Integer> order; // after the append
        int depth;
    } fixtures[] = {
        {"B, D, D, F", 10, {" B", " D", " D", " F"}, {1, 2, 3, 5, 4}, 1},
        // Keys of 150 bytes, four to a page: the run of D fills several
        // leaves and the interior pages above them, so the record gone to is
        // sought among equal keys on other pages than its own.
        {"a run of D over several pages", 150, {" B"}, {1}, 3},
    };
    Fixture& run = fixtures[1];
    for (Integer r = 2; r <= 25; ++r) {
        run.keys.push_back(" D");
        run.order.push_back(r);
    }
    run.keys.push_back(" F");
    run.order.push_back(27);
    run.order.push_back(26);
    for (const Fixture& f : fixtures) {
        const Integer count = static_cast<Integer>(f.order.size());
        for (Integer at = 0; at < count; ++at) {
            for (const bool forwards : {true, false}) {
                const Integer record = f.order[static_cast<std::size_t>(at)];
                const Integer neighbour = forwards ? at + 1 : at - 1;
                const Integer expected =
                    neighbour < 0 || neighbour >= count ? 0 : f.order[static_cast<std::size_t>(neighbour)];
                const auto label = Format("%s: record %d %s", f.name, record, forwards ? "next" : "prior");
                MakeNtxTable("g", {{"NAME", 'C', f.width, 0}}, f.keys, "NAME");
                auto table = OpenNtx("g");
                Append(*table, {{"NAME", "D"}});
                if (record == 1 && forwards) {
                    const IndexWalk walk = WalkNtx(*table->IndexFileAt(1));
                    ASSERT_EQ("", walk.Fault) << f.name;
                    ASSERT_EQ(f.depth, walk.Depth) << f.name;
                }
                table->GotoRecord(record);
                EXPECT_FALSE(table->OutOfOrder) << label;
                table->GotoRecord(forwards ? grNext : grPrior);
                if (expected == 0)
                    EXPECT_TRUE(forwards ? table->AtEOF : table->AtBOF) << label;
                else
                    EXPECT_EQ(expected, table->RecordNumber) << label;
            }
        }
    }
}

} // namespace

TEST_F(NtxIndex, AWalkLaidOutInRunsReadsEachRecordInTagOrder)
{
    // Keys in no file order; a budget of a few records lays a walk of this
    // table out in many runs, read ahead over the tag's pages (no sibling
    // links in this format). Records differ in a few bytes each.
    constexpr int n = 3000;
    std::vector<String> records;
    std::vector<std::pair<String, Integer>> byKey;
    for (int i = 1; i <= n; ++i) {
        const String key = Format("%.6d", (i * 7919) % 10007);
        records.push_back(" " + key + Format("%6d", i));
        byKey.push_back({key, i});
    }
    std::sort(byKey.begin(), byKey.end());
    MakeNtxTable("w", {{"KEY", 'C', 6, 0}, {"N", 'N', 6, 0}}, records, "KEY");
    auto t = OpenNtx("w");
    t->WalkBytes = 64 * 13;
    std::vector<Integer> ascending;
    for (const auto& entry : byKey)
        ascending.push_back(entry.second);
    const auto walk = [&](Integer from, Integer step) {
        std::vector<Integer> seen;
        for (t->GotoRecord(from); !t->AtEOF && !t->AtBOF; t->GotoRecord(step)) {
            seen.push_back(t->RecordNumber);
            EXPECT_EQ(t->RecordNumber, std::stoi(Trim(t->TextByName("N")))) << "step " << seen.size();
            EXPECT_EQ(Format("%.6d", static_cast<int>(t->RecordNumber * 7919 % 10007)), t->TextByName("KEY"));
        }
        return seen;
    };
    EXPECT_EQ(ascending, walk(grFirst, grNext));
    EXPECT_EQ(std::vector<Integer>(ascending.rbegin(), ascending.rend()), walk(grLast, grPrior));
}
