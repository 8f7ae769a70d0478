// The report's host events: a page built by the host instead of its data
// bands, script functions the host answers, and the events and preview
// control a form text gives the report.
#include "EngineFixture.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Filer.h"
#include "report/engine/qvbPreview.h"
#include <new>
#include <stdexcept>

namespace {

// Answers "Twice" with its argument doubled and "Join" with its two
// arguments joined; records each call.
struct FunctionHost : TObject {
    String calls;
    Variant Answer(const String& name, Variant& params)
    {
        calls += name + ";";
        if (name == "TWICE")
            return Variant(params[0].AsInteger() * 2);
        if (name == "JOIN")
            return Variant(params[0].AsString() + "-" + params[1].AsString());
        return Variant::Null();
    }
};

struct BuildHost : TObject {
    TqvbEngine* engine = nullptr;
    TqvbBand* band = nullptr;
    std::vector<String> pages;
    void Build(TqvbPage* page)
    {
        pages.push_back(page->Name());
        for (int i = 0; i < 3; ++i)
            engine->ShowBand(band);
    }
};

struct ReportEvents : EngineFixture {
    TqvbMasterData* master = nullptr;
    TqvbChild* loose = nullptr;

    void SetUp() override
    {
        SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
        master->SetDataSet(ds);
        AddMemo(master, "Row", L"[Rows.\"N\"]");
        // A band no data band links: only a builder prints it.
        loose = AddBand<TqvbChild>("Child1", 60, 20);
        AddMemo(loose, "Built", L"built");
    }
};

} // namespace

// The host's handler builds the page when assigned; otherwise the page's
// script procedure; otherwise its data bands are iterated.
TEST_F(ReportEvents, ManualBuildTakesThePlaceOfTheDataBands)
{
    BuildHost host;
    host.engine = static_cast<TqvbEngine*>(report->Engine());
    host.band = loose;
    report->ScriptText()->SetText("procedure Build(Sender: TObject); begin Engine.ShowBand(Child1) end;\r\n"
                                  "begin end.");
    struct Case {
        bool handler;
        const char* script;
        std::vector<String> texts;
    } cases[] = {
        {true, "Build", {"built", "built", "built"}},
        {false, "Build", {"built"}},
        {false, "", {"1", "2"}},
    };
    for (const Case& c : cases) {
        report->OnManualBuild = c.handler ? TqvbManualBuildEvent(&host, &BuildHost::Build) : TqvbManualBuildEvent();
        page->OnManualBuild = c.script;
        host.pages.clear();
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(PageTexts(0), c.texts) << "handler " << c.handler << ", script '" << c.script << "'";
        EXPECT_EQ(host.pages, c.handler ? std::vector<String>{"Page1"} : std::vector<String>{});
    }
}

// A run that a lack of memory or an error of the runtime (not one of the
// library's) stops in the host's code lists its error in words, and the
// report is put back as it was before the run.
TEST_F(ReportEvents, ARunStoppedByTheRuntimeListsItsErrorAndPutsTheReportBack)
{
    struct FailingHost : TObject {
        TqvbReport* report = nullptr;
        bool memory = false;
        void Build(TqvbPage*)
        {
            static_cast<TqvbMemoView*>(report->FindObject("Row"))->SetText(L"изменено в ходе построения");
            if (memory)
                throw std::bad_alloc();
            throw std::length_error("длина за пределом");
        }
    } host;
    host.report = report;
    report->OnManualBuild = TqvbManualBuildEvent(&host, &FailingHost::Build);
    // The report is saved before the run and read back after it.
    report->EngineOptions()->DestroyForms = true;
    const struct {
        bool memory;
        const char* listed;
    } cases[] = {{true, "Недостаточно памяти для построения отчёта"},
                 {false, "Внутренняя ошибка при построении отчёта: длина за пределом"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        host.memory = c.memory;
        EXPECT_FALSE(Prepare());
        EXPECT_EQ(report->ErrorList()->Text(), String(c.listed) + "\r\n");
        auto* row = static_cast<TqvbMemoView*>(report->FindObject("Row"));
        ASSERT_NE(row, nullptr) << "the report is whole again";
        EXPECT_EQ(row->GetText(), L"[Rows.\"N\"]\r\n") << "as it was before the run";
    }
}

// Functions the host declares are known to every preparation's script,
// to text objects (a cross-tab's cells too) and to the main block, and
// OnUserFunction answers them with the arguments' values.
TEST_F(ReportEvents, UserFunctionsAreAnsweredByTheHost)
{
    FunctionHost host;
    report->AddFunction("function Twice(X: Variant): Variant");
    report->AddFunction("function Join(A, B: Variant): Variant");
    report->OnUserFunction = TqvbUserFunctionEvent(&host, &FunctionHost::Answer);
    report->ScriptText()->SetText("var Main: Variant;\r\nbegin Main := Join('a', Twice(4)) end.");
    AddMemo(master, "Doubled", L"[Twice(Get('Rows.\"N\"'))]", 160, 60);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("Main").AsString(), "a-8");
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2", "2", "4"}));
    EXPECT_EQ(host.calls, "TWICE;JOIN;TWICE;TWICE;");

    // Declared once however often it is added; a second run knows it again.
    report->AddFunction("function Twice(X: Variant): Variant");
    EXPECT_EQ(report->UserFunctions()->Count(), 2);
    host.calls.clear();
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2", "2", "4"}));

    // Without a handler the function answers Null.
    report->OnUserFunction = {};
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "", "2", ""}));
}

// A host function failing with an error that is no library exception: the
// error goes to the caller and the report's script is again at its top
// level, as after any other call.
TEST_F(ReportEvents, ForeignErrorOfAUserFunctionLeavesTheScriptAsItWas)
{
    struct Failing : TObject {
        Variant Answer(const String&, Variant&) { throw std::runtime_error("сбой хоста"); }
    } host;
    report->AddFunction("function Boom(X: Variant): Variant");
    report->OnUserFunction = TqvbUserFunctionEvent(&host, &Failing::Answer);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text(); // the script learns the function
    ASSERT_TRUE(report->Script()->TopLevel());
    EXPECT_THROW(report->Calc("Boom(1)"), std::runtime_error);
    EXPECT_TRUE(report->Script()->TopLevel());
}

// A user function in a cross-tab cell sees the row and column of the cell.
TEST_F(ReportEvents, UserFunctionInACrossTabCell)
{
    FunctionHost host;
    report->AddFunction("function Twice(X: Variant): Variant");
    report->OnUserFunction = TqvbUserFunctionEvent(&host, &FunctionHost::Answer);
    auto* cols = new TqvbUserDataSet(report);
    cols->SetName("Cols");
    cols->SetRangeEnd(reCount);
    cols->SetRangeEndCount(2);
    report->DataSets()->Add()->SetDataSet(cols);
    auto* column = new TqvbMasterData(page);
    column->SetName("VerticalData1");
    column->SetVertical(true);
    column->SetBounds(160, 0, 60, 300);
    column->SetDataSet(cols);
    TqvbMemoView* cell = AddMemo(master, "Cell", L"[Twice(Get('Rows.\"N\"'))]/[Twice(Cols.RecNo + 1)]", 160, 60);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2/2", "2/4", "2", "4/2", "4/4"}));

    // A field is a name of its own, not script syntax: inside a call it is
    // an expression error that names the cell and the expression.
    cell->SetText(L"[Twice(Rows.\"N\")]");
    EXPECT_FALSE(Prepare());
    const String errors = report->ErrorList()->Text();
    EXPECT_EQ(errors.rfind("Cell: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("'Twice(Rows.\"N\")': "), String::npos) << errors;
}

namespace {
class TReportEventsHost : public TForm {
    XMLT_CLASS(TReportEventsHost, TForm)
    explicit TReportEventsHost(TComponent* owner) : TForm(owner) {}
    TqvbReport* Report1 = nullptr;
    TqvbPreview* Preview1 = nullptr;
    String log;
    Variant HostUserFunction(const String& name, Variant&)
    {
        log += "F" + name;
        return Variant(7);
    }
    void HostManualBuild(TqvbPage* page) { log += "B" + page->Name(); }
    void HostClickObject(TqvbView*, TMouseButton, TShiftState, bool&) {}
    void HostMouseOver(TqvbView*) {}
    void HostClosePreview(TObject*) {}
    void HostBeforeConnect(TqvbCustomDatabase*, bool&) {}
    XMLT_PUBLISHED;
};

void TReportEventsHost::Publish(TPublisher& p)
{
    p.Field("Report1", &TReportEventsHost::Report1);
    p.Field("Preview1", &TReportEventsHost::Preview1);
    p.Method("HostUserFunction", &TReportEventsHost::HostUserFunction);
    p.Method("HostManualBuild", &TReportEventsHost::HostManualBuild);
    p.Method("HostClickObject", &TReportEventsHost::HostClickObject);
    p.Method("HostMouseOver", &TReportEventsHost::HostMouseOver);
    p.Method("HostClosePreview", &TReportEventsHost::HostClosePreview);
    p.Method("HostBeforeConnect", &TReportEventsHost::HostBeforeConnect);
}
} // namespace

TEST_F(ReportEvents, FormTextGivesTheReportItsPreviewAndHandlers)
{
    RegisterClass(TReportEventsHost::StaticClass());
    auto* host = TCustomForm::Create<TReportEventsHost>(Application);
    ReadComponentText("object ReportEventsHost: TReportEventsHost\r\n"
                      "  object Preview1: TqvbPreview\r\n"
                      "  end\r\n"
                      "  object Report1: TqvbReport\r\n"
                      "    Preview = Preview1\r\n"
                      "    OnBeforeConnect = HostBeforeConnect\r\n"
                      "    OnClickObject = HostClickObject\r\n"
                      "    OnDblClickObject = HostClickObject\r\n"
                      "    OnClosePreview = HostClosePreview\r\n"
                      "    OnManualBuild = HostManualBuild\r\n"
                      "    OnMouseOverObject = HostMouseOver\r\n"
                      "    OnUserFunction = HostUserFunction\r\n"
                      "  end\r\n"
                      "end\r\n",
                      host);
    ASSERT_NE(host->Report1, nullptr);
    ASSERT_NE(host->Preview1, nullptr);
    TqvbReport* r = host->Report1;
    EXPECT_EQ(r->Preview(), host->Preview1);
    EXPECT_EQ(host->Preview1->Report, r) << "the control is linked to the report";
    for (bool bound : {bool(r->OnBeforeConnect), bool(r->OnClickObject), bool(r->OnDblClickObject),
                       bool(r->OnClosePreview), bool(r->OnMouseOverObject)})
        EXPECT_TRUE(bound);
    // The two that run during a preparation reach the form's methods.
    r->EngineOptions()->NewSilentMode = simSilent;
    auto* p = new TqvbReportPage(r);
    p->SetName("Page1");
    r->AddFunction("function Seven: Variant");
    r->ScriptText()->SetText("var S: Variant;\r\nbegin S := Seven end.");
    EXPECT_TRUE(r->GeneratePages(true)) << r->ErrorList()->Text();
    EXPECT_EQ(host->log, "FSEVENBPage1");

    String text = ComponentToText(host);
    EXPECT_NE(text.find("Preview = Preview1"), String::npos) << text;
    EXPECT_NE(text.find("OnUserFunction = HostUserFunction"), String::npos) << text;
    host->Free();
    UnRegisterClass(TReportEventsHost::StaticClass());
}
