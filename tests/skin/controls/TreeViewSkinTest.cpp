// The skinned tree view's selection painter: the selected node from the
// skin's "SELECTION" section (or the highlight colours of a skin without
// one), blended when the tree is disabled, a handler found before run first,
// and the standard drawing where the painter has nothing to do.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/controls/sTreeView.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"

namespace {

// Builds a visible form holding a tree with one selected child node and an edit that can take the
// focus away. A test reads the selected node off the screen while no skin is on, puts a skin on
// through the session member, reads the node again and compares the two. Both reading helpers
// repaint the tree first, so a reading shows the state the test has just set up.
class SkinTreeView : public testing::Test {
protected:
    // The form is shown and brought to the front before the tree gets the focus, since the
    // selection's colour depends on it. Pumping the messages lets all this settle before the first
    // reading.
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 320, 240);
        tree = New<TsTreeView>(form);
        tree->SetParent(form);
        tree->SetBounds(10, 10, 200, 160);
        TTreeNode* root = tree->AddChild(nullptr, "Отчёты");
        selected = tree->AddChild(root, "Пачки");
        tree->AddChild(root, "Итоги");
        tree->FullExpand();
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(220, 10, 80, 21);
        form->Show();
        SetForegroundWindow(form->Handle());
        tree->SetSelected(selected);
        tree->SetFocus();
        Application->ProcessMessages();
    }
    // Runs before the fixture's members are destroyed, so the form goes while the skin session
    // still exists.
    void TearDown() override { form->Free(); }
    // The colour in the middle of the selected node's text, right of its
    // letters (the node's rectangle is a little wider than its text).
    COLORREF SelectionColour()
    {
        // RDW_UPDATENOW paints before the call returns; without it the pixel could be read before
        // the paint message is handled.
        RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const TRect r = selected->DisplayRect(true);
        HDC dc = GetDC(tree->Handle());
        // Right is exclusive, so for a node from 40 to 90 this reads column 88, one inside the
        // last.
        const COLORREF c = GetPixel(dc, r.Right - 2, (r.Top + r.Bottom) / 2);
        ReleaseDC(tree->Handle(), dc);
        return c;
    }

    // What the selected node shows, inside its focus frame.
    WindowPicture NodePicture()
    {
        RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const TRect r = selected->DisplayRect(true);
        HDC dc = GetDC(tree->Handle());
        // One pixel is left off on each side: a node of 50 x 16 gives a picture of 48 x 14.
        WindowPicture p = PictureFromDC(dc, r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2);
        ReleaseDC(tree->Handle(), dc);
        return p;
    }

    DemoSkinSession skin{"xmlt-skin-tree"};
    TForm* form = nullptr;
    TsTreeView* tree = nullptr;
    TTreeNode* selected = nullptr;
    TEdit* other = nullptr;
};

struct UserDraw {
    int calls = 0;
    bool takes = false;
    // Each call is counted, but defaultDraw is cleared only while takes is set, so one object can
    // first watch the drawing and then claim it.
    void Draw(TTreeView*, TTreeNode*, TCustomDrawState, TCustomDrawStage, bool&, bool& defaultDraw)
    {
        ++calls;
        if (takes)
            defaultDraw = false;
    }
};

} // namespace

TEST_F(SkinTreeView, TheSelectedNodeIsPaintedFromTheSkinOrItsHighlightColours)
{
    // Must be read before Apply, as it is the unskinned colour that the skinned one is compared
    // with.
    const COLORREF standard = SelectionColour();
    TsSkinManager* m = skin.Apply();
    ASSERT_TRUE(tree->SkinData()->IsSkinned());
    ASSERT_GE(m->GetSkinIndex("SELECTION"), 0);
    const COLORREF skinned = SelectionColour();
    EXPECT_NE(standard, skinned);
    EXPECT_EQ(static_cast<COLORREF>(ColorToRGB(m->GetHighlightColor(true))), skinned)
        << "the section's hot colour while the tree has the focus";
    tree->SetEnabled(false);
    // Only a difference is checked, because the blended colour also depends on the background.
    const COLORREF disabled = SelectionColour();
    EXPECT_NE(skinned, disabled) << "blended with what lies behind the tree";
    tree->SetEnabled(true);
}

TEST_F(SkinTreeView, WithoutASelectionSectionTheNodeIsWrittenInTheTreesFontInTheHighlightColours)
{
    // Set on the tree itself, so that text painted in some other font would show as ink of another
    // size.
    tree->Font()->SetSize(16);
    tree->SetSelected(selected);
    Application->ProcessMessages();
    const WindowPicture standard = NodePicture();
    const TRect standardInk = InkBox(standard, TRect{0, 0, standard.width, standard.height});
    TsSkinManager* m = skin.ApplyWithout("SELECTION");
    // A negative index means that the skin has no such section, which leaves the painter only the
    // highlight colours.
    ASSERT_LT(m->GetSkinIndex("SELECTION"), 0);
    ASSERT_TRUE(tree->SkinData()->IsSkinned());
    const WindowPicture skinned = NodePicture();
    const TRect all{0, 0, skinned.width, skinned.height};
    const TRect ink = InkBox(skinned, all);
    EXPECT_NEAR(standardInk.Width(), ink.Width(), 2) << "the text in the tree's font, as wide";
    EXPECT_NEAR(standardInk.Height(), ink.Height(), 2) << "and as tall";
    EXPECT_GT(PixelsOf(skinned, all, PictureColour(ColorToRGB(m->GetHighlightFontColor(true)))), 10)
        << "written in the highlight font colour";
    // For a picture 60 pixels wide this asks for more than 120 pixels, two full rows' worth.
    EXPECT_GT(PixelsOf(skinned, all, PictureColour(ColorToRGB(m->GetHighlightColor(true)))), skinned.width * 2)
        << "on the highlight colour";
}

TEST_F(SkinTreeView, WithHideSelectionAndTheFocusElsewhereTheTreeDrawsItAsStandard)
{
    tree->SetHideSelection(true);
    other->SetFocus();
    Application->ProcessMessages();
    const COLORREF standard = SelectionColour();
    skin.Apply();
    // Set again so that both readings are taken with the focus off the tree, whatever applying the
    // skin did to it.
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(standard, SelectionColour());
}

TEST_F(SkinTreeView, AHandlerFoundBeforeRunsFirstAndMayKeepTheDrawing)
{
    UserDraw user;
    auto* own = New<TsTreeView>(form);
    // Assigned before Loaded, which takes the event over and keeps the handler it finds there.
    own->OnAdvancedCustomDrawItem = TTVAdvancedCustomDrawItemEvent(&user, &UserDraw::Draw);
    // Taken over as loading it would be: the handler found is kept.
    own->Loaded();
    EXPECT_TRUE(own->SavedDrawHandler() == TTVAdvancedCustomDrawItemEvent(&user, &UserDraw::Draw));
    own->SetParent(form);
    // The same place as the fixture's tree, which is therefore hidden before a pixel is read.
    own->SetBounds(10, 10, 200, 160);
    TTreeNode* node = own->AddChild(nullptr, "Пачки");
    skin.Apply();
    own->SetSelected(node);
    own->SetFocus();
    RedrawWindow(own->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // No exact count is expected, as the handler may run for several stages and repaints.
    EXPECT_GT(user.calls, 0) << "the user's handler runs";
    tree->Hide();
    user.takes = true;
    RedrawWindow(own->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const TRect r = node->DisplayRect(true);
    HDC dc = GetDC(own->Handle());
    const COLORREF c = GetPixel(dc, r.Right - 2, (r.Top + r.Bottom) / 2);
    ReleaseDC(own->Handle(), dc);
    EXPECT_NE(static_cast<COLORREF>(ColorToRGB(skin.Manager()->GetHighlightColor(true))), c)
        << "a handler that keeps the drawing leaves the painter out";
}
