#include <gtest/gtest.h>

#include <climits>
#include <vector>
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Variant.h"
#include "ScriptRunUtil.h"

namespace {

// The class library's Variant operation of each script operator: what
// "a op b" of two integers must give whichever road the engine takes.
Variant Reference(const String& op, const Variant& a, const Variant& b)
{
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "div") return VarDiv(a, b);
    if (op == "mod") return VarMod(a, b);
    if (op == "<") return Variant(a < b);
    if (op == "<=") return Variant(a <= b);
    if (op == "=") return Variant(a == b);
    return Variant(a != b);
}

String Shown(const Variant& v) { return VarTypeAsText(v.VarType()) + " " + VarToStr(v); }

String Literal(int x) { return x == INT_MIN ? String("(-2147483647 - 1)") : IntToStr(x); }

} // namespace

// "a op b" of two integer variables, or of a variable and a constant, into
// a Variant, and as a condition: the value and its type are the Variant
// rules' (a result past 32 bits widens to 64, division by zero raises).
TEST(ScriptIntegerRoad, TwoOperandExpressionsFollowTheVariantRules)
{
    const int values[] = {0, 1, -1, 7, -7, 65536, INT_MAX, INT_MIN};
    const char* ops[] = {"+", "-", "*", "div", "mod", "<", "<=", "=", "<>"};
    for (const char* op : ops)
        for (int x : values)
            for (int y : values) {
                String expected;
                try {
                    const Variant r = Reference(op, Variant(x), Variant(y));
                    expected = Shown(r) + "|" + Shown(r);
                    if (r.VarType() == varBoolean)
                        expected += r.AsBoolean() ? "|1" : "|0";
                } catch (const Exception&) {
                    expected = "error";
                }
                const bool comparison = expected != "error" && Reference(op, Variant(x), Variant(y)).VarType() == varBoolean;
                const String source = Format("var a, b, r, q, c: Variant;\nbegin a := %s; b := %s; r := a %s b; q := a %s %s;",
                                             Literal(x).c_str(), Literal(y).c_str(), op, op, Literal(y).c_str()) +
                                      (comparison ? Format(" if a %s b then c := 1 else c := 0;", op) : String()) + " end.";
                auto script = NewScript("ZivavaVazivi", source);
                const String run = CompileAndRun(*script);
                String got = run.substr(0, 9) == "run error" ? String("error") : run;
                if (run == "ok") {
                    got = Shown(script->Find("r")->GetValue()) + "|" + Shown(script->Find("q")->GetValue());
                    if (comparison)
                        got += "|" + VarToStr(script->Find("c")->GetValue());
                }
                EXPECT_EQ(got, expected) << x << " " << op << " " << y;
            }
}

// Longer chains of integer operators: each step past 32 bits widens the
// rest of the chain to 64 (past 64 bits it raises), a comparison at the
// end gives a Boolean.
TEST(ScriptIntegerRoad, OperatorChainsFollowTheVariantRules)
{
    struct Formula {
        const char* text;
        Variant (*reference)(const Variant& a, const Variant& b);
    };
    const Formula formulas[] = {
        {"(a + b) * 3 - a div 7", [](const Variant& a, const Variant& b) { return (a + b) * Variant(3) - VarDiv(a, Variant(7)); }},
        {"a * b + b * a", [](const Variant& a, const Variant& b) { return a * b + b * a; }},
        {"(a - b) mod 1000003 * 2", [](const Variant& a, const Variant& b) { return VarMod(a - b, Variant(1000003)) * Variant(2); }},
        {"a + b > b - a", [](const Variant& a, const Variant& b) { return Variant(a + b > b - a); }},
    };
    const int values[] = {0, 1, -7, 65536, INT_MAX, INT_MIN};
    for (const Formula& f : formulas)
        for (int x : values)
            for (int y : values) {
                String expected = "error";
                try {
                    expected = Shown(f.reference(Variant(x), Variant(y)));
                } catch (const Exception&) {
                }
                auto script = NewScript("ZivavaVazivi", Format("var a, b, r: Variant; n: Integer;\nbegin a := %s; b := %s; r := %s end.",
                                                               Literal(x).c_str(), Literal(y).c_str(), f.text));
                const String run = CompileAndRun(*script);
                const String got = run == "ok" ? Shown(script->Find("r")->GetValue())
                                   : run.substr(0, 9) == "run error" ? String("error")
                                                                     : run;
                EXPECT_EQ(got, expected) << f.text << " of " << x << ", " << y;
            }
}

// "r := r op e" runs as an update of r in place: an Integer or a Variant
// target, the operand a variable or a constant; the result is the Variant
// rules' (a Variant widens past 32 bits, an Integer takes the result as
// AsInteger does, "/" of a Variant gives a Double).
TEST(ScriptIntegerRoad, InPlaceUpdatesFollowTheVariantRules)
{
    const int values[] = {0, 1, -7, 65536, INT_MAX, INT_MIN};
    const char* ops[] = {"+", "-", "*", "/"};
    for (const char* target : {"Variant", "Integer"})
        for (const char* op : ops)
            for (int x : values)
                for (int y : values)
                    for (const char* operand : {"b", "constant"}) {
                        if (String(op) == "/" && String(target) == "Integer")
                            continue; // refused when compiling
                        String expected = "error";
                        try {
                            const Variant r = String(op) == "/" ? Variant(x) / Variant(y) : Reference(op, Variant(x), Variant(y));
                            expected = Shown(String(target) == "Integer" ? Variant(r.AsInteger()) : r);
                        } catch (const Exception&) {
                        }
                        const String e = String(operand) == "b" ? String("b") : Literal(y);
                        auto script = NewScript("ZivavaVazivi", Format("var r: %s; b: Variant;\nbegin r := %s; b := %s; r := r %s %s end.",
                                                                       target, Literal(x).c_str(), Literal(y).c_str(), op,
                                                                       e.c_str()));
                        const String run = CompileAndRun(*script);
                        const String got = run == "ok" ? Shown(script->Find("r")->GetValue())
                                           : run.substr(0, 9) == "run error" ? String("error")
                                                                             : run;
                        EXPECT_EQ(got, expected) << target << " r := " << x << " " << op << " " << e;
                    }
}

// C-style counting loops: the forms with an integer counter, an integer
// limit and a constant step, and the forms around them that leave the
// integer road (a counter past 32 bits, a counter changed or made
// fractional in the body, a limit changed in the body, break and
// continue, other steps and conditions). Each ends where the Variant
// rules say.
TEST(ScriptIntegerRoad, CountingLoopsFollowTheVariantRules)
{
    const struct {
        const char* language;
        const char* source;
        const char* expected;
    } cases[] = {
        {"JScript", "var i, s = 0; for (i = 1; i <= 10; i++) s += i;", "i=11;s=55"},
        {"JScript", "var i, s = 0; for (i = 10; i > 0; i--) s = s * 2 + i;", "i=0;s=9217"},
        {"JScript", "var i, n = 0, m = 20; for (i = 0; i < m; i += 3) n++;", "i=21;n=7"},
        {"JScript", "var i, n = 0; for (i = 20; i >= 0; i -= 4) n++;", "i=-4;n=6"},
        {"JScript", "var i, n = 0; for (i = 0; i != 9; i += 3) n++;", "i=9;n=3"},
        {"JScript", "var i, n = 0; for (i = 5; i == 5; i++) n++;", "i=6;n=1"},
        {"JScript", "var i, n = 0; for (i = 2147483645; i <= 2147483647; i++) n++;", "i=2147483648;n=3"},
        {"JScript", "var i, n = 0; for (i = -2147483646; i >= -2147483648; i--) n++;", "i=-2147483649;n=3"},
        {"JScript", "var i, n = 0; for (i = 0; i < 2147483647; i += 1000000000) n++;", "i=3000000000;n=3"},
        {"JScript", "var i, s = 0; for (i = 0; i < 10; i++) { if (i == 3) i = 7; s += i; }", "i=10;s=27"},
        {"JScript", "var i, n = 0; for (i = 0.5; i < 3; i++) n++;", "i=3,5;n=3"},
        {"JScript", "var i, n = 0; for (i = 0; i < 3; i++) { n++; if (i == 1) i = 1.5; }", "i=3,5;n=3"},
        {"JScript", "var i, m = 10; for (i = 0; i < m; i++) m--;", "i=5;m=5"},
        {"JScript", "var i, m = 3; for (i = 0; i < m; i++) if (i == 2) m = 4.5;", "i=5;m=4,5"},
        {"JScript", "var i, s = 0; for (i = 0; i < 10; i++) { if (i == 5) break; if (i % 2 == 0) continue; s += i; }",
         "i=5;s=4"},
        {"JScript", "var i, n = 0; for (i = 0; i * 2 < 10; i = i + 1) n++;", "i=5;n=5"},
        {"JScript", "var i, n = 0; for (i = 0; 10 > i; i += 2) n++;", "i=10;n=5"},
        {"JScript", "var i, n = 0; for (i = 1; i < 100; i *= 3) n++;", "i=243;n=5"},
        {"JScript", "var i, n = 0; for (i = \"a\"; i != \"aaaa\"; i += \"a\") n++;", "i=aaaa;n=3"},
        {"R++Urodav", "int i, s;\n{\n  s = 0;\n  for (i = 1; i <= 100; i++) s += i;\n}", "i=101;s=5050"},
        {"R++Urodav", "int i, n;\n{\n  n = 0;\n  for (i = 100; i > 0; i -= 7) { n++; if (n == 10) break; }\n}",
         "i=37;n=10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgram(c.language, c.source, c.expected), c.expected) << c.source;
}

namespace {

struct TLineLog {
    std::vector<String> lines;
    void Line(TkzScript*, const String&, const String& position) { lines.push_back(position.substr(0, position.find(':'))); }
};

// The program's run with a line handler listening, which keeps every call
// off the integer road, and without one; the variables or the error.
String RunBothRoads(const String& language, const String& source, const String& expected, String& general)
{
    TLineLog log;
    auto listened = NewScript(language, source);
    listened->OnRunLine = TkzRunLineEvent(&log, &TLineLog::Line);
    general = CompileAndRun(*listened);
    if (general == "ok")
        general = VariablesOf(*listened, expected);
    return RunProgram(language, source, expected);
}

} // namespace

// Functions of integers calling themselves (and one another through their
// arguments) give what the general road gives: their values, a result past
// 32 bits, a Result left unset, a fractional argument, a division by zero
// and a recursion without end raising where they raise there.
TEST(ScriptIntegerRoad, IntegerFunctionsGiveWhatTheGeneralRoadGives)
{
    const struct {
        const char* language;
        const char* source;
        const char* expected;
    } cases[] = {
        {"ZivavaVazivi",
         "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;\n"
         "var r: Integer; begin r := Fib(20) end.",
         "r=6765"},
        {"R++Urodav", "int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nint r; { r = Fib(20); }",
         "r=6765"},
        {"JScript", "function Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nvar r = Fib(20);", "r=6765"},
        {"DoradEruriv",
         "Function Fib(n)\n  If n < 2 Then\n    Return n\n  End If\n  Return Fib(n - 1) + Fib(n - 2)\nEnd Function\n"
         "Dim r\nr = Fib(20)\n",
         "r=6765"},
        {"JScript",
         "function A(m, n) { if (m == 0) return n + 1; if (n == 0) return A(m - 1, 1); return A(m - 1, A(m, n - 1)); }\n"
         "var r = A(2, 3);",
         "r=9"},
        {"ZivavaVazivi",
         "function Gcd(a, b: Integer): Integer; begin if b = 0 then Result := a else begin a := a mod b; "
         "Result := Gcd(b, a) end end;\nvar r: Integer; begin r := Gcd(1071, 462) end.",
         "r=21"},
        {"JScript", "function P(n) { if (n == 0) return 1; return 3 * P(n - 1); }\nvar r = P(25), q = P(3);",
         "r=847288609443;q=27"},
        {"JScript", "function U(n) { if (n > 0) return U(n - 1); }\nvar r = U(3), q = U(0);", "r=;q="},
        {"JScript", "function H(n) { if (n < 1) return 0; return H(n - 1) + 1; }\nvar r = H(2.5), q = H(3);", "r=2;q=3"},
        {"JScript", "function D(n)\n{\n  if (n == 0) return 7 % n;\n  return D(n - 1);\n}\nvar r = D(3);", "r="},
        {"R++Urodav", "int F(int n)\n{\n  return F(n + 1);\n}\nint r; { r = F(1); }", "r="},
    };
    for (const auto& c : cases) {
        String general;
        const String road = RunBothRoads(c.language, c.source, c.expected, general);
        EXPECT_EQ(road, general) << c.source;
        if (road.substr(0, 9) != "run error") {
            EXPECT_EQ(road, c.expected) << c.source;
        }
    }
}

// The road reports no lines: with a line handler listening, the lines of
// an integer function's statements are heard as the general road runs it.
TEST(ScriptIntegerRoad, ALineHandlerHearsTheLinesOfIntegerFunctions)
{
    TLineLog log;
    auto script = NewScript("JScript", "function Fib(n)\n{\n  if (n < 2) return n;\n  return Fib(n - 1) + Fib(n - 2);\n}\n"
                                       "var r = Fib(2);");
    script->OnRunLine = TkzRunLineEvent(&log, &TLineLog::Line);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // Fib(2) takes its second return, around the calls; Fib(1) and Fib(0)
    // return at once. A return is heard twice: as a statement and as the exit.
    const std::vector<String> expected = {"6", "3", "4", "3", "3", "3", "3", "3", "3", "4"};
    EXPECT_EQ(log.lines, expected);
}

// Array elements read and written where the index and the element are
// 32-bit integers, in each language: in expressions, alone, stored from a
// variable and from an expression, and a sum of two elements past 32 bits
// widening as the Variant rules say.
TEST(ScriptIntegerRoad, ArrayElementsOfIntegers)
{
    const struct {
        const char* language;
        const char* source;
    } cases[] = {
        {"ZivavaVazivi", "var a: array[10] of Integer; i, s, r, n: Integer; q: Variant;\nbegin\n"
                         "  for i := 0 to 9 do a[i] := i * i - 7;\n  s := 0;\n  for i := 0 to 9 do s := (s + a[i]) mod 1000;\n"
                         "  r := a[3];\n  n := 2147483647;\n  a[9] := n;\n  i := 9;\n  q := a[i] + a[i]\nend."},
        {"R++Urodav", "int a[10]; int i, s, r, n; Variant q;\n{\n"
                      "  for (i = 0; i <= 9; i++) a[i] = i * i - 7;\n  s = 0;\n  for (i = 0; i <= 9; i++) s = (s + a[i]) % 1000;\n"
                      "  r = a[3];\n  n = 2147483647;\n  a[9] = n;\n  i = 9;\n  q = a[i] + a[i];\n}"},
        {"JScript", "var a[10]; var i, s, r, n, q;\n"
                    "for (i = 0; i <= 9; i++) a[i] = i * i - 7;\ns = 0;\nfor (i = 0; i <= 9; i++) s = (s + a[i]) % 1000;\n"
                    "r = a[3];\nn = 2147483647;\na[9] = n;\ni = 9;\nq = a[i] + a[i];"},
        {"DoradEruriv", "Dim a[10]\nDim i, s, r, n, q\n"
                        "For i = 0 To 9\n  a[i] = i * i - 7\nNext\ns = 0\nFor i = 0 To 9\n  s = (s + a[i]) Mod 1000\nNext\n"
                        "r = a[3]\nn = 2147483647\na[9] = n\ni = 9\nq = a[i] + a[i]\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgram(c.language, c.source, "s=;r=;q="), "s=215;r=2;q=4294967294") << c.source;
}

// An index outside the array's bounds, written and read (in an expression
// and alone): the error and its position as ever.
TEST(ScriptIntegerRoad, ArrayIndexOutOfBoundsIsRefused)
{
    const struct {
        const char* language;
        const char* source;
        const char* error;
    } cases[] = {
        {"ZivavaVazivi", "var a: array[10] of Integer; i, s: Integer;\nbegin\n  i := 10;\n  a[i] := 1\nend.", "run error: Variant or safe array index out of bounds (4:3)"},
        {"ZivavaVazivi", "var a: array[10] of Integer; i, s: Integer;\nbegin\n  i := -1;\n  s := (s + a[i]) mod 7\nend.", "run error: Variant or safe array index out of bounds (4:3)"},
        {"ZivavaVazivi", "var a: array[2..5] of Integer; i, s: Integer;\nbegin\n  i := 1;\n  s := a[i]\nend.", "run error: Variant or safe array index out of bounds (4:3)"},
        {"R++Urodav", "int a[10]; int i, s;\n{\n  i = 10;\n  a[i] = i + 1;\n}", "run error: Variant or safe array index out of bounds (4:3)"},
        {"R++Urodav", "int a[10]; int i, s;\n{\n  i = -1;\n  s = s + a[i];\n}", "run error: Variant or safe array index out of bounds (4:3)"},
        {"JScript", "var a[10]; var i = 10, s = 0;\na[i] = s;", "run error: Variant or safe array index out of bounds (2:1)"},
        {"JScript", "var a[10]; var i = 10, s = 0;\ns = s + a[i] * 2;", "run error: Variant or safe array index out of bounds (2:1)"},
        {"DoradEruriv", "Dim a[10]\nDim i, s\ni = 10\na[i] = 5\n", "run error: Variant or safe array index out of bounds (4:1)"},
        {"DoradEruriv", "Dim a[10]\nDim i, s\ni = -1\ns = a[i] + 1\n", "run error: Variant or safe array index out of bounds (4:1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgram(c.language, c.source, "s="), c.error) << c.source;
}

// Indexes and elements of other types, other shapes of arrays and arrays
// reached otherwise: each as the general road gives it.
TEST(ScriptIntegerRoad, ArrayElementsOfOtherKinds)
{
    const struct {
        const char* language;
        const char* source;
        const char* expected;
    } cases[] = {
        // a fractional index and a text index
        {"JScript", "var a[5]; var i = 2.5, r, q;\na[i] = 4; r = a[2]; i = \"3\"; a[i] = 9; q = a[3] + a[i];", "r=4;q=18"},
        // elements that are texts, fractions, Empty
        {"JScript", "var a[5]; var i = 1, r, q, e;\na[i] = \"x\"; r = a[i] + \"y\"; a[2] = 1.5; i = 2; q = a[i] + 1; e = a[4] + 1;",
         "r=xy;q=2,5;e=1"},
        {"JScript", "var a[5]; var i = 1, r;\na[i] = \"x\"; r = a[i] + 1;",
         "run error: Could not convert variant of type (String) into type (Double) (2:13)"},
        {"ZivavaVazivi", "var a: array[5] of String; i: Integer; r: String;\nbegin i := 1; a[i] := 'ab'; r := a[i] + a[1] end.", "r=abab"},
        // two dimensions
        {"ZivavaVazivi", "var m: array[3, 3] of Integer; i, j, r: Integer;\nbegin i := 1; j := 2; m[i, j] := 5; r := m[i, j] + m[1, 2] end.",
         "r=10"},
        {"R++Urodav", "int m[3][3]; int i, j, r;\n{ i = 1; j = 2; m[i][j] = 5; r = m[i][j] + 1; }", "r=6"},
        // an array variable given an array of Double elements
        {"ZivavaVazivi", "var a: array[4] of Integer; i, r: Integer;\nbegin a := VarArrayCreate([0, 3], 5); i := 1; a[i] := 7; r := VarType(a[i]) end.",
         "r=5"},
        // a local array of a routine calling itself
        {"JScript", "function F(n) { var b[3]; var k = 0; b[k] = n; if (n > 0) F(n - 1); return b[k] * 10; }\nvar r = F(3);", "r=30"},
        // an array passed by reference
        {"ZivavaVazivi", "procedure Put(var b: Variant; i: Integer); begin b[i] := i * 2 end;\n"
                         "var a: array[5] of Integer; r: Integer;\nbegin Put(a, 3); r := a[3] end.", "r=6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgram(c.language, c.source, c.expected), c.expected) << c.source;
}
