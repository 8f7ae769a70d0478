#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <vector>
#include <windows.h>
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "report/model/qvbXML.h"
#include "report/model/qvbXMLSerializer.h"
#include "ReportFixture.h"

namespace {
const char* Header = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

struct ReportPtr {
    TqvbReport* r;
    explicit ReportPtr(TqvbReport* report) : r(report) {}
    ~ReportPtr() { r->Free(); }
    TqvbReport* operator->() const { return r; }
    operator TqvbReport*() const { return r; }
};

String ReadFileText(const String& path)
{
    TFileStream f(path, fmOpenRead);
    String s(static_cast<std::size_t>(f.Size()), '\0');
    if (!s.empty())
        f.Read(s.data(), static_cast<Int64>(s.size()));
    return s;
}

void WriteFileText(const String& path, const String& text)
{
    TFileStream f(path, fmCreate);
    f.Write(text.data(), static_cast<Int64>(text.size()));
}
} // namespace

// The written XML must equal the checked-in file; XMLT_REGENERATE_GOLDEN=1
// writes it anew instead (on purpose only). Numbers follow the locale, so
// the file is the Russian locale's.
TEST(ReportXML, RepresentativeReportMatchesGoldenFile)
{
    ReportPtr r(BuildSampleReport());
    String xml = ReportToXML(r);
    String path = String(XMLT_TEST_DATA) + "/golden/sample_report.xml";
    if (std::getenv("XMLT_REGENERATE_GOLDEN")) {
        WriteFileText(path, xml);
        GTEST_SKIP() << "regenerated " << path;
    }
    ASSERT_TRUE(FileExists(path)) << path << " is missing; regenerate with XMLT_REGENERATE_GOLDEN=1";
    EXPECT_EQ(xml, ReadFileText(path));
}

TEST(ReportXMLLocale, ReadBackGivesTheSameTreeAndText)
{
    ReportPtr r(BuildSampleReport());
    String xml = ReportToXML(r);
    ReportPtr back(new TqvbReport(nullptr));
    back->EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(back, xml);
    EXPECT_EQ(back->ErrorList()->Count(), 0) << back->ErrorList()->Text();
    // Reading adds the data page that holds the loose data set.
    ASSERT_NE(back->FindObject("Data"), nullptr);
    EXPECT_EQ(back->FindObject("Rows")->Parent(), back->FindObject("Data"));
    auto* memo = dynamic_cast<TqvbMemoView*>(back->FindObject("Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Parent()->Name(), "MasterData1");
    EXPECT_EQ(memo->GetText(), L"[element]\r\n");
    EXPECT_EQ(memo->Font()->Name(), "Courier New");
    EXPECT_EQ(memo->Frame()->Typ().Mask(), 9u);
    EXPECT_EQ(memo->Frame()->LeftLine()->Color(), clRed);
    EXPECT_EQ(memo->Frame()->TopLine()->Width(), 0.5);
    EXPECT_EQ(memo->HAlign(), haCenter);
    auto* band = dynamic_cast<TqvbMasterData*>(back->FindObject("MasterData1"));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Height(), 18.9);
    EXPECT_EQ(band->DataSet(), back->FindObject("Rows"));
    auto* page = dynamic_cast<TqvbReportPage*>(back->FindObject("Page1"));
    EXPECT_EQ(page->Orientation(), poLandscape);
    EXPECT_EQ(page->PaperWidth(), 297);
    EXPECT_EQ(back->Variables()->GetVariable("Count").AsInteger(), 3);
    EXPECT_EQ(back->Variables()->GetVariable("Title").AsString(), "'Сверка'");
    ASSERT_NE(back->Styles()->Find("bold"), nullptr);
    EXPECT_TRUE(back->Styles()->Find("Bold")->Font()->Style().Contains(fsBold));
    EXPECT_EQ(back->DataSets()->GetItem(0)->DataSet(), back->FindObject("Rows"));
    auto* styled = dynamic_cast<TqvbMemoView*>(back->FindObject("Memo2"));
    EXPECT_EQ(styled->Style(), "Bold");
    EXPECT_EQ(styled->Color(), 0xEEEEEE);
    EXPECT_TRUE(styled->Font()->Style().Contains(fsBold));
    EXPECT_EQ(back->ReportOptions()->Author, "Отдел персучёта");
    EXPECT_EQ(dynamic_cast<TqvbDialogPage*>(back->FindObject("DialogPage1"))->Caption(), "Параметры");
    EXPECT_EQ(dynamic_cast<TqvbLineView*>(back->FindObject("Line1"))->ArrowEnd(), true);
    EXPECT_EQ(dynamic_cast<TqvbShapeView*>(back->FindObject("Shape1"))->Shape(), skEllipse);

    // The data page now stands first; written again, the tree is the same.
    ReportPtr again(new TqvbReport(nullptr));
    again->EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(again, ReportToXML(back));
    EXPECT_EQ(ReportToXML(again), ReportToXML(back));
}

// Files written before the collections became strings of XML attributes
// hold them in the class library's collection form: such a file reads to
// the same report as one written now.
TEST(ReportXMLLocale, OlderCollectionFormStillReads)
{
    String older = ReadFileText(String(XMLT_TEST_DATA) + "/sample_report_collection_form.xml");
    ReportPtr sample(BuildSampleReport());
    String current = ReportToXML(sample);
    ASSERT_NE(older, current);
    // The older form escapes high characters by their Unicode code, so they
    // come back through the system's code page; only where that is Cyrillic
    // do they meet the 8-bit text the current form keeps as it is.
    const bool cyrillic = GetACP() == 1251;
    char olderTitle[16] = {};
    WideCharToMultiByte(CP_ACP, 0, L"'Сверка'", -1, olderTitle, sizeof olderTitle, nullptr, nullptr);
    std::vector<String> rewritten;
    for (const String& xml : {older, current}) {
        const bool isOlder = rewritten.empty();
        ReportPtr r(new TqvbReport(nullptr));
        r->EngineOptions()->NewSilentMode = simSilent;
        LoadReportXML(r, xml);
        EXPECT_EQ(r->ErrorList()->Count(), 0) << r->ErrorList()->Text();
        ASSERT_EQ(r->DataSets()->Count(), 1);
        EXPECT_EQ(r->DataSets()->GetItem(0)->DataSet(), r->FindObject("Rows"));
        EXPECT_EQ(r->Variables()->GetVariable("Title").AsString(),
                  isOlder ? String(olderTitle) : String("'Сверка'"));
        EXPECT_EQ(r->Variables()->GetVariable("Count").AsInteger(), 3);
        ASSERT_NE(r->Styles()->Find("Bold"), nullptr);
        EXPECT_EQ(r->Styles()->Find("Bold")->Color(), 0xEEEEEE);
        EXPECT_EQ(r->Styles()->Find("Bold")->Font()->Name(), "Arial");
        rewritten.push_back(ReportToXML(r));
    }
    // Written again, the older file gives what the current one gives.
    if (cyrillic) {
        EXPECT_TRUE(rewritten[0] == rewritten[1]);
    }
}

TEST(ReportXMLLocale, FloatsReadUnderEitherSeparator)
{
    for (const char* text : {"10.5", "10,5"}) {
        ReportPtr r(new TqvbReport(nullptr));
        LoadReportXML(r, String(Header) + "<TqvbReport><TqvbReportPage Name=\"P\"><TqvbMasterData Name=\"B\" Left=\"" +
                             text + "\" l=\"" + text + "\"/></TqvbReportPage></TqvbReport>");
        EXPECT_EQ(r->FindObject("B")->Left(), 10.5) << text;
    }
}

TEST(ReportXML, ReaderRules)
{
    ReportPtr r(new TqvbReport(nullptr));
    r->EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(r, String(Header) +
                         "<TqvbReport Name=\"Ignored\">"
                         "<TqvbReportPage Name=\"P\">"
                         "<TqvbMasterData Name=\"B\" Child=\"C\" Height=\"20\">"
                         "<TqvbMemoView Name=\"M\" HAlign=\"2\" VAlign=\"vaBottom\" Frame.Width=\"2\" "
                         "Frame.LeftLine.Color=\"255\" NoSuchProperty=\"1\" u=\"a&#13;&#10;b\"/>"
                         "<TqvbNoSuchView Name=\"X\"><TqvbMemoView Name=\"Inner\"/></TqvbNoSuchView>"
                         "</TqvbMasterData>"
                         "<TqvbChild Name=\"C\"/>"
                         "</TqvbReportPage></TqvbReport>");
    ASSERT_EQ(r->ErrorList()->Count(), 1);
    EXPECT_NE(r->ErrorList()->Strings(0).find("TqvbNoSuchView"), String::npos);
    EXPECT_EQ(r->FindObject("Inner"), nullptr); // skipped with its subtree
    EXPECT_EQ(r->Name(), "");                    // a report keeps its own name
    auto* m = dynamic_cast<TqvbMemoView*>(r->FindObject("M"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->HAlign(), haCenter);
    EXPECT_EQ(m->VAlign(), vaBottom);
    EXPECT_EQ(m->Frame()->Width(), 2);
    EXPECT_EQ(m->Frame()->LeftLine()->Color(), 255);
    EXPECT_EQ(m->Frame()->RightLine()->Color(), clBlack);
    EXPECT_EQ(m->GetText(), L"a\r\nb\r\n");
    // A band written later is still found.
    EXPECT_EQ(dynamic_cast<TqvbBand*>(r->FindObject("B"))->Child(), r->FindObject("C"));
}

// "Text" of a wide list (here the text object's Memo) is 8-bit text in the
// system code page, widened; the text object's own "Text" is UTF-8.
TEST(ReportXML, WideListTextIsWidenedFromTheSystemCodePage)
{
    ReportPtr r(new TqvbReport(nullptr));
    r->EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(r, String(Header) +
                         "<TqvbReport><TqvbReportPage Name=\"P\"><TqvbMasterData Name=\"B\">"
                         "<TqvbMemoView Name=\"Wide\" Memo.Text=\"Итог&#13;&#10;всего\"/>"
                         "<TqvbMemoView Name=\"Own\" Text=\"" + AnsiToUtf8("Итог") + "\"/>"
                         "</TqvbMasterData></TqvbReportPage></TqvbReport>");
    EXPECT_EQ(r->ErrorList()->Count(), 0) << r->ErrorList()->Text();
    auto* wide = dynamic_cast<TqvbMemoView*>(r->FindObject("Wide"));
    auto* own = dynamic_cast<TqvbMemoView*>(r->FindObject("Own"));
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(wide->GetText(), L"Итог\r\nвсего\r\n");
    EXPECT_EQ(own->GetText(), L"Итог\r\n");
}

TEST(ReportXML, MalformedXMLStopsTheLoadWithAnError)
{
    ReportPtr r(new TqvbReport(nullptr));
    r->EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(r, String(Header) + "<TqvbReport><TqvbReportPage Name=\"P\"></TqvbReport>");
    ASSERT_EQ(r->ErrorList()->Count(), 1);
    EXPECT_EQ(r->ErrorList()->Strings(0), "Invalid file format");
}

TEST(ReportXML, PropDataOfDifferentLengthsEachReadOnlyItsOwnBytes)
{
    // The first data set carries a long block, the second a short one: the
    // second must not see what is left of the first.
    ReportPtr r(BuildSampleReport());
    auto* page = new TqvbDialogPage(r);
    page->SetName("D2");
    auto* big = new TqvbUserDataSet(page);
    big->SetName("Big");
    big->SetBounds(123456789, 987654321, 28, 28);
    auto* small = new TqvbUserDataSet(page);
    small->SetName("Small");
    small->SetBounds(1, 2, 28, 28);
    String xml = ReportToXML(r);
    ReportPtr back(new TqvbReport(nullptr));
    back->EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(back, xml);
    EXPECT_EQ(back->FindObject("Big")->Left(), 123456789);
    EXPECT_EQ(back->FindObject("Small")->Left(), 1);
    EXPECT_EQ(back->FindObject("Small")->Top(), 2);
    // A damaged block is refused alone; the rest loads.
    LoadReportXML(back, String(Header) +
                            "<TqvbReport><TqvbDialogPage Name=\"D\"><TqvbUserDataSet Name=\"U\" "
                            "PropData=\"6F626A6563\" UserName=\"Users\"/></TqvbDialogPage></TqvbReport>");
    auto* u = dynamic_cast<TqvbUserDataSet*>(back->FindObject("U"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->UserName(), "Users");
}

TEST(ReportXML, WriteAllValuesAndAncestorRules)
{
    ReportPtr r(BuildSampleReport());
    auto* memo = dynamic_cast<TqvbMemoView*>(r->FindObject("Memo1"));
    String plain = qvbObjectToText(memo);
    EXPECT_EQ(plain.find("WordWrap="), String::npos); // default left out
    TStringStream s;
    memo->SaveToStream(&s, false, false, true);
    EXPECT_NE(s.DataString().find("WordWrap=\"True\""), String::npos);

    // Against an ancestor only the differences are written.
    TqvbXMLSerializer ser(nullptr);
    auto* other = new TqvbMemoView(memo->Parent());
    other->Assign(memo);
    other->SetLeft(99);
    String diff;
    ser.GetPropertiesText(other, "", diff, memo);
    EXPECT_EQ(diff, " Left=\"99\"");

    // Without an ancestor a text object always carries its text, an empty
    // one too; against an ancestor with the same text it goes without.
    other->SetText(WideString());
    String own;
    ser.GetPropertiesText(other, "", own, nullptr);
    EXPECT_NE(own.find(" Text=\"\""), String::npos) << own;
    auto* empty = new TqvbMemoView(memo->Parent());
    empty->Assign(other);
    String same;
    ser.GetPropertiesText(empty, "", same, other);
    EXPECT_EQ(same.find("Text="), String::npos) << same;
}

TEST(ReportXML, CompactDifferenceAttributes)
{
    ReportPtr r(BuildSampleReport());
    auto* design = dynamic_cast<TqvbMemoView*>(r->FindObject("Memo1"));
    auto* output = new TqvbMemoView(design->Parent());
    output->Assign(design);
    output->SetTop(7.25);
    output->Frame()->SetColor(clBlue);
    output->Frame()->LeftLine()->SetColor(clRed);
    output->SetText(L"line1\r\nline2\r\n");
    String text;
    output->DiffAttributes(design, text);
    // The text goes without the line break after its last line.
    EXPECT_EQ(text, " t=\"7,25\" Frame.Color=\"16711680\" Frame.LeftLine.Color=\"255\" "
                    "u=\"line1&#13;&#10;line2\"");

    auto* band = dynamic_cast<TqvbBand*>(r->FindObject("PageFooter1"));
    String bandText;
    band->DiffAttributes(band, bandText);
    EXPECT_EQ(bandText, " t=\"200\""); // a band always carries its top

    // The compact text reads back like any attribute text.
    auto* copy = new TqvbMemoView(design->Parent());
    copy->Assign(design);
    TqvbXMLSerializer ser(nullptr);
    ser.ReadProperties(text, copy);
    EXPECT_EQ(copy->Top(), 7.25);
    EXPECT_EQ(copy->Frame()->Color(), clBlue);
    EXPECT_EQ(copy->Frame()->LeftLine()->Color(), clRed);
    EXPECT_EQ(copy->GetText(), L"line1\r\nline2\r\n");
}

TEST(ReportXML, ComponentStringCreatesAnObject)
{
    ReportPtr r(BuildSampleReport());
    TqvbXMLSerializer ser(nullptr);
    TqvbComponent* band = r->FindObject("MasterData1");
    TqvbComponent* c =
        ser.ReadComponentStr(band, "TqvbShapeView l=\"3\" Shape=\"skDiamond\" Tag=\"5000000001\"", false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Parent(), band);
    EXPECT_EQ(c->Left(), 3);
    EXPECT_EQ(c->Tag(), 5000000001); // a 64-bit property is read whole
    EXPECT_EQ(dynamic_cast<TqvbShapeView*>(c)->Shape(), skDiamond);
    EXPECT_EQ(ser.ReadComponentStr(band, "   ", false), nullptr);
    EXPECT_THROW(ser.ReadComponentStr(band, "TqvbNothing l=\"1\"", false), EClassNotFound);
}
