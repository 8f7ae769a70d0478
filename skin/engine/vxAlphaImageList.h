#pragma once
// An image list that keeps each image's source file (PNG or ICO) and builds
// its drawn images from them, so pictures with alpha survive streaming
// ("ImgData" of each item) and can be drawn blended at any size. The drawn
// images and the system image list that mirrors them (Handle) are never
// streamed, only rebuilt from the items.
#include "classlib/controls/ImgList.h"
#include "classlib/core/Component.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Colors.h"

class TMemoryStream;
class TStream;
class TsAlphaImageList;

XMLT_ENUM(TsImageFormat, ifPNG, ifICO)

class TsImgListItem : public TCollectionItem {
    XMLT_CLASS(TsImgListItem, TCollectionItem)

    explicit TsImgListItem(TCollection* collection);
    ~TsImgListItem() override;
    // Another item's format, source size and data; nil raises.
    void Assign(TPersistent* source) override;

    TsImageFormat ImageFormat() const { return imageFormat_; }
    void SetImageFormat(TsImageFormat value) { imageFormat_ = value; }
    // Kept and copied; drawing does not depend on it.
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat value) { pixelFormat_ = value; }

    // The whole PNG or ICO file.
    TMemoryStream* ImgData() const { return data_; }
    // Size of the decoded source, set when the list rebuilds.
    int SourceWidth = 0;
    int SourceHeight = 0;
    // A 32-bit copy at the list's size, or none; owned.
    TBitmap* CacheBmp = nullptr;
    void FreeCache();

    void DefineProperties(TFiler* filer) override;

    XMLT_PUBLISHED;

protected:
    void AssignTo(TPersistent* dest) override;

private:
    TsImageFormat imageFormat_ = ifPNG;
    TPixelFormat pixelFormat_ = pf32bit;
    TMemoryStream* data_;
};

class TsImgListItems : public TCollection {
    XMLT_CLASS(TsImgListItems, TCollection)

    explicit TsImgListItems(TsAlphaImageList* owner);
    TsImgListItem* Items(int index) const { return static_cast<TsImgListItem*>(TCollection::Items(index)); }
    TsImgListItem* Add() { return static_cast<TsImgListItem*>(TCollection::Add()); }
};

class TsAlphaImageList : public TImageList {
    XMLT_CLASS(TsAlphaImageList, TImageList)

    explicit TsAlphaImageList(TComponent* owner);
    ~TsAlphaImageList() override;
    void AfterConstruction() override;
    void Loaded() override;
    // Another alpha list: its settings and stored images, rebuilt here at its
    // size. Nil empties the list.
    void Assign(TPersistent* source) override;

    TsImgListItems* Items() const { return items_; }
    void SetItems(TsImgListItems* value);
    // The colour given, or the drawn list's own while none was given
    // (clNone); writing passes it on to the drawn list.
    TColor BkColor() const { return bkColor_ != clNone ? bkColor_ : TImageList::BkColor(); }
    void SetBkColor(TColor value);
    bool UseCache() const { return useCache_; }
    // Writing frees every cached copy.
    void SetUseCache(bool value);
    bool Generated() const { return generated_; }

    // Decodes every item into the drawn list, scaled to Width x Height.
    // A PNG item that is not a valid PNG raises the reader's error.
    void RebuildFromItems();
    // Makes the system list at Width x Height, 32-bit colour with a mask
    // when Masked, growing by AllocBy.
    void CreateAlphaHandle() { Handle(); }
    void BeginChanging() { changing_ = true; }
    void EndChanging(bool notify);
    // A new 32-bit bitmap of the image at that size, or nil; the caller
    // frees it.
    TBitmap* MakeImageBitmap(int index, int width, int height);

    XMLT_PUBLISHED;

protected:
    void AssignTo(TPersistent* dest) override;
    void Change() override;
    void DoDraw(HDC dc, int x, int y, int index, bool enabled) const override;

private:
    friend bool CopyImageToBitmap32(TCustomImageList* list, int index, TBitmap* bmp);
    friend void CopyAlphaList(TsAlphaImageList* dest, TsAlphaImageList* source);
    TsImgListItem* PngItem(int index) const;
    void CopyStoredImages(TsAlphaImageList* source);
    void Release();

    TsImgListItems* items_;
    bool generated_ = false;
    bool changing_ = false;
    TColor bkColor_ = clNone;
    bool useCache_ = true;
};

// The image into the bitmap (its size kept for an alpha list's PNG image,
// the list's size otherwise); true on success. Any image list.
bool CopyImageToBitmap32(TCustomImageList* list, int index, TBitmap* bmp);
// Frame `frame` (clamped to frameCount - 1) of an image of frameCount frames
// side by side, blended onto the 32-bit target at (x, y); blendPercent is how
// much is see-through, tint clNone for none. Returns the frame's size.
TPoint DrawImageFrame(TCustomImageList* list, TBitmap* target, int x, int y, int index, int blendPercent, TColor tint,
                      int frame, int frameCount, bool reflected);
// The same onto a device context, through a work bitmap of the area.
void DrawImageFrameToDC(TCustomImageList* list, HDC dc, int x, int y, int index, int blendPercent, TColor tint,
                        int frame, int frameCount, bool reflected);
// A 32-bit bitmap without any alpha becomes opaque except its pixels of the
// bottom-left pixel's colour; one with alpha is left alone.
void FillMissingAlpha(TBitmap* bmp);
