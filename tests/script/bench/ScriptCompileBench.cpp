// Compile time of many declarations: a program of N variables, each
// declared on a line of its own and given a value once, is parsed and
// compiled in each language. Prints one line per language,
// "<language> declare<N> <seconds> s", the best of the rounds; not a test.
// tools/script-compile-bench.sh runs it beside CPython compiling the same
// count of assignments.
//
//   script_compile_bench [declarations=100000] [rounds=3] [language]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "classlib/core/Format.h"
#include "classlib/core/Units.h"
#include "script/kz_iinterpreter.h"

namespace {

struct Language {
    const char* name;
    const char* head;
    const char* declaration; // %d: the variable's number
    const char* body;        // between the declarations and the end
    const char* tail;
};

const Language languages[] = {
    {"ZivavaVazivi", "var\r\n", "  v%d: Integer;\r\n", "begin\r\n  v0 := 1;\r\n", "end.\r\n"},
    {"R++Urodav", "", "int v%d;\r\n", "{\r\n  v0 = 1;\r\n", "}\r\n"},
    {"JScript", "", "var v%d;\r\n", "v0 = 1;\r\n", ""},
    {"DoradEruriv", "", "Dim v%d\r\n", "v0 = 1\r\n", ""},
};

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* only = argc > 3 ? argv[3] : nullptr;
    InitializeUnits();
    for (const Language& lang : languages) {
        if (only && std::strcmp(only, lang.name) != 0)
            continue;
        String source = lang.head;
        for (int n = 0; n < count; ++n)
            source += Format(lang.declaration, n);
        source += lang.body;
        source += lang.tail;
        double best = 1e9;
        for (int r = 0; r < rounds; ++r) {
            TkzScript script;
            script.AddRTTI();
            script.SetSyntaxType(lang.name);
            script.Lines()->SetText(source);
            const auto start = std::chrono::steady_clock::now();
            const bool ok = script.Compile();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok) {
                std::printf("%s declare%d failed: %s at %s\n", lang.name, count, script.ErrorText().c_str(),
                            script.ErrorLocation().c_str());
                best = -1;
                break;
            }
            best = std::min(best, seconds);
        }
        if (best >= 0)
            std::printf("%s declare%d %.3f s\n", lang.name, count, best);
        std::fflush(stdout);
    }
    FinalizeUnits();
    return 0;
}
