/*
 * Checks what the script parsers report about text they can't accept, in four languages. The first
 * two tests run tables of broken programs through ParseProgram and compare the message and the
 * position; the last one builds its input from repeated brackets. The rows don't depend on each
 * other, and the checks are EXPECTs, so one failing row doesn't hide the rest. Positions count
 * blanks too, so a changed space in a source moves the location its row expects.
 */
#include <gtest/gtest.h>

#include "ScriptTestUtil.h"

// Broken programs: the message names what is missing, the position is the
// place where it should have stood (line:column, both from 1).
TEST(ScriptParseErrors, MessagesWithLineAndColumn)
{
    // The position is where the first thing stands that doesn't fit, so the ';' missing after "a
    // := 1" is reported at the b of the next line, 3:3. Where the text runs out, it is one column
    // past the last character: "begin end" has nine, which gives 1:10. In DoradEruriv a line end
    // counts as a token, so " x = " fails on its own line at 2:6. In the row with "a := 1" after a
    // var section, a is read as one more variable: the ':' in column 5 fits, the '=' in column 6
    // is no type name.
    const struct {
        const char* language;
        const char* source;
        const char* error;
        const char* location;
    } cases[] = {
        {"ZivavaVazivi", "program p;\r\n  a := 1;\r\nend.", "'BEGIN' expected", "2:3"},
        {"ZivavaVazivi", "begin\r\n  a := ;\r\nend.", "Expression expected", "2:8"},
        {"ZivavaVazivi", "begin\r\n  a := 1\r\n  b := 2\r\nend.", "';' expected", "3:3"},
        {"ZivavaVazivi", "var a integer;\r\nbegin end.", "':' expected", "1:7"},
        {"ZivavaVazivi", "var a: integer;\r\n  a := 1;\r\nend.", "Identifier expected", "2:6"},
        {"ZivavaVazivi", "begin f(1, 2 end.", "')' expected", "1:14"},
        {"ZivavaVazivi", "begin if a b := 1 end.", "'THEN' expected", "1:12"},
        {"ZivavaVazivi", "begin while a b := 1 end.", "'DO' expected", "1:15"},
        {"ZivavaVazivi", "begin repeat a := 1 end.", "'UNTIL' expected", "1:21"},
        {"ZivavaVazivi", "begin for i := 1 downt 3 do end.", "'TO' or 'DOWNTO' expected", "1:18"},
        {"ZivavaVazivi", "begin try a := 1 end end.", "'FINALLY' or 'EXCEPT' expected", "1:18"},
        {"ZivavaVazivi", "begin case a 1: b := 2 end end.", "'OF' expected", "1:14"},
        {"ZivavaVazivi", "begin a := b[1; end.", "']' expected", "1:15"},
        {"ZivavaVazivi", "begin a := <x; end.", "'>' expected", "1:20"},
        {"ZivavaVazivi", "begin end", "'.' expected", "1:10"},
        {"ZivavaVazivi", "const a = 1; b 2; begin end.", "'=' expected", "1:16"},
        {"R++Urodav", "{ a = 1 }", "';' expected", "1:9"},
        {"R++Urodav", "{ if a) b = 1; }", "'(' expected", "1:6"},
        {"R++Urodav", "{ do a++; (b); }", "'WHILE' expected", "1:11"},
        {"R++Urodav", "#define 5", "Identifier expected", "1:9"},
        {"R++Urodav", "{ a = 1;", "'}' expected", "1:9"},
        {"DoradEruriv", "x = 1 y = 2", "End of line expected", "1:7"},
        {"DoradEruriv", "x = 1\r\ny = 2 z", "End of line expected", "2:7"},
        {"DoradEruriv", "If a Then\r\n  b = 1\r\n", "'END' expected", "3:1"},
        {"DoradEruriv", "For i = 1 3\r\nNext", "'TO' expected", "1:11"},
        {"DoradEruriv", "While a\r\n b = 1\r\n", "'WEND' expected", "3:1"},
        {"DoradEruriv", "Sub P()\r\n x = \r\nEnd Sub", "Expression expected", "2:6"},
        {"DoradEruriv", "Select a\r\nEnd Select", "'CASE' expected", "1:8"},
        {"JScript", "x = ; y = 2", "Expression expected", "1:5"},
        {"JScript", "function f() { x = 1;", "'}' expected", "1:22"},
        {"JScript", "if (a b = 1", "')' expected", "1:7"},
        {"JScript", "try { x = 1; } x = 2;", "'FINALLY' or 'EXCEPT' expected", "1:16"},
    };
    for (const auto& c : cases) {
        ParseResult r = ParseProgram(c.language, c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.error, c.error) << c.language << ": " << c.source;
        EXPECT_EQ(r.location, c.location) << c.language << ": " << c.source;
        // A failed parse hands out no intermediate text, not even for the part read before the
        // error.
        EXPECT_TRUE(r.il.empty());
    }
}

// The parser never calls a text good that it did not read to the end.
TEST(ScriptParseErrors, UnreadTextIsAnError)
{
    // "begin end." fills columns 1 to 10, so the first unread word is at 1:12. For a dangling
    // separator the list ends before it, and the position is the separator's own: in "g(1, 2, );"
    // the second comma, at 1:7, stands where ')' was due.
    const struct {
        const char* language;
        const char* source;
        const char* error;
        const char* location;
    } cases[] = {
        {"ZivavaVazivi", "begin end. trailing", "Syntax error", "1:12"},
        {"JScript", "x = 1; )", "Syntax error", "1:8"},
        // The statement list stops at the broken statement: its own message stands.
        {"JScript", "x = 1;\r\ny = (2;\r\nz = 3;", "')' expected", "2:7"},
        {"R++Urodav", "{ } }", "Syntax error", "1:5"},
        // A separator that nothing follows does not belong to the list.
        {"ZivavaVazivi", "begin f(1,) end.", "')' expected", "1:10"},
        {"ZivavaVazivi", "procedure P(a: Integer;); begin end; begin end.", "')' expected", "1:23"},
        {"JScript", "g(1, 2, );", "')' expected", "1:7"},
        {"JScript", "var a, ;", "Syntax error", "1:6"},
        {"DoradEruriv", "Dim a,\r\n", "End of line expected", "1:6"},
        {"R++Urodav", "{ s = [1, ]; }", "']' expected", "1:9"},
    };
    for (const auto& c : cases) {
        ParseResult r = ParseProgram(c.language, c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.error, c.error) << c.source;
        EXPECT_EQ(r.location, c.location) << c.source;
    }
    // Lists that may end in their separator.
    EXPECT_TRUE(ParseProgram("DoradEruriv", "x = 1 :\r\ny = 2").ok);
    // The ';' after the last branch may stand directly before ELSE.
    EXPECT_TRUE(ParseProgram("ZivavaVazivi", "begin case x of 1: y := 1; else y := 2 end end.").ok);
    // Blanks and comments after the end are no text.
    EXPECT_TRUE(ParseProgram("ZivavaVazivi", "begin end. \r\n{ done }\r\n").ok);
    // This comment is closed by the end of the text, with no line break after it.
    EXPECT_TRUE(ParseProgram("JScript", "x = 1; // done").ok);
}

// Nesting deeper than the parser's stack allows is an error, not a crash.
TEST(ScriptParseErrors, DeepNesting)
{
    // The two depths stand on either side of the limit: 300 brackets must still parse, 5000 must
    // be refused.
    for (int depth : {300, 5000}) {
        ParseResult r = ParseProgram("JScript", "x = " + String(depth, '(') + "1" + String(depth, ')') + ";");
        EXPECT_EQ(r.ok, depth == 300) << depth;
        if (depth > 300) {
            EXPECT_EQ(r.error, "Program nested too deeply");
            // Only the line is checked, as the column depends on how deep the parser gets before
            // it gives up. With a start of 0, rfind can match at the very beginning only.
            EXPECT_EQ(r.location.rfind("1:", 0), 0u) << r.location;
        }
    }
}
