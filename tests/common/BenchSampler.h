#pragma once
// Sampling profiler of the benchmark programs. Include it in one .cpp of a
// benchmark after classlib/core/WinApi.h.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "classlib/core/Types.h"

// With XMLT_BENCH_PROFILE set to a file name, a thread samples where the
// main thread is (its own frame and four callers) every millisecond and
// writes the addresses there, one sample a line, for the symbol table to
// name (tools/bench-profile.py).
class Sampler {
public:
    Sampler()
    {
        const char* file = std::getenv("XMLT_BENCH_PROFILE");
        if (!file)
            return;
        file_ = file;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &target_, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        thread_ = std::thread([this] { Run(); });
    }
    ~Sampler()
    {
        if (!thread_.joinable())
            return;
        stop_ = true;
        thread_.join();
        CloseHandle(target_);
        if (FILE* f = std::fopen(file_.c_str(), "w")) {
            for (const auto& [stack, count] : samples_)
                std::fprintf(f, "%d %s\n", count, stack.c_str());
            std::fclose(f);
        }
    }

private:
    void Run()
    {
        while (!stop_) {
            Sleep(1);
            if (SuspendThread(target_) == static_cast<DWORD>(-1))
                continue;
            // Nothing is allocated while the thread stands: it may hold the
            // heap's lock.
            CONTEXT context{};
            context.ContextFlags = CONTEXT_FULL;
            DWORD64 frames[5] = {};
            if (GetThreadContext(target_, &context)) {
                for (int depth = 0; depth < 5 && context.Rip; ++depth) {
                    frames[depth] = context.Rip;
                    DWORD64 base = 0;
                    PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
                    if (!entry)
                        break;
                    void* handlerData = nullptr;
                    DWORD64 frame = 0;
                    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, entry, &context, &handlerData, &frame,
                                     nullptr);
                }
            }
            ResumeThread(target_);
            String stack;
            for (DWORD64 rip : frames) {
                if (!rip)
                    break;
                char text[24];
                std::snprintf(text, sizeof(text), "%llx ", static_cast<unsigned long long>(rip));
                stack += text;
            }
            if (!stack.empty())
                ++samples_[stack];
        }
    }

    std::string file_;
    HANDLE target_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::map<String, int> samples_;
};
