#pragma once
// The scroll-bar control: the platform's SCROLLBAR class under a class
// name of its own. Its scroll notifications come back to it as CN_HSCROLL
// and CN_VSCROLL; it moves its Position by them and tells OnScroll and
// OnChange.
#include "Controls.h"
#include "Forms.h"

XMLT_ENUM(TScrollCode, scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom,
          scEndScroll)

using TScrollEvent = TMethod<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

class TScrollBar : public TWinControl {
    XMLT_CLASS(TScrollBar, TWinControl)

    explicit TScrollBar(TComponent* owner);

    TScrollBarKind Kind() const { return kind_; }
    // A new kind turns the bar: width and height change places.
    void SetKind(TScrollBarKind value);
    int Position() const { return position_; }
    void SetPosition(int value) { SetParams(value, min_, max_); }
    int Min() const { return min_; }
    void SetMin(int value) { SetParams(position_, value, max_); }
    int Max() const { return max_; }
    void SetMax(int value) { SetParams(position_, min_, value); }
    // The part of the range one page shows (the thumb's share); 0 for a
    // thumb of the system's fixed size.
    int PageSize() const { return pageSize_; }
    void SetPageSize(int value);
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int value) { smallChange_ = value; }
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int value) { largeChange_ = value; }
    // Range and position at once; a maximum below the minimum raises
    // EInvalidOperation, the position is kept inside the range (its last
    // value leaves one page before the maximum, as the platform's bar).
    void SetParams(int position, int min, int max);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    // The position moved: CM_CHANGED to the control (for whoever paints
    // it), then OnChange.
    virtual void Change();
    virtual void Scroll(TScrollCode scrollCode, int& scrollPos);

private:
    int LastPosition() const;
    void SetParams(int position, int min, int max, bool pageChanged);
    void DoScroll(TMessage& message);
    void SendInfo(unsigned mask);

    TScrollBarKind kind_ = sbHorizontal;
    int position_ = 0;
    int min_ = 0;
    int max_ = 100;
    int pageSize_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};
