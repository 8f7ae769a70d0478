/*
 * Checks the order in which TUnitRegistry starts and finishes units, and what it does when one
 * fails or a need cannot be met. The generated procedures append "+" or "-" and their letter to
 * the shared g_log, so one string comparison shows both which of them ran and in what sequence.
 * Each test fills a registry of its own; those that read the log clear it first, because it
 * outlives the test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Units.h"

namespace {
String g_log;

#define LOG_UNIT(id)                          \
    void Init##id() { g_log += "+" #id; }     \
    void Fin##id() { g_log += "-" #id; }
LOG_UNIT(A)
LOG_UNIT(B)
LOG_UNIT(C)
#undef LOG_UNIT
void InitFails() { throw std::runtime_error("no"); }
// Logs before it throws, so the log proves the call was reached.
void FinFails() { g_log += "-F"; throw std::runtime_error("fin"); }
} // namespace

TEST(Units, RunByRankWhateverTheRegistrationOrderAndFinaliseInReverse)
{
    g_log.clear();
    TUnitRegistry r;
    r.Register("report", urReport, InitC, FinC);
    r.Register("classes", urClassLib, InitA, FinA);
    r.Register("xml", urXml, InitB, FinB);
    r.Initialize();
    EXPECT_EQ(g_log, "+A+B+C");
    r.Initialize(); // nothing runs twice
    EXPECT_EQ(g_log, "+A+B+C");
    r.Finalize();
    EXPECT_EQ(g_log, "+A+B+C-C-B-A");
}

TEST(Units, FailedStartLeavesStartedUnitsForFinalisation)
{
    g_log.clear();
    TUnitRegistry r;
    r.Register("a", 1, InitA, FinA);
    r.Register("bad", 2, InitFails, nullptr);
    r.Register("c", 3, InitC, FinC);
    // InitFails stops the run at rank 2, so "c" at rank 3 is not reached, while "a" stays marked
    // as started.
    EXPECT_THROW(r.Initialize(), std::runtime_error);
    EXPECT_TRUE(r.IsInitialized("a"));
    EXPECT_FALSE(r.IsInitialized("c"));
    r.Finalize();
    EXPECT_EQ(g_log, "+A-A");
}

TEST(Units, FinalisationRunsEveryUnitAndReportsTheFirstFailure)
{
    g_log.clear();
    TUnitRegistry r;
    r.Register("a", 1, InitA, FinA);
    r.Register("f", 2, nullptr, FinFails);
    r.Register("b", 3, InitB, FinB);
    r.Initialize();
    EXPECT_THROW(r.Finalize(), std::runtime_error);
    // Order is b, f, a: the throw in the middle does not keep -A from running.
    EXPECT_EQ(g_log, "+A+B-B-F-A");
}

TEST(Units, NameRegisteredTwiceIsRefused)
{
    TUnitRegistry r;
    r.Register("a", 1, InitA, FinA);
    EXPECT_THROW(r.Register("a", 2, InitB, FinB), EInvalidOperation);
    r.Unregister("a");
    EXPECT_NO_THROW(r.Register("a", 2, InitB, FinB));
}

TEST(Units, AUnitStartsAfterTheUnitsItNeedsWhateverTheirRankOrName)
{
    g_log.clear();
    TUnitRegistry r;
    // By name or rank alone, "a" would come first.
    r.Register("a", 1, InitA, FinA, {"c"});
    r.Register("b", 1, InitB, FinB);
    // The chain a, c, b puts b first, although c has the highest rank.
    r.Register("c", 5, InitC, FinC, {"b"});
    r.Initialize();
    EXPECT_EQ(g_log, "+B+C+A");
    r.Finalize();
    EXPECT_EQ(g_log, "+B+C+A-A-C-B");
}

TEST(Units, MissingOrCircularNeedsRaiseBeforeAnythingStarts)
{
    struct Case {
        std::vector<std::vector<String>> needs; // of units a, b
        const char* message;
    } cases[] = {
        {{{"nowhere"}, {}}, "Unit a needs unit nowhere, which is not registered"},
        {{{"b"}, {"a"}}, "Units need each other in a circle: a, b"},
        {{{"a"}, {}}, "Units need each other in a circle: a"},
    };
    for (const Case& c : cases) {
        g_log.clear();
        TUnitRegistry r;
        r.Register("a", 1, InitA, FinA, c.needs[0]);
        r.Register("b", 2, InitB, FinB, c.needs[1]);
        try {
            r.Initialize();
            ADD_FAILURE() << c.message << ": no error";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        // Even b in the first case, which needs nothing, must not have started.
        EXPECT_EQ(g_log, "") << c.message;
    }
}
