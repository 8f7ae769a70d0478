#pragma once
// Events: bound method references (an object and one of its methods), as the
// class library's "procedure of object". They can be copied, cleared, called
// and compared for identity: two references are equal when they name the same
// method of the same object.
#include <cstring>
#include <typeinfo>
#include <utility>
#include "Types.h"

// The code half of a method reference with its signature erased: what a
// class's published-method table stores and what run-time property access
// moves between event properties. Sig names the signature so that a method
// is never bound to an event of another shape.
struct TMethodCode {
    alignas(void*) unsigned char Bytes[2 * sizeof(void*)] = {};
    void (*Thunk)() = nullptr;
    const std::type_info* Sig = nullptr;

    bool Assigned() const { return Thunk != nullptr; }
    friend bool operator==(const TMethodCode& a, const TMethodCode& b)
    {
        return a.Thunk == b.Thunk && std::memcmp(a.Bytes, b.Bytes, sizeof(a.Bytes)) == 0;
    }
};

// A method reference of any signature: the object (Data) and the code.
struct TRawMethod {
    void* Data = nullptr;
    TMethodCode Code;

    bool Assigned() const { return Code.Assigned(); }
    friend bool operator==(const TRawMethod& a, const TRawMethod& b) { return a.Data == b.Data && a.Code == b.Code; }
};

template <class Signature>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
public:
    TMethod() = default;
    TMethod(std::nullptr_t) {}

    template <class C>
    TMethod(C* object, R (C::*method)(A...))
    {
        static_assert(sizeof(method) <= sizeof(code_), "method pointer too large");
        data_ = object;
        std::memcpy(code_, &method, sizeof(method));
        thunk_ = &Call<C>;
    }

    explicit operator bool() const { return thunk_ != nullptr; }
    bool Assigned() const { return thunk_ != nullptr; }
    void Clear() { *this = TMethod(); }

    R operator()(A... args) const { return thunk_(data_, code_, std::forward<A>(args)...); }

    // The object the method is bound to (nullptr when unassigned).
    void* Data() const { return data_; }

    // Signature-erased form and back; FromRaw gives an unassigned reference
    // when the raw method has another signature (check with Accepts).
    static const std::type_info& Signature() { return typeid(R(A...)); }
    static bool Accepts(const TMethodCode& code) { return !code.Assigned() || (code.Sig && *code.Sig == Signature()); }
    TRawMethod Raw() const
    {
        TRawMethod raw;
        if (!thunk_)
            return raw;
        raw.Data = data_;
        std::memcpy(raw.Code.Bytes, code_, sizeof(code_));
        raw.Code.Thunk = reinterpret_cast<void (*)()>(thunk_);
        raw.Code.Sig = &Signature();
        return raw;
    }
    static TMethod FromRaw(const TRawMethod& raw)
    {
        TMethod m;
        if (!raw.Code.Assigned() || !Accepts(raw.Code))
            return m;
        m.data_ = raw.Data;
        std::memcpy(m.code_, raw.Code.Bytes, sizeof(m.code_));
        m.thunk_ = reinterpret_cast<Thunk>(raw.Code.Thunk);
        return m;
    }

    friend bool operator==(const TMethod& a, const TMethod& b)
    {
        return a.data_ == b.data_ && a.thunk_ == b.thunk_ && std::memcmp(a.code_, b.code_, sizeof(a.code_)) == 0;
    }
    friend bool operator!=(const TMethod& a, const TMethod& b) { return !(a == b); }

private:
    using Thunk = R (*)(void*, const unsigned char*, A...);

    template <class C>
    static R Call(void* object, const unsigned char* code, A... args)
    {
        R (C::*method)(A...);
        std::memcpy(&method, code, sizeof(method));
        return (static_cast<C*>(object)->*method)(std::forward<A>(args)...);
    }

    void* data_ = nullptr;
    alignas(void*) unsigned char code_[2 * sizeof(void*)] = {};
    Thunk thunk_ = nullptr;
};

using TNotifyEvent = TMethod<void(TObject* Sender)>;
