#include <functional>
#include "EngineFixture.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/engine/qvbDMPClass.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbPrinter.h"

namespace {

// A report with one dot-matrix page and one band to hold objects.
struct DMPReport {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbDMPPage* page = new TqvbDMPPage(report);
    TqvbMasterData* band = new TqvbMasterData(page);
    DMPReport() { band->SetBounds(0, 0, 700, 68); }
    ~DMPReport() { report->Free(); }
};

} // namespace

// Positions and sizes snap to the 9.6 x 17 pixel cells, each object kind in
// its own way: text fills cells, lines run through their middles, commands
// sit at the nearest cell.
TEST(DMPObjects, SnapToTheCharacterGrid)
{
    struct Case {
        const char* what;
        TqvbAlign align;
        std::function<TqvbComponent*(TqvbComponent*)> make;
        void (TqvbComponent::*set)(Extended);
        Extended (TqvbComponent::*get)() const;
        Extended value, expected;
    };
    auto memo = [](TqvbComponent* p) -> TqvbComponent* { return new TqvbDMPMemoView(p); };
    auto line = [](TqvbComponent* p) -> TqvbComponent* { return new TqvbDMPLineView(p); };
    auto cmd = [](TqvbComponent* p) -> TqvbComponent* { return new TqvbDMPCommand(p); };
    using C = TqvbComponent;
    const Case cases[] = {
        {"text left rounds", baNone, memo, &C::SetLeft, &C::Left, 15, 19.2},
        {"text left aligned right cuts", baRight, memo, &C::SetLeft, &C::Left, 15, 9.6},
        {"text top", baNone, memo, &C::SetTop, &C::Top, 20, 17},
        {"text width", baNone, memo, &C::SetWidth, &C::Width, 30, 28.8},
        {"text height, half a cell to even", baNone, memo, &C::SetHeight, &C::Height, 25.5, 34},
        {"text height, half a cell to even (zero)", baNone, memo, &C::SetHeight, &C::Height, 8.5, 0},
        {"line top mid-row", baNone, line, &C::SetTop, &C::Top, 20, 25.5},
        {"line left negative", baNone, line, &C::SetLeft, &C::Left, -5, -4.8},
        {"line left cuts", baNone, line, &C::SetLeft, &C::Left, 14, 14.4},
        {"line left aligned right rounds", baRight, line, &C::SetLeft, &C::Left, 14, 4.8},
        {"line width rounds", baNone, line, &C::SetWidth, &C::Width, 34, 38.4},
        {"line width aligned to width cuts", baWidth, line, &C::SetWidth, &C::Width, 34, 28.8},
        {"line height free", baNone, line, &C::SetHeight, &C::Height, 5, 5},
        {"command left", baNone, cmd, &C::SetLeft, &C::Left, 15, 19.2},
        {"command top", baNone, cmd, &C::SetTop, &C::Top, 25.5, 34},
        {"command width free", baNone, cmd, &C::SetWidth, &C::Width, 15, 15},
    };
    DMPReport r;
    for (const Case& c : cases) {
        TqvbComponent* o = c.make(r.band);
        static_cast<TqvbView*>(o)->SetAlign(c.align);
        (o->*c.set)(c.value);
        EXPECT_NEAR((o->*c.get)(), c.expected, 1e-9) << c.what;
        o->Free();
    }
}

// A text object's printer font follows its styles; styles of its own cut it
// loose from the page, and the page's styles reach the objects that still
// follow the page font.
TEST(DMPObjects, FontStylesMakeThePrinterFont)
{
    DMPReport r;
    auto* follower = new TqvbDMPMemoView(r.band);
    follower->SetParentFont(true);
    auto* own = new TqvbDMPMemoView(r.band);
    own->SetFontStyle({fsxItalic});
    auto* line = new TqvbDMPLineView(r.band);
    line->SetParentFont(true);
    EXPECT_FALSE(own->ParentFont());
    EXPECT_EQ(own->Font()->Name(), "Courier New");
    EXPECT_EQ(own->Font()->Size(), 12);
    EXPECT_EQ(own->Font()->Style(), TFontStyles({fsItalic}));
    EXPECT_EQ(own->CharSpacing(), 0);
    EXPECT_EQ(own->LineSpacing(), 1);
    EXPECT_EQ(own->GapX(), 0);
    EXPECT_EQ(own->GapY(), 0);

    r.page->SetFontStyle({fsxBold, fsxUnderline, fsxCondensed});
    EXPECT_EQ(r.page->Font()->Style(), TFontStyles({fsBold, fsUnderline}));
    EXPECT_EQ(follower->FontStyle(), TqvbDMPFontStyles({fsxBold, fsxUnderline, fsxCondensed}));
    EXPECT_EQ(follower->Font()->Name(), "Courier New");
    EXPECT_EQ(follower->Font()->Style(), TFontStyles({fsBold, fsUnderline}));
    EXPECT_TRUE(follower->ParentFont());
    EXPECT_EQ(line->FontStyle(), TqvbDMPFontStyles({fsxBold, fsxUnderline, fsxCondensed}));
    EXPECT_EQ(own->FontStyle(), TqvbDMPFontStyles({fsxItalic}));
    EXPECT_EQ(own->Font()->Style(), TFontStyles({fsItalic}));
}

// The compact form of prepared pages carries the styles as a number and a
// command's text escaped; kind names are resource keys the built-in table
// does not hold.
TEST(DMPObjects, CompactAttributesAndKindNames)
{
    DMPReport r;
    auto* source = new TqvbDMPMemoView(r.band);
    auto* copy = new TqvbDMPMemoView(r.band);
    copy->SetFontStyle({fsxBold, fsxCondensed});
    String text;
    copy->DiffAttributes(source, text);
    EXPECT_NE(text.find(" FontStyle=\"33\""), String::npos) << text;
    text.clear();
    source->DiffAttributes(source, text);
    EXPECT_EQ(text.find("FontStyle"), String::npos) << text;

    auto* line = new TqvbDMPLineView(r.band);
    auto* lineCopy = new TqvbDMPLineView(r.band);
    lineCopy->SetFontStyle({fsx12cpi, fsx15cpi});
    text.clear();
    lineCopy->DiffAttributes(line, text);
    EXPECT_NE(text.find(" FontStyle=\"384\""), String::npos) << text;

    auto* cmd = new TqvbDMPCommand(r.band);
    auto* cmdCopy = new TqvbDMPCommand(r.band);
    cmdCopy->SetCommand("\x1B@<&\"");
    text.clear();
    cmdCopy->DiffAttributes(cmd, text);
    EXPECT_NE(text.find(" Command=\"" + EscapeXMLText("\x1B@<&\"") + "\""), String::npos) << text;
    EXPECT_EQ(text.find("<&"), String::npos) << text;

    EXPECT_EQ(source->GetKindName(), "obDMPText");
    EXPECT_EQ(line->GetKindName(), "obDMPLine");
    EXPECT_EQ(cmd->GetKindName(), "obDMPCmd");
}

// Paper is a whole number of cells: set sizes round to the nearest cell,
// the printer's paper is cut to the cells that fit, with margins of one
// cell.
TEST(DMPPage, PaperInWholeCells)
{
    DMPReport r;
    // A4 from the constructor: 83 x 66 cells.
    EXPECT_EQ(r.page->PaperSize(), 9);
    EXPECT_NEAR(r.page->PaperWidth() * qvbMillimetre, 83 * 9.6, 1e-6);
    EXPECT_NEAR(r.page->PaperHeight() * qvbMillimetre, 66 * 17, 1e-6);
    r.page->SetPaperWidth(100); // 39.37 cells
    r.page->SetPaperHeight(60); // 13.34 cells
    EXPECT_EQ(r.page->PaperSize(), qvbCustomPaper);
    EXPECT_NEAR(r.page->PaperWidth() * qvbMillimetre, 39 * 9.6, 1e-6);
    EXPECT_NEAR(r.page->PaperHeight() * qvbMillimetre, 13 * 17, 1e-6);

    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    ASSERT_NE(printer, nullptr);
    if (!printer->CapabilitiesLoaded)
        printer->LoadCapabilities();
    const int paper = printer->DefaultPaper;
    const Extended width = printer->DefaultPaperWidth, height = printer->DefaultPaperHeight;
    const TPrinterOrientation orientation = printer->DefaultOrientation;
    printer->DefaultPaper = 9;
    printer->DefaultPaperWidth = 210;
    printer->DefaultPaperHeight = 297;
    printer->DefaultOrientation = poPortrait;
    r.page->TakePrinterDefaults();
    printer->DefaultPaper = paper;
    printer->DefaultPaperWidth = width;
    printer->DefaultPaperHeight = height;
    printer->DefaultOrientation = orientation;
    EXPECT_EQ(r.page->PaperSize(), 9);
    EXPECT_NEAR(r.page->PaperWidth() * qvbMillimetre, 787.2, 1e-6);
    EXPECT_NEAR(r.page->PaperWidth(), 208.28, 0.005);
    EXPECT_NEAR(r.page->PaperHeight() * qvbMillimetre, 1122, 1e-6);
    EXPECT_NEAR(r.page->PaperHeight(), 296.86, 0.005);
    EXPECT_NEAR(r.page->LeftMargin, 2.54, 0.001);
    EXPECT_NEAR(r.page->RightMargin, 2.54, 0.001);
    EXPECT_NEAR(r.page->TopMargin, 4.498, 0.001);
    EXPECT_NEAR(r.page->BottomMargin, 4.498, 0.001);
}

// The page is found by class name and the three objects are on the
// palette of the dot-matrix category.
TEST(DMPObjects, RegisteredForStreamingAndThePalette)
{
    EXPECT_EQ(FindClass("TqvbDMPPage"), TqvbDMPPage::StaticClass());
    struct Entry {
        TClass cls;
        int image;
    };
    const Entry entries[] = {{TqvbDMPMemoView::StaticClass(), 2},
                             {TqvbDMPLineView::StaticClass(), 5},
                             {TqvbDMPCommand::StaticClass(), 21}};
    TqvbObjectCollection* registry = GetObjectRegistry();
    for (const Entry& e : entries) {
        TqvbObjectItem* found = nullptr;
        for (int i = 0; i < registry->Count(); ++i)
            if (registry->GetItem(i)->ClassRef == e.cls)
                found = registry->GetItem(i);
        ASSERT_NE(found, nullptr) << e.cls->ClassName();
        EXPECT_EQ(FindClass(e.cls->ClassName()), e.cls);
        EXPECT_EQ(found->ButtonImageIndex, e.image);
        EXPECT_EQ(found->Category, qvbCategoryDMP);
        EXPECT_EQ(found->Flags, 0);
        EXPECT_EQ(found->ButtonBitmap, nullptr);
    }
}

// The frame of a text object is drawn half a cell outside the text: on the
// border of the cells around it.
TEST(DMPObjects, FrameLiesHalfACellOutside)
{
    DMPReport r;
    auto* memo = new TqvbDMPMemoView(r.band);
    memo->SetBounds(19.2, 17, 28.8, 17); // 3 x 1 cells
    memo->Frame()->SetTyp({ftLeft, ftTop, ftRight, ftBottom});
    TBitmap bmp;
    bmp.SetWidth(80);
    bmp.SetHeight(60);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 80, 60));
    memo->DrawOnCanvas(bmp.Canvas(), 1, 1, 0, 0);
    auto at = [&](int x, int y) { return bmp.Canvas()->Pixels(x, y); };
    // Outer frame at x 14.4 and 52.8, y 8.5 and 42.5.
    EXPECT_EQ(at(14, 25), clBlack);
    EXPECT_EQ(at(53, 25), clBlack);
    EXPECT_EQ(at(30, 8), clBlack);
    EXPECT_EQ(at(30, 42), clBlack);
    EXPECT_EQ(at(19, 25), clWhite) << "frame drawn on the text's own edge";
    EXPECT_EQ(at(30, 17), clWhite) << "frame drawn on the text's own edge";
}

namespace {

// The dot-matrix report of the test data: a header with a printer command,
// a title and a rule; a stretched data band with a framed text object
// first, so that the band keeps a cell under it for the frame line.
struct DMPRun : EngineFixture {
    void SetUp() override
    {
        ASSERT_TRUE(report->LoadFromFile(String(XMLT_TEST_DATA) + "/dmp_report.xml"))
            << report->Errors()->Text();
        report->EngineOptions()->DestroyForms = false;
        page = dynamic_cast<TqvbReportPage*>(report->FindObject("Page1"));
        ds = dynamic_cast<TqvbUserDataSet*>(report->FindObject("Rows"));
    }
};

} // namespace

// Read from report XML, the objects land on the grid and take the page's
// styles; the engine lays the rows a frame cell apart and the prepared
// pages keep classes, styles and command.
TEST_F(DMPRun, ReportRunsIntoPreparedPages)
{
    auto* dmpPage = dynamic_cast<TqvbDMPPage*>(page);
    ASSERT_NE(dmpPage, nullptr);
    EXPECT_NEAR(dmpPage->PaperWidth() * qvbMillimetre, 39 * 9.6, 1e-6);
    EXPECT_NEAR(dmpPage->PaperHeight() * qvbMillimetre, 18 * 17, 1e-6);
    auto* title = dynamic_cast<TqvbDMPMemoView*>(report->FindObject("Title"));
    auto* number = dynamic_cast<TqvbDMPMemoView*>(report->FindObject("Number"));
    auto* rule = dynamic_cast<TqvbDMPLineView*>(report->FindObject("Rule"));
    auto* reset = dynamic_cast<TqvbDMPCommand*>(report->FindObject("Reset"));
    ASSERT_TRUE(title && number && rule && reset);
    EXPECT_NEAR(title->Left(), 9.6, 1e-9);
    EXPECT_NEAR(title->Width(), 192, 1e-9);
    EXPECT_NEAR(rule->Left(), 14.4, 1e-9);
    EXPECT_NEAR(rule->Top(), 25.5, 1e-9);
    EXPECT_EQ(reset->Command(), "\x1B@");
    EXPECT_TRUE(title->ParentFont());
    EXPECT_EQ(title->FontStyle(), TqvbDMPFontStyles({fsxBold, fsxCondensed}));
    EXPECT_EQ(title->Font()->Style(), TFontStyles({fsBold}));
    EXPECT_EQ(number->FontStyle(), TqvbDMPFontStyles({fsxItalic}));

    ASSERT_TRUE(Prepare()) << report->Errors()->Text();
    ExpectGolden("dmp_report");
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Строки пачки", "Строка 1", "1", "Строка 2", "2", "Строка 3", "3"}));

    TqvbReportPage* out = Pages()->LoadPage(0);
    std::vector<Extended> rows;
    for (TqvbComponent* c : out->GetAllObjects())
        if (c->Name() == "Text")
            rows.push_back(c->AbsTop());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[1] - rows[0], 34, 1e-9) << "one cell of text and one of frame line";
    EXPECT_NEAR(rows[2] - rows[1], 34, 1e-9);
    auto* outNumber = dynamic_cast<TqvbDMPMemoView*>(out->FindObject("Number"));
    auto* outReset = dynamic_cast<TqvbDMPCommand*>(out->FindObject("Reset"));
    ASSERT_TRUE(outNumber && outReset);
    EXPECT_EQ(outNumber->FontStyle(), TqvbDMPFontStyles({fsxItalic}));
    EXPECT_EQ(outReset->Command(), "\x1B@");
}

// Saved and read again, the report keeps the styles of page and objects,
// which objects follow the page, and the printer command.
TEST_F(DMPRun, SavedReportReadsBackTheSame)
{
    auto* number = dynamic_cast<TqvbDMPMemoView*>(report->FindObject("Number"));
    ASSERT_NE(number, nullptr);
    number->SetFontStyle({fsxWide, fsx15cpi});
    TStringStream saved;
    report->SaveToStream(&saved);
    auto* copy = new TqvbReport(nullptr);
    TStringStream in(saved.DataString());
    copy->LoadFromStream(&in);
    auto* page2 = dynamic_cast<TqvbDMPPage*>(copy->FindObject("Page1"));
    auto* title = dynamic_cast<TqvbDMPMemoView*>(copy->FindObject("Title"));
    auto* number2 = dynamic_cast<TqvbDMPMemoView*>(copy->FindObject("Number"));
    auto* rule = dynamic_cast<TqvbDMPLineView*>(copy->FindObject("Rule"));
    auto* reset = dynamic_cast<TqvbDMPCommand*>(copy->FindObject("Reset"));
    EXPECT_TRUE(page2 && title && number2 && rule && reset) << saved.DataString();
    if (page2 && title && number2 && rule && reset) {
        EXPECT_EQ(page2->FontStyle(), TqvbDMPFontStyles({fsxBold, fsxCondensed}));
        EXPECT_TRUE(title->ParentFont());
        EXPECT_EQ(title->FontStyle(), TqvbDMPFontStyles({fsxBold, fsxCondensed}));
        EXPECT_FALSE(number2->ParentFont());
        EXPECT_EQ(number2->FontStyle(), TqvbDMPFontStyles({fsxWide, fsx15cpi}));
        EXPECT_EQ(rule->FontStyle(), TqvbDMPFontStyles({fsxBold, fsxCondensed}));
        EXPECT_EQ(reset->Command(), "\x1B@");
        EXPECT_NEAR(rule->Top(), 25.5, 1e-9);
        EXPECT_NEAR(page2->PaperWidth(), dynamic_cast<TqvbDMPPage*>(page)->PaperWidth(), 1e-9);
    }
    copy->Free();
}
