#pragma once
// Common controls of comctl32 used by the application's windows.
#include "Controls.h"

class TProgressBar : public TWinControl {
    XMLT_CLASS(TProgressBar, TWinControl)

    explicit TProgressBar(TComponent* owner);

    int Min() const { return min_; }
    void SetMin(int value) { SetRange(value, max_); }
    int Max() const { return max_; }
    void SetMax(int value) { SetRange(min_, value); }
    // Reads the window's position while it has one.
    int Position() const;
    void SetPosition(int value);
    int Step() const { return step_; }
    void SetStep(int value);
    void StepIt();
    void StepBy(int delta);
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool value);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    void SetRange(int min, int max);

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    bool smooth_ = false;
};
