/*
 * Checks how a text object turns its design text or data field into printed text. The fixture
 * connects the report's value event to a table, so a test puts values in, runs one print cycle and
 * compares the text that comes out. The cycle is prepare, fetch, restore: the result can be read
 * only between the last two, since restoring brings back the design text. Further tests look at
 * number and date formats, hidden zeros, highlights, repeated values, page totals, errors and
 * character sets.
 */
#include <gtest/gtest.h>
#include <map>
#include "classlib/core/DateTime.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbReport.h"

namespace {
// A report whose value event answers from a table, as the application's
// value handler answers "element".
class ValueSource : public TObject {
public:
    std::map<String, Variant> values;
    // Counts every question, also those without an answer, so a test can show that a text caused
    // no lookup at all.
    int asked = 0;
    // An unknown name leaves value untouched. That is how a text such as "2 * 21" gets past the
    // table and is worked out by the report.
    void GetValue(const String& name, Variant& value)
    {
        ++asked;
        auto it = values.find(name);
        if (it != values.end())
            value = it->second;
    }
};

// The destructor's body runs before the members are destroyed, so source is still there while the
// report that refers to it is freed.
struct MemoFixture : ::testing::Test {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbReportPage* page = new TqvbReportPage(report);
    TqvbMasterData* band = new TqvbMasterData(page);
    TqvbMemoView* memo = new TqvbMemoView(band);
    ValueSource source;

    MemoFixture()
    {
        report->EngineOptions()->NewSilentMode = simSilent;
        report->OnGetValue = TqvbGetValueEvent(&source, &ValueSource::GetValue);
        memo->SetName("Memo1");
    }
    ~MemoFixture() override { report->Free(); }

    // One whole print cycle. If FetchData throws, RestoreAfterPrint is skipped and the memo stays
    // in its prepared state.
    WideString Fetch(const WideString& text)
    {
        memo->SetText(text);
        memo->PrepareForPrint();
        memo->FetchData();
        WideString result = memo->GetText();
        memo->RestoreAfterPrint();
        return result;
    }
};
} // namespace

TEST_F(MemoFixture, BracketedExpressionsAreReplacedOnce)
{
    source.values["element"] = Variant(String("строка отчёта"));
    source.values["A"] = Variant(1);
    source.values["B"] = Variant(String("[A]"));
    EXPECT_EQ(Fetch(L"[element]"), L"строка отчёта\r\n");
    EXPECT_EQ(Fetch(L"[A] and [B]"), L"1 and [A]\r\n"); // inserted text is not expanded again
    EXPECT_EQ(memo->GetText(), L"[A] and [B]\r\n");      // the design text is back
    // Remembers the count, so that the next fetch can show that a text without brackets asks for
    // nothing.
    int before = source.asked;
    EXPECT_EQ(Fetch(L"no brackets"), L"no brackets\r\n");
    EXPECT_EQ(source.asked, before);
    EXPECT_EQ(Fetch(L"Сумма: [2 * 21]"), L"Сумма: 42\r\n"); // compiled by the report
    memo->SetAllowExpressions(false);
    EXPECT_EQ(Fetch(L"[A]"), L"[A]\r\n");
}

// The two delimiters are given in one string with a comma between them. Once they are replaced,
// square brackets are ordinary text.
TEST_F(MemoFixture, OtherDelimiters)
{
    source.values["A"] = Variant(5);
    memo->SetExpressionDelimiters("<%,%>");
    EXPECT_EQ(Fetch(L"x <%A%> [A]"), L"x 5 [A]\r\n");
}

// The letter after # picks the kind of format: n for numbers, d for dates, b for a pair of words,
// true first, so false gives "No". A row with a null want only asks that some text comes back.
TEST_F(MemoFixture, FormatSuffixes)
{
    source.values["Price"] = Variant(3.0);
    source.values["Sum"] = Variant(1234.5);
    source.values["Paid"] = Variant(false);
    source.values["Zero"] = Variant(0);
    source.values["ZeroText"] = Variant(String("0"));
    source.values["Day"] = Variant::FromDate(EncodeDate(2026, 3, 9));
    struct Case {
        const wchar_t* text;
        const wchar_t* want;
    };
    const Case cases[] = {
        {L"[Price #n%2.2f]", L"3.00"}, // the suffix's '.' is the separator
        {L"[Sum #n%2,2f]", L"1234,50"},
        {L"[Sum #n#,##0.00]", nullptr},
        {L"[Paid #bYes,No]", L"No"},
        {L"[Day #Ddd.mm.yyyy]", L"09.03.2026"},
    };
    for (const Case& c : cases) {
        WideString got = Fetch(c.text);
        if (c.want)
            EXPECT_EQ(got, WideString(c.want) + L"\r\n") << c.text;
        else
            EXPECT_FALSE(got.empty()) << c.text;
    }
    memo->SetHideZeros(true);
    EXPECT_EQ(Fetch(L"[Zero]"), L"\r\n"); // one empty line
    EXPECT_EQ(Fetch(L"[ZeroText]"), L"0\r\n");
}

// HideZeros hides every value that is not text and equals 0, whether it
// comes from an expression or from a data field.
TEST_F(MemoFixture, HideZerosHidesEveryZeroThatIsNotText)
{
    struct Case {
        Variant value;
        WideString want;
    };
    const Case cases[] = {
        {Variant(0), WideString()},
        {Variant(0.0), WideString()},
        {Variant(false), WideString()},
        {Variant::FromDate(0), WideString()},
        {Variant(String("0")), L"0"},
        {Variant(WideString(L"0")), L"0"},
        {Variant(7), L"7"},
    };
    auto* rows = new TqvbUserDataSet(report);
    rows->OnGetValue = TqvbGetValueEvent(&source, &ValueSource::GetValue);
    memo->SetHideZeros(true);
    for (const Case& c : cases) {
        // One name serves both ways in, as the expression [V] and as the data field V.
        source.values["V"] = c.value;
        // The round before left the data set in place, so it is taken away to make the memo print
        // its own text again.
        memo->SetDataSet(nullptr);
        EXPECT_EQ(Fetch(L"[V]"), c.want + L"\r\n") << "expression " << c.value.AsString();
        memo->SetDataSet(rows);
        memo->SetDataField("V");
        // A hidden field leaves the object without text, not an empty line.
        const WideString field = c.want.empty() ? WideString() : c.want + L"\r\n";
        EXPECT_EQ(Fetch(WideString()), field) << "field " << c.value.AsString();
    }
}

// The object's own format applies where the expression has no suffix: three decimals with "/" as
// separator turn 2.5 into "2/500". Value keeps the unformatted number.
TEST_F(MemoFixture, DisplayFormatOfTheObject)
{
    source.values["Sum"] = Variant(2.5);
    memo->DisplayFormat()->SetKind(fkNumeric);
    memo->DisplayFormat()->SetFormatStr("%.3f");
    memo->DisplayFormat()->SetDecimalSeparator("/");
    EXPECT_EQ(Fetch(L"[Sum]"), L"2/500\r\n");
    EXPECT_EQ(memo->Value().AsDouble(), 2.5);
}

// The condition is evaluated during the print cycle, and the outcome is still there after the
// restore inside Fetch. The second run shows that a false condition also switches an active
// highlight off.
TEST_F(MemoFixture, HighlightFollowsItsCondition)
{
    source.values["Debt"] = Variant(true);
    memo->Highlight()->SetCondition("Debt");
    Fetch(L"x");
    EXPECT_TRUE(memo->Highlight()->Active());
    source.values["Debt"] = Variant(false);
    Fetch(L"x");
    EXPECT_FALSE(memo->Highlight()->Active());
}

// A highlight without a colour of its own clears the object's background
// while it is active; the object keeps its colour.
TEST_F(MemoFixture, ActiveHighlightWithoutColourClearsTheBackground)
{
    memo->SetBounds(0, 0, 40, 20);
    memo->SetColor(clRed);
    memo->Highlight()->SetColor(clNone);
    // Starts each time from a new white bitmap; otherwise the red of the first drawing would still
    // show where the second paints nothing. The pixel lies inside the 40 x 20 object, which has no
    // text to cover it.
    auto background = [&](bool lit) {
        memo->Highlight()->SetActive(lit);
        TBitmap bmp;
        bmp.SetSize(60, 30);
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(Rect(0, 0, 60, 30));
        memo->DrawOnCanvas(bmp.Canvas(), 1, 1, 0, 0);
        return bmp.Canvas()->Pixels(35, 15);
    };
    EXPECT_EQ(background(false), clRed);
    EXPECT_EQ(background(true), clWhite);
    EXPECT_EQ(memo->Color(), clRed);
}

// The last printed value has to outlive the restore and the new SetText in each Fetch, or the
// second "A" would be printed again. The repeated one leaves no text at all, not even a line end.
TEST_F(MemoFixture, SuppressRepeatedEmptiesEqualNeighbours)
{
    source.values["v"] = Variant(String("A"));
    memo->SetSuppressRepeated(true);
    WideString first = Fetch(L"[v]");
    WideString second = Fetch(L"[v]");
    source.values["v"] = Variant(String("B"));
    WideString third = Fetch(L"[v]");
    EXPECT_EQ(first, L"A\r\n");
    EXPECT_EQ(second, L"");
    EXPECT_EQ(third, L"B\r\n");
}

TEST_F(MemoFixture, PageTotalPlaceholders)
{
    // "[TotalPages#]" waits for the finished report; "[TOTALPAGES]" is an
    // expression like any other.
    EXPECT_EQ(Fetch(L"Страница из [TotalPages#]"), L"Страница из [TotalPages#]\r\n");
    memo->SetText(L"из [TotalPages#] и [totalpages#]");
    // Set by hand here; GetPlainText puts this number in place of the mark.
    memo->TotalPages = 12;
    WideString plain;
    memo->GetPlainText(plain);
    EXPECT_EQ(plain, L"из 12 и [totalpages#]\r\n"); // only the first is filled
    memo->SetText(L"[TOTALPAGES]");
    memo->GetPlainText(plain);
    EXPECT_EQ(plain, L"[TOTALPAGES]\r\n");
    source.values["TOTALPAGES"] = Variant(3);
    EXPECT_EQ(Fetch(L"[TOTALPAGES]"), L"3\r\n");
}

// The name at the front of the message comes from the report's CurrentObjectName, which is set by
// hand because no report is being run here.
TEST_F(MemoFixture, UnknownExpressionIsAnErrorWithTheObjectName)
{
    report->CurrentObjectName = "Memo1";
    EXPECT_THROW(Fetch(L"[1 + ]"), Exception);
    ASSERT_EQ(report->ErrorList()->Count(), 1);
    EXPECT_EQ(report->ErrorList()->Strings(0).rfind("Memo1: ", 0), 0u);
}

// A data field shown in a font of another character set is read as text of
// that set, in its locale: the bytes of "БВ" in code page 1251 are Greek
// capitals in 1253. The thread's locale is back afterwards.
TEST_F(MemoFixture, DataFieldFollowsTheCharacterSetOfTheFont)
{
    auto* ds = new TqvbUserDataSet(report);
    ds->SetName("Rows");
    ds->OnGetValue = TqvbGetValueEvent(&source, &ValueSource::GetValue);
    // Given as raw bytes and not as letters, so that the character set alone decides which text
    // they stand for.
    source.values["F"] = Variant(String("\xC1\xC2"));
    memo->SetDataSet(ds);
    memo->SetDataField("F");
    memo->SetParentFont(false);
    struct Case {
        int charset;
        const wchar_t* text;
    };
    const Case cases[] = {{DEFAULT_CHARSET, L"\u0411\u0412\r\n"}, {GREEK_CHARSET, L"\u0391\u0392\r\n"}};
    // Taken before the first fetch, so that the check in the loop can tell whether each print
    // cycle put the thread's locale back.
    LCID before = GetThreadLocale();
    for (const Case& c : cases) {
        memo->Font()->SetCharset(c.charset);
        memo->PrepareForPrint();
        memo->FetchData();
        EXPECT_EQ(memo->GetText(), c.text) << "character set " << c.charset;
        memo->RestoreAfterPrint();
        EXPECT_EQ(GetThreadLocale(), before);
    }
}

// Whole turns are dropped, 370 - 360 = 10, but a negative angle is not moved into 0..359: -90
// stays -90 and does not become 270.
TEST(ReportMemo, RotationKeepsItsSign)
{
    TqvbMemoView m(nullptr);
    m.SetRotation(370);
    EXPECT_EQ(m.Rotation(), 10);
    m.SetRotation(-90);
    EXPECT_EQ(m.Rotation(), -90);
}
