#pragma once
// Report data sets: the abstract row source that data bands iterate, with
// its range and end-of-data rules; the event-driven user data set whose rows
// the application answers; the bases of data sets over database tables and
// of their connections; and
// the process-wide list in which reports find data sets by user name.
#include <memory>
#include <vector>
#include "classlib/core/SyncObjs.h"
#include "classlib/core/Variant.h"
#include "report/model/qvbClass.h"

class TStrings;
class TStringList;

XMLT_ENUM(TqvbRangeBegin, rbFirst, rbCurrent)
XMLT_ENUM(TqvbRangeEnd, reLast, reCurrent, reCount)
XMLT_ENUM(TqvbFieldType, fftNumeric, fftString, fftBoolean)

using TqvbCheckEOFEvent = TMethod<void(TObject* Sender, bool& Eof)>;
using TqvbGetValueEvent = TMethod<void(const String& VarName, Variant& Value)>;
using TqvbNewGetValueEvent = TMethod<void(TObject* Sender, const String& VarName, Variant& Value)>;

class TqvbDataSet : public TqvbDialogComponent {
    XMLT_CLASS(TqvbDataSet, TqvbDialogComponent)

    explicit TqvbDataSet(TComponent* owner);
    ~TqvbDataSet() override;

    bool CloseDataSource() const { return closeDataSource_; }
    void SetCloseDataSource(bool value) { closeDataSource_ = value; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    bool OpenDataSource() const { return openDataSource_; }
    void SetOpenDataSource(bool value) { openDataSource_ = value; }
    TqvbRangeBegin RangeBegin() const { return rangeBegin_; }
    void SetRangeBegin(TqvbRangeBegin value) { rangeBegin_ = value; }
    TqvbRangeEnd RangeEnd() const { return rangeEnd_; }
    void SetRangeEnd(TqvbRangeEnd value) { rangeEnd_ = value; }
    int RangeEndCount() const { return rangeEndCount_; }
    void SetRangeEndCount(int value) { rangeEndCount_ = value; }
    TqvbReport* Report() const { return report_; }
    void SetReport(TqvbReport* value) { report_ = value; }
    const String& UserName() const { return userName_; }
    // A name that is blank after trimming raises "prInvProp".
    virtual void SetUserName(const String& value);
    int RecNo() const { return recNo_; }
    void SetRecNo(int value) { recNo_ = value; }

    TqvbCheckEOFEvent OnCheckEOF;
    TNotifyEvent OnFirst, OnNext, OnPrior, OnOpen, OnClose;

    virtual WideString GetDisplayText(const String&) { return WideString(); }
    virtual int GetDisplayWidth(const String&) { return 10; }
    virtual TqvbFieldType GetFieldType(const String&) { return fftNumeric; }
    virtual Variant GetValue(const String&) { return Variant::Null(); }
    virtual void PrepareForReport() {}
    virtual void ReleaseAfterReport() {}
    virtual void Open();
    virtual void Close();
    virtual void First();
    virtual void Next();
    virtual void Prior();
    virtual bool Eof();
    virtual int FieldsCount() { return 0; }
    virtual bool IsBlobField(const String&) { return false; }
    virtual int RecordCount();
    virtual void CopyBlobTo(const String&, TObject*) {}
    virtual void GetFieldList(TStrings* list);
    bool HasField(const String& name);

    // The user name follows the component name until set otherwise.
    void SetName(const String& newName) override;

    XMLT_PUBLISHED;

private:
    bool closeDataSource_ = false;
    bool enabled_ = true;
    bool endFlag_ = false;
    bool openDataSource_ = true;
    TqvbRangeBegin rangeBegin_ = rbFirst;
    TqvbRangeEnd rangeEnd_ = reLast;
    int rangeEndCount_ = 0;
    TqvbReport* report_ = nullptr;
    String userName_;
    int recNo_ = 0;
};

class TqvbUserDataSet : public TqvbDataSet {
    XMLT_CLASS(TqvbUserDataSet, TqvbDataSet)

    explicit TqvbUserDataSet(TComponent* owner);
    ~TqvbUserDataSet() override;

    TStrings* Fields() const;
    void SetFields(TStrings* value);
    TqvbGetValueEvent OnGetValue;
    TqvbNewGetValueEvent OnNewGetValue;

    WideString GetDisplayText(const String& field) override;
    Variant GetValue(const String& field) override;
    int FieldsCount() override;
    void GetFieldList(TStrings* list) override;

    XMLT_PUBLISHED;

private:
    TStringList* fields_;
};

class TqvbCustomDBDataSet : public TqvbDataSet {
    XMLT_CLASS(TqvbCustomDBDataSet, TqvbDataSet)

    explicit TqvbCustomDBDataSet(TComponent* owner);
    ~TqvbCustomDBDataSet() override;

    TStrings* FieldAliases() const;
    void SetFieldAliases(TStrings* value);
    int FieldsCount() override;

    XMLT_PUBLISHED;

protected:
    // The names of the fields of the database data set a descendant wraps,
    // sorted and without duplicates; the descendant fills it when it opens.
    TStringList* FieldList() const { return fieldList_; }

private:
    TStringList* fieldList_;
    TStringList* fieldAliases_;
};

// Base of connection components that database data sets use. Its
// operations are placeholders a connection overrides: the base connects
// to nothing and knows no database.
class TqvbCustomDatabase : public TqvbDialogComponent {
    XMLT_CLASS(TqvbCustomDatabase, TqvbDialogComponent)

    explicit TqvbCustomDatabase(TComponent* owner) : TqvbDialogComponent(owner) {}

    virtual void SetConnected(bool) {}
    virtual void SetDatabaseName(const String&) {}
    virtual void SetLoginPrompt(bool) {}
    virtual void SetParams(TStrings*) {}
    virtual bool Connected() const { return false; }
    virtual String DatabaseName() const { return String(); }
    virtual bool LoginPrompt() const { return false; }
    virtual TStrings* Params() const { return nullptr; }
    virtual WideString ToString() const { return WideString(); }
    virtual void FromString(const WideString&) {}
    virtual void SetLogin(const String&, const String&) {}
};

// Every report data set of the process, under its own lock; once the
// section is freed, Lock and Unlock do nothing.
class TqvbGlobalDataSetList {
public:
    ~TqvbGlobalDataSetList() { FreeSection(); }
    void Lock()
    {
        if (section_)
            section_->Enter();
    }
    void Unlock()
    {
        if (section_)
            section_->Leave();
    }
    // Frees the section; the list then works unguarded.
    void FreeSection() { section_.reset(); }
    void Add(TqvbDataSet* ds);
    void Remove(TqvbDataSet* ds);
    // The first data set named name (locale, ignoring case) that is not
    // owned by a report other than report; current when none.
    TqvbDataSet* Find(TqvbDataSet* current, const String& name, TqvbReport* report);
    int Count();

private:
    std::unique_ptr<TCriticalSection> section_ = std::make_unique<TCriticalSection>();
    std::vector<TqvbDataSet*> list_;
};

// The process-wide list; nil once the report units are finalized.
TqvbGlobalDataSetList* qvbGlobalDataSets();
