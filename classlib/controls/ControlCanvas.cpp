/*
 * Borrows a window's DC in CreateHandle and returns it in FreeHandle. SetControl and the
 * destructor call FreeHandle too, so the DC of an earlier control is not drawn on after a change.
 */
#include "ControlCanvas.h"

#include "classlib/core/WinApi.h"
#include "Controls.h"

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* value)
{
    if (value == control_)
        return;
    FreeHandle();
    control_ = value;
}

void TControlCanvas::FreeHandle()
{
    if (!dc_)
        return;
    // The canvas lets go first, so it holds no handle that has been given back.
    SetHandle(nullptr);
    ReleaseDC(wnd_, dc_);
    dc_ = nullptr;
    wnd_ = nullptr;
}

void TControlCanvas::CreateHandle()
{
    if (!control_)
        return;
    TControl* graphic = control_;
    auto* win = dynamic_cast<TWinControl*>(control_);
    if (!win) {
        win = control_->Parent();
        if (!win)
            return;
    } else {
        graphic = nullptr;
    }
    wnd_ = win->Handle();
    dc_ = GetDCEx(wnd_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (graphic) {
        SetViewportOrgEx(dc_, graphic->Left(), graphic->Top(), nullptr);
        IntersectClipRect(dc_, 0, 0, graphic->Width(), graphic->Height());
    }
    SetHandle(dc_);
}
