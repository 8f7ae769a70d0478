#pragma once
// One copy of the program at a time: the first copy holds a named mutex; a
// later copy hands the user over to the running one and ends.
#include "classlib/core/Types.h"

// The mutex guarding the program, and the running copy's application title.
inline constexpr const char* kInstanceMutex = "{5E81B3C0-27D4-4F19-A6E2-90C4D7B1F358}";
inline constexpr const char* kApplicationTitle = "XMLTsavmiron";

// True when this process is the first to hold the named mutex; the mutex is
// then kept until the process ends.
bool IsFirstInstance(const String& mutexName);
// Brings the running copy's application window (class "TApplication",
// titled title) to the foreground in its normal state; nothing when there
// is none.
void ActivateRunningCopy(const String& title);
// In the running copy: when a later copy shows the application window while
// no form is visible, restore the main form; either way the user gets the
// window last worked in (the main form or a dialog open over it).
void AcceptHandOver();
// Puts the application window's own procedure back (before it is destroyed).
void EndHandOver();
