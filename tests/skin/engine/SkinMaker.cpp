#include "tests/skin/engine/SkinMaker.h"

#include <zlib.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sGraphUtils.h"

namespace {

String LittleEndian(Cardinal v) { return String{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
String BigEndian(Cardinal v) { return String{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

String PngChunk(const String& type, const String& data)
{
    const String body = type + data;
    return BigEndian(static_cast<Cardinal>(data.size())) + body +
           BigEndian(static_cast<Cardinal>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

} // namespace

String ZlibBytes(const String& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    String out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

String PackBytes(const SkinEntries& entries)
{
    String out = "Vxpk" + LittleEndian(static_cast<Cardinal>(entries.size()));
    for (const auto& [name, bytes] : entries)
        out += LittleEndian(static_cast<Cardinal>(name.size())) + name +
               LittleEndian(static_cast<Cardinal>(bytes.size())) + ZlibBytes(bytes);
    return out;
}

void WriteFileBytes(const String& fileName, const String& bytes)
{
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

String ReadFileBytes(const String& fileName)
{
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    return String(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

String MakeTempFolder(const String& prefix)
{
    static int serial = 0;
    const String folder =
        GetTempDirectory() + prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    RemoveFolder(folder);
    ForceDirectories(folder);
    return folder;
}

void RemoveFolder(const String& folder)
{
    TSearchRec rec;
    if (FindFirst(folder + "\\*.*", faAnyFile, rec) == 0) {
        do {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            if (rec.Attr & faDirectory)
                RemoveFolder(folder + "\\" + rec.Name);
            else
                DeleteFile(folder + "\\" + rec.Name);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    RemoveDir(folder);
}

String PngBytes(TBitmap& bmp)
{
    String raw;
    for (int y = 0; y < bmp.Height(); ++y) {
        raw += '\0';
        const auto* row = static_cast<const Byte*>(bmp.ScanLine(y));
        for (int x = 0; x < bmp.Width(); ++x)
            raw += String{char(row[4 * x + 2]), char(row[4 * x + 1]), char(row[4 * x]), char(row[4 * x + 3])};
    }
    const String header = BigEndian(static_cast<Cardinal>(bmp.Width())) + BigEndian(static_cast<Cardinal>(bmp.Height())) +
                          String{8, 6, 0, 0, 0};
    return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) + PngChunk("IDAT", ZlibBytes(raw)) + PngChunk("IEND", "");
}

SkinEntries DemoSkin()
{
    // A three-state button: each state a gradient frame with key-colour
    // corners, painted through the engine's own routines.
    std::unique_ptr<TBitmap> button(CreateBitmap32(96, 24));
    const char* states[3] = {"15790320;11579568;100;0;0", "16777215;14211288;100;0;0", "11579568;8421504;100;0;0"};
    for (int i = 0; i < 3; ++i) {
        TsGradArray steps;
        ParseGradientData(states[i], steps);
        PaintGradient(button.get(), TRect{32 * i, 0, 32 * i + 32, 24}, steps);
        for (const int x : {32 * i, 32 * i + 31})
            for (const int y : {0, 23})
                static_cast<Cardinal*>(button->ScanLine(y))[x] = KeyPixel;
    }
    std::unique_ptr<TBitmap> glyph(CreateBitmap32(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            const Cardinal alpha = d < 36 ? 255 : d < 64 ? 128 : 0;
            static_cast<Cardinal*>(glyph->ScanLine(y))[x] = alpha << 24 | 0x3070C0;
        }
    TMemoryStream bmp;
    button->SaveToStream(&bmp);
    const String options = "[GLOBALINFO]\r\nVERSION=7\r\nAUTHOR=XMLTsavmiron\r\n"
                           "[BUTTON]\r\nSTATES=3\r\nBORDERSMASK=button.bmp\r\n"
                           "GRADIENTDATA=15790320;11579568;100;0;0\r\nGRADIENTPERCENT=100\r\n"
                           "GLYPHMASK=!glyph.png\r\n";
    return {{"Options.dat", options},
            {"button.bmp", String(static_cast<const char*>(bmp.Memory()), static_cast<std::size_t>(bmp.Size()))},
            {"glyph.png", PngBytes(*glyph)}};
}

void MakeFolderSkin(const String& folder, const SkinEntries& entries)
{
    ForceDirectories(folder);
    for (const auto& [name, bytes] : entries)
        WriteFileBytes(folder + "\\" + name, bytes);
}
