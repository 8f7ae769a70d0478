// Picking a control's wrapper by its window class.
#include "vxControlWrappers.h"

#include "classlib/controls/ScrollBars.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sVclUtils.h"
#include "vxBarWnd.h"
#include "vxMnuWnd.h"
#include "vxSBWnd.h"
#include "vxSpinWnd.h"
#include "vxTabWnd.h"

// Tests run from the surest sign to the plainest: class-library controls by their type first, then
// any other window by its class name. The two groups hand the same wrapper types their arguments,
// so a new kind of window needs one branch here. A null or dead window handle gives null, as does
// a class nobody claims.
TvxMainWnd* MakeControlWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                               bool repaint)
{
    if (!wnd || !IsWindow(wnd))
        return nullptr;
    // The class library's tool bar paints itself and lends its drawing
    // through custom-draw events.
    TWinControl* control = FindControl(wnd);
    // The cast is also false for a null control, so a window the class library does not know falls
    // through to the names. The section goes on as given, even when empty.
    if (dynamic_cast<TToolBar*>(control))
        return New<TvxToolBarVCLWnd>(wnd, skinData, manager, section, repaint);
    // A section given by the caller wins; the argument is used only when the section is empty.
    auto or_ = [&section](const char* own) { return section.empty() ? String(own) : section; };
    // The class library's status bar is the system's under a window class
    // of its own name.
    if (dynamic_cast<TStatusBar*>(control))
        return New<TvxStatusBarWnd>(wnd, skinData, manager, or_("STATUSBAR"), repaint);
    // The class library's scroll bar, likewise.
    if (auto* bar = dynamic_cast<TScrollBar*>(control))
        return New<TvxSBWnd>(wnd, skinData, manager, or_(bar->Kind() == sbVertical ? "SCROLLBAR1V" : "SCROLLBAR1H"),
                             repaint);
    // The name is lowered once, so each literal compared below has to be in lower case to match.
    const String name = LowerCase(ReadWindowClassName(wnd));
    if (name == "systabcontrol32")
        return New<TvxTabControlWnd>(wnd, skinData, manager, or_("PAGECONTROL"), repaint);
    if (name == "toolbarwindow32")
        return New<TvxToolBarWnd>(wnd, skinData, manager,
                                  or_((GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? "BAR" : "CHECKBOX"),
                                  repaint);
    if (name == "msctls_statusbar32")
        return New<TvxStatusBarWnd>(wnd, skinData, manager, or_("STATUSBAR"), repaint);
    if (name == "msctls_updown32")
        return New<TvxSpinWnd>(wnd, skinData, manager, or_("SPEEDBUTTON_SMALL"), repaint);
    if (name == "msctls_trackbar32")
        return New<TvxTrackWnd>(wnd, skinData, manager, or_("TRACKBAR"), repaint);
    if (name == "scrollbar")
        return New<TvxSBWnd>(wnd, skinData, manager,
                             or_((GetWindowLongA(wnd, GWL_STYLE) & SBS_VERT) ? "SCROLLBAR1V" : "SCROLLBAR1H"), repaint);
    // A menu takes only the window and the manager; the caller's skin data, section and repaint
    // flag play no part.
    if (name == "#32768")
        return WrapPopupMenu(wnd, manager);
    return nullptr;
}
