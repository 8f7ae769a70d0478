#include "vxSkinPack.h"

#include <cstring>
#include <memory>

#include "classlib/core/ByteOrder.h"
#include "classlib/core/Files.h"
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

std::unique_ptr<TMemoryStream> Unpack(TStream* source, Integer size)
{
    auto out = std::make_unique<TMemoryStream>();
    TZDecompressionStream z(source);
    out->SetSize(size);
    if (size > 0)
        z.ReadBuffer(out->Memory(), size);
    // The stored size must be the whole entry: one byte more, or a
    // stream that does not end there, means the pack is damaged.
    Byte extra;
    if (z.Read(&extra, 1) != 0 || !z.StreamEnded())
        throw Exception(SDamagedPack);
    out->SetPosition(0);
    return out;
}

void ReadEntries(TvxSkinConvertor& c)
{
    TStream* source = c.Source;
    const Int64 size = source->Size();
    const Integer count = ReadInt(source);
    // Every entry takes at least 4 + 4 bytes and a zlib stream of 8.
    if (count < 0 || Int64(count) * 16 > size - source->Position())
        throw Exception(SDamagedPack);
    c.ItemCount = count - 1;
    for (Integer i = 0; i < count; ++i) {
        const Integer nameLength = ReadInt(source);
        if (nameLength < 0 || nameLength > size - source->Position())
            throw Exception(SDamagedPack);
        String name(static_cast<std::size_t>(nameLength), '\0');
        if (nameLength > 0)
            source->ReadBuffer(name.data(), nameLength);
        const Integer unpacked = ReadInt(source);
        if (unpacked < 0 || unpacked > (size - source->Position()) * kMaxRatio + 64)
            throw Exception(SDamagedPack);
        std::unique_ptr<TMemoryStream> data = Unpack(source, unpacked);
        if (AnsiUpperCase(name) == AnsiUpperCase("Options.dat")) {
            delete c.Options; // with two, the last one holds
            c.Options = data.release();
        } else {
            c.Items.push_back(TvxImageItem{name, UpperCase(ExtractFileExt(name)) == ".BMP", data.get()});
            data.release(); // the convertor owns it now
        }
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
