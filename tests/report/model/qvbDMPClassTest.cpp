/*
 * Checks the dot-matrix objects: how they round to the character grid, how printer styles turn
 * into fonts and XML attributes, how a page fits its paper, and how the classes are registered. A
 * style set on the page flows to the objects that still follow its font, whether they exist
 * already, are built later or are read from XML. The XML tests write a report with ReportToXML,
 * load the text into a second report with LoadReportXML and compare what arrives. The paper test
 * works on the current printer and has to restore it.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbPrinter.h"
#include "ReportFixture.h"

// Dot-matrix objects snap to cells 9.6 pixels wide and 17 high: text to
// whole cells, lines through the middle of a cell, commands to the cell
// they start in.
TEST(DotMatrix, ObjectsSnapToTheCharacterGrid)
{
    // place both sets a property and reads it back when the loop calls it, so rows that share an
    // object run on what the rows before them left in it.
    struct Case {
        const char* what;
        std::function<Extended()> place;
        Extended want;
    };
    TqvbDMPMemoView memo(nullptr), rightMemo(nullptr);
    // The align comes first because it decides the rounding: 15 is 1.56 cells, which goes to the
    // nearest cell at 19.2 without an align and down to 9.6 when aligned right.
    rightMemo.SetAlign(baRight);
    TqvbDMPLineView line(nullptr), rightLine(nullptr), wideLine(nullptr);
    // A new line already runs through the middle of the first cell.
    EXPECT_EQ(line.Left(), 4.8);
    EXPECT_EQ(line.Top(), 8.5);
    rightLine.SetAlign(baRight);
    wideLine.SetAlign(baWidth);
    TqvbDMPCommand command(nullptr);
    // A line's top of 20 lies in the row from 17 to 34, so it goes to the middle, 25.5; a left of
    // -5 lies in the column from -9.6 to 0 and goes to -4.8, so the cell is found by rounding
    // down, not towards zero. A width of 53 is 5.52 cells and becomes 6, or 57.6, but 5, or 48,
    // when aligned to the width.
    for (const Case& c : {
             Case{"text left", [&] { memo.SetLeft(15); return memo.Left(); }, 19.2},
             Case{"text left, aligned right", [&] { rightMemo.SetLeft(15); return rightMemo.Left(); }, 9.6},
             Case{"text top", [&] { memo.SetTop(26); return memo.Top(); }, 34},
             Case{"text width", [&] { memo.SetWidth(50); return memo.Width(); }, 48},
             Case{"text height", [&] { memo.SetHeight(30); return memo.Height(); }, 34},
             Case{"line top", [&] { line.SetTop(20); return line.Top(); }, 25.5},
             Case{"line left before the band", [&] { line.SetLeft(-5); return line.Left(); }, -4.8},
             Case{"line left", [&] { line.SetLeft(15); return line.Left(); }, 14.4},
             Case{"line left, aligned right", [&] { rightLine.SetLeft(15); return rightLine.Left(); }, 14.4},
             Case{"line width", [&] { line.SetWidth(53); return line.Width(); }, 57.6},
             Case{"line width, aligned to the width", [&] { wideLine.SetWidth(53); return wideLine.Width(); }, 48},
             Case{"command left", [&] { command.SetLeft(15); return command.Left(); }, 19.2},
             Case{"command top", [&] { command.SetTop(20); return command.Top(); }, 17},
         })
        EXPECT_NEAR(c.place(), c.want, 1e-9) << c.what;
}

TEST(DotMatrix, PrinterStylesMakeTheFontAndTheAttribute)
{
    TqvbDMPMemoView memo(nullptr), source(nullptr);
    EXPECT_EQ(memo.Font()->Name(), "Courier New");
    EXPECT_EQ(memo.Font()->Size(), 12);
    EXPECT_EQ(memo.GapX(), 0);
    EXPECT_EQ(memo.LineSpacing(), 1);
    // A style of its own cuts the view off from its parent's font. Of the two styles only bold
    // shows in the font itself; condensed shows just in the written number, 33 for both.
    memo.SetFontStyle(TqvbDMPFontStyles().Include(fsxBold).Include(fsxCondensed));
    EXPECT_FALSE(memo.ParentFont());
    EXPECT_EQ(memo.Font()->Style(), TFontStyles().Include(fsBold));
    String text;
    memo.DiffAttributes(&source, text);
    EXPECT_NE(text.find(" FontStyle=\"33\""), String::npos) << text;
    text.clear();
    source.SetFontStyle(memo.FontStyle());
    memo.DiffAttributes(&source, text);
    EXPECT_EQ(text.find("FontStyle"), String::npos) << text;

    TqvbDMPCommand command(nullptr), plain(nullptr);
    // The literal is split because a hex escape swallows every hex digit after it, and E is one.
    command.Command = "\x1B" "E<1>";
    text.clear();
    command.DiffAttributes(&plain, text);
    EXPECT_NE(text.find(" Command=\"&#27;E&#60;1&#62;\""), String::npos) << text;
}

// A command's control characters go into report XML as character
// references, so the text is XML, and read back as they were.
TEST(DotMatrix, CommandsWithControlCharactersSurviveReportXML)
{
    TqvbReport* report = new TqvbReport(nullptr);
    auto* page = new TqvbDMPPage(report);
    auto* band = new TqvbMasterData(page);
    auto* command = new TqvbDMPCommand(band);
    command->SetName("Reset");
    // The second code holds a zero character, so its length of 4 is given; without it the string
    // would end there. The third mixes line breaks and a tab with characters XML reserves.
    const String codes[] = {"\x1B" "@", String("\x1B" "x\0\x0F", 4), "\x1B" "E\r\n\t<&>"};
    for (const String& code : codes) {
        command->Command = code;
        String xml = ReportToXML(report);
        // Tab and line breaks may be part of the XML's layout and pass. The cast matters where
        // char is signed: bytes above 127 would be negative and count as control characters.
        for (char c : xml)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\r' && c != '\n')
                << "a raw control character " << static_cast<int>(c);
        TqvbReport* again = new TqvbReport(nullptr);
        LoadReportXML(again, xml);
        auto* read = dynamic_cast<TqvbDMPCommand*>(again->FindObject("Reset"));
        ASSERT_NE(read, nullptr) << xml;
        EXPECT_EQ(read->Command, code) << xml;
        again->Free();
    }
    report->Free();
}

// Objects that take the page's font take its printer styles too.
TEST(DotMatrix, PageStylesReachObjectsWithThePageFont)
{
    TqvbReport* report = new TqvbReport(nullptr);
    auto* page = new TqvbDMPPage(report);
    auto* band = new TqvbMasterData(page);
    auto* inherits = new TqvbDMPMemoView(band);
    auto* own = new TqvbDMPMemoView(band);
    auto* line = new TqvbDMPLineView(band);
    own->SetFontStyle(TqvbDMPFontStyles().Include(fsxWide));
    page->SetFontStyle(TqvbDMPFontStyles().Include(fsxItalic));
    EXPECT_EQ(page->Font()->Style(), TFontStyles().Include(fsItalic));
    EXPECT_EQ(inherits->FontStyle(), TqvbDMPFontStyles().Include(fsxItalic));
    EXPECT_EQ(line->FontStyle(), TqvbDMPFontStyles().Include(fsxItalic));
    EXPECT_EQ(own->FontStyle(), TqvbDMPFontStyles().Include(fsxWide));
    // Objects made later under the styled page take its styles as they are made.
    auto* later = new TqvbDMPMemoView(band);
    auto* laterLine = new TqvbDMPLineView(band);
    EXPECT_EQ(later->FontStyle(), TqvbDMPFontStyles().Include(fsxItalic));
    EXPECT_EQ(later->Font()->Style(), TFontStyles().Include(fsItalic));
    EXPECT_EQ(later->Font()->Name(), "Courier New");
    EXPECT_EQ(laterLine->FontStyle(), TqvbDMPFontStyles().Include(fsxItalic));
    // Freed so that the XML below holds just the three objects named next under the band.
    later->Free();
    laterLine->Free();

    // Written as report XML, only the object with a style of its own keeps
    // it, and the text reads back the same.
    inherits->SetName("Inherits");
    own->SetName("Own");
    line->SetName("Line");
    report->EnsureDataPage();
    String xml = ReportToXML(report);
    // Inherits is written ahead of Own, so a style written for it would be found first and the two
    // positions would differ.
    EXPECT_EQ(xml.find("FontStyle", xml.find("Inherits")), xml.find("FontStyle", xml.find("Own")));
    TqvbReport* again = new TqvbReport(nullptr);
    LoadReportXML(again, xml);
    EXPECT_EQ(ReportToXML(again), xml);
    EXPECT_EQ(dynamic_cast<TqvbDMPMemoView*>(again->FindObject("Own"))->FontStyle(),
              TqvbDMPFontStyles().Include(fsxWide));
    // Read after the page, the objects that follow its font still take its styles.
    auto* readInherits = dynamic_cast<TqvbDMPMemoView*>(again->FindObject("Inherits"));
    auto* readLine = dynamic_cast<TqvbDMPLineView*>(again->FindObject("Line"));
    ASSERT_NE(readInherits, nullptr);
    ASSERT_NE(readLine, nullptr);
    // No style was written for this view, so the italics can only have come from the page read
    // before it.
    EXPECT_EQ(readInherits->FontStyle(), TqvbDMPFontStyles().Include(fsxItalic));
    EXPECT_EQ(readInherits->Font()->Style(), TFontStyles().Include(fsItalic));
    EXPECT_EQ(readLine->FontStyle(), TqvbDMPFontStyles().Include(fsxItalic));
    again->Free();
    report->Free();
}

// On A4 paper the page keeps whole cells: 82 across, 66 down, with margins
// of one cell.
TEST(DotMatrix, PageTakesWholeCellsOfThePrintersPaper)
{
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    ASSERT_NE(printer, nullptr);
    // The current printer is shared with the rest of the program, so its values are kept here and
    // put back as soon as the page has taken them, ahead of the checks.
    const int paper = printer->DefaultPaper;
    const Extended w = printer->DefaultPaperWidth, h = printer->DefaultPaperHeight;
    const TPrinterOrientation orientation = printer->DefaultOrientation;
    printer->DefaultPaper = 9;
    printer->DefaultPaperWidth = 210;
    printer->DefaultPaperHeight = 297;
    printer->DefaultOrientation = poPortrait;
    TqvbDMPPage page(nullptr);
    page.TakePrinterDefaults();
    printer->DefaultPaper = paper;
    printer->DefaultPaperWidth = w;
    printer->DefaultPaperHeight = h;
    printer->DefaultOrientation = orientation;

    EXPECT_NEAR(page.PaperWidth() * qvbMillimetre, 82 * 9.6, 1e-6);
    EXPECT_NEAR(page.PaperHeight() * qvbMillimetre, 66 * 17, 1e-6);
    EXPECT_EQ(page.PaperSize(), 9);
    EXPECT_NEAR(page.LeftMargin * qvbMillimetre, 9.6, 1e-9);
    EXPECT_NEAR(page.TopMargin * qvbMillimetre, 17, 1e-9);
    // 82 cells of 9.6 make 787.2 pixels, which Width gives as 787; 66 rows of 17 make 1122
    // exactly.
    EXPECT_EQ(page.Width(), 787);
    EXPECT_EQ(page.Height(), 1122);

    // A paper width of its own is rounded to whole cells as well.
    page.SetPaperWidth(100);
    EXPECT_NEAR(page.PaperWidth() * qvbMillimetre, 39 * 9.6, 1e-6);
}

TEST(DotMatrix, ClassesAreKnownToStreamingAndTheObjectRegistry)
{
    EXPECT_EQ(GetClass("TqvbDMPPage"), TqvbDMPPage::StaticClass());
    struct Entry {
        TClass cls;
        int image;
    };
    TqvbObjectCollection* registry = GetObjectRegistry();
    for (const Entry& e : {Entry{TqvbDMPMemoView::StaticClass(), 2}, Entry{TqvbDMPLineView::StaticClass(), 5},
                           Entry{TqvbDMPCommand::StaticClass(), 21}}) {
        TqvbObjectItem* found = nullptr;
        for (int i = 0; i < registry->Count(); ++i)
            if (registry->GetItem(i)->ClassRef == e.cls)
                found = registry->GetItem(i);
        // ASSERT stops the test here, as the lines after it read through found.
        ASSERT_NE(found, nullptr) << e.cls->ClassName();
        EXPECT_EQ(found->ButtonImageIndex, e.image) << e.cls->ClassName();
        EXPECT_EQ(found->Category, 8) << e.cls->ClassName();
    }
}

// Bands keep to the grid on a dot-matrix page only.
TEST(DotMatrix, BandsOnADotMatrixPageSnap)
{
    struct Case {
        bool dotMatrix;
        Extended left, top, height;
    };
    // The same 15, 20 and 30 go to both pages. On the dot-matrix one they are 1.56 columns, 1.18
    // rows and 1.76 rows and round to 2, 1 and 2 cells.
    for (const Case& c : {Case{true, 19.2, 17, 34}, Case{false, 15, 20, 30}}) {
        std::unique_ptr<TqvbReportPage> page(c.dotMatrix ? new TqvbDMPPage(nullptr) : new TqvbReportPage(nullptr));
        // The band is placed on its page before its bounds are set, since the page's kind decides
        // whether the setters round.
        auto* band = new TqvbMasterData(page.get());
        band->SetLeft(15);
        band->SetTop(20);
        band->SetHeight(30);
        EXPECT_NEAR(band->Left(), c.left, 1e-9) << "dot-matrix page " << c.dotMatrix;
        EXPECT_NEAR(band->Top(), c.top, 1e-9) << "dot-matrix page " << c.dotMatrix;
        EXPECT_NEAR(band->Height(), c.height, 1e-9) << "dot-matrix page " << c.dotMatrix;
    }
}
