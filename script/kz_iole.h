#pragma once
// Late-bound calls of automation objects: a member of an IDispatch value
// whose name, arguments and assignments the compiler knows nothing about.
#include "script/kz_iinterpreter.h"

class TkzOLEHelper : public TkzCustomHelper {
public:
    // The argument buffer holds this many values; calls with more raise.
    static constexpr int MaxArgs = 64;

    explicit TkzOLEHelper(const String& memberName);
    // A method call (with property get when the value is used).
    Variant GetValue() override;
    // A property put; the assigned value follows the arguments.
    void SetValue(const Variant& value) override;
    // flags: DISPATCH_METHOD or DISPATCH_PROPERTYPUT.
    Variant CallMember(const Variant& args, int count, unsigned short flags);
};
