// The extended combo box over the system's "ComboBoxEx32": its items reach
// the window with their images and indents and survive a new window, the
// selection, the user's choice by keys and by the dropped list, and the
// inner combo box's messages passing through the control.
#include <gtest/gtest.h>

#include "classlib/controls/ComboBoxEx.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"

#include <commctrl.h>

namespace {

// Records events as text in the order they arrive. A change line reads the index while the handler
// runs, so it shows what a handler sees at that moment; combo must therefore be set before a
// change can fire.
struct Log {
    std::vector<String> lines;
    TCustomComboBoxEx* combo = nullptr;
    void Changed(TObject*) { lines.push_back("change " + std::to_string(combo->ItemIndex())); }
    void Clicked(TObject*) { lines.push_back("click"); }
    void Dropped(TObject*) { lines.push_back("drop"); }
    void Closed(TObject*) { lines.push_back("close"); }
};

// The item as the window holds it.
struct WindowItem {
    String caption;
    // No expected item uses -2, so the empty result of a failed read cannot pass for a real one.
    int image = -2, selectedImage = -2, indent = -2;
};

// Asks the window itself rather than the control object, so a difference between the two shows up.
// A failed request gives the starting values of WindowItem.
WindowItem ReadItem(HWND wnd, int index)
{
    char text[260] = {};
    COMBOBOXEXITEMA ci{};
    ci.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT;
    ci.iItem = index;
    ci.pszText = text;
    ci.cchTextMax = sizeof text;
    if (!SendMessageA(wnd, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ci)))
        return {};
    return {text, ci.iImage, ci.iSelectedImage, ci.iIndent};
}

// Sets no selected image, which lets the first test check that the window then shows the normal
// image for it.
TComboExItem MakeItem(const char* caption, int image, int indent)
{
    TComboExItem item;
    item.Caption = caption;
    item.ImageIndex = image;
    item.Indent = indent;
    return item;
}

class ComboBoxExTest : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(60, 60, 300, 260);
        combo = New<TComboBoxEx>(form);
        combo->SetParent(form);
        combo->SetBounds(10, 10, 200, 24);
        log.combo = combo;
        combo->OnChange = TNotifyEvent(&log, &Log::Changed);
        combo->OnClick = TNotifyEvent(&log, &Log::Clicked);
        combo->OnDropDown = TNotifyEvent(&log, &Log::Dropped);
        combo->OnCloseUp = TNotifyEvent(&log, &Log::Closed);
    }
    // The handlers point into log, a member of the fixture, so the form goes here while log still
    // exists.
    void TearDown() override { form->Free(); }
    void AddFour()
    {
        combo->AddItem(MakeItem("Пачки", 0, 0));
        combo->AddItem(MakeItem("2024", 1, 1));
        combo->AddItem(MakeItem("Январь", 2, 2));
        combo->AddItem(MakeItem("Архив", 0, 0));
    }
    // Called after the items are added, so the tests also cover what was set before the form was
    // shown.
    void ShowIt()
    {
        form->Show();
        SetForegroundWindow(form->Handle());
        combo->SetFocus();
        Application->ProcessMessages();
    }

    TForm* form = nullptr;
    TComboBoxEx* combo = nullptr;
    Log log;
};

} // namespace

TEST_F(ComboBoxExTest, ItemsReachTheWindowAndSurviveANewWindow)
{
    AddFour();
    combo->SetItemIndex(2);
    ShowIt();
    // A wrong count leaves only this lambda, not the test, and keeps the loop from reading items
    // that are not there.
    auto expectWindowHolds = [&](const std::vector<WindowItem>& expected, const char* when) {
        ASSERT_EQ(static_cast<LRESULT>(expected.size()), SendMessageA(combo->Handle(), CB_GETCOUNT, 0, 0)) << when;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const WindowItem got = ReadItem(combo->Handle(), static_cast<int>(i));
            EXPECT_EQ(expected[i].caption, got.caption) << when << " item " << i;
            EXPECT_EQ(expected[i].image, got.image) << when << " item " << i;
            // Compared with the expected image; the selectedImage value in the expected lists is
            // not read.
            EXPECT_EQ(expected[i].image, got.selectedImage) << when << ": no selected image of its own";
            EXPECT_EQ(expected[i].indent, got.indent) << when << " item " << i;
        }
    };
    expectWindowHolds({{"Пачки", 0, 0, 0}, {"2024", 1, 1, 1}, {"Январь", 2, 2, 2}, {"Архив", 0, 0, 0}}, "added");
    EXPECT_EQ(2, combo->ItemIndex());
    EXPECT_EQ("Январь", combo->Text());

    // Inserting at 1 makes five items and moves the selected one from 2 to 3; deleting index 4
    // then removes the last, leaving four.
    combo->InsertItem(1, MakeItem("Отчёты", 3, 1));
    combo->DeleteItem(4);
    combo->SetStyle(csExDropDownList); // a new window
    ASSERT_TRUE(combo->HandleAllocated());
    expectWindowHolds({{"Пачки", 0, 0, 0}, {"Отчёты", 3, 3, 1}, {"2024", 1, 1, 1}, {"Январь", 2, 2, 2}},
                      "after a new window");
    EXPECT_EQ(3, combo->ItemIndex()) << "the selected item moved down with the insertion";
    EXPECT_NE(nullptr, combo->ComboHandle());
    EXPECT_EQ(nullptr, combo->EditHandle()) << "the drop-down list style has no edit line";

    // With four items the valid indexes are 0 to 3. Insertion is tried at 5, beyond the end
    // position 4.
    EXPECT_THROW(combo->Item(4), EListError);
    EXPECT_THROW(combo->DeleteItem(-1), EListError);
    EXPECT_THROW(combo->InsertItem(5, MakeItem("x", 0, 0)), EListError);
    // Unlike the calls above, selecting a missing item does not throw but clears the selection.
    combo->SetItemIndex(9);
    EXPECT_EQ(-1, combo->ItemIndex()) << "an index out of range selects none";
    combo->ClearItems();
    EXPECT_EQ(0, SendMessageA(combo->Handle(), CB_GETCOUNT, 0, 0));
    String events;
    // Joined only so that a failure names the events that came.
    for (const String& line : log.lines)
        events += line + "; ";
    EXPECT_TRUE(log.lines.empty()) << "changes by code raise no events: " << events;
}

TEST_F(ComboBoxExTest, KeysAndTheDroppedListChooseItemsAndTellTheControl)
{
    combo->SetStyle(csExDropDownList);
    AddFour();
    combo->SetItemIndex(0);
    ShowIt();
    ASSERT_EQ(combo->ComboHandle(), GetFocus()) << "the inner combo box takes the focus";

    // Sent straight to the inner combo box and handled before the call returns, so the index and
    // the log can be checked without pumping messages.
    SendMessageA(combo->ComboHandle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(1, combo->ItemIndex());
    EXPECT_EQ((std::vector<String>{"change 1", "click"}), log.lines);

    log.lines.clear();
    combo->SetDroppedDown(true);
    Application->ProcessMessages();
    ASSERT_TRUE(combo->DroppedDown());
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo->ComboHandle(), &info));
    RECT item{};
    SendMessageA(info.hwndList, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
    // Mouse messages carry client coordinates, as does the item rectangle, so this is the middle
    // of row 3, 20 pixels in from its left edge.
    const LPARAM at = MAKELPARAM(item.left + 20, (item.top + item.bottom) / 2);
    // The dropped list follows the pointer, so the move puts the highlight on the row before the
    // click picks it.
    SendMessageA(info.hwndList, WM_MOUSEMOVE, 0, at);
    SendMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(info.hwndList, WM_LBUTTONUP, 0, at);
    Application->ProcessMessages();
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(3, combo->ItemIndex());
    EXPECT_EQ("Архив", combo->Text());
    // Looser than the key check: only the opening event has a fixed place, the others just have to
    // occur.
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_EQ("drop", log.lines.front());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "change 3"), log.lines.end());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "close"), log.lines.end());
}

TEST_F(ComboBoxExTest, ImagesAndTheEditLineOfTheDropDownStyle)
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 4, 0);
    combo->SetImages(images);
    AddFour();
    ShowIt();
    EXPECT_EQ(reinterpret_cast<LRESULT>(images), SendMessageA(combo->Handle(), CBEM_GETIMAGELIST, 0, 0));
    HWND edit = combo->EditHandle();
    ASSERT_NE(nullptr, edit) << "the drop-down style edits its text";
    // This text matches no item, so it can only have come from the edit line.
    SetWindowTextA(edit, "Своё");
    EXPECT_EQ("Своё", combo->Text());
    // Detached before it is destroyed, so the control is not left holding a dead image list
    // handle.
    combo->SetImages(nullptr);
    ImageList_Destroy(images);
}
