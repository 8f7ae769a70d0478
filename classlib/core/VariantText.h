#pragma once
// The text a string Variant holds, reached in place: code that builds a
// long text in a Variant appends to it without copying what is there.
#include "classlib/core/Variant.h"

// The held 8-bit text of a varString value; nullptr for any other value.
String* VarTextOf(Variant& v);
const String* VarTextOf(const Variant& v);
