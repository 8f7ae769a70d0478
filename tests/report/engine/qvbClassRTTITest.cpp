// Report scripts use the report classes: a run whose events, in each of
// the four script languages, change a text object's text and font, read
// the data set and call the aggregate functions; the results are read back
// from the prepared pages.
#include <functional>
#include <vector>

#include "EngineFixture.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbPreview.h"
#include "classlib/core/DateTime.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "script/kz_iinterpreter.h"
#include "tests/common/StartingValues.h"

namespace {

// Pairs a script language's name with a script written in it. Each script must define handlers
// called MemoBefore and InfoBefore and have the same effect, because BuildReport wires those two
// names for each language and the test compares each run with one set of expected texts.
struct LanguageCase {
    const char* language;
    const char* script;
};

// MemoBefore runs per row on the master band's text object; InfoBefore on
// the footer's, after the totals of the footer's other text object.
const LanguageCase Languages[] = {
    {"ZivavaVazivi",
     "procedure MemoBefore(Sender: TObject);\r\n"
     "begin\r\n"
     "  Memo1.Text := Rows.Value['Name'];\r\n"
     "  Memo1.Font.Size := 10 + Rows.RecNo\r\n"
     "end;\r\n"
     "procedure InfoBefore(Sender: TObject);\r\n"
     "begin\r\n"
     "  Info.Text := 'n=' + VarToStr(COUNT()) + ' s=' + VarToStr(SUM(Rows.RecNo + 1) * 10)\r\n"
     "end;\r\n"
     "begin end."},
    {"R++Urodav",
     "void MemoBefore(TObject Sender) {\r\n"
     "  Memo1.Text = Rows.Value[\"Name\"];\r\n"
     "  Memo1.Font.Size = 10 + Rows.RecNo;\r\n"
     "}\r\n"
     "void InfoBefore(TObject Sender) {\r\n"
     "  Info.Text = \"n=\" + VarToStr(COUNT()) + \" s=\" + VarToStr(SUM(Rows.RecNo + 1) * 10);\r\n"
     "}\r\n"
     "{}"},
    {"DoradEruriv",
     "Sub MemoBefore(Sender)\r\n"
     "  Memo1.Text = Rows.Value[\"Name\"]\r\n"
     "  Memo1.Font.Size = 10 + Rows.RecNo\r\n"
     "End Sub\r\n"
     "Sub InfoBefore(Sender)\r\n"
     "  Info.Text = \"n=\" & VarToStr(COUNT()) & \" s=\" & VarToStr(SUM(Rows.RecNo + 1) * 10)\r\n"
     "End Sub\r\n"},
    {"JScript",
     "function MemoBefore(Sender) {\r\n"
     "  Memo1.Text = Rows.Value[\"Name\"];\r\n"
     "  Memo1.Font.Size = 10 + Rows.RecNo;\r\n"
     "}\r\n"
     "function InfoBefore(Sender) {\r\n"
     "  Info.Text = \"n=\" + VarToStr(COUNT()) + \" s=\" + VarToStr(SUM(Rows.RecNo + 1) * 10);\r\n"
     "}\r\n"},
};

// The rows' names come from the data set; the footer's first text object
// names the totals it shows, which are the ones the scripts can ask for.
void BuildReport(ReportSetup& r, const LanguageCase& c)
{
    // One name for each row: the callback below indexes this array with the row number, so it
    // needs as many entries as the row count given to SetRows.
    const char* names[] = {"один", "два", "три"};
    r.SetRows(3, [&](int i) { return std::map<String, Variant>{{"Name", Variant(String(names[i]))}}; });
    auto* master = r.AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(r.ds);
    // The question mark is a placeholder that the handler replaces. If it turned up on a prepared
    // page, the event did not run or its assignment did not reach the text object.
    r.AddMemo(master, "Memo1", L"?")->OnBeforePrint = "MemoBefore";
    auto* footer = r.AddBand<TqvbFooter>("Footer1", 60, 20);
    r.AddMemo(footer, "Total", L"[SUM(Rows.RecNo + 1)] [COUNT()]");
    r.AddMemo(footer, "Info", L"?", 160)->OnBeforePrint = "InfoBefore";
    // The language has to match the syntax of the text set on the next line, since the same report
    // classes are used from each of the four grammars.
    r.report->ScriptLanguage = c.language;
    r.report->ScriptText()->SetText(c.script);
}

} // namespace

// Builds the same report once per language and checks it twice: first the texts of the page, then
// the font sizes of the text objects stored on it. The trace names the language, as a failed
// expectation would otherwise look the same for each of them.
TEST_F(EngineFixture, ReportScriptsInEveryLanguageChangeTextsFontsAndReadTotals)
{
    for (const LanguageCase& c : Languages) {
        SCOPED_TRACE(c.language);
        // A new setup for each language, so that names such as Memo1 and the pages of the previous
        // run do not carry over into the next one.
        ReportSetup r;
        BuildReport(r, c);
        ASSERT_TRUE(r.Prepare()) << r.report->ErrorList()->Text();
        // Rows.RecNo counts from 0, so the sum over three rows is 1 + 2 + 3 = 6 and the count is
        // 3, which gives "6 3". The script multiplies the same sum by 10, hence "s=60".
        EXPECT_EQ(r.PageTexts(0), (std::vector<String>{"один", "два", "три", "6 3", "n=3 s=60"}));
        std::vector<TqvbCustomMemoView*> memos;
        // The page's object list is not limited to text objects, so the cast picks them out. They
        // keep the page's order: the three copies of Memo1, then Total, then Info.
        for (TqvbComponent* o : r.Pages()->LoadPage(0)->GetAllObjects())
            if (auto* m = dynamic_cast<TqvbCustomMemoView*>(o))
                memos.push_back(m);
        // Stops the test here if the number differs, because the checks below index up to
        // memos[4].
        ASSERT_EQ(memos.size(), 5u);
        // The handler sets 10 + RecNo on the one Memo1, giving 10, 11 and 12. Three different
        // sizes show that each printed copy kept the font as it was when its row was printed.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(memos[i]->Font()->Size(), 10 + i) << "row " << i;
        // No script touches Total's font, so it serves as the reference for Info without writing a
        // default size into the test.
        EXPECT_EQ(memos[4]->Font()->Size(), memos[3]->Font()->Size()) << "the footer keeps its font";
    }
}

// Evaluates single expressions against the designed report, with the script set up but no pages
// prepared. A new script function, constant or property can be covered by adding one row to the
// table.
TEST_F(EngineFixture, ReportClassesAnswerScriptCalls)
{
    SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Memo1", L"первая\r\nвторая");
    report->Variables()->SetVariable("Known", Variant(5));
    // Must come before the calls of Calc and after the objects, data set and variable exist, since
    // the expressions refer to all of them by name.
    ASSERT_TRUE(report->SetUpScript());
    // An expression and the value it must give. Lines are indexed from 0, so Lines[1] is the
    // second of Memo1's two lines, and FindObject ignores case: 'memo1' finds Memo1.
    struct Case {
        const char* expression;
        Variant expected;
    } cases[] = {
        {"DayOf(EncodeDate(2024, 3, 9))", Variant(9)},
        {"MonthOf(EncodeDate(2024, 3, 9))", Variant(3)},
        {"YearOf(EncodeDate(2024, 3, 9))", Variant(2024)},
        {"Engine.GetAnchorPage('x')", Variant(1)}, // no such anchor yet
        {"Memo1.Lines.Count", Variant(2)},
        {"Memo1.Lines[1]", Variant(WideString(L"вторая"))},
        {"Memo1.Parent.Name", Variant(String("MasterData1"))},
        {"Memo1.Page.Name", Variant(String("Page1"))},
        {"Memo1.AbsTop", Variant(20.0)},
        {"(Memo1.CalcWidth > 0) and (Memo1.CalcWidth < Memo1.Width)", Variant(true)}, // two short lines
        {"Memo1.CalcHeight > 0", Variant(true)},
        {"Page1.Objects.Count", Variant(1)},
        {"Report.FindObject('memo1').Name", Variant(String("Memo1"))},
        {"Report.GetDataset('Rows').RecordCount", Variant(2)},
        {"Report.Variables['Known']", Variant(5)},
        {"Report.Calc('2 * 21')", Variant(42)},
        {"qv1cm", Variant(37.7953)},
        {"haCenter", Variant(2)},
        {"smMaxHeight", Variant(2)},
        {"ftBottom", Variant(8)}, // set elements count in bits
        {"fsx15cpi", Variant(256)},
    };
    for (const Case& c : cases) {
        // One of the cases calls Report.Calc inside its expression, so Calc is entered again while
        // an outer evaluation is still running. The outer call must still return its own result,
        // 42.
        Variant v = report->Calc(c.expression);
        // Both sides are compared as text, so a case checks the value shown and not the exact
        // numeric type held by the variant.
        EXPECT_EQ(VarToStr(v), VarToStr(c.expected)) << c.expression;
    }
    // Every preview button a script names is the bit of that button in the
    // preview options (the list once had two names of no button, which
    // shifted the later ones).
    const std::vector<String>& buttons = GetTypeInfo(static_cast<TqvbPreviewButton*>(nullptr))->EnumNames;
    // A name's position in the enumeration is its bit number, so the third name, at i = 2, must
    // evaluate to 1 << 2 = 4. Inserting a name in the middle of the enumeration shifts the values
    // of all later ones.
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(VarToStr(report->Calc(buttons[i])), VarToStr(Variant(1 << i))) << buttons[i];
}

// A script's Report.ShowReport prepares the report and shows it in the
// preview (modeless here, so that the call returns and the test closes it).
TEST_F(EngineFixture, ScriptShowsTheReportInThePreview)
{
    SetRows(3, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    // The part in brackets is evaluated for each row and the rest is printed as it stands, so the
    // second row gives "строка 2".
    AddMemo(master, "Memo1", L"строка [Rows.\"N\"]");
    report->PreviewOptions()->Modal = false;
    report->PreviewOptions()->Maximized = false;
    ASSERT_TRUE(report->SetUpScript());
    // ShowReport is called for its effect, so the value of Calc is dropped; the preview form is
    // what shows that the call arrived.
    report->Calc("Report.ShowReport");
    auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
    ASSERT_NE(form, nullptr) << "the script's call showed no preview";
    // Handles window messages until the condition holds or five seconds pass, then asks once more,
    // so a timeout returns false. The unsigned subtraction stays right when the tick counter
    // wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    auto pump = [](const std::function<bool()>& done) {
        for (DWORD start = GetTickCount(); !done() && GetTickCount() - start < 5000; Sleep(5))
            Application->ProcessMessages();
        return done();
    };
    // Both conditions are needed: the page total can be above zero while the preview is still
    // generating, and the pages are read straight after this.
    ASSERT_TRUE(pump([&] { return form->Preview()->PageTotal() > 0 && !form->Preview()->Generating; }));
    std::vector<String> texts;
    for (TqvbComponent* c : form->Preview()->Pages()->LoadPage(0)->GetAllObjects())
        if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c))
            texts.push_back(TrimRight(WideToString(m->GetText())));
    EXPECT_EQ(texts, (std::vector<String>{"строка 1", "строка 2", "строка 3"}));
    form->Close();
    // Asks the report for its form instead of using the form pointer, which must not be touched
    // once the form may have been destroyed.
    EXPECT_TRUE(pump([&] { return report->PreviewForm() == nullptr; })) << "the preview did not close";
}

// A report whose own script shows it from its main block is prepared once:
// the call made while the report is being built asks for nothing new, instead
// of starting the preparation again and again.
TEST_F(EngineFixture, ScriptShowingItsOwnReportPreparesItOnce)
{
    SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Memo1", L"[Rows.\"N\"]");
    // The call stands in the script's main block, so it runs during the very preparation that
    // ShowReport below has started.
    report->ScriptText()->SetText("begin\r\n  Report.ShowReport\r\nend.\r\n");
    report->PreviewOptions()->Modal = false;
    report->PreviewOptions()->Maximized = false;
    int runs = 0;
    // Counts how often a preparation begins. It derives from TObject because the notify event
    // binds an object together with one of its methods.
    struct Counter : TObject {
        int* runs;
        void BeginDoc(TObject*) { ++*runs; }
    } counter;
    counter.runs = &runs;
    report->OnBeginDoc = TNotifyEvent(&counter, &Counter::BeginDoc);
    report->ShowReport(true);
    auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
    ASSERT_NE(form, nullptr);
    // Runs for the full 1.5 seconds with no early exit: a second preparation could start from a
    // later message, and leaving at the first sign of success would miss it.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 1500; Sleep(5))
        Application->ProcessMessages();
    EXPECT_EQ(runs, 1) << "the report was prepared again by its own script";
    EXPECT_EQ(form->Preview()->PageTotal(), 1);
    form->Close();
    for (DWORD start = GetTickCount(); report->PreviewForm() && GetTickCount() - start < 5000; Sleep(5))
        Application->ProcessMessages();
    // Detaches the handler before the local counter goes out of scope, because the report belongs
    // to the fixture and lives longer.
    report->OnBeginDoc = TNotifyEvent();
}

// The script's main block runs first and sets up the text object; BandBefore then runs for each
// row while the pages are built. The checks afterwards cover the printed rows, the variables
// stored with Set, the outline and the anchors.
TEST_F(EngineFixture, ScriptsChangeReportObjectsThroughTheirProperties)
{
    SetRows(3, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Memo1", L"[Rows.\"N\"]");
    master->OnBeforePrint = "BandBefore";
    // The list is freed right after Memo1.Lines is assigned, yet the lines are read afterwards, so
    // the assignment must copy the strings. The main block's last statement restores the data
    // expression, without which the rows would print the list's text.
    report->ScriptText()->SetText(
        "procedure BandBefore(Sender: TObject);\r\n"
        "begin\r\n"
        "  { a band hidden by its own event prints nothing }\r\n"
        "  MasterData1.Visible := Rows.RecNo <> 1;\r\n"
        "  Outline.AddItem('Строка ' + IntToStr(Rows.RecNo + 1)); Outline.LevelUp;\r\n"
        "  Engine.AddAnchor('row' + IntToStr(Rows.RecNo))\r\n"
        "end;\r\n"
        "var w: TWideStrings;\r\n"
        "begin\r\n"
        "  w := TWideStrings.Create; w.Add('из списка'); w.Add('строк');\r\n"
        "  Memo1.Lines := w; w.Free;\r\n"
        "  Set('Copied', Memo1.Lines.Text);\r\n"
        "  w := TWideStrings.Create; w.Text := 'a'#13#10'b'; Set('Wide', w.Count); w.Free;\r\n"
        "  Memo1.Lines.Text := '[Rows.\"N\"]'\r\n"
        "end.");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // RecNo is 1 for the second row, whose band hides itself, so its value 2 is missing from the
    // page.
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "3"}));
    // Each line in the list's text ends with a line break, the last one included.
    EXPECT_EQ(VarToStr(report->Variables()->GetVariable("Copied")), "из списка\r\nстрок\r\n");
    EXPECT_EQ(report->Variables()->GetVariable("Wide").AsInteger(), 2);
    TqvbOutline* outline = static_cast<TqvbOutline*>(Pages()->GetOutline());
    outline->LevelRoot();
    // The hidden row's event still ran, so there are three items and not two. LevelUp after each
    // AddItem keeps them side by side under the root, where LevelRoot has just moved the outline.
    ASSERT_EQ(outline->GetChildCount(), 3);
    String text;
    int pageNo = 0, top = 0;
    // Items count from 0, so index 2 is the third row's item. The page number and position are
    // filled in as well but are not compared here.
    outline->ReadItem(2, text, pageNo, top);
    EXPECT_EQ(text, "Строка 3");
    EXPECT_EQ(Pages()->GetAnchorPage("row2"), 1);
}

// Looks classes up in the report's script without compiling or running anything. The ancestor
// matters to scripts because a class takes over the members registered for it.
TEST_F(EngineFixture, ReportClassesAreKnownWithTheirScriptAncestors)
{
    TkzScript* script = report->Script();
    const struct {
        const char* name;
        const char* ancestor;
    } classes[] = {
        {"TJPEGImage", "TGraphic"},         {"TWideStrings", "TPersistent"},
        {"TqvbUserDataSet", "TqvbDataSet"}, {"TqvbDialogControl", "TqvbReportComponent"},
        {"TqvbSysMemoView", "TqvbCustomMemoView"}, {"TqvbDMPMemoView", "TqvbCustomMemoView"},
        {"TqvbDMPLineView", "TqvbCustomLineView"}, {"TqvbDMPCommand", "TqvbView"},
        {"TqvbDataBand6", "TqvbDataBand"},  {"TqvbOverlay", "TqvbBand"},
        {"TqvbDMPPage", "TqvbReportPage"},  {"TqvbDialogPage", "TqvbPage"},
        {"TqvbArray", "TCollection"},       {"TqvbEngine", "TqvbCustomEngine"},
        {"TqvbOutline", "TqvbCustomOutline"},
    };
    for (const auto& c : classes) {
        TkzClassVariable* known = script->FindClass(c.name);
        // Stops at a class that is not registered, as the next line reads through the pointer.
        ASSERT_NE(known, nullptr) << c.name;
        EXPECT_EQ(known->AncestorName(), c.ancestor) << c.name;
    }
    ASSERT_NE(script->FindLocal("qvbGlobalVariables"), nullptr);
    // Compares object identity, not contents: the script variable must refer to the same global
    // list that the C++ function returns.
    EXPECT_EQ(script->FindLocal("qvbGlobalVariables")->GetValue().AsObject(), qvbGlobalVariables());
}

// Each member a script calls on the report classes reaches its own code:
// the lists, variables, styles and data set members answer as the objects
// do when called directly.
TEST_F(EngineFixture, ReportClassMembersReachTheirOwnCode)
{
    SetRows(3, [](int i) { return std::map<String, Variant>{{"N", Variant(10 * (i + 1))}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Memo1", L"[Rows.\"N\"]");
    // The main block stores each result with Set under a name that the table below looks up. The
    // list grows to a, b, c, so 'c' has index 2; after the second string becomes 'B' and the first
    // is deleted, the text is "B" and "c".
    report->ScriptText()->SetText(
        "var w: TWideStrings; a: TqvbArray; v: TqvbVariables; s: TqvbStyles; l: TStringList;\r\n"
        "begin\r\n"
        "  w := TWideStrings.Create; w.Add('b'); w.Insert(0, 'a'); w.AddObject('c', Memo1);\r\n"
        "  Set('IndexOf', w.IndexOf('c')); Set('Missing', w.IndexOf('z'));\r\n"
        "  Set('Object', TqvbComponent(w.Objects[2]).Name);\r\n"
        "  w.Objects[2] := MasterData1; Set('Object2', TqvbComponent(w.Objects[2]).Name);\r\n"
        "  w.Strings[1] := 'B'; Set('String1', w[1]); w.Delete(0); Set('Wide', w.Text);\r\n"
        "  w.Clear; Set('Cleared', w.Count); w.Free;\r\n"
        "  a := TqvbArray.Create; a[3] := 'x'; a['k'] := 5; Set('Array', a[3] + IntToStr(a['k'])); a.Free;\r\n"
        "  v := TqvbVariables.Create; v['k'] := 7; Set('Vars', v['k']); v.Free;\r\n"
        "  s := TqvbStyles.Create(Report); s.Add.Name := 'st1'; s.Add.Name := 'st2';\r\n"
        "  Set('StyleFound', s.Find('st2').Name); Set('StyleItem', s.Items[0].Name);\r\n"
        "  l := TStringList.Create; s.GetList(l); Set('Styles', l.Text); l.Free; s.Free;\r\n"
        "  Rows.Open; Rows.First; Set('Eof', Rows.Eof); Set('Count', Rows.RecordCount);\r\n"
        "  Rows.Next; Rows.Next; Set('Value', Rows.Value['N']); Rows.Prior; Set('RecNo', Rows.RecNo);\r\n"
        "  Set('Text', Rows.DisplayText['N']); Rows.Next; Rows.Next; Set('EofAtEnd', Rows.Eof);\r\n"
        "  Memo1.TagStr := 'tag'; Set('Tag', Memo1.TagStr);\r\n"
        "  Memo1.SetBounds(1, 2, 30, 4); Set('Bounds', FloatToStr(Memo1.Left + Memo1.Width));\r\n"
        "  Set('Overflow', MasterData1.Overflow); Set('Terminated', Report.Terminated);\r\n"
        "  Set('DestroyForms', Report.EngineOptions.DestroyForms); Report.EngineOptions.DestroyForms := True;\r\n"
        "  Set('Found', Report.FindObject('masterdata1').Name);\r\n"
        "  Set('Month', MonthOf(EncodeDate(2025, 11, 30)))\r\n"
        "end.");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // The data set's values follow its cursor: two steps from the first row reach N = 30, one step
    // back gives RecNo 1 and the text "20", and two steps forward pass the third row, so Eof is
    // True. Bounds is left 1 plus width 30.
    const struct {
        const char* name;
        const char* value;
    } expected[] = {
        {"IndexOf", "2"},     {"Missing", "-1"},        {"Object", "Memo1"},        {"Object2", "MasterData1"},
        {"String1", "B"},     {"Wide", "B\r\nc\r\n"},   {"Cleared", "0"},           {"Array", "x5"},
        {"Vars", "7"},        {"StyleFound", "st2"},    {"StyleItem", "st1"},       {"Styles", "st1\r\nst2\r\n"},
        {"Eof", "False"},     {"Count", "3"},           {"Value", "30"},            {"RecNo", "1"},
        {"Text", "20"},       {"EofAtEnd", "True"},     {"Tag", "tag"},             {"Bounds", "31"},
        {"Overflow", "False"}, {"Terminated", "False"}, {"DestroyForms", "False"}, {"Found", "MasterData1"},
        {"Month", "11"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(VarToStr(report->Variables()->GetVariable(e.name)), e.value) << e.name;
    // The script read False and then wrote True through Report.EngineOptions, so the change must
    // be visible on the C++ object. The next line puts the earlier value back.
    EXPECT_TRUE(report->EngineOptions()->DestroyForms);
    report->EngineOptions()->DestroyForms = false;
}

// The engine's position, page and pass fields are properties a script reads
// while the pages are built.
TEST_F(EngineFixture, ScriptsReadTheEnginesFields)
{
    SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Memo1", L"[Rows.\"N\"]")->OnBeforePrint = "MemoBefore";
    // With two passes the pages are built twice, so the total counted in the first is known to the
    // script during the second.
    report->EngineOptions()->DoublePass = true;
    // The handler leaves at once in the first pass; otherwise two rows in two passes would make
    // Seen 4 instead of 2. Y1 is taken at the first row of the final pass and Y2 at the next.
    report->ScriptText()->SetText(
        "var Y1, Y2: Extended; Pages, Seen: Integer;\r\n"
        "procedure MemoBefore(Sender: TObject);\r\n"
        "begin\r\n"
        "  if not Engine.FinalPass then Exit;\r\n"
        "  Seen := Seen + 1;\r\n"
        "  if Seen = 1 then Y1 := Engine.CurY else Y2 := Engine.CurY;\r\n"
        "  Pages := Engine.TotalPages\r\n"
        "end;\r\n"
        "begin Seen := 0 end.");
    // No page is built before the run: there is no room to ask about.
    ASSERT_TRUE(report->SetUpScript()) << report->ErrorList()->Text();
    EXPECT_EQ(report->Calc("Engine.FreeSpace").AsDouble(), 0.0);

    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("Seen").AsInt64(), 2) << "the rows of the final pass only";
    EXPECT_EQ(ScriptValue("Pages").AsInt64(), 1) << "the first pass counted one page";
    EXPECT_GE(ScriptValue("Y1").AsDouble(), 0.0);
    // The two rows follow each other directly and the band is 20 high, so the positions differ by
    // 20. The tolerance allows for floating-point rounding.
    EXPECT_NEAR(ScriptValue("Y2").AsDouble() - ScriptValue("Y1").AsDouble(), 20.0, 1e-6);
    // These are read after the run has ended, so they show the state the engine is left in;
    // FreeSpace, for one, is back to 0 as it was before the run.
    struct Case {
        const char* expression;
        Variant expected;
    } cases[] = {
        {"Engine.DoublePass", Variant(true)},
        {"Engine.PageHeight > 0", Variant(true)},
        {"Engine.PageWidth > Engine.PageHeight", Variant(true)},
        {"Engine.StartDate > 0", Variant(true)},
        {"Engine.SecondScriptCall", Variant(false)},
        {"Engine.FreeSpace", Variant(0.0)},
        {"Engine.StartDate + Engine.StartTime <= Now", Variant(true)},
        {"Engine.CurColumn", Variant(1)},
        {"Engine.CurVColumn", Variant(0)},
        {"Engine.CurX", Variant(0.0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarToStr(report->Calc(c.expression)), VarToStr(c.expected)) << c.expression;
}

// Each object's Objects and AllObjects are lists of its own: reading
// another object's does not change a list a script holds.
TEST_F(EngineFixture, EachObjectsListsAreItsOwn)
{
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    for (const char* name : {"Memo1", "Memo2", "Memo3"})
        AddMemo(master, name, L"x");
    // All three lists are taken before any is counted, so a shared list would give equal counts
    // instead of 1, 3 and 4. NB then becomes 3 * 10 + 3 = 33: the tens are the first count of the
    // band's objects, the units the count after Memo1's list was read.
    report->ScriptText()->SetText("var A, B, C: Variant; NA, NB, NC: Integer;\r\n"
                                  "begin\r\n"
                                  "  A := Page1.Objects; B := MasterData1.Objects; C := Page1.AllObjects;\r\n"
                                  "  NA := A.Count; NB := B.Count; NC := C.Count;\r\n"
                                  "  B := Memo1.AllObjects; NB := NB * 10 + MasterData1.Objects.Count\r\n"
                                  "end.");
    ASSERT_TRUE(report->SetUpScript()) << report->ErrorList()->Text();
    // Runs the main block directly, with no pages prepared, so the counts are those of the
    // designed objects: the band and its three text objects make 4.
    report->Script()->Execute();
    EXPECT_EQ(ScriptValue("NA").AsInt64(), 1);
    EXPECT_EQ(ScriptValue("NB").AsInt64(), 33);
    EXPECT_EQ(ScriptValue("NC").AsInt64(), 4);
}

// Every class of the report library (and the libraries beneath it: the
// script component among them) starts with the defaults it declares, so no
// value is lost through a report file or a form text.
TEST(ReportClasses, EveryRegisteredClassStartsWithItsDeclaredDefaults)
{
    // Without this check the loop below could pass while leaving out the script library, since it
    // covers just the classes registered by then.
    ASSERT_NE(GetClass("TkzScript"), nullptr) << "the script library's class is checked too";
    // The list comes from the class registry at run time, so a newly registered class is checked
    // without a change here.
    for (TClass cls : RegisteredClasses())
        ExpectStartsWithItsDefaults(cls);
}
