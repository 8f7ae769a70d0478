#pragma once
// How skinned windows talk to their neighbours: the internal skin message
// sent to a window or a control, background colours asked that way, and
// small window look-ups. Nothing here needs a skin manager: a window that
// does not know the message answers 0.
#include "classlib/controls/Messages.h"
#include "classlib/graphics/Colors.h"

class TControl;

// True while a form show, hide or skin-change animation runs.
extern bool FormAnimationRunning;

NativeInt SendSkinCommand(HWND wnd, Word subCommand, NativeInt lParam);
// A windowed control gets it by SendMessage (nothing for one being destroyed
// or without a handle yet), any other control by Perform.
NativeInt SendSkinCommandTo(TControl* control, Word subCommand, NativeInt lParam);
inline NativeInt QuerySkinCommand(TControl* control, Word subCommand) { return SendSkinCommandTo(control, subCommand, 0); }
bool SkinCommandSaysYes(HWND wnd, Word subCommand);
// 0xFF00FF for none.
Cardinal GetControlBackColor(TControl* control);
Cardinal GetWindowBackColor(HWND wnd);
// The outermost window reached by GetParent (owners included).
HWND FindTopParentWindow(HWND wnd);
String ReadWindowClassName(HWND wnd);
