#pragma once
// The built-in binding module: scalar type names, constants, the element
// helpers the compiler relies on, the exception variables and the built-in
// routines, each group served by one handler.
#include "script/kz_iinterpreter.h"

XMLT_EXCEPTION(EOleSysError, Exception);

class TkzSysFunctions : public TkzRTTIModule {
public:
    explicit TkzSysFunctions(TkzScript* script);

    String catString, catDate, catConv, catFormat, catMath, catOther;

private:
    Variant CallToText(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
    Variant CallFromText(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
    Variant CallFormat(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
    Variant CallDate(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
    Variant CallString(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
    Variant CallMath(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
    Variant CallOther(TObject* instance, TClass cls, const String& name, TkzMethodHelper* m);
};
