/*
 * Checks that errors caught through a base class reference still carry their message and code, and
 * that two specific errors derive from broader ones.
 */
#include <gtest/gtest.h>
#include "classlib/core/Exceptions.h"

TEST(Exceptions, CarryTheirMessageAndCodes)
{
    try {
        throw EInOutError("I/O error 5", 5);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "I/O error 5");
        EXPECT_STREQ(e.what(), "I/O error 5");
        EXPECT_EQ(dynamic_cast<const EInOutError&>(e).ErrorCode, 5);
    }
    EXPECT_THROW(throw EFOpenError("x"), EStreamError);
    EXPECT_THROW(throw EStringListError("x"), EListError);
}
