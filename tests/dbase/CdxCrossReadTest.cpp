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
// an interior root. The first leaf is packed until the next key would not
// fit, with two bytes an entry: enough for its own record numbers, though
// a table of 300 records takes three in this engine's layout.
String FullLeafIndex(int& firstLeafKeys)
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
        String previous;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::size_t dup = 0;
            while (i > 0 && dup < keys[i].size() && dup < previous.size() && keys[i][dup] == previous[dup])
                ++dup;
            low -= keys[i].size() - dup;
            file.replace(low, keys[i].size() - dup, keys[i].substr(dup));
            put(at + 24 + i * static_cast<std::size_t>(bytes), bytes,
                static_cast<UInt64>(firstRecord + static_cast<int>(i)) | (dup << r) | ((10 - keys[i].size()) << (r + 4)));
            previous = keys[i];
        }
        put(at + 12, 2, low - (at + 24 + keys.size() * static_cast<std::size_t>(bytes)));
    };
    header(0, 1024, 0xE0, "", "");
    leaf(1024, 3, -1, -1, {"NAME"}, 1536, 3);
    header(1536, 2560, 0x68, "NAME", "RECNO() < 200");
    std::vector<String> first, second;
    int used = 0;
    for (int record = 1; record < 200; ++record) {
        const String key = Format("K%.4d", record);
        const int dup = first.empty() ? 0 : (key.substr(0, 4) == first.back().substr(0, 4) ? 4 : key.substr(0, 3) == first.back().substr(0, 3) ? 3 : 2);
        if (second.empty() && used + 2 + 5 - dup <= 488) {
            used += 2 + 5 - dup;
            first.push_back(key);
        } else {
            second.push_back(key);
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

TEST_F(CdxCrossRead, AKeyLeavingAFullLeafOfAnotherWriterSplitsIt)
{
    std::vector<String> records;
    for (int i = 1; i <= 300; ++i)
        records.push_back(Format(" K%.4d", i));
    WriteFile("f.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, records));
    int firstLeafKeys = 0;
    const String image = FullLeafIndex(firstLeafKeys);
    ASSERT_LE(static_cast<unsigned char>(image[3072 + 12]), 2) << "the fixture's first leaf is not full";
    WriteFile("f.cdx", image);
    // Keys leave the full leaf for the other one (records 5 and 7 change
    // their names) and records are appended, with and without a key.
    std::map<Integer, String> names;
    for (int i = 1; i < 200; ++i)
        names[i] = Format("K%.4d", i);
    {
        auto table = std::make_unique<JQO_dBHandler>(Path("f.dbf"), true, false);
        ASSERT_EQ(0, table->OpenIndexFile("f.cdx"));
        table->SelectTag("NAME", false);
        for (const Integer n : {5, 7, firstLeafKeys - 1}) {
            table->GotoRecord(n);
            table->PutTextByName("NAME", Format("Z%.4d", n));
            table->WriteRecordAt(n);
            names[n] = Format("Z%.4d", n);
        }
        Append(*table, {{"NAME", "K0000"}});
        table->Flush();
        auto tag = static_cast<JQobjCDXTag*>(table->IndexFileAt(1)->TagByName("NAME"));
        const TreeWalk walk = WalkTag(*tag);
        EXPECT_EQ("", walk.Fault);
    }
    std::vector<std::pair<String, Integer>> sorted;
    for (const auto& [record, name] : names)
        sorted.push_back({name, record});
    std::sort(sorted.begin(), sorted.end());
    std::vector<String> expected;
    for (const auto& [name, record] : sorted)
        expected.push_back(Format("%s %d", name, record));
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

} // namespace
