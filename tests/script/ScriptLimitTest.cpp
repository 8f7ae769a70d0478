// Limits of a run: calls nested deeper than the stack allows end in a
// script error and leave the program running.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"

TEST(ScriptLimits, RunawayRecursionIsAScriptErrorWithItsPosition)
{
    const struct {
        const char* language;
        const char* source;
        const char* position;
    } rows[] = {
        {"ZivavaVazivi",
         "var depth: Integer;\nprocedure Dive(n: Integer);\nbegin\n  depth := n;\n  Dive(n + 1)\nend;\n"
         "begin\n  Dive(1)\nend.",
         "(5:3)"},
        {"R++Urodav", "int depth;\nvoid Dive(int n)\n{\n  depth = n;\n  Dive(n + 1);\n}\n{\n  Dive(1);\n}", "(5:3)"},
        {"JScript", "var depth;\nfunction Dive(n)\n{\n  depth = n;\n  Dive(n + 1);\n}\nDive(1);", "(5:3)"},
        {"DoradEruriv", "Dim depth\nSub Dive(n)\n  depth = n\n  Dive(n + 1)\nEnd Sub\nDive(1)\n", "(4:3)"},
    };
    for (const auto& row : rows) {
        auto script = NewScript(row.language, row.source);
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result.rfind("run error: Script routines nested too deeply (", 0), 0u) << row.language << result;
        EXPECT_NE(result.find(String(row.position)), String::npos) << row.language << ": " << result;
        const int depth = script->Find("depth")->GetValue().AsInteger();
        std::printf("%s: recursion stopped at depth %d\n", row.language, depth);
        EXPECT_GE(depth, 700) << row.language;
        // The program is still alive and the script runs again.
        try {
            script->Execute();
            ADD_FAILURE() << row.language << ": the second run ended without the error";
        } catch (const EkzScriptError& e) {
            EXPECT_EQ("run error: " + e.Message, result) << row.language;
        }
    }
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "function F(n: Integer): Integer; begin if n = 0 then Result := 0 else "
                         "Result := F(n - 1) + 1 end;\nvar r: Integer; begin r := F(600) end.",
                         "r="),
              "r=600");
}
