#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/DataModule.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUtils.h"
#include "ErrorBoxAnswer.h"

TEST(ReportBracketScanner, Table)
{
    struct Case {
        const char* text;
        int start;
        const char* expression;
        int endPos;
        int startPos; // where the open delimiter was found
    } cases[] = {
        {"[a[b]c]", 1, "a[b]c", 7, 1},
        {"['x]y']", 1, "'x]y'", 7, 1},
        {"[\"x]y\"] tail", 1, "\"x]y\"", 7, 1},
        {"ab [c] d", 4, "c", 6, 4},
        {"abc", 2, "", 2, 2},              // not on an open delimiter
        {"[abc", 1, "abc", 4, 1},          // never closed: the text stays whole
        {"x[", 2, "", 2, 2},               // an open delimiter at the very end
        {"[]", 1, "", 2, 1},
        {"", 1, "", 1, 1},
        {"[a]", 5, "", 5, 5},              // beyond the text
    };
    for (const Case& c : cases) {
        String expr;
        int endPos = 0, startPos = c.start;
        ScanBracketedExpression(String(c.text), String("["), String("]"), expr, endPos, startPos);
        EXPECT_EQ(expr, c.expression) << c.text;
        EXPECT_EQ(endPos, c.endPos) << c.text;
        EXPECT_EQ(startPos, c.startPos) << c.text;

        WideString wtext(c.text, c.text + std::char_traits<char>::length(c.text));
        WideString wexpr;
        endPos = 0, startPos = c.start;
        ScanBracketedExpression(wtext, WideString(L"["), WideString(L"]"), wexpr, endPos, startPos);
        EXPECT_EQ(String(wexpr.begin(), wexpr.end()), c.expression) << c.text;
        EXPECT_EQ(endPos, c.endPos) << c.text;
    }
}

TEST(ReportBracketScanner, LongDelimiters)
{
    String expr;
    int endPos = 0, startPos = 3;
    ScanBracketedExpression(String("x <%a<%b%>%> y"), String("<%"), String("%>"), expr, endPos, startPos);
    EXPECT_EQ(expr, "a<%b%>");
    EXPECT_EQ(endPos, 12); // on the last character of the closing delimiter
}

TEST(ReportPageRanges, Table)
{
    struct Case {
        const char* text;
        const char* pages;
    } cases[] = {
        {"1,3,5-8", "1,3,5,6,7,8"},
        {"5-12", "5,6,7,8,9"}, // a range ends at the last page
        {"1-999999999", "1,2,3,4,5,6,7,8,9"},
        {"10-999999999", ""},
        {"7-", "7,8,9"},
        {"12-10", ""},
        {" 2 , 4 ", "2,4"},
        {"", ""},
        {"5", "5"},
    };
    TStringList list;
    for (const Case& c : cases) {
        ParsePageRanges(c.text, &list, 9);
        EXPECT_EQ(list.CommaText(), c.pages) << c.text;
    }
    EXPECT_THROW(ParsePageRanges("1,a", &list, 9), EConvertError);
    EXPECT_THROW(ParsePageRanges("1,,2", &list, 9), EConvertError);
}

TEST(ReportSplitText, Table)
{
    struct Case {
        const char* text;
        const char* pieces; // joined by '|'
        int count;
    } cases[] = {
        {"a,b,", "a|b", 2},
        {",a", "|a", 2},
        {"a,,b", "a||b", 3},
        {"", "", 0},
    };
    TStringList list;
    for (const Case& c : cases) {
        SplitText(c.text, &list, ',');
        list.SetDelimiter('|');
        list.SetStrictDelimiter(true);
        EXPECT_EQ(list.Count(), c.count) << c.text;
        if (c.count > 0) {
            EXPECT_EQ(list.DelimitedText(), c.pieces) << c.text;
        }
    }
}

TEST(ReportNumbersLocale, TextAndFloat)
{
    EXPECT_DOUBLE_EQ(TextToFloat("1 234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(TextToFloat("0.25"), 0.25);
    EXPECT_THROW(TextToFloat("1x"), EConvertError);
    EXPECT_EQ(FloatToText(3), "3");
    EXPECT_EQ(FloatToText(-12), "-12");
    EXPECT_EQ(FloatToText(3.14159), String("3") + FormatSettings.DecimalSeparator + "14");
    // Whole numbers past the 64-bit integers, and the values that are no
    // number, are written as the general number form writes them.
    const double huge = 1e20, infinite = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {huge, -huge, 9223372036854775808.0, infinite, -infinite, nan})
        EXPECT_EQ(FloatToText(v), FloatToStr(v)) << FloatToStr(v);
    EXPECT_EQ(FloatToText(1e20), "1E20");
}

TEST(ReportStreams, CrcAndHex)
{
    TMemoryStream stream;
    stream.WriteBuffer("123456789", 9);
    stream.SetPosition(4);
    EXPECT_EQ(StreamCRC32(&stream), 0xCBF43926u); // the standard check value
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_EQ(StreamToHex(&stream), "313233343536373839");

    HexToStream("00ff7A", &stream); // overwrites the start, keeps the rest
    EXPECT_EQ(StreamToHex(&stream), "00FF7A343536373839");
    EXPECT_THROW(HexToStream("zz", &stream), EConvertError);
}

TEST(ReportAreas, Overlaps)
{
    TqvbRectArea a(0, 0, 10, 10), b(10, 5, 20, 15), c(9.5, 9.99995, 12, 12);
    EXPECT_FALSE(a.OverlapsHorizontally(&b)); // touching is not overlapping
    EXPECT_TRUE(a.OverlapsHorizontally(&c));
    EXPECT_FALSE(a.OverlapsVertically(&c));    // within the tolerance
    EXPECT_EQ(a.HorizontalIntersection(&b), nullptr);
    std::unique_ptr<TqvbRectArea> i(a.HorizontalIntersection(&c));
    ASSERT_TRUE(i);
    EXPECT_DOUBLE_EQ(i->Left, 9.5);
    EXPECT_DOUBLE_EQ(i->Right, 10);
}

// An object's area is where it lies on the page: its band's place added.
TEST(ReportAreas, FromAnObjectInABand)
{
    TqvbReport report(nullptr);
    auto* page = new TqvbReportPage(&report);
    auto* band = new TqvbMasterData(page);
    band->SetBounds(0, 40, 300, 20);
    auto* memo = new TqvbMemoView(band);
    memo->SetBounds(30, 5, 50, 12);
    TqvbRectArea area(memo);
    EXPECT_DOUBLE_EQ(area.Left, 30);
    EXPECT_DOUBLE_EQ(area.Top, 45);
    EXPECT_DOUBLE_EQ(area.Right, 80);
    EXPECT_DOUBLE_EQ(area.Bottom, 57);
    TqvbRectArea bandArea(band);
    EXPECT_TRUE(area.OverlapsVertically(&bandArea));
    EXPECT_DOUBLE_EQ(bandArea.Bottom, 60);
}

TEST(ReportFiles, TempFileAndModule)
{
    String dir = IncludeTrailingBackslash(ExtractFilePath(GetTempFile("")));
    String name = GetTempFile(dir.substr(0, dir.size() - 1)); // a folder without its backslash
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(ExtractFileName(name).substr(0, 2), "qv");
    DeleteFile(name);
    String picture = GetTempFile(dir, "qvPic"); // the picture cache's files
    EXPECT_EQ(ExtractFileName(picture).substr(0, 3), "qvP"); // the system keeps three letters of it
    DeleteFile(picture);
    EXPECT_THROW(GetTempFile(dir + "no such folder"), EFCreateError);
    EXPECT_TRUE(FileExists(GetModuleFileName()));
    EXPECT_EQ(GetModuleFolder(), ExtractFilePath(GetModuleFileName()));
    EXPECT_EQ(GetModuleFolder().back(), '\\');
}

TEST(ReportImages, StripCellsGoToMainAndDisabledLists)
{
    // Four 16x16 cells in a row, each filled with its own colour; the
    // bottom-left pixel of the strip is the transparent colour.
    TBitmap strip(64, 16);
    const TColor colors[] = {clRed, clLime, clBlue, clYellow};
    for (int i = 0; i < 4; ++i) {
        strip.Canvas()->Brush()->SetColor(colors[i]);
        strip.Canvas()->FillRect(Rect(i * 16, 0, i * 16 + 16, 16));
    }
    strip.Canvas()->SetPixels(0, 15, clFuchsia);
    TqvbImageList main(16, 16), disabled(16, 16), all(16, 16);
    AddImagesFromStrip(&strip, 16, 16, &disabled, &main);
    EXPECT_EQ(main.Count(), 2);
    EXPECT_EQ(disabled.Count(), 2);
    AddImagesFromStrip(&strip, 16, 16, nullptr, &all);
    EXPECT_EQ(all.Count(), 4);

    TBitmap out(16, 16);
    out.Canvas()->Brush()->SetColor(clWhite);
    out.Canvas()->FillRect(Rect(0, 0, 16, 16));
    disabled.Draw(out.Canvas(), 0, 0, 1); // the fourth cell
    EXPECT_EQ(out.Canvas()->Pixels(8, 8), clYellow);
    main.Draw(out.Canvas(), 0, 0, 0);
    EXPECT_EQ(out.Canvas()->Pixels(8, 8), clRed);
    EXPECT_EQ(out.Canvas()->Pixels(0, 15), clYellow); // masked out: the yellow below shows
}

TEST(ReportImages, StretchAndTransparentDraw)
{
    TBitmap source(2, 2);
    source.Canvas()->SetPixels(0, 0, clRed);
    source.Canvas()->SetPixels(1, 0, clBlue);
    source.Canvas()->SetPixels(0, 1, clLime);
    source.Canvas()->SetPixels(1, 1, clBlack);
    TBitmap out(20, 20);
    StretchBitmapDIB(out.Canvas(), Rect(0, 0, 20, 20), &source);
    // halftone stretching may soften the colours; each quarter keeps its own
    auto strongest = [](TColor c) {
        int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return r > g && r > b ? 'r' : g > b ? 'g' : 'b';
    };
    EXPECT_EQ(strongest(out.Canvas()->Pixels(2, 2)), 'r');
    EXPECT_EQ(strongest(out.Canvas()->Pixels(17, 2)), 'b');
    EXPECT_EQ(strongest(out.Canvas()->Pixels(2, 17)), 'g');

    out.Canvas()->Brush()->SetColor(clWhite);
    out.Canvas()->FillRect(Rect(0, 0, 20, 20));
    DrawTransparentBitmap(out.Canvas(), 5, 5, &source); // bottom-left (lime) is see-through
    EXPECT_EQ(out.Canvas()->Pixels(5, 5), clRed);
    EXPECT_EQ(out.Canvas()->Pixels(5, 6), clWhite);
    DrawGraphic(out.Canvas(), Rect(0, 0, 20, 20), &source, true);
    EXPECT_EQ(out.Canvas()->Pixels(17, 17), clBlack);
}

namespace {

// Components whose class carries another class's name: a frame and a
// report, as the routines know them by name.
template <const char* ClassText>
class TNamedAs : public TComponent {
public:
    explicit TNamedAs(TComponent* owner) : TComponent(owner) {}
    static TClass StaticClass()
    {
        static const TMetaClass meta(ClassText, TComponent::StaticClass(), nullptr, nullptr);
        return &meta;
    }
    TClass ClassType() const override { return StaticClass(); }
};

constexpr char frameName[] = "TFrame";
constexpr char reportName[] = "TqvbReport";
using TTestFrame = TNamedAs<frameName>;
using TTestReport = TNamedAs<reportName>;

TComponent* Named(TComponent* owner, const char* name)
{
    auto* c = new TComponent(owner);
    c->SetName(name);
    return c;
}

} // namespace

TEST(ReportComponentPaths, FindAndName)
{
    TForm* form = TCustomForm::Create<TForm>(nullptr);
    form->SetName("PathForm");
    TComponent* table = Named(form, "Table1");
    auto* report = new TTestReport(form);
    report->SetName("Report1");
    TComponent* band = Named(report, "Band1");
    auto* frame = new TTestFrame(form);
    frame->SetName("Frame1");
    TComponent* inFrame = Named(frame, "Edit1");
    TComponent* sub = Named(table, "Field1");

    struct Case {
        TComponent* owner;
        const char* path;
        TComponent* found;
    } finds[] = {
        {nullptr, "PathForm.Table1", table},
        {nullptr, "PathForm.Table1.Field1", sub},
        {nullptr, "PATHFORM.table1", table},
        {nullptr, "NoForm.Table1", nullptr},
        {nullptr, "PathForm.Nothing", nullptr},
        {report, "Band1", band},
        {report, "Table1", table}, // through the report's owner
        {nullptr, "Table1", nullptr},
    };
    for (const Case& c : finds)
        EXPECT_EQ(FindComponentByPath(c.owner, c.path), c.found) << c.path;

    EXPECT_EQ(GetComponentPath(report, band), "Band1");
    EXPECT_EQ(GetComponentPath(report, table), "Table1"); // the report's owner
    EXPECT_EQ(GetComponentPath(nullptr, table), "PathForm.Table1");
    EXPECT_EQ(GetComponentPath(report, inFrame), "PathForm.Frame1.Edit1");
    EXPECT_EQ(GetComponentPath(report, sub), "");
    EXPECT_EQ(GetComponentPath(report, nullptr), "");
    form->Free();
}

// A data module's components are found by the same paths as a form's,
// and the module's path leads back to them; a freed module is gone.
TEST(ReportComponentPaths, DataModulesToo)
{
    TDataModule* module = New<TDataModule>(nullptr);
    module->SetName("PathData");
    TComponent* rows = Named(module, "Rows1");
    TComponent* field = Named(rows, "Field1");
    EXPECT_EQ(FindComponentByPath(nullptr, "PathData.Rows1"), rows);
    EXPECT_EQ(FindComponentByPath(nullptr, "pathdata.Rows1.Field1"), field);
    EXPECT_EQ(FindComponentByPath(nullptr, "PathData.Missing"), nullptr);
    const String path = GetComponentPath(nullptr, rows);
    EXPECT_EQ(path, "PathData.Rows1");
    EXPECT_EQ(FindComponentByPath(nullptr, path), rows);
    module->Free();
    EXPECT_EQ(FindComponentByPath(nullptr, "PathData.Rows1"), nullptr);
}

// Errors a report collects reach its caller as its silent mode says: an
// error box with the text, an exception carrying it, or nothing at all.
TEST(ReportErrorDisplay, FollowsTheSilentMode)
{
    TqvbReport report(nullptr);
    report.EngineOptions()->NewSilentMode = simMessageBoxes;
    EXPECT_EQ(AnswerErrorBoxOf([&] { ShowReportError(&report, "Нет страниц"); }), "Нет страниц");
    report.EngineOptions()->NewSilentMode = simSilent;
    EXPECT_EQ(AnswerErrorBoxOf([&] { EXPECT_NO_THROW(ShowReportError(&report, "не показано")); }), "");
    report.EngineOptions()->NewSilentMode = simReThrow;
    try {
        ShowReportError(&report, "Ошибка в строке 3");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Ошибка в строке 3");
    }
}
