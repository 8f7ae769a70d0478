#include "qvbUnicodeCtrls.h"

#include <algorithm>
#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

namespace {

// Traps whose control has no window now; a trap is here between its
// window's destruction and the next creation, and for the moment between
// UnicodeInitWndProc and SubclassUnicodeControl. The unit's finalization
// frees what is left.
std::vector<TWinControlTrap*> PendingTraps;
// The atom of the class library's window property that names a window's
// control. The class library finds a window's control by that one property
// (and a table of the windows it made itself), so one atom serves here.
ATOM ControlAtom = 0;
// The control whose Unicode window CreateWindowExW is making: for the
// notification format its children ask while it is made.
TWinControl* CreatingUnicodeEdit = nullptr;
// The same control until its window's first message binds it.
TWinControl* controlBeingCreated = nullptr;
bool TrapUnitFinalized = false;

void InitControlAtoms()
{
    ControlAtom = GlobalAddAtomA(ControlPropertyName());
}

void DeleteControlAtoms()
{
    if (ControlAtom)
        GlobalDeleteAtom(ControlAtom);
    ControlAtom = 0;
}

void SetControlProperty(HWND wnd, TWinControl* control)
{
    if (ControlAtom)
        SetPropA(wnd, MAKEINTATOM(ControlAtom), control);
    else
        SetPropA(wnd, ControlPropertyName(), control);
}

void RemoveControlProperty(HWND wnd)
{
    if (ControlAtom)
        RemovePropA(wnd, MAKEINTATOM(ControlAtom));
    else
        RemovePropA(wnd, ControlPropertyName());
}

const OSVERSIONINFOA& SystemVersion()
{
    static const OSVERSIONINFOA info = [] {
        OSVERSIONINFOA v{};
        v.dwOSVersionInfoSize = sizeof(v);
        if (!GetVersionExA(&v))
            v = OSVERSIONINFOA{};
        return v;
    }();
    return info;
}

bool IsTextMessage(Cardinal msg)
{
    return msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH;
}

void ErasePending(TWinControlTrap* trap)
{
    PendingTraps.erase(std::remove(PendingTraps.begin(), PendingTraps.end(), trap), PendingTraps.end());
}

} // namespace

bool IsNTPlatform()
{
    return SystemVersion().dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool IsXPOrLater()
{
    const OSVERSIONINFOA& v = SystemVersion();
    return (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1) || v.dwMajorVersion > 5;
}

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

namespace {
TWinControl* CheckedControl(TComponent* control)
{
    auto* wc = dynamic_cast<TWinControl*>(control);
    if (!wc)
        throw EInvalidOperation("A window-procedure trap serves a windowed control only");
    return wc;
}
} // namespace

TWinControlTrap::TWinControlTrap(TComponent* control) : TComponent(nullptr), control_(CheckedControl(control))
{
    control_->FreeNotification(this);
    TScopeExit release([this] { ReleaseProcs(); });
    mainInstance_ = MakeObjectInstance(TWndMethod(this, &TWinControlTrap::MainProc));
    windowsInstance_ = MakeObjectInstance(TWndMethod(this, &TWinControlTrap::WindowsProc));
    defaultInstance_ = MakeObjectInstance(TWndMethod(this, &TWinControlTrap::DefaultProc));
    release.Dismiss();
}

TWinControlTrap::~TWinControlTrap()
{
    ErasePending(this);
    if (control_) {
        // Freed while its control lives (the unit's finalization frees the
        // waiting ones): the control gets back what the trap took.
        if (control_->WindowProc() == TWndMethod(this, &TWinControlTrap::ControlProc))
            control_->SetWindowProc(oldControlProc_);
        if (control_->DefWndProc() == defaultInstance_)
            control_->SetDefWndProc(oldDefaultProc_);
        control_->RemoveFreeNotification(this);
    }
    // A window still calling one of the stubs would call freed code.
    if (window_ && IsWindow(window_)) {
        auto proc = reinterpret_cast<void*>(GetWindowLongPtrW(window_, GWLP_WNDPROC));
        if (proc == windowsInstance_ || proc == mainInstance_)
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    }
    ReleaseProcs();
}

void TWinControlTrap::ReleaseProcs()
{
    FreeObjectInstance(mainInstance_);
    FreeObjectInstance(windowsInstance_);
    FreeObjectInstance(defaultInstance_);
    mainInstance_ = windowsInstance_ = defaultInstance_ = nullptr;
}

void TWinControlTrap::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove || component != control_)
        return;
    control_ = nullptr;
    if (nestingDepth_ > 0)
        freePending_ = true;
    else
        Free();
}

void TWinControlTrap::HookWindow()
{
    window_ = control_->Handle();
    oldWindowsProc_ = reinterpret_cast<void*>(GetWindowLongPtrW(window_, GWLP_WNDPROC));
    oldDefaultProc_ = control_->DefWndProc();
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowsInstance_));
    control_->SetDefWndProc(defaultInstance_);
    HookControlProc();
    ++Hooks;
}

void TWinControlTrap::HookControlProc()
{
    if (!IsHooked()) {
        oldControlProc_ = control_->WindowProc();
        control_->SetWindowProc(TWndMethod(this, &TWinControlTrap::ControlProc));
    }
    verifiedControlProc_ = control_->WindowProc();
}

bool TWinControlTrap::IsHooked()
{
    if (!control_)
        return false;
    const TWndMethod entry = control_->WindowProc();
    if (entry == TWndMethod(static_cast<TControl*>(control_), &TControl::WndProc))
        return false;
    if (entry == TWndMethod(this, &TWinControlTrap::ControlProc))
        return true;
    // Someone hooked in after the trap: ask the chain whether it still
    // reaches ControlProc.
    askedForNull_ = true;
    nullSeen_ = false;
    TMessage probe;
    probe.Msg = 0;
    try {
        entry(probe);
    } catch (...) {
        askedForNull_ = false;
        throw;
    }
    askedForNull_ = false;
    return nullSeen_;
}

void TWinControlTrap::Unhook()
{
    if (control_) {
        if (control_->WindowProc() == TWndMethod(this, &TWinControlTrap::ControlProc))
            control_->SetWindowProc(oldControlProc_);
        // What was put over the trap's procedures since keeps them in its
        // chain: they stay and pass every message on.
        if (control_->DefWndProc() == defaultInstance_)
            control_->SetDefWndProc(oldDefaultProc_);
    }
    if (window_ && reinterpret_cast<void*>(GetWindowLongPtrW(window_, GWLP_WNDPROC)) == windowsInstance_)
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldWindowsProc_));
    if (control_ && !control_->ComponentState().Contains(csDestroying) &&
        std::find(PendingTraps.begin(), PendingTraps.end(), this) == PendingTraps.end())
        PendingTraps.push_back(this);
}

// The window's procedure between UnicodeInitWndProc and HookWindow, and
// behind WindowsProc: the class library's own message entry.
void TWinControlTrap::MainProc(TMessage& message)
{
    HWND wnd = window_;
    if (!control_) {
        message.Result = DefWindowProcW(wnd, message.Msg, message.WParam, message.LParam);
        return;
    }
    message.Result = ControlWindowMessage(control_, wnd, message.Msg, message.WParam, message.LParam);
    if (message.Msg == WM_NCDESTROY) {
        RemoveControlProperty(wnd);
        if (window_ == wnd)
            window_ = nullptr;
    }
}

void TWinControlTrap::WindowsProc(TMessage& message)
{
    HWND wnd = window_;
    if (TrapUnitFinalized) {
        // The unit's data is going: the window only lets its control know
        // it is gone, and is a plain window otherwise.
        if (message.Msg == WM_DESTROY && control_)
            control_->ForgetHandle();
        message.Result = DefWindowProcW(wnd, message.Msg, message.WParam, message.LParam);
        return;
    }
    ++nestingDepth_;
    try {
        if (control_ && control_->WindowProc() != verifiedControlProc_)
            HookControlProc();
        lastWindowsMessage_ = message.Msg;
        message.Result = CallWindowProcW(reinterpret_cast<WNDPROC>(oldWindowsProc_), wnd, message.Msg, message.WParam,
                                         message.LParam);
    } catch (...) {
        ApplicationHandleException(control_);
    }
    lastWindowsMessage_ = 0;
    if (--nestingDepth_ == 0 && freePending_)
        Free();
}

void TWinControlTrap::ControlProc(TMessage& message)
{
    if (message.Msg == 0 && askedForNull_) {
        nullSeen_ = true;
        return;
    }
    if (!control_->HandleAllocated()) {
        // Down the chain the trap stands in front of, which ends in the
        // control's own WndProc: a hook put in front of the control before
        // the trap keeps hearing its messages while there is no window, as
        // it does while there is one.
        oldControlProc_(message);
        return;
    }
    Cardinal fromWindows = lastWindowsMessage_;
    lastWindowsMessage_ = 0;
    if (fromWindows != 0 || !IsTextMessage(message.Msg)) {
        if (message.Msg == WM_CHAR) {
            NativeUInt stashed = StashWideChar(message.WParam);
            // A key a handler sends or performs runs inside this one: the
            // outer key's codes come back for its default handling.
            // A handler may free the control meanwhile: the trap goes once
            // this key is done with it.
            ++nestingDepth_;
            TScopeExit outer([this, pending = pendingWideChar_, typed = typedChar_, given = givenChar_]() noexcept {
                pendingWideChar_ = pending;
                typedChar_ = typed;
                givenChar_ = given;
                if (--nestingDepth_ == 0 && freePending_)
                    Free();
            });
            // The class library's key handling keeps only the low byte:
            // the wide code waits here for the default handling.
            pendingWideChar_ = stashed != message.WParam ? (message.WParam & 0xFFFF) : 0;
            // Typed into the window, the code is UTF-16; one the program
            // sends the control itself is a code-page character.
            typedChar_ = fromWindows == WM_CHAR ? message.WParam & 0xFFFF : 0;
            givenChar_ = stashed;
            message.WParam = stashed;
            oldControlProc_(message);
            return;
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
    HWND wnd = window_;
    switch (message.Msg) {
    case WM_NOTIFYFORMAT: {
        HWND asking = reinterpret_cast<HWND>(message.WParam);
        bool creating = CreatingUnicodeEdit && CreatingUnicodeEdit->HandleAllocated() &&
                        asking == CreatingUnicodeEdit->Handle();
        message.Result = IsNTPlatform() && ((asking && IsWindowUnicode(asking)) || creating) ? NFR_UNICODE : NFR_ANSI;
        return;
    }
    case WM_CHAR: {
        NativeUInt w = message.WParam;
        if (typedChar_ && w == givenChar_) {
            // Untouched by the key handlers: as typed, also a Latin
            // character the code page would turn into another letter.
            w = typedChar_;
        } else if ((w >> 16) == 0 && (w & 0xFFFF) == 255 && pendingWideChar_) {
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
        typedChar_ = givenChar_ = 0;
        message.WParam = w;
        break;
    }
    case WM_IME_CHAR:
        // Older systems hand a Unicode window the composed character as
        // WM_IME_CHAR only.
        if (!IsXPOrLater()) {
            message.Result = SendMessageW(wnd, WM_CHAR, message.WParam, message.LParam);
            return;
        }
        break;
    case WM_DESTROY:
        Unhook();
        break;
    default:
        break;
    }
    message.Result = CallWindowProcW(reinterpret_cast<WNDPROC>(oldDefaultProc_), wnd, message.Msg, message.WParam,
                                     message.LParam);
}

TWinControlTrap* TWinControlTrap::Serving(TWinControl* control)
{
    // A hooked control's message entry is its trap's ControlProc...
    const TWndMethod entry = control->WindowProc();
    auto* trap = static_cast<TWinControlTrap*>(entry.Data());
    if (trap && entry == TWndMethod(trap, &TWinControlTrap::ControlProc))
        return trap;
    // ...a control between two windows has its trap waiting.
    for (TWinControlTrap* waiting : PendingTraps)
        if (waiting->Control() == control)
            return waiting;
    return nullptr;
}

// ------------------------------------------------------ the Unicode window

TWinControlTrap* ObtainTrap(TWinControl* control)
{
    for (auto it = PendingTraps.rbegin(); it != PendingTraps.rend(); ++it) {
        TWinControlTrap* trap = *it;
        if (trap->Control() == control) {
            PendingTraps.erase(std::next(it).base());
            return trap;
        }
    }
    return New<TWinControlTrap>(control);
}

void* TrapInstanceFor(TWinControl* control, HWND wnd)
{
    TWinControlTrap* trap = ObtainTrap(control);
    trap->window_ = wnd;
    PendingTraps.push_back(trap);
    return trap->MainProcInstance();
}

NativeInt UnicodeInitWndProc(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam)
{
    TWinControl* control = controlBeingCreated;
    if (!control)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    controlBeingCreated = nullptr;
    void* proc = nullptr;
    try {
        proc = TrapInstanceFor(control, wnd);
    } catch (...) {
        ApplicationHandleException(control);
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    // A child window without an identifier takes its handle as one.
    if ((GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CHILD) && GetWindowLongPtrW(wnd, GWLP_ID) == 0)
        SetWindowLongPtrW(wnd, GWLP_ID, reinterpret_cast<LONG_PTR>(wnd));
    SetControlProperty(wnd, control);
    return CallWindowProcW(reinterpret_cast<WNDPROC>(proc), wnd, msg, wParam, lParam);
}

WideString RegisterUnicodeClass(const TCreateParams& params)
{
    WideString className = StringToWide(params.WinClassName) + L".UnicodeClass";
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW existing{};
    if (GetClassInfoW(inst, className.c_str(), &existing)) {
        if (existing.lpfnWndProc == &UnicodeInitWndProc)
            return className;
        if (!UnregisterClassW(className.c_str(), inst))
            RaiseLastOSError();
    }
    WNDCLASSW wc{};
    wc.style = params.WindowClassStyle;
    wc.lpfnWndProc = &UnicodeInitWndProc;
    wc.cbWndExtra = params.WindowExtra;
    wc.hInstance = inst;
    wc.hCursor = static_cast<HCURSOR>(params.CursorHandle);
    wc.hbrBackground = static_cast<HBRUSH>(params.Background);
    wc.lpszClassName = className.c_str();
    if (!RegisterClassW(&wc))
        RaiseLastOSError();
    return className;
}

void SubclassUnicodeControl(TWinControl* control)
{
    if (!control->HandleAllocated() || !IsWindowUnicode(control->Handle()))
        throw Exception("Internal Error: SubClassUnicodeControl.Control is not Unicode.");
    ObtainTrap(control)->HookWindow();
}

void CreateUnicodeWindow(TWinControl* control, const TCreateParams& params, const wchar_t* systemClass)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW system{};
    void* defaultProc = reinterpret_cast<void*>(&DefWindowProcW);
    if (systemClass && (GetClassInfoW(inst, systemClass, &system) || GetClassInfoW(nullptr, systemClass, &system)))
        defaultProc = reinterpret_cast<void*>(system.lpfnWndProc);
    control->SetDefWndProc(defaultProc);

    const WideString className = RegisterUnicodeClass(params);
    HWND wnd = nullptr;
    {
        TWinControl* savedCreating = CreatingUnicodeEdit;
        TWinControl* savedBinding = controlBeingCreated;
        CreatingUnicodeEdit = control;
        controlBeingCreated = control;
        TScopeExit reset([&]() noexcept {
            CreatingUnicodeEdit = savedCreating;
            controlBeingCreated = savedBinding;
        });
        // The control's text goes into the new window, as a narrow control's
        // does: a window made again after its parent's went keeps it.
        const WideString caption = StringToWide(params.Caption);
        wnd = CreateWindowExW(params.ExStyle, className.c_str(), caption.c_str(), params.Style, params.X, params.Y, params.Width,
                              params.Height, params.WndParent, nullptr, inst, params.Param);
    }
    if (!wnd)
        RaiseLastOSError();
    SubclassUnicodeControl(control);
}

int PendingTrapCount()
{
    return static_cast<int>(PendingTraps.size());
}

void InitializeUnicodeCtrls()
{
    TrapUnitFinalized = false;
    InitControlAtoms();
}

void FinalizeUnicodeCtrls()
{
    TrapUnitFinalized = true;
    // Each trap takes itself out of the list.
    while (!PendingTraps.empty())
        PendingTraps.back()->Free();
    DeleteControlAtoms();
}

bool UnicodeCtrlsFinalized()
{
    return TrapUnitFinalized;
}

namespace {
const TUnitRegistration unicodeCtrlsUnit("qvbUnicodeCtrls", urReport + 21, &InitializeUnicodeCtrls,
                                         &FinalizeUnicodeCtrls);
}

// ------------------------------------------------------- TVkUnicodeRichEdit

TVkUnicodeRichEdit::TVkUnicodeRichEdit(TComponent* owner) : TVkRichEdit(owner) {}

TWinControlTrap* TVkUnicodeRichEdit::Trap() const
{
    return TWinControlTrap::Serving(const_cast<TVkUnicodeRichEdit*>(this));
}

void TVkUnicodeRichEdit::CreateWindowHandle(const TCreateParams& params)
{
    if (!IsNTPlatform() || RichEditLevel() <= 1) {
        TVkRichEdit::CreateWindowHandle(params);
        return;
    }
    TRect bounds = BoundsRect();
    CreateUnicodeWindow(this, params, L"RichEdit20W");
    if (HandleAllocated())
        SetWindowPos(handle_, nullptr, bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}
