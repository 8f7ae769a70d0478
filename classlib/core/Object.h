// Guarded by a macro, not #pragma once: the precompiled header holds this
// file, and one made in another clone (a ccache hit) names it by that
// clone's path, so only a macro keeps it from being read twice.
#ifndef XMLT_CLASSLIB_CORE_OBJECT_H
#define XMLT_CLASSLIB_CORE_OBJECT_H
// The root object and class information: every class opens with XMLT_CLASS,
// which gives it a metaclass (TClass) with its name, its parent, virtual
// constructors and its published properties and methods. A class that leaves
// the macro out would report its ancestor's name: New<T> refuses it at compile
// time, the construction roads at run time (EInvalidOperation).
//
// Life cycle: an object is built by its C++ constructor, then the virtual
// AfterConstruction runs on the whole object (New<T>, TMetaClass::Create,
// CreateWith, CreateComponent and the form-text reader all do it). Free()
// runs the virtual BeforeDestruction on the whole object, then deletes it;
// owners free what they own the same way.
//
// Every object is in the registry of live objects from its construction to
// its destruction, so an address that arrives as a plain value (a Variant, a
// tag) can be checked before it is used as an object.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>
#include "Types.h"

class Variant;

class TMetaClass;
using TClass = const TMetaClass*;
class TPublisher;
struct TClassTables;
class TComponent;
class TCollection;
class TCollectionItem;
struct TMethodCode;

class TObject {
public:
    using ThisClass = TObject;
    TObject();
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();

    // Runs once the most derived constructor has finished.
    virtual void AfterConstruction() {}
    // Runs before the first destructor, while the whole object still exists.
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete (even when BeforeDestruction raises).
    void Free();

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    const String& ClassName() const;
    TClass ClassParent() const;
    bool InheritsFrom(TClass cls) const;
    // Address of a published method of this object's class (nullptr if none).
    const TMethodCode* MethodAddress(const String& name) const;
    String MethodName(const TMethodCode& code) const;

    // The root publishes nothing; XMLT_PUBLISHED redeclares this per class.
    static void Publish(TPublisher&) {}
};

// Clears the pointer, then frees the object (Free for library objects,
// delete for others); nil does nothing.
template <class T>
void FreeAndNil(T*& object)
{
    T* o = object;
    object = nullptr;
    if constexpr (std::is_base_of_v<TObject, T>) {
        if (o)
            o->Free();
    } else {
        delete o;
    }
}

// True while an object of the library lives at that address.
bool IsLiveObject(const void* address);
// The object at that address; raises EInvalidCast when none lives there
// (nil gives nil).
TObject* CheckedObject(const void* address);

// The argument list a class's virtual constructor takes from callers that
// only hold values (scripts): a class declares
//   using CreateArgs = TCreateArgs<String>;
// and its descendants inherit it. Without one: (Owner) for components,
// (Collection) for collection items, () for the rest.
template <class... A>
struct TCreateArgs {};

// Class reference: name, parent, factories and the published tables.
class TMetaClass {
public:
    // Builds an instance; Arg is the owner of a component or the collection
    // of a collection item, ignored by other classes.
    using Factory = TObject* (*)(TObject* arg);
    // Builds an instance from a list of values; checks count and types.
    using ArgsFactory = TObject* (*)(TClass cls, const std::vector<Variant>& args);
    using PublishFn = void (*)(TPublisher&);

    TMetaClass(const char* name, TClass parent, Factory factory, PublishFn publish,
               const std::type_info* type = nullptr, ArgsFactory argsFactory = nullptr);
    ~TMetaClass();
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    const String& ClassName() const { return name_; }
    TClass ClassParent() const { return parent_; }
    bool InheritsFrom(TClass cls) const;
    bool CanCreate() const { return factory_ != nullptr; }
    // The virtual constructor: an instance of exactly this class, after its
    // AfterConstruction. Raises EInvalidOperation for a class that cannot be
    // built (abstract ones).
    TObject* Create(TObject* arg = nullptr) const;
    // The same from an argument list (see TCreateArgs); a wrong count or an
    // argument of the wrong type raises EInvalidOperation naming the class.
    TObject* CreateWith(const std::vector<Variant>& args) const;
    // The C++ type the class information was declared for.
    const std::type_info* DeclaredType() const { return type_; }

    // Published properties and methods, built on first use.
    const TClassTables& Tables() const;
    const TMethodCode* MethodAddress(const String& name) const;
    String MethodName(const TMethodCode& code) const;

    template <class T>
    static constexpr Factory FactoryOf();
    template <class T>
    static constexpr ArgsFactory ArgsFactoryOf();
    // Only a class that declares its own Publish adds properties of its own.
    template <class T, class Parent>
    static PublishFn OwnPublisher()
    {
        return &T::Publish == &Parent::Publish ? nullptr : &T::Publish;
    }

private:
    String name_;
    TClass parent_;
    Factory factory_;
    PublishFn publish_;
    const std::type_info* type_;
    ArgsFactory argsFactory_;
    mutable TClassTables* tables_ = nullptr; // guarded by a lock in Object.cpp
};

// Checked conversions of a factory argument (defined with TComponent).
TComponent* FactoryComponentArg(TObject* arg);
TCollection* FactoryCollectionArg(TObject* arg);

template <class T>
constexpr TMetaClass::Factory TMetaClass::FactoryOf()
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    // (A base may be incomplete for is_base_of; a pointer argument alone
    // would also pick a constructor taking a bool.)
    else if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>)
        return [](TObject* arg) -> TObject* { return new T(FactoryComponentArg(arg)); };
    else if constexpr (std::is_base_of_v<TCollectionItem, T> && std::is_constructible_v<T, TCollection*>)
        return [](TObject* arg) -> TObject* { return new T(FactoryCollectionArg(arg)); };
    else if constexpr (std::is_default_constructible_v<T>)
        return [](TObject*) -> TObject* { return new T(); };
    else
        return nullptr;
}

// Argument conversion for CreateWith (Object.cpp): raise EInvalidOperation
// naming the class, the argument's position and the type expected.
namespace object_detail {
[[noreturn]] void BadArgCount(TClass cls, std::size_t expected, std::size_t given);
// The list's size and elements, out of line: Variant is not complete here.
std::size_t ArgCount(const std::vector<Variant>& args);
const Variant& ArgAt(const std::vector<Variant>& args, std::size_t index);
String ArgString(TClass cls, const Variant& v, int index);
Int64 ArgInteger(TClass cls, const Variant& v, int index);
double ArgFloat(TClass cls, const Variant& v, int index);
bool ArgBoolean(TClass cls, const Variant& v, int index);
// nil for Empty, Null or 0; otherwise a live object of class want.
TObject* ArgObject(TClass cls, const Variant& v, int index, TClass want);

template <class A>
std::decay_t<A> ArgAs(TClass cls, const Variant& v, int index)
{
    using P = std::decay_t<A>;
    if constexpr (std::is_same_v<P, String>)
        return ArgString(cls, v, index);
    else if constexpr (std::is_same_v<P, bool>)
        return ArgBoolean(cls, v, index);
    else if constexpr (std::is_integral_v<P> || std::is_enum_v<P>)
        return static_cast<P>(ArgInteger(cls, v, index));
    else if constexpr (std::is_floating_point_v<P>)
        return static_cast<P>(ArgFloat(cls, v, index));
    else {
        static_assert(std::is_pointer_v<P>, "a constructor argument must be a value or an object");
        using C = std::remove_cv_t<std::remove_pointer_t<P>>;
        return static_cast<P>(ArgObject(cls, v, index, C::StaticClass()));
    }
}

template <class T, class... A, std::size_t... I>
TObject* BuildWith(TClass cls, const std::vector<Variant>& args, std::index_sequence<I...>)
{
    (void)cls; // unused when the list is empty
    (void)args;
    return new T(ArgAs<A>(cls, ArgAt(args, I), static_cast<int>(I) + 1)...);
}

template <class T, class... A>
constexpr TMetaClass::ArgsFactory ArgsFactoryFor(TCreateArgs<A...>*)
{
    if constexpr (std::is_abstract_v<T> || !std::is_constructible_v<T, A...>)
        return nullptr;
    else
        return [](TClass cls, const std::vector<Variant>& args) -> TObject* {
            if (ArgCount(args) != sizeof...(A))
                BadArgCount(cls, sizeof...(A), ArgCount(args));
            return BuildWith<T, A...>(cls, args, std::index_sequence_for<A...>{});
        };
}

template <class T>
concept DeclaresCreateArgs = requires { typename T::CreateArgs; };
} // namespace object_detail

template <class T>
constexpr TMetaClass::ArgsFactory TMetaClass::ArgsFactoryOf()
{
    using namespace object_detail;
    if constexpr (DeclaresCreateArgs<T>)
        return ArgsFactoryFor<T>(static_cast<typename T::CreateArgs*>(nullptr));
    else if constexpr (std::is_base_of_v<TComponent, T>)
        return ArgsFactoryFor<T>(static_cast<TCreateArgs<TComponent*>*>(nullptr));
    else if constexpr (std::is_base_of_v<TCollectionItem, T>)
        return ArgsFactoryFor<T>(static_cast<TCreateArgs<TCollection*>*>(nullptr));
    else
        return ArgsFactoryFor<T>(static_cast<TCreateArgs<>*>(nullptr));
}

// First line of a class body: gives the class its metaclass. Leaves the
// access at public. ThisClass lets New<T> and the tests tell a class that
// declares itself from one that only inherits its parent's declaration.
#define XMLT_CLASS(Cls, Parent)                                                              \
public:                                                                                      \
    using inherited = Parent;                                                                \
    using ThisClass = Cls;                                                                   \
    static TClass StaticClass()                                                              \
    {                                                                                        \
        static const TMetaClass meta(#Cls, Parent::StaticClass(), TMetaClass::FactoryOf<Cls>(), \
                                     TMetaClass::OwnPublisher<Cls, Parent>(), &typeid(Cls),  \
                                     TMetaClass::ArgsFactoryOf<Cls>());                      \
        return &meta;                                                                        \
    }                                                                                        \
    TClass ClassType() const override                                                        \
    {                                                                                        \
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(*this)>, Cls>,             \
                      "XMLT_CLASS names another class than the one it stands in");           \
        return StaticClass();                                                                \
    }

// True when T itself declares its class information.
template <class T>
inline constexpr bool DeclaresClass = std::is_same_v<typename T::ThisClass, T>;

// Raises EInvalidOperation when the object's C++ class did not declare its
// class information (it would pass for its ancestor).
void CheckClassDeclared(const TObject* object);

// Builds an object and runs its AfterConstruction: the creation road for
// code. When AfterConstruction raises, the object is freed again.
template <class T, class... A>
T* New(A&&... args)
{
    static_assert(DeclaresClass<T>, "the class does not declare its class information (XMLT_CLASS)");
    std::unique_ptr<T> object(new T(std::forward<A>(args)...));
    object->AfterConstruction();
    return object.release();
}

// Declares the class's published section, defined in its .cpp as
// `void TFoo::Publish(TPublisher& p) { p.Property(...); ... }`.
#define XMLT_PUBLISHED      \
public:                     \
    static void Publish(TPublisher& p)

// The class registry used to build objects by class name.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// Every registered class, in registration order.
std::vector<TClass> RegisteredClasses();
// nullptr when no class of that name (any case) is registered.
TClass GetClass(const String& name);
// Raises EClassNotFound "Class %s not found".
TClass FindClass(const String& name);

#endif // XMLT_CLASSLIB_CORE_OBJECT_H
