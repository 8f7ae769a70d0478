/*
 * Finds and changes named values held as collection items. Reads and writes in both collections go
 * through a linear IndexOf, so with duplicate names the first item is the one answered and
 * changed. Evaluate also keeps a stack of the names in progress, shared by nested calls on the
 * same list.
 */
#include "report/model/qvbVariables.h"

#include <algorithm>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"

void TqvbVariable::Publish(TPublisher& p)
{
    p.Property("Name", &TqvbVariable::Name, &TqvbVariable::SetName);
    p.Property("Value", &TqvbVariable::Value, &TqvbVariable::SetValue);
}

void TqvbVariable::Assign(TPersistent* source)
{
    if (auto* v = dynamic_cast<TqvbVariable*>(source)) {
        name_ = v->name_;
        value_ = v->value_;
    }
}

int TqvbVariables::IndexOf(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), name))
            return i;
    return -1;
}

Variant TqvbVariables::GetVariable(const String& name) const
{
    int i = IndexOf(name);
    return i < 0 ? Variant::Null() : Items(i)->Value();
}

void TqvbVariables::SetVariable(const String& name, const Variant& value)
{
    int i = IndexOf(name);
    TqvbVariable* v = i < 0 ? Add() : Items(i);
    if (i < 0)
        v->SetName(name);
    v->SetValue(value);
}

Variant TqvbVariables::Evaluate(const String& name, const std::function<Variant(const Variant&)>& calc)
{
    // If A uses B and B uses A, the stack holds A and B when A is asked for again, and that
    // raises. The test comes before the push, so a refused call leaves the stack as it was.
    auto same = [&](const String& s) { return AnsiSameText(s, name); };
    if (std::any_of(evaluating_.begin(), evaluating_.end(), same))
        throw EqvbVariableCycle(Format("Переменная \"%s\" ссылается сама на себя", name));
    evaluating_.push_back(name);
    // Removes the name also when calc throws; otherwise the next evaluation of this variable would
    // be reported as a cycle.
    struct Pop {
        std::vector<String>& list;
        ~Pop() { list.pop_back(); }
    } pop{evaluating_};
    return calc(GetVariable(name));
}

int TqvbArray::IndexOf(const Variant& key) const
{
    String text = key.AsString();
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), text))
            return i;
    return -1;
}

Variant TqvbArray::Get(const Variant& key) const
{
    int i = IndexOf(key);
    return i < 0 ? Variant::Null() : Items(i)->Value();
}

void TqvbArray::Set(const Variant& key, const Variant& value)
{
    int i = IndexOf(key);
    TqvbVariable* v;
    if (i < 0) {
        v = static_cast<TqvbVariable*>(Add());
        v->SetName(key.AsString());
    } else {
        v = Items(i);
    }
    v->SetValue(value);
}

TqvbVariables* qvbGlobalVariables()
{
    // Created on first use, so that whatever starts before the report unit
    // may already set global variables; freed with the program.
    static TqvbVariables variables;
    // The list stays owned by this function, so callers must not delete it.
    return &variables;
}
