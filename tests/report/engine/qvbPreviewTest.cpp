// The preview window driven on the desktop: preparation on the timer
// tick, page navigation, zoom modes, outline, thumbnails, text search,
// page edits, cancelling a preparation, and the progress window.
#include <algorithm>
#include <cmath>
#include <functional>
#include "EngineFixture.h"
#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Format.h"
#include "classlib/core/WinApi.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "report/engine/qvbDock.h"
#include "report/engine/qvbExportFilter.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPageSettings.h"
#include "report/model/qvbPrinter.h"
#include "tests/report/model/HostTools.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/engine/qvbProgress.h"
#include "report/engine/qvbSearchDialog.h"
#include "tests/classlib/controls/Driver.h"
#include "classlib/core/Scoped.h"
#include "classlib/graphics/Bitmap.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"

namespace {

std::map<String, Variant> TextRow(int i) { return {{"N", Variant(i + 1)}, {"T", Variant(String("строка"))}}; }

using driver::PumpUntil;

template <class F>
F* FindForm()
{
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* f = dynamic_cast<F*>(Screen->Forms(i)))
            return f;
    return nullptr;
}

struct Preview : EngineFixture {
    TqvbMasterData* master = nullptr;

    void Build(int rows, const std::function<std::map<String, Variant>(int)>& row = TextRow)
    {
        SetRows(rows, row);
        master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
        master->SetDataSet(ds);
        AddMemo(master, "RowMemo", L"[Rows.\"T\"] [Rows.\"N\"]");
    }

    // Six rows in two groups under drill-down group headers; the header band.
    TqvbGroupHeader* BuildDrillDownGroups()
    {
        page->SetPaperHeight(297);
        SetRows(6, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"Group", Variant(i / 3)}}; });
        auto* header = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
        header->Condition = "Rows.\"Group\"";
        header->DrillDown = true;
        AddMemo(header, "Title", L"Группа [Rows.\"Group\"]");
        master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
        master->SetDataSet(ds);
        AddMemo(master, "Row", L"[Rows.\"N\"]");
        return header;
    }

    // Opens a modeless preview and waits for the preparation that the
    // first timer tick runs.
    TqvbPreviewForm* Open()
    {
        report->PreviewOptions()->Modal = false;
        report->PreviewOptions()->Maximized = false;
        report->ShowReport(true);
        auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
        if (!form)
            return nullptr;
        EXPECT_TRUE(PumpUntil([&] { return form->Preview()->PageTotal() > 0 && !form->Preview()->Generating; }))
            << "the preview prepared its pages";
        return form;
    }

    void Close(TqvbPreviewForm* form)
    {
        form->Close();
        PumpUntil([&] { return report->PreviewForm() == nullptr; });
    }

    int RowsOnFirstPage()
    {
        return static_cast<int>(PageTexts(0).size());
    }
};

} // namespace

TEST(PreviewPageList, RowsCentreAndPointsFindTheirBox)
{
    TqvbPageList list;
    list.AddBox(300, 400, 1.0);
    list.ArrangeRows(500);
    // A single page narrower than the view is centred.
    EXPECT_EQ(list.Item(0).BoxLeft, 10 + (500 - 300) / 2);
    EXPECT_EQ(list.Item(0).BoxTop, 10);
    // Two more boxes: 300 + 10 + 300 does not fit in 500, so each row holds
    // one; a box wider than the view stands alone at 10.
    list.AddBox(300, 400, 1.0);
    list.AddBox(700, 100, 1.0);
    list.ArrangeRows(500);
    EXPECT_EQ(list.Item(1).BoxTop, 420);
    EXPECT_EQ(list.Item(2).BoxLeft, 10);
    EXPECT_EQ(list.TotalExtent().Y, 830 + 100);
    struct Case {
        int y, x, page;
    } cases[] = {
        {5, 200, -1},   // above the first box
        {300, 0, 0},    // inside the first
        {340, 0, 1},    // within a fifth of the second box's height above it
        {500, 200, 1},  // a point inside the second box
        {900, 20, 2},   // the wide box
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.PageAt(c.y, c.x), c.page) << "y " << c.y << " x " << c.x;
    TRect outside = list.BoxRect(7, 1000, false, 0.5);
    EXPECT_EQ(outside.Right - outside.Left, 397);
    TRect mirrored = list.BoxRect(0, 500, true, 1.0);
    EXPECT_EQ(mirrored.Left, 500 - 300 - list.Item(0).BoxLeft);
}

TEST_F(Preview, ShowReportPreparesOnTheTimerAndNavigates)
{
    Build(30);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    int total = Pages()->GetPageCount();
    ASSERT_GT(total, 2);
    EXPECT_EQ(p->PageTotal(), total);
    EXPECT_EQ(form->StatusBar->PanelText(0), "Страница 1 из " + IntToStr(total));
    EXPECT_EQ(form->CancelB->Caption(), "Закрыть");
    EXPECT_TRUE(form->PrintB->Enabled());
    // The page boxes stand one below the other at zoom 1.
    EXPECT_EQ(p->MainView->PageLayout.Count(), total);

    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
    } steps[] = {
        {"next", [&] { form->NextBClick(nullptr); }, 2},
        {"last", [&] { form->LastBClick(nullptr); }, total},
        {"next past the end", [&] { form->NextBClick(nullptr); }, total},
        {"first", [&] { form->FirstBClick(nullptr); }, 1},
        {"prior before the start", [&] { form->PriorBClick(nullptr); }, 1},
        {"page box", [&] { form->PageE->SetText("2"); form->PageEClick(nullptr); }, 2},
        {"Ctrl+PgDn", [&] { p->HandleKey(VK_NEXT, TShiftState{ssCtrl}); }, 3},
        {"Home", [&] { p->HandleKey(VK_HOME, TShiftState()); }, 1},
        {"End", [&] { p->HandleKey(VK_END, TShiftState()); }, total},
        {"GoToPage(-3)", [&] { p->GoToPage(-3); }, 1},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(p->CurrentPage, s.page) << s.what;
        EXPECT_EQ(form->PageE->Text(), IntToStr(s.page)) << s.what;
    }
    // Scrolling down makes the page under the view's top current.
    p->GoToPage(1);
    p->MainView->SetVertPos(p->MainView->BoxRect(1).Top);
    EXPECT_EQ(p->CurrentPage, 2);
    Close(form);
    EXPECT_EQ(report->Preview(), nullptr);
}

TEST_F(Preview, ZoomModesAndZoomBox)
{
    Build(30);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    int w, h;
    Pages()->GetPageExtent(0, w, h);
    int arrange = p->MainView->Width() - GetSystemMetrics(SM_CXVSCROLL) - 26;

    p->SetZoom(0.1);
    EXPECT_DOUBLE_EQ(p->Zoom(), 0.25);
    EXPECT_EQ(p->ZoomMode(), zmDefault);
    EXPECT_EQ(form->ZoomCB->Text(), "25%");

    form->ZoomCB->SetItemIndex(-1);
    form->ZoomCB->SetText("150 %");
    form->ZoomCBClick(nullptr);
    EXPECT_DOUBLE_EQ(p->Zoom(), 1.5);
    PumpUntil([&] { return form->ZoomCB->Text() == "150%"; });
    EXPECT_EQ(form->ZoomCB->Text(), "150%");
    EXPECT_EQ(p->MainView->PageLayout.Item(0).BoxWidth, static_cast<int>(std::lround(w * 1.5)));

    form->ZoomCB->SetItemIndex(6);
    form->ZoomCBClick(nullptr);
    EXPECT_EQ(p->ZoomMode(), zmPageWidth);
    EXPECT_NEAR(p->Zoom(), static_cast<double>(arrange) / w, 1e-9);
    EXPECT_EQ(p->MainView->PageLayout.Item(0).BoxWidth, static_cast<int>(std::lround(w * p->Zoom())));

    form->ZoomCB->SetItemIndex(7);
    form->ZoomCBClick(nullptr);
    EXPECT_EQ(p->ZoomMode(), zmWholePage);
    // Whichever side limits: the whole page fits in the view.
    EXPECT_LE(std::lround(h * p->Zoom()), p->MainView->Height());
    EXPECT_LE(std::lround(w * p->Zoom()), arrange + 1);

    p->SetZoom(1.0);
    p->WheelScroll(120, false, true);
    EXPECT_NEAR(p->Zoom(), 1.1, 1e-9);
    p->SetZoom(0.25);
    p->WheelScroll(-120, false, true);
    EXPECT_NEAR(p->Zoom(), 0.3, 1e-9);
    Close(form);
}

// A zoom typed into the box's edit line and Enter pressed there, through
// the message loop: the box becomes the active control when its edit line
// takes the focus, and the Enter reaches the window's key handling.
TEST_F(Preview, ZoomTypedIntoTheBoxTakesEffectOnEnter)
{
    Build(30);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    HWND edit = FindWindowExA(form->ZoomCB->Handle(), nullptr, "Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SetForegroundWindow(form->Handle());
    SetFocus(edit);
    EXPECT_EQ(form->ActiveControl(), form->ZoomCB);
    SetWindowTextA(edit, "150 %");
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    EXPECT_TRUE(PumpUntil([&] { return std::fabs(form->Preview()->Zoom() - 1.5) < 1e-9; }))
        << form->Preview()->Zoom();
    // Its neighbour, the page box, sits flat in the tool bar: no edge.
    EXPECT_EQ(GetWindowLongPtrA(form->PageE->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    Close(form);
}

TEST_F(Preview, OutlineAndThumbnailsShareTheSidePanel)
{
    Build(30);
    master->SetOutlineText("Rows.\"N\"");
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    ASSERT_EQ(p->OutlineTree->Count(), 30);
    TTreeNode* last = p->OutlineTree->Item(29);
    EXPECT_EQ(last->Text, "30");
    EXPECT_EQ(last->ImageIndex, p->PageTotal());

    form->OutlineB->Click();
    EXPECT_TRUE(p->OutlineVisible());
    EXPECT_TRUE(form->OutlineB->Down());
    EXPECT_TRUE(p->SideSplitter->Visible());
    // A node scrolls to its row's place: the last row's page comes into
    // view as far as the view scrolls.
    p->OutlineTree->SetSelected(last);
    p->OutlineNodeClick(nullptr);
    EXPECT_EQ(p->MainView->VertPos(), p->MainView->VertExtent() - p->MainView->VertViewSize());
    EXPECT_LT(p->MainView->BoxRect(p->PageTotal() - 1).Top - p->MainView->VertPos(), p->MainView->ClientHeight());

    form->ThumbB->Click();
    EXPECT_TRUE(p->ThumbnailVisible());
    EXPECT_FALSE(p->OutlineVisible());
    EXPECT_FALSE(form->OutlineB->Down());
    EXPECT_EQ(p->ThumbnailStrip->PageLayout.Count(), p->PageTotal());
    EXPECT_NEAR(p->ThumbnailStrip->Zoom, 0.1, 1e-9);
    // A click on a thumbnail makes its page current.
    TRect box = p->ThumbnailStrip->BoxRect(1);
    TPoint inside = Point(box.Left + 2 - p->ThumbnailStrip->ScrollOffset.X,
                          box.Top + 2 - p->ThumbnailStrip->ScrollOffset.Y);
    HWND strip = p->ThumbnailStrip->Handle();
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.X, inside.Y));
    SendMessageA(strip, WM_LBUTTONUP, 0, MAKELPARAM(inside.X, inside.Y));
    EXPECT_EQ(p->CurrentPage, 2);

    form->ThumbB->Click();
    EXPECT_FALSE(p->ThumbnailVisible());
    EXPECT_FALSE(p->SideSplitter->Visible());
    Close(form);
}

TEST_F(Preview, SearchMarksMatchesPageByPageAndF3GoesOn)
{
    // Rows are placed so that "альфа" stands twice on page 2 and once on
    // page 3, in either case.
    Build(40);
    ASSERT_TRUE(Prepare());
    int perPage = RowsOnFirstPage();
    ASSERT_GT(perPage, 3);
    source.rows.clear();
    for (int i = 0; i < 3 * perPage; ++i) {
        String t = "бета";
        if (i == perPage + 1 || i == perPage + 3)
            t = "Альфа";
        if (i == 2 * perPage + 2)
            t = "АЛЬФА";
        source.rows.push_back({{"N", Variant(i + 1)}, {"T", Variant(t)}});
    }
    ds->SetRangeEndCount(3 * perPage);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    ASSERT_EQ(p->PageTotal(), 3);
    TqvbSearchState& s = PreviewSearchState();

    driver::Until([] {
        auto* dialog = FindForm<TqvbSearchDialog>();
        if (!dialog)
            return false;
        dialog->TextE->SetText("альфа");
        dialog->TopCB->SetChecked(true);
        dialog->CaseCB->SetChecked(false);
        dialog->SetModalResult(mrOk);
        return true;
    });
    form->FindBClick(nullptr);
    ASSERT_TRUE(s.SearchFound);
    EXPECT_EQ(p->MainView->SearchPage, 1);
    EXPECT_EQ(TqvbSearchDialog::RememberedSearchText(), "альфа");
    int firstRecord = s.LastMatchRecord;
    TRect firstBounds = s.FoundBounds;

    p->HandleKey(VK_F3, TShiftState());
    ASSERT_TRUE(s.SearchFound);
    EXPECT_EQ(p->MainView->SearchPage, 1);
    EXPECT_GT(s.LastMatchRecord, firstRecord);
    EXPECT_GT(s.FoundBounds.Top, firstBounds.Top);

    p->FindAgain();
    ASSERT_TRUE(s.SearchFound);
    EXPECT_EQ(p->MainView->SearchPage, 2);
    // The match is brought into view, 20 pixels above the bottom edge.
    TRect box = p->MainView->BoxRect(2);
    int bottom = box.Top + static_cast<int>(std::lround(s.FoundBounds.Bottom * p->Zoom()));
    EXPECT_EQ(bottom - p->MainView->VertPos(), p->MainView->ClientHeight() - 20);

    p->FindAgain();
    EXPECT_FALSE(s.SearchFound);

    // After a zoom change F3 waits for the next search through the dialog.
    p->SetZoom(2);
    EXPECT_FALSE(p->FindAgainEnabled);

    // Case-sensitive: only the capitalised form.
    driver::Until([] {
        auto* dialog = FindForm<TqvbSearchDialog>();
        if (!dialog)
            return false;
        dialog->TextE->SetText("АЛЬФА");
        dialog->TopCB->SetChecked(true);
        dialog->CaseCB->SetChecked(true);
        dialog->SetModalResult(mrOk);
        return true;
    });
    form->FindBClick(nullptr);
    ASSERT_TRUE(s.SearchFound);
    EXPECT_EQ(p->MainView->SearchPage, 2);
    Close(form);
}

TEST_F(Preview, PageEditsAndSettingsForAllPagesPrepareAgain)
{
    Build(30);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    int total = p->PageTotal();

    p->GoToPage(1);
    form->NewPageBClick(nullptr);
    EXPECT_EQ(p->PageTotal(), total + 1);
    EXPECT_TRUE(Pages()->LoadPage(0)->GetAllObjects().empty());

    p->GoToPage(p->PageTotal());
    form->DelPageBClick(nullptr);
    EXPECT_EQ(p->PageTotal(), total);
    EXPECT_EQ(p->CurrentPage, total);

    // Taller paper on every page: fewer pages after the new preparation,
    // shown from page 1.
    TqvbReportPage edited(nullptr);
    edited.Assign(page);
    edited.SetPaperHeight(120);
    p->ApplySettingsToAllPages(&edited);
    EXPECT_DOUBLE_EQ(page->PaperHeight(), 120);
    p->Rebuild();
    EXPECT_LT(p->PageTotal(), total);
    EXPECT_EQ(p->CurrentPage, 1);
    EXPECT_EQ(p->MainView->PageLayout.Count(), p->PageTotal());
    Close(form);
}

TEST_F(Preview, LinksGoToPagesAndSetTheHandCursor)
{
    Build(30);
    AddMemo(master, "Link", L"ссылка", 200, 100)->SetURL("@3");
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    p->SetZoom(1);
    TqvbReportPage* first = Pages()->LoadPage(0);
    int x = static_cast<int>(first->LeftMargin * qvbMillimetre) + 210;
    int y = static_cast<int>(first->TopMargin * qvbMillimetre) + 5;
    struct Watcher : TObject {
        String over;
        void Over(TqvbView* view) { over = view->Name(); }
    } watcher;
    report->OnMouseOverObject = TMethod<void(TqvbView*)>(&watcher, &Watcher::Over);
    TCursor cursor = crDefault;
    Pages()->HitTestObject(0, x, y, mbLeft, TShiftState(), 1, 0, 0, false, cursor, false);
    EXPECT_EQ(cursor, crHandPoint);
    EXPECT_EQ(watcher.over, "Link");
    EXPECT_EQ(form->StatusBar->PanelText(1), "@3");
    report->OnMouseOverObject = {};
    // Outside every object the cursor stays as it was.
    TCursor idle = 150;
    Pages()->HitTestObject(0, 2, 2, mbLeft, TShiftState(), 1, 0, 0, false, idle, false);
    EXPECT_EQ(idle, 150);
    EXPECT_EQ(form->StatusBar->PanelText(1), "");
    // The click also reaches the report's click event, which may edit the
    // page: the edited page is kept.
    struct Clicks : TObject {
        String clicked;
        void Click(TqvbView* view, TMouseButton, TShiftState, bool& modified)
        {
            clicked = view->Name();
            view->SetURL("@2");
            modified = true;
        }
    } clicks;
    report->OnClickObject = TqvbClickObjectEvent(&clicks, &Clicks::Click);
    Pages()->HitTestObject(0, x, y, mbLeft, TShiftState(), 1, 0, 0, true, cursor, false);
    EXPECT_EQ(p->CurrentPage, 3);
    EXPECT_EQ(clicks.clicked, "Link");
    Pages()->HitTestObject(0, x, y, mbLeft, TShiftState(), 1, 0, 0, true, cursor, false);
    EXPECT_EQ(p->CurrentPage, 2) << "the link as the click event changed it";
    report->OnClickObject = {};
    Close(form);
}

TEST_F(Preview, CancelStopsThePreparationAndClosingWaitsForIt)
{
    Build(400);
    bool closeRefused = false;
    int stoppedAt = -1;
    struct Watcher : TObject {
        std::function<void(int)> onPage;
        void Progress(TqvbReport*, TqvbProgressType, int page) { onPage(page); }
    } watcher;
    watcher.onPage = [&](int page) {
        if (page != 2 || stoppedAt >= 0)
            return;
        auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
        closeRefused = !form->CloseQuery();
        EXPECT_EQ(form->CancelB->Caption(), "Отмена");
        EXPECT_FALSE(form->PrintB->Enabled());
        form->CancelBClick(nullptr);
        stoppedAt = page;
    };
    report->OnProgress = TqvbProgressEvent(&watcher, &Watcher::Progress);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(stoppedAt, 2);
    EXPECT_FALSE(form->Preview()->Generating);
    EXPECT_LE(form->Preview()->PageTotal(), 3);
    EXPECT_EQ(form->CancelB->Caption(), "Закрыть");
    report->OnProgress = {};
    Close(form);
}

TEST_F(Preview, ModalPreviewReturnsWhenClosed)
{
    Build(12);
    int pagesSeen = 0;
    driver::Until([&] {
        auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
        if (!form || form->Preview()->Generating || form->Preview()->PageTotal() == 0)
            return false;
        pagesSeen = form->Preview()->PageTotal();
        EXPECT_EQ(form->WindowState(), wsMaximized);
        form->CancelBClick(nullptr);
        return true;
    });
    report->ShowReport(true);
    EXPECT_GT(pagesSeen, 0);
    EXPECT_EQ(report->PreviewForm(), nullptr);
    EXPECT_EQ(report->Preview(), nullptr);
    EXPECT_FALSE(report->PreparationTimer()->Enabled());
}

TEST(ProgressWindow, CancelHidesAndGivesTheFormBack)
{
    TForm* owner = New<TForm>(nullptr);
    owner->Show();
    owner->SetFocus();
    PumpUntil([&] { return Screen->ActiveForm() == owner; });
    auto* progress = New<TqvbProgress>(nullptr);
    EXPECT_EQ(progress->DisabledForm(), owner);
    EXPECT_FALSE(owner->Enabled());
    progress->Start(0, "Готовится страница 1", true, false);
    EXPECT_FALSE(progress->Bar->Visible());
    EXPECT_EQ(progress->LMessage->Top(), 35);
    EXPECT_EQ(progress->LMessage->Caption(), "Готовится страница 1");
    EXPECT_EQ(progress->CancelB->Caption(), "Отмена");
    progress->CancelB->Click();
    EXPECT_TRUE(progress->Cancelled());
    EXPECT_FALSE(progress->Visible());
    EXPECT_TRUE(owner->Enabled());
    // Dragged by any point.
    EXPECT_EQ(SendMessageA(progress->Handle(), WM_NCHITTEST, 0, MAKELPARAM(progress->Left() + 10, progress->Top() + 10)),
              HTCAPTION);
    progress->Free();
    owner->Free();
}

// The button speaks in the message's font, not the form's: its window
// draws its caption in Tahoma of 11 pixels.
TEST(ProgressWindow, ButtonShowsInTheMessagesFont)
{
    auto* progress = New<TqvbProgress>(nullptr);
    progress->Start(0, "Готовится страница 1", true, false);
    LOGFONTA font{};
    auto hfont = reinterpret_cast<HFONT>(SendMessageA(progress->CancelB->Handle(), WM_GETFONT, 0, 0));
    ASSERT_NE(GetObjectA(hfont, sizeof(font), &font), 0);
    EXPECT_STREQ(font.lfFaceName, "Tahoma");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(progress->LMessage->Font()->Name(), "Tahoma");
    progress->Free();
}

// Freed while still shown, the progress window gives the form back too.
TEST(ProgressWindow, FreedWhileShownGivesTheFormBack)
{
    TForm* owner = New<TForm>(nullptr);
    owner->Show();
    owner->SetFocus();
    PumpUntil([&] { return Screen->ActiveForm() == owner; });
    auto* progress = New<TqvbProgress>(nullptr);
    progress->Start(0, "Готовится страница 1", true, false);
    ASSERT_TRUE(progress->Visible());
    EXPECT_FALSE(owner->Enabled());
    progress->Free();
    EXPECT_TRUE(owner->Enabled());
    owner->Free();
}

// The form is given back even when the window's destroy handler was
// replaced by its user.
TEST(ProgressWindow, FreedWithItsDestroyHandlerReplacedGivesTheFormBack)
{
    TForm* owner = New<TForm>(nullptr);
    owner->Show();
    owner->SetFocus();
    PumpUntil([&] { return Screen->ActiveForm() == owner; });
    auto* progress = New<TqvbProgress>(nullptr);
    progress->Start(0, "Готовится страница 1", true, false);
    ASSERT_FALSE(owner->Enabled());
    progress->OnDestroy = {};
    progress->Free();
    EXPECT_TRUE(owner->Enabled());
    owner->Free();
}

namespace {
// A progress window laid out right to left from the start, as a
// right-to-left application's forms are.
class TRightToLeftProgress : public TqvbProgress {
    XMLT_CLASS(TRightToLeftProgress, TqvbProgress)
    explicit TRightToLeftProgress(TComponent* owner) : TqvbProgress(owner) { SetBiDiMode(bdRightToLeft); }
};
} // namespace

// Made right to left, the window mirrors its controls inside the panel
// when it is created; left to right they stay where they are.
TEST(ProgressWindow, RightToLeftWindowMirrorsItsControls)
{
    for (bool rightToLeft : {false, true}) {
        TqvbProgress* progress =
            rightToLeft ? New<TRightToLeftProgress>(nullptr) : New<TqvbProgress>(nullptr);
        EXPECT_EQ(progress->Panel1->Width(), 271) << rightToLeft;
        const int width = progress->Panel1->ClientWidth();
        auto left = [&](int designLeft, int controlWidth) {
            return rightToLeft ? width - designLeft - controlWidth : designLeft;
        };
        EXPECT_EQ(progress->CancelB->Left(), left(100, 75)) << rightToLeft;
        EXPECT_EQ(progress->Bar->Left(), left(16, 237)) << rightToLeft;
        EXPECT_EQ(progress->LMessage->Left(), left(16, 237)) << rightToLeft;
        EXPECT_EQ(progress->Panel1->Align(), alClient) << rightToLeft;
        EXPECT_EQ(progress->CancelB->Caption(), "Отмена") << rightToLeft;
        progress->Free();
    }
}

namespace {
// Writes down what the prepared pages hand it.
class RecordingFilter : public TqvbCustomExportFilter {
public:
    RecordingFilter() : TqvbCustomExportFilter(nullptr) {}
    int modalResult = 1;
    std::vector<String> log;
    int ShowModal() override
    {
        log.push_back("dialog");
        return modalResult;
    }
    bool Start() override
    {
        log.push_back("start");
        return true;
    }
    void StartPage(TqvbReportPage*, int index) override { log.push_back("page " + IntToStr(index)); }
    void ExportObject(TqvbComponent* c) override { log.push_back(c->Name()); }
    void FinishPage(TqvbReportPage*, int index) override { log.push_back("end " + IntToStr(index)); }
    void Finish() override { log.push_back("finish"); }
    int Count(const String& name) const { return static_cast<int>(std::count(log.begin(), log.end(), name)); }
};
} // namespace

TEST_F(Preview, ExportHandsPagesAndObjectsToTheFilter)
{
    SetRows(20, TextRow);
    AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"[Rows.\"N\"]");
    AddBand<TqvbPageFooter>("PageFooter1", 60, 20);
    ASSERT_TRUE(Prepare());
    int total = Pages()->GetPageCount();
    ASSERT_GE(total, 3);

    RecordingFilter all;
    all.HeadersOnce = true;
    EXPECT_TRUE(Pages()->ExportTo(&all));
    EXPECT_EQ(all.log.front(), "start");
    EXPECT_EQ(all.log.back(), "finish");
    EXPECT_EQ(all.Count("_pagebackground"), total);
    EXPECT_EQ(all.Count("end " + IntToStr(total - 1)), 1);
    // Headers once: the page header with the first page, the footer with
    // the last only.
    EXPECT_EQ(all.Count("PageHeader1"), 1);
    EXPECT_EQ(all.Count("PageFooter1"), 1);
    auto at = [&](const String& s) { return std::find(all.log.begin(), all.log.end(), s) - all.log.begin(); };
    EXPECT_LT(at("PageHeader1"), at("end 0"));
    EXPECT_GT(at("PageFooter1"), at("page " + IntToStr(total - 1)));

    RecordingFilter second;
    second.PageNumbers = "2";
    EXPECT_TRUE(Pages()->ExportTo(&second));
    EXPECT_EQ(second.Count("page 1"), 1);
    EXPECT_EQ(second.Count("page 0"), 0);
    EXPECT_EQ(second.Count("PageHeader1"), 1);

    RecordingFilter cancelled;
    cancelled.ShowDialog = true;
    cancelled.modalResult = 2;
    EXPECT_FALSE(Pages()->ExportTo(&cancelled));
    EXPECT_EQ(cancelled.log, std::vector<String>{"dialog"});
    EXPECT_FALSE(Pages()->ExportTo(nullptr));
}

// The filter gets each text object as it would be drawn: the highlight's
// font while it is on, the page total filled in, an AutoWidth text as wide
// as its text.
TEST_F(Preview, ExportedTextsAreReadyAsDrawn)
{
    struct TextFilter : RecordingFilter {
        std::vector<String> totals;
        std::vector<bool> bold;
        std::vector<Extended> autoWidths;
        void ExportObject(TqvbComponent* c) override
        {
            auto* memo = dynamic_cast<TqvbCustomMemoView*>(c);
            if (memo && memo->Name() == "Total") {
                totals.push_back(TrimRight(WideToString(memo->GetText())));
                bold.push_back(memo->Font()->Style().Contains(fsBold));
            } else if (memo && memo->Name() == "Auto") {
                autoWidths.push_back(memo->Width());
            }
        }
    };
    SetRows(20, TextRow);
    master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"[Rows.\"N\"]");
    auto* footer = AddBand<TqvbPageFooter>("PageFooter1", 60, 20);
    TqvbMemoView* total = AddMemo(footer, "Total", L"[Page#] из [TotalPages#]");
    total->Highlight()->SetCondition("Get('Page') = 2");
    total->Highlight()->Font()->SetStyle(TFontStyles{fsBold});
    TqvbMemoView* autoWidth = AddMemo(footer, "Auto", L"довольно длинная строка", 200, 10);
    autoWidth->SetAutoWidth(true);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    const int total_ = Pages()->GetPageCount();
    ASSERT_GE(total_, 3);

    TextFilter filter;
    ASSERT_TRUE(Pages()->ExportTo(&filter));
    ASSERT_EQ(static_cast<int>(filter.totals.size()), total_);
    for (int i = 0; i < total_; ++i) {
        EXPECT_EQ(filter.totals[i], IntToStr(i + 1) + " из " + IntToStr(total_));
        EXPECT_EQ(filter.bold[i], i == 1) << "page " << i + 1;
        EXPECT_GT(filter.autoWidths[i], 60) << "page " << i + 1;
    }
}

// A filter that fails halfway through a page leaves the cached page where
// it was: the preview paints and hit-tests it at its place afterwards.
TEST_F(Preview, FailingFilterLeavesTheCachedPageInPlace)
{
    struct FailingFilter : RecordingFilter {
        void ExportObject(TqvbComponent* c) override
        {
            if (c->Name() == "RowMemo")
                throw EWriteError("Диск переполнен");
        }
    };
    Build(5);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbReportPage* page = Pages()->LoadPage(0);
    ASSERT_NE(page, nullptr);
    TqvbComponent* memo = nullptr;
    for (int i = 0; i < page->ChildCount() && !memo; ++i)
        for (int j = 0; j < page->Child(i)->ChildCount(); ++j)
            if (page->Child(i)->Child(j)->Name() == "RowMemo")
                memo = page->Child(i)->Child(j);
    ASSERT_NE(memo, nullptr);
    const Extended left = memo->GetAbsLeft(), top = memo->GetAbsTop();

    FailingFilter filter;
    EXPECT_FALSE(Pages()->ExportTo(&filter));
    EXPECT_EQ(filter.log.back(), "finish");
    ASSERT_EQ(Pages()->LoadPage(0), page); // still the cached page
    EXPECT_EQ(page->Left(), 0);
    EXPECT_EQ(page->Top(), 0);
    EXPECT_EQ(memo->GetAbsLeft(), left);
    EXPECT_EQ(memo->GetAbsTop(), top);
    Close(form);
}

namespace {
// A designer as a program would register one: it edits what it is given.
struct TestDesigner : TqvbReportDesigner {
    std::function<bool(TqvbReport*)> edit;
    std::vector<String> opened; // the pages Open was shown
    int opens = 0;
    int lastPageCount = -1; // pages of the report Open was shown last
    bool modal = false, mdiChild = true;
    void Open(TqvbReport* report, bool m, bool mdi) override
    {
        ++opens;
        lastPageCount = report->GetPageCount();
        modal = m;
        mdiChild = mdi;
        for (int i = 0; i < report->GetPageCount(); ++i)
            opened.push_back(report->GetPage(i)->Name());
    }
    bool EditPage(TqvbReport* report) override { return edit(report); }
};

TqvbReportPage* FirstPageOf(TqvbReport* report)
{
    for (int i = 0; i < report->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<TqvbReportPage*>(report->GetPage(i)))
            return page;
    return nullptr;
}
} // namespace

// The page shown is edited in the registered designer as a copy holding
// plain objects at their places; the edited copy replaces the page. No
// designer, a designer that changes nothing and one that fails all leave
// the page as it was.
TEST_F(Preview, DesignerEditsACopyOfTheShownPage)
{
    Build(3);
    report->FindObject("RowMemo")->SetRestrictions(TqvbRestrictions{rfDontMove, rfDontEdit});
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    const std::vector<String> before = PageTexts(0);
    ASSERT_FALSE(before.empty());
    TqvbReportPage* shown = Pages()->LoadPage(0);
    std::vector<std::pair<Extended, Extended>> places; // absolute place of each text, in order
    for (TqvbComponent* c : shown->GetAllObjects())
        if (dynamic_cast<TqvbCustomMemoView*>(c))
            places.push_back({c->GetAbsLeft(), c->GetAbsTop()});

    form->Preview()->EditCurrentPage(); // no designer registered
    EXPECT_EQ(PageTexts(0), before);

    TestDesigner designer;
    RegisterReportDesigner(&designer);
    TScopeExit unregister([] { RegisterReportDesigner(nullptr); });
    int edits = 0;
    designer.edit = [&](TqvbReport* temporary) {
        ++edits;
        TqvbReportPage* page = FirstPageOf(temporary);
        EXPECT_NE(page, nullptr);
        if (!page)
            return false;
        EXPECT_NE(page, Pages()->LoadPage(0)); // a copy
        TqvbCustomMemoView* first = nullptr;
        std::size_t n = 0;
        for (TqvbComponent* c : page->GetAllObjects()) {
            EXPECT_EQ(dynamic_cast<TqvbBand*>(c), nullptr) << c->Name();
            EXPECT_EQ(c->Parent(), page) << c->Name();
            EXPECT_TRUE(c->Restrictions().Empty()) << c->Name();
            if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(c)) {
                EXPECT_LT(n, places.size());
                if (n < places.size()) {
                    EXPECT_EQ(memo->Left(), places[n].first) << n;
                    EXPECT_EQ(memo->Top(), places[n].second) << n;
                }
                ++n;
                EXPECT_FALSE(memo->ParentFont());
                if (!first)
                    first = memo;
            }
        }
        EXPECT_EQ(n, places.size());
        if (first)
            first->SetText(L"изменено");
        return true;
    };
    form->Preview()->EditCurrentPage();
    EXPECT_EQ(edits, 1);
    std::vector<String> after = PageTexts(0);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], "изменено");

    designer.edit = [](TqvbReport*) -> bool { throw EInvalidOperation("Конструктор упал"); };
    EXPECT_NO_THROW(form->Preview()->EditCurrentPage());
    EXPECT_EQ(PageTexts(0), after);
    designer.edit = [](TqvbReport*) { return false; };
    form->Preview()->EditCurrentPage();
    EXPECT_EQ(PageTexts(0), after);

    // The source pages open modally, not as an MDI child, and stay the
    // prepared pages' own afterwards.
    ASSERT_GT(Pages()->SourcePageCount(), 0);
    form->Preview()->ShowSourceTemplate();
    ASSERT_EQ(designer.opened.size(), static_cast<std::size_t>(Pages()->SourcePageCount()));
    EXPECT_EQ(designer.opened[0], Pages()->SourcePage(0)->Name());
    EXPECT_TRUE(designer.modal);
    EXPECT_FALSE(designer.mdiChild);
    EXPECT_EQ(Pages()->SourcePage(0)->Parent(), nullptr);

    // With nothing prepared the designer opens all the same, on an empty report.
    form->Preview()->ClearPreview();
    ASSERT_EQ(Pages()->SourcePageCount(), 0);
    form->Preview()->ShowSourceTemplate();
    EXPECT_EQ(designer.opens, 2);
    EXPECT_EQ(designer.lastPageCount, 0);
    Close(form);
}

namespace {
// A text whose instances are counted; armed, a copy of it fails at the end
// of its reading.
class TCountedMemo : public TqvbMemoView {
    XMLT_CLASS(TCountedMemo, TqvbMemoView)
    explicit TCountedMemo(TComponent* owner) : TqvbMemoView(owner) { ++live; }
    ~TCountedMemo() override { --live; }
    void Loaded() override
    {
        TqvbMemoView::Loaded();
        if (failWhenRead)
            throw EReadError("Копия не читается");
    }
    static inline int live = 0;
    static inline bool failWhenRead = false;
};
} // namespace

// A page whose copy for the designer cannot be made leaves nothing behind:
// the half-made copy goes with what it had read.
TEST_F(Preview, FailedCopyOfTheShownPageIsFreed)
{
    Build(3);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    RegisterClasses({TCountedMemo::StaticClass()});
    TqvbReportPage* shown = Pages()->LoadPage(0);
    ASSERT_NE(shown, nullptr);
    auto* counted = New<TCountedMemo>(shown);
    counted->SetName("Counted1");
    ASSERT_EQ(counted->Parent(), shown);
    ASSERT_EQ(TCountedMemo::live, 1);
    TCountedMemo::failWhenRead = true;
    TScopeExit disarm([] { TCountedMemo::failWhenRead = false; });
    EXPECT_NO_THROW(form->Preview()->EditCurrentPage());
    EXPECT_EQ(TCountedMemo::live, 1) << "the copy was left alive";
    counted->Free();
    Close(form);
}

TEST(ReportDesigner, WithoutADesignerNothingOpens)
{
    TqvbReport report(nullptr);
    report.OpenDesigner(true, false);
    EXPECT_FALSE(report.OpenDesignerForPage());
}

// The window's words: captions and hints of the built-in text table, the
// right-click menu's collapse and expand items among them.
TEST_F(Preview, CaptionsAndHintsAreTheTablesWords)
{
    Build(3);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    struct Case {
        TControl* control;
        const char* caption;
        const char* hint;
    } cases[] = {
        {form->PrintB, "Печать", "Печать"},
        {form->FindB, "Найти", "Найти"},
        {form->PageSettingsB, "Поля", "Свойства страницы"},
        {form->DesignerB, "Правка", "Редактировать страницу"},
        {form->FirstB, "Первая", "На первую страницу"},
        {form->LastB, "Последняя", "На последнюю страницу"},
        {form->ZoomPlusB, "Увеличить", "Увеличить"},
        {form->ZoomMinusB, "Уменьшить", "Уменьшить"},
        {form->OutlineB, "Дерево", "Дерево отчета"},
        {form->FullScreenBtn, nullptr, "Во весь экран"},
        {form->PageE, nullptr, "Номер страницы"},
        {form->PdfB, nullptr, "Сохранить в PDF"},
        {form->EmailB, nullptr, "Отослать по E-mail"},
    };
    for (const Case& c : cases) {
        if (c.caption) {
            EXPECT_EQ(c.control->Caption(), c.caption) << c.control->Name();
        }
        EXPECT_EQ(c.control->Hint(), c.hint) << c.control->Name();
    }
    EXPECT_EQ(form->CollapseMI->Caption(), "Свернуть все");
    EXPECT_EQ(form->ExpandMI->Caption(), "Раскрыть все");
    Close(form);
}

namespace {
BOOL CALLBACK FindOpenMenu(HWND wnd, LPARAM found)
{
    char name[16] = {};
    GetClassNameA(wnd, name, sizeof name);
    if (String(name) == "#32768" && IsWindowVisible(wnd)) {
        *reinterpret_cast<HWND*>(found) = wnd;
        return FALSE;
    }
    return TRUE;
}

// The red, green and blue pixels of a window's picture that are not grey:
// a menu of text alone has none.
int ColouredPixels(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC source = GetWindowDC(wnd);
    HDC dc = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, source, 0, 0, SRCCOPY);
    int coloured = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            const int rr = GetRValue(c), gg = GetGValue(c), bb = GetBValue(c);
            coloured += std::max({rr, gg, bb}) - std::min({rr, gg, bb}) > 40;
        }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(wnd, source);
    return coloured;
}
} // namespace

// The right-click menu shows the tool bar's pictures, the collapse and
// expand items theirs; the options applied again with fewer buttons leave
// no button holding an item of the menu made before.
TEST_F(Preview, RightMenuPicturesAndMirroringAgain)
{
    BuildDrillDownGroups();
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->RightMenu->Images(), nullptr);
    EXPECT_EQ(form->RightMenu->Images()->Count(), GetResourceStore()->GetPreviewButtonImages()->Count());
    for (TMenuItem* item : {form->CollapseMI, form->ExpandMI})
        EXPECT_TRUE(item->Visible() && item->HasPicture()) << item->Caption();
    EXPECT_EQ(form->CollapseMI->ImageIndex(), 13);
    EXPECT_EQ(form->ExpandMI->ImageIndex(), 14);
    auto* find = reinterpret_cast<TMenuItem*>(form->FindB->Tag());
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->HasPicture());
    EXPECT_EQ(find->ImageIndex(), form->FindB->ImageIndex());

    // open, the menu shows coloured pictures beside its words
    int coloured = -1;
    // Read once the menu window is up and has drawn its items.
    driver::Until([&] {
        HWND menu = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindOpenMenu, reinterpret_cast<LPARAM>(&menu));
        if (!menu || !IsWindowVisible(menu))
            return false;
        {
            UpdateWindow(menu);
            coloured = ColouredPixels(menu);
            if (const char* dir = std::getenv("XMLT_PICTURE_DIR")) {
                RECT f{}, m{};
                GetWindowRect(form->Handle(), &f);
                GetWindowRect(menu, &m);
                const int right = std::max(f.right, m.right), bottom = std::max(f.bottom, m.bottom);
                const String said =
                    RunHostTool("import", Format("-window root -crop %dx%d+%d+%d ", static_cast<int>(right - f.left),
                                                 static_cast<int>(bottom - f.top), static_cast<int>(f.left),
                                                 static_cast<int>(f.top)) +
                                              String(dir) + "/preview_right_menu.png");
                EXPECT_EQ(said, "") << "the picture of the open menu";
            }
        }
        EndMenu();
        return true;
    });
    RECT f{};
    GetWindowRect(form->Handle(), &f);
    form->RightMenu->Popup(f.left + 120, f.top + 120);
    EXPECT_GT(coloured, 200) << "no pictures in the open menu";

    report->PreviewOptions()->Buttons = report->PreviewOptions()->Buttons - TqvbPreviewButtons{pbFind};
    form->ApplyPreviewOptions();
    EXPECT_EQ(form->FindB->Tag(), 0);
    form->RefreshCommandStates(); // writes through every button's item
    auto* print = reinterpret_cast<TMenuItem*>(form->PrintB->Tag());
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->Parent(), form->RightMenu->Items());
    Close(form);
}

TEST_F(Preview, RegisteredFiltersFillTheExportMenu)
{
    Build(5);
    RecordingFilter filter;
    TqvbExportFilterItem* item = static_cast<TqvbExportFilterItem*>(GetExportFilterRegistry()->Add());
    item->Filter = &filter;
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ExportB->Visible());
    ASSERT_EQ(form->ExportPopup->Items()->Count(), 1);
    EXPECT_EQ(form->ExportPopup->Items()->Items(0)->Caption(), filter.ClassName() + "...");
    form->ExportPopup->Items()->Items(0)->Click();
    EXPECT_EQ(filter.Count("_pagebackground"), form->Preview()->PageTotal());
    // The right-click menu offers the same filters under the export item,
    // which carries the button's picture.
    auto* mirrored = reinterpret_cast<TMenuItem*>(form->ExportB->Tag());
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->Parent(), form->RightMenu->Items());
    EXPECT_EQ(mirrored->ImageIndex(), form->ExportB->ImageIndex());
    ASSERT_EQ(mirrored->Count(), 1);
    EXPECT_EQ(mirrored->Items(0)->Caption(), filter.ClassName() + "...");
    filter.log.clear();
    mirrored->Items(0)->Click();
    EXPECT_EQ(filter.Count("_pagebackground"), form->Preview()->PageTotal());
    Close(form);
    item->Free();

    TqvbPreviewForm* plain = Open();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->ExportB->Visible());
    Close(plain);
}

namespace {
// A text export as a host registers it: a dot-matrix report is exported
// through the dot-matrix filter in its place.
class TqvbTextExport : public RecordingFilter {
    XMLT_CLASS(TqvbTextExport, RecordingFilter)
    explicit TqvbTextExport(TComponent* = nullptr) {}
};
} // namespace

// The dot-matrix filter is no choice of the export menu (alone, it leaves
// the export button hidden); an export starts from the page shown.
TEST_F(Preview, DotMatrixFilterStandsInForTheTextExportOfDotMatrixReports)
{
    Build(60);
    RecordingFilter dotMatrix;
    TqvbTextExport text;
    TScopeExit unregister([] {
        SetDotMatrixExportFilter(nullptr);
        GetExportFilterRegistry()->Clear();
    });
    static_cast<TqvbExportFilterItem*>(GetExportFilterRegistry()->Add())->Filter = &dotMatrix;
    SetDotMatrixExportFilter(&dotMatrix);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->ExportB->Visible());
    EXPECT_EQ(form->ExportPopup->Items()->Count(), 0);
    Close(form);

    static_cast<TqvbExportFilterItem*>(GetExportFilterRegistry()->Add())->Filter = &text;
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ExportB->Visible());
    ASSERT_EQ(form->ExportPopup->Items()->Count(), 1);
    TMenuItem* item = form->ExportPopup->Items()->Items(0);
    EXPECT_EQ(item->Caption(), "TqvbTextExport...");
    EXPECT_EQ(item->Tag(), 1);
    const int total = form->Preview()->PageTotal();
    ASSERT_GE(total, 3);
    form->Preview()->GoToPage(2);
    for (bool dotMatrixReport : {false, true}) {
        report->DotMatrixReport = dotMatrixReport;
        dotMatrix.log.clear();
        text.log.clear();
        Pages()->ShownPageNumber = 0;
        item->Click();
        EXPECT_EQ(Pages()->ShownPageNumber, 2) << dotMatrixReport;
        EXPECT_EQ(dotMatrix.Count("_pagebackground"), dotMatrixReport ? total : 0) << dotMatrixReport;
        EXPECT_EQ(text.Count("_pagebackground"), dotMatrixReport ? 0 : total) << dotMatrixReport;
    }
    report->DotMatrixReport = false;
    Close(form);
}

TEST_F(Preview, OldStyleProgressPreparesFirstUnderTheProgressWindow)
{
    Build(30);
    report->OldStyleProgress = true;
    std::vector<String> messages;
    struct Watcher : TObject {
        std::function<void()> onPage;
        void Progress(TqvbReport*, TqvbProgressType, int) { onPage(); }
    } watcher;
    bool previewDuringRun = false;
    watcher.onPage = [&] {
        // The window shows the previous page's text until this notification
        // is through; it is read at the next one.
        if (auto* progress = FindForm<TqvbProgress>())
            messages.push_back(progress->MessageText());
        previewDuringRun = previewDuringRun || report->PreviewForm() != nullptr;
    };
    report->OnProgress = TqvbProgressEvent(&watcher, &Watcher::Progress);
    report->PreviewOptions()->Modal = false;
    report->PreviewOptions()->Maximized = false;
    report->ShowReport(true);
    report->OnProgress = {};
    auto* form = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(previewDuringRun);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Готовится страница 1");
    EXPECT_EQ(FindForm<TqvbProgress>(), nullptr) << "the progress window outlived the run";
    // The pages were there before the window opened.
    EXPECT_EQ(form->Preview()->PageTotal(), Pages()->GetPageCount());
    EXPECT_EQ(form->StatusBar->PanelText(0), "Страница 1 из " + IntToStr(Pages()->GetPageCount()));
    Close(form);
}

namespace {
// Drives the page settings dialog: a new paper height (centimetres), for
// every page or the current one only, and OK.
void SetPaperHeightInDialog(const char* height, bool allPages)
{
    driver::Until([height, allPages] {
        auto* dialog = FindForm<TqvbPageSettingsForm>();
        if (!dialog)
            return false;
        dialog->HeightE->SetText(height);
        (allPages ? dialog->ApplyToAllRB : dialog->ApplyToCurRB)->SetChecked(true);
        dialog->SetModalResult(mrOk);
        return true;
    });
}
} // namespace

TEST_F(Preview, PageSettingsForTheCurrentPageOrForAllPages)
{
    Build(30);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    int total = p->PageTotal();
    int w0, h0;
    Pages()->GetPageExtent(1, w0, h0);

    // The current page only: that page is replaced, the report stays.
    p->GoToPage(2);
    SetPaperHeightInDialog("9", false);
    form->PageSettingsBClick(nullptr);
    int w, h;
    Pages()->GetPageExtent(1, w, h);
    EXPECT_EQ(h, static_cast<int>(std::lround(90 * qvbMillimetre)));
    EXPECT_EQ(p->PageTotal(), total);
    EXPECT_DOUBLE_EQ(page->PaperHeight(), 60);
    EXPECT_EQ(p->MainView->PageLayout.Item(1).BoxHeight, h);

    // Every page: the report pages change and the report is prepared again.
    SetPaperHeightInDialog("12", true);
    form->PageSettingsBClick(nullptr);
    EXPECT_DOUBLE_EQ(page->PaperHeight(), 120);
    EXPECT_LT(p->PageTotal(), total);
    EXPECT_EQ(p->CurrentPage, 1);
    Pages()->GetPageExtent(0, w, h);
    EXPECT_EQ(h, static_cast<int>(std::lround(120 * qvbMillimetre)));
    EXPECT_EQ(p->MainView->PageLayout.Count(), p->PageTotal());
    Close(form);
}

TEST_F(Preview, SavedPagesOpenAgainAndADamagedFileLeavesThePreview)
{
    Build(30);
    master->SetOutlineText("Rows.\"N\"");
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    int total = p->PageTotal();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    String name = String(temp) + "xmlt_preview_test.qp3";
    p->SavePreparedFile(name);
    ASSERT_TRUE(FileExists(name));

    p->ClearPreview();
    ASSERT_EQ(p->PageTotal(), 0);
    p->GoToPage(1);
    p->OpenPreparedFile(name);
    EXPECT_EQ(p->PageTotal(), total);
    EXPECT_EQ(p->CurrentPage, 1);
    EXPECT_EQ(p->OutlineTree->Count(), 30) << "the outline comes with the file";

    String damaged = String(temp) + "xmlt_preview_damaged.qp3";
    {
        TFileStream f(damaged, fmCreate);
        const char junk[] = "<?xml version=\"1.0\"?><preparedreport><previewpages><page0";
        f.WriteBuffer(junk, sizeof(junk) - 1);
    }
    p->GoToPage(2);
    EXPECT_THROW(p->OpenPreparedFile(damaged), Exception);
    EXPECT_EQ(p->PageTotal(), total) << "the shown pages stay";
    EXPECT_EQ(p->CurrentPage, 1);
    EXPECT_FALSE(p->PaintingSuspended);
    DeleteFileA(name.c_str());
    DeleteFileA(damaged.c_str());
    Close(form);
}

// The print button prints the shown report on the PDF queue the test road
// starts.
TEST_F(Preview, PrintButtonPrintsTheShownPages)
{
    const char* dir = std::getenv("XMLT_PDF_DIR");
    ASSERT_TRUE(dir && *dir) << "XMLT_PDF_DIR is not set: run the tests through tools/test.sh, which starts CUPS";
    TqvbPrinters* printers = GetPrinterList();
    ASSERT_TRUE(printers->HasPhysicalPrinters());
    int pdf = printers->IndexOf("pdf");
    ASSERT_GE(pdf, 0) << printers->Printers()->CommaText();
    printers->SetPrinterIndex(pdf);
    Build(30);
    report->PrintOptions()->ShowDialog = false;
    String tag = Format("XMLT_preview_%u", static_cast<unsigned>(GetTickCount()));
    report->ReportOptions()->Name = StringReplace(tag, "_", " ", rfReplaceAll);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    int total = form->Preview()->PageTotal();
    form->Preview()->GoToPage(2);
    form->PrintBClick(nullptr);
    EXPECT_EQ(Pages()->ShownPageNumber, 2);
    EXPECT_TRUE(form->Enabled());
    Close(form);
    String file = WaitForPdf(dir, tag, 60000);
    ASSERT_FALSE(file.empty()) << "no PDF for " << tag;
    String info = RunHostTool("pdfinfo", file);
    std::size_t at = info.find("Pages:");
    ASSERT_NE(at, String::npos) << info;
    EXPECT_EQ(Trim(info.substr(at + 6, info.find('\n', at) - at - 6)), IntToStr(total)) << info;
    String text = Utf8ToAnsi(RunHostTool("pdftotext", "-layout " + file + " -"));
    EXPECT_NE(text.find("строка 1"), String::npos);
    EXPECT_NE(text.find("строка 30"), String::npos);
}

// A click on a drill-down group header opens the group and prepares the
// report again; the window's menu opens and closes all groups.
TEST_F(Preview, DrillDownHeadersOpenOnAClick)
{
    auto* header = BuildDrillDownGroups();
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ExpandMI->Visible());
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Группа 0", "Группа 1"}));

    TqvbReportPage* first = Pages()->LoadPage(0);
    int x = static_cast<int>(first->LeftMargin * qvbMillimetre) + 5;
    int y = static_cast<int>(first->TopMargin * qvbMillimetre) + 5;
    TCursor cursor = crDefault;
    Pages()->HitTestObject(0, x, y, mbLeft, TShiftState(), 1, 0, 0, false, cursor, false);
    EXPECT_EQ(cursor, crHandPoint);
    Pages()->HitTestObject(0, x, y, mbLeft, TShiftState(), 1, 0, 0, true, cursor, false);
    EXPECT_EQ(report->ExpandedGroupKeys()->Text(), "GroupHeader1.1\r\n");
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Группа 0", "1", "2", "3", "Группа 1"}));
    Pages()->HitTestObject(0, x, y, mbLeft, TShiftState(), 1, 0, 0, true, cursor, false);
    EXPECT_EQ(report->ExpandedGroupKeys()->Count(), 0);
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Группа 0", "Группа 1"}));

    form->ExpandAllClick(nullptr);
    EXPECT_TRUE(header->ExpandDrillDown);
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Группа 0", "1", "2", "3", "Группа 1", "4", "5", "6"}));
    form->CollapseAllClick(nullptr);
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Группа 0", "Группа 1"}));
    Close(form);
}

// The window's keys: F11 switches full screen on and off, a double click on
// the pages leaves it, Esc closes the window once the report is prepared.
TEST_F(Preview, FullScreenAndEscape)
{
    Build(12);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TWindowState before = form->WindowState();
    auto press = [&](Word key) {
        Word k = key;
        form->OnKeyDown(form, k, TShiftState());
    };
    press(VK_F11);
    EXPECT_TRUE(form->InFullScreen);
    EXPECT_FALSE(form->ToolBar->Visible());
    EXPECT_FALSE(form->StatusBar->Visible());
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_EQ(form->WindowState(), wsMaximized);
    form->Preview()->OnDblClick(form->Preview()->MainView);
    EXPECT_FALSE(form->InFullScreen);
    EXPECT_TRUE(form->ToolBar->Visible());
    EXPECT_EQ(form->BorderStyle(), bsSizeable);
    EXPECT_EQ(form->WindowState(), before);
    press(VK_ESCAPE);
    PumpUntil([&] { return report->PreviewForm() == nullptr; });
    EXPECT_EQ(report->PreviewForm(), nullptr) << "Esc closed the window";
}

namespace {
// The colour of a client pixel of a window as the screen shows it.
struct WindowPixels {
    HWND wnd;
    HDC dc;
    explicit WindowPixels(TWinControl* control) : wnd(control->Handle())
    {
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        dc = GetDC(wnd);
    }
    ~WindowPixels() { ReleaseDC(wnd, dc); }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};
} // namespace

// The view paints gray around white pages and inverts the found text.
TEST_F(Preview, PagesOnTheBackgroundAndTheFoundTextInverted)
{
    Build(30);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    TqvbPreviewWorkspace* view = p->MainView;
    TRect box = view->BoxRect(0);
    box.Left -= view->ScrollOffset.X;
    box.Right -= view->ScrollOffset.X;
    box.Top -= view->ScrollOffset.Y;
    box.Bottom -= view->ScrollOffset.Y;
    {
        WindowPixels pixels(view);
        EXPECT_EQ(pixels.At(box.Left / 2, box.Top + 20), RGB(0x80, 0x80, 0x80)) << "left of the page";
        EXPECT_EQ(pixels.At(box.Right - 3, box.Top + 3), RGB(255, 255, 255)) << "the page's corner";
    }
    TqvbSearchState& s = PreviewSearchState();
    driver::Until([] {
        auto* dialog = FindForm<TqvbSearchDialog>();
        if (!dialog)
            return false;
        dialog->TextE->SetText("строка 1");
        dialog->TopCB->SetChecked(true);
        dialog->SetModalResult(mrOk);
        return true;
    });
    p->FindWithDialog();
    ASSERT_TRUE(s.SearchFound);
    ASSERT_EQ(view->SearchPage, 0);
    box = view->BoxRect(0);
    int left = box.Left - view->ScrollOffset.X + s.FoundBounds.Left;
    int top = box.Top - view->ScrollOffset.Y + s.FoundBounds.Top;
    int dark = 0, total = 0;
    WindowPixels pixels(view);
    for (int y = top + 1; y < top + s.FoundBounds.Height() - 1; ++y)
        for (int x = left + 1; x < left + s.FoundBounds.Width() - 1; ++x, ++total)
            if (GetRValue(pixels.At(x, y)) < 128)
                ++dark;
    ASSERT_GT(total, 0);
    EXPECT_GT(dark * 2, total) << "the match is shown inverted: mostly dark";
    Close(form);
}

// A report freed while its modeless preview stays open leaves an empty
// window behind, not one that reads freed pages.
TEST_F(Preview, WindowOutlivesItsReport)
{
    Build(12);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    report->Free();
    report = New<TqvbReport>(nullptr); // for the fixture to free
    TqvbPreview* p = form->Preview();
    EXPECT_EQ(p->Report, nullptr);
    EXPECT_EQ(p->MainView->PreparedPages(), nullptr);
    EXPECT_EQ(p->PageTotal(), 0);
    p->MainView->Repaint();
    p->GoToNextPage();
    form->RefreshCommandStates();
    EXPECT_FALSE(form->PrintB->Enabled());
    form->Close();
    Application->ProcessMessages();
}

// A preview control placed on a form of the host's: ShowReport prepares
// into it on the timer tick, without a preview window.
TEST_F(Preview, ReportShowsInAPreviewControlOfTheHost)
{
    ASSERT_EQ(GetClass("TqvbPreview"), TqvbPreview::StaticClass()) << "form texts can place the control";
    Build(30);
    TForm* host = New<TForm>(nullptr);
    host->SetBounds(0, 0, 600, 400);
    auto* control = New<TqvbPreview>(host);
    control->SetAlign(alClient);
    control->SetBackColor(clSilver);
    control->SetParent(host);
    host->Show();
    report->SetPreview(control);
    EXPECT_EQ(control->Report, report);
    report->ShowReport(true);
    EXPECT_EQ(report->PreviewForm(), nullptr);
    PumpUntil([&] { return control->PageTotal() > 0 && !control->Generating; });
    EXPECT_EQ(control->PageTotal(), Pages()->GetPageCount());
    EXPECT_EQ(control->MainView->PageLayout.Count(), control->PageTotal());
    EXPECT_EQ(control->MainView->BackColor, clSilver);
    EXPECT_EQ(control->CurrentPage, 1);
    EXPECT_NE(GetWindowLongPtrA(control->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0) << "a sunken edge of its own";
    // A form text sets the border and the page event.
    for (const char* name : {"BorderStyle", "OnPageChanged", "OnClick", "OnDblClick"})
        EXPECT_NE(GetPropInfo(TqvbPreview::StaticClass(), name), nullptr) << name;
    struct Case {
        TBorderStyle style;
        bool ctl3D;
        LONG_PTR edge, line;
    } cases[] = {{TBorderStyle::bsSingle, false, 0, WS_BORDER}, {TBorderStyle::bsNone, true, 0, 0},
                 {TBorderStyle::bsSingle, true, WS_EX_CLIENTEDGE, 0}};
    for (const Case& c : cases) {
        control->SetBorderStyle(c.style);
        control->SetCtl3D(c.ctl3D);
        EXPECT_EQ(GetWindowLongPtrA(control->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, c.edge) << c.ctl3D;
        EXPECT_EQ(GetWindowLongPtrA(control->Handle(), GWL_STYLE) & WS_BORDER, c.line) << c.ctl3D;
    }
    // Bevels and the border band take their room from the pages' area, on
    // the edges asked for; a bevel cut of none takes no room.
    control->SetBorderStyle(TBorderStyle::bsNone);
    const int plainWidth = control->ClientWidth(), plainHeight = control->ClientHeight();
    struct Frame {
        TBevelKind kind;
        TBevelCut inner, outer;
        TBevelEdges edges;
        int border, narrower, lower;
    } frames[] = {{bkFlat, bvRaised, bvLowered, TBevelEdges{beLeft, beTop, beRight, beBottom}, 3, 10, 10},
                  {bkTile, bvNone, bvRaised, TBevelEdges{beLeft}, 0, 1, 0},
                  {bkNone, bvRaised, bvLowered, TBevelEdges{beLeft, beTop}, 2, 4, 4}};
    for (const Frame& f : frames) {
        control->SetBevelKind(f.kind);
        control->SetBevelInner(f.inner);
        control->SetBevelOuter(f.outer);
        control->SetBevelEdges(f.edges);
        control->SetBorderWidth(f.border);
        EXPECT_EQ(plainWidth - control->ClientWidth(), f.narrower) << f.kind;
        EXPECT_EQ(plainHeight - control->ClientHeight(), f.lower) << f.kind;
    }
    for (const char* name : {"BevelKind", "BevelInner", "BevelOuter", "BevelEdges", "BorderWidth"})
        EXPECT_NE(GetPropInfo(TqvbPreview::StaticClass(), name), nullptr) << name;
    host->Free();
    EXPECT_EQ(report->Preview(), nullptr) << "the report lets go of a freed control";
}

// The page view's keys scroll by lines and screens; the wheel by 20 pixels.
TEST_F(Preview, KeysAndWheelScrollTheView)
{
    Build(60);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    TqvbPreviewWorkspace* view = p->MainView;
    p->SetZoom(3); // wider than the view: both directions scroll
    view->SetVertPos(1000);
    view->SetHorzPos(100);
    struct Case {
        const char* what;
        std::function<void()> act;
        int dx, dy;
    } cases[] = {
        {"Down", [&] { p->HandleKey(VK_DOWN, TShiftState()); }, 0, 8},
        {"Up", [&] { p->HandleKey(VK_UP, TShiftState()); }, 0, -8},
        {"Right", [&] { p->HandleKey(VK_RIGHT, TShiftState()); }, 8, 0},
        {"Left", [&] { p->HandleKey(VK_LEFT, TShiftState()); }, -8, 0},
        {"Page Down", [&] { p->HandleKey(VK_NEXT, TShiftState()); }, 0, 300},
        {"Page Up", [&] { p->HandleKey(VK_PRIOR, TShiftState()); }, 0, -300},
        {"wheel down", [&] { p->WheelScroll(-120, false, false); }, 0, 20},
        {"wheel up", [&] { p->WheelScroll(120, false, false); }, 0, -20},
        {"wheel sideways", [&] { p->WheelScroll(-120, true, false); }, 20, 0},
        {"wheel without a turn", [&] { p->WheelScroll(0, false, false); }, 0, 0},
    };
    for (const Case& c : cases) {
        int x = view->HorzPos(), y = view->VertPos();
        c.act();
        EXPECT_EQ(view->HorzPos() - x, c.dx) << c.what;
        EXPECT_EQ(view->VertPos() - y, c.dy) << c.what;
    }
    // Positions stop at the ends of the content.
    view->SetVertPos(-50);
    EXPECT_EQ(view->VertPos(), 0);
    view->SetVertPos(1 << 20);
    EXPECT_EQ(view->VertPos(), view->VertExtent() - view->VertViewSize());
    Close(form);
}

// Keys typed on a page view, through the message loop as the keyboard
// brings them, reach the preview's keys (the view holds the focus; the
// preview, a container, never does); the window's own keys come first.
TEST_F(Preview, KeysTypedOnAPageViewReachThePreview)
{
    Build(60);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbPreview* p = form->Preview();
    p->SetThumbnailVisible(true);
    p->SetZoom(3); // pages taller than a screen's step: scrolling keeps the page
    ASSERT_GT(p->PageTotal(), 3);
    SetForegroundWindow(form->Handle());
    const auto type = [&](TqvbPreviewWorkspace* on, WPARAM key, bool ctrl) {
        on->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return on->Focused(); }));
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        SetKeyboardState(keys);
        PostMessageA(on->Handle(), WM_KEYDOWN, key, 1);
        Application->ProcessMessages();
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    };
    const struct {
        const char* what;
        bool onStrip;
        WPARAM key;
        bool ctrl;
        int page; // 0: the page stays
        int dy;
    } cases[] = {
        {"End", false, VK_END, false, -1, 0},
        {"Home", false, VK_HOME, false, 1, 0},
        {"Ctrl+PgDn", false, VK_NEXT, true, 2, 0},
        {"Ctrl+PgUp", false, VK_PRIOR, true, 1, 0},
        {"Down", false, VK_DOWN, false, 0, 8},
        {"PgDn", false, VK_NEXT, false, 0, 300},
        {"Up", false, VK_UP, false, 0, -8},
        {"a letter is no key of the preview", false, 'A', false, 0, 0},
        {"End on the thumbnails", true, VK_END, false, -1, 0},
        {"Home on the thumbnails", true, VK_HOME, false, 1, 0},
    };
    for (const auto& c : cases) {
        const int page = p->CurrentPage, y = p->MainView->VertPos();
        type(c.onStrip ? p->ThumbnailStrip : p->MainView, c.key, c.ctrl);
        EXPECT_EQ(c.page == 0 ? page : c.page < 0 ? p->PageTotal() : c.page, p->CurrentPage) << c.what;
        if (c.page == 0) {
            EXPECT_EQ(c.dy, p->MainView->VertPos() - y) << c.what;
        }
    }
    // Esc is the window's: it closes the preview before the view hears it.
    type(p->MainView, VK_ESCAPE, false);
    EXPECT_TRUE(PumpUntil([&] { return report->PreviewForm() == nullptr; })) << "Esc closed the window";
}

// The zoom box shows each percentage whole: its edit line, left of the
// arrow button, is as wide as the text in the box's font and its margins,
// and the tool bar panel holds the whole box.
TEST_F(Preview, ZoomBoxShowsItsWholeText)
{
    Build(3);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbComboBox* box = form->ZoomCB;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info));
    ASSERT_NE(info.hwndItem, nullptr);
    RECT edit;
    GetWindowRect(info.hwndItem, &edit);
    MapWindowPoints(nullptr, box->Handle(), reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_LE(edit.right, box->Width() - box->ArrowWidth - 4);
    EXPECT_GE(edit.left, 3);
    auto margins = static_cast<DWORD>(SendMessageA(info.hwndItem, EM_GETMARGINS, 0, 0));
    int room = (edit.right - edit.left) - LOWORD(margins) - HIWORD(margins);
    HDC dc = GetDC(info.hwndItem);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(info.hwndItem, WM_GETFONT, 0, 0)));
    for (int i = 0; i < 6; ++i) {
        String text = box->Items()->Strings(i);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        EXPECT_LT(size.cx, room) << text;
    }
    SelectObject(dc, old);
    ReleaseDC(info.hwndItem, dc);
    EXPECT_GE(box->Width(), 49);
    EXPECT_LE(box->Left() + box->Width(), form->Sep3->Width());
    Close(form);
}

namespace {
// Sees the messages the status bar's own procedure gets.
struct MessageLog {
    TWndMethod next;
    std::vector<Cardinal> seen;
    void Proc(TMessage& message)
    {
        seen.push_back(message.Msg);
        next(message);
    }
};
} // namespace

// A change of the system colours goes to the status bar's class procedure
// only; everything else still reaches the bar's own handling.
TEST_F(Preview, StatusBarTakesColourChangesStraightToItsClass)
{
    Build(3);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    MessageLog log;
    log.next = form->StatusBarPrevProc;
    form->StatusBarPrevProc = TWndMethod(&log, &MessageLog::Proc);
    HWND bar = form->StatusBar->Handle();
    EXPECT_EQ(SendMessageA(bar, WM_SYSCOLORCHANGE, 0, 0), 0);
    form->SetStatusText("готово", false);
    form->StatusBar->Perform(WM_SIZE, 0, 0);
    EXPECT_EQ(std::count(log.seen.begin(), log.seen.end(), Cardinal(WM_SYSCOLORCHANGE)), 0);
    EXPECT_NE(std::count(log.seen.begin(), log.seen.end(), Cardinal(WM_SIZE)), 0);
    EXPECT_EQ(form->StatusBar->PanelText(1), "готово");
    form->StatusBarPrevProc = log.next;
    Close(form);
}

// With right-to-left alignment the preview window mirrors its controls, and
// a preview control in a host's form mirrors its own: the side panel goes
// to the right edge.
TEST_F(Preview, RightToLeftAlignmentMirrorsTheControls)
{
    Build(30);
    report->PreviewOptions()->OutlineVisible = true;
    ASSERT_TRUE(Prepare());

    auto* form = New<TqvbPreviewForm>(nullptr);
    form->SetBiDiMode(bdRightToLeft);
    form->Preview()->Report = report;
    form->Preview()->PreparedPages = Pages();
    form->ApplyPreviewOptions();
    form->Show();
    EXPECT_EQ(form->ZoomCB->Left(), form->Sep3->Width() - 4 - form->ZoomCB->Width());
    EXPECT_EQ(form->PageE->Left(), form->Sep4->Width() - 4 - form->PageE->Width());
    TqvbPreview* p = form->Preview();
    EXPECT_EQ(p->OutlineTree->Align(), alRight);
    EXPECT_EQ(p->OutlineTree->Left() + p->OutlineTree->Width(), p->ClientWidth());
    EXPECT_EQ(p->MainView->Left(), 0);
    form->Free();

    TForm* host = New<TForm>(nullptr);
    host->SetBounds(0, 0, 600, 400);
    host->SetBiDiMode(bdRightToLeft);
    auto* control = New<TqvbPreview>(host);
    control->SetAlign(alClient);
    control->SetParent(host);
    host->Show();
    control->Report = report;
    control->PreparedPages = Pages();
    control->AttachPages();
    EXPECT_EQ(control->OutlineTree->Align(), alRight);
    EXPECT_TRUE(control->OutlineTree->Visible());
    EXPECT_EQ(control->OutlineTree->Left() + control->OutlineTree->Width(), control->ClientWidth());
    EXPECT_EQ(control->SideSplitter->Left() + control->SideSplitter->Width(), control->OutlineTree->Left());
    control->SetThumbnailVisible(true);
    EXPECT_EQ(control->ThumbnailStrip->Left() + control->ThumbnailStrip->Width(), control->ClientWidth());
    EXPECT_EQ(control->SideSplitter->Left() + control->SideSplitter->Width(), control->ThumbnailStrip->Left());
    host->Free();
}

namespace {

// Pixels of the image that are not see-through, drawn over a colour no
// picture of the strip uses.
int PictureInk(TqvbImageList* images, int index)
{
    const TColor ground = static_cast<TColor>(0x030201);
    TBitmap cell(16, 16);
    cell.Canvas()->Brush()->SetColor(ground);
    cell.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images->Draw(cell.Canvas(), 0, 0, index);
    int ink = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ink += cell.Canvas()->Pixels(x, y) != ground;
    return ink;
}

} // namespace

// Every command button of the tool bar shows a picture of the preview
// strip; "Закрыть" shows its word.
TEST_F(Preview, EveryToolButtonShowsAPicture)
{
    Build(3);
    TqvbPreviewForm* form = Open();
    ASSERT_NE(form, nullptr);
    TqvbImageList* images = GetResourceStore()->GetPreviewButtonImages();
    int pictures = 0;
    for (int i = 0; i < form->ToolBar->ControlCount(); ++i) {
        auto* button = dynamic_cast<TToolButton*>(form->ToolBar->Controls(i));
        if (!button || button->Style() == tbsSeparator)
            continue;
        SCOPED_TRACE(button->Name());
        ASSERT_GE(button->ImageIndex(), 0);
        ASSERT_LT(button->ImageIndex(), images->Count());
        EXPECT_GT(PictureInk(images, button->ImageIndex()), 40) << "image " << button->ImageIndex();
        ++pictures;
    }
    EXPECT_GE(pictures, 16);
    // The speed button at the bar's end shows its word.
    EXPECT_EQ(form->CancelB->Parent(), form->ToolBar);
    EXPECT_EQ(form->CancelB->Caption(), "Закрыть");
    EXPECT_EQ(form->CancelB->Width(), 68);
    Close(form);
}
