// Typed access to the fields of a table's current record image.
//
// Field encodings: text in every type, except that tables of version 0x30
// keep B, G, I, M, T and Y in binary form (little-endian):
//   I  4-byte signed integer          M, G  4-byte block number
//   B  8-byte IEEE double             Y     8-byte integer, amount * 10,000
//   T  4-byte Julian day, then 4-byte milliseconds of the day
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "classlib/core/Rounding.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_dbflink.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_memo.h"
#include "dbase/jq6_tool.h"

namespace {

// Messages of this unit that the shared table does not carry.
inline constexpr const char* SInvalidPassword = "Invalid Password for file %s";
inline constexpr const char* SNumericTooBig = "numeric value too big in field %s";

// Days from the start of year 1 to Julian day 0, as the T layout counts them.
inline constexpr double kTimeDayBase = 1721425;
inline constexpr double kMsPerDay = 86400000;

// The number a T field keeps for a date-time, as NumberByNumber reads it:
// milliseconds from the day before 1 January of year 1, the time rounded
// to the millisecond and counted forward from midnight whatever the sign
// of the day, as the data set's date-time fields count them.
double TimeNumberOf(TDateTime value)
{
    const double whole = std::trunc(value);
    double day = whole + DateDelta;
    double ms = RoundHalfEven(std::fabs(value - whole) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += value < 0 ? -1 : 1;
    }
    return day * kMsPerDay + ms;
}

// Whether a number counted in a field's units (scaled by its decimals) is
// a whole number of them, but for a computed double's few units in its
// last place (0.1 + 0.2 is 0.3, 0.07 * 100 is 7, below as above); whole
// gets that number.
bool NearWhole(double scaled, double& whole)
{
    whole = std::nearbyint(scaled);
    const double unit = std::nextafter(std::fabs(scaled), HUGE_VAL) - std::fabs(scaled);
    return std::fabs(scaled - whole) <= 4 * unit;
}

// The number a value stands for; a single's is the shortest decimal that
// names it, the digits it was given (0.3, not 0.30000001...).
double NumberOf(const Variant& value)
{
    double number = value.AsDouble();
    if (value.VarType() == varSingle && std::isfinite(number)) {
        char text[32];
        const char* const end = std::to_chars(text, text + sizeof text, static_cast<float>(number)).ptr;
        std::from_chars(text, end, number);
    }
    return number;
}

bool IsLogicalTrue(char c) { return c != 0 && std::strchr(LogicalTrueLetters, c) != nullptr; }
bool IsLogicalFalse(char c) { return c != 0 && std::strchr(LogicalFalseLetters, c) != nullptr; }

// A complete decimal number with "." (leading blanks and NULs allowed); false otherwise.
bool ParseDbfNumber(std::string_view text, double& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\0'))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-'))
        ++p;
    int digits = 0, points = 0;
    for (; p < last; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && points == 0)
            ++points;
        else
            return false;
    }
    if (digits == 0)
        return false;
    if (*first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == last;
}

// Fixed notation with "." whatever the locale; negative zero prints as zero.
String FormatFixed(double value, int decimals)
{
    return FormatFixedText(value, 0, decimals);
}

} // namespace

// TjqDBFFields -------------------------------------------------------------

TjqDBFFields::TjqDBFFields(JQO_dBaseFld* table, Integer fieldNumber)
    : Table(table), FieldName(table->FieldNameOf(fieldNumber)), Length(table->Descriptor(fieldNumber)[16]),
      Decimals(table->Descriptor(fieldNumber)[17]), FieldType(table->FieldTypeOf(fieldNumber)),
      FieldNumber(fieldNumber), Offset(table->FieldOffset(fieldNumber)),
      FieldVar(std::make_unique<TjqlDBFFieldVars>(table, fieldNumber, FieldName))
{
}

TjqDBFFields::~TjqDBFFields() = default;

// JQO_dBaseFld -------------------------------------------------------------

JQO_dBaseFld::JQO_dBaseFld(const String& fileName, bool readWrite, bool shared, const String& password)
    : JQO_dBaseDBF(fileName, readWrite, shared, password)
{
    TScopeExit failedOpen([this] { AbandonOpen(); });
    CheckFieldLayout();
    ExpressionLink = std::make_unique<TjqExpUserLink>();
    // A table whose header names a Windows code page keeps ANSI text:
    // taken as OEM text, as every other table is until told otherwise (an
    // OEM page, or none named), its Cyrillic letters would be turned into
    // other characters by every value written and every case fold.
    SetTranslateOEM(!NamesAnsiCodePage(HeaderImage[29]));
    RegisterExpressionObjects();
    std::fill(FieldChanged.begin(), FieldChanged.end(), 0);
    for (Integer f = 1; f <= FieldCount; ++f) {
        const char type = FieldTypeOf(f);
        if (type == 'M' || type == 'G' || (type == 'B' && Version != 0x30))
            memoFields_.push_back(f);
    }
    failedOpen.Dismiss();
}

bool JQO_dBaseFld::NamesAnsiCodePage(Byte languageDriver)
{
    switch (languageDriver) {
    case 0x03: case 0x57: case 0x58: case 0x59: // 1252
    case 0x7D: // 1255
    case 0x7E: // 1256
    case 0xC8: // 1250
    case 0xC9: // 1251
    case 0xCA: // 1254
    case 0xCB: // 1253
    case 0xCC: // 1257
        return true;
    default:
        return false;
    }
}

JQO_dBaseFld::~JQO_dBaseFld()
{
    ExpressionLink.reset();
}

void JQO_dBaseFld::SetTranslateOEM(bool value)
{
    translateOEM_ = value;
    if (ExpressionLink)
        ExpressionLink->Translate = value ? 1 : 0;
}

void JQO_dBaseFld::CheckFieldLayout()
{
    Int64 offset = 1;
    for (Integer f = 1; f <= FieldCount; ++f) {
        const Byte* d = Descriptor(f);
        const Integer width = d[11] == 'C' ? d[16] + 256 * d[17] : d[16];
        offset += width;
    }
    if (Encrypted) {
        // Descriptors deciphered with a wrong password are garbage.
        if (offset != RecordLength)
            throw EPelmiraEncryption(Format(SInvalidPassword, FileName()));
    } else if (offset > RecordLength) {
        // Fields reaching past the record would be read outside the image.
        RaiseErrorAt(jq6_cnst::SInvalidHeader, 10);
    }
    // The in-memory descriptors carry each field's offset and number.
    Integer running = 1;
    for (Integer f = 1; f <= FieldCount; ++f) {
        Byte* d = Descriptor(f);
        PutLE32(d + 12, static_cast<Cardinal>(running));
        PutLE16(d + 26, static_cast<Word>(f));
        running += FieldWidth(f);
    }
    for (Integer f = 1; f <= FieldCount; ++f) {
        // A binary field narrower than its layout cannot hold it.
        static const char binary8[] = "BYT";
        const Byte* d = Descriptor(f);
        // The message names the width in the field's descriptor.
        const Int64 widthAt = Int64(HeaderSize) + Int64(f - 1) * DescriptorSize + 16;
        if (Version == 0x30 && d[11] != 0 && std::strchr(binary8, d[11]) && d[16] < 8)
            RaiseErrorAt(jq6_cnst::SInvalidHeader, widthAt);
        if (Version == 0x30 && d[11] != 0 && std::strchr("GIM", d[11]) && d[16] < 4)
            RaiseErrorAt(jq6_cnst::SInvalidHeader, widthAt);
    }
}

void JQO_dBaseFld::RegisterExpressionObjects()
{
    ExpressionLink->AddFunction(new TjqlDBFRecNo(this));
    ExpressionLink->AddFunction(new TjqlDBFDeleted(this));
    ExpressionLink->AddFunction(new TjqlDBFBOF(this));
    ExpressionLink->AddFunction(new TjqlDBFEOF(this));
    ExpressionLink->AddFunction(new TjqlDBFType(this));
    ExpressionLink->AddFunction(new TjqlDBFLen(this));
    ExpressionLink->AddFunction(new TjqlDBFFieldNo(this));

    for (Integer f = 1; f <= FieldCount; ++f) {
        auto field = std::make_unique<TjqDBFFields>(this, f);
        const String name = field->FieldName;
        // Reached by the name alone and as alias.name.
        auto variable = std::make_unique<TjqlDBFFieldVars>(this, f, name + ";" + AliasName + "." + name);
        if (ExpressionLink->AddVariable(variable.get()) || variable->RefCount > 0)
            variable.release(); // the registry frees it
        // A damaged table may name two fields alike: the first keeps the name.
        if (FieldList->IndexOf(name) < 0)
            FieldList->AddObject(name, field.release());
    }
}

Integer JQO_dBaseFld::FieldWidth(Integer field) const
{
    if (!ValidField(field))
        return 0;
    const Byte* d = Descriptor(field);
    return d[11] == 'C' ? d[16] + 256 * d[17] : d[16];
}

Integer JQO_dBaseFld::FieldDecimals(Integer field) const
{
    if (!ValidField(field))
        return 0;
    const Byte* d = Descriptor(field);
    return d[11] == 'C' ? 0 : d[17];
}

Integer JQO_dBaseFld::FieldOffset(Integer field) const
{
    if (!ValidField(field))
        return 0;
    // Set in the in-memory descriptor when the table was opened.
    const Byte* d = Descriptor(field);
    return static_cast<Integer>(GetLE32(d + 12));
}

String JQO_dBaseFld::FieldNameOf(Integer field) const
{
    if (!ValidField(field))
        return String();
    const char* name = reinterpret_cast<const char*>(Descriptor(field));
    return String(name, strnlen(name, 11));
}

char JQO_dBaseFld::FieldTypeOf(Integer field) const
{
    return ValidField(field) ? static_cast<char>(Descriptor(field)[11]) : 0;
}

namespace {

// Letters, digits and underscores of the ASCII set, the usual names.
bool IsPlainName(const char* name, std::size_t length)
{
    return std::all_of(name, name + length, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

Integer JQO_dBaseFld::FieldNumber(const String& name) const
{
    const String wanted = TrimRight(name);
    // Plain names are told apart without the system's collation, which
    // folds their case the same way at the cost of a call per name.
    const bool plain = IsPlainName(wanted.data(), wanted.size());
    for (Integer f = 1; f <= FieldCount; ++f) {
        const char* field = reinterpret_cast<const char*>(Descriptor(f));
        const std::size_t length = strnlen(field, 11);
        if (plain && IsPlainName(field, length)) {
            if (length == wanted.size() &&
                std::equal(field, field + length, wanted.data(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); }))
                return f;
            continue;
        }
        if (CompareCollatedZNoCase(wanted.c_str(), FieldNameOf(f).c_str()) == 0)
            return f;
    }
    return 0;
}

Integer JQO_dBaseFld::FindField(const String& name)
{
    const Integer field = FieldNumber(name);
    if (field == 0)
        throw EPelmiraError(Format(jq6_cnst::SNoFieldName, FileName() + "->" + name));
    LastDescriptor = Descriptor(field);
    return field;
}

Byte* JQO_dBaseFld::DescriptorByName(const String& name)
{
    return Descriptor(FindField(name));
}

Integer JQO_dBaseFld::CheckedDescriptor(const String& name, char requested)
{
    const Integer field = FindField(name);
    const char type = FieldTypeOf(field);
    const bool fits = requested == 'N' ? std::strchr("BFGIMN", type) != nullptr : type == requested;
    if (!fits || type == 0)
        throw EPelmiraError(Format(jq6_cnst::SFieldIncorrectType, name));
    return field;
}

bool JQO_dBaseFld::IsBinaryField(Integer field) const
{
    const char type = FieldTypeOf(field);
    return Version == 0x30 && type != 0 && std::strchr("BGIMTY", type) != nullptr;
}

String JQO_dBaseFld::FieldMessageArgument(Integer field, const String& text) const
{
    return BareFileName(FileName()) + "->" + FieldNameOf(field) + " (" + text + ")";
}

std::string_view JQO_dBaseFld::RightTrimmedView(Integer field) const
{
    const char* p = reinterpret_cast<const char*>(CurrentBuffer) + FieldOffset(field);
    std::size_t n = static_cast<std::size_t>(FieldWidth(field));
    // Some writers fill unused fields with NUL bytes: they count as blanks,
    // so such a field reads as empty for its text and its number alike.
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return std::string_view(p, n);
}

String JQO_dBaseFld::RightTrimmedText(Integer field) const
{
    return String(RightTrimmedView(field));
}

void JQO_dBaseFld::GotoRecord(Integer position)
{
    JQO_dBaseDBF::GotoRecord(position);
    std::fill(FieldChanged.begin(), FieldChanged.end(), 0);
}

// Raw text -------------------------------------------------------------------

String JQO_dBaseFld::TextByNumber(Integer field)
{
    if (!ValidField(field))
        return String();
    return String(reinterpret_cast<const char*>(CurrentBuffer) + FieldOffset(field),
                  static_cast<std::size_t>(FieldWidth(field)));
}

String JQO_dBaseFld::TextByName(const String& name)
{
    return TextByNumber(FindField(name));
}

void JQO_dBaseFld::PutRawFieldText(Integer field, const char* text, std::size_t length)
{
    Byte* p = CurrentBuffer + FieldOffset(field);
    const std::size_t width = static_cast<std::size_t>(FieldWidth(field));
    const std::size_t n = length < width ? length : width;
    std::memset(p, ' ', width);
    const char type = FieldTypeOf(field);
    if (type == 'C' || type == 'D' || type == 'L')
        std::memcpy(p, text, n);
    else
        std::memcpy(p + width - n, text, n);
    FieldChanged[static_cast<std::size_t>(field)] = 1;
    RecordModified = true;
}

bool JQO_dBaseFld::PutTextByNumber(Integer field, const String& text)
{
    return PutTextBytes(field, text.data(), text.size());
}

bool JQO_dBaseFld::PutTextBytes(Integer field, const char* text, std::size_t length)
{
    if (!ValidField(field))
        return false;
    PutRawFieldText(field, text, length);
    return true;
}

bool JQO_dBaseFld::PutTextByName(const String& name, const String& text)
{
    return PutTextByNumber(FindField(name), text);
}

// Numbers --------------------------------------------------------------------

double JQO_dBaseFld::NumberByNumber(Integer field)
{
    if (!ValidField(field))
        return 0;
    if (IsBinaryField(field)) {
        const Byte* p = CurrentBuffer + FieldOffset(field);
        switch (FieldTypeOf(field)) {
        case 'B': {
            double d;
            std::memcpy(&d, p, sizeof d);
            return d;
        }
        case 'Y':
            return static_cast<double>(GetLESigned(p, 8)) / 10000.0;
        case 'T': {
            const Int64 day = GetLESigned(p, 4), ms = GetLESigned(p + 4, 4);
            if (day == 0 && ms == 0)
                return 0;
            return (static_cast<double>(day) - kTimeDayBase) * kMsPerDay + static_cast<double>(ms);
        }
        default: // I, M, G
            if (std::memcmp(p, "    ", 4) == 0)
                return 0;
            return static_cast<double>(GetLESigned(p, 4));
        }
    }
    // Read in place: a number is read for every record of a walk.
    const std::string_view text = RightTrimmedView(field);
    if (text.empty())
        return 0;
    double value = 0;
    if (!ParseDbfNumber(text, value))
        throw EPelmiraError(Format(jq6_cnst::SInvalidNumericInField, FieldMessageArgument(field, String(text))));
    return value;
}

double JQO_dBaseFld::NumberByName(const String& name)
{
    return NumberByNumber(CheckedDescriptor(name, 'N'));
}

bool JQO_dBaseFld::PutNumberByNumber(Integer field, double value)
{
    if (!ValidField(field))
        return false;
    const char type = FieldTypeOf(field);
    const char* allowed = Version == 0x30 ? "BFGMNITY" : "BFGMN";
    if (type == 0 || std::strchr(allowed, type) == nullptr)
        throw EPelmiraError(Format(jq6_cnst::SFieldIncorrectType, FieldNameOf(field)));
    if (IsBinaryField(field)) {
        if (!HoldsNumber(field, value))
            throw EPelmiraError(Format(SNumericTooBig, FieldNameOf(field) + " - " + FormatFixed(value, 4)));
        Byte* p = CurrentBuffer + FieldOffset(field);
        switch (type) {
        case 'B':
            std::memcpy(p, &value, sizeof value);
            break;
        case 'Y':
            PutLE(p, 8, static_cast<UInt64>(static_cast<Int64>(RoundHalfEven(value * 10000.0))));
            break;
        case 'T':
            if (value == 0) {
                std::memset(p, 0, 8);
            } else {
                const double days = std::trunc(value / kMsPerDay);
                PutLE(p, 4, static_cast<UInt64>(static_cast<Int64>(days + kTimeDayBase)));
                PutLE(p + 4, 4, static_cast<UInt64>(static_cast<Int64>(std::trunc(value - days * kMsPerDay))));
            }
            break;
        default: // I, M, G
            PutLE(p, 4, static_cast<UInt64>(static_cast<Int64>(std::trunc(value))));
        }
        FieldChanged[static_cast<std::size_t>(field)] = 1;
        RecordModified = true;
        return true;
    }
    const Integer width = FieldWidth(field);
    const String text = std::isfinite(value) ? FormatFixed(value, FieldDecimals(field)) : String("*");
    if (static_cast<Integer>(text.size()) > width || !std::isfinite(value))
        throw EPelmiraError(Format(SNumericTooBig, FieldNameOf(field) + " - " + text));
    PutRawFieldText(field, text.data(), text.size());
    return true;
}

bool JQO_dBaseFld::HoldsNumber(Integer field, double value) const
{
    if (!IsBinaryField(field))
        return std::isfinite(value) &&
               static_cast<Integer>(FormatFixed(value, FieldDecimals(field)).size()) <= FieldWidth(field);
    switch (FieldTypeOf(field)) {
    case 'B': return true;
    case 'Y': return std::fabs(RoundHalfEven(value * 10000.0)) < 9.2e18;
    case 'T': return std::fabs(std::trunc(value / kMsPerDay)) < 2.0e9;
    default: { // I, M, G
        const double whole = std::trunc(value);
        return whole >= std::numeric_limits<Integer>::min() && whole <= std::numeric_limits<Integer>::max();
    }
    }
}

bool JQO_dBaseFld::PutNumberByName(const String& name, double value)
{
    return PutNumberByNumber(CheckedDescriptor(name, 'N'), value);
}

// Dates and logicals -----------------------------------------------------------

Integer JQO_dBaseFld::DateByNumber(Integer field)
{
    if (!ValidField(field))
        return 0;
    const String text = TextByNumber(field);
    try {
        return DBFDate().DBFTextToJulian(text);
    } catch (const EConvertError&) {
        throw EPelmiraError(Format(jq6_cnst::SInvalidDateInField, FieldMessageArgument(field, text)));
    }
}

Integer JQO_dBaseFld::DateByName(const String& name)
{
    return DateByNumber(CheckedDescriptor(name, 'D'));
}

bool JQO_dBaseFld::PutDateByNumber(Integer field, Integer julian)
{
    if (!ValidField(field) || FieldTypeOf(field) != 'D')
        return false;
    if (julian == -1)
        throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "Date", FieldNameOf(field)));
    const String text = DBFDate().JulianToDBFText(julian);
    PutRawFieldText(field, text.data(), text.size());
    return true;
}

bool JQO_dBaseFld::PutDateByName(const String& name, Integer julian)
{
    return PutDateByNumber(CheckedDescriptor(name, 'D'), julian);
}

bool JQO_dBaseFld::LogicalByNumber(Integer field)
{
    if (!ValidField(field) || FieldWidth(field) == 0)
        return false;
    return IsLogicalTrue(static_cast<char>(CurrentBuffer[FieldOffset(field)]));
}

bool JQO_dBaseFld::LogicalByName(const String& name)
{
    return LogicalByNumber(CheckedDescriptor(name, 'L'));
}

bool JQO_dBaseFld::PutLogicalByNumber(Integer field, bool value)
{
    if (!ValidField(field))
        return false;
    if (FieldTypeOf(field) != 'L')
        throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "Logical", FieldNameOf(field)));
    PutRawFieldText(field, value ? "T" : "F", 1);
    return true;
}

bool JQO_dBaseFld::PutLogicalByName(const String& name, bool value)
{
    return PutLogicalByNumber(CheckedDescriptor(name, 'L'), value);
}

// Display and value texts --------------------------------------------------------

String JQO_dBaseFld::DisplayTextByNumber(Integer field)
{
    if (!ValidField(field))
        return String();
    const String text = RightTrimmedText(field);
    switch (FieldTypeOf(field)) {
    case 'N':
    case 'F': {
        const String trimmed = Trim(text);
        return trimmed.empty() ? FormatFixed(0, FieldDecimals(field)) : trimmed;
    }
    case 'D': {
        const Integer julian = DateByNumber(field);
        return julian <= 0 ? String() : DBFDate().JulianToDisplayText(julian);
    }
    case 'L':
        return !text.empty() && IsLogicalTrue(text[0]) ? "T" : "F";
    // A 0x30 table keeps a binary number there (a double, or a G field's
    // block number), whose bytes sort after "0" or not by chance: the
    // field always names its kind in capitals.
    case 'B':
        return Version == 0x30 ? "--BINARY--" : (text > "0" ? "--BINARY--" : "--binary--");
    case 'G':
        return Version == 0x30 ? "-GENERAL--" : (text > "0" ? "-GENERAL--" : "-general--");
    case 'M':
        return ReadMemoText(field);
    default:
        return text;
    }
}

String JQO_dBaseFld::DisplayTextByName(const String& name)
{
    return DisplayTextByNumber(FindField(name));
}

bool JQO_dBaseFld::PutValueTextByNumber(Integer field, const String& text)
{
    if (!ValidField(field))
        return false;
    switch (FieldTypeOf(field)) {
    case 'D': {
        Integer julian = 0;
        try {
            julian = DBFDate().DBFTextToJulian(text);
        } catch (const EConvertError&) {
            throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "Date", FieldNameOf(field)));
        }
        return PutDateByNumber(field, julian);
    }
    case 'N':
    case 'F': {
        const String trimmed = TrimRight(text);
        double value = 0;
        if (!trimmed.empty() && !TryStrToFloat(trimmed, value))
            throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "Number", FieldNameOf(field)));
        return PutNumberByNumber(field, value);
    }
    case 'B':
    case 'I':
    case 'Y': {
        // A 0x30 table keeps binary numbers there (a double, an integer, a
        // currency), never the text's bytes; elsewhere B names memo blocks.
        if (Version != 0x30)
            return PutTextByNumber(field, text);
        const String trimmed = Trim(text);
        double value = 0;
        if (!trimmed.empty() && !TryStrToFloat(trimmed, value))
            throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "Number", FieldNameOf(field)));
        return PutNumberByNumber(field, value);
    }
    case 'L': {
        if (text.empty())
            return PutLogicalByNumber(field, false);
        if (IsLogicalTrue(text[0]))
            return PutLogicalByNumber(field, true);
        if (IsLogicalFalse(text[0]))
            return PutLogicalByNumber(field, false);
        double value = 0;
        if (!TryStrToFloat(Trim(text), value))
            throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "Logical", FieldNameOf(field)));
        return PutLogicalByNumber(field, std::trunc(value) != 0);
    }
    case 'T': {
        // A 0x30 table keeps a date-time as its day and time in binary,
        // never the text's bytes.
        if (Version != 0x30)
            return PutTextByNumber(field, text);
        const String trimmed = Trim(text);
        TDateTime stamp = 0;
        if (!trimmed.empty() && !TryStrToDateTime(trimmed, stamp))
            throw EPelmiraError(Format(jq6_cnst::SInvalidFieldValue, "DateTime", FieldNameOf(field)));
        return PutNumberByNumber(field, trimmed.empty() ? 0 : TimeNumberOf(stamp));
    }
    case 'M':
        return WriteMemoText(field, text);
    default:
        return PutTextByNumber(field, text);
    }
}

bool JQO_dBaseFld::PutValueTextByName(const String& name, const String& text)
{
    return PutValueTextByNumber(FindField(name), text);
}

// Records -----------------------------------------------------------------------

void JQO_dBaseFld::BlankRecord()
{
    std::memset(CurrentBuffer, ' ', static_cast<std::size_t>(RecordLength));
    for (Integer f = 1; f <= FieldCount; ++f) {
        const char type = FieldTypeOf(f);
        if (IsBinaryField(f)) {
            PutNumberByNumber(f, 0);
        } else if (type == 'N' || type == 'F') {
            // The zero PutNumberByNumber writes ("0", "0.00"), put straight
            // into the blanked field: tables of amounts blank a record for
            // every row they append. A field too narrow for it takes the
            // general road, which refuses it.
            const Integer decimals = FieldDecimals(f);
            const Integer length = decimals > 0 ? decimals + 2 : 1;
            const Integer width = FieldWidth(f);
            if (decimals > 4 || length > width) {
                PutNumberByNumber(f, 0);
                continue;
            }
            char* end = reinterpret_cast<char*>(CurrentBuffer) + FieldOffset(f) + width;
            char* p = end - length;
            *p = '0';
            if (decimals > 0) {
                p[1] = '.';
                std::memset(p + 2, '0', static_cast<std::size_t>(decimals));
            }
        }
    }
    std::fill(FieldChanged.begin(), FieldChanged.end(), 1);
    RecordModified = true;
    StatusUpdate(stBlankRecord, 0);
}

void JQO_dBaseFld::DeleteRecord()
{
    if (CurrentBuffer[0] == '*')
        return;
    CurrentBuffer[0] = '*';
    FieldChanged[0] = 1;
    RecordModified = true;
    WriteRecordAt(RecordNumber);
}

void JQO_dBaseFld::RecallRecord()
{
    if (CurrentBuffer[0] == ' ')
        return;
    CurrentBuffer[0] = ' ';
    FieldChanged[0] = 1;
    RecordModified = true;
    WriteRecordAt(RecordNumber);
}

// Memo fields ----------------------------------------------------------------------

JQobjMemo* JQO_dBaseFld::MemoFileFor()
{
    return OpenMemoFile();
}

JQobjMemo* JQO_dBaseFld::MemoAt(Integer field, Integer& block)
{
    JQobjMemo* memo = MemoFileFor();
    if (!memo || !ValidField(field))
        return nullptr;
    const double number = NumberByNumber(field);
    if (!(number >= 1 && number <= std::numeric_limits<Integer>::max()))
        return nullptr;
    block = static_cast<Integer>(number);
    return memo;
}

Integer JQO_dBaseFld::MemoLength(Integer field)
{
    Integer block = 0;
    JQobjMemo* memo = MemoAt(field, block);
    return memo ? memo->MemoLengthAt(block) : 0;
}

String JQO_dBaseFld::ReadMemoText(Integer field)
{
    Integer block = 0;
    JQobjMemo* memo = MemoAt(field, block);
    return memo ? memo->ReadMemoText(block) : String();
}

String JQO_dBaseFld::ReadStoredMemoText(Integer field)
{
    Integer block = 0;
    JQobjMemo* memo = MemoAt(field, block);
    return memo ? memo->ReadStoredText(block) : String();
}

Integer JQO_dBaseFld::MemoBlockIn(const Byte* image, Integer field) const
{
    const char* p = reinterpret_cast<const char*>(image) + FieldOffset(field);
    double block = 0;
    if (IsBinaryField(field)) {
        if (std::memcmp(p, "    ", 4) != 0)
            block = static_cast<double>(GetLESigned(reinterpret_cast<const Byte*>(p), 4));
    } else {
        std::size_t n = static_cast<std::size_t>(FieldWidth(field));
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        if (n == 0 || !ParseDbfNumber(std::string_view(p, n), block))
            return 0;
    }
    return block >= 1 && block <= std::numeric_limits<Integer>::max() ? static_cast<Integer>(block) : 0;
}

void JQO_dBaseFld::CopyMemosOfRecordRead()
{
    if (memoFields_.empty() || !HasMemoFile)
        return;
    for (const Integer field : memoFields_) {
        const Integer block = MemoBlockIn(CurrentBuffer, field);
        if (block == 0 || block != MemoBlockIn(BeforeImage.data(), field))
            continue;
        JQobjMemo* memo = MemoFileFor();
        if (!memo)
            return;
        PutNumberByNumber(field, memo->CopyMemo(block));
    }
}

void JQO_dBaseFld::Append()
{
    CopyMemosOfRecordRead();
    JQO_dBaseDBF::Append();
}

bool JQO_dBaseFld::WriteMemoText(Integer field, const String& text)
{
    JQobjMemo* memo = MemoFileFor();
    if (!memo || !ValidField(field))
        return false;
    const double current = NumberByNumber(field);
    const Integer block =
        current >= 1 && current <= std::numeric_limits<Integer>::max() ? static_cast<Integer>(current) : 0;
    const Integer stored = memo->WriteMemo(text.data(), block, static_cast<Integer>(text.size()));
    if (text.empty() && !IsBinaryField(field)) {
        // Other readers take a blank field for "no memo"; some refuse a 0.
        PutRawFieldText(field, "", 0);
        return true;
    }
    return PutNumberByNumber(field, text.empty() ? 0 : stored);
}

// Scratch records for keys ----------------------------------------------------------

String JQO_dBaseFld::TakeFieldName(const String& list, std::size_t& position)
{
    const std::size_t end = list.find(';', position);
    String name = Trim(list.substr(position, end == String::npos ? String::npos : end - position));
    position = end == String::npos ? list.size() : end + 1;
    return name;
}

double JQO_dBaseFld::FitBinary(Integer field, double value)
{
    const char type = FieldTypeOf(field);
    if ((type != 'I' && type != 'Y') || !std::isfinite(value))
        return value;
    const double scale = type == 'Y' ? 10000.0 : 1.0;
    double whole = 0;
    if (!NearWhole(value * scale, whole)) {
        NoRecordHolds = true;
        return value;
    }
    return whole / scale;
}

bool JQO_dBaseFld::ShowsNumber(Integer field, double value) const
{
    double whole = 0;
    return HoldsNumber(field, value) && NearWhole(value * std::pow(10.0, FieldDecimals(field)), whole);
}

bool JQO_dBaseFld::HoldsText(Integer field, const String& text) const
{
    switch (FieldTypeOf(field)) {
    case 'C': {
        // Compared without the trailing blanks and NUL bytes a field pads with.
        const std::size_t end = text.find_last_not_of(String(" \0", 2));
        return end == String::npos || static_cast<Integer>(end + 1) <= FieldWidth(field);
    }
    case 'N':
    case 'F': {
        const String trimmed = TrimRight(text);
        double number = 0;
        return trimmed.empty() || !TryStrToFloat(trimmed, number) || ShowsNumber(field, number);
    }
    case 'D': {
        // Eight digits that name no day are stored as no date: the records
        // with an empty date do not hold them.
        const String trimmed = TrimRight(text);
        if (trimmed.size() != 8 || trimmed == "00000000" || trimmed.find_first_not_of("0123456789") != String::npos)
            return true;
        return DBFDate().DBFTextToJulian(trimmed) != 0;
    }
    case 'T': {
        const String trimmed = Trim(text);
        TDateTime stamp = 0;
        return !IsBinaryField(field) || trimmed.empty() || !TryStrToDateTime(trimmed, stamp) ||
               HoldsNumber(field, TimeNumberOf(stamp));
    }
    default:
        return true;
    }
}

void JQO_dBaseFld::BuildRecord(Byte* buffer, const String& fieldList, const Variant& values, bool search)
{
    // The caller's image may be a data set's buffer rather than the table's
    // own: it must be current again afterwards, or a lookup made during an
    // edit would read and write the wrong record.
    Byte* const saved = CurrentBuffer;
    CurrentBuffer = buffer;
    NoRecordHolds = false;
    SearchedMemoTexts.clear();
    {
        TScopeExit restoreBuffer([&] { CurrentBuffer = saved; });
        BlankRecord();
        std::size_t position = 0;
        int index = 0;
        const int low = values.IsArray() ? VarArrayLowBound(values, 1) : 0;
        const int high = values.IsArray() ? VarArrayHighBound(values, 1) : 0;
        while (position < fieldList.size()) {
            const String name = TakeFieldName(fieldList, position);
            if (name.empty() && position >= fieldList.size())
                break;
            Variant value;
            if (values.IsArray()) {
                if (low + index <= high)
                    value = values.GetElement({low + index});
            } else if (index == 0) {
                value = values;
            } else {
                break; // a single value goes to the first name only
            }
            ++index;
            // A number for a 0x30 table's binary double, integer or currency
            // goes in as it is: its text could round it.
            const Integer field = FindField(name);
            const char type = FieldTypeOf(field);
            const bool binary = Version == 0x30 && (type == 'B' || type == 'I' || type == 'Y');
            // A search for a value no record holds finds nothing: the field
            // stays blank, as the search will not compare it.
            const auto putNumber = [&](double number) {
                if (search && !HoldsNumber(field, number))
                    NoRecordHolds = true;
                else
                    PutNumberByNumber(field, number);
            };
            if (value.IsNumeric() && binary) {
                // A currency goes into a currency field whole: a double
                // holds its ten-thousandths exactly only up to 2^53.
                if (type == 'Y' && value.VarType() == varCurrency) {
                    PutLE(CurrentBuffer + FieldOffset(field), 8, static_cast<UInt64>(value.AsCurrency().Raw()));
                    FieldChanged[static_cast<std::size_t>(field)] = 1;
                    RecordModified = true;
                } else {
                    putNumber(FitBinary(field, NumberOf(value)));
                }
                continue;
            }
            // A number searched in an N or F field is taken as it is: its
            // text could round it, and the field's text would round it to
            // the decimals the field shows.
            if (search && (type == 'N' || type == 'F') && value.IsNumeric()) {
                const double number = NumberOf(value);
                if (ShowsNumber(field, number))
                    PutNumberByNumber(field, number);
                else
                    NoRecordHolds = true;
                continue;
            }
            // A date-time goes into a 0x30 table's T field as it is: its
            // text has no milliseconds.
            if (type == 'T' && IsBinaryField(field) && (value.VarType() == varDate || value.IsNumeric())) {
                putNumber(TimeNumberOf(value.AsDate()));
                continue;
            }
            // A date field holds whole days of the years 1 to 9999: a date
            // out of them, or one with a time of day, is in no record.
            if (search && type == 'D' && value.VarType() == varDate) {
                const double date = value.AsDate();
                const String day = date == std::trunc(date) && std::fabs(date) < 1e7
                                       ? DBFDate().JulianToDBFText(DBFDate().DateTimeToJulian(date))
                                       : String(8, ' ');
                if (day[0] == ' ')
                    NoRecordHolds = true;
                else
                    PutTextByNumber(field, day);
                continue;
            }
            String text;
            if (!value.IsNull() && !value.IsEmpty()) {
                text = value.AsString();
                if (translateOEM_ && !text.empty())
                    text = AnsiToOemString(text);
            }
            // A search only reads the memo file: the text is compared with
            // the records' memos, and the field names no block.
            if (search && type == 'M') {
                const auto held = std::find_if(SearchedMemoTexts.begin(), SearchedMemoTexts.end(),
                                               [&](const auto& memo) { return memo.first == field; });
                if (held != SearchedMemoTexts.end())
                    held->second = text;
                else
                    SearchedMemoTexts.emplace_back(field, text);
                continue;
            }
            double number = 0;
            if (binary && TryStrToFloat(Trim(text), number))
                putNumber(FitBinary(field, number));
            else if (search && !HoldsText(field, text))
                NoRecordHolds = true;
            else
                PutValueTextByName(name, text);
        }
    }
}
