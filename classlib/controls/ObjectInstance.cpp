// Window procedures made from methods, and the utility windows built on them.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "Messages.h"

namespace {

// One stub per method. The stubs are code in pages that are written once,
// while they are only writable, then made read-execute for good (never
// writable and executable at once); what changes (the method, the free
// list) lives in a record apart. A stub is
//   OFFSET SIZE DESCRIPTION
//   0      10   mov rcx, imm64   (its record replaces the window handle)
//   10     10   mov rax, imm64   (StubEntry)
//   20     2    jmp rax
//   22     2    int3 padding
// The x64 convention passes the window procedure's first argument in rcx, so
// StubEntry receives the record where the window handle used to be; the
// method does not need the handle (its object knows its window).
constexpr size_t kStubSize = 24;
constexpr size_t kPageSize = 4096;
constexpr size_t kStubsPerPage = kPageSize / kStubSize;

struct Slot {
    TWndMethod Method;
    Slot* NextFree = nullptr;
    const void* Code = nullptr; // its stub
};

std::mutex& PoolLock()
{
    static std::mutex lock;
    return lock;
}
Slot* freeSlots = nullptr;

LRESULT CALLBACK StubEntry(Slot* slot, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    try {
        slot->Method(message);
    } catch (...) {
        // The method's object need not be a TObject, so no sender is named.
        ApplicationHandleException(nullptr);
    }
    return message.Result;
}

void WriteStub(unsigned char* c, Slot* slot)
{
    const UInt64 self = reinterpret_cast<UInt64>(slot);
    const UInt64 entry = reinterpret_cast<UInt64>(&StubEntry);
    c[0] = 0x48; c[1] = 0xB9;
    memcpy(c + 2, &self, 8);
    c[10] = 0x48; c[11] = 0xB8;
    memcpy(c + 12, &entry, 8);
    c[20] = 0xFF; c[21] = 0xE0;
    c[22] = 0xCC; c[23] = 0xCC;
}

// The record a stub passes on (the first immediate of its code).
Slot* SlotOfStub(const void* stub)
{
    Slot* slot;
    memcpy(&slot, static_cast<const unsigned char*>(stub) + 2, sizeof slot);
    return slot;
}

// Pages and records stay for the life of the program: a window may call
// its procedure up to the end.
void AddPage()
{
    auto* page = static_cast<unsigned char*>(VirtualAlloc(nullptr, kPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!page)
        throw EOutOfMemory("Out of memory");
    TScopeExit releasePage([page] { VirtualFree(page, 0, MEM_RELEASE); });
    auto slots = std::make_unique<Slot[]>(kStubsPerPage);
    for (size_t i = 0; i < kStubsPerPage; ++i) {
        WriteStub(page + i * kStubSize, &slots[i]);
        slots[i].Code = page + i * kStubSize;
    }
    DWORD previous = 0;
    if (!VirtualProtect(page, kPageSize, PAGE_EXECUTE_READ, &previous))
        throw EOutOfMemory("Out of memory");
    FlushInstructionCache(GetCurrentProcess(), page, kPageSize);
    releasePage.Dismiss();
    Slot* kept = slots.release();
    for (size_t i = 0; i < kStubsPerPage; ++i) {
        kept[i].NextFree = freeSlots;
        freeSlots = &kept[i];
    }
}

} // namespace

void* MakeObjectInstance(const TWndMethod& method)
{
    std::lock_guard<std::mutex> guard(PoolLock());
    if (!freeSlots)
        AddPage();
    Slot* slot = freeSlots;
    freeSlots = slot->NextFree;
    slot->NextFree = nullptr;
    slot->Method = method;
    return const_cast<void*>(slot->Code);
}

void FreeObjectInstance(void* instance)
{
    if (!instance)
        return;
    std::lock_guard<std::mutex> guard(PoolLock());
    Slot* slot = SlotOfStub(instance);
    slot->Method.Clear();
    slot->NextFree = freeSlots;
    freeSlots = slot;
}

namespace {
const char kUtilWindowClass[] = "TPUtilWindow";

void RegisterUtilClass()
{
    WNDCLASSA wc{};
    HINSTANCE inst = GetModuleHandleA(nullptr);
    if (GetClassInfoA(inst, kUtilWindowClass, &wc))
        return;
    wc = WNDCLASSA{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = inst;
    wc.lpszClassName = kUtilWindowClass;
    RegisterClassA(&wc);
}
} // namespace

HWND AllocateHWnd(const TWndMethod& method)
{
    RegisterUtilClass();
    HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (!wnd)
        throw EOutOfMemory("Error creating window");
    if (method)
        SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MakeObjectInstance(method)));
    return wnd;
}

void DeallocateHWnd(HWND wnd)
{
    if (!wnd)
        return;
    void* instance = reinterpret_cast<void*>(GetWindowLongPtrA(wnd, GWLP_WNDPROC));
    DestroyWindow(wnd);
    if (instance != reinterpret_cast<void*>(&DefWindowProcA))
        FreeObjectInstance(instance);
}
