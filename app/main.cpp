// The program's main routine: one copy at a time, then the main form and
// the message loop.
#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "SingleInstance.h"
#include "Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (!IsFirstInstance(kInstanceMutex)) {
        // A later copy shows nothing: it brings the running one forward.
        ActivateRunningCopy(kApplicationTitle);
        return 0;
    }
    int exitCode = 0;
    try {
        InitializeUnits();
        Application->SetTitle(kApplicationTitle);
        Application->Handle();
        Application->CreateForm<TForm1>(&Form1);
        AcceptHandOver();
        Application->Run();
        EndHandOver();
    } catch (...) {
        EndHandOver();
        if (Application)
            Application->HandleException(nullptr);
        exitCode = 1;
    }
    FinalizeUnits();
    return exitCode;
}
