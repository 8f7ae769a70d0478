#pragma once
// The script component, as far as the compiler's first stage and the script
// tools need it.
// STAND-IN: only the error fields, the language settings, the unit source
// hooks and small tables of type names, constants and classes live here so
// far; the component proper (symbol table of script symbols, main block,
// registration and run operations) is still to be built and replaces the
// three tables with its symbol lookups (Find, FindClass).
#include <map>
#include "classlib/core/Events.h"
#include "classlib/core/Object.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Variant.h"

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

    // STAND-IN lookups, names without regard to case (see above).
    void AddType(const String& name, TkzVarType type) { types_[Key(name)] = type; }
    bool FindType(const String& name, TkzVarType& type) const
    {
        auto it = types_.find(Key(name));
        if (it == types_.end())
            return false;
        type = it->second;
        return true;
    }
    void AddConst(const String& name, const Variant& value) { consts_[Key(name)] = value; }
    const Variant* FindConst(const String& name) const
    {
        auto it = consts_.find(Key(name));
        return it == consts_.end() ? nullptr : &it->second;
    }
    void AddClass(TClass cls) { classes_[Key(cls->ClassName())] = cls; }
    TClass FindClass(const String& name) const
    {
        auto it = classes_.find(Key(name));
        return it == classes_.end() ? nullptr : it->second;
    }

private:
    static String Key(const String& name);

    std::map<String, TkzVarType> types_;
    std::map<String, Variant> consts_;
    std::map<String, TClass> classes_;
    String errorText_;
    String errorLocation_;
    String errorUnitName_;
    String syntaxType_ = "ZivavaVazivi";
    bool eightBitIdentifiers_ = false;
    TStringList unitSearchPath_;
};
