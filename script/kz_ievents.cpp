// Event adapters between class-library events and script procedures.
#include "script/kz_ievents.h"
#include "classlib/core/TypInfo.h"

TkzCustomEvent::~TkzCustomEvent()
{
    // The component may be gone already, or bound to something else since.
    if (!event_ || !IsLiveObject(Instance))
        return;
    const TRawMethod current = GetMethodProp(Instance, event_);
    if (current.Data == this)
        SetMethodProp(Instance, event_, TRawMethod());
}

void TkzCustomEvent::Bind(const TPropInfo* event)
{
    event_ = event;
    SetMethodProp(Instance, event, GetMethod());
}

bool TkzCustomEvent::CallHandler(std::initializer_list<Variant> args)
{
    if (!Handler || Handler->Executing())
        return false;
    int i = 0;
    for (const Variant& arg : args) {
        if (i >= Handler->ParamCount())
            break;
        Handler->Params(i++)->StoredValue() = arg;
    }
    Handler->GetValue();
    return true;
}

Variant TkzCustomEvent::Param(int index) const
{
    if (!Handler || index >= Handler->ParamCount())
        return Variant::Null();
    return Handler->Params(index)->StoredValue();
}

// --- the event member ------------------------------------------------------------

TkzEventHelper::TkzEventHelper(const String& name, TClass classRef, TkzEventFactory adapter)
    : TkzCustomHelper(name, String(), kvString), classRef_(classRef), adapter_(adapter)
{
}

void TkzEventHelper::SetValue(const Variant& value)
{
    TObject* component = Instance();
    if (!component)
        throw EkzScriptError(name_ + ": the event has no object", String());
    const TPropInfo* event = GetPropInfo(component, name_);
    if (!event || event->Kind() != tkMethod)
        throw EkzScriptError(component->ClassName() + " has no event " + name_, String());
    const String text = value.IsNull() || value.IsEmpty() ? String("0") : VarToStr(value);
    if (text == "0") {
        SetMethodProp(component, event, TRawMethod());
        return;
    }
    TkzCustomVariable* routine = program_ ? program_->Find(text) : nullptr;
    auto* proc = dynamic_cast<TkzProcVariable*>(routine);
    if (!proc)
        throw EkzScriptError("Event handler must be a procedure", String());
    // The script owns the adapter: it goes with the script's symbols.
    TkzCustomEvent* adapter = adapter_(component, proc);
    program_->AddSymbol(String(), adapter);
    adapter->Bind(event);
}

TkzEventHelper* TkzClassVariable::AddEvent(const String& name, TkzEventFactory adapter)
{
    auto* e = new TkzEventHelper(name, classRef_, adapter);
    members_.Add(e);
    return e;
}

// --- adapters --------------------------------------------------------------------

namespace {

Variant ShiftValue(TShiftState shift) { return Variant(static_cast<int>(shift.Mask())); }

} // namespace

TRawMethod TkzNotifyEvent::GetMethod() { return TNotifyEvent(this, &TkzNotifyEvent::Handle).Raw(); }

void TkzNotifyEvent::Handle(TObject* sender) { CallHandler({kzObjectValue(sender)}); }

TRawMethod TkzMouseEvent::GetMethod() { return TMouseEvent(this, &TkzMouseEvent::Handle).Raw(); }

void TkzMouseEvent::Handle(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
    CallHandler({kzObjectValue(sender), Variant(static_cast<int>(button)), ShiftValue(shift), Variant(x), Variant(y)});
}

TRawMethod TkzMouseMoveEvent::GetMethod() { return TMouseMoveEvent(this, &TkzMouseMoveEvent::Handle).Raw(); }

void TkzMouseMoveEvent::Handle(TObject* sender, TShiftState shift, int x, int y)
{
    CallHandler({kzObjectValue(sender), ShiftValue(shift), Variant(x), Variant(y)});
}

TRawMethod TkzKeyEvent::GetMethod() { return TKeyEvent(this, &TkzKeyEvent::Handle).Raw(); }

void TkzKeyEvent::Handle(TObject* sender, Word& key, TShiftState shift)
{
    CallHandler({kzObjectValue(sender), Variant(static_cast<int>(key)), ShiftValue(shift)});
    const Variant v = Param(1);
    if (!v.IsNull())
        key = static_cast<Word>(v.AsInteger());
}

TRawMethod TkzKeyPressEvent::GetMethod() { return TKeyPressEvent(this, &TkzKeyPressEvent::Handle).Raw(); }

void TkzKeyPressEvent::Handle(TObject* sender, char& key)
{
    CallHandler({kzObjectValue(sender), Variant(String(1, key))});
    const Variant v = Param(1);
    if (v.IsNull())
        return;
    // An empty text swallows the key, as the character 0 does.
    const String text = VarToStr(v);
    key = text.empty() ? '\0' : text[0];
}

TRawMethod TkzCloseEvent::GetMethod() { return TCloseEvent(this, &TkzCloseEvent::Handle).Raw(); }

void TkzCloseEvent::Handle(TObject* sender, TCloseAction& action)
{
    CallHandler({kzObjectValue(sender), Variant(static_cast<int>(action))});
    const Variant v = Param(1);
    if (v.IsNull())
        return;
    const int a = v.AsInteger();
    // Only the four actions there are; anything else leaves the form's own.
    if (a >= caNone && a <= caMinimize)
        action = static_cast<TCloseAction>(a);
}

TRawMethod TkzCloseQueryEvent::GetMethod() { return TCloseQueryEvent(this, &TkzCloseQueryEvent::Handle).Raw(); }

void TkzCloseQueryEvent::Handle(TObject* sender, bool& canClose)
{
    CallHandler({kzObjectValue(sender), Variant(canClose)});
    const Variant v = Param(1);
    if (!v.IsNull())
        canClose = v.AsBoolean();
}

TRawMethod TkzCanResizeEvent::GetMethod() { return TCanResizeEvent(this, &TkzCanResizeEvent::Handle).Raw(); }

void TkzCanResizeEvent::Handle(TObject* sender, int& newWidth, int& newHeight, bool& resize)
{
    CallHandler({kzObjectValue(sender), Variant(newWidth), Variant(newHeight), Variant(resize)});
    const Variant w = Param(1), h = Param(2), r = Param(3);
    if (!w.IsNull())
        newWidth = w.AsInteger();
    if (!h.IsNull())
        newHeight = h.AsInteger();
    if (!r.IsNull())
        resize = r.AsBoolean();
}
