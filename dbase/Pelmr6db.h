#pragma once
// The data-set component over DBF tables (unit "Pelmr6db") and the table
// aliases it resolves: names that data sets turn into folders. The alias
// list is read from section "Alias" of "pelmira.cfg" in the Windows
// directory at start-up; data sets only add to it.
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "classlib/core/Types.h"
#include "classlib/db/DataSet.h"
#include "dbase/jq6_dbsy.h"

class TStringList;

inline constexpr const char* DefaultDirectoryName = "Default Directory";

// The process-wide list of "name=value" lines.
TStringList* AliasList();
// "pelmira.cfg" in the Windows directory.
String AliasConfigurationFile();
// Replaces the list by the lines of section "Alias" of the configuration
// file (empty when the file or its section is missing).
void ReadAliasConfiguration();
void ReadAliasConfiguration(const String& fileName);
// The folder, with a trailing "\", for a database name: the program's folder
// for "Default Directory", else the alias value, else the name itself.
String ResolveTableDirectory(const String& databaseName);
// The form in which a data set stores a new database name: without a
// trailing "\" (except "Default Directory"); an unknown name is added to the
// list as an alias of itself.
String AdoptDatabaseName(const String& value);

// --- The data-set component ----------------------------------------------------

class TDataSource;
class TMasterDataLink;
class TStrings;
class TStringList;
class TIndexDefs;
class TPelmiraDataSet;

XMLT_ENUM(TjqIntFields, asInteger, asLargeInt, asFloat)
XMLT_ENUM_INFO(TjqLokProtocol, lpDefault, lpDB4Lock, lpClipLock, lpFoxLock)

// Progress of index building: three counters, no sender.
using TjqStatusReport = TMethod<void(Integer stat1, Integer stat2, Integer stat3)>;

// The table handler a data set opens: its record test asks the data set's
// OnFilterRecord first, its progress goes to OnStatus.
class DBFObject : public JQO_dBHandler {
public:
    DBFObject(TPelmiraDataSet* dataSet, const String& fileName, bool readWrite, bool shared,
              const String& password);
    bool RecordAccepted() override;
    void StatusReport(Integer stat1, Integer stat2, Integer stat3) override;

    TPelmiraDataSet* DataSet;
};

// A DBF table as a data set. Record buffer, in order:
//
//   OFFSET                    SIZE              CONTENTS
//   0                         RecordLength + 1  record image (the handler's layout; one spare byte)
//   image                     CalcFieldsSize    calculated fields: has-value byte, data
//   image + calc              5                 record number (32-bit), bookmark flag
//   image + calc + 5          11                bookmark: record number right-aligned in 10, zero byte
class TPelmiraDataSet : public TDataSet {
    XMLT_CLASS(TPelmiraDataSet, TDataSet)

    static constexpr int BookmarkLength = 11;

    explicit TPelmiraDataSet(TComponent* owner);
    ~TPelmiraDataSet() override;

    // --- published properties -------------------------------------------
    bool AutoFlush() const { return autoFlush_; }
    void SetAutoFlush(bool value);
    const String& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const String& value);
    const String& EncryptionKey() const { return encryptionKey_; }
    void SetEncryptionKey(const String& value);
    bool ExactCount() const { return exactCount_; }
    void SetExactCount(bool value) { exactCount_ = value; }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    TIndexDefs* IndexDefs() const override { return indexDefs_; }
    void SetIndexDefs(TIndexDefs* value);
    TStrings* IndexFiles() const;
    void SetIndexFiles(TStrings* value);
    const String& IndexName() const { return indexName_; }
    void SetIndexName(const String& value);
    TjqIntFields LargeIntegerAs() const { return largeIntegerAs_; }
    void SetLargeIntegerAs(TjqIntFields value);
    TjqLokProtocol LockProtocol() const { return lockProtocol_; }
    void SetLockProtocol(TjqLokProtocol value);
    String MasterFields() const;
    void SetMasterFields(const String& value);
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* value);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    const String& TableName() const { return tableName_; }
    void SetTableName(const String& value);
    bool TranslateASCII() const { return translateASCII_; }
    void SetTranslateASCII(bool value);
    bool UseDeleted() const { return useDeleted_; }
    void SetUseDeleted(bool value);
    Integer UserID() const { return userID_; }
    void SetUserID(Integer value);
    TjqStatusReport OnStatus;

    // --- operations -----------------------------------------------------
    // Empties the table and its open index files; needs an exclusive table.
    void Zap();
    // Appends and posts without keeping the index files' tags up to date,
    // which are rebuilt from the table when a tag is selected again, the
    // deferral is switched off or the table is closed (see
    // JQO_dBHandler::DeferIndexUpkeep). Switching on selects natural order.
    // No effect on a table opened shared.
    void DeferIndexUpkeep(bool on);
    // Gives back the memory of the table's caches (see
    // JQO_DiskFile::SetBlockCache and the index files' page caches) after
    // writing what waits there; the table stays open where it stands.
    void ReleaseCaches();
    // Seeks the key built from the values on the current tag; false (and
    // the cursor where it was) when no key starts with it.
    bool SeekKeyValues(const std::vector<Variant>& values);
    bool SeekKeyText(const String& key, bool exact, bool softSeek);
    void SelectIndexTag(const String& tagName, bool keepPosition);
    // Restricts the current tag to the keys from low to high (texts as the
    // user sees them); empty keys lift the range.
    void SetKeyRange(const String& low, const String& high);
    void ApplyKeyRange(const String& low, const String& high, bool partial, bool highInclusive,
                       bool lowInclusive);
    // Tags of all open index files, from 1, in file and tag order.
    int TagCount() const;
    String TagName(int n) const;
    String TagExpression(int n) const;
    // Takes back the deletion of the current record.
    void RecallCurrent();
    // The handler while open (nil when closed).
    DBFObject* Handler() const { return handler_.get(); }
    // After the handler was moved, or records were appended or written
    // through its own calls (loops that spare every record the data set's
    // work): the data set's next move starts from its own record again,
    // and nothing the handler read or wrote last is taken for that record.
    // The record buffers show what they showed until a Resync, Refresh or
    // move reads them again.
    void HandlerMoved();

    // A character field's text as AsString gives it, for walks that
    // compare and copy fields without making a string of each: a view of
    // the record's own bytes, or, where the table translates its texts, of
    // the text made in scratch. It lasts until the data set moves or
    // changes the record (or scratch changes). Other fields answer through
    // AsString too.
    std::string_view FieldText(TField* field, String& scratch) const;
    // Sets a field as SetAsString(text) does; a character field of a table
    // that does not translate takes the bytes in place.
    void SetFieldText(TField* field, std::string_view text);

    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) override;
    void SetFiltered(bool value) override;
    void SetFilterOptions(TFilterOptions value) override;
    void SetFilterText(const String& value) override;
    bool IsIndexField(TField* field) const override;
    void UpdateIndexDefs() override;

    int CountRecords() const override;
    int CurrentRecNo() const override;
    void MoveToRecNo(int value) override;
    bool CanModify() const override { return !ReadOnly(); }
    TDataSource* DataSourceOf() const override { return MasterSource(); }
    TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool CopyCurrentRecord(TRecordBuffer buffer) override;
    bool ReadFieldValue(TField* field, void* buffer) const override;
    void WriteFieldValue(TField* field, const void* buffer) override;
    int TranslateText(const char* source, char* dest, bool toOem) const override;
    bool BookmarkIsValid(const void* bookmark) const override;
    int CompareBookmarkTexts(const void* a, const void* b) const override;
    void CommitRecord() override;

    XMLT_PUBLISHED;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) const override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    int RecordSize() const override;
    void AppendBuffer(TRecordBuffer buffer, bool append) override;
    void DeleteCurrent() override;
    void RewindCursor() override;
    void ForwardCursor() override;
    void GotoBookmarkText(const void* bookmark) override;
    void InitRecordBuffer(TRecordBuffer buffer) override;
    void WriteRecord() override;
    void SetToRecord(TRecordBuffer buffer) override;
    TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void OpenTableCursor() override;
    void CloseTableCursor() override;
    void BuildFieldDefs() override;
    bool CursorOpen() const override { return handler_ != nullptr; }
    void ClearCalcFields(TRecordBuffer buffer) override;
    void AfterInsertAtEnd() override;
    void CancelRecordChange() override;
    void LockRecordForEdit() override;
    void RefreshRecord() override;
    bool Sequenced() const override;

private:
    friend class DBFObject;
    friend class TQMBlobStream;
    class PointHandler;
    struct RecInfo {
        Integer RecordNumber;
        Byte Flag;
    };
    // A memo written during an edit: its new blocks and the ones it replaced.
    struct PendingMemo {
        Integer Field;
        Integer OldBlock;
        Integer NewBlock;
    };

    std::unique_ptr<DBFObject> CreateTableHandler(bool readOnly, bool shared);
    void CheckClosed() const;
    RecInfo& Info(TRecordBuffer buffer) const;
    char* BookmarkOf(TRecordBuffer buffer) const;
    Integer RecordNumberOf(TRecordBuffer buffer) const { return Info(buffer).RecordNumber; }
    // The record image field values are read from and written to now.
    Byte* StateImage() const;
    void ReleaseRecordLock();
    void OpenIndexList(const char* defaultExtension, bool fromListChange);
    void IndexFilesChanged(TObject* sender);
    void ApplyFilter();
    void ApplyMasterRange();
    String BuildMasterKey(bool& marker);
    void MasterChanged(TObject* sender);
    void MasterDisabled(TObject* sender);
    String ToOem(const String& text) const;
    String ToAnsi(const String& text) const;
    Integer MemoBlock(Integer field) const;
    void StoreMemo(Integer field, Byte* image, const String& text);
    // The failure of a field's memo text that could not be stored; a text
    // of that field stored later, or the fields cleared, drop it.
    void NoteMemoFailure(Integer field, std::exception_ptr failure);
    void DropMemoFailures() { memoFailures_.clear(); }
    // Raises the first failure still held, once: the edit stays, to be
    // cancelled or posted without the texts.
    void RaiseMemoFailure();
    // The end of an edit's memos. Given the image a record was written
    // from, the blocks the edit replaced or stored that the record does not
    // name are freed; given none (a cancel), the blocks stored in the edit.
    void SettleMemos(const Byte* written);
    // Runs write, a write of image (an append when append); true when the
    // record reached the file and stays there. When write fails after that
    // (the keys, the automatic flush, the index files' dates), the memos
    // are settled with image before the error goes on: a cancel would free
    // blocks the record on disk names. One that fails before leaves them
    // waiting, for the post again or a cancel. An append that stays open
    // after it failed (staysOpen: posted from an edit, not appended with
    // its values) gives its fields copies of the texts once its record was
    // written, else posted again it would name the written record's blocks.
    template <class Write>
    bool WriteSettlingMemos(Byte* image, bool append, bool staysOpen, Write&& write);
    // Gives the memo fields of image copies of their texts, pending as new
    // blocks of the edit; a field whose copy fails (for whatever reason) is
    // cleared, the failure raised at the next post.
    void CopyMemosOfOpenAppend(Byte* image);
    void NoteWrittenRecord();
    bool TakeWrittenImage(TRecordBuffer buffer);

    std::unique_ptr<DBFObject> handler_;
    bool autoFlush_ = false;
    String databaseName_;
    String encryptionKey_;
    bool exactCount_ = false;
    bool exclusive_ = false;
    TIndexDefs* indexDefs_;
    TStringList* indexFiles_;
    bool assigningIndexFiles_ = false;
    String indexName_;
    TjqIntFields largeIntegerAs_ = asInteger;
    TjqLokProtocol lockProtocol_ = lpDefault;
    TMasterDataLink* masterLink_;
    bool readOnly_ = false;
    String tableName_;
    bool translateASCII_ = true;
    bool useDeleted_ = false;
    Integer userID_ = 0;
    bool beforeFirst_ = true;
    bool afterLast_ = false;
    bool recordLocked_ = false;
    int imageSize_ = 0;
    Integer writtenRecord_ = 0; // the record just posted, while its image is the file's
    std::vector<PendingMemo> pendingMemos_;
    // Memo texts that could not be stored when their streams were freed
    // (which may not raise), by field, in the order they failed: the post
    // raises the first instead of saving the record without the text.
    std::vector<std::pair<Integer, std::exception_ptr>> memoFailures_;
};
