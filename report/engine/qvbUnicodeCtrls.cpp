#include "qvbUnicodeCtrls.h"

#include "classlib/core/Scoped.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

NativeInt TrapWindowMessage(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam);

namespace {

// The class library finds the control of a window by this property (set by
// its own window creation, which the Unicode window does not go through).
const char kControlProp[] = "XMLTControl";
const wchar_t kTrapProp[] = L"XMLTUnicodeTrap";

// The trap of the window being created, for its first messages.
TWinControlTrap* creatingTrap = nullptr;

bool IsNTPlatform()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool IsTextMessage(UINT msg)
{
    return msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH;
}

LRESULT CALLBACK WindowsProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return TrapWindowMessage(wnd, msg, wParam, lParam);
}

} // namespace

NativeUInt StashWideChar(NativeUInt wParam)
{
    NativeUInt code = wParam & 0xFFFF;
    if (code >= 256)
        return (code << 16) | 255;
    return wParam;
}

NativeUInt RestoreWideChar(NativeUInt wParam)
{
    NativeUInt high = (wParam >> 16) & 0xFFFF;
    if (high != 0 && (wParam & 0xFFFF) == 255)
        return high;
    return wParam & 0xFFFF;
}

// ---------------------------------------------------------- TWinControlTrap

TWinControlTrap::TWinControlTrap(TWinControl* control) : control_(control) {}

TWinControlTrap::~TWinControlTrap()
{
    if (window_ && IsWindow(window_))
        RemovePropW(window_, kTrapProp);
}

bool TWinControlTrap::IsHooked() const
{
    return control_ && control_->WindowProc() == TWndMethod(const_cast<TWinControlTrap*>(this),
                                                            &TWinControlTrap::ControlProc);
}

void TWinControlTrap::HookWindow(HWND wnd)
{
    window_ = wnd;
    SetPropW(wnd, kTrapProp, this);
    ++Hooks;
    if (!IsHooked()) {
        oldControlProc_ = control_->WindowProc();
        control_->SetWindowProc(TWndMethod(this, &TWinControlTrap::ControlProc));
    }
}

void TWinControlTrap::Unhook()
{
    if (IsHooked())
        control_->SetWindowProc(oldControlProc_);
    if (window_ && IsWindow(window_))
        RemovePropW(window_, kTrapProp);
}

// The window procedure of every trapped window (its Windows side).
NativeInt TrapWindowMessage(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam)
{
    auto* trap = static_cast<TWinControlTrap*>(GetPropW(wnd, kTrapProp));
    if (!trap && creatingTrap) {
        // The first messages of a new window: the control learns its window.
        trap = creatingTrap;
        trap->window_ = wnd;
        SetPropW(wnd, kTrapProp, trap);
        SetPropA(wnd, kControlProp, trap->control_);
    }
    if (!trap || !trap->control_)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    // Nothing raised below may unwind through the system's frames.
    ++trap->nestingDepth_;
    LRESULT result = 0;
    try {
        trap->lastWindowsMessage_ = msg;
        result = ControlWindowMessage(trap->control_, wnd, msg, wParam, lParam);
    } catch (...) {
        ApplicationHandleException(trap->control_);
    }
    --trap->nestingDepth_;
    if (msg == WM_NCDESTROY) {
        RemovePropA(wnd, kControlProp);
        RemovePropW(wnd, kTrapProp);
        trap->window_ = nullptr;
    }
    return result;
}

void TWinControlTrap::ControlProc(TMessage& message)
{
    if (!control_->HandleAllocated()) {
        oldControlProc_(message);
        return;
    }
    UINT fromWindows = lastWindowsMessage_;
    lastWindowsMessage_ = 0;
    if (fromWindows != 0 || !IsTextMessage(message.Msg)) {
        if (message.Msg == WM_CHAR) {
            NativeUInt stashed = StashWideChar(message.WParam);
            // The class library's key handling keeps only the low byte:
            // the wide code waits here for the default handling.
            pendingWideChar_ = stashed != message.WParam ? (message.WParam & 0xFFFF) : 0;
            message.WParam = stashed;
        }
        oldControlProc_(message);
        return;
    }
    // A text message the class library sent the control itself: Windows
    // converts its 8-bit text for the Unicode window.
    message.Result = SendMessageA(window_, message.Msg, message.WParam, message.LParam);
}

void TWinControlTrap::DefaultProc(TMessage& message)
{
    HWND wnd = window_ ? window_ : control_->Handle();
    switch (message.Msg) {
    case WM_NOTIFYFORMAT: {
        HWND asking = reinterpret_cast<HWND>(message.WParam);
        message.Result = (asking && IsWindowUnicode(asking)) || creatingTrap == this ? NFR_UNICODE : NFR_ANSI;
        return;
    }
    case WM_CHAR: {
        NativeUInt w = message.WParam;
        if ((w >> 16) == 0 && (w & 0xFFFF) == 255 && pendingWideChar_) {
            w = pendingWideChar_;
        } else {
            w = RestoreWideChar(w);
            if (w >= 128 && w < 256) {
                // A character of the code page, as a key handler left it.
                char c = static_cast<char>(w);
                wchar_t wide = 0;
                if (MultiByteToWideChar(CP_ACP, 0, &c, 1, &wide, 1) == 1)
                    w = wide;
            }
        }
        pendingWideChar_ = 0;
        message.WParam = w;
        break;
    }
    case WM_DESTROY:
        Unhook();
        break;
    default:
        break;
    }
    auto proc = systemProc_ ? reinterpret_cast<WNDPROC>(systemProc_) : &DefWindowProcW;
    message.Result = CallWindowProcW(proc, wnd, message.Msg, message.WParam, message.LParam);
}

void CreateUnicodeWindow(TWinControl* control, const TCreateParams& params, const wchar_t* systemClass,
                         TWinControlTrap* trap)
{
    if (trap->Control() != control)
        throw EInvalidOperation("The trap serves another control");
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSW system{};
    WNDPROC systemProc = &DefWindowProcW;
    if (systemClass && GetClassInfoW(nullptr, systemClass, &system))
        systemProc = system.lpfnWndProc;
    trap->systemProc_ = reinterpret_cast<void*>(systemProc);

    WideString className = StringToWide(params.WinClassName) + L".UnicodeClass";
    WNDCLASSW existing{};
    bool registered = GetClassInfoW(inst, className.c_str(), &existing);
    if (registered && existing.lpfnWndProc != &WindowsProc) {
        if (!UnregisterClassW(className.c_str(), inst))
            RaiseLastOSError();
        registered = false;
    }
    if (!registered) {
        WNDCLASSW wc{};
        wc.style = params.WindowClassStyle;
        wc.lpfnWndProc = &WindowsProc;
        wc.cbWndExtra = params.WindowExtra;
        wc.hInstance = inst;
        wc.hCursor = static_cast<HCURSOR>(params.CursorHandle);
        wc.hbrBackground = static_cast<HBRUSH>(params.Background);
        wc.lpszClassName = className.c_str();
        if (!RegisterClassW(&wc))
            RaiseLastOSError();
    }

    TWinControlTrap* saved = creatingTrap;
    creatingTrap = trap;
    HWND wnd = nullptr;
    {
        TScopeExit cleanUp([&] { creatingTrap = saved; });
        wnd = CreateWindowExW(params.ExStyle, className.c_str(), L"", params.Style, params.X, params.Y, params.Width,
                              params.Height, params.WndParent, nullptr, inst, params.Param);
    }
    if (!wnd)
        RaiseLastOSError();
    // A child window without an identifier takes its handle as one.
    if ((params.Style & WS_CHILD) && GetWindowLongPtrW(wnd, GWLP_ID) == 0)
        SetWindowLongPtrW(wnd, GWLP_ID, reinterpret_cast<LONG_PTR>(wnd));
    if (!IsWindowUnicode(wnd))
        throw Exception("Internal Error: SubClassUnicodeControl.Control is not Unicode.");
    trap->HookWindow(wnd);
}

// ------------------------------------------------------- TVkUnicodeRichEdit

TVkUnicodeRichEdit::TVkUnicodeRichEdit(TComponent* owner)
    : TVkRichEdit(owner), trap_(new TWinControlTrap(this))
{
}

TVkUnicodeRichEdit::~TVkUnicodeRichEdit()
{
    // The window goes while the trap can still answer it.
    if (HandleAllocated())
        DestroyHandle();
    delete trap_;
}

void TVkUnicodeRichEdit::CreateWindowHandle(const TCreateParams& params)
{
    if (!IsNTPlatform() || RichEditLevel() <= 1) {
        TVkRichEdit::CreateWindowHandle(params);
        return;
    }
    TRect bounds = BoundsRect();
    CreateUnicodeWindow(this, params, L"RichEdit20W", trap_);
    if (HandleAllocated())
        SetWindowPos(handle_, nullptr, bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void TVkUnicodeRichEdit::DefaultHandler(TMessage& message)
{
    if (handle_ && IsWindowUnicode(handle_)) {
        trap_->DefaultProc(message);
        return;
    }
    TVkRichEdit::DefaultHandler(message);
}
