// Checked values at the boundary of the binding modules.
#include "script/kz_irttitools.h"
#include "classlib/core/Strings.h"

// Turns script values into host objects of a required class. kzCheckedObject sends a failed
// conversion, a missing required object and a wrong class to kzWrongObject, which always throws,
// so what it returns is nil or an instance of the expected class.
void kzWrongObject(const String& member, TClass expected)
{
    throw EkzScriptError(member + ": an object of class " + expected->ClassName() + " expected", String());
}

TObject* kzCheckedObject(const Variant& value, TClass expected, const String& member, bool required)
{
    TObject* object = nullptr;
    try {
        object = kzObjectOf(value);
    } catch (const Exception&) {
        // A dead address or a value that is no object at all.
        kzWrongObject(member, expected);
    }
    if (!object) {
        if (required)
            kzWrongObject(member, expected);
        return nullptr;
    }
    if (!object->InheritsFrom(expected))
        kzWrongObject(member, expected);
    return object;
}

TClass kzConstructedClass(TClass registered, TkzMethodHelper* caller)
{
    // The class the call named counts only if it descends from the registered one; otherwise the
    // registered class is built.
    if (auto* named = dynamic_cast<TkzClassVariable*>(caller->ParentRef()))
        if (named->ClassRef() && named->ClassRef()->InheritsFrom(registered))
            return named->ClassRef();
    return registered;
}

String kzMemberName(TClass cls, const String& name) { return (cls ? cls->ClassName() + "." : String()) + name; }
