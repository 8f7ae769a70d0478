/*
 * Puts class library controls behind report objects: a wrapper keeps its own bounds, visibility
 * and font and pushes changes to the control it owns. The control's window parent follows the
 * object tree: the enclosing wrapper's control, else the dialog page's form, else one hidden form
 * shared by the process. That form is made on first request and freed at shut-down, after the
 * controls still on it have been detached. Caption, hint and enabled state live in the control
 * alone, so SetControl has to come before they are set.
 */
#include "report/model/qvbDialogControl.h"

#include <cmath>
#include "classlib/core/Scoped.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbBands.h"
#include "classlib/controls/Forms.h"

namespace {

// Null until GetDialogParentForm first runs and again after shut-down, so the code here tests it
// before use.
TParentForm* parentForm = nullptr;

// With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Rounded(Extended value) { return static_cast<int>(std::nearbyint(value)); }

String RemoveFirstOf(const String& text, const String& part)
{
    std::size_t at = text.find(part);
    return at == String::npos ? text : text.substr(0, at) + text.substr(at + part.size());
}

void FinalizeDialogControls()
{
    // Detaching comes first because a form frees the controls it parents, while these belong to
    // their wrappers, which would be left with dangling pointers.
    ReleaseDialogControls();
    if (parentForm)
        parentForm->Free();
    parentForm = nullptr;
}

const TUnitRegistration dialogControlUnit("qvbDialogControl", urReport + 1, nullptr, &FinalizeDialogControls);

} // namespace

// TqvbDialogForm -------------------------------------------------------------------------------

TqvbDialogForm::TqvbDialogForm(TComponent* owner, bool threadSafe) : TForm(owner), threadSafe_(threadSafe)
{
    SetCaption(" ");
    SetClientSize(115, 59);
    SetColor(clBtnFace);
    Font()->SetName("Tahoma");
    SetKeyPreview(true);
    OnCloseQuery = TCloseQueryEvent(this, &TqvbDialogForm::FormCloseQuery);
}

void TqvbDialogForm::FormCloseQuery(TObject*, bool& canClose) { canClose = false; }

void TqvbDialogForm::ReadState(TReader* reader)
{
    if (!threadSafe_)
        TForm::ReadState(reader);
}

void TqvbDialogForm::WndProc(TMessage& message)
{
    if (message.Msg == WM_GETDLGCODE) {
        // Arrow keys and Tab reach the form's controls.
        message.Result = DLGC_WANTARROWS | DLGC_WANTTAB;
        return;
    }
    // The base class handles the message first, so a handler of OnBoundsChanged sees the form
    // after that. WM_EXITSIZEMOVE comes once, when the user lets go, and not for each step of a
    // drag.
    TForm::WndProc(message);
    if (message.Msg == WM_EXITSIZEMOVE && OnBoundsChanged)
        OnBoundsChanged(this);
}

// TParentForm ----------------------------------------------------------------------------------

void TParentForm::WndProc(TMessage& message)
{
    // A window belongs to the thread that made it. Sending these messages lets another thread have
    // a control's window made or destroyed in the thread of this form, since a sent message runs
    // there.
    if (message.Msg == WM_USER + 1 || message.Msg == WM_USER + 2) {
        // The parameter is a control only when it is a live one.
        auto* address = reinterpret_cast<TObject*>(message.WParam);
        auto* control = IsLiveObject(address) ? dynamic_cast<TWinControl*>(address) : nullptr;
        if (control && message.Msg == WM_USER + 1)
            control->HandleNeeded();
        else if (control)
            control->DestroyHandle();
        // Both messages end here even when the address was not a live control; the base class does
        // not see them.
        return;
    }
    TForm::WndProc(message);
}

// Made on first use, so that a program without dialog controls makes no
// hidden window, and given its window at once: this library has no switch
// that holds window handles back.
TParentForm* GetDialogParentForm()
{
    if (!parentForm) {
        // Made without an owner, so FinalizeDialogControls is what frees it.
        parentForm = New<TParentForm>(nullptr);
        parentForm->HandleNeeded();
    }
    return parentForm;
}

void ReleaseDialogControls()
{
    if (!parentForm)
        return;
    // Taking a control off the form shortens the list, so index 0 is the next one until none is
    // left.
    while (parentForm->ControlCount() > 0)
        parentForm->Controls(0)->SetParent(nullptr);
}

// TqvbDialogControl ----------------------------------------------------------------------------

TqvbDialogControl::TqvbDialogControl(TComponent* owner) : TqvbReportComponent(owner) {}

void TqvbDialogControl::AfterConstruction()
{
    TqvbReportComponent::AfterConstruction();
    // Both parts are cut out once: TqvbDialogControl gives the stem Dialog.
    SetNameStem(RemoveFirstOf(RemoveFirstOf(ClassName(), "Tqvb"), "Control"));
}

TqvbDialogControl::~TqvbDialogControl()
{
    // The controls of nested objects sit inside ours and would go with it:
    // their objects go first, as the base destructor would free them, and
    // take their controls out of ours.
    Clear();
    // Freeing a child takes it out of the list, which is what ends this loop.
    while (ChildCount() > 0)
        Child(ChildCount() - 1)->Free();
    if (control_)
        control_->Free();
}

void TqvbDialogControl::SetControl(TControl* control)
{
    // Without this test, setting the same control again would free it and then go on using it.
    if (control_ == control)
        return;
    if (control_)
        control_->Free();
    control_ = control;
    if (!control_)
        return;
    // The object may have been given its font, visibility and bounds before it had a control, so
    // the stored values are copied over now.
    control_->Font()->Assign(Font());
    control_->SetVisible(Visible());
    ApplyBounds();
    PlaceControl();
}

void TqvbDialogControl::ApplyBounds()
{
    if (control_)
        control_->SetBounds(Rounded(Left()), Rounded(Top()), Rounded(Width()), Rounded(Height()));
}

// Chooses the window parent from the object's parent. A wrapper that has no control yet does not
// count as a parent here, so its children go to the hidden form. That form gives a control outside
// a page the parent it needs to create a window, as DrawOnCanvas requires.
void TqvbDialogControl::PlaceControl()
{
    if (!control_)
        return;
    TqvbComponent* parent = Parent();
    if (auto* owner = dynamic_cast<TqvbDialogControl*>(parent); owner && owner->Control())
        control_->SetParent(dynamic_cast<TWinControl*>(owner->Control()));
    else if (auto* page = dynamic_cast<TqvbDialogPage*>(parent))
        control_->SetParent(page->Form());
    else
        control_->SetParent(GetDialogParentForm());
}

void TqvbDialogControl::SetLeft(Extended value)
{
    // The base class stores the value first, because ApplyBounds reads all four bounds back from
    // the object. The other three setters keep the same order.
    TqvbReportComponent::SetLeft(value);
    ApplyBounds();
}

void TqvbDialogControl::SetTop(Extended value)
{
    TqvbReportComponent::SetTop(value);
    ApplyBounds();
}

void TqvbDialogControl::SetWidth(Extended value)
{
    TqvbReportComponent::SetWidth(value);
    ApplyBounds();
}

void TqvbDialogControl::SetHeight(Extended value)
{
    TqvbReportComponent::SetHeight(value);
    ApplyBounds();
}

void TqvbDialogControl::SetVisible(bool value)
{
    TqvbReportComponent::SetVisible(value);
    if (control_)
        control_->SetVisible(value);
}

void TqvbDialogControl::SetParent(TqvbComponent* value)
{
    // PlaceControl asks for Parent(), so the new parent must be stored before it runs.
    TqvbReportComponent::SetParent(value);
    PlaceControl();
}

void TqvbDialogControl::SetParentFont(bool value)
{
    TqvbReportComponent::SetParentFont(value);
    if (control_)
        control_->SetParentFont(value);
}

void TqvbDialogControl::HandleFontChange(TObject* sender)
{
    TqvbReportComponent::HandleFontChange(sender);
    if (control_)
        control_->Font()->Assign(Font());
}

void TqvbDialogControl::SetName(const String& newName)
{
    const String old = Name();
    // A caption that still shows the name follows it.
    bool follow = control_ && control_->ControlStyle().Contains(csSetCaption) && Caption() == old && !IsLoading();
    TqvbReportComponent::SetName(newName);
    if (follow)
        SetCaption(newName);
}

// Without a control the getters return the defaults that Publish declares, and the setters drop
// their value.
bool TqvbDialogControl::Enabled() const { return control_ ? control_->Enabled() : true; }

void TqvbDialogControl::SetEnabled(bool value)
{
    if (control_)
        control_->SetEnabled(value);
}

String TqvbDialogControl::Hint() const { return control_ ? control_->Hint() : String(); }

void TqvbDialogControl::SetHint(const String& value)
{
    if (control_)
        control_->SetHint(value);
}

bool TqvbDialogControl::ShowHint() const { return control_ && control_->ShowHint(); }

void TqvbDialogControl::SetShowHint(bool value)
{
    if (control_)
        control_->SetShowHint(value);
}

String TqvbDialogControl::Caption() const { return control_ ? control_->Caption() : String(); }

void TqvbDialogControl::SetCaption(const String& value)
{
    if (control_)
        control_->SetCaption(value);
}

void TqvbDialogControl::SetFocus()
{
    // CanFocus is asked first, since a hidden or disabled window cannot take the focus.
    if (auto* windowed = dynamic_cast<TWinControl*>(control_); windowed && windowed->CanFocus())
        windowed->SetFocus();
}

void TqvbDialogControl::DrawOnCanvas(TCanvas* canvas, Extended, Extended, Extended, Extended)
{
    if (!control_)
        return;
    TBitmap picture;
    picture.SetSize(Rounded(Width()), Rounded(Height()));
    TCanvas* c = picture.Canvas();
    // The background is filled first, so that parts the control leaves unpainted show the button
    // face colour.
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect(0, 0, picture.Width(), picture.Height()));
    HDC dc = c->Handle();
    if (auto* windowed = dynamic_cast<TWinControl*>(control_)) {
        // WM_PRINT makes a window draw itself, its border and its children into a given device
        // context, even while it is hidden on the parent form. A control without a window gets the
        // erase and paint messages directly instead.
        SendMessageA(windowed->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_NONCLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
    } else {
        control_->Perform(WM_ERASEBKGND, reinterpret_cast<NativeUInt>(dc), 0);
        control_->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
    }
    canvas->Lock();
    {
        // Releases the canvas at the end of the inner block, also when Draw throws.
        TScopeExit cleanUp([&] { canvas->Unlock(); });
        canvas->Draw(Rounded(GetAbsLeft()), Rounded(GetAbsTop()), &picture);
    }
}

void TqvbDialogControl::Publish(TPublisher& p)
{
    using C = TqvbDialogControl;
    // These setters are virtual, so a pointer to the base member still calls the override here,
    // and a value read from a stream reaches the control too.
    p.Property("Left", &C::Left, &TqvbComponent::SetLeft);
    p.Property("Top", &C::Top, &TqvbComponent::SetTop);
    p.Property("Width", &C::Width, &TqvbComponent::SetWidth);
    p.Property("Height", &C::Height, &TqvbComponent::SetHeight);
    p.Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored);
    p.Property("GroupIndex", &C::GroupIndex, &C::SetGroupIndex).Default(0);
    p.Property("ParentFont", &C::ParentFont, &TqvbComponent::SetParentFont).Default(true);
    p.Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
    p.Property("Hint", &C::Hint, &C::SetHint);
    p.Property("ShowHint", &C::ShowHint, &C::SetShowHint).Default(false);
    p.Property("Visible", &C::Visible, &TqvbComponent::SetVisible).Default(true);
}
