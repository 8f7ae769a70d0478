// Compound index files the engine writes read back in an independent
// reader, and changes that reader's writer makes open and seek here. The
// reader is a Linux program, started through Wine's launcher of host
// programs.
#include <gtest/gtest.h>

#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

class CdxCrossRead : public IndexFolder {
protected:
    // Runs the reader in mode on the test folder; answers its output lines.
    std::vector<String> RunReader(const String& mode) { return RunHostReader(Path(""), "cdx_cross.pl", mode); }
    static String Sum(int i) { return FormatFixedText((i - 150) * 1.5, 10, 2); }
};

TEST_F(CdxCrossRead, IndexesOfTheEngineReadInOrderThere)
{
    std::vector<String> records;
    for (int i = 1; i <= 300; ++i)
        records.push_back(Format(" K%.4d     ", (i * 7) % 300) + Sum(i));
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 10, 2}}, records,
                     {{"NAME", "NAME", nullptr, false, true},
                      {"SUM", "SUMMA", nullptr, false, true},
                      {"DNAME", "NAME", nullptr, false, false}});
    // Changes made through the tree after the build reach the reader too.
    {
        auto table = OpenTable("t");
        table->SelectTag("NAME", false);
        Append(*table, {{"NAME", "K0150"}, {"SUMMA", "-1000"}});
        table->GotoRecord(2);
        table->PutValueTextByName("NAME", "K9999");
        table->WriteRecordAt(2);
    }
    std::vector<std::pair<String, int>> names, sums;
    for (int i = 1; i <= 301; ++i) {
        names.push_back({i == 301 ? String("K0150") : (i == 2 ? String("K9999") : Format("K%.4d", (i * 7) % 300)), i});
        sums.push_back({i == 301 ? String("-1000.00") : Trim(Sum(i)), i});
    }
    std::sort(names.begin(), names.end());
    std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) {
        return std::stod(a.first) != std::stod(b.first) ? std::stod(a.first) < std::stod(b.first) : a.second < b.second;
    });
    std::vector<String> expected;
    for (const auto& [key, record] : names)
        expected.push_back(Format("NAME %s %d", key, record));
    for (const auto& [key, record] : sums)
        expected.push_back(Format("SUM %s %d", key, record));
    // A descending tag is stored in ascending order, as other programs store it.
    for (const auto& [key, record] : names)
        expected.push_back(Format("DNAME %s %d", key, record));
    expected.push_back("FIND K0150 150"); // (150 * 7) mod 300 = 150: the first record of that key
    expected.push_back("OK");
    EXPECT_EQ(expected, RunReader("read"));
}

TEST_F(CdxCrossRead, ChangesOfTheOtherWriterSeekHere)
{
    std::vector<String> records;
    for (int i = 1; i <= 9; ++i)
        records.push_back(Format(" K%.4d", i));
    // The last record is left out of the tag for the other writer to add.
    MakeIndexedTable("c", {{"NAME", 'C', 10, 0}}, records, {{"NAME", "NAME", "RECNO() < 9", false, true}});
    ASSERT_EQ((std::vector<String>{"OK"}), RunReader("change"));
    auto table = OpenTable("c");
    table->SelectTag("NAME", false);
    table->ExactMatch = true;
    EXPECT_TRUE(table->SeekKey("K0009"));
    EXPECT_EQ(9, table->RecordNumber);
    EXPECT_FALSE(table->SeekKey("K0001"));
    std::vector<Integer> order;
    for (table->GotoRecord(grFirst); !table->AtEOF; table->GotoRecord(grNext))
        order.push_back(table->RecordNumber);
    EXPECT_EQ((std::vector<Integer>{2, 3, 4, 5, 6, 7, 8, 9}), order);
}

// A compound index file as another writer lays one out, byte by byte: tag
// NAME over a 10-byte character field, FOR RECNO() < 200, two leaves under
// an interior root, with two bytes an entry. The keys are those of records
// 1 to 199 (in that order); the first leaf is packed until the next key
// would not fit.
String FullLeafIndex(const std::vector<String>& names, int& firstLeafKeys)
{
    String file(4096, '\0');
    const auto put = [&](std::size_t at, int width, UInt64 value) {
        for (int i = 0; i < width; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto putBE = [&](std::size_t at, Cardinal value) {
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
    };
    const auto header = [&](std::size_t at, Cardinal root, int options, const String& key, const String& condition) {
        put(at, 4, root);
        put(at + 12, 2, 10);
        put(at + 14, 1, static_cast<UInt64>(options));
        put(at + 15, 1, 1);
        put(at + 504, 2, key.empty() ? 0 : key.size() + 1);
        put(at + 506, 2, condition.size() + 1);
        put(at + 510, 2, key.size() + 1);
        const String expressions = key + String(1, '\0') + condition;
        file.replace(at + 512, expressions.size(), expressions);
    };
    // A key as stored: the bytes it shares with the one before (blanks of
    // the padding too), its trailing blanks, and what is left between.
    struct Packed {
        std::size_t dup, trail;
        String bytes;
    };
    const auto pack = [](const String& name, const String& previous) {
        const String key = name + String(10 - name.size(), ' ');
        const String before = previous + String(10 - previous.size(), ' ');
        std::size_t dup = 0;
        while (!previous.empty() && dup < 10 && key[dup] == before[dup])
            ++dup;
        std::size_t trail = 0;
        while (trail < 10 && key[9 - trail] == ' ')
            ++trail;
        dup = std::min(dup, 10 - trail);
        return Packed{dup, trail, key.substr(dup, 10 - dup - trail)};
    };
    // A leaf of keys (records r..) with B bytes an entry, 4 bits for each count.
    const auto leaf = [&](std::size_t at, int attributes, Integer left, Integer right, const std::vector<String>& keys,
                          int firstRecord, int bytes) {
        const int r = 8 * bytes - 8;
        put(at, 2, static_cast<UInt64>(attributes));
        put(at + 2, 2, keys.size());
        put(at + 4, 4, static_cast<Cardinal>(left));
        put(at + 8, 4, static_cast<Cardinal>(right));
        put(at + 14, 4, (1u << r) - 1);
        put(at + 18, 1, 15);
        put(at + 19, 1, 15);
        put(at + 20, 1, static_cast<UInt64>(r));
        put(at + 21, 1, 4);
        put(at + 22, 1, 4);
        put(at + 23, 1, static_cast<UInt64>(bytes));
        std::size_t low = at + 512;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Packed p = pack(keys[i], i == 0 ? String() : keys[i - 1]);
            low -= p.bytes.size();
            file.replace(low, p.bytes.size(), p.bytes);
            put(at + 24 + i * static_cast<std::size_t>(bytes), bytes,
                static_cast<UInt64>(firstRecord + static_cast<int>(i)) | (p.dup << r) | (p.trail << (r + 4)));
        }
        put(at + 12, 2, low - (at + 24 + keys.size() * static_cast<std::size_t>(bytes)));
    };
    header(0, 1024, 0xE0, "", "");
    leaf(1024, 3, -1, -1, {"NAME"}, 1536, 3);
    header(1536, 2560, 0x68, "NAME", "RECNO() < 200");
    std::vector<String> first, second;
    std::size_t used = 0;
    for (const String& name : names) {
        const std::size_t entry = 2 + pack(name, first.empty() ? String() : first.back()).bytes.size();
        if (second.empty() && used + entry <= 488) {
            used += entry;
            first.push_back(name);
        } else {
            second.push_back(name);
        }
    }
    firstLeafKeys = static_cast<int>(first.size());
    leaf(3072, 2, -1, 3584, first, 1, 2);
    leaf(3584, 2, 3072, -1, second, firstLeafKeys + 1, 2);
    put(2560, 2, 1);
    put(2560 + 2, 2, 2);
    put(2560 + 4, 4, 0xFFFFFFFF);
    put(2560 + 8, 4, 0xFFFFFFFF);
    std::fill(file.begin() + 2560 + 12, file.begin() + 3072, ' ');
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = 2560 + 12 + static_cast<std::size_t>(i) * 18;
        const String& last = i == 0 ? first.back() : second.back();
        file.replace(at, last.size(), last);
        putBE(at + 10, static_cast<Cardinal>(i == 0 ? firstLeafKeys : 199));
        putBE(at + 14, i == 0 ? 3072 : 3584);
    }
    return file;
}

// Keys leave the full leaf of another writer and records are appended.
// Two ways a deletion makes such a leaf grow: entries two bytes wide where
// this engine lays a table of 300 records out with three; and, in this
// engine's own layout (a table of fewer than 256 records), a key whose
// neighbour shares its padding: once it goes, the neighbour stores the
// bytes they shared ("K0010" between "K0009" and "K0010    X": the
// neighbour's one byte becomes seven, while the entry removed frees four).
TEST_F(CdxCrossRead, AKeyLeavingAFullLeafOfAnotherWriterSplitsIt)
{
    struct Case {
        const char* what;
        int records;
        String record11;
        std::vector<Integer> leaving; // 0: the last key of the first leaf
        int maxFree;
        bool append;
    };
    const std::vector<Case> cases = {
        {"entries wider in this engine's layout", 300, "K0011", {5, 7, 0}, 2, true},
        {"the neighbour takes over the shared bytes, same layout", 220, "K0010    X", {10}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<String> records, names;
        for (int i = 1; i <= c.records; ++i) {
            const String name = i == 11 ? c.record11 : Format("K%.4d", i);
            records.push_back(" " + name + String(10 - name.size(), ' '));
            if (i < 200)
                names.push_back(name);
        }
        WriteFile("f.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, records));
        int firstLeafKeys = 0;
        const String image = FullLeafIndex(names, firstLeafKeys);
        ASSERT_LE(static_cast<unsigned char>(image[3072 + 12]), c.maxFree) << "the fixture's first leaf is not full";
        WriteFile("f.cdx", image);
        std::map<Integer, String> tagged;
        for (int i = 1; i < 200; ++i)
            tagged[i] = names[static_cast<std::size_t>(i - 1)];
        {
            auto table = std::make_unique<JQO_dBHandler>(Path("f.dbf"), true, false);
            ASSERT_EQ(0, table->OpenIndexFile("f.cdx"));
            table->SelectTag("NAME", false);
            for (Integer n : c.leaving) {
                if (n == 0)
                    n = firstLeafKeys - 1;
                table->GotoRecord(n);
                table->PutTextByName("NAME", Format("Z%.4d", n));
                table->WriteRecordAt(n);
                tagged[n] = Format("Z%.4d", n);
            }
            if (c.append)
                Append(*table, {{"NAME", "K0000"}});
            table->Flush();
            auto tag = static_cast<JQobjCDXTag*>(table->IndexFileAt(1)->TagByName("NAME"));
            const TreeWalk walk = WalkTag(*tag);
            EXPECT_EQ("", walk.Fault);
        }
        std::vector<std::pair<String, Integer>> sorted;
        for (const auto& [record, name] : tagged)
            sorted.push_back({name + String(10 - name.size(), ' '), record});
        std::sort(sorted.begin(), sorted.end());
        std::vector<String> expected;
        for (const auto& [name, record] : sorted)
            expected.push_back(Format("%s %d", TrimRight(name), record));
        expected.push_back("OK");
        EXPECT_EQ(expected, RunHostReader(Path(""), "cdx_cross.pl", "list", "f.cdx NAME"));
        // And the engine's own walk agrees with the tag built anew.
        auto table = std::make_unique<JQO_dBHandler>(Path("f.dbf"), true, false);
        ASSERT_EQ(0, table->OpenIndexFile("f.cdx"));
        table->SelectTag("NAME", false);
        const std::vector<Integer> order = Order(*table);
        table->Reindex();
        EXPECT_EQ(Order(*table), order);
        ASSERT_EQ(sorted.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(sorted[i].second, order[i]);
    }
}

// Tags the other writer filled, key by key: this engine changes and
// deletes keys in them and appends records, and both find every key where
// it belongs. The other writer lays its own leaves out as the format says,
// but the interior root it makes when it splits a root leaf has sibling
// links of 0 where the format has -1 (none), and keys and the rest of the
// node padded with zero bytes where the format has blanks (an interior
// node of this engine it changes keeps the blanks of the keys it did not
// change). Zero bytes sort below every byte of a key: such a key orders as
// the one padded with blanks, and this engine writes blanks and -1 when it
// writes the node again. (The other writer's own next split of that
// root follows the links of 0 to the file's first page and overwrites the
// directory's header: the cases stay below it, under 1,600 keys.)
TEST_F(CdxCrossRead, TagsTheOtherWriterFilledChangeHere)
{
    struct Case {
        const char* what;
        int built; // records the tag is made on here
        int filled; // the other writer adds the keys of the records up to this one
        std::vector<std::pair<Integer, String>> changes; // record, new NAME, in order
    };
    const std::vector<Case> cases = {
        {"one leaf", 1, 80,
         {{1, "Z0001"}, {10, "Z0010"}, {11, "Z0011"}, {40, "Z0040"}, {79, "Z0079"}, {80, "Z0080"},
          {20, "K0020B"}, {21, "K0021B"}, {22, "K0022B"}}},
        // K0059 and K0149 end the two leaves under its root. The first key
        // of the second leaf takes the key ending the first, the root is
        // written again (its last key changes), and the key goes again.
        {"its split: an interior root", 1, 149,
         {{60, "K0059"}, {149, "Z0149"}, {60, "Z0060"}, {1, "Z0001"}, {59, "Z0059"}, {61, "Z0061"},
          {100, "Z0100"}, {148, "Z0148"}, {20, "K0020B"}, {58, "K0058B"}, {120, "K0120B"}}},
        // The most keys the other writer puts in one leaf before it splits
        // it: packed to the last byte. Its entries are wider than this
        // engine's for so few records, so the first change writes the leaf
        // narrower and no split follows: both read the leaf as changed here
        // (a full leaf's split is tested on leaves built byte by byte).
        {"a leaf it packed full", 1, 118,
         {{10, "Z0010"}, {100, "Z0100"}, {1, "Z0001"}, {118, "Z0118"}, {20, "K0020B"}, {117, "K0020C"}}},
        {"a root of this engine it changed", 300, 320,
         {{320, "K0319"}, {108, "Z0108"}, {320, "Z0320"}, {1, "Z0001"}, {109, "Z0109"}, {300, "Z0300"},
          {301, "Z0301"}, {107, "K0107B"}, {310, "K0310B"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<String> records;
        for (int i = 1; i <= c.filled; ++i)
            records.push_back(Format(" K%.4d", i));
        // The tag is made on the first records; the others are put in the
        // table behind them, and the other writer adds their keys.
        MakeIndexedTable("p", {{"NAME", 'C', 10, 0}}, std::vector<String>(records.begin(), records.begin() + c.built),
                         {{"NAME", "NAME", nullptr, false, true}});
        WriteFile("p.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, records));
        ASSERT_EQ((std::vector<String>{"OK"}),
                  RunHostReader(Path(""), "cdx_cross.pl", "fill", Format("p.cdx %d %d", c.built + 1, c.filled)));
        if (c.filled == 118) {
            Integer root = 0;
            {
                auto table = OpenTable("p");
                root = static_cast<JQobjCDXTag*>(table->IndexFileAt(1)->TagByName("NAME"))->RootPage;
            }
            const String leaf = ReadFile("p.cdx").substr(static_cast<std::size_t>(root), 512);
            ASSERT_EQ(3, leaf[0]) << "a root leaf";
            const int free = static_cast<unsigned char>(leaf[12]) | static_cast<unsigned char>(leaf[13]) << 8;
            EXPECT_LE(free, 3) << "the leaf's free bytes: room for another key";
        }
        std::map<Integer, String> tagged;
        for (int i = 1; i <= c.filled; ++i)
            tagged[i] = Format("K%.4d", i);
        {
            auto table = OpenTable("p");
            table->SelectTag("NAME", false);
            ASSERT_EQ(static_cast<std::size_t>(c.filled), Order(*table).size()) << "the other writer's keys";
            table->ExactMatch = true;
            for (const Integer n : {Integer(1), Integer(c.filled / 2), Integer(c.filled)}) {
                EXPECT_TRUE(table->SeekKey(Format("K%.4d", n))) << n;
                EXPECT_EQ(n, table->RecordNumber);
            }
            // A range ending on the last key of the other writer's first leaf:
            // the key above that leaf in the root decides where its last key is.
            ASSERT_TRUE(table->SetRange("K0050", "K0059", false, true, true));
            table->GotoRecord(grLast);
            EXPECT_FALSE(table->AtEOF);
            EXPECT_EQ(59, table->RecordNumber);
            table->SetRange("", "", false, true, true);
            for (const auto& [n, name] : c.changes) {
                table->GotoRecord(n);
                table->PutTextByName("NAME", name);
                table->WriteRecordAt(n);
                tagged[n] = name;
            }
            for (int i = c.filled + 1; i <= c.filled + 10; ++i) {
                Append(*table, {{"NAME", Format("K%.4dA", i - 50)}});
                tagged[i] = Format("K%.4dA", i - 50);
            }
            table->Flush();
            const TreeWalk walk = WalkTag(*static_cast<JQobjCDXTag*>(table->IndexFileAt(1)->TagByName("NAME")));
            EXPECT_EQ("", walk.Fault);
        }
        std::vector<std::pair<String, Integer>> sorted;
        for (const auto& [record, name] : tagged)
            sorted.push_back({name, record});
        std::sort(sorted.begin(), sorted.end());
        std::vector<String> expected;
        for (const auto& [name, record] : sorted)
            expected.push_back(Format("%s %d", name, record));
        expected.push_back("OK");
        EXPECT_EQ(expected, RunHostReader(Path(""), "cdx_cross.pl", "list", "p.cdx NAME"));
        auto table = OpenTable("p");
        table->SelectTag("NAME", false);
        std::vector<Integer> order;
        for (const auto& entry : sorted)
            order.push_back(entry.second);
        EXPECT_EQ(order, Order(*table));
        table->Reindex();
        EXPECT_EQ(order, Order(*table));
    }
}

} // namespace
