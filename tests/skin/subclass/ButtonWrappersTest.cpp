// The button wrappers on the system's own buttons: the wrapper each button
// type gets, the states painted from the demo skin (golden pictures), the
// messages that change them, the button's behaviour kept, and unwrapping
// giving the standard look back exactly.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxPanelWnd.h"
#include "tests/skin/controls/GoldenPictures.h"
#include "StdControlHost.h"

namespace {

// A button of the host wrapped under the demo skin; the wrapper is freed
// (and the button let go) first.
struct WrappedButton {
    // Members are destroyed in reverse order, after the destructor body has run: the wrapper is
    // unlinked first, then the host goes, and the skin manager last. Keep demo declared first,
    // because the wrapper is built with a raw pointer to its manager.
    DemoManager demo;
    StdControlHost host;
    HWND button = nullptr;
    // Null until Wrap() runs, so the destructor has nothing to unlink in a test that never wraps.
    TvxMainWnd* wrapper = nullptr;

    WrappedButton(const char* text, DWORD style, int w = 120, int h = 30)
    {
        button = host.Add("BUTTON", text, style, 10, 10, w, h);
    }
    // Kept apart from the constructor so that a test can first photograph the plain button, move
    // the focus or set the check state. The wrapper class is left to MakeButtonWrapper, which
    // picks it from the button's style.
    void Wrap() { wrapper = MakeButtonWrapper(button, nullptr, demo.manager.get(), "", true); }
    ~WrappedButton()
    {
        if (wrapper)
            UnlinkMainWnd(button, true, false, wrapper);
    }
    // Tests compare this with ScreenPicture() of the same button: zero differing pixels means that
    // a message left the screen as the wrapper would paint it.
    WindowPicture Printed() { return TakePicture(button); }
};

// CompareWithGolden returns an empty string on a match and the reason otherwise. The check is not
// fatal, so one bad picture does not hide the results of the states after it.
void ExpectGolden(const WindowPicture& picture, const char* name)
{
    const String error = CompareWithGolden(picture, name);
    EXPECT_TRUE(error.empty()) << error;
}

} // namespace

TEST(ButtonWrapperChoice, FollowsTheSystemsButtonTypes)
{
    using K = TvxButtonWrapperKind;
    // The type is a value in the low four bits of the style, not a set of flags. For example
    // BS_DEFPUSHBUTTON | BS_MULTILINE | BS_BITMAP is 0x2081, whose low four bits are 1,
    // BS_DEFPUSHBUTTON again, so a push button wrapper is expected.
    const struct {
        DWORD style;
        K kind;
    } cases[] = {
        {BS_PUSHBUTTON, K::PushButton},
        {BS_DEFPUSHBUTTON, K::PushButton},
        {BS_PUSHBOX, K::PushButton},
        {BS_CHECKBOX, K::CheckBox},
        {BS_AUTOCHECKBOX, K::CheckBox},
        {BS_3STATE, K::CheckBox},
        {BS_AUTO3STATE, K::CheckBox},
        {BS_RADIOBUTTON, K::CheckBox},
        {BS_AUTORADIOBUTTON, K::CheckBox},
        {BS_GROUPBOX, K::GroupBox},
        {BS_USERBUTTON, K::None},
        {BS_OWNERDRAW, K::None},
        {0xC /* split button */, K::None},
        {0xD /* default split button */, K::None},
        {0xE /* command link */, K::None},
        {0xF /* default command link */, K::None},
        // Flags beside the type do not change the choice.
        {BS_DEFPUSHBUTTON | BS_MULTILINE | BS_BITMAP, K::PushButton},
        {BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_PUSHLIKE, K::CheckBox},
        {BS_GROUPBOX | WS_TABSTOP | WS_GROUP, K::GroupBox},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonWrapperKind(c.style), c.kind) << std::hex << "style 0x" << c.style;

    // The maker builds that wrapper on a real button, or none.
    StdControlHost host;
    DemoManager demo;
    const struct {
        DWORD style;
        const char* className;
    } made[] = {{BS_DEFPUSHBUTTON, "TvxBtnWnd"}, {BS_AUTORADIOBUTTON, "TvxCheckBoxWnd"},
                {BS_GROUPBOX, "TvxGroupBoxWnd"}, {BS_OWNERDRAW, nullptr}};
    for (const auto& c : made) {
        HWND button = host.Add("BUTTON", "Кнопка", c.style, 10, 10, 100, 30);
        TvxMainWnd* w = MakeButtonWrapper(button, nullptr, demo.manager.get(), "", true);
        // An owner-drawn button must get no wrapper at all, so this branch has nothing to unlink.
        if (!c.className) {
            EXPECT_EQ(w, nullptr);
        } else {
            // Fatal on purpose, since the next lines call through the pointer.
            ASSERT_NE(w, nullptr) << c.className;
            EXPECT_EQ(w->ClassName(), String(c.className));
            // The wrapper must also be findable from the window handle alone, not just returned by
            // the maker.
            EXPECT_EQ(GetWrapper(button), w);
            // The wrapper lets go while the window still exists; the button is destroyed only
            // afterwards.
            UnlinkMainWnd(button, true, false, w);
        }
        DestroyWindow(button);
    }
}

TEST(ButtonWrappers, StandardLookWithoutActiveSkinAndAfterUnwrapping)
{
    const struct {
        DWORD style;
        const char* text;
    } cases[] = {{BS_PUSHBUTTON, "Сохранить"},
                 {BS_AUTOCHECKBOX, "Флажок"},
                 {BS_AUTORADIOBUTTON, "Переключатель"},
                 {BS_GROUPBOX, "Группа"}};
    for (const auto& c : cases) {
        WrappedButton b(c.text, c.style, 140, 40);
        // The reference is taken before any wrapper exists. The later comparisons with it demand
        // zero differing pixels, so the text, size and focus must stay the same throughout one
        // case.
        const WindowPicture standard = ScreenPicture(b.button);
        // Switched off before wrapping, so the wrapper starts without an active skin and has to
        // leave the standard drawing alone.
        b.demo.manager->SetActiveFlag(false);
        b.Wrap();
        EXPECT_EQ(DifferingPixels(ScreenPicture(b.button), standard), 0) << c.text << ": the manager is not active";
        b.demo.manager->SetActiveFlag(true);
        // The flag is raised first, then the button is told, with the manager's address as the
        // command's parameter. The picture after it must differ in more than 100 of the 140 x 40 =
        // 5600 pixels, which rules out a stray edge passing for a skin.
        SendSkinCommand(b.button, SKC_APPLYSKIN, reinterpret_cast<NativeInt>(b.demo.manager.get()));
        EXPECT_GT(DifferingPixels(ScreenPicture(b.button), standard), 100) << c.text << ": painted from the skin";
        UnlinkMainWnd(b.button, true, false, b.wrapper);
        // Unwrapping must also take the wrapper's property off the window, not only restore the
        // look.
        EXPECT_EQ(GetPropA(b.button, WrapperPropName), nullptr);
        EXPECT_EQ(DifferingPixels(ScreenPicture(b.button), standard), 0) << std::hex << c.style << ": unwrapped";
    }
}

TEST(ButtonWrappers, PushButtonStatesFromTheSkin)
{
    WrappedButton b("Сохранить", BS_PUSHBUTTON);
    // A second button to hold the focus. Without it the button under test could be focused, and
    // its normal state 0 would read as 1.
    HWND other = b.host.Add("BUTTON", "Другая", BS_PUSHBUTTON, 10, 60, 120, 30);
    SetFocus(other);
    b.Wrap();
    // The cast is checked once here, which makes the static_cast below valid.
    ASSERT_NE(dynamic_cast<TvxBtnWnd*>(b.wrapper), nullptr);
    auto* w = static_cast<TvxBtnWnd*>(b.wrapper);

    const WindowPicture normal = b.Printed();
    EXPECT_EQ(w->ButtonState(), 0);
    ExpectGolden(normal, "button-normal");

    SetFocus(b.button);
    EXPECT_EQ(w->ButtonState(), 1);
    const WindowPicture focused = b.Printed();
    ExpectGolden(focused, "button-focused");
    SetFocus(other);

    // BM_SETSTATE shows the pressed look without a click or the mouse, so state 2 can be
    // photographed and then taken back with FALSE.
    SendMessageA(b.button, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(w->ButtonState(), 2);
    const WindowPicture pressed = b.Printed();
    ExpectGolden(pressed, "button-pressed");
    SendMessageA(b.button, BM_SETSTATE, FALSE, 0);

    EnableWindow(b.button, FALSE);
    const WindowPicture disabled = b.Printed();
    ExpectGolden(disabled, "button-disabled");
    EnableWindow(b.button, TRUE);

    // A default button without the focus or the mouse looks hot.
    SetWindowLongA(b.button, GWL_STYLE, GetWindowLongA(b.button, GWL_STYLE) | BS_DEFPUSHBUTTON);
    // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, so setting that one bit changes the type and
    // clearing it restores the plain button. State 1 is shared with the focused look, hence the
    // exact match with that picture.
    EXPECT_EQ(w->ButtonState(), 1);
    EXPECT_EQ(DifferingPixels(b.Printed(), focused), 0);
    SetWindowLongA(b.button, GWL_STYLE, GetWindowLongA(b.button, GWL_STYLE) & ~BS_DEFPUSHBUTTON);

    // The pointer over the button makes it the hot window.
    RECT r{};
    GetWindowRect(b.button, &r);
    // SetCursorPos takes screen coordinates and WM_MOUSEMOVE takes client ones, so the real
    // pointer and the message are made to name the same spot, (20, 10) in the button.
    SetCursorPos(r.left + 20, r.top + 10);
    SendMessageA(b.button, WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    EXPECT_EQ(DefaultManager->HotWindow, b.button);
    EXPECT_EQ(w->ButtonState(), 1);
    SetCursorPos(r.right + 50, r.bottom + 50);
    // The point (200, 100) lies outside the 120 x 30 button, and the real pointer was moved away
    // as well, so the button must stop being the hot window.
    SendMessageA(b.button, WM_MOUSEMOVE, 0, MAKELPARAM(200, 100));
    EXPECT_EQ(DefaultManager->HotWindow, nullptr);

    // The four pictures give six pairs. Golden pictures alone would not show that two states had
    // been recorded with the same look; this does.
    const WindowPicture* all[] = {&normal, &focused, &pressed, &disabled};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GT(DifferingPixels(*all[i], *all[j]), 20) << "states " << i << " and " << j;
    // What the screen shows is what the wrapper paints.
    EXPECT_EQ(DifferingPixels(ScreenPicture(b.button), normal), 0);
}

TEST(ButtonWrappers, ClicksAndKeysStillReachTheParent)
{
    WrappedButton b("Сохранить", BS_PUSHBUTTON);
    b.Wrap();
    // Both reference looks are printed before any input; BM_SETSTATE gives the pressed one without
    // adding to the click count.
    const WindowPicture normal = b.Printed();
    SendMessageA(b.button, BM_SETSTATE, TRUE, 0);
    const WindowPicture pressed = b.Printed();
    SendMessageA(b.button, BM_SETSTATE, FALSE, 0);

    // The mouse: pressed while the button is held, one click when released.
    SendMessageA(b.button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    EXPECT_EQ(DifferingPixels(ScreenPicture(b.button), pressed), 0);
    SendMessageA(b.button, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    // The host's count adds up over the whole test: 1 after the mouse, 2 after the space key, 3
    // after BM_CLICK. A new step put in between shifts the later numbers.
    EXPECT_EQ(b.host.Count(b.button, BN_CLICKED), 1);
    EXPECT_FALSE(SendMessageA(b.button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(GetFocus(), b.button) << "a click focuses the button";
    // After the release the button matches neither reference: it is no longer pressed, but the
    // click left the focus on it, so it is not painted as normal either.
    EXPECT_GT(DifferingPixels(ScreenPicture(b.button), pressed), 20);
    EXPECT_GT(DifferingPixels(ScreenPicture(b.button), normal), 20);

    // The space key on the focused button.
    SetFocus(b.button);
    SendMessageA(b.button, WM_KEYDOWN, VK_SPACE, 0x00390001);
    // The key going down only presses the button; the click is counted once the key comes up.
    EXPECT_TRUE(SendMessageA(b.button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(DifferingPixels(ScreenPicture(b.button), pressed), 0);
    SendMessageA(b.button, WM_KEYUP, VK_SPACE, 0xC0390001);
    EXPECT_EQ(b.host.Count(b.button, BN_CLICKED), 2);

    SendMessageA(b.button, BM_CLICK, 0, 0);
    EXPECT_EQ(b.host.Count(b.button, BN_CLICKED), 3);
}

TEST(ButtonWrappers, CheckBoxesAndRadioButtonsFromTheSkin)
{
    DemoManager demo;
    StdControlHost host;
    // Takes the focus and sits well away from the tested buttons at (10, 10), so the pictures show
    // them unfocused.
    HWND other = host.Add("BUTTON", "Другая", BS_PUSHBUTTON, 200, 250, 100, 30);
    SetFocus(other);
    const struct {
        const char* name;
        DWORD style;
        WPARAM check;
        bool enabled;
    } cases[] = {
        {"checkbox-unchecked", BS_AUTOCHECKBOX, BST_UNCHECKED, true},
        {"checkbox-checked", BS_AUTOCHECKBOX, BST_CHECKED, true},
        {"checkbox-grayed", BS_AUTO3STATE, BST_INDETERMINATE, true},
        {"checkbox-lefttext", BS_AUTOCHECKBOX | BS_LEFTTEXT, BST_CHECKED, true},
        {"checkbox-disabled", BS_AUTOCHECKBOX, BST_CHECKED, false},
        {"radio-unchecked", BS_AUTORADIOBUTTON, BST_UNCHECKED, true},
        {"radio-checked", BS_AUTORADIOBUTTON, BST_CHECKED, true},
    };
    std::vector<WindowPicture> pictures;
    for (const auto& c : cases) {
        HWND button = host.Add("BUTTON", "Флажок", c.style, 10, 10, 140, 24);
        // Checked and disabled before wrapping, so the wrapper has to take the state from the
        // button itself rather than learn it from a message it saw.
        SendMessageA(button, BM_SETCHECK, c.check, 0);
        EnableWindow(button, c.enabled);
        TvxMainWnd* w = MakeButtonWrapper(button, nullptr, demo.manager.get(), "", true);
        pictures.push_back(TakePicture(button));
        ExpectGolden(pictures.back(), c.name);
        UnlinkMainWnd(button, true, false, w);
        DestroyWindow(button);
    }
    // Seven pictures give 21 pairs. The pairs include checked against disabled and checked against
    // left text, which share the same check state.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(DifferingPixels(pictures[i], pictures[j]), 10) << cases[i].name << " / " << cases[j].name;
}

TEST(ButtonWrappers, CheckStateFollowsClicksMessagesAndKeys)
{
    WrappedButton b("Флажок", BS_AUTOCHECKBOX, 140, 24);
    b.Wrap();
    auto* w = dynamic_cast<TvxCheckBoxWnd*>(b.wrapper);
    ASSERT_NE(w, nullptr);
    const WindowPicture unchecked = ScreenPicture(b.button);

    // BM_SETCHECK does not notify the parent, which is why the count after the click below is 1
    // and not 2.
    SendMessageA(b.button, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(w->CheckState(), 1);
    const WindowPicture checked = ScreenPicture(b.button);
    EXPECT_GT(DifferingPixels(checked, unchecked), 10);
    EXPECT_EQ(DifferingPixels(checked, b.Printed()), 0) << "the screen shows what the wrapper paints";

    // A click unchecks it and tells the parent.
    SendMessageA(b.button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(b.button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(b.host.Count(b.button, BN_CLICKED), 1);

    // The space key checks it again.
    SetFocus(b.button);
    SendMessageA(b.button, WM_KEYDOWN, VK_SPACE, 0x00390001);
    SendMessageA(b.button, WM_KEYUP, VK_SPACE, 0xC0390001);
    EXPECT_EQ(SendMessageA(b.button, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(b.host.Count(b.button, BN_CLICKED), 2);
    // The check state and the glyph state are separate: the first tells whether the box is ticked,
    // the second is 1 here because the button has the focus.
    EXPECT_EQ(w->GlyphState(), 1) << "focused";

    // A new caption is painted by the wrapper, not over it.
    SetWindowTextA(b.button, "Новый текст");
    // The wrapper keeps its own copy of the caption, which must follow WM_SETTEXT, or the old text
    // would go on being painted.
    EXPECT_EQ(w->WindowText, String("Новый текст"));
    EXPECT_EQ(DifferingPixels(ScreenPicture(b.button), b.Printed()), 0);
}

// A check mark whose counts give no frame or no rows: the damaged counts
// are met, nothing divides by them.
TEST(ButtonWrappers, CheckMarkWithoutImagesOrRowsIsMeasuredSafely)
{
    WrappedButton b("Флажок", BS_AUTOCHECKBOX, 140, 24);
    SendMessageA(b.button, BM_SETCHECK, BST_CHECKED, 0);
    b.Wrap();
    auto* w = static_cast<TvxCheckBoxWnd*>(b.wrapper);
    TsSkinManager& m = *b.demo.manager;
    // The measuring methods are called directly here and not from within a message, so the shared
    // style is filled in by hand from this button first.
    LastWindowStyle = static_cast<std::uint32_t>(GetWindowLongA(b.button, GWL_STYLE));
    const Integer index = w->CheckMaskIndex(1);
    ASSERT_TRUE(m.IsValidImgIndex(index));
    // A reference into the manager's own list, so the damage done below is what the wrapper sees.
    // The copy taken next is needed to undo it.
    TsMaskData& mask = m.Masks[static_cast<std::size_t>(index)];
    const TsMaskData saved = mask;
    // Expected sizes for a 24 x 8 rectangle: the width is 24 / imageCount and the height 8 / (1 +
    // maskType). So {2, 1} gives 12 x 4, while a maskType of -1 makes the divisor 0 and the height
    // must come out as 0. A count below 1 is taken as 1, so the width stays 24.
    const struct {
        SmallInt imageCount, maskType;
        int width, height;
    } cases[] = {
        {0, 1, 24, 4},  // no count: one image
        {-1, 0, 24, 8}, // a damaged count: one image
        {1, -1, 24, 0}, // no rows: no state height
        {3, -1, 8, 0},
        {2, 1, 12, 4},
    };
    for (const auto& c : cases) {
        // Each case starts from the saved mask, because measuring may change the count in place.
        mask = saved;
        mask.Bmp = nullptr; // a rectangle of the master bitmap
        mask.R = TRect(192, 0, 216, 8);
        mask.ImageCount = c.imageCount;
        mask.MaskType = c.maskType;
        EXPECT_EQ(w->MaskWidth(index), c.width) << c.imageCount << "/" << c.maskType;
        EXPECT_EQ(w->MaskHeight(index), c.height) << c.imageCount << "/" << c.maskType;
        // The first two cases stored 0 and -1, so a value of at least 1 shows that measuring wrote
        // the corrected count back into the manager's mask.
        EXPECT_GE(m.Masks[static_cast<std::size_t>(index)].ImageCount, 1);
        const WindowPicture printed = b.Printed(); // paints without failing
        EXPECT_EQ(printed.width, 140);
    }
    // The real mask is put back before the wrapper is unlinked at the end of the test.
    mask = saved;
}

// A plain button's image: its pixel size places the caption, whatever
// physical size was set on the bitmap.
TEST(ButtonWrappers, PlainButtonImageMeasuredByItsPixels)
{
    DemoManager demo;
    StdControlHost host;
    HWND button = host.Add("BUTTON", "Открыть", BS_PUSHBUTTON | BS_BITMAP, 10, 10, 160, 40);
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, 20, 12);
    ReleaseDC(nullptr, screen);
    SIZE old{};
    // This stores a size of 500 x 300 beside the bitmap and leaves its 20 x 12 pixels alone. A
    // wrapper that read the stored size would fail the checks on GlyphSize().
    SetBitmapDimensionEx(image, 500, 300, &old);
    SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    // Built directly instead of through MakeButtonWrapper, so that two wrapper classes can measure
    // the same button in turn: this one gives the caption's place without an image.
    TvxMainWnd* plain = New<TvxBtnWnd>(button, nullptr, demo.manager.get(), "", true);
    auto* bare = static_cast<TvxBtnWnd*>(plain);
    // The bounds are read by hand before the rectangles are asked for, as no painting has been
    // requested here.
    ReadChildWindowBounds(button, bare);
    const TRect captionAlone = bare->CaptionRect();
    UnlinkMainWnd(button, true, false, plain);

    TvxMainWnd* wrapper = New<TvxBitBtnWnd>(button, nullptr, demo.manager.get(), "", true);
    auto* w = static_cast<TvxBitBtnWnd*>(wrapper);
    ReadChildWindowBounds(button, w);
    const TSize size = w->GlyphSize();
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, 12);
    // The caption makes room for half the image and a pixel.
    const TRect caption = w->CaptionRect();
    // Half of the 20 pixel width plus one pixel: 20 / 2 + 1 = 11.
    EXPECT_EQ(caption.Left, captionAlone.Left + 11);
    const TRect glyph = w->GlyphRect();
    EXPECT_EQ(glyph.Width(), 20);
    EXPECT_EQ(glyph.Height(), 12);
    // The image ends 2 pixels before the caption, so with its width of 20 it starts at
    // caption.Left - 22.
    EXPECT_EQ(glyph.Right, caption.Left - 2);
    UnlinkMainWnd(button, true, false, wrapper);
    DestroyWindow(button);
    // The test owns the bitmap and deletes it last, once the button that was given it is gone.
    DeleteObject(image);
}
