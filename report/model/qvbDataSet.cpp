/*
 * Steps report data sets through their rows and keeps the list in which they are found by name. A
 * data set joins the list when constructed and leaves it when destroyed. A row loop calls First,
 * tests Eof before each row and calls Next after it; these methods share the record number and an
 * end flag, and events let the application move its own data and decide where it ends. The user
 * data set takes its values from events too, while the database base class adds field lists for
 * its descendants.
 */
#include "report/model/qvbDataSet.h"

#include <algorithm>

#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"

// Global list ---------------------------------------------------------------------

namespace {
// Holds the list's lock for a scope.
struct TListLock {
    explicit TListLock(TqvbGlobalDataSetList& list) : list(list) { list.Lock(); }
    ~TListLock() { list.Unlock(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;
    TqvbGlobalDataSetList& list;
};
} // namespace

namespace {
// Data sets made by static constructors come before the unit starts; those
// of other statics may still be freed after it stops: they find no list and
// have nothing to leave.
constinit TUnitOwned<TqvbGlobalDataSetList> globalDataSets([] { return new TqvbGlobalDataSetList; });

const TUnitRegistration dataSetListUnit("qvbClass", urReport, [] { globalDataSets.Start(); },
                                        [] { globalDataSets.Stop(); });
} // namespace

TqvbGlobalDataSetList* qvbGlobalDataSets()
{
    return globalDataSets.Get();
}

void TqvbGlobalDataSetList::Add(TqvbDataSet* ds)
{
    TListLock guard(*this);
    list_.push_back(ds);
}

void TqvbGlobalDataSetList::Remove(TqvbDataSet* ds)
{
    TListLock guard(*this);
    // Takes out each entry for this data set; one that is not listed changes nothing.
    list_.erase(std::remove(list_.begin(), list_.end(), ds), list_.end());
}

int TqvbGlobalDataSetList::Count()
{
    TListLock guard(*this);
    return static_cast<int>(list_.size());
}

TqvbDataSet* TqvbGlobalDataSetList::Find(TqvbDataSet* current, const String& name, TqvbReport* report)
{
    // An empty name means no data set, so it gives null even when current is set. Without a report
    // there is no search and current stays.
    if (name.empty())
        return nullptr;
    if (!report)
        return current;
    TListLock guard(*this);
    for (TqvbDataSet* ds : list_) {
        if (AnsiCompareText(ds->UserName(), name) != 0)
            continue;
        // A data set owned by another report is hidden from this one, and the search goes on, so a
        // later one of the same name can still match. One with no owner, or an owner that is not a
        // report, is open to every report.
        auto* ownerReport = dynamic_cast<TqvbReport*>(ds->Owner());
        if (ownerReport && ownerReport != report)
            continue;
        return ds;
    }
    return current;
}

// TqvbDataSet -----------------------------------------------------------------------

TqvbDataSet::TqvbDataSet(TComponent* owner) : TqvbDialogComponent(owner)
{
    // The data set is listed before it has a user name. That does no harm to a search, as Find
    // turns empty names away.
    if (TqvbGlobalDataSetList* list = qvbGlobalDataSets())
        list->Add(this);
}

TqvbDataSet::~TqvbDataSet()
{
    if (TqvbGlobalDataSetList* list = qvbGlobalDataSets())
        list->Remove(this);
}

void TqvbDataSet::SetUserName(const String& value)
{
    // Trimming serves the test only; the name is stored with its outer blanks.
    if (Trim(value).empty())
        throw EPropertyError(GetText("prInvProp"));
    userName_ = value;
}

void TqvbDataSet::SetName(const String& newName)
{
    // The user name follows only a rename that took place: a refused name
    // or a change of letter case alone leaves it on the component's name.
    const bool follows = userName_.empty() || userName_ == Name();
    // Whether the user name follows is settled before this call, because the call changes Name().
    // With both names "Orders", a rename changes both; with a user name of "Sales", only the
    // component name changes.
    TqvbDialogComponent::SetName(newName);
    // An empty component name is not passed on, as SetUserName would raise an error.
    if (follows && !Name().empty())
        SetUserName(Name());
}

void TqvbDataSet::Open()
{
    if (OnOpen)
        OnOpen(this);
}

void TqvbDataSet::Close()
{
    if (OnClose)
        OnClose(this);
}

void TqvbDataSet::First()
{
    // The position is reset before the event, so a handler already sees record 0.
    recNo_ = 0;
    endFlag_ = false;
    if (OnFirst)
        OnFirst(this);
}

void TqvbDataSet::Next()
{
    endFlag_ = false;
    ++recNo_;
    // With a count of 3, records run 0, 1, 2. The next step reaches 3, goes back to 2 and sets the
    // end flag, so RecNo stays on the last row. OnNext is not called for that step.
    if (rangeEnd_ == reCount && recNo_ >= rangeEndCount_) {
        recNo_ = rangeEndCount_ - 1;
        endFlag_ = true;
        return;
    }
    if (OnNext)
        OnNext(this);
}

void TqvbDataSet::Prior()
{
    --recNo_;
    if (OnPrior)
        OnPrior(this);
}

bool TqvbDataSet::Eof()
{
    bool result = false;
    // The flag is needed because Next puts the record number back below the count, and the
    // comparison alone would then report more rows. A count of 0 is at its end at once.
    if (rangeEnd_ == reCount)
        result = recNo_ >= rangeEndCount_ || endFlag_;
    // The handler gets the answer so far and has the last word. Without a handler, a range that
    // does not end by count never ends here, so a descendant must override this method.
    if (OnCheckEOF)
        OnCheckEOF(this, result);
    return result;
}

// The count is known only for a range that starts at the first record and ends by count; 0
// otherwise does not mean there are no rows.
int TqvbDataSet::RecordCount() { return rangeBegin_ == rbFirst && rangeEnd_ == reCount ? rangeEndCount_ : 0; }

void TqvbDataSet::GetFieldList(TStrings* list) { list->Clear(); }

bool TqvbDataSet::HasField(const String& name)
{
    // Asks through the virtual GetFieldList, so a descendant's own fields are found without
    // overriding this method.
    TStringList list;
    GetFieldList(&list);
    return list.IndexOf(name) >= 0;
}

void TqvbDataSet::Publish(TPublisher& p)
{
    using D = TqvbDataSet;
    p.Property("Enabled", &D::Enabled, &D::SetEnabled).Default(true);
    p.Property("RangeBegin", &D::RangeBegin, &D::SetRangeBegin).Default(rbFirst);
    p.Property("RangeEnd", &D::RangeEnd, &D::SetRangeEnd).Default(reLast);
    p.Property("RangeEndCount", &D::RangeEndCount, &D::SetRangeEndCount).Default(0);
    p.Property("UserName", &D::UserName, &D::SetUserName);
    p.Property("OnCheckEOF", &D::OnCheckEOF, &D::OnCheckEOF);
    p.Property("OnFirst", &D::OnFirst, &D::OnFirst);
    p.Property("OnNext", &D::OnNext, &D::OnNext);
    p.Property("OnPrior", &D::OnPrior, &D::OnPrior);
}

// TqvbUserDataSet -------------------------------------------------------------------

TqvbUserDataSet::TqvbUserDataSet(TComponent* owner) : TqvbDataSet(owner), fields_(new TStringList()) {}

TqvbUserDataSet::~TqvbUserDataSet() { delete fields_; }

TStrings* TqvbUserDataSet::Fields() const { return fields_; }

void TqvbUserDataSet::SetFields(TStrings* value) { fields_->Assign(value); }

Variant TqvbUserDataSet::GetValue(const String& field)
{
    Variant value = Variant::Null();
    if (OnGetValue)
        OnGetValue(field, value);
    // Both handlers may be set. The second receives the first one's value and can keep or replace
    // it.
    if (OnNewGetValue)
        OnNewGetValue(this, field, value);
    return value;
}

WideString TqvbUserDataSet::GetDisplayText(const String& field)
{
    WideString result;
    if (OnGetValue) {
        Variant value = Variant::Null();
        OnGetValue(field, value);
        result = value.IsNull() ? WideString() : value.AsWideString();
    }
    // Unlike in GetValue, this handler starts from Null, and its result replaces the first one's
    // text: if it leaves the value Null, the text is empty.
    if (OnNewGetValue) {
        Variant value = Variant::Null();
        OnNewGetValue(this, field, value);
        result = value.IsNull() ? WideString() : value.AsWideString();
    }
    return result;
}

// Counts the names listed in Fields; the value handlers are not asked.
int TqvbUserDataSet::FieldsCount() { return fields_->Count(); }

void TqvbUserDataSet::GetFieldList(TStrings* list) { list->Assign(fields_); }

void TqvbUserDataSet::Publish(TPublisher& p)
{
    using D = TqvbUserDataSet;
    p.Property("Fields", &D::Fields, &D::SetFields);
    p.Property("OnGetValue", &D::OnGetValue, &D::OnGetValue);
    p.Property("OnNewGetValue", &D::OnNewGetValue, &D::OnNewGetValue);
}

// TqvbCustomDBDataSet ------------------------------------------------------------------

TqvbCustomDBDataSet::TqvbCustomDBDataSet(TComponent* owner)
    : TqvbDataSet(owner), fieldList_(new TStringList()), fieldAliases_(new TStringList())
{
    fieldList_->SetSorted(true);
    // In string lists of this kind, duplicates are ignored only while the list is sorted, so both
    // settings belong together.
    fieldList_->SetDuplicates(dupIgnore);
}

TqvbCustomDBDataSet::~TqvbCustomDBDataSet()
{
    delete fieldList_;
    delete fieldAliases_;
}

TStrings* TqvbCustomDBDataSet::FieldAliases() const { return fieldAliases_; }

void TqvbCustomDBDataSet::SetFieldAliases(TStrings* value) { fieldAliases_->Assign(value); }

int TqvbCustomDBDataSet::FieldsCount()
{
    // Counts what GetFieldList reports; the inherited version clears the list, so the result is 0
    // until a descendant overrides it.
    TStringList list;
    GetFieldList(&list);
    return list.Count();
}

void TqvbCustomDBDataSet::Publish(TPublisher& p)
{
    using D = TqvbCustomDBDataSet;
    // The data source switches and the open and close events exist in the base class but are
    // published only from here down.
    p.Property("CloseDataSource", &D::CloseDataSource, &D::SetCloseDataSource).Default(false);
    p.Property("FieldAliases", &D::FieldAliases, &D::SetFieldAliases);
    p.Property("OpenDataSource", &D::OpenDataSource, &D::SetOpenDataSource).Default(true);
    p.Property("OnClose", &D::OnClose, &D::OnClose);
    p.Property("OnOpen", &D::OnOpen, &D::OnOpen);
}
