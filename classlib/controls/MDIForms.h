#pragma once
// MDI with the class library's forms. A form of style fsMDIForm makes an
// MDI client window with its own window; a form of style fsMDIChild is made
// inside the client of the program's MDI form (the main form when it is
// one, else the first MDI form of the screen). Both styles take effect when
// the window is made; changing to or from them makes the window anew.
#include "classlib/core/Types.h"

class TCustomForm;
struct HWND__;
typedef HWND__* HWND;

// The MDI client window of an MDI form; null for any other form.
HWND MDIClientHandle(const TCustomForm* form);
// The active child of an MDI form, its children in the client's window
// order (the topmost first) and their count.
TCustomForm* ActiveMDIChild(const TCustomForm* form);
TCustomForm* MDIChildren(const TCustomForm* form, int index);
int MDIChildCount(const TCustomForm* form);
