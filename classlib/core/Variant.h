#pragma once
// Variant: a self-describing value carrying one of the class library's type
// codes, with the library's conversion, arithmetic, comparison and logic rules.
//
// Invariants:
// - type_ holds exactly one code; varArray is the only flag ever set (the
//   element type rides in the low bits), varByRef is never stored.
// - One union holds the payload: scalars in its numbers; varString a String
//   and varOleStr a WideString built in its text room; arrays a pointer to
//   their data (owned, deep-copied: arrays are values, like strings).
// - varDispatch/varUnknown hold a counted COM reference: copy AddRefs,
//   destruction Releases. The header never sees a COM type.
// - owns_ is true exactly when the payload holds a text, an array or a COM
//   reference (Owns(type_)); a value without one is copied, moved and
//   dropped inline as its eight bytes of number, the common case.
// - An object reference is a varInt64 holding the address bit for bit, so
//   it survives every 64-bit integer road (Int64, UInt64, arrays, VARIANT).
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "Currency.h"
#include "Types.h"

using TDateTime = double;
using TVarType = Word;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varStrArg = 0x0048;
constexpr TVarType varString = 0x0100;
constexpr TVarType varAny = 0x0101;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

struct TVarArrayBound {
    int LowBound;
    int HighBound;
};

struct VarArrayData;

class Variant {
public:
    Variant() noexcept = default; // Empty
    Variant(bool value) : type_(varBoolean) { v_.b_ = value; }
    Variant(int value) : type_(varInteger) { v_.i_ = value; }
    Variant(long value) : type_(varInteger) { v_.i_ = value; }
    Variant(unsigned value) : type_(varLongWord) { v_.i_ = value; }
    Variant(unsigned long value) : type_(varLongWord) { v_.i_ = value; }
    Variant(long long value) : type_(varInt64) { v_.i_ = value; }           // varInt64
    Variant(unsigned long long value) : type_(varUInt64) { v_.u_ = value; } // varUInt64
    Variant(double value) : type_(varDouble) { v_.d_ = value; }
    Variant(const char* value);
    Variant(const String& value);
    Variant(String&& value);
    Variant(const wchar_t* value);
    Variant(const WideString& value);
    Variant(const Currency& value);
    // A pointer would silently become a Boolean; objects go through FromObject.
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, wchar_t>)
    Variant(T*) = delete;

    Variant(const Variant& other) : type_(other.type_), object_(other.object_), owns_(other.owns_)
    {
        if (owns_)
            CopyHeld(other);
        else
            v_.i_ = other.v_.i_;
    }
    Variant(Variant&& other) noexcept : type_(other.type_), object_(other.object_), owns_(other.owns_)
    {
        TakeFrom(other);
    }
    Variant& operator=(const Variant& other)
    {
        if (owns_ || other.owns_)
            return AssignCopy(other);
        type_ = other.type_;
        object_ = other.object_;
        v_.i_ = other.v_.i_;
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept
    {
        // What this holds may hold other (an element of this array): that
        // case goes the careful way.
        if (owns_)
            return AssignMove(std::move(other));
        if (this != &other) {
            type_ = other.type_;
            object_ = other.object_;
            owns_ = other.owns_;
            TakeFrom(other);
        }
        return *this;
    }
    ~Variant()
    {
        if (owns_)
            Release();
    }

    static Variant Null();
    static Variant FromDate(TDateTime value);
    static Variant FromObject(const TObject* object);
    // Takes a new reference to an IDispatch (AddRef); nullptr gives a nil dispatch.
    static Variant FromDispatch(void* dispatch);
    // A value of the given scalar type code (Smallint, ShortInt, Byte, Word...).
    static Variant FromInteger(Int64 value, TVarType type);

    TVarType VarType() const { return type_; }

    Integer AsInteger() const
    {
        if (type_ == varInteger && !object_)
            return static_cast<Integer>(v_.i_);
        return AsIntegerOther();
    }
    Int64 AsInt64() const;
    UInt64 AsUInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    TDateTime AsDate() const;
    bool AsBoolean() const { return type_ == varBoolean ? v_.b_ : AsBooleanOther(); }
    String AsString() const;
    WideString AsWideString() const;
    // The object whose address the value holds; Empty, Null and 0 give
    // nullptr; an address where no object of the library lives raises
    // EInvalidCast.
    TObject* AsObject() const;
    // The IDispatch held (no new reference); raises for other types.
    void* AsDispatch() const;

    bool IsNull() const { return type_ == varNull; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNumeric() const;
    bool IsString() const { return type_ == varString || type_ == varOleStr; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    // Made by FromObject from a non-nil object (and copies of it); such a
    // value refuses AsInteger.
    bool IsObject() const { return object_; }

    // Array access: indices are in the array's own bounds, one per dimension.
    Variant GetElement(std::initializer_list<int> indices) const;
    Variant GetElement(const std::vector<int>& indices) const;
    void SetElement(std::initializer_list<int> indices, const Variant& value);
    void SetElement(const std::vector<int>& indices, const Variant& value);
    // One-dimensional arrays. Writing through the reference stores the value
    // as given (no conversion to the element type; SetElement converts).
    Variant& operator[](int index);
    const Variant& operator[](int index) const;
    // A one-dimensional array's element in place; nullptr for an index
    // outside the bounds or a value of another shape, without raising, for
    // callers whose general road reports those.
    Variant* FindElement(int index);

    // Win32 VARIANT record conversion for automation calls. ToOleVariant
    // fills an uninitialised VARIANT the caller later clears with
    // VariantClear; FromOleVariant copies (AddRef/string copy).
    void ToOleVariant(void* oleVariant) const;
    static Variant FromOleVariant(const void* oleVariant);

private:
    friend struct VariantAccess;
    // Whether a value of the type holds a text, an array or a COM reference.
    static constexpr bool Owns(TVarType type)
    {
        return type == varString || type == varOleStr || type == varDispatch || type == varUnknown ||
               (type & varArray) != 0;
    }
    // The header (type, object flag, owns flag) is already other's: the
    // payload is taken over and other is left Empty.
    void TakeFrom(Variant& other) noexcept
    {
        if (owns_)
            MoveHeld(other);
        else
            v_.i_ = other.v_.i_;
        other.type_ = varEmpty;
        other.object_ = false;
        other.owns_ = false;
    }
    void MoveHeld(Variant& other) noexcept;
    void CopyHeld(const Variant& other);
    Variant& AssignCopy(const Variant& other);
    Variant& AssignMove(Variant&& other) noexcept;
    // Frees what the payload holds; the value is Empty afterwards.
    void Release() noexcept;
    void Clear() noexcept;
    Integer AsIntegerOther() const;
    bool AsBooleanOther() const;
    String& Text() { return *std::launder(reinterpret_cast<String*>(v_.text_)); }
    const String& Text() const { return *std::launder(reinterpret_cast<const String*>(v_.text_)); }
    WideString& WideText() { return *std::launder(reinterpret_cast<WideString*>(v_.text_)); }
    const WideString& WideText() const { return *std::launder(reinterpret_cast<const WideString*>(v_.text_)); }

    TVarType type_ = varEmpty;
    bool object_ = false;
    bool owns_ = false;
    union {
        Int64 i_;
        UInt64 u_;
        double d_;
        bool b_;
        void* p_; // COM reference or the array's data
        alignas(String) alignas(WideString) unsigned char text_[sizeof(String) > sizeof(WideString)
                                                                     ? sizeof(String)
                                                                     : sizeof(WideString)];
    } v_{};
};

// Type inspection ------------------------------------------------------------
inline TVarType VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
// Empty, or a nil dispatch/unknown reference.
bool VarIsClear(const Variant& v);
bool VarIsType(const Variant& v, TVarType type);
bool VarIsNumeric(const Variant& v);
// An integer of any width or a Boolean; floats and currency are not ordinals.
bool VarIsOrdinal(const Variant& v);
bool VarIsStr(const Variant& v);
bool VarIsArray(const Variant& v);
// Name of a type code as error messages print it inside parentheses:
// "Integer", "String", "Array Variant".
String VarTypeAsText(TVarType type);

// Conversions ----------------------------------------------------------------
String VarToStr(const Variant& v);          // Null gives ""
WideString VarToWideStr(const Variant& v);  // Null gives L""
Variant VarAsType(const Variant& v, TVarType type);

// Arrays ---------------------------------------------------------------------
// Bounds are {low, high} pairs for one to three dimensions.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& v);
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
// Sets the high bound of the last dimension, keeping elements that remain.
void VarArrayRedim(Variant& v, int highBound);
// The memory a value holds besides its own record: a text's characters, an
// array's elements and, in turn, what those hold; 0 for a scalar.
Int64 VarHeldBytes(const Variant& v);

// Operations -----------------------------------------------------------------
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b); // always floating point
Variant operator-(const Variant& a);
Variant VarDiv(const Variant& a, const Variant& b);
Variant VarMod(const Variant& a, const Variant& b);
Variant VarShl(const Variant& a, const Variant& b);
Variant VarShr(const Variant& a, const Variant& b);
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);
inline Variant& operator+=(Variant& a, const Variant& b) { return a = a + b; }
inline Variant& operator-=(Variant& a, const Variant& b) { return a = a - b; }

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool operator==(const Variant& a, const Variant& b);
bool operator!=(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
bool operator<=(const Variant& a, const Variant& b);
bool operator>(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);
