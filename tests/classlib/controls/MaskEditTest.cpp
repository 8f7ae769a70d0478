// The masked edit: text typed into the places of its mask, literals fixed,
// case folded, characters that fit no place refused, Text with or without
// the literals, and a required place left empty caught.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Mask.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/WinApi.h"

namespace {

class MaskEdit : public testing::Test {
protected:
    // The edit gets its parent before the form is shown and takes the focus last, so each test
    // starts with a live, focused window.
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        edit = new TMaskEdit(form);
        edit->SetParent(form);
        form->Show();
        edit->SetFocus();
    }
    void TearDown() override { form->Free(); }
    void Type(const String& keys)
    {
        // The cast keeps characters above 127 from being sign-extended in wParam.
        for (char c : keys)
            SendMessageA(edit->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
    }
    TForm* form = nullptr;
    TMaskEdit* edit = nullptr;
};

} // namespace

TEST_F(MaskEdit, TypedCharactersFillThePlacesOfTheMask)
{
    // A mask has three parts: the places, whether Text keeps the literals (1) or drops them (0),
    // and the blank shown in an empty place. With "00-00;1;_" and "1x2" the x is refused, the edit
    // shows "12-__", and Text has spaces for the blanks.
    struct Case {
        const char* mask;
        const char* typed;
        String shown; // what the edit shows
        String text;  // Text
    } cases[] = {
        {"00-00;1;_", "1234", "12-34", "12-34"},
        {"00-00;0;_", "1234", "12-34", "1234"},
        {"00-00;1;_", "1x2", "12-__", "12-  "},          // x fits no digit place
        {">LL<ll;1;*", "aBcD", "ABcd", "ABcd"},           // case folded, blank "*"
        {"\\A\\BC;1;_", "xyz", "ABx", "ABx"},              // escaped literals
        {"##0;1;_", "-5a7", "-57", "-57"},
        {"99/99;1;_", "0102", "01" + String(1, FormatSettings.DateSeparator) + "02",
         "01" + String(1, FormatSettings.DateSeparator) + "02"},
    };
    for (const Case& c : cases) {
        // One edit serves all cases, so text and caret are reset after each new mask; typing
        // starts at the caret.
        edit->SetEditMask(c.mask);
        edit->SetText("");
        edit->SetSelStart(0);
        Type(c.typed);
        EXPECT_EQ(c.shown, edit->EditText()) << c.mask;
        EXPECT_EQ(c.text, edit->Text()) << c.mask;
    }
}

TEST_F(MaskEdit, BackspaceAndDeleteEmptyPlacesAndKeepLiterals)
{
    edit->SetEditMask("00-00;1;_");
    edit->SetSelStart(0);
    Type("1234");
    SendMessageA(edit->Handle(), WM_CHAR, '\b', 1);
    EXPECT_EQ("12-3_", edit->EditText());
    // The first of these two empties the place of the 3, the second passes the hyphen and empties
    // that of the 2.
    SendMessageA(edit->Handle(), WM_CHAR, '\b', 1);
    SendMessageA(edit->Handle(), WM_CHAR, '\b', 1);
    EXPECT_EQ("1_-__", edit->EditText()) << "the literal is stepped over";
    edit->SetSelStart(0);
    // Delete is sent as a key press because, unlike Backspace, it produces no WM_CHAR.
    SendMessageA(edit->Handle(), WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ("__-__", edit->EditText());
    edit->SetSelStart(0);
    // Five characters are the whole of "00-00", literal included.
    edit->SetSelLength(5);
    Type("9");
    EXPECT_EQ("9_-__", edit->EditText()) << "typing over a selection empties it first";
}

TEST_F(MaskEdit, TextIsPlacedIntoTheMaskAndRequiredPlacesAreChecked)
{
    edit->SetText("1234");
    edit->SetEditMask("00-00;0;_");
    EXPECT_EQ("12-34", edit->EditText()) << "the text already there is placed into the mask";
    EXPECT_NO_THROW(edit->ValidateEdit());
    // The hyphen is left out because the mask's second part is 0.
    edit->SetText("12");
    EXPECT_EQ("12-__", edit->EditText());
    EXPECT_THROW(edit->ValidateEdit(), EMaskError);
    // The new mask keeps "12" in its required places, and 9 marks the two empty ones as optional.
    edit->SetEditMask("00-99;0;_");
    EXPECT_NO_THROW(edit->ValidateEdit()) << "optional places may stay empty";
    edit->SetReadOnly(true);
    // Position 3 is the first place after the hyphen, where a 5 would fit if the edit were not
    // read-only.
    edit->SetSelStart(3);
    Type("5");
    EXPECT_EQ("12-__", edit->EditText()) << "read-only";
    edit->SetEditMask("");
    EXPECT_EQ("12-__", edit->Text()) << "without a mask the edit keeps what it showed";
}
