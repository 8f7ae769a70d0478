// Variant storage, conversions between type codes, and variant arrays.
#include "classlib/core/Variant.h"

#include <cmath>
#include <limits>

#include "classlib/core/Conversions.h"
#include "classlib/core/Rounding.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Object.h"
#include "classlib/core/Strings.h"
#include "classlib/core/VariantInternal.h"
#include "classlib/core/VariantText.h"
#include "classlib/core/WinApi.h"
#include <oaidl.h>

namespace {

// Fills the first two %s marks in order. The second search begins behind the inserted text, so a
// %s inside a is not mistaken for a mark; with fewer marks the spare arguments are dropped.
String ReplaceArgs(const char* text, const String& a, const String& b)
{
    String out(text);
    size_t at = out.find("%s");
    if (at != String::npos) {
        out.replace(at, 2, a);
        at = out.find("%s", at + a.size());
        if (at != String::npos)
            out.replace(at, 2, b);
    }
    return out;
}

bool IsCountedRef(TVarType t) { return t == varDispatch || t == varUnknown; }

void AddRefCom(void* p)
{
    if (p)
        static_cast<IUnknown*>(p)->AddRef();
}

void ReleaseCom(void* p)
{
    if (p)
        static_cast<IUnknown*>(p)->Release();
}

// Round half to even, as the library does when a float becomes an integer.
bool RoundToInt64(double d, Int64& out)
{
    // Infinity and NaN have no integer value, and casting them would be undefined.
    if (!std::isfinite(d))
        return false;
    double r = RoundHalfEven(d);
    // The upper limit is 2^63 itself and is excluded, because a double cannot hold 2^63 - 1. The
    // lower limit, -2^63, is exact and passes. The cast below is undefined outside this range.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    out = static_cast<Int64>(r);
    return true;
}

// Rounds a raw currency value, counted in ten-thousandths, to whole units with halves going to the
// even neighbour. Raw 25000 (2.5) gives q = 2, r = 5000 and stays 2; 35000 (3.5) gives q = 3,
// which is odd, and becomes 4. Division truncates toward zero, so negative values have a negative
// r and mirror this: -35000 becomes -4.
Int64 RoundCurrency(Int64 raw)
{
    Int64 q = raw / 10000, r = raw % 10000;
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    else if (r < -5000 || (r == -5000 && (q & 1)))
        --q;
    return q;
}

// Types not listed pass unchecked. For UInt64 that means a negative v is accepted and its bits are
// kept.
bool FitsType(Int64 v, TVarType t)
{
    switch (t) {
    case varShortInt: return v >= -128 && v <= 127;
    case varByte: return v >= 0 && v <= 255;
    case varSmallint: return v >= -32768 && v <= 32767;
    case varWord: return v >= 0 && v <= 65535;
    case varInteger: return v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max();
    case varLongWord: return v >= 0 && v <= 0xFFFFFFFFLL;
    default: return true;
    }
}

} // namespace

[[noreturn]] void VarCastError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(
        ReplaceArgs(SysConst::SVarTypeCouldNotConvert, VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void VarOverflowError(TVarType from, TVarType to)
{
    throw EVariantOverflowError(
        ReplaceArgs(SysConst::SVarTypeConvertOverflow, VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void VarInvalidOp() { throw EVariantInvalidOpError(SysConst::SInvalidVarOp); }

// Boolean is not counted here although it converts to a number; VarIsOrdinal adds it.
bool VarIsIntegerType(TVarType t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// The integer parse comes first because a double holds whole numbers exactly just up to 2^53, and
// a longer number would lose its last digits. Text with a fraction takes the second road and is
// rounded half to even, so a text read as 2.5 gives 2.
bool VarTextToInt64(const String& text, Int64& out)
{
    if (TryStrToInt64(text, out))
        return true;
    Extended d;
    return TryStrToFloat(Trim(text), d) && RoundToInt64(d, out);
}

String VarTypeAsText(TVarType type)
{
    // The array flag is tested before the switch, which masks it away; an Integer array reads
    // "Array Integer".
    if (type & varArray)
        return "Array " + VarTypeAsText(type & varTypeMask);
    switch (type & varTypeMask) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varError: return "Error";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varUnknown: return "Unknown";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varUInt64: return "UInt64";
    case varString: return "String";
    case varAny: return "Any";
    default: return "Unknown";
    }
}

// Construction and lifetime ---------------------------------------------------

Variant::Variant(const char* value) : type_(varString), owns_(true) { new (v_.text_) String(value ? value : ""); }
Variant::Variant(const String& value) : type_(varString), owns_(true) { new (v_.text_) String(value); }
Variant::Variant(String&& value) : type_(varString), owns_(true) { new (v_.text_) String(std::move(value)); }
Variant::Variant(const wchar_t* value) : type_(varOleStr), owns_(true)
{
    new (v_.text_) WideString(value ? value : L"");
}
Variant::Variant(const WideString& value) : type_(varOleStr), owns_(true) { new (v_.text_) WideString(value); }
// Held as the raw scaled integer, so the value does not pass through a double.
Variant::Variant(const Currency& value) : type_(varCurrency) { v_.i_ = value.Raw(); }

// Expects type_ to be other's already, since it decides how the payload is read. A text is moved
// into this storage and the source string is destroyed on the spot. The header of other is left as
// it was, so the caller must reset it before other could release the payload again.
void Variant::MoveHeld(Variant& other) noexcept
{
    if (type_ == varString) {
        new (v_.text_) String(std::move(other.Text()));
        other.Text().~String();
    } else if (type_ == varOleStr) {
        new (v_.text_) WideString(std::move(other.WideText()));
        other.WideText().~WideString();
    } else {
        v_.p_ = other.v_.p_; // the array or the COM reference changes hands
    }
}

void Variant::CopyHeld(const Variant& other)
{
    // The header is other's already; until the payload is built this holds
    // nothing, so a failed copy leaves an Empty value behind.
    owns_ = false;
    if (other.type_ == varString) {
        new (v_.text_) String(other.Text());
    } else if (other.type_ == varOleStr) {
        new (v_.text_) WideString(other.WideText());
    } else if (other.type_ & varArray) {
        // An array is copied whole, so changing an element of one variant does not show in the
        // other.
        v_.p_ = new VarArrayData(*static_cast<const VarArrayData*>(other.v_.p_));
    } else {
        // A COM reference is shared: both variants hold the same pointer, each with its own count.
        v_.p_ = other.v_.p_;
        AddRefCom(v_.p_);
    }
    // Set last: before this point there is no finished payload to release.
    owns_ = true;
}

// Assigning goes through a temporary copy followed by a move, so a copy that raises leaves the old
// value of this in place. Self-assignment returns without work, or is handled by the string's own
// assignment.
Variant& Variant::AssignCopy(const Variant& other)
{
    // A text over a text keeps the buffer this already has; neither can
    // live inside the other.
    if (type_ == varString && other.type_ == varString) {
        Text() = other.Text();
        return *this;
    }
    if (this != &other) {
        Variant copy(other); // copy first: other may live inside this array
        *this = std::move(copy);
    }
    return *this;
}

// The old payload is parked in a local that lives until the function returns. This matters when
// other is an element of the array held here: freeing the array first would destroy other before
// it was read.
Variant& Variant::AssignMove(Variant&& other) noexcept
{
    if (this == &other)
        return *this;
    if (type_ == varString && other.type_ == varString) {
        Text() = std::move(other.Text());
        // Makes other Empty instead of leaving it a string of unspecified content.
        other.Release();
        return *this;
    }
    Variant old(std::move(*this)); // released after the move, never twice
    // The header is copied before TakeFrom because the type code tells how the payload is to be
    // taken.
    type_ = other.type_;
    object_ = other.object_;
    owns_ = other.owns_;
    TakeFrom(other);
    return *this;
}

// Call it just for a value that owns its payload. The last branch treats whatever is neither text
// nor array as a COM pointer, so a plain number arriving here would be used as an address.
void Variant::Release() noexcept
{
    if (type_ == varString)
        Text().~String();
    else if (type_ == varOleStr)
        WideText().~WideString();
    else if (type_ & varArray)
        delete static_cast<VarArrayData*>(v_.p_);
    else
        ReleaseCom(v_.p_);
    // Resetting the header turns the value into an Empty one, so a later Clear does not release
    // the payload twice.
    owns_ = false;
    type_ = varEmpty;
    object_ = false;
    v_.i_ = 0;
}

// Values without a payload of their own skip Release, but their header still has to be reset.
void Variant::Clear() noexcept
{
    if (owns_)
        Release();
    type_ = varEmpty;
    object_ = false;
    v_.i_ = 0;
}

Variant Variant::Null()
{
    Variant v;
    v.type_ = varNull;
    return v;
}

// Built as a floating-point value and then relabelled; the number itself is unchanged.
Variant Variant::FromDate(TDateTime value)
{
    Variant v(value);
    v.type_ = varDate;
    return v;
}

Variant Variant::FromObject(const TObject* object)
{
    // The address bit for bit; AsObject reverses it from any 64-bit road.
    Variant v(static_cast<Int64>(reinterpret_cast<UInt64>(object)));
    // Nil is not marked as an object, so it still converts to a 32-bit integer as plain 0, while a
    // real address is refused by AsIntegerOther.
    v.object_ = object != nullptr;
    return v;
}

// Adds a reference of its own; the one held by the caller stays the caller's to release. A nil
// pointer is accepted and still marked as owned, which works because AddRefCom and ReleaseCom both
// pass over nil.
Variant Variant::FromDispatch(void* dispatch)
{
    Variant v;
    v.type_ = varDispatch;
    v.v_.p_ = dispatch;
    AddRefCom(dispatch);
    v.owns_ = true;
    return v;
}

// A value that does not fit raises an overflow error instead of being cut: 300 as a Byte fails,
// 255 passes.
Variant Variant::FromInteger(Int64 value, TVarType type)
{
    if (!VarIsIntegerType(type))
        throw EVariantBadVarTypeError(SysConst::SVarBadType);
    if (!FitsType(value, type))
        VarOverflowError(varInt64, type);
    Variant v;
    v.type_ = type;
    v.v_.i_ = value;
    return v;
}

// Accessors -------------------------------------------------------------------

bool Variant::IsNumeric() const
{
    return VarIsIntegerType(type_) || type_ == varSingle || type_ == varDouble || type_ == varCurrency;
}

// The target type serves the error messages alone. No check is made that the result fits it, so
// callers that want a narrower type must test the range themselves. Null, arrays and COM
// references end in the cast error. AsInt64 calls this for non-integer types and is called back
// for integer types, so the two do not loop.
Int64 VarToInt64For(const Variant& v, TVarType target)
{
    TVarType t = v.VarType();
    switch (t) {
    case varEmpty:
        return 0;
    case varBoolean:
        // True is -1, all bits set, in AsDouble and AsCurrency too.
        return v.AsBoolean() ? -1 : 0;
    case varSingle: case varDouble: case varDate: {
        Int64 out;
        if (!RoundToInt64(v.AsDouble(), out))
            VarOverflowError(t, target);
        return out;
    }
    case varCurrency:
        return RoundCurrency(v.AsCurrency().Raw());
    case varString: case varOleStr: {
        Int64 out;
        if (!VarTextToInt64(v.AsString(), out))
            VarCastError(t, target);
        return out;
    }
    default:
        if (VarIsIntegerType(t))
            return v.AsInt64();
        VarCastError(t, target);
    }
}

Int64 Variant::AsInt64() const
{
    if (VarIsIntegerType(type_))
        return v_.i_; // UInt64 reinterprets: addresses keep their bits
    return VarToInt64For(*this, varInt64);
}

UInt64 Variant::AsUInt64() const
{
    if (VarIsIntegerType(type_))
        return v_.u_;
    // Other types pass through Int64 on the way, so a floating-point value of 2^63 or more raises
    // an overflow error although a UInt64 could hold it.
    return static_cast<UInt64>(VarToInt64For(*this, varUInt64));
}

Integer Variant::AsIntegerOther() const
{
    // An address is no 32-bit number, whatever its value happens to be.
    if (object_)
        VarCastError(type_, varInteger);
    // For a UInt64 the signed view can mislead: with all 64 bits set it reads as -1, which would
    // pass as an Integer. That is why the test below compares the unsigned view for this type and
    // uses FitsType for the others.
    Int64 v = VarIsIntegerType(type_) ? v_.i_ : VarToInt64For(*this, varInteger);
    // UInt64 and Int64 holding addresses must never be cut to 32 bits silently.
    if (type_ == varUInt64 ? v_.u_ > 0x7FFFFFFFull : !FitsType(v, varInteger))
        VarOverflowError(type_, varInteger);
    return static_cast<Integer>(v);
}

double Variant::AsDouble() const
{
    switch (type_) {
    case varEmpty: return 0;
    case varSingle: case varDouble: case varDate: return v_.d_;
    case varCurrency: return Currency::FromRaw(v_.i_).ToDouble();
    case varBoolean: return v_.b_ ? -1 : 0;
    // Read through the unsigned view; the integer branch below would turn values of 2^63 and above
    // negative.
    case varUInt64: return static_cast<double>(v_.u_);
    case varString: case varOleStr: {
        Extended d;
        if (!TryStrToFloat(Trim(AsString()), d))
            VarCastError(type_, varDouble);
        return d;
    }
    default:
        // Types left over here, such as Null, arrays and COM references, have no numeric value and
        // raise the cast error.
        if (VarIsIntegerType(type_))
            return static_cast<double>(v_.i_);
        VarCastError(type_, varDouble);
    }
}

Currency Variant::AsCurrency() const
{
    switch (type_) {
    // The raw value is handed on as it is, without rounding.
    case varCurrency: return Currency::FromRaw(v_.i_);
    case varEmpty: return Currency();
    case varBoolean: return Currency(v_.b_ ? -1 : 0);
    case varSingle: case varDouble: case varDate: return Currency(v_.d_);
    case varUInt64: return Currency(static_cast<double>(v_.u_));
    case varString: case varOleStr: {
        Currency c;
        if (!TryStrToCurr(Trim(AsString()), c))
            VarCastError(type_, varCurrency);
        return c;
    }
    default:
        if (VarIsIntegerType(type_))
            return Currency(static_cast<long long>(v_.i_));
        VarCastError(type_, varCurrency);
    }
}

// Text is tried as a date and time first and as a plain number second. Numeric types are taken
// over by AsDouble as the date's number.
TDateTime Variant::AsDate() const
{
    switch (type_) {
    case varString: case varOleStr: {
        TDateTime d;
        String s = Trim(AsString());
        if (TryStrToDateTime(s, d))
            return d;
        Extended f;
        if (TryStrToFloat(s, f))
            return f;
        VarCastError(type_, varDate);
    }
    // Refused here rather than in AsDouble so that the error names Date as the wanted type, not
    // Double. The array test below has the same reason.
    case varNull: case varDispatch: case varUnknown: case varError:
        VarCastError(type_, varDate);
    default:
        if (IsArray())
            VarCastError(type_, varDate);
        return AsDouble();
    }
}

// Numbers are true when not zero. Text is tried as a boolean word first and then as a number, so
// "0" that is no boolean word to TryStrToBool still gives false.
bool Variant::AsBooleanOther() const
{
    switch (type_) {
    case varBoolean: return v_.b_;
    case varEmpty: return false;
    case varSingle: case varDouble: case varDate: return v_.d_ != 0;
    case varCurrency: return v_.i_ != 0;
    case varString: case varOleStr: {
        String s = Trim(AsString());
        bool b;
        if (TryStrToBool(s, b))
            return b;
        Extended d;
        if (TryStrToFloat(s, d))
            return d != 0;
        VarCastError(type_, varBoolean);
    }
    default:
        if (VarIsIntegerType(type_))
            return v_.i_ != 0;
        VarCastError(type_, varBoolean);
    }
}

String Variant::AsString() const
{
    switch (type_) {
    case varEmpty: return String();
    case varString: return Text();
    case varOleStr: return WideToString(WideText());
    case varBoolean: return v_.b_ ? "True" : "False";
    // A Single is held as a double, so printing it in full would show digits beyond its precision:
    // 0.1 would come out as about 0.10000000149. Seven significant digits hide them.
    case varSingle: return FloatToStrF(v_.d_, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(v_.d_);
    case varCurrency: return CurrToStr(Currency::FromRaw(v_.i_));
    case varDate: return DateTimeToStr(v_.d_);
    // Printed unsigned; IntToStr would show values of 2^63 and above as negative.
    case varUInt64: return std::to_string(v_.u_);
    default:
        if (VarIsIntegerType(type_))
            return IntToStr(v_.i_);
        VarCastError(type_, varString);
    }
}

WideString Variant::AsWideString() const
{
    if (type_ == varOleStr)
        return WideText();
    // AsString raises its cast error with String as the target. It is caught and raised anew so
    // that the message names OleStr, the type really asked for.
    try {
        return StringToWide(AsString());
    } catch (const EVariantTypeCastError&) {
        VarCastError(type_, varOleStr);
    }
}

TObject* Variant::AsObject() const
{
    if (type_ == varEmpty || type_ == varNull)
        return nullptr;
    if (!VarIsIntegerType(type_))
        VarCastError(type_, varInt64);
    // Any integer may arrive here (a script's value, a tag): only the
    // address of a live object passes.
    return CheckedObject(reinterpret_cast<const void*>(static_cast<UInt64>(v_.i_)));
}

// The pointer is lent without AddRef: it lasts as long as this variant holds it, and a caller who
// keeps it longer must add a reference. Empty and Null answer nil, other types without a reference
// raise the cast error.
void* Variant::AsDispatch() const
{
    if (type_ == varEmpty || type_ == varNull)
        return nullptr;
    if (!IsCountedRef(type_))
        VarCastError(type_, varDispatch);
    return v_.p_;
}

// Free functions ----------------------------------------------------------------

bool VarIsClear(const Variant& v)
{
    // A COM reference that holds nil counts as clear too.
    return v.IsEmpty() || (IsCountedRef(v.VarType()) && v.AsDispatch() == nullptr);
}

bool VarIsType(const Variant& v, TVarType type) { return v.VarType() == type; }
bool VarIsNumeric(const Variant& v) { return v.IsNumeric(); }
bool VarIsOrdinal(const Variant& v) { return VarIsIntegerType(v.VarType()) || v.VarType() == varBoolean; }
bool VarIsStr(const Variant& v) { return v.IsString(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

// Null gives empty text here, whereas AsString raises a cast error for it.
String VarToStr(const Variant& v) { return v.IsNull() ? String() : v.AsString(); }
WideString VarToWideStr(const Variant& v) { return v.IsNull() ? WideString() : v.AsWideString(); }

// The early returns come before the refusal of Null and arrays, so a value asked for in its own
// type passes whatever it is, an array included. After them, a type code with bits outside
// varTypeMask, such as an array type, is refused.
Variant VarAsType(const Variant& v, TVarType type)
{
    TVarType from = v.VarType();
    if (from == type)
        return v;
    if (type == varEmpty)
        return Variant();
    if (type == varNull)
        return Variant::Null();
    if (type == varVariant)
        return v;
    // Null and arrays have no scalar value; only the cases above accept them.
    if (from == varNull || v.IsArray() || (type & ~varTypeMask) != 0)
        VarCastError(from, type);
    switch (type) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: {
        if (v.IsObject()) // an address is no 32-bit number
            VarCastError(from, type);
        // Integer sources are read directly, keeping their bits; others are converted with the
        // final type named in the errors.
        Int64 i = VarIsIntegerType(from) ? v.AsInt64() : VarToInt64For(v, type);
        // A UInt64 above 2^63 - 1 appears in i as a negative number and could pass for a small
        // one, so its unsigned value is tested before the range of the target type.
        if (from == varUInt64 ? v.AsUInt64() > 0x7FFFFFFFFFFFFFFFull || !FitsType(i, type) : !FitsType(i, type))
            VarOverflowError(from, type);
        return Variant::FromInteger(i, type);
    }
    case varInt64:
        // From a UInt64 this keeps the bits rather than testing the range, so an address survives
        // the conversion.
        return Variant(v.AsInt64());
    case varUInt64:
        return Variant(v.AsUInt64());
    case varSingle: {
        double d = v.AsDouble();
        // Just finite values can overflow; infinity and NaN exist in a float as well and pass
        // through.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            VarOverflowError(from, type);
        // The trip through float drops the bits a Single cannot hold, so the stored double equals
        // the Single's value.
        Variant r(static_cast<double>(static_cast<float>(d)));
        VariantAccess::SetType(r, varSingle);
        return r;
    }
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDate(v.AsDate());
    case varBoolean: return Variant(v.AsBoolean());
    case varString: return Variant(v.AsString());
    case varOleStr: return Variant(v.AsWideString());
    case varDispatch: case varUnknown:
        // Empty becomes a nil reference of the wanted type.
        if (from == varEmpty) {
            Variant r;
            VariantAccess::SetType(r, type);
            return r;
        }
        if (IsCountedRef(from)) { // both are IUnknown-based references
            // The copy takes its own reference, and changing the label afterwards leaves that
            // count alone.
            Variant r(v);
            VariantAccess::SetType(r, type);
            return r;
        }
        VarCastError(from, type);
    default:
        throw EVariantBadVarTypeError(SysConst::SVarBadType);
    }
}

void VariantAccess::SetType(Variant& v, TVarType type)
{
    // Only numbers and COM references are retyped: the payload stays valid.
    v.type_ = type;
    v.owns_ = Variant::Owns(type);
}

// Arrays --------------------------------------------------------------------------

namespace {

// Empty, Null and array codes are no element types; an array inside an array has to be held by a
// Variant element.
bool ValidElementType(TVarType t)
{
    switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varOleStr: case varDispatch: case varError: case varBoolean: case varVariant: case varUnknown:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: case varUInt64:
    case varString:
        return true;
    default:
        return false;
    }
}

// The value new elements start with. Elements of type Variant start Empty; typed ones get Empty
// converted to their type, such as 0 for integers, empty text for strings and nil for references.
Variant ZeroOf(TVarType elementType)
{
    if (elementType == varVariant)
        return Variant();
    return VarAsType(Variant(), elementType);
}

} // namespace

// Gives direct access to the held text, or nil when the value is of another type, WideString
// included. The pointer is good as long as the variant keeps holding this String.
String* VarTextOf(Variant& v) { return v.VarType() == varString ? &VariantAccess::Text(v) : nullptr; }

const String* VarTextOf(const Variant& v) { return v.VarType() == varString ? &VariantAccess::Text(v) : nullptr; }

// Takes a const variant but returns storage that can be written to; StoreElement depends on this,
// and readers should bind the result to a const reference.
VarArrayData& VariantAccess::Array(const Variant& v)
{
    if (!v.IsArray())
        throw EVariantNotAnArrayError(SysConst::SVarNotArray);
    return *static_cast<VarArrayData*>(v.v_.p_);
}

// The one place where array storage is laid out: the element count is the product of the dimension
// lengths. A dimension whose high bound is one below its low bound has length 0 and is allowed,
// which makes the array empty.
Variant VariantAccess::MakeArray(std::vector<TVarArrayBound> bounds, TVarType elementType)
{
    if (bounds.empty() || !ValidElementType(elementType))
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
    size_t count = 1;
    for (const TVarArrayBound& b : bounds) {
        // Widened to 64 bits first, since the distance between two int bounds may not fit an int.
        Int64 len = static_cast<Int64>(b.HighBound) - b.LowBound + 1;
        if (len < 0 || len > 0x7FFFFFFF)
            throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
        // Both factors are at most 2^31 - 1 here, so the product fits 64 bits and can be tested
        // after the multiplication.
        count *= static_cast<size_t>(len);
        if (count > 0x7FFFFFFF)
            throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
    }
    Variant v;
    auto* data = new VarArrayData();
    // The variant takes ownership before the elements are filled in, so the storage is freed if
    // filling it raises.
    v.type_ = varArray | elementType;
    v.owns_ = true;
    v.v_.p_ = data; // owned by v from here on
    data->ElementType = elementType;
    data->Bounds = std::move(bounds);
    data->Elements.assign(count, ZeroOf(elementType));
    return v;
}

// Turns one index per dimension into a position in the flat element list, the first index varying
// fastest. With bounds 0..2 and 1..4, indices (1, 3) give 1 + (3 - 1) * 3 = 7. Checking each index
// against both of its bounds keeps the result inside the list.
size_t VariantAccess::Offset(const VarArrayData& a, const int* indices, size_t n)
{
    if (n != a.Bounds.size())
        throw EVariantBadIndexError(SysConst::SVarArrayBounds);
    size_t offset = 0, stride = 1;
    for (size_t d = 0; d < n; ++d) {
        const TVarArrayBound& b = a.Bounds[d];
        if (indices[d] < b.LowBound || indices[d] > b.HighBound)
            throw EVariantBadIndexError(SysConst::SVarArrayBounds);
        offset += static_cast<size_t>(indices[d] - b.LowBound) * stride;
        stride *= static_cast<size_t>(b.HighBound - b.LowBound + 1);
    }
    return offset;
}

// The list holds pairs of low and high bound, one pair per dimension: {0, 2, 1, 4} makes 3 by 4,
// or 12 elements. An odd count is refused.
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType)
{
    if (bounds.empty() || bounds.size() % 2 != 0)
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
    std::vector<TVarArrayBound> b;
    for (size_t i = 0; i < bounds.size(); i += 2)
        b.push_back({bounds[i], bounds[i + 1]});
    return VariantAccess::MakeArray(std::move(b), elementType);
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType)
{
    return VarArrayCreate(std::vector<int>(bounds), elementType);
}

Variant VarArrayOf(const std::vector<Variant>& values)
{
    // An empty list gives the bounds 0..-1, a valid array of length 0.
    Variant v = VariantAccess::MakeArray({{0, static_cast<int>(values.size()) - 1}}, varVariant);
    // Replaces the Empty elements just made; the count agrees with the bounds because both come
    // from values.size().
    VariantAccess::Array(v).Elements = values;
    return v;
}

Variant VarArrayOf(std::initializer_list<Variant> values) { return VarArrayOf(std::vector<Variant>(values)); }

// Answers 0 for a value that is no array, where the bound functions raise.
int VarArrayDimCount(const Variant& v)
{
    return v.IsArray() ? static_cast<int>(VariantAccess::Array(v).Bounds.size()) : 0;
}

// Dimensions are numbered from 1. The reference points into the array held by v and must not
// outlive it.
static const TVarArrayBound& BoundOf(const Variant& v, int dim)
{
    const VarArrayData& a = VariantAccess::Array(v);
    if (dim < 1 || dim > static_cast<int>(a.Bounds.size()))
        throw EVariantBadIndexError(SysConst::SVarArrayBounds);
    return a.Bounds[dim - 1];
}

int VarArrayLowBound(const Variant& v, int dim) { return BoundOf(v, dim).LowBound; }
int VarArrayHighBound(const Variant& v, int dim) { return BoundOf(v, dim).HighBound; }

// Sums the storage behind a value: the bytes of its text, or for an array its element slots plus
// whatever those hold in turn. A plain number counts 0. An array of three elements, one of them
// the String "abc", counts 3 * sizeof(Variant) + 3.
Int64 VarHeldBytes(const Variant& v)
{
    // Arrays nested in arrays from a list, not a call per level: a script
    // can nest them as deep as it likes.
    Int64 bytes = 0;
    std::vector<const Variant*> pending{&v};
    while (!pending.empty()) {
        const Variant* x = pending.back();
        pending.pop_back();
        switch (x->VarType()) {
        case varString: bytes += static_cast<Int64>(VariantAccess::Text(*x).size()); break;
        case varOleStr: bytes += static_cast<Int64>(VariantAccess::WideText(*x).size() * sizeof(wchar_t)); break;
        default:
            if (x->IsArray()) {
                const VarArrayData& a = VariantAccess::Array(*x);
                bytes += static_cast<Int64>(a.Elements.size() * sizeof(Variant));
                // The slots are counted already, so just elements with text or an array behind
                // them are queued.
                for (const Variant& e : a.Elements)
                    if (e.IsString() || e.IsArray())
                        pending.push_back(&e);
            }
        }
    }
    return bytes;
}

// Changes the high bound of the last dimension and keeps the elements that remain. With lengths 3
// and 4 a slice is 12 / 4 = 3 elements; growing the last dimension to 5 makes 15, and the first 12
// stay where they are.
void VarArrayRedim(Variant& v, int highBound)
{
    VarArrayData& a = VariantAccess::Array(v);
    TVarArrayBound& last = a.Bounds.back();
    // One below the low bound is allowed and empties the array. The comparison is done in 64 bits
    // so that subtracting 1 from the smallest int does not overflow.
    if (static_cast<Int64>(highBound) < static_cast<Int64>(last.LowBound) - 1)
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate);
    // The last dimension varies slowest, so its elements sit at the end.
    size_t slice = a.Elements.size() / std::max<size_t>(1, static_cast<size_t>(last.HighBound - last.LowBound + 1));
    // An empty last dimension leaves no elements to divide, and the slice computed above would be
    // 0.
    if (last.HighBound < last.LowBound) { // empty: recompute the slice from the other dimensions
        slice = 1;
        for (size_t d = 0; d + 1 < a.Bounds.size(); ++d)
            slice *= static_cast<size_t>(a.Bounds[d].HighBound - a.Bounds[d].LowBound + 1);
    }
    last.HighBound = highBound;
    // Shrinking cuts slices off the end; growing fills the new ones with the element type's start
    // value.
    a.Elements.resize(slice * static_cast<size_t>(highBound - last.LowBound + 1), ZeroOf(a.ElementType));
}

Variant Variant::GetElement(const std::vector<int>& indices) const
{
    const VarArrayData& a = VariantAccess::Array(*this);
    // Returned as a copy: changing the result does not change the array.
    return a.Elements[VariantAccess::Offset(a, indices.data(), indices.size())];
}

Variant Variant::GetElement(std::initializer_list<int> indices) const
{
    // The indices are read where they are: an element access makes no list.
    const VarArrayData& a = VariantAccess::Array(*this);
    return a.Elements[VariantAccess::Offset(a, indices.begin(), indices.size())];
}

namespace {

void StoreElement(const Variant& array, const int* indices, size_t n, const Variant& value)
{
    VarArrayData& a = VariantAccess::Array(array);
    // The index is checked before the value is converted, and a conversion that raises leaves the
    // old element in place.
    size_t at = VariantAccess::Offset(a, indices, n);
    // Typed arrays keep their element type; an Int64 address stored into an
    // Integer array overflows loudly instead of losing its high half.
    a.Elements[at] = a.ElementType == varVariant ? value : VarAsType(value, a.ElementType);
}

} // namespace

void Variant::SetElement(const std::vector<int>& indices, const Variant& value)
{
    StoreElement(*this, indices.data(), indices.size(), value);
}

void Variant::SetElement(std::initializer_list<int> indices, const Variant& value)
{
    StoreElement(*this, indices.begin(), indices.size(), value);
}

// For arrays of one dimension; with more, Offset raises because a single index is given. The
// reference is into the element list, so a resize or a new value for the variant ends its life.
// Assigning through it does not convert to the array's element type as SetElement does.
Variant& Variant::operator[](int index)
{
    VarArrayData& a = VariantAccess::Array(*this);
    return a.Elements[VariantAccess::Offset(a, &index, 1)];
}

const Variant& Variant::operator[](int index) const
{
    const VarArrayData& a = VariantAccess::Array(*this);
    return a.Elements[VariantAccess::Offset(a, &index, 1)];
}

// Like operator[], but answers nil where that would raise: for a value that is no array, for more
// than one dimension and for an index out of bounds.
Variant* Variant::FindElement(int index)
{
    if (!IsArray())
        return nullptr;
    auto& a = *static_cast<VarArrayData*>(v_.p_);
    if (a.Bounds.size() != 1 || index < a.Bounds[0].LowBound || index > a.Bounds[0].HighBound)
        return nullptr;
    // Positions count from the low bound: index 5 in an array 3..8 is element 2.
    return &a.Elements[static_cast<size_t>(index - a.Bounds[0].LowBound)];
}
