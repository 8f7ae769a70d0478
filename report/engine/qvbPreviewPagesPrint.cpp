// Printing the prepared pages: page by page at each page's own paper,
// scaled onto one sheet size, tiled over several sheets, or several pages
// joined on one sheet; copies collated or not, page lists, odd/even pages,
// reverse order, bins and duplex.
#include <cmath>
#include <memory>
#include "classlib/core/Scoped.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/StringList.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbPreviewIntf.h"
#include "report/engine/qvbPrintDialog.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"

// Prints the report's prepared pages on the current printer in one of four modes: own paper,
// scaled, tiled or joined. Print settles the options, the dialog and the sheet size, then hands
// over to a TPrintRun, which parses the page list, loops over copies and pages and paints each one
// by index. The printer must get its settings before the document is opened, and started_ records
// whether a document is open to be finished or aborted. Stop requests travel through the report's
// Terminated flag, which the run polls between pages or sheets.
int SheetGrid(Extended a, Extended b)
{
    Extended q = a / b;
    Extended t = std::trunc(q);
    // A remainder under 11 mm gets no cell of its own: 297 over 148 leaves 1 mm and gives 2, while
    // 420 over 297 leaves 123 mm and gives 2 through the last line. A length under 11 mm can give
    // 0, which the callers reject.
    if (std::fabs(t * b - a) < 11)
        return static_cast<int>(std::nearbyint(q));
    return static_cast<int>(t) + 1;
}

// Counts how many b fit along a, upright and with b turned, and keeps the turned grid only if it
// needs fewer cells. A 297x420 page on 210x297 sheets takes 2x2 = 4 upright but 1x2 = 2 turned, so
// turned wins; a tie stays upright.
void ChooseSheetGrid(Extended aWidth, Extended aHeight, Extended bWidth, Extended bHeight, int& columns, int& rows,
                     bool& turned)
{
    columns = SheetGrid(aWidth, bWidth);
    rows = SheetGrid(aHeight, bHeight);
    int turnedColumns = SheetGrid(aWidth, bHeight), turnedRows = SheetGrid(aHeight, bWidth);
    turned = turnedColumns * turnedRows < columns * rows;
    if (turned) {
        columns = turnedColumns;
        rows = turnedRows;
    }
}

namespace {

// Width of the strip that neighbouring tiles both print, so that they can be joined without a gap.
constexpr Extended OverlapMm = 3;
// More cells than this on one sheet (or sheets for one page) is a sheet
// paper that cannot be what the user meant.
constexpr int MaxCells = 255;

// One print run: what was chosen, and what the printer was last set to.
class TPrintRun {
public:
    TPrintRun(TqvbPreviewPages* pages, TqvbDuplexMode duplexOverride, Extended sheetWidth, Extended sheetHeight)
        : pages_(pages), report_(pages->Report), options_(report_->PrintOptions()), duplexOverride_(duplexOverride),
          sheetWidth_(sheetWidth), sheetHeight_(sheetHeight)
    {
        try {
            ParsePageRanges(options_->PageNumbers, &list_, pages_->GetPageCount());
        } catch (const EConvertError&) {
            // The conversion error is replaced by one that quotes the user's page list and shows
            // the expected form.
            throw EqvbPrintError("Неверно указаны номера страниц: \"" + options_->PageNumbers +
                                 "\". Введите номера и/или диапазоны через запятую, например 1,3,5-12");
        }
    }

    void Run();

private:
    // The list holds 1-based numbers as text, so index 4 is looked up as "5". An empty list admits
    // every page.
    bool Listed(int index) const { return list_.Count() == 0 || list_.IndexOf(IntToStr(index + 1)) >= 0; }
    bool Admitted(int index) const;
    // Cuts the fraction off: 210 mm at 600 dpi is 4960.63 and gives 4960.
    int Dots(Extended mm, int dpi) const { return static_cast<int>(mm * dpi / 25.4); }
    TqvbDuplexMode DuplexOf(TqvbReportPage* page) const
    {
        // The override wins only when it is something other than dmNone, so dmNone leaves each
        // page its own duplex setting.
        return duplexOverride_ != dmNone ? duplexOverride_ : page->Duplex;
    }
    void Abort();
    void RunCopies();
    void PrintPages(bool tiled);
    TqvbReportPage* TakePage(int index, bool& go);
    bool PrintWholePage(int index);
    bool PrintTiledPage(int index);
    void PrintJoinedPages();
    TqvbReportPage* NextListedPage(int& index);
    void SheetDone(int progress);

    TqvbPreviewPages* pages_;
    // Must stay declared before options_, which is initialised from it.
    TqvbReport* report_;
    TqvbPrintOptions* options_;
    TqvbCustomPrinter* printer_ = nullptr;
    TStringList list_;
    TqvbDuplexMode duplexOverride_;
    // Sheet size in millimetres; zero in pmDefault, where pages go on their own paper.
    Extended sheetWidth_, sheetHeight_;
    int copies_ = 1;
    int copyNo_ = 1;
    // Number of copies passed to the printer settings: 1 when the run itself repeats the pages.
    int pageCopies_ = 1;
    // True while a document is open on the printer; decides between finishing, aborting and doing
    // neither.
    bool started_ = false;
    int sheets_ = 0;
    // the settings last applied
    int lastPaper_ = 0, lastWidth_ = 0, lastHeight_ = 0, lastBin_ = 0;
    // The initial values here decide nothing, because every comparison with the last settings
    // tests started_ first.
    TPrinterOrientation lastOrientation_ = poPortrait;
    TqvbDuplexMode lastDuplex_ = dmNone;
};

bool TPrintRun::Admitted(int index) const
{
    if (!Listed(index))
        return false;
    int number = index + 1;
    if (options_->PrintPages == ppOdd && number % 2 == 0)
        return false;
    if (options_->PrintPages == ppEven && number % 2 == 1)
        return false;
    return true;
}

void TPrintRun::Abort()
{
    // Aborting closes the document: it is not finished a second time.
    if (started_)
        printer_->AbortPrinting();
    // With the flag cleared, Run skips FinishDocument and a second Abort does nothing.
    started_ = false;
}

void TPrintRun::SheetDone(int progress)
{
    // The page is finished before messages are processed, so a stop asked for in a message handler
    // takes effect between sheets. Clearing the cache at the end means that page pointers taken
    // earlier must not be used after this call.
    report_->NotifyProgress(ptPrinting, progress);
    printer_->FinishPage();
    if (Application)
        Application->ProcessMessages();
    started_ = true;
    ++sheets_;
    pages_->ClearPageCache();
}

void TPrintRun::Run()
{
    {
        TScopeExit undoOnError([&] {
            // An error half way leaves no document open on the printer.
            Abort();
            report_->NotifyProgressStop(ptPrinting);
        });
        RunCopies();
        undoOnError.Dismiss();
    }
    // Nothing is open here if no page was admitted or if a stop has already aborted the document.
    if (started_)
        printer_->FinishDocument();
    report_->NotifyProgressStop(ptPrinting);
}

void TPrintRun::RunCopies()
{
    printer_ = GetPrinterList()->GetCurrentPrinter();
    report_->SetTerminated(false);
    report_->NotifyProgressStart(ptPrinting);
    String title = report_->ReportOptions()->Name;
    printer_->Title = title.empty() ? report_->FileName() : title;
    // With fewer than one copy the collated loop would make no pass at all. The corrected value
    // goes into the report's own options, which Print restores afterwards.
    if (options_->Copies < 1)
        options_->Copies = 1;
    copies_ = options_->Copies;
    // Joined sheets repeat every page Copies times in its cells already:
    // the collated loop would multiply the copies once more.
    bool collate = options_->Collate && options_->PrintMode != pmJoin;
    if (collate) {
        // The loop counter is a member because TakePage passes it on as CurrentCopy. Two copies of
        // three pages come out as 1 2 3 1 2 3.
        for (copyNo_ = 1; copyNo_ <= copies_; ++copyNo_) {
            sheets_ = 0;
            switch (options_->PrintMode) {
            case pmDefault:
            case pmScale: PrintPages(false); break;
            case pmSplit: PrintPages(true); break;
            default: break;
            }
            bool twoSided = lastDuplex_ == dmVertical || lastDuplex_ == dmHorizontal;
            if (started_ && twoSided && sheets_ % 2 == 1) {
                // the next copy starts on a front side
                printer_->StartNewPage();
                printer_->FinishPage();
            }
            if (report_->Terminated())
                break;
        }
    } else {
        // Uncollated, the pages are gone through once: PrintPages leaves the repeats to the
        // printer settings, PrintJoinedPages to the cells of the sheet.
        copyNo_ = 1;
        switch (options_->PrintMode) {
        case pmDefault:
        case pmScale: PrintPages(false); break;
        case pmSplit: PrintPages(true); break;
        case pmJoin: PrintJoinedPages(); break;
        }
    }
}

void TPrintRun::PrintPages(bool tiled)
{
    sheets_ = 0;
    int count = pages_->GetPageCount();
    for (int n = 0; n < count; ++n) {
        // In reverse, five pages run from index 4 down to 0.
        int index = options_->Reverse ? count - 1 - n : n;
        // A skipped page also answers true; false comes only from a stop request and ends the
        // loop.
        if (!(tiled ? PrintTiledPage(index) : PrintWholePage(index)))
            break;
    }
}

// What every printed page starts with: the page list, a stop asked for, the
// copies and the page event. Answers the page, or null: skip it, or (go
// false) end the run.
TqvbReportPage* TPrintRun::TakePage(int index, bool& go)
{
    // Tested before LoadPage, so pages that are not wanted are never loaded.
    if (!Admitted(index))
        return nullptr;
    if (report_->Terminated()) {
        Abort();
        go = false;
        return nullptr;
    }
    TqvbReportPage* page = pages_->LoadPage(index);
    if (!page)
        return nullptr;
    bool collate = options_->Collate;
    // With three collated copies the printer is asked for one and CurrentCopy runs 1, 2, 3;
    // uncollated, the printer is asked for three and CurrentCopy stays 1.
    pageCopies_ = collate ? 1 : copies_;
    pages_->CurrentCopy = collate ? copyNo_ : 1;
    // Called before the caller reads paper, bin and duplex from the page, so changes the handler
    // makes to them still count.
    if (report_->OnPrintPage)
        report_->OnPrintPage(page, pages_->CurrentCopy);
    return page;
}

bool TPrintRun::PrintWholePage(int index)
{
    bool go = true;
    TqvbReportPage* page = TakePage(index, go);
    if (!page)
        return go;
    // Goes by the position in the report, not by print order: a run that starts at page 3 takes
    // BinOtherPages from its first sheet.
    int bin = index == 0 ? page->Bin : page->BinOtherPages;
    TqvbDuplexMode duplex = DuplexOf(page);
    TPrinterOrientation orientation = page->Orientation();
    // Rounded to whole millimetres so that 209.97 and 210 count as the same paper and do not cause
    // the settings to be applied again.
    int width = static_cast<int>(std::lround(page->PaperWidth()));
    int height = static_cast<int>(std::lround(page->PaperHeight()));
    Extended kx = 1, ky = 1;
    if (options_->PrintMode == pmScale) {
        if (!started_ || bin != lastBin_ || orientation != lastOrientation_ || duplex != lastDuplex_) {
            printer_->ApplyPrintSettings(options_->PrintOnSheet, orientation, sheetWidth_, sheetHeight_, bin,
                                         duplex + 1, pageCopies_);
            // Read back because the scale below must fit the paper as it is now set, not the
            // portrait size measured before the run.
            sheetWidth_ = printer_->PaperWidth;
            sheetHeight_ = printer_->PaperHeight;
        }
        // Width and height are scaled separately to fill the sheet, so proportions change slightly
        // when the two papers differ in shape; SheetScale gets the smaller factor.
        kx = sheetWidth_ / page->PaperWidth();
        ky = sheetHeight_ / page->PaperHeight();
        pages_->SheetScale = std::min(kx, ky);
    } else if (!started_ || page->PaperSize() != lastPaper_ || width != lastWidth_ || height != lastHeight_ ||
               bin != lastBin_ || orientation != lastOrientation_ || duplex != lastDuplex_) {
        printer_->ApplyPrintSettings(page->PaperSize(), orientation, page->PaperWidth(), page->PaperHeight(), bin,
                                     duplex + 1, pageCopies_);
    }
    if (!started_)
        printer_->StartDocument();
    // Set right after the document opens, so that an error while painting makes Run abort it.
    started_ = true;
    printer_->StartNewPage();
    TPoint dpi = printer_->Resolution;
    // Page coordinates count 96 to the inch, so 600 dpi gives a factor of 6.25. The negative
    // margins move the drawing back so that the page's corner meets the paper's corner rather than
    // that of the printable area.
    pages_->PaintPage(index, printer_->Canvas, dpi.X / 96.0 * kx, dpi.Y / 96.0 * ky,
                      -Dots(printer_->LeftMargin, dpi.X), -Dots(printer_->TopMargin, dpi.Y));
    // Remembered before SheetDone, which clears the cache the page came from.
    lastPaper_ = page->PaperSize();
    lastWidth_ = width;
    lastHeight_ = height;
    lastBin_ = bin;
    lastOrientation_ = orientation;
    lastDuplex_ = duplex;
    SheetDone(index + 1);
    return true;
}

bool TPrintRun::PrintTiledPage(int index)
{
    bool go = true;
    TqvbReportPage* page = TakePage(index, go);
    if (!page)
        return go;
    int bin = index == 0 ? page->Bin : page->BinOtherPages;
    TqvbDuplexMode duplex = DuplexOf(page);
    int columns = 0, rows = 0;
    bool turned = false;
    ChooseSheetGrid(page->PaperWidth(), page->PaperHeight(), sheetWidth_, sheetHeight_, columns, rows, turned);
    if (columns < 1 || rows < 1 || columns * rows > MaxCells)
        throw EqvbPrintError("Страница " + IntToStr(index + 1) + " не раскладывается на выбранные листы бумаги");
    // The orientation follows from the grid, not from the page's own orientation.
    TPrinterOrientation orientation = turned ? poLandscape : poPortrait;
    if (!started_ || orientation != lastOrientation_)
        printer_->ApplyPrintSettings(options_->PrintOnSheet, orientation, sheetWidth_, sheetHeight_, bin, duplex + 1,
                                     pageCopies_);
    if (!started_)
        printer_->StartDocument();
    started_ = true;
    TPoint dpi = printer_->Resolution;
    // The stored sheet size is the portrait one, so a turned sheet swaps its sides here.
    Extended w = turned ? sheetHeight_ : sheetWidth_, h = turned ? sheetWidth_ : sheetHeight_;
    int sheetW = Dots(w, dpi.X), sheetH = Dots(h, dpi.Y);
    int left = Dots(printer_->LeftMargin, dpi.X), top = Dots(printer_->TopMargin, dpi.Y);
    int right = Dots(printer_->RightMargin, dpi.X), bottom = Dots(printer_->BottomMargin, dpi.Y);
    int overlapX = Dots(OverlapMm, dpi.X), overlapY = Dots(OverlapMm, dpi.Y);
    int coveredY = 0, offsetY = -top;
    for (int row = 1; row <= rows; ++row) {
        int coveredX = 0, offsetX = -left;
        for (int column = 1; column <= columns; ++column) {
            printer_->StartNewPage();
            pages_->PaintPage(index, printer_->Canvas, dpi.X / 96.0, dpi.Y / 96.0, offsetX, offsetY);
            printer_->FinishPage();
            // Later tiles start at the printable edge, so they lose the left margin too. With a
            // 210 mm sheet and 5 mm margins the first tile shows the page up to 205, the second
            // starts at 202 and reaches 402, and the third starts at 202 + 197 = 399.
            coveredX += sheetW - (column == 1 ? 0 : left) - right - overlapX;
            offsetX = -coveredX;
        }
        coveredY += sheetH - (row == 1 ? 0 : top) - bottom - overlapY;
        offsetY = -coveredY;
    }
    // SheetDone is not used here because each tile has already finished its own printer page.
    report_->NotifyProgress(ptPrinting, index + 1);
    if (Application)
        Application->ProcessMessages();
    ++sheets_;
    lastOrientation_ = orientation;
    lastBin_ = bin;
    lastDuplex_ = duplex;
    pages_->ClearPageCache();
    return true;
}

// Moves index on to the next listed page, starting from -1 for the first. Null means that the list
// is exhausted or the page did not load.
TqvbReportPage* TPrintRun::NextListedPage(int& index)
{
    int count = pages_->GetPageCount();
    while (index < count - 1) {
        ++index;
        if (Listed(index))
            return pages_->LoadPage(index);
    }
    return nullptr;
}

void TPrintRun::PrintJoinedPages()
{
    sheets_ = 0;
    int count = pages_->GetPageCount();
    int index = -1;
    TqvbReportPage* first = NextListedPage(index);
    if (!first)
        return;
    int columns = 0, rows = 0;
    bool turned = false;
    // The sheet is now what gets divided. For 148x210 pages on a 210x297 sheet, upright counts 2x2
    // = 4 and turned 1x2 = 2, so turned is chosen.
    ChooseSheetGrid(sheetWidth_, sheetHeight_, first->PaperWidth(), first->PaperHeight(), columns, rows, turned);
    if (columns < 1 || rows < 1 || columns * rows > MaxCells)
        throw EqvbPrintError("Страницы отчёта не размещаются на выбранном листе бумаги");
    // The columns were counted along the portrait sheet's width, which runs vertically once the
    // sheet is landscape: 1x2 becomes 2 columns and 1 row.
    if (turned)
        std::swap(columns, rows);
    TqvbDuplexMode duplex = DuplexOf(first);
    printer_->ApplyPrintSettings(options_->PrintOnSheet, turned ? poLandscape : poPortrait, sheetWidth_, sheetHeight_,
                                 first->Bin, duplex + 1, 1);
    lastDuplex_ = duplex;
    TPoint dpi = printer_->Resolution;
    // The first page sets the cell size for the whole run; pages of another size are still placed
    // on this grid.
    int cellW = Dots(first->PaperWidth(), dpi.X), cellH = Dots(first->PaperHeight(), dpi.Y);
    int left = Dots(printer_->LeftMargin, dpi.X), top = Dots(printer_->TopMargin, dpi.Y);
    printer_->StartDocument();
    started_ = true;
    // The first page was loaded only to measure it; the search starts over so that it is painted
    // too.
    index = -1;
    while (index < count - 1) {
        int copy = 1;
        int painted = 0;
        bool end = false;
        for (int row = 0, y = -top; row < rows && !end; ++row, y += cellH) {
            for (int column = 0, x = -left; column < columns; ++column, x += cellW) {
                pages_->CurrentCopy = copy;
                // A new page is fetched only for copy 1; higher copies paint the same index again.
                // Two copies on a 2x2 sheet give 1 1 2 2.
                if (copy == 1 && !NextListedPage(index)) {
                    end = true;
                    break;
                }
                copy = copy >= copies_ ? 1 : copy + 1;
                // A sheet opens with its first page: a page list that ends
                // on a sheet's edge leaves no empty sheet behind.
                if (painted++ == 0)
                    printer_->StartNewPage();
                pages_->PaintPage(index, printer_->Canvas, dpi.X / 96.0, dpi.Y / 96.0, x, y);
            }
        }
        // Reached when pages remain but none is listed: with five pages, list 1-4 and four cells,
        // the second round finds nothing.
        if (painted == 0)
            break;
        SheetDone(index);
        // Joined pages do not go through TakePage, so the stop request is checked here.
        if (report_->Terminated()) {
            Abort();
            break;
        }
    }
}

} // namespace

bool TqvbPreviewPages::Print()
{
    TqvbPrinters* printers = GetPrinterList();
    if (!printers->HasPhysicalPrinters()) {
        ShowErrorBox(GetText("clNoPrinters"));
        return false;
    }
    // Only the scaled mode sets this, so a value from an earlier run must not carry over.
    SheetScale = 1;
    TqvbPrintOptions saved;
    // Copied before the printer, the dialog or the event handlers can change the options.
    saved.Assign(Report->PrintOptions());
    TqvbDuplexMode duplexOverride = dmNone;
    Report->UsePrintOptionsPrinter();
    if (Report->PrintOptions()->ShowDialog) {
        if (!ExecutePrintDialog(Report, duplexOverride)) {
            CurrentCopy = 0;
            return false;
        }
    }
    {
        // Runs after an error as well. The handler is called before the options are put back, so
        // it still sees those the run used.
        TScopeExit cleanUp([&] {
            if (Report->OnAfterPrintReport)
                Report->OnAfterPrintReport(Report);
            CurrentCopy = 0;
            Report->PrintOptions()->Assign(&saved);
        });
        TqvbPrintOptions* options = Report->PrintOptions();
        Extended sheetWidth = 0, sheetHeight = 0;
        if (options->PrintMode != pmDefault) {
            TqvbCustomPrinter* printer = printers->GetCurrentPrinter();
            // Sets the chosen paper in portrait just to learn its size; the run applies its own
            // settings later.
            printer->SetPageFormat(options->PrintOnSheet, poPortrait, 0, 0);
            sheetWidth = printer->PaperWidth;
            sheetHeight = printer->PaperHeight;
            // The custom paper has no size of its own here: scaling or
            // laying pages onto a sheet of nothing would print nothing, or
            // never end.
            if (sheetWidth < 1 || sheetHeight < 1)
                throw EqvbPrintError("Не выбран размер листа для печати: укажите бумагу, на которой печатать");
        }
        // The handlers run before TPrintRun parses the page list, so a PageNumbers value they set
        // is used.
        if (Report->OnPrintReport)
            Report->OnPrintReport(Report);
        Report->RunScriptEvent(Report, Report->OnReportPrint, !Report->EngineOptions()->DestroyForms);
        // The run loads and unloads the pages the preview draws from: it
        // keeps what it shows until its print command resumes it.
        if (TqvbCustomPreview* preview = Report->Preview()) {
            preview->SuspendPainting();
            preview->Refresh();
        }
        TPrintRun run(this, duplexOverride, sheetWidth, sheetHeight);
        ClearPageCache();
        run.Run();
    }
    // A run stopped by the user also answers true, since a stop ends in Abort and not in an
    // exception.
    return true;
}
