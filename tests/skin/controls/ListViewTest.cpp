// The skinned list view on the system's list view: every view style
// unskinned and under the demo skin (items, selection and column header
// painted from the skin, golden pictures), the skin removed giving back the
// standard look exactly, the column-resize events with and without a skin,
// and the caption shortening of large icons. The shell list view lists a
// real folder the test makes, masks and sorts it, and keeps the selected
// item across a refresh after the folder changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/controls/sListView.h"
#include "skin/controls/vxShellCombo.h"
#include "skin/controls/vxShellList.h"
#include "skin/controls/vxShellNotify.h"
#include "skin/controls/vxShellTree.h"
#include "tests/classlib/controls/Driver.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/core/FileTestFolder.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"
#include "RealInput.h"

#include <commctrl.h>

namespace {

void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

// Differing pixels of two pictures of one size.
int Differing(const WindowPicture& a, const WindowPicture& b)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

class SkinnedListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(40, 40, 420, 300);
        list = New<TsListView>(form);
        list->SetParent(form);
        list->SetBounds(8, 8, 360, 220);
        list->SetHideSelection(false);
        list->AddColumn("Имя", 120);
        list->AddColumn("Сумма", 80, taRightJustify);
        list->AddColumn("Период", 90);
        const char* rows[][3] = {{"Иванов", "1 200,00", "2024"}, {"Петров", "950,50", "2023"},
                                 {"Сидорова Анна Павловна из длинного списка", "12,00", "2022"}};
        for (auto& r : rows) {
            TListItem* item = list->AddItem(r[0]);
            item->SubItems = {r[1], r[2]};
        }
        form->Show();
        Pump();
    }
    void TearDown() override { form->Free(); }

    TForm* form = nullptr;
    TsListView* list = nullptr;
};

TEST_F(SkinnedListView, EveryViewStyleIsPaintedFromTheSkinAndGivenBackExactly)
{
    struct Case {
        TViewStyle style;
        bool rowSelect;
        const char* name;
    };
    const Case cases[] = {{vsIcon, false, "icon"},
                          {vsSmallIcon, false, "smallicon"},
                          {vsList, false, "list"},
                          {vsReport, false, "report"},
                          {vsReport, true, "report-rowselect"}};
    DemoSkinSession session("xmlt-listview");
    for (const Case& c : cases) {
        list->SetViewStyle(c.style);
        list->SetRowSelect(c.rowSelect);
        list->SetGridLines(c.rowSelect);
        list->SetItemIndex(1);
        Pump();
        const WindowPicture standard = TakePicture(list->Handle());
        session.Apply();
        Pump();
        ASSERT_TRUE(list->SkinData()->IsSkinned()) << c.name;
        EXPECT_NE(nullptr, list->Wrapper()) << c.name;
        EXPECT_TRUE(list->OnAdvancedCustomDrawItem) << c.name << ": the items are the skin's to paint";
        const WindowPicture skinned = TakePicture(list->Handle());
        EXPECT_GT(Differing(standard, skinned), 500) << c.name;
        const String failure = CompareWithGolden(skinned, String("listview-") + c.name);
        EXPECT_TRUE(failure.empty()) << failure;
        if (c.style == vsReport) {
            // The header's sections are the skin's: its band differs.
            HWND header = reinterpret_cast<HWND>(SendMessageA(list->Handle(), LVM_GETHEADER, 0, 0));
            RECT hr{};
            GetClientRect(header, &hr);
            int changed = 0;
            for (int y = 3; y < hr.bottom; ++y)
                for (int x = 3; x < hr.right; ++x)
                    changed += standard.At(x, y) != skinned.At(x, y);
            EXPECT_GT(changed, hr.right * (hr.bottom - 2) / 2) << c.name;
        }
        session.Manager()->DeactivateSkin();
        Pump();
        EXPECT_FALSE(list->OnAdvancedCustomDrawItem) << c.name << ": the events are given back";
        const WindowPicture back = TakePicture(list->Handle());
        EXPECT_EQ(0, Differing(standard, back)) << c.name << ": the standard look comes back exactly";
    }
}

TEST_F(SkinnedListView, AHeaderAskingToBePaintedBeforeTheCacheExistsWaitsForIt)
{
    list->SetViewStyle(vsReport);
    DemoSkinSession session("xmlt-listview");
    session.Apply();
    Pump();
    ASSERT_TRUE(list->SkinData()->IsSkinned());
    const HWND header = list->HeaderHandle();
    ASSERT_NE(nullptr, header);
    const WindowPicture skinned = TakePicture(list->Handle());

    // The list's cache is not made yet when its header first paints.
    list->SkinData()->CacheBitmap->SetSize(0, 0);
    list->SkinData()->BackgroundChanged = true;
    InvalidateRect(header, nullptr, FALSE);
    SendMessageA(header, WM_PAINT, 0, 0);
    EXPECT_FALSE(GetUpdateRect(header, nullptr, FALSE)) << "the header's WM_PAINT does not come straight back";
    RedrawWindow(list->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    EXPECT_EQ(0, Differing(skinned, TakePicture(list->Handle()))) << "the header is painted once the cache is made";
}

TEST_F(SkinnedListView, AUserItemHandlerSetBeforeTheSkinPaintsInsteadAndComesBack)
{
    int calls = 0;
    struct Handler {
        int* calls;
        void Draw(TCustomListView*, TListItem*, TCustomDrawState, TCustomDrawStage, bool&) { ++*calls; }
    } handler{&calls};
    const TLVCustomDrawItemEvent own(&handler, &Handler::Draw);
    list->OnAdvancedCustomDrawItem = own;
    list->SetViewStyle(vsReport);
    DemoSkinSession session("xmlt-listview-user");
    session.Apply();
    list->Invalidate();
    Pump();
    EXPECT_GT(calls, 0);
    session.Manager()->DeactivateSkin();
    EXPECT_TRUE(list->OnAdvancedCustomDrawItem == own);
}

TEST_F(SkinnedListView, ColumnResizeEventsNameTheColumnByItsHeaderText)
{
    list->SetViewStyle(vsReport);
    Pump();
    HWND header = reinterpret_cast<HWND>(SendMessageA(list->Handle(), LVM_GETHEADER, 0, 0));
    struct Seen {
        int begin = -9, end = -9, track = -9, width = -9;
        void Begin(TObject*, int i, int) { begin = i; }
        void End(TObject*, int i, int w)
        {
            end = i;
            width = w;
        }
        void Track(TObject*, int i, int) { track = i; }
    } seen;
    list->OnBeginColumnResize = TColumnResizeEvent(&seen, &Seen::Begin);
    list->OnEndColumnResize = TColumnResizeEvent(&seen, &Seen::End);
    list->OnColumnResize = TColumnResizeEvent(&seen, &Seen::Track);
    auto notify = [&](UINT code, int item, int width) {
        HDITEMA hi{};
        hi.mask = HDI_WIDTH;
        hi.cxy = width;
        NMHEADERA nm{};
        nm.hdr.hwndFrom = header;
        nm.hdr.idFrom = GetDlgCtrlID(header);
        nm.hdr.code = code;
        nm.iItem = item;
        nm.pitem = &hi;
        SendMessageA(list->Handle(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    };
    for (bool skinned : {false, true}) {
        DemoSkinSession session("xmlt-listview-resize");
        if (skinned)
            session.Apply();
        notify(HDN_BEGINTRACKA, 1, 80);
        notify(HDN_TRACKA, 2, 95);
        notify(HDN_ENDTRACKA, 1, 101);
        EXPECT_EQ(1, seen.begin) << skinned;
        EXPECT_EQ(2, seen.track) << skinned;
        EXPECT_EQ(1, seen.end) << skinned;
        EXPECT_EQ(101, seen.width) << skinned;
        // A header text no column has.
        HDITEMA renamed{};
        renamed.mask = HDI_TEXT;
        char text[] = "Чужой";
        renamed.pszText = text;
        SendMessageA(header, HDM_SETITEMA, 2, reinterpret_cast<LPARAM>(&renamed));
        notify(HDN_ENDTRACKA, 2, 70);
        EXPECT_EQ(-1, seen.end) << skinned;
        list->UpdateColumn(2);
    }
}

// The header sections under a real mouse: hot only when the columns can be
// clicked and highlighting is on, pressed only when they can be clicked;
// the pointer on the items puts the header back to normal. Each case uses
// a section of its own (two presses at one place would be a double click).
TEST_F(SkinnedListView, AHeaderSectionIsHotAndPressedUnderTheMouseAsItsSettingsAllow)
{
    struct Case {
        int section;
        bool highlight, columnClick;
        int hot, pressed;
    };
    const Case cases[] = {{1, true, true, 1, 1}, {0, false, true, -2, 0}, {2, true, false, -2, -1}};
    list->SetViewStyle(vsReport);
    DemoSkinSession session("xmlt-listview-header");
    session.Apply();
    Pump();
    const HWND header = list->HeaderHandle();
    ASSERT_NE(nullptr, header) << "the header is the list's own to paint";
    auto headerPicture = [&] { return TakePicture(header, true); };
    const TPoint onItems = list->ClientToScreen(TPoint{200, 150});
    auto moveTo = [](RealMouse& mouse, const TPoint& p) {
        mouse.MoveTo(p);
        driver::PumpUntil([&] {
            POINT now{};
            GetCursorPos(&now);
            return now.x == p.X && now.y == p.Y;
        });
        Pump();
    };
    for (const Case& c : cases) {
        list->SetHighlightHeaders(c.highlight);
        list->SetColumnClick(c.columnClick);
        RealMouse mouse;
        moveTo(mouse, onItems);
        const WindowPicture normal = headerPicture();
        RECT r{};
        SendMessageA(header, HDM_GETITEMRECT, c.section, reinterpret_cast<LPARAM>(&r));
        POINT over{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(header, &over);
        moveTo(mouse, TPoint{over.x, over.y});
        EXPECT_TRUE(driver::PumpUntil([&] { return list->HotSection() == c.hot; }, 5000))
            << c.highlight << c.columnClick << ": hot " << list->HotSection();
        EXPECT_EQ(c.hot >= 0, !(normal == headerPicture())) << c.highlight << c.columnClick;
        mouse.Press();
        EXPECT_TRUE(driver::PumpUntil([&] { return GetCapture() == header || c.pressed < 0; }, 5000));
        Pump();
        EXPECT_EQ(c.pressed, list->PressedSection()) << c.highlight << c.columnClick;
        mouse.Release();
        EXPECT_TRUE(driver::PumpUntil([&] { return list->PressedSection() == -1 && GetCapture() != header; }, 5000));
        moveTo(mouse, onItems);
        EXPECT_TRUE(driver::PumpUntil([&] { return list->HotSection() == -2; }, 5000)) << "back on the items";
        EXPECT_TRUE(normal == headerPicture()) << c.highlight << c.columnClick;
    }
}

// A report list selecting whole rows, in a large font: rows 0 and 1 share
// their caption, row 1 is selected, the rest are plain.
class SkinnedRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(40, 40, 420, 300);
        list = New<TsListView>(form);
        list->SetParent(form);
        list->SetBounds(8, 8, 360, 220);
        list->SetHideSelection(false);
        list->SetViewStyle(vsReport);
        list->SetRowSelect(true);
        list->Font()->SetSize(14);
        list->AddColumn("Имя", 170);
        list->AddColumn("Сумма", 120);
        for (const char* name : {"Иванов", "Иванов", "Петров", "Сидоров"}) {
            TListItem* item = list->AddItem(name);
            item->SubItems = {"1 200,00"};
        }
        form->Show();
        list->SetItemIndex(1);
        Pump();
    }
    void TearDown() override { form->Free(); }

    TRect Row(int index) { return list->Item(index)->DisplayRect(LVIR_BOUNDS); }
    // The cells of a row inside the focus frame the system draws round
    // the focused row.
    TRect CaptionCell(int index)
    {
        const TRect r = Row(index);
        return TRect{r.Left + 3, r.Top + 1, r.Left + 165, r.Bottom - 1};
    }
    TRect SubItemCell(int index)
    {
        const TRect r = Row(index);
        return TRect{r.Left + 172, r.Top + 1, r.Left + 285, r.Bottom - 1};
    }
    // What the list shows in its client area, painted anew.
    WindowPicture Shown()
    {
        RedrawWindow(list->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT c{};
        GetClientRect(list->Handle(), &c);
        HDC dc = GetDC(list->Handle());
        WindowPicture p = PictureFromDC(dc, 0, 0, c.right, c.bottom);
        ReleaseDC(list->Handle(), dc);
        return p;
    }
    // The real pointer onto a place of the list, waited for.
    void PointAt(RealMouse& mouse, const TPoint& client)
    {
        const TPoint p = list->ClientToScreen(client);
        mouse.MoveTo(p);
        driver::PumpUntil([&] {
            POINT now{};
            GetCursorPos(&now);
            return now.x == p.X && now.y == p.Y;
        });
        Pump();
    }

    DemoSkinSession session{"xmlt-listview-rows"};
    TForm* form = nullptr;
    TsListView* list = nullptr;
};

// Drawn on the row's own bitmap, the caption of a selected row is in the
// list's font like the others, whichever road its colour takes.
TEST_F(SkinnedRows, ASelectedRowsCaptionIsWrittenInTheListsFont)
{
    struct Case {
        const char* what;
        bool withoutSelection;
        bool customFont;
    } cases[] = {{"a skin without a selection section", true, false}, {"a font of the list's own", false, true}};
    for (const Case& c : cases) {
        if (c.withoutSelection)
            session.ApplyWithout("SELECTION");
        else
            session.Apply();
        list->SkinData()->SetCustomFont(c.customFont);
        if (c.customFont)
            list->Font()->SetColor(clNavy); // the list's own, apart from the selection
        ASSERT_TRUE(list->SkinData()->IsSkinned()) << c.what;
        const WindowPicture p = Shown();
        const TRect plain = InkBox(p, CaptionCell(0)), selected = InkBox(p, CaptionCell(1));
        ASSERT_GT(plain.Width(), 0) << c.what;
        EXPECT_NEAR(plain.Width(), selected.Width(), 1) << c.what << ": the same caption, as wide";
        EXPECT_NEAR(plain.Height(), selected.Height(), 1) << c.what << ": and as tall";
        list->SkinData()->SetCustomFont(false);
        session.Manager()->DeactivateSkin();
        Pump();
    }
}

// The selection shows behind the check box or state image of a selected
// row: their cells are not cut out of it in the list's colour.
TEST_F(SkinnedRows, ASelectedRowsStateCellStandsOnTheSelection)
{
    HIMAGELIST states = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
    {
        HDC screen = GetDC(nullptr);
        HBITMAP image = CreateCompatibleBitmap(screen, 16, 16);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, image);
        FillSolidRect(dc, TRect{0, 0, 16, 16}, 0x0000C0);
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        ImageList_Add(states, image, nullptr);
        DeleteObject(image);
    }
    struct Case {
        const char* what;
        bool checkBoxes;
    } cases[] = {{"a check box", true}, {"a state image", false}};
    TsSkinManager* m = session.Apply();
    for (const Case& c : cases) {
        list->SetCheckboxes(c.checkBoxes);
        list->SetStateImages(c.checkBoxes ? nullptr : states);
        list->Item(1)->StateIndex = c.checkBoxes ? -1 : 0;
        const int cell = c.checkBoxes ? SmallCheckBoxWidth(m) + 2 : 18;
        const WindowPicture p = Shown();
        const TRect row = Row(1);
        const int y = row.Top + 1; // above the box or image, inside the focus frame
        const std::uint32_t selection = p.At(row.Left + 1, y);
        ASSERT_NE(PictureColour(ColorToRGB(list->Color())), selection) << c.what;
        for (int x = row.Left + 3; x < row.Left + 3 + cell; ++x)
            EXPECT_EQ(selection, p.At(x, y)) << c.what << ": column " << x - row.Left;
    }
    list->SetStateImages(nullptr);
    ImageList_Destroy(states);
}

// The row under the pointer is half selected; its texts stay in the list's
// colours, and the handler of the simple sub-item event, which is for the
// selected row, is not asked for it.
TEST_F(SkinnedRows, AHotRowKeepsItsSubItemsInTheListsColours)
{
    TsSkinManager* m = session.Apply();
    struct Seen {
        std::vector<int> items;
        void Draw(TCustomListView*, TListItem* item, int, TCustomDrawState, bool&) { items.push_back(item->Index); }
    } seen;
    list->OnCustomDrawSubItem = TLVSimpleSubItemEvent(&seen, &Seen::Draw);
    RealMouse mouse;
    const TRect row = Row(3);
    PointAt(mouse, TPoint{row.Left + 100, (row.Top + row.Bottom) / 2});
    const WindowPicture p = Shown();
    ASSERT_EQ(3, list->HotItem());
    EXPECT_NE(p.At(row.Left + 160, row.Top + 1), PictureColour(ColorToRGB(list->Color()))) << "half selected";
    const TRect cell = SubItemCell(3);
    EXPECT_GT(PixelsOf(p, cell, PictureColour(ColorToRGB(list->Font()->Color()))), 5) << "the list's font colour";
    for (bool focused : {false, true})
        EXPECT_EQ(0, PixelsOf(p, cell, PictureColour(ColorToRGB(m->GetHighlightFontColor(focused)))))
            << "not the selection's";
    seen.items.clear();
    Shown();
    EXPECT_EQ(std::count(seen.items.begin(), seen.items.end(), 3), 0) << "the hot row is no selected one";
    EXPECT_GT(std::count(seen.items.begin(), seen.items.end(), 1), 0) << "the selected one is";
    list->OnCustomDrawSubItem = TLVSimpleSubItemEvent();
}

// An owner-data list fills one record for every item it is asked for: the
// row that turns hot under a still pointer (the list scrolled) shows its
// own caption and becomes the hot item.
TEST_F(SkinnedRows, AnOwnerDataRowTurningHotShowsItsOwnContents)
{
    auto* data = New<TsListView>(form);
    data->SetParent(form);
    data->SetBounds(8, 8, 360, 220);
    data->SetViewStyle(vsReport);
    data->SetRowSelect(true);
    data->Font()->SetSize(14);
    data->AddColumn("Имя", 300);
    struct Names {
        void Fill(TObject*, TListItem* item) { item->Caption = item->Index % 2 ? "ШШШШШШШШШШ" : "Ш"; }
    } names;
    data->OnData = TLVOwnerDataEvent(&names, &Names::Fill);
    data->SetOwnerData(true);
    data->SetItemCount(40);
    list->Hide();
    data->BringToFront();
    session.Apply();
    Pump();
    RECT first{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(data->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    const TPoint at{first.left + 150, (first.top + first.bottom) / 2};
    RealMouse mouse;
    const TPoint screen = data->ClientToScreen(at);
    mouse.MoveTo(screen);
    driver::PumpUntil([&] {
        POINT now{};
        GetCursorPos(&now);
        return now.x == screen.X && now.y == screen.Y;
    });
    RedrawWindow(data->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ASSERT_EQ(0, data->HotItem());
    SendMessageA(data->Handle(), LVM_SCROLL, 0, first.bottom - first.top);
    LVHITTESTINFO hit{};
    hit.pt = POINT{at.X, at.Y};
    const int under = static_cast<int>(SendMessageA(data->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    ASSERT_EQ(1, under) << "the list moved a row under the pointer";
    RedrawWindow(data->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(1, data->HotItem());
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(data->Handle(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    HDC dc = GetDC(data->Handle());
    const WindowPicture p = PictureFromDC(dc, r.left, r.top, r.right - r.left, r.bottom - r.top);
    ReleaseDC(data->Handle(), dc);
    const TRect ink = InkBox(p, TRect{4, 0, 290, p.height});
    SIZE one{};
    {
        HDC m = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(m, data->Font()->Handle());
        GetTextExtentPoint32A(m, "Ш", 1, &one);
        SelectObject(m, old);
        DeleteDC(m);
    }
    EXPECT_GT(ink.Width(), one.cx * 8) << "its own ten letters, not another row's one";
}

// The header's captions are measured in the font they are written in: a
// caption that has room is not cut short.
TEST_F(SkinnedRows, HeaderCaptionsWithRoomAreWrittenWhole)
{
    session.Apply();
    Pump();
    const HWND header = list->HeaderHandle();
    ASSERT_NE(nullptr, header);
    RedrawWindow(header, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture p = TakePicture(header, true);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, list->Font()->Handle());
    for (int column : {0, 1}) {
        const String caption = list->Column(column).Caption;
        SIZE text{};
        GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
        RECT r{};
        SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
        // The ink of the row's text against the section's ground in that row.
        int left = r.right, right = r.left;
        for (int y = r.top + 3; y < r.bottom - 3; ++y) {
            const std::uint32_t ground = p.At(r.right - 10, y);
            for (int x = r.left + 3; x < r.right - 10; ++x) {
                const std::uint32_t c = p.At(x, y);
                bool ink = false;
                for (int shift : {0, 8, 16})
                    ink |= std::abs(int((c >> shift) & 0xFF) - int((ground >> shift) & 0xFF)) > 60;
                if (ink) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
            }
        }
        EXPECT_NEAR(text.cx, right - left, 3) << caption.c_str();
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}

// A header without sections takes its height from the list's first row.
TEST_F(SkinnedRows, AHeaderWithoutSectionsMeasuresTheFirstRow)
{
    auto* bare = New<TsListView>(form);
    bare->SetParent(form);
    bare->SetBounds(8, 8, 360, 220);
    bare->SetViewStyle(vsReport);
    bare->AddItem("Иванов");
    list->Hide();
    session.Apply();
    Pump();
    ASSERT_NE(nullptr, bare->HeaderHandle());
    RedrawWindow(bare->HeaderHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT header{};
    GetClientRect(bare->HeaderHandle(), &header);
    const int row = bare->Item(0)->DisplayRect(LVIR_BOUNDS).Height();
    ASSERT_NE(header.bottom, row) << "the header and the row differ here";
    EXPECT_EQ(row, bare->HeaderHeight());
}

TEST(ListViewCaption, ShortenedToTheLongestFittingBeginningWithEllipsis)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE one{};
    GetTextExtentPoint32A(dc, "W", 1, &one);
    const unsigned flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    const String words = "аа бб вв гг дд ее";
    struct Case {
        String text;
        int width;
        int height;
        String expected; // "*" : a fitting beginning followed by "..."
    };
    const Case cases[] = {
        {"", 10, one.cy, ""},
        {"Ок", 200, one.cy, "Ок"},
        {words, one.cx * 4, one.cy * 2, "*"},
        {words, one.cx * 4, one.cy - 1, "..."},
    };
    for (const Case& c : cases) {
        const String got = ShortenCaption(dc, c.text, c.width, flags, c.height);
        if (c.expected != "*") {
            EXPECT_EQ(c.expected, got) << c.text;
            continue;
        }
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ("...", got.substr(got.size() - 3));
        const String kept = got.substr(0, got.size() - 3);
        EXPECT_EQ(0u, c.text.find(kept));
        // One character more would not fit.
        RECT r{0, 0, c.width, 0};
        const String longer = c.text.substr(0, kept.size() + 1) + "...";
        DrawTextA(dc, longer.c_str(), -1, &r, flags | DT_CALCRECT);
        EXPECT_GT(r.bottom, c.height);
    }
    DeleteDC(dc);
}

// A shown form with a shell list view in report view over a folder the
// test makes: folders and files with Cyrillic names.
class ShellListViewTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        for (const char* name : {"Пачки", "Архив"})
            ASSERT_TRUE(CreateDir(Path(name))) << name;
        for (const char* name : {"отчёт.txt", "журнал.log", "пачка.xml", "яблоко.txt"})
            WriteFile(name, "x");
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(40, 40, 460, 320);
        list = New<TsShellListView>(form);
        list->SetParent(form);
        list->SetBounds(8, 8, 420, 260);
        list->SetViewStyle(vsReport);
        list->SetRoot(ExcludeTrailingPathDelimiter(dir_));
        form->Show();
        Pump();
    }
    void TearDown() override
    {
        form->Free();
        FileTestFolder::TearDown();
    }
    std::vector<String> Names()
    {
        std::vector<String> out;
        for (int i = 0; i < list->ItemCount(); ++i)
            out.push_back(list->Item(i)->Caption);
        return out;
    }
    // The text the window shows for an item.
    String WindowText(int index)
    {
        char text[MAX_PATH] = {};
        LVITEMA it{};
        it.iSubItem = 0;
        it.pszText = text;
        it.cchTextMax = MAX_PATH;
        SendMessageA(list->Handle(), LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&it));
        return text;
    }

    TForm* form = nullptr;
    TsShellListView* list = nullptr;
};

TEST_F(ShellListViewTest, ListsTheFolderFoldersFirstAndFiltersFilesByMasks)
{
    const std::vector<String> all = Names();
    ASSERT_EQ(6u, all.size());
    EXPECT_EQ("Архив", all[0]);
    EXPECT_EQ("Пачки", all[1]);
    EXPECT_EQ("Архив", WindowText(0));
    EXPECT_GE(list->ColumnCount(), 1);
    list->SetMask("*.txt; *.LOG");
    const std::vector<String> masked = Names();
    ASSERT_EQ(5u, masked.size());
    for (const String& name : masked)
        EXPECT_EQ(String::npos, name.find("пачка")) << name;
    EXPECT_TRUE(list->Folders(0)->IsFolder());
    EXPECT_FALSE(list->Folders(4)->IsFolder());
}

namespace {
// A visible top-level window of this process with that class, whichever
// thread made it.
HWND FindProcessWindow(const char* className)
{
    struct Search {
        const char* name;
        HWND found;
    } search{className, nullptr};
    EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(wnd, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(wnd) && driver::WindowClass(wnd) == s->name) {
                s->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
} // namespace

// Alt+Enter typed on a folder shows its properties and is taken there:
// the list does not walk into the folder as Enter alone would. The sheet
// is read and closed from the message loop, modal or not.
TEST_F(ShellListViewTest, AltEnterShowsTheItemsPropertiesInsteadOfOpeningIt)
{
    ASSERT_EQ(nullptr, FindProcessWindow("#32770"));
    SetForegroundWindow(form->Handle());
    list->SetFocus();
    list->SetItemIndex(1);
    ASSERT_EQ("Пачки", list->Item(1)->Caption);
    String title;
    bool shown = false;
    driver::Until([&] {
        HWND sheet = FindProcessWindow("#32770");
        if (!sheet)
            return false;
        shown = true;
        title = driver::WindowText(sheet);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    RealKeyboard keys;
    keys.Tap(VK_RETURN, {VK_MENU});
    ASSERT_TRUE(driver::PumpUntil([&] { return shown && FindProcessWindow("#32770") == nullptr; }))
        << "the properties of the folder are shown, then closed";
    EXPECT_NE(String::npos, title.find("Пачки")) << title;
    EXPECT_EQ(6, list->ItemCount()) << "the list stayed in its folder";
}

// Type-ahead asks the list from the item after the selected one: from the
// last item it goes on at the first when it may wrap, so a second item of
// the same letter above is found rather than the last one again.
TEST_F(ShellListViewTest, TypeAheadPastTheLastItemWrapsToTheFirst)
{
    WriteFile("ящик.txt", "x");
    list->Refresh();
    Pump();
    const std::vector<String> names = Names();
    const int count = static_cast<int>(names.size());
    const int apple = static_cast<int>(std::find(names.begin(), names.end(), "яблоко.txt") - names.begin());
    ASSERT_EQ("ящик.txt", names.back());
    ASSERT_LT(apple, count - 1);
    const struct {
        int start;
        bool wrap;
        int found;
    } cases[] = {{count, true, apple}, {count, false, -1}, {count - 1, true, count - 1}, {0, false, apple}};
    for (const auto& c : cases) {
        NMLVFINDITEMA find{};
        find.hdr.hwndFrom = list->Handle();
        find.hdr.code = LVN_ODFINDITEMA;
        find.iStart = c.start;
        find.lvfi.flags = LVFI_PARTIAL | LVFI_STRING | (c.wrap ? LVFI_WRAP : 0);
        find.lvfi.psz = "Я";
        // As the window asks its owner, reflected back to the list.
        EXPECT_EQ(c.found, list->Perform(CN_NOTIFY, 0, reinterpret_cast<NativeInt>(&find)))
            << c.start << " wrap " << c.wrap;
    }
}

TEST_F(ShellListViewTest, EnterAndBackspaceWalkIntoAFolderAndOut)
{
    list->SetItemIndex(1);
    SendMessageA(list->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(0, list->ItemCount()) << "Пачки is empty";
    EXPECT_EQ(ExcludeTrailingPathDelimiter(dir_) + "\\Пачки", list->RootFolder()->PathName());
    SendMessageA(list->Handle(), WM_KEYDOWN, VK_BACK, 0);
    Pump();
    EXPECT_EQ(6, list->ItemCount());
}

// A refresh after the folder changed keeps the item the user chose selected,
// not whatever lies at its old place now; the last item included.
TEST_F(ShellListViewTest, RefreshKeepsTheChosenItemSelectedAfterTheFolderChanged)
{
    struct Case {
        const char* chosen;
        const char* added; // sorts before the chosen item
    };
    const Case cases[] = {{"отчёт.txt", "аванс.txt"}, {"яблоко.txt", "вишня.txt"}, {"Пачки", "Банк"}};
    for (const Case& c : cases) {
        list->Refresh();
        int chosen = -1;
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->Item(i)->Caption == c.chosen)
                chosen = i;
        ASSERT_GE(chosen, 0) << c.chosen;
        list->SetItemIndex(chosen);
        if (String(c.added).find('.') != String::npos)
            WriteFile(c.added, "x");
        else
            ASSERT_TRUE(CreateDir(Path(c.added)));
        SendMessageA(list->Handle(), WM_KEYDOWN, VK_F5, 0);
        Pump();
        ASSERT_NE(nullptr, list->SelectedFolder()) << c.chosen;
        EXPECT_EQ(String(c.chosen), list->SelectedFolder()->DisplayName(seSystem)) << c.chosen;
    }
    // An item that is gone leaves the selection on the last one.
    list->SetItemIndex(list->ItemCount() - 1);
    const String last = list->SelectedFolder()->PathName();
    ASSERT_TRUE(DeleteFile(last));
    list->Refresh();
    EXPECT_EQ(list->ItemCount() - 1, list->ItemIndex());
}

// A list shown in another view and then switched to report view gets its
// columns and the details of its items at once, not at the next folder.
TEST_F(ShellListViewTest, SwitchedToReportViewAfterItIsShownItGetsColumnsAndDetails)
{
    for (TViewStyle first : {vsIcon, vsSmallIcon, vsList}) {
        TsShellListView* other = New<TsShellListView>(form);
        other->SetParent(form);
        other->SetBounds(8, 8, 420, 260);
        other->SetViewStyle(first);
        other->SetRoot(ExcludeTrailingPathDelimiter(dir_));
        Pump();
        ASSERT_EQ(6, other->ItemCount());
        ASSERT_EQ(0, other->ColumnCount()) << static_cast<int>(first);
        other->SetViewStyle(vsReport);
        Pump();
        ASSERT_GE(other->ColumnCount(), 2) << static_cast<int>(first);
        const HWND header = reinterpret_cast<HWND>(SendMessageA(other->Handle(), LVM_GETHEADER, 0, 0));
        EXPECT_EQ(other->ColumnCount(), static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)));
        // A file's details: some column after the name shows text.
        const int file = other->ItemCount() - 1;
        ASSERT_FALSE(other->Folders(file)->IsFolder());
        String details;
        for (int column = 1; column < other->ColumnCount(); ++column) {
            char text[MAX_PATH] = {};
            LVITEMA it{};
            it.iSubItem = column;
            it.pszText = text;
            it.cchTextMax = MAX_PATH;
            SendMessageA(other->Handle(), LVM_GETITEMTEXTA, file, reinterpret_cast<LPARAM>(&it));
            details += text;
        }
        EXPECT_FALSE(details.empty()) << static_cast<int>(first);
        other->Free();
    }
}

TEST_F(ShellListViewTest, UnderTheDemoSkinTheFrameIsSkinnedAndTheItemsStayTheWindows)
{
    list->SetItemIndex(0);
    Pump();
    const WindowPicture standard = TakePicture(list->Handle());
    DemoSkinSession session("xmlt-shelllist");
    session.Apply();
    Pump();
    EXPECT_NE(nullptr, list->Wrapper());
    EXPECT_FALSE(list->OnAdvancedCustomDrawItem) << "the shell list never takes the item painting over";
    EXPECT_GT(Differing(standard, TakePicture(list->Handle())), 100);
    session.Manager()->DeactivateSkin();
    Pump();
    EXPECT_EQ(0, Differing(standard, TakePicture(list->Handle())));
}

} // namespace

namespace {
// Refuses the second item it is asked about by raising.
struct ThrowingAddFolder {
    int seen = 0;
    TvxShellFolder* refused = nullptr;
    void Handle(TObject*, TvxShellFolder* folder, bool&)
    {
        if (++seen == 2) {
            refused = folder;
            throw Exception("отказ");
        }
    }
};
} // namespace

// A handler that raises in the middle of the listing leaves an empty list
// and nothing behind: the folder it was asked about is freed with the rest.
TEST_F(ShellListViewTest, AHandlerRaisingInTheListingLeavesNoFolderBehind)
{
    ThrowingAddFolder handler;
    list->OnAddFolder = TvxListAddFolderEvent(&handler, &ThrowingAddFolder::Handle);
    list->Refresh();
    ASSERT_NE(nullptr, handler.refused);
    EXPECT_FALSE(IsLiveObject(handler.refused)) << "the refused folder is freed";
    EXPECT_EQ(0, list->ItemCount());
    list->OnAddFolder.Clear();
}

namespace {
struct RaisingComboImages {
    void Handle(TObject*, int, int&) { throw Exception("отказ"); }
};
} // namespace

// A new root whose linked controls raise while they follow it leaves the
// list watching: its watcher is armed on the folder it now shows and a file
// made there appears in the list.
TEST_F(ShellListViewTest, AutoRefreshStaysOnWhenTheLinkedControlsRaise)
{
    auto* tree = New<TsShellTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(8, 8, 200, 100);
    auto* combo = New<TsShellComboBox>(form);
    combo->SetParent(form);
    combo->SetBounds(8, 120, 200, 24);
    tree->SetShellComboBox(combo);
    tree->SetShellListView(list);
    Pump();
    list->SetAutoRefresh(true);
    ASSERT_NE(nullptr, list->Notifier());
    RaisingComboImages handler;
    combo->OnGetImageIndex = TvxGetImageIndexEvent(&handler, &RaisingComboImages::Handle);
    try {
        list->SetRoot(Path("Пачки"));
        ADD_FAILURE() << "the combo's handler raises";
    } catch (const Exception& e) {
        EXPECT_EQ("отказ", e.Message);
    }
    combo->OnGetImageIndex.Clear();
    EXPECT_TRUE(list->AutoRefresh());
    ASSERT_NE(nullptr, list->Notifier());
    EXPECT_EQ(Path("Пачки"), ExcludeTrailingPathDelimiter(list->Notifier()->Root()));
    ASSERT_NE(nullptr, list->Notifier()->Thread());
    ASSERT_TRUE(driver::PumpUntil([&] { return list->Notifier()->Thread()->Watching(); }));
    WriteFile("Пачки\\новая.xml", "x");
    EXPECT_TRUE(driver::PumpUntil([&] { return list->ItemCount() == 1; })) << "the watcher saw the new file";
}

// A list told to follow its folder before it has a window watches the
// folder it shows once the window is made, the default root included.
TEST_F(ShellListViewTest, AutoRefreshSetBeforeTheWindowWatchesOnceItIsMade)
{
    for (const bool withRoot : {false, true}) {
        auto* other = New<TsShellListView>(form);
        other->SetAutoRefresh(true);
        if (withRoot)
            other->SetRoot(Path("Пачки"));
        other->SetParent(form);
        other->SetBounds(8, 8, 200, 100);
        Pump();
        ASSERT_TRUE(other->HandleAllocated());
        ASSERT_NE(nullptr, other->RootFolder());
        ASSERT_NE(nullptr, other->Notifier()) << withRoot;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(other->RootFolder()->PathName()),
                  ExcludeTrailingPathDelimiter(other->Notifier()->Root()));
        other->Free();
    }
}
