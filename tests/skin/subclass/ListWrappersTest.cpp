// List-view, tree-view and grid wrappers: the system's list view with its
// header, the class library's tree view through its skin link, and a grid
// reached only through its published properties.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ListViews.h"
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

// The caller's pointer is cleared before the object is freed, so a second call, such as the one
// from TearDown, finds null and does nothing.
void Free(TvxMainWnd*& w)
{
    TvxMainWnd* t = w;
    w = nullptr;
    if (t)
        t->Free();
}

// RDW_UPDATENOW makes the windows paint before the call returns, so a picture taken on the next
// line shows the finished state. RDW_FRAME brings in the border and scroll bars, and
// RDW_ALLCHILDREN the header, which is a child window of the list.
void Repaint(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

// A bare system list view with no class-library control behind it. SetUp makes the windows, a test
// calls Wrap at most once, and TearDown frees whatever wrapper is still held before the windows
// go.
class ListView : public testing::Test {
protected:
    void SetUp() override
    {
        // The common-control classes have to be registered before CreateWindowExA can find them by
        // name.
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&init);
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 80, 80, 420, 320, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 380, 280,
                               parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        FillListView(list, {"Имя", "Размер", "Дата"}, 60, "строка");
        // The header belongs to the list view, which creates it for the report style. It is only
        // borrowed here and goes when the parent window is destroyed.
        header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
        Repaint(list);
    }
    void TearDown() override
    {
        // The wrapper goes first, while the window it is attached to still exists. DestroyWindow
        // on the parent then takes the list and its header along.
        Free(wrapper);
        DestroyWindow(parent);
    }
    TvxListViewWnd* Wrap(TsSkinManager* manager)
    {
        // No skin data is handed in, since there is no control to link it to. The wrapper still
        // has a SkinData of its own, which the first test reads for the section index. The pointer
        // is kept in the fixture so that TearDown can free it.
        wrapper = New<TvxListViewWnd>(list, nullptr, manager, "EDIT", true);
        return static_cast<TvxListViewWnd*>(wrapper);
    }

    HWND parent = nullptr;
    HWND list = nullptr;
    HWND header = nullptr;
    TvxMainWnd* wrapper = nullptr;
};

// Counts the pixels that differ within the area both pictures share. A difference in size alone
// adds nothing to the count, so it measures how much was repainted and does not prove two pictures
// equal.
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
    // The standard look and the list's own background are recorded before any wrapper exists. The
    // end of the test compares against these for exact equality.
    const WindowPicture standardHeader = FramePicture(header);
    const WindowPicture standardList = FramePicture(list);
    const LRESULT ownBack = SendMessageA(list, LVM_GETBKCOLOR, 0, 0);
    {
        // The manager lives only inside this block, so the wrapper has to be unlinked before the
        // closing brace. The checks after the block then run with no skin left at all.
        DemoManager demo;
        TvxListViewWnd* w = Wrap(demo.manager.get());
        EXPECT_EQ(header, w->HeaderWindow) << "the header is taken over with the list";
        // The number follows the class library's view styles, not the LV_VIEW_ constants: report
        // is 3 here although LV_VIEW_DETAILS is 1, and list is 2 although LV_VIEW_LIST is 3.
        EXPECT_EQ(3, w->ViewStyle());
        Repaint(list);
        const WindowPicture skinnedHeader = FramePicture(header);
        // A share of the area is asked for, so that a few changed edge pixels cannot pass. For a
        // header of 300 by 24 pixels, which is 7200 in all, more than 2400 have to differ.
        EXPECT_GT(Differing(standardHeader, skinnedHeader), skinnedHeader.width * skinnedHeader.height / 3)
            << "the header is painted from the skin";
        const TsGeneralData& edit = demo.manager->Sections[w->SkinData->SectionIndex];
        // The list view answers with a plain RGB value, while a section's colour may be a system
        // colour index. ColorToRGB resolves it so that both sides are comparable.
        EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(edit.Color)), SendMessageA(list, LVM_GETBKCOLOR, 0, 0));
        EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(edit.FontColor)), SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0));

        // The header item under the pointer is the hot one.
        RECT item{};
        SendMessageA(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
        // The middle of the second column, index 1, is used to stay clear of the dividers at its
        // edges. WM_NCHITTEST carries screen coordinates, hence the conversion from the header's
        // client area.
        POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(header, &p);
        // Sending the hit test directly makes the test independent of where the real mouse pointer
        // stands.
        SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(1, w->HotColumn);

        // Unlinking happens while the manager is still alive, and it has to put back the colours
        // the wrapper set in the list view itself, not just stop the painting.
        UnlinkScrollWnd(list, true, false, wrapper);
    }
    Repaint(list);
    EXPECT_EQ(ownBack, SendMessageA(list, LVM_GETBKCOLOR, 0, 0)) << "its own background is back";
    EXPECT_TRUE(FramePicture(header) == standardHeader) << "the standard header is back exactly";
    const WindowPicture after = FramePicture(list);
    EXPECT_TRUE(after == standardList) << "and so is the list";
}

// Hot tracking of the header depends on the current view, which is read again at each hit test.
// The same screen point is tried in list view and then in report view.
TEST_F(ListView, OutsideReportStyleTheHeaderIsLeftAlone)
{
    DemoManager demo;
    TvxListViewWnd* w = Wrap(demo.manager.get());
    RECT item{};
    // The point is worked out while the header is still shown in report style. It is reused
    // unchanged after the view switches.
    SendMessageA(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(header, &p);
    SendMessageA(list, LVM_SETVIEW, LV_VIEW_LIST, 0);
    EXPECT_EQ(2, w->ViewStyle());
    SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(-1, w->HotColumn) << "no hot tracking of a header the view does not show";
    SendMessageA(list, LVM_SETVIEW, LV_VIEW_DETAILS, 0);
    SendMessageA(header, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    // The same point that gave -1 now gives column 0, which proves that the view style stopped the
    // tracking before and not a point that missed the header.
    EXPECT_EQ(0, w->HotColumn) << "back in report style";
}

// A thumb message scrolls by the new position minus ScrollTracking.LastTrackPos, in rows. The
// steps here are 7 - 0 = 7 rows down, 7 - 7 = 0 for no move, and 3 - 7 = -4, which brings the top
// row from 7 back to 3.
TEST_F(ListView, DraggingTheThumbScrollsByTheDifference)
{
    DemoManager demo;
    Wrap(demo.manager.get());
    ASSERT_EQ(0, SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    // ScrollTracking is shared by all wrappers, so the test sets its starting point itself and
    // does not rely on what an earlier drag left there.
    ScrollTracking.LastTrackPos = 0;
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 7);
    EXPECT_EQ(7, SendMessageA(list, LVM_GETTOPINDEX, 0, 0)) << "7 positions times the item height";
    // The test moves the last position on by hand before the next message. Left at 0, a second
    // message for position 7 would ask for another seven rows.
    ScrollTracking.LastTrackPos = 7;
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 7);
    EXPECT_EQ(7, SendMessageA(list, LVM_GETTOPINDEX, 0, 0)) << "no step for the same position";
    SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3), 3);
    EXPECT_EQ(3, SendMessageA(list, LVM_GETTOPINDEX, 0, 0)) << "and back";
    // The shared tracking state goes back to its defaults so that a later test does not compute
    // its difference from this one's position.
    ScrollTracking = TvxScrollTracking{};
}

namespace {

// The control, its skin link and the wrapper pointer used in the tests below come from the
// template, made for the control class named here.
class SkinnedTree : public WrappedControlTest<TTreeView> {};
class SkinnedListView : public WrappedControlTest<TListView> {};

} // namespace

// A list view of the class library is asked for its view style, whatever
// its window shows; its control style stays, saved for the unwrapping.
TEST_F(SkinnedListView, ViewStyleComesFromTheControlAndItsStyleIsKept)
{
    DemoManager demo;
    control->SetViewStyle(vsReport);
    // The style is copied before wrapping, because it serves twice: to show that the control keeps
    // it and that the wrapper saved the same value.
    const TControlStyle own = control->ControlStyle();
    auto* w = New<TvxListViewWnd>(control->Handle(), data, demo.manager.get(), "EDIT", true);
    wrapper = w;
    // This switches the window behind the control's back. Reading the window would now give 0 for
    // the icon view, so the 3 that follows can only come from the control's vsReport.
    SendMessageA(control->Handle(), LVM_SETVIEW, LV_VIEW_ICON, 0);
    EXPECT_EQ(3, w->ViewStyle()) << "the control's own view style";
    EXPECT_TRUE(control->ControlStyle() == own) << "a list view paints its own background";
    EXPECT_TRUE(w->SavedControlStyle == own);
}

// Linking is tried twice with the same skin data: first with no manager, where the wrapper pointer
// must stay null, then with one. The tree view then keeps its background in step with the section
// until it is unlinked.
TEST_F(SkinnedTree, LinkedTreeTakesTheSectionsColourAndGivesItBack)
{
    LinkTreeViewWnd(data, wrapper);
    EXPECT_EQ(nullptr, wrapper) << "no manager, no wrapper";
    DemoManager demo;
    // The skin data was made before there was a manager, so its section index is brought up to
    // date before linking. The test itself uses that index for Sections a few lines further down.
    data->UpdateIndexes();
    LinkTreeViewWnd(data, wrapper);
    ASSERT_NE(nullptr, dynamic_cast<TvxTreeViewWnd*>(wrapper));
    Repaint(control->Handle());
    const TsGeneralData& edit = demo.manager->Sections[data->SectionIndex];
    // The real mouse pointer may happen to be over the tree, in which case the hot colour is
    // expected. It counts only for a section with more than one state.
    const TColor expected = data->IsHot() && edit.States > 1 ? edit.HotColor : edit.Color;
    EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(expected)), SendMessageA(control->Handle(), TVM_GETBKCOLOR, 0, 0));
    const WindowPicture skinned = FramePicture(control->Handle());
    // Only the red channel is compared. A TColor keeps red in its low byte while a picture's pixel
    // keeps it in bits 16 to 23, so 0x302010 as a colour is 0x102030 as a pixel.
    EXPECT_EQ(ColorToRGB(edit.Color) & 0xFF, (skinned.At(skinned.width / 2, skinned.height / 2) >> 16) & 0xFF)
        << "the empty tree is erased in the section's colour";

    UnlinkScrollWnd(control->Handle(), true, false, wrapper);
    // The tree must be given back the control's own Color, so the control and its window agree
    // again after unwrapping.
    EXPECT_EQ(static_cast<LRESULT>(ColorToRGB(control->Color())), SendMessageA(control->Handle(), TVM_GETBKCOLOR, 0, 0));
}

namespace {

// A grid of another vendor: only its published properties are known.
class TGridLook : public TPersistent {
    // The colours are reached by the published names, so the strings in Publish are what the
    // wrapper depends on, not the C++ members. Renaming one there would cut the wrapper off from
    // it.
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
    // The grid owns its look object and frees it here. The wrapper writes into that object, so it
    // has to be unlinked before the grid goes.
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
    // Read-only means that the object cannot be replaced through the property. The colours inside
    // it can still be set through the pointer, by a path such as ControlLook.FixedGradientFrom.
    p.ReadOnly("ControlLook", &TForeignGrid::Look);
}

} // namespace

// The wrapper gets a window handle and skin data but knows nothing of the class TForeignGrid,
// which exists only in this test. That the colours change at all shows that they are found through
// the published properties.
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

    // The own colours are written back into the grid during this call, so it comes before the skin
    // data is deleted and before the form frees the grid.
    UnlinkScrollWnd(grid->Handle(), true, false, w);
    EXPECT_EQ(clBtnFace, grid->FixedColor);
    EXPECT_EQ(clSilver, grid->GridLineColor);
    EXPECT_EQ(clHighlight, grid->SelectionColor);
    // The value does not come back as it was: it started as clDefault and ends as clBtnFace. The
    // other gradient colour was clBtnFace from the start.
    EXPECT_EQ(clBtnFace, grid->Look()->FixedGradientFrom) << "a default gradient colour comes back as the face colour";
    delete data;
    form->Free();
}

namespace {

// The enumeration is private to this test, so the wrapper can recognise dghFixed3D only through
// the type information published with OptionsEh.
XMLT_ENUM(TGridOptionEh, dghFixed3D, dghHighlightFocus, dghRowHighlight)
XMLT_SET(TGridOptionsEh, TGridOptionEh)

class TLineParams : public TPersistent {
    XMLT_CLASS(TLineParams, TPersistent)
    TColor BrightColor = clBtnHighlight;
    // Each of the four line colours starts with a different value, so a restore that mixed up two
    // of them would show.
    TColor DataHorzColor = clSilver;
    TColor DataVertColor = clGray;
    TColor DarkColor = clBtnShadow;
    XMLT_PUBLISHED;
};
void TLineParams::Publish(TPublisher& p)
{
    p.Property("BrightColor", &TLineParams::BrightColor);
    p.Property("DataHorzColor", &TLineParams::DataHorzColor);
    p.Property("DataVertColor", &TLineParams::DataVertColor);
    p.Property("DarkColor", &TLineParams::DarkColor);
}

class TDetailPanel : public TPersistent {
    XMLT_CLASS(TDetailPanel, TPersistent)
    TColor Color = clInfoBk;
    XMLT_PUBLISHED;
};
void TDetailPanel::Publish(TPublisher& p) { p.Property("Color", &TDetailPanel::Color); }

// Another vendor's grid with the extended options: only what it publishes
// is known to the wrapper.
class TForeignGridEh : public TWinControl {
    XMLT_CLASS(TForeignGridEh, TWinControl)
    explicit TForeignGridEh(TComponent* owner) : TWinControl(owner) {}
    // The set starts with the option the wrapper may take out and one it must not touch, so the
    // restored set can be compared as a whole.
    TGridOptionsEh OptionsEh{dghFixed3D, dghRowHighlight};
    TColor FixedColor = clBtnFace;
    // The two row colours start out different, which counts as striped rows. This one is a default
    // colour and comes back as clWindow; the plain RGB value below has to come back exactly.
    TColor EvenRowColor = static_cast<TColor>(0x1FFFFFFF); // clDefault
    TColor OddRowColor = static_cast<TColor>(0xF0E0D0);
    TLineParams* Lines() const { return lines_.get(); }
    TDetailPanel* Detail() const { return detail_.get(); }
    XMLT_PUBLISHED;

private:
    std::unique_ptr<TLineParams> lines_ = std::make_unique<TLineParams>();
    std::unique_ptr<TDetailPanel> detail_ = std::make_unique<TDetailPanel>();
};
void TForeignGridEh::Publish(TPublisher& p)
{
    p.Property("OptionsEh", &TForeignGridEh::OptionsEh);
    p.Property("FixedColor", &TForeignGridEh::FixedColor);
    p.Property("EvenRowColor", &TForeignGridEh::EvenRowColor);
    p.Property("OddRowColor", &TForeignGridEh::OddRowColor);
    p.ReadOnly("GridLineParams", &TForeignGridEh::Lines);
    p.ReadOnly("RowDetailPanel", &TForeignGridEh::Detail);
}

// The wrapper as it acts on a themed system older than version 6.
class TOldThemedGridEhWnd : public TvxGridEhWnd {
    XMLT_CLASS(TOldThemedGridEhWnd, TvxGridEhWnd)
    using TvxGridEhWnd::TvxGridEhWnd;

protected:
    // Overriding the answer makes the branch for older systems run on whatever system the test is
    // executed.
    bool Fixed3DFightsSkin() const override { return true; }
};

// A form that notes which control told it of a change.
struct ChangeListeningForm : TForm {
    using TForm::TForm;
    TControl* changed = nullptr;
    void WndProc(TMessage& m) override
    {
        // The command number is packed in WParam, and LParam carries the control as a pointer. The
        // message goes on to TForm afterwards in either case, so listening changes nothing for the
        // form.
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_CONTROLCHANGED)
            changed = reinterpret_cast<TControl*>(m.LParam);
        TForm::WndProc(m);
    }
};

// The order matters throughout: the skin data is made after the grid, the wrapper on top of both,
// and TearDown undoes it the other way round. Tests call Wrap and may call Unwrap themselves, even
// repeatedly.
class GridEh : public testing::Test {
protected:
    void SetUp() override
    {
        form = new ChangeListeningForm(Application);
        form->SetBounds(40, 40, 240, 200);
        grid = New<TForeignGridEh>(form);
        grid->SetParent(form);
        grid->SetBounds(5, 5, 200, 150);
        data = new TsCommonData(grid, false);
        data->SetSkinSection("EDIT");
    }
    void TearDown() override
    {
        // A test that never calls Unwrap still has its wrapper removed here, while the grid and
        // the skin data it uses exist.
        if (wrapper)
            UnlinkScrollWnd(grid->Handle(), true, false, wrapper);
        delete data;
        form->Free();
    }
    // The wrapper class is a parameter so that a test can put in the variant for old themed
    // systems. Calling it without one gives the regular TvxGridEhWnd.
    template <class W = TvxGridEhWnd>
    void Wrap()
    {
        wrapper = New<W>(grid->Handle(), data, demo.manager.get(), "EDIT", false);
        wrapper->ApplySkinLook();
    }
    void Unwrap()
    {
        UnlinkScrollWnd(grid->Handle(), true, false, wrapper);
        // Cleared so that TearDown does not unlink the same wrapper a second time, and so that
        // Wrap can be called again.
        wrapper = nullptr;
    }

    // As a member the manager outlives TearDown, so it is still there when the wrapper is
    // unlinked.
    DemoManager demo;
    ChangeListeningForm* form = nullptr;
    TForeignGridEh* grid = nullptr;
    TsCommonData* data = nullptr;
    TvxMainWnd* wrapper = nullptr;
};

} // namespace

TEST_F(GridEh, SkinColoursGoInAndTheOwnOnesComeBack)
{
    TsSkinManager& m = *demo.manager;
    const TColor g = m.GetGlobalColor(), hot = m.GetGlobalHotColor(), font = m.GetEditFontColor();
    struct Case {
        const char* name;
        // A pointer to the live property, so the same row of the table can be checked after
        // wrapping and again after unwrapping.
        TColor* property;
        TColor skinned;
        TColor restored;
    };
    const Case cases[] = {
        {"FixedColor", &grid->FixedColor, g, clBtnFace},
        {"EvenRowColor", &grid->EvenRowColor, MixColors(font, hot, 0.1), clWindow},
        {"OddRowColor", &grid->OddRowColor, hot, static_cast<TColor>(0xF0E0D0)},
        {"BrightColor", &grid->Lines()->BrightColor, MixColors(0xFFFFFF, hot, 0.2), clBtnHighlight},
        {"DataHorzColor", &grid->Lines()->DataHorzColor, MixColors(font, hot, 0.2), clSilver},
        {"DataVertColor", &grid->Lines()->DataVertColor, MixColors(font, hot, 0.2), clGray},
        {"DarkColor", &grid->Lines()->DarkColor, MixColors(0, g, 0.3), clBtnShadow},
        {"RowDetailPanel.Color", &grid->Detail()->Color, g, clInfoBk},
    };
    Wrap();
    for (const Case& c : cases)
        EXPECT_EQ(*c.property, c.skinned) << "skinned " << c.name;
    EXPECT_TRUE(grid->OptionsEh.Contains(dghFixed3D)) << "a system of version 6 or later keeps the 3-D fixed cells";
    Unwrap();
    for (const Case& c : cases)
        EXPECT_EQ(*c.property, c.restored) << "restored " << c.name << " (a default row colour as the window colour)";
    EXPECT_EQ(grid->OptionsEh, TGridOptionsEh({dghFixed3D, dghRowHighlight}));
}

// Two equal row colours mean that the grid has no stripes, and the wrapper then leaves both as
// they are. With the fixture's differing values, as in the test above, both are skinned.
TEST_F(GridEh, ARowColourWithoutStripesIsKept)
{
    grid->EvenRowColor = grid->OddRowColor = static_cast<TColor>(0xE0FFE0);
    Wrap();
    EXPECT_EQ(grid->EvenRowColor, static_cast<TColor>(0xE0FFE0));
    EXPECT_EQ(grid->OddRowColor, static_cast<TColor>(0xE0FFE0));
    EXPECT_EQ(grid->Detail()->Color, demo.manager->GetGlobalColor()) << "the rest is skinned";
}

TEST_F(GridEh, TheThreeDOptionGoesOnOldThemedSystemsAndComesBackAsItWas)
{
    // Both starting states are tried, since taking the option out looks the same in either case
    // while putting it back must not: a grid that never had dghFixed3D must not gain it.
    for (const bool had : {true, false}) {
        SCOPED_TRACE(had ? "set before" : "not set before");
        grid->OptionsEh = had ? TGridOptionsEh{dghFixed3D, dghHighlightFocus} : TGridOptionsEh{dghHighlightFocus};
        Wrap<TOldThemedGridEhWnd>();
        EXPECT_EQ(grid->OptionsEh, TGridOptionsEh{dghHighlightFocus});
        Unwrap();
        EXPECT_EQ(grid->OptionsEh.Contains(dghFixed3D), had);
        EXPECT_TRUE(grid->OptionsEh.Contains(dghHighlightFocus)) << "other options are left alone";
    }
}

TEST_F(GridEh, AnInPlaceEditorIsAnnouncedToTheFormWhenThirdPartyControlsAreSkinned)
{
    Wrap();
    // The rule is switched on the manager while the same wrapper stays in place, so it has to be
    // looked up when the editor appears and not once at wrapping.
    for (const bool thirdParty : {true, false}) {
        SCOPED_TRACE(thirdParty ? "srThirdParty" : "without srThirdParty");
        demo.manager->SetSkinningRules(thirdParty ? TvxSkinningRules{srStdForms, srThirdParty}
                                                  : TvxSkinningRules{srStdForms});
        // Cleared each round; otherwise the grid noted in the first round would still be there
        // when the second expects null.
        form->changed = nullptr;
        // Creating a child window makes the system send WM_PARENTNOTIFY to the grid, as happens
        // when a grid opens an in-place editor. Nothing else here tells the wrapper or the form of
        // the new window.
        HWND editor = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, grid->Handle(), nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(form->changed, thirdParty ? grid : nullptr);
        DestroyWindow(editor);
    }
}
