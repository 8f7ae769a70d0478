#pragma once
// The skin library's single-line edit: a masked edit that, with a skin,
// paints its frame and background from its section ("EDIT") and writes its
// text itself while it has no focus; it carries a caption label bound to
// it. Without a skin it is the platform's edit, except that an unfocused
// edit with graphic children (a combo edit's button) is painted through
// its cache, and the bound label keeps following it.
#include "classlib/controls/Mask.h"
#include "skin/engine/sMaskPaint.h"

class TsCtrlSkinData;
class TsBoundLabel;

class TsMaskEdit : public TMaskEdit {
    XMLT_CLASS(TsMaskEdit, TMaskEdit)

    explicit TsMaskEdit(TComponent* owner);
    ~TsMaskEdit() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCtrlSkinData* SkinData() const { return skinData_; }
    TsDisabledKind DisabledKind() const { return disabledKind_; }
    void SetDisabledKind(TsDisabledKind value);
    TsBoundLabel* BoundLabel() const { return boundLabel_; }

    // The bound label follows, also before the window exists.
    void SetBounds(int left, int top, int width, int height) override;

    // Frame and text margin: 3 for the edit's sunken frame (the class
    // library's bordered edit is sunken whatever Ctl3D says), none without
    // a border.
    int FrameWidth() const { return BorderStyle() == TBorderStyle::bsSingle ? 3 : 0; }
    // Where the client area lies in the window: inside the 2-pixel sunken
    // frame, at the window's edge without a border.
    int ClientOffset() const { return BorderStyle() == TBorderStyle::bsSingle ? 2 : 0; }
    // Rebuilds the cache: section (or the edit's colour unskinned) and text.
    void RebuildCache();

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;
    void CreateWnd() override;
    void Change() override;
    // Places the text rectangle (nothing here; the combo edit leaves room
    // for its button).
    virtual void SetEditRect() {}
    // Copies the skinned frame from the cache to the window (none without
    // a border).
    virtual void PaintBorder(HDC dc);
    // The frame may be painted: a shown parent, the window made, painting
    // not suspended.
    bool BorderPaintable() const;
    // Writes the edit's text into the cache.
    virtual void PaintText();
    // The skinned WM_PAINT of an unfocused edit.
    virtual void PaintSkinned(HDC dc);
    virtual bool HotState() const;
    // The edit's graphic children painted into the cache.
    bool HasGraphicChildren() const;
    void PaintUnskinnedWithChildren();

    TsCtrlSkinData* skinData_;
    TsDisabledKind disabledKind_{dkBlended};

private:
    bool HandleSkinCommand(TMessage& message);
    bool HandleSkinnedPaint(TMessage& message);
    void FollowWithLabel(const TMessage& message);
    TsBoundLabel* boundLabel_;
};
