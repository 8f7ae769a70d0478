/*
 * Checks that reports survive being written as form text and read back, and that a report read
 * this way can generate pages. The round trips write a component tree to text, read it into a
 * fresh owner and compare both the text and selected objects. The application reports come from a
 * host that also owns the user data sets and supplies the output lines. The last test runs one of
 * them with a recording engine and compares each text and its position with those lines.
 */
#include <gtest/gtest.h>
#include "classlib/core/Filer.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "RecordingEngine.h"
#include "ReportFixture.h"
#include "tests/report/model/AppReportsHost.h"

namespace {
TqvbReport* ReportOf(TComponent* host, const char* name)
{
    // The result is null both when no component has the name and when it is not a report, so
    // callers assert on it before use.
    return dynamic_cast<TqvbReport*>(host->FindComponent(name));
}
} // namespace

TEST(ReportFormText, SampleReportStreamsAsNestedComponents)
{
    TComponent form(nullptr);
    form.SetName("Form1");
    BuildSampleReport(&form);
    String text = ComponentToText(&form);
    EXPECT_NE(text.find("Datasets = <"), String::npos);
    EXPECT_NE(text.find("Variables = <"), String::npos);
    EXPECT_NE(text.find("Style = <"), String::npos);
    EXPECT_NE(text.find("Memo.UTF8 = ("), String::npos);

    TComponent copy(nullptr);
    ReadComponentText(text, &copy);
    auto* r = dynamic_cast<TqvbReport*>(copy.FindComponent("SampleReport"));
    ASSERT_NE(r, nullptr);
    // Equal text means that whatever the writer emits was restored, but it cannot reveal a
    // property the writer leaves out; the checks below look at the objects themselves.
    EXPECT_EQ(ComponentToText(&copy), text);
    EXPECT_EQ(r->Variables()->GetVariable("Count").AsInteger(), 3);
    // The link must lead to the copy's own Rows object, not to the one in the source form, which
    // is still alive here.
    EXPECT_EQ(r->DataSets()->GetItem(0)->DataSet(), r->FindObject("Rows"));
    // Each memo line ends with a line break, the last one included, so comparisons with memo text
    // need the trailing pair.
    EXPECT_EQ(dynamic_cast<TqvbMemoView*>(r->FindObject("Memo2"))->GetText(), L"Итого:\r\nстрок [Line#]\r\n");

    // Without StoreInDFM the report keeps its pages and collections to itself.
    r->StoreInDFM = false;
    String bare = ComponentToText(&copy);
    EXPECT_EQ(bare.find("Page1"), String::npos);
    EXPECT_EQ(bare.find("Datasets"), String::npos);
}

// Older form texts carry a character above 127 in a collection's strings
// as code 1 and the code less 128; reading undoes it, also in a string
// held by a Variant. A code 1 at the very end stays as it is.
TEST(ReportFormText, CollectionStringsLoseTheOldHighCharacterEscape)
{
    struct Case {
        String stored, read;
    };
    // Code 1 adds 128 to the next character: 0x60 becomes 0xE0, 0x70 becomes 0xF0 and 0x4E becomes
    // 0xCE. The final code 1 of the second row has no character after it and is kept.
    const Case cases[] = {
        {"\x01\x60\x01\x70", "\xE0\xF0"}, // "ар"
        {"N\x01\x4E\x01", "N\xCE\x01"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        TComponent form(nullptr);
        form.SetName("Form1");
        TqvbReport* r = BuildSampleReport(&form);
        // Emptying the sample's variables makes the added one the single entry, at index 0 after
        // reading.
        r->Variables()->Clear();
        TqvbVariable* v = r->Variables()->Add();
        v->SetName(c.stored);
        v->SetValue(Variant(c.stored));
        String text = ComponentToText(&form);
        ASSERT_NE(text.find("Variables = <"), String::npos);
        TComponent copy(nullptr);
        ReadComponentText(text, &copy);
        TqvbReport* back = dynamic_cast<TqvbReport*>(copy.FindComponent("SampleReport"));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Variables()->Count(), 1);
        EXPECT_EQ(back->Variables()->Items(0)->Name(), c.read) << c.stored;
        EXPECT_EQ(back->Variables()->Items(0)->Value().AsString(), c.read) << c.stored;
    }
}

TEST(ReportFormText, ApplicationReportsReadBackWithTheirProperties)
{
    TReportsHost* host = NewAppReportsHost();

    TqvbReport* r1 = ReportOf(host, "qvbReport1");
    TqvbReport* r2 = ReportOf(host, "qvbReport2");
    TqvbReport* r3 = ReportOf(host, "qvbReport3");
    ASSERT_TRUE(r1 && r2 && r3);
    auto* ds1 = dynamic_cast<TqvbUserDataSet*>(host->FindComponent("qvbUserDataSet1"));
    auto* ds2 = dynamic_cast<TqvbUserDataSet*>(host->FindComponent("qvbUserDataSet2"));
    EXPECT_EQ(r1->DataSets()->GetItem(0)->DataSet(), ds1);
    EXPECT_EQ(r3->DataSets()->GetItem(0)->DataSet(), ds2);
    EXPECT_EQ(ds2->UserName(), "itogi");
    EXPECT_EQ(r2->DataSets()->Count(), 0);
    EXPECT_EQ(r2->PrintOptions()->Printer, "По умолчанию");
    EXPECT_EQ(r1->PrintOptions()->Printer, "Default");
    EXPECT_EQ(r1->IniFile, "\\Software\\Larquents");
    EXPECT_EQ(r1->ScriptText()->Strings(0), "procedure Memo2OnAfterData(Sender: TObject);");
    EXPECT_TRUE(r1->OnGetValue);
    EXPECT_TRUE(r2->OnGetValue);
    // 4095 is 2^12 - 1, so the twelve lowest bits of the set are all present.
    EXPECT_EQ(r1->PreviewOptions()->Buttons.Mask(), 4095u);
    EXPECT_TRUE(r1->PreviewOptions()->Modal);
    EXPECT_TRUE(r1->PreviewOptions()->Maximized);

    struct PageCase {
        TqvbReport* report;
        TPrinterOrientation orientation;
        Extended width, height, left, right;
    };
    // The expected width and height already follow the orientation: the landscape page reports 297
    // x 210, not the portrait size with a flag.
    for (const PageCase& c : {PageCase{r1, poPortrait, 210, 297, 20, 8}, PageCase{r2, poPortrait, 210, 297, 20, 10},
                              PageCase{r3, poLandscape, 297, 210, 30, 8}}) {
        auto* page = dynamic_cast<TqvbReportPage*>(c.report->FindObject("Page1"));
        ASSERT_NE(page, nullptr) << c.report->Name();
        EXPECT_EQ(page->Orientation(), c.orientation) << c.report->Name();
        EXPECT_EQ(page->PaperSize(), 9);
        EXPECT_EQ(page->PaperWidth(), c.width) << c.report->Name();
        EXPECT_EQ(page->PaperHeight(), c.height) << c.report->Name();
        EXPECT_EQ(page->LeftMargin, c.left);
        EXPECT_EQ(page->RightMargin, c.right);
    }
    for (TqvbReport* r : {r1, r3}) {
        auto* band = dynamic_cast<TqvbMasterData*>(r->FindObject("MasterData1"));
        ASSERT_NE(band, nullptr);
        // The height is a product of floating-point values, so it is compared with a tolerance.
        // The same 5 mm is the line step in the page generation test.
        EXPECT_NEAR(band->Height(), 5 * qvbMillimetre, 1e-9);
        auto* memo = dynamic_cast<TqvbMemoView*>(r->FindObject("Memo2"));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->Align(), baClient);
        EXPECT_EQ(memo->GetText(), L"[element]\r\n");
        EXPECT_EQ(memo->Font()->Name(), "Courier New");
        EXPECT_EQ(memo->Font()->Size(), 10);
        EXPECT_EQ(memo->OnAfterData, "Memo2OnAfterData");
    }
    EXPECT_EQ(r3->FindObject("MasterData1")->Top(), 16);
    EXPECT_EQ(r2->FindObject("ReportTitle1")->Height(), 1030.7);

    // Written again and read into a new host, the text stays the same.
    String text = ComponentToText(host);
    // A new host holds none of the first one's changes, so its text can match only through what
    // was read.
    auto* again = new TReportsHost(nullptr);
    ReadComponentText(text, again);
    EXPECT_EQ(ComponentToText(again), text);
    again->Free();
    host->Free();
}

TEST(ReportFormText, ApplicationReportAsksForEachLine)
{
    // The recording engine must be in place before pages are generated, and as a local object it
    // outlives the host, which is freed by hand at the end.
    RecordingEngineScope engine;
    TReportsHost* host = NewAppReportsHost();
    host->OutLines.Add("ИВАНОВ И.И.  123-456-789 00");
    host->OutLines.Add("  2010 1    100.00");
    host->OutLines.Add("Итого:  !ПЕРЕПЛАТА!");
    auto* ds = dynamic_cast<TqvbUserDataSet*>(host->FindComponent("qvbUserDataSet1"));
    ds->SetRangeEnd(reCount);
    // The data set has no rows of its own: it is told to run for as many steps as there are lines,
    // giving one band for each line.
    ds->SetRangeEndCount(host->OutLines.Count());
    TqvbReport* r1 = ReportOf(host, "qvbReport1");
    // Errors would show in a box: the report must have none, also when it
    // restores itself from its saved copy after the run.
    r1->EngineOptions()->NewSilentMode = simReThrow;
    ASSERT_TRUE(r1->GeneratePages(true)) << r1->ErrorList()->Text();
    const auto& texts = RecorderOf(r1)->texts;
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].Text, AnsiToWideCP(host->OutLines.Strings(i), 204, 0) + L"\r\n");
        // The text fills its band, which runs across the page inside the margins.
        EXPECT_NEAR(texts[i].Left, 20 * qvbMillimetre, 1e-6);
        // The margins of 20 and 8 mm leave 210 - 20 - 8 = 182 mm for the band. The tops follow at
        // 8, 13 and 18 mm.
        EXPECT_NEAR(texts[i].Width, (210 - 20 - 8) * qvbMillimetre, 1e-6);
        EXPECT_NEAR(texts[i].Top, 8 * qvbMillimetre + i * 5 * qvbMillimetre, 1e-6);
    }
    // The design text is back after the run.
    EXPECT_EQ(dynamic_cast<TqvbMemoView*>(r1->FindObject("Memo2"))->GetText(), L"[element]\r\n");
    host->Free();
}
