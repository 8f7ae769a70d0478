#pragma once
// Texts, shared enumerations and constant records of the skin library.
#include <vector>

#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"
#include "sBackdrop.h"

// User-visible texts, loaded from the program's string table when the library
// starts (the built-in English text stands in for a missing entry).
extern String TextOk, TextCancel, TextHelp, TextRestore, TextMove, TextSize, TextMinimize, TextMaximize,
    TextClose, TextAvailableSkins, TextInternal, TextFrameAdapterPlace, TextInvalidDate, TextSelectDirectory,
    TextCreate, TextRootLabel;
// Every loaded text by its string-table id (the unnamed ones included).
String SkinLibraryText(int id);

// Nothing behind: no bitmap, not ready, no fill colour.
extern const TsBackdrop EmptyBackdrop;
// The key colour 0xFF00FF as the bytes of a colour value (red first).
extern const Byte KeyColorBytes[4];
inline constexpr Cardinal KeyColor = 0xFF00FF;
// Width of a scroll-bar arrow: 16 until start-up reads the system's.
// The default arrow length and thickness of skinned scroll bars
// (DefaultArrowSize): 16 until start-up reads SM_CXHSCROLL.
extern int ScrollBarWidth;
// True under WOW64 without desktop composition (no glow then).
extern bool Wow64NoComposition;
// The window style of the check box, radio button or track bar being
// painted: written at the start of its paint, read by the check-mark lookup.
extern std::uint32_t LastWindowStyle;

XMLT_ENUM(TsCaptionLayout, sclLeft, sclTopLeft, sclTopCenter, sclTopRight, sclLeftTop, sclBottomLeft,
          sclBottomCenter, sclBottomRight)
// Scoped: the report library has vaTop and vaBottom too.
XMLT_ENUM_CLASS(TvaAlign, vaTop, vaMiddle, vaBottom)
XMLT_ENUM(TvxAnimType, atFading, atAero)
XMLT_ENUM(TvxBtnEvent, beMouseEnter, beMouseLeave, beMouseDown, beMouseUp)
XMLT_SET(TvxBtnEvents, TvxBtnEvent)

// One gradient step; only the first step's Mode is read by the painters
// (0 vertical, 1 horizontal, 2 five-point mesh).
struct TsGradPie {
    Integer Color1 = 0;
    Integer Color2 = 0;
    Byte Percent = 0;
    Integer Mode = 0;
};
using TsGradArray = std::vector<TsGradPie>;

// Class-name lists of the third-party control kinds, by kind index.
inline constexpr int ThirdKindCount = 21;
extern const char* const DefaultThirdLists[ThirdKindCount];
extern const char* const ThirdKindNames[ThirdKindCount];
