/*
 * Describes published properties at run time and reads and writes them through those descriptions.
 * TPublisher::Add fills a class's tables, and the lookups search them by name. The typed calls
 * check the property's kind, setters also that it is writable, and then forward to its
 * TPropAccess. GetPropValue and SetPropValue choose the typed call by kind and convert from or to
 * Variant, using the enumeration and set text helpers at the end. A failed lookup, kind check or
 * value check ends in an EPropertyError.
 */
#include "TypInfo.h"

#include <algorithm>

#include "Component.h"
#include "Exceptions.h"
#include "MessageArg.h"
#include "WinApi.h"

namespace {
// Folds a to z only, so the result does not depend on the locale; accented letters must match
// exactly.
char UpAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameName(const String& a, const String& b)
{
    // The sizes are compared first because std::equal takes its length from a alone and would read
    // past the end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpAscii(x) == UpAscii(y); });
}

// Strips spaces and control characters such as tabs and line ends. The casts to unsigned char keep
// bytes from 0x80 up from looking negative, and so blank, where char is signed. An all-blank text
// gives an empty one.
String Trim(const String& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

WideString ToWide(const String& s)
{
    // The system call reports an error for a length of zero, so empty text is answered here.
    if (s.empty())
        return WideString();
    // The first call, without a buffer, returns the length needed and the second fills it. With an
    // explicit source length no terminator is counted, and embedded zeros are converted like other
    // characters.
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    WideString w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The counterpart of ToWide, with the same two calls. Characters that the system code page lacks
// are replaced, so text may not survive the way there and back.
String ToAnsi(const WideString& w)
{
    if (w.empty())
        return String();
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    String s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

TTypeInfo Simple(TTypeKind kind, const char* name)
{
    TTypeInfo ti;
    ti.Kind = kind;
    ti.Name = name;
    return ti;
}

// Indexed by the kind's number, so the names must stay in the order of TTypeKind; a new kind needs
// its entry at the same position.
const char* KindName(TTypeKind kind)
{
    static const char* const names[] = {"tkUnknown", "tkInteger", "tkChar", "tkEnumeration", "tkFloat",
                                        "tkString", "tkSet", "tkClass", "tkMethod", "tkWChar",
                                        "tkLString", "tkWString", "tkVariant", "tkInt64"};
    return names[kind];
}

// The kinds whose values travel through GetOrd and SetOrd. tkClass is among them because an object
// reference is passed as its address.
bool IsOrdinal(TTypeKind kind)
{
    switch (kind) {
    case tkInteger: case tkChar: case tkEnumeration: case tkSet: case tkClass: case tkWChar: case tkInt64:
        return true;
    default:
        return false;
    }
}

// The caller works out the condition, so a property that accepts two kinds, such as both string
// kinds, can share this check. The message names the kind the property really has.
void RequireKind(const TPropInfo* info, bool ok)
{
    if (!ok)
        RaisePropertyError(SysConst::SInvalidPropertyType, KindName(info->Kind()));
}

void RequireWritable(const TPropInfo* info)
{
    if (!info->Writable())
        RaisePropertyError(SysConst::SReadOnlyProperty, info->Name);
}

// The enumeration a set or an enumeration property names its values from.
const TTypeInfo* ElementType(const TTypeInfo* ti)
{
    return ti->Kind == tkSet ? ti->CompType : ti;
}

// The mask with one bit for each element: 3 names give (1 << 3) - 1 = 7. From 64 names on the full
// mask is returned directly, since shifting a 64-bit value by 64 is undefined.
UInt64 AllElements(const TTypeInfo* elem)
{
    std::size_t n = elem->EnumNames.size();
    return n >= 64 ? ~UInt64(0) : (UInt64(1) << n) - 1;
}

// An ordinal from text: a value name of the enumeration or a decimal number.
Int64 EnumFromText(const TTypeInfo* ti, const String& text)
{
    // Names are tried first; digits are considered only when no value name matches.
    int v = GetEnumValue(ti, Trim(text));
    if (v >= 0)
        return v;
    String t = Trim(text);
    // One leading minus is skipped, then the rest must be digits. For "-" alone the rest is empty
    // and all_of returns true, so the next test refuses it separately.
    bool digits = !t.empty() && std::all_of(t.begin() + (t[0] == '-' ? 1 : 0), t.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || t == "-")
        RaisePropertyError(SysConst::SInvalidPropertyValue, "");
    // The text is known to be a number here, so what stoll can still throw is out_of_range for one
    // beyond 64 bits; it becomes the same property error. Whether the enumeration has that ordinal
    // is left to the caller.
    try {
        return std::stoll(t);
    } catch (const std::exception&) {
        RaisePropertyError(SysConst::SInvalidPropertyValue, "");
    }
}
} // namespace

[[noreturn]] void RaisePropertyError(const char* format, const String& arg)
{
    throw EPropertyError(InsertArg(format, arg));
}

// Type information ------------------------------------------------------------

TTypeInfo MakeEnumTypeInfo(const char* name, const char* valueList)
{
    TTypeInfo ti = Simple(tkEnumeration, name);
    String list = valueList;
    std::size_t start = 0;
    // The test is <= so that the last item, which has no comma after it, is handled like the
    // others. For "a, b" (size 4) start is 0, then 2, then 5, which ends the loop.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == String::npos)
            comma = list.size();
        String item = Trim(list.substr(start, comma - start));
        // Explicit values would break the ordinal = index rule names rely on.
        if (item.find('=') != String::npos)
            throw EInvalidOperation("Enumeration " + ti.Name + " has explicit values");
        // An item's position in EnumNames is its ordinal. Empty items, as after a trailing comma,
        // are skipped and use up no ordinal.
        if (!item.empty())
            ti.EnumNames.push_back(item);
        start = comma + 1;
    }
    return ti;
}

TTypeInfo MakeSetTypeInfo(const char* name, const TTypeInfo* elementType)
{
    TTypeInfo ti = Simple(tkSet, name);
    // Only the pointer is kept, so the element type must outlive the set type.
    ti.CompType = elementType;
    return ti;
}

// Returns the same record on each call. GetPropValue and SetPropValue recognise a Boolean by this
// address, not by its name, so a copy of the record would be treated as an ordinary enumeration.
const TTypeInfo* BooleanTypeInfo()
{
    static const TTypeInfo ti = [] {
        TTypeInfo t = Simple(tkEnumeration, "Boolean");
        t.EnumNames = {"False", "True"};
        return t;
    }();
    return &ti;
}

// Each generated function holds its record in a local static, built on the first call. It can
// therefore be used while other files' globals are still being initialized, and its address stays
// the same.
#define XMLT_SIMPLE_TYPE(fn, kind, name)          \
    const TTypeInfo* fn()                         \
    {                                             \
        static const TTypeInfo ti = Simple(kind, name); \
        return &ti;                               \
    }
XMLT_SIMPLE_TYPE(IntegerTypeInfo, tkInteger, "Integer")
XMLT_SIMPLE_TYPE(Int64TypeInfo, tkInt64, "Int64")
XMLT_SIMPLE_TYPE(CharTypeInfo, tkChar, "Char")
XMLT_SIMPLE_TYPE(WideCharTypeInfo, tkWChar, "WideChar")
XMLT_SIMPLE_TYPE(FloatTypeInfo, tkFloat, "Double")
XMLT_SIMPLE_TYPE(StringTypeInfo, tkLString, "String")
XMLT_SIMPLE_TYPE(WideStringTypeInfo, tkWString, "WideString")
XMLT_SIMPLE_TYPE(VariantTypeInfo, tkVariant, "Variant")
#undef XMLT_SIMPLE_TYPE

// Property access defaults: reached only for a call of another kind.
Int64 TPropAccess::GetOrd(const TObject*) const { RaisePropertyError(SysConst::SInvalidPropertyType, "ordinal"); }
// The argument names the kind that was asked for, not the one the property has. The versions with
// a result need no return statement because RaisePropertyError never returns.
void TPropAccess::SetOrd(TObject*, Int64) const { RaisePropertyError(SysConst::SInvalidPropertyType, "ordinal"); }
double TPropAccess::GetFloat(const TObject*) const { RaisePropertyError(SysConst::SInvalidPropertyType, "float"); }
void TPropAccess::SetFloat(TObject*, double) const { RaisePropertyError(SysConst::SInvalidPropertyType, "float"); }
String TPropAccess::GetStr(const TObject*) const { RaisePropertyError(SysConst::SInvalidPropertyType, "string"); }
void TPropAccess::SetStr(TObject*, const String&) const { RaisePropertyError(SysConst::SInvalidPropertyType, "string"); }
WideString TPropAccess::GetWideStr(const TObject*) const { RaisePropertyError(SysConst::SInvalidPropertyType, "wide string"); }
void TPropAccess::SetWideStr(TObject*, const WideString&) const { RaisePropertyError(SysConst::SInvalidPropertyType, "wide string"); }
Variant TPropAccess::GetVariant(const TObject*) const { RaisePropertyError(SysConst::SInvalidPropertyType, "Variant"); }
void TPropAccess::SetVariant(TObject*, const Variant&) const { RaisePropertyError(SysConst::SInvalidPropertyType, "Variant"); }
TRawMethod TPropAccess::GetMethod(const TObject*) const { RaisePropertyError(SysConst::SInvalidPropertyType, "method"); }
void TPropAccess::SetMethod(TObject*, const TRawMethod&) const { RaisePropertyError(SysConst::SInvalidPropertyType, "method"); }

bool TPropInfo::IsStored(const TObject* obj) const
{
    switch (stored_) {
    case StoredRule::Never:
        return false;
    case StoredRule::ByFunction:
        // storedFn_ is set together with the ByFunction rule, so it is not null here.
        return storedFn_->Check(obj);
    default:
        return true;
    }
}

// Own holds the new property and Props only points to it. The record lives on the heap, so the
// pointer and the returned reference, on which Default and Stored are chained, stay valid when Own
// grows.
TPropInfo& TPublisher::Add(const char* name, const TTypeInfo* type, std::unique_ptr<TPropAccess> access)
{
    auto info = std::make_unique<TPropInfo>(name, type, std::move(access));
    info->Owner = class_;
    // Taken before the move below, which leaves info empty.
    TPropInfo* p = info.get();
    tables_.Own.push_back(std::move(info));
    // Republishing an inherited property keeps its place in the list.
    for (const TPropInfo*& slot : tables_.Props) {
        // With Props holding Name and Align, publishing "align" redirects the second slot and
        // leaves the count at two. Names in Props thus stay unique without regard to case, and the
        // latest publication wins.
        if (SameName(slot->Name, p->Name)) {
            slot = p;
            return *p;
        }
    }
    tables_.Props.push_back(p);
    return *p;
}

// Lookup ----------------------------------------------------------------------

const TPropList& GetPropList(TClass cls) { return cls->Tables().Props; }

// Keeps the order of the full list. The result is a new vector, but its pointers still refer to
// properties owned by the class tables.
TPropList GetPropList(TClass cls, std::initializer_list<TTypeKind> kinds)
{
    TPropList result;
    for (const TPropInfo* p : GetPropList(cls))
        if (std::find(kinds.begin(), kinds.end(), p->Kind()) != kinds.end())
            result.push_back(p);
    return result;
}

// Returns null for an unknown name. The first match is the only one, because Add replaces a slot
// of the same name.
const TPropInfo* GetPropInfo(TClass cls, const String& name)
{
    for (const TPropInfo* p : GetPropList(cls))
        if (SameName(p->Name, name))
            return p;
    return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* obj, const String& name)
{
    // A null object counts as having no properties, so FindPropInfo raises the unknown-property
    // error for it too.
    return obj ? GetPropInfo(obj->ClassType(), name) : nullptr;
}

bool IsPublishedProp(const TObject* obj, const String& name) { return GetPropInfo(obj, name) != nullptr; }

// Does not return null, so the calls that take a property name can use the result unchecked.
const TPropInfo* FindPropInfo(const TObject* obj, const String& name)
{
    const TPropInfo* info = GetPropInfo(obj, name);
    if (!info)
        RaisePropertyError(SysConst::SUnknownProperty, name);
    return info;
}

const TFieldEntry* FindPublishedField(TClass cls, const String& name)
{
    // Fields lists one class's own fields, unlike Props, so the ancestors must be walked. The
    // class itself comes first, so its field hides an ancestor's of the same name.
    for (TClass c = cls; c; c = c->ClassParent())
        for (const TFieldEntry& f : c->Tables().Fields)
            if (SameName(f.Name, name))
                return &f;
    return nullptr;
}

TTypeKind PropType(const TObject* obj, const String& name) { return FindPropInfo(obj, name)->Kind(); }

bool PropIsType(const TObject* obj, const String& name, TTypeKind kind) { return PropType(obj, name) == kind; }

bool IsStoredProp(const TObject* obj, const TPropInfo* info) { return info->IsStored(obj); }

bool IsDefaultPropValue(const TObject* obj, const TPropInfo* info)
{
    switch (info->Kind()) {
    case tkInteger: case tkChar: case tkEnumeration: case tkSet: case tkWChar: case tkInt64:
        // HasDefault is tested first, so the getter does not run for a property without a default.
        // Such a property is reported as not holding its default, whatever its value.
        return info->HasDefault && GetOrdProp(obj, info) == info->DefaultValue;
    case tkClass:
        return GetObjectProp(obj, info) == nullptr;
    case tkLString:
        return GetStrProp(obj, info).empty();
    case tkWString:
        return GetWideStrProp(obj, info).empty();
    case tkMethod:
        return !GetMethodProp(obj, info).Assigned();
    // Float and Variant properties have no default to compare with, so they end here.
    default:
        return false;
    }
}

// Typed access ------------------------------------------------------------------

Int64 GetOrdProp(const TObject* obj, const TPropInfo* info)
{
    RequireKind(info, IsOrdinal(info->Kind()));
    return info->Access().GetOrd(obj);
}

// The value is not checked against the names of an enumeration or the elements of a set;
// SetPropValue does that before it calls this.
void SetOrdProp(TObject* obj, const TPropInfo* info, Int64 value)
{
    RequireKind(info, IsOrdinal(info->Kind()));
    // Checked before the access object is called, so that the error can name the property; the
    // access object does not know the name.
    RequireWritable(info);
    info->Access().SetOrd(obj, value);
}

Int64 GetOrdProp(const TObject* obj, const String& name) { return GetOrdProp(obj, FindPropInfo(obj, name)); }

void SetOrdProp(TObject* obj, const String& name, Int64 value) { SetOrdProp(obj, FindPropInfo(obj, name), value); }

String GetEnumProp(const TObject* obj, const TPropInfo* info)
{
    RequireKind(info, info->Kind() == tkEnumeration);
    // An ordinal without a name gives an empty string, not an error.
    return GetEnumName(info->PropType, static_cast<int>(GetOrdProp(obj, info)));
}

void SetEnumProp(TObject* obj, const TPropInfo* info, const String& value)
{
    RequireKind(info, info->Kind() == tkEnumeration);
    // Accepts value names only. Numeric text such as "1" is refused here, while SetPropValue
    // accepts it.
    int v = GetEnumValue(info->PropType, Trim(value));
    if (v < 0)
        RaisePropertyError(SysConst::SInvalidPropertyValue, "");
    SetOrdProp(obj, info, v);
}

String GetSetProp(const TObject* obj, const TPropInfo* info, bool brackets)
{
    RequireKind(info, info->Kind() == tkSet);
    return SetToString(info, GetOrdProp(obj, info), brackets);
}

void SetSetProp(TObject* obj, const TPropInfo* info, const String& value)
{
    RequireKind(info, info->Kind() == tkSet);
    // StringToSet raises on an unknown element before the setter runs, so the property then keeps
    // its old value.
    SetOrdProp(obj, info, StringToSet(info, value));
}

double GetFloatProp(const TObject* obj, const TPropInfo* info)
{
    RequireKind(info, info->Kind() == tkFloat);
    return info->Access().GetFloat(obj);
}

void SetFloatProp(TObject* obj, const TPropInfo* info, double value)
{
    RequireKind(info, info->Kind() == tkFloat);
    RequireWritable(info);
    info->Access().SetFloat(obj, value);
}

String GetStrProp(const TObject* obj, const TPropInfo* info)
{
    // Wide properties are answered before the kind check, which then has to accept only tkLString.
    // GetWideStrProp mirrors this.
    if (info->Kind() == tkWString)
        return ToAnsi(info->Access().GetWideStr(obj));
    RequireKind(info, info->Kind() == tkLString);
    return info->Access().GetStr(obj);
}

void SetStrProp(TObject* obj, const TPropInfo* info, const String& value)
{
    // Both kinds are accepted, and the text is converted to the form the property holds before its
    // setter is called.
    RequireKind(info, info->Kind() == tkLString || info->Kind() == tkWString);
    RequireWritable(info);
    if (info->Kind() == tkWString)
        info->Access().SetWideStr(obj, ToWide(value));
    else
        info->Access().SetStr(obj, value);
}

WideString GetWideStrProp(const TObject* obj, const TPropInfo* info)
{
    if (info->Kind() == tkLString)
        return ToWide(info->Access().GetStr(obj));
    RequireKind(info, info->Kind() == tkWString);
    return info->Access().GetWideStr(obj);
}

void SetWideStrProp(TObject* obj, const TPropInfo* info, const WideString& value)
{
    RequireKind(info, info->Kind() == tkLString || info->Kind() == tkWString);
    RequireWritable(info);
    if (info->Kind() == tkLString)
        info->Access().SetStr(obj, ToAnsi(value));
    else
        info->Access().SetWideStr(obj, value);
}

Variant GetVariantProp(const TObject* obj, const TPropInfo* info)
{
    RequireKind(info, info->Kind() == tkVariant);
    return info->Access().GetVariant(obj);
}

void SetVariantProp(TObject* obj, const TPropInfo* info, const Variant& value)
{
    RequireKind(info, info->Kind() == tkVariant);
    RequireWritable(info);
    info->Access().SetVariant(obj, value);
}

TObject* GetObjectProp(const TObject* obj, const TPropInfo* info)
{
    RequireKind(info, info->Kind() == tkClass);
    // GetOrd converts the reference to TObject* before it makes a number of it, so the cast back
    // to TObject* is exact even when TObject is not the first base of the property's class.
    return reinterpret_cast<TObject*>(static_cast<NativeInt>(info->Access().GetOrd(obj)));
}

TObject* GetObjectProp(const TObject* obj, const String& name)
{
    // Unlike the ordinal call by name, this returns null for an unknown property or one of another
    // kind. Null can therefore also mean that the property holds no object.
    const TPropInfo* info = GetPropInfo(obj, name);
    return info && info->Kind() == tkClass ? GetObjectProp(obj, info) : nullptr;
}

void SetObjectProp(TObject* obj, const TPropInfo* info, TObject* value)
{
    RequireKind(info, info->Kind() == tkClass);
    // The object must be of the property's declared class or a descendant. Null skips the test and
    // clears the reference. SetOrdProp below checks that the property is writable.
    if (value && !value->InheritsFrom(info->PropType->ClassType))
        RaisePropertyError(SysConst::SInvalidPropertyValue, "");
    SetOrdProp(obj, info, static_cast<Int64>(reinterpret_cast<NativeInt>(value)));
}

TClass GetObjectPropClass(const TPropInfo* info)
{
    RequireKind(info, info->Kind() == tkClass);
    // The declared class, not that of the object now held, so it is known even while the property
    // is null.
    return info->PropType->ClassType;
}

TRawMethod GetMethodProp(const TObject* obj, const TPropInfo* info)
{
    RequireKind(info, info->Kind() == tkMethod);
    return info->Access().GetMethod(obj);
}

void SetMethodProp(TObject* obj, const TPropInfo* info, const TRawMethod& value)
{
    RequireKind(info, info->Kind() == tkMethod);
    RequireWritable(info);
    info->Access().SetMethod(obj, value);
}

void SetMethodPropByName(TObject* obj, const TPropInfo* info, TObject* handler, const String& methodName)
{
    // A null handler and a name it does not publish end in the same error.
    const TMethodCode* code = handler ? handler->MethodAddress(methodName) : nullptr;
    if (!code)
        RaisePropertyError(SysConst::SMethodNotFound, methodName);
    TRawMethod m;
    // Data is the handler's own address as a TObject; GetPropValue casts it back to that type to
    // find the method's name. Whether the method's signature fits the event is checked in the
    // property's SetMethod.
    m.Data = handler;
    m.Code = *code;
    SetMethodProp(obj, info, m);
}

// Variant access ------------------------------------------------------------------

Variant GetPropValue(const TObject* obj, const TPropInfo* info)
{
    switch (info->Kind()) {
    case tkInteger: case tkChar: case tkWChar: case tkSet: {
        Int64 v = GetOrdProp(obj, info);
        // Values that fit go out as int, others as long long. A set with only element 31 has the
        // mask 2147483648, one above INT32_MAX, and takes the wider form.
        if (v >= INT32_MIN && v <= INT32_MAX)
            return Variant(static_cast<int>(v));
        return Variant(static_cast<long long>(v));
    }
    case tkEnumeration:
        if (info->PropType == BooleanTypeInfo())
            return Variant(GetOrdProp(obj, info) != 0);
        return Variant(static_cast<int>(GetOrdProp(obj, info)));
    case tkInt64:
        // Stays long long even for small values, so the Variant's type does not change with the
        // number.
        return Variant(static_cast<long long>(GetOrdProp(obj, info)));
    case tkFloat:
        return Variant(GetFloatProp(obj, info));
    case tkLString:
        return Variant(GetStrProp(obj, info));
    case tkWString:
        return Variant(GetWideStrProp(obj, info));
    case tkVariant:
        return GetVariantProp(obj, info);
    case tkClass:
        return Variant::FromObject(GetObjectProp(obj, info));
    case tkMethod: {
        TRawMethod m = GetMethodProp(obj, info);
        // An unbound event reads as an empty string, which SetPropValue takes as the request to
        // unbind.
        if (!m.Assigned() || !m.Data)
            return Variant(String());
        return Variant(static_cast<TObject*>(m.Data)->MethodName(m.Code));
    }
    default:
        RaisePropertyError(SysConst::SInvalidPropertyType, KindName(info->Kind()));
    }
}

Variant GetPropValue(const TObject* obj, const String& name) { return GetPropValue(obj, FindPropInfo(obj, name)); }

void SetPropValue(TObject* obj, const TPropInfo* info, const Variant& value)
{
    switch (info->Kind()) {
    case tkInteger: case tkInt64:
        SetOrdProp(obj, info, value.AsInt64());
        break;
    case tkChar:
        if (value.IsString()) {
            String s = value.AsString();
            // Only the first character counts, and empty text stores 0. The cast keeps the code in
            // 0 to 255, as GetOrd returns it: byte 0xE9 becomes 233, not -23.
            SetOrdProp(obj, info, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
        } else
            SetOrdProp(obj, info, value.AsInteger());
        break;
    case tkWChar:
        if (value.IsString()) {
            WideString s = value.AsWideString();
            SetOrdProp(obj, info, s.empty() ? 0 : static_cast<Word>(s[0]));
        } else
            SetOrdProp(obj, info, value.AsInteger());
        break;
    case tkEnumeration: {
        Int64 v;
        // A non-text value goes through AsBoolean and becomes 0 or 1, so it passes the range test
        // below. Text such as "True" or "1" is read like that of other enumerations.
        if (info->PropType == BooleanTypeInfo() && !value.IsString())
            v = value.AsBoolean() ? 1 : 0;
        else
            v = value.IsString() ? EnumFromText(info->PropType, value.AsString()) : value.AsInt64();
        // Ordinals start at 0, so three names allow 0 to 2. This is where numbers that
        // EnumFromText lets through, such as "-1" or "7", are refused.
        if (v < info->PropType->MinValue() || v > info->PropType->MaxValue())
            RaisePropertyError(SysConst::SInvalidPropertyValue, "");
        SetOrdProp(obj, info, v);
        break;
    }
    case tkSet: {
        Int64 mask = value.IsString() ? StringToSet(info, value.AsString()) : value.AsInt64();
        // Refuses bits that stand for no element. With three elements AllElements gives 7, so a
        // mask of 8 leaves 8 & ~7 = 8 and raises, while 5 leaves 0 and passes.
        if (static_cast<UInt64>(mask) & ~AllElements(info->PropType->CompType))
            RaisePropertyError(SysConst::SInvalidPropertyValue, "");
        SetOrdProp(obj, info, mask);
        break;
    }
    case tkFloat:
        SetFloatProp(obj, info, value.AsDouble());
        break;
    case tkLString:
        // Null is stored as empty text without being converted through AsString.
        SetStrProp(obj, info, value.IsNull() ? String() : value.AsString());
        break;
    case tkWString:
        SetWideStrProp(obj, info, value.IsNull() ? WideString() : value.AsWideString());
        break;
    case tkVariant:
        SetVariantProp(obj, info, value);
        break;
    case tkClass:
        SetObjectProp(obj, info, value.IsNull() || value.IsEmpty() ? nullptr : value.AsObject());
        break;
    case tkMethod: {
        // Null, an empty Variant and blank text all lead to a default TRawMethod, which clears the
        // event.
        String name = value.IsNull() || value.IsEmpty() ? String() : Trim(value.AsString());
        if (name.empty()) {
            SetMethodProp(obj, info, TRawMethod());
            break;
        }
        // A handler name binds to the object itself or the nearest owner
        // that publishes it, as a form publishes its children's handlers.
        for (TObject* h = obj; h;) {
            if (h->MethodAddress(name)) {
                SetMethodPropByName(obj, info, h, name);
                // Leaves the function at the first object that has the method; the error after the
                // loop is for a search that ran out of owners.
                return;
            }
            // Only a TPersistent can be asked for its owner. For another object the cast gives
            // null and the search ends after that object.
            TPersistent* p = dynamic_cast<TPersistent*>(h);
            h = p ? p->GetOwner() : nullptr;
        }
        RaisePropertyError(SysConst::SMethodNotFound, name);
    }
    default:
        RaisePropertyError(SysConst::SInvalidPropertyType, KindName(info->Kind()));
    }
}

void SetPropValue(TObject* obj, const String& name, const Variant& value)
{
    SetPropValue(obj, FindPropInfo(obj, name), value);
}

// Enumerations and sets -----------------------------------------------------------

String GetEnumName(const TTypeInfo* typeInfo, int value)
{
    // ElementType lets callers pass a set's type as well as an enumeration's. GetEnumValue,
    // SetToString and StringToSet do the same.
    const TTypeInfo* ti = ElementType(typeInfo);
    if (value < 0 || value >= static_cast<int>(ti->EnumNames.size()))
        return String();
    return ti->EnumNames[static_cast<std::size_t>(value)];
}

// The index found is the ordinal. Blanks are not trimmed here, so callers with outside text trim
// it first.
int GetEnumValue(const TTypeInfo* typeInfo, const String& name)
{
    const TTypeInfo* ti = ElementType(typeInfo);
    for (std::size_t i = 0; i < ti->EnumNames.size(); ++i)
        if (SameName(ti->EnumNames[i], name))
            return static_cast<int>(i);
    return -1;
}

String SetToString(const TTypeInfo* typeInfo, Int64 mask, bool brackets)
{
    const TTypeInfo* elem = ElementType(typeInfo);
    String text;
    // Goes by ordinal, so the names come out in declaration order: mask 5 over a, b, c gives
    // "a,c". The bound of 64 keeps the shift within the mask's width, and bits without a name are
    // left out.
    for (std::size_t i = 0; i < elem->EnumNames.size() && i < 64; ++i) {
        if (static_cast<UInt64>(mask) & (UInt64(1) << i)) {
            if (!text.empty())
                text += ',';
            text += elem->EnumNames[i];
        }
    }
    return brackets ? "[" + text + "]" : text;
}

String SetToString(const TPropInfo* info, Int64 mask, bool brackets)
{
    return SetToString(info->PropType, mask, brackets);
}

Int64 StringToSet(const TTypeInfo* typeInfo, const String& text)
{
    const TTypeInfo* elem = ElementType(typeInfo);
    String t = Trim(text);
    // Each bracket is optional by itself, so the output of SetToString is read back in both forms.
    if (!t.empty() && t.front() == '[')
        t.erase(0, 1);
    if (!t.empty() && t.back() == ']')
        t.pop_back();
    UInt64 mask = 0;
    std::size_t start = 0;
    // Splits as MakeEnumTypeInfo does. For "[a, c]" over a, b, c the items a and c set bits 0 and
    // 2, giving 5. Empty text makes one pass with an empty item and gives 0.
    while (start <= t.size()) {
        std::size_t comma = t.find(',', start);
        if (comma == String::npos)
            comma = t.size();
        String item = Trim(t.substr(start, comma - start));
        if (!item.empty()) {
            int v = GetEnumValue(elem, item);
            // An element from ordinal 64 on has no bit in the mask, so it is refused like an
            // unknown name.
            if (v < 0 || v >= 64)
                RaisePropertyError(SysConst::SInvalidPropertyElement, item);
            // Naming an element twice sets the same bit again, so duplicates do no harm.
            mask |= UInt64(1) << v;
        }
        start = comma + 1;
    }
    // The bit pattern is kept, so a set that contains element 63 becomes a negative number; users
    // of the mask cast it back to UInt64 before testing bits.
    return static_cast<Int64>(mask);
}

Int64 StringToSet(const TPropInfo* info, const String& text) { return StringToSet(info->PropType, text); }
