#pragma once
// The skin library's push button with a glyph. With an active skin it
// paints itself from its section (default "BUTTON") through a cache bitmap;
// without one (the application's case) it draws itself as the platform's
// classic push button through the owner-draw notice, laying glyph and
// caption out itself.
#include "classlib/controls/StdCtrls.h"
#include "skin/engine/sMaskPaint.h"
#include "sFade.h"

class TsCommonData;

class TsBitBtn : public TButton {
    XMLT_CLASS(TsBitBtn, TButton)

    explicit TsBitBtn(TComponent* owner);
    ~TsBitBtn() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCommonData* SkinData() const { return skinData_; }
    // Shown held down whatever the mouse does.
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value);
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool value) { showFocus_ = value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    // HIMAGELIST of the glyph (not owned).
    void* Images() const { return images_; }
    void SetImages(void* value);
    // 0 glyph left, 1 right, 2 above, 3 below.
    int Layout() const { return layout_; }
    void SetLayout(int value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    TsDisabledKind DisabledKind() const { return disabledKind_; }
    void SetDisabledKind(TsDisabledKind value) { disabledKind_ = value; }
    TvxAnimatEvents AnimatEvents() const { return animatEvents_; }
    void SetAnimatEvents(TvxAnimatEvents value) { animatEvents_ = value; }

    // 0 normal, 1 hot, 2 pressed, 3 the form's default button.
    virtual int CurrentState() const;
    // Where the glyph goes, and where the caption (after a paint or layout).
    TRect GlyphRect() const;
    TRect TextBounds() const { return textBounds_; }
    // The window draws as the button's default look (the default flag the
    // platform gives it).
    bool IsFocused() const { return isFocused_; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
    // The unskinned look into a DC (the owner-draw notice's).
    void DrawUnskinned(HDC dc, const TRect& client, bool pressed, bool focus, bool disabled);
    void PaintSkinned(HDC dc);
    void RebuildCache();

private:
    // What the cache was painted with: a paint of the same look over an
    // unchanged background shows the cache as it is.
    struct Look {
        int state = -1;
        bool enabled = false;
        bool showCaption = false;
        bool focused = false;
        String caption;
        void* images = nullptr;
        int imageIndex = -1, layout = 0, margin = 0, spacing = 0, width = 0, height = 0;
        HFONT font = nullptr;
        Integer section = -1;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook(int state);
    void CalcLayout(HDC dc, const TRect& client);
    TPoint GlyphSize() const;
    void PaintCaption(HDC dc, bool pressed, bool skinned);

    TsCommonData* skinData_;
    TsFadeTimer* fadeTimer_ = nullptr;
    void* images_ = nullptr;
    int imageIndex_ = -1;
    int layout_ = 0;
    int margin_ = -1;
    int spacing_ = 4;
    TsDisabledKind disabledKind_{dkBlended};
    TvxAnimatEvents animatEvents_{aeGlobalDef};
    TPoint glyphPos_{};
    TRect textBounds_{};
    bool down_ = false;
    bool showCaption_ = true;
    bool showFocus_ = true;
    bool isFocused_ = false;
    bool mouseInside_ = false;
    Look painted_;
};
