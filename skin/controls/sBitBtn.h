#pragma once
// The skin library's push button with a glyph: the class library's bit
// button with a skin link. With an active skin it paints itself from its
// section (default "BUTTON") into a cache bitmap, can take the shape of its
// border mask as its window region, shows a held-down state and fades
// between states; without one (the application's case) it draws itself
// through the owner-draw notice, themed or classic, laying glyph and
// caption out itself.
#include "classlib/controls/Buttons.h"
#include "classlib/controls/ImgList.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "sFade.h"

class TsCtrlSkinData;
class TCanvas;

class TsBitBtn : public TBitBtn {
    XMLT_CLASS(TsBitBtn, TBitBtn)

    explicit TsBitBtn(TComponent* owner);
    ~TsBitBtn() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCtrlSkinData* SkinData() const { return skinData_; }
    TvxAnimatEvents AnimatEvents() const { return animatEvents_; }
    void SetAnimatEvents(TvxAnimatEvents value) { animatEvents_ = value; }
    // Placement of the glyph-and-caption block, and of the caption's text
    // in its rectangle.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TAlignment TextAlignment() const { return textAlignment_; }
    void SetTextAlignment(TAlignment value);
    // Glyph blending percent, kept in 0..100.
    int Blend() const { return blend_; }
    void SetBlend(int value);
    TsDisabledGlyphKind DisabledGlyphKind() const { return disabledGlyphKind_; }
    void SetDisabledGlyphKind(TsDisabledGlyphKind value);
    TsDisabledKind DisabledKind() const { return disabledKind_; }
    void SetDisabledKind(TsDisabledKind value);
    // Shown held down whatever the mouse does.
    bool Down() const { return down_; } // GetDown
    void SetDown(bool value);
    // Distance of the skinned focus frame from the caption.
    int FocusMargin() const { return focusMargin_; }
    void SetFocusMargin(int value) { focusMargin_ = value; }
    bool Grayed() const { return grayed_; }
    void SetGrayed(bool value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);
    bool Reflected() const { return reflected_; }
    void SetReflected(bool value);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value);
    // The skinned dotted frame around the focused button's caption.
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool value);
    // The border mask is painted before (true) or after caption and glyph.
    bool DrawOverBorder() const { return drawOverBorder_; }
    void SetDrawOverBorder(bool value);
    int TextOffset() const { return textOffset_; }
    void SetTextOffset(int value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

    // 0 normal, 1 hot, 2 pressed, 3 the form's default button.
    virtual int CurrentState();
    // Where the glyph is drawn for the state (after a layout).
    TRect CalcBitBtnGlyphRect();
    TRect TextBounds() const { return textBounds_; }
    // The glyph comes from the image list (else from the Glyph bitmap).
    bool ImageUsable() const;
    TPoint GlyphSize() const;
    // The window region rebuilt at the next skinned paint.
    bool RegionChanged() const { return regionChanged_; }

    void Invalidate() override;

    TBmpPaintEvent OnPaint;

    XMLT_PUBLISHED;

protected:
    void SetButtonStyle(bool isDefault) override;
    void WndProc(TMessage& message) override;
    void DrawItem(const tagDRAWITEMSTRUCT& item) override;
    void ActionChange(TObject* sender, bool checkDefaults) override;
    void Notification(TComponent* component, TOperation operation) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    TSize MeasureCaption(TCanvas* canvas);
    // Lays glyph and caption out inside client (TextBounds, the glyph's place).
    void CalcLayout(TCanvas* canvas, const TRect& client);
    void PaintCaption(TCanvas* canvas, bool pressed, bool skinned);
    void PaintGlyph(TCanvas* canvas, int state);
    bool RebuildCache();
    void PaintSkinned(HDC given);
    void DrawUnskinned(const tagDRAWITEMSTRUCT& item);

private:
    bool HandleSkinCommand(TMessage& message);
    bool HandleSkinned(TMessage& message);
    void ImagesChanged(TObject* sender);
    // In region mode the window takes the shape of the border mask.
    bool RegionMode();
    void PaintBorderMask(TBitmap* cache, int state, const struct TsBackdrop& backdrop, bool regionMode);
    void RemoveRegion();
    void PassWithoutRedraw(TMessage& message);

    TsCtrlSkinData* skinData_;
    TsFadeTimer* fadeTimer_ = nullptr;
    TChangeLink imageLink_;
    TCustomImageList* images_ = nullptr;
    TvxAnimatEvents animatEvents_{aeGlobalDef};
    TsDisabledGlyphKind disabledGlyphKind_{dgBlended};
    TsDisabledKind disabledKind_{dkBlended};
    TAlignment alignment_ = taCenter;
    TAlignment textAlignment_ = taCenter;
    int blend_ = 0;
    int focusMargin_ = 1;
    int imageIndex_ = -1;
    int textOffset_ = 0;
    bool down_ = false;
    bool grayed_ = false;
    bool reflected_ = false;
    bool showCaption_ = true;
    bool showFocus_ = true;
    bool drawOverBorder_ = true;
    bool wordWrap_ = true;
    // The window region: rebuilt when set; the one built for the next
    // paint (HRGN; NoRegionYet until a region was first set).
    bool regionChanged_ = true;
    void* pendingRegion_;
    TRect regionBounds_{};
    // A left press began on the skinned button.
    bool pressing_ = false;
    int lastSpacing_ = 4;
    TButtonLayout lastLayout_ = blGlyphLeft;
    TPoint glyphPos_{};
    TRect textBounds_{};
};
