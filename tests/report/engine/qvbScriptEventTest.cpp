// Script events during a run: which procedures run when, what they see,
// and the report's script routines IIF, Get and the aggregates.
#include "EngineFixture.h"
#include "classlib/core/Exceptions.h"
#include "report/model/qvbRes.h"
#include "script/kz_iinterpreter.h"

namespace {

// Tests share one report with a single data band and memo. Both pointers stay null until BuildList
// runs, so a test calls it before it names a handler on either of them.
struct ScriptEventTest : EngineFixture {
    TqvbMasterData* master = nullptr;
    TqvbMemoView* memo = nullptr;

    // Row i gets N = i + 1, so BuildList(3) yields 1, 2, 3 with a sum of 6; the totals expected
    // below follow from this. The memo prints N, which makes the page texts tell which rows were
    // printed.
    void BuildList(int rows)
    {
        SetRows(rows, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
        master->SetDataSet(ds);
        memo = AddMemo(master, "Memo1", L"[Rows.\"N\"]");
    }
};

// Every procedure appends its own letter to Log, so the finished string is the order of the calls.
// The main block empties Log and therefore has to run before Start, or the leading 'S' would be
// lost. MemoData also reads the field through Get, and the digit it adds shows which row was
// current at that moment.
const char* const LogScript =
    "var Log: String;\r\n"
    "procedure Start(Sender: TObject); begin Log := Log + 'S' end;\r\n"
    "procedure Stop(Sender: TObject); begin Log := Log + 'E' end;\r\n"
    "procedure PageBefore(Sender: TObject); begin Log := Log + 'P' end;\r\n"
    "procedure PageAfter(Sender: TObject); begin Log := Log + 'p' end;\r\n"
    "procedure BandBefore(Sender: TObject); begin Log := Log + 'b' end;\r\n"
    "procedure BandAfter(Sender: TObject); begin Log := Log + 'a' end;\r\n"
    "procedure BandHeight(Sender: TObject); begin Log := Log + 'h' end;\r\n"
    "procedure MemoBefore(Sender: TObject); begin Log := Log + 'm' end;\r\n"
    "procedure MemoData(Sender: TObject); begin Log := Log + 'd' + VarToStr(Get('Rows.\"N\"')) end;\r\n"
    "procedure MemoAfter(Sender: TObject); begin Log := Log + 'x' end;\r\n"
    "begin Log := '' end.";

} // namespace

// With two rows the log splits into S, P, then bmd1hxa and bmd2hxa, then p and E: the report's
// events enclose the page's, and the page's enclose those of the rows.
TEST_F(ScriptEventTest, EventsRunInTheOrderOfTheRun)
{
    BuildList(2);
    report->ScriptText()->SetText(LogScript);
    report->OnStartReport = "Start";
    report->OnStopReport = "Stop";
    page->OnBeforePrint = "PageBefore";
    page->OnAfterPrint = "PageAfter";
    master->OnBeforePrint = "BandBefore";
    master->OnAfterPrint = "BandAfter";
    master->OnAfterCalcHeight = "BandHeight";
    memo->OnBeforePrint = "MemoBefore";
    memo->OnAfterData = "MemoData";
    memo->OnAfterPrint = "MemoAfter";
    int handlerCalls = 0;
    // The event is made of an object and one of its member functions, so the handler needs an
    // object of its own. It counts through a pointer to the local variable, which must be set
    // before the run starts.
    struct Counter : TObject {
        int* calls;
        void Before(TqvbReportComponent*) { ++*calls; }
    } counter;
    counter.calls = &handlerCalls;
    report->OnBeforePrint = TqvbBeforePrintEvent(&counter, &Counter::Before);

    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // Per row: band before, memo before, its data, band height, memo after,
    // band after.
    EXPECT_EQ(ScriptValue("Log").AsString(), "SPbmd1hxabmd2hxapE");
    // The application's handler sees the band and the memo of each row.
    EXPECT_EQ(handlerCalls, 4);
}

// The last argument of RunScriptEvent is the force flag. Without it a procedure runs only while
// the engine does; with it the procedure runs at once, provided one is named.
TEST_F(ScriptEventTest, EventsOutsideARunWaitForForce)
{
    BuildList(1);
    report->ScriptText()->SetText("var n: Integer;\r\nprocedure Bump(Sender: TObject); begin n := n + 1 end;\r\n"
                                  "begin n := 0 end.");
    // Nothing is prepared here, so the test compiles the script and executes its main block by
    // hand. That block gives n its starting value of 0, which Bump then adds to.
    ASSERT_TRUE(report->SetUpScript());
    report->Script()->Execute();
    report->RunScriptEvent(report, "Bump", false); // the engine is not running
    EXPECT_EQ(ScriptValue("n").AsInt64(), 0);
    report->RunScriptEvent(report, "Bump", true);
    report->RunScriptEvent(report, "", true); // no procedure named: nothing
    EXPECT_EQ(ScriptValue("n").AsInt64(), 1);
}

// The script's var parameter is tied to the caller's bool: what Click assigns to Modified has to
// arrive both in the local variable and in the application's handler.
TEST_F(ScriptEventTest, ObjectClickPassesItsParametersByReference)
{
    BuildList(1);
    report->ScriptText()->SetText(
        "var Seen: String;\r\n"
        "procedure Click(Sender: TObject; Button, Shift: Integer; var Modified: Boolean);\r\n"
        "begin Seen := IntToStr(Button) + '/' + IntToStr(Shift); Modified := True end;\r\n"
        "begin end.");
    memo->OnPreviewDblClick = "Click";
    ASSERT_TRUE(report->SetUpScript());
    // The handler only records the flag it is given. The flag starts as false and the script alone
    // sets it, so seeing true here means the script procedure ran before the application's
    // handler.
    struct Host : TObject {
        bool seenModified = false;
        void Click(TqvbView*, TMouseButton, TShiftState, bool& modified) { seenModified = modified; }
    } host;
    report->OnDblClickObject = TqvbClickObjectEvent(&host, &Host::Click);
    bool modified = false;
    // The script receives the button and the shift state as integers. mbRight is 1; the set
    // becomes a bit mask in which ssShift is 1 and ssCtrl is 4, so Seen reads "1/5". The final
    // true marks a double click.
    report->FireObjectClick(memo, mbRight, TShiftState{ssShift, ssCtrl}, modified, true);
    EXPECT_TRUE(modified);
    EXPECT_TRUE(host.seenModified);
    EXPECT_EQ(ScriptValue("Seen").AsString(), "1/5");
    // A single click names another procedure: none here, nothing changes.
    modified = false;
    // The flag was put back to false first; otherwise the true left by the double click would hide
    // whether this call changed it.
    report->FireObjectClick(memo, mbLeft, TShiftState{}, modified, false);
    EXPECT_FALSE(modified);
}

// The branch not chosen holds 1 div 0, so evaluating both branches would raise an error. The third
// case uses the result inside a sum: 10 + 1 = 11.
TEST_F(ScriptEventTest, IIFEvaluatesOnlyTheChosenBranch)
{
    BuildList(1);
    ASSERT_TRUE(report->SetUpScript());
    struct Case {
        const char* expression;
        Variant expected;
    } cases[] = {
        {"IIF(2 > 1, 'big', 1 div 0)", Variant(String("big"))},
        {"IIF(2 < 1, 1 div 0, 'small')", Variant(String("small"))},
        {"IIF(1 = 1, 10, 20) + 1", Variant(11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report->Calc(c.expression), c.expected) << c.expression;
    // The right value alone is not enough: an error from the other branch could have been listed
    // while the result still came out correct, so the list must be empty too.
    EXPECT_EQ(report->ErrorList()->Count(), 0) << report->ErrorList()->Text();
}

// Get is tried from two events of one run: the footer asks for a total that exists, while the data
// band asks after each row for a name that does not.
TEST_F(ScriptEventTest, GetFindsValuesAggregatesAndReportsUnknownNames)
{
    BuildList(3);
    auto* footer = AddBand<TqvbFooter>("Footer1", 60, 20);
    // The totals a footer can show are those its text objects name.
    AddMemo(footer, "Sums", L"[SUM(Rows.\"N\")] [COUNT()]");
    AddMemo(footer, "TotalMemo", L"[Total]", 160);
    // FooterBefore runs before the footer's memos are worked out, so TotalMemo can print the value
    // assigned here. For rows 1, 2, 3 that is 6 * 10 + 3 = 63.
    report->ScriptText()->SetText("var Total: Variant;\r\n"
                                  "procedure FooterBefore(Sender: TObject);\r\n"
                                  "begin Total := Get('SUM(Rows.\"N\")') * 10 + COUNT() end;\r\n"
                                  "procedure Probe(Sender: TObject); begin Get('nothing') end;\r\n"
                                  "begin end.");
    footer->OnBeforePrint = "FooterBefore";
    master->OnAfterPrint = "Probe";
    // The failed lookup does not break off the run. The footer is still reached and printed, which
    // is why Total and the page text can be checked after Prepare returned false.
    EXPECT_FALSE(Prepare()); // the unknown name is listed as an error
    EXPECT_GE(report->ErrorList()->IndexOf(GetText("clUnknownVar") + " nothing"), 0) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("Total").AsInt64(), 63);
    EXPECT_EQ(PageTexts(0).back(), "63");
}

// With N from 1 to 4 the sum is 10, doubled to 20; the maximum less the minimum is 4 - 1 = 3; and
// a count of 4 exceeds 3, which picks 'many'.
TEST_F(ScriptEventTest, AggregatesInsideLargerExpressions)
{
    BuildList(4);
    auto* footer = AddBand<TqvbFooter>("Footer1", 60, 20);
    // Inside a larger expression a field is read through Get.
    AddMemo(footer, "Sums", L"[SUM(Get('Rows.\"N\"')) * 2] [MAX(Get('Rows.\"N\"'), MasterData1) - "
                            L"MIN(Get('Rows.\"N\"'))] "
                            L"[IIF(COUNT() > 3, 'many', 'few')]", 0, 300);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    std::vector<String> texts = PageTexts(0);
    // Calling back() on an empty vector is undefined, so an empty page has to stop the test here.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "20 3 many");
}

// A whole aggregate call asked of the report works out its band and flags
// as expressions, as the script function does inside a larger expression.
TEST_F(ScriptEventTest, AWholeAggregateCallWorksOutItsBandAndFlags)
{
    BuildList(3);
    auto* footer = AddBand<TqvbFooter>("Footer1", 60, 20);
    // This memo names the total with the same band and flags that the script asks for below, only
    // written as plain values.
    AddMemo(footer, "Sums", L"[SUM(Rows.\"N\", MasterData1, 2)]");
    AddMemo(footer, "TotalMemo", L"[Total]", 160);
    // The doubled quotes are Pascal's escape, so Get receives FindObject('MasterData1') inside its
    // text. The band comes from a method call and the flags from 1 + 1 = 2; once worked out they
    // match the memo's total, 1 + 2 + 3 = 6.
    report->ScriptText()->SetText("var Total: Variant;\r\n"
                                  "procedure FooterBefore(Sender: TObject);\r\n"
                                  "begin Total := Get('SUM(Rows.\"N\", Report.FindObject(''MasterData1''), 1 + 1)') "
                                  "end;\r\n"
                                  "begin end.");
    footer->OnBeforePrint = "FooterBefore";
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("Total").AsInt64(), 6);
    EXPECT_EQ(PageTexts(0).back(), "6");
}

// Setting up the script is enough to make Outline known; no run is needed. The variable must hold
// the very object the prepared pages use, not merely one like it.
TEST_F(ScriptEventTest, OutlineIsKnownToTheScript)
{
    BuildList(2);
    report->ScriptText()->SetText("begin end.");
    ASSERT_TRUE(report->SetUpScript());
    TkzCustomVariable* outline = report->Script()->FindLocal("Outline");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetValue().AsObject(), Pages()->GetOutline());
}

TEST_F(ScriptEventTest, AnUndeclaredNameIsNamedOnceInTheMessage)
{
    BuildList(1);
    report->ScriptText()->SetText("begin Nope := 1 end.");
    EXPECT_FALSE(report->SetUpScript());
    // Exactly one entry is required, both to rule out a repeated message and because Strings(0) is
    // read next.
    ASSERT_EQ(report->ErrorList()->Count(), 1);
    const String text = report->ErrorList()->Strings(0);
    EXPECT_NE(text.find("Необъявленный идентификатор: 'Nope'"), String::npos) << text;
    // A leftover "%s" would mean that the name was attached to the message while its placeholder
    // stayed unfilled.
    EXPECT_EQ(text.find("%s"), String::npos) << text;
}

// RecNo counts from 0, so the stop is asked for on the second of five rows. That row is still
// printed, the remaining three are not, and the '!' after StopReport is never logged because the
// procedure ends at that call.
TEST_F(ScriptEventTest, StopReportEndsTheRunAndTheProcedureThatAsked)
{
    BuildList(5);
    report->ScriptText()->SetText("var Log: String;\r\n"
                                  "procedure BandAfter(Sender: TObject);\r\n"
                                  "begin\r\n"
                                  "  Log := Log + 'a';\r\n"
                                  "  if Rows.RecNo = 1 then begin Engine.StopReport; Log := Log + '!' end\r\n"
                                  "end;\r\n"
                                  // Long enough to be polled: a stop the script asked for
                                  // cancels none of the scripts the run still owes.
                                  "procedure Stop(Sender: TObject);\r\nvar i: Integer;\r\n"
                                  "begin for i := 1 to 10000 do ; Log := Log + 'E' end;\r\n"
                                  "begin Log := '' end.");
    master->OnAfterPrint = "BandAfter";
    report->OnStopReport = "Stop";
    // A stop requested by the script is not a failure: Prepare returns true with no error, and
    // Terminated is what tells such a run from a complete one.
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2"}));
    EXPECT_EQ(ScriptValue("Log").AsString(), "aaE") << "OnStopReport still runs";
    EXPECT_TRUE(report->Terminated());
}

// The main block runs before the engine has a page: breaking a page or
// showing a band from there is refused with a message, not a crash.
TEST_F(ScriptEventTest, PageBreaksAndBandsOutsideARunAreRefused)
{
    BuildList(1);
    struct Case {
        // The first string is the call as the script writes it, the second the routine name
        // expected in the message. They differ for ShowBand, whose argument is not part of the
        // name.
        const char *call, *routine;
    } cases[] = {{"NewPage", "NewPage"}, {"NewColumn", "NewColumn"}, {"ShowBand(MasterData1)", "ShowBand"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        report->ScriptText()->SetText("begin Engine." + String(c.call) + " end.");
        EXPECT_FALSE(Prepare());
        const String errors = report->ErrorList()->Text();
        EXPECT_NE(errors.find("Engine." + String(c.routine) + ":"), String::npos) << errors;
        EXPECT_NE(errors.find("только во время его подготовки"), String::npos) << errors;
    }
}

// Before the first report page is opened and after the last one is
// finished no output page is being built either: a break or a band from the
// start, the stop or a report page's before-print procedure is refused, and
// no page tied to no source page is added.
TEST_F(ScriptEventTest, PageBreaksAndBandsAroundThePagesAreRefused)
{
    BuildList(2);
    const char* const calls[] = {"NewPage", "NewColumn", "ShowBand(MasterData1)"};
    // The trace prints these as numbers: 0 is the report's start, 1 its stop and 2 the page's
    // before-print.
    enum { onStart, onStop, onPageBefore };
    for (int where : {onStart, onStop, onPageBefore})
        for (const char* call : calls) {
            SCOPED_TRACE(String(call) + " from event " + IntToStr(where));
            report->ScriptText()->SetText("procedure Hook(Sender: TObject); begin Engine." + String(call) +
                                          " end;\r\nbegin end.");
            // One report serves all nine combinations, so the three events are assigned anew on
            // each pass. An empty name switches an event off; a hook left from an earlier pass
            // would produce the expected error from the wrong place.
            report->OnStartReport = where == onStart ? "Hook" : "";
            report->OnStopReport = where == onStop ? "Hook" : "";
            page->OnBeforePrint = where == onPageBefore ? "Hook" : "";
            EXPECT_FALSE(Prepare());
            const String errors = report->ErrorList()->Text();
            EXPECT_NE(errors.find("только во время его подготовки"), String::npos) << errors;
            // The refused call must leave no unusable page behind, so each page the failed run did
            // produce is loaded. A run that produced none passes as well.
            for (int i = 0; i < Pages()->GetPageCount(); ++i)
                EXPECT_NO_THROW(Pages()->LoadPage(i)) << "page " << i;
        }
}

// IIF, the aggregates and Get called from a routine work out their
// arguments where the routine runs: its locals and parameters are known
// there.
TEST_F(ScriptEventTest, MacroArgumentsSeeTheLocalsOfTheRunningRoutine)
{
    // The same program is written in each script language. R1 joins a choice made on the local a =
    // 5 ('big') with one made on the parameter n = 1 ('small'). R2 takes its band from the local
    // b, which holds the band's name as a string, and multiplies 1 + 2 + 3 = 6 by a to get 30. R3
    // passes the whole expression to Get as text, so a has to be found from there too.
    const struct {
        const char* language;
        const char* script;
    } cases[] = {
        {"ZivavaVazivi",
         "var R1, R2, R3: Variant;\r\n"
         "function Pick(n: Integer): String; begin Result := IIF(n > 3, 'big', 'small') end;\r\n"
         "procedure FooterBefore(Sender: TObject);\r\n"
         "var a: Integer; b: String;\r\n"
         "begin\r\n"
         "  a := 5; b := 'MasterData1';\r\n"
         "  R1 := IIF(a > 3, 'big', 'small') + Pick(1);\r\n"
         "  R2 := SUM(Rows.RecNo + 1, b) * a;\r\n"
         "  R3 := Get('SUM(Rows.RecNo + 1, MasterData1) * a')\r\n"
         "end;\r\n"
         "begin end."},
        {"R++Urodav",
         "Variant R1, R2, R3;\r\n"
         "Variant Pick(int n) { return IIF(n > 3, \"big\", \"small\"); }\r\n"
         "void FooterBefore(TObject Sender) {\r\n"
         "  int a; Variant b;\r\n"
         "  a = 5; b = \"MasterData1\";\r\n"
         "  R1 = IIF(a > 3, \"big\", \"small\") + Pick(1);\r\n"
         "  R2 = SUM(Rows.RecNo + 1, b) * a;\r\n"
         "  R3 = Get(\"SUM(Rows.RecNo + 1, MasterData1) * a\");\r\n"
         "}\r\n"
         "{}"},
        {"DoradEruriv",
         "Dim R1, R2, R3\r\n"
         "Function Pick(n)\r\n"
         "  Return IIF(n > 3, \"big\", \"small\")\r\n"
         "End Function\r\n"
         "Sub FooterBefore(Sender)\r\n"
         "  Dim a, b\r\n"
         "  a = 5\r\n"
         "  b = \"MasterData1\"\r\n"
         "  R1 = IIF(a > 3, \"big\", \"small\") & Pick(1)\r\n"
         "  R2 = SUM(Rows.RecNo + 1, b) * a\r\n"
         "  R3 = Get(\"SUM(Rows.RecNo + 1, MasterData1) * a\")\r\n"
         "End Sub\r\n"},
        {"JScript",
         "var R1, R2, R3;\r\n"
         "function Pick(n) { return IIF(n > 3, \"big\", \"small\"); }\r\n"
         "function FooterBefore(Sender) {\r\n"
         "  var a = 5, b = \"MasterData1\";\r\n"
         "  R1 = IIF(a > 3, \"big\", \"small\") + Pick(1);\r\n"
         "  R2 = SUM(Rows.RecNo + 1, b) * a;\r\n"
         "  R3 = Get(\"SUM(Rows.RecNo + 1, MasterData1) * a\");\r\n"
         "}\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language gets a report of its own, so no script, variable or page of the previous
        // case can affect the next. BuildList is not used because it fills the fixture's report.
        ReportSetup r;
        r.SetRows(3, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        auto* band = r.AddBand<TqvbMasterData>("MasterData1", 20, 20);
        band->SetDataSet(r.ds);
        r.AddMemo(band, "Memo1", L"[Rows.\"N\"]");
        auto* footer = r.AddBand<TqvbFooter>("Footer1", 60, 20);
        // The memo names the total that the script uses, with RecNo + 1 giving 1, 2 and 3 for the
        // rows. The factor a is applied in the script alone, so the footer itself prints 6.
        r.AddMemo(footer, "Total", L"[SUM(Rows.RecNo + 1, MasterData1)]");
        footer->OnBeforePrint = "FooterBefore";
        r.report->ScriptLanguage = c.language;
        r.report->ScriptText()->SetText(c.script);
        ASSERT_TRUE(r.Prepare()) << r.report->ErrorList()->Text();
        // The results are compared as text, so the check does not depend on which numeric type a
        // language stores in the variable.
        EXPECT_EQ(VarToStr(r.ScriptValue("R1")), "bigsmall");
        EXPECT_EQ(VarToStr(r.ScriptValue("R2")), "30");
        EXPECT_EQ(VarToStr(r.ScriptValue("R3")), "30") << "Get of a total with a local";
        EXPECT_EQ(r.PageTexts(0).back(), "6");
    }
}
