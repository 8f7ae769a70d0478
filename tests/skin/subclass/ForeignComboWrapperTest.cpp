// Another library's combo box wrapped: an edit that drops its list as a
// class-library list-box child. The list box gets a wrapper of its own
// while it lives, the button follows the combo's style, and nothing is
// left behind or painted from freed skin data.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/subclass/vxComboWnd.h"
#include "ControlHost.h"

namespace {

// The combo of the other library: its list is a list box made as its
// child when it drops down.
class TForeignCombo : public TEdit {
    XMLT_CLASS(TForeignCombo, TEdit)
public:
    using TEdit::TEdit;
    TListBox* List = nullptr;
    TListBox* DropDown()
    {
        List = New<TListBox>(this);
        List->SetBounds(2, 2, 60, 14);
        List->SetParent(this);
        List->HandleNeeded();
        return List;
    }
};

struct ComboForm {
    TForm* form = TCustomForm::Create<TForm>(Application);
    TForeignCombo* combo = New<TForeignCombo>(form);
    TsCommonData* data = nullptr;
    ComboForm()
    {
        form->SetBounds(100, 100, 260, 100);
        combo->SetParent(form);
        combo->SetBounds(10, 10, 200, 22);
        combo->SetText("Пенсионный фонд");
        form->Show();
        // The wrapper gives it its section, under the manager of the test.
        data = new TsCommonData(combo, true);
    }
    ~ComboForm()
    {
        delete data;
        form->Free();
    }
};

TEST(ForeignComboWrapper, WrapsItsListBoxWhileItLivesAndLeavesNothingBehind)
{
    ComboForm f;
    ControlsManager skin;
    TvxWWComboBoxWnd* wrapper =
        TvxWWComboBoxWnd::CreateForCombo(f.combo, true, "EDIT", skin.manager.get(), f.data);
    EXPECT_TRUE(wrapper->ShowsButton);

    TListBox* list = f.combo->DropDown();
    ASSERT_EQ(wrapper->ListBox, list) << "found when the combo made it";
    ASSERT_NE(nullptr, wrapper->ListBoxWrapper);
    EXPECT_EQ(GetWrapper(list->Handle()), wrapper->ListBoxWrapper);
    ASSERT_NE(nullptr, wrapper->ListBoxSkinData);
    EXPECT_EQ(wrapper->ListBoxSkinData->SkinSection(), "EDIT");
    TsCommonData* first = wrapper->ListBoxSkinData;
    TvxMainWnd* firstWrapper = wrapper->ListBoxWrapper;

    // A further child of the combo: the list box keeps its link, no second
    // skin data is made for it.
    SendMessageA(f.combo->Handle(), WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 0),
                 reinterpret_cast<LPARAM>(list->Handle()));
    EXPECT_EQ(wrapper->ListBoxSkinData, first);
    EXPECT_EQ(wrapper->ListBoxWrapper, firstWrapper);

    // The list box goes: its wrapper and skin data go with it.
    list->Free();
    f.combo->List = nullptr;
    EXPECT_EQ(nullptr, wrapper->ListBox);
    EXPECT_EQ(nullptr, wrapper->ListBoxWrapper);
    EXPECT_EQ(nullptr, wrapper->ListBoxSkinData);
    EXPECT_FALSE(IsLiveObject(first)) << "the list box's skin data is freed";
    EXPECT_FALSE(IsLiveObject(firstWrapper));

    // Dropped again: a new list box, a new link.
    list = f.combo->DropDown();
    ASSERT_EQ(wrapper->ListBox, list);
    ASSERT_NE(nullptr, wrapper->ListBoxWrapper);
    TsCommonData* second = wrapper->ListBoxSkinData;
    TvxMainWnd* secondWrapper = wrapper->ListBoxWrapper;

    // The combo's wrapper goes first: the list box is let go, then its skin
    // data freed, and the list box works on its own.
    TvxMainWnd* w = wrapper;
    Unwrap(w);
    EXPECT_FALSE(IsLiveObject(second));
    EXPECT_FALSE(IsLiveObject(secondWrapper));
    EXPECT_EQ(nullptr, GetWrapper(list->Handle()));
    SendMessageA(list->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Страхователь"));
    EXPECT_EQ(1, SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0));
    Shows(f.combo->Handle());
}

TEST(ForeignComboWrapper, ShowsAButtonByTheCombosStyle)
{
    struct Case {
        TComboBoxStyle style;
        bool foreign; // the edit-based combo instead of a class-library one
        bool button;
        const char* what;
    };
    const Case cases[] = {
        {csDropDown, false, true, "drop-down"},
        {csDropDownList, false, true, "drop-down list"},
        {csSimple, false, false, "simple: no button"},
        {csOwnerDrawFixed, false, false, "owner-drawn: no button"},
        {csDropDown, true, true, "another class: always a button"},
    };
    ControlsManager skin;
    for (const Case& c : cases) {
        TForm* form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 260, 140);
        TWinControl* control = nullptr;
        if (c.foreign) {
            control = New<TForeignCombo>(form);
        } else {
            auto* combo = New<TComboBox>(form);
            combo->SetStyle(c.style);
            control = combo;
        }
        control->SetParent(form);
        control->SetBounds(10, 10, 200, c.style == csSimple ? 80 : 22);
        form->Show();
        EXPECT_EQ(c.button, ComboShowsButton(control)) << c.what;
        TsCommonData data(control, true);
        TvxWWComboBoxWnd* wrapper = TvxWWComboBoxWnd::CreateForCombo(control, true, "EDIT", skin.manager.get(), &data);
        const TRect r = wrapper->ButtonRect();
        EXPECT_EQ(c.button ? GetSystemMetrics(SM_CXVSCROLL) : 0, r.Width()) << c.what;
        EXPECT_EQ(control->Width() - r.Width() - 2, r.Left) << c.what;
        EXPECT_EQ(2, r.Top) << c.what;
        TvxMainWnd* w = wrapper;
        Unwrap(w);
        form->Free();
    }
}

TEST(ForeignComboWrapper, PaintsFromTheSkinAndUnwrapsToTheStandardLook)
{
    ComboForm f;
    const WindowPicture standard = Shows(f.combo->Handle());
    ControlsManager skin;
    TvxMainWnd* wrapper = TvxWWComboBoxWnd::CreateForCombo(f.combo, true, "EDIT", skin.manager.get(), f.data);
    const WindowPicture skinned = Shows(f.combo->Handle());
    EXPECT_FALSE(skinned == standard) << "the skin's frame and button";
    Unwrap(wrapper);
    EXPECT_TRUE(Shows(f.combo->Handle()) == standard) << Differences(Shows(f.combo->Handle()), standard);
}

} // namespace
