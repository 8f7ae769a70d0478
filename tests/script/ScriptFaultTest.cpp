// Faults that must end in clear errors (or in the sound behaviour) instead
// of crashes, cut texts, stale flags or clobbered values.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"
#include "script/kz_iconst.h"
#include "classlib/core/Currency.h"
#include "classlib/core/Format.h"
#include "classlib/core/TypInfo.h"

namespace {

class TFaultProbe : public TComponent {
    XMLT_CLASS(TFaultProbe, TComponent)
    explicit TFaultProbe(TComponent* owner) : TComponent(owner) {}
    String Caption;
    Int64 Size = 0;
    XMLT_PUBLISHED;
};

void TFaultProbe::Publish(TPublisher& p)
{
    p.Property("Caption", &TFaultProbe::Caption);
    p.Property("Size", &TFaultProbe::Size);
}

String RunWithProbe(const String& source)
{
    auto script = NewScript("ZivavaVazivi", source);
    script->AddClass(TFaultProbe::StaticClass(), "TComponent");
    const String result = CompileAndRun(*script);
    return result == "ok" ? String("no error") : result.substr(result.find(": ") + 2);
}

} // namespace

TEST(ScriptFaults, ObjectsFromValuesThatAreNone)
{
    const struct {
        const char* source;
        const char* error;
    } rows[] = {
        // a bare class reference is no instance
        {"var s: String;\nbegin\n  s := TFaultProbe.Caption\nend.",
         "Cannot read property 'Caption' of a nil object (3:3)"},
        // a value that is not an object reference
        {"var s: String;\nbegin\n  s := TFaultProbe(2.5).Caption\nend.", "Object required, not Double (3:3)"},
        // an integer that is the address of no live object
        {"var s: String;\nbegin\n  s := TFaultProbe(12345).Caption\nend.",
         "Invalid object reference: $0000000000003039 (3:3)"},
        {"var v: Variant; b: Boolean;\nbegin\n  v := 'text';\n  b := v is TFaultProbe\nend.",
         "Object required, not String (4:3)"},
        // writing through a nil instance
        {"begin\n  TFaultProbe(nil).Caption := 'x'\nend.", "Cannot write property 'Caption' of a nil object (2:3)"},
        // strings indexed outside their length
        {"var s, c: String;\nbegin\n  s := 'abc';\n  c := s[4]\nend.", "String index 4 out of range 1..3 (4:3)"},
        {"var s: String;\nbegin\n  s := 'abc';\n  s[0] := 'x'\nend.", "String index 0 out of range 1..3 (4:3)"},
        {"var v: Variant; c: String;\nbegin\n  v := '';\n  c := v[1]\nend.", "String index 1 out of range 1..0 (4:3)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RunWithProbe(row.source), row.error) << row.source;
}

TEST(ScriptFaultsLocale, ConversionsOutsideTheirData)
{
    const char* programs[] = {
        "var n: Integer; begin n := Ord('') end.",
        "var n: Integer; begin n := DaysInMonth(2000, 13) end.",
        "var n: Integer; begin n := DaysInMonth(2000, 0) end.",
    };
    for (const char* source : programs) {
        auto script = NewScript("ZivavaVazivi", source);
        ASSERT_TRUE(script->Compile()) << script->ErrorText();
        EXPECT_THROW(script->Execute(), EConvertError) << source;
    }
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "var a, b: Integer; begin a := DaysInMonth(2000, 2); b := DaysInMonth(1900, 2) end.",
                         "a=;b="),
              "a=29;b=28");
}

TEST(ScriptFaultsLocale, FormatKeepsLongResultsAndCurrency)
{
    auto script = NewScript("ZivavaVazivi",
                            "var s, m: String; n: Integer;\n"
                            "begin s := Format('%s|%s', [StringOfX, 'end']); n := Length(s);"
                            " m := Format('%.4f', [Price]) end.");
    String x(300, 'x');
    script->AddVariable("StringOfX", "String", Variant(x));
    // Beyond a double's precision: only a currency argument keeps it.
    script->AddVariable("Price", "Variant", Variant(Currency::FromRaw(123456789012345678LL)));
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    script->Execute();
    EXPECT_EQ(VariablesOf(*script, "n="), "n=304");
    const String expected = Format("%.4f", Currency::FromRaw(123456789012345678LL));
    EXPECT_EQ(VarToStr(script->Find("m")->GetValue()), expected);
    EXPECT_NE(expected.find("5678"), String::npos);
}

TEST(ScriptFaults, RunFlagsDoNotOutliveTheirRun)
{
    auto script = NewScript("ZivavaVazivi", "var n: Integer;\nbegin\n  n := n + 1;\n  exit;\n  n := 100\nend.");
    ASSERT_TRUE(script->Compile());
    script->Execute();
    script->Execute();
    EXPECT_EQ(VariablesOf(*script, "n="), "n=2");
    // A break in a switch branch ends the branch, and the loop around it goes on.
    EXPECT_EQ(RunProgram("JScript",
                         "var n = 0;\nfor (var i = 0; i < 4; i++) { switch (i) { case 1: { n += 10; break; } "
                         "default: n += 1; } }",
                         "n="),
              "n=13");
}

TEST(ScriptFaults, EmptyWithBody)
{
    EXPECT_EQ(RunWithProbe("var p: TFaultProbe;\nbegin\n  with p do ;\nend."), "no error");
}

TEST(ScriptFaults, ErrorsLeavingARunNameTheirStatement)
{
    auto script = NewScript("ZivavaVazivi",
                            "var n: Integer;\nfunction Parse(s: String): Integer; begin\n  Result := StrToInt(s)\nend;\n"
                            "begin\n  n := 1;\n  n := Parse('x')\nend.");
    ASSERT_TRUE(script->Compile());
    try {
        script->Execute();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // The class stays; the message names the innermost statement.
        EXPECT_EQ(e.Message, "'x' is not a valid integer value (3:3)");
    }
    try {
        script->CallFunction("Parse", VarArrayOf({Variant("y")}));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'y' is not a valid integer value (3:3)");
    }
}

TEST(ScriptFaults, LateBindingOnValuesWithoutMembersFailsEveryTime)
{
    const struct {
        const char* source;
        const char* result;
    } rows[] = {
        // a member of a Variant still Null at run time: no write into the Variant
        {"var v: Variant;\nbegin\n  v.Caption := 'x'\nend.", "Null doesn't have properties or methods (3:3)|v="},
        {"var v, w: Variant;\nbegin\n  v := 5;\n  v := w.Caption\nend.",
         "Null doesn't have properties or methods (4:3)|v=5"},
        // a failed binding is tried again on every pass, never cached to its prefix
        {"var v: Variant; i, n: Integer;\nbegin\n  v := 'abc'; n := 0;\n  for i := 1 to 3 do\n"
         "    try v.Caption := 'x' except n := n + 1 end\nend.",
         "no error|v=abc;n=3"},
        {"var v: Variant; i, n: Integer;\nbegin\n  n := 0;\n  for i := 1 to 3 do\n"
         "    try v.Caption := 'x' except n := n + 1 end\nend.",
         "no error|v=;n=3"},
        // and a value that has the member binds as before
        {"var v: Variant; s: String;\nbegin\n  v := Probe;\n  v.Caption := 'bound';\n  s := v.Caption\nend.",
         "no error|s=bound"},
    };
    for (const auto& row : rows) {
        const String expected = row.result;
        const String variables = expected.substr(expected.find('|') + 1);
        TFaultProbe probe(nullptr);
        auto script = NewScript("ZivavaVazivi", row.source);
        script->AddClass(TFaultProbe::StaticClass(), "TComponent");
        script->AddObject("Probe", &probe);
        String result = CompileAndRun(*script);
        result = result == "ok" ? String("no error") : result.substr(result.find(": ") + 2);
        EXPECT_EQ(result + "|" + VariablesOf(*script, variables), expected) << row.source;
    }
}

TEST(ScriptFaults, PublishedInt64PropertyKeepsItsWidth)
{
    TFaultProbe probe(nullptr);
    probe.Size = 5000000000LL;
    auto script = NewScript("ZivavaVazivi", "var s: String;\nbegin\n  s := IntToStr(Probe.Size);\n"
                                            "  Probe.Size := Probe.Size * 2 + 1\nend.");
    script->AddClass(TFaultProbe::StaticClass(), "TComponent");
    script->AddObject("Probe", &probe);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    EXPECT_EQ(VariablesOf(*script, "s="), "s=5000000000");
    EXPECT_EQ(probe.Size, 10000000001LL);
}

// A symbol typed Array without bounds of its own (a variable, a parameter,
// a host routine) holds whatever array it is given: its elements are read
// and written as those of the array it holds.
TEST(ScriptFaults, ElementsOfSymbolsTypedArray)
{
    struct Host {
        Variant Numbers(TObject*, TClass, const String&, TkzMethodHelper*)
        {
            return VarArrayOf({Variant(10), Variant(20), Variant(30)});
        }
    } host;
    const struct {
        const char* language;
        const char* source;
        const char* result;
    } rows[] = {
        {"R++Urodav",
         "Array a; Variant x, y, z;\n"
         "Variant Second(Array p) { return p[1]; }\n"
         "{ a = Numbers(); x = a[0]; a[2] = 7; y = a[2] + Second(a); z = Numbers()[1]; }",
         "x=10;y=27;z=20"},
        {"DoradEruriv",
         "Dim a As Array\n"
         "Dim x, y, z\n"
         "Function Second(p As Array)\n"
         "  Return p[1]\n"
         "End Function\n"
         "a = Numbers()\n"
         "x = a[0]\n"
         "a[2] = 7\n"
         "y = a[2] + Second(a)\n"
         "z = Numbers()[1]",
         "x=10;y=27;z=20"},
        // nothing assigned yet: no element to read
        {"DoradEruriv", "Dim a As Array\nDim x\nx = 1\nx = a[0]", "x="},
        {"R++Urodav", "Array a; Variant x;\n{ x = a.Count; }", "compile error: Index required at 2:14"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        script->AddMethod("function Numbers: Array", TkzCallMethodEvent(&host, &Host::Numbers));
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result == "ok" ? VariablesOf(*script, row.result) : result, row.result) << row.source;
    }
}

// A character written into a string that an array element holds goes back
// into that element, also when the element is a var argument; the other
// elements stay as they were, also the one an index of the path reads.
TEST(ScriptFaults, CharacterOfAStringHeldInAnArrayElement)
{
    const struct {
        const char* language;
        const char* source;
        const char* result;
    } rows[] = {
        {"ZivavaVazivi",
         "var s: array[0..2] of String; r, q: String;\nbegin\n  s[0] := 'k'; s[1] := 'abc';\n"
         "  s[1][2] := 'X';\n  r := s[1]; q := s[0]\nend.",
         "r=aXc;q=k"},
        {"ZivavaVazivi",
         "var a: Variant; r, q: String;\nbegin\n  a := VarArrayCreate([0, 2], varVariant);\n"
         "  a[0] := 'k'; a[1] := 'abc';\n  a[1][3] := 'X';\n  r := a[1]; q := a[0]\nend.",
         "r=abX;q=k"},
        {"ZivavaVazivi",
         "var s: array[0..2] of String; r: String;\nprocedure P(var c: String); begin c := 'Z' end;\n"
         "begin\n  s[1] := 'abc';\n  P(s[1][2]);\n  r := s[1]\nend.",
         "r=aZc"},
        {"ZivavaVazivi",
         "var a: Variant; r, q: String; i, n: Integer;\nbegin\n  a := VarArrayCreate([0, 2], varVariant);\n"
         "  a[0] := 'k'; a[1] := 'abc'; a[2] := 3;\n  for i := 0 to 1 do a[1][a[2] - i] := 'X';\n"
         "  r := a[1]; q := a[0]; n := a[2]\nend.",
         "r=aXX;q=k;n=3"},
        // an element of an element of a Variant array is refused, not
        // written over the outer element
        {"ZivavaVazivi",
         "var a: Variant; n: Integer;\nbegin\n  a := VarArrayCreate([0, 2], varVariant);\n"
         "  a[1] := VarArrayCreate([0, 3], varVariant);\n  try\n    a[1][2] := 5\n  except\n  end;\n"
         "  n := Length(a[1])\nend.",
         "n=4"},
        {"DoradEruriv", "Dim s[3] As String\nDim r\ns[1] = \"abc\"\ns[1][2] = \"X\"\nr = s[1]", "r=aXc"},
        {"JScript", "var s[3]; var r;\ns[1] = \"abc\";\ns[1][2] = \"X\";\nr = s[1];", "r=aXc"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RunProgram(row.language, row.source, row.result), row.result) << row.source;
    // The refusal says what the user can do instead, not a helper's name.
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "var a: Variant;\nbegin\n  a := VarArrayCreate([0, 2], varVariant);\n"
                         "  a[1] := VarArrayCreate([0, 3], varVariant);\n  a[1][2] := 5\nend.",
                         ""),
              "run error: " + SNestedElementWrite + " (5:3)");
}
