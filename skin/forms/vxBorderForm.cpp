#include "vxBorderForm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "sTitleButtons.h"
#include "sWindowAnimations.h"
#include "vxDialogWnd.h"
#include "vxTitleBar.h"

namespace {

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// Under WOW64 without desktop composition the soft coloured pixels of older
// skins' frame pictures show too pale: each such pixel is darkened by a
// sixteenth and made more opaque the more coloured it is (within Area).
void StrengthenSoftPixels(TBitmap* bmp, const TRect& area)
{
    GdiFlush();
    for (int y = std::max(0, area.Top); y < std::min(area.Bottom, bmp->Height()); ++y) {
        auto* row = static_cast<Cardinal*>(bmp->ScanLine(y));
        for (int x = std::max(0, area.Left); x < std::min(area.Right, bmp->Width()); ++x) {
            const int a = static_cast<int>(row[x] >> 24);
            if (a == 255)
                continue;
            int r = static_cast<int>((row[x] >> 16) & 0xFF), g = static_cast<int>((row[x] >> 8) & 0xFF),
                b = static_cast<int>(row[x] & 0xFF);
            const int q = std::max({std::abs(b - g), std::abs(r - g), std::abs(r - b)});
            if (q == 0)
                continue;
            r -= r >> 4;
            g -= g >> 4;
            b -= b >> 4;
            const int alpha = std::min(255, static_cast<int>(std::lround(a + 2.0 * (255 - a) / std::sqrt(255.0 / q))));
            row[x] = static_cast<Cardinal>(alpha) << 24 | static_cast<Cardinal>(r) << 16 | static_cast<Cardinal>(g) << 8 |
                     static_cast<Cardinal>(b);
        }
    }
}

// Older skins' frames need that under WOW64 without composition.
bool SoftPixelsNeedStrength(const TsSkinManager* m)
{
    return Wow64NoComposition && m && m->SkinData && m->SkinData->SkinVersion < 7.51;
}

} // namespace

void StretchNineParts(TBitmap* target, const TRect& r, TBitmap* source, const TRect& sm, const TRect& dm)
{
    if (!source || source->Empty() || !target)
        return;
    const int sw = source->Width(), sh = source->Height();
    const int xs[] = {0, sm.Left, sw - sm.Right, sw}, ys[] = {0, sm.Top, sh - sm.Bottom, sh};
    const int xd[] = {r.Left, r.Left + dm.Left, r.Right - dm.Right, r.Right};
    const int yd[] = {r.Top, r.Top + dm.Top, r.Bottom - dm.Bottom, r.Bottom};
    HDC dst = target->Canvas()->Handle(), src = source->Canvas()->Handle();
    SetStretchBltMode(dst, COLORONCOLOR);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (xd[i + 1] > xd[i] && yd[k + 1] > yd[k] && xs[i + 1] > xs[i] && ys[k + 1] > ys[k])
                StretchBlt(dst, xd[i], yd[k], xd[i + 1] - xd[i], yd[k + 1] - yd[k], src, xs[i], ys[k],
                           xs[i + 1] - xs[i], ys[k + 1] - ys[k], SRCCOPY);
}

const TsMaskData* ExBorderMask(TsSkinManager* m)
{
    if (!m)
        return nullptr;
    const Integer index = m->WellKnownIndexes.MskGlobalInfoExBorder;
    return m->IsValidImgIndex(index) ? &m->Masks[static_cast<std::size_t>(index)] : nullptr;
}

bool ExBorderCentreMode(TsSkinManager* m)
{
    return m && m->SkinData && m->SkinData->BorderMode == 1 && ExBorderMask(m);
}

void PaintShadowTemplate(TBitmap* target, const TRect& r, TBitmap* shadow, TsSkinManager* m, const TRect& s,
                         bool sidesByMask)
{
    if (!target || !shadow || shadow->Empty())
        return;
    const TsMaskData* mask = ExBorderMask(m);
    const int half = (shadow->Width() - 1) / 2;
    const TRect margins = mask ? TRect{mask->WL, mask->WT, mask->WR, mask->WB} : TRect{half, half, half, half};
    const int mode = mask && sidesByMask ? mask->DrawMode & 1 : 1;
    const bool centre = mask && sidesByMask && mask->DrawMode != 0;
    PaintFrameParts(target->Canvas()->Handle(), shadow->Canvas()->Handle(), r,
                    TRect{0, 0, shadow->Width(), shadow->Height()}, margins, s, mode, mode, centre);
}

void PaintCentreModeFrame(TBitmap* target, const TRect& r, TBitmap* shadow, TsSkinManager* m, const TRect& frame,
                          int caption)
{
    const TsMaskData* mask = ExBorderMask(m);
    if (!target || !mask || !shadow || shadow->Empty())
        return;
    const int rest = std::max(0, r.Height() - caption) / 2;
    const TRect margins{mask->WL, std::min<int>(mask->WT, rest + caption), mask->WR, std::min<int>(mask->WB, rest)};
    PaintFrameParts(target->Canvas()->Handle(), shadow->Canvas()->Handle(), r,
                    TRect{0, 0, shadow->Width(), shadow->Height()}, margins, frame, mask->DrawMode & 1, 0, false);
}

std::vector<TRect> RegionRects(HRGN region)
{
    std::vector<TRect> result;
    const DWORD size = region ? GetRegionData(region, 0, nullptr) : 0;
    if (size < sizeof(RGNDATAHEADER))
        return result;
    std::vector<unsigned char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(region, size, data) != size)
        return result;
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    result.reserve(data->rdh.nCount);
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        result.push_back(TRect{static_cast<Integer>(rects[i].left), static_cast<Integer>(rects[i].top),
                               static_cast<Integer>(rects[i].right), static_cast<Integer>(rects[i].bottom)});
    return result;
}

void CopyRegionRows(HRGN region, TBitmap* from, TBitmap* to, int dx, int dy)
{
    for (const TRect& r : RegionRects(region)) {
        const int left = std::max<int>(r.Left, std::max(0, -dx));
        const int right = std::min<int>(r.Right, std::min(from->Width(), to->Width() - dx));
        const int top = std::max<int>(r.Top, std::max(0, -dy));
        const int bottom = std::min<int>(r.Bottom, std::min(from->Height(), to->Height() - dy));
        for (int y = top; y < bottom; ++y) {
            const auto* src = static_cast<const Cardinal*>(from->ScanLine(y));
            auto* dst = static_cast<Cardinal*>(to->ScanLine(y + dy)) + dx;
            for (int x = left; x < right; ++x)
                dst[x] = src[x] | 0xFF000000;
        }
    }
}

TvxBorderForm::TvxBorderForm(TsSkinProvider* owner) : provider_(owner) { CreateHelperForm(); }

TvxBorderForm::TvxBorderForm(TvxDialogWnd* owner) : dialog_(owner) { CreateHelperForm(); }

HWND TvxBorderForm::OwnerHandle() const
{
    if (dialog_)
        return dialog_->Handle;
    return provider_->Form()->HandleAllocated() ? provider_->Form()->Handle() : nullptr;
}

TsSkinManager* TvxBorderForm::Manager() const
{
    if (dialog_)
        return dialog_->SkinData ? dialog_->SkinData->GetSkinManager() : nullptr;
    return provider_->ProviderManager();
}

TvxBorderForm::~TvxBorderForm()
{
    ReleaseButtonAnimations();
    FreeLayeredWindow();
    delete image_;
}

void TvxBorderForm::FreeLayeredWindow()
{
    TForm* layered = layeredForm_;
    if (!layered)
        return;
    // Forgotten before it goes: destroying the window sends its owner
    // messages whose handlers come back here (a frame repaint of a
    // minimized form frees the layered window), and they must find none.
    layeredForm_ = nullptr;
    if (layered->WindowProc() == TWndMethod(this, &TvxBorderForm::WndProc))
        layered->SetWindowProc(savedWndProc_);
    layered->Free();
}

HWND TvxBorderForm::Handle() const
{
    return layeredForm_ && layeredForm_->HandleAllocated() ? layeredForm_->Handle() : nullptr;
}

TRect TvxBorderForm::ShadowMargins() const
{
    TsSkinManager* m = Manager();
    return m ? m->ShadowMargins : TRect{};
}

int TvxBorderForm::OffsetX() const
{
    return ShadowMargins().Left + (dialog_ ? dialog_->ExBorderWidthDelta() : provider_->ExBorderWidthDelta());
}

int TvxBorderForm::OffsetY() const
{
    return ShadowMargins().Top + (dialog_ ? dialog_->ExTitleHeightDelta() : provider_->ExTitleHeightDelta());
}

void TvxBorderForm::CreateHelperForm()
{
    // The new window's creation may set off a repaint of the owner's frame
    // (activation), which must not make a second one.
    if (layeredForm_ || creating_)
        return;
    TForm* made = nullptr;
    {
        creating_ = true;
        const TScopeExit done([this] { creating_ = false; });
        made = TCustomForm::Create<TForm>(nullptr);
    }
    layeredForm_ = made;
    layeredForm_->SetTag(-98); // never skinned
    layeredForm_->SetBorderStyle(bsNone);
    const HWND wnd = layeredForm_->Handle();
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    if (const HWND owner = OwnerHandle())
        SetWindowLongPtrA(wnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    savedWndProc_ = layeredForm_->WindowProc();
    layeredForm_->SetWindowProc(TWndMethod(this, &TvxBorderForm::WndProc));
    // Made while the form is disabled: it takes no clicks either.
    if (provider_ && !provider_->Form()->Enabled())
        layeredForm_->SetEnabled(false);
}

void TvxBorderForm::RenderFrame()
{
    if (dialog_) {
        // The dialog's cache holds the frame over its shadow already.
        dialog_->RenderFrame();
        TBitmap* cache = dialog_->Cache();
        if (!cache)
            return;
        if (!image_)
            image_ = CreateBitmap32(cache->Width(), cache->Height());
        image_->SetSize(cache->Width(), cache->Height());
        GdiFlush();
        BitBlt(image_->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
               SRCCOPY);
        imageOfRender_ = dialog_->FrameRenders;
        return;
    }
    TsSkinManager* m = provider_->ProviderManager();
    TCustomForm* form = provider_->Form();
    if (!m || !form->HandleAllocated())
        return;
    if (provider_->SkinData()->BackgroundChanged || provider_->CacheSizeWrong())
        provider_->RenderFormFrame();
    // The outline follows the frame's size; the form's own region is applied
    // with it when the form paints its frame next.
    if (provider_->RegionStale)
        provider_->CollectRegionRects();
    TBitmap* cache = provider_->Cache();
    if (!cache)
        return;
    const TRect s = ShadowMargins();
    const int w = cache->Width() + s.Left + s.Right, h = cache->Height() + s.Top + s.Bottom;
    if (!image_)
        image_ = CreateBitmap32(w, h);
    image_->SetSize(w, h);
    std::fill_n(static_cast<Cardinal*>(image_->ScanLine(h - 1)), static_cast<std::size_t>(w) * h, 0u);
    TBitmap* shadow = provider_->ActiveLook() ? m->ShadowActive : m->ShadowInactive;
    if (provider_->CentreModeBorder()) {
        // The cache holds the frame from the skin's picture with its alpha
        // already; around it the picture's outer part is the shadow.
        const int sw = provider_->SideWidth(), top = provider_->CacheTitleBottom();
        PaintCentreModeFrame(image_, TRect{0, 0, w, h}, shadow, m,
                             TRect{sw + s.Left, s.Top + top, sw + s.Right, sw + s.Bottom}, top);
        GdiFlush();
        for (int y = 0; y < cache->Height() && y + s.Top < h; ++y)
            std::copy_n(static_cast<const Cardinal*>(cache->ScanLine(y)), std::min(cache->Width(), w - s.Left),
                        static_cast<Cardinal*>(image_->ScanLine(y + s.Top)) + s.Left);
        if (SoftPixelsNeedStrength(m))
            StrengthenSoftPixels(image_, TRect{0, 0, w, h});
        imageOfRender_ = provider_->FrameRenders();
        return;
    }
    PaintShadowTemplate(image_, TRect{0, 0, w, h}, shadow, m, s, true);
    // The frame over its shadow, but not where the skin's outline cuts the
    // window: the shadow shows there.
    // The region's own rectangles are copied row by row: asking the region
    // about each pixel took most of a rebuild's time.
    HRGN outline = provider_->BuildOutlineRegion(0, 0);
    GdiFlush();
    CopyRegionRows(outline, cache, image_, s.Left, s.Top);
    DeleteObject(outline);
    imageOfRender_ = provider_->FrameRenders();
}

void TvxBorderForm::RepaintBorderWindow(bool updateImage, Byte alpha)
{
    if (dialog_) {
        RepaintDialogBorder(updateImage, alpha);
        return;
    }
    TCustomForm* form = provider_->Form();
    if ((Application && Application->Terminated()) || Updating || !form->HandleAllocated() || FormAnimationRunning)
        return;
    const HWND owner = form->Handle();
    RECT wr{};
    if (!GetWindowRect(owner, &wr))
        return;
    // (A provider or form being destroyed drops its border window itself.)
    if (form->ComponentState().Contains(csDestroying) || provider_->ComponentState().Contains(csDestroying))
        return;
    // Not while the frame is printed, held for an update, frozen for a skin
    // change or not drawn by the skin at all: the picture would be taken
    // from a frame that is not the one shown. (The class library's screen
    // has no alignment to wait for.)
    // (The provider's own bit 0x800 holds it too, while the taskbar's
    // picture is printed: it is repainted once that is taken.)
    TsCommonData* data = provider_->SkinData();
    if ((data->PaintState & (psPrinting | psInUpdate)) || (provider_->ProviderState() & 0x800) ||
        provider_->Animating() || data->UpdatingNow || !provider_->DrawNonClientArea())
        return;
    if (Released && Application && IsIconic(Application->Handle()))
        return;
    Released = false;
    const Cardinal state = OwnerState();
    // Hidden or minimized: no layered window until the form shows again
    // (a form animated or dragged keeps it). While the form minimizes or
    // comes back animated, its picture with the frame is what moves: the
    // layered window comes again when the restore ends.
    if ((!IsWindowVisible(owner) && (state == 0 || state == 0x8000)) || IsIconic(owner) || (state & (0x100 | 0x400))) {
        FreeLayeredWindow();
        provider_->SkinData()->BackgroundChanged = true;
        return;
    }
    if (!layeredForm_) {
        CreateHelperForm();
        if (!layeredForm_)
            return;
        updateImage = true;
    }
    Updating = true;
    // Where the layered window goes in the z-order: right behind the form;
    // a topmost form's among the topmost windows. A stay-on-top form that
    // is active is brought to the top first.
    HWND after = nullptr;
    if (form->FormStyle() == fsStayOnTop) {
        // (HWND_TOP would take a stay-on-top form out of the topmost band
        // while the system is still making it topmost.) One the system left
        // below its layered window, out of the band, is put back into it.
        if (GetActiveWindow() == owner || !(GetWindowLongPtrA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST))
            form->PlaceTopmost(true);
    } else if (GetWindowLongPtrA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        form->PlaceTopmost(true);
        after = HWND_TOPMOST;
    } else {
        after = owner;
    }
    const TRect s = ShadowMargins();
    // A maximized form's taller title is in the title delta already: its
    // frame's top 4 rows lie beyond the screen's edge, cut by the region.
    const int x = wr.left - OffsetX(), y = wr.top - OffsetY();
    const HWND wnd = layeredForm_->Handle();
    if (!after)
        after = IsIconic(owner) || (state & 0x1) ? GetWindow(owner, GW_HWNDPREV) : owner;
    if (!after)
        after = HWND_TOP;
    // Dragged with blending, minimizing or frozen for a skin change: the
    // layered window shows the whole form as it looks now.
    // (Likewise while a skin is being loaded.)
    const bool wholeForm = (state & (0x80 | 0x100 | 0x1000)) != 0 || SkinLoading;
    // The shadow and frame are composed anew only when the frame was
    // rendered since (or a caller changed the frame in place).
    if (wholeForm || updateImage || !image_ || provider_->SkinData()->BackgroundChanged ||
        provider_->FrameRenders() != imageOfRender_ || !IsWindowVisible(wnd)) {
        RenderFrame();
        if (wholeForm)
            TakeClientImage();
        updateImage = true;
    }
    const int w = image_ ? image_->Width() : provider_->FullWidth() + s.Left + s.Right;
    const int h = image_ ? image_->Height() : provider_->FullHeight() + s.Top + s.Bottom;
    RECT lr{};
    GetWindowRect(wnd, &lr);
    const bool sizeChanged = lr.right - lr.left != w || lr.bottom - lr.top != h;
    UINT flags = SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;
    if (state & 0x1)
        flags |= SWP_NOZORDER;
    if (!updateImage)
        flags |= SWP_NOREDRAW;
    if (LayeredWindowsAvailable() && image_ && (updateImage || sizeChanged) && !punching_) {
        // A form blended as a whole gives its frame the same opacity; one
        // fading in takes its frame along.
        if (form->AlphaBlend())
            alpha = form->AlphaBlendValue();
        if (provider_->BorderFadeAlpha() >= 0)
            alpha = static_cast<Byte>(provider_->BorderFadeAlpha());
        // Blur behind the frame where the effects and the skin ask for it.
        TsSkinManager* m = provider_->ProviderManager();
        if (m && m->Effects() && m->Effects()->AllowAeroBluring() && m->SkinData && m->SkinData->AeroBlur) {
            HRGN blur = BlurRegion();
            EnableBlurBehind(wnd, true, blur);
            DeleteObject(blur);
        } else {
            EnableBlurBehind(wnd, false, nullptr);
        }
        auto setRegion = [&] {
            HRGN region = BuildWindowRegion();
            if (!SetWindowRgn(wnd, region, FALSE) && region)
                DeleteObject(region);
        };
        if (state & 0x80)
            setRegion();
        const TPoint at{x, y};
        UpdateLayeredImage(wnd, image_, alpha, &at);
        shownAlpha_ = alpha;
        if ((state & 0x1180) != 0x80)
            setRegion();
        if (IsWindowVisible(wnd)) {
            SetWindowPos(wnd, after, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE);
        } else {
            // Shown at alpha 0 the form must not flash up: its visible bit
            // is off while the layered window comes up behind it.
            const LONG_PTR style = GetWindowLongPtrA(owner, GWL_STYLE);
            if (alpha == 0)
                SetWindowLongPtrA(owner, GWL_STYLE, style & ~LONG_PTR(WS_VISIBLE));
            SetWindowPos(wnd, after, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
            if (alpha == 0)
                SetWindowLongPtrA(owner, GWL_STYLE, style | WS_VISIBLE);
        }
    } else {
        SetWindowPos(wnd, after, x, y, 0, 0, flags | SWP_NOSIZE);
    }
    Updating = false;
}

void TvxBorderForm::RepaintPart(const TRect& part)
{
    const HWND wnd = Handle();
    TBitmap* cache = dialog_ ? nullptr : provider_->Cache();
    const bool current = cache && wnd && image_ && IsWindowVisible(wnd) && LayeredWindowsAvailable() &&
                         imageOfRender_ == provider_->FrameRenders() && !provider_->SkinData()->BackgroundChanged &&
                         !(OwnerState() & (0x80 | 0x100 | 0x1000)) && !SkinLoading;
    if (!current) {
        RepaintBorderWindow(true, 255);
        return;
    }
    TsCommonData* data = provider_->SkinData();
    if (Updating || FormAnimationRunning || (data->PaintState & (psPrinting | psInUpdate)) ||
        (provider_->ProviderState() & 0x800) ||
        provider_->Animating() || data->UpdatingNow || !provider_->DrawNonClientArea())
        return;
    const TRect s = ShadowMargins();
    GdiFlush();
    if (provider_->CentreModeBorder()) {
        // The cache carries the frame's own alpha there (as RenderFrame copies it).
        const int left = std::max(0, part.Left), right = std::min({part.Right, cache->Width(), image_->Width() - s.Left});
        for (int y = std::max(0, part.Top); y < std::min({part.Bottom, cache->Height(), image_->Height() - s.Top}); ++y)
            if (right > left)
                std::copy(static_cast<const Cardinal*>(cache->ScanLine(y)) + left,
                          static_cast<const Cardinal*>(cache->ScanLine(y)) + right,
                          static_cast<Cardinal*>(image_->ScanLine(y + s.Top)) + s.Left + left);
        // The part as the whole frame has it.
        if (SoftPixelsNeedStrength(provider_->ProviderManager()))
            StrengthenSoftPixels(image_, TRect{s.Left + left, s.Top + std::max(0, part.Top), s.Left + right,
                                               s.Top + std::min({part.Bottom, cache->Height(), image_->Height() - s.Top})});
    } else {
        HRGN outline = provider_->BuildOutlineRegion(0, 0);
        HRGN box = CreateRectRgn(part.Left, part.Top, part.Right, part.Bottom);
        if (outline)
            CombineRgn(box, box, outline, RGN_AND);
        CopyRegionRows(box, cache, image_, s.Left, s.Top);
        DeleteObject(box);
        if (outline)
            DeleteObject(outline);
    }
    UpdateLayeredImage(wnd, image_, shownAlpha_, nullptr);
}

void TvxBorderForm::TakeClientImage()
{
    TCustomForm* form = provider_->Form();
    if (!image_ || !form->HandleAllocated())
        return;
    // A form reaching past its monitor's work area cannot be read from the
    // screen whole: its image is rendered instead.
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    const TRect area = provider_->SnapArea();
    const TRect s = ShadowMargins();
    if (wr.right > area.Right || wr.bottom > area.Bottom || provider_->AnimationRunning()) {
        if (std::unique_ptr<TBitmap> whole{provider_->RenderFormImage()}) {
            GdiFlush();
            HRGN all = CreateRectRgn(0, 0, whole->Width(), whole->Height());
            // The window's picture lies past the extended border's extras.
            CopyRegionRows(all, whole.get(), image_, OffsetX(), OffsetY());
            DeleteObject(all);
        }
        return;
    }
    RECT client{};
    GetClientRect(form->Handle(), &client);
    const int cx = s.Left + provider_->ClientOffsetX(), cy = s.Top + provider_->ClientOffsetY();
    if (HDC dc = GetDC(form->Handle())) {
        BitBlt(image_->Canvas()->Handle(), cx, cy, client.right, client.bottom, dc, 0, 0, SRCCOPY);
        ReleaseDC(form->Handle(), dc);
    }
    GdiFlush();
    for (int y = std::max(0, cy); y < std::min(image_->Height(), cy + static_cast<int>(client.bottom)); ++y) {
        auto* row = static_cast<Cardinal*>(image_->ScanLine(y));
        for (int x = std::max(0, cx); x < std::min(image_->Width(), cx + static_cast<int>(client.right)); ++x)
            row[x] |= 0xFF000000;
    }
}

void TvxBorderForm::ShowImage(Byte alpha)
{
    if (!Handle() || !image_)
        return;
    UpdateLayeredImage(Handle(), image_, alpha, nullptr);
    shownAlpha_ = alpha;
}

TBitmap* TvxBorderForm::RenderWholeImage()
{
    RenderFrame();
    if (!image_)
        return nullptr;
    TBitmap* whole = CreateBitmap32(image_->Width(), image_->Height());
    GdiFlush();
    for (int y = 0; y < image_->Height(); ++y)
        std::copy_n(static_cast<const Cardinal*>(image_->ScanLine(y)), image_->Width(),
                    static_cast<Cardinal*>(whole->ScanLine(y)));
    if (dialog_) {
        // The dialog's children printed into its client, opaque.
        CaptureDialogImage(dialog_, whole, false);
        return whole;
    }
    if (std::unique_ptr<TBitmap> own{provider_->RenderFormImage()}) {
        // Only the form's own part of its window: around it the wider
        // frame stays as the layered window draws it.
        HRGN part = ClientRegion();
        OffsetRgn(part, -OffsetX(), -OffsetY());
        GdiFlush();
        CopyRegionRows(part, own.get(), whole, OffsetX(), OffsetY());
        DeleteObject(part);
    }
    return whole;
}

HRGN TvxBorderForm::BuildWindowRegion(int newWidth, int newHeight)
{
    if (!layeredForm_)
        return nullptr;
    RECT lr{};
    GetWindowRect(layeredForm_->Handle(), &lr);
    const int w = newWidth > 0 ? newWidth : (image_ ? image_->Width() : lr.right - lr.left);
    const int h = newHeight > 0 ? newHeight : (image_ ? image_->Height() : lr.bottom - lr.top);
    if (dialog_)
        return DialogWindowRegion(w, h);
    const TRect s = ShadowMargins();
    HRGN region = nullptr;
    TCustomForm* form = provider_->Form();
    if (form->HandleAllocated() && IsZoomed(form->Handle())) {
        // Maximized: the frame beyond the screen's edges is not shown.
        const int side = provider_->ExtFrameWidth();
        region = CreateRectRgn(side + s.Left, s.Top + 4, w - side - s.Right, h - side - s.Bottom);
    }
    // Dragged, minimizing, frozen or hiding: the whole form is the image.
    if (OwnerState() & (0x1180 | 0x200))
        return region;
    if (!region)
        region = CreateRectRgn(0, 0, w, h);
    // The form's client area belongs to the form: it is cut out.
    HRGN hole = ClientRegion();
    CombineRgn(region, region, hole, RGN_XOR);
    DeleteObject(hole);
    return region;
}

// The border window always lies behind the form's own window, which shows
// its client and scroll bars itself: the hole is the client alone, at the
// form's present size (the form is never put below the border window while
// it shrinks, so no earlier, larger client need be kept open).
HRGN TvxBorderForm::ClientRegion() const
{
    const TRect s = ShadowMargins();
    TCustomForm* form = provider_->Form();
    RECT client{};
    if (form->HandleAllocated())
        GetClientRect(form->Handle(), &client);
    const int left = s.Left + provider_->ClientOffsetX();
    int top = s.Top + provider_->ClientOffsetY();
    // The menu bar is the form's too, except while it activates.
    if (!(OwnerState() & 0x8000))
        top -= provider_->MenuLineCount() * provider_->MenuHeight();
    return CreateRectRgn(left, top, left + client.right, s.Top + provider_->ClientOffsetY() + client.bottom);
}

HRGN TvxBorderForm::BlurRegion() const
{
    const TRect s = ShadowMargins();
    const int w = image_ ? image_->Width() : 0, h = image_ ? image_->Height() : 0;
    HRGN region = CreateRectRgn(s.Left - 1, s.Top - 1, w - s.Right + 1, h - s.Bottom + 1);
    TsSkinManager* m = provider_->ProviderManager();
    const int n = m && m->SkinData ? m->SkinData->FormOffset : 0;
    if (!image_ || n <= 0)
        return region;
    GdiFlush();
    // The corner squares' black pixels (the skin's rounding) are not blurred.
    const TPoint corners[] = {{s.Left - 1, s.Top - 1}, {w - s.Right + 1 - n, s.Top - 1},
                              {s.Left - 1, h - s.Bottom + 1 - n}, {w - s.Right + 1 - n, h - s.Bottom + 1 - n}};
    for (const TPoint& c : corners)
        for (int y = std::max(0, c.Y); y <= std::min(h - 1, c.Y + n); ++y) {
            const auto* row = static_cast<const Cardinal*>(image_->ScanLine(y));
            for (int x = std::max(0, c.X); x <= std::min(w - 1, c.X + n); ++x)
                if ((row[x] & 0x00FFFFFF) == 0) {
                    HRGN pixel = CreateRectRgn(x, y, x + 1, y + 1);
                    CombineRgn(region, region, pixel, RGN_DIFF);
                    DeleteObject(pixel);
                }
        }
    return region;
}

Cardinal TvxBorderForm::OwnerState() const { return dialog_ ? dialog_->FormState : provider_->ProviderState(); }

void TvxBorderForm::ReleaseButtonAnimations()
{
    if (dialog_)
        dialog_->FreeButtonAnims();
    else
        provider_->StopButtonAnims();
}

bool TvxBorderForm::UpdateCursor()
{
    if (!layeredForm_)
        return false;
    POINT p{};
    GetCursorPos(&p);
    RECT r{};
    GetWindowRect(layeredForm_->Handle(), &r);
    if (InShadowZone(p.x - r.left, p.y - r.top))
        return false;
    LPCSTR cursor = nullptr;
    switch (HitTest(p.x, p.y)) {
    case HTCAPTION: case HTMENU: cursor = IDC_ARROW; break;
    case HTLEFT: case HTRIGHT: cursor = IDC_SIZEWE; break;
    case HTTOP: case HTBOTTOM: cursor = IDC_SIZENS; break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: cursor = IDC_SIZENWSE; break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: cursor = IDC_SIZENESW; break;
    default: break;
    }
    if (!cursor)
        return false;
    SetCursor(LoadCursorA(nullptr, cursor));
    return true;
}

void TvxBorderForm::DoubleClick(int hit, NativeInt point)
{
    TCustomForm* form = provider_->Form();
    const HWND owner = form->Handle();
    TsSystemMenu* menu = provider_->SystemMenu();
    switch (hit) {
    case HTSYSMENU:
        SendMessageA(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    case HTCAPTION: {
        const bool iconic = IsIconic(owner) != 0;
        if ((form->BorderIcons().Contains(biSystemMenu) && menu && (menu->EnabledMax() || menu->EnabledRestore())) ||
            (form->BorderStyle() == bsNone && iconic)) {
            SendMessageA(owner, WM_SYSCOMMAND, IsZoomed(owner) || iconic ? SC_RESTORE : SC_MAXIMIZE, 0);
            if (menu && IsWindow(owner))
                menu->RefreshItems(false);
        } else if (iconic) {
            SendMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        return;
    }
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM: {
        if (form->BorderStyle() != bsSizeable)
            return;
        const bool across = hit == HTLEFT || hit == HTRIGHT;
        const Cardinal bit = across ? 0x4000 : 0x2000;
        TRect& kept = provider_->RestoreBounds();
        Cardinal& state = provider_->ProviderState();
        if (state & bit) {
            // The second double click gives back what the first kept.
            state &= ~bit;
            if (across)
                form->SetBounds(kept.Left, form->Top(), kept.Right, form->Height());
            else
                form->SetBounds(form->Left(), kept.Top, form->Width(), kept.Bottom);
            return;
        }
        const TRect area = provider_->SnapArea();
        const int d = provider_->ExBorderWidthDelta(), e = provider_->ExTitleHeightDelta();
        if (across) {
            kept.Left = form->Left();
            kept.Right = form->Width();
            form->SetBounds(area.Left + d, form->Top(), area.Width() - 2 * d, form->Height());
        } else {
            kept.Top = form->Top();
            kept.Bottom = form->Height();
            form->SetBounds(form->Left(), area.Top + e, form->Width(), area.Height() - e - d);
        }
        state |= bit;
        return;
    }
    default:
        // The title-bar items and the rest are the form's own to handle.
        Forward(WM_NCLBUTTONDBLCLK, hit, point);
        return;
    }
}

bool TvxBorderForm::InShadowZone(int x, int y) const
{
    TsSkinManager* m = Manager();
    const HWND owner = OwnerHandle();
    if (!m || !image_ || !owner || IsZoomed(owner))
        return false;
    const TRect s = ShadowMargins();
    const int a = m->SkinData ? m->SkinData->AlignOffset : 0;
    const int w = image_->Width(), h = image_->Height();
    return x < s.Left - a || x > w + a - s.Right || y < s.Top - a || y > h + a - s.Bottom;
}

int TvxBorderForm::TitleButtonAt(int x, int y)
{
    // Places: close 1, maximize, minimize, help, then the program's buttons.
    TCustomForm* form = provider_->Form();
    const TRect s = ShadowMargins();
    const int fx = x - s.Left, fy = y - s.Top;
    int place = 0;
    if (form->BorderIcons().Contains(biSystemMenu)) {
        ++place;
        if (Inside(provider_->ButtonClose.Rect, fx, fy))
            return place;
        if (provider_->VisibleMax() && Inside(provider_->ButtonMax.Rect, fx, fy))
            return place + 1;
        place += provider_->VisibleMax() ? 1 : 0;
        if (provider_->VisibleMin() && Inside(provider_->ButtonMin.Rect, fx, fy))
            return place + 1;
        place += provider_->VisibleMin() ? 1 : 0;
        if (form->BorderIcons().Contains(biHelp) && Inside(provider_->ButtonHelp.Rect, fx, fy))
            return place + 1;
        place += form->BorderIcons().Contains(biHelp) ? 1 : 0;
    }
    TsTitleButtons* buttons = provider_->TitleButtons();
    for (int i = 0; buttons && i < buttons->Count(); ++i) {
        TsTitleButton* b = buttons->GetItem(i);
        if (!b->Visible())
            continue;
        ++place;
        if (Inside(b->BtnData().Rect, fx, fy))
            return place;
    }
    // Then the visible title-bar items; labels and spacers are the caption's.
    TsTitleBar* bar = provider_->TitleBar();
    for (int i = 0; bar && i < bar->Items()->Count(); ++i) {
        const TvxTitleBarItem* item = bar->Items()->Item(i);
        if (!item->Visible())
            continue;
        ++place;
        if (Inside(item->ItemRect, fx, fy))
            return item->Style() == bsSpacing || item->Style() == bsInfo ? 0 : place;
    }
    return 0;
}

int TvxBorderForm::HitTest(int screenX, int screenY)
{
    if (dialog_)
        return DialogHitTest(screenX, screenY);
    TCustomForm* form = provider_->Form();
    if (provider_->OnExtHitTest) {
        TMessage message{};
        message.Msg = WM_NCHITTEST;
        message.LParam = MAKELPARAM(static_cast<WORD>(screenX), static_cast<WORD>(screenY));
        provider_->OnExtHitTest(message);
        if (message.Result != 0)
            return static_cast<int>(message.Result);
    }
    const HWND owner = form->Handle();
    if (!IsWindowEnabled(owner))
        return -1;
    RECT lr{};
    if (layeredForm_)
        GetWindowRect(layeredForm_->Handle(), &lr);
    else
        GetWindowRect(owner, &lr), OffsetRect(&lr, -OffsetX(), -OffsetY());
    const int x = screenX - lr.left, y = screenY - lr.top;
    const TRect s = ShadowMargins();
    TsSkinManager* m = provider_->ProviderManager();
    const int a = m && m->SkinData ? m->SkinData->AlignOffset : 0;
    const int w = image_ ? image_->Width() : (lr.right - lr.left), h = image_ ? image_->Height() : (lr.bottom - lr.top);
    TsSystemMenu* menu = provider_->SystemMenu();
    const bool iconic = IsIconic(owner);
    const bool systemIcon = form->BorderIcons().Contains(biSystemMenu);
    const bool visibleMax = menu && menu->VisibleMax(), visibleMin = menu && menu->VisibleMin();
    const bool help = (GetWindowLongPtrA(owner, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) || form->BorderIcons().Contains(biHelp);
    if (const int place = TitleButtonAt(x, y); place > 0) {
        const int count = !systemIcon ? 0 : 1 + (visibleMax ? 1 : 0) + (visibleMin || iconic ? 1 : 0) + (help ? 1 : 0);
        int code = -1;
        if (place > count) {
            TsTitleButtons* buttons = provider_->TitleButtons();
            int seen = count;
            for (int i = 0; buttons && i < buttons->Count(); ++i) {
                TsTitleButton* b = buttons->GetItem(i);
                if (b->Visible() && ++seen == place)
                    code = b->Enabled() ? 1000 + i : -1;
            }
            TsTitleBar* bar = provider_->TitleBar();
            for (int i = 0; bar && seen < place && i < std::min(256, bar->Items()->Count()); ++i) {
                const TvxTitleBarItem* item = bar->Items()->Item(i);
                if (item->Visible() && ++seen == place)
                    code = item->Enabled() && !(item->Style() == bsTab && item->Down()) ? 2000 + i : -1;
            }
        } else if (place == 1) {
            code = menu && menu->VisibleClose() ? HTCLOSE : 0;
        } else if (place == 2) {
            if (visibleMax)
                code = menu->EnabledMax() || (menu->EnabledRestore() && !iconic) ? HTMAXBUTTON : HTCAPTION;
            else if (visibleMin || iconic)
                code = menu->EnabledMin() ? HTMINBUTTON : HTCAPTION;
            else
                code = help ? HTHELP : -1;
        } else if (place == 3) {
            if (visibleMin || iconic)
                code = iconic || menu->EnabledMin() ? HTMINBUTTON : HTCAPTION;
            else
                code = help ? HTHELP : -1;
        } else if (place == 4) {
            code = help && visibleMax ? HTHELP : -1;
        }
        if (code != -1)
            return code;
    }
    const int f = provider_->FrameWidth();
    if (!IsZoomed(owner) && (GetWindowLongPtrA(owner, GWL_STYLE) & WS_THICKFRAME) && x >= s.Left - a &&
        y >= s.Top - a && x <= w + a - s.Right && y <= h + a - s.Bottom) {
        const bool top = y >= s.Top - a && y <= s.Top - a + 4;
        const bool bottom = y >= h + a - s.Bottom - f && y <= h + a - s.Bottom;
        const bool left = x >= s.Left - a && x <= s.Left - a + f;
        const bool right = x >= w + a - s.Right - f && x <= w + a - s.Right;
        int code = bottom ? HTBOTTOM : top ? HTTOP : 0;
        if (left)
            code = code == HTTOP ? HTTOPLEFT : code == HTBOTTOM ? HTBOTTOMLEFT : HTLEFT;
        else if (right)
            code = code == HTTOP ? HTTOPRIGHT : code == HTBOTTOM ? HTBOTTOMRIGHT : HTRIGHT;
        if (code)
            return code;
    }
    // The title band as the border window draws it: taller by the
    // extended title's extra height. Both the title and the menu line
    // below it are measured from the shadow's top edge, where the frame
    // begins in this window: measured from the window's top, the menu
    // line would end a shadow's height short of where it is drawn and lie
    // partly inside the title. The shadow above the title is no caption
    // (it passes the mouse to the windows below, see InShadowZone).
    const int caption = provider_->CacheTitleBottom();
    if (y <= s.Top + caption && y >= s.Top)
        return Inside(provider_->TitleIconRect(), x - s.Left, y - s.Top) ? HTSYSMENU : HTCAPTION;
    if (y <= s.Top + caption + provider_->MenuLineCount() * provider_->MenuHeight() && y >= s.Top)
        return HTMENU;
    if (!Inside(TRect{s.Left, s.Top, w - s.Right, h - s.Bottom}, x, y))
        return -1;
    // (The box between two scroll bars needs no test here: the scroll bars
    // are the form's own window's, which lies over this one and takes the
    // mouse there itself; its provider answers for the box.)
    if (provider_->GripVisible() && m && m->IsValidImgIndex(m->WellKnownIndexes.MskGlobalInfoGripImage)) {
        const TPoint grip = provider_->GripPosition();
        if (x - s.Left >= grip.X && y - s.Top >= grip.Y)
            return HTBOTTOMRIGHT;
    }
    return -1;
}

void TvxBorderForm::SnapToWorkArea(tagWINDOWPOS* pos)
{
    TCustomForm* form = provider_->Form();
    TsSkinManager* m = provider_->ProviderManager();
    if (!pos || (pos->flags & SWP_NOMOVE) || !provider_->ScreenSnap() || !form->HandleAllocated() ||
        IsZoomed(form->Handle()) || (pos->x == 0 && pos->y == 0))
        return;
    // The visible frame lies inside the shadow margins (less the align
    // offset); its edges are snapped, not the layered window's.
    const TRect s = ShadowMargins();
    const int a = m && m->SkinData ? m->SkinData->AlignOffset : 0;
    RECT lr{};
    GetWindowRect(layeredForm_->Handle(), &lr);
    const int w = (pos->flags & SWP_NOSIZE) ? lr.right - lr.left : pos->cx;
    const int h = (pos->flags & SWP_NOSIZE) ? lr.bottom - lr.top : pos->cy;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST), &info))
        return;
    const RECT& area = info.rcWork;
    const int buffer = provider_->SnapBuffer();
    const int left = s.Left - a, top = s.Top - a, right = s.Right - a, bottom = s.Bottom - a;
    if (std::abs(pos->x + w - right - area.right) < buffer)
        pos->x = area.right - w + right;
    if (std::abs(pos->y + h - bottom - area.bottom) < buffer)
        pos->y = area.bottom - h + bottom;
    if (std::abs(pos->x + left - area.left) < buffer)
        pos->x = area.left - left;
    if (std::abs(pos->y + top - area.top) < buffer)
        pos->y = area.top - top;
}

bool TvxBorderForm::PunchShadow(const TMessage& message)
{
    const HWND wnd = Handle();
    const int x = static_cast<short>(LOWORD(message.LParam)), y = static_cast<short>(HIWORD(message.LParam));
    if (!wnd || !image_ || !InShadowZone(x, y))
        return false;
    if (TsSkinManager* m = Manager())
        m->SetActiveGraphControl(nullptr);
    // A modal form keeps its shadow whole: what lies behind it takes no
    // clicks meanwhile anyway.
    if (provider_ && provider_->Form()->Modal())
        return true;
    punching_ = true;
    HRGN region = BuildWindowRegion();
    if (!region)
        region = CreateRectRgn(0, 0, image_->Width(), image_->Height());
    HRGN pixel = CreateRectRgn(x, y, x + 1, y + 1);
    CombineRgn(region, region, pixel, RGN_DIFF);
    DeleteObject(pixel);
    if (!SetWindowRgn(wnd, region, TRUE))
        DeleteObject(region);
    regionPending_ = true;
    punching_ = false;
    return true;
}

void TvxBorderForm::ApplyPendingRegion()
{
    if (!regionPending_ || !layeredForm_)
        return;
    regionPending_ = false;
    if (HRGN region = BuildWindowRegion())
        if (!SetWindowRgn(layeredForm_->Handle(), region, TRUE))
            DeleteObject(region);
}

void TvxBorderForm::Forward(Cardinal msg, int hit, NativeInt lParam)
{
    TCustomForm* form = provider_->Form();
    if (form->HandleAllocated())
        SendMessageA(form->Handle(), msg, static_cast<WPARAM>(hit), lParam);
}

void TvxBorderForm::WndProc(TMessage& message)
{
    if (dialog_) {
        DialogWndProc(message);
        return;
    }
    try {
        const HWND wnd = layeredForm_ ? layeredForm_->Handle() : nullptr;
        auto screenPoint = [&](int& x, int& y) {
            x = static_cast<short>(LOWORD(message.LParam));
            y = static_cast<short>(HIWORD(message.LParam));
        };
        auto layeredPoint = [&](int sx, int sy, int& x, int& y) {
            RECT r{};
            GetWindowRect(wnd, &r);
            x = sx - r.left;
            y = sy - r.top;
        };
        switch (message.Msg) {
        case WM_ERASEBKGND:
        case WM_NCPAINT:
            message.Result = 0;
            return;
        case WM_SHOWWINDOW:
            // The system hides and shows owned windows with their owner: the
            // layered window follows its own rules instead. Only the main
            // form's hide while it minimizes or hides animated is swallowed;
            // the main form's other cases take the ordinary road.
            if (Application && Application->MainForm() == provider_->Form() && provider_->DrawNonClientArea() &&
                !FormAnimationRunning && !(message.WParam == 0 && (message.LParam == 0 || message.LParam == SW_PARENTCLOSING) &&
                                           (OwnerState() & (0x100 | 0x200)))) {
                savedWndProc_(message);
                return;
            }
            message.Result = 0;
            return;
        case WM_WINDOWPOSCHANGING:
            if (OwnerState() & 0x80) {
                auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
                SnapToWorkArea(pos);
                savedWndProc_(message);
                // Where the layered window goes now: the form comes there
                // when the drag ends.
                if (pos && !(pos->flags & SWP_NOMOVE))
                    LastPos = TPoint{pos->x, pos->y};
                return;
            }
            break;
        case WM_MOUSEACTIVATE:
            message.Result = MA_NOACTIVATE;
            if (provider_->Form()->CanFocus())
                SetForegroundWindow(provider_->Form()->Handle());
            return;
        case WM_SETCURSOR:
            if (UpdateCursor()) {
                message.Result = TRUE;
                return;
            }
            break;
        case WM_WINDOWPOSCHANGED: {
            ReleaseButtonAnimations();
            savedWndProc_(message);
            // A stay-on-top form keeps its frame right behind it. Not while
            // the system is still making the form topmost: it moves the
            // owned windows first, and placing this one by a form not yet
            // topmost would take the form out of the topmost band.
            TCustomForm* form = provider_->Form();
            if (form->FormStyle() == fsStayOnTop && form->HandleAllocated() && wnd && !Updating &&
                (GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST)) {
                const bool aboveAll = DesktopCompositionOn() && Application && Application->MainForm() == form &&
                                      GetActiveWindow() == form->Handle();
                Updating = true; // the move below comes back here
                SetWindowPos(wnd, aboveAll ? HWND_TOPMOST : form->Handle(), 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
                Updating = false;
            }
            return;
        }
        case WM_NCHITTEST: {
            ApplyPendingRegion();
            int sx = 0, sy = 0, x = 0, y = 0;
            screenPoint(sx, sy);
            layeredPoint(sx, sy, x, y);
            savedWndProc_(message);
            // Over the frame the system sends non-client messages.
            if (!InShadowZone(x, y))
                message.Result = HTOBJECT;
            return;
        }
        case WM_NCMOUSEMOVE: {
            // The mouse has left the form's controls for its frame.
            if (TsSkinManager* m = Manager())
                m->SetActiveGraphControl(nullptr);
            int sx = 0, sy = 0;
            screenPoint(sx, sy);
            const int hit = HitTest(sx, sy);
            message.Result = hit;
            const bool button = hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == HTHELP ||
                                (hit >= 1000 && hit <= 2255);
            provider_->SetHotButton(button ? hit : 0, true);
            if (button) {
                // The window hears when the mouse goes off it: the button
                // is then hot no longer.
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE | TME_NONCLIENT;
                track.hwndTrack = wnd;
                TrackMouseEvent(&track);
            }
            return;
        }
        case WM_NCMOUSELEAVE:
            if (!ButtonPressed)
                provider_->SetHotButton(-1, true);
            message.Result = 0;
            return;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONUP:
        case WM_NCLBUTTONDBLCLK: {
            int sx = 0, sy = 0, x = 0, y = 0;
            screenPoint(sx, sy);
            layeredPoint(sx, sy, x, y);
            if (InShadowZone(x, y)) {
                message.Result = 0;
                return;
            }
            Updating = false;
            if (message.Msg == WM_NCLBUTTONDBLCLK) {
                // An outline resize still under way ends where the click is.
                if (provider_->OutlineDragging()) {
                    provider_->EndOutlineDrag(sx, sy);
                    ReleaseCapture();
                }
                DoubleClick(HitTest(sx, sy), message.LParam);
                message.Result = 0;
                return;
            }
            const int hit = HitTest(sx, sy);
            // Handed on as the non-client message it is: the point stays a
            // screen point and the place goes with it.
            if (hit != -1)
                Forward(message.Msg, hit, message.LParam);
            message.Result = 0;
            return;
        }
        default:
            break;
        }
        if (message.Msg >= WM_MOUSEMOVE && message.Msg <= WM_MBUTTONDBLCLK) {
            // Off the frame into the shadow: no button stays hot.
            if (PunchShadow(message) && !ButtonPressed)
                provider_->SetHotButton(-1, true);
            message.Result = 0;
            return;
        }
        savedWndProc_(message);
    } catch (...) {
        // Never out of a window procedure: the application reports it.
        if (Application)
            Application->HandleException(provider_);
    }
}

HWND TitleWindowOf(const TvxBorderForm* border, HWND own)
{
    if (border && border->LayeredForm() && border->LayeredForm()->HandleAllocated())
        return border->LayeredForm()->Handle();
    return own;
}
