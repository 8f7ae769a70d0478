// Report scripts reach a rich-text object's hidden control.
#include "EngineFixture.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEdit.h"
#include "report/model/qvbBands.h"
#include "script/kz_iinterpreter.h"

namespace {

// Gives each test a report title holding one rich-text object, "Rich1"; the test then adds its own
// script and runs it through Prepare().
struct RichScriptTest : EngineFixture {
    TqvbReportTitle* band = nullptr;
    TqvbRichView* rich = nullptr;

    RichScriptTest()
    {
        band = AddBand<TqvbReportTitle>("Title", 0, 60);
        rich = new TqvbRichView(band);
        rich->SetName("Rich1");
        rich->SetBounds(0, 0, 300, 60);
        // Both paragraphs end in \par, and the closing one adds no third line, so Lines.Count is
        // 2.
        TStringStream s("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 первая\\par вторая\\par}");
        rich->RichEdit()->Lines()->LoadFromStream(&s);
    }
};

} // namespace

TEST_F(RichScriptTest, ScriptReadsTheHiddenControl)
{
    // The main block sets N to -1, so a 2 afterwards shows that Before ran later and reached the
    // control.
    report->ScriptText()->SetText("var N: Integer; P: Boolean;\r\n"
                                  "procedure Before(Sender: TObject);\r\n"
                                  "begin N := Rich1.RichEdit.Lines.Count; P := Rich1.RichEdit.PlainText end;\r\n"
                                  "begin N := -1 end.");
    // Must match the procedure's name in the script.
    rich->OnBeforePrint = "Before";
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("N").AsInteger(), 2);
    EXPECT_FALSE(ScriptValue("P").AsBoolean());
}

TEST_F(RichScriptTest, RichEditCannotBeAssigned)
{
    // Counted from 1, nil fills columns 25 to 27 of the second line, so the expected 2:28 is just
    // past the assigned value.
    report->ScriptText()->SetText("procedure Before(Sender: TObject);\r\n"
                                  "begin Rich1.RichEdit := nil end;\r\n"
                                  "begin end.");
    rich->OnBeforePrint = "Before";
    EXPECT_FALSE(Prepare());
    ASSERT_GT(report->ErrorList()->Count(), 0);
    // refused where the assignment stands: line 2
    EXPECT_NE(report->ErrorList()->Text().find("2:28: Левой части нельзя присвоить значение"), String::npos)
        << report->ErrorList()->Text();
    // The refused assignment left the object's control in place.
    EXPECT_NE(rich->RichEdit(), nullptr);
}
