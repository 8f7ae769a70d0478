// Rendering a skinned form's look into the frame cache (a 32-bit bitmap of
// the whole window, in window coordinates), and copying its frame part to
// the window and its client part behind the controls.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "classlib/controls/MDIForms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Icon.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sTextDraw.h"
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
#include "vxBorderForm.h"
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

// The system's caption font in the screen's default character set (while
// CaptionDefaultCharset holds, so that texts in the system's code page read
// right), else in the form font's.
HFONT CaptionFontFor(const TCustomForm* form)
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    metrics.lfCaptionFont.lfHeight = GetCaptionFontHeight();
    metrics.lfCaptionFont.lfCharSet = CaptionCharset(form->Font()->Charset());
    return CreateFontIndirectA(&metrics.lfCaptionFont);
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
    const int w = FullWidth(), h = FullHeight();
    if (w <= 0 || h <= 0)
        return true;
    if (!skinData_->CacheBitmap) {
        skinData_->CacheBitmap = CreateBitmap32(w, h);
        skinData_->UpdatePlainState(false);
        skinData_->BackgroundChanged = true;
        // The controls learn whether the form behind them is a plain colour.
        if (!form_->ComponentState().Contains(csLoading)) {
            TMessage plain{SkinCommandMessage, SkinCommandWParam(SKC_PLAINSTATE), 1, 0};
            BroadcastToControls(form_, plain);
        }
    }
    // A changed menu line is rendered at once, also while a maximized MDI
    // child shows: nothing else here clears MenuLineStale, so putting the
    // rendering off to a later call would put it off for good.
    if (skinData_->BackgroundChanged) {
        TBitmap* cache = skinData_->CacheBitmap;
        // The outline follows the size only (the masks' key-colour runs are
        // the same in every look).
        if (cache->Width() != w || cache->Height() != h) {
            cache->SetSize(w, h);
            RegionStale = true;
        }
        ArrangeTitle();
        const int active = activeLook_ ? 1 : 0;
        if (m->IsValidSkinIndex(skinData_->SectionIndex)) {
            // What lies behind: a form inside another control asks its
            // parent, which may be rebuilding its own picture just now.
            TsBackdrop behind = EmptyBackdrop;
            if (TWinControl* parent = form_->Parent()) {
                TsBackdropQuery query;
                QueryControlBackdrop(query, parent, false);
                if (query.Kind == 3) {
                    skinData_->SetUpdating(true);
                    return false;
                }
                BackdropFromQuery(query, behind);
            }
            const TsGeneralData& section = m->Sections[static_cast<std::size_t>(skinData_->SectionIndex)];
            const int s = std::min(active, std::max(0, static_cast<int>(section.States) - 1));
            const TRect fr{0, 0, w, h};
            const bool centre = CentreModeBorder();
            const bool wholeFrame = m->SkinData && m->SkinData->BorderMode == 1;
            if (skinData_->PaintState & psPlain) {
                // The client colour (the provider's client colour,
                // GetProviderClientColor) in the skin's border, unless the
                // extended border's picture is the frame.
                FillRect32(cache, fr, ClientColor(), 255);
                if (m->IsValidImgIndex(skinData_->BorderMaskIndex) && !centre)
                    PaintMaskRect(cache, fr, false, m, true, s, m->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)],
                                  MakeBackdrop(cache, 0, 0));
            } else if (HasBorder() || (form_->Parent() && !wholeFrame)) {
                PaintControlSection(skinData_, behind, s, fr, TPoint{form_->Left(), form_->Top()}, cache, false);
            } else {
                // A borderless top-level form: the section's face alone.
                PaintSectionBackground(skinData_->SectionIndex, section.SectionName, behind, s, fr, TPoint{0, 0}, cache,
                                       m, -1, -1, static_cast<TColor>(KeyColor));
            }
            // A plain client is filled with its colour, not copied from
            // here: its grip is drawn with it (PaintClientBackground).
            if (skinData_->NeedsCachePaint())
                PaintSizeGrip(cache);
            const int c = CaptionHeight();
            const bool title = c > 0 && drawNonClientArea_;
            if (title && !centre) {
                PaintTitleSection(cache, active);
                PaintTitleIcon(cache);
                PaintTitleBarStrip(cache, s);
            }
            PaintMenuLine(cache, active);
            PaintMDIArea(cache, s);
            if (centre)
                PaintCentreModeBorder(cache);
            if (title) {
                // Over the skin's picture of the frame, what the title
                // shows is opaque where it is drawn.
                std::optional<TOpaqueWhereDrawn> opaque;
                if (centre) {
                    opaque.emplace(cache, TRect{0, 0, w, CacheTitleBottom()});
                    PaintTitleIcon(cache);
                    PaintTitleBarStrip(cache, s);
                }
                PaintCaptionText(cache, active);
                // The title behind the buttons is kept, so that one button
                // can be repainted without rendering the whole frame.
                SaveButtonStrip(true);
                PaintTitleButtons();
            }
        }
        MenuLineStale = false;
        skinData_->BackgroundChanged = false;
        PaintFormOnCache();
        FirstRendered = true;
        ++frameRenders_;
    }
    skinData_->SetUpdating(false);
    return true;
}

void TsSkinProvider::PaintMDIArea(TBitmap* cache, int s)
{
    // The MDI client window shows its part of the cache: the skin's
    // "MDIAREA" lies there, inside the controls aligned to the form's edges.
    TsSkinManager* m = Manager();
    if (form_->FormStyle() != fsMDIForm || !mdiForm_)
        return;
    const Integer index = m->GetSkinIndex("MDIAREA");
    if (!m->IsValidSkinIndex(index))
        return;
    const int sw = SideWidth(), mh = MenuHeight();
    const int rows = mh > 0 && MenuHasVisibleItems() ? MenuLineCount() : 0;
    const TRect r{AlignedControlsSize(form_, alLeft, false) + sw,
                  AlignedControlsSize(form_, alTop, false) + rows * mh + CacheTitleBottom() + form_->BorderWidth() +
                      (mh > 0 ? 1 : 0),
                  cache->Width() - sw - AlignedControlsSize(form_, alRight, false),
                  cache->Height() - sw - AlignedControlsSize(form_, alBottom, false)};
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(index)];
    PaintSectionToDC(index, section.SectionName, MakeBackdrop(cache, 0, 0), false,
                     std::min(s, std::max(0, static_cast<int>(section.States) - 1)), r, TPoint{0, 0},
                     cache->Canvas()->Handle(), m);
}

bool TsSkinProvider::CentreModeBorder() const { return borderForm_ && ExBorderCentreMode(Manager()); }

void TsSkinProvider::PaintCentreModeBorder(TBitmap* cache)
{
    TsSkinManager* m = Manager();
    TBitmap* shadow = activeLook_ ? m->ShadowActive : m->ShadowInactive;
    const int w = cache->Width(), h = cache->Height();
    // What the form paints itself is opaque; the frame takes the picture's
    // own alpha (its rounded corners show what lies behind).
    GdiFlush();
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Cardinal*>(cache->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] |= 0xFF000000;
    }
    // The cache lies inside the border window's image at the shadow's
    // margins: the picture is laid over that whole image.
    const TRect sm = m->ShadowMargins;
    const int sw = SideWidth(), top = CacheTitleBottom();
    PaintCentreModeFrame(cache, TRect{-sm.Left, -sm.Top, w + sm.Right, h + sm.Bottom}, shadow, m,
                         TRect{sw + sm.Left, sm.Top + top, sw + sm.Right, sw + sm.Bottom}, top);
}

bool TsSkinProvider::MDIChildIconShown() const
{
    // The system puts the maximized child's icon first on its main form's
    // menu bar when the child has a system menu.
    if (form_->FormStyle() != fsMDIForm || !HasMenuBar())
        return false;
    TCustomForm* child = ActiveMDIChild(form_);
    return child && child->HandleAllocated() && IsZoomed(child->Handle()) &&
           child->BorderIcons().Contains(biSystemMenu);
}

void TsSkinProvider::PaintTitleBarStrip(TBitmap* cache, int s)
{
    // The skin's strip behind the system buttons (its "TITLEBAR" mask), as
    // wide as the buttons and twice the mask's frame (TitleBarStripWidth).
    TsSkinManager* m = Manager();
    if (SystemButtonCount() <= 0)
        return;
    const Integer index = m->GetMaskIndex(skinData_->SectionIndex, skinData_->SkinSection(), "TITLEBAR");
    if (!m->IsValidImgIndex(index))
        return;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(index)];
    const int stripWidth = TitleBarStripWidth(mask);
    const TRect r{cache->Width() - stripWidth, 0, cache->Width(), CacheTitleBottom()};
    if (r.Width() > 0 && r.Height() > 0)
        PaintMaskRect(cache, r, false, m, false, std::min(s, std::max(0, static_cast<int>(mask.ImageCount) - 1)), mask,
                      EmptyBackdrop);
}

void TsSkinProvider::PaintFormOnCache()
{
    // The form's own OnPaint drawing becomes part of its background: it is
    // run on the cache with the client's origin at the client offset.
    if (!form_->OnPaint || !skinData_->NeedsCachePaint())
        return;
    TBitmap* cache = Cache();
    if (!cache)
        return;
    TCanvas* canvas = form_->Canvas();
    const HDC own = canvas->HandleAllocated() ? canvas->Handle() : nullptr;
    const HDC dc = cache->Canvas()->Handle();
    canvas->SetHandle(dc);
    const int saved = SaveDC(dc);
    const TPoint offset = ClientOffset();
    SetWindowOrgEx(dc, -offset.X, -offset.Y, nullptr);
    canvas->Lock();
    TScopeExit restore([&] {
        canvas->Unlock();
        canvas->SetHandle(own);
        RestoreDC(dc, saved);
    });
    form_->OnPaint(form_);
}

void TsSkinProvider::PaintTitleSection(TBitmap* cache, int active)
{
    TsSkinManager* m = Manager();
    const Integer title = TitleSkinIndex();
    if (!m->IsValidSkinIndex(title))
        return;
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(title)];
    const int s = std::min(active, std::max(0, static_cast<int>(section.States) - 1));
    // A minimized form other than the main one is its title alone.
    const bool iconic = IsIconic(form_->Handle()) && !(Application && Application->MainForm() == form_);
    const int bottom = iconic ? cache->Height() : CacheTitleBottom();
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
        const int x = titleIconRect_.Left, y = titleIconRect_.Top;
        const TRect own{0, 0, glyph->Width(), glyph->Height()};
        TOpaqueWhereDrawn opaque(cache, titleIconRect_);
        if (glyph->PixelFormat() == pf32bit) {
            // Its own alpha lays it over the title, at its own size.
            BlendByAlpha(TRect{x, y, x + own.Right, y + own.Bottom}, own, cache, glyph, MakeBackdrop(cache, 0, 0),
                         false);
            return;
        }
        // Stretched to the icon's size; where it has the key colour the
        // title shows through.
        const int size = TitleIconSizeFor(NonClientTop() - 2);
        const int w = titleIcon_->Width() > 0 ? titleIcon_->Width() : size;
        const int h = titleIcon_->Height() > 0 ? titleIcon_->Height() : size;
        std::unique_ptr<TBitmap> scaled(CreateBitmap32(w, h));
        SetStretchBltMode(scaled->Canvas()->Handle(), COLORONCOLOR);
        StretchBlt(scaled->Canvas()->Handle(), 0, 0, w, h, glyph->Canvas()->Handle(), 0, 0, own.Right, own.Bottom,
                   SRCCOPY);
        CopyOpaqueExceptKey(cache, scaled.get(), x, y, static_cast<TColor>(0xFF00FF));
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
    // The executable's own icons: the large one for a title icon taller
    // than the small size.
    TIcon* own = titleIconRect_.Height() > 16 && AppIconLarge && !AppIconLarge->Empty() ? AppIconLarge : AppIconSmall;
    if (!icon && own && !own->Empty())
        icon = own->Handle();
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
    r.Left = ExtFrameWidth() + (TitleIconVisible() ? titleIconRect_.Width() : 0) + skin->TitleButtonLeft +
             (m->IsValidSkinIndex(captionSectionIndex_) ? 2 : 0) + 4;
    r.Right = cache->Width() - TitleButtonsWidth() - 12;
    if (titleBar_) {
        // Between the title bar's left and right groups.
        r.Left = titleBar_->ItemsArea.Left + titleBar_->AlignWidths[tbaLeft] + 8;
        r.Right = titleBar_->ItemsArea.Right - titleBar_->AlignWidths[tbaRight] - 8;
    }
    // (The cache holds no shadow: the top needs no margin for one, with a
    // border window either. Only the emptiness test reads it; the text is
    // centred on the title's middle below.)
    r.Top = zoomed ? 3 : 2;
    r.Bottom = CacheTitleBottom();
    drawnCaption_.clear();
    captionTextRect_ = TRect{};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    HDC dc = cache->Canvas()->Handle();
    HFONT font = CaptionFontFor(form_);
    HGDIOBJ oldFont = SelectObject(dc, font);
    addedTitleRect_ = TRect{};
    const int limit = r.Right;
    // The added title is aligned together with the caption, so its width
    // counts before the caption is placed.
    int addedWidth = 0;
    if (!addedTitle_->Text().empty()) {
        HFONT added = AddedTitleFont();
        HGDIOBJ before = SelectObject(dc, added);
        SIZE a{};
        GetTextExtentPoint32A(dc, addedTitle_->Text().c_str(), static_cast<int>(addedTitle_->Text().size()), &a);
        addedWidth = a.cx;
        SelectObject(dc, before);
        DeleteObject(added);
    }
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
    if (form_->UseRightToLeftAlignment() && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    // Whether the caption fits is judged on its whole text: one shortened
    // to fit stays left-aligned.
    SIZE whole = size;
    if (drawnCaption_ != text)
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &whole);
    // The added title follows the caption 4 pixels on and takes its width
    // and 2 more; without a caption it stands in the caption's place. Both
    // count as drawn, so that a right-aligned pair ends at the rectangle's
    // right end as a caption alone does.
    const int textWidth = drawnCaption_.empty() ? 0 : size.cx + 4;
    const int allWidth = textWidth + (addedWidth > 0 ? addedWidth + 2 : 0);
    const int wholeWidth = (text.empty() ? 0 : whole.cx + 4) + (addedWidth > 0 ? addedWidth + 2 : 0);
    if (alignment == taRightJustify && wholeWidth < r.Width())
        r.Left = r.Right - allWidth;
    else if (alignment == taCenter) {
        r.Left = std::max(r.Left, r.Left + (r.Width() - allWidth) / 2);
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
    int glowSize = 0;
    TColor glowColour = 0;
    if (m->IsValidSkinIndex(colours)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(colours)];
        colour = active && s.States > 1 ? s.HotFontColor : s.FontColor;
        glowSize = active ? s.HotGlowSize : s.GlowSize;
        glowColour = active ? s.HotGlowColor : s.GlowColor;
    }
    if (!form_->Enabled() && m->IsValidSkinIndex(colours))
        colour = MixColors(colour, m->Sections[static_cast<std::size_t>(colours)].Color, 0.4);
    captionTextRect_ = r;
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (form_->BiDiMode() != bdLeftToRight)
        flags |= DT_RTLREADING;
    // The glow around the text (not under WOW64 without composition for the
    // older skins); its mask is kept per look for the next rendering.
    const bool glowAllowed = !Wow64NoComposition || (skin && skin->SkinVersion > 7.5);
    if (glowSize > 0 && glowAllowed && !drawnCaption_.empty()) {
        auto& kept = glowMasks_[active ? 1 : 0];
        TBitmap* mask = kept.release();
        PaintTextGlow(cache, drawnCaption_, r, flags, 15, glowSize, glowColour, mask);
        kept.reset(mask);
    }
    if (HasBorderWindow()) {
        // The extended-border window shows the cache with its alpha: the
        // text goes in opaque, with the section's contours when enabled.
        const bool sectioned = form_->Enabled() && m->IsValidSkinIndex(colours);
        WriteAlphaText(cache, font, colour, drawnCaption_, sectioned, m, active != 0, sectioned ? colours : -1, flags,
                       r);
    } else if (form_->Enabled() && m->IsValidSkinIndex(colours)) {
        // The section's contours for the look, a pixel around the text.
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(colours)];
        TOpaqueWhereDrawn opaque(cache, TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1});
        DrawTextWithContours(dc, drawnCaption_, r, flags, s.Props[active && s.States > 1 ? 1 : 0]);
    } else {
        TOpaqueWhereDrawn opaque(cache, r);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Rgb(colour));
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextA(dc, drawnCaption_.c_str(), static_cast<int>(drawnCaption_.size()), &rr, flags);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    TRect after = r;
    after.Left = drawnCaption_.empty() ? r.Left : r.Left + size.cx + 4;
    after.Right = limit;
    PaintAddedTitle(cache, dc, after, active);
}

HFONT TsSkinProvider::AddedTitleFont() const
{
    LOGFONTA lf{};
    GetObjectA(addedTitle_->Font()->Handle(), sizeof lf, &lf);
    lf.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectA(&lf);
}

void TsSkinProvider::PaintAddedTitle(TBitmap* cache, HDC dc, const TRect& after, int active)
{
    const String& text = addedTitle_->Text();
    TsSkinManager* m = Manager();
    // Its colours come from the title section, whatever section lies
    // behind the caption.
    TColor normal = m->GetGlobalFontColor(), hot = normal;
    if (const Integer title = TitleSkinIndex(); m->IsValidSkinIndex(title)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(title)];
        normal = s.FontColor;
        hot = s.States > 1 ? s.HotFontColor : s.FontColor;
    }
    TColor colour = addedTitle_->Font()->Color();
    if (colour == clNone || colour == clDefault || colour == clWindowText)
        colour = active ? hot : normal;
    else if (!active)
        colour = MixColors(ColorToRGB(colour), normal, 0.5);
    HFONT font = AddedTitleFont();
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TRect r{after.Left, titleMiddle_ - size.cy / 2, std::min<int>(after.Right, after.Left + size.cx + 2),
            titleMiddle_ - size.cy / 2 + size.cy};
    // Room for no more than an ellipsis: nothing is drawn.
    if (text.empty() || r.Width() <= 4) {
        SelectObject(dc, old);
        DeleteObject(font);
        return;
    }
    addedTitleRect_ = r;
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (HasBorderWindow()) {
        WriteAlphaText(cache, font, colour, text, false, m, false, -1, flags, r);
    } else {
        TOpaqueWhereDrawn opaque(cache, r);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Rgb(colour));
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rr, flags);
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

void TsSkinProvider::PaintMenuLine(TBitmap* cache, int active)
{
    TsSkinManager* m = Manager();
    // Skinned popups or not, the frame copy covers the menu line, so the
    // line and its items are drawn from the skin either way.
    if (!HasMenuBar() || MenuHeight() <= 0 || !drawNonClientArea_ || !MenuHasVisibleItems())
        return;
    const HWND wnd = form_->Handle();
    // The form's border-width band lies between the line and the client.
    const int top = CacheTitleBottom(), bottom = ClientOffsetY() - form_->BorderWidth();
    if (bottom <= top)
        return;
    const Integer line = m->GetSkinIndex(menuLineSkin_.empty() ? String("MENULINE") : menuLineSkin_);
    // Between the frame's sides: they run on unbroken beside the line.
    if (m->IsValidSkinIndex(line)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(line)];
        PaintSectionState(line, s.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(active, std::max(0, static_cast<int>(s.States) - 1)),
                          TRect{ExtFrameWidth(), top, cache->Width() - ExtFrameWidth(), bottom}, TPoint{0, 0}, cache, m, -1, -1);
    }
    // The line behind the items, from the frame's inner left edge: the
    // items are drawn over it by the skinned menus (and again over the real
    // bar while it is open).
    const int f = ExtFrameWidth();
    menuBarBmp_->SetSize(std::max(0, cache->Width() - 2 * f), bottom - top);
    BitBlt(menuBarBmp_->Canvas()->Handle(), 0, 0, menuBarBmp_->Width(), bottom - top, cache->Canvas()->Handle(), f, top,
           SRCCOPY);
    if (MDIChildIconShown())
        PaintMDIChildIcon(cache, top);
    TsSkinableMenus* menus = TsSkinableMenus::Of(m);
    TMainMenu* menu = form_->Menu();
    if (!menus || !menu)
        return;
    // The bar's items: the form's own and, on an MDI main form, its active
    // child's merged in by group. An item the skinned menus have not taken
    // yet (a child's menu made after the skin came) is taken now, before
    // the bar is read: taking it may build the bar anew.
    std::vector<TMenuItem*> items;
    for (TMenuItem* item : menu->BarItems())
        if (item->Visible())
            items.push_back(item);
    for (TMenuItem* item : items)
        if (m->SkinnedPopups() && (!item->OnMeasureItem || !item->OnAdvancedDrawItem)) {
            auto* own = dynamic_cast<TMainMenu*>(item->GetParentMenu());
            if (own == menu && !own->OwnerDraw()) {
                menusReady_ = false;
                InitMenus();
            } else {
                menus->InitMainMenu(own, drawNonClientArea_);
            }
        }
    HMENU bar = GetMenu(wnd);
    const TPoint origin = WindowOrigin();
    // The bar's positions: the system's own picture items (a maximized MDI
    // child's icon and buttons) stand beside the program's items and are
    // skipped; the others are the visible items in order.
    std::size_t next = 0;
    for (int pos = 0, n = GetMenuItemCount(bar); pos < n && next < items.size(); ++pos) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        if (GetMenuItemInfoA(bar, static_cast<UINT>(pos), TRUE, &info) && (info.fType & MFT_BITMAP))
            continue;
        TMenuItem* item = items[next++];
        RECT r{};
        if (!GetMenuItemRect(wnd, bar, static_cast<UINT>(pos), &r))
            continue;
        // The system's own rectangle, in frame-cache coordinates: the
        // extended border's extra width and title lie before the window.
        OffsetRect(&r, -origin.X, -origin.Y);
        TOwnerDrawState state;
        state.Include(odNoAccel);
        state.Include(odReserved1); // drawn into the frame cache, not onto the bar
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
    // Everything but the client area, at the same place (the window lies
    // at the frame-cache origin: past the extended border's extra width).
    RECT client{};
    GetClientRect(form_->Handle(), &client);
    const TPoint origin = FrameCacheOrigin();
    const TPoint offset = ClientOffset();
    const int cx = offset.X - origin.X, cy = offset.Y - origin.Y;
    const int saved = SaveDC(dc);
    if (!IsIconic(form_->Handle()))
        ExcludeClipRect(dc, cx, cy, cx + client.right, cy + client.bottom);
    BitBlt(dc, 0, 0, cache->Width() - origin.X, cache->Height() - origin.Y, cache->Canvas()->Handle(), origin.X,
           origin.Y, SRCCOPY);
    RestoreDC(dc, saved);
    // The frame just covered the form's own skinned bars: they go back on top.
    if (auto* scroll = dynamic_cast<TvxScrollWnd*>(scrollWrapper_); scroll && !scroll->Destroyed && !scroll->InScrollCommand)
        scroll->PaintBars(form_->Handle(), 0, 0, -1, dc);
}

void TsSkinProvider::PaintMDIChildIcon(TBitmap* cache, int top)
{
    // The system's first menu-bar item: the child's icon, else the
    // program's, else the system's application icon.
    TCustomForm* child = ActiveMDIChild(form_);
    const int size = MenuHeight() - 2;
    if (!child || size <= 0)
        return;
    const HWND wnd = child->Handle();
    HICON icon = reinterpret_cast<HICON>(SendMessageA(wnd, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrA(wnd, GCLP_HICONSM));
    if (!icon && AppIconSmall && !AppIconSmall->Empty())
        icon = AppIconSmall->Handle();
    if (!icon)
        icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    const TRect r{ExtFrameWidth() + 1, top + 1, ExtFrameWidth() + 1 + size, top + 1 + size};
    TOpaqueWhereDrawn opaque(cache, r);
    DrawIconEx(cache->Canvas()->Handle(), r.Left, r.Top, icon, size, size, 0, nullptr, DI_NORMAL);
}

void TsSkinProvider::PaintPlainBorderStrips(HDC dc, const TRect& client)
{
    // A single-border form: the parts of the skin's border that reach past
    // the system's dialog frame into the client area come from the cache.
    TsSkinManager* m = Manager();
    TBitmap* cache = Cache();
    if (!m || !cache || !drawNonClientArea_ || form_->BorderStyle() != bsSingle ||
        !m->IsValidImgIndex(skinData_->BorderMaskIndex))
        return;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)];
    const int d = GetSystemMetrics(SM_CXDLGFRAME) - mask.WL;
    if (d <= 0)
        return;
    const TPoint o = ClientOffset();
    const HDC src = cache->Canvas()->Handle();
    const int cw = client.Right, ch = client.Bottom;
    if (mask.WT - d > 0)
        BitBlt(dc, 0, 0, cw, mask.WT - d, src, o.X, o.Y, SRCCOPY);
    if (mask.WL - d > 0)
        BitBlt(dc, 0, 0, mask.WL - d, ch, src, o.X, o.Y, SRCCOPY);
    if (mask.WR - d > 0)
        BitBlt(dc, cw + d - mask.WR, 0, mask.WR - d, ch, src, o.X + cw + d - mask.WR, o.Y, SRCCOPY);
    if (mask.WB - d > 0)
        BitBlt(dc, 0, ch + d - mask.WB, cw, mask.WB - d, src, o.X, o.Y + ch + d - mask.WB, SRCCOPY);
}

bool TsSkinProvider::PaintClientBackground(HDC dc, bool refreshChildren)
{
    RECT client{};
    GetClientRect(form_->Handle(), &client);
    // The MDI client window covers an MDI main form's client area and paints
    // it itself.
    const bool mdiMain = form_->FormStyle() == fsMDIForm;
    if (skinData_->PaintState & psPlain && !skinData_->BackgroundChanged) {
        if (mdiMain)
            return false;
        HBRUSH brush = CreateSolidBrush(Rgb(ClientColor()));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        PaintPlainBorderStrips(dc, TRect{0, 0, client.right, client.bottom});
        PaintPlainGrip(dc, TRect{0, 0, client.right, client.bottom});
        return false;
    }
    if ((skinData_->BackgroundChanged || CacheSizeWrong()) && !skinData_->UrgentPaint) {
        skinData_->BackgroundChanged = true;
        RenderFormFrame();
    }
    bool graphicChildren = false;
    if (Cache() && !mdiMain) {
        // Behind the controls only; the graphic ones are painted over it
        // (they always are, so nothing like FControlsChanged has to ask).
        const TPoint o = ClientOffset();
        CopyCacheExcludingControls(form_, skinData_, TRect{o.X, o.Y, o.X + client.right, o.Y + client.bottom}, 0, 0,
                                   false, dc, TRect{0, 0, client.right, client.bottom});
        PaintGraphicChildren(dc, form_, TPoint{0, 0}, true);
        graphicChildren = true;
        if (!skinData_->NeedsCachePaint())
            PaintPlainGrip(dc, TRect{0, 0, client.right, client.bottom});
    }
    if (refreshChildren) {
        // Every windowed child hears it, frames among them; then the MDI children.
        RefreshChildControls(form_);
        for (int i = 0, n = mdiMain ? MDIChildCount(form_) : 0; i < n; ++i)
            if (TCustomForm* child = MDIChildren(form_, i); child && child->HandleAllocated())
                SendSkinCommand(child->Handle(), SKC_PARENTUPDATED, 0);
    }
    return graphicChildren;
}

void TsSkinProvider::PaintPlainGrip(HDC dc, const TRect& client)
{
    TsSkinManager* m = Manager();
    if (!m || !GripVisible() || !m->IsValidImgIndex(m->WellKnownIndexes.MskGlobalInfoGripImage))
        return;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(m->WellKnownIndexes.MskGlobalInfoGripImage)];
    const int w = MaskFrameWidth(mask), h = MaskStateHeight(mask);
    if (w <= 0 || h <= 0)
        return;
    const TPoint o = ClientOffset(), at = GripPosition();
    const int x = at.X - o.X, y = at.Y - o.Y;
    // Over what the client shows there: its colour and the skin border's
    // parts that reach into it.
    std::unique_ptr<TBitmap> grip{CreateBitmap32(w, h)};
    const HDC g = grip->Canvas()->Handle();
    SetWindowOrgEx(g, x, y, nullptr);
    HBRUSH brush = CreateSolidBrush(Rgb(ClientColor()));
    const RECT whole{x, y, x + w, y + h};
    FillRect(g, &whole, brush);
    DeleteObject(brush);
    PaintPlainBorderStrips(g, client);
    SetWindowOrgEx(g, 0, 0, nullptr);
    DrawMaskGlyph(grip.get(), TPoint{0, 0}, 0, MakeBackdrop(grip.get(), 0, 0), mask, 1);
    BitBlt(dc, x, y, w, h, g, 0, 0, SRCCOPY);
}

// The grip of a client copied from the frame cache is drawn into the cache
// over the client's background as rendered there, so every copy of the
// cache's client part (erasing, painting, printing) shows it at
// GripPosition.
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
    // While a child comes maximized the MDI main form's frame waits for it.
    if (ChildCreatingMaximized || !drawNonClientArea_ || !form_->HandleAllocated())
        return;
    // With desktop composition the system draws no outline to drag.
    if (resizeMode_ == rmBorder && DesktopCompositionOn())
        resizeMode_ = rmStandard;
    // A child covered by a maximized one shows no frame.
    if (BehindMaximizedChild())
        return;
    // A menu given after the form showed is taken in with the next frame.
    InitMenus();
    const HWND wnd = form_->Handle();
    // Minimized, a form with its own taskbar button keeps the region of its
    // restored frame until it comes back.
    const bool keepRegion = IsIconic(wnd) && (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    if (RegionStale && !regionBusy_ && !keepRegion) {
        if (HasBorder() || HasThickFrame() || IsIconic(wnd)) {
            const bool changed = !Cache() || CacheSizeWrong() || skinData_->BackgroundChanged;
            if (changed)
                RenderFormFrame();
            // Also with a border window: its picture is cut by the same
            // outline.
            CollectRegionRects();
            // Applied with a redraw while the form shows: what the new region
            // adds to the window (the old edges of an enlarged form) is
            // painted too.
            if (form_->Showing() && form_->Position() != poDesigned && !IsZoomed(wnd)) {
                ApplyFormRegion(true);
            } else {
                // The redraw of the new region paints the frame (a form
                // animation's picture covers it meanwhile): an unchanged
                // frame is not copied twice. A region kept away (a handler
                // in front, a menu loop) or dropped without a redraw (a
                // docked form) leaves the copy to this paint.
                const bool redrawn = ApplyFormRegion(!FormAnimationRunning);
                if (!changed && (redrawn || (FormAnimationRunning && !RegionStale))) {
                    regionBusy_ = false;
                    return;
                }
            }
        } else {
            SetWindowRgn(wnd, nullptr, FALSE);
            RegionStale = false;
        }
    }
    // A frame painted ends a hold on painting.
    skinData_->SetUpdating(false);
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
