#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "tests/classlib/controls/Driver.h"

// A wait a test leaves behind must end with that test and fail it by name,
// never run on into the next test.
TEST(DriverTest, AWaitLeftUnmetFailsItsOwnTestAndEndsWithIt)
{
    driver::Until([] { return false; });
    EXPECT_NONFATAL_FAILURE(driver::WaitListener::CancelWaits(),
                            "DriverTest.AWaitLeftUnmetFailsItsOwnTestAndEndsWithIt: a wait for a window was still unmet");
    EXPECT_TRUE(driver::Timers().empty());
    // Nothing of the wait is left to fire later.
    EXPECT_FALSE(driver::PumpUntil([] { return false; }, 100));
}

TEST(DriverTest, AMetWaitLeavesNothingBehind)
{
    bool ran = false;
    driver::Until([&ran] { return ran = true; });
    ASSERT_TRUE(driver::PumpUntil([&ran] { return ran; }));
    // Only the watchdog remains, and the test's end takes it without a failure.
    driver::WaitListener::CancelWaits();
    EXPECT_TRUE(driver::Timers().empty());
}
