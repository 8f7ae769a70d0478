// Walks in tag order over a table that another program appends to at the
// same time: the other program is this test program, run as a child that
// opens the table and its index file shared and appends records whose keys
// fall all over the tag, splitting its pages as it goes. This process walks
// the tag from the first record to the end again and again, through the
// engine's table class or the data set, until the child is done. Every walk
// sees each record whose key was in the index when the walk began (the
// table header's count, written after the keys), and no record twice, in
// key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/Pelmr6db.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

constexpr const char* kFolderVariable = "XMLT_SHARED_WALK_DIR";
constexpr const char* kKindVariable = "XMLT_SHARED_WALK_KIND";
constexpr Integer kFirstRecords = 300;
constexpr Integer kAppends = 1500;

// Distinct keys spread over the whole order, whatever the record.
String KeyOf(Integer record)
{
    return Format("K%.8d", static_cast<int>((static_cast<unsigned>(record) * 7919u) % 100003u));
}

// The index file of a kind ("cdx", "ntx", "ndx", "mdx"), with its tag ID.
String IndexFileOf(const String& kind)
{
    return (kind == "cdx" || kind == "mdx" ? "w." : "id.") + kind;
}

// The appending program: runs only as the child the test starts.
TEST(SharedWalkChild, DISABLED_AppendsWhileAnotherProgramWalks)
{
    const char* folder = std::getenv(kFolderVariable);
    const char* kind = std::getenv(kKindVariable);
    ASSERT_NE(nullptr, folder);
    ASSERT_NE(nullptr, kind);
    JQO_dBHandler table(IncludeTrailingPathDelimiter(folder) + "w.dbf", true, true);
    ASSERT_EQ(0, table.OpenIndexFile(IndexFileOf(kind)));
    for (Integer n = table.RecordCount + 1; n <= kFirstRecords + kAppends; ++n) {
        table.BlankRecord();
        table.PutTextByName("ID", KeyOf(n));
        table.Append();
    }
}

class SharedWalkFixture : public IndexFolder {
protected:
    // The table of the first records, and its index file with tag ID on them.
    void MakeTable(const String& kind)
    {
        std::vector<String> records;
        for (Integer n = 1; n <= kFirstRecords; ++n)
            records.push_back(Format(" %s", KeyOf(n).c_str()));
        WriteFile("w.dbf", MakeDbf(0x03, {{"ID", 'C', 10, 0}}, records));
        JQO_dBHandler table(Path("w.dbf"), true, false);
        const String path = Path(IndexFileOf(kind));
        std::unique_ptr<JQobjIndexFile> file;
        if (kind == "cdx")
            file = std::make_unique<JQobjCDXFile>(&table, path, true, true, false, true);
        else if (kind == "mdx")
            file = std::make_unique<JQobjMDXFile>(&table, path, true, true, false, true);
        else if (kind == "ntx")
            file = std::make_unique<JQobjNTXFile>(&table, path, true, true, false, true);
        else
            file = std::make_unique<JQobjNDXFile>(&table, path, true, true, false, true);
        ASSERT_EQ(1, file->AddTag("ID", "ID", false, true, ""));
    }

    bool StartAppender(const String& kind)
    {
        SetEnvironmentVariableA(kFolderVariable, ExcludeTrailingPathDelimiter(Path("")).c_str());
        SetEnvironmentVariableA(kKindVariable, kind.c_str());
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        String command = String("\"") + self + "\" --gtest_filter=SharedWalkChild.* --gtest_also_run_disabled_tests";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // A loaded machine may refuse a process start for a moment.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &child_))
                return true;
            Sleep(500);
        }
        ADD_FAILURE() << "the appending program could not be started: error " << GetLastError();
        return false;
    }
    bool AppenderRuns() const { return WaitForSingleObject(child_.hProcess, 0) == WAIT_TIMEOUT; }
    void TearDown() override
    {
        if (child_.hProcess) {
            TerminateProcess(child_.hProcess, 9);
            WaitForSingleObject(child_.hProcess, 60000);
            CloseHandle(child_.hThread);
            CloseHandle(child_.hProcess);
        }
        IndexFolder::TearDown();
    }
    DWORD AppenderExitCode()
    {
        WaitForSingleObject(child_.hProcess, 120000);
        DWORD code = 0;
        GetExitCodeProcess(child_.hProcess, &code);
        return code;
    }

    // What is wrong with a walk that began with the keys of records 1..there
    // in the index: "" when it saw each of them, nothing twice, in key order.
    static String Judge(const std::vector<Integer>& seen, Integer there)
    {
        std::vector<char> met(static_cast<std::size_t>(kFirstRecords + kAppends + 1), 0);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const Integer record = seen[i];
            if (record < 1 || record > kFirstRecords + kAppends)
                return Format("record %d is no record of the table", static_cast<int>(record));
            if (met[static_cast<std::size_t>(record)]++)
                return Format("record %d came twice", static_cast<int>(record));
            if (i > 0 && KeyOf(seen[i - 1]) >= KeyOf(record))
                return Format("record %d came after record %d", static_cast<int>(record),
                              static_cast<int>(seen[i - 1]));
        }
        Integer missed = 0;
        Integer first = 0;
        for (Integer record = 1; record <= there; ++record)
            if (!met[static_cast<std::size_t>(record)] && ++missed == 1)
                first = record;
        if (missed > 0)
            return Format("%d of the %d records there when it began were passed over, the first record %d",
                          static_cast<int>(missed), static_cast<int>(there), static_cast<int>(first));
        return String();
    }

    // Walks while the appender runs; each walk's records are handed over by walk().
    template <class Walk, class Count>
    void WalkWhileAppending(const String& kind, Walk&& walk, Count&& countThere)
    {
        ASSERT_TRUE(StartAppender(kind));
        int walks = 0;
        bool appending = true;
        while (appending) {
            // The last walk begins after the appender has ended.
            appending = AppenderRuns();
            const Integer there = countThere();
            const String fault = Judge(walk(), there);
            ASSERT_EQ("", fault) << "walk " << walks + 1 << " of the " << kind << " tag";
            ++walks;
        }
        EXPECT_EQ(0u, AppenderExitCode()) << "the appending program failed";
        EXPECT_LE(2, walks) << "no walk went on while the records were appended";
        EXPECT_EQ(kFirstRecords + kAppends, countThere()) << "not every record was appended";
    }

    PROCESS_INFORMATION child_{};
};

class SharedWalk : public SharedWalkFixture, public testing::WithParamInterface<const char*> {};
using SharedDataSetWalk = SharedWalkFixture;

// The table header's count: written after the keys of the records it counts.
Integer CountedRecords(JQO_dBHandler& table)
{
    table.RefreshHeader();
    return static_cast<Integer>(GetLE32(String(reinterpret_cast<const char*>(table.HeaderImage), 8), 4));
}

TEST_P(SharedWalk, EveryWalkSeesEachKeyThereWhenItBeganOnce)
{
    const String kind = GetParam();
    MakeTable(kind);
    JQO_dBHandler table(Path("w.dbf"), false, true);
    ASSERT_EQ(0, table.OpenIndexFile(IndexFileOf(kind)));
    table.SelectTag("ID", false);
    WalkWhileAppending(
        kind,
        [&] {
            std::vector<Integer> seen;
            for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
                seen.push_back(table.RecordNumber);
            return seen;
        },
        [&] { return CountedRecords(table); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, SharedWalk, testing::Values("cdx", "ntx", "ndx", "mdx"),
                         [](const testing::TestParamInfo<const char*>& info) { return String(info.param); });

// The same through the data set, which the program's reports walk.
TEST_F(SharedDataSetWalk, EveryWalkSeesEachKeyThereWhenItBeganOnce)
{
    MakeTable("cdx");
    JQO_dBHandler counter(Path("w.dbf"), false, true);
    TComponent owner(nullptr);
    auto* ds = new TPelmiraDataSet(&owner);
    ds->SetDatabaseName(Path(""));
    ds->SetTableName("w.dbf");
    ds->SetReadOnly(true);
    ds->SetTranslateASCII(false);
    ds->IndexFiles()->Add("w.cdx");
    ds->SetIndexName("ID");
    ds->Open();
    WalkWhileAppending(
        "cdx",
        [&] {
            std::vector<Integer> seen;
            for (ds->First(); !ds->Eof(); ds->Next())
                seen.push_back(ds->RecNo());
            return seen;
        },
        [&] { return CountedRecords(counter); });
}

} // namespace
