/*
 * Drives the class library's controls against real windows and checks that a control and its
 * window agree on text, state, place and messages. The fixture makes one form for a test and frees
 * it afterwards; controls are made with that form as owner and usually as parent. Tests change a
 * control through its methods, then ask the window with Win32 calls, or do the reverse. Messages
 * are watched by a hook set in front of a control's WindowProc, or by an edit class that writes
 * down what reaches it. Hooks have to come off in the reverse of the order they went on, while the
 * control still lives.
 */
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "classlib/graphics/GraphicsObjects.h"
#include "Driver.h"

namespace {

// Gives the tests a form class of their own, so that the window class name can be checked too: it
// has to be "TForm1".
class TForm1 : public TForm {
    XMLT_CLASS(TForm1, TForm)
    explicit TForm1(TComponent* owner) : TForm(owner) {}
};

// Puts itself in front of a control's WindowProc and records what passes.
struct Hook {
    // Installs itself at once, so a Hook must stay at a fixed address while it is in place: the
    // control holds a method pointer bound to this object.
    Hook(TControl* control, std::vector<String>& log, String name) : control(control), log(log), name(std::move(name))
    {
        // The old procedure has to be read before it is replaced, or Handle would end up calling
        // itself.
        saved = control->WindowProc();
        control->SetWindowProc(TWndMethod(this, &Hook::Handle));
    }
    // Puts back what was there when this hook was made, whatever has been set since. With two
    // hooks, the later one must be restored first. Call it before the hook goes out of scope, as
    // the control outlives the local hook and would call into a dead object.
    void Restore() { control->SetWindowProc(saved); }
    void Handle(TMessage& m)
    {
        messages.push_back(m.Msg);
        // Only the tests' own message 0x7FFF writes the name to the log, so the log shows the
        // order of the hooks without the noise of ordinary window messages.
        if (m.Msg == 0x7FFF)
            log.push_back(name);
        // Passes the message on after recording it. Thus the hook set last is logged first, and
        // the control still does its normal work.
        saved(m);
    }

    TControl* control;
    // Held by reference so that several hooks write to one log; the vector has to be declared
    // before the hooks that use it.
    std::vector<String>& log;
    String name;
    TWndMethod saved;
    // Numbers of the messages seen, repeats included and in order of arrival; tests search, count
    // or clear it directly.
    std::vector<Cardinal> messages;
};

// Gives a test a fresh form that has no window yet. A window comes with the first call that needs
// one, which lets the tests compare behaviour before and after.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm1>(Application);
        // A known place on the screen; the screen point test relies on the top being 100.
        form->SetBounds(100, 100, 400, 300);
    }
    void TearDown() override { form->Free(); }

    TForm1* form = nullptr;
};

// A window procedure gets no context of its own, so the procedure it replaced is kept in a global.
WNDPROC keptProc = nullptr;
// Takes a window over and keeps its end to itself.
LRESULT CALLBACK SwallowEnd(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // WM_NCDESTROY is the last message a window receives. Answering it here keeps it from the
    // control's procedure, which therefore cannot drop its link to the window by itself.
    if (msg == WM_NCDESTROY)
        return DefWindowProcA(wnd, msg, wParam, lParam);
    return CallWindowProcA(keptProc, wnd, msg, wParam, lParam);
}

// A window that ends without its control hearing of it (a foreign
// procedure kept the news) no longer leads to the control.
TEST_F(ControlsTest, AWindowGoneBehindItsControlsBackLeadsNowhere)
{
    auto* button = new TButton(form);
    button->SetParent(form);
    form->Show();
    HWND wnd = button->Handle();
    ASSERT_EQ(FindControl(wnd), button);
    // Taken over only after Handle() has made the window, so what is kept is the procedure the
    // control's window was running with.
    keptProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SwallowEnd)));
    ASSERT_TRUE(DestroyWindow(wnd));
    // The control was never told of the end, so the lookup itself has to notice that the window is
    // gone.
    EXPECT_EQ(FindControl(wnd), nullptr);
    EXPECT_EQ(FindControl(form->Handle()), form) << "the others still lead to theirs";
}

TEST_F(ControlsTest, HandleIsMadeOnDemandAndRecreatedWithItsState)
{
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetText("Привет");
    // Setting the parent and the text must not make a window; both are only stored until Handle()
    // asks for one.
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(edit->HandleAllocated());

    HWND wnd = edit->Handle();
    ASSERT_TRUE(IsWindow(wnd));
    EXPECT_TRUE(form->HandleAllocated()) << "the parent's window comes first";
    EXPECT_EQ(driver::WindowClass(wnd), "TEdit");
    EXPECT_EQ(driver::WindowClass(form->Handle()), "TForm1");
    EXPECT_EQ(GetParent(wnd), form->Handle());
    EXPECT_EQ(driver::WindowText(wnd), "Привет");
    EXPECT_EQ(FindControl(wnd), edit);

    // Goes to the window directly, past the control's SetText, so the new text exists only there.
    // RecreateWnd has to fetch it before the old window is destroyed.
    SetWindowTextA(wnd, "изменено");
    edit->RecreateWnd();
    // The system may hand out an old handle value again, so the test does not insist that the
    // number is dead, only that it no longer leads to this edit.
    EXPECT_FALSE(IsWindow(wnd) && FindControl(wnd) == edit);
    EXPECT_TRUE(IsWindow(edit->Handle()));
    EXPECT_EQ(edit->Text(), "изменено") << "the text typed into the old window survives";
}

// Shows how many characters the control keeps beside its window.
class TTextProbeMemo : public TMemo {
    XMLT_CLASS(TTextProbeMemo, TMemo)
public:
    explicit TTextProbeMemo(TComponent* owner) : TMemo(owner) {}
    // A short string sits inside the string object itself, and a capacity of up to 15 is taken as
    // no copy kept. A short text would thus count as 0 even when stored, which is why the sizes
    // are compared on long texts only.
    std::size_t OwnCopy() const { return text_.capacity() > 15 ? text_.size() : 0; }
};

TEST_F(ControlsTest, TextIsHeldOnceByTheWindowOrByTheControl)
{
    auto* memo = new TTextProbeMemo(form);
    memo->SetParent(form);
    // Builds numbered lines, each ended by CR LF, so a text that is cut short or mixed up does not
    // compare equal.
    const auto lines = [](int count, const String& word) {
        String text;
        for (int i = 0; i < count; ++i)
            text += word + IntToStr(i) + "\r\n";
        return text;
    };
    const String before = lines(100, "до ");
    memo->SetText(before);
    EXPECT_EQ(memo->OwnCopy(), before.size()) << "without a window the control keeps the text";

    HWND wnd = nullptr;
    ASSERT_NO_THROW(wnd = memo->Handle());
    EXPECT_EQ(driver::WindowText(wnd), before);
    EXPECT_EQ(memo->OwnCopy(), 0u) << "the new window took the text";

    // 3000 lines of 7 letters and blank, 1 to 4 digits and 2 characters of line end make 27,000 +
    // 10,890 = 37,890 characters, more than the 32,767 an edit window allows at first.
    const String long_ = lines(3000, "строка ");
    memo->SetText(long_);
    EXPECT_EQ(memo->OwnCopy(), 0u) << "the text set into the window is not kept again";
    // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
    EXPECT_TRUE(memo->Text() == long_);

    ASSERT_NO_THROW(memo->SetScrollBars(ssBoth)); // a new window
    EXPECT_TRUE(memo->Text() == long_) << "a new window takes all of a text longer than its first limit, not "
                                       << memo->Text().size() << " of " << long_.size() << " characters";

    // A window destroyed with its parent's, around the controls, gives its
    // text back all the same, typed-in text included.
    SetWindowTextA(memo->Handle(), "набрано");
    // Destroying the form's window takes the memo's child window with it, without a call to the
    // memo. The memo has to save its text on the messages it gets while its window goes down.
    DestroyWindow(form->Handle());
    EXPECT_FALSE(memo->HandleAllocated());
    EXPECT_EQ(memo->Text(), "набрано");
    // Asking the memo for a handle makes the form's window again first, then the memo's, which is
    // filled from the saved text.
    EXPECT_EQ(driver::WindowText(memo->Handle()), "набрано");
}

TEST_F(ControlsTest, ControlWithoutParentWindowCannotMakeOne)
{
    // No owner and no parent: a button's window is a child window, so with no parent window to put
    // it in, Handle() must throw rather than return null.
    TButton button(nullptr);
    EXPECT_THROW(button.Handle(), EInvalidOperation);
}

TEST_F(ControlsTest, WindowProcHooksChainAndRestore)
{
    auto* button = new TButton(form);
    button->SetParent(form);
    TWndMethod original = button->WindowProc();
    // Two TWndMethod values are equal when they name the same object and the same method.
    // Untouched, a control's WindowProc is its own WndProc.
    EXPECT_TRUE(original == TWndMethod(static_cast<TControl*>(button), &TControl::WndProc));

    std::vector<String> log;
    Hook first(button, log, "first");
    // Saves the first hook's handler as its next step, which makes the chain second, first, then
    // the button.
    Hook second(button, log, "second");
    EXPECT_TRUE(button->WindowProc() == TWndMethod(&second, &Hook::Handle));
    button->Perform(0x7FFF, 0, 0);
    EXPECT_EQ(log, (std::vector<String>{"second", "first"}));

    // Real window messages go the same way.
    SendMessageA(button->Handle(), WM_USER + 5, 0, 0);
    EXPECT_NE(std::find(first.messages.begin(), first.messages.end(), WM_USER + 5), first.messages.end());

    // The second hook saved the first's handler and the first saved the original. Restored the
    // other way round, the button would end with the first hook still in place.
    second.Restore();
    first.Restore();
    EXPECT_TRUE(button->WindowProc() == original);
    log.clear();
    button->Perform(0x7FFF, 0, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ControlsTest, ButtonClickIsReflectedAsCnCommand)
{
    auto* button = new TButton(form);
    button->SetParent(form);
    int clicks = 0;
    struct Counter {
        int* n;
        void Click(TObject*) { ++*n; }
    } counter{&clicks};
    button->OnClick = TNotifyEvent(&counter, &Counter::Click);
    std::vector<String> log;
    Hook hook(button, log, "hook");

    // BM_CLICK makes the system button send WM_COMMAND to its parent window, not to itself. The
    // click is counted only if the form passes that notice back to the button, as 0xBC00 + 0x0111
    // = 0xBD11.
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(std::find(hook.messages.begin(), hook.messages.end(), 0xBD11u), hook.messages.end())
        << "the parent's WM_COMMAND came back to the button as CN_COMMAND";
    // The hook is a local of this test while the button lives until TearDown; left in place, it
    // would be called after its end.
    hook.Restore();
}

TEST_F(ControlsTest, PropertyChangesSendTheirNotifications)
{
    auto* label = new TLabel(form);
    label->SetParent(form);
    std::vector<String> log;
    // A label has no window of its own, so what the hook sees here are messages the library sends
    // straight to the control's WindowProc.
    Hook hook(label, log, "hook");
    struct Case {
        const char* what;
        std::function<void()> change;
        Cardinal message;
    } cases[] = {
        {"Visible", [&] { label->SetVisible(false); }, 0xB00B},
        {"Enabled", [&] { label->SetEnabled(false); }, 0xB00C},
        {"Color", [&] { label->SetColor(clRed); }, 0xB00D},
        {"Font", [&] { label->Font()->SetSize(14); }, 0xB00E},
        {"Caption", [&] { label->SetCaption("x"); }, 0xB012},
    };
    for (auto& c : cases) {
        // Cleared for each case, so a message left from an earlier change cannot satisfy a later
        // one.
        hook.messages.clear();
        c.change();
        EXPECT_NE(std::find(hook.messages.begin(), hook.messages.end(), c.message), hook.messages.end()) << c.what;
    }
    hook.Restore();
}

// A windowed control hears CM_SHOWINGCHANGED each time its window comes up
// or goes down, the first time it is shown included, and only then.
TEST_F(ControlsTest, ShowingChangesAreToldOnce)
{
    form->Handle();
    auto* panel = new TPanel(form);
    // Hidden before it gets its parent, so that the first step of the table is a real change and
    // not a repeat of the starting state.
    panel->SetVisible(false);
    panel->SetParent(form);
    std::vector<String> log;
    Hook hook(panel, log, "hook");
    const auto told = [&] { return std::count(hook.messages.begin(), hook.messages.end(), CM_SHOWINGCHANGED); };
    const struct {
        bool visible;
        // The running total since the hook was set, not the count for the step: a repeated step
        // keeps the number, a real change adds one.
        long count;
        const char* what;
    } steps[] = {
        {true, 1, "shown the first time"}, {true, 1, "shown again: no change"}, {false, 2, "hidden"},
        {false, 2, "hidden again"},        {true, 3, "shown"},
    };
    for (const auto& s : steps) {
        panel->SetVisible(s.visible);
        EXPECT_EQ(s.count, told()) << s.what;
        // The form itself is never shown here, so the panel's own WS_VISIBLE style is read;
        // IsWindowVisible would also ask about the parents and say no.
        EXPECT_EQ(s.visible, (GetWindowLongPtrA(panel->Handle(), GWL_STYLE) & WS_VISIBLE) != 0) << s.what;
    }
    hook.Restore();
}

TEST_F(ControlsTest, ParentFontAndColorFollowTheParent)
{
    auto* label = new TLabel(form);
    label->SetParent(form);
    form->Font()->SetName("Arial");
    EXPECT_EQ(label->Font()->Name(), "Arial");
    EXPECT_TRUE(label->ParentFont());
    // Giving the label a font of its own also clears ParentFont, so the later change on the form
    // no longer reaches it.
    label->Font()->SetName("Courier New");
    EXPECT_FALSE(label->ParentFont());
    form->Font()->SetName("Tahoma");
    EXPECT_EQ(label->Font()->Name(), "Courier New");

    form->SetColor(clYellow);
    EXPECT_EQ(label->Color(), clYellow) << "a label takes its parent's colour";
}

TEST_F(ControlsTest, AControlIsNeverPutInsideItselfOrItsDescendant)
{
    // Inside itself, a control would make a cycle that every walk of the
    // tree (a parent's font passed on, the children freed) goes round.
    auto* outer = new TGroupBox(form);
    // The name appears in the error text checked below.
    outer->SetName("Outer");
    outer->SetParent(form);
    auto* inner = new TGroupBox(form);
    inner->SetParent(outer);
    auto* innermost = new TGroupBox(form);
    innermost->SetParent(inner);
    const struct {
        TControl* control;
        // The pairs cover the control itself, its child, its grandchild, and a cycle that starts
        // below the top level.
        TWinControl* parent;
    } refused[] = {{outer, outer}, {outer, inner}, {outer, innermost}, {inner, innermost}};
    for (const auto& r : refused) {
        TWinControl* was = r.control->Parent();
        EXPECT_THROW(r.control->SetParent(r.parent), EInvalidOperation);
        // The check has to come before the control is taken out of its old parent, or a refused
        // call would leave it with none.
        EXPECT_EQ(r.control->Parent(), was) << "a refused change leaves the control where it was";
    }
    try {
        outer->SetParent(innermost);
        ADD_FAILURE() << "a cycle was made";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message, "Элемент управления Outer нельзя поместить в него самого или в его потомка");
    }
    // The same rule holds from the other side, when the parent is asked to take the control in.
    EXPECT_THROW(innermost->InsertControl(outer), EInvalidOperation);
    EXPECT_EQ(outer->Parent(), form);
    EXPECT_EQ(innermost->ControlCount(), 0);
    // Forms too: the second stays inside the first.
    TOwned<TForm1> second(TCustomForm::Create<TForm1>(nullptr));
    // Allowed, as the second form is not an ancestor of the first. It makes the next call, the
    // other way round, a cycle.
    second->SetParent(form);
    EXPECT_THROW(form->SetParent(second.get()), EInvalidOperation);
    EXPECT_EQ(form->Parent(), nullptr);
    // Taken out of the form again before the TOwned frees it at the end of the test.
    second->SetParent(nullptr);
}

TEST_F(ControlsTest, AlignAndAnchorsFollowTheClientArea)
{
    // Without a border the client area is the same size as the form, so the expected places follow
    // directly from SetBounds.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 200);
    auto* top = new TEdit(form);
    top->SetParent(form);
    top->SetHeight(30);
    top->SetAlign(alTop);
    auto* client = new TMemo(form);
    client->SetParent(form);
    client->SetAlign(alClient);
    auto* corner = new TButton(form);
    corner->SetParent(form);
    corner->SetBounds(200, 150, 80, 25);
    // Set after the bounds, which fix the distances to keep: 300 - 280 = 20 on the right and 200 -
    // 175 = 25 at the bottom. With neither akLeft nor akTop the button moves and does not stretch.
    corner->SetAnchors(TAnchors{akRight, akBottom});

    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 300, 30));
    // The client control gets what is left once the top one has taken its 30. The button has no
    // alignment, so it takes no room and simply lies over the memo.
    EXPECT_EQ(client->BoundsRect(), Rect(0, 30, 300, 200));

    form->SetBounds(0, 0, 400, 250);
    EXPECT_EQ(top->Width(), 400);
    EXPECT_EQ(client->BoundsRect(), Rect(0, 30, 400, 250));
    // The kept distances give a right edge of 400 - 20 = 380 and a bottom of 250 - 25 = 225; the
    // size stays 80 by 25.
    EXPECT_EQ(corner->BoundsRect(), Rect(300, 200, 380, 225));

    form->Handle(); // the window's own client area gives the same layout
    form->SetBounds(0, 0, 350, 250);
    EXPECT_EQ(client->Width(), 350);
    // 350 - 20 - 80 = 250.
    EXPECT_EQ(corner->Left(), 250);
}

// Right-to-left alignment comes from the parent unless set on the control;
// flipping mirrors the children's places, one level or all.
TEST_F(ControlsTest, FlipChildrenMirrorsPlacesAndAlignment)
{
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 200);
    auto* side = new TMemo(form);
    side->SetParent(form);
    side->SetWidth(40);
    side->SetAlign(alLeft);
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    group->SetBounds(60, 10, 120, 100);
    auto* inner = new TButton(form);
    inner->SetParent(group);
    inner->SetBounds(10, 20, 30, 25);
    auto* top = new TEdit(form);
    top->SetParent(form);
    top->SetAlign(alTop);

    EXPECT_FALSE(inner->UseRightToLeftAlignment());
    form->SetBiDiMode(bdRightToLeft);
    EXPECT_TRUE(inner->UseRightToLeftAlignment());
    // Setting the mode on the button itself also ends its following of the parent, as with fonts.
    inner->SetBiDiMode(bdLeftToRight);
    EXPECT_FALSE(inner->UseRightToLeftAlignment());
    EXPECT_FALSE(inner->ParentBiDiMode());

    // The inner button is mirrored within the group's client width, so this is read rather than
    // assumed to be 120.
    int innerWidth = group->ClientWidth();
    form->FlipChildren(false);
    EXPECT_EQ(side->Align(), alRight);
    // Now aligned right, the memo of width 40 starts at 300 - 40 = 260.
    EXPECT_EQ(side->Left(), 260);
    EXPECT_EQ(group->Left(), 300 - 60 - 120);
    // The anchor is mirrored with the place; left at akLeft, the group would hold to the wrong
    // side at the next resize.
    EXPECT_EQ(group->Anchors(), (TAnchors{akRight, akTop}));
    EXPECT_EQ(top->BoundsRect().Left, 0);
    EXPECT_EQ(top->Width(), 300);
    // False flips only the form's direct children, so a button inside the group stays put.
    EXPECT_EQ(inner->Left(), 10);

    // A second flip brings the direct children back where they began, while the button in the
    // group is now mirrored for the first time.
    form->FlipChildren(true);
    EXPECT_EQ(side->Align(), alLeft);
    EXPECT_EQ(group->Left(), 60);
    EXPECT_EQ(inner->Left(), innerWidth - 10 - 30);
}

TEST_F(ControlsTest, TabMovesFocusInTabOrder)
{
    std::vector<TEdit*> edits;
    for (int i = 0; i < 3; ++i) {
        auto* e = new TEdit(form);
        e->SetName("Edit" + std::to_string(i));
        e->SetParent(form);
        e->SetTop(10 + 30 * i);
        edits.push_back(e);
    }
    // Moving the last edit to place 0 pushes the other two back by one.
    edits[2]->SetTabOrder(0); // order: 2, 0, 1
    edits[0]->SetTabStop(false); // skipped by Tab
    EXPECT_EQ(edits[2]->TabOrder(), 0);
    EXPECT_EQ(edits[0]->TabOrder(), 1);

    form->Show();
    edits[2]->SetFocus();
    // Focus and activation depend on messages being handled, so the test pumps the queue until the
    // state is reached instead of checking at once.
    ASSERT_TRUE(driver::PumpUntil([&] { return edits[2]->Focused(); }));
    EXPECT_EQ(form->ActiveControl(), edits[2]);

    // Posted rather than sent: Tab has to pass through the message loop, like a typed key, to be
    // taken as navigation.
    PostMessageA(edits[2]->Handle(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(driver::PumpUntil([&] { return edits[1]->Focused(); })) << "Tab skips the edit without TabStop";
    // Starts from edits[1], the last in the order; going forward over tab stops only, it must come
    // round to edits[2].
    form->SelectNext(edits[1], true, true);
    EXPECT_TRUE(driver::PumpUntil([&] { return edits[2]->Focused(); })) << "the order wraps around";
    form->Hide();
}

TEST_F(ControlsTest, EditReportsChanges)
{
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    std::vector<String> seen;
    struct Watcher {
        std::vector<String>* seen;
        void Change(TObject* sender) { seen->push_back(static_cast<TEdit*>(sender)->Text()); }
    } watcher{&seen};
    edit->OnChange = TNotifyEvent(&watcher, &Watcher::Change);

    edit->SetText("без окна");
    // Making the window puts the stored text into it, which must not be reported as a change.
    edit->Handle();
    edit->SetText("с окном");
    // The caret goes to the end so that the replaced, empty selection appends the "!".
    edit->SetSelStart(static_cast<int>(edit->Text().size()));
    // Changes the text from the window's side, as typing does, so the event has to come from the
    // window's notice.
    SendMessageA(edit->Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
    // The exact list also rules out a change told twice, once by the control and once by its
    // window.
    EXPECT_EQ(seen, (std::vector<String>{"без окна", "с окном", "с окном!"}));
}

TEST_F(ControlsTest, MemoLinesRoundTrip)
{
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetScrollBars(ssVertical);
    // Read-only stops the user, not the program: the lines are still changed through Lines()
    // below.
    memo->SetReadOnly(true);
    TStrings* lines = memo->Lines();
    lines->Add("первая");
    lines->Add("");
    lines->Add("третья");
    // The memo's text has no break after the last line, while the Text of its lines, checked
    // further down, ends with one.
    EXPECT_EQ(memo->Text(), "первая\r\n\r\nтретья");

    HWND wnd = memo->Handle();
    EXPECT_TRUE(GetWindowLongPtrA(wnd, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(GetWindowLongPtrA(wnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(driver::WindowText(wnd), "первая\r\n\r\nтретья");
    ASSERT_EQ(lines->Count(), 3);
    EXPECT_EQ(lines->Strings(2), "третья");

    lines->Insert(1, "вставка");
    lines->Delete(0);
    // The lines go from (первая, empty, третья) to (первая, вставка, empty, третья) on the insert
    // and to (вставка, empty, третья) on the delete, so index 2 is the last line here.
    lines->SetStrings(2, "последняя");
    EXPECT_EQ(lines->Text(), "вставка\r\n\r\nпоследняя\r\n");

    memo->SetScrollBars(ssBoth); // a new window keeps the lines
    EXPECT_EQ(lines->Count(), 3);
    EXPECT_EQ(lines->Strings(0), "вставка");
    // A lone LF separates lines just as CR LF does, and the break at the end does not start a
    // third, empty line.
    lines->SetText("a\nb\r\n");
    EXPECT_EQ(lines->Count(), 2);
    EXPECT_THROW(lines->Strings(2), EStringListError);
}

namespace {
// A control on the memo base that publishes nothing of its own.
class TBareMemo : public TCustomMemo {
    XMLT_CLASS(TBareMemo, TCustomMemo)
public:
    explicit TBareMemo(TComponent* owner) : TCustomMemo(owner) {}
};
} // namespace

// The memo base does all a memo does; what goes into a form text is what
// the class on it publishes.
TEST_F(ControlsTest, MemoBaseIsAMemoThatPublishesNothing)
{
    auto* bare = new TBareMemo(form);
    auto* memo = new TMemo(form);
    bare->SetName("Bare");
    memo->SetName("Memo");
    // Both are handled through the base class, so the same calls and checks run on the bare memo
    // and on the full one.
    for (TCustomMemo* m : {static_cast<TCustomMemo*>(bare), static_cast<TCustomMemo*>(memo)}) {
        SCOPED_TRACE(m->Name());
        m->SetParent(form);
        m->SetScrollBars(ssVertical);
        m->SetWordWrap(false);
        m->SetReadOnly(true);
        m->Lines()->Add("первая");
        m->Lines()->Add("вторая");
        const auto style = GetWindowLongPtrA(m->Handle(), GWL_STYLE);
        EXPECT_TRUE(style & ES_MULTILINE);
        EXPECT_TRUE(style & WS_VSCROLL);
        EXPECT_TRUE(style & ES_READONLY);
        EXPECT_EQ(driver::WindowText(m->Handle()), "первая\r\nвторая");
        EXPECT_EQ(m->Lines()->Count(), 2);
    }
    const String bareText = ComponentToText(bare);
    const String memoText = ComponentToText(memo);
    // Both memos were given the same three settings, so a line absent from the bare memo's text is
    // absent because the property is not published, not because its value differs.
    for (const char* line : {"ScrollBars = ssVertical", "WordWrap = False", "ReadOnly = True"}) {
        EXPECT_NE(memoText.find(line), String::npos) << line << "\n" << memoText;
        EXPECT_EQ(bareText.find(line), String::npos) << line << "\n" << bareText;
    }
}

// A wide text handed to the memo's window becomes its own buffer: read
// back through the narrow messages as the lines, from the top, unmodified;
// without a window the memory stays the caller's.
TEST_F(ControlsTest, MemoTakesAWideTextAsItsBuffer)
{
    const auto wideText = [](const wchar_t* text) {
        // One more than the length, for the closing zero the edit window needs to find the end of
        // its text.
        const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(WCHAR);
        // An edit window works with a movable memory handle, which it may lock and resize itself;
        // a fixed block or a plain pointer would not do.
        HLOCAL buffer = LocalAlloc(LMEM_MOVEABLE, bytes);
        std::memcpy(LocalLock(buffer), text, bytes);
        LocalUnlock(buffer);
        return buffer;
    };
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetReadOnly(true);
    HLOCAL unused = wideText(L"x");
    // With no window to own it, the memory is refused and the caller has to free it, as the next
    // line does.
    EXPECT_FALSE(memo->TakeWideText(unused));
    LocalFree(unused);

    memo->Lines()->Add("прежняя");
    for (TScrollStyle bars : {ssVertical, ssBoth}) {
        SCOPED_TRACE(static_cast<int>(bars));
        memo->SetScrollBars(bars); // a new window takes it too
        const HWND wnd = memo->Handle();
        HLOCAL buffer = wideText(L"первая\r\n\r\nтретья, последняя");
        // After a true result the buffer belongs to the window and must not be freed here.
        ASSERT_TRUE(memo->TakeWideText(buffer));
        // The very same handle comes back, which shows the text was taken over and not copied.
        EXPECT_EQ(reinterpret_cast<HLOCAL>(SendMessageA(wnd, EM_GETHANDLE, 0, 0)), buffer);
        EXPECT_EQ(driver::WindowText(wnd), "первая\r\n\r\nтретья, последняя");
        ASSERT_EQ(memo->Lines()->Count(), 3);
        EXPECT_EQ(memo->Lines()->Strings(2), "третья, последняя");
        // Start from 1 so that the zeros expected below must have been written by the window.
        DWORD start = 1, end = 1;
        SendMessageA(wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 0u);
        EXPECT_FALSE(memo->Modified());
    }
    // An ordinary edit of a line still works on the text that was taken over.
    memo->Lines()->SetStrings(0, "новая");
    EXPECT_EQ(memo->Text(), "новая\r\n\r\nтретья, последняя");
}

// What the window took is read back in parts from its own buffer, until
// its text is set anew or the window is made again.
TEST_F(ControlsTest, MemoReadsBackTheWideTextItTook)
{
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetReadOnly(true);
    String part = "unchanged";
    EXPECT_FALSE(memo->ReadWideText(0, 0, part)) << "no window";
    const wchar_t text[] = L"первая\r\n\r\nтретья, последняя";
    // An ASSERT macro returns from the function it stands in, so this lambda must return nothing.
    const auto take = [&] {
        HLOCAL buffer = LocalAlloc(LMEM_MOVEABLE, sizeof(text));
        std::memcpy(LocalLock(buffer), text, sizeof(text));
        LocalUnlock(buffer);
        ASSERT_TRUE(memo->TakeWideText(buffer));
    };
    memo->HandleNeeded();
    // A window alone is not enough: only a text handed over by TakeWideText can be read this way.
    EXPECT_FALSE(memo->ReadWideText(0, 0, part)) << "nothing taken yet";
    take();
    // The array size counts the closing zero: 6 + 4 + 17 = 27 characters are left, and "третья"
    // starts at 6 + 4 = 10.
    const std::size_t length = std::size(text) - 1;
    const struct {
        // Start and length count wide characters. A range may end exactly at the text's end, so 27
        // with length 0 is read as empty, while 24 + 4 = 28 runs past it and a start of 28 is
        // refused even with length 0.
        std::size_t start, length;
        bool read;
        const char* part;
    } cases[] = {
        {10, 6, true, "третья"},        {0, length, true, "первая\r\n\r\nтретья, последняя"},
        {length, 0, true, ""},           {length - 3, 3, true, "няя"},
        {length - 3, 4, false, "-"},     {length + 1, 0, false, "-"},
    };
    for (const auto& c : cases) {
        // A marker, to show that a refused read leaves the caller's string as it was.
        part = "-";
        EXPECT_EQ(memo->ReadWideText(c.start, c.length, part), c.read) << c.start << "+" << c.length;
        EXPECT_EQ(part, c.part) << c.start << "+" << c.length;
    }
    memo->SetText("другая");
    EXPECT_FALSE(memo->ReadWideText(0, 1, part)) << "text set anew";
    // Taken again first, so that the refusal after the next line is due to the new window and not
    // to the earlier SetText.
    take();
    memo->SetScrollBars(ssBoth);
    EXPECT_FALSE(memo->ReadWideText(0, 1, part)) << "window made again";
}

TEST_F(ControlsTest, CheckBoxAndRadioButtonsKeepTheirState)
{
    auto* check = new TCheckBox(form);
    check->SetParent(form);
    check->SetAllowGrayed(true);
    int clicks = 0;
    struct Counter {
        int* n;
        void Click(TObject*) { ++*n; }
    } counter{&clicks};
    check->OnClick = TNotifyEvent(&counter, &Counter::Click);

    // Setting the state from code raises OnClick too, and here before there is a window: it is the
    // first of the three clicks counted below.
    check->SetChecked(true);
    EXPECT_EQ(SendMessageA(check->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(check->Handle(), BM_CLICK, 0, 0); // checked -> unchecked
    SendMessageA(check->Handle(), BM_CLICK, 0, 0); // unchecked -> grayed
    EXPECT_EQ(check->State(), cbGrayed);
    EXPECT_EQ(clicks, 3);
    check->RecreateWnd();
    // A new window starts unchecked, so the grayed state must have been put into it from the
    // control.
    EXPECT_EQ(SendMessageA(check->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);

    auto* r1 = new TRadioButton(form);
    auto* r2 = new TRadioButton(form);
    r1->SetParent(form);
    r2->SetParent(form);
    r1->SetChecked(true);
    // Clicking one radio button has to clear the other with the same parent, both in the control
    // and in its window.
    SendMessageA(r2->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(r2->Checked());
    EXPECT_FALSE(r1->Checked());
    EXPECT_EQ(SendMessageA(r1->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlsTest, ProgressBarClampsAndWraps)
{
    auto* bar = new TProgressBar(form);
    bar->SetParent(form);
    bar->SetMax(50);
    // Without a window the control does the clamping itself: 70 becomes 50.
    bar->SetPosition(70);
    EXPECT_EQ(bar->Position(), 50);
    bar->Handle();
    bar->SetPosition(45);
    bar->StepIt(); // 55 runs past Max and wraps
    // 45 + 10 = 55 is 5 past the maximum of 50, and the window has to show the same number.
    EXPECT_EQ(bar->Position(), 5);
    EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0), 5);
    EXPECT_EQ(driver::WindowClass(bar->Handle()), "TProgressBar");
}

TEST_F(ControlsTest, GraphicChildrenArePaintedByTheParent)
{
    form->SetBorderStyle(bsNone);
    form->SetColor(clWhite);
    auto* label = new TLabel(form);
    label->SetParent(form);
    // A transparent label would leave the form's white at the tested point.
    label->SetTransparent(false);
    // Otherwise the label, having no caption, could change the size given next and miss the tested
    // point.
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 40, 20);
    label->SetColor(clBlue);
    form->Show();
    form->Update();

    HDC dc = GetDC(form->Handle());
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 100, 100);
    HGDIOBJ old = SelectObject(mem, bmp);
    // A device context passed in wParam makes the form paint into it instead of the screen, so the
    // result does not depend on other windows covering the form.
    form->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(mem), 0);
    // The label covers 10 to 50 across and 10 to 30 down, so (30, 25) lies inside it.
    COLORREF inside = GetPixel(mem, 30, 25);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(form->Handle(), dc);
    EXPECT_EQ(inside, RGB(0, 0, 255)) << "the label's background at its place on the form";
    form->Hide();
}

// Screen points count the form's frame and caption bar: a windowed child
// and a graphic one are where the system shows them.
TEST_F(ControlsTest, ScreenPointsCountTheFrameAndCaption)
{
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(20, 30, 200, 100);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetBounds(5, 7, 40, 20);
    form->Show();
    // The system's own answer for the panel's client origin is the measure; the library's
    // conversions are compared with it.
    POINT origin{0, 0};
    ClientToScreen(panel->Handle(), &origin);
    EXPECT_EQ(Point(origin.x + 3, origin.y + 4), panel->ClientToScreen(Point(3, 4)));
    // The label has no window to ask about; its place (5, 7) in the panel is added to the panel's
    // origin.
    EXPECT_EQ(Point(origin.x + 5, origin.y + 7), label->ClientToScreen(Point(0, 0)));
    EXPECT_EQ(Point(3, 4), panel->ScreenToClient(Point(origin.x + 3, origin.y + 4)));
    // Without frame and caption the panel would start at 130, the form's top plus its own.
    EXPECT_GT(origin.y, 100 + 30) << "below the caption bar";
    form->Hide();
}

TEST_F(ControlsTest, PublishedPropertiesAreSetByName)
{
    auto* button = new TButton(form);
    SetOrdProp(button, "Width", 123);
    SetStrProp(button, FindPropInfo(button, "Caption"), "Готово");
    SetOrdProp(button, "ModalResult", mrOk);
    EXPECT_EQ(button->Width(), 123);
    EXPECT_EQ(button->Caption(), "Готово");
    EXPECT_EQ(button->ModalResult(), mrOk);
    // A set reads as its element names joined by commas; these two are the anchors of a control
    // nobody has changed.
    EXPECT_EQ(GetSetProp(button, FindPropInfo(button, "Anchors")), "akLeft,akTop");
    EXPECT_NE(GetClass("TMemo"), nullptr) << "control classes are registered at start-up";
}

} // namespace

TEST_F(ControlsTest, GroupBoxInteriorTakesTheParentsColour)
{
    // One system colour and one plain RGB value; ColorToRGB turns either into the pixel value to
    // expect.
    const TColor colours[] = {clBtnFace, static_cast<TColor>(0x00F0DCC8)};
    for (TColor colour : colours) {
        form->SetColor(colour);
        auto* box = new TGroupBox(form);
        box->SetParent(form);
        box->SetCaption("Страницы");
        box->SetBounds(10, 10, 120, 90);
        form->Show();
        form->Update();
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        // Made from the screen's device context, as a bitmap compatible with a new memory context
        // would be monochrome.
        HBITMAP bmp = CreateCompatibleBitmap(screen, 120, 90);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(mem, bmp);
        RECT all{0, 0, 120, 90};
        // Black first, so that a part the box leaves unpainted shows up as a wrong colour.
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Asks the window to draw background, client area and frame into the bitmap, with nothing
        // read from the screen.
        SendMessageA(box->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_ERASEBKGND | PRF_CLIENT | PRF_NONCLIENT);
        // Inside the frame, below the caption.
        EXPECT_EQ(GetPixel(mem, 60, 50), ColorToRGB(colour)) << std::hex << colour;
        // Near the left and lower edges, where a background that fills only the middle would fail.
        EXPECT_EQ(GetPixel(mem, 10, 80), ColorToRGB(colour)) << std::hex << colour;
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        // The next round adds its own box at the same place, so this one must go first.
        box->Free();
    }
}

namespace {

// An edit that records what reaches its key routines and the class
// library's notices, then goes on as any edit.
class KeyEdit : public TEdit {
public:
    using TEdit::TEdit;
    // Shared with KeyEvents, so calls of the routines and of the events stand in one sequence.
    std::vector<String> heard;

protected:
    void KeyDown(Word& key, TShiftState shift) override
    {
        // Recorded before the inherited routine, which raises the event: "down 13" must come
        // before "OnKeyDown 13".
        heard.push_back("down " + std::to_string(key) + (shift.Contains(ssAlt) ? " alt" : ""));
        TEdit::KeyDown(key, shift);
    }
    void KeyUp(Word& key, TShiftState shift) override
    {
        heard.push_back("up " + std::to_string(key) + (shift.Contains(ssAlt) ? " alt" : ""));
        TEdit::KeyUp(key, shift);
    }
    void KeyPress(char& key) override
    {
        heard.push_back("press " + std::to_string(static_cast<int>(key)));
        TEdit::KeyPress(key);
        // Alt with a character would open the window's menu, which waits
        // for the user.
        if (takeAltCharacters && GetKeyState(VK_MENU) < 0)
            key = 0;
    }
public:
    // Off by default, so that characters typed with Alt take their normal way unless a test asks
    // otherwise.
    bool takeAltCharacters = false;
protected:
    void WndProc(TMessage& m) override
    {
        // LParam carries the pressed control as a pointer, null when there is none, which is
        // recorded as "-".
        if (m.Msg == CM_CANCELMODE)
            heard.push_back("cancel " + (m.LParam ? reinterpret_cast<TControl*>(m.LParam)->Name() : String("-")));
        else if (m.Msg == CM_UIACTIVATE)
            heard.push_back("activated");
        else if (m.Msg == CM_DIALOGCHAR)
            heard.push_back("dialog char " + std::to_string(static_cast<int>(m.WParam)));
        // Recording never stops a message; the edit goes on to handle it as usual.
        TEdit::WndProc(m);
    }
};

// Event handlers that write to the edit's own list, which must outlive them.
struct KeyEvents {
    std::vector<String>* heard;
    void Down(TObject*, Word& key, TShiftState) { heard->push_back("OnKeyDown " + std::to_string(key)); }
    void Up(TObject*, Word& key, TShiftState) { heard->push_back("OnKeyUp " + std::to_string(key)); }
    void Press(TObject*, char& key) { heard->push_back("OnKeyPress " + std::to_string(static_cast<int>(key))); }
};

// Changes only this thread's table of key states, where the high bit, 0x80, means held;
// GetKeyState then returns a negative value. The table is read first so that the other keys keep
// their state.
void HoldAlt(bool held)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_MENU] = held ? 0x80 : 0;
    SetKeyboardState(keys);
}

} // namespace

// Every key message reaches the control's key routines, which raise the
// events: with Alt (the system's key messages) as without.
TEST_F(ControlsTest, KeysWithAltOrWithoutReachTheSameKeyRoutines)
{
    auto* edit = new KeyEdit(form);
    edit->SetParent(form);
    KeyEvents events{&edit->heard};
    edit->OnKeyDown = TKeyEvent(&events, &KeyEvents::Down);
    edit->OnKeyUp = TKeyEvent(&events, &KeyEvents::Up);
    edit->OnKeyPress = TKeyPressEvent(&events, &KeyEvents::Press);
    const struct {
        UINT msg;
        WPARAM key;
        bool alt;
        std::vector<String> heard;
    } cases[] = {
        {WM_KEYDOWN, VK_RETURN, false, {"down 13", "OnKeyDown 13"}},
        {WM_SYSKEYDOWN, VK_RETURN, true, {"down 13 alt", "OnKeyDown 13"}},
        {WM_KEYUP, VK_F5, false, {"up 116", "OnKeyUp 116"}},
        {WM_SYSKEYUP, VK_F5, true, {"up 116 alt", "OnKeyUp 116"}},
        {WM_CHAR, 'x', false, {"press 120", "OnKeyPress 120"}},
        {WM_SYSCHAR, 'x', true, {"press 120", "OnKeyPress 120"}},
    };
    for (const auto& c : cases) {
        edit->heard.clear();
        HoldAlt(c.alt);
        // Bit 29 of lParam (0x20000000) says that Alt is held, and the low word is a repeat count
        // of 1, as in the system's own key messages.
        SendMessageA(edit->Handle(), c.msg, c.key, c.alt ? 0x20000001 : 1);
        // Let go at once, so that Alt does not carry over into the next case or test.
        HoldAlt(false);
        EXPECT_EQ(c.heard, edit->heard) << c.msg;
    }
}

// A character the focused control does not take (a button's) and one typed
// with Alt (but Alt+Space) are offered to the controls of the form; a press
// anywhere tells the form's active control, the pressed control as sender;
// a control that takes the focus is told it is activated.
TEST_F(ControlsTest, DialogCharactersCancelModeAndActivationReachTheControls)
{
    auto* edit = new KeyEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 100, 21);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10, 50, 80, 25);
    auto* label = new TLabel(form);
    label->SetName("Label1");
    label->SetParent(form);
    label->SetBounds(10, 100, 80, 20);
    label->SetCaption("Метка");
    form->Show();
    SetForegroundWindow(form->Handle());
    edit->SetFocus();
    // Both are needed: the focus inside the form, and the form active, so that later activation
    // notices do not mix into the cases below.
    ASSERT_TRUE(driver::PumpUntil([&] { return edit->Focused() && form->Active(); }));
    // Told when it takes the focus, and again when its form is activated.
    EXPECT_FALSE(edit->heard.empty()) << "focused inside its form";
    // How many notices come may vary, so only their kind is compared: nothing else may have been
    // heard.
    EXPECT_EQ(std::vector<String>(edit->heard.size(), "activated"), edit->heard);
    // Set before the Alt characters are sent; a window menu opened by one would hold up
    // ProcessMessages until the user closed it.
    edit->takeAltCharacters = true;

    edit->heard.clear();
    // The label has no window, so the press goes to the form at (20, 105), inside the label's 10
    // to 90 across and 100 to 120 down. The form has to find the label and name it as sender.
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 105));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 105));
    EXPECT_EQ(std::vector<String>{"cancel Label1"}, edit->heard) << "a press on the label";

    const struct {
        TWinControl* to;
        UINT msg;
        WPARAM ch;
        // Whether the edit should hear the character as a dialog character. It listens in all four
        // cases, also when the button is the target, as the offer goes round the form's controls.
        bool offered;
    } cases[] = {
        {button, WM_CHAR, 'k', true},   // a button takes no characters
        {edit, WM_CHAR, 'k', false},    // an edit types them
        {edit, WM_SYSCHAR, 'k', true},  // with Alt: an accelerator
        {edit, WM_SYSCHAR, ' ', false}, // Alt+Space is the window menu's
    };
    for (const auto& c : cases) {
        edit->heard.clear();
        // Through the application's message loop, as typed keys come.
        PostMessageA(c.to->Handle(), c.msg, c.ch, 0x20000001);
        // The key state is read when the message is handled, not when it is posted, so Alt has to
        // be down while ProcessMessages runs.
        HoldAlt(c.msg == WM_SYSCHAR);
        Application->ProcessMessages();
        HoldAlt(false);
        // Searches for the one entry, since the edit also records the ordinary key presses sent to
        // it.
        const bool offered =
            std::find(edit->heard.begin(), edit->heard.end(), "dialog char " + std::to_string(static_cast<int>(c.ch))) !=
            edit->heard.end();
        EXPECT_EQ(c.offered, offered) << c.msg << " " << static_cast<int>(c.ch);
    }
    form->Hide();
}
