/*
 * Checks that the skin's scroll wrappers come and go with the skin on a tree view and a scroll
 * box. With no skin manager neither window has a wrapper and the tree keeps its system bar. Under
 * the demo skin, the wrapper found by window handle must be the one the control itself holds, and
 * it must have a vertical bar to paint. Switching the manager off must clear both ways of finding
 * it.
 */
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sScrollBox.h"
#include "skin/controls/sTreeView.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxListWnd.h"
#include "skin/subclass/vxScrollWnd.h"
#include "tests/skin/controls/DemoSkinSession.h"

#include <commctrl.h>

namespace {

// A tree and a scroll box, each with more content than fits, so that both
// show a vertical scroll bar.
struct Scrollers {
    // The form is declared first because members are initialised in this order and the two
    // controls take it as their owner.
    TForm* form = TCustomForm::Create<TForm>(Application);
    TsTreeView* tree = New<TsTreeView>(form);
    TsScrollBox* box = New<TsScrollBox>(form);

    Scrollers()
    {
        form->SetBounds(100, 100, 400, 260);
        tree->SetParent(form);
        tree->SetBounds(10, 10, 160, 120);
        box->SetParent(form);
        box->SetBounds(200, 10, 160, 120);
        auto* inner = new TButton(box);
        inner->SetParent(box);
        inner->SetBounds(0, 0, 80, 600);
        form->Show();
        for (int i = 0; i < 40; ++i)
            tree->AddChild(nullptr, "Папка " + std::to_string(i));
        Application->ProcessMessages();
    }
    // The form owns the tree and the box, so freeing it frees them too.
    ~Scrollers() { form->Free(); }
};

TEST(ScrollWrapperLinkTest, WithoutAManagerNothingIsWrapped)
{
    Scrollers s;
    EXPECT_EQ(nullptr, GetWrapper(s.tree->Handle()));
    EXPECT_EQ(nullptr, s.tree->Wrapper());
    EXPECT_EQ(nullptr, GetWrapper(s.box->Handle()));
    EXPECT_EQ(nullptr, s.box->Wrapper());
    EXPECT_TRUE(GetWindowLongPtrA(s.tree->Handle(), GWL_STYLE) & WS_VSCROLL) << "the system's own bar stays";
}

TEST(ScrollWrapperLinkTest, UnderTheDemoSkinTheScrollBarsAreSkinned)
{
    // The session is declared outside the inner block, so the form and its controls are destroyed
    // before it.
    DemoSkinSession session("wraplink");
    {
        Scrollers s;
        // The windows already exist when the skin comes on, so this also shows that live controls
        // get wrapped.
        session.Apply();
        struct Case {
            const char* name;
            TWinControl* control;
            TvxMainWnd* own;
        };
        // The Wrapper() pointers are read after Apply; taken earlier they would not be those of
        // the skinned state.
        for (const Case& c : {Case{"tree", s.tree, s.tree->Wrapper()}, Case{"box", s.box, s.box->Wrapper()}}) {
            TvxMainWnd* found = GetWrapper(c.control->Handle());
            ASSERT_NE(nullptr, found) << c.name;
            EXPECT_EQ(c.own, found) << c.name << ": the control's own wrapper";
            auto* scroll = dynamic_cast<TvxScrollWnd*>(found);
            ASSERT_NE(nullptr, scroll) << c.name;
            EXPECT_TRUE(scroll->CanAct()) << c.name;
            ASSERT_NE(nullptr, scroll->VertBar) << c.name;
            EXPECT_FALSE(scroll->VertBarRect().IsEmpty()) << c.name << ": the bar is painted by the wrapper";
        }
        EXPECT_NE(nullptr, dynamic_cast<TvxTreeViewWnd*>(s.tree->Wrapper())) << "the tree gets the tree wrapper";

        // Taking the skin away lets the wrappers go.
        session.Manager()->SetActive(false);
        Application->ProcessMessages();
        EXPECT_EQ(nullptr, GetWrapper(s.tree->Handle()));
        EXPECT_EQ(nullptr, s.tree->Wrapper());
        EXPECT_EQ(nullptr, GetWrapper(s.box->Handle()));
        EXPECT_EQ(nullptr, s.box->Wrapper());
    }
}

} // namespace
