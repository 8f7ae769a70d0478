// Appends records of the statement table's layout (fifteen character
// fields) to an exclusively opened table (plain appends: no index) and reads
// them back in natural order, once through the engine's table file and once
// through the data set as the application uses it, and reads the table
// opened shared in file order, without a lock and under the table lock.
// Prints records per second for each road, the data set's time against the
// table file's and the peak memory; not a test.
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
#include "classlib/db/Fields.h"
#include "dbase/Pelmr6db.h"
#include "dbase/jq6_dbf.h"
#include "tests/dbase/bench/IshdTable.h"

#include <psapi.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

const String kValues[15] = {"123-456-789 01", "Иванов", "Пётр", "Сергеевич", "ИСХОДНАЯ",
                            "087-001-000001", "НР", "1", "2010", "1234.56", "0.00", "1234.56", "0.00", "", ""};

void MakeEmptyTable(const String& path)
{
    const String image = EmptyIshd();
    TFileStream f(path, fmCreate);
    f.WriteBuffer(image.data(), static_cast<Int64>(image.size()));
}

struct Rates {
    double appendSeconds = 0;
    double readSeconds = 0;
    Int64 bytesSeen = 0;
};

Rates EngineRoad(const String& path, int records)
{
    Rates r;
    JQO_dBaseFld table(path, true, false);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < records; ++n) {
        table.BlankRecord();
        for (Integer f = 1; f <= 15; ++f)
            table.PutTextByNumber(f, kValues[f - 1]);
        table.Append();
    }
    r.appendSeconds = Seconds(start);
    // A scan in file order reads ahead, as the table handler's scans do.
    table.SetReadAhead(64 * 1024);
    const auto readStart = std::chrono::steady_clock::now();
    table.GotoRecord(grFirst);
    while (!table.AtEOF) {
        r.bytesSeen += static_cast<Int64>(table.TextByNumber(1).size() + table.TextByNumber(15).size());
        table.GotoRecord(grNext);
    }
    r.readSeconds = Seconds(readStart);
    return r;
}

// The same table opened shared and read in file order, once without a lock
// (others may change it: every record is read from the file) and once
// under the table lock.
struct SharedRates {
    double seconds[2] = {};
    Integer systemReads[2] = {};
};

SharedRates SharedRoad(const String& path)
{
    SharedRates r;
    JQO_dBaseFld table(path, false, true);
    for (int locked = 0; locked < 2; ++locked) {
        if (locked && !table.LockTable())
            break;
        const Integer reads = table.SystemReads();
        const auto start = std::chrono::steady_clock::now();
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext)) {
        }
        r.seconds[locked] = Seconds(start);
        r.systemReads[locked] = table.SystemReads() - reads;
        if (locked)
            table.ReleaseLock();
    }
    return r;
}

// As the application fills and walks its tables: exclusive, no OEM text,
// fields written as text, append and post per record.
Rates DataSetRoad(const String& folder, const String& tableName, int records)
{
    Rates r;
    TPelmiraDataSet ds(nullptr);
    ds.SetDatabaseName(folder);
    ds.SetTableName(tableName);
    ds.SetExclusive(true);
    ds.SetTranslateASCII(false);
    ds.Open();
    TField* fields[15];
    for (int f = 0; f < 15; ++f)
        fields[f] = ds.Fields(f);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < records; ++n) {
        ds.Append();
        for (int f = 0; f < 15; ++f)
            fields[f]->SetAsString(kValues[f]);
        ds.Post();
    }
    r.appendSeconds = Seconds(start);
    const auto readStart = std::chrono::steady_clock::now();
    for (ds.First(); !ds.Eof(); ds.Next())
        r.bytesSeen += static_cast<Int64>(fields[0]->AsString().size() + fields[14]->AsString().size());
    r.readSeconds = Seconds(readStart);
    ds.Close();
    return r;
}

void Print(const char* road, int records, const Rates& r)
{
    std::printf("%s: %d records (%lld field bytes read)\n", road, records, static_cast<long long>(r.bytesSeen));
    std::printf("  append: %.0f records/s (%.2f s)\n", records / r.appendSeconds, r.appendSeconds);
    std::printf("  read:   %.0f records/s (%.2f s)\n", records / r.readSeconds, r.readSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const String folder = argc > 2 ? String(argv[2]) : GetTempDirectory();
    const String path = IncludeTrailingPathDelimiter(folder) + "dbf_bench_ishd.dbf";
    const String dataSetTable = "dbf_bench_ds.dbf";
    const String dataSetPath = IncludeTrailingPathDelimiter(folder) + dataSetTable;
    MakeEmptyTable(path);
    MakeEmptyTable(dataSetPath);

    const Rates engine = EngineRoad(path, records);
    const SharedRates shared = SharedRoad(path);
    const Rates dataSet = DataSetRoad(folder, dataSetTable, records);

    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    Print("table file", records, engine);
    Print("data set", records, dataSet);
    for (int locked = 0; locked < 2; ++locked)
        std::printf("shared table, %s: read %.0f records/s (%.2f s, %d system reads)\n",
                    locked ? "under the table lock" : "no lock", records / shared.seconds[locked],
                    shared.seconds[locked], shared.systemReads[locked]);
    std::printf("data set time / table file time: append %.2f, read %.2f\n",
                dataSet.appendSeconds / engine.appendSeconds, dataSet.readSeconds / engine.readSeconds);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    DeleteFile(path);
    DeleteFile(dataSetPath);
    FinalizeUnits();
    return 0;
}
