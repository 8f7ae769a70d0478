/*
 * Checks that a form survives the trip to a form text and back. One test builds a form in code,
 * writes it, reads the text into a second form and writes that again, comparing nesting, captions
 * and the two texts. The other reads a text given as a string and measures the window made from
 * it. The form class is registered at the start of each test and unregistered at its end, after
 * the last form is freed.
 */
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Filer.h"

namespace {

// A form whose controls and menu are written to a form text and read back
// into a fresh form, nested as they were.
class TTextForm : public TForm {
    XMLT_CLASS(TTextForm, TForm)
    explicit TTextForm(TComponent* owner) : TForm(owner) {}
};

// Owner and parent are separate: the test passes the form as owner at each depth, while the parent
// item alone sets where the item hangs, so N2 is owned by the form but sits under N1.
TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char* name, const char* caption)
{
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

} // namespace

TEST(FormText, ControlsAndMenuItemsAreWrittenInsideTheirParents)
{
    RegisterClass(TTextForm::StaticClass());
    auto* form = TCustomForm::Create<TTextForm>(Application);
    form->SetName("TextForm");
    auto* button = new TButton(form);
    button->SetName("Button2");
    button->SetParent(form);
    button->SetCaption("Сверить");
    auto* menu = new TMainMenu(form);
    menu->SetName("MainMenu1");
    TMenuItem* n1 = AddItem(form, menu->Items(), "N1", "Инструкция");
    AddItem(form, n1, "N2", "Раздел");
    AddItem(form, menu->Items(), "L1", "Обратная связь");

    const String text = ComponentToText(form);
    // Nesting shows in the indentation of the object lines.
    EXPECT_NE(text.find("\r\n  object Button2: TButton"), String::npos) << text;
    // Each level indents by two spaces: the form at 0, its menu at 2, N1 at 4 and N2 at 6.
    EXPECT_NE(text.find("\r\n    object N1: TMenuItem"), String::npos) << text;
    EXPECT_NE(text.find("\r\n      object N2: TMenuItem"), String::npos) << text;

    form->Free(); // the copy takes the form's name
    auto* copy = TCustomForm::Create<TTextForm>(Application);
    ReadComponentText(text, copy);
    auto* button2 = dynamic_cast<TButton*>(copy->FindComponent("Button2"));
    ASSERT_NE(button2, nullptr);
    EXPECT_EQ(button2->Parent(), copy);
    EXPECT_EQ(button2->Caption(), "Сверить");
    auto* menu2 = dynamic_cast<TMainMenu*>(copy->FindComponent("MainMenu1"));
    ASSERT_NE(menu2, nullptr);
    ASSERT_EQ(menu2->Items()->Count(), 2);
    EXPECT_EQ(menu2->Items()->Items(0)->Caption(), "Инструкция");
    ASSERT_EQ(menu2->Items()->Items(0)->Count(), 1);
    EXPECT_EQ(menu2->Items()->Items(0)->Items(0)->Name(), "N2");
    EXPECT_EQ(ComponentToText(copy), text) << "a second writing gives the same text";

    copy->Free();
    UnRegisterClass(TTextForm::StaticClass());
}

TEST(FormText, ClientSizeHoldsWithAMenuNamedAfterIt)
{
    RegisterClass(TTextForm::StaticClass());
    auto* form = TCustomForm::Create<TTextForm>(Application);
    // The text sets the client size before the menu reference is resolved.
    ReadComponentText("object MenuForm: TTextForm\r\n"
                      "  ClientWidth = 300\r\n"
                      "  ClientHeight = 200\r\n"
                      "  Menu = MainMenu1\r\n"
                      "  object MainMenu1: TMainMenu\r\n"
                      "    object N1: TMenuItem\r\n"
                      "      Caption = 'Item'\r\n"
                      "    end\r\n"
                      "  end\r\n"
                      "end\r\n",
                      form);
    // The sizes below must be those of a real window with its menu bar, so the window has to exist
    // before they are read.
    form->HandleNeeded();
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200) << "the menu bar must not take the height from the client area";
    form->Free();
    UnRegisterClass(TTextForm::StaticClass());
}
