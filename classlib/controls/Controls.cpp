/*
 * Implements the tree of controls: TControl carries bounds, look and mouse handling, TWinControl
 * adds a system window, and the graphic and custom controls add a canvas. A window message enters
 * ControlWndProc, which finds the control bound to the window, and runs through MainWndProc, the
 * replaceable WindowProc and the virtual WndProc to DefaultHandler, which calls the procedure the
 * window's class had. Parents reflect notices to the child that sent them, and pass mouse and
 * paint messages to children without a window. Property changes travel as CM_ messages, and
 * changes of size lead to Realign. Windows are made on demand and can be remade, with the text
 * kept in between.
 */
#include "Controls.h"

#include <algorithm>
#include <unordered_map>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "ActnList.h"
#include "Forms.h"
#include "Menus.h"

// The cast to short keeps the sign, for positions left of or above the origin are negative: a low
// word of 0xFFFB gives -5, not 65531.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

TShiftState KeyboardStateToShiftState()
{
    TShiftState s;
    // GetKeyState sets the top bit of its SHORT for a key held down, which makes the value
    // negative.
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

TShiftState KeysToShiftState(NativeUInt keys)
{
    TShiftState s;
    if (keys & MK_SHIFT) s.Include(ssShift);
    if (keys & MK_CONTROL) s.Include(ssCtrl);
    if (keys & MK_LBUTTON) s.Include(ssLeft);
    if (keys & MK_RBUTTON) s.Include(ssRight);
    if (keys & MK_MBUTTON) s.Include(ssMiddle);
    // The flags of a mouse message have no bit for Alt, so the keyboard is asked.
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), constraints_(new TSizeConstraints)
{
    // Perform sends messages through this field, so whoever replaces it sees them before the
    // virtual WndProc does.
    windowProc_ = TWndMethod(this, &TControl::WndProc);
    font_ = new TFont();
    // Changes made directly on the font object reach the control this way, not only those made
    // through SetFont.
    font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
    // New limits apply to the present size at once.
    constraints_->OnChange = TNotifyEvent(this, &TControl::ConstraintsChanged);
}

TControl::~TControl()
{
    // The parent holds plain pointers to this control in its lists and as mouse target.
    // RemoveControl clears them while the fields here still exist.
    if (parent_)
        parent_->RemoveControl(this);
    delete actionLink_;
    delete font_;
    delete constraints_;
}

void TControl::ConstraintsChanged(TObject*)
{
    // Passing the present bounds is not idle: SetBounds runs them through the constraints before
    // it compares, so a size that breaks a new limit is corrected.
    SetBounds(left_, top_, width_, height_);
}

NativeInt TControl::Perform(Cardinal msg, NativeUInt wParam, NativeInt lParam)
{
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    // The call is direct, without the message queue, and so works for a control that has no
    // window.
    if (windowProc_)
        windowProc_(message);
    return message.Result;
}

void TControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CM_MOUSEENTER:
        if (OnMouseEnter)
            OnMouseEnter(this);
        return;
    case CM_MOUSELEAVE:
        if (OnMouseLeave)
            OnMouseLeave(this);
        return;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        Invalidate();
        return;
    case CM_PARENTFONTCHANGED:
        if (parentFont_ && parent_) {
            // The handler is taken off while the parent's font is copied. Otherwise FontChanged
            // would clear parentFont_, and the control would stop following its parent after the
            // first change. For the same reason CM_FONTCHANGED is then sent by hand.
            TNotifyEvent saved = font_->OnChange;
            font_->OnChange.Clear();
            font_->Assign(parent_->Font());
            font_->OnChange = saved;
            Perform(CM_FONTCHANGED, 0, 0);
        }
        return;
    case CM_PARENTCOLORCHANGED:
        if (parentColor_ && parent_) {
            // Written to the field, because SetColor would clear parentColor_.
            color_ = parent_->Color();
            Perform(CM_COLORCHANGED, 0, 0);
        }
        return;
    case WM_CONTEXTMENU:
        if (popupMenu_) {
            TPoint p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
            // A position of -1 means the menu was asked for from the keyboard, so it opens at the
            // middle of the control.
            if (message.LParam == -1)
                p = ClientToScreen(Point(width_ / 2, height_ / 2));
            popupMenu_->SetPopupComponent(this);
            popupMenu_->Popup(p.X, p.Y);
            message.Result = 1;
            return;
        }
        break;
    case WM_SETCURSOR:
        HandleSetCursor(message);
        return;
    default:
        if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
            HandleMouse(message);
            return;
        }
        break;
    }
    DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage& message)
{
    // End of the chain for a control without a window; TWinControl overrides this to call the
    // window's procedure.
    message.Result = 0;
}

void TControl::HandleSetCursor(TMessage& message)
{
    // A cursor set for the whole screen wins. The control's own counts only over the client area,
    // so over a frame the default handler can still choose the sizing arrows.
    TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    if (cursor == crDefault && LOWORD(message.LParam) == HTCLIENT)
        cursor = cursor_;
    if (cursor != crDefault && Screen) {
        ::SetCursor(Screen->Cursors(cursor));
        // A nonzero result tells the system that the cursor is set; otherwise it could be replaced
        // by further processing.
        message.Result = 1;
        return;
    }
    DefaultHandler(message);
}

void TControl::HandleMouse(TMessage& message)
{
    // The position is relative to this control: for a child without a window, TWinControl::WndProc
    // has already taken off the child's place.
    int x = GET_X_LPARAM(message.LParam);
    int y = GET_Y_LPARAM(message.LParam);
    TShiftState shift = KeysToShiftState(message.WParam);
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        // A press here ends the mode of the active control of every form
        // around (a drop-down open elsewhere), also when this control
        // takes no focus.
        for (TControl* c = this; c; c = c->Parent())
            if (auto* form = dynamic_cast<TCustomForm*>(c))
                form->SendCancelMode(this);
        break;
    default:
        break;
    }
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (message.Msg == WM_LBUTTONDOWN && dragMode_ == dmAutomatic && !dragging_) {
            // The press may start a drag; the control gets no click then.
            BeginDrag(false);
            return;
        }
        if (message.Msg == WM_LBUTTONDBLCLK && controlStyle_.Contains(csDoubleClicks) && OnDblClick)
            OnDblClick(this);
        // Remembers that the press began on this control; the release of the button decides
        // whether it becomes a click.
        if (controlStyle_.Contains(csClickEvents))
            controlState_.Include(csClicked);
        MouseDown(mbLeft, shift, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, shift, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, shift, x, y);
        break;
    case WM_LBUTTONUP: {
        // Read and cleared before MouseUp runs its handler, so one press gives at most one click.
        // A release outside the client area gives none: pulling the mouse off the control calls
        // the click off.
        bool clicked = controlState_.Contains(csClicked);
        controlState_.Exclude(csClicked);
        MouseUp(mbLeft, shift, x, y);
        if (clicked && ClientRect().Contains(Point(x, y)))
            Click();
        break;
    }
    case WM_RBUTTONUP:
        MouseUp(mbRight, shift, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, shift, x, y);
        break;
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    default:
        break;
    }
    // The message still goes on after the events, so a system control also reacts to it in its own
    // way.
    DefaultHandler(message);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::Click()
{
    // While designing, the action is not executed; a handler in OnClick is then called directly.
    TBasicAction* action = Action();
    // A handler of its own wins over the action's; the action's own handler
    // is run through the action.
    if (OnClick && (!action || OnClick != action->OnExecute))
        OnClick(this);
    else if (actionLink_ && action && !ComponentState().Contains(csDesigning))
        actionLink_->Execute();
    else if (OnClick)
        OnClick(this);
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

// Null removes the link, which is also how Notification reacts when the action is destroyed.
// Otherwise one link object is kept and pointed at the new action, and the action is asked to
// report its end.
void TControl::SetAction(TBasicAction* value)
{
    if (!value) {
        delete actionLink_;
        actionLink_ = nullptr;
        return;
    }
    if (!actionLink_)
        actionLink_ = new TControlActionLink(this);
    actionLink_->SetAction(value);
    value->FreeNotification(this);
    // While the control is being loaded, values already read must not be overwritten, so
    // checkDefaults is true then.
    ActionChange(value, ComponentState().Contains(csLoading));
}

void TControl::ActionChange(TObject* sender, bool checkDefaults)
{
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (!action)
        return;
    // With checkDefaults a property is taken from the action only while it still has its starting
    // value: an empty caption is filled, but "Open" stays; an enabled control may become disabled,
    // but a disabled one stays so. Without it the action's values replace the control's.
    if (!checkDefaults || Caption().empty())
        SetCaption(action->Caption());
    if (!checkDefaults || enabled_)
        SetEnabled(action->Enabled());
    if (!checkDefaults || hint_.empty())
        SetHint(action->Hint());
    if (!checkDefaults || visible_)
        SetVisible(action->Visible());
    if (!checkDefaults || !OnClick)
        OnClick = action->OnExecute;
}

namespace {

// A control inside itself would make a cycle of parents: every walk up or
// down the tree (a parent's font or colour passed on, the destructor
// freeing the children) would go round it without end.
void CheckNotInside(const TControl* control, const TWinControl* parent)
{
    // Starts at the new parent itself, so a control offered as its own parent is caught as well. A
    // null parent ends the walk at once.
    for (const TControl* up = parent; up; up = up->Parent())
        if (up == control)
            throw EInvalidOperation("Элемент управления " +
                                    (control->Name().empty() ? control->ClassName() : control->Name()) +
                                    " нельзя поместить в него самого или в его потомка");
}

} // namespace

void TControl::SetParent(TWinControl* parent)
{
    if (parent_ == parent)
        return;
    // Checked before the control leaves its parent: a refused change leaves it where it was.
    CheckNotInside(this, parent);
    // RemoveControl clears parent_ and destroys the control's window; InsertControl makes one
    // under the new parent if that has a window.
    if (parent_)
        parent_->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* value)
{
    // Children are held only by windowed controls, so a component of another kind leaves the
    // parent as it is.
    if (auto* wc = dynamic_cast<TWinControl*>(value))
        SetParent(wc);
}

TComponent* TControl::GetParentComponent() const
{
    return parent_;
}

// The sizes come by reference, so an override can adjust them as well as refuse. A refusal keeps
// the old size in SetBounds but still lets the control move.
bool TControl::CanResize(int& width, int& height)
{
    bool resize = true;
    if (OnCanResize)
        OnCanResize(this, width, height, resize);
    return resize;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if ((width != width_ || height != height_) && !CanResize(width, height)) {
        width = width_;
        height = height_;
    }
    // Applied after CanResize, so the limits also bind a size changed there. The comparison comes
    // last and ends the call when nothing is left to change.
    constraints_->Apply(width, height);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    // Invalidated twice: here the old place, so that what lies under it is painted again, and
    // after the fields are set the new one.
    if (parent_ && visible_)
        Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (parent_ && visible_)
        Invalidate();
    Resize();
    RequestAlign();
}

// Takes bounds the window already has, so neither CanResize nor the constraints are asked. When
// they equal the stored ones, Resize and RequestAlign are not called.
void TControl::UpdateBoundsFromWindow(int left, int top, int width, int height)
{
    bool sized = width != width_ || height != height_;
    bool moved = left != left_ || top != top_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (sized || moved) {
        Resize();
        RequestAlign();
    }
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::RequestAlign()
{
    // An aligned child changes the space left for the others, so the parent lays out anew. A free
    // one only reports its move.
    if (parent_ && align_ != alNone)
        parent_->Realign();
    else if (parent_)
        parent_->ChildBoundsChanged(this);
}

void TControl::SetClientSize(int width, int height)
{
    TRect r = ClientRect();
    // What the outer size has beyond the client size is the frame and is kept: 200 wide with a
    // client width of 190, asked for 300, gives 200 - 190 + 300 = 310.
    SetBounds(left_, top_, width_ - r.Width() + width, height_ - r.Height() + height);
}

TPoint TControl::ClientOrigin() const
{
    // A frame and a caption bar lie between a window and its client area:
    // a control with a window asks the system where its client area is.
    if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->HandleAllocated()) {
        POINT p{0, 0};
        ::ClientToScreen(w->handle_, &p);
        return Point(p.x, p.y);
    }
    if (!parent_)
        return Point(left_, top_);
    // Climbs until a control with a window can ask the system, then adds the offsets on the way
    // back: a parent's client area at (100, 50) and a child at (10, 20) give (110, 70).
    TPoint p = parent_->ClientOrigin();
    return Point(p.X + left_, p.Y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& p) const
{
    TPoint o = ClientOrigin();
    return Point(p.X + o.X, p.Y + o.Y);
}

TPoint TControl::ScreenToClient(const TPoint& p) const
{
    TPoint o = ClientOrigin();
    return Point(p.X - o.X, p.Y - o.Y);
}

void TControl::SetAlign(TAlign value)
{
    if (align_ == value)
        return;
    align_ = value;
    // An aligned edge brings its anchors along: a control at the top or bottom follows both sides,
    // one at the left or right follows top and bottom. The other alignments leave the anchors as
    // they were.
    if (value == alTop || value == alBottom)
        anchors_ = TAnchors{akLeft, akTop, akRight};
    else if (value == alLeft || value == alRight)
        anchors_ = TAnchors{akLeft, akTop, akBottom};
    if (parent_)
        parent_->Realign();
}

void TControl::SetVisible(bool value)
{
    if (visible_ == value)
        return;
    VisibleChanging();
    if (!value)
        Invalidate();
    visible_ = value;
    // For a windowed control this ends in UpdateShowing, which reads Visible(), so visible_ has to
    // hold the new value before the message goes out.
    Perform(CM_VISIBLECHANGED, value ? 1 : 0, 0);
    // AlignControls skips hidden children, so the others take over the space or give it back.
    if (parent_)
        parent_->Realign();
}

bool TControl::Showing() const
{
    // The chain ends at a windowed parent, whose answer comes from the system, so a hidden window
    // further up counts too.
    return visible_ && parent_ && parent_->Showing();
}

void TControl::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const String& value)
{
    // Compared with GetText and not with text_: a windowed control's text may have been changed by
    // the user, and the field is empty while the window holds it.
    if (GetText() == value)
        return;
    SetTextValue(value);
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetTextValue(const String& value)
{
    text_ = value;
}

void TControl::SetFont(TFont* value)
{
    font_->Assign(value);
}

void TControl::FontChanged(TObject*)
{
    // A font of its own ends following the parent.
    parentFont_ = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool value)
{
    if (parentFont_ == value)
        return;
    parentFont_ = value;
    if (value && parent_)
        Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetColor(TColor value)
{
    // The same colour still goes through while the control follows its parent, because setting it
    // has to end that.
    if (color_ == value && !parentColor_)
        return;
    color_ = value;
    parentColor_ = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool value)
{
    if (parentColor_ == value)
        return;
    parentColor_ = value;
    if (value && parent_)
        Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::InheritParentLook()
{
    if (!parent_)
        return;
    // The font and colour messages test their flags again on arrival. The flag for the 3-D look
    // belongs to TWinControl, so that message is sent without a test here.
    if (parentFont_)
        Perform(CM_PARENTFONTCHANGED, 0, 0);
    if (parentColor_)
        Perform(CM_PARENTCOLORCHANGED, 0, 0);
    Perform(CM_PARENTCTL3DCHANGED, 0, 0); // a windowed control with ParentCtl3D takes its parent's
    if (parentShowHint_)
        showHint_ = parent_->ShowHint();
}

void TControl::SetShowHint(bool value)
{
    showHint_ = value;
    parentShowHint_ = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

TBiDiMode TControl::BiDiMode() const
{
    // Asked up the chain at each call instead of being copied, so a change in a parent is seen at
    // once.
    return parentBiDiMode_ && parent_ ? parent_->BiDiMode() : biDiMode_;
}

unsigned TControl::DrawTextBiDiModeFlags(unsigned flags) const
{
    if (UseRightToLeftAlignment()) {
        // Left alignment is the absence of flags, DT_LEFT being 0. Mirrored, left becomes right
        // and right becomes left, while centred text stays centred.
        if ((flags & (DT_CENTER | DT_RIGHT)) == 0)
            flags |= DT_RIGHT;
        else if ((flags & DT_RIGHT) != 0)
            flags &= ~DT_RIGHT;
    }
    if (UseRightToLeftReading())
        flags |= DT_RTLREADING;
    return flags;
}

void TControl::SetBiDiMode(TBiDiMode value)
{
    // Taken before the flag changes: setting the mode the parent already gave makes the control
    // independent but sends no notice.
    const TBiDiMode before = BiDiMode();
    biDiMode_ = value;
    parentBiDiMode_ = false;
    // Whoever lays itself out or places a label by the reading order hears of it.
    if (value != before)
        Perform(CM_BIDIMODECHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool value)
{
    parentShowHint_ = value;
    if (value && parent_)
        showHint_ = parent_->ShowHint();
}

void TControl::SetCursor(TCursor value)
{
    if (cursor_ == value)
        return;
    cursor_ = value;
    Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* value)
{
    if (popupMenu_ == value)
        return;
    // The menu is asked to report its destruction so that Notification can clear the pointer; the
    // request to the former menu is withdrawn, as it is no longer used.
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value)
        value->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == popupMenu_)
        popupMenu_ = nullptr;
    // Goes through SetAction, so the link object goes too and no later Click reaches the destroyed
    // action.
    if (operation == opRemove && actionLink_ && component == actionLink_->Action())
        SetAction(nullptr);
}

void TControl::Invalidate()
{
    if (!parent_ || !parent_->HandleAllocated())
        return;
    // A control without a window has no area of its own to mark, so its rectangle is marked in the
    // parent's window. An opaque control covers its whole rectangle, and erasing first would only
    // flicker.
    RECT r{left_, top_, left_ + width_, top_ + height_};
    InvalidateRect(parent_->Handle(), &r, !controlStyle_.Contains(csOpaque));
}

void TControl::Update()
{
    if (parent_)
        parent_->Update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::BringToFront()
{
    if (!parent_)
        return;
    // The end of the list is the top: painting runs from the start, and the search for the child
    // under the mouse from the end. The window's z-order is changed to match.
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
    if (auto* wc = dynamic_cast<TWinControl*>(this); wc && wc->HandleAllocated())
        SetWindowPos(wc->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void TWinControl::SetChildOrder(TControl* child, int order)
{
    auto it = std::find(controls_.begin(), controls_.end(), child);
    if (it == controls_.end())
        return;
    controls_.erase(it);
    // Clamped after the removal, so the size is that of the others: with four children an order of
    // 3 or more puts the child last.
    order = std::clamp(order, 0, static_cast<int>(controls_.size()));
    controls_.insert(controls_.begin() + order, child);
    auto* wc = dynamic_cast<TWinControl*>(child);
    if (!wc || !wc->handle_)
        return;
    // Above the windowed child before it, or below all when it is the first.
    HWND after = HWND_BOTTOM;
    // SetWindowPos wants the window that will lie directly above. To come just over the nearest
    // windowed child before it, the child goes below the window now above that one, or to the top
    // when there is none.
    for (int i = order - 1; i >= 0; --i)
        if (auto* before = dynamic_cast<TWinControl*>(controls_[static_cast<std::size_t>(i)]); before && before->handle_) {
            after = GetWindow(before->handle_, GW_HWNDPREV);
            if (!after)
                after = HWND_TOP;
            break;
        }
    SetWindowPos(wc->handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    child->Invalidate();
}

void TControl::SendToBack()
{
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    // The start of the list is the bottom, painted first and found last by the mouse.
    list.insert(list.begin(), this);
    if (auto* wc = dynamic_cast<TWinControl*>(this); wc && wc->HandleAllocated())
        SetWindowPos(wc->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

// ------------------------------------------------------------- window glue

namespace {

const char kControlProp[] = "XMLTControl";
// The control whose window CreateWindowEx is making on this thread; its
// first message binds the window to it.
thread_local TWinControl* creatingControl = nullptr;
UINT childId = 100;

// The controls of this thread's windows, beside the window property that
// stays the record: reading a property asks the window server, dear when
// every message of every control asks it. An entry lives from the window's
// binding to its WM_NCDESTROY or its control's letting it go, whichever
// comes first, so a handle value that comes back never finds an old control.
thread_local std::unordered_map<HWND, TWinControl*> boundControls;

void BindControl(HWND wnd, TWinControl* control)
{
    SetPropA(wnd, kControlProp, control);
    boundControls[wnd] = control;
}

TWinControl* BoundControl(HWND wnd)
{
    if (auto it = boundControls.find(wnd); it != boundControls.end()) {
        // A window gone without its control hearing of it leads nowhere.
        if (IsWindow(wnd))
            return it->second;
        boundControls.erase(it);
        return nullptr;
    }
    // Reached for a window bound on another thread, whose map is not seen here, and for one that
    // has no control, which gives null.
    return static_cast<TWinControl*>(GetPropA(wnd, kControlProp));
}

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace

// Delivers one message to its control. WM_NCDESTROY does not set the handle, since the window is
// just going, and the map entry is removed by wnd because handle_ is already cleared by then.
NativeInt ControlWindowMessage(TWinControl* control, HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt lParam)
{
    // While CreateWindowEx runs the control learns its window from the
    // first message, so that the default handler can already answer.
    if (!control->handle_ && msg != WM_NCDESTROY)
        control->handle_ = wnd;
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    control->MainWndProc(message);
    // Whatever procedure the window has by now, its end reaches here.
    if (msg == WM_NCDESTROY)
        boundControls.erase(wnd);
    return message.Result;
}

namespace {

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    try {
        auto* control = BoundControl(wnd);
        if (!control) {
            // A new window has no binding at its first message, so the control comes from
            // creatingControl, set by CreateWindowHandle. A window that has neither gets the
            // default procedure.
            control = creatingControl;
            if (!control)
                return DefWindowProcA(wnd, msg, wParam, lParam);
            // Cleared before the message is handled: a window that a handler makes now must not be
            // bound to this control.
            creatingControl = nullptr;
            BindControl(wnd, control);
        }
        LRESULT result = ControlWindowMessage(control, wnd, msg, wParam, lParam);
        if (msg == WM_NCDESTROY) {
            // Window properties have to be removed before the window is gone, and this is its last
            // message.
            RemovePropA(wnd, kControlProp);
            boundControls.erase(wnd);
        }
        return result;
    } catch (...) {
        // The control's handlers are guarded already; this is the last stop.
        ApplicationHandleException(nullptr);
        return 0;
    }
}

} // namespace

void PerformEraseBackground(TControl* control, HDC dc)
{
    TWinControl* parent = control ? control->Parent() : nullptr;
    if (!parent || !dc)
        return;
    POINT origin{};
    GetWindowOrgEx(dc, &origin);
    // Moves the origin so that the parent, painting in its own coordinates, shows the part lying
    // under the control: for a control at (30, 40), what the parent draws there lands at (0, 0) of
    // the DC. The origin is put back afterwards.
    SetWindowOrgEx(dc, origin.x + control->Left(), origin.y + control->Top(), nullptr);
    // A parent with a window may be skinned or subclassed: it answers
    // through its window.
    if (parent->HandleAllocated())
        SendMessageA(parent->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    else
        parent->Perform(WM_ERASEBKGND, reinterpret_cast<NativeUInt>(dc), reinterpret_cast<NativeInt>(dc));
    SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
}

TWinControl* FindControl(HWND wnd)
{
    if (!wnd)
        return nullptr;
    // Null means that the window belongs to no control known here, so a caller has to test the
    // result.
    return BoundControl(wnd);
}

const char* ControlPropertyName()
{
    return kControlProp;
}

// -------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner)
{
}

TWinControl::~TWinControl()
{
    Destroying();
    // Destroying this window takes the child windows with it; each child control clears its
    // handle_ on its own WM_NCDESTROY.
    if (handle_)
        DestroyWindowHandle();
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        // Taken out of the list before it is freed, so the loop comes to an end and the child's
        // destructor finds no parent to return to.
        RemoveControl(c);
        c->Free();
    }
    if (parentBrush_)
        DeleteObject(static_cast<HBRUSH>(parentBrush_));
}

void* TWinControl::ParentBackgroundBrush()
{
    // The brush belongs to the control. What the last call returned is deleted here, so a caller
    // must not keep it across calls.
    if (parentBrush_) {
        DeleteObject(static_cast<HBRUSH>(parentBrush_));
        parentBrush_ = nullptr;
    }
    const TRect client = ClientRect();
    // An empty client area still gets a bitmap of 1 by 1.
    const int w = std::max(1, client.Width()), h = std::max(1, client.Height());
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Compatible with the screen and not with dc: a new memory DC holds a monochrome bitmap, and
    // one compatible with it would have no colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE)); // what shows where the parent paints nothing
    PerformEraseBackground(this, dc);
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    parentBrush_ = CreatePatternBrush(bmp);
    DeleteObject(bmp); // the brush keeps a copy
    return parentBrush_;
}

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EListError(Format("List index out of bounds (%d)", index));
    return controls_[index];
}

void TWinControl::InsertControl(TControl* control)
{
    CheckNotInside(control, this);
    // The parent is set and the lists are extended before a window is made, because CreateParams
    // asks Parent() for the parent window.
    control->parent_ = this;
    controls_.push_back(control);
    if (auto* wc = dynamic_cast<TWinControl*>(control)) {
        tabList_.push_back(wc);
        // A window made while the control had no parent (a form docked out
        // of its own window) is made anew as a child of this one.
        if (wc->handle_ && (!handle_ || GetAncestor(wc->handle_, GA_PARENT) != handle_))
            wc->DestroyHandle();
        if (handle_ && !wc->handle_)
            wc->CreateHandle();
    } else
        control->Invalidate();
    // Font, colour and hint setting are taken over only now, when parent_ is known and the window
    // can receive the font.
    control->InheritParentLook();
    // An LParam of 1 means inserted; RemoveControl sends 0.
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<NativeUInt>(control), 1);
    Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end())
        return;
    // Sent while the control is still in the lists and has its parent, so a receiver can look it
    // up.
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<NativeUInt>(control), 0);
    // Both pointers would otherwise go on sending mouse messages to a control that is no longer
    // here.
    if (mouseCapture_ == control)
        mouseCapture_ = nullptr;
    if (mouseChild_ == control)
        mouseChild_ = nullptr;
    if (auto* wc = dynamic_cast<TWinControl*>(control)) {
        tabList_.erase(std::find(tabList_.begin(), tabList_.end(), wc));
        // The window is a child of this one and cannot stay. DestroyHandle keeps the text for the
        // window made under the next parent.
        if (wc->handle_)
            wc->DestroyHandle();
    } else
        control->Invalidate();
    // Searched again, because the handlers run since the first search may have changed the list
    // and made the iterator invalid.
    controls_.erase(std::find(controls_.begin(), controls_.end(), control));
    control->parent_ = nullptr;
    Realign();
}

TControl* TWinControl::FindChildControl(const String& name) const
{
    // An empty name finds nothing, or it would match the first unnamed child. The sizes are
    // compared first, which spares most calls of the comparison without regard to case.
    for (TControl* c : controls_)
        if (!name.empty() && c->Name().size() == name.size() && CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                                                                                c->Name().c_str(), -1, name.c_str(), -1) == CSTR_EQUAL)
            return c;
    return nullptr;
}

void TWinControl::FlipChildren(bool allLevels)
{
    // Measured once before anything moves. In a width of 200, a free control at 10 and 50 wide
    // goes to 200 - 10 - 50 = 140.
    int width = ClientWidth();
    for (TControl* control : std::vector<TControl*>(controls_)) {
        switch (control->Align()) {
        case alLeft: control->SetAlign(alRight); break;
        case alRight: control->SetAlign(alLeft); break;
        case alNone:
        case alCustom: control->SetLeft(width - control->Left() - control->Width()); break;
        default: break; // top, bottom and client span the whole width
        }
        TAnchors anchors = control->Anchors();
        // Only an anchor to a single side is turned round; both sides or neither look the same
        // mirrored.
        if (anchors.Contains(akLeft) != anchors.Contains(akRight)) {
            bool left = anchors.Contains(akLeft);
            anchors.Exclude(left ? akLeft : akRight);
            anchors.Include(left ? akRight : akLeft);
            control->SetAnchors(anchors);
        }
        if (allLevels)
            if (auto* windowed = dynamic_cast<TWinControl*>(control))
                windowed->FlipChildren(true);
    }
}

void TWinControl::Broadcast(TMessage& message)
{
    // Goes by index and reads the size anew each time, since a handler may add or remove children.
    // The first child that answers with a nonzero result ends the round.
    for (size_t i = 0; i < controls_.size(); ++i) {
        controls_[i]->WindowProc()(message);
        if (message.Result != 0)
            return;
    }
}

void TWinControl::GetChildren(std::vector<TComponent*>& children, TComponent* root) const
{
    for (TControl* c : controls_)
        if (c->Owner() == root)
            children.push_back(c);
}

void TWinControl::GetChildren(TGetChildProc proc, TComponent* root)
{
    for (TControl* c : controls_)
        if (c->Owner() == root)
            proc(c);
}

HWND TWinControl::Handle()
{
    // Asking for the handle makes the window; code that must not cause that tests HandleAllocated
    // first.
    HandleNeeded();
    return handle_;
}

void TWinControl::HandleNeeded()
{
    if (handle_)
        return;
    // The parent comes first, because a child window needs its parent's. The parent's CreateHandle
    // makes the windows of its children, often this one too, hence the second test.
    if (Parent() && !Parent()->handle_) {
        Parent()->HandleNeeded(); // makes the children too
        if (handle_)
            return;
    }
    CreateHandle();
}

void TWinControl::SetParentWindow(HWND value)
{
    if (parentWindow_ == value)
        return;
    // A control with a parent takes that parent's window and does not use parentWindow_, so its
    // window can stay. One without is destroyed here and made under the new window when next
    // needed.
    if (handle_ && !Parent())
        DestroyHandle();
    parentWindow_ = value;
}

void TWinControl::CreateHandle()
{
    if (handle_)
        return;
    CreateWnd();
    // The window holds the text now (see SetTextValue).
    String().swap(text_);
    // Children are made after this window, since CreateParams of each asks for it. Those that have
    // a window already are passed over.
    for (TWinControl* child : tabList_)
        if (!child->handle_)
            child->CreateHandle();
    // Windows keep the z-order of the control list.
    for (TControl* c : controls_)
        if (auto* wc = dynamic_cast<TWinControl*>(c); wc && wc->handle_)
            SetWindowPos(wc->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A window over the default procedure paints with Font() itself. A system control's procedure
    // has to be told its font.
    if (font_ && defWndProc_ != reinterpret_cast<void*>(&DefWindowProcA))
        SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
}

// Fills in the plain case. An override calls this first and then changes what differs, as
// TCustomComboBoxEx does with CreateSubClass and its style bits.
void TWinControl::CreateParams(TCreateParams& params)
{
    params.Caption = text_;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (Visible())
        params.Style |= WS_VISIBLE;
    if (!Enabled())
        params.Style |= WS_DISABLED;
    if (tabStop_)
        params.Style |= WS_TABSTOP;
    // Keeps the painting of a container from running over its child windows.
    if (ControlStyle().Contains(csAcceptsControls))
        params.Style |= WS_CLIPCHILDREN;
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    if (Parent())
        params.WndParent = Parent()->Handle();
    else
        params.WndParent = parentWindow_;
    params.WindowClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.DefWndProc = reinterpret_cast<void*>(&DefWindowProcA);
    params.CursorHandle = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    params.Background = nullptr;
    // The window class is named after the control's class, so controls of one class share one
    // registration.
    params.WinClassName = ClassName();
}

// Borrows a system class: its procedure becomes DefWndProc, which DefaultHandler calls, while
// CreateWnd registers a class of our own with ControlWndProc in front. Every message thus passes
// the control first.
void TWinControl::CreateSubClass(TCreateParams& params, const char* systemClassName)
{
    WNDCLASSA wc{};
    // A null instance finds the system's classes; the second lookup finds those registered by this
    // module.
    if (!GetClassInfoA(nullptr, systemClassName, &wc) && !GetClassInfoA(GetModuleHandleA(nullptr), systemClassName, &wc))
        throw EInvalidOperation(Format("Window class %s is not registered", String(systemClassName)));
    params.DefWndProc = reinterpret_cast<void*>(wc.lpfnWndProc);
    // Dropped are the sharing of the class beyond this module and the special kinds of DC; the new
    // class is local and takes ordinary ones.
    params.WindowClassStyle = wc.style & ~(CS_GLOBALCLASS | CS_OWNDC | CS_CLASSDC | CS_PARENTDC);
    params.CursorHandle = wc.hCursor;
    params.Background = wc.hbrBackground;
    // The system procedure keeps its own data in these bytes, so the new class has to reserve as
    // many.
    params.WindowExtra = wc.cbWndExtra;
}

void TWinControl::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    // Tested before anything is registered: a child window cannot be made without a parent window.
    if (!params.WndParent && (params.Style & WS_CHILD))
        throw EInvalidOperation(Format("Control '%s' has no parent window", Name()));
    // Set before the window is made, because its first messages already reach DefaultHandler.
    defWndProc_ = params.DefWndProc;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA existing{};
    // Registered once, with the first control of the class. Later ones reuse it with the cursor,
    // brush and class style given then.
    if (!GetClassInfoA(inst, params.WinClassName.c_str(), &existing)) {
        WNDCLASSA wc{};
        wc.style = params.WindowClassStyle;
        wc.lpfnWndProc = &ControlWndProc;
        wc.hInstance = inst;
        wc.hCursor = static_cast<HCURSOR>(params.CursorHandle);
        wc.hbrBackground = static_cast<HBRUSH>(params.Background);
        wc.cbWndExtra = params.WindowExtra;
        wc.lpszClassName = params.WinClassName.c_str();
        if (!RegisterClassA(&wc))
            throw EOutOfMemory(Format("Cannot register window class %s", params.WinClassName));
    }
    CreateWindowHandle(params);
    if (!handle_)
        throw EOutOfMemory(Format("Error creating window %s", params.WinClassName));
}

void TWinControl::CreateWindowHandle(const TCreateParams& params)
{
    HMENU id = nullptr;
    // For a child window the menu argument carries its id. The mask keeps it to 15 bits, so after
    // 32767 it starts again at 0. ReflectNotification finds the sender of WM_MEASUREITEM by this
    // id.
    if (params.Style & WS_CHILD)
        id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(childId++ & 0x7FFF));
    // Saved and put back because a window may be made inside the making of another, and because
    // the value must not stay when CreateWindowEx fails before the first message.
    TWinControl* savedCreating = creatingControl;
    creatingControl = this;
    SetControlState(ControlState() + TControlState{csCreating});
    HWND wnd = CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                               params.X, params.Y, params.Width, params.Height, params.WndParent, id,
                               GetModuleHandleA(nullptr), params.Param);
    creatingControl = savedCreating;
    SetControlState(ControlState() - TControlState{csCreating});
    // The first message has set this already; after a failure the null result clears it again.
    handle_ = wnd;
    // Without the property the first messages did not pass through ControlWndProc, so the window
    // is bound here.
    if (wnd && !GetPropA(wnd, kControlProp))
        BindControl(wnd, this);
}

void TWinControl::DestroyHandle()
{
    if (!handle_)
        return;
    // The children go first, each through its own DestroyWnd, so that an override can save its
    // state while its window still answers, as the combo box does with its selection. Left to the
    // system, they would be destroyed with the parent and without that.
    for (TWinControl* child : tabList_)
        if (child->handle_)
            child->DestroyHandle();
    DestroyWnd();
}

void TWinControl::DestroyWnd()
{
    // The text has to be fetched before the window is gone.
    KeepWindowText();
    DestroyWindowHandle();
}

void TWinControl::KeepWindowText()
{
    // A control being freed shows its text no more.
    if (!handle_ || ComponentState().Contains(csDestroying))
        return;
    // Called by its class name, so it reads the window's own text and not what an override of
    // GetText reports.
    text_ = TWinControl::GetText();
}

void TWinControl::DestroyWindowHandle()
{
    // Tells MainWndProc that WM_DESTROY comes from here, so the text is not kept a second time.
    SetControlState(ControlState() + TControlState{csDestroyingHandle});
    // A copy is needed, because MainWndProc clears handle_ on WM_NCDESTROY, before DestroyWindow
    // returns.
    HWND wnd = handle_;
    DestroyWindow(wnd);
    // A window that outlives this (its procedure taken over by a foreign
    // one that kept WM_NCDESTROY) no longer leads here.
    if (auto it = boundControls.find(wnd); it != boundControls.end() && it->second == this)
        boundControls.erase(it);
    handle_ = nullptr;
    SetControlState(ControlState() - TControlState{csDestroyingHandle});
}

void TWinControl::ForgetHandle()
{
    // Unlike DestroyWindowHandle this does not destroy the window. The entry goes only if it still
    // leads here, as the handle value may have been bound to another control.
    if (auto it = boundControls.find(handle_); it != boundControls.end() && it->second == this)
        boundControls.erase(it);
    handle_ = nullptr;
}

void TWinControl::RecreateWnd()
{
    if (!handle_)
        return;
    // Asked before the window goes, since the focus is lost with it. Text and child windows come
    // back through DestroyHandle and HandleNeeded.
    bool hadFocus = Focused();
    DestroyHandle();
    HandleNeeded();
    if (hadFocus)
        ::SetFocus(handle_);
}

void TWinControl::MainWndProc(TMessage& message)
{
    // A window destroyed around DestroyWnd (with its parent, or by another
    // hand) leaves its text here all the same.
    if (message.Msg == WM_DESTROY && !ControlState().Contains(csDestroyingHandle))
        KeepWindowText();
    try {
        WindowProc()(message);
    } catch (...) {
        // The window procedure: no error may leave it; it is reported.
        ApplicationHandleException(this);
    }
    // Done whoever destroyed the window, so that HandleNeeded can make a new one.
    if (message.Msg == WM_NCDESTROY)
        handle_ = nullptr;
}

String TWinControl::GetText() const
{
    if (!handle_)
        return text_;
    int len = GetWindowTextLengthA(handle_);
    String text(static_cast<size_t>(len) + 1, '\0');
    GetWindowTextA(handle_, text.data(), len + 1);
    // The length reported by the system may be greater than the text, so the string is cut at its
    // first null.
    text.resize(strlen(text.c_str()));
    return text;
}

void TWinControl::SetTextValue(const String& value)
{
    // The text is held once: by the window while there is one (a long memo
    // would otherwise be kept twice), here while there is none.
    if (!handle_) {
        text_ = value;
        return;
    }
    SetWindowTextA(handle_, value.c_str());
    String().swap(text_);
}

bool TWinControl::Showing() const
{
    // The system answers false also when a window further up is hidden.
    if (handle_)
        return IsWindowVisible(handle_) != FALSE;
    return false;
}

void TWinControl::UpdateShowing()
{
    // The style bit tells this window's own state; IsWindowVisible would mix in the parents'.
    const bool was = handle_ && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (!handle_) {
        // A hidden control needs no window yet, and one whose parent has none gets its window with
        // the parent's. CreateParams adds WS_VISIBLE by then if it is due.
        if (!Visible() || (Parent() && !Parent()->HandleAllocated()))
            return;
        HandleNeeded();
    }
    ShowWindow(handle_, Visible() ? SW_SHOWNOACTIVATE : SW_HIDE);
    // The control hears that its window came up or went down, once the
    // window is in its new state.
    if (was != ((GetWindowLongPtrA(handle_, GWL_STYLE) & WS_VISIBLE) != 0))
        Perform(CM_SHOWINGCHANGED, 0, 0);
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    // Measured before the fields change, because without a window the client size is worked out
    // from width_ and height_.
    int oldW = ClientWidth(), oldH = ClientHeight();
    if ((width != width_ || height != height_) && !CanResize(width, height)) {
        width = width_;
        height = height_;
    }
    Constraints()->Apply(width, height);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (handle_ && !inWindowBounds_) {
        UpdateWindowBounds();
        // The window's own notice finds the bounds already stored and
        // tells nobody; a parent that scrolls must hear of the move.
        if (Parent() && Align() == alNone)
            Parent()->ChildBoundsChanged(this);
    } else {
        Resize();
        RequestAlign();
    }
    // Without a window no WM_WINDOWPOSCHANGED will come to lay out the children, so it is done
    // here when the client size has changed.
    if (!handle_ && (oldW != ClientWidth() || oldH != ClientHeight()))
        Realign();
}

void TWinControl::UpdateWindowBounds()
{
    SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect TWinControl::ClientRect() const
{
    if (handle_) {
        RECT r;
        GetClientRect(handle_, &r);
        return Rect(r.left, r.top, r.right, r.bottom);
    }
    // Without a window: the bounds less the frame the window would have.
    TCreateParams params;
    const_cast<TWinControl*>(this)->CreateParamsForSize(params);
    RECT frame{0, 0, 0, 0};
    // Applied to an empty rectangle, this gives the frame alone: a border of 1 makes it (-1, -1,
    // 1, 1), so a width of 100 leaves 98. The menu is left out of the call and added to the frame
    // by itself, and a bounds smaller than the frame gives 0.
    AdjustWindowRectEx(&frame, params.Style, FALSE, params.ExStyle);
    int w = width_ - (frame.right - frame.left);
    int h = height_ - (frame.bottom - frame.top) - (params.MenuBar ? GetSystemMetrics(SM_CYMENU) : 0);
    return Rect(0, 0, std::max(w, 0), std::max(h, 0));
}

void TWinControl::SetClientSize(int width, int height)
{
    if (handle_) {
        TControl::SetClientSize(width, height);
        return;
    }
    TCreateParams params;
    CreateParamsForSize(params);
    // The way back from ClientRect: the wanted client area is widened by the frame, so with a
    // border of 1 a width of 98 gives 100.
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, params.Style, FALSE, params.ExStyle);
    int menu = params.MenuBar ? GetSystemMetrics(SM_CYMENU) : 0;
    SetBounds(left_, top_, r.right - r.left, r.bottom - r.top + menu);
}

void TWinControl::CreateParamsForSize(TCreateParams& params)
{
    // The frame styles only: no window or parent handle is made for this.
    params = TCreateParams{};
    FrameStyles(params);
}

void TWinControl::FrameStyles(TCreateParams& params)
{
    params.Style = WS_CHILD;
}

void TWinControl::EnableAlign()
{
    // Calls may nest, and only the last one lays out, once for the changes made meanwhile. A call
    // too many finds the level at 0 and does nothing.
    if (alignLevel_ > 0 && --alignLevel_ == 0)
        Realign();
}

void TWinControl::Realign()
{
    if (alignLevel_ > 0)
        return;
    // Placing a child calls RequestAlign, which comes back here; the raised level stops it, or the
    // calls would go round without end. The scope exit lowers it again also after an exception.
    ++alignLevel_;
    TScopeExit cleanup([&] { --alignLevel_; });
    TRect r = ClientRect();
    // A negative width means that no layout has been done yet, so there is no earlier size to
    // measure a difference from.
    if (lastClientWidth_ >= 0 && (r.Width() != lastClientWidth_ || r.Height() != lastClientHeight_))
        AnchorChildren(lastClientWidth_, lastClientHeight_);
    lastClientWidth_ = r.Width();
    lastClientHeight_ = r.Height();
    AlignControls(nullptr, r);
}

void TWinControl::AnchorChildren(int oldWidth, int oldHeight)
{
    TRect r = ClientRect();
    int dx = r.Width() - oldWidth;
    int dy = r.Height() - oldHeight;
    for (TControl* c : controls_) {
        // Aligned children are placed by AlignControls, whatever their anchors say.
        if (c->Align() != alNone)
            continue;
        TAnchors a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        // When the client area widens from 200 to 250, dx is 50: a child held on both sides grows
        // from 80 to 130, one held on the right alone moves from 100 to 150, and one held on the
        // left stays.
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                w += dx;
            else
                l += dx;
        }
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                h += dy;
            else
                t += dy;
        }
        c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
    }
}

void TWinControl::AlignControls(TControl*, TRect& rect)
{
    // Each child placed takes its strip off rect, so of several on one side the first in the list
    // lies outermost.
    auto place = [&](TAlign which) {
        for (TControl* c : controls_) {
            if (c->Align() != which || !c->Visible())
                continue;
            switch (which) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
                // The height is read again after SetBounds, because the child's constraints may
                // have changed it.
                rect.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
                rect.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(rect.Left, rect.Top, c->Width(), rect.Height());
                rect.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), rect.Height());
                rect.Right -= c->Width();
                break;
            case alClient:
                c->SetBounds(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
                break;
            default:
                break;
            }
        }
    };
    // The order decides who gets the corners: top and bottom span the whole width, left and right
    // fit between them, and client takes the rest. In an area of 200 by 100, a top child 20 high
    // and a left one 30 wide leave 170 by 80 at (30, 20).
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
}

void TWinControl::SetTabStop(bool value)
{
    if (tabStop_ == value)
        return;
    tabStop_ = value;
    if (handle_) {
        // The style of the living window is changed in place, so it need not be made again;
        // CreateParams sets the same bit for a new one.
        LONG_PTR style = GetWindowLongPtrA(handle_, GWL_STYLE);
        SetWindowLongPtrA(handle_, GWL_STYLE, value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
    }
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    // No number is stored: the order is the place in the parent's tabList_, counted among windowed
    // children only.
    const auto& list = Parent()->tabList_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value)
{
    if (!Parent())
        return;
    auto& list = Parent()->tabList_;
    // Taking the control out and putting it in elsewhere shifts the others, so the orders run from
    // 0 without gaps. The clamp uses the shorter list, whose size is the last place.
    list.erase(std::find(list.begin(), list.end(), this));
    value = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + value, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const
{
    // Each control is followed at once by its own descendants, so A with A1 and A2 inside, and
    // then B, give A, A1, A2, B.
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled control anywhere above is enough to refuse the focus.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus()
{
    if (TCustomForm* form = GetParentForm(this)) {
        form->FocusControl(this);
        return;
    }
    ::SetFocus(Handle());
}

bool TWinControl::Focused() const
{
    // False while the focus is in a child window of this one, such as the edit line inside a combo
    // box.
    return handle_ && GetFocus() == handle_;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const
{
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int n = static_cast<int>(list.size());
    int start = static_cast<int>(std::find(list.begin(), list.end(), current) - list.begin());
    // A control that is not in the list starts so that the first step lands on an end: with three
    // entries, forward goes from 2 to 0 and backward from 0 to 2.
    if (start == n)
        start = goForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        // The list is walked as a ring, at most once round. Adding n - 1 instead of taking 1 off
        // keeps the index from going below 0.
        i = goForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[i];
        if (c == current)
            continue;
        if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus())
            return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, false))
        next->SetFocus();
}

bool TWinControl::WantsKey(Word key) const
{
    if (!handle_)
        return false;
    // The window says itself which keys it wants. Enter and Escape stay with it only when it asks
    // for all keys; Tab and the arrows have flags of their own.
    LRESULT code = SendMessageA(handle_, WM_GETDLGCODE, key, 0);
    if (code & DLGC_WANTALLKEYS)
        return true;
    if (key == VK_TAB)
        return (code & DLGC_WANTTAB) != 0;
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)
        return (code & DLGC_WANTARROWS) != 0;
    return false;
}

// The key is passed by reference: one set to 0 is swallowed, and WndProc then does not give the
// message to the window. KeyUp and KeyPress work alike.
void TWinControl::KeyDown(Word& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::FocusEntered()
{
    // The form learns its active control before CM_ENTER runs OnEnter, so a handler there finds it
    // up to date. A form that takes the focus itself is left out.
    if (TCustomForm* form = GetParentForm(this); form && form != this) {
        form->SetActiveControlValue(this);
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<NativeInt>(this));
    }
    Perform(CM_ENTER, 0, 0);
}

bool TWinControl::DoKeyPress(char& key)
{
    TCustomForm* form = GetParentForm(this);
    // With KeyPreview the form's handler comes first and can swallow the character by setting it
    // to 0. The test against this keeps a form from being asked twice.
    if (form && form != this && form->KeyPreview() && form->OnKeyPress) {
        form->OnKeyPress(form, key);
        if (key == 0)
            return true;
    }
    KeyPress(key);
    return key == 0;
}

// System controls send their notices to the parent window. This finds the control that sent one
// and gives it the message with CN_BASE added, so that the control can handle its own notices.
// True means that the message is dealt with, also when the result is 0.
bool TWinControl::ReflectNotification(TMessage& message)
{
    HWND child = nullptr;
    switch (message.Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // A WM_COMMAND from a menu has no window here; it finds no control and is handled as the
        // parent's own.
        child = reinterpret_cast<HWND>(message.LParam);
        break;
    case WM_NOTIFY:
        if (!message.LParam)
            return false; // a notification without its header names no sender
        child = reinterpret_cast<NMHDR*>(message.LParam)->hwndFrom;
        break;
    case WM_DRAWITEM:
        child = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam)->hwndItem;
        break;
    case WM_DELETEITEM:
        child = reinterpret_cast<DELETEITEMSTRUCT*>(message.LParam)->hwndItem;
        break;
    case WM_COMPAREITEM:
        child = reinterpret_cast<COMPAREITEMSTRUCT*>(message.LParam)->hwndItem;
        break;
    case WM_MEASUREITEM:
        // This message names its sender only by id, so the window is looked up among the children.
        child = GetDlgItem(handle_, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->CtlID));
        break;
    default:
        return false;
    }
    TWinControl* control = FindControl(child);
    if (!control || control == this)
        return false;
    message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
    return true;
}

void TWinControl::SetCtl3D(bool value)
{
    // Cleared even when the value stays the same, since setting it by hand ends following the
    // parent.
    parentCtl3D_ = false;
    if (ctl3D_ == value)
        return;
    ctl3D_ = value;
    Perform(CM_CTL3DCHANGED, 0, 0);
    for (TControl* c : std::vector<TControl*>(controls_))
        c->Perform(CM_PARENTCTL3DCHANGED, 0, 0);
}

void TWinControl::SetParentCtl3D(bool value)
{
    if (value == parentCtl3D_)
        return;
    parentCtl3D_ = value;
    if (value)
        Perform(CM_PARENTCTL3DCHANGED, 0, 0);
}

void TWinControl::WndProc(TMessage& message)
{
    // A case that returns ends the message here. One that breaks goes on to the routing of mouse
    // messages below and then through TControl::WndProc to the window's own procedure.
    switch (message.Msg) {
    case CM_PARENTCTL3DCHANGED:
        if (parentCtl3D_ && Parent() && Parent()->Ctl3D() != ctl3D_) {
            SetCtl3D(Parent()->Ctl3D());
            // SetCtl3D has just cleared the flag, but this value came from the parent, so the
            // control goes on following it.
            parentCtl3D_ = true;
        }
        return;
    case CM_FONTCHANGE:
        // Down to every control, however deep.
        for (size_t i = 0; i < controls_.size(); ++i)
            controls_[i]->Perform(CM_FONTCHANGE, message.WParam, message.LParam);
        return;
    case WM_SETFOCUS:
        FocusEntered();
        break;
    case CM_FOCUSCHANGED:
        Broadcast(message);
        return;
    case WM_KILLFOCUS:
        Perform(CM_EXIT, 0, 0);
        break;
    case CM_ENTER:
        if (OnEnter)
            OnEnter(this);
        return;
    case CM_EXIT:
        if (OnExit)
            OnExit(this);
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
        Word key = static_cast<Word>(message.WParam);
        TShiftState shift = KeyboardStateToShiftState();
        TCustomForm* form = GetParentForm(this);
        // The form's preview handler comes before anything else and can swallow the key by setting
        // it to 0. A result of 1 tells the sender that the key is used up.
        if (form && form != this && form->KeyPreview() && form->OnKeyDown) {
            form->OnKeyDown(form, key, shift);
            if (key == 0) {
                message.Result = 1;
                return;
            }
        }
        // Keys that move around a form go to it as CM_DIALOGKEY unless the control wants them: a
        // multi-line edit that asks for all keys keeps its Enter.
        bool dialogKey = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_CANCEL ||
                         key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
        if (dialogKey && !WantsKey(key) && form && form->Perform(CM_DIALOGKEY, key, message.LParam) != 0) {
            message.Result = 1;
            return;
        }
        message.Result = 0;
        return;
    }
    case CN_CHAR:
    case CN_SYSCHAR: {
        // A character the control does not take for itself, and one typed
        // with Alt (but for Alt+Space, the window menu's), is first offered
        // to the controls of its form (an accelerator); one answered there
        // goes no further.
        message.Result = 0;
        TCustomForm* form = GetParentForm(this);
        if (!form || ComponentState().Contains(csDesigning))
            return;
        if (message.Msg == CN_CHAR ? (SendMessageA(handle_, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0
                                   : message.WParam != VK_SPACE)
            message.Result = form->Perform(CM_DIALOGCHAR, message.WParam, message.LParam) != 0 ? 1 : 0;
        return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        Word key = static_cast<Word>(message.WParam);
        KeyDown(key, KeyboardStateToShiftState());
        if (key == 0)
            return;
        // A handler may have put another key in place, and the window gets that one.
        message.WParam = key;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        Word key = static_cast<Word>(message.WParam);
        KeyUp(key, KeyboardStateToShiftState());
        if (key == 0)
            return;
        message.WParam = key;
        break;
    }
    case WM_CHAR: {
        char key = static_cast<char>(message.WParam);
        if (DoKeyPress(key))
            return;
        // Widened as unsigned: char may be signed, and a code such as 0xE0 would otherwise turn
        // into a negative number filling the whole WParam.
        message.WParam = static_cast<unsigned char>(key);
        break;
    }
    case WM_SYSCHAR: {
        // Left as it came unless a handler changed it: a window that takes
        // UTF-16 gets its code whole.
        const char typed = static_cast<char>(message.WParam);
        char key = typed;
        if (DoKeyPress(key))
            return;
        if (key != typed)
            message.WParam = static_cast<unsigned char>(key);
        break;
    }
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        Broadcast(message);
        return;
    case CM_FONTCHANGED:
        if (handle_ && defWndProc_ != reinterpret_cast<void*>(&DefWindowProcA))
            SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
        // The walk uses a copy, because a handler may change controls_ and make its iterators
        // invalid.
        for (TControl* c : std::vector<TControl*>(controls_))
            c->Perform(CM_PARENTFONTCHANGED, 0, 0);
        Invalidate();
        return;
    case CM_COLORCHANGED:
        for (TControl* c : std::vector<TControl*>(controls_))
            c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
        Invalidate();
        return;
    case CM_ENABLEDCHANGED:
        if (handle_)
            EnableWindow(handle_, Enabled());
        return;
    case CM_VISIBLECHANGED:
        UpdateShowing();
        return;
    // The window already has the text from SetTextValue, so the repaint the base class asks for is
    // not needed.
    case CM_TEXTCHANGED:
        return;
    case CM_RECREATEWND:
        RecreateWnd();
        return;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
        // With both flags set only order or visibility changed, and the stored bounds are still
        // right.
        if (!(pos->flags & SWP_NOSIZE) || !(pos->flags & SWP_NOMOVE)) {
            RECT r;
            GetWindowRect(handle_, &r);
            HWND parentWnd = GetParent(handle_);
            // GetWindowRect answers in screen coordinates, while the bounds of a child count from
            // its parent's client area. Both corners of the rectangle are converted as two points.
            if (parentWnd && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_CHILD))
                MapWindowPoints(nullptr, parentWnd, reinterpret_cast<POINT*>(&r), 2);
            // While this is set, a SetBounds made by a handler does not call SetWindowPos again.
            inWindowBounds_ = true;
            TScopeExit cleanup([&] { inWindowBounds_ = false; });
            UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
            Realign();
        }
        // The message goes on to the window's procedure, which makes WM_SIZE and WM_MOVE out of
        // it.
        break;
    }
    case WM_PAINT:
        PaintHandler(message);
        return;
    case WM_ERASEBKGND:
        // A window of our own (an MDI child's too) is filled with its colour;
        // a system control's procedure erases its own way.
        if (defWndProc_ == reinterpret_cast<void*>(&DefWindowProcA) ||
            defWndProc_ == reinterpret_cast<void*>(&DefMDIChildProcA)) {
            RECT r;
            GetClientRect(handle_, &r);
            HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
            FillRect(reinterpret_cast<HDC>(message.WParam), &r, brush);
            DeleteObject(brush);
            message.Result = 1;
            return;
        }
        break;
    case WM_MOUSEMOVE:
        // The system reports the mouse leaving once for each request, so a new one is made at each
        // entry; the flag spares it on the moves in between.
        if (!mouseInside_) {
            mouseInside_ = true;
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, handle_, 0};
            TrackMouseEvent(&tme);
            Perform(CM_MOUSEENTER, 0, reinterpret_cast<NativeInt>(this));
        }
        break;
    case WM_MOUSELEAVE:
        mouseInside_ = false;
        // The mouse has left the window and with it the graphic child it was over, which would not
        // hear of it otherwise.
        SetMouseChild(nullptr);
        Perform(CM_MOUSELEAVE, 0, reinterpret_cast<NativeInt>(this));
        break;
    default:
        if (message.Msg >= CN_BASE && message.Msg < CN_BASE + 0x400) {
            // Reflected notifications no control handled: the platform's answer.
            Cardinal original = message.Msg - CN_BASE;
            // A request for colours wants a brush as its answer, and 0 would be none, so the
            // default procedure supplies the system's.
            if (original >= WM_CTLCOLORMSGBOX && original <= WM_CTLCOLORSTATIC && Parent())
                message.Result = DefWindowProcA(Parent()->Handle(), original, message.WParam, message.LParam);
            else
                message.Result = 0;
            return;
        }
        if (handle_ && ReflectNotification(message))
            return;
        break;
    }
    // Another window took the mouse: the drag of a graphic child is over.
    if (message.Msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(message.LParam) != handle_)
        mouseCapture_ = nullptr;
    // Mouse messages over a graphic child go to that child; from a press of
    // the left button on it until its release, all of them do (a drag).
    if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST && message.Msg != WM_MOUSEWHEEL) {
        // The wheel message is kept out above because its position is in screen coordinates, while
        // this one counts from the client area.
        TPoint p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
        TControl* target = mouseCapture_;
        // Searched from the end, where the topmost child stands. Children with a window get their
        // mouse messages from the system and are passed over, and during a drag the captured child
        // is taken without a search.
        for (auto it = controls_.rbegin(); !target && it != controls_.rend(); ++it) {
            TControl* c = *it;
            if (dynamic_cast<TWinControl*>(c) || !c->Visible() || !c->Enabled() || !c->BoundsRect().Contains(p))
                continue;
            target = c;
        }
        if (message.Msg == WM_MOUSEMOVE && !mouseCapture_)
            SetMouseChild(target);
        if (target) {
            if (message.Msg == WM_LBUTTONDOWN) {
                mouseCapture_ = target;
                // With the capture the moves and the release keep coming even when the mouse
                // leaves the window.
                if (handle_)
                    SetCapture(handle_);
            } else if (message.Msg == WM_LBUTTONUP && mouseCapture_) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. The target
                // is still held locally and gets the release below.
                mouseCapture_ = nullptr;
                if (handle_ && GetCapture() == handle_)
                    ReleaseCapture();
            }
            // The position is made relative to the child: (60, 45) over a child at (50, 40)
            // arrives as (10, 5).
            target->Perform(message.Msg, message.WParam, MAKELPARAM(p.X - target->Left(), p.Y - target->Top()));
            message.Result = 0;
            return;
        }
    }
    TControl::WndProc(message);
}

// Graphic children have no window to learn it from: the parent tells them
// when the mouse comes over them and when it leaves.
void TWinControl::SetMouseChild(TControl* child)
{
    if (child == mouseChild_)
        return;
    TControl* old = mouseChild_;
    // Stored before the handlers run, so a call made from one of them compares with the new child
    // and not the old one.
    mouseChild_ = child;
    if (old)
        old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<NativeInt>(old));
    if (child)
        child->Perform(CM_MOUSEENTER, 0, reinterpret_cast<NativeInt>(child));
}

void TWinControl::DefaultHandler(TMessage& message)
{
    // A message can come by Perform before there is a window; there is no procedure to ask then,
    // and the answer is 0.
    if (!handle_) {
        message.Result = 0;
        return;
    }
    message.Result = CallWindowProcA(reinterpret_cast<WNDPROC>(defWndProc_), handle_, message.Msg, message.WParam,
                                     message.LParam);
}

void TWinControl::PaintWindow(HDC dc)
{
    // Passes the DC in WParam, from which a system control's procedure paints instead of calling
    // BeginPaint. TCustomControl overrides this to draw on its canvas.
    TMessage message;
    message.Msg = WM_PAINT;
    message.WParam = reinterpret_cast<NativeUInt>(dc);
    DefaultHandler(message);
}

void TWinControl::PaintHandler(TMessage& message)
{
    bool hasGraphic = std::any_of(controls_.begin(), controls_.end(),
                                  [](TControl* c) { return !dynamic_cast<TWinControl*>(c) && c->Visible(); });
    bool ownClass = defWndProc_ == reinterpret_cast<void*>(&DefWindowProcA);
    // A system control with nothing to add paints itself wholly. In the other cases the DC has to
    // be in our hands, so that the graphic children can be drawn after it.
    if (!ownClass && !hasGraphic && !ControlState().Contains(csCustomPaint)) {
        DefaultHandler(message);
        return;
    }
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    PAINTSTRUCT ps{};
    // A DC handed over in WParam belongs to the sender and is not ended here. Without one,
    // BeginPaint also clears the update region; if it were not called, WM_PAINT would keep coming.
    if (!dc)
        dc = BeginPaint(handle_, &ps);
    {
        // Runs also when a paint handler throws, so BeginPaint does not stay without its EndPaint.
        TScopeExit endPaint([this, &message, &ps] {
            if (!message.WParam)
                EndPaint(handle_, &ps);
        });
        // What PaintWindow selects or clips in the DC is undone before the graphic children are
        // painted on it.
        int saved = SaveDC(dc);
        PaintWindow(dc);
        RestoreDC(dc, saved);
        PaintControls(dc, nullptr);
    }
    message.Result = 0;
}

void TWinControl::PaintControls(HDC dc, TControl* first)
{
    // The order of the list is from bottom to top, so later children are painted over earlier
    // ones.
    auto it = controls_.begin();
    if (first)
        it = std::find(controls_.begin(), controls_.end(), first);
    RECT clip;
    // Children wholly outside the area to be painted are skipped.
    GetClipBox(dc, &clip);
    for (; it != controls_.end(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->Visible())
            continue;
        RECT r{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
        RECT hit;
        if (!IntersectRect(&hit, &r, &clip))
            continue;
        int saved = SaveDC(dc);
        POINT origin;
        GetViewportOrgEx(dc, &origin);
        // The clip comes before the move of the origin, because r is given in the parent's
        // coordinates. The origin is moved from where it was and not from zero, so a DC that was
        // already shifted stays right.
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        SetViewportOrgEx(dc, origin.x + c->Left(), origin.y + c->Top(), nullptr);
        // The DC goes in WParam, which is how TGraphicControl::WndProc recognises a request to
        // paint. RestoreDC then takes back the clip and the origin for the next child.
        c->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::Invalidate()
{
    if (handle_)
        InvalidateRect(handle_, nullptr, !ControlStyle().Contains(csOpaque));
}

void TWinControl::Update()
{
    if (handle_)
        UpdateWindow(handle_);
}

void TWinControl::Repaint()
{
    // Paints before it returns and includes the child windows, unlike Invalidate, which only marks
    // the area.
    if (handle_)
        RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// ----------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(new TCanvas())
{
}

TGraphicControl::~TGraphicControl()
{
    delete canvas_;
}

void TGraphicControl::WndProc(TMessage& message)
{
    if (message.Msg == WM_PAINT && message.WParam) {
        // The canvas borrows the parent's DC for this one message. The scope exit takes it away
        // also when Paint throws, so that the canvas does not keep a handle that is no longer
        // valid.
        canvas_->Lock();
        TScopeExit release([this] {
            canvas_->SetHandle(nullptr);
            canvas_->Unlock();
        });
        canvas_->SetHandle(reinterpret_cast<HDC>(message.WParam));
        // Font and brush are set at each painting, so Paint starts from the control's present look
        // whatever the last one left behind.
        canvas_->SetFont(Font());
        canvas_->Brush()->SetColor(Color());
        Paint();
        return;
    }
    TControl::WndProc(message);
}

// ------------------------------------------------------------ TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(new TCanvas())
{
}

TCustomControl::~TCustomControl()
{
    // The window goes while the canvas still exists, because a paint message sent during its end
    // would use it. The base destructor then finds no window left.
    DestroyHandle();
    delete canvas_;
}

void TCustomControl::PaintWindow(HDC dc)
{
    // Called by PaintHandler, which owns the DC and saves its state. The canvas holds it only
    // until the scope exit, also after an exception.
    canvas_->Lock();
    TScopeExit release([this] {
        canvas_->SetHandle(nullptr);
        canvas_->Unlock();
    });
    canvas_->SetHandle(dc);
    canvas_->SetFont(Font());
    canvas_->Brush()->SetColor(Color());
    Paint();
}

// ----------------------------------------------------------------- published

void TControl::Publish(TPublisher& p)
{
    // The bounds are given no default, since classes start with different sizes; the extended
    // combo box sets 145 by 22.
    p.Property("Left", &TControl::Left, &TControl::SetLeft);
    p.Property("Top", &TControl::Top, &TControl::SetTop);
    p.Property("Width", &TControl::Width, &TControl::SetWidth);
    p.Property("Height", &TControl::Height, &TControl::SetHeight);
    p.Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    p.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
    p.Property("Color", &TControl::Color, &TControl::SetColor);
    p.Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
    p.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    p.Property("Font", &TControl::Font, &TControl::SetFont);
    p.Property("Hint", &TControl::Hint, &TControl::SetHint);
    p.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false);
    p.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
    p.Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
    p.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    p.Property("Action", &TControl::Action, &TControl::SetAction);
    p.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false);
    p.Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    p.Property("OnClick", &TControl::OnClick);
    p.Property("OnDblClick", &TControl::OnDblClick);
    p.Property("OnResize", &TControl::OnResize);
    p.Property("OnMouseDown", &TControl::OnMouseDown);
    p.Property("OnMouseUp", &TControl::OnMouseUp);
    p.Property("OnMouseMove", &TControl::OnMouseMove);
    p.Property("OnMouseEnter", &TControl::OnMouseEnter);
    p.Property("OnMouseLeave", &TControl::OnMouseLeave);
    p.Property("OnCanResize", &TControl::OnCanResize);
    p.Property("Constraints", &TControl::Constraints, &TControl::SetConstraints);
    p.Property("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor).Default(crDrag);
    p.Property("DragKind", &TControl::DragKind, &TControl::SetDragKind).Default(dkDrag);
    p.Property("DragMode", &TControl::DragMode, &TControl::SetDragMode).Default(dmManual);
    p.Property("OnDragDrop", &TControl::OnDragDrop);
    p.Property("OnDragOver", &TControl::OnDragOver);
    p.Property("OnEndDock", &TControl::OnEndDock);
    p.Property("OnEndDrag", &TControl::OnEndDrag);
    p.Property("OnStartDock", &TControl::OnStartDock);
    p.Property("OnStartDrag", &TControl::OnStartDrag);
}

void TWinControl::Publish(TPublisher& p)
{
    // Has no default, because it is the place in the parent's list and not a field with a starting
    // value.
    p.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    // A class that starts with another value has to publish the property again with its own
    // default, as TCustomComboBoxEx does with true.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
    p.Property("DockSite", &TWinControl::DockSite, &TWinControl::SetDockSite).Default(false);
    p.Property("OnEnter", &TWinControl::OnEnter);
    p.Property("OnExit", &TWinControl::OnExit);
    p.Property("OnKeyDown", &TWinControl::OnKeyDown);
    p.Property("OnKeyUp", &TWinControl::OnKeyUp);
    p.Property("OnKeyPress", &TWinControl::OnKeyPress);
}
