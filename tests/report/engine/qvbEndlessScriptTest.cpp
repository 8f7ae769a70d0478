// A report script that never ends is stopped by the progress window's
// Cancel: the run ends cancelled, with no error, and the next run works.
#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbProgress.h"
#include "report/model/qvbBands.h"

namespace {
int cancelClicks = 0;

// Presses Cancel in the progress window once it is there.
void CALLBACK PressCancel(HWND, UINT, UINT_PTR id, DWORD)
{
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* progress = dynamic_cast<TqvbProgress*>(Screen->Forms(i))) {
            KillTimer(nullptr, id);
            ++cancelClicks;
            progress->CancelB->Click();
            return;
        }
}

struct EndlessScript : EngineFixture {};
} // namespace

TEST_F(EndlessScript, CancelInTheProgressWindowStopsIt)
{
    struct Case {
        const char* what;
        const char* script;
        const wchar_t* memo;
        bool bandEvent;
        bool mainBlock = false; // the loop runs before the engine starts
    };
    const Case cases[] = {
        {"loop in a band's OnBeforePrint",
         "procedure Loop(Sender: TObject); var i: Integer; begin i := 0; while True do i := i + 1; end;\r\n"
         "begin end.",
         L"[Rows.\"N\"]", true},
        {"loop in a function an expression calls",
         "function Endless: Integer; begin Result := 0; while True do Result := 1 - Result; end;\r\n"
         "begin end.",
         L"[Endless]", false},
        {"loop in the main block", "var i: Integer; begin i := 0; while True do i := i + 1; end.", L"[Rows.\"N\"]",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportSetup s;
        s.report->OldStyleProgress = true;
        s.report->ShowProgress = true;
        s.SetRows(3, [](int i) { return std::map<String, Variant>{{"N", i + 1}}; });
        auto* m = s.AddBand<TqvbMasterData>("MasterData1", 100, 20);
        m->SetDataSet(s.ds);
        auto* memo = s.AddMemo(m, "RowMemo", c.memo);
        if (c.bandEvent)
            m->OnBeforePrint = "Loop";
        s.report->ScriptText()->SetText(c.script);
        cancelClicks = 0;
        SetTimer(nullptr, 0, 300, &PressCancel);
        EXPECT_FALSE(s.Prepare());
        EXPECT_EQ(cancelClicks, 1);
        EXPECT_TRUE(s.report->Terminated());
        EXPECT_EQ(s.report->Errors()->Count(), 0) << s.report->Errors()->Text();

        // The same report without the loop runs to its end.
        m->OnBeforePrint = "";
        memo->SetText(L"[Rows.\"N\"]");
        if (c.mainBlock)
            s.report->ScriptText()->SetText("begin end.");
        EXPECT_TRUE(s.Prepare()) << s.report->Errors()->Text();
        EXPECT_FALSE(s.report->Terminated());
    }
}
