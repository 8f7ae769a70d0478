// Index figures on the statement table's layout: appends with the "ID" tag
// maintained (beside plain appends), the tag built anew, random seeks and
// a walk in tag order. Prints each rate and the peak memory; not a test.
// The format is the index file's extension: cdx, ntx, ndx or mdx.
//
//   cdx_bench [records=1000000] [seeks=100000] [folder=temp] [format=cdx]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_cdx.h"
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_indx.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "tests/dbase/bench/IshdTable.h"

#include <psapi.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void WriteEmptyTable(const String& path)
{
    const String image = EmptyIshd();
    TFileStream f(path, fmCreate);
    f.WriteBuffer(image.data(), static_cast<Int64>(image.size()));
}

// Record r's insurance number: distinct for every record, in no order.
String Snils(int r)
{
    const unsigned n = static_cast<unsigned>(r) * 2654435761u % 1000000007u;
    return Format("%.3u-%.3u-%.3u %.2u", n / 1000000 % 1000, n / 1000 % 1000, n % 1000, n % 97);
}

void Fill(JQO_dBaseFld& table, int r)
{
    static const String values[15] = {"", "Иванов", "Пётр", "Сергеевич", "ИСХОДНАЯ", "087-001-000001", "НР", "1",
                                      "2010", "1234.56", "0.00", "1234.56", "0.00", "", ""};
    table.BlankRecord();
    for (Integer f = 1; f <= 15; ++f)
        table.PutTextByNumber(f, f == 1 ? Snils(r) : values[f - 1]);
}

// Processor time of this thread: steadier than the clock on a busy machine.
double CpuSeconds()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<UInt64>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

double PeakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 100000;
    const String folder = IncludeTrailingPathDelimiter(argc > 3 ? String(argv[3]) : GetTempDirectory());
    const String plainPath = folder + "cdx_bench_plain.dbf";
    const String path = folder + "cdx_bench_ishd.dbf";
    const String format = LowerCase(argc > 4 ? String(argv[4]) : String("cdx"));
    const String indexPath = folder + "cdx_bench_ishd." + format;
    // A single-order file's tag is named after the file.
    const String tagName = format == "ntx" || format == "ndx" ? String("CDX_BENCH_ISHD") : String("ID");
    WriteEmptyTable(plainPath);
    WriteEmptyTable(path);

    double plainSeconds = 0;
    {
        JQO_dBHandler table(plainPath, true, false);
        const auto start = std::chrono::steady_clock::now();
        for (int r = 1; r <= records; ++r) {
            Fill(table, r);
            table.Append();
        }
        plainSeconds = Seconds(start);
    }
    {
        JQO_dBHandler table(path, true, false);
        std::unique_ptr<JQobjIndexFile> file;
        if (format == "ntx")
            file = std::make_unique<JQobjNTXFile>(&table, indexPath, true, true, false, true);
        else if (format == "ndx")
            file = std::make_unique<JQobjNDXFile>(&table, indexPath, true, true, false, true);
        else if (format == "mdx")
            file = std::make_unique<JQobjMDXFile>(&table, indexPath, true, true, false, true);
        else
            file = std::make_unique<JQobjCDXFile>(&table, indexPath, true, true, false, true);
        file->AddTag(tagName, "regnom+snils+kateg+otchgod+otchkv", false, true, "");
    }
    double appendSeconds = 0, reindexSeconds = 0, seekSeconds = 0, walkSeconds = 0;
    int found = 0, walked = 0;
    // System reads of the table and of the index file during each phase.
    Integer appendReads[2] = {}, seekReads[2] = {}, walkReads[2] = {};
    double peakAfterAppend = 0, peakAfterReindex = 0;
    double appendCpu = 0, seekCpu = 0, readSeconds = 0;
    {
        JQO_dBHandler table(path, true, false);
        table.OpenIndexFile(indexPath);
        table.SelectTag(tagName, false);
        const auto reads = [&](Integer(&into)[2], bool begin) {
            const int sign = begin ? -1 : 1;
            into[0] += sign * table.SystemReads();
            into[1] += sign * table.IndexFileAt(1)->DiskFile->SystemReads();
        };
        reads(appendReads, true);
        appendCpu = -CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        for (int r = 1; r <= records; ++r) {
            Fill(table, r);
            table.Append();
        }
        table.Flush();
        appendSeconds = Seconds(start);
        appendCpu += CpuSeconds();
        peakAfterAppend = PeakMegabytes();
        reads(appendReads, false);

        start = std::chrono::steady_clock::now();
        table.Reindex();
        reindexSeconds = Seconds(start);
        peakAfterReindex = PeakMegabytes();

        std::mt19937 random(1);
        table.ExactMatch = true;
        reads(seekReads, true);
        seekCpu = -CpuSeconds();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < seeks; ++i) {
            const int r = 1 + static_cast<int>(random() % static_cast<unsigned>(records));
            const String key = String("087-001-000001") + Snils(r) + "НР  2010" + "1";
            found += table.SeekKey(key) ? 1 : 0;
        }
        seekSeconds = Seconds(start);
        seekCpu += CpuSeconds();
        reads(seekReads, false);

        reads(walkReads, true);
        start = std::chrono::steady_clock::now();
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            ++walked;
        walkSeconds = Seconds(start);
        reads(walkReads, false);

        // The same random records read by number, without the index: the
        // part of a seek that is the one read of its record.
        table.SelectTag("", false);
        table.SetReadAhead(false);
        std::mt19937 again(1);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < seeks; ++i)
            table.GotoRecord(1 + static_cast<int>(again() % static_cast<unsigned>(records)));
        readSeconds = Seconds(start);
    }
    std::printf("format: %s, records: %d, seeks: %d (%d found), walked: %d\n", format.c_str(), records, seeks, found,
                walked);
    std::printf("plain append:       %.0f records/s (%.2f s)\n", records / plainSeconds, plainSeconds);
    std::printf("append with tag ID: %.0f records/s (%.2f s, processor %.2f s; reads: table %d, index %d)\n",
                records / appendSeconds, appendSeconds, appendCpu, appendReads[0], appendReads[1]);
    std::printf("reindex:            %.2f s\n", reindexSeconds);
    std::printf("seek:               %.0f seeks/s (%.2f s, processor %.2f s; reads: table %d, index %d)\n",
                seeks / seekSeconds, seekSeconds, seekCpu, seekReads[0], seekReads[1]);
    std::printf("tag-order walk:     %.0f records/s (%.2f s; reads: table %d, index %d)\n", walked / walkSeconds,
                walkSeconds, walkReads[0], walkReads[1]);
    std::printf("record reads alone: %.0f records/s (%.2f s; the same records as the seeks, by number)\n",
                seeks / readSeconds, readSeconds);
    std::printf("peak memory: %.1f MB (%.1f MB after the appends, %.1f MB after the reindex)\n", PeakMegabytes(),
                peakAfterAppend, peakAfterReindex);
    DeleteFile(plainPath);
    DeleteFile(path);
    DeleteFile(indexPath);
    FinalizeUnits();
    return 0;
}
