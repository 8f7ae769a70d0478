#pragma once
// The message record every control handler receives, the replaceable
// window-procedure method and the class library's own message numbers.
//
// CM_ messages are notifications the controls send each other (CM_BASE + n);
// CN_ messages are the parent's notifications reflected back to the child
// window they came from (CN_BASE + the original message number).
#include "classlib/core/Events.h"
#include "classlib/core/Types.h"

struct HWND__;
struct HMENU__;
typedef HWND__* HWND;
typedef HMENU__* HMENU;

struct TMessage {
    Cardinal Msg = 0;
    NativeUInt WParam = 0;
    NativeInt LParam = 0;
    NativeInt Result = 0;
};

// A control's WindowProc and every handler put in front of it.
using TWndMethod = TMethod<void(TMessage& Message)>;

inline constexpr Cardinal CM_BASE = 0xB000;
inline constexpr Cardinal CM_ACTIVATE = CM_BASE + 0x00;
inline constexpr Cardinal CM_DEACTIVATE = CM_BASE + 0x01;
inline constexpr Cardinal CM_CANCELMODE = CM_BASE + 0x04;
inline constexpr Cardinal CM_DIALOGKEY = CM_BASE + 0x05;
inline constexpr Cardinal CM_DIALOGCHAR = CM_BASE + 0x06;
inline constexpr Cardinal CM_FOCUSCHANGED = CM_BASE + 0x07;
inline constexpr Cardinal CM_PARENTFONTCHANGED = CM_BASE + 0x08;
inline constexpr Cardinal CM_PARENTCOLORCHANGED = CM_BASE + 0x09;
inline constexpr Cardinal CM_VISIBLECHANGED = CM_BASE + 0x0B;
inline constexpr Cardinal CM_ENABLEDCHANGED = CM_BASE + 0x0C;
inline constexpr Cardinal CM_COLORCHANGED = CM_BASE + 0x0D;
inline constexpr Cardinal CM_FONTCHANGED = CM_BASE + 0x0E;
inline constexpr Cardinal CM_CURSORCHANGED = CM_BASE + 0x0F;
inline constexpr Cardinal CM_BUTTONPRESSED = CM_BASE + 0x10;
inline constexpr Cardinal CM_CTL3DCHANGED = CM_BASE + 0x11;
inline constexpr Cardinal CM_TEXTCHANGED = CM_BASE + 0x12;
inline constexpr Cardinal CM_MOUSEENTER = CM_BASE + 0x13;
inline constexpr Cardinal CM_MOUSELEAVE = CM_BASE + 0x14;
inline constexpr Cardinal CM_MENUCHANGED = CM_BASE + 0x15;
inline constexpr Cardinal CM_SHOWINGCHANGED = CM_BASE + 0x19;
inline constexpr Cardinal CM_ENTER = CM_BASE + 0x1A;
inline constexpr Cardinal CM_EXIT = CM_BASE + 0x1B;
inline constexpr Cardinal CM_RELEASE = CM_BASE + 0x21;
inline constexpr Cardinal CM_SHOWHINTCHANGED = CM_BASE + 0x22;
inline constexpr Cardinal CM_TABSTOPCHANGED = CM_BASE + 0x28;
// The system's font list changed (WM_FONTCHANGE, which only top-level
// windows receive): a form passes it on to every control inside it.
inline constexpr Cardinal CM_FONTCHANGE = CM_BASE + 0x26;
inline constexpr Cardinal CM_UIACTIVATE = CM_BASE + 0x29;
inline constexpr Cardinal CM_UIDEACTIVATE = CM_BASE + 0x2A;
inline constexpr Cardinal CM_DOCWINDOWACTIVATE = CM_BASE + 0x2B;
inline constexpr Cardinal CM_CONTROLLISTCHANGE = CM_BASE + 0x2C;
inline constexpr Cardinal CM_RECREATEWND = CM_BASE + 0x33;
inline constexpr Cardinal CM_CONTROLCHANGE = CM_BASE + 0x36;
inline constexpr Cardinal CM_CHANGED = CM_BASE + 0x37;
// A control was docked into a dock site or floated out of one (ManualDock,
// also at the end of a drag that docks it); sent to the control, LParam:
// the site, nullptr when floated. Its window may be a new one by then.
inline constexpr Cardinal CM_ENDDOCK = CM_BASE + 0x3A;
inline constexpr Cardinal CM_BIDIMODECHANGED = CM_BASE + 0x3C;
inline constexpr Cardinal CM_PARENTBIDIMODECHANGED = CM_BASE + 0x3D;
// An action a control is linked to updated itself (LParam: the action).
inline constexpr Cardinal CM_ACTIONUPDATE = CM_BASE + 0x3F;
inline constexpr Cardinal CM_ACTIONEXECUTE = CM_BASE + 0x40;
inline constexpr Cardinal CM_MOUSEWHEEL = CM_BASE + 0x43;
inline constexpr Cardinal CM_PARENTCTL3DCHANGED = CM_BASE + 0x44;
inline constexpr Cardinal CM_CONTROLLISTCHANGING = CM_BASE + 0x4C;

inline constexpr Cardinal CN_BASE = 0xBC00;
inline constexpr Cardinal CN_CHARTOITEM = CN_BASE + 0x002F;
inline constexpr Cardinal CN_COMMAND = CN_BASE + 0x0111;
inline constexpr Cardinal CN_COMPAREITEM = CN_BASE + 0x0039;
inline constexpr Cardinal CN_CTLCOLORBTN = CN_BASE + 0x0135;
inline constexpr Cardinal CN_CTLCOLORDLG = CN_BASE + 0x0136;
inline constexpr Cardinal CN_CTLCOLOREDIT = CN_BASE + 0x0133;
inline constexpr Cardinal CN_CTLCOLORLISTBOX = CN_BASE + 0x0134;
inline constexpr Cardinal CN_CTLCOLORMSGBOX = CN_BASE + 0x0132;
inline constexpr Cardinal CN_CTLCOLORSCROLLBAR = CN_BASE + 0x0137;
inline constexpr Cardinal CN_CTLCOLORSTATIC = CN_BASE + 0x0138;
inline constexpr Cardinal CN_DELETEITEM = CN_BASE + 0x002D;
inline constexpr Cardinal CN_DRAWITEM = CN_BASE + 0x002B;
inline constexpr Cardinal CN_HSCROLL = CN_BASE + 0x0114;
inline constexpr Cardinal CN_MEASUREITEM = CN_BASE + 0x002C;
inline constexpr Cardinal CN_PARENTNOTIFY = CN_BASE + 0x0210;
inline constexpr Cardinal CN_VKEYTOITEM = CN_BASE + 0x002E;
inline constexpr Cardinal CN_VSCROLL = CN_BASE + 0x0115;
inline constexpr Cardinal CN_KEYDOWN = CN_BASE + 0x0100;
inline constexpr Cardinal CN_KEYUP = CN_BASE + 0x0101;
inline constexpr Cardinal CN_CHAR = CN_BASE + 0x0102;
inline constexpr Cardinal CN_SYSKEYDOWN = CN_BASE + 0x0104;
inline constexpr Cardinal CN_SYSCHAR = CN_BASE + 0x0106;
inline constexpr Cardinal CN_NOTIFY = CN_BASE + 0x004E;

// Hands the exception being handled to the application's handler. It never
// throws, not even when the handler does: every entry from the system (window
// procedures, hooks, enumeration callbacks) ends in it, because a C++
// exception must not unwind through the platform's own frames.
class TObject;
void ApplicationHandleException(TObject* sender) noexcept;

// A window procedure that calls Method: an executable stub that the platform
// can call like any window procedure. Free it with FreeObjectInstance once no
// window uses it.
void* MakeObjectInstance(const TWndMethod& method);
void FreeObjectInstance(void* instance);

// A hidden top-level window of class "TPUtilWindow" whose messages go to
// Method (timers, popup menus, the application's helpers).
HWND AllocateHWnd(const TWndMethod& method);
void DeallocateHWnd(HWND wnd);
