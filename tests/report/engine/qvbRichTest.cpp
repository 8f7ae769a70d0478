// The rich-text report object: expressions replaced inside the RTF, height
// measured and content split across pages by the engine, drawing at any
// scale onto a bitmap and onto the PDF printer, and its "RichEdit" bytes in
// report files.
#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include "../model/HostTools.h"
#include "EngineFixture.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "report/engine/qvbProgress.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEdit.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbPrinter.h"
#include <richedit.h>
#include "classlib/core/WinApi.h"
#include "tests/common/ImportPatch.h"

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

// A paragraph long enough to wrap over several lines of a narrow object.
String LongParagraph(int n)
{
    String s = "Абзац " + IntToStr(n) + ":";
    for (int i = 0; i < 12; ++i)
        s += " слово" + IntToStr(i);
    return s;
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

    // The smallest rectangle holding every dark pixel.
    static TRect InkBounds(TBitmap* bmp)
    {
        TRect r = Rect(bmp->Width(), bmp->Height(), 0, 0);
        HDC dc = bmp->Canvas()->Handle();
        for (int y = 0; y < bmp->Height(); ++y)
            for (int x = 0; x < bmp->Width(); ++x) {
                COLORREF c = GetPixel(dc, x, y);
                if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 300) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
            }
        return r;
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

// Indented paragraphs, as the program's instruction has them, stay as they
// were however often the report and its prepared pages are saved and read.
TEST_F(RichFixture, IndentedParagraphsStayAsTheyWereInSavedReportsAndPages)
{
    LoadRtf(rich, Rtf("\\qj\\fi567 Абзац с отступом первой строки.\\par"
                      "\\pard\\li567\\fi-567 Абзац с выступом.\\par"));
    // Each paragraph's first-line and other lines' indents, in points.
    auto indents = [](TqvbRichView* view) {
        std::vector<int> result;
        TVkRichEdit* edit = view->RichEdit();
        for (int at : {0, 40}) {
            edit->SelectRange(at, at, false);
            result.push_back(edit->Paragraph()->FirstIndent());
            result.push_back(edit->Paragraph()->LeftIndent());
        }
        return result;
    };
    auto rtfOf = [](TqvbRichView* view) {
        TStringStream s;
        view->RichEdit()->Lines()->SaveToStream(&s);
        return s.DataString();
    };
    const std::vector<int> designed = indents(rich);
    ASSERT_EQ(designed, (std::vector<int>{28, -28, 0, 28}));
    const String written = rtfOf(rich);
    TStringStream xml;
    report->SaveToStream(&xml);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        auto* back = new TqvbReport(nullptr);
        TScopeExit freeBack([back] { back->Free(); });
        xml.SetPosition(0);
        back->LoadFromStream(&xml);
        auto* copy = dynamic_cast<TqvbRichView*>(back->FindObject("Rich1"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(indents(copy), designed);
        EXPECT_EQ(rtfOf(copy), written);
        xml.SetSize(0);
        back->SaveToStream(&xml);
    }
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TStringStream pages;
    Pages()->SaveToStream(&pages);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ReportSetup other;
        pages.SetPosition(0);
        other.Pages()->LoadFromStream(&pages, false);
        auto* shown = dynamic_cast<TqvbRichView*>(other.Pages()->LoadPage(0)->FindObject("Rich1"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(indents(shown), designed);
        EXPECT_EQ(rtfOf(shown), written);
        pages.SetSize(0);
        other.Pages()->SaveToStream(&pages);
    }
}

TEST_F(RichFixture, DataFieldValuesLoadAsRtfOrPlainText)
{
    rich->SetDataSet(ds);
    rich->SetDataField("Text");
    struct Case {
        const char* name;
        String value;
        std::vector<String> lines;
        bool bold;
    };
    const Case cases[] = {
        {"RTF", Rtf("\\b Жирное\\b0  значение\\par"), {"Жирное значение"}, true},
        {"plain text", "Первая строка\r\nвторая [1+1]", {"Первая строка", "вторая 2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRows(1, [&](int) { return std::map<String, Variant>{{"Text", Variant(c.value)}}; });
        ds->First();
        LoadRtf(rich, Rtf("макет\\par"));
        rich->PrepareForPrint();
        rich->FetchData();
        EXPECT_EQ(Lines(rich), c.lines);
        rich->RichEdit()->SelectRange(0, 1, false);
        EXPECT_EQ(rich->RichEdit()->SelAttributes()->Style().Contains(fsBold), c.bold);
        rich->RestoreAfterPrint();
        EXPECT_EQ(Lines(rich), std::vector<String>{"макет"});
    }
}

TEST_F(RichFixture, WhatDoesNotFitFlowsToTheNextObject)
{
    auto* next = new TqvbRichView(band);
    next->SetName("Rich2");
    next->SetBounds(0, 60, 300, 200);
    next->SetWysiwyg(false);
    rich->SetFlowTo(next);
    String body;
    for (int i = 0; i < 6; ++i)
        body += LongParagraph(i) + " [" + IntToStr(i) + "*10]\\par ";
    LoadRtf(rich, Rtf(body));
    rich->SetHeight(40);
    rich->PrepareForPrint();
    next->PrepareForPrint();
    rich->FetchData();
    std::vector<String> first = Lines(rich), rest = Lines(next);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(rest.empty());
    String all;
    for (const String& l : first)
        all += l + " ";
    for (const String& l : rest)
        all += l + " ";
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(all.find("Абзац " + IntToStr(i) + ":"), String::npos) << i;
        EXPECT_NE(all.find(IntToStr(i * 10)), String::npos) << i; // expanded before flowing
    }
    EXPECT_FALSE(next->AllowExpressions()); // the flowed text is not expanded again
    rich->RestoreAfterPrint();
    next->RestoreAfterPrint();
    // the target is forgotten when it goes
    next->Free();
    EXPECT_EQ(rich->FlowTo(), nullptr);
}

TEST_F(RichFixture, HeightFollowsTheContent)
{
    EXPECT_EQ(rich->CalcHeight(), 0); // nothing in it
    LoadRtf(rich, Rtf("одна строка\\par"));
    Extended one = rich->CalcHeight();
    EXPECT_GT(one, 10);
    EXPECT_LT(one, 40);
    String body;
    for (int i = 0; i < 10; ++i)
        body += LongParagraph(i) + "\\par ";
    LoadRtf(rich, Rtf(body));
    Extended many = rich->CalcHeight();
    EXPECT_GT(many, 10 * one);
    rich->SetWidth(150); // narrower: more lines
    EXPECT_GT(rich->CalcHeight(), many);
}

// A text taller than the tallest window is measured whole, and the engine
// prints all of it, to its last paragraph.
TEST_F(RichFixture, TextTallerThanAnyWindowIsMeasuredAndPrintedWhole)
{
    String body;
    const int count = 2500;
    for (int i = 0; i < count; ++i)
        body += "Строка " + IntToStr(i) + "\\par ";
    LoadRtf(rich, Rtf(body));
    Extended height = rich->CalcHeight();
    // Every line at least 12 pixels: more than 300 inches, past which the
    // text used to count as cut off.
    EXPECT_GT(height, count * 12);
    rich->SetStretchMode(smActualHeight);
    band->SetStretched(true);
    band->SetAllowSplit(true);
    ASSERT_TRUE(Prepare());
    int pages = Pages()->GetPageCount();
    String last;
    for (int i = pages - 1; i >= 0 && last.empty(); --i)
        for (TqvbComponent* c : Pages()->LoadPage(i)->GetAllObjects())
            if (auto* r = dynamic_cast<TqvbRichView*>(c)) {
                r->PlainTextWanted = true;
                WideString text;
                r->GetPlainText(text);
                last = WideToString(text);
            }
    EXPECT_NE(last.find("Строка " + IntToStr(count - 1)), String::npos) << pages << " pages, the last ends with "
                                                                        << last.substr(last.size() - std::min<size_t>(last.size(), 40));
}

TEST_F(RichFixture, TakeNextPartSplitsBetweenParts)
{
    String body;
    for (int i = 0; i < 8; ++i)
        body += LongParagraph(i) + "\\par ";
    LoadRtf(rich, Rtf("\\fi400 " + body));
    // Fewer lines than a paragraph has: parts break inside paragraphs.
    rich->SetHeight(40);
    rich->BeginSplit();
    std::vector<String> seen;
    int parts = 0, continuing = 0;
    Extended spare = 1;
    for (; parts < 50 && spare != 0; ++parts) {
        spare = rich->TakeNextPart();
        EXPECT_GE(spare, 0);
        std::vector<String> part = Lines(rich);
        ASSERT_FALSE(part.empty());
        // each part only holds what fits its height
        EXPECT_LE(rich->CalcHeight(), 40 + 20);
        for (const String& l : part)
            seen.push_back(l);
        if (part.front().rfind("Абзац", 0) != 0) {
            // a part that continues a paragraph starts it without indent
            ++continuing;
            rich->RichEdit()->SelectRange(0, 0, false);
            EXPECT_EQ(rich->RichEdit()->Paragraph()->FirstIndent(), 0) << "part " << parts;
            EXPECT_EQ(rich->RichEdit()->Paragraph()->LeftIndent(), 0) << "part " << parts;
        }
    }
    EXPECT_GT(parts, 2);
    EXPECT_GT(continuing, 2);
    EXPECT_EQ(spare, 0);
    String all;
    for (const String& l : seen)
        all += l + " ";
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(all.find("Абзац " + IntToStr(i) + ":"), String::npos) << i;
}

namespace {
// Counts the bytes every rich-edit window of the thread takes in or gives
// out through its stream messages, by standing between the control and the
// caller's stream callback.
class StreamedBytes {
public:
    StreamedBytes()
    {
        current = this;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &Hook, nullptr, GetCurrentThreadId());
    }
    ~StreamedBytes()
    {
        UnhookWindowsHookEx(hook_);
        current = nullptr;
    }
    long long Bytes = 0;

private:
    struct Relay {
        EDITSTREAMCALLBACK callback;
        DWORD_PTR cookie;
    };
    static DWORD CALLBACK Count(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done)
    {
        auto* relay = reinterpret_cast<Relay*>(cookie);
        DWORD result = relay->callback(relay->cookie, buffer, size, done);
        if (current && done)
            current->Bytes += *done;
        return result;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        auto* msg = reinterpret_cast<CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && current && (msg->message == EM_STREAMIN || msg->message == EM_STREAMOUT)) {
            char name[64] = {};
            GetClassNameA(msg->hwnd, name, sizeof(name));
            String cls = LowerCase(name);
            if (cls.find("rich") != String::npos) {
                auto* es = reinterpret_cast<EDITSTREAM*>(msg->lParam);
                current->relays_.push_back({es->pfnCallback, es->dwCookie});
                es->dwCookie = reinterpret_cast<DWORD_PTR>(&current->relays_.back());
                es->pfnCallback = &Count;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline StreamedBytes* current = nullptr;
    std::deque<Relay> relays_;
    HHOOK hook_ = nullptr;
};
} // namespace

// A long text split into many parts is streamed through the controls a
// few times over in all, not once per part that is left: a text of many
// paragraphs, and one paragraph longer than many parts.
TEST_F(RichFixture, SplittingStreamsALongTextAFewTimesNotOncePerPart)
{
    struct Case {
        const char* shape;
        const char* end; // what ends each entry
    };
    for (const Case& c : {Case{"paragraphs", "\\par "}, Case{"one paragraph", " "}}) {
        SCOPED_TRACE(c.shape);
        String body;
        for (int i = 0; i < 300; ++i)
            body += "Застрахованное лицо " + IntToStr(i) + ": стаж и взносы за год" + c.end;
        LoadRtf(rich, Rtf(body));
        TStringStream design;
        rich->RichEdit()->Lines()->SaveToStream(&design);
        rich->SetHeight(150);
        int parts = 0;
        long long bytes = 0;
        {
            StreamedBytes streamed;
            rich->BeginSplit();
            for (Extended spare = 1; parts < 1000 && spare != 0; ++parts)
                spare = rich->TakeNextPart();
            bytes = streamed.Bytes;
        }
        EXPECT_GT(parts, 10);
        EXPECT_LT(parts, 1000);
        long long size = static_cast<long long>(design.DataString().size());
        EXPECT_GE(bytes, size) << "the text goes through at least once";
        EXPECT_LE(bytes, 8 * size) << "streamed " << bytes << " bytes for a text of " << size << " in " << parts
                                   << " parts";
    }
}

namespace {
// The object's text as its control's window wraps it, line by line, empty
// lines left out.
std::vector<String> WrappedLines(TqvbRichView* view)
{
    TVkRichEdit* edit = view->RichEdit();
    HWND wnd = edit->Handle();
    int count = static_cast<int>(SendMessageA(wnd, EM_GETLINECOUNT, 0, 0));
    std::vector<String> lines;
    for (int i = 0; i < count; ++i) {
        int start = static_cast<int>(SendMessageA(wnd, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        int end = i + 1 < count ? static_cast<int>(SendMessageA(wnd, EM_LINEINDEX, static_cast<WPARAM>(i + 1), 0))
                                : edit->TextLength();
        String line = edit->TextBetween(start, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}
} // namespace

// A paragraph running over many parts is taken a part at a time, cut inside
// itself: the parts hold the lines the whole paragraph has, each once.
TEST_F(RichFixture, AParagraphOverManyPartsKeepsTheLinesOfTheWhole)
{
    String body;
    for (int i = 0; i < 400; ++i)
        body += (i % 7 == 3 ? "{\\b взнос" : "{слово") + IntToStr(i) + "} ";
    // A right indent narrows every line: a part without its paragraph's
    // layout wraps otherwise. (A left indent would not do here: the
    // system's control under Wine writes it back as a first-line indent.)
    LoadRtf(rich, Rtf("\\qc\\ri1200 " + body + "\\par "));
    rich->SetHeight(60);
    rich->CalcHeight(); // lays the whole text out at the object's width
    std::vector<String> whole = WrappedLines(rich);
    ASSERT_GT(whole.size(), 30u);
    rich->BeginSplit();
    std::vector<String> seen;
    int parts = 0;
    for (Extended spare = 1; parts < 200 && spare != 0; ++parts) {
        spare = rich->TakeNextPart();
        EXPECT_LE(rich->CalcHeight(), 60 + 20) << "part " << parts;
        rich->RichEdit()->SelectRange(0, 0, false);
        EXPECT_EQ(rich->RichEdit()->Paragraph()->Alignment(), 2) << "part " << parts;
        std::vector<String> part = WrappedLines(rich);
        seen.insert(seen.end(), part.begin(), part.end());
    }
    // The object's control, emptied through a new window, still lets what
    // lies below show.
    EXPECT_TRUE(GetWindowLongPtrA(rich->RichEdit()->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    EXPECT_GT(parts, 5);
    EXPECT_EQ(seen, whole);
}

// A part cut inside a paragraph that had more paragraphs after it keeps
// that paragraph's layout, not the layout of the last one it was measured
// with: the first paragraph is short enough for the part to be measured
// with the second.
TEST_F(RichFixture, APartCutInsideAParagraphKeepsItsLayout)
{
    String centred, right;
    for (int i = 0; i < 25; ++i)
        centred += "слово" + IntToStr(i) + " ";
    for (int i = 0; i < 12; ++i)
        right += "справа" + IntToStr(i) + " ";
    ASSERT_LT(centred.size(), 256u);
    LoadRtf(rich, Rtf("\\qc " + centred + "\\par \\pard\\qr " + right + "\\par "));
    rich->SetHeight(40);
    rich->BeginSplit();
    rich->TakeNextPart();
    std::vector<String> part = Lines(rich);
    ASSERT_FALSE(part.empty());
    ASSERT_NE(part.front().find("слово0"), String::npos);
    ASSERT_EQ(part.back().find("слово24"), String::npos) << "the cut falls inside the first paragraph";
    rich->RichEdit()->SelectRange(0, 0, false);
    EXPECT_EQ(rich->RichEdit()->Paragraph()->Alignment(), 2);
    int end = rich->RichEdit()->TextLength();
    rich->RichEdit()->SelectRange(end, end, false);
    EXPECT_EQ(rich->RichEdit()->Paragraph()->Alignment(), 2);
}

TEST_F(RichFixture, EngineSplitsALongTextAcrossPages)
{
    String body;
    for (int i = 0; i < 20; ++i)
        body += LongParagraph(i) + "\\par ";
    LoadRtf(rich, Rtf(body));
    String design;
    {
        TStringStream s;
        rich->RichEdit()->Lines()->SaveToStream(&s);
        design = s.DataString();
    }
    rich->SetStretchMode(smActualHeight);
    band->SetStretched(true);
    band->SetAllowSplit(true);
    ASSERT_TRUE(Prepare());
    int pages = Pages()->GetPageCount();
    EXPECT_GT(pages, 2);
    String all;
    for (int i = 0; i < pages; ++i) {
        TqvbReportPage* p = Pages()->LoadPage(i);
        bool found = false;
        for (TqvbComponent* c : p->GetAllObjects())
            if (auto* r = dynamic_cast<TqvbRichView*>(c)) {
                found = true;
                r->PlainTextWanted = true;
                WideString text;
                r->GetPlainText(text);
                all += WideToString(text) + "\r\n";
            }
        EXPECT_TRUE(found) << "page " << i;
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(all.find("Абзац " + IntToStr(i) + ":"), String::npos) << i;
    // the design object holds its design content again
    TStringStream after;
    rich->RichEdit()->Lines()->SaveToStream(&after);
    EXPECT_EQ(after.DataString(), design);
}

TEST_F(RichFixture, DrawnAtTwoScalesOntoABitmap)
{
    LoadRtf(rich, Rtf("\\fs28 Крупный текст\\par"));
    rich->SetBounds(0, 0, 200, 40);
    TRect ink[2];
    const Extended scales[] = {1.0, 2.0};
    for (int n = 0; n < 2; ++n) {
        Extended scale = scales[n];
        SCOPED_TRACE(scale);
        TBitmap bmp;
        bmp.SetWidth(500);
        bmp.SetHeight(120);
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(Rect(0, 0, 500, 120));
        rich->DrawOnCanvas(bmp.Canvas(), scale, scale, 10, 10);
        TRect object = Rect(10, 10, 10 + static_cast<int>(200 * scale), 10 + static_cast<int>(40 * scale));
        EXPECT_GT(DarkPixels(&bmp, object), 50);
        EXPECT_EQ(DarkPixels(&bmp, Rect(0, 0, 500, 120)), DarkPixels(&bmp, object)); // nothing outside
        ink[n] = InkBounds(&bmp);
    }
    // the same layout, twice as large
    int w1 = ink[0].Right - ink[0].Left, w2 = ink[1].Right - ink[1].Left;
    int h1 = ink[0].Bottom - ink[0].Top, h2 = ink[1].Bottom - ink[1].Top;
    EXPECT_GT(w1, 60);
    EXPECT_NEAR(w2, 2 * w1, w1 / 5);
    EXPECT_NEAR(h2, 2 * h1, h1 / 3 + 2);
}

// Over a yellow page a transparent object shows the yellow between its
// letters; an object with a colour of its own covers its place with it.
TEST_F(RichFixture, TransparentObjectShowsWhatLiesBelowItsText)
{
    LoadRtf(rich, Rtf("\\fs28 Крупный текст\\par"));
    rich->SetBounds(0, 0, 200, 40);
    struct Case {
        TColor objectColor, expected;
    } cases[] = {{clNone, clYellow}, {clAqua, clAqua}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectColor);
        rich->SetColor(c.objectColor);
        TBitmap bmp;
        bmp.SetWidth(300);
        bmp.SetHeight(80);
        bmp.Canvas()->Brush()->SetColor(clYellow);
        bmp.Canvas()->FillRect(Rect(0, 0, 300, 80));
        rich->DrawOnCanvas(bmp.Canvas(), 1, 1, 10, 10);
        TRect object = Rect(10, 10, 210, 50);
        EXPECT_GT(DarkPixels(&bmp, object), 50) << "the text is drawn";
        // Black letters blend with the colour below them; nothing is
        // brighter than that colour in any channel (white is).
        int brighter = 0;
        for (int y = object.Top; y < object.Bottom; ++y)
            for (int x = object.Left; x < object.Right; ++x) {
                TColor p = bmp.Canvas()->Pixels(x, y);
                for (int shift : {0, 8, 16})
                    if ((p >> shift & 0xFF) > (c.expected >> shift & 0xFF) + 8) {
                        ++brighter;
                        break;
                    }
            }
        EXPECT_EQ(brighter, 0) << "pixels brighter than the colour of the object's place";
    }
}

namespace {
// The largest picture the painting made, in pixels.
long long largestSurface = 0;
using TCreateDIBSection = HBITMAP(WINAPI*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
TCreateDIBSection systemCreateDIBSection = nullptr;
HBITMAP WINAPI MeasuredCreateDIBSection(HDC dc, const BITMAPINFO* bi, UINT usage, void** bits, HANDLE section,
                                        DWORD offset)
{
    largestSurface = std::max(largestSurface, static_cast<long long>(bi->bmiHeader.biWidth) *
                                                  std::abs(static_cast<long long>(bi->bmiHeader.biHeight)));
    return systemCreateDIBSection(dc, bi, usage, bits, section, offset);
}
} // namespace

// A transparent object reaching far past the page, by its width or by a
// negative gap of a damaged file, paints with pictures no larger than the
// page, and its text is laid out no wider than a window can be.
TEST_F(RichFixture, TransparentObjectFarPastThePagePaintsWithinThePage)
{
    LoadRtf(rich, Rtf("\\fs28 Крупный текст\\par"));
    rich->SetColor(clNone);
    // (a paragraph spaced kilometres apart from the next, as a damaged
    // file's \sa may have it, makes an object as tall)
    struct Case {
        Extended gapX, width, height;
        bool textShows;
    } cases[] = {{2, 20000, 40, true}, {2, 200, 30000, true}, {-20000, 200, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "GapX " << c.gapX << ", " << c.width << " x " << c.height);
        rich->SetGapX(c.gapX);
        rich->SetBounds(0, 0, c.width, c.height);
        TBitmap bmp;
        bmp.SetWidth(300);
        bmp.SetHeight(80);
        bmp.Canvas()->Brush()->SetColor(clYellow);
        bmp.Canvas()->FillRect(Rect(0, 0, 300, 80));
        bmp.Canvas()->Handle();
        {
            ImportPatch create("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(&MeasuredCreateDIBSection));
            ASSERT_TRUE(create.Active());
            systemCreateDIBSection = reinterpret_cast<TCreateDIBSection>(create.Original());
            largestSurface = 0;
            rich->DrawOnCanvas(bmp.Canvas(), 1, 1, 10, 10);
        }
        EXPECT_LE(largestSurface, 300 * 80) << "pixels of the largest picture made while painting";
        RECT window{};
        GetWindowRect(rich->RichEdit()->Handle(), &window);
        EXPECT_LE(window.right - window.left, TVkCustomRichEdit::kMaxLayoutWidth + 100) << "width laid out";
        if (c.textShows) {
            EXPECT_GT(DarkPixels(&bmp, Rect(10, 10, 300, 50)), 50) << "the text is drawn";
        }
    }
}

// The test road's CUPS queue "PDF" writes what is printed to XMLT_PDF_DIR.
TEST_F(RichFixture, PrintedAtTwoScalesOntoThePdfPrinter)
{
    PdfQueue queue = UsePdfPrinter();
    ASSERT_NE(queue.Printer, nullptr) << queue.Missing;
    TqvbPrinter* printer = queue.Printer;
    const String& dir = queue.Dir;
    rich->SetWysiwyg(true); // measured against the printer
    LoadRtf(rich, Rtf("Сверка пачек \\b персучёта\\b0\\par Второй абзац справки\\par"));
    rich->SetBounds(0, 0, 400, 80);
    String tag = Format("XMLT_rich_%u", static_cast<unsigned>(GetTickCount()));
    printer->ApplyPrintSettings(9, poPortrait, 0, 0, 7, 1, 1);
    printer->Title = StringReplace(tag, "_", " ", rfReplaceAll);
    ASSERT_GT(printer->StartDocument(), 0);
    printer->StartNewPage();
    Extended dpi = printer->Resolution.X / 96.0;
    rich->DrawOnCanvas(printer->Canvas, dpi, dpi, printer->Resolution.X, printer->Resolution.Y);
    rich->DrawOnCanvas(printer->Canvas, 2 * dpi, 2 * dpi, printer->Resolution.X, 3 * printer->Resolution.Y);
    printer->FinishPage();
    printer->FinishDocument();
    String pdf = WaitForPdf(dir, tag, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF named after " << tag;
    String text = Utf8ToAnsi(RunHostTool("pdftotext", pdf + " -"));
    auto count = [&](const String& word) {
        int n = 0;
        for (size_t p = text.find(word); p != String::npos; p = text.find(word, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("персучёта"), 2) << text;
    EXPECT_EQ(count("Второй абзац справки"), 2) << text;
    // the second copy stands twice as tall on paper as the first
    GreyPage page = RasterisePage(pdf, 1, 50);
    ASSERT_GT(page.Width, 0);
    auto inkRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom && y < page.Height; ++y)
            for (int x = 0; x < page.Width; ++x)
                if (page.At(x, y) < 128) {
                    ++rows;
                    break;
                }
        return rows;
    };
    int first = inkRows(45, 100), second = inkRows(145, 245);
    EXPECT_GT(first, 3);
    EXPECT_GT(second, first * 3 / 2);
}

// The control prints its whole content, page after page, and keeps it.
TEST_F(RichFixture, ControlPrintsItsContentOnThePdfPrinter)
{
    PdfQueue queue = UsePdfPrinter();
    ASSERT_NE(queue.Printer, nullptr) << queue.Missing;
    const String& dir = queue.Dir;
    String body;
    for (int n = 0; n < 60; ++n)
        body += "\\fs32 " + LongParagraph(n) + "\\par ";
    LoadRtf(rich, Rtf(body));
    TStringStream before;
    rich->RichEdit()->Lines()->SaveToStream(&before);
    String tag = Format("XMLT_richprint_%u", static_cast<unsigned>(GetTickCount()));
    RECT placeBefore{}, placeAfter{};
    GetWindowRect(rich->RichEdit()->Handle(), &placeBefore);
    rich->RichEdit()->PrintContent(StringReplace(tag, "_", " ", rfReplaceAll));
    GetWindowRect(rich->RichEdit()->Handle(), &placeAfter);
    EXPECT_TRUE(EqualRect(&placeBefore, &placeAfter)); // the control keeps its place
    TStringStream after;
    rich->RichEdit()->Lines()->SaveToStream(&after);
    EXPECT_EQ(after.DataString(), before.DataString());
    String pdf = WaitForPdf(dir, tag, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF named after " << tag;
    String info = RunHostTool("pdfinfo", pdf);
    int pages = 0;
    if (size_t at = info.find("Pages:"); at != String::npos)
        pages = std::atoi(info.c_str() + at + 6);
    EXPECT_GE(pages, 2) << info;
    String text = Utf8ToAnsi(RunHostTool("pdftotext", pdf + " -"));
    EXPECT_NE(text.find("Абзац 0:"), String::npos);
    EXPECT_NE(text.find("Абзац 59:"), String::npos);
}

namespace {
// Presses Cancel in the progress window shown on the screen.
bool PressProgressCancel()
{
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* progress = dynamic_cast<TqvbProgress*>(Screen->Forms(i));
            progress && progress->HandleAllocated() && IsWindowVisible(progress->Handle())) {
            progress->CancelB->Click();
            return true;
        }
    return false;
}

// Cancel is pressed once the first value is read and the run lets a
// message through (the long load is under way then), or at the moment a
// given field of a given record is read, before the run has heard it.
int richCancelPresses = 0;
const RowSource* richCancelSource = nullptr;
void CALLBACK PressCancelOnceReading(HWND, UINT, UINT_PTR id, DWORD)
{
    if (richCancelSource && richCancelSource->reads > 0 && PressProgressCancel()) {
        KillTimer(nullptr, id);
        ++richCancelPresses;
    }
}

class PressCancelOnRead : public TObject {
public:
    RowSource* source = nullptr;
    const char* field = nullptr;
    int record = 0;
    void GetValue(const String& name, Variant& value)
    {
        source->GetValue(name, value);
        if (field && name == field && source->dataSet->RecNo() == record && richCancelPresses == 0 &&
            PressProgressCancel())
            ++richCancelPresses;
    }
};

TqvbRichView* AddRich(TqvbBand* band, const char* name, Extended top, Extended height, TqvbDataSet* ds,
                      const char* field)
{
    auto* view = new TqvbRichView(band);
    view->SetName(name);
    view->SetBounds(0, top, 300, height);
    view->SetWysiwyg(false);
    if (field) {
        view->SetDataSet(ds);
        view->SetDataField(field);
    }
    return view;
}
} // namespace

// A record whose rich text takes the control a minute and more to lay out:
// Cancel is heard inside its load, however the press reaches the run, and
// the run ends within a paragraph's layout; as it unwinds, the objects it
// still prints keep their text.
struct RichCancel : ::testing::Test {
    static void SetUpTestSuite() { RegisterReportEngine(); }
};

TEST_F(RichCancel, IsHeardWhileALongTextLoads)
{
    String paragraph;
    while (paragraph.size() < 6000)
        paragraph += "абвгдежзи ";
    String body;
    for (int i = 0; i < 40; ++i)
        body += paragraph + "\\par ";
    const String longText = Rtf(body);
    const struct Case {
        const char* what;
        const char* field; // pressed as this field is read; nullptr: once the load runs
        int records;       // the last record's text is the long one
        int pressRecord;
        bool leadingObject; // a short rich text before the long one in the band
        bool newPageEachRecord;
    } cases[] = {
        {"pressed while the text loads", nullptr, 1, 0, false, false},
        {"pressed as the text is read, before its load", "Text", 1, 0, false, false},
        {"heard first by a short text before it in the band", "Lead", 1, 0, true, false},
        {"pressed after a record: the run stops before the next one", "N", 2, 0, false, true},
        {"heard in a band that then goes on to the next page", "Text", 2, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportSetup s;
        s.report->OldStyleProgress = true;
        s.report->ShowProgress = true;
        const int records = c.records;
        s.SetRows(records, [&](int i) {
            const bool last = i == records - 1;
            return std::map<String, Variant>{{"Text", Variant(last ? longText : Rtf("короткий\\par"))},
                                             {"Lead", Variant(Rtf("вступление\\par"))},
                                             {"Foot", Variant(Rtf("подвал\\par"))},
                                             {"N", Variant(i + 1)}};
        });
        auto* band = s.AddBand<TqvbMasterData>("RowsBand", 0, 100);
        band->SetDataSet(s.ds);
        band->SetStartNewPage(c.newPageEachRecord);
        if (c.leadingObject)
            AddRich(band, "Lead", 0, 20, s.ds, "Lead");
        TqvbRichView* rich = AddRich(band, "Long", 20, 60, s.ds, "Text");
        LoadRtf(rich, Rtf("макет\\par"));
        s.AddMemo(band, "Number", L"[Rows.\"N\"]", 0, 50)->SetTop(80);
        auto* footer = s.AddBand<TqvbPageFooter>("Footer", 200, 20);
        AddRich(footer, "FooterRich", 0, 20, s.ds, "Foot");

        richCancelPresses = 0;
        richCancelSource = &s.source;
        PressCancelOnRead onRead;
        onRead.source = &s.source;
        onRead.field = c.field;
        onRead.record = c.pressRecord;
        if (c.field)
            s.ds->OnGetValue = TqvbGetValueEvent(&onRead, &PressCancelOnRead::GetValue);
        const UINT_PTR timer = c.field ? 0 : SetTimer(nullptr, 0, 50, &PressCancelOnceReading);
        TScopeExit forget([&] {
            if (timer)
                KillTimer(nullptr, timer);
            richCancelSource = nullptr;
            s.ds->OnGetValue = TqvbGetValueEvent(&s.source, &RowSource::GetValue);
        });
        const DWORD start = GetTickCount();
        s.Prepare();
        // Laid out whole, the text takes the control a minute and more; a
        // press heard only after that would end the run no sooner.
        EXPECT_LT(GetTickCount() - start, 10000u);
        EXPECT_EQ(richCancelPresses, 1);
        EXPECT_TRUE(s.report->Terminated());
        EXPECT_EQ(s.report->ErrorList()->Count(), 0) << s.report->ErrorList()->Text();
        // the design content is back
        EXPECT_EQ(Lines(rich), std::vector<String>{"макет"});
        ASSERT_GT(s.Pages()->GetPageCount(), 0);
        auto footerText = [&](int page) {
            String text;
            for (TqvbComponent* o : s.Pages()->LoadPage(page)->GetAllObjects())
                if (auto* r = dynamic_cast<TqvbRichView*>(o); r && r->Name() == "FooterRich") {
                    r->PlainTextWanted = true;
                    WideString wide;
                    r->GetPlainText(wide);
                    text = WideToString(wide);
                }
            return text;
        };
        const int last = s.Pages()->GetPageCount() - 1;
        if (c.newPageEachRecord)
            EXPECT_EQ(last, 0) << "the record after the press was output";
        EXPECT_NE(footerText(last).find("подвал"), String::npos) << "last page: " << footerText(last);
        if (last > 0)
            EXPECT_NE(footerText(0).find("подвал"), String::npos) << "first page: " << footerText(0);
    }
}
