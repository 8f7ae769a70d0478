// Operator nodes of expression trees: the class each operator text makes,
// and its value both as a node and on the flat code's road.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Units.h"
#include "classlib/core/VariantText.h"
#include "script/kz_iexpression.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_itools.h"

namespace {

// Builds operator nodes from their text and checks three things about them: the class that was
// made, the operator code, and the value. Values are computed by giving a node operand children
// and asking for its value, and again by applying the operator to bare operands. Later tests feed
// whole expressions token by token and look at the shape and type of the result, then check the
// order of the binding modules and the refilling of format arguments. Is is a template so that the
// tables can hold one plain function pointer per node class.
template <class TNode> bool Is(TkzOperatorNode* node) { return dynamic_cast<TNode*>(node) != nullptr; }

struct OperatorCase {
    const char* text;
    bool (*isClass)(TkzOperatorNode*);
    const char* className; // for the message
    int code;
    Variant left;
    Variant right; // Empty: the operator takes its left operand only
    Variant expected;
};

// Bounds are inclusive, so three values make an array from 0 to 2. The elements are Variants,
// which lets Null stand among integers as the range marker.
Variant ArrayOf(std::initializer_list<Variant> values)
{
    Variant a = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
    int i = 0;
    for (const Variant& v : values)
        a[i++] = v;
    return a;
}

// The type number is shown because an integer 1 and a string "1" read the same as text.
String Describe(const Variant& v) { return VarToStr(v) + " (type " + std::to_string(v.VarType()) + ")"; }

} // namespace

TEST(ScriptExpressionNodes, EachOperatorTextMakesItsNodeClassAndValue)
{
    // An Empty value marks the absence of a right operand. Null could not be told from a real
    // operand in the same way, as the test for a binary operator is IsEmpty.
    const Variant none;
    // Texts match in any letter case, as "mOd" and "SHR" show. "+" and STRCAT share code 7 but
    // make different classes: STRCAT joins "ab" and 1 to "ab1", yet adds 2 and 3 to 5. Division of
    // 7 by 2 is 3.5 with "/" and 3 with Div.
    const OperatorCase cases[] = {
        {" ", Is<TNoneNode>, "TNoneNode", 0, Variant(5), none, Variant(5)},
        {">", Is<TGreatNode>, "TGreatNode", 1, Variant(3), Variant(2), Variant(true)},
        {"<", Is<TLessNode>, "TLessNode", 2, Variant(3), Variant(2), Variant(false)},
        {"<=", Is<TLessEqNode>, "TLessEqNode", 3, Variant(2), Variant(2), Variant(true)},
        {">=", Is<TGreatEqNode>, "TGreatEqNode", 4, Variant(String("a")), Variant(String("b")), Variant(false)},
        {"<>", Is<TNonEqNode>, "TNonEqNode", 5, Variant(1.5), Variant(2), Variant(true)},
        {"=", Is<TEqNode>, "TEqNode", 6, Variant(String("ab")), Variant(String("ab")), Variant(true)},
        {"+", Is<TPlusNode>, "TPlusNode", 7, Variant(1.5), Variant(1), Variant(2.5)},
        // Past 32 bits the integer rules widen to 64.
        {"+", Is<TPlusNode>, "TPlusNode", 7, Variant(2147483647), Variant(1), Variant(2147483648LL)},
        {"STRCAT", Is<TStrCatNode>, "TStrCatNode", 7, Variant(String("ab")), Variant(1), Variant(String("ab1"))},
        {"strcat", Is<TStrCatNode>, "TStrCatNode", 7, Variant(2), Variant(3), Variant(5)},
        {"-", Is<TMinusNode>, "TMinusNode", 8, Variant(10), Variant(4), Variant(6)},
        {"or", Is<TOrNode>, "TOrNode", 9, Variant(12), Variant(3), Variant(15)},
        {"xor", Is<TXorNode>, "TXorNode", 10, Variant(6), Variant(3), Variant(5)},
        {"*", Is<TMulNode>, "TMulNode", 11, Variant(6), Variant(7), Variant(42)},
        {"/", Is<TDivFloatNode>, "TDivFloatNode", 12, Variant(7), Variant(2), Variant(3.5)},
        {"Div", Is<TDivIntNode>, "TDivIntNode", 13, Variant(7), Variant(2), Variant(3)},
        {"mOd", Is<TModNode>, "TModNode", 14, Variant(7), Variant(2), Variant(1)},
        {"and", Is<TAndNode>, "TAndNode", 15, Variant(12), Variant(10), Variant(8)},
        {"shl", Is<TShlNode>, "TShlNode", 16, Variant(1), Variant(4), Variant(16)},
        {"SHR", Is<TShrNode>, "TShrNode", 17, Variant(16), Variant(2), Variant(4)},
        {"(", Is<TLeftBracketNode>, "TLeftBracketNode", 18, Variant(9), none, Variant(9)},
        {")", Is<TRightBracketNode>, "TRightBracketNode", 19, Variant(9), none, Variant(9)},
        {"Not", Is<TNotNode>, "TNotNode", 20, Variant(true), none, Variant(false)},
        {"unminus", Is<TUnMinusNode>, "TUnMinusNode", 21, Variant(5), none, Variant(-5)},
        // 1, Null, 5 is the range 1..5.
        {"in", Is<TInNode>, "TInNode", 22, Variant(4), ArrayOf({Variant(1), Variant::Null(), Variant(5)}),
         Variant(true)},
        {"in", Is<TInNode>, "TInNode", 22, Variant(7), ArrayOf({Variant(1), Variant::Null(), Variant(5)}),
         Variant(false)},
        // Nothing to test against the class of: false.
        {"is", Is<TIsNode>, "TIsNode", 23, Variant(0), Variant(0), Variant(false)},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(String("operator \"") + c.text + "\"");
        std::unique_ptr<TkzOperatorNode> node(CreateOperatorNode(c.text));
        // Stops the test on null, since the next lines use the node.
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(c.isClass(node.get())) << "made " << typeid(*node).name() << ", not " << c.className;
        EXPECT_EQ(node->Code(), c.code);
        // The left operand goes in first; the order of the AddChild calls decides which side a
        // value is on, and 10 - 4 would otherwise come out as -6.
        node->AddChild(new TkzOperandNode(c.left));
        const bool binary = !c.right.IsEmpty();
        if (binary)
            node->AddChild(new TkzOperandNode(c.right));
        const Variant value = node->GetValue();
        // The type is compared as well as the value, so a floating 6 cannot pass for an integer 6
        // even if the two count as equal.
        EXPECT_TRUE(value.VarType() == c.expected.VarType() && value == c.expected)
            << "GetValue gave " << Describe(value) << ", expected " << Describe(c.expected);
        // The flat code's road by the operator's code gives the same.
        if (c.code == 23)
            continue;
        // Not and unminus, codes 20 and 21, go through ApplyUnary. The other operators without a
        // right side, the blank and the two brackets, hand their operand through unchanged, so the
        // left value itself is what to compare with.
        const Variant byCode = c.code == 20 || c.code == 21 ? node->ApplyUnary(c.left)
                               : binary                     ? node->Apply(c.left, c.right)
                                                            : c.left;
        EXPECT_TRUE(byCode.VarType() == value.VarType() && byCode == value)
            << "by code " << Describe(byCode) << ", as a node " << Describe(value);
    }
}

// The type the check gives a concatenation is the one its value has, or
// Variant where the operands do not tell it.
TEST(ScriptExpressionNodes, ConcatenationIsTypedAsItsValue)
{
    // A string on the left settles the type as String, and two numbers settle it as a number. With
    // a number on the left and a string on the right the outcome depends on the text: "2,5" is
    // read as 2.5, and 1 + 2.5 gives 3.5. True counts as -1 when added, so two of them give -2.
    const struct {
        Variant left, right;
        const char* type; // as a type name
        Variant value;
    } cases[] = {
        {Variant(String("ab")), Variant(1), "String", Variant(String("ab1"))},
        {Variant(String("ab")), Variant(true), "String", Variant(String("abTrue"))},
        {Variant(1), Variant(2), "Integer", Variant(3)},
        {Variant(1), Variant(2.5), "Extended", Variant(3.5)},
        {Variant(1.5), Variant(2), "Extended", Variant(3.5)},
        {Variant(1), Variant(String("2,5")), "Variant", Variant(3.5)},
        {Variant(true), Variant(true), "Variant", Variant(-2)},
    };
    TkzScript script;
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.left) + " STRCAT " + Describe(c.right));
        TkzExpression e(&script);
        e.AddConst(c.left);
        e.AddOperator("strcat");
        e.AddConst(c.right);
        // An empty text means the types fit. The check comes first because the type name asked for
        // next is its result.
        EXPECT_EQ(e.CheckTypes(), "");
        EXPECT_EQ(e.TypeName(), c.type);
        const Variant value = e.GetValue();
        EXPECT_TRUE(value == c.value) << "gave " << Describe(value);
    }
}

TEST(ScriptExpressionNodes, TextsOfNoOperatorMakeNoNode)
{
    // Close misses of real operators: one letter short, one too many, a doubled sign. Two blanks
    // make no node although a single blank does.
    for (const char* text : {"", "xyz", "&&", "++", "STRCA", "divv", "  "}) {
        std::unique_ptr<TkzOperatorNode> node(CreateOperatorNode(text));
        EXPECT_EQ(node, nullptr) << "\"" << text << "\"";
    }
}

TEST(ScriptExpressionNodes, ShortCircuitLeavesTheRightSideUnread)
{
    // The right side would raise a division by zero if it were read.
    auto make = [](const char* text, const Variant& left) {
        std::unique_ptr<TkzOperatorNode> node(CreateOperatorNode(text));
        // Must be set before the value is asked for; it is what allows the node to answer from its
        // left side alone.
        node->ShortCircuit = true;
        node->AddChild(new TkzOperandNode(left));
        TkzOperatorNode* division = CreateOperatorNode("div");
        division->AddChild(new TkzOperandNode(Variant(1)));
        division->AddChild(new TkzOperandNode(Variant(0)));
        node->AddChild(division);
        return node;
    };
    // False settles "and", and true settles "or", so the division is not reached. With the left
    // values swapped the right side decides, and the error shows that it was read.
    EXPECT_EQ(make("and", Variant(false))->GetValue(), Variant(false));
    EXPECT_EQ(make("or", Variant(true))->GetValue(), Variant(true));
    EXPECT_THROW(make("and", Variant(true))->GetValue(), Exception);
    EXPECT_THROW(make("or", Variant(false))->GetValue(), Exception);
}

TEST(ScriptExpressionNodes, TreesAreBuiltOfTheOperatorClasses)
{
    // 2 + 3 * 4 and (2 + 3) * 4 as the compiler feeds them.
    struct TreeCase {
        std::vector<const char*> tokens; // operators, or digits for constants
        bool (*rootIs)(TkzOperatorNode*);
        bool (*childIs)(TkzOperatorNode*); // the operator child of the root
        int value;
    };
    // 10 - 4 - 3 must group from the left: (10 - 4) - 3 is 3, while 10 - (4 - 3) would be 9.
    // Unminus binds tighter than "*", so the root is the multiplication and -2 * 3 gives -6.
    // Brackets shape the tree but leave no node between the root and its operator child.
    const TreeCase cases[] = {
        {{"2", "+", "3", "*", "4"}, Is<TPlusNode>, Is<TMulNode>, 14},
        {{"(", "2", "+", "3", ")", "*", "4"}, Is<TMulNode>, Is<TPlusNode>, 20},
        {{"10", "-", "4", "-", "3"}, Is<TMinusNode>, Is<TMinusNode>, 3},
        {{"unminus", "2", "*", "3"}, Is<TMulNode>, Is<TUnMinusNode>, -6},
    };
    TkzScript script;
    for (const TreeCase& c : cases) {
        TkzExpression e(&script);
        String text;
        for (const char* token : c.tokens) {
            text += String(token) + " ";
            // The first character decides: a digit makes a constant, and anything else goes in as
            // an operator, "unminus" and the brackets included.
            if (token[0] >= '0' && token[0] <= '9')
                e.AddConst(Variant(StrToInt(token)));
            else
                e.AddOperator(token);
        }
        SCOPED_TRACE(text);
        EXPECT_EQ(e.CheckTypes(), "");
        auto* root = e.Root()->AsOperator();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(c.rootIs(root)) << typeid(*root).name();
        // Each row has one operator directly below the root. In 2 + 3 * 4 the left child is the
        // operand 2, so the right child is taken.
        TkzOperatorNode* child = root->Left->AsOperator() ? root->Left->AsOperator() : root->Right->AsOperator();
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(c.childIs(child)) << typeid(*child).name();
        // The value is asked of the root node and then of the expression, and both must agree.
        EXPECT_EQ(root->GetValue(), Variant(c.value));
        EXPECT_EQ(e.GetValue(), Variant(c.value));
    }
}

TEST(ScriptBindingUnits, StartInTheirOrderAfterTheBuiltInFunctions)
{
    // Each unit's module registers its classes into a script of its own.
    const struct {
        const char* unit;
        const char* registers;
    } units[] = {{"kz_iinirtti", "TIniFile"},
                 {"kz_iclassesrtti", "TStringList"},
                 {"kz_idialogsrtti", "TCommonDialog"},
                 {"kz_igraphicsrtti", "TFont"},
                 {"kz_iformsrtti", "TForm"}};
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    ASSERT_NE(list, nullptr);
    // One module of built-in functions plus the five units in the table. The loop below goes up to
    // index 5, so a shorter list has to stop the test here.
    ASSERT_GE(list->size(), 6u);
    {
        TkzScript script;
        script.AddSymbol(String(), (*list)[0](&script));
        EXPECT_NE(script.Find("IntToStr"), nullptr);
        // The first module brings functions such as IntToStr but no classes; finding TObject here
        // would mean that a class module had taken the first place.
        EXPECT_EQ(script.FindClass("TObject"), nullptr);
    }
    for (size_t i = 0; i < std::size(units); ++i) {
        SCOPED_TRACE(units[i].unit);
        EXPECT_TRUE(Units().IsInitialized(units[i].unit));
        TkzScript script;
        // Shifted by one because entry 0 holds the built-in functions. The script is new for each
        // unit, so the class looked up can only have come from this module.
        script.AddSymbol(String(), (*list)[i + 1](&script));
        EXPECT_NE(script.FindClass(units[i].registers), nullptr);
    }
}

TEST(ScriptTools, FreeVarRecsEmptiesTheArgumentsForAnotherFill)
{
    TkzVarRecs recs;
    VariantArrayToVarRecs(ArrayOf({Variant(String("first")), Variant(1)}), recs);
    ASSERT_EQ(recs.Args.size(), 2u);
    FreeVarRecs(recs);
    EXPECT_TRUE(recs.Args.empty());
    EXPECT_TRUE(recs.Texts.empty());
    // A second fill holds its own arguments only.
    VariantArrayToVarRecs(ArrayOf({Variant(String("x"))}), recs);
    // Fills again without freeing in between. The new arguments must replace the old ones: if "x"
    // were still in front, there would be two arguments and the format below would print it.
    VariantArrayToVarRecs(ArrayOf({Variant(String("second"))}), recs);
    ASSERT_EQ(recs.Args.size(), 1u);
    EXPECT_EQ(recs.Texts.size(), 1u);
    EXPECT_EQ(FormatV("%s", recs.Args.data(), recs.Args.size()), "second");
}
