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

const char* const SNotAPack = "Loaded data is not a packed Vendroskin file";
const char* const SDamagedPack = "Файл упакованного скина повреждён";
// Deflate cannot expand data more than about 1032 times.
constexpr Int64 kMaxRatio = 1040;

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
    if (total < size || !z.StreamEnded())
        throw Exception(Format("%s: запись \"%s\" обрывается", SDamagedPack, name));
    if (out)
        out->SetPosition(0);
}

void ReadEntries(TvxSkinConvertor& c)
{
    TStream* source = c.Source;
    const Int64 size = source->Size();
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
        const Int64 start = source->Position();
        try {
            if (AnsiUpperCase(name) == AnsiUpperCase("Options.dat")) {
                auto options = std::make_unique<TMemoryStream>();
                Inflate(source, unpacked, options.get(), name);
                delete c.Options; // with two, the last one holds
                c.Options = options.release();
                continue;
            }
            Inflate(source, unpacked, nullptr, name);
        } catch (const EZLibError&) {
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
    auto* source = new TMemoryStream;
    convertor->TakeSource(source);
    source->LoadFromFile(fileName);
    ReadSkinPack(convertor);
    if (freeSource)
        convertor->TakeSource(nullptr);
}
