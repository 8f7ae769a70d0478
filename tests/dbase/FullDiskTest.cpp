// A table filled through the data set on a small file system of a fixed
// size (tools/test.sh mounts it and names it in XMLT_FULL_DISK_DIR): the
// post that finds no room fails with a write error naming the file, and
// what was acknowledged before is in the table, its header and its indexes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/db/Fields.h"
#include "dbase/Pelmr6db.h"
#include "dbase/jq6_cnst.h"
#include "dbase/SysPelm.h"
#include "tests/common/HostPath.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

const std::vector<DbfFieldSpec> kFields = {{"ID", 'N', 8, 0}, {"NAME", 'C', 30, 0}};

// Starts a host program through Wine's launcher and waits until done()
// holds (the launcher does not wait for it), 30 s at most.
template <class Done>
void RunOnHost(const String& commandLine, Done done)
{
    String command = "start.exe /unix " + commandLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int waited = 0; !done() && waited < 30000; waited += 50)
        Sleep(50);
}

class FullDisk : public IndexFolder {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("XMLT_FULL_DISK_DIR");
        if (!root || !*root)
            GTEST_SKIP() << "XMLT_FULL_DISK_DIR is not set: tools/test.sh mounts the small file system these tests fill";
        String dir = "Z:" + String(root);
        for (char& c : dir)
            if (c == '/')
                c = '\\';
        dir_ = dir + "\\t\\";
        RemoveTree(ExcludeTrailingPathDelimiter(dir_));
        ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(dir_))) << dir_;
        form = std::make_unique<TComponent>(nullptr);
    }
    void TearDown() override
    {
        form.reset();
        if (!dir_.empty())
            RemoveTree(ExcludeTrailingPathDelimiter(dir_));
    }

    std::unique_ptr<TComponent> form;
};

TEST_F(FullDisk, NothingAcknowledgedIsLostAndTheFilesStayTrue)
{
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with a compound index" : "without an index");
        RemoveTree(ExcludeTrailingPathDelimiter(dir_));
        ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(dir_)));
        if (indexed)
            MakeIndexedTable("t", kFields, {},
                             {{"ID", "ID", nullptr, false, true}, {"NAME", "UPPER(NAME)", nullptr, false, true}});
        else
            WriteFile("t.dbf", MakeDbf(0x03, kFields));
        int acknowledged = 0;
        String firstError, closeError;
        {
            auto* ds = new TPelmiraDataSet(form.get());
            ds->SetDatabaseName(Path(""));
            ds->SetTableName("t");
            ds->SetExclusive(true);
            ds->SetTranslateASCII(false);
            if (indexed)
                ds->IndexFiles()->Add("t.cdx");
            ds->Open();
            for (int i = 1; i <= 200000 && firstError.empty(); ++i) {
                try {
                    ds->Append();
                    ds->FieldByName("ID")->SetAsInteger(i);
                    ds->FieldByName("NAME")->SetAsString(Format("name %d of the full disk", i));
                    ds->Post();
                    acknowledged = i;
                } catch (const Exception& e) {
                    firstError = e.Message;
                    ds->Cancel();
                }
            }
            try {
                ds->Close();
            } catch (const Exception& e) {
                closeError = e.Message;
            }
            delete ds;
        }
        ASSERT_FALSE(firstError.empty()) << "the disk never filled";
        EXPECT_EQ(0u, firstError.find("Error writing to " + Path("t.")))
            << "a full disk is a write error naming the file: " << firstError;
        EXPECT_GT(firstError.size(), firstError.find(": ") + 2) << "the system's error follows: " << firstError;
        EXPECT_EQ(String::npos, firstError.find("corrupted")) << firstError;
        EXPECT_EQ("", closeError) << "closing had nothing left to write";

        const String image = ReadFile("t.dbf");
        const int headerLength = 32 + 32 * 2 + 1;
        const int onDisk = (static_cast<int>(image.size()) - headerLength) / RecordLengthOf(kFields);
        EXPECT_EQ(acknowledged, onDisk) << "records on disk against posts acknowledged";
        EXPECT_EQ(static_cast<unsigned>(onDisk), GetLE32(image, 4)) << "header count";

        JQO_dBHandler table(Path("t.dbf"), false, false);
        ASSERT_EQ(acknowledged, table.RecordCount);
        table.GotoRecord(acknowledged);
        EXPECT_EQ(Format("%d", acknowledged), Trim(table.TextByName("ID")));
        if (indexed) {
            ASSERT_EQ(0, table.OpenIndexFile("t.cdx"));
            for (const char* tag : {"ID", "NAME"}) {
                table.SelectTag(tag, false);
                int keys = 0;
                for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
                    ++keys;
                EXPECT_EQ(acknowledged, keys) << "keys of tag " << tag;
            }
        }
    }
}

// A shared table under its table lock reads from blocks but writes through:
// the append that finds no room fails with the write error, and the
// records acknowledged before are all in the file and its header.
TEST_F(FullDisk, SharedTableUnderItsLockFailsTheAppendThatFoundNoRoom)
{
    WriteFile("t.dbf", MakeDbf(0x03, kFields));
    int acknowledged = 0;
    String firstError;
    {
        JQO_dBaseFld table(Path("t.dbf"), true, true);
        ASSERT_TRUE(table.LockTable());
        ASSERT_TRUE(table.ContentsHeld());
        for (int i = 1; i <= 200000 && firstError.empty(); ++i) {
            try {
                table.BlankRecord();
                table.PutTextByNumber(1, Format("%d", i));
                table.PutTextByNumber(2, Format("name %d of the full disk", i));
                table.Append();
                acknowledged = i;
                if (i % 97 == 0) {
                    table.GotoRecord(i / 2); // a read from the blocks between appends
                    ASSERT_EQ(Format("%d", i / 2), Trim(table.TextByName("ID")));
                }
            } catch (const Exception& e) {
                firstError = e.Message;
            }
        }
        table.ReleaseLock();
        table.Close();
    }
    ASSERT_FALSE(firstError.empty()) << "the disk never filled";
    EXPECT_EQ(0u, firstError.find("Error writing to " + Path("t.dbf") + ": ")) << firstError;
    const String image = ReadFile("t.dbf");
    const int headerLength = 32 + 32 * 2 + 1;
    EXPECT_EQ(acknowledged, (static_cast<int>(image.size()) - headerLength) / RecordLengthOf(kFields));
    EXPECT_EQ(static_cast<unsigned>(acknowledged), GetLE32(image, 4)) << "header count";
    JQO_dBaseFld table(Path("t.dbf"), false, false);
    ASSERT_EQ(acknowledged, table.RecordCount);
    table.GotoRecord(acknowledged);
    EXPECT_EQ(Format("%d", acknowledged), Trim(table.TextByName("ID")));
}

// A table kept on the small file system under a name in a folder of a
// large one (a host link): the room the engine asks for is the large one's,
// so appended records wait in blocks and find no room only when the blocks
// go out together with a record rewritten near the file's head. That
// rewrite was acknowledged: it is in the file, and the header counts the
// whole records there.
TEST_F(FullDisk, ARecordRewrittenNearTheHeadOutlivesAFailedWriteOfWaitingRecords)
{
    const String hostTable = HostPath(Path("t.dbf"));
    if (hostTable.empty() || !FileExists("Z:\\bin\\ln"))
        GTEST_SKIP() << "no host link can be made";
    std::vector<String> records;
    for (int i = 1; i <= 1000; ++i) // ten blocks: the head's block and the appended ones are apart
        records.push_back(Format(" %8d%-30s", i, Format("name %d", i).c_str()));
    WriteFile("t.dbf", MakeDbf(0x03, kFields, records));
    {
        // Leave 24 KiB of room: less than the appended bytes that may wait.
        ULARGE_INTEGER room{};
        ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &room, nullptr, nullptr));
        ASSERT_GT(room.QuadPart, 24u << 10);
        WriteFile("filler", String(static_cast<std::size_t>(room.QuadPart - (24u << 10)), 'f'));
    }
    const String linkMarker = CreateTempFileName(GetTempDirectory(), "xt");
    const String linkDir = linkMarker + ".dir";
    ASSERT_TRUE(CreateDir(linkDir));
    const String link = linkDir + "\\t.dbf";
    // The system's delete would follow the link to the table.
    TScopeExit unlinked([&] {
        RunOnHost("/bin/rm -r " + HostPath(linkDir), [&] { return !DirectoryExists(linkDir); });
        DeleteFile(linkMarker);
    });
    RunOnHost("/bin/ln -s " + hostTable + " " + HostPath(linkDir) + "/t.dbf", [&] { return FileExists(link); });
    ASSERT_TRUE(FileExists(link)) << "the link was not made";

    int acknowledged = 1000;
    String firstError;
    {
        JQO_dBaseFld table(link, true, false);
        table.GotoRecord(2);
        table.PutTextByName("NAME", "rewritten");
        table.WriteRecordAt(2);
        for (int i = 1001; i <= 20000 && firstError.empty(); ++i) {
            table.BlankRecord();
            table.PutTextByNumber(1, Format("%d", i));
            table.PutTextByNumber(2, Format("name %d", i));
            firstError = MessageOf<Exception>([&] { table.Append(); });
            if (firstError.empty())
                acknowledged = i;
        }
        MessageOf<Exception>([&] { table.Close(); });
    }
    ASSERT_FALSE(firstError.empty()) << "the disk never filled";
    EXPECT_EQ(0u, firstError.find("Error writing to ")) << firstError;

    const String image = ReadFile("t.dbf");
    const int headerLength = 32 + 32 * 2 + 1;
    const int onDisk = (static_cast<int>(image.size()) - headerLength) / RecordLengthOf(kFields);
    EXPECT_EQ(static_cast<unsigned>(onDisk), GetLE32(image, 4)) << "header count";
    EXPECT_LE(onDisk, acknowledged);
    JQO_dBaseFld table(Path("t.dbf"), false, false);
    table.GotoRecord(2);
    EXPECT_EQ("rewritten", Trim(table.TextByName("NAME"))) << "the acknowledged rewrite";
    table.GotoRecord(onDisk);
    EXPECT_EQ(Format("%d", onDisk), Trim(table.TextByName("ID")));
}

// An index that could not be saved (its rebuild after a run of deferred
// upkeep found no room), closed by the caller or at the table's end: the
// caller hears of it, and the table stays marked, so that the index is
// refused where it cannot be rebuilt instead of being used without the
// records appended.
TEST_F(FullDisk, AnIndexThatCouldNotBeSavedLeavesTheTableMarked)
{
    for (const bool closedByCaller : {true, false}) {
        SCOPED_TRACE(closedByCaller ? "index files closed by the caller" : "handler destroyed");
        RemoveTree(ExcludeTrailingPathDelimiter(dir_));
        ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(dir_)));
        MakeIndexedTable("t", kFields, {},
                         {{"ID", "ID", nullptr, false, true}, {"NAME", "UPPER(NAME)", nullptr, false, true}});
        int appended = 0;
        String closeError;
        {
            JQO_dBHandler table(Path("t.dbf"), true, false);
            ASSERT_EQ(0, table.OpenIndexFile("t.cdx"));
            table.DeferIndexUpkeep(true);
            for (int i = 1; i <= 200000; ++i) {
                table.BlankRecord();
                table.PutTextByNumber(1, Format("%d", i));
                table.PutTextByNumber(2, Format("name %d of the full disk", i));
                if (!MessageOf<Exception>([&] { table.Append(); }).empty())
                    break;
                appended = i;
            }
            if (closedByCaller) {
                closeError = MessageOf<Exception>([&] { table.CloseIndexFiles(); });
                table.Close();
            }
        }
        ASSERT_GT(appended, 1000) << "the disk filled too early";
        if (closedByCaller) {
            EXPECT_NE(String::npos, closeError.find(Path("t.cdx"))) << "the error names the index: " << closeError;
        }
        const String image = ReadFile("t.dbf");
        EXPECT_EQ(1, image[30]) << "the table's changes flag";
        JQO_dBHandler shared(Path("t.dbf"), false, true);
        EXPECT_EQ(appended, shared.RecordCount);
        EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDateFlag, Path("t.cdx"), Path("t.dbf")),
                  MessageOf<EPelmiraError>([&] { shared.OpenIndexFile("t.cdx"); }));
    }
}

} // namespace
