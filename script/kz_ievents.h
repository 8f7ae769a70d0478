#pragma once
// Event adapters: a component event bound to a script procedure. Each
// adapter has a handler routine of the exact signature of one class-library
// event type; it passes the event's arguments to the procedure's parameters,
// runs it and writes var parameters back to the component.
#include <initializer_list>
#include "classlib/controls/Controls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Events.h"
#include "script/kz_iinterpreter.h"

class TPropInfo;

class TkzCustomEvent : public TObject {
public:
    TkzCustomEvent(TObject* instance, TkzProcVariable* handler) : Instance(instance), Handler(handler) {}
    // Unbinds the event when it still points here, so a component that
    // outlives the script never calls a freed adapter.
    ~TkzCustomEvent() override;

    // The adapter's handler routine bound to this adapter.
    virtual TRawMethod GetMethod() = 0;

    // Runs the procedure with the arguments as its first parameters; does
    // nothing while the procedure is already running. True when it ran.
    bool CallHandler(std::initializer_list<Variant> args);
    // Parameter index of the procedure as the call left it (Null when the
    // procedure has fewer parameters).
    Variant Param(int index) const;

    // Installs the adapter as the event property of the instance.
    void Bind(const TPropInfo* event);

    TObject* Instance;
    TkzProcVariable* Handler;

private:
    const TPropInfo* event_ = nullptr;
};

using TkzEventFactory = TkzCustomEvent* (*)(TObject* instance, TkzProcVariable* handler);

template <class T>
TkzCustomEvent* kzMakeEvent(TObject* instance, TkzProcVariable* handler)
{
    return new T(instance, handler);
}

// The event member of a registered class: reads as an empty string;
// assigning a procedure's name binds the event, assigning 0 clears it.
class TkzEventHelper : public TkzCustomHelper {
public:
    TkzEventHelper(const String& name, TClass classRef, TkzEventFactory adapter);
    Variant GetValue() override { return Variant(String()); }
    void SetValue(const Variant& value) override;

private:
    TClass classRef_;
    TkzEventFactory adapter_;
};


// (Sender)
class TkzNotifyEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender);
};

// (Sender, Button, Shift, X, Y)
class TkzMouseEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
};

// (Sender, Shift, X, Y)
class TkzMouseMoveEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, TShiftState shift, int x, int y);
};

// (Sender, var Key, Shift): Key written back.
class TkzKeyEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, Word& key, TShiftState shift);
};

// (Sender, var Key: Char): Key written back.
class TkzKeyPressEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, char& key);
};

// (Sender, var Action): Action written back.
class TkzCloseEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, TCloseAction& action);
};

// (Sender, var CanClose): CanClose written back.
class TkzCloseQueryEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, bool& canClose);
};

// (Sender, var NewWidth, var NewHeight, var Resize): all three written back.
class TkzCanResizeEvent : public TkzCustomEvent {
public:
    using TkzCustomEvent::TkzCustomEvent;
    TRawMethod GetMethod() override;
    void Handle(TObject* sender, int& newWidth, int& newHeight, bool& resize);
};
