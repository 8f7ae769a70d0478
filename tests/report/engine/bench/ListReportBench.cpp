// Prepares a list report of many rows twice over (two passes): one master
// band with three text objects, a group per 100 rows with a SUM footer, page
// header and footer with "[Page#] of [TotalPages#]". Prints rows and pages
// per second and peak memory; not a test. Run once per mode, since the
// peak is the process's.
//
//   report_list_bench [rows=100000] [memory|unload]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "classlib/core/Conversions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbEngine.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"

#include <psapi.h>

namespace {
// Answers the fields of the current row as the application's value event does.
class Rows : public TObject {
public:
    TqvbDataSet* dataSet = nullptr;
    // Values are worked out from the record number and no row is stored, so the data adds nothing
    // to the measured memory that grows with the row count, and a second pass gets the same
    // answers. A name not listed leaves the value as it came.
    void GetValue(const String& name, Variant& value)
    {
        // The record number counts from 0: record 250 gives N 251, Group 2 and Sum 312.5.
        int i = dataSet->RecNo();
        if (name == "N")
            value = Variant(i + 1);
        else if (name == "Group")
            value = Variant(i / 100);
        else if (name == "Sum")
            value = Variant((i % 997) * 1.25);
        else if (name == "Name")
            value = Variant(String("Застрахованное лицо ") + IntToStr(i % 5000));
    }
};

// The height is copied from the band, so the band must have its bounds before this is called.
TqvbMemoView* Memo(TqvbBand* band, const char* name, const wchar_t* text, Extended left, Extended width)
{
    auto* memo = new TqvbMemoView(band);
    memo->SetName(name);
    memo->SetBounds(left, 0, width, band->Height());
    memo->SetText(text);
    return memo;
}
} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 rows; a mode other than the exact word "unload" means
    // memory.
    int rowCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    bool unload = argc > 2 && String(argv[2]) == "unload";
    InitializeUnits();
    RegisterReportEngine();
    {
        auto* report = new TqvbReport(nullptr);
        report->EngineOptions()->NewSilentMode = simSilent;
        report->EngineOptions()->DestroyForms = false;
        report->EngineOptions()->DoublePass = true;
        // The one setting that the mode changes, so two runs with equal row counts differ in
        // nothing else.
        report->EngineOptions()->UseFileCache = unload;
        report->EngineOptions()->MaxMemSize = 10;
        auto* ds = new TqvbUserDataSet(report);
        ds->SetName("Rows");
        ds->SetRangeEnd(reCount);
        ds->SetRangeEndCount(rowCount);
        report->DataSets()->Add()->SetDataSet(ds);
        Rows rows;
        rows.dataSet = ds;
        ds->OnGetValue = TqvbGetValueEvent(&rows, &Rows::GetValue);

        auto* page = new TqvbReportPage(report);
        page->SetName("Page1");
        page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
        // Answers the base band type, so callers that need members of the derived band cast the
        // result back. Setting the bounds here lets Memo read the height afterwards.
        auto band = [&](TqvbBand* b, const char* name, Extended top, Extended height) {
            b->SetName(name);
            b->SetBounds(0, top, 718, height);
            return b;
        };
        auto* header = band(new TqvbPageHeader(page), "PageHeader1", 0, 20);
        Memo(header, "HeaderMemo", L"Страница [Page#] из [TotalPages#]", 0, 300);
        auto* group = static_cast<TqvbGroupHeader*>(band(new TqvbGroupHeader(page), "GroupHeader1", 30, 20));
        // Group is the record number divided by 100, so it changes at records 100, 200 and so on:
        // 250 rows make three groups, the last of 50.
        group->Condition = "Rows.\"Group\"";
        auto* master = static_cast<TqvbMasterData*>(band(new TqvbMasterData(page), "MasterData1", 60, 18));
        master->SetDataSet(ds);
        Memo(master, "NumberMemo", L"[Rows.\"N\"]", 0, 60);
        Memo(master, "NameMemo", L"[Rows.\"Name\"]", 60, 400);
        Memo(master, "SumMemo", L"[Rows.\"Sum\"]", 460, 100);
        auto* footer = band(new TqvbGroupFooter(page), "GroupFooter1", 90, 20);
        Memo(footer, "GroupSum", L"Итого по группе: [SUM(Rows.\"Sum\")]", 0, 400);
        auto* pageFooter = band(new TqvbPageFooter(page), "PageFooter1", 200, 20);
        Memo(pageFooter, "FooterMemo", L"[Page#] of [TotalPages#]", 0, 300);

        // The clock covers preparing alone; building the objects above is left out.
        auto start = std::chrono::steady_clock::now();
        bool ok = report->GeneratePages(true);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int pages = static_cast<TqvbPreviewPages*>(report->PreviewPages())->GetPageCount();

        PROCESS_MEMORY_COUNTERS pmc = {};
        // Windows requires the structure's size to be filled in before the call.
        pmc.cb = sizeof(pmc);
        GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
        std::printf("%s: %d rows, %d pages, two passes in %.2f s%s\n", unload ? "with unloading" : "in memory",
                    rowCount, pages, seconds, ok ? "" : " (failed)");
        // With 100000 rows in 4 s this prints 25000, although each row is read in both passes.
        std::printf("rows per second: %.0f (both passes counted once), pages per second: %.0f\n",
                    rowCount / seconds, pages / seconds);
        // The second figure is the peak of committed private memory, which counts pages outside
        // the working set too.
        std::printf("peak working set: %.1f MB, peak private bytes: %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
                    pmc.PeakPagefileUsage / 1048576.0);
        // The report goes while rows, which its data set's event points to, is still in scope, and
        // before the units are finalized.
        report->Free();
    }
    FinalizeUnits();
    return 0;
}
