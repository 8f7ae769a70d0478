#pragma once
// Help through the system's HTML Help viewer, when it is installed.
#include "classlib/core/Types.h"

// Calls the viewer with HH_DISPLAY_TOC; nothing without the viewer.
void ShowHtmlHelp(void* window, const String& fileAndTopic);
// Whether the viewer's entry point was found at start-up.
bool HtmlHelpAvailable();
