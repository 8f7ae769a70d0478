/*
 * Checks the expression language from text to result. A test hands expression text to a
 * TjqExpHandler, which compiles it into a tree and evaluates that tree, and the outcome is
 * compared with rows of expected values, types, messages or printed forms. Fields come from a
 * Record: its link tells the handler the names, and each field object reads a member of the Record
 * through a pointer, so a test can change a member and evaluate again. Further tests cover the
 * handler's bounds, settings, counts and key storage, and the last ones the registries in which
 * variables and functions are looked up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sql.h"
#include "dbase/jq6_tool.h"
#include "ExpressionCase.h"
#include "tests/dbase/AllocationLimit.h"
#include "tests/dbase/DbfTestFiles.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// A table field as the expression language sees it: the value of the
// current record, held by the test.
class TRecordField : public TjqUserDefFieldVar {
public:
    // Keeps the address of the slot, not its value, so the Variant must outlive the field. The
    // names come as one list parted by semicolons, the first being the one that listings and
    // printed text show.
    TRecordField(const String& names, int width, Byte type, const Variant* slot)
        : TjqUserDefFieldVar(names, width), type_(type), slot_(slot)
    {
    }
    // ListNames picks variables by this kind: fields are listed under jqvkTableField, while TRUE
    // is found under jqvkPlain.
    int VariableKind() const override { return jqvkTableField; }
    void Evaluate(Variant& value, Byte& type) override
    {
        // Read afresh on each call; a compiled expression therefore sees a changed record without
        // being compiled again.
        value = *slot_;
        type = type_;
    }

private:
    Byte type_;
    // Not owned: it points at a member of the Record that made the field.
    const Variant* slot_;
};

// A small table of four fields; NAME is reachable as CUST.NAME too.
class Record {
public:
    // The body runs after all members are initialised, so the addresses taken here are of finished
    // Variants. They stay tied to this very object, and a Record must therefore stay in place
    // while its link is in use.
    Record()
    {
        link.AddVariable(new TRecordField("NAME;CUST.NAME", 8, jqtText, &name));
        // CUST.AMOUNT has 11 characters and the lookup uses 10, so CUST->AMOUNT is refused in the
        // Errors test while plain AMOUNT works. CUST.NAME, with 9, is found.
        link.AddVariable(new TRecordField("AMOUNT;CUST.AMOUNT", 10, jqtNumber, &amount));
        link.AddVariable(new TRecordField("BORN", 8, jqtDate, &born));
        link.AddVariable(new TRecordField("ACTIVE", 1, jqtBoolean, &active));
        // Registered in order not to be found: its 13 characters are more than the 10 a lookup
        // uses.
        link.AddVariable(new TRecordField("CUSTOMER.NAME", 8, jqtText, &name));
        link.Translate = 0; // the record holds ANSI text
    }

    TjqExpUserLink link;
    // Padded with blanks to the field's width of 8, as a table stores it; the expected texts count
    // on the three blanks.
    Variant name = "SMITH   ";
    Variant amount = 12.5;
    // Dates are day numbers, so adding 1 gives the next day, 2444241.
    Variant born = 2444240.0; // 1 January 1980
    Variant active = true;
};

} // namespace

TEST(DBaseExpression, OperatorsPrecedenceAndLiterals)
{
    Record record;
    // AND and OR do not have the usual precedence here. ".F. .AND. .NOT. .T. .OR. .T." is .F. AND
    // (.F. OR .T.), which is false; with AND binding tighter it would be true. The row after it
    // gives true under either grouping, so the first is the one that tells them apart.
    const TExpressionCase cases[] = {
        {"1 + 2 * 3", jqtNumber, 7.0},
        {"(1 + 2) * 3", jqtNumber, 9.0},
        {"10-4-3", jqtNumber, 3.0}, // left to right
        {"7 / 2", jqtNumber, 3.5},
        {"-3 + 5", jqtNumber, 2.0},
        {"2^3", jqtNumber, 8.0},
        {"2**3 * 2", jqtNumber, 16.0},
        {"2^0", jqtNumber, 2.0}, // a power of 1 or less leaves the base
        {"1 ^ 2000000000", jqtNumber, 1.0},
        {"2 ^ 100", jqtNumber, 1267650600228229401496703205376.0},
        {"1.2.3", jqtNumber, 0.0},
        {"-.5", jqtNumber, -0.5},
        {"+.5", jqtNumber, 0.5},
        {"1 + -.25", jqtNumber, 0.75},
        {"1 < 2", jqtBoolean, true},
        {"2 <= 2", jqtBoolean, true},
        {"3 >= 4", jqtBoolean, false},
        {"2 => 1", jqtBoolean, true},
        {"1 =< 1", jqtBoolean, true},
        {"1 # 2", jqtBoolean, true},
        {"1 <> 1", jqtBoolean, false},
        {"1 != 2", jqtBoolean, true},
        {"1 == 1", jqtBoolean, true},
        {"1 EQ 1", jqtBoolean, true},
        {"1 ne 1", jqtBoolean, false},
        {"2 GT 1 .AND. 1 LT 2", jqtBoolean, true},
        {"2 GE 3 OR 2 LE 3", jqtBoolean, true},
        {".T. .AND. .F.", jqtBoolean, false},
        {".t. .OR. .F.", jqtBoolean, true},
        {".T. = .T.", jqtBoolean, true},
        {".T. # .F.", jqtBoolean, true},
        {".NOT. .T.", jqtBoolean, false},
        {"!.F.", jqtBoolean, true},
        {"NOT .F.", jqtBoolean, true},
        {".NOT. 1 = 2", jqtBoolean, true}, // NOT (1 = 2)
        // A .AND. .NOT. B .OR. C is A AND ((NOT B) OR C).
        {".F. .AND. .NOT. .T. .OR. .T.", jqtBoolean, false},
        {".T. .AND. !.T. .OR. .T.", jqtBoolean, true},
        {"TRUE .AND. .NOT. FALSE", jqtBoolean, true},
        {"PI", jqtNumber, Pi},
        {"PI()", jqtNumber, Pi},
        {"{19800101}", jqtDate, 2444240.0},
        {"{}", jqtDate, 0.0},
        {"()", jqtEmpty, Variant()},
    };
    // A failed type check inside ExpectExpression leaves only that call, so the remaining rows
    // still run, and the trace names the expression at fault.
    for (const auto& c : cases)
        ExpectExpression(c, &record.link);
}

TEST(DBaseExpression, TextOperators)
{
    Record record;
    // These rows rely on the handler's default settings: comparison is case-sensitive, and a "*"
    // at the end of the right side matches whatever follows the text before it. Trailing blanks do
    // not count in a comparison, which is why the padded NAME equals 'SMITH'.
    const TExpressionCase cases[] = {
        {"\"ab \" + \"cd\"", jqtText, "ab cd"},
        {"\"ab \" - \"cd\"", jqtText, "abcd "}, // the blanks move to the end
        {"[x] + 'y'", jqtText, "xy"},
        {"'ab' $ 'xaby'", jqtBoolean, true},
        {"'ba' $ 'xaby'", jqtBoolean, false},
        {"'ABC  ' = 'ABC'", jqtBoolean, true},
        {"'B' > 'A'", jqtBoolean, true},
        {"'' < 'A'", jqtBoolean, true},
        {"'A' > ''", jqtBoolean, true},
        {"'' = ''", jqtBoolean, true},
        {"'  ' < 'A'", jqtBoolean, true}, // blank is not empty, but compares trimmed
        {"'abc' = 'ABC'", jqtBoolean, false},
        {"NAME = 'SMI*'", jqtBoolean, true},
        {"NAME = 'S*H'", jqtBoolean, false}, // a "*" inside is plain text
        {"NAME = 'SMITH'", jqtBoolean, true},
        {"NAME # 'JONES'", jqtBoolean, true},
    };
    for (const auto& c : cases)
        ExpectExpression(c, &record.link);
}

TEST(DBaseExpression, FieldsOfTheRecord)
{
    Record record;
    // CUST->NAME and cust.name both reach the field registered as CUST.NAME. With + the result
    // type follows the right operand, so BORN + 1 is a number and 1 + BORN a date, though both
    // give 2444241.
    const TExpressionCase cases[] = {
        {"NAME", jqtText, "SMITH   "},
        {"name", jqtText, "SMITH   "},
        {"CUST->NAME", jqtText, "SMITH   "},
        {"cust.name = 'SMITH'", jqtBoolean, true},
        {"AMOUNT * 2", jqtNumber, 25.0},
        {"AMOUNT > 10 .AND. ACTIVE", jqtBoolean, true},
        {"BORN + 1", jqtNumber, 2444241.0}, // the right operand's type
        {"1 + BORN", jqtDate, 2444241.0},
        {"BORN = {19800101}", jqtBoolean, true},
        {"BORN < {19800102}", jqtBoolean, true},
        {"TRIM(NAME) + '!'", jqtText, "SMITH!"},
        {"NAME - '!'", jqtText, "SMITH!   "},
    };
    for (const auto& c : cases)
        ExpectExpression(c, &record.link);
}

TEST(DBaseExpression, EvaluatesTheCurrentRecordEachTime)
{
    Record record;
    // Compiled once and evaluated three times; the calls differ only in what the record holds.
    TjqExpHandler handler(&record.link, false, "UPPER(NAME) = 'SMITH' .AND. AMOUNT > 10");
    Variant value;
    handler.Evaluate(value);
    EXPECT_TRUE(value.AsBoolean());
    record.name = "smith   ";
    record.amount = 5.0;
    handler.Evaluate(value);
    EXPECT_FALSE(value.AsBoolean());
    // The name is still in lower case, so a true result here shows that the false one before came
    // from the amount, 5 > 10, and that UPPER is applied to the current name.
    record.amount = 11.0;
    handler.Evaluate(value);
    EXPECT_TRUE(value.AsBoolean());
}

TEST(DBaseExpression, Errors)
{
    Record record;
    // ErrorOf both compiles and evaluates, since some faults, such as the missing operand of "1
    // +", come up only on evaluation. Sides of different types are refused before the operator
    // looks at its operands: 1 + 'a' fails on the mismatch, while .T. + .F. matches and then fails
    // for want of a number. The message for ROUND() says "Round" because it takes the function's
    // own spelling, not the one typed.
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"1 2", "Syntax Error in expression \"1 2\""},
        {"  -NAME ", "Syntax Error in expression \"-NAME\""}, // a sign belongs to numbers only
        {"1 ! 2", "Syntax Error in expression \"1 ! 2\""},
        {"1 AND", "Syntax Error in expression \"1 AND\""},
        {"(1 + 2", "Missing closing parentheses"},
        {"UPPER(NAME", "Missing closing parentheses"},
        {".T", "Missing closing period"},
        {".5", "Missing closing period"},
        {".X.", "Expecting \".T.\" or \".F.\""},
        {".NOT. .NOT. .T.", "Expecting \".T.\" or \".F.\""},
        {"'abc", "Missing closing \"'\" on literal"},
        {"[abc", "Missing closing \"[\" on literal"},
        {"FOO", "There is no function for FOO"},
        {"FOO(1)", "There is no function for FOO"},
        {"UPPER (NAME)", "There is no function for UPPER"},
        // A table's names are compared by their first 10 characters only.
        {"CUSTOMER->NAME", "There is no function for CUSTOMER"},
        {"CUST->AMOUNT", "There is no function for CUST"},
        {"1 +", "Target value missing for + operation"},
        {"!", "Target value missing for .NOT. operation"},
        {"1 + 'a'", "The two sides of an operation do not match"},
        {"NAME = 1", "The two sides of an operation do not match"},
        {".T. + .F.", "A number value is required but invalid"},
        {".T. > .F.", "A assigned value is required but invalid"},
        {"1 $ 2", "A assigned value is required but invalid"},
        {"1 .AND. 2", "A assigned value is required but invalid"},
        {"'a' * 'b'", "A assigned value is required but invalid"},
        {"UPPER(1)", "Text needed for Argument 1 of UPPER"},
        {"SUBSTR('abc', 'x')", "Number needed for Argument 2 of SUBSTR"},
        {"DTOS('19800101')", "Date needed for Argument 1 of DTOS"},
        {"IIF(1, 2, 3)", "Boolean needed for Argument 1 of IIF"},
        {"ROUND()", "Number needed for Argument 1 of Round"}, // a missing argument is refused
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.expression, &record.link), c.message) << c.expression;
}

// The texts that functions and operators make longer than their arguments
// are held to the handler's bound (an index holds its key expression to
// its longest key), refused before they are made; texts given or read are
// not built and may be longer.
TEST(DBaseExpression, TextsBuiltPastTheBoundAreRefused)
{
    // What counts is the length of the text built. Replacing five "a" by "xx" gives 10 characters
    // and passes, six give 12 and are refused. LEFT('a', 11) would pad its argument to 11, whereas
    // UPPER returns its 12 characters at the length it was given. In 'abcde ' - 'fghij' the moved
    // blank counts too, making 11.
    const struct {
        const char* expression;
        bool refused;
    } cases[] = {
        {"SPACE(10)", false},
        {"SPACE(11)", true},
        {"PADR('a', 10)", false},
        {"PADL('a', 11)", true},
        {"PADC('a', 11, '*')", true},
        {"LEFT('a', 10)", false},
        {"LEFT('a', 11)", true},
        {"LEFT('abcdefghijkl', 3)", false},
        {"STR(1, 10)", false},
        {"STR(1, 11)", true},
        {"STRZERO(1, 11)", true},
        {"STRTRAN('aaaaa', 'a', 'xx')", false},
        {"STRTRAN('aaaaaa', 'a', 'xx')", true},
        {"STRTRAN('aaaaaaaaaaaa', 'aa', 'b')", false},
        {"UPPER('abcdefghijkl')", false},
        {"'abcde' + 'fghij'", false},
        {"'abcde' + 'fghijk'", true},
        {"'abcde ' - 'fghij'", true},
    };
    for (const auto& c : cases) {
        TjqExpHandler handler;
        handler.TextLimit = 10;
        // Outside the check below, so an error raised while compiling would fail the test: the
        // bound on built texts must act on evaluation.
        handler.SetExpression(c.expression);
        Variant value;
        const String message = MessageOf<EPelmiraTextTooLong>([&] { handler.Evaluate(value); });
        EXPECT_EQ(c.refused ? Format(jq6_cnst::STextTooLong, c.expression, 10) : String(), message) << c.expression;
    }
    // Every expression is held to the bound of all, and names its file.
    const TAllocationLimit limit(64 << 20);
    TjqExpHandler handler;
    // With a source set, the message takes the form that also names the file. TextLimit is left as
    // constructed, so the number reported is jqMaxTextLength. The final result would be a mere
    // Boolean; it is the text inside LEN that is refused.
    handler.Source = "C:\\data\\t.dbf";
    handler.SetExpression("LEN(SPACE(2000000000)) > 0");
    Variant value;
    EXPECT_EQ(Format(jq6_cnst::STextTooLongIn, "LEN(SPACE(2000000000)) > 0", "C:\\data\\t.dbf",
                     static_cast<int>(jqMaxTextLength)),
              MessageOf<EPelmiraTextTooLong>([&] { handler.Evaluate(value); }));
}

// An expression nests at most jqMaxExpressionDepth levels deep (each group,
// call and operator over another a level): a deeper one is refused as it is
// read, before its levels take the stack, however deep it is.
TEST(DBaseExpression, NestingPastTheBoundIsRefused)
{
    const auto repeat = [](const char* piece, int times) {
        String s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    // For example, nested("ABS(", 2) gives "ABS(ABS(1))".
    const auto nested = [&](const char* open, int depth) { return repeat(open, depth) + "1" + repeat(")", depth); };
    const int most = jqMaxExpressionDepth;
    // The innermost operand takes up a level as well: most - 1 groups around the 1 still fit, and
    // one more does not. Each " .AND. .NOT. .T." adds two operators, hence only most / 2 - 1
    // repeats in the row that must pass.
    const struct {
        String expression;
        bool refused;
    } cases[] = {
        {nested("(", most - 1), false},
        {nested("(", most), true},
        {nested("(", 60000), true},
        {nested("ABS(", most - 1), false},
        {nested("ABS(", most), true},
        {"1" + repeat(" + 1", most - 1), false},
        {"1" + repeat(" + 1", most), true},
        {".T." + repeat(" .AND. .NOT. .T.", most / 2 - 1), false},
        {".T." + repeat(" .AND. .NOT. .T.", most), true},
    };
    for (const auto& c : cases) {
        // The message quotes a long expression by its first 120 characters and "...", so the
        // expected text is cut the same way.
        const String shown = c.expression.size() <= 120 ? c.expression : c.expression.substr(0, 120) + "...";
        SCOPED_TRACE(shown);
        TjqExpHandler handler;
        Variant value;
        const String message = MessageOf<EPelmiraExpression>([&] {
            // Inside the check, unlike in the test of text lengths, because too deep an expression
            // is refused while it is being read.
            handler.SetExpression(c.expression);
            handler.Evaluate(value);
        });
        EXPECT_EQ(c.refused ? Format(jq6_cnst::SExpressionTooDeep, shown, most) : String(), message);
        if (!c.refused) {
            // An accepted expression must also have left a tree; an empty message alone would not
            // show that anything was compiled.
            EXPECT_TRUE(handler.Root != nullptr);
        }
    }
}

TEST(DBaseExpression, WithoutLinkNoVariableIsKnown)
{
    // TRUE and PI are in the global registry of variables, yet without a link they are refused,
    // with a message of their own. NAME is not known there and is reported as a missing function.
    EXPECT_EQ(ErrorOf("TRUE", nullptr), "Field/variable TRUE is unknown");
    EXPECT_EQ(ErrorOf("PI * 2", nullptr), "Field/variable PI is unknown");
    EXPECT_EQ(ErrorOf("NAME", nullptr), "There is no function for NAME");
    // Functions need no link: PI() with parentheses is a call and works where the variable PI does
    // not.
    TjqExpHandler handler(nullptr, false, "UPPER('ab') + STR(PI(), 4, 2)");
    Variant value;
    handler.Evaluate(value);
    EXPECT_EQ(VarToStr(value), "AB3.14");
}

TEST(DBaseExpression, GetTextPrintsTheCompiledForm)
{
    Record record;
    // The text is printed from the tree rather than kept from the input. Blanks go, quotes become
    // double, <> becomes #, a function appears in its own spelling and a field under its first
    // name, which is why CUST->NAME prints as NAME. Groups and the digits of 1.50 are kept.
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"upper( name ) + 'x'", "UPPER(NAME)+\"x\""},
        {"(1 + 2) * 3", "(1+2)*3"},
        {"round(1.50, 1)", "Round(1.50,1)"},
        {".not. active .and. amount <> 2", ".NOT.ACTIVE.AND.AMOUNT#2"},
        {"'ab' $ [xaby]", "\"ab\"in string\"xaby\""},
        {"CUST->NAME", "NAME"},
        {"{19800101}", "{01.01.1980}"},
        {"SUBSTR(NAME,,2)", "SUBSTR(NAME,2)"}, // empty arguments are dropped
    };
    for (const auto& c : cases) {
        TjqExpHandler handler(&record.link, false, c.expression);
        EXPECT_EQ(handler.GetText(), c.text) << c.expression;
    }
}

TEST(DBaseExpression, ListNamesAndCounts)
{
    Record record;
    TjqExpHandler handler(&record.link, false, "NAME + CUST->NAME + STR(AMOUNT * 1.125) + IIF(TRUE, 'a', 'b')");
    // One entry for each use, not for each field: NAME and CUST->NAME are the same variable and
    // are listed twice under its first name.
    EXPECT_EQ(handler.ListNames(jqvkTableField), "NAME;NAME;AMOUNT;");
    EXPECT_EQ(handler.ListNames(jqvkPlain), "TRUE;");
    EXPECT_EQ(handler.OperandCount, 9); // 3 fields, 1 number, TRUE, 2 texts, STR and IIF
    EXPECT_EQ(handler.MaxWidth, 10);    // AMOUNT is wider than "1.125"
    EXPECT_EQ(handler.MaxDecimals, 3);

    // An empty expression must clear the counts and the text of the one before it.
    handler.SetExpression("");
    EXPECT_EQ(handler.OperandCount, 0);
    EXPECT_EQ(handler.MaxWidth, 0);
    EXPECT_EQ(handler.GetText(), "");
}

TEST(DBaseExpression, ComparisonSettingsAreTakenWhenCompiled)
{
    Record record;
    TjqExpHandler handler(&record.link);
    Variant value;

    handler.SetExpression("NAME = 'smith'");
    handler.Evaluate(value);
    EXPECT_FALSE(value.AsBoolean()) << "case-sensitive by default";

    // Changing the setting does not touch the tree already compiled; it takes effect with the next
    // SetExpression.
    handler.CaseInsensitive = 1;
    handler.Evaluate(value);
    EXPECT_FALSE(value.AsBoolean()) << "the compiled operator keeps its setting";
    handler.SetExpression("NAME = 'smith'");
    handler.Evaluate(value);
    EXPECT_TRUE(value.AsBoolean());

    handler.SetExpression("NAME = 'SMI*'");
    handler.Evaluate(value);
    EXPECT_TRUE(value.AsBoolean());
    // The pattern now has to equal the field as it stands, and "SMI*" is not "SMITH".
    handler.PartialMatch = 0;
    handler.SetExpression("NAME = 'SMI*'");
    handler.Evaluate(value);
    EXPECT_FALSE(value.AsBoolean()) << "without partial match a pattern is plain text";
}

TEST(DBaseExpression, FailedCompileLeavesNoTree)
{
    Record record;
    TjqExpHandler handler(&record.link, false, "NAME");
    // A value that no evaluation here would give, so that finding it at the end shows Evaluate
    // left it alone.
    Variant value = 5.0;
    handler.SetExpression("NAME +"); // compiles; the missing operand is found when evaluated
    EXPECT_THROW(handler.Evaluate(value), EPelmiraExpression);
    EXPECT_THROW(handler.SetExpression("UPPER(NAME"), EPelmiraExpression);
    // The tree of "NAME +" is dropped as well: a failed compile does not fall back to the previous
    // expression.
    EXPECT_EQ(handler.Root, nullptr);
    // Without a tree this raises nothing; it reports jqtUnknown and does not write to the value.
    handler.Evaluate(value);
    EXPECT_EQ(handler.ResultType, jqtUnknown);
    EXPECT_EQ(value.AsDouble(), 5.0);
    // The constructor compiles the text it is given, so a bad expression means no handler comes
    // into being.
    EXPECT_THROW(TjqExpHandler(&record.link, false, "(1"), EPelmiraExpression);
}

TEST(DBaseExpression, EvaluateKeyStoresByResultType)
{
    Record record;
    TjqVariant key;
    const struct {
        const char* expression;
        Byte kind;
    } cases[] = {
        {"NAME", kvCharacter},
        {"AMOUNT + 1", kvNumeric},
        {"BORN", kvDate},
        {"ACTIVE", kvLogical},
    };
    for (const auto& c : cases) {
        TjqExpHandler handler(&record.link, false, c.expression);
        // Emptied before each row, so the kind left by the previous one cannot pass for this
        // one's.
        key.Clear();
        handler.EvaluateKey(&key);
        EXPECT_EQ(key.Kind, c.kind) << c.expression;
    }
    TjqExpHandler text(&record.link, false, "NAME");
    text.EvaluateKey(&key);
    EXPECT_EQ(key.AsString(), "SMITH   ");
    TjqExpHandler number(&record.link, false, "AMOUNT + 1");
    number.EvaluateKey(&key);
    // 12.5 + 1 is exact in binary, so an exact comparison is sound.
    EXPECT_EQ(key.AsFloat(), 13.5);
    TjqExpHandler date(&record.link, false, "BORN");
    date.EvaluateKey(&key);
    EXPECT_EQ(key.AsDate(), 2444240);

    // The blank date of CTOD("") is stored as no date, not as a wrapped integer.
    TjqExpHandler blank(&record.link, false, "CTOD('')");
    blank.EvaluateKey(&key);
    EXPECT_EQ(key.Kind, kvDate);
    EXPECT_EQ(key.AsDate(), 0);

    // Types a key cannot hold leave it alone and report type 0.
    TjqExpHandler none(&record.link, false, "()");
    key.SetString("kept");
    none.EvaluateKey(&key);
    EXPECT_EQ(key.AsString(), "kept");

    TjqExpHandler empty(&record.link);
    // No expression at all differs from "()": the key, which still holds "kept", becomes an empty
    // text.
    empty.EvaluateKey(&key);
    EXPECT_EQ(key.Kind, kvCharacter);
    EXPECT_EQ(key.Size, 0);
    EXPECT_EQ(empty.ResultType, jqtUnknown);
}

namespace {

// Counts its own destruction, to show who frees a registered variable.
class TCountedVariable : public TjqUserDefFieldVar {
public:
    TCountedVariable(const String& names, int* freed) : TjqUserDefFieldVar(names), freed_(freed) {}
    // Adds up rather than setting a flag, so that a second destruction would show as 2.
    ~TCountedVariable() override { ++*freed_; }

private:
    int* freed_;
};

class TNamedFunction : public TjqUserDefFunction {
public:
    explicit TNamedFunction(const char* name) : name_(name) {}
    String Name() const override { return name_; }

private:
    // Only the pointer is kept; the tests pass literals, which live as long as the program.
    const char* name_;
};

} // namespace

TEST(DBaseExpressionRegistry, VariablesUnderEveryNameFreedWithTheLastEntry)
{
    // Declared outside the block below, because the variable's destructor writes to it when the
    // registry goes.
    int freed = 0;
    {
        TjqFieldVarReg registry;
        auto* variable = new TCountedVariable("qty;Stock.Qty;QTY", &freed);
        // False does not mean the variable was turned away: two of its three names are entered,
        // and the registry now owns it.
        EXPECT_FALSE(registry.Add(variable)) << "the repeated name is skipped";
        EXPECT_EQ(variable->Names(), "QTY;STOCK.QTY;QTY");
        EXPECT_EQ(variable->Name(), "QTY");
        // One reference for each entry, QTY and STOCK.QTY. Names() still gives the list as passed,
        // in upper case and with the repeat.
        EXPECT_EQ(variable->RefCount, 2);
        EXPECT_EQ(registry.Find("STOCK.QTY"), variable);
        EXPECT_EQ(registry.Find("QTY"), variable);
        EXPECT_EQ(registry.VariableAt(5), nullptr);
        EXPECT_EQ(freed, 0);
    }
    // Two entries held the variable, and it was destroyed once.
    EXPECT_EQ(freed, 1);
}

TEST(DBaseExpressionRegistry, FunctionsByUpperCaseName)
{
    TjqFunctionReg registry;
    auto* first = new TNamedFunction("Twice");
    // On the stack on purpose: a registry that took it despite the duplicate name would later free
    // an object that is not on the heap.
    TNamedFunction second("TWICE");
    EXPECT_TRUE(registry.Add(first));
    EXPECT_FALSE(registry.Add(&second)) << "a duplicate is refused and not taken";
    // Null is accepted without making an entry, as the empty name at index 1 shows.
    EXPECT_TRUE(registry.Add(nullptr));
    EXPECT_EQ(registry.Find("TWICE"), first);
    EXPECT_EQ(registry.NameAt(0), "TWICE");
    EXPECT_EQ(registry.NameAt(1), "");
    EXPECT_EQ(registry.FunctionAt(-1), nullptr);
}

TEST(DBaseExpressionRegistry, LinkFunctionsComeAfterTheGlobalOnes)
{
    Record record;
    // A table's own LEN is never reached: the global one is found first.
    class TTableLen : public TjqUserDefFunction {
    public:
        String Name() const override { return "LEN"; }
        void Evaluate(TjqExpFunction*, Variant& value, Byte& type) override
        {
            // Unlike the true length of NAME, which is 8, so that the result tells which LEN was
            // called.
            value = 99.0;
            type = jqtNumber;
        }
    };
    // Takes over the 99 of its base under a name the global registry does not have, so this one is
    // reached.
    class TRecNo : public TTableLen {
    public:
        String Name() const override { return "RECNO"; }
    };
    record.link.AddFunction(new TTableLen);
    record.link.AddFunction(new TRecNo);
    // With the global LEN this is 8 * 100 + 99 = 899; with the table's own it would be 99 * 100 +
    // 99 = 9999.
    TjqExpHandler handler(&record.link, false, "LEN(NAME) * 100 + RECNO()");
    Variant value;
    handler.Evaluate(value);
    EXPECT_EQ(value.AsDouble(), 899.0);
    EXPECT_EQ(record.link.FindVariable("CUSTOMER.NAME"), nullptr) << "looked up by 10 characters";
    EXPECT_NE(record.link.FindVariable("CUST.NAME"), nullptr);
}

TEST(DBaseExpressionRegistry, GlobalRegistriesHoldTheLibrary)
{
    // Asserted rather than expected, since the pointers are used right after.
    ASSERT_NE(GlobalFunctions(), nullptr);
    ASSERT_NE(GlobalVariables(), nullptr);
    TjqUserDefFunction* round = GlobalFunctions()->Find("ROUND");
    ASSERT_NE(round, nullptr);
    // Lookup goes by the upper-case name, while the function keeps its own spelling for messages
    // and printed text.
    EXPECT_EQ(round->Name(), "Round");
    for (const char* name : {"TRUE", "FALSE", "PI"})
        EXPECT_NE(GlobalVariables()->Find(name), nullptr) << name;
}
