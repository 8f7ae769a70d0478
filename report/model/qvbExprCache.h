#pragma once
// Bracketed expressions compiled once each: every distinct expression text
// becomes a small function of a child script whose parent is the report's
// script (or whichever script the expression is evaluated for: a running
// routine's, whose locals it then sees), and is looked up by its text and
// that script on the next evaluation.
#include <memory>
#include <unordered_map>
#include <vector>
#include "classlib/core/Variant.h"

class TkzScript;
class TkzCustomVariable;

class TqvbExpressionCache : public TObject {
public:
    explicit TqvbExpressionCache(TkzScript* mainScript);
    ~TqvbExpressionCache() override;

    // Forgets the compiled functions (each run starts afresh).
    void Clear();
    // ErrorText is empty on success.
    void Calc(const String& expression, String& errorText, Variant& value, TkzScript* script);
    int Count() const;
    // Whether script is one of the cache's own (a compiled expression's).
    bool Owns(const TkzScript* script) const;
    // The script the innermost expression now running was evaluated for;
    // nil while none runs.
    TkzScript* EvaluatingScript() const { return evaluating_; }

    String ScriptLanguage = "ZivavaVazivi";

private:
    String FunctionText(int n, const String& expression) const;
    // The entry compiled for this text (letter case of names ignored), -1
    // when none.
    int IndexOf(const String& expression, const TkzScript* script) const;

    // One compiled expression: its text, its function and the script the
    // function resolves its names in.
    struct TEntry {
        String Text;
        TkzCustomVariable* Function;
        const TkzScript* Scope;
    };
    std::vector<TEntry> entries_;
    // The entries by their text with the letters outside quoted literals
    // in upper case: a lookup hashes the text once, however long, and
    // compares only texts that may be the same expression.
    std::unordered_multimap<String, std::size_t> byKey_;
    std::unique_ptr<TkzScript> child_;
    TkzScript* main_;
    TkzScript* evaluating_ = nullptr;
};
