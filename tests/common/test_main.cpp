#include <gtest/gtest.h>

#include <cstdio>

#include "classlib/core/Units.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    InitializeUnits();
    int result = RUN_ALL_TESTS();
    FinalizeUnits();
    // A filter that matches nothing would otherwise pass without checking
    // anything (a second-locale run whose suites were renamed, say).
    if (result == 0 && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test was run: the filter matches no test of this program.\n");
        result = 1;
    }
    return result;
}
