// A run holds the report's objects: an expression or a script that frees,
// clears or reloads one of them during the run fails the run with a clear
// error, and the report stays whole.
#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "report/model/qvbBands.h"

struct RunningObjects : EngineFixture {};

TEST_F(RunningObjects, FreeingOrReplacingThemIsRefused)
{
    struct Case {
        const wchar_t* memo;   // text of a memo in the data band
        const char* script;    // the report's script, when not the empty one
    };
    const Case cases[] = {
        {L"[Report.Free]", ""},
        {L"[MasterData1.Free]", ""},
        {L"[RowMemo.Free]", ""},
        {L"[Page1.Free]", ""},
        {L"[Rows.Free]", ""},
        {L"[Engine.Free]", ""},
        {L"[Report.Clear]", ""},
        {L"[Report.LoadFromFile('x.qvb')]", ""},
        {L"x", "begin Report.Free; end."},
        {L"x", "begin MasterData1.Free; end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToString(c.memo) + " / " + c.script);
        ReportSetup s;
        s.SetRows(3, [](int i) { return std::map<String, Variant>{{"N", i + 1}}; });
        auto* m = s.AddBand<TqvbMasterData>("MasterData1", 100, 20);
        m->SetDataSet(s.ds);
        s.AddMemo(m, "RowMemo", c.memo);
        const String before = s.report->ScriptText()->Text();
        if (*c.script)
            s.report->ScriptText()->SetText(c.script);
        EXPECT_FALSE(s.Prepare());
        EXPECT_NE(s.report->ErrorList()->Text().find("нельзя"), String::npos) << s.report->ErrorList()->Text();
        // Everything is still there and a clean run works.
        ASSERT_NE(s.report->FindObject("MasterData1"), nullptr);
        ASSERT_NE(s.report->FindObject("RowMemo"), nullptr);
        static_cast<TqvbMemoView*>(s.report->FindObject("RowMemo"))->SetText(L"[Rows.\"N\"]");
        s.report->ScriptText()->SetText(before);
        EXPECT_TRUE(s.Prepare()) << s.report->ErrorList()->Text();
    }
}

namespace {
// Counts what the report asks of a data set around its runs.
class CountingDataSet : public TqvbUserDataSet {
    XMLT_CLASS(CountingDataSet, TqvbUserDataSet)
public:
    using TqvbUserDataSet::TqvbUserDataSet;
    int prepared = 0, released = 0;
    void PrepareForReport() override { ++prepared; }
    void ReleaseAfterReport() override { ++released; }
};
} // namespace

TEST_F(RunningObjects, DataSetsAreReleasedWhenARunFails)
{
    auto* counting = new CountingDataSet(report);
    counting->SetName("Counting");
    report->DataSets()->Add()->SetDataSet(counting);
    SetRows(2, [](int i) { return std::map<String, Variant>{{"N", i + 1}}; });
    auto* m = AddBand<TqvbMasterData>("MasterData1", 100, 20);
    m->SetDataSet(ds);
    TqvbMemoView* memo = AddMemo(m, "RowMemo", L"[1 div 0]");
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(counting->prepared, 1);
    EXPECT_EQ(counting->released, 1);
    memo->SetText(L"[Rows.\"N\"]");
    EXPECT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(counting->released, 2);
}

// Expressions and scripts of a damaged report that would exhaust the stack
// fail the run with the script engine's error: a bracketed expression
// nested 10,000 deep, a script that recurses without end.
TEST_F(RunningObjects, DeepExpressionsAndEndlessRecursionFailTheRun)
{
    String sum = "[(";
    for (int i = 0; i < 10000; ++i)
        sum += i ? "+(1" : "(1";
    sum += String(10000, ')') + ")]";
    SetRows(1, [](int i) { return std::map<String, Variant>{{"N", i + 1}}; });
    auto* m = AddBand<TqvbMasterData>("MasterData1", 100, 20);
    m->SetDataSet(ds);
    TqvbMemoView* memo = AddMemo(m, "RowMemo", StringToWide(sum).c_str());
    EXPECT_FALSE(Prepare());
    EXPECT_NE(report->ErrorList()->Text().find("Program nested too deeply"), String::npos);

    report->ScriptText()->SetText("function Deep(n: Integer): Integer; begin Result := Deep(n + 1); end;\r\nbegin end.");
    memo->SetText(L"[Deep(0)]");
    EXPECT_FALSE(Prepare());
    EXPECT_GT(report->ErrorList()->Count(), 0);
}
