#pragma once
// What a skin manager publishes about its skinned menus: how popup windows
// look beyond their items (MenuSupport), and the two events through which
// the application adjusts a popup's extra line and an item's font. The
// menu skinner of the form-skinning library reads them from its manager.
#include "classlib/controls/Menus.h"
#include "classlib/core/Persistent.h"

class TBitmap;
class TFont;

// Passed by value to OnGetPopupItemData: the font of the canvas the item is
// measured or drawn with, which a handler may change.
struct TvxMenuItemData {
    TFont* Font = nullptr;
};

// Asked once per popup: the section, caption, glyph (handed over, freed by
// the library) and visibility of the popup's extra line.
using TvxGetExtraLineData = TMethod<void(TMenuItem* firstItem, String& skinSection, String& caption,
                                         TBitmap*& glyph, bool& lineVisible)>;
// Asked before each popup item is measured and before its text is drawn.
using TvxGetPopupItemData = TMethod<void(TMenuItem* item, TOwnerDrawState state, TvxMenuItemData itemData)>;

class TvxMenuSupport : public TPersistent {
    XMLT_CLASS(TvxMenuSupport, TPersistent)
    TvxMenuSupport();
    ~TvxMenuSupport() override;

    Byte AlphaBlend() const { return alphaBlend_; }
    void SetAlphaBlend(Byte value) { alphaBlend_ = value; }
    const String& IcoLineSkin() const { return icoLineSkin_; }
    void SetIcoLineSkin(const String& value) { icoLineSkin_ = value; }
    bool UseExtraLine() const { return useExtraLine_; }
    void SetUseExtraLine(bool value) { useExtraLine_ = value; }
    Integer ExtraLineWidth() const { return extraLineWidth_; }
    void SetExtraLineWidth(Integer value) { extraLineWidth_ = value; }
    TFont* ExtraLineFont() const { return extraLineFont_; }
    void SetExtraLineFont(TFont* value);

    XMLT_PUBLISHED;

private:
    Byte alphaBlend_ = 255;
    // "ICOLINE" from the start, not only once a manager read from a form
    // text is loaded: a manager made in code is never loaded, and its
    // popups would lose the icon line the same skin shows elsewhere.
    String icoLineSkin_ = "ICOLINE";
    bool useExtraLine_ = false;
    Integer extraLineWidth_ = 32;
    TFont* extraLineFont_; // owned
};
