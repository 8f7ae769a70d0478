#pragma once
// Helpers of the script engine's tests: running the parser's first stage and
// reading the fixtures under data/.
#include "classlib/core/Types.h"

struct ParseResult {
    bool ok = false;
    String il; // the intermediate program, indented; empty on failure
    String error;
    String location;
};

// Used units are looked for in unitFolder.
ParseResult ParseProgram(const String& language, const String& source, const String& unitFolder = String());
// The intermediate program without position attributes and types, to compare
// what programs of different languages mean.
String StripPositions(const String& il);

// A file under the tests' data folder; "" when it does not exist.
String DataPath(const String& name);
bool ReadFileText(const String& path, String& text);
void WriteFileText(const String& path, const String& text);
