// What a writer killed at a random moment leaves behind: a real child
// process (this test program, running the writer below) appends records
// to a table with a compound index of two tags and rewrites some of them
// until the test kills it. Every append it acknowledged, up to the bound
// the block cache states, is in the table; the index is refused where it
// cannot be rebuilt and rebuilt where it can, and then agrees with a
// reindex; the independent reader reads both files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_cnst.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

constexpr const char* kFolderVariable = "XMLT_KILLED_WRITER_DIR";

// What the writer tells the test: the records in the table after its last
// acknowledged append (written after Append returned).
struct Acknowledged {
    volatile LONG Records;
};

String ShareName(DWORD testProcess)
{
    return Format("Local\\xmlt_killed_writer_%u", static_cast<unsigned>(testProcess));
}

String Original(Integer record)
{
    return Format("A%.8d", static_cast<int>((static_cast<unsigned>(record) * 7919u) % 100003u));
}

String Rewritten(Integer record)
{
    return Format("R%.8d", static_cast<int>(record));
}

// The writer: runs only as the child the test starts.
TEST(KilledWriterChild, DISABLED_AppendsAndRewritesUntilKilled)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(nullptr, folder);
    const char* parent = std::getenv("XMLT_KILLED_WRITER_PARENT");
    ASSERT_NE(nullptr, parent);
    HANDLE share = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ShareName(std::strtoul(parent, nullptr, 10)).c_str());
    ASSERT_NE(nullptr, share);
    auto* acknowledged = static_cast<Acknowledged*>(MapViewOfFile(share, FILE_MAP_WRITE, 0, 0, sizeof(Acknowledged)));
    ASSERT_NE(nullptr, acknowledged);
    JQO_dBHandler table(IncludeTrailingPathDelimiter(folder) + "w.dbf", true, false);
    ASSERT_EQ(0, table.OpenIndexFile("w.cdx"));
    // Killed long before this ends; a test that dies leaves no writer behind for long.
    const DWORD until = GetTickCount() + 60000;
    for (Integer n = table.RecordCount + 1; GetTickCount() < until; ++n) {
        table.BlankRecord();
        table.PutTextByName("NAME", Original(n));
        table.PutTextByName("NUM", Format("%d", n));
        table.Append();
        InterlockedExchange(&acknowledged->Records, table.RecordCount);
        if (n % 5 == 0) {
            const Integer j = 1 + static_cast<Integer>((static_cast<unsigned>(n) * 2654435761u) % static_cast<unsigned>(n));
            table.GotoRecord(j);
            table.PutTextByName("NAME", Rewritten(j));
            table.WriteRecordAt(j);
        }
    }
}

class KilledWriter : public IndexFolder {
protected:
    // Each tag's records in walk order.
    static std::vector<std::vector<Integer>> TagOrders(JQO_dBHandler& table)
    {
        std::vector<std::vector<Integer>> orders;
        for (const char* tag : {"NAME", "NUM"}) {
            table.SelectTag(tag, false);
            orders.push_back(Order(table));
        }
        table.SelectTag("", false);
        return orders;
    }
};

TEST_F(KilledWriter, AcknowledgedAppendsSurviveAndTheIndexIsNeverUsedStale)
{
    WriteFile("w.dbf", MakeDbf(0x03, {{"NAME", 'C', 12, 0}, {"NUM", 'N', 9, 0}}, {}));
    {
        JQO_dBHandler table(Path("w.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("w.cdx"), true, true, false, true);
        ASSERT_EQ(1, cdx.AddTag("NAME", "NAME", false, true, ""));
        ASSERT_EQ(1, cdx.AddTag("NUM", "NUM", false, true, ""));
    }
    HANDLE share = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Acknowledged),
                                      ShareName(GetCurrentProcessId()).c_str());
    ASSERT_NE(nullptr, share);
    auto* acknowledged = static_cast<Acknowledged*>(MapViewOfFile(share, FILE_MAP_WRITE, 0, 0, sizeof(Acknowledged)));
    ASSERT_NE(nullptr, acknowledged);
    SetEnvironmentVariableA(kFolderVariable, ExcludeTrailingPathDelimiter(Path("")).c_str());
    SetEnvironmentVariableA("XMLT_KILLED_WRITER_PARENT", Format("%u", static_cast<unsigned>(GetCurrentProcessId())).c_str());
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::mt19937 random(49);
    constexpr int kills = 22;
    for (int round = 1; round <= kills; ++round) {
        const LONG before = acknowledged->Records;
        String command = String("\"") + self +
                         "\" --gtest_filter=KilledWriterChild.* --gtest_also_run_disabled_tests";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &si, &pi));
        // Killed at a random moment once it is writing: within its first
        // append, or up to 300 ms later.
        for (int waited = 0; acknowledged->Records == before && waited < 120000; waited += 5) {
            if (WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0)
                break;
        }
        Sleep(random() % 4 == 0 ? 0 : random() % 300);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        const Integer acked = acknowledged->Records;
        ASSERT_GT(acked, before) << "round " << round << ": the writer made no progress";

        // Shared, the index cannot be rebuilt: refused, naming it.
        {
            JQO_dBHandler shared(Path("w.dbf"), true, true);
            const String message = MessageOf<EPelmiraError>([&] { shared.OpenIndexFile("w.cdx"); });
            EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDate, Path("w.cdx"), Path("w.dbf")), message) << "round " << round;
        }
        JQO_dBHandler table(Path("w.dbf"), true, false);
        const Integer bound = JQO_DiskFile::UnwrittenGrowthLimit / table.RecordLength + 1;
        EXPECT_GE(table.RecordCount, acked - bound) << "round " << round << ": acknowledged appends lost";
        EXPECT_LE(table.RecordCount, acked + 1) << "round " << round;
        for (Integer i = 1; i <= table.RecordCount; ++i) {
            table.GotoRecord(i);
            const String name = TrimRight(table.TextByName("NAME"));
            if (name != Original(i) && name != Rewritten(i))
                ADD_FAILURE() << "round " << round << ": record " << i << " holds " << name;
            ASSERT_EQ(i, std::stoi(Trim(table.TextByName("NUM"))));
        }
        // Opened exclusively, the index is rebuilt, and agrees with a reindex.
        ASSERT_EQ(0, table.OpenIndexFile("w.cdx"));
        const auto orders = TagOrders(table);
        ASSERT_EQ(static_cast<std::size_t>(table.RecordCount), orders[1].size()) << "round " << round;
        table.Reindex();
        EXPECT_EQ(TagOrders(table), orders) << "round " << round;
        std::vector<Integer> byNumber(static_cast<std::size_t>(table.RecordCount));
        for (std::size_t i = 0; i < byNumber.size(); ++i)
            byNumber[i] = static_cast<Integer>(i) + 1;
        EXPECT_EQ(byNumber, orders[1]) << "round " << round;
        acknowledged->Records = table.RecordCount;
    }
    // A table closed cleanly keeps its index: opened shared, it is used.
    {
        JQO_dBHandler shared(Path("w.dbf"), true, true);
        EXPECT_EQ(0, shared.OpenIndexFile("w.cdx"));
    }
    // The other programs read what is left.
    std::vector<String> keys;
    Integer records = 0;
    {
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFile("w.cdx"));
        records = table.RecordCount;
        table.SelectTag("NAME", false);
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            keys.push_back(TrimRight(table.TextByName("NAME")) + Format(" %d", table.RecordNumber));
    }
    keys.push_back("OK");
    EXPECT_EQ((std::vector<String>{Format("RECORDS %d", records), "OK"}),
              RunHostReader(Path(""), "cdx_cross.pl", "table", "w.dbf"));
    EXPECT_EQ(keys, RunHostReader(Path(""), "cdx_cross.pl", "list", "w.cdx NAME"));
    UnmapViewOfFile(acknowledged);
    CloseHandle(share);
}

} // namespace
