/*
 * Drives the print, page settings, search and prepared-file dialogs as a user would, then checks
 * what they show and what they write into the report, page and printer choices. A modal call
 * blocks its caller, so WithSteps queues lambdas in the shared list, starts a thread timer and
 * runs the action; the dialog's own message loop then fires RunStep, which takes the queue from
 * the front. A step must therefore close the window it drives, or the action does not return. The
 * drawing tests instead paint controls into memory pictures and compare them with expected
 * pictures pixel by pixel.
 */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include "EngineFixture.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Filer.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbPreviewPageSettings.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/engine/qvbPrintDialog.h"
#include "report/engine/qvbSearchDialog.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReportSettings.h"
#include "report/model/qvbRes.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Format.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbUtils.h"
#include "tests/report/model/HostTools.h"

namespace {

// The steps a test takes once a modal window runs, each on its own timer
// tick; a step that answers false is tried again on the next tick.
std::vector<std::function<bool()>> steps;
// Counts the false answers of the step now at the front; it starts again at zero when a step
// succeeds, so each step has its own allowance.
int tries = 0;

// The close is posted, not sent, so the enumeration finishes before any window handles it. TRUE
// keeps the enumeration going, which lets nested dialogs be closed as well.
BOOL CALLBACK CloseWindow(HWND window, LPARAM)
{
    if (IsWindowVisible(window))
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Called by whichever message loop is running on this thread. A step is erased after it returns,
// so a step that ran a message loop of its own would be entered again by the next tick; steps that
// might do so should post their message and return.
void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD)
{
    // With the queue used up the timer has no more work. WithSteps kills it again later, which is
    // harmless because the second call finds no timer.
    if (steps.empty()) {
        KillTimer(nullptr, id);
        return;
    }
    if (steps.front()()) {
        steps.erase(steps.begin());
        tries = 0;
    } else if (++tries > 200) {
        // a window that never came: close what is open rather than hang
        ADD_FAILURE() << "a step waited in vain; " << steps.size() << " left";
        // Emptying the queue makes the next tick stop the timer, and keeps WithSteps from
        // reporting the same failure a second time. With ticks of 50 ms, the 201st false answer
        // comes after roughly ten seconds.
        steps.clear();
        EnumThreadWindows(GetCurrentThreadId(), &CloseWindow, 0);
    }
}

// Carries the wanted text into the enumeration callback and the window found back out, through the
// one LPARAM Windows passes along.
struct FindText {
    const char* text;
    HWND found;
};

BOOL CALLBACK MatchText(HWND window, LPARAM data)
{
    auto* find = reinterpret_cast<FindText*>(data);
    // Room for 255 characters and the closing zero; a longer caption is cut here and would not
    // match.
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    if (String(text) != find->text)
        return TRUE;
    find->found = window;
    // FALSE ends the enumeration, so the first match wins when several controls share a text.
    return FALSE;
}

// A control anywhere inside window by its text (inside group boxes too).
HWND FindByText(HWND window, const String& text)
{
    // The struct borrows the characters of text, which outlives the enumeration. A null window
    // must skip the call, because EnumChildWindows with a null parent walks the top-level windows
    // instead; the answer is then null, which steps read as "not there yet".
    FindText find{text.c_str(), nullptr};
    if (window)
        EnumChildWindows(window, &MatchText, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Runs action (a ShowModal or what shows one) with the steps on a timer.
template <class F>
auto WithSteps(std::vector<std::function<bool()>> s, F action)
{
    // The queue is filled before the timer exists, so that the first tick cannot find it empty and
    // stop.
    steps = std::move(s);
    tries = 0;
    // A timer without a window gets its id from the system and its callback from message dispatch,
    // so the modal loop inside action serves it without knowing about the test.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &RunStep);
    // The result is held while the timer is stopped and the leftovers are checked. F must return a
    // value; an action returning void would not compile here.
    auto result = action();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps were not taken";
    // Steps capture locals of the test by reference, so none may stay in the global list after the
    // test has moved on.
    steps.clear();
    return result;
}

// SendMessage returns after the button has handled the click, so its effects can be checked on the
// next line.
void Click(TWinControl* control) { SendMessageA(static_cast<HWND>(control->Handle()), BM_CLICK, 0, 0); }

// The top-level window of this process with that caption, found by title.
HWND TopWindow(const char* caption) { return FindWindowA(nullptr, caption); }

// Puts the current decimal separator into an expected number: where that is a comma, "8.27"
// becomes "8,27".
String Decimal(const char* text)
{
    String s = text;
    for (char& c : s)
        if (c == '.')
            c = FormatSettings.DecimalSeparator;
    return s;
}

} // namespace

// Selects the printer named "pdf" before each test, so paper lists and names come from a known
// printer. A failed ASSERT in SetUp makes the test framework skip the test body.
struct PrintDialogFixture : EngineFixture {
    void SetUp() override
    {
        TqvbPrinters* list = GetPrinterList();
        ASSERT_TRUE(list->HasPhysicalPrinters()) << "Wine lists no printer: is the CUPS scheduler running?";
        list->SetPrinterIndex(list->IndexOf("pdf"));
    }
};

// Opening shows the options; OK writes the user's choices back.
TEST_F(PrintDialogFixture, ShowsOptionsAndWritesChoices)
{
    TqvbPrintOptions* o = report->PrintOptions();
    o->PageNumbers = "1,3,5-12";
    o->Copies = 2;
    // Page 7 is what the "current page" choice must later turn into the page number text "7".
    static_cast<TqvbPreviewPages*>(report->PreviewPages())->ShownPageNumber = 7;
    auto* d = TCustomForm::Create<TqvbPrintDialog>(Application);
    d->TargetReport = report;
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    int a4 = printer->PaperIndex(9), custom = printer->PaperIndex(qvbCustomPaper);
    ASSERT_GE(a4, 0);
    // Translates a printer paper index into an entry of the dialog's list, which has one extra
    // entry at the top and leaves out the custom paper. With A4 at 3 and custom at 0 the two
    // shifts cancel and the entry is 3; with custom at 7 just the extra entry counts and it is 4.
    int a4Entry = custom < a4 ? a4 : a4 + 1;

    TModalResult result = WithSteps(
        {[&] {
             EXPECT_EQ(d->Caption(), "Печать");
             EXPECT_EQ(d->PageNumbersRB->Caption(), "Номера:");
             EXPECT_TRUE(d->PageNumbersRB->Checked());
             EXPECT_EQ(d->PageNumbersE->Text(), "1,3,5-12");
             EXPECT_EQ(d->CopiesE->Text(), "2");
             EXPECT_EQ(d->PrintersCB->Items()->Strings(d->PrintersCB->ItemIndex()), printer->Name);
             EXPECT_EQ(d->PrintModeCB->Items()->Strings(2), "Объединять маленькие страницы");
             // the default mode has no sheet paper; another one starts on A4
             EXPECT_EQ(d->PagPageSizeCB->ItemIndex(), 0);
             EXPECT_FALSE(d->PagPageSizeCB->Enabled());
             d->PrintModeCB->SetItemIndex(pmSplit);
             // Selecting an entry from code raises no click, so the handler is called by hand each
             // time the mode changes.
             d->PrintModeCBClick(nullptr);
             EXPECT_TRUE(d->PagPageSizeCB->Enabled());
             EXPECT_EQ(d->PagPageSizeCB->ItemIndex(), a4Entry);
             EXPECT_EQ(d->PagPageSizeCB->Items()->Strings(a4Entry), printer->PaperList->Strings(a4));
             d->PrintModeCB->SetItemIndex(pmDefault);
             d->PrintModeCBClick(nullptr);
             EXPECT_EQ(d->PagPageSizeCB->ItemIndex(), 0);
             d->PrintModeCB->SetItemIndex(pmJoin);
             d->PrintModeCBClick(nullptr);
             // the user's choices
             d->CurPageRB->SetChecked(true);
             // the arrow key steps the copies through the up-down arrows
             SendMessageA(static_cast<HWND>(d->CopiesE->Handle()), WM_KEYDOWN, VK_UP, 0);
             EXPECT_EQ(d->CopiesE->Text(), "3");
             d->CollateCB->SetChecked(false);
             d->PrintPagesCB->SetItemIndex(ppEven);
             d->OrderCB->SetItemIndex(1);
             d->DuplexCB->SetItemIndex(dmVertical);
             Click(d->OkB);
             return true;
         }},
        [&] { return d->ShowModal(); });
    EXPECT_EQ(result, mrOk);
    // The old list "1,3,5-12" is replaced because the current page was chosen in its place.
    EXPECT_EQ(o->PageNumbers, "7");
    EXPECT_EQ(o->Copies, 3);
    EXPECT_FALSE(o->Collate);
    EXPECT_EQ(o->PrintPages, ppEven);
    EXPECT_TRUE(o->Reverse);
    EXPECT_EQ(o->PrintMode, pmJoin);
    // No paper was picked by hand: changing to the joining mode selected A4 by itself, and OK
    // stored its paper number.
    EXPECT_EQ(o->PrintOnSheet, 9);
    EXPECT_EQ(d->ChosenDuplexMode, dmVertical);
    EXPECT_TRUE(printer->FileName.empty());
    // The form outlives ShowModal, which is why the chosen duplex mode could still be read above;
    // it is freed after the last check.
    d->Free();
}

// Cancel, and OK with "print to file" whose file dialog is cancelled, both
// abandon the print run with the options as they were.
TEST_F(PrintDialogFixture, CancelledDialogsPrintNothing)
{
    SetRows(1, [](int) { return std::map<String, Variant>{{"N", Variant(1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "A", L"[Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    int printed = 0;
    // A TObject, as the event binds an object together with one of its methods. It counts printed
    // pages through a pointer to the test's local variable.
    struct Counter : TObject {
        int* n;
        void Page(TqvbReportPage*, int) { ++*n; }
    } counter;
    counter.n = &printed;
    report->OnPrintPage = TqvbPrintPageEvent(&counter, &Counter::Page);

    // Builds a step that presses the button whose caption has the given resource number. Until the
    // dialog and its button exist it answers false and is retried.
    auto pressInDialog = [](int captionNumber) {
        return [captionNumber] {
            HWND dialog = TopWindow("Печать");
            String caption = GetResourceTextByNumber(captionNumber);
            HWND b = FindByText(dialog, caption);
            if (!b)
                return false;
            SendMessageA(b, BM_CLICK, 0, 0);
            return true;
        };
    };
    EXPECT_FALSE(WithSteps({pressInDialog(2)}, [&] { return Pages()->Print(); }));

    // Three windows' worth of work in order: tick the file box, confirm the print dialog, cancel
    // the file dialog that follows.
    std::vector<std::function<bool()>> toFile = {
        [] {
            HWND dialog = TopWindow("Печать");
            HWND box = FindByText(dialog, GetResourceTextByNumber(210));
            if (!box)
                return false;
            SendMessageA(box, BM_CLICK, 0, 0);
            return true;
        },
        pressInDialog(1),
        [] {
            // "#32770" is the window class Windows gives its standard dialogs.
            HWND files = FindWindowA("#32770", "Print To File");
            if (!files)
                return false;
            // Posted so that the step returns, and is taken off the queue, before the dialog acts
            // on it.
            PostMessageA(files, WM_COMMAND, IDCANCEL, 0);
            return true;
        },
    };
    // Set between the two runs, so the value checked at the end must have come through the
    // confirmed print dialog and the cancelled file dialog unchanged.
    report->PrintOptions()->Copies = 4;
    EXPECT_FALSE(WithSteps(toFile, [&] { return Pages()->Print(); }));
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(report->PrintOptions()->Copies, 4);
}

namespace {
// The size of what a see-through picture shows (its pixels not of the
// see-through colour).
TPoint DrawnExtent(TImage* image)
{
    // An image with no graphic, or with one that is not a bitmap, gives a null pointer here and
    // counts as drawing nothing.
    auto* bitmap = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
    if (!bitmap)
        return Point(0, 0);
    TColor clear = bitmap->TransparentColor();
    // The bounds start inside out, so the first drawn pixel sets all four. If none is found, right
    // stays at -1 and the extent is zero.
    int left = bitmap->Width(), top = bitmap->Height(), right = -1, bottom = -1;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
            if (bitmap->Canvas()->Pixels(x, y) != clear) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Both edges are inclusive, hence the added one: columns 3 to 10 are 8 wide.
    return right < 0 ? Point(0, 0) : Point(right - left + 1, bottom - top + 1);
}
} // namespace

// Page settings in the unit the designer's settings name; a custom sheet
// turns only with the orientation; OK writes millimetres into the page.
TEST_F(PrintDialogFixture, PageSettingsUnitsAndCustomPaper)
{
    report->IniFile = "\\Software\\XMLTsavmironTests\\PageSettings";
    // A second handle on the same settings the form reads, used to change the unit between
    // showings. The cast confirms they live in the registry and not in a file.
    std::unique_ptr<TCustomIniFile> store(report->OpenSettingsStore());
    ASSERT_NE(dynamic_cast<TRegistryIniFile*>(store.get()), nullptr);
    // Unit 1 shows inches and unit 0, written later, centimetres.
    store->WriteInteger("Form.TqvbDesignerForm", "Units", 1);
    page->SetPaperSize(9);
    // Exactly one inch, so the margin box must show a plain "1" without decimals.
    page->LeftMargin = 25.4;
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();

    auto* f = TCustomForm::Create<TqvbPageSettingsForm>(Application);
    f->EditedPage = page;
    f->OwnerReport = report;
    WithSteps({[&] {
                  EXPECT_EQ(f->Caption(), "Настройки страницы");
                  EXPECT_EQ(f->UnitL1->Caption(), "in");
                  // 210 mm / 25.4 is 8.2677 and 297 mm / 25.4 is 11.693, shown with two decimals.
                  EXPECT_EQ(f->WidthE->Text(), Decimal("8.27"));
                  EXPECT_EQ(f->HeightE->Text(), Decimal("11.69"));
                  EXPECT_EQ(f->MarginLeftE->Text(), "1");
                  EXPECT_EQ(f->SizeCB->ItemIndex(), printer->PaperIndex(9));
                  // A standing sheet beside portrait, a lying one beside
                  // landscape, both drawn see-through; only the chosen one
                  // shows.
                  TPoint standing = DrawnExtent(f->PortraitImg), lying = DrawnExtent(f->LandscapeImg);
                  EXPECT_GT(standing.Y, standing.X);
                  EXPECT_GT(lying.X, lying.Y);
                  EXPECT_TRUE(f->PortraitImg->Transparent());
                  EXPECT_TRUE(f->LandscapeImg->Transparent());
                  EXPECT_TRUE(f->PortraitImg->Visible());
                  EXPECT_FALSE(f->LandscapeImg->Visible());
                  Click(f->CancelB);
                  return true;
              }},
              [&] { return f->ShowModal(); });
    // The first showing ended with Cancel, so the page must still be upright A4.
    EXPECT_DOUBLE_EQ(page->PaperWidth(), 210);
    EXPECT_EQ(page->Orientation(), poPortrait);

    // The same form object is shown again, so it has to read the unit at each showing and not once
    // at creation.
    store->WriteInteger("Form.TqvbDesignerForm", "Units", 0);
    WithSteps({[&] {
                  EXPECT_EQ(f->UnitL1->Caption(), "см");
                  f->LandscapeRB->SetChecked(true);
                  // A4 turned on its side: 297 mm is 29.70 cm with two decimals, while 210 mm is a
                  // whole 21 and shows none.
                  EXPECT_EQ(f->WidthE->Text(), Decimal("29.70"));
                  EXPECT_EQ(f->HeightE->Text(), "21");
                  EXPECT_FALSE(f->PortraitImg->Visible());
                  EXPECT_TRUE(f->LandscapeImg->Visible());
                  // typed sizes make the paper custom; the sheet turns with
                  // the orientation and with nothing else
                  f->PortraitRB->SetChecked(true);
                  // From here on a sheet that fits no named paper is typed in, upright at first,
                  // so entry 0, the custom one, must become selected.
                  f->WidthE->SetText("10");
                  f->HeightE->SetText("20");
                  EXPECT_EQ(f->SizeCB->ItemIndex(), 0);
                  // Each turn swaps the two sizes once: 10 by 20 becomes 20 by 10, then goes back.
                  // The picture shown must follow the button.
                  struct Turn {
                      TRadioButton* button;
                      const char *width, *height;
                  } turns[] = {{f->LandscapeRB, "20", "10"}, {f->PortraitRB, "10", "20"}};
                  for (const Turn& t : turns) {
                      t.button->SetChecked(true);
                      EXPECT_EQ(f->WidthE->Text(), t.width);
                      EXPECT_EQ(f->HeightE->Text(), t.height);
                      EXPECT_EQ(f->PortraitImg->Visible(), t.button == f->PortraitRB);
                      EXPECT_EQ(f->LandscapeImg->Visible(), t.button == f->LandscapeRB);
                  }
                  // Guards against a second swap: choosing the custom entry while it is already
                  // selected must leave 10 by 20 alone.
                  f->SizeCBClick(nullptr); // the custom entry chosen again
                  EXPECT_EQ(f->WidthE->Text(), "10");
                  EXPECT_EQ(f->HeightE->Text(), "20");
                  f->MarginTopE->SetText("1,5");
                  f->ApplyToAllRB->SetChecked(true);
                  Click(f->OKB);
                  return true;
              }},
              [&] { return f->ShowModal(); });
    EXPECT_TRUE(f->AppliesToAllPages());
    EXPECT_EQ(page->PaperSize(), qvbCustomPaper);
    // The boxes held centimetres and the page keeps millimetres, so 10, 20 and the margin of 1,5
    // become 100, 200 and 15.
    EXPECT_DOUBLE_EQ(page->PaperWidth(), 100);
    EXPECT_DOUBLE_EQ(page->PaperHeight(), 200);
    EXPECT_DOUBLE_EQ(page->TopMargin, 15);
    EXPECT_EQ(page->Orientation(), poPortrait);
    f->Free();
    store->EraseSection("");
}

// The save and open roads of ".qp3" files: the chosen name (with its
// extension on saving), nothing when cancelled, and no dialog left behind.
TEST(PreparedFileDialogs, ChosenNameOrNothing)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof(dir), dir);
    // Builds a step that types a name and confirms, or cancels when the name is empty. The name is
    // captured by value because the step runs later, inside the dialog's loop.
    auto answer = [](const String& name) {
        return [name] {
            HWND dialog = FindWindowA("#32770", nullptr);
            // The dialog window can be found before it is on screen; waiting until it is visible
            // gives its controls time to exist.
            if (!dialog || !IsWindowVisible(dialog))
                return false;
            if (name.empty()) {
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            SetDlgItemTextA(dialog, 0x47C, name.c_str()); // the file name box
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return true;
        };
    };
    // Taken before any dialog opens. An equal count after each case shows that the dialog
    // component was freed, on the cancelled paths too.
    int components = Application->ComponentCount();
    String target = String(dir) + "xmlt_dialog_report";
    // Clears a file left by an earlier run, so the save case starts with a name not yet in use.
    DeleteFileA((target + ".qp3").c_str());
    struct Case {
        bool save;
        String typed, chosen;
    } cases[] = {
        {true, target, target + ".qp3"},
        {true, "", ""},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        String chosen = WithSteps({answer(c.typed)}, [&] {
            return c.save ? ExecuteSavePreparedDialog() : ExecuteOpenPreparedDialog();
        });
        // Compared without regard to case, as Windows file names are.
        EXPECT_TRUE(SameText(chosen, c.chosen)) << chosen << " / " << c.chosen;
        EXPECT_EQ(Application->ComponentCount(), components) << "a dialog stayed with the application";
    }
    // an existing file is opened by the name chosen
    {
        // The inner block closes the new, empty file before the open dialog is asked for it.
        TFileStream f(target + ".qp3", fmCreate);
    }
    String opened = WithSteps({answer(target + ".qp3")}, [] { return ExecuteOpenPreparedDialog(); });
    EXPECT_TRUE(SameText(opened, target + ".qp3")) << opened;
    DeleteFileA((target + ".qp3").c_str());
}

namespace {
// A memory picture of w x h pixels on the screen's format.
struct Picture {
    int w, h;
    // Members are initialised in the order declared: dc is made from screen, so screen must stay
    // above it.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp;
    HGDIOBJ old;
    Picture(int width, int height, COLORREF fill) : w(width), h(height)
    {
        // Made from the screen's context because a fresh memory context holds a one-pixel
        // monochrome bitmap, and a bitmap compatible with that would have no colours.
        bmp = CreateCompatibleBitmap(screen, w, h);
        old = SelectObject(dc, bmp);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ~Picture()
    {
        // The original bitmap goes back first, since a bitmap cannot be deleted while it is
        // selected into a context.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
    TCanvas* Canvas()
    {
        canvas.SetHandle(dc);
        return &canvas;
    }
    // Whether the area at (x, y) of size cw x ch equals that of other.
    bool SameAs(const Picture& other, int x, int y, int cw, int ch) const
    {
        // Both pictures are read at the same coordinates, so the area has to lie inside both;
        // GetPixel returns the same invalid colour outside either one.
        for (int py = y; py < y + ch; ++py)
            for (int px = x; px < x + cw; ++px)
                if (GetPixel(dc, px, py) != GetPixel(other.dc, px, py))
                    return false;
        return true;
    }
    bool HasColourOtherThan(COLORREF c, int x, int y, int cw, int ch) const
    {
        for (int py = y; py < y + ch; ++py)
            for (int px = x; px < x + cw; ++px)
                if (GetPixel(dc, px, py) != c)
                    return true;
        return false;
    }
    TCanvas canvas;
};

// Hands the combo box the draw message its parent would normally reflect to it, but with a memory
// context. The item state stays zero, neither selected nor focused, so the row is drawn in its
// ordinary colours.
void DrawComboItem(TqvbPictureComboBox* box, int index, HDC dc, int w, int h)
{
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = static_cast<HWND>(box->Handle());
    item.hDC = dc;
    item.rcItem = {0, 0, w, h};
    box->Perform(CN_DRAWITEM, 0, reinterpret_cast<NativeInt>(&item));
}
} // namespace

// The printer list shows the printer picture before each name, the print
// modes their pictures before their names, and the copies picture follows
// the collate box: pages 1, 2, 3 in each stack, or each page's copies
// together.
TEST_F(PrintDialogFixture, ListsAndCopiesShowTheirPictures)
{
    auto* d = TCustomForm::Create<TqvbPrintDialog>(Application);
    d->TargetReport = report;
    // Shown without a modal loop, so the test can go on to question and draw the controls
    // directly.
    d->Show();
    COLORREF window = GetSysColor(COLOR_WINDOW);
    for (TqvbPictureComboBox* box : {d->PrintersCB, d->PrintModeCB})
        EXPECT_NE(GetWindowLongPtrA(static_cast<HWND>(box->Handle()), GWL_STYLE) & CBS_OWNERDRAWFIXED, 0);
    EXPECT_EQ(SendMessageA(static_cast<HWND>(d->PrintersCB->Handle()), CB_GETITEMHEIGHT, 0, 0), 16);
    EXPECT_EQ(SendMessageA(static_cast<HWND>(d->PrintModeCB->Handle()), CB_GETITEMHEIGHT, 0, 0), 34);
    // The chosen mode shows whole in the closed box, not cut to a text line.
    COMBOBOXINFO shownMode{};
    shownMode.cbSize = sizeof(shownMode);
    ASSERT_TRUE(GetComboBoxInfo(static_cast<HWND>(d->PrintModeCB->Handle()), &shownMode));
    EXPECT_GE(shownMode.rcItem.bottom - shownMode.rcItem.top, 34);

    {
        Picture drawn(300, 16, window), expected(300, 16, window);
        DrawComboItem(d->PrintersCB, d->PrintersCB->ItemIndex(), drawn.dc, 300, 16);
        GetResourceStore()->GetPreviewButtonImages()->Draw(expected.Canvas(), 2, 0, 2);
        // The picture starts at x = 2 and is 16 wide, so 22 columns cover it and the gap after it;
        // the search for the name starts at 24.
        EXPECT_TRUE(drawn.SameAs(expected, 0, 0, 22, 16));
        EXPECT_TRUE(drawn.HasColourOtherThan(window, 24, 0, 200, 16)) << "the printer's name";
        // Without this a blank picture on both sides would pass the comparison above.
        EXPECT_TRUE(expected.HasColourOtherThan(window, 2, 0, 16, 16)) << "the picture itself";
    }
    ASSERT_EQ(d->PrintModeIL->Count(), 4);
    for (int mode = 0; mode < 4; ++mode) {
        Picture drawn(300, 34, window), expected(300, 34, window);
        DrawComboItem(d->PrintModeCB, mode, drawn.dc, 300, 34);
        // One pixel down from the top of the row, unlike the printer picture, which starts at 0.
        d->PrintModeIL->Draw(expected.Canvas(), 2, 1, mode);
        EXPECT_TRUE(drawn.SameAs(expected, 0, 0, 72, 34)) << mode;
        EXPECT_TRUE(drawn.HasColourOtherThan(window, 74, 0, 200, 34)) << mode;
        // Neighbouring modes must look different, or a list that drew one picture for two modes
        // would still match.
        if (mode > 0) {
            Picture before(300, 34, window);
            d->PrintModeIL->Draw(before.Canvas(), 2, 1, mode - 1);
            EXPECT_FALSE(expected.SameAs(before, 0, 0, 72, 34)) << "modes " << mode - 1 << " and " << mode;
        }
    }
    COLORREF face = ColorToRGB(d->Color());
    std::vector<std::unique_ptr<Picture>> shown;
    for (bool collate : {true, false}) {
        d->CollateCB->SetChecked(collate);
        // Filled with a colour unlike the form's, so any pixel the paint box leaves unpainted
        // shows up as a difference. Held by pointer because the picture outlives the loop round
        // and its handles need a single owner.
        auto drawn = std::make_unique<Picture>(92, 53, RGB(1, 2, 3));
        // A device context in the first message parameter makes the control paint there instead of
        // on the screen.
        d->CopiesPB->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(drawn->dc), 0);
        Picture expected(92, 53, face);
        DrawTransparentBitmap(expected.Canvas(), 0, 0, collate ? d->CollateImg : d->NonCollateImg);
        EXPECT_TRUE(drawn->SameAs(expected, 0, 0, 92, 53)) << collate;
        EXPECT_TRUE(drawn->HasColourOtherThan(face, 0, 0, 92, 53)) << collate;
        shown.push_back(std::move(drawn));
    }
    EXPECT_FALSE(shown[0]->SameAs(*shown[1], 0, 0, 92, 53));
    // Optional: with the variable set, the dialog is also captured into that directory; the checks
    // above do not depend on it.
    if (const char* dir = std::getenv("XMLT_PICTURE_DIR")) {
        d->CollateCB->SetChecked(true);
        d->PrintModeCB->SetItemIndex(pmJoin);
        // Repaints at once, and the short wait that follows lets the window reach the screen
        // before the capture tool reads it.
        RedrawWindow(static_cast<HWND>(d->Handle()), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(300);
        RECT r{};
        GetWindowRect(static_cast<HWND>(d->Handle()), &r);
        // The crop argument reads width x height + left + top, in screen coordinates, because the
        // whole root window is captured.
        RunHostTool("import", Format("-window root -crop %dx%d+%d+%d ", static_cast<int>(r.right - r.left),
                                     static_cast<int>(r.bottom - r.top), static_cast<int>(r.left),
                                     static_cast<int>(r.top)) +
                                  String(dir) + "/print_dialog.png");
    }
    d->Hide();
    d->Free();
}

namespace {
// Dialogs laid out right to left from the start, as a right-to-left
// application's forms are.
class TRightToLeftPrintDialog : public TqvbPrintDialog {
    // The direction is set in the constructor, before AfterConstruction reads the controls, so it
    // is already in force when the dialog's creation code runs.
    XMLT_CLASS(TRightToLeftPrintDialog, TqvbPrintDialog)
    explicit TRightToLeftPrintDialog(TComponent* owner) : TqvbPrintDialog(owner) { SetBiDiMode(bdRightToLeft); }
    // The print dialog's own form text, then its creation as usual.
    void AfterConstruction() override
    {
        ReadComponentResource(this, "TQVBPRINTDIALOG");
        TqvbPrintDialog::AfterConstruction();
    }
};
class TRightToLeftSearchDialog : public TqvbSearchDialog {
    XMLT_CLASS(TRightToLeftSearchDialog, TqvbSearchDialog)
    explicit TRightToLeftSearchDialog(TComponent* owner) : TqvbSearchDialog(owner) { SetBiDiMode(bdRightToLeft); }
    void AfterConstruction() override
    {
        // Names the search dialog's resource outright, so this subclass gets that dialog's
        // controls; they must exist before the inherited creation step.
        ReadComponentResource(this, "TQVBSEARCHDIALOG");
        TqvbSearchDialog::AfterConstruction();
    }
};

// Where a control stands from the left of its parent, and where mirrored.
template <class Dialog, class Mirrored>
void ExpectMirrored(TControl* (*pick)(TForm*))
{
    // Builds the plain dialog first as the measure, then the mirrored one, and compares the same
    // control in both. pick is a plain function pointer, so the lambdas passed in may capture
    // nothing.
    TForm* plain = TCustomForm::Create<Dialog>(Application);
    TControl* a = pick(plain);
    ASSERT_NE(a, nullptr);
    // Copied out because the control dies with its form on the next line.
    const int left = a->Left(), width = a->Width();
    plain->Free();
    TForm* mirrored = TCustomForm::Create<Mirrored>(Application);
    TControl* b = pick(mirrored);
    ASSERT_NE(b, nullptr);
    // The gap on the left of the plain dialog becomes the gap on the right: in a parent 300 wide,
    // a button at 200 with width 75 moves to 300 - 200 - 75 = 25.
    EXPECT_EQ(b->Left(), b->Parent()->ClientWidth() - left - width) << b->Name();
    EXPECT_EQ(b->Width(), width);
    mirrored->Free();
}
} // namespace

// Made right to left, the print and search dialogs mirror their controls
// when they are created.
TEST_F(PrintDialogFixture, RightToLeftDialogsMirrorTheirControls)
{
    // The OK button stands for the whole layout. Casting to the base dialog suits both forms,
    // since the mirrored class derives from it.
    ExpectMirrored<TqvbPrintDialog, TRightToLeftPrintDialog>(
        [](TForm* f) -> TControl* { return static_cast<TqvbPrintDialog*>(f)->OkB; });
    ExpectMirrored<TqvbSearchDialog, TRightToLeftSearchDialog>(
        [](TForm* f) -> TControl* { return static_cast<TqvbSearchDialog*>(f)->OkB; });
}
