// A report script that never ends is stopped by the progress window's
// Cancel: the run ends cancelled, with no error, and the next run works.
#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbProgress.h"
#include "report/model/qvbBands.h"
#include "script/kz_iinterpreter.h"

namespace {
int cancelClicks = 0;
TqvbReport* cancelReport = nullptr;
const char* cancelRoutine = nullptr; // nullptr: the loop is in the main block

// True once the endless code runs: a press before that (the engine still
// starting, under load) would stop the run between bands instead.
bool LoopRunning()
{
    TkzScript* script = cancelReport ? cancelReport->Script() : nullptr;
    if (!script)
        return false;
    if (!cancelRoutine)
        return script->Running();
    auto* routine = dynamic_cast<TkzProcVariable*>(script->Find(cancelRoutine));
    return routine && routine->Executing();
}

// Presses Cancel in the progress window once the user could: the window is
// on the screen and the loop runs. A window still being made is not pressed:
// its start clears what a press set (under load the timer can fire while the
// window is built).
void CALLBACK PressCancel(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!LoopRunning())
        return;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* progress = dynamic_cast<TqvbProgress*>(Screen->Forms(i));
            progress && progress->HandleAllocated() && IsWindowVisible(progress->Handle())) {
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
        const char* routine;    // the routine that loops; nullptr: the main block
        bool mainBlock = false; // the loop runs before the engine starts
    };
    const Case cases[] = {
        {"loop in a band's OnBeforePrint",
         "procedure Loop(Sender: TObject); var i: Integer; begin i := 0; while True do i := i + 1; end;\r\n"
         "begin end.",
         L"[Rows.\"N\"]", true, "Loop"},
        {"loop in a function an expression calls",
         "function Endless: Integer; begin Result := 0; while True do Result := 1 - Result; end;\r\n"
         "begin end.",
         L"[Endless]", false, "Endless"},
        {"loop in the main block", "var i: Integer; begin i := 0; while True do i := i + 1; end.", L"[Rows.\"N\"]",
         false, nullptr, true},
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
        cancelReport = s.report;
        cancelRoutine = c.routine;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, &PressCancel);
        TScopeExit forget([timer] {
            KillTimer(nullptr, timer);
            cancelReport = nullptr;
        });
        EXPECT_FALSE(s.Prepare());
        EXPECT_EQ(cancelClicks, 1);
        EXPECT_TRUE(s.report->Terminated());
        EXPECT_EQ(s.report->ErrorList()->Count(), 0) << s.report->ErrorList()->Text();

        // The same report without the loop runs to its end.
        m->OnBeforePrint = "";
        memo->SetText(L"[Rows.\"N\"]");
        if (c.mainBlock)
            s.report->ScriptText()->SetText("begin end.");
        EXPECT_TRUE(s.Prepare()) << s.report->ErrorList()->Text();
        EXPECT_FALSE(s.report->Terminated());
    }
}
