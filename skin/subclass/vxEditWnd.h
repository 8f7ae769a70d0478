#pragma once
// Wrappers of edit-like windows: edit boxes and list boxes (TvxEditWnd),
// and the common layer below them (TvxBaseWnd) that keeps the frame in step
// with sizing, enabling and scrolling. The frame is painted from the
// window's cache image (RebuildWrapperCache), the bars by the scroll
// wrapper, and the control's colours are taken from its skin section.
#include "vxScrollWnd.h"

class TvxBaseWnd : public TvxScrollWnd {
    XMLT_CLASS(TvxBaseWnd, TvxScrollWnd)
    using TvxScrollWnd::TvxScrollWnd;
    void HandleMessage(TMessage& message) override;
};

class TvxEditWnd : public TvxBaseWnd {
    XMLT_CLASS(TvxEditWnd, TvxBaseWnd)
    using TvxBaseWnd::TvxBaseWnd;
    // Its own construction: the section is always set ("EDIT" for none).
    void AfterConstruction() override;

    void SaveOwnLook() override;
    void RestoreOwnLook() override;
    void ApplySkinLook() override;
    void HandleMessage(TMessage& message) override;
    const TRect& ClientRectInWindow();

    TRect ClientRectCache = TRect(0, -1, 0, 0); // Top -1: not read yet
    bool IsSingleLine = false;
    TColor EditColor = 0;
    TColor SavedFocusColor = 0;
    TColor EditFrameColor = 0;

protected:
    // Grids and foreign trees keep the platform's visual styles.
    virtual bool KeepsVisualStyles() const { return false; }
    // The list window of a combo box.
    virtual bool IsListOfCombo() const { return false; }
    // Painting of the frame for WM_NCPAINT and WM_PRINT.
    void PaintFrame(HDC dc);
    // The DC moved to the client part and clipped to it; undone by
    // RestoreDC with the returned state.
    int EnterClientPart(HDC dc);
    bool HandleEditSkinCommand(TMessage& m);
    void PrintWindowInto(TMessage& m);
    bool Visible() const;
    // True when a DC given with WM_PAINT or WM_ERASEBKGND shows nothing;
    // otherwise the update state is read again.
    bool NothingToPaint(NativeUInt wParam);
};
