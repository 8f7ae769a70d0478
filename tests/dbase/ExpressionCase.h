#pragma once
// One row of an expression table: the text, the type it must compile to and
// the value it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Variant.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sql.h"

struct TExpressionCase {
    const char* expression;
    Byte type;
    Variant expected;
};

// Compiles and evaluates the case (against the link's fields when given) and
// compares type and value; numbers within a relative 1e-9.
inline void ExpectExpression(const TExpressionCase& c, TjqExpUserLink* link = nullptr)
{
    SCOPED_TRACE(c.expression);
    try {
        TjqExpHandler handler(link, false, c.expression);
        Variant value;
        handler.Evaluate(value);
        ASSERT_EQ(int(handler.ResultType), int(c.type));
        if (IsNumericType(c.type)) {
            double expected = c.expected.AsDouble();
            EXPECT_NEAR(value.AsDouble(), expected, 1e-9 * std::max(1.0, std::fabs(expected)));
        } else if (c.type == jqtBoolean) {
            EXPECT_EQ(value.AsBoolean(), c.expected.AsBoolean());
        } else {
            EXPECT_EQ(VarToStr(value), c.expected.AsString());
        }
    } catch (const Exception& e) {
        ADD_FAILURE() << "raised: " << e.Message;
    }
}

// The message of the error the expression raises when compiled and
// evaluated; empty when it raises none.
inline String ErrorOf(const char* expression, TjqExpUserLink* link = nullptr)
{
    try {
        TjqExpHandler handler(link, false, expression);
        Variant value;
        handler.Evaluate(value);
    } catch (const EPelmiraExpression& e) {
        return e.Message;
    }
    return String();
}
