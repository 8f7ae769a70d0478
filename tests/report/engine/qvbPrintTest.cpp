#include <algorithm>
#include <vector>
#include "EngineFixture.h"
#include "classlib/core/Format.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbPrinter.h"
#include "script/kz_iinterpreter.h"
#include "tests/report/model/HostTools.h"

TEST(ReportSheetGrid, CountsAndTurning)
{
    struct Case {
        double a, b;
        int count;
    } grids[] = {
        {420, 210, 2}, {297, 297, 1}, {297, 210, 2}, // 87 mm left over: one more
        {220, 210, 1},                               // 10 mm: within the margins
        {296, 148, 2}, {210, 148, 2},
    };
    for (const Case& c : grids)
        EXPECT_EQ(SheetGrid(c.a, c.b), c.count) << c.a << " over " << c.b;

    struct Layout {
        double aw, ah, bw, bh;
        int columns, rows;
        bool turned;
    } layouts[] = {
        {420, 297, 210, 297, 2, 1, false}, // A3 landscape page on A4: two upright sheets
        {210, 297, 148, 210, 1, 2, true},  // A5 pages on an A4 sheet: turned, two side by side
        {210, 297, 105, 148.5, 2, 2, false},
        {100, 100, 100, 100, 1, 1, false}, // equal cells: the upright one stays
    };
    for (const Layout& l : layouts) {
        int columns = 0, rows = 0;
        bool turned = false;
        ChooseSheetGrid(l.aw, l.ah, l.bw, l.bh, columns, rows, turned);
        EXPECT_EQ(columns, l.columns) << l.aw << "x" << l.ah << " / " << l.bw << "x" << l.bh;
        EXPECT_EQ(rows, l.rows) << l.aw << "x" << l.ah << " / " << l.bw << "x" << l.bh;
        EXPECT_EQ(turned, l.turned) << l.aw << "x" << l.ah << " / " << l.bw << "x" << l.bh;
    }
}

namespace {

// A system without printers.
class TNoPrinters : public TqvbPrinters {
public:
    void FillPrinters() override { Clear(); }
};

String boxText;

// Reads the error box and presses its button.
void CALLBACK AnswerErrorBox(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = FindWindowA("#32770", nullptr);
    if (!box)
        return;
    KillTimer(nullptr, id);
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    boxText = text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

} // namespace

// Without a printer nothing is printed and the user is told so.
TEST(ReportPrintWithoutPrinters, SaysSoAndPrintsNothing)
{
    RegisterReportEngine();
    ReportSetup setup;
    setup.SetRows(1, [](int) { return std::map<String, Variant>{{"N", Variant(1)}}; });
    auto* master = setup.AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(setup.ds);
    ASSERT_TRUE(setup.Prepare()) << setup.report->ErrorList()->Text();
    auto* none = new TNoPrinters;
    none->Initialize();
    TqvbPrinters* real = ReplacePrinterList(none);
    boxText.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &AnswerErrorBox);
    bool printed = setup.Pages()->Print();
    KillTimer(nullptr, timer);
    ReplacePrinterList(real);
    delete none;
    EXPECT_FALSE(printed);
    EXPECT_EQ(boxText, "В вашей системе не установлено принтеров");
}

namespace {

// What the print path hands to OnPrintPage: pages and copy numbers in order.
struct PrintLog : TObject {
    std::vector<std::pair<String, int>> pages;
    int reports = 0, afterReports = 0;
    void Page(TqvbReportPage* page, int copy)
    {
        for (TqvbComponent* c : page->GetAllObjects())
            if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c); m && m->Name() == "Title")
                pages.emplace_back(TrimRight(WideToString(m->GetText())), copy);
    }
    void Report(TObject*) { ++reports; }
    void AfterReport(TObject*) { ++afterReports; }
};

} // namespace

// Four A5 pages, each titled "Лист N", printed on the CUPS PDF queue the
// test road starts.
struct PrintFixture : EngineFixture {
    String pdfDir;
    PrintLog log;

    void SetUp() override
    {
        const char* dir = std::getenv("XMLT_PDF_DIR");
        ASSERT_TRUE(dir && *dir) << "XMLT_PDF_DIR is not set: run the tests through tools/test.sh, which starts CUPS";
        pdfDir = dir;
        TqvbPrinters* list = GetPrinterList();
        ASSERT_TRUE(list->HasPhysicalPrinters()) << "Wine lists no printer: is the CUPS scheduler running?";
        int pdf = list->IndexOf("pdf");
        ASSERT_GE(pdf, 0) << list->Printers()->CommaText();
        list->SetPrinterIndex(pdf);

        page->SetPaperSize(11); // A5
        page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
        SetRows(4, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 40);
        master->SetDataSet(ds);
        master->SetStartNewPage(true);
        AddMemo(master, "Title", L"Лист [Rows.\"N\"]", 0, 300);
        report->PrintOptions()->ShowDialog = false;
        report->OnPrintPage = TqvbPrintPageEvent(&log, &PrintLog::Page);
        report->OnPrintReport = TNotifyEvent(&log, &PrintLog::Report);
        report->OnAfterPrintReport = TNotifyEvent(&log, &PrintLog::AfterReport);
    }

    // Prints and answers the PDF the queue wrote for this run (empty when
    // nothing was printed within the wait).
    String PrintToPdf(int waitMs = 60000)
    {
        String tag = Format("XMLT_pages_%u", static_cast<unsigned>(GetTickCount()));
        report->ReportOptions()->Name = StringReplace(tag, "_", " ", rfReplaceAll);
        EXPECT_TRUE(Pages()->Print());
        String pdf = WaitForPdf(pdfDir, tag, waitMs);
        // A writer that pauses under load can leave the size still for a
        // moment: the file is whole once its trailer is written.
        for (int i = 0; i < 60 && !pdf.empty() && !EndsWithTrailer(pdf); ++i)
            Sleep(500);
        return pdf;
    }

    static bool EndsWithTrailer(const String& pdf)
    {
        TMemoryStream data;
        try {
            data.LoadFromFile(WinePath(pdf));
        } catch (const Exception&) {
            return false;
        }
        String bytes(static_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size()));
        std::size_t tail = bytes.size() > 32 ? bytes.size() - 32 : 0;
        return bytes.find("%%EOF", tail) != String::npos;
    }

    static std::vector<String> Titles(const String& pdf)
    {
        std::vector<String> titles;
        String text = Utf8ToAnsi(RunHostTool("pdftotext", "-layout " + pdf + " -"));
        for (std::size_t at = text.find("Лист "); at != String::npos; at = text.find("Лист ", at + 1))
            titles.push_back(text.substr(at, 6));
        return titles;
    }

    static String PdfInfo(const String& pdf, const char* key)
    {
        String info = RunHostTool("pdfinfo", pdf);
        std::size_t at = info.find(key);
        if (at == String::npos)
            return String();
        std::size_t end = info.find('\n', at);
        return Trim(info.substr(at + strlen(key), end - at - strlen(key)));
    }
};

// Which pages, in which order and as which copy, each choice of the
// options prints; checked on every page the print path hands out.
TEST_F(PrintFixture, PageSelectionOrderAndCopies)
{
    report->ScriptText()->SetText("var Runs: Integer;\r\n"
                                  "procedure Printing(Sender: TObject); begin Runs := Runs + 1 end;\r\n"
                                  "begin Runs := 0 end.");
    report->OnReportPrint = "Printing";
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 4);
    // the pages go to a file of the driver's output, not into the queue
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof(dir), dir);
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    printer->FileName = String(dir) + "xmlt_selection.prn";
    struct Restore {
        TqvbCustomPrinter* printer;
        ~Restore()
        {
            DeleteFileA(printer->FileName.c_str());
            printer->FileName.clear();
        }
    } restore{printer};
    struct Case {
        const char* pages;
        TqvbPrintPages which;
        bool reverse, collate;
        int copies;
        std::vector<std::pair<String, int>> printed;
    } cases[] = {
        {"", ppAll, false, true, 1, {{"Лист 1", 1}, {"Лист 2", 1}, {"Лист 3", 1}, {"Лист 4", 1}}},
        {"", ppAll, true, true, 2,
         {{"Лист 4", 1}, {"Лист 3", 1}, {"Лист 2", 1}, {"Лист 1", 1}, {"Лист 4", 2}, {"Лист 3", 2}, {"Лист 2", 2},
          {"Лист 1", 2}}},
        {"2-4", ppOdd, false, false, 3, {{"Лист 3", 1}}},
        {"1,3-", ppEven, false, true, 0, {{"Лист 4", 1}}}, // copies below 1 count as one
        {"2,4", ppOdd, false, true, 1, {}},
    };
    for (const Case& c : cases) {
        TqvbPrintOptions* o = report->PrintOptions();
        o->PageNumbers = c.pages;
        o->PrintPages = c.which;
        o->Reverse = c.reverse;
        o->Collate = c.collate;
        o->Copies = c.copies;
        log.pages.clear();
        EXPECT_TRUE(Pages()->Print()) << c.pages;
        EXPECT_EQ(log.pages, c.printed) << "pages \"" << c.pages << "\" " << static_cast<int>(c.which);
        // the run's own changes do not outlive it
        EXPECT_EQ(o->Copies, c.copies);
        EXPECT_EQ(Pages()->CurrentCopy, 0);
    }
    EXPECT_EQ(log.reports, 5);
    EXPECT_EQ(log.afterReports, 5);
    TkzCustomVariable* runs = report->Script()->FindLocal("Runs");
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->GetValue().AsInteger(), 5) << "the report script's print procedure runs once a run";
    EXPECT_TRUE(FileExists(printer->FileName)) << "the driver wrote the pages to the file";

    // a page list that is not one says so, in the user's words
    report->PrintOptions()->PageNumbers = "1-x";
    try {
        Pages()->Print();
        ADD_FAILURE() << "a page list of letters was printed";
    } catch (const EqvbPrintError& e) {
        EXPECT_NE(e.Message.find("номера страниц: \"1-x\""), String::npos) << e.Message;
    }
    EXPECT_TRUE(log.pages.empty());
}

// Printed from its preview window, the pages are printed while the preview
// does not paint, and it paints again once printing is over.
TEST_F(PrintFixture, PreviewPausesWhilePrinting)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof(dir), dir);
    printer->FileName = String(dir) + "xmlt_preview_print.prn";
    struct Restore {
        TqvbReport* report;
        TqvbCustomPrinter* printer;
        ~Restore()
        {
            if (report->PreviewForm())
                report->PreviewForm()->Free();
            DeleteFileA(printer->FileName.c_str());
            printer->FileName.clear();
        }
    } restore{report, printer};
    report->PreviewOptions()->Modal = false;
    report->PreviewOptions()->Maximized = false;
    report->ShowPreparedPages();
    auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
    ASSERT_NE(form, nullptr);
    TqvbPreview* preview = form->Preview();
    ASSERT_EQ(report->Preview(), preview);
    struct Watch : TObject {
        TqvbPreview* preview;
        std::vector<bool> suspended;
        void Page(TqvbReportPage*, int) { suspended.push_back(preview->PaintingSuspended); }
    } watch;
    watch.preview = preview;
    report->OnPrintPage = TqvbPrintPageEvent(&watch, &Watch::Page);
    preview->PrintPrepared();
    EXPECT_EQ(watch.suspended, std::vector<bool>(4, true));
    EXPECT_FALSE(preview->PaintingSuspended) << "the preview paints again after printing";
}

// Collated copies in reverse land in the PDF in that order, page size A5.
TEST_F(PrintFixture, CollatedReverseCopiesInThePdf)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbPrintOptions* o = report->PrintOptions();
    o->Copies = 2;
    o->Reverse = true;
    o->PageNumbers = "1-3";
    String pdf = PrintToPdf();
    ASSERT_FALSE(pdf.empty()) << "no PDF appeared in " << pdfDir;
    EXPECT_EQ(PdfInfo(pdf, "Pages:"), "6");
    EXPECT_NE(PdfInfo(pdf, "Page size:").find("(A5)"), String::npos) << PdfInfo(pdf, "Page size:");
    std::vector<String> expected = {"Лист 3", "Лист 2", "Лист 1", "Лист 3", "Лист 2", "Лист 1"};
    EXPECT_EQ(Titles(pdf), expected);
    DeleteFile(WinePath(pdf));
}

// Joined: A5 pages two by two on turned A4 sheets. Split: an A3 landscape
// page over two upright A4 sheets, its left half on the first.
TEST_F(PrintFixture, JoinedAndSplitSheets)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbPrintOptions* o = report->PrintOptions();
    o->PrintMode = pmJoin;
    o->PrintOnSheet = 9;
    o->PageNumbers = "1-3";
    String pdf = PrintToPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfInfo(pdf, "Pages:"), "2");
    EXPECT_NE(PdfInfo(pdf, "Page size:").find("(A4)"), String::npos) << PdfInfo(pdf, "Page size:");
    GreyPage sheet = RasterisePage(pdf, 1, 20);
    EXPECT_GT(sheet.Width, sheet.Height) << "the joined sheet is not turned";
    std::vector<String> joined = {"Лист 1", "Лист 2", "Лист 3"};
    EXPECT_EQ(Titles(pdf), joined);
    DeleteFile(WinePath(pdf));

    // copies stand side by side on one sheet: neither repeated by the
    // collated loop nor followed by an empty sheet
    o->PageNumbers = "1";
    o->Copies = 2;
    pdf = PrintToPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfInfo(pdf, "Pages:"), "1");
    std::vector<String> copies = {"Лист 1", "Лист 1"};
    EXPECT_EQ(Titles(pdf), copies);
    DeleteFile(WinePath(pdf));
    o->Copies = 1;

    // one A3 landscape page with a word at each end
    page->SetPaperSize(8);
    page->SetOrientation(poLandscape);
    SetRows(1, [](int) { return std::map<String, Variant>{{"N", Variant(1)}}; });
    auto* right = new TqvbMemoView(page->FindObject("MasterData1"));
    right->SetName("Right");
    right->SetBounds(1300, 0, 200, 30);
    right->SetText(L"ПРАВЫЙ КРАЙ");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    o->PrintMode = pmSplit;
    o->PageNumbers = "";
    pdf = PrintToPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfInfo(pdf, "Pages:"), "2");
    EXPECT_NE(PdfInfo(pdf, "Page size:").find("595 x 842"), String::npos) << PdfInfo(pdf, "Page size:");
    String first = Utf8ToAnsi(RunHostTool("pdftotext", "-f 1 -l 1 " + pdf + " -"));
    String second = Utf8ToAnsi(RunHostTool("pdftotext", "-f 2 -l 2 " + pdf + " -"));
    EXPECT_NE(first.find("Лист 1"), String::npos) << first;
    EXPECT_EQ(first.find("ПРАВЫЙ"), String::npos) << first;
    EXPECT_NE(second.find("ПРАВЫЙ КРАЙ"), String::npos) << second;
    DeleteFile(WinePath(pdf));
}

// Scaled: an A5 page grown onto an A4 sheet; its text stands about 1.41
// times as far from the corner and as large as at its own size.
TEST_F(PrintFixture, ScaledPageGrowsOntoTheSheet)
{
    auto* band = page->FindObject("MasterData1");
    auto* box = new TqvbMemoView(band);
    box->SetName("Box");
    box->SetBounds(200, 0, 150, 38);
    box->SetColor(clBlack); // a filled block: its edge is found in the picture
    SetRows(1, [](int) { return std::map<String, Variant>{{"N", Variant(1)}}; });
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    auto inkRight = [](const String& pdf) {
        GreyPage p = RasterisePage(pdf, 1, 50);
        int right = -1;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x)
                if (p.At(x, y) < 128)
                    right = std::max(right, x);
        return right;
    };
    String plain = PrintToPdf();
    ASSERT_FALSE(plain.empty());
    report->PrintOptions()->PrintMode = pmScale;
    report->PrintOptions()->PrintOnSheet = 9;
    String scaled = PrintToPdf();
    ASSERT_FALSE(scaled.empty());
    EXPECT_NE(PdfInfo(scaled, "Page size:").find("595 x 842"), String::npos) << PdfInfo(scaled, "Page size:");
    EXPECT_NEAR(Pages()->SheetScale, 297.0 / 210.0, 0.001); // the smaller of the two axes' scales
    int a = inkRight(plain), b = inkRight(scaled);
    ASSERT_GT(a, 0);
    EXPECT_NEAR(static_cast<double>(b) / a, 297.0 / 210.0, 0.06) << a << " -> " << b;
    DeleteFile(WinePath(plain));
    DeleteFile(WinePath(scaled));
}

// A sheet paper without a size (the custom paper) is refused before
// anything is printed, and the options of the run are put back.
TEST_F(PrintFixture, SheetWithoutSizeIsRefused)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    for (TqvbPrintMode mode : {pmScale, pmJoin, pmSplit}) {
        report->PrintOptions()->PrintMode = mode;
        report->PrintOptions()->PrintOnSheet = qvbCustomPaper;
        report->PrintOptions()->Copies = 0;
        log.pages.clear();
        try {
            Pages()->Print();
            ADD_FAILURE() << "printed on a sheet of no size, mode " << static_cast<int>(mode);
        } catch (const EqvbPrintError& e) {
            EXPECT_NE(e.Message.find("размер листа"), String::npos) << e.Message;
        }
        EXPECT_TRUE(log.pages.empty());
        EXPECT_EQ(report->PrintOptions()->Copies, 0);
        EXPECT_EQ(report->PrintOptions()->PrintMode, mode);
    }
    EXPECT_EQ(log.afterReports, 3);

    // more cells than a sheet can sensibly take: tiny pages joined on A4, a
    // huge page split over A4 sheets
    struct Case {
        TqvbPrintMode mode;
        double width, height;
    } cases[] = {{pmJoin, 10, 10}, {pmSplit, 5000, 5000}};
    for (const Case& c : cases) {
        page->SetPaperWidth(c.width);
        page->SetPaperHeight(c.height);
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        report->PrintOptions()->PrintMode = c.mode;
        report->PrintOptions()->PrintOnSheet = 9;
        EXPECT_THROW(Pages()->Print(), EqvbPrintError) << c.width << " mm";
        // a run that failed leaves no document open on the printer
        EXPECT_FALSE(GetPrinterList()->GetCurrentPrinter()->Printing) << c.width << " mm";
    }
}

// An error raised half way through (here by the host's page event on the
// second page) aborts the document already open and reaches the caller.
TEST_F(PrintFixture, ErrorHalfWayAbortsTheDocument)
{
    struct Failing : TObject {
        int pages = 0;
        void Page(TqvbReportPage*, int)
        {
            if (++pages == 2)
                throw Exception("Бумага закончилась");
        }
    } failing;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    report->OnPrintPage = TqvbPrintPageEvent(&failing, &Failing::Page);
    report->PrintOptions()->Copies = 2;
    EXPECT_THROW(Pages()->Print(), Exception);
    EXPECT_EQ(failing.pages, 2);
    EXPECT_FALSE(GetPrinterList()->GetCurrentPrinter()->Printing);
    EXPECT_EQ(report->PrintOptions()->Copies, 2);
    EXPECT_EQ(Pages()->CurrentCopy, 0);
    EXPECT_EQ(log.afterReports, 1);
}

// Two-sided collated copies: an odd number of sheets in a copy gets an
// empty back so that the next copy starts on a front side.
TEST_F(PrintFixture, TwoSidedCopiesStartOnAFrontSide)
{
    page->Duplex = dmVertical;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbPrintOptions* o = report->PrintOptions();
    o->Copies = 2;
    o->PageNumbers = "1-3";
    String pdf = PrintToPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfInfo(pdf, "Pages:"), "8");
    String fourth = Trim(Utf8ToAnsi(RunHostTool("pdftotext", "-f 4 -l 4 " + pdf + " -")));
    EXPECT_TRUE(fourth.empty()) << fourth;
    String fifth = Utf8ToAnsi(RunHostTool("pdftotext", "-f 5 -l 5 " + pdf + " -"));
    EXPECT_NE(fifth.find("Лист 1"), String::npos) << fifth;
    DeleteFile(WinePath(pdf));
}
