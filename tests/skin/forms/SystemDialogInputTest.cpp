// The system's real dialogs under the demo skin, driven with the system's
// mouse and keyboard (SendInput) from inside their modal loops: title
// buttons pressed and released where a user would, the size grip of a
// sizable dialog, a drag that blends the dialog, the skinned system menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/sWindowAnimations.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "skin/engine/sCommonData.h"
#include "skin/subclass/vxPanelWnd.h"
#include "skin/subclass/vxSBUtils.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormPictures.h"
#include "FormSkin.h"
#include "SystemDialogs.h"

using namespace sysdlg;

namespace {

// Gives null both for a window without a wrapper and for one whose wrapper is of another type. The
// scripts dereference the result directly, so they rely on the skin being active; the side-by-side
// pictures use the null to tell a plain dialog from a skinned one.
TvxDialogWnd* DialogOf(HWND wnd) { return dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd)); }

POINT Middle(HWND wnd, const TRect& r) { return OnScreen(wnd, r.Left, r.Top, r.Right, r.Bottom); }

// A client rectangle starts at 0,0, so half its right and bottom edges is its middle. A client of
// 300 by 120 gives 150,60, which ClientToScreen then moves to where the mouse has to go.
POINT ClientMiddle(HWND wnd)
{
    RECT c{};
    GetClientRect(wnd, &c);
    POINT p{c.right / 2, c.bottom / 2};
    ClientToScreen(wnd, &p);
    return p;
}

// Injected mouse input arrives some time after it is sent, so the scripts wait on this before they
// press or release. The match is exact: a pointer one pixel off, or moved by hand meanwhile, keeps
// the answer false.
bool CursorAt(POINT p)
{
    POINT now{};
    GetCursorPos(&now);
    return now.x == p.x && now.y == p.y;
}

// Holds the skin for the length of a test and parks the mouse in the screen's corner before and
// after it, so that no dialog opens under a pointer left over from the previous test and shows a
// hot button.
class DialogInput : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        MouseTo(5, 5);
    }
    void TearDown() override
    {
        // A script that stops between press and release would leave the left button down for the
        // tests that follow. Releasing it here covers that case; after a script that ran to its
        // end it is one release too many and changes nothing.
        MouseButton(MOUSEEVENTF_LEFTUP);
        // The system's mouse back in the corner, arrived, before the next
        // test's forms are placed.
        MouseTo(5, 5);
        // The wait is bounded and its result is ignored: a pointer that does not arrive delays the
        // next test but does not fail this one.
        PumpUntil(2000, [] { return CursorAt(POINT{5, 5}); });
        // The skin goes before the last pumping, so that messages its removal leaves in the queue
        // are handled here and not in the next test.
        skin.reset();
        PumpFor(20);
    }
    std::unique_ptr<FormSkinManager> skin;
};

} // namespace

// A close button pressed and released over the client does nothing and
// lets go: it is drawn normal again and the title buttons become hot under
// the mouse as before.
TEST_F(DialogInput, TitleButtonPressReleasedOverTheClientLetsGo)
{
    // Both start with values that fail the checks at the end, so a script that never reaches the
    // release cannot pass by accident. In the states read below, 0 is normal, 1 is hot and 2 is
    // pressed.
    int stateAfterRelease = -1;
    bool pressedAfterRelease = true;
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Do([](HWND d) {
                                       // Hovering comes first and is waited for as state 1. The
                                       // press that follows then surely lands on the button and
                                       // not on whatever lay under the pointer before.
                                       const POINT p = Middle(d, DialogOf(d)->ButtonClose.Rect);
                                       MouseTo(p.x, p.y);
                                   }),
                                   Until([](HWND d) { return DialogOf(d)->ButtonClose.State == 1; }),
                                   Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTDOWN); }),
                                   Until([](HWND d) { return DialogOf(d)->ButtonClose.State == 2 && DialogButtonPressed; }),
                                   Do([](HWND d) {
                                       // The left button is still held during this move. The next
                                       // step waits until the pointer has really arrived, because
                                       // a release that overtook the move would land on the close
                                       // button and close the dialog.
                                       const POINT p = ClientMiddle(d);
                                       MouseTo(p.x, p.y);
                                   }),
                                   Until([](HWND d) { return CursorAt(ClientMiddle(d)); }),
                                   Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTUP); }),
                                   [&, ticks = 0](HWND d) mutable {
                                       // Time for the release to arrive.
                                       if (++ticks < 5)
                                           return false;
                                       // Read before the mouse goes back to the button: hovering
                                       // sets the state to 1 again and would hide a button that
                                       // had stayed pressed. The step answers false on its first
                                       // four calls and gets here on the fifth.
                                       stateAfterRelease = DialogOf(d)->ButtonClose.State;
                                       pressedAfterRelease = DialogButtonPressed;
                                       // Going back over the button shows that hot tracking works
                                       // again. If the press were still being held on to, the
                                       // state would not return to 1 and the script would not
                                       // finish.
                                       const POINT p = Middle(d, DialogOf(d)->ButtonClose.Rect);
                                       MouseTo(p.x, p.y);
                                       return true;
                                   },
                                   Until([](HWND d) { return DialogOf(d)->ButtonClose.State == 1; }),
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    EXPECT_TRUE(ran) << "the close button did not become hot again";
    EXPECT_EQ(0, stateAfterRelease) << "the button stayed pressed";
    EXPECT_FALSE(pressedAfterRelease);
}

// A sizable file dialog's size grip asks the dialog for what lies behind
// it: it shows the dialog's body at its own place, not a piece of the title.
TEST_F(DialogInput, TheSizeGripStandsOnTheDialogsBody)
{
    // Two counters instead of a check per pixel: a mismatch gives one failure with both totals,
    // not hundreds of lines. Equal totals mean that all the pixels looked at agreed.
    int checked = 0, same = 0;
    const bool ran = RunScript([] { Show(Open); },
                               {
                                   [&](HWND d) {
                                       // Walks the dialog's direct children in z-order. The class
                                       // name alone is not enough, since ordinary scroll bars
                                       // share it; the size grip style bit tells the grip from
                                       // them.
                                       HWND grip = nullptr;
                                       for (HWND c = GetTopWindow(d); c; c = GetNextWindow(c, GW_HWNDNEXT)) {
                                           char cls[32] = {};
                                           GetClassNameA(c, cls, sizeof cls);
                                           if (lstrcmpiA(cls, "ScrollBar") == 0 && (GetWindowLongPtrA(c, GWL_STYLE) & SBS_SIZEGRIP))
                                               grip = c;
                                       }
                                       // Ending the step here leaves the pixel count at 0, so the
                                       // lower bound after the script reports the absent grip. The
                                       // script itself still goes on and closes the dialog.
                                       if (!grip || !IsWindowVisible(grip))
                                           return true; // no grip: nothing to look at (checked below)
                                       // RDW_UPDATENOW paints the dialog, its frame and its
                                       // children before the call returns. Without it the picture
                                       // could be taken while parts still wait for their paint
                                       // messages.
                                       RedrawWindow(d, nullptr, nullptr,
                                                    RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
                                       // The cache holds the dialog's own picture without its
                                       // children, so it says what should be visible behind the
                                       // grip. It is fetched after the redraw, which may have
                                       // renewed it.
                                       TBitmap* cache = DialogOf(d)->Cache();
                                       const WindowPicture screen = CapturePicture(d, true);
                                       // Both rectangles are in screen coordinates, while the
                                       // picture and the cache count from the window's upper left
                                       // corner; the difference of the two turns one into the
                                       // other.
                                       RECT w{}, g{};
                                       GetWindowRect(d, &w);
                                       GetWindowRect(grip, &g);
                                       // The grip's upper left quarter holds no dots of its glyph.
                                       for (int y = g.top; y < g.top + (g.bottom - g.top) / 3; ++y)
                                           for (int x = g.left; x < g.left + (g.right - g.left) / 3; ++x, ++checked) {
                                               // With the window's left edge at 200, a grip pixel
                                               // at screen column 517 is column 317 of both the
                                               // picture and the cache. A third of a grip 17 pixels
                                               // wide is 5, so 5 by 5 gives 25 samples.
                                               const int wx = x - w.left, wy = y - w.top;
                                               // The mask drops the top byte of the 32-bit cache
                                               // pixel, which is no part of the colour. The
                                               // comparison yields 0 or 1, so adding it counts the
                                               // matches.
                                               same += (static_cast<const Cardinal*>(cache->ScanLine(wy))[wx] & 0xFFFFFF) ==
                                                       screen.At(wx, wy);
                                           }
                                       return true;
                                   },
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran);
    // Without this bound a missing grip would leave 0 equal to 0 and the test would pass without
    // having looked at anything.
    ASSERT_GT(checked, 8) << "the file dialog has no size grip";
    EXPECT_EQ(checked, same) << "the grip shows something else than the dialog's body behind it";
}

// The font dialog's name, style and size boxes are simple combo boxes,
// taller than their edit and list together: what the list leaves below it
// shows the dialog's body, as the standard boxes show the dialog's colour.
TEST_F(DialogInput, SimpleComboBoxesShowTheDialogBelowTheirLists)
{
    // Starts at zero and stays there when no list ends above its box; that case is skipped at the
    // end, not counted as a pass.
    int checked = 0, same = 0;
    const bool ran = RunScript([] { Show(Font); },
                               {
                                   [&](HWND d) {
                                       RedrawWindow(d, nullptr, nullptr,
                                                    RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                        RDW_ALLCHILDREN);
                                       // The reference is the dialog's cache and not a fixed
                                       // colour, so the check also holds for a skin whose body is
                                       // a gradient or a texture.
                                       TBitmap* cache = DialogOf(d)->Cache();
                                       const WindowPicture screen = CapturePicture(d, true);
                                       RECT w{};
                                       GetWindowRect(d, &w);
                                       for (HWND c = GetTopWindow(d); c; c = GetNextWindow(c, GW_HWNDNEXT)) {
                                           char cls[32] = {};
                                           GetClassNameA(c, cls, sizeof cls);
                                           // The list of a simple combo box is a child window of
                                           // the box, so it is found here. The list of a drop-down
                                           // box is not its child, and the search gives null.
                                           HWND list = FindWindowExA(c, nullptr, "ComboLBox", nullptr);
                                           // A nonzero lstrcmpiA means another class. The two low
                                           // style bits are a number, not flags: CBS_SIMPLE is 1
                                           // and CBS_DROPDOWNLIST is 3, so testing for bit 1 alone
                                           // would let drop-down lists through as well.
                                           if (lstrcmpiA(cls, "ComboBox") || !IsWindowVisible(c) || !list ||
                                               (GetWindowLongPtrA(c, GWL_STYLE) & 3) != CBS_SIMPLE)
                                               continue;
                                           RECT box{}, l{};
                                           GetWindowRect(c, &box);
                                           GetWindowRect(list, &l);
                                           // The strip runs from the list's lower edge to the
                                           // box's. A list ending at 240 in a box ending at 246
                                           // gives six rows; when both end together the loop does
                                           // not run.
                                           for (int y = l.bottom; y < box.bottom; ++y)
                                               for (int x = l.left; x < l.right; ++x, ++checked) {
                                                   const int wx = x - w.left, wy = y - w.top;
                                                   same += (static_cast<const Cardinal*>(cache->ScanLine(wy))[wx] &
                                                            0xFFFFFF) == screen.At(wx, wy);
                                               }
                                       }
                                       return true;
                                   },
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran);
    // Whether the boxes reach below their lists depends on the system's dialog layout, so nothing
    // to compare is no failure of the skin.
    if (checked == 0)
        GTEST_SKIP() << "this system's font dialog leaves nothing below its lists";
    EXPECT_EQ(checked, same) << "something else than the dialog's body below the lists";
}

// A group box of a dialog shows the skinned caption alone: the system's
// own caption, drawn on the static colour when the box paints, is covered.
TEST_F(DialogInput, DialogGroupBoxesShowOnlyTheSkinnedCaption)
{
    // Counts boxes and pixels apart, so that a dialog without wrapped boxes and boxes with empty
    // captions fail with different messages.
    int boxes = 0, checked = 0, same = 0;
    const bool ran = RunScript([] { Show(Font); },
                               {
                                   [&](HWND d) {
                                       RedrawWindow(d, nullptr, nullptr,
                                                    RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                        RDW_ALLCHILDREN);
                                       for (HWND c = GetTopWindow(d); c; c = GetNextWindow(c, GW_HWNDNEXT)) {
                                           // Group boxes share the system's button class with push
                                           // buttons and check boxes; the wrapper's type picks
                                           // them out without a look at styles. A child without a
                                           // wrapper gives null and is passed over.
                                           auto* box = dynamic_cast<TvxGroupBoxWnd*>(GetWrapper(c));
                                           // The order matters: the null test must come before the
                                           // access to SkinData. A box whose cache has not been
                                           // made yet has nothing to be compared with.
                                           if (!box || !IsWindowVisible(c) || !box->SkinData->CacheBitmap)
                                               continue;
                                           ++boxes;
                                           // The picture is of the box itself, not of the dialog,
                                           // so caption, picture and cache share one origin and
                                           // the pixels need no shift.
                                           const WindowPicture screen = CapturePicture(c, true);
                                           const TRect caption = box->CaptionRect();
                                           TBitmap* cache = box->SkinData->CacheBitmap;
                                           for (int y = caption.Top; y < caption.Bottom; ++y)
                                               for (int x = caption.Left; x < caption.Right; ++x, ++checked)
                                                   same += (static_cast<const Cardinal*>(cache->ScanLine(y))[x] &
                                                            0xFFFFFF) == screen.At(x, y);
                                       }
                                       return true;
                                   },
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran);
    ASSERT_GT(boxes, 0) << "the font dialog has no wrapped group box";
    // Boxes were found, but if their caption rectangles were all empty the comparison below would
    // be 0 against 0.
    ASSERT_GT(checked, 0);
    EXPECT_EQ(checked, same) << "the caption shows something else than the skinned one";
}

namespace {

// What a thread's window-creation hook of the test sees of the animation
// covers: when each was made and destroyed, and whether a window animation
// was marked running then.
struct CoverWatch {
    HHOOK hook = nullptr;
    // One cover's life. The two flags are taken at its creation, since by the time the test can
    // look the animation is over and the dialog has been shown and closed.
    struct Cover {
        HWND wnd;
        // Both are GetTickCount values. A zero in gone means that no destruction has been seen,
        // which the test checks before it subtracts.
        DWORD made, gone = 0;
        bool runningWhenMade;
        bool dialogVisibleWhenMade;
    };
    // Kept in order of creation: the show's cover is at the front and the hide's at the back.
    std::vector<Cover> covers;
    HWND dialog = nullptr;

    // A hook procedure gets no pointer of the caller's, so the watch in force is found through
    // this static. It returns a reference so that the constructor and destructor can assign to it;
    // two watches at once would overwrite each other.
    static CoverWatch*& Current()
    {
        static CoverWatch* current = nullptr;
        return current;
    }
    // Runs inside the creation and destruction of windows on the test's thread. It just records
    // and lets the operation go on, so the animation under test is not changed by being watched.
    static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l)
    {
        CoverWatch* self = Current();
        const HWND wnd = reinterpret_cast<HWND>(w);
        char cls[64] = {};
        // The class name is asked for these two codes alone, where w is a window handle. For other
        // hook codes it can be something else, a key code for instance.
        if (self && (code == HCBT_CREATEWND || code == HCBT_DESTROYWND))
            GetClassNameA(wnd, cls, sizeof cls);
        if (self && lstrcmpA(cls, "TsFormAnimationCover") == 0) {
            if (code == HCBT_CREATEWND) {
                // No dialog found counts as not visible, because the && stops before
                // IsWindowVisible.
                const HWND d = FindDialog();
                self->covers.push_back({wnd, GetTickCount(), 0, FormAnimationRunning, d && IsWindowVisible(d)});
            } else {
                for (Cover& c : self->covers)
                    if (c.wnd == wnd)
                        c.gone = GetTickCount();
            }
        }
        // The next hook's answer is passed on, as a nonzero result for these codes would stop the
        // window from being created or destroyed.
        return CallNextHookEx(nullptr, code, w, l);
    }
    // The static is set before the hook goes in, so the first call already finds its watch. The
    // hook is limited to the current thread, the one whose modal loop runs the dialogs.
    CoverWatch()
    {
        Current() = this;
        hook = SetWindowsHookExA(WH_CBT, &Proc, nullptr, GetCurrentThreadId());
    }
    // The reverse order of the constructor: no calls come any more when the pointer is cleared, so
    // none can write into a watch that is going away.
    ~CoverWatch()
    {
        UnhookWindowsHookEx(hook);
        Current() = nullptr;
    }
};

} // namespace

// With the manager's dialog animations on, a message box fades in on a
// cover before the system shows it, and closed with Escape its last
// picture fades out after it is gone.
TEST_F(DialogInput, AMessageBoxFadesInAndOut)
{
    // The settings belong to this test's own manager and go with it in TearDown, so they need no
    // resetting. The short time keeps the test quick and is the lower bound checked below.
    TvxAnimEffects* effects = (*skin)->AnimEffects();
    effects->DialogShow()->SetActive(true);
    effects->DialogShow()->SetTime(120);
    effects->DialogShow()->SetMode(atFading);
    effects->DialogHide()->SetActive(true);
    effects->DialogHide()->SetTime(120);
    // Has to exist before the message box opens, or the show's cover would be missed, and stays
    // until the end of the test because its records are read after the script.
    CoverWatch watch;
    HWND box = nullptr;
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Do([&](HWND d) {
                                       // Kept for after the script: the dialog is gone by then,
                                       // but its handle is still compared with the one the hide
                                       // animation took as its source.
                                       box = d;
                                       // Injected keys go to the foreground window. Without this
                                       // the Escape in the next step could end up in another
                                       // window and the box would stay open.
                                       SetForegroundWindow(d);
                                   }),
                                   Do([](HWND) { Press(VK_ESCAPE); }),
                               });
    ASSERT_TRUE(ran);
    // Also guards front and back below, which must not be called on an empty vector. With a single
    // cover both would name the same one.
    ASSERT_GE(watch.covers.size(), 2u) << "a cover for the show and one for the hide";
    const CoverWatch::Cover& show = watch.covers.front();
    EXPECT_TRUE(show.runningWhenMade) << "repainting waits while the show runs";
    EXPECT_FALSE(show.dialogVisibleWhenMade) << "the dialog shows only after its fade";
    // Must stop the test when it fails: with gone at 0 the unsigned subtraction in the next check
    // would wrap to a huge number and pass.
    ASSERT_NE(0u, show.gone);
    EXPECT_GE(show.gone - show.made, 120u) << "ten steps of 12 ms and the last frame";
    // The hide outlives the modal loop, so it is still under way when the script returns. The
    // assertion also keeps the next lines from using HideTimer when no hide runs.
    ASSERT_TRUE(HideAnimationRunning()) << "the hide goes on after the dialog";
    EXPECT_EQ(box, HideTimer->Source());
    EXPECT_EQ(watch.covers.back().wnd, HideTimer->Window());
    // The hide moves on while messages are pumped, so it has to be waited for here. The limit is
    // generous for a slow machine; the wait ends as soon as the animation does.
    ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
    EXPECT_FALSE(IsWindow(watch.covers.back().wnd));
    EXPECT_FALSE(FormAnimationRunning);
}

// A drag by the caption with BlendOnMoving on runs the system's move loop
// with the dialog translucent; it ends moved and opaque.
TEST_F(DialogInput, ADragByTheCaptionBlendsTheDialog)
{
    // The blend value 170 of 255 is about two thirds opaque: far enough from 255 that a dialog
    // merely marked as layered cannot be taken for a blended one.
    TvxBlendOnMoving* blend = (*skin)->AnimEffects()->BlendOnMoving();
    blend->SetActive(true);
    blend->SetBlendValue(170);
    // Starting values that fail the checks: opaque in the loop and layered afterwards. They change
    // when the script sees the drag happen.
    BYTE alphaInLoop = 255;
    bool layeredInLoop = false, layeredAfter = true;
    RECT before{}, after{};
    POINT grab{};
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Do([&](HWND d) {
                                       // The starting place is kept because the later steps and
                                       // the final checks are all relative to it.
                                       GetWindowRect(d, &before);
                                       TvxDialogWnd* dialog = DialogOf(d);
                                       // The caption between the title's start and the buttons.
                                       grab = POINT{before.left + 30, before.top + dialog->TitleHeight() / 2};
                                       // Half the title's height keeps the grab clear of the
                                       // sizing edge above and the client below. The press waits
                                       // until the pointer is there, so the drag starts from
                                       // exactly this point.
                                       MouseTo(grab.x, grab.y);
                                   }),
                                   Until([&](HWND) { return CursorAt(grab); }),
                                   Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTDOWN); }),
                                   // Inside the move loop now: the dialog fades to the blend value.
                                   Until([&](HWND d) {
                                       // Read anew on each call, since the alpha goes down step by
                                       // step: the layered style can be there while the alpha is
                                       // still above 170, and the step goes on waiting then.
                                       layeredInLoop = (GetWindowLongPtrA(d, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
                                       // The attributes can be asked of a layered window only;
                                       // until the style is set the starting 255 stays.
                                       if (layeredInLoop)
                                           GetLayeredWindowAttributes(d, nullptr, &alphaInLoop, nullptr);
                                       return layeredInLoop && alphaInLoop == 170;
                                   }),
                                   Do([&](HWND) { MouseTo(grab.x + 40, grab.y + 30); }),
                                   Until([&](HWND d) {
                                       // Waits for the left edge alone, from 200 to 240 for
                                       // example; the top is checked after the drag. Releasing
                                       // before the window has followed could end the drag short
                                       // of its goal.
                                       RECT now{};
                                       GetWindowRect(d, &now);
                                       return now.left == before.left + 40;
                                   }),
                                   Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTUP); }),
                                   Until([&](HWND d) {
                                       // The rectangle is read in the same call that finds the
                                       // dialog opaque, so the last value kept in after is from
                                       // the time when the drag had ended.
                                       layeredAfter = (GetWindowLongPtrA(d, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
                                       GetWindowRect(d, &after);
                                       return !layeredAfter;
                                   }),
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(layeredInLoop) << "translucent while dragged";
    EXPECT_EQ(170, alphaInLoop);
    EXPECT_FALSE(layeredAfter) << "opaque again after the drag";
    EXPECT_EQ(before.left + 40, after.left);
    // The dialog must have moved by just the pointer's way, 40 across and 30 down. A difference
    // would mean that the grab point slipped under the mouse.
    EXPECT_EQ(before.top + 30, after.top);
}

namespace {

// Popup menus are top-level windows of the system's class #32768, so they are looked for among the
// thread's windows and not among the dialog's children. Gives null while none is visible.
HWND FindPopupMenu()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (IsWindowVisible(w) && lstrcmpA(cls, "#32768") == 0) {
                *reinterpret_cast<HWND*>(p) = w;
                // Returning FALSE ends the enumeration, so the first visible menu found is the one
                // kept.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

// A right click on the caption opens the dialog's skinned system menu (its
// popup window wrapped, its items drawn from the skin); its Close closes
// the dialog.
TEST_F(DialogInput, TheCaptionsRightClickOpensTheSkinnedSystemMenu)
{
    // False until the script has seen the open menu, so a menu that never appears fails these
    // checks too.
    bool wrapped = false, inFront = false, activeLook = false;
    WindowPicture menu;
    const bool ran = RunScript(
        [] { Show(Message); },
        {
            Do([](HWND d) {
                RECT w{};
                GetWindowRect(d, &w);
                MouseTo(w.left + 30, w.top + DialogOf(d)->TitleHeight() / 2);
            }),
            Do([](HWND) {
                // Press and release go out together in one step, because the menu's own loop takes
                // over once the click is handled, and the later steps are called from there.
                MouseButton(MOUSEEVENTF_RIGHTDOWN);
                MouseButton(MOUSEEVENTF_RIGHTUP);
            }),
            // The menu's own loop runs now; these steps come from inside it.
            Until([&](HWND d) {
                const HWND popup = FindPopupMenu();
                if (!popup)
                    return false;
                // The dialog owns its open menu: it keeps the foreground
                // and its active title.
                inFront = GetForegroundWindow() == d;
                activeLook = DialogOf(d)->IsActive();
                // The popup is asked itself: 1 is the answer of a window that the skin handles.
                wrapped = SendMessageA(popup, SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0) == 1;
                menu = InsideRegion(popup, CapturePicture(popup, true));
                // The dialog with its menu open, for a reader.
                RECT all{}, p{};
                // The rectangle to save is the dialog and its menu together, which may stick out
                // of the dialog, with a margin of 8 pixels around both.
                GetWindowRect(FindDialog(), &all);
                GetWindowRect(popup, &p);
                UnionRect(&all, &all, &p);
                InflateRect(&all, 8, 8);
                String path = XMLT_FORMS_PICTURE; // in steps: operator+ trips a false bounds warning
                path += "-dialog-sysmenu-open.png";
                SavePng(path, ScreenArea(all));
                return true;
            }),
            [](HWND d) {
                // Close is the menu's last item.
                HMENU m = DialogOf(d)->SystemMenu->Handle();
                // The index counts positions, so with seven items the last one is 6. The rectangle
                // comes in screen coordinates, as the mouse needs it; while it cannot be had the
                // step answers false and is tried again.
                RECT r{};
                if (!GetMenuItemRect(nullptr, m, static_cast<UINT>(GetMenuItemCount(m) - 1), &r))
                    return false;
                // Clicks as a user would, with no IDCANCEL posted afterwards: the script can end
                // only if the menu's Close reaches the dialog and closes it.
                MouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                MouseButton(MOUSEEVENTF_LEFTDOWN);
                MouseButton(MOUSEEVENTF_LEFTUP);
                return true;
            },
        });
    EXPECT_TRUE(ran) << "the system menu's Close did not close the dialog";
    EXPECT_TRUE(wrapped) << "the popup window was not skinned";
    EXPECT_TRUE(inFront) << "the dialog lost the foreground to its own menu";
    EXPECT_TRUE(activeLook) << "the dialog's title turned inactive under its own menu";
    // The demo skin's popups are pale blue ($D8ECFF) inside their border.
    int pale = 0;
    // The skin's colour has red in its lowest byte while the pictures hold red in the highest, so
    // $D8ECFF is looked for as 0xFFECD8.
    for (int y = 0; y < menu.height; ++y)
        for (int x = 0; x < menu.width; ++x)
            pale += menu.At(x, y) == 0xFFECD8;
    // A menu of 180 by 200 pixels needs more than 12000 of this colour; the rest is left for text,
    // icons and border. A menu that was never captured has size 0, and 0 > 0 fails as well.
    EXPECT_GT(pale, menu.width * menu.height / 3) << "the menu is not drawn from the skin";
    ExpectGolden("dialog-sysmenu-popup", menu);
}

// Every system dialog the hook skins, under the demo skin and as the system
// draws it, side by side in build/skin-form-system-dialogs.png for a
// reader; each skinned one is painted from the skin.
TEST(SystemDialogPictures, EachDialogSkinnedBesidePlain)
{
    const Kind kinds[] = {sysdlg::Open, sysdlg::Save, sysdlg::Font, sysdlg::Colour, sysdlg::Print, sysdlg::Message,
                          sysdlg::Folder};
    std::vector<WindowPicture> rows;
    for (const Kind kind : kinds) {
        SCOPED_TRACE(Name(kind));
        WindowPicture looks[2];
        // The counter is also the index: 1 fills the skinned look, 0 the plain one. The plain run
        // comes second, so it shows as well that nothing of the skin stays behind.
        for (int skinned = 1; skinned >= 0; --skinned) {
            // Stays null in the plain run. It is made inside the loop so that the two runs share
            // no manager.
            std::unique_ptr<FormSkinManager> skin;
            if (skinned) {
                skin = std::make_unique<FormSkinManager>();
                skin->Activate();
            }
            bool wrapped = false;
            const bool ran = RunScript([kind] { Show(kind); },
                                       {
                                           [&](HWND d) {
                                               // Both runs put the dialog at the same place, clear
                                               // of the screen's edges, so the two pictures can be
                                               // compared. The flags keep its size and its z-order.
                                               SetWindowPos(d, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                                               RedrawWindow(d, nullptr, nullptr,
                                                            RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                                RDW_ALLCHILDREN);
                                               wrapped = DialogOf(d) != nullptr;
                                               looks[skinned] = InsideRegion(d, CapturePicture(d, true));
                                               return true;
                                           },
                                           Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                                       });
            EXPECT_TRUE(ran);
            // Checked both ways: a plain dialog that still has a wrapper is as wrong as a skinned
            // one without.
            EXPECT_EQ(skinned != 0, wrapped);
            skin.reset();
            // Lets the messages of the closed dialog and the removed skin run out before the next
            // dialog opens.
            PumpFor(20);
        }
        rows.push_back(Beside({looks[1], looks[0]}));
        String slug = Name(kind);
        // Spaces in a dialog's name become hyphens in the copy used for the file name; the name in
        // the trace above keeps them.
        std::replace(slug.begin(), slug.end(), ' ', '-');
        SavePng(String(XMLT_FORMS_PICTURE) + "-system-dialog-" + slug + ".png", rows.back());
    }
    // One row per dialog, the skinned look on the left.
    WindowPicture all;
    // The sheet is as wide as the widest row and as high as all rows with 8 pixels below each:
    // rows of 300 and 200 give 516.
    for (const WindowPicture& r : rows) {
        all.width = std::max(all.width, r.width);
        all.height += r.height + 8;
    }
    // White everywhere first, so the gaps and the space to the right of narrower rows need no
    // drawing. The cast makes the product a size_t, as it does for the index below.
    all.pixels.assign(static_cast<std::size_t>(all.width) * all.height, 0xFFFFFF);
    int top = 0;
    for (const WindowPicture& r : rows) {
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                all.pixels[static_cast<std::size_t>(top + y) * all.width + x] = r.At(x, y);
        // The same step as in the height's sum above; if the two differed, the last rows would be
        // written past the end of the pixels.
        top += r.height + 8;
    }
    SavePng(String(XMLT_FORMS_PICTURE) + "-system-dialogs.png", all);
}

// The dialog's own painting stays where the dialog draws more than its
// children: the colour dialog's palettes (its colour fields are hidden
// until it is opened wide); and where a child paints nothing (a message box
// without an icon keeps the icon's place) the skin's background shows.
TEST_F(DialogInput, WhatTheDialogPaintsItselfAndWhatNobodyPaints)
{
    // Pure red stands for the palette that the dialog paints itself. If the skin's background were
    // laid over it, hardly any such pixel would be left.
    int red = 0;
    const bool colour = RunScript([] { Show(Colour); },
                                  {
                                      [&](HWND d) {
                                          RedrawWindow(d, nullptr, nullptr,
                                                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                           RDW_ALLCHILDREN);
                                          const WindowPicture p = CapturePicture(d, true);
                                          for (int y = 0; y < p.height; ++y)
                                              for (int x = 0; x < p.width; ++x)
                                                  red += p.At(x, y) == 0xFF0000;
                                          return true;
                                      },
                                      Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                                  });
    ASSERT_TRUE(colour);
    // More than 50 asks for a real patch of colour, not for a few stray pixels in a glyph or an
    // edge.
    EXPECT_GT(red, 50) << "the basic colours' palette is gone";

    int checked = 0, same = 0;
    const bool box = RunScript([] { Show(Message); },
                               {
                                   [&](HWND d) {
                                       RedrawWindow(d, nullptr, nullptr,
                                                    RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                        RDW_ALLCHILDREN);
                                       const WindowPicture p = CapturePicture(d, true);
                                       TBitmap* cache = DialogOf(d)->Cache();
                                       RECT w{};
                                       GetWindowRect(d, &w);
                                       for (HWND c = GetTopWindow(d); c; c = GetNextWindow(c, GW_HWNDNEXT)) {
                                           char cls[16] = {};
                                           GetClassNameA(c, cls, sizeof cls);
                                           // The static's type is a number in the low style bits,
                                           // so it is masked and compared whole: SS_ICON is 3, and
                                           // a test of single bits would also match SS_CENTER, 1,
                                           // and SS_RIGHT, 2.
                                           if (lstrcmpiA(cls, "Static") || !IsWindowVisible(c) ||
                                               (GetWindowLongPtrA(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
                                               continue;
                                           RECT r{};
                                           GetWindowRect(c, &r);
                                           // Where no other child (a button) lies over it.
                                           auto covered = [&](int sx, int sy) {
                                               // Takes a point in screen coordinates and asks the
                                               // visible children except the icon's own static.
                                               // PtInRect leaves out the right and bottom edges, as
                                               // the pixel loops do, so a pixel just beside a
                                               // button still counts.
                                               for (HWND o = GetTopWindow(d); o; o = GetNextWindow(o, GW_HWNDNEXT)) {
                                                   RECT q{};
                                                   GetWindowRect(o, &q);
                                                   if (o != c && IsWindowVisible(o) && PtInRect(&q, POINT{sx, sy}))
                                                       return true;
                                               }
                                               return false;
                                           };
                                           for (int sy = r.top; sy < r.bottom; ++sy)
                                               for (int sx = r.left; sx < r.right; ++sx) {
                                                   if (covered(sx, sy))
                                                       continue;
                                                   // The covered test above needs screen coordinates,
                                                   // while cache and picture need window ones, so the
                                                   // shift comes after it.
                                                   const int x = sx - w.left, y = sy - w.top;
                                                   ++checked;
                                                   same += (static_cast<const Cardinal*>(cache->ScanLine(y))[x] & 0xFFFFFF) ==
                                                           p.At(x, y);
                                               }
                                       }
                                       return true;
                                   },
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(box);
    // An empty place exists only where the system keeps a visible icon static without an icon. The
    // palette's check has already been made by then.
    if (checked == 0)
        GTEST_SKIP() << "this system's message box has no icon place without an icon";
    EXPECT_EQ(checked, same) << "the empty icon's place shows something else than the dialog's background";
}
