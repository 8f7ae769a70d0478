#pragma once
// Run-time information of published properties: per class, its properties
// in declaration order with the ancestors' first, each with its type, its
// read and write access, its default value and its stored rule; read and
// written by name through typed calls or through Variant.
//
// A class publishes in its .cpp:
//   void TFoo::Publish(TPublisher& p)
//   {
//       p.Property("Caption", &TFoo::Caption, &TFoo::SetCaption);
//       p.Property("Align", &TFoo::Align, &TFoo::SetAlign).Default(alNone);
//       p.Property("Visible", &TFoo::Visible, &TFoo::SetVisible).Default(true).Stored(&TFoo::IsVisibleStored);
//       p.Property("OnClick", &TFoo::OnClick);          // a public field
//       p.Method("Button2Click", &TFoo::Button2Click);  // bindable by name
//   }
// The getter is a const member function or a data member; the setter a
// member function taking the value (or a const reference to it), a data
// member, or absent for a read-only property. The type of the value picks
// the property's kind.
//
// Ordinal values travel as Int64: integers and characters as themselves,
// enumerations as their ordinal, sets as their mask (bit n = element n),
// objects as their address. Through Variant, enumerations and sets travel as
// integers (Booleans as Booleans), objects as object references, events as
// the name of the bound published method.
#include <memory>
#include <type_traits>
#include <vector>

#include "Events.h"
#include "Sets.h"
#include "Types.h"
#include "Variant.h"

enum TTypeKind {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
    tkWChar, tkLString, tkWString, tkVariant, tkInt64
};

struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    String Name;
    std::vector<String> EnumNames;      // enumeration: value names by ordinal
    const TTypeInfo* CompType = nullptr; // set: the element enumeration
    TClass ClassType = nullptr;          // class: the property's class
    const std::type_info* MethodSig = nullptr; // method: the event's signature

    int MinValue() const { return 0; }
    int MaxValue() const { return static_cast<int>(EnumNames.size()) - 1; }
};

// Makes an enumeration's type from its stringified value list "a, b, c".
// Values must run from 0 without gaps (no "= n" in the list).
TTypeInfo MakeEnumTypeInfo(const char* name, const char* valueList);
TTypeInfo MakeSetTypeInfo(const char* name, const TTypeInfo* elementType);

// Declares an enumeration together with its type information.
#define XMLT_ENUM(Type, ...)                                                         \
    enum Type { __VA_ARGS__ };                                                       \
    inline const TTypeInfo* GetTypeInfo(const Type*)                                 \
    {                                                                                \
        static const TTypeInfo info = MakeEnumTypeInfo(#Type, #__VA_ARGS__);         \
        return &info;                                                                \
    }

// Declares a scoped enumeration (C++ code writes Type::value) whose type
// information, and so its streamed text, still names the bare values. For
// an enumeration whose value names another enumeration already uses.
#define XMLT_ENUM_CLASS(Type, ...)                                                   \
    enum class Type { __VA_ARGS__ };                                                 \
    inline const TTypeInfo* GetTypeInfo(const Type*)                                 \
    {                                                                                \
        static const TTypeInfo info = MakeEnumTypeInfo(#Type, #__VA_ARGS__);         \
        return &info;                                                                \
    }

// Type information for an enumeration declared elsewhere; the list must
// repeat its values in order.
#define XMLT_ENUM_INFO(Type, ...)                                                    \
    inline const TTypeInfo* GetTypeInfo(const Type*)                                 \
    {                                                                                \
        static const TTypeInfo info = MakeEnumTypeInfo(#Type, #__VA_ARGS__);         \
        return &info;                                                                \
    }

// Declares a named set type of an enumeration.
#define XMLT_SET(SetType, Element)                                                   \
    using SetType = TSet<Element>;                                                   \
    inline const TTypeInfo* GetTypeInfo(const SetType*)                              \
    {                                                                                \
        static const TTypeInfo info =                                                \
            MakeSetTypeInfo(#SetType, GetTypeInfo(static_cast<const Element*>(nullptr))); \
        return &info;                                                                \
    }

const TTypeInfo* BooleanTypeInfo();
const TTypeInfo* IntegerTypeInfo();
const TTypeInfo* Int64TypeInfo();
const TTypeInfo* CharTypeInfo();
const TTypeInfo* WideCharTypeInfo();
const TTypeInfo* FloatTypeInfo();
const TTypeInfo* StringTypeInfo();
const TTypeInfo* WideStringTypeInfo();
const TTypeInfo* VariantTypeInfo();

namespace typinfo_detail {
template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
    using Element = E;
};
template <class T>
struct IsMethod : std::false_type {};
template <class S>
struct IsMethod<TMethod<S>> : std::true_type {};

template <class T>
const TTypeInfo* ClassTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo ti;
        ti.Kind = tkClass;
        ti.ClassType = T::StaticClass();
        ti.Name = ti.ClassType->ClassName();
        return ti;
    }();
    return &info;
}

template <class M>
const TTypeInfo* MethodTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo ti;
        ti.Kind = tkMethod;
        ti.Name = "TMethod";
        ti.MethodSig = &M::Signature();
        return ti;
    }();
    return &info;
}

template <class E>
const TTypeInfo* GenericSetTypeInfo()
{
    static const TTypeInfo info = [] {
        const TTypeInfo* elem = GetTypeInfo(static_cast<const E*>(nullptr));
        return MakeSetTypeInfo(("set of " + elem->Name).c_str(), elem);
    }();
    return &info;
}
} // namespace typinfo_detail

// Type information of a value type as a property would use it.
template <class V>
const TTypeInfo* TypeInfoOf()
{
    using namespace typinfo_detail;
    if constexpr (std::is_same_v<V, bool>)
        return BooleanTypeInfo();
    else if constexpr (std::is_same_v<V, char>)
        return CharTypeInfo();
    else if constexpr (std::is_same_v<V, wchar_t>)
        return WideCharTypeInfo();
    else if constexpr (std::is_enum_v<V>)
        return GetTypeInfo(static_cast<const V*>(nullptr));
    else if constexpr (std::is_integral_v<V>)
        return sizeof(V) >= 8 ? Int64TypeInfo() : IntegerTypeInfo();
    else if constexpr (std::is_floating_point_v<V>)
        return FloatTypeInfo();
    else if constexpr (std::is_same_v<V, String>)
        return StringTypeInfo();
    else if constexpr (std::is_same_v<V, WideString>)
        return WideStringTypeInfo();
    else if constexpr (std::is_same_v<V, Variant>)
        return VariantTypeInfo();
    else if constexpr (IsSet<V>::value) {
        if constexpr (requires { GetTypeInfo(static_cast<const V*>(nullptr)); })
            return GetTypeInfo(static_cast<const V*>(nullptr));
        else
            return GenericSetTypeInfo<typename IsSet<V>::Element>();
    } else if constexpr (IsMethod<V>::value)
        return MethodTypeInfo<V>();
    else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<V>>>)
        return ClassTypeInfo<std::remove_cv_t<std::remove_pointer_t<V>>>();
    else
        static_assert(sizeof(V) == 0, "this type cannot be a published property");
}

// Typed access to one property; the template below implements the kind's
// pair of calls, every other call raises EPropertyError.
class TPropAccess {
public:
    virtual ~TPropAccess() = default;
    virtual bool Writable() const = 0;
    virtual Int64 GetOrd(const TObject* obj) const;
    virtual void SetOrd(TObject* obj, Int64 value) const;
    virtual double GetFloat(const TObject* obj) const;
    virtual void SetFloat(TObject* obj, double value) const;
    virtual String GetStr(const TObject* obj) const;
    virtual void SetStr(TObject* obj, const String& value) const;
    virtual WideString GetWideStr(const TObject* obj) const;
    virtual void SetWideStr(TObject* obj, const WideString& value) const;
    virtual Variant GetVariant(const TObject* obj) const;
    virtual void SetVariant(TObject* obj, const Variant& value) const;
    virtual TRawMethod GetMethod(const TObject* obj) const;
    virtual void SetMethod(TObject* obj, const TRawMethod& value) const;
};

class TPropInfo {
public:
    String Name;
    const TTypeInfo* PropType = nullptr;
    TClass Owner = nullptr; // the class that published it
    bool HasDefault = false;
    Int64 DefaultValue = 0; // ordinal kinds only

    TTypeKind Kind() const { return PropType->Kind; }
    bool Readable() const { return true; }
    bool Writable() const { return access_->Writable(); }
    const TPropAccess& Access() const { return *access_; }

    // Builder calls used inside Publish.
    template <class V>
    TPropInfo& Default(V value)
    {
        HasDefault = true;
        if constexpr (typinfo_detail::IsSet<V>::value)
            DefaultValue = static_cast<Int64>(value.Mask());
        else
            DefaultValue = static_cast<Int64>(value);
        return *this;
    }
    TPropInfo& NoDefault() { HasDefault = false; return *this; }
    TPropInfo& Stored(bool stored) { stored_ = stored ? StoredRule::Always : StoredRule::Never; return *this; }
    template <class C>
    TPropInfo& Stored(bool (C::*isStored)() const)
    {
        stored_ = StoredRule::ByFunction;
        storedFn_ = std::make_shared<StoredBy<C>>(isStored);
        return *this;
    }

    bool IsStored(const TObject* obj) const;

    TPropInfo(String name, const TTypeInfo* type, std::unique_ptr<TPropAccess> access)
        : Name(std::move(name)), PropType(type), access_(std::move(access)) {}

private:
    enum class StoredRule { Always, Never, ByFunction };
    struct StoredCheck {
        virtual ~StoredCheck() = default;
        virtual bool Check(const TObject* obj) const = 0;
    };
    template <class C>
    struct StoredBy : StoredCheck {
        explicit StoredBy(bool (C::*f)() const) : fn(f) {}
        bool Check(const TObject* obj) const override { return (dynamic_cast<const C*>(obj)->*fn)(); }
        bool (C::*fn)() const;
    };

    std::unique_ptr<TPropAccess> access_;
    StoredRule stored_ = StoredRule::Always;
    std::shared_ptr<StoredCheck> storedFn_;
};

using TPropList = std::vector<const TPropInfo*>;

// Published methods are bound with the object's own address as Data, so a
// class that publishes methods has TObject as its first base.
struct TMethodEntry {
    String Name;
    TMethodCode Code;
};

// A published field: a member pointer to a component that reading a form
// text binds to the component of the same name (TForm1::Button1).
class TFieldAccess {
public:
    virtual ~TFieldAccess() = default;
    virtual TObject* Get(const TObject* obj) const = 0;
    // False (and nothing changed) when value is not of the field's class.
    virtual bool Set(TObject* obj, TObject* value) const = 0;
};

struct TFieldEntry {
    String Name;
    std::shared_ptr<TFieldAccess> Access;
};

// Everything a class publishes, its ancestors' included.
struct TClassTables {
    std::vector<std::unique_ptr<TPropInfo>> Own; // published by this class
    TPropList Props;                              // ancestors' first, declaration order
    std::vector<TMethodEntry> Methods;            // this class's own methods
    std::vector<TFieldEntry> Fields;              // this class's own fields
};

[[noreturn]] void RaisePropertyError(const char* format, const String& arg);

namespace typinfo_detail {
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Class = C;
    using Value = V;
};
template <class C, class V>
struct MemberOf<V (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<V>;
};
template <class C, class V>
struct MemberOf<V (C::*)() const noexcept> {
    using Class = C;
    using Value = std::remove_cvref_t<V>;
};

template <class C, class V, class G, class S>
class Access final : public TPropAccess {
public:
    Access(G g, S s) : get_(g), set_(s) {}

    bool Writable() const override { return !std::is_same_v<S, std::nullptr_t>; }

    V Get(const TObject* obj) const
    {
        const C* c = Cast(obj);
        if constexpr (std::is_member_function_pointer_v<G>)
            return (c->*get_)();
        else
            return c->*get_;
    }
    void Put(TObject* obj, const V& value) const
    {
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            (void)obj;
            (void)value;
            RaisePropertyError("Property is read-only", "");
        } else {
            C* c = const_cast<C*>(Cast(obj));
            if constexpr (std::is_member_function_pointer_v<S>)
                (c->*set_)(value);
            else
                c->*set_ = value;
        }
    }

    Int64 GetOrd(const TObject* obj) const override
    {
        if constexpr (IsSet<V>::value)
            return static_cast<Int64>(Get(obj).Mask());
        else if constexpr (std::is_pointer_v<V>)
            return static_cast<Int64>(reinterpret_cast<NativeInt>(static_cast<const TObject*>(Get(obj))));
        else if constexpr (std::is_same_v<V, char>)
            return static_cast<unsigned char>(Get(obj));
        else if constexpr (std::is_same_v<V, wchar_t>)
            return static_cast<Word>(Get(obj));
        else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
            return static_cast<Int64>(Get(obj));
        else
            return TPropAccess::GetOrd(obj);
    }
    void SetOrd(TObject* obj, Int64 value) const override
    {
        if constexpr (IsSet<V>::value)
            Put(obj, V::FromMask(static_cast<UInt64>(value)));
        else if constexpr (std::is_pointer_v<V>) {
            using T = std::remove_cv_t<std::remove_pointer_t<V>>;
            TObject* o = reinterpret_cast<TObject*>(static_cast<NativeInt>(value));
            T* t = dynamic_cast<T*>(o);
            if (o && !t)
                RaisePropertyError("Invalid property value", "");
            Put(obj, t);
        } else if constexpr (std::is_same_v<V, bool>)
            Put(obj, value != 0);
        else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
            Put(obj, static_cast<V>(value));
        else
            TPropAccess::SetOrd(obj, value);
    }
    double GetFloat(const TObject* obj) const override
    {
        if constexpr (std::is_floating_point_v<V>)
            return static_cast<double>(Get(obj));
        else
            return TPropAccess::GetFloat(obj);
    }
    void SetFloat(TObject* obj, double value) const override
    {
        if constexpr (std::is_floating_point_v<V>)
            Put(obj, static_cast<V>(value));
        else
            TPropAccess::SetFloat(obj, value);
    }
    String GetStr(const TObject* obj) const override
    {
        if constexpr (std::is_same_v<V, String>)
            return Get(obj);
        else
            return TPropAccess::GetStr(obj);
    }
    void SetStr(TObject* obj, const String& value) const override
    {
        if constexpr (std::is_same_v<V, String>)
            Put(obj, value);
        else
            TPropAccess::SetStr(obj, value);
    }
    WideString GetWideStr(const TObject* obj) const override
    {
        if constexpr (std::is_same_v<V, WideString>)
            return Get(obj);
        else
            return TPropAccess::GetWideStr(obj);
    }
    void SetWideStr(TObject* obj, const WideString& value) const override
    {
        if constexpr (std::is_same_v<V, WideString>)
            Put(obj, value);
        else
            TPropAccess::SetWideStr(obj, value);
    }
    Variant GetVariant(const TObject* obj) const override
    {
        if constexpr (std::is_same_v<V, Variant>)
            return Get(obj);
        else
            return TPropAccess::GetVariant(obj);
    }
    void SetVariant(TObject* obj, const Variant& value) const override
    {
        if constexpr (std::is_same_v<V, Variant>)
            Put(obj, value);
        else
            TPropAccess::SetVariant(obj, value);
    }
    TRawMethod GetMethod(const TObject* obj) const override
    {
        if constexpr (IsMethod<V>::value)
            return Get(obj).Raw();
        else
            return TPropAccess::GetMethod(obj);
    }
    void SetMethod(TObject* obj, const TRawMethod& value) const override
    {
        if constexpr (IsMethod<V>::value) {
            if (!V::Accepts(value.Code))
                RaisePropertyError("Incompatible types", "");
            Put(obj, V::FromRaw(value));
        } else
            TPropAccess::SetMethod(obj, value);
    }

private:
    static const C* Cast(const TObject* obj)
    {
        const C* c = dynamic_cast<const C*>(obj);
        if (!c)
            RaisePropertyError("Invalid property value", "");
        return c;
    }

    G get_;
    S set_;
};
} // namespace typinfo_detail

// Collects what one class publishes; handed to the class's Publish.
class TPublisher {
public:
    TPublisher(TClass cls, TClassTables& tables) : class_(cls), tables_(tables) {}

    template <class G, class S = std::nullptr_t>
    TPropInfo& Property(const char* name, G getter, S setter = nullptr)
    {
        using M = typinfo_detail::MemberOf<G>;
        using C = typename M::Class;
        using V = typename M::Value;
        // A data member without a setter is a read-write field.
        if constexpr (std::is_member_object_pointer_v<G> && std::is_same_v<S, std::nullptr_t>)
            return Add(name, TypeInfoOf<V>(), std::make_unique<typinfo_detail::Access<C, V, G, G>>(getter, getter));
        else
            return Add(name, TypeInfoOf<V>(), std::make_unique<typinfo_detail::Access<C, V, G, S>>(getter, setter));
    }
    // A property with no setter even though its getter is a data member.
    template <class G>
    TPropInfo& ReadOnly(const char* name, G getter)
    {
        using M = typinfo_detail::MemberOf<G>;
        return Add(name, TypeInfoOf<typename M::Value>(),
                   std::make_unique<typinfo_detail::Access<typename M::Class, typename M::Value, G, std::nullptr_t>>(
                       getter, nullptr));
    }

    template <class C, class R, class... A>
    void Method(const char* name, R (C::*method)(A...))
    {
        TMethodEntry e;
        e.Name = name;
        e.Code = TMethod<R(A...)>(static_cast<C*>(nullptr), method).Raw().Code;
        tables_.Methods.push_back(std::move(e));
    }

    // A field holding a component, bound by name when a form text is read.
    template <class C, class T>
    void Field(const char* name, T* C::*field)
    {
        struct Access final : TFieldAccess {
            explicit Access(T* C::*f) : f_(f) {}
            TObject* Get(const TObject* obj) const override
            {
                const C* c = dynamic_cast<const C*>(obj);
                return c ? c->*f_ : nullptr;
            }
            bool Set(TObject* obj, TObject* value) const override
            {
                C* c = dynamic_cast<C*>(obj);
                T* v = dynamic_cast<T*>(value);
                if (!c || (value && !v))
                    return false;
                c->*f_ = v;
                return true;
            }
            T* C::*f_;
        };
        tables_.Fields.push_back(TFieldEntry{name, std::make_shared<Access>(field)});
    }

private:
    TPropInfo& Add(const char* name, const TTypeInfo* type, std::unique_ptr<TPropAccess> access);

    TClass class_;
    TClassTables& tables_;
};

// Lookup. Names compare without regard to case.
const TPropList& GetPropList(TClass cls);
TPropList GetPropList(TClass cls, std::initializer_list<TTypeKind> kinds);
const TPropInfo* GetPropInfo(TClass cls, const String& name);
const TPropInfo* GetPropInfo(const TObject* obj, const String& name);
bool IsPublishedProp(const TObject* obj, const String& name);
// Raises EPropertyError "Property %s does not exist".
const TPropInfo* FindPropInfo(const TObject* obj, const String& name);
TTypeKind PropType(const TObject* obj, const String& name);
bool PropIsType(const TObject* obj, const String& name, TTypeKind kind);
bool IsStoredProp(const TObject* obj, const TPropInfo* info);
// True when the property holds its declared default (ordinal kinds with a
// default), an empty string, or no object or event; false when it has none.
bool IsDefaultPropValue(const TObject* obj, const TPropInfo* info);

// The published field of that name (any case) of the class or an ancestor.
const TFieldEntry* FindPublishedField(TClass cls, const String& name);

// Typed access; each raises EPropertyError for a property of another kind.
Int64 GetOrdProp(const TObject* obj, const TPropInfo* info);
void SetOrdProp(TObject* obj, const TPropInfo* info, Int64 value);
Int64 GetOrdProp(const TObject* obj, const String& name);
void SetOrdProp(TObject* obj, const String& name, Int64 value);
String GetEnumProp(const TObject* obj, const TPropInfo* info);
void SetEnumProp(TObject* obj, const TPropInfo* info, const String& value);
String GetSetProp(const TObject* obj, const TPropInfo* info, bool brackets = false);
void SetSetProp(TObject* obj, const TPropInfo* info, const String& value);
double GetFloatProp(const TObject* obj, const TPropInfo* info);
void SetFloatProp(TObject* obj, const TPropInfo* info, double value);
// 8-bit and wide string properties both; wide ones convert through the
// system code page.
String GetStrProp(const TObject* obj, const TPropInfo* info);
void SetStrProp(TObject* obj, const TPropInfo* info, const String& value);
WideString GetWideStrProp(const TObject* obj, const TPropInfo* info);
void SetWideStrProp(TObject* obj, const TPropInfo* info, const WideString& value);
Variant GetVariantProp(const TObject* obj, const TPropInfo* info);
void SetVariantProp(TObject* obj, const TPropInfo* info, const Variant& value);
TObject* GetObjectProp(const TObject* obj, const TPropInfo* info);
TObject* GetObjectProp(const TObject* obj, const String& name);
void SetObjectProp(TObject* obj, const TPropInfo* info, TObject* value);
TClass GetObjectPropClass(const TPropInfo* info);
TRawMethod GetMethodProp(const TObject* obj, const TPropInfo* info);
void SetMethodProp(TObject* obj, const TPropInfo* info, const TRawMethod& value);
// Binds the event to handler's published method of that name; raises
// EPropertyError "Method %s does not exist" when handler has none.
void SetMethodPropByName(TObject* obj, const TPropInfo* info, TObject* handler, const String& methodName);

// Any kind through Variant (see the conventions at the top).
Variant GetPropValue(const TObject* obj, const TPropInfo* info);
Variant GetPropValue(const TObject* obj, const String& name);
void SetPropValue(TObject* obj, const TPropInfo* info, const Variant& value);
void SetPropValue(TObject* obj, const String& name, const Variant& value);

// Enumerations and sets.
String GetEnumName(const TTypeInfo* typeInfo, int value);
// The ordinal of a value name (any case); -1 when the type has none.
int GetEnumValue(const TTypeInfo* typeInfo, const String& name);
// "fsBold,fsItalic", with brackets "[fsBold,fsItalic]"; takes the set's or
// the element type.
String SetToString(const TTypeInfo* typeInfo, Int64 mask, bool brackets = false);
String SetToString(const TPropInfo* info, Int64 mask, bool brackets = false);
// Reads either form; raises EPropertyError "Invalid property element: %s".
Int64 StringToSet(const TTypeInfo* typeInfo, const String& text);
Int64 StringToSet(const TPropInfo* info, const String& text);
