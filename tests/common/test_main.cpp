#include <gtest/gtest.h>

#include "classlib/core/Units.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    InitializeUnits();
    int result = RUN_ALL_TESTS();
    FinalizeUnits();
    return result;
}
