// The rich-edit control over the system's library: streaming RTF and plain
// text in and out, lines, character and paragraph attributes, and errors
// raised inside the control's stream callbacks.
#include <gtest/gtest.h>
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/OleForm.h"
#include "classlib/controls/TextAttributes.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Format.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include "report/engine/qvbRichEdit.h"
#include <richole.h>
#include <oledlg.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>

namespace {

const char* kSampleRtf =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Tahoma;}}"
    "\\pard\\qc\\fi567\\f0\\fs20 Первый абзац \\b жирный\\b0  текст.\\par "
    "Второй абзац.\\par}";

// A control on a hidden window of its own.
struct RichEditHost {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    TVkRichEdit* edit = New<TVkRichEdit>(nullptr);

    RichEditHost()
    {
        edit->SetParentWindow(parent);
        edit->SetBounds(0, 0, 380, 280);
        edit->HandleNeeded();
    }
    ~RichEditHost()
    {
        edit->Free();
        DestroyWindow(parent);
    }

    void Load(const String& bytes)
    {
        TStringStream s(bytes);
        edit->Lines()->LoadFromStream(&s);
    }
    String Save()
    {
        TStringStream s;
        edit->Lines()->SaveToStream(&s);
        return s.DataString();
    }
    std::vector<String> LinesOf()
    {
        std::vector<String> lines;
        for (int i = 0; i < edit->Lines()->Count(); ++i)
            lines.push_back(edit->Lines()->Strings(i));
        return lines;
    }
};

struct RichEditFixture : ::testing::Test, RichEditHost {};

// What reaches the application's exception handler.
struct ExceptionLog : TObject {
    std::vector<String> messages;
    void Handle(TObject*, const Exception& e) { messages.push_back(e.Message); }
};

// A stream whose reading or writing fails after some bytes.
class BrokenStream : public TStringStream {
public:
    using TStringStream::TStringStream;
    Int64 Read(void*, Int64) override { throw EReadError("Диск недоступен"); }
    Int64 Write(const void*, Int64) override { throw EWriteError("Диск переполнен"); }
};

} // namespace

TEST(RichEditLibrary, NewerLibraryIsLoaded)
{
    EXPECT_GE(RichEditLevel(), 2);
}

TEST_F(RichEditFixture, RtfRoundTripKeepsTextAndFormatting)
{
    Load(kSampleRtf);
    EXPECT_EQ(LinesOf(), (std::vector<String>{"Первый абзац жирный текст.", "Второй абзац."}));
    String rtf = Save();
    EXPECT_EQ(rtf.compare(0, 5, "{\\rtf"), 0) << rtf;
    EXPECT_NE(rtf.find("\\b"), String::npos) << rtf;
    EXPECT_NE(rtf.find("\\qc"), String::npos) << rtf;
    EXPECT_NE(rtf.find("\\fi567"), String::npos) << rtf;

    // what was saved loads into another control as the same content
    RichEditHost other;
    other.Load(rtf);
    EXPECT_EQ(other.LinesOf(), LinesOf());
    edit->SelectRange(13, 19, false);
    EXPECT_TRUE(edit->SelAttributes()->Style().Contains(fsBold));
    EXPECT_EQ(edit->SelText(), "жирный");
    edit->SelectRange(0, 0, false);
    EXPECT_EQ(edit->Paragraph()->Alignment(), 2);
}

// RTF gives a paragraph's left indent and its first line's from there;
// the control keeps the first line's from the margin and the other lines'
// offset from it. Whatever a paragraph holds, what is saved reads back as
// it was, and saving it again writes the same.
TEST_F(RichEditFixture, IndentsReadBackAsTheyWereSaved)
{
    struct Case {
        const char* words;
        int first, left; // points: the first line's indent, the others' offset
    };
    const Case cases[] = {
        {"\\fi560", 28, -28},
        {"\\li700\\fi-300", 20, 15},
        {"\\li700", 35, 0},
        {"\\li-200\\fi900", 35, -45},
        {"\\qj\\li400\\sa60\\fi-100\\sb120", 15, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Load(String("{\\rtf1\\ansi\\pard") + c.words + " Абзац\\par}");
        String saved = Save();
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(edit->Paragraph()->FirstIndent(), c.first) << saved;
            EXPECT_EQ(edit->Paragraph()->LeftIndent(), c.left) << saved;
            Load(saved);
            EXPECT_EQ(Save(), saved);
        }
    }
}

TEST_F(RichEditFixture, PlainTextAndLineEnds)
{
    struct Case {
        const char* name;
        String bytes;
        std::vector<String> lines;
    };
    // Long runs of line ends put one on every boundary of the chunks the
    // control reads, whatever their size.
    String manyCr = "x" + String(5000, '\r') + "y";
    String manyCrLf = "x";
    for (int i = 0; i < 5000; ++i)
        manyCrLf += "\r\n";
    manyCrLf += "y";
    std::vector<String> manyLines(5001);
    manyLines.front() = "x";
    manyLines.back() = "y";
    const Case cases[] = {
        {"LF", "один\nдва\nтри", {"один", "два", "три"}},
        {"CR", "один\rдва\rтри", {"один", "два", "три"}},
        {"CRLF", "один\r\nдва\r\n", {"один", "два"}},
        {"CR at every chunk end", manyCr, manyLines},
        {"CR LF across chunk ends", manyCrLf, manyLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.bytes); // not RTF: taken as plain text after the RTF attempt fails
        std::vector<String> lines = LinesOf();
        ASSERT_EQ(lines.size(), c.lines.size());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(RichEditFixture, PlainTextFormatAndSelectionStreaming)
{
    Load(kSampleRtf);
    edit->SetStreamFormat(sfPlainText);
    EXPECT_EQ(Save(), "Первый абзац жирный текст.\r\nВторой абзац.");
    edit->SetStreamFormat(sfDefault);
    // only the selection goes out
    edit->SelectRange(27, 33, false);
    edit->SetStreamMode(TRichStreamModes{smSelection});
    String part = Save();
    edit->SetStreamMode(TRichStreamModes());
    RichEditHost other;
    other.Load(part);
    EXPECT_EQ(other.LinesOf(), std::vector<String>{"Второй"});
}

TEST_F(RichEditFixture, LinesAreEditedInPlace)
{
    edit->Lines()->SetText("первая\r\nвторая\r\nтретья");
    EXPECT_EQ(edit->Lines()->Count(), 3);
    edit->Lines()->SetStrings(1, "ВТОРАЯ");
    edit->Lines()->Delete(0);
    edit->Lines()->Insert(2, "четвёртая"); // at Count: appended
    edit->Lines()->Insert(7, "никуда");    // beyond: nothing
    edit->Lines()->Insert(0, "нулевая");
    EXPECT_EQ(LinesOf(), (std::vector<String>{"нулевая", "ВТОРАЯ", "третья", "четвёртая"}));
    edit->SetWordWrap(false);
    edit->Lines()->SetText(String(5000, 'z'));
    EXPECT_EQ(edit->Lines()->Strings(0).size(), 4096u);
    edit->Lines()->Clear();
    EXPECT_EQ(edit->Lines()->Count(), 0);
}

TEST_F(RichEditFixture, CharacterAndParagraphAttributes)
{
    edit->Lines()->SetText("Заголовок\r\nТекст абзаца");
    edit->SelectRange(0, 9, false);
    edit->SelAttributes()->SetFontName("Tahoma");
    edit->SelAttributes()->SetSize(14);
    edit->SelAttributes()->SetStyle(TFontStyles{fsBold, fsItalic});
    edit->SelAttributes()->SetColor(clRed);
    edit->SelectRange(0, 9, false);
    EXPECT_EQ(edit->SelAttributes()->FontName(), "Tahoma");
    EXPECT_EQ(edit->SelAttributes()->Size(), 14);
    EXPECT_EQ(edit->SelAttributes()->Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(edit->SelAttributes()->Color(), clRed);

    edit->SelectRange(11, 11, false);
    edit->Paragraph()->SetAlignment(2);
    edit->Paragraph()->SetFirstIndent(20);
    edit->Paragraph()->SetLeftIndent(10);
    edit->Paragraph()->SetRightIndent(5);
    edit->Paragraph()->SetTab(0, 36);
    EXPECT_EQ(edit->Paragraph()->Alignment(), 2);
    EXPECT_EQ(edit->Paragraph()->FirstIndent(), 20);
    EXPECT_EQ(edit->Paragraph()->LeftIndent(), 10);
    EXPECT_EQ(edit->Paragraph()->RightIndent(), 5);
    EXPECT_EQ(edit->Paragraph()->Tab(0), 36);
    // the first paragraph kept its own
    edit->SelectRange(0, 0, false);
    EXPECT_EQ(edit->Paragraph()->Alignment(), 0);
    EXPECT_EQ(edit->Paragraph()->FirstIndent(), 0);

    // a font assigned as a whole, and read back into a font
    TFont font;
    font.SetName("Courier New");
    font.SetSize(9);
    font.SetStyle(TFontStyles{fsUnderline});
    edit->SelectRange(11, 16, false);
    edit->SelAttributes()->Assign(&font);
    TFont back;
    edit->SelAttributes()->AssignTo(&back);
    EXPECT_EQ(back.Name(), "Courier New");
    EXPECT_EQ(back.Size(), 9);
    EXPECT_EQ(back.Style(), TFontStyles{fsUnderline});
}

// A paragraph and a face read into detached sets and written onto other
// text arrive whole: each set is written at once, so a numbering written
// with the indents leaves them as they are, and the size stays the text's.
TEST_F(RichEditFixture, DetachedAttributesCarryFacesAndParagraphs)
{
    edit->Lines()->SetText("Заголовок\r\nТекст абзаца\r\nЕщё абзац");
    edit->SelectRange(0, 9, false);
    edit->SelAttributes()->SetFontName("Courier New");
    edit->SelAttributes()->SetStyle(TFontStyles{fsBold, fsUnderline});
    edit->SelAttributes()->SetColor(clRed);
    edit->SelAttributes()->SetSize(14);
    edit->Paragraph()->SetAlignment(2);
    edit->Paragraph()->SetFirstIndent(20);
    edit->Paragraph()->SetLeftIndent(10);
    edit->Paragraph()->SetRightIndent(5);
    edit->Paragraph()->SetTab(0, 36);
    edit->Paragraph()->SetTab(1, 72);
    edit->SelectRange(0, 9, false);
    TTextAttributes face;
    edit->SelAttributes()->AssignTo(&face);
    TParaAttributes para;
    edit->Paragraph()->AssignTo(&para);
    EXPECT_EQ(face.Name(), "Courier New");
    EXPECT_EQ(face.Style(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(face.Color(), clRed);
    EXPECT_EQ(face.Charset(), edit->SelAttributes()->Charset());
    EXPECT_EQ(para.Alignment(), 2);
    EXPECT_EQ(para.FirstIndent(), 20);
    EXPECT_EQ(para.LeftIndent(), 10);
    EXPECT_EQ(para.RightIndent(), 5);
    EXPECT_EQ(para.Numbering(), 0);
    ASSERT_EQ(para.TabCount(), 2);
    EXPECT_EQ(para.Tab(0), 36);
    EXPECT_EQ(para.Tab(1), 72);

    edit->SelectRange(11, 16, false);
    const int plainSize = edit->SelAttributes()->Size();
    ASSERT_NE(plainSize, 14);
    edit->SelAttributes()->Assign(&face);
    edit->Paragraph()->Assign(&para);
    edit->SelectRange(11, 16, false);
    TTextAttributes secondFace;
    edit->SelAttributes()->AssignTo(&secondFace);
    EXPECT_EQ(secondFace.Name(), "Courier New");
    EXPECT_EQ(secondFace.Style(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(secondFace.Color(), clRed);
    EXPECT_EQ(edit->SelAttributes()->Size(), plainSize) << "a face carries no size";
    TParaAttributes second;
    edit->Paragraph()->AssignTo(&second);
    EXPECT_EQ(second.Alignment(), 2);
    EXPECT_EQ(second.FirstIndent(), 20);
    EXPECT_EQ(second.LeftIndent(), 10) << "no numbering, yet the indent stays";
    EXPECT_EQ(second.RightIndent(), 5);
    ASSERT_EQ(second.TabCount(), 2);
    EXPECT_EQ(second.Tab(1), 72);

    // Bullets with an indent below the one bullets are given alone.
    para.SetNumbering(1);
    para.SetLeftIndent(4);
    edit->SelectRange(25, 25, false);
    edit->Paragraph()->Assign(&para);
    EXPECT_EQ(edit->Paragraph()->Numbering(), 1);
    EXPECT_EQ(edit->Paragraph()->LeftIndent(), 4);

    // A face without a name changes the colour and style, not the face; the
    // window's text colour is the control's automatic one.
    TTextAttributes colourOnly;
    colourOnly.SetColor(clBlue);
    edit->SelectRange(11, 16, false);
    edit->SelAttributes()->Assign(&colourOnly);
    edit->SelectRange(11, 16, false);
    EXPECT_EQ(edit->SelAttributes()->FontName(), "Courier New");
    EXPECT_EQ(edit->SelAttributes()->Color(), clBlue);
    EXPECT_EQ(edit->SelAttributes()->Style(), TFontStyles());
    colourOnly.SetColor(clWindowText);
    edit->SelAttributes()->Assign(&colourOnly);
    edit->SelectRange(11, 16, false);
    EXPECT_EQ(edit->SelAttributes()->Color(), clWindowText);

    // Nothing else is taken or given.
    TFont font;
    EXPECT_THROW(edit->Paragraph()->Assign(&font), EConvertError);
    EXPECT_THROW(edit->Paragraph()->AssignTo(&font), EConvertError);
}

// One control's paragraph layout onto another's paragraph, values as they
// stand, not added to the indent the paragraph had.
TEST_F(RichEditFixture, ParagraphLayoutGoesFromControlToControl)
{
    RichEditHost other;
    Load(kSampleRtf);
    edit->SelectRange(0, 0, false);
    edit->Paragraph()->SetFirstIndent(20);
    edit->Paragraph()->SetLeftIndent(10);
    edit->Paragraph()->SetRightIndent(5);
    other.Load(kSampleRtf); // centred, its first line indented already
    other.edit->SelectRange(0, 0, false);
    other.edit->Paragraph()->Assign(edit->Paragraph());
    EXPECT_EQ(other.edit->Paragraph()->Alignment(), 2);
    EXPECT_EQ(other.edit->Paragraph()->FirstIndent(), 20);
    EXPECT_EQ(other.edit->Paragraph()->LeftIndent(), 10);
    EXPECT_EQ(other.edit->Paragraph()->RightIndent(), 5);
}

// Dropping the content empties the control through a new window, which
// takes the control's settings again.
TEST_F(RichEditFixture, DroppedContentLeavesAnEmptyControlWithItsSettings)
{
    edit->SetPlainText(true);
    edit->Lines()->SetText("Первый абзац\r\nВторой абзац");
    edit->SetModified(true);
    edit->DropContent();
    EXPECT_EQ(edit->TextLength(), 0);
    EXPECT_FALSE(edit->Modified());
    EXPECT_TRUE(SendMessageA(edit->Handle(), EM_GETTEXTMODE, 0, 0) & TM_PLAINTEXT);
    edit->Lines()->SetText("Новый текст");
    EXPECT_EQ(LinesOf(), (std::vector<String>{"Новый текст"}));
}

// A link is clicked by a button going down and coming up on the same link;
// any release forgets the press.
TEST_F(RichEditFixture, LinkClickIsAPressAndAReleaseOnTheSameLink)
{
    struct ClickLog : TObject {
        String log;
        void Click(TObject*, const String& url, TMouseButton button)
        {
            log += url + (button == mbLeft ? " left;" : " right;");
        }
    } clicks;
    edit->OnURLClick = TRichEditURLClickEvent(&clicks, &ClickLog::Click);
    edit->Lines()->SetText("см. http://example.org/a и http://example.org/b");
    const TRichCharRange a{4, 24}, b{27, 47};
    ASSERT_EQ(edit->TextBetween(a.Min, a.Max), "http://example.org/a");
    ASSERT_EQ(edit->TextBetween(b.Min, b.Max), "http://example.org/b");
    const auto notify = [&](UINT msg, TRichCharRange range) {
        ENLINK link{};
        link.nmhdr.hwndFrom = edit->Handle();
        link.nmhdr.code = EN_LINK;
        link.msg = msg;
        link.chrg = {range.Min, range.Max};
        edit->Perform(CN_NOTIFY, 0, reinterpret_cast<NativeInt>(&link));
    };
    struct Step {
        UINT msg;
        TRichCharRange range;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* clicked;
    };
    const Case cases[] = {
        {"left on one link", {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, a}}, "http://example.org/a left;"},
        {"right on one link", {{WM_RBUTTONDOWN, b}, {WM_RBUTTONUP, b}}, "http://example.org/b right;"},
        {"released on another link", {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, b}}, ""},
        {"released with the other button", {{WM_LBUTTONDOWN, a}, {WM_RBUTTONUP, a}}, ""},
        {"released twice", {{WM_LBUTTONDOWN, a}, {WM_RBUTTONUP, a}, {WM_LBUTTONUP, a}}, ""},
        {"released without a press", {{WM_LBUTTONUP, a}}, ""},
        {"pressed again elsewhere", {{WM_LBUTTONDOWN, a}, {WM_LBUTTONDOWN, b}, {WM_LBUTTONUP, b}},
         "http://example.org/b left;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.log.clear();
        for (const Step& step : c.steps) {
            notify(step.msg, step.range);
            if (step.msg == WM_LBUTTONDOWN || step.msg == WM_RBUTTONDOWN) {
                EXPECT_EQ(edit->LinkPressRange(), step.range);
                EXPECT_EQ(edit->LinkPressButton(), step.msg == WM_LBUTTONDOWN ? mbLeft : mbRight);
            }
        }
        EXPECT_EQ(clicks.log, c.clicked);
        EXPECT_EQ(edit->LinkPressRange(), TRichCharRange()) << "a release forgets the press";
    }
}

// Also when content is streamed in at the selection: the window's text
// from its caption must not stay beside it.
TEST_F(RichEditFixture, ContentSurvivesANewWindow)
{
    // Whatever the format and modes set for the caller's streams.
    struct Case {
        const char* name;
        TRichStreamFormat format;
        TRichStreamModes modes;
    };
    for (const Case& c : {Case{"whole", sfDefault, TRichStreamModes()},
                          Case{"at the selection", sfDefault, TRichStreamModes().Include(smSelection)},
                          Case{"plain-text streams", sfPlainText, TRichStreamModes()}}) {
        SCOPED_TRACE(c.name);
        edit->Lines()->SetStreamMode(TRichStreamModes());
        edit->Lines()->SetStreamFormat(sfDefault);
        Load(kSampleRtf);
        edit->Lines()->SetStreamMode(c.modes);
        edit->Lines()->SetStreamFormat(c.format);
        edit->SetSelectionBar(!edit->SelectionBar()); // re-creates the window
        EXPECT_EQ(LinesOf(), (std::vector<String>{"Первый абзац жирный текст.", "Второй абзац."}));
        edit->SelectRange(13, 19, false);
        EXPECT_TRUE(edit->SelAttributes()->Style().Contains(fsBold));
    }
    edit->Lines()->SetStreamFormat(sfDefault);
    edit->Lines()->SetStreamMode(TRichStreamModes());
    // A plain-text control comes back plain: its new window takes the
    // mode only while empty.
    edit->SetPlainText(true);
    edit->SetSelectionBar(!edit->SelectionBar());
    EXPECT_TRUE(SendMessageA(edit->Handle(), EM_GETTEXTMODE, 0, 0) & TM_PLAINTEXT);
    EXPECT_EQ(LinesOf(), (std::vector<String>{"Первый абзац жирный текст.", "Второй абзац."}));
}

// A control being designed keeps its text across a new window as plain
// text, as the designer shows it.
TEST_F(RichEditFixture, ADesignedControlKeepsItsTextPlainAcrossANewWindow)
{
    Load(kSampleRtf);
    edit->SetDesigning(true);
    edit->SetSelectionBar(!edit->SelectionBar()); // re-creates the window
    edit->SetDesigning(false);
    EXPECT_EQ(LinesOf(), (std::vector<String>{"Первый абзац жирный текст.", "Второй абзац."}));
    edit->SelectRange(13, 19, false);
    EXPECT_FALSE(edit->SelAttributes()->Style().Contains(fsBold));
}

TEST_F(RichEditFixture, PlainTextModeDropsFormatting)
{
    Load(kSampleRtf);
    edit->SetPlainText(true);
    EXPECT_EQ(LinesOf(), (std::vector<String>{"Первый абзац жирный текст.", "Второй абзац."}));
    EXPECT_EQ(Save(), "Первый абзац жирный текст.\r\nВторой абзац.");
    edit->SetPlainText(false);
    EXPECT_EQ(Save().find("\\b "), String::npos);
    EXPECT_EQ(LinesOf().size(), 2u);
    // A plain text that reads like RTF stays that text in the rich mode.
    edit->SetPlainText(true);
    edit->Lines()->Clear();
    edit->Lines()->Add("{\\rtf1 \\b x}");
    edit->SetPlainText(false);
    EXPECT_EQ(LinesOf(), std::vector<String>{"{\\rtf1 \\b x}"});
}

TEST_F(RichEditFixture, StreamErrorsComeBackToTheCaller)
{
    Load(kSampleRtf);
    BrokenStream in;
    EXPECT_THROW(edit->Lines()->LoadFromStream(&in), EReadError);
    BrokenStream out;
    try {
        edit->Lines()->SaveToStream(&out);
        ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_EQ(String(e.what()), "Диск переполнен");
    }
    // the control still works
    Load(kSampleRtf);
    EXPECT_EQ(LinesOf().size(), 2u);
}

TEST_F(RichEditFixture, FilesByExtension)
{
    Load(kSampleRtf);
    String dir = GetCurrentDir();
    struct Case {
        const char* name;
        bool rtf;
    };
    const Case cases[] = {{"rich_test.TXT", false}, {"rich_test.rtf", true}, {"rich_test.doc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String path = IncludeTrailingPathDelimiter(dir) + c.name;
        edit->Lines()->SaveToFile(path);
        String head(5, '\0');
        {
            TFileStream f(path, fmOpenRead);
            f.Read(head.data(), 5);
        }
        EXPECT_EQ(head == "{\\rtf", c.rtf) << head;
        RichEditHost other;
        other.edit->Lines()->LoadFromFile(path);
        EXPECT_EQ(other.LinesOf(), LinesOf());
        DeleteFileA(path.c_str());
    }
    EXPECT_EQ(edit->StreamFormat(), sfDefault);
    EXPECT_NE(edit->Lines()->ConversionObject(), nullptr) << "the conversion of a known extension is kept";
}

TEST_F(RichEditFixture, MaxLengthZeroAllowsLongTexts)
{
    edit->SetMaxLength(0);
    String line(79, 'a');
    String text;
    for (int i = 0; i < 500; ++i)
        text += line + "\r";
    edit->Lines()->SetText(text);
    EXPECT_EQ(edit->TextLength(), 40000); // beyond the control's default of 32,767
}

TEST_F(RichEditFixture, EmbeddedObjectsHaveTheControlsOleInterface)
{
    ASSERT_NE(edit->OleInterface(), nullptr);
    Load(kSampleRtf);
    edit->Clear(); // closes objects (none here) and empties the text
    EXPECT_EQ(edit->TextLength(), 0);
    edit->SetAllowObjects(false); // a new window without the callback
    EXPECT_EQ(edit->OleInterface(), nullptr);
    edit->SetAllowObjects(true);
    EXPECT_NE(edit->OleInterface(), nullptr);
}

// RTF whose groups nest deeper than the system's control can read is
// refused with the library's error before the control sees it, whichever
// road the text takes into the control (a raw window message hands the
// error to the application); escaped braces are text, so are the bytes of
// a binary run, and plain text with braces is only text.
TEST_F(RichEditFixture, DeeplyNestedRtfIsRefused)
{
    auto open = [](int n) { return String(static_cast<std::size_t>(n), '{'); };
    String escaped;
    for (int i = 0; i < 100; ++i)
        escaped += "\\{";
    auto fields = [](int n) {
        String f;
        for (int i = 0; i < n; ++i)
            f += "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt ";
        f += "поле";
        for (int i = 0; i < n; ++i)
            f += "}}";
        return "{\\rtf1\\ansi " + f + "\\par}";
    };
    // a picture group whose 40 binary bytes happen to be opening braces:
    // sound for a control that reads them as data; Wine's reads them as
    // text and comes down, so there it is refused
    const String binary = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 до {\\pict\\wmetafile8\\picw10\\pich10\\bin40 " + open(40) +
                          "} после\\par}";
    struct Case {
        String text;
        bool refused;
    } cases[] = {
        {"{\\rtf1\\ansi " + open(60) + " текст\\par}", true},
        {"{\\rtf1\\ansi " + open(500) + " текст\\par}", true},
        // 32 levels the control reads; 33 bring it down
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + open(31) + "текст" + String(31, '}') + "\\par}", false},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + open(32) + "текст" + String(32, '}') + "\\par}", true},
        {"{\\rtf1\\ansi " + escaped + "\\par}", false},
        {open(200) + " просто текст", false},
        {binary, !RichEditReadsBinaryRuns()},
        // fields within fields, two levels each
        {fields(15), false},
        {fields(16), true},
    };
    ExceptionLog errors;
    Application->OnException = TExceptionEvent(&errors, &ExceptionLog::Handle);
    TScopeExit quiet([] { Application->OnException.Clear(); });
    struct Road {
        const char* name;
        std::function<void(const String&)> put;
    } roads[] = {
        {"stream", [&](const String& t) { Load(t); }},
        {"lines", [&](const String& t) { edit->Lines()->SetText(t); }},
        {"text", [&](const String& t) { edit->SetText(t); }},
        {"selection",
         [&](const String& t) {
             edit->SelectRange(0, 0, false);
             edit->SetSelText(t);
         }},
        {"message",
         [&](const String& t) {
             errors.messages.clear();
             SendMessageA(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
             if (!errors.messages.empty())
                 throw EReadError(errors.messages.front());
         }},
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            bool refused = false;
            try {
                road.put(c.text);
            } catch (const EReadError& e) {
                refused = true;
                EXPECT_NE(e.Message.find("вложены глубже"), String::npos) << e.Message;
            }
            EXPECT_EQ(refused, c.refused) << road.name << ": " << c.text.substr(0, 40);
            // the control is unharmed and reads sound text again
            Load(kSampleRtf);
            EXPECT_EQ(edit->Lines()->Strings(0), "Первый абзац жирный текст.") << road.name;
        }
    }
    // plain text that reads as deeply nested RTF stays that text when the
    // rich mode takes it: it is never read as RTF
    edit->SetPlainText(true);
    Load("{\\rtf1 " + open(40) + "x");
    ASSERT_EQ(edit->Text().substr(0, 6), "{\\rtf1");
    edit->SetPlainText(false);
    EXPECT_FALSE(edit->PlainText());
    EXPECT_EQ(edit->Lines()->Strings(0), "{\\rtf1 " + open(40) + "x");
}

// A paragraph longer than the control can lay out in reasonable time is
// refused at once with the library's error; long texts of shorter
// paragraphs, font tables, pictures and escaped characters load as ever.
TEST_F(RichEditFixture, OverlongParagraphIsRefusedQuickly)
{
    auto words = [](int characters) {
        String s;
        while (static_cast<int>(s.size()) + 10 <= characters)
            s += "абвгдежзи ";
        return s + String(static_cast<std::size_t>(characters) - s.size(), 'x');
    };
    String fonts = "{\\fonttbl";
    for (int i = 0; i < 400; ++i)
        fonts += "{\\f" + IntToStr(i) + "\\fswiss\\fcharset204 Arial Narrow Condensed;}";
    fonts += "}";
    String escaped;
    for (int i = 0; i < 4000; ++i)
        escaped += "\\'e0";
    String paragraphs;
    for (int i = 0; i < 12; ++i)
        paragraphs += words(2500) + "\\par ";
    struct Case {
        const char* what;
        String text;
        bool refused;
    } cases[] = {
        {"one paragraph past the bound", "{\\rtf1\\ansi\\ansicpg1251 " + words(16001) + "\\par}", true},
        {"30,000 characters in one paragraph", "{\\rtf1\\ansi\\ansicpg1251 " + words(30000) + "}", true},
        {"30,000 characters in twelve paragraphs", "{\\rtf1\\ansi\\ansicpg1251 " + paragraphs + "}", false},
        {"a long font table", "{\\rtf1\\ansi\\ansicpg1251" + fonts + "\\f3 " + words(2000) + "\\par}", false},
        {"escaped characters count once", "{\\rtf1\\ansi\\ansicpg1251 " + escaped + "\\par}", false},
    };
    for (const Case& c : cases) {
        bool refused = false;
        const DWORD start = GetTickCount();
        try {
            Load(c.text);
        } catch (const EReadError& e) {
            refused = true;
            EXPECT_NE(e.Message.find("Абзац текста RTF длиннее 16000 знаков"), String::npos) << e.Message;
        }
        EXPECT_EQ(refused, c.refused) << c.what;
        if (refused) {
            EXPECT_LT(GetTickCount() - start, 2000u) << c.what << ": refused only after the control read it";
        } else {
            EXPECT_GE(edit->TextLength(), 2000) << c.what;
        }
        Load(kSampleRtf);
        EXPECT_EQ(edit->Lines()->Strings(0), "Первый абзац жирный текст.") << c.what;
    }
}

// The nesting check itself, for a control that reads the bytes of binary
// runs as data and for one that reads them as text.
TEST(RichEditRtfNesting, BinaryRunsCountOnlyWhereTheControlReadsThemAsText)
{
    const String open40(40, '{');
    struct Case {
        String text;
        bool binaryRunsRead;
        bool refused;
    } cases[] = {
        {"{\\rtf1 {\\pict\\bin40 " + open40 + "}}", true, false},
        {"{\\rtf1 {\\pict\\bin40 " + open40 + "}}", false, true},
        // without a blank after the count the run starts at once
        {"{\\rtf1 {\\pict\\bin40" + open40 + "}}", true, false},
        // the run ends where its count says: the braces after it count
        {"{\\rtf1 {\\pict\\bin4 {{{{" + open40 + "}}", true, true},
        // a zero or negative count is no run
        {"{\\rtf1 {\\bin0 " + open40 + "}}", true, true},
        {"{\\rtf1 {\\bin-5 " + open40 + "}}", true, true},
        // 32 levels, a binary run's braces aside; 33 not
        {"{\\rtf1 {\\bin2 {{" + String(30, '{') + "}}", true, false},
        {"{\\rtf1 {\\bin2 {{" + String(31, '{') + "}}", true, true},
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            CheckRtfNesting(c.text, c.binaryRunsRead);
        } catch (const EReadError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.text.substr(0, 30) << " " << c.binaryRunsRead;
    }
}

// A picture in RTF becomes an embedded static object of the control.
TEST_F(RichEditFixture, PictureLoadsAsAnEmbeddedObjectAndClearClosesIt)
{
    // a 2 x 2 pixel, 24-bit device-independent bitmap
    String header = "28000000020000000200000001001800000000001000000000000000000000000000000000000000";
    String pixels = "0000FF00FF000000" "FF0000FFFFFF0000";
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 до {\\pict\\dibitmap0\\picw53\\pich53\\picwgoal30\\pichgoal30 " +
         header + pixels + "} после\\par}");
    ASSERT_NE(edit->OleInterface(), nullptr);
    EXPECT_EQ(edit->OleInterface()->GetObjectCount(), 1);
    EXPECT_EQ(edit->TextLength(), 10); // "до ", the object as one character, " после"
    edit->Clear();
    EXPECT_EQ(edit->OleInterface()->GetObjectCount(), 0);
}

namespace {

// An embedded object whose closing fails with a library exception.
class FailingObject : public IOleObject {
public:
    STDMETHODIMP QueryInterface(REFIID, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetClientSite(IOleClientSite*) override { return E_NOTIMPL; }
    STDMETHODIMP GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP Close(DWORD) override { throw EInvalidOperation("Объект не закрывается"); }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, WINBOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return E_NOTIMPL; }
    STDMETHODIMP IsUpToDate() override { return E_NOTIMPL; }
    STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
    virtual ~FailingObject() = default;
};


} // namespace

TEST_F(RichEditFixture, ObjectCallbackGivesStorageAndReportsErrorsToTheApplication)
{
    IRichEditOleCallback* callback = edit->OleCallback();
    ASSERT_NE(callback, nullptr);
    IStorage* storage = nullptr;
    ASSERT_EQ(callback->GetNewStorage(&storage), S_OK);
    ASSERT_NE(storage, nullptr);
    IStream* stream = nullptr;
    EXPECT_EQ(storage->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream),
              S_OK);
    if (stream)
        stream->Release();
    storage->Release();
    EXPECT_EQ(callback->QueryInsertObject(nullptr, nullptr, 0), S_OK);

    // an object's failure inside a call from the system reaches the
    // application's handler; the system gets an error code
    ExceptionLog errors;
    Application->OnException = TExceptionEvent(&errors, &ExceptionLog::Handle);
    FailingObject object;
    HRESULT hr = callback->DeleteObject(&object);
    Application->OnException.Clear();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(errors.messages, std::vector<String>{"Объект не закрывается"});
}

// The context menu of one selected object: the control's own menu, then the
// object's properties command (a static picture has no verbs).
TEST_F(RichEditFixture, ContextMenuOfASelectedObject)
{
    String header = "28000000020000000200000001001800000000001000000000000000000000000000000000000000";
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 до {\\pict\\dibitmap0\\picw53\\pich53 " + header +
         "0000FF00FF000000FF0000FFFFFF0000} после\\par}");
    TPopupMenu own(nullptr);
    auto* copy = new TMenuItem(&own);
    copy->SetCaption("Копировать");
    own.Items()->Add(copy);

    edit->SelectRange(0, 2, false); // text: the control's own menu as it is
    EXPECT_EQ(edit->GetPopupMenu(), nullptr);
    edit->SetPopupMenu(&own);
    EXPECT_EQ(edit->GetPopupMenu(), &own);
    EXPECT_EQ(own.Items()->Count(), 1);

    edit->SelectRange(3, 4, false); // the object
    ASSERT_EQ(edit->SelectionKinds(), TRichSelectionKinds{stObject});
    EXPECT_EQ(edit->GetPopupMenu(), &own);
    ASSERT_EQ(own.Items()->Count(), 3);
    EXPECT_EQ(own.Items()->Items(1)->Caption(), "-");
    EXPECT_EQ(own.Items()->Items(2)->Caption(), "Object Properties");
    // the added items go with the next menu
    edit->SelectRange(0, 2, false);
    edit->GetPopupMenu();
    EXPECT_EQ(own.Items()->Count(), 1);

    // without verbs the properties command needs a menu with items of the
    // control's own to stand in: none, or an empty one, stays as it is
    TPopupMenu empty(nullptr);
    for (TPopupMenu* ownMenu : {static_cast<TPopupMenu*>(nullptr), &empty}) {
        edit->SetPopupMenu(ownMenu);
        edit->SelectRange(3, 4, false);
        EXPECT_EQ(edit->GetPopupMenu(), ownMenu);
        EXPECT_EQ(empty.Items()->Count(), 0);
    }
    edit->SetPopupMenu(nullptr);
    edit->SetAutoVerbMenu(false);
    EXPECT_EQ(edit->GetPopupMenu(), nullptr);
}

namespace {

// An embedded object of the test's own with one verb on the container's
// menu; it writes down the site each verb is run with.
class VerbObject : public IOleObject, public IEnumOLEVERB {
public:
    IOleClientSite* siteSeen = nullptr;
    LONG verbRun = -99;
    std::vector<DWORD> closes;

    // IUnknown (both interfaces; the object lives on the test's stack)
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) {
            *obj = static_cast<IOleObject*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite*) override { return S_OK; }
    STDMETHODIMP GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD how) override
    {
        closes.push_back(how);
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, WINBOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override
    {
        verbRun = verb;
        siteSeen = site;
        return S_OK;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override
    {
        next_ = 0;
        *verbs = this;
        return S_OK;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* id) override
    {
        *id = CLSID{};
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL* size) override
    {
        *size = SIZEL{500, 500};
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink*, DWORD* c) override
    {
        *c = 1;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD) override { return S_OK; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override
    {
        *status = 0;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
    // IEnumOLEVERB: "Правка" (0) for the menu, then one the menu leaves out
    STDMETHODIMP Next(ULONG, OLEVERB* verb, ULONG* fetched) override
    {
        static const wchar_t* const names[] = {L"Правка", L"Скрытый"};
        if (next_ >= 2) {
            if (fetched)
                *fetched = 0;
            return S_FALSE;
        }
        verb->lVerb = next_ == 0 ? 0 : -3;
        const std::size_t bytes = (std::wcslen(names[next_]) + 1) * sizeof(wchar_t);
        verb->lpszVerbName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        std::memcpy(verb->lpszVerbName, names[next_], bytes);
        verb->fuFlags = 0;
        verb->grfAttribs = OLEVERBATTRIB_ONCONTAINERMENU;
        ++next_;
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumOLEVERB**) override { return E_NOTIMPL; }
    virtual ~VerbObject() = default;

private:
    int next_ = 0;
};

} // namespace

// Puts the object into the control at the selection; answers its site
// (the caller releases it).
IOleClientSite* InsertTestObject(TVkRichEdit* edit, IOleObject* object, DWORD flags = 0)
{
    IRichEditOle* ole = edit->OleInterface();
    REOBJECT reo{};
    reo.cbStruct = sizeof(reo);
    reo.dwFlags = flags;
    reo.cp = REO_CP_SELECTION;
    reo.poleobj = object;
    EXPECT_EQ(ole->GetClientSite(&reo.polesite), S_OK);
    EXPECT_EQ(edit->OleCallback()->GetNewStorage(&reo.pstg), S_OK);
    reo.dvaspect = DVASPECT_CONTENT;
    reo.sizel = SIZEL{500, 500};
    EXPECT_EQ(ole->InsertObject(&reo), S_OK);
    if (reo.pstg)
        reo.pstg->Release();
    return reo.polesite;
}

// A control freed while its window exists (as the rich-text view frees its
// hidden editor) closes its objects without saving as the window goes.
TEST(RichEditOle, FreedControlClosesItsObjects)
{
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    auto* edit = New<TVkRichEdit>(nullptr);
    edit->SetParentWindow(parent);
    edit->HandleNeeded();
    VerbObject object;
    IOleClientSite* site = InsertTestObject(edit, &object);
    ASSERT_EQ(edit->OleInterface()->GetObjectCount(), 1);
    site->Release();
    edit->Free();
    EXPECT_EQ(object.closes, std::vector<DWORD>{OLECLOSE_NOSAVE});
    DestroyWindow(parent);
}

// A verb chosen from the selected object's menu runs with the object's
// site in the control, which servers need to show or activate it.
TEST_F(RichEditFixture, ObjectVerbRunsWithTheObjectsSite)
{
    ASSERT_NE(edit->OleInterface(), nullptr);
    Load("{\\rtf1\\ansi текст\\par}");
    edit->SelectRange(0, 0, false);
    VerbObject object;
    IOleClientSite* site = InsertTestObject(edit, &object);
    ASSERT_NE(site, nullptr);

    edit->SelectRange(0, 1, false);
    ASSERT_EQ(edit->SelectionKinds(), TRichSelectionKinds{stObject});
    TPopupMenu* menu = edit->GetPopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items()->Count(), 2); // the properties command, then the one verb
    TMenuItem* verb = menu->Items()->Items(1);
    EXPECT_EQ(verb->Caption(), "Правка");
    EXPECT_TRUE(verb->Default());
    verb->Click();
    EXPECT_EQ(object.verbRun, 0);
    EXPECT_EQ(object.siteSeen, site);
    EXPECT_NE(object.siteSeen, nullptr);
    site->Release();
    edit->Clear();
}

// An object active in place asks the control's callback for its frame:
// the control's form, with the form's shortcuts; showing and hiding the
// container's look makes the control its form's active object holder.
TEST(RichEditOle, InPlaceContextIsTheControlsForm)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 400, 300);
    form->SetAutoScroll(true);
    auto* menu = new TMainMenu(form);
    auto* file = new TMenuItem(form);
    file->SetCaption("Файл");
    auto* save = new TMenuItem(form);
    save->SetCaption("Сохранить");
    save->SetShortCut(TShortCut(scCtrl | 'S'));
    file->Add(save);
    menu->Items()->Add(file);
    form->SetMenu(menu);
    auto* first = New<TVkRichEdit>(form);
    auto* second = New<TVkRichEdit>(form);
    for (TVkRichEdit* e : {first, second}) {
        e->SetParent(form);
        e->SetBounds(e == first ? 0 : 200, 0, 180, 200);
    }
    form->Show();

    IRichEditOleCallback* callback = first->OleCallback();
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* doc = nullptr;
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof(info);
    ASSERT_EQ(callback->GetInPlaceContext(&frame, &doc, &info), S_OK);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(doc, nullptr);
    HWND window = nullptr;
    EXPECT_EQ(frame->GetWindow(&window), S_OK);
    EXPECT_EQ(window, form->Handle());
    EXPECT_EQ(info.hwndFrame, form->Handle());
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.cAccelEntries, 1u);
    EXPECT_NE(info.haccel, nullptr);
    BORDERWIDTHS tools{0, 24, 0, 0};
    EXPECT_EQ(frame->RequestBorderSpace(&tools), S_OK);
    EXPECT_EQ(frame->SetBorderSpace(&tools), S_OK);
    EXPECT_EQ(OleFormBorderSpace(form).Top, 24);

    // the object's look is shown: the control holds the active object
    EXPECT_EQ(callback->ShowContainerUI(FALSE), S_OK);
    EXPECT_EQ(ActiveOleControl(form), first);
    EXPECT_FALSE(form->AutoScroll());
    EXPECT_EQ(GetFocus(), first->Handle());
    // another control's object takes over
    EXPECT_EQ(second->OleCallback()->ShowContainerUI(FALSE), S_OK);
    EXPECT_EQ(ActiveOleControl(form), second);
    EXPECT_EQ(second->OleCallback()->ShowContainerUI(TRUE), S_OK);
    EXPECT_EQ(ActiveOleControl(form), nullptr);
    // the container's own look back
    EXPECT_EQ(callback->ShowContainerUI(TRUE), S_OK);
    EXPECT_TRUE(form->AutoScroll());
    EXPECT_EQ(OleFormBorderSpace(form).Top, 0);
    frame->Release();
    doc->Release();

    // in-place activation switched off, or no form around: none
    first->SetAllowInPlace(false);
    EXPECT_EQ(first->OleCallback()->GetInPlaceContext(&frame, &doc, &info), E_NOTIMPL);
    EXPECT_EQ(frame, nullptr);
    {
        RichEditHost loose;
        EXPECT_EQ(loose.edit->OleCallback()->GetInPlaceContext(&frame, &doc, &info), E_NOTIMPL);
    }
    form->Free();
}

// The system's object-properties dialog for the selected picture. Wine's
// dialog library leaves the dialog unimplemented (it answers at once), so
// here the call is checked to reach it and come back as cancelled.
TEST_F(RichEditFixture, ObjectPropertiesDialogForTheSelectedObject)
{
    String header = "28000000020000000200000001001800000000001000000000000000000000000000000000000000";
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 до {\\pict\\dibitmap0\\picw53\\pich53 " + header +
         "0000FF00FF000000FF0000FFFFFF0000} после\\par}");
    edit->SelectRange(0, 2, false);
    EXPECT_FALSE(edit->ShowObjectProperties()); // no object selected: no dialog
    edit->SelectRange(3, 4, false);
    EXPECT_FALSE(edit->ShowObjectProperties());
    EXPECT_EQ(edit->OleInterface()->GetObjectCount(), 1); // the object is unharmed
}

namespace {

// Sees the task allocator's frees while it is registered.
class FreeSpy : public IMallocSpy {
public:
    std::vector<void*> freed;
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *obj = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T size) override { return size; }
    STDMETHODIMP_(void*) PostAlloc(void* block) override { return block; }
    STDMETHODIMP_(void*) PreFree(void* block, WINBOOL) override
    {
        if (block)
            freed.push_back(block);
        return block;
    }
    STDMETHODIMP_(void) PostFree(WINBOOL) override {}
    STDMETHODIMP_(SIZE_T) PreRealloc(void* block, SIZE_T size, void** out, WINBOOL) override
    {
        *out = block;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* block, WINBOOL) override { return block; }
    STDMETHODIMP_(void*) PreGetSize(void* block, WINBOOL) override { return block; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T size, WINBOOL) override { return size; }
    STDMETHODIMP_(void*) PreDidAlloc(void* block, WINBOOL) override { return block; }
    STDMETHODIMP_(int) PostDidAlloc(void*, WINBOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}
    virtual ~FreeSpy() = default;
};

// A metafile picture of a framed square, as an object hands out its icon.
HGLOBAL MakeIconPicture()
{
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 0, 0, 32, 32);
    HMETAFILE metafile = CloseMetaFile(dc);
    HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture));
    *mfp = METAFILEPICT{MM_ANISOTROPIC, 847, 847, metafile};
    GlobalUnlock(picture);
    return picture;
}

void FreePicture(HGLOBAL picture)
{
    if (!picture)
        return;
    if (auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture))) {
        DeleteMetaFile(mfp->hMF);
        GlobalUnlock(picture);
    }
    GlobalFree(picture);
}

// A cache's entries: connection 1 holds the content, 2 the icon, each with
// a target device from the task allocator, which the reader frees.
class CacheEntries : public IEnumSTATDATA {
public:
    std::vector<void*> devices; // every one handed out
    STDMETHODIMP QueryInterface(REFIID, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Next(ULONG, STATDATA* entry, ULONG* fetched) override
    {
        if (next_ >= 2) {
            if (fetched)
                *fetched = 0;
            return S_FALSE;
        }
        *entry = STATDATA{};
        entry->formatetc = FORMATETC{CF_METAFILEPICT, nullptr,
                                     static_cast<DWORD>(next_ == 0 ? DVASPECT_CONTENT : DVASPECT_ICON), -1,
                                     TYMED_MFPICT};
        auto* device = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(sizeof(DVTARGETDEVICE)));
        *device = DVTARGETDEVICE{};
        device->tdSize = sizeof(DVTARGETDEVICE);
        entry->formatetc.ptd = device;
        devices.push_back(device);
        entry->dwConnection = static_cast<DWORD>(next_ + 1);
        ++next_;
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumSTATDATA**) override { return E_NOTIMPL; }
    virtual ~CacheEntries() = default;

private:
    int next_ = 0;
};

// A linked object with a cache, a link and data: what the object-properties
// dialog's view and link pages reach. It writes down the cache's and the
// link's calls.
class LinkedObject : public VerbObject, public IOleCache, public IOleLink, public IDataObject {
public:
    std::vector<String> log;
    HGLOBAL storedPicture = nullptr; // the picture the cache was given
    HGLOBAL lastIcon = nullptr;      // the last icon handed out (the taker owns it)
    TComPtr<IMoniker> source;
    CacheEntries entries;
    DWORD updateOptions = OLEUPDATE_ALWAYS;

    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
            *obj = static_cast<IOleObject*>(this);
        else if (IsEqualIID(riid, IID_IOleCache))
            *obj = static_cast<IOleCache*>(this);
        else if (IsEqualIID(riid, IID_IOleLink))
            *obj = static_cast<IOleLink*>(this);
        else if (IsEqualIID(riid, IID_IDataObject))
            *obj = static_cast<IDataObject*>(this);
        else
            *obj = nullptr;
        return *obj ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* name) override
    {
        const wchar_t* text = form == USERCLASSTYPE_SHORT ? L"Таблица" : L"Таблица данных";
        const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*name, text, bytes);
        return S_OK;
    }
    STDMETHODIMP Update() override
    {
        log.push_back("Update");
        return S_OK;
    }
    // IOleCache
    STDMETHODIMP Cache(FORMATETC* format, DWORD advise, DWORD* connection) override
    {
        log.push_back(Format("Cache %d %d", static_cast<int>(format->dwAspect), static_cast<int>(advise)));
        *connection = 3;
        return S_OK;
    }
    STDMETHODIMP Uncache(DWORD connection) override
    {
        log.push_back(Format("Uncache %d", static_cast<int>(connection)));
        return S_OK;
    }
    STDMETHODIMP EnumCache(IEnumSTATDATA** found) override
    {
        entries.Reset();
        *found = &entries;
        return S_OK;
    }
    STDMETHODIMP InitCache(IDataObject*) override { return E_NOTIMPL; }
    // (the cache's and the data's SetData alike)
    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, WINBOOL) override
    {
        log.push_back(Format("SetData %d %d", static_cast<int>(format->cfFormat), static_cast<int>(format->dwAspect)));
        storedPicture = medium->hMetaFilePict;
        return S_OK;
    }
    // IOleLink
    STDMETHODIMP SetUpdateOptions(DWORD options) override
    {
        updateOptions = options;
        return S_OK;
    }
    STDMETHODIMP GetUpdateOptions(DWORD* options) override
    {
        *options = updateOptions;
        return S_OK;
    }
    STDMETHODIMP SetSourceMoniker(IMoniker*, REFCLSID) override { return E_NOTIMPL; }
    STDMETHODIMP GetSourceMoniker(IMoniker** found) override
    {
        *found = source.Get();
        if (!*found)
            return MK_E_UNAVAILABLE;
        (*found)->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetSourceDisplayName(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSourceDisplayName(LPOLESTR* name) override
    {
        const wchar_t* text = L"C:\\Данные\\отчёт.xls!Лист1";
        const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*name, text, bytes);
        return S_OK;
    }
    STDMETHODIMP BindToSource(DWORD, IBindCtx*) override { return E_NOTIMPL; }
    STDMETHODIMP BindIfRunning() override { return E_NOTIMPL; }
    STDMETHODIMP GetBoundSource(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP UnbindSource() override { return E_NOTIMPL; }
    STDMETHODIMP Update(IBindCtx*) override { return E_NOTIMPL; }
    // IDataObject: the icon as a metafile picture
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != CF_METAFILEPICT || format->dwAspect != DVASPECT_ICON ||
            !(format->tymed & TYMED_MFPICT))
            return DV_E_FORMATETC;
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_MFPICT;
        medium->hMetaFilePict = lastIcon = MakeIconPicture();
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    virtual ~LinkedObject() = default;
};

std::function<unsigned(OLEUIOBJECTPROPSA*)> standInDialog;

} // namespace

// What the object-properties dialog asks about a linked object, asked by a
// stand-in for the system's dialog (Wine's answers at once, asking
// nothing): the view page's picture and look, switching between the
// content and an icon through the object's cache, and the link page's
// source and update options.
TEST_F(RichEditFixture, PropertiesDialogReachesTheObjectsCacheAndLink)
{
    Load("{\\rtf1\\ansi текст\\par}");
    edit->SelectRange(0, 0, false);
    LinkedObject object;
    TComPtr<IOleClientSite> site(InsertTestObject(edit, &object, REO_LINK));
    edit->SelectRange(0, 1, false);
    ASSERT_EQ(edit->SelectionKinds(), TRichSelectionKinds{stObject});

    const TVkCustomRichEdit::TObjectPropertiesDialog systemDialog = TVkCustomRichEdit::PropertiesDialog;
    TScopeExit restore([&] {
        TVkCustomRichEdit::PropertiesDialog = systemDialog;
        standInDialog = nullptr;
    });
    TVkCustomRichEdit::PropertiesDialog = [](tagOLEUIOBJECTPROPSA* props) { return standInDialog(props); };
    const wchar_t* const path = L"C:\\Данные\\отчёт.xls";
    TComPtr<IMoniker> file, item, composite;
    ASSERT_EQ(CreateFileMoniker(path, file.Put()), S_OK);
    ASSERT_EQ(CreateItemMoniker(L"!", L"Лист1", item.Put()), S_OK);
    ASSERT_EQ(CreateGenericComposite(file.Get(), item.Get(), composite.Put()), S_OK);
    bool asked = false;
    standInDialog = [&](OLEUIOBJECTPROPSA* props) -> unsigned {
        asked = true;
        EXPECT_EQ(props->dwFlags, static_cast<DWORD>(OPF_DISABLECONVERT | OPF_OBJECTISLINK));
        EXPECT_EQ(String(props->lpPS->pszCaption), "Таблица данных Properties");
        IOleUIObjInfoA* info = props->lpObjInfo;
        IOleUILinkInfoA* link = props->lpLinkInfo;
        if (!info || !link) {
            ADD_FAILURE() << "no object or link information";
            return OLEUI_CANCEL;
        }
        // the content's look; the class's icon offered for the icon look
        HGLOBAL picture = nullptr;
        DWORD aspect = 0;
        int scale = -1;
        EXPECT_EQ(info->GetViewInfo(0, &picture, &aspect, &scale), S_OK);
        EXPECT_EQ(aspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(scale, 0);
        EXPECT_EQ(object.lastIcon, nullptr) << "the object's icon is not asked for its content";
        FreePicture(picture);

        // shown as the chosen icon: cached without data, the picture stored,
        // the content's entries gone, no update
        HGLOBAL chosen = MakeIconPicture();
        EXPECT_EQ(info->SetViewInfo(0, chosen, DVASPECT_ICON, 0, FALSE), S_OK);
        EXPECT_EQ(object.log, (std::vector<String>{"Cache 4 1", "SetData 3 4", "Uncache 1"}));
        EXPECT_EQ(object.storedPicture, chosen);
        FreePicture(chosen);
        EXPECT_EQ(info->GetViewInfo(0, &picture, &aspect, &scale), S_OK);
        EXPECT_EQ(aspect, static_cast<DWORD>(DVASPECT_ICON));
        EXPECT_NE(picture, nullptr);
        EXPECT_EQ(picture, object.lastIcon) << "the object's own icon";
        FreePicture(picture);
        // the content again: cached, the icon's entries gone, updated
        object.log.clear();
        EXPECT_EQ(info->SetViewInfo(0, nullptr, DVASPECT_CONTENT, 0, FALSE), S_OK);
        EXPECT_EQ(object.log, (std::vector<String>{"Cache 1 2", "Uncache 2", "Update"}));

        // the link page: the source's name and its file part
        struct Case {
            IMoniker* source;
            ULONG fileLength;
        } cases[] = {{file.Get(), static_cast<ULONG>(std::wcslen(path))},
                     {composite.Get(), static_cast<ULONG>(std::wcslen(path))},
                     {item.Get(), 0},
                     {nullptr, 0}};
        for (const Case& c : cases) {
            if (c.source)
                c.source->AddRef();
            object.source = TComPtr<IMoniker>(c.source);
            LPSTR name = nullptr, full = nullptr, shortType = nullptr;
            ULONG fileLength = 99;
            WINBOOL available = FALSE, selected = FALSE;
            EXPECT_EQ(link->GetLinkSource(1, &name, &fileLength, &full, &shortType, &available, &selected), S_OK);
            EXPECT_EQ(fileLength, c.fileLength) << c.source;
            EXPECT_EQ(String(name ? name : ""), "C:\\Данные\\отчёт.xls!Лист1");
            EXPECT_EQ(String(full ? full : ""), "Таблица данных");
            EXPECT_EQ(String(shortType ? shortType : ""), "Таблица");
            for (LPSTR s : {name, full, shortType})
                CoTaskMemFree(s);
        }
        edit->SetModified(false);
        EXPECT_EQ(link->SetLinkUpdateOptions(1, OLEUPDATE_ONCALL), S_OK);
        EXPECT_TRUE(edit->Modified());
        DWORD options = 0;
        EXPECT_EQ(link->GetLinkUpdateOptions(1, &options), S_OK);
        EXPECT_EQ(options, static_cast<DWORD>(OLEUPDATE_ONCALL));
        EXPECT_EQ(link->GetNextLink(0), 1u);
        EXPECT_EQ(link->GetNextLink(1), 0u);
        return OLEUI_OK;
    };
    FreeSpy spy;
    ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    const bool ok = edit->ShowObjectProperties();
    CoRevokeMallocSpy();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(ok);
    // every target device the cache's entries carried came back
    ASSERT_EQ(object.entries.devices.size(), 4u);
    for (void* device : object.entries.devices)
        EXPECT_NE(std::find(spy.freed.begin(), spy.freed.end(), device), spy.freed.end());
    object.source.Reset();
    site.Reset();
    edit->Clear();
}

namespace {
// A host form whose find dialog tells the control what became of a search.
class TFindHost : public TForm {
    XMLT_CLASS(TFindHost, TForm)
    explicit TFindHost(TComponent* owner) : TForm(owner) {}
    TVkRichEdit* Edit1 = nullptr;
    String log;
    void EditTextNotFound(TObject* sender, const String& text) { log += NameOf(sender) + " не найдено: " + text + ";"; }
    void EditCloseFindDialog(TObject* sender, TComponent* dialog)
    {
        log += NameOf(sender) + " закрыт " + dialog->Name() + ";";
    }
    static String NameOf(TObject* sender)
    {
        auto* c = dynamic_cast<TComponent*>(sender);
        return c ? c->Name() : String("?");
    }
    XMLT_PUBLISHED;
};

void TFindHost::Publish(TPublisher& p)
{
    p.Field("Edit1", &TFindHost::Edit1);
    p.Method("EditTextNotFound", &TFindHost::EditTextNotFound);
    p.Method("EditCloseFindDialog", &TFindHost::EditCloseFindDialog);
}
} // namespace

// The find-dialog events come from the form text and reach the host's
// methods with the text searched for and the dialog that closed.
TEST(RichEditFindEvents, FormTextBindsThemAndTheyReachTheHost)
{
    RegisterClasses({TFindHost::StaticClass(), TVkRichEdit::StaticClass()});
    auto* host = TCustomForm::Create<TFindHost>(Application);
    const String text = "object FindHost: TFindHost\r\n"
                        "  object Edit1: TVkRichEdit\r\n"
                        "    OnTextNotFound = EditTextNotFound\r\n"
                        "    OnCloseFindDialog = EditCloseFindDialog\r\n"
                        "  end\r\n"
                        "end\r\n";
    ReadComponentText(text, host);
    ASSERT_NE(host->Edit1, nullptr);
    auto* dialog = new TComponent(host);
    dialog->SetName("FindDialog1");
    host->Edit1->TextNotFound("Иванов");
    host->Edit1->FindDialogClosed(dialog);
    EXPECT_EQ(host->log, "Edit1 не найдено: Иванов;Edit1 закрыт FindDialog1;");
    const String written = ComponentToText(host);
    EXPECT_NE(written.find("OnTextNotFound = EditTextNotFound"), String::npos) << written;
    EXPECT_NE(written.find("OnCloseFindDialog = EditCloseFindDialog"), String::npos) << written;

    // Without handlers nothing is told and nothing fails.
    host->Edit1->OnTextNotFound = {};
    host->Edit1->OnCloseFindDialog = {};
    host->log.clear();
    host->Edit1->TextNotFound("x");
    host->Edit1->FindDialogClosed(dialog);
    EXPECT_EQ(host->log, "");
    host->Free();
}

// The memo's and the window's properties a form text gives the control
// reach it and are written back; the scroll bars the control is made with are not
// written, and no scroll bars is.
TEST(RichEditFormText, MemoPropertiesReachTheWindowAndComeBack)
{
    RegisterClasses({TFindHost::StaticClass(), TVkRichEdit::StaticClass()});
    auto* host = TCustomForm::Create<TFindHost>(Application);
    TScopeExit freeHost([&] { host->Free(); });
    ReadComponentText("object FindHost: TFindHost\r\n"
                      "  object Edit1: TVkRichEdit\r\n"
                      "    ReadOnly = True\r\n"
                      "    MaxLength = 5\r\n"
                      "    ScrollBars = ssNone\r\n"
                      "    WordWrap = False\r\n"
                      "    BorderStyle = bsNone\r\n"
                      "    BiDiMode = bdRightToLeft\r\n"
                      "    Ctl3D = False\r\n"
                      "  end\r\n"
                      "end\r\n",
                      host);
    TVkRichEdit* edit = host->Edit1;
    ASSERT_NE(edit, nullptr);
    edit->SetParent(host);
    const auto style = GetWindowLongPtrA(edit->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_FALSE(style & (WS_VSCROLL | WS_HSCROLL));
    EXPECT_EQ(SendMessageA(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_EQ(edit->BorderStyle(), TBorderStyle::bsNone);
    EXPECT_EQ(edit->BiDiMode(), bdRightToLeft);
    EXPECT_FALSE(edit->ParentBiDiMode());
    EXPECT_FALSE(edit->Ctl3D());
    const String written = ComponentToText(host);
    for (const char* line : {"ReadOnly = True", "MaxLength = 5", "ScrollBars = ssNone", "WordWrap = False",
                             "BorderStyle = bsNone", "BiDiMode = bdRightToLeft", "ParentBiDiMode = False",
                             "Ctl3D = False", "ParentCtl3D = False"})
        EXPECT_NE(written.find(line), String::npos) << line << "\n" << written;

    edit->SetScrollBars(ssBoth);
    EXPECT_EQ(ComponentToText(host).find("ScrollBars"), String::npos) << ComponentToText(host);
}

namespace {
int popupsSeen = 0;
struct PopupCounter {
    void Count(TObject*) { ++popupsSeen; }
} popupCounter;
void CALLBACK CloseMenus(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }
} // namespace

// A right click opens the control's menu once.
TEST_F(RichEditFixture, ARightClickOpensTheMenuOnce)
{
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 текст\\par}");
    TPopupMenu own(nullptr);
    auto* copy = new TMenuItem(&own);
    copy->SetCaption("Копировать");
    own.Items()->Add(copy);
    own.OnPopup = TNotifyEvent(&popupCounter, &PopupCounter::Count);
    edit->SetPopupMenu(&own);
    ShowWindow(edit->ParentWindow(), SW_SHOWNOACTIVATE);
    popupsSeen = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, CloseMenus);
    SendMessageA(static_cast<HWND>(edit->Handle()), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    SendMessageA(static_cast<HWND>(edit->Handle()), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    MSG msg;
    const DWORD end = GetTickCount() + 600;
    while (GetTickCount() < end)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    KillTimer(nullptr, timer);
    EXPECT_EQ(popupsSeen, 1);
}

// With a stop question set, a long text is laid out a few paragraphs at a
// time: it reads back and lies on the lines a load in one go gives, leaves
// nothing to undo, and a question that says stop ends the load there (while
// the text is read or between paragraphs) with the control empty.
TEST(RichEditStopQuestion, ALongTextLaidOutInStepsIsTheTextLoadedWhole)
{
    auto words = [](int characters) {
        String s;
        while (static_cast<int>(s.size()) + 10 <= characters)
            s += "абвгдежзи ";
        return s;
    };
    const String rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\f0\\fs20 "
                       "\\pard\\ri600 " + words(3000) + "\\par "
                       "\\pard\\qc\\fi567 \\b " + words(200) + "\\b0\\line " + words(2500) + "\\par "
                       "\\pard\\qr\\li300\\ri1200 " + words(3500) + "\\par "
                       "\\pard " + words(80) + "\\par " + words(80) + "\\par "
                       "\\pard\\ri300 " + words(4000) + "\\par "
                       "\\pard\\qj " + words(3000) + "}";
    RichEditHost whole, steps;
    whole.Load(rtf);
    int asked = 0;
    steps.edit->SetStopQuestion([&] { return ++asked, false; });
    steps.Load(rtf);
    EXPECT_EQ(steps.Save(), whole.Save());
    auto layout = [](RichEditHost& h) {
        HWND wnd = h.edit->Handle();
        std::vector<LRESULT> starts;
        const LRESULT lines = SendMessageA(wnd, EM_GETLINECOUNT, 0, 0);
        for (LRESULT i = 0; i < lines; ++i)
            starts.push_back(SendMessageA(wnd, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        return starts;
    };
    EXPECT_EQ(layout(steps), layout(whole));
    EXPECT_GT(layout(whole).size(), 100u);
    EXPECT_EQ(SendMessageA(steps.edit->Handle(), EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageA(steps.edit->Handle(), EM_GETMODIFY, 0, 0), SendMessageA(whole.edit->Handle(), EM_GETMODIFY, 0, 0));

    const int everyQuestion = asked;
    for (int stopAt : {2, everyQuestion - 1}) {
        SCOPED_TRACE(stopAt);
        asked = 0;
        steps.edit->SetStopQuestion([&] { return ++asked >= stopAt; });
        steps.Load(rtf);
        EXPECT_EQ(asked, stopAt) << "asked again after it said stop";
        EXPECT_EQ(steps.edit->TextLength(), 0);
        steps.edit->SetStopQuestion(nullptr);
        steps.Load(kSampleRtf);
        EXPECT_EQ(steps.LinesOf(), (std::vector<String>{"Первый абзац жирный текст.", "Второй абзац."}));
    }
}

// Where a stop comes: into a load or into a layout at a new width, the work
// ends with the control empty and nothing laid out; work begun after the
// caller stopped runs whole without asking; a control told not to wrap
// still does not wrap after a stop.
TEST(RichEditStopQuestion, WorkAStopComesIntoEndsEmptyAndWorkBegunAfterItRunsWhole)
{
    String paragraph;
    while (paragraph.size() < 3000)
        paragraph += "абвгдежзи ";
    String rtf = "{\\rtf1\\ansi\\ansicpg1251 ";
    for (int i = 0; i < 6; ++i)
        rtf += paragraph + "\\par ";
    rtf += "}";
    struct Case {
        const char* what;
        bool layout; // the stop comes into a layout of the loaded text, else into its load
        bool wrap;
        bool stoppedBefore;
        bool emptied;
    } cases[] = {
        {"load", false, true, false, true},
        {"layout at a new width", true, true, false, true},
        {"load into a control told not to wrap", false, false, false, true},
        {"load begun after the stop", false, true, true, false},
        {"layout begun after the stop", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RichEditHost host;
        host.edit->SetWordWrap(c.wrap);
        if (c.layout)
            host.Load(rtf);
        int asked = 0;
        host.edit->SetStopQuestion([&] { return ++asked >= 2; }, [&] { return c.stoppedBefore; });
        if (c.layout) {
            TVkCustomRichEdit::TLayout layout = host.edit->LayOut(250, TVkCustomRichEdit::kUnlimitedHeight);
            EXPECT_EQ(layout.Fitted == 0, c.emptied);
        } else {
            host.Load(rtf);
        }
        EXPECT_EQ(host.edit->TextLength() == 0, c.emptied);
        EXPECT_EQ(asked, c.emptied ? 2 : 0);
        // Without a question the control takes a text and lays it out as ever.
        host.edit->SetStopQuestion(nullptr);
        host.Load("{\\rtf1\\ansi\\ansicpg1251 " + paragraph + "\\par }");
        const LRESULT lines = SendMessageA(host.edit->Handle(), EM_GETLINECOUNT, 0, 0);
        if (c.wrap)
            EXPECT_GT(lines, 5);
        else
            EXPECT_LE(lines, 2) << "wraps after the stop";
    }
}
