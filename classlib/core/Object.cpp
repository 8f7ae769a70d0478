/*
 * Tracks which addresses hold live library objects, builds objects through their metaclasses, and
 * finds classes and published methods by name. The root constructor sets an object's bit in the
 * live set; the root destructor clears it and raises the destroyed count under the same spin lock,
 * so CheckedObject can test a plain address. Create and CreateWith both pass the new object
 * through Finish. Method lookups go through Tables, which builds each class's tables on first use
 * under a recursive lock, while the registry of class names has its own lock.
 */
#include "Object.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <cstdint>
#include <vector>

#include "Conversions.h"
#include "Exceptions.h"
#include "Format.h"
#include "MessageArg.h"
#include "TypInfo.h"
#include "classlib/core/LiveObjects.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/SpinLock.h"
#include "classlib/core/WinApi.h"
// This file defines the class library's own RegisterClass.
#undef RegisterClass

namespace {
// Class and component names are identifiers: ASCII case folding suffices.
bool SameName(const String& a, const String& b)
{
    // The size test comes first because std::equal takes its length from a alone and would read
    // past a shorter b.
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
    // Built on the first call, so a class registered during static initialisation finds the
    // registry ready.
    static ClassRegistry registry;
    return registry;
}

// The addresses of the live objects, one bit per 8-byte place (an object's
// address is a multiple of its alignment, which the virtual table pointer
// makes at least 8). The bits of each 16 MB region of the address space sit
// in a leaf of 256 KB; the system hands leaves out zero-filled and maps only
// the pages written to, so the set touches about 1/64 of the memory the
// objects themselves do (a hash table of addresses touched 16 bytes per
// object and twice that again whenever it grew). Leaves are never freed.
class LiveObjects {
public:
    TSpinLock lock;

    void Insert(const void* p)
    {
        UInt64* word = Word(p, true);
        *word |= Bit(p);
    }

    void Erase(const void* p)
    {
        if (UInt64* word = Word(p, false))
            *word &= ~Bit(p);
    }

    bool Contains(const void* p)
    {
        const UInt64* word = Word(p, false);
        return word && (*word & Bit(p)) != 0;
    }

private:
    static constexpr int kRegionBits = 24;
    static constexpr std::uintptr_t kOffsetMask = (std::uintptr_t(1) << kRegionBits) - 1;
    // One bit per 8-byte place: 16,777,216 bytes / 8 = 2,097,152 bits, and / 8 again = 262,144
    // bytes.
    static constexpr std::size_t kLeafBytes = (std::size_t(1) << kRegionBits) / 8 / 8;

    struct Region {
        std::uintptr_t key;
        UInt64* bits;
    };

    static std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
    // Example: address 0x12345678 has region key 0x12 and offset 0x345678. Its place is 0x68ACF,
    // which Word and Bit split into word 0x1A2B and bit 15.
    static std::size_t Place(const void* p) { return (Address(p) & kOffsetMask) >> 3; }
    static UInt64 Bit(const void* p) { return UInt64(1) << (Place(p) & 63); }

    // The word holding p's bit; null for an address no object can have, or
    // (unless create) in a region without objects yet.
    UInt64* Word(const void* p, bool create)
    {
        if (!p || (Address(p) & 7) != 0)
            return nullptr;
        const std::uintptr_t key = Address(p) >> kRegionBits;
        // Neighbouring objects often share a region, so the last one found is tried before the
        // binary search. Even a lookup may therefore write last_, and Contains needs the lock as
        // much as Insert does.
        if (last_ >= regions_.size() || regions_[last_].key != key) {
            auto at = std::lower_bound(regions_.begin(), regions_.end(), key,
                                       [](const Region& r, std::uintptr_t k) { return r.key < k; });
            if (at == regions_.end() || at->key != key) {
                // Asking about an arbitrary address must not cost a leaf; only Insert creates one.
                if (!create)
                    return nullptr;
                void* leaf = VirtualAlloc(nullptr, kLeafBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
                if (!leaf)
                    throw std::bad_alloc();
                // Inserting at the lower bound keeps regions_ sorted, which the search relies on.
                // This may shift later entries, so last_ is set again below.
                at = regions_.insert(at, Region{key, static_cast<UInt64*>(leaf)});
            }
            last_ = static_cast<std::size_t>(at - regions_.begin());
        }
        return regions_[last_].bits + (Place(p) >> 6);
    }

    std::vector<Region> regions_; // by key
    std::size_t last_ = 0;        // the region found last
};

// If two objects could share an 8-byte place, they would share a bit, and destroying one would
// make the other look dead.
static_assert(alignof(TObject) >= 8, "the live-object set keeps one bit per 8 bytes");

// Never destroyed: objects with static storage may outlive any other static.
LiveObjects& Live()
{
    static LiveObjects* live = new LiveObjects;
    return *live;
}

// Runs AfterConstruction on an object a factory built; frees it again when
// that raises.
TObject* Finish(TObject* built)
{
    // Failure here deletes the object directly, without Free, so BeforeDestruction does not run
    // for an object whose AfterConstruction did not complete.
    std::unique_ptr<TObject> object(built);
    CheckClassDeclared(object.get());
    object->AfterConstruction();
    return object.release();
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
    // The lock is released once the answer is known, so the caller must make sure the object is
    // not destroyed while it uses the result.
    if (!IsLiveObject(address))
        throw EInvalidCast(InsertArg(SysConst::SInvalidObject,
                                     IntToHex(static_cast<Int64>(reinterpret_cast<UInt64>(address)), 16)));
    // The cast holds because the root constructor recorded the address of the TObject part itself,
    // not that of some other base.
    return static_cast<TObject*>(const_cast<void*>(address));
}

// TObject -------------------------------------------------------------------

TObject::TObject()
{
    LiveObjects& live = Live();
    std::lock_guard<TSpinLock> guard(live.lock);
    // Runs before any derived constructor body, so an object still under construction already
    // counts as live.
    live.Insert(this);
}

TObject::~TObject()
{
    LiveObjects& live = Live();
    std::lock_guard<TSpinLock> guard(live.lock);
    live.Erase(this);
    // Grows under the lock only; read without it.
    auto& destroyed = LiveObjectsDetail::destroyedCount;
    // A separate load and store suffice because the lock admits one writer at a time. The release
    // pairs with the acquire in DestroyedObjectCount: a thread that sees the new count also sees
    // the bit cleared.
    destroyed.store(destroyed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void TObject::Free()
{
    // Set up before BeforeDestruction is called, so the delete follows a return as well as a
    // throw.
    TScopeExit cleanup([&] { delete this; });
    BeforeDestruction();
}

void CheckClassDeclared(const TObject* object)
{
    // If TB derives from TA without XMLT_CLASS, ClassType still gives TA's metaclass while typeid
    // gives TB, and the mismatch raises. A metaclass made without a type_info is not checked.
    const std::type_info* declared = object->ClassType()->DeclaredType();
    if (declared && *declared != typeid(*object))
        throw EInvalidOperation(InsertArg(SysConst::SClassUndeclared, typeid(*object).name()));
}

TClass TObject::StaticClass()
{
    // The null parent ends the walks along parent_.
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
    // The walk starts at this class, so a class inherits from itself; a null cls gives false.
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
    // Separate from factory_: a class can be buildable by Create yet have no constructor matching
    // its CreateArgs, so CanCreate does not answer for this call.
    if (!argsFactory_)
        throw EInvalidOperation(InsertArg(SysConst::SAbstractClass, name_));
    return Finish(argsFactory_(this, args));
}

// Constructor arguments -------------------------------------------------------

namespace object_detail {
namespace {
[[noreturn]] void BadArgType(TClass cls, int index, const String& expected)
{
    // index counts from 1, since BuildWith adds 1 to the position in the list: args[0] is reported
    // as argument 1.
    throw EInvalidOperation(Format(SysConst::SCreateArgType, index, cls->ClassName(), expected));
}

bool IsIntegerVar(const Variant& v)
{
    TVarType t = v.VarType();
    // varBoolean is not in the list, so a Boolean is refused where an integer is expected.
    return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
           t == varLongWord || t == varInt64 || t == varUInt64;
}
} // namespace

std::size_t ArgCount(const std::vector<Variant>& args) { return args.size(); }
// The index is not checked here; the factory made by ArgsFactoryFor compares the argument count
// before any element is read.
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
    // Objects can arrive under an integer type code, as ArgObject expects, so IsObject is asked
    // too; otherwise an object would pass as a number.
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
        // EInvalidCast is swallowed so that a dead address ends in the same error as an object of
        // the wrong class, naming the class, position and expected type.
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
    // Only properties are copied down. Methods stay in the table of the class that published them,
    // which is why the method lookups walk the parents.
    if (parent_)
        tables->Props = parent_->Tables().Props;
    if (publish_) {
        TPublisher publisher(this, *tables);
        publish_(publisher);
    }
    // Stored only once publishing has succeeded: if publish_ throws, tables_ stays null and the
    // next call starts afresh. After that the tables are not replaced, so references to them last
    // as long as the metaclass.
    tables_ = tables.release();
    return *tables_;
}

const TMethodCode* TMetaClass::MethodAddress(const String& name) const
{
    // Nearest class first, so a method published again under the same name hides the ancestor's.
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
        // Identity is tested before the name, so registering the same class twice does nothing,
        // while a different class whose name differs at most in case raises.
        if (c == cls)
            return;
        if (SameName(c->ClassName(), cls->ClassName()))
            throw EFilerError(InsertArg(SysConst::SDuplicateClass, cls->ClassName()));
    }
    r.classes.push_back(cls);
}

void RegisterClasses(std::initializer_list<TClass> classes)
{
    // The lock is taken per class: if one raises, those before it stay registered and those after
    // it are not reached.
    for (TClass c : classes)
        RegisterClass(c);
}

void UnRegisterClass(TClass cls)
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A class that was not registered leaves the list as it is; the others keep their order.
    r.classes.erase(std::remove(r.classes.begin(), r.classes.end(), cls), r.classes.end());
}

std::vector<TClass> RegisteredClasses()
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Returns a copy made under the lock, so the caller can walk it while other threads register
    // classes.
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
