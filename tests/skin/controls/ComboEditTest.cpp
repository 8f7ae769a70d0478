// The skin library's combo edit: its button sized and pictured from the
// default glyph list (the program's PNG resources) or its own image list,
// the text kept clear of the button, the click key, Enter and Esc sent to
// the form, direct input, the drop-down's place on the desktop; under the
// demo skin its look compared with golden pictures and given back when the
// skin goes.
#include <gtest/gtest.h>

#include <vector>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/controls/sCustomComboEdit.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"
#include "RealInput.h"

// A form that counts the dialog keys its controls send it.
class KeyForm : public TForm {
    XMLT_CLASS(KeyForm, TForm)
    using TForm::TForm;
    // Kept in order of arrival with repeats, since the Enter and Esc test compares the whole list.
    std::vector<WPARAM> dialogKeys;

protected:
    // The key is noted before TForm sees the message, so it is recorded whatever the inherited
    // handling makes of it.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == CM_DIALOGKEY)
            dialogKeys.push_back(m.WParam);
        TForm::WndProc(m);
    }
};

namespace {

struct Counter {
    int count = 0;
    void Hit(TObject*) { ++count; }
};

// The form owns the edits, so freeing it in TearDown takes them along. TearDown runs before the
// fixture's members are destroyed, so the controls are gone before the skin session ends.
class ComboEdit : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<KeyForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(250, 140, 60, 21);
        edit = New<TsCustomComboEdit>(form);
        edit->SetParent(form);
        edit->SetBounds(10, 30, 180, 21);
        // The same index the glyph test reads from the default list, so the button's pixels can be
        // checked against that picture.
        edit->SetDefaultGlyphIndex(1);
        edit->SetText("C:\\Отчёты");
        form->Show();
        SetForegroundWindow(form->Handle());
        // The focus starts in the other edit, so pictures of the combo edit carry no caret. Tests
        // that send it keys move the focus themselves.
        other->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        form->Free();
    }
    // Kept out of SetUp so that a test can first record the unskinned look or behaviour.
    void Skin() { skin.Apply(); }
    // The keyboard state the key messages are read with: Alt held or not.
    static void HoldAlt(bool held)
    {
        // A sent key message does not change the thread's keyboard state, so Alt has to be set
        // here as well. The present state is read first and VK_MENU alone is changed; 0x80 is the
        // bit for a key held down. A test that holds Alt must release it again.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_MENU] = held ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    WindowPicture Picture()
    {
        // RDW_UPDATENOW paints before the call returns and RDW_FRAME includes the non-client area,
        // so the window DC read below shows the current state. The picture starts at the window's
        // corner, not the client area's, and coordinates in it must allow for the frame.
        RedrawWindow(edit->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
        Application->ProcessMessages();
        return CapturePicture(edit->Handle(), true);
    }
    RECT TextRect()
    {
        RECT r{};
        // The platform's own formatting rectangle, in client coordinates: where the edit lays out
        // its text, not what has been painted.
        SendMessageA(edit->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }

    DemoSkinSession skin{"xmlt-comboedit"};
    KeyForm* form = nullptr;
    TEdit* other = nullptr;
    TsCustomComboEdit* edit = nullptr;
};

} // namespace

TEST_F(ComboEdit, TheButtonShowsTheDefaultGlyphFromTheProgramsResources)
{
    TCustomImageList* list = DefaultGlyphList();
    ASSERT_EQ(5, list->Count()) << "SF, SR, SD, SE, SC";
    // Three frames of 16 pixels side by side, 3 * 16 = 48. That is why the button below reports
    // three glyphs yet is just one frame wide plus 2.
    EXPECT_EQ(48, list->Width());
    EXPECT_EQ(16, list->Height());
    TBitmap folderPicture;
    ASSERT_TRUE(list->GetBitmap(1, &folderPicture));
    int inked = 0;
    // Row 5 of the first frame alone. The top byte of a 32-bit pixel is its alpha, so this counts
    // the pixels that are not fully transparent; more than 8 of the 16 must be.
    for (int x = 0; x < 16; ++x)
        inked += (static_cast<std::uint32_t*>(folderPicture.ScanLine(5))[x] >> 24) != 0;
    EXPECT_GT(inked, 8) << "the folder's top edge is drawn";

    EXPECT_EQ(18, edit->Button()->Width()) << "16 + 2";
    EXPECT_EQ(3, edit->Button()->NumGlyphs());
    RECT client{};
    GetClientRect(edit->Handle(), &client);
    // Taken while the button is shown; hiding it later must move this edge right by exactly the
    // button's 18 pixels.
    const int withButton = TextRect().right;
    // Normal frame of the folder, unskinned, over the edit's face.
    const WindowPicture picture = Picture();
    // From client to picture coordinates: 2 for the edit's frame, then 1 for half of the button's
    // 2 spare pixels. Vertically the 16-pixel glyph is centred, so a button 17 high gives 2 + (17
    // - 16) / 2 = 2.
    const int bx = 2 + edit->Button()->Left() + 1, by = 2 + (edit->Button()->Height() - 16) / 2;
    EXPECT_EQ(0x404040u, picture.At(bx + 2, by + 5)) << "the folder's ink of the normal frame";

    edit->SetShowButton(false);
    EXPECT_FALSE(edit->Button()->Visible());
    EXPECT_EQ(0, edit->Button()->Width());
    EXPECT_EQ(withButton + 18, TextRect().right) << "the text stops before the button, or reaches the edge";
    EXPECT_GE(TextRect().right, client.right - 5);
}

TEST_F(ComboEdit, AnOwnImageListGivesTheButtonItsPicture)
{
    // The list has no owner and lives on the stack, so the edit must be detached from it before
    // the test ends; the SetImages(nullptr) below does that as well as testing the way back.
    TImageList list(nullptr);
    list.SetWidth(20);
    list.SetHeight(20);
    TBitmap square;
    square.SetPixelFormat(pf24bit);
    square.SetSize(20, 20);
    list.Add(&square);
    edit->GlyphMode()->SetImages(&list);
    edit->GlyphMode()->SetImageIndex(0);
    // The rule is the same as for the default list, picture width plus 2: 20 + 2 = 22. A 20-pixel
    // picture counts as a single frame.
    EXPECT_EQ(22, edit->Button()->Width());
    EXPECT_EQ(1, edit->Button()->NumGlyphs());
    edit->GlyphMode()->SetImages(nullptr);
    EXPECT_EQ(18, edit->Button()->Width()) << "back to the default list";
}

TEST_F(ComboEdit, TheClickKeyClicksUnlessReadOnlyAndDirectInputOnlyStopsTyping)
{
    Counter clicks;
    edit->OnButtonClick = TNotifyEvent(&clicks, &Counter::Hit);
    edit->SetFocus();
    HoldAlt(true);
    // Bit 29 of the lParam marks Alt as held, as in a real system key message, and agrees with the
    // keyboard state set above.
    SendMessageA(edit->Handle(), WM_SYSKEYDOWN, VK_DOWN, 0x20500001);
    EXPECT_EQ(1, clicks.count) << "Alt+Down";
    edit->SetReadOnly(true);
    SendMessageA(edit->Handle(), WM_SYSKEYDOWN, VK_DOWN, 0x20500001);
    EXPECT_EQ(1, clicks.count) << "read-only";
    HoldAlt(false);
    // Cleared again so that the checks below see the effect of direct input alone.
    edit->SetReadOnly(false);

    edit->SetDirectInput(false);
    // Two separate things: the edit's own read-only property stays false while the window style
    // says read-only. The click key test above depends on the property, typing on the style.
    EXPECT_FALSE(edit->GetReadOnly());
    EXPECT_TRUE(GetWindowLongPtrA(edit->Handle(), GWL_STYLE) & ES_READONLY) << "the platform's edit takes no typing";
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0); // nothing
    edit->Button()->Click();
    EXPECT_EQ(2, clicks.count) << "the button still works";
    const String before = edit->Text();
    SendMessageA(edit->Handle(), WM_CUT, 0, 0);
    EXPECT_EQ(before, edit->Text()) << "no cut without direct input";
}

namespace {
// Hears the keys the edit is given; takes the one it is told to.
struct KeyListener {
    // Filled before the key is taken, so a taken key is listed too.
    std::vector<Word> heard;
    // Zero takes nothing: clearing a key that is already zero changes nothing.
    Word take = 0;
    void Down(TObject*, Word& key, TShiftState)
    {
        heard.push_back(key);
        // The key comes by reference, and setting it to zero tells the caller that it has been
        // dealt with.
        if (key == take)
            key = 0;
    }
};
} // namespace

// OnKeyDown hears the click key before the button is pressed, once, and a
// handler that takes the key keeps the button from being pressed.
TEST_F(ComboEdit, TheKeyHandlerHearsTheClickKeyFirstAndMayTakeIt)
{
    Counter clicks;
    edit->OnButtonClick = TNotifyEvent(&clicks, &Counter::Hit);
    edit->SetFocus();
    HoldAlt(true);
    struct Case {
        Word take;
        int clicks;
    };
    // With take 0 the key passes on and gives one click; with VK_DOWN the handler clears it and
    // the count stays 0. A fresh listener and a reset count keep the cases apart, and comparing
    // the whole list also catches a key heard twice.
    for (const Case c : {Case{0, 1}, Case{VK_DOWN, 0}}) {
        KeyListener listener;
        listener.take = c.take;
        edit->OnKeyDown = TKeyEvent(&listener, &KeyListener::Down);
        clicks.count = 0;
        SendMessageA(edit->Handle(), WM_SYSKEYDOWN, VK_DOWN, 0x20500001);
        EXPECT_EQ((std::vector<Word>{VK_DOWN}), listener.heard) << c.take;
        EXPECT_EQ(c.clicks, clicks.count) << c.take;
        EXPECT_TRUE(edit->OnKeyDown) << "the handler stays the edit's";
    }
    HoldAlt(false);
    // Any other key is heard once too.
    KeyListener other;
    edit->OnKeyDown = TKeyEvent(&other, &KeyListener::Down);
    SendMessageA(edit->Handle(), WM_KEYDOWN, VK_RIGHT, 0x014D0001);
    EXPECT_EQ((std::vector<Word>{VK_RIGHT}), other.heard);
    // Still 0 from the last case, where the handler took the key, so a click from the right arrow
    // would show here.
    EXPECT_EQ(0, clicks.count);
    edit->OnKeyDown.Clear();
}

TEST_F(ComboEdit, EnterAndEscGoToTheFormAndOnlyEscReachesTheEdit)
{
    edit->SetFocus();
    SendMessageA(edit->Handle(), WM_CHAR, '\r', 1);
    SendMessageA(edit->Handle(), WM_CHAR, 27, 1);
    EXPECT_EQ((std::vector<WPARAM>{'\r', 27}), form->dialogKeys);
    EXPECT_EQ("C:\\Отчёты", edit->Text()) << "Enter typed nothing";
}

TEST_F(ComboEdit, TheDropDownStaysOnTheDesktop)
{
    // Owned by the application and not by the test's form, so it has to be freed at the end of the
    // test.
    auto* popup = TCustomForm::Create<TForm>(Application);
    popup->SetBorderStyle(bsNone);
    edit->SetPopupWindow(popup);
    RECT desktop{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    struct Case {
        const char* name;
        int left, top; // of the form
        int align;
        bool above;
    } cases[] = {
        {"room below", 100, 100, 0, false},
        {"near the bottom", 100, desktop.bottom - 80, 0, true},
        {"near the right, left edges aligned", desktop.right - 205, 100, 1, false},
    };
    for (const Case& c : cases) {
        // In the second case the edit ends at least 30 + 21 pixels below the form's top, leaving
        // at most 80 - 51 = 29 pixels beneath it. In the third it ends at most 205 - 10 - 180 = 15
        // pixels from the right side, too little for a popup much wider than the edit.
        form->SetBounds(c.left, c.top, 360, 200);
        edit->SetPopupAlign(c.align);
        edit->DropDown();
        ASSERT_TRUE(edit->IsDroppedDown()) << c.name;
        RECT pr{}, er{};
        GetWindowRect(popup->Handle(), &pr);
        GetWindowRect(edit->Handle(), &er);
        EXPECT_EQ(edit->PopupWidth, pr.right - pr.left) << c.name;
        if (c.above) {
            EXPECT_EQ(er.top, pr.bottom) << c.name << ": opens above";
        } else {
            EXPECT_EQ(er.bottom, pr.top) << c.name << ": opens below";
        }
        EXPECT_GE(pr.left, desktop.left) << c.name;
        EXPECT_LE(pr.right, desktop.right) << c.name;
        if (c.align == 1) {
            EXPECT_EQ(er.right, pr.right) << c.name << ": shifted to end at the edit's right edge";
        }
        // Closed before the form moves, so each case places the popup anew.
        edit->CloseUp();
        EXPECT_FALSE(edit->IsDroppedDown());
    }
    popup->Free();
}

TEST_F(ComboEdit, APressOfAnyMouseButtonInTheEditClosesTheDropDown)
{
    auto* popup = TCustomForm::Create<TForm>(Application);
    popup->SetBorderStyle(bsNone);
    edit->SetPopupWindow(popup);
    const struct {
        UINT down, up;
        WPARAM held;
        const char* name;
    } cases[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, "left"},
                 {WM_RBUTTONDOWN, 0, MK_RBUTTON, "right"},
                 {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, "middle"}};
    for (const auto& c : cases) {
        edit->DropDown();
        ASSERT_TRUE(edit->IsDroppedDown()) << c.name;
        SendMessageA(edit->Handle(), c.down, c.held, MAKELPARAM(5, 5));
        // The right button has no release here: in a platform edit that would bring up the context
        // menu, whose modal loop would hold up SendMessage.
        if (c.up)
            SendMessageA(edit->Handle(), c.up, 0, MAKELPARAM(5, 5));
        EXPECT_FALSE(edit->IsDroppedDown()) << c.name;
        // Has its use when the check above fails: the next case still starts from a closed
        // drop-down.
        edit->CloseUp();
    }
    popup->Free();
}

// A press on a control that takes no focus leaves the focus in the edit,
// yet ends the drop-down all the same.
TEST_F(ComboEdit, APressOnAControlThatTakesNoFocusClosesTheDropDown)
{
    auto* popup = TCustomForm::Create<TForm>(Application);
    popup->SetBorderStyle(bsNone);
    edit->SetPopupWindow(popup);
    auto* tool = New<TsSpeedButton>(form);
    tool->SetParent(form);
    tool->SetBounds(250, 60, 40, 25);
    edit->DropDown();
    ASSERT_TRUE(edit->IsDroppedDown());
    // SetUp left the focus in the other edit, so it was DropDown that moved it. Without this the
    // last check would prove nothing.
    ASSERT_TRUE(edit->Focused()) << "the edit took the focus";
    RealMouse mouse;
    mouse.MoveOnto(tool);
    mouse.Press();
    mouse.Release();
    // The mouse input is not sent straight to a window procedure, so messages are pumped until the
    // drop-down closes or the time runs out.
    ASSERT_TRUE(driver::PumpUntil([&] { return !edit->IsDroppedDown(); }, 3000)) << "closed by the press";
    EXPECT_TRUE(edit->Focused()) << "the focus stayed";
    popup->Free();
}

TEST_F(ComboEdit, UnderTheDemoSkinAndBack)
{
    const WindowPicture plain = Picture();
    Skin();
    ASSERT_TRUE(edit->SkinData()->IsSkinned(true));
    struct Case {
        const char* name;
        void (*enter)(TsCustomComboEdit*);
    } cases[] = {
        {"comboedit-normal", [](TsCustomComboEdit*) {}},
        {"comboedit-disabled", [](TsCustomComboEdit* e) { e->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        c.enter(edit);
        const WindowPicture picture = Picture();
        EXPECT_FALSE(plain == picture) << c.name;
        const String failure = CompareWithGolden(picture, c.name);
        EXPECT_TRUE(failure.empty()) << failure;
        // Undoes the disabled case, so that the picture taken after the skin goes is of an enabled
        // edit like the plain one.
        edit->SetEnabled(true);
    }
    skin.Manager()->DeactivateSkin();
    const WindowPicture back = Picture();
    int differing = 0, fx = -1, fy = -1;
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            if (back.At(x, y) != plain.At(x, y) && ++differing == 1) { fx = x; fy = y; }
    // The streamed text is evaluated only on failure, when fx and fy hold a real pixel; with no
    // difference they stay -1 and At is not called.
    EXPECT_EQ(0, differing) << "the platform's look again; first at " << fx << "," << fy << " " << std::hex << back.At(fx, fy) << " vs " << plain.At(fx, fy);
}

// The question for the background comes with the record to fill; a message
// without one is answered with nothing, skinned or not.
TEST_F(ComboEdit, ABackgroundQuestionWithoutItsRecordIsLeftUnanswered)
{
    // Unskinned comes first because the skin, once applied, stays for the rest of the test.
    for (bool skinned : {false, true}) {
        if (skinned)
            Skin();
        EXPECT_EQ(0, SendMessageA(edit->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG), 0))
            << (skinned ? "skinned" : "unskinned");
    }
}

// Under the skin a borderless combo edit is the section's ground to its
// edges, with no frame, its text starts at the edge and its button stands
// at the right edge; a bordered one keeps all of them inside its frame.
TEST_F(ComboEdit, WithoutABorderTheSkinnedEditHasNoFrameAndItsTextReachesTheEdge)
{
    Skin();
    const auto shot = [&](const char* text) {
        edit->SetText(text);
        Application->ProcessMessages();
        return Picture();
    };
    struct Case {
        TBorderStyle style;
        bool frame;
        int firstInkFrom, firstInkTo;
    } cases[] = {{TBorderStyle::bsSingle, true, 3, 5}, {TBorderStyle::bsNone, false, 0, 2}};
    for (const Case& c : cases) {
        edit->SetBorderStyle(c.style);
        // Both pictures have the same border and differ in the text alone, so the first differing
        // column is where the ink starts.
        const WindowPicture empty = shot("");
        const WindowPicture p = shot("ШШ");
        // Stops short of the button. With a width of 180 and a button of 18 this is 161, and the
        // ground is sampled at column 157, well to the right of the two letters.
        const int textRight = p.width - edit->Button()->Width() - 1;
        const std::uint32_t ground = p.At(textRight - 4, p.height / 2);
        const bool framed =
            p.At(0, p.height / 2) != ground || p.At(textRight / 2, 0) != ground || p.At(textRight / 2, p.height - 1) != ground;
        EXPECT_EQ(c.frame, framed) << static_cast<int>(c.style);
        // Where the text begins: the first column the text changed.
        const int ink = FirstDifferingColumn(empty, p, textRight);
        // No ink at all gives -1, which is below both lower bounds and so fails here too.
        EXPECT_GE(ink, c.firstInkFrom) << static_cast<int>(c.style);
        EXPECT_LE(ink, c.firstInkTo) << static_cast<int>(c.style);
        // For the 180-pixel edit the sum must be 178 with a border and 180 without.
        EXPECT_EQ(edit->Width() - (c.frame ? 2 : 0), edit->Button()->Left() + edit->Button()->Width() + edit->ButtonOffset())
            << "the button ends at the edge of the client area";
    }
}
