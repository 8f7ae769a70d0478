#pragma once
// A rich-edit control whose window is a Unicode window, so that text outside
// the system code page can be typed and kept, while the control still trades
// 8-bit strings with the class library. A trap sits between Windows, the
// class library's message handling and the window: messages from Windows
// come in wide and go to the class library as they are; text messages the
// class library sends the control itself go through Windows, which converts
// them; a typed character beyond the code page reaches key handlers as 255
// and the window as itself. The road is general: any windowed control whose
// window CreateUnicodeWindow makes gets a trap.
#include "classlib/core/Component.h"
#include "qvbRichEdit.h"

class TWinControlTrap;

class TVkUnicodeRichEdit : public TVkRichEdit {
    XMLT_CLASS(TVkUnicodeRichEdit, TVkRichEdit)
    explicit TVkUnicodeRichEdit(TComponent* owner);

    // The trap serving this control (nil before its first Unicode window).
    TWinControlTrap* Trap() const;

protected:
    void CreateWindowHandle(const TCreateParams& params) override;
};

// Serves one control from its first Unicode window to its removal: hooked
// while a window exists, waiting in the pending list between a window's
// destruction and the next creation. Its three window procedures are the
// class library's object instances (executable stubs made for x86-64 by
// MakeObjectInstance), so each knows its trap without a look-up:
//   main instance     the control's own message entry, the window's
//                     procedure under the trap
//   WindowsProc       the window's procedure while hooked
//   DefaultProc       the control's default procedure while hooked
class TWinControlTrap : public TComponent {
    XMLT_CLASS(TWinControlTrap, TComponent)
    // Raises EInvalidOperation unless control is a TWinControl.
    explicit TWinControlTrap(TComponent* control);
    ~TWinControlTrap() override;

    TWinControl* Control() const { return control_; }
    HWND Window() const { return window_; }
    // The trap in front of the control's message entry, else the one
    // waiting for the control's next window; nil when there is none.
    static TWinControlTrap* Serving(TWinControl* control);
    // The stub that passes the window's messages to the control itself.
    void* MainProcInstance() const { return mainInstance_; }

    // Takes over the control's window procedure, its default procedure and
    // its message entry (HookControlProc).
    void HookWindow();
    // Puts ControlProc in front of the control's message entry unless it
    // is there already; remembers the entry it leaves.
    void HookControlProc();
    // Whether ControlProc is in the control's message chain: asked of the
    // chain with a message 0 when someone hooked in after the trap.
    bool IsHooked();
    // Gives back what HookWindow took, where it is still the trap's, and
    // waits in the pending list unless the control is going.
    void Unhook();

    // WindowsProc calls running now, and a free asked for meanwhile.
    int NestingDepth() const { return nestingDepth_; }
    bool FreePending() const { return freePending_; }
    // The message WindowsProc is passing to the class library, else 0.
    Cardinal LastWindowsMessage() const { return lastWindowsMessage_; }
    // Times a window was hooked (a re-created window reuses the trap).
    int Hooks = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend NativeInt UnicodeInitWndProc(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam);
    friend void* TrapInstanceFor(TWinControl* control, HWND wnd);
    void MainProc(TMessage& message);
    void WindowsProc(TMessage& message);
    void ControlProc(TMessage& message);
    void DefaultProc(TMessage& message);
    void ReleaseProcs();

    TWinControl* control_;
    HWND window_ = nullptr;
    void* oldWindowsProc_ = nullptr;
    void* oldDefaultProc_ = nullptr;
    TWndMethod oldControlProc_;
    TWndMethod verifiedControlProc_;
    void* mainInstance_ = nullptr;
    void* windowsInstance_ = nullptr;
    void* defaultInstance_ = nullptr;
    int nestingDepth_ = 0;
    bool freePending_ = false;
    Cardinal lastWindowsMessage_ = 0;
    bool askedForNull_ = false;
    bool nullSeen_ = false;
    // The code of a WM_CHAR beyond 255 while the class library's key
    // handling, which keeps only the low byte, runs.
    NativeUInt pendingWideChar_ = 0;
    // The character the window was typed and what the key handlers were
    // given for it: one they leave as it was reaches the window as typed.
    NativeUInt typedChar_ = 0, givenChar_ = 0;
};

// The platform has the wide window calls; Windows XP or later (which
// translates WM_IME_CHAR for Unicode windows itself).
bool IsNTPlatform();
bool IsXPOrLater();

// Makes the control's window from the wide system class (whose procedure
// becomes the control's default one) under a wide class of its own, and
// hooks a trap in (SubclassUnicodeControl).
void CreateUnicodeWindow(TWinControl* control, const TCreateParams& params, const wchar_t* systemClass);
// Registers (once) the wide class "<class name>.UnicodeClass" whose
// procedure is UnicodeInitWndProc; gives its name.
WideString RegisterUnicodeClass(const TCreateParams& params);
// Raises unless the control's window is a Unicode window, then hooks its
// trap in.
void SubclassUnicodeControl(TWinControl* control);
// The control's trap waiting in the pending list (taken out of it), else a
// new one.
TWinControlTrap* ObtainTrap(TWinControl* control);
// The first procedure of a window of a class RegisterUnicodeClass made.
// (A window procedure: the x64 calling convention has one.)
NativeInt UnicodeInitWndProc(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam);
// The control's trap for its new window, left in the pending list for
// SubclassUnicodeControl; gives the trap's main window procedure.
void* TrapInstanceFor(TWinControl* control, HWND wnd);

// Traps without a window now, waiting for their control's next one.
int PendingTrapCount();
// The unit's start and end: the pending list and the atoms of the class
// library's window property. The finalization frees the pending traps;
// afterwards a trapped window answers only its destruction.
void InitializeUnicodeCtrls();
void FinalizeUnicodeCtrls();
bool UnicodeCtrlsFinalized();

// A character code beyond 255 of a WM_CHAR parks in the high word (the low
// word says 255) while the class library's key handlers see it, and comes
// back before the window gets it.
NativeUInt StashWideChar(NativeUInt wParam);
NativeUInt RestoreWideChar(NativeUInt wParam);
