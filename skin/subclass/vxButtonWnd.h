#pragma once
// Wrappers of button windows that are not skinned controls themselves:
// push buttons (TvxBtnWnd), class-library bit buttons with a glyph beside
// the caption (TvxBitBtnWnd), and check boxes and radio buttons
// (TvxCheckBoxWnd). They take the button's painting over completely: every
// paint rebuilds the cache from the parent's background, the section's
// state, the caption and the glyph, and copies it to the window. Clicks,
// check state and focus stay with the button; the wrappers read them with
// BM_GETSTATE and the window style.
//
// While the skin link is not skinned (no manager, the manager not active,
// the skin removed) the wrappers pass every message on, so the button
// paints itself as it would without them.
#include "vxSBUtils.h"

// Which wrapper a window of the system's button class gets, by the button
// type in its style (BS_TYPEMASK). Buttons whose owner or whose own kind
// paints them (owner-drawn, user buttons, split buttons, command links) get
// none: the wrapper could not show what they draw.
enum class TvxButtonWrapperKind { None, PushButton, CheckBox, GroupBox };
TvxButtonWrapperKind ButtonWrapperKind(std::uint32_t style);
// The wrapper of that kind for the window (the section named, else the
// wrapper's own default); null for a button that gets none.
TvxMainWnd* MakeButtonWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                              bool repaint);

class TvxBtnWnd : public TvxMainWnd {
    XMLT_CLASS(TvxBtnWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    // Section "BUTTON" when none is named.
    void AfterConstruction() override;
    void RestoreOwnLook() override;
    void HandleMessage(TMessage& message) override;

    virtual void DrawCaption();
    virtual void DrawGlyph() {}
    virtual TSize GlyphSize() { return TSize{0, 0}; }
    virtual void DrawCaptionText(TRect& rect, Cardinal flags);
    virtual TRect CaptionRect();
    virtual int MaxCaptionWidth();
    virtual TSize CaptionSize();
    virtual void PrepareCache();

    void PaintButton(TMessage& message);
    // 0 normal, 1 hot (focused, under the mouse or default), 2 pressed.
    int ButtonState();
    bool IsPressed() const;
    void RedrawNow();

protected:
    // The skin link is skinned by an active manager: the wrapper paints.
    bool Acting() const;
    bool IsMultiLine() const;
};

class TvxBitBtnWnd : public TvxBtnWnd {
    XMLT_CLASS(TvxBitBtnWnd, TvxBtnWnd)
    using TvxBtnWnd::TvxBtnWnd;

    void DrawGlyph() override;
    // With an owner control its Glyph's frame; without one the pixel size
    // of the bitmap the button shows (BM_GETIMAGE).
    TSize GlyphSize() override;
    TRect CaptionRect() override;
    int MaxCaptionWidth() override;
    TRect GlyphRect();
};

class TvxCheckBoxWnd : public TvxMainWnd {
    XMLT_CLASS(TvxCheckBoxWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    // Section "CHECKBOX" when none is named.
    void AfterConstruction() override;
    void RestoreOwnLook() override;
    void HandleMessage(TMessage& message) override;

    void PaintCheckBox(TMessage& message);
    void PrepareCache();
    void DrawCaption();
    TRect GlyphRect();
    // 0 normal, 1 focused or hot, 2 pressed.
    int GlyphState();
    // 0 unchecked, 1 checked, 2 indeterminate.
    int CheckState();
    // The GLOBALINFO mask of the check state for LastWindowStyle's kind
    // (radio button or check box); -1 when the skin has none.
    Integer CheckMaskIndex(int checkState);
    TRect MaskRect(Integer maskIndex);
    // A mask's frame width and state height; 0 where its counts give none.
    int MaskWidth(Integer maskIndex);
    int MaskHeight(Integer maskIndex);
    void DrawGlyph(Integer maskIndex);

    bool IsOwnerDrawn = false;

protected:
    bool Acting() const;
};
