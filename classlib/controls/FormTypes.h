#pragma once
// The enumerations and modal results of forms, apart from Forms.h so that
// controls and report objects that name one need not include the forms.
#include "classlib/core/TypInfo.h"

XMLT_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
XMLT_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
XMLT_SET(TBorderIcons, TBorderIcon)
XMLT_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
          poMainFormCenter, poOwnerFormCenter)
XMLT_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
XMLT_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
XMLT_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)
// A control's own frame: none or the sunken edge.
XMLT_ENUM_CLASS(TBorderStyle, bsNone, bsSingle)

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
