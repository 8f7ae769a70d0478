/*
 * Keeps a GDI bitmap, either a DIB section with directly addressable pixels or a device bitmap,
 * and draws, converts, loads and saves it. A new pixel store comes from one routine that builds
 * the handle from size, depth and kind and can carry the old pixels over; an existing handle can
 * also be adopted. The drawing canvas shares that handle through a memory DC, so the DC must let
 * go of the bitmap before it is deleted, blitted or filled by GDI. Files and resources are first
 * measured by a common header check and then decoded by a common loader, which always builds a DIB
 * section.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstring>

#include "Canvas.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"

// The canvas of a bitmap: a memory DC made on demand with the bitmap
// selected, given back whenever the bitmap's image is replaced.
class TBitmapCanvas : public TCanvas {
    XMLT_CLASS(TBitmapCanvas, TCanvas)
    explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
    ~TBitmapCanvas() override { FreeContext(); }

    // Checks HandleAllocated first, because asking for Handle would create a DC just to throw it
    // away. The canvas drops its handle before the DC is deleted, so it is not left with a dead
    // one.
    void FreeContext()
    {
        if (!HandleAllocated())
            return;
        HDC dc = Handle();
        SetHandle(nullptr);
        // GDI does not delete a bitmap that is still selected into a DC, so the DC's original
        // bitmap goes back in before the owner can call DeleteObject on its own. oldBitmap_ is
        // null when the DC was made while the bitmap had no handle.
        if (oldBitmap_)
            SelectObject(dc, oldBitmap_);
        oldBitmap_ = nullptr;
        DeleteDC(dc);
    }

protected:
    // With no handle in the bitmap, the DC keeps the 1x1 monochrome bitmap every new memory DC
    // starts with, and nothing drawn reaches the owner. NewImage calls FreeContext for this reason
    // too: the next use of the canvas then selects the new handle.
    void CreateHandle() override
    {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            throw EOutOfResources(SGraphics::SOutOfResources);
        if (bitmap_->handle_)
            oldBitmap_ = SelectObject(dc, bitmap_->handle_);
        SetHandle(dc);
    }

private:
    TBitmap* bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
};

namespace {
int StrideOf(int width, int bitsPerPixel)
{
    // Rounds the row's bits up to whole 32-bit units, the row alignment of DIBs. Ten pixels of 24
    // bits are 240 bits: (240 + 31) / 32 = 8 units, so 32 bytes, of which 30 hold pixels.
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Default colour tables: black and white; the sixteen standard colours; the
// sixteen followed by a 6x6x6 colour cube and 24 greys.
std::vector<Cardinal> DefaultColorTable(int bitsPerPixel)
{
    // Entries are 0xRRGGBB. Stored little-endian, that gives the bytes blue, green, red, 0, which
    // is the layout of RGBQUAD, so tables can be handed to GDI by a plain cast.
    static const Cardinal standard16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                            0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<Cardinal> table;
    if (bitsPerPixel == 1)
        table = {0x000000, 0xFFFFFF};
    else if (bitsPerPixel == 4 || bitsPerPixel == 8)
        table.assign(std::begin(standard16), std::end(standard16));
    if (bitsPerPixel == 8) {
        // The cube takes six levels per channel, 0, 51, 102, 153, 204 and 255, making 216 entries.
        // With the 16 before it and the 24 greys after it (8 up to 238) the table has exactly 256
        // entries.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    table.push_back(Cardinal(r * 51) << 16 | Cardinal(g * 51) << 8 | Cardinal(b * 51));
        for (int i = 0; i < 24; ++i) {
            Cardinal v = 8 + i * 10;
            table.push_back(v << 16 | v << 8 | v);
        }
    }
    return table;
}

// BITMAPINFO with room for a full colour table or the three bit masks.
struct DibInfo {
    BITMAPINFOHEADER Header{};
    Cardinal Colors[256] = {};

    // The cast relies on Colors following the header without a gap, as bmiColors does in
    // BITMAPINFO; keep the two members adjacent and in this order.
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

DibInfo MakeDibInfo(int width, int height, int bitsPerPixel, bool bitfields565, const std::vector<Cardinal>& table)
{
    DibInfo d;
    d.Header.biSize = sizeof(BITMAPINFOHEADER);
    d.Header.biWidth = width;
    // A positive height asks for bottom-up rows. NewImage sets topDown_ to false and SaveToStream
    // writes its rows to match this.
    d.Header.biHeight = height;
    d.Header.biPlanes = 1;
    d.Header.biBitCount = static_cast<WORD>(bitsPerPixel);
    d.Header.biCompression = BI_RGB;
    // Plain BI_RGB at 16 bits means 5-5-5 pixels, so 5-6-5 has to be spelled out as BI_BITFIELDS
    // with its three masks in the first slots of the colour table.
    if (bitsPerPixel == 16 && bitfields565) {
        d.Header.biCompression = BI_BITFIELDS;
        d.Colors[0] = 0xF800;
        d.Colors[1] = 0x07E0;
        d.Colors[2] = 0x001F;
    } else if (bitsPerPixel <= 8) {
        std::size_t n = std::min<std::size_t>(table.size(), std::size_t(1) << bitsPerPixel);
        std::copy_n(table.begin(), n, d.Colors);
        d.Header.biClrUsed = static_cast<DWORD>(n);
    }
    return d;
}

// Two memory DCs around a blit between bitmaps.
void BlitBitmap(HBITMAP dst, int dstW, int dstH, HBITMAP src, int srcW, int srcH, DWORD rop = SRCCOPY)
{
    HDC dd = CreateCompatibleDC(nullptr);
    HDC sd = CreateCompatibleDC(nullptr);
    HGDIOBJ od = SelectObject(dd, dst);
    HGDIOBJ os = SelectObject(sd, src);
    // Copies only the common top-left area and never stretches. A bitmap can be selected into one
    // DC at a time, so callers must first release the canvas DC of either bitmap, or the
    // SelectObject above fails.
    BitBlt(dd, 0, 0, std::min(dstW, srcW), std::min(dstH, srcH), sd, 0, 0, rop);
    SelectObject(dd, od);
    SelectObject(sd, os);
    DeleteDC(dd);
    DeleteDC(sd);
}

const char* const RT_BITMAP_NAME = reinterpret_cast<const char*>(RT_BITMAP);
} // namespace

struct TBitmap::Image {
    HBITMAP Handle;
    Byte* Bits;
    int Width, Height, BitsPerPixel;
    bool TopDown;
};

TBitmap::TBitmap() : bitsPerPixel_(ScreenBitsPerPixel()) {}

TBitmap::TBitmap(int width, int height) : TBitmap()
{
    SetSize(width, height);
}

TBitmap::~TBitmap()
{
    // The canvas goes first, while the handle still exists, because its destructor deselects the
    // bitmap. The pointer is cleared because FreeImage calls FreeContext, which would otherwise
    // reach into the deleted canvas.
    delete canvas_;
    canvas_ = nullptr;
    FreeImage();
}

TCanvas* TBitmap::Canvas()
{
    if (!canvas_) {
        canvas_ = new TBitmapCanvas(this);
        // Drawing on the canvas is reported as a change of the bitmap itself.
        canvas_->OnChange = TNotifyEvent(this, &TBitmap::CanvasChanged);
    }
    return canvas_;
}

void TBitmap::CanvasChanged(TObject*)
{
    Changed();
}

void TBitmap::Changed()
{
    TGraphic::Changed();
}

void TBitmap::FreeContext()
{
    if (canvas_)
        canvas_->FreeContext();
}

// Leaves width_ and height_ alone; callers that do not build a new image right away set them to 0
// themselves. The DC is released before DeleteObject, and bits_ is cleared because a DIB section's
// pixels vanish with its handle.
void TBitmap::FreeImage()
{
    FreeContext();
    if (handle_)
        DeleteObject(handle_);
    if (palette_)
        DeleteObject(palette_);
    handle_ = nullptr;
    palette_ = nullptr;
    bits_ = nullptr;
    topDown_ = false;
}

// The bitmap still owns the handle it returns; ReleaseHandle is the way to take it over.
HBITMAP TBitmap::Handle()
{
    return handle_;
}

int TBitmap::RowStride() const
{
    return StrideOf(width_, bitsPerPixel_);
}

// Rows count from the top of the picture whatever the storage order. In a bottom-up image of
// height 4, row 0 lies at 3 * stride and row 3 at the start of bits_. Needs a DIB section, since
// bits_ is null for a device bitmap.
Byte* TBitmap::Row(int row) const
{
    int stride = RowStride();
    return bits_ + static_cast<std::size_t>(topDown_ ? row : height_ - 1 - row) * stride;
}

// Replaces the image: the old handle is set aside, the new one is created, pixels are copied if
// keep is set, and the old handle is deleted last. A width or height of 0 ends with no handle.
// When creation fails, the old image is deleted as well and the size becomes 0 before the
// exception leaves. It does not call Changed; callers do that.
void TBitmap::NewImage(int width, int height, int bitsPerPixel, bool dib, bool keep)
{
    Image old{handle_, bits_, width_, height_, bitsPerPixel_, topDown_};
    std::vector<Cardinal> table;
    // The table must be read while handle_ and bits_ still describe the old image. It is carried
    // over only at an unchanged depth, where the copied pixel indices need the same colours.
    if (keep && handle_ && bits_ && bitsPerPixel == bitsPerPixel_ && bitsPerPixel <= 8)
        table = ColorTable();
    else
        table = DefaultColorTable(bitsPerPixel);

    FreeContext();
    if (palette_)
        DeleteObject(palette_);
    palette_ = nullptr;
    handle_ = nullptr;
    bits_ = nullptr;
    topDown_ = false;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    bitsPerPixel_ = bitsPerPixel;
    handleType_ = dib ? bmDIB : bmDDB;

    if (width_ > 0 && height_ > 0) {
        // Limits the pixel data to 1 GiB.
        if (static_cast<Int64>(StrideOf(width_, bitsPerPixel)) * height_ > (Int64(1) << 30)) {
            if (old.Handle)
                DeleteObject(old.Handle);
            width_ = height_ = 0;
            throw EOutOfResources(SGraphics::SOutOfResources);
        }
        if (dib) {
            DibInfo info = MakeDibInfo(width_, height_, bitsPerPixel, bitfields565_, table);
            void* bits = nullptr;
            handle_ = CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
            bits_ = static_cast<Byte*>(bits);
        } else {
            HDC screen = GetDC(nullptr);
            // Compatible with the screen DC, not with a fresh memory DC: that one holds a
            // monochrome bitmap, and the result would be monochrome too.
            handle_ = CreateCompatibleBitmap(screen, width_, height_);
            ReleaseDC(nullptr, screen);
            if (handle_) {
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ o = SelectObject(dc, handle_);
                // The content of a new device bitmap is undefined, so it is blackened. A DIB
                // section without a file mapping starts zeroed and needs no such step.
                PatBlt(dc, 0, 0, width_, height_, BLACKNESS);
                SelectObject(dc, o);
                DeleteDC(dc);
            }
        }
        if (!handle_) {
            if (old.Handle)
                DeleteObject(old.Handle);
            width_ = height_ = 0;
            throw EOutOfResources(SGraphics::SOutOfResources);
        }
    }

    if (keep && old.Handle && handle_) {
        if (bits_ && old.Bits && old.BitsPerPixel == bitsPerPixel_) {
            // Same layout: copy the bytes, so indexed pixels keep their indices.
            int oldStride = StrideOf(old.Width, old.BitsPerPixel);
            int rowBytes = std::min(oldStride, RowStride());
            for (int r = 0; r < std::min(old.Height, height_); ++r) {
                const Byte* from = old.Bits + std::size_t(old.TopDown ? r : old.Height - 1 - r) * oldStride;
                std::memcpy(Row(r), from, rowBytes);
            }
        } else
            BlitBitmap(handle_, width_, height_, old.Handle, old.Width, old.Height);
    }
    if (old.Handle)
        DeleteObject(old.Handle);
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes count as 0 before the comparison, so SetSize(-5, -5) on an empty bitmap does
    // nothing and raises no change event.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    NewImage(width, height, bitsPerPixel_, handleType_ == bmDIB, true);
    Changed();
}

// Takes ownership of the handle: FreeImage will delete it later. If the object is not a bitmap,
// the exception comes before handle_ is set, so the bitmap stays empty and the handle remains the
// caller's.
void TBitmap::SetHandle(HBITMAP bitmap)
{
    if (bitmap == handle_)
        return;
    FreeImage();
    width_ = height_ = 0;
    if (bitmap) {
        DIBSECTION ds{};
        BITMAP bm{};
        // GetObject fills a whole DIBSECTION only for DIB sections. For a device bitmap it returns
        // the smaller size of BITMAP, which the second test accepts.
        if (GetObjectA(bitmap, sizeof(ds), &ds) == sizeof(ds)) {
            handleType_ = bmDIB;
            width_ = ds.dsBmih.biWidth;
            height_ = std::abs(ds.dsBmih.biHeight);
            topDown_ = ds.dsBmih.biHeight < 0;
            bitsPerPixel_ = ds.dsBmih.biBitCount;
            bitfields565_ = bitsPerPixel_ == 16 && ds.dsBmih.biCompression == BI_BITFIELDS &&
                            ds.dsBitfields[1] == 0x07E0;
            bits_ = static_cast<Byte*>(ds.dsBm.bmBits);
        } else if (GetObjectA(bitmap, sizeof(bm), &bm) == sizeof(bm)) {
            handleType_ = bmDDB;
            width_ = bm.bmWidth;
            height_ = bm.bmHeight;
            bitsPerPixel_ = bm.bmBitsPixel * bm.bmPlanes;
        } else
            throw EInvalidGraphic(SGraphics::SInvalidBitmap);
        handle_ = bitmap;
    }
    Changed();
}

// Hands the handle to the caller, who must delete it. It is deselected from the canvas and cleared
// before FreeImage, which then deletes only the palette.
HBITMAP TBitmap::ReleaseHandle()
{
    FreeContext();
    HBITMAP h = handle_;
    handle_ = nullptr;
    FreeImage();
    width_ = height_ = 0;
    return h;
}

void TBitmap::SetHandleType(TBitmapHandleType value)
{
    if (value == handleType_)
        return;
    int bpp = bitsPerPixel_;
    // A device bitmap always takes the screen's depth. In the other direction, a depth that is not
    // among the listed DIB depths becomes 32 bits.
    if (value == bmDDB)
        bpp = ScreenBitsPerPixel();
    else if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        bpp = 32;
    bitfields565_ = bpp == 16;
    NewImage(width_, height_, bpp, value == bmDIB, true);
    Changed();
}

TPixelFormat TBitmap::PixelFormat() const
{
    if (handleType_ == bmDDB)
        return pfDevice;
    switch (bitsPerPixel_) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return bitfields565_ ? pf16bit : pf15bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
    }
}

void TBitmap::SetPixelFormat(TPixelFormat value)
{
    if (value == PixelFormat())
        return;
    // Indexed by TPixelFormat, so it depends on the order device, 1, 4, 8, 15, 16, 24, 32 of the
    // enumeration. pfCustom has no entry and is refused before the lookup.
    static const int bits[] = {0, 1, 4, 8, 16, 16, 24, 32};
    if (value == pfDevice) {
        SetHandleType(bmDDB);
        return;
    }
    if (value == pfCustom)
        throw EInvalidGraphic(SGraphics::SInvalidPixelFormat);
    // Set before NewImage, which reads the flag to choose the masks of a 16-bit image.
    bitfields565_ = value == pf16bit;
    NewImage(width_, height_, bits[value], true, true);
    Changed();
}

// Row 0 is the top row. A device bitmap is turned into a DIB section first, which replaces its
// handle. The pointer stays valid only until the image is replaced or freed, and writing through
// it does not raise Changed.
void* TBitmap::ScanLine(int row)
{
    if (handleType_ == bmDDB)
        SetHandleType(bmDIB);
    if (row < 0 || row >= height_ || !bits_)
        throw EInvalidGraphicOperation(SGraphics::SScanLine);
    // Pixels drawn through GDI may still be queued.
    GdiFlush();
    return Row(row);
}

TColor TBitmap::TransparentColor()
{
    if (transparentMode_ == tmFixed)
        return transparentColor_;
    if (Empty())
        return clDefault;
    // In automatic mode the bottom-left pixel names the transparent colour, so it can change
    // whenever the picture does.
    return Canvas()->Pixels(0, height_ - 1);
}

// clDefault stands for automatic mode; every other colour switches to fixed mode.
void TBitmap::SetTransparentColor(TColor value)
{
    if (value == transparentColor_ && transparentMode_ == (value == clDefault ? tmAuto : tmFixed))
        return;
    transparentColor_ = value;
    transparentMode_ = value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode value)
{
    if (value == transparentMode_)
        return;
    if (value == tmAuto)
        SetTransparentColor(clDefault);
    else
        SetTransparentColor(TransparentColor());
}

// Gives the entries as 0xRRGGBB, or an empty table for device bitmaps and depths above 8 bits. It
// is cut to the number of entries GDI reports, so a failed call also gives an empty table.
std::vector<Cardinal> TBitmap::ColorTable() const
{
    std::vector<Cardinal> table;
    if (!handle_ || !bits_ || bitsPerPixel_ > 8)
        return table;
    table.resize(std::size_t(1) << bitsPerPixel_);
    HDC dc = CreateCompatibleDC(nullptr);
    // The canvas may hold the bitmap in its own DC: ask through that one.
    HDC use = canvas_ && canvas_->HandleAllocated() ? canvas_->Handle() : dc;
    HGDIOBJ o = use == dc ? SelectObject(dc, handle_) : nullptr;
    UINT n = GetDIBColorTable(use, 0, static_cast<UINT>(table.size()), reinterpret_cast<RGBQUAD*>(table.data()));
    if (o)
        SelectObject(dc, o);
    DeleteDC(dc);
    table.resize(n);
    return table;
}

void TBitmap::SetColorTable(const std::vector<Cardinal>& colors)
{
    if (!handle_ || !bits_ || bitsPerPixel_ > 8 || colors.empty())
        return;
    // SetDIBColorTable works on the DIB section selected into a DC, here the canvas's. The bitmap
    // stays selected there afterwards, so code that needs it free must call FreeContext.
    HDC dc = Canvas()->Handle();
    UINT n = static_cast<UINT>(std::min<std::size_t>(colors.size(), std::size_t(1) << bitsPerPixel_));
    SetDIBColorTable(dc, 0, n, reinterpret_cast<const RGBQUAD*>(colors.data()));
    // The cached palette was built from the old colours; Palette makes a new one on demand.
    if (palette_)
        DeleteObject(palette_);
    palette_ = nullptr;
    Changed();
}

// Built from the colour table on first use and then cached. The bitmap owns it and deletes it with
// the image or when the table changes, so callers must not delete it. Null for images without a
// colour table.
HPALETTE TBitmap::Palette()
{
    if (palette_)
        return palette_;
    std::vector<Cardinal> table = ColorTable();
    if (table.empty())
        return nullptr;
    std::vector<Byte> buffer(sizeof(LOGPALETTE) + table.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        Cardinal c = table[i];
        lp->palPalEntry[i] = {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
    }
    palette_ = CreatePalette(lp);
    return palette_;
}

// Only the colours are copied; the palette handle is not kept and stays the caller's. Palette
// entries are ordered red, green, blue and are repacked here as 0xRRGGBB.
void TBitmap::SetPalette(HPALETTE palette)
{
    if (!palette)
        return;
    PALETTEENTRY entries[256];
    UINT n = GetPaletteEntries(palette, 0, 256, entries);
    std::vector<Cardinal> table(n);
    for (UINT i = 0; i < n; ++i)
        table[i] = Cardinal(entries[i].peRed) << 16 | Cardinal(entries[i].peGreen) << 8 | entries[i].peBlue;
    SetColorTable(table);
}

void TBitmap::Assign(TPersistent* source)
{
    if (!source) {
        FreeImage();
        width_ = height_ = 0;
        Changed();
        return;
    }
    // Assigning a bitmap to itself must stop here, since freeing the image below would destroy the
    // source.
    if (source == this)
        return;
    if (auto* src = dynamic_cast<TBitmap*>(source)) {
        FreeImage();
        width_ = height_ = 0;
        bitfields565_ = src->bitfields565_;
        bitsPerPixel_ = src->bitsPerPixel_;
        handleType_ = src->handleType_;
        NewImage(src->width_, src->height_, src->bitsPerPixel_, src->handleType_ == bmDIB, false);
        if (handle_) {
            if (bits_ && src->bits_) {
                // The table travels with the pixels because the rows are copied as raw indices.
                // For depths above 8 bits ColorTable is empty and SetColorTable does nothing.
                SetColorTable(src->ColorTable());
                for (int r = 0; r < height_; ++r)
                    std::memcpy(Row(r), src->Row(r), RowStride());
            } else {
                // The source's canvas may hold its bitmap, and BlitBitmap could not select it into
                // a second DC.
                src->FreeContext();
                BlitBitmap(handle_, width_, height_, src->handle_, src->width_, src->height_);
            }
        }
        transparentColor_ = src->transparentColor_;
        transparentMode_ = src->transparentMode_;
        SetTransparent(src->Transparent());
        Changed();
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        // Another kind of picture is drawn over white at its own size.
        FreeImage();
        width_ = height_ = 0;
        NewImage(graphic->Width(), graphic->Height(), bitsPerPixel_, handleType_ == bmDIB, false);
        if (handle_) {
            TCanvas* c = Canvas();
            c->Brush()->SetColor(clWhite);
            c->Brush()->SetStyle(bsSolid);
            c->FillRect(Rect(0, 0, width_, height_));
            c->Draw(0, 0, graphic);
        }
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect)
{
    if (Empty() || !handle_)
        return;
    HDC dst = canvas->Handle();
    HDC src = Canvas()->Handle();
    // COLORONCOLOR drops surplus pixels when shrinking, where the default mode combines them with
    // AND and darkens the picture. The previous mode is restored, as the DC belongs to the
    // caller's canvas.
    int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
    if (Transparent())
        TransparentBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, width_, height_,
                       ColorToRGB(TransparentColor()) & 0xFFFFFF);
    else
        StretchBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, width_, height_,
                   canvas->CopyMode());
    SetStretchBltMode(dst, oldMode);
}

// ---- BMP files ----
//
// A BMP file is a 14-byte file header followed by a packed DIB:
//   offset size  description
//   0      2     "BM"
//   2      4     file size (not trusted)
//   10     4     offset of the pixel data from the start of the file
//   14     4     size of the info header (40, or 108/124 for the later ones)
//   18     ...   rest of the info header, then the three bit masks of a
//                BI_BITFIELDS image with a 40-byte header, then the colour
//                table (biClrUsed entries, 0 meaning 2^bits for <= 8 bits)
//   offset ...   rows bottom-up (top-down when biHeight < 0), each padded
//                to 4 bytes; or the run-length codes of biSizeImage bytes.
// A bitmap resource is the packed DIB alone, the pixels right after the
// colour table.

namespace {
#pragma pack(push, 2)
// Packed to 2 bytes so that Size sits at offset 2, as in the file. With natural alignment it would
// move to offset 4 and the struct would grow to 16 bytes.
struct BmpFileHeader {
    Word Type;
    Cardinal Size;
    Word Reserved1, Reserved2;
    Cardinal OffBits;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);

struct DibLayout {
    BITMAPINFOHEADER Header{};
    std::size_t HeaderSize = 0; // as stored
    std::size_t TableBytes = 0; // masks and colour table after the header
    std::size_t BitsBytes = 0;  // pixel data
};

// Checks an info header and works out the sizes of what follows it.
DibLayout ReadLayout(const Byte* data, std::size_t size)
{
    DibLayout l;
    if (size < sizeof(DWORD))
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    DWORD headerSize;
    std::memcpy(&headerSize, data, sizeof(headerSize));
    // The size field must cover at least the 40 bytes copied next and must not claim more than the
    // data hold.
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > 1024 || headerSize > size)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    std::memcpy(&l.Header, data, sizeof(BITMAPINFOHEADER));
    l.HeaderSize = headerSize;
    const BITMAPINFOHEADER& h = l.Header;
    int bpp = h.biBitCount;
    bool okBits = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    bool okCompression = h.biCompression == BI_RGB || (h.biCompression == BI_RLE8 && bpp == 8) ||
                         (h.biCompression == BI_RLE4 && bpp == 4) ||
                         (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32));
    bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    // The height's size in 64 bits: the lowest 32-bit height has no
    // positive 32-bit counterpart and would pass as negative.
    const Int64 rows = h.biHeight < 0 ? -Int64(h.biHeight) : Int64(h.biHeight);
    // Run-length codes describe rows from the bottom up, so a compressed image with a negative
    // height is refused.
    if (!okBits || !okCompression || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > 65536 || rows > 65536 || (rle && h.biHeight < 0))
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    // biClrUsed may also be set for images above 8 bits. Such a table is not used for the pixels,
    // but it takes up room in front of them and must be counted.
    std::size_t colors = h.biClrUsed;
    if (colors == 0 && bpp <= 8)
        colors = std::size_t(1) << bpp;
    if (colors > 256 && bpp <= 8)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    if (colors > 65536)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    l.TableBytes = colors * 4;
    if (h.biCompression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER))
        l.TableBytes += 12;
    Int64 plain = Int64(StrideOf(h.biWidth, bpp)) * rows;
    if (plain > (Int64(1) << 30))
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    // Plain size follows from the dimensions: 100 x 50 at 24 bits has a stride of 300 bytes and so
    // 15000 bytes. The length of run-length data cannot be computed this way and is taken from
    // biSizeImage; 0 there is refused.
    l.BitsBytes = rle ? h.biSizeImage : static_cast<std::size_t>(plain);
    if (l.BitsBytes == 0)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    return l;
}
} // namespace

// Info is the header and table as stored; Bits the pixel data. Plain
// images are copied row by row, everything else is decoded by GDI.
void TBitmap::LoadDib(const Byte* info, std::size_t infoSize, const Byte* bits, std::size_t bitsSize)
{
    // Header and lengths are checked before FreeImage, so data refused up to that point leave the
    // current image untouched. Failures after it leave the bitmap empty.
    DibLayout l = ReadLayout(info, infoSize);
    if (infoSize < l.HeaderSize + l.TableBytes || bitsSize < l.BitsBytes)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    const BITMAPINFOHEADER& h = l.Header;
    int width = h.biWidth;
    int height = std::abs(h.biHeight);
    int bpp = h.biBitCount;
    const Byte* table = info + l.HeaderSize;
    bool bitfields = h.biCompression == BI_BITFIELDS;
    DWORD masks[3] = {};
    // The masks are read right behind a 40-byte header, or from offset 40 inside a longer one.
    if (bitfields)
        std::memcpy(masks, l.HeaderSize == sizeof(BITMAPINFOHEADER) ? table : info + sizeof(BITMAPINFOHEADER),
                    sizeof(masks));
    bool masks565 = bitfields && bpp == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
    bool masks555 = bitfields && bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    bool masks888 = bitfields && bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    // Plain means the stored rows already have the layout NewImage creates, so bytes can be
    // copied: uncompressed images and the three usual mask sets.
    bool plain = h.biCompression == BI_RGB || masks565 || masks555 || masks888;

    // Odd bit masks become 32-bit pixels.
    int targetBpp = plain ? bpp : (bitfields ? 32 : bpp);
    std::vector<Cardinal> colors;
    if (bpp <= 8) {
        std::size_t n = std::min<std::size_t>(l.TableBytes / 4, std::size_t(1) << bpp);
        colors.resize(n);
        std::memcpy(colors.data(), table, n * 4);
    }

    FreeImage();
    width_ = height_ = 0;
    // NewImage picks 5-6-5 or 5-5-5 from this flag, so it is set first.
    bitfields565_ = masks565;
    NewImage(width, height, targetBpp, true, false);
    if (!colors.empty())
        SetColorTable(colors);
    // SetColorTable left the bitmap selected in the canvas DC, and SetDIBits requires that it is
    // selected in none.
    FreeContext();
    if (plain) {
        int stride = RowStride();
        for (int r = 0; r < height; ++r) {
            // Stored row r counted from the bottom unless top-down.
            int top = h.biHeight < 0 ? r : height - 1 - r;
            std::memcpy(Row(top), bits + std::size_t(r) * stride, stride);
        }
    } else {
        std::vector<Byte> src(info, info + l.HeaderSize + l.TableBytes);
        HDC dc = CreateCompatibleDC(nullptr);
        // Converts odd masks to 32-bit pixels and unpacks run-length codes into the 4- or 8-bit
        // section made above. A result of 0 rows counts as bad data.
        int done = SetDIBits(dc, handle_, 0, height, bits, reinterpret_cast<BITMAPINFO*>(src.data()), DIB_RGB_COLORS);
        DeleteDC(dc);
        if (done == 0) {
            FreeImage();
            width_ = height_ = 0;
            throw EInvalidGraphic(SGraphics::SInvalidBitmap);
        }
    }
    Changed();
}

void TBitmap::LoadFromStream(TStream* stream)
{
    Int64 start = stream->Position();
    // Matches SaveToStream, which writes nothing for an empty bitmap.
    if (stream->Size() - start <= 0) {
        // What an empty bitmap saves: nothing.
        FreeImage();
        width_ = height_ = 0;
        Changed();
        return;
    }
    // Reads header, table and pixels into memory and passes them to LoadDib. The stream may start
    // in the middle of a larger one, so offsets from the file header are counted from start.
    BmpFileHeader fh{};
    if (stream->Read(&fh, sizeof(fh)) != sizeof(fh) || fh.Type != 0x4D42)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    Cardinal headerSize = 0;
    if (stream->Read(&headerSize, sizeof(headerSize)) != sizeof(headerSize) || headerSize < sizeof(BITMAPINFOHEADER) ||
        headerSize > 1024)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    std::vector<Byte> info(headerSize);
    std::memcpy(info.data(), &headerSize, sizeof(headerSize));
    stream->ReadBuffer(info.data() + sizeof(headerSize), headerSize - sizeof(headerSize));
    DibLayout l = ReadLayout(info.data(), info.size());
    // The table lies between the header and the pixels; trust OffBits for
    // where the pixels start when it points past the table.
    std::size_t afterHeader = sizeof(BmpFileHeader) + headerSize;
    std::size_t tableBytes = l.TableBytes;
    // Some files store fewer colours than the header implies. An 8-bit image with biClrUsed 0
    // implies 1024 table bytes; if OffBits is 118, only 118 - 54 = 64 bytes, 16 colours, are read.
    if (fh.OffBits >= afterHeader && fh.OffBits - afterHeader < tableBytes)
        tableBytes = fh.OffBits - afterHeader;
    // Sized for the full table, so entries the file does not store stay zero, which is black, and
    // LoadDib finds the length it expects.
    info.resize(headerSize + l.TableBytes);
    stream->ReadBuffer(info.data() + headerSize, tableBytes);
    if (fh.OffBits > afterHeader + tableBytes)
        stream->SetPosition(start + fh.OffBits);
    // Compared before the buffer is allocated, so a short stream does not cost a large allocation
    // first.
    if (stream->Size() - stream->Position() < static_cast<Int64>(l.BitsBytes))
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    std::vector<Byte> bits(l.BitsBytes);
    stream->ReadBuffer(bits.data(), bits.size());
    LoadDib(info.data(), info.size(), bits.data(), bits.size());
}

void TBitmap::SaveToStream(TStream* stream)
{
    if (Empty())
        return;
    // Only a DIB section has bytes to write, so a device bitmap is saved through a temporary
    // converted copy, and its own handle and kind stay as they are.
    if (handleType_ == bmDDB || !bits_) {
        TBitmap copy;
        copy.Assign(this);
        copy.SetHandleType(bmDIB);
        copy.SaveToStream(stream);
        return;
    }
    // Drawing still queued in GDI must reach the pixel memory before the rows are read.
    GdiFlush();
    std::vector<Cardinal> table = ColorTable();
    DibInfo dib = MakeDibInfo(width_, height_, bitsPerPixel_, bitfields565_, table);
    std::size_t tableBytes = bitsPerPixel_ <= 8 ? table.size() * 4 : (dib.Header.biCompression == BI_BITFIELDS ? 12 : 0);
    int stride = RowStride();
    dib.Header.biSizeImage = static_cast<DWORD>(stride) * height_;
    BmpFileHeader fh{};
    fh.Type = 0x4D42;
    // With 256 colours the pixels start at 14 + 40 + 1024 = 1078; a 5-6-5 image has 12 bytes of
    // masks and starts at 66.
    fh.OffBits = static_cast<Cardinal>(sizeof(fh) + sizeof(BITMAPINFOHEADER) + tableBytes);
    fh.Size = fh.OffBits + dib.Header.biSizeImage;
    stream->WriteBuffer(&fh, sizeof(fh));
    stream->WriteBuffer(&dib.Header, sizeof(BITMAPINFOHEADER));
    stream->WriteBuffer(dib.Colors, tableBytes);
    // Bottom row first, to match the positive biHeight. Row hides the storage order, so a top-down
    // section is written correctly too.
    for (int r = height_ - 1; r >= 0; --r)
        stream->WriteBuffer(Row(r), stride);
}

// A resource has no file header and thus no pixel offset: the pixels are taken to begin right
// after the header and table sizes that ReadLayout computes.
void TBitmap::LoadFromResourceName(NativeUInt instance, const String& name)
{
    TResourceStream res(instance, name, RT_BITMAP_NAME);
    const Byte* data = static_cast<const Byte*>(res.Memory());
    std::size_t size = static_cast<std::size_t>(res.Size());
    DibLayout l = ReadLayout(data, size);
    std::size_t infoSize = l.HeaderSize + l.TableBytes;
    if (size < infoSize)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    LoadDib(data, infoSize, data + infoSize, size - infoSize);
}

void TBitmap::LoadFromResourceID(NativeUInt instance, int id)
{
    TResourceStream res(instance, id, RT_BITMAP_NAME);
    const Byte* data = static_cast<const Byte*>(res.Memory());
    std::size_t size = static_cast<std::size_t>(res.Size());
    DibLayout l = ReadLayout(data, size);
    std::size_t infoSize = l.HeaderSize + l.TableBytes;
    if (size < infoSize)
        throw EInvalidGraphic(SGraphics::SInvalidBitmap);
    LoadDib(data, infoSize, data + infoSize, size - infoSize);
}

int ScreenBitsPerPixel()
{
    HDC dc = GetDC(nullptr);
    // Depth is bits per plane times planes, so both values are needed for displays that split a
    // pixel over several planes.
    int bpp = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return bpp;
}
