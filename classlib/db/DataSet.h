#pragma once
// The data set: a cursor over records with a small cache of record buffers,
// its fields, its state machine (browse, edit, insert and the temporary
// states in which fields read other buffers) and its links to data sources.
//
// The record cache. Buffers[0..BufferCount-1] hold up to RecordCount
// consecutive records of the cursor's order; Buffers[BufferCount] is the
// scratch buffer a step reads into before it is rotated into place.
// ActiveRecord indexes the current record; CurrentRecord indexes the buffer
// the underlying cursor stands on (-1: unknown, UpdateCursorPos puts it
// back). A buffer's bookmark flag says whether it holds a record of the
// cursor or a marker of a new record placed at the beginning or end.
//
// A descendant serves the steps below; the framework calls them in the
// order of open, navigation, edit and post. The framework itself never looks
// inside a buffer: its layout (record image, calculated-field area,
// bookmark) is the descendant's.
#include <vector>

#include "DBTypes.h"
#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Variant.h"

class TDataSet;
class TDataSource;
class TField;
class TFieldDefs;
class TFields;
class TIndexDefs;
class TStream;
class TStrings;

using TDataSetNotifyEvent = TMethod<void(TDataSet* DataSet)>;
using TFilterRecordEvent = TMethod<void(TDataSet* DataSet, bool& Accept)>;
using TDataSetErrorEvent = TMethod<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

class TDataSet : public TComponent {
    XMLT_CLASS(TDataSet, TComponent)

    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    // --- opening and state ----------------------------------------------
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    // While a form text is read the value is kept and applied in Loaded.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    // Raises "Cannot perform this operation on a closed dataset" (named).
    virtual void CheckActive() const;
    // Raises "Cannot perform this operation on an open dataset".
    void CheckInactive() const;
    void Loaded() override;

    // --- navigation -----------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by distance records; answers how far it went.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return active_ && recordCount_ == 0 && state_ != dsInsert; }
    void Refresh();
    // The number of records (filters and ranges as the descendant applies
    // them) and the current record's number from 1; -1 when unknown.
    int RecordCount() const { return CountRecords(); }
    int RecNo() const { return CurrentRecNo(); }
    void SetRecNo(int value) { MoveToRecNo(value); }
    bool IsSequenced() const { return Sequenced(); }

    // --- bookmarks ------------------------------------------------------
    int BookmarkSize() const { return bookmarkSize_; }
    // The current record's bookmark; empty when there is none.
    TBookmarkStr Bookmark() const;
    void SetBookmark(const TBookmarkStr& value) { GotoBookmark(value); }
    void GotoBookmark(const TBookmarkStr& bookmark);
    bool BookmarkValid(const TBookmarkStr& bookmark);
    // <0, 0, >0 in the data set's order; an empty bookmark sorts first.
    int CompareBookmarks(const TBookmarkStr& a, const TBookmarkStr& b);
    bool BookmarkAvailable() const;

    // --- editing --------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post() { CommitRecord(); }
    void Cancel();
    void Delete();
    // Insert or append a whole record from values in field order, posted.
    void InsertRecord(const std::vector<Variant>& values) { AddRecordValues(values, false); }
    void AppendRecord(const std::vector<Variant>& values) { AddRecordValues(values, true); }
    void SetFields(const std::vector<Variant>& values);
    void ClearFields();
    // Leaves edit or insert state: posts when modified, else cancels.
    void CheckBrowseMode();
    // Asks linked controls to write their pending edits into the fields.
    void UpdateRecord();
    virtual bool CanModify() const { return !readOnlyFields_; }

    // --- fields ---------------------------------------------------------
    TFieldDefs* FieldDefs() const { return fieldDefs_; }
    void SetFieldDefs(TFieldDefs* value);
    TFields* Fields() const { return fields_; }
    int FieldCount() const;
    TField* Fields(int index) const;
    TField* FindField(const String& fieldName) const;
    TField* FieldByName(const String& fieldName) const; // raises "Field '%s' not found"
    TField* FieldByNumber(int fieldNo) const;
    // The fields named in a ";"-separated list, in its order; raises
    // "Field '%s' not found" for an unknown name.
    void GetFieldList(std::vector<TField*>& list, const String& fieldNames) const;
    void GetFieldNames(TStrings* list) const;
    // One value, or a variant array of values for "A;B".
    Variant FieldValues(const String& fieldNames) const;
    void SetFieldValues(const String& fieldNames, const Variant& value);
    // True when the fields were made from the field definitions at open.
    bool DefaultFields() const { return defaultFields_; }
    int CalcFieldsSize() const { return calcFieldsSize_; }

    // --- searching ------------------------------------------------------
    // Both answer the field values of a record whose key fields hold the
    // values; the base finds nothing.
    virtual bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields);

    // --- filters --------------------------------------------------------
    const String& Filter() const { return filterText_; }
    void SetFilter(const String& value) { SetFilterText(value); }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions value);
    virtual void SetFilterText(const String& value);

    // --- links and events to controls -----------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }
    // Tells fields and linked data sources of an event.
    void DataEvent(TDataEvent event, NativeInt info);
    // Rebuilds the cache around the cursor's record.
    void Resync(TResyncMode mode);
    // True when the data set is the one the source (or its masters) show.
    bool IsLinkedTo(TDataSource* dataSource) const;
    TDataSource* DataSource() const { return DataSourceOf(); }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    // --- the descendant's index hooks --------------------------------------
    virtual TIndexDefs* IndexDefs() const { return nullptr; }
    // True when writing the field in key entry state is allowed.
    virtual bool IsIndexField(TField*) const { return false; }
    // Describes the indexes in IndexDefs.
    virtual void UpdateIndexDefs() {}

    // --- steps served by a descendant --------------------------------------
    // Each says its role; the framework calls them, not users.
    virtual int CountRecords() const { return -1; }   // record count
    virtual int CurrentRecNo() const { return -1; }   // record number of the active buffer
    virtual void MoveToRecNo(int) {}                  // go to a record number
    virtual TDataSource* DataSourceOf() const { return nullptr; } // master source
    // The blob stream of a field in the mode; the caller frees it.
    virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
    // Copies the cursor's current record into the buffer; false when none.
    virtual bool CopyCurrentRecord(TRecordBuffer) { return false; }
    // Field data in the native format; false when the field has no value.
    virtual bool ReadFieldValue(TField* field, void* buffer) const;
    virtual void WriteFieldValue(TField* field, const void* buffer);
    // Copies a zero-terminated text, converting it ANSI to OEM (toOem) or
    // back where the data set stores OEM text; answers its length.
    virtual int TranslateText(const char* source, char* dest, bool toOem) const;
    virtual bool BookmarkIsValid(const void*) const { return false; }
    virtual int CompareBookmarkTexts(const void*, const void*) const { return 0; }
    // The public post: writes the edited or inserted record.
    virtual void CommitRecord();

    // --- buffers ----------------------------------------------------------
    TRecordBuffer ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[activeRecord_]; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    // The scratch buffer past the cached records.
    TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_[recordCount_]; }
    int BufferCount() const { return bufferCount_; }
    int ActiveRecord() const { return activeRecord_; }
    int CachedRecordCount() const { return recordCount_; }
    // Lets a data link read another cached record (grids drawing rows).
    void SetActiveRecord(int index) { activeRecord_ = index; }
    // The buffer field values are read from in the current state (nil on an
    // empty browse): browse and edit the active one, calculation the
    // calculation buffer, filter the filter buffer.
    TRecordBuffer StateBuffer() const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

    void GetChildren(TGetChildProc proc, TComponent* root) override;
    XMLT_PUBLISHED;

protected:
    // --- steps a descendant must serve --------------------------------------
    virtual TRecordBuffer AllocRecordBuffer() = 0;           // a zero-filled buffer
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) const = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
    virtual int RecordSize() const = 0;                      // bytes of record data
    virtual void AppendBuffer(TRecordBuffer buffer, bool append) = 0; // add a whole record
    virtual void DeleteCurrent() = 0;                        // delete the cursor's record
    virtual void RewindCursor() = 0;                         // cursor before the first record
    virtual void ForwardCursor() = 0;                        // cursor after the last record
    virtual void GotoBookmarkText(const void* bookmark) = 0; // cursor onto a bookmark
    virtual void InitRecordBuffer(TRecordBuffer buffer) = 0; // blank record
    virtual void WriteRecord() = 0;                          // post the active buffer
    virtual void SetToRecord(TRecordBuffer buffer) = 0;      // cursor onto a buffer's record
    // Fills the buffer with the next, prior or current record of the cursor.
    // With doCheck an error raises instead of answering grError.
    virtual TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void OpenTableCursor() = 0;                      // open the storage
    virtual void CloseTableCursor() = 0;                     // close it
    virtual void BuildFieldDefs() = 0;                       // describe the storage
    virtual bool CursorOpen() const = 0;                     // storage open

    // --- steps with a default ------------------------------------------------
    virtual void ClearCalcFields(TRecordBuffer) {}          // blank the calculated area
    virtual void AfterInsertAtEnd();                         // after insert: AfterInsert
    virtual void CancelRecordChange() {}                     // cancel: drop edit locks
    virtual void LockRecordForEdit() {}                      // edit: lock the record
    virtual void RefreshRecord() {}                          // refresh: re-read
    virtual void HandleException() {}                        // exception hook
    virtual bool Sequenced() const { return true; }          // RecNo is meaningful

    // --- services for descendants ------------------------------------------
    void SetBookmarkSize(int value) { bookmarkSize_ = value; }
    // Makes fields from the field definitions (default fields).
    void CreateFields();
    void DestroyFields();
    // Gives data fields their storage numbers and calculated fields their
    // place in the calculated area.
    void BindFields(bool binding);
    void ClearBuffers();
    void CursorPosChanged() { currentRecord_ = -1; }
    void UpdateCursorPos();
    // Computes the calculated fields of a buffer: lookup fields, then
    // OnCalcFields.
    void GetCalcFields(TRecordBuffer buffer);
    // Enters a temporary state (filter, calculation...); answers the state
    // to give back to RestoreState.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetFilterBuffer(TRecordBuffer buffer) { filterBuffer_ = buffer; }
    // Runs OnFilterRecord for a buffer in filter state; true when accepted
    // or when no filter event applies.
    bool FilterAccepts(TRecordBuffer buffer);
    // Calculated field data in a calculated area: a has-value byte at the
    // field's offset followed by its data.
    static bool ReadCalcField(const char* calcArea, const TField* field, void* buffer);
    static void WriteCalcField(char* calcArea, const TField* field, const void* buffer);
    // The current record's field values against the wanted ones, as
    // Locate compares them (texts partly or without case on request).
    bool FieldValuesMatch(const std::vector<TField*>& fields, const Variant& values, TLocateOptions options) const;
    // Checks a write: the state allows writing, the field is writable.
    void CheckFieldWrite(TField* field) const;
    // Sends the field-change event unless the state is a temporary one.
    void NotifyFieldChanged(TField* field);
    void SetReadOnlyFields(bool value) { readOnlyFields_ = value; }

    // Events fired around operations; descendants may call them.
    void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
    void DoAfterScroll() { if (AfterScroll) AfterScroll(this); }

private:
    friend class TDataSource;
    friend class TDataLink;
    friend class TField;
    friend class TFieldDefs;
    friend class TIndexDefs;

    void OpenCursor();
    void CloseCursor();
    void SetState(TDataSetState value);
    void SetBufListSize(int value);
    void UpdateBufferCount();
    void FreeBuffers();
    void ActivateBuffers();
    void MoveBuffer(int curIndex, int newIndex);
    void SetCurrentRecord(int index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void InitRecord(TRecordBuffer buffer);
    void CalculateLookups();
    void BeginInsertAppend();
    void EndInsertAppend();
    void AddRecordValues(const std::vector<Variant>& values, bool append);
    void CheckRequiredFields();
    template <class F>
    void CheckOperation(F operation, const TDataSetErrorEvent& errorEvent);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void CheckCanModify() const;

    TDataSetState state_ = dsInactive;
    bool active_ = false;
    bool streamedActive_ = false;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool readOnlyFields_ = false;
    bool filtered_ = false;
    String filterText_;
    TFilterOptions filterOptions_;
    TFieldDefs* fieldDefs_;
    TFields* fields_;
    std::vector<TDataSource*> dataSources_;
    std::vector<TRecordBuffer> buffers_;
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    int bookmarkSize_ = 0;
    int calcFieldsSize_ = 0;
    int disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    TRecordBuffer calcBuffer_ = nullptr;
    TRecordBuffer filterBuffer_ = nullptr;
};
