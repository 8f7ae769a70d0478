// The list of binding modules lives from the engine's start to its
// shut-down: stopped, the getter answers nil and a module taken out finds
// nothing to take it from; started again, the list is as it was, in the
// units' order. Units stop for good only at a program's end, so the checks
// run in a child of this program that stops and starts them.
#include <gtest/gtest.h>

#include <vector>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "tests/common/ChildRun.h"
#include "script/kz_iinterpreter.h"

TEST(ScriptModuleListChild, DISABLED_StopsAndStartsWithTheUnits)
{
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    ASSERT_NE(list, nullptr);
    const std::vector<TkzRTTIModuleFactory> before = *list;
    ASSERT_GE(before.size(), 6u);
    FinalizeUnits();
    EXPECT_EQ(GetRTTIModuleList(), nullptr) << "the list outlived the engine's shut-down";
    RemoveRTTIModule(before.back());
    AddRTTIModule(before.back());
    EXPECT_EQ(GetRTTIModuleList(), nullptr) << "a module added after the shut-down made a list again";
    InitializeUnits();
    list = GetRTTIModuleList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, before) << "started again, the units' modules stand in another order";
}

TEST(ScriptModuleList, IsFreedAtTheEnginesShutDown)
{
    const ChildRun child = RunSelfWithFilter("ScriptModuleListChild.*");
    ASSERT_TRUE(child.Started) << "error " << child.StartError;
    EXPECT_TRUE(child.Ended) << "the child did not end";
    EXPECT_EQ(child.ExitCode, 0u) << "the child's checks failed, or it did not end cleanly";
}
