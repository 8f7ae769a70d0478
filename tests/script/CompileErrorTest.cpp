// Broken programs: the compile fails with the message and the position of
// the construct at fault (positions of the intermediate program stand just
// after their token).
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"

namespace {

// Runs a table of programs through the compiler one after another and compares the error text and
// error location, joined by " at ", with one expected string. A row passes only if the compile
// fails and both halves match, so a right message at a wrong place still counts as a failure. A
// second test takes the opposite road: one script object fails, is cleared and given sound text,
// and must then report neither an error nor a location.
struct BrokenCase {
    const char* language;
    const char* source;
    // Lines and columns count from 1. In "  i := j" on the third line the j stands in column 8,
    // and the position just after it gives 3:9.
    const char* error; // "message at line:column"
};

// The position need not be the end of the statement. In the row with four array dimensions the
// last range ends in column 35, so the error is at 1:36, before the closing bracket is passed.
const BrokenCase kBroken[] = {
    {"ZivavaVazivi", "var i: Integer;\nbegin\n  i := j\nend.", "Undeclared identifier: 'j' at 3:9"},
    {"ZivavaVazivi", "var i: Integer;\n    i: String;\nbegin end.", "Identifier redeclared: 'i' at 2:6"},
    {"ZivavaVazivi", "var s: String;\nbegin\n  s := 1\nend.", "Incompatible types: 'String', 'Integer' at 3:9"},
    {"ZivavaVazivi", "var i: Integer;\nbegin\n  i := 1 + 'a'\nend.", "Incompatible types at 3:11"},
    {"ZivavaVazivi", "const C = 1;\nbegin\n  C := 2\nend.", "Left side cannot be assigned to at 3:9"},
    {"ZivavaVazivi", "var s: String;\nbegin\n  for s := 1 to 2 do ;\nend.",
     "For loop variable must be numeric variable at 3:8"},
    {"ZivavaVazivi", "var s: String;\nbegin\n  s.Foo := 1\nend.",
     "Strings doesn't have properties or methods at 3:8"},
    {"ZivavaVazivi", "var x: TNothing;\nbegin end.", "Unknown type: 'TNothing' at 1:16"},
    {"ZivavaVazivi", "var x: Application;\nbegin end.", "Unknown type: 'Application' at 1:19"},
    {"ZivavaVazivi", "function F(a: Integer): Integer; begin end;\nvar r: Integer;\nbegin\n  r := F\nend.",
     "Not enough actual parameters at 4:9"},
    {"ZivavaVazivi", "function F(a: Integer): Integer; begin end;\nvar r: Integer;\nbegin\n  r := F(1, 2)\nend.",
     "Too many actual parameters at 4:9"},
    {"ZivavaVazivi", "procedure P(a, a: Integer); begin end;\nbegin end.", "Identifier redeclared: 'a' at 1:17"},
    {"ZivavaVazivi", "function F(Result: Integer): Integer; begin end;\nbegin end.",
     "Identifier redeclared: 'Result' at 1:18"},
    {"ZivavaVazivi", "var i: Integer;\nbegin\n  i[1] := 2\nend.", "Array type required at 3:5"},
    {"ZivavaVazivi", "var i: Integer;\nbegin\n  with i do i := 1\nend.", "Class type required at 3:9"},
    {"ZivavaVazivi", "begin\n  break\nend.", "Break outside of a loop at 2:3"},
    {"ZivavaVazivi", "var i: Integer;\nbegin\n  i := 1 +\nend.", "';' expected at 3:10"},
    {"ZivavaVazivi", "var b: Boolean;\nbegin\n  b := -True\nend.", "Incompatible types at 3:9"},
    {"ZivavaVazivi", "var a: array[1..2] of Integer; b: Boolean;\nbegin\n  b := not a\nend.", "Incompatible types at 3:11"},
    {"ZivavaVazivi", "var a: array[1..2] of Integer; v: Variant;\nbegin\n  v := -a\nend.", "Incompatible types at 3:9"},
    {"ZivavaVazivi", "var b: Boolean;\nbegin\n  b := True in [1, 2]\nend.", "Incompatible types at 3:15"},
    {"ZivavaVazivi", "var o: TObject; b: Boolean;\nbegin\n  b := o in [1]\nend.", "Incompatible types at 3:12"},
    {"ZivavaVazivi", "var a: array[1..2, 1..2, 1..2, 1..2] of Integer;\nbegin end.",
     "Arrays have at most 3 dimensions at 1:36"},
    {"R++Urodav", "int i;\n{\n  j = 1;\n}", "Undeclared identifier: 'j' at 3:4"},
    {"R++Urodav", "int i;\n{\n  continue;\n}", "Continue outside of a loop at 3:3"},
    {"R++Urodav", "#define Max 10\n{\n  Max++;\n}", "Left side cannot be assigned to at 3:6"},
    {"JScript", "x = 1;\nvar x;", "Identifier redeclared: 'x' at 2:6"},
    {"JScript", "if (1) {\n  function F() { }\n}", "Routine declarations are not allowed inside statements: 'F' at 2:13"},
    {"DoradEruriv", "Dim s As String\ns = 1 - \"a\"", "Incompatible types at 2:8"},
    {"DoradEruriv", "Dim i As Integer\ni = 1 & 2.5", "Incompatible types: 'Integer', 'Extended' at 2:12"},
};

} // namespace

TEST(ScriptCompileErrors, MessagesAndPositions)
{
    for (const BrokenCase& c : kBroken) {
        // A new script for each row keeps the declarations apart. Many rows declare i, s or b, and
        // a shared script could report them as redeclared instead of giving the expected error.
        auto script = NewScript(c.language, c.source);
        EXPECT_FALSE(script->Compile()) << c.source;
        EXPECT_EQ(script->ErrorText() + " at " + script->ErrorLocation(), c.error) << c.language << ": " << c.source;
    }
}

TEST(ScriptCompileErrors, SuccessClearsTheError)
{
    // x has no declaration here, which is the whole reason for the failure; the text set below
    // differs only in declaring it.
    auto script = NewScript("ZivavaVazivi", "begin x := 1 end.");
    EXPECT_FALSE(script->Compile());
    EXPECT_FALSE(script->ErrorLocation().empty());
    // The same object is used again on purpose: a new script would start without an error and
    // prove nothing about clearing one.
    script->Clear();
    script->Lines()->SetText("var x: Integer; begin x := 1 end.");
    EXPECT_TRUE(script->Compile());
    EXPECT_EQ(script->ErrorText(), "");
    EXPECT_EQ(script->ErrorLocation(), "");
}
