/*
 * Tests list boxes, combo boxes, panels, group boxes and frames against the real system windows
 * behind them. The fixture makes a fresh form for each test; controls added to it are owned by
 * that form and go with it. Events are recorded as strings in the form's log, so one comparison
 * checks which handlers ran, in what order and with what text. User actions are imitated with
 * window messages, and the control's own state is then compared with what its window answers. The
 * streaming tests write components as form text or read them from it, and need the classes
 * registered meanwhile.
 */
#include <gtest/gtest.h>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Colors.h"

namespace {
class TListForm : public TForm {
    XMLT_CLASS(TListForm, TForm)
    explicit TListForm(TComponent* owner) : TForm(owner) {}
    // The text is read while the event runs, so the log shows whether the box had already taken
    // over the new item.
    void Changed(TObject*) { log.push_back("change " + combo()->Text()); }
    void Clicked(TObject*) { log.push_back("click"); }
    void Dropped(TObject*) { log.push_back("drop"); }
    void Closed(TObject*) { log.push_back("close"); }
    // The cast is unchecked: a component named "Combo" has to be a TComboBox, and without one the
    // answer is null, which Changed does not expect.
    TComboBox* combo() { return static_cast<TComboBox*>(FindComponent("Combo")); }
    void Entered(TObject*) { log.push_back("enter"); }
    void Left(TObject*) { log.push_back("exit"); }
    // The key is logged as it arrived, before the handler alters it. Setting it to 0 swallows the
    // character, and another value replaces it.
    void Typed(TObject*, char& key)
    {
        log.push_back(String("key ") + key);
        if (key == '!')
            key = 0;
        else if (key == 'ж')
            key = 'Ж';
    }
    std::vector<String> log;
};

// What the system's list and combo boxes send their parent when the user
// picks an item.
void Notify(TWinControl* control, WORD code)
{
    // WM_COMMAND carries the control's identifier in the low word, the notification code in the
    // high word and the control's window in lParam. The tests send it themselves because
    // LB_SETCURSEL and CB_SETCURSEL change the selection without notifying the parent.
    SendMessageA(GetParent(control->Handle()), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(control->Handle()), code), reinterpret_cast<LPARAM>(control->Handle()));
}

class ListControls : public testing::Test {
protected:
    void SetUp() override { form = New<TListForm>(Application); }
    void TearDown() override { form->Free(); }

    // The form is both owner, which frees the control, and parent, which shows it. The name is
    // what FindComponent looks for and what the form text is written with.
    template <class C>
    C* Add(const char* name)
    {
        auto* c = New<C>(form);
        c->SetName(name);
        c->SetParent(form);
        return c;
    }
    TListForm* form = nullptr;
};
} // namespace

TEST_F(ListControls, ListBoxKeepsItemsAndSelectionWithAndWithoutItsWindow)
{
    auto* list = Add<TListBox>("List");
    list->Items()->Add("one");
    list->Items()->Add("two");
    list->Items()->Add("three");
    list->SetItemIndex(1);
    // Until here the items and the selection live in the control alone; asking for Handle on the
    // next line makes the window, which has to receive them.
    EXPECT_FALSE(list->HandleAllocated());
    HWND wnd = list->Handle();
    EXPECT_EQ(SendMessageA(wnd, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(wnd, LB_GETCURSEL, 0, 0), 1) << "the window shows the selection made before it";

    // The user picks "three".
    list->OnClick = TNotifyEvent(form, &TListForm::Clicked);
    SendMessageA(wnd, LB_SETCURSEL, 2, 0);
    Notify(list, LBN_SELCHANGE);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(form->log, std::vector<String>{"click"});

    // Index 2 was "three" and is "two" after the insertion: the selection follows the position,
    // not the item.
    list->Items()->Insert(0, "zero");
    EXPECT_EQ(SendMessageA(wnd, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(list->ItemIndex(), 2) << "the selection stays at its index";
    // Deleting item 3 leaves three items, so index 2 is still valid; deleting item 2 leaves two,
    // and the selection now lies past the end.
    list->Items()->Delete(3);
    list->Items()->Delete(2);
    EXPECT_EQ(list->ItemIndex(), -1) << "a selection past the end is dropped";

    list->SetItemIndex(7);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->SelCount(), -1) << "a single-selection list has no count";
    // Two items are left, so 2 is the first index out of range.
    EXPECT_THROW(list->Selected(2), EListError);
}

TEST_F(ListControls, MultiSelectListBoxCountsAndKeepsItsSelection)
{
    auto* list = Add<TListBox>("List");
    for (const char* s : {"a", "b", "c", "d"})
        list->Items()->Add(s);
    list->SetMultiSelect(true);
    // Both items are selected before there is a window, so the count of 2 after HandleNeeded shows
    // that the new window took them over.
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    EXPECT_EQ(list->SelCount(), 2);
    list->HandleNeeded();
    EXPECT_NE(GetWindowLongPtrA(list->Handle(), GWL_STYLE) & LBS_EXTENDEDSEL, 0);
    EXPECT_EQ(list->SelCount(), 2);
    EXPECT_TRUE(list->Selected(3));
    list->SetSelected(3, false);
    EXPECT_FALSE(list->Selected(3));
    // Only item 1 is still selected here. The selection has to be carried from the old window to
    // the new one, and below it has to outlive the window altogether.
    list->RecreateWnd();
    EXPECT_TRUE(list->Selected(1)) << "selection survives a new window";
    EXPECT_EQ(list->SelCount(), 1);
    list->DestroyHandle();
    EXPECT_TRUE(list->Selected(1)) << "and the time without one";
    EXPECT_FALSE(list->Selected(3));
    // Caught by hand because the message is checked as well as the type; ADD_FAILURE reports the
    // case where nothing is thrown.
    try {
        list->Selected(4);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (4)");
    }
}

TEST_F(ListControls, ComboBoxSelectsNotifiesAndDropsDown)
{
    auto* combo = Add<TComboBox>("Combo");
    combo->Items()->Add("Январь");
    combo->Items()->Add("Февраль");
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "Февраль");
    combo->OnChange = TNotifyEvent(form, &TListForm::Changed);
    combo->OnDropDown = TNotifyEvent(form, &TListForm::Dropped);
    combo->OnCloseUp = TNotifyEvent(form, &TListForm::Closed);
    form->Show();
    HWND wnd = combo->Handle();
    EXPECT_EQ(SendMessageA(wnd, CB_GETCURSEL, 0, 0), 1);

    // This moves the selection in the window only; the control learns of it from the notification
    // that follows.
    SendMessageA(wnd, CB_SETCURSEL, 0, 0);
    Notify(combo, CBN_SELCHANGE);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(form->log, std::vector<String>{"change Январь"}) << "the text is the new item's when OnChange runs";

    form->log.clear();
    combo->SetDroppedDown(true);
    EXPECT_TRUE(combo->DroppedDown());
    combo->SetDroppedDown(false);
    EXPECT_FALSE(combo->DroppedDown());
    // Opening and closing each call their handler once, in this order, and OnChange stays silent
    // because no item was picked.
    EXPECT_EQ(form->log, (std::vector<String>{"drop", "close"}));

    combo->Items()->Clear();
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetStyle(csDropDownList);
    // The two lowest style bits hold the kind of combo box, and CBS_DROPDOWNLIST is the value 3,
    // with both set. The handle is asked for again after the style change, as the window may be a
    // new one.
    EXPECT_EQ(GetWindowLongPtrA(combo->Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
}

// A text given to a drop-down box before it has a window (as a form text
// gives it) is on its edit line once the window is made, items or not.
TEST_F(ListControls, ComboBoxTextGivenBeforeItsWindowReachesTheEditLine)
{
    auto* empty = Add<TComboBox>("Empty");
    auto* withItems = Add<TComboBox>("WithItems");
    withItems->SetTop(40);
    withItems->Items()->Add("Январь");
    withItems->Items()->Add("Февраль");
    for (TComboBox* combo : {empty, withItems}) {
        // "Март" is not among the items, so the text must survive without any item becoming
        // selected; ItemIndex is checked for -1 below.
        combo->SetText("Март");
        // If a window existed already, the test would no longer cover a text that has to wait for
        // it.
        ASSERT_FALSE(combo->HandleAllocated());
    }
    form->Show();
    for (TComboBox* combo : {empty, withItems}) {
        HWND edit = FindWindowExA(combo->Handle(), nullptr, "Edit", nullptr);
        ASSERT_NE(edit, nullptr);
        char shown[32] = {};
        GetWindowTextA(edit, shown, sizeof(shown));
        EXPECT_STREQ(shown, "Март") << combo->Name();
        EXPECT_EQ(combo->Text(), "Март") << combo->Name();
        EXPECT_EQ(combo->ItemIndex(), -1) << combo->Name();
    }
}

// The edit line inside a drop-down box is the system's window: focus on it
// is the box's focus (OnEnter, OnExit, the form's active control), and the
// characters typed there, Russian ones too, go through the box's key
// handler, which may change or swallow them.
TEST_F(ListControls, ComboBoxEditLineIsPartOfTheBox)
{
    auto* combo = Add<TComboBox>("Combo");
    auto* other = Add<TEdit>("Other");
    other->SetTop(40);
    combo->OnEnter = TNotifyEvent(form, &TListForm::Entered);
    combo->OnExit = TNotifyEvent(form, &TListForm::Left);
    combo->OnKeyPress = TKeyPressEvent(form, &TListForm::Typed);
    form->Show();
    SetForegroundWindow(form->Handle());
    HWND edit = FindWindowExA(combo->Handle(), nullptr, "Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // The focus starts on the other edit and the log is cleared afterwards, so that entries made
    // while the form was shown do not count.
    other->SetFocus();
    form->log.clear();
    // This is the system's SetFocus on the inner window, which bypasses the box's own SetFocus as
    // a mouse click on the edit line would.
    SetFocus(edit);
    EXPECT_EQ(form->ActiveControl(), combo);
    for (char ch : {'a', '!', 'ж', 'ю'}) {
        wchar_t wide = 0;
        MultiByteToWideChar(CP_ACP, 0, &ch, 1, &wide, 1);
        // A Unicode window expects UTF-16 in WM_CHAR, an ANSI one a byte of the code page. The
        // cast to unsigned char keeps Russian letters, negative as a signed char, from being
        // sign-extended in wParam.
        if (IsWindowUnicode(edit))
            SendMessageW(edit, WM_CHAR, wide, 1);
        else
            SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(ch), 1);
    }
    // Traced through Typed: "a" passes, "!" is swallowed, "ж" becomes "Ж" and "ю" passes. The log
    // below still has all four as they were typed.
    EXPECT_EQ(combo->Text(), "aЖю");
    other->SetFocus();
    EXPECT_EQ(form->log, (std::vector<String>{"enter", "key a", "key !", "key ж", "key ю", "exit"}));
    // Entered as Tab enters it: the box hands the focus on to its edit
    // line without being left.
    form->log.clear();
    combo->SetFocus();
    EXPECT_EQ(GetFocus(), edit);
    other->SetFocus();
    EXPECT_EQ(form->log, (std::vector<String>{"enter", "exit"}));
}

TEST_F(ListControls, ListsGroupsAndCombosComeFromAFormText)
{
    RegisterClasses({TListForm::StaticClass()});
    // ItemIndex follows Items.Strings, so index 1 names an item that has been read by then.
    const String text = "object F: TListForm\r\n"
                        "  object Group: TGroupBox\r\n"
                        "    Caption = 'Period'\r\n"
                        "    object Combo: TComboBox\r\n"
                        "      Style = csDropDownList\r\n"
                        "      Items.Strings = (\r\n"
                        "        'a'\r\n"
                        "        'b')\r\n"
                        "      ItemIndex = 1\r\n"
                        "    end\r\n"
                        "  end\r\n"
                        "  object List: TListBox\r\n"
                        "    MultiSelect = True\r\n"
                        "    Items.Strings = (\r\n"
                        "      'x')\r\n"
                        "  end\r\n"
                        "end\r\n";
    // This second form belongs to Application and not to the fixture's form, so the test has to
    // free it itself.
    auto* read = New<TListForm>(Application);
    ReadComponentText(text, read);
    auto* group = static_cast<TGroupBox*>(read->FindComponent("Group"));
    auto* combo = read->combo();
    auto* list = static_cast<TListBox*>(read->FindComponent("List"));
    ASSERT_TRUE(group && combo && list);
    EXPECT_EQ(combo->Parent(), group);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Style(), csDropDownList);
    EXPECT_TRUE(list->MultiSelect());
    EXPECT_EQ(list->Items()->Count(), 1);
    // Making the form's window lets the checks below compare the nesting of the windows with the
    // nesting in the text.
    read->HandleNeeded();
    EXPECT_EQ(GetParent(combo->Handle()), group->Handle());
    EXPECT_EQ(GetWindowLongPtrA(group->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    char caption[32] = {};
    GetWindowTextA(group->Handle(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "Period");
    EXPECT_EQ(SendMessageA(combo->Handle(), CB_GETCURSEL, 0, 0), 1);

    String written = ComponentToText(read);
    // Single lines are looked for instead of comparing the whole text, as the written form may
    // hold further properties.
    for (const char* line : {"Style = csDropDownList", "ItemIndex = 1", "MultiSelect = True", "Caption = 'Period'"})
        EXPECT_NE(written.find(line), String::npos) << line << "\n" << written;
    read->Free();
    UnRegisterClass(TListForm::StaticClass());
}

namespace {
// Paints a panel into a bitmap through its own painting.
class TProbePanel : public TPanel {
    XMLT_CLASS(TProbePanel, TPanel)
    explicit TProbePanel(TComponent* owner) : TPanel(owner) {}
    // Each call paints the whole panel again, so it shows the properties as they are now. The
    // point has to lie inside the panel, as GetPixel answers CLR_INVALID outside the bitmap.
    COLORREF PixelAt(int x, int y)
    {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, Width(), Height());
        HGDIOBJ old = SelectObject(dc, bmp);
        PaintWindow(dc);
        COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return c;
    }
};
} // namespace

TEST_F(ListControls, PanelPaintsItsBevelsAndAlignsChildrenInsideThem)
{
    auto* panel = Add<TProbePanel>("Panel");
    panel->SetBounds(0, 0, 100, 60);
    panel->SetColor(clWindow);
    panel->SetBevelWidth(2);
    const COLORREF light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow),
                   face = ColorToRGB(clWindow);
    // The corner colours are those of the outer bevel, top left and bottom right. The inset is the
    // bevel width of 2 for each bevel present: 2 for one, 4 for two, 0 for none.
    struct Case {
        TBevelCut outer, inner;
        COLORREF corner, farCorner, inside;
        int inset;
    } cases[] = {
        {bvRaised, bvNone, light, dark, face, 2},
        {bvLowered, bvNone, dark, light, face, 2},
        {bvRaised, bvLowered, light, dark, face, 4},
        {bvNone, bvNone, face, face, face, 0},
    };
    auto* child = New<TButton>(form);
    child->SetParent(panel);
    child->SetAlign(alClient);
    for (const Case& c : cases) {
        panel->SetBevelOuter(c.outer);
        panel->SetBevelInner(c.inner);
        EXPECT_EQ(panel->PixelAt(0, 0), c.corner) << c.outer << "/" << c.inner;
        EXPECT_EQ(panel->PixelAt(99, 59), c.farCorner) << c.outer << "/" << c.inner;
        // The point is 5 pixels down, just below the deepest bevels of 4. The button lying there
        // is a window of its own and does not appear in the panel's painting.
        EXPECT_EQ(panel->PixelAt(50, 5), face);
        EXPECT_EQ(child->Left(), c.inset);
        // The inset is taken off on both sides: with two bevels, 100 - 2 * 4 = 92.
        EXPECT_EQ(child->Width(), 100 - 2 * c.inset);
    }
    // The second bevel of a raised-over-lowered panel starts inside the first.
    panel->SetBevelOuter(bvRaised);
    panel->SetBevelInner(bvLowered);
    // The outer bevel takes pixels 0 and 1, so (2, 2) is the corner of the lowered one, which is
    // dark at the top left.
    EXPECT_EQ(panel->PixelAt(2, 2), dark);

    panel->SetBorderStyle(TBorderStyle::bsSingle);
    EXPECT_NE(GetWindowLongPtrA(panel->Handle(), GWL_STYLE) & WS_BORDER, 0);
    String text = ComponentToText(panel);
    EXPECT_NE(text.find("BorderStyle = bsSingle"), String::npos) << text;
    EXPECT_NE(text.find("BevelInner = bvLowered"), String::npos) << text;
}

namespace {
class TAddressFrame : public TFrame {
    XMLT_CLASS(TAddressFrame, TFrame)
    explicit TAddressFrame(TComponent* owner) : TFrame(owner) {}
};
} // namespace

TEST_F(ListControls, FramesOwnWhatIsNestedInThemAndStreamWithIt)
{
    // The frame's class is registered because the reader has to create the frame from its class
    // name in the text.
    RegisterClasses({TListForm::StaticClass(), TAddressFrame::StaticClass()});
    auto* frame = Add<TAddressFrame>("Address");
    // The frame, not the form, is the owner, so the name "City" is looked up in the frame; the
    // checks below find it there and not in the form.
    auto* city = New<TEdit>(frame);
    city->SetName("City");
    city->SetParent(frame);
    city->SetText("Омск");
    // A timer has no parent, so only its owner ties it to the frame. It is disabled so that it
    // does not tick during the test.
    auto* clock = New<TTimer>(frame);
    clock->SetName("Clock");
    clock->SetEnabled(false);
    Add<TButton>("Ok");

    String text = ComponentToText(form);
    auto* read = New<TListForm>(Application);
    ReadComponentText(text, read);
    auto* readFrame = dynamic_cast<TAddressFrame*>(read->FindComponent("Address"));
    ASSERT_NE(readFrame, nullptr) << text;
    auto* readCity = dynamic_cast<TEdit*>(readFrame->FindComponent("City"));
    ASSERT_NE(readCity, nullptr) << "the edit is the frame's own:\n" << text;
    EXPECT_EQ(read->FindComponent("City"), nullptr);
    EXPECT_EQ(readCity->Parent(), readFrame);
    EXPECT_EQ(readCity->Text(), "Омск");
    EXPECT_NE(readFrame->FindComponent("Clock"), nullptr);
    EXPECT_NE(read->FindComponent("Ok"), nullptr);
    // Writing the copy must give the same text again, which covers every property written, not
    // only those checked above.
    EXPECT_EQ(ComponentToText(read), text);
    read->HandleNeeded();
    EXPECT_EQ(GetParent(readCity->Handle()), readFrame->Handle());
    // The copy is freed before its classes are unregistered, so no instance outlives the
    // registration.
    read->Free();
    UnRegisterClass(TAddressFrame::StaticClass());
    UnRegisterClass(TListForm::StaticClass());
}
