/*
 * Keeps kind, range, page and position in fields and copies the scroll values to the native bar
 * whenever it has a window. Changes of range, page and position all end in the private SetParams,
 * which clamps them, sends one update and reports a move through Change. User scrolling enters at
 * WndProc; DoScroll works out the wanted position, lets OnScroll alter it and then takes that same
 * path.
 */
#include "ScrollBars.h"

#include <algorithm>
#include <utility>

#include "classlib/core/Exceptions.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner)
{
    SetControlStyle(TControlStyle{csFramed, csDoubleClicks, csOpaque});
    SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
    SetTabStop(true);
}

void TScrollBar::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SCROLLBAR");
    params.Style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateWnd()
{
    TWinControl::CreateWnd();
    SendInfo(SIF_ALL);
}

void TScrollBar::SendInfo(unsigned mask)
{
    // Without a window the values wait in the fields; CreateWnd sends them all once there is one.
    if (!HandleAllocated())
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = mask | SIF_DISABLENOSCROLL;
    si.nMin = min_;
    si.nMax = max_;
    si.nPage = static_cast<UINT>(pageSize_);
    si.nPos = position_;
    SetScrollInfo(handle_, SB_CTL, &si, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind value)
{
    if (kind_ == value)
        return;
    kind_ = value;
    // While loading, the bounds are left as they are. The direction is a window style chosen in
    // CreateParams, so the window must be made anew, and CreateWnd then restores the values from
    // the fields.
    if (!ComponentState().Contains(csLoading))
        SetBounds(Left(), Top(), Height(), Width());
    RecreateWnd();
}

// The position marks the start of the visible page: with a maximum of 100, a page of 10 gives 91,
// while a page of 0 or 1 gives 100.
int TScrollBar::LastPosition() const { return max_ - std::max(pageSize_ - 1, 0); }

void TScrollBar::SetPageSize(int value)
{
    value = std::clamp(value, 0, max_ - min_ + 1);
    if (pageSize_ == value)
        return;
    pageSize_ = value;
    // pageSize_ is already the new one, so SetParams cannot see the difference; true makes it send
    // the update even if the position stays.
    SetParams(position_, min_, max_, true);
}

void TScrollBar::SetParams(int position, int min, int max) { SetParams(position, min, max, false); }

void TScrollBar::SetParams(int position, int min, int max, bool pageChanged)
{
    if (max < min)
        throw EInvalidOperation("Наибольшее значение полосы прокрутки меньше наименьшего");
    bool changed = pageChanged || min != min_ || max != max_;
    min_ = min;
    max_ = max;
    // The page is cut to the new range before LastPosition uses it. With a page of 30 and a new
    // range of 0 to 20, the page becomes 21 and the last position 0, so the position ends at 0.
    if (pageSize_ > max_ - min_ + 1) {
        pageSize_ = max_ - min_ + 1;
        changed = true;
    }
    position = std::clamp(position, min_, std::max(min_, LastPosition()));
    const bool moved = position != position_;
    position_ = position;
    // One message with every value: the bar never shows a mix of old and
    // new ones to whoever watches it.
    if (changed || moved)
        SendInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
    // Fields and window already hold the new values here, so an OnChange handler reads the
    // finished state.
    if (moved)
        Change();
}

void TScrollBar::Change()
{
    Perform(CM_CHANGED, 0, reinterpret_cast<NativeInt>(this));
    if (OnChange)
        OnChange(this);
}

void TScrollBar::Scroll(TScrollCode scrollCode, int& scrollPos)
{
    if (OnScroll)
        OnScroll(this, scrollCode, scrollPos);
}

void TScrollBar::DoScroll(TMessage& message)
{
    TScrollCode code = scEndScroll;
    int pos = position_;
    switch (LOWORD(message.WParam)) {
    case SB_LINEUP: code = scLineUp; pos -= smallChange_; break;
    case SB_LINEDOWN: code = scLineDown; pos += smallChange_; break;
    case SB_PAGEUP: code = scPageUp; pos -= largeChange_; break;
    case SB_PAGEDOWN: code = scPageDown; pos += largeChange_; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The 16 bits of the message cut a large range: the bar's own
        // 32-bit track position instead.
        code = LOWORD(message.WParam) == SB_THUMBTRACK ? scTrack : scPosition;
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        pos = GetScrollInfo(handle_, SB_CTL, &si) ? si.nTrackPos : static_cast<short>(HIWORD(message.WParam));
        break;
    }
    case SB_TOP: code = scTop; pos = min_; break;
    case SB_BOTTOM: code = scBottom; pos = max_; break;
    default: break;
    }
    // Clamped first so that OnScroll is offered a reachable position: a line up at the minimum
    // stays there. The handler may change pos, and SetPosition clamps it again. OnScroll is told
    // even when nothing moves, OnChange is not.
    pos = std::clamp(pos, min_, std::max(min_, LastPosition()));
    Scroll(code, pos);
    SetPosition(pos);
}

void TScrollBar::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL:
        DoScroll(message);
        message.Result = 0;
        return;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TScrollBar::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("Kind", &TScrollBar::Kind, &TScrollBar::SetKind).Default(sbHorizontal);
    p.Property("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
    p.Property("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
    p.Property("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
    // Its setter clamps against range and page, so it stands after them: applied first, a position
    // of 150 would be cut to the initial maximum of 100.
    p.Property("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
    p.Property("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange).Default(1);
    p.Property("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(1);
    p.Property("OnChange", &TScrollBar::OnChange);
}

namespace {
void InitializeScrollBars() { RegisterClasses({TScrollBar::StaticClass()}); }
const TUnitRegistration registration("ScrollBars", urGraphics + 10, &InitializeScrollBars, nullptr);
} // namespace
