#pragma once
// What every binding module needs at the boundary: checked objects from
// script values, the class a constructor call named, and the errors that
// name the member a bad value reached.
#include <cstring>
#include "script/kz_iinterpreter.h"

// Member texts for errors: "TStrings.Add".
String kzMemberName(TClass cls, const String& name);

// Raises the script error "<member>: an object of class <T> expected".
[[noreturn]] void kzWrongObject(const String& member, TClass expected);

// A script value as an object of class T: nil stays nil (unless required);
// anything that is not a live object of that class raises a script error
// that names the member instead of reaching the object.
TObject* kzCheckedObject(const Variant& value, TClass expected, const String& member, bool required);

template <class T>
T* kzArg(TkzMethodHelper* caller, int index, bool required = false)
{
    return static_cast<T*>(kzCheckedObject(caller->GetParam(index), T::StaticClass(),
                                       kzMemberName(caller->ClassRef(), caller->Name()), required));
}

template <class T>
T* kzValueObject(const Variant& value, const String& member, bool required = false)
{
    return static_cast<T*>(kzCheckedObject(value, T::StaticClass(), member, required));
}

// The instance a member works on, which must be there and be of class T.
template <class T>
T* kzSelf(TObject* instance, const String& member)
{
    if (!instance || !instance->InheritsFrom(T::StaticClass()))
        kzWrongObject(member, T::StaticClass());
    return static_cast<T*>(instance);
}

// The class a constructor call named: TIniFile.Create reaches the
// constructor registered on TCustomIniFile and must still build a TIniFile.
TClass kzConstructedClass(TClass registered, TkzMethodHelper* caller);


// Integer and string arguments, converted as the declaration says.
inline int kzIntArg(TkzMethodHelper* caller, int index) { return caller->GetParam(index).AsInteger(); }
inline String kzStrArg(TkzMethodHelper* caller, int index) { return VarToStr(caller->GetParam(index)); }

// A member's upper-case name against one of the binding's names: the
// lengths first, then the bytes, all inline, so that a handler's chain of
// names costs a few instructions for each name that differs.
template <size_t N>
inline bool kzIs(const String& name, const char (&text)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), text, N - 1) == 0;
}
