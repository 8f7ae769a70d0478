/*
 * Checks how a report's expression cache compiles, finds and counts expressions. A text goes in
 * through the report's Calc or the cache's own Calc, and the tests judge the result together with
 * Count, which tells whether an entry was added or found again. Failed texts must leave no entry,
 * and texts that differ only in the case of names have to share one. The last test swaps the
 * system's string compare for a counting one to see how a long text is looked up. Each test builds
 * its own report and frees it at the end, so no entries pass from one to the next.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "classlib/core/WinApi.h"
#include "tests/common/ImportPatch.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "report/model/qvbExprCache.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"

// The count after each step tells a hit from a compile: it stays at 1 when "1 + 2" comes again and
// goes to 2 for the new text.
TEST(ReportExpressions, EachTextCompiledOnce)
{
    auto* r = new TqvbReport(nullptr);
    r->EngineOptions()->NewSilentMode = simSilent;
    EXPECT_EQ(r->Calc("1 + 2").AsInteger(), 3);
    EXPECT_EQ(r->ExpressionCache()->Count(), 1);
    EXPECT_EQ(r->Calc("1 + 2").AsInteger(), 3);
    EXPECT_EQ(r->ExpressionCache()->Count(), 1);
    EXPECT_EQ(r->Calc("'Итого: ' + IntToStr(6 * 7)").AsString(), "Итого: 42");
    EXPECT_EQ(r->ExpressionCache()->Count(), 2);
    r->ExpressionCache()->Clear();
    EXPECT_EQ(r->ExpressionCache()->Count(), 0);
    r->Free();
}

// A new report for each row keeps functions compiled in one language away from the next. The
// language is set before the first Calc, and "7 div 2" gives 3 because div drops the remainder.
TEST(ReportExpressions, OtherLanguages)
{
    struct Case {
        const char* language;
        const char* expression;
        int want;
    };
    for (const Case& c : {Case{"JScript", "4 + 5", 9}, Case{"R++Urodav", "2 * 8", 16}, Case{"ZivavaVazivi", "7 div 2", 3}}) {
        auto* r = new TqvbReport(nullptr);
        r->ExpressionCache()->ScriptLanguage = c.language;
        String error;
        Variant value;
        r->ExpressionCache()->Calc(c.expression, error, value, r->Script());
        EXPECT_EQ(error, "") << c.language;
        EXPECT_EQ(value.AsInteger(), c.want) << c.language;
        r->Free();
    }
}

// The error takes two ways out: an exception to the caller and one line in the report's error
// list. The cache has to stay empty, or a later Calc of the same text could find an entry that
// never compiled.
TEST(ReportExpressions, SyntaxErrorIsReportedAndNotKept)
{
    auto* r = new TqvbReport(nullptr);
    r->EngineOptions()->NewSilentMode = simSilent;
    EXPECT_THROW(r->Calc("1 +"), Exception);
    ASSERT_EQ(r->ErrorList()->Count(), 1);
    // rfind with position 0 can only match at the start, so this is a prefix test; the compiler's
    // own message after the colon is left open.
    EXPECT_EQ(r->ErrorList()->Strings(0).rfind(GetText("clExprError") + " '1 +': ", 0), 0u)
        << r->ErrorList()->Strings(0);
    EXPECT_EQ(r->ExpressionCache()->Count(), 0);
    r->Free();
}

TEST(ReportExpressions, LetterCaseOfNamesSharesOneFunctionLiteralsDoNot)
{
    auto* r = new TqvbReport(nullptr);
    r->EngineOptions()->NewSilentMode = simSilent;
    struct Step {
        const char* expression;
        const char* want;
        int count; // entries after the step
    };
    // The steps build on each other in one report, so their order matters: each count includes the
    // entries of all steps before it. "ABS(-5) + 1" adds an entry for its different number, not
    // for its capitals.
    const Step steps[] = {
        {"Abs(-3) + 1", "4", 1},
        {"abs(-3) + 1", "4", 1}, // the same function, used twice
        {"abs(-3) + 1", "4", 1},
        {"ABS(-5) + 1", "6", 2},
        {"'Итог' + IntToStr(1)", "Итог1", 3},
        {"'ИТОГ' + IntToStr(1)", "ИТОГ1", 4}, // a literal keeps its letters
        {"'итог' + inttostr(1)", "итог1", 5},
        {"'Итог' + INTTOSTR(1)", "Итог1", 5},
        {"7 - 2", "5", 6}, // numbering goes on without a clash
    };
    for (const Step& s : steps) {
        EXPECT_EQ(r->Calc(s.expression).AsString(), s.want) << s.expression;
        EXPECT_EQ(r->ExpressionCache()->Count(), s.count) << s.expression;
    }
    EXPECT_EQ(r->ErrorList()->Count(), 0) << r->ErrorList()->Text();
    r->Free();
}

namespace {
// The longest text the system's compare was handed while counting.
int longestCompared = 0;
using TCompare = int(WINAPI*)(LCID, DWORD, LPCSTR, int, LPCSTR, int);
// Must be set before the patched compare is first called, since CountingCompare passes every call
// on through it.
TCompare systemCompare = nullptr;
// Stands in for CompareStringA with the same signature and calling convention, and returns the
// system's answer, so that callers behave as before.
int WINAPI CountingCompare(LCID locale, DWORD flags, LPCSTR a, int la, LPCSTR b, int lb)
{
    // A negative length means a zero-terminated string, so the length is measured here. Taken as
    // it is, -1 would never raise the maximum and a long text would go unnoticed.
    longestCompared = std::max({longestCompared, la < 0 ? static_cast<int>(std::strlen(a)) : la,
                                lb < 0 ? static_cast<int>(std::strlen(b)) : lb});
    return systemCompare(locale, flags, a, la, b, lb);
}
} // namespace

// A long expression with blanks, evaluated again and again (once a record):
// it is found by its text without the system's compare, which would take
// it letter by letter each time.
TEST(ReportExpressions, ALongTextIsFoundAgainWithoutTheSystemsCompare)
{
    auto* r = new TqvbReport(nullptr);
    r->EngineOptions()->NewSilentMode = simSilent;
    String terms = "true";
    // Gives a text of 4 + 2000 x 9 = 18004 characters, with "true" and "True" mixed so that letter
    // case plays a part in the lookup.
    for (int i = 0; i < 2000; ++i)
        terms += " and True";
    EXPECT_TRUE(r->Calc(terms).AsBoolean());
    // A second entry, so that finding the long text again means choosing between two.
    EXPECT_TRUE(r->Calc("true and false or true").AsBoolean());
    {
        // Patched only after both texts are compiled, so that the count covers lookups and not the
        // compile. The inner block limits the patch's lifetime to these calls.
        ImportPatch compare("kernel32.dll", "CompareStringA", reinterpret_cast<void*>(&CountingCompare));
        ASSERT_TRUE(compare.Active());
        systemCompare = reinterpret_cast<TCompare>(compare.Original());
        longestCompared = 0;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(r->Calc(terms).AsBoolean());
        // Short compares are still allowed; the bound of 100 lies far below the 18004 characters
        // of the expression.
        EXPECT_LT(longestCompared, 100) << "the expression's text went to the system's compare";
    }
    EXPECT_EQ(r->ExpressionCache()->Count(), 2);
    r->Free();
}
