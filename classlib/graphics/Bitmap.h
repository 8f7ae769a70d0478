#pragma once
// A bitmap picture. Device-independent bitmaps are DIB sections: the pixels
// sit in memory laid out as Windows lays them out (rows bottom-up, each row
// padded to a multiple of 4 bytes), and ScanLine points straight into them.
// A pfDevice bitmap is a device-dependent bitmap of the screen's format
// until something asks for its pixels.
#include <vector>

#include "Colors.h"
#include "Graphic.h"

XMLT_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom)
XMLT_ENUM(TBitmapHandleType, bmDIB, bmDDB)
XMLT_ENUM(TTransparentMode, tmAuto, tmFixed)

class TBitmapCanvas;

class TBitmap : public TGraphic {
    XMLT_CLASS(TBitmap, TGraphic)

    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;

    // Its own canvas over a memory DC with the bitmap selected.
    TCanvas* Canvas();

    // nullptr for an empty bitmap.
    HBITMAP Handle();
    // Takes the bitmap (DIB section or not); the object deletes it later.
    void SetHandle(HBITMAP bitmap);
    // Gives the bitmap away: the object is empty afterwards.
    HBITMAP ReleaseHandle();
    TBitmapHandleType HandleType() const { return handleType_; }
    void SetHandleType(TBitmapHandleType value);
    // Changing the format converts the picture (to the nearest colours of
    // the new colour table for the indexed formats).
    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat value);
    // Row Row (0 is the top one) of a DIB; a device bitmap becomes a DIB.
    // Raises EInvalidGraphicOperation for a row outside the picture.
    void* ScanLine(int row);
    // Bytes from one row to the next in memory (rows padded to 4 bytes).
    int RowStride() const;

    bool Empty() const override { return width_ == 0 || height_ == 0; }
    int Width() const override { return width_; }
    void SetWidth(int value) override { SetSize(value, height_); }
    int Height() const override { return height_; }
    void SetHeight(int value) override { SetSize(width_, value); }
    // Keeps the part of the picture that still fits; new pixels are black.
    void SetSize(int width, int height) override;

    // The colour drawn as see-through when Transparent: the bottom-left
    // pixel under tmAuto, the set one under tmFixed.
    TColor TransparentColor();
    void SetTransparentColor(TColor value);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode value);

    // Colour table of the indexed formats as 0x00RRGGBB RGBQUAD values.
    std::vector<Cardinal> ColorTable() const;
    void SetColorTable(const std::vector<Cardinal>& colors);
    // A palette made from the colour table (owned by the bitmap), and the
    // colour table taken from a palette.
    HPALETTE Palette();
    void SetPalette(HPALETTE palette);

    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;

    // BMP files: a file header and a DIB. Reading accepts 1/4/8/16/24/32
    // bits, run-length coded 4 and 8 bits and top-down images; raises
    // EInvalidGraphic for anything else or for data that runs short.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    // A bitmap resource (RT_BITMAP) of the module.
    void LoadFromResourceName(NativeUInt instance, const String& name);
    void LoadFromResourceID(NativeUInt instance, int id);

    // Lets the canvas's memory DC go (it is made again when needed).
    void FreeContext();

protected:
    void Changed() override;

private:
    friend class TBitmapCanvas;
    struct Image;
    void FreeImage();
    // Replaces the image by a new one of that size and format, copying the
    // old pixels over when Keep.
    void NewImage(int width, int height, int bitsPerPixel, bool dib, bool keep);
    Byte* Row(int row) const;
    void LoadDib(const Byte* info, std::size_t infoSize, const Byte* bits, std::size_t bitsSize);
    void CanvasChanged(TObject* sender);

    HBITMAP handle_ = nullptr;
    Byte* bits_ = nullptr; // DIB pixels; nullptr for a device bitmap
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    bool bitfields565_ = false;
    bool topDown_ = false; // a taken DIB section may store rows top-down
    TBitmapHandleType handleType_ = bmDDB;
    HPALETTE palette_ = nullptr;
    TColor transparentColor_ = clDefault;
    TTransparentMode transparentMode_ = tmAuto;
    TBitmapCanvas* canvas_ = nullptr;
};

// Bits per pixel of the screen (a device bitmap's depth).
int ScreenBitsPerPixel();
