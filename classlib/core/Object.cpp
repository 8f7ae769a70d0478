#include "Object.h"

#include <algorithm>
#include <mutex>
#include <cstdint>
#include <vector>

#include "Conversions.h"
#include "Exceptions.h"
#include "Format.h"
#include "MessageArg.h"
#include "TypInfo.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/SpinLock.h"

namespace {
// Class and component names are identifiers: ASCII case folding suffices.
bool SameName(const String& a, const String& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

std::recursive_mutex& TablesLock()
{
    static std::recursive_mutex lock;
    return lock;
}

struct ClassRegistry {
    std::mutex lock;
    std::vector<TClass> classes;
};

ClassRegistry& Registry()
{
    static ClassRegistry registry;
    return registry;
}

// The addresses of the live objects: an open-addressing hash set (linear
// probing, a power-of-two table at most half full counting the places freed
// ones left), since every object of the library passes through it twice and
// a node allocated per entry would cost as much as the object itself.
class LiveObjects {
public:
    TSpinLock lock;

    void Insert(const void* p)
    {
        if ((used_ + 1) * 2 > table_.size())
            Rehash(count_ * 4 > table_.size() ? table_.size() * 2 : std::max<std::size_t>(table_.size(), 1024));
        std::size_t i = Slot(p);
        std::size_t freed = npos;
        for (; table_[i]; i = (i + 1) & mask_) {
            if (table_[i] == p)
                return;
            if (table_[i] == Freed() && freed == npos)
                freed = i;
        }
        if (freed != npos)
            i = freed;
        else
            ++used_;
        table_[i] = p;
        ++count_;
    }

    void Erase(const void* p)
    {
        if (std::size_t i = Find(p); i != npos) {
            table_[i] = Freed();
            --count_;
        }
    }

    bool Contains(const void* p) const { return Find(p) != npos; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // No object lives at address 1: it marks a place an erased entry left.
    static const void* Freed() { return reinterpret_cast<const void*>(1); }

    std::size_t Slot(const void* p) const
    {
        UInt64 h = static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & mask_;
    }

    std::size_t Find(const void* p) const
    {
        if (table_.empty() || !p || p == Freed())
            return npos;
        for (std::size_t i = Slot(p); table_[i]; i = (i + 1) & mask_)
            if (table_[i] == p)
                return i;
        return npos;
    }

    void Rehash(std::size_t size)
    {
        std::vector<const void*> old(size, nullptr);
        old.swap(table_);
        mask_ = size - 1;
        used_ = 0;
        count_ = 0;
        for (const void* p : old)
            if (p && p != Freed())
                Insert(p);
    }

    std::vector<const void*> table_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;  // places taken, freed ones included
    std::size_t count_ = 0; // live entries
};

// Never destroyed: objects with static storage may outlive any other static.
LiveObjects& Live()
{
    static LiveObjects* live = new LiveObjects;
    return *live;
}

// Runs AfterConstruction on an object a factory built; frees it again when
// that raises.
TObject* Finish(TObject* object)
{
    try {
        CheckClassDeclared(object);
        object->AfterConstruction();
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}
} // namespace

// Live objects ----------------------------------------------------------------

bool IsLiveObject(const void* address)
{
    if (!address)
        return false;
    LiveObjects& live = Live();
    std::lock_guard<TSpinLock> guard(live.lock);
    return live.Contains(address);
}

TObject* CheckedObject(const void* address)
{
    if (!address)
        return nullptr;
    if (!IsLiveObject(address))
        throw EInvalidCast(InsertArg(SysConst::SInvalidObject,
                                     IntToHex(static_cast<Int64>(reinterpret_cast<UInt64>(address)), 16)));
    return static_cast<TObject*>(const_cast<void*>(address));
}

// TObject -------------------------------------------------------------------

TObject::TObject()
{
    LiveObjects& live = Live();
    std::lock_guard<TSpinLock> guard(live.lock);
    live.Insert(this);
}

TObject::~TObject()
{
    LiveObjects& live = Live();
    std::lock_guard<TSpinLock> guard(live.lock);
    live.Erase(this);
}

void TObject::Free()
{
    TScopeExit cleanup([&] { delete this; });
    BeforeDestruction();
}

void CheckClassDeclared(const TObject* object)
{
    const std::type_info* declared = object->ClassType()->DeclaredType();
    if (declared && *declared != typeid(*object))
        throw EInvalidOperation(InsertArg(SysConst::SClassUndeclared, typeid(*object).name()));
}

TClass TObject::StaticClass()
{
    static const TMetaClass meta("TObject", nullptr, TMetaClass::FactoryOf<TObject>(), nullptr, &typeid(TObject),
                                 TMetaClass::ArgsFactoryOf<TObject>());
    return &meta;
}

const String& TObject::ClassName() const { return ClassType()->ClassName(); }
TClass TObject::ClassParent() const { return ClassType()->ClassParent(); }
bool TObject::InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
const TMethodCode* TObject::MethodAddress(const String& name) const { return ClassType()->MethodAddress(name); }
String TObject::MethodName(const TMethodCode& code) const { return ClassType()->MethodName(code); }

// TMetaClass ----------------------------------------------------------------

TMetaClass::TMetaClass(const char* name, TClass parent, Factory factory, PublishFn publish,
                       const std::type_info* type, ArgsFactory argsFactory)
    : name_(name), parent_(parent), factory_(factory), publish_(publish), type_(type), argsFactory_(argsFactory)
{
}

TMetaClass::~TMetaClass() { delete tables_; }

bool TMetaClass::InheritsFrom(TClass cls) const
{
    for (TClass c = this; c; c = c->parent_)
        if (c == cls)
            return true;
    return false;
}

TObject* TMetaClass::Create(TObject* arg) const
{
    if (!factory_)
        throw EInvalidOperation(InsertArg(SysConst::SAbstractClass, name_));
    return Finish(factory_(arg));
}

TObject* TMetaClass::CreateWith(const std::vector<Variant>& args) const
{
    if (!argsFactory_)
        throw EInvalidOperation(InsertArg(SysConst::SAbstractClass, name_));
    return Finish(argsFactory_(this, args));
}

// Constructor arguments -------------------------------------------------------

namespace object_detail {
namespace {
[[noreturn]] void BadArgType(TClass cls, int index, const String& expected)
{
    throw EInvalidOperation(Format(SysConst::SCreateArgType, index, cls->ClassName(), expected));
}

bool IsIntegerVar(const Variant& v)
{
    TVarType t = v.VarType();
    return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
           t == varLongWord || t == varInt64 || t == varUInt64;
}
} // namespace

std::size_t ArgCount(const std::vector<Variant>& args) { return args.size(); }
const Variant& ArgAt(const std::vector<Variant>& args, std::size_t index) { return args[index]; }

void BadArgCount(TClass cls, std::size_t expected, std::size_t given)
{
    throw EInvalidOperation(
        Format(SysConst::SCreateArgCount, cls->ClassName(), static_cast<int>(expected), static_cast<int>(given)));
}

String ArgString(TClass cls, const Variant& v, int index)
{
    if (!v.IsString())
        BadArgType(cls, index, "String");
    return v.AsString();
}

Int64 ArgInteger(TClass cls, const Variant& v, int index)
{
    if (!IsIntegerVar(v) || v.IsObject())
        BadArgType(cls, index, "Integer");
    return v.AsInt64();
}

double ArgFloat(TClass cls, const Variant& v, int index)
{
    if (!v.IsNumeric() || v.IsObject())
        BadArgType(cls, index, "Double");
    return v.AsDouble();
}

bool ArgBoolean(TClass cls, const Variant& v, int index)
{
    if (v.VarType() != varBoolean)
        BadArgType(cls, index, "Boolean");
    return v.AsBoolean();
}

TObject* ArgObject(TClass cls, const Variant& v, int index, TClass want)
{
    if (v.IsEmpty() || v.IsNull() || (IsIntegerVar(v) && v.AsInt64() == 0))
        return nullptr;
    TObject* object = nullptr;
    if (IsIntegerVar(v)) {
        try {
            object = v.AsObject();
        } catch (const EInvalidCast&) {
        }
    }
    if (!object || !object->InheritsFrom(want))
        BadArgType(cls, index, want->ClassName());
    return object;
}
} // namespace object_detail

const TClassTables& TMetaClass::Tables() const
{
    // Recursive: building a class's tables builds its parent's first.
    std::lock_guard<std::recursive_mutex> guard(TablesLock());
    if (tables_)
        return *tables_;
    auto tables = std::make_unique<TClassTables>();
    if (parent_)
        tables->Props = parent_->Tables().Props;
    if (publish_) {
        TPublisher publisher(this, *tables);
        publish_(publisher);
    }
    tables_ = tables.release();
    return *tables_;
}

const TMethodCode* TMetaClass::MethodAddress(const String& name) const
{
    for (TClass c = this; c; c = c->parent_)
        for (const TMethodEntry& e : c->Tables().Methods)
            if (SameName(e.Name, name))
                return &e.Code;
    return nullptr;
}

String TMetaClass::MethodName(const TMethodCode& code) const
{
    for (TClass c = this; c; c = c->parent_)
        for (const TMethodEntry& e : c->Tables().Methods)
            if (e.Code == code)
                return e.Name;
    return String();
}

// Class registry ------------------------------------------------------------

void RegisterClass(TClass cls)
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (TClass c : r.classes) {
        if (c == cls)
            return;
        if (SameName(c->ClassName(), cls->ClassName()))
            throw EFilerError(InsertArg(SysConst::SDuplicateClass, cls->ClassName()));
    }
    r.classes.push_back(cls);
}

void RegisterClasses(std::initializer_list<TClass> classes)
{
    for (TClass c : classes)
        RegisterClass(c);
}

void UnRegisterClass(TClass cls)
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes.erase(std::remove(r.classes.begin(), r.classes.end(), cls), r.classes.end());
}

std::vector<TClass> RegisteredClasses()
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes;
}

TClass GetClass(const String& name)
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (TClass c : r.classes)
        if (SameName(c->ClassName(), name))
            return c;
    return nullptr;
}

TClass FindClass(const String& name)
{
    TClass cls = GetClass(name);
    if (!cls)
        throw EClassNotFound(InsertArg(SysConst::SClassNotFound, name));
    return cls;
}
