#pragma once
// The default manager's watch over the application: the hook of window
// creation (a thread hook of the main thread), the skin editor's live
// preview through WM_COPYDATA, the built-in shadow pictures and the
// "/vxver" switch at start-up.
#include "classlib/controls/Messages.h"
#include "classlib/core/Types.h"

class TMenuItem;
class TPNGGraphic;
class TPopupMenu;
class TStringList;
class TsSkinManager;

// The skin editor's record, taken only when the data is exactly this long
// and carries the tag. All texts are 8-bit and zero-terminated unless they
// fill their field.
//
//   (EditorPreviewRecord)
//   OFFSET  SIZE    DESCRIPTION
//   0       4       tag, signed 32-bit little-endian: 0xA400
//   4       128     skin name
//   132     513     skin directory
//   645     30001   the whole options text of the skin
inline constexpr std::size_t EditorRecordSize = 30646;
inline constexpr Integer EditorRecordTag = 0xA400;
inline constexpr NativeUInt EditorCopyDataKind = 7; // WParam of the WM_COPYDATA

// Set once a record was applied, never cleared.
extern bool EditorPreviewMode;
// The options lines while the editor's skin loads; none otherwise.
extern TStringList* EditorPreviewText;

// The built-in shadows of extended borders (RCDATA "vxSHDA", "vxSHDI").
extern TPNGGraphic* ShadowTemplateActive;
extern TPNGGraphic* ShadowTemplateInactive;

// What the form-skinning library lends the engine once it is linked: the
// hook procedure of window creation and the clean-ups the manager calls.
// Without it the hook only passes every event on.
using TsCbtHookProc = NativeInt (*)(int code, NativeUInt wParam, NativeInt lParam);
struct TsFormSkinningHooks {
    TsCbtHookProc WindowCreationHook = nullptr; // WindowCreationHookProc
    void (*ClearGlowEffects)(bool restoreWindowProcs) = nullptr;
    void (*FreePopupMenuWrappers)() = nullptr;
    // The manager's menu skinner follows its loaded skin again.
    void (*SyncMenus)(TsSkinManager* manager) = nullptr;
    // The manager's menu skinner takes its border width from the skin
    // being applied (measured again at its next use).
    void (*ResetMenuBorderWidth)(TsSkinManager* manager) = nullptr;
    // A control's popup menu skinned (or given back) before it opens.
    void (*AttachPopupMenu)(TsSkinManager* manager, TPopupMenu* menu, bool activate) = nullptr;
    // The skinned border of an open popup-menu window: the popup of the
    // item's parent menu, or the window given.
    void (*DrawPopupBorder)(TsSkinManager* manager, TMenuItem* item, HWND popup) = nullptr;
    // Whether desktop composition is on (a test may hide it); off without
    // the form-skinning library.
    bool (*DesktopCompositionOn)() = nullptr;
};
extern TsFormSkinningHooks FormSkinningHooks;

// Posted to the application window by the menu skinner: LParam is a menu
// item of an opening popup, or a popup window; the default manager's hook
// has the popup's skinned border drawn.
inline constexpr Cardinal kPopupBorderOfItem = 0xBCB3;
inline constexpr Cardinal kPopupBorderOfWindow = 0xBCB4;

// The installed hook's handle; none while no skin is applied.
void* CbtHookHandle();

// The WM_COPYDATA handler of a skinned form; Result 1 when the record was
// applied, untouched otherwise.
void ApplyEditorPreviewData(TMessage& message, TsSkinManager* manager);
// The taskbar takes the window's thumbnail and live preview from the
// window itself (desktop composition's attributes 10 and 7) instead of
// drawing them; nothing without composition or its library.
void SetDwmIconicBitmaps(HWND wnd, bool on);
// Set by SetDwmIconicBitmaps(…, true): skin providers answer the system's
// requests for the iconic thumbnail and live preview.
extern bool DwmIconicBitmapsSet;

// Whether a command-line parameter, lower-cased, equals the switch.
bool CommandLineHasSwitch(const char* lowerCaseSwitch);
void ClearGlowEffects();
