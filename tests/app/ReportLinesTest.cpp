#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "app/ReportLines.h"
#include "app/Unit1.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"

namespace {

// Lines of every kind a list meets: empty ones and Cyrillic ones; packed,
// one longer than the blocks the text lies in, so that it runs across them
// (the memo's window would take long to lay such a line out).
std::vector<String> SampleLines(bool withLongLine)
{
    std::vector<String> lines = {"Рег.№ 073-001-000001 СНИЛС: 111-111-111 11", "", "  2010 г. 2 кв. !ПЕРЕПЛАТА!", ""};
    if (withLongLine) {
        String longLine(3 << 19, 'ж');
        longLine[0] = 'a';
        longLine.back() = 'z';
        lines.insert(lines.begin() + 2, longLine);
    }
    return lines;
}

void Fill(TStrings& list, const std::vector<String>& lines)
{
    for (const String& line : lines)
        list.Add(line);
}

std::vector<String> LinesOf(TStrings& list)
{
    std::vector<String> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

// The report's lines behave as a string list's do, whether packed or
// shown in the memo.
TEST(ReportLinesTest, ChangesGiveWhatAStringListGives)
{
    const std::vector<std::pair<const char*, std::function<void(TStrings&)>>> changes = {
        {"none", [](TStrings&) {}},
        {"insert first", [](TStrings& l) { l.Insert(0, "первая"); }},
        {"insert in the middle", [](TStrings& l) { l.Insert(2, "вставка"); }},
        {"insert at the end", [](TStrings& l) { l.Insert(l.Count(), "в конце"); }},
        {"delete in the middle", [](TStrings& l) { l.Delete(2); }},
        {"delete the last", [](TStrings& l) { l.Delete(l.Count() - 1); }},
        {"replace", [](TStrings& l) { l.SetStrings(1, "новая"); }},
        {"add after", [](TStrings& l) { l.Add("ещё"); }},
        {"clear and add", [](TStrings& l) {
             l.Clear();
             l.Add("одна");
         }},
    };
    TForm1* form = TCustomForm::Create<TForm1>(Application);
    form->Memo1->HandleNeeded();
    for (bool shown : {false, true})
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(String(name) + (shown ? ", shown" : ""));
            TStringList expected;
            TReportLines lines;
            Fill(expected, SampleLines(!shown));
            Fill(lines, SampleLines(!shown));
            if (shown)
                lines.ShowIn(form->Memo1);
            change(expected);
            change(lines);
            ASSERT_EQ(lines.Count(), expected.Count());
            EXPECT_TRUE(LinesOf(lines) == LinesOf(expected));
            EXPECT_TRUE(lines.Text() == expected.Text());
            EXPECT_THROW(lines.Strings(lines.Count()), EStringListError);
        }
    form->Free();
}

// Shown, the lines are the memo's text, however many blocks they filled;
// set anew, that text takes them along. A memo without a window gets them
// as its text and the list keeps its own.
TEST(ReportLinesTest, ShownLinesLiveInTheMemo)
{
    TForm1* form = TCustomForm::Create<TForm1>(Application);
    TMemo* memo = form->Memo1;
    std::vector<String> many = SampleLines(false);
    for (int i = 0; many.size() < 15000; ++i)
        many.push_back(Format("%5d Иванов Иван Иванович %50s", i, "!ПЕРЕПЛАТА!"));
    TReportLines lines;
    Fill(lines, many);
    String joined = lines.Text();
    ASSERT_GT(joined.size(), std::size_t{1} << 20);
    joined.resize(joined.size() - 2);

    ASSERT_FALSE(memo->HandleAllocated());
    lines.ShowIn(memo);
    EXPECT_TRUE(memo->Text() == joined);
    memo->SetText("другой текст");
    EXPECT_TRUE(LinesOf(lines) == many) << "a memo without a window does not hold the lines";

    memo->HandleNeeded();
    lines.ShowIn(memo);
    EXPECT_TRUE(memo->Text() == joined);
    EXPECT_TRUE(LinesOf(lines) == many);
    EXPECT_TRUE(lines.Text() == joined + "\r\n");
    memo->Lines()->Clear();
    EXPECT_EQ(lines.Count(), 0) << "the lines went with the memo's text";
    EXPECT_EQ(lines.Text(), "");

    lines.Add("снова");
    lines.ShowIn(memo);
    EXPECT_EQ(memo->Text(), "снова");
    lines.Add("ещё");
    EXPECT_EQ(memo->Text(), "снова") << "a change after showing leaves the memo as it was";
    EXPECT_TRUE(LinesOf(lines) == (std::vector<String>{"снова", "ещё"}));
    form->Free();
}

} // namespace
