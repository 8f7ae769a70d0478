/*
 * Implements a timer component, a bevelled panel, an image control and a splitter that resizes its
 * neighbour. The timer turns WM_TIMER messages of a window of its own into OnTimer events, and its
 * setters go through one routine that stops and restarts the system timer. The panel derives both
 * its painting and its inset client area from the same bevel and border fields, so the two must
 * change together. The image repaints when its picture reports a change. The splitter works as a
 * drag: pressing the button picks the target, moving resizes it, releasing lets go of it.
 */
#include "ExtCtrls.h"

#include <algorithm>
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Picture.h"
#include "Forms.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    // The window must exist before UpdateTimer, which ties the system timer to it.
    window_ = AllocateHWnd(TWndMethod(this, &TTimer::WndProc));
    UpdateTimer();
}

TTimer::~TTimer()
{
    // With enabled_ cleared, UpdateTimer can only stop the timer, not start it again. This comes
    // before the window is given up, because KillTimer still needs its handle.
    enabled_ = false;
    UpdateTimer();
    DeallocateHWnd(window_);
}

void TTimer::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetInterval(Cardinal value)
{
    if (interval_ == value)
        return;
    interval_ = value;
    UpdateTimer();
}

// Brings the system timer in line with enabled_ and interval_. A running timer is killed first, so
// a new interval counts from now. An interval of 0 means no timer, even while enabled_ is true.
void TTimer::UpdateTimer()
{
    if (running_)
        KillTimer(window_, 1);
    // Cleared before SetTimer is tried, so that after the exception no later call kills a timer
    // that was never started.
    running_ = false;
    if (enabled_ && interval_ != 0) {
        running_ = SetTimer(window_, 1, interval_, nullptr) != 0;
        if (!running_)
            throw EOutOfResources("Not enough timers available");
    }
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

void TTimer::WndProc(TMessage& message)
{
    if (message.Msg == WM_TIMER) {
        try {
            Timer();
        } catch (...) {
            // A timer's window procedure: no error may leave it; it is reported.
            if (Application)
                Application->HandleException(this);
        }
        return;
    }
    message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
}

void TTimer::Publish(TPublisher& p)
{
    p.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
    p.Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    p.Property("OnTimer", &TTimer::OnTimer);
}

// ------------------------------------------------------------- TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner)
{
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                  csDoubleClicks});
    // A panel is a surface of the dialog's face, not a white box.
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

// For changes that alter ClientRect: the children are aligned anew to the inset area, then the
// bevels are redrawn. SetAlignment moves just the caption, so it only repaints.
void TCustomPanel::Changed()
{
    Realign();
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment value)
{
    alignment_ = value;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value)
{
    bevelInner_ = value;
    Changed();
}

void TCustomPanel::SetBevelOuter(TBevelCut value)
{
    bevelOuter_ = value;
    Changed();
}

void TCustomPanel::SetBevelWidth(int value)
{
    // At least 1: a bevel is removed with bvNone, not with a width of 0.
    bevelWidth_ = std::max(value, 1);
    Changed();
}

void TCustomPanel::SetBorderWidth(int value)
{
    borderWidth_ = std::max(value, 0);
    Changed();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value)
{
    if (borderStyle_ == value)
        return;
    borderStyle_ = value;
    // The border is a window style set in CreateParams, so an existing window has to be built
    // again. Without a window, the style is picked up when one is created.
    if (HandleAllocated())
        RecreateWnd();
}

void TCustomPanel::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    if (borderStyle_ == TBorderStyle::bsSingle)
        params.Style |= WS_BORDER;
}

// The area left for children inside border and bevels. With a border width of 2, both bevels on
// and a bevel width of 1, the inset is 4, so a plain area of 185 by 41 becomes 4, 4, 181, 37.
TRect TCustomPanel::ClientRect() const
{
    TRect r = TCustomControl::ClientRect();
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone)
        inset += bevelWidth_;
    if (bevelInner_ != bvNone)
        inset += bevelWidth_;
    r.Left += inset;
    r.Top += inset;
    // When the inset exceeds the panel's size, the rectangle becomes empty rather than inverted.
    r.Right = std::max(r.Left, r.Right - inset);
    r.Bottom = std::max(r.Top, r.Bottom - inset);
    return r;
}

namespace {
// Lines of width pixels: topLeft along the top and left edges, bottomRight
// along the others; the rectangle shrinks by width.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topLeft, TColor bottomRight, int width)
{
    canvas->Pen()->SetWidth(1);
    // Each pass draws one ring and steps inwards. From 0, 0, 10, 10 the first pass draws along 0
    // and 9 and leaves 1, 1, 9, 9.
    for (int i = 0; i < width; ++i) {
        --rect.Right;
        --rect.Bottom;
        canvas->Pen()->SetColor(topLeft);
        canvas->Polyline({TPoint{rect.Left, rect.Bottom}, TPoint{rect.Left, rect.Top}, TPoint{rect.Right, rect.Top}});
        canvas->Pen()->SetColor(bottomRight);
        // Runs to Left - 1 because GDI does not draw a line's last point; the corner pixel at Left
        // would otherwise keep the other colour.
        canvas->Polyline(
            {TPoint{rect.Right, rect.Top}, TPoint{rect.Right, rect.Bottom}, TPoint{rect.Left - 1, rect.Bottom}});
        ++rect.Left;
        ++rect.Top;
    }
}

void Bevel(TCanvas* canvas, TRect& rect, TBevelCut cut, int width)
{
    switch (cut) {
    case bvNone:
        return;
    case bvLowered:
        Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, width);
        return;
    case bvRaised:
        Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, width);
        return;
    // Draws nothing but takes the same room as a drawn bevel, as ClientRect counts it.
    case bvSpace:
        rect.Left += width;
        rect.Top += width;
        rect.Right -= width;
        rect.Bottom -= width;
        return;
    }
}
} // namespace

void TCustomPanel::Paint()
{
    TCanvas* canvas = Canvas();
    // The inherited rectangle, since the panel's own ClientRect already leaves out the bevels
    // drawn here.
    TRect rect = TCustomControl::ClientRect();
    Bevel(canvas, rect, bevelOuter_, bevelWidth_);
    rect.Left += borderWidth_;
    rect.Top += borderWidth_;
    rect.Right -= borderWidth_;
    rect.Bottom -= borderWidth_;
    Bevel(canvas, rect, bevelInner_, bevelWidth_);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    String caption = Caption();
    if (caption.empty())
        return;
    // DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX shows an ampersand as it is,
    // and a caption too long for the panel ends in an ellipsis.
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    flags |= alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
    SetBkMode(canvas->Handle(), TRANSPARENT);
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawTextA(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &r, flags);
}

void TPanel::Publish(TPublisher& p)
{
    p.Property("Alignment", &TPanel::Alignment, &TPanel::SetAlignment).Default(taCenter);
    p.Property("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner).Default(bvNone);
    p.Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised);
    p.Property("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth).Default(1);
    p.Property("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth).Default(0);
    p.Property("BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle).Default(TBorderStyle::bsNone);
    p.Property("Caption", &TPanel::Caption, &TPanel::SetCaption);
}

// Splitter -----------------------------------------------------------------------------------

// TImage -------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(new TPicture)
{
    SetBounds(Left(), Top(), 105, 105);
    picture_->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
}

TImage::~TImage() { delete picture_; }

// The image keeps its own picture object and does not take over the pointer, so the OnChange hook
// and the delete in the destructor stay valid.
void TImage::SetPicture(TPicture* value) { picture_->Assign(value); }

void TImage::SetTransparent(bool value)
{
    if (transparent_ == value)
        return;
    transparent_ = value;
    // Called directly to pass the flag on to the graphic. With no graphic loaded the flag just
    // waits in transparent_ until a picture change brings one.
    PictureChanged(this);
}

void TImage::PictureChanged(TObject*)
{
    // The graphic draws itself masked or not; it tells its picture of the
    // change, which comes back here once with nothing left to do.
    if (TGraphic* graphic = picture_->Graphic(); graphic && graphic->Transparent() != transparent_)
        graphic->SetTransparent(transparent_);
    Invalidate();
}

void TImage::Paint()
{
    if (TGraphic* graphic = picture_->Graphic())
        Canvas()->Draw(0, 0, graphic);
}

void TImage::Publish(TPublisher& p)
{
    p.Property("Picture", &TImage::Picture, &TImage::SetPicture);
    p.Property("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner)
{
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crSizeWE);
}

// The edges must meet exactly: a left-aligned splitter at Left 100 finds a control at Left 0 with
// Width 100, but not one of Width 99. Null means a drag resizes nothing.
TControl* TSplitter::FindTarget() const
{
    // The visible control of the same alignment that ends where the
    // splitter begins.
    if (!Parent())
        return nullptr;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        if (Align() == alLeft && c->Left() + c->Width() == Left())
            return c;
        if (Align() == alRight && c->Left() == Left() + Width())
            return c;
        if (Align() == alTop && c->Top() + c->Height() == Top())
            return c;
        if (Align() == alBottom && c->Top() == Top() + Height())
            return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    target_ = FindTarget();
    // Screen points, because the splitter may itself move while the target is resized, which would
    // shift its client coordinates under a still mouse.
    TPoint p = ClientToScreen(Point(x, y));
    downX_ = p.X;
    downY_ = p.Y;
    if (target_)
        startSize_ = (Align() == alLeft || Align() == alRight) ? target_->Width() : target_->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!target_)
        return;
    TPoint p = ClientToScreen(Point(x, y));
    int d = 0;
    switch (Align()) {
    case alLeft: d = p.X - downX_; break;
    // Right and bottom targets lie beyond the splitter, so they grow as the mouse moves towards
    // smaller coordinates.
    case alRight: d = downX_ - p.X; break;
    case alTop: d = p.Y - downY_; break;
    case alBottom: d = downY_ - p.Y; break;
    default: return;
    }
    // Measured from the size at the press, not from the last move, so steps do not add up errors.
    // From 100, a d of -20 gives 80, while -90 would give 10 and is held at 30.
    int size = std::max(startSize_ + d, 30);
    if (Align() == alLeft || Align() == alRight)
        target_->SetWidth(size);
    else
        target_->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!target_)
        return;
    // Cleared before the event, so OnMoved runs with the drag already over. It is raised even if
    // the size did not change.
    target_ = nullptr;
    if (OnMoved)
        OnMoved(this);
}

void TSplitter::Publish(TPublisher&) {}
