/*
 * Checks that scope owners give back what they hold when the scope ends: an exit action, an owned
 * object, GDI, file and search handles, COM references and a thread's COM set-up. The tests mostly
 * put the owner in an inner block and, after its closing brace, ask a counter or Windows itself
 * whether the resource is gone. Moved, released and dismissed owners are tried too, as they must
 * leave the resource alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinHandles.h"

namespace {

std::vector<const char*> steps;

class TTracked : public TObject {
    XMLT_CLASS(TTracked, TObject)
public:
    void AfterConstruction() override { steps.push_back("after construction"); }
    void BeforeDestruction() override { steps.push_back("before destruction"); }
};

} // namespace

TEST(ScopeExit, RunsOnEveryExitUnlessDismissed)
{
    int runs = 0;
    { TScopeExit guard([&] { ++runs; }); }
    EXPECT_EQ(1, runs) << "normal exit";
    EXPECT_THROW(
        {
            TScopeExit guard([&] { ++runs; });
            throw std::runtime_error("x");
        },
        std::runtime_error);
    EXPECT_EQ(2, runs) << "exit by exception";
    {
        // Dismiss drops the action, so the count stays at the 2 reached by the normal exit and the
        // throw.
        TScopeExit guard([&] { ++runs; });
        guard.Dismiss();
    }
    EXPECT_EQ(2, runs) << "dismissed";
}

// An action that raises on a normal exit raises to the caller, as the same
// call written at the end of the scope would; while an earlier error
// unwinds, the earlier one is the error that arrives.
TEST(ScopeExit, ErrorsOfTheActionAndTheFirstErrorWins)
{
    // A destructor is noexcept unless declared otherwise, and a throw out of such a one ends the
    // program, so the guard's must be declared able to throw for this error to arrive.
    auto normal = [] { TScopeExit guard([] { throw std::runtime_error("cleanup"); }); };
    try {
        normal();
        ADD_FAILURE() << "the action's error was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("cleanup", e.what());
    }
    // A second exception that leaves a destructor during unwinding calls std::terminate, so the
    // guard has to swallow its action's error here.
    auto unwinding = [] {
        TScopeExit guard([] { throw std::runtime_error("cleanup"); });
        throw std::logic_error("work");
    };
    EXPECT_THROW(unwinding(), std::logic_error);
}

TEST(OwnedObject, RunsBothLifeCycleSteps)
{
    steps.clear();
    {
        TOwned<TTracked> owned = MakeOwned<TTracked>();
        ASSERT_EQ(1u, steps.size());
    }
    EXPECT_EQ((std::vector<const char*>{"after construction", "before destruction"}), steps);
}

TEST(WinHandles, GdiObjectsAndSelectionsAreGivenBack)
{
    TMemoryDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    HGDIOBJ stock = GetCurrentObject(dc.Get(), OBJ_PEN);
    HPEN raw = nullptr;
    {
        TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
        raw = pen.Get();
        {
            // Declared after the pen, so it is undone first: Windows does not delete a pen still
            // selected into a device context.
            TSelectObject select(dc.Get(), pen.Get());
            EXPECT_EQ(HGDIOBJ(raw), GetCurrentObject(dc.Get(), OBJ_PEN));
        }
        EXPECT_EQ(stock, GetCurrentObject(dc.Get(), OBJ_PEN)) << "the old pen is selected back";
        EXPECT_EQ(DWORD(OBJ_PEN), GetObjectType(raw));
    }
    EXPECT_EQ(0u, GetObjectType(raw)) << "the pen is deleted";
    TGdiObject<HPEN> released(CreatePen(PS_SOLID, 1, 0));
    // Release hands the handle over without deleting it, which leaves DeleteObject to the test.
    HPEN kept = released.Release();
    EXPECT_FALSE(released);
    EXPECT_EQ(DWORD(OBJ_PEN), GetObjectType(kept));
    DeleteObject(kept);
}

TEST(WinHandles, FindAndFileHandlesClose)
{
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    const String path = String(folder) + "xmlt-handles-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    {
        TFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        TFileHandle second(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // CreateFileA reports failure as INVALID_HANDLE_VALUE, which is not null, so the owner's
        // test must count that value as empty.
        EXPECT_FALSE(second) << "shared with nobody while open";
    }
    TFileHandle reopened(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reopened) << "closed when its owner went";
    reopened.Reset();
    WIN32_FIND_DATAA data{};
    {
        TFindHandle find(FindFirstFileA(path.c_str(), &data));
        ASSERT_TRUE(find);
        EXPECT_STREQ(data.cFileName, path.substr(path.rfind('\\') + 1).c_str());
    }
    TFindHandle none(FindFirstFileA((path + ".missing").c_str(), &data));
    EXPECT_FALSE(none);
    DeleteFileA(path.c_str());
}

namespace {

// The smallest COM object: counts its references.
struct TCounted : IUnknown {
    // Starts at 1 for the creator's reference. Release only counts and never deletes, since the
    // object lives on the stack and is read after its last release.
    ULONG count = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
};

} // namespace

TEST(WinHandles, ComPointerCountsItsReferences)
{
    TCounted object;
    {
        TComPtr<IUnknown> first(&object); // takes the reference the object came with
        {
            TComPtr<IUnknown> copy = first;
            EXPECT_EQ(2u, object.count);
        }
        EXPECT_EQ(1u, object.count);
        TComPtr<IUnknown> moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(1u, object.count);
    }
    EXPECT_EQ(0u, object.count);
}

// COM is set up on the thread for the scope's life and let go after it; a
// thread that already has COM in the other model keeps it.
TEST(WinHandles, ComScopeSetsUpComForItsLife)
{
    HRESULT inside = E_FAIL, after = E_FAIL, otherModel = E_FAIL;
    // COM's model is set per thread, so a thread of its own keeps the test runner's thread as it
    // was.
    std::thread([&] {
        {
            TComScope com;
            inside = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // only counted again
            CoUninitialize();
        }
        after = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // new again
        CoUninitialize();
        // Puts the thread in the multithreaded model. The scope's own set-up then fails and must
        // not be paired with CoUninitialize, or the last call would give S_OK instead of
        // RPC_E_CHANGED_MODE.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            TComScope com;
        }
        otherModel = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(S_FALSE, inside);
    EXPECT_EQ(S_OK, after);
    EXPECT_EQ(RPC_E_CHANGED_MODE, otherModel) << "the scope let go of COM it had not set up";
}
