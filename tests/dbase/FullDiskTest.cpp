// A table filled through the data set on a small file system of a fixed
// size (tools/test.sh mounts it and names it in XMLT_FULL_DISK_DIR): the
// post that finds no room fails with a write error naming the file, and
// what was acknowledged before is in the table, its header and its indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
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
        // The system's delete would follow the link to the table.
        if (!linkDir_.empty() && DirectoryExists(linkDir_))
            RunOnHost("/bin/rm -r " + QuotedArgument(HostPath(linkDir_)), [&] { return !DirectoryExists(linkDir_); });
        if (!linkMarker_.empty())
            DeleteFile(linkMarker_);
        if (!dir_.empty())
            RemoveTree(ExcludeTrailingPathDelimiter(dir_));
    }

    bool HostLinksCanBeMade() const { return !HostPath(Path("")).empty() && FileExists("Z:\\bin\\ln"); }

    // A table of 1000 records on the small file system, and a name for it
    // in a folder of a large one (a host link): the room the engine asks
    // for is the large one's, so appended records wait in blocks and find
    // no room only when the blocks go out. The small one is filled up to
    // room bytes. Empty where it could not be done.
    String LinkedTable(ULONGLONG room)
    {
        const String hostTable = HostPath(Path("t.dbf"));
        std::vector<String> records;
        for (int i = 1; i <= 1000; ++i) // ten blocks: the head's block and the appended ones are apart
            records.push_back(Format(" %8d%-30s", i, Format("name %d", i).c_str()));
        WriteFile("t.dbf", MakeDbf(0x03, kFields, records));
        ULARGE_INTEGER free{};
        EXPECT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &free, nullptr, nullptr));
        EXPECT_GT(free.QuadPart, room);
        if (free.QuadPart <= room)
            return String();
        WriteFile("filler", String(static_cast<std::size_t>(free.QuadPart - room), 'f'));
        linkMarker_ = CreateTempFileName(GetTempDirectory(), "xt");
        linkDir_ = linkMarker_ + ".dir";
        const String link = linkDir_ + "\\t.dbf";
        if (CreateDir(linkDir_))
            RunOnHost("/bin/ln -s " + QuotedArgument(hostTable) + " " + QuotedArgument(HostPath(linkDir_) + "/t.dbf"),
                      [&] { return FileExists(link); });
        if (!FileExists(link)) {
            ADD_FAILURE() << "the link was not made: " << link;
            return String();
        }
        return link;
    }

    // The table's bytes as they are on disk now, whoever holds it open
    // (a host copy, which Wine's sharing rules do not stop).
    String TableOnDisk(Integer size)
    {
        const String copy = linkDir_ + "\\copy.dbf";
        DeleteFile(copy);
        RunOnHost("/bin/cp " + QuotedArgument(HostPath(Path("t.dbf"))) + " " +
                      QuotedArgument(HostPath(linkDir_) + "/copy.dbf"),
                  [&] { return FileExists(copy) && FileSizeOf(copy) >= size; });
        TFileStream f(copy, fmOpenRead | fmShareDenyNone);
        String s(static_cast<std::size_t>(f.Size()), '\0');
        if (!s.empty())
            f.ReadBuffer(s.data(), static_cast<Int64>(s.size()));
        return s;
    }

    static Int64 FileSizeOf(const String& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
            return -1;
        return static_cast<Int64>((static_cast<UInt64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }

    std::unique_ptr<TComponent> form;
    String linkMarker_;
    String linkDir_;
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

// A record rewritten near the file's head, then appended records that
// wait in blocks until they go out together: that rewrite was
// acknowledged, so it is in the file when the appended ones find no room,
// and the header counts the whole records there.
TEST_F(FullDisk, ARecordRewrittenNearTheHeadOutlivesAFailedWriteOfWaitingRecords)
{
    // Less room than the appended bytes that may wait.
    if (!HostLinksCanBeMade())
        GTEST_SKIP() << "no host link can be made";
    const String link = LinkedTable(24u << 10);
    ASSERT_FALSE(link.empty());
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

// A flush whose waiting records find no room: the header it put into its
// blocks counts them. Between the failed flush and the next header write
// (where a killed program stops) the file's header counts no more than
// the whole records the file holds; the close then counts them all.
TEST_F(FullDisk, AFailedFlushLeavesNoCountAheadOfTheRecords)
{
    if (!HostLinksCanBeMade())
        GTEST_SKIP() << "no host link can be made";
    const String link = LinkedTable(8u << 10);
    ASSERT_FALSE(link.empty());
    const int headerLength = 32 + 32 * 2 + 1;
    const int recordLength = RecordLengthOf(kFields);
    JQO_dBaseFld table(link, true, false);
    for (int i = 1001; i <= 1400; ++i) { // 15.6 KB: within the bound that waits, beyond the room
        table.BlankRecord();
        table.PutTextByNumber(1, Format("%d", i));
        table.PutTextByNumber(2, Format("name %d", i));
        ASSERT_EQ("", MessageOf<Exception>([&] { table.Append(); })) << i;
    }
    EXPECT_EQ(0u, MessageOf<Exception>([&] { table.Flush(); }).find("Error writing to "));
    const Integer size = table.FileSize();
    const String image = TableOnDisk(size);
    ASSERT_EQ(static_cast<std::size_t>(size), image.size());
    const int onDisk = (static_cast<int>(image.size()) - headerLength) / recordLength;
    EXPECT_GE(onDisk, 1000);
    EXPECT_LE(GetLE32(image, 4), static_cast<unsigned>(onDisk)) << "the count on disk after the failed flush";
    EXPECT_EQ(1, image[30]) << "the table is marked changed";
    EXPECT_EQ("", MessageOf<Exception>([&] { table.Close(); }));
    const String closed = ReadFile("t.dbf");
    EXPECT_EQ(static_cast<unsigned>((static_cast<int>(closed.size()) - headerLength) / recordLength),
              GetLE32(closed, 4))
        << "the count after the close";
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

// A memo that finds no room, written for a record, written in place of a
// record's shorter memo or copied for an image appended from one: the
// write fails naming the memo file, the record keeps its old text, and the
// header still names the first free block it named before, so that once
// there is room again every write goes on and the memos read as written.
TEST_F(FullDisk, AMemoThatFoundNoRoomLeavesTheMemoFileWritable)
{
    enum Way { copiedByAppend, written, rewritten };
    struct Layout {
        unsigned char version;
        int blockSize;
    } layouts[] = {{0x83, 512}, {0x8B, 512}, {0xF5, 64}};
    const auto text = [](std::size_t length, int seed) {
        String s(length, ' ');
        for (std::size_t i = 0; i < length; ++i)
            s[i] = static_cast<char>('a' + (seed + i) % 26);
        return s;
    };
    // The second text is longer than the first: rewritten, it cannot stay in place.
    const String first = text(20000, 0), second = text(30000, 1), third = text(300, 2);
    for (const Layout& layout : layouts) {
        for (const Way way : {copiedByAppend, written, rewritten}) {
            const auto label = Format("version %.2x, %s", layout.version,
                                      way == written ? "written" : way == rewritten ? "rewritten" : "copied");
            RemoveTree(ExcludeTrailingPathDelimiter(dir_));
            ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(dir_)));
            const bool fox = layout.version == 0xF5;
            const String memoName = fox ? "m.fpt" : "m.dbt";
            const auto nextFree = [&](const String& memo) { return fox ? GetBE32(memo, 0) : GetLE32(memo, 0); };
            WriteFile("m.dbf", MakeDbf(layout.version, {{"NOTE", 'M', 10, 0}, {"ID", 'N', 3, 0}}, {}, 0x02));
            WriteFile(memoName, MakeMemo(layout.version, layout.blockSize));
            {
                JQO_dBaseFld t(Path("m.dbf"), true, false);
                t.BlankRecord();
                ASSERT_TRUE(t.WriteMemoText(1, first)) << label;
                t.PutNumberByNumber(2, 1);
                t.Append();
            }
            const String before = ReadFile(memoName);
            ULARGE_INTEGER free{};
            ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &free, nullptr, nullptr));
            ASSERT_GT(free.QuadPart, 4096u);
            WriteFile("filler", String(static_cast<std::size_t>(free.QuadPart - 4096), 'f')); // less than a memo
            {
                JQO_dBaseFld t(Path("m.dbf"), true, false);
                String error;
                if (way == copiedByAppend) {
                    t.GotoRecord(1);
                    error = MessageOf<Exception>([&] { t.Append(); });
                } else if (way == rewritten) {
                    t.GotoRecord(1);
                    error = MessageOf<Exception>([&] { t.WriteMemoText(1, second); });
                } else {
                    t.BlankRecord();
                    error = MessageOf<Exception>([&] { t.WriteMemoText(1, second); });
                }
                EXPECT_EQ(0u, error.find("Error writing to " + Path(memoName) + ": ")) << label << ": " << error;
                EXPECT_EQ(1, t.RecordCount) << label;
            }
            if (layout.version != 0x8B) { // its free list ends at the file's end wherever the head points
                EXPECT_EQ(nextFree(before), nextFree(ReadFile(memoName))) << label << ": the header as it was";
            }

            ASSERT_TRUE(DeleteFile(Path("filler")));
            {
                JQO_dBaseFld t(Path("m.dbf"), true, false);
                t.GotoRecord(1);
                t.PutNumberByNumber(2, 2);
                EXPECT_EQ("", MessageOf<Exception>([&] { t.Append(); })) << label << ": a copy once there is room";
                t.BlankRecord();
                EXPECT_EQ("", MessageOf<Exception>([&] { t.WriteMemoText(1, third); })) << label;
                t.PutNumberByNumber(2, 3);
                t.Append();
            }
            const String after = ReadFile(memoName);
            if (layout.version != 0x8B) {
                const auto end = (after.size() + layout.blockSize - 1) / layout.blockSize;
                EXPECT_EQ(end, nextFree(after)) << label << ": the next free block is the file's end";
            }
            JQO_dBaseFld t(Path("m.dbf"), false, false);
            ASSERT_EQ(3, t.RecordCount) << label;
            const String expected[] = {first, first, third};
            for (Integer r = 1; r <= 3; ++r) {
                t.GotoRecord(r);
                EXPECT_EQ(static_cast<double>(r), t.NumberByNumber(2)) << label;
                EXPECT_EQ(expected[r - 1], t.ReadMemoText(1)) << label << ", record " << r;
            }
        }
    }
}


// A new key that finds no room for a memo (a plain dBase III memo filling
// its block needs a second one enciphered) fails naming the memo file, and
// the table is left readable with its old key: the records given the new
// one before go back under the old. Once there is room the key is given.
TEST_F(FullDisk, ANewKeyThatFoundNoRoomLeavesTheTableUnderItsOldKey)
{
    const auto text = [](int seed) {
        String s(510, ' ');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>('a' + (seed + i) % 26);
        return s;
    };
    const int records = 40;
    WriteFile("m.dbf", MakeDbf(0x83, {{"NOTE", 'M', 10, 0}, {"ID", 'N', 3, 0}}, {}, 0x02));
    WriteFile("m.dbt", MakeMemo(0x83));
    {
        JQO_dBaseFld t(Path("m.dbf"), true, false);
        for (int r = 1; r <= records; ++r) {
            t.BlankRecord();
            ASSERT_TRUE(t.WriteMemoText(1, text(r)));
            t.PutNumberByNumber(2, r);
            t.Append();
        }
    }
    const std::size_t plainSize = ReadFile("m.dbt").size();
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &free, nullptr, nullptr));
    ASSERT_GT(free.QuadPart, 8192u);
    WriteFile("filler", String(static_cast<std::size_t>(free.QuadPart - 8192), 'f')); // room for a few memos
    {
        JQO_dBHandler h(Path("m.dbf"), true, false);
        const String error = MessageOf<Exception>([&] { h.SetPassword("key"); });
        EXPECT_EQ(0u, error.find("Error writing to " + Path("m.dbt") + ": ")) << error;
        EXPECT_FALSE(h.Encrypted);
        EXPECT_EQ("", h.ReadPassword);
        EXPECT_EQ("", h.WritePassword);
    }
    EXPECT_LT(plainSize, ReadFile("m.dbt").size()) << "memos of the first records had moved to take the new key";
    const auto readsWith = [&](const String& key) {
        JQO_dBaseFld t(Path("m.dbf"), false, false, key);
        EXPECT_EQ(records, t.RecordCount);
        for (int r = 1; r <= records; ++r) {
            t.GotoRecord(r);
            EXPECT_EQ(r, t.NumberByNumber(2)) << "key '" << key << "', record " << r;
            EXPECT_EQ(text(r), t.ReadMemoText(1)) << "key '" << key << "', record " << r;
        }
    };
    readsWith("");
    ASSERT_TRUE(DeleteFile(Path("filler")));
    {
        JQO_dBHandler h(Path("m.dbf"), true, false);
        EXPECT_EQ("", MessageOf<Exception>([&] { h.SetPassword("key"); }));
    }
    readsWith("key");
}

// Two handles on one shared table with a memo file: the first writes a
// memo, then one that finds no room (for a record of its own, or in place
// of its first memo's shorter text); once there is room the second writes
// a memo and the first writes its again. The second's write goes through,
// and every memo reads back as written: the failed write left the file's
// next free block where the second's memo cannot meet another, and the
// second took the file's header as the first left it.
TEST_F(FullDisk, ASharedMemoWriteThatFoundNoRoomLeavesNothingAnotherHandleMeets)
{
    struct Layout {
        unsigned char version;
        int blockSize;
        bool freeRun; // a freed memo's blocks wait in the file's free list
    } layouts[] = {{0x83, 512, false}, {0x8B, 512, false}, {0x8B, 512, true}, {0xF5, 64, false}};
    const auto text = [](std::size_t length, int seed) {
        String s(length, ' ');
        for (std::size_t i = 0; i < length; ++i)
            s[i] = static_cast<char>('a' + (seed + i) % 26);
        return s;
    };
    const String kept = text(3000, 0), own = text(700, 1), failing = text(30000, 2), other = text(5000, 3);
    for (const Layout& layout : layouts) {
        for (const bool inPlace : {false, true}) {
            const auto label = Format("version %.2x%s, %s", layout.version, layout.freeRun ? " with a free run" : "",
                                      inPlace ? "in place of a memo" : "for a new record");
            SCOPED_TRACE(label);
            RemoveTree(ExcludeTrailingPathDelimiter(dir_));
            ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(dir_)));
            const bool fox = layout.version == 0xF5;
            const String memoName = fox ? "m.fpt" : "m.dbt";
            const auto nextFree = [&](const String& memo) { return fox ? GetBE32(memo, 0) : GetLE32(memo, 0); };
            WriteFile("m.dbf", MakeDbf(layout.version, {{"NOTE", 'M', 10, 0}, {"ID", 'N', 3, 0}}, {}, 0x02));
            WriteFile(memoName, MakeMemo(layout.version, layout.blockSize));
            {
                JQO_dBaseFld t(Path("m.dbf"), true, false);
                t.BlankRecord();
                ASSERT_TRUE(t.WriteMemoText(1, layout.freeRun ? text(200, 4) : kept));
                t.PutNumberByNumber(2, 1);
                t.Append();
                if (layout.freeRun) { // the short text's blocks go to the free list
                    ASSERT_TRUE(t.WriteMemoText(1, kept));
                    t.WriteRecordAt(1);
                }
            }
            JQO_dBaseFld first(Path("m.dbf"), true, true);
            JQO_dBaseFld second(Path("m.dbf"), true, true);
            // Both have read the memo file's header before the first writes.
            first.GotoRecord(1);
            ASSERT_EQ(kept, first.ReadMemoText(1));
            second.GotoRecord(1);
            ASSERT_EQ(kept, second.ReadMemoText(1));
            first.BlankRecord();
            ASSERT_EQ("", MessageOf<Exception>([&] { first.WriteMemoText(1, own); }));
            first.PutNumberByNumber(2, 2);
            ASSERT_EQ("", MessageOf<Exception>([&] { first.Append(); }));

            const String before = ReadFile(memoName);
            ULARGE_INTEGER free{};
            ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &free, nullptr, nullptr));
            ASSERT_GT(free.QuadPart, 4096u);
            WriteFile("filler", String(static_cast<std::size_t>(free.QuadPart - 4096), 'f'));
            const auto writeFailing = [&] {
                if (inPlace) {
                    first.GotoRecord(2);
                    first.WriteMemoText(1, failing);
                    first.WriteRecordAt(2);
                } else {
                    first.BlankRecord();
                    first.WriteMemoText(1, failing);
                    first.PutNumberByNumber(2, 3);
                    first.Append();
                }
            };
            const String error = MessageOf<Exception>(writeFailing);
            EXPECT_EQ(0u, error.find("Error writing to " + Path(memoName) + ": ")) << error;
            const String failed = ReadFile(memoName);
            if (layout.version == 0x8B) {
                // The list may end anywhere at or past the file's end.
                const unsigned end = static_cast<unsigned>((failed.size() + layout.blockSize - 1) / layout.blockSize);
                EXPECT_TRUE(nextFree(failed) == nextFree(before) || nextFree(failed) >= end) << nextFree(failed);
            } else {
                EXPECT_EQ(nextFree(before), nextFree(failed)) << "the header as it was";
            }
            ASSERT_TRUE(DeleteFile(Path("filler")));

            second.BlankRecord();
            EXPECT_EQ("", MessageOf<Exception>([&] { second.WriteMemoText(1, other); }));
            second.PutNumberByNumber(2, 4);
            EXPECT_EQ("", MessageOf<Exception>([&] { second.Append(); }));
            EXPECT_EQ("", MessageOf<Exception>(writeFailing)) << "the first's write again";
            first.Close();
            second.Close();

            // Each record's memo as written, no two memos sharing a block,
            // and the next free block past every memo.
            // By the record's ID: the first's two, the second's, the first's again.
            std::map<Integer, String> expected = {{1, kept}, {2, inPlace ? failing : own}, {4, other}};
            if (!inPlace)
                expected[3] = failing;
            JQO_dBaseFld t(Path("m.dbf"), false, false);
            ASSERT_EQ(static_cast<Integer>(expected.size()), t.RecordCount);
            const String memo = ReadFile(memoName);
            std::vector<std::pair<Integer, Integer>> used; // first block, past the last
            const int header = fox || layout.version == 0x8B ? 8 : 0;
            const int marks = header > 0 ? 0 : 2;
            for (Integer r = 1; r <= t.RecordCount; ++r) {
                t.GotoRecord(r);
                const Integer id = static_cast<Integer>(t.NumberByNumber(2));
                const String& want = expected[id];
                const String got = t.ReadMemoText(1);
                EXPECT_TRUE(want == got) << "record " << r << ", written as " << id << ": " << got.size()
                                         << " bytes, the first " << got.substr(0, 20);
                const Integer block = static_cast<Integer>(t.NumberByNumber(1));
                const Integer blocks =
                    static_cast<Integer>((want.size() + header + marks + layout.blockSize - 1) / layout.blockSize);
                used.push_back({block, block + blocks});
            }
            std::sort(used.begin(), used.end());
            for (std::size_t i = 1; i < used.size(); ++i)
                EXPECT_LE(used[i - 1].second, used[i].first) << "memos at blocks " << used[i - 1].first << " and "
                                                             << used[i].first << " overlap";
            const unsigned end = static_cast<unsigned>((memo.size() + layout.blockSize - 1) / layout.blockSize);
            if (layout.version != 0x8B) {
                EXPECT_GE(nextFree(memo), static_cast<unsigned>(used.back().second)) << "next free block";
                EXPECT_LE(nextFree(memo), end) << "next free block";
                continue;
            }
            // The free list: runs inside the file that no memo uses, ending
            // at or past the file's end.
            unsigned run = nextFree(memo);
            for (int steps = 0; run >= 1 && run < end; ++steps) {
                ASSERT_LT(steps, 100) << "the free list runs in a cycle";
                const unsigned length = GetLE32(memo, run * layout.blockSize + 4);
                ASSERT_LE(run + length, end) << "free run " << run;
                for (const auto& [from, to] : used)
                    EXPECT_TRUE(run + length <= static_cast<unsigned>(from) || run >= static_cast<unsigned>(to))
                        << "free run " << run << " meets the memo at " << from;
                run = GetLE32(memo, run * layout.blockSize);
            }
        }
    }
}

} // namespace
