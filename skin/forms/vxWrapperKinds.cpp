#include "vxWrapperKinds.h"

#include "classlib/core/WinApi.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxControlWrappers.h"
#include "skin/subclass/vxListWnd.h"
#include "skin/subclass/vxPanelWnd.h"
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
        for (const TvxWrapperKind k : {TvxWrapperKind::ToolBar, TvxWrapperKind::DialogToolBar,
                                       TvxWrapperKind::StatusBar, TvxWrapperKind::UpDown,
                                       TvxWrapperKind::ScrollBar, TvxWrapperKind::TrackBar})
            makers[static_cast<int>(k)] = &MakeControlWrapper;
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
