#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "tests/common/ChildRun.h"
#include "report/model/qvbReport.h"

namespace {
class Rows : public TObject {
public:
    bool stopAtTwo = false;
    void CheckEof(TObject* sender, bool& eof)
    {
        if (stopAtTwo && static_cast<TqvbDataSet*>(sender)->RecNo() == 2)
            eof = true;
    }
    void Value(const String& name, Variant& v) { v = Variant(name + "1"); }
    void NewValue(TObject*, const String& name, Variant& v)
    {
        v = Variant(v.IsNull() ? String("none") : v.AsString() + "+" + name);
    }
};
} // namespace

TEST(ReportDataSet, CountedRangeVisitsEachRowOnce)
{
    for (int n : {0, 1, 3}) {
        TqvbUserDataSet ds(nullptr);
        ds.SetRangeEnd(reCount);
        ds.SetRangeEndCount(n);
        std::vector<int> seen;
        for (ds.First(); !ds.Eof(); ds.Next())
            seen.push_back(ds.RecNo());
        ASSERT_EQ(static_cast<int>(seen.size()), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(seen[i], i);
        if (n > 0) {
            EXPECT_EQ(ds.RecNo(), n - 1);
        }
        EXPECT_EQ(ds.RecordCount(), n);
    }
    TqvbUserDataSet ds(nullptr);
    ds.SetRangeEnd(reCount);
    ds.SetRangeEndCount(4);
    ds.SetRangeBegin(rbCurrent);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(ReportDataSet, EofEventDecides)
{
    Rows rows;
    rows.stopAtTwo = true;
    TqvbUserDataSet ds(nullptr);
    ds.OnCheckEOF = TqvbCheckEOFEvent(&rows, &Rows::CheckEof);
    int count = 0;
    for (ds.First(); !ds.Eof() && count < 10; ds.Next())
        ++count;
    EXPECT_EQ(count, 2);
}

TEST(ReportDataSet, ValuesComeFromBothEvents)
{
    Rows rows;
    TqvbUserDataSet ds(nullptr);
    EXPECT_TRUE(ds.GetValue("x").IsNull());
    ds.OnGetValue = TqvbGetValueEvent(&rows, &Rows::Value);
    EXPECT_EQ(ds.GetValue("x").AsString(), "x1");
    ds.OnNewGetValue = TqvbNewGetValueEvent(&rows, &Rows::NewValue);
    EXPECT_EQ(ds.GetValue("x").AsString(), "x1+x");
    EXPECT_EQ(ds.GetDisplayText("x"), L"none"); // the second event starts from Null again
}

TEST(ReportDataSet, UserNameFollowsTheNameUntilSet)
{
    TqvbUserDataSet ds(nullptr);
    ds.SetName("Data1");
    EXPECT_EQ(ds.UserName(), "Data1");
    ds.SetName("Data2");
    EXPECT_EQ(ds.UserName(), "Data2");
    ds.SetUserName("Клиенты");
    ds.SetName("Data3");
    EXPECT_EQ(ds.UserName(), "Клиенты");
    EXPECT_THROW(ds.SetUserName("   "), EPropertyError);
    EXPECT_EQ(ds.UserName(), "Клиенты");
}

// A rename the report refuses or ignores leaves the user name on the
// component's name, and it goes on following later renames.
TEST(ReportDataSet, UserNameStaysWithTheNameWhenARenameFails)
{
    TqvbReport report(nullptr);
    auto* other = new TqvbUserDataSet(&report);
    other->SetName("Taken");
    auto* ds = new TqvbUserDataSet(&report);
    ds->SetName("Rows");
    EXPECT_THROW(ds->SetName("Taken"), EComponentError);
    EXPECT_EQ(ds->Name(), "Rows");
    EXPECT_EQ(ds->UserName(), "Rows");
    ds->SetName("ROWS"); // a change of letter case alone is ignored
    EXPECT_EQ(ds->Name(), "Rows");
    EXPECT_EQ(ds->UserName(), "Rows");
    ds->SetName("Rows2");
    EXPECT_EQ(ds->UserName(), "Rows2");
}

TEST(ReportDataSet, GlobalLookupKeepsOtherReportsOut)
{
    TComponent form(nullptr);
    auto* a = new TqvbReport(nullptr);
    auto* b = new TqvbReport(nullptr);
    auto* ofA = new TqvbUserDataSet(a);
    ofA->SetUserName("OnlyA");
    auto* shared = new TqvbUserDataSet(&form);
    shared->SetUserName("Shared");
    EXPECT_EQ(a->FindDataSet(nullptr, "onlya"), ofA);
    EXPECT_EQ(b->FindDataSet(nullptr, "OnlyA"), nullptr);
    EXPECT_EQ(a->FindDataSet(nullptr, "Shared"), shared);
    EXPECT_EQ(b->FindDataSet(nullptr, "SHARED"), shared);

    // A data set the report lists leaves the list when it is freed.
    b->DataSets()->Add()->SetDataSet(shared);
    b->SetDataSet(shared);
    shared->Free();
    EXPECT_EQ(b->DataSets()->Count(), 0);
    EXPECT_EQ(b->DataSet(), nullptr);
    a->Free();
    b->Free();
}

// The list's lock keeps other threads out while it is held; once the
// section is freed (as at exit, with data sets still to go) it keeps no one
// out and the list still takes and lets go of data sets.
TEST(ReportDataSet, GlobalListLockDoesNothingOnceTheSectionIsGone)
{
    TqvbGlobalDataSetList list;
    std::atomic<bool> in{false};
    auto enter = [&list, &in] {
        list.Lock();
        in = true;
        list.Unlock();
    };
    list.Lock();
    {
        std::thread other(enter);
        for (int i = 0; i < 50 && !in; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(in) << "the live section keeps the other thread out";
        list.Unlock();
        other.join();
    }
    in = false;
    list.FreeSection();
    list.Lock();
    // With no section the other thread finishes although the lock is
    // "held": joining it must not wait for an unlock.
    std::thread(enter).join();
    EXPECT_TRUE(in) << "a freed section must not be entered";
    list.Unlock();

    TComponent owner(nullptr);
    auto* ds = new TqvbUserDataSet(&owner);
    ds->SetUserName("Late");
    list.Add(ds);
    EXPECT_EQ(list.Count(), 1);
    list.Remove(ds);
    EXPECT_EQ(list.Count(), 0);
}

namespace {
// A crash ends the child at once with its exception code as its exit code,
// rather than in the system's debugger, where the parent would wait for it.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }
} // namespace

// The process-wide list lives from its unit's start to its shut-down:
// stopped, the getter answers nil, a lookup finds nothing, and a data set
// freed or made then finds no list to leave or join; started again, the
// list takes data sets anew. Units stop for good only at a program's end,
// so the checks run in a child of this program that stops and starts them.
TEST(ReportDataSetListChild, DISABLED_GoesWithItsUnit)
{
    SetUnhandledExceptionFilter(&EndOnCrash);
    TqvbGlobalDataSetList* list = qvbGlobalDataSets();
    ASSERT_NE(list, nullptr);
    const int before = list->Count();
    auto* report = new TqvbReport(nullptr);
    auto* early = new TqvbUserDataSet(nullptr);
    early->SetUserName("Ранний");
    ASSERT_EQ(list->Count(), before + 1);
    ASSERT_EQ(report->FindDataSet(nullptr, "Ранний"), early);
    FinalizeUnits();
    EXPECT_EQ(qvbGlobalDataSets(), nullptr) << "the list outlived its unit's shut-down";
    EXPECT_EQ(report->FindDataSet(nullptr, "Ранний"), nullptr) << "found with no list to look in";
    early->Free(); // has no list to leave
    auto* late = new TqvbUserDataSet(nullptr);
    late->SetUserName("Поздний");
    EXPECT_EQ(qvbGlobalDataSets(), nullptr) << "a data set made after the shut-down made a list again";
    late->Free();
    InitializeUnits();
    list = qvbGlobalDataSets();
    ASSERT_NE(list, nullptr);
    const int restarted = list->Count();
    auto* again = new TqvbUserDataSet(nullptr);
    EXPECT_EQ(list->Count(), restarted + 1) << "started again, the list does not take data sets";
    again->Free();
    EXPECT_EQ(list->Count(), restarted);
    report->Free();
}

TEST(ReportDataSetList, IsFreedAtItsUnitsShutDown)
{
    const ChildRun child = RunSelfWithFilter("ReportDataSetListChild.*");
    ASSERT_TRUE(child.Started) << "error " << child.StartError;
    EXPECT_TRUE(child.Ended) << "the child did not end";
    EXPECT_EQ(child.ExitCode, 0u) << "the child's checks failed, or it did not end cleanly";
}

namespace {
// A connection that remembers whether it was asked to connect.
class TTestDatabase : public TqvbCustomDatabase {
public:
    explicit TTestDatabase(TComponent* owner) : TqvbCustomDatabase(owner) {}
    void SetConnected(bool value) override { connected_ = value; }
    bool Connected() const override { return connected_; }

private:
    bool connected_ = false;
};
} // namespace

// The base connects to nothing and knows nothing; a connection overrides
// what it has and is reached through the base.
TEST(ReportDatabase, BaseKnowsNothingAndConnectionsOverride)
{
    TqvbCustomDatabase base(nullptr);
    base.SetConnected(true);
    base.SetDatabaseName("ishd");
    base.SetLogin("user", "secret");
    base.FromString(L"Provider=none");
    EXPECT_FALSE(base.Connected());
    EXPECT_EQ(base.DatabaseName(), "");
    EXPECT_FALSE(base.LoginPrompt());
    EXPECT_EQ(base.Params(), nullptr);
    EXPECT_EQ(base.ToString(), L"");

    TTestDatabase own(nullptr);
    TqvbCustomDatabase* connection = &own;
    connection->SetConnected(true);
    EXPECT_TRUE(connection->Connected());
}
