#pragma once
// The skin library's scroll box: a sunken scrolling container that, with an
// active skin, paints its background from its section (default "PANEL_LOW").
// Without one it is the class library's scroll box. It can pass the mouse
// wheel to the focused control (AutoMouseWheel) and tells of scrolling.
#include "classlib/controls/Forms.h"

class TsCommonData;
class TvxMainWnd;

XMLT_ENUM_CLASS(TsScrollBoxBorder, bsNone, bsSingle)

class TsScrollBox : public TScrollBox {
    XMLT_CLASS(TsScrollBox, TScrollBox)

    explicit TsScrollBox(TComponent* owner);
    ~TsScrollBox() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCommonData* SkinData() const { return skinData_; }
    // The wrapper painting the scroll bars while a skin is active.
    TvxMainWnd* Wrapper() const { return wrapper_; }
    // bsSingle: a sunken edge; bsNone: none.
    TsScrollBoxBorder BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TsScrollBoxBorder value);
    // The wheel goes first to the form's focused control.
    bool AutoMouseWheel() const { return autoMouseWheel_; }
    void SetAutoMouseWheel(bool value) { autoMouseWheel_ = value; }

    TNotifyEvent OnBeforeScroll;
    TNotifyEvent OnAfterScroll;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // A wheel handed on by the form (the focused control did not use it).
    bool HandleWheel(int delta) { return DoMouseWheel(delta); }

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void FrameStyles(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
    // The wheel turned by delta (120 a notch); true when taken.
    virtual bool DoMouseWheel(int delta);

private:
    TsCommonData* skinData_;
    TvxMainWnd* wrapper_ = nullptr;
    TsScrollBoxBorder borderStyle_ = TsScrollBoxBorder::bsSingle;
    bool autoMouseWheel_ = false;
};
