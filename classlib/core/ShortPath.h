#pragma once
// The short (8.3) form the volume keeps for a path, for calls that take no
// name outside the code page or past MAX_PATH.
#include "classlib/core/Strings.h"

// The path's short form of any length (a short form may be longer than the
// name it stands for: "Ω" is "0000~1"); empty where the volume keeps none.
WideString ShortPathForm(const WideString& path);
