// Run-time figures of the script engine: per language, an integer loop of
// ten million iterations, a string-building loop, a recursive Fibonacci 27
// and a million calls of a registered class-library method; then the
// compile of a program of about 1 MB. Prints seconds; not a test.
// tools/script-bench.sh runs it beside CPython on the same programs.
//
//   script_run_bench [only-language]
#include <chrono>
#include <cstdio>
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "script/kz_iinterpreter.h"

namespace {

struct Program {
    const char* task;
    const char* source;
};

struct Language {
    const char* name;
    Program programs[4];
};

const Language kLanguages[] = {
    {"ZivavaVazivi",
     {{"loop", "var i, s: Integer; begin s := 0; for i := 1 to 10000000 do s := (s + i * 3) mod 1000003 end."},
      {"strings", "var i: Integer; s: String; begin s := ''; for i := 1 to 200000 do s := s + 'x' end."},
      {"fib27", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else"
                " Result := Fib(n - 1) + Fib(n - 2) end;\nvar r: Integer; begin r := Fib(27) end."},
      {"calls", "var i, n: Integer; begin n := 0; for i := 1 to 1000000 do n := n + List.IndexOf('b') end."}}},
    {"R++Urodav",
     {{"loop", "int i, s; { s = 0; for (i = 1; i <= 10000000; i++) s = (s + i * 3) % 1000003; }"},
      {"strings", "int i; string s; { s = \"\"; for (i = 1; i <= 200000; i++) s = s + \"x\"; }"},
      {"fib27", "int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nint r; { r = Fib(27); }"},
      {"calls", "int i, n; { n = 0; for (i = 1; i <= 1000000; i++) n = n + List.IndexOf(\"b\"); }"}}},
    {"JScript",
     {{"loop", "var s = 0; for (var i = 1; i <= 10000000; i++) s = (s + i * 3) % 1000003;"},
      {"strings", "var s = \"\"; for (var i = 1; i <= 200000; i++) s = s + \"x\";"},
      {"fib27", "function Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\nvar r = Fib(27);"},
      {"calls", "var n = 0; for (var i = 1; i <= 1000000; i++) n = n + List.IndexOf(\"b\");"}}},
    {"DoradEruriv",
     {{"loop", "Dim i, s\ns = 0\nFor i = 1 To 10000000\n  s = (s + i * 3) Mod 1000003\nNext\n"},
      {"strings", "Dim i, s\ns = \"\"\nFor i = 1 To 200000\n  s = s & \"x\"\nNext\n"},
      {"fib27", "Function Fib(n)\n  If n < 2 Then\n    Return n\n  End If\n  Return Fib(n - 1) + Fib(n - 2)\n"
                "End Function\nDim r\nr = Fib(27)\n"},
      {"calls", "Dim i, n\nn = 0\nFor i = 1 To 1000000\n  n = n + List.IndexOf(\"b\")\nNext\n"}}},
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

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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
    ListBinding binding;
    TStringList list;
    list.Add("a");
    list.Add("b");
    list.Add("c");
    for (const Language& language : kLanguages) {
        if (argc > 1 && String(argv[1]) != language.name)
            continue;
        for (const Program& program : language.programs) {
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
            const auto start = std::chrono::steady_clock::now();
            script.Execute();
            std::printf("%-13s %-8s %7.3f s\n", language.name, program.task, Seconds(start));
            std::fflush(stdout);
        }
    }
    const String big = BigProgram();
    TkzScript script;
    script.AddRTTI();
    script.Lines()->SetText(big);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = script.Compile();
    std::printf("%-13s %-8s %7.3f s (%.2f MB%s)\n", "ZivavaVazivi", "compile", Seconds(start),
                big.size() / 1048576.0, ok ? "" : ", failed");
    FinalizeUnits();
    return 0;
}
