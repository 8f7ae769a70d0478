// Frame metrics of a provider's form, its window region cut to the skin's
// outline, desktop composition and layered windows. Everything reads the
// window's current styles and rectangles each time.
#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sResample.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxScrollWnd.h"
#include "sFormTimers.h"
#include "sSkinMenus.h"
#include "sSkinProvider.h"
#include "vxBorderForm.h"

namespace {

LONG_PTR Style(TCustomForm* form)
{
    return form->HandleAllocated() ? GetWindowLongPtrA(form->Handle(), GWL_STYLE) : 0;
}

RECT WindowRectOf(TCustomForm* form)
{
    RECT r{};
    if (form->HandleAllocated())
        GetWindowRect(form->Handle(), &r);
    return r;
}

RECT ClientRectOf(TCustomForm* form)
{
    RECT r{};
    if (form->HandleAllocated())
        GetClientRect(form->Handle(), &r);
    return r;
}

// ---- Desktop composition, loaded on first use -------------------------------

using DwmIsCompositionEnabledProc = HRESULT(WINAPI*)(BOOL*);
using DwmSetWindowAttributeProc = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

using DwmSetIconicThumbnailProc = HRESULT(WINAPI*)(HWND, HBITMAP, DWORD);
using DwmSetIconicLivePreviewBitmapProc = HRESULT(WINAPI*)(HWND, HBITMAP, POINT*, DWORD);

HMODULE dwmLibrary = nullptr;
bool dwmHidden = false;
DwmIsCompositionEnabledProc isCompositionEnabled = nullptr;
DwmSetWindowAttributeProc setWindowAttribute = nullptr;
DwmSetIconicThumbnailProc setIconicThumbnail = nullptr;
DwmSetIconicLivePreviewBitmapProc setIconicLivePreview = nullptr;
// The blur-behind record as the system's entry reads it.
struct TBlurBehind {
    DWORD dwFlags;
    BOOL fEnable;
    HRGN hRgnBlur;
    BOOL fTransitionOnMaximized;
};
constexpr DWORD kBlurEnable = 1, kBlurRegion = 2;
using DwmEnableBlurBehindWindowProc = HRESULT(WINAPI*)(HWND, const TBlurBehind*);
using DwmInvalidateIconicBitmapsProc = HRESULT(WINAPI*)(HWND);
DwmEnableBlurBehindWindowProc enableBlurBehind = nullptr;
DwmInvalidateIconicBitmapsProc invalidateIconicBitmaps = nullptr;

template <class P>
P DwmEntry(P& cache, const char* name)
{
    if (dwmHidden)
        return nullptr;
    if (!dwmLibrary)
        dwmLibrary = LoadLibraryA("dwmapi.dll");
    if (!cache && dwmLibrary)
        cache = reinterpret_cast<P>(reinterpret_cast<void*>(GetProcAddress(dwmLibrary, name)));
    return cache;
}

using UpdateLayeredWindowProc = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

UpdateLayeredWindowProc LayeredEntry()
{
    static UpdateLayeredWindowProc entry = reinterpret_cast<UpdateLayeredWindowProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "UpdateLayeredWindow")));
    return entry;
}

} // namespace

int WindowRectWidth(HWND wnd)
{
    RECT r{};
    return wnd && GetWindowRect(wnd, &r) ? r.right - r.left : 0;
}

int WindowRectHeight(HWND wnd)
{
    RECT r{};
    return wnd && GetWindowRect(wnd, &r) ? r.bottom - r.top : 0;
}

int ClientRectWidth(HWND wnd)
{
    RECT r{};
    return wnd && GetClientRect(wnd, &r) ? r.right - r.left : 0;
}

int ClientRectHeight(HWND wnd)
{
    RECT r{};
    return wnd && GetClientRect(wnd, &r) ? r.bottom - r.top : 0;
}

void HideDwmApi(bool hidden)
{
    dwmHidden = hidden;
    isCompositionEnabled = nullptr;
    setWindowAttribute = nullptr;
    enableBlurBehind = nullptr;
    invalidateIconicBitmaps = nullptr;
}

void ReleaseDwmApi()
{
    HideDwmApi(dwmHidden);
    setIconicThumbnail = nullptr;
    setIconicLivePreview = nullptr;
    if (dwmLibrary)
        FreeLibrary(dwmLibrary);
    dwmLibrary = nullptr;
}

bool DesktopCompositionOn()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info) || info.dwMajorVersion < 6)
        return false;
#pragma GCC diagnostic pop
    auto entry = DwmEntry(isCompositionEnabled, "DwmIsCompositionEnabled");
    BOOL on = FALSE;
    return entry && SUCCEEDED(entry(&on)) && on;
}

long CallDwmSetWindowAttribute(HWND wnd, Cardinal attribute, const void* data, Cardinal size)
{
    auto entry = DwmEntry(setWindowAttribute, "DwmSetWindowAttribute");
    if (!entry)
        return E_NOTIMPL;
    return entry(wnd, attribute, data, size);
}

long EnableBlurBehind(HWND wnd, bool enable, HRGN region)
{
    auto entry = DwmEntry(enableBlurBehind, "DwmEnableBlurBehindWindow");
    if (!entry || !wnd)
        return E_NOTIMPL;
    TBlurBehind blur{};
    blur.dwFlags = region ? kBlurEnable | kBlurRegion : kBlurEnable;
    blur.fEnable = enable ? TRUE : FALSE;
    blur.hRgnBlur = region;
    blur.fTransitionOnMaximized = FALSE;
    return entry(wnd, &blur);
}

long InvalidateIconicBitmaps(HWND wnd)
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info) || info.dwMajorVersion < 6)
        return E_NOTIMPL;
#pragma GCC diagnostic pop
    auto entry = DwmEntry(invalidateIconicBitmaps, "DwmInvalidateIconicBitmaps");
    return entry && wnd ? entry(wnd) : E_NOTIMPL;
}

void SetDwmTransitions(HWND wnd, bool disabled)
{
    if (!wnd || !DesktopCompositionOn())
        return;
    const BOOL value = disabled ? TRUE : FALSE;
    CallDwmSetWindowAttribute(wnd, 3 /* DWMWA_TRANSITIONS_FORCEDISABLED */, &value, sizeof value);
}

bool UpdateLayeredImage(HWND wnd, TBitmap* bmp, Byte alpha, const TPoint* destination)
{
    UpdateLayeredWindowProc update = LayeredEntry();
    if (!update || !wnd)
        return false;
    const LONG_PTR ex = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED))
        SetWindowLongPtrA(wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    std::unique_ptr<TBitmap> own;
    if (!bmp) {
        own.reset(CreateBitmap32(WindowRectWidth(wnd), WindowRectHeight(wnd)));
        bmp = own.get();
    }
    HDC screen = GetDC(nullptr);
    SIZE size{bmp->Width(), bmp->Height()};
    POINT source{0, 0};
    POINT dest{destination ? destination->X : 0, destination ? destination->Y : 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    const BOOL ok = update(wnd, screen, destination ? &dest : nullptr, &size, bmp->Canvas()->Handle(), &source, 0,
                           &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return ok != FALSE;
}

// ---- Frame metrics ------------------------------------------------------------

int TsSkinProvider::FrameWidth() const
{
    const LONG_PTR style = Style(form_);
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if (style & WS_BORDER)
        return GetSystemMetrics(SM_CXDLGFRAME);
    return 0;
}

int TsSkinProvider::OwnFrameWidth() const { return FrameWidth(); }

int TsSkinProvider::ExtFrameWidth() const { return FrameWidth() + ExBorderWidthDelta(); }

// The system's caption heights are asked each time: the user may change
// them in the system's settings while the program runs.
int TsSkinProvider::SysCaptionHeight() const
{
    const TFormBorderStyle b = form_->BorderStyle();
    const bool iconic = form_->HandleAllocated() && IsIconic(form_->Handle());
    return (b == bsToolWindow || b == bsSizeToolWin) && !iconic ? GetSystemMetrics(SM_CYSMCAPTION)
                                                                  : GetSystemMetrics(SM_CYCAPTION);
}

int TsSkinProvider::CaptionHeight() const
{
    const bool iconic = form_->HandleAllocated() && IsIconic(form_->Handle());
    if (!iconic && (!HasBorder() || (Style(form_) & WS_CAPTION) != WS_CAPTION))
        return 0;
    return SysCaptionHeight();
}

int TsSkinProvider::ExTitleHeight() const
{
    TsSkinManager* m = Manager();
    return borderForm_ && m && m->SkinData ? m->SkinData->TitleHeight : 0;
}

int TsSkinProvider::ExBorderWidth() const
{
    TsSkinManager* m = Manager();
    return borderForm_ && m && m->SkinData ? m->SkinData->FormBorderWidth : 0;
}

int TsSkinProvider::ExtraTitleHeight() const { return std::max(0, MaximizedTitleHeight() - SysCaptionHeight() - 4); }

bool TsSkinProvider::UpdateTallTitle()
{
    // Maximized, the border window's title grows to the skin's maximized
    // title height when that is more than four pixels above the caption.
    tallTitle_ = borderForm_ && form_->HandleAllocated() && IsZoomed(form_->Handle()) &&
                 MaximizedTitleHeight() > SysCaptionHeight() + 4;
    return tallTitle_;
}

bool TsSkinProvider::HasMenuBar() const
{
    // The class library's main menus have no AutoMerge: the only menu shown
    // on another form's bar is an MDI child's, and MDI children are left out.
    if (!form_->Menu() || !form_->HandleAllocated() || form_->FormStyle() == fsMDIChild ||
        form_->BorderStyle() == bsDialog)
        return false;
    HMENU menu = GetMenu(form_->Handle());
    return menu && GetMenuItemCount(menu) > 0;
}

int TsSkinProvider::MenuHeight() const { return HasMenuBar() ? GetSystemMetrics(SM_CYMENU) - 1 : 0; }

int TsSkinProvider::MenuLineCount()
{
    if (menuLines_ >= 0)
        return menuLines_;
    if (!HasMenuBar() || IsIconic(form_->Handle()))
        return 0;
    // The bar wraps into as many rows as its items need: the rows between
    // the first item's bottom and the client's top (b), each a menu line
    // high less the two pixels the rows share.
    const HWND wnd = form_->Handle();
    RECT first{};
    if (!GetMenuItemRect(wnd, GetMenu(wnd), 0, &first))
        return 0;
    // b is the bar's bottom: the client's top less the form's band around
    // the client.
    const RECT w = WindowRectOf(form_), c = ClientRectOf(form_);
    int b = w.top + (w.bottom - w.top) - (c.bottom - c.top) - BorderThickness() - form_->BorderWidth();
    if (const auto* scroll = dynamic_cast<const TvxScrollWnd*>(scrollWrapper_);
        scroll && scroll->HorzBar && scroll->HorzBar->Visible)
        b -= GetSystemMetrics(SM_CYHSCROLL);
    menuLines_ = 1;
    if (first.bottom < b)
        menuLines_ += (b - first.bottom) / std::max(1, GetSystemMetrics(SM_CYMENU) - 2);
    return menuLines_;
}

// The frame and the form's band around the client, on every side.
int TsSkinProvider::BorderThickness() const { return OwnFrameWidth() + form_->BorderWidth(); }

int TsSkinProvider::SideWidth() const { return ExtFrameWidth() + form_->BorderWidth(); }

int TsSkinProvider::NonClientTop() const
{
    // With a border window the title is the extended one, taller than the
    // form's own window shows it.
    if (borderForm_)
        return OwnFrameWidth() + CaptionHeight() + ExTitleHeightDelta();
    const RECT w = WindowRectOf(form_), c = ClientRectOf(form_);
    const LONG_PTR style = Style(form_);
    int top = (w.bottom - w.top) - (c.bottom - c.top);
    if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_BORDER))
        top -= BorderThickness();
    top = std::max(0, top);
    if (form_->HandleAllocated() && IsIconic(form_->Handle()))
        top += OwnFrameWidth();
    // The skinned horizontal bar lies below the client, not above it.
    if (const auto* scroll = dynamic_cast<const TvxScrollWnd*>(scrollWrapper_);
        scroll && scroll->HorzBar && scroll->HorzBar->Visible)
        top = std::max(0, top - ScrollBarMetric(scroll->HorzBar, 1, false));
    return top;
}

namespace {
// The client area's origin in window coordinates, from the real edges.
POINT ClientOrigin(TCustomForm* form)
{
    POINT p{0, 0};
    if (!form->HandleAllocated())
        return p;
    const RECT w = WindowRectOf(form);
    ClientToScreen(form->Handle(), &p);
    return POINT{p.x - w.left, p.y - w.top};
}
} // namespace

int TsSkinProvider::ClientOffsetX() const { return ClientOrigin(form_).x + ExBorderWidthDelta(); }

// With a border window the frame is the skin's extended border: its sides
// as wide as the skin's border width and its top (frame and title) as tall
// as the skin's title height, drawn around the form's window by the border
// window. A skin asking for less than the system's frame or caption gets
// the system's: the form's own window never lies over the border window's
// frame. Without a border window both are 0.
int TsSkinProvider::ExBorderWidthDelta() const
{
    const int width = ExBorderWidth();
    return width > 0 ? std::max(0, width - FrameWidth()) : 0;
}

int TsSkinProvider::ExTitleHeightDelta() const
{
    const int title = ExTitleHeight();
    const int caption = CaptionHeight();
    if (title <= 0 || caption <= 0)
        return 0;
    // A maximized form with a tall title has the skin's maximized height.
    const int wanted = tallTitle_ ? std::max(title, MaximizedTitleHeight()) : title;
    return std::max(0, wanted - caption - FrameWidth());
}

// The frame cache holds the form's window from this point on: the extended
// border's extra width and title height lie before it. The shadow margins
// are only in the border window's own image, so they add nothing here.
TPoint TsSkinProvider::FrameCacheOrigin() const { return TPoint(ExBorderWidthDelta(), ExTitleHeightDelta()); }

int TsSkinProvider::ClientOffsetY() const { return ClientOrigin(form_).y + ExTitleHeightDelta(); }

int TsSkinProvider::FullWidth() const
{
    const RECT w = WindowRectOf(form_);
    return w.right - w.left + 2 * ExBorderWidthDelta();
}

// A minimized form's cache is as tall as the system made its window (not a
// fixed frame + caption + 2), so that its frame's bottom edge shows in it.
// With a border window the menu line stays inside the form's own window,
// which the cache covers row for row: no extra row is added for it.
int TsSkinProvider::FullHeight() const
{
    const RECT w = WindowRectOf(form_);
    return w.bottom - w.top + ExTitleHeightDelta() + ExBorderWidthDelta();
}

int TsSkinProvider::CacheTitleBottom() const { return OwnFrameWidth() + CaptionHeight() + ExTitleHeightDelta(); }

bool TsSkinProvider::HasBorder() const
{
    return form_->BorderStyle() != bsNone || (Style(form_) & WS_CHILD) || form_->FormStyle() == fsMDIChild;
}

bool TsSkinProvider::HasThickFrame() const { return (Style(form_) & WS_THICKFRAME) != 0; }

bool TsSkinProvider::CacheSizeWrong() const
{
    const TBitmap* cache = skinData_->CacheBitmap;
    if (!cache)
        return true;
    return cache->Width() != FullWidth() || cache->Height() != FullHeight();
}

TPoint TsSkinProvider::ClientOffset() const { return TPoint{ClientOffsetX(), ClientOffsetY()}; }

TPoint TsSkinProvider::WindowOrigin() const
{
    const RECT w = WindowRectOf(form_);
    const TPoint o = FrameCacheOrigin();
    return TPoint{w.left - o.X, w.top - o.Y};
}

TPoint TsSkinProvider::ScreenToFrame(int x, int y) const
{
    const TPoint origin = WindowOrigin();
    return TPoint{x - origin.X, y - origin.Y};
}

// The frame cache holds the form's window alone (the shadow lies in the
// border window's own image), so no margins show in it.
TRect TsSkinProvider::GetProviderShadowMargins() const { return TRect{}; }

bool TsSkinProvider::InScrollCorner(int screenX, int screenY) const
{
    const auto* scroll = dynamic_cast<const TvxScrollWnd*>(scrollWrapper_);
    if (!scroll || scroll->Destroyed || !scroll->HorzBar || !scroll->VertBar || !scroll->HorzBar->Visible ||
        !scroll->VertBar->Visible)
        return false;
    const TRect h = scroll->HorzBarRect(), v = scroll->VertBarRect();
    // The box lies beside the horizontal bar and below the vertical one.
    const int left = scroll->LeftScrollBar ? v.Left : h.Right, right = scroll->LeftScrollBar ? h.Left : v.Right;
    return screenX >= left && screenX < right && screenY >= v.Bottom && screenY < h.Bottom;
}

TColor TsSkinProvider::ClientColor() const
{
    TsSkinManager* m = Manager();
    if (m && skinData_->IsSkinned() && !skinData_->CustomColor()) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(skinData_->SectionIndex)];
        return activeLook_ && s.States > 1 ? s.HotColor : s.Color;
    }
    return static_cast<TColor>(ColorToRGB(form_->Color()));
}

TRect TsSkinProvider::SnapArea() const
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(form_->HandleAllocated() ? form_->Handle() : nullptr, MONITOR_DEFAULTTONEAREST);
    if (!GetMonitorInfoA(monitor, &info))
        return TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT& r = form_->FormStyle() == fsStayOnTop ? info.rcMonitor : info.rcWork;
    return TRect{r.left, r.top, r.right, r.bottom};
}

// ---- Region -------------------------------------------------------------------

void TsSkinProvider::CollectRegionRects()
{
    outlineRects_.clear();
    TsSkinManager* m = Manager();
    if (!m)
        return;
    const int height = FullHeight(), width = FullWidth();
    if (m->IsValidImgIndex(skinData_->BorderMaskIndex)) {
        TsMaskData& mask = m->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)];
        CollectKeyColorRuns(outlineRects_, width, mask, 0, false);
        CollectKeyColorRuns(outlineRects_, width, mask, height - MaskWidthBottom(mask), true);
    }
    const Integer title = TitleSkinIndex();
    if (m->IsValidSkinIndex(title) && CaptionHeight() > 0) {
        const Integer mask = m->GetMaskIndex(title, m->Sections[static_cast<std::size_t>(title)].SectionName,
                                             "BORDERSMASK");
        if (m->IsValidImgIndex(mask))
            CollectKeyColorRuns(outlineRects_, width, m->Masks[static_cast<std::size_t>(mask)], 0, false);
    }
}

HRGN TsSkinProvider::BuildOutlineRegion(int x, int y) const
{
    HRGN region = CreateRectRgn(x, y, x + FullWidth(), y + FullHeight());
    for (const TRect& r : outlineRects_) {
        HRGN cut = CreateRectRgn(x + r.Left, y + r.Top, x + r.Right, y + r.Bottom);
        CombineRgn(region, region, cut, RGN_DIFF);
        DeleteObject(cut);
    }
    return region;
}

bool TsSkinProvider::SizeLimited() const
{
    const TSizeConstraints* c = form_->Constraints();
    return c && (c->MaxWidth() > 0 || c->MaxHeight() > 0 || c->MinWidth() > 0 || c->MinHeight() > 0);
}

bool TsSkinProvider::ApplyFormRegion(bool redraw)
{
    if (!drawNonClientArea_ || !form_->HandleAllocated() || inMenuLoop_)
        return false;
    const HWND wnd = form_->Handle();
    if (!HasBorder() && !IsIconic(wnd) && !HasThickFrame())
        return false;
    // A handler in front of ours may keep the region away (it answers 16802).
    if (!FirstRendered && SendMessageA(wnd, 0xBC4D, 16802, 0) == 16802)
        return false;
    // A docked form is framed by its host: it keeps no outline of its own.
    if (form_->Parent() && form_->DragKind() == dkDock) {
        SetWindowRgn(wnd, nullptr, FALSE);
        RegionStale = false;
        return false;
    }
    regionBusy_ = true;
    HRGN region;
    if (borderForm_) {
        // The border window draws frame and caption around the form: the
        // form's own window shows its menu line and client alone.
        const RECT w = WindowRectOf(form_);
        const int f = FrameWidth();
        region = CreateRectRgn(f, f + (CaptionHeight() > 0 ? SysCaptionHeight() : 0), (w.right - w.left) - f,
                               (w.bottom - w.top) - f);
    } else if (IsZoomed(wnd) && form_->FormStyle() != fsMDIChild && !SizeLimited()) {
        // The part of a maximized window beyond the screen is cut off. A
        // form with size limits may stop short of the screen's edges, so
        // it keeps its outline.
        const RECT w = WindowRectOf(form_);
        const int f = FrameWidth();
        region = CreateRectRgn(f, f, (w.right - w.left) - f, (w.bottom - w.top) - f);
    } else {
        region = BuildOutlineRegion(0, 0);
    }
    RegionStale = false;
    const bool set = SetWindowRgn(wnd, region, redraw ? TRUE : FALSE) != 0;
    if (!set)
        DeleteObject(region);
    regionBusy_ = false;
    return set && redraw;
}

void TsSkinProvider::RedrawProviderFrame()
{
    if (ShowAnimRunning() || animating_ || !form_->Visible() || !drawNonClientArea_ || FormDestroying() ||
        !Skinned() || !form_->HandleAllocated())
        return;
    if (form_->FormStyle() == fsMDIChild && IsZoomed(form_->Handle()) && MDISkinProvider && MDISkinProvider != this) {
        // A maximized child's title is its main form's: that frame is drawn.
        TsSkinProvider* main = MDISkinProvider;
        main->skinData_->BackgroundChanged = true;
        const HWND mainWnd = main->form_->HandleAllocated() ? main->form_->Handle() : nullptr;
        if (HDC dc = mainWnd ? GetWindowDC(mainWnd) : nullptr) {
            const int saved = SaveDC(dc);
            main->CopyFrameToDC(dc);
            RestoreDC(dc, saved);
            ReleaseDC(mainWnd, dc);
        }
        return;
    }
    skinData_->BackgroundChanged = true;
    if (borderForm_) {
        // The frame is the border window's to show; the caption's glow is
        // made again for it.
        ReleaseGlows();
        glowMasks_[0].reset();
        glowMasks_[1].reset();
        borderForm_->RepaintBorderWindow(true, 255);
        return;
    }
    HDC dc = GetWindowDC(form_->Handle());
    if (!dc)
        return;
    const int saved = SaveDC(dc);
    // A frame not drawn yet may still have its border window to make.
    if (!Cache())
        UpdateExtBorders();
    CopyFrameToDC(dc);
    RestoreDC(dc, saved);
    ReleaseDC(form_->Handle(), dc);
}

void TsSkinProvider::InvalidateFrame()
{
    skinData_->BackgroundChanged = true;
    MenuLineStale = true;
    menuLines_ = -1;
    if (form_->HandleAllocated())
        SendMessageA(form_->Handle(), WM_NCPAINT, 1, 0);
}

// ---- Taskbar pictures ------------------------------------------------------------

TBitmap* TsSkinProvider::IconicSource(bool& fromTimer) const
{
    fromTimer = false;
    if (auto* timer = dynamic_cast<TvxMinTimer*>(windowAnimTimer_); timer && timer->Enabled() && timer->SavedImage()) {
        fromTimer = true;
        return timer->SavedImage();
    }
    return Cache();
}

TBitmap* TsSkinProvider::IconicImage(TBitmap* source, int width, int height)
{
    if (!source || source->Width() <= 1 || source->Height() <= 1 || width <= 0 || height <= 0)
        return nullptr;
    // The box is fitted to the picture's proportions.
    const double sw = source->Width(), sh = source->Height();
    if (static_cast<double>(width) / height > sw / sh)
        width = static_cast<int>(std::lround(height * sw / sh));
    else
        height = static_cast<int>(std::lround(width * sh / sw));
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<TBitmap> image(CreateBitmap32(width, height));
    StretchFiltered(source, image.get(), width, height, 1);
    return image.release();
}

bool TsSkinProvider::SendIconicThumbnail(int width, int height)
{
    auto entry = DwmEntry(setIconicThumbnail, "DwmSetIconicThumbnail");
    if (!entry || !form_->HandleAllocated())
        return false;
    bool fromTimer = false;
    std::unique_ptr<TBitmap> image(IconicImage(IconicSource(fromTimer), width, height));
    if (!image)
        return false;
    stateBits_ |= 0x800;
    const HWND wnd = form_->Handle();
    bool sent = SUCCEEDED(entry(wnd, image->Handle(), 0));
    if (sent && !fromTimer) {
        // The frame went first; the whole form with its controls follows.
        std::unique_ptr<TBitmap> whole(RenderFormImage());
        std::unique_ptr<TBitmap> fitted(IconicImage(whole.get(), width, height));
        if (fitted)
            entry(wnd, fitted->Handle(), 0);
    }
    stateBits_ &= ~0x800u;
    BorderWindowBackAfterPicture(sent && !fromTimer);
    return sent;
}

// The whole form was printed for the taskbar's picture: the border window,
// held meanwhile, is brought into place again.
void TsSkinProvider::BorderWindowBackAfterPicture(bool printed)
{
    if (printed && borderForm_)
        borderForm_->RepaintBorderWindow(false, 255);
}

bool TsSkinProvider::SendIconicLivePreview()
{
    auto entry = DwmEntry(setIconicLivePreview, "DwmSetIconicLivePreviewBitmap");
    if (!entry || !form_->HandleAllocated())
        return false;
    bool fromTimer = false;
    TBitmap* source = IconicSource(fromTimer);
    if (!source || source->Width() == 0 || source->Height() == 0)
        return false;
    stateBits_ |= 0x800;
    std::unique_ptr<TBitmap> whole(fromTimer ? nullptr : RenderFormImage());
    TBitmap* image = fromTimer ? source : whole.get();
    POINT origin{0, 0};
    const bool sent =
        image && SUCCEEDED(entry(form_->Handle(), image->Handle(), &origin, fromTimer ? 0 : 1 /* DWM_SIT_DISPLAYFRAME */));
    stateBits_ &= ~0x800u;
    BorderWindowBackAfterPicture(!fromTimer);
    return sent;
}
