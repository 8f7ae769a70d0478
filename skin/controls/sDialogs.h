#pragma once
// The skin library's message box and save dialog. The message box is the
// platform's own, its caption and icon picked by the dialog type and its
// buttons by the button set; with a skin manager's window hook in place the
// hook skins it like any system dialog. The save dialog is the class
// library's under the skin library's class name.
#include "classlib/controls/Dialogs.h"

// Where the next message box should stand on the screen, -1 for the
// system's place; set only for the time of one box.
extern int MessageBoxX;
extern int MessageBoxY;

// The platform's answer (IDOK 1 ... IDNO 7), 0 when no box was shown.
int ShowMessageBox(const String& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, NativeInt helpCtx);
// An empty caption takes the dialog type's own ("Warning", "Error"...).
int ShowMessageBoxEx(const String& caption, const String& text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                     NativeInt helpCtx, int x, int y);
// The platform's style bits for a dialog type and button set (icon,
// buttons, help button).
unsigned MessageBoxStyle(TMsgDlgType dlgType, TMsgDlgButtons buttons);

class TsSaveDialog : public TSaveDialog {
    XMLT_CLASS(TsSaveDialog, TSaveDialog)
    explicit TsSaveDialog(TComponent* owner);
    ~TsSaveDialog() override;
};
