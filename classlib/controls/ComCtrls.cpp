/*
 * Wraps a progress bar, a tool bar with its buttons, a status bar and a tree view as controls of
 * the class library. The progress bar, status bar and tree run on the system's window classes:
 * their settings live in fields, setters pass them to the window if there is one, and CreateWnd
 * sends them again to a new window. The tool bar is a custom control instead; it lays out and
 * paints through its child buttons and answers some system tool bar messages itself. The tree owns
 * its nodes, ties window items to them by pointer, and turns the window's notifications into
 * events in WndProc.
 */
#include "ComCtrls.h"

#include <algorithm>
#include <functional>
#include <map>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>

#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "ImgList.h"
#include "Menus.h"

namespace {
// The timer that brings a tree's delayed OnChange.
constexpr UINT_PTR ChangeTimerId = 0x7E01;

// Registers the progress bar class with the common controls library. This must happen before a
// window of that class is created, so CreateParams calls it first; the static flag makes later
// calls return at once.
void InitProgressClass()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    done = true;
}
} // namespace

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 150, 16);
}

// The base fills params first; the system class and the extra style are then laid over its result.
// PBS_SMOOTH is taken from smooth_ here, at creation, which is why SetSmooth has the window made
// again.
void TProgressBar::CreateParams(TCreateParams& params)
{
    InitProgressClass();
    TWinControl::CreateParams(params);
    CreateSubClass(params, PROGRESS_CLASSA);
    if (smooth_)
        params.Style |= PBS_SMOOTH;
}

// The range has to go before the position, because the window limits a position to the range it
// has at that moment. A new window runs from 0 to 100, so a position of 300 in a range up to 500
// would end as 100 if it were sent first.
void TProgressBar::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// Reads the position while the window can still answer; the field then stands for it until
// CreateWnd sends it to the next window.
void TProgressBar::DestroyWnd()
{
    position_ = Position();
    TWinControl::DestroyWnd();
}

// While there is a window its own position counts; the field serves only when there is none.
int TProgressBar::Position() const
{
    if (handle_)
        return static_cast<int>(SendMessageA(handle_, PBM_GETPOS, 0, 0));
    return position_;
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp does not
// allow. With 0 to 100 a value of 130 becomes 100; with Min 10 and Max 5 any value becomes 10.
void TProgressBar::SetPosition(int value)
{
    position_ = std::clamp(value, min_, std::max(min_, max_));
    if (handle_)
        SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// Ends by setting the position again so that it is clamped to the new range: without a window, a
// position of 80 becomes 50 when the range shrinks to 0 to 50.
void TProgressBar::SetRange(int min, int max)
{
    min_ = min;
    max_ = max;
    if (handle_)
        SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
    SetPosition(Position());
}

void TProgressBar::SetStep(int value)
{
    step_ = value;
    if (handle_)
        SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(value), 0);
}

// With a range of 0 to 100 and a step of 10, position 95 gives 105 and so wraps to 5. Landing
// exactly on Max is not past it: 90 goes to 100, and the step after that to 10. A negative step
// does not wrap; SetPosition stops it at Min.
void TProgressBar::StepIt()
{
    // The window wraps to Min past Max; so does this.
    int next = Position() + step_;
    SetPosition(next > max_ ? min_ + (next - max_) : next);
}

// Unlike StepIt this does not wrap: SetPosition clamps, so 95 plus 10 stays at 100 in a range of 0
// to 100.
void TProgressBar::StepBy(int delta)
{
    SetPosition(Position() + delta);
}

// The window takes this style at creation, so a change needs a new window. DestroyWnd and
// CreateWnd carry range, step and position across.
void TProgressBar::SetSmooth(bool value)
{
    if (smooth_ == value)
        return;
    smooth_ = value;
    RecreateWnd();
}

// The defaults have to agree with the values a new object starts with. Min and Max stand before
// Position because SetPosition clamps to the range in force: a Position of 300 applied before a
// Max of 500 would be cut to 100.
void TProgressBar::Publish(TPublisher& p)
{
    p.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
    p.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
    p.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
    p.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10);
    p.Property("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false);
}

// Tool bar -----------------------------------------------------------------------------------

namespace {
// Registers the classes for the status bar and the tree in one call, so whichever of the two is
// created first does it for both.
void InitBarClasses()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    done = true;
}

// No list gives 0 by 0, and callers use a width above 0 as the test for having images.
void ImageSize(const TCustomImageList* images, int& width, int& height)
{
    width = images ? images->Width() : 0;
    height = images ? images->Height() : 0;
}

// Measures on a screen DC, so it works before the bar has a window. The font has to be the one
// TToolButton::Paint selects, or the widths AdjustSize works out would not fit the captions drawn.
// The old font is selected back before the DC is released.
int TextWidth(const String& text)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(size.cx);
}
} // namespace

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner)
{
    // 23 is also the width AdjustSize gives a button with a 16 pixel image (16 + 7), and the one
    // it reads as "no width set" on a separator. Change them together.
    SetBounds(0, 0, 23, 22);
}

// The notice has to leave from this destructor body: NotifyButton looks up the button's index by
// dynamic_cast to TToolButton, which would no longer find it once the base destructors run.
TToolButton::~TToolButton()
{
    // A bar being destroyed is no tool bar any more by now: only a button
    // leaving a living bar is told about.
    if (TToolBar* bar = Bar())
        bar->NotifyButton(this, TBN_DELETINGBUTTON);
}

void TToolButton::SetMarked(bool value)
{
    if (marked_ == value)
        return;
    marked_ = value;
    Invalidate();
}

void TToolButton::SetIndeterminate(bool value)
{
    if (indeterminate_ == value)
        return;
    indeterminate_ = value;
    Invalidate();
}

// The place among the bar's tool buttons, not among all its controls: other controls are skipped,
// hidden buttons count. It is -1 without a bar. The TB_ messages in TToolBar::WndProc use the same
// numbering.
int TToolButton::Index() const
{
    TToolBar* bar = Bar();
    for (int i = 0, n = bar ? bar->ButtonCount() : 0; i < n; ++i)
        if (bar->Buttons(i) == this)
            return i;
    return -1;
}

// Null when there is no parent or the parent is not a tool bar, so callers have to test it.
TToolBar* TToolButton::Bar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetStyle(TToolButtonStyle value)
{
    style_ = value;
    AdjustSize();
}

void TToolButton::SetImageIndex(int value)
{
    imageIndex_ = value;
    Invalidate();
}

// The base stores the text first, because AdjustSize measures the stored caption.
void TToolButton::SetTextValue(const String& value)
{
    TGraphicControl::SetTextValue(value);
    AdjustSize();
}

// All grouped buttons of one parent form a single group, even with separators between them.
// Putting one down raises the others by writing their fields directly. Putting one up leaves the
// others alone, so code can leave a whole group up; AllowAllUp is tested only in Click.
void TToolButton::SetDown(bool value)
{
    if (down_ == value)
        return;
    down_ = value;
    if (value && grouped_ && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TToolButton*>(Parent()->Controls(i)))
                if (other != this && other->grouped_ && other->down_) {
                    other->down_ = false;
                    other->Invalidate();
                }
    Invalidate();
}

// Works out the width from style, image and caption, and takes the height from the bar. Without a
// bar it does nothing, since images, captions and height come from there. ArrangeControls calls it
// before placing the button, and SetBounds is called only for a real change.
void TToolButton::AdjustSize()
{
    TToolBar* bar = Bar();
    if (!bar)
        return;
    int w = width_;
    if (style_ == tbsSeparator || style_ == tbsDivider) {
        // A separator keeps a width set on purpose; 0 or the constructor's 23 becomes 8.
        w = width_ > 0 && width_ != 23 ? width_ : 8;
    } else {
        int iw, ih;
        ImageSize(bar->Images(), iw, ih);
        // An image narrower than 16, or none, counts as 16, so the smallest button is 23 wide and
        // a 24 pixel image gives 31.
        w = std::max(iw, 16) + 7;
        // A button without an image shows its caption instead.
        if ((bar->ShowCaptions() || imageIndex_ < 0) && !text_.empty()) {
            // In list mode a 16 pixel image and a 40 pixel caption give 16 + 6 + 40 + 8 = 70.
            // Below the image the same caption needs 40 + 12 = 52, which wins over the 23 of the
            // image.
            if (bar->List()) // the caption right of the image
                w = (iw > 0 && imageIndex_ >= 0 ? iw + 6 : 1) + TextWidth(text_) + 8;
            else
                w = std::max(w, TextWidth(text_) + 12);
        }
        // Room for the arrow; Paint leaves the same 12 pixels out when it places image and
        // caption.
        if (style_ == tbsDropDown)
            w += 12;
    }
    if (w != width_ || height_ != bar->ButtonHeight())
        SetBounds(left_, top_, w, bar->ButtonHeight());
}

// hot_ is set before the base passes the message on, so a handler run from there already sees the
// new state. Paint and CustomDrawState read it.
void TToolButton::WndProc(TMessage& message)
{
    if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
        hot_ = message.Msg == CM_MOUSEENTER;
        Invalidate();
    }
    TGraphicControl::WndProc(message);
}

// pressed_ is the mouse holding the button, apart from down_, the lasting state of a check button.
// Separators, dividers and disabled buttons never become pressed.
void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && Enabled() && style_ != tbsSeparator && style_ != tbsDivider) {
        pressed_ = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(button, shift, x, y);
}

// The pressed look goes before the base runs, so handlers called from there find the button
// released. Releasing any mouse button ends it.
void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (pressed_) {
        pressed_ = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

// Toggles a check button first, then either opens the drop-down menu or goes on to the base Click.
// By then Down() already has its new value.
void TToolButton::Click()
{
    if (!Enabled() || style_ == tbsSeparator || style_ == tbsDivider)
        return;
    // A grouped button that is down stays down when clicked unless AllowAllUp is set; one outside
    // a group simply toggles.
    if (style_ == tbsCheck) {
        if (!down_)
            SetDown(true);
        else if (!grouped_ || allowAllUp_)
            SetDown(false);
    }
    // The menu opens by itself only when no OnClick is set, whatever the button's style, and the
    // base Click is then skipped. It drops from the button's lower left corner, after the bar has
    // been told with TBN_DROPDOWN.
    if (dropdownMenu_ && !OnClick) {
        TPoint p = ClientToScreen(Point(0, height_));
        TToolBar* bar = Bar();
        if (bar)
            bar->NotifyButton(this, TBN_DROPDOWN);
        dropdownMenu_->Popup(p.X, p.Y);
        // Posted, not sent: the bar gets it from the message queue after the present click has
        // been dealt with.
        if (bar && bar->HandleAllocated())
            PostMessageA(bar->Handle(), CN_DROPDOWNCLOSED, 0, 0);
        return;
    }
    TGraphicControl::Click();
}

// Turns the CDIS_ bits of a custom-draw notice into the set that event handlers receive; the
// tree's CustomDraw uses it.
TCustomDrawState CustomDrawStateOf(unsigned itemState)
{
    TCustomDrawState state;
    if (itemState & CDIS_SELECTED)
        state.Include(cdsSelected);
    if (itemState & CDIS_FOCUS)
        state.Include(cdsFocused);
    if (itemState & CDIS_HOT)
        state.Include(cdsHot);
    if (itemState & CDIS_DISABLED)
        state.Include(cdsDisabled);
    if (itemState & CDIS_GRAYED)
        state.Include(cdsGrayed);
    return state;
}

// There is no system item behind a button, so the state for the bar's handler is put together from
// the button's own fields: held by the mouse reads as selected, down as checked. As in Paint, a
// button without a bar counts as flat.
TCustomDrawState TToolButton::CustomDrawState() const
{
    TCustomDrawState state;
    if (!Enabled())
        state.Include(cdsDisabled);
    // The buttons of a bar that is not flat do not follow the mouse.
    if (hot_ && (!Bar() || Bar()->Flat()))
        state.Include(cdsHot);
    if (pressed_)
        state.Include(cdsSelected);
    if (down_)
        state.Include(cdsChecked);
    return state;
}

// Draws in layers: highlight, edge, image, caption, drop-down arrow. Separators leave early; other
// buttons first go to the bar's handler, which can take over the drawing or switch off edges and
// offset through flags.
void TToolButton::Paint()
{
    TCanvas* c = Canvas();
    HDC dc = c->Handle();
    TToolBar* bar = Bar();
    TTBCustomDrawFlags flags;
    RECT r{0, 0, width_, height_};
    if (style_ == tbsSeparator || style_ == tbsDivider) {
        if (style_ == tbsDivider) {
            // In a divider 8 wide and 22 high the rectangle runs from 3 to 5 across and 2 to 20
            // down; its left side alone gives one etched line in the middle.
            RECT line{width_ / 2 - 1, 2, width_ / 2 + 1, height_ - 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        return;
    }
    // Separators are the bar's own; buttons may be drawn by its handler.
    if (bar && bar->OnAdvancedCustomDrawButton && !bar->CustomDrawButton(this, dc, flags))
        return;
    const bool flat = !bar || bar->Flat();
    // A disabled button has no edge, even on a bar that is not flat.
    const bool edges = !flags.Contains(tbNoEdges) && Enabled();
    if (marked_) { // highlighted inside its edge
        RECT inner{1, 1, width_ - 1, height_ - 1};
        FillRect(dc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    // Sunken is tested before raised, so a down button under the mouse keeps its sunken edge. On a
    // bar that is not flat, buttons are raised without the mouse.
    if (edges && (down_ || pressed_))
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (edges && (hot_ || !flat))
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    int iw = 0, ih = 0;
    ImageSize(bar ? bar->Images() : nullptr, iw, ih);
    bool caption = bar && bar->ShowCaptions() && !text_.empty();
    const bool list = bar && bar->List();
    const bool enabled = Enabled() && !indeterminate_;
    // One pixel right and down while the button is held or down, applied to image and caption
    // alike so they move together.
    int shift = (down_ || pressed_) && !flags.Contains(tbNoOffset) ? 1 : 0;
    const int cw = width_ - (style_ == tbsDropDown ? 12 : 0);
    // The place for a caption without an image: 13 pixels are taken as the text height, so a 22
    // pixel button starts it at (22 - 13) / 2 = 4.
    RECT t{shift, (height_ - 13) / 2 + shift, width_ + shift, height_};
    // A width above 0 means there is a bar with an image list, so bar is used without a test in
    // this block. In a 23 by 22 button a 16 pixel image goes to 3, 3; with a caption below it, it
    // moves up to 2.
    if (iw > 0 && imageIndex_ >= 0) {
        int x = (cw - iw) / 2 + shift;
        int y = (caption ? 2 : (height_ - ih) / 2) + shift;
        if (list) {
            x = 5 + shift;
            y = (height_ - ih) / 2 + shift;
        }
        // A flat bar's button under the mouse shows its hot image when the
        // hot list has one.
        TCustomImageList* images = bar->Images();
        if (hot_ && flat && bar->HotImages() && imageIndex_ < bar->HotImages()->Count())
            images = bar->HotImages();
        images->Draw(dc, x, y, imageIndex_, enabled);
        // In list mode the caption begins 6 pixels after the image width, the same 6 AdjustSize
        // allows; otherwise it begins 3 pixels below the image height.
        t = list ? RECT{iw + 6 + shift, 2 + shift, cw - 2 + shift, height_ - 2 + shift}
                 : RECT{shift, ih + 3 + shift, width_ + shift, height_};
    } else if (!caption && !text_.empty()) {
        caption = true; // no image to show: the caption stands in for it
        if (list)
            t = RECT{1 + shift, 2 + shift, cw - 2 + shift, height_ - 2 + shift};
    }
    if (caption) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        // An indeterminate button is greyed like a disabled one, and grey wins over the marked
        // colour.
        SetTextColor(dc, GetSysColor(enabled ? (marked_ ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : COLOR_GRAYTEXT));
        const UINT align = list ? DT_LEFT | DT_VCENTER : DT_CENTER;
        DrawTextA(dc, text_.c_str(), static_cast<int>(text_.size()), &t, align | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    if (style_ == tbsDropDown) {
        // LineTo leaves out its end point, so the three lines are 5, 3 and 1 pixels long and form
        // a triangle pointing down.
        int x = width_ - 9, y = height_ / 2 - 1;
        for (int i = 0; i < 3; ++i) {
            MoveToEx(dc, x + i, y + i, nullptr);
            LineTo(dc, x + 5 - i, y + i);
        }
    }
}

void TToolButton::Publish(TPublisher& p)
{
    using B = TToolButton;
    p.Property("Style", &B::Style, &B::SetStyle).Default(tbsButton);
    p.Property("ImageIndex", &B::ImageIndex, &B::SetImageIndex).Default(-1);
    p.Property("Down", &B::Down, &B::SetDown).Default(false);
    p.Property("Grouped", &B::Grouped, &B::SetGrouped).Default(false);
    p.Property("AllowAllUp", &B::AllowAllUp, &B::SetAllowAllUp).Default(false);
    p.Property("Marked", &B::Marked, &B::SetMarked).Default(false);
    p.Property("Indeterminate", &B::Indeterminate, &B::SetIndeterminate).Default(false);
}

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner)
{
    TControlStyle style = ControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    SetColor(clBtnFace);
    SetBounds(0, 0, 150, 26);
    SetAlign(alTop);
    // An image list reports its changes through this link. SetImages registers it, and
    // ImageListChange lays the buttons out again because their widths depend on the image size.
    imageLink_ = std::make_unique<TChangeLink>();
    imageLink_->OnChange = TNotifyEvent(this, &TToolBar::ImageListChange);
}

// A list that outlives the bar must not keep a pointer to it for its own free notice.
TToolBar::~TToolBar()
{
    for (TCustomImageList* list : {images_, hotImages_})
        if (list)
            list->RemoveFreeNotification(this);
}

void TToolBar::ImageListChange(TObject*)
{
    ArrangeControls();
}

// A list that is going away is dropped through the setters, which also undo the registrations.
// Both fields are tested because one list may serve as both. In that case SetImages leaves the
// free notice in place for the hot list, and SetHotImages then removes it.
void TToolBar::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == images_)
        SetImages(nullptr);
    if (component == hotImages_)
        SetHotImages(nullptr);
}

void TToolBar::SetButtonHeight(int value)
{
    buttonHeight_ = value;
    ArrangeControls();
}

void TToolBar::SetBorderWidth(int value)
{
    borderWidth_ = value;
    ArrangeControls();
}

// Turning captions on below the images raises the button height to at least the image height plus
// 22, so 16 pixel images need 38. Turning them off does not lower it again.
void TToolBar::SetShowCaptions(bool value)
{
    if (showCaptions_ == value)
        return;
    showCaptions_ = value;
    if (value && !list_) { // captions below the images
        int iw, ih;
        ImageSize(images_, iw, ih);
        buttonHeight_ = std::max(buttonHeight_, ih + 22);
    }
    ArrangeControls();
}

// The order matters: the old list is released while images_ still names it, then the new one is
// registered. The free notice stays if the old list is also the hot list, which still needs it.
// New images can change widths, hence the layout.
void TToolBar::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    if (images_) {
        images_->UnRegisterChanges(imageLink_.get());
        if (images_ != hotImages_)
            images_->RemoveFreeNotification(this);
    }
    images_ = value;
    if (images_) {
        images_->RegisterChanges(imageLink_.get());
        images_->FreeNotification(this);
    }
    ArrangeControls();
}

// Mirrors SetImages for the shared free notice. A repaint is enough here, since AdjustSize
// measures the normal images and not the hot ones.
void TToolBar::SetHotImages(TCustomImageList* value)
{
    if (hotImages_ == value)
        return;
    if (hotImages_ && hotImages_ != images_)
        hotImages_->RemoveFreeNotification(this);
    hotImages_ = value;
    if (hotImages_)
        hotImages_->FreeNotification(this);
    Invalidate();
}

void TToolBar::SetList(bool value)
{
    if (list_ == value)
        return;
    list_ = value;
    ArrangeControls();
}

// One pixel for each of the two edges that is not esNone, so 0 to 2. WM_NCCALCSIZE, WM_NCPAINT and
// ArrangeControls have to agree on it.
int TToolBar::EdgeWidth() const { return (edgeInner_ != esNone ? 1 : 0) + (edgeOuter_ != esNone ? 1 : 0); }

// SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again; without it the client area would keep
// the old margins. The layout follows because the bar's height includes the top and bottom edges.
void TToolBar::EdgesChanged()
{
    if (HandleAllocated())
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeControls();
}

void TToolBar::SetEdgeBorders(TEdgeBorders value)
{
    if (edgeBorders_ == value)
        return;
    edgeBorders_ = value;
    EdgesChanged();
}

void TToolBar::SetEdgeInner(TEdgeStyle value)
{
    if (edgeInner_ == value)
        return;
    edgeInner_ = value;
    EdgesChanged();
}

void TToolBar::SetEdgeOuter(TEdgeStyle value)
{
    if (edgeOuter_ == value)
        return;
    edgeOuter_ = value;
    EdgesChanged();
}

// Tells the bar about a button in the form of a system tool bar's notice, sent straight to the
// bar's own window as CN_NOTIFY. iItem is the button's index, so the button must still be among
// the bar's controls. Without a window, or while the bar is being destroyed, nothing is sent.
void TToolBar::NotifyButton(TToolButton* button, int code)
{
    if (!HandleAllocated() || ComponentState().Contains(csDestroying))
        return;
    NMTOOLBARA nm{};
    nm.hdr.hwndFrom = handle_;
    nm.hdr.code = static_cast<UINT>(code);
    nm.iItem = button->Index();
    SendMessageA(handle_, CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

void TToolBar::WndProc(TMessage& message)
{
    switch (message.Msg) {
    // The questions a system tool bar answers about its buttons, by index.
    case TB_BUTTONCOUNT:
        message.Result = ButtonCount();
        return;
    case TB_GETBUTTON: {
        // An index out of range gives null, and the answer is then FALSE with the caller's
        // structure left untouched.
        TToolButton* b = Buttons(static_cast<int>(message.WParam));
        auto* out = reinterpret_cast<TBBUTTON*>(message.LParam);
        message.Result = b && out ? TRUE : FALSE;
        if (!message.Result)
            return;
        *out = TBBUTTON{};
        out->iBitmap = b->ImageIndex();
        // The command id is the index itself, since these buttons have no other number; dwData
        // below holds the button object.
        out->idCommand = static_cast<int>(message.WParam);
        out->fsState = static_cast<BYTE>((b->Enabled() ? TBSTATE_ENABLED : 0) | (b->Down() ? TBSTATE_CHECKED : 0) |
                                         (b->Visible() ? 0 : TBSTATE_HIDDEN) |
                                         (b->Indeterminate() ? TBSTATE_INDETERMINATE : 0) |
                                         (b->Marked() ? TBSTATE_MARKED : 0));
        // Indexed by the button's style, so the entries must stay in the order of the
        // TToolButtonStyle values. The last two both read as BTNS_SEP.
        static const BYTE styles[] = {BTNS_BUTTON, BTNS_CHECK, BTNS_DROPDOWN, BTNS_SEP, BTNS_SEP};
        out->fsStyle = styles[b->Style()];
        out->dwData = reinterpret_cast<DWORD_PTR>(b);
        return;
    }
    case TB_GETITEMRECT: {
        TToolButton* b = Buttons(static_cast<int>(message.WParam));
        auto* out = reinterpret_cast<RECT*>(message.LParam);
        message.Result = b && out ? TRUE : FALSE;
        if (message.Result) {
            const TRect r = b->BoundsRect();
            *out = RECT{r.Left, r.Top, r.Right, r.Bottom};
        }
        return;
    }
    // The base works out the client area first, then the chosen sides are moved in. With both
    // edges set and only the top side chosen, the top moves down by 2 and the rest stays.
    case WM_NCCALCSIZE: {
        TCustomControl::WndProc(message);
        auto* r = reinterpret_cast<RECT*>(message.LParam); // rgrc[0] leads NCCALCSIZE_PARAMS too
        const int e = EdgeWidth();
        r->left += edgeBorders_.Contains(ebLeft) ? e : 0;
        r->top += edgeBorders_.Contains(ebTop) ? e : 0;
        r->right -= edgeBorders_.Contains(ebRight) ? e : 0;
        r->bottom -= edgeBorders_.Contains(ebBottom) ? e : 0;
        return;
    }
    case WM_NCPAINT: {
        TCustomControl::WndProc(message);
        if (edgeBorders_.Empty() || EdgeWidth() == 0)
            return;
        // The edges lie outside the client area, in the margin WM_NCCALCSIZE set aside, so a
        // window DC is needed, and coordinates count from the window's corner.
        HDC dc = GetWindowDC(handle_);
        RECT r{0, 0, Width(), Height()};
        // An edge of esNone adds no bits, so DrawEdge draws a single line where EdgeWidth counted
        // one pixel.
        const UINT inner = edgeInner_ == esRaised ? BDR_RAISEDINNER : edgeInner_ == esLowered ? BDR_SUNKENINNER : 0;
        const UINT outer = edgeOuter_ == esRaised ? BDR_RAISEDOUTER : edgeOuter_ == esLowered ? BDR_SUNKENOUTER : 0;
        const UINT sides = (edgeBorders_.Contains(ebLeft) ? BF_LEFT : 0) | (edgeBorders_.Contains(ebTop) ? BF_TOP : 0) |
                           (edgeBorders_.Contains(ebRight) ? BF_RIGHT : 0) |
                           (edgeBorders_.Contains(ebBottom) ? BF_BOTTOM : 0);
        DrawEdge(dc, &r, inner | outer, sides);
        ReleaseDC(handle_, dc);
        return;
    }
    default:
        break;
    }
    TCustomControl::WndProc(message);
}

void TToolBar::SetFlat(bool value)
{
    flat_ = value;
    Invalidate();
}

// Lends the bar's canvas the button's DC for the length of the event. Returns false when the
// handler has done the drawing, and the button's Paint then stops.
bool TToolBar::CustomDrawButton(TToolButton* button, HDC dc, TTBCustomDrawFlags& flags)
{
    // The handler paints on the bar's canvas in the bar's coordinates: the
    // origin goes back to the bar's corner, the clipping stays the button's.
    TCanvas* canvas = Canvas();
    // The canvas may already be working on another DC, so its handle is kept. The scope exit puts
    // back both handle and DC state even if the handler throws.
    HDC previous = canvas->HandleAllocated() ? canvas->Handle() : nullptr;
    const int saved = SaveDC(dc);
    TScopeExit restore([&] {
        canvas->SetHandle(previous);
        RestoreDC(dc, saved);
    });
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    // A button at Left 46 paints with its own corner as 0, 0; moving the origin back by 46 makes
    // that corner 46 for the handler, as the bar sees it.
    SetViewportOrgEx(dc, origin.x - button->Left(), origin.y - button->Top(), nullptr);
    canvas->SetHandle(dc);
    bool defaultDraw = true;
    OnAdvancedCustomDrawButton(this, button, button->CustomDrawState(), cdPrePaint, flags, defaultDraw);
    return defaultDraw;
}

int TToolBar::ButtonCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TToolButton*>(Controls(i)))
            ++n;
    return n;
}

// The index is counted down on tool buttons only and so matches TToolButton::Index. Negative or
// too large gives null.
TToolButton* TToolBar::Buttons(int index) const
{
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)))
            if (index-- == 0)
                return b;
    return nullptr;
}

void TToolBar::AlignControls(TControl*, TRect&) { ArrangeControls(); }

// Places the visible controls in a row from the left and fits the bar's height to them. Buttons
// are sized first, as the next position depends on their width; other controls keep their width
// but take the button height.
void TToolBar::ArrangeControls()
{
    // Setting bounds and height below can lead back here through AlignControls; the flag ends such
    // calls at once.
    if (arranging_)
        return;
    arranging_ = true;
    // With a border of 2 and two buttons of 23, the lefts are 2 and 25. With a button height of 22
    // and a 2 pixel edge on top only, the bar becomes 22 + 4 + 2 = 28 high.
    int x = borderWidth_;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        if (auto* b = dynamic_cast<TToolButton*>(c))
            b->AdjustSize();
        c->SetBounds(x, borderWidth_, c->Width(), buttonHeight_);
        x += c->Width();
    }
    const int e = EdgeWidth();
    int h = buttonHeight_ + 2 * borderWidth_ + (edgeBorders_.Contains(ebTop) ? e : 0) +
            (edgeBorders_.Contains(ebBottom) ? e : 0);
    if (Height() != h)
        SetHeight(h);
    arranging_ = false;
    Invalidate();
}

// Fills just the background; the buttons paint themselves. A handler that clears defaultDraw has
// drawn the background itself.
void TToolBar::Paint()
{
    if (OnAdvancedCustomDraw) {
        bool defaultDraw = true;
        OnAdvancedCustomDraw(this, ClientRect(), cdPrePaint, defaultDraw);
        if (!defaultDraw)
            return;
    }
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

void TToolBar::Publish(TPublisher& p)
{
    using B = TToolBar;
    // A tool bar starts along the top, anchored to the three edges it
    // touches: another place is the value written.
    p.Property("Align", &TControl::Align, &TControl::SetAlign).Default(alTop);
    p.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop, akRight});
    p.Property("ButtonHeight", &B::ButtonHeight, &B::SetButtonHeight).Default(22);
    p.Property("BorderWidth", &B::BorderWidth, &B::SetBorderWidth).Default(0);
    p.Property("ShowCaptions", &B::ShowCaptions, &B::SetShowCaptions).Default(false);
    p.Property("Flat", &B::Flat, &B::SetFlat).Default(true);
    p.Property("List", &B::List, &B::SetList).Default(false);
    p.Property("EdgeBorders", &B::EdgeBorders, &B::SetEdgeBorders);
    p.Property("EdgeInner", &B::EdgeInner, &B::SetEdgeInner).Default(esRaised);
    p.Property("EdgeOuter", &B::EdgeOuter, &B::SetEdgeOuter).Default(esLowered);
    p.Property("Images", &B::Images, &B::SetImages);
    p.Property("HotImages", &B::HotImages, &B::SetHotImages);
    p.Property("OnAdvancedCustomDraw", &B::OnAdvancedCustomDraw);
    p.Property("OnAdvancedCustomDrawButton", &B::OnAdvancedCustomDrawButton);
}

// Status bar ---------------------------------------------------------------------------------

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TCanvas>())
{
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::CreateParams(TCreateParams& params)
{
    // Has to come before the window is created, as it registers the system's status bar class.
    InitBarClasses();
    TWinControl::CreateParams(params);
    CreateSubClass(params, STATUSCLASSNAMEA);
    // The bar is placed by its parent's alignment, not by itself.
    params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NOMOVEY;
}

// Gives a new window the whole state kept in the fields. The simple text goes to its own part,
// SB_SIMPLEID, so it can be set whether or not simple mode is on.
void TStatusBar::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageA(handle_, SB_SIMPLE, simplePanel_ ? TRUE : FALSE, 0);
    SendMessageA(handle_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
    UpdateParts();
}

// A negative count becomes 0. Going from 2 to 4 numbers just the new panels, 2 and 3. Resizing may
// move the panels in memory, and owner-drawn parts hold pointers to them, so UpdateParts has to
// follow to send the new addresses.
void TStatusBar::SetPanelCount(int value)
{
    const std::size_t before = panels_.size();
    panels_.resize(static_cast<std::size_t>(std::max(value, 0)));
    for (std::size_t i = before; i < panels_.size(); ++i)
        panels_[i].Index = static_cast<int>(i);
    UpdateParts();
}

// A width moves the right edge of the panels after it too, so all parts are set again; text,
// alignment and style concern one panel. In these setters at() throws for an index out of range.
void TStatusBar::SetPanelWidth(int index, int value)
{
    panels_.at(index).Width = value;
    UpdateParts();
}

void TStatusBar::SetPanelText(int index, const String& value)
{
    panels_.at(index).Text = value;
    UpdatePanel(index);
}

void TStatusBar::SetPanelAlignment(int index, TAlignment value)
{
    panels_.at(index).Alignment = value;
    UpdatePanel(index);
}

void TStatusBar::SetPanelStyle(int index, TStatusPanelStyle value)
{
    panels_.at(index).Style = value;
    UpdatePanel(index);
}

void TStatusBar::SetSimplePanel(bool value)
{
    if (simplePanel_ == value)
        return;
    simplePanel_ = value;
    if (handle_)
        SendMessageA(handle_, SB_SIMPLE, value ? TRUE : FALSE, 0);
}

void TStatusBar::SetSimpleText(const String& value)
{
    simpleText_ = value;
    if (handle_)
        SendMessageA(handle_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

// Negative widths count as 0. The frame change makes Windows ask again with WM_NCCALCSIZE, where
// WndProc takes the border off the client area.
void TStatusBar::SetBorderWidth(int value)
{
    value = std::max(0, value);
    if (borderWidth_ == value)
        return;
    borderWidth_ = value;
    if (handle_)
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TStatusBar::UpdatePanel(int index)
{
    if (!handle_)
        return;
    const TStatusPanel& p = panels_.at(static_cast<std::size_t>(index));
    // An owner-drawn part gets the panel's address in place of a text; the drawing then comes
    // through CN_DRAWITEM.
    if (p.Style == psOwnerDraw) {
        SendMessageA(handle_, SB_SETTEXTA, static_cast<WPARAM>(index) | SBT_OWNERDRAW,
                     reinterpret_cast<LPARAM>(&panels_.at(static_cast<std::size_t>(index))));
        return;
    }
    // The system bar centres what follows one tab and right-aligns what
    // follows two.
    const String text = (p.Alignment == taCenter ? "\t" : p.Alignment == taRightJustify ? "\t\t" : "") + p.Text;
    SendMessageA(handle_, SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

// The window wants right edges, not widths: 50, 80 and 30 become 50, 130 and -1. The -1 lets the
// last part run to the end of the bar, so the last panel's Width has no effect. No panels still
// gives one part over the full width.
void TStatusBar::UpdateParts()
{
    if (!handle_)
        return;
    std::vector<int> edges;
    int x = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        x += panels_[i].Width;
        edges.push_back(i + 1 == panels_.size() ? -1 : x);
    }
    if (edges.empty())
        edges.push_back(-1);
    SendMessageA(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (std::size_t i = 0; i < panels_.size(); ++i)
        UpdatePanel(static_cast<int>(i));
}

void TStatusBar::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CN_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
        const int index = item ? static_cast<int>(item->itemID) : -1;
        // itemID is the number of the part. It is checked against the panels because the event
        // hands out the panel itself.
        if (index >= 0 && index < PanelCount() && OnDrawPanel) {
            // The canvas borrows the notice's DC only for the event; the scope exit lets it go
            // even when the handler throws.
            canvas_->SetHandle(item->hDC);
            TScopeExit release([&] { canvas_->SetHandle(nullptr); });
            const RECT& r = item->rcItem;
            OnDrawPanel(this, Panels(index), TRect(r.left, r.top, r.right, r.bottom));
        }
        message.Result = 1;
        return;
    }
    case WM_NCCALCSIZE:
        TWinControl::WndProc(message);
        if (borderWidth_ > 0) {
            // The structure begins with the window rectangle in both forms of this message. A
            // border of 2 turns 200 by 19 into 196 by 15.
            auto* r = reinterpret_cast<RECT*>(message.LParam);
            InflateRect(r, -borderWidth_, -borderWidth_);
        }
        return;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TStatusBar::Publish(TPublisher& p)
{
    using B = TStatusBar;
    p.Property("SimplePanel", &B::SimplePanel, &B::SetSimplePanel).Default(false);
    p.Property("SimpleText", &B::SimpleText, &B::SetSimpleText);
    p.Property("BorderWidth", &B::BorderWidth, &B::SetBorderWidth).Default(0);
    p.Property("OnDrawPanel", &B::OnDrawPanel);
}

// Tree view ----------------------------------------------------------------------------------
//
// The nodes live in the object (roots_ and each node's children_, in the
// order shown); the window holds one item per node whose lParam is the node,
// made again from the nodes whenever the window is made again.

int TTreeNode::Level() const
{
    // Counts the ancestors, so a root node is at level 0.
    int level = 0;
    for (TTreeNode* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

// Walks the tree in the order shown, whether nodes are expanded or not: first child, else next
// sibling, else the next sibling of the nearest ancestor that has one. For A with children A1 and
// A2, followed by B, the walk is A, A1, A2, B, then null.
TTreeNode* TTreeNode::GetNext() const
{
    if (!children_.empty())
        return children_.front().get();
    for (const TTreeNode* n = this; n; n = n->parent_) {
        const auto& list = n->parent_ ? n->parent_->children_ : n->tree_->roots_;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == n) {
                if (i + 1 < list.size())
                    return list[i + 1].get();
                break;
            }
    }
    return nullptr;
}

// The window knows best while the node has an item, as the user may have opened or closed it.
// expanded_ stands in when there is none.
bool TTreeNode::Expanded() const
{
    if (tree_ && tree_->HandleAllocated() && item_)
        return (SendMessageA(tree_->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item_), TVIS_EXPANDED) &
                TVIS_EXPANDED) != 0;
    return expanded_;
}

void TTreeNode::Expand(bool recurse)
{
    if (tree_ && tree_->HandleAllocated() && item_) {
        // The window asks CanExpand first (TVN_ITEMEXPANDING), which may
        // fill the node.
        SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item_));
        // Read back instead of taken as true, because the handler may refuse or the node may have
        // nothing to show.
        expanded_ = Expanded();
    } else if (!tree_ || tree_->CanExpand(this)) {
        expanded_ = true;
    }
    // Runs by index and asks for the size each time round, since an OnExpanding handler may add
    // children while the loop runs.
    if (recurse)
        for (std::size_t i = 0; i < children_.size(); ++i)
            children_[i]->Expand(true);
}

// Closes the node in the field as well as the window, so that it stays closed when the window is
// made again. With recurse the descendants are closed too and do not come back open with their
// parent.
void TTreeNode::Collapse(bool recurse)
{
    expanded_ = false;
    if (tree_ && tree_->HandleAllocated() && item_ && !children_.empty())
        SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(item_));
    if (recurse)
        for (auto& c : children_)
            c->Collapse(true);
}

// Lets a node without children show its button, so that an OnExpanding handler can fill it when it
// is first opened.
void TTreeNode::SetHasChildren(bool value)
{
    hasChildren_ = value;
    Update();
}

void TTreeNode::SetText(const String& value)
{
    Text = value;
    Update();
}

// Sends the node's present fields to its item; changes to the public fields show after this call.
// Without a window or item nothing is lost, since InsertItem reads the same fields later.
void TTreeNode::Update()
{
    if (!tree_ || !tree_->HandleAllocated() || !item_)
        return;
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    it.hItem = static_cast<HTREEITEM>(item_);
    it.pszText = const_cast<char*>(Text.c_str());
    it.iImage = ImageIndex;
    it.iSelectedImage = SelectedIndex;
    it.cChildren = (hasChildren_ || !children_.empty()) ? 1 : 0;
    // Both image masks are named even when an index is negative, so that a picture shown before is
    // cleared.
    it.stateMask = TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK;
    // In the overlay bits 0 means none, so OverlayIndex 0 goes out as 1. StateIndex goes out as it
    // is, which makes 0 mean no state image.
    it.state = (OverlayIndex >= 0 ? INDEXTOOVERLAYMASK(OverlayIndex + 1) : 0) |
               (StateIndex >= 0 ? INDEXTOSTATEIMAGEMASK(StateIndex) : 0);
    SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void TTreeNode::EditText()
{
    if (tree_ && tree_->HandleAllocated() && item_)
        SendMessageA(tree_->Handle(), TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item_));
}

// Ends whatever label edit the tree has going, not just one on this node; cancel drops the typed
// text.
void TTreeNode::EndEdit(bool cancel)
{
    if (tree_ && tree_->HandleAllocated())
        SendMessageA(tree_->Handle(), TVM_ENDEDITLABELNOW, cancel ? TRUE : FALSE, 0);
}

bool TTreeNode::Selected() const
{
    return tree_ && tree_->Selected() == this;
}

void TTreeNode::MakeVisible()
{
    if (tree_ && tree_->HandleAllocated() && item_)
        SendMessageA(tree_->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item_));
}

// The tree owns the node and frees it here, so neither this object nor its descendants may be used
// afterwards.
void TTreeNode::Delete()
{
    if (tree_)
        tree_->DeleteNode(this);
}

// Sorts the direct children only, the list first and then the items to match. The stable sort
// keeps equal nodes in their old order.
void TTreeNode::CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& compare)
{
    std::stable_sort(children_.begin(), children_.end(),
                     [&](const auto& a, const auto& b) { return compare(a.get(), b.get()) < 0; });
    if (!tree_ || !tree_->HandleAllocated() || !item_)
        return;
    // The window sorts its items by the order of the node list.
    std::map<const TTreeNode*, int> rank;
    // The window compares ranks and does not call compare again, so both orders agree. If C, A, B
    // is sorted to A, B, C, the ranks are 0, 1, 2, and A against C gives 0 - 2, so A goes first.
    for (std::size_t i = 0; i < children_.size(); ++i)
        rank[children_[i].get()] = static_cast<int>(i);
    TVSORTCB sort{};
    sort.hParent = static_cast<HTREEITEM>(item_);
    sort.lParam = reinterpret_cast<LPARAM>(&rank);
    // Without captures the lambda converts to the plain function pointer the structure needs, and
    // the map reaches it through lParam. The map can be a local, since SendMessage returns after
    // the sort is done.
    sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM data) -> int {
        auto& r = *reinterpret_cast<std::map<const TTreeNode*, int>*>(data);
        return r[reinterpret_cast<const TTreeNode*>(a)] - r[reinterpret_cast<const TTreeNode*>(b)];
    };
    SendMessageA(tree_->Handle(), TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

TRect TTreeNode::DisplayRect(bool textOnly) const
{
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it fills. When
    // it fails, as for an item that is not visible, the rectangle is emptied so the handle is not
    // taken for a coordinate.
    RECT r{};
    if (tree_ && tree_->HandleAllocated() && item_) {
        *reinterpret_cast<HTREEITEM*>(&r) = static_cast<HTREEITEM>(item_);
        if (!SendMessageA(tree_->Handle(), TVM_GETITEMRECT, textOnly ? TRUE : FALSE, reinterpret_cast<LPARAM>(&r)))
            r = RECT{};
    }
    return Rect(r.left, r.top, r.right, r.bottom);
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), canvas_(new TCanvas)
{
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
}

TTreeView::~TTreeView()
{
    DestroyHandle(); // no custom draw reaches a canvas that is gone
    delete canvas_;
}

// The custom-draw notifications of the nodes become the events, with the
// canvas over the window's DC: before a node is drawn (both events) and,
// for the advanced one, after it.
void TTreeView::CustomDraw(TMessage& message)
{
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(message.LParam);
    message.Result = CDRF_DODEFAULT;
    if (!OnCustomDrawItem && !OnAdvancedCustomDrawItem)
        return;
    const DWORD stage = cd->nmcd.dwDrawStage;
    // Asks for a notice per item; without this answer the stages handled below would not come.
    if (stage == CDDS_PREPAINT) {
        message.Result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (stage != CDDS_ITEMPREPAINT && stage != CDDS_ITEMPOSTPAINT)
        return;
    auto* node = reinterpret_cast<TTreeNode*>(cd->nmcd.lItemlParam); // every item carries its node
    if (!node)
        return;
    const TCustomDrawState state = CustomDrawStateOf(cd->nmcd.uItemState);
    // The canvas starts from the control's own font and colour for each node, so changes made for
    // the previous node do not carry over and the comparison below sees only what this handler
    // did.
    canvas_->SetHandle(cd->nmcd.hdc);
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetColor(Color());
    bool defaultDraw = true, paintImages = true;
    if (stage == CDDS_ITEMPREPAINT) {
        if (OnCustomDrawItem)
            OnCustomDrawItem(this, node, state, defaultDraw);
        // The advanced event is skipped if the simple one has already taken over the drawing.
        if (defaultDraw && OnAdvancedCustomDrawItem)
            OnAdvancedCustomDrawItem(this, node, state, cdPrePaint, paintImages, defaultDraw);
        if (!defaultDraw) {
            message.Result = CDRF_SKIPDEFAULT;
        } else {
            // A colour the handler gave the canvas is the node's.
            if (canvas_->Font()->Color() != Font()->Color() || canvas_->Brush()->Color() != Color()) {
                // Both colours are handed over even if the handler changed one; the other is then
                // the control's own.
                cd->clrText = static_cast<COLORREF>(ColorToRGB(canvas_->Font()->Color()));
                cd->clrTextBk = static_cast<COLORREF>(ColorToRGB(canvas_->Brush()->Color()));
                message.Result |= CDRF_NEWFONT;
            }
            if (OnAdvancedCustomDrawItem)
                message.Result |= CDRF_NOTIFYPOSTPAINT;
        }
    } else if (OnAdvancedCustomDrawItem) {
        OnAdvancedCustomDrawItem(this, node, state, cdPostPaint, paintImages, defaultDraw);
    }
    // The DC belongs to the notice and must not be kept after it.
    canvas_->SetHandle(nullptr);
}

void TTreeView::CreateParams(TCreateParams& params)
{
    InitBarClasses();
    TWinControl::CreateParams(params);
    CreateSubClass(params, WC_TREEVIEWA);
    params.Style |= TVS_HASBUTTONS | TVS_HASLINES;
    if (showRoot_)
        params.Style |= TVS_LINESATROOT;
    if (!hideSelection_)
        params.Style |= TVS_SHOWSELALWAYS;
    if (!readOnly_)
        params.Style |= TVS_EDITLABELS;
}

// Rebuilds the window's content from the nodes. AllNodes lists a parent before its children, which
// InsertItem needs, because a child is hung under its parent's item.
void TTreeView::CreateWnd()
{
    TWinControl::CreateWnd();
    if (images_)
        SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
    if (stateImages_)
        SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(stateImages_));
    SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(indent_), 0);
    for (TTreeNode* n : AllNodes())
        InsertItem(n);
    // A second pass, as an item can be expanded only once its children are in. The list is a
    // snapshot, so nodes added by an OnExpanding handler do not disturb the loop.
    for (TTreeNode* n : AllNodes())
        if (n->expanded_ && !n->children_.empty())
            SendMessageA(handle_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(n->item_));
    if (selected_)
        SetSelected(selected_);
}

// Selection and expansion are read first, while the items can still be asked. Clearing item_
// afterwards sends the node methods back to their fields, which CreateWnd uses for the next
// window.
void TTreeView::DestroyWnd()
{
    selected_ = Selected();
    for (TTreeNode* n : AllNodes())
        n->expanded_ = n->Expanded();
    // The items go with the window; the nodes stay.
    clearing_ = true;
    TWinControl::DestroyWnd();
    clearing_ = false;
    for (TTreeNode* n : AllNodes())
        n->item_ = nullptr;
}

// The style can be changed on the living window, so the items need not be built again. The bit is
// the opposite of the property: read-only means no TVS_EDITLABELS.
void TTreeView::SetReadOnly(bool value)
{
    if (value == readOnly_)
        return;
    readOnly_ = value;
    if (handle_)
        SetWindowLongPtrA(handle_, GWL_STYLE, (GetWindowLongPtrA(handle_, GWL_STYLE) & ~TVS_EDITLABELS) |
                                                  (value ? 0 : TVS_EDITLABELS));
}

void TTreeView::SetShowRoot(bool value)
{
    if (value == showRoot_)
        return;
    showRoot_ = value;
    if (handle_)
        SetWindowLongPtrA(handle_, GWL_STYLE, (GetWindowLongPtrA(handle_, GWL_STYLE) & ~TVS_LINESATROOT) |
                                                  (value ? TVS_LINESATROOT : 0));
}

void TTreeView::SetIndent(int value)
{
    indent_ = value;
    if (handle_)
        SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(value), 0);
}

// The value is handed to the window as an image list handle and kept for CreateWnd; nothing here
// frees it.
void TTreeView::SetImages(void* value)
{
    images_ = value;
    if (handle_)
        SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(value));
}

void TTreeView::SetStateImages(void* value)
{
    stateImages_ = value;
    if (handle_)
        SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(value));
}

// The handler answers by writing the node's ImageIndex, which WndProc then copies into the reply
// to the window.
void TTreeView::GetImageIndex(TTreeNode* node)
{
    if (OnGetImageIndex)
        OnGetImageIndex(this, node);
}

void TTreeView::GetSelectedIndex(TTreeNode* node)
{
    if (OnGetSelectedIndex)
        OnGetSelectedIndex(this, node);
}

bool TTreeView::IsEditing() const
{
    return handle_ && SendMessageA(handle_, TVM_GETEDITCONTROL, 0, 0) != 0;
}

// Takes client coordinates. The indent, the expand button and the space right of the label do not
// count as the node and give null.
TTreeNode* TTreeView::GetNodeAt(int x, int y) const
{
    if (!handle_)
        return nullptr;
    TVHITTESTINFO hit{};
    hit.pt = {x, y};
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    return (item && (hit.flags & TVHT_ONITEM)) ? NodeOf(item) : nullptr;
}

// Makes the window item for a node that is already in its list. Without a window it does nothing,
// and CreateWnd adds the item later. The parent must have its item by then; a null after means
// last.
void TTreeView::InsertItem(TTreeNode* node, void* after)
{
    if (!handle_)
        return;
    TVINSERTSTRUCTA ins{};
    ins.hParent = node->parent_ ? static_cast<HTREEITEM>(node->parent_->item_) : TVI_ROOT;
    ins.hInsertAfter = after ? static_cast<HTREEITEM>(after) : TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    ins.item.pszText = const_cast<char*>(node->Text.c_str());
    ins.item.lParam = reinterpret_cast<LPARAM>(node);
    ins.item.iImage = node->ImageIndex;
    ins.item.iSelectedImage = node->SelectedIndex;
    ins.item.cChildren = (node->hasChildren_ || !node->children_.empty()) ? 1 : 0;
    ins.item.stateMask = TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK;
    ins.item.state = (node->OverlayIndex >= 0 ? INDEXTOOVERLAYMASK(node->OverlayIndex + 1) : 0) |
                     (node->StateIndex >= 0 ? INDEXTOSTATEIMAGEMASK(node->StateIndex) : 0);
    node->item_ = reinterpret_cast<void*>(SendMessageA(handle_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    // A parent that got its first child shows its button.
    if (node->parent_ && node->parent_->children_.size() == 1)
        node->parent_->Update();
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const String& text)
{
    return AddChild(parent, text, nullptr);
}

// Appends a node owned by the tree and returns a plain pointer, valid until the node is deleted.
// init runs before the item is made, so the window gets the finished text and images at once, but
// the node already has its tree and parent.
TTreeNode* TTreeView::AddChild(TTreeNode* parent, const String& text, const std::function<void(TTreeNode&)>& init)
{
    auto node = std::make_unique<TTreeNode>();
    node->Text = text;
    node->tree_ = this;
    node->parent_ = parent;
    TTreeNode* result = node.get();
    (parent ? parent->children_ : roots_).push_back(std::move(node));
    if (init) {
        // A node whose init fails goes as any node goes: its Delete
        // notification frees what init gave it.
        TScopeExit deleteOnError([this, result] { DeleteNode(result); });
        init(*result);
        deleteOnError.Dismiss();
    }
    InsertItem(result);
    return result;
}

// The list that owns the node, so erasing from it frees the node.
std::vector<std::unique_ptr<TTreeNode>>& TTreeView::Siblings(TTreeNode* node)
{
    return node->parent_ ? node->parent_->children_ : roots_;
}

// Puts the new node before sibling, or last among the roots when there is none.
TTreeNode* TTreeView::Insert(TTreeNode* sibling, const String& text)
{
    if (!sibling)
        return AddChild(nullptr, text);
    auto node = std::make_unique<TTreeNode>();
    node->Text = text;
    node->tree_ = this;
    node->parent_ = sibling->parent_;
    TTreeNode* result = node.get();
    auto& list = Siblings(sibling);
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& n) { return n.get() == sibling; });
    // The window inserts after an item, so the one before sibling is looked up: before C in A, B,
    // C that is B, and before A it is TVI_FIRST. This comes ahead of the insertion, which makes
    // the iterator invalid.
    void* after = at == list.begin() ? TVI_FIRST : (*(at - 1))->item_;
    list.insert(at, std::move(node));
    InsertItem(result, after);
    return result;
}

// Children are reported before their parent, and nothing is freed yet, so a handler can still
// follow the links of the node it gets.
void TTreeView::NotifyDeletion(TTreeNode* node)
{
    for (auto& c : node->children_)
        NotifyDeletion(c.get());
    Delete(node);
}

// Works in a fixed order: report the deletions, forget a selection inside the subtree, remove the
// window item, then free the nodes. The item goes before its node because the notices sent
// meanwhile read node pointers out of the items.
void TTreeView::DeleteNode(TTreeNode* node)
{
    NotifyDeletion(node);
    // The list grows while it is walked until it holds the whole subtree; an index is used because
    // push_back may move the elements.
    std::vector<TTreeNode*> gone{node};
    for (std::size_t i = 0; i < gone.size(); ++i)
        for (auto& c : gone[i]->children_)
            gone.push_back(c.get());
    if (std::find(gone.begin(), gone.end(), selected_) != gone.end())
        selected_ = nullptr;
    if (handle_ && node->item_)
        SendMessageA(handle_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->item_));
    TTreeNode* parent = node->parent_;
    auto& list = Siblings(node);
    list.erase(std::find_if(list.begin(), list.end(), [&](const auto& n) { return n.get() == node; }));
    // A parent that lost its last child loses its button, unless SetHasChildren asked for one.
    if (parent && parent->children_.empty())
        parent->Update();
}

// Reports all nodes while they are still alive, then empties the window, then frees them.
// clearing_ keeps selection changes caused by the vanishing items from reaching OnChanging and
// OnChange.
void TTreeView::Clear()
{
    for (auto& n : roots_)
        NotifyDeletion(n.get());
    if (handle_) {
        clearing_ = true;
        SendMessageA(handle_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        clearing_ = false;
    }
    roots_.clear();
    selected_ = nullptr;
}

// Gives parents before their children, in the order shown, as a copy of pointers: adding nodes
// while going through it does no harm, deleting them leaves stale entries.
std::vector<TTreeNode*> TTreeView::AllNodes() const
{
    std::vector<TTreeNode*> out;
    std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> walk = [&](const auto& list) {
        for (auto& n : list) {
            out.push_back(n.get());
            walk(n->children_);
        }
    };
    walk(roots_);
    return out;
}

// Calls may be nested; the outermost one stops the drawing, and the matching EndUpdate starts it
// again and repaints, as changes made in between were not drawn. Each call needs its EndUpdate.
void TTreeView::BeginUpdate()
{
    if (updateCount_++ == 0 && handle_)
        SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
}

void TTreeView::EndUpdate()
{
    if (--updateCount_ == 0 && handle_) {
        SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(handle_, nullptr, TRUE);
    }
}

// By index for the same reason as in Expand: a handler may add roots meanwhile.
void TTreeView::FullExpand()
{
    for (std::size_t i = 0; i < roots_.size(); ++i)
        roots_[i]->Expand(true);
}

void TTreeView::FullCollapse()
{
    for (auto& n : roots_)
        n->Collapse(true);
}

// Null for a null item, without a window, or when the window does not know the item.
TTreeNode* TTreeView::NodeOf(void* item) const
{
    if (!item || !handle_)
        return nullptr;
    // Every item carries its node.
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = static_cast<HTREEITEM>(item);
    if (!SendMessageA(handle_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)))
        return nullptr;
    return reinterpret_cast<TTreeNode*>(it.lParam);
}

// With a window the answer comes from there, so selected_ may lag behind the user's clicks until
// DestroyWnd refreshes it.
TTreeNode* TTreeView::Selected() const
{
    if (!handle_)
        return selected_;
    return NodeOf(reinterpret_cast<void*>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

// Null clears the selection. With a window the change sends the same notices as a click, so
// OnChanging and OnChange can run from here.
void TTreeView::SetSelected(TTreeNode* node)
{
    selected_ = node;
    if (handle_)
        SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node ? node->item_ : nullptr));
}

TTreeNode* TTreeView::TopItem() const
{
    if (!handle_)
        return GetFirstNode();
    return NodeOf(reinterpret_cast<void*>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TTreeView::SetTopItem(TTreeNode* node)
{
    if (handle_ && node)
        SendMessageA(handle_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(node->item_));
}

// Without a handler the change is allowed; CanExpand works the same way.
bool TTreeView::CanChange(TTreeNode* node)
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, node, allow);
    return allow;
}

void TTreeView::Change(TTreeNode* node)
{
    if (OnChange)
        OnChange(this, node);
}

bool TTreeView::CanExpand(TTreeNode* node)
{
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, node, allow);
    return allow;
}

void TTreeView::Delete(TTreeNode* node)
{
    if (OnDeletion)
        OnDeletion(this, node);
}

// The handler may alter text, and the node keeps what it leaves there. True tells WndProc that the
// edit is accepted.
bool TTreeView::Edit(TTreeNode* node, String& text)
{
    if (OnEdited)
        OnEdited(this, node, text);
    node->Text = text;
    return true;
}

// Leaves handled as false, so both callers in WndProc go on to the usual context menu handling.
void TTreeView::DoContextPopup(TPoint, bool&) {}

void TTreeView::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_TIMER:
        if (message.WParam == ChangeTimerId) {
            // A window timer repeats, so it is stopped before the handler runs. The event names
            // the node selected by now, not the one that started the timer.
            KillTimer(handle_, ChangeTimerId);
            Change(Selected());
            return;
        }
        break;
    case CN_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(message.LParam);
        switch (hdr->code) {
        case NM_CUSTOMDRAW:
            CustomDraw(message);
            return;
        case NM_CLICK: {
            // The click selects before it is reported: let the tree take the
            // node under the mouse first.
            TVHITTESTINFO hit{};
            // The position is in screen coordinates, packed in two words. The casts to short keep
            // the sign on monitors left of or above the main one: 65436 is read as -100.
            DWORD pos = GetMessagePos();
            hit.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
            ::ScreenToClient(handle_, &hit.pt);
            if (HTREEITEM item = reinterpret_cast<HTREEITEM>(
                    SendMessageA(handle_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))))
                if (hit.flags & TVHT_ONITEM)
                    SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            // Comes after the selection, so an OnClick handler finds the clicked node in
            // Selected().
            Click();
            message.Result = 0;
            return;
        }
        case NM_RCLICK: {
            DWORD pos = GetMessagePos();
            POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
            ::ScreenToClient(handle_, &pt);
            // The node is selected before the popup hook runs, so a menu can act on Selected().
            if (rightClickSelect_)
                if (TTreeNode* node = GetNodeAt(pt.x, pt.y))
                    SetSelected(node);
            bool handled = false;
            DoContextPopup(Point(pt.x, pt.y), handled);
            // Unhandled, the window goes on to WM_CONTEXTMENU.
            message.Result = handled ? 1 : 0;
            return;
        }
        case TVN_SELCHANGINGA:
        case TVN_SELCHANGINGW: {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(message.LParam);
            // 1 refuses the change. While the items are being cleared the handler is not asked.
            message.Result = (!clearing_ && !CanChange(NodeOf(nm->itemNew.hItem))) ? 1 : 0;
            return;
        }
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW:
            if (!clearing_) {
                auto* nm = reinterpret_cast<NMTREEVIEWA*>(message.LParam);
                // Setting the timer again restarts it: with a delay of 250, changes 100 ms apart
                // give one OnChange, 250 ms after the last.
                if (changeDelay_ > 0)
                    SetTimer(handle_, ChangeTimerId, static_cast<UINT>(changeDelay_), nullptr);
                else
                    Change(NodeOf(nm->itemNew.hItem));
            }
            message.Result = 0;
            return;
        case TVN_ITEMEXPANDINGA:
        case TVN_ITEMEXPANDINGW: {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(message.LParam);
            message.Result = 0;
            // Only opening is asked about; closing always goes through. 1 keeps the node closed.
            if (nm->action & TVE_EXPAND)
                if (TTreeNode* node = NodeOf(nm->itemNew.hItem))
                    message.Result = CanExpand(node) ? 0 : 1;
            return;
        }
        case TVN_GETDISPINFOA:
        case TVN_GETDISPINFOW: {
            // Only images are asked for (texts are given with the items);
            // both structures share the layout of the image fields.
            auto* di = reinterpret_cast<NMTVDISPINFOA*>(message.LParam);
            message.Result = 0;
            if (!(di->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)))
                return;
            if (TTreeNode* node = NodeOf(di->item.hItem)) {
                GetImageIndex(node);
                if (di->item.mask & TVIF_SELECTEDIMAGE)
                    GetSelectedIndex(node);
                di->item.iImage = node->ImageIndex;
                di->item.iSelectedImage = node->SelectedIndex;
                // TVIF_DI_SETITEM makes the window store the answer and stop asking. It is left
                // out while the node still has the callback value, so the next drawing asks again.
                if (node->ImageIndex != I_IMAGECALLBACK)
                    di->item.mask |= TVIF_DI_SETITEM;
            }
            return;
        }
        case TVN_BEGINLABELEDITA:
        case TVN_BEGINLABELEDITW:
            // 1 stops the edit before the edit box opens, also when it was started by EditText.
            message.Result = readOnly_ ? 1 : 0;
            return;
        case TVN_ENDLABELEDITA: {
            auto* nm = reinterpret_cast<NMTVDISPINFOA*>(message.LParam);
            message.Result = 0;
            // A null text means the edit was cancelled; the node is left alone and the answer
            // stays 0.
            if (nm->item.pszText)
                if (TTreeNode* node = NodeOf(nm->item.hItem)) {
                    String text = nm->item.pszText;
                    message.Result = Edit(node, text) ? 1 : 0;
                }
            return;
        }
        default:
            break;
        }
        break;
    }
    case WM_CONTEXTMENU:
        // An LParam of -1 means the menu was asked for by keyboard, so there is no mouse position.
        // The popup goes below the selected node's label, or to the middle of the control if none
        // is selected: 60, 48 at the starting size of 121 by 97.
        if (message.LParam == -1) {
            bool handled = false;
            TPoint p{width_ / 2, height_ / 2};
            if (TTreeNode* node = Selected()) {
                TRect r = node->DisplayRect(true);
                p = Point(r.Left, r.Bottom);
            }
            DoContextPopup(p, handled);
            if (handled)
                return;
        }
        break;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TTreeView::Publish(TPublisher& p)
{
    using T = TTreeView;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("HideSelection", &T::HideSelection, &T::SetHideSelection).Default(true);
    p.Property("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(true);
    p.Property("ShowRoot", &T::ShowRoot, &T::SetShowRoot).Default(true);
    p.Property("Indent", &T::Indent, &T::SetIndent).Default(19);
    p.Property("RightClickSelect", &T::RightClickSelect, &T::SetRightClickSelect).Default(false);
    p.Property("ChangeDelay", &T::ChangeDelay, &T::SetChangeDelay).Default(0);
    p.Property("OnChanging", &T::OnChanging);
    p.Property("OnChange", &T::OnChange);
    p.Property("OnExpanding", &T::OnExpanding);
    p.Property("OnDeletion", &T::OnDeletion);
    p.Property("OnEdited", &T::OnEdited);
    p.Property("OnCustomDrawItem", &T::OnCustomDrawItem);
    p.Property("OnAdvancedCustomDrawItem", &T::OnAdvancedCustomDrawItem);
    p.Property("OnGetImageIndex", &T::OnGetImageIndex);
    p.Property("OnGetSelectedIndex", &T::OnGetSelectedIndex);
}
