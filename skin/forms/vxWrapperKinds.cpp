#include "vxWrapperKinds.h"

#include "classlib/core/WinApi.h"
#include "skin/subclass/vxBarWnd.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxControlWrappers.h"
#include "skin/subclass/vxListWnd.h"
#include "skin/subclass/vxPanelWnd.h"
#include "skin/subclass/vxSBWnd.h"
#include "skin/subclass/vxSpinWnd.h"
#include "skin/subclass/vxStaticWnd.h"
#include "skin/subclass/vxTabWnd.h"

namespace {

constexpr int kKindCount = static_cast<int>(TvxWrapperKind::None) + 1;

TvxMainWnd* MakeCombo(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section, bool repaint)
{
    return New<TvxComboBoxWnd>(wnd, data, manager, section, repaint);
}
TvxMainWnd* MakeListView(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section, bool repaint)
{
    return New<TvxListViewWnd>(wnd, data, manager, section, repaint);
}
TvxMainWnd* MakeGrid(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section, bool repaint)
{
    return New<TvxGridWnd>(wnd, data, manager, section, repaint);
}
template <class TWrapper>
TvxMainWnd* Make(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section, bool repaint)
{
    return New<TWrapper>(wnd, data, manager, section, repaint);
}

// A listed system control: the window class picks the wrapper (the class
// library's own bars are known by their classes). Another library's control
// that runs the system's control under a window class of its own name gets
// the wrapper of the list it was named in, with that wrapper's section.
template <class TWrapper>
TvxMainWnd* ByClassElseListed(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section,
                              bool repaint, const char* ownSection)
{
    if (TvxMainWnd* byClass = MakeControlWrapper(wnd, data, manager, section, repaint))
        return byClass;
    if (!wnd || !IsWindow(wnd))
        return nullptr;
    return New<TWrapper>(wnd, data, manager, section.empty() ? String(ownSection) : section, repaint);
}
// The class library's tool bar is wrapped through that class's custom-draw
// events; a bar of another library is driven as the system's tool bar.
TvxMainWnd* MakeListedToolBar(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section,
                              bool repaint)
{
    const bool edged = wnd && (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    return ByClassElseListed<TvxToolBarWnd>(wnd, data, manager, section, repaint, edged ? "BAR" : "CHECKBOX");
}
TvxMainWnd* MakeListedStatusBar(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section,
                                bool repaint)
{
    return ByClassElseListed<TvxStatusBarWnd>(wnd, data, manager, section, repaint, "STATUSBAR");
}
TvxMainWnd* MakeListedUpDown(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section,
                             bool repaint)
{
    return ByClassElseListed<TvxSpinWnd>(wnd, data, manager, section, repaint, "SPEEDBUTTON_SMALL");
}
TvxMainWnd* MakeListedScrollBar(HWND wnd, TsCommonData* data, TsSkinManager* manager, const String& section,
                                bool repaint)
{
    const bool vertical = wnd && (GetWindowLongA(wnd, GWL_STYLE) & SBS_VERT);
    return ByClassElseListed<TvxSBWnd>(wnd, data, manager, section, repaint,
                                       vertical ? "SCROLLBAR1V" : "SCROLLBAR1H");
}

// The wrappers linked into the library so far; the others register
// themselves where they are built.
TvxWrapperMaker& Slot(TvxWrapperKind kind)
{
    static TvxWrapperMaker makers[kKindCount] = {};
    static bool filled = false;
    if (!filled) {
        filled = true;
        makers[static_cast<int>(TvxWrapperKind::Edit)] = &MakeEditWrapper;
        makers[static_cast<int>(TvxWrapperKind::ScrollControl)] = &MakeEditWrapper;
        makers[static_cast<int>(TvxWrapperKind::ListBox)] = &MakeEditWrapper;
        makers[static_cast<int>(TvxWrapperKind::ComboList)] = &MakeEditWrapper;
        makers[static_cast<int>(TvxWrapperKind::ComboBox)] = &MakeCombo;
        makers[static_cast<int>(TvxWrapperKind::ComboBoxEx)] = &MakeCombo;
        makers[static_cast<int>(TvxWrapperKind::WWEdit)] = &Make<TvxWWComboBoxWnd>;
        makers[static_cast<int>(TvxWrapperKind::ListView)] = &MakeListView;
        makers[static_cast<int>(TvxWrapperKind::TreeView)] = &MakeTreeViewWrapper;
        makers[static_cast<int>(TvxWrapperKind::Grid)] = &MakeGrid;
        makers[static_cast<int>(TvxWrapperKind::GridEh)] = &Make<TvxGridEhWnd>;
        makers[static_cast<int>(TvxWrapperKind::VirtualTree)] = &Make<TvxVirtualTreeViewWnd>;
        // Buttons of every type: the maker picks the wrapper by the style.
        for (const TvxWrapperKind k : {TvxWrapperKind::Button, TvxWrapperKind::CheckBox, TvxWrapperKind::GroupBox})
            makers[static_cast<int>(k)] = &MakeButtonWrapper;
        // A listed bit button is drawn with its glyph whatever its style:
        // the class library's paints itself as an owner-drawn button.
        makers[static_cast<int>(TvxWrapperKind::BitBtn)] = &Make<TvxBitBtnWnd>;
        // Listed tab and page controls by their kind: another library's
        // control runs the system's tab control under a window class of
        // its own name.
        makers[static_cast<int>(TvxWrapperKind::PageControl)] = &Make<TvxPageControlWnd>;
        makers[static_cast<int>(TvxWrapperKind::TabControl)] = &Make<TvxTabControlWnd>;
        makers[static_cast<int>(TvxWrapperKind::Static)] = &Make<TvxStaticWnd>;
        makers[static_cast<int>(TvxWrapperKind::Icon)] = &Make<TvxIconWnd>;
        makers[static_cast<int>(TvxWrapperKind::Edge)] = &Make<TvxEdgeWnd>;
        makers[static_cast<int>(TvxWrapperKind::Link)] = &Make<TvxLinkWnd>;
        makers[static_cast<int>(TvxWrapperKind::Panel)] = &Make<TvxPanelWnd>;
        makers[static_cast<int>(TvxWrapperKind::TransPanel)] = &Make<TvxTransPanelWnd>;
        makers[static_cast<int>(TvxWrapperKind::Sizer)] = &Make<TvxSizerWnd>;
        // System controls: the maker picks the wrapper by the window class.
        for (const TvxWrapperKind k : {TvxWrapperKind::DialogToolBar, TvxWrapperKind::TrackBar})
            makers[static_cast<int>(k)] = &MakeControlWrapper;
        makers[static_cast<int>(TvxWrapperKind::ToolBar)] = &MakeListedToolBar;
        makers[static_cast<int>(TvxWrapperKind::StatusBar)] = &MakeListedStatusBar;
        makers[static_cast<int>(TvxWrapperKind::UpDown)] = &MakeListedUpDown;
        makers[static_cast<int>(TvxWrapperKind::ScrollBar)] = &MakeListedScrollBar;
    }
    static TvxWrapperMaker none = nullptr;
    const int i = static_cast<int>(kind);
    if (i < 0 || i >= kKindCount || kind == TvxWrapperKind::None) {
        none = nullptr;
        return none;
    }
    return makers[i];
}

} // namespace

void RegisterWrapperMaker(TvxWrapperKind kind, TvxWrapperMaker maker)
{
    if (kind != TvxWrapperKind::None)
        Slot(kind) = maker;
}

TvxWrapperMaker WrapperMaker(TvxWrapperKind kind) { return Slot(kind); }

TvxMainWnd* MakeWrapperOfKind(TvxWrapperKind kind, HWND wnd, TsCommonData* skinData, TsSkinManager* manager,
                              const String& section, bool repaint)
{
    const TvxWrapperMaker make = Slot(kind);
    return make ? make(wnd, skinData, manager, section, repaint) : nullptr;
}

TvxWrapperKind DialogButtonKind(Cardinal style)
{
    switch (ButtonWrapperKind(style)) {
    case TvxButtonWrapperKind::GroupBox:
        return TvxWrapperKind::GroupBox;
    case TvxButtonWrapperKind::CheckBox:
        return TvxWrapperKind::CheckBox;
    case TvxButtonWrapperKind::PushButton:
        return TvxWrapperKind::Button;
    default:
        return TvxWrapperKind::None;
    }
}
