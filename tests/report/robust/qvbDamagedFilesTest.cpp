// Damaged report definitions and prepared-page files, made from sound ones
// with a fixed seed: cut short, overwritten with random bytes, numbers made
// huge, elements nested deep, bands made to name each other, scripts that
// free the running report or loop. Each is loaded, prepared, painted and
// saved again as a user would; none may crash, hang or eat the memory.
// Rich text is damaged as RTF inside such files (groups left open or nested
// deep, control words with huge numbers, binary runs that never end), and
// parent reports are named like devices. A watchdog names the file that
// runs too long and ends the program.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormText.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Graphic.h"
#include "classlib/graphics/Picture.h"
#include "report/engine/qvbEngine.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEdit.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbShapes.h"
#include "report/model/qvbUtils.h"

namespace {

// What is being tried right now, for the watchdog's message.
std::atomic<long long> caseStartMs{0};
// A plain buffer, so the crash filter can print it without allocating. Each case writes it while
// caseStartMs is 0 and sets the start time afterwards, so the watchdog reads the name only once it
// is complete.
char caseName[128] = "";

// Uses the steady clock, which a change of the system time cannot move, so the difference of two
// values is real elapsed time. In caseStartMs the value 0 is kept for "no case is running".
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A case may take this long before it counts as a hang (a loaded machine
// prepares a sound report in well under a second).
constexpr long long HangMs = 60000;
// Memory a case may leave the process at before it counts as a blow-up.
constexpr double BlowUpMB = 1500;

// A case that brings the program down is named before it goes.
LONG WINAPI NameCrashingCase(EXCEPTION_POINTERS* info)
{
    // The code is printed in hex, so an access violation shows as c0000005.
    std::fprintf(stderr, "CRASH: %s (exception %08lx)\n", caseName,
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    std::fflush(stderr);
    // Passes the exception on, so the program still ends as it would have without this filter.
    return EXCEPTION_CONTINUE_SEARCH;
}

// Lives as long as one test, being a member of the fixture. The members are initialised in the
// order they are declared, and stop has to come before thread, because the thread reads it as soon
// as it starts.
struct Watchdog {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(&NameCrashingCase);
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // One copy serves both the test and the subtraction. If the case ended between two
            // separate reads, the second would give 0 and the difference would look like an
            // enormous run time.
            long long start = caseStartMs;
            if (start && NowMs() - start > HangMs) {
                std::fprintf(stderr, "HANG: %s ran more than %lld s\n", caseName, HangMs / 1000);
                std::fflush(stderr);
                // The stuck thread cannot be made to return, so the process is ended from here
                // without unwinding or destructors. That is also why the message is flushed first.
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }};
    // The flag must be set before the join, or the join would wait forever. The thread may be in
    // its sleep, so ending a test can take up to half a second. The earlier filter comes back
    // last.
    ~Watchdog()
    {
        stop = true;
        thread.join();
        SetUnhandledExceptionFilter(previous);
    }
};

// PagefileUsage is the memory the process has committed, whether or not it is in RAM at the
// moment, so memory that was swapped out still counts as growth.
double PrivateMB()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

// A run still going after a few seconds is cancelled, as the user would
// with the progress window: the script engine polls the report, which
// pumps the timer message.
TqvbReport* runningReport = nullptr;
// The timer has no window, so the callback runs on the thread that set it, when that thread
// dispatches messages, and runningReport needs no lock. The null test covers a timer message that
// was already queued when KillTimer was called. A run that pumps no messages is not cancelled here
// and is left to the watchdog.
void CALLBACK CancelRun(HWND, UINT, UINT_PTR, DWORD)
{
    if (runningReport)
        runningReport->SetTerminated(true);
}

// A sound report with most of what reports hold: header with a child,
// groups, data, footers with totals, a picture, a shape, a script with
// events and an expression calling it.
String SoundReportXML()
{
    // The names given below are used elsewhere: Damage's scripts, memos and band cycles refer to
    // Page1, Rows, MasterData1, Child1, PageHeader1, GroupHeader1 and RowMemo, and a later test
    // looks for Picture1. Renaming one here without changing it there would quietly turn those
    // cases into something else.
    auto* report = new TqvbReport(nullptr);
    report->SetName("Sound");
    report->EngineOptions()->NewSilentMode = simSilent;
    // Header is run by the page header's event and Twice is called from the group condition and
    // two memos, so the script takes part in the run from several places.
    report->ScriptText()->SetText("var Headers: Integer;\r\n"
                                  "function Twice(N: Integer): Integer; begin Result := N * 2; end;\r\n"
                                  "procedure Header(Sender: TObject); begin Headers := Headers + 1; end;\r\n"
                                  "begin Headers := 0; end.");
    auto* ds = new TqvbUserDataSet(report);
    ds->SetName("Rows");
    // The row count comes from a fixed number, so the report has twelve rows without any real data
    // source.
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(12);
    auto* page = new TqvbReportPage(report);
    page->SetName("Page1");
    page->SetPaperWidth(100);
    page->SetPaperHeight(60);
    page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 5;
    // Takes its height from the band, so the band must have its bounds before a memo is put on it.
    auto memo = [](TqvbBand* band, const char* name, const wchar_t* text) {
        auto* m = new TqvbMemoView(band);
        m->SetName(name);
        m->SetBounds(0, 0, 150, band->Height());
        m->SetText(text);
        return m;
    };
    // Returns the band under its own type, so that the caller can go on to set members such as
    // Condition or the data set.
    auto band = [&](auto* b, const char* name, Extended top, Extended height) {
        b->SetName(name);
        b->SetBounds(0, top, 340, height);
        return b;
    };
    auto* header = band(new TqvbPageHeader(page), "PageHeader1", 0, 20);
    header->OnBeforePrint = "Header";
    memo(header, "HeaderMemo", L"Стр. [Page#] из [TotalPages#]");
    auto* child = band(new TqvbChild(page), "Child1", 25, 15);
    memo(child, "ChildMemo", L"<b>Подзаголовок</b> [Date]");
    header->SetChild(child);
    auto* group = band(new TqvbGroupHeader(page), "GroupHeader1", 45, 18);
    // The condition has the same value, 2, for each row, so all twelve rows belong to one group.
    group->Condition = "Twice(1)";
    memo(group, "GroupMemo", L"Группа [Twice(2)]");
    auto* master = band(new TqvbMasterData(page), "MasterData1", 70, 18);
    master->SetDataSet(ds);
    memo(master, "RowMemo", L"Строка [Line#], [Twice(21)]");
    auto* picture = new TqvbPictureView(master);
    picture->SetName("Picture1");
    picture->SetBounds(200, 0, 16, 16);
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.Canvas()->Brush()->SetColor(clRed);
    bitmap.Canvas()->FillRect(Rect(0, 0, 4, 4));
    // Gives the saved file embedded picture data for the damage to fall into.
    picture->Picture()->Assign(&bitmap);
    auto* shape = new TqvbShapeView(master);
    shape->SetName("Shape1");
    shape->SetBounds(240, 0, 40, 16);
    auto* footer = band(new TqvbGroupFooter(page), "GroupFooter1", 95, 18);
    memo(footer, "FooterMemo", L"Итого [COUNT(MasterData1)]");
    auto* summary = band(new TqvbReportSummary(page), "ReportSummary1", 120, 18);
    memo(summary, "SummaryMemo", L"Всего строк: [COUNT(MasterData1)]");
    TStringStream s;
    report->SaveToStream(&s);
    report->Free();
    return s.DataString();
}

// Prepares the report and paints its first page; answers the pages' file.
String PrepareAndPaint(TqvbReport* report)
{
    // An error box would wait for an answer that nobody gives, and the watchdog would then report
    // a hang. PreparedPagesOf relies on this line, as it does not set the mode itself.
    report->EngineOptions()->NewSilentMode = simSilent;
    report->ShowProgress = false;
    report->OldStyleProgress = false;
    // Set before the timer starts and cleared after it is stopped, so a tick finds either the
    // report being run or null.
    runningReport = report;
    // With no window the given id is ignored and the system makes up a new one, which KillTimer
    // needs.
    UINT_PTR timer = SetTimer(nullptr, 0, 3000, &CancelRun);
    try {
        report->GeneratePages(true);
    } catch (const Exception&) {
        // a damaged definition may fail its run; it may not bring the program down
    }
    // Reached after a failed run too, because the catch above swallows the library's exceptions.
    KillTimer(nullptr, timer);
    runningReport = nullptr;
    // Whatever was prepared before a failure or a cancel is still painted and saved below.
    auto* pages = static_cast<TqvbPreviewPages*>(report->PreviewPages());
    if (!pages)
        return String();
    TBitmap bitmap;
    bitmap.SetSize(200, 150);
    try {
        if (pages->GetPageCount() > 0)
            pages->PaintPage(0, bitmap.Canvas(), 0.25, 0.25, 0, 0);
        // The saved text is what the prepared-page tests use as their sound file. An empty result
        // means there were no pages, or that painting or saving failed, so callers with a sound
        // report assert that it is not empty.
        TStringStream saved;
        pages->SaveToStream(&saved);
        return saved.DataString();
    } catch (const Exception&) {
        return String();
    }
}

String PreparedPagesOf(const String& reportXML)
{
    auto* report = new TqvbReport(nullptr);
    report->EngineOptions()->DestroyForms = false;
    TStringStream in(reportXML);
    report->LoadFromStream(&in);
    String pages = PrepareAndPaint(report);
    // The sound report must run without a single error. Otherwise an error seen later could come
    // from the report itself and not from the damage.
    EXPECT_EQ(report->ErrorList()->Count(), 0) << report->ErrorList()->Text();
    report->Free();
    return pages;
}

// --- damage -----------------------------------------------------------------

using Random = std::mt19937;

// A number from 0 to count - 1, so count must be at least 1. All choices draw from one generator
// in sequence, so adding or removing a call changes the damage in the cases that follow, even with
// the same seed.
int Pick(Random& random, int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

// Positions of the digits that start a number inside an attribute value.
std::vector<std::size_t> NumberStarts(const String& text)
{
    // Starts at 1 because it looks at the character before. In Width="340" only the 3 counts, as 4
    // and 0 follow a digit. In "-5" nothing counts, as the 5 follows a minus sign.
    std::vector<std::size_t> starts;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (isdigit(static_cast<unsigned char>(text[i])) && (text[i - 1] == '"' || text[i - 1] == ' '))
            starts.push_back(i);
    return starts;
}

std::vector<std::size_t> ElementStarts(const String& text)
{
    // A letter must follow the bracket, which leaves out end tags and the XML header. The loop
    // bound keeps i + 1 inside the text and also holds for an empty one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '<' && isalpha(static_cast<unsigned char>(text[i + 1])))
            starts.push_back(i);
    return starts;
}

String ReplaceFirst(String text, const String& what, const String& with)
{
    // Works on its own copy, so the caller's text stays as it was. If what is not found, the text
    // comes back unchanged.
    std::size_t at = text.find(what);
    return at == String::npos ? text : text.replace(at, what.size(), with);
}

// Puts attr="value" into the first element whose Name is name.
String WithAttribute(const String& text, const String& name, const String& attr)
{
    // The name is written back with the new attribute behind it: Name="Child1" becomes
    // Name="Child1" Child="PageHeader1". An unknown name leaves the text unchanged.
    return ReplaceFirst(text, "Name=\"" + name + "\"", "Name=\"" + name + "\" " + attr);
}

String Damage(const String& sound, Random& random, String& how)
{
    // Several of these sit right at a limit: 2147483648 is one above the largest signed 32-bit
    // number, -2147483649 one below the smallest, and 4294967295 is the largest unsigned one.
    // 1e308 is close to the top of a double, and 1e-320 is below its normal range.
    static const char* const huge[] = {"1e308", "-1e308", "99999999999999999999", "2147483648", "-2147483649",
                                       "1e-320", "NaN", "0", "-1", "4294967295", "1.5e15"};
    // Each one replaces the whole script. The event and the expressions of the sound report stay,
    // so a script without Header or Twice also leaves them calling something that no longer
    // exists. Those with a Header procedure act in the middle of the run, from the page header's
    // event.
    static const char* const scripts[] = {
        "begin Report.Free; end.",
        "begin MasterData1.Free; end.",
        "procedure Header(Sender: TObject); begin Report.Free; end; begin end.",
        "procedure Header(Sender: TObject); begin Page1.Free; end; begin end.",
        "procedure Header(Sender: TObject); begin while True do ; end; begin end.",
        "var i: Integer; begin i := 0; while True do i := i + 1; end.",
        "procedure P; begin P; end; begin P; end.",
        "procedure Header(Sender: TObject); begin Engine.NewPage; Engine.NewPage; end; begin end.",
        "function Twice(N: Integer): Integer; begin Result := Twice(N); end; begin end.",
        "begin Rows.Free; end.",
    };
    // Some are expressions with side effects or unknown names, others are unbalanced brackets and
    // unclosed tags for the memo's own parsing.
    static const wchar_t* const memos[] = {
        L"[Report.Free]", L"[MasterData1.Free]", L"[Engine.NewPage]", L"[Engine.NewColumn]",
        L"[Twice(Twice(Twice(1)))]", L"[[[[", L"]]]]", L"[Page#", L"<b><i><u>", L"[COUNT(NoSuchBand)]",
    };
    String text = sound;
    // Kinds 0 to 7 have their own case and 8 falls to the default, so all nine are equally likely.
    const int kind = Pick(random, 9);
    switch (kind) {
    case 0: { // cut short
        // The position is at most size - 1, so at least one byte is lost, and 0 leaves an empty
        // file.
        std::size_t at = static_cast<std::size_t>(Pick(random, static_cast<int>(text.size())));
        how = "cut at " + IntToStr(static_cast<int>(at));
        text.resize(at);
        break;
    }
    case 1: { // random bytes
        // Between 1 and 16 writes. Two may hit the same place or write the byte that was there, so
        // fewer bytes may really change.
        int n = 1 + Pick(random, 16);
        how = IntToStr(n) + " random bytes";
        for (int i = 0; i < n; ++i)
            text[static_cast<std::size_t>(Pick(random, static_cast<int>(text.size())))] =
                static_cast<char>(Pick(random, 256));
        break;
    }
    case 2: { // huge numbers
        std::vector<std::size_t> starts = NumberStarts(text);
        int n = 1 + Pick(random, 4);
        how = "numbers:";
        for (int i = 0; i < n && !starts.empty(); ++i) {
            std::size_t at = starts[static_cast<std::size_t>(Pick(random, static_cast<int>(starts.size())))];
            std::size_t end = at;
            // Takes in points and commas, so that a value such as 1.5 or 1,5 is replaced as one
            // number.
            while (end < text.size() && (isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                         text[end] == ','))
                ++end;
            const char* with = huge[Pick(random, static_cast<int>(std::size(huge)))];
            how += String(" ") + with;
            text.replace(at, end - at, with);
            // The replacement shifts the positions after it and may itself start no number, as NaN
            // or -1 do, so the list is built again before the next pick.
            starts = NumberStarts(text);
        }
        break;
    }
    case 3: { // deep nesting at an element boundary
        std::vector<std::size_t> starts = ElementStarts(text);
        static const char* const tags[] = {"TqvbMemoView", "TqvbMasterData", "TqvbReportPage", "x", "TqvbChild"};
        const char* tag = tags[Pick(random, static_cast<int>(std::size(tags)))];
        int depth = Pick(random, 2) ? 100 : 5000;
        how = String("nested ") + tag + " " + IntToStr(depth);
        String open, close;
        for (int i = 0; i < depth; ++i) {
            open += String("<") + tag + ">";
            close += String("</") + tag + ">";
        }
        // The nest goes in front of an existing element and is balanced in itself, so it tests
        // depth and not mismatched tags. When the root is picked, the nest comes before it.
        std::size_t at = starts[static_cast<std::size_t>(Pick(random, static_cast<int>(starts.size())))];
        text.insert(at, open + close);
        break;
    }
    case 4: { // bands that name each other
        // PageHeader1 already has Child1 as its child, so the first pair closes a loop with a
        // single attribute. The last two pairs make a band its own child. The second pair becomes
        // a loop only when the reverse link is added too.
        static const char* const pairs[][2] = {{"Child1", "PageHeader1"}, {"MasterData1", "Child1"},
                                              {"GroupHeader1", "GroupHeader1"}, {"Child1", "Child1"}};
        const auto& pair = pairs[Pick(random, static_cast<int>(std::size(pairs)))];
        how = String("cycle ") + pair[0] + " -> " + pair[1];
        text = WithAttribute(text, pair[0], String("Child=\"") + pair[1] + "\"");
        if (Pick(random, 2))
            text = WithAttribute(text, pair[1], String("Child=\"") + pair[0] + "\"");
        break;
    }
    case 5: { // a script that frees, loops or recurses
        const char* script = scripts[Pick(random, static_cast<int>(std::size(scripts)))];
        how = String("script ") + script;
        // The script goes in through a loaded report and not by editing the text, so the writer
        // does the escaping and the file stays well formed. Only the script's behaviour is being
        // tried.
        auto* report = new TqvbReport(nullptr);
        report->EngineOptions()->NewSilentMode = simSilent;
        TStringStream in(text);
        report->LoadFromStream(&in);
        report->ScriptText()->SetText(script);
        // About half of these cases also change the row memo, so a hostile expression can meet a
        // hostile script.
        if (auto* memo = dynamic_cast<TqvbMemoView*>(report->FindObject("RowMemo")); memo && Pick(random, 2)) {
            const wchar_t* m = memos[Pick(random, static_cast<int>(std::size(memos)))];
            memo->SetText(m);
            how += " and a memo " + WideToString(m);
        }
        TStringStream out;
        report->SaveToStream(&out);
        report->Free();
        text = out.DataString();
        break;
    }
    case 6: { // a piece of the file repeated somewhere else
        std::size_t from = static_cast<std::size_t>(Pick(random, static_cast<int>(text.size())));
        // From 0 to 399 characters, and substr stops at the end of the text by itself. A length of
        // 0 leaves the file as it was.
        std::size_t length = static_cast<std::size_t>(Pick(random, 400));
        std::size_t at = static_cast<std::size_t>(Pick(random, static_cast<int>(text.size())));
        how = "piece repeated";
        text.insert(at, text.substr(from, length));
        break;
    }
    case 7: { // an attribute value emptied or made very long
        // Searching from a random place spreads the picks over the whole file. Past the last
        // attribute the search falls back to the first one.
        std::size_t at = text.find("=\"", static_cast<std::size_t>(Pick(random, static_cast<int>(text.size()))));
        if (at == String::npos)
            at = text.find("=\"");
        std::size_t end = text.find('"', at + 2);
        bool empty = Pick(random, 2);
        how = empty ? "value emptied" : "value made long";
        // The value lies between the quotes: in a="xyz" at is 1 and end is 6, so three characters
        // from position 3 are replaced. The long value is made of digits, so where a number is
        // expected it is also far out of range.
        text.replace(at + 2, end - at - 2, empty ? String() : String(200000, '9'));
        break;
    }
    default: { // an element removed
        // Removing only the start tag leaves its end tag without a partner. A self-closing element
        // disappears whole, and if no ">" follows, the rest of the file goes.
        std::vector<std::size_t> starts = ElementStarts(text);
        std::size_t at = starts[static_cast<std::size_t>(Pick(random, static_cast<int>(starts.size())))];
        std::size_t end = text.find('>', at);
        how = "element start removed";
        text.erase(at, end == String::npos ? String::npos : end - at + 1);
        break;
    }
    }
    return text;
}

// --- rich text ------------------------------------------------------------

const char* const kSoundRtf =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}{\\f1\\fmodern Courier New;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
    "\\pard\\qc\\f0\\fs20 \\b Строка [Line#]\\b0  из отчета\\par "
    "\\pard\\fi567\\cf1 Красный {\\i курсив {\\f1 моноширинный}} текст\\cf0\\par "
    "{\\*\\unknowndest пропускается}\\tab табуляция\\par}";

// A report whose data band holds a rich-text object.
String SoundRichReportXML()
{
    auto* report = new TqvbReport(nullptr);
    report->SetName("Rich");
    auto* ds = new TqvbUserDataSet(report);
    ds->SetName("Rows");
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(6);
    auto* page = new TqvbReportPage(report);
    page->SetName("Page1");
    auto* master = new TqvbMasterData(page);
    master->SetName("MasterData1");
    master->SetBounds(0, 20, 700, 60);
    master->SetDataSet(ds);
    auto* rich = new TqvbRichView(master);
    // The error list is expected to name the object by this name in the last test.
    rich->SetName("Rich1");
    rich->SetBounds(10, 0, 400, 60);
    rich->SetStretchMode(smActualHeight);
    TStringStream rtf(kSoundRtf);
    // This text only has to be valid; WithRtf later swaps it for a damaged one in the saved file.
    rich->RichEdit()->Lines()->LoadFromStream(&rtf);
    TStringStream s;
    report->SaveToStream(&s);
    report->Free();
    return s.DataString();
}

// The file with the RTF of its first rich-text object replaced.
String WithRtf(const String& xml, const String& rtf)
{
    // The attribute holds, as hex, a form text with the object's properties. It is decoded, its
    // RichEdit bytes are exchanged and the result is encoded again, so the damage stays within the
    // RTF and the XML around it remains sound.
    const String key = " PropData=\"";
    // Goes through all such attributes, because the first one need not belong to an object with a
    // RichEdit property.
    for (std::size_t at = xml.find(key); at != String::npos; at = xml.find(key, at + 1)) {
        const std::size_t from = at + key.size(), to = xml.find('"', from);
        TMemoryStream bytes;
        HexToStream(xml.substr(from, to - from), &bytes);
        String text(static_cast<std::size_t>(bytes.Size()), '\0');
        // Reading begins at the current position, so the stream is set back to its start after
        // being filled.
        bytes.SetPosition(0);
        bytes.Read(text.data(), static_cast<Int64>(text.size()));
        TFormObject object = ParseFormText(text);
        for (TFormProperty& prop : object.Props)
            if (prop.Name == "RichEdit") {
                prop.Value.Bytes = rtf;
                const String changed = FormatFormText(object);
                TMemoryStream out;
                out.Write(changed.data(), static_cast<Int64>(changed.size()));
                // from is just behind the opening quote and to is on the closing one, so both
                // quotes are kept even when the new hex has another length.
                return xml.substr(0, from) + StreamToHex(&out) + xml.substr(to);
            }
    }
    // Without this failure a change in how rich text is stored would let the tests pass on files
    // that were not damaged at all.
    ADD_FAILURE() << "no rich text in the file";
    return xml;
}

String DamageRtf(const String& sound, Random& random, String& how)
{
    String rtf = sound;
    // A random position within the text as it is at that moment, since the string is captured by
    // reference. The text must not be empty.
    auto at = [&] { return static_cast<std::size_t>(Pick(random, static_cast<int>(rtf.size()))); };
    switch (Pick(random, 9)) {
    case 0: { // groups left open
        // 39, 40, 41 and 49, 50, 51 stand close together so that cases fall just below, on and
        // just above those depths.
        static const int counts[] = {20, 39, 40, 41, 49, 50, 51, 100, 200, 350, 500, 600, 5000};
        int n = counts[Pick(random, static_cast<int>(std::size(counts)))];
        how = IntToStr(n) + " groups left open";
        rtf.insert(at(), String(static_cast<std::size_t>(n), '{'));
        break;
    }
    case 1: { // groups nested deep and closed
        static const int depths[] = {30, 40, 41, 60, 300, 3000};
        int n = depths[Pick(random, static_cast<int>(std::size(depths)))];
        how = IntToStr(n) + " groups nested";
        // As many closing braces as opening ones, so only the depth is unusual here.
        rtf.insert(at(), String(static_cast<std::size_t>(n), '{') + "\\b глубоко" + String(static_cast<std::size_t>(n), '}'));
        break;
    }
    case 2: // cut short
        rtf.resize(at());
        // Set after the cut, when the size is the position that was picked.
        how = "cut at " + IntToStr(static_cast<int>(rtf.size()));
        break;
    case 3: { // random bytes
        int n = 1 + Pick(random, 24);
        how = IntToStr(n) + " random bytes";
        for (int i = 0; i < n; ++i)
            rtf[at()] = static_cast<char>(Pick(random, 256));
        break;
    }
    case 4: { // control words with huge or negative numbers
        static const char* const words[] = {"\\fs2147483647 ", "\\fs-2147483648 ", "\\f99999999 ", "\\cf4294967295 ",
                                            "\\fi-99999999 ", "\\li2147483647 ", "\\sa999999999 ",
                                            "\\ansicpg99999 ", "\\u-70000?", "\\uc999999 ", "\\deff-1 "};
        int n = 1 + Pick(random, 4);
        how = "control words:";
        for (int i = 0; i < n; ++i) {
            const char* w = words[Pick(random, static_cast<int>(std::size(words)))];
            how += String(" ") + w;
            rtf.insert(at(), w);
        }
        break;
    }
    case 5: { // binary runs
        // \bin announces how many raw bytes follow, so 999999999 promises far more than the text
        // contains, and -5 is no length at all.
        static const char* const runs[] = {"\\bin999999999 ", "\\bin-5 ", "{\\pict\\wmetafile8\\bin2147483647 xx}",
                                           "{\\object\\objemb{\\*\\objdata 0105000002000000}}",
                                           "{\\pict\\dibitmap0\\picw-1\\pich99999999 0011}"};
        const char* r = runs[Pick(random, static_cast<int>(std::size(runs)))];
        how = String("binary ") + r;
        rtf.insert(at(), r);
        break;
    }
    case 6: { // long text
        bool lines = Pick(random, 2);
        how = lines ? "600 paragraphs" : "a word of 600 letters";
        String run;
        if (lines)
            for (int i = 0; i < 600; ++i)
                run += "\\par ";
        else
            run.assign(600, 'ж');
        // Put in before the last brace, inside the outer group, so the text stays valid and is
        // only long.
        rtf.insert(rtf.rfind('}'), run);
        break;
    }
    case 7: { // tables and fields nested
        int n = 1 + Pick(random, 60);
        how = IntToStr(n) + " nested fields and cells";
        String nest;
        // Each round leaves two groups open, the field and its result, and the second loop closes
        // both. With the largest n, 60, the nest is 120 groups deep.
        for (int i = 0; i < n; ++i)
            nest += "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt \\trowd\\cellx100 ";
        for (int i = 0; i < n; ++i)
            nest += "\\cell\\row}}";
        rtf.insert(at(), nest);
        break;
    }
    default: { // a piece repeated
        std::size_t from = at(), length = static_cast<std::size_t>(Pick(random, 200));
        how = "piece repeated";
        rtf.insert(at(), rtf.substr(from, length));
        break;
    }
    }
    return rtf;
}

struct DamagedFiles : ::testing::Test {
    // A new one for each test, already running before SetUp.
    Watchdog watchdog;
    // Taken once per test and not per case, so small losses add up: over 1200 cases the limit of
    // 1500 MB allows about 1.25 MB each.
    double startMB = 0;

    // Runs once, before the first test prepares a report.
    static void SetUpTestSuite() { RegisterReportEngine(); }

    void SetUp() override { startMB = PrivateMB(); }
    // Covers a test that was left in the middle of a case, by an exception for instance. The old
    // start time would otherwise count against the next test.
    void TearDown() override { caseStartMs = 0; }

    // Damages the sound file count times with the seed and hands each
    // damaged copy to tryOne, within the time and memory a case may take.
    void Feed(const char* kind, const String& sound, unsigned seed, int count,
              const std::function<void(TqvbReport*, const String&)>& tryOne)
    {
        // One generator serves all cases, so case i depends on those before it. To repeat one, run
        // the loop from 0 with the same seed.
        Random random(seed);
        for (int i = 0; i < count; ++i) {
            String how;
            String damaged = Damage(sound, random, how);
            // The description is cut to 80 bytes so that a long script does not push the closing
            // bracket out of the buffer. A typical name is "report 17 (cut at 512)".
            std::snprintf(caseName, sizeof(caseName), "%s %d (%s)", kind, i, how.substr(0, 80).c_str());
            caseStartMs = NowMs();
            auto* report = new TqvbReport(nullptr);
            report->EngineOptions()->NewSilentMode = simSilent;
            tryOne(report, damaged);
            // The report belongs to this loop. tryOne may use it and return early, but must not
            // free it.
            report->Free();
            caseStartMs = 0;
            double grown = PrivateMB() - startMB;
            // A fatal assertion only returns from Feed, so a test should have nothing after the
            // call that relies on its success.
            ASSERT_LT(grown, BlowUpMB) << caseName << " left the process at " << grown << " MB more";
        }
    }
};

} // namespace

TEST_F(DamagedFiles, ReportDefinitions)
{
    const String sound = SoundReportXML();
    ASSERT_FALSE(PreparedPagesOf(sound).empty()) << "the sound report must prepare";
    Feed("report", sound, 20261212, 1200, [](TqvbReport* report, const String& damaged) {
        TStringStream in(damaged);
        // Only the load needs a handler here, as PrepareAndPaint catches the library's exceptions
        // itself.
        try {
            report->LoadFromStream(&in);
        } catch (const Exception&) {
            return; // refused with the library's error
        }
        // A file that loaded with errors in the list counts as refused and is not run.
        if (report->ErrorList()->Count() == 0)
            PrepareAndPaint(report);
    });
}

TEST_F(DamagedFiles, PreparedPages)
{
    // The report is run once and the damage then falls on its prepared pages, so their reader is
    // tried without the report engine running again.
    const String sound = PreparedPagesOf(SoundReportXML());
    ASSERT_FALSE(sound.empty());
    Feed("pages", sound, 1251, 1200, [](TqvbReport* report, const String& damaged) {
        auto* pages = static_cast<TqvbPreviewPages*>(report->PreviewPages());
        TStringStream in(damaged);
        try {
            pages->LoadFromStream(&in, false);
            TBitmap bitmap;
            bitmap.SetSize(200, 150);
            // At most 20 pages are painted, so a damaged file that claims a great many does not
            // use up the time allowed for a case.
            for (int p = 0; p < pages->GetPageCount() && p < 20; ++p)
                pages->PaintPage(p, bitmap.Canvas(), 0.25, 0.25, 0, 0);
            // Saving goes back over what was loaded, including pages that were not painted.
            TStringStream again;
            pages->SaveToStream(&again);
        } catch (const Exception&) {
            // refused with the library's error: what a damaged file should give
        }
    });
}

TEST_F(DamagedFiles, RichTextReports)
{
    const String sound = SoundRichReportXML();
    ASSERT_FALSE(PreparedPagesOf(sound).empty()) << "the sound report must prepare";
    Random random(6117);
    for (int i = 0; i < 300; ++i) {
        String how;
        // Each case starts again from the sound RTF and the sound file, so the damage does not
        // build up from one case to the next. Feed is not used because it would damage the XML as
        // well.
        const String damaged = WithRtf(sound, DamageRtf(kSoundRtf, random, how));
        std::snprintf(caseName, sizeof(caseName), "rich report %d (%s)", i, how.substr(0, 80).c_str());
        caseStartMs = NowMs();
        auto* report = new TqvbReport(nullptr);
        report->EngineOptions()->NewSilentMode = simSilent;
        TStringStream in(damaged);
        try {
            report->LoadFromStream(&in);
            if (report->ErrorList()->Count() == 0)
                PrepareAndPaint(report);
        } catch (const Exception&) {
            // refused with the library's error
        }
        report->Free();
        caseStartMs = 0;
        double grown = PrivateMB() - startMB;
        ASSERT_LT(grown, BlowUpMB) << caseName << " left the process at " << grown << " MB more";
    }
}

TEST_F(DamagedFiles, RichTextPreparedPages)
{
    const String sound = PreparedPagesOf(SoundRichReportXML());
    ASSERT_FALSE(sound.empty());
    // Checked once here, as WithRtf would otherwise report the same failure in all 300 cases.
    ASSERT_NE(sound.find(" PropData=\""), String::npos);
    Random random(6129);
    for (int i = 0; i < 300; ++i) {
        String how;
        const String damaged = WithRtf(sound, DamageRtf(kSoundRtf, random, how));
        std::snprintf(caseName, sizeof(caseName), "rich pages %d (%s)", i, how.substr(0, 80).c_str());
        caseStartMs = NowMs();
        auto* report = new TqvbReport(nullptr);
        auto* pages = static_cast<TqvbPreviewPages*>(report->PreviewPages());
        TStringStream in(damaged);
        try {
            pages->LoadFromStream(&in, false);
            TBitmap bitmap;
            bitmap.SetSize(200, 150);
            for (int p = 0; p < pages->GetPageCount() && p < 5; ++p)
                pages->PaintPage(p, bitmap.Canvas(), 0.25, 0.25, 0, 0);
        } catch (const Exception&) {
            // refused with the library's error
        }
        report->Free();
        caseStartMs = 0;
        double grown = PrivateMB() - startMB;
        ASSERT_LT(grown, BlowUpMB) << caseName << " left the process at " << grown << " MB more";
    }
}

// A parent report named like a device is refused at once: opening one
// would wait on the device.
TEST_F(DamagedFiles, ParentReportsNamedLikeDevices)
{
    for (const char* name : {"COM1", "com2.xml", "LPT1", "AUX", "CON", "NUL", "PRN.qv3", "CONIN$", "\\\\.\\COM3"}) {
        std::snprintf(caseName, sizeof(caseName), "parent report %s", name);
        // If a name were opened after all and the device kept the load waiting, the watchdog would
        // report it under this case.
        caseStartMs = NowMs();
        auto* report = new TqvbReport(nullptr);
        report->EngineOptions()->NewSilentMode = simSilent;
        // The attribute becomes the first one of the root element, as in <TqvbReport
        // ParentReport="COM1" followed by the rest.
        TStringStream in(ReplaceFirst(SoundReportXML(), "<TqvbReport ",
                                      String("<TqvbReport ParentReport=\"") + name + "\" "));
        report->LoadFromStream(&in);
        // The refusal has to appear after loading alone, with no run. The text looked for is
        // Russian for "device name".
        EXPECT_NE(report->ErrorList()->Text().find("имя устройства"), String::npos) << name << ": "
                                                                                << report->ErrorList()->Text();
        report->Free();
        caseStartMs = 0;
    }
}

TEST_F(DamagedFiles, PicturesLinkedToDamagedBitmaps)
{
    // A 2x2 24-bit bitmap whose header is then damaged: the run ends with
    // the picture's error in the list and the report reloaded as it was.
    auto bmp = [](Integer width, Integer height) {
        // 54 bytes are the 14-byte file header and the 40-byte info header. A row of two 3-byte
        // pixels is 6 bytes, padded to 8, so two rows make the other 16.
        String file(54 + 16, '\0');
        // Writes the lowest byte first, as the format wants. Going through an unsigned type keeps
        // the bits of a negative number: -65537 becomes FF FF FE FF.
        auto put32 = [&](std::size_t at, Integer v) {
            for (int i = 0; i < 4; ++i)
                file[at + i] = static_cast<char>((static_cast<UInt64>(static_cast<std::uint32_t>(v)) >> (8 * i)) & 0xFF);
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<Integer>(file.size()));
        // The pixels start at byte 54 and the info header is 40 bytes long; width and height
        // follow at 18 and 22.
        put32(10, 54);
        put32(14, 40);
        put32(18, width);
        put32(22, height);
        // One colour plane and 24 bits per pixel. Both fields are two bytes wide, and their upper
        // bytes are already zero.
        file[26] = 1;
        file[28] = 24;
        return file;
    };
    // 0x80000000 is the lowest 32-bit number, and its positive counterpart does not fit in 32
    // bits, so taking the absolute value overflows. A negative height means rows stored from the
    // top down, so -65537 stands for 65537 rows.
    const struct {
        const char* what;
        Integer width, height;
    } cases[] = {
        {"the lowest height", 2, static_cast<Integer>(0x80000000u)},
        {"the lowest width", static_cast<Integer>(0x80000000u), 2},
        {"a height past the limit", 2, -65537},
    };
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const String file = String(temp) + "xmlt-damaged-link.bmp";
    for (const auto& c : cases) {
        std::snprintf(caseName, sizeof(caseName), "picture link: %s", c.what);
        caseStartMs = NowMs();
        {
            // The inner block closes the file before the report opens it through the link.
            // fmCreate replaces the file of the previous case.
            TFileStream out(file, fmCreate);
            const String bytes = bmp(c.width, c.height);
            out.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        }
        auto* report = new TqvbReport(nullptr);
        TStringStream in(WithAttribute(SoundReportXML(), "Picture1", "FileLink=\"" + file + "\""));
        report->LoadFromStream(&in);
        PrepareAndPaint(report);
        // The load only stores the link, and the error is looked for after the run. IndexOf needs
        // a line equal to the whole message.
        EXPECT_GE(report->ErrorList()->IndexOf(SGraphics::SInvalidBitmap), 0) << c.what << ": " << report->ErrorList()->Text();
        EXPECT_NE(report->FindObject("Picture1"), nullptr) << c.what << ": the report is put back after the run";
        report->Free();
        caseStartMs = 0;
    }
    // The checks in the loop are not fatal, so a failed one still leads here and the file is
    // removed.
    DeleteFileA(file.c_str());
}

TEST_F(DamagedFiles, RichTextNestedTooDeepIsNamedInTheErrors)
{
    // Deeper than the control can read: the text is refused, the load's
    // list says so for the object, and the report still prepares.
    String rtf = "{\\rtf1\\ansi ";
    // Forty groups inside the outer one make 41 levels, all properly closed, so depth is the only
    // reason to refuse the text.
    for (int i = 0; i < 40; ++i)
        rtf += "{\\b ";
    rtf += "text";
    for (int i = 0; i < 40; ++i)
        rtf += "}";
    rtf += "}";
    auto* report = new TqvbReport(nullptr);
    report->EngineOptions()->NewSilentMode = simSilent;
    TStringStream in(WithRtf(SoundRichReportXML(), rtf));
    report->LoadFromStream(&in);
    // Copied before the run, so the checks below see only what the load reported.
    const String errors = report->ErrorList()->Text();
    EXPECT_NE(errors.find("Rich1: "), String::npos) << errors;
    EXPECT_NE(errors.find("группы вложены глубже"), String::npos) << errors;
    // The result is not checked; the run only has to come to an end with the rich text refused.
    PrepareAndPaint(report);
    report->Free();
}
