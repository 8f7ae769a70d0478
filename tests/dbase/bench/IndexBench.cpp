// Index figures on the statement table's layout: appends with the "ID" tag
// maintained (beside plain appends), the tag built anew, random seeks and
// a walk in tag order. Prints each rate and the peak memory beside the same
// workload on python3-dbf (dbf_peer.py, its in-memory index standing in for
// the tag; run as a host program through Wine's launcher), with the ratio;
// not a test. Rates are per second of processor time, which a busy machine
// disturbs far less than the clock (the clock's figures follow). The peer
// is slow: it runs on at most peer-records records and as many seeks.
// The format is the index file's extension: cdx, ntx, ndx or mdx. With
// XMLT_BENCH_PROFILE set, XMLT_BENCH_PHASE (append, reindex, seek or walk)
// limits the samples to that phase. bound=0 leaves out the appends and
// seeks that price the bound on unwritten appended records (six more
// table fills).
//
//   cdx_bench [records=1000000] [seeks=100000] [folder=temp] [format=cdx] [peer-records=10000] [bound=1]
#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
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
#include "tests/common/BenchSampler.h"
#include "tests/common/HostPath.h"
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

PROCESS_MEMORY_COUNTERS MemoryCounters()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

double PeakMegabytes()
{
    return static_cast<double>(MemoryCounters().PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// What the process holds now: a phase that gave its memory back shows it
// here, where the peak still counts what it held.
double WorkingMegabytes()
{
    return static_cast<double>(MemoryCounters().WorkingSetSize) / (1024.0 * 1024.0);
}

// Runs dbf_peer.py on the same workload; answers its figures by name
// (empty when python3 or its dbf module is missing or the run failed).
std::map<String, double> RunPeer(const String& folder, int records, int seeks)
{
    std::map<String, double> figures;
    const String result = folder + "dbf_peer_result.txt";
    DeleteFile(result);
    const String hostFolder = HostPath(ExcludeTrailingPathDelimiter(folder));
    if (hostFolder.empty() || !FileExists("Z:\\usr\\bin\\python3"))
        return figures;
    String command = Format("start.exe /wait /unix /usr/bin/python3 %s/dbf_peer.py %d %d %s %s/dbf_peer_result.txt",
                            String(XMLT_BENCH_DIR), records, seeks, hostFolder, hostFolder);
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
    for (int waited = 0; !FileExists(result) && waited < 3600000; waited += 100)
        Sleep(100);
    if (!FileExists(result))
        return figures;
    TFileStream f(result, fmOpenRead | fmShareDenyNone);
    String text(static_cast<std::size_t>(f.Size()), '\0');
    if (!text.empty())
        f.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != String::npos; start = end + 1) {
        const String line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != String::npos)
            figures[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
    }
    DeleteFile(result);
    return figures;
}

// One line of the table: our rate beside the peer's and their ratio.
void PrintRate(const char* what, double count, double cpu, double wall, const std::map<String, double>& peer,
               const char* peerName, double peerCount)
{
    const double ours = cpu > 0 ? count / cpu : 0;
    std::printf("%-20s %12.0f/s", what, ours);
    const auto it = peer.find(peerName);
    if (it != peer.end() && it->second > 0) {
        const double theirs = peerCount / it->second;
        std::printf("  peer %10.0f/s  ratio %7.1fx", theirs, ours / theirs);
    } else {
        std::printf("  %-34s", "peer -");
    }
    std::printf("  (processor %.2f s, clock %.2f s)\n", cpu, wall);
}

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    const double floorMegabytes = PeakMegabytes();
    // The whole run is sampled, or only the phase named.
    const char* phase = std::getenv("XMLT_BENCH_PHASE");
    std::optional<Sampler> sampler;
    const auto sample = [&](const char* name, bool on) {
        if (!phase ? name == nullptr && on : std::strcmp(phase, name ? name : "") == 0) {
            if (on)
                sampler.emplace();
            else
                sampler.reset();
        }
    };
    sample(nullptr, true);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 100000;
    const String folder = IncludeTrailingPathDelimiter(argc > 3 ? String(argv[3]) : GetTempDirectory());
    const String plainPath = folder + "cdx_bench_plain.dbf";
    const String path = folder + "cdx_bench_ishd.dbf";
    const String format = LowerCase(argc > 4 ? String(argv[4]) : String("cdx"));
    const String indexPath = folder + "cdx_bench_ishd." + format;
    const int peerRecords = std::min(records, argc > 5 ? std::atoi(argv[5]) : 10000);
    const int peerSeeks = std::min(seeks, peerRecords);
    const bool priceBound = argc > 6 ? std::atoi(argv[6]) != 0 : true;
    // A single-order file's tag is named after the file.
    const String tagName = format == "ntx" || format == "ndx" ? String("CDX_BENCH_ISHD") : String("ID");
    WriteEmptyTable(plainPath);
    WriteEmptyTable(path);

    double plainSeconds = 0, plainCpu = 0;
    {
        JQO_dBHandler table(plainPath, true, false);
        plainCpu = -CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int r = 1; r <= records; ++r) {
            Fill(table, r);
            table.Append();
        }
        table.Flush();
        plainSeconds = Seconds(start);
        plainCpu += CpuSeconds();
    }
    const double peakAfterPlain = PeakMegabytes();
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
    // Page writes of the index file during the appends (and their flush).
    Integer appendWrites = 0;
    double peakAfterAppend = 0, peakAfterReindex = 0, peakAfterSeek = 0, peakAfterWalk = 0;
    // The working set at the end of each phase, with the table still open.
    double workingAfterAppend = 0, workingAfterReindex = 0, workingAfterSeek = 0, workingAfterWalk = 0;
    double appendCpu = 0, seekCpu = 0, readSeconds = 0, reindexCpu = 0, walkCpu = 0;
    Int64 walkBytes = 0;
    Integer recordLength = 0;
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
        appendWrites = -table.IndexFileAt(1)->PageWrites();
        sample("append", true);
        appendCpu = -CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        for (int r = 1; r <= records; ++r) {
            Fill(table, r);
            table.Append();
        }
        table.Flush();
        appendSeconds = Seconds(start);
        appendCpu += CpuSeconds();
        sample("append", false);
        peakAfterAppend = PeakMegabytes();
        workingAfterAppend = WorkingMegabytes();
        reads(appendReads, false);
        appendWrites += table.IndexFileAt(1)->PageWrites();

        sample("reindex", true);
        reindexCpu = -CpuSeconds();
        start = std::chrono::steady_clock::now();
        table.Reindex();
        reindexSeconds = Seconds(start);
        reindexCpu += CpuSeconds();
        sample("reindex", false);
        peakAfterReindex = PeakMegabytes();
        workingAfterReindex = WorkingMegabytes();

        std::mt19937 random(1);
        table.ExactMatch = true;
        reads(seekReads, true);
        sample("seek", true);
        seekCpu = -CpuSeconds();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < seeks; ++i) {
            const int r = 1 + static_cast<int>(random() % static_cast<unsigned>(records));
            const String key = String("087-001-000001") + Snils(r) + "НР  2010" + "1";
            found += table.SeekKey(key) ? 1 : 0;
        }
        seekSeconds = Seconds(start);
        seekCpu += CpuSeconds();
        sample("seek", false);
        peakAfterSeek = PeakMegabytes();
        workingAfterSeek = WorkingMegabytes();
        reads(seekReads, false);

        reads(walkReads, true);
        walkBytes = table.SystemReadBytes();
        sample("walk", true);
        walkCpu = -CpuSeconds();
        start = std::chrono::steady_clock::now();
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            ++walked;
        walkSeconds = Seconds(start);
        walkCpu += CpuSeconds();
        sample("walk", false);
        peakAfterWalk = PeakMegabytes();
        workingAfterWalk = WorkingMegabytes();
        reads(walkReads, false);

        walkBytes = table.SystemReadBytes() - walkBytes;
        // The same random records read by number, without the index: the
        // part of a seek that is the one read of its record.
        table.SelectTag("", false);
        table.SetReadAhead(false);
        std::mt19937 again(1);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < seeks; ++i)
            table.GotoRecord(1 + static_cast<int>(again() % static_cast<unsigned>(records)));
        readSeconds = Seconds(start);
        recordLength = table.RecordLength;
    }
    // The platform alone, on the same table file: a read call of one
    // record at a random offset, and the file read whole in 1 MiB calls.
    double callMicroseconds = 0, wholeSeconds = 0;
    Int64 wholeBytes = 0;
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<char> buffer(1 << 20);
        std::mt19937 random(2);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < seeks; ++i) {
            LARGE_INTEGER at;
            at.QuadPart = 1000 + static_cast<Int64>(random() % static_cast<unsigned>(records)) * recordLength;
            SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
            DWORD got = 0;
            ReadFile(h, buffer.data(), static_cast<DWORD>(recordLength), &got, nullptr);
        }
        callMicroseconds = Seconds(start) * 1e6 / std::max(seeks, 1);
        LARGE_INTEGER zero{};
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
        start = std::chrono::steady_clock::now();
        for (DWORD got = 1; got > 0; wholeBytes += got)
            if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
                break;
        wholeSeconds = Seconds(start);
        CloseHandle(h);
    }
    // What the bound on appended records a killed program may lose costs:
    // the tag appends and seeks again on fresh files, with the bound and
    // without it, taking turns three times (the best of each counts, so
    // that a busy moment of the machine weighs on neither).
    double durableAppend[2] = {1e30, 1e30}, durableSeek[2] = {1e30, 1e30};
    for (int pass = 0; pass < (priceBound ? 6 : 0); ++pass) {
        const int off = pass % 2;
        JQO_DiskFile::UnwrittenGrowthLimit =
            off ? std::numeric_limits<Integer>::max() : JQO_DiskFile::DefaultUnwrittenGrowthLimit;
        const String table2 = folder + "cdx_bench_bound.dbf";
        const String index2 = folder + "cdx_bench_bound.cdx";
        WriteEmptyTable(table2);
        {
            JQO_dBHandler table(table2, true, false);
            JQobjCDXFile file(&table, index2, true, true, false, true);
            file.AddTag("ID", "regnom+snils+kateg+otchgod+otchkv", false, true, "");
        }
        {
            JQO_dBHandler table(table2, true, false);
            table.OpenIndexFile(index2);
            table.SelectTag("ID", false);
            auto start = std::chrono::steady_clock::now();
            for (int r = 1; r <= records; ++r) {
                Fill(table, r);
                table.Append();
            }
            table.Flush();
            durableAppend[off] = std::min(durableAppend[off], Seconds(start));
            std::mt19937 random(1);
            table.ExactMatch = true;
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < seeks; ++i) {
                const int r = 1 + static_cast<int>(random() % static_cast<unsigned>(records));
                table.SeekKey(String("087-001-000001") + Snils(r) + "НР  2010" + "1");
            }
            durableSeek[off] = std::min(durableSeek[off], Seconds(start));
        }
        DeleteFile(table2);
        DeleteFile(index2);
    }
    JQO_DiskFile::UnwrittenGrowthLimit = JQO_DiskFile::DefaultUnwrittenGrowthLimit;
    // Wine's peak counter has been seen lower at the end than after a
    // phase: the peak is the highest of all it gave.
    const double peak = std::max({PeakMegabytes(), peakAfterPlain, peakAfterAppend, peakAfterReindex, peakAfterSeek,
                                  peakAfterWalk});
    // The platform alone: a rebuild ends by putting the file it built beside
    // the index in its place. The same on files of the index file's size,
    // both just written.
    double replaceMilliseconds = 0;
    Int64 indexBytes = 0;
    {
        const String former = folder + "cdx_bench_replace.old", built = folder + "cdx_bench_replace.new";
        indexBytes = std::max<Int64>(FileSizeByName(indexPath), 0);
        std::vector<char> buffer(1 << 20, 'x');
        for (const String& name : {former, built}) {
            TFileStream f(name, fmCreate);
            for (Int64 written = 0; written < indexBytes; written += static_cast<Int64>(buffer.size()))
                f.WriteBuffer(buffer.data(), static_cast<Int64>(buffer.size()));
        }
        const auto start = std::chrono::steady_clock::now();
        MoveFileExA(built.c_str(), former.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        replaceMilliseconds = Seconds(start) * 1000;
        DeleteFile(former);
    }
    DeleteFile(plainPath);
    DeleteFile(path);
    DeleteFile(indexPath);
    const std::map<String, double> peer = RunPeer(folder, peerRecords, peerSeeks);

    if (priceBound)
        std::printf("durability bound (%d KiB of appended records at most unwritten), CDX tag, best of three by "
                    "the clock:\n"
                    "  tag append: %.0f/s with it, %.0f/s without it (%+.1f %%)\n"
                    "  seek:       %.0f/s with it, %.0f/s without it (%+.1f %%)\n",
                    static_cast<int>(JQO_DiskFile::DefaultUnwrittenGrowthLimit / 1024), records / durableAppend[0],
                    records / durableAppend[1], 100.0 * (durableAppend[0] / durableAppend[1] - 1.0),
                    seeks / durableSeek[0], seeks / durableSeek[1], 100.0 * (durableSeek[0] / durableSeek[1] - 1.0));
    std::printf("format: %s, records: %d, seeks: %d (%d found), walked: %d; peer (python3-dbf): %d records, %d seeks\n",
                format.c_str(), records, seeks, found, walked, peerRecords, peerSeeks);
    PrintRate("plain append", records, plainCpu, plainSeconds, peer, "plain", peerRecords);
    PrintRate("append with tag", records, appendCpu, appendSeconds, peer, "append", peerRecords);
    PrintRate("reindex (records)", records, reindexCpu, reindexSeconds, peer, "reindex", peerRecords);
    PrintRate("seek", seeks, seekCpu, seekSeconds, peer, "seek", peerSeeks);
    PrintRate("tag-order walk", walked, walkCpu, walkSeconds, peer, "walk", peerRecords);
    std::printf("reindex: %.2f s of processor time (%.2f s by the clock)\n", reindexCpu, reindexSeconds);
    std::printf("system reads: appends table %d, index %d; seeks table %d, index %d; walk table %d, index %d\n",
                appendReads[0], appendReads[1], seekReads[0], seekReads[1], walkReads[0], walkReads[1]);
    std::printf("index page writes during the appends: %d\n", appendWrites);
    std::printf("record reads alone: %.0f records/s by the clock (%.2f s; the same records as the seeks, by number)\n",
                seeks / readSeconds, readSeconds);
    std::printf("walk: %.1f MB read from the table in %d calls\n", static_cast<double>(walkBytes) / 1e6, walkReads[0]);
    std::printf("platform alone: a record read at a random offset %.2f us a call (seek and read); the table read whole "
                "in 1 MiB calls %.0f MB/s (%.1f MB in %.3f s)\n",
                callMicroseconds, wholeSeconds > 0 ? static_cast<double>(wholeBytes) / 1e6 / wholeSeconds : 0.0,
                static_cast<double>(wholeBytes) / 1e6, wholeSeconds);
    std::printf("platform alone: a file of the index file's size (%.1f MB) replaced by one written beside it, as a "
                "rebuild ends: %.1f ms\n",
                static_cast<double>(indexBytes) / 1e6, replaceMilliseconds);
    std::printf("process floor: %.1f MiB before any table was opened\n", floorMegabytes);
    const auto peerPeak = peer.find("peak");
    std::printf("peak memory: %.1f MiB (%.1f MiB after the appends, %.1f MiB after the reindex, %.1f MiB after the "
                "seeks, %.1f MiB after the walk); peer %.1f MiB\n",
                peak, peakAfterAppend, peakAfterReindex, peakAfterSeek, peakAfterWalk,
                peerPeak != peer.end() ? peerPeak->second : 0.0);
    std::printf("peak after the plain appends: %.1f MiB; working set at the end of each phase: %.1f MiB after the "
                "appends, %.1f MiB after the reindex, %.1f MiB after the seeks, %.1f MiB after the walk\n",
                peakAfterPlain, workingAfterAppend, workingAfterReindex, workingAfterSeek, workingAfterWalk);
    FinalizeUnits();
    return 0;
}
