// The window wrapper base on real system controls: wrapping and letting go
// in the right order, the window property, windows destroyed while
// wrapped, a chain changed behind the wrapper's back, and the link routines
// of skinned controls with and without a skin manager.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/HighAddress.h"
#include "tests/skin/engine/SkinMaker.h"
#include "SubclassFixtures.h"

namespace {

// What reached the window's own procedure, below every wrapper.
std::vector<UINT> seen;
// The edit's system procedure, stored by SetUp when Recording takes its place. Recording cannot
// forward anything before that.
WNDPROC editProc = nullptr;
// Notes the message before passing it on, so even the window's last message is on record. The list
// is global because a window procedure has no place for a test's own pointer.
LRESULT CALLBACK Recording(HWND wnd, UINT msg, WPARAM w, LPARAM l)
{
    seen.push_back(msg);
    return CallWindowProcA(editProc, wnd, msg, w, l);
}

// Someone else who subclasses the window after the wrapper.
WNDPROC beforeLater = nullptr;
int laterCalls = 0;
// Stands above the wrapper and hands on to whatever beforeLater holds. A test must fill
// beforeLater when it installs this.
LRESULT CALLBACK Later(HWND wnd, UINT msg, WPARAM w, LPARAM l)
{
    ++laterCalls;
    return CallWindowProcA(beforeLater, wnd, msg, w, l);
}

// Read with the ANSI call because the procedures are set with ANSI calls. The wide one may return
// a conversion handle instead of the address, and the comparisons would fail.
LONG_PTR ProcOf(HWND wnd) { return GetWindowLongPtrA(wnd, GWLP_WNDPROC); }

// Asks with WM_GETTEXT through the whole chain, so a right answer also shows that the chain still
// works. Text beyond 255 characters is cut.
String TextOf(HWND wnd)
{
    char text[256] = {};
    GetWindowTextA(wnd, text, sizeof text);
    return text;
}

// Fails on one private message alone. The rest goes to the base, so wrapping and unlinking work as
// usual.
struct Throwing : TvxMainWnd {
    XMLT_CLASS(Throwing, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
    void HandleMessage(TMessage& m) override
    {
        if (m.Msg == WM_USER + 7)
            throw EConvertError("обёртка упала");
        TvxMainWnd::HandleMessage(m);
    }
};

// Gives each test a fresh edit whose chain is Recording, then the system's procedure. A wrapper is
// put in front of these, so the record shows just what it let through.
class WrapperBase : public testing::Test {
protected:
    void SetUp() override
    {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "начало", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24,
                               parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        // Installed before a test wraps the edit, which puts it below the wrapper. The messages of
        // the edit's creation have passed by then and are not recorded.
        editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording)));
        seen.clear();
        laterCalls = 0;
    }
    void TearDown() override
    {
        // Takes the edit along if a test has not destroyed it already.
        if (IsWindow(parent))
            DestroyWindow(parent);
    }
    // The caller has to let the wrapper go, by an unlink routine or by Free. Neither skin data nor
    // a manager is given.
    TvxMainWnd* Wrap() { return New<TvxMainWnd>(edit, nullptr, nullptr, "EDIT", false); }
    bool Saw(UINT msg) const { return std::find(seen.begin(), seen.end(), msg) != seen.end(); }

    HWND parent = nullptr;
    HWND edit = nullptr;
};

} // namespace

TEST_F(WrapperBase, WrapsFindsAndGivesTheWindowBack)
{
    // This is the address of Recording, not the system's procedure, because SetUp has already
    // replaced that one.
    const LONG_PTR own = ProcOf(edit);
    TvxMainWnd* w = Wrap();
    EXPECT_EQ(w, GetWrapper(edit)) << "found through the window property";
    EXPECT_NE(own, ProcOf(edit)) << "the wrapper stands in front of the window";
    EXPECT_EQ("начало", w->WindowText);
    EXPECT_TRUE(w->OwnsSkinData) << "no skin data given: a private one";
    EXPECT_EQ("EDIT", w->SkinData->SkinSection());

    SetWindowTextA(edit, "дальше");
    EXPECT_EQ("дальше", TextOf(edit)) << "what the wrapper does not handle reaches the window";
    EXPECT_EQ("дальше", w->WindowText) << "the text is read again after WM_SETTEXT";

    seen.clear();
    // This message serves as a probe in several tests: a working wrapper swallows it, so finding
    // it in the record means that no wrapper is acting on the window.
    SendMessageA(edit, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_FALSE(Saw(WM_UPDATEUISTATE)) << "swallowed while wrapped";

    // With true as the second argument the wrapper is freed and the variable set to null. With
    // false it is asked to let go but stays allocated.
    UnlinkMainWnd(edit, true, false, w);
    EXPECT_EQ(nullptr, w);
    EXPECT_EQ(nullptr, GetWrapper(edit));
    EXPECT_EQ(own, ProcOf(edit)) << "the window's own procedure is back";
    seen.clear();
    SendMessageA(edit, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_TRUE(Saw(WM_UPDATEUISTATE));
}

TEST_F(WrapperBase, TwoWrappersGoInReverseOrder)
{
    const LONG_PTR own = ProcOf(edit);
    TvxMainWnd* first = Wrap();
    // Taken between the two wrappings, so it is the first wrapper's procedure and what the window
    // must have again once the second is gone.
    const LONG_PTR firstProc = ProcOf(edit);
    TvxMainWnd* second = Wrap();
    EXPECT_EQ(second, GetWrapper(edit));
    // The newest goes first. Each wrapper can give back just the procedure it found, and the
    // second found the first.
    UnlinkMainWnd(edit, true, false, second);
    EXPECT_EQ(firstProc, ProcOf(edit));
    UnlinkMainWnd(edit, true, false, first);
    EXPECT_EQ(own, ProcOf(edit));
    SetWindowTextA(edit, "снова");
    EXPECT_EQ("снова", TextOf(edit));
}

TEST_F(WrapperBase, AProcedureSetAfterTheWrapperIsNeverTakenAway)
{
    TvxMainWnd* w = Wrap();
    beforeLater = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Later)));

    // The chain is now Later, the wrapper's stub, Recording, the system's procedure. The window's
    // current procedure is not the wrapper's, so putting back the old one would cut Later out of
    // the chain.
    UnlinkMainWnd(edit, false, false, w);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&Later), ProcOf(edit)) << "the later procedure stays the window's";
    EXPECT_FALSE(w->Destroyed) << "the wrapper could not take itself out";

    // Freed all the same: its stub stays in the chain and passes on.
    UnlinkMainWnd(edit, true, false, w);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&Later), ProcOf(edit));
    laterCalls = 0;
    SetWindowTextA(edit, "после");
    EXPECT_EQ("после", TextOf(edit)) << "messages still reach the window through the orphaned stub";
    EXPECT_GT(laterCalls, 0);
    seen.clear();
    SendMessageA(edit, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_TRUE(Saw(WM_UPDATEUISTATE)) << "nothing is swallowed once the wrapper is gone";
    DestroyWindow(edit); // the stub frees itself after WM_NCDESTROY
    EXPECT_TRUE(Saw(WM_NCDESTROY));
}

TEST_F(WrapperBase, AWrapperThatLetGoButStillStandsInTheChainPassesOn)
{
    TvxMainWnd* w = Wrap();
    beforeLater = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Later)));
    // Same chain as in the test before, but this routine marks the wrapper as gone although its
    // stub is still called. The object stays allocated, so the probe below goes through a wrapper
    // that is let go but not freed.
    UnlinkScrollWnd(edit, false, false, w);
    ASSERT_TRUE(w->Destroyed) << "the scroll unlink always counts the wrapper as gone";
    seen.clear();
    SendMessageA(edit, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    SetWindowTextA(edit, "дошло");
    EXPECT_TRUE(Saw(WM_UPDATEUISTATE)) << "a wrapper that let go swallows nothing";
    EXPECT_EQ("дошло", TextOf(edit));
    UnlinkScrollWnd(edit, true, false, w);
    DestroyWindow(edit);
}

TEST_F(WrapperBase, AWindowDestroyedWhileWrappedLetsItsWrapperGo)
{
    TvxMainWnd* w = Wrap();
    // The system sends WM_DESTROY and then WM_NCDESTROY. The wrapper steps out during the first,
    // and both must still arrive below it.
    DestroyWindow(edit);
    EXPECT_TRUE(Saw(WM_DESTROY)) << "WM_DESTROY reached the window";
    EXPECT_TRUE(Saw(WM_NCDESTROY));
    EXPECT_TRUE(w->Destroyed) << "the wrapper let go on WM_DESTROY";
    EXPECT_EQ(nullptr, w->Subclass);
    // The window's end does not free the object, which is why its fields can be read above. With
    // the window gone there is nothing left to unlink.
    w->Free();
}

TEST_F(WrapperBase, DestroyWithNothingBeforeTheWrapperDoesNotComeBackToIt)
{
    TvxMainWnd* w = Wrap();
    // A wrapper that lost what was before it: answering WM_DESTROY by
    // sending it to the window again would land in the wrapper forever.
    const auto saved = w->SavedWndProc;
    w->SavedWndProc = nullptr;
    // Sending the message does not destroy the window, so the edit is still there for the unlink
    // below. An endless return into the wrapper would show as a stack overflow, not as a wrong
    // result.
    EXPECT_EQ(0, SendMessageA(edit, WM_DESTROY, 0, 0));
    // Put back before the unlink, so the wrapper is whole again when it lets go of a live window.
    w->SavedWndProc = saved;
    UnlinkMainWnd(edit, true, false, w);
}

TEST_F(WrapperBase, AnExceptionNeverLeavesTheWindowProcedure)
{
    // Set up before the message is sent, as it collects what is reported in place of the
    // exception.
    driver::ExceptionJournal journal;
    TvxMainWnd* w = New<Throwing>(edit, nullptr, nullptr, "EDIT", false);
    // The system calls window procedures, and a C++ exception must not unwind through its frames.
    // The wrapper has to catch it and report it instead.
    EXPECT_NO_THROW(SendMessageA(edit, WM_USER + 7, 0, 0));
    EXPECT_EQ(std::vector<String>{"обёртка упала"}, journal.messages);
    UnlinkMainWnd(edit, true, false, w);
}

namespace {

// Wrapper and skin data placed above 4 GiB: what travels through the window
// property and the skin message must keep all 64 bits.
class THighWrapper : public TvxMainWnd, public THighPlaced {
    XMLT_CLASS(THighWrapper, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
};
class THighSkinData : public TsCommonData, public THighPlaced {
    XMLT_CLASS(THighSkinData, TsCommonData)
    using TsCommonData::TsCommonData;
};

} // namespace

TEST_F(WrapperBase, ObjectsAboveFourGiBTravelThroughThePropertyAndTheSkinMessage)
{
    DemoManager demo;
    auto* data = new THighSkinData(nullptr, true);
    data->SetSkinSection("EDIT");
    data->UpdateIndexes();
    // Guards the test's meaning: an address below 4 GiB would survive being cut to 32 bits, and
    // the checks would pass without proving anything.
    ASSERT_TRUE(IsAboveFourGiB(data));
    TvxMainWnd* w = New<THighWrapper>(edit, data, nullptr, "EDIT", false);
    ASSERT_TRUE(IsAboveFourGiB(w));
    EXPECT_EQ(w, GetWrapper(edit));
    // The address comes back as the message's result. Cut to 32 bits, 0x123456780 would return as
    // 0x23456780 and not compare equal.
    EXPECT_EQ(reinterpret_cast<LRESULT>(data),
              SendMessageA(edit, SkinCommandMessage, SkinCommandWParam(SKC_GETSKINDATA), 0));
    EXPECT_EQ(1, SendMessageA(edit, SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0));
    // The skin data came from the test, so the test deletes it, and not before the wrapper that
    // refers to it is gone.
    UnlinkMainWnd(edit, true, false, w);
    delete data;
}

TEST_F(WrapperBase, WithoutAnActiveManagerSkinCommandsPassOn)
{
    DemoManager demo;
    TvxMainWnd* w = Wrap();
    demo.manager->SetActiveFlag(false);
    seen.clear();
    // The zero is the edit's own answer to a message it does not know. With an active manager the
    // wrapper answers 1, as in the test above.
    EXPECT_EQ(0, SendMessageA(edit, SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0));
    EXPECT_TRUE(Saw(SkinCommandMessage)) << "passed on unchanged";
    UnlinkMainWnd(edit, true, false, w);
}

namespace {

// The form is not shown, so the list box has no window handle at the start. The first two tests
// need that to tell whether linking creates one.
class LinkFromControl : public WrappedControlTest<TListBox> {
    bool ShowForm() const override { return false; }
};

} // namespace

TEST_F(LinkFromControl, WithoutAManagerNoWrapperIsMadeAndTheWindowExists)
{
    ASSERT_FALSE(control->HandleAllocated());
    // Even without a manager the call has a lasting effect: it creates the control's window.
    LinkScrollWnd(data, wrapper);
    EXPECT_EQ(nullptr, wrapper);
    EXPECT_TRUE(control->HandleAllocated()) << "the flat scroll bars need the window";
    EXPECT_EQ(nullptr, GetWrapper(control->Handle()));
}

TEST_F(LinkFromControl, NothingWhileTheControlIsLoading)
{
    control->SetLoading(true);
    LinkScrollWnd(data, wrapper);
    EXPECT_FALSE(control->HandleAllocated());
    // Cleared again so that the fixture takes down a control in its normal state.
    control->SetLoading(false);
}

TEST_F(LinkFromControl, LinkKeepsReplacesAndFreesTheWrapper)
{
    DemoManager demo;
    data->UpdateIndexes();
    // A precondition: without a skin the first link would make no wrapper and the rest would have
    // nothing to test.
    ASSERT_TRUE(data->IsSkinned());
    // Kept for comparison. Each time the wrapper lets go, the control must have this very method
    // back.
    const TWndMethod own = control->WindowProc();

    LinkScrollWnd(data, wrapper);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, GetWrapper(control->Handle()));
    EXPECT_FALSE(control->WindowProc().Raw() == own.Raw()) << "the control's WindowProc goes through the wrapper";
    EXPECT_TRUE(control->ControlStyle().Contains(csOpaque));
    EXPECT_EQ(data, wrapper->SkinData);
    EXPECT_FALSE(wrapper->OwnsSkinData);

    TvxMainWnd* first = wrapper;
    LinkScrollWnd(data, wrapper);
    EXPECT_EQ(first, wrapper) << "a second link keeps the wrapper";

    // Lets go without freeing, so the variable still points to an object marked as destroyed. The
    // next link must notice the mark and not take the pointer for a working wrapper.
    UnlinkScrollWnd(control->Handle(), false, false, wrapper);
    EXPECT_TRUE(wrapper->Destroyed);
    EXPECT_TRUE(control->WindowProc().Raw() == own.Raw()) << "the WindowProc is back after letting go";
    LinkScrollWnd(data, wrapper);
    EXPECT_FALSE(wrapper->Destroyed) << "a wrapper that let go is replaced";
    EXPECT_EQ(wrapper, GetWrapper(control->Handle()));

    control->Items()->Add("строка");
    EXPECT_EQ(1, SendMessageA(control->Handle(), LB_GETCOUNT, 0, 0)) << "the list box works through the wrapper";

    // Linking doubles as unlinking: it looks at the skin state anew each time and, finding none,
    // frees the wrapper it is handed.
    DefaultManager = nullptr; // no longer skinned
    LinkScrollWnd(data, wrapper);
    EXPECT_EQ(nullptr, wrapper) << "freed when the control is no longer skinned";
    EXPECT_TRUE(control->WindowProc().Raw() == own.Raw());
    EXPECT_FALSE(control->ControlStyle().Contains(csOpaque)) << "the control's style is given back";
    EXPECT_EQ(nullptr, GetWrapper(control->Handle()));
}

TEST_F(LinkFromControl, AWindowProcSetAfterTheWrapperStaysAndSurvivesIt)
{
    DemoManager demo;
    data->UpdateIndexes();
    const TWndMethod own = control->WindowProc();
    LinkScrollWnd(data, wrapper);
    ASSERT_NE(nullptr, wrapper);
    // Another hook in front of the wrapper, as a later handler would put it.
    struct Hook {
        TWndMethod saved;
        int calls = 0;
        void Proc(TMessage& m) { ++calls; saved(m); }
    } hook;
    // Saved before the hook is installed, since the hook calls it for each message. It leads to
    // the wrapper's link, not straight to the control.
    hook.saved = control->WindowProc();
    control->SetWindowProc(TWndMethod(&hook, &Hook::Proc));

    TvxMainWnd* w = wrapper;
    // Cleared because the object is freed directly here, and the fixture must not be left with a
    // pointer to it.
    wrapper = nullptr;
    w->Free();
    EXPECT_TRUE(control->WindowProc().Raw() == TWndMethod(&hook, &Hook::Proc).Raw()) << "the later hook stays";
    control->Items()->Add("после");
    EXPECT_EQ(1, SendMessageA(control->Handle(), LB_GETCOUNT, 0, 0)) << "and reaches the control through the link";
    EXPECT_GT(hook.calls, 0);

    // The later hook goes: the link that stood for the wrapper takes itself
    // out at the next message, and the control's own procedure is back.
    control->SetWindowProc(hook.saved);
    // This message still passes through the leftover link, which must answer it correctly and then
    // be gone. The hook is a local object, so it had to be out of the chain before the test ends.
    EXPECT_EQ(1, SendMessageA(control->Handle(), LB_GETCOUNT, 0, 0));
    EXPECT_TRUE(control->WindowProc().Raw() == own.Raw()) << "the orphaned link is left in the chain";
}
