#pragma once
// A rich-edit control whose window is a Unicode window, so that text outside
// the system code page can be typed and kept, while the control still trades
// 8-bit strings with the class library. A trap sits between Windows, the
// class library's message handling and the window: messages from Windows
// come in wide and go to the class library as they are; text messages the
// class library sends the control itself go through Windows, which converts
// them; a typed character beyond the code page reaches key handlers as 255
// and the window as itself.
#include "qvbRichEdit.h"

class TWinControlTrap;

class TVkUnicodeRichEdit : public TVkRichEdit {
    XMLT_CLASS(TVkUnicodeRichEdit, TVkRichEdit)
    explicit TVkUnicodeRichEdit(TComponent* owner);
    ~TVkUnicodeRichEdit() override;

    TWinControlTrap* Trap() const { return trap_; }
    void DefaultHandler(TMessage& message) override;

protected:
    void CreateWindowHandle(const TCreateParams& params) override;

private:
    TWinControlTrap* trap_ = nullptr;
};

// Serves one control whose window was made by CreateUnicodeWindow.
class TWinControlTrap : public TObject {
    XMLT_CLASS(TWinControlTrap, TObject)
    explicit TWinControlTrap(TWinControl* control = nullptr);
    ~TWinControlTrap() override;

    TWinControl* Control() const { return control_; }
    HWND Window() const { return window_; }
    // The hooked window's procedure and the control's message entry.
    void HookWindow(HWND wnd);
    void Unhook();
    bool IsHooked() const;
    // What the class library hands on unhandled: the system class's own
    // procedure, called wide.
    void DefaultProc(TMessage& message);
    // Times the window was hooked (a re-created window reuses the trap).
    int Hooks = 0;

private:
    friend NativeInt TrapWindowMessage(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam);
    friend void CreateUnicodeWindow(TWinControl* control, const TCreateParams& params, const wchar_t* systemClass,
                                    TWinControlTrap* trap);
    void ControlProc(TMessage& message);

    TWinControl* control_;
    HWND window_ = nullptr;
    void* systemProc_ = nullptr; // WNDPROC of the system class
    TWndMethod oldControlProc_;
    Cardinal lastWindowsMessage_ = 0;
    NativeUInt pendingWideChar_ = 0;
    int nestingDepth_ = 0;
};

// Makes the control's window from the wide system class (its procedure
// becomes the control's default one) under a wide class of its own, and
// hooks the trap in.
void CreateUnicodeWindow(TWinControl* control, const TCreateParams& params, const wchar_t* systemClass,
                         TWinControlTrap* trap);

// A character code beyond 255 of a WM_CHAR parks in the high word (the low
// word says 255) while the class library's key handlers see it, and comes
// back before the window gets it.
NativeUInt StashWideChar(NativeUInt wParam);
NativeUInt RestoreWideChar(NativeUInt wParam);
