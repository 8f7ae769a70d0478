#include "report/engine/qvbProgress.h"

#include "classlib/core/WinApi.h"

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbRes.h"

TqvbProgress::TqvbProgress(TComponent* owner) : TqvbCustomProgress(owner)
{
    // Built here with the layout's properties rather than read from a form
    // text: the window is made by the report through its factory, never
    // placed by a form, and its four controls need no text of their own;
    // its handlers are bound here for the same reason. Forms of the class
    // library keep their sizes on every screen (nothing scales them by its
    // pixels per inch): this one needs no Scaled switch.
    SetBorderStyle(bsNone);
    SetClientSize(271, 101);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    OnCreate = TNotifyEvent(this, &TqvbProgress::FormCreate);
    OnDestroy = TNotifyEvent(this, &TqvbProgress::FormDestroy);
    OnHide = TNotifyEvent(this, &TqvbProgress::FormHide);

    Panel1 = New<TPanel>(this);
    Panel1->SetAlign(alClient);
    Panel1->SetBevelWidth(2);
    Panel1->SetParent(this);
    LMessage = New<TLabel>(this);
    LMessage->SetAutoSize(false);
    LMessage->SetAlignment(taCenter);
    LMessage->SetBounds(16, 11, 237, 20);
    LMessage->SetParentFont(false);
    LMessage->Font()->SetName("Tahoma");
    LMessage->Font()->SetHeight(-11);
    LMessage->SetParent(Panel1);
    Bar = New<TProgressBar>(this);
    Bar->SetBounds(16, 37, 237, 17);
    Bar->SetStep(1);
    Bar->SetParent(Panel1);
    CancelB = New<TButton>(this);
    CancelB->SetBounds(100, 64, 75, 25);
    CancelB->SetCancel(true);
    CancelB->SetModalResult(mrCancel);
    CancelB->SetParentFont(false);
    CancelB->Font()->SetName("Tahoma");
    CancelB->Font()->SetHeight(-11);
    CancelB->OnClick = TNotifyEvent(this, &TqvbProgress::CancelBClick);
    CancelB->SetParent(Panel1);
}

TqvbProgress::~TqvbProgress()
{
    // Normally done by FormDestroy already; the form that was active must
    // not stay disabled when that handler was replaced or skipped.
    EnableActiveForm();
}

void TqvbProgress::FormCreate(TObject*)
{
    CancelB->SetCaption(GetResourceTextByNumber(2));
    // The form that was active waits until the operation ends.
    activeForm_ = Screen ? Screen->ActiveForm() : nullptr;
    if (activeForm_ == this)
        activeForm_ = nullptr;
    if (activeForm_) {
        activeForm_->FreeNotification(this);
        activeForm_->SetEnabled(false);
    }
    Bar->SetMin(0);
    Bar->SetMax(100);
    MoveBar(0);
    if (UseRightToLeftAlignment())
        FlipChildren(true);
}

void TqvbProgress::EnableActiveForm()
{
    if (!activeForm_)
        return;
    activeForm_->SetEnabled(true);
    activeForm_->RemoveFreeNotification(this);
    activeForm_ = nullptr;
}

void TqvbProgress::FormDestroy(TObject*) { EnableActiveForm(); }

void TqvbProgress::FormHide(TObject*) { EnableActiveForm(); }

void TqvbProgress::Start(int max, const String& message, bool showCancel, bool showProgress)
{
    cancelled_ = false;
    CancelB->SetVisible(showCancel);
    SetBarVisible(showProgress);
    Bar->SetMin(0);
    RewindBar();
    Bar->SetMax(max);
    ShowMessageText(message);
    Show();
    if (Application)
        Application->ProcessMessages();
}

void TqvbProgress::ShowMessageText(const String& text)
{
    message_ = text;
    LMessage->SetCaption(text);
    LMessage->Repaint();
}

void TqvbProgress::MoveBar(int value)
{
    position_ = value;
    Bar->SetPosition(value);
    if (HandleAllocated() && Visible())
        BringToFront();
    if (Application)
        Application->ProcessMessages();
}

void TqvbProgress::SetCancelled(bool value)
{
    cancelled_ = value;
    if (value)
        Close();
}

void TqvbProgress::SetBarVisible(bool value)
{
    Bar->SetVisible(value);
    barVisible_ = value;
    LMessage->SetTop(value ? 15 : 35);
}

void TqvbProgress::CancelBClick(TObject*) { SetCancelled(true); }

void TqvbProgress::WndProc(TMessage& message)
{
    if (message.Msg == WM_NCHITTEST) {
        WMNCHitTest(message);
        return;
    }
    TqvbCustomProgress::WndProc(message);
}

void TqvbProgress::WMNCHitTest(TMessage& message)
{
    TqvbCustomProgress::WndProc(message);
    // The borderless window is dragged by any point.
    if (message.Result == HTCLIENT)
        message.Result = HTCAPTION;
}

void TqvbProgress::Notification(TComponent* component, TOperation operation)
{
    TqvbCustomProgress::Notification(component, operation);
    if (operation == opRemove && component == activeForm_)
        activeForm_ = nullptr;
}
