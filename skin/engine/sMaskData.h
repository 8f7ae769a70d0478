#pragma once
// The tables of a loaded skin: masks (images or rectangles of the master
// bitmap), large JPEG patterns, sections with their normal and hot looks,
// the skin's global values and the cached indexes of well-known entries.
//
// Colours are colour values (red in the low byte); 0xFF00FF is the key
// colour (no colour, or a transparent pixel); -1 means not set where a field
// says so.
#include <memory>
#include <vector>

#include "classlib/graphics/GraphicsTypes.h"
#include "sConst.h"

using SmallInt = std::int16_t;

class TBitmap;
class TGraphic;

// ImageCount frames side by side across R; MaskType: 0 one row keyed by the
// key colour, 1 image row over its mask row, n > 1 n + 1 rows of states,
// -1 no rows. WL..WB are the nine-part border widths; BorderWidth stands in
// when all four are 0. CornerType: 0 opaque corners, 1 a corner of the
// first frame holds key pixels, 2 the BUTTON_HUGE border mask.
struct TsMaskData {
    // Owned by the table; none for a master-bitmap rectangle. An image that
    // several keys name is one bitmap their masks share.
    TBitmap* Bmp = nullptr;
    String SectionName;
    String PropertyName;
    TRect R;
    SmallInt ImageCount = 0;
    SmallInt MaskType = 0;
    SmallInt BorderWidth = 0;
    SmallInt DrawMode = 0;
    Byte ImgType = 0;
    TObject* Manager = nullptr;
    SmallInt WL = 0, WT = 0, WR = 0, WB = 0;
    SmallInt CornerType = 0;
};
using TsMaskArray = std::vector<TsMaskData>;

struct TsPatternData {
    TGraphic* Image = nullptr; // the JPEG texture, owned by the table (shared as a mask's Bmp is)
    String SectionName;
    String PropertyName;
};
using TsPatternArray = std::vector<TsPatternData>;

// The images of a table, each once however many entries share it.
std::vector<TBitmap*> DistinctImages(const TsMaskArray& masks);
// Frees the images of a table, each once; the entries keep dangling
// pointers, so the table is cleared or dropped afterwards.
void FreeMaskImages(TsMaskArray& masks);
void FreePatternImages(TsPatternArray& patterns);

// Parsed gradient steps are shared between a section's flat fields and its
// states, so recolouring one recolours both.
using TsGradArrayRef = std::shared_ptr<TsGradArray>;

struct TsGenState {
    TColor Color = 0;
    TColor FontColor = 0;
    TColor ContourLeft = -1, ContourTop = -1, ContourRight = -1, ContourBottom = -1;
    Integer GradientPercent = 0;
    String GradientText;
    TsGradArrayRef GradientSteps = std::make_shared<TsGradArray>();
    Integer ImagePercent = 0;
    Integer TextureIndex = -1;
    TColor GlowColor = 0;
    Byte GlowSize = 0;
    Integer Transparency = 0;
};
using TsProps = TsGenState[2];

struct TsGeneralData {
    String ParentClass;
    String SectionName;
    Integer States = 3;
    TsProps Props;
    bool GiveOwnFont = false, ReservedBoolean = false, ShowFocus = false;
    Integer Glow = 0, GlowMargin = 0;
    Integer BorderMaskIndex = -1;
    Integer TopLeftIndex = -1, TopRightIndex = -1, BottomLeftIndex = -1, BottomRightIndex = -1;
    Integer TextureIndex = -1;
    // Flat copies of the normal look...
    TColor Color = 0;
    Integer Transparency = 0, GradientPercent = 0;
    String GradientText;
    TsGradArrayRef GradientSteps = std::make_shared<TsGradArray>();
    Integer ImagePercent = 0;
    TColor FontColor = 0;
    TColor ContourLeft = -1, ContourTop = -1, ContourRight = -1, ContourBottom = -1;
    // ...and of the hot one.
    TColor HotColor = 0;
    Integer HotTransparency = 0, HotGradientPercent = 0;
    String HotGradientText;
    TsGradArrayRef HotGradientSteps = std::make_shared<TsGradArray>();
    Integer HotImagePercent = 0;
    TColor HotFontColor = 0;
    TColor HotContourLeft = -1, HotContourTop = -1, HotContourRight = -1, HotContourBottom = -1;
    bool FadingEnabled = false;
    Integer FadingIterations = 5;
    TColor HotGlowColor = 0, GlowColor = 0;
    Byte HotGlowSize = 0, GlowSize = 0;

    // Makes Props follow the flat fields: [0] the normal look, [1] the hot
    // look when States >= 2, else a copy of [0]; gradient arrays shared.
    void SyncProps(Integer hotTextureIndex);
};
using TsGeneralDataArray = std::vector<TsGeneralData>;

// The skin's global values (GLOBALINFO).
class TsSkinData : public TObject {
public:
    String SkinFolder; // with a trailing backslash; empty for stored skins
    bool IsActive = false;
    double SkinVersion = 0;
    String AuthorText, DescriptionText;
    TColor Shadow1Color = 0;
    SmallInt Shadow1Offset = 0, Shadow1Blur = -1, Shadow1Transparency = 0;
    SmallInt FormBorderWidth = 4;
    SmallInt TitleHeight = 30;
    SmallInt MaxTitleHeight = 0;
    SmallInt FormOffset = 0;
    SmallInt AlignOffset = 0, CenterOffset = 0, BorderMode = 0;
    TColor BorderColor = 0;
    SmallInt TitleButtonSpace = 0, TitleButtonVAlign = 0, TitleButtonRight = 0, TitleButtonLeft = 0,
             TitleButtonTop = 0, TitleButtonKeepHue = 0;
    SmallInt CloseGlow = 0, CloseGlowMargin = 0, MaxGlow = 0, MaxGlowMargin = 0, MinGlow = 0, MinGlowMargin = 0;
    bool AeroBlur = false;
    TColor ExtShadow = 0;
};

// Positions of the sections and masks that scroll bars, tabs, title buttons,
// check boxes, the combo button and the size grips use. Zero until a skin is
// loaded; then -1 for what the skin lacks.
struct TsWellKnownIndexes {
    SmallInt SecGlobalInfo = 0, MskGlobalInfoExBorder = 0;
    SmallInt SecTabTop = 0, SecTabBottom = 0, SecTabLeft = 0, SecTabRight = 0;
    SmallInt MskTabTopBordersMask = 0, MskTabBottomBordersMask = 0, MskTabLeftBordersMask = 0,
             MskTabRightBordersMask = 0;
    SmallInt SecScrollBtnTop = 0, SecScrollBtnBottom = 0, SecScrollBtnLeft = 0, SecScrollBtnRight = 0;
    SmallInt MskScrollBtnTopBordersMask = 0, MskScrollBtnBottomBordersMask = 0, MskScrollBtnLeftBordersMask = 0,
             MskScrollBtnRightBordersMask = 0;
    SmallInt MskScrollBtnTopPattern = 0, MskScrollBtnBottomPattern = 0, MskScrollBtnLeftPattern = 0,
             MskScrollBtnRightPattern = 0;
    SmallInt MskScrollBtnTopHotPattern = 0, MskScrollBtnBottomHotPattern = 0, MskScrollBtnLeftHotPattern = 0,
             MskScrollBtnRightHotPattern = 0;
    SmallInt MskGlobalInfoBiconClose = 0, MskGlobalInfoBiCloseAlone = 0, MskGlobalInfoBiconMax = 0,
             MskGlobalInfoBiconNorm = 0, MskGlobalInfoBiconMin = 0, MskGlobalInfoBiconHelp = 0,
             MskGlobalInfoSiconClose = 0, MskGlobalInfoSiconMax = 0, MskGlobalInfoSiconNorm = 0,
             MskGlobalInfoSiconMin = 0, MskGlobalInfoSiconHelp = 0;
    SmallInt MskScrollBtnTopGlyphMask = 0, MskScrollBtnBottomGlyphMask = 0, MskScrollBtnLeftGlyphMask = 0,
             MskScrollBtnRightGlyphMask = 0;
    SmallInt SecScrollSliderV = 0, SecScrollSliderH = 0;
    SmallInt MskScrollSliderVBordersMask = 0, MskScrollSliderHBordersMask = 0;
    SmallInt MskScrollSliderVGlyphMask = 0, MskScrollSliderHGlyphMask = 0;
    SmallInt MskScrollSliderHPattern = 0, MskScrollSliderHHotPattern = 0;
    SmallInt MskScrollSliderVPattern = 0, MskScrollSliderVHotPattern = 0;
    SmallInt SecScrollBar1H = 0, SecScrollBar1V = 0, SecScrollBar2H = 0, SecScrollBar2V = 0;
    SmallInt MskScrollBar1HBordersMask = 0, MskScrollBar1VBordersMask = 0, MskScrollBar2HBordersMask = 0,
             MskScrollBar2VBordersMask = 0;
    SmallInt MskScrollBar1HPattern = 0, MskScrollBar1VPattern = 0, MskScrollBar2HPattern = 0,
             MskScrollBar2VPattern = 0;
    SmallInt MskScrollBar1HHotPattern = 0, MskScrollBar1VHotPattern = 0, MskScrollBar2HHotPattern = 0,
             MskScrollBar2VHotPattern = 0;
    SmallInt MskGlobalInfoBoxChecked = 0, MskGlobalInfoBoxUnchecked = 0, MskGlobalInfoBoxGrayed = 0,
             MskGlobalInfoRadioChecked = 0, MskGlobalInfoRadioUnchecked = 0, MskGlobalInfoRadioGrayed = 0,
             MskGlobalInfoSmallChecked = 0, MskGlobalInfoSmallUnchecked = 0, MskGlobalInfoSmallGrayed = 0;
    Integer SecComboBtn = 0, MskComboBtnBordersMask = 0, MskComboBtnPattern = 0, MskComboBtnHotPattern = 0;
    Integer MskComboBoxGlyphMask = 0;
    Integer MskGlobalInfoGripImage = 0, MskGlobalInfoGripHorz = 0, MskGlobalInfoGripVert = 0;
    Integer SecWebButton = 0;
};

Integer MaskFrameWidth(const TsMaskData& mask);
Integer MaskStateHeight(const TsMaskData& mask);
// Border widths of a nine-part image; the skin manager's lookups by index
// come down to these. MaskWidthLeft first makes an ImageCount of 0 into 1.
Integer MaskWidthLeft(TsMaskData& mask);
Integer MaskWidthRight(TsMaskData& mask);
Integer MaskWidthTop(TsMaskData& mask);
Integer MaskWidthBottom(TsMaskData& mask);
// Looks at the corners of the mask's first frame in its own image, else in
// the master bitmap.
SmallInt DetectCornerType(TBitmap* masterBitmap, const TsMaskData& mask);
