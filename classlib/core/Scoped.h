#pragma once
// Owners that release on every exit, by return or by exception, so clean-up
// is never written twice (once on the way out, once in a catch):
//   TScopeExit     runs an action when the scope is left, unless dismissed
//                  (a step that is undone only if what follows fails);
//   TOwned<T>      a unique_ptr whose deleter calls Free, so that
//                  BeforeDestruction runs; MakeOwned<T> builds with New<T>,
//                  so that AfterConstruction runs.
// The owners of system handles are in WinHandles.h (for .cpp files only).
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include "Object.h"

template <class F>
class TScopeExit {
    // An action declared noexcept has no error to pass on or to drop.
    static constexpr bool kCannotFail = std::is_nothrow_invocable_v<F&>;

public:
    explicit TScopeExit(F action) : action_(std::move(action)) {}
    // On a normal exit an error of the action goes to the caller, as if the
    // action were written at the end of the scope. While an error is in
    // flight (the scope is left by it, or was entered in a destructor that
    // an earlier one runs) the action's own error is dropped. The count of
    // errors in flight is asked for only here, and only for an action that
    // can fail: it takes a look-up of the thread's exception state, dearer
    // than most actions on the paths that run once per record.
    ~TScopeExit() noexcept(kCannotFail)
    {
        if (!armed_)
            return;
        if constexpr (kCannotFail) {
            action_();
        } else if (std::uncaught_exceptions() == 0) {
            action_();
        } else {
            try {
                action_();
            } catch (...) {
                // The scope is being left for an earlier error: that one is the
                // error to report, not a second one met while cleaning up after it.
            }
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

    // The action will not run: what it would undo is kept.
    void Dismiss() { armed_ = false; }

private:
    F action_;
    bool armed_ = true;
};

// Frees a library object through Free (null does nothing).
struct TFreeDeleter {
    template <class T>
    void operator()(T* object) const
    {
        if (object)
            object->Free();
    }
};

template <class T>
using TOwned = std::unique_ptr<T, TFreeDeleter>;

// New<T> into an owner: AfterConstruction has run, BeforeDestruction will.
template <class T, class... A>
TOwned<T> MakeOwned(A&&... args)
{
    return TOwned<T>(New<T>(std::forward<A>(args)...));
}
