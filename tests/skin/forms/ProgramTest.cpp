// A whole program under a skin: tests/skin/forms/program/SkinnedProgram.cpp
// places a skin manager on its main form and nothing else; every window it
// opens (its forms, a popup menu, the system's file dialog and message box,
// the class library's message dialog) must come out skinned. Its pictures
// land beside the build for a reader to look at.
#include <gtest/gtest.h>

#include <map>

#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "skin/engine/vxPNG.h"
#include "FormSkin.h"

namespace {

// Runs the program and waits for it, handling this thread's messages
// meanwhile (its windows' broadcasts must not wait on us).
DWORD RunProgram(const String& commandLine, DWORD limitMs)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    String line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    const DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (GetTickCount() - start > limitMs) {
            TerminateProcess(process.hProcess, 0xDEAD);
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

TEST(SkinnedProgram, EveryWindowOfAProgramWithOnlyAManagerIsSkinned)
{
    const String folder = MakeTempFolder("xmlt-program");
    MakeFolderSkin(folder + "\\demo", DemoFormSkin());
    const String prefix = XMLT_PROGRAM_PICTURE;
    DeleteFileA((prefix + "-report.txt").c_str());
    const DWORD code = RunProgram("\"" + String(XMLT_SKINNED_PROGRAM) + "\" \"" + folder + "\" \"" + prefix + "\"", 120000);
    RemoveFolder(folder);

    std::unique_ptr<TStringList> report(new TStringList);
    ASSERT_TRUE(FileExists(prefix + "-report.txt")) << "the program ended early, code " << code;
    report->LoadFromFile(prefix + "-report.txt");
    std::map<String, String> seen;
    for (int i = 0; i < report->Count(); ++i) {
        const String line = report->Strings(i);
        seen[line.substr(0, line.find(' '))] = line;
    }
    const struct {
        const char* window;
        const char* className;
    } expected[] = {{"main", "TMainForm"},     {"mainbutton", "TButton"},       {"menu", "#32768"},
                    {"second", "TSecondForm"}, {"dialog", "#32770"},            {"messagebox", "#32770"},
                    {"messagedialog", "TMessageForm"}};
    for (const auto& e : expected) {
        EXPECT_EQ(String(e.window) + " " + e.className + " skinned", seen[e.window]) << report->Text();
        EXPECT_TRUE(FileExists(prefix + "-" + e.window + ".png")) << e.window;
    }
    EXPECT_EQ(0u, code) << report->Text();

    // The framed windows wear the demo skin's border: its dark outer line
    // runs down the left edge.
    for (const char* window : {"main", "second", "dialog", "messagebox", "messagedialog"}) {
        TPNGGraphic picture;
        picture.LoadFromFile(prefix + "-" + window + ".png");
        ASSERT_GT(picture.Height(), 0) << window;
        const Cardinal left = ColorToRGB(picture.Canvas()->Pixels(0, picture.Height() / 2)) & 0xFFFFFF;
        EXPECT_EQ(0x103070u, left) << window << ": the left edge is not the skin's border";
    }
}
