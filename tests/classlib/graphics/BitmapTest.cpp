/*
 * Checks TBitmap by comparing two views of the same pixels: the raw bytes from ScanLine and the
 * colours its canvas reports. DrawCorners paints a known pattern through the canvas, ReadPixel
 * decodes single pixels by hand, and ExpectCorners uses it over the whole picture, so a wrong
 * stride, row order or palette shows up as a misplaced colour. The same pair of helpers is reused
 * after drawing, streaming and copying. Other tests cover resizing, device bitmaps, transparent
 * drawing, broken input and resources.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {
// bits is the storage taken by one pixel, not the colour depth, since the stride is worked out
// from it: a 15-bit pixel still fills 16 bits.
struct FormatCase {
    TPixelFormat format;
    int bits;
};
const FormatCase formats[] = {{pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},  {pf15bit, 16},
                              {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};

// A pixel decoded from the scan line as 0x00BBGGRR, by the layout of each
// format; what the GDI draws must come out the same way.
TColor ReadPixel(TBitmap& bmp, int x, int y)
{
    const Byte* row = static_cast<const Byte*>(bmp.ScanLine(y));
    // A colour table entry read as a number is 0x00RRGGBB, while RGBColor puts red in the lowest
    // byte, so red and blue have to change places.
    auto fromQuad = [](Cardinal q) { return RGBColor(Byte(q >> 16), Byte(q >> 8), Byte(q)); };
    switch (bmp.PixelFormat()) {
    case pf1bit:
        // The leftmost pixel sits in the highest bit: x = 0 shifts by 7, x = 4 by 3, and x = 8
        // starts the next byte.
        return fromQuad(bmp.ColorTable()[(row[x / 8] >> (7 - x % 8)) & 1]);
    case pf4bit:
        // Two pixels share a byte and the even one is in the high half, so x = 4 reads row[2]
        // shifted by 4.
        return fromQuad(bmp.ColorTable()[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]);
    case pf8bit:
        return fromQuad(bmp.ColorTable()[row[x]]);
    case pf15bit: {
        Word w = Word(row[2 * x] | row[2 * x + 1] << 8);
        // Scaling by 255 / 31 maps the five-bit range onto a full byte, so 31 becomes 255 and 16
        // becomes 131. White and black therefore compare exactly with clWhite and clBlack.
        return RGBColor(Byte((w >> 10 & 31) * 255 / 31), Byte((w >> 5 & 31) * 255 / 31), Byte((w & 31) * 255 / 31));
    }
    case pf16bit: {
        Word w = Word(row[2 * x] | row[2 * x + 1] << 8);
        // Green has six bits here, so it is masked and divided by 63; the red field starts one bit
        // higher than in the 15-bit layout.
        return RGBColor(Byte((w >> 11 & 31) * 255 / 31), Byte((w >> 5 & 63) * 255 / 63), Byte((w & 31) * 255 / 31));
    }
    case pf24bit:
        return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case pf32bit:
        return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default:
        return clNone;
    }
}

// White, with black at the top-left and bottom-right corners of an odd width.
void DrawCorners(TBitmap& bmp)
{
    bmp.Canvas()->Brush()->SetColor(clWhite);
    // Rect excludes its right and bottom edges, so the full width and height cover the picture
    // exactly.
    bmp.Canvas()->FillRect(Rect(0, 0, bmp.Width(), bmp.Height()));
    bmp.Canvas()->SetPixels(0, 0, clBlack);
    bmp.Canvas()->SetPixels(bmp.Width() - 1, bmp.Height() - 1, clBlack);
}

void ExpectCorners(TBitmap& bmp, const char* what)
{
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            bool corner = (x == 0 && y == 0) || (x == bmp.Width() - 1 && y == bmp.Height() - 1);
            // ASSERT_EQ leaves this helper at the first wrong pixel, which avoids a message for
            // every pixel, but the calling test carries on.
            ASSERT_EQ(ReadPixel(bmp, x, y), corner ? clBlack : clWhite)
                << what << " format " << bmp.PixelFormat() << " at " << x << "," << y;
        }
}
} // namespace

TEST(Bitmap, ScanLinesHaveTheRealStrideAndRunBottomUp)
{
    for (const FormatCase& f : formats) {
        TBitmap bmp;
        bmp.SetPixelFormat(f.format);
        // Five pixels fill no whole number of 32-bit units in the formats up to 24 bits, so the
        // padding at the end of the rows is put to the test.
        bmp.SetSize(5, 3);
        EXPECT_EQ(bmp.PixelFormat(), f.format);
        // Rows are padded to four bytes. At 24 bits, (120 + 31) / 32 = 4 units, or 16 bytes for 15
        // bytes of pixels; at 1 bit the result is 4 bytes.
        int stride = ((5 * f.bits + 31) / 32) * 4;
        EXPECT_EQ(bmp.RowStride(), stride);
        auto* row0 = static_cast<Byte*>(bmp.ScanLine(0));
        auto* row1 = static_cast<Byte*>(bmp.ScanLine(1));
        EXPECT_EQ(row0 - row1, stride) << "rows lie bottom-up, format " << f.format;
        DrawCorners(bmp);
        ExpectCorners(bmp, "drawn");
        // The canvas is asked as well, so that a matching mistake in drawing and decoding cannot
        // hide: (4, 2) is the black corner and (3, 2) its white neighbour.
        EXPECT_EQ(bmp.Canvas()->Pixels(4, 2), clBlack);
        EXPECT_EQ(bmp.Canvas()->Pixels(3, 2), clWhite);
    }
}

TEST(Bitmap, PixelsWrittenInMemoryAreSeenByTheCanvas)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(3, 2);
    auto* row = static_cast<Byte*>(bmp.ScanLine(1));
    // The third pixel starts at byte 2 * 3 = 6 of the row.
    row[6] = 0x00; // blue, green, red of the third pixel
    row[7] = 0x00;
    row[8] = 0xFF;
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 1), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 0), clBlack) << "a new bitmap is black";
    // With a height of 2 the valid rows are 0 and 1, so both neighbours of that range must be
    // refused.
    EXPECT_THROW(bmp.ScanLine(2), EInvalidGraphicOperation);
    EXPECT_THROW(bmp.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, BmpStreamsRoundTripEveryFormat)
{
    for (const FormatCase& f : formats) {
        TBitmap bmp;
        bmp.SetPixelFormat(f.format);
        bmp.SetSize(7, 4);
        DrawCorners(bmp);
        TMemoryStream stream;
        bmp.SaveToStream(&stream);
        stream.WriteBuffer("tail", 4); // what follows the picture stays unread
        // Loading starts at the current position, so the stream is wound back first.
        stream.SetPosition(0);
        TBitmap back;
        back.LoadFromStream(&stream);
        // The loader must stop right after the picture, leaving the four tail bytes, so that a
        // bitmap can be embedded in a longer stream.
        EXPECT_EQ(stream.Position(), stream.Size() - 4);
        EXPECT_EQ(back.PixelFormat(), f.format);
        EXPECT_EQ(back.Width(), 7);
        EXPECT_EQ(back.Height(), 4);
        ExpectCorners(back, "loaded");
    }
}

TEST(Bitmap, ReadsTopDownImagesAndRejectsBrokenOnes)
{
    // A 2x2 24-bit top-down image: red, green on top; blue, white below.
    const Byte pixels[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    // 0x4D42 is "BM" in little-endian order. The pixels start at 14 + 40 = 54, and the whole file
    // is 70 bytes, as each row of 6 bytes is padded to 8.
    BITMAPFILEHEADER fh{0x4D42, 14 + 40 + sizeof(pixels), 0, 0, 14 + 40};
    // The negative height marks the rows as stored top-down.
    BITMAPINFOHEADER ih{sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    TMemoryStream good;
    good.WriteBuffer(&fh, sizeof(fh));
    good.WriteBuffer(&ih, sizeof(ih));
    good.WriteBuffer(pixels, sizeof(pixels));
    good.SetPosition(0);
    TBitmap bmp;
    bmp.LoadFromStream(&good);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 0), clLime);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 1), clBlue);
    EXPECT_EQ(ReadPixel(bmp, 1, 1), clWhite);

    TMemoryStream shortData;
    shortData.WriteBuffer(&fh, sizeof(fh));
    shortData.WriteBuffer(&ih, sizeof(ih));
    // One byte short of the 16 that the header calls for.
    shortData.WriteBuffer(pixels, sizeof(pixels) - 1);
    shortData.SetPosition(0);
    EXPECT_THROW(bmp.LoadFromStream(&shortData), EInvalidGraphic);

    TMemoryStream notBmp;
    notBmp.WriteBuffer("GIF89a plus some more bytes", 27);
    notBmp.SetPosition(0);
    EXPECT_THROW(bmp.LoadFromStream(&notBmp), EInvalidGraphic);

    BITMAPINFOHEADER huge = ih;
    // 60000 rows of 180000 bytes make 10.8 billion bytes, more than a 32-bit size can hold, and no
    // pixel data follows the headers.
    huge.biWidth = 60000;
    huge.biHeight = 60000;
    TMemoryStream tooBig;
    tooBig.WriteBuffer(&fh, sizeof(fh));
    tooBig.WriteBuffer(&huge, sizeof(huge));
    tooBig.SetPosition(0);
    EXPECT_THROW(bmp.LoadFromStream(&tooBig), EInvalidGraphic);
}

TEST(Bitmap, ResizingKeepsThePictureAndFormatChangesConvertIt)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    bmp.SetSize(4, 4);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(Rect(0, 0, 4, 4));
    // Growing keeps the old 4x4 area in place; (3, 3) is its last pixel, while (5, 4) lies in the
    // new part and must be black.
    bmp.SetSize(6, 5);
    EXPECT_EQ(ReadPixel(bmp, 3, 3), clRed);
    EXPECT_EQ(ReadPixel(bmp, 5, 4), clBlack);
    // Going down to 8 bits passes through a colour table, which must contain pure red for this to
    // hold.
    bmp.SetPixelFormat(pf8bit);
    EXPECT_EQ(ReadPixel(bmp, 0, 0), clRed);
    bmp.SetPixelFormat(pf24bit);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clRed);
}

TEST(Bitmap, AssignMakesAnIndependentCopy)
{
    TBitmap a;
    a.SetPixelFormat(pf4bit);
    a.SetSize(5, 5);
    DrawCorners(a);
    a.SetTransparent(true);
    a.SetTransparentColor(clWhite);
    TBitmap b;
    b.Assign(&a);
    EXPECT_NE(b.Handle(), a.Handle());
    EXPECT_EQ(b.PixelFormat(), pf4bit);
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentColor(), clWhite);
    ExpectCorners(b, "copied");
    // (2, 2) is white in both bitmaps, so blackening it in the source would show in b if they
    // shared pixels.
    a.Canvas()->SetPixels(2, 2, clBlack);
    EXPECT_EQ(ReadPixel(b, 2, 2), clWhite);
}

TEST(Bitmap, DeviceBitmapBecomesADibForScanLines)
{
    TBitmap bmp(3, 3);
    EXPECT_EQ(bmp.HandleType(), bmDDB);
    EXPECT_EQ(bmp.PixelFormat(), pfDevice);
    // Painted before the conversion, to show that the contents are carried over.
    bmp.Canvas()->SetPixels(1, 1, clRed);
    // Called for its side effect: asking for a row turns the device bitmap into a DIB.
    bmp.ScanLine(0);
    EXPECT_EQ(bmp.HandleType(), bmDIB);
    EXPECT_NE(bmp.PixelFormat(), pfDevice);
    // ReadPixel returns clNone for a format it cannot decode, so this also requires the new format
    // to be one it knows.
    EXPECT_EQ(ReadPixel(bmp, 1, 1), clRed);
}

TEST(Bitmap, TransparentDrawingLeavesTheKeyColourOut)
{
    TBitmap sprite;
    sprite.SetPixelFormat(pf24bit);
    sprite.SetSize(4, 4);
    sprite.Canvas()->Brush()->SetColor(clFuchsia);
    sprite.Canvas()->FillRect(Rect(0, 0, 4, 4));
    sprite.Canvas()->SetPixels(1, 1, clBlue);
    sprite.SetTransparent(true);
    EXPECT_EQ(sprite.TransparentColor(), clFuchsia) << "bottom-left pixel by default";

    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(4, 4);
    target.Canvas()->Brush()->SetColor(clLime);
    target.Canvas()->FillRect(Rect(0, 0, 4, 4));
    target.Canvas()->Draw(0, 0, &sprite);
    EXPECT_EQ(target.Canvas()->Pixels(1, 1), clBlue);
    // (2, 2) is fuchsia in the sprite, so the lime below must show through.
    EXPECT_EQ(target.Canvas()->Pixels(2, 2), clLime);

    target.Canvas()->StretchDraw(Rect(0, 0, 4, 4), nullptr); // nothing to draw is no error
    sprite.SetTransparent(false);
    // Halving 4x4 to 2x2 makes target (1, 1) come from the sprite's lower right quarter, which is
    // all fuchsia. With transparency off the key colour is painted like any other.
    target.Canvas()->StretchDraw(Rect(0, 0, 2, 2), &sprite);
    EXPECT_EQ(target.Canvas()->Pixels(1, 1), clFuchsia);
}

TEST(Bitmap, LoadsFromAResource)
{
    TBitmap bmp;
    // The null module name stands for the running program, so the resource must be linked into the
    // test executable.
    bmp.LoadFromResourceName(reinterpret_cast<NativeUInt>(GetModuleHandleA(nullptr)), "GRAPHICSTESTBMP");
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Height(), 2);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 1), clBlue);
    EXPECT_THROW(bmp.LoadFromResourceName(reinterpret_cast<NativeUInt>(GetModuleHandleA(nullptr)), "NOSUCHBMP"),
                 EResNotFound);
}
