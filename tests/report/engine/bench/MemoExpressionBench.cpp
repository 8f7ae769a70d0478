// Prepares a report whose title is one memo holding many expressions (on
// one line, then one a line), then one holding a single expression of many
// terms. Prints seconds and pages of each; not a test.
//
//   report_memo_expression_bench [count=100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "classlib/core/Conversions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "report/engine/qvbEngine.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"

namespace {

// The memo stands in the title, or with records > 0 in a data band printed
// once for each of that many records.
void Run(const char* kind, const WideString& text, int records = 0)
{
    auto* report = new TqvbReport(nullptr);
    report->EngineOptions()->NewSilentMode = simSilent;
    auto* page = new TqvbReportPage(report);
    page->SetName("Page1");
    TqvbBand* title = nullptr;
    if (records > 0) {
        auto* rows = new TqvbUserDataSet(report);
        rows->SetName("Rows");
        rows->SetRangeEnd(reCount);
        rows->SetRangeEndCount(records);
        auto* master = new TqvbMasterData(page);
        master->SetDataSet(rows);
        title = master;
    } else {
        title = new TqvbReportTitle(page);
    }
    title->SetName("Band1");
    title->SetBounds(0, 0, 718, 100);
    title->SetStretched(true);
    title->SetAllowSplit(true);
    auto* memo = new TqvbMemoView(title);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 600, 100);
    memo->SetStretchMode(smActualHeight);
    memo->SetText(text);

    const auto start = std::chrono::steady_clock::now();
    const bool ok = report->GeneratePages(true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int pages = static_cast<TqvbPreviewPages*>(report->PreviewPages())->GetPageCount();
    std::printf("%-25s %6d pages in %8.2f s%s\n", kind, pages, seconds, ok ? "" : " (failed)");
    if (report->ErrorList()->Count() > 0)
        std::printf("  %s\n", report->ErrorList()->Strings(0).substr(0, 200).c_str());
    std::fflush(stdout);
    report->Free();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    InitializeUnits();
    RegisterReportEngine();
    std::printf("%d expressions, %d terms\n", count, count);
    WideString line, lines;
    for (int i = 0; i < count; ++i) {
        line += L"[1]";
        lines += L"[1]\r\n";
    }
    Run("expressions on a line", line);
    // As many lines: the split of the memo over its pages counts here too.
    Run("expressions, one a line", lines);
    WideString terms = L"[true";
    for (int i = 1; i < count; ++i)
        terms += L" and true";
    terms += L"]";
    Run("terms of one expression", terms);
    Run("the same for 200 records", terms, 200);
    FinalizeUnits();
    return 0;
}
