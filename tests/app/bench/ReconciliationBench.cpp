// A corpus of statements in packs as employers file them (many employers,
// persons and periods; initial, corrective and cancelling statements; code
// page 1251), parsed once for its events only and then reconciled through
// the main form's own steps. Prints the time of each phase, statements per
// second and the peak memory; not a test. Needs a display (the form).
//
//   reconciliation_bench [statements=1000000] [folder=temp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "app/Unit1.h"
#include "app/tables/WorkingTables.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "xml/ZVXmlDoc.h"
#include "tests/common/BenchSampler.h"

#include <psapi.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

const char* const kSurnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Соколов",
                                 "Лебедев", "Козлов", "Новиков", "Морозов", "Волков"};
const char* const kNames[] = {"Иван", "Пётр", "Сергей", "Анна", "Мария", "Олег", "Елена", "Дмитрий"};

// Eight earlier quarters (2009 and 2010) and the quarter under check.
constexpr int kPeriods = 9;
constexpr int kPackSize = 200;

String Amount(std::mt19937& random, int low, int high)
{
    const int kopecks = std::uniform_int_distribution<int>(low * 100, high * 100)(random);
    return Format("%d.%.2d", kopecks / 100, kopecks % 100);
}

class Corpus {
public:
    Corpus(const String& root, int statements) : root_(root), statements_(statements) {}

    // Writes the packs; answers the number of statements and bytes written.
    void Write()
    {
        employers_ = std::max(1, statements_ / 5000);
        const int perPeriod = (statements_ + kPeriods - 1) / kPeriods;
        const int persons = std::max(1, perPeriod / employers_);
        int left = statements_;
        for (int period = 0; period < kPeriods && left > 0; ++period) {
            const int year = 2009 + period / 4;
            const int quarter = period % 4 + 1;
            const String folder = period == kPeriods - 1 ? root_ + "check\\" : root_ + "earlier\\" + IntToStr(year) + "\\";
            ForceDirectories(folder);
            for (int e = 0; e < employers_ && left > 0; ++e) {
                const String regnom = Format("073-%.3d-%.6d", e % 1000, e);
                for (int first = 0, pack = 1; first < persons && left > 0; first += kPackSize, ++pack) {
                    String text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР><ПачкаВходящихДокументов>";
                    for (int i = first; i < std::min(persons, first + kPackSize) && left > 0; ++i, --left)
                        text += Statement(regnom, i, year, quarter, period);
                    text += "</ПачкаВходящихДокументов></ФайлПФР>\r\n";
                    const String name = Format("KVT-700-Y-%d-ORG-%s-DCK-%.5d-DPT-000000-DCK-00000.XML", year,
                                               regnom.c_str(), period * 1000 + pack);
                    TFileStream f(folder + name, fmCreate);
                    f.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
                    bytes_ += static_cast<Int64>(text.size());
                    ++packs_;
                }
            }
        }
        written_ = statements_ - left;
    }

    int Written() const { return written_; }
    int Packs() const { return packs_; }
    Int64 Bytes() const { return bytes_; }

private:
    String Statement(const String& regnom, int person, int year, int quarter, int period)
    {
        // About 92 in 100 initial, 6 corrective, 2 cancelling (these two for
        // the quarter before), and one in a hundred persons overpaid.
        const int roll = std::uniform_int_distribution<int>(0, 99)(random_);
        const char* kind = period == 0 || roll < 92 ? "ИСХОДНАЯ" : roll < 98 ? "КОРРЕКТИРУЮЩАЯ" : "ОТМЕНЯЮЩАЯ";
        const bool corrects = kind[0] != 'И';
        const int previous = period - 1;
        const String accrued = Amount(random_, 100, 20000);
        const String paid = roll == 50 ? Amount(random_, 20001, 30000) : accrued;
        String s = "<СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ><ТипСведений>" + String(kind) + "</ТипСведений>";
        s += Format("<СтраховойНомер>%.3d-%.3d-%.3d-%.2d</СтраховойНомер>", person / 1000000 % 1000,
                    person / 1000 % 1000, person % 1000, person % 97);
        s += "<ФИО><Фамилия>" + String(kSurnames[person % 12]) + "</Фамилия><Имя>" + kNames[person % 8] +
             "</Имя><Отчество>" + kNames[(person / 8) % 8] + "овна</Отчество></ФИО>";
        s += "<РегистрационныйНомер>" + regnom + "</РегистрационныйНомер><КодКатегории>НР</КодКатегории>";
        s += Format("<ОтчетныйПериод><Квартал>%d</Квартал><Год>%d</Год></ОтчетныйПериод>", quarter, year);
        if (corrects)
            s += Format("<КорректируемыйОтчетныйПериод><Квартал>%d</Квартал><Год>%d</Год>"
                        "</КорректируемыйОтчетныйПериод>",
                        previous % 4 + 1, 2009 + previous / 4);
        s += "<СуммаВзносовНаСтраховую><Начислено>" + accrued + "</Начислено><Уплачено>" + paid +
             "</Уплачено></СуммаВзносовНаСтраховую>";
        s += "<СуммаВзносовНаНакопительную><Начислено>" + accrued + "</Начислено><Уплачено>" + accrued +
             "</Уплачено></СуммаВзносовНаНакопительную>";
        return s + "</СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n";
    }

    String root_;
    int statements_;
    int employers_ = 0;
    int written_ = 0;
    int packs_ = 0;
    Int64 bytes_ = 0;
    std::mt19937 random_{20100101};
};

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
        Corpus corpus(root + "packs\\", statements);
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
        std::printf("events-only parse:   %8.2f s  (%lld events, %.0f statements/s; peak memory then %.1f MiB)\n",
                    parseSeconds, static_cast<long long>(counter.events), corpus.Written() / parseSeconds, PeakMiB());

        MakeWorkingTables(root + "work");
        SetCurrentDir(root + "work");
        TForm1* form = TCustomForm::Create<TForm1>(Application);
        // The program shows its form, so the report text goes into the memo's
        // window, which lays out every line: that is part of the report's time
        // and memory as the user meets them.
        form->Memo1->HandleNeeded();
        const String earlier = root + "packs\\earlier";
        const String check = root + "packs\\check";
        TStringList masks;
        masks.Add("KVT-700-Y-*.xml");
        form->CollectRegNumbers(check, &masks, true);
        masks.Clear();
        for (const String& number : form->RegNoms)
            masks.Add(PackMask(number));

        // The steps of "Сверить" after its folder checks, in their order.
        std::optional<Sampler> sampler;
        if (std::getenv("XMLT_BENCH_PROFILE"))
            sampler.emplace();
        start = std::chrono::steady_clock::now();
        form->OpenAndZapTables();
        form->ScanFolderForPacks(earlier, &masks, true);
        form->ScanFolderForPacks(check, &masks, true);
        const double scanSeconds = Seconds(start);
        const double scanPeak = PeakMiB();
        start = std::chrono::steady_clock::now();
        form->MergeCorrectionsAndTotal();
        const double mergeSeconds = Seconds(start);
        const double mergePeak = PeakMiB();
        start = std::chrono::steady_clock::now();
        form->BuildReconciliationReport();
        form->CloseTables();
        form->BadNums->SaveToFile(kBadRegNumsFile);
        form->GoodNums->SaveToFile(kGoodRegNumsFile);
        const double reportSeconds = Seconds(start);
        sampler.reset();
        const double total = scanSeconds + mergeSeconds + reportSeconds;
        std::printf("scan and capture:    %8.2f s  (%d packs read; peak memory then %.1f MiB)\n", scanSeconds,
                    form->FileCount, scanPeak);
        std::printf("merge and sums:      %8.2f s  (peak memory then %.1f MiB)\n", mergeSeconds, mergePeak);
        std::printf("report:              %8.2f s  (%d lines, %d employers with overpayments)\n", reportSeconds,
                    form->OutLines->Count(), form->BadNums->Count());
        std::printf("whole run:           %8.2f s  = %.2f x the events-only parse, %.0f statements/s\n", total,
                    total / parseSeconds, corpus.Written() / total);
        std::printf("peak memory:         %8.1f MiB\n", PeakMiB());
        form->Free();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reconciliation_bench: %s\n", e.what());
        return 1;
    }
    FinalizeUnits();
    return 0;
}
