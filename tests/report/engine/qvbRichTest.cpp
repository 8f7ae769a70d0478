// The rich-text report object: expressions replaced inside the RTF, height
// measured and content split across pages by the engine, drawing at any
// scale onto a bitmap and onto the PDF printer, and its "RichEdit" bytes in
// report files.
#include <gtest/gtest.h>
#include <memory>
#include "../model/HostTools.h"
#include "EngineFixture.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEdit.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbPrinter.h"

namespace {

String Rtf(const String& body)
{
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
           "{\\colortbl;\\red255\\green0\\blue0;}\\pard\\f0\\fs20 " +
           body + "}";
}

void LoadRtf(TqvbRichView* view, const String& rtf)
{
    TStringStream s(rtf);
    view->RichEdit()->Lines()->LoadFromStream(&s);
}

std::vector<String> Lines(TqvbRichView* view)
{
    std::vector<String> lines;
    TRichEditStrings* l = view->RichEdit()->Lines();
    for (int i = 0; i < l->Count(); ++i)
        lines.push_back(l->Strings(i));
    return lines;
}

// Answers the report's variables from a table.
class Values : public TObject {
public:
    std::map<String, Variant> values;
    void GetValue(const String& name, Variant& value)
    {
        auto it = values.find(name);
        if (it != values.end())
            value = it->second;
    }
};

struct RichFixture : EngineFixture {
    Values vars;
    TqvbReportTitle* band = nullptr;
    TqvbRichView* rich = nullptr;

    RichFixture()
    {
        band = AddBand<TqvbReportTitle>("Title", 0, 100);
        rich = new TqvbRichView(band);
        rich->SetName("Rich1");
        rich->SetBounds(0, 0, 300, 100);
        // The screen is the reference device unless a test asks otherwise.
        rich->SetWysiwyg(false);
    }

    std::vector<String> Fetch(const String& rtf)
    {
        LoadRtf(rich, rtf);
        rich->PrepareForPrint();
        rich->FetchData();
        std::vector<String> result = Lines(rich);
        rich->RestoreAfterPrint();
        return result;
    }

    // Dark pixels of a bitmap within a rectangle.
    static int DarkPixels(TBitmap* bmp, const TRect& r)
    {
        int n = 0;
        HDC dc = bmp->Canvas()->Handle();
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 300)
                    ++n;
            }
        return n;
    }
};

} // namespace

TEST_F(RichFixture, ExpressionsAreReplacedInsideTheFormattedText)
{
    vars.values = {{"A", Variant(String("[B]"))}, {"B", Variant(7)}};
    report->OnGetValue = TqvbGetValueEvent(&vars, &Values::GetValue);
    struct Case {
        const char* name;
        const char* delimiters;
        String body;
        std::vector<String> lines;
    };
    const Case cases[] = {
        {"sum", "[,]", "Итого: [1+1] руб.\\par", {"Итого: 2 руб."}},
        {"value holding delimiters stays", "[,]", "[A] и [B]\\par", {"[B] и 7"}},
        {"after paragraphs", "[,]", "первый\\par второй\\par третий [2*3]\\par", {"первый", "второй", "третий 6"}},
        {"other delimiters", "<,>", "<1+1> и [1+1]\\par", {"2 и [1+1]"}},
        {"no comma: nothing replaced", "[]", "[1+1]\\par", {"[1+1]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rich->SetExpressionDelimiters(c.delimiters);
        EXPECT_EQ(Fetch(Rtf(c.body)), c.lines);
    }
    rich->SetExpressionDelimiters("[,]");
    rich->SetAllowExpressions(false);
    EXPECT_EQ(Fetch(Rtf("[1+1]\\par")), std::vector<String>{"[1+1]"});
}

TEST_F(RichFixture, ReplacedValueTakesTheFormattingOfItsExpression)
{
    LoadRtf(rich, Rtf("до \\b\\cf1 [2+3]\\cf0\\b0  после\\par"));
    rich->PrepareForPrint();
    rich->FetchData();
    TVkRichEdit* edit = rich->RichEdit();
    ASSERT_EQ(Lines(rich), std::vector<String>{"до 5 после"});
    edit->SelectRange(3, 4, false);
    EXPECT_TRUE(edit->SelAttributes()->Style().Contains(fsBold));
    EXPECT_EQ(edit->SelAttributes()->Color(), clRed);
    edit->SelectRange(5, 9, false);
    EXPECT_FALSE(edit->SelAttributes()->Style().Contains(fsBold));
    rich->RestoreAfterPrint();
    EXPECT_EQ(Lines(rich), std::vector<String>{"до [2+3] после"}); // the design content is back
}

TEST_F(RichFixture, ContentTravelsInReportFiles)
{
    LoadRtf(rich, Rtf("Текст \\b отчёта\\b0\\par"));
    TStringStream xml;
    report->SaveToStream(&xml);
    auto* back = new TqvbReport(nullptr);
    back->EngineOptions()->NewSilentMode = simSilent;
    xml.SetPosition(0);
    back->LoadFromStream(&xml);
    auto* copy = dynamic_cast<TqvbRichView*>(back->FindObject("Rich1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Lines(copy), std::vector<String>{"Текст отчёта"});
    copy->RichEdit()->SelectRange(7, 8, false);
    EXPECT_TRUE(copy->RichEdit()->SelAttributes()->Style().Contains(fsBold));
    EXPECT_EQ(copy->GetKindName(), "obRich");
    back->Free();
}

