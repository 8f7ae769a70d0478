#pragma once
// Skinning of windows the program does not skin itself: a window-creation
// hook (WH_CBT of the main thread, installed by the default skin manager
// while a skin is applied) catches system dialogs ("#32770": message
// boxes, file, font and colour dialogs) and class-library forms without a
// skin provider. A dialog gets a TvxProvider that wraps it with a
// TvxDialogWnd and its child windows with wrappers chosen by class name;
// a form gets a skin provider of its own. Providers of dialogs are freed
// once their dialog is gone, and all of them when the hook is removed.
#include <vector>

#include "classlib/controls/Messages.h"
#include "skin/engine/sStyleSimply.h"

class TCustomForm;
class TvxDialogWnd;
class TvxMainWnd;
struct tagCREATESTRUCTA;

// A position asked for the next dialog; -1 leaves it where the system puts it.
extern int DialogPosX;
extern int DialogPosY;
// How many hooked dialogs may be visible before a further one is skinned
// only when it holds a tool bar (a file dialog).
inline constexpr int DialogCap = 2;

// The hook's bookkeeping of a wrapped dialog (kept in HookedWindows).
class TvxProvider : public TsHookedWindow {
    XMLT_CLASS(TvxProvider, TsHookedWindow)
public:
    TvxProvider() = default;
    ~TvxProvider() override;
    HWND DialogWindow() const override { return CtrlHandle; }

    bool InitDialog(HWND wnd);
    bool WrapChildWindow(HWND child);
    bool WrapChildren(HWND wnd);

    bool LeftScrollBar = false;
    HWND CtrlHandle = nullptr;
    TvxDialogWnd* DialogWrapper = nullptr; // owned
    std::vector<TvxMainWnd*> ChildWrappers; // owned
};

// The hook procedure; every road returns what the next hook answered.
NativeInt __stdcall CbtHookProc(int code, NativeUInt wParam, NativeInt lParam);
// Whether the window is skinned now (or counts as handled).
bool ProvideSkinForWindow(HWND wnd, const tagCREATESTRUCTA* create);
std::wstring ReadWindowTextWide(HWND wnd);
void FreeFinishedProviders();
int CountVisibleHookedDialogs();
// A descendant whose lower-cased class name is the given one.
bool HasDescendantOfClass(HWND wnd, const String& lowerCaseClass);
TvxProvider* FindHookedProvider(HWND wnd);
TCustomForm* FindFormOfWindow(HWND wnd);
// For the dialog wrapper: wraps the dialog's children again.
void DialogWrapChildren(TvxProvider* provider, HWND wnd);
// Window classes the hook never gives a provider.
inline constexpr const char* ExcludedWindowClasses[] = {"TApplication", "TfcPopup"};
