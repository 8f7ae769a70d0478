#pragma once
// The best of three timed runs, in seconds, for the skin library's
// benchmarks.
#include <algorithm>
#include <functional>

#include "classlib/core/WinApi.h"

inline double Seconds(const std::function<void()>& run)
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        QueryPerformanceCounter(&a);
        run();
        QueryPerformanceCounter(&b);
        best = std::min(best, double(b.QuadPart - a.QuadPart) / double(f.QuadPart));
    }
    return best;
}
