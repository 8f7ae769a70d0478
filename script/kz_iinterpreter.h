#pragma once
// The script runtime: symbols (variables, constants, types, parameters,
// script routines, registered classes with their members, registered
// routines) and the script component that holds them, compiles a program
// into them and runs it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>
#include "classlib/core/Component.h"
#include "classlib/core/Events.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/LiveObjects.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Variant.h"
#include "script/kz_ipool.h"

// Script value types; the codes are fixed (kvInteger 0 ... kvConstructor 9).
enum TkzVarType : unsigned char {
    kvInteger,
    kvBoolean,
    kvFloat,
    kvChar,
    kvString,
    kvClass,
    kvArray,
    kvVariant,
    kvEnum,
    kvConstructor,
};

class TkzScript;
class TkzStatement;
class TkzMethodHelper;
class TkzClassVariable;
class TkzParamItem;
class TkzVariable;
class TkzDesignator;

using TkzGetUnitEvent = TMethod<void(TkzScript* sender, const String& unitName, String& unitText)>;
using TkzRunLineEvent = TMethod<void(TkzScript* sender, const String& unitName, const String& sourcePos)>;
using TkzPollEvent = TMethod<void(TkzScript* sender)>;
using TkzGetVariableValueEvent = TMethod<Variant(const String& varName, TkzVarType varTyp, const Variant& oldValue)>;
using TkzCallMethodEvent =
    TMethod<Variant(TObject* instance, TClass classType, const String& methodName, TkzMethodHelper* caller)>;
using TkzCallMethodArgsEvent =
    TMethod<Variant(TObject* instance, TClass classType, const String& methodName, Variant& params)>;
using TkzGetPropertyEvent = TMethod<Variant(TObject* instance, TClass classType, const String& propName)>;
using TkzSetPropertyEvent =
    TMethod<void(TObject* instance, TClass classType, const String& propName, const Variant& value)>;

// A run-time error of a script statement; the message ends with the
// statement's "line:column" so the user can find it.
class EkzScriptError : public Exception {
public:
    EkzScriptError(const String& message, const String& position);
    String Position;
};

// The run was stopped by its script's cancel flag (TkzScript::Cancel). A
// script's own try statements do not catch it.
class EkzScriptCancelled : public EkzScriptError {
public:
    using EkzScriptError::EkzScriptError;
};

// The one road from a script value to a host object: Null, Empty and 0 are
// nil; anything that is not an object reference raises.
TObject* kzObjectOf(const Variant& value);
Variant kzObjectValue(const TObject* object);

// A source position "line:column" in one 32-bit word: the line in the high
// 20 bits, the column in the low 12; 0 for none. False (and the text to be
// kept whole) for a text that is not such a pair of plain numbers or does not
// fit: a line past 1,048,575 or a column past 4,095 (or both at their
// largest: all ones is no packed position).
bool kzPackPosition(const String& text, std::uint32_t& packed);
// The same for a line and a column given as numbers (line from 1).
bool kzPackLineColumn(std::uint32_t line, std::uint32_t column, std::uint32_t& packed);
String kzPositionText(std::uint32_t packed);
// The line of a packed position (nonzero).
int kzPackedLine(std::uint32_t packed);

// Memory bounds of a run and a compile. A value one statement builds (a
// string, an array, a buffer read or a stream grown) takes at most
// kzMaxValueBytes; the arrays a compile declares take kzMaxProgramArrayBytes
// together, and so do the arrays a recursive routine's saved frames hold.
// Past a bound the engine raises the library's out-of-memory error before
// it takes the memory, where the statement stands.
constexpr Int64 kzMaxValueBytes = Int64(256) << 20;
constexpr Int64 kzMaxProgramArrayBytes = Int64(512) << 20;
// Raises the out-of-memory error when bytes pass kzMaxValueBytes.
void kzCheckValueBytes(Int64 bytes);
// The same for a text about to grow to size: inline, as every append and
// concatenation asks it. A loop doubling a text stops there with the error
// in a second rather than copying gigabytes between its polls.
[[gnu::always_inline]] inline void kzCheckTextSize(size_t size)
{
    if (size > static_cast<size_t>(kzMaxValueBytes)) [[unlikely]]
        kzCheckValueBytes(static_cast<Int64>(size));
}
// The bytes an array value holds, at least its elements' own size; 0 for
// a value that is no array.
Int64 kzArrayBytes(const Variant& value);
// Whether the value holds memory of its own (a text, an array), which a
// copy of it takes again.
inline bool kzHoldsMemory(const Variant& value)
{
    const TVarType type = value.VarType();
    return type == varString || type == varOleStr || (type & varArray) != 0;
}

// The engine's poll clock: a timer of the system's thread pool raises it
// every kzPollTickMs from the first run on, and every Cancel raises it.
// Statements compare it with what their script saw at its last poll (one
// load of a word), so that a run whose statements are slow still polls.
inline std::atomic<unsigned> kzPollTicks{0};
constexpr unsigned kzPollTickMs = 40;
// Starts the clock, once; every entry into a compile or a run asks.
void kzStartPollClock();
// Polls the script running on this thread, if any, when its poll is due:
// for the engine's own host code that reads or works without statements
// in between (a document read from a stream), which hears Cancel there.
void kzPollRunningScript();

// Whether less than the room a script call keeps for host handlers and
// unwinding is left of the running thread's stack: what nests without a
// bound of its own (a run entered again from a host handler, a chain of
// used units) stops there with a script error.
bool kzStackRoomLow();

// The top of the running thread's stack, read from its thread block
// without a call (the block's second word).
inline uintptr_t kzThreadStackBase()
{
    uintptr_t base;
    asm("movq %%gs:%c1, %0" : "=r"(base) : "i"(sizeof(void*)));
    return base;
}

// The script whose statements run innermost on this thread: a routine's
// local program while the routine runs, a script itself while its main
// block runs; nil outside any run. A host handler called from a script
// finds there the names the calling statement sees. Every call of a
// routine sets it and puts it back, so it is kept in a system TLS slot read
// and written in the thread block without a call: the compiler's emulated
// thread-local storage takes a call and a look-up per access.
namespace kzRunning {
// The slot, one of the first 64 (those the thread block holds itself);
// the others are reached through the system's calls.
extern const unsigned Slot;
constexpr unsigned kBlockSlots = 64;
constexpr unsigned kSlotsOffset = 0x1480; // the thread block's TlsSlots
TkzScript* GetFar();
void SetFar(TkzScript* script);
} // namespace kzRunning

inline TkzScript* kzRunningScript()
{
    if (kzRunning::Slot >= kzRunning::kBlockSlots) [[unlikely]]
        return kzRunning::GetFar();
    TkzScript* script;
    asm("movq %%gs:%c1(,%2,8), %0"
        : "=r"(script)
        : "i"(kzRunning::kSlotsOffset), "r"(static_cast<uintptr_t>(kzRunning::Slot)));
    return script;
}
// Sets it and answers the one it replaces, which the caller puts back.
inline TkzScript* kzSetRunningScript(TkzScript* script)
{
    TkzScript* previous = kzRunningScript();
    if (kzRunning::Slot >= kzRunning::kBlockSlots) [[unlikely]]
        kzRunning::SetFar(script);
    else
        asm volatile("movq %0, %%gs:%c1(,%2,8)"
                     :
                     : "r"(script), "i"(kzRunning::kSlotsOffset), "r"(static_cast<uintptr_t>(kzRunning::Slot))
                     : "memory");
    return previous;
}

// --- owned lists -----------------------------------------------------------------

class TkzItemList : public TObject {
public:
    TkzItemList() = default;
    TkzItemList(const TkzItemList&) = delete;
    TkzItemList& operator=(const TkzItemList&) = delete;
    ~TkzItemList() override;

    // Frees every item, first to last.
    virtual void Clear();
    void Add(TObject* item) { items_.push_back(item); }
    void Insert(int index, TObject* item) { items_.insert(static_cast<size_t>(index), item); }
    // Takes the item out without freeing it.
    void Remove(TObject* item);
    // Frees the items from index count on, last first.
    void Truncate(int count);
    int Count() const { return static_cast<int>(items_.size()); }
    TObject* Items(int index) const { return items_[static_cast<size_t>(index)]; }
    // The list's items swapped with another's.
    void SwapItems(TkzItemList& other) { items_.swap(other.items_); }

    // Runtime objects come from the script engine's block pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

protected:
    // Owned; nil entries allowed. From the pool, as the objects are: most
    // lists are a designator's one or two elements.
    TkzPoolList<TObject*> items_;
};

// --- symbols ---------------------------------------------------------------------

class TkzCustomVariable : public TkzItemList {
public:
    TkzCustomVariable() = default;
    TkzCustomVariable(const String& name, const String& typeName, TkzVarType type);

    virtual void SetValue(const Variant& value);
    virtual Variant GetValue();
    // What the object is, answered by itself: a compile asks it of every
    // symbol and node it meets, and the run-time type search costs many
    // times more. A variable (any TkzVariable), a parameter, a designator.
    virtual TkzVariable* AsVariable() { return nullptr; }
    virtual bool IsVariableOrParam() const { return false; }
    virtual TkzDesignator* AsDesignator() { return nullptr; }

    // The formal parameters are the items.
    TkzParamItem* Params(int index) const;
    int ParamCount() const { return Count(); }
    // Parameters that are not optional.
    int RequiredParamCount() const;
    // "Integer", "Boolean", "Extended", "Char", "String", "Array" or
    // "Variant" by type; the class or enumeration name for those types.
    String TypeName() const;
    const String& DeclaredTypeName() const { return typeName_ ? *typeName_ : NoText(); }
    void SetTypeName(const String& value);
    // The other's type name, its kept copy shared without a look-up.
    void CopyTypeName(const TkzCustomVariable& other) { typeName_ = other.typeName_; }

    TObject* OwnerTag() const { return texts_ ? texts_->OwnerTag : nullptr; }
    void SetOwnerTag(TObject* value)
    {
        if (texts_ || value)
            Texts().OwnerTag = value;
    }
    bool Macro() const { return macro_; }
    void SetMacro(bool value) { macro_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    const String& Name() const { return texts_ ? texts_->Name : NoText(); }
    void SetName(const String& value);
    const String& UpperName() const { return texts_ ? texts_->UpperName : NoText(); }
    bool NeedResult() const { return needResult_; }
    void SetNeedResult(bool value) { needResult_ = value; }
    TkzCustomVariable* RefItem() const { return refItem_; }
    void SetRefItem(TkzCustomVariable* value) { refItem_ = value; }
    String SourcePos() const;
    void SetSourcePos(const String& value);
    // The same for a position kzPackPosition packed (nonzero).
    void SetPackedSourcePos(std::uint32_t packed) { sourcePos_ = packed; }
    // The other object's position, without going through its text.
    void CopySourcePos(const TkzCustomVariable& other);
    const String& SourceUnit() const { return texts_ ? texts_->SourceUnit : NoText(); }
    void SetSourceUnit(const String& value)
    {
        if (texts_ || !value.empty())
            Texts().SourceUnit = value;
    }
    TkzVarType VarType() const { return type_; }
    void SetVarType(TkzVarType value) { type_ = value; }
    // The value as a 32-bit integer when GetValue would give exactly that
    // (no value event, no text being built): the interpreter's fast road.
    bool PeekInteger(int& value) const
    {
        if (textMode_ || valueEvent_ || value_.VarType() != varInteger || value_.IsObject())
            return false;
        value = value_.AsInteger();
        return true;
    }
    // The text GetValue would give, in place, when it is the stored text
    // (no value event); nullptr otherwise.
    const String* PeekText() const;
    // The stored value as it is, without events or conversions.
    Variant& StoredValue()
    {
        if (textMode_)
            LeaveTextMode();
        return value_;
    }
    // The host's reading of the value (a variable the host registered
    // with the script's value event). Kept with the texts: a compile builds
    // hundreds of thousands of expression nodes and designators, which
    // never have one.
    const TkzGetVariableValueEvent& OnGetValue() const;
    void SetOnGetValue(const TkzGetVariableValueEvent& value);
    // Whether there is a value event, without a look into the texts.
    bool HasValueEvent() const { return valueEvent_; }

protected:
    // Type names are few (the types and classes a program names): one
    // copy of each is kept (kzKeptText), nil for none.
    const String* typeName_ = nullptr;
    // The flags and the position share one machine word.
    bool macro_ : 1 = false;
    bool readOnly_ : 1 = false;
    bool needResult_ : 1 = true;
    TkzVarType type_ = kvVariant;
    // A string value being built by appends lives in the texts' Text
    // instead of value_, so that each append costs the appended text only.
    bool textMode_ = false;
    bool valueEvent_ = false; // the texts' OnGetValue is set
    // kzPackPosition's word; kPositionInTexts when the texts hold it.
    std::uint32_t sourcePos_ = 0;
    TkzCustomVariable* refItem_ = nullptr;
    Variant value_ = Variant::Null();

    // The texts, the owner tag and the value event most runtime objects
    // leave empty (expression nodes and designators have no name, unit or
    // text being built) live apart, made on the first one set: a compile builds
    // hundreds of thousands of such objects, and every fresh page of memory
    // they take costs more than their building.
    struct TTexts {
        String Name;
        String UpperName;
        String SourceUnit;
        String Text;
        String SourcePos; // one kzPackPosition cannot pack
        TObject* OwnerTag = nullptr;
        TkzGetVariableValueEvent OnGetValue;
        String SourceText; // an expression's, for a macro routine
    };
    static constexpr std::uint32_t kPositionInTexts = 0xFFFFFFFFu;
    TTexts& Texts()
    {
        if (!texts_)
            texts_ = std::make_unique<TTexts>();
        return *texts_;
    }
    const TTexts* TextsOrNone() const { return texts_.get(); }
    static const String& NoText();

private:
    void LeaveTextMode();

    std::unique_ptr<TTexts> texts_;
};

class TkzVariable : public TkzCustomVariable {
public:
    using TkzCustomVariable::TkzCustomVariable;
    TkzVariable* AsVariable() override { return this; }
    bool IsVariableOrParam() const override { return true; }
    void SetValue(const Variant& value) override;
    Variant GetValue() override;
    // Appends to a string value in place; false (and nothing done) when the
    // value is no string or reads go through a value event.
    bool AppendText(const Variant& text);
    // SetValue(Variant(value)) of this class (not of descendants). Inline:
    // integer loops store through it on every pass.
    [[gnu::always_inline]] void SetInteger(int value)
    {
        // An Integer takes it as it is, and so does a Variant.
        // The copying assignment of a scalar is a few stores in place; the
        // moving one would be a call that also empties the source.
        const Variant scalar(value);
        if ((type_ == kvInteger || type_ == kvVariant) && !readOnly_ && !textMode_)
            value_ = scalar;
        else
            TkzVariable::SetValue(scalar);
    }
    // The stored text, to be appended to in place; nullptr when the value
    // is no text, is read through a value event or may not be written.
    String* TextToAppendTo();
};

class TkzStringVariable : public TkzVariable {
public:
    using TkzVariable::TkzVariable;
    void SetValue(const Variant& value) override;
    Variant GetValue() override;
};

class TkzTypeVariable : public TkzCustomVariable {
public:
    using TkzCustomVariable::TkzCustomVariable;
};

class TkzParamItem : public TkzCustomVariable {
public:
    bool IsVariableOrParam() const override { return true; }
    TkzParamItem(const String& name, bool byRef, bool optional, const String& typeName, TkzVarType type);
    const Variant& DefaultValue() const { return default_; }
    void SetDefaultValue(const Variant& value) { default_ = value; }
    bool Optional() const { return optional_; }
    void SetOptional(bool value) { optional_ = value; }
    bool VarParam() const { return varParam_; }

private:
    Variant default_ = Variant::Null();
    bool optional_;
    bool varParam_;
};

inline TkzParamItem* TkzCustomVariable::Params(int index) const
{
    return static_cast<TkzParamItem*>(Items(index));
}

// A procedure or function written in the script. Its parameters are its
// items and symbols of its local program; its body is that program's main
// block.
class TkzProcVariable : public TkzCustomVariable {
public:
    TkzProcVariable(const String& name, bool isFunction, TkzScript* enclosing, const String& resultTypeName,
                    TkzVarType resultType);
    ~TkzProcVariable() override;
    Variant GetValue() override;
    void SetValue(const Variant&) override {}
    bool Executing() const { return executing_; }
    bool IsFunction() const { return isFunction_; }
    TkzScript* LocalProgram() const { return local_; }
    // A parameter, owned by the routine and named in its local program.
    void AddParam(TkzParamItem* param);
    // The variables and parameters of the local program, which a recursive
    // call saves and restores: the Result first, then the parameters in
    // their order, then the other variables. Found again only when the
    // symbols changed and no call has values saved by the list it had.
    const std::vector<TkzCustomVariable*>& SavedLocals();
    // A recursive call, made once its arguments are worked out: the
    // locals' values are put onto the routine's own stack of saved values
    // and the answer is the mark RestoreLocals takes. The callee starts
    // from the values the caller left, except where the call sets them
    // anew (the Result and the first passed parameters): those are moved,
    // not copied.
    // Inline: every recursive call makes both, and a call of their own
    // would cost more than the few values they move.
    size_t SaveLocals(int passed)
    {
        const std::vector<TkzCustomVariable*>& locals = SavedLocals();
        const size_t mark = savedTop_;
        const size_t n = locals.size();
        if (savedCapacity_ < mark + n)
            GrowSavedValues(mark + n);
        Variant* frame = savedValues_.get() + mark;
        TkzCustomVariable* const* local = locals.data();
        // The Result and the parameters that receive arguments are set anew
        // by the call: their values change hands. A list found while frames
        // were outstanding may hold fewer parameters than the routine has now.
        const size_t moved = std::min(savedFixed_, (refItem_ ? 1 : 0) + static_cast<size_t>(passed));
        bool holds = false;
        for (size_t i = 0; i < n; ++i)
            holds |= kzHoldsMemory(local[i]->StoredValue());
        if (holds) [[unlikely]] {
            SaveHeldFrame(mark, moved);
        } else {
            size_t i = 0;
            for (; i < moved; ++i)
                frame[i] = std::move(local[i]->StoredValue());
            for (; i < n; ++i)
                frame[i] = local[i]->StoredValue();
        }
        savedTop_ = mark + n;
        return mark;
    }
    // Puts back the values saved at the mark: one frame, innermost first.
    void RestoreLocals(size_t mark) noexcept
    {
        Variant* frame = savedValues_.get() + mark;
        TkzCustomVariable* const* local = savedLocals_.data();
        const size_t n = savedTop_ - mark;
        if (!heldFrames_.empty() && heldFrames_.back().Mark == mark) [[unlikely]]
            ReleaseHeldFrame();
        for (size_t i = n; i-- > 0;)
            local[i]->StoredValue() = std::move(frame[i]);
        savedTop_ = mark;
    }

    // The integer road. A function whose only variables are its Result and
    // its parameters (Integer or Variant, none by reference), and whose
    // body is if statements, lists and assignments to those variables of
    // integer expressions over constants, those variables and calls of
    // such functions, runs over a frame of machine integers: a call pushes
    // a frame instead of saving and restoring the variables, and no
    // Variant is made. Whether a call may try it: its shape is not known
    // to fail it and no line handler listens (the road reports no lines).
    bool IntegerRoadOpen() const;
    // The call with one integer per parameter. False when the road cannot
    // finish it (a value past 32 bits, a Boolean where a number goes, a
    // division by zero, a Result left unset, the stack's floor): nothing a
    // script sees has changed but the polls, so the caller makes the same
    // call on the general road, which gives its value or raises its error;
    // the routine keeps to that road from then on.
    bool RunInteger(const int* args, int& result);
    // Whether less than the room kept for host handlers and unwinding is
    // left of the stack: a call stops there. Inline: every call asks.
    bool StackRoomLow()
    {
        if (kzThreadStackBase() != stackBase_) [[unlikely]]
            FindStackFloor();
        const char here = 0;
        return reinterpret_cast<uintptr_t>(&here) < stackFloor_;
    }

private:
    struct TIntegerRoad;
    struct TIntegerRoadFree {
        void operator()(TIntegerRoad* road) const;
    };
    bool BuildIntegerRoad();
    // The floor of the running thread's stack, for a call on another thread
    // than the last one.
    [[gnu::noinline]] void FindStackFloor();
    // Runs body as a call of the routine does around its statements: the
    // routine executing, its program's run flags cleared before and after.
    template <class F>
    void RunAsCall(F&& body);
    void FindSavedLocals();
    // Room for at least needed saved values; rare, so kept out of SaveLocals.
    [[gnu::noinline]] void GrowSavedValues(size_t needed);
    // Texts and arrays in saved frames are copies: a routine with a large
    // local text or array recursing deep would take that much per level.
    // What all frames of all routines hold together (texts, arrays and what
    // their elements hold) is kept under kzMaxProgramArrayBytes: the frame
    // is sized before anything is copied, and the call refused past it.
    [[gnu::noinline]] void SaveHeldFrame(size_t mark, size_t moved);
    [[gnu::noinline]] void ReleaseHeldFrame() noexcept;
    struct THeldFrame {
        size_t Mark;
        Int64 Bytes;
    };
    // The frames that hold texts or arrays, innermost last.
    std::vector<THeldFrame> heldFrames_;

    std::vector<TkzCustomVariable*> savedLocals_;
    // One frame of savedLocals_.size() values per recursive call; the
    // slots stay allocated after the deepest recursion, so later calls
    // only copy values in and move them back.
    std::unique_ptr<Variant[]> savedValues_;
    size_t savedCapacity_ = 0;
    size_t savedTop_ = 0;
    // How many of savedLocals_ are the Result and the parameters.
    size_t savedFixed_ = 0;
    unsigned savedLocalsVersion_ = 0;
    // The thread stack the last call ran on and the floor of its room.
    uintptr_t stackBase_ = 0;
    uintptr_t stackFloor_ = 0;
    bool executing_ = false;
    // The Result is a plain Integer variable: each call starts it at 0.
    bool resultInteger_ = false;
    // The integer road, built on the first call that tries it.
    enum : unsigned char { irUnknown, irBuilding, irReady, irNone } integerState_ = irUnknown;
    std::unique_ptr<TIntegerRoad, TIntegerRoadFree> integerRoad_;
    bool isFunction_;
    TkzScript* local_;
};

// Puts a running routine's locals aside for a call that enters it again
// (a recursion, or a host handler calling the routine its own event came
// from) and back afterwards, also when the call raises, so the running
// activation keeps its parameters and variables. Costs nothing unless
// Save is called.
class TkzLocalsSaver {
public:
    TkzLocalsSaver() = default;
    TkzLocalsSaver(const TkzLocalsSaver&) = delete;
    TkzLocalsSaver& operator=(const TkzLocalsSaver&) = delete;
    ~TkzLocalsSaver() { Restore(); }
    // passed: how many parameters the call gives arguments.
    void Save(TkzProcVariable* proc, int passed)
    {
        mark_ = proc->SaveLocals(passed);
        proc_ = proc;
    }
    // The running activation's locals back now, before the end of the scope.
    void Restore() noexcept
    {
        if (proc_)
            proc_->RestoreLocals(mark_);
        proc_ = nullptr;
    }

private:
    TkzProcVariable* proc_ = nullptr;
    size_t mark_ = 0;
};

// A member that works on the value it is reached through.
class TkzCustomHelper : public TkzCustomVariable {
public:
    using TkzCustomVariable::TkzCustomVariable;
    TkzCustomVariable* ParentRef() const { return parentRef_; }
    void SetParentRef(TkzCustomVariable* value) { parentRef_ = value; }
    const Variant& ParentValue() const { return parentValue_; }
    void SetParentValue(const Variant& value) { parentValue_ = value; }
    void SetParentValue(Variant&& value) { parentValue_ = std::move(value); }
    TkzScript* Program() const { return program_; }
    void SetProgram(TkzScript* value) { program_ = value; }
    // Whether a handler of this member runs now: a call that enters it
    // again sets the running call's arguments aside (TkzArgumentsSaver).
    bool HandlerRuns() const { return handlerRuns_ != 0; }

protected:
    // Runs of the member's handler now under way (TkzMethodHelper's).
    int handlerRuns_ = 0;
    // The parent value as the instance a member works on (nil for Null).
    // A member called again on the object it was called on last, with no
    // object destroyed since, finds it live without the live-object set.
    TObject* Instance() const
    {
        if (parentValue_.IsObject()) {
            const UInt64 address = static_cast<UInt64>(parentValue_.AsInt64());
            if (address == checkedAddress_ && DestroyedObjectCount() == checkedAtDestroyed_)
                return reinterpret_cast<TObject*>(address);
        }
        return CheckInstance();
    }

    TkzCustomVariable* parentRef_ = nullptr;
    Variant parentValue_;
    TkzScript* program_ = nullptr;

private:
    // Instance's look into the live objects; notes what it found live.
    TObject* CheckInstance() const;
    // The object Instance found live last and the count of destroyed
    // objects then: while neither changes, it is the same live object.
    mutable UInt64 checkedAddress_ = 0;
    mutable UInt64 checkedAtDestroyed_ = 0;
};

// Sets a running member handler's arguments aside for a call that enters
// the same member again (a script routine the handler runs calls it) and
// puts them back after that call, also when it raises: one argument set
// per member serves every call, as for the routines' locals, and only a
// call that enters again pays for it.
class TkzArgumentsSaver {
public:
    TkzArgumentsSaver() = default;
    TkzArgumentsSaver(const TkzArgumentsSaver&) = delete;
    TkzArgumentsSaver& operator=(const TkzArgumentsSaver&) = delete;
    ~TkzArgumentsSaver() { Restore(); }
    // Before the call's arguments are set.
    void Save(TkzCustomHelper* helper)
    {
        if (helper && helper->HandlerRuns()) [[unlikely]]
            SaveRunning(helper);
    }
    // After the call, once its var parameters' values are read.
    void Restore() noexcept
    {
        if (helper_) [[unlikely]]
            RestoreRunning();
    }

private:
    [[gnu::noinline]] void SaveRunning(TkzCustomHelper* helper);
    [[gnu::noinline]] void RestoreRunning() noexcept;
    TkzCustomHelper* helper_ = nullptr;
    std::vector<Variant> values_;
};

class TPropInfo;

class TkzPropertyHelper : public TkzCustomHelper {
public:
    TkzPropertyHelper(const String& name, const String& typeName, TkzVarType type, TClass classRef);
    // A member read and written through run-time type information.
    static TkzPropertyHelper* Published(TClass classRef, const TPropInfo* info);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
    TkzGetPropertyEvent Getter;
    TkzSetPropertyEvent Setter;

private:
    TClass classRef_;
    const TPropInfo* published_ = nullptr;
};

// A routine registered by the host, or a method of a registered class.
class TkzMethodHelper : public TkzCustomHelper {
public:
    // Built from a routine heading ("function Get(Name: String): Variant");
    // types are looked up in the script.
    TkzMethodHelper(const String& declaration, TkzScript* script, TClass classRef);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;

    // Parameter index's value; the index equal to the parameter count
    // yields the value being assigned to an indexed property. A call that
    // enters the method again while its handler runs sets the running
    // call's values aside (TkzArgumentsSaver), so a handler reads and
    // writes its own call's values here whatever its work calls.
    const Variant& GetParam(int index)
    {
        if (index == Count())
            return assigned_;
        return Params(index)->StoredValue();
    }
    void SetParam(int index, const Variant& value);
    // Whether a read goes to OnCall by the method's own name: no index
    // method, no handler of an argument array.
    bool PlainCall() const { return !indexMethod_ && !OnCallArgs && OnCall; }
    // GetValue of a plain call, inline for the member-call road.
    Variant CallPlain()
    {
        TRun run(this);
        return OnCall(Instance(), classRef_, UpperName(), this);
    }

    const String& Category() const { return category_; }
    void SetCategory(const String& value) { category_ = value; }
    const String& Description() const { return description_; }
    void SetDescription(const String& value) { description_ = value; }
    bool IndexMethod() const { return indexMethod_; }
    void SetIndexMethod(bool value) { indexMethod_ = value; }
    const String& Declaration() const { return declaration_; }
    TClass ClassRef() const { return classRef_; }
    TkzCallMethodArgsEvent OnCallArgs;
    TkzCallMethodEvent OnCall;

private:
    // Counts the runs of this method's handler while it runs.
    class TRun {
    public:
        explicit TRun(TkzMethodHelper* method) : method_(method) { ++method->handlerRuns_; }
        ~TRun() { --method_->handlerRuns_; }
        TRun(const TRun&) = delete;
        TRun& operator=(const TRun&) = delete;

    private:
        TkzMethodHelper* method_;
    };

    String category_;
    TClass classRef_;
    String description_;
    bool indexMethod_ = false;
    Variant assigned_ = Variant::Null();
    String declaration_;
    // The argument array a handler of arrays gets; a call made while
    // another runs gets one of its own.
    Variant args_;
};

class TkzComponentHelper : public TkzCustomHelper {
public:
    explicit TkzComponentHelper(TComponent* component);
    Variant GetValue() override { return kzObjectValue(component_); }

private:
    TComponent* component_;
};

class TVarRec;

// Runs a script routine as the handler of a host object's event. Each
// event shape has its adapter, whose GetMethod gives the host the bound
// method that calls CallHandler with the event's arguments.
class TkzCustomEvent : public TObject {
public:
    TkzCustomEvent(TObject* instance, TkzProcVariable* handler) : handler_(handler), instance_(instance) {}
    virtual TRawMethod GetMethod() = 0;
    // The handler's parameter i receives argument i; an event raised while
    // its handler runs is dropped.
    void CallHandler(const TVarRec* args, int count);
    TkzProcVariable* Handler() const { return handler_; }
    TObject* Instance() const { return instance_; }

private:
    TkzProcVariable* handler_;
    TObject* instance_;
};

// Whether an event handler of the object, or of an object it owns or holds
// as a child control, runs on this thread: the host's code that raised the
// event goes on with that object when the handler returns, so a script
// must not free it meanwhile.
bool kzEventRunsOn(const TObject* object);

// Whether the object belongs to the host of the script or of a script up
// its parent chain: one the host registered (AddObject, AddVariable,
// AddForm, AddComponent, a component of a form it registered), or one that
// owns such an object or holds it as a child control, which freeing it
// would free too. The host goes on using its objects after the run (the
// next run's set-up registers them again), so a script must not free them.
bool kzHostObjectHeld(const TkzScript* script, const TObject* object);

using TkzEventAdapterFactory = TkzCustomEvent* (*)(TObject* instance, TkzProcVariable* handler);

// An event member: assigning a routine's name binds the routine, 0 or nil
// clears the event.
class TkzEventHelper : public TkzCustomHelper {
public:
    TkzEventHelper(const String& name, TClass classRef, TkzEventAdapterFactory adapter);
    Variant GetValue() override { return Variant(String()); }
    void SetValue(const Variant& value) override;

private:
    TClass classRef_;
    TkzEventAdapterFactory adapter_;
};

// Whether an element or a character written into the value the symbol
// gave can go back to it: a variable or parameter, a member written
// through its setter, a writable path, an element of an array that takes
// the write. A routine's result, a method's and a read-only member's are
// values nothing keeps; a constant's may not change.
bool kzTakesElementWrite(TkzCustomVariable* parent);

// Element of a Variant array held by the parent reference.
class TkzArrayHelper : public TkzCustomHelper {
public:
    // paramCount -1: three index parameters, the last two optional.
    TkzArrayHelper(const String& name, const String& typeName, TkzVarType type, int paramCount);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;

private:
    bool Indexes(int dims, int (&index)[3]);
};

// Character of the parent value's string (1-based).
class TkzStringHelper : public TkzCustomHelper {
public:
    TkzStringHelper();
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
};

// Descriptor of a registered host class.
class TkzClassVariable : public TkzCustomVariable {
public:
    TkzClassVariable(TClass classRef, const String& ancestorName);
    // Typecast (the hidden parameter) or, without one, Null: constructors
    // build their object through the class reference they get.
    Variant GetValue() override;

    TkzMethodHelper* AddConstructor(const String& heading, TkzCallMethodEvent handler);
    TkzMethodHelper* AddMethod(const String& declaration, TkzCallMethodEvent handler);
    TkzPropertyHelper* AddProperty(const String& name, const String& typeName, TkzGetPropertyEvent getter,
                                   TkzSetPropertyEvent setter = nullptr);
    TkzMethodHelper* AddIndexProperty(const String& name, const String& indexTypes, const String& resultType,
                                      TkzCallMethodEvent handler, bool readOnly = false);
    TkzMethodHelper* AddDefaultProperty(const String& name, const String& indexTypes, const String& resultType,
                                        TkzCallMethodEvent handler, bool readOnly = false);
    void AddComponentMember(TComponent* component);
    TkzEventHelper* AddEvent(const String& name, TkzEventAdapterFactory adapter);
    // First member of that name, then the ancestors'.
    TkzCustomVariable* FindMember(const String& name);

    TClass ClassRef() const { return classRef_; }
    const String& AncestorName() const { return ancestorName_; }
    TkzCustomHelper* DefaultProperty() const { return defaultProperty_; }
    void SetDefaultProperty(TkzCustomHelper* value) { defaultProperty_ = value; }
    TkzScript* Program() const { return program_; }
    void SetProgram(TkzScript* value) { program_ = value; }
    TkzItemList& Members() { return members_; }

private:
    String ancestorName_;
    TClass classRef_;
    TkzCustomHelper* defaultProperty_ = nullptr;
    TkzItemList members_;
    TkzScript* program_ = nullptr;
};

// A binding module: registers classes, routines and constants into a
// script when created for it.
class TkzRTTIModule : public TObject {
public:
    explicit TkzRTTIModule(TkzScript* script) : script_(script) {}
    TkzScript* Script() const { return script_; }

protected:
    TkzScript* script_;
};

using TkzRTTIModuleFactory = TkzRTTIModule* (*)(TkzScript*);
// The binding modules every script gets from AddRTTI, the built-in
// functions first; nullptr after the engine's shutdown.
std::vector<TkzRTTIModuleFactory>* GetRTTIModuleList();
// A binding unit's start-up appends its module (once); its shut-down
// takes it out again.
void AddRTTIModule(TkzRTTIModuleFactory factory);
void RemoveRTTIModule(TkzRTTIModuleFactory factory);

// --- the script component --------------------------------------------------------

class TkzScript : public TComponent {
    XMLT_CLASS(TkzScript, TComponent)
    explicit TkzScript(TComponent* owner = nullptr);
    ~TkzScript() override;

    // Owner tag of symbols made by binding modules.
    static TObject* ModuleMarker();

    void Clear();
    void ClearItems(TObject* owner);
    void RemoveSymbolsOf(TObject* owner);
    void AddSymbol(const String& name, TObject* object);
    int SymbolCount() const { return static_cast<int>(symbols_.size()); }
    // Changes whenever a symbol is added or removed.
    unsigned SymbolVersion() const { return symbolVersion_; }
    TObject* SymbolAt(int index) const { return symbols_[static_cast<size_t>(index)].Object; }
    void RemoveSymbol(TObject* object);
    TkzCustomVariable* FindLocal(const String& name) const;
    TkzCustomVariable* Find(const String& name) const;
    TkzClassVariable* FindClass(const String& name) const;
    void SetVariable(const String& name, const Variant& value);
    void AddRTTI();
    void RemoveRTTI();

    // Registration.
    virtual TkzClassVariable* AddClass(TClass classRef, const String& ancestorName = String());
    virtual void AddConst(const String& name, const String& typeName, const Variant& value);
    virtual void AddEnum(const String& typeName, const String& names);
    virtual void AddEnumSet(const String& typeName, const String& names);
    virtual void AddForm(TComponent* component);
    virtual void AddComponent(TComponent* component);
    virtual TkzMethodHelper* AddMethod(const String& declaration, TkzCallMethodEvent handler,
                                       const String& category = String(), const String& description = String());
    virtual TkzMethodHelper* AddMethodArgs(const String& declaration, TkzCallMethodArgsEvent handler,
                                           const String& category = String(),
                                           const String& description = String());
    virtual void AddObject(const String& name, TObject* object);
    virtual void AddVariable(const String& name, const String& typeName, const Variant& value);
    virtual void AddType(const String& name, TkzVarType type);

    // A failed compile takes back every symbol and main-block statement it
    // added, so nothing half built stays executable and the same names can
    // be compiled again; Execute then raises until a compile succeeds.
    bool Compile();
    void Execute();
    // Parameters from a Variant array; Null when no such script routine.
    Variant CallFunction(const String& name, const Variant& params);
    Variant CallFunctionByRef(const String& name, Variant& params);
    void Terminate();
    // Cancelling from outside. Cancel may be called from any thread or from
    // a handler of OnPoll; the running statements of this script, of its
    // routines and of child scripts (ParentScript) stop at the next
    // statement or loop pass with EkzScriptCancelled, however long the one
    // running takes. The flag stays set, so later runs stop at once, until
    // ResetCancel.
    void Cancel()
    {
        cancel_.store(true, std::memory_order_relaxed);
        kzPollTicks.fetch_add(1, std::memory_order_release);
    }
    void ResetCancel() { cancel_.store(false, std::memory_order_relaxed); }
    bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
    // Asked by each statement and loop pass: true every kzPollInterval
    // calls, and at the first call after the poll clock ticked or a script
    // was cancelled, when the statement calls Poll, which calls OnPoll and
    // raises when a script of the parent chain was cancelled. So OnPoll
    // runs at least every kzPollTickMs while statements run, however slow
    // they are, and a host that pumps its messages there hears its user.
    bool PollDue()
    {
        return --pollCountdown_ <= 0 || kzPollTicks.load(std::memory_order_relaxed) != seenTicks_;
    }
    void Poll();
    static constexpr int kzPollInterval = 4096;
    void RunLine(const String& unitName, const String& sourcePos);
    void AddCodeLine(const String& unitName, const String& sourcePos);
    // The same for a position's line number (from 1).
    void AddCodeLineNumber(const String& unitName, int line);
    // Clears the run flags at the start of a run of this program.
    void ResetRunFlags()
    {
        BreakRequested = false;
        ContinueRequested = false;
        ExitRequested = false;
        TerminateRequested = false;
    }

    TObject* RegistrationOwner() const { return registrationOwner_; }
    void SetRegistrationOwner(TObject* value) { registrationOwner_ = value; }
    bool BreakRequested = false;
    bool ContinueRequested = false;
    bool ExitRequested = false;
    bool TerminateRequested = false;
    const String& ErrorText() const { return errorText_; }
    void SetErrorText(const String& value) { errorText_ = value; }
    const String& ErrorLocation() const { return errorLocation_; }
    void SetErrorLocation(const String& value) { errorLocation_ = value; }
    const String& ErrorUnitName() const { return errorUnitName_; }
    void SetErrorUnitName(const String& value) { errorUnitName_ = value; }
    bool EightBitIdentifiers() const { return eightBitIdentifiers_; }
    void SetEightBitIdentifiers(bool value) { eightBitIdentifiers_ = value; }
    bool Running() const { return running_; }
    void SetRunning(bool value) { running_ = value; }
    TStrings* Lines() const { return &lines_; }
    void SetLines(TStrings* value) { lines_.Assign(value); }
    bool TopLevel() const { return topLevel_; }
    void SetTopLevel(bool value) { topLevel_ = value; }
    TkzScript* ParentScript() const { return parentScript_; }
    void SetParentScript(TkzScript* value) { parentScript_ = value; }
    bool ModulesAdded() const { return modulesAdded_; }
    TkzStatement* MainBlock() const { return mainBlock_; }
    const String& SyntaxType() const { return syntaxType_; }
    void SetSyntaxType(const String& value) { syntaxType_ = value; }
    TStringList* CodeLines();
    TStringList* UnitSearchPath() { return &unitSearchPath_; }
    // Never set by this system; kept false.
    bool ClassLateBinding() const { return classLateBinding_; }
    void SetClassLateBinding(bool value) { classLateBinding_ = value; }

    TkzGetUnitEvent OnGetILUnit;
    TkzGetUnitEvent OnGetUnit;
    TkzRunLineEvent OnRunLine;
    TkzGetVariableValueEvent OnGetVarValue;
    // Called at each check of the cancel flag, by the first script of the
    // parent chain that has a handler: a host may pump its progress
    // window's messages there and call Cancel.
    TkzPollEvent OnPoll;

    // Lines, SyntaxType and the unit, line and variable events: a script
    // component placed on a form streams with its form text.
    XMLT_PUBLISHED;

private:
    struct Entry {
        String Key; // upper case
        TObject* Object;
    };
    // Takes out the entries whose objects the test picks, in one pass, and
    // frees them when asked, the last added first.
    template <class TPick>
    void RemoveWhere(TPick pick, bool free);
    // CallFunction, and with written the parameters' values after the call.
    Variant CallRoutine(const String& name, const Variant& params, Variant* written);
    void IndexEntry(const Entry& entry);
    TkzClassVariable* RegisterClass(TComponent* component);
    void AddEnumValues(const String& typeName, const String& names, bool bits);
    friend bool kzHostObjectHeld(const TkzScript* script, const TObject* object);
    // The host's objects and the symbol through which each was registered:
    // an entry goes when its symbol goes.
    struct HostObject {
        const TObject* Object;
        const TObject* Symbol;
    };
    std::vector<HostObject> hostObjects_;
    void ForgetHostObjectsOf(const std::vector<TObject*>& symbols);

    // Per unit the lines already listed and the entry's text, written into
    // CodeLines when it is read: one copy instead of one per statement.
    struct CodeLineIndex {
        std::vector<bool> Listed;
        String Text;
    };
    void ClearCodeLines();
    // The unit's index, its entry added to CodeLines when it has none.
    CodeLineIndex& CodeLineIndexOf(const String& unitName);
    void ListCodeLine(CodeLineIndex& index, int number, const String& text);

    std::map<String, CodeLineIndex> codeLineIndex_;
    bool codeLinesDirty_ = false;
    // The unit a line was listed for last and its index: a compile lists a
    // line per statement, nearly all of one unit. Nil once the list may
    // have changed (cleared, or handed out by CodeLines).
    CodeLineIndex* lastCodeIndex_ = nullptr;
    String lastCodeUnit_;
    // The entries in the order they were added, and per name the objects
    // of that name in that order (the last added is the one found): a
    // program of many declarations adds each in constant time.
    std::vector<Entry> symbols_;
    std::unordered_map<String, std::vector<TObject*>> index_;
    unsigned symbolVersion_ = 1;
    TObject* registrationOwner_ = nullptr;
    String errorText_;
    String errorLocation_;
    String errorUnitName_;
    bool eightBitIdentifiers_ = false;
    bool running_ = false;
    // The program text, handed out like any published list property.
    mutable TStringList lines_;
    bool topLevel_ = false;
    TkzScript* parentScript_ = nullptr;
    bool modulesAdded_ = false;
    TkzStatement* mainBlock_;
    String syntaxType_ = "ZivavaVazivi";
    TStringList codeLines_;
    TStringList unitSearchPath_;
    bool classLateBinding_ = false;
    std::atomic<bool> cancel_{false};
    // Symbols added while a compile runs, to take back when it fails.
    std::vector<TObject*>* compileJournal_ = nullptr;
    bool compileFailed_ = false;
    int pollCountdown_ = kzPollInterval;
    // kzPollTicks as this script's last poll saw it.
    unsigned seenTicks_ = 0;
};

template <class F>
void TkzProcVariable::RunAsCall(F&& body)
{
    const bool wasExecuting = executing_;
    executing_ = true;
    local_->ResetRunFlags();
    local_->SetRunning(true);
    TkzScript* const caller = kzSetRunningScript(local_);
    // Nothing here can fail: the clean-up asks for no count of errors in
    // flight, which every call would pay for.
    TScopeExit cleanUp([&]() noexcept {
        kzSetRunningScript(caller);
        local_->ResetRunFlags();
        local_->SetRunning(false);
        executing_ = wasExecuting;
    });
    body();
}

inline bool TkzProcVariable::IntegerRoadOpen() const
{
    if (integerState_ == irNone)
        return false;
    for (const TkzScript* s = local_; s; s = s->ParentScript())
        if (s->OnRunLine)
            return false;
    return true;
}

inline const std::vector<TkzCustomVariable*>& TkzProcVariable::SavedLocals()
{
    if (savedLocalsVersion_ != local_->SymbolVersion() && savedTop_ == 0) [[unlikely]]
        FindSavedLocals();
    return savedLocals_;
}
