// The window utilities every skinned window uses: notices passed down a
// control tree, graphic children painted over their background, and the
// small look-ups; all of them work without any skin manager.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sVclUtils.h"
#include "tests/common/GdiObjects.h"

namespace {

// Records the skin sub-commands it receives; answers SKC_ISHANDLED with
// `handled`.
template <class Base>
class Listener : public Base {
public:
    explicit Listener(TComponent* owner) : Base(owner) {}
    NativeInt handled = 0;
    std::vector<Word> heard;
    std::vector<Cardinal> messages;
    TColor fill = clRed;
    bool throwOnPaint = false;
    Word throwOnCommand = 0; // a sub-command whose handling fails
    std::function<void()> onPaint;

    // Skin commands stop here and never reach Base. SKC_ISHANDLED is answered from handled and
    // kept out of heard, so a test can compare heard with the exact commands it expects. Messages
    // from WM_USER + 100 up to WM_USER + 199 are noted and still passed on to Base.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage) {
            const Word sub = SkinSubCommand(m.WParam);
            if (sub == SKC_ISHANDLED) {
                m.Result = handled;
                return;
            }
            heard.push_back(sub);
            // The command is already in heard when this throws. Zero is the resting value and
            // means that no command fails.
            if (throwOnCommand && sub == throwOnCommand)
                throw Exception("the command failed");
            return;
        }
        if (m.Msg >= WM_USER + 100 && m.Msg < WM_USER + 200)
            messages.push_back(m.Msg);
        Base::WndProc(m);
    }

protected:
    // onPaint runs first, so a test can act in the middle of a painting. With throwOnPaint set,
    // nothing of the fill reaches the canvas.
    void Paint() override
    {
        if (onPaint)
            onPaint();
        if (throwOnPaint)
            throw Exception("painting failed");
        this->Canvas()->Brush()->SetColor(fill);
        this->Canvas()->FillRect(TRect{0, 0, this->Width(), this->Height()});
    }
};
using WinListener = Listener<TCustomControl>;
using GraphicListener = Listener<TGraphicControl>;

class WindowUtils : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(0, 0, 300, 200);
        // A TColor holds its bytes as blue, green, red from the top, so 0x00336699 is RGB(0x99,
        // 0x66, 0x33), the background colour the painting test looks for.
        form->SetColor(0x00336699);
    }
    void TearDown() override
    {
        // The flag is global. Clearing it here keeps a test that ended with it set from silencing
        // the refreshes of the next one.
        FormAnimationRunning = false;
        delete form;
    }
    // The form owns the control whatever parent is given, so deleting the form in TearDown is
    // enough for nested controls too. Position and size are relative to the parent.
    template <class T>
    T* Add(TWinControl* parent, int left, int top, int width, int height)
    {
        auto* c = new T(form);
        c->SetParent(parent);
        c->SetBounds(left, top, width, height);
        return c;
    }
    TForm* form = nullptr;
};

} // namespace

TEST_F(WindowUtils, OnlyExactlyOneIsAYes)
{
    auto* w = Add<WinListener>(form, 0, 0, 10, 10);
    // 2 and -1 are there because a plain test for nonzero would take them for a yes.
    for (NativeInt answer : {NativeInt(1), NativeInt(2), NativeInt(-1), NativeInt(0)}) {
        w->handled = answer;
        EXPECT_EQ(answer == 1, SkinCommandSaysYes(w->Handle(), SKC_ISHANDLED)) << "answer " << answer;
    }
}

TEST_F(WindowUtils, NoWindowIsMadeToSendAMessage)
{
    auto* w = Add<WinListener>(form, 0, 0, 10, 10);
    // The control has a parent but its window has not been asked for yet. Sending must answer 0
    // and must not create the window as a side effect, which the next line checks.
    EXPECT_EQ(0, SendSkinCommandTo(w, SKC_REPAINT, 0));
    EXPECT_FALSE(w->HandleAllocated());
}

TEST_F(WindowUtils, BroadcastSkipsIntoUnskinnedWindowsAndStopsAtADyingChild)
{
    auto* skinned = Add<WinListener>(form, 0, 0, 50, 50);
    skinned->handled = 1;
    auto* grandchildOfSkinned = Add<WinListener>(skinned, 0, 0, 10, 10);
    auto* unskinned = Add<WinListener>(form, 60, 0, 50, 50);
    auto* inner = Add<GraphicListener>(unskinned, 0, 0, 10, 10);
    auto* graphic = Add<GraphicListener>(form, 120, 0, 10, 10);
    // It leaves handled at 0 just as unskinned does, yet it is expected to hear the message
    // itself. The missing window makes the difference.
    auto* noWindow = new WinListener(form); // never gets a window
    noWindow->SetParent(form);
    form->Handle();
    // Destroyed after the form's window is made, in case making that window also made one for this
    // child.
    noWindow->DestroyHandle();

    // The number must lie in the range that Listener::WndProc notes, otherwise the messages lists
    // would stay empty whatever the broadcast did.
    TMessage m{WM_USER + 101, 0, 0, 0};
    BroadcastToControls(form, m);
    EXPECT_EQ(1u, skinned->messages.size()) << "a skinned child hears it itself";
    EXPECT_TRUE(grandchildOfSkinned->messages.empty()) << "and forwards it itself";
    EXPECT_TRUE(unskinned->messages.empty()) << "an unskinned window is only walked through";
    EXPECT_EQ(1u, inner->messages.size());
    EXPECT_EQ(1u, graphic->messages.size());
    EXPECT_EQ(1u, noWindow->messages.size()) << "a control without a window gets it by Perform";

    // A child being destroyed ends the walk, even with children after it.
    auto* dying = Add<GraphicListener>(form, 0, 60, 10, 10);
    auto* after = Add<GraphicListener>(form, 20, 60, 10, 10);
    // This only marks the control as being destroyed. It is not freed, so the broadcast still
    // meets it among the form's children, between skinned and after.
    dying->Destroying();
    TMessage m2{WM_USER + 102, 0, 0, 0};
    BroadcastToControls(form, m2);
    EXPECT_TRUE(after->messages.empty());
    // The list was not cleared, so it holds one message from the first broadcast and one from the
    // second.
    EXPECT_EQ(2u, skinned->messages.size()) << "children before it still heard it";
}

TEST_F(WindowUtils, BroadcastTellsOnlyAChildThatSaysExactlyOne)
{
    // 0x101 has 1 in its low byte, so a check that looked at that byte alone would wrongly take
    // the child as skinned. The other two would pass a test for nonzero.
    for (NativeInt answer : {NativeInt(0x101), NativeInt(2), NativeInt(-1)}) {
        auto* child = Add<WinListener>(form, 0, 0, 50, 50);
        child->handled = answer;
        auto* inner = Add<GraphicListener>(child, 0, 0, 10, 10);
        form->Handle();
        TMessage m{WM_USER + 104, 0, 0, 0};
        BroadcastToControls(form, m);
        EXPECT_TRUE(child->messages.empty()) << "answer " << answer << ": not skinned, only walked through";
        EXPECT_EQ(1u, inner->messages.size()) << "answer " << answer;
        // Removed so that the next answer is tried on a form without the previous child.
        child->Free();
    }
}

TEST_F(WindowUtils, ParentUpdateReachesShowingChildrenUnlessAnAnimationRuns)
{
    auto* shown = Add<WinListener>(form, 0, 0, 20, 20);
    auto* hidden = Add<WinListener>(form, 30, 0, 20, 20);
    hidden->SetVisible(false);
    auto* graphic = Add<GraphicListener>(form, 60, 0, 20, 20);
    // RefreshChildControls passes over children that are not showing, so the form has to be on
    // screen before shown can hear anything.
    form->Show();
    // The hidden child gets its window by request, because RefreshChildWindows below works on
    // windows and could not reach it otherwise.
    hidden->HandleNeeded();

    FormAnimationRunning = true;
    RefreshChildControls(form);
    EXPECT_TRUE(shown->heard.empty());

    FormAnimationRunning = false;
    RefreshChildControls(form);
    EXPECT_EQ(std::vector<Word>{SKC_PARENTUPDATED}, shown->heard);
    EXPECT_TRUE(hidden->heard.empty()) << "a child that is not showing";
    EXPECT_TRUE(graphic->heard.empty()) << "graphic children are left out";

    shown->heard.clear();
    hidden->heard.clear();
    // This walk starts from a window handle and does not ask whether a child is showing, so hidden
    // hears it now although RefreshChildControls left it out.
    RefreshChildWindows(form->Handle());
    EXPECT_EQ(std::vector<Word>{SKC_PARENTUPDATED}, shown->heard);
    EXPECT_EQ(std::vector<Word>{SKC_PARENTUPDATED}, hidden->heard) << "every child window";

    TMessage m{WM_USER + 103, 0, 0, 0};
    // A grandchild of the form with a window of its own. If the broadcast went deeper than one
    // level, inner would note the message as well.
    auto* inner = Add<WinListener>(shown, 0, 0, 5, 5);
    inner->HandleNeeded();
    BroadcastToChildWindows(form->Handle(), m);
    EXPECT_EQ(1u, shown->messages.size());
    EXPECT_TRUE(inner->messages.empty()) << "direct children only";
    form->Hide();
}

TEST_F(WindowUtils, ControlChangeIsToldToTheTopForm)
{
    auto* panel = Add<WinListener>(form, 0, 0, 50, 50);
    auto* button = Add<WinListener>(panel, 0, 0, 10, 10);
    // A form that keeps the control named in the LParam of SKC_CONTROLCHANGED. The fixture's plain
    // form has no such record, so the test needs its own top form.
    struct FormListener : TForm {
        using TForm::TForm;
        TControl* changed = nullptr;
        void WndProc(TMessage& m) override
        {
            if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_CONTROLCHANGED)
                changed = reinterpret_cast<TControl*>(m.LParam);
            TForm::WndProc(m);
        }
    };
    auto* top = new FormListener(Application);
    top->SetBounds(0, 0, 100, 100);
    // Only the parent changes; panel and button are still owned by the fixture's form. Since top
    // is the one expected to hear, the form must be found through the parents and not through the
    // owners.
    panel->SetParent(top);
    top->Handle();
    NotifyParentFormOfChange(button);
    EXPECT_EQ(button, top->changed);
    // A null control must be accepted quietly; the test passes if the call returns.
    NotifyParentFormOfChange(nullptr);
    delete top;
}

TEST_F(WindowUtils, GraphicChildrenArePaintedOverTheBackgroundAtTheOffset)
{
    Add<GraphicListener>(form, 10, 10, 20, 20);
    auto* keyed = Add<GraphicListener>(form, 40, 10, 20, 20);
    // Red and blue are equal here, so the value reads the same in TColor and in bitmap byte order.
    keyed->fill = static_cast<TColor>(0xFF00FF);
    auto* failing = Add<GraphicListener>(form, 70, 10, 20, 20);
    failing->throwOnPaint = true;
    auto* blue = Add<GraphicListener>(form, 100, 10, 20, 20);
    blue->fill = clBlue;
    form->Handle();

    std::unique_ptr<TBitmap> target(CreateBitmap32(300, 200));
    const HDC dc = target->Canvas()->Handle();
    // White differs from the form's colour and from every fill, so a white pixel afterwards means
    // that nothing was painted there.
    PatBlt(dc, 0, 0, 300, 200, WHITENESS);
    // The offset is added to each child's position. The first child, at 10, 10 and 20 x 20, covers
    // x 15 to 34 and y 13 to 32, so 15, 13 is its first pixel and 14, 12 lies just outside. The
    // child at 40 starts at x 45, the one at 70 at x 75 and the one at 100 at x 105, so the probes
    // at 50, 80 and 110 fall inside them.
    PaintGraphicChildren(dc, form, TPoint{5, 3}, false);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 15, 13));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 14, 12)) << "nothing outside the child";
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 50, 20)) << "a child in its key colour is left out";
    EXPECT_EQ(RGB(0x99, 0x66, 0x33), GetPixel(dc, 80, 20)) << "a failing child shows the background";
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 110, 20)) << "the children after a failing one still paint";
}

// A graphic child failing outside its own painting (its colour asked for
// an opaque child, the repaint an aligned child of an MDI main form gets)
// ends the painting with its error: the memory DC and bitmap of the
// children's image go all the same, and the next painting runs.
TEST_F(WindowUtils, AChildsFailingCommandLeavesNoDeviceContextOrBitmap)
{
    // One way for a child to fail: command is the sub-command that throws, and mdiForm chooses the
    // set-up in which the painting sends it.
    struct Case {
        const char* what;
        Word command;
        bool mdiForm;
    };
    for (const Case& c : {Case{"an opaque child's colour", SKC_GETBGCOLOR, false},
                          Case{"an MDI form's aligned child's repaint", SKC_REPAINT, true}}) {
        auto* host = TCustomForm::Create<TForm>(Application);
        host->SetBounds(0, 0, 200, 100);
        if (c.mdiForm)
            host->SetFormStyle(fsMDIForm);
        auto* child = new GraphicListener(host);
        child->SetParent(host);
        child->SetBounds(10, 10, 20, 20);
        if (c.mdiForm) {
            child->SetAlign(alTop);
        } else {
            // The colour is asked for when the child is opaque; here it also answers that it is
            // skinned.
            child->handled = 1;
            child->SetControlStyle(TControlStyle(child->ControlStyle()).Include(csOpaque));
        }
        child->throwOnCommand = c.command;
        host->Handle();
        std::unique_ptr<TBitmap> target(CreateBitmap32(200, 100));
        const HDC dc = target->Canvas()->Handle();
        // Counted after target's own DC exists, so any difference later comes from the painting
        // alone.
        const std::size_t dcs = GdiObjectsOfKind(kGdiKindDC), bitmaps = GdiObjectsOfKind(kGdiKindBitmap);
        EXPECT_ANY_THROW(PaintGraphicChildren(dc, host, TPoint{0, 0}, false)) << c.what;
        EXPECT_EQ(dcs, GdiObjectsOfKind(kGdiKindDC)) << c.what << ": the memory DC is freed";
        EXPECT_EQ(bitmaps, GdiObjectsOfKind(kGdiKindBitmap)) << c.what << ": its bitmap is freed";
        child->throwOnCommand = 0;
        child->heard.clear();
        // The same call with the failure switched off. It must paint the child, which it could not
        // do if the exception had left the painting marked as still running.
        PaintGraphicChildren(dc, host, TPoint{0, 0}, false);
        // alTop moves the child to rows 0 to 19, while the unaligned one keeps rows 10 to 29.
        // Column 15 is inside both.
        const int y = c.mdiForm ? 5 : 15; // an aligned child lies at the top
        EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 15, y)) << c.what << ": the next painting runs";
        delete host;
    }
}

TEST_F(WindowUtils, EmptyClipAndReentryPaintNothing)
{
    auto* host = Add<WinListener>(form, 0, 0, 100, 100);
    auto* child = Add<GraphicListener>(host, 10, 10, 20, 20);
    host->Handle();
    std::unique_ptr<TBitmap> target(CreateBitmap32(100, 100));
    const HDC dc = target->Canvas()->Handle();
    PatBlt(dc, 0, 0, 100, 100, WHITENESS);

    // The saved state brings the full clip back; without it the later painting on the same DC
    // would be clipped away too.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, 0, 0);
    PaintGraphicChildren(dc, host, TPoint{0, 0}, false);
    RestoreDC(dc, saved);
    // Even with nothing to paint, the host is still told SKC_SETHALFVISIBLE, and it hears nothing
    // else.
    EXPECT_EQ(std::vector<Word>{SKC_SETHALFVISIBLE}, host->heard);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 15, 15));

    int nested = 0;
    // Paints the same host again from inside its child's painting. Without a guard this would call
    // itself without end; with it, onPaint runs once, nested stays at 1 and the outer painting
    // still finishes the child.
    child->onPaint = [&] {
        ++nested;
        PaintGraphicChildren(dc, host, TPoint{0, 0}, false); // returns at once
    };
    PaintGraphicChildren(dc, host, TPoint{0, 0}, false);
    EXPECT_EQ(1, nested);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 15, 15));
}

TEST_F(WindowUtils, AlignedSizesAndTextFlags)
{
    // Only the height counts for alTop and only the width for alLeft. The window child gives 20,
    // and adding the graphic one gives 20 + 7 = 27. The left child gives its width of 13, not its
    // height of 10.
    auto* top1 = Add<WinListener>(form, 0, 0, 10, 20);
    top1->SetAlign(alTop);
    auto* top2 = Add<GraphicListener>(form, 0, 0, 10, 7);
    top2->SetAlign(alTop);
    auto* left = Add<WinListener>(form, 0, 0, 13, 10);
    left->SetAlign(alLeft);
    // graphic says whether graphic children are added to the window ones. Alignments that no child
    // uses must give 0.
    struct Case {
        TAlign align;
        bool graphic;
        int size;
    } cases[] = {{alTop, false, 20}, {alTop, true, 27}, {alLeft, true, 13}, {alBottom, true, 0},
                 {alClient, true, 0}, {alNone, true, 0}, {alCustom, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.size, AlignedControlsSize(form, c.align, c.graphic)) << "align " << static_cast<int>(c.align);

    EXPECT_EQ(unsigned(DT_CENTER | DT_EXPANDTABS | DT_VCENTER), TextAlignFlags(left, taCenter));
    // DT_LEFT is 0, so this case really checks that neither DT_CENTER nor DT_RIGHT is set.
    EXPECT_EQ(unsigned(DT_LEFT | DT_EXPANDTABS | DT_VCENTER), TextAlignFlags(left, taLeftJustify));
    // Reading from right to left swaps left and right and adds DT_RTLREADING, so taLeftJustify now
    // gives DT_RIGHT.
    left->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(unsigned(DT_RIGHT | DT_EXPANDTABS | DT_VCENTER | DT_RTLREADING), TextAlignFlags(left, taLeftJustify));
    EXPECT_EQ(unsigned(DT_LEFT | DT_EXPANDTABS | DT_VCENTER | DT_RTLREADING), TextAlignFlags(left, taRightJustify));
}

TEST_F(WindowUtils, OwnersAndReadiness)
{
    auto* frame = new TFrame(form);
    // The button has an owner but no parent, so both look-ups can succeed only by following the
    // owners: button, frame, form.
    auto* inFrame = new TButton(frame);
    EXPECT_EQ(form, FindOwnerForm(inFrame));
    EXPECT_EQ(frame, FindOwnerFrame(inFrame));
    EXPECT_EQ(nullptr, FindOwnerFrame(form));
    EXPECT_EQ(form, FindOwnerForm(form)) << "the component itself counts";
    EXPECT_EQ(nullptr, FindOwnerForm(nullptr));

    auto* button = Add<WinListener>(form, 0, 0, 10, 10);
    EXPECT_FALSE(ControlReadyForPaint(button)) << "no window yet";
    button->HandleNeeded();
    EXPECT_TRUE(ControlReadyForPaint(button));
    // A control whose state is still being read must not paint, even with a window. The state is
    // emptied again right after the check.
    button->SetControlState(TControlState{csReadingState});
    EXPECT_FALSE(ControlReadyForPaint(button));
    button->SetControlState(TControlState{});
    auto* graphic = new GraphicListener(form);
    EXPECT_FALSE(ControlReadyForPaint(graphic)) << "no parent";
    EXPECT_FALSE(ControlReadyForPaint(nullptr));

    // The rectangle is measured from the window's corner, not from the client area's, so its top
    // is the height of the border and caption.
    TRect client;
    form->HandleNeeded();
    ClientRectInWindow(form->Handle(), client);
    EXPECT_EQ(form->ClientWidth(), client.Right - client.Left);
    EXPECT_GT(client.Top, 0) << "below the caption";
    TPoint p;
    // Just the success is checked, since the position depends on where the mouse happens to be.
    EXPECT_TRUE(ReadCursorPos(p));
}

TEST(VisualStyles, SetWindowThemeIsFoundAtStart)
{
    // ASSERT ends the test here if the pointer is missing, as the call below would otherwise go
    // through null.
    ASSERT_NE(nullptr, UxThemeLib);
    ASSERT_NE(nullptr, SetWindowThemeProc);
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A single space for both names matches no theme class and so turns visual styles off for this
    // window. The expected 0 is S_OK.
    EXPECT_EQ(0, SetWindowThemeProc(button, L" ", L" "));
    DestroyWindow(button);
}
