// Events-only parse throughput beside the system's expat on the same files
// in the same run (expat_peer, a host program started through Wine's
// launcher), twice: with reading the files, and over the files' bytes
// already in memory (the parsers alone):
//   - the reconciliation's packs (tests/common/PackCorpus.h): many files of
//     200 statements in windows-1251, the program's own workload;
//   - one large pack with line breaks, an empty element with attributes and
//     a character reference in every statement.
// Both sides' handlers only count the events. Then the time for one tag
// with very many attributes, and the peak memory. Prints MB/s (best of
// five rounds each: the machine is seldom quiet) and seconds; not a test.
//
//   xml_parse_bench [statements=250000] [megabytes=64] [folder=temp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "tests/common/BenchSampler.h"
#include "tests/common/HostPath.h"
#include "tests/common/PackCorpus.h"
#include "xml/ZVXmlDoc.h"
#include "xml/ZVXmlParser.h"

#include <psapi.h>

namespace {

constexpr int kRounds = 5;

class CountingHandlers : public TObject {
public:
    Int64 events = 0;

    void Start(TObject*, const String&, TStrings*) { ++events; }
    void End(TObject*, const String&) { ++events; }
    void Text(TObject*, const String&) { ++events; }

    void ParseAll(TZVXMLDocument& doc, const String& folder)
    {
        TSearchRec rec;
        for (int r = FindFirst(folder + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            if (rec.Attr & faDirectory)
                ParseAll(doc, folder + rec.Name + "\\");
            else {
                doc.SetFileName(folder + rec.Name);
                doc.ParseOnly();
            }
        }
        FindClose(rec);
    }
};

// Every file under folder, in the order the walk meets them.
std::vector<String> ListFiles(const String& folder)
{
    std::vector<String> files;
    const std::function<void(const String&)> list = [&](const String& at) {
        TSearchRec rec;
        for (int r = FindFirst(at + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            if (rec.Attr & faDirectory)
                list(at + rec.Name + "\\");
            else
                files.push_back(at + rec.Name);
        }
        FindClose(rec);
    };
    list(folder);
    return files;
}

Int64 FolderBytes(const String& folder)
{
    Int64 bytes = 0;
    TSearchRec rec;
    for (int r = FindFirst(folder + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
        if (rec.Name == "." || rec.Name == "..")
            continue;
        bytes += rec.Attr & faDirectory ? FolderBytes(folder + rec.Name + "\\") : rec.Size;
    }
    FindClose(rec);
    return bytes;
}

// What reading every file under folder once costs the platform alone
// (listing, opening, reads of the parser's window size, closing): the floor
// under any parse of the files here.
double ReadOnce(const String& folder)
{
    static std::vector<char> buffer(TZVXmlParser::kBufferStep);
    const auto t0 = std::chrono::steady_clock::now();
    for (const String& file : ListFiles(folder)) {
        const HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        }
        CloseHandle(h);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best seconds of the rounds of our events-only parse of every file under
// folder; events of one round. With reading given, each round first reads
// the files by the platform alone and reading takes the best of those: the
// server round trips that opening and reading cost under Wine vary a lot
// with the machine's load, so the floor is measured in the same moments as
// the parse it bounds.
double ParseRounds(const String& folder, Int64& events, double* reading = nullptr)
{
    double best = 0;
    CountingHandlers sink;
    for (int round = 0; round < kRounds; ++round) {
        if (reading) {
            const double read = ReadOnce(folder);
            if (round == 0 || read < *reading)
                *reading = read;
        }
        sink.events = 0;
        TZVXMLDocument doc(nullptr);
        doc.OnParseStartElement = TZvXMLParseStartElementEvent(&sink, &CountingHandlers::Start);
        doc.OnParseEndElement = TZvXMLParseEndElementEvent(&sink, &CountingHandlers::End);
        doc.OnParseText = TZvXMLParseTextEvent(&sink, &CountingHandlers::Text);
        const auto t0 = std::chrono::steady_clock::now();
        sink.ParseAll(doc, folder);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (round == 0 || seconds < best)
            best = seconds;
    }
    events = sink.events;
    return best;
}

// What the document's events cost the parser: a virtual call each, counted.
class CountingSink : public TZVXmlParseSink {
public:
    Int64 events = 0;

    void ParseStartDocument() override {}
    void ParseEndDocument() override {}
    void ParseStartElement(const String&, TStrings*, bool) override { ++events; }
    void ParseEndElement(const String&, bool) override { ++events; }
    void ParseText(const String&) override { ++events; }
    void ParseComment(const String&) override {}
    void ParseCData(const String&) override {}
    void ParseProcessingInstruction(const String&, const String&) override {}
};

// A stream over the bytes of a string it does not own.
class TTextStream : public TCustomMemoryStream {
public:
    explicit TTextStream(const String& text) { SetPointer(const_cast<char*>(text.data()), Int64(text.size())); }
    Int64 Write(const void*, Int64) override { return 0; }
};

// Best seconds of the rounds of the parser alone over the files under
// folder, read into memory beforehand; events of one round.
double ParseMemoryRounds(const String& folder, Int64& events)
{
    std::vector<String> texts;
    for (const String& file : ListFiles(folder)) {
        TFileStream in(file, fmOpenRead | fmShareDenyWrite);
        String& text = texts.emplace_back(static_cast<std::size_t>(in.Size()), '\0');
        in.ReadBuffer(text.data(), Int64(text.size()));
    }
    CountingSink sink;
    TZVXmlParser parser(nullptr, &sink, false, true);
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        sink.events = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (const String& text : texts) {
            TTextStream stream(text);
            parser.Reset(&stream, false, true);
            parser.Run();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (round == 0 || seconds < best)
            best = seconds;
    }
    events = sink.events;
    return best;
}

// expat_peer on the same folder; its figures by name (empty when the peer
// was not built or could not run).
std::map<String, double> RunPeer(const String& folder)
{
    std::map<String, double> figures;
#ifdef XMLT_EXPAT_PEER
    const String result = folder + "expat_peer_result.txt";
    DeleteFile(result);
    const String hostFolder = HostPath(ExcludeTrailingPathDelimiter(folder));
    const String hostResult = HostPath(result);
    if (hostFolder.empty() || hostResult.empty())
        return figures;
    String command = Format("start.exe /wait /unix %s %s %d %s", String(XMLT_EXPAT_PEER), hostFolder, kRounds,
                            hostResult);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return figures;
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The launcher may return before the host program ends.
    for (int waited = 0; !FileExists(result) && waited < 600000; waited += 100)
        Sleep(100);
    Sleep(100);
    if (!FileExists(result))
        return figures;
    TStringList lines;
    lines.LoadFromFile(result);
    for (int i = 0; i < lines.Count(); ++i) {
        const String line = lines.Strings(i);
        const std::size_t space = line.find(' ');
        if (space != String::npos)
            figures[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
    }
    DeleteFile(result);
#else
    (void)folder;
#endif
    return figures;
}

// Ours beside the peer's figure of that name ("seconds": with reading the
// files, "memory_seconds": over their bytes in memory).
void PrintRates(const char* what, Int64 bytes, double seconds, Int64 events, const std::map<String, double>& peer,
                const char* figure = "seconds")
{
    const double ours = static_cast<double>(bytes) / 1048576.0 / seconds;
    std::printf("%s: %.0f MB/s (%.3f s, %lld events)", what, ours, seconds, static_cast<long long>(events));
    const auto it = peer.find(figure);
    if (it != peer.end() && it->second > 0) {
        const double theirs = peer.at("bytes") / 1048576.0 / it->second;
        std::printf("; expat %.0f MB/s (%.3f s, %.0f events): %.2fx expat\n", theirs, it->second, peer.at("events"),
                    ours / theirs);
    } else {
        std::printf("; expat: not run\n");
    }
}

String Statement(int n, const char* kind)
{
    return Format(
        "<СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n"
        "<НомерВпачке>%d</НомерВпачке>\r\n"
        "<ТипСведений>%s</ТипСведений>\r\n"
        "<ФИО><Фамилия>Иванов%d</Фамилия><Имя>Пётр</Имя><Отчество>Сергеевич</Отчество></ФИО>\r\n"
        "<СтраховойНомер>%.3d-%.3d-%.3d-%.2d</СтраховойНомер>\r\n"
        "<РегистрационныйНомер>087-001-%.6d</РегистрационныйНомер>\r\n"
        "<КодКатегории>НР</КодКатегории>\r\n"
        "<ОтчетныйПериод><Квартал>%d</Квартал><Год>2010</Год></ОтчетныйПериод>\r\n"
        "<СуммаВзносовНаСтраховую><Начислено>%d.%.2d</Начислено><Уплачено>%d.%.2d</Уплачено></СуммаВзносовНаСтраховую>\r\n"
        "<СуммаВзносовНаНакопительную><Начислено>%d.00</Начислено><Уплачено>%d.00</Уплачено></СуммаВзносовНаНакопительную>\r\n"
        "<СтажевыйПериод ДатаНачала=\"01.01.2010\" ДатаКонца=\"31.03.2010\" Тип=\"&#1040;\"/>\r\n"
        "</СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n",
        n, kind, n, n % 1000, (n / 7) % 1000, (n / 13) % 1000, n % 100, n % 999983, n % 4 + 1, n % 50000, n % 100,
        n % 50001, (n + 7) % 100, n % 3000, n % 3001);
}

void WriteLargePack(const String& fileName, Int64 bytes)
{
    TFileStream out(fileName, fmCreate);
    String head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР>\r\n<ИмяФайла>KVT-700-Y-2010-ORG-087-001-000001-DCK-00001-DPT-000000-DCK-00000.XML</ИмяФайла>\r\n<ПачкаВходящихДокументов>\r\n";
    out.WriteBuffer(head.data(), static_cast<Int64>(head.size()));
    static const char* kinds[] = {"ИСХОДНАЯ", "ИСХОДНАЯ", "КОРРЕКТИРУЮЩАЯ", "ОТМЕНЯЮЩАЯ"};
    String chunk;
    for (int n = 1; out.Size() < bytes; ++n) {
        chunk += Statement(n, kinds[n % 4]);
        if (chunk.size() > (1 << 20)) {
            out.WriteBuffer(chunk.data(), static_cast<Int64>(chunk.size()));
            chunk.clear();
        }
    }
    chunk += "</ПачкаВходящихДокументов>\r\n</ФайлПФР>\r\n";
    out.WriteBuffer(chunk.data(), static_cast<Int64>(chunk.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const int statements = argc > 1 ? std::atoi(argv[1]) : 250000;
    const Int64 megabytes = argc > 2 ? std::atoll(argv[2]) : 64;
    const String root =
        IncludeTrailingPathDelimiter(argc > 3 ? String(argv[3]) : GetTempDirectory()) + "xmlt_xml_bench\\";
    InitializeUnits();

    PackCorpus::RemoveFolder(root);
    const String packs = root + "packs\\";
    PackCorpus corpus(packs, statements);
    corpus.Write();
    const String large = root + "large\\";
    ForceDirectories(large);
    WriteLargePack(large + "KVT-large.XML", megabytes * 1024 * 1024);
    std::printf("corpus: %d statements in %d packs, %.1f MB; one pack of %.1f MB\n", corpus.Written(),
                corpus.Packs(), corpus.Bytes() / 1048576.0, FolderBytes(large) / 1048576.0);

    Int64 events = 0;
    std::optional<Sampler> sampler;
    if (std::getenv("XMLT_BENCH_PROFILE"))
        sampler.emplace();
    double reading = 0;
    double seconds = ParseRounds(packs, events, &reading);
    sampler.reset();
    const std::map<String, double> packsPeer = RunPeer(packs);
    PrintRates("events-only parse of the packs", corpus.Bytes(), seconds, events, packsPeer);
    std::printf("the platform alone in the same rounds, listing, opening, reading and closing the packs: "
                "%.0f MB/s (%.3f s)\n",
                corpus.Bytes() / 1048576.0 / reading, reading);
    seconds = ParseMemoryRounds(packs, events);
    PrintRates("the parser alone over the packs in memory", corpus.Bytes(), seconds, events, packsPeer,
               "memory_seconds");
    seconds = ParseRounds(large, events);
    const std::map<String, double> largePeer = RunPeer(large);
    PrintRates("events-only parse of the large pack", FolderBytes(large), seconds, events, largePeer);
    seconds = ParseMemoryRounds(large, events);
    PrintRates("the parser alone over the large pack in memory", FolderBytes(large), seconds, events, largePeer,
               "memory_seconds");
    PackCorpus::RemoveFolder(root);

    // One tag with very many attributes, each with a blank before its
    // equals sign: rejoining the split fields must stay linear.
    const int attributeCount = 400000;
    String tag = "<e";
    for (int i = 0; i < attributeCount; ++i)
        tag += " a =\"1\"";
    tag += "/>";
    Int64 attributesSeen = 0;
    double tagSeconds;
    {
        struct AttributeCounter : TObject {
            Int64* seen;
            void Start(TObject*, const String&, TStrings* attributes) { *seen += attributes->Count(); }
        } counter;
        counter.seen = &attributesSeen;
        TZVXMLDocument doc(nullptr);
        doc.OnParseStartElement = TZvXMLParseStartElementEvent(&counter, &AttributeCounter::Start);
        doc.XML()->SetText(tag);
        auto t0 = std::chrono::steady_clock::now();
        doc.ParseOnly();
        tagSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    FinalizeUnits();

    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    std::printf("one tag of %lld attributes written a =\"1\" (%.1f MB): %.2f s\n",
                static_cast<long long>(attributesSeen), tag.size() / 1048576.0, tagSeconds);
    std::printf("peak working set: %.1f MB, peak private bytes: %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
                pmc.PeakPagefileUsage / 1048576.0);
    return 0;
}
