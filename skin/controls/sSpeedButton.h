#pragma once
// The skin library's flat graphic button: a speed button with an image-list
// glyph, a drop-down style with a menu, caption and glyph alignment,
// blending and greying of the glyph. With a skin it paints from its section
// ("SPEEDBUTTON") into a cache and animates hot changes; without one it
// draws the platform's button face itself, with its glyph and caption.
#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ImgList.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "sFade.h"

class TPopupMenu;
class TsCtrlSkinData;

class TsSpeedButton : public TSpeedButton {
    XMLT_CLASS(TsSpeedButton, TSpeedButton)

    explicit TsSpeedButton(TComponent* owner);
    ~TsSpeedButton() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCtrlSkinData* SkinData() const { return skinData_; }
    TvxAnimatEvents AnimatEvents() const { return animatEvents_; }
    void SetAnimatEvents(TvxAnimatEvents value) { animatEvents_ = value; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TAlignment TextAlignment() const { return textAlignment_; }
    void SetTextAlignment(TAlignment value);
    // Glyph blending percent, kept in 0..100.
    int Blend() const { return blend_; }
    void SetBlend(int value);
    TToolButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TToolButtonStyle value);
    TsDisabledGlyphKind DisabledGlyphKind() const { return disabledGlyphKind_; }
    void SetDisabledGlyphKind(TsDisabledGlyphKind value);
    TsDisabledKind DisabledKind() const { return disabledKind_; }
    void SetDisabledKind(TsDisabledKind value);
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* value);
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
    bool DrawOverBorder() const { return drawOverBorder_; }
    void SetDrawOverBorder(bool value);
    int TextOffset() const { return textOffset_; }
    void SetTextOffset(int value);
    bool MenuShowing() const { return menuShowing_; }

    // The right part that opens the menu: 16 for tbsDropDown, else 0.
    int ArrowWidth() const { return buttonStyle_ == tbsDropDown ? 16 : 0; }
    int ContentMargin() const { return Margin() < 0 ? 0 : Margin() + 3; }
    // 0 normal, 1 hot, 2 pressed.
    virtual int ButtonState() const;
    virtual int ButtonGlyphWidth() const;
    virtual int ButtonGlyphHeight() const;
    virtual TRect CaptionRect();
    virtual TRect GlyphRect();
    // Repaints at once from the cache (or the running animation's image).
    void FastRepaint();
    bool AnimationRunning() const;

    void Invalidate() override;

    TBmpPaintEvent OnPaint;

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void ActionChange(TObject* sender, bool checkDefaults) override;

    virtual void WriteCaption(const TRect& rect, Cardinal flags);
    virtual void PaintCaption();
    virtual TSize MeasureCaption();
    virtual void PaintGlyph();
    virtual bool RebuildCache();
    virtual void PaintUnskinned(bool face);
    void PaintThemedFace(HDC dc);
    // The visible opaque siblings whose corner lies on this button, painted
    // over its image on canvas.
    void PaintOverlappingSiblings(TCanvas* canvas);
    // Where the caption and the glyph are drawn: the cache when skinned,
    // else the button's canvas.
    TCanvas* Target();
    bool ImageUsable() const;
    void ChangeState(bool pressed, bool allowed);
    void StartAnimation(bool half);
    void StopAnimation();
    // Gives the application's hints back after a press.
    void RestoreHints();
    void MouseEnterSkinned();
    void MouseLeaveSkinned(bool raiseEvent);

    TsCtrlSkinData* skinData_;
    TsAnimTimer* animTimer_ = nullptr;

private:
    void ImagesChanged(TObject* sender);
    void GlyphChanged(TObject* sender);
    void PaintArrow(const TRect& r, bool pressed, TColor colour);
    bool HandleSkinCommand(TMessage& message);
    bool Skinned() const;
    int CaptionWidthLimit();

    TChangeLink imageLink_;
    TNotifyEvent glyphChange_;
    TvxAnimatEvents animatEvents_{aeGlobalDef};
    TAlignment alignment_ = taCenter;
    TAlignment textAlignment_ = taCenter;
    int blend_ = 0;
    TToolButtonStyle buttonStyle_ = tbsButton;
    TsDisabledGlyphKind disabledGlyphKind_{dgBlended};
    TsDisabledKind disabledKind_{dkBlended};
    TPopupMenu* dropdownMenu_ = nullptr;
    TCustomImageList* images_ = nullptr;
    int imageIndex_ = -1;
    int textOffset_ = 0;
    bool grayed_ = false;
    bool reflected_ = false;
    bool showCaption_ = true;
    bool drawOverBorder_ = true;
    bool menuShowing_ = false;
    // What was painted last: a change of any repaints the cache.
    bool lastDown_ = false;
    int lastNumGlyphs_ = 1;
    int lastSpacing_ = 4;
    TButtonLayout lastLayout_ = blGlyphLeft;
};
