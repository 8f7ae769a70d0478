#pragma once
// Named values of reports: the report's own variables, the library-wide
// list and the Variant-keyed arrays of scripts. Names compare by the user's
// locale ignoring case; the first match wins.
#include <functional>
#include <vector>
#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Variant.h"

XMLT_EXCEPTION(EqvbVariableCycle, Exception);

class TqvbVariable : public TCollectionItem {
    XMLT_CLASS(TqvbVariable, TCollectionItem)

    explicit TqvbVariable(TCollection* collection) : TCollectionItem(collection) {}

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    const Variant& Value() const { return value_; }
    void SetValue(const Variant& value) { value_ = value; }

    // Copies Name and Value from another variable; other sources are ignored.
    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

private:
    String name_;
    Variant value_ = Variant::Null();
};

class TqvbVariables : public TCollection {
    XMLT_CLASS(TqvbVariables, TCollection)

    explicit TqvbVariables(TPersistent* owner = nullptr) : TCollection(TqvbVariable::StaticClass(), owner) {}

    TqvbVariable* Add() { return static_cast<TqvbVariable*>(TCollection::Add()); }
    TqvbVariable* Items(int index) const { return static_cast<TqvbVariable*>(TCollection::Items(index)); }
    int IndexOf(const String& name) const;
    // The Variables property by name: Null for an unknown name, which is
    // not created; writing appends a variable for an unknown name.
    Variant GetVariable(const String& name) const;
    void SetVariable(const String& name, const Variant& value);

    // Runs calc on the named variable's value and answers its result, with
    // a guard for values that are expressions: evaluating a variable that is
    // already being evaluated (directly or through others) raises
    // EqvbVariableCycle instead of recursing without end.
    Variant Evaluate(const String& name, const std::function<Variant(const Variant&)>& calc);

private:
    std::vector<String> evaluating_;
};

// Key-value pairs whose key is kept as text in the item's Name, so the
// integer key 1 and the string key "1" address the same item.
class TqvbArray : public TCollection {
    XMLT_CLASS(TqvbArray, TCollection)

    explicit TqvbArray(TPersistent* owner = nullptr) : TCollection(TqvbVariable::StaticClass(), owner) {}

    TqvbVariable* Items(int index) const { return static_cast<TqvbVariable*>(TCollection::Items(index)); }
    int IndexOf(const Variant& key) const;
    Variant Get(const Variant& key) const;
    void Set(const Variant& key, const Variant& value);
};

// The library-wide variables (copy names of printed copies and the like).
TqvbVariables* qvbGlobalVariables();
