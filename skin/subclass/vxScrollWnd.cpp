// Skinned scroll bars.
#include "vxScrollWnd.h"

// Stand-in until the bars are painted: the scroll wrapper behaves as the
// base wrapper, and the edit and tree links make it too.
TvxMainWnd* MakeScrollWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                              bool repaint)
{
    return New<TvxScrollWnd>(wnd, skinData, manager, section, repaint);
}
TvxMainWnd* MakeEditWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                            bool repaint)
{
    return New<TvxScrollWnd>(wnd, skinData, manager, section, repaint);
}
TvxMainWnd* MakeTreeViewWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                bool repaint)
{
    return New<TvxScrollWnd>(wnd, skinData, manager, section, repaint);
}
