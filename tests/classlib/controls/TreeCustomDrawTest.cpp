// Custom drawing of a tree view's nodes: the events come before (both) and
// after (the advanced one) each node the window draws, with the tree's
// canvas over its DC; a handler that takes the drawing leaves the node
// to itself.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"

namespace {

struct Drawing {
    std::set<std::pair<String, TCustomDrawStage>> seen;
    String blank; // the node the handler paints itself (a plain fill)
    bool canvasHeld = true;
    void Simple(TTreeView* tree, TTreeNode* node, TCustomDrawState, bool& defaultDraw)
    {
        canvasHeld = canvasHeld && tree->Canvas()->HandleAllocated();
        if (node->Text == blank) {
            const TRect r = node->DisplayRect(true);
            tree->Canvas()->Brush()->SetColor(clLime);
            tree->Canvas()->FillRect(r);
            defaultDraw = false;
        }
    }
    void Advanced(TTreeView*, TTreeNode* node, TCustomDrawState, TCustomDrawStage stage, bool&, bool&)
    {
        seen.insert({node->Text, stage});
    }
};

} // namespace

TEST(TreeCustomDraw, TheEventsComeForEachNodeAndAHandlerMayTakeTheDrawing)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 240);
    auto* tree = new TTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 200, 180);
    TTreeNode* root = tree->AddChild(nullptr, "Отчёты");
    TTreeNode* packs = tree->AddChild(root, "Пачки");
    tree->AddChild(root, "Итоги");
    tree->FullExpand();
    Drawing drawing;
    drawing.blank = "Пачки";
    tree->OnCustomDrawItem = TTVCustomDrawItemEvent(&drawing, &Drawing::Simple);
    tree->OnAdvancedCustomDrawItem = TTVAdvancedCustomDrawItemEvent(&drawing, &Drawing::Advanced);
    form->Show();
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(drawing.canvasHeld) << "the canvas draws on the window's DC meanwhile";
    for (const char* name : {"Отчёты", "Итоги"})
        for (TCustomDrawStage stage : {cdPrePaint, cdPostPaint})
            EXPECT_TRUE(drawing.seen.count({name, stage})) << name << " " << int(stage);
    EXPECT_FALSE(drawing.seen.count({"Пачки", cdPrePaint})) << "taken by the simple handler first";
    const TRect r = packs->DisplayRect(true);
    HDC dc = GetDC(tree->Handle());
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2))
        << "the handler's drawing stays: the window drew no text there";
    ReleaseDC(tree->Handle(), dc);
    form->Free();
}
