/*
 * Exercises the XML document component along its two roads: ParseOnly, which only fires events,
 * and SetActive(true), which builds a tree of nodes that SaveToXML writes back as text. The event
 * tests bind a Listener, run a parse and compare the recorded strings with the exact expected
 * sequence. The tree tests set the lines first, activate the document, change nodes through their
 * lists and compare the written text. TempDir supplies files on disk, and Watchdog bounds the time
 * of the large builds. A node made by CreateNode belongs to the test until a list accepts it, so
 * refused nodes are freed by hand or by a unique_ptr.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Variant.h"
#include "classlib/core/WinApi.h"
#include "xml/ZVXmlDoc.h"
#include "xml/ZVXmlFile.h"

namespace {

// Collects the document's events through its published event properties.
struct Listener : TObject {
    // One string per event in the order of arrival, so a single vector comparison checks names,
    // contents and nesting together. Tests clear it between parses, because a new parse appends to
    // what is there.
    std::vector<String> events;
    void StartDoc(TObject*) { events.push_back("startdoc"); }
    void EndDoc(TObject*) { events.push_back("enddoc"); }
    void Start(TObject*, const String& name, TStrings* attrs)
    {
        // The attributes follow after one space, and an element without any leaves no trailing
        // space: <c x="1"> gives "start c x=1" and <b/> gives "start b".
        events.push_back("start " + name + (attrs->Count() ? " " + attrs->CommaText() : ""));
    }
    void End(TObject*, const String& name) { events.push_back("end " + name); }
    void Text(TObject*, const String& s) { events.push_back("text " + s); }

    // Each event holds a pointer to this listener, so the listener must be alive during every
    // parse of the document. A test that needs another start handler assigns it after Bind, which
    // would otherwise overwrite it.
    void Bind(TZVXMLDocument& doc)
    {
        doc.OnParseStartDocument = TNotifyEvent(this, &Listener::StartDoc);
        doc.OnParseEndDocument = TNotifyEvent(this, &Listener::EndDoc);
        doc.OnParseStartElement = TZvXMLParseStartElementEvent(this, &Listener::Start);
        doc.OnParseEndElement = TZvXMLParseEndElementEvent(this, &Listener::End);
        doc.OnParseText = TZvXMLParseTextEvent(this, &Listener::Text);
    }
};

// A folder under the system's temporary directory, emptied and removed when the object goes. Its
// name is fixed, so two objects alive at once would share the folder, and the first to go would
// delete the other's files.
class TempDir {
public:
    TempDir() : path_(GetTempDirectory() + "xmlt-xmldoc-test\\") { ForceDirectories(path_); }
    ~TempDir()
    {
        // The search also yields "." and "..", and DeleteFile has no effect on folders, so only
        // plain files go here. A test that makes subfolders has to remove them before this
        // destructor runs.
        TSearchRec rec;
        if (FindFirst(path_ + "*.*", faAnyFile, rec) == 0) {
            do
                DeleteFile(path_ + rec.Name);
            while (FindNext(rec) == 0);
        }
        // The search handle keeps the folder in use, so it is closed before RemoveDir, which in
        // turn succeeds only on an empty folder.
        FindClose(rec);
        RemoveDir(path_);
    }
    String File(const String& name, const String& contents) const
    {
        String fileName = path_ + name;
        // The bytes are written as they are, with no conversion of encoding or line ends. The
        // stream is a local, so the file is closed by the time the caller gets the name and can
        // open or delete it.
        TFileStream f(fileName, fmCreate);
        f.WriteBuffer(contents.data(), static_cast<Int64>(contents.size()));
        return fileName;
    }
    const String& Path() const { return path_; }

private:
    String path_;
};

} // namespace

TEST(XmlDocument, ParseOnlyReadsFilesOneAfterAnother)
{
    TempDir dir;
    TZVXMLDocument doc(nullptr);
    Listener l;
    l.Bind(doc);

    doc.SetFileName(dir.File("good.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                         "<Пачка><ФИО Тип=\"&#1040;\">Иванов</ФИО></Пачка>"));
    // The file declares windows-1251, and the events are expected in the encoding of the test's
    // own literals. The reference &#1040; in the attribute has to arrive as the letter it names.
    doc.ParseOnly();
    EXPECT_EQ(l.events, (std::vector<String>{"startdoc", "start Пачка", "start ФИО Тип=А", "text Иванов", "end ФИО",
                                             "end Пачка", "enddoc"}));
    // An events-only parse builds no tree, so the document stays inactive and further parses are
    // allowed.
    EXPECT_FALSE(doc.Active());

    // A damaged pack ends its parse with the library's error and leaves the
    // file closed and the component ready for the next one.
    String truncated = dir.File("bad.xml", "<Пачка><ФИО>Иванов</Ф");
    l.events.clear();
    doc.SetFileName(truncated);
    try {
        doc.ParseOnly();
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below cannot swallow it. Where later checks should still run, the tests use ADD_FAILURE
        // instead.
        FAIL() << "no error for a truncated file";
    } catch (const EZVXMLDocError& e) {
        // The position is where the unfinished end tag begins, counted in letters from 1: <Пачка>
        // takes columns 1 to 7, <ФИО> 8 to 12, Иванов 13 to 18, and "</Ф" starts at 19.
        EXPECT_EQ(e.Message, "Xml Parse error (строка 1, столбец 19)");
    }
    EXPECT_EQ(l.events.back(), "text Иванов");
    // Windows refuses to delete a file that is held open without delete sharing, so a successful
    // delete shows that the failed parse let go of it.
    EXPECT_TRUE(DeleteFile(truncated)) << "the damaged file was left open";

    l.events.clear();
    doc.SetFileName(dir.Path() + "good.xml");
    doc.ParseOnly();
    EXPECT_EQ(l.events.back(), "enddoc");
}

// The document keeps its parser from one parse to the next; a handler that
// starts another events-only parse of the document gets a parser of its
// own, and the parse it interrupted goes on where it was.
TEST(XmlDocument, ParseOnlyFromAHandlerOfParseOnly)
{
    struct Nested : Listener {
        TZVXMLDocument* doc = nullptr;
        String inner;
        bool nested = false;
        void StartNesting(TObject* sender, const String& name, TStrings* attrs)
        {
            Start(sender, name, attrs);
            // The flag allows one inner parse in the listener's lifetime. It is set before the
            // inner parse starts and never reset, which is why the second ParseOnly of the test
            // runs without nesting.
            if (name != "b" || nested)
                return;
            nested = true;
            const String outer = doc->FileName();
            doc->SetFileName(inner);
            doc->ParseOnly();
            // ParseOnly reads whatever file the document names at the time, so the outer name is
            // put back for the next call. The interrupted parse has its file open already and does
            // not depend on the name.
            doc->SetFileName(outer);
        }
    } l;
    TempDir dir;
    TZVXMLDocument doc(nullptr);
    l.Bind(doc);
    l.doc = &doc;
    l.inner = dir.File("inner.xml", "<i k=\"&#1040;\">&amp;</i>");
    // Replaces the start handler set by Bind. StartNesting calls Listener::Start first, so "start
    // b" is recorded before the events of the inner parse.
    doc.OnParseStartElement = TZvXMLParseStartElementEvent(&l, &Nested::StartNesting);
    doc.SetFileName(dir.File("outer.xml", "<a><b/><c x=\"1\">t</c></a>"));
    doc.ParseOnly();
    EXPECT_EQ(l.events, (std::vector<String>{"startdoc", "start a", "start b", "startdoc", "start i k=А", "text &",
                                             "end i", "enddoc", "end b", "start c x=1", "text t", "end c", "end a",
                                             "enddoc"}));
    l.events.clear();
    doc.ParseOnly();
    // The nine are startdoc, start a, start b, end b, start c, text t, end c, end a and enddoc.
    EXPECT_EQ(l.events.size(), 9u) << "the outer file again, nothing nested";
}

// Bytes read beforehand are parsed as the file that holds them, and leave
// the document's file name and lines alone; a handler may parse others in
// the middle, and an active document refuses them.
TEST(XmlDocument, ParseOnlyOfBytesInMemory)
{
    struct Nested : Listener {
        TZVXMLDocument* doc = nullptr;
        String inner;
        void StartNesting(TObject* sender, const String& name, TStrings* attrs)
        {
            Start(sender, name, attrs);
            // No flag is needed here: the inner text has no element named b, so nesting stops
            // after one level. Without a flag the inner parse also happens again in the second
            // run, and the two event lists can be compared whole.
            if (name == "b")
                doc->ParseOnly(inner.data(), inner.size());
        }
    } l;
    TempDir dir;
    TZVXMLDocument doc(nullptr);
    l.Bind(doc);
    l.doc = &doc;
    l.inner = "<i k=\"&#1040;\">&amp;</i>";
    const String outer = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<a><b/><c x=\"1\">Иванов</c></a>";
    const String file = dir.File("outer.xml", outer);
    doc.OnParseStartElement = TZvXMLParseStartElementEvent(&l, &Nested::StartNesting);
    doc.SetFileName(file);
    doc.ParseOnly();
    const std::vector<String> fromFile = l.events;
    EXPECT_EQ(fromFile, (std::vector<String>{"startdoc", "start a", "start b", "startdoc", "start i k=А", "text &",
                                             "end i", "enddoc", "end b", "start c x=1", "text Иванов", "end c",
                                             "end a", "enddoc"}));
    l.events.clear();
    doc.ParseOnly(outer.data(), outer.size());
    EXPECT_EQ(l.events, fromFile);
    // The three checks belong together: same events as from the file, the file name kept, and no
    // lines loaded into the document as a side effect.
    EXPECT_EQ(doc.FileName(), file);
    EXPECT_EQ(doc.XML()->Count(), 0);

    const String damaged = "<a>\r\n<b>Иванов</b";
    l.events.clear();
    try {
        doc.ParseOnly(damaged.data(), damaged.size());
        ADD_FAILURE() << "no error for damaged bytes";
    } catch (const EZVXMLDocError& e) {
        EXPECT_EQ(e.Message, "Xml Parse error (строка 2, столбец 10)");
    }
    EXPECT_EQ(l.events.back(), "text Иванов");

    doc.XML()->SetText("<a/>");
    doc.SetActive(true);
    EXPECT_THROW(doc.ParseOnly(outer.data(), outer.size()), EZVXMLDocError);
}

TEST(XmlDocument, MissingFileAndActiveDocument)
{
    TZVXMLDocument doc(nullptr);
    doc.SetFileName("C:\\no-such-folder\\pack.xml");
    // Naming a missing file is not an error in itself; the failure comes when ParseOnly opens it,
    // and as the file library's exception rather than the document's.
    EXPECT_THROW(doc.ParseOnly(), EFOpenError);

    doc.XML()->SetText("<a/>");
    EXPECT_TRUE(doc.FileName().empty()) << "setting the lines forgets the file";
    doc.SetActive(true);
    try {
        doc.ParseOnly();
        FAIL();
    } catch (const EZVXMLDocError& e) {
        EXPECT_EQ(e.Message, "Document is active");
    }
    // Deactivating frees the tree, and from then on DocumentNode throws instead of returning null,
    // so callers need no null check but must activate first.
    doc.SetActive(false);
    try {
        doc.DocumentNode();
        FAIL();
    } catch (const EZVXMLDocError& e) {
        EXPECT_EQ(e.Message, "No active document");
    }
}

TEST(XmlDocument, BuildsATreeAndWritesItBack)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<?xml version=\"1.0\"?>\r\n<a x=\"1 &amp; 2\">\r\n  <b>1</b>\r\n  <c/>\r\n</a>");
    doc.SetActive(true);
    TZVXMLNode* root = doc.DocumentNode()->ChildNodes()->FindNode("a");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->AttributeNodes()->FindNode("x")->Text(), "1 & 2");
    // The line breaks and indents between the elements do not become text nodes, so only b and c
    // are counted. With them kept, the count and the index of c below would differ.
    EXPECT_EQ(root->ChildNodes()->Count(), 2);
    EXPECT_EQ(root->ChildNodes()->Get(0)->Text(), "1");
    EXPECT_EQ(root->ChildNodes()->Get(1)->Level(), 2);
    // The writer does not reproduce the source: the blank space between elements is gone, and the
    // ampersand comes back as the numeric reference &#38; instead of &amp;.
    EXPECT_EQ(doc.SaveToXML(), "<?xml version=\"1.0\"?>\r\n<a x=\"1 &#38; 2\"><b>1</b><c/></a>");
}

TEST(XmlDocument, BuildingModeChecksEndTags)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<a></b>");
    EXPECT_THROW(doc.SetActive(true), EZVXMLDocError);
    EXPECT_FALSE(doc.Active());

    Listener l;
    l.Bind(doc);
    // The failed build left the document inactive with its lines intact, so the same text can be
    // parsed again. With no file name set, ParseOnly takes the lines.
    doc.ParseOnly(); // the events-only road does not match end tags
    EXPECT_EQ(l.events, (std::vector<String>{"startdoc", "start a", "end b", "enddoc"}));

    // The document's own parse errors say where the end tag begins.
    doc.XML()->SetText("<a>\r\n  <b>\r\n  </a>");
    try {
        doc.SetActive(true);
        ADD_FAILURE() << "no error for a crossed end tag";
    } catch (const EZVXMLDocError& e) {
        EXPECT_EQ(e.Message, "Xml Parse error (строка 3, столбец 3)");
    }
    EXPECT_FALSE(doc.Active());
}

TEST(XmlDocument, NodeRules)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<a><b>t</b></a>");
    doc.SetActive(true);
    TZVXMLNode* docNode = doc.DocumentNode();
    TZVXMLNode* a = docNode->ChildNodes()->Get(0);

    // Runs an action that must throw and compares the whole message. It uses ADD_FAILURE, so one
    // missing error does not hide the results of the later actions.
    auto expectError = [](auto action, const char* message) {
        try {
            action();
            ADD_FAILURE() << "no error: " << message;
        } catch (const EZVXMLDocError& e) {
            EXPECT_EQ(e.Message, message);
        }
    };
    // A comment may stand beside the top element, while a second element may not. The node is
    // created in the call and handed straight to the list, which owns it from then on.
    docNode->ChildNodes()->Add(doc.CreateNode("after", ntComment));
    TZVXMLNode* second = doc.CreateNode("z");
    expectError([&] { docNode->ChildNodes()->Add(second); }, "Only one top level element is allowed in an XML document");
    // A refused Add does not take the node, so the test still owns it and must delete it. The same
    // holds for extra further down.
    delete second;
    expectError([&] { a->Text(); }, "Element does not contain a single text node");
    expectError([&] { doc.CreateNode("bad name"); }, "The parameter is incorrect");
    expectError([&] { doc.CreateNode("x", 99); }, "Invalid node type");
    expectError([&] { a->ChildNodes()->Get(5); }, "Node list index out of bounds (5)");
    expectError([&] { a->ChildNodes()->Nodes(Variant("nothing")); }, "Node \"nothing\" not found");

    // The value "v" is itself kept as a text child, so the attribute is already full and the text
    // node offered next is one too many.
    TZVXMLNode* attr = doc.CreateNode("k", ntAttribute, "v");
    TZVXMLNode* extra = doc.CreateNode("w", ntText);
    expectError([&] { attr->ChildNodes()->Add(extra); }, "Only one child is allowed in an attribute node");
    delete extra;
    delete attr;

    a->SetAttribute("k", Variant("1"));
    // Setting a name that exists replaces its value, so the count stays at 1. The quote inside the
    // value is written as &#34;, since a bare one would end the attribute.
    a->SetAttribute("k", Variant("2\""));
    EXPECT_EQ(a->AttributeNodes()->Count(), 1);
    EXPECT_EQ(doc.SaveToXML(), "<a k=\"2&#34;\"><b>t</b></a><!--after-->\r\n");
    // A Null value removes the attribute instead of storing an empty one.
    a->SetAttribute("k", Variant::Null());
    EXPECT_EQ(a->AttributeNodes()->Count(), 0);
}

TEST(XmlDocument, AutoIndent)
{
    TZVXMLDocument doc(nullptr);
    doc.SetOptions(TZVXMLDocOptions{doNodeAutoIndent});
    doc.XML()->SetText("<a><b><c/></b><d/></a>");
    doc.SetActive(true);
    // Each level adds two spaces, the default of NodeIndentStr: b is at level one with two, c one
    // deeper with four. Elements without children stay in the short form.
    EXPECT_EQ(doc.SaveToXML(), "<a>\r\n  <b>\r\n    <c/>\r\n  </b>\r\n  <d/>\r\n</a>");
}

TEST(XmlDocument, PublishedProperties)
{
    TZVXMLDocument doc(nullptr);
    EXPECT_EQ(GetClass("TZVXMLDocument"), TZVXMLDocument::StaticClass());
    EXPECT_TRUE(doc.Options().Contains(doAttrNull));
    EXPECT_EQ(doc.NodeIndentStr(), "  ");
}

static TZVXMLNode* FirstChildElement(TZVXMLNode* node)
{
    // InternalChildList returns null for a node without a list. ChildNodes would create the list
    // on first use, and that changes the node: an element with an empty list is no longer a text
    // element.
    TZVXMLNodeList* children = node->InternalChildList();
    return children && children->Count() > 0 ? children->Get(0) : nullptr;
}

TEST(XmlDocument, DeepNestingIsBuiltReOwnedWrittenAndFreedWithoutRecursion)
{
    // Deep enough that one stack frame per level would exhaust an ordinary thread stack, so
    // building, writing, changing owner and freeing each have to work with loops.
    const int depth = 200000;
    String open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    {
        TZVXMLDocument doc(nullptr);
        doc.XML()->SetText(open + close);
        doc.SetActive(true);
        TZVXMLNode* node = doc.DocumentNode();
        int levels = 0;
        while (TZVXMLNode* child = FirstChildElement(node)) {
            node = child;
            ++levels;
        }
        EXPECT_EQ(levels, depth);
        // The text is 600000 characters of opening and 800000 of closing tags. Only the innermost
        // pair shrinks, from the seven of <a></a> to the four of <a/>, which leaves 1399997.
        EXPECT_EQ(doc.SaveToXML().size(), open.size() + close.size() - 3) << "the innermost element is written <a/>";
        doc.SetActive(false); // frees the whole tree
    }

    // A deep subtree put into another document takes that document as owner.
    TZVXMLDocument from(nullptr), into(nullptr);
    into.XML()->SetText("<top/>");
    into.SetActive(true);
    TZVXMLNode* root = from.CreateNode("r");
    TZVXMLNode* deepest = root;
    for (int i = 0; i < depth; ++i) {
        TZVXMLNode* child = from.CreateNode("a");
        deepest->ChildNodes()->Add(child);
        deepest = child;
    }
    // One Add hands over the whole chain of 200001 nodes. The check looks at the deepest, which is
    // reached only if the new owner is passed all the way down.
    into.DocumentNode()->ChildNodes()->Get(0)->ChildNodes()->Add(root);
    EXPECT_EQ(deepest->OwnerDocument(), &into);
}

// SetCount leaves empty places in a list; every reader and the writer step
// over them.
TEST(XmlDocument, EmptyPlacesAreSkipped)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<r/>");
    doc.SetActive(true);
    TZVXMLNode* r = doc.DocumentNode()->ChildNodes()->Get(0);
    r->ChildNodes()->SetCount(2);
    r->AttributeNodes()->SetCount(1);
    EXPECT_EQ(doc.SaveToXML(), "<r/>") << "an element with only empty places has no children";
    EXPECT_FALSE(r->IsTextElement()) << "a list of empty places holds no text child";
    r->SetAttribute("k", Variant("v"));
    r->ChildNodes()->Add(doc.CreateNode("t", ntText));
    EXPECT_TRUE(r->IsTextElement()) << "one text node among empty places";
    EXPECT_EQ(r->Text(), "t");
    r->SetText("u");
    EXPECT_EQ(r->Text(), "u") << "the one text node is changed, not a second one added";
    EXPECT_EQ(doc.SaveToXML(), "<r k=\"v\">u</r>");

    TZVXMLNode* attribute = doc.CreateNode("w", ntAttribute, "1");
    // The attribute already holds its text child, so this adds one empty place beside it. Reading
    // and changing the value must still find the one real child.
    attribute->ChildNodes()->SetCount(2);
    EXPECT_EQ(attribute->Text(), "1");
    attribute->SetText("2");
    r->AttributeNodes()->Add(attribute);
    TZVXMLNode* e = doc.CreateNode("e");
    e->AttributeNodes()->SetCount(1);
    e->ChildNodes()->SetCount(1);
    r->ChildNodes()->Add(e); // takes the owner document through the empty places
    EXPECT_EQ(doc.SaveToXML(), "<r k=\"v\" w=\"2\">u<e/></r>");
}

// An element is a text element without a child list or with one text or
// CDATA child; a list that is there but empty is neither.
TEST(XmlDocument, TextElementHasNoListOrOneTextChild)
{
    // A null change leaves the element as parsed, and a null text means that reading it must
    // throw. The last two rows differ from the first two only in having an empty list left behind.
    struct Case {
        const char* xml;
        void (*change)(TZVXMLNode*);
        bool textElement;
        const char* text;
    };
    const Case cases[] = {
        {"<r/>", nullptr, true, ""},
        {"<r>t</r>", nullptr, true, "t"},
        {"<r><![CDATA[c]]></r>", nullptr, true, "c"},
        {"<r><b/></r>", nullptr, false, nullptr},
        {"<r>t<b/></r>", nullptr, false, nullptr},
        {"<r/>", [](TZVXMLNode* r) { r->ChildNodes(); }, false, nullptr},
        {"<r>t</r>", [](TZVXMLNode* r) { r->ChildNodes()->Delete(0); }, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.xml) + (c.change ? " changed" : ""));
        TZVXMLDocument doc(nullptr);
        doc.XML()->SetText(c.xml);
        doc.SetActive(true);
        TZVXMLNode* r = doc.DocumentNode()->ChildNodes()->Get(0);
        if (c.change)
            c.change(r);
        EXPECT_EQ(r->IsTextElement(), c.textElement);
        if (c.textElement) {
            EXPECT_EQ(r->Text(), c.text);
            r->SetText("new");
            EXPECT_EQ(r->Text(), "new");
            continue;
        }
        // All the rows that get here have a child list already, so calling ChildNodes creates
        // nothing and the count is a true "before" value.
        const int children = r->ChildNodes()->Count();
        EXPECT_THROW(r->Text(), EZVXMLDocError);
        EXPECT_THROW(r->SetText("new"), EZVXMLDocError);
        EXPECT_EQ(r->ChildNodes()->Count(), children) << "a refused text write adds no node";
    }
}

// Integers and Booleans index a list; every other value, floats included,
// is a node name.
TEST(XmlDocument, OrdinalsIndexOtherValuesName)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<r><a/><b/></r>");
    doc.SetActive(true);
    TZVXMLNodeList* list = doc.DocumentNode()->ChildNodes()->Get(0)->ChildNodes();
    EXPECT_EQ(list->Nodes(Variant(1))->NodeName(), "b");
    EXPECT_EQ(list->Nodes(Variant(Int64(0)))->NodeName(), "a");
    EXPECT_EQ(list->Nodes(Variant::FromInteger(1, varByte))->NodeName(), "b");
    EXPECT_EQ(list->Nodes(Variant("a"))->NodeName(), "a");
    // Truncated to integers, 1.0 and 0.5 would be the valid indexes 1 and 0 and return b and a, so
    // a conversion by mistake would show as a missing error.
    for (const Variant& name : {Variant(1.0), Variant(0.5)}) {
        try {
            list->Nodes(name);
            ADD_FAILURE() << "a float taken as an index";
        } catch (const EZVXMLDocError& e) {
            EXPECT_EQ(e.Message, "Node \"" + VarToStr(name) + "\" not found");
        }
    }
}

// A node added to a list leaves the list that held it: it has one owner and
// is freed once.
TEST(XmlDocument, AddedNodeMovesFromItsFormerList)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<r><a/><b/><c/></r>");
    doc.SetActive(true);
    TZVXMLNode* r = doc.DocumentNode()->ChildNodes()->Get(0);
    TZVXMLNodeList* list = r->ChildNodes();
    // Both nodes are fetched before the first move, because taking a out shifts the rest: c goes
    // from index 2 to 1.
    TZVXMLNode* a = list->Get(0);
    TZVXMLNode* c = list->Get(2);

    c->ChildNodes()->Add(a);
    EXPECT_EQ(a->ParentNode(), c);
    EXPECT_EQ(doc.SaveToXML(), "<r><b/><c><a/></c></r>");

    list->Insert(0, c);
    EXPECT_EQ(doc.SaveToXML(), "<r><c><a/></c><b/></r>") << "moved within its own list";
    // The index counts places before the node is taken out. The list is c, b, so 2 means behind b
    // and the result is b, c; counted after the removal, 2 would be past the end of a list of one.
    list->Insert(2, c);
    EXPECT_EQ(doc.SaveToXML(), "<r><b/><c><a/></c></r>") << "moved behind its neighbour";

    TZVXMLNode* attribute = doc.CreateNode("k", ntAttribute, "v");
    r->AttributeNodes()->Add(attribute);
    a->AttributeNodes()->Add(attribute);
    EXPECT_EQ(r->AttributeNodes()->Count(), 0);
    EXPECT_EQ(doc.SaveToXML(), "<r><b/><c><a k=\"v\"/></c></r>");

    // a is a child of c, so this would close a loop with no way back to the document. The refusal
    // has to come before c is taken from its old list, as the unchanged output shows.
    EXPECT_THROW(a->ChildNodes()->Add(c), EZVXMLDocError) << "a node inside itself";
    EXPECT_THROW(c->ChildNodes()->Add(c), EZVXMLDocError);
    EXPECT_EQ(doc.SaveToXML(), "<r><b/><c><a k=\"v\"/></c></r>") << "a refused move leaves the tree as it was";

    // Another document's list takes the node over; both documents free
    // what they hold once.
    TZVXMLDocument other(nullptr);
    other.XML()->SetText("<o/>");
    other.SetActive(true);
    other.DocumentNode()->ChildNodes()->Get(0)->ChildNodes()->Add(c);
    EXPECT_EQ(c->OwnerDocument(), &other);
    EXPECT_EQ(doc.SaveToXML(), "<r><b/></r>");
    EXPECT_EQ(other.SaveToXML(), "<o><c><a k=\"v\"/></c></o>");
}

// A list's bounds, Remove's answer, and the writer's escaping switched off.
TEST(XmlDocument, ListBoundsRemoveAndUnescapedWriting)
{
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText("<r><a/><b/></r>");
    doc.SetActive(true);
    TZVXMLNode* r = doc.DocumentNode()->ChildNodes()->Get(0);
    TZVXMLNodeList* list = r->ChildNodes();
    // Insert refuses this node, so it never gets an owner in the tree and the unique_ptr frees it.
    const std::unique_ptr<TZVXMLNode> stray(doc.CreateNode("c"));
    // The list holds two nodes. Capacity 1 is below that count, 0x8000000 is 134217728 in the
    // message, and index 3 is past 2, the last place at which a node can be inserted.
    const struct {
        std::function<void()> action;
        const char* message;
    } refused[] = {
        {[&] { list->SetCapacity(1); }, "Node list capacity out of bounds (1)"},
        {[&] { list->SetCapacity(0x8000000); }, "Node list capacity out of bounds (134217728)"},
        {[&] { list->SetCount(-1); }, "Node list count out of bounds (-1)"},
        {[&] { list->Insert(3, stray.get()); }, "Node list index out of bounds (3)"},
    };
    for (const auto& c : refused) {
        try {
            c.action();
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const EZVXMLDocError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    // Remove answers with the index the node had, or -1 when no node has the name.
    EXPECT_EQ(list->Remove("b"), 1);
    EXPECT_EQ(list->Remove("b"), -1);
    EXPECT_EQ(list->Count(), 1);

    r->SetAttribute("k", Variant("1 & 2"));
    EXPECT_EQ(doc.SaveToXML(), "<r k=\"1 &#38; 2\"><a/></r>");
    // The parse option acts on the writer too, and without a rebuild: the value in the tree is the
    // same, but its ampersand is now written bare.
    doc.SetParseOptions(TZVXMLParseOptions{poIgnoreXMLReferences});
    EXPECT_EQ(doc.SaveToXML(), "<r k=\"1 & 2\"><a/></r>");
}

// A handler that starts another parse while the document is being built
// would take over the building state: refused, and the build goes on.
TEST(XmlDocument, NoOtherParseWhileBuilding)
{
    struct Reentry : TObject {
        TZVXMLDocument* doc = nullptr;
        std::vector<String> refusals;
        void Start(TObject*, const String& name, TStrings*)
        {
            if (name != "b")
                return;
            // The unary plus turns each lambda into a plain function pointer. Two lambdas have two
            // different types, and the list in a range-based for needs one common type.
            for (auto parse : {+[](TZVXMLDocument* d) { d->ParseOnly(); }, +[](TZVXMLDocument* d) { d->SetActive(true); }})
                try {
                    parse(doc);
                    refusals.push_back("not refused");
                } catch (const EZVXMLDocError& e) {
                    // The refusal is caught inside the handler; let out, it would pass through the
                    // parser and end the build that the test expects to finish.
                    refusals.push_back(e.Message);
                }
        }
    } handler;
    TZVXMLDocument doc(nullptr);
    handler.doc = &doc;
    doc.OnParseStartElement = TZvXMLParseStartElementEvent(&handler, &Reentry::Start);
    doc.XML()->SetText("<a><b/><c>x</c></a>");
    doc.SetActive(true);
    EXPECT_EQ(handler.refusals, (std::vector<String>{"Document is active", "Document is active"}));
    EXPECT_EQ(doc.SaveToXML(), "<a><b/><c>x</c></a>");
}

// New lines assigned to a document with automatic saving replace it: the
// released document is not written back over them.
TEST(XmlDocument, AutoSaveKeepsNewlyAssignedLines)
{
    TZVXMLDocument doc(nullptr);
    doc.SetOptions(TZVXMLDocOptions{doAutoSave});
    doc.XML()->SetText("<a/>");
    doc.SetActive(true);
    // The change makes the tree differ from the lines, so a wrong write-back at SetXML would be
    // visible as <a k="1"/>.
    doc.DocumentNode()->ChildNodes()->Get(0)->SetAttribute("k", Variant("1"));
    TStringList lines;
    lines.SetText("<b/>");
    doc.SetXML(&lines);
    EXPECT_FALSE(doc.Active());
    // The line end comes from the string list, whose Text closes each line with one even if the
    // assigned text had none.
    EXPECT_EQ(doc.XML()->Text(), "<b/>\r\n");

    doc.SetActive(true);
    doc.DocumentNode()->ChildNodes()->Get(0)->SetAttribute("k", Variant("2"));
    doc.SetActive(false); // an ordinary release still writes the document back
    EXPECT_EQ(doc.XML()->Text(), "<b k=\"2\"/>\r\n");
}

namespace {

// Ends the test program, naming the step, when a step meant to take well
// under a second has not ended in minutes: a tree built in time quadratic
// in its size takes hours at the sizes below.
class Watchdog {
public:
    // The thread starts in the constructor and sleeps until the destructor wakes it or two minutes
    // pass. The condition is tested before sleeping and after each wake-up, so an early finish or
    // a spurious wake-up is handled. The step text is kept as a pointer and must outlive the
    // object; the callers pass literals.
    explicit Watchdog(const char* step)
        : thread_([this, step] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_cv_.wait_for(lock, std::chrono::minutes(2), [this] { return ended_; })) {
                  std::fprintf(stderr, "%s did not end in two minutes\n", step);
                  // abort need not flush streams, so the message is pushed out first. Aborting is
                  // the only way on, since the step is stuck in another thread that cannot be made
                  // to return.
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // test of it and its going to sleep. The lock is released before join, because the
            // thread needs the mutex to wake and leave.
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        ended_cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool ended_ = false;
    // Declared last because members are initialised in order of declaration: the thread uses the
    // mutex, the condition and the flag as soon as it runs.
    std::thread thread_;
};

} // namespace

TEST(XmlDocument, DeepAndWideTreesWithAttributesBuildInTimeLinearInTheirSize)
{
    // Every element of a deep chain holds an attribute, and one element
    // holds a great many distinct ones.
    const int depth = 200000, attributes = 200000;
    String deep, close;
    for (int i = 0; i < depth; ++i) {
        deep += "<a b=\"" + std::to_string(i) + "\">";
        close += "</a>";
    }
    String wide = "<w";
    for (int i = 0; i < attributes; ++i)
        wide += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    wide += "/>";
    {
        TZVXMLDocument doc(nullptr);
        doc.XML()->SetText(deep + close);
        {
            // The inner block ends the watch as soon as the build is done, so the walk down the
            // tree and the freeing do not count towards the limit.
            Watchdog watchdog("building a deep chain of elements with attributes");
            doc.SetActive(true);
        }
        TZVXMLNode* node = doc.DocumentNode();
        int levels = 0;
        while (TZVXMLNode* child = FirstChildElement(node)) {
            node = child;
            ++levels;
        }
        EXPECT_EQ(levels, depth);
        // The values count from 0 at the top, so the innermost element carries 199999.
        EXPECT_EQ(node->AttributeNodes()->Nodes(Variant(String("b")))->Text(), std::to_string(depth - 1));
    }
    TZVXMLDocument doc(nullptr);
    doc.XML()->SetText(wide);
    {
        Watchdog watchdog("building an element with many attributes");
        doc.SetActive(true);
    }
    TZVXMLNodeList* list = doc.DocumentNode()->ChildNodes()->Get(0)->AttributeNodes();
    ASSERT_EQ(list->Count(), attributes);
    for (int i : {0, 1, attributes / 2, attributes - 1})
        EXPECT_EQ(list->FindNode("n" + std::to_string(i))->Text(), std::to_string(i));
}

TEST(XmlDocument, AttributesAreFoundByNameAmongMany)
{
    // Long enough a list to be searched through its index of names: the
    // first node of a name, by its name or its local name, as in a short one.
    TZVXMLDocument doc(nullptr);
    // The same checks run on a short and a long list, because the way of searching may differ but
    // the answers may not.
    for (int count : {8, 80}) {
        TZVXMLNode* e = doc.CreateNode("e");
        std::unique_ptr<TZVXMLNode> own(e);
        for (int i = 0; i < count; ++i)
            e->SetAttribute("p:n" + std::to_string(i), Variant(String("v") + std::to_string(i)));
        // The local name matches, so this changes the value of p:n3 and keeps its place and name.
        // Only x is appended, which gives count + 1 attributes, with x at index count.
        e->SetAttribute("n3", Variant(String("replaces p:n3")));
        e->SetAttribute("x", Variant(String("last")));
        TZVXMLNodeList* list = e->AttributeNodes();
        ASSERT_EQ(list->Count(), count + 1) << count;
        struct Case {
            const char* name;
            int index;
        } cases[] = {{"p:n3", 3}, {"n3", 3}, {"n0", 0}, {"x", count}, {"n", -1}, {"p:n", -1}, {"", -1}};
        for (const Case& c : cases)
            EXPECT_EQ(list->IndexOf(c.name), c.index) << count << " " << c.name;
        EXPECT_EQ(list->Get(3)->Text(), "replaces p:n3") << count;
        // Removed, a name is found no more; renamed, by its new name only;
        // moved to another list, no more in this one.
        EXPECT_EQ(list->Remove("n2"), 2) << count;
        // The removal moved every later node down by one, so n3 is now at 2. An index of names
        // that kept the old positions would answer 3.
        EXPECT_EQ(list->IndexOf("n3"), 2) << count;
        // For an attribute this changes the name, behind the back of the list that holds it. The
        // list must drop the old name as well as learn the new one.
        list->Get(0)->SetInternalValue("renamed");
        EXPECT_EQ(list->IndexOf("n0"), -1) << count;
        EXPECT_EQ(list->IndexOf("renamed"), 0) << count;
        e->SetAttribute("n4", Variant(String("again")));
        EXPECT_EQ(list->FindNode("p:n4")->Text(), "again") << count;
        TZVXMLNode* other = doc.CreateNode("o");
        std::unique_ptr<TZVXMLNode> ownOther(other);
        // The move takes x out of the first list and gives it to the second element, so each
        // unique_ptr frees only what its own element still holds.
        other->AttributeNodes()->Add(list->FindNode("x"));
        EXPECT_EQ(list->IndexOf("x"), -1) << count;
        e->SetAttribute("x", Variant(String("new")));
        EXPECT_EQ(list->IndexOf("x"), list->Count() - 1) << count;
    }
}

TEST(XmlDocument, ParseOnlyReadsLongPathsAndRefusesWhatIsNoFile)
{
    TempDir dir;
    // A file whose full path is longer than the plain form's 260 characters.
    String folder = dir.Path();
    while (folder.size() < 280) {
        folder += String(40, 'd') + "\\";
        // CreateDirectoryW makes one level at a time, so each parent is created before its child.
        // A folder left by an earlier run is accepted.
        ASSERT_TRUE(CreateDirectoryW(LongPathForm(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            << folder;
    }
    const String xml = "<a>длинный путь</a>";
    const String path = folder + "pack.xml";
    {
        HANDLE h = CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
        CloseHandle(h);
    }
    // Guards the test itself: the folder has at least 280 characters and the name adds 8, so the
    // path is really past the limit.
    ASSERT_GT(path.size(), 260u);
    TZVXMLDocument doc(nullptr);
    Listener l;
    l.Bind(doc);
    // The name is given in its plain form. The test uses LongPathForm only for its own system
    // calls, so ParseOnly has to cope with the length itself.
    doc.SetFileName(path);
    doc.ParseOnly();
    EXPECT_EQ(l.events, (std::vector<String>{"startdoc", "start a", "text длинный путь", "end a", "enddoc"}));
    // The file goes first, because the loop at the end removes folders from the deepest upwards
    // and RemoveDirectoryW fails on one that is not empty.
    DeleteFileW(LongPathForm(path).c_str());

    // A device would feed the parser for ever (the host's endless source
    // seen through the drive of its root, and the system's null device),
    // and a folder is no file: each is refused before anything is read.
    for (const String& name : {String("Z:\\dev\\zero"), String("NUL"), String(dir.Path())}) {
        l.events.clear();
        doc.SetFileName(name);
        try {
            doc.ParseOnly();
            ADD_FAILURE() << name;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message, "Не удается открыть файл \"" + name + "\": это папка или устройство, а не файл");
        }
        // Not even "startdoc" may arrive, which shows that the refusal comes before the parse
        // begins.
        EXPECT_TRUE(l.events.empty()) << name;
    }
    // The folders of the long path go with the test folder.
    for (String f = folder; f.size() > dir.Path().size(); f = ExtractFilePath(ExcludeTrailingPathDelimiter(f)))
        RemoveDirectoryW(LongPathForm(f).c_str());
}
