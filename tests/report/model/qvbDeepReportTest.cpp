// Report files nested far deeper than any report is built: the load ends
// with "Invalid file format" in the report's errors, never by running out
// of stack.
#include <gtest/gtest.h>
#include "ReportFixture.h"
#include "classlib/core/StringList.h"
#include "report/model/qvbBands.h"

TEST(ReportDeepFiles, DeepNestingIsAnInvalidFormat)
{
    struct Case {
        const char* what;
        const char* open;
        const char* close;
        int depth;
    } cases[] = {
        {"unknown elements", "<x>", "</x>", 10000},
        {"pages", "<TqvbReportPage>", "</TqvbReportPage>", 70},
        {"text objects in text objects", "<TqvbMemoView>", "</TqvbMemoView>", 4000},
        {"bands in bands", "<TqvbMasterData>", "</TqvbMasterData>", 4000},
    };
    for (const Case& c : cases) {
        String xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TqvbReport><TqvbReportPage Name=\"Page1\">";
        for (int i = 0; i < c.depth; ++i)
            xml += c.open;
        for (int i = 0; i < c.depth; ++i)
            xml += c.close;
        xml += "</TqvbReportPage></TqvbReport>";
        auto* report = new TqvbReport(nullptr);
        report->EngineOptions()->NewSilentMode = simSilent;
        LoadReportXML(report, xml);
        EXPECT_GE(report->ErrorList()->IndexOf("Invalid file format"), 0)
            << c.what << ": " << report->ErrorList()->Text();
        report->Free();
    }
}
