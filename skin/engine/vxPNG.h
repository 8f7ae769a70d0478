#pragma once
// The library's PNG picture: a bitmap that decodes PNG data into the pixel
// format that best holds the image (1, 4, 8, 24 bits, or 32 bits with
// straight alpha for images with an alpha channel), and the colour manager
// that turns rows of stored samples into scan lines.
#include "classlib/core/Exceptions.h"
#include "classlib/graphics/Bitmap.h"

XMLT_EXCEPTION(EColorConversionError, Exception);
XMLT_EXCEPTION(EGraphicCompression, Exception);

enum TSampleLayout : Byte { slUnknown, slIndexed, slGrey, slGreyAlpha, slRGB, slRGBA, slBGR, slBGRA };

// Bits of TConvertFlags.
using TConvertFlags = Byte;
inline constexpr TConvertFlags cfAlpha = 1;     // the layout carries an alpha sample
inline constexpr TConvertFlags cfGamma = 2;     // apply the gamma table
inline constexpr TConvertFlags cfBigEndian = 4; // 16-bit samples stored high byte first

class TColorManager : public TObject {
public:
    TColorManager();

    Byte InputDepth() const { return inputDepth_; }
    // 1 to 16 bits; raises EColorConversionError otherwise.
    void SetInputDepth(Byte value);
    Byte OutputDepth() const { return outputDepth_; }
    void SetOutputDepth(Byte value);
    Byte InputSamples() const { return inputSamples_; }
    // 1 to 4 samples; raises EColorConversionError otherwise.
    void SetInputSamples(Byte value);
    Byte OutputSamples() const { return outputSamples_; }
    void SetOutputSamples(Byte value);
    TSampleLayout InputLayout() const { return inputLayout_; }
    void SetInputLayout(TSampleLayout value);
    TSampleLayout OutputLayout() const { return outputLayout_; }
    void SetOutputLayout(TSampleLayout value);
    TConvertFlags InputFlags = 0;
    TConvertFlags OutputFlags = 0;

    TPixelFormat PixelFormatFor(bool outputSide) const;
    // Converts count target pixels; placement mask bit 7 stands for target
    // pixel 0, bit 6 for pixel 1 and so on every 8 pixels: a clear bit
    // leaves the target pixel and does not consume a source pixel.
    void ConvertLine(const void* source, void* target, int count, Byte placementMask);
    // From 8-bit red, green, blue triples (blue first when asked); the
    // caller owns the palette.
    HPALETTE MakePalette(const Byte* triples, int colourCount, bool blueFirst);
    HPALETTE MakeGreyPalette(bool reversed);
    void BuildGammaTable(float fileGamma, float displayGamma);
    const Byte* GammaTable() const { return gamma_; }

private:
    using Converter = void (TColorManager::*)(const Byte*, Byte*, int, Byte);
    void Changed(bool differs) { changed_ = changed_ || differs; }
    void SelectConverter();
    void ConvertPacked(const Byte* source, Byte* target, int count, Byte mask);
    void ConvertGrey(const Byte* source, Byte* target, int count, Byte mask);
    void ConvertRGB(const Byte* source, Byte* target, int count, Byte mask);
    Byte Sample(const Byte* p, bool sixteen, bool gamma) const;

    bool changed_ = true;
    Byte inputDepth_ = 8, outputDepth_ = 8, inputSamples_ = 3, outputSamples_ = 3;
    float fileGamma_ = 1.0f, displayGamma_ = 2.2f;
    Byte gamma_[256] = {};
    TSampleLayout inputLayout_ = slRGB, outputLayout_ = slBGR;
    Converter converter_ = nullptr;
};

// v * 255 / 65535, truncated.
inline Byte ScaleSample16(Word v) { return static_cast<Byte>(static_cast<Cardinal>(v) * 255 / 65535); }

class TPNGGraphic : public TBitmap {
    XMLT_CLASS(TPNGGraphic, TBitmap)

    TPNGGraphic();
    ~TPNGGraphic() override;

    void Assign(TPersistent* source) override;
    // Decodes one PNG image from the stream's position. Raises
    // EInvalidGraphic for bad data (the picture keeps the rows decoded so
    // far), EGraphicCompression when inflate cannot start or end, and the
    // stream's read error when the data runs out.
    void LoadFromStream(TStream* stream) override;
    // A 32-bit picture is blended by its alpha over what the canvas shows
    // (with a fading reflection below it when Reflected and drawn at its own
    // size); other pictures draw as bitmaps do.
    void Draw(TCanvas* canvas, const TRect& rect) override;

    bool Reflected = false;
    TColor BackgroundColor() const { return background_; }

    struct ImageInfo {
        Byte Flags = 0; // bit 0: a valid header was read; bit 1: gamma applied
        Integer Width = 0, Height = 0;
        TSampleLayout Layout = slUnknown;
        Byte BitsPerSample = 0, SamplesPerPixel = 0, BitsPerPixel = 0;
        Byte Compression = 0; // 2 deflate, 0 unknown
        float FileGamma = 1.0f;
        bool Interlaced = false, HasAlpha = false;
        Byte FilterMethod = 0;
        Byte ColorType = 0; // as the header gives it
    };
    const ImageInfo& Info() const { return info_; }

private:
    class TLZ77Decoder;
    void ReadChunks();
    void EndLoad();
    void MoveProgressDown();
    void ScanHeader();
    void ReadChunkHeader();
    void ReadChunkData();
    void SkipChunk();
    bool ChunkIs(const char* name) const;
    int SetupLayouts(Byte colourType, Byte bitDepth);
    void DecodeImageData();
    void InflateRow(Byte* buffer, int count);
    void ApplyBackground();
    void ApplyTransparency();
    // Raises the message for "PNG", followed by the offset (from the
    // picture's start) of the chunk at fault: the one given, else the one
    // being read (0 for the signature).
    [[noreturn]] void Fail(const char* format, Int64 chunkAt = -1);

    TColorManager* colorManager_;
    TRect progressRect_;
    ImageInfo info_;
    TStream* stream_ = nullptr;
    Int64 start_ = 0;
    TLZ77Decoder* decoder_ = nullptr;
    std::vector<Byte> chunk_;
    Cardinal chunkLength_ = 0;
    Int64 chunkAt_ = 0; // where the current chunk starts, from the picture's start
    Int64 imageDataAt_ = 0; // where the chunk of the image data being inflated starts
    char chunkType_[4] = {};
    Cardinal crc_ = 0;
    const Byte* imageData_ = nullptr;
    Cardinal imageDataLeft_ = 0;
    int bytesPerPixel_ = 1;
    bool layoutsSet_ = false;
    bool paletteSeen_ = false;
    HPALETTE palette_ = nullptr;
    TColor transparent_ = clNone;
    TColor background_ = clWhite;
};

// An icon of the picture, transparent where its alpha is 0 (a picture that
// is not 32-bit is made so, its magenta pixels transparent). The caller
// destroys the icon; 0 when the system refuses it.
// For the library's users who want an icon of a picture; the alpha image
// list keeps its images as 32-bit bitmaps in the class library's list and
// makes no icons.
HICON PngToIcon(TBitmap* picture);
// An icon of the bitmap (made 32-bit), transparent at every pixel equal to
// its top-left one.
HICON CreateIconFromBitmap(TBitmap* bmp);
// White pixels without coverage (0x00FFFFFF) become 0.
void ClearWhitePixels(TBitmap* bmp);
