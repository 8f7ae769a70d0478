#pragma once
// A list of images of one size, kept as 32-bit pictures with their alpha,
// drawn whole or greyed, and telling whoever registered for it when it
// changes.
#include <vector>

#include <cstdint>

#include "classlib/core/Component.h"
#include "classlib/core/Events.h"
#include "classlib/core/TypInfo.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TCanvas;
class TCustomImageList;
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

// A registration for an image list's changes.
class TChangeLink {
public:
    TChangeLink() = default;
    ~TChangeLink();
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;

    TCustomImageList* Sender = nullptr;
    TNotifyEvent OnChange;
};

// How an image is drawn by default: with the focus or selection colour
// blended in, plain, or without its background colour.
XMLT_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent)
// Whether the list's images are pictures or their masks.
XMLT_ENUM(TImageType, itImage, itMask)

// The images live here, as 32-bit pixels with their alpha; a system image
// list (Handle) is made from them on first use and follows every change of
// the images, their size and the background colour, so a control that was
// given the handle (a list view, a system tool bar) always shows the list as
// it is. The handle is destroyed with the list unless ShareImages says that
// someone else owns it by then.
// A list can also be given an existing system list (SetHandle): from then on
// that list holds the images (someone else, the shell, may add to it), and
// this one reads, draws and changes them there.
class TCustomImageList : public TComponent {
    XMLT_CLASS(TCustomImageList, TComponent)

    explicit TCustomImageList(TComponent* owner);
    ~TCustomImageList() override;
    // Another list's size, settings and images; nil empties the list and
    // lets its handle go.
    void Assign(TPersistent* source) override;

    // The system image list mirroring the images (made on first use, 32-bit
    // colour, with a mask when Masked, growing by AllocBy).
    HIMAGELIST Handle() const;
    bool HandleAllocated() const { return handle_ != nullptr; }
    // Adopts an existing system list: the old handle is released as ever
    // (destroyed unless ShareImages), the images this list kept are dropped,
    // and Width, Height, BkColor and Count are the given list's from now on.
    // The given list becomes this one's to destroy unless ShareImages is set
    // (set it after the handle when the list belongs to the system). Nil
    // releases the handle and leaves the list empty.
    void SetHandle(HIMAGELIST value);

    int Width() const { return width_; }
    void SetWidth(int value);
    int Height() const { return height_; }
    void SetHeight(int value);
    int Count() const;

    // The colour behind every image when drawn (clNone: the image's own
    // transparency shows what lies under it).
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value);
    // The colour blended into images drawn dsFocus or dsSelected (clNone:
    // the system's highlight).
    TColor BlendColor() const { return blendColor_; }
    void SetBlendColor(TColor value);
    TDrawingStyle DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(TDrawingStyle value);
    TImageType ImageType() const { return imageType_; }
    void SetImageType(TImageType value);
    // Images keep a mask (their transparency) beside their colours; a
    // system list made from then on has one.
    bool Masked() const { return masked_; }
    void SetMasked(bool value) { masked_ = value; }
    // The images belong to someone else: releasing the list leaves its
    // system list alive.
    bool ShareImages() const { return shareImages_; }
    void SetShareImages(bool value) { shareImages_ = value; }
    // Room for this many images is made at a time.
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int value) { allocBy_ = value > 0 ? value : 1; }

    // Adds the picture (any format; without alpha of its own it is opaque);
    // returns its index.
    int Add(TBitmap* image);
    void Delete(int index);
    void Clear();
    // The image as a 32-bit bitmap of Width x Height; false for no image.
    bool GetBitmap(int index, TBitmap* image) const;
    // Blends the image over the DC at (x, y); disabled images are grey and
    // half seen.
    void Draw(HDC dc, int x, int y, int index, bool enabled = true) const;
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;

    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);

    TNotifyEvent OnChange;

    XMLT_PUBLISHED;

protected:
    // Tells the change links and OnChange; lists that keep more than the
    // pictures override it to follow images added or removed behind them.
    virtual void Change();
    // What Draw does; lists that draw from other sources override it.
    virtual void DoDraw(HDC dc, int x, int y, int index, bool enabled) const;
    // The pixels of one image, 0xAARRGGBB not premultiplied, top row first
    // (empty for no image), and their replacement, which the system list
    // follows.
    std::vector<std::uint32_t> ImagePixels(int index) const;
    void ReplaceImagePixels(int index, const std::vector<std::uint32_t>& pixels);
    // Forgets the system list, destroying it unless ShareImages.
    void ReleaseHandle();
    // The background colour becomes none, in the system list too, without
    // telling anyone: for lists that draw their images without it.
    void ClearBkColorQuietly();

private:
    int width_ = 16;
    int height_ = 16;
    TColor bkColor_ = clNone;
    TColor blendColor_ = clNone;
    TDrawingStyle drawingStyle_ = dsNormal;
    TImageType imageType_ = itImage;
    bool masked_ = true;
    bool shareImages_ = false;
    int allocBy_ = 4;
    std::vector<std::vector<std::uint32_t>> images_; // straight-alpha BGRA rows, top first
    bool adopted_ = false; // the images are the given handle's, not images_
    std::vector<TChangeLink*> links_;
    // Background colour and every image into the (empty) system list.
    void FillHandle() const;
    mutable HIMAGELIST handle_ = nullptr;
};

// Blends w x h pixels (0xAARRGGBB, top row first, not premultiplied) over
// the DC at (x, y), their alpha scaled by alphaScale (0..255); grey ones
// lose their colour.
void BlendPixels(HDC dc, int x, int y, int w, int h, const std::uint32_t* pixels, int alphaScale, bool grey);

class TImageList : public TCustomImageList {
    XMLT_CLASS(TImageList, TCustomImageList)
    using TCustomImageList::TCustomImageList;
    XMLT_PUBLISHED;
};
