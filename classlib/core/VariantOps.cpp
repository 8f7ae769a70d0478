// Variant arithmetic, logic and comparison with the class library's rules:
// - Null propagates through every arithmetic and logical operation.
// - Empty acts as 0 with numbers and as "" with strings.
// - String + string concatenates; any other operation (or a string mixed
//   with a number) reads the string as a Double through the locale.
// - Integer kinds widen: the 32-bit result becomes Int64 rather than wrap;
//   Int64 beats Integer, Double beats integers, Currency with integers stays
//   Currency, Date +/- number stays Date, "/" always gives a Double.
// - Boolean counts as -1/0 in arithmetic; and/or/xor/not on two Booleans are
//   logical, on anything else bitwise.
#include <cmath>
#include <limits>

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Variant.h"
#include "classlib/core/VariantInternal.h"
#include "classlib/core/WinApi.h"

namespace {

enum class Kind { Int, Int64, Single, Double, Currency, Date };

bool IsText(TVarType t) { return t == varString || t == varOleStr; }

bool Is64(TVarType t) { return t == varInt64 || t == varUInt64; }

// Operands that no arithmetic accepts: arrays, COM references, error codes.
void CheckOperand(const Variant& v)
{
    TVarType t = v.VarType();
    if (v.IsArray() || t == varDispatch || t == varUnknown || t == varError)
        VarInvalidOp();
}

Kind KindOf(TVarType t)
{
    switch (t) {
    case varInt64: case varUInt64: return Kind::Int64;
    case varSingle: return Kind::Single;
    case varDouble: case varString: case varOleStr: return Kind::Double;
    case varCurrency: return Kind::Currency;
    case varDate: return Kind::Date;
    default: return Kind::Int; // Empty, Boolean and the narrow integers
    }
}

Variant IntResult(Int64 value, bool wide)
{
    if (!wide && value >= std::numeric_limits<Integer>::min() && value <= std::numeric_limits<Integer>::max())
        return Variant(static_cast<int>(value));
    return Variant(static_cast<long long>(value));
}

Variant SingleResult(double d) { return VarAsType(Variant(d), varSingle); }

enum class Arith { Add, Sub, Mul };

Variant Arithmetic(const Variant& a, const Variant& b, Arith op)
{
    CheckOperand(a);
    CheckOperand(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    TVarType ta = a.VarType(), tb = b.VarType();
    if (op == Arith::Add && (IsText(ta) || ta == varEmpty) && (IsText(tb) || tb == varEmpty) &&
        (IsText(ta) || IsText(tb))) {
        if (ta == varOleStr || tb == varOleStr)
            return Variant(a.AsWideString() + b.AsWideString());
        return Variant(a.AsString() + b.AsString());
    }
    Kind ka = KindOf(ta), kb = KindOf(tb);

    if (ka == Kind::Date || kb == Kind::Date) {
        double x = a.AsDouble(), y = b.AsDouble();
        switch (op) {
        case Arith::Add: return Variant::FromDate(x + y);
        case Arith::Sub:
            // The distance between two dates is a number of days.
            if (ka == Kind::Date && kb == Kind::Date)
                return Variant(x - y);
            return Variant::FromDate(x - y);
        case Arith::Mul: return Variant(x * y);
        }
    }
    if (ka == Kind::Double || kb == Kind::Double || ((ka == Kind::Single || kb == Kind::Single) &&
                                                     (ka == Kind::Currency || kb == Kind::Currency))) {
        double x = a.AsDouble(), y = b.AsDouble();
        return Variant(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y);
    }
    if (ka == Kind::Currency || kb == Kind::Currency) {
        Currency x = a.AsCurrency(), y = b.AsCurrency();
        return Variant(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y);
    }
    if (ka == Kind::Single || kb == Kind::Single) {
        double x = a.AsDouble(), y = b.AsDouble();
        double r = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
        // Single with a 32/64-bit integer needs more precision than a Single.
        bool narrow = (ka == Kind::Single || ta == varSmallint || ta == varShortInt || ta == varByte ||
                       ta == varWord || ta == varBoolean || ta == varEmpty) &&
                      (kb == Kind::Single || tb == varSmallint || tb == varShortInt || tb == varByte ||
                       tb == varWord || tb == varBoolean || tb == varEmpty);
        return narrow ? SingleResult(r) : Variant(r);
    }
    Int64 x = a.AsInt64(), y = b.AsInt64(), r;
    bool overflow = op == Arith::Add   ? __builtin_add_overflow(x, y, &r)
                    : op == Arith::Sub ? __builtin_sub_overflow(x, y, &r)
                                       : __builtin_mul_overflow(x, y, &r);
    if (overflow)
        throw EIntOverflow(SysConst::SIntOverflow);
    return IntResult(r, ka == Kind::Int64 || kb == Kind::Int64);
}

// Integer operands of div, mod, shl, shr and bitwise logic.
Int64 IntOperand(const Variant& v)
{
    return VarIsIntegerType(v.VarType()) ? v.AsInt64() : VarToInt64For(v, varInteger);
}

bool LogicalPair(const Variant& a, const Variant& b)
{
    TVarType ta = a.VarType(), tb = b.VarType();
    return (ta == varBoolean && (tb == varBoolean || IsText(tb))) || (tb == varBoolean && IsText(ta));
}

enum class Logic { And, Or, Xor };

Variant Logical(const Variant& a, const Variant& b, Logic op)
{
    CheckOperand(a);
    CheckOperand(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (LogicalPair(a, b)) {
        bool x = a.AsBoolean(), y = b.AsBoolean();
        return Variant(op == Logic::And ? x && y : op == Logic::Or ? x || y : x != y);
    }
    Int64 x = IntOperand(a), y = IntOperand(b);
    Int64 r = op == Logic::And ? (x & y) : op == Logic::Or ? (x | y) : (x ^ y);
    bool wide = Is64(a.VarType()) || Is64(b.VarType());
    return wide ? Variant(static_cast<long long>(r)) : Variant(static_cast<int>(static_cast<Integer>(r)));
}

} // namespace

Variant operator+(const Variant& a, const Variant& b) { return Arithmetic(a, b, Arith::Add); }
Variant operator-(const Variant& a, const Variant& b) { return Arithmetic(a, b, Arith::Sub); }
Variant operator*(const Variant& a, const Variant& b) { return Arithmetic(a, b, Arith::Mul); }

Variant operator/(const Variant& a, const Variant& b)
{
    CheckOperand(a);
    CheckOperand(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    double x = a.AsDouble(), y = b.AsDouble();
    if (y == 0) {
        if (x == 0 || std::isnan(x))
            throw EInvalidOp(SysConst::SInvalidOp);
        throw EZeroDivide(SysConst::SZeroDivide);
    }
    return Variant(x / y);
}

Variant operator-(const Variant& a)
{
    CheckOperand(a);
    switch (a.VarType()) {
    case varNull: return Variant::Null();
    case varEmpty: return Variant(0);
    case varSingle: return SingleResult(-a.AsDouble());
    case varDouble: case varString: case varOleStr: return Variant(-a.AsDouble());
    case varDate: return Variant::FromDate(-a.AsDouble());
    case varCurrency: return Variant(-a.AsCurrency());
    default: {
        Int64 x = a.AsInt64();
        if (x == std::numeric_limits<Int64>::min())
            throw EIntOverflow(SysConst::SIntOverflow);
        return IntResult(-x, Is64(a.VarType()));
    }
    }
}

Variant VarDiv(const Variant& a, const Variant& b)
{
    CheckOperand(a);
    CheckOperand(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    Int64 x = IntOperand(a), y = IntOperand(b);
    if (y == 0)
        throw EDivByZero(SysConst::SDivByZero);
    if (x == std::numeric_limits<Int64>::min() && y == -1)
        throw EIntOverflow(SysConst::SIntOverflow);
    return IntResult(x / y, Is64(a.VarType()) || Is64(b.VarType()));
}

Variant VarMod(const Variant& a, const Variant& b)
{
    CheckOperand(a);
    CheckOperand(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    Int64 x = IntOperand(a), y = IntOperand(b);
    if (y == 0)
        throw EDivByZero(SysConst::SDivByZero);
    if (y == -1)
        return IntResult(0, Is64(a.VarType()) || Is64(b.VarType()));
    return IntResult(x % y, Is64(a.VarType()) || Is64(b.VarType()));
}

// Shifts work on the left operand's width, the count taken modulo that
// width as the processor's shift instructions do.
static Variant Shift(const Variant& a, const Variant& b, bool left)
{
    CheckOperand(a);
    CheckOperand(b);
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    Int64 x = IntOperand(a), n = IntOperand(b);
    if (Is64(a.VarType())) {
        UInt64 u = static_cast<UInt64>(x);
        unsigned c = static_cast<unsigned>(n) & 63;
        return Variant(static_cast<long long>(left ? u << c : u >> c));
    }
    std::uint32_t u = static_cast<std::uint32_t>(x);
    unsigned c = static_cast<unsigned>(n) & 31;
    return Variant(static_cast<int>(static_cast<Integer>(left ? u << c : u >> c)));
}

Variant VarShl(const Variant& a, const Variant& b) { return Shift(a, b, true); }
Variant VarShr(const Variant& a, const Variant& b) { return Shift(a, b, false); }

Variant VarAnd(const Variant& a, const Variant& b) { return Logical(a, b, Logic::And); }
Variant VarOr(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Or); }
Variant VarXor(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Xor); }

Variant VarNot(const Variant& a)
{
    CheckOperand(a);
    TVarType t = a.VarType();
    if (t == varNull)
        return Variant::Null();
    if (t == varBoolean)
        return Variant(!a.AsBoolean());
    if (IsText(t)) {
        // "True"/"False" negate logically; numeric text bitwise.
        Int64 i;
        if (!VarTextToInt64(a.AsString(), i))
            return Variant(!a.AsBoolean());
        return Variant(static_cast<int>(~static_cast<Integer>(i)));
    }
    Int64 x = IntOperand(a);
    return Is64(t) ? Variant(static_cast<long long>(~x)) : Variant(static_cast<int>(~static_cast<Integer>(x)));
}

// Comparison ----------------------------------------------------------------------
//
// Null is equal to Null only. Any other comparison with Null is vrNotEqual:
// "=" is false, "<>" true, and every ordering comparison false, so a Null
// never passes a range test. Strings compare by the user's locale (case
// sensitive), a string against a number numerically.

namespace {

template <class T>
TVariantRelationship Rel(T x, T y)
{
    return x < y ? vrLessThan : y < x ? vrGreaterThan : vrEqual;
}

TVariantRelationship CompareTexts(const Variant& a, const Variant& b)
{
    if (a.VarType() == varOleStr || b.VarType() == varOleStr) {
        WideString x = a.AsWideString(), y = b.AsWideString();
        if (x == y)
            return vrEqual;
        int c = WideCompareStr(x, y);
        return c != 0 ? (c < 0 ? vrLessThan : vrGreaterThan) : Rel(x, y);
    }
    String x = a.AsString(), y = b.AsString();
    if (x == y)
        return vrEqual;
    int c = AnsiCompareStr(x, y);
    // The collation may call different texts equal; fall back to bytes.
    return c != 0 ? (c < 0 ? vrLessThan : vrGreaterThan) : (CompareStr(x, y) < 0 ? vrLessThan : vrGreaterThan);
}

} // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b)
{
    CheckOperand(a);
    CheckOperand(b);
    TVarType ta = a.VarType(), tb = b.VarType();
    if (ta == varNull || tb == varNull)
        return ta == tb ? vrEqual : vrNotEqual;
    if ((IsText(ta) || ta == varEmpty) && (IsText(tb) || tb == varEmpty))
        return CompareTexts(a, b);
    // A Boolean meets "True"/"False" text as a Boolean, a date meets date
    // text as a date: the text is read in the other operand's terms.
    if ((ta == varBoolean && (tb == varBoolean || IsText(tb))) || (tb == varBoolean && IsText(ta)))
        return Rel(a.AsBoolean() ? 1 : 0, b.AsBoolean() ? 1 : 0);
    if ((ta == varDate && IsText(tb)) || (tb == varDate && IsText(ta)))
        return Rel(a.AsDate(), b.AsDate());
    if (ta == varUInt64 && tb == varUInt64)
        return Rel(a.AsUInt64(), b.AsUInt64());
    Kind ka = KindOf(ta), kb = KindOf(tb);
    // Integers (and integer text against an integer) compare exactly.
    bool intA = ka == Kind::Int || ka == Kind::Int64, intB = kb == Kind::Int || kb == Kind::Int64;
    Int64 ix, iy;
    if (intA && intB)
        return Rel(a.AsInt64(), b.AsInt64());
    if (intA && IsText(tb) && TryStrToInt64(b.AsString(), iy))
        return Rel(a.AsInt64(), iy);
    if (intB && IsText(ta) && TryStrToInt64(a.AsString(), ix))
        return Rel(ix, b.AsInt64());
    if ((ka == Kind::Currency || intA) && (kb == Kind::Currency || intB))
        return Rel(a.AsCurrency().Raw(), b.AsCurrency().Raw());
    return Rel(a.AsDouble(), b.AsDouble());
}

bool operator==(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
bool operator!=(const Variant& a, const Variant& b) { return VarCompareValue(a, b) != vrEqual; }
bool operator<(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrLessThan; }
bool operator>(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrGreaterThan; }

bool operator<=(const Variant& a, const Variant& b)
{
    TVariantRelationship r = VarCompareValue(a, b);
    return r == vrLessThan || r == vrEqual;
}

bool operator>=(const Variant& a, const Variant& b)
{
    TVariantRelationship r = VarCompareValue(a, b);
    return r == vrGreaterThan || r == vrEqual;
}
