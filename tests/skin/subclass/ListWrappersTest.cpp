// List-view, tree-view and grid wrappers: the system's list view with its
// header, the class library's tree view through its skin link, and a grid
// reached only through its published properties.
#include <gtest/gtest.h>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/WinApi.h"

#include <commctrl.h>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxListWnd.h"
#include "tests/classlib/controls/Driver.h"
#include "SubclassFixtures.h"

namespace {

void Free(TvxMainWnd*& w)
{
    TvxMainWnd* t = w;
    w = nullptr;
    if (t)
        t->Free();
}

void Repaint(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

class ListView : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&init);
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 80, 80, 420, 320, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 380, 280,
                               parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        FillListView(list, {"Имя", "Размер", "Дата"}, 60, "строка");
        header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
        Repaint(list);
    }
    void TearDown() override
    {
        Free(wrapper);
        DestroyWindow(parent);
    }
    TvxListViewWnd* Wrap(TsSkinManager* manager)
    {
        wrapper = New<TvxListViewWnd>(list, nullptr, manager, "EDIT", true);
        return static_cast<TvxListViewWnd*>(wrapper);
    }

    HWND parent = nullptr;
    HWND list = nullptr;
    HWND header = nullptr;
    TvxMainWnd* wrapper = nullptr;
};

int Differing(const WindowPicture& a, const WindowPicture& b)
{
    int n = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

} // namespace

TEST_F(ListView, HeaderAndColoursComeFromTheSkinAndGoBack)
{
    const WindowPicture standardHeader = FramePicture(header);
    const WindowPicture standardList = FramePicture(list);
    const LRESULT ownBack = SendMessageA(list, LVM_GETBKCOLOR, 0, 0);
    {
        DemoManager demo;
        TvxListViewWnd* w = Wrap(demo.manager.get());
        EXPECT_EQ(header, w->HeaderWindow) << "the header is taken over with the list";
        EXPECT_EQ(3, w->ViewStyle());
        Repaint(list);
        const WindowPicture skinnedHeader = FramePicture(header);
        EXPECT_GT(Differing(standardHeader, skinnedHeader), skinnedHeader.width * skinnedHeader.height / 3)
            << "the header is painted from the skin";
        const TsGeneralData& edit = demo.manager->Sections[w->SkinData->SectionIndex];
        EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(edit.Color)), SendMessageA(list, LVM_GETBKCOLOR, 0, 0));
        EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(edit.FontColor)), SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0));

        // The header item under the pointer is the hot one.
        RECT item{};
        SendMessageA(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
        POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(header, &p);
        SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(1, w->HotColumn);

        UnlinkScrollWnd(list, true, false, wrapper);
    }
    Repaint(list);
    EXPECT_EQ(ownBack, SendMessageA(list, LVM_GETBKCOLOR, 0, 0)) << "its own background is back";
    EXPECT_TRUE(FramePicture(header) == standardHeader) << "the standard header is back exactly";
    const WindowPicture after = FramePicture(list);
    EXPECT_TRUE(after == standardList) << "and so is the list";
}

TEST_F(ListView, OutsideReportStyleTheHeaderIsLeftAlone)
{
    DemoManager demo;
    TvxListViewWnd* w = Wrap(demo.manager.get());
    RECT item{};
    SendMessageA(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(header, &p);
    SendMessageA(list, LVM_SETVIEW, LV_VIEW_LIST, 0);
    EXPECT_EQ(2, w->ViewStyle());
    SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(-1, w->HotColumn) << "no hot tracking of a header the view does not show";
    SendMessageA(list, LVM_SETVIEW, LV_VIEW_DETAILS, 0);
    SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(0, w->HotColumn) << "back in report style";
}

TEST_F(ListView, DraggingTheThumbScrollsByTheDifference)
{
    DemoManager demo;
    Wrap(demo.manager.get());
    ASSERT_EQ(0, SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    ScrollTracking.LastTrackPos = 0;
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 7);
    EXPECT_EQ(7, SendMessageA(list, LVM_GETTOPINDEX, 0, 0)) << "7 positions times the item height";
    ScrollTracking.LastTrackPos = 7;
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 7);
    EXPECT_EQ(7, SendMessageA(list, LVM_GETTOPINDEX, 0, 0)) << "no step for the same position";
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3), 3);
    EXPECT_EQ(3, SendMessageA(list, LVM_GETTOPINDEX, 0, 0)) << "and back";
    ScrollTracking = TvxScrollTracking{};
}

namespace {

class SkinnedTree : public WrappedControlTest<TTreeView> {};

} // namespace

TEST_F(SkinnedTree, LinkedTreeTakesTheSectionsColourAndGivesItBack)
{
    LinkTreeViewWnd(data, wrapper);
    EXPECT_EQ(nullptr, wrapper) << "no manager, no wrapper";
    DemoManager demo;
    data->UpdateIndexes();
    LinkTreeViewWnd(data, wrapper);
    ASSERT_NE(nullptr, dynamic_cast<TvxTreeViewWnd*>(wrapper));
    Repaint(control->Handle());
    const TsGeneralData& edit = demo.manager->Sections[data->SectionIndex];
    const TColor expected = data->IsHot() && edit.States > 1 ? edit.HotColor : edit.Color;
    EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(expected)), SendMessageA(control->Handle(), TVM_GETBKCOLOR, 0, 0));
    const WindowPicture skinned = FramePicture(control->Handle());
    EXPECT_EQ(ColorToRGB(edit.Color) & 0xFF, (skinned.At(skinned.width / 2, skinned.height / 2) >> 16) & 0xFF)
        << "the empty tree is erased in the section's colour";

    UnlinkScrollWnd(control->Handle(), true, false, wrapper);
    EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(control->Color())), SendMessageA(control->Handle(), TVM_GETBKCOLOR, 0, 0));
}

namespace {

// A grid of another vendor: only its published properties are known.
class TGridLook : public TPersistent {
    XMLT_CLASS(TGridLook, TPersistent)
    TColor FixedGradientFrom = static_cast<TColor>(0x1FFFFFFF); // clDefault
    TColor FixedGradientTo = clBtnFace;
    XMLT_PUBLISHED;
};
void TGridLook::Publish(TPublisher& p)
{
    p.Property("FixedGradientFrom", &TGridLook::FixedGradientFrom);
    p.Property("FixedGradientTo", &TGridLook::FixedGradientTo);
}

class TForeignGrid : public TWinControl {
    XMLT_CLASS(TForeignGrid, TWinControl)
    explicit TForeignGrid(TComponent* owner) : TWinControl(owner) {}
    ~TForeignGrid() override { delete look_; }
    TColor FixedColor = clBtnFace;
    TColor GridLineColor = clSilver;
    TColor SelectionColor = clHighlight;
    TGridLook* Look() const { return look_; }
    XMLT_PUBLISHED;

private:
    TGridLook* look_ = new TGridLook;
};
void TForeignGrid::Publish(TPublisher& p)
{
    p.Property("FixedColor", &TForeignGrid::FixedColor);
    p.Property("GridLineColor", &TForeignGrid::GridLineColor);
    p.Property("SelectionColor", &TForeignGrid::SelectionColor);
    p.ReadOnly("ControlLook", &TForeignGrid::Look);
}

} // namespace

TEST(GridWrapper, ColoursByPropertyNameAndBack)
{
    DemoManager demo;
    TForm* form = TCustomForm::Create<TForm>(Application);
    auto* grid = New<TForeignGrid>(form);
    grid->SetParent(form);
    grid->SetBounds(5, 5, 100, 80);
    auto* data = new TsCommonData(grid, false);
    data->SetSkinSection("EDIT");
    TvxMainWnd* w = New<TvxGridWnd>(grid->Handle(), data, demo.manager.get(), "EDIT", false);
    w->ApplySkinLook();
    TsSkinManager& m = *demo.manager;
    EXPECT_EQ(m.GetGlobalColor(), grid->FixedColor);
    EXPECT_EQ(MixColors(m.GetGlobalHotColor(), m.GetEditFontColor(), 0.7), grid->GridLineColor);
    EXPECT_EQ(m.GetHighlightColor(true), grid->SelectionColor);
    EXPECT_EQ(MixColors(m.GetGlobalColor(), m.GetGlobalHotColor(), 0.5), grid->Look()->FixedGradientFrom)
        << "object properties are reached by path";
    EXPECT_EQ(m.GetGlobalColor(), grid->Look()->FixedGradientTo);

    UnlinkScrollWnd(grid->Handle(), true, false, w);
    EXPECT_EQ(clBtnFace, grid->FixedColor);
    EXPECT_EQ(clSilver, grid->GridLineColor);
    EXPECT_EQ(clHighlight, grid->SelectionColor);
    EXPECT_EQ(clBtnFace, grid->Look()->FixedGradientFrom) << "a default gradient colour comes back as the face colour";
    delete data;
    form->Free();
}
