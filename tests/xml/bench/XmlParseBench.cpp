// Events-only parse throughput on a generated corpus of pack-shaped XML in
// windows-1251, and the time for one tag with very many attributes. Prints
// MB/s, seconds and peak memory; not a test.
//
//   xml_parse_bench [megabytes=128] [folder=temp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "xml/ZVXmlDoc.h"
#include "classlib/core/Units.h"

#include <psapi.h>

namespace {

// Does what the application's handlers do per event: keeps the element stack
// and looks at the texts.
class CountingHandlers : public TObject {
public:
    Int64 elements = 0, texts = 0, textBytes = 0;
    String stack[32];
    int depth = 0;

    void Start(TObject*, const String& name, TStrings*)
    {
        ++elements;
        if (depth < 31)
            stack[++depth] = name;
    }
    void End(TObject*, const String&)
    {
        if (depth > 0)
            stack[depth--].clear();
    }
    void Text(TObject*, const String& text)
    {
        ++texts;
        textBytes += static_cast<Int64>(text.size());
    }
};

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

void WriteCorpus(const String& fileName, Int64 bytes)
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
    const Int64 megabytes = argc > 1 ? std::atoll(argv[1]) : 128;
    const String folder = argc > 2 ? IncludeTrailingPathDelimiter(argv[2]) : GetTempDirectory();
    const String fileName = folder + "xmlt-bench-pack.xml";

    WriteCorpus(fileName, megabytes * 1024 * 1024);
    Int64 size;
    {
        TFileStream probe(fileName, fmOpenRead | fmShareDenyNone);
        size = probe.Size();
    }

    InitializeUnits();
    double best = 0;
    CountingHandlers sink;
    for (int round = 0; round < 3; ++round) {
        sink.elements = sink.texts = sink.textBytes = 0;
        TZVXMLDocument doc(nullptr);
        doc.OnParseStartElement = TZvXMLParseStartElementEvent(&sink, &CountingHandlers::Start);
        doc.OnParseEndElement = TZvXMLParseEndElementEvent(&sink, &CountingHandlers::End);
        doc.OnParseText = TZvXMLParseTextEvent(&sink, &CountingHandlers::Text);
        doc.SetFileName(fileName);
        auto t0 = std::chrono::steady_clock::now();
        doc.ParseOnly();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double rate = size / 1048576.0 / seconds;
        if (rate > best)
            best = rate;
    }
    DeleteFile(fileName);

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
    std::printf("corpus: %.1f MB, %lld elements, %lld texts\n", size / 1048576.0,
                static_cast<long long>(sink.elements), static_cast<long long>(sink.texts));
    std::printf("events-only parse: %.0f MB/s (best of 3)\n", best);
    std::printf("one tag of %lld attributes written a =\"1\" (%.1f MB): %.2f s\n",
                static_cast<long long>(attributesSeen), tag.size() / 1048576.0, tagSeconds);
    std::printf("peak working set: %.1f MB, peak private bytes: %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
                pmc.PeakPagefileUsage / 1048576.0);
    return 0;
}
