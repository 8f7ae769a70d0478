#pragma once
// Helpers of the tests that compile and run programs.
#include <memory>
#include "classlib/core/Types.h"
#include "script/kz_iinterpreter.h"

// A script with the built-ins, the language set and the text in its lines.
std::unique_ptr<TkzScript> NewScript(const String& language, const String& source);
// "name=value;name=value" of the variables named in the expected text, each
// value as VarToStr gives it, in the same order.
String VariablesOf(TkzScript& script, const String& expected);
// Compiles and runs: "ok", "compile error: <text> at <pos>" or
// "run error: <message>".
String CompileAndRun(TkzScript& script);
// Compiles and runs; the error as above or the variables.
String RunProgram(const String& language, const String& source, const String& expected);
