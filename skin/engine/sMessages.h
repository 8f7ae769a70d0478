#pragma once
// The internal skin message that joins the skin engine to every skinned
// window. WParam carries the sub-command in its high word and a small
// argument in its low word; LParam the operand.
#include "classlib/core/Types.h"

// Assigned when the library starts, before any skinned window exists;
// handlers compare with this variable.
extern Cardinal SkinCommandMessage;
inline constexpr Cardinal DefaultSkinCommandMessage = 0xA100;

enum : Word {
    SKC_APPLYSKIN = 1,
    SKC_REMOVESKIN = 2,
    SKC_REFRESH = 3,
    SKC_GETPROVIDER = 4,
    SKC_PAINTNOTICE = 5,
    SKC_PARENTUPDATED = 6,
    SKC_ISHANDLED = 7,
    SKC_SETUPDATING = 8,
    SKC_SETURGENT = 9,
    SKC_ISUPDATING = 10,
    SKC_ISHALFVISIBLE = 11,
    SKC_SECTIONREPAINT = 13,
    SKC_MENUBORDER = 14,
    // The popup-menu wrapper's name for it: the skinned menus are about to set
    // a popup window's region and border.
    SKC_POPUPBORDER = SKC_MENUBORDER,
    SKC_SETSECTION = 15,
    SKC_STOPFADING = 16,
    SKC_BGCHANGED = 17,
    SKC_REPAINT = 18,
    SKC_ISTRANSPARENT = 19,
    SKC_REFRESHCHILDREN = 20,
    SKC_GETBGCOLOR = 21,
    SKC_SETHALFVISIBLE = 22,
    SKC_REBUILDBG = 23,
    SKC_PAINTFADEFRAME = 24,
    SKC_CONTROLCHANGED = 25,
    SKC_GETSKININDEX = 26,
    SKC_GETCAPTIONHEIGHT = 27,
    SKC_MOUSEENTER = 29,
    SKC_MOUSELEAVE = 30,
    SKC_BEGINUPDATE = 31,
    SKC_ENDUPDATE = 32,
    SKC_CLEARCACHE = 33,
    SKC_GETBG = 34,
    SKC_GETDISABLEDKIND = 35,
    SKC_PLAINSTATE = 36,
    SKC_GETSKINDATA = 37,
    SKC_PRINTDC = 38,
    SKC_SCROLLSTEP = 51,
    SKC_SCROLLED = 52,
    SKC_GETAPPLICATION = 60,
    SKC_GETCLIENTOFFSET = 61,
    SKC_TITLECHANGED = 62,
    // The forms' name for it: repaint the frame (LParam 1: its background
    // changed too).
    SKC_REPAINTFRAME = SKC_TITLECHANGED,
};

// Passed by address with SKC_SETSECTION (name in) and SKC_GETSKININDEX
// (index out; the sender presets -1).
struct TvxSectionInfo {
    Integer SkinIndex = -1;
    String SectionName;
    Byte Flag = 0;
};

inline constexpr NativeUInt SkinCommandWParam(Word subCommand, Word argument = 0)
{
    return (static_cast<NativeUInt>(subCommand) << 16) | argument;
}
inline constexpr Word SkinSubCommand(NativeUInt wParam) { return static_cast<Word>((wParam >> 16) & 0xFFFF); }
inline constexpr Word SkinCommandArgument(NativeUInt wParam) { return static_cast<Word>(wParam & 0xFFFF); }
