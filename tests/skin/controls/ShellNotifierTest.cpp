#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/vxShellNotify.h"
#include "skin/controls/vxShellTree.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

// Counts the watcher's calls and the threads they came on.
struct Calls {
    int count = 0;
    bool offMainThread = false;
    void Changed()
    {
        ++count;
        if (GetCurrentThreadId() != mainThread)
            offMainThread = true;
    }
    DWORD mainThread = GetCurrentThreadId();
};

DWORD HandleCount()
{
    DWORD n = 0;
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return n;
}

class ShellNotifierTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        ASSERT_TRUE(CreateDir(Path("Вложенная")));
    }
    // Messages run for a while, so that the watcher's calls arrive.
    static void Pump(int ms) { driver::PumpUntil([] { return false; }, ms); }
};

TEST_F(ShellNotifierTest, TheThreadStartsWithTheHandlerAndReportsOnTheMainThread)
{
    auto* notifier = new TvxShellChangeNotifier(nullptr);
    notifier->SetRoot(dir_);
    notifier->SetWatchSubTree(false);
    EXPECT_EQ(notifier->Thread(), nullptr) << "no handler, no thread";
    Calls calls;
    notifier->SetOnChange(TThreadMethod(&calls, &Calls::Changed));
    ASSERT_NE(notifier->Thread(), nullptr);
    ASSERT_TRUE(driver::PumpUntil([&] { return notifier->Thread()->Watching(); }));
    ASSERT_TRUE(CreateDir(Path("Новая")));
    EXPECT_TRUE(driver::PumpUntil([&] { return calls.count > 0; })) << "a folder made in the root is reported";
    EXPECT_FALSE(calls.offMainThread);
    // A file in a sub-folder is not the root's change without WatchSubTree.
    Pump(300);
    calls.count = 0;
    WriteFile("Вложенная\\файл.txt", "x");
    Pump(500);
    EXPECT_EQ(calls.count, 0);
    // Renamed and removed folders are reported too.
    ASSERT_TRUE(MoveFileA(Path("Новая").c_str(), Path("Старая").c_str()));
    EXPECT_TRUE(driver::PumpUntil([&] { return calls.count > 0; }));
    // The worker asks for the next notice only after the handler has run;
    // a change made before it has asked is not recorded under this platform,
    // so give it time on a busy machine.
    Pump(1000);
    calls.count = 0;
    ASSERT_TRUE(RemoveDir(Path("Старая")));
    EXPECT_TRUE(driver::PumpUntil([&] { return calls.count > 0; }));
    notifier->Free();
}

TEST_F(ShellNotifierTest, AMissingRootIsNoErrorAndReportsNothing)
{
    auto* notifier = new TvxShellChangeNotifier(nullptr);
    Calls calls;
    notifier->SetRoot(Path("нет такой"));
    notifier->SetOnChange(TThreadMethod(&calls, &Calls::Changed));
    Pump(200);
    EXPECT_FALSE(notifier->Thread()->Watching());
    // A new root that exists is taken by the same worker.
    notifier->SetRoot(dir_);
    ASSERT_TRUE(driver::PumpUntil([&] { return notifier->Thread()->Watching(); }));
    ASSERT_TRUE(CreateDir(Path("Новая")));
    EXPECT_TRUE(driver::PumpUntil([&] { return calls.count > 0; }));
    notifier->Free();
}

TEST_F(ShellNotifierTest, StartedAndStoppedOftenItLeavesNoThreadOrHandle)
{
    Calls calls;
    // The first round makes the unit's one-time things.
    for (int round = 0; round < 2; ++round) {
        const DWORD before = HandleCount();
        for (int i = 0; i < 25; ++i) {
            auto* notifier = new TvxShellChangeNotifier(nullptr);
            notifier->SetRoot(dir_);
            notifier->SetOnChange(TThreadMethod(&calls, &Calls::Changed));
            if (i % 5 == 0)
                CreateDir(Path("x") + IntToStr(i));
            notifier->Free();
        }
        if (round == 1) {
            EXPECT_LE(HandleCount(), before + 2) << "threads, events and notifications are all closed";
        }
    }
}

TEST_F(ShellNotifierTest, FreedWhileItsWorkerHandsAChangeOver)
{
    for (int i = 0; i < 5; ++i) {
        auto* notifier = new TvxShellChangeNotifier(nullptr);
        Calls calls;
        notifier->SetRoot(dir_);
        notifier->SetOnChange(TThreadMethod(&calls, &Calls::Changed));
        ASSERT_TRUE(driver::PumpUntil([&] { return notifier->Thread()->Watching(); }));
        // The worker wakes and waits for the main thread, which is busy
        // freeing the notifier: neither may wait for the other for ever.
        ASSERT_TRUE(CreateDir(Path("z") + IntToStr(i)));
        Sleep(100);
        const auto start = GetTickCount();
        notifier->Free();
        EXPECT_LT(GetTickCount() - start, 10000u) << "the two would wait for each other for ever";
    }
}

TEST_F(ShellNotifierTest, ATreeWithAutoRefreshFollowsTheFolderAndCanBeFreedWhileItWatches)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* tree = New<TsShellTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(0, 0, 300, 300);
    form->Show();
    tree->SetRoot(dir_);
    tree->SetAutoRefresh(true);
    ASSERT_NE(tree->Notifier(), nullptr);
    ASSERT_NE(tree->Notifier()->Thread(), nullptr);
    ASSERT_TRUE(driver::PumpUntil([&] { return tree->Notifier()->Thread()->Watching(); }));
    auto names = [&] {
        std::vector<String> out;
        TTreeNode* top = tree->GetFirstNode();
        for (int i = 0; top && i < top->Count(); ++i)
            out.push_back(top->Item(i)->Text);
        return out;
    };
    ASSERT_TRUE(CreateDir(Path("Пачки")));
    EXPECT_TRUE(driver::PumpUntil([&] { return names() == std::vector<String>{"Вложенная", "Пачки"}; }));
    ASSERT_TRUE(MoveFileA(Path("Пачки").c_str(), Path("Архив").c_str()));
    EXPECT_TRUE(driver::PumpUntil([&] { return names() == std::vector<String>{"Архив", "Вложенная"}; }));
    ASSERT_TRUE(RemoveDir(Path("Архив")));
    EXPECT_TRUE(driver::PumpUntil([&] { return names() == std::vector<String>{"Вложенная"}; }));
    // Switched off and on again, then freed with a change on its way.
    tree->SetAutoRefresh(false);
    EXPECT_EQ(tree->Notifier(), nullptr);
    tree->SetAutoRefresh(true);
    ASSERT_TRUE(driver::PumpUntil([&] { return tree->Notifier()->Thread()->Watching(); }));
    ASSERT_TRUE(CreateDir(Path("Последняя")));
    Sleep(100);
    form->Free();
}

} // namespace

// The handler is a published event: set through the class's type
// information it starts the watcher, which then reports to it.
TEST_F(ShellNotifierTest, TheHandlerIsAPublishedEvent)
{
    auto* notifier = new TvxShellChangeNotifier(nullptr);
    notifier->SetRoot(dir_);
    notifier->SetWatchSubTree(false);
    const TPropInfo* info = GetPropInfo(notifier, "OnChange");
    ASSERT_NE(nullptr, info);
    Calls calls;
    SetMethodProp(notifier, info, TThreadMethod(&calls, &Calls::Changed).Raw());
    EXPECT_TRUE(GetMethodProp(notifier, info) == TThreadMethod(&calls, &Calls::Changed).Raw());
    ASSERT_NE(notifier->Thread(), nullptr);
    ASSERT_TRUE(driver::PumpUntil([&] { return notifier->Thread()->Watching(); }));
    ASSERT_TRUE(CreateDir(Path("Опубликованная")));
    EXPECT_TRUE(driver::PumpUntil([&] { return calls.count > 0; }));
    notifier->Free();
}

// The watched folder itself removed: no changes come of a folder that is
// gone, and the worker takes a folder it can watch when told of one.
TEST_F(ShellNotifierTest, AWatchedFolderRemovedStopsTheChangesAndANewRootIsWatched)
{
    auto* notifier = new TvxShellChangeNotifier(nullptr);
    notifier->SetRoot(Path("Вложенная"));
    Calls calls;
    notifier->SetOnChange(TThreadMethod(&calls, &Calls::Changed));
    ASSERT_TRUE(driver::PumpUntil([&] { return notifier->Thread()->Watching(); }));
    ASSERT_TRUE(RemoveDir(Path("Вложенная")));
    const int afterRemoval = calls.count;
    Pump(500);
    EXPECT_EQ(afterRemoval, calls.count) << "no changes of a folder that is gone";
    notifier->SetRoot(dir_);
    // The worker takes the new root in its own time, and a change made
    // before it watches goes unheard: folders are made until one is heard.
    int made = 0;
    DWORD last = 0;
    EXPECT_TRUE(driver::PumpUntil([&] {
        if (calls.count > afterRemoval)
            return true;
        if (GetTickCount() - last > 200) {
            last = GetTickCount();
            CreateDir(Path("Новая" + IntToStr(++made)));
        }
        return false;
    })) << "the new root is watched";
    notifier->Free();
}
