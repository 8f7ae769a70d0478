#pragma once
// Report definitions for the engine tests, built as the application builds
// its lists: a user data set answered by a table of rows, a page of small
// paper so that a few rows fill it, and bands with text objects.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "report/engine/qvbEngine.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbXML.h"
#include "script/kz_iinterpreter.h"

// Answers the fields of the current row of a user data set.
class RowSource : public TObject {
public:
    std::vector<std::map<String, Variant>> rows;
    TqvbDataSet* dataSet = nullptr;
    TqvbReport* report = nullptr;
    int stopAfter = -1; // rows read before the user presses Cancel
    int reads = 0;

    void GetValue(const String& name, Variant& value)
    {
        int i = dataSet->RecNo();
        if (i < 0 || i >= static_cast<int>(rows.size()))
            return;
        auto it = rows[i].find(name);
        value = it == rows[i].end() ? Variant::Null() : it->second;
        if (++reads == stopAfter && report)
            report->SetTerminated(true);
    }
};

struct ReportSetup {
    TqvbReport* report = nullptr;
    TqvbReportPage* page = nullptr;
    TqvbUserDataSet* ds = nullptr;
    RowSource source;

    ReportSetup()
    {
        report = new TqvbReport(nullptr);
        report->SetName("TestReport");
        report->EngineOptions()->NewSilentMode = simSilent;
        // The tests look at their objects after the run: no reload.
        report->EngineOptions()->DestroyForms = false;
        ds = new TqvbUserDataSet(report);
        ds->SetName("Rows");
        ds->SetRangeEnd(reCount);
        report->DataSets()->Add()->SetDataSet(ds);
        ds->OnGetValue = TqvbGetValueEvent(&source, &RowSource::GetValue);
        source.dataSet = ds;
        source.report = report;
        page = new TqvbReportPage(report);
        page->SetName("Page1");
        // 60 mm of paper with 5 mm margins: 188.98 pixels to print on.
        page->SetPaperWidth(100);
        page->SetPaperHeight(60);
        page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 5;
    }
    ~ReportSetup() { report->Free(); }

    void SetRows(int count, const std::function<std::map<String, Variant>(int)>& row)
    {
        source.rows.clear();
        for (int i = 0; i < count; ++i)
            source.rows.push_back(row(i));
        ds->SetRangeEndCount(count);
    }

    template <class B>
    B* AddBand(const char* name, Extended top, Extended height)
    {
        auto* band = new B(page);
        band->SetName(name);
        band->SetBounds(0, top, 340, height);
        return band;
    }

    TqvbMemoView* AddMemo(TqvbBand* band, const char* name, const wchar_t* text, Extended left = 0,
                          Extended width = 150)
    {
        auto* memo = new TqvbMemoView(band);
        memo->SetName(name);
        memo->SetBounds(left, 0, width, band->Height());
        // A memo starts empty; copying an empty text trips a false bounds warning.
        if (text && *text)
            memo->SetText(text);
        return memo;
    }

    // A global variable of the report's script, Null when there is none.
    Variant ScriptValue(const char* name)
    {
        TkzCustomVariable* v = report->Script()->FindLocal(name);
        return v ? v->GetValue() : Variant::Null();
    }

    TqvbPreviewPages* Pages() const { return static_cast<TqvbPreviewPages*>(report->PreviewPages()); }

    bool Prepare()
    {
        bool ok = report->GeneratePages(true);
        return ok;
    }

    // Texts of the text objects of an output page, top to bottom as written.
    std::vector<String> PageTexts(int index)
    {
        std::vector<String> texts;
        TqvbReportPage* p = Pages()->LoadPage(index);
        for (TqvbComponent* c : p->GetAllObjects())
            if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c)) {
                // As drawing does: the page total goes into its placeholder.
                WideString text = m->GetText();
                m->TotalPages = Pages()->GetPageCount();
                m->FillTwoPassTags(text);
                texts.push_back(TrimRight(WideToString(text)));
            }
        return texts;
    }

    // How many text objects of an output page read exactly the text.
    int CountTexts(int page, const String& text)
    {
        std::vector<String> texts = PageTexts(page);
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

    // The prepared-page XML must equal the checked-in file;
    // XMLT_REGENERATE_GOLDEN=1 writes it anew instead (on purpose only).
    void ExpectGolden(const char* name)
    {
        String xml = Pages()->SaveToText();
        String path = String(XMLT_TEST_DATA) + "/golden/" + name + ".xml";
        if (std::getenv("XMLT_REGENERATE_GOLDEN")) {
            TFileStream f(path, fmCreate);
            f.Write(xml.data(), static_cast<Int64>(xml.size()));
            return;
        }
        ASSERT_TRUE(FileExists(path)) << path << " is missing; regenerate with XMLT_REGENERATE_GOLDEN=1";
        TFileStream f(path, fmOpenRead);
        String expected(static_cast<std::size_t>(f.Size()), '\0');
        f.Read(expected.data(), static_cast<Int64>(expected.size()));
        EXPECT_EQ(xml, expected);
    }
};

struct EngineFixture : ::testing::Test, ReportSetup {
    static void SetUpTestSuite()
    {
        RegisterReportEngine();
    }
};
