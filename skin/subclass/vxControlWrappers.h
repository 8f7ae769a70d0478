#pragma once
// The wrapper a system control gets by its window class: tab controls,
// tool bars (the class library's own too), status bars, up-down controls,
// track bars, scroll-bar controls and popup menus.
#include "vxSBUtils.h"

// None for a class without a wrapper here. An empty section takes the
// class's own: "PAGECONTROL", "BAR" for a tool bar with a client edge
// (else "CHECKBOX"), "STATUSBAR", "SPEEDBUTTON_SMALL", "TRACKBAR",
// "SCROLLBAR1V" or "SCROLLBAR1H", "MAINMENU". A popup menu's wrapper is
// kept in PopupMenuWrappers, which owns it; the caller owns every other.
TvxMainWnd* MakeControlWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                               bool repaint);
