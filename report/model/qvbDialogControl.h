#pragma once
// Dialog-page objects: the form that shows a dialog page, the wrapper base
// of window controls placed on dialog pages, and the hidden form that
// parents such controls while they are on no dialog page.
#include "classlib/controls/Forms.h"
#include "report/model/qvbClass.h"

class TqvbDialogForm;
using TqvbFormBoundsEvent = TMethod<void(TqvbDialogForm* Form)>;

// The form of a dialog page: Tahoma, button face, keys previewed. Until a
// page binds its events the user cannot close it.
class TqvbDialogForm : public TForm {
    XMLT_CLASS(TqvbDialogForm, TForm)

    // A thread-safe form (the page of a report prepared away from the user
    // interface) reads no form text: no window state is loaded.
    explicit TqvbDialogForm(TComponent* owner, bool threadSafe = false);

    bool ThreadSafe() const { return threadSafe_; }
    void ReadState(TReader* reader) override;

    // Called when the user has finished moving or sizing the form.
    TqvbFormBoundsEvent OnBoundsChanged;
    void FormCloseQuery(TObject* sender, bool& canClose);

protected:
    void WndProc(TMessage& message) override;

private:
    bool threadSafe_;
};

// Parents dialog controls that are on no dialog page; one per process.
class TParentForm : public TForm {
    XMLT_CLASS(TParentForm, TForm)
    explicit TParentForm(TComponent* owner) : TForm(owner) {}

protected:
    // WM_USER+1 makes the control given as the first parameter create its
    // window, WM_USER+2 destroy it.
    void WndProc(TMessage& message) override;
};

TParentForm* GetDialogParentForm();
// Detaches every control still parented to the hidden form (shut-down).
void ReleaseDialogControls();

// Wraps a window control of the class library on a dialog page. Bounds,
// visibility, font and the control's own properties are kept in step.
class TqvbDialogControl : public TqvbReportComponent {
    XMLT_CLASS(TqvbDialogControl, TqvbReportComponent)

    explicit TqvbDialogControl(TComponent* owner);
    ~TqvbDialogControl() override;
    // The base name comes from the finished object's class name.
    void AfterConstruction() override;

    TControl* Control() const { return control_; }
    // Takes the control (owned from now on) and parents it.
    void SetControl(TControl* control);

    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    void SetWidth(Extended value) override;
    void SetHeight(Extended value) override;
    void SetVisible(bool value) override;
    void SetParent(TqvbComponent* value) override;
    void SetParentFont(bool value) override;
    void SetName(const String& newName) override;
    bool Enabled() const;
    void SetEnabled(bool value);
    String Hint() const;
    void SetHint(const String& value);
    bool ShowHint() const;
    void SetShowHint(bool value);
    String Caption() const;
    void SetCaption(const String& value);
    // Focuses a windowed control.
    void SetFocus();

    // Called with the page when its form is activated.
    TNotifyEvent OnActivate;

    // The designer's picture: the control as it paints itself, at the
    // object's absolute place.
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                      Extended offsetY) override;

    XMLT_PUBLISHED;

protected:
    void HandleFontChange(TObject* sender) override;

private:
    void PlaceControl();
    void ApplyBounds();
    // The names of the script handlers of the control's events belong to
    // the concrete controls, which publish them; this program has none.
    TControl* control_ = nullptr; // owned
};
