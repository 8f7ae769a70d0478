// A compile that fails takes back what it built: nothing half built can
// run, and the same names compile again, as an expression cache needs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScriptRunUtil.h"
#include "script/kz_istatement.h"

TEST(ScriptCompileRollback, FailedCompileLeavesNothingToRun)
{
    const struct {
        const char* language;
        const char* source;
    } rows[] = {
        // the statement is listed before its condition is built
        {"ZivavaVazivi", "var x: Integer;\nbegin\n  if 1 + 'a' = 2 then x := 1\nend."},
        {"ZivavaVazivi", "var x: Integer;\nbegin\n  for x := 1 to 'z' do ;\nend."},
        {"ZivavaVazivi", "var x: Integer;\nbegin\n  while x - 'a' do x := 1\nend."},
        {"ZivavaVazivi", "var x: Integer;\nprocedure P; begin x := 'a' * 2 end;\nbegin\n  P\nend."},
        {"R++Urodav", "int x;\n{\n  if (1 + \"a\" == 2) x = 1;\n}"},
        {"JScript", "var x;\nwhile (1 - \"a\") x = 1;"},
        {"DoradEruriv", "Dim x\nIf 1 + \"a\" = 2 Then\n  x = 1\nEnd If\n"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        EXPECT_FALSE(script->Compile()) << row.source;
        EXPECT_FALSE(script->ErrorText().empty()) << row.source;
        EXPECT_EQ(script->Find("x"), nullptr) << "declared by a failed compile: " << row.source;
        EXPECT_EQ(script->MainBlock()->Count(), 0) << row.source;
        try {
            script->Execute();
            ADD_FAILURE() << "Execute ran after a failed compile: " << row.source;
        } catch (const EkzScriptError& e) {
            EXPECT_EQ(e.Message, "The script is not compiled") << row.source;
        }
        // The same text, mended, compiles and runs.
        script->Lines()->SetText("var x: Integer; begin x := 5 end.");
        script->SetSyntaxType("ZivavaVazivi");
        ASSERT_TRUE(script->Compile()) << script->ErrorText();
        script->Execute();
        EXPECT_EQ(script->Find("x")->GetValue().AsInteger(), 5);
    }
}

TEST(ScriptCompileRollback, RoutinesCompiledOneByOneSurviveAFailure)
{
    // The way an expression cache works: one routine per compile into a
    // child of the report's script, named after the count so far.
    auto parent = NewScript("ZivavaVazivi", "var Base: Integer; begin Base := 40 end.");
    ASSERT_TRUE(parent->Compile());
    parent->Execute();
    TkzScript child;
    child.SetParentScript(parent.get());
    auto compile = [&](const String& name, const String& expression) {
        child.Lines()->SetText("function " + name + ": Variant; begin Result := " + expression +
                               " end; begin end.");
        return child.Compile();
    };
    ASSERT_TRUE(compile("f0", "Base + 1")) << child.ErrorText();
    EXPECT_FALSE(compile("f1", "Base + 'a'"));
    EXPECT_EQ(child.ErrorText(), "Incompatible types");
    EXPECT_EQ(child.FindLocal("f1"), nullptr);
    EXPECT_FALSE(compile("f1", "Undeclared1 +"));
    ASSERT_TRUE(compile("f1", "Base + 2")) << child.ErrorText();
    EXPECT_EQ(child.CallFunction("f0", Variant::Null()).AsInteger(), 41);
    EXPECT_EQ(child.CallFunction("f1", Variant::Null()).AsInteger(), 42);
}

namespace {

// A host routine that fails with an error of its own kind, not the class
// library's, when the compile runs it to work out a constant.
struct TBoom {
    Variant Call(TObject*, TClass, const String&, TkzMethodHelper*) { throw std::runtime_error("boom"); }
};

} // namespace

TEST(ScriptCompileRollback, ACompileLeftByAnErrorTakesBackWhatItAdded)
{
    const struct {
        const char* language;
        const char* source;
    } rows[] = {
        {"ZivavaVazivi", "var x: Integer;\nconst c = Boom;\nbegin\n  x := c\nend."},
        {"JScript", "var x = 1;\nvar a[Boom()];"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        TBoom boom;
        script->AddMethod("function Boom: Integer", TkzCallMethodEvent(&boom, &TBoom::Call));
        EXPECT_THROW(script->Compile(), std::runtime_error) << row.language;
        EXPECT_EQ(script->Find("x"), nullptr) << "declared by a compile an error left: " << row.language;
        EXPECT_EQ(script->MainBlock()->Count(), 0) << row.language;
        EXPECT_THROW(script->Execute(), EkzScriptError) << row.language;
        EXPECT_NE(script->Find("Boom"), nullptr) << "the host's routine went too: " << row.language;
    }
}
