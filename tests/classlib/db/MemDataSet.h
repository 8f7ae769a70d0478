/*
 * Keeps rows in a vector and hands them to the TDataSet framework one record buffer at a time. A
 * buffer holds the field bytes, then the calculated fields, then a RecInfo with row id and
 * bookmark flag, while its blob texts sit beside it in a map keyed by the buffer's address.
 * Opening computes the field offsets and record size that buffer sizes and field access depend on,
 * so columns must be set before that. Fetching moves the cursor and loads the next row that passes
 * the master range and the filter; posting copies the buffer back into the vector.
 */
#pragma once
// A small data set over rows kept in memory, written only to drive the
// framework in the tests: it serves every step a table-backed data set
// serves, with a filter event, a detail range through a master link, blob
// streams over per-buffer texts and bookmarks that are row ids.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "classlib/core/Streams.h"
#include "classlib/db/DBConsts.h"
#include "classlib/db/DataSet.h"
#include "classlib/db/DataSource.h"
#include "classlib/db/FieldDefs.h"
#include "classlib/db/Fields.h"

class TMemDataSet : public TDataSet {
    XMLT_CLASS(TMemDataSet, TDataSet)

    explicit TMemDataSet(TComponent* owner) : TDataSet(owner), masterLink_(this)
    {
        // A bookmark is just the row's int id, so it survives inserts and deletes that shift row
        // positions.
        SetBookmarkSize(sizeof(int));
        masterLink_.OnMasterChange = TNotifyEvent(this, &TMemDataSet::MasterChanged);
        masterLink_.OnMasterDisable = TNotifyEvent(this, &TMemDataSet::MasterChanged);
    }
    ~TMemDataSet() override
    {
        // Closing has to happen here, while this class's overrides still exist. In the base
        // destructor a virtual call would no longer reach them.
        Destroying();
        Close();
        masterLink_.SetDataSource(nullptr);
    }

    // The storage's columns, given before the first open.
    void AddColumn(const String& name, TFieldType type, int size = 0) { columns_.push_back({name, type, size}); }
    // The same as a text a form can hold: "ID:I,NAME:S20" (I integer, S
    // string of the width, F float).
    String Columns() const { return columnText_; }
    // Parses the column list. For "ID:I,NAME:S20" the first item has its colon at 2 and nothing
    // after the kind, so size 0; the second has its colon at 4 and takes "20" from position 6.
    // Without a further comma, find gives npos, min turns it into the text's length and the loop
    // ends. A kind other than S or F becomes an integer.
    void SetColumns(const String& value)
    {
        columnText_ = value;
        columns_.clear();
        std::size_t pos = 0;
        while (pos < value.size()) {
            std::size_t end = std::min(value.find(',', pos), value.size());
            String item = value.substr(pos, end - pos);
            std::size_t colon = item.find(':');
            char kind = item[colon + 1];
            int size = colon + 2 < item.size() ? std::stoi(item.substr(colon + 2)) : 0;
            AddColumn(item.substr(0, colon), kind == 'S' ? ftString : kind == 'F' ? ftFloat : ftInteger, size);
            pos = end + 1;
        }
    }

    // Detail range: only rows whose DetailFields equal the master fields.
    TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    void SetMasterSource(TDataSource* value)
    {
        // The check comes before linking, so a source that leads back to this data set is refused
        // with the old link intact.
        if (IsLinkedTo(value))
            DatabaseError(DBConsts::SCircularDataLink);
        masterLink_.SetDataSource(value);
    }
    const String& MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const String& value) { masterLink_.SetFieldNames(value); }
    String DetailFields;
    bool ReadOnly = false;
    int MasterChanges = 0;

    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override
    {
        CheckBrowseMode();
        // The search works in TempBuffer and leaves cursor_ alone, so a miss returns with no
        // scroll events and the current record unmoved.
        int i = FindRow(keyFields, keyValues, options);
        if (i < 0)
            return false;
        DoBeforeScroll();
        cursor_ = i;
        Resync(TResyncMode{rmExact, rmCenter});
        DoAfterScroll();
        return true;
    }
    Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) override
    {
        CheckBrowseMode();
        int i = FindRow(keyFields, keyValues, TLocateOptions());
        if (i < 0)
            return Variant::Null();
        Load(i, TempBuffer());
        // In dsFilter state fields read from the filter buffer, so the found row can be read
        // without moving the cursor. The state must be restored on the exception path too, or
        // later field reads would still go to this buffer.
        TDataSetState saved = SetTempState(dsFilter);
        SetFilterBuffer(TempBuffer());
        Variant result;
        try {
            result = FieldValues(resultFields);
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        return result;
    }

    // Counts the rows that pass the range and the filter, loading each one in turn, while
    // StoredRows counts them all.
    int CountRecords() const override
    {
        CheckActive();
        int n = 0;
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            n += Visible(i) ? 1 : 0;
        return n;
    }
    int CurrentRecNo() const override
    {
        CheckActive();
        TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
        // A record being inserted has no place among the rows yet, so it has no number.
        if (!b || IsEmpty() || Info(b).Flag != bfCurrent)
            return -1;
        int n = 0;
        // Numbers count from 1 over visible rows only: with ids 1, 2, 3 and row 2 filtered out,
        // the record with id 3 has number 2.
        for (const Row& r : rows_) {
            int i = static_cast<int>(&r - rows_.data());
            if (Visible(i))
                ++n;
            if (r.Id == Info(b).Id)
                return n;
        }
        return -1;
    }
    void MoveToRecNo(int value) override
    {
        CheckBrowseMode();
        for (int i = 0, n = 0; i < static_cast<int>(rows_.size()); ++i)
            if (Visible(i) && ++n == value) {
                DoBeforeScroll();
                cursor_ = i;
                Resync(TResyncMode{rmCenter});
                DoAfterScroll();
                return;
            }
    }
    bool CanModify() const override { return !ReadOnly; }
    TDataSource* DataSourceOf() const override { return MasterSource(); }
    bool BookmarkIsValid(const void* bookmark) const override { return IndexOfId(IdOf(bookmark)) >= 0; }
    int CompareBookmarkTexts(const void* a, const void* b) const override
    {
        // Orders by position in storage and not by id: a row inserted at the front has the highest
        // id but compares lowest. An id no longer stored counts as -1.
        return IndexOfId(IdOf(a)) - IndexOfId(IdOf(b));
    }

    // Returns false for a null value. A null buffer just asks whether there is a value, without
    // copying it.
    bool ReadFieldValue(TField* field, void* buffer) const override
    {
        TRecordBuffer rec = StateBuffer();
        if (!rec)
            return false;
        if (field->FieldKind() != fkData)
            return ReadCalcField(rec + recordSize_, field, buffer);
        // The old value of an edited record is what the storage still holds.
        if (State() == dsOldValue && Info(rec).Flag == bfCurrent && IndexOfId(Info(rec).Id) >= 0)
            rec = const_cast<char*>(rows_[IndexOfId(Info(rec).Id)].Data.data());
        // Each field takes a flag byte, 0 for null, followed by its native bytes. FieldNo counts
        // from 1, the offsets from 0.
        const char* p = rec + offsets_[field->FieldNo() - 1];
        if (!p[0])
            return false;
        if (buffer && field->DataSize() > 0)
            std::memcpy(buffer, p + 1, static_cast<std::size_t>(field->DataSize()));
        return true;
    }
    void WriteFieldValue(TField* field, const void* buffer) override
    {
        CheckFieldWrite(field);
        TRecordBuffer rec = StateBuffer();
        if (field->FieldKind() != fkData)
            WriteCalcField(rec + recordSize_, field, buffer);
        else {
            // Validation may throw, so it runs before any byte of the record changes.
            field->Validate(buffer);
            char* p = rec + offsets_[field->FieldNo() - 1];
            // A null buffer means clear the field: the flag becomes 0 and the old bytes are wiped.
            // Otherwise DataSize bytes are copied, so the caller's buffer must be at least that
            // long.
            p[0] = buffer ? 1 : 0;
            std::memset(p + 1, 0, static_cast<std::size_t>(field->DataSize()));
            if (buffer)
                std::memcpy(p + 1, buffer, static_cast<std::size_t>(field->DataSize()));
            // A blob's text lies outside the record bytes, so clearing the flag alone would leave
            // the old text behind.
            if (!buffer && field->IsBlob())
                blobs_[rec][field->FieldNo() - 1].clear();
        }
        // Comes last, so that handlers of the change already read the new value.
        NotifyFieldChanged(field);
    }
    TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;

    // What the storage holds, for checks behind the data set's back.
    int StoredRows() const { return static_cast<int>(rows_.size()); }
    String StoredBlob(int row, int column) const { return rows_[row].Blobs[column]; }
    // Raised by the next post, for the error-event tests.
    String FailNextPost;

    static void Publish(TPublisher& p)
    {
        p.Property("MasterSource", &TMemDataSet::MasterSource, &TMemDataSet::SetMasterSource);
        p.Property("MasterFields", &TMemDataSet::MasterFields, &TMemDataSet::SetMasterFields);
        p.Property("DetailFields", &TMemDataSet::DetailFields);
        p.Property("ReadOnly", &TMemDataSet::ReadOnly).Default(false);
        p.Property("Columns", &TMemDataSet::Columns, &TMemDataSet::SetColumns);
    }

protected:
    struct Column {
        String Name;
        TFieldType Type;
        int Size;
    };
    // Data holds the flags and native bytes without calculated fields, exactly recordSize_ long.
    // Blobs has one entry per column, used only for blob columns.
    struct Row {
        int Id;
        std::vector<char> Data;
        std::vector<String> Blobs;
    };
    struct RecInfo {
        int Id;
        TBookmarkFlag Flag;
    };

    TRecordBuffer AllocRecordBuffer() override
    {
        auto* b = new char[static_cast<std::size_t>(BufferSize())]();
        // The trailing parentheses zero the buffer, so every field starts as null. The map entry
        // gets one text per column, so it can be indexed by field number.
        blobs_[b].assign(columns_.size(), String());
        return b;
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override
    {
        // The entry must go together with the buffer: a later allocation can get the same address
        // and would find the old texts.
        blobs_.erase(buffer);
        delete[] buffer;
        buffer = nullptr;
    }
    void GetBookmarkData(TRecordBuffer buffer, void* data) const override
    {
        std::memcpy(data, &Info(buffer).Id, sizeof(int));
    }
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override
    {
        std::memcpy(&Info(buffer).Id, data, sizeof(int));
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override { return Info(buffer).Flag; }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override { Info(buffer).Flag = value; }
    int RecordSize() const override { return recordSize_; }
    void AppendBuffer(TRecordBuffer buffer, bool append) override
    {
        // The cursor may stand before the first row at -1, which the clamp turns into an insert at
        // the front.
        int at = append ? static_cast<int>(rows_.size()) : std::clamp(cursor_, 0, static_cast<int>(rows_.size()));
        StoreNew(buffer, at);
    }
    void DeleteCurrent() override
    {
        if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size()))
            DatabaseError(DBConsts::SRecordNotFound);
        // cursor_ keeps its value and so now points at the row after the deleted one, or at the
        // end if the last row went.
        rows_.erase(rows_.begin() + cursor_);
    }
    // One before the first row, so that the next gmNext starts at row 0. ForwardCursor is the
    // mirror image for gmPrior.
    void RewindCursor() override { cursor_ = -1; }
    void ForwardCursor() override { cursor_ = static_cast<int>(rows_.size()); }
    void GotoBookmarkText(const void* bookmark) override
    {
        int i = IndexOfId(IdOf(bookmark));
        if (i < 0)
            DatabaseError(DBConsts::SRecordNotFound);
        cursor_ = i;
    }
    // Clears the data fields to null and the blob texts to empty. The calculated area and the
    // RecInfo are left as they are.
    void InitRecordBuffer(TRecordBuffer buffer) override
    {
        std::memset(buffer, 0, static_cast<std::size_t>(recordSize_));
        blobs_[buffer].assign(columns_.size(), String());
    }
    void WriteRecord() override
    {
        if (!FailNextPost.empty()) {
            String text = FailNextPost;
            // Cleared before raising, so only one post fails and a retry goes through.
            FailNextPost.clear();
            DatabaseError(text);
        }
        TRecordBuffer b = ActiveBuffer();
        if (State() == dsEdit) {
            // The edited row is found by the buffer's id and not by cursor_. It keeps its id and
            // position, so bookmarks to it stay valid.
            Row& r = rows_[IndexOfId(Info(b).Id)];
            r.Data.assign(b, b + recordSize_);
            r.Blobs = blobs_[b];
            return;
        }
        int at;
        if (Info(b).Flag == bfEOF)
            at = static_cast<int>(rows_.size());
        else if (Info(b).Flag == bfBOF)
            at = 0;
        else
            at = std::max(0, IndexOfId(Info(b).Id));
        StoreNew(b, at);
    }
    void SetToRecord(TRecordBuffer buffer) override { GotoBookmarkText(&Info(buffer).Id); }
    // Rejected rows are skipped when moving: from -1 with row 0 filtered out, gmNext stops at row
    // 1. On grOK the buffer holds the row at cursor_.
    TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override
    {
        int n = static_cast<int>(rows_.size());
        switch (mode) {
        case gmNext: {
            int i = cursor_ + 1;
            while (i < n && !Accept(i, buffer))
                ++i;
            // Asking again at the end starts the search at n + 1, so the cap keeps cursor_ at n
            // and one gmPrior still reaches the last row. The max in gmPrior does the same at -1.
            cursor_ = std::min(i, n);
            if (i >= n)
                return grEOF;
            break;
        }
        case gmPrior: {
            int i = std::min(cursor_, n) - 1;
            while (i >= 0 && !Accept(i, buffer))
                --i;
            cursor_ = std::max(i, -1);
            if (i < 0)
                return grBOF;
            break;
        }
        case gmCurrent:
            if (cursor_ < 0)
                return grBOF;
            if (cursor_ >= n)
                return grEOF;
            // The row under the cursor may have dropped out of the filter or range. With doCheck
            // that is an exception, otherwise grError, and cursor_ does not move.
            if (!Accept(cursor_, buffer)) {
                if (doCheck)
                    DatabaseError(DBConsts::SRecordNotFound);
                return grError;
            }
            break;
        }
        GetCalcFields(buffer);
        return grOK;
    }
    void OpenTableCursor() override
    {
        // Resetting the mark makes Update build the definitions from columns_ again, which matters
        // if the columns changed since the last open.
        FieldDefs()->SetUpdated(false);
        FieldDefs()->Update();
        // Fields declared beforehand are kept, and default ones are created only when there are
        // none.
        if (FieldCount() == 0)
            CreateFields();
        BindFields(true);
        offsets_.clear();
        recordSize_ = 0;
        // For "ID:I,NAME:S20" ID starts at 0 and takes 1 + 4 bytes, NAME starts at 5 and takes 1 +
        // 21, so the record size is 27.
        for (const Column& c : columns_) {
            offsets_.push_back(recordSize_);
            recordSize_ += 1 + NativeSize(c);
        }
        cursor_ = -1;
        // Rows outlive a close, so they are brought to the record size just computed, with any
        // added bytes zero.
        for (Row& r : rows_)
            r.Data.resize(static_cast<std::size_t>(recordSize_));
    }
    void CloseTableCursor() override
    {
        BindFields(false);
        DestroyFields();
    }
    void BuildFieldDefs() override
    {
        FieldDefs()->Clear();
        for (const Column& c : columns_)
            FieldDefs()->Add(c.Name, c.Type, c.Size);
    }
    // offsets_ stays filled after a close, so it cannot tell alone whether the table is open.
    bool CursorOpen() const override { return !offsets_.empty() && Active(); }
    void ClearCalcFields(TRecordBuffer buffer) override
    {
        std::memset(buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
    }

private:
    friend class TMemBlobStream;

    // These sizes must match the DataSize of the field created for each type, because reads and
    // writes copy DataSize bytes. One that is too small would let a write run over the next
    // field's flag. Memos and blobs take only their flag byte, and the default of 8 serves types
    // such as ftFloat and ftDateTime.
    static int NativeSize(const Column& c)
    {
        switch (c.Type) {
        case ftString:
            return c.Size + 1;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftDate:
        case ftTime:
            return 4;
        case ftMemo:
        case ftBlob:
            return 0;
        default:
            return 8;
        }
    }
    int BufferSize() const { return recordSize_ + CalcFieldsSize() + static_cast<int>(sizeof(RecInfo)); }
    // The RecInfo lies behind the calculated fields, so both sizes must stay the same for as long
    // as a buffer is in use.
    RecInfo& Info(TRecordBuffer b) const
    {
        return *reinterpret_cast<RecInfo*>(b + recordSize_ + CalcFieldsSize());
    }
    static int IdOf(const void* bookmark)
    {
        int id;
        std::memcpy(&id, bookmark, sizeof id);
        return id;
    }
    int IndexOfId(int id) const
    {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].Id == id)
                return static_cast<int>(i);
        return -1;
    }
    // Fills the field bytes, texts and RecInfo, but leaves the calculated area as it was.
    void Load(int i, TRecordBuffer buffer)
    {
        std::memcpy(buffer, rows_[i].Data.data(), static_cast<std::size_t>(recordSize_));
        blobs_[buffer] = rows_[i].Blobs;
        Info(buffer) = {rows_[i].Id, bfCurrent};
    }
    void StoreNew(TRecordBuffer b, int at)
    {
        // Ids only grow and are not reused, so a bookmark to a deleted row cannot match a newer
        // one.
        Row r{nextId_++, std::vector<char>(b, b + recordSize_), blobs_[b]};
        rows_.insert(rows_.begin() + at, r);
        cursor_ = at;
        // The posted buffer now stands for the stored row, so its id and flag are set to match.
        Info(b) = {r.Id, bfCurrent};
    }
    // Inside the master's range (when linked) and accepted by the filter.
    bool Accept(int i, TRecordBuffer buffer)
    {
        // The row is loaded before it is tested, so after a false result the buffer still holds
        // the rejected row.
        Load(i, buffer);
        if (!InMasterRange(buffer))
            return false;
        return FilterAccepts(buffer);
    }
    bool Visible(int i) const
    {
        auto* self = const_cast<TMemDataSet*>(this);
        // Overwrites TempBuffer, so a row loaded there does not survive a count or a record number
        // query.
        return self->Accept(i, self->TempBuffer());
    }
    bool InMasterRange(TRecordBuffer buffer)
    {
        // Without an open master, or with either field list empty, there is no range and each row
        // counts as inside.
        if (!masterLink_.Active() || masterLink_.Fields().empty() || DetailFields.empty())
            return true;
        std::vector<TField*> mine;
        GetFieldList(mine, DetailFields);
        std::vector<Variant> wanted;
        for (TField* f : masterLink_.Fields())
            wanted.push_back(f->AsVariant());
        // The detail fields have to be read from the row under test and not from the current
        // record. The state is put back before returning, since this runs in the middle of
        // fetches.
        TDataSetState saved = SetTempState(dsFilter);
        SetFilterBuffer(buffer);
        bool match = FieldValuesMatch(mine, VarArrayOf(wanted), TLocateOptions());
        RestoreState(saved);
        return match;
    }
    // Gives the index of the first visible row that matches, or -1. The row stays loaded in
    // TempBuffer.
    int FindRow(const String& keyFields, const Variant& keyValues, TLocateOptions options)
    {
        std::vector<TField*> fields;
        GetFieldList(fields, keyFields);
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
            if (!Accept(i, TempBuffer()))
                continue;
            // Accept switches the state and restores it, so it is set again here for the key
            // comparison.
            TDataSetState saved = SetTempState(dsFilter);
            SetFilterBuffer(TempBuffer());
            bool match = FieldValuesMatch(fields, keyValues, options);
            RestoreState(saved);
            if (match)
                return i;
        }
        return -1;
    }
    void MasterChanged(TObject*)
    {
        // Counts while the table is closed too, so tests can see notifications that cause no
        // scroll. When open, going to the first record makes the rows be fetched again under the
        // new master values.
        ++MasterChanges;
        if (Active())
            First();
    }

    std::vector<Column> columns_;
    String columnText_;
    std::vector<Row> rows_;
    std::vector<int> offsets_;
    std::map<TRecordBuffer, std::vector<String>> blobs_;
    int recordSize_ = 0;
    // An index into rows_, from -1 before the first row to the row count after the last.
    int cursor_ = -1;
    int nextId_ = 1;
    TMasterDataLink masterLink_;
};

// A blob stream over the text a buffer holds for one field; a written text
// is stored into the buffer when the stream is freed.
class TMemBlobStream : public TStringStream {
public:
    TMemBlobStream(TMemDataSet* dataSet, TField* field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), buffer_(dataSet->StateBuffer())
    {
        if (mode != bmRead) {
            if (field->ReadOnly())
                DatabaseErrorFmt(DBConsts::SFieldReadOnly, field->DisplayName());
            if (!IsEditState(dataSet->State()))
                DatabaseError(DBConsts::SNotEditing);
        }
        // A write stream starts empty and counts as changed, so freeing it without writing stores
        // an empty text, which means null. The other modes start with the buffer's text, rewound
        // to its beginning.
        if (mode == bmWrite)
            modified_ = true;
        else if (buffer_)
            WriteString(dataSet->blobs_[buffer_][field->FieldNo() - 1]), Seek(0, soBeginning);
    }
    ~TMemBlobStream() override
    {
        // The text is stored only now, so the stream must be freed before the post. Freed after
        // the data set has left its edit state, it drops what was written.
        if (!modified_ || !buffer_ || !IsEditState(dataSet_->State()))
            return;
        int column = field_->FieldNo() - 1;
        dataSet_->blobs_[buffer_][column] = DataString();
        // An empty text is stored as null, and any other text sets the flag that makes the field
        // read as filled.
        buffer_[dataSet_->offsets_[column]] = DataString().empty() ? 0 : 1;
        dataSet_->NotifyFieldChanged(field_);
    }
    Int64 Write(const void* buffer, Int64 count) override
    {
        modified_ = true;
        return TStringStream::Write(buffer, count);
    }

private:
    TMemDataSet* dataSet_;
    TField* field_;
    TRecordBuffer buffer_;
    bool modified_ = false;
};

inline TStream* TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    return new TMemBlobStream(this, field, mode);
}
