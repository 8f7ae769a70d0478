#pragma once
// Skinning of windows the program does not skin itself: a window-creation
// hook (WH_CBT of the main thread, installed by the default skin manager
// while a skin is applied) catches system dialogs ("#32770": message
// boxes, file, font, colour, print and folder dialogs) and class-library
// forms without a skin provider. A dialog gets a TvxProvider that wraps it
// with a TvxDialogWnd and its child windows with wrappers chosen by class
// name and style; a form gets a TvxProvider owned by the form, which gives
// it a skin provider of its own. Providers of dialogs are freed once their
// dialog is gone, and all of them when the hook is removed.
//
// The hook's list of providers (HookedProviders) is the engine's
// HookedWindows (sStyleSimply.h): a freed provider leaves a hole there
// that FreeFinishedProviders tidies away. The popup-menu wrappers the hook
// makes (the array TvxMnuArray) are PopupMenuWrappers of vxMnuWnd.h.
#include <vector>

#include "classlib/controls/Messages.h"
#include "skin/engine/sStyleSimply.h"

class TCustomForm;
class TsSkinProvider;
class TvxDialogWnd;
class TvxMainWnd;
struct tagCREATESTRUCTA;

// A position asked for the next dialog; -1 leaves it where the system puts it.
extern int DialogPosX;
extern int DialogPosY;
// How many hooked dialogs may be visible before a further one is skinned
// only when it holds a tool bar (a file dialog).
inline constexpr int DialogCap = 2;

// What the hook made for one window: the wrappers of a system dialog, or
// the skin provider of a class-library form (then owned by the form).
class TvxProvider : public TsHookedWindow {
    XMLT_CLASS(TvxProvider, TsHookedWindow)
public:
    explicit TvxProvider(TComponent* owner = nullptr) : TsHookedWindow(owner) {}
    ~TvxProvider() override;
    HWND DialogWindow() const override { return DialogWrapper ? CtrlHandle : nullptr; }

    // Gives a class-library form a skin provider of its own.
    void InitForm(TCustomForm* form);
    // Wraps a system dialog and its children; false when that failed.
    bool InitDialog(HWND wnd);
    bool WrapChildWindow(HWND child);
    bool WrapChildren(HWND wnd);
    // The window's descendants printed into the DC at their places, as the
    // window would show them (hidden ones are walked for their children).
    static void PrintChildWindows(HWND wnd, HDC dc);

    bool LeftScrollBar = false;
    HWND CtrlHandle = nullptr;
    TsSkinProvider* FormProvider = nullptr; // the form's (owned by the form)
    TvxDialogWnd* DialogWrapper = nullptr;  // owned
    std::vector<TvxMainWnd*> ChildWrappers; // owned

private:
    void MakeDialogWrapper(HWND wnd);
    void WrapPanelChildren(TvxMainWnd* wrapper, HWND panel);
};

// The hook procedure; every road returns what the next hook answered.
NativeInt __stdcall CbtHookProc(int code, NativeUInt wParam, NativeInt lParam);
// Whether the window is skinned now (or counts as handled).
bool ProvideSkinForWindow(HWND wnd, const tagCREATESTRUCTA* create);
std::wstring ReadWindowTextWide(HWND wnd);
// Frees the providers whose dialog is gone. Safe when freeing one destroys
// a window and so comes back here: each provider is taken off the list
// before it is freed, and only the outermost call tidies the holes away.
void FreeFinishedProviders();
int CountVisibleHookedDialogs();
// A descendant whose lower-cased class name is the given one.
bool HasDescendantOfClass(HWND wnd, const String& lowerCaseClass);
TvxProvider* FindHookedProvider(HWND wnd);
// The form, or the MDI child of an MDI form, whose window this is.
TCustomForm* FindFormOfWindow(HWND wnd);
// For the dialog wrapper: wraps the dialog's children again.
void DialogWrapChildren(TvxProvider* provider, HWND wnd);
