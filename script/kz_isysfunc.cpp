// The built-in module every script gets first: scalar types, constants,
// element helpers, exception variables and the routines of conversions,
// dates, formatting, strings, mathematics and the rest.
#include "script/kz_isysfunc.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Mask.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "script/kz_iconst.h"
#include "script/kz_irttitools.h"
#include "script/kz_itools.h"

#include <objbase.h>
#include <oaidl.h>

// The constructor already registers everything with the script, so the returned object is ready
// for use. Nothing here deletes it: the raw pointer passes to the caller.
TkzRTTIModule* kzCreateSysFunctions(TkzScript* script) { return new TkzSysFunctions(script); }

namespace {

// CallString serves all of these and picks its branch by routine name. A declaration added here
// without a branch there would only return an empty Variant. The handler reads parameters by their
// position in the declaration, counted from 0.
const char* const kStringRoutines[] = {
    "function Length(s: Variant): Integer",
    "function Copy(s: String; from, count: Integer): String",
    "function Pos(substr, s: String): Integer",
    "procedure Delete(var s: String; from, count: Integer)",
    "procedure DeleteStr(var s: String; from, count: Integer)",
    "procedure Insert(s: String; var s2: String; pos: Integer)",
    "function Uppercase(s: String): String",
    "function Lowercase(s: String): String",
    "function Trim(s: String): String",
    "function NameCase(s: String): String",
    "function CompareText(s, s1: String): Integer",
    "function Chr(i: Integer): Char",
    "function Ord(ch: Char): Integer",
    "procedure SetLength(var S: Variant; L: Integer)",
};

const char* const kMathRoutines[] = {
    "function Round(e: Extended): Integer", "function Trunc(e: Extended): Integer",
    "function Int(e: Extended): Integer",   "function Frac(X: Extended): Extended",
    "function Sqrt(e: Extended): Extended", "function Abs(e: Extended): Extended",
    "function Sin(e: Extended): Extended",  "function Cos(e: Extended): Extended",
    "function ArcTan(X: Extended): Extended", "function Tan(X: Extended): Extended",
    "function Exp(X: Extended): Extended",  "function Ln(X: Extended): Extended",
    "function Pi: Extended",
};

// CallOther serves these. The default of 1 for Inc and Dec matters, because the handler reads
// parameter 1 without asking whether the script passed it.
const char* const kOtherRoutines[] = {
    "procedure Inc(var i: Integer; incr: Integer = 1)",
    "procedure Dec(var i: Integer; decr: Integer = 1)",
    "procedure RaiseException(Param: String)",
    "procedure ShowMessage(Msg: Variant)",
    "procedure Randomize",
    "function Random: Extended",
    "function ValidInt(cInt: String): Boolean",
    "function ValidFloat(cFlt: String): Boolean",
    "function ValidDate(cDate: String): Boolean",
    "function CreateOleObject(ClassName: String): Variant",
    "function VarArrayCreate(Bounds: Array; Typ: Integer): Variant",
    "function VarType(V: Variant): Integer",
};

int IntParam(TkzMethodHelper* m, int i) { return m->GetParam(i).AsInteger(); }
double FloatParam(TkzMethodHelper* m, int i) { return m->GetParam(i).AsDouble(); }
String StrParam(TkzMethodHelper* m, int i) { return VarToStr(m->GetParam(i)); }

// Pseudo-random numbers of the scripts (a 64-bit linear congruential
// generator; Randomize seeds it from the clock).
UInt64 randomState = 0x2545F4914F6CDD1DULL;

double NextRandom()
{
    // The unsigned arithmetic wraps at 64 bits, and that wrap is the generator's modulus.
    randomState = randomState * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the upper 53 bits, as many as a double holds exactly, and the divisor is 2
    // to the 53rd. The result can therefore be 0 but never reaches 1.
    return static_cast<double>(randomState >> 11) / 9007199254740992.0;
}

} // namespace

// Types are registered before the routines that name them: TypeKindOfName reports kvClass for a
// name the script does not know, so a declaration resolved too early would take Integer for a
// class.
TkzSysFunctions::TkzSysFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    catString = "ctString";
    catDate = "ctDate";
    catConv = "ctConv";
    catFormat = "ctFormat";
    catMath = "ctMath";
    catOther = "ctOther";

    // These names all give the same kind, so nothing here tells a Byte from a Cardinal:
    // TypesCompatible, which compares kinds, lets them stand for each other.
    for (const char* name : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor"})
        script->AddType(name, kvInteger);
    script->AddType("Boolean", kvBoolean);
    for (const char* name : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
        script->AddType(name, kvFloat);
    script->AddType("Char", kvChar);
    script->AddType("String", kvString);
    script->AddType("Variant", kvVariant);
    script->AddType("Pointer", kvVariant);
    script->AddType("Array", kvArray);
    script->AddType("Constructor", kvConstructor);

    script->AddConst("True", "Boolean", Variant(true));
    script->AddConst("False", "Boolean", Variant(false));
    // nil is the integer 0 and not Null, so the two constants carry different variant types.
    script->AddConst("nil", "Variant", Variant(0));
    script->AddConst("Null", "Variant", Variant::Null());

    script->AddSymbol("__StringHelper", new TkzStringHelper());
    script->AddSymbol("__ArrayHelper", new TkzArrayHelper("__ArrayHelper", String(), kvVariant, -1));

    script->AddVariable("ExceptionClassName", "String", Variant(String()));
    script->AddVariable("ExceptionMessage", "String", Variant(String()));

    // AddMethod always adds, and the newest entry of a name is the one
    // found: unlike the types, constants and variables here, a routine of
    // the same name a host registered before AddRTTI is hidden behind the
    // built-in one. A host replaces a built-in routine by registering after.
    auto add = [&](const char* declaration, TkzCallMethodEvent handler, const String& category) {
        script->AddMethod(declaration, handler, category);
    };
    // Each event binds a handler to this object, so the module has to stay alive as long as the
    // script can call its routines.
    const TkzCallMethodEvent toText(this, &TkzSysFunctions::CallToText);
    const TkzCallMethodEvent fromText(this, &TkzSysFunctions::CallFromText);
    const TkzCallMethodEvent format(this, &TkzSysFunctions::CallFormat);
    const TkzCallMethodEvent date(this, &TkzSysFunctions::CallDate);
    const TkzCallMethodEvent strings(this, &TkzSysFunctions::CallString);
    const TkzCallMethodEvent math(this, &TkzSysFunctions::CallMath);
    const TkzCallMethodEvent other(this, &TkzSysFunctions::CallOther);

    add("function IntToStr(i: Integer): String", toText, catConv);
    add("function FloatToStr(e: Extended): String", toText, catConv);
    add("function DateToStr(e: Extended): String", toText, catConv);
    add("function TimeToStr(e: Extended): String", toText, catConv);
    add("function DateTimeToStr(e: Extended): String", toText, catConv);
    // Category and handler are independent: VarToStr is listed among the conversions, yet its
    // branch stands in CallOther. With toText here it would fall through to the empty Variant at
    // the end of CallToText.
    add("function VarToStr(v: Variant): String", other, catConv);
    add("function StrToInt(s: String): Integer", fromText, catConv);
    add("function StrToInt64(s: String): Integer", fromText, catConv);
    add("function StrToFloat(s: String): Extended", fromText, catConv);
    add("function StrToDate(s: String): Extended", fromText, catConv);
    add("function StrToTime(s: String): Extended", fromText, catConv);
    add("function StrToDateTime(s: String): Extended", fromText, catConv);
    add("function Format(Fmt: String; Args: array): String", format, catFormat);
    add("function FormatFloat(Fmt: String; Value: Extended): String", format, catFormat);
    add("function FormatDateTime(Fmt: String; DateTime: TDateTime): String", format, catFormat);
    add("function FormatMaskText(EditMask: string; Value: string): string", format, catFormat);
    add("function EncodeDate(Year, Month, Day: Word): TDateTime", date, catDate);
    add("procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", date, catDate);
    add("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", date, catDate);
    add("procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", date, catDate);
    add("function Date: TDateTime", date, catDate);
    add("function Time: TDateTime", date, catDate);
    add("function Now: TDateTime", date, catDate);
    add("function DayOfWeek(aDate: TDateTime): Integer", date, catDate);
    add("function IsLeapYear(Year: Word): Boolean", date, catDate);
    add("function DaysInMonth(nYear, nMonth: Integer): Integer", date, catDate);
    for (const char* d : kStringRoutines)
        add(d, strings, catString);
    for (const char* d : kMathRoutines)
        add(d, math, catMath);
    for (const char* d : kOtherRoutines)
        add(d, other, catOther);

    // With these constants a script can read what its VarType function returns, which includes
    // flags. An array of Variants reports varArray plus varVariant, 8192 + 12 = 8204; masked with
    // varTypeMask, 4095, that leaves 12.
    static const struct {
        const char* name;
        int code;
    } codes[] = {{"varEmpty", 0},       {"varNull", 1},      {"varSmallint", 2}, {"varInteger", 3},
                 {"varSingle", 4},      {"varDouble", 5},    {"varCurrency", 6}, {"varDate", 7},
                 {"varOleStr", 8},      {"varDispatch", 9},  {"varError", 10},   {"varBoolean", 11},
                 {"varVariant", 12},    {"varUnknown", 13},  {"varShortInt", 16}, {"varByte", 17},
                 {"varWord", 18},       {"varLongWord", 19}, {"varInt64", 20},   {"varStrArg", 72},
                 {"varString", 256},    {"varAny", 257},     {"varTypeMask", 4095}, {"varArray", 8192},
                 {"varByRef", 16384}};
    for (const auto& c : codes)
        script->AddConst(c.name, "Integer", Variant(c.code));
}

Variant TkzSysFunctions::CallToText(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    // AsInt64 is used rather than IntParam, so a value beyond 32 bits, which Round or StrToInt64
    // can produce, keeps all its digits.
    if (kzIs(name, "INTTOSTR"))
        return Variant(IntToStr(m->GetParam(0).AsInt64()));
    if (kzIs(name, "FLOATTOSTR"))
        return Variant(FloatToStr(FloatParam(m, 0)));
    if (kzIs(name, "DATETOSTR"))
        return Variant(DateToStr(FloatParam(m, 0)));
    if (kzIs(name, "TIMETOSTR"))
        return Variant(TimeToStr(FloatParam(m, 0)));
    if (kzIs(name, "DATETIMETOSTR"))
        return Variant(DateTimeToStr(FloatParam(m, 0)));
    return Variant();
}

Variant TkzSysFunctions::CallFromText(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    const String s = StrParam(m, 0);
    if (kzIs(name, "STRTOINT"))
        return Variant(StrToInt(s));
    if (kzIs(name, "STRTOINT64"))
        return Variant(static_cast<long long>(StrToInt64(s)));
    if (kzIs(name, "STRTOFLOAT"))
        return Variant(static_cast<double>(StrToFloat(s)));
    if (kzIs(name, "STRTODATE"))
        return Variant::FromDate(StrToDate(s));
    if (kzIs(name, "STRTOTIME"))
        return Variant::FromDate(StrToTime(s));
    if (kzIs(name, "STRTODATETIME"))
        return Variant::FromDate(StrToDateTime(s));
    return Variant();
}

Variant TkzSysFunctions::CallFormat(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    if (kzIs(name, "FORMAT")) {
        // recs owns copies of the text arguments and its Args point into them, so it has to
        // outlive the FormatV call. Format('%d of %s', [3, 'ab']) passes two records, the integer
        // 3 and the text 'ab'.
        TkzVarRecs recs;
        VariantArrayToVarRecs(m->GetParam(1), recs);
        return Variant(FormatV(StrParam(m, 0), recs.Args.data(), recs.Args.size()));
    }
    if (kzIs(name, "FORMATFLOAT"))
        return Variant(FormatFloat(StrParam(m, 0), FloatParam(m, 1)));
    if (kzIs(name, "FORMATDATETIME"))
        return Variant(FormatDateTime(StrParam(m, 0), FloatParam(m, 1)));
    if (kzIs(name, "FORMATMASKTEXT"))
        return Variant(FormatMaskText(StrParam(m, 0), StrParam(m, 1)));
    return Variant();
}

Variant TkzSysFunctions::CallDate(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    auto word = [&](int i) { return static_cast<Word>(IntParam(m, i)); };
    if (kzIs(name, "ENCODEDATE"))
        return Variant::FromDate(EncodeDate(word(0), word(1), word(2)));
    if (kzIs(name, "DECODEDATE")) {
        // The library fills plain Words, which are then written back to the var parameters 1 to 3;
        // parameter 0 is the input date.
        Word y, mo, d;
        DecodeDate(FloatParam(m, 0), y, mo, d);
        m->SetParam(1, Variant(static_cast<int>(y)));
        m->SetParam(2, Variant(static_cast<int>(mo)));
        m->SetParam(3, Variant(static_cast<int>(d)));
        return Variant();
    }
    if (kzIs(name, "ENCODETIME"))
        return Variant::FromDate(EncodeTime(word(0), word(1), word(2), word(3)));
    if (kzIs(name, "DECODETIME")) {
        Word h, mi, s, ms;
        DecodeTime(FloatParam(m, 0), h, mi, s, ms);
        m->SetParam(1, Variant(static_cast<int>(h)));
        m->SetParam(2, Variant(static_cast<int>(mi)));
        m->SetParam(3, Variant(static_cast<int>(s)));
        m->SetParam(4, Variant(static_cast<int>(ms)));
        return Variant();
    }
    if (kzIs(name, "DATE"))
        return Variant::FromDate(::Date());
    if (kzIs(name, "TIME"))
        return Variant::FromDate(::Time());
    if (kzIs(name, "NOW"))
        return Variant::FromDate(::Now());
    if (kzIs(name, "DAYOFWEEK"))
        return Variant(::DayOfWeek(FloatParam(m, 0)));
    if (kzIs(name, "ISLEAPYEAR"))
        return Variant(::IsLeapYear(word(0)));
    if (kzIs(name, "DAYSINMONTH")) {
        const int year = IntParam(m, 0), month = IntParam(m, 1);
        // The month is tested as a full int, before the cast to the 16-bit Word: 65537 would
        // narrow to 1 and pass for January.
        if (month < 1 || month > 12)
            throw EConvertError(Format("Invalid month %d: months are 1 to 12", month));
        return Variant(static_cast<int>(DaysInAMonth(static_cast<Word>(year), static_cast<Word>(month))));
    }
    return Variant();
}

Variant TkzSysFunctions::CallString(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    if (kzIs(name, "LENGTH")) {
        // The value stays a Variant so that an array can be measured by its first dimension,
        // bounds 0 to 4 giving 5. Anything else is measured as text: Length(1250) is 4.
        const Variant v = m->GetParam(0);
        if (v.IsArray())
            return Variant(VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1);
        return Variant(static_cast<int>(VarToStr(v).size()));
    }
    if (kzIs(name, "COPY")) {
        const String s = StrParam(m, 0);
        int from = IntParam(m, 1), count = IntParam(m, 2);
        // Positions count from 1. A lower start is raised to 1 while the count stays as given, so
        // Copy('abcdef', 0, 2) gives 'ab'.
        if (from < 1)
            from = 1;
        // substr throws for a start past the end, and a negative count would turn into a huge
        // size_t. A count larger than the rest needs no test, since substr stops at the end.
        // Copy('abcdef', 3, 2) becomes substr(2, 2), 'cd'.
        if (count <= 0 || from > static_cast<int>(s.size()))
            return Variant(String());
        return Variant(s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
    }
    if (kzIs(name, "POS")) {
        const String sub = StrParam(m, 0), s = StrParam(m, 1);
        // find would report an empty text at offset 0, which would read as position 1; the answer
        // here is 0, not found.
        if (sub.empty())
            return Variant(0);
        const size_t at = s.find(sub);
        // find counts from 0 and scripts from 1: 'cd' in 'abcdef' is at offset 2, so the result is
        // 3, and 0 stays free to mean not found.
        return Variant(at == String::npos ? 0 : static_cast<int>(at) + 1);
    }
    if (kzIs(name, "DELETE") || kzIs(name, "DELETESTR")) {
        String s = StrParam(m, 0);
        const int from = IntParam(m, 1), count = IntParam(m, 2);
        // Outside these limits the text stays as it was and no error is raised. erase trims a
        // count that runs past the end: from 5 and count 10 on 'abcdef' leaves 'abcd'.
        if (from >= 1 && from <= static_cast<int>(s.size()) && count > 0)
            s.erase(static_cast<size_t>(from - 1), static_cast<size_t>(count));
        m->SetParam(0, Variant(s));
        return Variant();
    }
    if (kzIs(name, "INSERT")) {
        const String s = StrParam(m, 0);
        String s2 = StrParam(m, 1);
        int pos = IntParam(m, 2);
        // The position is held within 1 to size + 1, the latter meaning append, because insert
        // throws beyond the end. Inserting 'X' into 'abc' at 9 uses position 4 and gives 'abcX'.
        if (pos < 1)
            pos = 1;
        if (pos > static_cast<int>(s2.size()) + 1)
            pos = static_cast<int>(s2.size()) + 1;
        kzCheckTextSize(s.size() + s2.size());
        s2.insert(static_cast<size_t>(pos - 1), s);
        m->SetParam(1, Variant(s2));
        return Variant();
    }
    if (kzIs(name, "UPPERCASE"))
        return Variant(AnsiUpperCase(StrParam(m, 0)));
    if (kzIs(name, "LOWERCASE"))
        return Variant(AnsiLowerCase(StrParam(m, 0)));
    if (kzIs(name, "TRIM"))
        return Variant(::Trim(StrParam(m, 0)));
    if (kzIs(name, "NAMECASE")) {
        // Lowering everything first leaves capitals only at word starts: 'NEW YORK' becomes 'New
        // York'. Only a blank starts a new word, so 'new-york' becomes 'New-york'.
        String s = AnsiLowerCase(StrParam(m, 0));
        for (size_t i = 0; i < s.size(); ++i)
            if (i == 0 || s[i - 1] == ' ')
                s[i] = AnsiUpperCase(String(1, s[i]))[0];
        return Variant(s);
    }
    if (kzIs(name, "COMPARETEXT")) {
        const int r = AnsiCompareText(StrParam(m, 0), StrParam(m, 1));
        return Variant(r < 0 ? -1 : r > 0 ? 1 : 0);
    }
    // The mask keeps the low eight bits, so Chr(321) gives the same character as Chr(65), 'A'.
    if (kzIs(name, "CHR"))
        return Variant(String(1, static_cast<char>(IntParam(m, 0) & 0xFF)));
    if (kzIs(name, "ORD")) {
        const String s = StrParam(m, 0);
        // An empty text has no character whose code could be given: an
        // error says so, where a 0 would pass for the code of character 0.
        if (s.empty())
            throw EConvertError("Ord of an empty string: a character is required");
        // char may be signed: without the unsigned step a byte of 0xE9 could come out as -23
        // instead of 233. Only the first character of a longer text counts.
        return Variant(static_cast<int>(static_cast<unsigned char>(s[0])));
    }
    if (kzIs(name, "SETLENGTH")) {
        Variant s = m->GetParam(0);
        const int length = IntParam(m, 1);
        if (s.VarType() == varString || s.VarType() == varOleStr) {
            kzCheckValueBytes(length);
            String text = s.AsString();
            // Growing pads with blanks, shrinking cuts the end, and a negative length counts as 0.
            text.resize(static_cast<size_t>(length < 0 ? 0 : length), ' ');
            m->SetParam(0, Variant(text));
        } else {
            // Sized before it is made: the last dimension's new length
            // times the elements of the others, each a Variant's room.
            if (s.IsArray()) {
                const int dims = VarArrayDimCount(s);
                // The new high bound is length - 1, which leaves length - low elements in the last
                // dimension: for length 10 that is 10 from 0, or 9 from 1. Int64 keeps the
                // subtraction from overflowing an int.
                Int64 bytes = static_cast<Int64>(sizeof(Variant)) *
                              std::max<Int64>(0, Int64(length) - VarArrayLowBound(s, dims));
                kzCheckValueBytes(bytes);
                // The last dimension is already counted. Checking after each factor catches an
                // oversized product before the next multiplication.
                for (int d = 1; d < dims; ++d) {
                    bytes *= std::max<Int64>(0, Int64(VarArrayHighBound(s, d)) - VarArrayLowBound(s, d) + 1);
                    kzCheckValueBytes(bytes);
                }
            }
            VarArrayRedim(s, length - 1);
            m->SetParam(0, s);
        }
        return Variant();
    }
    return Variant();
}

Variant TkzSysFunctions::CallMath(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    // Answered before parameter 0 is read, since Pi is declared without parameters.
    if (kzIs(name, "PI"))
        return Variant(3.1415926535897932385);
    const double e = FloatParam(m, 0);
    if (kzIs(name, "ROUND") || kzIs(name, "TRUNC")) {
        // nearbyint follows the current rounding mode, by default sending halves to the even
        // neighbour: Round(2.5) is 2 and Round(3.5) is 4. trunc cuts towards zero, so Trunc(-2.7)
        // is -2.
        const double whole = kzIs(name, "ROUND") ? std::nearbyint(e) : std::trunc(e);
        // NaN and what lies past the 64-bit range have no integer: the cast
        // would give the lowest one and say nothing.
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
            throw EInvalidOp(Format(SNoIntegerValue, FloatToStr(e)));
        return Variant(static_cast<long long>(whole));
    }
    if (kzIs(name, "INT"))
        return Variant(std::trunc(e));
    if (kzIs(name, "FRAC"))
        return Variant(e - std::trunc(e));
    // Arguments outside a function's domain raise no error here: the root of a negative number is
    // NaN and the logarithm of 0 is minus infinity. Round and Trunc refuse both.
    if (kzIs(name, "SQRT"))
        return Variant(std::sqrt(e));
    if (kzIs(name, "ABS"))
        return Variant(std::fabs(e));
    if (kzIs(name, "SIN"))
        return Variant(std::sin(e));
    if (kzIs(name, "COS"))
        return Variant(std::cos(e));
    if (kzIs(name, "ARCTAN"))
        return Variant(std::atan(e));
    if (kzIs(name, "TAN"))
        return Variant(std::sin(e) / std::cos(e));
    if (kzIs(name, "EXP"))
        return Variant(std::exp(e));
    if (kzIs(name, "LN"))
        return Variant(std::log(e));
    return Variant();
}

Variant TkzSysFunctions::CallOther(TObject*, TClass, const String& name, TkzMethodHelper* m)
{
    if (kzIs(name, "VARTOSTR"))
        return Variant(StrParam(m, 0));
    if (kzIs(name, "INC") || kzIs(name, "DEC")) {
        // Both are taken as Variants, not through IntParam, which would force them into an int.
        // Parameter 0 is the var parameter, so the result goes back through SetParam.
        const Variant v = m->GetParam(0), by = m->GetParam(1);
        m->SetParam(0, kzIs(name, "INC") ? v + by : v - by);
        return Variant();
    }
    if (kzIs(name, "RAISEEXCEPTION"))
        throw Exception(StrParam(m, 0));
    if (kzIs(name, "SHOWMESSAGE")) {
        ShowMessage(StrParam(m, 0));
        return Variant();
    }
    if (kzIs(name, "RANDOMIZE")) {
        // Seconds alone would give two calls within one second the same seed; the millisecond tick
        // count varies it. The cast before the shift keeps upper bits that a 32-bit value would
        // lose.
        randomState = static_cast<UInt64>(std::time(nullptr)) ^ (static_cast<UInt64>(GetTickCount()) << 20);
        return Variant();
    }
    if (kzIs(name, "RANDOM"))
        return Variant(NextRandom());
    if (kzIs(name, "VALIDINT") || kzIs(name, "VALIDFLOAT") || kzIs(name, "VALIDDATE")) {
        const String s = StrParam(m, 0);
        try {
            // The converted value is dropped; what counts is whether the conversion throws. The
            // three checks therefore accept exactly what StrToInt, StrToFloat and StrToDate
            // accept.
            if (kzIs(name, "VALIDINT"))
                StrToInt(s);
            else if (kzIs(name, "VALIDFLOAT"))
                StrToFloat(s);
            else
                StrToDate(s);
            return Variant(true);
        } catch (const std::bad_alloc&) {
            throw; // says nothing about the text
        } catch (const EOutOfMemory&) {
            throw;
        } catch (...) {
            // Whatever the conversion refuses is no valid value: the answer
            // is false, not an error.
            return Variant(false);
        }
    }
    if (kzIs(name, "CREATEOLEOBJECT")) {
        // COM is started once per thread and stays for the thread's life,
        // as the objects a script made may outlive the run: each start the
        // system counts needs an end of its own, which a call per object
        // would never give.
        static thread_local bool comStarted = false;
        if (!comStarted) {
            CoInitialize(nullptr);
            comStarted = true;
        }
        const WideString progId = VarToWideStr(m->GetParam(0));
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
        IDispatch* dispatch = nullptr;
        // The object is created only if the class was found, and a failure of either step ends in
        // the one error below.
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr))
            throw EOleSysError(Format("Cannot create OLE object %s: %s", StrParam(m, 0),
                                      SysErrorMessage(static_cast<Cardinal>(hr))));
        Variant result = Variant::FromDispatch(dispatch);
        // This gives back the reference CoCreateInstance handed over. The object then lives on
        // only through a reference held by the Variant, so the release has to come after the
        // Variant is built.
        dispatch->Release();
        return result;
    }
    if (kzIs(name, "VARARRAYCREATE")) {
        const Variant bounds = m->GetParam(0);
        std::vector<int> b;
        if (bounds.IsArray())
            for (int i = VarArrayLowBound(bounds, 1); i <= VarArrayHighBound(bounds, 1); ++i)
                b.push_back(bounds.GetElement({i}).AsInteger());
        // Sized before it is made: every element takes a Variant's room.
        Int64 bytes = static_cast<Int64>(sizeof(Variant));
        // The bounds are a flat list of low and high pairs, one per dimension: [0, 9, 1, 3] means
        // 10 by 3, or 30 elements. An inverted pair counts as 0 elements, and Int64 keeps a range
        // such as -1 to 2147483647 from overflowing.
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            bytes *= std::max<Int64>(0, Int64(b[i + 1]) - b[i] + 1);
            kzCheckValueBytes(bytes);
        }
        return VarArrayCreate(b, static_cast<TVarType>(IntParam(m, 1)));
    }
    if (kzIs(name, "VARTYPE"))
        return Variant(static_cast<int>(m->GetParam(0).VarType()));
    return Variant();
}
