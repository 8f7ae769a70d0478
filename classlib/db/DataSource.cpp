/*
 * Carries the events of a data set to the controls and detail data sets that show it. An event
 * enters TDataSource::DataEvent, is passed on to the attached links and then raised as the
 * source's own event; TDataLink::DataEvent turns it into hook calls that descendants override.
 * State travels the same way: the source mirrors the data set's state, and links derive their
 * active and editing flags from it. Each link also keeps a window into the data set's record
 * cache, and TMasterDataLink uses the hooks to make a detail follow its master's fields.
 */
#include "DataSource.h"

#include <algorithm>

#include "DBConsts.h"
#include "DataSet.h"
#include "Fields.h"
#include "classlib/core/Scoped.h"

// --- TDataLink ----------------------------------------------------------------

TDataLink::TDataLink() = default;

// Detaches from the source so that its list keeps no pointer to this link. Virtual calls made from
// here reach TDataLink's own versions, since the descendant part is already destroyed.
TDataLink::~TDataLink()
{
    SetDataSource(nullptr);
}

TDataSet* TDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

// The member dataSource_ is not assigned here: RemoveLink clears it and AddLink sets it, so the
// pointer and the source's list change together.
void TDataLink::SetDataSource(TDataSource* value)
{
    if (value == dataSource_)
        return;
    if (dataSource_)
        dataSource_->RemoveLink(this);
    if (value)
        value->AddLink(this);
}

void TDataLink::SetReadOnly(bool value)
{
    if (readOnly_ == value)
        return;
    readOnly_ = value;
    // Editing depends on the read-only flag, so setting it during an edit turns editing_ off at
    // once.
    UpdateState();
}

void TDataLink::SetBufferCount(int value)
{
    if (value < 1)
        value = 1;
    if (bufferCount_ == value)
        return;
    bufferCount_ = value;
    // The data set adjusts its cache first, because UpdateRange places the window from the data
    // set's BufferCount.
    if (TDataSet* ds = DataSet())
        ds->UpdateBufferCount();
    if (active_)
        UpdateRange();
}

int TDataLink::ActiveRecord() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return 0;
    // Converts a cache index into a row of this link's window: cache record 7 with firstRecord_ 3
    // is row 4. SetActiveRecord does the reverse.
    return ds->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int value)
{
    if (TDataSet* ds = DataSet())
        ds->SetActiveRecord(value + firstRecord_);
}

int TDataLink::RecordCount() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return 0;
    // The window may reach past the cached records: 5 rows starting at 3 with 6 records cached
    // give 3.
    return std::min(bufferCount_, ds->CachedRecordCount() - firstRecord_);
}

// Keeps the link's window over the cache so that it contains the active
// record and starts as early as the cache allows.
void TDataLink::UpdateRange()
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    int active = ds->ActiveRecord();
    // With 10 buffers, a window of 5 and active record 7, the start may lie from 3 to 5: a start
    // of 0 moves to 3, 6 moves to 5, and 4 stays, so rows don't shift needlessly.
    int lowest = std::max(0, active - bufferCount_ + 1);
    int highest = std::max(0, std::min(active, ds->BufferCount() - bufferCount_));
    // std::clamp requires its low bound not to exceed the high one, hence the inner max.
    firstRecord_ = std::clamp(firstRecord_, lowest, std::max(lowest, highest));
}

bool TDataLink::Edit()
{
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    // The source may decline to start an edit, so the answer is the flag that state notifications
    // maintain, not the outcome of the call.
    return editing_;
}

void TDataLink::UpdateRecord()
{
    if (updating_)
        return;
    // While set, the flag stops nested calls and makes DataEvent drop field and record changes, so
    // values being written don't come back as RecordChanged. The scope exit resets it even when
    // UpdateData raises.
    updating_ = true;
    TScopeExit cleanup([&] { updating_ = false; });
    UpdateData();
}

void TDataLink::SetActive(bool value)
{
    if (active_ == value)
        return;
    active_ = value;
    // The window is placed before ActiveChanged, so the hook already sees valid row numbers.
    if (value)
        UpdateRange();
    else
        firstRecord_ = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool value)
{
    if (editing_ == value)
        return;
    editing_ = value;
    EditingChanged();
}

void TDataLink::UpdateState()
{
    SetActive(dataSource_ && dataSource_->State() != dsInactive);
    SetEditing(dataSource_ && IsEditState(dataSource_->State()) && !readOnly_);
}

void TDataLink::DataEvent(TDataEvent event, NativeInt info)
{
    // Handled ahead of the active_ test, because this is the event that makes an inactive link
    // active.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
        UpdateRange();
        DataSetChanged();
        break;
    case deDataSetScroll:
        UpdateRange();
        DataSetScrolled(static_cast<int>(info));
        break;
    case deLayoutChange:
        UpdateRange();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    default:
        break;
    }
}

// --- TDataSource ---------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource()
{
    Destroying();
    // Each pass shortens links_, since SetDataSource(nullptr) leads back to RemoveLink.
    while (!links_.empty())
        links_.back()->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::Publish(TPublisher& p)
{
    p.Property("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true);
    p.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    p.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
    p.Property("OnStateChange", &TDataSource::OnStateChange);
    p.Property("OnDataChange", &TDataSource::OnDataChange);
    p.Property("OnUpdateData", &TDataSource::OnUpdateData);
}

void TDataSource::SetDataSet(TDataSet* value)
{
    if (value == dataSet_)
        return;
    // Tested before anything changes, so a refused data set leaves the present connection in
    // place. A cycle arises when the data set takes its master records, directly or through
    // further masters, from this source.
    if (value && value->IsLinkedTo(this))
        DatabaseError(DBConsts::SCircularDataLink);
    if (dataSet_) {
        dataSet_->RemoveDataSource(this);
        dataSet_->RemoveFreeNotification(this);
    }
    dataSet_ = value;
    if (dataSet_) {
        dataSet_->FreeNotification(this);
        dataSet_->AddDataSource(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool value)
{
    enabled_ = value;
    UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Drops the pointer when the data set is freed; SetDataSet asked for this notice through
    // FreeNotification.
    if (operation == opRemove && component == dataSet_)
        SetDataSet(nullptr);
}

void TDataSource::Edit()
{
    // No null test is needed: UpdateState yields dsInactive without a data set, so dsBrowse
    // implies there is one.
    if (autoEdit_ && state_ == dsBrowse)
        dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const
{
    return dataSet && dataSet->IsLinkedTo(const_cast<TDataSource*>(this));
}

void TDataSource::AddLink(TDataLink* link)
{
    links_.push_back(link);
    link->dataSource_ = this;
    // The cache is brought up to the new link's needs before UpdateState can activate the link and
    // place its window.
    if (dataSet_)
        dataSet_->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveLink(TDataLink* link)
{
    // Cleared first, so that UpdateState finds no source and switches the link to inactive and not
    // editing.
    link->dataSource_ = nullptr;
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    link->UpdateState();
    if (dataSet_)
        dataSet_->UpdateBufferCount();
}

void TDataSource::NotifyLinks(TDataEvent event, NativeInt info)
{
    // A link may leave or join while it is told (a detail closing).
    std::vector<TDataLink*> links = links_;
    // Walks the copy but looks each link up in the live list, comparing pointers alone, so one
    // that has left is skipped without being touched. Links that join meanwhile miss this event.
    for (TDataLink* l : links)
        if (std::find(links_.begin(), links_.end(), l) != links_.end())
            l->DataEvent(event, info);
}

void TDataSource::UpdateState()
{
    SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    TDataSetState prior = state_;
    // Stored before the links are told, because they read State() back instead of using the
    // event's info.
    state_ = value;
    NotifyLinks(deUpdateState, prior);
    if (ComponentState().Contains(csDestroying))
        return;
    if (OnStateChange)
        OnStateChange(this);
    // Leaving the inactive state also counts as a data change, with a null field standing for the
    // whole record.
    if (prior == dsInactive && OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, NativeInt info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive)
        return;
    // Links go first, so by the time OnUpdateData fires they have had their turn to write pending
    // edits.
    NotifyLinks(event, info);
    switch (event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

// --- TMasterDataLink ---------------------------------------------------------------

TMasterDataLink::TMasterDataLink(TDataSet* dataSet) : detail_(dataSet) {}

void TMasterDataLink::SetFieldNames(const String& value)
{
    if (fieldNames_ == value)
        return;
    fieldNames_ = value;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged()
{
    fields_.clear();
    if (Active()) {
        // GetFieldList raises on an unknown name; the guard then empties the list so no partial
        // set of master fields remains. Dismiss keeps a complete one.
        TScopeExit clearOnError([this] { fields_.clear(); });
        DataSource()->DataSet()->GetFieldList(fields_, fieldNames_);
        clearOnError.Dismiss();
    }
    if (detail_->ComponentState().Contains(csDestroying))
        return;
    // An active master with no field names counts as disabled, just like a closed one.
    if (Active() && !fields_.empty()) {
        if (OnMasterChange)
            OnMasterChange(this);
    } else if (OnMasterDisable)
        OnMasterDisable(this);
}

// A detail being edited is posted before its master moves on.
void TMasterDataLink::CheckBrowseMode()
{
    if (detail_->Active())
        detail_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged()
{
    // Resolves the names again, as a layout change may alter which field objects they stand for.
    ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* field)
{
    if (DataSource()->State() == dsSetKey || !Active() || fields_.empty())
        return;
    // A null field means the whole record changed and passes. With names "A;B", a change to C is
    // ignored, so the detail isn't repositioned for unrelated edits.
    if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end())
        return;
    if (OnMasterChange)
        OnMasterChange(this);
}
