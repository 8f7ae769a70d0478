#pragma once
// The title bar component: extra buttons, menu buttons, tabs, spacers and
// text labels in the title of a skinned form. It is a non-visual component
// on the form; the form's skin provider finds it (TitleBar), lays its items
// out in the caption at every frame rebuild, paints them as part of the
// frame and routes the mouse to them. Item i answers the frame's hit test
// with 2000 + i. Without a skin the provider draws no frame, so the items
// are never shown.
//
// Coordinates: ItemsArea and every item's ItemRect are in frame-cache
// coordinates (the window's own, origin at its top-left corner).
#include "classlib/controls/Controls.h"
#include "classlib/core/Component.h"

class TBitmap;
class TChangeLink;
class TCustomForm;
class TCustomImageList;
class TFont;
class THintWindow;
class TPopupMenu;
class TvxItemAnimation;
class TsTitleBar;
class TsSkinProvider;
class TvxTitleBarItem;

XMLT_ENUM(TvxItemAlign, tbaLeft, tbaRight, tbaCenter, tbaCenterInSpace)
XMLT_ENUM(TvxBtnStyle, bsButton, bsMenu, bsTab, bsSpacing, bsInfo)

// The skin section an item paints from, resolved by the provider.
struct TvxItemSkinData {
    Integer SectionIndex = -1;
    String SectionName;
    Integer BorderMaskIndex = -1;
};

// Font and glow of an item's caption; each UseSys flag takes that part
// from the system's caption font or the item's skin section instead.
class TvxFontData : public TPersistent {
    XMLT_CLASS(TvxFontData, TPersistent)
    TvxFontData();
    ~TvxFontData() override;

    TFont* Font() const { return font_; }
    void SetFont(TFont* value);
    TColor GlowColor() const { return glowColor_; }
    void SetGlowColor(TColor value);
    Integer GlowSize() const { return glowSize_; }
    void SetGlowSize(Integer value);
    bool UseSysColor() const { return useSys_[0]; }
    void SetUseSysColor(bool value) { SetUseSys(0, value); }
    bool UseSysFontName() const { return useSys_[1]; }
    void SetUseSysFontName(bool value) { SetUseSys(1, value); }
    bool UseSysGlowing() const { return useSys_[2]; }
    void SetUseSysGlowing(bool value) { SetUseSys(2, value); }
    bool UseSysSize() const { return useSys_[3]; }
    void SetUseSysSize(bool value) { SetUseSys(3, value); }
    bool UseSysStyle() const { return useSys_[4]; }
    void SetUseSysStyle(bool value) { SetUseSys(4, value); }

    // The font painting uses, prepared from the system's caption font.
    TFont* ActualFont() const { return actualFont_; }
    void PrepareActualFont();
    TBitmap*& GlowCache() { return glowCache_; }
    HWND NotifyWindow = nullptr;

    XMLT_PUBLISHED;

private:
    void SetUseSys(int index, bool value);
    void Notify();
    TFont* font_;       // owned
    TFont* actualFont_; // owned
    TColor glowColor_ = 0x808080;
    Integer glowSize_ = 0;
    bool useSys_[5] = {true, true, true, true, true};
    TBitmap* glowCache_ = nullptr; // owned
};

// The drop-down mark's font ("u" in Marlett) at the size of the given one;
// the caller deletes it.
HFONT CreateDropDownMarkFont(HFONT like);

using TvxPaintItemEvent = TMethod<void(TvxTitleBarItem* item, const TRect& rect, TBitmap* target)>;

class TvxTitleBarItem : public TCollectionItem {
    XMLT_CLASS(TvxTitleBarItem, TCollectionItem)
    explicit TvxTitleBarItem(TCollection* collection);
    ~TvxTitleBarItem() override;

    // --- Published ---
    TvxItemAlign Align() const { return align_; }
    void SetAlign(TvxItemAlign value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    const String& Caption() const { return caption_; }
    void SetCaption(const String& value);
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    // The item is measured anew: the drop-down mark widens it.
    void SetDropdownMenu(TPopupMenu* value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    TvxFontData* FontData() const { return fontData_; }
    void SetFontData(TvxFontData* value);
    TBitmap* Glyph() const { return glyph_; }
    void SetGlyph(TBitmap* value);
    Integer Height() const { return height_; }
    void SetHeight(Integer value);
    const String& Hint() const { return hint_; }
    void SetHint(const String& value) { hint_ = value; }
    // Images of the title bar's Images per look: 0 disabled, 1 normal,
    // 2 hot, 3 pressed.
    Integer DisabledImageIndex() const { return imageIndex_[0]; }
    void SetDisabledImageIndex(Integer value) { SetImageIndexOf(0, value); }
    Integer ImageIndex() const { return imageIndex_[1]; }
    void SetImageIndex(Integer value) { SetImageIndexOf(1, value); }
    Integer HotImageIndex() const { return imageIndex_[2]; }
    void SetHotImageIndex(Integer value) { SetImageIndexOf(2, value); }
    Integer PressedImageIndex() const { return imageIndex_[3]; }
    void SetPressedImageIndex(Integer value) { SetImageIndexOf(3, value); }
    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    Integer NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(Integer value);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    const String& SkinSection() const { return skinSection_; }
    void SetSkinSection(const String& value);
    Integer Spacing() const { return spacing_; }
    void SetSpacing(Integer value);
    TvxBtnStyle Style() const { return style_; }
    void SetStyle(TvxBtnStyle value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    Integer Width() const { return width_; }
    void SetWidth(Integer value);
    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    // --- Public ---
    // Tabs of one group are exclusive.
    Integer GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(Integer value);
    TsTitleBar* TitleBar() const;
    TCustomForm* Form() const;
    // 2 while the menu is open or the item is down, else the look set last
    // (0 normal, 1 hot, 2 pressed).
    int CurrentLook() const;
    int Look() const { return look_; }
    void SetLook(int value);
    bool MouseIsDown() const { return mouseDown_; }
    bool MenuShown() const { return menuShown_; }
    // Content size measured last (width, height).
    const TPoint& ContentExtent() const { return contentExtent_; }
    TRect ItemRect;
    TvxItemSkinData* SkinInfo = nullptr; // owned, made by the provider
    // The form whose window shows the title when not the item's own: the
    // border window of a form with extended borders, else none. Looked up
    // each time, because that window comes and goes with the form's state.
    TCustomForm* HostForm() const;
    // The item's rectangle on the screen: ItemRect is in frame-cache
    // coordinates, and the cache lies at the provider's WindowOrigin (with
    // extended borders that is up-left of the form's own window).
    TRect ScreenRect() const;
    TvxPaintItemEvent OnPaintItem; // the provider's painter
    TNotifyEvent OnSectionChange;

    void Changed(bool remeasure);
    void MeasureContent();
    void Click();
    // Called by the provider with the position inside the item.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // A press that ended outside the item: no click, normal look.
    void CancelPress();
    // The hint near the mouse while the item is hot (only with ShowHint
    // and a Hint); hiding frees its window.
    void ShowItemHint();
    void HideItemHint();
    THintWindow* HintWindow() const { return hintWindow_; }
    // The item's look changed: its fade starts (vxItemAnimation.h), the
    // look lying on a window of its own over the title; a pressed look
    // shows at once. Back to normal the look fades out.
    void StartItemAnimation(int stepCount, TCustomForm* hostForm, bool fadeIn);
    void StopItemAnimation();
    void FreeItemAnimation();
    TvxItemAnimation* Animation() const { return animation_; }
    // The animation lets go of the item as it is freed.
    void ForgetAnimation() { animation_ = nullptr; }
    // The look the painter draws instead of CurrentLook (-1: none); the
    // animation sets it while it paints its look image.
    int PaintLook = -1;

    void AssignTo(TPersistent* dest) override;

    XMLT_PUBLISHED;

protected:
    String GetDisplayName() const override { return name_; }

private:
    void SetImageIndexOf(int index, Integer value);
    void GlyphChanged(TObject*) {}

    TvxItemAlign align_ = tbaLeft;
    bool autoSize_ = true;
    String caption_;
    TPopupMenu* dropdownMenu_ = nullptr;
    bool down_ = false;
    bool enabled_ = true;
    TvxFontData* fontData_; // owned
    TBitmap* glyph_;        // owned
    Integer height_ = 18;
    String hint_;
    Integer imageIndex_[4] = {-1, -1, -1, -1};
    String name_;
    Integer numGlyphs_ = 1;
    bool showHint_ = false;
    String skinSection_;
    Integer spacing_ = 4;
    TvxBtnStyle style_ = bsButton;
    bool visible_ = true;
    Integer width_ = 22;
    Integer groupIndex_ = 0;
    int look_ = 0;
    TvxItemAnimation* animation_ = nullptr; // owned by the form
    THintWindow* hintWindow_ = nullptr;     // owned
    bool mouseDown_ = false;
    bool menuShown_ = false;
    TPoint contentExtent_;
};

class TvxTitleItems : public TCollection {
    XMLT_CLASS(TvxTitleItems, TCollection)
    explicit TvxTitleItems(TsTitleBar* owner = nullptr);
    TvxTitleBarItem* Item(int index) const { return static_cast<TvxTitleBarItem*>(Items(index)); }
    TvxTitleBarItem* AddItem() { return static_cast<TvxTitleBarItem*>(Add()); }
    TsTitleBar* TitleBar() const { return titleBar_; }

private:
    TsTitleBar* titleBar_;
};

class TsTitleBar : public TComponent {
    XMLT_CLASS(TsTitleBar, TComponent)
    // The owner must be a form ("may be used with forms only").
    explicit TsTitleBar(TComponent* owner);
    ~TsTitleBar() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);
    TvxTitleItems* Items() const { return items_; }
    void SetItems(TvxTitleItems* value);
    Integer ItemsMargin() const { return itemsMargin_; }
    void SetItemsMargin(Integer value) { itemsMargin_ = value; }
    // Stored only.
    Integer ItemsSpacing() const { return itemsSpacing_; }
    void SetItemsSpacing(Integer value) { itemsSpacing_ = value; }
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value);

    TCustomForm* Form() const { return form_; }
    // The form's skin provider that draws this title bar, or none.
    TsSkinProvider* Provider() const;
    // The built-in look of menu items without a section: three 17 x 20
    // frames (normal, hot, pressed), key colour 0xFF00FF in the corners.
    TBitmap* MenuButtonImage() const { return menuButtonImage_; }
    // Set by the provider's title layout.
    TRect ItemsArea;
    int ItemsMiddle = 0;
    int RightLimit = 0;
    // Summed widths of the visible items per alignment, from the last layout.
    int AlignWidths[4] = {};

    void ArrangeItems();
    void RepaintFrame();
    void ImagesChanged(TObject* sender);

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    static TComponent* CheckedForm(TComponent* owner);
    TCustomForm* form_;
    TCustomImageList* images_ = nullptr;
    TvxTitleItems* items_ = nullptr; // owned
    Integer itemsMargin_ = 3;
    Integer itemsSpacing_ = 0;
    bool showCaption_ = false;
    TBitmap* menuButtonImage_ = nullptr; // owned
    TChangeLink* imageLink_ = nullptr;   // owned
};
