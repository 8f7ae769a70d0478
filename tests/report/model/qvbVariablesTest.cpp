/*
 * Checks variable lookup by name, array lookup by key text, evaluation of variables that name each
 * other, and the shared global list. All but the last test build their own containers; the last
 * clears the global one behind it.
 */
#include <gtest/gtest.h>
#include "report/model/qvbVariables.h"

TEST(ReportVariables, LookupIgnoresCaseAndUnknownIsNull)
{
    TqvbVariables vars;
    EXPECT_TRUE(vars.GetVariable("Total").IsNull());
    EXPECT_EQ(vars.Count(), 0); // reading does not create
    vars.SetVariable("Total", 5);
    vars.SetVariable("Имя", "x");
    // Overwrites "Total" instead of adding, so the count stays 2.
    vars.SetVariable("TOTAL", 7);
    EXPECT_EQ(vars.Count(), 2);
    EXPECT_EQ(vars.GetVariable("total").AsInteger(), 7);
    EXPECT_EQ(vars.IndexOf("ИМЯ"), 1); // Cyrillic case too
    EXPECT_TRUE(vars.Add()->Value().IsNull());

    TqvbVariables copy;
    copy.Assign(&vars);
    EXPECT_EQ(copy.GetVariable("Имя").AsString(), "x");
}

TEST(ReportVariables, ArrayKeysMatchByText)
{
    TqvbArray arr;
    // The key goes in as a number and is found, then overwritten, as the text "1".
    arr.Set(1, "one");
    EXPECT_EQ(arr.Get("1").AsString(), "one");
    arr.Set("1", "uno");
    EXPECT_EQ(arr.Count(), 1);
    EXPECT_EQ(arr.Get(1).AsString(), "uno");
    EXPECT_TRUE(arr.Get(2).IsNull());
}

TEST(ReportVariables, SelfReferenceRaisesInsteadOfRecursing)
{
    // Values that are names of other variables, evaluated as an expression
    // evaluator would: follow the name until a number.
    TqvbVariables vars;
    vars.SetVariable("A", "B");
    vars.SetVariable("B", "A");
    vars.SetVariable("C", "D");
    vars.SetVariable("D", 4);
    // Captures itself by reference to recurse: C gives "D", D gives 4, and a non-string ends the
    // chain.
    std::function<Variant(const Variant&)> calc = [&](const Variant& v) -> Variant {
        return v.IsString() ? vars.Evaluate(v.AsString(), calc) : v;
    };
    EXPECT_EQ(vars.Evaluate("C", calc).AsInteger(), 4);
    // A leads to B and back to A while A is still being evaluated.
    EXPECT_THROW(vars.Evaluate("A", calc), EqvbVariableCycle);
    // The cycle must be noticed although the case differs.
    vars.SetVariable("Self", "self");
    EXPECT_THROW(vars.Evaluate("Self", calc), EqvbVariableCycle);
    // the guard is released after a failure
    EXPECT_EQ(vars.Evaluate("D", calc).AsInteger(), 4);
}

TEST(ReportVariables, GlobalListIsOne)
{
    qvbGlobalVariables()->SetVariable("CopyName0", "Копия");
    EXPECT_EQ(qvbGlobalVariables()->GetVariable("copyname0").AsString(), "Копия");
    qvbGlobalVariables()->Clear();
}
