/*
 * Builds a script, compiles and runs it, and turns the outcome into one string that a test can
 * compare. Variables are read only after a run that gave "ok"; otherwise the error text takes
 * their place.
 */
#include "ScriptRunUtil.h"

#include "classlib/core/StringList.h"

std::unique_ptr<TkzScript> NewScript(const String& language, const String& source)
{
    auto script = std::make_unique<TkzScript>();
    script->AddRTTI();
    script->SetSyntaxType(language);
    script->Lines()->SetText(source);
    return script;
}

String VariablesOf(TkzScript& script, const String& expected)
{
    String result;
    size_t start = 0;
    while (start < expected.size()) {
        size_t end = expected.find(';', start);
        if (end == String::npos)
            end = expected.size();
        const String pair = expected.substr(start, end - start);
        const String name = pair.substr(0, pair.find('='));
        TkzCustomVariable* v = script.Find(name);
        if (!result.empty())
            result += ";";
        result += name + "=" + (v ? VarToStr(v->GetValue()) : String("<none>"));
        start = end + 1;
    }
    return result;
}

String CompileAndRun(TkzScript& script)
{
    if (!script.Compile())
        return "compile error: " + script.ErrorText() + " at " + script.ErrorLocation();
    try {
        script.Execute();
    } catch (const Exception& e) {
        return "run error: " + e.Message;
    }
    return "ok";
}

String RunProgram(const String& language, const String& source, const String& expected)
{
    auto script = NewScript(language, source);
    const String result = CompileAndRun(*script);
    return result == "ok" ? VariablesOf(*script, expected) : result;
}
