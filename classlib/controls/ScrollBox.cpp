// Scrolling containers: the scroll bars of a scrolling control and the
// scroll box.
#include <algorithm>

#include "Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"

// --- scroll bar -------------------------------------------------------------------

void TControlScrollBar::Assign(TPersistent* source)
{
    // Anything that is not a scroll bar, a null source included, is left to the base class.
    auto* other = dynamic_cast<TControlScrollBar*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    increment_ = other->increment_;
    tracking_ = other->tracking_;
    visible_ = other->visible_;
    // The range goes in before the position, since SetPosition clamps to the maximum in force at
    // that moment and could cut a position that was fine in the source.
    SetRange(other->range_);
    SetPosition(other->position_);
}

int TControlScrollBar::ClientExtent() const
{
    // The client length along this bar's axis. It serves as the page size, and it shrinks when the
    // other bar appears.
    return kind_ == sbHorizontal ? control_->ClientWidth() : control_->ClientHeight();
}

void TControlScrollBar::SetRange(int value)
{
    value = std::max(value, 0);
    if (value == range_)
        return;
    range_ = value;
    control_->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int value)
{
    // std::clamp needs MaxPosition() to be at least 0. A position beyond either end is pulled in,
    // so callers may add or subtract a step without checking.
    value = std::clamp(value, 0, MaxPosition());
    if (value == position_)
        return;
    // Old minus new, because the contents move against the bar: going from 10 to 30 gives -20, and
    // the children shift 20 pixels left or up.
    const int delta = position_ - value;
    position_ = value;
    if (kind_ == sbHorizontal)
        control_->ScrollContents(delta, 0);
    else
        control_->ScrollContents(0, delta);
    Update();
}

void TControlScrollBar::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    control_->UpdateScrollBars();
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    if (!control_->HandleAllocated())
        return false;
    // Asks the window's real style, not visible_, so Update can tell whether the bar has to be
    // switched at all.
    const LONG_PTR style = GetWindowLongPtrA(control_->Handle(), GWL_STYLE);
    return (style & (kind_ == sbHorizontal ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

// Puts range, page and position into the window's bar; the bar shows only
// while there is something to scroll.
void TControlScrollBar::Update()
{
    if (!control_->HandleAllocated())
        return;
    const int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
    // With a range of 500 and a client length of 300 the bar is wanted; at a client length of 500
    // nothing is hidden and it goes away.
    const bool wanted = visible_ && range_ > ClientExtent();
    if (wanted != IsScrollBarVisible())
        ShowScrollBar(control_->Handle(), bar, wanted); // changes the client area
    if (!wanted)
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    info.nMin = 0;
    // nMax is inclusive. For range 500 and page 300 the system lets the thumb go to 499 - 300 + 1
    // = 200, where the last pixel of the contents comes into view.
    info.nMax = range_ - 1;
    info.nPage = static_cast<UINT>(ClientExtent());
    info.nPos = position_;
    SetScrollInfo(control_->Handle(), bar, &info, TRUE);
}

void TControlScrollBar::ScrollMessage(unsigned code)
{
    // At least 1, so that a page step still moves when the client area has no extent.
    const int page = std::max(ClientExtent(), 1);
    switch (code) {
    case SB_LINEUP:
        SetPosition(position_ - increment_);
        break;
    case SB_LINEDOWN:
        SetPosition(position_ + increment_);
        break;
    case SB_PAGEUP:
        SetPosition(position_ - page);
        break;
    case SB_PAGEDOWN:
        SetPosition(position_ + page);
        break;
    case SB_TOP:
        SetPosition(0);
        break;
    case SB_BOTTOM:
        SetPosition(MaxPosition());
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // Without tracking the contents stay still during the drag and jump once, on the
        // SB_THUMBPOSITION sent at release.
        if (code == SB_THUMBTRACK && !tracking_)
            break;
        // The message carries only 16 bits of the position; the bar has all 32.
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(control_->Handle(), kind_ == sbHorizontal ? SB_HORZ : SB_VERT, &info))
            SetPosition(info.nTrackPos);
        break;
    }
    default:
        break;
    }
}

void TControlScrollBar::Publish(TPublisher& p)
{
    p.Property("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement).Default(8);
    p.Property("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition).Default(0);
    p.Property("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0);
    p.Property("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking).Default(false);
    p.Property("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(true);
}

// --- scrolling control ------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(new TControlScrollBar(this, sbHorizontal)),
      vert_(new TControlScrollBar(this, sbVertical))
{
}

TScrollingWinControl::~TScrollingWinControl()
{
    // Both bars were made by the constructor and belong to this control.
    delete horz_;
    delete vert_;
}

void TScrollingWinControl::SetAutoScroll(bool value)
{
    if (value == autoScroll_)
        return;
    // Stored before the ranges change, because CalcAutoRange does nothing while the flag is off.
    // Switching it off sets both ranges to 0, and UpdateScrollBars then brings the contents back
    // to the origin.
    autoScroll_ = value;
    if (value)
        CalcAutoRange();
    else {
        horz_->SetRange(0);
        vert_->SetRange(0);
    }
}

void TScrollingWinControl::ScrollContents(int dx, int dy)
{
    ++updating_; // the children's moves are no change of the contents
    TScopeExit cleanup([&] { --updating_; });
    // Only the pixels are scrolled here: without SW_SCROLLCHILDREN the child windows stay put, and
    // the loop below moves them, which also keeps their Left and Top right.
    if (HandleAllocated())
        ScrollWindowEx(Handle(), dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
}

// The range covers every control placed by hand, measured from the
// unscrolled origin.
void TScrollingWinControl::CalcAutoRange()
{
    // While children are being shifted some have moved and some have not, so a range computed then
    // would mix old and new places.
    if (!autoScroll_ || updating_ > 0)
        return;
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // An aligned control takes its size from the client area; counting it would let the range
        // depend on itself.
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Left is the scrolled place, so the position is added back: a control shown at 70, 50
        // wide, with position 30 ends at 150.
        right = std::max(right, c->Left() + c->Width() + horz_->position_);
        bottom = std::max(bottom, c->Top() + c->Height() + vert_->position_);
    }
    // The fields are set directly so that both ranges are in place before the single update below.
    horz_->range_ = right;
    vert_->range_ = bottom;
    UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars()
{
    // Showing or hiding a bar resizes the client area, which can lead back here through
    // AlignControls; the count ends such nested calls.
    if (updating_ > 0)
        return;
    ++updating_;
    TScopeExit cleanup([&] { --updating_; });
    // Showing one bar narrows the client area and may call for the
    // other; the second round settles it.
    for (int round = 0; round < 2; ++round) {
        horz_->Update();
        vert_->Update();
    }
    // A grown client area (or a smaller range) leaves less to scroll:
    // pull the contents back.
    --updating_;
    // Setting the current position again does nothing unless the maximum has fallen below it; then
    // the contents are scrolled back by the difference.
    horz_->SetPosition(horz_->position_);
    vert_->SetPosition(vert_->position_);
    // Balances the decrement that cleanup makes on leaving.
    ++updating_;
}

void TScrollingWinControl::ScrollInView(TControl* control)
{
    if (!control || control->Parent() != this)
        return;
    const TRect client = ClientRect();
    // A far edge that sticks out is scrolled in by the overhang, but no further than the near edge
    // allows. In a client 200 wide, a control at 180 and 50 wide moves by 30; one at 20 and 300
    // wide moves by 20, not 120, so its left edge stays visible.
    if (control->Left() < 0)
        horz_->SetPosition(horz_->Position() + control->Left());
    else if (control->Left() + control->Width() > client.Right)
        horz_->SetPosition(horz_->Position() + std::min(control->Left(), control->Left() + control->Width() - client.Right));
    if (control->Top() < 0)
        vert_->SetPosition(vert_->Position() + control->Top());
    else if (control->Top() + control->Height() > client.Bottom)
        vert_->SetPosition(vert_->Position() + std::min(control->Top(), control->Top() + control->Height() - client.Bottom));
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect)
{
    TWinControl::AlignControls(control, rect);
    // With auto scroll on this also updates the bars. With it off it returns at once, so they are
    // updated separately for the changed client size.
    CalcAutoRange();
    if (!autoScroll_)
        UpdateScrollBars();
}

void TScrollingWinControl::ChildBoundsChanged(TControl*)
{
    CalcAutoRange();
}

void TScrollingWinControl::CreateWnd()
{
    TWinControl::CreateWnd();
    // Until the handle exists Update returns without effect; range and position set earlier reach
    // the window here.
    UpdateScrollBars();
}

void TScrollingWinControl::WndProc(TMessage& message)
{
    // A bar of the window itself sends no handle; a scroll bar control among
    // the children is reflected to it by the base.
    if ((message.Msg == WM_HSCROLL || message.Msg == WM_VSCROLL) && message.LParam == 0) {
        (message.Msg == WM_HSCROLL ? horz_ : vert_)->ScrollMessage(LOWORD(message.WParam));
        message.Result = 0;
        return;
    }
    TWinControl::WndProc(message);
}

void TScrollingWinControl::Publish(TPublisher& p)
{
    p.Property("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll);
    p.Property("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
    p.Property("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

// --- scroll box -------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner)
{
    SetBounds(0, 0, 185, 41);
    SetAutoScroll(true);
}

void TScrollBox::CreateParams(TCreateParams& params)
{
    TScrollingWinControl::CreateParams(params);
    // Keeps the box's own painting from going over its child windows.
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::FrameStyles(TCreateParams& params)
{
    TScrollingWinControl::FrameStyles(params);
    // The same sunken edge as in CreateParams; the two have to stay in step.
    params.ExStyle |= WS_EX_CLIENTEDGE;
}
