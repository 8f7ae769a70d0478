// A corpus of statements in packs as employers file them
// (tests/common/PackCorpus.h), parsed once for its events only, read three times
// with the scan's system calls alone, and then reconciled through the main
// form's own steps. Prints the time of each phase, statements per second
// and the peak memory, and then compares the
// report, the memo and the lists of employers with what a reckoning of its
// own over the generated statements gives; not a test. Needs a display
// (the form).
//
//   reconciliation_bench [statements=1000000] [folder=temp]
//
// With XMLT_BENCH_PROFILE set, XMLT_BENCH_STAGE (scan, merge or report)
// samples that stage alone. With XMLT_BENCH_MARKS set, each stage's start and
// end are printed for tools/perf-stages.py.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "app/Unit1.h"
#include "app/tables/WorkingTables.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "xml/ZVXmlDoc.h"
#include "xml/ZVXmlParser.h"
#include "tests/common/BenchSampler.h"
#include "tests/common/PackCorpus.h"

#include <psapi.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// With XMLT_BENCH_MARKS set, a stage's start and end on the clock the
// platform's performance counter keeps (the monotonic clock under Wine), so
// that samples a system profiler took can be cut into the stages.
void Mark(const char* stage, std::chrono::steady_clock::time_point since)
{
    if (!std::getenv("XMLT_BENCH_MARKS"))
        return;
    const auto at = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    std::printf("mark: %s %.6f %.6f\n", stage, at(since), at(std::chrono::steady_clock::now()));
}

double PeakMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

double WorkingSetMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// The parse alone: every pack of both folders with handlers that only count.
class EventCounter : public TObject {
public:
    void Start(TObject*, const String&, TStrings*) { ++events; }
    void Text(TObject*, const String&) { ++events; }
    void End(TObject*, const String&) { ++events; }
    void ParseAll(TZVXMLDocument& doc, const String& folder)
    {
        TSearchRec rec;
        for (int r = FindFirst(folder + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            if (rec.Attr & faDirectory) {
                ParseAll(doc, folder + rec.Name + "\\");
                continue;
            }
            doc.SetFileName(folder + rec.Name);
            doc.ParseOnly();
        }
        FindClose(rec);
    }
    Int64 events = 0;
};

// The platform alone under the scan: each pack of both folders opened, read
// in the parser's pieces and closed, then the message check the scan makes
// after every pack, with the caption it sets for every tenth; no parse, no
// statement, no table.
class PackTouch {
public:
    explicit PackTouch(TLabel* caption) : caption_(caption), buffer_(TZVXmlParser::kBufferStep) {}
    void TouchAll(const String& folder)
    {
        TSearchRec rec;
        for (int r = FindFirst(folder + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            if (rec.Attr & faDirectory) {
                TouchAll(folder + rec.Name + "\\");
                continue;
            }
            const String path = folder + rec.Name;
            ++packs;
            if (packs == 1 || packs % 10 == 0)
                caption_->SetCaption(path);
            {
                TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
                while (stream.Read(buffer_.data(), static_cast<Int64>(buffer_.size())) > 0) {
                }
            }
            Application->ProcessMessages();
        }
        FindClose(rec);
    }
    int packs = 0;

private:
    TLabel* caption_;
    std::vector<char> buffer_;
};

// The time the memo's window takes to take its text (and lay it out), out
// of the report's: the messages that hand it the text are timed on their
// way through the memo's WindowProc.
class MemoTextTimer : public TObject {
public:
    explicit MemoTextTimer(TMemo* memo) : memo_(memo), previous_(memo->WindowProc())
    {
        memo->SetWindowProc(TWndMethod(this, &MemoTextTimer::Take));
    }
    ~MemoTextTimer() override { memo_->SetWindowProc(previous_); }
    double seconds = 0;

private:
    void Take(TMessage& message)
    {
        if (message.Msg != EM_SETHANDLE && message.Msg != WM_SETTEXT) {
            previous_(message);
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        previous_(message);
        seconds += Seconds(start);
        Mark("memo-window", start);
    }
    TMemo* memo_;
    TWndMethod previous_;
};

// The reckoning the program's results are compared with, written from what
// a reconciliation means for the generated statements, not from the
// program's steps: corrections replace the amounts of the initial
// statement of their corrected period (or stand for themselves), then the
// amounts are added up per employer, person and period, and the persons
// with an overpayment are listed. Packs are taken in the order a run reads
// them: the earlier years, then the quarter under check; an employer's
// packs in name order.
class Reckoning {
public:
    void Take(const PackStatement& s)
    {
        Statement r;
        r.Order = {s.Folder.rfind("check", 0) == 0 ? 1 : 0, s.Folder, s.RegNom, s.Pack, taken_++};
        r.RegNom = s.RegNom;
        // The insurance number's 12th character becomes a blank.
        r.Snils = s.Snils.substr(0, 11) + " " + s.Snils.substr(12);
        r.Names = s.Surname + " " + s.Name + " " + s.Patronymic;
        r.Kind = s.Kind;
        r.Own = Period(s.Year, s.Quarter);
        r.Corrected = Period(s.CorrectedYear, s.CorrectedQuarter);
        for (int i = 0; i < 4; ++i)
            r.Kopecks[i] = s.Kind == "ОТМЕНЯЮЩАЯ" ? 0 : Kopecks(s.Amounts[i]);
        statements_.push_back(std::move(r));
    }

    // The report lines with only the overpaid persons, the employers with
    // and without an overpayment.
    void Reckon(std::vector<String>& lines, std::vector<String>& bad, std::vector<String>& good)
    {
        std::stable_sort(statements_.begin(), statements_.end(),
                         [](const Statement& a, const Statement& b) { return a.Order < b.Order; });
        std::vector<Statement> initial;
        std::vector<const Statement*> corrections;
        for (const Statement& s : statements_)
            if (s.Kind == "ИСХОДНАЯ")
                initial.push_back(s);
        for (const Statement& s : statements_)
            if (s.Kind != "ИСХОДНАЯ")
                corrections.push_back(&s);
        // A person's statement for a period, by employer, person and own period.
        std::map<std::tuple<String, String, int>, std::size_t> own;
        for (std::size_t i = 0; i < initial.size(); ++i)
            own.emplace(std::make_tuple(initial[i].RegNom, initial[i].Snils, initial[i].Own), i);
        for (const Statement* c : corrections) {
            const auto found = own.find(std::make_tuple(c->RegNom, c->Snils, c->Corrected));
            if (found != own.end()) {
                std::copy(std::begin(c->Kopecks), std::end(c->Kopecks), initial[found->second].Kopecks);
            } else {
                initial.push_back(*c);
                own.emplace(std::make_tuple(c->RegNom, c->Snils, c->Own), initial.size() - 1);
            }
        }
        struct Sum {
            String Names;
            Int64 Kopecks[4] = {};
        };
        std::map<std::tuple<String, String, int>, Sum> sums;
        for (const Statement& s : initial) {
            Sum& sum = sums[std::make_tuple(s.RegNom, s.Snils, s.Kind == "ИСХОДНАЯ" ? s.Own : s.Corrected)];
            sum.Names = s.Names;
            for (int i = 0; i < 4; ++i)
                sum.Kopecks[i] += s.Kopecks[i];
        }
        std::vector<String> person;
        bool marked = false;
        Int64 running[4] = {};
        int periods = 0;
        String regnom, personKey;
        auto flush = [&] {
            if (marked)
                lines.insert(lines.end(), person.begin(), person.end());
        };
        for (const auto& [key, sum] : sums) {
            const auto& [r, n, period] = key;
            if (r != regnom) {
                if (!regnom.empty() && std::find(bad.begin(), bad.end(), regnom) == bad.end())
                    good.push_back(regnom);
                regnom = r;
            }
            if (r + n != personKey) {
                flush();
                person = {String(80, '-'), "Рег.№ " + r + " СНИЛС: " + n + " ФИО: " + sum.Names};
                marked = false;
                periods = 0;
                std::fill(std::begin(running), std::end(running), 0);
                personKey = r + n;
            }
            ++periods;
            String line = Format("  %d г. %d кв. ", 2009 + period / 4, period % 4 + 1) + Columns(sum.Kopecks);
            for (int i = 0; i < 4; ++i)
                running[i] += sum.Kopecks[i];
            if (periods > 1) {
                person.push_back(line);
                line = "         Итого: " + Columns(running);
            }
            if (running[2] - running[0] > 99 || running[3] - running[1] > 99) {
                line += " !ПЕРЕПЛАТА!";
                marked = true;
                if (std::find(bad.begin(), bad.end(), r) == bad.end())
                    bad.push_back(r);
            }
            person.push_back(line);
        }
        flush();
        if (!regnom.empty() && std::find(bad.begin(), bad.end(), regnom) == bad.end())
            good.push_back(regnom);
        std::sort(bad.begin(), bad.end());
    }

private:
    struct Statement {
        std::tuple<int, String, String, String, int> Order;
        String RegNom, Snils, Names, Kind;
        int Own = -1, Corrected = -1;
        Int64 Kopecks[4] = {};
    };

    // Quarters from the first of 2009; -1 for none.
    static int Period(const String& year, const String& quarter)
    {
        return year.empty() ? -1 : (StrToInt(year) - 2009) * 4 + StrToInt(quarter) - 1;
    }

    // The packs write amounts as "123.45".
    static Int64 Kopecks(const String& amount)
    {
        const std::size_t dot = amount.find('.');
        return StrToInt64(amount.substr(0, dot)) * 100 + StrToInt64(amount.substr(dot + 1));
    }

    static String Columns(const Int64* kopecks)
    {
        String text;
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                text += "; ";
            const Int64 cents = kopecks[i] % 100;
            const String amount = IntToStr(kopecks[i] / 100) + FormatSettings.DecimalSeparator +
                                  (cents < 10 ? "0" : "") + IntToStr(cents);
            text += String(amount.size() < 10 ? 10 - amount.size() : 0, ' ') + amount;
        }
        return text;
    }

    std::vector<Statement> statements_;
    int taken_ = 0;
};

// The first place where the program's lines differ from the expected ones.
String Difference(const char* what, TStrings* got, const std::vector<String>& expected)
{
    const int count = got->Count();
    for (int i = 0; i < std::min<int>(count, static_cast<int>(expected.size())); ++i)
        if (got->Strings(i) != expected[static_cast<std::size_t>(i)])
            return Format("%s line %d: \"%s\", expected \"%s\"", what, i + 1, got->Strings(i),
                          expected[static_cast<std::size_t>(i)]);
    if (count != static_cast<int>(expected.size()))
        return Format("%s: %d lines, expected %d", what, count, static_cast<int>(expected.size()));
    return String();
}

} // namespace

int main(int argc, char** argv)
{
    const int statements = argc > 1 ? std::atoi(argv[1]) : 1000000;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const String root = IncludeTrailingPathDelimiter(argc > 2 ? String(argv[2]) : String(temp) + "xmlt_recon_bench");
    try {
        InitializeUnits();
        ForceDirectories(root + "work");
        std::printf("corpus: %s\n", root.c_str());
        auto start = std::chrono::steady_clock::now();
        PackCorpus corpus(root + "packs\\", statements);
        corpus.Write();
        std::printf("generated %d statements in %d packs (%.1f MiB) in %.1f s\n", corpus.Written(), corpus.Packs(),
                    static_cast<double>(corpus.Bytes()) / (1024.0 * 1024.0), Seconds(start));

        EventCounter counter;
        {
            TZVXMLDocument doc(nullptr);
            doc.OnParseStartElement = TZvXMLParseStartElementEvent(&counter, &EventCounter::Start);
            doc.OnParseText = TZvXMLParseTextEvent(&counter, &EventCounter::Text);
            doc.OnParseEndElement = TZvXMLParseEndElementEvent(&counter, &EventCounter::End);
            start = std::chrono::steady_clock::now();
            counter.ParseAll(doc, root + "packs\\");
        }
        const double parseSeconds = Seconds(start);
        Mark("parse", start);
        std::printf("events-only parse:   %8.2f s  (%lld events, %.0f statements/s; peak memory then %.1f MiB)\n",
                    parseSeconds, static_cast<long long>(counter.events), corpus.Written() / parseSeconds, PeakMiB());

        MakeWorkingTables(root + "work");
        SetCurrentDir(root + "work");
        TForm1* form = TCustomForm::Create<TForm1>(Application);
        // The program shows its form, so the report text goes into the memo's
        // window, which lays out every line: that is part of the report's time
        // and memory as the user meets them.
        form->Memo1->HandleNeeded();
        // The platform's round swings with the machine's load from one
        // round to the next: the best of a few is its figure.
        PackTouch touch(form->Label2);
        double touchSeconds = 0;
        for (int round = 0; round < 3; ++round) {
            touch.packs = 0;
            start = std::chrono::steady_clock::now();
            touch.TouchAll(root + "packs\\");
            const double seconds = Seconds(start);
            Mark("platform-reading", start);
            touchSeconds = round == 0 ? seconds : std::min(touchSeconds, seconds);
        }
        const String earlier = root + "packs\\earlier";
        const String check = root + "packs\\check";
        TStringList masks;
        masks.Add("KVT-700-Y-*.xml");
        form->CollectRegNumbers(check, &masks, true);
        masks.Clear();
        for (const String& number : form->RegNoms)
            masks.Add(PackMask(number));

        // The steps of "Сверить" after its folder checks, in their order.
        // XMLT_BENCH_STAGE (scan, merge or report) samples that stage alone.
        std::optional<Sampler> sampler;
        const char* const stage = std::getenv("XMLT_BENCH_STAGE");
        const auto sample = [&](const char* name) {
            sampler.reset();
            if (std::getenv("XMLT_BENCH_PROFILE") && (!stage || std::strcmp(stage, name) == 0))
                sampler.emplace();
        };
        sample("scan");
        start = std::chrono::steady_clock::now();
        form->OpenAndZapTables();
        form->ScanFolderForPacks(earlier, &masks, true);
        form->ScanFolderForPacks(check, &masks, true);
        const double scanSeconds = Seconds(start);
        Mark("scan", start);
        const double scanPeak = PeakMiB();
        if (stage)
            sample("merge");
        start = std::chrono::steady_clock::now();
        form->MergeCorrectionsAndTotal();
        const double mergeSeconds = Seconds(start);
        Mark("merge", start);
        const double mergePeak = PeakMiB();
        if (stage)
            sample("report");
        std::optional<MemoTextTimer> memoTimer(std::in_place, form->Memo1);
        start = std::chrono::steady_clock::now();
        form->BuildReconciliationReport();
        form->CloseTables();
        form->BadNums->SaveToFile(kBadRegNumsFile);
        form->GoodNums->SaveToFile(kGoodRegNumsFile);
        const double reportSeconds = Seconds(start);
        Mark("report", start);
        sampler.reset();
        const double memoSeconds = memoTimer->seconds;
        memoTimer.reset();
        const double total = scanSeconds + mergeSeconds + reportSeconds;
        std::printf("scan and capture:    %8.2f s  (%d packs read; peak memory then %.1f MiB)\n", scanSeconds,
                    form->FileCount, scanPeak);
        // The scan opens and reads its packs on a thread of its own while it
        // parses: the platform's part overlaps the rest, so the difference is
        // no longer the scan's own work.
        std::printf("  the platform alone (best of 3 rounds beside the scan): the %d packs opened, read and closed, "
                    "a message check after each, on one thread: %.2f s; the scan minus that %.2f s\n",
                    touch.packs, touchSeconds, scanSeconds - touchSeconds);
        std::printf("merge and sums:      %8.2f s  (peak memory then %.1f MiB)\n", mergeSeconds, mergePeak);
        std::printf("report:              %8.2f s  (%d lines, %d employers with overpayments; its own work %.2f s, "
                    "the memo's window taking the text %.2f s)\n",
                    reportSeconds, form->OutLines->Count(), form->BadNums->Count(), reportSeconds - memoSeconds,
                    memoSeconds);
        std::printf("whole run:           %8.2f s  = %.2f x the events-only parse, %.0f statements/s\n", total,
                    total / parseSeconds, corpus.Written() / total);
        std::printf("peak memory:         %8.1f MiB\n", PeakMiB());

        // Now that the figures are taken, the reckoning may use memory.
        Reckoning reckoning;
        corpus.Generate([&](const PackStatement& s) { reckoning.Take(s); });
        std::vector<String> lines, bad, good;
        reckoning.Reckon(lines, bad, good);
        String text;
        for (const String& line : lines)
            text.append(text.empty() ? "" : "\r\n").append(line);
        String difference = Difference("report", form->OutLines, lines);
        if (difference.empty() && form->Memo1->Text() != text)
            difference = "the memo's text is not the report's";
        if (difference.empty())
            difference = Difference("BadRegNums", form->BadNums, bad);
        if (difference.empty())
            difference = Difference("GoodRegNums", form->GoodNums, good);
        if (difference.empty())
            std::printf("check: the report (%d lines), the memo, BadRegNums (%d) and GoodRegNums (%d) are what the "
                        "statements give\n",
                        static_cast<int>(lines.size()), static_cast<int>(bad.size()), static_cast<int>(good.size()));
        else
            std::printf("check: FAILED: %s\n", difference.c_str());
        // The platform alone: a bare edit control of the memo's kind, size
        // and font, beside the memo, taking the same text in one piece. Its
        // time is part of the report's and of the whole run's.
        const HWND memo = form->Memo1->Handle();
        RECT bounds{};
        GetWindowRect(memo, &bounds);
        const HWND edit = CreateWindowExA(static_cast<DWORD>(GetWindowLongPtrA(memo, GWL_EXSTYLE)), "EDIT", "",
                                          static_cast<DWORD>(GetWindowLongPtrA(memo, GWL_STYLE)), 0, 0,
                                          bounds.right - bounds.left, bounds.bottom - bounds.top,
                                          GetParent(memo), nullptr, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageA(memo, WM_GETFONT, 0, 0)), FALSE);
        const double before = WorkingSetMiB();
        start = std::chrono::steady_clock::now();
        SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        const double editSeconds = Seconds(start);
        Mark("platform-edit-control", start);
        // The run without the memo's window is reckoned from the memo's own
        // time in this run: the bare control's time swings apart from it with
        // the machine's load.
        std::printf("the platform alone, an edit control like the memo taking the report: %.2f s, %.1f MiB; the "
                    "whole run without the memo's window: %.2f s = %.2f x the events-only parse\n",
                    editSeconds, WorkingSetMiB() - before, total - memoSeconds, (total - memoSeconds) / parseSeconds);
        DestroyWindow(edit);
        form->Free();
        if (!difference.empty())
            return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reconciliation_bench: %s\n", e.what());
        return 1;
    }
    FinalizeUnits();
    return 0;
}
