#include "script/kz_iinterpreter.h"

#include "classlib/core/Strings.h"

String TkzScript::Key(const String& name) { return AnsiUpperCase(name); }
