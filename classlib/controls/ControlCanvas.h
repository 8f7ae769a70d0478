#pragma once
// A canvas that draws on a control: the DC of the control's window (for a
// control without a window, its parent's, moved to the control's place and
// clipped to it) is taken when the canvas is first used and let go by
// FreeHandle, by a new control, or when the canvas goes.
#include "classlib/graphics/Canvas.h"

class TControl;
struct HWND__;
typedef HWND__* HWND;

class TControlCanvas : public TCanvas {
public:
    TControlCanvas() = default;
    ~TControlCanvas() override;

    TControl* Control() const { return control_; }
    void SetControl(TControl* value);
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl* control_ = nullptr;
    HWND wnd_ = nullptr;
    HDC dc_ = nullptr;
};
