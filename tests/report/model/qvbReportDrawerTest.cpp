#include <gtest/gtest.h>
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDrawText.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"

namespace {

// A report whose one text object has its own font and width.
struct DrawerReport {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbMemoView* memo;

    DrawerReport(const char* fontName, int size, Extended width, const wchar_t* text)
    {
        auto* page = new TqvbReportPage(report);
        auto* band = new TqvbMasterData(page);
        band->SetBounds(0, 0, 700, 100);
        memo = new TqvbMemoView(band);
        memo->SetBounds(0, 0, width, 20);
        memo->Font()->SetName(fontName);
        memo->Font()->SetSize(size);
        memo->SetText(text);
    }
    ~DrawerReport() { report->Free(); }
};

} // namespace

// Each report lays its text out with a drawer of its own: another report's
// layout neither changes what one report's drawer holds nor waits while that
// drawer is busy. Objects outside any report use the library's drawer.
TEST(ReportDrawer, ReportsKeepTheirOwnDrawers)
{
    DrawerReport narrow("Courier New", 20, 80, L"один два три четыре пять шесть");
    DrawerReport wide("Arial", 8, 600, L"одна строка");
    TqvbDrawText* a = narrow.report->Drawer();
    TqvbDrawText* b = wide.report->Drawer();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_NE(a, qvbGlobalDrawText());

    const Extended narrowHeight = narrow.memo->CalcHeight();
    const int narrowLines = a->Lines()->Count();
    const Extended narrowLineHeight = a->LineHeight();
    EXPECT_GT(narrowLines, 2);

    // The other report measures while the first one's drawer is busy (a
    // page of it being painted); it must neither wait nor touch that drawer.
    a->Lock();
    const Extended wideHeight = wide.memo->CalcHeight();
    EXPECT_FALSE(b->Busy());
    EXPECT_TRUE(a->Busy());
    a->Unlock();
    EXPECT_EQ(b->Lines()->Count(), 1);
    EXPECT_LT(wideHeight, narrowHeight);
    EXPECT_EQ(a->Lines()->Count(), narrowLines);
    EXPECT_EQ(a->LineHeight(), narrowLineHeight);
    EXPECT_EQ(narrow.memo->CalcHeight(), narrowHeight);

    auto* loose = new TqvbMemoView(nullptr);
    loose->SetBounds(0, 0, 80, 20);
    loose->SetText(L"без отчёта");
    loose->CalcHeight();
    EXPECT_FALSE(qvbGlobalDrawText()->Busy());
    EXPECT_NE(qvbGlobalDrawText()->GetInBoundsText().find(L"без отчёта"), WideString::npos);
    EXPECT_NE(a->GetInBoundsText().find(L"один"), WideString::npos);
    loose->Free();
}
