// The skinned frame of a system dialog: geometry, the title (section,
// icon, caption text with its glow, title buttons), the single-button
// repaint, the window region and the output to the window. Everything is
// rendered once into the frame cache and copied from there; the cache is
// rebuilt only when the skin link's background is marked changed.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "sOpaqueDrawn.h"
#include "sTitleButtonAnim.h"
#include "vxBorderForm.h"
#include "vxDialogWnd.h"
#include "vxDials.h"
#include "vxGlow.h"

namespace {

// The message a window answers with 0x41A2 when it keeps its own region.
constexpr Cardinal kRegionVeto = 0xBC4D;
constexpr NativeInt kKeepsOwnRegion = 0x41A2;
constexpr int kHelpHit = 21;

COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

} // namespace

// ---- Geometry ----------------------------------------------------------------

HWND TvxDialogWnd::AnimHostWindow() const { return Handle; }

TPoint TvxDialogWnd::AnimHostOrigin() const
{
    // The cache's top-left on the screen (the border window's, with one).
    RECT r{};
    GetWindowRect(Handle, &r);
    const TPoint o = WindowOrigin();
    return TPoint{r.left - o.X, r.top - o.Y};
}

HWND TvxDialogWnd::AnimHostTitleWindow() const { return TitleWindowOf(BorderForm, Handle); }

TsSkinManager* TvxDialogWnd::AnimHostManager() const { return SkinData ? SkinData->GetSkinManager() : nullptr; }

int TvxDialogWnd::FrameWidth() const
{
    TRect client;
    ClientRectInWindow(Handle, client);
    int left = client.Left;
    // A scroll bar on the left stands between the frame and the client.
    if (LeftScrollBar && VertBar && VertBar->Visible)
        left -= GetSystemMetrics(SM_CXVSCROLL);
    return std::max(0, left);
}

int TvxDialogWnd::CaptionHeight() const
{
    const Cardinal style = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_STYLE));
    if ((style & WS_CAPTION) != WS_CAPTION && !IsIconic(Handle))
        return 0;
    return GetSystemMetrics(SM_CYCAPTION);
}

int TvxDialogWnd::TitleHeight() const { return CaptionHeight() + FrameWidth(); }

int TvxDialogWnd::ClientOffsetX() const { return FrameWidth() + WindowOrigin().X; }

int TvxDialogWnd::ClientOffsetY() const
{
    // The client's top edge in window coordinates, with or without a
    // caption (the bottom frame is not above the client).
    TRect client;
    ClientRectInWindow(Handle, client);
    return client.Top + WindowOrigin().Y;
}

TRect TvxDialogWnd::ShadowMargins() const
{
    TsSkinManager* m = BorderForm && SkinData ? SkinData->GetSkinManager() : nullptr;
    return m ? m->ShadowMargins : TRect{};
}

// A skin asking for less than the system's frame or caption gets the
// system's: the dialog's own window never lies over the border window's
// frame.
int TvxDialogWnd::ExBorderWidthDelta() const
{
    TsSkinManager* m = BorderForm && SkinData ? SkinData->GetSkinManager() : nullptr;
    const int width = m && m->SkinData ? m->SkinData->FormBorderWidth : 0;
    return width > 0 ? std::max(0, width - FrameWidth()) : 0;
}

int TvxDialogWnd::ExTitleHeightDelta() const
{
    TsSkinManager* m = BorderForm && SkinData ? SkinData->GetSkinManager() : nullptr;
    const int title = m && m->SkinData ? m->SkinData->TitleHeight : 0;
    const int caption = CaptionHeight();
    if (title <= 0 || caption <= 0)
        return 0;
    return std::max(0, title - caption - FrameWidth());
}

TPoint TvxDialogWnd::WindowOrigin() const
{
    if (!BorderForm)
        return TPoint{0, 0};
    const TRect s = ShadowMargins();
    return TPoint{s.Left + ExBorderWidthDelta(), s.Top + ExTitleHeightDelta()};
}

int TvxDialogWnd::TitleBottom() const
{
    return ShadowMargins().Top + ExTitleHeightDelta() + FrameWidth() + CaptionHeight();
}

TRect TvxDialogWnd::TitleIconRect() const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    const TRect s = ShadowMargins();
    const int left = s.Left + ExBorderWidthDelta() + FrameWidth() + (m && m->SkinData ? m->SkinData->TitleButtonLeft : 0);
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    const int top = s.Top + (TitleBottom() - s.Top - cy) / 2 + CentreOffset();
    return TRect{left, top, left + cx, top + cy};
}

bool TvxDialogWnd::CentreMode() const
{
    return BorderForm && SkinData && ExBorderCentreMode(SkinData->GetSkinManager());
}

int TvxDialogWnd::CentreOffset() const
{
    TsSkinManager* m = CentreMode() ? SkinData->GetSkinManager() : nullptr;
    return m && m->SkinData ? m->SkinData->CenterOffset : 0;
}

int TvxDialogWnd::ButtonWidth(const TvxFrameButton& b) const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    const Integer image = ButtonImage(b);
    if (!m || !m->IsValidImgIndex(image))
        return 21;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(image)];
    if (mask.Bmp && mask.ImageCount > 0)
        return mask.Bmp->Width() / mask.ImageCount;
    return MaskFrameWidth(mask);
}

int TvxDialogWnd::ButtonHeight(const TvxFrameButton& b) const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    const Integer image = ButtonImage(b);
    if (!m || !m->IsValidImgIndex(image))
        return 21;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(image)];
    if (mask.Bmp)
        return mask.Bmp->Height() / 2;
    return MaskStateHeight(mask);
}

int TvxDialogWnd::ButtonsWidth() const
{
    if (!HasSysMenu())
        return 0;
    int w = ButtonWidth(ButtonClose);
    if (HasMaxButton())
        w += ButtonWidth(ButtonMax);
    if (HasMinButton())
        w += ButtonWidth(ButtonMin);
    if (HasHelpButton())
        w += ButtonWidth(ButtonHelp);
    return w;
}

// ---- Title buttons' images ---------------------------------------------------

void TvxDialogWnd::InitTitleButtons()
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || m->GetSkinIndex("GLOBALINFO") < 0)
        return;
    const Integer global = m->GetSkinIndex("GLOBALINFO");
    auto mask = [&](const char* key) { return m->GetMaskIndex(global, "GLOBALINFO", key); };
    TitleIndex = -1;
    auto large = [&] {
        const Integer alone = mask("BICLOSEALONE");
        ButtonClose.ImageIndex = !HasMinButton() && !HasMaxButton() && m->IsValidImgIndex(alone) ? alone : mask("BICONCLOSE");
        ButtonMin.ImageIndex = mask("BICONMIN");
        ButtonMax.ImageIndex = mask("BICONMAX");
        ButtonHelp.ImageIndex = mask("BICONHELP");
        for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
            b->Large = true;
    };
    if (BorderKind == dbSingle || BorderKind == dbSizeable) {
        large();
    } else {
        if (m->IsValidImgIndex(mask("SICONCLOSE"))) {
            ButtonClose.ImageIndex = mask("SICONCLOSE");
            ButtonMin.ImageIndex = mask("SICONMIN");
            ButtonMax.ImageIndex = mask("SICONMAX");
            ButtonHelp.ImageIndex = m->IsValidImgIndex(mask("SICONHELP")) ? mask("SICONHELP") : mask("BICONHELP");
            for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
                b->Large = false;
        } else {
            large();
        }
        TitleSection = "DIALOGTITLE";
        TitleIndex = m->GetSkinIndex(TitleSection);
    }
    if (TitleIndex < 0) {
        TitleSection = "FORMTITLE";
        TitleIndex = m->GetSkinIndex(TitleSection);
    }
    CaptionSkinIndex = m->GetSkinIndex("CAPTION");
}

Integer TvxDialogWnd::ButtonImage(const TvxFrameButton& b) const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || !Handle)
        return b.ImageIndex;
    const bool maximized = IsZoomed(Handle), minimized = IsIconic(Handle);
    if ((&b == &ButtonMax && maximized) || (&b == &ButtonMin && minimized)) {
        // The restore image: the small one for small buttons, else the big
        // one; from the dialog's own section when GLOBALINFO lacks it.
        const Integer global = m->GetSkinIndex("GLOBALINFO");
        Integer norm = global >= 0 ? m->GetMaskIndex(global, "GLOBALINFO", b.Large ? "BICONNORM" : "SICONNORM") : -1;
        if (!m->IsValidImgIndex(norm) && global >= 0)
            norm = m->GetMaskIndex(global, "GLOBALINFO", "BICONNORM");
        if (!m->IsValidImgIndex(norm) && m->IsValidSkinIndex(SkinData->SectionIndex))
            norm = m->GetMaskIndex(SkinData->SectionIndex, SkinData->SkinSection(), "BICONNORM");
        if (m->IsValidImgIndex(norm))
            return norm;
    }
    return b.ImageIndex;
}

bool TvxDialogWnd::ButtonEnabled(const TvxFrameButton& b) const
{
    if (&b == &ButtonClose)
        return CloseEnabled();
    if (&b == &ButtonMax)
        return IsZoomed(Handle) ? CanRestore() : CanMaximize();
    if (&b == &ButtonMin)
        return IsIconic(Handle) ? CanRestore() : CanMinimize();
    return true;
}

// ---- The title icon ---------------------------------------------------------------

void TvxDialogWnd::LoadTitleIcon()
{
    TitleIcon = reinterpret_cast<HICON>(SendMessageA(Handle, WM_GETICON, ICON_SMALL, 0));
    if (!TitleIcon)
        TitleIcon = reinterpret_cast<HICON>(SendMessageA(Handle, WM_GETICON, ICON_BIG, 0));
    FreeAndNil(TitleGlyph);
    if (!TitleIcon)
        return;
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    HICON small = static_cast<HICON>(CopyImage(TitleIcon, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE));
    TitleGlyph = CreateBitmap32(cx, cy);
    FillSolidRect(TitleGlyph->Canvas()->Handle(), TRect{0, 0, cx, cy}, static_cast<TColor>(0xFF00FF));
    DrawIconEx(TitleGlyph->Canvas()->Handle(), 0, 0, small ? small : TitleIcon, cx, cy, 0, nullptr, DI_NORMAL);
    if (small)
        DestroyIcon(small);
}

void TvxDialogWnd::DrawTitleIcon(TBitmap* cache)
{
    if (!TitleIcon)
        return;
    const TRect r = TitleIconRect();
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    HICON small = static_cast<HICON>(CopyImage(TitleIcon, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE));
    HICON shown = small ? small : LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    DrawIconEx(cache->Canvas()->Handle(), r.Left, r.Top, shown, cx, cy, 0, nullptr, DI_NORMAL);
    if (small)
        DestroyIcon(small);
}

// ---- Rendering ---------------------------------------------------------------

void TvxDialogWnd::PaintTitle(TBitmap* cache, int state, const TRect& frame, int titleBottom)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    if (CaptionHeight() <= 0)
        return;
    const bool minimized = IsIconic(Handle);
    // In centre mode the skin's picture of the frame is the title's face.
    if (m->IsValidSkinIndex(TitleIndex) && !CentreMode()) {
        const TsGeneralData& t = m->Sections[static_cast<std::size_t>(TitleIndex)];
        PaintSectionState(TitleIndex, t.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(state, std::max(0, static_cast<int>(t.States) - 1)),
                          TRect{frame.Left, frame.Top, frame.Right, minimized ? frame.Bottom : titleBottom},
                          TPoint{0, 0}, cache, m, -1, -1);
    }
    DrawTitleIcon(cache);
    // The text between the icon and the buttons, read wide: a title in any
    // script keeps its characters. Its right end also gives way to the
    // extended border's extra width, as the buttons do (LayoutTitleButtons):
    // else a long title runs under the buttons instead of ending in "...".
    const int leftMargin = m->SkinData ? m->SkinData->TitleButtonLeft : 0;
    const TRect s = ShadowMargins();
    TRect r{s.Left + ExBorderWidthDelta() + FrameWidth() + (TitleIcon ? TitleIconRect().Width() : 0) + leftMargin + 4,
            frame.Top + 2, cache->Width() - ButtonsWidth() - s.Right - ExBorderWidthDelta() - 6, titleBottom};
    r.Top += CentreOffset();
    r.Bottom += CentreOffset();
    drawnCaption_ = ReadWindowTextWide(Handle);
    captionTextRect_ = TRect{};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    HDC dc = cache->Canvas()->Handle();
    if (TitleFont)
        cache->Canvas()->Font()->Assign(TitleFont);
    else
        cache->Canvas()->Font()->SetHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    HGDIOBJ oldFont = SelectObject(dc, TitleFont ? TitleFont->Handle() : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, drawnCaption_.empty() ? L"Wg" : drawnCaption_.c_str(),
                          drawnCaption_.empty() ? 2 : static_cast<int>(drawnCaption_.size()), &size);
    r.Top += (r.Height() - size.cy) / 2;
    r.Bottom = r.Top + size.cy;
    UINT flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (ExStyle & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL))
        flags = (flags & ~static_cast<UINT>(DT_LEFT)) | DT_RIGHT | DT_RTLREADING;
    Integer colours = TitleIndex;
    if (m->IsValidSkinIndex(CaptionSkinIndex)) {
        RECT measured{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextW(dc, drawnCaption_.c_str(), static_cast<int>(drawnCaption_.size()), &measured, flags | DT_CALCRECT);
        if (flags & DT_RIGHT)
            OffsetRect(&measured, r.Right - measured.right, 0);
        const TsGeneralData& c = m->Sections[static_cast<std::size_t>(CaptionSkinIndex)];
        PaintSectionState(CaptionSkinIndex, c.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(state, std::max(0, static_cast<int>(c.States) - 1)),
                          TRect{measured.left - 4, measured.top - 2, measured.right + 4, measured.bottom + 2},
                          TPoint{0, 0}, cache, m, -1, -1);
        colours = CaptionSkinIndex;
    }
    TColor colour = m->GetGlobalFontColor();
    int glowSize = 0;
    TColor glowColour = 0;
    if (m->IsValidSkinIndex(colours)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(colours)];
        const bool hot = state && s.States > 1;
        colour = hot ? s.HotFontColor : s.FontColor;
        glowSize = hot ? s.HotGlowSize : s.GlowSize;
        glowColour = hot ? s.HotGlowColor : s.GlowColor;
    }
    if (glowSize > 0 && !Wow64NoComposition)
        PaintTextGlow(cache, drawnCaption_, r, flags, 15, glowSize, glowColour, glowMask_);
    captionTextRect_ = r;
    if (m->IsValidSkinIndex(colours)) {
        // The section's own writer: its contours and shadows come along.
        TRect tr = r;
        const bool hot = state && m->Sections[static_cast<std::size_t>(colours)].States > 1;
        WriteSectionText(cache->Canvas(), drawnCaption_, true, tr, flags, colours, hot ? 1 : 0, m);
    } else {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Rgb(colour));
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextW(dc, drawnCaption_.c_str(), static_cast<int>(drawnCaption_.size()), &rr, flags);
    }
    SelectObject(dc, oldFont);
}

void TvxDialogWnd::RenderFrame()
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || !m->IsValidSkinIndex(SkinData->SectionIndex) || (FormState & 0x80))
        return;
    ReadBounds();
    int w = WndSize.cx, h = WndSize.cy;
    if (w <= 0 || h <= 0)
        return;
    const TRect s = ShadowMargins();
    if (BorderForm) {
        const int d = ExBorderWidthDelta();
        h += ExTitleHeightDelta() + d + s.Top + s.Bottom;
        if (!IsIconic(Handle))
            w += 2 * d + s.Left + s.Right;
    }
    if (!SkinData->CacheBitmap) {
        SkinData->CacheBitmap = CreateBitmap32(w, h);
        SkinData->BackgroundChanged = true;
    } else if (SkinData->CacheBitmap->Width() != w || SkinData->CacheBitmap->Height() != h) {
        SkinData->CacheBitmap->SetSize(w, h);
        SkinData->BackgroundChanged = true;
    }
    if (!SkinData->BackgroundChanged)
        return;
    RgnChanged = true;
    TBitmap* cache = SkinData->CacheBitmap;
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(SkinData->SectionIndex)];
    const int state = std::min(FrameActive ? 1 : 0, std::max(0, static_cast<int>(section.States) - 1));
    const int titleBottom = TitleBottom();
    TRect frame{s.Left, s.Top, w - s.Right, h - s.Bottom};
    if (IsIconic(Handle))
        frame.Bottom = titleBottom - s.Bottom + 1;
    if (BorderForm) {
        GdiFlush();
        std::fill_n(static_cast<Cardinal*>(cache->ScanLine(h - 1)), static_cast<std::size_t>(w) * h, 0u);
    }
    const bool centre = CentreMode();
    if (centre)
        PaintSectionBackground(SkinData->SectionIndex, section.SectionName, EmptyBackdrop, state, frame,
                               TPoint{WndRect.Left, WndRect.Top}, cache, m, -1, -1, static_cast<TColor>(KeyColor));
    else
        PaintControlSection(SkinData, EmptyBackdrop, state, frame, TPoint{WndRect.Left, WndRect.Top}, cache, false);
    if (!centre)
        PaintTitle(cache, FrameActive ? 1 : 0, frame, titleBottom);
    if (BorderForm)
        PaintShadowAround(cache, frame);
    // In centre mode the title's text, icon and buttons lie over the
    // picture's alpha: opaque where they are drawn.
    std::optional<TOpaqueWhereDrawn> opaque;
    if (centre) {
        opaque.emplace(cache, TRect{0, 0, w, titleBottom});
        PaintTitle(cache, FrameActive ? 1 : 0, frame, titleBottom);
    }
    // Every rendering keeps the strip behind the buttons anew: the title's
    // look changes with activation and text.
    SaveTitleBackground();
    if (CaptionHeight() > 0)
        LayoutTitleButtons();
    opaque.reset();
    SkinData->BackgroundChanged = false;
    ++FrameRenders;
}

void TvxDialogWnd::PaintShadowAround(TBitmap* cache, const TRect& frame)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    const int w = cache->Width(), h = cache->Height();
    // The frame is opaque (the caption's text leaves its pixels' alpha 0).
    GdiFlush();
    for (int y = std::max(0, frame.Top); y < std::min(h, frame.Bottom); ++y) {
        auto* row = static_cast<Cardinal*>(cache->ScanLine(y));
        for (int x = std::max(0, frame.Left); x < std::min(w, frame.Right); ++x)
            row[x] |= 0xFF000000;
    }
    TBitmap* shadow = FrameActive ? m->ShadowActive : m->ShadowInactive;
    if (!shadow || shadow->Empty())
        return;
    const TRect s = ShadowMargins();
    if (CentreMode()) {
        // The picture is the frame (its own alpha at rounded corners); the
        // face inside it stays.
        const int side = FrameWidth() + ExBorderWidthDelta();
        PaintCentreModeFrame(cache, TRect{0, 0, w, h}, shadow, m,
                             TRect{side + s.Left, TitleBottom(), side + s.Right, side + s.Bottom},
                             TitleBottom() - s.Top);
        return;
    }
    std::unique_ptr<TBitmap> shade{CreateBitmap32(w, h)};
    PaintShadowTemplate(shade.get(), TRect{0, 0, w, h}, shadow, m, s, false);
    GdiFlush();
    for (int y = 0; y < h; ++y) {
        const auto* from = static_cast<const Cardinal*>(shade->ScanLine(y));
        auto* to = static_cast<Cardinal*>(cache->ScanLine(y));
        const bool frameRow = y >= frame.Top && y < frame.Bottom;
        for (int x = 0; x < w; ++x)
            if (!frameRow || x < frame.Left || x >= frame.Right)
                to[x] = from[x];
    }
    // Where the skin rounds the frame's corners (key colour in its border
    // masks) the shadow shows through. The title's own mask shapes the top
    // corners when it has one; else the section's, no more than 8 x 8.
    const Integer border = SkinData->BorderMaskIndex;
    Integer top = -1;
    if (m->IsValidSkinIndex(TitleIndex) && CaptionHeight() > 0)
        top = m->GetMaskIndex(TitleIndex, TitleSection, "BORDERSMASK");
    const bool ownTop = m->IsValidImgIndex(top);
    if (!ownTop)
        top = border;
    auto restore = [&](Integer maskIndex, int position, int cw, int ch) {
        if (!m->IsValidImgIndex(maskIndex) || cw <= 0 || ch <= 0)
            return;
        const bool right = position == 14 || position == 17, bottom = position == 16 || position == 17;
        const TRect r{right ? frame.Right - cw : frame.Left, bottom ? frame.Bottom - ch : frame.Top,
                      right ? frame.Right : frame.Left + cw, bottom ? frame.Bottom : frame.Top + ch};
        RestoreTransparentPixels(cache, shade.get(), r, position, m, maskIndex, r);
    };
    if (m->IsValidImgIndex(top)) {
        const TsMaskData& mask = m->Masks[static_cast<std::size_t>(top)];
        const int limit = ownTop ? 0x7FFF : 8;
        restore(top, 13, std::min<int>(mask.WL, limit), std::min<int>(mask.WT, limit));
        restore(top, 14, std::min<int>(mask.WR, limit), std::min<int>(mask.WT, limit));
    }
    if (m->IsValidImgIndex(border)) {
        const TsMaskData& mask = m->Masks[static_cast<std::size_t>(border)];
        restore(border, 16, mask.WL, mask.WB);
        restore(border, 17, mask.WR, mask.WB);
    }
}

void TvxDialogWnd::SaveTitleBackground()
{
    TBitmap* cache = Cache();
    if (!cache)
        return;
    const int strip = std::max(0, std::min(cache->Height(), TitleBottom()));
    if (!TitleBG)
        TitleBG = CreateBitmap32(cache->Width(), strip);
    TitleBG->SetSize(cache->Width(), strip);
    if (strip > 0)
        BitBlt(TitleBG->Canvas()->Handle(), 0, 0, cache->Width(), strip, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TvxDialogWnd::PaintButton(TBitmap* cache, TvxFrameButton& b, bool enabled)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    const Integer image = ButtonImage(b);
    if (!m->IsValidImgIndex(image))
        return;
    // A fading button's hot and pressed looks lie on its own window.
    const int state = !enabled || b.Anim ? 0 : b.State;
    const int mode = FrameActive && enabled ? 1 : 2;
    DrawMaskGlyph(cache, TPoint{b.Rect.Left, b.Rect.Top}, state, MakeBackdrop(cache, 0, 0),
                  m->Masks[static_cast<std::size_t>(image)], mode);
}

void TvxDialogWnd::LayoutTitleButtons()
{
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        b->Rect = TRect{};
    if (!HasSysMenu() || !Cache())
        return;
    TsSkinManager* m = SkinData->GetSkinManager();
    const TsSkinData* skin = m->SkinData;
    // Spacing between buttons only for framed dialogs and the big close image.
    const Integer global = m->GetSkinIndex("GLOBALINFO");
    const bool bigClose = global >= 0 && ButtonClose.ImageIndex == m->GetMaskIndex(global, "GLOBALINFO", "BICONCLOSE");
    const int spacing = (BorderKind == dbSingle || BorderKind == dbSizeable || bigClose) && skin ? skin->TitleButtonSpace : 0;
    const bool topAligned = skin && skin->TitleButtonVAlign == 1;
    const TRect s = ShadowMargins();
    int right = Cache()->Width() - (skin ? skin->TitleButtonRight : 0) - s.Right - ExBorderWidthDelta() - FrameWidth();
    const int strip = TitleBottom() - s.Top;
    // A maximized dialog's frame lies past the screen's edge: with a border
    // window the buttons come down into the part that shows.
    const bool maximizedWithBorder = BorderForm && IsZoomed(Handle);
    auto place = [&](TvxFrameButton& b) {
        b.Rect.Right = right;
        b.Rect.Left = right - ButtonWidth(b);
        if (b.Large && &b != &ButtonHelp && topAligned)
            b.Rect.Top = s.Top + (BorderForm && skin ? skin->TitleButtonTop : 0) + (maximizedWithBorder ? 3 : 0);
        else
            b.Rect.Top = s.Top + std::max(0, (strip - ButtonHeight(b)) / 2) + CentreOffset() +
                         (maximizedWithBorder ? FrameWidth() / 2 : 0);
        b.Rect.Bottom = b.Rect.Top + ButtonHeight(b);
        right = b.Rect.Left - spacing;
    };
    if (m->IsValidImgIndex(ButtonClose.ImageIndex))
        place(ButtonClose);
    if (HasMaxButton())
        place(ButtonMax);
    if (HasMinButton())
        place(ButtonMin);
    if (HasHelpButton() && m->IsValidImgIndex(ButtonHelp.ImageIndex))
        place(ButtonHelp);
    PaintTitleButtons(Cache());
}

void TvxDialogWnd::PaintTitleButtons(TBitmap* cache)
{
    PaintButton(cache, ButtonClose, ButtonEnabled(ButtonClose));
    if (HasMaxButton())
        PaintButton(cache, ButtonMax, ButtonEnabled(ButtonMax));
    if (HasMinButton())
        PaintButton(cache, ButtonMin, ButtonEnabled(ButtonMin));
    if (HasHelpButton())
        PaintButton(cache, ButtonHelp, true);
}

void TvxDialogWnd::StartButtonAnim(TvxFrameButton& b)
{
    // Ten steps to hot or back to normal, one to pressed.
    const int steps = b.State == 2 ? 1 : 10;
    if (!b.Anim) {
        if (b.State == 0)
            return;
        New<TvxSBAnimation>(nullptr)->Start(this, &b, steps);
        return;
    }
    b.Anim->ChangeState(b.State, steps);
}

void TvxDialogWnd::RepaintButton(int code)
{
    TvxFrameButton* b = ButtonByHit(code);
    TBitmap* cache = Cache();
    if (!b || !cache || !TitleBG || b->Rect.Right <= b->Rect.Left)
        return;
    TsSkinManager* m = SkinData->GetSkinManager();
    // Where the skin lets buttons glow, the change fades on the button's
    // own window over the frame (the help button's too). The manager's
    // button events switch the fades off for the program.
    if (m && m->Effects()->GetAllowGlowing() && m->AnimEffects()->Buttons()->Events().Contains(beMouseEnter)) {
        StartButtonAnim(*b);
        if (b->Anim)
            return;
    }
    if (b->Rect.Left <= WindowOrigin().X + FrameWidth() + GetSystemMetrics(SM_CXSMICON))
        return;
    const TRect& r = b->Rect;
    BitBlt(cache->Canvas()->Handle(), r.Left, r.Top, r.Width(), r.Height(), TitleBG->Canvas()->Handle(), r.Left,
           r.Top, SRCCOPY);
    PaintButton(cache, *b, ButtonEnabled(*b));
    if (BorderForm) {
        RepaintBorder(true);
    } else if (HDC dc = GetWindowDC(Handle)) {
        BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), cache->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
        ReleaseDC(Handle, dc);
    }
    if (b->State != 1 || code == kHelpHit)
        RemoveGlowEffect(b->GlowID);
}

// ---- Region --------------------------------------------------------------------

void TvxDialogWnd::BuildRegionRects()
{
    RegionRects.clear();
    TsSkinManager* m = SkinData->GetSkinManager();
    if (!m)
        return;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    if (m->IsValidImgIndex(SkinData->BorderMaskIndex)) {
        TsMaskData& mask = m->Masks[static_cast<std::size_t>(SkinData->BorderMaskIndex)];
        CollectKeyColorRuns(RegionRects, w, mask, 0, false);
        CollectKeyColorRuns(RegionRects, w, mask, h - MaskWidthBottom(mask), true);
    }
    if (m->IsValidSkinIndex(TitleIndex) && CaptionHeight() > 0) {
        const Integer mask = m->GetMaskIndex(TitleIndex, TitleSection, "BORDERSMASK");
        if (m->IsValidImgIndex(mask))
            CollectKeyColorRuns(RegionRects, w, m->Masks[static_cast<std::size_t>(mask)], 0, false);
    }
}

void TvxDialogWnd::ApplyRegion(bool redraw)
{
    if ((!IsIconic(Handle) && BorderKind == dbNone) ||
        SendMessageA(Handle, kRegionVeto, kKeepsOwnRegion, 0) == kKeepsOwnRegion)
        return;
    SettingDialogRegion = true;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    HRGN region = CreateRectRgn(0, 0, wr.right - wr.left, wr.bottom - wr.top);
    if (BorderForm && !IsIconic(Handle)) {
        // The border window shows the frame: the dialog keeps its client.
        TRect client;
        ClientRectInWindow(Handle, client);
        SetRectRgn(region, client.Left, client.Top, client.Right, client.Bottom);
    }
    for (const TRect& r : BorderForm ? std::vector<TRect>{} : RegionRects) {
        HRGN cut = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
        CombineRgn(region, region, cut, RGN_DIFF);
        DeleteObject(cut);
    }
    if (!SetWindowRgn(Handle, region, redraw))
        DeleteObject(region); // the system did not take it
    SettingDialogRegion = false;
}

// ---- Output to the window ------------------------------------------------------

void TvxDialogWnd::EraseBackground(TMessage& m)
{
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetDC(Handle);
    const int saved = SaveDC(dc);
    SkinData->SetUpdating(false);
    // A transparent child (a tool bar) hands its own DC over to have the
    // dialog's background painted into it: nothing is cut out of that one.
    const bool ownDC = WindowFromDC(dc) == Handle;
    for (HWND child = ownDC ? GetTopWindow(Handle) : nullptr; child; child = GetNextWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        if (!(style & WS_VISIBLE) || GetParent(child) != Handle)
            continue;
        if ((style & 7) == 7)
            continue;
        if (LowerCase(ReadWindowClassName(child)) == "static") {
            // An icon static without an icon paints nothing (a message box
            // without one keeps its place): the background shows there.
            const bool emptyIcon = (style & SS_TYPEMASK) == SS_ICON && !SendMessageA(child, STM_GETICON, 0, 0);
            if ((style & WS_TABSTOP) || emptyIcon)
                continue;
        }
        // A simple combo box is taller than its edit and its list together
        // and leaves the rest to the background: only they are cut out.
        const bool simpleCombo = (style & 3) == CBS_SIMPLE && LowerCase(ReadWindowClassName(child)) == "combobox";
        for (HWND part = simpleCombo ? GetTopWindow(child) : child; part;
             part = simpleCombo ? GetNextWindow(part, GW_HWNDNEXT) : nullptr) {
            if (simpleCombo && !IsWindowVisible(part))
                continue;
            RECT r{};
            GetWindowRect(part, &r);
            MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT*>(&r), 2);
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
    }
    RenderFrame();
    if (TBitmap* cache = Cache()) {
        RECT client{};
        GetClientRect(Handle, &client);
        BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), ClientOffsetX(), ClientOffsetY(),
               SRCCOPY);
    }
    RestoreDC(dc, saved);
    if (!m.WParam)
        ReleaseDC(Handle, dc);
    RefreshChildWindows(Handle);
}

void TvxDialogWnd::PaintNonClient()
{
    if (Provider)
        Provider->WrapChildren(Handle);
    if (!SettingDialogRegion && RgnChanged && (BorderKind != dbNone || (Style & WS_THICKFRAME))) {
        RenderFrame();
        BuildRegionRects();
        RgnChanged = false;
        ApplyRegion(true);
    }
    RenderFrame();
    TBitmap* cache = Cache();
    if (!cache)
        return;
    if (BorderForm) {
        // The border window shows the frame. One hidden while the dialog
        // is not comes back with a new picture, composition or not: a
        // hidden border window is freed with its picture. Under composition
        // the dialog's region is set first and the dialog takes the focus;
        // the frame paint that setting the region sets off (the border
        // window still hidden) only shows the border window.
        const HWND border = BorderForm->Handle();
        const bool comesBack = !border || !IsWindowVisible(border);
        const bool composed = comesBack && !SettingDialogRegion && !FormAnimationRunning && DesktopCompositionOn();
        if (composed)
            ApplyRegion(true);
        RepaintBorder(comesBack);
        if (composed)
            SetFocus(Handle);
    } else if (HDC dc = GetWindowDC(Handle)) {
        const int saved = SaveDC(dc);
        // Everything but the client (and the skinned bars, painted next).
        TRect client;
        ClientRectInWindow(Handle, client);
        if (!IsIconic(Handle))
            ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
        BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
        RestoreDC(dc, saved);
        ReleaseDC(Handle, dc);
    }
    SkinData->SetUpdating(false);
    SettingDialogRegion = false;
}
