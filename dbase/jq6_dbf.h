#pragma once
// The DBF table file and typed access to its fields.
//
// File layout (integers little-endian):
//
//   OFFSET  SIZE  HEADER
//        0     1  version: 0x03, 0x04, 0x30, 0x83, 0x8B, 0xF5
//        1     3  date of the last header write: year mod 100, month, day
//        4     4  record count (written; on open the count comes from the file size)
//        8     2  header length = offset of record 1
//       10     2  record length, deletion flag included
//       15     1  1 when records and descriptors are enciphered
//       16     4  change stamp ((hour*64 + minute)*64 + second)*1024 + ms
//       20     4  user id of the last writer
//       28     1  bit 0 production index, bit 1 memo file, bit 2 database container
//   (other bytes are carried as read)
//
//   From offset 32: 32-byte field descriptors up to the terminator 0x0D, at
//   most (header length - 33) / 32 of them, or (header length - 296) / 32
//   for version 0x30, which keeps a 263-byte area behind the terminator.
//
//   OFFSET  SIZE  DESCRIPTOR
//        0    11  name, zero-terminated
//       11     1  type letter
//       12     4  in memory: offset of the field in the record
//       16     1  length (for "C" fields byte 17 is the high byte of the length)
//       17     1  decimals
//       26     2  in memory: field number, 1 for the first
//
//   Record n starts at header length + (n - 1) * record length: the deletion
//   flag (blank = active, "*" = deleted), then the fields in descriptor order.
//   The byte 0x1A follows the last record.
//
// Every count and length taken from the file is checked against the file
// size and the record length before it is used, so a damaged table raises
// EPelmiraError instead of reading outside a buffer.
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "classlib/core/Variant.h"
#include "dbase/jq6_disk.h"

class JQobjMemo;
class TStringList;
class TjqExpUserLink;
class TjqlDBFFieldVars;
class JQO_dBaseFld;

// Byte-range lock layouts shared with other programs using the same files.
enum TjqLokProtocol : Byte { lpDefault = 0, lpDB4Lock = 1, lpClipLock = 2, lpFoxLock = 3 };

// The byte ranges a lock protocol locks in, shared by tables and memo files.
struct TjqLockRanges {
    Cardinal Base;
    Cardinal Top;
    Cardinal Span;
};
TjqLockRanges LockRangesOf(TjqLokProtocol protocol);

// Position codes of GotoRecord; a positive number is a record number.
inline constexpr Integer grNext = -1;
inline constexpr Integer grPrior = -2;
inline constexpr Integer grFirst = -3;
inline constexpr Integer grLast = -4;
inline constexpr Integer grCurrent = -5;

// Codes passed to StatusUpdate.
inline constexpr int stBlankRecord = 0;
inline constexpr int stOpened = 2;
inline constexpr int stBeforeRead = 4;
inline constexpr int stBeforeWrite = 5;
inline constexpr int stAfterRead = 6;
inline constexpr int stAfterWrite = 7;
inline constexpr int stAfterFlush = 8;

// Table states.
inline constexpr Byte tsBrowsing = 1;
inline constexpr Byte tsReindexing = 4;
inline constexpr Byte tsChangingPassword = 5;

class JQO_dBaseDBF : public JQO_DiskFile {
public:
    // Opens an existing table (".DBF" is added to a name without extension).
    JQO_dBaseDBF(const String& fileName, bool readWrite, bool shared, const String& password = String());
    ~JQO_dBaseDBF() override;

    static constexpr int HeaderSize = 32;
    static constexpr int DescriptorSize = 32;
    static constexpr int Version30Area = 263;

    static bool IsAcceptedVersion(Byte version);

    // Bytes of the block cache of a table opened exclusively: appended
    // records are written once the growth bound is reached and are seldom
    // read again soon, and records read again are mostly near each other.
    static constexpr Integer BlockCacheSize = 512 * 1024;

    // Header byte that marks a table whose index files may miss changes of
    // its records. The format reserves the byte (zero); this engine alone
    // gives it a meaning, and other programs leave it as they find it.
    // Exclusively opened, it is 1 on disk before the first change reaches
    // the file; at a flush or the close, once the records and the index
    // files are written, it gets back the value it had (0 where it was 1).
    // A shared writer sets it around each record it rewrites in place, with
    // the header lock held until the record's keys are in. Found 1 on open,
    // it means a program was stopped with changes under way (or another
    // program wrote the reserved byte): see JQO_dBHandler::OpenIndexFile.
    static constexpr int OpenChangesFlag = 30;

    // The table was not closed cleanly: the header's record count differs
    // from the records the file holds, or its changes flag is set. Index
    // files may then miss changes of the table (see JQO_dBHandler).
    bool OpenedUnclean = false;
    // Whether the header read again now, and again under the header lock
    // where count and size disagree, shows an unclean table (another
    // writer of a shared table stopped since it was opened).
    bool HeaderUncleanNow();
    // The table file's last-write time when it was opened (100 ns units,
    // as its volume dated it).
    Int64 OpenedWriteTime = 0;

    // JQO_DiskFile
    void Flush() override;
    // Record writes mark the header first (OpenChangesFlag).
    void WriteAt(Integer offset, const void* buffer, Integer length) override;
    // Writes the header that waits, then closes; a failing write is raised
    // (the file is closed all the same).
    bool Close() override;
    bool Rename(const String& newName) override;
    void StatusReport(Integer stat1, Integer stat2, Integer stat3) override;

    // Appends the current record image; in shared mode the header lock is
    // waited for, since two writers must not take the same record number.
    // What a killed program loses: a table opened exclusively holds its
    // appended records in its block cache, never more than
    // JQO_DiskFile::UnwrittenGrowthLimit bytes (64 KiB) of them, so a kill
    // at any moment loses at most the records appended last within that
    // bound (a shared table writes each one at once). Records rewritten in
    // place wait in the cache until it makes room, a Flush or the close.
    virtual void Append();
    virtual void StatusUpdate(int code, Integer value);
    virtual void GotoRecord(Integer position);
    virtual bool LockHeader();
    virtual bool LockTable();
    virtual bool LockTableWhole();
    virtual void ReleaseLock();
    virtual bool LockRecord();
    // Writes the image back at the record it was read from; 0 or a number
    // past the end appends it. Any other record raises (see
    // RefuseWriteOverAnother).
    virtual void WriteRecordAt(Integer recordNumber);
    virtual void SetLockProtocol(TjqLokProtocol protocol);
    virtual bool UsesTopRecordLocks() const { return false; }

    void RefreshHeader();
    // Waits for the release of a table lock this object holds.
    void WriteHeader();
    // A header still to be written, at a flush or the close: at once, under
    // a table lock too; shared, under the header lock with the count read
    // again.
    void WriteHeaderLocked();
    // The memo file object of the version's class, made on first use; none
    // for versions without a memo file.
    JQobjMemo* OpenMemoFile();
    // A descriptor of type M or G (their texts live in the memo file).
    bool HasMemoFields() const;
    bool IsDeleted() const { return static_cast<unsigned char>(CurrentBuffer[0]) != ' '; }
    void SetUserID(Integer value) { UserID = value; }

    // File offset of record n (1-based).
    Int64 RecordOffset(Integer recordNumber) const
    {
        return static_cast<Int64>(HeaderLength) + static_cast<Int64>(recordNumber - 1) * RecordLength;
    }
    // The descriptor of field n (1-based), in memory.
    Byte* Descriptor(Integer fieldNumber) { return Descriptors.data() + (fieldNumber - 1) * DescriptorSize; }
    const Byte* Descriptor(Integer fieldNumber) const
    {
        return Descriptors.data() + (fieldNumber - 1) * DescriptorSize;
    }

    Byte HeaderImage[HeaderSize] = {};
    String AliasName;
    bool HeaderDirty = false;
    Byte TableState = tsBrowsing;
    Integer RecordCount = 0;
    Integer HeaderLength = 0;
    Integer RecordLength = 0;
    Integer FieldCount = 0;
    std::vector<Byte> Descriptors; // deciphered, FieldCount * 32 bytes
    Integer RecordNumber = 0;
    // The record the last Append wrote, 0 when its write failed.
    Integer LastAppended = 0;
    Byte* CurrentBuffer = nullptr; // the image field access works on
    std::vector<Byte> RecordBuffer; // record length + 1, ends with 0x1A
    std::vector<Byte> BeforeImage;
    std::vector<Byte> CipherBuffer;
    std::vector<Byte> FieldChanged; // index = field number, 0 = deletion flag
    bool AtEOF = false;
    bool AtBOF = true;
    Byte Version = 0;
    bool FileLocked = false;
    Byte HasProductionIndex = 0;
    Byte HasMemoFlag = 0;
    Byte DatabaseFlag = 0;
    Cardinal ChangeStamp = 0;
    bool RecordModified = false;
    bool UseDeleted = false;
    bool ExactMatch = false;
    bool SoftSeek = false;
    bool AutoFlush = false;
    bool Encrypted = false;
    String ReadPassword;
    String WritePassword;
    Integer UserID = 0;
    bool HasMemoFile = false;
    std::unique_ptr<TStringList> FieldList; // name -> TjqDBFFields, owns them
    Cardinal LockBase = 0;
    Cardinal LockTop = 0;
    Cardinal LockSpan = 0;
    TjqLokProtocol LockProtocol = lpDefault;
    std::unique_ptr<JQobjMemo> MemoFile;

protected:
    // The header waiting for the close goes out before the handle does.
    void SaveBeforeExit() override;
    void PendingWriteFailed() override;
    Integer HeadLength() const override { return HeaderSize; }
    // Every lock of the table goes through here: under the table lock it only nests.
    bool LockSpanAt(Cardinal offset, Cardinal length);
    [[noreturn]] void RaiseRecordNotInTable(Integer recordNumber) const;
    // An image goes back only to the record it was read from, or to a new
    // one past the end: written over another record it would give that
    // record the memo blocks of the one read (and leave the other's keys in
    // a handler's tags), so such a write raises SWriteNotRead.
    void RefuseWriteOverAnother(Integer recordNumber) const;
    // The system's lock offset of a record, in the layout with locks
    // counted down from the top or the one after the record's offset.
    Int64 RecordLockOffset(Integer recordNumber, bool topLocks) const;
    // The header after a record write: at once in shared mode.
    void WriteSharedHeader();
    // The image with 0x1A behind it, enciphered when the table is.
    const Byte* ImageToWrite();
    // Whether this table's changes flag is set on disk by this program.
    bool ChangesMarked() const { return changesMarked_; }
    // The end of a run of changes (a flush, the close): everything the
    // caches hold reaches the file, then the header with the flag cleared
    // and the count of the records on disk. Index files must be written
    // before. Calls ChangesSaved when a flag was cleared.
    void SaveChanges();
    // An open that failed after this part was built (a wrong password seen
    // in the descriptors): the header repair the open prepared is dropped,
    // so that the failed open leaves the file as it found it.
    void AbandonOpen()
    {
        changesMarked_ = false;
        HeaderDirty = false;
    }
    // After the flag was cleared: the handler dates its index files.
    virtual void ChangesSaved() {}
    // After a shared table's header that waited (for its table lock's
    // release, a flush or the close) was written, before the lock goes:
    // the same, on every one of those roads.
    virtual void SharedHeaderWritten() {}
    // Whether the open index files hold every change of the records: while
    // they do not (upkeep deferred, or an index file failed to be saved),
    // a flush or the close writes the records and the header but leaves
    // the flag set.
    virtual bool IndexesCurrent() const { return true; }
    // From a derived destructor, whose IndexesCurrent the base's no longer
    // reaches: the flag stays whatever the rest of the close does.
    void KeepChangesFlag() { keepFlag_ = true; }
    // Sets the flag on disk now (a table opened exclusively for writing):
    // before index files are rewritten, or once one failed to be saved.
    void MarkChanges();
    // Shared, with the header lock held: runs work, which rewrites what
    // index files of the table hold, with the flag set on disk; it goes
    // back only once work has ended well (unless it was set before), so
    // that a program stopped within leaves it set.
    void WithSharedChangesMarked(const std::function<void()>& work);
    // One attempt at the header lock an append takes (placed beside a
    // record lock this object holds, and counted there when taken beside
    // again); nested tells ReleaseHeaderForAppend how to let it go.
    bool TryLockHeaderForAppend(bool& nested);
    void ReleaseHeaderForAppend(bool nested);
    // The header lock for an append, waited for; false when it was placed
    // beside a record lock this object holds (see Append).
    bool LockHeaderForAppend();
    // An append whose record reached the file but whose keys or header did
    // not: the record is taken back (under the header lock in shared mode).
    virtual void TakeBackAppend(Integer) {}

private:
    // Shared: the flag byte is set on disk around an in-place record write
    // (1 byte written through), unless it is 1 already.
    bool MarkSharedChange();
    void EndSharedChange(bool marked);
    // Shared, read after the header lock was taken: sets the flag on disk
    // when the header's count disagrees with the records the file holds.
    void MarkUncountedRecords();
    bool changesMarked_ = false;
    bool keepFlag_ = false;
    Byte changesByte_ = 0; // the flag byte's value to write back
    Integer headerBeside_ = 0; // times the header lock is held beside
    // Places the table lock; while it keeps every other writer out, the
    // file's blocks are held (see JQO_DiskFile::HoldContents).
    bool LockTableSpan(Cardinal offset, Cardinal length);
    bool LockKeepsWritersOut(Cardinal offset, Cardinal length) const;
    // The header image with the count and today's date, written when dirty.
    void PutHeader();
    void ReadHeaderImage();
    void TakeHeaderFields();
    void ReadDescriptors();
    Integer RecordCountFromSize();
    bool HeaderUncleanUnderLock();
};

// One field of the table, kept in FieldList under its name. It has no
// virtual operations of its own: an empty one and one answering Null would
// be overridden and called by no one.
class TjqDBFFields : public TObject {
public:
    TjqDBFFields(JQO_dBaseFld* table, Integer fieldNumber);
    ~TjqDBFFields() override;

    // Width with the high byte of "C" fields.
    Integer Width() const { return FieldType == 'C' ? Length + 256 * Decimals : Length; }

    JQO_dBaseFld* Table;
    String FieldName;
    Byte Length;
    Byte Decimals;
    char FieldType;
    Integer FieldNumber;
    Integer Offset;
    std::unique_ptr<TjqlDBFFieldVars> FieldVar;
};

class JQO_dBaseFld : public JQO_dBaseDBF {
public:
    JQO_dBaseFld(const String& fileName, bool readWrite, bool shared, const String& password = String());
    ~JQO_dBaseFld() override;

    void GotoRecord(Integer position) override;
    // Appends the image as JQO_dBaseDBF::Append does, its memos first
    // copied where they are the record's it was read from (see
    // CopyMemosOfRecordRead).
    void Append() override;

    // Raises "There is no field name %s" for a name no descriptor has.
    virtual Byte* DescriptorByName(const String& name);
    virtual void BlankRecord();
    virtual Integer DateByName(const String& name);
    virtual Integer DateByNumber(Integer field);
    virtual bool PutDateByName(const String& name, Integer julian);
    virtual bool PutDateByNumber(Integer field, Integer julian);
    virtual void DeleteRecord();
    virtual String TextByName(const String& name);
    virtual String TextByNumber(Integer field);
    virtual bool PutTextByName(const String& name, const String& text);
    virtual bool PutTextByNumber(Integer field, const String& text);
    // The bytes of a text, as PutTextByNumber puts them (false for no such field).
    bool PutTextBytes(Integer field, const char* text, std::size_t length);
    virtual Integer FieldDecimals(Integer field) const;
    virtual Integer FieldWidth(Integer field) const;
    virtual Integer FieldOffset(Integer field) const;
    virtual String FieldNameOf(Integer field) const;
    virtual char FieldTypeOf(Integer field) const;
    virtual bool LogicalByName(const String& name);
    virtual bool LogicalByNumber(Integer field);
    virtual bool PutLogicalByName(const String& name, bool value);
    virtual bool PutLogicalByNumber(Integer field, bool value);
    virtual double NumberByName(const String& name);
    virtual double NumberByNumber(Integer field);
    virtual bool PutNumberByName(const String& name, double value);
    virtual bool PutNumberByNumber(Integer field, double value);
    virtual String DisplayTextByName(const String& name);
    virtual String DisplayTextByNumber(Integer field);
    virtual bool PutValueTextByName(const String& name, const String& text);
    virtual bool PutValueTextByNumber(Integer field, const String& text);
    virtual void RecallRecord();

    // Field number of a name (case-insensitive, trailing blanks ignored), 0 when none.
    Integer FieldNumber(const String& name) const;
    // Field number of a name; raises "There is no field name %s".
    Integer FindField(const String& name);

    // Memo fields (B, G, M): the memo file is opened on first use.
    JQobjMemo* MemoFileFor();
    // The fields whose values name memo blocks (M, G, and B but in tables
    // of version 0x30, where it is a binary number).
    const std::vector<Integer>& MemoFields() const { return memoFields_; }
    // The memo block a field of image names, as ReadMemoText takes it; 0
    // for none (blank, or no number).
    Integer MemoBlockIn(const Byte* image, Integer field) const;
    Integer MemoLength(Integer field);
    String ReadMemoText(Integer field);
    // The whole text as stored (see JQobjMemo::ReadStoredText): the road
    // for a text that is to be written back.
    String ReadStoredMemoText(Integer field);
    // Stores the text and puts the block now holding it into the field (0
    // for an empty text). The memo file is written at once, in the blocks
    // the field names when the text fits them: in an image read from a
    // record, the record's own memo. An image appended with the field
    // untouched gets a copy of that memo (see CopyMemosOfRecordRead); to
    // give it a new one, clear the field's text first
    // (PutTextByNumber(field, "")): an empty text written here would empty
    // the record's own memo.
    bool WriteMemoText(Integer field, const String& text);

    // Fills buffer as a record holding the values (a variant array, one
    // element per name, or a single value for the first name) in the fields
    // of the ";"-separated list, everything else blank. For a search, a
    // value no record can hold (see NoRecordHolds) leaves its field blank
    // instead of being refused; a value that is none of the field's kind
    // (a text that is no number for a number field) is refused either way.
    // A search writes nothing into the memo file: a memo field's text goes
    // to SearchedMemoTexts, the field stays blank.
    void BuildRecord(Byte* buffer, const String& fieldList, const Variant& values, bool search = false);
    // Set by BuildRecord when no record holds a value given: one for a 0x30
    // table's integer or currency field that is not the number it keeps (a
    // fraction, or more than four decimals); in a search also a number the
    // field is too narrow for or out of its binary range, a fraction finer
    // than an N or F field's decimals, a text longer than its field, a day
    // a date field cannot show or a date with a time of day, a date-time
    // out of a T field's range.
    bool NoRecordHolds = false;
    // Set by BuildRecord in a search: each memo field listed with the text
    // searched for in it (translated as the table keeps text).
    std::vector<std::pair<Integer, String>> SearchedMemoTexts;
    // The trimmed text from position up to the next ";"; position moves behind it.
    static String TakeFieldName(const String& list, std::size_t& position);

private:
    // The number a 0x30 table's integer or currency field keeps for value;
    // sets NoRecordHolds when the field cannot hold it.
    double FitBinary(Integer field, double value);
    // Whether PutNumberByNumber stores value in the field (a number field,
    // or a 0x30 table's binary one) rather than refusing it as too big.
    bool HoldsNumber(Integer field, double value) const;
    // For a search: whether an N or F field holds value as it is, not
    // rounded to its decimals (a computed number a few units in its last
    // place from one it shows is that number), and has room for it.
    bool ShowsNumber(Integer field, double value) const;
    // For a search: false when the text, of the field's kind, is a value no
    // record holds (see NoRecordHolds); a text of another kind is left to
    // PutValueTextByNumber, which refuses it.
    bool HoldsText(Integer field, const String& text) const;

public:

    // The table keeps OEM text (by default unless its header names a
    // Windows code page): values given to BuildRecord are converted
    // from ANSI, and the expression link folds case in the ANSI set (UPPER,
    // LOWER, PROPER, case-insensitive comparisons and every key built from
    // an expression on the link).
    bool TranslateOEM() const { return translateOEM_; }
    // Whether a header's language driver byte (29) names a Windows code page.
    static bool NamesAnsiCodePage(Byte languageDriver);
    void SetTranslateOEM(bool value);

    Byte* LastDescriptor = nullptr;
    std::unique_ptr<TjqExpUserLink> ExpressionLink;

protected:
    bool ValidField(Integer field) const { return field >= 1 && field <= FieldCount; }
    // Blanks the field and copies the text cut to its width: left-aligned for
    // C, D and L, right-aligned for the others.
    void PutRawFieldText(Integer field, const char* text, std::size_t length);
    // The descriptor (as its field number) of a name whose type suits the
    // request ('D', 'L' or 'N').
    Integer CheckedDescriptor(const String& name, char requested);
    // Stored in binary form (tables of version 0x30 only).
    bool IsBinaryField(Integer field) const;
    String FieldMessageArgument(Integer field, const String& text) const;
    // The field's bytes in the current record without trailing blanks and
    // NUL bytes; the view lasts while the record buffer does.
    std::string_view RightTrimmedView(Integer field) const;
    String RightTrimmedText(Integer field) const;
    // An image about to be appended whose memo field points at the blocks
    // the image held as read (BeforeImage: the record read, or the one
    // written last) would share them with that record: an edit of either
    // memo rewritten in place would change both, and a freed memo would be
    // taken from under the other. Each such field gets a copy of the memo
    // in blocks of its own. A field emptied, or given a text that went to
    // new blocks, holds other blocks and is left as it is.
    void CopyMemosOfRecordRead();

private:
    void CheckFieldLayout();
    void RegisterExpressionObjects();
    // The memo file and the block a memo field names in the current image;
    // a null file where there is no memo to read (no file, no such field,
    // no block).
    JQobjMemo* MemoAt(Integer field, Integer& block);

    bool translateOEM_ = true;
    // Fields whose values are memo block numbers (M, G, and B but in tables
    // of version 0x30, where it is a binary number).
    std::vector<Integer> memoFields_;
};
