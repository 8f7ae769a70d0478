// Event adapters between class-library events and script procedures.
#include "script/kz_ievents.h"
#include "classlib/core/TypInfo.h"

TkzEventAdapter::~TkzEventAdapter()
{
    // The component may be gone already, or bound to something else since.
    TObject* instance = Instance();
    // Must come before the first use of instance, since the pointer may refer to a freed
    // component.
    if (!IsLiveObject(instance))
        return;
    // The adapter does not record which event it was assigned to, and one adapter may serve
    // several, so all the properties are searched. Comparing Data with this leaves events bound to
    // other handlers untouched.
    for (const TPropInfo* info : GetPropList(instance->ClassType()))
        if (info->Kind() == tkMethod && GetMethodProp(instance, info).Data == this)
            SetMethodProp(instance, info, TRawMethod());
}

// Index 0 is the sender. For a procedure declared with Sender alone, Param(1) finds 1 >= 1 and
// gives Null, which the handlers below take as "keep the event's own value".
Variant TkzEventAdapter::Param(int index) const
{
    if (!Handler() || index >= Handler()->ParamCount())
        return Variant::Null();
    return Handler()->Params(index)->StoredValue();
}

// --- adapters --------------------------------------------------------------------

namespace {

// The script receives the shift state as the integer of its set bits.
int ShiftValue(TShiftState shift) { return static_cast<int>(shift.Mask()); }

// Turns the object into an untyped pointer, so that Call builds its TVarRec from const void* and
// not from TObject*.
const void* Sender(TObject* sender) { return sender; }

} // namespace

// The raw method pairs Handle with this adapter as its Data, the very pointer the destructor looks
// for. The other GetMethod functions do the same with their own event types.
TRawMethod TkzNotifyEvent::GetMethod() { return TNotifyEvent(this, &TkzNotifyEvent::Handle).Raw(); }

void TkzNotifyEvent::Handle(TObject* sender) { Call(Sender(sender)); }

TRawMethod TkzMouseEvent::GetMethod() { return TMouseEvent(this, &TkzMouseEvent::Handle).Raw(); }

void TkzMouseEvent::Handle(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
    Call(Sender(sender), static_cast<int>(button), ShiftValue(shift), x, y);
}

TRawMethod TkzMouseMoveEvent::GetMethod() { return TMouseMoveEvent(this, &TkzMouseMoveEvent::Handle).Raw(); }

void TkzMouseMoveEvent::Handle(TObject* sender, TShiftState shift, int x, int y)
{
    Call(Sender(sender), ShiftValue(shift), x, y);
}

TRawMethod TkzKeyEvent::GetMethod() { return TKeyEvent(this, &TkzKeyEvent::Handle).Raw(); }

void TkzKeyEvent::Handle(TObject* sender, Word& key, TShiftState shift)
{
    // Call passes values, not references, so key changes only by the assignment below.
    Call(Sender(sender), static_cast<int>(key), ShiftValue(shift));
    const Variant v = Param(1);
    // The cast keeps the low 16 bits: 65537 would arrive as 1.
    if (!v.IsNull())
        key = static_cast<Word>(v.AsInteger());
}

TRawMethod TkzKeyPressEvent::GetMethod() { return TKeyPressEvent(this, &TkzKeyPressEvent::Handle).Raw(); }

void TkzKeyPressEvent::Handle(TObject* sender, char& key)
{
    Call(Sender(sender), key);
    const Variant v = Param(1);
    if (v.IsNull())
        return;
    // An empty text swallows the key, as the character 0 does.
    const String text = VarToStr(v);
    // Only the first character counts: "ab" gives 'a'.
    key = text.empty() ? '\0' : text[0];
}

TRawMethod TkzCloseEvent::GetMethod() { return TCloseEvent(this, &TkzCloseEvent::Handle).Raw(); }

void TkzCloseEvent::Handle(TObject* sender, TCloseAction& action)
{
    Call(Sender(sender), static_cast<int>(action));
    const Variant v = Param(1);
    if (v.IsNull())
        return;
    // Kept as an int until the range is checked, so that no undefined action is ever stored.
    const int a = v.AsInteger();
    // Only the four actions there are; anything else leaves the form's own.
    if (a >= caNone && a <= caMinimize)
        action = static_cast<TCloseAction>(a);
}

TRawMethod TkzCloseQueryEvent::GetMethod() { return TCloseQueryEvent(this, &TkzCloseQueryEvent::Handle).Raw(); }

void TkzCloseQueryEvent::Handle(TObject* sender, bool& canClose)
{
    Call(Sender(sender), canClose);
    const Variant v = Param(1);
    if (!v.IsNull())
        canClose = v.AsBoolean();
}

TRawMethod TkzCanResizeEvent::GetMethod() { return TCanResizeEvent(this, &TkzCanResizeEvent::Handle).Raw(); }

void TkzCanResizeEvent::Handle(TObject* sender, int& newWidth, int& newHeight, bool& resize)
{
    Call(Sender(sender), newWidth, newHeight, resize);
    // Each value is written back independently: a procedure with the parameters Sender and
    // NewWidth changes the width, while height and resize stay as the event gave them.
    const Variant w = Param(1), h = Param(2), r = Param(3);
    if (!w.IsNull())
        newWidth = w.AsInteger();
    if (!h.IsNull())
        newHeight = h.AsInteger();
    if (!r.IsNull())
        resize = r.AsBoolean();
}
