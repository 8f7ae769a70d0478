// The expression cache after an expression whose compile failed in its
// second stage (types, names): later expressions still compile and run,
// in every language.
#include <gtest/gtest.h>
#include "classlib/core/Exceptions.h"
#include "report/model/qvbExprCache.h"
#include "report/model/qvbReport.h"

TEST(ReportExpressions, NewExpressionsCompileAfterAFailedOne)
{
    const struct {
        const char* language;
        const char* failing;
        const char* good;
        int want;
    } rows[] = {
        {"ZivavaVazivi", "1 + 'a'", "6 * 7", 42},
        {"ZivavaVazivi", "NoSuchName(1)", "40 + 2", 42},
        {"R++Urodav", "1 + \"a\"", "6 * 7", 42},
        {"JScript", "1 - \"a\"", "6 * 7", 42},
    };
    for (const auto& row : rows) {
        auto* r = new TqvbReport(nullptr);
        r->ExpressionCache()->ScriptLanguage = row.language;
        String error;
        Variant value;
        r->ExpressionCache()->Calc(row.failing, error, value, r->Script());
        EXPECT_NE(error, "") << row.language << ": " << row.failing;
        error.clear();
        r->ExpressionCache()->Calc(row.good, error, value, r->Script());
        EXPECT_EQ(error, "") << row.language;
        EXPECT_EQ(value.AsInteger(), row.want) << row.language;
        EXPECT_EQ(r->ExpressionCache()->Count(), 1) << row.language;
        r->Free();
    }
}
