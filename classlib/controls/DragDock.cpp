// Dragging controls with the mouse, docking them into dock sites, and the
// size limits a control keeps.
#include <cstdlib>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "Controls.h"
#include "Forms.h"

// The signed coordinates of a mouse message.
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#endif

// ------------------------------------------------------- TSizeConstraints

void TSizeConstraints::Set(int& field, int value)
{
    value = std::max(value, 0);
    if (field == value)
        return;
    field = value;
    if (OnChange)
        OnChange(this);
}

void TSizeConstraints::Apply(int& width, int& height) const
{
    if (maxWidth_ > 0 && width > maxWidth_)
        width = maxWidth_;
    if (minWidth_ > 0 && width < minWidth_)
        width = minWidth_;
    if (maxHeight_ > 0 && height > maxHeight_)
        height = maxHeight_;
    if (minHeight_ > 0 && height < minHeight_)
        height = minHeight_;
}

void TSizeConstraints::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TSizeConstraints*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    maxHeight_ = other->maxHeight_;
    maxWidth_ = other->maxWidth_;
    minHeight_ = other->minHeight_;
    minWidth_ = other->minWidth_;
    if (OnChange)
        OnChange(this);
}

void TSizeConstraints::Publish(TPublisher& p)
{
    using C = TSizeConstraints;
    p.Property("MaxHeight", &C::MaxHeight, &C::SetMaxHeight).Default(0);
    p.Property("MaxWidth", &C::MaxWidth, &C::SetMaxWidth).Default(0);
    p.Property("MinHeight", &C::MinHeight, &C::SetMinHeight).Default(0);
    p.Property("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(0);
}

void TControl::SetConstraints(TSizeConstraints* value)
{
    constraints_->Assign(value);
}

// ------------------------------------------------------------- dragging

namespace {

// A screen point in the control's client coordinates, from its window (or
// its parent's) where there is one.
TPoint ClientPointOf(TControl* c, POINT p)
{
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) {
        ::ScreenToClient(w->Handle(), &p);
        return TPoint{p.x, p.y};
    }
    if (c->Parent() && c->Parent()->HandleAllocated()) {
        ::ScreenToClient(c->Parent()->Handle(), &p);
        return TPoint{p.x - c->Left(), p.y - c->Top()};
    }
    return c->ScreenToClient(TPoint{p.x, p.y});
}

// The control under a screen point: the innermost library window there,
// then a child without a window of its own at that point.
TControl* ControlAtScreen(POINT point)
{
    TWinControl* window = nullptr;
    for (HWND wnd = WindowFromPoint(point); wnd && !window; wnd = GetParent(wnd))
        window = FindControl(wnd);
    if (!window)
        return nullptr;
    const TPoint client = ClientPointOf(window, point);
    for (int i = window->ControlCount() - 1; i >= 0; --i) {
        TControl* child = window->Controls(i);
        if (!dynamic_cast<TWinControl*>(child) && child->Visible() && child->BoundsRect().Contains(client))
            return child;
    }
    return window;
}

// The dock site a control dropped on c would go into: c or its nearest
// parent that is one, never the dragged control or a control inside it.
TWinControl* DockSiteAt(TControl* c, TControl* dragged)
{
    for (TControl* p = c; p; p = p->Parent()) {
        if (p == dragged)
            return nullptr;
        auto* site = dynamic_cast<TWinControl*>(p);
        if (site && site->DockSite()) {
            for (TControl* q = site; q; q = q->Parent())
                if (q == dragged)
                    return nullptr;
            return site;
        }
    }
    return nullptr;
}

} // namespace

bool TControl::DragOver(TObject* source, int x, int y, TDragState state)
{
    bool accept = static_cast<bool>(OnDragOver);
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
    return accept;
}

void TControl::DragDrop(TObject* source, int x, int y)
{
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void TWinControl::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock)
{
    RECT r{0, 0, Width(), Height()};
    if (HandleAllocated())
        GetWindowRect(Handle(), &r);
    influenceRect = TRect{r.left, r.top, r.right, r.bottom};
    canDock = true;
    if (OnGetSiteInfo)
        OnGetSiteInfo(this, client, influenceRect, mousePos, canDock);
}

bool TWinControl::DoUnDock(TWinControl* newTarget, TControl* client)
{
    bool allow = true;
    if (OnUnDock)
        OnUnDock(this, client, newTarget, allow);
    return allow;
}

void TControl::ManualDock(TWinControl* site, int x, int y)
{
    // The site the control leaves may keep it.
    if (parent_ && parent_ != site && parent_->DockSite() && !parent_->DoUnDock(site, this))
        return;
    const bool moved = parent_ != site;
    SetParent(site);
    SetBounds(x, y, width_, height_);
    // Floated, a visible form gets a window of its own again (other
    // controls need a parent for theirs).
    if (moved && !site && Visible())
        if (auto* form = dynamic_cast<TCustomForm*>(this))
            static_cast<TWinControl*>(form)->UpdateShowing();
    if (moved)
        Perform(CM_ENDDOCK, 0, reinterpret_cast<NativeInt>(site));
}

void TControl::BeginDrag(bool immediate, int threshold)
{
    TWinControl* captor = dynamic_cast<TWinControl*>(this);
    if (!captor)
        captor = parent_;
    if (dragging_ || !captor)
        return;
    const HWND window = captor->Handle();
    POINT start{};
    GetCursorPos(&start);
    const bool docking = dragKind_ == dkDock;
    bool started = false;
    auto startNow = [&] {
        started = true;
        TNotifyEvent& event = docking ? OnStartDock : OnStartDrag;
        if (event)
            event(this);
    };
    // Where a target takes the drop: its client point, and for docking the
    // site under it.
    auto local = [](TControl* c, POINT p) { return ClientPointOf(c, p); };
    TControl* over = nullptr;
    bool accepted = false, released = false;
    POINT at = start;
    {
        dragging_ = true;
        SetCapture(window);
        TScopeExit finish([&] {
            if (GetCapture() == window)
                ReleaseCapture();
            dragging_ = false;
        });
        if (immediate)
            startNow();
        bool done = false;
        while (!done) {
            MSG msg;
            if (!GetMessageA(&msg, nullptr, 0, 0)) {
                PostQuitMessage(static_cast<int>(msg.wParam)); // the loop above us ends the program
                break;
            }
            if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
                // The mouse messages come to the captor in its client points.
                at = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                ::ClientToScreen(msg.hwnd, &at);
            }
            switch (msg.message) {
            case WM_MOUSEMOVE: {
                if (!started) {
                    if (std::abs(at.x - start.x) < threshold && std::abs(at.y - start.y) < threshold)
                        break;
                    startNow();
                }
                TControl* target = ControlAtScreen(at);
                if (target != over && over && !docking) {
                    const TPoint p = local(over, at);
                    over->DragOver(this, p.X, p.Y, dsDragLeave);
                }
                const TDragState state = target == over ? dsDragMove : dsDragEnter;
                over = target;
                if (docking) {
                    accepted = false;
                    if (TWinControl* site = DockSiteAt(over, this)) {
                        TRect influence;
                        site->GetSiteInfo(this, influence, TPoint{at.x, at.y}, accepted);
                        accepted = accepted && influence.Contains(TPoint{at.x, at.y});
                    }
                } else {
                    const TPoint p = over ? local(over, at) : TPoint{0, 0};
                    accepted = over && over->DragOver(this, p.X, p.Y, state);
                }
                if (Screen)
                    ::SetCursor(Screen->Cursors(accepted ? dragCursor_ : crNoDrop));
                break;
            }
            case WM_LBUTTONUP:
                released = true;
                done = true;
                break;
            case WM_RBUTTONDOWN:
            case WM_CANCELMODE:
                done = true;
                break;
            case WM_KEYDOWN:
                if (msg.wParam == VK_ESCAPE) {
                    done = true;
                    break;
                }
                [[fallthrough]];
            default:
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
                break;
            }
            if (!done && GetCapture() != window)
                done = true; // another window took the mouse: the drag is off
        }
    }

    if (!started) {
        // The button came up where it went down: a click after all.
        if (released && controlStyle_.Contains(csClickEvents))
            Click();
        return;
    }
    TControl* target = nullptr;
    TPoint p{0, 0};
    if (released && accepted && over) {
        if (docking) {
            TWinControl* site = DockSiteAt(over, this);
            p = local(site, at);
            ManualDock(site, p.X, p.Y);
            if (parent_ == site)
                target = site;
        } else {
            p = local(over, at);
            over->DragDrop(this, p.X, p.Y);
            target = over;
        }
    }
    TEndDragEvent& ended = docking ? OnEndDock : OnEndDrag;
    if (ended)
        ended(this, target, p.X, p.Y);
}
