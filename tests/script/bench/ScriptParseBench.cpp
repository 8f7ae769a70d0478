// Parse throughput of the four grammars: a generated program of about 1 MB
// per language is turned into its intermediate program. Prints MB/s per
// language; not a test.
//
//   script_parse_bench [megabytes=1] [rounds=3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "classlib/core/Format.h"
#include "classlib/core/Units.h"
#include "script/kz_iilparser.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_ixml.h"

namespace {

// One block of statements per language, numbered so that no two blocks are
// alike; the blocks use every kind of statement the reports' scripts use.
String PascalBlock(int n)
{
    // The eight arguments must match the eight %d in order. The seventh, n % 50, bounds the for
    // loop: block 123 reads "Total123" and "for i := 0 to 23". The text is parsed but not run, so
    // its names need no declarations here.
    return Format("  Total%d := (Price * Count + %d) div 2 - Discount(%d, 'item %d');\r\n"
                  "  if (Total%d > 100) and not Done then Memo.Lines.Add(IntToStr(Total%d)) else Done := True;\r\n"
                  "  for i := 0 to %d do begin Sum := Sum + Values[i] * 1.5; Inc(Count) end;\r\n"
                  "  while Sum > %d do Sum := Sum - <Page#> ;\r\n"
                  "  case Kind of 1, 2: Kind := 3; 4..9: Kind := 0; else Kind := -1 end;\r\n",
                  n, n, n, n, n, n, n % 50, n);
}

String CBlock(int n)
{
    // Serves both R++Urodav and JScript, so it must stay within what the two grammars accept.
    return Format("  Total%d = (Price * Count + %d) div 2 - Discount(%d, \"item %d\");\r\n"
                  "  if ((Total%d > 100) && !Done) Memo.Lines.Add(IntToStr(Total%d)); else Done = 1;\r\n"
                  "  for (i = 0; i < %d; i++) { Sum += Values[i] * 1.5; Count++; }\r\n"
                  "  while (Sum > %d) Sum = Sum - <Page#>;\r\n"
                  "  switch (Kind) { case 1, 2: Kind = 3; case 4..9: Kind = 0; default: Kind = -1; }\r\n",
                  n, n, n, n, n, n, n % 50, n);
}

String BasicBlock(int n)
{
    // Takes the same eight arguments as the other blocks. Here line breaks end the statements, so
    // they are part of the syntax and not just layout.
    return Format("Total%d = (Price * Count + %d) \\ 2 - Discount(%d, \"item %d\")\r\n"
                  "If (Total%d > 100) And Not Done Then Memo.Lines.Add(IntToStr(Total%d))\r\n"
                  "For i = 0 To %d\r\n  Sum = Sum + Values[i] * 1.5\r\n  Count += 1\r\nNext\r\n"
                  "While Sum > %d\r\n  Sum = Sum - <Page#>\r\nWend\r\n"
                  "Select Case Kind\r\n  Case 1, 2: Kind = 3\r\n  Case 4..9: Kind = 0\r\n  Case Else: Kind = -1\r\nEnd Select\r\n",
                  n, n, n, n, n, n, n % 50, n);
}

struct Language {
    const char* name;
    // Receives the block's number and returns its text; head and tail enclose all the blocks
    // together, not each one.
    String (*block)(int);
    const char* head;
    const char* tail;
};

const Language languages[] = {
    {"ZivavaVazivi", PascalBlock, "begin\r\n", "end.\r\n"},
    {"R++Urodav", CBlock, "{\r\n", "}\r\n"},
    {"DoradEruriv", BasicBlock, "", ""},
    {"JScript", CBlock, "", ""},
};

} // namespace

int main(int argc, char** argv)
{
    // A fraction is allowed: 0.5 stops at the first block that reaches 524288 bytes.
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    InitializeUnits();
    for (const Language& lang : languages) {
        String source = lang.head;
        // Size is tested before each block, so the source may overshoot the target by up to one
        // block.
        for (int n = 0; source.size() < megabytes * 1024 * 1024; ++n)
            source += lang.block(n);
        source += lang.tail;
        double best = 1e9;
        size_t nodes = 0;
        for (int r = 0; r < rounds; ++r) {
            // A new script and parser for every round, so none starts with the results of the one
            // before.
            TkzScript script;
            TkzILParser parser(&script);
            parser.LoadLanguage(lang.name);
            // The clock starts after LoadLanguage, which keeps loading the grammar out of the
            // figure.
            auto start = std::chrono::steady_clock::now();
            bool ok = parser.SourceToIntermediate(source);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok) {
                std::printf("%-13s failed: %s at %s\n", lang.name, script.ErrorText().c_str(), script.ErrorLocation().c_str());
                break;
            }
            best = std::min(best, seconds);
            // Counts the root's direct children, not the whole tree, and must be read here because
            // the parser ends with the round.
            nodes = static_cast<size_t>(parser.Intermediate()->Root()->Count());
        }
        // Measured from the text really built, not from the size asked for, so the overshoot does
        // not distort the rate: 1.00 MB in 0.250 s prints 4.00 MB/s.
        const double mb = static_cast<double>(source.size()) / (1024.0 * 1024.0);
        std::printf("%-13s %6.2f MB  %7.3f s  %6.2f MB/s  (%zu top-level elements)\n", lang.name, mb, best, mb / best, nodes);
    }
    FinalizeUnits();
    return 0;
}
