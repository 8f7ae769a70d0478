// Appends records of the statement table's layout (fifteen character
// fields) to an exclusively opened table (plain appends: no index) and reads
// them back in natural order. Prints records per second for both and the
// peak memory; not a test.
//
//   dbf_bench [records=1000000] [folder=temp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_dbf.h"

#include <psapi.h>

namespace {

struct Field {
    const char* name;
    int width;
};

// Widths the packs need; the application fixes only some of them.
const Field kIshd[] = {{"snils", 14},   {"fm", 40},       {"im", 40},      {"ot", 40},      {"typ", 14},
                       {"regnom", 14},  {"kateg", 4},     {"otchkv", 1},   {"otchgod", 4},  {"nachiss", 12},
                       {"nachisn", 12}, {"uplachs", 12},  {"uplachn", 12}, {"otchkvkr", 1}, {"otchgodkr", 4}};

String EmptyIshd()
{
    const int count = static_cast<int>(sizeof kIshd / sizeof kIshd[0]);
    int recordLength = 1;
    for (const Field& f : kIshd)
        recordLength += f.width;
    const int headerLength = 32 + 32 * count + 1;
    String file(static_cast<std::size_t>(headerLength), '\0');
    file[0] = 0x03;
    file[8] = static_cast<char>(headerLength & 0xFF);
    file[9] = static_cast<char>(headerLength >> 8);
    file[10] = static_cast<char>(recordLength & 0xFF);
    file[11] = static_cast<char>(recordLength >> 8);
    for (int i = 0; i < count; ++i) {
        char* d = file.data() + 32 + 32 * i;
        std::memcpy(d, kIshd[i].name, std::strlen(kIshd[i].name));
        d[11] = 'C';
        d[16] = static_cast<char>(kIshd[i].width);
    }
    file[static_cast<std::size_t>(headerLength - 1)] = 0x0D;
    return file + "\x1A";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const String folder = argc > 2 ? String(argv[2]) : GetTempDirectory();
    const String path = IncludeTrailingPathDelimiter(folder) + "dbf_bench_ishd.dbf";
    {
        const String image = EmptyIshd();
        TFileStream f(path, fmCreate);
        f.WriteBuffer(image.data(), static_cast<Int64>(image.size()));
    }
    const String values[15] = {"123-456-789 01", "Иванов", "Пётр", "Сергеевич", "ИСХОДНАЯ",
                               "087-001-000001", "НР", "1", "2010", "1234.56", "0.00", "1234.56", "0.00", "", ""};
    double appendSeconds = 0, readSeconds = 0;
    Int64 bytesSeen = 0;
    {
        JQO_dBaseFld table(path, true, false);
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < records; ++r) {
            table.BlankRecord();
            for (Integer f = 1; f <= 15; ++f)
                table.PutTextByNumber(f, values[f - 1]);
            table.Append();
        }
        appendSeconds = Seconds(start);

        // A scan in file order reads ahead, as the table handler's scans do.
        table.SetReadAhead(64 * 1024);
        const auto readStart = std::chrono::steady_clock::now();
        table.GotoRecord(grFirst);
        while (!table.AtEOF) {
            bytesSeen += static_cast<Int64>(table.TextByNumber(1).size() + table.TextByNumber(15).size());
            table.GotoRecord(grNext);
        }
        readSeconds = Seconds(readStart);
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    std::printf("records: %d (%lld field bytes read)\n", records, static_cast<long long>(bytesSeen));
    std::printf("append: %.0f records/s (%.2f s)\n", records / appendSeconds, appendSeconds);
    std::printf("read:   %.0f records/s (%.2f s)\n", records / readSeconds, readSeconds);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    DeleteFile(path);
    FinalizeUnits();
    return 0;
}
