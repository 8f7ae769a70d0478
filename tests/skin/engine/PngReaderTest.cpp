// The PNG picture: a corpus made by ImageMagick is decoded here and compared
// pixel by pixel with what an independent decoder read from the same files;
// hand-made files show the chunk rules and the refusal of damaged data.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Jpeg.h"
#include "classlib/graphics/Picture.h"
#include "skin/engine/vxPNG.h"

namespace {

// ---- reading decoded pixels back as 8-bit red, green, blue, alpha

struct Rgba {
    // The same order as the bytes of one pixel in the corpus's .rgba files, so a decoded pixel
    // compares with them field by field.
    Byte r, g, b, a;
};

// Reads the stored row directly instead of asking the bitmap for a colour, so the tests also see
// how the decoder laid out its bits. Only the 32-bit format has a stored alpha; the others report
// 255.
Rgba DecodedPixel(TBitmap& bmp, const std::vector<Cardinal>& table, int x, int y)
{
    const auto* row = static_cast<const Byte*>(bmp.ScanLine(y));
    const auto indexed = [&](int index) {
        // Table entries hold red in bits 16 to 23, green in 8 to 15 and blue in the lowest byte.
        // An index past the table reads no memory and gives 0xDEADBEEF, that is red 0xAD, green
        // 0xBE, blue 0xEF, which shows up clearly in a failure message.
        const Cardinal c = static_cast<std::size_t>(index) < table.size() ? table[static_cast<std::size_t>(index)] : 0xDEADBEEF;
        return Rgba{Byte(c >> 16), Byte(c >> 8), Byte(c), 255};
    };
    switch (bmp.PixelFormat()) {
    case pf1bit:
        // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted down by 5.
        return indexed((row[x / 8] >> (7 - x % 8)) & 1);
    case pf4bit:
        // The even pixel of a pair is in the high half of the byte: x = 3 is the low half of byte
        // 1.
        return indexed((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case pf8bit:
        return indexed(row[x]);
    case pf24bit:
        // Pixels are stored blue, green, red: the red of x = 1 is byte 5 of the row.
        return Rgba{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    case pf32bit:
        return Rgba{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    default:
        return Rgba{1, 2, 3, 4};
    }
}

// Gives the bitmap format the reader must choose for a PNG colour type and bit depth. The test
// asserts it before reading pixels, since DecodedPixel interprets the row by that format.
TPixelFormat ExpectedFormat(int colourType, int depth)
{
    switch (colourType) {
    case 0:
    case 3:
        // Bitmaps here have no 2-bit format, so depth 2 is widened to 4 bits, and 16-bit grey is
        // reduced to 8.
        return depth == 1 ? pf1bit : depth <= 4 ? pf4bit : pf8bit;
    case 4:
        // Grey with alpha ends in an 8-bit bitmap, which has no room for the alpha; the corpus
        // test therefore compares alpha only for pf32bit.
        return pf8bit;
    case 2:
        return pf24bit;
    default:
        return pf32bit;
    }
}

// A file that cannot be opened gives an empty string and no error, so a caller that indexes the
// result has to check its size first.
String ReadAll(const String& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- hand-made files

String BigEndian(Cardinal v)
{
    // The braces make a string of exactly four characters, zero bytes included: 13 becomes 0, 0,
    // 0, 13.
    return String{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Builds length, type, data and CRC, 12 bytes more than the data. A crcDelta other than 0 spoils
// the checksum and leaves the rest of the chunk valid.
String Chunk(const String& type, const String& data, int crcDelta = 0)
{
    const String body = type + data;
    const auto crc = static_cast<Cardinal>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    // The length counts the data alone, while the CRC covers the type as well.
    return BigEndian(static_cast<Cardinal>(data.size())) + body + BigEndian(crc + static_cast<Cardinal>(crcDelta));
}

// The chunk is 25 bytes long (13 of data), so after the 8-byte signature the next chunk starts at
// offset 33. The tests of error messages rely on that number.
String Header(Cardinal w, Cardinal h, int depth, int colourType, int compression = 0, int interlace = 0)
{
    return Chunk("IHDR", BigEndian(w) + BigEndian(h) + String{char(depth), char(colourType), char(compression), 0, char(interlace)});
}

String Deflate(const String& raw)
{
    // The size goes into compress as the room available and comes back as the bytes written; the
    // string is then cut to it, as leftover zeros would count as data after the stream's end.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    String out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

const String kSignature = "\x89PNG\r\n\x1A\n";
// Two rows of a 2 x 2 RGB image, filter 0: red, green / blue, white.
const String kRgbRows("\0\xFF\x00\x00\x00\xFF\x00"
                      "\0\x00\x00\xFF\xFF\xFF\xFF",
                      14);

// The between chunks land at offset 33, right after the header. A non-empty imageChunks replaces
// the normal IDAT; an empty one means the default, so a file without image data has to be put
// together by hand.
String RgbFile(const String& between = "", const String& imageChunks = "")
{
    const String idat = imageChunks.empty() ? Chunk("IDAT", Deflate(kRgbRows)) : imageChunks;
    return kSignature + Header(2, 2, 8, 2) + between + idat + Chunk("IEND", "");
}

// An exception from the load passes to the caller, and the half-loaded graphic is destroyed on the
// way. A test that wants to look at the picture after a failure must load by itself.
std::unique_ptr<TPNGGraphic> Load(const String& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    // Writing leaves the position at the end, where the reader would find nothing.
    stream.SetPosition(0);
    auto png = std::make_unique<TPNGGraphic>();
    png->LoadFromStream(&stream);
    return png;
}

// Turns the outcome into a string, so one comparison covers both a wrong message and an unexpected
// success. Exceptions outside the library's own Exception are not caught and fail the test.
String LoadError(const String& bytes)
{
    try {
        Load(bytes);
    } catch (const Exception& e) {
        return e.Message;
    }
    return "loaded";
}

// Expects the picture of kRgbRows. A failed ASSERT here leaves only this helper, and the calling
// test goes on.
void ExpectRgbPixels(TPNGGraphic& png)
{
    ASSERT_EQ(pf24bit, png.PixelFormat());
    const std::vector<Cardinal> none;
    const Rgba expected[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        // Walks the 2 x 2 picture row by row: i = 2 is x 0, y 1.
        const Rgba p = DecodedPixel(png, none, i % 2, i / 2);
        EXPECT_EQ(expected[i].r, p.r) << i;
        EXPECT_EQ(expected[i].g, p.g) << i;
        EXPECT_EQ(expected[i].b, p.b) << i;
    }
}

} // namespace

TEST(PngReader, CorpusAgreesWithTheIndependentDecoder)
{
    const String folder = XMLT_PNG_CORPUS;
    std::ifstream list(folder + "/list.txt");
    ASSERT_TRUE(list.good()) << "no corpus in " << folder;
    int files = 0;
    String name;
    int width, height, colourType, depth, interlaced;
    // Reading stops at the first line that does not parse, without an error; the count of files
    // after the loop catches a list that broke off early.
    while (list >> name >> width >> height >> colourType >> depth >> interlaced) {
        SCOPED_TRACE(name);
        ++files;
        TPicture picture;
        // Loaded through TPicture and not through the PNG class, so that the choice of class by
        // the registry is tested too.
        picture.LoadFromFile(folder + "/" + name + ".png");
        auto* png = dynamic_cast<TPNGGraphic*>(picture.Graphic());
        ASSERT_NE(nullptr, png) << "the picture registry picks the PNG class";
        ASSERT_EQ(width, png->Width());
        ASSERT_EQ(height, png->Height());
        EXPECT_EQ(interlaced != 0, png->Info().Interlaced);
        ASSERT_EQ(ExpectedFormat(colourType, depth), png->PixelFormat());
        const String reference = ReadAll(folder + "/" + name + ".rgba");
        // Four bytes per pixel without padding between rows. This must hold before the loop below
        // computes pointers into the string.
        ASSERT_EQ(static_cast<std::size_t>(width * height * 4), reference.size());
        const std::vector<Cardinal> table = png->ColorTable();
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // For the paletted formats the index goes through the table fetched above; true
                // colour ignores it.
                const Rgba got = DecodedPixel(*png, table, x, y);
                // In a picture 10 wide, pixel x 2, y 1 starts at byte 4 * (10 + 2) = 48.
                const auto* want = reinterpret_cast<const Byte*>(reference.data()) + 4 * (y * width + x);
                const bool alpha = png->PixelFormat() == pf32bit;
                if (got.r != want[0] || got.g != want[1] || got.b != want[2] || (alpha && got.a != want[3])) {
                    // Only the first three wrong pixels of a file are printed, but all of them are
                    // counted, so one bad file does not flood the output.
                    if (++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " "
                                      << int(got.b) << " " << int(got.a) << " instead of " << int(want[0]) << " "
                                      << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
                }
            }
        EXPECT_EQ(0, wrong);
    }
    EXPECT_GE(files, 30) << "the corpus list is incomplete";
}

TEST(PngReader, ChunkNamesAndImageDataSplitting)
{
    ExpectRgbPixels(*Load(RgbFile()));
    // The image data in pieces, with empty ones between, and a lower-case name.
    const String z = Deflate(kRgbRows);
    // The third byte of the stream is the first after the two-byte zlib header, so the split falls
    // inside the compressed data. The pieces must follow one another directly, since another chunk
    // between them would begin a second run.
    String pieces = Chunk("IDAT", "") + Chunk("idat", z.substr(0, 3)) + Chunk("IDAT", "");
    // The step of 4 continues where the first 3 bytes ended; substr shortens the last piece to
    // what is left.
    for (std::size_t i = 3; i < z.size(); i += 4)
        pieces += Chunk("IDAT", z.substr(i, 4));
    ExpectRgbPixels(*Load(RgbFile("", pieces)));
    // Ancillary chunks anywhere are passed over.
    ExpectRgbPixels(*Load(RgbFile(Chunk("abCD", "xyz"), Chunk("IDAT", z) + Chunk("zzZZ", ""))));
    // Image data after the last row in further chunks is read and ignored.
    ExpectRgbPixels(*Load(RgbFile("", Chunk("IDAT", z) + Chunk("IDAT", ""))));
}

// Image data, another chunk, image data again: the second run fills the
// picture with the background colour and fails on the data beyond the
// finished stream, at the second run's first chunk.
TEST(PngReader, ASecondRunOfImageDataFailsAfterFillingTheBackground)
{
    // Both runs carry this same complete stream, so the second one is well formed by itself and
    // fails only because the first has already finished the picture.
    const String z = Deflate(kRgbRows);
    // Three 16-bit values, 0x0080, 0x0040 and 0x0020. The explicit length is needed because the
    // literal begins with a zero byte.
    const String background = Chunk("bKGD", String("\0\x80\0\x40\0\x20", 6));
    // The empty zzZZ chunk is what ends the first run; without it the second IDAT would merely
    // continue the first.
    const String first = Chunk("IDAT", z) + Chunk("zzZZ", "");
    const String bytes = RgbFile(background, first + Chunk("IDAT", z));
    // Signature and header take 33 bytes and the background chunk 12 + 6 = 18, so the second run
    // begins at 51 plus the length of the first run.
    const std::size_t second = 33 + background.size() + first.size();
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    // Declared outside the try block because its pixels are examined after the failed load; Load
    // would have destroyed it.
    TPNGGraphic png;
    try {
        png.LoadFromStream(&stream);
        ADD_FAILURE() << "a second run of image data was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ("Cannot load image. Extra compressed data found in PNG file. (смещение " + std::to_string(second) + ")",
                  e.Message);
    }
    const std::vector<Cardinal> none;
    // All four pixels must show the background, none the red, green, blue or white that the first
    // run had decoded.
    for (int i = 0; i < 4; ++i) {
        const Rgba p = DecodedPixel(png, none, i % 2, i / 2);
        EXPECT_EQ(0x80, p.r) << i;
        EXPECT_EQ(0x40, p.g) << i;
        EXPECT_EQ(0x20, p.b) << i;
    }
}

TEST(PngReader, TransparentColourAndBackground)
{
    // In an 8-bit picture the samples of both chunks are still 16 bits wide, and the low byte
    // carries the value.
    auto png = Load(RgbFile(Chunk("tRNS", String("\0\x10\0\x20\0\x30", 6)) + Chunk("bKGD", String("\0\x01\0\x02\0\x03", 6))));
    EXPECT_TRUE(png->Transparent());
    // Colours are returned with red in the lowest byte: red 0x10, green 0x20, blue 0x30 give
    // 0x302010.
    EXPECT_EQ(0x302010, png->TransparentColor());
    EXPECT_EQ(0x030201, png->BackgroundColor());
}

TEST(PngReader, DamagedFilesAreRefused)
{
    const String z = Deflate(kRgbRows);
    const String good = RgbFile();
    // Offset 0 means the signature, 8 the first chunk and 33 the chunk after the header. Each case
    // spoils one thing and keeps the rest well formed, CRCs included, so the expected check is the
    // one that answers. In chunk names a capital first letter marks a critical chunk: ABCD is
    // refused here, while abCD is skipped in the splitting test.
    const struct {
        const char* what;
        String bytes;
        const char* message;
        int at; // the offset of the chunk at fault that the message ends with; -1: none
    } cases[] = {
        {"signature", "\x89PNX" + good.substr(4), "Cannot load image. Invalid or unexpected PNG image format.", 0},
        {"first chunk", kSignature + Chunk("gAMA", BigEndian(45455)) + good.substr(8), "Cannot load image. Invalid or unexpected PNG image format.", 8},
        {"width 0", kSignature + Header(0, 2, 8, 2) + Chunk("IEND", ""), "Cannot load image. Invalid or unexpected PNG image format.", 8},
        {"short header", kSignature + Chunk("IHDR", String(12, '\1')) + Chunk("IEND", ""), "Cannot load image. Invalid or unexpected PNG image format.", 8},
        {"huge", kSignature + Header(0x40000, 0x40000, 8, 2) + Chunk("IEND", ""), "Cannot load image. Invalid or unexpected PNG image format.", 8},
        {"more pixels than the data holds", kSignature + Header(10000, 10000, 8, 2) + Chunk("IDAT", z) + Chunk("IEND", ""), "Cannot load image. Compression error found in PNG file.", 33},
        {"compression", kSignature + Header(2, 2, 8, 2, 1) + Chunk("IDAT", z) + Chunk("IEND", ""), "Cannot load image. The compression scheme is not supported for PNG files.", -1},
        {"colour format", kSignature + Header(2, 2, 4, 2) + Chunk("IDAT", z) + Chunk("IEND", ""), "Invalid color format in PNG file.", 33},
        {"palette length", RgbFile(Chunk("PLTE", "abcd")), "Cannot load image. Palette in PNG file is invalid.", 33},
        {"no palette", kSignature + Header(2, 2, 8, 3) + Chunk("IDAT", Deflate(String(6, '\0'))) + Chunk("IEND", ""), "Cannot load image. Palette in PNG file is invalid.", 33},
        {"crc", RgbFile("", Chunk("IDAT", z, 1)), "Cannot load image. CRC error found in PNG file.", 33},
        {"critical chunk", RgbFile(Chunk("ABCD", "x")), "Cannot load PNG image. Unexpected but critical chunk detected.", -1},
        {"length past the end", good.substr(0, 33) + BigEndian(0x7000000) + "IDAT" + z, "Cannot load image. Invalid or unexpected PNG image format.", 33},
        {"no image data", kSignature + Header(2, 2, 8, 2) + Chunk("IEND", ""), "Cannot load image. Invalid or unexpected PNG image format.", 33},
        {"stream does not end", RgbFile("", Chunk("IDAT", z.substr(0, z.size() / 2))), "Cannot load image. Compression error found in PNG file.", 33},
        {"data after the stream's end", RgbFile("", Chunk("IDAT", z + "junk")), "Cannot load image. Extra compressed data found in PNG file.", 33},
        {"corrupt deflate data", RgbFile("", Chunk("IDAT", z.substr(0, 2) + String(z.size() - 2, '\xFF'))), "Cannot load image. Compression error found in PNG file.", 33},
    };
    for (const auto& c : cases) {
        // The message ends with the offset only where one is given; at -1 it must match without
        // any suffix.
        const String expected = String(c.message) + (c.at < 0 ? "" : " (смещение " + std::to_string(c.at) + ")");
        EXPECT_EQ(expected, LoadError(c.bytes)) << c.what;
    }
    // Cut short inside a chunk: the stream's own read error.
    for (std::size_t cut : {std::size_t(4), std::size_t(20), good.size() - 5})
        EXPECT_NE("loaded", LoadError(good.substr(0, cut))) << cut;
}

TEST(ColorManager, SampleScalingAndPlacement)
{
    // The values tell division by 257, rounded down, from simply taking the high byte: 0xFFFE
    // gives 254 and not 255, and 0x0100 gives 0 and not 1.
    const struct {
        Word in;
        Byte out;
    } scale[] = {{0x8080, 128}, {0xFFFF, 255}, {0xFFFE, 254}, {0x0100, 0}, {0x0101, 1}};
    for (const auto& s : scale)
        EXPECT_EQ(s.out, ScaleSample16(s.in)) << s.in;

    // One converter serves the whole test. Each part changes only some settings and inherits the
    // others, so the parts cannot be reordered freely.
    TColorManager cm;
    cm.SetInputLayout(slGrey);
    cm.SetOutputLayout(slGrey);
    cm.SetInputSamples(1);
    cm.SetOutputSamples(1);
    cm.SetInputDepth(8);
    cm.SetOutputDepth(8);
    const Byte source[8] = {11, 22, 33, 44, 55, 66, 77, 88};
    Byte target[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The mask's highest bit stands for pixel 0: 0x22 is 00100010, which selects pixels 2 and 6.
    // Source pixels are taken one after another, 11 and then 22, and the unselected targets keep
    // their values.
    cm.ConvertLine(source, target, 8, 0x22);
    const Byte placed[8] = {0, 1, 11, 3, 4, 5, 22, 7};
    EXPECT_EQ(0, std::memcmp(placed, target, 8)) << "only pixels 2 and 6, from two source pixels";

    cm.SetInputDepth(1);
    cm.SetOutputDepth(1);
    const Byte bits[3] = {0xA5, 0x80, 0x7F};
    // The third byte is a sentinel. It differs from the third source byte, so copying one byte too
    // many would be seen.
    Byte copy[3] = {0, 0, 0x33};
    cm.ConvertLine(bits, copy, 9, 0xFF);
    EXPECT_EQ(0xA5, copy[0]);
    EXPECT_EQ(0x80, copy[1]);
    EXPECT_EQ(0x33, copy[2]) << "two bytes for nine pixels";

    // The output is still grey with one sample of 1 bit, a combination with RGB input that
    // ConvertLine refuses.
    cm.SetInputLayout(slRGB);
    EXPECT_THROW(cm.ConvertLine(bits, copy, 1, 0xFF), EColorConversionError);
    EXPECT_THROW(cm.SetInputDepth(17), EColorConversionError);
    EXPECT_THROW(cm.SetOutputSamples(0), EColorConversionError);

    // 8-bit RGBA to BGRA: alpha copied, never through the gamma table.
    cm.SetInputLayout(slRGBA);
    cm.SetOutputLayout(slBGRA);
    cm.SetInputDepth(8);
    cm.SetOutputDepth(8);
    cm.SetInputSamples(4);
    cm.SetOutputSamples(4);
    cm.BuildGammaTable(1.0f, 1.0f / 0.5f); // exponent 0.5
    // The table takes effect only with this flag set.
    cm.OutputFlags |= cfGamma;
    // Red and alpha are both 64 on purpose: red must come out as 128 and alpha unchanged, which
    // shows that only the colour went through the table.
    const Byte rgba[4] = {64, 0, 255, 64};
    Byte bgra[4] = {};
    cm.ConvertLine(rgba, bgra, 1, 0xFF);
    EXPECT_EQ(255, bgra[0]);
    EXPECT_EQ(0, bgra[1]);
    EXPECT_EQ(128, bgra[2]) << "sqrt(64 / 255) * 255 = 127.75";
    EXPECT_EQ(64, bgra[3]);
}

TEST(ColorManager, Palettes)
{
    TColorManager cm;
    // Going from 2 to 4 bits, the 4 given colours have to be spread over 16 entries.
    cm.SetInputDepth(2);
    cm.SetOutputDepth(4);
    const Byte four[12] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
    HPALETTE widened = cm.MakePalette(four, 4, false);
    PALETTEENTRY entries[256];
    ASSERT_EQ(16u, GetPaletteEntries(widened, 0, 256, entries));
    // The colour that entry j takes, equal to j * 3 / 15 rounded down: entry 4 still takes colour
    // 0, entry 5 takes colour 1 and only entry 15 reaches the last.
    const int source[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3};
    // The red values of the colours are 10, 20, 30 and 40, so colour 2 is expected as 30.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(10 * (source[j] + 1), entries[j].peRed) << j;
    DeleteObject(widened);

    cm.SetInputDepth(8);
    cm.SetOutputDepth(8);
    // Three bytes for each of 300 colours; the palette must stop at 256.
    std::vector<Byte> many(900, 7);
    HPALETTE full = cm.MakePalette(many.data(), 300, false);
    // With a null buffer the function returns the number of entries.
    EXPECT_EQ(256u, GetPaletteEntries(full, 0, 0, nullptr));
    DeleteObject(full);

    cm.SetOutputSamples(1);
    cm.SetOutputDepth(4);
    HPALETTE grey = cm.MakeGreyPalette(true);
    ASSERT_EQ(16u, GetPaletteEntries(grey, 0, 256, entries));
    EXPECT_EQ(255, entries[0].peRed) << "reversed: white first";
    EXPECT_EQ(0, entries[15].peRed);
    // Sixteen greys from 0 to 255 lie 17 apart; reversed, entry 1 is 255 - 17 = 238.
    EXPECT_EQ(17 * 14, entries[1].peGreen);
    DeleteObject(grey);
}

TEST(JpegPicture, TextureDecodedByTheSystemAgreesWithImageMagick)
{
    const String folder = XMLT_PNG_CORPUS;
    TPicture picture;
    picture.LoadFromFile(folder + "/texture.jpg");
    auto* jpeg = dynamic_cast<TJPEGImage*>(picture.Graphic());
    ASSERT_NE(nullptr, jpeg);
    ASSERT_EQ(37, jpeg->Width());
    ASSERT_EQ(23, jpeg->Height());
    const String reference = ReadAll(folder + "/texture.rgb");
    ASSERT_EQ(37u * 23u * 3u, reference.size());
    // Two JPEG decoders may differ by rounding in the inverse transform.
    int worst = 0;
    for (int y = 0; y < 23; ++y) {
        const auto* row = static_cast<const Byte*>(jpeg->Bitmap()->ScanLine(y));
        for (int x = 0; x < 37; ++x)
            for (int c = 0; c < 3; ++c) {
                // The reference holds red, green, blue per pixel without row padding; the cast
                // keeps values above 127 from turning negative.
                const int want = static_cast<Byte>(reference[static_cast<std::size_t>((y * 37 + x) * 3 + c)]);
                // The bitmap stores blue first, so 2 - c swaps the order: channel 0, red, is byte
                // 2 of the pixel. Only the largest difference is kept.
                worst = std::max(worst, std::abs(row[3 * x + 2 - c] - want));
            }
    }
    EXPECT_LE(worst, 3);

    TMemoryStream saved;
    jpeg->SaveToStream(&saved);
    // Saving an unchanged picture must return the loaded file byte for byte; encoding it again
    // would not.
    EXPECT_EQ(ReadAll(folder + "/texture.jpg"),
              String(static_cast<const char*>(saved.Memory()), static_cast<std::size_t>(saved.Size())));

    // The same object takes both failed loads, and at the end it must still be empty.
    TJPEGImage bad;
    TMemoryStream png;
    const String pngBytes = ReadAll(folder + "/rgb8.png");
    png.WriteBuffer(pngBytes.data(), static_cast<Int64>(pngBytes.size()));
    png.SetPosition(0);
    EXPECT_THROW(bad.LoadFromStream(&png), EInvalidGraphic) << "a PNG is no JPEG";
    TMemoryStream cut;
    cut.WriteBuffer(saved.Memory(), 100);
    cut.SetPosition(0);
    EXPECT_THROW(bad.LoadFromStream(&cut), EInvalidGraphic);
    EXPECT_TRUE(bad.Empty());
}

namespace {

// Records the progress calls as one string, so that their order and texts can be compared at once.
class ProgressLog : public TObject {
public:
    String log;
    TRect last;
    void Note(TObject*, TProgressStage stage, Byte, bool, const TRect& r, const String& msg)
    {
        // A call without a message still leaves its mark: the end of a stage is logged as "end ;".
        log += (stage == psStarting ? "start " : stage == psEnding ? "end " : "run ") + msg + ";";
        last = r;
    }
};

} // namespace

TEST(PngReader, ProgressStagesOfALoad)
{
    ProgressLog progress;
    TPNGGraphic png;
    png.OnProgress = TProgressEvent(&progress, &ProgressLog::Note);
    TMemoryStream stream;
    const String bytes = RgbFile();
    stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    stream.SetPosition(0);
    png.LoadFromStream(&stream);
    EXPECT_EQ("start Preparing...;end ;start Transfering...;end ;", progress.log);
    // The rectangle of the last call has moved down past both rows of the 2 x 2 picture.
    EXPECT_EQ(2, progress.last.Top) << "one row down per decoded row";
    EXPECT_EQ(2, progress.last.Right);

    progress.log.clear();
    // Only the first 6 bytes of the compressed stream, in a chunk with a valid CRC, so the failure
    // comes while rows are being decoded, when the second stage has already started.
    const String cut = RgbFile("", Chunk("IDAT", Deflate(kRgbRows).substr(0, 6)));
    TMemoryStream bad;
    bad.WriteBuffer(cut.data(), static_cast<Int64>(cut.size()));
    bad.SetPosition(0);
    EXPECT_THROW(png.LoadFromStream(&bad), EInvalidGraphic);
    EXPECT_EQ("start Preparing...;end ;start Transfering...;end ;", progress.log) << "ended also on failure";
}

namespace {

// Recomputes the CRC of every whole chunk, so that damage reaches the
// decoder behind the CRC check.
void FixCrcs(String& png)
{
    // The first chunk follows the 8-byte signature.
    std::size_t at = 8;
    // 12 bytes is the smallest chunk, one without data. The condition also keeps the subtraction
    // below from wrapping.
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const Byte*>(png.data()) + at;
        const Cardinal length = Cardinal(p[0]) << 24 | Cardinal(p[1]) << 16 | Cardinal(p[2]) << 8 | p[3];
        // A damaged length may be as large as 32 bits allow. Comparing it with the bytes left
        // avoids an overflowing sum, and the walk ends there because the next chunk cannot be
        // located.
        if (length > png.size() - at - 12)
            return;
        const String crc = BigEndian(static_cast<Cardinal>(crc32(0, p + 4, length + 4)));
        // Four bytes replace four, so the file keeps its size and the offsets stay valid.
        png.replace(at + 8 + length, 4, crc);
        at += 12 + length;
    }
}

} // namespace

TEST(PngReader, DamagedCorpusFilesOnlyEverRaise)
{
    const String folder = XMLT_PNG_CORPUS;
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    unsigned seed = 12345;
    // The lowest bits of such a generator repeat after a few steps, hence the shift.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int refused = 0, loaded = 0;
    for (const char* name : {"grey2", "pal4", "rgba16", "adam7rgb8", "adam7grey1", "greyalpha8"}) {
        const String good = ReadAll(folder + "/" + name + ".png");
        ASSERT_FALSE(good.empty()) << name;
        for (int round = 0; round < 150; ++round) {
            String bad = good;
            // Changes one to three bytes behind the signature. The value is never 0, so each
            // change alters its byte, though two changes can meet in one place and cancel out.
            for (int n = 1 + static_cast<int>(next() % 3); n > 0; --n)
                bad[8 + next() % (bad.size() - 8)] ^= static_cast<char>(1 + next() % 255);
            // Every fifth round also cuts the file, somewhere from just after the signature to one
            // byte short of its end.
            if (round % 5 == 0)
                bad.resize(8 + next() % (bad.size() - 8));
            // Has to come after both kinds of damage. Damage that hit only a CRC is repaired here,
            // so some files rightly load.
            FixCrcs(bad);
            try {
                Load(bad);
                ++loaded;
            } catch (const Exception&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
    // Each round adds one to exactly one counter; an exception of another kind would leave the
    // test before this line.
    EXPECT_EQ(6 * 150, refused + loaded) << "every damaged file either loads or raises the library's error";
}
