#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_disk.h"
#include "dbase/jq6_glbl.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

class DiskFile : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        WriteFile("t.dbf", "0123456789");
        name_ = Path("t.dbf");
    }

    std::unique_ptr<JQO_DiskFile> OpenShared()
    {
        auto f = std::make_unique<JQO_DiskFile>(name_, true, true);
        f->Open();
        return f;
    }

    String Contents() const
    {
        TFileStream f(name_, fmOpenRead | fmShareDenyNone);
        String contents(static_cast<std::size_t>(f.Size()), '\0');
        if (!contents.empty())
            f.ReadBuffer(contents.data(), f.Size());
        return contents;
    }

    // What the system has on disk, not what the file object holds back.
    Integer SizeOnDisk() const
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(name_.c_str(), GetFileExInfoStandard, &data);
        return static_cast<Integer>(data.nFileSizeLow);
    }

    template <class F>
    static String MessageOf(F action)
    {
        try {
            action();
        } catch (const EPelmiraError& e) {
            return e.Message;
        }
        return "(nothing raised)";
    }

    String name_;
};

} // namespace

TEST_F(DiskFile, MissingFileThenCreateNew)
{
    JQO_DiskFile f(Path("new.dbt"), true, false);
    EXPECT_FALSE(f.FileFound());
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(MessageOf([&] { f.Open(); }), "File " + Path("new.dbt") + " could not be found");
    f.CreateNew();
    EXPECT_TRUE(f.FileFound());
    EXPECT_FALSE(f.Closed());
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_NE(OpenFiles()->IndexOf(&f), -1);
    f.Close();
    EXPECT_EQ(OpenFiles()->IndexOf(&f), -1);
}

TEST_F(DiskFile, ReadWriteAtOffsets)
{
    JQO_DiskFile f(name_, true, false);
    f.Open();
    f.WriteAt(12, "AB", 2); // past the end: the gap is filled by the system
    EXPECT_TRUE(f.Written());
    EXPECT_EQ(f.Position(), 14);
    EXPECT_EQ(f.FileSize(), 14);
    char buffer[8] = {};
    EXPECT_EQ(f.ReadAt(2, buffer, 3), 3);
    EXPECT_STREQ(buffer, "234");
    EXPECT_EQ(f.Position(), 5);
    f.Flush();
    EXPECT_FALSE(f.Written());

    // Past the end: a short count, no error, and the position of the full request.
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(f.ReadAt(12, buffer, 8), 2);
    EXPECT_EQ(f.LastCount(), 2);
    EXPECT_EQ(f.Position(), 20);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(f.ReadAt(100, buffer, 4), 0);
    EXPECT_EQ(MessageOf([&] { f.ReadAt(-1, buffer, 4); }), "Error on Read of file " + name_);

    f.Truncate(4);
    EXPECT_EQ(f.FileSize(), 4);
    f.Close();
    EXPECT_EQ(f.Position(), 0);
    EXPECT_TRUE(f.Closed());
}

// An exclusive file reading ahead: what is written and cut off afterwards
// must still read back as the file holds it.
TEST_F(DiskFile, ExclusiveReadAheadFollowsWritesAndTruncation)
{
    JQO_DiskFile f(name_, true, false);
    f.Open();
    f.SetReadAhead(100);
    EXPECT_EQ(512, f.ReadAhead()) << "whole blocks";
    char buf[8] = {};
    ASSERT_EQ(f.ReadAt(0, buf, 3), 3); // reads the whole file ahead
    EXPECT_EQ(String(buf, 3), "012");

    f.WriteAt(3, "xy", 2);   // inside what was read ahead
    f.WriteAt(9, "ZW", 2);   // across the old end of the file
    ASSERT_EQ(f.ReadAt(1, buf, 5), 5);
    EXPECT_EQ(String(buf, 5), "12xy5");
    ASSERT_EQ(f.ReadAt(9, buf, 1), 1);
    EXPECT_EQ(buf[0], 'Z');
    ASSERT_EQ(f.ReadAt(8, buf, 4), 3);
    EXPECT_EQ(String(buf, 3), "8ZW");

    f.Truncate(4);
    EXPECT_EQ(f.ReadAt(2, buf, 4), 2);
    EXPECT_EQ(String(buf, 2), "2x");

    // A shared file always reads what is on disk now.
    f.Close();
    auto other = OpenShared();
    other->SetReadAhead(4096);
    auto writer = OpenShared();
    ASSERT_EQ(other->ReadAt(0, buf, 4), 4);
    writer->WriteAt(0, "AB", 2);
    ASSERT_EQ(other->ReadAt(0, buf, 4), 4);
    EXPECT_EQ(String(buf, 4), "AB2x");
}

// The read-ahead window starts at a multiple of its size, so a walk over
// records costs one system read per window in either direction; without
// read-ahead every record is one system read.
TEST_F(DiskFile, ReadAheadWindowsAreAlignedForWalksBothWays)
{
    String image;
    for (int i = 0; i < 8 * 1024 / 32; ++i)
        image += Format("record %.4d ", i) + String(20, '.');
    WriteFile("t.dbf", image);
    struct Case {
        Integer readAhead;
        bool backwards;
        Integer systemReads;
    };
    const Case cases[] = {{0, false, 256}, {1024, false, 8}, {1024, true, 8}, {4096, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("read-ahead %d, backwards %d", c.readAhead, int(c.backwards)));
        JQO_DiskFile f(name_, false, false);
        f.Open();
        f.SetReadAhead(c.readAhead);
        char record[32];
        for (int i = 0; i < 256; ++i) {
            const int n = c.backwards ? 255 - i : i;
            ASSERT_EQ(32, f.ReadAt(n * 32, record, 32));
            ASSERT_EQ(Format("record %.4d ", n), String(record, 12));
        }
        EXPECT_EQ(c.systemReads, f.SystemReads());
    }
    // A request across a window's end is read directly, and right.
    JQO_DiskFile f(name_, false, false);
    f.Open();
    f.SetReadAhead(1024);
    char across[40];
    ASSERT_EQ(40, f.ReadAt(1024 - 20, across, 40));
    EXPECT_EQ(image.substr(1024 - 20, 40), String(across, 40));
}

// A read passes its offset with the call, and a write is preceded by a
// seek only where the last call did not leave the system's file pointer
// (a short read, the size and a truncation leave it at their end); every
// call lands at its own offset.
TEST_F(DiskFile, CallsInFileOrderNeedNoSeek)
{
    struct Step {
        char op; // r read, w write, s size, t truncate
        Integer offset;
        const char* bytes; // read: expected; write: written
        Integer length;    // read: asked for
        Integer seeks;     // after the step
    };
    const Step steps[] = {
        {'r', 0, "012", 3, 0},   {'r', 3, "345", 3, 0},      {'r', 8, "89", 4, 0}, // short: stops at 10
        {'w', 10, "ab", 0, 0},   {'r', 6, "6789ab", 6, 0},   {'r', 12, "", 5, 0},
        {'w', 2, "XY", 0, 1},    {'w', 4, "Z", 0, 1},        {'s', 12, "", 0, 1},
        {'w', 12, "cd", 0, 1},   {'t', 5, "", 0, 1},         {'w', 5, "!", 0, 1},
        {'r', 0, "01XYZ!", 9, 1}, {'w', 6, "?", 0, 1},
    };
    JQO_DiskFile f(name_, true, false); // no cache switched on: every call reaches the system
    f.Open();
    char buffer[16];
    for (const Step& s : steps) {
        SCOPED_TRACE(Format("%s at %d", String(1, s.op), s.offset));
        switch (s.op) {
        case 'r':
            ASSERT_EQ(static_cast<Integer>(std::strlen(s.bytes)), f.ReadAt(s.offset, buffer, s.length));
            EXPECT_EQ(s.bytes, String(buffer, std::strlen(s.bytes)));
            break;
        case 'w': f.WriteAt(s.offset, s.bytes, static_cast<Integer>(std::strlen(s.bytes))); break;
        case 's': EXPECT_EQ(s.offset, f.FileSize()); break;
        default: f.Truncate(s.offset);
        }
        EXPECT_EQ(s.seeks, f.SystemSeeks());
    }
    f.Close();
    EXPECT_EQ("01XYZ!?", Contents());
}

// Collected writes reach the file in one system write, before anything
// that would see the file without them.
TEST_F(DiskFile, WriteBehindCollectsContinuingWrites)
{
    JQO_DiskFile f(name_, true, false);
    f.Open();
    f.SetWriteBehind(64);
    f.SetReadAhead(512);
    char buf[16] = {};
    ASSERT_EQ(4, f.ReadAt(0, buf, 4));
    for (int i = 0; i < 4; ++i)
        f.WriteAt(10 + 3 * i, "abc\x1A", 4); // each overwrites the end mark of the one before, as appends do
    EXPECT_EQ(10, SizeOnDisk()) << "nothing written yet";
    EXPECT_EQ(15, f.ReadAt(8, buf, 16)) << "a read of the collected bytes writes them first";
    EXPECT_EQ(String("89abcabcabcabc\x1A"), String(buf, 15));
    EXPECT_EQ(23, SizeOnDisk());

    f.WriteAt(23, "tail", 4);
    f.WriteAt(0, "H", 1); // elsewhere: the tail goes out first, the head waits
    EXPECT_EQ(27, SizeOnDisk());
    f.WriteAt(27, String(40, 'x').data(), 40); // more than half the batch: at once
    EXPECT_EQ(67, SizeOnDisk());
    EXPECT_EQ(67, f.FileSize());
    f.WriteAt(67, "end", 3);
    f.Close();
    TFileStream written(name_, fmOpenRead);
    String contents(static_cast<std::size_t>(written.Size()), '\0');
    written.ReadBuffer(contents.data(), written.Size());
    EXPECT_EQ("H123456789abcabcabcabc\x1Atail" + String(40, 'x') + "end", contents);
}

// Collected bytes are acknowledged before they reach the system, so no
// more of them wait than a killed process may lose: a larger batch asked
// for is held to that bound.
TEST_F(DiskFile, WriteBehindHoldsNoMoreThanAKillMayLose)
{
    JQO_DiskFile f(name_, true, false);
    f.Open();
    f.SetWriteBehind(1 << 20);
    const String record(100, 'r');
    Integer end = 10;
    for (int i = 0; i < 2000; ++i, end += 100) {
        f.WriteAt(end, record.data(), 100);
        ASSERT_LE(end + 100 - SizeOnDisk(), JQO_DiskFile::UnwrittenGrowthLimit) << "after " << i + 1 << " writes";
    }
    f.Close();
    EXPECT_EQ(end, SizeOnDisk());
}

// A file read and written at random through a small block cache answers
// every read as a file without the cache would (short counts past the end,
// zeros in gaps), and holds the same bytes once closed.
TEST_F(DiskFile, BlockCacheAnswersAsTheFileAndSparesReadsAgain)
{
    String model;
    for (int i = 0; model.size() < 40000; ++i)
        model += Format("%.6d|", i);
    WriteFile("t.dbf", model);
    // Writes through the cache, and a shared file that holds its contents
    // under its lock, with caches so small that a new block is made of a
    // spare buffer still holding another block's bytes.
    struct Case {
        const char* what;
        Integer cache;
        int maxLength;
        bool through;
        bool shared;
        unsigned seed;
    };
    const Case cases[] = {{"room for a few blocks", 4 * 4096, 600, false, false, 12345},
                          {"room for the whole file", 1 << 20, 600, false, false, 12345},
                          {"requests across blocks", 2 * 4096, 9000, false, false, 12345},
                          {"writes through, two blocks", 2 * 4096, 300, true, false, 1},
                          {"writes through, four blocks", 4 * 4096, 2000, true, false, 77},
                          {"shared and held, two blocks", 2 * 4096, 300, true, true, 4242}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("t.dbf", model);
        String expected = model;
        JQO_DiskFile f(name_, true, c.shared);
        f.Open();
        f.SetBlockCache(c.cache);
        ASSERT_EQ(c.cache, f.BlockCache());
        if (c.shared) {
            ASSERT_TRUE(f.LockWholeFile());
            f.HoldContents(true);
            ASSERT_TRUE(f.ContentsHeld());
        }
        unsigned seed = c.seed;
        const auto next = [&](int below) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<unsigned>(below));
        };
        std::vector<char> buffer(static_cast<std::size_t>(c.maxLength) + 1);
        for (int step = 0; step < 3000; ++step) {
            const int size = static_cast<int>(expected.size());
            const int roll = next(100);
            const int length = 1 + next(c.maxLength);
            if (roll < 50) {
                const int offset = next(size + 200);
                const Integer got = f.ReadAt(offset, buffer.data(), length);
                const int want = std::max(0, std::min(length, size - offset));
                ASSERT_EQ(want, got) << "step " << step << ": read " << length << " at " << offset;
                ASSERT_EQ(expected.substr(static_cast<std::size_t>(std::min(offset, size)), static_cast<std::size_t>(want)),
                          String(buffer.data(), static_cast<std::size_t>(got)))
                    << "step " << step;
            } else if (roll < 97) {
                // Now and then past the end, leaving a gap the file fills with zeros.
                const int offset = next(size + (roll < 95 ? 1 : 3000));
                for (int i = 0; i < length; ++i)
                    buffer[static_cast<std::size_t>(i)] = static_cast<char>('A' + next(26));
                if (c.through && roll % 3 == 0)
                    f.WriteThrough(offset, buffer.data(), length);
                else
                    f.WriteAt(offset, buffer.data(), length);
                if (offset + length > size)
                    expected.resize(static_cast<std::size_t>(offset + length), '\0');
                expected.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length), buffer.data(),
                                 static_cast<std::size_t>(length));
            } else if (roll < 98) {
                ASSERT_EQ(size, f.FileSize()) << "step " << step;
            } else if (roll < 99) {
                f.Flush();
            } else {
                const int to = next(size + 1);
                f.Truncate(to);
                expected.resize(static_cast<std::size_t>(to));
            }
        }
        if (c.shared) {
            f.HoldContents(false);
            f.Unlock();
        }
        f.Close();
        EXPECT_TRUE(Contents() == expected) << "the file holds what was written";
    }

    // A record read again, or one beside it, costs no system read; bytes
    // past the end wait in memory until the file is flushed.
    WriteFile("t.dbf", model);
    JQO_DiskFile f(name_, true, false);
    f.Open();
    f.SetBlockCache(1 << 20);
    char record[7] = {};
    for (const int offset : {700, 700, 707, 714, 700})
        ASSERT_EQ(7, f.ReadAt(offset, record, 7));
    EXPECT_EQ("000100|", String(record, 7));
    EXPECT_EQ(1, f.SystemReads());
    for (int i = 0; i < 100; ++i)
        f.WriteAt(static_cast<Integer>(model.size()) + 7 * i, "append|", 7);
    EXPECT_EQ(static_cast<Integer>(model.size()), SizeOnDisk()) << "appended records wait";
    EXPECT_EQ(2, f.SystemReads()) << "the block holding the old end is read once, none past it";
    f.Flush();
    EXPECT_EQ(static_cast<Integer>(model.size()) + 700, SizeOnDisk());
    f.Close();

    // A shared file reads what is on disk now, whatever cache is asked for.
    auto reader = OpenShared();
    reader->SetBlockCache(1 << 20);
    auto writer = OpenShared();
    ASSERT_EQ(7, reader->ReadAt(0, record, 7));
    writer->WriteAt(0, "SHARED|", 7);
    ASSERT_EQ(7, reader->ReadAt(0, record, 7));
    EXPECT_EQ("SHARED|", String(record, 7));
}

TEST_F(DiskFile, ReadOnlyAndExclusiveOpen)
{
    JQO_DiskFile reader(name_, false, false);
    reader.Open();
    char c = 0;
    const String refused = MessageOf([&] { reader.WriteAt(0, "x", 1); });
    EXPECT_EQ(0u, refused.find("Error writing to " + name_ + ": ")) << "the system's reason follows: " << refused;
    EXPECT_GT(refused.size(), ("Error writing to " + name_ + ": ").size()) << refused;
    EXPECT_EQ(MessageOf([&] { reader.Truncate(0); }), "Truncate requires full access to file " + name_);
    // An exclusive open keeps every other handle out.
    JQO_DiskFile other(name_, false, true);
    EXPECT_EQ(MessageOf([&] { other.Open(); }), "Access denied to file " + name_);
    reader.Close();
    other.Open();
    EXPECT_EQ(other.ReadAt(0, &c, 1), 1);
    EXPECT_EQ(c, '0');
}

TEST_F(DiskFile, ExclusiveLocksOnlyCount)
{
    JQO_DiskFile f(name_, true, false);
    f.Open();
    EXPECT_TRUE(f.HasFullAccess()) << "no lock needed when no one else can open the file";
    EXPECT_TRUE(f.LockRange(100, 1));
    EXPECT_TRUE(f.LockRange(200, 1)); // any range: nothing reaches the system
    EXPECT_EQ(f.LockCount(), 2);
    EXPECT_EQ(f.LockOffset(), 200u);
    EXPECT_TRUE(f.LockWholeFile());
    EXPECT_EQ(f.LockCount(), 2) << "the whole-file lock of an exclusive file is no lock";
    f.Unlock();
    f.Unlock();
    f.Unlock();
    EXPECT_EQ(f.LockCount(), 0);
}

TEST_F(DiskFile, SharedLocksNestAndHoldOneRange)
{
    auto f = OpenShared();
    EXPECT_FALSE(f->HasFullAccess());
    EXPECT_EQ(MessageOf([&] { f->Truncate(0); }), "Truncate requires full access to file " + name_);
    EXPECT_TRUE(f->LockWholeFile());
    EXPECT_TRUE(f->LockRange(0, 0x7FFFFFFF));
    EXPECT_EQ(f->LockCount(), 2);
    EXPECT_TRUE(f->HasFullAccess());
    EXPECT_FALSE(f->LockRange(0x40000000, 1)) << "one object holds one range";
    EXPECT_EQ(f->LockCount(), 2);
    f->Truncate(3);
    EXPECT_EQ(f->FileSize(), 3);
    f->Unlock();
    EXPECT_TRUE(f->HasFullAccess());
    f->Unlock();
    EXPECT_FALSE(f->HasFullAccess());
    EXPECT_TRUE(f->LockRange(0x40000000, 1)) << "free again after the last release";
}

// The byte ranges the tables, memos and indexes lock under the four
// protocols; offsets above 2 GB are unsigned 32-bit values. A second handle
// on the same file (Windows locks per handle) is refused inside the range
// and granted beside it, and granted inside once the first lets go.
TEST_F(DiskFile, LockRangesSeenThroughASecondHandle)
{
    struct Case {
        const char* what;
        Cardinal offset, length, inside, outside;
    } cases[] = {
        {"whole file", 0, 0x7FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFF},
        {"table, Default and FoxLock", 0x40000000, 0x3FFFFFFF, 0x7FFFFFFE, 0x3FFFFFFF},
        {"header, Default and FoxLock", 0x7FFFFFFE, 1, 0x7FFFFFFE, 0x7FFFFFFD},
        {"record 1 of a 65-byte header", 0x40000000 + 65, 1, 0x40000000 + 65, 0x40000000 + 66},
        {"record 1 with an index open", 0x7FFFFFFD, 1, 0x7FFFFFFD, 0x7FFFFFFE},
        {"memo and index, Default", 0x7FFFFFFD, 1, 0x7FFFFFFD, 0x7FFFFFFC},
        {"table, DB4Lock", 0x40000000, 0xB0000000, 0xEFFFFFFF, 0xF0000000},
        {"header, DB4Lock", 0xEFFFFFFF, 1, 0xEFFFFFFF, 0xEFFFFFFE},
        {"record 1, DB4Lock", 0xEFFFFFFD, 1, 0xEFFFFFFD, 0xEFFFFFFE},
        {"memo and index, DB4Lock", 0xEFFFFFFE, 2, 0xEFFFFFFF, 0xF0000000},
        {"table and header, ClipLock", 1000000000, 1000000000, 1999999999, 2000000000},
        {"record 1, ClipLock", 1000000001, 1, 1000000001, 1000000000},
    };
    auto a = OpenShared();
    auto b = OpenShared();
    for (const Case& c : cases) {
        ASSERT_TRUE(a->LockRange(c.offset, c.length)) << c.what;
        EXPECT_FALSE(b->LockRange(c.inside, 1)) << c.what;
        EXPECT_EQ(b->LockCount(), 0) << c.what;
        ASSERT_TRUE(b->LockRange(c.outside, 1)) << c.what;
        b->Unlock();
        a->Unlock();
        ASSERT_TRUE(b->LockRange(c.inside, 1)) << c.what;
        b->Unlock();
    }
}

TEST_F(DiskFile, WaitingLockGivesUpAfterHundredAttempts)
{
    auto a = OpenShared();
    auto b = OpenShared();
    ASSERT_TRUE(a->LockRange(0x7FFFFFFD, 1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { b->LockRangeWaiting(0x7FFFFFFD, 1); }), "Can not Lock file " + name_);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4500)) << "100 attempts, 50 ms apart";
    EXPECT_EQ(b->LockCount(), 0);
}

TEST_F(DiskFile, WaitingLockSucceedsWhenTheOtherLetsGo)
{
    auto a = OpenShared();
    auto b = OpenShared();
    ASSERT_TRUE(a->LockRange(0x7FFFFFFD, 1));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        a->Unlock();
    });
    EXPECT_NO_THROW(b->LockRangeWaiting(0x7FFFFFFD, 1));
    release.join();
    EXPECT_EQ(b->LockCount(), 1);
}

TEST_F(DiskFile, RenameReopensUnderTheNewName)
{
    JQO_DiskFile f(name_, true, false);
    f.Open();
    EXPECT_TRUE(f.Rename(Path("u.dbf")));
    EXPECT_EQ(f.FileName(), Path("u.dbf"));
    EXPECT_FALSE(f.Closed());
    EXPECT_FALSE(FileExists(name_));
    char c = 0;
    f.ReadAt(9, &c, 1);
    EXPECT_EQ(c, '9');

    WriteFile("taken.dbf", "x");
    EXPECT_EQ(MessageOf([&] { f.Rename(Path("taken.dbf")); }), "Error on Rename of file " + Path("u.dbf"));
    EXPECT_TRUE(f.Closed()) << "a failed rename leaves the file closed";
}

TEST_F(DiskFile, NamesExpandUnlessTheyLookAbsolute)
{
    const String cwd = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(ExcludeTrailingPathDelimiter(dir_)));
    EXPECT_EQ(JQO_DiskFile::ExpandName("t.dbf"), name_);
    EXPECT_EQ(JQO_DiskFile::ExpandName("\\\\server\\share\\t.dbf"), "\\\\server\\share\\t.dbf");
    EXPECT_EQ(JQO_DiskFile::ExpandName("data\\\\t.dbf"), "data\\\\t.dbf");
    EXPECT_EQ(JQO_DiskFile::ExpandName("C:\\x\\..\\t.dbf"), "C:\\t.dbf"); // a drive colon is no reason
    EXPECT_EQ(JQO_DiskFile::ExpandName("t.dbf:tag"), "t.dbf:tag");            // a later colon is
    JQO_DiskFile relative("t.dbf", false, false);
    EXPECT_TRUE(relative.FileFound());
    EXPECT_EQ(relative.FileName(), name_);
    SetCurrentDir(cwd);
}

TEST_F(DiskFile, ShutDownReleasesLocksAndClosesFiles)
{
    auto a = OpenShared();
    ASSERT_TRUE(a->LockRange(0x40000000, 0x3FFFFFFF));
    JQO_DiskFile plain(Path("t.dbf"), false, true);
    plain.Open();
    ASSERT_EQ(OpenFiles()->Count(), 2);

    ReleaseOpenFiles();
    EXPECT_EQ(OpenFiles()->Count(), 0);
    EXPECT_TRUE(a->Closed());
    EXPECT_EQ(a->LockCount(), 0);
    EXPECT_TRUE(plain.Closed());

    // Nobody holds the range or the file any more: an exclusive open succeeds.
    JQO_DiskFile after(name_, true, false);
    EXPECT_NO_THROW(after.Open());
    a.reset(); // the released objects close without touching the system again
}

TEST(FileRegistry, ListsFilesButNeverFreesThem)
{
    auto* registry = new JQobjFileColl();
    JQO_DiskFile file("nowhere.dbf", false, false);
    registry->Add(&file);
    EXPECT_EQ(registry->IndexOf(&file), 0);
    registry->Remove(&file);
    EXPECT_EQ(registry->IndexOf(&file), -1);
    registry->Add(&file);
    registry->ClearItems();
    registry->Add(&file);
    delete registry; // must not free the file object
    EXPECT_FALSE(file.FileFound());
}
