#pragma once
// The default manager's watch over the application: the hook of window
// creation (a thread hook of the main thread), the skin editor's live
// preview through WM_COPYDATA, the built-in shadow pictures and the
// "/vxver" switch at start-up.
#include "classlib/controls/Messages.h"
#include "classlib/core/Types.h"

class TPNGGraphic;
class TStringList;
class TsSkinManager;

// The skin editor's record, taken only when the data is exactly this long
// and carries the tag. All texts are 8-bit and zero-terminated unless they
// fill their field.
//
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
    TsCbtHookProc WindowCreationHook = nullptr;
    void (*ClearGlowEffects)(bool restoreWindowProcs) = nullptr;
    void (*FreePopupMenuWrappers)() = nullptr;
};
extern TsFormSkinningHooks FormSkinningHooks;

// The installed hook's handle; none while no skin is applied.
void* CbtHookHandle();

// The WM_COPYDATA handler of a skinned form; Result 1 when the record was
// applied, untouched otherwise.
void ApplyEditorPreviewData(TMessage& message, TsSkinManager* manager);
// Has no effect in this system.
inline void SetDwmIconicBitmaps(HWND, bool) {}

// Whether a command-line parameter, lower-cased, equals the switch.
bool CommandLineHasSwitch(const char* lowerCaseSwitch);
void ClearGlowEffects();
