// Tool bar, status bar, tree view and splitter.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include <commctrl.h>
#include "tests/common/ClassIdentity.h"
#include "Driver.h"

namespace {
// Checks the controls from both sides: what the classes answer is held against what window
// messages, window rectangles and painted pixels say. The fixture gives a test a fresh form
// without an owner; the test puts controls on it and shows it where a window or painting is
// needed. Handlers and replaced window procedures note what they are told, mostly in local
// structures that the test reads afterwards. The form owns the controls, so freeing it ends them,
// and a test that frees it early must set the pointer to null or TearDown would free it again.
struct Bars : ::testing::Test {
    TForm* form = nullptr;
    void SetUp() override
    {
        form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
    }
};
} // namespace

TEST_F(Bars, ToolBarPlacesVisibleControlsLeftToRight)
{
    auto* bar = New<TToolBar>(form);
    bar->SetBorderWidth(2);
    bar->SetButtonHeight(23);
    bar->SetParent(form);
    TToolButton* a = New<TToolButton>(form);
    a->SetParent(bar);
    TToolButton* sep = New<TToolButton>(form);
    sep->SetStyle(tbsSeparator);
    sep->SetWidth(8);
    sep->SetParent(bar);
    TToolButton* hidden = New<TToolButton>(form);
    hidden->SetParent(bar);
    TToolButton* b = New<TToolButton>(form);
    b->SetParent(bar);
    TToolButton* text = New<TToolButton>(form);
    text->SetCaption("Закрыть");
    text->SetParent(bar);
    // Hidden only after it and its neighbours are on the bar, so the arranging below has to close
    // a gap that was there.
    hidden->SetVisible(false);
    bar->ArrangeControls();
    // The border counts above and below the buttons: 2 + 23 + 2 = 27.
    EXPECT_EQ(bar->Height(), 27);
    EXPECT_EQ(bar->Align(), alTop);
    EXPECT_EQ(a->Left(), 2);
    EXPECT_EQ(sep->Left(), a->Left() + a->Width());
    EXPECT_EQ(sep->Width(), 8);
    EXPECT_EQ(b->Left(), sep->Left() + 8) << "the hidden button takes no room";
    EXPECT_EQ(b->Top(), 2);
    EXPECT_EQ(b->Height(), 23);
    // A button without an image is as wide as its caption needs.
    EXPECT_GT(text->Width(), b->Width());
    // Hidden buttons and separators still count and keep their index: five were added, and the
    // last one is number 4.
    EXPECT_EQ(bar->ButtonCount(), 5);
    EXPECT_EQ(bar->Buttons(4), text);
}

TEST_F(Bars, CheckButtonsOfAGroupReleaseEachOther)
{
    auto* bar = New<TToolBar>(form);
    bar->SetParent(form);
    int clicks = 0;
    struct Counter : TObject {
        int* n;
        void Click(TObject*) { ++*n; }
    } counter;
    counter.n = &clicks;
    TToolButton* buttons[2];
    // The two buttons stand side by side on the bar, both grouped, which makes them release each
    // other.
    for (TToolButton*& b : buttons) {
        b = New<TToolButton>(form);
        b->SetStyle(tbsCheck);
        b->SetGrouped(true);
        b->SetAllowAllUp(true);
        b->OnClick = TNotifyEvent(&counter, &Counter::Click);
        b->SetParent(bar);
    }
    // The three clicks in turn: button 0 goes down; button 1 goes down and releases button 0;
    // button 1 comes up again, which only AllowAllUp permits. Each of them reaches OnClick, hence
    // the count of 3.
    buttons[0]->Click();
    EXPECT_TRUE(buttons[0]->Down());
    buttons[1]->Click();
    EXPECT_TRUE(buttons[1]->Down());
    EXPECT_FALSE(buttons[0]->Down());
    buttons[1]->Click();
    EXPECT_FALSE(buttons[1]->Down()) << "all up is allowed";
    EXPECT_EQ(clicks, 3);
    buttons[0]->SetEnabled(false);
    buttons[0]->Click();
    EXPECT_EQ(clicks, 3) << "a disabled button does not click";
}

namespace {

// Paints the bar's custom-drawing steps: red behind, blue buttons; keeps
// what each button was told.
struct BarPainter : TObject {
    // What the handlers hand back through defaultDraw: true lets the bar go on with its own
    // drawing, false leaves the handler's painting as it is.
    bool barDefault = true;
    bool buttonDefault = true;
    // Added to the flags the bar passes in, so those are kept; empty unless a test fills it.
    TTBCustomDrawFlags give;
    // One entry for each call of Button, in painting order, with the state the bar reported for
    // it.
    std::vector<std::pair<TToolButton*, TCustomDrawState>> seen;

    void Bar(TToolBar* sender, const TRect& rect, TCustomDrawStage stage, bool& defaultDraw)
    {
        EXPECT_EQ(stage, cdPrePaint);
        EXPECT_TRUE(defaultDraw) << "the bar draws unless told otherwise";
        sender->Canvas()->Brush()->SetColor(clRed);
        sender->Canvas()->FillRect(rect);
        // The red is painted in either case. With true the bar paints its own face over it, and
        // the red must not be seen.
        defaultDraw = barDefault;
    }
    void Button(TToolBar* sender, TToolButton* button, TCustomDrawState state, TCustomDrawStage, TTBCustomDrawFlags& flags,
                bool& defaultDraw)
    {
        seen.emplace_back(button, state);
        if (!buttonDefault) {
            // In the bar's coordinates, clipped to the button.
            sender->Canvas()->Brush()->SetColor(clBlue);
            // Fills the whole bar on purpose: only the clipping keeps the blue inside the button,
            // and the test finds red beside the buttons because of it.
            sender->Canvas()->FillRect(TRect(0, 0, sender->Width(), sender->Height()));
        }
        flags = flags + give;
        defaultDraw = buttonDefault;
    }
};

// The colours the bar paints, read from a bitmap it painted into.
struct BarPicture {
    // A memory device context, so the colours do not depend on what covers the form on the screen.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp;
    HGDIOBJ old;
    explicit BarPicture(TToolBar* bar)
    {
        // The bitmap is made for the screen's context, not for dc: a new memory context holds a
        // monochrome bitmap, and one made compatible with it would have no colours.
        HDC screen = GetDC(nullptr);
        bmp = CreateCompatibleBitmap(screen, bar->Width(), bar->Height());
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
        // The context travels in WParam, and the bar paints into it instead of its window. This
        // happens in the constructor, so handlers must be set before a BarPicture is made.
        bar->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
    }
    ~BarPicture()
    {
        // The bitmap is taken out of the context first, because GDI does not delete a bitmap
        // properly while it is selected.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

} // namespace

TEST_F(Bars, ToolBarCustomDrawingPaintsInsteadOfTheBarAndItsButtons)
{
    auto* bar = New<TToolBar>(form);
    bar->SetParent(form);
    TToolButton* buttons[4];
    for (TToolButton*& b : buttons) {
        b = New<TToolButton>(form);
        b->SetParent(bar);
    }
    // One button for each state the handler should hear of: 0 plain, 1 checked and down, 2
    // disabled. Button 3 is a separator, which must not be reported.
    buttons[1]->SetStyle(tbsCheck);
    buttons[1]->SetDown(true);
    buttons[2]->SetEnabled(false);
    buttons[3]->SetStyle(tbsSeparator);
    bar->SetWidth(200);
    form->Show();
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    const int behind = 190; // no button there
    const TRect down = buttons[1]->BoundsRect();

    // The settings for the painter, then the colours expected at three points: the free part of
    // the bar, the middle of button 0 near its top, and the left edge of the pressed button 1.
    struct Case {
        bool barDefault, buttonDefault, noEdges;
        COLORREF behind, middle, downEdge;
        const char* what;
    };
    const Case cases[] = {
        {false, false, false, red, blue, blue, "both drawn by the handlers"},
        {true, true, false, face, face, shadow, "the handlers draw first, the bar over them"},
        {true, true, true, face, face, face, "flags leave the down button's edge out"},
    };
    for (const Case& c : cases) {
        // A new painter for each row, so seen starts empty and the three entries belong to this
        // row's one picture.
        BarPainter painter;
        painter.barDefault = c.barDefault;
        painter.buttonDefault = c.buttonDefault;
        if (c.noEdges)
            painter.give.Include(tbNoEdges);
        bar->OnAdvancedCustomDraw = TTBAdvancedCustomDrawEvent(&painter, &BarPainter::Bar);
        bar->OnAdvancedCustomDrawButton = TTBAdvancedCustomDrawBtnEvent(&painter, &BarPainter::Button);
        BarPicture picture(bar);
        EXPECT_EQ(picture.At(behind, 5), c.behind) << c.what;
        EXPECT_EQ(picture.At(buttons[0]->Left() + buttons[0]->Width() / 2, 3), c.middle) << c.what;
        EXPECT_EQ(picture.At(down.Left, down.Top + down.Height() / 2), c.downEdge) << c.what;
        // Stops the test if the number differs, since the next lines read three entries by index.
        ASSERT_EQ(painter.seen.size(), 3u) << c.what << ": separators are the bar's own";
        EXPECT_TRUE(painter.seen[0].second.Empty()) << c.what;
        EXPECT_TRUE(painter.seen[1].second.Contains(cdsChecked)) << c.what;
        EXPECT_TRUE(painter.seen[2].second.Contains(cdsDisabled)) << c.what;
        // The painter ends with this pass of the loop, so the events must not go on pointing to
        // it. The picture after the loop also needs a bar without handlers.
        bar->OnAdvancedCustomDraw = TTBAdvancedCustomDrawEvent();
        bar->OnAdvancedCustomDrawButton = TTBAdvancedCustomDrawBtnEvent();
    }
    BarPicture plain(bar);
    EXPECT_EQ(plain.At(down.Left, down.Top + down.Height() / 2), shadow) << "without handlers: the bar's own look";
}

TEST_F(Bars, ToolBarListShowsCaptionsBesideTheImages)
{
    auto* images = New<TImageList>(form);
    // A plain red square serves as the image, so that one pixel is enough to recognise it below.
    TBitmap square(16, 16);
    square.Canvas()->Brush()->SetColor(clRed);
    square.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images->Add(&square);
    auto* bar = New<TToolBar>(form);
    bar->SetImages(images);
    bar->SetParent(form);
    TToolButton* b = New<TToolButton>(form);
    b->SetImageIndex(0);
    b->SetCaption("Печать");
    b->SetParent(bar);
    bar->SetShowCaptions(true);
    // Measured on the first bar, with the captions below the images, to compare with the second
    // bar, which has the same image and caption but List set.
    const int belowHeight = bar->ButtonHeight();
    const int belowWidth = b->Width();
    EXPECT_GE(belowHeight, 16 + 22) << "captions below the images make the buttons taller";

    auto* listBar = New<TToolBar>(form);
    listBar->SetImages(images);
    listBar->SetList(true);
    listBar->SetParent(form);
    TToolButton* l = New<TToolButton>(form);
    l->SetImageIndex(0);
    l->SetCaption("Печать");
    l->SetParent(listBar);
    listBar->SetShowCaptions(true);
    EXPECT_EQ(listBar->ButtonHeight(), 22) << "beside the images they need no height";
    EXPECT_GT(l->Width(), belowWidth) << "the caption's width adds to the image's";
    form->Show();
    BarPicture picture(listBar);
    // The middle of the image: it starts 5 pixels inside the button and is 16 wide, so 5 + 8
    // across, and 11 is half of the button height of 22.
    EXPECT_EQ(picture.At(l->Left() + 5 + 8, l->Top() + 11), RGB(255, 0, 0)) << "the image at the left";
    int dark = 0; // the caption's letters, right of the image
    // Starts two pixels after the image ends, at 5 + 16 + 2 = 23, so that no image pixel is
    // counted. A comparison adds 1 for each pixel of the text colour.
    for (int x = l->Left() + 5 + 16 + 2; x < l->Left() + l->Width(); ++x)
        for (int y = l->Top(); y < l->Top() + l->Height(); ++y)
            dark += picture.At(x, y) == GetSysColor(COLOR_BTNTEXT);
    // A low bound instead of an exact number, because the count depends on the font.
    EXPECT_GT(dark, 10);

    // Freed elsewhere, the list is let go.
    images->Free();
    EXPECT_EQ(listBar->Images(), nullptr);
    EXPECT_EQ(bar->Images(), nullptr);
}

TEST_F(Bars, ToolBarEdgesLieOutsideTheClientArea)
{
    auto* bar = New<TToolBar>(form);
    bar->SetButtonHeight(22);
    bar->SetParent(form);
    TEdgeBorders edges;
    // Only two sides get an edge, so height and width each grow by one edge and not by two.
    edges.Include(ebTop);
    edges.Include(ebLeft);
    bar->SetEdgeBorders(edges);
    form->Show();
    EXPECT_EQ(bar->Height(), 22 + 2) << "a raised inner and lowered outer edge: two pixels";
    RECT client{};
    GetClientRect(bar->Handle(), &client);
    EXPECT_EQ(client.bottom, 22);
    EXPECT_EQ(client.right, bar->Width() - 2);
    POINT origin{0, 0};
    ClientToScreen(bar->Handle(), &origin);
    RECT window{};
    GetWindowRect(bar->Handle(), &window);
    // The client area starts right of the left edge and below the top edge, two pixels in each
    // direction from the window's corner.
    EXPECT_EQ(origin.x - window.left, 2);
    EXPECT_EQ(origin.y - window.top, 2);
    // Without the inner edge the outer one remains, a single pixel: 22 + 1 = 23.
    bar->SetEdgeInner(esNone);
    EXPECT_EQ(bar->Height(), 22 + 1);
}

TEST_F(Bars, ToolBarAnswersForItsButtonsAndTellsOfDropDownsAndDeletions)
{
    auto* bar = New<TToolBar>(form);
    bar->SetParent(form);
    auto* menu = New<TPopupMenu>(form);
    auto* item = New<TMenuItem>(menu);
    item->SetCaption("Пункт");
    menu->Items()->Add(item);
    TToolButton* plain = New<TToolButton>(form);
    plain->SetParent(bar);
    TToolButton* drop = New<TToolButton>(form);
    // Style, marks and image number are set so that each shows up in the TBBUTTON record the
    // window answers with further down.
    drop->SetStyle(tbsDropDown);
    drop->SetDropdownMenu(menu);
    drop->SetMarked(true);
    drop->SetIndeterminate(true);
    drop->SetImageIndex(3);
    drop->SetParent(bar);
    form->Show();

    EXPECT_EQ(SendMessageA(bar->Handle(), TB_BUTTONCOUNT, 0, 0), 2);
    TBBUTTON button{};
    ASSERT_TRUE(SendMessageA(bar->Handle(), TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&button)));
    // The record carries the address of the button object, so whoever asks the window can get back
    // to the button.
    EXPECT_EQ(reinterpret_cast<TToolButton*>(button.dwData), drop);
    EXPECT_EQ(button.iBitmap, 3);
    EXPECT_EQ(button.fsStyle, BTNS_DROPDOWN);
    EXPECT_EQ(button.fsState, TBSTATE_ENABLED | TBSTATE_MARKED | TBSTATE_INDETERMINATE);
    // Two buttons have the indexes 0 and 1, so 2 is the first one that must be refused.
    EXPECT_FALSE(SendMessageA(bar->Handle(), TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&button)));
    RECT r{};
    ASSERT_TRUE(SendMessageA(bar->Handle(), TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.left, drop->Left());

    // What the bar's window is told, in order.
    struct Listener : TObject {
        TToolBar* bar = nullptr;
        // The procedure that was in place before. Every message is passed on to it, or the bar
        // would stop working while it is listened to.
        TWndMethod old;
        std::vector<std::pair<int, int>> told; // notification code (0: closed) and item
        void Proc(TMessage& m)
        {
            // CN_NOTIFY is the bar's own notification sent back to it by its parent, so the
            // listener hears it at the bar.
            if (m.Msg == CN_NOTIFY) {
                const auto* nm = reinterpret_cast<const NMTOOLBARA*>(m.LParam);
                told.emplace_back(static_cast<int>(nm->hdr.code), nm->iItem);
            } else if (m.Msg == CN_DROPDOWNCLOSED) {
                told.emplace_back(0, -1);
            }
            old(m);
        }
    } listener;
    listener.old = bar->WindowProc();
    bar->SetWindowProc(TWndMethod(&listener, &Listener::Proc));
    bool menuSeen = false;
    // Arranged before the click, because an open menu runs its own message loop and Click does not
    // come back until the menu is closed.
    driver::Until([&] {
        HWND popup = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND wnd, LPARAM found) {
                char cls[16] = {};
                GetClassNameA(wnd, cls, sizeof cls);
                // The window class the system uses for menus.
                if (String(cls) == "#32768" && IsWindowVisible(wnd)) {
                    *reinterpret_cast<HWND*>(found) = wnd;
                    // FALSE ends the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&popup));
        if (!popup)
            return false;
        // Exactly one entry at this moment means that the drop-down was told already and the
        // closing not yet.
        menuSeen = listener.told.size() == 1;
        // Closes the menu from within its loop; without this the click would wait for a user.
        EndMenu();
        return true;
    });
    drop->Click();
    EXPECT_TRUE(menuSeen) << "told before the menu opened";
    // The closing message is still in the queue when Click returns, so messages have to be pumped
    // until it arrives.
    EXPECT_TRUE(driver::PumpUntil([&] { return listener.told.size() >= 2; }));
    ASSERT_EQ(listener.told.size(), 2u);
    EXPECT_EQ(listener.told[0], std::make_pair(static_cast<int>(TBN_DROPDOWN), 1));
    EXPECT_EQ(listener.told[1], std::make_pair(0, -1)) << "the closed menu is posted";

    plain->Free();
    ASSERT_EQ(listener.told.size(), 3u);
    // Told while the button still has its place: the number is 0, its index before the removal.
    EXPECT_EQ(listener.told[2], std::make_pair(static_cast<int>(TBN_DELETINGBUTTON), 0));
    // The listener is a local object and the form lives on until TearDown, so the old procedure
    // has to be put back here.
    bar->SetWindowProc(listener.old);
}

TEST_F(Bars, StatusBarPanelsReachTheWindow)
{
    auto* status = New<TStatusBar>(form);
    status->SetPanelCount(3);
    status->SetPanelWidth(0, 200);
    // Set while there is no window yet: the text has to be kept and handed over when the window is
    // made.
    status->SetPanelText(1, "до окна");
    status->SetParent(form);
    // Asking for the handle creates the window. Panel 0 gets its text after this, panel 1 had it
    // before.
    HWND wnd = status->Handle();
    status->SetPanelText(0, "Страница 1 из 3");
    EXPECT_EQ(SendMessageA(wnd, SB_GETPARTS, 0, 0), 3);
    char text[64] = {};
    SendMessageA(wnd, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Страница 1 из 3");
    SendMessageA(wnd, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "до окна") << "set before the window existed";
    EXPECT_EQ(status->Align(), alBottom);
    // The system bar aligns by tabs: one centres, two put the text right.
    status->SetPanelAlignment(1, taCenter);
    status->SetPanelAlignment(2, taRightJustify);
    // Panel 1 had its text before its alignment, panel 2 gets it afterwards. Both orders must put
    // the tabs in front.
    status->SetPanelText(2, "справа");
    SendMessageA(wnd, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "\tдо окна");
    SendMessageA(wnd, SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "\t\tсправа");
    status->SetSimpleText("Одна строка");
    status->SetSimplePanel(true);
    EXPECT_EQ(SendMessageA(wnd, SB_ISSIMPLE, 0, 0), TRUE);
    SendMessageA(wnd, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Одна строка");
}

TEST_F(Bars, StatusBarOwnerDrawnPanelsAreDrawnByOnDrawPanel)
{
    auto* status = New<TStatusBar>(form);
    status->SetPanelCount(2);
    status->SetPanelWidth(0, 100);
    // Panel 0 stays an ordinary one, so the handler should be called for panel 1 alone.
    status->SetPanelStyle(1, psOwnerDraw);
    status->SetBorderWidth(3);
    status->SetParent(form);
    struct Painter : TObject {
        std::vector<int> panels;
        void Draw(TStatusBar* bar, TStatusPanel* panel, const TRect& rect)
        {
            panels.push_back(panel->Index);
            bar->Canvas()->Brush()->SetColor(clLime);
            bar->Canvas()->FillRect(rect);
        }
    } painter;
    status->OnDrawPanel = TDrawPanelEvent(&painter, &Painter::Draw);
    form->Show();
    RECT client{};
    GetClientRect(status->Handle(), &client);
    // Three pixels of border above and three below make the 6.
    EXPECT_EQ(client.bottom, status->Height() - 6) << "the border width lies outside the client area";
    // RDW_UPDATENOW has the bar painted before the call returns, so the list and the pixel read
    // below are up to date.
    RedrawWindow(status->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_FALSE(painter.panels.empty());
    // The last entry is looked at and not the number of entries, since showing the form may have
    // painted the bar already.
    EXPECT_EQ(painter.panels.back(), 1);
    RECT part{};
    SendMessageA(status->Handle(), SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
    HDC dc = GetDC(status->Handle());
    // The middle of the panel as the window itself reports it; clLime is pure green, 0, 255, 0.
    EXPECT_EQ(GetPixel(dc, (part.left + part.right) / 2, (part.top + part.bottom) / 2), RGB(0, 255, 0));
    ReleaseDC(status->Handle(), dc);
}

TEST_F(Bars, TreeViewKeepsNodesAcrossItsWindow)
{
    auto* tree = New<TTreeView>(form);
    // The nodes are added before the tree has a parent or a window, so they must live in the class
    // and be given to the window later.
    TTreeNode* root = tree->AddChild(nullptr, "Группа 1");
    TTreeNode* child = tree->AddChild(root, "Строка 1");
    child->ImageIndex = 3;
    tree->AddChild(nullptr, "Группа 2");
    tree->SetParent(form);
    form->Show();
    EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETCOUNT, 0, 0), 3);
    tree->FullExpand();
    EXPECT_TRUE(root->Expanded());
    tree->SetSelected(child);
    EXPECT_EQ(tree->Selected(), child);
    // The window is made again: nodes, expansion and selection stay.
    tree->RecreateWnd();
    // The handle is asked for again each time, because recreating the window gives it a new one.
    EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETCOUNT, 0, 0), 3);
    EXPECT_TRUE(root->Expanded());
    EXPECT_EQ(tree->Selected(), child);
    EXPECT_EQ(tree->Selected()->ImageIndex, 3);
    tree->FullCollapse();
    EXPECT_FALSE(root->Expanded());
    // Collapsing hides nodes but removes none; only Clear below empties both the class and the
    // window.
    EXPECT_EQ(tree->AllNodes().size(), 3u);
    tree->Clear();
    EXPECT_EQ(tree->Count(), 0);
    EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETCOUNT, 0, 0), 0);
}

namespace {
// Counts the item changes a tree window is sent after its items are made.
int itemUpdates = 0;
// The tree's procedure before the test replaced it. It is global because a plain window procedure
// has no object to keep it in, and it has to be set before the tree gets another message.
WNDPROC treeProc = nullptr;
LRESULT CALLBACK CountItemUpdates(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Both forms of the message are counted, so it does not matter whether the tree sends the ANSI
    // or the wide one.
    if (msg == TVM_SETITEMA || msg == TVM_SETITEMW)
        ++itemUpdates;
    return CallWindowProcA(treeProc, wnd, msg, wParam, lParam);
}

// A tree whose Delete notification is heard.
class TDeletionTree : public TTreeView {
    XMLT_CLASS(TDeletionTree, TTreeView)
    explicit TDeletionTree(TComponent* owner) : TTreeView(owner) {}
    // Holds each node's Data and not its address, so a test can tell which node went without
    // touching a freed one.
    std::vector<void*> deleted;

protected:
    void Delete(TTreeNode* node) override
    {
        deleted.push_back(node->Data);
        TTreeView::Delete(node);
    }
};
} // namespace

TEST_F(Bars, TreeNodeFieldsSetBeforeItsItemReachTheWindowWithIt)
{
    auto* tree = New<TDeletionTree>(form);
    tree->SetParent(form);
    form->Show();
    TTreeNode* root = tree->AddChild(nullptr, "Группа");
    HWND wnd = tree->Handle();
    // Put in place after the root was added, so only what the child's insertion causes is counted.
    treeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountItemUpdates)));
    itemUpdates = 0;
    int payload = 0;
    // The function runs on the new node before the window gets its item, so all these fields can
    // travel with the insertion and need no message of their own.
    TTreeNode* child = tree->AddChild(root, "Папка", [&](TTreeNode& n) {
        n.ImageIndex = 4;
        n.SelectedIndex = 5;
        n.OverlayIndex = 0;
        n.Data = &payload;
        n.SetHasChildren(true);
    });
    // Refused by init: the node goes as any node goes, the window never sees it.
    EXPECT_THROW(tree->AddChild(root, "Лишняя",
                                [&](TTreeNode& n) {
                                    // Serves only as a mark: the address turns up in deleted below
                                    // and shows that this node was the one removed.
                                    n.Data = &itemUpdates;
                                    throw Exception("refused");
                                }),
                 Exception);
    SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(treeProc));
    // The parent's button comes with its first child; nothing else follows
    // the child's own item.
    EXPECT_EQ(itemUpdates, 1);
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(root->Item(0), child);
    EXPECT_EQ(tree->deleted, std::vector<void*>{&itemUpdates});
    // The root and the accepted child; the refused node would make it 3.
    EXPECT_EQ(SendMessageA(wnd, TVM_GETCOUNT, 0, 0), 2);

    char text[32] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE | TVIF_PARAM;
    // Asks for the root item first and then for its first child, which is the node under test.
    it.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(wnd, TVM_GETNEXTITEM, TVGN_CHILD,
                                                        SendMessageA(wnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    it.pszText = text;
    it.cchTextMax = sizeof text;
    it.stateMask = TVIS_OVERLAYMASK;
    ASSERT_TRUE(SendMessageA(wnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_STREQ(text, "Папка");
    EXPECT_EQ(it.iImage, 4);
    EXPECT_EQ(it.iSelectedImage, 5);
    EXPECT_EQ(it.cChildren, 1);
    // The node counts overlays from 0 and the window from 1, with 0 meaning none, so OverlayIndex
    // 0 must arrive as 1.
    EXPECT_EQ(it.state & TVIS_OVERLAYMASK, static_cast<UINT>(INDEXTOOVERLAYMASK(1)));
    // The item points back to its node, which is how a notification about an item can be led to
    // the object.
    EXPECT_EQ(reinterpret_cast<TTreeNode*>(it.lParam), child);
    EXPECT_EQ(child->Data, &payload);
}

// A node shown without a picture asks the events for it; a state picture
// reaches the window with the node; OnChange waits ChangeDelay.
TEST_F(Bars, TreeViewAsksForPicturesShowsStateImagesAndDelaysItsChange)
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 4, 0);
    HIMAGELIST states = ImageList_Create(16, 16, ILC_COLOR32, 4, 0);
    TBitmap square;
    square.SetWidth(16);
    square.SetHeight(16);
    // Three pictures give the indexes 0 to 2, enough for the highest one used below. The same
    // bitmap serves for all, since ImageList_Add copies it.
    for (int i = 0; i < 3; ++i) {
        ImageList_Add(images, square.Handle(), nullptr);
        ImageList_Add(states, square.Handle(), nullptr);
    }
    struct Seen {
        int images = 0, selected = 0, changes = 0;
        void Image(TObject*, TTreeNode* n)
        {
            ++images;
            // The handler answers by writing into the node, so the test can read the result from
            // the node afterwards.
            n->ImageIndex = 1;
        }
        void Selected(TObject*, TTreeNode* n)
        {
            ++selected;
            n->SelectedIndex = 2;
        }
        void Change(TObject*, TTreeNode*) { ++changes; }
    } seen;
    auto* tree = New<TTreeView>(form);
    tree->SetImages(images);
    tree->SetStateImages(states);
    tree->OnGetImageIndex = TTVChangedEvent(&seen, &Seen::Image);
    tree->OnGetSelectedIndex = TTVChangedEvent(&seen, &Seen::Selected);
    tree->OnChange = TTVChangedEvent(&seen, &Seen::Change);
    TTreeNode* first = tree->AddChild(nullptr, "Первая");
    // Set before the window exists, so it has to arrive with the item when the window is made.
    first->StateIndex = 2;
    TTreeNode* second = tree->AddChild(nullptr, "Вторая");
    tree->SetParent(form);
    form->Show();
    // The pictures are asked for when the tree paints, so messages are pumped until both events
    // have come.
    ASSERT_TRUE(driver::PumpUntil([&] { return seen.images > 0 && seen.selected > 0; }));
    EXPECT_EQ(1, first->ImageIndex);
    EXPECT_EQ(2, first->SelectedIndex);
    TVITEMA it{};
    it.mask = TVIF_STATE;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_TRUE(SendMessageA(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(static_cast<UINT>(INDEXTOSTATEIMAGEMASK(2)), it.state & TVIS_STATEIMAGEMASK);

    tree->SetChangeDelay(100);
    // Showing the tree may already have reported a change, so the test counts from here and not
    // from 0.
    const int before = seen.changes;
    tree->SetSelected(second);
    // No messages have been pumped since the selection, so the delayed event cannot have run yet.
    EXPECT_EQ(before, seen.changes) << "not yet";
    EXPECT_TRUE(driver::PumpUntil([&] { return seen.changes == before + 1; }));
    // The form goes first because its tree still uses the two image lists, which the test made and
    // must destroy itself.
    form->Free();
    form = nullptr;
    ImageList_Destroy(images);
    ImageList_Destroy(states);
}

TEST_F(Bars, SplitterResizesTheControlBeforeIt)
{
    auto* left = New<TPanel>(form);
    left->SetAlign(alLeft);
    left->SetWidth(100);
    left->SetParent(form);
    auto* splitter = New<TSplitter>(form);
    // One pixel to the right of the panel's width of 100, so that the alignment places the
    // splitter after the panel. Once shown it has to touch the panel, which is asserted below.
    splitter->SetLeft(101);
    splitter->SetParent(form);
    int moved = 0;
    struct Counter : TObject {
        int* n;
        void Moved(TObject*) { ++*n; }
    } counter;
    counter.n = &moved;
    splitter->OnMoved = TNotifyEvent(&counter, &Counter::Moved);
    form->Show();
    ASSERT_EQ(splitter->Left(), left->Width());
    // The splitter has no window of its own: the form receives the mouse and passes it on, so the
    // positions are in the form's client area.
    HWND wnd = form->Handle();
    // One pixel inside the splitter, so that the press hits it and not the panel.
    int x = splitter->Left() + 1;
    SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 40, 10));
    SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x + 40, 10));
    // The drag covers 40 pixels, so the panel grows from 100 to 140, and OnMoved is told once for
    // the whole drag.
    EXPECT_EQ(left->Width(), 140);
    EXPECT_EQ(moved, 1);
}

// Works without the fixture, since only the class objects are asked and no form is needed.
TEST(ClassIdentity, BarClassesAreTheirOwn)
{
    for (TClass cls : {TToolBar::StaticClass(), TToolButton::StaticClass(), TStatusBar::StaticClass(),
                       TTreeView::StaticClass(), TSplitter::StaticClass()})
        ExpectClassIdentity(cls);
}
