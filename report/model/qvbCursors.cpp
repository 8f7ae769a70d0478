/*
 * Puts three cursors from the program's own resources into the screen's cursor table under fixed
 * numbers, and later empties those entries.
 */
#include "report/model/qvbCursors.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"

namespace {
struct OwnCursor {
    TCursor number;
    const char* resource;
};
constexpr OwnCursor kCursors[] = {{crHand, "qvbHAND"}, {crZoom, "qvbZOOM"}, {crFormat, "qvbFORMAT"}};
} // namespace

void InstallReportCursors()
{
    // Cursors loaded from resources are shared by the system: never destroyed.
    HINSTANCE module = GetModuleHandleA(nullptr);
    for (const OwnCursor& c : kCursors)
        if (HCURSOR cursor = LoadCursorA(module, c.resource))
            Screen->SetCursors(c.number, cursor);
}

void RemoveReportCursors()
{
    for (const OwnCursor& c : kCursors)
        Screen->SetCursors(c.number, nullptr);
}
