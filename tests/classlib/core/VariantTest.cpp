/*
 * Pins down how Variant values are built, converted, combined, compared, stored in arrays and
 * passed through the OLE VARIANT record. Many tests are tables: a row pairs a lambda with the
 * expected type code and value, RunCases calls it, and ExpectVariant checks the type code apart
 * from the value, because == compares across types and would take 2.0 for 2. Error rows check the
 * exception class and the exact text. Number texts with a fraction are built from FormatSettings,
 * so they hold in whatever locale runs them. The object tests depend on when an object is freed,
 * and the dispatch test reads a reference counter to follow ownership.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "classlib/core/Currency.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Variant.h"
#include "classlib/core/WinApi.h"
#include <oaidl.h>

#include "HighAddress.h"

namespace {

// Same type code and same value; Null only matches Null.
void ExpectVariant(const Variant& actual, TVarType type, const Variant& value, const std::string& what)
{
    // A mismatch is recorded without leaving the function, so a Null expectation is still checked
    // after a wrong type code.
    EXPECT_EQ(VarType(actual), type) << what << ": type " << VarTypeAsText(VarType(actual));
    if (value.IsNull()) {
        EXPECT_TRUE(actual.IsNull()) << what;
    } else if (VarType(actual) == type) {
        // Compared only once the type code matched: == may convert its operands, and a text such
        // as "abc" against a number raises, which would hide the plain type mismatch.
        EXPECT_TRUE(actual == value) << what << ": got " << VarToStr(actual) << ", want " << VarToStr(value);
    }
}

// The cast selects the long long constructor, whatever type Int64 is an alias of.
Variant Int64V(Int64 v) { return Variant(static_cast<long long>(v)); }
Variant Curr(double v) { return Variant(Currency(v)); }

using Op = std::function<Variant()>;

// One row of an operation table. The work is held as a function so that it runs inside the try
// block of RunCases; done while the table was being built, a raise would end the whole test.
struct OpCase {
    const char* name;
    Op op;
    // Stated apart from the expected value, whose own type may differ: the row "Integer ->
    // Smallint" wants varSmallint but gives the value as the Integer -300.
    TVarType type;
    Variant expected;
};

void RunCases(const std::vector<OpCase>& cases)
{
    for (const OpCase& c : cases) {
        try {
            ExpectVariant(c.op(), c.type, c.expected, c.name);
        } catch (const std::exception& e) {
            // A raise fails its own row and the loop goes on, so one run shows every broken row.
            ADD_FAILURE() << c.name << ": raised " << e.what();
        }
    }
}

} // namespace

TEST(VariantTypes, ConstructorsGiveTheLibraryTypeCodes)
{
    // The literal's C++ type picks the constructor: 5 gives varInteger, 5u varLongWord, L"x"
    // varOleStr. An array's code is varArray combined with its element code, and VarArrayOf has
    // varVariant elements even when all the items are Integers.
    struct {
        Variant v;
        TVarType type;
    } cases[] = {
        {Variant(), varEmpty},          {Variant::Null(), varNull},
        {Variant(true), varBoolean},    {Variant(5), varInteger},
        {Variant(5u), varLongWord},     {Int64V(5), varInt64},
        {Variant(2.5), varDouble},      {Variant("x"), varString},
        {Variant(String("x")), varString}, {Variant(L"x"), varOleStr},
        {Curr(1.5), varCurrency},       {Variant::FromDate(45000), varDate},
        {Variant::FromInteger(7, varByte), varByte},
        {VarArrayCreate({0, 1}, varInteger), varArray | varInteger},
        {VarArrayOf({1, 2}), varArray | varVariant},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarType(c.v), c.type) << VarTypeAsText(c.type);
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_TRUE(VarIsClear(Variant()));
    // Zero is a value, so it is not clear, although Empty converts to 0 and compares equal to it.
    EXPECT_FALSE(VarIsClear(Variant(0)));
    // VarToStr turns Null into empty text, while AsString on Null raises; RaiseTheLibraryTexts
    // covers that side.
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(VarToWideStr(Variant::Null()), L"");
}

TEST(VariantConversions, ScalarsConvertByTheLibraryRules)
{
    // True is -1, all bits set, when it becomes a number. The bitwise row "True and 5" in the
    // logic test relies on this.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(false).AsString(), "False");
    // The words are matched without regard to case, and numeric text counts as well: "-1" is True
    // and "0" is False. Other words, such as "yes", raise.
    EXPECT_TRUE(Variant("tRuE").AsBoolean());
    EXPECT_FALSE(Variant("False").AsBoolean());
    EXPECT_TRUE(Variant("-1").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    // Floats become integers rounded half to even.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    // Currency keeps the same tie rule as Double: 2.5 goes down to 2 and -3.5 goes to -4, the even
    // neighbour in both cases.
    EXPECT_EQ(Curr(2.5).AsInteger(), 2);
    EXPECT_EQ(Curr(-3.5).AsInteger(), -4);
    // Blanks around a number are ignored.
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    // A leading $ marks hexadecimal, so $FF is 15 * 16 + 15 = 255.
    EXPECT_EQ(Variant("$FF").AsInteger(), 255);
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant().AsString(), "");
    // Text beyond ASCII has to survive in both directions between the narrow and the wide form.
    EXPECT_EQ(Variant(L"Привет").AsString(), "Привет");
    EXPECT_EQ(Variant("Привет").AsWideString(), L"Привет");
    EXPECT_EQ(Variant(-17).AsString(), "-17");
    // The highest unsigned 64-bit value; read as signed it would print as -1.
    EXPECT_EQ(Variant(18446744073709551615ull).AsString(), "18446744073709551615");
    // Raw counts ten-thousandths, so 1.5 is stored as 15000.
    EXPECT_EQ(Curr(1.5).AsCurrency().Raw(), 15000);
}

TEST(VariantConversions, VarAsTypeChangesTheTypeCode)
{
    // 7.5 lies halfway and goes to the even neighbour 8. 5000000000 does not fit in 32 bits, so
    // its text must be read as a 64-bit number from the start. 0.5 is exact in binary, which lets
    // the Single result compare equal to a Double. Null may be converted to varNull, whereas Null
    // to Integer raises.
    RunCases({
        {"Integer -> Smallint", [] { return VarAsType(Variant(-300), varSmallint); }, varSmallint, Variant(-300)},
        {"Double -> Integer rounds", [] { return VarAsType(Variant(7.5), varInteger); }, varInteger, Variant(8)},
        {"String -> Int64", [] { return VarAsType(Variant("5000000000"), varInt64); }, varInt64, Int64V(5000000000LL)},
        {"Integer -> String", [] { return VarAsType(Variant(12), varString); }, varString, Variant("12")},
        {"Boolean -> Integer", [] { return VarAsType(Variant(true), varInteger); }, varInteger, Variant(-1)},
        {"String -> Boolean", [] { return VarAsType(Variant("TRUE"), varBoolean); }, varBoolean, Variant(true)},
        {"Integer -> Currency", [] { return VarAsType(Variant(3), varCurrency); }, varCurrency, Curr(3)},
        {"Integer -> Date", [] { return VarAsType(Variant(2), varDate); }, varDate, Variant::FromDate(2)},
        {"Empty -> Integer", [] { return VarAsType(Variant(), varInteger); }, varInteger, Variant(0)},
        {"Empty -> String", [] { return VarAsType(Variant(), varString); }, varString, Variant("")},
        {"String -> OleStr", [] { return VarAsType(Variant("ab"), varOleStr); }, varOleStr, Variant(L"ab")},
        {"Null -> Null", [] { return VarAsType(Variant::Null(), varNull); }, varNull, Variant::Null()},
        {"Double -> Single", [] { return VarAsType(Variant(0.5), varSingle); }, varSingle, Variant(0.5)},
    });
}

// The stronger operand type sets the result type: Int64 beats Integer, and Double and Currency
// beat Integer. A date plus or minus a number stays a date, but the difference of two dates is a
// plain Double, the number of days: 100 - 40 gives 60.0. With +, two texts are joined even if both
// are numeric, so "1" + "2" is "12"; with - or *, or when the other operand is a number, text is
// converted to Double.
TEST(VariantArithmetic, OperandTypesDecideTheResult)
{
    // The highest 32-bit Integer: adding 1 must give 2147483648 as an Int64 instead of wrapping to
    // a negative number.
    const Variant maxInt(2147483647);
    // Integer results widen when they do not fit: 100000 * 100000 is 10000000000 as Int64. The
    // lowest Integer is written as -2147483647 - 1 because 2147483648 is no int literal, and its
    // negation widens too. Currency adds whole ten-thousandths, 1000 + 2000 = 3000, so 0.1 + 0.2
    // equals 0.3, which it would not in Double. Null on either side makes the result Null, whereas
    // Empty takes the neutral value of the other operand, 0 or empty text.
    RunCases({
        {"Integer + Integer", [] { return Variant(2) + Variant(3); }, varInteger, Variant(5)},
        {"Integer overflow widens", [=] { return maxInt + Variant(1); }, varInt64, Int64V(2147483648LL)},
        {"Integer * Integer widens", [] { return Variant(100000) * Variant(100000); }, varInt64, Int64V(10000000000LL)},
        {"Int64 beats Integer", [] { return Int64V(1) + Variant(1); }, varInt64, Int64V(2)},
        {"Smallint + Byte widen", [] { return Variant::FromInteger(7, varSmallint) + Variant::FromInteger(1, varByte); }, varInteger, Variant(8)},
        {"Double beats Integer", [] { return Variant(1) + Variant(0.5); }, varDouble, Variant(1.5)},
        {"Single + Single", [] { return VarAsType(Variant(1.5), varSingle) + VarAsType(Variant(1), varSingle); }, varSingle, Variant(2.5)},
        {"Currency * Integer", [] { return Curr(1.25) * Variant(3); }, varCurrency, Curr(3.75)},
        {"Currency adds exactly", [] { return Curr(0.1) + Curr(0.2); }, varCurrency, Curr(0.3)},
        {"Date + number", [] { return Variant::FromDate(100) + Variant(2); }, varDate, Variant::FromDate(102)},
        {"Date - number", [] { return Variant::FromDate(100) - Variant(0.5); }, varDate, Variant::FromDate(99.5)},
        {"Date - Date", [] { return Variant::FromDate(100) - Variant::FromDate(40); }, varDouble, Variant(60.0)},
        {"Boolean counts -1", [] { return Variant(true) + Variant(1); }, varInteger, Variant(0)},
        {"Empty acts as 0", [] { return Variant() + Variant(5); }, varInteger, Variant(5)},
        {"Empty acts as empty text", [] { return Variant() + Variant("x"); }, varString, Variant("x")},
        {"Null + 1", [] { return Variant::Null() + Variant(1); }, varNull, Variant::Null()},
        {"1 * Null", [] { return Variant(1) * Variant::Null(); }, varNull, Variant::Null()},
        {"Null / 2", [] { return Variant::Null() / Variant(2); }, varNull, Variant::Null()},
        {"string + string", [] { return Variant("ab") + Variant("cd"); }, varString, Variant("abcd")},
        {"numeric strings concatenate", [] { return Variant("1") + Variant("2"); }, varString, Variant("12")},
        {"wide + narrow", [] { return Variant(L"ab") + Variant("c"); }, varOleStr, Variant(L"abc")},
        {"string + number", [] { return Variant("10") + Variant(5); }, varDouble, Variant(15.0)},
        {"string - string", [] { return Variant("10") - Variant("4"); }, varDouble, Variant(6.0)},
        {"/ gives Double", [] { return Variant(4) / Variant(2); }, varDouble, Variant(2.0)},
        {"/ of integers", [] { return Variant(7) / Variant(2); }, varDouble, Variant(3.5)},
        {"unary minus", [] { return -Variant(5); }, varInteger, Variant(-5)},
        {"minus MinInt widens", [] { return -Variant(-2147483647 - 1); }, varInt64, Int64V(2147483648LL)},
        {"minus Currency", [] { return -Curr(1.5); }, varCurrency, Curr(-1.5)},
        {"minus Null", [] { return -Variant::Null(); }, varNull, Variant::Null()},
    });
}

// Division truncates toward zero and the remainder keeps the sign of the dividend: -7 div 2 is -3,
// and -3 * 2 - 1 = -7 leaves -1. For 7 mod -3 the quotient is -2, which leaves 7 - 6 = 1.
TEST(VariantArithmetic, IntegerDivisionAndShifts)
{
    // Fractions are rounded before dividing: 7.6 becomes 8 and 8 div 2 is 4, where truncating 3.8
    // would give 3. Shifts keep the width of the left operand and do not widen, so 1 shl 31 lands
    // on the sign bit. An Integer count is taken modulo 32, making 1 shl 32 the same as 1 shl 0.
    // Shifting right fills with zeros: -1 shifted by 28 leaves four set bits, 15, and a 64-bit -1
    // shifted by 60 leaves the same.
    RunCases({
        {"7 div 2", [] { return VarDiv(Variant(7), Variant(2)); }, varInteger, Variant(3)},
        {"-7 div 2 truncates", [] { return VarDiv(Variant(-7), Variant(2)); }, varInteger, Variant(-3)},
        {"-7 mod 2", [] { return VarMod(Variant(-7), Variant(2)); }, varInteger, Variant(-1)},
        {"7 mod -3", [] { return VarMod(Variant(7), Variant(-3)); }, varInteger, Variant(1)},
        {"float operands round", [] { return VarDiv(Variant(7.6), Variant(2)); }, varInteger, Variant(4)},
        {"string operand", [] { return VarMod(Variant("17"), Variant(5)); }, varInteger, Variant(2)},
        {"Int64 div", [] { return VarDiv(Int64V(10000000000LL), Variant(10)); }, varInt64, Int64V(1000000000LL)},
        {"Null div", [] { return VarDiv(Variant::Null(), Variant(1)); }, varNull, Variant::Null()},
        {"1 shl 31", [] { return VarShl(Variant(1), Variant(31)); }, varInteger, Variant(-2147483647 - 1)},
        {"shl count wraps at 32", [] { return VarShl(Variant(1), Variant(32)); }, varInteger, Variant(1)},
        {"Int64 shl 40", [] { return VarShl(Int64V(1), Variant(40)); }, varInt64, Int64V(1LL << 40)},
        {"shr is logical", [] { return VarShr(Variant(-1), Variant(28)); }, varInteger, Variant(15)},
        {"Int64 shr", [] { return VarShr(Int64V(-1), Variant(60)); }, varInt64, Int64V(15)},
    });
}

// Two Booleans give a Boolean, and so does a Boolean with the text of one. As soon as a number
// takes part, the operation is bitwise and the result is a number: True and 5 is -1 and 5, which
// is 5.
TEST(VariantLogic, BooleansAreLogicalIntegersBitwise)
{
    // In binary 12 is 1100 and 10 is 1010, so "and" gives 1000 = 8 and "xor" gives 0110 = 6.
    // Inverting all bits of x gives -x - 1, hence not 5 is -6 and not 0 is -1. The Int64 rows
    // check that bit 40 is kept, which a 32-bit operation would drop.
    RunCases({
        {"True and False", [] { return VarAnd(Variant(true), Variant(false)); }, varBoolean, Variant(false)},
        {"True or False", [] { return VarOr(Variant(true), Variant(false)); }, varBoolean, Variant(true)},
        {"True xor True", [] { return VarXor(Variant(true), Variant(true)); }, varBoolean, Variant(false)},
        {"'True' and True", [] { return VarAnd(Variant("True"), Variant(true)); }, varBoolean, Variant(true)},
        {"12 and 10", [] { return VarAnd(Variant(12), Variant(10)); }, varInteger, Variant(8)},
        {"12 or 3", [] { return VarOr(Variant(12), Variant(3)); }, varInteger, Variant(15)},
        {"12 xor 10", [] { return VarXor(Variant(12), Variant(10)); }, varInteger, Variant(6)},
        {"True and 5 is bitwise", [] { return VarAnd(Variant(true), Variant(5)); }, varInteger, Variant(5)},
        {"Int64 or", [] { return VarOr(Int64V(1LL << 40), Variant(1)); }, varInt64, Int64V((1LL << 40) | 1)},
        {"not True", [] { return VarNot(Variant(true)); }, varBoolean, Variant(false)},
        {"not 0", [] { return VarNot(Variant(0)); }, varInteger, Variant(-1)},
        {"not 5", [] { return VarNot(Variant(5)); }, varInteger, Variant(-6)},
        {"not Int64 0", [] { return VarNot(Int64V(0)); }, varInt64, Int64V(-1)},
        {"not 'False'", [] { return VarNot(Variant("False")); }, varBoolean, Variant(true)},
        {"Null and True", [] { return VarAnd(Variant::Null(), Variant(true)); }, varNull, Variant::Null()},
        {"not Null", [] { return VarNot(Variant::Null()); }, varNull, Variant::Null()},
    });
}

// Numeric text against a number is compared as a number: "10" is above 9, though as text it would
// sort below "9". True is above False even though True equals -1, so two Booleans must not be
// ordered by their numeric values.
TEST(VariantCompare, RelationshipsFollowTheLibraryRules)
{
    // The Int64 pair differs by one just above 2 to the power 53, where Double has no odd numbers;
    // a comparison through Double would call them equal. The UInt64 row would come out the other
    // way round if the value were read as signed, that is as -1 against 1. Currency 1.9999 is
    // 19999 ten-thousandths against 20000, so it must not be rounded to 2 first.
    struct {
        const char* name;
        Variant a, b;
        TVariantRelationship rel;
    } cases[] = {
        {"1 < 2", Variant(1), Variant(2), vrLessThan},
        {"Integer = Double", Variant(2), Variant(2.0), vrEqual},
        {"numeric text vs number", Variant("10"), Variant(9), vrGreaterThan},
        {"text vs text", Variant("abc"), Variant("abd"), vrLessThan},
        {"text is case sensitive", Variant("abc"), Variant("ABC"), vrNotEqual},
        {"wide vs narrow", Variant(L"abc"), Variant("abc"), vrEqual},
        {"Null = Null", Variant::Null(), Variant::Null(), vrEqual},
        {"Null vs 0", Variant::Null(), Variant(0), vrNotEqual},
        {"empty text vs Null", Variant(""), Variant::Null(), vrNotEqual},
        {"Empty = 0", Variant(), Variant(0), vrEqual},
        {"Empty = ''", Variant(), Variant(""), vrEqual},
        {"True > False", Variant(true), Variant(false), vrGreaterThan},
        {"True = -1", Variant(true), Variant(-1), vrEqual},
        {"Boolean vs its text", Variant(true), Variant("true"), vrEqual},
        {"Boolean vs numeric text", Variant(false), Variant("0"), vrEqual},
        {"Currency = Double", Curr(1.5), Variant(1.5), vrEqual},
        {"Currency < Integer", Curr(1.9999), Variant(2), vrLessThan},
        {"Int64 exact", Int64V(9007199254740993LL), Int64V(9007199254740992LL), vrGreaterThan},
        {"Date < Date", Variant::FromDate(1), Variant::FromDate(2), vrLessThan},
        {"UInt64 above Int64 range", Variant(0xFFFFFFFFFFFFFFFFull), Variant(1ull), vrGreaterThan},
    };
    for (const auto& c : cases) {
        // A row that wants vrNotEqual also passes on vrLessThan or vrGreaterThan; the rest must
        // match exactly.
        TVariantRelationship r = VarCompareValue(c.a, c.b);
        if (c.rel == vrNotEqual) { // strings compare by collation: only "not equal" is certain
            EXPECT_NE(r, vrEqual) << c.name;
        } else {
            EXPECT_EQ(r, c.rel) << c.name;
        }
    }
    // Null never satisfies an ordering, and equals only Null.
    const Variant n = Variant::Null();
    // Less, greater and less-or-equal are all false with Null, so code that may meet Null cannot
    // take "not less" to mean "greater or equal".
    EXPECT_FALSE(n < Variant(1));
    EXPECT_FALSE(n > Variant(1));
    EXPECT_FALSE(n <= Variant(1));
    EXPECT_TRUE(n == n);
    EXPECT_TRUE(n != Variant(1));
    EXPECT_TRUE(Variant(3) <= Variant(3));
    EXPECT_TRUE(Variant("b") > Variant("a"));
}

TEST(VariantErrors, RaiseTheLibraryTexts)
{
    // Valid indexes are 1 and 2, so 0 and 3 in the rows below are the nearest ones outside the
    // bounds.
    const Variant arr = VarArrayCreate({1, 2}, varInteger);
    // The class check is a function because an exception type cannot be stored as data in a row.
    // Its dynamic_cast also accepts derived classes, so the message is what pins a row down
    // further. Integer division by zero, 1 / 0 and 0 / 0 raise three different classes. "mod by
    // zero" passes Empty as the divisor, which acts as 0. Bounds must come in low and high pairs,
    // so a single number is refused, as is a high bound below the low one in {5, 2}.
    struct {
        const char* name;
        std::function<void()> op;
        std::function<bool(const std::exception&)> isClass;
        const char* message;
    } cases[] = {
        {"text + number", [] { (void)(Variant("abc") + Variant(1)); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (String) into type (Double)"},
        {"text = number", [] { (void)(Variant("abc") == Variant(1)); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (String) into type (Double)"},
        {"Null as Integer", [] { (void)Variant::Null().AsInteger(); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (Null) into type (Integer)"},
        {"Null as String", [] { (void)Variant::Null().AsString(); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (Null) into type (String)"},
        {"text to Integer", [] { (void)VarAsType(Variant("x1"), varInteger); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (String) into type (Integer)"},
        {"text to Boolean", [] { (void)Variant("yes").AsBoolean(); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (String) into type (Boolean)"},
        {"array to Integer", [] { (void)VarAsType(VarArrayOf({1}), varInteger); },
         [](const std::exception& e) { return dynamic_cast<const EVariantTypeCastError*>(&e) != nullptr; },
         "Could not convert variant of type (Array Variant) into type (Integer)"},
        {"Int64 to Integer", [] { (void)Int64V(5000000000LL).AsInteger(); },
         [](const std::exception& e) { return dynamic_cast<const EVariantOverflowError*>(&e) != nullptr; },
         "Overflow while converting variant of type (Int64) into type (Integer)"},
        {"300 to Byte", [] { (void)VarAsType(Variant(300), varByte); },
         [](const std::exception& e) { return dynamic_cast<const EVariantOverflowError*>(&e) != nullptr; },
         "Overflow while converting variant of type (Integer) into type (Byte)"},
        {"array + 1", [=] { (void)(arr + Variant(1)); },
         [](const std::exception& e) { return dynamic_cast<const EVariantInvalidOpError*>(&e) != nullptr; },
         "Invalid variant operation"},
        {"div by zero", [] { (void)VarDiv(Variant(1), Variant(0)); },
         [](const std::exception& e) { return dynamic_cast<const EDivByZero*>(&e) != nullptr; }, "Division by zero"},
        {"mod by zero", [] { (void)VarMod(Variant(1), Variant()); },
         [](const std::exception& e) { return dynamic_cast<const EDivByZero*>(&e) != nullptr; }, "Division by zero"},
        {"1 / 0", [] { (void)(Variant(1) / Variant(0)); },
         [](const std::exception& e) { return dynamic_cast<const EZeroDivide*>(&e) != nullptr; },
         "Floating point division by zero"},
        {"0 / 0", [] { (void)(Variant(0) / Variant(0.0)); },
         [](const std::exception& e) { return dynamic_cast<const EInvalidOp*>(&e) != nullptr; },
         "Invalid floating point operation"},
        {"Int64 overflow", [] { (void)(Int64V(0x7FFFFFFFFFFFFFFFLL) + Variant(1)); },
         [](const std::exception& e) { return dynamic_cast<const EIntOverflow*>(&e) != nullptr; }, "Integer overflow"},
        {"index a scalar", [] { (void)Variant(5)[0]; },
         [](const std::exception& e) { return dynamic_cast<const EVariantNotAnArrayError*>(&e) != nullptr; },
         "Variant is not an array"},
        {"index below low bound", [=] { (void)arr.GetElement({0}); },
         [](const std::exception& e) { return dynamic_cast<const EVariantBadIndexError*>(&e) != nullptr; },
         "Variant or safe array index out of bounds"},
        {"index above high bound", [=] { (void)arr[3]; },
         [](const std::exception& e) { return dynamic_cast<const EVariantBadIndexError*>(&e) != nullptr; },
         "Variant or safe array index out of bounds"},
        {"wrong index count", [=] { (void)arr.GetElement({1, 1}); },
         [](const std::exception& e) { return dynamic_cast<const EVariantBadIndexError*>(&e) != nullptr; },
         "Variant or safe array index out of bounds"},
        {"bound of a missing dimension", [=] { (void)VarArrayHighBound(arr, 2); },
         [](const std::exception& e) { return dynamic_cast<const EVariantBadIndexError*>(&e) != nullptr; },
         "Variant or safe array index out of bounds"},
        {"odd bounds", [] { (void)VarArrayCreate({0}, varInteger); },
         [](const std::exception& e) { return dynamic_cast<const EVariantArrayCreateError*>(&e) != nullptr; },
         "Error creating variant or safe array"},
        {"high below low", [] { (void)VarArrayCreate({5, 2}, varInteger); },
         [](const std::exception& e) { return dynamic_cast<const EVariantArrayCreateError*>(&e) != nullptr; },
         "Error creating variant or safe array"},
    };
    for (const auto& c : cases) {
        try {
            c.op();
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.isClass(e)) << c.name << ": wrong class, " << e.what();
            // Compares the characters, not the two pointers.
            EXPECT_STREQ(e.what(), c.message) << c.name;
            // Whatever its specific class, the error must also derive from Exception, so that one
            // handler for that class catches all of these.
            EXPECT_TRUE(dynamic_cast<const Exception*>(&e) != nullptr) << c.name;
        }
    }
}

// Copying and moving one value over another, texts short and long over
// each other and over other types: the target holds the source's value, a
// moved source is left Empty, a copied one keeps its value.
TEST(VariantAssign, EveryPairOfKindsCopiesAndMoves)
{
    // Together with the one-letter text this makes short and long storage replace each other in
    // both directions.
    const String longText(100, 'x');
    // Six kinds give 36 pairs, a kind over itself included, and each pair is tried as a copy and
    // as a move: 72 assignments.
    const std::vector<Variant> values = {Variant("b"), Variant(longText), Variant(7), Variant::Null(),
                                         VarArrayOf({Variant(1), Variant("a")}), Variant(L"w")};
    for (size_t t = 0; t < values.size(); ++t)
        for (size_t s = 0; s < values.size(); ++s)
            for (bool move : {false, true}) {
                const String what = "kind " + std::to_string(s) + " over kind " + std::to_string(t) +
                                    (move ? " moved" : " copied");
                // Target and source are fresh copies, so the entries of values stay untouched as
                // the reference to compare with.
                Variant target = values[t];
                Variant source = values[s];
                if (move)
                    target = std::move(source);
                else
                    target = source;
                EXPECT_EQ(VarType(target), VarType(values[s])) << what;
                // An array is checked through the element at index 1, the text "a". Null has no
                // content beyond its type code, so the line above settles it.
                if (values[s].IsArray()) {
                    EXPECT_EQ(VarToStr(target[1]), "a") << what;
                } else if (!values[s].IsNull()) {
                    EXPECT_EQ(VarToStr(target), VarToStr(values[s])) << what;
                }
                if (move) {
                    // Stricter than the usual C++ promise for moved-from objects: the source must
                    // be Empty, not merely in some valid state.
                    EXPECT_TRUE(source.IsEmpty()) << what;
                } else {
                    EXPECT_EQ(VarType(source), VarType(values[s])) << what;
                }
            }
    // An element of an array over the array that holds it.
    Variant nested = VarArrayOf({Variant(longText)});
    // The right side refers to storage owned by the left side. The assignment has to secure the
    // element before it lets go of the array, or it would read released memory.
    nested = nested[0];
    EXPECT_EQ(VarToStr(nested), longText);
    Variant self("text");
    const Variant& alias = self;
    // Source and target are the same object, so clearing the target first would lose the text.
    self = alias;
    EXPECT_EQ(VarToStr(self), "text");
}

TEST(VariantArray, OneDimensionWithOwnBounds)
{
    // Bounds are given as low and high, both included: three elements, at indexes 1 to 3.
    Variant a = VarArrayCreate({1, 3}, varInteger);
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    // Elements of a typed array start as the zero of their type, not as Empty.
    ExpectVariant(a[1], varInteger, Variant(0), "fresh element");
    a.SetElement({2}, Variant("7")); // typed arrays convert on store
    ExpectVariant(a.GetElement({2}), varInteger, Variant(7), "converted element");
    // Assigning through operator[] writes into the array itself, not into a temporary.
    a[3] = Variant(9);
    Variant copy = a; // arrays copy as values
    copy[3] = Variant(10);
    // The change made through copy must not show here, so the two arrays cannot share their
    // elements.
    EXPECT_EQ(a[3].AsInteger(), 9);
    EXPECT_EQ(copy[3].AsInteger(), 10);

    Variant mixed = VarArrayOf({Variant(1), Variant("a"), Variant::Null()});
    EXPECT_EQ(VarType(mixed), varArray | varVariant);
    // VarArrayOf counts from 0, so three items have the high bound 2.
    EXPECT_EQ(VarArrayLowBound(mixed, 1), 0);
    EXPECT_EQ(VarArrayHighBound(mixed, 1), 2);
    EXPECT_EQ(VarType(mixed[0]), varInteger);
    EXPECT_EQ(VarType(mixed[1]), varString);
    EXPECT_TRUE(mixed[2].IsNull());
    // A scalar has no dimensions and gives 0; the call does not raise.
    EXPECT_EQ(VarArrayDimCount(Variant(5)), 0);
    // An empty list has low bound 0 and high bound -1, so a loop from low to high runs zero times.
    EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
}

TEST(VariantArray, TwoAndThreeDimensionsKeepEveryElement)
{
    // Each pair of numbers bounds one dimension: -1 to 1 and 5 to 6, six elements in all. A
    // negative low bound and one above zero show whether each index is shifted by its own low
    // bound.
    Variant a2 = VarArrayCreate({-1, 1, 5, 6}, varVariant);
    EXPECT_EQ(VarArrayDimCount(a2), 2);
    EXPECT_EQ(VarArrayLowBound(a2, 2), 5);
    EXPECT_EQ(VarArrayHighBound(a2, 2), 6);
    // The values -5, -4, 5, 6, 15 and 16 are all different, so two indexes that met in one slot
    // would show up in the second loop, which runs only after everything is stored.
    for (int i = -1; i <= 1; ++i)
        for (int j = 5; j <= 6; ++j)
            a2.SetElement({i, j}, Variant(i * 10 + j));
    for (int i = -1; i <= 1; ++i)
        for (int j = 5; j <= 6; ++j)
            EXPECT_EQ(a2.GetElement({i, j}).AsInteger(), i * 10 + j) << i << "," << j;
    // In an array of varVariant an element keeps the type it was stored with.
    EXPECT_TRUE(a2.GetElement({-1, 5}).VarType() == varInteger);

    Variant a3 = VarArrayCreate({1, 2, 0, 1, 10, 12}, varDouble);
    EXPECT_EQ(VarArrayDimCount(a3), 3);
    EXPECT_EQ(VarArrayLowBound(a3, 3), 10);
    EXPECT_EQ(VarArrayHighBound(a3, 3), 12);
    // Stores Integers, which the array converts to Double; the values differ for each of the 2 * 2
    // * 3 = 12 positions.
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = 10; k <= 12; ++k)
                a3.SetElement({i, j, k}, Variant(i * 100 + j * 10 + k));
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = 10; k <= 12; ++k) {
                Variant e = a3.GetElement({i, j, k});
                EXPECT_EQ(VarType(e), varDouble);
                EXPECT_EQ(e.AsDouble(), i * 100 + j * 10 + k) << i << "," << j << "," << k;
            }
    // Each index is checked against its own dimension. If only the flattened offset were checked,
    // one of these two would land on some other element, whichever dimension is stored first.
    EXPECT_THROW(a3.GetElement({3, 0, 10}), EVariantBadIndexError);
    EXPECT_THROW(a3.GetElement({1, 0, 13}), EVariantBadIndexError);
}

TEST(VariantArray, RedimChangesTheLastDimension)
{
    Variant a = VarArrayCreate({1, 3}, varInteger);
    for (int i = 1; i <= 3; ++i)
        a[i] = Variant(i);
    // The argument is the new high bound, not a count: 1 to 3 becomes 1 to 5, and what was stored
    // stays at its index.
    VarArrayRedim(a, 5);
    EXPECT_EQ(VarArrayHighBound(a, 1), 5);
    EXPECT_EQ(a[3].AsInteger(), 3);
    ExpectVariant(a[5], varInteger, Variant(0), "grown element");
    VarArrayRedim(a, 1);
    EXPECT_EQ(a[1].AsInteger(), 1);
    // Index 2 existed before the shrink, so this shows that the bounds really moved.
    EXPECT_THROW(a[2], EVariantBadIndexError);
    // A high bound one below the low bound of 1 is accepted here and leaves no elements.
    VarArrayRedim(a, 0); // empty, then grown again
    VarArrayRedim(a, 2);
    // The 2 stored earlier must not come back: elements gained by growing start at zero again.
    EXPECT_EQ(a[2].AsInteger(), 0);

    Variant m = VarArrayCreate({0, 1, 0, 1}, varVariant);
    // Stores 0, 1, 2 and 3, one distinct value for each position.
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j)
            m.SetElement({i, j}, Variant(i * 2 + j));
    // Only the last dimension grows, from 0 to 1 into 0 to 2; the bounds of the first stay as they
    // were.
    VarArrayRedim(m, 2);
    EXPECT_EQ(VarArrayHighBound(m, 1), 1);
    EXPECT_EQ(VarArrayHighBound(m, 2), 2);
    // A longer last dimension can move elements in memory, so each is looked up again by its
    // indexes.
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j)
            EXPECT_EQ(m.GetElement({i, j}).AsInteger(), i * 2 + j);
    // New elements of a varVariant array are Empty, whereas the Integer array above was filled
    // with 0.
    EXPECT_TRUE(m.GetElement({1, 2}).IsEmpty());
    Variant scalar(1);
    EXPECT_THROW(VarArrayRedim(scalar, 3), EVariantNotAnArrayError);
}

// FindElement reaches the element operator[] would, in place, and gives
// nullptr wherever operator[] raises.
TEST(VariantArray, FindElementIsTheElementOrNone)
{
    Variant a = VarArrayCreate({-2, 1}, varVariant);
    for (int i = -2; i <= 1; ++i) {
        // Comparing addresses proves that the pointer leads into the array and not to a copy.
        // ASSERT ends the test on a mismatch, before the next line could write through a null
        // pointer.
        ASSERT_EQ(a.FindElement(i), &a[i]) << i;
        *a.FindElement(i) = Variant(i * 3);
    }
    // Read back by another road, GetElement, to show that the writes through the pointer reached
    // the array: -2 * 3 = -6.
    EXPECT_EQ(a.GetElement({-2}).AsInteger(), -6);
    EXPECT_EQ(a.GetElement({1}).AsInteger(), 3);
    Variant scalar(5);
    Variant square = VarArrayCreate({0, 1, 0, 1}, varVariant);
    // Lowers the high bound from 1 to 0, so index 1, which was found a moment ago, has to give
    // nullptr.
    VarArrayRedim(a, 0);
    // INT_MIN tries the range check at the edge of int, where a careless subtraction could wrap
    // around. An array of two dimensions has no element for a single index, and a scalar has none
    // at all.
    const struct {
        Variant* value;
        int index;
        const char* what;
    } none[] = {
        {&a, -3, "below the low bound"},
        {&a, 1, "above the high bound after a redim"},
        {&a, INT_MIN, "the lowest integer"},
        {&square, 0, "two dimensions"},
        {&scalar, 0, "a scalar"},
    };
    for (const auto& c : none)
        EXPECT_EQ(c.value->FindElement(c.index), nullptr) << c.what;
    // Index 0 is the new high bound and must still be found, so the shrink cut off no more than it
    // should.
    EXPECT_NE(a.FindElement(0), nullptr);
}

// An address above 4 GiB with its top bit set: a truncation or a pass through
// a Double would lose it. It is never dereferenced.
TEST(VariantObject, SixtyFourBitAddressSurvivesEveryIntegerRoad)
{
    THighObject* real = new THighObject;
    // The rest proves something only if this holds: an address below 4 GiB would survive a cut to
    // 32 bits unnoticed.
    ASSERT_TRUE(IsAboveFourGiB(real));
    // nil takes the same roads and has to come back as nil, without being refused as an invalid
    // reference.
    TObject* const objects[] = {real, nullptr};
    for (TObject* obj : objects) {
        const Variant v = Variant::FromObject(obj);
        // An object has no type code of its own; its address travels as an Int64.
        EXPECT_EQ(VarType(v), varInt64);
        EXPECT_EQ(v.AsObject(), obj) << "direct";
        EXPECT_EQ(Variant(v.AsInt64()).AsObject(), obj) << "AsInt64 and back";
        EXPECT_EQ(VarAsType(v, varInt64).AsObject(), obj) << "VarAsType Int64";
        // With the top bit set the Int64 is negative, so the conversion to UInt64 has to keep the
        // bits and not report an overflow.
        EXPECT_EQ(VarAsType(v, varUInt64).AsObject(), obj) << "VarAsType UInt64";
        EXPECT_EQ(VarAsType(VarAsType(v, varUInt64), varInt64).AsObject(), obj) << "UInt64 and back";
        // The text must carry every digit; a detour through a floating-point format would round
        // the low ones away.
        EXPECT_EQ(VarAsType(VarAsType(v, varString), varInt64).AsObject(), obj) << "through its text";
        EXPECT_EQ(VarAsType(v, varVariant).AsObject(), obj) << "VarAsType Variant";

        Variant list = VarArrayOf({Variant(1), v});
        EXPECT_EQ(list[1].AsObject(), obj) << "VarArrayOf";
        Variant copied = list; // deep copy of the array
        EXPECT_EQ(copied.GetElement({1}).AsObject(), obj) << "copied array";
        // A typed array stores the bare number, and AsObject must still find the object from it.
        Variant typed = VarArrayCreate({0, 0}, varInt64);
        typed.SetElement({0}, v);
        EXPECT_EQ(typed.GetElement({0}).AsObject(), obj) << "Int64 array";
        Variant anyArr = VarArrayCreate({5, 5}, varVariant);
        anyArr[5] = v;
        EXPECT_EQ(anyArr[5].AsObject(), obj) << "Variant array";
        EXPECT_TRUE(v == Variant::FromObject(obj));
    }
    // An object is no 32-bit number, wherever it lives.
    TObject low;
    const TObject* const both[] = {real, &low};
    for (const TObject* obj : both) {
        const Variant v = Variant::FromObject(obj);
        // The refusal is a type cast error, not the overflow error a large plain Int64 gives. It
        // therefore depends on the value being an object, not on whether the address happens to
        // fit.
        EXPECT_THROW(v.AsInteger(), EVariantTypeCastError);
        EXPECT_THROW(VarAsType(v, varInteger), EVariantTypeCastError);
        EXPECT_THROW(VarAsType(v, varLongWord), EVariantTypeCastError);
        Variant ints = VarArrayCreate({0, 0}, varInteger);
        EXPECT_THROW(ints.SetElement({0}, v), EVariantTypeCastError);
    }
    // nil travels as the integer 0, as scripts write it.
    EXPECT_EQ(Variant(0).AsObject(), nullptr);
    // Null also reads as nil here, although AsInteger on Null raises.
    EXPECT_EQ(Variant::Null().AsObject(), nullptr);
    // A Double is not taken as an address at all.
    EXPECT_THROW(Variant(1.5).AsObject(), EVariantTypeCastError);
    // Freed last, because AsObject accepts only the address of an object that is still alive.
    real->Free();
}

// Values that are not the address of a live object never pass as one.
TEST(VariantObject, NoLiveObjectRaises)
{
    THighObject* gone = new THighObject;
    // Created before the first object is freed, so it cannot be given the same address; otherwise
    // the "freed object" row would name a live one.
    THighObject* live = new THighObject;
    // The number has to be taken while the object still exists.
    const Int64 goneAt = Variant::FromObject(gone).AsInt64();
    gone->Free();
    const Int64 liveAt = Variant::FromObject(live).AsInt64();
    // Two rows come close to a live object without being its address: 8 bytes past the start, and
    // the lower 32 bits alone. Neither may be rounded or completed to the object.
    struct Case {
        const char* what;
        Variant value;
    } cases[] = {
        {"a small number", Variant(12345)},
        {"a freed object", Variant(goneAt)},
        {"inside a live object", Variant(liveAt + 8)},
        {"the low half of a live object's address", Variant(liveAt & 0xFFFFFFFF)},
        {"all bits set", Variant(-1)},
    };
    for (const Case& c : cases) {
        try {
            c.value.AsObject();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInvalidCast& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. What follows the $ is not compared, since it depends on addresses that change
            // from run to run.
            EXPECT_EQ(String(e.Message).rfind("Invalid object reference: $", 0), 0u) << c.what << ": " << e.Message;
        }
    }
    live->Free();
}

// Number <-> text conversions follow whichever locale runs the tests.
class VariantLocaleTest : public ::testing::Test {
protected:
    // Num("1", "5") is "1.5" or "1,5", depending on the separator in force.
    static String Num(const char* whole, const char* fraction)
    {
        return String(whole) + FormatSettings.DecimalSeparator + fraction;
    }
    // Whatever the current separator is, this returns a different character, so a text built with
    // it is not a number in this locale.
    static char OtherSeparator() { return FormatSettings.DecimalSeparator == ',' ? '.' : ','; }
};

TEST_F(VariantLocaleTest, TextAndNumbersMixThroughTheDecimalSeparator)
{
    ExpectVariant(Variant(Num("1", "5")) + Variant(1), varDouble, Variant(2.5), "text + number");
    // Unlike +, which joins two texts, * converts both to Double: 1.5 * 2.0 = 3.0.
    ExpectVariant(Variant(Num("1", "5")) * Variant(Num("2", "0")), varDouble, Variant(3.0), "text * text");
    EXPECT_EQ(Variant(2.5).AsString(), Num("2", "5"));
    // Single cannot hold 0.1 exactly, and widened to Double it shows extra digits, about
    // 0.10000000149. The text has to be made with the precision of a Single.
    EXPECT_EQ(VarAsType(Variant(0.1), varSingle).AsString(), Num("0", "1"));
    EXPECT_EQ(Curr(3.25).AsString(), Num("3", "25"));
    // 3.25 is 32500 ten-thousandths.
    EXPECT_EQ(VarAsType(Variant(Num("3", "25")), varCurrency).AsCurrency().Raw(), 32500);
    EXPECT_EQ(Variant(Num("2", "5")).AsInteger(), 2); // rounds half to even
    EXPECT_TRUE(Variant(Num("2", "5")) > Variant(2));
    EXPECT_EQ(VarToStr(Variant(Num("1", "5")) + Variant(1)), Num("2", "5"));

    // The wrong separator must raise; reading the text as 1 or as 15 would change the value
    // silently.
    String foreign = String("1") + OtherSeparator() + "5";
    try {
        (void)(Variant(foreign) + Variant(1));
        ADD_FAILURE() << foreign << " was read as a number";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Double)");
    }
}

TEST_F(VariantLocaleTest, DatesUseTheShortDateFormat)
{
    TDateTime d = EncodeDate(2024, 3, 5);
    Variant v = Variant::FromDate(d);
    String text = v.AsString();
    // Only the year and the separator are looked for, because the order of day and month depends
    // on the locale.
    EXPECT_NE(text.find("2024"), String::npos) << text;
    EXPECT_NE(text.find(FormatSettings.DateSeparator), String::npos) << text;
    // Text made and read with the same format gives the same date. Swapping day and month would
    // turn 5 March into 3 May and fail here.
    EXPECT_EQ(VarAsType(Variant(text), varDate).AsDate(), d);
    // Text against a date is compared as a date, so either side may be the text.
    EXPECT_TRUE(Variant(text) == v);
    EXPECT_TRUE(Variant::FromDate(d + 1) > Variant(text));
}

namespace {

// The least IDispatch that counts its references.
class CountingDispatch : public IDispatch {
public:
    // Starts at 1 for the reference held by the test itself.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        // COM requires the out pointer to be null whenever the interface is refused, hence the
        // assignment before it.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts and never deletes: the object is a local of the test, which reads refs after the
    // variants are gone.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

Variant ThroughOle(const Variant& v)
{
    // The record is passed on uninitialised, so ToOleVariant has to fill it without clearing or
    // reading what was in it.
    VARIANT ole;
    v.ToOleVariant(&ole);
    Variant back = Variant::FromOleVariant(&ole);
    // Frees what the record owns before the result is used, so FromOleVariant must have made its
    // own copy of a text or array and taken its own reference to an interface.
    VariantClear(&ole);
    return back;
}

} // namespace

TEST(VariantDispatch, CopiesCountTheirReferences)
{
    // The inner block makes the variants die before the final count is read.
    CountingDispatch disp;
    {
        Variant v = Variant::FromDispatch(&disp);
        EXPECT_EQ(VarType(v), varDispatch);
        EXPECT_EQ(v.AsDispatch(), static_cast<void*>(&disp));
        // One reference belongs to the test and one to v.
        EXPECT_EQ(disp.refs, 2u);
        Variant copy = v;
        Variant list = VarArrayOf({v, Variant(1)});
        // copy and the array element add one each; temporaries made while the list was built must
        // have given theirs back.
        EXPECT_EQ(disp.refs, 4u);
        Variant moved = std::move(copy);
        // A move hands the reference over without counting: moved holds it and copy is Empty.
        EXPECT_EQ(disp.refs, 4u);
        list = Variant();
        // Overwriting the array releases its element, which leaves the test, v and moved.
        EXPECT_EQ(disp.refs, 3u);
        EXPECT_EQ(ThroughOle(v).AsDispatch(), static_cast<void*>(&disp));
        // The trip through the record takes references on the way, and all of them are gone once
        // the temporary result is destroyed.
        EXPECT_EQ(disp.refs, 3u);
        EXPECT_THROW((void)(v + Variant(1)), EVariantInvalidOpError);
    }
    // Back to the starting value: one more would mean a leak, one less a double release.
    EXPECT_EQ(disp.refs, 1u);
    // A null interface counts as clear, like Empty.
    EXPECT_TRUE(VarIsClear(Variant::FromDispatch(nullptr)));
}

TEST(VariantOle, ValuesSurviveTheVariantRecord)
{
    // The values sit where a wrong width or sign would show: -300 needs a signed 16-bit field, 200
    // exceeds a signed byte and 4000000000 a signed 32-bit number. 12.3456 uses all four decimals
    // of Currency, and 45000.5 has a time of day besides the date. The two long hexadecimal values
    // would lose low bits in a Double.
    const Variant cases[] = {
        Variant(),
        Variant::Null(),
        Variant(-5),
        Variant::FromInteger(-300, varSmallint),
        Variant::FromInteger(200, varByte),
        Variant(4000000000u),
        Variant(2.5),
        VarAsType(Variant(0.25), varSingle),
        Variant(Currency(12.3456)),
        Variant::FromDate(45000.5),
        Variant(true),
        Variant("Привет"),
        Variant(L"wide"),
        Variant(0xFFFF800012345678ll),
        Variant(0xFFFFFFFFFFFFFFFFull),
    };
    for (const Variant& v : cases) {
        Variant back = ThroughOle(v);
        // 8-bit text travels as a BSTR and comes back wide.
        TVarType want = VarType(v) == varString ? varOleStr : VarType(v);
        EXPECT_EQ(VarType(back), want) << VarTypeAsText(VarType(v));
        // For Null the type code says everything, so no value is compared.
        if (!v.IsNull()) {
            EXPECT_TRUE(back == v) << VarTypeAsText(VarType(v)) << ": " << VarToStr(back);
        }
    }
    THighObject* high = new THighObject;
    // The object must stay alive until AsObject has looked it up, so it is freed afterwards.
    EXPECT_EQ(ThroughOle(Variant::FromObject(high)).AsObject(), high);
    high->Free();

    // The dimensions differ in length, 3 against 2, and in their low bounds, so bounds exchanged
    // on the way would be noticed.
    Variant grid = VarArrayCreate({1, 3, -2, -1}, varInteger);
    // Each position gets its own value, for example 1 * 10 + 2 = 12 at {1, -2} and 11 at {1, -1},
    // so exchanged elements show as well.
    for (int i = 1; i <= 3; ++i)
        for (int j = -2; j <= -1; ++j)
            grid.SetElement({i, j}, Variant(i * 10 - j));
    Variant back = ThroughOle(grid);
    // Stops here on a mismatch, because asking for the bounds of a missing second dimension
    // raises.
    ASSERT_EQ(VarArrayDimCount(back), 2);
    EXPECT_EQ(VarArrayLowBound(back, 1), 1);
    EXPECT_EQ(VarArrayHighBound(back, 1), 3);
    EXPECT_EQ(VarArrayLowBound(back, 2), -2);
    EXPECT_EQ(VarArrayHighBound(back, 2), -1);
    for (int i = 1; i <= 3; ++i)
        for (int j = -2; j <= -1; ++j)
            EXPECT_EQ(back.GetElement({i, j}).AsInteger(), i * 10 - j) << i << "," << j;
}
