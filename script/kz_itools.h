#pragma once
// Small shared services of the script engine: the language registry, type
// names and assignment compatibility, literal and position texts.
#include <deque>
#include <vector>
#include "classlib/core/Format.h"
#include "classlib/core/Variant.h"
#include "script/kz_iinterpreter.h"

class TStringList;

// --- language registry ---------------------------------------------------------
// "name=grammar text" lines in registration order; names compare without
// regard to case. Lives from this unit's start to its end.
TStringList* ScriptLanguages();
// Replaces the entry of that name in place, or appends one.
void RegisterScriptLanguage(const String& name, const String& grammar);
// Raises Exception(SLangNotFound formatted with the name) when none.
String GetLanguageGrammar(const String& name);

// --- types ------------------------------------------------------------------------
// A script type with the class or enumeration name it stands for.
struct TkzTypeRecord {
    TkzVarType VarType = kvVariant;
    String TypeName;
};

// The script type a type name stands for; kvClass for a name nobody knows.
TkzVarType TypeKindOfName(const String& typeName, TkzScript* script);
// Both are registered classes and the source's class is or inherits from
// the target's.
bool ClassCompatible(const String& targetClass, const String& sourceClass, TkzScript* script);
// May a value of the source type be assigned to the target?
bool TypesCompatible(const TkzTypeRecord& target, const TkzTypeRecord& source, TkzScript* script);

// --- open-array arguments ------------------------------------------------------------
Variant TVarRecToVariant(const TVarRec& arg);
// Format arguments for the elements of a Variant array's first dimension.
// The texts the arguments point to live in the same object.
struct TkzVarRecs {
    std::vector<TVarRec> Args;
    std::deque<String> Texts;
};
// Releases out's arguments and texts first (FreeVarRecs).
void VariantArrayToVarRecs(const Variant& values, TkzVarRecs& out);
// Releases the arguments and the texts they point to; the object can be
// filled again.
void FreeVarRecs(TkzVarRecs& recs);

// --- texts of the intermediate program ------------------------------------------------
// A literal as the intermediate program writes it: "" is Null, 'text' a
// string, digits (or "$" hex digits) an integer, anything else a float with
// "." as the separator. Raises EConvertError on text that is none of these.
Variant ParseLiteral(const String& text);

// AnsiUpperCase of a name. Names are mostly ASCII, where the system's
// upper-casing changes a-z only; those are folded here instead of
// through the system call a compile would make for every name it meets.
String kzUpperName(const String& name);
// "line:column"; "" gives 0 and 0.
void ParsePositionText(const String& text, int& line, int& column);

// --- routine declarations ----------------------------------------------------------------
struct TkzParamDeclaration {
    String Name;
    bool ByRef = false;
    String TypeName;
    TkzVarType VarType = kvVariant;
    Variant Default; // Null when there is none
    bool Optional = false;
};

// A routine as a host declares it ("function Name(var A: Integer; B: String
// = 'x'): Boolean"), for the routine helpers that take it over.
struct TkzRoutineDeclaration {
    String Name;
    bool IsFunction = false;
    bool IsMacro = false; // receives its arguments' source texts
    String ResultTypeName;
    TkzVarType ResultType = kvVariant;
    std::vector<TkzParamDeclaration> Params;
};

// Reads the declaration without validating it: what it cannot follow yields
// fewer or other parameters.
TkzRoutineDeclaration ParseRoutineDeclaration(const String& text, TkzScript* script);
