/*
 * Keeps a sliding window of record buffers over a descendant's cursor and runs navigation,
 * editing, calculated fields and filtering on it. Records are fetched into one spare buffer that
 * is then rotated into the window; activeRecord_ is the user's row and currentRecord_ the row the
 * cursor was last moved to. The value of state_ decides which buffer the fields work on and
 * whether they may be written. Changes leave through DataEvent, which passes them to the linked
 * data sources unless controls are disabled. Navigation first calls CheckBrowseMode, which needs
 * an open set and posts or cancels a pending edit.
 */
#include "DataSet.h"

#include <algorithm>
#include <cstring>

#include "DBConsts.h"
#include "DataSource.h"
#include "FieldDefs.h"
#include "Fields.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"

void DatabaseError(const String& message)
{
    throw EDatabaseError(message);
}

// The format may hold just one %s, since only one argument is passed on.
void DatabaseErrorFmt(const char* format, const String& arg)
{
    DatabaseError(Format(format, arg));
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner)
{
    fieldDefs_ = new TFieldDefs(this);
    fields_ = new TFields(this);
}

// Links go first, then the default fields, then the lists themselves. The loop over dataSources_
// ends only because SetDataSet(nullptr) takes the source off that list, so that call must keep
// doing so.
TDataSet::~TDataSet()
{
    Destroying();
    // Closing needs the descendant's steps, which are gone by now: every
    // descendant closes in its own destructor.
    while (!dataSources_.empty())
        dataSources_.back()->SetDataSet(nullptr);
    DestroyFields();
    // Fields owned by others (persistent fields) leave the list.
    for (int i = fields_->Count() - 1; i >= 0; --i)
        fields_->Fields(i)->dataSet_ = nullptr;
    delete fields_;
    delete fieldDefs_;
}

void TDataSet::Publish(TPublisher& p)
{
    // Active is listed first, yet reading it from a form opens nothing: SetActive only notes the
    // value at that time, and Loaded opens the set once the other properties have been read.
    p.Property("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
    p.Property("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields).Default(true);
    p.Property("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
    p.Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).Default(false);
    p.Property("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions).Default(TFilterOptions());
    p.Property("BeforeOpen", &TDataSet::BeforeOpen);
    p.Property("AfterOpen", &TDataSet::AfterOpen);
    p.Property("BeforeClose", &TDataSet::BeforeClose);
    p.Property("AfterClose", &TDataSet::AfterClose);
    p.Property("BeforeInsert", &TDataSet::BeforeInsert);
    p.Property("AfterInsert", &TDataSet::AfterInsert);
    p.Property("BeforeEdit", &TDataSet::BeforeEdit);
    p.Property("AfterEdit", &TDataSet::AfterEdit);
    p.Property("BeforePost", &TDataSet::BeforePost);
    p.Property("AfterPost", &TDataSet::AfterPost);
    p.Property("BeforeCancel", &TDataSet::BeforeCancel);
    p.Property("AfterCancel", &TDataSet::AfterCancel);
    p.Property("BeforeDelete", &TDataSet::BeforeDelete);
    p.Property("AfterDelete", &TDataSet::AfterDelete);
    p.Property("BeforeScroll", &TDataSet::BeforeScroll);
    p.Property("AfterScroll", &TDataSet::AfterScroll);
    p.Property("OnCalcFields", &TDataSet::OnCalcFields);
    p.Property("OnDeleteError", &TDataSet::OnDeleteError);
    p.Property("OnEditError", &TDataSet::OnEditError);
    p.Property("OnFilterRecord", &TDataSet::OnFilterRecord);
    p.Property("OnNewRecord", &TDataSet::OnNewRecord);
    p.Property("OnPostError", &TDataSet::OnPostError);
}

// --- opening and closing -------------------------------------------------

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(DBConsts::SDataSetClosed);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(DBConsts::SDataSetOpen);
}

// Opens or closes the set; asking for the state it already has does nothing and calls no handler.
// A failure in OpenCursor passes through, so AfterOpen runs only after a complete open.
void TDataSet::SetActive(bool value)
{
    if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
        streamedActive_ = value;
        return;
    }
    if (value == Active())
        return;
    if (value) {
        if (BeforeOpen)
            BeforeOpen(this);
        OpenCursor();
        if (AfterOpen)
            AfterOpen(this);
    } else {
        if (!ComponentState().Contains(csDestroying) && BeforeClose)
            BeforeClose(this);
        // The links hear of the inactive state while the buffers still exist; CloseCursor frees
        // them afterwards.
        SetState(dsInactive);
        CloseCursor();
        if (!ComponentState().Contains(csDestroying) && AfterClose)
            AfterClose(this);
    }
}

void TDataSet::Loaded()
{
    TComponent::Loaded();
    if (!streamedActive_)
        return;
    // Cleared before the attempt, so a failed open is not tried again by a later call.
    streamedActive_ = false;
    try {
        SetActive(true);
    } catch (...) {
        // A designer keeps the form even when its table cannot be opened.
        if (!ComponentState().Contains(csDesigning))
            throw;
        HandleException();
    }
}

// The order matters: UpdateBufferCount returns at once unless active_ is set, and First needs both
// the buffers and an open set in browse state. The state is written directly at the start, so the
// links hear nothing until SetState reports dsBrowse.
void TDataSet::OpenCursor()
{
    state_ = dsOpening;
    // A failed open closes again; the first error is the one the user sees.
    TScopeExit closeOnError([this] {
        SetState(dsInactive);
        CloseCursor();
    });
    OpenTableCursor();
    active_ = true;
    UpdateBufferCount();
    bof_ = true;
    state_ = dsInactive; // SetState below reports the change from inactive
    SetState(dsBrowse);
    First();
    closeOnError.Dismiss();
}

void TDataSet::CloseCursor()
{
    FreeBuffers();
    // With zero here the next open finds a different count in UpdateBufferCount and allocates
    // buffers again; with the old count it would return early and leave the list empty.
    bufferCount_ = 0;
    active_ = false;
    modified_ = false;
    CloseTableCursor();
}

// Reports a real change of state to the links and forgets the modified mark. Setting the same
// state again leaves modified_ as it is and sends no event.
void TDataSet::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    state_ = value;
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

// Switches the state without an event and without touching modified_, for short spells such as
// calculating or filtering. The caller must hand the returned value to RestoreState on every path,
// which is why the callers here do it in a TScopeExit.
TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    TDataSetState old = state_;
    state_ = value;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    state_ = value;
}

// --- the record cache ----------------------------------------------------

void TDataSet::SetBufListSize(int value)
{
    if (value == bufferCount_ && !buffers_.empty())
        return;
    int oldSize = static_cast<int>(buffers_.size());
    int newSize = value + 1;
    if (newSize > oldSize) {
        buffers_.resize(newSize, nullptr);
        for (int i = oldSize; i < newSize; ++i)
            buffers_[i] = AllocRecordBuffer();
    } else {
        for (int i = newSize; i < oldSize; ++i)
            FreeRecordBuffer(buffers_[i]);
        buffers_.resize(newSize);
    }
    bufferCount_ = value;
    // The calculation buffer does not depend on the window size, so it survives resizing and goes
    // only in FreeBuffers.
    if (!calcBuffer_ && active_)
        calcBuffer_ = AllocRecordBuffer();
}

void TDataSet::FreeBuffers()
{
    for (auto& b : buffers_)
        if (b)
            FreeRecordBuffer(b);
    buffers_.clear();
    if (calcBuffer_)
        FreeRecordBuffer(calcBuffer_);
    calcBuffer_ = nullptr;
    // The counters are indexes into the list just freed, so they go back to an empty window; -1 in
    // currentRecord_ means that no row is known to match the cursor.
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
}

// The cache holds as many records as the widest link shows.
void TDataSet::UpdateBufferCount()
{
    if (!active_)
        return;
    int count = 1;
    for (TDataSource* s : dataSources_)
        for (TDataLink* l : s->links_)
            count = std::max(count, l->BufferCount());
    if (count == bufferCount_)
        return;
    if (count < recordCount_) {
        // Keep the active record in the window that remains.
        int drop = std::max(0, activeRecord_ - (count - 1));
        for (int i = 0; i < drop; ++i)
            MoveBuffer(0, recordCount_ - 1);
        activeRecord_ -= drop;
        recordCount_ = count;
        currentRecord_ = -1;
    }
    SetBufListSize(count);
    // A larger window is filled downwards first and then upwards. This happens in browse state
    // only, so an edit in progress does not get its window refilled.
    if (state_ == dsBrowse && recordCount_ > 0) {
        GetNextRecords();
        GetPriorRecords();
    }
}

// Empties the window without freeing memory. An empty window is at both ends at once, so both
// flags are set; ActivateBuffers clears them when a first record arrives.
void TDataSet::ClearBuffers()
{
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers()
{
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

// Moves the pointer, not the record bytes; the buffers between the two places shift by one.
// Indexes held elsewhere, such as activeRecord_ and currentRecord_, are not adjusted here and are
// up to the caller.
void TDataSet::MoveBuffer(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    TRecordBuffer b = buffers_[curIndex];
    buffers_.erase(buffers_.begin() + curIndex);
    buffers_.insert(buffers_.begin() + newIndex, b);
}

// Brings the cursor to the record a row stands for, by the flag in its buffer. An appended row
// carries bfEOF and so sends the cursor behind the data. Nothing moves if currentRecord_ already
// names the row, so code that shifts buffers must reset or update it.
void TDataSet::SetCurrentRecord(int index)
{
    if (currentRecord_ == index)
        return;
    TRecordBuffer b = buffers_[index];
    switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted:
        SetToRecord(b);
        break;
    case bfBOF:
        RewindCursor();
        break;
    case bfEOF:
        ForwardCursor();
        break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos()
{
    if (recordCount_ > 0)
        SetCurrentRecord(activeRecord_);
}

// Extends the window by one record at the bottom. The cursor is first put on the last row, and the
// record is fetched into the spare buffer, so a failed fetch leaves the rows as they were.
bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        // An inserted row carries the bookmark of the record it was put in front of. The cursor
        // therefore already stands on the record that should follow, and gmNext would skip it.
        SetCurrentRecord(recordCount_ - 1);
        // A new record shown in place stands for the cursor's record.
        if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfInserted)
            mode = gmCurrent;
    }
    if (FetchRecord(buffers_[recordCount_], mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0)
        ActivateBuffers();
    else if (recordCount_ < bufferCount_)
        ++recordCount_;
    else {
        // The window is full: the top buffer becomes the spare one and the new record takes the
        // last row. With 3 rows and the active record in row 2, that record is in row 1
        // afterwards.
        MoveBuffer(0, recordCount_);
        if (activeRecord_ > 0)
            --activeRecord_;
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

// The mirror of GetNextRecord: the record is fetched into the spare buffer, which then moves to
// row 0 and pushes the others down. In a full window the last row becomes the new spare.
bool TDataSet::GetPriorRecord()
{
    if (recordCount_ > 0)
        SetCurrentRecord(0);
    if (FetchRecord(buffers_[recordCount_], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0)
        ActivateBuffers();
    else {
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_)
            ++recordCount_;
        // The active record moved one place down with the others.
        if (activeRecord_ < recordCount_ - 1)
            ++activeRecord_;
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++n;
    return n;
}

// Rebuilds the window around the record the cursor stands on. With rmExact that record must still
// exist, or an error is raised; otherwise the next and then the prior record take its place, and
// if none is found the window ends up empty.
void TDataSet::Resync(TResyncMode mode)
{
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (FetchRecord(buffers_[recordCount_], gmCurrent, true) != grOK)
            DatabaseError(DBConsts::SRecordNotFound);
    } else if (FetchRecord(buffers_[recordCount_], gmCurrent, false) != grOK &&
               FetchRecord(buffers_[recordCount_], gmNext, false) != grOK &&
               FetchRecord(buffers_[recordCount_], gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // The number of rows wanted above the record. With rmCenter and 10 buffers this is (10 - 1) /
    // 2 = 4; without it the record keeps the row it had on the screen.
    int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    TScopeExit cleanup([&] { DataEvent(deDataSetChange, 0); });
    while (count > 0 && GetPriorRecord())
        --count;
    // Rows below are filled next. If the data ends before the window is full, GetPriorRecords uses
    // the room left for more records above.
    GetNextRecords();
    GetPriorRecords();
}

// --- navigation ------------------------------------------------------------

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    {
        // In an empty set both flags stay as ClearBuffers left them. With a record found,
        // ActivateBuffers has cleared both, so bof_ has to be set again, and the links are told
        // even when a fetch throws.
        TScopeExit atFirst([this] {
            bof_ = true;
            DataEvent(deDataSetChange, 0);
        });
        RewindCursor();
        GetNextRecord();
        GetNextRecords();
    }
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    {
        TScopeExit atLast([this] {
            eof_ = true;
            DataEvent(deDataSetChange, 0);
        });
        // Starts behind the last record and fills the window backwards. GetPriorRecord keeps the
        // active index on the record found first, so the last record of the data stays active.
        ForwardCursor();
        GetPriorRecord();
        GetPriorRecords();
    }
    DoAfterScroll();
}

// Returns the signed number of records really moved: asked for 5 with only 3 left, it returns 3
// and sets eof_. An end flag is set by the failed step past the end, not by reaching the last
// record.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = false;
        eof_ = false;
        int oldActive = activeRecord_;
        bool scrolled = false;
        // Whatever moved before a failure is shown.
        TScopeExit changedOnError([this] { DataEvent(deDataSetChange, 0); });
        while (distance > 0) {
            // While the target lies inside the window only the index moves; a fetch is needed just
            // at its edge.
            if (activeRecord_ < recordCount_ - 1)
                ++activeRecord_;
            else if (GetNextRecord()) {
                activeRecord_ = recordCount_ - 1;
                scrolled = true;
            } else {
                eof_ = true;
                break;
            }
            --distance;
            ++result;
        }
        while (distance < 0) {
            if (activeRecord_ > 0)
                --activeRecord_;
            else if (GetPriorRecord()) {
                activeRecord_ = 0;
                scrolled = true;
            } else {
                bof_ = true;
                break;
            }
            ++distance;
            --result;
        }
        changedOnError.Dismiss();
        // If the window's contents moved, the links have to redraw all rows; otherwise they get
        // the number of rows the active record moved.
        if (scrolled)
            DataEvent(deDataSetChange, 0);
        else
            DataEvent(deDataSetScroll, activeRecord_ - oldActive);
        DoAfterScroll();
    }
    return result;
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    UpdateCursorPos();
    RefreshRecord();
    Resync(TResyncMode());
}

// --- bookmarks -------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const
{
    return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() && recordCount_ > 0 &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

// Returns an empty string when there is nothing to point to: no records, a new record not yet
// posted, a state other than browse, edit or insert, or a set without bookmarks.
TBookmarkStr TDataSet::Bookmark() const
{
    if (!BookmarkAvailable() || bookmarkSize_ <= 0)
        return TBookmarkStr();
    TBookmarkStr result(static_cast<std::size_t>(bookmarkSize_), '\0');
    GetBookmarkData(ActiveBuffer(), result.data());
    return result;
}

// An empty bookmark is ignored, so a saved result of Bookmark() can be passed back unchecked. A
// record that no longer exists raises an error because of rmExact.
void TDataSet::GotoBookmark(const TBookmarkStr& bookmark)
{
    if (bookmark.empty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    GotoBookmarkText(bookmark.data());
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmarkStr& bookmark)
{
    return !bookmark.empty() && Active() && BookmarkIsValid(bookmark.data());
}

int TDataSet::CompareBookmarks(const TBookmarkStr& a, const TBookmarkStr& b)
{
    // An empty bookmark sorts before any other: empty against filled gives 0 - 1 = -1, and two
    // empty ones give 0. The descendant's comparison therefore never sees an empty one.
    if (a.empty() || b.empty())
        return (a.empty() ? 0 : 1) - (b.empty() ? 0 : 1);
    return CompareBookmarkTexts(a.data(), b.data());
}

// --- editing ---------------------------------------------------------------

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        DatabaseError(DBConsts::SDataSetReadOnly);
}

// Runs the operation until it succeeds or the handler gives up. Without a handler the action stays
// daFail and the error goes on to the caller; daRetry comes round the loop again. Exceptions other
// than EDatabaseError pass straight through, so the operation must bear being run repeatedly.
template <class F>
void TDataSet::CheckOperation(F operation, const TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

void TDataSet::Edit()
{
    if (IsEditState(state_))
        return;
    // There is no record to edit in an empty set, so a new one is started; the checks and events
    // are then those of Insert.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeEdit)
        BeforeEdit(this);
    // The record is locked before the state changes, so if the lock fails the set is still in
    // browse state.
    CheckOperation(
        [this] {
            UpdateCursorPos();
            LockRecordForEdit();
        },
        OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    if (AfterEdit)
        AfterEdit(this);
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeInsert)
        BeforeInsert(this);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    // If OnNewRecord throws, the new row is given up. The cursor is moved while the row's buffer
    // still says where to go back to, and Resync then rebuilds the window from there.
    TScopeExit browseOnError([this] {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(TResyncMode());
    });
    if (OnNewRecord)
        OnNewRecord(this);
    browseOnError.Dismiss();
    // Values set by OnNewRecord do not count as the user's changes: when a new record is left
    // untouched, CheckBrowseMode cancels it instead of posting it.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    AfterInsertAtEnd();
    DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer)
{
    InitRecordBuffer(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::AfterInsertAtEnd()
{
    if (AfterInsert)
        AfterInsert(this);
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // Taken before the buffers move, since afterwards the active buffer is the new record.
    TBookmarkStr oldCurrent = Bookmark();
    // Puts the spare buffer in the active row. With rows A, B, C and B active, the window becomes
    // A, new, B, and C stays in view only if there is room for another row.
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // The new record stands before the current one: going back to it after
    // a cancel is going to the record that was current.
    if (recordCount_ == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else if (!oldCurrent.empty())
        SetBookmarkData(buffer, oldCurrent.data());
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    // The rows have shifted, so the old index no longer says where the cursor stands; -1 forces
    // the next SetCurrentRecord to position it.
    currentRecord_ = -1;
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    // Replaces the bfInserted set by InitRecord: GetPriorRecords below sends the cursor behind the
    // data through this flag and so fills the rows above with the last records. A later cancel
    // also goes back to the end. The eof_ set by ClearBuffers remains.
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    currentRecord_ = -1;
    EndInsertAppend();
}

// Stops at the first empty field that must have a value. Read-only fields are passed over, as are
// calculated and lookup fields.
void TDataSet::CheckRequiredFields()
{
    for (int i = 0; i < fields_->Count(); ++i) {
        TField* f = fields_->Fields(i);
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
            DatabaseErrorFmt(DBConsts::SFieldRequired, f->DisplayName());
    }
}

// UpdateRecord comes first, so that the links can hand over values still being typed; it also
// raises an error outside the edit, insert and key states. If writing fails, the state is
// unchanged and the entered values stay in the buffer.
void TDataSet::CommitRecord()
{
    UpdateRecord();
    switch (state_) {
    case dsEdit:
    case dsInsert: {
        DataEvent(deCheckBrowseMode, 0);
        if (BeforePost)
            BeforePost(this);
        // The required fields are checked inside the operation, so OnPostError hears of a missing
        // value too and can fill it in and ask for a retry.
        CheckOperation(
            [this] {
                CheckRequiredFields();
                WriteRecord();
            },
            OnPostError);
        SetState(dsBrowse);
        Resync(TResyncMode());
        if (AfterPost)
            AfterPost(this);
        break;
    }
    case dsSetKey:
        SetState(dsBrowse);
        break;
    default:
        break;
    }
}

// Does nothing in browse state, so it can be called at any time. The cursor is moved while the
// edited row still holds its flag and bookmark; for an inserted row this leads back to the record
// that was current before.
void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert) {
        if (state_ == dsSetKey)
            SetState(dsBrowse);
        return;
    }
    DataEvent(deCheckBrowseMode, 0);
    if (BeforeCancel)
        BeforeCancel(this);
    UpdateCursorPos();
    CancelRecordChange();
    SetState(dsBrowse);
    Resync(TResyncMode());
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // A record not yet posted does not exist in the data, so deleting it means cancelling it.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError(DBConsts::SDataSetEmpty);
    DataEvent(deCheckBrowseMode, 0);
    CheckCanModify();
    if (BeforeDelete)
        BeforeDelete(this);
    DoBeforeScroll();
    // Posting needs no cursor move (the buffer says which record it is);
    // deleting works on the cursor's record.
    CheckOperation(
        [this] {
            UpdateCursorPos();
            DeleteCurrent();
        },
        OnDeleteError);
    SetState(dsBrowse);
    // The deleted record can no longer be fetched, so Resync moves on to the next one or, at the
    // end of the data, to the prior one.
    Resync(TResyncMode());
    if (AfterDelete)
        AfterDelete(this);
    DoAfterScroll();
}

// Brings the set to browse state before an operation that leaves the record. A changed record is
// posted and an unchanged one cancelled; a failed post throws and thereby stops the operation that
// asked.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        // Asked before modified_ is tested, because values the links hand over now may be what
        // marks the record as changed.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord()
{
    if (!IsEditState(state_) && state_ != dsSetKey)
        DatabaseError(DBConsts::SNotEditing);
    DataEvent(deUpdateRecord, 0);
}

// Values go to fields by position. An empty Variant skips its field, while a null one is written;
// surplus values are ignored, and fields beyond the list keep what they have.
void TDataSet::SetFields(const std::vector<Variant>& values)
{
    int n = std::min(static_cast<int>(values.size()), fields_->Count());
    for (int i = 0; i < n; ++i)
        if (!values[i].IsEmpty())
            fields_->Fields(i)->SetAsVariant(values[i]);
}

void TDataSet::ClearFields()
{
    if (!IsEditState(state_))
        DatabaseError(DBConsts::SNotEditing);
    DataEvent(deCheckBrowseMode, 0);
    TRecordBuffer buffer = ActiveBuffer();
    TBookmarkStr bookmark(static_cast<std::size_t>(std::max(bookmarkSize_, 0)), '\0');
    // The flag and bookmark live in the same buffer as the data. They are saved and written back
    // around InitRecordBuffer, so the cleared row still stands for the same record.
    TBookmarkFlag flag = GetBookmarkFlag(buffer);
    if (bookmarkSize_ > 0)
        GetBookmarkData(buffer, bookmark.data());
    InitRecordBuffer(buffer);
    SetBookmarkFlag(buffer, flag);
    if (bookmarkSize_ > 0)
        SetBookmarkData(buffer, bookmark.data());
    ClearCalcFields(buffer);
    modified_ = true;
    DataEvent(deRecordChange, 0);
}

// Adds a record in one step, without showing it in insert state: the temporary state sends no
// event, and the values are not seen in the window until Resync.
void TDataSet::AddRecordValues(const std::vector<Variant>& values, bool append)
{
    BeginInsertAppend();
    if (!append)
        UpdateCursorPos();
    TRecordBuffer buffer = TempBuffer();
    InitRecord(buffer);
    // The values are written through the fields into the scratch buffer,
    // which stands in as the active one for that time.
    int savedActive = activeRecord_;
    activeRecord_ = recordCount_;
    {
        TDataSetState saved = SetTempState(dsInsert);
        TScopeExit restore([this, saved, savedActive] {
            // State and active row are put back before Resync, which uses the row to place the
            // record. This also runs when a value is refused or a required field is empty.
            RestoreState(saved);
            activeRecord_ = savedActive;
            Resync(TResyncMode());
        });
        SetFields(values);
        CheckRequiredFields();
        AppendBuffer(buffer, append);
    }
    if (AfterInsert)
        AfterInsert(this);
    DoAfterScroll();
}

// --- fields ------------------------------------------------------------------

void TDataSet::SetFieldDefs(TFieldDefs* value)
{
    fieldDefs_->Assign(value);
}

int TDataSet::FieldCount() const
{
    return fields_->Count();
}

TField* TDataSet::Fields(int index) const
{
    return fields_->Fields(index);
}

TField* TDataSet::FindField(const String& fieldName) const
{
    return fields_->FindField(fieldName);
}

TField* TDataSet::FieldByName(const String& fieldName) const
{
    TField* f = fields_->FindField(fieldName);
    if (!f)
        DatabaseErrorFmt(DBConsts::SFieldNotFound, fieldName);
    return f;
}

TField* TDataSet::FieldByNumber(int fieldNo) const
{
    return fields_->FieldByNumber(fieldNo);
}

// Splits the names at semicolons, trims them and skips empty parts: \"A; B;\" gives A and B. Found
// fields are added behind those already in the list, and an unknown name raises an error.
void TDataSet::GetFieldList(std::vector<TField*>& list, const String& fieldNames) const
{
    std::size_t pos = 0;
    while (pos <= fieldNames.size()) {
        std::size_t end = fieldNames.find(';', pos);
        if (end == String::npos)
            end = fieldNames.size();
        String name = Trim(fieldNames.substr(pos, end - pos));
        if (!name.empty())
            list.push_back(FieldByName(name));
        pos = end + 1;
    }
}

// Also works before any fields exist: the names then come from the field definitions, which are
// updated first.
void TDataSet::GetFieldNames(TStrings* list) const
{
    list->BeginUpdate();
    list->Clear();
    if (fields_->Count() > 0)
        for (int i = 0; i < fields_->Count(); ++i)
            list->Add(fields_->Fields(i)->FieldName());
    else {
        fieldDefs_->Update();
        for (int i = 0; i < fieldDefs_->Count(); ++i)
            list->Add(fieldDefs_->Items(i)->Name());
    }
    list->EndUpdate();
}

// One name gives the plain value; several names separated by semicolons give an array in the order
// of the names.
Variant TDataSet::FieldValues(const String& fieldNames) const
{
    if (fieldNames.find(';') == String::npos)
        return FieldByName(fieldNames)->AsVariant();
    std::vector<TField*> list;
    GetFieldList(list, fieldNames);
    std::vector<Variant> values;
    for (TField* f : list)
        values.push_back(f->AsVariant());
    return VarArrayOf(values);
}

void TDataSet::SetFieldValues(const String& fieldNames, const Variant& value)
{
    if (fieldNames.find(';') == String::npos) {
        FieldByName(fieldNames)->SetAsVariant(value);
        return;
    }
    std::vector<TField*> list;
    GetFieldList(list, fieldNames);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->SetAsVariant(value.GetElement({static_cast<int>(i)}));
}

// Makes a field for each definition whose type is known and has a field class; others are skipped
// without an error. Setting defaultFields_ is what lets DestroyFields remove them later.
void TDataSet::CreateFields()
{
    fieldDefs_->Update();
    for (int i = 0; i < fieldDefs_->Count(); ++i) {
        TFieldDef* def = fieldDefs_->Items(i);
        if (def->DataType() != ftUnknown && DefaultFieldClass(def->DataType()))
            def->CreateField(this);
    }
    defaultFields_ = true;
}

void TDataSet::DestroyFields()
{
    if (!defaultFields_)
        return;
    // Default fields belong to the data set; persistent ones to the form.
    for (int i = fields_->Count() - 1; i >= 0; --i) {
        TField* f = fields_->Fields(i);
        if (f->Owner() == this) {
            fields_->Remove(f);
            f->dataSet_ = nullptr;
            delete f;
        }
    }
    defaultFields_ = false;
}

// Ties data fields to their definitions and lays out the area for calculated and lookup fields. A
// data field without a definition is an error, an internally calculated one is let through.
// Unbinding sets the field numbers to 0 and the area size to 0, which also turns GetCalcFields
// off.
void TDataSet::BindFields(bool binding)
{
    calcFieldsSize_ = 0;
    for (int i = 0; i < fields_->Count(); ++i) {
        TField* f = fields_->Fields(i);
        if (!binding) {
            if (f->FieldKind() == fkData)
                f->SetFieldNo(0);
            continue;
        }
        if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
            int index = fieldDefs_->IndexOf(f->FieldName());
            if (index < 0) {
                if (f->FieldKind() == fkData)
                    DatabaseErrorFmt(DBConsts::SFieldNotFound, f->DisplayName());
            } else {
                TFieldDef* def = fieldDefs_->Items(index);
                if (f->FieldKind() == fkData) {
                    // The types must be equal, except that an integer field may stand for an
                    // auto-increment column.
                    if (def->DataType() != f->DataType() &&
                        !(f->InheritsFrom(TIntegerField::StaticClass()) && def->DataType() == ftAutoInc))
                        throw EDatabaseError(Format(DBConsts::SFieldTypeMismatch, f->DisplayName(),
                                                    FieldTypeName(f->DataType()), FieldTypeName(def->DataType())));
                    f->SetFieldNo(def->FieldNo());
                }
            }
        }
        if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
            f->SetFieldNo(0);
            f->SetOffset(calcFieldsSize_);
            // Each field takes one byte for its null mark and then its data. Sizes 4 and 8 give
            // offsets 0 and 5 and a total of 14 bytes.
            calcFieldsSize_ += f->DataSize() + 1;
        }
    }
}

bool TDataSet::ReadFieldValue(TField*, void*) const
{
    return false;
}

void TDataSet::WriteFieldValue(TField*, const void*) {}

TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode)
{
    return nullptr;
}

// Copies the text unchanged and returns its length without the terminator, though the terminator
// is copied too. Source and target may be the same or overlap.
int TDataSet::TranslateText(const char* source, char* dest, bool) const
{
    std::size_t n = std::strlen(source);
    if (source != dest)
        std::memmove(dest, source, n + 1);
    return static_cast<int>(n);
}

// Chooses the buffer for the current state, which is how the temporary states redirect fields to
// another record. Null means there is no record to read: an empty set in browse state, or a state
// not listed.
TRecordBuffer TDataSet::StateBuffer() const
{
    switch (state_) {
    case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsOldValue:
    case dsCurValue:
    case dsSetKey:
        return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
        return calcBuffer_;
    case dsFilter:
        return filterBuffer_;
    default:
        return nullptr;
    }
}

// Recalculates the calculated and lookup fields of one buffer. That buffer stands in for
// calcBuffer_ in the meantime, so the field reads and writes of the handler reach it; the old
// buffer and state return even if the handler throws.
void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (calcFieldsSize_ == 0 || !buffer)
        return;
    TDataSetState saved = SetTempState(dsCalcFields);
    TRecordBuffer savedCalc = calcBuffer_;
    calcBuffer_ = buffer;
    TScopeExit restore([this, saved, savedCalc] {
        calcBuffer_ = savedCalc;
        RestoreState(saved);
    });
    ClearCalcFields(buffer);
    // Lookups come before the handler, so OnCalcFields can use their results.
    CalculateLookups();
    if (OnCalcFields)
        OnCalcFields(this);
}

void TDataSet::CalculateLookups()
{
    for (int i = 0; i < fields_->Count(); ++i) {
        TField* f = fields_->Fields(i);
        TDataSet* source = f->LookupDataSet();
        if (!f->Lookup() || !source || !source->Active() || f->KeyFields().empty())
            continue;
        Variant key = FieldValues(f->KeyFields());
        // A null key has nothing to look up; the field stays as ClearCalcFields left it.
        if (key.IsNull())
            continue;
        f->SetAsVariant(source->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
    }
}

// Accepts the record when filtering is off, no handler is set, or the handler leaves accept alone.
// The filter text is not evaluated here.
bool TDataSet::FilterAccepts(TRecordBuffer buffer)
{
    if (!filtered_ || !OnFilterRecord)
        return true;
    TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedFilter = filterBuffer_;
    filterBuffer_ = buffer;
    bool accept = true;
    TScopeExit restore([this, saved, savedFilter] {
        filterBuffer_ = savedFilter;
        RestoreState(saved);
    });
    OnFilterRecord(this, accept);
    return accept;
}

// Returns false for null, when the mark byte at the field's offset is zero. A null target only
// asks whether there is a value; otherwise it needs room for DataSize() bytes.
bool TDataSet::ReadCalcField(const char* calcArea, const TField* field, void* buffer)
{
    const char* p = calcArea + field->Offset();
    if (!p[0])
        return false;
    if (buffer)
        std::memcpy(buffer, p + 1, static_cast<std::size_t>(field->DataSize()));
    return true;
}

// A null source stores null: the mark byte becomes 0 and the data bytes are zeroed, so no old
// value remains behind the mark.
void TDataSet::WriteCalcField(char* calcArea, const TField* field, const void* buffer)
{
    char* p = calcArea + field->Offset();
    p[0] = buffer ? 1 : 0;
    if (buffer)
        std::memcpy(p + 1, buffer, static_cast<std::size_t>(field->DataSize()));
    else
        std::memset(p + 1, 0, static_cast<std::size_t>(field->DataSize()));
}

// Raises an error unless the state allows writing this field. In key state only indexed data
// fields are allowed, and while calculating, data fields are refused. Read-only fields can still
// be written in key and filter state.
void TDataSet::CheckFieldWrite(TField* field) const
{
    switch (state_) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        DatabaseError(DBConsts::SNotEditing);
    }
    if (state_ == dsSetKey && (field->FieldKind() != fkData || !IsIndexField(field)))
        DatabaseErrorFmt(DBConsts::SNotIndexField, field->DisplayName());
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
        if (state_ == dsCalcFields && field->FieldKind() == fkData)
            DatabaseError(DBConsts::SNotEditing);
        if (field->ReadOnly() && state_ != dsSetKey && state_ != dsFilter)
            DatabaseErrorFmt(DBConsts::SFieldReadOnly, field->DisplayName());
    }
}

void TDataSet::NotifyFieldChanged(TField* field)
{
    // Writes made while calculating, filtering or entering a key are not changes to the record.
    // Without this test a value set in OnCalcFields would itself cause another calculation.
    if (state_ != dsSetKey && state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue &&
        state_ != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
}

// --- searching -----------------------------------------------------------------

bool TDataSet::Locate(const String&, const Variant&, TLocateOptions)
{
    return false;
}

Variant TDataSet::Lookup(const String&, const Variant&, const String&)
{
    return Variant::Null();
}

// Compares the current record with the wanted values, one for each field in order. If values is no
// array, the same value is used for all fields. A null or empty wanted value matches only a null
// field.
bool TDataSet::FieldValuesMatch(const std::vector<TField*>& fields, const Variant& values,
                                TLocateOptions options) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        Variant wanted = values.IsArray() ? values.GetElement({static_cast<int>(i) + VarArrayLowBound(values, 1)})
                                          : values;
        if (wanted.IsNull() || wanted.IsEmpty()) {
            if (!f->IsNull())
                return false;
            continue;
        }
        if (f->IsNull())
            return false;
        if (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString ||
            f->DataType() == ftMemo) {
            String have = f->AsString();
            String want = wanted.AsString();
            // Partial keys compare the last field as a prefix, as a key.
            if (options.Contains(loPartialKey) && i + 1 == fields.size() && have.size() > want.size())
                have.resize(want.size());
            DWORD flags = options.Contains(loCaseInsensitive) ? NORM_IGNORECASE : 0;
            // CompareStringA reports equality with CSTR_EQUAL, not with 0. A result of 0 means
            // that the call failed, and that counts as no match here.
            if (CompareStringA(LOCALE_USER_DEFAULT, flags, have.data(), static_cast<int>(have.size()), want.data(),
                               static_cast<int>(want.size())) != CSTR_EQUAL)
                return false;
        } else if (f->AsVariant() != wanted)
            return false;
    }
    return true;
}

// --- filters ---------------------------------------------------------------------

void TDataSet::SetFiltered(bool value)
{
    if (filtered_ == value)
        return;
    filtered_ = value;
    if (Active()) {
        // The pending edit is finished first; First then reads the window anew, since the set of
        // accepted records has changed.
        CheckBrowseMode();
        First();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions value)
{
    filterOptions_ = value;
}

// Only stores the text; unlike SetFiltered it does not read the window again.
void TDataSet::SetFilterText(const String& value)
{
    filterText_ = value;
}

// --- links ---------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source)
{
    dataSources_.push_back(source);
    UpdateBufferCount();
}

// With this source gone, the widest link may show fewer rows, so the window may shrink.
void TDataSet::RemoveDataSource(TDataSource* source)
{
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
    UpdateBufferCount();
}

// Calls nest: two calls need two EnableControls before the links hear anything. Only the outermost
// call notes the state for later comparison.
void TDataSet::DisableControls()
{
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ != 0)
        return;
    // The links get at most two events for all that happened meanwhile: one if the state differs
    // from the noted one, and one for the data or layout if the set was open before and still is.
    if (disableState_ != state_)
        DataEvent(deUpdateState, 0);
    if (disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(enableEvent_, 0);
}

void TDataSet::DataEvent(TDataEvent event, NativeInt info)
{
    switch (event) {
    case deFieldChange: {
        TField* f = reinterpret_cast<TField*>(info);
        // Done before the test for disabled controls, so modified_, the calculated fields and the
        // field's own Change work the same while the links are silent.
        if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc)
            modified_ = true;
        // Calculated fields are renewed before Change is called, so code running there reads
        // values that fit the new data.
        if (state_ != dsSetKey && calcFieldsSize_ > 0 && autoCalcFields_ && f->FieldKind() == fkData)
            GetCalcFields(ActiveBuffer());
        f->Change();
        break;
    }
    case dePropertyChange:
        fieldDefs_->SetUpdated(false);
        break;
    default:
        break;
    }
    if (ControlsDisabled()) {
        // The links hear of it once, when controls are enabled again.
        if (event == deLayoutChange)
            enableEvent_ = deLayoutChange;
        return;
    }
    // Works on a copy, because a source may be added or removed while it handles the event.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources)
        s->DataEvent(event, info);
}

// Follows the chain from the source to its data set and on to the source that set depends on,
// until it reaches this set or the chain ends. A true result means that linking to the source
// would close a circle.
bool TDataSet::IsLinkedTo(TDataSource* dataSource) const
{
    while (dataSource && dataSource->DataSet()) {
        if (dataSource->DataSet() == this)
            return true;
        dataSource = dataSource->DataSet()->DataSourceOf();
    }
    return false;
}

// Passes on only fields owned by root; the default fields made for an open set belong to the data
// set and are left out when root is the form.
void TDataSet::GetChildren(TGetChildProc proc, TComponent* root)
{
    for (int i = 0; i < fields_->Count(); ++i) {
        TField* f = fields_->Fields(i);
        if (f->Owner() == root)
            proc(f);
    }
}
