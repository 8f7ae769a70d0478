// Empty working tables: the table headers are written here (the table
// engine opens tables but never creates one); the index tags are then built
// by the engine itself.
#include "WorkingTables.h"

#include <cstring>

#include "classlib/core/ByteOrder.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "dbase/jq6_cdx.h"
#include "dbase/jq6_dbsy.h"

namespace {

// An empty table without memo file: header, field descriptors, terminator, end mark.
String EmptyTable(const std::vector<TableField>& fields)
{
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.Width;
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    String file(32, '\0');
    file[0] = 0x03;
    file[1] = 126; // last update 2026-01-01
    file[2] = 1;
    file[3] = 1;
    PutLE16(reinterpret_cast<Byte*>(file.data()) + 8, static_cast<Word>(headerLength));
    PutLE16(reinterpret_cast<Byte*>(file.data()) + 10, static_cast<Word>(recordLength));
    file[29] = static_cast<char>(0xC9); // code page 1251
    for (const auto& f : fields) {
        String d(32, '\0');
        std::memcpy(d.data(), f.Name, std::strlen(f.Name));
        d[11] = f.Type;
        d[16] = static_cast<char>(f.Width);
        d[17] = static_cast<char>(f.Decimals);
        file += d;
    }
    return file + "\x0D\x1A";
}

void WriteTable(const String& folder, const WorkingTable& table)
{
    const String dbf = folder + table.FileName;
    const String text = EmptyTable(table.Fields);
    TFileStream out(dbf, fmCreate);
    out.WriteBuffer(text.data(), static_cast<int>(text.size()));
}

void BuildIndex(const String& folder, const WorkingTable& table)
{
    if (!table.IndexFile)
        return;
    JQO_dBHandler handler(folder + table.FileName, true, false);
    JQobjCDXFile cdx(&handler, folder + table.IndexFile, true, true, false, true);
    for (const auto& tag : table.Tags)
        if (cdx.AddTag(tag.Name, tag.Key, false, true, "") != 1)
            throw Exception(String("tag ") + tag.Name + " of " + table.IndexFile + " was not made");
}

} // namespace

void MakeWorkingTables(const String& folder)
{
    const String prefix = IncludeTrailingPathDelimiter(folder);
    for (const WorkingTable& table : WorkingTables()) {
        WriteTable(prefix, table);
        BuildIndex(prefix, table);
    }
}
