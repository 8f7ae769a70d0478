#include "vxAlphaImageList.h"

#include <algorithm>
#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Streams.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Icon.h"

#include <commctrl.h>

#include "sConst.h"
#include "sGraphUtils.h"
#include "sResample.h"
#include "sScanLines.h"
#include "sUtils.h"
#include "vxPNG.h"

namespace {

constexpr int MitchellFilter = 6;

// A 32-bit copy of the picture; one without alpha of its own becomes opaque
// except its magenta pixels, as an icon made of it would be.
std::unique_ptr<TBitmap> Opaque32Copy(TBitmap* picture)
{
    const bool hadAlpha = picture->PixelFormat() == pf32bit;
    std::unique_ptr<TBitmap> out(CreateBitmap32(picture->Width(), picture->Height()));
    out->Canvas()->Draw(0, 0, picture);
    if (hadAlpha) {
        const TScanLines s(picture), d(out.get());
        for (int y = 0; y < picture->Height(); ++y)
            std::copy(s[y], s[y] + picture->Width(), d[y]);
        return out;
    }
    const TScanLines rows(out.get());
    for (int y = 0; y < out->Height(); ++y)
        for (int x = 0; x < out->Width(); ++x) {
            Cardinal& p = rows[y][x];
            p = (p & 0x00FFFFFF) | ((p & 0x00FFFFFF) == KeyPixel ? 0 : 0xFF000000);
        }
    return out;
}

// The icon's pixels with their alpha; an icon without alpha takes it from
// its mask.
std::unique_ptr<TBitmap> IconBitmap32(HICON icon, int width, int height)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return nullptr;
    std::unique_ptr<TBitmap> out(CreateBitmap32(width, height));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<Cardinal> colour(static_cast<std::size_t>(width) * height), mask(colour.size());
    HDC screen = GetDC(nullptr);
    if (info.hbmColor)
        GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), colour.data(), &bi, DIB_RGB_COLORS);
    if (info.hbmMask)
        GetDIBits(screen, info.hbmMask, 0, static_cast<UINT>(height), mask.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    const bool anyAlpha = std::any_of(colour.begin(), colour.end(), [](Cardinal p) { return (p >> 24) != 0; });
    const TScanLines rows(out.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            Cardinal p = colour[i];
            if (!anyAlpha) // a set mask bit is a transparent pixel
                p = (p & 0x00FFFFFF) | ((mask[i] & 0x00FFFFFF) ? 0 : 0xFF000000);
            rows[y][x] = p;
        }
    return out;
}

// The bitmap resampled to the size (a new bitmap), or itself when it has it.
std::unique_ptr<TBitmap> FitTo(std::unique_ptr<TBitmap> bmp, int width, int height)
{
    if (!bmp || (bmp->Width() == width && bmp->Height() == height))
        return bmp;
    std::unique_ptr<TBitmap> out(CreateBitmap32(width, height));
    if (bmp->Width() > 1 && bmp->Height() > 1)
        StretchFiltered(bmp.get(), out.get(), width, height, MitchellFilter);
    return out;
}

// Systems before version 6 give a low-colour screen's icons no alpha: their
// colour bitmaps are keyed by the bottom-left pixel instead.
bool IconsLoseAlpha()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    return info.dwMajorVersion < 6 && ScreenBitsPerPixel() < 32;
}

std::unique_ptr<TPNGGraphic> DecodePng(TMemoryStream* data)
{
    auto png = std::make_unique<TPNGGraphic>();
    data->SetPosition(0);
    png->LoadFromStream(data);
    return png;
}

} // namespace

// --- TsImgListItem ---------------------------------------------------------

TsImgListItem::TsImgListItem(TCollection* collection) : TCollectionItem(collection), data_(new TMemoryStream) {}

TsImgListItem::~TsImgListItem()
{
    FreeCache();
    delete data_;
}

void TsImgListItem::FreeCache()
{
    delete CacheBmp;
    CacheBmp = nullptr;
}

void TsImgListItem::Assign(TPersistent* source)
{
    auto* item = dynamic_cast<TsImgListItem*>(source);
    if (!item) {
        TCollectionItem::Assign(source); // nil or a stranger raises
        return;
    }
    imageFormat_ = item->imageFormat_;
    pixelFormat_ = item->pixelFormat_;
    SourceWidth = item->SourceWidth;
    SourceHeight = item->SourceHeight;
    FreeCache();
    data_->Clear();
    item->data_->SetPosition(0);
    data_->LoadFromStream(item->data_);
}

void TsImgListItem::AssignTo(TPersistent* dest)
{
    if (auto* item = dynamic_cast<TsImgListItem*>(dest))
        item->Assign(this);
    else
        TCollectionItem::AssignTo(dest);
}

void TsImgListItem::DefineProperties(TFiler* filer)
{
    TCollectionItem::DefineProperties(filer);
    filer->DefineBinaryProperty(
        "ImgData", [this](TStream* s) { data_->Clear(); data_->LoadFromStream(s); },
        [this](TStream* s) {
            data_->SetPosition(0);
            s->CopyFrom(data_, data_->Size());
        },
        true);
}

void TsImgListItem::Publish(TPublisher& p)
{
    p.Property("ImageFormat", &TsImgListItem::ImageFormat, &TsImgListItem::SetImageFormat);
    p.Property("PixelFormat", &TsImgListItem::PixelFormat, &TsImgListItem::SetPixelFormat);
}

TsImgListItems::TsImgListItems(TsAlphaImageList* owner) : TCollection(TsImgListItem::StaticClass(), owner) {}


// --- TsAlphaImageList ------------------------------------------------------

TsAlphaImageList::TsAlphaImageList(TComponent* owner) : TImageList(owner), items_(new TsImgListItems(this)) {}

TsAlphaImageList::~TsAlphaImageList() { delete items_; }

void TsAlphaImageList::AfterConstruction()
{
    TImageList::AfterConstruction();
    if (ComponentState().Contains(csLoading))
        return;
    if (!HandleAllocated())
        CreateAlphaHandle();
    if (!generated_)
        RebuildFromItems();
}

void TsAlphaImageList::Loaded()
{
    TImageList::Loaded();
    if (!HandleAllocated())
        CreateAlphaHandle();
    if (!generated_) {
        RebuildFromItems();
        generated_ = true;
    }
}

void TsAlphaImageList::SetBkColor(TColor value)
{
    bkColor_ = value;
    TImageList::SetBkColor(value);
}

void TsAlphaImageList::SetItems(TsImgListItems* value) { items_->Assign(value); }

void TsAlphaImageList::SetUseCache(bool value)
{
    useCache_ = value;
    for (int i = 0; i < items_->Count(); ++i)
        items_->Items(i)->FreeCache();
}

void TsAlphaImageList::EndChanging(bool notify)
{
    changing_ = false;
    if (notify)
        Change();
}

void TsAlphaImageList::Release()
{
    // The system list goes first (left alive when shared, images and all),
    // then the drawn images it mirrored: nothing is drawn or rebuilt until a
    // new one is made.
    ReleaseHandle();
    BeginChanging();
    Clear();
    changing_ = false;
    Change();
}

// The settings of one alpha list given to another, its stored images copied
// and rebuilt at the source's size.
void CopyAlphaList(TsAlphaImageList* dest, TsAlphaImageList* source)
{
    dest->BeginChanging();
    dest->Clear();
    dest->SetMasked(source->Masked());
    dest->SetImageType(source->ImageType());
    dest->SetDrawingStyle(source->DrawingStyle());
    dest->SetShareImages(source->ShareImages());
    int w = source->Width(), h = source->Height();
    HIMAGELIST from = source->Handle();
    ImageList_GetIconSize(from, &w, &h);
    // The system list's background as the base list keeps it in step.
    const TColor background = source->TImageList::BkColor();
    dest->Release();
    dest->BeginChanging();
    dest->SetWidth(w);
    dest->SetHeight(h);
    dest->CreateAlphaHandle();
    dest->SetBkColor(background);
    dest->SetBlendColor(source->BlendColor());
    dest->CopyStoredImages(source);
    dest->EndChanging(false);
}

void TsAlphaImageList::Assign(TPersistent* source)
{
    if (!source) {
        Release();
        return;
    }
    auto* list = dynamic_cast<TsAlphaImageList*>(source);
    if (!list) {
        TImageList::Assign(source);
        return;
    }
    CopyAlphaList(this, list);
}

void TsAlphaImageList::AssignTo(TPersistent* dest)
{
    if (auto* list = dynamic_cast<TsAlphaImageList*>(dest))
        CopyAlphaList(list, this);
    else
        TImageList::AssignTo(dest);
}

void TsAlphaImageList::CopyStoredImages(TsAlphaImageList* source)
{
    if (!HandleAllocated())
        return;
    source->TImageList::SetBkColor(clNone);
    items_->Clear();
    for (int i = 0; i < source->items_->Count(); ++i) {
        TsImgListItem* from = source->items_->Items(i);
        TsImgListItem* to = items_->Add();
        to->SetImageFormat(from->ImageFormat());
        to->SetPixelFormat(from->PixelFormat());
        from->ImgData()->SetPosition(0);
        to->ImgData()->LoadFromStream(from->ImgData());
    }
    RebuildFromItems();
}

void TsAlphaImageList::RebuildFromItems()
{
    if (!HandleAllocated())
        return;
    // Given back however the rebuild ends: a damaged item raises, and a
    // list left marked would ignore every later change.
    const TScopeExit restore([this, wasChanging = changing_] { changing_ = wasChanging; });
    BeginChanging();
    Clear();
    for (int i = 0; i < items_->Count(); ++i) {
        TsImgListItem* item = items_->Items(i);
        item->FreeCache();
        std::unique_ptr<TBitmap> picture;
        if (item->ImageFormat() == ifPNG) {
            const auto png = DecodePng(item->ImgData());
            item->SourceWidth = png->Width();
            item->SourceHeight = png->Height();
            picture = Opaque32Copy(png.get());
        } else {
            TIcon icon;
            icon.SetWidth(Width()); // the entry nearest the list's size
            icon.SetHeight(Height());
            item->ImgData()->SetPosition(0);
            icon.LoadFromStream(item->ImgData());
            item->SourceWidth = icon.Width();
            item->SourceHeight = icon.Height();
            picture = IconBitmap32(icon.Handle(), icon.Width(), icon.Height());
        }
        // The drawn list holds every image at its own cell size. Add puts it
        // into the system list with its alpha and mask at the end, as
        // ImageList_ReplaceIcon at -1 does with an icon; GetBitmap gives back
        // the pixels ImageList_GetIcon's icon would carry.
        picture = FitTo(std::move(picture), Width(), Height());
        Add(picture.get());
    }
    if (items_->Count() > 0)
        generated_ = true;
}

void TsAlphaImageList::Change()
{
    if (changing_ || !HandleAllocated() || ComponentState().Contains(csLoading) || !generated_)
        return;
    // In the designer the list is only told of: what it holds is what the
    // designer put there, neither rebuilt nor repaired behind its back.
    if (ComponentState().Contains(csDesigning)) {
        TImageList::Change();
        return;
    }
    if (items_->Count() >= Count()) {
        if (items_->Count() > Count()) {
            BeginChanging();
            RebuildFromItems();
            changing_ = false;
        }
        TImageList::Change();
        return;
    }
    TImageList::Change();
    // Images added to the drawn list directly: one that came without alpha
    // was made opaque by the list, so its key-colour pixels are given back
    // their transparency.
    for (int i = items_->Count(); i < Count(); ++i) {
        std::vector<std::uint32_t> p = ImagePixels(i);
        if (p.empty() || !std::all_of(p.begin(), p.end(), [](std::uint32_t v) { return (v >> 24) == 0xFF; }))
            continue;
        for (std::uint32_t& v : p)
            if ((v & 0x00FFFFFF) == KeyPixel)
                v = KeyPixel;
        ReplaceImagePixels(i, p);
    }
}

TsImgListItem* TsAlphaImageList::PngItem(int index) const
{
    if (index < 0 || index >= items_->Count())
        return nullptr;
    TsImgListItem* item = items_->Items(index);
    return item->ImageFormat() == ifPNG && item->ImgData()->Size() > 0 ? item : nullptr;
}

TBitmap* TsAlphaImageList::MakeImageBitmap(int index, int width, int height)
{
    if (index < 0 || index >= Count())
        return nullptr;
    TsImgListItem* item = PngItem(index);
    if (!item) {
        TBitmap* result = CreateBitmap32(Width(), Height());
        GetBitmap(index, result);
        if (IconsLoseAlpha())
            FillMissingAlpha(result);
        return result;
    }
    if (useCache_ && item->CacheBmp) {
        if (item->CacheBmp->Width() == width && item->CacheBmp->Height() == height) {
            TBitmap* result = CreateBitmap32(width, height);
            result->Assign(item->CacheBmp);
            return result;
        }
        item->FreeCache();
    }
    auto png = DecodePng(item->ImgData());
    std::unique_ptr<TBitmap> result;
    if (width == item->SourceWidth && height == item->SourceHeight) {
        if (png->PixelFormat() != pf32bit) {
            png->SetPixelFormat(pf32bit);
            FillMissingAlpha(png.get());
        }
        result = std::move(png);
    } else {
        result.reset(CreateBitmap32(width, height));
        StretchFiltered(png.get(), result.get(), width, height, MitchellFilter);
    }
    if (useCache_) {
        item->CacheBmp = CreateBitmap32(result->Width(), result->Height());
        item->CacheBmp->Assign(result.get());
    }
    return result.release();
}

void TsAlphaImageList::DoDraw(HDC dc, int x, int y, int index, bool /*enabled: the picture is the same*/) const
{
    if (index < 0)
        return;
    auto* self = const_cast<TsAlphaImageList*>(this); // the cache may fill, the background clear
    if (!PngItem(index)) {
        // An icon is drawn as it is, over what the canvas shows: neither the
        // list's background colour nor its drawing style comes into it, and
        // the system list is left without one too (the colour given stays
        // this list's BkColor).
        self->ClearBkColorQuietly();
        const std::vector<std::uint32_t> pixels = ImagePixels(index);
        if (!pixels.empty())
            BlendPixels(dc, x, y, Width(), Height(), pixels.data(), 255, false);
        return;
    }
    std::unique_ptr<TBitmap> image(self->MakeImageBitmap(index, Width(), Height()));
    if (!image)
        return;
    std::unique_ptr<TBitmap> work(CreateBitmap32(Width(), Height()));
    BitBlt(work->Canvas()->Handle(), 0, 0, Width(), Height(), dc, x, y, SRCCOPY);
    const TRect r{0, 0, Width(), Height()};
    CopyAlphaBitmap(r, r, work.get(), image.get(), MakeBackdrop(work.get(), 0, 0), false, clNone, 0, false);
    BitBlt(dc, x, y, Width(), Height(), work->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsAlphaImageList::Publish(TPublisher& p)
{
    p.Property("Items", &TsAlphaImageList::Items, &TsAlphaImageList::SetItems);
    p.Property("BkColor", &TsAlphaImageList::BkColor, &TsAlphaImageList::SetBkColor).Default(clNone);
    p.Property("UseCache", &TsAlphaImageList::UseCache, &TsAlphaImageList::SetUseCache).Default(true);
}

// --- free routines -----------------------------------------------------------

void FillMissingAlpha(TBitmap* bmp)
{
    if (!bmp || bmp->Empty() || bmp->PixelFormat() != pf32bit)
        return;
    const TScanLines rows(bmp);
    const int w = bmp->Width(), h = bmp->Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] >> 24)
                return;
    const Cardinal key = rows[h - 1][0] & 0x00FFFFFF;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((rows[y][x] & 0x00FFFFFF) != key)
                rows[y][x] |= 0xFF000000;
}

bool CopyImageToBitmap32(TCustomImageList* list, int index, TBitmap* bmp)
{
    if (!list || !bmp || index < 0 || index >= list->Count())
        return false;
    auto* alpha = dynamic_cast<TsAlphaImageList*>(list);
    TsImgListItem* item = alpha ? alpha->PngItem(index) : nullptr;
    if (!item) {
        if (!list->GetBitmap(index, bmp)) // the drawn image, alpha kept
            return false;
        if (IconsLoseAlpha())
            FillMissingAlpha(bmp);
        return true;
    }
    if (alpha->UseCache() && item->CacheBmp) {
        if (item->CacheBmp->Width() == bmp->Width() && item->CacheBmp->Height() == bmp->Height()) {
            bmp->Assign(item->CacheBmp);
            return true;
        }
        item->FreeCache();
    }
    auto png = DecodePng(item->ImgData());
    if (item->SourceWidth == bmp->Width() && item->SourceHeight == bmp->Height()) {
        bmp->Assign(png.get());
    } else {
        bmp->SetPixelFormat(pf32bit);
        StretchFiltered(png.get(), bmp, bmp->Width(), bmp->Height(), MitchellFilter);
    }
    if (bmp->PixelFormat() != pf32bit) {
        bmp->SetPixelFormat(pf32bit);
        FillMissingAlpha(bmp);
    }
    if (alpha->UseCache() && bmp->Width() == list->Width() && bmp->Height() == list->Height()) {
        item->CacheBmp = CreateBitmap32(bmp->Width(), bmp->Height());
        item->CacheBmp->Assign(bmp);
    }
    return true;
}

TPoint DrawImageFrame(TCustomImageList* list, TBitmap* target, int x, int y, int index, int blendPercent, TColor tint,
                      int frame, int frameCount, bool reflected)
{
    if (!target || target->Width() == 0 || !list || index < 0 || index >= list->Count())
        return TPoint{0, 0};
    frameCount = std::max(1, frameCount);
    const int w = list->Width() / frameCount, h = list->Height();
    frame = std::clamp(frame, 0, frameCount - 1);
    const TRect src{frame * w, 0, (frame + 1) * w, h};
    const TRect dst{x, y, x + w, y + h};
    if (auto* alpha = dynamic_cast<TsAlphaImageList*>(list)) {
        std::unique_ptr<TBitmap> image(alpha->MakeImageBitmap(index, list->Width(), list->Height()));
        if (image)
            CopyAlphaBitmap(dst, src, target, image.get(), EmptyBackdrop, false, tint, blendPercent, reflected);
        return TPoint{w, h};
    }
    // Another list draws the whole image over what the frame's place shows.
    std::unique_ptr<TBitmap> work(CreateBitmap32(list->Width(), h));
    BitBlt(work->Canvas()->Handle(), src.Left, 0, w, h, target->Canvas()->Handle(), x, y, SRCCOPY);
    list->Draw(work->Canvas()->Handle(), 0, 0, index, true);
    BitBlt(target->Canvas()->Handle(), x, y, w, h, work->Canvas()->Handle(), src.Left, 0, SRCCOPY);
    return TPoint{w, h};
}

void DrawImageFrameToDC(TCustomImageList* list, HDC dc, int x, int y, int index, int blendPercent, TColor tint,
                        int frame, int frameCount, bool reflected)
{
    if (!list || !dc)
        return;
    const int w = list->Width(), h = list->Height() + (reflected ? list->Height() / 2 : 0);
    std::unique_ptr<TBitmap> work(CreateBitmap32(w, h));
    BitBlt(work->Canvas()->Handle(), 0, 0, w, h, dc, x, y, SRCCOPY);
    DrawImageFrame(list, work.get(), 0, 0, index, blendPercent, tint, frame, frameCount, reflected);
    BitBlt(dc, x, y, w, h, work->Canvas()->Handle(), 0, 0, SRCCOPY);
}

namespace {
void InitializeAlphaImageList()
{
    RegisterClasses({TsAlphaImageList::StaticClass(), TsImgListItem::StaticClass()});
}
const TUnitRegistration registration("vxAlphaImageList", urSkin, &InitializeAlphaImageList, nullptr);
} // namespace
