#pragma once
// Raised by an operation a base class declares and leaves to its
// descendants, when the base's own is called.
#include "classlib/core/Exceptions.h"

XMLT_EXCEPTION(EAbstractError, Exception);
inline constexpr const char* SAbstractError = "Abstract Error";
