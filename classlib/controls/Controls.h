#pragma once
// Controls: the visual component base classes.
//
// Every message a control gets goes through WindowProc, a replaceable method
// that starts out as the control's virtual WndProc; a hook saves the old
// value, puts its own method in and calls the saved one for what it does not
// handle. WndProc handles what the class needs and passes the rest down to
// DefaultHandler, which for a windowed control is the window class's own
// procedure (DefWindowProc, or BUTTON/EDIT/... for the standard controls).
//
// A windowed control's window is made on first use of Handle() and can be
// destroyed and made again (RecreateWnd); the control keeps the state the
// window held in between. Notifications a parent receives for a child window
// (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*, WM_DRAWITEM...) are reflected to the
// child control as CN_BASE + message.
#include <vector>

#include "classlib/core/Component.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "Messages.h"

class TFont;
class TCanvas;
class TPopupMenu;
class TBasicAction;
class TControlActionLink;
class TControl;
class TWinControl;
class TCustomForm;

XMLT_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
XMLT_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
XMLT_SET(TAnchors, TAnchorKind)
XMLT_ENUM(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)

XMLT_ENUM(TControlStyleItem, csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed,
          csSetCaption, csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable,
          csNoStdEvents, csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint,
          csParentBackground)
XMLT_SET(TControlStyle, TControlStyleItem)

XMLT_ENUM(TControlStateItem, csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing,
          csCreating, csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking)
XMLT_SET(TControlState, TControlStateItem)

XMLT_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)
XMLT_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
XMLT_SET(TShiftState, TShiftStateItem)

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

using TMouseEvent = TMethod<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TMethod<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TMethod<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TMethod<void(TObject* Sender, char& Key)>;
// Asked before a control takes a new size: the handler may change the size
// or refuse it (Resize false).
using TCanResizeEvent = TMethod<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

// Dragging a control with the mouse: dmAutomatic starts a drag when the
// left button goes down on it; dkDock drops it into a dock site instead of
// handing it to the target's OnDragDrop.
XMLT_ENUM(TDragMode, dmManual, dmAutomatic)
XMLT_ENUM(TDragKind, dkDrag, dkDock)
XMLT_ENUM(TDragState, dsDragEnter, dsDragLeave, dsDragMove)
// Asked of the control under the mouse while a drag goes on: Accept says
// whether a drop there would be taken (it starts true when the control
// has the handler).
using TDragOverEvent = TMethod<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TMethod<void(TObject* Sender, TObject* Source, int X, int Y)>;
// The drag (or dock) is over: Target is the control that took the drop,
// nil when it was cancelled or dropped where nothing accepts.
using TEndDragEvent = TMethod<void(TObject* Sender, TObject* Target, int X, int Y)>;
// A dock site's say on a control dragged over it: the screen area in which
// it takes the control (its own bounds to start with) and whether it does.
using TGetSiteInfoEvent = TMethod<void(TObject* Sender, TControl* DockClient, TRect& InfluenceRect, TPoint MousePos,
                                       bool& CanDock)>;
// A control docked in the site is about to leave it for NewTarget; Allow
// false keeps it where it is.
using TUnDockEvent = TMethod<void(TObject* Sender, TControl* Client, TWinControl* NewTarget, bool& Allow)>;

// The smallest and largest size a control may take; 0 is no limit.
class TSizeConstraints : public TPersistent {
    XMLT_CLASS(TSizeConstraints, TPersistent)

    TSizeConstraints() = default;
    int MaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int value) { Set(maxHeight_, value); }
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int value) { Set(maxWidth_, value); }
    int MinHeight() const { return minHeight_; }
    void SetMinHeight(int value) { Set(minHeight_, value); }
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int value) { Set(minWidth_, value); }
    // Width and height brought within the limits.
    void Apply(int& width, int& height) const;
    void Assign(TPersistent* source) override;

    TNotifyEvent OnChange;

    XMLT_PUBLISHED;

private:
    void Set(int& field, int value);
    int maxHeight_ = 0, maxWidth_ = 0, minHeight_ = 0, minWidth_ = 0;
};

// The shift state of a key message (keyboard state now) and of a mouse
// message's WParam.
TShiftState KeyboardStateToShiftState();
TShiftState KeysToShiftState(NativeUInt keys);

class TControl : public TComponent {
    XMLT_CLASS(TControl, TComponent)

    explicit TControl(TComponent* owner);
    ~TControl() override;

    // --- messages ----------------------------------------------------------
    const TWndMethod& WindowProc() const { return windowProc_; }
    void SetWindowProc(const TWndMethod& value) { windowProc_ = value; }
    // Sends a message straight to WindowProc and returns its result.
    NativeInt Perform(Cardinal msg, NativeUInt wParam, NativeInt lParam);
    virtual void WndProc(TMessage& message);
    // What happens to a message nobody handled.
    virtual void DefaultHandler(TMessage& message);

    // --- placement ---------------------------------------------------------
    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    virtual void SetBounds(int left, int top, int width, int height);
    // OnCanResize's say on a new size: false keeps the old one; the handler
    // may also change width and height.
    virtual bool CanResize(int& width, int& height);
    virtual int ClientWidth() const { return ClientRect().Right; }
    virtual int ClientHeight() const { return ClientRect().Bottom; }
    void SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
    void SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }
    virtual TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors value) { anchors_ = value; }

    // --- state -------------------------------------------------------------
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to a top-level window showing too.
    virtual bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);
    String Caption() const { return GetText(); }
    void SetCaption(const String& value) { SetText(value); }
    String Text() const { return GetText(); }
    void SetText(const String& value);
    TFont* Font() const { return font_; }
    void SetFont(TFont* value);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    const String& Hint() const { return hint_; }
    void SetHint(const String& value) { hint_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool value);
    // Reading order and alignment: the parent's while ParentBiDiMode is on.
    TBiDiMode BiDiMode() const;
    void SetBiDiMode(TBiDiMode value);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value) { parentBiDiMode_ = value; }
    // The control lays itself out from the right.
    bool UseRightToLeftAlignment() const { return BiDiMode() == bdRightToLeft; }
    // The text reads right to left.
    bool UseRightToLeftReading() const { return BiDiMode() != bdLeftToRight; }
    // DrawText flags adjusted for the reading order: left and right swap
    // under right-to-left alignment, right-to-left reading is added.
    unsigned DrawTextBiDiModeFlags(unsigned flags) const;
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* value);
    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle value) { controlStyle_ = value; }
    TControlState ControlState() const { return controlState_; }
    void SetControlState(TControlState value) { controlState_ = value; }

    // --- painting ----------------------------------------------------------
    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // --- streaming ---------------------------------------------------------
    // A control read from a form text takes the enclosing control as parent.
    virtual void SetParentComponent(TComponent* value);
    virtual TComponent* GetParentComponent() const;
    virtual bool HasParent() const { return true; }

    // Runs the linked action, or OnClick when it is a handler of its own.
    virtual void Click();

    // The action the control follows (nil for none): assigning one makes
    // the control take what the action shows at once (while loading, only
    // what is still at its default) and again at every change.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* value);
    TControlActionLink* ActionLink() const { return actionLink_; }

    // --- dragging and docking ----------------------------------------------
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode value) { dragMode_ = value; }
    TDragKind DragKind() const { return dragKind_; }
    void SetDragKind(TDragKind value) { dragKind_ = value; }
    // The cursor over a control that accepts the drop.
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(TCursor value) { dragCursor_ = value; }
    TSizeConstraints* Constraints() const { return constraints_; }
    void SetConstraints(TSizeConstraints* value);
    // Drags the control with the mouse until the left button comes up
    // (drop) or Esc or the right button cancels. Not immediate: the drag
    // starts once the mouse has moved threshold pixels with the button down.
    void BeginDrag(bool immediate, int threshold = 5);
    bool Dragging() const { return dragging_; }
    // Whether a drop of source at (x, y) would be taken: OnDragOver's say.
    virtual bool DragOver(TObject* source, int x, int y, TDragState state);
    virtual void DragDrop(TObject* source, int x, int y);
    // Makes the control a child of the dock site at its client point.
    void ManualDock(TWinControl* site, int x, int y);

    TNotifyEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TNotifyEvent OnStartDock;
    TEndDragEvent OnEndDock;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TCanResizeEvent OnCanResize;

    XMLT_PUBLISHED;

protected:
    virtual String GetText() const { return text_; }
    virtual void SetTextValue(const String& value);
    virtual void SetClientSize(int width, int height);
    // Called after the bounds changed (by code or by the window).
    virtual void Resize();
    void UpdateBoundsFromWindow(int left, int top, int width, int height);
    virtual void FontChanged(TObject* sender);
    virtual void VisibleChanging() {}
    // Resolved font and colour when taken from the parent.
    void InheritParentLook();
    void RequestAlign();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    void Notification(TComponent* component, TOperation operation) override;
    // The action sender changed: the control takes its caption, enabled
    // state, hint, visibility and click handler; with checkDefaults only
    // those still at their defaults. Descendants take more of it.
    virtual void ActionChange(TObject* sender, bool checkDefaults);

    String text_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

private:
    friend class TWinControl;
    friend class TControlActionLink;
    void HandleMouse(TMessage& message);
    void HandleSetCursor(TMessage& message);
    void ConstraintsChanged(TObject*);

    TWinControl* parent_ = nullptr;
    TWndMethod windowProc_;
    TAlign align_ = alNone;
    TAnchors anchors_ = TAnchors{akLeft, akTop};
    bool visible_ = true;
    bool enabled_ = true;
    TFont* font_ = nullptr;
    bool parentFont_ = true;
    TColor color_ = clWindow;
    bool parentColor_ = false;
    String hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    TControlActionLink* actionLink_ = nullptr; // owned
    TControlStyle controlStyle_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState controlState_;
    bool mouseInside_ = false;
    TDragMode dragMode_ = dmManual;
    TDragKind dragKind_ = dkDrag;
    TCursor dragCursor_ = crDrag;
    TSizeConstraints* constraints_;
    bool dragging_ = false;
};

// Window creation parameters a class adjusts in CreateParams before its
// window is made. WinClassName names the window class registered for the
// control; WindowClassStyle, Cursor and Background go into that class.
struct TCreateParams {
    String Caption;
    Cardinal Style = 0;
    Cardinal ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    void* Param = nullptr;
    Cardinal WindowClassStyle = 0;
    void* DefWndProc = nullptr; // the procedure the registered class hands unhandled messages to
    void* CursorHandle = nullptr;
    void* Background = nullptr;
    int WindowExtra = 0; // bytes the class keeps per window (a system class's own)
    String WinClassName;
    bool MenuBar = false; // the window will have a menu bar (client size sums)
};

class TWinControl : public TControl {
    XMLT_CLASS(TWinControl, TControl)

    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The window, made now when there is none.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded();
    // Moves a child to the given place of Controls (and of the window
    // order: later children lie above earlier ones).
    void SetChildOrder(TControl* child, int order);
    // A window of another program or library to live in when there is no
    // parent control.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND value);
    void RecreateWnd();
    void DestroyHandle();
    // Between the two (nested) the children are not realigned; enabling
    // the last time realigns them once.
    void DisableAlign() { ++alignLevel_; }
    void EnableAlign();

    // Child controls, windowed or not, in z-order from the bottom.
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    TControl* FindChildControl(const String& name) const;
    // Sends the message to every child until one gives a non-zero result.
    void Broadcast(TMessage& message);
    // Mirrors the children's places left to right (for right-to-left
    // alignment): left and right alignment and anchors swap, the others
    // move to the mirrored place; with AllLevels their children as well.
    void FlipChildren(bool allLevels);

    // A control dragged with DragKind dkDock may be dropped in here.
    bool DockSite() const { return dockSite_; }
    void SetDockSite(bool value) { dockSite_ = value; }
    // Where and whether the site takes a control dragged to the screen
    // point: its screen bounds, then OnGetSiteInfo's say.
    virtual void GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock);
    // Whether a control docked here may leave for newTarget (OnUnDock).
    virtual bool DoUnDock(TWinControl* newTarget, TControl* client);

    // --- focus -------------------------------------------------------------
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    int TabOrder() const;
    void SetTabOrder(int value);
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    // Windowed children by tab order.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // The next control after Current that can take the focus, in tab order
    // through the whole tree; wraps around.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

    // The control is drawn sunken in three dimensions (its class says what
    // that changes); with ParentCtl3D it follows its parent. A change is
    // told to the control (CM_CTL3DCHANGED) and its children
    // (CM_PARENTCTL3DCHANGED).
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool value);

    bool Showing() const override;
    void SetBounds(int left, int top, int width, int height) override;
    TRect ClientRect() const override;
    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    void WndProc(TMessage& message) override;
    void DefaultHandler(TMessage& message) override;
    // The procedure DefaultHandler passes messages on to. Code that makes
    // the window by another road (a Unicode window, a trap between the
    // window and the control) sets it after CreateWnd has.
    void* DefWndProc() const { return defWndProc_; }
    void SetDefWndProc(void* proc) { defWndProc_ = proc; }
    // The window went by another hand, without its last messages reaching
    // the control: the control lets go of the handle.
    void ForgetHandle();

    // Paints the graphic children on DC (the window's DC for this control).
    void PaintControls(HDC dc, TControl* first);
    // A brush (HBRUSH) of what the parent shows behind the control, its
    // background painted at the control's place: the answer to the colour
    // questions of a control that lets its parent be seen behind it
    // (csParentBackground). The control owns it; it is good until the next
    // call.
    void* ParentBackgroundBrush();


    void GetChildren(std::vector<TComponent*>& children, TComponent* root) const;
    // The writer's view: the controls inside this one that root owns.
    void GetChildren(TGetChildProc proc, TComponent* root) override;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TGetSiteInfoEvent OnGetSiteInfo;
    TUnDockEvent OnUnDock;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    XMLT_PUBLISHED;

protected:
    virtual void CreateParams(TCreateParams& params);
    // Registers the class if needed and makes the window.
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& params);
    // Saves what the window holds and destroys it.
    virtual void DestroyWnd();
    virtual void DestroyWindowHandle();
    // Takes the window's text back before the window goes.
    void KeepWindowText();
    // Makes the class a copy of a system class (BUTTON, EDIT...) whose
    // procedure becomes the default handler.
    void CreateSubClass(TCreateParams& params, const char* systemClassName);
    virtual void CreateHandle();
    // Paints the control itself; after it the graphic children are painted.
    virtual void PaintWindow(HDC dc);
    void PaintHandler(TMessage& message);
    virtual void AlignControls(TControl* control, TRect& rect);
    // A child placed by hand (no Align) moved or changed size.
    virtual void ChildBoundsChanged(TControl*) {}
    void Realign();
    String GetText() const override;
    void SetTextValue(const String& value) override;
    void SetClientSize(int width, int height) override;
    // The key routines. Every key message of the control's window comes
    // here, with Alt or without (WM_KEYDOWN and WM_SYSKEYDOWN alike, and
    // so their up and character pairs), and they raise the events. A
    // control that takes keys of its own overrides them and calls the
    // inherited one; a key set to 0 is taken and reaches no one else.
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(char& key);
    // A typed character: the form's preview first, then KeyPress. True
    // when the character was taken.
    bool DoKeyPress(char& key);
    // The focus came to this control (or a system window inside it): it
    // becomes its form's active control and hears CM_ENTER.
    void FocusEntered();
    // Keys the control takes for itself (no dialog navigation).
    virtual bool WantsKey(Word key) const;
    void UpdateWindowBounds();
    bool BoundsFromWindow() const { return inWindowBounds_; }
    // The styles that decide the frame around the client area, for sizes
    // computed before the window exists.
    virtual void FrameStyles(TCreateParams& params);

    HWND handle_ = nullptr;

private:
    friend class TControl;
    friend NativeInt ControlWindowMessage(TWinControl* control, HWND wnd, Cardinal msg, NativeUInt wParam,
                                          NativeInt lParam);
    void MainWndProc(TMessage& message);
    bool ReflectNotification(TMessage& message);
    void UpdateShowing();
    void AnchorChildren(int oldWidth, int oldHeight);
    void CreateParamsForSize(TCreateParams& params);
    HWND parentWindow_ = nullptr;
    void* defWndProc_ = nullptr;
    TControl* mouseCapture_ = nullptr; // graphic child the left button was pressed on
    TControl* mouseChild_ = nullptr;   // graphic child the mouse is over
    void SetMouseChild(TControl* child);
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    void* parentBrush_ = nullptr;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    bool dockSite_ = false;
    bool inWindowBounds_ = false;
    int alignLevel_ = 0;
    int lastClientWidth_ = -1;
    int lastClientHeight_ = -1;
};

// A control without a window of its own, painted by its parent.
class TGraphicControl : public TControl {
    XMLT_CLASS(TGraphicControl, TControl)

    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;

    TCanvas* Canvas() const { return canvas_; }
    void WndProc(TMessage& message) override;

protected:
    virtual void Paint() {}

private:
    TCanvas* canvas_;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
    XMLT_CLASS(TCustomControl, TWinControl)

    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;

    TCanvas* Canvas() const { return canvas_; }

protected:
    void PaintWindow(HDC dc) override;
    virtual void Paint() {}

private:
    TCanvas* canvas_;
};

// The control whose window this is (nil for other windows).
TWinControl* FindControl(HWND wnd);
// The window property naming a window's control: a window made outside
// CreateWnd that carries it is found by FindControl all the same.
const char* ControlPropertyName();
// Has the control's parent paint its background into dc, whose origin is
// the control's top-left corner (its window's, or a graphic control's
// place on its parent): what shows through a control that lets its parent
// be seen behind it.
void PerformEraseBackground(TControl* control, HDC dc);
// The form a control lives on (nil when it is on none).
TCustomForm* GetParentForm(TControl* control);
