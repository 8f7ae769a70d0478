#pragma once
// Events: bound method references (an object and one of its methods), as the
// class library's "procedure of object". They can be copied, cleared, called
// and compared for identity: two references are equal when they name the same
// method of the same object.
#include <cstring>
#include <utility>
#include "Types.h"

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
