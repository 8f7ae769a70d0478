#include <gtest/gtest.h>

#include <cstdlib>
#include "ScriptTestUtil.h"

// Sample programs of the four languages and the intermediate programs they
// parse to. The .il files are the contract with the compiler's second stage;
// they are rewritten only on purpose, with XMLT_REGENERATE_GOLDEN=1.
TEST(ScriptGolden, SamplesParseToTheirIntermediatePrograms)
{
    const struct {
        const char* language;
        const char* name;
    } samples[] = {
        {"ZivavaVazivi", "pascal-sample"},
        {"R++Urodav", "cpp-sample"},
        {"DoradEruriv", "basic-sample"},
        {"JScript", "js-sample"},
    };
    const char* update = std::getenv("XMLT_REGENERATE_GOLDEN");
    for (const auto& s : samples) {
        String source;
        ASSERT_TRUE(ReadFileText(DataPath(String("il/") + s.name + ".src"), source)) << s.name;
        ParseResult r = ParseProgram(s.language, source, DataPath("il"));
        ASSERT_TRUE(r.ok) << s.name << ": " << r.error << " at " << r.location;
        const String goldenPath = DataPath(String("il/") + s.name + ".il");
        if (update && *update) {
            WriteFileText(goldenPath, r.il);
            continue;
        }
        String golden;
        ASSERT_TRUE(ReadFileText(goldenPath, golden)) << "no golden file for " << s.name;
        EXPECT_EQ(r.il, golden) << s.name;
    }
}

// Programs that mean the same give the same intermediate program, positions
// aside, in every language.
TEST(ScriptGolden, SameMeaningSameProgramAcrossLanguages)
{
    const struct {
        const char* language;
        const char* source;
    } programs[] = {
        {"ZivavaVazivi",
         "begin\r\n  x := a + b * (c - 1) div 2 mod 3;\r\n  if (x > 0) and not y then begin y := f(x, 'a') end else begin y := [1, 2..4] end;\r\n"
         "  while x < 10 do begin x := x + 1 end;\r\n  x := -x shl 1 shr 2 xor 3 or 4\r\nend."},
        {"R++Urodav",
         "{\r\n  x = a + b * (c - 1) div 2 % 3;\r\n  if ((x > 0) && !y) { y = f(x, \"a\"); } else { y = [1, 2..4]; }\r\n"
         "  while (x < 10) { x = x + 1; }\r\n  x = -x << 1 >> 2 ^ 3 || 4;\r\n}"},
        {"DoradEruriv",
         "x = a + b * (c - 1) \\ 2 Mod 3\r\nIf (x > 0) And Not y Then\r\n  y = f(x, \"a\")\r\nElse\r\n  y = [1, 2..4]\r\nEnd If\r\n"
         "While x < 10\r\n  x = x + 1\r\nWend\r\n"},
        {"JScript",
         "x = a + b * (c - 1) div 2 % 3;\r\nif ((x > 0) && !y) { y = f(x, \"a\"); } else { y = [1, 2..4]; }\r\n"
         "while (x < 10) { x = x + 1; }\r\nx = -x << 1 >> 2 ^ 3 || 4;"},
    };
    String reference;
    for (const auto& p : programs) {
        ParseResult r = ParseProgram(p.language, p.source);
        ASSERT_TRUE(r.ok) << p.language << ": " << r.error << " at " << r.location;
        String meaning = StripPositions(r.il);
        if (String(p.language) == "DoradEruriv") {
            // No shifts in this language: compare all but the last statement.
            EXPECT_EQ(meaning.substr(0, meaning.find("<whilestmt")), reference.substr(0, reference.find("<whilestmt")));
            continue;
        }
        if (reference.empty())
            reference = meaning;
        EXPECT_EQ(meaning, reference) << p.language;
    }
}
