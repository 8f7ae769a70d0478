#include <gtest/gtest.h>
#include <cstring>
#include <new>
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include <psapi.h>
#include "xml/ZVXmlConst.h"
#include "xml/ZVXmlParser.h"

namespace {

// Records every event as one line, e.g. "start a [b=1]" or "text x".
class Recorder : public TZVXmlParseSink {
public:
    std::vector<String> events;

    void ParseStartDocument() override { events.push_back("startdoc"); }
    void ParseEndDocument() override { events.push_back("enddoc"); }
    void ParseStartElement(const String& name, TStrings* attributes, bool) override
    {
        String line = "start " + name + " [";
        for (int i = 0; i < attributes->Count(); ++i) {
            if (i > 0)
                line += '|';
            line += attributes->Strings(i);
        }
        events.push_back(line + "]");
    }
    void ParseEndElement(const String& name, bool) override { events.push_back("end " + name); }
    void ParseText(const String& text) override { events.push_back("text " + text); }
    void ParseComment(const String& text) override { events.push_back("comment " + text); }
    void ParseCData(const String& text) override { events.push_back("cdata " + text); }
    void ParseProcessingInstruction(const String& target, const String& data) override
    {
        events.push_back("pi " + target + "|" + data);
    }
};

using Events = std::vector<String>;

// The bytes of a text placed right before a page that faults when touched:
// a parse that reads a byte beyond its input stops the program.
class FencedBytes {
public:
    explicit FencedBytes(const String& text)
    {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        const std::size_t pages = (text.size() + page - 1) / page + 1;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (!base_ || !VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &previous))
            throw std::bad_alloc();
        data_ = base_ + (pages - 1) * page - text.size();
        std::memcpy(data_, text.data(), text.size());
    }
    ~FencedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;
    const char* Data() const { return data_; }

private:
    char* base_ = nullptr;
    char* data_ = nullptr;
};

// What a parse gave: its events and the message of the error that stopped
// it (empty when none did).
struct Outcome {
    Events events;
    String error;
};

Outcome RunToEnd(TZVXmlParser& parser, Recorder& sink)
{
    Outcome outcome;
    try {
        parser.Run();
    } catch (const EZVXMLDocError& e) {
        outcome.error = e.Message;
    }
    outcome.events = sink.events;
    return outcome;
}

// The outcome of xml read from a stream through the sliding window. The
// same bytes parsed where they lie in memory, against a fence, give the
// very same events and error, with no byte read beyond them.
Outcome ParseBothWays(const String& xml, bool keepWhiteSpace = false, bool decode = true)
{
    TStringStream input(xml);
    Recorder streamed;
    TZVXmlParser streamParser(&input, &streamed, keepWhiteSpace, decode);
    const Outcome fromStream = RunToEnd(streamParser, streamed);

    FencedBytes bytes(xml);
    Recorder held;
    TZVXmlParser memoryParser(nullptr, &held, keepWhiteSpace, decode);
    memoryParser.Reset(bytes.Data(), xml.size(), keepWhiteSpace, decode);
    const Outcome inMemory = RunToEnd(memoryParser, held);
    EXPECT_EQ(inMemory.events, fromStream.events) << "parsed in memory";
    EXPECT_EQ(inMemory.error, fromStream.error) << "parsed in memory";
    return fromStream;
}

Events Parse(const String& xml, bool keepWhiteSpace = false, bool decode = true)
{
    const Outcome outcome = ParseBothWays(xml, keepWhiteSpace, decode);
    EXPECT_EQ(outcome.error, "");
    return outcome.events;
}

} // namespace

TEST(XmlParser, EventSequences)
{
    struct Case {
        const char* name;
        String xml;
        Events events;
    } cases[] = {
        {"element with text", "<a>x</a>", {"startdoc", "start a []", "text x", "end a", "enddoc"}},
        {"empty element", "<a/>", {"startdoc", "start a []", "end a", "enddoc"}},
        {"empty element with blank", "<a />", {"startdoc", "start a []", "end a", "enddoc"}},
        {"white space dropped", "<a>\r\n  <b/>\r\n</a>", {"startdoc", "start a []", "start b []", "end b", "end a", "enddoc"}},
        {"text passed whole", "<a>  x </a>", {"startdoc", "start a []", "text   x ", "end a", "enddoc"}},
        {"references", "<a>&#1040;&lt;</a>", {"startdoc", "start a []", "text \xC0<", "end a", "enddoc"}},
        {"mismatched end tag", "<a></b>", {"startdoc", "start a []", "end b", "enddoc"}},
        {"two top-level elements", "<a/><b/>", {"startdoc", "start a []", "end a", "start b []", "end b", "enddoc"}},
        {"attributes", "<a b=\"1\" c='2'/>", {"startdoc", "start a [b=1|c=2]", "end a", "enddoc"}},
        {"blank before equals", "<a b =\"1\" c='2'>", {"startdoc", "start a [b=1|c=2]", "enddoc"}},
        {"blank before equals in the last attribute", "<a c='2' b =\"1\"/>",
         {"startdoc", "start a [c=2|b=1]", "end a", "enddoc"}},
        {"single attribute with blank before equals", "<a b =\"1\"/>", {"startdoc", "start a [b=1]", "end a", "enddoc"}},
        // The splitter skips the byte after a closing quote: a name written
        // right after it loses its first letter, and a stray byte is dropped.
        {"no blank after a value", "<a b=\"1\"c=\"2\"/>", {"startdoc", "start a [b=1|=2]", "end a", "enddoc"}},
        {"stray byte after a value", "<a b=\"1\"?>", {"startdoc", "start a [b=1]", "enddoc"}},
        {"attribute references", "<a b=\"x&amp;y\"/>", {"startdoc", "start a [b=x&y]", "end a", "enddoc"}},
        {"end tag trailing blanks", "<a></a  >", {"startdoc", "start a []", "end a", "enddoc"}},
        {"end tags naming other elements", "<a><b></a></b></c>",
         {"startdoc", "start a []", "start b []", "end a", "end b", "end c", "enddoc"}},
        {"end tag with a blank inside", "<a></a b>", {"startdoc", "start a []", "end a b", "enddoc"}},
        // Only an end tag's trailing bytes up to 32 are dropped, a start tag keeps them.
        {"name ending in a control byte", "<a\x01></a\x01>                ", {"startdoc", "start a\x01 []", "end a", "enddoc"}},
        {"end tag with a slash", "<a></a/>", {"startdoc", "start a []", "end a/", "enddoc"}},
        // Start tags like the ones met before in the same place (the blanks
        // after them let every tag be read where it lies).
        {"start tags in a repeated order", "<r><a>1</a><ab/></r><r><a>2</a><a/></r>                ",
         {"startdoc", "start r []", "start a []", "text 1", "end a", "start ab []", "end ab", "end r", "start r []",
          "start a []", "text 2", "end a", "start a []", "end a", "end r", "enddoc"}},
        {"a name ending in a slash met before", "<r><a/ ></r><r><a/></r>                ",
         {"startdoc", "start r []", "start a/ []", "end r", "start r []", "start a []", "end a", "end r", "enddoc"}},
        {"declaration", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>",
         {"startdoc", "pi xml|version=\"1.0\" encoding=\"windows-1251\"", "start a []", "end a", "enddoc"}},
        {"comment and cdata", "<a><!-- c --><![CDATA[<&amp;>]]></a>",
         {"startdoc", "start a []", "comment  c ", "cdata <&amp;>", "end a", "enddoc"}},
        {"instruction without data", "<?pi?>", {"startdoc", "pi pi|", "enddoc"}},
        {"trailing text", "<a/>tail", {"startdoc", "start a []", "end a", "text tail", "enddoc"}},
        {"empty input", "", {"startdoc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.xml), c.events) << c.name;
}

TEST(XmlParser, Options)
{
    EXPECT_EQ(Parse("<a> <b/></a>", true), (Events{"startdoc", "start a []", "text  ", "start b []", "end b", "end a", "enddoc"}));
    EXPECT_EQ(Parse("<a b='&lt;'>&#1040;</a>", false, false),
              (Events{"startdoc", "start a [b=&lt;]", "text &#1040;", "end a", "enddoc"}));
}

TEST(XmlParser, Utf8Mode)
{
    // Only the exact name "UTF-8" switches reference decoding to UTF-8; bytes pass unconverted.
    EXPECT_EQ(Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>&#1040;\xD0\x91</a>")[3], "text \xD0\x90\xD0\x91");
    EXPECT_EQ(Parse("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>&#1040;</a>")[3], "text \xC0");
    // A byte-order mark comes first as text, so the declaration is not the first construct.
    Events bom = Parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>&#1040;</a>");
    ASSERT_EQ(bom.size(), 7u);
    EXPECT_EQ(bom[1], "text \xEF\xBB\xBF");
    EXPECT_EQ(bom[4], "text \xC0");
}

TEST(XmlParser, FailuresStopTheParse)
{
    struct Case {
        const char* name;
        String xml;
        Events before;
        const char* where; // the line and column where the failing construct begins
    } cases[] = {
        {"blanks around equals", "<a b = \"1\"/>", {"startdoc"}, "(строка 1, столбец 1)"},
        // The value after a blank loses its quotes in the splitter.
        {"blank after equals", "<a b= \"1\"/>", {"startdoc"}, "(строка 1, столбец 1)"},
        {"unquoted value", "<a b=1/>", {"startdoc"}, "(строка 1, столбец 1)"},
        {"greater-than inside value", "<a b=\"x>y\"/>", {"startdoc"}, "(строка 1, столбец 1)"},
        {"unclosed comment", "<a/><!-- never closed", {"startdoc", "start a []", "end a"}, "(строка 1, столбец 5)"},
        {"unclosed instruction", "<?xml version", {"startdoc"}, "(строка 1, столбец 1)"},
        {"unclosed cdata", "<![CDATA[x", {"startdoc"}, "(строка 1, столбец 1)"},
        {"unclosed tag", "<a", {"startdoc"}, "(строка 1, столбец 1)"},
        // A document type declaration is read as a tag whose field is no attribute.
        {"document type", "<!DOCTYPE a><a/>", {"startdoc"}, "(строка 1, столбец 1)"},
        {"on a later line", "<a>\r\n\tЖ<b c=1/>", {"startdoc", "start a []", "text \r\n\tЖ"}, "(строка 2, столбец 3)"},
        // Columns count characters: in UTF-8 a Cyrillic letter is two bytes.
        {"UTF-8 text before it", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n\xD0\x96\xD0\x96<b c=1/>",
         {"startdoc", "pi xml|version=\"1.0\" encoding=\"UTF-8\"", "start a []", "text \n\xD0\x96\xD0\x96"},
         "(строка 3, столбец 3)"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = ParseBothWays(c.xml);
        EXPECT_EQ(outcome.error, String("Xml Parse error ") + c.where) << c.name;
        EXPECT_EQ(outcome.events, c.before) << c.name;
    }
}

TEST(XmlParser, ConstructsAcrossTheBufferEdge)
{
    // A text longer than the buffer arrives as one event, and the buffer grows only for it.
    String big(3 * TZVXmlParser::kBufferStep + 17, 'x');
    Events events = Parse("<a>" + big + "</a>");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], "text " + big);

    // Every split point of a terminator across the window's edge is found.
    for (std::size_t pad = TZVXmlParser::kBufferStep - 12; pad <= TZVXmlParser::kBufferStep + 2; ++pad) {
        String xml = "<r>" + String(pad, ' ') + "<!--c--><![CDATA[d]]><?p q?><e f='g'/></r>";
        EXPECT_EQ(Parse(xml), (Events{"startdoc", "start r []", "comment c", "cdata d", "pi p|q", "start e [f=g]",
                                      "end e", "end r", "enddoc"}))
            << pad;
    }
}

TEST(XmlParser, EndTagsDeeperThanTheOpenNamesKept)
{
    // Every end tag names its own element however deep, and an element
    // closed under another name leaves the ones around it right.
    String opening, closing;
    Events expected = {"startdoc"}, ends;
    for (int depth = 0; depth < 150; ++depth) {
        String name(1, static_cast<char>('a' + depth % 7));
        name.append(static_cast<std::size_t>(depth % 7 * 3), '\xC6');
        String end = name; // as long as the open name, but another
        if (depth == 30 || depth == 100)
            end[0] = 'z';
        opening += "<" + name + ">";
        closing = "</" + end + ">" + closing;
        expected.push_back("start " + name + " []");
        ends.insert(ends.begin(), "end " + end);
    }
    expected.push_back("text t");
    expected.insert(expected.end(), ends.begin(), ends.end());
    expected.push_back("enddoc");
    EXPECT_EQ(Parse(opening + "t" + closing), expected);
}

TEST(XmlParser, ElementNamesArriveWholeHoweverManyAndLong)
{
    // More distinct names than a document usually has, of every length up to
    // 40 bytes, each met again later, in tags that cross the window's edge
    // at many places: every event carries the name its tag has.
    std::vector<String> names;
    for (int i = 0; i < 300; ++i)
        names.push_back(String(static_cast<std::size_t>(1 + i % 40), '\xC6') + std::to_string(i));
    String xml = "<r>";
    Events expected = {"startdoc", "start r []"};
    for (int round = 0; round < 2 || xml.size() <= 3 * TZVXmlParser::kBufferStep; ++round)
        for (const String& name : names) {
            xml += "<" + name + ">t</" + name + " >";
            expected.insert(expected.end(), {"start " + name + " []", "text t", "end " + name});
        }
    xml += "</r>";
    expected.insert(expected.end(), {"end r", "enddoc"});
    ASSERT_GT(xml.size(), 3 * TZVXmlParser::kBufferStep);
    EXPECT_EQ(Parse(xml), expected);
}

TEST(XmlParser, TextsArriveWholeWhateverTheirLength)
{
    // Every length from 1 to 40 bytes, longer and shorter by turns, of bytes
    // that differ from place to place: a text is never cut, padded or mixed
    // with the one before it.
    String xml = "<r>";
    Events expected = {"startdoc", "start r []"};
    for (int n = 1; n <= 40; ++n)
        for (const int len : {n, 41 - n}) {
            String text;
            for (int i = 0; i < len; ++i)
                text += static_cast<char>(i % 2 ? 'a' + (i + len) % 26 : '\xC0' + (i + n) % 32);
            xml += "<t>" + text + "</t>";
            expected.insert(expected.end(), {"start t []", "text " + text, "end t"});
        }
    xml += "</r>";
    expected.insert(expected.end(), {"end r", "enddoc"});
    EXPECT_EQ(Parse(xml), expected);
}

TEST(XmlParser, ErrorPositionCountsLinesTheWindowHasDropped)
{
    String xml = "<a>\n";
    int lines = 0;
    for (; lines < 5000 || xml.size() <= 5 * TZVXmlParser::kBufferStep; lines += 2)
        xml += "<b>Иванов</b>\nстрока\r\n"; // both window steps end inside lines
    xml += "ЖЖ  <c d=1/>";
    ASSERT_GT(xml.size(), 5 * TZVXmlParser::kBufferStep);
    EXPECT_EQ(ParseBothWays(xml).error, "Xml Parse error (строка " + std::to_string(lines + 2) + ", столбец 5)");
}

TEST(XmlParser, APackIsReadInOneCallAndADryInputIsNotAskedAgain)
{
    // Counts the reads asked of it.
    class CountingStream : public TStringStream {
    public:
        using TStringStream::TStringStream;
        int reads = 0;
        Int64 Read(void* buffer, Int64 count) override
        {
            ++reads;
            return TStringStream::Read(buffer, count);
        }
    };
    String xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r>";
    while (xml.size() < TZVXmlParser::kBufferStep / 2)
        xml += "<a><b>Иванов</b><c>100.50</c></a>\r\n";
    xml += "</r>\r\n<!---->\r\n"; // constructs after the last one want more input each
    CountingStream input(xml);
    Recorder sink;
    TZVXmlParser parser(&input, &sink, false, true);
    parser.Run();
    EXPECT_EQ(sink.events.back(), "enddoc");
    EXPECT_EQ(sink.events[sink.events.size() - 2], "comment ");
    EXPECT_EQ(input.reads, 2); // the one that fills the window, the one that finds no more
}

TEST(XmlParser, LargeInputKeepsTheWindowSmall)
{
    String one = "<ZL><FIO>Иванов</FIO><SUM>100,50</SUM></ZL>\r\n";
    String xml = "<root>";
    while (xml.size() < 2 * 1024 * 1024)
        xml += one;
    xml += "</root>";
    TStringStream input(xml);
    Recorder sink;
    TZVXmlParser parser(&input, &sink, false, true);
    parser.Run();
    EXPECT_EQ(sink.events.back(), "enddoc");
    EXPECT_EQ(parser.BufferCapacity(), TZVXmlParser::kBufferStep);
}

TEST(XmlParser, OneParserTakesStreamsAndBytesInMemoryByTurns)
{
    // The document keeps one parser for all its parses: a parse of bytes in
    // memory after one that filled the window, and a stream after that,
    // each read their own input whole and nothing of the one before.
    String big = "<r>";
    std::size_t elements = 0;
    for (; big.size() <= 2 * TZVXmlParser::kBufferStep; ++elements)
        big += "<a>Иванов</a>";
    big += "</r>";
    const String small = "<b x='1'>Петров</b>";
    FencedBytes held(small);
    Recorder sink;
    TZVXmlParser parser(nullptr, &sink, false, true);
    const Events smallEvents = {"startdoc", "start b [x=1]", "text Петров", "end b", "enddoc"};
    for (int round = 0; round < 2; ++round) {
        TStringStream input(big);
        sink.events.clear();
        parser.Reset(&input, false, true);
        parser.Run();
        EXPECT_EQ(sink.events.size(), 4 + 3 * elements) << round;
        EXPECT_EQ(sink.events[sink.events.size() - 2], "end r") << round;
        sink.events.clear();
        parser.Reset(held.Data(), small.size(), false, true);
        parser.Run();
        EXPECT_EQ(sink.events, smallEvents) << round;
    }
    sink.events.clear();
    parser.Reset(held.Data(), 0, false, true);
    parser.Run();
    EXPECT_EQ(sink.events, Events{"startdoc"}) << "no bytes: an empty input";
}

TEST(XmlParser, ErrorPositionCountsEveryKindOfLineEnd)
{
    // Packs come with CR LF, LF alone or CR alone at their line ends; each
    // counts once, also where the window has dropped the lines.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        String xml = "<a>";
        int lines = 1;
        for (; xml.size() <= 3 * TZVXmlParser::kBufferStep; ++lines)
            xml += String("<b>Иванов</b>") + end;
        xml += "ЖЖ<c d=1/>";
        EXPECT_EQ(ParseBothWays(xml).error,
                  "Xml Parse error (строка " + std::to_string(lines) + ", столбец 3)")
            << static_cast<int>(end[0]) << " " << std::strlen(end);
    }
}

namespace {

std::size_t WorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

} // namespace

TEST(XmlParser, ALargeConstructIsHeldAboutOnceAndGivenBack)
{
    // One attribute of 48 MB: while its tag is reported the window holds
    // the tag and the attribute line the value, no more; after the parse
    // the window is back to its usual size and the memory is given back.
    constexpr std::size_t kValue = 48 * 1024 * 1024;
    struct Sink : Recorder {
        TZVXmlParser* parser = nullptr;
        std::size_t window = 0, used = 0, before = 0, length = 0;
        void ParseStartElement(const String& name, TStrings* attributes, bool) override
        {
            window = parser->BufferCapacity();
            used = WorkingSet() - before;
            length = attributes->Count() == 1 ? attributes->Strings(0).size() : 0;
            events.push_back("start " + name);
        }
    } sink;
    {
        String xml = "<r a=\"";
        xml.append(kValue, 'x');
        xml += "\"/>";
        TStringStream input(xml);
        xml = String();
        TZVXmlParser parser(&input, &sink, false, true);
        sink.parser = &parser;
        sink.before = WorkingSet();
        parser.Run();
        EXPECT_EQ(sink.events, (Events{"startdoc", "start r", "end r", "enddoc"}));
        EXPECT_EQ(sink.length, kValue + 2);
        EXPECT_LE(sink.window, kValue + 3 * TZVXmlParser::kBufferStep);
        EXPECT_LT(sink.used, kValue * 5 / 2) << "the tag is held more than about twice";
        EXPECT_LE(parser.BufferCapacity(), TZVXmlParser::kBufferStep);
        EXPECT_LT(WorkingSet(), sink.before + kValue / 4) << "the parse kept the memory of its construct";
    }
}
