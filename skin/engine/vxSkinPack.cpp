#include "vxSkinPack.h"

#include <cstring>
#include <memory>

#include "classlib/core/ByteOrder.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "vxZLibEx.h"

namespace {

// Every message of a pack reaches the user in the manager's box, in Russian
// like the rest of the skin's messages.
const char* const SNotAPack = "Загруженные данные не являются упакованным файлом скина";
const char* const SDamagedPack = "Файл упакованного скина повреждён";
// Deflate cannot expand data more than about 1032 times.
constexpr Int64 kMaxRatio = 1040;
// Memory bounds of a pack. A small pack may claim entries that inflate a
// thousand times larger, so what it asks for is checked before it is read:
// the options text is at most MaxSkinOptionsBytes (vxSkinPack.h) and is
// read whole; an image is at most 64 MiB (a 4096 x 4096 32-bit bitmap), and
// only one inflated copy of it is made while the loader reads it; all
// entries together unpack to at most 256 MiB.
constexpr Int64 kMaxOptionsBytes = MaxSkinOptionsBytes;
constexpr Int64 kMaxImageBytes = Int64(64) << 20;
constexpr Int64 kMaxPackBytes = Int64(256) << 20;
// The largest pack file read: its entries at their bound, stored with
// deflate's small overhead for data it cannot shrink, and their names and
// sizes. A larger file is refused by its size before it is read.
constexpr Int64 kMaxPackFileBytes = kMaxPackBytes + kMaxOptionsBytes + (kMaxPackBytes >> 4);

Integer ReadInt(TStream* source)
{
    Byte b[4];
    source->ReadBuffer(b, 4);
    return static_cast<Integer>(GetLE32(b));
}

// Inflates the zlib stream at the source's position, which must give
// exactly size bytes and end there; the bytes go to out as they arrive
// (none kept when out is none). The source is left just after the stream.
void Inflate(TStream* source, Integer size, TMemoryStream* out, const String& name)
{
    TZDecompressionStream z(source);
    Byte chunk[65536];
    Int64 total = 0;
    for (;;) {
        const Int64 got = z.Read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        total += got;
        // The stored size must be the whole entry: more data, or a stream
        // that does not end there, means the pack is damaged.
        if (total > size)
            throw Exception(Format("%s: запись \"%s\" длиннее, чем указано в файле", SDamagedPack, name));
        if (out)
            out->WriteBuffer(chunk, got);
    }
    // The class library's read error would name neither the pack nor the
    // entry: the user is told which one ends short.
    if (total < size || !z.StreamEnded())
        throw Exception(Format("%s: запись \"%s\" обрывается", SDamagedPack, name));
    if (out)
        out->SetPosition(0);
}

void ReadEntries(TvxSkinConvertor& c)
{
    TStream* source = c.Source;
    const Int64 size = source->Size();
    // Said in the pack's own words rather than by the stream's read error.
    const auto cutShort = [] { return Exception(Format("%s: файл обрывается", SDamagedPack)); };
    const auto readInt = [&] {
        if (size - source->Position() < 4)
            throw cutShort();
        return ReadInt(source);
    };
    const Integer count = readInt();
    // Every entry takes at least 4 + 4 bytes and a zlib stream of 8.
    if (count < 0 || Int64(count) * 16 > size - source->Position())
        throw Exception(SDamagedPack);
    c.ItemCount = count - 1;
    Int64 unpackedTotal = 0;
    for (Integer i = 0; i < count; ++i) {
        const Integer nameLength = readInt();
        if (nameLength < 0 || nameLength > size - source->Position())
            throw Exception(SDamagedPack);
        String name(static_cast<std::size_t>(nameLength), '\0');
        if (nameLength > 0)
            source->ReadBuffer(name.data(), nameLength);
        const Integer unpacked = readInt();
        if (unpacked < 0 || unpacked > (size - source->Position()) * kMaxRatio + 64)
            throw Exception(SDamagedPack);
        const bool options = AnsiUpperCase(name) == AnsiUpperCase("Options.dat");
        if (unpacked > (options ? kMaxOptionsBytes : kMaxImageBytes))
            throw Exception(Format("%s: запись \"%s\" распаковывается в %d МБ, больше допустимых %d МБ", SDamagedPack,
                                   name, Int64(unpacked) >> 20, (options ? kMaxOptionsBytes : kMaxImageBytes) >> 20));
        unpackedTotal += unpacked;
        if (unpackedTotal > kMaxPackBytes)
            throw Exception(Format("%s: записи распаковываются больше чем в %d МБ", SDamagedPack, kMaxPackBytes >> 20));
        const Int64 start = source->Position();
        try {
            if (options) {
                auto options = std::make_unique<TMemoryStream>();
                Inflate(source, unpacked, options.get(), name);
                delete c.Options; // with two, the last one holds
                c.Options = options.release();
                continue;
            }
            Inflate(source, unpacked, nullptr, name);
        } catch (const EZLibError&) {
            // The user sees this in the manager's box: zlib's own text is
            // English and names no entry, so the entry is named instead.
            throw Exception(Format("%s: сжатые данные записи \"%s\" испорчены", SDamagedPack, name));
        }
        TvxImageItem item{name, UpperCase(ExtractFileExt(name)) == ".BMP", nullptr, String(), unpacked};
        item.Packed.resize(static_cast<std::size_t>(source->Position() - start));
        source->SetPosition(start);
        source->ReadBuffer(item.Packed.data(), static_cast<Int64>(item.Packed.size()));
        c.Items.push_back(std::move(item));
    }
    // A count smaller than the entries leaves data behind.
    if (source->Position() != size)
        throw Exception(SDamagedPack);
}

} // namespace

TvxSkinConvertor::~TvxSkinConvertor() { Clear(); }

void TvxSkinConvertor::Clear()
{
    for (TvxImageItem& item : Items)
        delete item.Stream;
    Items.clear();
    delete Options;
    Options = nullptr;
    ownedSource_.reset();
    Source = nullptr;
}

void TvxSkinConvertor::TakeSource(TStream* source)
{
    ownedSource_.reset(source);
    Source = source;
}

TMemoryStream* TvxSkinConvertor::Data(TvxImageItem& item)
{
    if (!item.Stream) {
        TMemoryStream packed;
        packed.WriteBuffer(item.Packed.data(), static_cast<Int64>(item.Packed.size()));
        packed.SetPosition(0);
        auto data = std::make_unique<TMemoryStream>();
        Inflate(&packed, item.Size, data.get(), item.Name);
        item.Stream = data.release();
        String().swap(item.Packed);
    }
    item.Stream->SetPosition(0);
    return item.Stream;
}

std::unique_ptr<TMemoryStream> TvxSkinConvertor::TakeData(TvxImageItem& item)
{
    auto data = std::make_unique<TMemoryStream>();
    if (item.Stream) {
        data->CopyFrom(item.Stream, 0);
    } else {
        TMemoryStream packed;
        packed.WriteBuffer(item.Packed.data(), static_cast<Int64>(item.Packed.size()));
        packed.SetPosition(0);
        Inflate(&packed, item.Size, data.get(), item.Name);
    }
    data->SetPosition(0);
    return data;
}

void ReadSkinPack(TvxSkinConvertor*& convertor)
{
    TStream* source = convertor->Source;
    // Loaded whole or not at all.
    TScopeExit drop([&] {
        delete convertor;
        convertor = nullptr;
    });
    source->SetPosition(0);
    char magic[4] = {};
    if (source->Read(magic, 4) != 4 || std::memcmp(magic, "Vxpk", 4) != 0)
        throw Exception(SNotAPack);
    ReadEntries(*convertor);
    drop.Dismiss();
}

void LoadSkinPack(const String& fileName, TvxSkinConvertor*& convertor, bool freeSource)
{
    if (!FileExists(fileName))
        return;
    if (convertor)
        convertor->Clear();
    else
        convertor = new TvxSkinConvertor;
    const Int64 fileSize = FileSizeByName(fileName);
    if (fileSize > kMaxPackFileBytes)
        throw Exception(Format("Файл упакованного скина \"%s\" больше %d МБ: такой скин не загружается", fileName,
                               static_cast<int>(kMaxPackFileBytes >> 20)));
    auto* source = new TMemoryStream;
    convertor->TakeSource(source);
    source->LoadFromFile(fileName);
    ReadSkinPack(convertor);
    if (freeSource)
        convertor->TakeSource(nullptr);
}
