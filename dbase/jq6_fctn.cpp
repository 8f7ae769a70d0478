// The function library and the constants TRUE, FALSE and PI of dBase
// expressions, and the start-up that fills the global registries with them.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "classlib/core/Rounding.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sql.h"

namespace {

constexpr double PiValue = 3.1415926535897932385;

[[noreturn]] void Raise(const String& message) { throw EPelmiraExpression(message); }

// A null or empty value counts as 0, so a blank field takes part in arithmetic instead of going
// through the conversion.
double NumberOf(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : v.AsDouble(); }
String TextOf(const Variant& v) { return v.IsNull() || v.IsEmpty() ? String() : VarToStr(v); }

// Truncated towards zero and held inside the 32-bit range.
int IntOf(double x)
{
    // NaN answers false to both limit checks below and would reach the cast, where converting it
    // to int is undefined.
    if (std::isnan(x))
        return 0;
    x = std::trunc(x);
    // The limits are compared as doubles before the cast, because casting a double outside the int
    // range is undefined. So 1E12 gives INT_MAX, and -2.9 gives -2.
    if (x <= INT_MIN)
        return INT_MIN;
    if (x >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(x);
}

// Halves to the even neighbour, held inside the 32-bit range.
int RoundedIntOf(double x) { return IntOf(RoundHalfEven(x)); }

// A day number the date converter can take; the blank date and days of 0 or less are no date.
Integer JulianOf(double day)
{
    day = std::trunc(day);
    // The fraction of a day is dropped first: 2459000.75 becomes 2459000, while 0.5 becomes 0 and
    // so no date. NaN fails the first comparison and also gives 0.
    return day > 0 && day <= INT_MAX ? static_cast<Integer>(day) : 0;
}

// A required argument: a missing one is refused like one of the wrong type.
Byte Required(TjqExpFunction* node, int index, Variant& value, Byte type)
{
    // The type the argument turned out to have comes back from ArgumentValue, with jqtEmpty
    // standing for a missing one. A caller that asks for jqtAny accepts a missing argument; for
    // another type it raises, and the message counts arguments from 1.
    Byte actual = node->ArgumentValue(index, value, type);
    if (actual == jqtEmpty && type != jqtAny)
        Raise(Format(jq6_cnst::SArgumentNeeded, ExpTypeName(type), index + 1, node->Function->Name()));
    return actual;
}

// Arguments are counted from 0 here. A missing argument raises in Required, but one that is
// present and null goes through NumberOf and comes back as 0.
double NumberArg(TjqExpFunction* node, int index)
{
    Variant v;
    Required(node, index, v, jqtNumber);
    return NumberOf(v);
}

String TextArg(TjqExpFunction* node, int index)
{
    Variant v;
    Required(node, index, v, jqtText);
    return TextOf(v);
}

double DateArg(TjqExpFunction* node, int index)
{
    Variant v;
    Required(node, index, v, jqtDate);
    return NumberOf(v);
}

// An optional argument that counts only when it is a number.
bool OptionalNumber(TjqExpFunction* node, int index, double& number)
{
    Variant v;
    // On a false answer number keeps what the caller put there. FV, STRTRAN and others rely on
    // this to set their defaults beforehand, and some of them ignore the answer altogether.
    if (!IsNumericType(node->ArgumentValue(index, v, jqtAny)))
        return false;
    number = NumberOf(v);
    return true;
}

// A text of length characters a function is about to build: refused past
// its expression's bound before it is made.
void CheckBuilt(TjqExpFunction* node, Int64 length)
{
    // The bound belongs to the handler, so a node without one builds its text unchecked. Call this
    // before allocating: a length such as 2000000000 in an expression must be refused before the
    // memory is taken.
    if (node->Handler)
        node->Handler->CheckTextLength(length);
}

// Value and type have to be set together, since the caller reads the variant by the type reported
// with it.
void Answer(Variant& value, Byte& type, double number)
{
    value = number;
    type = jqtNumber;
}

void Answer(Variant& value, Byte& type, const String& text)
{
    value = text;
    type = jqtText;
}

// It has a name of its own because a bool passed to Answer would convert to double and be reported
// as a number.
void AnswerBoolean(Variant& value, Byte& type, bool b)
{
    value = b;
    type = jqtBoolean;
}

// Position of the k-th occurrence of s in t, each search starting one past
// the previous find; fewer occurrences give the last one found.
double OccurrenceOf(const String& s, const String& t, int k)
{
    // An empty s would be found at every position, so it is answered with 0, the same as not
    // found.
    if (s.empty() || k < 1)
        return 0;
    std::size_t from = 0;
    double last = 0;
    for (int found = 0; found < k; ++found) {
        std::size_t p = t.find(s, from);
        if (p == String::npos)
            break;
        last = static_cast<double>(p + 1);
        // Moving on by one character rather than by the length of s lets finds overlap: "AA" in
        // "AAAA" is met at 1, 2 and 3, so k = 2 gives 2 and k = 9 gives 3.
        from = p + 1;
    }
    return last;
}

int OccurrenceArg(TjqExpFunction* node)
{
    double k = 1;
    return OptionalNumber(node, 2, k) ? IntOf(k) : 1;
}

// The apostrophe and the digits are not in the list, so PROPER turns "O'NEIL" into "O'neil" and
// "2ND" into "2nd". The loop ends at the terminator, so a zero byte is no separator either.
bool IsProperSeparator(unsigned char c)
{
    static const char Separators[] = " !\"#$%&()*+,-./:;<=>?@[\\]^_{|}~\x7F";
    for (const char* p = Separators; *p; ++p)
        if (static_cast<unsigned char>(*p) == c)
            return true;
    return false;
}

// Value of an annuity's growth check shared by FV and PV.
[[noreturn]] void RaiseInvalidArgument(const char* routine)
{
    throw EInvalidOp(Format("Invalid argument to %s", routine));
}

// The fifth argument of both FV and PV, 0 when missing: 1 puts the payments at the start of each
// period, which earns them one more period's interest. It is truncated before the range check, so
// 1.9 passes as 1.
int PaymentTimeArg(TjqExpFunction* node)
{
    double t = 0;
    int paymentTime = OptionalNumber(node, 4, t) ? IntOf(t) : 0;
    if (paymentTime > 1 || paymentTime < -1)
        Raise(Format(jq6_cnst::SArgumentMustBe, "FV PaymentTime", "0 or 1"));
    return paymentTime;
}

} // namespace

// Declares a library function: its class, its parent and the name it answers.
#define JQ_FUNCTION(Class, Parent, FunctionName)                                            \
    class Class : public Parent {                                                           \
    public:                                                                                 \
        String Name() const override { return FunctionName; }                               \
        void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;           \
    }

// These lines only declare the classes; the Evaluate bodies follow below. A function added here
// must also join the list in InitializeFunctionLibrary, or the registry will not hold it.
JQ_FUNCTION(TjqUDFAbsolute, TjqUserDefFunction, "ABS");
JQ_FUNCTION(TjqUDFAllTrim, TjqUserDefFunction, "ALLTRIM");
JQ_FUNCTION(TjqUDFArcCos, TjqUserDefFunction, "ACOS");
JQ_FUNCTION(TjqUDFArcSin, TjqUserDefFunction, "ASIN");
JQ_FUNCTION(TjqUDFArcTan, TjqUserDefFunction, "ATAN");
JQ_FUNCTION(TjqUDFArcTan2, TjqUserDefFunction, "ATN2");
JQ_FUNCTION(TjqUDFAsc, TjqUserDefFunction, "ASC");
JQ_FUNCTION(TjqUDFAt, TjqUserDefFunction, "AT");
JQ_FUNCTION(TjqUDFAtC, TjqUserDefFunction, "ATC");
JQ_FUNCTION(TjqUDFBetween, TjqUserDefFunction, "BETWEEN");
JQ_FUNCTION(TjqUDFCeiling, TjqUserDefFunction, "CEILING");
JQ_FUNCTION(TjqUDFChr, TjqUserDefFunction, "CHR");
JQ_FUNCTION(TjqUDFCosine, TjqUserDefFunction, "COS");
JQ_FUNCTION(TjqUDFCTOD, TjqUserDefFunction, "CTOD");
JQ_FUNCTION(TjqUDFDate, TjqUserDefFunction, "DATE");
JQ_FUNCTION(TjqUDFDescend, TjqUserDefFunction, "DESCEND");
JQ_FUNCTION(TjqUDFDOW, TjqUserDefFunction, "DOW");
JQ_FUNCTION(TjqUDFDTOC, TjqUserDefFunction, "DTOC");
JQ_FUNCTION(TjqUDFDegToRad, TjqUserDefFunction, "DTOR");
JQ_FUNCTION(TjqUDFDTOS, TjqUserDefFunction, "DTOS");
JQ_FUNCTION(TjqUDFEmpty, TjqUserDefFunction, "EMPTY");
JQ_FUNCTION(TjqUDFFloor, TjqUserDefFunction, "FLOOR");
JQ_FUNCTION(TjqUDFFutureValue, TjqUserDefFunction, "FV");
JQ_FUNCTION(TjqUDFIIF, TjqUserDefFunction, "IIF");
JQ_FUNCTION(TjqUDFInlist, TjqUserDefFunction, "INLIST");
JQ_FUNCTION(TjqUDFInt, TjqUserDefFunction, "INT");
JQ_FUNCTION(TjqUDFLeft, TjqUserDefFunction, "LEFT");
JQ_FUNCTION(TjqUDFLen, TjqUserDefFunction, "LEN");
JQ_FUNCTION(TjqUDFLog, TjqUserDefFunction, "LOG");
JQ_FUNCTION(TjqUDFLog10, TjqUserDefFunction, "LOG10");
JQ_FUNCTION(TjqUDFLower, TjqUserDefFunction, "LOWER");
JQ_FUNCTION(TjqUDFLTrim, TjqUserDefFunction, "LTRIM");
JQ_FUNCTION(TjqUDFMax, TjqUserDefFunction, "MAX");
JQ_FUNCTION(TjqUDFMin, TjqUserDefFunction, "MIN");
JQ_FUNCTION(TjqUDFMod, TjqUserDefFunction, "MOD");
JQ_FUNCTION(TjqUDFPi, TjqUserDefFunction, "PI");
JQ_FUNCTION(TjqUDFPresentValue, TjqUserDefFunction, "PV");
JQ_FUNCTION(TjqUDFProper, TjqUserDefFunction, "PROPER");
JQ_FUNCTION(TjqUDFRight, TjqUserDefFunction, "RIGHT");
JQ_FUNCTION(TjqUDFRadToDeg, TjqUserDefFunction, "RTOD");
JQ_FUNCTION(TjqUDFRound, TjqUserDefFunction, "Round");
JQ_FUNCTION(TjqUDFSin, TjqUserDefFunction, "SIN");
JQ_FUNCTION(TjqUDFSoundex, TjqUserDefFunction, "SOUNDEX");
JQ_FUNCTION(TjqUDFSpace, TjqUserDefFunction, "SPACE");
JQ_FUNCTION(TjqUDFStr, TjqUserDefFunction, "STR");
JQ_FUNCTION(TjqUDFStrTran, TjqUserDefFunction, "STRTRAN");
// The parent is STR's class because Evaluate runs STR's own and then works on its text.
JQ_FUNCTION(TjqUDFStrZero, TjqUDFStr, "STRZERO");
JQ_FUNCTION(TjqUDFSubStr, TjqUserDefFunction, "SUBSTR");
JQ_FUNCTION(TjqUDFTan, TjqUserDefFunction, "TAN");
JQ_FUNCTION(TjqUDFTrim, TjqUserDefFunction, "TRIM");
JQ_FUNCTION(TjqUDFUpper, TjqUserDefFunction, "UPPER");
JQ_FUNCTION(TjqUDFVal, TjqUserDefFunction, "VAL");

// RTRIM is TRIM under another name.
class TjqUDFRTrim : public TjqUDFTrim {
public:
    // Evaluate is inherited unchanged, so a change to TRIM changes RTRIM too.
    String Name() const override { return "RTRIM"; }
};

// PADC, PADL and PADR share their steps and keep their working values in
// the function object (so evaluations must not overlap).
class TjqUDFPadMain : public TjqUserDefFunction {
public:
    // The arguments are read and checked here, and the descendants answer only where the text
    // goes. PadLength must be set before Placement is called, since PADC and PADL compute from it.
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
    Byte PadChar = ' ';
    // The full length of the padded text, not the number of pad characters added.
    Integer PadLength = 0;
    String PadText;

protected:
    // Where the text starts in a buffer of PadLength pad characters.
    virtual std::size_t Placement(std::size_t length) const = 0;
};

// Declares a pad function: where its text goes in the buffer.
#define JQ_PAD_FUNCTION(Class, FunctionName)                                    \
    class Class : public TjqUDFPadMain {                                        \
    public:                                                                     \
        String Name() const override { return FunctionName; }                   \
                                                                                \
    protected:                                                                  \
        std::size_t Placement(std::size_t length) const override;               \
    }

JQ_PAD_FUNCTION(TjqUDFPadC, "PADC");
JQ_PAD_FUNCTION(TjqUDFPadL, "PADL");
JQ_PAD_FUNCTION(TjqUDFPadR, "PADR");

#undef JQ_PAD_FUNCTION

#undef JQ_FUNCTION

// Constants -------------------------------------------------------------------------

class TjqSDVTrue : public TjqUserDefFieldVar {
public:
    TjqSDVTrue() : TjqUserDefFieldVar("TRUE") {}
    void Evaluate(Variant& value, Byte& type) override { AnswerBoolean(value, type, true); }
};

class TjqSDVFalse : public TjqUserDefFieldVar {
public:
    TjqSDVFalse() : TjqUserDefFieldVar("FALSE") {}
    void Evaluate(Variant& value, Byte& type) override { AnswerBoolean(value, type, false); }
};

// The same value can be had from the function PI(), which is registered separately among the
// functions.
class TjqSDVPi : public TjqUserDefFieldVar {
public:
    TjqSDVPi() : TjqUserDefFieldVar("PI") {}
    void Evaluate(Variant& value, Byte& type) override { Answer(value, type, PiValue); }
};

// Numbers -----------------------------------------------------------------------------

void TjqUDFAbsolute::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::fabs(NumberArg(node, 0)));
}

void TjqUDFArcCos::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double n = NumberArg(node, 0);
    // Beyond this range acos has no real result and would return NaN, which would then spread
    // through the rest of the expression.
    if (std::fabs(n) > 1)
        Raise(Format(jq6_cnst::SArgumentMustBe, "ACOS", "-1 to +1"));
    Answer(value, type, std::acos(n));
}

void TjqUDFArcSin::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double n = NumberArg(node, 0);
    if (std::fabs(n) > 1)
        Raise(Format(jq6_cnst::SArgumentMustBe, "ASIN", "-1 to +1"));
    Answer(value, type, std::asin(n));
}

void TjqUDFArcTan::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::atan(NumberArg(node, 0)));
}

// The first argument is y and the second x, and their signs choose the quadrant: ATN2(1, -1) gives
// about 2.356, where ATAN(-1) gives about -0.785.
void TjqUDFArcTan2::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double y = NumberArg(node, 0);
    double x = NumberArg(node, 1);
    Answer(value, type, std::atan2(y, x));
}

// Rounds towards positive infinity, so CEILING(-1.5) is -1. FLOOR gives -2 for the same number,
// and INT, which truncates towards zero, gives -1.
void TjqUDFCeiling::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::ceil(NumberArg(node, 0)));
}

void TjqUDFCosine::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::cos(NumberArg(node, 0)));
}

void TjqUDFDegToRad::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    // The factor is pi / 180, so 180 degrees give pi. RTOD multiplies by its reciprocal, 180 / pi.
    Answer(value, type, NumberArg(node, 0) * 0.017453292519943295769);
}

void TjqUDFRadToDeg::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, NumberArg(node, 0) * 57.295779513082320877);
}

void TjqUDFFloor::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::floor(NumberArg(node, 0)));
}

void TjqUDFInt::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::trunc(NumberArg(node, 0)));
}

void TjqUDFLog::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double n = NumberArg(node, 0);
    // The logarithm of 0 is minus infinity and that of a negative number is NaN, so both are
    // refused here.
    if (n <= 0)
        Raise(Format(jq6_cnst::SArgumentMustBe, "LOG", "> 0"));
    Answer(value, type, std::log(n));
}

void TjqUDFLog10::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double n = NumberArg(node, 0);
    if (n <= 0)
        Raise(Format(jq6_cnst::SArgumentMustBe, "LOG10", "> 0"));
    Answer(value, type, std::log10(n));
}

void TjqUDFMod::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    // Both operands lose their fractions before the division, so MOD(7.9, 3) is 1. A divisor
    // between -1 and 1 becomes 0 and raises below.
    double a = std::trunc(NumberArg(node, 0));
    double b = std::trunc(NumberArg(node, 1));
    if (b == 0)
        throw EDivByZero(SysConst::SDivByZero);
    // The remainder from fmod takes the sign of the first operand: MOD(-7, 3) is -1, not 2.
    Answer(value, type, std::fmod(a, b));
}

void TjqUDFPi::Evaluate(TjqExpFunction*, Variant& value, Byte& type) { Answer(value, type, PiValue); }

// Rounds to the decimals given (none when missing), halves away from zero.
// The value is nudged by a few units in its last place first, so that a
// decimal half stored just below its true value (2.675) still rounds up.
void TjqUDFRound::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double n = NumberArg(node, 0);
    double d = 0;
    int places = OptionalNumber(node, 1, d) ? IntOf(d) : 0;
    // The clamp keeps the power of ten finite: 1E300 still fits a double, while 1E309 would be
    // infinite.
    places = std::max(-300, std::min(300, places));
    // A negative count of places rounds to tens, hundreds and so on. The power is taken from the
    // magnitude and divided by, since 0.01 is not exact in binary: Round(1234, -2) scales to
    // 12.34, rounds to 12 and gives 1200.
    double scale = std::pow(10.0, std::abs(places));
    double scaled = places >= 0 ? n * scale : n / scale;
    // From 2^52 on a double has no fraction left to round, and the nudge below could only move it
    // to another whole number. The same exit takes products that overflowed to infinity.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) { // already whole
        Answer(value, type, n);
        return;
    }
    // The product 1.005 * 100 comes out just below 100.5, and round alone would give 100. The
    // nudge of about 9E-14 lifts it over the half, so the answer is 1.01. Because copysign pushes
    // away from zero, -1.005 gives -1.01 in the same way.
    double rounded = std::round(scaled + std::copysign(std::fabs(scaled) * 4 * DBL_EPSILON, scaled));
    Answer(value, type, places >= 0 ? rounded / scale : rounded * scale);
}

void TjqUDFSin::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::sin(NumberArg(node, 0)));
}

void TjqUDFTan::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, std::tan(NumberArg(node, 0)));
}

// The arguments are payment, rate per period, number of periods, and optionally present value and
// payment time. With 100, 0.1 and 2, growth is 1.21 and the answer is 100 * 0.21 / 0.1 = 210; with
// payment time 1 it is 231.
void TjqUDFFutureValue::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double payment = NumberArg(node, 0);
    double rate = NumberArg(node, 1);
    double periods = std::trunc(NumberArg(node, 2));
    double present = 0;
    OptionalNumber(node, 3, present);
    int paymentTime = PaymentTimeArg(node);
    // At -1 or below the base of the power would be 0 or negative, which gives no meaningful
    // growth.
    if (rate <= -1)
        RaiseInvalidArgument("FutureValue");
    double result;
    // The general formula divides by the rate, so without interest the payments are simply added
    // up.
    if (rate == 0) {
        result = -(present + payment * periods);
    } else {
        double growth = std::pow(1 + rate, periods);
        // This also catches a power that overflowed to infinity, before it can enter the result.
        // PV has no such limit.
        if (growth > 1E16)
            RaiseInvalidArgument("FutureValue");
        result = -(present * growth + payment * (1 + rate * paymentTime) * (growth - 1) / rate);
    }
    // The formula follows the cash-flow convention in which payments in and the value out have
    // opposite signs; fabs drops the sign, so the answer is not negative.
    Answer(value, type, std::fabs(result));
}

// Mirrors FV with the fourth argument as the future value: each term is discounted by growth
// instead of multiplied. Payment 100, rate 0.1 and 2 periods give 100 * (1 - 1 / 1.21) / 0.1,
// about 173.55.
void TjqUDFPresentValue::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double payment = NumberArg(node, 0);
    double rate = NumberArg(node, 1);
    double periods = std::trunc(NumberArg(node, 2));
    double future = 0;
    OptionalNumber(node, 3, future);
    int paymentTime = PaymentTimeArg(node);
    if (rate <= -1)
        RaiseInvalidArgument("PresentValue");
    double result;
    if (rate == 0) {
        result = -(future + payment * periods);
    } else {
        double growth = std::pow(1 + rate, periods);
        // Growth appears only as a divisor, so when it overflows to infinity both quotients become
        // 0 and the result settles at the value of an endless annuity. That is why no upper limit
        // is needed here.
        result = -(future / growth + payment * (1 + rate * paymentTime) * (1 - 1 / growth) / rate);
    }
    Answer(value, type, std::fabs(result));
}

// Texts -------------------------------------------------------------------------------

void TjqUDFAllTrim::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, Trim(TextArg(node, 0)));
}

void TjqUDFLTrim::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, TrimLeft(TextArg(node, 0)));
}

void TjqUDFTrim::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, TrimRight(TextArg(node, 0)));
}

void TjqUDFAsc::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = TextArg(node, 0);
    // Going through unsigned char keeps bytes from 128 up positive: 0xE0 gives 224 rather than -32
    // where char is signed. An empty text gives 0, the same as a text starting with a zero byte.
    Answer(value, type, t.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(t[0])));
}

// The text sought comes first and the text searched second. The answer counts from 1, with 0 for
// not found.
void TjqUDFAt::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String s = TextArg(node, 0);
    String t = TextArg(node, 1);
    Answer(value, type, OccurrenceOf(s, t, OccurrenceArg(node)));
}

void TjqUDFAtC::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String s = UpperCase(TextArg(node, 0));
    String t = UpperCase(TextArg(node, 1));
    Answer(value, type, OccurrenceOf(s, t, OccurrenceArg(node)));
}

void TjqUDFChr::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    // Halves go to the even neighbour, so 64.5 gives character 64 and 65.5 gives 66. The range is
    // checked after rounding, so 255.4 passes and 255.5 is refused.
    double code = RoundHalfEven(NumberArg(node, 0));
    if (code < 0 || code > 255)
        Raise(Format(jq6_cnst::SValueRequiredInvalid, "Byte"));
    // The count-and-character constructor is what lets CHR(0) answer a text of one zero byte; made
    // from a C string it would be empty.
    Answer(value, type, String(1, static_cast<char>(static_cast<unsigned char>(code))));
}

// The answer has exactly n characters: LEFT("AB", 4) is "AB" with two blanks after it. A zero or
// negative count gives an empty text.
void TjqUDFLeft::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = TextArg(node, 0);
    int n = std::max(0, IntOf(NumberArg(node, 1)));
    // The bound is asked only when blanks will lengthen the text, and before resize allocates
    // them; cutting makes nothing longer than what exists.
    if (static_cast<std::size_t>(n) > t.size())
        CheckBuilt(node, n); // padded with blanks
    String result = t.substr(0, static_cast<std::size_t>(n));
    result.resize(static_cast<std::size_t>(n), ' ');
    Answer(value, type, result);
}

// Unlike LEFT, this does not pad: RIGHT("ABC", 5) is "ABC".
void TjqUDFRight::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = TextArg(node, 0);
    int n = IntOf(NumberArg(node, 1));
    // Counts of 0 or less must leave before the casts below, since a negative number cast to
    // size_t becomes huge.
    if (n <= 0)
        Answer(value, type, String());
    else if (static_cast<std::size_t>(n) >= t.size())
        Answer(value, type, t);
    else
        Answer(value, type, t.substr(t.size() - static_cast<std::size_t>(n)));
}

void TjqUDFLen::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, static_cast<double>(TextArg(node, 0).size()));
}

namespace {

// Text of a table that keeps OEM text is folded in the ANSI set and converted
// back: the locale's case mapping taken straight on OEM bytes would turn the
// Cyrillic letters r..ya (0xE0..0xEF) into box-drawing characters.
bool KeepsOemText(TjqExpFunction* node)
{
    // A node without a handler, or a handler without a link, has no table behind it, so its text
    // is taken as ANSI.
    TjqExpUserLink* link = node->Handler ? node->Handler->Link : nullptr;
    return link && link->Translate;
}

} // namespace

void TjqUDFLower::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, LowerCaseText(TextArg(node, 0), KeepsOemText(node)));
}

void TjqUDFUpper::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, UpperCaseText(TextArg(node, 0), KeepsOemText(node)));
}

// Folds one character at a time: a capital at the start and after each separator, lower case
// elsewhere, so "ANNA-MARIA" becomes "Anna-Maria".
void TjqUDFProper::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    const bool oem = KeepsOemText(node);
    // The separators are all below 128, where both sets agree.
    String t = oem ? OemToAnsiString(TextArg(node, 0)) : TextArg(node, 0);
    String result;
    result.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The character before is looked up in the text built so far, so each fold must add
        // exactly one character for result[i - 1] to match t[i - 1].
        bool afterSeparator = i == 0 || IsProperSeparator(static_cast<unsigned char>(result[i - 1]));
        String one(1, t[i]);
        result += afterSeparator ? UpperCaseLocale(one) : LowerCaseLocale(one);
    }
    Answer(value, type, oem ? AnsiToOemString(result) : result);
}

// Answers four characters: the first letter, then the group digits of the letters after it.
// "ROBERT" gives R, 1 for B, 6 for R and 3 for T, so "R163".
void TjqUDFSoundex::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = UpperCase(TextArg(node, 0));
    if (t.empty()) {
        Answer(value, type, String("0000"));
        return;
    }
    if (t.size() == 1) {
        Answer(value, type, t + "000");
        return;
    }
    // The place in this list makes the digit, '1' for the first group up to '6' for the last, so
    // the order matters to every code already stored in an index.
    static const char* const Groups[] = {"BFPV", "CGJKQSXZ", "DT", "L", "MN", "R"};
    String digits(1, t[0]);
    for (std::size_t i = 1; i < t.size(); ++i) {
        for (int g = 0; g < 6; ++g) {
            // strchr also finds the terminator, so without the test a zero byte in the text would
            // match the first group and be coded as '1'.
            if (t[i] != 0 && std::strchr(Groups[g], t[i])) {
                digits += static_cast<char>('1' + g);
                break;
            }
        }
    }
    // Letters in no group left no trace in digits, so equal digits merge even when a vowel stood
    // between them: "MISSISSIPPI" gives M222211, then M21, and M210 once filled up. The first
    // letter is held as a letter, so a second one from its group still adds a digit: "PFISTER"
    // gives P123.
    String collapsed(1, digits[0]);
    for (std::size_t i = 1; i < digits.size(); ++i)
        if (digits[i] != digits[i - 1])
            collapsed += digits[i];
    Answer(value, type, (collapsed + "0000").substr(0, 4));
}

void TjqUDFSpace::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    int n = IntOf(NumberArg(node, 0));
    CheckBuilt(node, n);
    // The test comes before the cast, because a negative count would turn into a huge size; such
    // counts give an empty text.
    Answer(value, type, n > 0 ? String(static_cast<std::size_t>(n), ' ') : String());
}

void TjqUDFStr::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    double n = NumberArg(node, 0);
    double w = 0, d = 0;
    int width, decimals = 0;
    // The decimals are looked at only when a width is given as well; without one the number is
    // written with none.
    if (OptionalNumber(node, 1, w)) {
        width = IntOf(w);
        if (OptionalNumber(node, 2, d))
            decimals = IntOf(d);
    } else {
        TjqExpUserLink* link = node->Handler ? node->Handler->Link : nullptr;
        width = link ? link->DefaultWidth : 10;
        // A negative default width asks for the width of the argument itself, such as a field's,
        // and 10 stands in where the node cannot tell one.
        if (width < 0) {
            width = node->ArgumentWidth(0);
            if (width <= 0)
                width = 10;
        }
    }
    width = std::max(0, width);
    decimals = std::max(0, std::min(decimals, 300));
    CheckBuilt(node, width); // the text is at least as wide, or that many asterisks
    String text = FormatFixedText(n, width, decimals);
    // A number that does not fit is shown as asterisks instead of being cut, since cut digits
    // would read as another number: STR(12345, 3) gives "***".
    if (static_cast<int>(text.size()) > width)
        text.assign(static_cast<std::size_t>(width), '*');
    Answer(value, type, text);
}

void TjqUDFStrZero::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    TjqUDFStr::Evaluate(node, value, type);
    String text = VarToStr(value);
    // Just the blanks in front are changed, so STRZERO(42, 5) gives "00042". A row of asterisks
    // from STR stops the loop at once and stays as it is.
    for (char& c : text) {
        if (c != ' ')
            break;
        c = '0';
    }
    Answer(value, type, text);
}

void TjqUDFStrTran::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = TextArg(node, 0);
    String s = TextArg(node, 1);
    // An empty s must not reach the loop: it would be found at pos each time without moving pos
    // on, and the loop would go on adding replacements.
    if (t.empty() || s.empty()) {
        Answer(value, type, t);
        return;
    }
    Variant r;
    // A missing replacement, or one that is not text, is taken as empty, so the occurrences are
    // removed.
    String replacement = node->ArgumentValue(2, r, jqtAny) == jqtText ? TextOf(r) : String();
    double number = 0;
    // The fourth argument is the first occurrence to replace and the fifth how many to replace.
    // Without them replacement starts at the first and has no practical limit.
    int first = OptionalNumber(node, 3, number) ? IntOf(number) : 1;
    int remaining = OptionalNumber(node, 4, number) ? IntOf(number) : INT_MAX;
    String result;
    std::size_t pos = 0;
    int met = 0;
    while (remaining > 0) {
        std::size_t p = t.find(s, pos);
        if (p == String::npos)
            break;
        // Occurrences before the first wanted one are copied as they stand and do not use up
        // remaining. STRTRAN("ABABAB", "AB", "X", 2, 1) copies "AB", puts "X" and appends the
        // rest, giving "ABXAB".
        if (++met < first) {
            result += t.substr(pos, p + s.size() - pos);
        } else {
            // A replacement longer than what it replaces grows the text:
            // what it comes to with the rest as it stands is held to the bound.
            if (replacement.size() > s.size())
                CheckBuilt(node, static_cast<Int64>(result.size() + (p - pos) + replacement.size() +
                                                    (t.size() - p - s.size())));
            result += t.substr(pos, p - pos) + replacement;
            --remaining;
        }
        // The search goes on behind the whole find, in the original text. Finds therefore do not
        // overlap as they do in AT, and a replacement containing s is not replaced again.
        pos = p + s.size();
    }
    result += t.substr(pos);
    Answer(value, type, result);
}

void TjqUDFSubStr::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = TextArg(node, 0);
    const auto length = static_cast<Int64>(t.size());
    // Held in 64 bits so that length - p + 1 below cannot overflow when p is as low as INT_MIN.
    Int64 p = IntOf(NumberArg(node, 1));
    if (p == 0 || p > length) {
        Answer(value, type, String());
        return;
    }
    double l = 0;
    Int64 count = OptionalNumber(node, 2, l) ? IntOf(l) : length;
    // The count is cut to what is left from p on: SUBSTR("ABCDE", 4, 9) has 2 characters left and
    // gives "DE". A missing count starts as the whole length and is cut the same way.
    count = std::min(count, length - p + 1);
    if (count <= 0) {
        Answer(value, type, String());
        return;
    }
    // A negative position takes the text from its first character, so SUBSTR("ABCDE", -2, 3) gives
    // "ABC". Where count exceeds the text, substr stops at its end.
    Int64 start = std::max<Int64>(p, 1);
    Answer(value, type, t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

void TjqUDFVal::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Extended number = 0;
    // Text that cannot be converted answers 0 instead of raising, and number is set again because
    // a failed conversion need not leave it alone.
    if (!TryStrToFloat(Trim(TextArg(node, 0)), number))
        number = 0;
    Answer(value, type, number);
}

void TjqUDFPadMain::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Variant v;
    Byte padType = node->ArgumentValue(2, v, jqtAny);
    // A missing pad character means a blank. One of another type becomes an empty text and is
    // refused by the length check below, together with texts of several characters.
    String pad = padType == jqtEmpty ? String(" ") : (padType == jqtText ? TextOf(v) : String());
    if (pad.size() != 1)
        Raise(Format(jq6_cnst::SValueRequiredInvalid, "Char"));
    PadChar = static_cast<Byte>(pad[0]);
    // The value may be of any type and is turned into text by TextOf, so a number can be padded
    // directly; just a missing one is refused.
    if (node->ArgumentValue(0, v, jqtAny) == jqtEmpty)
        Raise(Format(jq6_cnst::SArgumentNeeded, "Value", 1, "Pad"));
    PadText = TextOf(v);
    // Rounded, where LEFT and SPACE truncate: a length of 4.6 pads to 5 here.
    PadLength = RoundedIntOf(NumberArg(node, 1));
    // A text that already fills the length is answered uncut. This also takes lengths of 0 and
    // below, and it keeps the unsigned subtractions in Placement from wrapping around.
    if (static_cast<Int64>(PadText.size()) >= PadLength) {
        Answer(value, type, PadText);
        return;
    }
    CheckBuilt(node, PadLength);
    String buffer(static_cast<std::size_t>(PadLength), static_cast<char>(PadChar));
    // The text overwrites as many pad characters as it has itself, so the buffer keeps its length.
    // Placement must leave room for the whole text behind the position it answers.
    buffer.replace(Placement(PadText.size()), PadText.size(), PadText);
    Answer(value, type, buffer);
}

// An odd pad character goes to the right: "AB" in 5 starts at (5 - 2) / 2 = 1, with one character
// before it and two after. PADL starts it at 3 and PADR at 0.
std::size_t TjqUDFPadC::Placement(std::size_t length) const { return (static_cast<std::size_t>(PadLength) - length) / 2; }
std::size_t TjqUDFPadL::Placement(std::size_t length) const { return static_cast<std::size_t>(PadLength) - length; }
std::size_t TjqUDFPadR::Placement(std::size_t) const { return 0; }

// Dates --------------------------------------------------------------------------------

void TjqUDFCTOD::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    String t = TextArg(node, 0);
    // An empty text becomes the blank date without going through the converter. Value and type are
    // set by hand because Answer would report the day number as a plain number.
    value = t.empty() ? jqBlankDate : static_cast<double>(DBFDate().DBFTextToJulian(t));
    type = jqtDate;
}

void TjqUDFDate::Evaluate(TjqExpFunction*, Variant& value, Byte& type)
{
    value = static_cast<double>(DBFDate().TodayJulian());
    type = jqtDate;
}

void TjqUDFDOW::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    // JulianOf turns the blank date into 0 before the converter sees it; DTOC and DTOS rely on the
    // same step.
    Answer(value, type, static_cast<double>(DBFDate().JulianDayOfWeek(JulianOf(DateArg(node, 0)))));
}

void TjqUDFDTOC::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Integer julian = JulianOf(DateArg(node, 0));
    double format = 0;
    // A second argument of exactly 1 selects the same text DTOS gives, which sorts by date;
    // another number, or none, gives the display form.
    bool dbfText = OptionalNumber(node, 1, format) && format == 1;
    Answer(value, type, dbfText ? DBFDate().JulianToDBFText(julian) : DBFDate().JulianToDisplayText(julian));
}

void TjqUDFDTOS::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Answer(value, type, DBFDate().JulianToDBFText(JulianOf(DateArg(node, 0))));
}

// Any type ----------------------------------------------------------------------------

void TjqUDFBetween::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Variant x, low, high;
    Byte xType = node->ArgumentValue(0, x, jqtAny);
    // When x is missing there is no type to hold the bounds to, and asking for jqtAny also lets
    // missing bounds pass.
    Byte required = xType == jqtEmpty ? jqtAny : xType;
    // The bounds take x's type, so a missing one is refused like a wrong one.
    Required(node, 1, low, required);
    Required(node, 2, high, required);
    // Both bounds belong to the range, so BETWEEN(5, 5, 9) is true.
    AnswerBoolean(value, type, low <= x && x <= high);
}

// Maps a value so that ascending order of the results is descending order of the arguments, which
// lets an ascending index run backwards. Dates, numbers and texts keep their type.
void TjqUDFDescend::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Variant x;
    type = node->ArgumentValue(0, x, jqtAny);
    if (type == jqtDate || type == jqtDateTime) {
        double day = NumberOf(x);
        // Subtracting from a constant reverses the order of the days; the blank date is passed on
        // unchanged so that it can still be recognised.
        value = day == jqBlankDate ? day : 5231808 - day;
    } else if (type == jqtNumber || type == jqtInteger) {
        double n = NumberOf(x);
        // Negating 0 would give negative zero, which equals 0 but has different bits, and that
        // matters where keys are compared as bytes.
        value = n == 0 ? 0.0 : -n;
    } else if (type == jqtText) {
        String t = TextOf(x);
        // Each byte becomes 256 minus itself: "A" (65) gives 191 and "B" (66) gives 190, so the
        // order turns round. The remainder keeps a zero byte at 0, since 256 does not fit a byte.
        for (char& c : t)
            c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
        value = t;
    } else if (type == jqtBoolean) {
        value = !x.AsBoolean();
    } else {
        value = false;
    }
}

void TjqUDFEmpty::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Variant x;
    Byte xType = node->ArgumentValue(0, x, jqtAny);
    // Stays false for types without a branch below, a missing argument among them.
    bool empty = false;
    if (xType == jqtDate || xType == jqtDateTime) {
        double day = NumberOf(x);
        // Day 0 counts as empty next to the blank date, since both stand for no date.
        empty = day == jqBlankDate || day == 0;
    } else if (xType == jqtNumber || xType == jqtInteger) {
        empty = NumberOf(x) == 0;
    } else if (xType == jqtText) {
        String t = TextOf(x);
        // Only blanks count as nothing, so a text holding a tab is not empty. A text of length 0
        // finds no character either and is empty.
        empty = t.find_first_not_of(' ') == String::npos;
    } else if (xType == jqtBoolean) {
        empty = !x.AsBoolean();
    }
    AnswerBoolean(value, type, empty);
}

void TjqUDFIIF::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Variant condition;
    Required(node, 0, condition, jqtBoolean);
    // A null or empty condition counts as false, so AsBoolean is not asked of it and the third
    // argument is chosen.
    bool chosen = !condition.IsNull() && !condition.IsEmpty() && condition.AsBoolean();
    // Only the chosen argument is evaluated.
    type = node->ArgumentValue(chosen ? 1 : 2, value, jqtAny);
    // A chosen argument that is missing answers null and keeps the type jqtEmpty, so value holds
    // nothing left over from before.
    if (type == jqtEmpty)
        value = Variant::Null();
}

void TjqUDFInlist::Evaluate(TjqExpFunction* node, Variant& value, Byte& type)
{
    Variant x;
    Byte xType = node->ArgumentValue(0, x, jqtAny);
    bool found = false;
    if (xType != jqtEmpty) {
        if (xType == jqtText) {
            String t = TextOf(x);
            // For a text of blanks find_last_not_of answers npos, and adding 1 wraps it to 0, so
            // the whole text is erased as intended.
            t.erase(t.find_last_not_of(' ') + 1);
            x = t;
        }
        // The loop ends at the first match, so arguments after it are not evaluated.
        for (int i = 1; i < node->ArgumentCount() && !found; ++i) {
            Variant candidate;
            node->ArgumentValue(i, candidate, jqtAny);
            found = x == candidate;
        }
    }
    AnswerBoolean(value, type, found);
}

namespace {

// MAX and MIN: the first argument's type rules, and the first of equals is kept.
void Extreme(TjqExpFunction* node, Variant& value, Byte& type, bool greatest, const char* name)
{
    if (node->ArgumentCount() == 0)
        Raise(Format(jq6_cnst::SValueRequiredFor, name));
    // The first argument starts as the answer and fixes the type; a later one of another type
    // raises instead of being converted.
    type = node->ArgumentValue(0, value, jqtAny);
    for (int i = 1; i < node->ArgumentCount(); ++i) {
        Variant candidate;
        if (node->ArgumentValue(i, candidate, jqtAny) != type)
            Raise(Format(jq6_cnst::SSameTypeArguments, name));
        if (greatest ? candidate > value : candidate < value)
            value = candidate;
    }
}

} // namespace

void TjqUDFMax::Evaluate(TjqExpFunction* node, Variant& value, Byte& type) { Extreme(node, value, type, true, "Max()"); }

void TjqUDFMin::Evaluate(TjqExpFunction* node, Variant& value, Byte& type) { Extreme(node, value, type, false, "Min()"); }

// Registries -------------------------------------------------------------------------

namespace {

// Both registries exist from InitializeFunctionLibrary until FinalizeFunctionLibrary and are null
// outside that time.
TjqFieldVarReg* globalVariables = nullptr;
TjqFunctionReg* globalFunctions = nullptr;

// The comma fold creates and adds the functions from left to right in the order of the list.
// globalFunctions must have been created before the call.
template <class... F>
void RegisterFunctions()
{
    (globalFunctions->Add(new F), ...);
}

// Both registries are made before anything is added, because the Add calls go through these
// pointers.
void InitializeFunctionLibrary()
{
    globalVariables = new TjqFieldVarReg;
    globalFunctions = new TjqFunctionReg;
    globalVariables->Add(new TjqSDVTrue);
    globalVariables->Add(new TjqSDVFalse);
    globalVariables->Add(new TjqSDVPi);
    RegisterFunctions<TjqUDFAbsolute, TjqUDFAllTrim, TjqUDFArcCos, TjqUDFArcSin, TjqUDFArcTan, TjqUDFArcTan2,
                      TjqUDFAsc, TjqUDFAt, TjqUDFAtC, TjqUDFBetween, TjqUDFCeiling, TjqUDFChr, TjqUDFCosine,
                      TjqUDFCTOD, TjqUDFDate, TjqUDFDescend, TjqUDFDOW, TjqUDFDTOC, TjqUDFDegToRad, TjqUDFDTOS,
                      TjqUDFEmpty, TjqUDFFloor, TjqUDFFutureValue, TjqUDFIIF, TjqUDFInlist, TjqUDFInt, TjqUDFLeft,
                      TjqUDFLen, TjqUDFLog, TjqUDFLog10, TjqUDFLower, TjqUDFLTrim, TjqUDFMax, TjqUDFMin, TjqUDFMod,
                      TjqUDFPadC, TjqUDFPadL, TjqUDFPadR, TjqUDFPi, TjqUDFPresentValue, TjqUDFProper, TjqUDFRight,
                      TjqUDFRTrim, TjqUDFRadToDeg, TjqUDFRound, TjqUDFSin, TjqUDFSoundex, TjqUDFSpace, TjqUDFStr,
                      TjqUDFStrTran, TjqUDFStrZero, TjqUDFSubStr, TjqUDFTan, TjqUDFTrim, TjqUDFUpper, TjqUDFVal>();
}

// Goes in the reverse order of creation and leaves both pointers null, so the accessors below do
// not hand out freed registries.
void FinalizeFunctionLibrary()
{
    FreeAndNil(globalFunctions);
    FreeAndNil(globalVariables);
}

// The handler reaches the registries through GlobalFunctions below, so this
// registration is linked wherever expressions are.
const TUnitRegistration registration("jq6_fctn", urDBase, InitializeFunctionLibrary, FinalizeFunctionLibrary);

} // namespace

// Null before the unit's start-up and after its shut-down, so callers running at those times must
// check. The same holds for GlobalVariables.
TjqFunctionReg* GlobalFunctions() { return globalFunctions; }

TjqFieldVarReg* GlobalVariables() { return globalVariables; }
