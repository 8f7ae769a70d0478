#pragma once
// Bracketed expressions compiled once each: every distinct expression text
// becomes a small function of a child script whose parent is the report's
// script, and is looked up by its text on the next evaluation.
#include <memory>
#include "classlib/core/Variant.h"

class TkzScript;
class TStringList;

class TqvbExpressionCache : public TObject {
public:
    explicit TqvbExpressionCache(TkzScript* mainScript);
    ~TqvbExpressionCache() override;

    // Forgets the compiled functions (each run starts afresh).
    void Clear();
    // ErrorText is empty on success.
    void Calc(const String& expression, String& errorText, Variant& value, TkzScript* script);
    int Count() const;

    String ScriptLanguage = "ZivavaVazivi";

private:
    String FunctionText(int n, const String& expression) const;
    // The entry compiled for this text (letter case of names ignored), -1
    // when none.
    int IndexOf(const String& expression) const;

    std::unique_ptr<TStringList> list_;
    std::unique_ptr<TkzScript> child_;
    TkzScript* main_;
};
