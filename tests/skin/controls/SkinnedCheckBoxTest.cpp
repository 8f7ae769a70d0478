// The skin library's check box under the demo skin: every state painted from
// its section and the skin's box masks, compared with golden pictures; state
// changes by mouse and keyboard messages; fades; and the platform's look given
// back exactly when the skin goes.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"
#include "TestImages.h"

namespace {

// Drives real check box windows on a form that is shown for each test and holds an edit with the
// focus. A test makes its boxes with NewBox and applies the skin with Skin, before or after them.
// It then sends messages straight to a box's handle, so each handler has finished when the next
// line runs. Results are read from the box's properties and from pictures of its window. The skin
// session is a member of the fixture, so it outlives the form that TearDown frees.
class SkinnedCheckBox : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 320, 160);
        other = new TEdit(form); // holds the focus when the box must not
        other->SetParent(form);
        other->SetBounds(200, 100, 60, 20);
        form->Show();
        SetForegroundWindow(form->Handle());
        // The focus is given only once the form shows, so that the edit has a visible window to
        // take it.
        other->SetFocus();
    }
    void TearDown() override
    {
        form->Free();
    }
    void Skin(bool fading = false) { skin.Apply(fading ? "CHECKBOX" : nullptr); }
    TsCheckBox* NewBox(const String& caption, TCheckBoxState state)
    {
        auto* box = New<TsCheckBox>(form);
        box->SetParent(form);
        box->SetLeft(10);
        box->SetTop(10);
        // Grayed is allowed before the state is set, since callers pass cbGrayed too. It also puts
        // grayed into the click cycle that the input test expects.
        box->SetAllowGrayed(true);
        box->SetCaption(caption);
        box->SetState(state);
        return box;
    }
    // The cursor over the box and a mouse move as the system sends it.
    static void Hover(TsCheckBox* box)
    {
        // The real cursor goes along with the message, so anything that asks for its position
        // finds it over the box too. SetCursorPos takes screen coordinates, the message client
        // ones.
        POINT p{5, 5};
        ClientToScreen(box->Handle(), &p);
        SetCursorPos(p.x, p.y);
        SendMessageA(box->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    }

    DemoSkinSession skin{"xmlt-skinbox"};
    TForm* form = nullptr;
    TEdit* other = nullptr;
};

// How a case brings its box into a look: each value but Normal stands for one action in the switch
// of the test below.
enum class Look { Normal, Hot, Pressed, Focused, Disabled };

} // namespace

TEST_F(SkinnedCheckBox, EveryStateIsPaintedFromItsSection)
{
    Skin();
    struct Case {
        const char* name;
        TCheckBoxState state;
        Look look;
        TAlignment alignment = taRightJustify;
    } cases[] = {
        {"unchecked", cbUnchecked, Look::Normal},       {"checked", cbChecked, Look::Normal},
        {"grayed", cbGrayed, Look::Normal},             {"unchecked-hot", cbUnchecked, Look::Hot},
        {"checked-hot", cbChecked, Look::Hot},          {"grayed-hot", cbGrayed, Look::Hot},
        {"unchecked-pressed", cbUnchecked, Look::Pressed}, {"checked-pressed", cbChecked, Look::Pressed},
        {"grayed-pressed", cbGrayed, Look::Pressed},    {"unchecked-focused", cbUnchecked, Look::Focused},
        {"checked-focused", cbChecked, Look::Focused},  {"grayed-focused", cbGrayed, Look::Focused},
        {"unchecked-disabled", cbUnchecked, Look::Disabled}, {"checked-disabled", cbChecked, Look::Disabled},
        {"grayed-disabled", cbGrayed, Look::Disabled},  {"checked-left-text", cbChecked, Look::Normal, taLeftJustify},
    };
    for (const Case& c : cases) {
        // Each case gets a box of its own, so no hover, press or focus is carried over from the
        // case before.
        TsCheckBox* box = NewBox("Флажок", c.state);
        box->SetAlignment(c.alignment);
        ASSERT_TRUE(box->SkinData()->IsSkinned(true)) << c.name;
        switch (c.look) {
        case Look::Hot:
            Hover(box);
            EXPECT_TRUE(box->SkinData()->MouseInside) << c.name;
            break;
        case Look::Pressed:
            // No button-up follows, so the box is still held down when its picture is taken.
            SendMessageA(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            EXPECT_TRUE(box->Pressed()) << c.name;
            break;
        case Look::Focused:
            box->SetFocus();
            EXPECT_EQ(box->Handle(), GetFocus()) << c.name;
            break;
        case Look::Disabled:
            box->SetEnabled(false);
            break;
        case Look::Normal:
            break;
        }
        const WindowPicture picture = TakePicture(box->Handle());
        // The case's name selects the golden picture, so a renamed case needs its picture under
        // the new name. An empty result means a match.
        const String failure = CompareWithGolden(picture, String("checkbox-") + c.name);
        EXPECT_TRUE(failure.empty()) << failure;
        // The box is the skin's: its frame colour is in the picture.
        const TRect glyph = box->GlyphRect();
        const std::uint32_t frame = c.look == Look::Disabled ? picture.At(glyph.Left + 8, glyph.Top)
                                                               : picture.At(glyph.Left + 8, glyph.Top + 1);
        if (c.look == Look::Normal) {
            // Compares channel by channel with a tolerance of 3: for 0x70300A red may be 109 to
            // 115, green 45 to 51 and blue 7 to 13.
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int((0x70300Au >> shift) & 0xFF), int((frame >> shift) & 0xFF), 3)
                    << c.name << ": the box's frame in the skin's colour";
        }
        // The next box takes the same place, so this one goes first. The edit then gets the focus
        // back, or a focused case would leave none for the next one to start from.
        box->Free();
        other->SetFocus();
    }
}

TEST_F(SkinnedCheckBox, RemovingTheSkinGivesBackThePlatformLookExactly)
{
    TsCheckBox* boxes[] = {NewBox("Не отмечен", cbUnchecked), NewBox("Отмечен", cbChecked),
                           NewBox("Неопределён", cbGrayed)};
    // NewBox puts every box at the top 10; these move to 10, 40 and 70 so that none covers
    // another.
    for (int i = 0; i < 3; ++i)
        boxes[i]->SetTop(10 + 30 * i);
    boxes[2]->SetEnabled(false);
    Application->ProcessMessages();
    std::vector<WindowPicture> before;
    std::vector<LONG_PTR> styles;
    for (TsCheckBox* b : boxes) {
        before.push_back(TakePicture(b->Handle()));
        styles.push_back(GetWindowLongPtrA(b->Handle(), GWL_STYLE));
    }
    Skin();
    // Without this check a skin that never showed would pass the comparison after its removal.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(before[i] == TakePicture(boxes[i]->Handle())) << i << ": skinned, the look changed";
    // Measured while skinned; it must differ later, which shows that the box was sized anew.
    const int width = boxes[1]->Width();

    skin.Manager()->DeactivateSkin();
    Application->ProcessMessages();
    EXPECT_NE(width, boxes[1]->Width()) << "the platform's size again";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(boxes[i]->SkinData()->IsSkinned());
        EXPECT_TRUE(before[i] == TakePicture(boxes[i]->Handle())) << i << ": the platform's look again";
        EXPECT_EQ(styles[i], GetWindowLongPtrA(boxes[i]->Handle(), GWL_STYLE));
        // The cast relies on the states having the platform's check values: unchecked 0, checked
        // 1, grayed 2.
        EXPECT_EQ(static_cast<LRESULT>(boxes[i]->State()), SendMessageA(boxes[i]->Handle(), BM_GETCHECK, 0, 0))
            << "the platform's box holds the state";
    }
}

TEST_F(SkinnedCheckBox, MouseAndSpaceBarChangeTheStateUnlessReadOnly)
{
    Skin();
    TsCheckBox* box = NewBox("Флажок", cbUnchecked);
    struct Input {
        const char* name;
        void (*down)(HWND);
        void (*up)(HWND);
    } inputs[] = {
        {"mouse", [](HWND w) { SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); },
         [](HWND w) { SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5)); }},
        {"space", [](HWND w) { SendMessageA(w, WM_KEYDOWN, VK_SPACE, 0x00390001); },
         [](HWND w) { SendMessageA(w, WM_KEYUP, VK_SPACE, 0xC0390001); }},
    };
    for (const Input& input : inputs) {
        for (bool readOnly : {false, true}) {
            box->SetReadOnly(readOnly);
            box->SetState(cbUnchecked);
            // With grayed allowed, three clicks go from unchecked through grayed and checked back
            // to unchecked. A read-only box must stay unchecked through all three, and must not
            // even look pressed.
            const TCheckBoxState expected[] = {cbGrayed, cbChecked, cbUnchecked};
            for (TCheckBoxState next : expected) {
                input.down(box->Handle());
                EXPECT_EQ(!readOnly, box->Pressed()) << input.name;
                input.up(box->Handle());
                EXPECT_FALSE(box->Pressed());
                EXPECT_EQ(readOnly ? cbUnchecked : next, box->State()) << input.name << ", read-only " << readOnly;
            }
        }
        // The mouse pass proves this, as the edit had the focus before it. In the space pass the
        // box merely still has it: sent keys reach the handle without any focus.
        EXPECT_EQ(box->Handle(), GetFocus()) << input.name << ": the box took the focus";
    }
    // Other keys reach the platform as they are; the box keeps its state.
    box->SetReadOnly(false);
    SendMessageA(box->Handle(), WM_KEYDOWN, 'A', 0x001E0001);
    SendMessageA(box->Handle(), WM_KEYUP, 'A', 0xC01E0001);
    EXPECT_EQ(cbUnchecked, box->State());
}

TEST_F(SkinnedCheckBox, AHotChangeFadesToItsEndAndAFadeEndsWithTheBox)
{
    Skin(true);
    TsCheckBox* box = NewBox("Флажок", cbChecked);
    box->SetAnimatEvents(TvxAnimatEvents{aeMouseEnter, aeMouseLeave});
    Application->ProcessMessages();
    const WindowPicture normal = TakePicture(box->Handle());
    Hover(box);
    // The counter is shared by all fades, so the exact numbers here need no other fade to be
    // running. It is read before any message is pumped: the fade must start within the mouse move
    // itself.
    EXPECT_EQ(1, LiveFadeTimers) << "the hot change fades";
    EXPECT_TRUE(driver::PumpUntil([] { return LiveFadeTimers == 0; }, 30000)) << "and ends";
    EXPECT_FALSE(normal == TakePicture(box->Handle())) << "in the hot look";

    // Sent by hand while the cursor still rests on the box, to start a second fade that is running
    // when the box is freed.
    SendMessageA(box->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(1, LiveFadeTimers) << "leaving fades back";
    box->Free();
    EXPECT_EQ(0, LiveFadeTimers) << "the box took its fade with it";
    // A timer message left behind for the freed box would arrive here, inside this test.
    Application->ProcessMessages();
}

TEST_F(SkinnedCheckBox, AnImageListGivesTheBoxItsFramesWhileBothIndexesAreSet)
{
    Skin();
    auto list = FramesList(form);
    TsCheckBox* box = NewBox("Флажок", cbChecked);
    // No index is set: the box's defaults already choose the picture for the checked state.
    box->SetImages(list.get());
    const TRect r = box->GlyphRect();
    EXPECT_EQ(16, r.Width()) << "a 48 x 16 picture is three frames";
    // The frame's colour, blended by its alpha: the one channel of the frame.
    const auto shown = [&] {
        // Reads the middle of the 16 x 16 frame, from a new picture at every call.
        const std::uint32_t c = TakePicture(box->Handle()).At(r.Left + 8, r.Top + 8);
        return ((c >> 16) & 0xFF) > 240 ? 'r' : ((c >> 8) & 0xFF) > 240 ? 'g' : (c & 0xFF) > 240 ? 'b' : '?';
    };
    EXPECT_EQ('r', shown()) << "the normal frame";
    Hover(box);
    EXPECT_EQ('g', shown()) << "the hot frame";
    SendMessageA(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ('b', shown()) << "the pressed frame";
    SendMessageA(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    box->SetImgChecked(-1);
    // The release above moved the box on from checked to unchecked, so checked is set again for
    // the cleared index to matter.
    box->SetState(cbChecked);
    EXPECT_EQ('?', shown()) << "an index of -1: the skin's own box again";
}
