#pragma once
// Small shared services of the script engine: the language registry, type
// names and assignment compatibility, literal and position texts.
#include "classlib/core/Types.h"

class TStringList;

// --- language registry ---------------------------------------------------------
// "name=grammar text" lines in registration order; names compare without
// regard to case. Lives from this unit's start to its end.
TStringList* ScriptLanguages();
// Replaces the entry of that name in place, or appends one.
void RegisterScriptLanguage(const String& name, const String& grammar);
// Raises Exception(SLangNotFound formatted with the name) when none.
String GetLanguageGrammar(const String& name);
