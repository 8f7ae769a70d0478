#pragma once
// Data sources connect a data set to the objects that show or follow it:
// data links (controls, detail data sets). A source forwards the data set's
// events to its links and tells them when the state changes.
#include <vector>

#include "DBTypes.h"
#include "classlib/core/Component.h"

class TDataSet;
class TDataSource;
class TField;

using TDataChangeEvent = TMethod<void(TObject* Sender, TField* Field)>;

// One follower of a data source. ActiveRecord indexes the link's window of
// BufferCount records within the data set's cache.
class TDataLink : public TPersistent {
    XMLT_CLASS(TDataLink, TPersistent)

    TDataLink();
    ~TDataLink() override;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    // The data source is enabled and its data set open.
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int value);
    int RecordCount() const;
    // Puts the data set into edit state for the link; false when it cannot.
    bool Edit();
    // Asks the link to write its pending edit (UpdateData), once.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, NativeInt info);
    void UpdateState();
    void UpdateRange();
    void SetActive(bool value);
    void SetEditing(bool value);

    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
};

class TDataSource : public TComponent {
    XMLT_CLASS(TDataSource, TComponent)

    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Controls may put the data set into edit state on their own.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool value) { autoEdit_ = value; }
    // The data set's state while enabled, else dsInactive.
    TDataSetState State() const { return state_; }
    void Edit();
    bool IsLinkedTo(TDataSet* dataSet) const;
    int LinkCount() const { return static_cast<int>(links_.size()); }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, NativeInt info);
    void UpdateState();
    void SetState(TDataSetState value);
    void NotifyLinks(TDataEvent event, NativeInt info);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> links_;
};

// The link of a detail data set to its master: it knows the master fields
// named in FieldNames and tells the detail when the master's record
// changes (OnMasterChange) or the link goes inactive (OnMasterDisable).
class TMasterDataLink : public TDataLink {
    XMLT_CLASS(TMasterDataLink, TDataLink)

    explicit TMasterDataLink(TDataSet* dataSet);

    // The detail data set.
    TDataSet* DataSet() const { return detail_; }
    const String& FieldNames() const { return fieldNames_; }
    void SetFieldNames(const String& value);
    // The master fields, in the order of FieldNames (empty while inactive).
    const std::vector<TField*>& Fields() const { return fields_; }

    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

private:
    TDataSet* detail_;
    String fieldNames_;
    std::vector<TField*> fields_;
};
