// Keeps the test desktop in use for a whole run of the test road.
//
// Wine closes the desktop's window process a second after the desktop's last
// window thread is gone, and the next program that needs the desktop starts
// a new one as its own child: that child inherits the program's standard
// error, so CTest sees the test's output pipe open long after the test has
// exited, and times it out. Started once, detached from any test's output,
// this program makes the desktop process live for the whole run.
//
// It says "ready" on its standard output once the desktop is up, and runs
// until its wineserver is shut down.
#include <cstdio>

#include "classlib/core/WinApi.h"

int main()
{
    // A message-only window makes this thread a user of the desktop without
    // showing anything that could take the focus from a test.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window || !GetDesktopWindow()) {
        std::fprintf(stderr, "desktop_holder: no desktop (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
