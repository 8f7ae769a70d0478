/*
 * Keeps an icon as a live HICON and, when it was read from a stream, also as the bytes of the
 * whole .ico image in data_. Loading checks the directory, stores the bytes and lets LoadFromData
 * pick one entry and build the handle from it. Saving writes data_ back if there is any, and
 * otherwise builds a one-image file from the bitmaps behind the handle. SetHandle and
 * ReleaseHandle empty data_, so that old bytes are not saved for a new handle. A requested size
 * has to be set before loading, because it is looked at while the handle is made from data_.
 */
#include "Icon.h"

#include <cstring>
#include <vector>

#include "Canvas.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"

// An .ico file:
//   offset size  description
//   0      2     0
//   2      2     1 (icon)
//   4      2     number of images N
//   6      16*N  entries: width, height (0 = 256), colours, 0, planes,
//                bits per pixel, size of the image, offset of the image
//   ...          images: a DIB of twice the height (colour rows, then the
//                1-bit mask) or a PNG file

namespace {
#pragma pack(push, 2)
struct IconDir {
    Word Reserved, Type, Count;
};
struct IconDirEntry {
    Byte Width, Height, ColorCount, Reserved;
    Word Planes, BitCount;
    Cardinal BytesInRes, ImageOffset;
};
#pragma pack(pop)
// Both records are copied to and from the stream as raw bytes, so their sizes must match the file:
// three words make 6, and four bytes, two words and two Cardinals make 16.
static_assert(sizeof(IconDir) == 6 && sizeof(IconDirEntry) == 16);

int EntrySide(Byte b)
{
    return b == 0 ? 256 : b;
}
} // namespace

TIcon::~TIcon()
{
    FreeHandle();
}

// Leaves data_ and the sizes alone, so a caller that drops the picture resets those itself.
// Nulling the handle makes a second call do nothing.
void TIcon::FreeHandle()
{
    if (handle_)
        DestroyIcon(handle_);
    handle_ = nullptr;
}

void TIcon::SetHandle(HICON icon)
{
    // Without this test, setting the handle already held would destroy it and then keep it.
    if (icon == handle_)
        return;
    FreeHandle();
    // SaveToStream prefers data_ to the handle, so stale bytes would be written in place of the
    // new icon.
    data_.clear();
    handle_ = icon;
    width_ = height_ = 0;
    ICONINFO info{};
    if (icon && GetIconInfo(icon, &info)) {
        BITMAP bm{};
        HBITMAP probe = info.hbmColor ? info.hbmColor : info.hbmMask;
        // With no colour bitmap the mask is measured instead: a 32x32 icon then has a 32x64 mask,
        // and 64 / 2 gives the height 32.
        if (GetObjectA(probe, sizeof(bm), &bm)) {
            width_ = bm.bmWidth;
            // A colourless icon's mask holds the AND and XOR halves.
            height_ = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        }
        // GetIconInfo makes new bitmaps for the caller, who has to delete them; the icon keeps its
        // own.
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
    }
    Changed();
}

// The caller owns the icon from here on. Changed is not called, so OnChange does not fire.
HICON TIcon::ReleaseHandle()
{
    HICON h = handle_;
    handle_ = nullptr;
    data_.clear();
    width_ = height_ = 0;
    return h;
}

// The value is a wish for the next load; Width() goes on returning the size of the picture held.
void TIcon::SetWidth(int value)
{
    if (handle_)
        throw EInvalidGraphicOperation(SGraphics::SChangeIconSize);
    requestedWidth_ = value;
}

void TIcon::SetHeight(int value)
{
    if (handle_)
        throw EInvalidGraphicOperation(SGraphics::SChangeIconSize);
    requestedHeight_ = value;
}

void TIcon::Assign(TPersistent* source)
{
    if (!source) {
        FreeHandle();
        data_.clear();
        width_ = height_ = 0;
        Changed();
        return;
    }
    auto* src = dynamic_cast<TIcon*>(source);
    if (!src) {
        TGraphic::Assign(source);
        return;
    }
    if (src == this)
        return;
    // Copying the bytes instead of the handle keeps every size of the file. The requested size is
    // copied before LoadFromData so that the same entry is picked.
    if (!src->data_.empty()) {
        FreeHandle();
        data_ = src->data_;
        requestedWidth_ = src->requestedWidth_;
        requestedHeight_ = src->requestedHeight_;
        LoadFromData();
        Changed();
    } else
        SetHandle(src->handle_ ? CopyIcon(src->handle_) : nullptr);
}

void TIcon::Draw(TCanvas* canvas, const TRect& rect)
{
    if (!handle_)
        return;
    DrawIconEx(canvas->Handle(), rect.Left, rect.Top, handle_, rect.Width(), rect.Height(), 0, nullptr, DI_NORMAL);
}

// Makes the handle from data_: the image of the requested size (the
// system's icon size by default), else the first one.
void TIcon::LoadFromData()
{
    // The directory and offsets are used unchecked here; LoadFromStream has tested them before
    // data_ is filled, and Assign copies bytes that passed that test.
    const Byte* p = reinterpret_cast<const Byte*>(data_.data());
    std::size_t size = data_.size();
    IconDir dir;
    std::memcpy(&dir, p, sizeof(dir));
    int wantW = requestedWidth_ > 0 ? requestedWidth_ : GetSystemMetrics(SM_CXICON);
    int wantH = requestedHeight_ > 0 ? requestedHeight_ : GetSystemMetrics(SM_CYICON);
    IconDirEntry chosen{};
    for (int i = 0; i < dir.Count; ++i) {
        IconDirEntry e;
        std::memcpy(&e, p + sizeof(dir) + i * sizeof(e), sizeof(e));
        // The first entry is the fallback. An entry of the wanted size replaces the choice unless
        // that already fits with at least as many bits. Wanting 32x32 from 16x16 at 32 bits, 32x32
        // at 4 and 32x32 at 32, the choice moves from the first to the second to the third.
        if (i == 0 || (EntrySide(e.Width) == wantW && EntrySide(e.Height) == wantH &&
                       !(EntrySide(chosen.Width) == wantW && EntrySide(chosen.Height) == wantH && chosen.BitCount >= e.BitCount)))
            chosen = e;
    }
    (void)size;
    HICON icon = CreateIconFromResourceEx(const_cast<Byte*>(p + chosen.ImageOffset), chosen.BytesInRes, TRUE,
                                          0x00030000, EntrySide(chosen.Width), EntrySide(chosen.Height), 0);
    // data_ already holds the new bytes, so the old handle no longer belongs to them: the icon
    // becomes empty before the exception leaves.
    if (!icon) {
        data_.clear();
        FreeHandle();
        width_ = height_ = 0;
        throw EInvalidGraphic(SGraphics::SInvalidIcon);
    }
    FreeHandle();
    handle_ = icon;
    width_ = EntrySide(chosen.Width);
    height_ = EntrySide(chosen.Height);
}

void TIcon::LoadFromStream(TStream* stream)
{
    // Offsets in the directory count from the start of the icon, which may lie anywhere in the
    // stream.
    Int64 start = stream->Position();
    IconDir dir{};
    if (stream->Read(&dir, sizeof(dir)) != sizeof(dir) || dir.Reserved != 0 || dir.Type != 1 || dir.Count == 0)
        throw EInvalidGraphic(SGraphics::SInvalidIcon);
    std::vector<IconDirEntry> entries(dir.Count);
    if (stream->Read(entries.data(), entries.size() * sizeof(IconDirEntry)) !=
        static_cast<Int64>(entries.size() * sizeof(IconDirEntry)))
        throw EInvalidGraphic(SGraphics::SInvalidIcon);
    // Every image must lie inside the stream, after the directory.
    Int64 available = stream->Size() - start;
    Int64 dirEnd = sizeof(IconDir) + Int64(entries.size()) * sizeof(IconDirEntry);
    Int64 end = dirEnd;
    for (const IconDirEntry& e : entries) {
        // Added in 64 bits, because two large 32-bit values would wrap round and pass the test.
        Int64 imageEnd = Int64(e.ImageOffset) + e.BytesInRes;
        if (e.BytesInRes < 40 || e.ImageOffset < dirEnd || imageEnd > available)
            throw EInvalidGraphic(SGraphics::SInvalidIcon);
        // The furthest image end is what gets kept. Two images of 1000 and 4000 bytes following
        // the 38-byte directory give 1038 and then 5038.
        end = std::max(end, imageEnd);
    }
    String data(static_cast<std::size_t>(end), '\0');
    stream->SetPosition(start);
    stream->ReadBuffer(data.data(), end);
    // Up to this point a failure leaves the former icon untouched.
    data_ = std::move(data);
    LoadFromData();
    Changed();
}

void TIcon::SaveToStream(TStream* stream)
{
    if (!data_.empty()) {
        stream->WriteBuffer(data_.data(), data_.size());
        return;
    }
    if (!handle_)
        return;
    ICONINFO info{};
    if (!GetIconInfo(handle_, &info))
        throw EInvalidGraphic(SGraphics::SInvalidIcon);
    int w = width_, h = height_;
    // The colour part as 32-bit pixels and the mask as 1-bit rows, both
    // bottom-up, as an .ico image wants them.
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = w;
    // A positive height asks GetDIBits for bottom-up rows.
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    std::vector<Byte> color(std::size_t(w) * h * 4);
    // Mask rows are padded to 32 bits: width 16 gives 47 / 32 = 1 unit, 4 bytes; width 48 gives 79
    // / 32 = 2 units, 8 bytes.
    int maskStride = ((w + 31) / 32) * 4;
    std::vector<Byte> mask(std::size_t(maskStride) * h);
    HDC dc = CreateCompatibleDC(nullptr);
    if (info.hbmColor)
        GetDIBits(dc, info.hbmColor, 0, h, color.data(), reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS);
    // GetDIBits writes a two-entry colour table behind the header for 1-bit rows, so the room for
    // it must be there.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } mi{};
    mi.h = bih;
    mi.h.biBitCount = 1;
    // A colourless icon's mask is twice as high: the AND rows are the top
    // half, which GetDIBits gives as the last rows.
    mi.h.biHeight = info.hbmColor ? h : 2 * h;
    std::vector<Byte> fullMask(std::size_t(maskStride) * mi.h.biHeight);
    GetDIBits(dc, info.hbmMask, 0, mi.h.biHeight, fullMask.data(), reinterpret_cast<BITMAPINFO*>(&mi), DIB_RGB_COLORS);
    // Copies the last h rows. With a colour bitmap that is the whole buffer; for a colourless
    // 32x32 icon it is bytes 128 to 255 of 256.
    std::memcpy(mask.data(), fullMask.data() + (fullMask.size() - mask.size()), mask.size());
    if (!info.hbmColor) {
        // The XOR half (bottom rows) decides black or white.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit: x = 10 tests byte 1 with 0x80 >> 2 =
                // 0x20.
                bool white = fullMask[std::size_t(y) * maskStride + x / 8] & (0x80 >> (x % 8));
                Byte v = white ? 255 : 0;
                Byte* px = &color[(std::size_t(y) * w + x) * 4];
                px[0] = px[1] = px[2] = v;
            }
    }
    DeleteDC(dc);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Pixels visible through the mask carry their colour opaquely.
    bool anyAlpha = false;
    // If any pixel has alpha, the picture's own alpha is kept. If all are zero, alpha is made from
    // the mask, where a clear bit means visible.
    for (std::size_t i = 3; i < color.size(); i += 4)
        anyAlpha = anyAlpha || color[i] != 0;
    if (!anyAlpha)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!(mask[std::size_t(y) * maskStride + x / 8] & (0x80 >> (x % 8))))
                    color[(std::size_t(y) * w + x) * 4 + 3] = 255;

    BITMAPINFOHEADER stored = bih;
    // The header height counts the colour rows and the mask rows together.
    stored.biHeight = 2 * h;
    stored.biSizeImage = static_cast<DWORD>(color.size() + mask.size());
    IconDir dir{0, 1, 1};
    IconDirEntry e{};
    e.Width = static_cast<Byte>(w >= 256 ? 0 : w);
    e.Height = static_cast<Byte>(h >= 256 ? 0 : h);
    e.Planes = 1;
    e.BitCount = 32;
    // A 16x16 icon gives 40 + 1024 + 64 = 1128 bytes, starting at offset 6 + 16 = 22. The writes
    // below must keep this order for the offset to hold.
    e.BytesInRes = static_cast<Cardinal>(sizeof(stored) + color.size() + mask.size());
    e.ImageOffset = sizeof(dir) + sizeof(e);
    stream->WriteBuffer(&dir, sizeof(dir));
    stream->WriteBuffer(&e, sizeof(e));
    stream->WriteBuffer(&stored, sizeof(stored));
    stream->WriteBuffer(color.data(), color.size());
    stream->WriteBuffer(mask.data(), mask.size());
}
