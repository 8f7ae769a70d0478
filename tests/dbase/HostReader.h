#pragma once
// Runs a Perl script of the test data (an independent reader of the index
// formats, a Linux program) through Wine's launcher of host programs on the
// test folder, and answers the lines it left in <outcome>.txt there.
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include "tests/dbase/DbfTestFiles.h"
#include "tests/common/HostPath.h"

// The script is called with outcome (the name of its result file, without
// ".txt"), the folder and the arguments.
inline std::vector<String> RunHostReader(const String& folderPath, const String& script, const String& outcome,
                                         const String& arguments = String())
{
    const String hostFolder = HostPath(ExcludeTrailingPathDelimiter(folderPath));
    if (hostFolder.empty() || !FileExists("Z:\\usr\\bin\\perl"))
        return {"no host reader"};
    const String result = IncludeTrailingPathDelimiter(folderPath) + outcome + ".txt";
    DeleteFile(result);
    String command = "start.exe /wait /unix /usr/bin/perl " + String(XMLT_TEST_DATA) + "/" + script + " " + outcome +
                     " " + hostFolder + (arguments.empty() ? String() : " " + arguments);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return {"the launcher did not start"};
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int waited = 0; !FileExists(result) && waited < 30000; waited += 50)
        Sleep(50);
    if (!FileExists(result))
        return {"the reader left no outcome: " + command};
    std::vector<String> lines;
    TFileStream f(result, fmOpenRead | fmShareDenyNone);
    String text(static_cast<std::size_t>(f.Size()), '\0');
    if (!text.empty())
        f.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != String::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}
