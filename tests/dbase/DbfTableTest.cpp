// The table file: header and descriptors, records, navigation, locks and
// damaged files.
#include <chrono>
#include <memory>
#include <thread>

#include "classlib/core/DateTime.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_memo.h"
#include "tests/dbase/DbfTestFiles.h"

namespace {

// Checks the table file as a whole by writing images with MakeDbf, opening them through the engine
// and comparing the bytes it leaves. The first tests cover header, navigation, damage and
// passwords; the later ones open a file through two handles to watch locks, shared appends and the
// waiting header. With these two fields a record is 19 bytes, flag included, and outside version
// 0x30 the first record begins at 97, numbers many offsets below rely on. A shared table writes
// its header under a lock, an exclusive one at its close, so the file is mostly read back after a
// release or a close.
const std::vector<DbfFieldSpec> kTwoFields = {{"NAME", 'C', 10, 0}, {"SUM", 'N', 8, 2}};

class DbfTable : public DbfFolder {
protected:
    // Answers the full path for the constructors. The default name is used again by later rounds
    // of a loop, so a round's tables must be gone before the next call writes the file.
    String Table(const String& contents, const String& name = "t.dbf")
    {
        WriteFile(name, contents);
        return Path(name);
    }
};

TEST_F(DbfTable, HeaderAndDescriptorsRoundTripForEveryVersion)
{
    struct Case {
        unsigned char version;
        unsigned char flags;
        bool hasMemo;
    };
    // Version 0x30 tells of a memo file only through flag 0x02, while 0x83, 0x8B and 0xF5 do so by
    // the version alone. No memo file is written here, and the tables without memo fields open all
    // the same.
    const Case cases[] = {{0x03, 0, false}, {0x04, 0, false}, {0x30, 0, false}, {0x30, 0x02, true},
                          {0x83, 0, true},  {0x8B, 0, true},  {0xF5, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("version %.2x flags %d", c.version, c.flags));
        // Bits above the three kept ones are dropped on the next header write.
        const String path = Table(MakeDbf(c.version, kTwoFields, {" first     12.50"}, c.flags | 0xF0));
        {
            // The inner block ends the table's life before the file is read, since an exclusive
            // table writes its header at the close.
            JQO_dBaseFld t(path, true, false);
            EXPECT_EQ(c.version, t.Version);
            EXPECT_EQ(2, t.FieldCount);
            EXPECT_EQ(19, t.RecordLength);
            EXPECT_EQ(1, t.RecordCount);
            EXPECT_EQ(c.hasMemo, t.HasMemoFile);
            EXPECT_EQ("T", t.AliasName);
            EXPECT_EQ("SUM", t.FieldNameOf(2));
            EXPECT_EQ(11, t.FieldOffset(2));
            t.BlankRecord();
            t.PutTextByNumber(1, "second");
            t.PutNumberByNumber(2, 3.5);
            t.Append();
            EXPECT_EQ(2, t.RecordNumber);
        }
        const String file = ReadFile("t.dbf");
        // 32 bytes of header, two descriptors of 32, and the terminator make 97. Version 0x30 has
        // 263 more bytes behind the terminator, which makes 360. Two records and the end mark
        // bring the file to 136 or 399 bytes.
        const int headerLength = 32 + 64 + (c.version == 0x30 ? 264 : 1);
        ASSERT_EQ(static_cast<std::size_t>(headerLength + 2 * 19 + 1), file.size());
        Word year, month, day;
        DecodeDate(Date(), year, month, day);
        EXPECT_EQ(c.version, static_cast<unsigned char>(file[0]));
        // The header keeps the date of the last write, with the year in one byte without its
        // century.
        EXPECT_EQ(year % 100, static_cast<unsigned char>(file[1]));
        EXPECT_EQ(month, static_cast<unsigned char>(file[2]));
        EXPECT_EQ(day, static_cast<unsigned char>(file[3]));
        EXPECT_EQ(2u, GetLE32(file, 4));
        EXPECT_EQ("abc", file.substr(12, 3)) << "carried header bytes";
        // The flags went in as 0xF0 or 0xF2; only the low three bits survive the rewrite.
        EXPECT_EQ(c.flags & 0x07, file[28]);
        // The second descriptor begins at 32 + 32 = 64: a name filled with NUL to 11 bytes, then
        // the type letter.
        EXPECT_EQ(String("SUM\0\0\0\0\0\0\0\0N", 12), file.substr(64, 12)) << "descriptors are not rewritten";
        EXPECT_EQ(" second        3.50\x1A", file.substr(static_cast<std::size_t>(headerLength + 19)));
    }
}

// Some writers count a 263-byte area behind the terminator into the header
// length of every version: the terminator ends the descriptors.
TEST_F(DbfTable, DescriptorsEndAtTheTerminator)
{
    for (unsigned char version : {0x03, 0x83, 0xF5}) {
        SCOPED_TRACE(Format("version %.2x", version));
        // The image is laid out as 0x30 and only its version byte is changed, so the header length
        // still says 360 where two descriptors and a terminator would need 97.
        String image = MakeDbf(0x30, kTwoFields, {" first     12.50"});
        image[0] = static_cast<char>(version);
        const String path = Table(image);
        {
            JQO_dBaseFld t(path, true, false);
            EXPECT_EQ(2, t.FieldCount);
            EXPECT_EQ(2, t.FieldList->Count());
            // Had the area been read as descriptors, its NUL bytes could pass for fields without a
            // name, and an empty name would find one.
            EXPECT_EQ(0, t.FieldNumber(""));
            t.GotoRecord(1);
            EXPECT_DOUBLE_EQ(12.5, t.NumberByName("SUM"));
            t.BlankRecord();
            t.PutTextByNumber(1, "second");
            t.Append();
        }
        const String file = ReadFile("t.dbf");
        // Compares 328 bytes from the first descriptor on: both descriptors, the terminator and
        // the area. The appended record then has to start at 360 + 19.
        EXPECT_EQ(image.substr(32, 32 * 2 + 264), file.substr(32, 32 * 2 + 264)) << "the area is kept";
        EXPECT_EQ(" second        0.00\x1A", file.substr(32 + 64 + 264 + 19));
    }
}

TEST_F(DbfTable, RecordCountComesFromTheFileSize)
{
    String image = MakeDbf(0x03, kTwoFields, {" a", " b", " c"});
    // The stored count claims 99 records. The size gives (157 - 97) / 19, which is 3 with 3 bytes
    // over: the end mark and the two stray characters.
    PutLE32(image, 4, 99);
    image += "xx"; // a partial record behind the end mark does not count
    const String path = Table(image);
    {
        JQO_dBaseFld t(path, true, false);
        EXPECT_EQ(3, t.RecordCount);
        t.GotoRecord(2);
        t.PutTextByNumber(1, "B");
        // Rewriting an existing record is enough to have the header written again at the close,
        // with the count taken from the size.
        t.WriteRecordAt(2);
    }
    EXPECT_EQ(3u, GetLE32(ReadFile("t.dbf"), 4)) << "the stored count is rewritten";
}

TEST_F(DbfTable, LongCharacterFieldTakesTheHighLengthByte)
{
    // 300 does not fit the one width byte: it is stored as 44 there and 1 in the decimals byte,
    // 256 + 44. The decimals of such a field must therefore read as 0, and the next field starts
    // at 301.
    const String path = Table(MakeDbf(0x03, {{"TEXT", 'C', 300, 0}, {"N", 'N', 3, 0}}, {" x"}));
    JQO_dBaseFld t(path, false, false);
    EXPECT_EQ(300, t.FieldWidth(1));
    EXPECT_EQ(304, t.RecordLength);
    EXPECT_EQ(301, t.FieldOffset(2));
    EXPECT_EQ(0, t.FieldDecimals(1));
}

TEST_F(DbfTable, NavigationAtTheEnds)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" one", " two"}));
    JQO_dBaseFld t(path, false, false);
    t.GotoRecord(grFirst);
    EXPECT_EQ("one       ", t.TextByNumber(1));
    // Stepping off either end sets the flag and leaves record and number as they were; it is not
    // an error.
    t.GotoRecord(grPrior);
    EXPECT_TRUE(t.AtBOF);
    EXPECT_EQ(1, t.RecordNumber) << "the record is kept";
    t.GotoRecord(grLast);
    EXPECT_EQ("two       ", t.TextByNumber(1));
    t.GotoRecord(grNext);
    EXPECT_TRUE(t.AtEOF);
    EXPECT_EQ(2, t.RecordNumber);
    // One past the last record is still allowed and means the end of the table; from there on, and
    // for a negative number that names no move, GotoRecord raises.
    t.GotoRecord(3);
    EXPECT_TRUE(t.AtEOF);
    EXPECT_EQ(Format("Record number 4 is not in table %s", t.FileName()),
              MessageOf<EPelmiraError>([&] { t.GotoRecord(4); }));
    EXPECT_EQ(Format("Record number -9 is not in table %s", t.FileName()),
              MessageOf<EPelmiraError>([&] { t.GotoRecord(-9); }));
}

TEST_F(DbfTable, EmptyTableAppendsRecordOneAtTheHeaderLength)
{
    const String path = Table(MakeDbf(0x03, kTwoFields));
    {
        JQO_dBaseFld t(path, true, false);
        t.GotoRecord(grFirst);
        // An empty table is at both ends at once, so loops that test either flag stop without
        // reading a record.
        EXPECT_TRUE(t.AtEOF && t.AtBOF);
        t.BlankRecord();
        t.PutTextByNumber(1, "x");
        t.WriteRecordAt(0); // a write of record 0 appends
        EXPECT_EQ(1, t.RecordCount);
    }
    const String file = ReadFile("t.dbf");
    EXPECT_EQ(" x             0.00\x1A", file.substr(97));
    EXPECT_EQ(1u, GetLE32(file, 4));
}

TEST_F(DbfTable, DeleteAndRecallWriteTheFlag)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" one", " two"}));
    {
        JQO_dBaseFld t(path, true, false);
        t.GotoRecord(2);
        // DeleteRecord and RecallRecord write to the file themselves; no record write follows them
        // here.
        t.DeleteRecord();
        EXPECT_TRUE(t.IsDeleted());
        t.GotoRecord(1);
        t.DeleteRecord();
        t.RecallRecord();
    }
    const String file = ReadFile("t.dbf");
    EXPECT_EQ(' ', file[97]);
    // The flag is the first byte of a record: 97 for record 1, which was recalled, and 116 for
    // record 2, which stays deleted.
    EXPECT_EQ('*', file[97 + 19]);
}

TEST_F(DbfTable, DamagedFilesRaiseTheEngineError)
{
    const String good = MakeDbf(0x03, kTwoFields, {" a"});
    struct Case {
        const char* what;
        String image;
        const char* message;
    };
    // Makes a copy of the good image with two neighbouring bytes replaced, which covers a
    // little-endian 16-bit value or the version byte and the one behind it.
    auto with = [&](std::size_t at, unsigned char a, unsigned char b) {
        String s = good;
        s[at] = static_cast<char>(a);
        s[at + 1] = static_cast<char>(b);
        return s;
    };
    // The number in a header message is the offset of the value refused: 0 the version, 8 the
    // header length, 10 the record length. 0xFF, 0x7F is a header of 32767 bytes in a far smaller
    // file. A record of 5 bytes cannot hold the 19 its fields need. The last image is reported at
    // 8, not 0, because its header of 97 bytes is too short for version 0x30.
    const Case cases[] = {
        {"unknown version", with(0, 0x02, 99), "Table Header for %s is invalid (смещение 0)"},
        {"short header", good.substr(0, 20), "Error on Read of file %s"},
        {"header length past the file", with(8, 0xFF, 0x7F), "Table Header for %s is invalid (смещение 8)"},
        {"header length below one descriptor", with(8, 20, 0), "Table Header for %s is invalid (смещение 8)"},
        {"record length 0", with(10, 0, 0), "Table Header for %s is invalid (смещение 10)"},
        {"fields longer than the record", with(10, 5, 0), "Table Header for %s is invalid (смещение 10)"},
        {"0x30 without its area", with(0, 0x30, 99), "Table Header for %s is invalid (смещение 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const String path = Table(c.image);
        EXPECT_EQ(Format(c.message, path), MessageOf<EPelmiraError>([&] { JQO_dBaseFld t(path, true, false); }));
    }
    // A name without an extension gets .DBF before the file is looked for, as the message shows.
    EXPECT_EQ(Format("File %s could not be found", Path("none.DBF")),
              MessageOf<EPelmiraError>([&] { JQO_dBaseFld t(Path("none"), true, false); }));
}

TEST_F(DbfTable, DamagedTableOpenedTwiceStaysOpenable)
{
    // A failed open must leave nothing open: the next exclusive open works.
    const String path = Table(MakeDbf(0x03, kTwoFields, {" a"}));
    {
        String bad = ReadFile("t.dbf");
        // Sets the low byte of the record length to 5, below the 19 bytes of the fields. That is
        // found only after the file has been opened and its header read, the point where a handle
        // could be left behind.
        bad[10] = 5;
        WriteFile("t.dbf", bad);
    }
    EXPECT_THROW(JQO_dBaseFld(path, true, false), EPelmiraError);
    WriteFile("t.dbf", MakeDbf(0x03, kTwoFields, {" a"}));
    JQO_dBaseFld t(path, true, false);
    EXPECT_EQ(1, t.RecordCount);
}

TEST_F(DbfTable, EncipheredTableNeedsItsPassword)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" secret    42.00"}, 0, "pw"));
    {
        JQO_dBaseFld t(path, true, false, "pw");
        EXPECT_TRUE(t.Encrypted);
        t.GotoRecord(1);
        EXPECT_EQ("secret    ", t.TextByNumber(1));
        EXPECT_DOUBLE_EQ(42, t.NumberByNumber(2));
        t.PutTextByNumber(1, "other");
        t.WriteRecordAt(1);
    }
    const String file = ReadFile("t.dbf");
    // The search for the plain text shows that the rewritten record was enciphered again on its
    // way out; byte 15 of the header marks the file as such.
    EXPECT_EQ(String::npos, file.find("other")) << "records are stored enciphered";
    EXPECT_EQ(1, file[15]);
    {
        JQO_dBaseFld t(path, false, false, "pw");
        t.GotoRecord(1);
        EXPECT_EQ("other     ", t.TextByNumber(1));
    }
    // A missing, a wrong and a needless password are each refused with EPelmiraEncryption, the
    // last so that a caller cannot take a plain table for a protected one.
    EXPECT_EQ(Format("No Password for encrypted file %s", path),
              MessageOf<EPelmiraEncryption>([&] { JQO_dBaseFld t(path, false, false); }));
    EXPECT_THROW(JQO_dBaseFld(path, false, false, "wrong"), EPelmiraEncryption);
    const String plain = Table(MakeDbf(0x03, kTwoFields), "p.dbf");
    EXPECT_EQ(Format("A Password is included for unencrypted file %s", plain),
              MessageOf<EPelmiraEncryption>([&] { JQO_dBaseFld t(plain, false, false, "pw"); }));
}

// An open refused for its password writes nothing, however unclean the
// table it found: the next open with the right one still sees it unclean.
TEST_F(DbfTable, AFailedOpenLeavesAnUncleanTableAsItWas)
{
    const struct {
        const char* name;
        std::size_t at;
        // Each entry makes the table unclean in one way: a count of 0 in front of one record, or
        // the changes flag at offset 30.
        char value;
    } damages[] = {{"count behind the records", 4, 0}, {"changes flag", 30, 1}};
    for (const auto& d : damages) {
        String bytes = MakeDbf(0x03, kTwoFields, {" secret    42.00"}, 0, "pw");
        bytes[d.at] = d.value;
        const String path = Table(bytes);
        EXPECT_THROW(JQO_dBHandler(path, true, false, "wrong"), EPelmiraEncryption) << d.name;
        // The whole image is compared, so a new date stamp in the header would also fail the test.
        EXPECT_EQ(bytes, ReadFile("t.dbf")) << d.name << ": the failed open wrote to the file";
        JQO_dBaseFld t(path, true, false, "pw");
        EXPECT_TRUE(t.OpenedUnclean) << d.name;
    }
}

// Locks ---------------------------------------------------------------------------

TEST_F(DbfTable, RecordLocksFollowTheProtocol)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" a", " b"}));
    JQO_dBaseFld t(path, true, true);
    // A second handle on the same file stands in for another user: Windows byte-range locks belong
    // to the handle, so the two conflict even within one process.
    JQO_DiskFile other(path, true, true);
    other.Open();
    struct Case {
        TjqLokProtocol protocol;
        Integer record;
        Cardinal offset;
    };
    // The default protocol locks one byte at 0x40000000 plus the record's own offset, which begins
    // at 97 and grows by 19 a record. The locked bytes lie far behind the data, so readers are not
    // kept out.
    const Cardinal base = 0x40000000 + 97;
    // The fox protocol gives the same byte as the default for this table. DB4Lock uses 0xEFFFFFFD
    // for record 1, and ClipLock adds the record number to 1000000000.
    const Case cases[] = {
        {lpDefault, 1, base},           {lpDefault, 2, base + 19},        {lpFoxLock, 2, base + 19},
        {lpDB4Lock, 1, 0xEFFFFFFF - 2}, {lpClipLock, 2, 1000000000 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("protocol %d record %d", static_cast<int>(c.protocol), c.record));
        t.SetLockProtocol(c.protocol);
        t.GotoRecord(c.record);
        ASSERT_TRUE(t.LockRecord());
        EXPECT_FALSE(other.LockRange(c.offset, 1)) << "the other handle sees the record lock";
        t.ReleaseLock();
        // The second handle has to let its own lock go again, or the next case would find the byte
        // taken.
        EXPECT_TRUE(other.LockRange(c.offset, 1));
        other.Unlock();
    }
}

TEST_F(DbfTable, TableLockNestsAndWritesTheWaitingHeader)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" a"}));
    JQO_dBaseFld t(path, true, true);
    ASSERT_TRUE(t.LockTable());
    ASSERT_TRUE(t.FileLocked);
    t.GotoRecord(1);
    // Under a table lock, locks on a record or the header only raise the count, and each needs its
    // own release.
    EXPECT_TRUE(t.LockRecord());
    EXPECT_TRUE(t.LockHeader());
    EXPECT_EQ(3, t.LockCount());
    t.BlankRecord();
    t.Append(); // nests once more and releases it
    // The record is appended, but the count in the file stays 1 until the table lock goes. The
    // first two releases leave the lock in place; the third writes the header and frees the table.
    EXPECT_EQ(1u, GetLE32(ReadFile("t.dbf"), 4)) << "the header waits for the table lock";
    t.ReleaseLock();
    t.ReleaseLock();
    EXPECT_TRUE(t.FileLocked);
    t.ReleaseLock();
    EXPECT_FALSE(t.FileLocked);
    EXPECT_EQ(2u, GetLE32(ReadFile("t.dbf"), 4));
}

// Records appended under a table lock are counted by the header however
// the table is left with the lock held: closed, destroyed, or flushed
// (the flush keeps the lock). The next shared writer then finds count and
// size agreeing and leaves the table unmarked.
TEST_F(DbfTable, TheWaitingHeaderGoesOutBeforeTheTableLockIsLeft)
{
    struct Case {
        const char* what;
        bool shared;
        // Lambdas without captures convert to this plain function pointer. The owning pointer is
        // passed by reference so that one case can destroy the table itself.
        void (*leave)(std::unique_ptr<JQO_dBaseFld>&);
    };
    const Case cases[] = {
        {"closed", true, [](std::unique_ptr<JQO_dBaseFld>& t) { t->Close(); }},
        {"destroyed", true, [](std::unique_ptr<JQO_dBaseFld>& t) { t.reset(); }},
        {"flushed", true, [](std::unique_ptr<JQO_dBaseFld>& t) { t->Flush(); }},
        {"closed, opened alone", false, [](std::unique_ptr<JQO_dBaseFld>& t) { t->Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const String path = Table(MakeDbf(0x03, kTwoFields, {" a"}));
        auto t = std::make_unique<JQO_dBaseFld>(path, true, c.shared);
        ASSERT_TRUE(t->LockTable());
        for (const char* name : {"b", "c"}) {
            t->BlankRecord();
            t->PutTextByNumber(1, name);
            t->Append();
        }
        c.leave(t);
        EXPECT_EQ(3u, GetLE32(ReadFile("t.dbf"), 4));
        // Ends what the case left open: the flushed table still holds its lock, and the one opened
        // alone keeps its count out of reach of others. After a destroyed table this does nothing.
        t.reset();
        JQO_dBaseFld next(path, true, true);
        next.BlankRecord();
        next.Append();
        const String file = ReadFile("t.dbf");
        EXPECT_EQ(4u, GetLE32(file, 4));
        // A shared writer compares the header's count with the file size before its append; a
        // difference would have set byte 30.
        EXPECT_EQ(0, file[30]) << "the next writer marked the table";
    }
}

// A header left to write (one whose write failed, say) is written at the
// flush or the close under the header lock, as an append writes it: not
// while another writer holds the lock between its record and its header,
// and, once that writer has gone without its header, with the table
// marked, since that record's keys may be missing.
TEST_F(DbfTable, AHeaderLeftToWriteWaitsForTheHeaderLock)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" a"}));
    JQO_dBaseFld t(path, true, true);
    auto other = std::make_unique<JQO_DiskFile>(path, true, true);
    other->Open();
    ASSERT_TRUE(other->LockRange(t.LockTop, 1));
    // A full record of 19 bytes and the end mark, written straight behind record 1 through the raw
    // handle. It plays a writer that has stored its record and not yet counted it.
    const String record = String(" b") + String(17, ' ') + "\x1A";
    other->WriteAt(97 + 19, record.data(), static_cast<Integer>(record.size()));
    // Set by hand to stand for a header whose write failed earlier; nothing was changed through
    // this table.
    t.HeaderDirty = true;
    // The flush waits for the lock, gives up and raises, with the file's count still 1.
    EXPECT_EQ(Format("Can not Lock file %s", path), MessageOf<EPelmiraError>([&] { t.Flush(); }));
    EXPECT_EQ(1u, GetLE32(ReadFile("t.dbf"), 4)) << "written while the other writer held the lock";
    other.reset(); // stopped before its header
    // With the other handle gone the lock is free. The close takes the count of 2 from the file
    // size and sets the mark, because the table did not write that second record itself.
    t.Close();
    const String file = ReadFile("t.dbf");
    EXPECT_EQ(2u, GetLE32(file, 4));
    EXPECT_EQ(1, file[30]) << "the uncounted record's mark";
}

// A shared table reads records from its blocks only while its table lock
// keeps every other writer out: a record another user wrote before the
// lock is seen under it, its own writes reach the file at once, and a lock
// that leaves the other writers' record locks outside holds nothing.
TEST_F(DbfTable, SharedTableKeepsBlocksOnlyWhileItsLockKeepsWritersOut)
{
    struct Case {
        const char* what;
        TjqLokProtocol protocol;
        bool whole;
        bool held;
    };
    // The last case is the odd one: the whole-file lock does not cover the place where DB4Lock
    // puts its record locks, so another writer can still lock and write a record.
    const Case cases[] = {
        {"table lock, Default", lpDefault, false, true},
        {"whole-file lock, Default", lpDefault, true, true},
        {"table lock, DB4Lock", lpDB4Lock, false, true},
        {"table lock, ClipLock", lpClipLock, false, true},
        {"whole-file lock, DB4Lock: its record locks lie above", lpDB4Lock, true, false},
    };
    // Goes to the record anew on each call, so the answer comes from the file or from a held block
    // and not from the image already in memory.
    const auto name = [](JQO_dBaseFld& t, Integer record) {
        t.GotoRecord(record);
        return Trim(t.TextByName("NAME"));
    };
    const auto write = [](JQO_dBaseFld& t, Integer record, const String& text) {
        t.GotoRecord(record);
        ASSERT_TRUE(t.LockRecord());
        t.PutTextByNumber(1, text);
        t.WriteRecordAt(record);
        t.ReleaseLock();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const String path = Table(MakeDbf(0x03, kTwoFields, {" a", " b", " c"}));
        JQO_dBaseFld a(path, true, true);
        JQO_dBaseFld b(path, true, true);
        a.SetLockProtocol(c.protocol);
        b.SetLockProtocol(c.protocol);
        // Reads record 1 before the other table changes it. Were anything kept from this read, the
        // check under the lock would still find "a".
        EXPECT_EQ("a", name(a, 1)) << "read before the lock";
        write(b, 1, "before");
        const auto lock = [&] { return c.whole ? a.LockTableWhole() : a.LockTable(); };
        ASSERT_TRUE(lock());
        EXPECT_EQ(c.held, a.ContentsHeld());
        b.GotoRecord(3);
        // The other table gets its record lock exactly when the table lock holds nothing, so the
        // expected result is the reverse of held.
        ASSERT_EQ(!c.held, b.LockRecord()) << "another writer's record lock";
        if (!c.held) {
            b.PutTextByNumber(1, "beside");
            b.WriteRecordAt(3);
            b.ReleaseLock();
        }
        const Integer reads = a.SystemReads();
        // Two passes over two records make four reads. The whole file is only 155 bytes, so under
        // a holding lock a single block serves them.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ("before", name(a, 1));
            EXPECT_EQ(c.held ? "c" : "beside", name(a, 3));
        }
        if (c.held) {
            EXPECT_EQ(reads + 1, a.SystemReads()) << "one block read under the lock serves every record";
        }
        a.GotoRecord(2);
        a.PutTextByNumber(1, "by a");
        a.WriteRecordAt(2);
        EXPECT_EQ("by a", name(a, 2)) << "a read after the write sees it";
        // The second table reads while the first still has its lock, so the record cannot have
        // waited for the release.
        EXPECT_EQ("by a", name(b, 2)) << "the write reached the file at once";
        a.ReleaseLock();
        EXPECT_FALSE(a.ContentsHeld());
        write(b, 2, "after");
        EXPECT_EQ("after", name(a, 2)) << "no blocks once the lock is gone";
        // Locks once more after the other table's write: blocks kept from the first lock would
        // answer "by a" here.
        ASSERT_TRUE(lock());
        EXPECT_EQ("after", name(a, 2)) << "blocks read under the first lock are gone";
        a.ReleaseLock();
    }
}

// Record locks of records past a gigabyte lie above the default table lock
// (the files here are sparse): a lock that leaves one of them outside
// holds nothing, from the start or from the append that takes it there.
TEST_F(DbfTable, TableLockLeavingRecordLocksOutsideHoldsNothing)
{
    const std::vector<DbfFieldSpec> wide = {{"TEXT", 'C', 65000, 0}};
    // A record is the flag and 65000 characters, and the header is 32 + 32 + 1 = 65 bytes, so
    // about 16500 records reach a gigabyte.
    const Int64 header = 32 + 32 + 1, record = 65001;
    // The last record whose lock byte lies inside the lock range.
    const Integer lastInside = static_cast<Integer>((0x3FFFFFFF - 1 - header) / record + 1);
    struct Case {
        Integer records;
        bool heldAtLock;
    };
    // The lock range ends behind record 16519: its byte lies at 65 + 16518 * 65001 = 1073686583,
    // below 0x3FFFFFFF, and the next one does not. The first case starts with 16520 records, the
    // second reaches that number by its append.
    for (const Case& c : {Case{lastInside + 1, false}, Case{lastInside, true}}) {
        SCOPED_TRACE(Format("%d records", c.records));
        const String path = Table(MakeDbf(0x03, wide));
        {
            HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            LARGE_INTEGER end;
            end.QuadPart = header + record * c.records;
            // Moving the end of the file makes the size, and with it the record count, without
            // writing a gigabyte. The handle was opened without sharing and is closed before the
            // table opens.
            EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
            CloseHandle(h);
        }
        JQO_dBaseFld t(path, true, true);
        ASSERT_EQ(c.records, t.RecordCount);
        ASSERT_TRUE(t.LockTable());
        EXPECT_EQ(c.heldAtLock, t.ContentsHeld());
        t.BlankRecord();
        t.PutTextByNumber(1, "past");
        t.Append();
        EXPECT_FALSE(t.ContentsHeld()) << "the appended record's lock lies outside";
        t.ReleaseLock();
        t.GotoRecord(c.records + 1);
        EXPECT_EQ("past", Trim(t.TextByNumber(1)));
    }
}

TEST_F(DbfTable, SharedAppendWaitsForTheHeaderLock)
{
    const String path = Table(MakeDbf(0x03, kTwoFields));
    JQO_dBaseFld first(path, true, true);
    JQO_dBaseFld second(path, true, true);
    // Taken before the thread starts, so the second table's append is sure to find the header
    // locked and the order of the two records is fixed.
    ASSERT_TRUE(first.LockHeader());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.BlankRecord();
        first.PutTextByNumber(1, "first");
        // The record and its header are written while the lock is still held, and the release on
        // the next line lets the waiting append go on.
        first.Append(); // nests on the held lock
        first.ReleaseLock();
    });
    second.BlankRecord();
    second.PutTextByNumber(1, "second");
    second.Append();
    releaser.join();
    // The second table was opened when the file was empty. It must read the size again after it
    // gets the lock, or it would write its record over the first.
    EXPECT_EQ(2, second.RecordNumber) << "the second writer learnt of the first append";
    const String file = ReadFile("t.dbf");
    EXPECT_EQ(" first", file.substr(97, 6));
    EXPECT_EQ(" second", file.substr(97 + 19, 7));
}

TEST_F(DbfTable, SharedAppendRaisesWhenTheHeaderLockStaysRefused)
{
    const String path = Table(MakeDbf(0x03, kTwoFields));
    JQO_dBaseFld first(path, true, true);
    JQO_dBaseFld second(path, true, true);
    ASSERT_TRUE(first.LockHeader());
    second.BlankRecord();
    EXPECT_EQ(Format("Can not Lock file %s", path), MessageOf<EPelmiraError>([&] { second.Append(); }));
    // A refused append leaves neither a counted record nor a lock behind, and the record image
    // stays as it was: the same Append succeeds once the lock is free.
    EXPECT_EQ(0, second.RecordCount);
    EXPECT_EQ(0, second.LockCount());
    first.ReleaseLock();
    second.Append();
    EXPECT_EQ(1, second.RecordCount);
}

// A writer holding a record lock appends without waiting for itself.
TEST_F(DbfTable, SharedAppendBesideTheWritersRecordLock)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" a"}));
    JQO_dBaseFld t(path, true, true);
    JQO_DiskFile other(path, true, true);
    other.Open();
    t.GotoRecord(1);
    ASSERT_TRUE(t.LockRecord());
    const auto start = std::chrono::steady_clock::now();
    // The image still holds record 1, so this appends a changed copy of it while the lock on the
    // original stays.
    t.PutTextByNumber(1, "copy");
    t.Append();
    // Waiting for itself would take the whole 5 s lock wait; well below that
    // on a busy machine too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(2, t.RecordCount);
    EXPECT_EQ(2u, GetLE32(ReadFile("t.dbf"), 4));
    EXPECT_TRUE(other.LockRange(t.LockTop, 1)) << "the header lock was let go";
    other.Unlock();
    EXPECT_FALSE(other.LockRange(0x40000000 + 97, 1)) << "the record lock is still held";
    // The append took and released the header lock beside the record lock; the count is back at
    // the one lock the caller took.
    EXPECT_EQ(1, t.LockCount());
    t.ReleaseLock();
    EXPECT_TRUE(other.LockRange(0x40000000 + 97, 1));
    other.Unlock();
}

// An exclusive table collects its appends and keeps its header until the
// close; at program end the registry has them written before it closes.
TEST_F(DbfTable, ExclusiveAppendsReachTheFileByTheEnd)
{
    const String path = Table(MakeDbf(0x03, kTwoFields, {" a"}));
    JQO_dBaseFld t(path, true, false);
    for (const char* name : {"b", "c", "d"}) {
        t.BlankRecord();
        t.PutTextByNumber(1, name);
        t.Append();
    }
    // Record 3 is the second of the three appends, asked for while the table is still open and may
    // not have written it yet.
    t.GotoRecord(3);
    EXPECT_EQ("c", TrimRight(t.TextByNumber(1))) << "reads see the collected records";
    t.BlankRecord();
    t.PutTextByNumber(1, "e");
    t.Append();
    // Closes the files while the table object is still alive, as at program end. The fifth record
    // was appended just before, so both a collected record and a waiting header are at stake.
    ReleaseOpenFiles();
    EXPECT_TRUE(t.Closed());
    const String file = ReadFile("t.dbf");
    EXPECT_EQ(5u, GetLE32(file, 4)) << "the header was written before the handle closed";
    ASSERT_EQ(static_cast<std::size_t>(97 + 5 * 19 + 1), file.size());
    EXPECT_EQ(" e", file.substr(97 + 4 * 19, 2));
    EXPECT_EQ('\x1A', file.back());
}

} // namespace
