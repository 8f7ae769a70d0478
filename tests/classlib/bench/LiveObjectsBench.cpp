// What the registry of live objects costs: building and freeing a million
// objects of the library against plain C++ objects of the same size, and
// one look-up. Prints nanoseconds per object; not a test.
//
//   live_objects_bench [objects=1000000] [rounds=3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "classlib/core/Object.h"

namespace {
struct Plain {
    virtual ~Plain() = default;
};

template <class T>
double BuildAndFree(std::vector<T*>& slots)
{
    auto start = std::chrono::steady_clock::now();
    for (T*& p : slots)
        p = new T;
    for (T* p : slots)
        delete p;
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(slots.size());
}
} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<TObject*> objects(n);
    std::vector<Plain*> plain(n);
    for (int r = 1; r <= rounds; ++r) {
        double lib = BuildAndFree(objects);
        double cpp = BuildAndFree(plain);
        std::printf("round %d: %d objects built and freed: library %.0f ns, plain %.0f ns each\n", r, n, lib, cpp);
    }
    TObject* one = new TObject;
    int hits = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        hits += IsLiveObject(one) ? 1 : 0;
    double look = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
    std::printf("look-up of a live object: %.1f ns (%d found)\n", look, hits);
    delete one;
}
