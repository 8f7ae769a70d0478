#pragma once
// Owners of system handles, each releasing its handle the way the system
// wants it back: GDI objects (DeleteObject), a selection into a device
// context (the old object selected back), memory DCs (DeleteDC), window DCs
// (ReleaseDC), find handles (FindClose), kernel handles (CloseHandle), COM
// interfaces (Release) and COM on a thread (CoUninitialize). Like WinApi.h,
// which it includes, this header is for .cpp files only: never include it
// from a header.
#include <utility>
#include <objbase.h>
#include <unknwn.h>
#include "WinApi.h"

// One owned handle. Traits give the handle type, the value that means
// "none" and how a handle is given back.
template <class Traits>
class TUniqueHandle {
public:
    using Handle = typename Traits::Handle;

    TUniqueHandle() = default;
    explicit TUniqueHandle(Handle handle) : handle_(handle) {}
    TUniqueHandle(TUniqueHandle&& other) noexcept : handle_(other.Release()) {}
    TUniqueHandle& operator=(TUniqueHandle&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    ~TUniqueHandle() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::None(); }
    // Gives the handle up to the caller, who releases it.
    Handle Release() { return std::exchange(handle_, Traits::None()); }
    void Reset(Handle handle = Traits::None())
    {
        Handle old = std::exchange(handle_, handle);
        if (old != Traits::None())
            Traits::Close(old);
    }

private:
    Handle handle_ = Traits::None();
};

template <class H>
struct TGdiObjectTraits {
    using Handle = H;
    static Handle None() { return nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};
struct TMemoryDCTraits {
    using Handle = HDC;
    static Handle None() { return nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};
struct TFindTraits {
    using Handle = HANDLE;
    static Handle None() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { FindClose(h); }
};
struct TFileTraits {
    using Handle = HANDLE;
    static Handle None() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
// Kernel objects whose "none" is null (events, threads, mappings).
struct TKernelTraits {
    using Handle = HANDLE;
    static Handle None() { return nullptr; }
    static void Close(Handle h) { CloseHandle(h); }
};

// A pen, brush, font, bitmap, region or palette that is deleted.
template <class H = HGDIOBJ>
using TGdiObject = TUniqueHandle<TGdiObjectTraits<H>>;
// A DC of CreateCompatibleDC or CreateDC.
using TMemoryDC = TUniqueHandle<TMemoryDCTraits>;
// A handle of FindFirstFile.
using TFindHandle = TUniqueHandle<TFindTraits>;
// A handle of CreateFile (INVALID_HANDLE_VALUE for none).
using TFileHandle = TUniqueHandle<TFileTraits>;
using TKernelHandle = TUniqueHandle<TKernelTraits>;

// A window's DC (GetDC, GetWindowDC, GetDCEx), given back with ReleaseDC.
class TWindowDC {
public:
    // GetDC of the window (of the screen for null).
    explicit TWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    TWindowDC(HWND window, HDC dc) : window_(window), dc_(dc) {}
    ~TWindowDC()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC for the scope and selects the old one back.
class TSelectObject {
public:
    TSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~TSelectObject()
    {
        if (old_ && old_ != HGDI_ERROR)
            SelectObject(dc_, old_);
    }
    TSelectObject(const TSelectObject&) = delete;
    TSelectObject& operator=(const TSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A counted COM interface: released when the owner goes.
template <class I>
class TComPtr {
public:
    TComPtr() = default;
    // Takes over a reference the caller already holds (an out parameter).
    explicit TComPtr(I* taken) : p_(taken) {}
    TComPtr(const TComPtr& other) : p_(other.p_)
    {
        if (p_)
            p_->AddRef();
    }
    TComPtr(TComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~TComPtr() { Reset(); }

    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For calls that hand out a new reference: the old one is released first.
    I** Put()
    {
        Reset();
        return &p_;
    }
    I* Detach() { return std::exchange(p_, nullptr); }
    void Reset()
    {
        if (I* old = std::exchange(p_, nullptr))
            old->Release();
    }

private:
    I* p_ = nullptr;
};

// COM on this thread for the owner's life, when nobody had set it up (a
// thread that already has it in another model keeps it as it is).
class TComScope {
public:
    TComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~TComScope()
    {
        if (ok_)
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    bool ok_;
};
