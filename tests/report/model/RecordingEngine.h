/*
 * While a RecordingEngineScope lives, new reports get a TRecordingEngine to run them and a
 * TRecordingPages to count their pages. Run visits each report page once, without page breaks, and
 * hands each record of its data bands to OutputBand, which appends to texts as CurY moves down.
 * Run and RecorderOf cast without a check, so they need reports created inside such a scope.
 * Nothing here empties texts: a second run adds to the first one's entries.
 */
#pragma once
// A small engine of the tests: it walks each report page's data bands over
// their data sets the way the output contract asks (prepare, fetch, record,
// restore) and writes down what every text object shows, where.
#include <vector>
#include "classlib/core/StringList.h"
#include "report/model/qvbReport.h"

struct RecordedText {
    String Object;
    WideString Text;
    Extended Left, Top, Width, Height; // absolute, in report pixels
};

class TRecordingPages : public TqvbCustomPreviewPages {
public:
    using TqvbCustomPreviewPages::TqvbCustomPreviewPages;
    int pages = 0;
    int cleared = 0;
    std::vector<TObject*> pictures;
    // Only the page count restarts; pictures stay, so indexes already given out by AddPicture
    // still hold.
    void Clear() override
    {
        pages = 0;
        ++cleared;
    }
    int Count() const override { return pages; }
    // OutputPageIndex counts from 0, so index 0 is logical page 1.
    int GetLogicalPageNumber() override { return OutputPageIndex + 1; }
    int GetLogicalPageTotal() override { return pages; }
    int AddPicture(TObject* picture) override
    {
        pictures.push_back(picture);
        return static_cast<int>(pictures.size()) - 1;
    }
};

class TRecordingEngine : public TqvbCustomEngine {
public:
    using TqvbCustomEngine::TqvbCustomEngine;
    std::vector<RecordedText> texts;
    int runs = 0;

    bool Run() override
    {
        ++runs;
        Running = true;
        auto* pages = static_cast<TRecordingPages*>(PreviewPages);
        for (TqvbComponent* c : Report->GetChildList()) {
            auto* page = dynamic_cast<TqvbReportPage*>(c);
            if (!page)
                continue;
            page->ArrangeAlignedChildren();
            ++pages->pages;
            pages->OutputPageIndex = pages->pages - 1;
            TqvbFloatRect area;
            page->GetPrintableRect(area);
            // Each page starts again at the top of its printable area.
            CurY = area.Top;
            for (TqvbComponent* b : page->GetChildList()) {
                auto* band = dynamic_cast<TqvbDataBand*>(b);
                if (!band || !band->DataSet())
                    continue;
                TqvbDataSet* ds = band->DataSet();
                // RecordNo restarts for each band while RunningRecordNo goes on: two bands of
                // three rows number 1 to 3 twice, but raise the running number by six.
                RecordNo = 0;
                for (ds->First(); !ds->Eof() && !Report->Terminated(); ds->Next()) {
                    ++RecordNo;
                    ++RunningRecordNo;
                    OutputBand(band, area.Left);
                }
            }
        }
        Running = false;
        return !Report->Terminated();
    }
    Variant CalcAggregate(const String&, const String&, TqvbComponent*, int) override { return Variant(0); }

private:
    void OutputBand(TqvbDataBand* band, Extended left)
    {
        // The band is prepared before its children and restored after them.
        band->PrepareForPrint();
        band->ArrangeAlignedChildren();
        for (TqvbComponent* c : band->GetChildList())
            if (auto* v = dynamic_cast<TqvbReportComponent*>(c))
                v->PrepareForPrint();
        for (TqvbComponent* c : band->GetChildList())
            if (auto* v = dynamic_cast<TqvbReportComponent*>(c); v && v->Visible()) {
                Report->CurrentObjectName = v->Name();
                // The text has to be read between fetching and restoring, while the object holds
                // this record's data.
                v->FetchData();
                if (auto* m = dynamic_cast<TqvbCustomMemoView*>(v))
                    texts.push_back({m->Name(), m->GetText(), left + m->Left(), CurY + m->Top(), m->Width(),
                                     m->Height()});
            }
        Report->CurrentObjectName.clear();
        for (TqvbComponent* c : band->GetChildList())
            if (auto* v = dynamic_cast<TqvbReportComponent*>(c))
                v->RestoreAfterPrint();
        // The next record lands one band height lower: bands 20 high starting at 30 print at 30,
        // 50 and 70.
        CurY += band->Height();
        band->RestoreAfterPrint();
    }
};

// Installs the recording engine for the reports created while it lives.
struct RecordingEngineScope {
    RecordingEngineScope()
    {
        SetReportEngineFactories([](TqvbReport* r) { return new TRecordingEngine(r); },
                                 [](TqvbReport* r) { return new TRecordingPages(r); });
    }
    // This clears the factories instead of putting earlier ones back, so the end of a nested scope
    // also ends the outer one's effect.
    ~RecordingEngineScope() { SetReportEngineFactories(nullptr, nullptr); }
};

inline TRecordingEngine* RecorderOf(TqvbReport* report) { return static_cast<TRecordingEngine*>(report->Engine()); }
