// The skin library's check box without a skin manager: the platform's check
// box in look and behaviour, plus its own sizing to the caption, read-only
// mode and value-change event.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "classlib/core/Filer.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/controls/sCheckBox.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "ControlPictures.h"

namespace {

// Drives one check box the way a program, a form file or a user would, then reads the result back
// from the object, from the native window and from captured pixels. The fixture gives each test a
// fresh form with a box on it; expected sizes come from measuring the caption in the box's own
// font, so they hold for whatever font the machine has. Small structs on the test's stack receive
// events or messages through method pointers. Where a test loads a skin, the global DefaultManager
// has to point at the manager before the box looks up its section, and must be cleared before that
// manager is destroyed.
struct ChangeCounter {
    int count = 0;
    // Read back from the box inside the handler, so an event raised before the state changed would
    // leave it false.
    bool checkedWhenRaised = false;
    TsCheckBox* box = nullptr;
    void Changed(TObject*)
    {
        ++count;
        // With no box set the result is false rather than a null dereference.
        checkedWhenRaised = box && box->Checked();
    }
};

class CheckBox : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 400, 200);
        // The form is owner and parent of the box, which is why TearDown frees the form alone.
        box = New<TsCheckBox>(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 150, 20);
        form->Show();
    }
    void TearDown() override { form->Free(); }

    // Measures in the box's current font on the screen's device context. The length passed is the
    // string's size in bytes, as the ANSI call expects.
    TSize TextSize(const String& text)
    {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, box->Font()->Handle());
        SIZE s{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
        // The old font goes back before the context is released, because the selected one still
        // belongs to the box.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return TSize{s.cx, s.cy};
    }

    TForm* form = nullptr;
    TsCheckBox* box = nullptr;
};

} // namespace

TEST_F(CheckBox, SizesItselfToItsCaption)
{
    box->SetCaption("с учётом подкаталогов");
    const TSize text = TextSize("с учётом подкаталогов");
    EXPECT_EQ(text.cx + 20, box->Width());
    // The text's height plus 4, but at least 20: a text 13 high gives max(17, 20) = 20, one 18
    // high gives 22.
    EXPECT_EQ(std::max(text.cy + 4, 20), box->Height());

    box->SetCaption("");
    EXPECT_EQ(20, box->Width());
    EXPECT_EQ(20, box->Height());

    // AutoSize goes off before the caption changes; in the other order the box would already have
    // resized itself.
    box->SetAutoSize(false);
    box->SetCaption("длинная подпись без подгонки");
    EXPECT_EQ(20, box->Width()) << "without AutoSize the size stays";
}

// The size the box asks for itself: without a skin and without AutoSize
// the size proposed stands.
TEST_F(CheckBox, ItsOwnSizeFollowsAutoSize)
{
    box->SetCaption("с учётом подкаталогов");
    const TSize text = TextSize("с учётом подкаталогов");
    struct Case {
        bool autoSize;
        TSize expected;
    } cases[] = {{true, TSize{text.cx + 20, std::max(text.cy + 4, 20)}}, {false, TSize{77, 33}}};
    for (const Case& c : cases) {
        box->SetAutoSize(c.autoSize);
        // The proposal goes in by reference. With AutoSize it is overwritten by the size of the
        // caption; without it 77 x 33 comes back untouched. The result is true both times, so it
        // does not tell whether the size was changed.
        int w = 77, h = 33;
        EXPECT_TRUE(box->CanAutoSize(w, h)) << c.autoSize;
        EXPECT_EQ(c.expected.cx, w) << c.autoSize;
        EXPECT_EQ(c.expected.cy, h) << c.autoSize;
    }
}

// A value given by the program shows at once, not when the system gets
// round to painting.
TEST_F(CheckBox, AValueGivenIsPaintedAtOnce)
{
    // Sits in front of the box's window procedure, counts the paint messages and passes every
    // message on, so the box behaves as usual.
    struct Spy {
        TWndMethod saved;
        int paints = 0;
        void Watch(TMessage& m)
        {
            paints += m.Msg == WM_PAINT;
            saved(m);
        }
    } spy;
    // Paints still pending from showing the form are used up here, before the counting starts.
    Application->ProcessMessages();
    spy.saved = box->WindowProc();
    box->SetWindowProc(TWndMethod(&spy, &Spy::Watch));
    // No messages are pumped while the spy is in place, so a paint it counts was delivered inside
    // SetChecked. Merely invalidating the window would leave the count at 0.
    box->SetChecked(true);
    // The spy lives on the stack: the saved procedure must be back before the test ends and the
    // form is torn down.
    box->SetWindowProc(spy.saved);
    EXPECT_GT(spy.paints, 0);
}

TEST_F(CheckBox, NoSkinManagerMeansNoSkin)
{
    EXPECT_EQ("CHECKBOX", box->SkinData()->SkinSection());
    EXPECT_EQ(-1, box->SkinData()->SectionIndex);
    EXPECT_FALSE(box->SkinData()->IsSkinned());
    // The window answers skin commands without a skin too. The application comes back as a plain
    // integer, which the caller has to cast to a pointer.
    EXPECT_TRUE(SkinCommandSaysYes(box->Handle(), SKC_ISHANDLED));
    EXPECT_EQ(reinterpret_cast<NativeInt>(Application), SendSkinCommand(box->Handle(), SKC_GETAPPLICATION, 0));
}

TEST_F(CheckBox, ValueChangedOnlyWhenTheValueChanges)
{
    ChangeCounter counter;
    counter.box = box;
    box->OnValueChanged = TNotifyEvent(&counter, &ChangeCounter::Changed);
    box->SetChecked(false);
    EXPECT_EQ(0, counter.count) << "the same value";
    box->SetChecked(true);
    EXPECT_EQ(1, counter.count);
    EXPECT_TRUE(counter.checkedWhenRaised) << "raised after the state changed";
    EXPECT_EQ(BST_CHECKED, SendMessageA(box->Handle(), BM_GETCHECK, 0, 0));
    // The click unchecks the box, yet the count stays at 1: code that must hear of clicks cannot
    // rely on OnValueChanged.
    SendMessageA(box->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(1, counter.count) << "a click changes State, not through Checked";
}

TEST_F(CheckBox, StreamedStateSetsTheBoxWithoutValueChanged)
{
    const String text = "object Form2: TForm\n"
                        "  object Box1: TsCheckBox\n"
                        "    Left = 544\n"
                        "    Top = 26\n"
                        "    Width = 198\n"
                        "    Height = 24\n"
                        "    Caption = 'с учётом подкаталогов'\n"
                        "    Checked = True\n"
                        "    State = cbChecked\n"
                        "    ReadOnly = True\n"
                        "    Margin = 3\n"
                        "  end\n"
                        "end\n";
    auto* read = static_cast<TForm*>(ReadComponentText(AnsiToUtf8(text), new TForm(Application)));
    // The cast gives null both for a missing name and for a component of another class.
    auto* loaded = dynamic_cast<TsCheckBox*>(read->FindComponent("Box1"));
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(loaded->Checked());
    EXPECT_TRUE(loaded->ReadOnly());
    EXPECT_EQ(3, loaded->Margin());
    const TSize size = TextSize("с учётом подкаталогов");
    // The streamed Width of 198 and Height of 24 give way to the size worked out from the caption,
    // while Left stays as read.
    EXPECT_EQ(size.cx + 20, loaded->Width()) << "sized to the caption once loaded";
    EXPECT_EQ(std::max(size.cy + 4, 20), loaded->Height());
    EXPECT_EQ(544, loaded->Left());
    read->Free();
}

TEST_F(CheckBox, ReadOnlyRefusesMouseAndKeyboard)
{
    struct Input {
        const char* name;
        std::function<void(HWND)> send;
    } inputs[] = {
        {"click", [](HWND w) { SendMessageA(w, BM_CLICK, 0, 0); }},
        {"mouse",
         [](HWND w) {
             // A click is complete with the release, so both halves are sent, at a point inside
             // the box.
             SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
             SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         }},
        {"space",
         [](HWND w) {
             // Keys go to the focused window in real use, so the focus is given before the key
             // messages.
             SetFocus(w);
             SendMessageA(w, WM_KEYDOWN, VK_SPACE, 0x00390001);
             SendMessageA(w, WM_KEYUP, VK_SPACE, 0xC0390001);
         }},
    };
    // The writable round comes first and proves that the input does toggle the box; without it the
    // read-only refusal would prove nothing.
    for (const Input& input : inputs)
        for (bool readOnly : {false, true}) {
            box->SetReadOnly(readOnly);
            // Both rounds start unchecked, so what the previous input left behind cannot pass for
            // a result.
            box->SetChecked(false);
            input.send(box->Handle());
            Application->ProcessMessages();
            EXPECT_EQ(!readOnly, box->Checked()) << input.name << ", read-only " << readOnly;
            EXPECT_EQ(!readOnly ? BST_CHECKED : BST_UNCHECKED, SendMessageA(box->Handle(), BM_GETCHECK, 0, 0))
                << input.name << ": the platform's box shows the same";
            // A refused press must not leave the box looking held down either.
            EXPECT_FALSE(box->Pressed());
        }
    box->SetReadOnly(true);
    box->SetChecked(true);
    EXPECT_EQ(BST_CHECKED, SendMessageA(box->Handle(), BM_GETCHECK, 0, 0)) << "code still sets the state";
    EXPECT_EQ(0, SendMessageA(box->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5)));
    EXPECT_TRUE(box->Checked()) << "a double click is swallowed";
}

TEST_F(CheckBox, LooksLikeThePlatformCheckBoxBesideIt)
{
    auto* standard = new TCheckBox(form);
    standard->SetParent(form);
    auto* focused = new TEdit(form); // the focus frame is nobody's here
    focused->SetParent(form);
    focused->SetBounds(200, 10, 50, 20);
    focused->SetFocus();
    struct Case {
        const char* caption;
        TCheckBoxState state;
        bool enabled;
        TAlignment alignment;
    } cases[] = {
        {"с учётом подкаталогов", cbChecked, true, taRightJustify},
        {"с учётом подкаталогов", cbUnchecked, true, taRightJustify},
        {"Серый", cbGrayed, true, taRightJustify},
        {"Недоступен", cbChecked, false, taRightJustify},
        {"Слева", cbChecked, true, taLeftJustify},
    };
    for (const Case& c : cases) {
        for (TCheckBox* b : {static_cast<TCheckBox*>(box), standard}) {
            b->SetAllowGrayed(true);
            b->SetCaption(c.caption);
            b->SetState(c.state);
            b->SetEnabled(c.enabled);
            b->SetAlignment(c.alignment);
        }
        // The size is settled after the caption and alignment are in place, then copied to the
        // standard box, since pictures of different sizes could not be equal.
        box->AdjustSize();
        standard->SetBounds(10, 60, box->Width(), box->Height());
        Application->ProcessMessages();
        const WindowPicture mine = TakePicture(box->Handle());
        // Two blank pictures would also be equal, so at least three colours are demanded first.
        EXPECT_GE(std::set<std::uint32_t>(mine.pixels.begin(), mine.pixels.end()).size(), 3u) << "box and text painted";
        EXPECT_TRUE(mine == TakePicture(standard->Handle())) << c.caption;
    }
    // Window styles too: nothing of its own.
    EXPECT_EQ(GetWindowLongPtrA(standard->Handle(), GWL_STYLE), GetWindowLongPtrA(box->Handle(), GWL_STYLE));
}

TEST_F(CheckBox, AnExceptionFromAClickHandlerStaysInTheWindowProcedure)
{
    struct Thrower {
        void Click(TObject*) { throw Exception("обработчик упал"); }
    } thrower;
    driver::ExceptionJournal journal;
    box->OnClick = TNotifyEvent(&thrower, &Thrower::Click);
    // The handler runs inside a window procedure called by the system, and an exception must not
    // unwind through the system's frames. It has to be caught there and reported, which the
    // journal picks up.
    EXPECT_NO_THROW(SendMessageA(box->Handle(), BM_CLICK, 0, 0));
    // Comparing the whole list also proves that the exception was reported exactly once.
    EXPECT_EQ(std::vector<String>{"обработчик упал"}, journal.messages);
    EXPECT_FALSE(box->Pressed()) << "the press ended all the same";
}

TEST_F(CheckBox, UnderASkinTheSizeAndGlyphPlaceFollowTheGlyph)
{
    const String folder = MakeTempFolder("xmlt-checkbox");
    MakeFolderSkin(folder + "\\demo", DemoSkin());
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    LoadSkinInto(*manager, folder + "\\demo");
    DefaultManager = manager.get();
    // The box was created before there was a manager, so it must look its section up again.
    box->SkinData()->UpdateIndexes();
    ASSERT_TRUE(box->SkinData()->IsSkinned());

    box->SetCaption("Флажок");
    const TSize text = TextSize("Флажок");
    // Without a box mask in the skin the glyph is 16 x 16.
    EXPECT_EQ(16 + 2 * 2 + text.cx + 8, box->Width());
    // For a text 40 x 13 the width is 16 + 4 + 40 + 8 = 68 and the height max(16, 17) + 2 = 19.
    EXPECT_EQ(std::max(16, text.cy + 2 * 2) + 2, box->Height());

    // A strip of three 16 x 16 frames: one frame wide.
    TBitmap strip;
    strip.SetSize(48, 16);
    box->SetGlyphChecked(&strip);
    box->SetGlyphUnChecked(&strip);
    // Aligned to the top, the glyph starts at 0, so the expected rectangle does not depend on the
    // text's height.
    box->SetVerticalAlign(TvaAlign::vaTop);
    EXPECT_EQ(TRect(2, 0, 18, 16), box->GlyphRect()) << "right-justified text: the glyph at the left margin";
    box->SetAlignment(taLeftJustify);
    const TRect r = box->GlyphRect();
    EXPECT_EQ(box->Width() - 16 - 2, r.Left) << "text at the left: the glyph at the right";
    // The alignment is still left-justified here; the reading direction alone brings the glyph
    // back to the left margin of 2.
    box->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(2, box->GlyphRect().Left) << "right-to-left swaps the sides";

    // The box outlives the manager until TearDown, so the global pointer is cleared first and
    // cannot lead to a destroyed object.
    DefaultManager = nullptr;
    manager.reset();
    RemoveFolder(folder);
}

TEST(CheckBoxGlyph, AFrameOfAStripIsSquareOrTheWholeStrip)
{
    // 48 x 16 divides into squares, so a frame is 16 wide; 40 is no multiple of 16, so the strip
    // counts as one frame of 40. A height of 0 must not be divided by: the whole width comes back.
    const struct {
        int width, height, frame;
    } cases[] = {{48, 16, 16}, {16, 16, 16}, {40, 16, 40}, {0, 16, 0}, {16, 0, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(c.frame, GlyphFrameWidth(c.width, c.height)) << c.width << " x " << c.height;
}
