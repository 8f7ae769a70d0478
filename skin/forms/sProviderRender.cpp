// Rendering a skinned form's look into the frame cache (a 32-bit bitmap of
// the whole window, in window coordinates), and copying its frame part to
// the window and its client part behind the controls.
#include <algorithm>
#include <cstring>
#include <vector>

#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Icon.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "sAddedTitle.h"
#include "sOpaqueDrawn.h"
#include "sSkinMenus.h"
#include "sSkinProvider.h"
#include "sTitleButtons.h"
#include "vxTitleBar.h"

namespace {

COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

// The text as it fits the width, shortened with "..." when it does not.
String FitText(HDC dc, const String& text, int width)
{
    auto measure = [&](const String& s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    if (width <= 0)
        return String();
    if (measure(text) <= width)
        return text;
    for (std::size_t n = text.size(); n > 0; --n) {
        const String cut = text.substr(0, n - 1) + "...";
        if (measure(cut) <= width)
            return n > 1 ? cut : String();
    }
    return String();
}

// A non-client font of the system (its caption or menu font) in the
// screen's default character set, so that texts in the system's code page
// read right.
HFONT NonClientFont(LOGFONTA NONCLIENTMETRICSA::*font)
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    (metrics.*font).lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectA(&(metrics.*font));
}

} // namespace

TBitmap* TsSkinProvider::Cache() const { return skinData_ ? skinData_->CacheBitmap : nullptr; }

bool TsSkinProvider::RenderFormFrame()
{
    TsSkinManager* m = Manager();
    if (!m || form_->ControlState().Contains(csCreating) || (stateBits_ & (0x80 | 0x200)) ||
        skinData_->SectionIndex < 0 || !form_->HandleAllocated())
        return true;
    RECT wr{};
    GetWindowRect(form_->Handle(), &wr);
    const int w = FullWidth(), h = wr.bottom - wr.top;
    if (w <= 0 || h <= 0)
        return true;
    if (!skinData_->CacheBitmap) {
        skinData_->CacheBitmap = CreateBitmap32(w, h);
        skinData_->UpdatePlainState(false);
        skinData_->BackgroundChanged = true;
    }
    if (skinData_->BackgroundChanged) {
        TBitmap* cache = skinData_->CacheBitmap;
        if (cache->Width() != w || cache->Height() != h) {
            cache->SetSize(w, h);
            RegionStale = true;
        }
        ArrangeTitle();
        const int active = activeLook_ ? 1 : 0;
        if (m->IsValidSkinIndex(skinData_->SectionIndex)) {
            const TsGeneralData& section = m->Sections[static_cast<std::size_t>(skinData_->SectionIndex)];
            const int s = std::min(active, std::max(0, static_cast<int>(section.States) - 1));
            const TRect fr{0, 0, w, h};
            if (skinData_->PaintState & psPlain) {
                FillRect32(cache, fr, ClientColor(), 255);
                if (m->IsValidImgIndex(skinData_->BorderMaskIndex))
                    PaintMaskRect(cache, fr, false, m, true, s, m->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)],
                                  MakeBackdrop(cache, 0, 0));
            } else {
                PaintControlSection(skinData_, EmptyBackdrop, s, fr, TPoint{form_->Left(), form_->Top()}, cache,
                                    false);
            }
            PaintSizeGrip(cache);
            const int c = CaptionHeight();
            if (c > 0 && drawNonClientArea_) {
                PaintTitleSection(cache, active);
                PaintTitleIcon(cache);
            }
            PaintMenuLine(cache, active);
            if (c > 0 && drawNonClientArea_) {
                PaintCaptionText(cache, active);
                // The title behind the buttons is kept, so that one button
                // can be repainted without rendering the whole frame.
                SaveButtonStrip(true);
                PaintTitleButtons();
            }
        }
        MenuLineStale = false;
        skinData_->BackgroundChanged = false;
        FirstRendered = true;
    }
    skinData_->SetUpdating(false);
    return true;
}

void TsSkinProvider::PaintTitleSection(TBitmap* cache, int active)
{
    TsSkinManager* m = Manager();
    const Integer title = TitleSkinIndex();
    if (!m->IsValidSkinIndex(title))
        return;
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(title)];
    const int s = std::min(active, std::max(0, static_cast<int>(section.States) - 1));
    const bool iconic = IsIconic(form_->Handle());
    const int bottom = iconic ? cache->Height() : OwnFrameWidth() + CaptionHeight();
    PaintSectionState(title, section.SectionName, MakeBackdrop(cache, 0, 0), false, s, TRect{0, 0, cache->Width(), bottom},
                      TPoint{0, 0}, cache, m, -1, -1);
}

void TsSkinProvider::PaintTitleIcon(TBitmap* cache)
{
    if (!TitleIconVisible() || titleIconRect_.Right <= titleIconRect_.Left)
        return;
    if (titleIcon_ && !titleIcon_->Glyph()->Empty()) {
        // The designer's picture in place of the form's icon.
        TBitmap* glyph = titleIcon_->Glyph();
        TOpaqueWhereDrawn opaque(cache, titleIconRect_);
        SetStretchBltMode(cache->Canvas()->Handle(), COLORONCOLOR);
        StretchBlt(cache->Canvas()->Handle(), titleIconRect_.Left, titleIconRect_.Top, titleIconRect_.Width(),
                   titleIconRect_.Height(), glyph->Canvas()->Handle(), 0, 0, glyph->Width(), glyph->Height(), SRCCOPY);
        return;
    }
    const HWND wnd = form_->Handle();
    HICON icon = reinterpret_cast<HICON>(SendMessageA(wnd, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrA(wnd, GCLP_HICONSM));
    if (!icon)
        icon = reinterpret_cast<HICON>(SendMessageA(wnd, WM_GETICON, ICON_BIG, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrA(wnd, GCLP_HICON));
    if (!icon && Application && Application->Handle())
        icon = reinterpret_cast<HICON>(SendMessageA(Application->Handle(), WM_GETICON, ICON_SMALL2, 0));
    if (!icon && AppIconSmall && !AppIconSmall->Empty())
        icon = AppIconSmall->Handle();
    if (!icon)
        icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    TOpaqueWhereDrawn opaque(cache, titleIconRect_);
    DrawIconEx(cache->Canvas()->Handle(), titleIconRect_.Left, titleIconRect_.Top, icon, titleIconRect_.Width(),
               titleIconRect_.Height(), 0, nullptr, DI_NORMAL);
}

void TsSkinProvider::PaintCaptionText(TBitmap* cache, int active)
{
    TsSkinManager* m = Manager();
    const TsSkinData* skin = m->SkinData;
    const bool zoomed = IsZoomed(form_->Handle());
    TRect r;
    r.Left = FrameWidth() + (TitleIconVisible() ? titleIconRect_.Width() : 0) + skin->TitleButtonLeft +
             (m->IsValidSkinIndex(captionSectionIndex_) ? 2 : 0) + 4;
    r.Right = cache->Width() - TitleButtonsWidth() - 12;
    if (titleBar_) {
        // Between the title bar's left and right groups.
        r.Left = titleBar_->ItemsArea.Left + titleBar_->AlignWidths[tbaLeft] + 8;
        r.Right = titleBar_->ItemsArea.Right - titleBar_->AlignWidths[tbaRight] - 8;
    }
    r.Top = zoomed ? 3 : 2;
    r.Bottom = OwnFrameWidth() + CaptionHeight();
    drawnCaption_.clear();
    captionTextRect_ = TRect{};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    HDC dc = cache->Canvas()->Handle();
    HFONT font = NonClientFont(&NONCLIENTMETRICSA::lfCaptionFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    addedTitleRect_ = TRect{};
    const bool showCaption = titleBar_ ? titleBar_->ShowCaption() : addedTitle_->ShowMainCaption();
    const String text = showCaption ? form_->Caption() : String();
    drawnCaption_ = FitText(dc, text, r.Width());
    SIZE size{};
    GetTextExtentPoint32A(dc, drawnCaption_.c_str(), static_cast<int>(drawnCaption_.size()), &size);
    if (size.cy == 0)
        GetTextExtentPoint32A(dc, "Wg", 2, &size);
    r.Top = titleMiddle_ - size.cy / 2;
    r.Bottom = r.Top + size.cy;
    TAlignment alignment = captionAlignment_;
    if (form_->BiDiMode() != bdLeftToRight && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    const int textWidth = size.cx + 4;
    if (alignment == taRightJustify && textWidth < r.Width())
        r.Left = r.Right - textWidth;
    else if (alignment == taCenter) {
        r.Left = std::max(r.Left, r.Left + (r.Width() - textWidth) / 2);
        r.Right = std::min(r.Left + textWidth, r.Right);
    }
    // The "CAPTION" section, when the skin has one, lies behind the text.
    Integer colours = TitleSkinIndex();
    if (m->IsValidSkinIndex(captionSectionIndex_)) {
        const TsGeneralData& caption = m->Sections[static_cast<std::size_t>(captionSectionIndex_)];
        const TRect behind{r.Left - 4, r.Top - 2, r.Left + size.cx + 4, r.Bottom + 2};
        PaintSectionState(captionSectionIndex_, caption.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(active, std::max(0, static_cast<int>(caption.States) - 1)), behind, TPoint{0, 0},
                          cache, m, -1, -1);
        colours = captionSectionIndex_;
    }
    TColor colour = m->GetGlobalFontColor();
    if (m->IsValidSkinIndex(colours)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(colours)];
        colour = active && s.States > 1 ? s.HotFontColor : s.FontColor;
    }
    if (!form_->Enabled() && m->IsValidSkinIndex(colours))
        colour = MixColors(colour, m->Sections[static_cast<std::size_t>(colours)].Color, 0.4);
    captionTextRect_ = r;
    {
        TOpaqueWhereDrawn opaque(cache, r);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Rgb(colour));
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        if (form_->BiDiMode() != bdLeftToRight)
            flags |= DT_RTLREADING;
        DrawTextA(dc, drawnCaption_.c_str(), static_cast<int>(drawnCaption_.size()), &rr, flags);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    TRect after = r;
    after.Left = drawnCaption_.empty() ? r.Left : r.Left + size.cx + 4;
    after.Right = cache->Width() - TitleButtonsWidth() - 12;
    PaintAddedTitle(cache, dc, after, colour, active);
}

void TsSkinProvider::PaintAddedTitle(TBitmap* cache, HDC dc, const TRect& after, TColor titleColour, int active)
{
    const String& text = addedTitle_->Text();
    if (text.empty() || after.Right <= after.Left)
        return;
    TFont* f = addedTitle_->Font();
    TColor colour = f->Color();
    if (colour == clDefault || colour == clWindowText)
        colour = titleColour;
    else if (!active)
        colour = MixColors(ColorToRGB(colour), titleColour, 0.5);
    LOGFONTA lf{};
    GetObjectA(f->Handle(), sizeof lf, &lf);
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TRect r{after.Left, titleMiddle_ - size.cy / 2, std::min<int>(after.Right, after.Left + size.cx + 2),
            titleMiddle_ - size.cy / 2 + size.cy};
    addedTitleRect_ = r;
    {
        TOpaqueWhereDrawn opaque(cache, r);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Rgb(colour));
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

void TsSkinProvider::PaintMenuLine(TBitmap* cache, int active)
{
    TsSkinManager* m = Manager();
    if (!HasMenuBar() || MenuHeight() <= 0 || !drawNonClientArea_)
        return;
    const HWND wnd = form_->Handle();
    const int top = OwnFrameWidth() + CaptionHeight(), bottom = ClientOffsetY();
    if (bottom <= top)
        return;
    const Integer line = m->GetSkinIndex(menuLineSkin_.empty() ? String("MENULINE") : menuLineSkin_);
    if (m->IsValidSkinIndex(line)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(line)];
        PaintSectionState(line, s.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(active, std::max(0, static_cast<int>(s.States) - 1)),
                          TRect{FrameWidth(), top, cache->Width() - FrameWidth(), bottom}, TPoint{0, 0}, cache, m, -1, -1);
    }
    // The line behind the items, from the frame's inner left edge: the
    // items are drawn over it by the skinned menus (and again over the real
    // bar while it is open).
    const int f = FrameWidth();
    menuBarBmp_->SetSize(std::max(0, cache->Width() - 2 * f), bottom - top);
    BitBlt(menuBarBmp_->Canvas()->Handle(), 0, 0, menuBarBmp_->Width(), bottom - top, cache->Canvas()->Handle(), f, top,
           SRCCOPY);
    TsSkinableMenus* menus = TsSkinableMenus::Of(m);
    TMenu* menu = form_->Menu();
    HMENU bar = GetMenu(wnd);
    if (!menus || !menu)
        return;
    const TPoint origin = WindowOrigin();
    // The bar's positions: the system's own picture items (a maximized MDI
    // child's icon and buttons) stand beside the program's items and are
    // skipped; the others are the visible items in order.
    int next = 0;
    for (int pos = 0, n = GetMenuItemCount(bar); pos < n; ++pos) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        if (GetMenuItemInfoA(bar, static_cast<UINT>(pos), TRUE, &info) && (info.fType & MFT_BITMAP))
            continue;
        TMenuItem* item = nullptr;
        while (next < menu->Items()->Count() && !item) {
            TMenuItem* candidate = menu->Items()->Items(next++);
            if (candidate->Visible())
                item = candidate;
        }
        if (!item)
            break;
        RECT r{};
        if (!GetMenuItemRect(wnd, bar, static_cast<UINT>(pos), &r))
            continue;
        OffsetRect(&r, -origin.X, -origin.Y);
        TOwnerDrawState state;
        state.Include(odNoAccel);
        state.Include(odReserved1);
        TOpaqueWhereDrawn opaque(cache, TRect{r.left, r.top, r.right, r.bottom});
        menus->DrawMainMenuItem(item, cache->Canvas(), TRect{r.left, r.top, r.right, r.bottom}, state);
    }
}

void TsSkinProvider::CopyFrameToDC(HDC dc)
{
    if (skinData_->BackgroundChanged || !Cache() || CacheSizeWrong()) {
        if (CacheSizeWrong())
            skinData_->BackgroundChanged = true;
        if (!RenderFormFrame())
            return;
    }
    TBitmap* cache = Cache();
    if (!cache || !form_->HandleAllocated())
        return;
    // Everything but the client area, at the same place (the cache is in
    // window coordinates).
    RECT client{};
    GetClientRect(form_->Handle(), &client);
    const TPoint offset = ClientOffset();
    const int cx = offset.X, cy = offset.Y;
    const int saved = SaveDC(dc);
    if (!IsIconic(form_->Handle()))
        ExcludeClipRect(dc, cx, cy, cx + client.right, cy + client.bottom);
    BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
    // The frame just covered the form's own skinned bars: they go back on top.
    if (auto* scroll = dynamic_cast<TvxScrollWnd*>(scrollWrapper_); scroll && !scroll->Destroyed && !scroll->InScrollCommand)
        scroll->PaintBars(form_->Handle(), 0, 0, -1, dc);
}

void TsSkinProvider::PaintClientBackground(HDC dc)
{
    RECT client{};
    GetClientRect(form_->Handle(), &client);
    if (skinData_->PaintState & psPlain && !skinData_->BackgroundChanged) {
        HBRUSH brush = CreateSolidBrush(Rgb(ClientColor()));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        return;
    }
    if ((skinData_->BackgroundChanged || CacheSizeWrong()) && !skinData_->UrgentPaint) {
        skinData_->BackgroundChanged = true;
        RenderFormFrame();
    }
    TBitmap* cache = Cache();
    if (!cache)
        return;
    BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), ClientOffsetX(), ClientOffsetY(), SRCCOPY);
}

// The grip is drawn into the frame cache over the client's background as
// rendered there, so every copy of the cache's client part (erasing,
// painting, printing) shows it at GripPosition.
void TsSkinProvider::PaintSizeGrip(TBitmap* cache)
{
    TsSkinManager* m = Manager();
    if (!cache || !m || !GripVisible() || !m->IsValidImgIndex(m->WellKnownIndexes.MskGlobalInfoGripImage))
        return;
    DrawMaskGlyph(cache, GripPosition(), 0, MakeBackdrop(cache, 0, 0),
                  m->Masks[static_cast<std::size_t>(m->WellKnownIndexes.MskGlobalInfoGripImage)], 1);
}

void TsSkinProvider::PaintFrameNow()
{
    if (!drawNonClientArea_ || !form_->HandleAllocated())
        return;
    const HWND wnd = form_->Handle();
    if (RegionStale && !regionBusy_) {
        if (HasBorder() || HasThickFrame() || IsIconic(wnd)) {
            if (CacheSizeWrong() || skinData_->BackgroundChanged)
                RenderFormFrame();
            CollectRegionRects();
            // Applied with a redraw while the form shows: what the new region
            // adds to the window (the old edges of an enlarged form) is
            // painted too.
            ApplyFormRegion(form_->Showing() && !ComponentState().Contains(csDesigning) && !IsZoomed(wnd));
        } else {
            SetWindowRgn(wnd, nullptr, FALSE);
            RegionStale = false;
        }
    }
    if (!Cache())
        skinData_->BackgroundChanged = true;
    if (skinData_->BackgroundChanged && !RenderFormFrame())
        return;
    if (HDC dc = GetWindowDC(wnd)) {
        CopyFrameToDC(dc);
        ReleaseDC(wnd, dc);
    }
    regionBusy_ = false;
}
