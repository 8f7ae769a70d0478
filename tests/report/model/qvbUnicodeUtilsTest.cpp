/*
 * Checks that a wide string list streams through component text as UTF-8, that its older text form
 * can still be read, and that charsets map to the expected code pages and locales. A small holder
 * component publishes the list, and the fixture's tests pass it through ComponentToText and
 * ReadComponentText. The remaining tests call the list and the conversion functions directly, with
 * no streaming. The OEM rows hold only where the system's OEM code page is 866.
 */
#include <gtest/gtest.h>
#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbUnicodeUtils.h"

namespace {

// A component with a text object's line list.
class TLinesHolder : public TComponent {
    XMLT_CLASS(TLinesHolder, TComponent)
    explicit TLinesHolder(TComponent* owner) : TComponent(owner) {}
    ~TLinesHolder() override { delete Memo; }
    // Created with the holder and owned by it. The property is published read-only, so reading has
    // to fill this same list, which must exist before any text is read.
    TqvbWideStringList* Memo = new TqvbWideStringList;

    XMLT_PUBLISHED
    {
        p.ReadOnly("Memo", &TLinesHolder::Memo);
    }
};

class ReportWideStrings : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses({TLinesHolder::StaticClass()}); }
};

} // namespace

TEST_F(ReportWideStrings, LinesStreamAsUtf8)
{
    TLinesHolder source(nullptr);
    source.SetName("H");
    source.Memo->Add(L"Привет, \x4E2D");  // a letter outside code page 1251 too
    // An empty line has to survive as a line of its own, which is why the copy must count 2.
    source.Memo->Add(L"");
    String text = ComponentToText(&source);
    EXPECT_NE(text.find("Memo.UTF8"), String::npos) << text;
    EXPECT_EQ(text.find("Memo.Strings"), String::npos) << text;

    TLinesHolder copy(nullptr);
    ReadComponentText(text, &copy);
    ASSERT_EQ(copy.Memo->Count(), 2);
    EXPECT_EQ(copy.Memo->Strings(0), L"Привет, \x4E2D");
    EXPECT_EQ(copy.Memo->Strings(1), L"");
}

TEST_F(ReportWideStrings, EmptyListWritesNothing)
{
    TLinesHolder source(nullptr);
    source.SetName("H");
    String text = ComponentToText(&source);
    EXPECT_EQ(text.find("Memo"), String::npos) << text;
}

TEST_F(ReportWideStrings, OlderStringsPropertyIsReadAndSavedAsUtf8)
{
    TLinesHolder copy(nullptr);
    ReadComponentText("object H: TLinesHolder\n  Memo.Strings = (\n    'Итого'\n    'x')\nend\n", &copy);
    ASSERT_EQ(copy.Memo->Count(), 2);
    EXPECT_EQ(copy.Memo->Strings(0), L"Итого"); // widened in the system code page
    // Saving a list that came from the older form already switches it to the new one.
    String text = ComponentToText(&copy);
    EXPECT_NE(text.find("Memo.UTF8"), String::npos) << text;
}

TEST(ReportWideStringList, TextAndObjects)
{
    TqvbWideStringList list;
    // CRLF, a lone LF and a lone CR each end a line. The final CR closes "c" without starting a
    // fourth line.
    list.SetText(L"a\r\nb\nc\r");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(), L"a\r\nb\r\nc\r\n");
    list.SetData(1, 3);
    EXPECT_EQ(list.Data(1), 3);
    // The number belongs to the line, so it moves with "b" from index 1 to 0.
    list.Delete(0);
    EXPECT_EQ(list.Data(0), 3);
    // an object address above 4 GiB survives the object slot whole
    auto* high = reinterpret_cast<TObject*>(static_cast<NativeUInt>(0x7FF123456780ull));
    // Nothing lives at this address, so the test works only while the list stores the pointer
    // without following it.
    list.SetObjects(1, high);
    EXPECT_EQ(list.Objects(1), high);
    EXPECT_THROW(list.Strings(5), EStringListError);
}

TEST(ReportCodePages, CharsetsAndConversions)
{
    struct Case {
        int charset;
        unsigned codePage;
    } cases[] = {
        {204, 1251}, // RUSSIAN_CHARSET
        {238, 1250}, // EASTEUROPE_CHARSET
        {161, 1253}, // GREEK_CHARSET
        {77, 2},     // MAC_CHARSET: the Macintosh code page
        {255, 1},    // OEM_CHARSET: the OEM code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharsetToCodePage(c.charset), c.codePage) << c.charset;
    EXPECT_EQ(CharsetToCodePage(1), GetACP()); // DEFAULT_CHARSET
    EXPECT_THROW(CharsetToCodePage(99), EOSError);

    struct Text {
        int charset;
        // 0 leaves the choice to the charset.
        unsigned codePage;
        const char* bytes;
        const wchar_t* wide;
    } texts[] = {
        {204, 0, "\xC0\xE1", L"\x0410\x0431"},  // 1251: А б
        {255, 0, "\x80\xA1", L"\x0410\x0431"},  // OEM 866 under the test locale
        {161, 0, "\xC1", L"\x0391"},            // 1253: Greek capital alpha
        {0, 1253, "\xC1", L"\x0391"},           // an explicit code page wins
        {204, 0, "", L""},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(AnsiToWideCP(t.bytes, t.charset, t.codePage), t.wide) << t.charset;
        EXPECT_EQ(WideToAnsiCP(t.wide, t.charset, t.codePage), t.bytes) << t.charset;
    }
    EXPECT_EQ(CharsetToLocale(204), 1049u);
    EXPECT_EQ(CharsetToLocale(178), 13313u);
    EXPECT_EQ(CharsetToLocale(0), GetThreadLocale());
}
