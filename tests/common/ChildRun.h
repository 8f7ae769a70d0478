#pragma once
// Runs this test program again as a child that runs only the tests of a
// filter, disabled ones included: for checks a test cannot make in its own
// process, such as those after the units' shut-down, which comes once, at
// a program's end. The child writes into this program's output, so that
// its failures are read beside the parent's one line.
#include <cstring>
#include <string>

#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"

struct ChildRun {
    bool Started = false;
    DWORD StartError = 0;          // why it did not start
    bool Ended = false;            // within the wait; ended by force otherwise
    DWORD ExitCode = STILL_ACTIVE;
};

// The program at the path (this one, or a copy of it elsewhere).
inline ChildRun RunWithFilter(const std::wstring& program, const char* filter, DWORD waitMilliseconds = 60000)
{
    ChildRun run;
    std::wstring command = L"\"" + program + L"\" --gtest_filter=" +
                           std::wstring(filter, filter + strlen(filter)) + L" --gtest_also_run_disabled_tests";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi)) {
        run.StartError = GetLastError();
        return run;
    }
    run.Started = true;
    run.Ended = WaitForSingleObject(pi.hProcess, waitMilliseconds) == WAIT_OBJECT_0;
    GetExitCodeProcess(pi.hProcess, &run.ExitCode);
    if (!run.Ended) {
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, waitMilliseconds);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

inline ChildRun RunSelfWithFilter(const char* filter, DWORD waitMilliseconds = 60000)
{
    return RunWithFilter(ProgramFileName(), filter, waitMilliseconds);
}
