#include "report/model/qvbExprCache.h"

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "report/model/qvbRes.h"
#include "script/kz_iinterpreter.h"

TqvbExpressionCache::TqvbExpressionCache(TkzScript* mainScript)
    : list_(std::make_unique<TStringList>()), child_(std::make_unique<TkzScript>(nullptr)), main_(mainScript)
{
    list_->SetSorted(true);
    child_->SetEightBitIdentifiers(true);
}

TqvbExpressionCache::~TqvbExpressionCache() = default;

void TqvbExpressionCache::Clear()
{
    list_->Clear();
    child_->Clear();
    child_->Lines()->Clear();
}

int TqvbExpressionCache::Count() const { return list_->Count(); }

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
    int index = -1;
    // The sorted list compares without case; the text must match exactly.
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Strings(i) == expression) {
            index = i;
            break;
        }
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
    }
    // The function runs as a routine called from the report's script.
    TkzScript* top = main_ ? main_ : script;
    const bool wasTop = top ? top->TopLevel() : false;
    if (top)
        top->SetTopLevel(false);
    try {
        value = function->GetValue();
    } catch (const Exception& e) {
        errorText = e.Message;
    }
    if (top)
        top->SetTopLevel(wasTop);
}
