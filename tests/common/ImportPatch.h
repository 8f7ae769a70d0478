#pragma once
// Puts a function of the test's own in place of one system function the
// running program imports, for as long as the object lives: for system
// settings the test platform does not keep (it answers them with a fixed
// value), so that code setting and reading them can still be watched.
// Every import slot of the program's own module that holds the function is
// replaced; calls through other modules are not.
// Include after classlib/core/WinApi.h.
#include <cstdint>
#include <vector>

class ImportPatch {
public:
    ImportPatch(const char* module, const char* function, void* replacement)
    {
        original_ = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), function));
        if (!original_)
            return;
        auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleA(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (dir.VirtualAddress == 0)
            return;
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d)
            for (auto* slot = reinterpret_cast<void**>(base + d->FirstThunk); *slot; ++slot)
                if (*slot == original_) {
                    Write(slot, replacement);
                    slots_.push_back(slot);
                }
    }
    ~ImportPatch()
    {
        for (void** slot : slots_)
            Write(slot, original_);
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Active() const { return !slots_.empty(); }
    // The system's own function, for calls the replacement passes on.
    void* Original() const { return original_; }

private:
    static void Write(void** slot, void* value)
    {
        DWORD old = 0;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        *slot = value;
        VirtualProtect(slot, sizeof *slot, old, &old);
    }

    void* original_ = nullptr;
    std::vector<void**> slots_;
};
