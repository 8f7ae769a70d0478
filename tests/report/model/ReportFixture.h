/*
 * BuildSampleReport builds a tree by passing each object its parent: pages and the data set go
 * under the report, bands under the page, and views under their bands. ReportToXML and
 * LoadReportXML carry a report through a string, so one report's saved form can be loaded into
 * another. Without an owner, the caller has to free the report.
 */
#pragma once
// A representative report built in code: a page with a band of each main
// kind, a text object, a picture, a line, a shape, a user data set, report
// variables, a style and a dialog page. Dates are fixed so its XML is the
// same on every run.
#include "classlib/core/Streams.h"
#include "report/model/qvbReport.h"

inline String ReportToXML(TqvbReport* report)
{
    TStringStream s;
    report->SaveToStream(&s);
    return s.DataString();
}

inline void LoadReportXML(TqvbReport* report, const String& xml)
{
    TStringStream s(xml);
    report->LoadFromStream(&s);
}

inline TqvbReport* BuildSampleReport(TComponent* owner = nullptr)
{
    auto* report = new TqvbReport(owner);
    report->EngineOptions()->NewSilentMode = simSilent;
    report->SetName("SampleReport");
    // Dates are day counts with the time as a fraction: .5 is noon, and the last change falls at
    // six in the morning of the following day.
    report->ReportOptions()->CreateDate = 46000.5;
    report->ReportOptions()->LastChange = 46001.25;
    report->ReportOptions()->Author = "Отдел персучёта";

    TqvbStyleItem* style = report->Styles()->Add();
    style->SetName("Bold");
    style->Font()->SetStyle(TFontStyles().Include(fsBold));
    style->SetColor(0xEEEEEE);
    report->Styles()->SetName("Styles");

    auto* ds = new TqvbUserDataSet(report);
    ds->SetName("Rows");
    // The set has no data behind it; its end is given as a count, so it runs for three records.
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(3);
    report->DataSets()->Add()->SetDataSet(ds);

    auto* page = new TqvbReportPage(report);
    page->SetName("Page1");
    // margins turn with the paper: set them once it lies as it will
    page->SetOrientation(poLandscape);
    page->LeftMargin = 20;
    page->TopMargin = 8;

    auto* title = new TqvbReportTitle(page);
    title->SetName("ReportTitle1");
    // Bounds are left, top, width and height, so this band covers 10 to 50.5. The other tops (60,
    // 100, 150, 200) leave the bands clear of each other, though the footer is created before the
    // summary above it.
    title->SetBounds(0, 10, 700, 40.5);
    auto* header = new TqvbPageHeader(page);
    header->SetName("PageHeader1");
    header->SetBounds(0, 60, 700, 20);
    auto* master = new TqvbMasterData(page);
    master->SetName("MasterData1");
    master->SetBounds(0, 100, 700, 18.9);
    master->SetDataSet(ds);
    auto* footer = new TqvbPageFooter(page);
    footer->SetName("PageFooter1");
    footer->SetBounds(0, 200, 700, 20);
    auto* summary = new TqvbReportSummary(page);
    summary->SetName("ReportSummary1");
    summary->SetBounds(0, 150, 700, 20);

    auto* memo = new TqvbMemoView(master);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 700, 18.9);
    memo->SetAlign(baClient);
    // The report defines no variable of this name, so a value handler has to answer it.
    memo->SetText(L"[element]");
    memo->SetParentFont(false);
    memo->Font()->SetName("Courier New");
    // A negative height measures the characters themselves, without the internal leading.
    memo->Font()->SetHeight(-13);
    memo->Frame()->SetTyp(TqvbFrameTypes().Include(ftLeft).Include(ftBottom));
    memo->Frame()->SetWidth(0.5);
    memo->Frame()->LeftLine()->SetColor(clRed);
    memo->Highlight()->SetCondition("[Line] > 1");
    memo->SetHAlign(haCenter);

    auto* sum = new TqvbMemoView(summary);
    sum->SetName("Memo2");
    sum->SetBounds(10.5, 2, 200, 16);
    sum->SetText(L"Итого:\r\nстрок [Line#]\r\n");
    // Refers by name to the style added above.
    sum->SetStyle("Bold");

    auto* picture = new TqvbPictureView(title);
    picture->SetName("Picture1");
    picture->SetBounds(600, 0, 90, 40);
    picture->SetFileLink("logo.bmp");

    auto* line = new TqvbLineView(title);
    line->SetName("Line1");
    // Zero height makes the line horizontal, just inside the 40.5 high title.
    line->SetBounds(0, 39, 700, 0);
    line->SetArrowEnd(true);

    auto* shape = new TqvbShapeView(header);
    shape->SetName("Shape1");
    shape->SetBounds(5, 2, 30, 16);
    shape->SetShape(skEllipse);
    // Colours hold blue, green and red from the high byte down, so this is yellow.
    shape->SetColor(0x00FFFF);

    auto* dialog = new TqvbDialogPage(report);
    dialog->SetName("DialogPage1");
    dialog->SetCaption("Параметры");
    dialog->SetBounds(100, 100, 300, 200);

    // The inner quotes make the value a string literal when it is evaluated as an expression;
    // Count below is a plain number.
    report->Variables()->SetVariable("Title", "'Сверка'");
    report->Variables()->SetVariable("Count", 3);

    return report;
}
