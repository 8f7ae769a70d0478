#include "report/model/qvbExprCache.h"

#include <array>

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Strings.h"
#include "report/model/qvbRes.h"
#include "script/kz_iinterpreter.h"

TqvbExpressionCache::TqvbExpressionCache(TkzScript* mainScript)
    : child_(std::make_unique<TkzScript>(nullptr)), main_(mainScript)
{
    child_->SetEightBitIdentifiers(true);
}

TqvbExpressionCache::~TqvbExpressionCache() = default;

namespace {
// Script names ignore letter case, string literals do not: texts that differ
// only in the case of a quoted literal are different expressions.
bool SameExpression(const String& a, const String& b)
{
    if (a.size() != b.size())
        return false;
    char quote = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (quote) {
            if (x != y)
                return false;
            if (x == quote)
                quote = 0;
        } else if (x == '\'' || x == '"') {
            if (x != y)
                return false;
            quote = x;
        } else if (x != y && AnsiCompareText(String(1, x), String(1, y)) != 0) {
            return false;
        }
    }
    return true;
}

// The text with each letter outside a quoted literal in upper case, as the
// system's code page has it: texts SameExpression takes for one expression
// have the same key (but for letters whose case the code page pairs other
// than one to one, which then only compile twice).
String ExpressionKey(const String& text)
{
    static const auto upper = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c) {
            char s[2] = {static_cast<char>(c), 0};
            if (c != 0)
                CharUpperBuffA(s, 1);
            table[static_cast<std::size_t>(c)] = s[0];
        }
        return table;
    }();
    String key(text);
    char quote = 0;
    for (char& c : key) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else {
            c = upper[static_cast<unsigned char>(c)];
        }
    }
    return key;
}
} // namespace

int TqvbExpressionCache::IndexOf(const String& expression, const TkzScript* script) const
{
    const auto [first, last] = byKey_.equal_range(ExpressionKey(expression));
    for (auto it = first; it != last; ++it) {
        const TEntry& entry = entries_[it->second];
        if (entry.Scope == script && SameExpression(entry.Text, expression))
            return static_cast<int>(it->second);
    }
    return -1;
}

void TqvbExpressionCache::Clear()
{
    entries_.clear();
    byKey_.clear();
    child_->Clear();
    child_->Lines()->Clear();
}

int TqvbExpressionCache::Count() const { return static_cast<int>(entries_.size()); }

bool TqvbExpressionCache::Owns(const TkzScript* script) const
{
    for (; script; script = script->ParentScript())
        if (script == child_.get())
            return true;
    return false;
}

String TqvbExpressionCache::FunctionText(int n, const String& expression) const
{
    const String name = "qv3f" + IntToStr(n);
    if (CompareText(ScriptLanguage, "R++Urodav") == 0)
        return "Variant " + name + "() { return " + expression + "; } {}";
    if (CompareText(ScriptLanguage, "DoradEruriv") == 0)
        return "function " + name + "\r\nreturn " + expression + "\r\nend function";
    if (CompareText(ScriptLanguage, "JScript") == 0)
        return "function " + name + "() { return " + expression + "; }";
    return "function " + name + ": Variant; begin Result := " + expression + " end; begin end.";
}

void TqvbExpressionCache::Calc(const String& expression, String& errorText, Variant& value, TkzScript* script)
{
    errorText.clear();
    child_->SetParentScript(script);
    TkzCustomVariable* function = nullptr;
    const int index = IndexOf(expression, script);
    if (index >= 0) {
        function = entries_[static_cast<std::size_t>(index)].Function;
    } else {
        const int n = Count();
        child_->SetSyntaxType(ScriptLanguage);
        child_->Lines()->SetText(FunctionText(n, expression));
        if (!child_->Compile()) {
            errorText = GetText("clExprError") + " '" + expression + "': " + child_->ErrorText();
            value = Variant::Null();
            return;
        }
        function = child_->Find("qv3f" + IntToStr(n));
        if (!function) {
            errorText = GetText("clExprError") + " '" + expression + "'";
            value = Variant::Null();
            return;
        }
        byKey_.emplace(ExpressionKey(expression), entries_.size());
        entries_.push_back({expression, function, script});
    }
    // The function runs as a routine called from the report's script.
    TkzScript* top = main_ ? main_ : script;
    const bool wasTop = top ? top->TopLevel() : false;
    if (top)
        top->SetTopLevel(false);
    // Put back however the call ends, an error of any kind included.
    TkzScript* const outer = evaluating_;
    evaluating_ = script;
    TScopeExit restore([this, top, wasTop, outer] {
        evaluating_ = outer;
        if (top)
            top->SetTopLevel(wasTop);
    });
    try {
        value = function->GetValue();
    } catch (const EkzScriptCancelled&) {
        throw; // a cancelled run is no error of the expression
    } catch (const Exception& e) {
        errorText = e.Message;
    }
}
