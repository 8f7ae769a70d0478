#pragma once
// The script component, as far as the compiler's first stage needs it.
// STAND-IN: only the error fields, the language settings and the unit
// source hooks live here so far; the component proper (symbol table, main
// block, registration and run operations) is still to be built on top of it.
#include "classlib/core/Events.h"
#include "classlib/core/Object.h"
#include "classlib/core/StringList.h"

// Script value types; the codes are fixed (kvInteger 0 ... kvConstructor 9).
enum TkzVarType {
    kvInteger,
    kvBoolean,
    kvFloat,
    kvChar,
    kvString,
    kvClass,
    kvArray,
    kvVariant,
    kvEnum,
    kvConstructor,
};

class TkzScript;
// (Sender, UnitName, var UnitText): supplies a used unit's text.
using TkzGetUnitEvent = TMethod<void(TkzScript* sender, const String& unitName, String& unitText)>;

class TkzScript : public TObject {
public:
    TkzScript() { unitSearchPath_.Add(String()); }

    const String& ErrorText() const { return errorText_; }
    void SetErrorText(const String& value) { errorText_ = value; }
    const String& ErrorLocation() const { return errorLocation_; }
    void SetErrorLocation(const String& value) { errorLocation_ = value; }
    const String& ErrorUnitName() const { return errorUnitName_; }
    void SetErrorUnitName(const String& value) { errorUnitName_ = value; }
    const String& SyntaxType() const { return syntaxType_; }
    void SetSyntaxType(const String& value) { syntaxType_ = value; }
    bool EightBitIdentifiers() const { return eightBitIdentifiers_; }
    void SetEightBitIdentifiers(bool value) { eightBitIdentifiers_ = value; }
    // Folders searched for a used unit's file; one empty entry at creation.
    TStringList* UnitSearchPath() { return &unitSearchPath_; }

    TkzGetUnitEvent OnGetUnit;

private:
    String errorText_;
    String errorLocation_;
    String errorUnitName_;
    String syntaxType_ = "ZivavaVazivi";
    bool eightBitIdentifiers_ = false;
    TStringList unitSearchPath_;
};
