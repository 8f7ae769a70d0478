#pragma once
// The window wrappers the control adapter and the dialog path make, by
// kind. Each kind's maker is registered by the unit that builds that
// wrapper (one line: RegisterWrapperMaker(kind, &Make...)); a kind whose
// wrapper is not linked yet has no maker, and its windows stay unwrapped.
#include "classlib/controls/Messages.h"
#include "classlib/core/Types.h"

class TsCommonData;
class TsSkinManager;
class TvxMainWnd;

// The first 21 kinds are the skin manager's class-name lists, in their
// index order; the rest are met only in system dialogs.
enum class TvxWrapperKind {
    Edit, Button, BitBtn, CheckBox, ComboBox, Grid, GroupBox, ListView, Panel, TreeView, WWEdit, GridEh,
    VirtualTree, PageControl, TabControl, ToolBar, StatusBar, SpeedButton, ScrollControl, UpDown, ScrollBar,
    // Dialog windows.
    Static, Icon, Edge, TransPanel, Sizer, TrackBar, Link, ListBox, ComboList, ComboBoxEx, DialogToolBar, PopupMenu, None
};
inline constexpr int ThirdListCount = 21;

using TvxWrapperMaker = TvxMainWnd* (*)(HWND wnd, TsCommonData* skinData, TsSkinManager* manager,
                                        const String& section, bool repaint);

// Replaces the kind's maker; null takes it away.
void RegisterWrapperMaker(TvxWrapperKind kind, TvxWrapperMaker maker);
TvxWrapperMaker WrapperMaker(TvxWrapperKind kind);
// The kind's wrapper for the window; null when the kind has no maker.
TvxMainWnd* MakeWrapperOfKind(TvxWrapperKind kind, HWND wnd, TsCommonData* skinData, TsSkinManager* manager,
                              const String& section, bool repaint);

// The wrapper kind a system button of this window style gets: the button
// wrappers' own choice by its type (none for buttons their owner or their
// own kind paints).
TvxWrapperKind DialogButtonKind(Cardinal style);
