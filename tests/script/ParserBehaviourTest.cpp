/*
 * Checks the tree that the script parser builds, rather than only whether it accepts a text. Most
 * tests parse a short source through the IL helper, then walk the elements by index or by name and
 * compare child names and properties; others compare the whole intermediate text of two sources
 * that must mean the same. The tests on units use TkzILParser directly, since they need a handler
 * for unit texts or no script at all. Many checks index into the tree, so they first assert that
 * the parse succeeded.
 */
#include <gtest/gtest.h>

#include "ScriptTestUtil.h"
#include "classlib/core/Files.h"
#include "script/kz_iilparser.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_ixml.h"

namespace {

// Parses and hands out the intermediate program's root.
class IL {
public:
    // The parser gets the address of script_, which therefore has to be declared before parser_:
    // members are built in the order of declaration and destroyed in reverse.
    IL(const String& language, const String& source) : parser_(&script_)
    {
        // The language has to be loaded before any source is parsed.
        parser_.LoadLanguage(language);
        // The result is kept instead of checked here, because some tests expect the parse to fail.
        ok_ = parser_.SourceToIntermediate(source);
    }
    bool Ok() const { return ok_; }
    // Gives one text for both checks and messages, such as "Expression expected at 4:1".
    String Error() const { return script_.ErrorText() + " at " + script_.ErrorLocation(); }
    TkzXMLItem* Root() const { return parser_.Intermediate()->Root(); }
    // The first element of that name, depth first.
    TkzXMLItem* Find(const String& name) const { return Find(Root(), name); }

private:
    // Looks at the item itself before its children, so an outer element wins over an inner one of
    // the same name. Returns null when nothing in the subtree matches.
    static TkzXMLItem* Find(TkzXMLItem* item, const String& name)
    {
        if (item->Name() == name)
            return item;
        for (int i = 0; i < item->Count(); ++i)
            if (TkzXMLItem* found = Find(item->Items(i), name))
                return found;
        return nullptr;
    }

    TkzScript script_;
    TkzILParser parser_;
    bool ok_;
};

// Joins the names of the direct children with single spaces, in tree order; grandchildren are left
// out. An item without children gives an empty text.
String ChildNames(TkzXMLItem* item)
{
    String names;
    for (int i = 0; i < item->Count(); ++i)
        names += (i ? " " : "") + item->Items(i)->Name();
    return names;
}

} // namespace

// An empty list still writes a parameters element, with no children, and trying to read a first
// parameter must not leave an error behind.
TEST(ScriptParser, EmptyParameterListsLeaveNoError)
{
    const struct {
        const char* language;
        const char* source;
    } cases[] = {
        {"ZivavaVazivi", "procedure P(); begin end;\r\nfunction F(): Integer; begin end;\r\nbegin P() end."},
        {"DoradEruriv", "Sub P()\r\nEnd Sub\r\nFunction F()\r\nEnd Function\r\nP()\r\n"},
        {"JScript", "function f() { }\r\nf();"},
        {"R++Urodav", "void P() { }\r\n{ P(); }"},
    };
    for (const auto& c : cases) {
        IL il(c.language, c.source);
        EXPECT_TRUE(il.Ok()) << c.language << ": " << il.Error();
        // Stops here when the element is missing, as the next check reads through the pointer.
        ASSERT_NE(il.Find("parameters"), nullptr);
        EXPECT_EQ(il.Find("parameters")->Count(), 0) << c.language;
    }
    // A real error after an empty list is the one reported.
    IL broken("ZivavaVazivi", "procedure P();\r\nbegin\r\n  x := \r\nend;\r\nbegin end.");
    EXPECT_FALSE(broken.Ok());
    EXPECT_EQ(broken.Error(), "Expression expected at 4:1");
}

TEST(ScriptParser, FailedAlternativesLeaveNoOutput)
{
    // array[n] gives one bound, array[lo..hi] two.
    IL one("ZivavaVazivi", "var a: array[5] of Integer; b: array[1..3] of Integer;\r\nbegin end.");
    ASSERT_TRUE(one.Ok()) << one.Error();
    // Variables of one var section are separate children of the root. The path goes to the first
    // variable, then to its second child, then to that one's first child, which the check below
    // confirms to be the dim element.
    TkzXMLItem* first = one.Root()->Items(0)->Items(1)->Items(0);
    TkzXMLItem* second = one.Root()->Items(1)->Items(1)->Items(0);
    ASSERT_EQ(first->Name(), "dim");
    EXPECT_EQ(ChildNames(first), "expr");
    // If reading array[5] first tried the form with two bounds and kept its output, the first dim
    // would show a surplus expr.
    EXPECT_EQ(ChildNames(second), "expr expr");
}

TEST(ScriptParser, SetGivesThePlainAssignment)
{
    IL set("DoradEruriv", "Set x = New TObject()");
    ASSERT_TRUE(set.Ok()) << set.Error();
    TkzXMLItem* assign = set.Find("assignstmt");
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(ChildNames(assign), "dsgn expr"); // no assignment inside the assignment
    // Positions aside, the same program as without SET.
    ParseResult plain = ParseProgram("DoradEruriv", "x = New TObject()");
    ParseResult withSet = ParseProgram("DoradEruriv", "Set x = New TObject()");
    // "Set " moves everything after it four columns to the right, so x stands at 1:5 instead of
    // 1:1. The texts can only be equal once the positions are taken out.
    EXPECT_EQ(StripPositions(withSet.il), StripPositions(plain.il));
}

TEST(ScriptParser, UnaryMinusAfterABinaryOperator)
{
    const struct {
        const char* language;
        const char* source;
    } cases[] = {
        {"ZivavaVazivi", "begin x := 2 * -3 - -y end."},
        {"R++Urodav", "{ x = 2 * -3 - -y; }"},
        {"DoradEruriv", "x = 2 * -3 - -y"},
        {"JScript", "x = 2 * -3 - -y;"},
    };
    for (const auto& c : cases) {
        IL il(c.language, c.source);
        ASSERT_TRUE(il.Ok()) << c.language << ": " << il.Error();
        TkzXMLItem* expr = il.Find("expr");
        // An expression is a flat list in source order. A unary minus is an op of its own, right
        // before its operand: 2, *, unminus, 3, -, unminus, y, which puts the two unary ones at 2
        // and 5.
        EXPECT_EQ(ChildNames(expr), "number op op number op op dsgn") << c.language;
        EXPECT_EQ(expr->Items(2)->Prop("text"), "unminus");
        EXPECT_EQ(expr->Items(5)->Prop("text"), "unminus");
    }
}

TEST(ScriptParser, JScriptForKeepsItsFourParts)
{
    for (const char* source : {"for (var i = 0, j = 0; i < 9; i++) f();", "for (i = 0; i < 9; i++) f();", "for (; i < 9; ) f();"}) {
        IL il("JScript", source);
        ASSERT_TRUE(il.Ok()) << source << ": " << il.Error();
        // A part left out still gets its element: "for (; i < 9; )" has empty compoundstmt items
        // in first and third place, so the condition stays at index 1 and the body at index 3.
        EXPECT_EQ(ChildNames(il.Find("cppforstmt")), "compoundstmt expr compoundstmt callstmt") << source;
    }
    IL two("JScript", "for (var i = 0, j = 0; i < 9; i++) f();");
    // Both declared variables go into the first part, not into further children of the loop.
    EXPECT_EQ(ChildNames(two.Find("cppforstmt")->Items(0)), "var var");
}

TEST(ScriptParser, StringLiteralsKeepReferenceLikeText)
{
    // Read as XML references, &#66; would turn into B and &amp; into a plain &. The text property
    // has to give back the literal as written, with its quotes. The operators take the odd
    // indexes, so the literals are at 0, 2 and 4.
    IL il("ZivavaVazivi", "begin s := '&#66;' + 'a&amp;b' + '\"' end.");
    ASSERT_TRUE(il.Ok()) << il.Error();
    TkzXMLItem* expr = il.Find("expr");
    EXPECT_EQ(expr->Items(0)->Prop("text"), "'&#66;'");
    EXPECT_EQ(expr->Items(2)->Prop("text"), "'a&amp;b'");
    EXPECT_EQ(expr->Items(4)->Prop("text"), "'\"'");
}

TEST(ScriptParser, CommentsKeepLineEnds)
{
    // A comment at the end of a line leaves the line end to the statement.
    IL basic("DoradEruriv", "x = 1 ' one\r\ny = 2 rem two\r\nremainder = 3\r\n");
    ASSERT_TRUE(basic.Ok()) << basic.Error();
    EXPECT_EQ(ChildNames(basic.Root()->Items(0)), "assignstmt assignstmt assignstmt");
    EXPECT_EQ(basic.Root()->Items(0)->Items(2)->Prop("pos"), "3:1");
    // And line numbers after a comment line stay right.
    IL pascal("ZivavaVazivi", "// head\r\nbegin\r\n  x := 1 // tail\r\nend.");
    ASSERT_TRUE(pascal.Ok()) << pascal.Error();
    EXPECT_EQ(pascal.Find("assignstmt")->Prop("pos"), "3:3");
}

TEST(ScriptParser, FinalLineBreakIsOptional)
{
    const struct {
        const char* language;
        const char* source;
    } cases[] = {
        {"DoradEruriv", "Dim x\r\nx = 1"},
        {"DoradEruriv", "If x Then\r\n  y = 1\r\nEnd If"},
        {"JScript", "x = 1"},
        {"ZivavaVazivi", "begin end."},
        {"R++Urodav", "{ x = 1; }"},
    };
    for (const auto& c : cases) {
        ParseResult without = ParseProgram(c.language, c.source);
        ParseResult with = ParseProgram(c.language, String(c.source) + "\r\n");
        EXPECT_TRUE(without.ok) << c.source << ": " << without.error << " at " << without.location;
        // Positions are left in on purpose here: the extra line break may neither add an element
        // nor move one.
        EXPECT_EQ(without.il, with.il) << c.source;
    }
}

TEST(ScriptParser, FormattedTextBecomesACallOfGet)
{
    // The inner <Price> has to be matched as a pair, and the '>' inside the quotes of 'a>b' must
    // not close the text.
    IL il("JScript", "x = <Sum[<Price>]> + <F('a>b')>;");
    ASSERT_TRUE(il.Ok()) << il.Error();
    TkzXMLItem* expr = il.Find("expr");
    EXPECT_EQ(ChildNames(expr), "dsgn op dsgn");
    TkzXMLItem* get = expr->Items(0);
    EXPECT_EQ(ChildNames(get), "node expr");
    EXPECT_EQ(get->Items(0)->Prop("text"), "Get");
    EXPECT_EQ(get->Items(1)->Items(0)->Prop("text"), "'Sum[<Price>]'");
    EXPECT_EQ(get->Prop("pos"), "1:18"); // just after the text
    // The quotes inside the text are not doubled when it is wrapped in quotes, so the literal's
    // content is everything between the first and the last one.
    EXPECT_EQ(expr->Items(2)->Items(1)->Items(0)->Prop("text"), "'F('a>b')'");
}

TEST(ScriptParser, UsedUnitsAreEmbeddedOnce)
{
    // Stands in for the source of unit texts and counts the requests. It compares names with their
    // case, so "B.PAS" would get no text from it.
    struct Units : TObject {
        int calls = 0;
        void Get(TkzScript*, const String& name, String& text)
        {
            ++calls;
            if (name == "a.pas")
                text = "uses 'b.pas';\r\nvar A: Integer;\r\nbegin end.";
            else if (name == "b.pas")
                text = "var B: Integer;\r\nbegin end.";
            else if (name == "c.pas" || name == "d.pas")
                text = "begin end.";
            else if (name == "bad.pas" || name == "inner.pas")
                text = "begin\r\n  x := \r\nend.";
            else if (name == "outer.pas")
                text = "uses 'inner.pas';\r\nbegin end.";
        }
    } units;
    // The script holds a handler that points at units, which is declared first and so outlives it.
    TkzScript script;
    script.OnGetUnit = TkzGetUnitEvent(&units, &Units::Get);
    TkzILParser parser(&script);
    parser.LoadLanguage("ZivavaVazivi");
    ASSERT_TRUE(parser.SourceToIntermediate("uses 'a.pas', 'B.PAS';\r\nbegin end.")) << script.ErrorText();
    TkzXMLItem* root = parser.Intermediate()->Root();
    // a.pas holds b.pas; the second mention of b is not written again.
    EXPECT_EQ(ChildNames(root), "uses compoundstmt types");
    EXPECT_EQ(root->Items(0)->Prop("unit"), "a.pas");
    EXPECT_EQ(ChildNames(root->Items(0)->Items(0)), "uses var compoundstmt types");
    // One request for a.pas and one for b.pas. B.PAS is recognised as the same unit regardless of
    // case, without asking for it again.
    EXPECT_EQ(units.calls, 2);

    // Units come in the order the source names them.
    ASSERT_TRUE(parser.SourceToIntermediate("uses 'd.pas', 'c.pas';\r\nbegin end.")) << script.ErrorText();
    // The root is fetched anew, because the parser now holds another program.
    root = parser.Intermediate()->Root();
    EXPECT_EQ(root->Items(0)->Prop("unit"), "d.pas");
    EXPECT_EQ(root->Items(1)->Prop("unit"), "c.pas");

    EXPECT_FALSE(parser.SourceToIntermediate("uses 'bad.pas';\r\nbegin end."));
    EXPECT_EQ(script.ErrorText(), "Expression expected");
    // The position counts inside the unit: the main program has only two lines, the unit's "end."
    // is on its third.
    EXPECT_EQ(script.ErrorLocation(), "3:1");
    EXPECT_EQ(script.ErrorUnitName(), "bad.pas");

    // An error in a unit another unit uses names the unit it is in.
    EXPECT_FALSE(parser.SourceToIntermediate("uses 'outer.pas';\r\nbegin end."));
    EXPECT_EQ(script.ErrorText(), "Expression expected");
    EXPECT_EQ(script.ErrorLocation(), "3:1");
    EXPECT_EQ(script.ErrorUnitName(), "inner.pas");
}

TEST(ScriptParser, AParserWithoutAScriptReportsAUnitThatFails)
{
    // Without a script no handler supplies the unit: its file is read, and
    // its error is the walk's own.
    const String unit = CreateTempFileName(String(), "kzu");
    ASSERT_FALSE(unit.empty());
    WriteFileText(unit, "begin\r\n  x := \r\nend.");
    TkzILParser parser(nullptr);
    parser.LoadLanguage("ZivavaVazivi");
    EXPECT_FALSE(parser.SourceToIntermediate("uses '" + unit + "';\r\nbegin end."));
    // With no script to carry the error, it is read from the parser itself.
    EXPECT_EQ(parser.ErrorText(), "Expression expected");
    EXPECT_EQ(parser.ErrorLocation(), "3:1");
    // The checks since the file was written are EXPECTs, which don't leave the test when they
    // fail, so the file is removed in that case too.
    DeleteFile(unit);
}

TEST(ScriptParser, LineContinuationIsNoPartOfAWord)
{
    // An underscore alone at the end of a line joins it to the next, so the first assignment is 1
    // + 2 over two lines. At the start of _count it is part of the name.
    IL il("DoradEruriv", "_count = 1 + _\r\n  2\r\nx = _count");
    ASSERT_TRUE(il.Ok()) << il.Error();
    EXPECT_EQ(ChildNames(il.Root()->Items(0)), "assignstmt assignstmt");
    EXPECT_EQ(il.Find("node")->Prop("text"), "_count");
    EXPECT_EQ(ChildNames(il.Find("expr")), "number op number");
}

// A NUL character inside the text is a blank like a space: the program reads
// as the same program with a space there.
TEST(ScriptParser, NulCharactersInsideTheTextAreBlanks)
{
    // The sources are split where the NUL goes, since a C string with a NUL in it would end there.
    const struct {
        const char* language;
        const char* before;
        const char* after;
    } cases[] = {
        {"ZivavaVazivi", "begin\r\n  x :=", "1\r\nend."},
        {"DoradEruriv", "x = 1 +", "2\r\ny = 3"},
        {"R++Urodav", "{ x = 1;", "}"},
    };
    for (const auto& c : cases) {
        // Adding a single character keeps the NUL in the String; a literal "\0" would add nothing.
        ParseResult nul = ParseProgram(c.language, String(c.before) + '\0' + c.after);
        ParseResult space = ParseProgram(c.language, String(c.before) + ' ' + c.after);
        EXPECT_TRUE(nul.ok) << c.before << ": " << nul.error << " at " << nul.location;
        EXPECT_EQ(nul.il, space.il) << c.before;
    }
}
