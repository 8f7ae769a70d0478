/*
 * Keeps a list of equally sized images in one of two stores: its own vectors of straight-alpha
 * 32-bit pixels, or a system image list handed in from outside, which is then the sole store. With
 * its own pixels, a system list is built on first demand and later edits are repeated on it, so
 * both must hold the same images in the same order. Drawing never uses the system list's own
 * painting of a cell directly: it fetches pixels, alters them for the style and alpha-blends them.
 * Edits that alter content or look end in a notification to registered links and then to the
 * list's own event.
 */
#include "ImgList.h"

#include <algorithm>
#include <cstring>

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

#include <commctrl.h>

namespace {

// The two special colours are picked out first because they stand for "no colour" and "the
// default" and have no RGB value to convert.
COLORREF SystemBkColor(TColor color)
{
    if (color == clNone)
        return CLR_NONE;
    if (color == clDefault)
        return CLR_DEFAULT;
    return static_cast<COLORREF>(ColorToRGB(color));
}

// A 32-bit section whose rows run top down, as the pixel vectors do.
HBITMAP TopDownDib(HDC dc, int w, int h, void** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the first row in memory the top one, so pixels can be copied in and
    // out in one block without flipping.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    *bits = nullptr;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// One image as a system list takes it: a 32-bit colour bitmap keeping the
// alpha, and a monochrome mask set where the image is fully see-through
// (what a list without alpha drawing leaves out).
class SystemImage {
public:
    SystemImage(const std::vector<std::uint32_t>& pixels, int w, int h)
    {
        void* bits = nullptr;
        colour_ = TopDownDib(nullptr, w, h, &bits);
        if (colour_)
            std::memcpy(bits, pixels.data(), pixels.size() * 4);
        // A width of 16 gives 2 bytes a row and a width of 17 gives 4. Within a row the leftmost
        // pixel is the highest bit, so x = 10 sets 0x20 in the second byte.
        const int stride = (w + 15) / 16 * 2; // monochrome rows are whole words
        std::vector<BYTE> maskBits(static_cast<std::size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((pixels[static_cast<std::size_t>(y) * w + x] >> 24) == 0)
                    maskBits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        mask_ = CreateBitmap(w, h, 1, 1, maskBits.data());
    }
    ~SystemImage()
    {
        if (colour_)
            DeleteObject(colour_);
        if (mask_)
            DeleteObject(mask_);
    }
    // The object owns both bitmaps and deletes them, so a copy would delete them twice.
    SystemImage(const SystemImage&) = delete;
    SystemImage& operator=(const SystemImage&) = delete;

    HBITMAP Colour() const { return colour_; }
    HBITMAP Mask() const { return mask_; }

private:
    HBITMAP colour_ = nullptr;
    HBITMAP mask_ = nullptr;
};

// ImageList_Add copies the bits into the list, so the temporary bitmaps can go when this returns.
void AddSystemImage(HIMAGELIST list, const std::vector<std::uint32_t>& pixels, int w, int h)
{
    const SystemImage bitmaps(pixels, w, h);
    ImageList_Add(list, bitmaps.Colour(), bitmaps.Mask());
}

// What a system list's image looks like, as straight-alpha pixels: it is
// drawn once over black and once over white, and how much the white shows
// through is its transparency. This reads any list the same way, whatever
// it keeps inside (alpha, a mask, both).
std::vector<std::uint32_t> SystemImagePixels(HIMAGELIST list, int index, int w, int h)
{
    // An empty result means failure: no list, no size, or a bitmap, device context or drawing that
    // could not be had.
    std::vector<std::uint32_t> out;
    if (!list || w <= 0 || h <= 0)
        return out;
    void* bits[2] = {};
    HBITMAP over[2] = {TopDownDib(nullptr, w, h, &bits[0]), TopDownDib(nullptr, w, h, &bits[1])};
    HDC mem = CreateCompatibleDC(nullptr);
    bool drawn = over[0] && over[1] && mem;
    for (int i = 0; i < 2 && drawn; ++i) {
        HGDIOBJ old = SelectObject(mem, over[i]);
        PatBlt(mem, 0, 0, w, h, i == 0 ? BLACKNESS : WHITENESS);
        // ILD_TRANSPARENT keeps the list's own background colour out of the picture, which would
        // otherwise cover the black and white and make each pixel look opaque.
        drawn = ImageList_Draw(list, index, mem, 0, 0, ILD_TRANSPARENT) != FALSE;
        SelectObject(mem, old);
    }
    // GDI may still hold drawing calls in its batch; they must be finished before the bitmap
    // memory is read directly.
    GdiFlush();
    if (drawn) {
        const auto* black = static_cast<const std::uint32_t*>(bits[0]);
        const auto* white = static_cast<const std::uint32_t*>(bits[1]);
        out.resize(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
            // One channel is enough, as white shows through equally in all three. Half-seen red
            // with alpha 128 gives green 0 over black and 127 over white, so alpha is 255 - 127 =
            // 128. Its red over black is 128, and 128 * 255 / 128 restores 255. With alpha 0 the
            // colour stays 0, which also avoids dividing by zero.
            const int alpha = 255 - std::clamp(channel(white[i], 8) - channel(black[i], 8), 0, 255);
            std::uint32_t p = static_cast<std::uint32_t>(alpha) << 24;
            for (int shift : {0, 8, 16})
                if (alpha)
                    p |= static_cast<std::uint32_t>(std::min(255, channel(black[i], shift) * 255 / alpha)) << shift;
            out[i] = p;
        }
    }
    if (mem)
        DeleteDC(mem);
    for (HBITMAP b : over)
        if (b)
            DeleteObject(b);
    return out;
}

TColor FromSystemBkColor(COLORREF color)
{
    if (color == CLR_NONE)
        return clNone;
    if (color == CLR_DEFAULT)
        return clDefault;
    return static_cast<TColor>(color);
}

} // namespace

// Takes itself off the list, which would otherwise go on calling a link that is gone.
TChangeLink::~TChangeLink()
{
    if (Sender)
        Sender->UnRegisterChanges(this);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

// Links may outlive the list. Clearing their Sender keeps their destructors from calling back into
// it.
TCustomImageList::~TCustomImageList()
{
    for (TChangeLink* link : links_)
        link->Sender = nullptr;
    ReleaseHandle();
}

// Builds the system list on first use and keeps it for later calls. A failed creation returns null
// and is tried again next time. An adopted list already has its handle and returns at once.
HIMAGELIST TCustomImageList::Handle() const
{
    if (handle_)
        return handle_;
    handle_ = ImageList_Create(width_, height_, ILC_COLOR32 | (masked_ ? ILC_MASK : 0U), Count(), allocBy_);
    if (!handle_)
        return nullptr;
    FillHandle();
    return handle_;
}

// Adopts a system list in place of the images held so far, taking over its size and background
// colour. The handle is destroyed on release unless shareImages_ is set, so the caller gives up
// ownership in the ordinary case. Null leaves an empty list that stores its own pixels again.
void TCustomImageList::SetHandle(HIMAGELIST value)
{
    if (value == handle_)
        return;
    ReleaseHandle();
    images_.clear();
    if (value) {
        handle_ = value;
        adopted_ = true;
        int w = width_, h = height_;
        // If the size cannot be read, the current width and height stay.
        if (ImageList_GetIconSize(value, &w, &h) && w > 0 && h > 0) {
            width_ = w;
            height_ = h;
        }
        bkColor_ = FromSystemBkColor(ImageList_GetBkColor(value));
    }
    Change();
}

int TCustomImageList::Count() const
{
    // An adopted list leaves images_ empty, so the number has to come from the system list.
    if (adopted_)
        return handle_ ? ImageList_GetImageCount(handle_) : 0;
    return static_cast<int>(images_.size());
}

// Appends every stored image, so handle_ must be an empty list at this point, or indexes would no
// longer match images_.
void TCustomImageList::FillHandle() const
{
    ImageList_SetBkColor(handle_, SystemBkColor(bkColor_));
    for (const auto& image : images_)
        AddSystemImage(handle_, image, width_, height_);
}

// Lets go of the system list and falls back to the list's own pixels. With shareImages_ set the
// handle is forgotten but not destroyed, since others may be using it.
void TCustomImageList::ReleaseHandle()
{
    if (handle_ && !shareImages_)
        ImageList_Destroy(handle_);
    handle_ = nullptr;
    adopted_ = false; // an adopted list's images went with it
}

// Clears the colour in both places without calling Change, so links and OnChange hear nothing of
// it.
void TCustomImageList::ClearBkColorQuietly()
{
    bkColor_ = clNone;
    if (handle_)
        ImageList_SetBkColor(handle_, CLR_NONE);
}

// Gives a copy of the image in the same pixel form from either store. A bad index gives an empty
// vector, which drawing and GetBitmap take as nothing to show.
std::vector<std::uint32_t> TCustomImageList::ImagePixels(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    if (adopted_)
        return SystemImagePixels(handle_, index, width_, height_);
    return images_[static_cast<std::size_t>(index)];
}

// The pixels must fill exactly one cell, width_ times height_, or the call does nothing. An
// adopted list is altered only through its handle. No Change is raised here.
void TCustomImageList::ReplaceImagePixels(int index, const std::vector<std::uint32_t>& pixels)
{
    if (index < 0 || index >= Count() || pixels.size() != static_cast<std::size_t>(width_) * height_)
        return;
    if (!adopted_)
        images_[static_cast<std::size_t>(index)] = pixels;
    if (!handle_)
        return;
    const SystemImage bitmaps(pixels, width_, height_);
    ImageList_Replace(handle_, index, bitmaps.Colour(), bitmaps.Mask());
}

// Copies images and settings from another image list; null empties this one, and any other type
// goes to the base class. An adopted source is read out as plain pixels, so its handle is never
// taken over.
void TCustomImageList::Assign(TPersistent* source)
{
    if (!source) {
        ReleaseHandle();
        images_.clear();
        Change();
        return;
    }
    auto* list = dynamic_cast<TCustomImageList*>(source);
    if (!list) {
        TComponent::Assign(source);
        return;
    }
    if (list == this)
        return;
    // The source is read out in full before anything in this list is altered.
    std::vector<std::vector<std::uint32_t>> images;
    for (int i = 0; i < list->Count(); ++i)
        images.push_back(list->ImagePixels(i));
    // This happens before shareImages_ is copied below, so this list's own setting decides whether
    // the handle is destroyed.
    if (adopted_) // a given list is not refilled: this one keeps its own images again
        ReleaseHandle();
    width_ = list->width_;
    height_ = list->height_;
    bkColor_ = list->bkColor_;
    blendColor_ = list->blendColor_;
    drawingStyle_ = list->drawingStyle_;
    imageType_ = list->imageType_;
    masked_ = list->masked_;
    shareImages_ = list->shareImages_;
    allocBy_ = list->allocBy_;
    images_ = std::move(images);
    if (handle_) { // the same handle, refilled, for whoever holds it
        ImageList_SetIconSize(handle_, width_, height_); // empties it
        FillHandle();
    }
    Change();
}

// Zero, negative and unchanged widths are ignored. An accepted one costs the list its images, so
// the size has to be set before images are added.
void TCustomImageList::SetWidth(int value)
{
    if (value == width_ || value <= 0)
        return;
    width_ = value;
    if (handle_)
        ImageList_SetIconSize(handle_, width_, height_);
    Clear(); // images of another size do not fit
}

void TCustomImageList::SetHeight(int value)
{
    if (value == height_ || value <= 0)
        return;
    height_ = value;
    if (handle_)
        ImageList_SetIconSize(handle_, width_, height_);
    Clear();
}

// Adds one cell and returns its index. The bitmap is placed at the top left, cut off where it is
// too large and padded with transparent pixels where it is too small: in a 16 by 16 list, a 10 by
// 20 bitmap fills columns 0 to 9 and loses its last four rows. A null or empty bitmap adds a fully
// transparent cell.
int TCustomImageList::Add(TBitmap* image)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_) * height_, 0);
    if (image && image->Width() > 0 && image->Height() > 0) {
        const bool withAlpha = image->PixelFormat() == pf32bit;
        const int w = std::min(width_, image->Width()), h = std::min(height_, image->Height());
        // Read through a 32-bit DIB so any format gives its colours.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = image->Width();
        info.bmiHeader.biHeight = -image->Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        std::vector<std::uint32_t> all(static_cast<std::size_t>(image->Width()) * image->Height());
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, image->Handle(), 0, static_cast<UINT>(image->Height()), all.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // A 32-bit bitmap often leaves its alpha bytes at zero. If no copied pixel has any alpha,
        // the image is taken as opaque, as it would be invisible otherwise. Other formats carry no
        // alpha and are made opaque too.
        bool anyAlpha = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                anyAlpha |= (all[static_cast<std::size_t>(y) * image->Width() + x] >> 24) != 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = all[static_cast<std::size_t>(y) * image->Width() + x];
                if (!withAlpha || !anyAlpha)
                    p |= 0xFF000000;
                pixels[static_cast<std::size_t>(y) * width_ + x] = p;
            }
    }
    // There are no stored pixels beside an adopted list, so the image goes into the system list
    // alone.
    if (adopted_) {
        AddSystemImage(handle_, pixels, width_, height_);
        Change();
        return Count() - 1;
    }
    // Room grows by allocBy_ images at a time: with 4 held, 4 reserved and allocBy_ at 4, space
    // for 8 is reserved.
    if (images_.size() == images_.capacity())
        images_.reserve(images_.size() + static_cast<std::size_t>(allocBy_));
    // pixels is empty after the move, so the system list is fed from images_.back().
    images_.push_back(std::move(pixels));
    if (handle_)
        AddSystemImage(handle_, images_.back(), width_, height_);
    Change();
    return Count() - 1;
}

void TCustomImageList::SetBkColor(TColor value)
{
    if (value == bkColor_)
        return;
    bkColor_ = value;
    if (handle_)
        ImageList_SetBkColor(handle_, SystemBkColor(value));
    Change();
}

// Blend colour, drawing style and image type matter only when DoDraw runs, so their setters leave
// the system list alone and just announce the change.
void TCustomImageList::SetBlendColor(TColor value)
{
    if (value == blendColor_)
        return;
    blendColor_ = value;
    Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle value)
{
    if (value == drawingStyle_)
        return;
    drawingStyle_ = value;
    Change();
}

void TCustomImageList::SetImageType(TImageType value)
{
    if (value == imageType_)
        return;
    imageType_ = value;
    Change();
}

// Removes the same index from both stores so that later images move down together.
void TCustomImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    if (!adopted_)
        images_.erase(images_.begin() + index);
    if (handle_)
        ImageList_Remove(handle_, index);
    Change();
}

// A list that is already empty raises no Change.
void TCustomImageList::Clear()
{
    if (Count() == 0)
        return;
    images_.clear();
    if (handle_)
        ImageList_RemoveAll(handle_);
    Change();
}

// Makes the bitmap a 32-bit one of the cell's size and copies the image with its alpha. A null
// bitmap or bad index returns false and leaves the bitmap alone; if an adopted list's image cannot
// be read, the bitmap has been resized by then.
bool TCustomImageList::GetBitmap(int index, TBitmap* image) const
{
    if (!image || index < 0 || index >= Count())
        return false;
    // The format must be set before the rows are written, as each row is copied at four bytes a
    // pixel.
    image->SetPixelFormat(pf32bit);
    image->SetHandleType(bmDIB);
    image->SetSize(width_, height_);
    const std::vector<std::uint32_t> pixels = ImagePixels(index);
    if (pixels.empty())
        return false;
    for (int y = 0; y < height_; ++y)
        std::memcpy(image->ScanLine(y), &pixels[static_cast<std::size_t>(y) * width_],
                    static_cast<std::size_t>(width_) * 4);
    return true;
}

// Draws w times h straight-alpha pixels over what dc already shows. alphaScale runs from 0 to 255
// and fades the whole image; a larger value could push the alpha out of its byte. With grey set,
// colours become their weighted brightness, where the weights add up to 100 and white stays 255.
void BlendPixels(HDC dc, int x, int y, int w, int h, const std::uint32_t* pixels, int alphaScale, bool grey)
{
    if (!dc || w <= 0 || h <= 0)
        return;
    void* bits = nullptr;
    HBITMAP bmp = TopDownDib(dc, w, h, &bits);
    if (!bmp)
        return;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        const std::uint32_t p = pixels[i];
        // Alpha 200 at scale 128 gives 100, and a full red of 255 is then stored as 255 * 100 /
        // 255 = 100, never above the alpha.
        const unsigned a = (p >> 24) * static_cast<unsigned>(alphaScale) / 255;
        unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (grey)
            r = g = b = (r * 30 + g * 59 + b * 11) / 100;
        // AlphaBlend takes premultiplied colours.
        out[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, mem, 0, 0, w, h, blend);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

void TCustomImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const { DoDraw(dc, x, y, index, enabled); }

// Mask drawing takes precedence over the focus and selected styles. An altered copy goes into
// pixels; if that stays empty, the image is drawn as it is. A bad index draws nothing, not even
// the background.
void TCustomImageList::DoDraw(HDC dc, int x, int y, int index, bool enabled) const
{
    const std::vector<std::uint32_t> image = ImagePixels(index);
    if (image.empty())
        return;
    std::vector<std::uint32_t> pixels;
    if (imageType_ == itMask) {
        // The mask: black where the image shows, white where it does not.
        pixels.resize(image.size());
        // Alpha 128 and above counts as shown, 127 and below as not. Both results are opaque, so
        // the mask covers the whole cell.
        for (std::size_t i = 0; i < image.size(); ++i)
            pixels[i] = (image[i] >> 24) >= 128 ? 0xFF000000u : 0xFFFFFFFFu;
    } else if (drawingStyle_ == dsFocus || drawingStyle_ == dsSelected) {
        // A quarter (focus) or half (selection) of the blend colour.
        const std::uint32_t c = static_cast<std::uint32_t>(ColorToRGB(blendColor_ == clNone ? clHighlight : blendColor_));
        // A COLORREF has red in its lowest byte while the pixels have blue there, so the channels
        // are taken apart in the opposite order.
        const unsigned br = c & 0xFF, bg = (c >> 8) & 0xFF, bb = (c >> 16) & 0xFF;
        const unsigned share = drawingStyle_ == dsFocus ? 64 : 128;
        pixels.resize(image.size());
        for (std::size_t i = 0; i < image.size(); ++i) {
            const std::uint32_t p = image[i];
            // The shares are parts of 256. Mixing 255 with 0 gives 191 at a share of 64 and 127 at
            // 128. The pixel's alpha is kept, so the image's outline does not change.
            const auto mix = [share](unsigned from, unsigned to) { return (from * (256 - share) + to * share) >> 8; };
            pixels[i] = (p & 0xFF000000u) | (mix((p >> 16) & 0xFF, br) << 16) | (mix((p >> 8) & 0xFF, bg) << 8) |
                        mix(p & 0xFF, bb);
        }
    }
    const std::uint32_t* drawn = pixels.empty() ? image.data() : pixels.data();
    if (bkColor_ != clNone && drawingStyle_ != dsTransparent && imageType_ == itImage) {
        // A background colour of the list's own fills the cell first.
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(bkColor_)));
        RECT r{x, y, x + width_, y + height_};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    // Disabled: grey, half seen.
    BlendPixels(dc, x, y, width_, height_, drawn, enabled ? 255 : 128, !enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const
{
    if (canvas)
        Draw(canvas->Handle(), x, y, index, enabled);
}

// A link belongs to one list at a time: registering it here takes it off its former list, and
// registering it twice has no effect.
void TCustomImageList::RegisterChanges(TChangeLink* link)
{
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end())
        return;
    if (link->Sender)
        link->Sender->UnRegisterChanges(link);
    link->Sender = this;
    links_.push_back(link);
}

// Sender is cleared only if it names this list, so a link that belongs to another list keeps its
// tie.
void TCustomImageList::UnRegisterChanges(TChangeLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (link && link->Sender == this)
        link->Sender = nullptr;
}

// Links are told first, then OnChange. The loop runs over a copy because a handler may register or
// unregister links, which would upset a walk over links_ itself.
void TCustomImageList::Change()
{
    for (TChangeLink* link : std::vector<TChangeLink*>(links_))
        if (link->OnChange)
            link->OnChange(this);
    if (OnChange)
        OnChange(this);
}

// Writing through these properties runs the setters with their side effects, so a new Width or
// Height empties the list.
void TCustomImageList::Publish(TPublisher& p)
{
    p.Property("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16);
    p.Property("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16);
    p.Property("AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy).Default(4);
    p.Property("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor).Default(clNone);
    p.Property("BlendColor", &TCustomImageList::BlendColor, &TCustomImageList::SetBlendColor).Default(clNone);
    p.Property("DrawingStyle", &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle).Default(dsNormal);
    p.Property("ImageType", &TCustomImageList::ImageType, &TCustomImageList::SetImageType).Default(itImage);
    p.Property("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked).Default(true);
    p.Property("ShareImages", &TCustomImageList::ShareImages, &TCustomImageList::SetShareImages).Default(false);
    p.Property("OnChange", &TCustomImageList::OnChange);
}

void TImageList::Publish(TPublisher&) {}

namespace {
void InitializeImageLists()
{
    RegisterClasses({TImageList::StaticClass()});
}
// As a namespace-scope object this is constructed during static initialisation. It hands the
// function over as a pointer and does not call it here.
const TUnitRegistration registration("ImgList", urGraphics + 10, &InitializeImageLists, nullptr);
} // namespace
