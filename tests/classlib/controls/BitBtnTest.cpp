// The bit button: an owner-drawn push button with a glyph beside its
// caption in the classic look (the test road's plain prefix has no theme),
// and the default look that follows the focus from button to button.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Themes.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {

// What the button draws for the owner-draw notice with these item states.
std::vector<std::uint32_t> Drawn(TBitBtn* button, UINT itemState)
{
    // Renders the button off screen: the notice is performed directly with a memory device context
    // as its target, so the result depends on the given item states and not on what is visible.
    // The pixels come back row by row from the top, each as 0x00RRGGBB.
    const int w = button->Width(), h = button->Height();
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so index 0 is the top-left corner that the
    // frame checks read. At 32 bits a pixel the rows have no padding, so w * h values lie back to
    // back.
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.hwndItem = button->Handle();
    di.hDC = dc;
    di.rcItem = {0, 0, w, h};
    di.itemState = itemState;
    button->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    // GDI may batch its drawing; the flush must come before the bitmap's memory is read directly.
    GdiFlush();
    const auto* px = static_cast<const std::uint32_t*>(bits);
    // Copied here because deleting the bitmap also frees the memory behind px.
    std::vector<std::uint32_t> pixels(px, px + static_cast<std::size_t>(w) * h);
    // The top byte carries no colour, so it is cleared to let plain RGB values compare equal.
    for (auto& p : pixels)
        p &= 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context, hence the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
}

// A COLORREF keeps red in its low byte while the bitmap's pixels keep blue there, so the two are
// swapped: 0xC00000 becomes 0x0000C0. ColorToRGB first resolves system colours such as
// clBtnShadow.
std::uint32_t Rgb(TColor c)
{
    const COLORREF r = ColorToRGB(c);
    return (GetRValue(r) << 16) | (GetGValue(r) << 8) | GetBValue(r);
}

class BitBtn : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 160);
        button = new TBitBtn(form);
        button->SetParent(form);
        button->SetBounds(10, 10, 100, 30);
        other = new TButton(form);
        other->SetParent(form);
        other->SetBounds(120, 10, 80, 30);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 60, 100, 21);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override { form->Free(); }
    TForm* form = nullptr;
    TBitBtn* button = nullptr;
    TButton* other = nullptr;
    TEdit* edit = nullptr;
};

} // namespace

TEST_F(BitBtn, ItDrawsItselfAsTheClassicButtonWithItsGlyph)
{
    ASSERT_FALSE(ThemeServices().ThemesEnabled()) << "the plain road is classic";
    edit->SetFocus(); // not the focused button, so without the dark frame
    Application->ProcessMessages();
    ASSERT_FALSE(button->IsFocused());
    // The button type is a number in the low style bits, not a flag, so it is masked out before
    // comparing.
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrA(button->Handle(), GWL_STYLE) & BS_TYPEMASK);
    // A glyph of two 8 x 8 pictures: green (up) and blue (disabled); the
    // bottom-left pixel's colour (white) is left out.
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(16, 8);
    glyph.Canvas()->Brush()->SetColor(clWhite);
    glyph.Canvas()->FillRect(Rect(0, 0, 16, 8));
    glyph.Canvas()->Brush()->SetColor(TColor(0x00A000));
    // Right and bottom edges are exclusive, so this fills 6 x 6 = 36 pixels and leaves pixel (0,
    // 7), the bottom-left one, white.
    glyph.Canvas()->FillRect(Rect(2, 0, 8, 6));
    glyph.Canvas()->Brush()->SetColor(TColor(0xC00000));
    glyph.Canvas()->FillRect(Rect(10, 0, 16, 6));
    button->SetGlyph(&glyph);
    EXPECT_EQ(2, button->NumGlyphs()) << "two square pictures";
    auto count = [](const std::vector<std::uint32_t>& p, std::uint32_t c) {
        int n = 0;
        for (std::uint32_t v : p)
            n += v == c;
        return n;
    };
    const auto up = Drawn(button, 0), pressed = Drawn(button, ODS_SELECTED), disabled = Drawn(button, ODS_DISABLED);
    EXPECT_EQ(36, count(up, 0x00A000)) << "the up picture, its white left out";
    EXPECT_EQ(36, count(disabled, 0x0000C0)) << "the disabled picture";
    EXPECT_EQ(Rgb(clBtnShadow), pressed[0]) << "pressed: framed in shadow";
    EXPECT_NE(Rgb(clBtnShadow), up[0]) << "raised, not framed in shadow";
}

TEST_F(BitBtn, TheDefaultLookFollowsTheFocus)
{
    button->SetDefault(true);
    edit->SetFocus();
    Application->ProcessMessages();
    // IsFocused here tells of the default look, not the keyboard focus, which the edit holds.
    EXPECT_TRUE(button->IsFocused()) << "the focus on a control that is no button: the default button";
    const auto looked = Drawn(button, 0);
    EXPECT_EQ(Rgb(clWindowFrame), looked[0]) << "drawn with its dark frame";
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(button->IsFocused()) << "another button has the focus and looks default";
    EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongPtrA(other->Handle(), GWL_STYLE) & BS_TYPEMASK);
    button->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(button->IsFocused());
    EXPECT_EQ(BS_PUSHBUTTON, GetWindowLongPtrA(other->Handle(), GWL_STYLE) & BS_TYPEMASK);
    // Owner drawing shares the type bits with the default look, so writing BS_DEFPUSHBUTTON there
    // would end the custom drawing.
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrA(button->Handle(), GWL_STYLE) & BS_TYPEMASK)
        << "the bit button stays drawn by itself";
}
