#pragma once
// What a form's designer adds to its skinned title bar: the icon drawn at
// the left of the caption (TitleIcon) and the program's own buttons beside
// the system ones (TitleButtons). The provider lays them out, paints them
// from the skin's title-button image or their glyphs, tracks hot and
// pressed states and reports clicks through their events; their hit codes
// are 1000 + index.
#include "classlib/controls/Controls.h"
#include "classlib/core/Component.h"

class TBitmap;
class THintWindow;
class TsSkinProvider;
struct TvxFrameButton;

class TsTitleIcon : public TPersistent {
    XMLT_CLASS(TsTitleIcon, TPersistent)
    explicit TsTitleIcon(TsSkinProvider* provider = nullptr);
    ~TsTitleIcon() override;

    // Empty: the form's own icon.
    TBitmap* Glyph() const { return glyph_; }
    void SetGlyph(TBitmap* value);
    // 0: the size the caption height gives.
    Integer Height() const { return height_; }
    void SetHeight(Integer value) { height_ = value; }
    Integer Width() const { return width_; }
    void SetWidth(Integer value) { width_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    XMLT_PUBLISHED;

private:
    TsSkinProvider* provider_;
    TBitmap* glyph_; // owned
    Integer height_ = 0;
    Integer width_ = 0;
    bool visible_ = true;
};

class TsTitleButton : public TCollectionItem {
    XMLT_CLASS(TsTitleButton, TCollectionItem)
    explicit TsTitleButton(TCollection* collection);
    ~TsTitleButton() override;

    bool UseSkinData() const { return useSkinData_; }
    void SetUseSkinData(bool value) { useSkinData_ = value; }
    const String& Name() const { return name_; }
    void SetName(const String& value);
    TBitmap* Glyph() const { return glyph_; }
    void SetGlyph(TBitmap* value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    const String& Hint() const { return hint_; }
    void SetHint(const String& value) { hint_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    // The button's place and state, filled by the provider at every layout.
    TvxFrameButton& BtnData() { return *data_; }
    // Set while the hot look holds an image of the glyph; dropped when the
    // glyph changes so the next hot state shows the new one.
    bool HasAnimation() const { return hasAnimation_; }
    void SetHasAnimation(bool value) { hasAnimation_ = value; }

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // The hint window shown while the button is hot (none without a Hint).
    THintWindow* HintWindow() const { return hintWindow_; }
    THintWindow*& HintWindowRef() { return hintWindow_; }
    // To another button: Enabled, Glyph, Hint, Name, UseSkinData and the
    // mouse events (Visible stays the target's).
    void AssignTo(TPersistent* dest) override;

    XMLT_PUBLISHED;

protected:
    String GetDisplayName() const override { return name_; }

private:
    void GlyphChanged(TObject* sender);
    TsSkinProvider* Provider() const;

    bool useSkinData_ = true;
    String name_;
    TBitmap* glyph_; // owned
    bool enabled_ = true;
    String hint_;
    bool visible_ = true;
    TvxFrameButton* data_; // owned
    bool hasAnimation_ = false;
    THintWindow* hintWindow_ = nullptr; // owned
};

class TsTitleButtons : public TCollection {
    XMLT_CLASS(TsTitleButtons, TCollection)
    explicit TsTitleButtons(TsSkinProvider* provider = nullptr);

    TsSkinProvider* Provider() const { return provider_; }
    TsTitleButton* GetItem(int index) const;
    TsTitleButton* AddButton() { return static_cast<TsTitleButton*>(Add()); }

private:
    TsSkinProvider* provider_;
};

// The hint of a user title button while it is hot: shown near the mouse
// (nothing without a Hint or when one shows), and freed.
void ShowTitleButtonHint(TsTitleButton* button);
void HideTitleButtonHint(TsTitleButton* button);
