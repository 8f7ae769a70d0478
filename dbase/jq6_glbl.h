#pragma once
// Shared constants and exception classes of the dBase table engine.
#include "classlib/core/Exceptions.h"

// Every engine error; the message names the file concerned.
XMLT_EXCEPTION(EPelmiraError, Exception);
// A password that does not fit the table.
XMLT_EXCEPTION(EPelmiraEncryption, Exception);
// A dBase expression that cannot be compiled or evaluated.
XMLT_EXCEPTION(EPelmiraExpression, Exception);
// An expression that would build a text past its bound: its message names
// the expression and the file concerned, and it is never taken for damage
// of the file that holds the expression.
XMLT_EXCEPTION(EPelmiraTextTooLong, EPelmiraExpression);

// Letters that make a logical field or value true, and those written for false.
inline constexpr const char* LogicalTrueLetters = "TtYyJj";
inline constexpr const char* LogicalFalseLetters = "FfNn";
