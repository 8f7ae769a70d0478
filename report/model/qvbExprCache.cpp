#include "report/model/qvbExprCache.h"

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "report/model/qvbRes.h"
#include "script/kz_iinterpreter.h"

TqvbExpressionCache::TqvbExpressionCache(TkzScript* mainScript)
    : list_(std::make_unique<TStringList>()), child_(std::make_unique<TkzScript>(nullptr)), main_(mainScript)
{
    list_->SetSorted(true);
    // Texts equal but for a literal's case are kept side by side.
    list_->SetDuplicates(dupAccept);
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
} // namespace

int TqvbExpressionCache::IndexOf(const String& expression, const TkzScript* script) const
{
    // The sorted list ignores case; its equal neighbours are the candidates.
    int i = 0;
    if (!list_->Find(expression, i))
        return -1;
    for (; i < list_->Count() && list_->CompareStrings(list_->Strings(i), expression) == 0; ++i)
        if (SameExpression(list_->Strings(i), expression) && scopes_.at(list_->Objects(i)) == script)
            return i;
    return -1;
}

void TqvbExpressionCache::Clear()
{
    list_->Clear();
    scopes_.clear();
    child_->Clear();
    child_->Lines()->Clear();
}

int TqvbExpressionCache::Count() const { return list_->Count(); }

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
        function = static_cast<TkzCustomVariable*>(list_->Objects(index));
    } else {
        const int n = list_->Count();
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
        list_->AddObject(expression, function);
        scopes_[static_cast<TObject*>(function)] = script;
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
