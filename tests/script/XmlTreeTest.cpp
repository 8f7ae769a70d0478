#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "script/kz_iconst.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_ipool.h"
#include "script/kz_ixml.h"

namespace {

const char* const Decl = "<?xml version=\"1.0\"?>";

String Load(TkzXMLDocument& doc, const String& text)
{
    doc.LoadFromText(text);
    return doc.SaveToText();
}

} // namespace

TEST(ScriptXmlTree, ReadsAndWritesTheDialect)
{
    struct Case {
        const char* input;
        const char* written; // after the declaration
    };
    const Case cases[] = {
        // A comment before the root is skipped, text between tags is not kept.
        {"<?xml version=\"1.0\"?><!-- note --><a x=\"1\">text<b/></a>", "<a x=\"1\"><b/></a>"},
        // A self-closing tag with attributes loses its "/" from the attribute
        // text; the rest of the text stays as written.
        {"<?xml version=\"1.0\"?><a><b y=\"2\"/><c /></a>", "<a><b y=\"2\"/><c/></a>"},
        {"<?xml version=\"1.0\"?><a><b y=\"2\" /></a>", "<a><b y=\"2\" /></a>"},
        // A missing end tag at the end of the text is accepted.
        {"<?xml version=\"1.0\"?><a><b>", "<a><b/></a>"},
        // End tags compare without regard to case.
        {"<?xml version=\"1.0\"?><Root><x></X></root>", "<Root><x/></Root>"},
        // Three dashes and ">" do not close a comment; exactly two do.
        {"<?xml version=\"1.0\"?><!-- a ---><skipped/><!-- b --><r/>", "<r/>"},
        {"<?xml version=\"1.0\"?><!-- a < b --><r/>", "<r/>"},
    };
    for (const Case& c : cases) {
        TkzXMLDocument doc;
        EXPECT_EQ(Load(doc, c.input), String(Decl) + c.written) << c.input;
    }
}

TEST(ScriptXmlTree, MalformedInputRaisesInvalidFileFormat)
{
    const char* const cases[] = {
        "<a/>",                                    // no declaration first
        "<?xml version=\"1.0\"?><a><b <c/></a>",   // "<" inside a tag
        "<?xml version=\"1.0\"?><a></b>",          // wrong end tag
        "<?xml version=\"1.0\"?><a><b",            // tag cut off by the end
    };
    String deep = "<?xml version=\"1.0\"?>"; // nested past any real use
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    std::vector<String> texts(std::begin(cases), std::end(cases));
    texts.push_back(deep);
    for (const String& text : texts) {
        TkzXMLDocument doc;
        try {
            doc.LoadFromText(text);
            ADD_FAILURE() << "no error for " << text.substr(0, 60);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "Invalid file format") << text.substr(0, 60);
        }
    }
}

TEST(ScriptXmlTree, AttributeValuesSurviveEscaping)
{
    const char* const values[] = {"line\nfeed and \"quote\"", "a & b", "'&#66;'", "&quot;", "<>\r", "&#12", ""};
    for (const char* value : values) {
        TkzXMLDocument doc;
        doc.Root()->SetName("r");
        doc.Root()->Add()->SetName("item");
        doc.Root()->Items(0)->SetProp("text", value);
        TkzXMLDocument copy;
        copy.LoadFromText(doc.SaveToText());
        EXPECT_EQ(copy.Root()->Items(0)->Prop("text"), value) << value;
    }
    // The escaped form of the string literal keeps its five characters apart.
    EXPECT_EQ(kzXMLEscape("'&#66;'"), "'&#38;#66;'");
    // Unescaping stops at the end of the text: a reference without ";" stays.
    EXPECT_EQ(kzXMLUnescape("x&#65"), "x&#65");
    EXPECT_EQ(kzXMLUnescape("&#65;&quot;&amp;"), "A\"&amp;");
}

TEST(ScriptXmlTree, PropReadsAndWritesInPlace)
{
    TkzXMLItem item;
    item.SetText("a=\"1\" Bee=\"2\"");
    EXPECT_EQ(item.Prop("A"), "1");
    EXPECT_EQ(item.Prop("bee"), "2");
    EXPECT_EQ(item.Prop("c"), "");
    item.SetProp("a", "x");
    EXPECT_EQ(item.Text(), "a=\"x\" Bee=\"2\"");
    item.SetProp("c", "3");
    EXPECT_EQ(item.Text(), "a=\"x\" Bee=\"2\" c=\"3\"");
    // A name that only ends another attribute's name is not that attribute.
    item.SetText("xa=\"1\"");
    EXPECT_EQ(item.Prop("a"), "");
    // Names past ASCII fold by the locale; text past ASCII before a name
    // does not hide it.
    item.SetText("t=\"Привет\" имя=\"2\" pos_1=\"3\"");
    EXPECT_EQ(item.Prop("ИМЯ"), "2");
    EXPECT_EQ(item.Prop("POS_1"), "3");
    EXPECT_EQ(item.Prop("ПРИВЕТ"), "");
}

// An intermediate element's "pos" kept packed reads, writes and copies as
// the attribute written out would, first or last among the attributes.
TEST(ScriptXmlTree, PackedPositionStandsForThePosAttribute)
{
    std::uint32_t pos = 0;
    ASSERT_TRUE(kzPackLineColumn(12, 7, pos));
    struct Case {
        const char* text;
        bool first;
        const char* written;
    };
    const Case cases[] = {
        {"", true, "pos=\"12:7\""},
        {"pos1=\"12:9\"", true, "pos=\"12:7\" pos1=\"12:9\""},
        {"text=\"x\"", false, "text=\"x\" pos=\"12:7\""},
    };
    for (const Case& c : cases) {
        TkzXMLDocument doc;
        doc.Root()->SetName("r");
        TkzXMLItem* item = doc.Root()->Add();
        item->SetName(kzKeptText("e"));
        item->SetTextWithPos(c.text, pos, c.first);
        EXPECT_EQ(item->Text(), c.written) << c.text;
        EXPECT_EQ(item->Prop("POS"), "12:7") << c.text;
        EXPECT_EQ(item->Data(), 0) << c.text; // no user integer
        EXPECT_EQ(doc.SaveToText(), String(Decl) + "<r><e " + c.written + "/></r>") << c.text;
        TkzXMLItem copy;
        copy.AssignTree(item);
        EXPECT_EQ(copy.Text(), c.written) << c.text;
        // Any other change writes the position out first.
        item->SetProp("pos1", "1:1");
        EXPECT_EQ(item->PackedPos(), 0u) << c.text;
        EXPECT_EQ(item->Prop("pos"), "12:7") << c.text;
        copy.SetData(5);
        EXPECT_EQ(copy.Data(), 5) << c.text;
        EXPECT_EQ(copy.Text(), c.written) << c.text;
        copy.SetText("a=\"1\"");
        EXPECT_EQ(copy.Prop("pos"), "") << c.text;
    }
}

TEST(ScriptXmlTree, ChildrenBelongToOneParent)
{
    TkzXMLItem root;
    TkzXMLItem* a = root.Add();
    a->SetName("a");
    TkzXMLItem* b = root.FindItem("B"); // missing: find-or-create adds it
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(b->Name(), "B");
    EXPECT_EQ(root.Find("b"), 1);
    EXPECT_EQ(root.Find("c"), -1);

    TkzXMLItem* c = a->Add();
    c->SetName("c");
    EXPECT_EQ(c->Root(), &root);
    b->AddItem(c); // moves it
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(c->Parent(), b);

    TkzXMLItem* d = new TkzXMLItem;
    d->SetName("d");
    root.InsertItem(0, d);
    EXPECT_EQ(root.Items(0), d);
    delete d; // leaves its parent's list
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(root.Items(0), a);
    EXPECT_THROW(root.Items(2), EListError);

    TkzXMLItem copy;
    copy.AssignTree(&root);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(1)->Items(0)->Name(), "c");
}

TEST(ScriptXmlTree, DeleteItemsFreesTheMarkedChildrenAndKeepsTheOrder)
{
    struct Case {
        int from;
        bool which[5];
        int marks; // how many of which are passed
        const char* left; // names of the children left, in order
        int removed;
    } cases[] = {
        {0, {true, false, true, false, true}, 5, "bd", 3},
        {1, {true, true}, 2, "ade", 2},
        {3, {false, true, true, true}, 4, "abcd", 1}, // marks past the end are ignored
        {2, {}, 0, "abcde", 0},
        {0, {true, true, true, true, true}, 5, "", 5},
    };
    for (const Case& c : cases) {
        TkzXMLItem root;
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            TkzXMLItem* child = root.Add();
            child->SetName(name);
            child->Add()->SetName("leaf"); // freed with its parent
        }
        EXPECT_EQ(root.DeleteItems(c.from, std::span<const bool>(c.which, c.marks)), c.removed) << c.left;
        String left;
        for (int i = 0; i < root.Count(); ++i) {
            left += root.Items(i)->Name();
            EXPECT_EQ(root.Items(i)->Parent(), &root);
        }
        EXPECT_EQ(left, c.left);
    }
}

TEST(ScriptXmlTree, TextsOfAnyLengthAndKeptNamesSurviveCopies)
{
    // Texts short and long (past the pool's largest block), names kept
    // once for the process and names of the item's own.
    for (size_t length : {0u, 1u, 15u, 16u, 640u, 641u, 70000u}) {
        const String value(length, 'v');
        auto source = std::make_unique<TkzXMLItem>();
        source->SetName(kzKeptText("kept"));
        source->SetProp("a", value);
        TkzXMLItem* own = source->Add();
        own->SetName(String("own") + std::to_string(length));
        own->SetText("b=\"" + value + "\"");
        own->SetText(own->Text()); // its own text given back
        TkzXMLItem copy;
        copy.AssignTree(source.get());
        source.reset(); // the copy owns what it holds
        EXPECT_EQ(copy.Name(), "kept");
        EXPECT_EQ(copy.Prop("a"), value);
        EXPECT_EQ(copy.Items(0)->Name(), "own" + std::to_string(length));
        EXPECT_EQ(copy.Items(0)->Prop("b"), value);
        copy.Items(0)->SetText({});
        EXPECT_TRUE(copy.Items(0)->Text().empty());
    }
    EXPECT_EQ(kzKeptText("kept"), kzKeptText(String("kept")));
}

TEST(ScriptXmlTree, SaveLoadKeepsStructureAndIndentsOnRequest)
{
    TkzXMLDocument doc;
    doc.LoadFromText("<?xml version=\"1.0\"?><p><q a=\"1\"><r/></q><s/></p>");
    doc.SetAutoIndent(true);
    EXPECT_EQ(doc.SaveToText(),
              "<?xml version=\"1.0\"?>\r\n<p>\r\n  <q a=\"1\">\r\n    <r/>\r\n  </q>\r\n  <s/>\r\n</p>\r\n");
    TkzXMLDocument again;
    again.LoadFromText(doc.SaveToText());
    again.SetAutoIndent(true);
    EXPECT_EQ(again.SaveToText(), doc.SaveToText());
}

TEST(ScriptXmlTree, ReaderLeavesTheStreamAfterTheRoot)
{
    TStringStream stream("<?xml version=\"1.0\"?><a><b/></a>TAIL");
    TkzXMLDocument doc;
    doc.LoadFromStream(&stream);
    char rest[5] = {};
    stream.Read(rest, 4);
    EXPECT_STREQ(rest, "TAIL");
}

namespace {

// A document that never ends: its root opened, then blanks for ever.
class TEndlessDocument : public TStream {
public:
    Int64 Read(void* buffer, Int64 count) override
    {
        auto* out = static_cast<char*>(buffer);
        for (Int64 i = 0; i < count; ++i, ++read_)
            out[i] = read_ < static_cast<Int64>(head_.size()) ? head_[static_cast<size_t>(read_)] : ' ';
        return count;
    }
    Int64 Write(const void*, Int64) override { return 0; }
    Int64 Seek(Int64 offset, TSeekOrigin origin) override { return origin == soCurrent ? read_ += offset : read_; }
    Int64 Read() const { return read_; }

private:
    const String head_ = String(Decl) + "<r>";
    Int64 read_ = 0;
};

} // namespace

TEST(ScriptXmlTree, AStreamWithoutEndIsReadOnlyAsFarAsAValueMayGo)
{
    TkzXMLDocument doc;
    TEndlessDocument endless;
    try {
        doc.LoadFromStream(&endless);
        ADD_FAILURE() << "the endless document was read to its end";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, Format(SXMLTooLarge, 256));
    }
    EXPECT_LE(endless.Read(), kzMaxValueBytes + 4096);
}

TEST(ScriptXmlTree, AnItemTakesACopyOfItselfOrOfItsOwnDescendant)
{
    // The copy is read before the item's children go, which it is made of.
    TkzXMLDocument doc;
    doc.LoadFromText(String(Decl) + "<a x=\"1\"><b y=\"2\"><c/></b><d/></a>");
    TkzXMLItem* root = doc.Root();
    root->AssignTree(root);
    EXPECT_EQ(doc.SaveToText(), String(Decl) + "<a x=\"1\"><b y=\"2\"><c/></b><d/></a>");
    root->AssignTree(root->Items(0));
    EXPECT_EQ(doc.SaveToText(), String(Decl) + "<b y=\"2\"><c/></b>");
}
