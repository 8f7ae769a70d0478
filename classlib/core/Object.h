#pragma once
// The root object and class information: every class that declares itself
// with XMLT_CLASS has a metaclass (TClass) with its name, its parent, a
// virtual constructor and its published properties and methods. A class that
// does not declare itself reports its nearest declared ancestor's class.
#include <initializer_list>
#include <type_traits>
#include "Types.h"

class TMetaClass;
using TClass = const TMetaClass*;
class TPublisher;
struct TClassTables;
class TComponent;
class TCollection;
struct TMethodCode;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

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

// Class reference: name, parent, factory and the published tables.
class TMetaClass {
public:
    // Builds an instance; Arg is the owner of a component or the collection
    // of a collection item, ignored by other classes.
    using Factory = TObject* (*)(TObject* arg);
    using PublishFn = void (*)(TPublisher&);

    TMetaClass(const char* name, TClass parent, Factory factory, PublishFn publish);
    ~TMetaClass();
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    const String& ClassName() const { return name_; }
    TClass ClassParent() const { return parent_; }
    bool InheritsFrom(TClass cls) const;
    bool CanCreate() const { return factory_ != nullptr; }
    // The virtual constructor: an instance of exactly this class. Raises
    // EInvalidOperation for a class that cannot be built (abstract ones).
    TObject* Create(TObject* arg = nullptr) const;

    // Published properties and methods, built on first use.
    const TClassTables& Tables() const;
    const TMethodCode* MethodAddress(const String& name) const;
    String MethodName(const TMethodCode& code) const;

    template <class T>
    static constexpr Factory FactoryOf();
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
    else if constexpr (std::is_constructible_v<T, TComponent*>)
        return [](TObject* arg) -> TObject* { return new T(FactoryComponentArg(arg)); };
    else if constexpr (std::is_constructible_v<T, TCollection*>)
        return [](TObject* arg) -> TObject* { return new T(FactoryCollectionArg(arg)); };
    else if constexpr (std::is_default_constructible_v<T>)
        return [](TObject*) -> TObject* { return new T(); };
    else
        return nullptr;
}

// First line of a class body: gives the class its metaclass. Leaves the
// access at public.
#define XMLT_CLASS(Cls, Parent)                                                              \
public:                                                                                      \
    using inherited = Parent;                                                                \
    static TClass StaticClass()                                                              \
    {                                                                                        \
        static const TMetaClass meta(#Cls, Parent::StaticClass(), TMetaClass::FactoryOf<Cls>(), \
                                     TMetaClass::OwnPublisher<Cls, Parent>());               \
        return &meta;                                                                        \
    }                                                                                        \
    TClass ClassType() const override { return StaticClass(); }

// Declares the class's published section, defined in its .cpp as
// `void TFoo::Publish(TPublisher& p) { p.Property(...); ... }`.
#define XMLT_PUBLISHED      \
public:                     \
    static void Publish(TPublisher& p)

// The class registry used to build objects by class name.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// nullptr when no class of that name (any case) is registered.
TClass GetClass(const String& name);
// Raises EClassNotFound "Class %s not found".
TClass FindClass(const String& name);
