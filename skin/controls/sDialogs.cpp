/*
 * Shows the platform's message box, with its caption, icon and buttons worked out from a dialog
 * type and a button set. ShowMessageBox passes on to ShowMessageBoxEx, which sets the shared
 * position variables, disables the program's windows, runs the box, enables the windows again and
 * gives the focus back. The unit's registration routes the skin engine's errors to the same box
 * and disconnects them at the end.
 */
#include "sDialogs.h"

#include "skin/engine/sUtils.h"
#include "skin/forms/vxDials.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

int MessageBoxX = -1;
int MessageBoxY = -1;

namespace {

// Indexed by dialog type, so the order must match TMsgDlgType and the icons in MessageBoxStyle.
const char* const DefaultCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};

// The first match wins, so the order of the tests counts: a set with mbOK ignores mbYes, and
// {mbYes, mbNo, mbCancel} gives MB_YESNOCANCEL. An empty set, or mbCancel alone, ends at MB_OK.
unsigned ButtonStyle(TMsgDlgButtons buttons)
{
    if (buttons.Contains(mbOK))
        return buttons.Contains(mbCancel) ? MB_OKCANCEL : MB_OK;
    if (buttons.Contains(mbAbort) || buttons.Contains(mbIgnore))
        return MB_ABORTRETRYIGNORE;
    if (buttons.Contains(mbYes) || buttons.Contains(mbNo))
        return buttons.Contains(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
    if (buttons.Contains(mbRetry))
        return MB_RETRYCANCEL;
    return MB_OK;
}

void CALLBACK MessageBoxHelpCallback(LPHELPINFO info)
{
    // Called from inside the system's dialog loop: nothing may unwind out.
    try {
        if (info && info->dwContextId != 0)
            Application->HelpContext(static_cast<NativeInt>(info->dwContextId));
    } catch (...) {
        Application->HandleException(nullptr);
    }
}

// Puts the positions back whatever way the call ends. The dialog hook
// moves the skinned box to the position it is given.
struct PositionScope {
    PositionScope(int x, int y)
    {
        MessageBoxX = DialogPosX = x;
        MessageBoxY = DialogPosY = y;
    }
    ~PositionScope() { MessageBoxX = MessageBoxY = DialogPosX = DialogPosY = -1; }
};

} // namespace

unsigned MessageBoxStyle(TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    static const unsigned icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
    return icons[static_cast<int>(dlgType)] | ButtonStyle(buttons) | (buttons.Contains(mbHelp) ? MB_HELP : 0);
}

int ShowMessageBox(const String& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, NativeInt helpCtx)
{
    return ShowMessageBoxEx("", text, dlgType, buttons, helpCtx, -1, -1);
}

int ShowMessageBoxEx(const String& caption, const String& text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                     NativeInt helpCtx, int x, int y)
{
    // A local that outlives the call, because params keeps only a pointer to its characters.
    const String title = caption.empty() ? String(DefaultCaptions[static_cast<int>(dlgType)]) : caption;
    PositionScope position(x, y);
    Application->ModalStarted();
    MSGBOXPARAMSA params{};
    params.cbSize = sizeof params; // the record's own size: it holds pointers
    TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
    params.hwndOwner = active && active->HandleAllocated() ? active->Handle() : nullptr;
    params.lpszText = text.c_str();
    params.lpszCaption = title.c_str();
    params.dwStyle = MessageBoxStyle(dlgType, buttons);
    params.dwContextHelpId = static_cast<DWORD_PTR>(helpCtx);
    params.lpfnMsgBoxCallback = &MessageBoxHelpCallback;

    HWND previous = GetActiveWindow();
    // The system's box disables only its owner, which may be null here, so the program's windows
    // are disabled separately.
    const TTaskWindowList disabled = DisableTaskWindows(nullptr);
    const int result = MessageBoxIndirectA(&params);
    // Comes before the focus calls, since a disabled window can't take the focus.
    EnableTaskWindows(disabled);
    if (previous) {
        // Clearing the focus first makes the next call a real change even if that window already
        // had it.
        SetFocus(nullptr);
        SetFocus(previous);
    }
    Application->ModalFinished();
    return result;
}

TsSaveDialog::TsSaveDialog(TComponent* owner) : TSaveDialog(owner) {}

TsSaveDialog::~TsSaveDialog() = default;

namespace {
void ShowSkinnedError(const String& text) { ShowMessageBox(text, mtError, TMsgDlgButtons{mbOK}, 0); }

void InitializeDialogs()
{
    RegisterClasses({TsSaveDialog::StaticClass()});
    // The skin engine's errors are shown in this library's message box.
    ErrorMessageBox = &ShowSkinnedError;
}

void FinalizeDialogs() { ErrorMessageBox = nullptr; }

const TUnitRegistration registration("sDialogs", urSkin, &InitializeDialogs, &FinalizeDialogs);
} // namespace
