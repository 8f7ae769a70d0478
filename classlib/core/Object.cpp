#include "Object.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Exceptions.h"
#include "MessageArg.h"
#include "TypInfo.h"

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
} // namespace

// TObject -------------------------------------------------------------------

TClass TObject::StaticClass()
{
    static const TMetaClass meta("TObject", nullptr, TMetaClass::FactoryOf<TObject>(), nullptr);
    return &meta;
}

const String& TObject::ClassName() const { return ClassType()->ClassName(); }
TClass TObject::ClassParent() const { return ClassType()->ClassParent(); }
bool TObject::InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
const TMethodCode* TObject::MethodAddress(const String& name) const { return ClassType()->MethodAddress(name); }
String TObject::MethodName(const TMethodCode& code) const { return ClassType()->MethodName(code); }

// TMetaClass ----------------------------------------------------------------

TMetaClass::TMetaClass(const char* name, TClass parent, Factory factory, PublishFn publish)
    : name_(name), parent_(parent), factory_(factory), publish_(publish)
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
    return factory_(arg);
}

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
