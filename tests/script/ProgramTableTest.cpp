// Programs of the four languages compiled and run, with the values their
// variables end with.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"

namespace {

// One row of a table: a whole program and the state it has to leave behind. The rows are plain
// constants, and each one brings its own declarations, so rows can be added, moved or removed
// without touching others.
struct ProgramCase {
    // Only labels a failure; it has no effect on the run.
    const char* name;
    // Adjacent literals are joined by the compiler without anything between them. Pieces therefore
    // need their own space or \n at the seam, above all in the Basic rows, where the line end
    // closes a statement.
    const char* source;
    // A row may leave variables out and name the others in an order of its own: the switch row in
    // kCpp declares i, a and n but expects "n=60;i=3". Texts stand without quotes, Booleans as
    // True or False, and fractions with a decimal comma, as in "f=4,5"; a whole number in a float
    // variable has no fraction, as in "f=7".
    const char* expected; // "var=value;var=value"
};

// The table arrives as a pointer, which has lost the array's length, so the caller has to pass the
// number of rows. A count that is too large would read past the table.
void RunTable(const char* language, const ProgramCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const ProgramCase& c = cases[i];
        // RunProgram is given the expected text as well, and what it returns must equal it
        // character for character, including the order of the variables. A failure is reported
        // with the language and the row's name, and the loop goes on to the next row.
        EXPECT_EQ(RunProgram(language, c.source, c.expected), c.expected) << language << ": " << c.name;
    }
}

const ProgramCase kPascal[] = {
    {"precedence",
     "var a, b, c, d, e: Integer; begin a := 2 + 3 * 4; b := (2 + 3) * 4; c := 10 - 4 - 3; d := 2 * 3 div 4;"
     " e := 7 mod 2 + 7 div 2 * 10 end.",
     "a=14;b=20;c=3;d=1;e=31"},
    {"mixed numbers and strings",
     "var f: Extended; s: String; b: Boolean; begin f := 1 + 2.5; s := 'ab' + 'c'; b := not (1 > 2) and (s = 'abc');"
     " f := f * 2 end.",
     "f=7;s=abc;b=True"},
    {"if and else",
     "var i, j: Integer; begin i := 5; if i > 3 then j := 1 else j := 2; if i < 3 then i := 0 else begin i := i + 1;"
     " j := j * 10 end end.",
     "i=6;j=10"},
    {"case with sets and else",
     "var i, a, b, c: Integer; begin i := 4; case i of 1, 2: a := 1; 3..5: a := 2; 4: a := 3 else a := 9 end;"
     " case 7 of 1: b := 1 else b := 2 end; c := 0; if i in [1, 3..5] then c := c + 1; if 2 in [1, 3..5] then"
     " c := c + 10 end.",
     "a=2;b=2;c=1"},
    {"for loops",
     "var i, n, k, m: Integer; begin n := 0; for i := 1 to 3 do n := n + i; k := 0; for i := 5 downto 1 do"
     " k := k * 10 + i; m := 7; for m := 5 to 1 do n := 100 end.",
     "i=1;n=6;k=54321;m=7"},
    {"while and repeat",
     "var i, j: Integer; begin i := 0; while i < 10 do i := i + 3; j := 0; repeat j := j + 1 until true;"
     " repeat j := j + 1 until j >= 5 end.",
     "i=12;j=5"},
    {"break and continue",
     "var i, s, t: Integer; begin s := 0; for i := 1 to 10 do begin if i mod 2 = 0 then continue; if i > 7 then"
     " break; s := s + i end; t := 0; while true do begin t := t + 1; if t = 4 then break end end.",
     "i=9;s=16;t=4"},
    {"in-place updates",
     "var i: Integer; s: String; f: Extended; begin i := 1; i := i + 4; i := 2 * i; i := i - 1; s := 'b';"
     " s := 'a' + s; s := s + 'c'; f := 9; f := f / 2; Inc(i); Inc(i, 10); Dec(i) end.",
     "i=19;s=abc;f=4,5"},
    {"an update reads its target before a source that changes it",
     "var x, y: Integer; s: String;\n"
     "function F: Integer; begin x := 100; Result := 1 end;\n"
     "function H: Integer; begin y := 100; Result := 1 end;\n"
     "function G: String; begin s := 'changed'; Result := '!' end;\n"
     "begin x := 1; x := x + F; y := 2; y := y * (H + 1); s := 'a'; s := s + G end.",
     "x=2;y=4;s=a!"},
    {"an exit in a finally part ends the part only; one before it takes effect after it",
     "var a, b: Integer;\n"
     "procedure P; begin try a := 1 finally exit; a := 5 end; a := a + 1 end;\n"
     "procedure Q; begin try exit finally b := 1 end; b := 5 end;\n"
     "begin P; Q end.",
     "a=2;b=1"},
    {"routines, var parameters and defaults",
     "var a, b: Integer;\n"
     "procedure Swap(var x, y: Integer); var t: Integer; begin t := x; x := y; y := t end;\n"
     "function Add(x: Integer; y: Integer = 100): Integer; begin Result := x + y end;\n"
     "begin a := 1; b := 2; Swap(a, b); a := Add(a) + Add(1, 2) end.",
     "a=105;b=1"},
    {"integers stored by the type of the target",
     "var i, j, k: Integer; b: Boolean; f: Extended; s: String; v, w: Variant;\n"
     "function Twice(x: Integer): Integer; begin Result := x * 2 end;\n"
     "begin i := 3 * 4; w := i - 12; b := w; f := i div 5; w := i + 1; s := w; v := i * 2; j := i;"
     " w := '7'; k := w; w := 'x'; w := Twice(k) + 1 end.",
     "i=12;j=12;k=7;b=False;f=2;s=13;v=24;w=15"},
    {"call before the declaration",
     "var r: Integer;\n"
     "function First(n: Integer): Integer; begin Result := Second(n) + 1 end;\n"
     "function Second(n: Integer): Integer; begin Result := n * 2 end;\n"
     "begin r := First(20) end.",
     "r=41"},
    {"recursion keeps the caller's locals",
     "var r: Integer;\n"
     "function Fib(n: Integer): Integer; var a, b: Integer; begin if n < 2 then Result := n else begin"
     " a := Fib(n - 1); b := Fib(n - 2); Result := a + b end end;\n"
     "function Fact(n: Integer): Integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1) end;\n"
     "begin r := Fib(15) * 1000 + Fact(5) end.",
     "r=610120"},
    {"recursion keeps the caller's texts, parameters left out take their defaults",
     "var r: String;\n"
     "function Join(s: String; n: Integer; sep: String = '-'): String; var t: String;\n"
     "begin t := s + IntToStr(n); if n > 0 then Result := Join(s, n - 1) + sep + t + s else Result := t + sep end;\n"
     "begin r := Join('a', 2, '+') end.",
     "r=a0--a1a+a2a"},
    {"a var parameter passed down a recursion keeps every level's writes",
     "var a: Integer;\n"
     "procedure P(var x: Integer; n: Integer); begin if n > 0 then P(x, n - 1); x := x + 1 end;\n"
     "begin a := 0; P(a, 3) end.",
     "a=4"},
    {"nested routines and exit",
     "var r: Integer;\n"
     "function Outer(n: Integer): Integer;\n"
     "  function Inner(m: Integer): Integer; begin Result := m * 3; if m > 0 then exit; Result := -1 end;\n"
     "begin Result := Inner(n) + 1; exit; Result := 0 end;\n"
     "begin r := Outer(4) end.",
     "r=13"},
    {"arrays of one to three dimensions",
     "var a: array[5] of Integer; m: array[1..3, 0..2] of Integer; c: array[2, 2, 2] of Integer; i, j, s: Integer;\n"
     "begin for i := 0 to 4 do a[i] := i * i; for i := 1 to 3 do for j := 0 to 2 do m[i, j] := i * 10 + j;"
     " c[1, 1, 1] := 7; s := a[4] + m[3, 2] + c[1, 1, 1] end.",
     "s=55"},
    {"strings: index, length, copy",
     "var s, t: String; n: Integer; begin s := 'abc'; s[2] := 'X'; t := s[3] + Copy('hello', 2, 3);"
     " n := Length(s) + Pos('ll', 'hello') end.",
     "s=aXc;t=cell;n=6"},
    {"constants",
     "const Max = 10; Name = 'it''s'; var n: Integer; s: String; begin n := Max * 2; s := Name end.",
     "n=20;s=it's"},
    {"try except with the exception's class and message",
     "var c, m: String; n: Integer; begin try n := 1; RaiseException('boom'); n := 2 except c := ExceptionClassName;"
     " m := ExceptionMessage end end.",
     "c=Exception;m=boom;n=1"},
    {"conversion error caught",
     "var c: String; begin try StrToInt('x1') except c := ExceptionClassName end end.", "c=EConvertError"},
    {"try finally runs on exit",
     "var n: Integer; procedure P; begin try n := 1; exit; n := 2 finally n := n + 10 end; n := 100 end;"
     " begin P end.",
     "n=11"},
    {"nested try re-raises after finally",
     "var n: Integer; m: String; begin try try RaiseException('inner') finally n := 5 end except m := ExceptionMessage"
     " end end.",
     "n=5;m=inner"},
    {"caught, re-raised and caught again",
     "var m: String; begin try try StrToInt('z') except RaiseException(ExceptionClassName + ': ' + ExceptionMessage)"
     " end except m := ExceptionClassName + ' / ' + ExceptionMessage end end.",
     "m=Exception / EConvertError: 'z' is not a valid integer value"},
    {"variant arrays and sets as values",
     "var v: Variant; n: Integer; begin v := VarArrayCreate([0, 9], varVariant); v[3] := 4; n := Length(v) + v[3] end.",
     "n=14"},
    {"string building",
     "var s: String; i: Integer; begin s := ''; for i := 1 to 5 do s := s + IntToStr(i) end.", "s=12345"},
    {"address of a routine is its name",
     "var s: String; procedure P; begin end; begin s := @P end.", "s=P"},
};

// Some rows differ from C. 7 / 2 gives 3,5 even for integers, and switch branches don't fall
// through: the three rounds add 10, 20 and 30, so n=60, and the break in case 0 leaves the for
// loop running. In the return row, Find(2) adds 100 twice and Find(20) ten times, then the finally
// part of Fin adds 1, so f=1201 while the 7 is still returned. In "a[F()] += y" the index is
// worked out first, and F sets y to 100, so the sum is 5 + 100.
const ProgramCase kCpp[] = {
    {"arithmetic and conditions",
     "int a, b; float f; { a = 2 + 3 * 4; b = 10 % 4; if ((a > 10) && (b == 2)) a = a + 1; else a = 0; f = 7 / 2; }",
     "a=15;b=2;f=3,5"},
    {"for with continue and break",
     "int i, s; { s = 0; for (i = 0; i < 10; i++) { if (i == 2) continue; if (i == 6) break; s += i; } }",
     "i=6;s=13"},
    {"switch: a break ends the branch only",
     "int i, a, n; { n = 0; for (i = 0; i < 3; i++) { switch (i) { case 0: { a = 10; break; } case 1: a = 20;"
     " default: a = 30; } n = n + a; } }",
     "n=60;i=3"},
    {"return leaves loops and runs the finally part on its way out",
     "int a, b, c, f;\n"
     "int Find(int limit) { int i; for (i = 0; i < 10; i++) { if (i == limit) return i * 10; f = f + 100; } return -1; }\n"
     "int Fin() { try { return 7; f = f + 1000; } finally { f = f + 1; } return 0; }\n"
     "{ f = 0; a = Find(2); b = Find(20); c = Fin(); }",
     "a=20;b=-1;c=7;f=1201"},
    {"functions, references and return",
     "int r, x;\n"
     "int Twice(int n) { return n * 2; }\n"
     "void Bump(int &v, int by = 5) { v += by; }\n"
     "{ x = 1; Bump(x); Bump(x, 2); r = Twice(x); }",
     "r=16;x=8"},
    {"an update reads its target, whose index changes the source, before the source",
     "int a[3]; int y, r;\n"
     "int F() { y = 100; return 1; }\n"
     "{ y = 2; a[1] = 5; a[F()] += y; r = a[1]; }",
     "r=105;y=100"},
    {"an update reads its target before a source that changes it",
     "int x; string s;\n"
     "int F() { x = 100; return 1; }\n"
     "string G() { s = \"changed\"; return \"!\"; }\n"
     "{ x = 1; x += F(); s = \"a\"; s += G(); }",
     "x=2;s=a!"},
    {"do while and post-increment",
     "int i, j; { i = 0; do { i++; } while (i < 5); j = 10; while (j > 0) j -= 3; j--; }", "i=5;j=-3"},
    {"try except",
     "string m; int n; { try { n = 1; RaiseException(\"bad\"); n = 2; } except { m = ExceptionMessage; } }",
     "m=bad;n=1"},
};

// Adding the text "1" to the number 11 gives 12 here, a sum and not the joined text 111. A
// parameter marked with & changes the caller's variable, so two calls of Inc2 take x from 1 to 5.
// The loop row skips 3 and stops at 7: 0 + 1 + 2 + 4 + 5 + 6 = 18. In the row with the set, i is
// 2, 4 and 5 when it matches, hence n=3.
const ProgramCase kJs[] = {
    {"undeclared names become variables",
     "x = 5; y = x * 2 + 1; s = \"1\" + y;", "x=5;y=11;s=12"},
    {"functions and recursion",
     "function Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nr = Fib(12);", "r=144"},
    {"for, break and continue",
     "var s = 0; for (var k = 0; k < 10; k++) { if (k == 3) continue; if (k == 7) break; s += k; }", "s=18;k=7"},
    {"switch with break",
     "var a = 0; switch (2) { case 1: a = 1; case 2: { a = 2; break; } default: a = 3; }", "a=2"},
    {"references",
     "function Inc2(&v) { v += 2; }\nvar x = 1; Inc2(x); Inc2(x);", "x=5"},
    {"do while and sets",
     "var i = 0, n = 0; do { i++; if (i in [2, 4..5]) n++; } while (i < 6);", "i=6;n=3"},
};

// The & operator joins even when both sides look like numbers: t goes from empty to 1, 12 and 123,
// where a sum would give 6. The loop with Step -3 visits 10, 7, 4 and 1, and their sum of 22 falls
// into the branch 20..30. Show uses Len2 before its declaration: Len2("abc") is 6, and the ByRef
// parameter carries 1 + 6 = 7 back to a. The lines end in a bare \n, which has to close a
// statement just as \r\n does.
const ProgramCase kBasic[] = {
    {"assignments and string concatenation",
     "Dim i, s\ni = 2 + 3 * 4\ns = \"ab\" & 1\n", "i=14;s=ab1"},
    {"concatenation in place keeps joining texts",
     "Dim s, t\ns = \"ab\"\ns = s & 1\ns = s & \"c\"\nt = \"\"\nFor i = 1 To 3\n  t = t & i\nNext\n", "s=ab1c;t=123"},
    {"if blocks",
     "Dim i, j\ni = 2\nIf i = 1 Then\n  j = 10\nElseIf i = 2 Then\n  j = 20\nElse\n  j = 30\nEnd If\n", "j=20"},
    {"if block with an empty then part",
     "Dim i, j\ni = 1\nj = 0\nIf i = 2 Then\nElse\n  j = 5\nEnd If\n", "j=5"},
    {"for with step and select case",
     "Dim i, s, k\ns = 0\nFor i = 10 To 1 Step -3\n  s = s + i\nNext\nSelect Case s\n  Case 1, 2: k = 1\n"
     "  Case 20..30: k = 2\n  Case Else: k = 3\nEnd Select\n",
     "s=22;k=2"},
    {"loops",
     "Dim i, j\ni = 0\nDo\n  i = i + 1\nLoop Until i = 3\nj = 10\nWhile j > 0\n  j = j - 4\nWend\n", "i=3;j=-2"},
    {"subs and functions",
     "Dim a, r\nSub Show(ByRef Count, ByVal Text As String)\n  Count = Count + Len2(Text)\nEnd Sub\n"
     "Function Len2(t)\n  Return Length(t) * 2\nEnd Function\na = 1\nShow(a, \"abc\")\nr = Len2(\"x\")\n",
     "a=7;r=2"},
    {"try catch",
     "Dim m\nTry\n  RaiseException(\"oops\")\nCatch\n  m = ExceptionMessage\nEnd Try\n", "m=oops"},
};

} // namespace

// std::size takes the number of rows from the array itself, so a new row is run without a change
// here.
TEST(ScriptPrograms, Pascal) { RunTable("ZivavaVazivi", kPascal, std::size(kPascal)); }
// Nothing but this line ties a table to its language; with another name the same sources would go
// to the wrong grammar.
TEST(ScriptPrograms, Cpp) { RunTable("R++Urodav", kCpp, std::size(kCpp)); }
TEST(ScriptPrograms, JScript) { RunTable("JScript", kJs, std::size(kJs)); }
// Each language has a test of its own, so they can be run and can fail separately.
TEST(ScriptPrograms, Basic) { RunTable("DoradEruriv", kBasic, std::size(kBasic)); }
