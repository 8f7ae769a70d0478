// Run-time figures of the script engine: per language, an integer loop of
// ten million iterations, a recursive Fibonacci 27, 100,000 string appends,
// filling and summing an array of a million elements, a million calls of
// a script function and a million calls of a registered class-library
// method; then the compile of a program of about 1 MB, in a fresh process
// and once more in the same one, and the compiles of 100,000 declarations
// and of a chain of 3,000 used units. Prints seconds; not a test.
// tools/script-bench.sh runs it beside CPython on the same programs
// and prints the ratios. The row "host methods" is the registered method's
// own work (the same million IndexOf calls made from C++), the part of the
// "methods" figures no script engine can take away. The row "host polls"
// is the price of hearing Cancel: the checks the "loop" program's twenty
// million statements and loop passes make, each asking whether a poll is
// due (a count and a look at the poll clock), made from C++. Each run figure is the
// best of kRounds runs of the compiled program (the peer takes its best of
// as many): the programs are short, and on a busy machine a single run
// measures the machine's load as much as the engine.
//
//   script_run_bench [only-language [only-program]]
// (the program may also be compile, declarations or units)
#include <chrono>
#include <cstdio>
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "script/kz_iinterpreter.h"
#include "tests/common/BenchSampler.h"

#include <psapi.h>

namespace {

constexpr int kRounds = 5;

struct Program {
    const char* task;
    const char* source;
};

struct Language {
    const char* name;
    Program programs[6];
};

// The same six programs in each language; tools/script-bench.sh runs them
// in CPython too, each inside a function.
const Language kLanguages[] = {
    {"ZivavaVazivi",
     {{"loop", "var i, s: Integer; begin s := 0; for i := 1 to 10000000 do s := (s + i * 3) mod 1000003 end."},
      {"fib27", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else"
                " Result := Fib(n - 1) + Fib(n - 2) end;\nvar r: Integer; begin r := Fib(27) end."},
      {"strings", "var i: Integer; s: String; begin s := ''; for i := 1 to 100000 do s := s + 'x' end."},
      {"arrays", "var a: array[1000000] of Integer; i, s: Integer;\nbegin for i := 0 to 999999 do a[i] := i;"
                 " s := 0; for i := 0 to 999999 do s := (s + a[i]) mod 1000003 end."},
      {"funcs", "function AddOne(x: Integer): Integer; begin Result := x + 1 end;\n"
                "var i, n: Integer; begin n := 0; for i := 1 to 1000000 do n := AddOne(n) end."},
      {"methods", "var i, n: Integer; begin n := 0; for i := 1 to 1000000 do n := n + List.IndexOf('b') end."}}},
    {"R++Urodav",
     {{"loop", "int i, s; { s = 0; for (i = 1; i <= 10000000; i++) s = (s + i * 3) % 1000003; }"},
      {"fib27", "int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nint r; { r = Fib(27); }"},
      {"strings", "int i; string s; { s = \"\"; for (i = 1; i <= 100000; i++) s = s + \"x\"; }"},
      {"arrays", "int a[1000000]; int i, s;\n{ for (i = 0; i <= 999999; i++) a[i] = i;"
                 " s = 0; for (i = 0; i <= 999999; i++) s = (s + a[i]) % 1000003; }"},
      {"funcs", "int AddOne(int x) { return x + 1; }\nint i, n; { n = 0; for (i = 1; i <= 1000000; i++) n = AddOne(n); }"},
      {"methods", "int i, n; { n = 0; for (i = 1; i <= 1000000; i++) n = n + List.IndexOf(\"b\"); }"}}},
    {"JScript",
     {{"loop", "var s = 0; for (var i = 1; i <= 10000000; i++) s = (s + i * 3) % 1000003;"},
      {"fib27", "function Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nvar r = Fib(27);"},
      {"strings", "var s = \"\"; for (var i = 1; i <= 100000; i++) s = s + \"x\";"},
      {"arrays", "var a[1000000]; var s = 0;\nfor (var i = 0; i <= 999999; i++) a[i] = i;"
                 " for (i = 0; i <= 999999; i++) s = (s + a[i]) % 1000003;"},
      {"funcs", "function AddOne(x) { return x + 1; }\nvar n = 0; for (var i = 1; i <= 1000000; i++) n = AddOne(n);"},
      {"methods", "var n = 0; for (var i = 1; i <= 1000000; i++) n = n + List.IndexOf(\"b\");"}}},
    {"DoradEruriv",
     {{"loop", "Dim i, s\ns = 0\nFor i = 1 To 10000000\n  s = (s + i * 3) Mod 1000003\nNext\n"},
      {"fib27", "Function Fib(n)\n  If n < 2 Then\n    Return n\n  End If\n  Return Fib(n - 1) + Fib(n - 2)\n"
                "End Function\nDim r\nr = Fib(27)\n"},
      {"strings", "Dim i, s\ns = \"\"\nFor i = 1 To 100000\n  s = s & \"x\"\nNext\n"},
      {"arrays", "Dim a[1000000]\nDim i, s\nFor i = 0 To 999999\n  a[i] = i\nNext\ns = 0\n"
                 "For i = 0 To 999999\n  s = (s + a[i]) Mod 1000003\nNext\n"},
      {"funcs", "Function AddOne(x)\n  Return x + 1\nEnd Function\nDim i, n\nn = 0\nFor i = 1 To 1000000\n"
                "  n = AddOne(n)\nNext\n"},
      {"methods", "Dim i, n\nn = 0\nFor i = 1 To 1000000\n  n = n + List.IndexOf(\"b\")\nNext\n"}}},
};

// The registered class-library method the "calls" programs use.
struct ListBinding {
    Variant Call(TObject* instance, TClass, const String& name, TkzMethodHelper* m)
    {
        if (name == "INDEXOF")
            return Variant(static_cast<TStringList*>(instance)->IndexOf(VarToStr(m->GetParam(0))));
        return Variant();
    }
};

// The process's peak working set so far, in MB.
double PeakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize / 1048576.0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The "methods" loop without the script: the binding's call of IndexOf.
double HostMethods(const TStringList& list)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        volatile int n = 0;
        for (int i = 1; i <= 1000000; ++i)
            n = n + list.IndexOf(VarToStr(Variant(String("b"))));
        const double seconds = Seconds(start);
        if (round == 0 || seconds < best)
            best = seconds;
    }
    return best;
}

// The "loop" program's poll checks without the script: one per statement
// and one per loop pass, ten million passes of one statement each.
double HostPolls()
{
    TkzScript script;
    kzStartPollClock();
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20000000; ++i)
            if (script.PollDue())
                script.Poll();
        const double seconds = Seconds(start);
        if (round == 0 || seconds < best)
            best = seconds;
    }
    return best;
}

// 100,000 variables declared in one section.
String ManyDeclarations()
{
    String text = "var v0";
    for (int n = 1; n < 100000; ++n)
        text += ", v" + IntToStr(n);
    return text + ": Integer;\r\nbegin v99999 := 1 end.";
}

// A chain of 3,000 used units: unit n uses unit n + 1.
struct UnitChain {
    void Get(TkzScript*, const String& name, String& text)
    {
        const int n = StrToInt(name.substr(1));
        text = (n < 3000 ? "uses 'u" + IntToStr(n + 1) + "';\r\n" : String()) +
               "var x" + IntToStr(n) + ": Integer;\r\nbegin x" + IntToStr(n) + " := 1 end.";
    }
};

String BigProgram()
{
    String text = "var x, y: Integer;\r\nbegin\r\n";
    for (int n = 0; text.size() < 1024 * 1024; ++n)
        text += Format("  x := x + %d * (y - %d); if x > %d then y := y + 1 else y := y - 1;\r\n", n, n % 7, n);
    return text + "end.";
}

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    // With XMLT_BENCH_PROFILE set, where the time goes (tools/bench-profile.py).
    Sampler sampler;
    ListBinding binding;
    TStringList list;
    list.Add("a");
    list.Add("b");
    list.Add("c");
    for (const Language& language : kLanguages) {
        if (argc > 1 && String(argv[1]) != language.name)
            continue;
        for (const Program& program : language.programs) {
            if (argc > 2 && String(argv[2]) != program.task)
                continue;
            TkzScript script;
            script.AddRTTI();
            TkzClassVariable* c = script.AddClass(TStringList::StaticClass());
            c->AddMethod("function IndexOf(s: String): Integer", TkzCallMethodEvent(&binding, &ListBinding::Call));
            script.AddObject("List", &list);
            script.SetSyntaxType(language.name);
            script.Lines()->SetText(program.source);
            if (!script.Compile()) {
                std::printf("%-13s %-8s compile error: %s at %s\n", language.name, program.task,
                            script.ErrorText().c_str(), script.ErrorLocation().c_str());
                continue;
            }
            double best = 0;
            try {
                for (int round = 0; round < kRounds; ++round) {
                    const auto start = std::chrono::steady_clock::now();
                    script.Execute();
                    const double seconds = Seconds(start);
                    if (round == 0 || seconds < best)
                        best = seconds;
                }
            } catch (const Exception& e) {
                std::printf("%-13s %-8s run error: %s\n", language.name, program.task, e.Message.c_str());
                continue;
            }
            std::printf("%-13s %-8s %7.3f s\n", language.name, program.task, best);
            std::fflush(stdout);
        }
    }
    if ((argc < 2 || String(argv[1]) == "host") && (argc < 3 || String(argv[2]) == "methods")) {
        std::printf("%-13s %-8s %7.3f s\n", "host", "methods", HostMethods(list));
        std::fflush(stdout);
    }
    if ((argc < 2 || String(argv[1]) == "host") && (argc < 3 || String(argv[2]) == "polls")) {
        std::printf("%-13s %-8s %7.3f s\n", "host", "polls", HostPolls());
        std::fflush(stdout);
    }
    // The compile rows: "compile" (with "recompile"), "declarations" and
    // "units" may be named as the program too.
    auto wanted = [&](const char* row) { return argc < 3 || String(argv[2]) == row; };
    // The second compile in the process reuses the memory the first one
    // freed: the difference is what fresh pages cost the first.
    const String big = wanted("compile") ? BigProgram() : String();
    for (const char* row : {"compile", "recompile"}) {
        if (!wanted("compile"))
            break;
        TkzScript script;
        script.AddRTTI();
        script.Lines()->SetText(big);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = script.Compile();
        const double seconds = Seconds(start);
        std::printf("%-13s %-9s %7.3f s (%.2f MB%s; peak working set %.0f MB)\n", "ZivavaVazivi", row, seconds,
                    big.size() / 1048576.0, ok ? "" : ", failed", PeakMegabytes());
        std::fflush(stdout);
    }
    const String declarations = ManyDeclarations();
    UnitChain chain;
    for (const char* row : {"declarations", "units"}) {
        if (!wanted(row))
            continue;
        TkzScript script;
        script.AddRTTI();
        const bool units = row == String("units");
        script.Lines()->SetText(units ? String("uses 'u1';\r\nbegin end.") : declarations);
        if (units)
            script.OnGetUnit = TkzGetUnitEvent(&chain, &UnitChain::Get);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = script.Compile();
        std::printf("%-13s %-9s %7.3f s (%s)\n", "ZivavaVazivi", row, Seconds(start),
                    ok ? (units ? "3,000 units" : "100,000 names") : script.ErrorText().c_str());
        std::fflush(stdout);
    }
    FinalizeUnits();
    return 0;
}
