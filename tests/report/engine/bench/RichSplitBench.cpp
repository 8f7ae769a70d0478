// Prepares a report whose title is one rich-text object of many paragraphs,
// split across as many pages as it takes, then the same words as one long
// paragraph, and then the paragraphs as a plain memo object and the words
// as one line of a memo, measured in the same run. Prints seconds and
// pages of each, with the process's peak memory so far; not a test. With
// "memo" only the memo objects run.
//
//   report_rich_split_bench [paragraphs=20000] [memo]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "classlib/core/Conversions.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <psapi.h>
#include "report/engine/qvbEngine.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEdit.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"

namespace {

String Paragraph(int n)
{
    return "Застрахованное лицо " + IntToStr(n) + ": стаж, взносы и периоды работы за отчётный год";
}

// One report with a title band holding the object that make builds;
// answers the seconds preparing took and the page count.
template <typename Make>
void Run(const char* kind, Make make)
{
    auto* report = new TqvbReport(nullptr);
    report->EngineOptions()->NewSilentMode = simSilent;
    report->EngineOptions()->DestroyForms = false;
    auto* page = new TqvbReportPage(report);
    page->SetName("Page1");
    auto* title = new TqvbReportTitle(page);
    title->SetName("Title1");
    title->SetBounds(0, 0, 718, 100);
    title->SetStretched(true);
    title->SetAllowSplit(true);
    TqvbStretcheable* object = make(title);
    object->SetBounds(0, 0, 600, 100);
    object->SetStretchMode(smActualHeight);

    auto start = std::chrono::steady_clock::now();
    bool ok = report->GeneratePages(true);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int pages = static_cast<TqvbPreviewPages*>(report->PreviewPages())->GetPageCount();
    // The process's peak so far: each kind runs after the ones before.
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("%-14s %6d pages in %8.2f s, peak %5zu MB%s\n", kind, pages, seconds,
                static_cast<std::size_t>(memory.PeakWorkingSetSize >> 20), ok ? "" : " (failed)");
    report->Free();
}

} // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const bool memoOnly = argc > 2 && String(argv[2]) == "memo";
    InitializeUnits();
    RegisterReportEngine();
    std::printf("%d paragraphs\n", count);
    // The same words as paragraphs, and as one paragraph the parts cut.
    for (const char* end : {"\\par ", " "}) {
        if (memoOnly)
            break;
        Run(*end == ' ' ? "one paragraph" : "rich text", [&](TqvbBand* band) {
            auto* rich = new TqvbRichView(band);
            rich->SetName("Rich1");
            rich->SetWysiwyg(false);
            String rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\pard\\f0\\fs20 ";
            for (int i = 0; i < count; ++i)
                rtf += Paragraph(i) + end;
            rtf += "}";
            TStringStream s(rtf);
            rich->RichEdit()->Lines()->LoadFromStream(&s);
            return rich;
        });
    }
    for (const wchar_t* end : {L"\r\n", L" "}) {
        Run(*end == L' ' ? "memo, one line" : "memo", [&](TqvbBand* band) {
            auto* memo = new TqvbMemoView(band);
            memo->SetName("Memo1");
            WideString text;
            for (int i = 0; i < count; ++i)
                text += StringToWide(Paragraph(i)) + end;
            memo->SetText(text);
            return memo;
        });
    }
    FinalizeUnits();
    return 0;
}
