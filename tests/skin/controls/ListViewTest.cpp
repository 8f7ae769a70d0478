// The skinned list view on the system's list view: every view style
// unskinned and under the demo skin (items, selection and column header
// painted from the skin, golden pictures), the skin removed giving back the
// standard look exactly, the column-resize events with and without a skin,
// and the caption shortening of large icons. The shell list view lists a
// real folder the test makes, masks and sorts it, and keeps the selected
// item across a refresh after the folder changed.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sListView.h"
#include "skin/controls/vxShellList.h"
#include "skin/engine/sCommonData.h"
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
