#pragma once
// Forms, the application object and the screen.
//
// A form is a top-level window owned by the application's hidden window. It
// is built in two steps: its constructor makes the object, AfterConstruction
// reads its form text (when the program links one) and runs OnCreate. Every
// creation road runs it (New<TForm1>(owner), a class reference's Create,
// Application->CreateForm); Show and ShowModal run it when nobody did.
// BeforeDestruction runs OnDestroy while the whole object is still alive:
// Free() and an owner freeing the form both take that road.
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "Controls.h"
#include "FormTypes.h"

class TMainMenu;
class TMenuItem;
class Exception;

using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TMethod<void(TObject* Sender, bool& CanClose)>;

class TScrollingWinControl;

XMLT_ENUM(TScrollBarKind, sbHorizontal, sbVertical)

// One scroll bar of a scrolling control: Range is the extent of the
// contents, Position how far they are scrolled; the bar shows only while
// the range exceeds the client area.
class TControlScrollBar : public TPersistent {
    XMLT_CLASS(TControlScrollBar, TPersistent)
    TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : control_(control), kind_(kind) {}

    void Assign(TPersistent* source) override;
    TScrollBarKind Kind() const { return kind_; }
    int Range() const { return range_; }
    void SetRange(int value);
    // Moves the contents; kept within 0 and Range less the client extent.
    int Position() const { return position_; }
    void SetPosition(int value);
    // A line of the arrow buttons, in pixels.
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = std::max(value, 1); }
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    // Scroll while the thumb is dragged, not only when it is let go.
    bool Tracking() const { return tracking_; }
    void SetTracking(bool value) { tracking_ = value; }
    // Whether the window shows the bar now.
    bool IsScrollBarVisible() const;
    // Handles WM_HSCROLL / WM_VSCROLL of the control's own bar.
    void ScrollMessage(unsigned code);
    XMLT_PUBLISHED;

private:
    friend class TScrollingWinControl;
    int ClientExtent() const;
    int MaxPosition() const { return std::max(range_ - ClientExtent(), 0); }
    void Update();
    TScrollingWinControl* control_;
    TScrollBarKind kind_;
    int range_ = 0;
    int position_ = 0;
    int increment_ = 8;
    bool visible_ = true;
    bool tracking_ = false;
};

// The ancestor of forms and scroll boxes. With AutoScroll the ranges follow
// the controls inside (those placed by hand, not aligned ones), so that
// whatever lies beyond the client area can be scrolled into view.
class TScrollingWinControl : public TWinControl {
    XMLT_CLASS(TScrollingWinControl, TWinControl)
    explicit TScrollingWinControl(TComponent* owner);
    ~TScrollingWinControl() override;

    TControlScrollBar* HorzScrollBar() const { return horz_; }
    void SetHorzScrollBar(TControlScrollBar* value) { horz_->Assign(value); }
    TControlScrollBar* VertScrollBar() const { return vert_; }
    void SetVertScrollBar(TControlScrollBar* value) { vert_->Assign(value); }
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value);
    // Scrolls so that the control lies inside the client area.
    void ScrollInView(TControl* control);
    void WndProc(TMessage& message) override;
    XMLT_PUBLISHED;

protected:
    void AlignControls(TControl* control, TRect& rect) override;
    void ChildBoundsChanged(TControl* control) override;
    void CreateWnd() override;

private:
    friend class TControlScrollBar;
    // Moves the contents by dx, dy (the picture and every child).
    void ScrollContents(int dx, int dy);
    void CalcAutoRange();
    void UpdateScrollBars();
    TControlScrollBar* horz_;
    TControlScrollBar* vert_;
    bool autoScroll_ = false;
    int updating_ = 0;
};

// A sunken scrolling container, AutoScroll on.
class TScrollBox : public TScrollingWinControl {
    XMLT_CLASS(TScrollBox, TScrollingWinControl)
    explicit TScrollBox(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
    void FrameStyles(TCreateParams& params) override;
};

// A group of controls with a form text of its own, put on forms as one
// control. Built, it reads the text linked under its class name; what is
// nested inside it in a text is its own, owned and named within it.
class TCustomFrame : public TScrollingWinControl {
    XMLT_CLASS(TCustomFrame, TScrollingWinControl)
    explicit TCustomFrame(TComponent* owner);

    void AfterConstruction() override;
    void GetChildren(TGetChildProc proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }

private:
    bool constructed_ = false;
};

class TFrame : public TCustomFrame {
    XMLT_CLASS(TFrame, TCustomFrame)
    explicit TFrame(TComponent* owner) : TCustomFrame(owner) {}
};

class TCustomForm : public TScrollingWinControl {
    XMLT_CLASS(TCustomForm, TScrollingWinControl)

    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    template <class F>
    static F* Create(TComponent* owner)
    {
        return New<F>(owner);
    }
    // Reads the form text of the class (when there is one) and runs OnCreate;
    // does nothing the second time.
    void AfterConstruction() override;
    // OnDestroy, then the window destroyed; once.
    void BeforeDestruction() override;

    void Show();
    void Hide() { SetVisible(false); }
    // Shows the form, disables the application's other windows and runs
    // messages until ModalResult is set (or the form closes); returns it.
    virtual TModalResult ShowModal();
    void Close();
    bool CloseQuery();
    // Frees the form once the messages now waiting are handled.
    void Release();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    bool Modal() const { return modal_; }

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons value);
    // A band of this many pixels between the window's frame and its client
    // area, on every side, in the form's colour (non-client: the client
    // area is smaller by it).
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle value);
    // Puts the form's window into the topmost band or out of it, the
    // windows it owns along with it, above it.
    void PlaceTopmost(bool topmost);
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState value);
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* value);
    // An MDI form's menu item under which the system lists the children.
    TMenuItem* WindowMenu() const { return windowMenu_; }
    void SetWindowMenu(TMenuItem* value);
    // The menu's items changed: the window's menu bar is rebuilt.
    void MenuChanged();
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    // The whole window drawn see-through by AlphaBlendValue (255: opaque).
    bool AlphaBlend() const { return alphaBlend_; }
    void SetAlphaBlend(bool value);
    Byte AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(Byte value);
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    // Focus moves to Control (the form is brought up first when it shows).
    void FocusControl(TWinControl* control);
    // A press somewhere in the form (sender: the pressed control): its
    // active control hears CM_CANCELMODE and ends what it is in the middle
    // of (a drop-down open, a glow); an MDI frame tells its active child.
    void SendCancelMode(TControl* sender);
    bool Active() const { return active_; }

    bool Showing() const override;
    void SetParentComponent(TComponent*) override {}
    bool HasParent() const override { return false; }
    // Written inside the form: the components it owns that have no parent
    // (menus, dialogs, tables), then its controls.
    void GetChildren(TGetChildProc proc, TComponent* root) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    // Runs while the form's window is painted, with Canvas on its device.
    TNotifyEvent OnPaint;

    // The form's own drawing surface; it has a device only during OnPaint.
    TCanvas* Canvas();

    XMLT_PUBLISHED;

protected:
    // While a form text is read the client size is also kept aside and set
    // again in Loaded, once a menu bar named later in the text is in place.
    void SetClientSize(int width, int height) override;
    void Loaded() override;
    void CreateParams(TCreateParams& params) override;
    void FrameStyles(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void PaintWindow(HDC dc) override;
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoClose(TCloseAction& action);
    void Notification(TComponent* component, TOperation operation) override;

private:
    void PaintBorderWidth();
    // The focus goes to control; when it took it, the control hears
    // CM_UIACTIVATE (activated inside its form).
    void SetWindowFocus(TWinControl* control);

protected:

private:
    friend class TWinControl;
    void SetActiveControlValue(TWinControl* control) { activeControl_ = control; }
    void PlaceOnShow();
    void CloseModal();
    TCanvas* canvas_ = nullptr; // made on first use

    TFormBorderStyle borderStyle_ = bsSizeable;
    int borderWidth_ = 0;
    TBorderIcons borderIcons_ = TBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    TWindowState windowState_ = wsNormal;
    TMainMenu* menu_ = nullptr;
    TMenuItem* windowMenu_ = nullptr;
    void ApplyWindowMenu();
    void SetMenuField(TMainMenu* value);
    // An MDI child's menu merged into (or taken off) its main form's menu.
    void MergeMenu(bool merge);
    bool IsActiveMDIChild() const;
    TWinControl* activeControl_ = nullptr;
    TModalResult modalResult_ = mrNone;
    bool keyPreview_ = false;
    bool alphaBlend_ = false;
    Byte alphaBlendValue_ = 255;
    void SetLayeredAttribs(bool wasBlended);
    bool modal_ = false;
    bool active_ = false;
    bool constructed_ = false;
    int loadedClientWidth_ = -1;
    int loadedClientHeight_ = -1;
    bool destroyRun_ = false;
    bool placed_ = false;
};

class TForm : public TCustomForm {
    XMLT_CLASS(TForm, TCustomForm)
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

using TExceptionEvent = TMethod<void(TObject* Sender, const Exception& E)>;
// Command and Data as the system's help call takes them; CallHelp false
// when the handler showed the help itself.
using THelpEvent = TMethod<bool(Word Command, NativeInt Data, bool& CallHelp)>;
using TMessageEvent = TMethod<void(void* Msg, bool& Handled)>;
// A watcher of the application window's messages; true: handled, stop.
using TWindowHook = TMethod<bool(TMessage& Message)>;

class TApplication : public TComponent {
    XMLT_CLASS(TApplication, TComponent)

    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // The window of class "TApplication" that owns the forms. It has no size,
    // so nothing of it is seen, but it is shown while any form is: as an
    // unowned window it gives the program its taskbar button and Alt-Tab
    // entry, titled with the application's title. Minimising the main form
    // minimises this window, which hides the forms with it.
    HWND Handle();
    const String& Title() const { return title_; }
    void SetTitle(const String& value);
    // The running program's full path, however long. A path with
    // characters outside the code page comes in its short form where the
    // volume keeps one, so that the narrow file calls still open it.
    String ExeName() const;
    TCustomForm* MainForm() const { return mainForm_; }
    void SetMainForm(TCustomForm* form) { mainForm_ = form; }

    // Builds a form of the class with the application as owner; the first
    // one becomes the main form.
    TCustomForm* CreateForm(TClass formClass);
    template <class F>
    F* CreateForm(F** reference = nullptr)
    {
        F* form = static_cast<F*>(CreateForm(F::StaticClass()));
        if (reference)
            *reference = form;
        return form;
    }

    // Shows the application window while a form is visible, hides it when
    // none is (the forms call it as they show and hide).
    void UpdateVisible();
    void Minimize();
    void Restore();
    // The window the user should get back when the program is brought
    // forward: the last active popup of the application window when it is
    // visible and enabled (a modal dialog over the disabled main form), else
    // the active form or the main form.
    HWND ActivePopup() const;
    // Restores the program if minimised and activates ActivePopup.
    void BringToFront();

    // Shows the main form and handles messages until Terminate.
    void Run();
    // Handles every message waiting, then returns.
    void ProcessMessages();
    // Waits for one message and handles it (idles first when there is none).
    void HandleMessage();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Reports the exception being handled: OnException, else a message box
    // with its text (EAbort is silent).
    void HandleException(TObject* sender);
    void ShowException(const Exception& e);
    // The platform's message box, owned by the active form.
    int MessageBox(const String& text, const String& caption, unsigned flags = 0);
    // A modal window of someone else's making (a system dialog) begins and
    // ends; nestable.
    void ModalStarted();
    void ModalFinished();
    int ModalLevel() const { return modalLevel_; }
    // Asks OnHelp for the help topic; false when nobody answered.
    bool HelpContext(NativeInt context);
    // Hints: a control's Hint shows in a small window when the mouse rests
    // HintPause milliseconds over a control whose ShowHint is on, and goes
    // after HintHidePause, when the mouse leaves or a button or key is
    // pressed. Off, none shows (one showing goes at once).
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    int HintPause() const { return hintPause_; }
    void SetHintPause(int value) { hintPause_ = value; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int value) { hintHidePause_ = value; }
    // The hint window while a hint shows, else none.
    HWND HintWindow() const;
    void CancelHint();

    TExceptionEvent OnException;
    TNotifyEvent OnIdle;
    // The program came back from its taskbar button.
    TNotifyEvent OnRestore;
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;
    THelpEvent OnHelp;

    // Hooks see the application window's messages first, the last hooked
    // first; one that answers true has handled the message.
    void HookMainWindow(const TWindowHook& hook);
    void UnhookMainWindow(const TWindowHook& hook);

private:
    bool ProcessMessage();
    void AppWndProc(TMessage& message);
    void HintMouseMessage(const struct tagMSG& msg);
    void ShowHintNow();

    HWND handle_ = nullptr;
    std::vector<TWindowHook> windowHooks_;
    String title_;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    int modalLevel_ = 0;
    bool showHint_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
    TControl* hintControl_ = nullptr; // the control the mouse rests over
    HWND hintWnd_ = nullptr;
};

class TScreen : public TComponent {
    XMLT_CLASS(TScreen, TComponent)

    explicit TScreen(TComponent* owner);
    ~TScreen() override;

    TCursor Cursor() const { return cursor_; }
    // crHourGlass shows the busy cursor at once; crDefault gives the
    // controls their own cursors back.
    void SetCursor(TCursor value);
    HICON Cursors(TCursor cursor) const;
    // Installs a cursor of the program's own under a number of its choice
    // (nullptr takes it away again); the system's cursors keep theirs.
    void SetCursors(TCursor cursor, HICON handle);

    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const;
    TCustomForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const;
    int Width() const;
    int Height() const;

    TNotifyEvent OnActiveFormChange;

private:
    friend class TCustomForm;
    void AddForm(TCustomForm* form) { forms_.push_back(form); }
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form);

    TCursor cursor_ = crDefault;
    std::map<TCursor, HICON> ownCursors_;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;

// The hook a form-text reader installs: reads the text linked for the
// form's class (and its ancestors') into the form; false when there is none.
using TFormReader = bool (*)(TCustomForm* form);
void SetFormReader(TFormReader reader);

// The thread's visible and enabled top-level windows but `except`, disabled
// while a modal window is up; EnableTaskWindows gives back those still there.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND except);
void EnableTaskWindows(const TTaskWindowList& list);
