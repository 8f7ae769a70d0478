/*
 * Checks the registry of script grammars and the parser that works from them: registration order,
 * the shape of the XML texts, lookup by name, and how a grammar decides letter case, scanner
 * settings and error reports. The registry is one list of name=grammar entries shared by the whole
 * program, so tests that change it go through a scoped helper that undoes the change on leaving.
 * Bad source text comes back as a result with ok, error and location, while an unknown language or
 * a faulty grammar raises an exception.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ScriptTestUtil.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "script/kz_iilparser.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_itools.h"
#include "script/kz_ixml.h"

namespace {

// Registers a grammar for the length of a test and puts the old one back.
class ScopedLanguage {
public:
    // The old entry has to be copied before registering, which overwrites an entry of the same
    // name. If there is none, had_ stays false and the destructor deletes the new entry instead.
    ScopedLanguage(const String& name, const String& grammar) : name_(name)
    {
        int i = Find(name);
        if (i >= 0) {
            old_ = ScriptLanguages()->Strings(i);
            had_ = true;
        }
        RegisterScriptLanguage(name, grammar);
    }
    ~ScopedLanguage()
    {
        if (had_) {
            // Only the first '=' splits the entry, because the grammar holds more of them, as in
            // version="1.0". The name comes from the old entry and not from name_, which may be
            // spelled in another case.
            size_t eq = old_.find('=');
            RegisterScriptLanguage(old_.substr(0, eq), old_.substr(eq + 1));
        } else {
            ScriptLanguages()->Delete(Find(name_));
        }
    }
    // Gives the index of the entry whose name matches without regard to case, or -1 if there is
    // none.
    static int Find(const String& name)
    {
        for (int i = 0; i < ScriptLanguages()->Count(); ++i)
            if (SameText(ScriptLanguages()->Names(i), name))
                return i;
        return -1;
    }

private:
    String name_, old_;
    bool had_ = false;
};

// Turns an exception into text, so that a missing exception and a wrong message both fail the same
// comparison. Exceptions of types outside the class library's Exception pass through to the test
// runner.
String ExceptionText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(no exception)";
}

} // namespace

TEST(ScriptLanguages, FourGrammarsRegisteredInStartUpOrder)
{
    TStringList* list = ScriptLanguages();
    ASSERT_GE(list->Count(), 4);
    EXPECT_EQ(list->Names(0), "JScript");
    EXPECT_EQ(list->Names(1), "DoradEruriv");
    EXPECT_EQ(list->Names(2), "R++Urodav");
    EXPECT_EQ(list->Names(3), "ZivavaVazivi");
}

TEST(ScriptLanguages, GrammarTextsHaveTheEngineForm)
{
    const struct {
        const char* name;
        int rules;    // after parser, types and empty
        int keywords;
        int errors;
        int types;
    } languages[] = {
        {"ZivavaVazivi", 47, 40, 20, 0},
        {"R++Urodav", 46, 19, 18, 5},
        {"DoradEruriv", 46, 40, 28, 1},
        {"JScript", 41, 22, 17, 0},
    };
    for (const auto& l : languages) {
        String text = GetLanguageGrammar(l.name);
        EXPECT_EQ(text.find_first_of("\r\n"), String::npos) << l.name << ": one line";
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><language text=\"", 0), 0u) << l.name;
        // This searches the raw text before any XML is parsed, so the character reference must
        // still stand there unexpanded.
        EXPECT_NE(text.find("<err20 text=\"'&#62;' expected\"/>"), String::npos) << l.name;
        TkzXMLDocument doc;
        doc.LoadFromText(text);
        TkzXMLItem* root = doc.Root();
        EXPECT_EQ(root->Name(), "language");
        EXPECT_EQ(root->Prop("text"), l.name);
        // The three fixed items precede the rules: 47 rules make 50 items under the root. The
        // fourth name checked below, program, is the first of the rules.
        ASSERT_EQ(root->Count(), 3 + l.rules) << l.name;
        const char* order[] = {"parser", "types", "empty", "program"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(root->Items(i)->Name(), order[i]) << l.name;
        EXPECT_EQ(root->Items(2)->Count(), 0);
        TkzXMLItem* parser = root->Items(0);
        EXPECT_EQ(parser->FindItem("keywords")->Count(), l.keywords) << l.name;
        EXPECT_EQ(parser->FindItem("errors")->Count(), l.errors) << l.name;
        EXPECT_EQ(root->Items(1)->Count(), l.types) << l.name;
    }
}

TEST(ScriptLanguages, RegistryLookupAndReplacement)
{
    EXPECT_EQ(ExceptionText([] { GetLanguageGrammar("Cobol"); }), "Language 'Cobol' not found");
    TkzScript script;
    TkzILParser parser(&script);
    EXPECT_EQ(ExceptionText([&] { parser.LoadLanguage("Cobol"); }), "Language 'Cobol' not found");
    // The parser whose load has just failed is used again, so a refused name must leave it able to
    // load another language.
    parser.LoadLanguage("jscript"); // names compare without regard to case
    EXPECT_FALSE(parser.DeclarationsRequired());
    // An unknown name in the source's own language line raises too, rather than making the call
    // return false.
    EXPECT_EQ(ExceptionText([&] { parser.SourceToIntermediate("#language Cobol\r\nx"); }), "Language 'Cobol' not found");

    const int place = ScopedLanguage::Find("ZivavaVazivi");
    {
        // A bare grammar: scanner defaults, one rule reading one identifier.
        ScopedLanguage tiny("zivavavazivi", "<?xml version=\"1.0\"?><language><program><ident add=\"ident\"/></program></language>");
        EXPECT_EQ(ScopedLanguage::Find("ZivavaVazivi"), place); // replaced in place
        ParseResult r = ParseProgram("ZivavaVazivi", " { comment } (* more *) // line\r\n word");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_NE(r.il.find("<ident text=\"word\" pos=\"2:6\"/>"), String::npos) << r.il;
        // Loaded while the bare grammar is still registered. That grammar sets nothing for the
        // scanner, so the values read here are the defaults.
        TkzILParser bare(&script);
        bare.LoadLanguage("ZivavaVazivi");
        EXPECT_TRUE(bare.DeclarationsRequired());
        EXPECT_EQ(bare.Scanner()->StringQuote(), '\'');
        EXPECT_EQ(bare.Scanner()->HexPrefix(), "$");
    }
    // Parses only if the destructor has put the full grammar back.
    EXPECT_TRUE(ParseProgram("ZivavaVazivi", "begin end.").ok);
}

TEST(ScriptLanguages, MissingRuleRaisesWhenReached)
{
    ScopedLanguage broken("Broken", "<?xml version=\"1.0\"?><language><program><switch><ident/><nosuchrule/></switch></program></language>");
    EXPECT_TRUE(ParseProgram("Broken", "name").ok); // the reference is not reached
    // A number is no identifier, so the switch goes on to its second branch, where the unknown
    // rule raises instead of giving a syntax error.
    EXPECT_EQ(ExceptionText([] { ParseProgram("Broken", "123"); }), "Invalid language definition");
}

TEST(ScriptLanguages, FailureWithoutAMessageIsStillAnError)
{
    // The grammar names no message for its only item.
    ScopedLanguage quiet("Quiet", "<?xml version=\"1.0\"?><language><program><ident/></program></language>");
    ParseResult r = ParseProgram("Quiet", "  123");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Syntax error");
    // Two blanks come first, so column 3 is where the refused number starts.
    EXPECT_EQ(r.location, "1:3");
}

TEST(ScriptLanguages, LanguageLineSelectsTheLanguage)
{
    const struct {
        const char* source;
        bool ok;
    } cases[] = {
        {"#language DoradEruriv\r\nx = 1\r\n", true},
        {"#  LANGUAGE   doraderuriv  \r\nx = 1", true},
        {"#language DoradEruriv\nx = 1\n", true}, // a bare line feed ends the line too
        {" #language DoradEruriv\r\nx = 1", false}, // only at the very start
        {"x = 1", false},
    };
    for (const auto& c : cases) {
        // The language asked for does not accept "x = 1", so success shows that the language line
        // was obeyed.
        ParseResult r = ParseProgram("ZivavaVazivi", c.source);
        EXPECT_EQ(r.ok, c.ok) << c.source << ": " << r.error;
    }
}

TEST(ScriptLanguages, CaseSensitivityFollowsTheGrammar)
{
    EXPECT_TRUE(ParseProgram("R++Urodav", "{ if (a) b = 1; }").ok);
    // In capitals the words are identifiers: "IF (a)" is a call, then "b" is unexpected.
    ParseResult r = ParseProgram("R++Urodav", "{ IF (a) b = 1; }");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "';' expected");
    EXPECT_EQ(r.location, "1:10");
    EXPECT_TRUE(ParseProgram("JScript", "IF (a) B = 1").ok);
}

TEST(ScriptLanguages, EightBitIdentifiersOnRequest)
{
    const String source = "\xEF\xF0\xE8\xEC\xE5\xF0 = 1"; // a Cyrillic word
    for (bool eightBit : {false, true}) {
        TkzScript script;
        script.SetEightBitIdentifiers(eightBit);
        TkzILParser parser(&script);
        parser.LoadLanguage("JScript");
        // Each byte of the word is above 7F, so the parse must succeed exactly when the setting is
        // on.
        EXPECT_EQ(parser.SourceToIntermediate(source), eightBit) << script.ErrorText();
    }
}
