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

} // namespace
