#pragma once
// The report library's own screen cursors: the hand over links and
// drill-down groups, the preview's zoom and the format brush. They come
// from the program's cursor resources and are installed at start-up.
#include "classlib/controls/Controls.h"

inline constexpr TCursor crHand = 150;
inline constexpr TCursor crZoom = 151;
inline constexpr TCursor crFormat = 152;

// Installs the three cursors as the screen's cursors of those numbers, and
// takes them away again; run by the library's start-up and shut-down.
void InstallReportCursors();
void RemoveReportCursors();
