// The list of binding modules lives from the engine's start to its
// shut-down: stopped, the getter answers nil and a module taken out finds
// nothing to take it from; started again, the list is as it was, in the
// units' order. Units stop for good only at a program's end, so the checks
// run in a child of this program that stops and starts them.
#include <gtest/gtest.h>

#include <vector>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "script/kz_iinterpreter.h"

TEST(ScriptModuleListChild, DISABLED_StopsAndStartsWithTheUnits)
{
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    ASSERT_NE(list, nullptr);
    const std::vector<TkzRTTIModuleFactory> before = *list;
    ASSERT_GE(before.size(), 6u);
    FinalizeUnits();
    EXPECT_EQ(GetRTTIModuleList(), nullptr) << "the list outlived the engine's shut-down";
    RemoveRTTIModule(before.back());
    AddRTTIModule(before.back());
    EXPECT_EQ(GetRTTIModuleList(), nullptr) << "a module added after the shut-down made a list again";
    InitializeUnits();
    list = GetRTTIModuleList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, before) << "started again, the units' modules stand in another order";
}

TEST(ScriptModuleList, IsFreedAtTheEnginesShutDown)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    String command = String("\"") + self +
                     "\" --gtest_filter=ScriptModuleListChild.* --gtest_also_run_disabled_tests";
    // The child writes into this program's output, so that its failures
    // are read beside the one line this test gives.
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi))
        << "error " << GetLastError();
    const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the child did not end";
    EXPECT_EQ(code, 0u) << "the child's checks failed, or it did not end cleanly";
}
