#include "dbase/Pelmr6db.h"

#include <exception>
#include <utility>

#include "classlib/core/Rounding.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "dbase/SysPelm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>

#include "classlib/core/DateTime.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/db/DBConsts.h"
#include "classlib/db/DataSource.h"
#include "classlib/db/FieldDefs.h"
#include "classlib/db/Fields.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_indx.h"
#include "dbase/jq6_memo.h"

namespace {

TStringList* gAliasList = nullptr;

void InitializeAliases()
{
    if (!gAliasList)
        gAliasList = new TStringList();
    ReadAliasConfiguration();
}

void FinalizeAliases()
{
    FreeAndNil(gAliasList);
}

const TUnitRegistration aliasUnit("Pelmr6db", urDBase + 2, &InitializeAliases, &FinalizeAliases);

bool IsDefaultDirectory(const String& name)
{
    return AnsiCompareText(name, DefaultDirectoryName) == 0;
}

String ProgramFolder()
{
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return ExtractFilePath(String(buffer, n));
}

} // namespace

TStringList* AliasList()
{
    if (!gAliasList)
        gAliasList = new TStringList();
    return gAliasList;
}

String AliasConfigurationFile()
{
    return IncludeTrailingBackslash(WindowsDirectory()) + "pelmira.cfg";
}

void ReadAliasConfiguration()
{
    ReadAliasConfiguration(AliasConfigurationFile());
}

void ReadAliasConfiguration(const String& fileName)
{
    TStringList* list = AliasList();
    list->Clear();
    if (!FileExists(fileName))
        return;
    TMemIniFile ini(fileName);
    ini.ReadSectionValues("Alias", list);
}

String ResolveTableDirectory(const String& databaseName)
{
    String folder;
    if (IsDefaultDirectory(databaseName))
        folder = ProgramFolder();
    else {
        folder = AliasList()->Values(databaseName);
        if (folder.empty())
            folder = databaseName;
    }
    if (!folder.empty())
        folder = IncludeTrailingBackslash(folder);
    return folder;
}

String AdoptDatabaseName(const String& value)
{
    if (IsDefaultDirectory(value))
        return value;
    String name = value;
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    if (!name.empty() && AliasList()->Values(name).empty())
        AliasList()->Add(name + "=" + name);
    return name;
}

// --- The data-set component ----------------------------------------------------

namespace {

constexpr const char* STableNameMissing = "Table name missing";
constexpr const char* SBookmarkInvalid = "Bookmark is invalid for table ";
constexpr const char* SErrorGetting = "Error getting %s";
constexpr const char* SMasterNoIndex = "Master/Detail relation failed, no index open for %s";
constexpr const char* SMasterMismatch = "Master/Detail relation failed, field missmatch for %s";

// Field data as the data set's native buffers hold it.
template <class T>
T LoadAs(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void StoreAs(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Names of a ";"-separated list (tag key fields end with ";").
std::vector<String> SplitList(const String& list)
{
    std::vector<String> names;
    std::size_t position = 0;
    while (position < list.size()) {
        String name = JQO_dBaseFld::TakeFieldName(list, position);
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

} // namespace

// The record number right-aligned in ten blanks, then a zero byte.
void WriteBookmark(char* bookmark, Integer recordNumber)
{
    std::memset(bookmark, ' ', 10);
    bookmark[10] = '\0';
    unsigned n = static_cast<unsigned>(std::max<Integer>(recordNumber, 0));
    int i = 9;
    do {
        bookmark[i--] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 && i >= 0);
}

// Points the handler's field access at a record image for one step and
// gives it back its own image afterwards; in filter state the handler's
// image is the record under test and is left alone.
class TPelmiraDataSet::PointHandler {
public:
    PointHandler(const TPelmiraDataSet* dataSet, const void* image)
        : handler_(dataSet->handler_.get()), active_(handler_ && dataSet->State() != dsFilter)
    {
        if (active_)
            handler_->CurrentBuffer = static_cast<Byte*>(const_cast<void*>(image));
    }
    ~PointHandler()
    {
        if (active_)
            handler_->CurrentBuffer = handler_->RecordBuffer.data();
    }
    PointHandler(const PointHandler&) = delete;
    PointHandler& operator=(const PointHandler&) = delete;

private:
    DBFObject* handler_;
    bool active_;
};

namespace {

// Field access on an image other than the handler's current one, undone
// whatever the state.
class ImageScope {
public:
    ImageScope(JQO_dBHandler* handler, Byte* image) : handler_(handler), saved_(handler->CurrentBuffer)
    {
        handler_->CurrentBuffer = image;
    }
    ~ImageScope() { handler_->CurrentBuffer = saved_; }
    ImageScope(const ImageScope&) = delete;
    ImageScope& operator=(const ImageScope&) = delete;

private:
    JQO_dBHandler* handler_;
    Byte* saved_;
};

} // namespace

// The stream over one memo field's text, read at creation; a written text
// is stored when the stream is freed. A plain dBase III memo is read for
// display only up to a limit: a stream that may write its text back starts
// from all of it as stored, else what lies past the limit would be lost.
class TQMBlobStream : public TStream {
public:
    TQMBlobStream(TPelmiraDataSet* dataSet, TField* field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), fieldNo_(field->FieldNo()), image_(dataSet->StateImage())
    {
        if (mode != bmRead) {
            if (field->ReadOnly())
                DatabaseErrorFmt(DBConsts::SFieldReadOnly, field->DisplayName());
            if (!IsEditState(dataSet->State()))
                DatabaseError(DBConsts::SNotEditing);
        }
        if (mode == bmWrite) {
            modified_ = true;
            return;
        }
        if (!image_)
            return;
        // A stream for reading made during an edit may be written and
        // stored as well: it starts from the whole text too.
        whole_ = mode != bmRead || IsEditState(dataSet->State());
        text_ = FieldText(whole_);
    }
    ~TQMBlobStream() override
    {
        if (!modified_ || !image_ || !IsEditState(dataSet_->State()))
            return;
        // A destructor must not throw: a failed store leaves the field as it
        // was, and the post raises the failure; the record counts as changed,
        // so that leaving it posts, not cancels.
        try {
            dataSet_->StoreMemo(fieldNo_, image_, field_->Transliterate() ? dataSet_->ToOem(text_) : text_);
        } catch (...) {
            dataSet_->NoteMemoFailure(fieldNo_, std::current_exception());
            dataSet_->SetModified(true);
            return;
        }
        try {
            dataSet_->NotifyFieldChanged(field_);
        } catch (...) {
        }
    }

    Int64 Read(void* buffer, Int64 count) override
    {
        const Int64 size = static_cast<Int64>(text_.size());
        const Int64 n = std::max<Int64>(0, std::min(count, size - position_));
        if (n > 0)
            std::memcpy(buffer, text_.data() + position_, static_cast<std::size_t>(n));
        // Readers of the text as a C string get its terminating zero when
        // the request leaves room for it.
        if (n < count)
            static_cast<char*>(buffer)[n] = '\0';
        position_ += n;
        return n;
    }
    Int64 Write(const void* buffer, Int64 count) override
    {
        if (count <= 0)
            return 0;
        // Written into anyway, a stream opened for reading is stored too.
        if (!whole_ && image_) {
            // The end of the cut text the stream showed is the end of the
            // whole text: what lay beyond the cut stays in front of what is
            // written there.
            const Int64 shown = static_cast<Int64>(text_.size());
            text_ = FieldText(true);
            whole_ = true;
            if (position_ == shown)
                position_ = static_cast<Int64>(text_.size());
        }
        text_.resize(static_cast<std::size_t>(position_));
        text_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        position_ += count;
        modified_ = true;
        return count;
    }
    Int64 Seek(Int64 offset, TSeekOrigin origin) override
    {
        switch (origin) {
        case soBeginning: position_ = offset; break;
        case soCurrent: position_ += offset; break;
        case soEnd: position_ = static_cast<Int64>(text_.size()) + offset; break;
        }
        position_ = std::max<Int64>(position_, 0);
        return position_;
    }

private:
    String FieldText(bool whole) const
    {
        DBFObject* h = dataSet_->handler_.get();
        ImageScope scope(h, image_);
        const String text = whole ? h->ReadStoredMemoText(fieldNo_) : h->ReadMemoText(fieldNo_);
        return field_->Transliterate() ? dataSet_->ToAnsi(text) : text;
    }

    TPelmiraDataSet* dataSet_;
    TField* field_;
    Integer fieldNo_;
    Byte* image_;
    String text_;
    Int64 position_ = 0;
    bool modified_ = false;
    bool whole_ = true; // text_ is the whole text as stored
};

// --- DBFObject ------------------------------------------------------------------

DBFObject::DBFObject(TPelmiraDataSet* dataSet, const String& fileName, bool readWrite, bool shared,
                     const String& password)
    : JQO_dBHandler(fileName, readWrite, shared, password), DataSet(dataSet)
{
}

bool DBFObject::RecordAccepted()
{
    if (DataSet->Active() && !DataSet->FilterAccepts(reinterpret_cast<TRecordBuffer>(CurrentBuffer)))
        return false;
    return JQO_dBHandler::RecordAccepted();
}

void DBFObject::StatusReport(Integer stat1, Integer stat2, Integer stat3)
{
    if (DataSet->OnStatus)
        DataSet->OnStatus(stat1, stat2, stat3);
}

// --- TPelmiraDataSet: construction and properties --------------------------------

TPelmiraDataSet::TPelmiraDataSet(TComponent* owner)
    : TDataSet(owner), indexDefs_(new TIndexDefs(this)), indexFiles_(new TStringList()),
      masterLink_(new TMasterDataLink(this))
{
    SetBookmarkSize(BookmarkLength);
    indexFiles_->OnChange = TNotifyEvent(this, &TPelmiraDataSet::IndexFilesChanged);
    masterLink_->OnMasterChange = TNotifyEvent(this, &TPelmiraDataSet::MasterChanged);
    masterLink_->OnMasterDisable = TNotifyEvent(this, &TPelmiraDataSet::MasterDisabled);
}

TPelmiraDataSet::~TPelmiraDataSet()
{
    Destroying();
    try {
        Close();
    } catch (const Exception&) {
        // the handler is gone either way; a destructor must not throw
    }
    masterLink_->SetDataSource(nullptr);
    delete masterLink_;
    delete indexDefs_;
    delete indexFiles_;
}

void TPelmiraDataSet::Publish(TPublisher& p)
{
    p.Property("AutoFlush", &TPelmiraDataSet::AutoFlush, &TPelmiraDataSet::SetAutoFlush).Default(false);
    p.Property("DatabaseName", &TPelmiraDataSet::DatabaseName, &TPelmiraDataSet::SetDatabaseName);
    p.Property("EncryptionKey", &TPelmiraDataSet::EncryptionKey, &TPelmiraDataSet::SetEncryptionKey);
    p.Property("ExactCount", &TPelmiraDataSet::ExactCount, &TPelmiraDataSet::SetExactCount).Default(false);
    p.Property("Exclusive", &TPelmiraDataSet::Exclusive, &TPelmiraDataSet::SetExclusive).Default(false);
    p.Property("IndexDefs", &TPelmiraDataSet::IndexDefs, &TPelmiraDataSet::SetIndexDefs);
    p.Property("IndexFiles", &TPelmiraDataSet::IndexFiles, &TPelmiraDataSet::SetIndexFiles);
    p.Property("IndexName", &TPelmiraDataSet::IndexName, &TPelmiraDataSet::SetIndexName);
    p.Property("LargeIntegerAs", &TPelmiraDataSet::LargeIntegerAs, &TPelmiraDataSet::SetLargeIntegerAs)
        .Default(asInteger);
    p.Property("LockProtocol", &TPelmiraDataSet::LockProtocol, &TPelmiraDataSet::SetLockProtocol).Default(lpDefault);
    p.Property("MasterFields", &TPelmiraDataSet::MasterFields, &TPelmiraDataSet::SetMasterFields);
    p.Property("MasterSource", &TPelmiraDataSet::MasterSource, &TPelmiraDataSet::SetMasterSource);
    p.Property("ReadOnly", &TPelmiraDataSet::ReadOnly, &TPelmiraDataSet::SetReadOnly).Default(false);
    p.Property("TableName", &TPelmiraDataSet::TableName, &TPelmiraDataSet::SetTableName);
    p.Property("TranslateASCII", &TPelmiraDataSet::TranslateASCII, &TPelmiraDataSet::SetTranslateASCII)
        .Default(true);
    p.Property("UseDeleted", &TPelmiraDataSet::UseDeleted, &TPelmiraDataSet::SetUseDeleted).Default(false);
    p.Property("UserID", &TPelmiraDataSet::UserID, &TPelmiraDataSet::SetUserID).Default(0);
    p.Property("OnStatus", &TPelmiraDataSet::OnStatus);
}

void TPelmiraDataSet::CheckClosed() const
{
    if (handler_)
        DatabaseError(DBConsts::SDataSetOpen);
}

void TPelmiraDataSet::SetAutoFlush(bool value)
{
    autoFlush_ = value;
    if (handler_)
        handler_->AutoFlush = value;
}

void TPelmiraDataSet::SetDatabaseName(const String& value)
{
    if (value == databaseName_)
        return;
    CheckClosed();
    databaseName_ = AdoptDatabaseName(value);
    DataEvent(dePropertyChange, 0);
}

void TPelmiraDataSet::SetEncryptionKey(const String& value)
{
    CheckClosed();
    encryptionKey_ = value;
}

// Stored while open too: the table is opened by it at the next open.
void TPelmiraDataSet::SetExclusive(bool value)
{
    exclusive_ = value;
}

void TPelmiraDataSet::SetIndexDefs(TIndexDefs* value)
{
    indexDefs_->Assign(value);
}

TStrings* TPelmiraDataSet::IndexFiles() const
{
    return indexFiles_;
}

// Stored while open too: the open fields keep their types, and the field
// definitions are built by it at the next open.
void TPelmiraDataSet::SetLargeIntegerAs(TjqIntFields value)
{
    largeIntegerAs_ = value;
}

void TPelmiraDataSet::SetLockProtocol(TjqLokProtocol value)
{
    lockProtocol_ = value;
    if (handler_)
        handler_->SetLockProtocol(value);
}

String TPelmiraDataSet::MasterFields() const
{
    return masterLink_->FieldNames();
}

void TPelmiraDataSet::SetMasterFields(const String& value)
{
    masterLink_->SetFieldNames(value);
}

TDataSource* TPelmiraDataSet::MasterSource() const
{
    return masterLink_->DataSource();
}

void TPelmiraDataSet::SetMasterSource(TDataSource* value)
{
    if (IsLinkedTo(value))
        DatabaseError(DBConsts::SCircularDataLink);
    masterLink_->SetDataSource(value);
}

bool TPelmiraDataSet::ReadOnly() const
{
    return readOnly_ || (handler_ && !handler_->ReadWrite());
}

void TPelmiraDataSet::SetReadOnly(bool value)
{
    readOnly_ = value;
}

void TPelmiraDataSet::SetTableName(const String& value)
{
    CheckClosed();
    tableName_ = value;
    if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading) &&
        !ComponentState().Contains(csDesigning))
        indexFiles_->Clear();
}

void TPelmiraDataSet::SetTranslateASCII(bool value)
{
    translateASCII_ = value;
    if (handler_)
        handler_->SetTranslateOEM(value);
}

void TPelmiraDataSet::SetUseDeleted(bool value)
{
    useDeleted_ = value;
    if (handler_)
        handler_->UseDeleted = value;
}

void TPelmiraDataSet::SetUserID(Integer value)
{
    userID_ = value;
    if (handler_)
        handler_->SetUserID(value);
}

// --- buffers and bookmarks --------------------------------------------------------

TPelmiraDataSet::RecInfo& TPelmiraDataSet::Info(TRecordBuffer buffer) const
{
    return *reinterpret_cast<RecInfo*>(buffer + imageSize_ + CalcFieldsSize());
}

char* TPelmiraDataSet::BookmarkOf(TRecordBuffer buffer) const
{
    return buffer + imageSize_ + CalcFieldsSize() + sizeof(RecInfo);
}

TRecordBuffer TPelmiraDataSet::AllocRecordBuffer()
{
    const std::size_t size =
        static_cast<std::size_t>(imageSize_ + CalcFieldsSize()) + sizeof(RecInfo) + BookmarkLength;
    return new char[size]();
}

void TPelmiraDataSet::FreeRecordBuffer(TRecordBuffer& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

int TPelmiraDataSet::RecordSize() const
{
    return handler_ ? handler_->RecordLength : 0;
}

void TPelmiraDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) const
{
    std::memcpy(data, BookmarkOf(buffer), BookmarkLength);
}

void TPelmiraDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data)
{
    std::memcpy(BookmarkOf(buffer), data, BookmarkLength);
}

TBookmarkFlag TPelmiraDataSet::GetBookmarkFlag(TRecordBuffer buffer) const
{
    return static_cast<TBookmarkFlag>(Info(buffer).Flag);
}

void TPelmiraDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value)
{
    Info(buffer).Flag = static_cast<Byte>(value);
}

bool TPelmiraDataSet::BookmarkIsValid(const void* bookmark) const
{
    if (!handler_)
        return false;
    const Integer n = StrToIntDef(Trim(String(static_cast<const char*>(bookmark), 10)), 0);
    return n >= 1 && n <= handler_->RecordCount;
}

// Equal widths: the texts compare in record-number order.
// Compared as texts up to their zero byte: a bookmark string of another
// length is never read past its end.
int TPelmiraDataSet::CompareBookmarkTexts(const void* a, const void* b) const
{
    return CompareCollatedZ(static_cast<const char*>(a), static_cast<const char*>(b));
}

void TPelmiraDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    std::memset(buffer + imageSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// --- opening and closing ------------------------------------------------------------

std::unique_ptr<DBFObject> TPelmiraDataSet::CreateTableHandler(bool readOnly, bool shared)
{
    if (tableName_.empty())
        DatabaseError(STableNameMissing);
    String name = tableName_;
    if (ExtractFileExt(name).empty())
        name += ".DBF";
    const String path = ResolveTableDirectory(databaseName_) + name;
    if (!FileExists(path))
        DatabaseErrorFmt(jq6_cnst::SCannotFindFile, path);
    auto handler = std::make_unique<DBFObject>(this, path, !readOnly, shared, encryptionKey_);
    handler->SetTranslateOEM(translateASCII_);
    return handler;
}

void TPelmiraDataSet::BuildFieldDefs()
{
    FieldDefs()->Clear();
    std::unique_ptr<DBFObject> temporary;
    DBFObject* h = handler_.get();
    if (!h) {
        temporary = CreateTableHandler(true, true);
        h = temporary.get();
    }
    for (Integer n = 1; n <= h->FieldCount; ++n) {
        const Integer width = h->FieldWidth(n);
        TFieldType type = ftUnknown;
        int size = 0;
        switch (h->FieldTypeOf(n)) {
        case 'C': type = ftString; size = width; break;
        case 'D': type = ftDate; break;
        case 'N':
        case 'F':
            if (h->FieldDecimals(n) > 0)
                type = ftFloat;
            else if (width < 5)
                type = ftSmallint;
            else if (width < 10)
                type = ftInteger;
            else
                type = largeIntegerAs_ == asLargeInt ? ftLargeint : largeIntegerAs_ == asFloat ? ftFloat : ftInteger;
            break;
        case 'I': type = ftInteger; break;
        case 'L': type = ftBoolean; break;
        case 'M': type = ftMemo; break;
        // A 0x30 table keeps a binary double in a B field, read and written
        // as a number; elsewhere B names memo blocks, as G does.
        case 'B': type = h->Version == 0x30 ? ftFloat : ftBlob; break;
        case 'G': type = ftBlob; break;
        case 'T': type = ftDateTime; break;
        case 'Y': type = ftCurrency; break;
        default: continue; // no definition for other letters
        }
        FieldDefs()->Add(Trim(h->FieldNameOf(n)), type, size)->SetFieldNo(n);
    }
}

void TPelmiraDataSet::OpenTableCursor()
{
    handler_ = CreateTableHandler(readOnly_, !exclusive_);
    DBFObject* h = handler_.get();
    h->AutoFlush = autoFlush_;
    h->UseDeleted = useDeleted_;
    h->SetReadAhead(false);
    h->SetLockProtocol(lockProtocol_);
    h->SetUserID(userID_);
    FieldDefs()->SetUpdated(false);
    FieldDefs()->Update();
    if (FieldCount() == 0)
        CreateFields();
    BindFields(true);
    imageSize_ = h->RecordLength + 1;
    if (Filtered()) {
        h->SetFilterActive(true);
        ApplyFilter();
    }
    beforeFirst_ = true;
    afterLast_ = false;
    if (indexFiles_->Count() > 0)
        OpenIndexList(".ndx", false);
    // Natural order too is selected: the handler reads ahead in it.
    h->SelectTag(indexName_, false);
    recordLocked_ = false;
    // Holds one failure per memo field: noting one never allocates, not
    // even when memory has run out.
    memoFailures_.reserve(h->MemoFields().size());
    ApplyMasterRange();
}

void TPelmiraDataSet::CloseTableCursor()
{
    DropMemoFailures();
    if (handler_) {
        try {
            SettleMemos(nullptr);
        } catch (const Exception&) {
            // new blocks of a dropped edit stay unused; the table is closed anyway
        }
        ReleaseRecordLock();
    }
    pendingMemos_.clear();
    BindFields(false);
    DestroyFields();
    // What waits in memory (index pages, collected records, the header) is
    // written here, where a failure can still be reported; the files are
    // closed whatever happens.
    std::exception_ptr failure;
    if (handler_) {
        try {
            handler_->CloseIndexFiles();
        } catch (const Exception&) {
            failure = std::current_exception();
        }
        try {
            handler_->Close();
        } catch (const Exception&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    handler_.reset();
    if (failure)
        std::rethrow_exception(failure);
}

// --- navigation ------------------------------------------------------------------------

// Re-reading the record just written gives back the bytes written when no
// one else can change the file and the record is where natural order
// stands: the written image serves, and an exclusive table's batched
// appends are not forced out by a read after every post.
void TPelmiraDataSet::NoteWrittenRecord()
{
    DBFObject* h = handler_.get();
    writtenRecord_ = !h->SharedMode() && !h->CurrentTag && !h->FilterActive && !Filtered() &&
                             (!h->IsDeleted() || h->UseDeleted)
                         ? h->RecordNumber
                         : 0;
}

bool TPelmiraDataSet::TakeWrittenImage(TRecordBuffer buffer)
{
    DBFObject* h = handler_.get();
    const Integer written = writtenRecord_;
    writtenRecord_ = 0;
    if (written == 0 || written != h->RecordNumber || h->CurrentTag || h->FilterActive || Filtered())
        return false;
    std::memcpy(buffer, h->BeforeImage.data(), static_cast<std::size_t>(h->RecordLength));
    std::fill(h->FieldChanged.begin(), h->FieldChanged.end(), 0);
    h->AtEOF = false;
    h->AtBOF = false;
    h->Positioned = true;
    return true;
}

void TPelmiraDataSet::HandlerMoved()
{
    writtenRecord_ = 0;
    CursorPosChanged();
}

TGetResult TPelmiraDataSet::FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    if (mode != gmCurrent)
        writtenRecord_ = 0;
    DBFObject* h = handler_.get();
    TGetResult result = grOK;
    String cause;
    {
        PointHandler point(this, buffer);
        try {
            switch (mode) {
            case gmCurrent:
                if (beforeFirst_)
                    result = grBOF;
                else if (afterLast_)
                    result = grEOF;
                else if (!TakeWrittenImage(buffer))
                    h->GotoRecord(grCurrent);
                break;
            case gmNext:
                if (beforeFirst_) {
                    h->GotoRecord(grFirst);
                    beforeFirst_ = false;
                } else if (afterLast_)
                    result = grEOF;
                else
                    h->GotoRecord(grNext);
                break;
            case gmPrior:
                if (beforeFirst_)
                    result = grBOF;
                else if (!afterLast_ || (State() == dsInsert && ActiveRecord() > 0))
                    h->GotoRecord(grPrior);
                else {
                    h->GotoRecord(grLast);
                    afterLast_ = false;
                }
                break;
            }
        } catch (const Exception& e) {
            result = grError;
            cause = e.Message;
        }
    }
    if (result == grOK) {
        if (h->AtEOF)
            result = grEOF;
        else if (h->AtBOF)
            result = grBOF;
    }
    if (result == grOK) {
        Info(buffer) = {h->RecordNumber, static_cast<Byte>(bfCurrent)};
        GetCalcFields(buffer);
        WriteBookmark(BookmarkOf(buffer), h->RecordNumber);
    } else if (result == grError && doCheck) {
        // The reason follows: a damaged index file (whose error an index
        // change swallowed) is to be named to the user.
        DatabaseError(cause.empty() ? String(jq6_cnst::SRecordRangeError)
                                    : Format("%s: %s", jq6_cnst::SRecordRangeError, cause));
    }
    return result;
}

void TPelmiraDataSet::RewindCursor()
{
    beforeFirst_ = true;
    afterLast_ = false;
}

void TPelmiraDataSet::ForwardCursor()
{
    handler_->GotoRecord(grLast);
    afterLast_ = true;
}

void TPelmiraDataSet::GotoBookmarkText(const void* bookmark)
{
    const String text(static_cast<const char*>(bookmark), 10);
    Integer n = 0;
    try {
        if (!TryStrToInt(Trim(text), n))
            throw EDatabaseError(text);
        handler_->GotoRecord(n);
    } catch (const Exception&) {
        DatabaseError(SBookmarkInvalid + tableName_);
    }
    beforeFirst_ = false;
    afterLast_ = false;
}

void TPelmiraDataSet::SetToRecord(TRecordBuffer buffer)
{
    GotoBookmarkText(BookmarkOf(buffer));
}

bool TPelmiraDataSet::CopyCurrentRecord(TRecordBuffer buffer)
{
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
        return false;
    UpdateCursorPos();
    std::memcpy(buffer, handler_->RecordBuffer.data(), static_cast<std::size_t>(handler_->RecordLength));
    return true;
}

int TPelmiraDataSet::CountRecords() const
{
    CheckActive();
    DBFObject* h = handler_.get();
    if (!exactCount_)
        return h->RecordCount;
    const Integer former = h->RecordNumber;
    // Each read marks the table's image unchanged: an edit under way keeps
    // its mark, or its post would leave the new keys out of the tags.
    const bool modified = h->RecordModified;
    int count = 0;
    for (h->GotoRecord(grFirst); !h->AtEOF && !h->AtBOF; h->GotoRecord(grNext))
        ++count;
    if (former >= 1 && former <= h->RecordCount)
        h->GotoRecord(former);
    h->RecordModified = modified;
    const_cast<TPelmiraDataSet*>(this)->CursorPosChanged();
    return count;
}

int TPelmiraDataSet::CurrentRecNo() const
{
    CheckActive();
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return buffer && !IsEmpty() ? RecordNumberOf(buffer) : 0;
}

void TPelmiraDataSet::MoveToRecNo(int value)
{
    CheckBrowseMode();
    handler_->GotoRecord(value);
    beforeFirst_ = false;
    afterLast_ = false;
    Resync(TResyncMode());
    DoAfterScroll();
}

bool TPelmiraDataSet::Sequenced() const
{
    return !(handler_ && handler_->CurrentTag) && !Filtered();
}

// --- field data --------------------------------------------------------------------------

Byte* TPelmiraDataSet::StateImage() const
{
    switch (State()) {
    case dsBrowse:
        return IsEmpty() ? nullptr : reinterpret_cast<Byte*>(ActiveBuffer());
    case dsCalcFields:
        return reinterpret_cast<Byte*>(CalcBuffer());
    case dsFilter:
        return handler_ ? handler_->CurrentBuffer : nullptr;
    case dsOldValue:
        return recordLocked_ ? handler_->BeforeImage.data() : reinterpret_cast<Byte*>(ActiveBuffer());
    default:
        return reinterpret_cast<Byte*>(ActiveBuffer());
    }
}

namespace {

// A character field's bytes in the record image without trailing blanks.
std::string_view CharacterFieldText(const Byte* image, const DBFObject* h, Integer n)
{
    const char* text = reinterpret_cast<const char*>(image) + h->FieldOffset(n);
    // NUL bytes some writers pad with count as blanks, as for the handler.
    std::size_t length = static_cast<std::size_t>(h->FieldWidth(n));
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0'))
        --length;
    return std::string_view(text, length);
}

} // namespace

bool TPelmiraDataSet::ReadFieldValue(TField* field, void* buffer) const
{
    Byte* image = StateImage();
    if (!image || !handler_)
        return false;
    if (field->FieldKind() != fkData)
        return ReadCalcField(reinterpret_cast<char*>(image) + imageSize_, field, buffer);
    DBFObject* h = handler_.get();
    ImageScope scope(h, image);
    const Integer n = field->FieldNo();
    switch (field->DataType()) {
    case ftString: {
        // A character field's display text is its bytes without trailing
        // blanks: taken straight from the image, as every walk reads it.
        const std::string_view bytes = CharacterFieldText(image, h, n);
        const char* text = bytes.data();
        std::size_t length = bytes.size();
        if (length == 0)
            return false;
        if (buffer) {
            length = std::min(length, static_cast<std::size_t>(field->Size()));
            std::memcpy(buffer, text, length);
            static_cast<char*>(buffer)[length] = '\0';
        }
        return true;
    }
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        const double v = RoundHalfEven(h->NumberByNumber(n));
        if (buffer) {
            if (field->DataType() == ftSmallint)
                StoreAs(buffer, static_cast<std::int16_t>(v));
            else if (field->DataType() == ftInteger)
                StoreAs(buffer, static_cast<std::int32_t>(v));
            else
                StoreAs(buffer, static_cast<Int64>(v));
        }
        return true;
    }
    case ftBoolean:
        if (buffer)
            StoreAs<Word>(buffer, h->LogicalByNumber(n) ? 0xFFFF : 0);
        return true;
    case ftFloat:
    case ftCurrency:
        if (buffer)
            StoreAs(buffer, h->NumberByNumber(n));
        return true;
    case ftDate: {
        const String raw = TrimRight(h->TextByNumber(n));
        Word y = 0, m = 0, d = 0;
        if (raw.size() != 8 || raw == "00000000" ||
            raw.find_first_not_of("0123456789") != String::npos)
            return false;
        y = static_cast<Word>(StrToInt(raw.substr(0, 4)));
        m = static_cast<Word>(StrToInt(raw.substr(4, 2)));
        d = static_cast<Word>(StrToInt(raw.substr(6, 2)));
        TDateTime date;
        if (!TryEncodeDate(y, m, d, date))
            return false;
        if (buffer)
            StoreAs<std::int32_t>(buffer, DateTimeToTimeStamp(date).Date);
        return true;
    }
    case ftDateTime: {
        const double ms = h->NumberByNumber(n);
        if (ms == 0)
            return false;
        if (buffer)
            StoreAs(buffer, ms);
        return true;
    }
    case ftMemo:
    case ftBlob:
        return MemoBlock(n) != 0;
    default:
        return false;
    }
}

void TPelmiraDataSet::WriteFieldValue(TField* field, const void* buffer)
{
    CheckFieldWrite(field);
    Byte* image = StateImage();
    if (!image)
        DatabaseError(DBConsts::SNotEditing);
    if (field->FieldKind() != fkData) {
        WriteCalcField(reinterpret_cast<char*>(image) + imageSize_, field, buffer);
    } else {
        field->Validate(buffer);
        DBFObject* h = handler_.get();
        ImageScope scope(h, image);
        const Integer n = field->FieldNo();
        switch (field->DataType()) {
        case ftString:
            // A character field takes the bytes as they are, with no text
            // made of them first: every statement of a run passes here.
            if (h->FieldTypeOf(n) == 'C') {
                const char* text = buffer ? static_cast<const char*>(buffer) : "";
                h->PutTextBytes(n, text, std::strlen(text));
            } else {
                h->PutValueTextByNumber(n, buffer ? String(static_cast<const char*>(buffer)) : String());
            }
            break;
        case ftSmallint:
            h->PutNumberByNumber(n, buffer ? LoadAs<std::int16_t>(buffer) : 0);
            break;
        case ftInteger:
            h->PutNumberByNumber(n, buffer ? LoadAs<std::int32_t>(buffer) : 0);
            break;
        case ftLargeint:
            h->PutNumberByNumber(n, buffer ? static_cast<double>(LoadAs<Int64>(buffer)) : 0);
            break;
        case ftBoolean:
            h->PutLogicalByNumber(n, buffer && LoadAs<Word>(buffer) != 0);
            break;
        case ftFloat:
        case ftDateTime:
        case ftCurrency: // stored like any number: the amount is not lost
            h->PutNumberByNumber(n, buffer ? LoadAs<double>(buffer) : 0);
            break;
        case ftDate: {
            char text[16] = "        ";
            if (buffer) {
                Word y, m, d;
                DecodeDate(TimeStampToDateTime({0, LoadAs<std::int32_t>(buffer)}), y, m, d);
                if (y >= 1 && y <= 9999)
                    std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned(y), unsigned(m), unsigned(d));
            }
            h->PutTextByNumber(n, String(text, 8));
            break;
        }
        case ftMemo:
        case ftBlob:
            // Texts come through blob streams: what comes here is a clear,
            // which leaves the field without a memo (its blocks go at the
            // post). Only an edited record has a post to free them at: a
            // filter's image is the saved record's.
            if (!buffer) {
                if (!IsEditState(State()))
                    DatabaseError(DBConsts::SNotEditing);
                StoreMemo(n, image, String());
            }
            break;
        default:
            break;
        }
    }
    NotifyFieldChanged(field);
}

namespace {

// A data field stored as the bytes of its text: a character field.
bool HoldsBytes(const TField* field, const JQO_dBaseFld* h)
{
    return field->FieldKind() == fkData && field->DataType() == ftString && h->FieldTypeOf(field->FieldNo()) == 'C';
}

} // namespace

std::string_view TPelmiraDataSet::FieldText(TField* field, String& scratch) const
{
    const DBFObject* h = handler_.get();
    if (!h || !HoldsBytes(field, h)) {
        scratch = field->AsString();
        return scratch;
    }
    const Byte* image = StateImage();
    if (!image)
        return {};
    // Trimmed, cut and ended at a NUL byte as ReadFieldValue and the string
    // field read it.
    const std::string_view bytes = CharacterFieldText(image, h, field->FieldNo());
    const char* text = bytes.data();
    std::size_t length = std::min(bytes.size(), static_cast<std::size_t>(field->Size()));
    if (const void* nul = std::memchr(text, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    if (!translateASCII_ || !field->Transliterate())
        return std::string_view(text, length);
    scratch.assign(text, length);
    TranslateText(scratch.c_str(), scratch.data(), false);
    return scratch;
}

void TPelmiraDataSet::SetFieldText(TField* field, std::string_view text)
{
    DBFObject* h = handler_.get();
    // A validation handler reads the value it checks as a text of its own.
    if (!h || !HoldsBytes(field, h) || (translateASCII_ && field->Transliterate()) || field->OnValidate) {
        field->SetAsString(String(text));
        return;
    }
    CheckFieldWrite(field);
    Byte* image = StateImage();
    if (!image)
        DatabaseError(DBConsts::SNotEditing);
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(field->Size()));
    if (const void* nul = std::memchr(text.data(), '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
    ImageScope scope(h, image);
    h->PutTextBytes(field->FieldNo(), text.data(), length);
    NotifyFieldChanged(field);
}

Integer TPelmiraDataSet::MemoBlock(Integer field) const
{
    const double block = handler_->NumberByNumber(field);
    return block >= 1 && block <= std::numeric_limits<Integer>::max() ? static_cast<Integer>(block) : 0;
}

TStream* TPelmiraDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    return new TQMBlobStream(this, field, mode);
}

// An edited memo goes to new blocks: the blocks of the text the saved
// record still points to are freed only when the record is posted, and the
// new ones when the edit is cancelled.
void TPelmiraDataSet::StoreMemo(Integer field, Byte* image, const String& text)
{
    DBFObject* h = handler_.get();
    ImageScope scope(h, image);
    JQobjMemo* memo = h->MemoFileFor();
    if (!memo)
        return;
    const auto ofField = [&](const PendingMemo& p) { return p.Field == field; };
    // Room first, so that a text written is never left unrecorded: the
    // cancel would not free it, nor the post the block it replaces.
    if (std::none_of(pendingMemos_.begin(), pendingMemos_.end(), ofField))
        pendingMemos_.reserve(pendingMemos_.size() + 1);
    const Integer old = MemoBlock(field);
    const Integer fresh =
        text.empty() ? 0 : memo->WriteMemo(text.data(), 0, static_cast<Integer>(text.size()));
    if (fresh > 0)
        h->PutNumberByNumber(field, fresh);
    else if (h->Version == 0x30)
        h->PutNumberByNumber(field, 0);
    else
        h->PutTextByNumber(field, String());
    // The field's text is this one now, not one that failed before.
    std::erase_if(memoFailures_, [&](const auto& failure) { return failure.first == field; });
    auto pending = std::find_if(pendingMemos_.begin(), pendingMemos_.end(), ofField);
    if (pending == pendingMemos_.end()) {
        pendingMemos_.push_back({field, old, fresh});
        return;
    }
    // Written twice in one edit: the first new text is no one's any more.
    // The record names the new one from here on; a first one that cannot be
    // freed is left unused in the file rather than failing a store that
    // took.
    if (const Integer earlier = std::exchange(pending->NewBlock, fresh); earlier > 0) {
        try {
            memo->FreeMemo(earlier);
        } catch (const Exception&) {
            // only the file's space is lost
        }
    }
}

void TPelmiraDataSet::NoteMemoFailure(Integer field, std::exception_ptr failure)
{
    auto held = std::find_if(memoFailures_.begin(), memoFailures_.end(),
                             [&](const auto& f) { return f.first == field; });
    if (held == memoFailures_.end())
        memoFailures_.emplace_back(field, std::move(failure));
    else
        held->second = std::move(failure);
}

void TPelmiraDataSet::RaiseMemoFailure()
{
    if (memoFailures_.empty())
        return;
    const std::exception_ptr first = memoFailures_.front().second;
    memoFailures_.clear();
    std::rethrow_exception(first);
}

void TPelmiraDataSet::SettleMemos(const Byte* written)
{
    std::vector<PendingMemo> pending;
    pending.swap(pendingMemos_);
    JQobjMemo* memo = pending.empty() ? nullptr : handler_->MemoFileFor();
    if (!memo)
        return;
    if (!written) {
        for (const PendingMemo& p : pending)
            if (p.NewBlock > 0)
                memo->FreeMemo(p.NewBlock);
        return;
    }
    // Whatever changed the image since the texts were stored (the fields
    // cleared, a delete written from the edit), the record written names
    // the blocks it keeps.
    for (const PendingMemo& p : pending) {
        const Integer kept = handler_->MemoBlockIn(written, p.Field);
        for (const Integer block : {p.OldBlock, p.NewBlock})
            if (block > 0 && block != kept)
                memo->FreeMemo(block);
    }
}

void TPelmiraDataSet::CopyMemosOfOpenAppend(Byte* image)
{
    DBFObject* h = handler_.get();
    JQobjMemo* memo = h->MemoFileFor();
    if (!memo)
        return;
    ImageScope scope(h, image);
    for (const Integer field : h->MemoFields()) {
        const Integer block = h->MemoBlockIn(image, field);
        if (block == 0)
            continue;
        // Cleared first: whatever stops its copy, the field must not go on
        // naming the written record's blocks.
        if (h->Version == 0x30)
            h->PutNumberByNumber(field, 0);
        else
            h->PutTextByNumber(field, String());
        try {
            // Room first, so that a copy made is never left unrecorded.
            pendingMemos_.reserve(pendingMemos_.size() + 1);
            const Integer copy = memo->CopyMemo(block);
            pendingMemos_.push_back({field, 0, copy});
            h->PutNumberByNumber(field, copy);
        } catch (...) {
            // Out of memory too: held as a text a stream failed to store,
            // and raised by the next post, which would otherwise save the
            // record without it; the write's error is the one heard now.
            NoteMemoFailure(field, std::current_exception());
        }
    }
}

template <class Write>
bool TPelmiraDataSet::WriteSettlingMemos(Byte* image, bool append, bool staysOpen, Write&& write)
{
    DBFObject* h = handler_.get();
    const Int64 writes = h->RecordWrites();
    const Integer count = h->RecordCount;
    // An append whose keys failed is taken back: cut off the file, or left
    // there deleted where others may have appended behind it.
    const auto reached = [&] { return h->RecordWrites() != writes && (!append || h->RecordCount > count); };
    try {
        write();
    } catch (...) {
        if (reached()) {
            try {
                SettleMemos(image);
            } catch (...) {
                // The write's error is the one the caller hears of, and the
                // copies below must still be made: blocks left unsettled
                // cost file space only.
            }
            // An append posted from an edit stays open, to be posted again
            // as another record: that one gets copies, not the blocks the
            // written one names. A record appended with its values is not
            // open afterwards: the written record keeps its texts alone.
            if (append && staysOpen)
                CopyMemosOfOpenAppend(image);
        }
        throw;
    }
    return reached();
}

int TPelmiraDataSet::TranslateText(const char* source, char* dest, bool toOem) const
{
    const int length = static_cast<int>(std::strlen(source));
    if (translateASCII_) {
        if (toOem)
            AnsiToOemBytes(source, dest, length + 1);
        else
            OemToAnsiBytes(source, dest, length + 1);
    } else if (source != dest)
        std::memmove(dest, source, static_cast<std::size_t>(length) + 1);
    return length;
}

String TPelmiraDataSet::ToOem(const String& text) const
{
    String result = text;
    if (translateASCII_ && !result.empty())
        AnsiToOemBytes(text.data(), result.data(), static_cast<int>(text.size()));
    return result;
}

String TPelmiraDataSet::ToAnsi(const String& text) const
{
    String result = text;
    if (translateASCII_ && !result.empty())
        OemToAnsiBytes(text.data(), result.data(), static_cast<int>(text.size()));
    return result;
}

// --- editing -------------------------------------------------------------------------------

void TPelmiraDataSet::InitRecordBuffer(TRecordBuffer buffer)
{
    // A new record, or the fields cleared: no text that failed to be
    // stored is the record's any more.
    DropMemoFailures();
    if (IsEditState(State())) {
        // The fields cleared in an edit: as after a field's clear, the memos
        // the saved record names are freed at the post, not before (a cancel
        // keeps them for it); so are the texts stored earlier in the edit,
        // which the record posted no longer names.
        for (const Integer field : handler_->MemoFields()) {
            const Integer block = handler_->MemoBlockIn(reinterpret_cast<const Byte*>(buffer), field);
            if (block > 0 && std::none_of(pendingMemos_.begin(), pendingMemos_.end(),
                                          [&](const PendingMemo& p) { return p.Field == field; }))
                pendingMemos_.push_back({field, block, 0});
        }
    }
    PointHandler point(this, buffer);
    handler_->BlankRecord();
    if (State() != dsEdit)
        std::memcpy(handler_->BeforeImage.data(), buffer, static_cast<std::size_t>(handler_->RecordLength));
}

void TPelmiraDataSet::AfterInsertAtEnd()
{
    handler_->AtBOF = false;
    handler_->AtEOF = true;
    TDataSet::AfterInsertAtEnd();
}

void TPelmiraDataSet::LockRecordForEdit()
{
    DropMemoFailures();
    // Texts still pending are of a record appended with its values that
    // failed before the append: no one's. Kept, they would stand for this
    // record's, and its post would free the wrong blocks.
    SettleMemos(nullptr);
    {
        PointHandler point(this, ActiveBuffer());
        handler_->GotoRecord(RecordNumberOf(ActiveBuffer()));
        if (!handler_->LockRecord())
            DatabaseError(jq6_cnst::SRecordLocked);
    }
    recordLocked_ = true;
}

// The release goes through the table's own road, which also writes a header
// held back while the table was locked.
void TPelmiraDataSet::ReleaseRecordLock()
{
    if (!recordLocked_)
        return;
    recordLocked_ = false;
    handler_->ReleaseLock();
}

void TPelmiraDataSet::CancelRecordChange()
{
    DropMemoFailures();
    ReleaseRecordLock();
    SettleMemos(nullptr);
}

void TPelmiraDataSet::WriteRecord()
{
    // Raised once: the edit stays, to be cancelled or posted without it.
    RaiseMemoFailure();
    {
        PointHandler point(this, ActiveBuffer());
        const bool editing = State() == dsEdit;
        WriteSettlingMemos(reinterpret_cast<Byte*>(ActiveBuffer()), !editing, true, [&] {
            if (editing)
                handler_->WriteRecordAt(RecordNumberOf(ActiveBuffer()));
            else
                handler_->Append();
        });
        NoteWrittenRecord();
    }
    ReleaseRecordLock();
    beforeFirst_ = false;
    afterLast_ = false;
    SettleMemos(reinterpret_cast<Byte*>(ActiveBuffer()));
}

void TPelmiraDataSet::AppendBuffer(TRecordBuffer buffer, bool)
{
    RaiseMemoFailure();
    {
        PointHandler point(this, buffer);
        WriteSettlingMemos(reinterpret_cast<Byte*>(buffer), true, false, [&] { handler_->Append(); });
    }
    ReleaseRecordLock();
    beforeFirst_ = false;
    afterLast_ = false;
    // The texts stored with the values are the appended record's now.
    SettleMemos(reinterpret_cast<Byte*>(buffer));
}

void TPelmiraDataSet::CommitRecord()
{
    const bool keyEntry = State() == dsSetKey;
    TDataSet::CommitRecord();
    if (keyEntry && State() == dsSetKey)
        RestoreState(dsBrowse);
}

void TPelmiraDataSet::DeleteCurrent()
{
    // The record edited goes, and with it what its edit failed to store.
    DropMemoFailures();
    DBFObject* h = handler_.get();
    PointHandler point(this, ActiveBuffer());
    const bool useDeleted = h->UseDeleted;
    Byte* image = reinterpret_cast<Byte*>(ActiveBuffer());
    // A delete whose record never reached the file leaves the record as it
    // was, not marked: the mark would make a delete again a no-op.
    const Int64 writes = h->RecordWrites();
    TScopeExit unmarkUnwritten([&, mark = image[0]] {
        if (h->RecordWrites() == writes)
            image[0] = mark;
    });
    bool written = false;
    {
        TScopeExit useDeletedBack([&] { h->UseDeleted = useDeleted; });
        h->UseDeleted = true;
        try {
            written = WriteSettlingMemos(image, false, false, [&] { h->DeleteRecord(); });
        } catch (const Exception&) {
            DatabaseError(jq6_cnst::SCannotDelete);
        }
    }
    // Deleted during its edit, the record is written with its mark as
    // edited: it keeps the memos it names, to be recalled with them. One
    // deleted already is not written again: the edit is dropped, as by a
    // cancel, and the record keeps the memos it was saved with.
    SettleMemos(written ? image : nullptr);
    h->GotoRecord(grCurrent);
    if (h->AtEOF) {
        h->GotoRecord(grPrior);
        h->AtEOF = true;
    }
}

void TPelmiraDataSet::RecallCurrent()
{
    CheckActive();
    CheckBrowseMode();
    if (IsEmpty())
        DatabaseError(DBConsts::SDataSetEmpty);
    UpdateCursorPos();
    DBFObject* h = handler_.get();
    {
        PointHandler point(this, ActiveBuffer());
        // A recall whose record never reached the file leaves the mark in
        // the image: unmarked, the image would make a recall again a no-op.
        Byte* image = reinterpret_cast<Byte*>(ActiveBuffer());
        const Int64 writes = h->RecordWrites();
        TScopeExit markUnwritten([h, image, writes, mark = image[0]]() noexcept {
            if (h->RecordWrites() == writes)
                image[0] = mark;
        });
        {
            // Back on every way out, out of memory included: left on, the
            // data set would show deleted records from then on.
            TScopeExit useDeletedBack([h, useDeleted = h->UseDeleted]() noexcept { h->UseDeleted = useDeleted; });
            h->UseDeleted = true;
            try {
                h->RecallRecord();
            } catch (const Exception&) {
                DatabaseError(jq6_cnst::SCannotRecall);
            }
        }
        h->GotoRecord(grCurrent);
    }
    Resync(TResyncMode());
}

void TPelmiraDataSet::RefreshRecord()
{
    {
        PointHandler point(this, ActiveBuffer());
        if (!IsEmpty())
            handler_->GotoRecord(RecordNumberOf(ActiveBuffer()));
    }
    handler_->RebuildFilter();
}

void TPelmiraDataSet::Zap()
{
    CheckBrowseMode();
    if (ReadOnly())
        DatabaseError(DBConsts::SDataSetReadOnly);
    handler_->Zap();
    First();
}

// --- index files and tags -------------------------------------------------------------

void TPelmiraDataSet::ReleaseCaches()
{
    CheckActive();
    CheckBrowseMode();
    handler_->ReleaseCaches();
    CursorPosChanged();
}

void TPelmiraDataSet::DeferIndexUpkeep(bool on)
{
    CheckActive();
    CheckBrowseMode();
    if (on) {
        SetIndexName(String());
        handler_->DeferIndexUpkeep(true);
        return;
    }
    if (!handler_->IndexUpkeepDeferred())
        return;
    // The rebuild walks the table: the cursor goes back to its record.
    handler_->DeferIndexUpkeep(false);
    if (!IsEmpty() && !Eof() && !Bof())
        handler_->GotoRecord(RecordNumberOf(ActiveBuffer()));
    CursorPosChanged();
}

void TPelmiraDataSet::SetIndexFiles(TStrings* value)
{
    assigningIndexFiles_ = true;
    {
        TScopeExit endAssign([&] { assigningIndexFiles_ = false; });
        indexFiles_->Assign(value);
    }
    indexDefs_->Clear();
    if (!Active() || indexFiles_->Count() == 0)
        return;
    CheckBrowseMode();
    OpenIndexList(".ndx", false);
    SelectIndexTag(indexName_, false);
    First();
}

// The list's own changes (Add, Delete, Clear on IndexFiles) while open.
void TPelmiraDataSet::IndexFilesChanged(TObject*)
{
    if (assigningIndexFiles_ || !Active() || ComponentState().Contains(csLoading) ||
        ComponentState().Contains(csReading))
        return;
    CheckBrowseMode();
    OpenIndexList(".NDX", true);
    if (indexFiles_->Count() == 0)
        indexName_.clear();
    SelectIndexTag(indexName_, true);
    Resync(TResyncMode());
}

void TPelmiraDataSet::OpenIndexList(const char* defaultExtension, bool fromListChange)
{
    DBFObject* h = handler_.get();
    h->CloseIndexFiles();
    const String folder = ResolveTableDirectory(databaseName_);
    for (int i = 0; i < indexFiles_->Count(); ++i) {
        String name = Trim(indexFiles_->Strings(i));
        if (name.empty())
            continue;
        if (ExtractFileExt(name).empty())
            name += defaultExtension;
        if (ExtractFilePath(name).empty())
            name = folder + name;
        if (!FileExists(name))
            DatabaseErrorFmt(jq6_cnst::SCannotFindFile, name);
        Integer result = 0;
        try {
            result = h->OpenIndexFile(name);
        } catch (const EDatabaseError&) {
            throw;
        } catch (const Exception&) {
            if (!fromListChange)
                throw;
            DatabaseErrorFmt(SErrorGetting, name);
        }
        if (result == -1 && fromListChange)
            DatabaseErrorFmt(jq6_cnst::SIndexAlreadyOpen, name);
    }
    UpdateIndexDefs();
}

void TPelmiraDataSet::UpdateIndexDefs()
{
    indexDefs_->Clear();
    if (!handler_)
        return;
    for (int n = 1; n <= TagCount(); ++n) {
        const String expression = TagExpression(n);
        if (expression.find('(') != String::npos) {
            indexDefs_->Add(TagName(n), expression, TIndexOptions{ixExpression});
            continue;
        }
        String fields;
        for (char c : expression)
            if (c == '+' || c == '-')
                fields += ';';
            else if (c != ' ')
                fields += c;
        indexDefs_->Add(TagName(n), fields, TIndexOptions());
    }
}

int TPelmiraDataSet::TagCount() const
{
    int n = 0;
    while (handler_ && handler_->TagByNumber(n + 1))
        ++n;
    return n;
}

String TPelmiraDataSet::TagName(int n) const
{
    JQobjIndexTag* tag = handler_ ? handler_->TagByNumber(n) : nullptr;
    return tag ? Trim(tag->TagName) : String();
}

String TPelmiraDataSet::TagExpression(int n) const
{
    JQobjIndexTag* tag = handler_ ? handler_->TagByNumber(n) : nullptr;
    return tag ? tag->KeyExpression : String();
}

bool TPelmiraDataSet::IsIndexField(TField* field) const
{
    if (!handler_ || !handler_->CurrentTag)
        return false;
    const String name = UpperCase(field->FieldName());
    for (const String& keyField : SplitList(handler_->CurrentTag->KeyFieldNames()))
        if (UpperCase(keyField) == name)
            return true;
    return false;
}

void TPelmiraDataSet::SelectIndexTag(const String& tagName, bool keepPosition)
{
    CheckActive(); // a closed data set has no handler
    handler_->SelectTag(tagName, false);
    if (keepPosition && Active() && !IsEmpty() && !Eof() && !Bof())
        handler_->GotoRecord(RecordNumberOf(ActiveBuffer()));
    CursorPosChanged();
}

void TPelmiraDataSet::SetIndexName(const String& value)
{
    indexName_ = value;
    if (!Active())
        return;
    CheckBrowseMode();
    SelectIndexTag(value, true);
    const bool restart = handler_->OutOfOrder || handler_->AtEOF || handler_->AtBOF || IsEmpty();
    try {
        ApplyMasterRange();
        if (restart)
            First();
        else {
            beforeFirst_ = false;
            afterLast_ = false;
            Resync(TResyncMode());
        }
    } catch (const Exception&) {
        // the order is switched; the cursor shows what it can
    }
    DoAfterScroll();
}

// --- seeks and ranges ------------------------------------------------------------------

bool TPelmiraDataSet::SeekKeyText(const String& key, bool exact, bool softSeek)
{
    CheckActive();
    handler_->ExactMatch = exact;
    handler_->SoftSeek = softSeek;
    return handler_->SeekKey(ToOem(key));
}

bool TPelmiraDataSet::SeekKeyValues(const std::vector<Variant>& values)
{
    CheckActive();
    CheckBrowseMode();
    DBFObject* h = handler_.get();
    if (!h->CurrentTag)
        DatabaseError(jq6_cnst::SNoIndexForFind);
    if (h->RecordCount == 0 || IsEmpty() || !ActiveBuffer() || RecordNumberOf(ActiveBuffer()) == 0)
        return false;
    const Integer remembered = RecordNumberOf(ActiveBuffer());
    DoBeforeScroll();
    CursorPosChanged();
    // The handler stores the texts as the table holds them: the key comes
    // back in the table's code page.
    const String key = ToAnsi(h->BuildSeekKey(VarArrayOf(values), static_cast<Integer>(values.size()) - 1,
                                              h->CurrentTag->KeyExpression));
    const bool found = SeekKeyText(key, false, false);
    if (found) {
        beforeFirst_ = false;
        afterLast_ = false;
        Resync(TResyncMode());
        DoAfterScroll();
    } else
        h->GotoRecord(remembered);
    DoAfterScroll();
    return found;
}

void TPelmiraDataSet::SetKeyRange(const String& low, const String& high)
{
    CheckBrowseMode();
    if (handler_->SetRange(ToOem(low), ToOem(high), false, true, true))
        First();
}

void TPelmiraDataSet::ApplyKeyRange(const String& low, const String& high, bool partial, bool highInclusive,
                                    bool lowInclusive)
{
    CheckBrowseMode();
    handler_->SetRange(low, high, partial, highInclusive, lowInclusive);
    First();
}

// --- locate and lookup ----------------------------------------------------------------------

bool TPelmiraDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    DBFObject* h = handler_.get();
    const Integer remembered = IsEmpty() ? 0 : RecordNumberOf(ActiveBuffer());
    afterLast_ = false;
    bool found = false;
    {
        // Not found, refused, or the scroll to it refused or failed halfway,
        // the handler goes to the record the data set shows, over the image
        // the search built in its buffer or the record found.
        bool shown = false;
        TScopeExit back([&, beforeFirst = beforeFirst_] {
            if (shown)
                return;
            CursorPosChanged();
            if (const Integer shownRecord = IsEmpty() ? 0 : RecordNumberOf(ActiveBuffer()); shownRecord > 0) {
                h->GotoRecord(shownRecord);
                return;
            }
            beforeFirst_ = beforeFirst;
            if (remembered > 0)
                h->GotoRecord(remembered);
        });
        found = h->LocateRecord(keyFields, keyValues, 0, options.Contains(loPartialKey),
                                options.Contains(loCaseInsensitive));
        if (found) {
            DoBeforeScroll();
            beforeFirst_ = false;
            Resync(TResyncMode{rmExact, rmCenter});
            shown = true;
        }
    }
    if (found)
        DoAfterScroll();
    CursorPosChanged();
    return found;
}

Variant TPelmiraDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields)
{
    CheckActive();
    CheckBrowseMode();
    DBFObject* h = handler_.get();
    const Integer remembered = IsEmpty() ? 0 : RecordNumberOf(ActiveBuffer());
    // Found or not, refused or not, the handler goes back to the record
    // shown, over the image the search built in its buffer.
    TScopeExit back([&] {
        CursorPosChanged();
        if (remembered > 0)
            h->GotoRecord(remembered);
    });
    Variant result = Variant::Null();
    const bool exact = h->ExactMatch;
    h->ExactMatch = true;
    bool found = false;
    {
        TScopeExit restoreExact([&] { h->ExactMatch = exact; });
        // The search runs on the handler's own image (the record it builds
        // from the values goes there); the found record is then copied to
        // the scratch buffer, where calculated fields can be computed.
        found = h->LocateRecord(keyFields, keyValues, 0, false, false);
    }
    if (found) {
        TRecordBuffer temp = TempBuffer();
        std::memcpy(temp, h->CurrentBuffer, static_cast<std::size_t>(h->RecordLength));
        GetCalcFields(temp);
        ImageScope scope(h, reinterpret_cast<Byte*>(temp));
        TDataSetState saved = SetTempState(dsFilter);
        {
            TScopeExit restoreState([&] { RestoreState(saved); });
            result = FieldValues(resultFields);
        }
    }
    return result;
}

// --- filters ------------------------------------------------------------------------------------

void TPelmiraDataSet::ApplyFilter()
{
    handler_->SetFilterExpression(ToOem(Filter()), FilterOptions().Contains(foCaseInsensitive),
                                  !FilterOptions().Contains(foNoPartialCompare));
}

void TPelmiraDataSet::SetFilterText(const String& value)
{
    if (Active() && Filtered()) {
        CheckBrowseMode();
        handler_->SetFilterActive(true);
        handler_->SetFilterExpression(ToOem(value), FilterOptions().Contains(foCaseInsensitive),
                                      !FilterOptions().Contains(foNoPartialCompare));
        TDataSet::SetFilterText(value);
        First();
        return;
    }
    TDataSet::SetFilterText(value);
}

void TPelmiraDataSet::SetFilterOptions(TFilterOptions value)
{
    if (Active() && Filtered()) {
        CheckBrowseMode();
        handler_->SetFilterActive(true);
        handler_->SetFilterExpression(ToOem(Filter()), value.Contains(foCaseInsensitive),
                                      !value.Contains(foNoPartialCompare));
        TDataSet::SetFilterOptions(value);
        First();
        return;
    }
    TDataSet::SetFilterOptions(value);
}

void TPelmiraDataSet::SetFiltered(bool value)
{
    if (!Active()) {
        TDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    if (value == Filtered()) {
        First();
        return;
    }
    handler_->SetFilterActive(value);
    if (value)
        ApplyFilter();
    TDataSet::SetFiltered(value); // stores and goes to the first record
}

// --- master and detail ------------------------------------------------------------------------------

String TPelmiraDataSet::BuildMasterKey(bool& marker)
{
    marker = false;
    DBFObject* h = handler_.get();
    if (!h->CurrentTag)
        DatabaseErrorFmt(SMasterNoIndex, tableName_);
    TDataSet* master = masterLink_->DataSource()->DataSet();
    if (master->State() == dsInsert) {
        marker = true;
        return "\x01";
    }
    const std::vector<TField*>& fields = masterLink_->Fields();
    bool allStrings = true;
    int stringSize = 0;
    std::vector<Variant> values;
    for (TField* f : fields) {
        if (allStrings && f->DataType() == ftString)
            stringSize += f->Size();
        else
            allStrings = false;
        values.push_back(f->IsNull() ? Variant(String()) : Variant(f->AsString()));
    }
    const std::vector<String> keyNames = SplitList(h->CurrentTag->KeyFieldNames());
    if (keyNames.size() < fields.size())
        DatabaseErrorFmt(SMasterMismatch, tableName_);
    String names;
    for (std::size_t i = 0; i < fields.size(); ++i)
        names += keyNames[i] + ";";
    std::vector<Byte> scratch(static_cast<std::size_t>(h->RecordLength) + 1, ' ');
    h->BuildRecord(scratch.data(), names, VarArrayOf(values));
    JQobjIndexKeyData key(256);
    bool ok = false;
    {
        ImageScope scope(h, scratch.data());
        h->CurrentTag->EvaluateKey(&key, ok);
    }
    String text = key.AsString();
    if (allStrings && static_cast<int>(text.size()) > stringSize)
        text.resize(static_cast<std::size_t>(stringSize));
    return text;
}

void TPelmiraDataSet::ApplyMasterRange()
{
    if (!handler_ || !masterLink_->Active() || masterLink_->Fields().empty())
        return;
    TDataSet* master = masterLink_->DataSource()->DataSet();
    if (!master || master->IsEmpty())
        return;
    bool marker = false;
    const String key = BuildMasterKey(marker);
    if (!marker)
        handler_->SetRange(key, key, true, true, true);
}

void TPelmiraDataSet::MasterChanged(TObject*)
{
    TDataSet* master = masterLink_->DataSource() ? masterLink_->DataSource()->DataSet() : nullptr;
    if (!Active() || !master || !master->Active() || master->IsEmpty())
        return;
    CheckBrowseMode();
    bool marker = false;
    const String key = BuildMasterKey(marker);
    if (!marker)
        ApplyKeyRange(key, key, true, true, true);
}

void TPelmiraDataSet::MasterDisabled(TObject*)
{
    if (Active())
        SetKeyRange(String(), String());
}
