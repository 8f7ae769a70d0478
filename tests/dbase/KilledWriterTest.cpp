// What a writer killed at a random moment leaves behind: a real child
// process (this test program, running the writer below) appends records
// to a table with a compound index of two tags and rewrites some of them
// until the test kills it. Three writers: one with the table opened alone,
// one that besides flushes, defers its index upkeep (and flushes while it
// is deferred) and closes and opens the table again, and one with the
// table shared. Every append it acknowledged, up to the bound the block
// cache states, is in the table. What it left is either detected (the
// index is refused where it cannot be rebuilt, naming it) or true: every
// tag agrees with the records. Rebuilt, every tag agrees with the records
// and with a reindex; the independent reader reads both files. In some
// rounds the test leaves the repair to the next writer, which rebuilds
// the index as it opens the table, and may be killed doing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

constexpr const char* kFolderVariable = "XMLT_KILLED_WRITER_DIR";
constexpr const char* kModeVariable = "XMLT_KILLED_WRITER_MODE";

// What the writer tells the test: the records in the table after its last
// acknowledged append (written after Append returned), and how far it got.
struct Acknowledged {
    volatile LONG Records;
    volatile LONG Phase; // 1 opening the table (and rebuilding its index), 2 writing
    // A rebuilding writer: its rebuilds done and failed; told to stop
    // halfway through the next one, it waits there (phase 5) to be killed.
    volatile LONG Rebuilds;
    volatile LONG RebuildsFailed;
    volatile LONG StopMidway;
    // A writer told to stop in its next append waits (phase 6) to be
    // killed there: with the record written, before its keys go in (1) or
    // after them (2), its header not yet written either way.
    volatile LONG StopInAppend;
};

// The table of a rebuilding writer: stops halfway through the keys of a
// tag once told to.
class StoppingTable : public JQO_dBHandler {
public:
    StoppingTable(const String& path, bool shared, Acknowledged* acknowledged)
        : JQO_dBHandler(path, true, shared), acknowledged_(acknowledged)
    {
    }
    void StatusReport(Integer stage, Integer done, Integer) override
    {
        // Stage 2: the sorted keys going into the tag's new tree.
        if (stage == 2 && done == RecordCount / 2 && acknowledged_->StopMidway) {
            InterlockedExchange(&acknowledged_->Phase, 5);
            Sleep(INFINITE);
        }
    }
    void StatusUpdate(int code, Integer value) override
    {
        // An append reports its record written with value 0.
        const bool appended = code == stAfterWrite && value == 0;
        if (appended && acknowledged_->StopInAppend == 1)
            StopHere();
        JQO_dBHandler::StatusUpdate(code, value);
        if (appended && acknowledged_->StopInAppend == 2)
            StopHere();
    }

private:
    void StopHere()
    {
        InterlockedExchange(&acknowledged_->Phase, 6);
        Sleep(INFINITE);
    }
    Acknowledged* acknowledged_;
};

// A compound index file that runs the test's work after each page or
// block it allocates (a rebuild allocates as it puts the tags back).
template <class File>
class WatchedIndex : public File {
public:
    using File::File;
    Integer AllocatePage() override
    {
        const Integer page = File::AllocatePage();
        if (OnAllocate)
            OnAllocate();
        return page;
    }
    std::function<void()> OnAllocate;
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

// The index files of a writer, by the test's parameter "<kind>-<mode>"
// (a compound file when no kind is named): a compound file (".cdx" or
// ".mdx") with tags NAME and NUM, or two single-order files of those names
// sharing the table's one mark.
struct Layout {
    String Kind, Mode;
    std::vector<String> Files;
};

Layout LayoutOf(const String& parameter)
{
    const std::size_t dash = parameter.find('-');
    Layout layout{dash == String::npos ? String("cdx") : parameter.substr(0, dash),
                  dash == String::npos ? parameter : parameter.substr(dash + 1),
                  {}};
    if (layout.Kind == "cdx" || layout.Kind == "mdx")
        layout.Files = {"w." + layout.Kind};
    else
        layout.Files = {"name." + layout.Kind, "num." + layout.Kind};
    return layout;
}

// The writer: runs only as the child the test starts.
TEST(KilledWriterChild, DISABLED_AppendsAndRewritesUntilKilled)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(nullptr, folder);
    const char* parent = std::getenv("XMLT_KILLED_WRITER_PARENT");
    ASSERT_NE(nullptr, parent);
    const Layout layout = LayoutOf(std::getenv(kModeVariable) ? std::getenv(kModeVariable) : "");
    const String& mode = layout.Mode;
    HANDLE share = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ShareName(std::strtoul(parent, nullptr, 10)).c_str());
    ASSERT_NE(nullptr, share);
    auto* acknowledged = static_cast<Acknowledged*>(MapViewOfFile(share, FILE_MAP_WRITE, 0, 0, sizeof(Acknowledged)));
    ASSERT_NE(nullptr, acknowledged);
    const bool shared = mode == "shared" || mode == "sharedreindexing";
    const auto open = [&] {
        auto table = std::make_unique<StoppingTable>(IncludeTrailingPathDelimiter(folder) + "w.dbf", shared,
                                                     acknowledged);
        for (const String& file : layout.Files)
            EXPECT_EQ(0, table->OpenIndexFile(file));
        return table;
    };
    if (mode == "puttingtagsback") {
        // Rebuilds the shared compound file in place, and stands still
        // there at its third allocation, while it puts the tags back.
        JQO_dBHandler table(IncludeTrailingPathDelimiter(folder) + "w.dbf", true, true);
        const String path = IncludeTrailingPathDelimiter(folder) + layout.Files[0];
        int allocations = 0;
        const auto stop = [&] {
            if (++allocations < 3)
                return;
            InterlockedExchange(&acknowledged->Phase, 5);
            Sleep(INFINITE);
        };
        InterlockedExchange(&acknowledged->Phase, 4);
        if (layout.Kind == "cdx") {
            WatchedIndex<JQobjCDXFile> file(&table, path, false, false, true, true);
            file.OnAllocate = stop;
            file.Reindex();
        } else {
            WatchedIndex<JQobjMDXFile> file(&table, path, false, false, true, true);
            file.OnAllocate = stop;
            file.Reindex();
        }
        return;
    }
    InterlockedExchange(&acknowledged->Phase, 1);
    std::unique_ptr<StoppingTable> table = open();
    InterlockedExchange(&acknowledged->Phase, 2);
    if (mode == "deferred" || mode == "flushed") {
        // Appends (with index upkeep deferred, or not), a flush, then
        // nothing until killed (an application idle between posts that
        // flush).
        table->DeferIndexUpkeep(mode == "deferred");
        for (Integer n = table->RecordCount + 1; n <= 300; ++n) {
            table->BlankRecord();
            table->PutTextByName("NAME", Original(n));
            table->PutTextByName("NUM", Format("%d", n));
            table->Append();
        }
        table->Flush();
        InterlockedExchange(&acknowledged->Records, table->RecordCount);
        InterlockedExchange(&acknowledged->Phase, 3);
        Sleep(60000);
        return;
    }
    // Killed long before this ends; a test that dies leaves no writer behind for long.
    const DWORD until = GetTickCount() + 60000;
    if (mode == "sharedreindexing") {
        // Rebuilds the index files of the table as it is, over and over,
        // while others have it open.
        InterlockedExchange(&acknowledged->Phase, 4);
        while (GetTickCount() < until) {
            try {
                table->Reindex();
                InterlockedIncrement(&acknowledged->Rebuilds);
            } catch (const EPelmiraError&) {
                InterlockedIncrement(&acknowledged->RebuildsFailed);
            }
            Sleep(25); // a moment for the others, who wait for its locks by polling
        }
        return;
    }
    if (mode == "reindexing") {
        // Enough records for a rebuild to take a while, then rebuilds.
        for (Integer n = table->RecordCount + 1; n <= 20000; ++n) {
            table->BlankRecord();
            table->PutTextByName("NAME", Original(n));
            table->PutTextByName("NUM", Format("%d", n));
            table->Append();
        }
        table->Flush();
        InterlockedExchange(&acknowledged->Records, table->RecordCount);
        InterlockedExchange(&acknowledged->Phase, 4);
        while (GetTickCount() < until)
            table->Reindex();
        return;
    }
    for (Integer n = table->RecordCount + 1; GetTickCount() < until; ++n) {
        table->BlankRecord();
        table->PutTextByName("NAME", Original(n));
        table->PutTextByName("NUM", Format("%d", n));
        table->Append();
        InterlockedExchange(&acknowledged->Records, table->RecordCount);
        if (n % 5 == 0) {
            const Integer j = 1 + static_cast<Integer>((static_cast<unsigned>(n) * 2654435761u) % static_cast<unsigned>(n));
            table->GotoRecord(j);
            // Shared, others may rewrite the record too: it is read again
            // under its lock.
            if (shared) {
                while (!table->LockRecord())
                    Sleep(1);
                table->GotoRecord(j);
            }
            table->PutTextByName("NAME", Rewritten(j));
            table->WriteRecordAt(j);
            if (shared)
                table->ReleaseLock();
        }
        if (mode != "flushing")
            continue;
        // Index upkeep deferred for a stretch, with a flush in the middle of
        // it; flushes besides; the table closed and opened again now and then.
        switch (n % 600) {
        case 0: table->DeferIndexUpkeep(true); break;
        case 150: table->Flush(); break;
        case 300: table->DeferIndexUpkeep(false); break;
        default:
            if (n % 37 == 0)
                table->Flush();
            else if (n % 250 == 0) {
                table.reset();
                table = open();
            }
        }
    }
}

// The records and the keys of each tag in their order.
struct TableImage {
    std::vector<String> Names; // record n at n - 1
    std::vector<std::vector<Integer>> Orders;
};

// What the tags must hold: NAME in the order of its key and then of the
// record, NUM likewise (by default NUM holds the record number).
std::vector<std::vector<Integer>> ExpectedOrders(const std::vector<String>& names,
                                                 std::vector<Integer> numbers = {})
{
    if (numbers.empty())
        for (std::size_t i = 0; i < names.size(); ++i)
            numbers.push_back(static_cast<Integer>(i) + 1);
    std::vector<std::pair<String, Integer>> byName;
    std::vector<std::pair<Integer, Integer>> byNumber;
    for (std::size_t i = 0; i < names.size(); ++i) {
        byName.push_back({names[i], static_cast<Integer>(i) + 1});
        byNumber.push_back({numbers[i], static_cast<Integer>(i) + 1});
    }
    std::sort(byName.begin(), byName.end());
    std::sort(byNumber.begin(), byNumber.end());
    std::vector<std::vector<Integer>> orders(2);
    for (const auto& entry : byName)
        orders[0].push_back(entry.second);
    for (const auto& entry : byNumber)
        orders[1].push_back(entry.second);
    return orders;
}

class KilledWriterBase : public IndexFolder {
protected:
    // The table with its index files, tags NAME and NUM, made after its
    // records (record n: Original(n), n): in a compound file NUM's header
    // then lies behind NAME's tree, where no rebuild puts it.
    void MakeTable(const Layout& layout = LayoutOf("exclusive"), Integer records = 0)
    {
        std::vector<String> rows;
        for (Integer n = 1; n <= records; ++n)
            rows.push_back(Format(" %-12s%9d", Original(n).c_str(), static_cast<int>(n)));
        WriteFile("w.dbf", MakeDbf(0x03, {{"NAME", 'C', 12, 0}, {"NUM", 'N', 9, 0}}, rows));
        JQO_dBHandler table(Path("w.dbf"), true, false);
        const auto make = [&](const String& file) -> std::unique_ptr<JQobjIndexFile> {
            const String path = Path(file);
            if (layout.Kind == "cdx")
                return std::make_unique<JQobjCDXFile>(&table, path, true, true, false, true);
            if (layout.Kind == "mdx")
                return std::make_unique<JQobjMDXFile>(&table, path, true, true, false, true);
            if (layout.Kind == "ntx")
                return std::make_unique<JQobjNTXFile>(&table, path, true, true, false, true);
            return std::make_unique<JQobjNDXFile>(&table, path, true, true, false, true);
        };
        if (layout.Files.size() == 1) {
            auto file = make(layout.Files[0]);
            ASSERT_EQ(1, file->AddTag("NAME", "NAME", false, true, ""));
            ASSERT_EQ(1, file->AddTag("NUM", "NUM", false, true, ""));
        } else {
            ASSERT_EQ(1, make(layout.Files[0])->AddTag("NAME", "NAME", false, true, ""));
            ASSERT_EQ(1, make(layout.Files[1])->AddTag("NUM", "NUM", false, true, ""));
        }
    }
    // Opens the index files one after the other; answers the message of the
    // first one refused, naming it, or "".
    static String OpenIndexFiles(JQO_dBHandler& table, const Layout& layout, String* refused = nullptr)
    {
        for (const String& file : layout.Files) {
            const String message = MessageOf<EPelmiraError>([&] { table.OpenIndexFile(file); });
            if (!message.empty()) {
                if (refused)
                    *refused = file;
                return message;
            }
        }
        return String();
    }
    // The mapping the writer reports through, and its environment.
    Acknowledged* Share(const String& mode)
    {
        share_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Acknowledged),
                                    ShareName(GetCurrentProcessId()).c_str());
        if (!share_)
            return nullptr;
        view_ = static_cast<Acknowledged*>(MapViewOfFile(share_, FILE_MAP_WRITE, 0, 0, sizeof(Acknowledged)));
        if (!view_)
            return nullptr;
        *view_ = Acknowledged{};
        SetEnvironmentVariableA(kFolderVariable, ExcludeTrailingPathDelimiter(Path("")).c_str());
        SetEnvironmentVariableA(kModeVariable, mode.c_str());
        SetEnvironmentVariableA("XMLT_KILLED_WRITER_PARENT",
                                Format("%u", static_cast<unsigned>(GetCurrentProcessId())).c_str());
        return view_;
    }
    void TearDown() override
    {
        ReleaseShare();
        IndexFolder::TearDown();
    }
    static bool StartWriter(PROCESS_INFORMATION& pi)
    {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        String command = String("\"") + self + "\" --gtest_filter=KilledWriterChild.* --gtest_also_run_disabled_tests";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // A loaded machine may refuse a process start for a moment: tried
        // again before the test gives up.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi))
                return true;
            if (attempt == 9)
                ADD_FAILURE() << "the writer could not be started: error " << GetLastError();
            Sleep(500);
        }
        return false;
    }
    static void Kill(PROCESS_INFORMATION& pi)
    {
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Waits until the writer reports progress, or has ended.
    template <class F>
    static void WaitFor(PROCESS_INFORMATION& pi, F&& done)
    {
        for (int waited = 0; !done() && waited < 120000; waited += 5)
            if (WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0)
                break;
    }

    // Runs a writer with index upkeep deferred (parameter "<kind>-deferred",
    // or "deferred"): its 300 appends and a flush, then it is killed.
    void RunDeferredWriterUntilKilled(const String& parameter)
    {
        Acknowledged* acknowledged = Share(parameter);
        ASSERT_NE(nullptr, acknowledged);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(StartWriter(pi));
        WaitFor(pi, [&] { return acknowledged->Phase == 3; });
        const LONG phase = acknowledged->Phase;
        Kill(pi);
        ReleaseShare();
        ASSERT_EQ(3, phase) << "the writer did not get to its flush";
    }

    // Dates the file as model was last written, seconds later.
    void DateAs(const String& name, const String& model, Int64 seconds = 0)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA(Path(model).c_str(), GetFileExInfoStandard, &data));
        ULARGE_INTEGER time{};
        time.LowPart = data.ftLastWriteTime.dwLowDateTime;
        time.HighPart = data.ftLastWriteTime.dwHighDateTime;
        time.QuadPart += static_cast<UInt64>(seconds) * 10000000u;
        FILETIME written{time.LowPart, time.HighPart};
        HANDLE file = CreateFileA(Path(name).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }

    void ReleaseShare()
    {
        if (view_)
            UnmapViewOfFile(view_);
        if (share_)
            CloseHandle(share_);
        view_ = nullptr;
        share_ = nullptr;
    }

    // The header's record count, and the records the file holds.
    std::pair<Integer, Integer> CountAndRecords(const String& table) const
    {
        const String bytes = ReadFile(table);
        const auto headerLength = static_cast<Integer>(GetLE32(bytes, 8) & 0xFFFF);
        const auto recordLength = static_cast<Integer>(GetLE32(bytes, 10) & 0xFFFF);
        const auto size = static_cast<Integer>(bytes.size());
        return {static_cast<Integer>(GetLE32(bytes, 4)), size <= headerLength ? 0 : (size - headerLength) / recordLength};
    }

    // The independent reader reads the records the table's header counts,
    // each as this engine reads it (names: every record's NAME here).
    void ExpectPeerReads(const std::vector<String>& names)
    {
        const Integer counted = CountAndRecords("w.dbf").first;
        ASSERT_LE(counted, static_cast<Integer>(names.size())) << "the header counts records the file lacks";
        std::vector<String> expected;
        for (Integer i = 1; i <= counted; ++i)
            expected.push_back(Format("%d ", i) + TrimRight(names[static_cast<std::size_t>(i - 1)]));
        expected.push_back("OK");
        EXPECT_EQ(expected, RunHostReader(Path(""), "cdx_cross.pl", "names", "w.dbf"));
    }

    static std::vector<String> Names(JQO_dBHandler& table)
    {
        std::vector<String> names;
        for (Integer i = 1; i <= table.RecordCount; ++i) {
            table.GotoRecord(i);
            names.push_back(table.TextByName("NAME"));
        }
        return names;
    }

    static std::vector<Integer> Numbers(JQO_dBHandler& table)
    {
        std::vector<Integer> numbers;
        for (Integer i = 1; i <= table.RecordCount; ++i) {
            table.GotoRecord(i);
            numbers.push_back(static_cast<Integer>(table.NumberByName("NUM")));
        }
        return numbers;
    }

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

    // The index as the kill left it, read shared: refused with a message
    // naming the file, or every tag agrees with the records. Answers
    // whether it was refused.
    bool RefusedOrTrue(const Layout& layout)
    {
        JQO_dBHandler shared(Path("w.dbf"), false, true);
        const std::vector<String> names = Names(shared);
        const std::vector<Integer> numbers = Numbers(shared);
        String refused;
        const String message = OpenIndexFiles(shared, layout, &refused);
        if (message.empty()) {
            EXPECT_EQ(ExpectedOrders(names, numbers), TagOrders(shared)) << "an index used as it was left disagrees";
            return false;
        }
        const String flagged = Format(jq6_cnst::SIndexOutOfDateFlag, Path(refused), Path("w.dbf"));
        const String counted = Format(jq6_cnst::SIndexOutOfDate, Path(refused), Path("w.dbf"));
        EXPECT_TRUE(message == flagged || message == counted) << message;
        return true;
    }

    HANDLE share_ = nullptr;
    Acknowledged* view_ = nullptr;
};

class KilledWriter : public KilledWriterBase, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledWriter, AcknowledgedAppendsSurviveAndTheIndexIsNeverUsedStale)
{
    const Layout layout = LayoutOf(GetParam());
    const String& mode = layout.Mode;
    const bool sharedWriter = mode == "shared";
    MakeTable(layout);
    Acknowledged* acknowledged = Share(GetParam());
    ASSERT_NE(nullptr, acknowledged);
    std::mt19937 random(49);
    constexpr int kills = 21;
    int detected = 0, leftTrue = 0, killedOpening = 0;
    bool repaired = true;
    for (int round = 1; round <= kills; ++round) {
        SCOPED_TRACE(Format("round %d", round));
        const LONG before = acknowledged->Records;
        acknowledged->Phase = 0;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(StartWriter(pi));
        if (repaired) {
            // Killed at a random moment once it is writing: within its first
            // append, or up to 300 ms later.
            WaitFor(pi, [&] { return acknowledged->Records != before; });
            Sleep(random() % 4 == 0 ? 0 : random() % 300);
        } else {
            // Left unrepaired: the writer rebuilds the index as it opens the
            // table, and is killed at a random moment of its start.
            WaitFor(pi, [&] { return acknowledged->Phase != 0; });
            Sleep(random() % 400);
        }
        const bool opening = acknowledged->Phase == 1;
        Kill(pi);
        killedOpening += opening ? 1 : 0;
        const Integer acked = acknowledged->Records;
        if (repaired) {
            ASSERT_GT(acked, before) << "the writer made no progress";
        }

        // Read as it was left, shared: the index is refused naming it, or
        // every tag agrees with the records.
        if (RefusedOrTrue(layout))
            ++detected;
        else
            ++leftTrue;
        if (round == 1) {
            // The other program reads the table as the kill left it.
            JQO_dBHandler shared(Path("w.dbf"), false, true);
            ExpectPeerReads(Names(shared));
        }
        JQO_dBHandler table(Path("w.dbf"), true, false);
        const Integer bound = sharedWriter ? 0 : JQO_DiskFile::UnwrittenGrowthLimit / table.RecordLength + 1;
        EXPECT_GE(table.RecordCount, acked - bound) << "acknowledged appends lost";
        EXPECT_LE(table.RecordCount, acked + 1);
        for (Integer i = 1; i <= table.RecordCount; ++i) {
            table.GotoRecord(i);
            const String name = TrimRight(table.TextByName("NAME"));
            if (name != Original(i) && name != Rewritten(i))
                ADD_FAILURE() << "record " << i << " holds " << name;
            ASSERT_EQ(i, std::stoi(Trim(table.TextByName("NUM"))));
        }
        // Every fourth round (of the writers that open the table alone) the
        // next writer finds the table as it was left.
        repaired = sharedWriter || round % 4 != 3;
        if (!repaired) {
            acknowledged->Records = table.RecordCount;
            continue;
        }
        // Opened exclusively, the index is rebuilt, and agrees with the
        // records and with a reindex.
        const std::vector<String> names = Names(table);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        const auto orders = TagOrders(table);
        EXPECT_EQ(ExpectedOrders(names), orders);
        table.Reindex();
        EXPECT_EQ(TagOrders(table), orders);
        acknowledged->Records = table.RecordCount;
    }
    // Printed, not asserted: where the kills fell is a matter of timing.
    std::printf("%s writer: %d kills left an index refused, %d a true one; %d fell while it opened the table\n",
                GetParam(), detected, leftTrue, killedOpening);
    // A table closed cleanly keeps its index: opened shared, it is used.
    {
        JQO_dBHandler shared(Path("w.dbf"), true, true);
        EXPECT_EQ("", OpenIndexFiles(shared, layout));
    }
    // The other programs read what is left.
    std::vector<String> keys, names;
    Integer records = 0;
    {
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        records = table.RecordCount;
        names = Names(table);
        table.SelectTag("NAME", false);
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            keys.push_back(TrimRight(table.TextByName("NAME")) + Format(" %d", table.RecordNumber));
    }
    keys.push_back("OK");
    EXPECT_EQ((std::vector<String>{Format("RECORDS %d", records), "OK"}),
              RunHostReader(Path(""), "cdx_cross.pl", "table", "w.dbf"));
    ExpectPeerReads(names);
    if (layout.Kind == "cdx")
        EXPECT_EQ(keys, RunHostReader(Path(""), "cdx_cross.pl", "list", "w.cdx NAME"));
    else
        EXPECT_EQ(keys, RunHostReader(Path(""), "index_cross.pl", "list",
                                      layout.Files[0] + (layout.Kind == "mdx" ? " C NAME" : " C -")));
}

// A flush while index upkeep is deferred writes the records but not their
// keys: the table stays marked, and a writer killed after it (idle between
// posts) leaves an index that is refused, then rebuilt.
using KilledIdleWriter = KilledWriterBase;

TEST_F(KilledIdleWriter, AFlushWithUpkeepDeferredLeavesTheIndexToBeRebuilt)
{
    MakeTable();
    Acknowledged* acknowledged = Share("deferred");
    ASSERT_NE(nullptr, acknowledged);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartWriter(pi));
    WaitFor(pi, [&] { return acknowledged->Phase == 3; });
    ASSERT_EQ(3, acknowledged->Phase) << "the writer did not get to its flush";
    Kill(pi);
    {
        JQO_dBHandler shared(Path("w.dbf"), false, true);
        ASSERT_EQ(300, shared.RecordCount);
        EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDateFlag, Path("w.cdx"), Path("w.dbf")),
                  MessageOf<EPelmiraError>([&] { shared.OpenIndexFile("w.cdx"); }));
    }
    JQO_dBHandler table(Path("w.dbf"), true, false);
    std::vector<String> names;
    for (Integer i = 1; i <= table.RecordCount; ++i) {
        table.GotoRecord(i);
        names.push_back(table.TextByName("NAME"));
    }
    ASSERT_EQ(0, table.OpenIndexFile("w.cdx"));
    std::vector<std::vector<Integer>> orders;
    for (const char* tag : {"NAME", "NUM"}) {
        table.SelectTag(tag, false);
        orders.push_back(Order(table));
    }
    EXPECT_EQ(ExpectedOrders(names), orders);
}

// The compound file of blocks records its true end (the next free block)
// for other programs that allocate by it: after a flush (a writer killed
// idle after its flush, one shared still open), and a shared writer's
// after each change, flushed or not.
TEST_F(KilledIdleWriter, AFlushRecordsTheNextFreeBlockOfACompoundFile)
{
    const auto expectEndRecorded = [&] {
        const String file = ReadFile("w.mdx");
        EXPECT_EQ(0, ReadFile("w.dbf")[30]) << "the table reads clean";
        EXPECT_EQ(file.size(), static_cast<std::size_t>(GetLE32(file, 32)) * 512) << "the next free block";
    };
    {
        SCOPED_TRACE("killed after its flush");
        const Layout layout = LayoutOf("mdx-flushed");
        MakeTable(layout);
        Acknowledged* acknowledged = Share("mdx-flushed");
        ASSERT_NE(nullptr, acknowledged);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(StartWriter(pi));
        WaitFor(pi, [&] { return acknowledged->Phase == 3; });
        ASSERT_EQ(3, acknowledged->Phase) << "the writer did not get to its flush";
        Kill(pi);
        ReleaseShare();
        expectEndRecorded();
    }
    for (const bool flushed : {true, false}) {
        SCOPED_TRACE(flushed ? "shared, open, flushed" : "shared, open, never flushed");
        const Layout layout = LayoutOf("mdx-shared");
        MakeTable(layout);
        JQO_dBHandler table(Path("w.dbf"), true, true);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        for (Integer n = 1; n <= 300; ++n)
            Append(table, {{"NAME", Original(n)}, {"NUM", Format("%d", n)}});
        if (flushed)
            table.Flush();
        expectEndRecorded();
    }
}

// Two index files of one table share its one mark: the first opened alone
// after the kill is rebuilt, and the table is closed with the other one
// left as the writer left it. The other one is still never used as it is:
// refused shared, rebuilt alone. The files' dates are the volume's: a file
// server whose clock runs ahead of this program's dates the writer's last
// changes later than this program's time of the repair.
TEST_F(KilledIdleWriter, IndexFilesSharingTheMarkAreEachRebuilt)
{
    struct Case {
        const char* parameter;
        Int64 volumeAhead; // seconds
    };
    for (const Case& c : {Case{"ntx-deferred", 0}, Case{"ndx-deferred", 0}, Case{"ntx-deferred", 60},
                          Case{"ndx-deferred", 60}}) {
        SCOPED_TRACE(Format("%s, the volume's clock %d s ahead", c.parameter, static_cast<int>(c.volumeAhead)));
        const Layout layout = LayoutOf(c.parameter);
        MakeTable(layout);
        RunDeferredWriterUntilKilled(c.parameter);
        if (HasFatalFailure())
            return;
        // The other file dated as the table, as a writer that saved it with
        // the table's last change leaves it: with the repair coming within
        // the dates' time step, the dates do not tell it is behind.
        DateAs(layout.Files[1], "w.dbf", c.volumeAhead);
        DateAs("w.dbf", "w.dbf", c.volumeAhead);
        std::vector<String> names;
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            ASSERT_EQ(300, table.RecordCount);
            for (Integer i = 1; i <= table.RecordCount; ++i) {
                table.GotoRecord(i);
                names.push_back(table.TextByName("NAME"));
            }
            ASSERT_EQ(0, table.OpenIndexFile(layout.Files[0]));
            table.SelectTag("NAME", false);
            EXPECT_EQ(ExpectedOrders(names)[0], Order(table));
        }
        {
            JQO_dBHandler shared(Path("w.dbf"), false, true);
            const String message = MessageOf<EPelmiraError>([&] { shared.OpenIndexFile(layout.Files[1]); });
            EXPECT_TRUE(message == Format(jq6_cnst::SIndexOutOfDateFlag, Path(layout.Files[1]), Path("w.dbf")) ||
                        message == Format(jq6_cnst::SIndexOutOfDate, Path(layout.Files[1]), Path("w.dbf")))
                << "the other index file was used as the writer left it: " << message;
        }
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFile(layout.Files[1]));
        table.SelectTag("NUM", false);
        EXPECT_EQ(ExpectedOrders(names)[1], Order(table));
    }
}

// An index file of a table a writer left unclean, damaged besides: with
// its header (the tags' definitions) whole it is rebuilt as the table is
// opened alone, whatever its pages hold; with its header damaged nothing
// can rebuild it, and it is reported, naming it and where, and left as it
// is, with the table's records and its mark.
TEST_F(KilledIdleWriter, ADamagedIndexOfAnUncleanTableIsRebuiltOrReported)
{
    for (const char* kind : {"cdx", "mdx", "ntx", "ndx"}) {
        for (const bool header : {false, true}) {
            SCOPED_TRACE(Format("%s, %s damaged", kind, header ? "the header" : "the last page"));
            const Layout layout = LayoutOf(String(kind) + "-deferred");
            MakeTable(layout);
            RunDeferredWriterUntilKilled(String(kind) + "-deferred");
            if (HasFatalFailure())
                return;
            const String& file = layout.Files[0];
            String damaged = ReadFile(file);
            ASSERT_GE(damaged.size(), 1024u); // a header and a page at least
            std::fill(damaged.begin() + (header ? 0 : static_cast<std::ptrdiff_t>(damaged.size()) - 512),
                      damaged.begin() + (header ? 32 : static_cast<std::ptrdiff_t>(damaged.size())), '\xFF');
            WriteFile(file, damaged);
            JQO_dBHandler table(Path("w.dbf"), true, false);
            ASSERT_EQ(300, table.RecordCount);
            std::vector<String> names;
            for (Integer i = 1; i <= table.RecordCount; ++i) {
                table.GotoRecord(i);
                names.push_back(table.TextByName("NAME"));
            }
            const String message = MessageOf<EPelmiraError>([&] { table.OpenIndexFile(file); });
            if (!header) {
                EXPECT_EQ("", message);
                table.SelectTag("NAME", false);
                EXPECT_EQ(ExpectedOrders(names)[0], Order(table));
                continue;
            }
            EXPECT_EQ("Index file " + Path(file) + " is corrupted (смещение 0)", message);
            table.Close();
            EXPECT_TRUE(damaged == ReadFile(file)) << "the damaged file was written to";
            EXPECT_EQ(1, static_cast<unsigned char>(ReadFile("w.dbf")[30])) << "the table's mark";
        }
    }
}

// A writer killed while it rebuilds an index file beside the former one
// leaves the rebuilt file half written beside it: the next open of the
// table, shared or alone, removes it, and the files are used (or rebuilt)
// as the table's mark says. Where the former file is gone (a volume that
// replaces a file in two steps, stopped between them), the rebuilt file
// was whole and takes its name.
TEST_F(KilledIdleWriter, ARebuildStoppedMidwayIsSettledOnTheNextOpen)
{
    for (const char* kind : {"cdx", "mdx", "ntx", "ndx"}) {
        SCOPED_TRACE(kind);
        const String parameter = String(kind) + "-reindexing";
        const Layout layout = LayoutOf(parameter);
        MakeTable(layout);
        const auto besideAny = [&] {
            return std::any_of(layout.Files.begin(), layout.Files.end(),
                               [&](const String& file) { return FileExists(Path(file + ".new")); });
        };
        bool caught = false;
        for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
            Acknowledged* acknowledged = Share(parameter);
            ASSERT_NE(nullptr, acknowledged);
            PROCESS_INFORMATION pi{};
            ASSERT_TRUE(StartWriter(pi));
            WaitFor(pi, [&] { return acknowledged->Phase == 4 && besideAny(); });
            Kill(pi);
            ReleaseShare();
            caught = besideAny();
        }
        ASSERT_TRUE(caught) << "no kill came during a rebuild";
        {
            JQO_dBHandler shared(Path("w.dbf"), false, true);
            ASSERT_EQ(20000, shared.RecordCount);
            // Each file is opened, refused or not: the one beside goes as its
            // own file is opened, whichever of them the writer was rebuilding.
            for (const String& file : layout.Files)
                MessageOf<EPelmiraError>([&] { shared.OpenIndexFile(file); });
            EXPECT_FALSE(besideAny()) << "the half written file was left beside";
        }
        std::vector<String> names;
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            for (Integer i = 1; i <= table.RecordCount; ++i) {
                table.GotoRecord(i);
                names.push_back(table.TextByName("NAME"));
            }
            EXPECT_EQ("", OpenIndexFiles(table, layout));
            table.SelectTag("NAME", false);
            EXPECT_EQ(ExpectedOrders(names)[0], Order(table));
        }
        // The swap stopped after the former file went.
        const String& file = layout.Files[0];
        ASSERT_TRUE(MoveFileA(Path(file).c_str(), Path(file + ".new").c_str()));
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            EXPECT_EQ("", OpenIndexFiles(table, layout));
            EXPECT_FALSE(besideAny());
            EXPECT_EQ(ExpectedOrders(names), TagOrders(table));
        }
        // Left by a rebuild with its last page not yet written (damaged
        // here), and the former file gone since, with the table unmarked
        // and the file dated as the table: nothing tells it from a whole
        // one. Shared, it is refused and both are left as they are; opened
        // alone, it is rebuilt from its tags' definitions.
        String half = ReadFile(file);
        std::fill(half.end() - 512, half.end(), '\xFF');
        WriteFile(file + ".new", half);
        ASSERT_TRUE(DeleteFileA(Path(file).c_str()));
        DateAs(file + ".new", "w.dbf");
        {
            JQO_dBHandler shared(Path("w.dbf"), false, true);
            EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDate, Path(file), Path("w.dbf")),
                      MessageOf<EPelmiraError>([&] { shared.OpenIndexFile(file); }));
        }
        EXPECT_FALSE(FileExists(Path(file)));
        EXPECT_TRUE(half == ReadFile(file + ".new"));
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            EXPECT_EQ("", OpenIndexFiles(table, layout));
            EXPECT_FALSE(besideAny());
            EXPECT_EQ(ExpectedOrders(names), TagOrders(table));
        }
        // Left with its header damaged: nothing tells its tags for a
        // rebuild. Opened alone, it is reported under its own name before
        // it takes the index file's, and left as it is.
        String damaged = ReadFile(file);
        std::fill(damaged.begin(), damaged.begin() + 32, '\xFF');
        WriteFile(file + ".new", damaged);
        ASSERT_TRUE(DeleteFileA(Path(file).c_str()));
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            EXPECT_EQ("Index file " + Path(file + ".new") + " is corrupted (смещение 0)",
                      MessageOf<EPelmiraError>([&] { table.OpenIndexFile(file); }));
        }
        EXPECT_FALSE(FileExists(Path(file)));
        EXPECT_TRUE(damaged == ReadFile(file + ".new")) << "the damaged file was written to";
    }
}

// A shared writer killed between its record and its header leaves a count
// the file's size contradicts: stopped there in an append, before its
// keys go in or after them, and killed. Another shared writer, with the
// table and its index open all along (and appending while the first runs),
// appends next: its header counts every record, so it marks the table as
// it finds count and size disagreeing, and the index is refused until a
// writer that opens the table alone rebuilds it. The other program reads
// the table as the kill left it and as repaired.
class KilledSharedWriterInAppend : public KilledWriterBase, public ::testing::WithParamInterface<LONG> {};

TEST_P(KilledSharedWriterInAppend, AnotherWriterKeepsTheMarkOfTheCountItLeftShort)
{
    const Layout layout = LayoutOf("shared");
    MakeTable(layout);
    std::unique_ptr<JQO_dBHandler> other = std::make_unique<JQO_dBHandler>(Path("w.dbf"), true, true);
    ASSERT_EQ("", OpenIndexFiles(*other, layout));
    const auto appendOther = [&] {
        other->BlankRecord();
        other->PutTextByName("NAME", "OTHER");
        other->Append();
        other->PutTextByName("NUM", Format("%d", other->RecordCount));
        other->WriteRecordAt(other->RecordCount);
    };
    Acknowledged* acknowledged = Share("shared");
    ASSERT_NE(nullptr, acknowledged);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartWriter(pi));
    WaitFor(pi, [&] { return acknowledged->Records != 0; });
    const LONG seen = acknowledged->Records;
    appendOther();
    // Stopped once it goes on after waiting for this writer's locks.
    WaitFor(pi, [&] { return acknowledged->Records > seen + 1; });
    acknowledged->StopInAppend = GetParam();
    WaitFor(pi, [&] { return acknowledged->Phase == 6; });
    const LONG phase = acknowledged->Phase;
    Kill(pi);
    ReleaseShare();
    ASSERT_EQ(6, phase) << "the writer did not stop in its append";
    {
        const auto [counted, held] = CountAndRecords("w.dbf");
        ASSERT_EQ(counted + 1, held) << "the record is in the file, its count is not";
        ASSERT_EQ(0, static_cast<unsigned char>(ReadFile("w.dbf")[30])) << "the table was marked before the kill";
    }
    {
        JQO_dBHandler shared(Path("w.dbf"), false, true);
        ExpectPeerReads(Names(shared));
    }
    appendOther();
    other.reset();
    const auto [counted, held] = CountAndRecords("w.dbf");
    EXPECT_EQ(counted, held) << "the other writer's header counts every record";
    EXPECT_TRUE(RefusedOrTrue(layout)) << "the index was used after the kill";
    JQO_dBHandler table(Path("w.dbf"), true, false);
    const std::vector<String> names = Names(table);
    ASSERT_EQ("", OpenIndexFiles(table, layout));
    EXPECT_EQ(ExpectedOrders(names, Numbers(table)), TagOrders(table));
    table.Close();
    ExpectPeerReads(names);
    EXPECT_EQ(0, static_cast<unsigned char>(ReadFile("w.dbf")[30])) << "the mark outlived the repair";
}

// Stopped before its keys go in (the index lacks the record) or after.
INSTANTIATE_TEST_SUITE_P(StoppedInAppend, KilledSharedWriterInAppend, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<LONG>& info) {
                             return info.param == 1 ? std::string("BeforeItsKeys") : std::string("AfterItsKeys");
                         });

using KilledSharedWriter = KilledWriterBase;

// Two writers share a table and its two ".ntx" files, the test's child and
// this process, each appending and rewriting records while the other holds
// the files. The child is killed: what it left is refused or true, and
// once the table is repaired every tag agrees with the records, with a
// reindex and with the independent reader.
TEST_F(KilledSharedWriter, TwoWritersChangeTheSameNtxFiles)
{
    const Layout layout = LayoutOf("ntx-shared");
    MakeTable(layout);
    Acknowledged* acknowledged = Share("ntx-shared");
    ASSERT_NE(nullptr, acknowledged);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartWriter(pi));
    WaitFor(pi, [&] { return acknowledged->Records != 0; });
    {
        JQO_dBHandler other(Path("w.dbf"), true, true);
        EXPECT_EQ("", OpenIndexFiles(other, layout));
        // Numbers apart from the child's (which counts its own appends
        // only), so that no two keys are equal.
        for (int i = 0; i < 150; ++i) {
            other.BlankRecord();
            other.PutTextByName("NAME", Format("OTHER%.4d", i));
            other.Append();
            const Integer n = other.RecordCount;
            while (!other.LockRecord())
                Sleep(1);
            other.GotoRecord(n);
            other.PutTextByName("NUM", Format("%d", 100000 + n));
            if (i % 3 == 0)
                other.PutTextByName("NAME", Rewritten(n));
            other.WriteRecordAt(n);
            other.ReleaseLock();
            if (i % 10 == 9) {
                // The child, polling for the locks, gets them too.
                const LONG seen = acknowledged->Records;
                WaitFor(pi, [&] { return acknowledged->Records > seen; });
            }
        }
    }
    Kill(pi);
    ReleaseShare();
    RefusedOrTrue(layout);
    std::vector<String> names, keys;
    {
        JQO_dBHandler table(Path("w.dbf"), true, false);
        names = Names(table);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        const auto orders = TagOrders(table);
        EXPECT_EQ(ExpectedOrders(names, Numbers(table)), orders);
        table.Reindex();
        EXPECT_EQ(TagOrders(table), orders);
        for (const Integer record : orders[0])
            keys.push_back(TrimRight(names[static_cast<std::size_t>(record - 1)]) + Format(" %d", record));
    }
    // The child's records lie among this writer's.
    const auto mine = [&](const String& name) { return name.rfind("OTHER", 0) == 0 || name[0] == 'R'; };
    const auto first = std::find_if(names.begin(), names.end(), mine);
    const auto last = std::find_if(names.rbegin(), names.rend(), mine).base();
    EXPECT_TRUE(std::any_of(first, last, [&](const String& name) { return name[0] == 'A'; }))
        << "the writers did not write side by side";
    keys.push_back("OK");
    std::vector<String> there = RunHostReader(Path(""), "index_cross.pl", "list", "name.ntx C -");
    // Equal keys come in any order there.
    std::sort(keys.begin(), keys.end());
    std::sort(there.begin(), there.end());
    EXPECT_EQ(keys, there);
}

// A writer that rebuilds the index files of a shared table, over and over:
// a reader that keeps to the lock of the format's own programs finds every
// key of every tag meanwhile (it waits while a file is emptied and built
// again; a compound file places the headers of the tags after the first
// anew), and the writer, waiting for the locks the reader holds as writers
// wait, never fails. Killed halfway through a rebuild, it leaves the table
// marked, so that the index files are refused until rebuilt.
TEST_F(KilledSharedWriter, ASharedRebuildIsNeverSeenHalfDone)
{
    for (const char* kind : {"ntx", "ndx", "cdx", "mdx"}) {
        SCOPED_TRACE(kind);
        const String parameter = String(kind) + "-sharedreindexing";
        const Layout layout = LayoutOf(parameter);
        MakeTable(layout, 3000);
        // One reader a tag, each with its tag chosen before the rebuilds.
        std::unique_ptr<JQO_dBHandler> readers[2];
        for (int r = 0; r < 2; ++r) {
            readers[r] = std::make_unique<JQO_dBHandler>(Path("w.dbf"), false, true);
            readers[r]->SetLockProtocol(lpClipLock);
            ASSERT_EQ("", OpenIndexFiles(*readers[r], layout));
            readers[r]->SelectTag(r == 0 ? "NAME" : "NUM", false);
        }
        Acknowledged* acknowledged = Share(parameter);
        ASSERT_NE(nullptr, acknowledged);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(StartWriter(pi));
        WaitFor(pi, [&] { return acknowledged->Phase == 4; });
        const LONG phase = acknowledged->Phase;
        int missed = 0, seeks = 0;
        String failure;
        // Seeks on both tags until the writer has rebuilt the files a few
        // times since the reader began (or has failed, or ended).
        const LONG first = acknowledged->Rebuilds;
        for (const DWORD until = GetTickCount() + 120000;
             acknowledged->Rebuilds < first + 4 && acknowledged->RebuildsFailed == 0 && GetTickCount() < until &&
             WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT;
             ++seeks) {
            const Integer n = 1 + seeks * 613 % 3000;
            const bool byName = seeks % 2 == 0;
            JQO_dBHandler& reader = *readers[byName ? 0 : 1];
            try {
                if (!reader.SeekKey(byName ? Original(n) : Format("%d", n)) || reader.RecordNumber != n)
                    ++missed;
            } catch (const EPelmiraError& e) {
                failure = e.Message;
                break;
            }
        }
        const LONG rebuilds = acknowledged->Rebuilds - first, failed = acknowledged->RebuildsFailed;
        // Halfway through the next rebuild.
        acknowledged->StopMidway = 1;
        WaitFor(pi, [&] { return acknowledged->Phase == 5; });
        const LONG stopped = acknowledged->Phase;
        Kill(pi);
        ReleaseShare();
        for (auto& reader : readers)
            reader.reset();
        ASSERT_EQ(4, phase) << "the writer did not get to its rebuilds";
        EXPECT_EQ("", failure);
        EXPECT_EQ(0, missed) << "of " << seeks << " seeks";
        EXPECT_EQ(0, failed) << "rebuilds that failed";
        EXPECT_GE(rebuilds, 4) << "rebuilds while the reader sought";
        ASSERT_EQ(5, stopped) << "the writer did not stop amid a rebuild";
        EXPECT_TRUE(RefusedOrTrue(layout)) << "a rebuild killed halfway left the table unmarked";
        JQO_dBHandler table(Path("w.dbf"), true, false);
        const std::vector<String> names = Names(table);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        EXPECT_EQ(ExpectedOrders(names), TagOrders(table));
    }
}

// A compound file another writer rebuilt while this one had it open: the
// header of NUM, added after the records, lies elsewhere now. Read and
// changed here afterwards, every tag agrees with the records, and so does
// the file when opened again and rebuilt.
TEST_F(KilledSharedWriter, AFileRebuiltByAnotherIsFollowedOnEveryTag)
{
    for (const char* kind : {"cdx", "mdx"}) {
        SCOPED_TRACE(kind);
        const Layout layout = LayoutOf(String(kind) + "-shared");
        MakeTable(layout, 3000);
        std::vector<String> names;
        {
            JQO_dBHandler mine(Path("w.dbf"), true, true);
            ASSERT_EQ("", OpenIndexFiles(mine, layout));
            names = Names(mine);
            ASSERT_EQ(ExpectedOrders(names), TagOrders(mine));
            {
                JQO_dBHandler other(Path("w.dbf"), true, true);
                ASSERT_EQ("", OpenIndexFiles(other, layout));
                other.Reindex();
                Append(other, {{"NAME", "B1"}, {"NUM", "3001"}});
            }
            const String message = MessageOf<EPelmiraError>([&] {
                mine.SelectTag("NUM", false);
                ASSERT_TRUE(mine.SeekKey("2999"));
                EXPECT_EQ(2999, mine.RecordNumber);
                for (Integer n = 3002; n <= 3400; ++n)
                    Append(mine, {{"NAME", Original(n)}, {"NUM", Format("%d", n)}});
            });
            ASSERT_EQ("", message);
            names = Names(mine);
            EXPECT_EQ(ExpectedOrders(names), TagOrders(mine));
        }
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        const auto orders = TagOrders(table);
        EXPECT_EQ(ExpectedOrders(names), orders);
        table.Reindex();
        EXPECT_EQ(orders, TagOrders(table));
    }
}

// A handle that seeks without the index lock (as every lock protocol but
// one does) while another rebuilds the compound file in place, the first
// tag back in the directory and the second not yet: it reads the file as
// it was, and afterwards follows the second tag to its new header, to
// seek and append there.
TEST_F(KilledSharedWriter, ASeekAmidAnothersRebuildStillFollowsEveryTag)
{
    const Layout layout = LayoutOf("cdx-shared");
    MakeTable(layout, 3000);
    auto owned = std::make_unique<JQO_dBHandler>(Path("w.dbf"), true, true);
    JQO_dBHandler& reader = *owned;
    ASSERT_EQ("", OpenIndexFiles(reader, layout));
    reader.SelectTag("NAME", false);
    {
        JQO_dBHandler table(Path("w.dbf"), true, true);
        WatchedIndex<JQobjCDXFile> rebuilder(&table, Path("w.cdx"), false, false, true, true);
        bool sought = false;
        bool found = false;
        String amid;
        rebuilder.OnAllocate = [&] {
            if (sought || rebuilder.TagCount() != 2)
                return;
            sought = true;
            amid = MessageOf<EPelmiraError>([&] { found = reader.SeekKey(Original(17)) && reader.RecordNumber == 17; });
        };
        rebuilder.Reindex();
        ASSERT_TRUE(sought) << "the rebuild never had one tag back and not the other";
        EXPECT_EQ("", amid);
        EXPECT_TRUE(found) << "amid the rebuild the reader did not find the file as it was";
    }
    const String message = MessageOf<EPelmiraError>([&] {
        reader.SelectTag("NUM", false);
        ASSERT_TRUE(reader.SeekKey("2999"));
        EXPECT_EQ(2999, reader.RecordNumber);
        for (Integer n = 3001; n <= 3300; ++n)
            Append(reader, {{"NAME", Original(n)}, {"NUM", Format("%d", n)}});
    });
    ASSERT_EQ("", message);
    const std::vector<String> names = Names(reader);
    EXPECT_EQ(ExpectedOrders(names), TagOrders(reader));
    owned.reset();
    JQO_dBHandler table(Path("w.dbf"), true, false);
    ASSERT_EQ("", OpenIndexFiles(table, layout));
    EXPECT_EQ(ExpectedOrders(names), TagOrders(table));
}

// A shared rebuild killed while it puts the tags back (the directory or
// the tag table half made) leaves every tag there, and true.
TEST_F(KilledSharedWriter, ARebuildKilledPuttingTheTagsBackLosesNoTag)
{
    for (const char* kind : {"cdx", "mdx"}) {
        SCOPED_TRACE(kind);
        const String parameter = String(kind) + "-puttingtagsback";
        const Layout layout = LayoutOf(parameter);
        MakeTable(layout, 300);
        Acknowledged* acknowledged = Share(parameter);
        ASSERT_NE(nullptr, acknowledged);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(StartWriter(pi));
        WaitFor(pi, [&] { return acknowledged->Phase == 5; });
        const LONG phase = acknowledged->Phase;
        Kill(pi);
        ReleaseShare();
        ASSERT_EQ(5, phase) << "the writer did not stop amid its rebuild";
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        EXPECT_EQ(2, table.IndexFileAt(1)->TagCount());
        EXPECT_EQ(ExpectedOrders(Names(table)), TagOrders(table));
    }
}

// The front a shared rebuild writes (the directory or tag table, every
// tag's header and empty root) grows with the tags, past what one run of
// neighbouring pages holds elsewhere: it still goes out in one write, so
// that a kill never leaves it naming headers not yet written.
TEST_F(KilledSharedWriter, AFrontOfManyTagsIsReplacedInOneWrite)
{
    for (const auto& [kind, tags] : {std::pair<const char*, int>{"cdx", 60}, {"mdx", 47}}) {
        SCOPED_TRACE(kind);
        const Layout layout = LayoutOf(String(kind) + "-shared");
        MakeTable(layout, 300);
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            ASSERT_EQ("", OpenIndexFiles(table, layout));
            for (int t = table.IndexFileAt(1)->TagCount() + 1; t <= tags; ++t)
                ASSERT_EQ(1, table.IndexFileAt(1)->AddTag(Format("T%d", t), "NAME", false, t % 2 == 0, ""));
        }
        Integer frontWrites = -1;
        {
            JQO_dBHandler table(Path("w.dbf"), true, true);
            const auto rebuild = [&](auto& file) {
                // The trees' first allocations come after the front is out.
                file.OnAllocate = [&] {
                    if (frontWrites < 0 && file.PageWrites() > 0)
                        frontWrites = file.PageWrites();
                };
                file.Reindex();
            };
            const String path = Path(layout.Files[0]);
            if (String(kind) == "cdx") {
                WatchedIndex<JQobjCDXFile> file(&table, path, false, false, true, true);
                rebuild(file);
            } else {
                WatchedIndex<JQobjMDXFile> file(&table, path, false, false, true, true);
                rebuild(file);
            }
        }
        EXPECT_EQ(1, frontWrites);
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        EXPECT_EQ(tags, table.IndexFileAt(1)->TagCount());
        EXPECT_EQ(ExpectedOrders(Names(table)), TagOrders(table));
    }
}

// Another handle's rebuild leaves the file shorter than this one saw it
// (with room at its end, as a writer's unused allocations leave it), and
// this one allocated there: what it appends afterwards goes from the new
// end, leaving no stretch of pages nobody uses, and a compound file of
// blocks records that end as it closes.
TEST_F(KilledSharedWriter, AFileShortenedByAnothersRebuildGrowsFromItsNewEnd)
{
    constexpr std::size_t room = 1024 * 512;
    for (const char* kind : {"cdx", "mdx"}) {
        SCOPED_TRACE(kind);
        const Layout layout = LayoutOf(String(kind) + "-shared");
        const String file = layout.Files[0];
        // The tags made before the records: a rebuild puts their headers
        // back where they were.
        MakeTable(layout);
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            ASSERT_EQ("", OpenIndexFiles(table, layout));
            for (Integer n = 1; n <= 3000; ++n)
                Append(table, {{"NAME", Original(n)}, {"NUM", Format("%d", n)}});
        }
        WriteFile(file, ReadFile(file) + String(room, '\0'));
        std::vector<String> names;
        std::size_t grown = 0, rebuilt = 0;
        {
            JQO_dBHandler mine(Path("w.dbf"), true, true);
            ASSERT_EQ("", OpenIndexFiles(mine, layout));
            for (Integer n = 3001; n <= 3300; ++n)
                Append(mine, {{"NAME", Original(n)}, {"NUM", Format("%d", n)}});
            grown = ReadFile(file).size();
            {
                JQO_dBHandler other(Path("w.dbf"), true, true);
                ASSERT_EQ("", OpenIndexFiles(other, layout));
                other.Reindex();
            }
            rebuilt = ReadFile(file).size();
            ASSERT_LT(rebuilt + room / 2, grown) << "the rebuild did not leave the file shorter";
            for (Integer n = 3301; n <= 3400; ++n)
                Append(mine, {{"NAME", Original(n)}, {"NUM", Format("%d", n)}});
            names = Names(mine);
            EXPECT_EQ(ExpectedOrders(names), TagOrders(mine));
        }
        const String after = ReadFile(file);
        EXPECT_GT(after.size(), rebuilt) << "the appends took no page";
        EXPECT_LT(after.size(), grown) << "appended past the former end";
        if (String(kind) == "mdx") {
            EXPECT_EQ(after.size(), static_cast<std::size_t>(GetLE32(after, 32)) * 512) << "the next free block recorded";
        }
        JQO_dBHandler table(Path("w.dbf"), true, false);
        ASSERT_EQ("", OpenIndexFiles(table, layout));
        EXPECT_EQ(ExpectedOrders(names), TagOrders(table));
    }
}

// A compound file rebuilt shared is as long as one rebuilt opened alone:
// each tree begins on the empty root its tag had while the tags were put
// back. The other program reads it.
TEST_F(KilledSharedWriter, ASharedRebuildLeavesNoPageUnused)
{
    for (const char* kind : {"cdx", "mdx"}) {
        SCOPED_TRACE(kind);
        const Layout layout = LayoutOf(String(kind) + "-shared");
        const String file = layout.Files[0];
        MakeTable(layout, 3000);
        std::vector<String> keys;
        {
            JQO_dBHandler table(Path("w.dbf"), true, true);
            ASSERT_EQ("", OpenIndexFiles(table, layout));
            table.Reindex();
            EXPECT_EQ(ExpectedOrders(Names(table)), TagOrders(table));
            table.SelectTag("NAME", false);
            for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
                keys.push_back(TrimRight(table.TextByName("NAME")) + Format(" %d", table.RecordNumber));
        }
        keys.push_back("OK");
        if (layout.Kind == "cdx")
            EXPECT_EQ(keys, RunHostReader(Path(""), "cdx_cross.pl", "list", "w.cdx NAME"));
        else
            EXPECT_EQ(keys, RunHostReader(Path(""), "index_cross.pl", "list", "w.mdx C NAME"));
        const std::size_t shared = ReadFile(file).size();
        {
            JQO_dBHandler table(Path("w.dbf"), true, false);
            ASSERT_EQ("", OpenIndexFiles(table, layout));
            table.Reindex();
        }
        EXPECT_EQ(ReadFile(file).size(), shared);
    }
}

// A shared rebuild and a writer under its table lock take the same locks
// in the other order (the writer the header lock with its table lock,
// then the index lock to append): the rebuild lets go of what it took
// while it waits, so the writer appends, and the rebuild follows once the
// table lock goes.
TEST_F(KilledSharedWriter, ARebuildWaitsForAWriterUnderItsTableLock)
{
    const Layout layout = LayoutOf("cdx-shared");
    MakeTable(layout);
    JQO_dBHandler writer(Path("w.dbf"), true, true);
    JQO_dBHandler rebuilder(Path("w.dbf"), true, true);
    ASSERT_EQ("", OpenIndexFiles(writer, layout));
    ASSERT_EQ("", OpenIndexFiles(rebuilder, layout));
    ASSERT_TRUE(writer.LockTable());
    JQO_DiskFile index(Path("w.cdx"), false, true);
    index.Open();
    String rebuilt = "not run";
    std::atomic<bool> ended{false};
    std::thread rebuild([&] {
        rebuilt = MessageOf<EPelmiraError>([&] { rebuilder.Reindex(); });
        ended = true;
    });
    // The rebuild has begun taking its locks.
    for (const DWORD until = GetTickCount() + 60000; GetTickCount() < until && !ended; Sleep(1)) {
        if (!index.LockRange(0x7FFFFFFD, 1))
            break;
        index.Unlock();
    }
    Append(writer, {{"NAME", Original(1)}, {"NUM", "1"}});
    writer.ReleaseLock();
    rebuild.join();
    EXPECT_EQ("", rebuilt);
    EXPECT_EQ(ExpectedOrders(Names(writer)), TagOrders(writer));
}

// The compound file in each way of writing; each other kind of index file
// in one of them.
INSTANTIATE_TEST_SUITE_P(Writers, KilledWriter,
                         ::testing::Values("exclusive", "flushing", "shared", "mdx-flushing", "ntx-exclusive",
                                           "ndx-shared"),
                         [](const auto& info) {
                             String name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
