// Window procedures made from methods, and the utility windows built on them.
#include <cstring>
#include <mutex>
#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "Messages.h"

namespace {

// One stub per method, in pages of executable memory:
//   OFFSET SIZE DESCRIPTION
//   0      10   mov rcx, imm64   (the slot itself replaces the window handle)
//   10     10   mov rax, imm64   (StubEntry)
//   20     2    jmp rax
//   24     32   the TWndMethod the stub calls
// The x64 convention passes the window procedure's first argument in rcx, so
// StubEntry receives the slot where the window handle used to be; the method
// does not need the handle (its object knows its window).
struct Slot {
    unsigned char Code[24];
    TWndMethod Method;
    Slot* NextFree;
};

constexpr size_t kPageSize = 4096;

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

void AddPage()
{
    void* page = VirtualAlloc(nullptr, kPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!page)
        throw EOutOfMemory("Out of memory");
    Slot* slots = static_cast<Slot*>(page);
    for (size_t i = 0; i < kPageSize / sizeof(Slot); ++i) {
        new (&slots[i]) Slot{};
        slots[i].NextFree = freeSlots;
        freeSlots = &slots[i];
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
    unsigned char* c = slot->Code;
    UInt64 self = reinterpret_cast<UInt64>(slot);
    UInt64 entry = reinterpret_cast<UInt64>(&StubEntry);
    c[0] = 0x48; c[1] = 0xB9;
    memcpy(c + 2, &self, 8);
    c[10] = 0x48; c[11] = 0xB8;
    memcpy(c + 12, &entry, 8);
    c[20] = 0xFF; c[21] = 0xE0;
    c[22] = 0xCC; c[23] = 0xCC;
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof(slot->Code));
    return slot;
}

void FreeObjectInstance(void* instance)
{
    if (!instance)
        return;
    std::lock_guard<std::mutex> guard(PoolLock());
    Slot* slot = static_cast<Slot*>(instance);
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
