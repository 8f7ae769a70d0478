/*
 * Checks paper sizes, printer selection and document printing, from plain table lookups up to a
 * real PDF. The earlier tests need no installed printer: they use a virtual printer, a list whose
 * filling step is overridden, or a replaced EndDoc import. The last two share a fixture that
 * selects the printer named PDF and needs a running CUPS scheduler. A document goes through
 * StartDocument, then StartNewPage, drawing on Canvas and FinishPage for each page, then
 * FinishDocument, after which the file is read back with PDF tools and as a raster.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "classlib/core/Files.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include <winspool.h>
#include <algorithm>
#include <vector>
#include <xmmintrin.h>
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDrawText.h"
#include "report/model/qvbPrinter.h"
#include "tests/common/ImportPatch.h"
#include "tests/report/model/HostTools.h"

TEST(ReportPaperTable, Sizes)
{
    struct Case {
        int code;
        bool known;
        double width, height;
    } cases[] = {
        {9, true, 210, 297}, {1, true, 215.9, 279.4}, {68, true, 322, 445}, {26, true, 863.6, 1117.6},
        {48, false, -1, -1}, {49, false, -1, -1}, {256, false, -1, -1}, {0, false, -1, -1},
    };
    for (const Case& c : cases) {
        // Both sizes start at -1, so the rows for unknown codes also show that a failed lookup
        // leaves its outputs untouched.
        Extended w = -1, h = -1;
        EXPECT_EQ(LookupPaperSize(c.code, w, h), c.known) << c.code;
        EXPECT_DOUBLE_EQ(w, c.width) << c.code;
        EXPECT_DOUBLE_EQ(h, c.height) << c.code;
    }
}

TEST(ReportVirtualPrinter, PageFormats)
{
    TqvbVirtualPrinter p("Виртуальный", "");
    EXPECT_EQ(p.PaperList->Count(), 1);
    EXPECT_EQ(p.PaperList->Strings(0), "Пользовательский");
    p.LoadCapabilities();
    // A second load must not append the papers again: the count checked next stays at 67, one
    // custom entry plus 66 known sizes.
    p.LoadCapabilities(); // once
    EXPECT_EQ(p.PaperList->Count(), 67);
    EXPECT_EQ(p.Resolution.X, 600);
    EXPECT_EQ(p.DefaultPaper, 9);
    // The custom entry holds index 0, so the 66 known sizes take 1 to 66 and code 68 is the last
    // of them.
    EXPECT_EQ(p.PaperIndex(68), 66);
    EXPECT_EQ(p.PaperIndex(48), -1);
    EXPECT_EQ(p.PaperNameToCode("Нет такой"), 256);

    // Known papers are turned with the orientation, 210 x 297 becoming 297 x 210, while a custom
    // size is taken as given: 80 x 40 stays 80 x 40 in landscape.
    struct Case {
        int paper;
        TPrinterOrientation orientation;
        double w, h;
        int code;
        double width, height;
    } cases[] = {
        {9, poLandscape, 0, 0, 9, 297, 210},
        {9, poPortrait, 0, 0, 9, 210, 297},
        {300, poPortrait, 100, 50, 256, 100, 50}, // unknown code: the caller's size
        {256, poLandscape, 80, 40, 256, 80, 40},
    };
    for (const Case& c : cases) {
        p.SetPageFormat(c.paper, c.orientation, c.w, c.h);
        EXPECT_EQ(p.PaperCode, c.code) << c.paper;
        EXPECT_DOUBLE_EQ(p.PaperWidth, c.width) << c.paper;
        EXPECT_DOUBLE_EQ(p.PaperHeight, c.height) << c.paper;
        EXPECT_DOUBLE_EQ(p.LeftMargin, 5);
        EXPECT_EQ(p.Orientation, c.orientation);
    }
    p.ApplyPrintSettings(9, poPortrait, 0, 0, 15, 1, 1);
    EXPECT_EQ(p.Bin, 15);

    // text keeps its point size at the printer's resolution
    p.Canvas->Font()->SetSize(10);
    p.Canvas->UpdateFont();
    EXPECT_EQ(p.Canvas->Font()->PixelsPerInch(), 600);
    EXPECT_EQ(p.Canvas->Font()->Size(), 10);
    // 10 points at 600 dots per inch are 10 * 600 / 72 = 83.3, rounded to 83; the minus sign marks
    // a character height rather than a cell height.
    EXPECT_EQ(p.Canvas->Font()->Height(), -83);
    EXPECT_TRUE(TqvbDrawText::IsPrinterCanvas(p.Canvas));
}

namespace {

// A system without printers.
class TNoPrinters : public TqvbPrinters {
public:
    // Adding nothing here leaves Initialize to supply the fallback printer itself.
    void FillPrinters() override { Clear(); }
};

} // namespace

TEST(ReportPrinterList, VirtualPrinterWhenNoneInstalled)
{
    TNoPrinters list;
    list.Initialize();
    EXPECT_FALSE(list.HasPhysicalPrinters());
    // The fallback printer counts as an item of the list but not as a named entry in Printers(),
    // hence 0 here and 1 below.
    EXPECT_EQ(list.Printers()->Count(), 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.PrinterIndex(), 0);
    TqvbCustomPrinter* p = list.GetCurrentPrinter();
    ASSERT_NE(dynamic_cast<TqvbVirtualPrinter*>(p), nullptr);
    EXPECT_EQ(p->Name, "Виртуальный");
    EXPECT_TRUE(p->CapabilitiesLoaded);
    p->SetPageFormat(9, poPortrait, 0, 0);
    EXPECT_DOUBLE_EQ(p->PaperWidth, 210);
    EXPECT_EQ(list.GetItem(-1), nullptr);
}

// An index off the list is refused before it is kept: the printer chosen
// before stays current and usable.
TEST(ReportPrinterList, IndexOffTheListIsRefusedAndTheCurrentPrinterStays)
{
    TNoPrinters list;
    list.Initialize();
    ASSERT_EQ(list.Count(), 1);
    // 1 is the first index past the single entry, 5 lies well past it and -2 lies below the range.
    for (int index : {1, 5, -2}) {
        EXPECT_THROW(list.SetPrinterIndex(index), EListError) << index;
        EXPECT_EQ(list.PrinterIndex(), 0) << index;
        ASSERT_NE(list.GetCurrentPrinter(), nullptr) << index;
    }
    EXPECT_TRUE(list.GetCurrentPrinter()->CapabilitiesLoaded);
}

namespace {
// The control words of the two floating-point units.
struct FloatControl {
    unsigned short x87;
    unsigned sse;
};

FloatControl ReadFloatControl()
{
    // The SSE register also holds sticky status flags that ordinary arithmetic sets, so later
    // comparisons must mask them out.
    FloatControl c{0, _mm_getcsr()};
    __asm__ __volatile__("fnstcw %0" : "=m"(c.x87));
    return c;
}

void WriteFloatControl(FloatControl c)
{
    __asm__ __volatile__("fldcw %0" : : "m"(c.x87));
    _mm_setcsr(c.sse);
}

// Exception masks: x87 bits 0 to 5, SSE bits 7 to 12.
constexpr unsigned short x87Masks = 0x3F;
constexpr unsigned sseMasks = 0x1F80;
// A set mask bit silences its exception and a cleared one lets it raise. Rounding toward zero
// needs both bits of the rounding field set.
constexpr unsigned short x87ZeroDivide = 0x04, x87Overflow = 0x08, x87RoundTowardZero = 0x0C00;
constexpr unsigned sseZeroDivide = 0x200, sseOverflow = 0x400, sseRoundTowardZero = 0x6000;

// A driver that closes its document computing in floating point: it notes
// the control words the program gives it and leaves zero division
// unmasked and rounding toward zero behind.
FloatControl seenByDriver;

// The signature and calling convention must match EndDoc, because the patched import jumps
// straight here. The positive result reports success to the caller.
int WINAPI DriverEndDoc(HDC)
{
    seenByDriver = ReadFloatControl();
    FloatControl left = seenByDriver;
    // With a common starting value of 0x037F this gives 0x0F7B: bit 2 is cleared and both rounding
    // bits are set.
    left.x87 = static_cast<unsigned short>((left.x87 & ~x87ZeroDivide) | x87RoundTowardZero);
    left.sse = (left.sse & ~sseZeroDivide) | sseRoundTowardZero;
    WriteFloatControl(left);
    return 1;
}
} // namespace

TEST(ReportPrinterDocument, EndDocRunsMaskedAndTheProgramsControlWordComesBack)
{
    const FloatControl program = ReadFloatControl();
    // Puts the control words back on every way out, including a fatal assertion that returns
    // early; otherwise later tests would run with overflow unmasked.
    TScopeExit restore([&] { WriteFloatControl(program); });
    // A program that lets overflow raise, as some class libraries do.
    const FloatControl host{static_cast<unsigned short>(program.x87 & ~x87Overflow), program.sse & ~sseOverflow};
    WriteFloatControl(host);

    // The patch must be active before FinishDocument runs, so that its EndDoc call lands in
    // DriverEndDoc.
    ImportPatch patch("gdi32.dll", "EndDoc", reinterpret_cast<void*>(&DriverEndDoc));
    ASSERT_TRUE(patch.Active());
    TqvbPrinter printer("Нет такого принтера", "");
    printer.FinishDocument();

    // The state is captured before any expectation runs and the test's own words are restored at
    // once, so the checking code neither disturbs the result nor runs under the altered settings.
    const FloatControl after = ReadFloatControl();
    WriteFloatControl(program);
    EXPECT_EQ(seenByDriver.x87 & x87Masks, x87Masks) << "x87 exceptions reach the driver";
    EXPECT_EQ(seenByDriver.sse & sseMasks, sseMasks) << "SSE exceptions reach the driver";
    // 0x0F3F keeps the six exception masks, the precision field and the rounding field, and drops
    // reserved bits.
    EXPECT_EQ(after.x87 & 0x0F3F, host.x87 & 0x0F3F) << "x87 control word not put back";
    // 0xFF80 drops the status flags in bits 0 to 5, which may differ after any calculation, and
    // bit 6; masks and rounding are still compared.
    EXPECT_EQ(after.sse & 0xFF80, host.sse & 0xFF80) << "SSE control word not put back";
    EXPECT_FALSE(printer.Printing);
}

// The test road starts a CUPS scheduler with a PDF printer named "PDF" and
// says where its files land (XMLT_PDF_DIR).
class ReportCupsPrinting : public testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests use printer_ without
    // checking it for null.
    void SetUp() override
    {
        const char* dir = std::getenv("XMLT_PDF_DIR");
        ASSERT_TRUE(dir && *dir) << "XMLT_PDF_DIR is not set: run the tests through tools/test.sh, which starts CUPS";
        pdfDir_ = dir;
        list_ = GetPrinterList();
        ASSERT_TRUE(list_->HasPhysicalPrinters()) << "Wine lists no printer: is the CUPS scheduler running?";
        // The lower-case name relies on IndexOf ignoring case, as the queue is called PDF.
        int i = list_->IndexOf("pdf");
        ASSERT_GE(i, 0) << "no printer named PDF among: " << list_->Printers()->CommaText();
        list_->SetPrinterIndex(i);
        printer_ = dynamic_cast<TqvbPrinter*>(list_->GetCurrentPrinter());
        ASSERT_NE(printer_, nullptr);
    }

    String pdfDir_;
    TqvbPrinters* list_ = nullptr;
    TqvbPrinter* printer_ = nullptr;
};

TEST_F(ReportCupsPrinting, CapabilitiesOfTheQueue)
{
    EXPECT_TRUE(printer_->CapabilitiesLoaded);
    EXPECT_GT(printer_->Resolution.X, 0);
    EXPECT_GT(printer_->Resolution.Y, 0);
    EXPECT_GT(printer_->PaperList->Count(), 1);
    EXPECT_GE(printer_->PaperIndex(9), 0) << printer_->PaperList->CommaText();
    EXPECT_EQ(printer_->BinList->Strings(0), "По умолчанию");
    EXPECT_EQ(printer_->PaperList->Strings(0), "Пользовательский");
    // every paper the driver reports is listed, however many there are
    int papers = DeviceCapabilitiesA(printer_->Name.c_str(), "", DC_PAPERS, nullptr,
                                     static_cast<DEVMODEA*>(printer_->DevMode()));
    // The call without a buffer returned only the number of papers, or -1 on failure, which max
    // turns into an empty vector.
    std::vector<WORD> codes(static_cast<std::size_t>(std::max(papers, 0)));
    DeviceCapabilitiesA(printer_->Name.c_str(), "", DC_PAPERS, reinterpret_cast<char*>(codes.data()),
                        static_cast<DEVMODEA*>(printer_->DevMode()));
    // Code 256 is left out because the list already has its own custom entry at index 0; that
    // entry is the 1 added in the comparison.
    int listed = static_cast<int>(std::count_if(codes.begin(), codes.end(), [](WORD c) { return c != 256; }));
    EXPECT_EQ(printer_->PaperList->Count(), listed + 1);

    printer_->SetPageFormat(9, poPortrait, 0, 0);
    EXPECT_NEAR(printer_->PaperWidth, 210, 1);
    EXPECT_NEAR(printer_->PaperHeight, 297, 1);
    printer_->SetPageFormat(9, poLandscape, 0, 0);
    EXPECT_NEAR(printer_->PaperWidth, 297, 1);

    printer_->ApplyPrintSettings(256, poPortrait, 100, 200, 7, 1, 1);
    auto* dm = static_cast<DEVMODEA*>(printer_->DevMode());
    ASSERT_NE(dm, nullptr);
    // DEVMODE holds paper sizes in tenths of a millimetre, so a length of 200 mm is stored as
    // 2000.
    EXPECT_EQ(dm->dmPaperLength, 2000);
    EXPECT_EQ(dm->dmPaperWidth, 1000);
    // Returns the device settings to portrait paper 9, so the custom size does not stay behind on
    // the printer.
    printer_->ApplyPrintSettings(9, poPortrait, 0, 0, 7, 1, 1);
}

TEST_F(ReportCupsPrinting, TwoPagesLandAsPdf)
{
    // a title of its own finds this run's file among the queue's others
    String tag = Format("XMLT_print_%u", static_cast<unsigned>(GetTickCount()));
    printer_->ApplyPrintSettings(9, poPortrait, 0, 0, 7, 1, 1);
    // The title has spaces where the tag has underscores; the finished file is searched for under
    // the underscored form.
    printer_->Title = StringReplace(tag, "_", " ", rfReplaceAll);
    ASSERT_GT(printer_->StartDocument(), 0);
    for (int page = 1; page <= 2; ++page) {
        printer_->StartNewPage();
        TCanvas* c = printer_->Canvas;
        c->Font()->SetName("Arial");
        c->Font()->SetSize(14);
        // Resolution is in dots per inch, so the text starts one inch from the left and the top of
        // the canvas.
        c->TextOut(printer_->Resolution.X, printer_->Resolution.Y, Format("Страница %d отчёта", page));
        if (page == 2) {
            // a laid-out text drawn by the text drawer on the printer's canvas
            TFont font;
            font.SetName("Courier New");
            font.SetSize(12);
            TqvbDrawText d;
            d.SetFont(&font);
            d.SetOptions(true, true, false, false, true, true, 0);
            d.SetGaps(0, 0, 2);
            int dpi = printer_->Resolution.X;
            // The second rectangle is the first one scaled from 96 units per inch to printer dots
            // and moved by 1 and 2 inches. At 600 dpi a width of 300 becomes 300 * 600 / 96 = 1875
            // dots; multiplying before dividing keeps the integer result from losing the fraction
            // early.
            d.SetDimensions(Rect(0, 0, 300, 200), Rect(dpi, 2 * dpi, dpi + 300 * dpi / 96, 2 * dpi + 200 * dpi / 96),
                            dpi / 96.0, dpi / 96.0, 1);
            TqvbWideStringList memo;
            memo.Add(L"Итоги <b>по страхователю</b> за отчётный период");
            d.SetText(&memo);
            d.DrawText(c, haBlock, vaTop);
            // turned upward in the square from 4 to 6 inches across, 5 to 7 down
            d.SetOptions(false, true, false, false, true, true, 90);
            d.SetDimensions(Rect(0, 0, 192, 192), Rect(4 * dpi, 5 * dpi, 6 * dpi, 7 * dpi), dpi / 96.0, dpi / 96.0, 1);
            memo.Clear();
            memo.Add(L"ПЕРЕПЛАТА");
            d.SetText(&memo);
            d.DrawText(c, haLeft, vaTop);
        }
        printer_->FinishPage();
    }
    printer_->FinishDocument();
    EXPECT_FALSE(printer_->Printing);

    // FinishDocument only hands the job to the spooler; the PDF is written later by another
    // process, so the test has to wait for it.
    String pdf = WaitForPdf(pdfDir_, tag, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF named after " << tag << " appeared in " << pdfDir_;
    String info = RunHostTool("pdfinfo", pdf);
    EXPECT_NE(info.find("Pages:           2"), String::npos) << info;
    EXPECT_NE(info.find("595"), String::npos) << info; // A4: 595 x 842 points
    EXPECT_NE(info.find("842"), String::npos) << info;
    // pdftotext writes UTF-8, with the dash sending it to standard output; it is converted so that
    // the literals below can be found in it.
    String text = Utf8ToAnsi(RunHostTool("pdftotext", pdf + " -"));
    EXPECT_NE(text.find("Страница 1 отчёта"), String::npos) << text;
    EXPECT_NE(text.find("Страница 2 отчёта"), String::npos) << text;
    EXPECT_NE(text.find("страхователю"), String::npos) << text;
    EXPECT_NE(text.find("отчётный"), String::npos) << text;

    // the turned word stands upright on the paper at the left of its square
    GreyPage page = RasterisePage(pdf, 2, 50);
    ASSERT_GT(page.Width, 0) << "pdftoppm gave no picture";
    // The bounds start inverted, so the first dark pixel sets all four, and right stays -1 when
    // there is none.
    int left = page.Width, right = -1, top = page.Height, bottom = -1;
    for (int y = 5 * 50; y < 7 * 50; ++y)
        for (int x = 4 * 50; x < 6 * 50; ++x)
            if (page.At(x, y) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no ink where the turned text belongs";
    // At 50 pixels per inch the square spans 200 to 300 across and 250 to 350 down. A word of
    // several letters is much taller than wide only when turned, and its ink must begin within 15
    // pixels of the left edge and end within 10 of the bottom.
    EXPECT_GT(bottom - top, 3 * (right - left));
    EXPECT_LT(left, 4 * 50 + 15);
    EXPECT_GT(bottom, 7 * 50 - 10); // it starts at the bottom-left corner
    DeleteFile(WinePath(pdf));
}
