#pragma once
// Event adapters: a component event bound to a script procedure. Each
// adapter has a handler routine of the exact signature of one class-library
// event type; it passes the event's arguments to the procedure's parameters,
// runs it and writes var parameters back to the component.
#include "classlib/controls/Controls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Events.h"
#include "classlib/core/Format.h"
#include "script/kz_iinterpreter.h"

// The common part of the adapters: running the procedure with the event's
// values, reading its parameters back, and letting go of the component
// when the script frees the adapter.
class TkzEventAdapter : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    // Clears every event of the component that still calls this adapter,
    // so a component that outlives the script never calls a freed one.
    ~TkzEventAdapter() override;

protected:
    template <class... A>
    void Call(const A&... args)
    {
        const TVarRec recs[] = {TVarRec(args)...};
        CallHandler(recs, static_cast<int>(sizeof...(A)));
    }
    // Parameter index of the procedure as the call left it; Null when the
    // procedure has fewer parameters.
    Variant Param(int index) const;
};

template <class T>
TkzCustomEvent* kzMakeEvent(TObject* instance, TkzProcVariable* handler)
{
    return new T(instance, handler);
}

// (Sender)
class TkzNotifyEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender);
};

// (Sender, Button, Shift, X, Y)
class TkzMouseEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
};

// (Sender, Shift, X, Y)
class TkzMouseMoveEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, TShiftState shift, int x, int y);
};

// (Sender, var Key, Shift): Key written back.
class TkzKeyEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, Word& key, TShiftState shift);
};

// (Sender, var Key: Char): Key written back.
class TkzKeyPressEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, char& key);
};

// (Sender, var Action): Action written back.
class TkzCloseEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, TCloseAction& action);
};

// (Sender, var CanClose): CanClose written back.
class TkzCloseQueryEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, bool& canClose);
};

// (Sender, var NewWidth, var NewHeight, var Resize): all three written back.
class TkzCanResizeEvent : public TkzEventAdapter {
public:
    using TkzEventAdapter::TkzEventAdapter;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, int& newWidth, int& newHeight, bool& resize);
};
