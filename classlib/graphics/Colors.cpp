/*
 * Converts colours between their stored number, the RGB value that GDI draws with, and the text
 * used in forms. One table, searched from the top, serves both directions of naming; ColorToString
 * and StringToColor try it first and turn to numbers only when it has no match. A value without a
 * name still survives the round trip, because its eight hex digits read back to the same 32 bits.
 */
#include "Colors.h"


#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

namespace {
struct ColorName {
    TColor Value;
    const char* Name;
};

// Where two names share a value (clGray and clDkGray), the first is the one
// written back.
const ColorName colorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clLtGray, "clLtGray"}, {clDkGray, "clDkGray"},
    {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"}, {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"}, {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"}, {clNone, "clNone"}, {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};
} // namespace

Cardinal ColorToRGB(TColor color)
{
    // A system colour has the top bit set, so as a signed integer it is negative. clBtnFace
    // (0xFF00000F) asks GetSysColor for index 15, while clNone (0x1FFFFFFF) is positive and passes
    // through.
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return static_cast<Cardinal>(color);
}

bool ColorToIdent(TColor color, String& ident)
{
    for (const ColorName& c : colorNames)
        if (c.Value == color) {
            ident = c.Name;
            return true;
        }
    return false;
}

bool IdentToColor(const String& ident, TColor& color)
{
    for (const ColorName& c : colorNames)
        if (SameText(ident, c.Name)) {
            color = c.Value;
            return true;
        }
    return false;
}

String ColorToString(TColor color)
{
    String name;
    if (ColorToIdent(color, name))
        return name;
    String text = "$";
    text += IntToHex(static_cast<Cardinal>(color), 8);
    return text;
}

TColor StringToColor(const String& text)
{
    // Needs no initial value: IdentToColor writes it whenever it returns true, and it is not read
    // otherwise.
    TColor color;
    if (IdentToColor(text, color))
        return color;
    // System colours are written as unsigned hex ("$FF00000F"): accept the
    // whole 32-bit range either way.
    Int64 value = 0;
    if (!TryStrToInt64(text, value) || value < INT32_MIN || value > UINT32_MAX)
        throw EConvertError(Format(SysConst::SInvalidInteger, text));
    // The cast to Cardinal folds both spellings onto the same bits: "$FF00000F" arrives as
    // 4278190095 and "-16777201" as a negative number, yet both become clBtnFace. The range check
    // above keeps the cast from silently dropping higher bits.
    return static_cast<TColor>(static_cast<Cardinal>(value));
}
