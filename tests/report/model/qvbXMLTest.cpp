#include <gtest/gtest.h>
#include <memory>
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Variant.h"
#include "classlib/core/Streams.h"
#include "report/model/qvbXML.h"

namespace {

const String Header = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

String Save(TqvbXMLDocument& doc)
{
    TStringStream out;
    doc.SaveToStream(&out);
    return out.DataString();
}

void Load(TqvbXMLDocument& doc, const String& text)
{
    TStringStream in(text);
    doc.LoadFromStream(&in);
}

} // namespace

TEST(ReportXmlText, EscapeAndUnescapeTable)
{
    struct Case {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"a<b & \"c\"", "a&#60;b &#38; &#34;c&#34;"},
        {"line1\r\nline2>", "line1&#13;&#10;line2&#62;"},
        {"", ""},
        {"Привет", "Привет"},
        // long texts take the other road of the original; same result
        {"0123456789012345678901234567890123456789<&>", "0123456789012345678901234567890123456789&#60;&#38;&#62;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXMLText(c.plain), c.escaped) << c.plain;
        EXPECT_EQ(UnescapeXMLText(c.escaped), c.plain) << c.escaped;
    }
    // an existing &quot; is written as a character reference as a whole
    EXPECT_EQ(EscapeXMLText("say &quot;hi&quot;"), "say &#34;hi&#34;");
}

TEST(ReportXmlText, UnescapeEdgeCases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#1025;", "\x01"},             // the byte of the code modulo 256
        {"&quot;&amp;&lt;&gt;", "\"&<>"},
        {"&apos;", "&apos;"},            // not one of the four names
        {"&#38;#34;", "&#34;"},          // replaced text is not scanned again
        {"a&", "a&"},
        {"&#1", "&#1"},                  // too short for a reference
        {"x&#123", "x&#123"},            // no ";": the text stays within its bounds
        {"&#65 b", "&#65 b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeXMLText(c.in), c.out) << c.in;
    EXPECT_THROW(UnescapeXMLText("&#x41;"), EConvertError);
}

TEST(ReportXmlItem, Attributes)
{
    TqvbXMLItem item;
    item.SetText(" Name=\"X\" UserName=\"Y\"");
    EXPECT_EQ(item.GetAttribute("name"), "X");
    EXPECT_EQ(item.GetAttribute("USERNAME"), "Y");
    EXPECT_EQ(item.GetAttribute("User"), "");

    item.SetAttribute("Name", "a<b");
    EXPECT_EQ(item.Text(), " Name=\"a&#60;b\" UserName=\"Y\"");
    EXPECT_EQ(item.GetAttribute("Name"), "a<b");
    item.SetAttribute("Left", "10");
    EXPECT_EQ(item.Text(), " Name=\"a&#60;b\" UserName=\"Y\" Left=\"10\"");

    TqvbXMLItem empty;
    empty.SetAttribute("a", "1");
    EXPECT_EQ(empty.Text(), " a=\"1\"");
}

TEST(ReportXmlItem, ChildrenMoveBetweenParents)
{
    TqvbXMLItem a, b;
    TqvbXMLItem* x = a.AddNewItem();
    x->SetName("Page");
    a.FindOrAddItem("Band");
    EXPECT_EQ(a.FindItemIndex("PAGE"), 0);
    EXPECT_EQ(a.FindOrAddItem("band"), a.Items(1));
    b.AddNewItem();
    b.InsertItem(0, x);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(b.IndexOfItem(x), 0);
    EXPECT_EQ(x->Parent(), &b);
    delete x; // leaves its parent's list
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_THROW(b.Items(5), EListError);
}

TEST(ReportXmlReader, TreeFromText)
{
    TqvbXMLDocument doc;
    Load(doc, Header + "\r\n<!-- a comment --->still <in> comment -->text<Report Name=\"R\">"
                       "ignored text<a/><b c=\"1\"/><Page><Band/></page></Report>");
    TqvbXMLItem* root = doc.Root();
    EXPECT_EQ(root->Name(), "Report");
    EXPECT_EQ(root->GetAttribute("Name"), "R");
    ASSERT_EQ(root->GetCount(), 3);
    EXPECT_EQ(root->Items(0)->Name(), "a");
    EXPECT_EQ(root->Items(0)->GetCount(), 0);
    EXPECT_EQ(root->Items(1)->Text(), "c=\"1\"");
    EXPECT_EQ(root->Items(2)->Items(0)->Name(), "Band");
}

TEST(ReportXmlReader, InvalidTexts)
{
    const char* bad[] = {
        "<Report/>",                                  // no header
        "<?xml?><a></b>",                             // end tag of another element
        "<?xml?><a x=\"<\"/>",                        // "<" inside a tag
        "<?xml?><a",                                  // end of stream inside a tag
        "<?xml?><a><!-- open comment",
    };
    for (const char* text : bad) {
        TqvbXMLDocument doc;
        EXPECT_THROW(Load(doc, text), TqvbInvalidXMLException) << text;
    }
    TqvbXMLDocument doc;
    EXPECT_NO_THROW(Load(doc, "<?xml?><a><b/>")); // a missing end at the end of the stream is accepted
    EXPECT_EQ(doc.Root()->GetCount(), 1);
}

TEST(ReportXmlWriter, IndentedRoundTrip)
{
    TqvbXMLDocument doc;
    doc.AutoIndent = true;
    TqvbXMLItem* root = doc.Root();
    root->SetName("TqvbReport");
    root->SetAttribute("Name", "Отчёт \"1\"");
    TqvbXMLItem* page = root->AddNewItem();
    page->SetName("Page");
    page->AddNewItem()->SetName("Band");
    TqvbXMLItem* v = root->AddNewItem();
    v->SetName("V");
    v->SetValue("42");

    const String expected = Header + "\r\n"
                            "<TqvbReport Name=\"Отчёт &#34;1&#34;\">\r\n"
                            "  <Page>\r\n"
                            "    <Band/>\r\n"
                            "  </Page>\r\n"
                            "  <V>42</V>\r\n"
                            "</TqvbReport>\r\n";
    EXPECT_EQ(Save(doc), expected);

    TqvbXMLDocument copy;
    Load(copy, expected);
    EXPECT_EQ(copy.Root()->GetAttribute("name"), "Отчёт \"1\"");
    copy.AutoIndent = true;
    // the value between tags is not read back; the rest is the same text
    copy.Root()->Items(1)->SetValue("42");
    EXPECT_EQ(Save(copy), expected);

    doc.AutoIndent = false;
    EXPECT_EQ(Save(doc), Header + "<TqvbReport Name=\"Отчёт &#34;1&#34;\"><Page><Band/></Page><V>42</V></TqvbReport>");
}

namespace {

// A document of n pages, each unloadable with a few children.
String PagesText(int n)
{
    TqvbXMLDocument doc;
    doc.Root()->SetName("pages");
    for (int i = 0; i < n; ++i) {
        TqvbXMLItem* page = doc.Root()->AddNewItem();
        page->SetName("page");
        page->SetAttribute("a", std::to_string(i));
        page->SetUnloadable(true);
        for (int j = 0; j < 3; ++j) {
            TqvbXMLItem* m = page->AddNewItem();
            m->SetName("m");
            m->SetAttribute("t", Format("p%dm%d", i, j));
        }
    }
    return Save(doc);
}

} // namespace

TEST(ReportXmlUnloading, PartialLoadKeepsPagesOnDisk)
{
    String text = PagesText(2);
    EXPECT_NE(text.find("<page a=\"0\" ld=\"0\">"), String::npos) << text;

    TqvbXMLDocument doc;
    doc.LoadFromStream(new TStringStream(text), true); // the document owns the source now
    TqvbXMLItem* page = doc.Root()->Items(1);
    EXPECT_FALSE(page->Loaded());
    EXPECT_TRUE(page->Unloadable());
    EXPECT_EQ(page->GetCount(), 0);
    EXPECT_EQ(page->GetAttribute("a"), "1");
    EXPECT_EQ(page->Text().find("ld="), String::npos);

    doc.LoadItem(page);
    ASSERT_EQ(page->GetCount(), 3);
    EXPECT_EQ(page->Items(2)->GetAttribute("t"), "p1m2");
    // saving writes what is out of memory too, and leaves it out
    EXPECT_EQ(Save(doc), text);
    EXPECT_FALSE(doc.Root()->Items(0)->Loaded());
}

TEST(ReportXmlUnloading, UnloadToTempFileAndBack)
{
    TqvbXMLDocument doc;
    Load(doc, PagesText(3));
    // a full load keeps every page in memory and takes the marks away
    EXPECT_FALSE(doc.Root()->Items(0)->Unloadable());
    doc.UnloadItem(doc.Root()->Items(0));
    EXPECT_TRUE(doc.TempFileName().empty());
    for (int i = 0; i < 3; ++i) {
        doc.Root()->Items(i)->SetUnloadable(true);
        doc.UnloadItem(doc.Root()->Items(i));
    }
    ASSERT_FALSE(doc.TempFileName().empty());
    EXPECT_TRUE(FileExists(doc.TempFileName()));
    TqvbXMLItem* page = doc.Root()->Items(1);
    EXPECT_EQ(page->GetCount(), 0);
    doc.LoadItem(page);
    ASSERT_EQ(page->GetCount(), 3);
    EXPECT_EQ(page->Items(0)->GetAttribute("t"), "p1m0");
    String name = doc.TempFileName();
    doc.Clear();
    EXPECT_FALSE(FileExists(name));
}

TEST(ReportXmlUnloading, PartialLoadThenUnloadKeepsBothStreams)
{
    // Page 0 goes to the temporary file after a change while page 1 is
    // still out of memory in the source: both must come back intact.
    String text = PagesText(2);
    TqvbXMLDocument doc;
    doc.LoadFromStream(new TStringStream(text), true);
    TqvbXMLItem* p0 = doc.Root()->Items(0);
    doc.LoadItem(p0);
    p0->Items(0)->SetAttribute("t", "changed");
    doc.UnloadItem(p0);

    TqvbXMLItem* p1 = doc.Root()->Items(1);
    doc.LoadItem(p1);
    ASSERT_EQ(p1->GetCount(), 3);
    EXPECT_EQ(p1->Items(1)->GetAttribute("t"), "p1m1");
    doc.UnloadItem(p1);

    doc.LoadItem(p0);
    ASSERT_EQ(p0->GetCount(), 3);
    EXPECT_EQ(p0->Items(0)->GetAttribute("t"), "changed");
    EXPECT_EQ(p0->Items(2)->GetAttribute("t"), "p0m2");

    TqvbXMLDocument reread;
    Load(reread, Save(doc));
    EXPECT_EQ(reread.Root()->Items(1)->Items(2)->GetAttribute("t"), "p1m2");
}

TEST(ReportXmlText, VariantToText)
{
    EXPECT_EQ(VariantToXMLText(Variant(12)), "12");
    EXPECT_EQ(VariantToXMLText(Variant(true)), "1");
    EXPECT_EQ(VariantToXMLText(Variant(false)), "0");
    EXPECT_EQ(VariantToXMLText(Variant("a<b")), "a&#60;b");
    EXPECT_EQ(VariantToXMLText(Variant::Null()), "");
    EXPECT_EQ(VariantToXMLText(Variant(2.5)), FloatToStr(2.5));
}

TEST(ReportXmlReader, DeepNestingReadsWritesAndFrees)
{
    // Far deeper than any call stack would hold one frame per level.
    const int depth = 200000;
    String text = Header;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "<b/>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    auto doc = std::make_unique<TqvbXMLDocument>();
    Load(*doc, text);
    int levels = 0;
    TqvbXMLItem* item = doc->Root();
    for (; item->GetCount() == 1; item = item->Items(0))
        ++levels;
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(item->Name(), "b");
    doc->AutoIndent = false;
    EXPECT_EQ(Save(*doc), text);
    doc.reset();

    // An end tag that does not match, deep down.
    String bad = Header;
    for (int i = 0; i < 20000; ++i)
        bad += "<a>";
    TqvbXMLDocument badDoc;
    EXPECT_THROW(Load(badDoc, bad + "</c>"), TqvbInvalidXMLException);
}
