/*
 * Turns a PNG stream into a bitmap in two passes: ScanHeader first reads the sizes and colour
 * layout into info_, then the stream is rewound and ReadChunks walks the chunks again. At image
 * data, DecodeImageData pulls one row at a time through the zlib decoder, undoes its filter and
 * lets the colour manager write it into the scan line. The current chunk's header, its data buffer
 * and the pointer into that buffer are shared members, so the order of header and data reads
 * matters. Palette, gamma, background and transparency take effect only when their chunks come
 * before the image data.
 */
#include "vxPNG.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classlib/core/Scoped.h"
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Picture.h"

namespace {

const char* const SInvalidDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
const char* const SInvalidSamples = "Sample count per pixel does not correspond to the given color scheme.";
const char* const SIndexedMix = "Conversion between indexed and non-indexed pixel formats is not supported.";
const char* const SNoConverter = "Color conversion failed. Could not find a proper method.";
const char* const SInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
const char* const SNotSupported = "Cannot load image. %s not supported for %s files.";
const char* const SInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
const char* const SCrcError = "Cannot load image. CRC error found in %s file.";
const char* const SCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
const char* const SInvalidColorFormat = "Invalid color format in %s file.";
const char* const SExtraData = "Cannot load image. Extra compressed data found in %s file.";
const char* const SCompression = "Cannot load image. Compression error found in %s file.";
// Every refusal says after its text where the damaged chunk starts, as the
// other readers of damaged files here do: a user can tell a damaged file
// from a foreign one, and the offset finds the damage.
const char* const SAtOffset = "%s (смещение %d)";
const char* const SLZ77Error = "LZ77 decompression error.";

const Byte kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Larger pictures are refused rather than allocated from a corrupt header.
constexpr Int64 kMaxPixels = Int64(1) << 28;

// Decides both the cfAlpha flags, from which the converters take their step sizes, and HasAlpha of
// the scanned header.
bool IsAlphaLayout(TSampleLayout l) { return l == slGreyAlpha || l == slRGBA || l == slBGRA; }

} // namespace

// ---------------------------------------------------------------- colours

TColorManager::TColorManager() { BuildGammaTable(1.0f, 2.2f); }

void TColorManager::SetInputDepth(Byte value)
{
    // Only the range is checked here. Whether the input and output depths can be converted into
    // each other is decided later, in SelectConverter.
    if (value == 0 || value > 16)
        throw EColorConversionError(SInvalidDepth);
    // The comparison needs the old value, so it must come before the assignment; the same holds in
    // the other setters.
    Changed(value != inputDepth_);
    inputDepth_ = value;
}

void TColorManager::SetOutputDepth(Byte value)
{
    if (value == 0 || value > 16)
        throw EColorConversionError(SInvalidDepth);
    Changed(value != outputDepth_);
    outputDepth_ = value;
}

void TColorManager::SetInputSamples(Byte value)
{
    if (value == 0 || value > 4)
        throw EColorConversionError(SInvalidSamples);
    Changed(value != inputSamples_);
    inputSamples_ = value;
}

void TColorManager::SetOutputSamples(Byte value)
{
    if (value == 0 || value > 4)
        throw EColorConversionError(SInvalidSamples);
    Changed(value != outputSamples_);
    outputSamples_ = value;
}

void TColorManager::SetInputLayout(TSampleLayout value)
{
    Changed(value != inputLayout_);
    inputLayout_ = value;
}

void TColorManager::SetOutputLayout(TSampleLayout value)
{
    Changed(value != outputLayout_);
    outputLayout_ = value;
}

// Picks the bitmap format by samples and depth alone, not by layout. A combination with no fitting
// format gives pfCustom.
TPixelFormat TColorManager::PixelFormatFor(bool outputSide) const
{
    const int depth = outputSide ? outputDepth_ : inputDepth_;
    const int samples = outputSide ? outputSamples_ : inputSamples_;
    switch (samples) {
    case 1:
        // There is no 2-bit bitmap format here, so depths 2 to 4 share pf4bit. Depths 5 to 7 give
        // pfCustom, and 9 to 16 count as 8 because samples are reduced to bytes.
        return depth == 1 ? pf1bit : depth >= 2 && depth <= 4 ? pf4bit : depth >= 8 && depth <= 16 ? pf8bit : pfCustom;
    case 3:
        return depth >= 1 && depth <= 5 ? pf15bit : pf24bit;
    case 4:
        return depth >= 8 ? pf32bit : pfCustom;
    default:
        return pfCustom;
    }
}

// Chooses the row converter from the layouts and depths. When nothing fits, converter_ stays null
// and ConvertLine raises, so an impossible combination shows only when a row is converted.
void TColorManager::SelectConverter()
{
    converter_ = nullptr;
    const bool inIndexed = inputLayout_ == slIndexed || inputLayout_ == slGrey || inputLayout_ == slGreyAlpha;
    // Grey with alpha counts as indexed on the input side only. It can be read into a grey target,
    // but it is not a target of that family itself.
    const bool outIndexed = outputLayout_ == slIndexed || outputLayout_ == slGrey;
    if (inIndexed != outIndexed)
        throw EColorConversionError(SIndexedMix);
    // The flags follow the layouts each time, so a cfAlpha left from an earlier picture cannot
    // give the converters a wrong step.
    InputFlags = IsAlphaLayout(inputLayout_) ? (InputFlags | cfAlpha) : (InputFlags & ~cfAlpha);
    OutputFlags = IsAlphaLayout(outputLayout_) ? (OutputFlags | cfAlpha) : (OutputFlags & ~cfAlpha);
    const bool in16 = inputDepth_ == 16, out16 = outputDepth_ == 16;
    switch (inputLayout_) {
    case slIndexed:
        if (!in16 && !out16)
            converter_ = &TColorManager::ConvertPacked;
        break;
    case slGrey:
        // A 16-bit side needs the byte-wise converter, since ConvertPacked takes each sample from
        // a single byte. Grey 16 to 8 goes this way, grey 2 to 4 goes through ConvertPacked.
        if ((in16 || out16) && inputDepth_ >= 8 && outputDepth_ >= 8)
            converter_ = &TColorManager::ConvertGrey;
        else if (!in16 && !out16)
            converter_ = &TColorManager::ConvertPacked;
        break;
    case slGreyAlpha:
        if ((inputDepth_ == 8 || in16) && (outputDepth_ == 8 || out16))
            converter_ = &TColorManager::ConvertGrey;
        break;
    case slRGB:
    case slRGBA:
        if ((outputLayout_ == slBGR || outputLayout_ == slBGRA) && (inputDepth_ == 8 || in16) && outputDepth_ == 8)
            converter_ = &TColorManager::ConvertRGB;
        break;
    default:
        break;
    }
    // Reached only when no exception was raised: after a refused mix of layouts the next
    // ConvertLine tries the selection again.
    changed_ = false;
}

// Converts one row of count target pixels. Bit 0x80 of the mask stands for pixels 0, 8, 16 and so
// on, 0x01 for 7, 15, 23. Source samples lie close together and are consumed only for pixels whose
// bit is set, which spreads the rows of an interlace pass over their columns.
void TColorManager::ConvertLine(const void* source, void* target, int count, Byte placementMask)
{
    // Selecting here rather than in the setters lets a caller change the settings one by one,
    // through combinations that would not be valid on their own.
    if (changed_)
        SelectConverter();
    if (!converter_)
        throw EColorConversionError(SNoConverter);
    (this->*converter_)(static_cast<const Byte*>(source), static_cast<Byte*>(target), count, placementMask);
}

// Brings one sample to 8 bits first and corrects gamma afterwards, because the table has 256
// entries. With sixteen set, two bytes are read at p.
Byte TColorManager::Sample(const Byte* p, bool sixteen, bool gamma) const
{
    Byte v;
    if (sixteen)
        v = ScaleSample16((InputFlags & cfBigEndian) ? GetBE16(p) : GetLE16(p));
    else
        v = *p;
    return gamma ? gamma_[v] : v;
}

// Handles samples of up to 8 bits that may share bytes, the leftmost pixel in the highest bits.
// Values are stretched to the target's range: from 2 to 4 bits, sample 2 becomes 2 * 15 / 3 = 10.
// MakePalette spreads its entries to match.
void TColorManager::ConvertPacked(const Byte* source, Byte* target, int count, Byte mask)
{
    const int inDepth = inputDepth_, outDepth = outputDepth_;
    // With equal depths and no gaps the row is already in its final form. The length rounds up to
    // whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. Any other mask has to go pixel by
    // pixel.
    if (inDepth == outDepth && mask == 0xFF) {
        std::memcpy(target, source, (static_cast<std::size_t>(count) * inDepth + 7) / 8);
        return;
    }
    const int inMax = (1 << inDepth) - 1, outMax = (1 << outDepth) - 1;
    const int perTarget = 8 / outDepth;
    int sourceBit = 0; // bits of the source consumed so far
    for (int i = 0; i < count; ++i) {
        if (mask & (0x80 >> (i % 8))) {
            const Byte byte = source[sourceBit / 8];
            // With 2-bit samples and 2 bits already consumed, the shift is 8 - 2 - 2 = 4, which
            // selects the second pair from the left. This holds as long as no sample crosses a
            // byte boundary.
            const int shift = 8 - inDepth - sourceBit % 8;
            const int sample = (byte >> shift) & inMax;
            sourceBit += inDepth;
            const int value = sample * outMax / inMax;
            const int place = 8 - outDepth * (i % perTarget + 1);
            Byte& out = target[i / perTarget];
            // Clears and sets only this pixel's bits, since its neighbours in the same byte may
            // have been written by an earlier interlace pass.
            out = static_cast<Byte>((out & ~(outMax << place)) | (value << place));
        }
    }
}

void TColorManager::ConvertGrey(const Byte* source, Byte* target, int count, Byte mask)
{
    const bool sixteen = inputDepth_ == 16;
    // Alpha is stepped over, not converted: 16-bit grey with alpha advances 4 bytes and only the
    // first two are used.
    const int step = (sixteen ? 2 : 1) * ((InputFlags & cfAlpha) ? 2 : 1);
    for (int i = 0; i < count; ++i)
        if (mask & (0x80 >> (i % 8))) {
            // No gamma here: a grey target holds palette indices, and MakeGreyPalette corrects the
            // levels behind them. Correcting both would apply it twice.
            target[i] = Sample(source, sixteen, false);
            source += step;
        }
}

void TColorManager::ConvertRGB(const Byte* source, Byte* target, int count, Byte mask)
{
    const bool sixteen = inputDepth_ == 16;
    const int size = sixteen ? 2 : 1;
    const bool inAlpha = (InputFlags & cfAlpha) != 0, outAlpha = (OutputFlags & cfAlpha) != 0;
    const bool gamma = (OutputFlags & cfGamma) != 0;
    const int sourceStep = size * (inAlpha ? 4 : 3), targetStep = outAlpha ? 4 : 3;
    // The target advances for each pixel, skipped ones too, while the source advances only after a
    // converted one.
    for (int i = 0; i < count; ++i, target += targetStep) {
        if (!(mask & (0x80 >> (i % 8))))
            continue;
        // The source has red first, the bitmap blue first, so the order is reversed while copying.
        target[2] = Sample(source, sixteen, gamma);
        target[1] = Sample(source + size, sixteen, gamma);
        target[0] = Sample(source + 2 * size, sixteen, gamma);
        // Alpha is coverage, not brightness, so it never goes through the gamma table.
        if (inAlpha && outAlpha)
            target[3] = Sample(source + 3 * size, sixteen, false);
        source += sourceStep;
    }
}

// Builds a Windows palette from three-byte entries; the caller owns the handle. Colours are
// gamma-corrected now, so the gamma table must be ready before the call. Counts outside 0 to 256
// are clamped, and entries not given stay black.
HPALETTE TColorManager::MakePalette(const Byte* triples, int colourCount, bool blueFirst)
{
    // Laid out like LOGPALETTE, which declares just one entry, but with room for 256, so that it
    // can be passed to CreatePalette by a cast.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } palette{};
    palette.version = 0x300;
    const int count = std::clamp(colourCount, 0, 256);
    const bool gamma = (OutputFlags & cfGamma) != 0;
    for (int i = 0; i < count; ++i) {
        const Byte* t = triples + 3 * i;
        const Byte r = blueFirst ? t[2] : t[0], g = t[1], b = blueFirst ? t[0] : t[2];
        palette.entries[i] = PALETTEENTRY{gamma ? gamma_[r] : r, gamma ? gamma_[g] : g, gamma ? gamma_[b] : b, 0};
    }
    palette.count = static_cast<WORD>(count);
    if (outputDepth_ <= 8 && inputDepth_ <= 8 && inputDepth_ != outputDepth_) {
        // Match the packed converter's scaling of the indices.
        const int m = (1 << inputDepth_) - 1, n = (1 << outputDepth_) - 1;
        // Entry j takes the colour of j * m / n: from 2 to 4 bits, entry 10 takes 10 * 3 / 15 = 2,
        // the sample the converter turned into 10. When growing, the source index is never above
        // j, so the loop runs downwards to read entries before they are overwritten; when
        // shrinking it runs upwards for the same reason.
        if (n > m)
            for (int j = n; j >= 0; --j)
                palette.entries[j] = palette.entries[j * m / n];
        else
            for (int j = 0; j <= n; ++j)
                palette.entries[j] = palette.entries[j * m / n];
        palette.count = static_cast<WORD>(n + 1);
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
}

// Makes an even ramp from black to white for the output depth, or from white to black when
// reversed. The caller owns the handle.
HPALETTE TColorManager::MakeGreyPalette(bool reversed)
{
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } palette{};
    palette.version = 0x300;
    const int count = 1 << std::min(outputDepth_ * outputSamples_, 8);
    const int top = (count - 1) & 0xFF;
    // The step spreads the levels over the full range: 4 bits give top 15 and step 17, so 0, 17,
    // 34 up to 255, and 1 bit gives only 0 and 255.
    const int step = top > 0 ? 255 / top : 255;
    const bool gamma = (OutputFlags & cfGamma) != 0;
    for (int i = 0; i < count; ++i) {
        const int index = std::min(i * step, 255);
        const Byte level = gamma ? gamma_[index] : static_cast<Byte>(index);
        palette.entries[reversed ? top - i : i] = PALETTEENTRY{level, level, level, 0};
    }
    palette.count = static_cast<WORD>(count);
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
}

// A gamma that is zero or negative falls back to its default, which also keeps the division below
// valid. With 1.0 and 2.2 the exponent is about 0.4545 and level 128 becomes 186; with a file
// gamma of 0.45455 the product is close to 1 and the table hardly changes anything.
void TColorManager::BuildGammaTable(float fileGamma, float displayGamma)
{
    fileGamma_ = fileGamma > 0 ? fileGamma : 1.0f;
    displayGamma_ = displayGamma > 0 ? displayGamma : 2.2f;
    const double exponent = 1.0 / (static_cast<double>(fileGamma_) * displayGamma_);
    for (int i = 0; i < 256; ++i)
        gamma_[i] = static_cast<Byte>(std::clamp(std::nearbyint(std::pow(i / 255.0, exponent) * 255), 0.0, 255.0));
}

// ---------------------------------------------------------------- inflate

class TPNGGraphic::TLZ77Decoder {
public:
    TLZ77Decoder()
    {
        std::memset(&stream_, 0, sizeof stream_);
        if (inflateInit(&stream_) < 0)
            throw EGraphicCompression(SLZ77Error);
    }
    // Frees zlib's state when loading ended without Finish, for example because an exception was
    // raised.
    ~TLZ77Decoder()
    {
        if (!finished_)
            inflateEnd(&stream_);
    }
    // Ends the stream; a stream zlib finds inconsistent raises.
    void Finish()
    {
        // Set before inflateEnd so that the destructor does not end the stream a second time when
        // the error below is raised.
        finished_ = true;
        if (inflateEnd(&stream_) < 0)
            throw EGraphicCompression(SLZ77Error);
    }
    // Partial flush, no reset between calls; stops for good after the
    // stream's end or an error.
    int InflateStep(const Byte*& source, Byte*& target, Cardinal sourceBytes, Cardinal targetBytes)
    {
        stream_.next_in = const_cast<Byte*>(source);
        stream_.avail_in = sourceBytes;
        // Once the stream has ended or failed, source and target stay where they were and the same
        // result is returned again. InflateRow then still sees unread input, which is how it
        // notices data after the end.
        if (last_ == Z_OK) {
            stream_.next_out = target;
            stream_.avail_out = targetBytes;
            last_ = inflate(&stream_, Z_PARTIAL_FLUSH);
            source = stream_.next_in;
            target = stream_.next_out;
        }
        return last_;
    }
    Cardinal AvailableInput() const { return stream_.avail_in; }
    Cardinal AvailableOutput() const { return stream_.avail_out; }

private:
    z_stream stream_;
    int last_ = Z_OK;
    bool finished_ = false;
};

// ---------------------------------------------------------------- reader

TPNGGraphic::TPNGGraphic() : colorManager_(new TColorManager) {}

TPNGGraphic::~TPNGGraphic()
{
    delete colorManager_;
    if (palette_)
        DeleteObject(palette_);
}

// Only another PNG brings header information along. With nil or any other source info_ stays as it
// is; when loading, ScanHeader resets it.
void TPNGGraphic::Assign(TPersistent* source)
{
    if (auto* png = dynamic_cast<TPNGGraphic*>(source))
        info_ = png->info_;
    TBitmap::Assign(source);
}

// A negative chunkAt means the current chunk. While rows are inflated the next header has already
// been read, so InflateRow passes the position of the chunk its data came from instead.
void TPNGGraphic::Fail(const char* format, Int64 chunkAt)
{
    throw EInvalidGraphic(Format(SAtOffset, Format(format, "PNG"), chunkAt < 0 ? chunkAt_ : chunkAt));
}

bool TPNGGraphic::ChunkIs(const char* name) const
{
    // Masking with 0xDF drops the bit that tells upper from lower case, so names compare without
    // regard to case: 0x69 (i) and 0x49 (I) both give 0x49.
    for (int i = 0; i < 4; ++i)
        if ((static_cast<Byte>(chunkType_[i]) & 0xDF) != (static_cast<Byte>(name[i]) & 0xDF))
            return false;
    return true;
}

// Leaves the stream at the chunk's data. Exactly one ReadChunkData or SkipChunk must follow before
// the next header is read, or data bytes would be taken for a header.
void TPNGGraphic::ReadChunkHeader()
{
    // Taken before the eight bytes are read and relative to the start of the picture, so the
    // offset in messages is right for a PNG inside a larger stream too.
    chunkAt_ = stream_->Position() - start_;
    Byte header[8];
    stream_->ReadBuffer(header, 8);
    chunkLength_ = GetBE32(header);
    std::memcpy(chunkType_, header + 4, 4);
    // The chunk CRC (ChunkCrc, the standard's reflected polynomial
    // 0xEDB88320 over type and data) is zlib's crc32.
    crc_ = static_cast<Cardinal>(crc32(0, header + 4, 4));
    // A length past the end of the data is a damaged file, not an allocation.
    if (chunkLength_ > 0x7FFFFFFF || Int64(chunkLength_) + 4 > stream_->Size() - stream_->Position())
        Fail(SInvalidImage);
}

// Replaces the shared buffer, so pointers into the previous chunk's data are invalid afterwards.
// An empty chunk still has a CRC, which then covers the type alone.
void TPNGGraphic::ReadChunkData()
{
    chunk_.resize(chunkLength_);
    if (chunkLength_)
        stream_->ReadBuffer(chunk_.data(), chunkLength_);
    Byte stored[4];
    stream_->ReadBuffer(stored, 4);
    if (chunkLength_)
        crc_ = static_cast<Cardinal>(crc32(crc_, chunk_.data(), chunkLength_));
    if (crc_ != GetBE32(stored))
        Fail(SCrcError);
}

// Passes over the data and the 4 CRC bytes, without checking the CRC.
void TPNGGraphic::SkipChunk() { stream_->Seek(Int64(chunkLength_) + 4, soCurrent); }

// First pass over the file: fills info_ from IHDR, then looks through the chunks for a gamma
// value, stopping at the first one or at IEND. It leaves the stream wherever it stopped, and the
// caller rewinds.
void TPNGGraphic::ScanHeader()
{
    info_ = ImageInfo{};
    chunkAt_ = 0;
    Byte signature[8];
    stream_->ReadBuffer(signature, 8);
    if (std::memcmp(signature, kSignature, 8) != 0)
        Fail(SInvalidImage);
    ReadChunkHeader();
    // The fields are read up to byte 12, so fewer than 13 bytes cannot be a header.
    if (!ChunkIs("IHDR") || chunkLength_ < 13)
        Fail(SInvalidImage);
    info_.Flags |= 1;
    ReadChunkData();
    const Byte* h = chunk_.data();
    const Cardinal width = GetBE32(h), height = GetBE32(h + 4);
    // Limiting both sides to 31 bits first keeps their product within Int64. The pixel limit
    // itself is allowed: 16384 x 16384 is exactly 2^28 and passes.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        Int64(width) * Int64(height) > kMaxPixels)
        Fail(SInvalidImage);
    info_.Width = static_cast<Integer>(width);
    info_.Height = static_cast<Integer>(height);
    info_.BitsPerSample = h[8];
    info_.ColorType = h[9];
    // Method 0 is stored as 2 and any other as 0; ReadChunks refuses whatever is not 2.
    info_.Compression = h[10] == 0 ? 2 : 0;
    info_.FilterMethod = h[11];
    info_.Interlaced = h[12] != 0;
    switch (h[9]) {
    case 0: info_.Layout = slGrey, info_.SamplesPerPixel = 1; break;
    case 2: info_.Layout = slRGB, info_.SamplesPerPixel = 3; break;
    case 3: info_.Layout = slIndexed, info_.SamplesPerPixel = 1; break;
    case 4: info_.Layout = slGreyAlpha, info_.SamplesPerPixel = 2; break;
    case 6: info_.Layout = slRGBA, info_.SamplesPerPixel = 4; break;
    // An unknown colour type is not refused here but in SetupLayouts, when the image data is
    // reached.
    default: info_.Layout = slUnknown, info_.SamplesPerPixel = 1; break;
    }
    info_.BitsPerPixel = static_cast<Byte>(info_.SamplesPerPixel * info_.BitsPerSample);
    info_.HasAlpha = IsAlphaLayout(info_.Layout);
    for (;;) {
        ReadChunkHeader();
        if (ChunkIs("IEND"))
            return;
        if (ChunkIs("gAMA") && chunkLength_ >= 4) {
            ReadChunkData();
            // The chunk holds the gamma times 100000, so 45455 means 0.45455.
            info_.FileGamma = static_cast<float>(GetBE32(chunk_.data()) / 100000.0);
            return;
        }
        SkipChunk();
    }
}

// Sets the colour manager and the bitmap's format for a colour type and depth, and raises for
// pairs PNG does not allow. Returns the distance in bytes between a byte and its left neighbour
// for the row filters: at least 1 even when pixels share a byte, and 6 for 16-bit RGB.
int TPNGGraphic::SetupLayouts(Byte colourType, Byte bitDepth)
{
    TColorManager& cm = *colorManager_;
    const auto set = [&](TSampleLayout in, Byte inSamples, TSampleLayout out, Byte outSamples, Byte outDepth) {
        cm.SetInputLayout(in);
        cm.SetInputSamples(inSamples);
        cm.SetInputDepth(bitDepth);
        cm.SetOutputLayout(out);
        cm.SetOutputSamples(outSamples);
        cm.SetOutputDepth(outDepth);
    };
    const bool packedDepth = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    const bool wideDepth = bitDepth == 8 || bitDepth == 16;
    int bytesPerPixel = 0;
    const auto greyPalette = [&] {
        if (palette_)
            DeleteObject(palette_);
        palette_ = cm.MakeGreyPalette(false);
    };
    // Depth 2 widens to 4 for lack of a 2-bit bitmap format, and 16 is reduced to 8; the other
    // depths stay as they are.
    if (colourType == 0 && (packedDepth || bitDepth == 16)) {
        set(slGrey, 1, slGrey, 1, bitDepth == 2 ? 4 : bitDepth == 16 ? 8 : bitDepth);
        SetPixelFormat(cm.PixelFormatFor(true));
        greyPalette();
        bytesPerPixel = (bitDepth + 7) / 8;
    } else if (colourType == 2 && wideDepth) {
        set(slRGB, 3, slBGR, 3, 8);
        SetPixelFormat(pf24bit);
        bytesPerPixel = bitDepth * 3 / 8;
    } else if (colourType == 3 && packedDepth) {
        set(slIndexed, 1, slIndexed, 1, bitDepth == 2 ? 4 : bitDepth);
        SetPixelFormat(cm.PixelFormatFor(true));
        // No palette is made here: an indexed image gets its own from PLTE, in ReadChunks.
        bytesPerPixel = 1;
    } else if (colourType == 4 && wideDepth) {
        set(slGreyAlpha, 1, slGrey, 1, 8);
        // The alpha sample is dropped, so such a picture becomes plain 8-bit grey and draws
        // opaque.
        SetPixelFormat(pf8bit);
        greyPalette();
        bytesPerPixel = bitDepth * 2 / 8;
    } else if (colourType == 6 && wideDepth) {
        set(slRGBA, 4, slBGRA, 4, 8);
        SetPixelFormat(pf32bit);
        bytesPerPixel = bitDepth * 4 / 8;
    } else {
        Fail(SInvalidColorFormat);
    }
    layoutsSet_ = true;
    return bytesPerPixel;
}

// Fills exactly count bytes, moving on to the next IDAT chunk when one runs out, since a row may
// be split between chunks at any byte. Input not used stays in imageData_ for the next row.
void TPNGGraphic::InflateRow(Byte* buffer, int count)
{
    Byte* target = buffer;
    Cardinal left = static_cast<Cardinal>(count);
    while (left > 0) {
        if (imageDataLeft_ == 0) {
            // A loop, because an IDAT chunk may be empty. The following header is read at once, so
            // that chunkType_ tells whether more image data comes; it leaves the buffer alone, so
            // the data just read stays valid.
            while (imageDataLeft_ == 0 && ChunkIs("IDAT")) {
                ReadChunkData();
                // Must be kept before the next header is read, which moves chunkAt_ on.
                imageDataAt_ = chunkAt_;
                ReadChunkHeader();
                imageData_ = chunk_.data();
                imageDataLeft_ = static_cast<Cardinal>(chunk_.size());
            }
            // The image data ended before the image did. Refused rather than
            // loaded with the rest of the rows as they happen to be: a file
            // cut short would show as a picture with garbage at its foot.
            if (imageDataLeft_ == 0)
                Fail(SCompression, imageDataAt_);
        }
        const Byte* source = imageData_;
        const int result = decoder_->InflateStep(source, target, imageDataLeft_, left);
        imageDataLeft_ -= static_cast<Cardinal>(source - imageData_);
        imageData_ = source;
        left = decoder_->AvailableOutput();
        if (result == Z_STREAM_END) {
            // The stream may end only where this row is full and the chunk is used up; a row left
            // short is refused here as well.
            if (left > 0 || imageDataLeft_ > 0)
                Fail(SExtraData, imageDataAt_);
            return;
        }
        if (result != Z_OK)
            Fail(SCompression, imageDataAt_);
    }
}

namespace {

// Restores a row in place, adding modulo 256. Left neighbours are read after they were restored,
// so the loops must run forwards, and previous must hold the restored row above, or zeros for the
// first row.
void UnfilterRow(Byte filter, Byte* row, const Byte* previous, int bpp, int rowBytes)
{
    switch (filter) {
    case 1:
        // The first pixel has no left neighbour and is stored unchanged, so the loop starts at
        // bpp.
        for (int i = bpp; i < rowBytes; ++i)
            row[i] = static_cast<Byte>(row[i] + row[i - bpp]);
        break;
    case 2:
        for (int i = 0; i < rowBytes; ++i)
            row[i] = static_cast<Byte>(row[i] + previous[i]);
        break;
    case 3:
        for (int i = 0; i < rowBytes; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            // The sum is formed as int, so 200 and 100 average to 150 instead of wrapping first.
            row[i] = static_cast<Byte>(row[i] + (left + previous[i]) / 2);
        }
        break;
    case 4:
        for (int i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Takes the neighbour closest to a + b - c, preferring left, then above, on a tie.
            // With a = 10, b = 20 and c = 12, p is 18, the distances are 8, 2 and 6, and b is
            // chosen.
            const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            row[i] = static_cast<Byte>(row[i] + predictor);
        }
        break;
    default:
        break; // none, or an unknown filter: the row stays as stored
    }
}

// One interlace pass: where its rows and columns start, how far apart they lie, and the same
// columns as a mask for ConvertLine. Column steps and mask must agree, because the first give the
// number of samples and the second places them.
struct AdamPass {
    int firstRow, firstColumn, rowStep, columnStep;
    Byte mask;
};
// In the fourth pass, columns 2 and 6 of every eight give 0x20 + 0x02 = 0x22. The last pass fills
// whole rows, hence 0xFF.
const AdamPass kPasses[7] = {{0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88}, {0, 2, 4, 4, 0x22},
                             {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55}, {1, 0, 2, 1, 0xFF}};

} // namespace

// Fills the whole bitmap, so it must come after SetSize and before the first row is written.
void TPNGGraphic::ApplyBackground()
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(background_);
    canvas->FillRect(TRect{0, 0, Width(), Height()});
    FreeContext();
}

void TPNGGraphic::MoveProgressDown()
{
    ++progressRect_.Top;
    ++progressRect_.Bottom;
}

// Expects the header of the first IDAT chunk to be read but not its data. Returns with the header
// of the first chunk after the image data already read, which ReadChunks must not read again.
void TPNGGraphic::DecodeImageData()
{
    Progress(this, psStarting, 0, false, progressRect_, "Transfering...");
    // An indexed image was set up when its PLTE chunk came; the other colour types are set up
    // here, after a gAMA chunk before the image data could affect their grey palette.
    if (!layoutsSet_)
        bytesPerPixel_ = SetupLayouts(info_.ColorType, info_.BitsPerSample);
    // An indexed image needs its palette before its pixels.
    if (info_.ColorType == 3 && !paletteSeen_)
        Fail(SInvalidPalette);
    const int depth = info_.BitsPerSample;
    // Samples per pixel again, from the filter distance: 16-bit RGBA gives 8 / 2 = 4, while packed
    // depths give 1.
    const int samples = depth == 16 ? bytesPerPixel_ / 2 : bytesPerPixel_;
    const int rowBytes = static_cast<int>((Int64(info_.Width) * depth + 7) / 8 * samples);
    // Deflate packs at most about 1032 bytes into one: data that cannot hold
    // the rows is refused before a bitmap of that size is made.
    const Int64 left = stream_->Size() - stream_->Position() + chunkLength_;
    if ((Int64(rowBytes) + 1) * info_.Height > left * 1040 + 1024)
        Fail(SCompression);
    SetSize(info_.Width, info_.Height);
    if (palette_)
        SetPalette(palette_);
    ApplyBackground();
    if (transparent_ != clNone) {
        SetTransparentColor(transparent_);
        SetTransparent(true);
    }
    // The extra first byte holds the row's filter type. Both buffers start as zeros, which is what
    // the filters of the first row expect above it.
    std::vector<Byte> current(static_cast<std::size_t>(rowBytes) + 1), previous(current.size());
    const auto decodeRow = [&](int bytes, int y, Byte mask) {
        InflateRow(current.data(), bytes + 1);
        UnfilterRow(current[0], current.data() + 1, previous.data() + 1, bytesPerPixel_, bytes);
        colorManager_->ConvertLine(current.data() + 1, ScanLine(y), info_.Width, mask);
        // The filters work on unconverted bytes, so the restored row, not the bitmap's, becomes
        // the row above for the next call.
        current.swap(previous);
    };
    if (!info_.Interlaced) {
        for (int y = 0; y < info_.Height; ++y) {
            decodeRow(rowBytes, y, 0xFF);
            MoveProgressDown();
        }
    } else {
        for (const AdamPass& pass : kPasses) {
            // A pass without columns has no rows in the data, not even filter bytes. A picture 4
            // pixels wide has no second pass, which starts at column 4; reading one would shift
            // all that follows.
            if (info_.Width <= pass.firstColumn)
                continue;
            // Counts the columns rounding up: width 10 in the second pass gives (10 + 8 - 4 - 1) /
            // 8 = 1, column 4 alone.
            const Int64 columns = (Int64(info_.Width) + pass.columnStep - pass.firstColumn - 1) / pass.columnStep;
            const int bytes = static_cast<int>((columns * depth + 7) / 8 * samples);
            // Each pass is filtered like a picture of its own, so its first row must not see the
            // last row of the pass before.
            std::fill(previous.begin(), previous.end(), Byte(0));
            for (int y = pass.firstRow; y < info_.Height; y += pass.rowStep) {
                decodeRow(bytes, y, pass.mask);
                if (pass.mask == 0xFF)
                    MoveProgressDown();
            }
        }
    }
    // What is left of the last chunk's image data is dropped with it: the
    // chunks read from here on reuse its buffer, and a later run of image
    // data must not go on from a pointer into it.
    imageDataLeft_ = 0;
    // Chunks beyond the last row are read for their CRC but not inflated, up to the first header
    // of another type.
    while (ChunkIs("IDAT")) {
        ReadChunkData();
        ReadChunkHeader();
    }
}

// Replaces the picture with the PNG at the stream's current position. State of the earlier load is
// reset before the chunks are read, since the object can be loaded repeatedly.
void TPNGGraphic::LoadFromStream(TStream* stream)
{
    Assign(nullptr);
    stream_ = stream;
    start_ = stream->Position();
    layoutsSet_ = paletteSeen_ = false;
    imageDataLeft_ = 0;
    {
        // Covers the header scan alone, where no decoder exists yet; while the chunks are read,
        // EndLoad does the cleaning up.
        TScopeExit undoOnError([&] {
            std::vector<Byte>().swap(chunk_);
            stream_ = nullptr;
        });
        ScanHeader();
        undoOnError.Dismiss();
    }
    // Back to just after the 8 signature bytes, so that ReadChunks starts at IHDR again.
    stream->SetPosition(start_ + 8);
    progressRect_ = TRect{0, 0, info_.Width, 1};
    Progress(this, psStarting, 0, false, progressRect_, "Preparing...");
    if (palette_)
        DeleteObject(palette_);
    palette_ = nullptr;
    background_ = clWhite;
    transparent_ = clNone;
    // PNG stores 16-bit samples with the high byte first. The plain assignment also drops flags
    // left from the last picture.
    colorManager_->InputFlags = cfBigEndian;
    // Only a gAMA chunk of this file sets gamma again: kept from the file
    // loaded before, it would correct a file that asks for no correction.
    colorManager_->OutputFlags &= ~cfGamma;
    {
        TScopeExit cleanUp([&] { EndLoad(); });
        ReadChunks();
    }
}

// Runs after success and failure alike. The release step is set up before Finish, so the decoder,
// the buffer and the stream pointer are let go even when Finish raises.
void TPNGGraphic::EndLoad()
{
    TLZ77Decoder* decoder = decoder_;
    decoder_ = nullptr;
    TScopeExit release([&] {
        delete decoder;
        std::vector<Byte>().swap(chunk_);
        stream_ = nullptr;
        Progress(this, psEnding, 0, false, progressRect_, "");
    });
    if (decoder)
        decoder->Finish();
}

void TPNGGraphic::ReadChunks()
{
    // IHDR again; its fields are already in info_, so it is read only to get past it.
    ReadChunkHeader();
    ReadChunkData();
    if (info_.Compression != 2)
        throw EInvalidGraphic(Format(SNotSupported, "The compression scheme is", "PNG"));
    decoder_ = new TLZ77Decoder;
    // Every run of image data goes to DecodeImageData: a second run (image
    // data, another chunk, image data) fills the picture with the background
    // again and finds the decoder at its stream's end, so the load fails with
    // the extra compressed data.
    bool decoded = false;
    // Such a header is checked only for the end of the file or a critical type, otherwise its
    // chunk is skipped, even if it is a type handled elsewhere in the loop.
    bool pending = false; // the current header is the one after the image data
    for (;;) {
        if (!pending)
            ReadChunkHeader();
        const bool afterImage = pending;
        pending = false;
        if (!afterImage && ChunkIs("IDAT")) {
            Progress(this, psEnding, 0, false, progressRect_, "");
            DecodeImageData();
            decoded = true;
            pending = true;
        } else if (!afterImage && ChunkIs("PLTE")) {
            // Empty or over 256 entries is no palette a PNG may hold: such a
            // file is damaged, not one whose surplus entries can be dropped.
            if (chunkLength_ == 0 || chunkLength_ % 3 != 0 || chunkLength_ > 768)
                Fail(SInvalidPalette);
            ReadChunkData();
            // Other colour types may carry a PLTE chunk too; it is checked but has no effect on
            // them.
            if (info_.ColorType == 3) {
                bytesPerPixel_ = SetupLayouts(info_.ColorType, info_.BitsPerSample);
                if (palette_)
                    DeleteObject(palette_);
                // The colours are corrected at this moment, so a gAMA chunk counts for the palette
                // only when it comes earlier.
                palette_ = colorManager_->MakePalette(chunk_.data(), static_cast<int>(chunkLength_ / 3), false);
                paletteSeen_ = true;
            }
        } else if (!afterImage && ChunkIs("gAMA") && chunkLength_ >= 4) {
            ReadChunkData();
            colorManager_->BuildGammaTable(static_cast<float>(GetBE32(chunk_.data()) / 100000.0), 2.2f);
            colorManager_->OutputFlags |= cfGamma;
            info_.Flags |= 2;
        } else if (!afterImage && ChunkIs("bKGD")) {
            ReadChunkData();
            const Byte* d = chunk_.data();
            const bool sixteen = info_.BitsPerSample == 16;
            const auto level = [&](Word v) {
                return sixteen ? ScaleSample16(v) : info_.BitsPerSample == 2 ? v * 15 / 3 : v & 0xFF;
            };
            // Each component takes two bytes even at 8 bits per sample, where the value lies in
            // the low one, hence d[1], d[3] and d[5]. For an indexed image neither branch applies
            // and the background stays white.
            if ((info_.ColorType == 2 || info_.ColorType == 6) && chunkLength_ >= 6)
                background_ = sixteen ? RGB(ScaleSample16(GetBE16(d)), ScaleSample16(GetBE16(d + 2)),
                                            ScaleSample16(GetBE16(d + 4)))
                                      : RGB(d[1], d[3], d[5]);
            else if ((info_.ColorType == 0 || info_.ColorType == 4) && chunkLength_ >= 2) {
                const int g = std::min(level(GetBE16(d)), 255);
                background_ = RGB(g, g, g);
            }
        } else if (!afterImage && ChunkIs("tRNS")) {
            ReadChunkData();
            ApplyTransparency();
        } else {
            if (ChunkIs("IEND"))
                break;
            // An upper-case first letter marks a chunk without which the picture cannot be shown
            // correctly, so an unhandled one ends the load: P is 0x50, without the 0x20 bit, while
            // t is 0x74, with it.
            if (!(chunkType_[0] & 0x20))
                throw EInvalidGraphic(SCriticalChunk);
            SkipChunk();
        }
    }
    // A file without image data is damaged.
    if (!decoded)
        Fail(SInvalidImage);
}

// Only notes the one see-through colour of a grey or RGB image. DecodeImageData hands it to the
// bitmap, so the chunk must come before the image data.
void TPNGGraphic::ApplyTransparency()
{
    const Byte* d = chunk_.data();
    const bool sixteen = info_.BitsPerSample == 16;
    if (info_.ColorType == 0 && chunkLength_ >= 2) {
        const Word v = GetBE16(d);
        const int g = sixteen ? ScaleSample16(v) : info_.BitsPerSample == 2 ? v * 15 / 3 : v & 0xFF;
        transparent_ = RGB(g, g, g);
    } else if (info_.ColorType == 2 && chunkLength_ >= 6) {
        transparent_ = sixteen ? RGB(ScaleSample16(GetBE16(d)), ScaleSample16(GetBE16(d + 2)),
                                     ScaleSample16(GetBE16(d + 4)))
                               : RGB(d[1], d[3], d[5]);
    }
    // Palette images draw opaque: their alpha values are not applied.
}

namespace {

void InitializePng()
{
    TPicture::RegisterFileFormat("png", "Portable network graphics (Vendrolux)", TPNGGraphic::StaticClass());
}

void FinalizePng() { TPicture::UnregisterGraphicClass(TPNGGraphic::StaticClass()); }

// This static object links the two functions above to the unit start-up and shutdown, so that
// TPicture knows the png extension without a direct call from elsewhere.
const TUnitRegistration registration("vxPNG", urSkin, &InitializePng, &FinalizePng);

} // namespace
