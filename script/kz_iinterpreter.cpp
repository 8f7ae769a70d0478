#include "script/kz_iinterpreter.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include "classlib/controls/Controls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/LiveObjects.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/VariantText.h"
#include "classlib/core/WinApi.h"
#include <winternl.h>
#include "classlib/core/Scoped.h"
#include "script/kz_iconst.h"
#include "script/kz_iilparser.h"
#include "script/kz_ipool.h"
#include "script/kz_istatement.h"
#include "script/kz_itools.h"

EkzScriptError::EkzScriptError(const String& message, const String& position)
    : Exception(position.empty() ? message : message + " (" + position + ")"), Position(position)
{
}

TObject* kzObjectOf(const Variant& value)
{
    switch (value.VarType()) {
    case varEmpty:
    case varNull: return nullptr;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        // The class library refuses an address that is no live object.
        return value.AsInt64() == 0 ? nullptr : value.AsObject();
    default: throw EkzScriptError("Object required, not " + VarTypeAsText(value.VarType()), String());
    }
}

Variant kzObjectValue(const TObject* object) { return Variant::FromObject(object); }

// --- TkzItemList -----------------------------------------------------------------

TkzItemList::~TkzItemList() { TkzItemList::Clear(); }

void* TkzItemList::operator new(std::size_t size) { return kzPoolTake(size); }

void TkzItemList::operator delete(void* p, std::size_t size) { kzPoolGive(p, size); }

void TkzItemList::Clear()
{
    decltype(items_) items;
    items.swap(items_);
    for (TObject* item : items)
        delete item;
}

void TkzItemList::Truncate(int count)
{
    while (Count() > count) {
        TObject* item = items_.back();
        items_.pop_back();
        delete item;
    }
}

void TkzItemList::Remove(TObject* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end())
        items_.erase(it);
}

// --- positions -----------------------------------------------------------------------

namespace {

constexpr unsigned kColumnBits = 12;

// A plain decimal number: digits without a leading zero (but "0"), so that
// the text made back from it is the same.
bool PlainNumber(const String& text, size_t from, size_t to, std::uint32_t limit, std::uint32_t& value)
{
    if (from == to || to - from > 7 || (text[from] == '0' && to - from > 1))
        return false;
    value = 0;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return value <= limit;
}

} // namespace

bool kzPackPosition(const String& text, std::uint32_t& packed)
{
    if (text.empty()) {
        packed = 0;
        return true;
    }
    // A short text: scanned in place rather than by a library call.
    size_t colon = 0;
    while (colon < text.size() && text[colon] != ':')
        ++colon;
    if (colon == text.size())
        colon = String::npos;
    std::uint32_t line, column;
    if (colon == String::npos || !PlainNumber(text, 0, colon, (1u << (32 - kColumnBits)) - 1, line) ||
        !PlainNumber(text, colon + 1, text.size(), (1u << kColumnBits) - 1, column))
        return false;
    return kzPackLineColumn(line, column, packed);
}

bool kzPackLineColumn(std::uint32_t line, std::uint32_t column, std::uint32_t& packed)
{
    if (line == 0 || line >= (1u << (32 - kColumnBits)) || column >= (1u << kColumnBits))
        return false;
    // All ones is left to stand for a position kept whole.
    if ((line << kColumnBits | column) == 0xFFFFFFFFu)
        return false;
    packed = line << kColumnBits | column;
    return true;
}

int kzPackedLine(std::uint32_t packed) { return static_cast<int>(packed >> kColumnBits); }

String kzPositionText(std::uint32_t packed)
{
    if (packed == 0)
        return String();
    // Digits written backwards from the end of the buffer.
    char buf[24];
    char* p = buf + sizeof buf;
    auto put = [&p](std::uint32_t n) {
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
    };
    put(packed & ((1u << kColumnBits) - 1));
    *--p = ':';
    put(packed >> kColumnBits);
    return String(p, static_cast<size_t>(buf + sizeof buf - p));
}

namespace {

// A value that holds no text, array or reference into a variable, on every
// call and statement: a copy of it is a few stores made in place, where the
// moving assignment would be a call that also empties the source.
inline void kzStoreScalar(Variant& target, const Variant& scalar) { target = scalar; }

} // namespace

// --- TkzCustomVariable -----------------------------------------------------------

TkzCustomVariable::TkzCustomVariable(const String& name, const String& typeName, TkzVarType type) : type_(type)
{
    SetName(name);
    SetTypeName(typeName);
}

const String& TkzCustomVariable::NoText()
{
    static const String empty;
    return empty;
}

const TkzGetVariableValueEvent& TkzCustomVariable::OnGetValue() const
{
    static const TkzGetVariableValueEvent none;
    return texts_ ? texts_->OnGetValue : none;
}

void TkzCustomVariable::SetOnGetValue(const TkzGetVariableValueEvent& value)
{
    if (texts_ || value)
        Texts().OnGetValue = value;
    valueEvent_ = static_cast<bool>(value);
}

void TkzCustomVariable::SetTypeName(const String& value)
{
    if (value.empty())
        typeName_ = nullptr;
    else if (!typeName_ || *typeName_ != value)
        typeName_ = kzKeptText(value);
}

String TkzCustomVariable::SourcePos() const
{
    return sourcePos_ == kPositionInTexts ? texts_->SourcePos : kzPositionText(sourcePos_);
}

void TkzCustomVariable::SetSourcePos(const String& value)
{
    if (kzPackPosition(value, sourcePos_))
        return;
    sourcePos_ = kPositionInTexts;
    Texts().SourcePos = value;
}

void TkzCustomVariable::CopySourcePos(const TkzCustomVariable& other)
{
    if (other.sourcePos_ == kPositionInTexts)
        Texts().SourcePos = other.texts_->SourcePos;
    sourcePos_ = other.sourcePos_;
}

void TkzCustomVariable::SetName(const String& value)
{
    if (!texts_ && value.empty())
        return;
    TTexts& texts = Texts();
    texts.Name = value;
    texts.UpperName = kzUpperName(value);
}

void TkzCustomVariable::SetValue(const Variant& value)
{
    if (!readOnly_)
        StoredValue() = value;
}

Variant TkzCustomVariable::GetValue() { return StoredValue(); }

void TkzCustomVariable::LeaveTextMode()
{
    textMode_ = false;
    value_ = Variant(std::move(Texts().Text));
    Texts().Text = String();
}

int TkzCustomVariable::RequiredParamCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Params(i)->Optional())
            ++n;
    return n;
}

String TkzCustomVariable::TypeName() const
{
    switch (type_) {
    case kvInteger: return "Integer";
    case kvBoolean: return "Boolean";
    case kvFloat: return "Extended";
    case kvChar: return "Char";
    case kvString: return "String";
    case kvArray: return "Array";
    case kvClass:
    case kvEnum: return DeclaredTypeName();
    default: return "Variant";
    }
}

// --- variables -------------------------------------------------------------------

Variant TkzVariable::GetValue()
{
    if (textMode_)
        return Variant(Texts().Text);
    if (valueEvent_) {
        Variant v = OnGetValue()(Name(), type_, value_);
        if (!v.IsNull())
            return v;
    }
    return value_;
}

bool TkzVariable::AppendText(const Variant& text)
{
    if (readOnly_ || valueEvent_ || text.VarType() != varString)
        return false;
    if (!textMode_) {
        if (value_.VarType() != varString)
            return false;
        Texts().Text = value_.AsString();
        value_ = Variant::Null();
        textMode_ = true;
    }
    const String& tail = *VarTextOf(text);
    kzCheckTextSize(Texts().Text.size() + tail.size());
    Texts().Text += tail;
    return true;
}

const String* TkzCustomVariable::PeekText() const
{
    if (valueEvent_)
        return nullptr;
    return textMode_ ? &texts_->Text : VarTextOf(value_);
}

String* TkzVariable::TextToAppendTo()
{
    if (readOnly_ || valueEvent_)
        return nullptr;
    return textMode_ ? &Texts().Text : VarTextOf(value_);
}

void TkzVariable::SetValue(const Variant& value)
{
    if (readOnly_)
        return;
    if (textMode_) {
        textMode_ = false;
        Texts().Text = String();
    }
    switch (type_) {
    case kvInteger: kzStoreScalar(value_, Variant(value.AsInteger())); break;
    case kvBoolean: kzStoreScalar(value_, Variant(value.AsBoolean())); break;
    case kvFloat: kzStoreScalar(value_, Variant(value.AsDouble())); break;
    case kvString: value_ = Variant(VarToStr(value)); break;
    default: value_ = value;
    }
}

Variant TkzStringVariable::GetValue()
{
    if (textMode_)
        return Variant(Texts().Text);
    if (valueEvent_) {
        Variant v = OnGetValue()(Name(), type_, value_);
        if (!v.IsNull())
            return v;
    }
    return value_;
}

void TkzStringVariable::SetValue(const Variant& value)
{
    if (textMode_) {
        textMode_ = false;
        Texts().Text = String();
    }
    if (value.VarType() == varString)
        value_ = value;
    else
        value_ = Variant(VarToStr(value));
}

TkzParamItem::TkzParamItem(const String& name, bool byRef, bool optional, const String& typeName,
                           TkzVarType type)
    : TkzCustomVariable(name, typeName, type), optional_(optional), varParam_(byRef)
{
}

// --- script routines -------------------------------------------------------------

TkzProcVariable::TkzProcVariable(const String& name, bool isFunction, TkzScript* enclosing,
                                 const String& resultTypeName, TkzVarType resultType)
    : TkzCustomVariable(name, resultTypeName, resultType), isFunction_(isFunction), local_(new TkzScript())
{
    readOnly_ = true;
    local_->SetParentScript(enclosing);
    if (isFunction) {
        auto* result = resultType == kvString || resultType == kvChar
                           ? new TkzStringVariable("Result", resultTypeName, resultType)
                           : new TkzVariable("Result", resultTypeName, resultType);
        local_->AddSymbol("Result", result);
        refItem_ = result;
        resultInteger_ = resultType == kvInteger;
    }
}

TkzProcVariable::~TkzProcVariable()
{
    for (int i = 0; i < Count(); ++i)
        local_->RemoveSymbol(Items(i));
    delete local_;
}

void TkzProcVariable::FindSavedLocals()
{
    // Saved frames were laid out by the list as it is: it changes only
    // when none is outstanding.
    savedLocals_.clear();
    if (refItem_)
        savedLocals_.push_back(refItem_);
    for (int i = 0; i < Count(); ++i)
        savedLocals_.push_back(static_cast<TkzCustomVariable*>(Items(i)));
    const size_t fixed = savedLocals_.size();
    savedFixed_ = fixed;
    for (int i = 0; i < local_->SymbolCount(); ++i) {
        auto* v = dynamic_cast<TkzCustomVariable*>(local_->SymbolAt(i));
        if (v && (dynamic_cast<TkzVariable*>(v) || dynamic_cast<TkzParamItem*>(v)) &&
            std::find(savedLocals_.begin(), savedLocals_.begin() + static_cast<std::ptrdiff_t>(fixed), v) ==
                savedLocals_.begin() + static_cast<std::ptrdiff_t>(fixed))
            savedLocals_.push_back(v);
    }
    savedLocalsVersion_ = local_->SymbolVersion();
}

void TkzProcVariable::GrowSavedValues(size_t needed)
{
    const size_t capacity = std::max<size_t>(needed, savedCapacity_ * 2);
    auto grown = std::make_unique<Variant[]>(capacity);
    for (size_t i = 0; i < savedTop_; ++i)
        grown[i] = std::move(savedValues_[i]);
    savedValues_ = std::move(grown);
    savedCapacity_ = capacity;
}

namespace {

std::atomic<Int64> savedHeldBytes{0};

} // namespace

void TkzProcVariable::SaveHeldFrame(size_t mark, size_t moved)
{
    TkzCustomVariable* const* local = savedLocals_.data();
    const size_t n = savedLocals_.size();
    Int64 bytes = 0;
    for (size_t i = 0; i < n; ++i)
        bytes += VarHeldBytes(local[i]->StoredValue());
    if (savedHeldBytes.fetch_add(bytes) + bytes > kzMaxProgramArrayBytes) {
        savedHeldBytes -= bytes;
        throw EOutOfMemory(SysConst::SOutOfMemory);
    }
    TScopeExit release([bytes]() noexcept { savedHeldBytes -= bytes; });
    heldFrames_.push_back({mark, bytes});
    Variant* frame = savedValues_.get() + mark;
    size_t i = 0;
    // A copy the memory refuses leaves the locals as they were.
    TScopeExit undo([&]() noexcept {
        for (size_t j = 0; j < i; ++j)
            if (j < moved)
                local[j]->StoredValue() = std::move(frame[j]);
            else
                frame[j] = Variant();
        heldFrames_.pop_back();
    });
    for (; i < moved; ++i)
        frame[i] = std::move(local[i]->StoredValue());
    for (; i < n; ++i)
        frame[i] = local[i]->StoredValue();
    undo.Dismiss();
    release.Dismiss();
}

void TkzProcVariable::ReleaseHeldFrame() noexcept
{
    savedHeldBytes -= heldFrames_.back().Bytes;
    heldFrames_.pop_back();
}

void TkzProcVariable::AddParam(TkzParamItem* param)
{
    Add(param);
    local_->AddSymbol(param->Name(), param);
}

namespace {

// Every script call nests a handful of interpreter frames on the machine
// stack. A call is refused, with a script error the caller can catch, when
// less than kStackReserve of the thread's stack is left (host handlers and
// the unwinding of the error itself need room below the last script
// frame). The floor is kept per thread in a system TLS slot, which costs
// far less per call than the compiler's emulated thread-local storage.
constexpr size_t kStackReserve = 256 * 1024;

DWORD StackFloorSlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

uintptr_t StackFloor()
{
    const DWORD slot = StackFloorSlot();
    if (void* known = TlsGetValue(slot))
        return reinterpret_cast<uintptr_t>(known);
    // The reservation the current stack lives in ends at its base.
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(&region, &region, sizeof(region));
    const uintptr_t floor = reinterpret_cast<uintptr_t>(region.AllocationBase) + kStackReserve;
    TlsSetValue(slot, reinterpret_cast<void*>(floor));
    return floor;
}

// kzThreadStackBase reads this word: it tells a routine whether the floor
// it knows is still the one of the thread it runs on.
static_assert(offsetof(NT_TIB, StackBase) == sizeof(void*));

} // namespace

void kzCheckValueBytes(Int64 bytes)
{
    if (bytes < 0 || bytes > kzMaxValueBytes)
        throw EOutOfMemory(SysConst::SOutOfMemory);
}

Int64 kzArrayBytes(const Variant& value)
{
    if (!value.IsArray())
        return 0;
    Int64 elements = 1;
    for (int d = 1, n = VarArrayDimCount(value); d <= n; ++d)
        elements *= std::max<Int64>(0, Int64(VarArrayHighBound(value, d)) - VarArrayLowBound(value, d) + 1);
    return elements * static_cast<Int64>(sizeof(Variant));
}

// Made before the program's main routine runs, so before any script.
const unsigned kzRunning::Slot = TlsAlloc();

TkzScript* kzRunning::GetFar() { return static_cast<TkzScript*>(TlsGetValue(Slot)); }

void kzRunning::SetFar(TkzScript* script) { TlsSetValue(Slot, script); }

// kzRunningScript reads the thread block's slots at this offset.
static_assert(offsetof(TEB, TlsSlots) == kzRunning::kSlotsOffset);

bool kzStackRoomLow()
{
    const char here = 0;
    return reinterpret_cast<uintptr_t>(&here) < StackFloor();
}

void TkzProcVariable::FindStackFloor()
{
    stackFloor_ = StackFloor();
    stackBase_ = kzThreadStackBase();
}

Variant TkzProcVariable::GetValue()
{
    if (StackRoomLow())
        throw EkzScriptError(SCallsTooDeep, String());
    if (refItem_ && resultInteger_)
        kzStoreScalar(refItem_->StoredValue(), Variant(0)); // what Empty becomes in an Integer
    else if (refItem_ && refItem_->VarType() == kvVariant && !refItem_->ReadOnly())
        kzStoreScalar(refItem_->StoredValue(), Variant()); // what SetValue does there, without its call
    else if (refItem_)
        refItem_->SetValue(Variant());
    RunAsCall([&] { local_->MainBlock()->TkzStatement::Execute(); });
    if (!refItem_)
        return Variant::Null();
    // The result is read once, here: the next call sets it anew and a
    // recursive caller puts its own back, so it is moved out, not copied.
    if (!refItem_->HasValueEvent())
        return std::move(refItem_->StoredValue());
    return refItem_->GetValue();
}

// --- helpers ---------------------------------------------------------------------

TObject* TkzCustomHelper::CheckInstance() const
{
    const bool object = parentValue_.IsObject();
    const UInt64 address = object ? static_cast<UInt64>(parentValue_.AsInt64()) : 0;
    const UInt64 destroyed = DestroyedObjectCount();
    TObject* instance = kzObjectOf(parentValue_);
    if (object) {
        checkedAddress_ = address;
        checkedAtDestroyed_ = destroyed;
    }
    return instance;
}

TkzPropertyHelper::TkzPropertyHelper(const String& name, const String& typeName, TkzVarType type, TClass classRef)
    : TkzCustomHelper(name, typeName, type), classRef_(classRef)
{
}

TkzPropertyHelper* TkzPropertyHelper::Published(TClass classRef, const TPropInfo* info)
{
    String typeName;
    TkzVarType type = kvInteger;
    switch (info->Kind()) {
    case tkInteger:
    case tkInt64: type = kvInteger; break;
    case tkChar:
    case tkWChar: type = kvChar; break;
    case tkEnumeration:
        typeName = info->PropType->Name;
        type = AnsiSameText(typeName, "Boolean") || AnsiSameText(typeName, "bool") ? kvBoolean : kvEnum;
        break;
    case tkFloat: type = kvFloat; break;
    case tkString:
    case tkLString:
    case tkWString: type = kvString; break;
    case tkSet:
        typeName = info->PropType->Name;
        type = kvEnum;
        break;
    case tkClass:
        type = kvClass;
        typeName = info->PropType->ClassType ? info->PropType->ClassType->ClassName() : String("TObject");
        break;
    case tkVariant: type = kvVariant; break;
    default: type = kvInteger;
    }
    auto* helper = new TkzPropertyHelper(info->Name, typeName, type, classRef);
    helper->published_ = info;
    helper->readOnly_ = !info->Writable();
    return helper;
}

namespace {

// A Boolean member's value from whatever its getter gives: false for 0
// (and False), true for anything else, a fraction or a text that is no
// number included, rather than an error of a conversion to an integer.
bool NotZero(const Variant& v)
{
    if (v.VarType() == varBoolean)
        return v.AsBoolean();
    if (v.IsObject())
        return true;
    if (v.IsString()) {
        Extended number;
        return !TryStrToFloat(VarToStr(v), number) || number != 0;
    }
    if (VarIsNumeric(v))
        return v.AsDouble() != 0;
    return true;
}

} // namespace

Variant TkzPropertyHelper::GetValue()
{
    TObject* instance = Instance();
    Variant v;
    if (published_) {
        if (!instance)
            throw EkzScriptError("Cannot read property '" + Name() + "' of a nil object", String());
        const TPropAccess& a = published_->Access();
        switch (published_->Kind()) {
        case tkChar:
        case tkWChar: v = Variant(String(1, static_cast<char>(a.GetOrd(instance)))); break;
        case tkFloat: v = Variant(a.GetFloat(instance)); break;
        case tkString:
        case tkLString: v = Variant(a.GetStr(instance)); break;
        case tkWString: v = Variant(a.GetWideStr(instance)).AsString(); break;
        case tkVariant: v = a.GetVariant(instance); break;
        case tkInt64: v = Variant(static_cast<long long>(a.GetOrd(instance))); break;
        case tkInteger:
        case tkEnumeration:
        case tkSet: v = Variant(static_cast<int>(a.GetOrd(instance))); break;
        case tkClass: v = Variant(static_cast<long long>(a.GetOrd(instance))); break;
        default: v = Variant::Null();
        }
    } else if (Getter) {
        v = Getter(instance, classRef_, UpperName());
    }
    if (type_ == kvBoolean && !v.IsNull() && !v.IsEmpty())
        v = Variant(NotZero(v));
    return v;
}

void TkzPropertyHelper::SetValue(const Variant& value)
{
    if (readOnly_)
        return;
    TObject* instance = Instance();
    if (published_) {
        if (!instance)
            throw EkzScriptError("Cannot write property '" + Name() + "' of a nil object", String());
        const TPropAccess& a = published_->Access();
        switch (published_->Kind()) {
        case tkChar:
        case tkWChar: {
            String s = VarToStr(value);
            a.SetOrd(instance, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
            break;
        }
        case tkFloat: a.SetFloat(instance, value.AsDouble()); break;
        case tkString:
        case tkLString: a.SetStr(instance, VarToStr(value)); break;
        case tkWString: a.SetWideStr(instance, VarToWideStr(value)); break;
        case tkVariant: a.SetVariant(instance, value); break;
        case tkInteger:
        case tkInt64:
        case tkEnumeration:
        case tkSet:
        case tkClass:
            if (type_ == kvBoolean)
                a.SetOrd(instance, value == Variant(true) ? 1 : 0);
            else
                a.SetOrd(instance, value.AsInt64());
            break;
        default: break;
        }
    } else if (Setter) {
        Setter(instance, classRef_, UpperName(), value);
    }
}

TkzMethodHelper::TkzMethodHelper(const String& declaration, TkzScript* script, TClass classRef)
    : classRef_(classRef), declaration_(declaration)
{
    TkzRoutineDeclaration d = ParseRoutineDeclaration(declaration, script);
    SetName(d.Name);
    SetTypeName(d.ResultTypeName);
    type_ = d.IsFunction ? d.ResultType : kvVariant;
    macro_ = d.IsMacro;
    readOnly_ = true;
    for (const TkzParamDeclaration& p : d.Params) {
        auto* param = new TkzParamItem(p.Name, p.ByRef, p.Optional, p.TypeName, p.VarType);
        param->SetDefaultValue(p.Default);
        Add(param);
    }
    if (Count() > 0)
        args_ = VarArrayCreate({0, Count() - 1}, varVariant);
}

void TkzMethodHelper::SetParam(int index, const Variant& value) { Params(index)->StoredValue() = value; }

void TkzArgumentsSaver::SaveRunning(TkzCustomHelper* helper)
{
    values_.reserve(static_cast<size_t>(helper->Count()));
    for (int i = 0; i < helper->Count(); ++i)
        values_.push_back(std::move(helper->Params(i)->StoredValue()));
    helper_ = helper;
}

void TkzArgumentsSaver::RestoreRunning() noexcept
{
    for (int i = 0; i < static_cast<int>(values_.size()) && i < helper_->Count(); ++i)
        helper_->Params(i)->StoredValue() = std::move(values_[static_cast<size_t>(i)]);
    values_.clear();
    helper_ = nullptr;
}

Variant TkzMethodHelper::GetValue()
{
    // Methods are called by their name, uncopied; index methods as NAME.GET.
    if (PlainCall())
        return CallPlain();
    const String getName = indexMethod_ ? UpperName() + ".GET" : String();
    const String& name = indexMethod_ ? getName : UpperName();
    if (OnCallArgs) {
        // The array is this call's while the handler runs: one made while
        // another call of the method runs gets an array of its own.
        Variant args = std::move(args_);
        if (!args.IsArray() && Count() > 0)
            args = VarArrayCreate({0, Count() - 1}, varVariant);
        TScopeExit keep([&]() noexcept { args_ = std::move(args); });
        for (int i = 0; i < Count(); ++i)
            args[i] = Params(i)->StoredValue();
        Variant result = OnCallArgs(Instance(), classRef_, name, args);
        for (int i = 0; i < Count(); ++i)
            if (Params(i)->VarParam())
                Params(i)->StoredValue() = args[i];
        return result;
    }
    if (OnCall) {
        TRun run(this);
        return OnCall(Instance(), classRef_, name, this);
    }
    return Variant(0);
}

void TkzMethodHelper::SetValue(const Variant& value)
{
    if (!indexMethod_)
        return;
    const String name = UpperName() + ".SET";
    if (OnCallArgs) {
        Variant args = VarArrayCreate({0, Count()}, varVariant);
        for (int i = 0; i < Count(); ++i)
            args[i] = Params(i)->StoredValue();
        args[Count()] = value;
        OnCallArgs(Instance(), classRef_, name, args);
    } else if (OnCall) {
        // A write made while the handler runs puts the outer one's value back.
        Variant outer = std::move(assigned_);
        assigned_ = value;
        TScopeExit cleanup([&]() noexcept { assigned_ = std::move(outer); });
        TRun run(this);
        OnCall(Instance(), classRef_, name, this);
    }
}

TkzComponentHelper::TkzComponentHelper(TComponent* component)
    : TkzCustomHelper(component->Name(), component->ClassName(), kvClass), component_(component)
{
}

namespace {

// The objects whose event handlers run on this thread, innermost last.
thread_local std::vector<const TObject*> eventObjects;

} // namespace

namespace {

// Whether freeing object frees held too: held itself, or a control's parent
// or a component's owner above it.
bool FreeingTakes(const TObject* object, const TObject* held)
{
    std::vector<const TObject*> holders{held};
    while (!holders.empty()) {
        const TObject* up = holders.back();
        holders.pop_back();
        if (up == object)
            return true;
        if (auto* control = dynamic_cast<const TControl*>(up); control && control->Parent())
            holders.push_back(control->Parent());
        if (auto* component = dynamic_cast<const TComponent*>(up); component && component->Owner())
            holders.push_back(component->Owner());
    }
    return false;
}

} // namespace

bool kzEventRunsOn(const TObject* object)
{
    for (const TObject* running : eventObjects) {
        // A handler may have freed what raised an outer event by other roads.
        if (IsLiveObject(running) && FreeingTakes(object, running))
            return true;
    }
    return false;
}

bool kzHostObjectHeld(const TkzScript* script, const TObject* object)
{
    for (const TkzScript* s = script; s; s = s->ParentScript())
        for (const TkzScript::HostObject& host : s->hostObjects_) {
            if (host.Object == object)
                return true;
            // The host may have freed an object it registered before the
            // next set-up takes it out: such an entry holds nothing.
            if (IsLiveObject(host.Object) && FreeingTakes(object, host.Object))
                return true;
        }
    return false;
}

void TkzCustomEvent::CallHandler(const TVarRec* args, int count)
{
    if (handler_->Executing())
        return;
    for (int i = 0; i < count && i < handler_->Count(); ++i)
        handler_->Params(i)->StoredValue() = TVarRecToVariant(args[i]);
    eventObjects.push_back(instance_);
    TScopeExit done([]() noexcept { eventObjects.pop_back(); });
    handler_->GetValue();
}

TkzEventHelper::TkzEventHelper(const String& name, TClass classRef, TkzEventAdapterFactory adapter)
    : TkzCustomHelper(name, String(), kvString), classRef_(classRef), adapter_(adapter)
{
}

void TkzEventHelper::SetValue(const Variant& value)
{
    TObject* instance = Instance();
    if (!instance)
        throw EkzScriptError("Cannot set event '" + Name() + "' of a nil object", String());
    const TPropInfo* info = GetPropInfo(instance, Name());
    if (!info || info->Kind() != tkMethod)
        throw EkzScriptError("Class " + instance->ClassName() + " has no event " + Name(), String());
    const String routineName = VarToStr(value);
    if (routineName == "0") {
        SetMethodProp(instance, info, TRawMethod());
        return;
    }
    auto* routine = program_ ? dynamic_cast<TkzProcVariable*>(program_->Find(routineName)) : nullptr;
    if (!routine)
        throw Exception(SEventError);
    TkzCustomEvent* event = adapter_(instance, routine);
    program_->AddSymbol(String(), event);
    SetMethodProp(instance, info, event->GetMethod());
}

TkzArrayHelper::TkzArrayHelper(const String& name, const String& typeName, TkzVarType type, int paramCount)
    : TkzCustomHelper(name, typeName, type)
{
    const int n = paramCount < 0 ? 3 : paramCount;
    for (int i = 0; i < n; ++i)
        Add(new TkzParamItem(String(), false, paramCount < 0 && i > 0, "Integer", kvInteger));
}

bool TkzArrayHelper::Indexes(int dims, int (&index)[3])
{
    if (dims < 1 || dims > 3 || dims > Count())
        return false;
    for (int i = 0; i < dims; ++i)
        index[i] = Params(i)->StoredValue().AsInteger();
    return true;
}

Variant TkzArrayHelper::GetValue()
{
    // A routine's or a member's array is the value it just gave, not one
    // it keeps.
    const Variant& array = parentRef_ && parentRef_->IsVariableOrParam() ? parentRef_->StoredValue() : parentValue_;
    if (!array.IsArray())
        return Variant::Null();
    int index[3];
    const int dims = VarArrayDimCount(array);
    if (!Indexes(dims, index))
        return Variant::Null();
    switch (dims) {
    case 1: return array.GetElement({index[0]});
    case 2: return array.GetElement({index[0], index[1]});
    default: return array.GetElement({index[0], index[1], index[2]});
    }
}

namespace {

// The symbol an array element comes from: the array helper's own parent,
// and so on up. Nil where a helper is its own parent (an element of an
// element of the same helper): the one helper keeps only the inner
// element's indexes, so the outer element cannot be found again.
TkzCustomVariable* ElementOwner(TkzCustomVariable* parent)
{
    // A path has few elements; the bound only ends a cycle a broken path could make.
    for (int step = 0; step < 64; ++step) {
        auto* array = dynamic_cast<TkzArrayHelper*>(parent);
        if (!array)
            return parent;
        if (array->ParentRef() == parent)
            return nullptr;
        parent = array->ParentRef();
    }
    return nullptr;
}

} // namespace

bool kzTakesElementWrite(TkzCustomVariable* parent)
{
    // An array element takes the write when its array does: the changed
    // element goes back into it.
    parent = ElementOwner(parent);
    if (!parent || dynamic_cast<TkzStringHelper*>(parent))
        return false;
    // A constant's elements are as fixed as the constant.
    if (parent->IsVariableOrParam())
        return !parent->ReadOnly();
    if (auto* method = dynamic_cast<TkzMethodHelper*>(parent))
        return method->IndexMethod() && !method->ReadOnly();
    return (parent->AsDesignator() || dynamic_cast<TkzPropertyHelper*>(parent)) && !parent->ReadOnly();
}

namespace {

[[noreturn]] void RaiseValueElementWrite(TkzCustomVariable* parent)
{
    // The message names the symbol the user wrote, not a helper of the path;
    // an element of an element has no symbol to name.
    TkzCustomVariable* owner = ElementOwner(parent);
    if (!owner && parent)
        throw EkzScriptError(SNestedElementWrite, String());
    throw EkzScriptError(Format(SValueElementWrite, owner ? owner->Name().c_str() : ""), String());
}

} // namespace

void TkzArrayHelper::SetValue(const Variant& value)
{
    const bool inPlace = parentRef_ && parentRef_->IsVariableOrParam() && !parentRef_->ReadOnly();
    if (!inPlace && !kzTakesElementWrite(parentRef_))
        RaiseValueElementWrite(parentRef_);
    // A member's array is the copy it just gave: changed, it goes back
    // through the member's setter (an element's, into its array).
    Variant& array = inPlace ? parentRef_->StoredValue() : parentValue_;
    if (!array.IsArray())
        return;
    int index[3];
    const int dims = VarArrayDimCount(array);
    if (!Indexes(dims, index))
        return;
    switch (dims) {
    case 1: array.SetElement({index[0]}, value); break;
    case 2: array.SetElement({index[0], index[1]}, value); break;
    default: array.SetElement({index[0], index[1], index[2]}, value);
    }
    if (!inPlace)
        parentRef_->SetValue(array);
}

TkzStringHelper::TkzStringHelper() : TkzCustomHelper("__StringHelper", String(), kvChar)
{
    Add(new TkzParamItem(String(), false, false, "Integer", kvInteger));
}

namespace {

int StringIndex(const String& text, const Variant& index)
{
    const int i = index.AsInteger();
    if (i < 1 || i > static_cast<int>(text.size()))
        throw EkzScriptError(Format("String index %d out of range 1..%d", i, static_cast<int>(text.size())),
                             String());
    return i;
}

} // namespace

Variant TkzStringHelper::GetValue()
{
    const String text = VarToStr(parentValue_);
    return Variant(String(1, text[StringIndex(text, Params(0)->StoredValue()) - 1]));
}

void TkzStringHelper::SetValue(const Variant& value)
{
    if (!kzTakesElementWrite(parentRef_))
        RaiseValueElementWrite(parentRef_);
    String text = VarToStr(parentValue_);
    const int i = StringIndex(text, Params(0)->StoredValue());
    const String s = VarToStr(value);
    if (!s.empty())
        text[i - 1] = s[0];
    parentRef_->SetValue(Variant(text));
}

// --- class descriptors -----------------------------------------------------------

TkzClassVariable::TkzClassVariable(TClass classRef, const String& ancestorName)
    : TkzCustomVariable(classRef->ClassName(), classRef->ClassName(), kvClass), ancestorName_(ancestorName),
      classRef_(classRef)
{
    TPropList props = GetPropList(classRef);
    std::sort(props.begin(), props.end(),
              [](const TPropInfo* a, const TPropInfo* b) { return AnsiCompareText(a->Name, b->Name) < 0; });
    for (const TPropInfo* info : props)
        if (info->Kind() != tkMethod)
            members_.Add(TkzPropertyHelper::Published(classRef, info));
    Add(new TkzParamItem(String(), false, true, String(), kvVariant));
}

Variant TkzClassVariable::GetValue()
{
    Variant& hidden = Params(0)->StoredValue();
    Variant result = hidden.IsEmpty() ? Variant::Null() : hidden;
    hidden = Variant::Null();
    return result;
}

TkzMethodHelper* TkzClassVariable::AddConstructor(const String& heading, TkzCallMethodEvent handler)
{
    String text = heading;
    const size_t blank = text.find(' ');
    text = "function" + (blank == String::npos ? " " + text : text.substr(blank)) + ": Constructor";
    return AddMethod(text, handler);
}

TkzMethodHelper* TkzClassVariable::AddMethod(const String& declaration, TkzCallMethodEvent handler)
{
    auto* m = new TkzMethodHelper(declaration, program_, classRef_);
    m->OnCall = handler;
    members_.Add(m);
    return m;
}

TkzPropertyHelper* TkzClassVariable::AddProperty(const String& name, const String& typeName,
                                                 TkzGetPropertyEvent getter, TkzSetPropertyEvent setter)
{
    auto* p = new TkzPropertyHelper(name, typeName, TypeKindOfName(typeName, program_), classRef_);
    p->Getter = getter;
    p->Setter = setter;
    p->SetReadOnly(!setter);
    members_.Add(p);
    return p;
}

TkzMethodHelper* TkzClassVariable::AddIndexProperty(const String& name, const String& indexTypes,
                                                    const String& resultType, TkzCallMethodEvent handler,
                                                    bool readOnly)
{
    TStringList types;
    types.SetCommaText(indexTypes);
    String params;
    for (int i = 0; i < types.Count(); ++i)
        params += (i ? "; p" : "p") + IntToStr(i) + ": " + types[i];
    TkzMethodHelper* m = AddMethod("function " + name + "(" + params + "): " + resultType, handler);
    m->SetReadOnly(readOnly);
    m->SetIndexMethod(true);
    return m;
}

TkzMethodHelper* TkzClassVariable::AddDefaultProperty(const String& name, const String& indexTypes,
                                                      const String& resultType, TkzCallMethodEvent handler,
                                                      bool readOnly)
{
    TkzMethodHelper* m = AddIndexProperty(name, indexTypes, resultType, handler, readOnly);
    defaultProperty_ = m;
    return m;
}

void TkzClassVariable::AddComponentMember(TComponent* component) { members_.Add(new TkzComponentHelper(component)); }

TkzEventHelper* TkzClassVariable::AddEvent(const String& name, TkzEventAdapterFactory adapter)
{
    auto* e = new TkzEventHelper(name, classRef_, adapter);
    members_.Add(e);
    return e;
}

TkzCustomVariable* TkzClassVariable::FindMember(const String& name)
{
    for (int i = 0; i < members_.Count(); ++i) {
        auto* m = static_cast<TkzCustomVariable*>(members_.Items(i));
        if (AnsiSameText(m->Name(), name))
            return m;
    }
    // The ancestor chain ends where a class names itself or nobody.
    TkzClassVariable* ancestor = program_ && !ancestorName_.empty() && !AnsiSameText(ancestorName_, Name())
                                     ? program_->FindClass(ancestorName_)
                                     : nullptr;
    return ancestor && ancestor != this ? ancestor->FindMember(name) : nullptr;
}

// --- module list -----------------------------------------------------------------

TkzRTTIModule* kzCreateSysFunctions(TkzScript* script);

// The binding units are referenced from nowhere else: naming their
// registrations here keeps the linker from dropping them.
extern const TUnitRegistration kz_iinirttiUnit, kz_iclassesrttiUnit, kz_idialogsrttiUnit, kz_igraphicsrttiUnit,
    kz_iformsrttiUnit;
extern const TUnitRegistration* const kz_bindingUnits[5];
const TUnitRegistration* const kz_bindingUnits[5] = {&kz_iinirttiUnit, &kz_iclassesrttiUnit, &kz_idialogsrttiUnit,
                                                      &kz_igraphicsrttiUnit, &kz_iformsrttiUnit};

namespace {

// The built-in functions come first; the binding units, which start after
// this unit, append theirs at start-up and take them out at shut-down, when
// the list may already be gone.
constinit TUnitOwned<std::vector<TkzRTTIModuleFactory>> gModuleList(
    [] { return new std::vector<TkzRTTIModuleFactory>{&kzCreateSysFunctions}; });

} // namespace

namespace {

// The poll clock's timer; made by the first run, ended with the unit.
std::mutex pollClockLock;
HANDLE pollClock = nullptr;
std::atomic<bool> pollClockRuns{false};

void CALLBACK PollClockTick(void*, BOOLEAN) { kzPollTicks.fetch_add(1, std::memory_order_release); }

void StopPollClock()
{
    const std::lock_guard<std::mutex> lock(pollClockLock);
    if (pollClock)
        // Waits for a tick under way: nothing runs the callback afterwards.
        DeleteTimerQueueTimer(nullptr, pollClock, INVALID_HANDLE_VALUE);
    pollClock = nullptr;
    pollClockRuns = false;
}

} // namespace

void kzStartPollClock()
{
    if (pollClockRuns.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(pollClockLock);
    if (pollClock)
        return;
    // Without the timer (the system refused it) runs poll by their
    // statement count alone, as before there was a clock.
    if (CreateTimerQueueTimer(&pollClock, nullptr, &PollClockTick, nullptr, kzPollTickMs, kzPollTickMs,
                              WT_EXECUTEINTIMERTHREAD))
        pollClockRuns = true;
    else
        pollClock = nullptr;
}

void kzPollRunningScript()
{
    if (TkzScript* script = kzRunningScript(); script && script->PollDue())
        script->Poll();
}

// Starts before the binding units, which name it, and so stops after them.
extern const TUnitRegistration kz_iinterpreterUnit;
const TUnitRegistration kz_iinterpreterUnit("kz_iinterpreter", urScript, [] { gModuleList.Start(); },
                                            [] {
                                                StopPollClock();
                                                gModuleList.Stop();
                                            });

std::vector<TkzRTTIModuleFactory>* GetRTTIModuleList()
{
    return gModuleList.Get();
}

void AddRTTIModule(TkzRTTIModuleFactory factory)
{
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    if (list && std::find(list->begin(), list->end(), factory) == list->end())
        list->push_back(factory);
}

void RemoveRTTIModule(TkzRTTIModuleFactory factory)
{
    if (std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList())
        list->erase(std::remove(list->begin(), list->end(), factory), list->end());
}
