// The provider's side of the title bar component: which skin section each
// item paints from, and painting the items into the frame cache.
#include <algorithm>
#include <memory>

#include "classlib/controls/ImgList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "sOpaqueDrawn.h"
#include "sSkinProvider.h"
#include "vxItemAnimation.h"
#include "vxTitleBar.h"

namespace {

// Source rectangle src of bmp drawn into dst of the target in nine parts:
// the corners copied leaving key-colour (0xFF00FF) pixels out (the work of
// a CopyNonKeyPixels, done here in the same pixel loop), the sides
// and the centre stretched. Borders larger than half the target shrink to
// fit it, so a target narrower than its borders draws nothing reversed.
void StretchNineParts(TBitmap* target, const TRect& dst, TBitmap* source, const TRect& src, int left, int top,
                      int right, int bottom)
{
    if (dst.Width() <= 0 || dst.Height() <= 0 || src.Width() <= 0 || src.Height() <= 0)
        return;
    left = std::min(left, dst.Width() / 2);
    right = std::min(right, dst.Width() - left);
    top = std::min(top, dst.Height() / 2);
    bottom = std::min(bottom, dst.Height() - top);
    const int xs[4] = {dst.Left, dst.Left + left, dst.Right - right, dst.Right};
    const int ys[4] = {dst.Top, dst.Top + top, dst.Bottom - bottom, dst.Bottom};
    const int sx[4] = {src.Left, src.Left + left, src.Right - right, src.Right};
    const int sy[4] = {src.Top, src.Top + top, src.Bottom - bottom, src.Bottom};
    GdiFlush();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int dw = xs[col + 1] - xs[col], dh = ys[row + 1] - ys[row];
            const int sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
                continue;
            // Nearest source pixel for every target pixel: corners keep
            // their size (sw == dw), sides and centre stretch.
            for (int y = 0; y < dh; ++y) {
                const int ty = ys[row] + y;
                if (ty < 0 || ty >= target->Height())
                    continue;
                auto* out = static_cast<Cardinal*>(target->ScanLine(ty));
                const auto* in = static_cast<const Cardinal*>(source->ScanLine(sy[row] + y * sh / dh));
                for (int x = 0; x < dw; ++x) {
                    const int tx = xs[col] + x;
                    if (tx < 0 || tx >= target->Width())
                        continue;
                    const Cardinal p = in[sx[col] + x * sw / dw];
                    if ((p & 0xFFFFFF) != 0xFF00FF)
                        out[tx] = p | 0xFF000000;
                }
            }
        }
}

// A title-bar item's section in its look. A face the skin shows wholly
// transparent, with no border in that look (none, or one not drawn in the
// normal look), goes over what lies behind through the bitmap's DC; any
// other face keeps its own per-pixel alpha. The pressed look keeps the
// section's pressed border where it has one.
void PaintItemSection(Integer index, const String& name, const TsBackdrop& backdrop, TBitmap* bmp, const TPoint& point,
                      const TRect& r, int look, bool alpha, TsSkinManager* m)
{
    if (index < 0 || !m->IsValidSkinIndex(index))
        return;
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(index)];
    const int state = std::max(0, std::min<int>(look, section.States - 1));
    const int l = std::min(state, 1);
    const Integer border = section.BorderMaskIndex;
    const bool borderShown =
        m->IsValidImgIndex(border) && !(l == 0 && (m->Masks[static_cast<std::size_t>(border)].DrawMode & 2));
    if ((l > 0 ? section.HotTransparency : section.Transparency) == 100 && !borderShown)
        PaintSectionToDC(index, name, backdrop, alpha, l, r, point, bmp->Canvas()->Handle(), m);
    else
        PaintSectionAlpha(index, alpha, state, m, bmp, point, r);
}

TColor SectionFontColour(const TsGeneralData& s, int look) { return look > 0 && s.States > 1 ? s.HotFontColor : s.FontColor; }

} // namespace

void TsSkinProvider::SetTitleBar(TsTitleBar* value)
{
    if (titleBar_ == value)
        return;
    titleBar_ = value;
    if (titleBar_ && Skinned())
        PrepareTitleBarItems();
    skinData_->BackgroundChanged = true;
    if (form_->HandleAllocated() && form_->Visible() && Skinned())
        RedrawProviderFrame();
}

TvxTitleBarItem* TsSkinProvider::ItemByHit(int hit) const
{
    const int index = hit - 2000;
    if (!titleBar_ || index < 0 || index > 255 || index >= titleBar_->Items()->Count())
        return nullptr;
    return titleBar_->Items()->Item(index);
}

void TsSkinProvider::PrepareTitleBarItems()
{
    TsSkinManager* m = Manager();
    if (!titleBar_ || !m)
        return;
    for (int i = 0; i < titleBar_->Items()->Count(); ++i) {
        TvxTitleBarItem* item = titleBar_->Items()->Item(i);
        if (!item->SkinInfo)
            item->SkinInfo = new TvxItemSkinData;
        TvxItemSkinData& info = *item->SkinInfo;
        info = TvxItemSkinData{};
        Integer index = item->SkinSection().empty() ? -1 : m->GetSkinIndex(item->SkinSection());
        String name = item->SkinSection();
        auto tryName = [&](const char* section) {
            if (!m->IsValidSkinIndex(index)) {
                index = m->GetSkinIndex(section);
                name = section;
            }
        };
        switch (item->Style()) {
        case bsButton: tryName("TB_BTN"); tryName("TOOLBUTTON"); break;
        case bsMenu: tryName("TB_MENUBTN"); break;
        case bsTab: tryName("TB_TAB"); tryName("TABTOP"); break;
        default: break;
        }
        if (m->IsValidSkinIndex(index)) {
            info.SectionIndex = index;
            info.SectionName = name;
            info.BorderMaskIndex = m->GetMaskIndex(index, name, "BORDERSMASK");
        }
        item->OnPaintItem = TvxPaintItemEvent(this, &TsSkinProvider::PaintTitleBarItem);
        item->FontData()->NotifyWindow = form_->HandleAllocated() ? form_->Handle() : nullptr;
        if (item->AutoSize())
            item->MeasureContent();
    }
}

void TsSkinProvider::PaintTitleBarItems(TBitmap* cache)
{
    if (!titleBar_)
        return;
    // The last first, the pressed tabs after the rest: a selected tab lies
    // over its neighbours.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = titleBar_->Items()->Count() - 1; i >= 0; --i) {
            TvxTitleBarItem* item = titleBar_->Items()->Item(i);
            const bool pressedTab = item->Style() == bsTab && item->Down();
            if (pressedTab != (pass == 1) || !item->Visible())
                continue;
            if (item->ItemRect.Left > 0 && item->ItemRect.Right < cache->Width() && item->ItemRect.Width() > 0 &&
                item->ItemRect.Height() > 0)
                PaintTitleBarItem(item, item->ItemRect, cache);
        }
}

void TsSkinProvider::PaintTitleBarItem(TvxTitleBarItem* item, const TRect& rect, TBitmap* target)
{
    TsSkinManager* m = Manager();
    if (!item->SkinInfo || !m || !titleBar_)
        return;
    Integer index = item->SkinInfo->SectionIndex;
    const bool valid = m->IsValidSkinIndex(index);
    // A disabled item is drawn on a copy, laid half over the frame at the end.
    std::unique_ptr<TBitmap> copy;
    TBitmap* w = target;
    if (!item->Enabled()) {
        copy.reset(CreateBitmap32(target->Width(), target->Height()));
        BitBlt(copy->Canvas()->Handle(), 0, 0, target->Width(), target->Height(), target->Canvas()->Handle(), 0, 0,
               SRCCOPY);
        w = copy.get();
    }
    if (item->AutoSize() && item->ContentExtent().X == 0 && item->ContentExtent().Y == 0)
        item->MeasureContent();
    TvxFontData* fd = item->FontData();
    fd->PrepareActualFont();
    // While the item's fade shows its look on a window over the frame, the
    // frame holds the normal look under it; the fade paints the look itself.
    const bool fading = item->Animation() && item->Animation()->LookForm && target == Cache() && !item->Down() &&
                        !item->MenuShown();
    const int look = item->PaintLook >= 0 ? item->PaintLook : fading ? 0 : item->CurrentLook();
    int s = valid ? std::min(look, std::min<int>(m->Sections[static_cast<std::size_t>(index)].States - 1, 1)) : 0;
    s = std::max(0, s);
    TColor colour = fd->Font()->Color();
    int glowSize = fd->UseSysGlowing() ? 0 : fd->GlowSize();
    TColor glowColour = fd->GlowColor();
    auto fromSection = [&](Integer i, int state) {
        const TsGeneralData& section = m->Sections[static_cast<std::size_t>(i)];
        if (fd->UseSysColor())
            colour = SectionFontColour(section, state);
        if (fd->UseSysGlowing()) {
            glowSize = state > 0 ? section.HotGlowSize : section.GlowSize;
            glowColour = state > 0 ? section.HotGlowColor : section.GlowColor;
        }
    };
    if (valid)
        fromSection(index, s);
    // The section whose text contours the caption takes.
    Integer textSection = valid ? index : -1;
    TRect r = rect;
    const TRect& area = titleBar_->ItemsArea;
    // The section's state of the look; pressed keeps its own look where the
    // section has one.
    auto paintSection = [&](const TRect& where, int state) {
        const TsGeneralData& section = m->Sections[static_cast<std::size_t>(index)];
        PaintItemSection(index, section.SectionName, MakeBackdrop(target, 0, 0), w, TPoint{0, 0}, where, state, false, m);
    };
    switch (item->Style()) {
    case bsButton:
    case bsInfo:
        if (valid)
            paintSection(r, look);
        if (item->SkinSection().empty() && look == 0) {
            // Over the bare title the item takes the title's colours.
            const int active = activeLook_ ? 1 : 0;
            const Integer title = TitleSkinIndex();
            if (m->IsValidSkinIndex(title))
                fromSection(title, std::min(active, 1));
            textSection = title;
            s = active;
        }
        break;
    case bsMenu:
        if (valid) {
            paintSection(r, look);
        } else {
            r.Bottom = std::min(r.Bottom, r.Top + area.Height() - 2);
            TBitmap* image = titleBar_->MenuButtonImage();
            const int frame = image->Width() / 3;
            if (frame > 0) {
                const int f = std::min(look, 2);
                StretchNineParts(w, r, image, TRect{f * frame, 0, (f + 1) * frame, image->Height()}, 8, 2, 8, 4);
            }
            if (fd->UseSysColor())
                colour = static_cast<TColor>(0xFFFFFF);
            if (fd->UseSysGlowing()) {
                glowSize = 2;
                glowColour = static_cast<TColor>(0xE5A8D);
            }
        }
        break;
    case bsTab: {
        s = std::min(look, 1);
        r.Top = std::max(r.Top, r.Bottom - (area.Height() - 2));
        if (valid) {
            TRect tab = r;
            if (!item->Down())
                tab.Top += 2; // a tab not selected sits one pixel lower and shorter
            paintSection(tab, look);
            // Its glow is the section's of this look, one state or two.
            if (fd->UseSysGlowing()) {
                const TsGeneralData& section = m->Sections[static_cast<std::size_t>(index)];
                glowSize = s > 0 ? section.HotGlowSize : section.GlowSize;
                glowColour = s > 0 ? section.HotGlowColor : section.GlowColor;
            }
        }
        const int content = item->ContentExtent().X;
        r.Left += (r.Width() - content - 1) / 2;
        r.Right = r.Left + content;
        break;
    }
    case bsSpacing:
        s = activeLook_ ? 1 : 0;
        break;
    }
    if (item->Style() == bsSpacing) {
        copy.reset();
        return;
    }
    // The content: picture, caption, drop-down mark, kept inside the item
    // (an item narrower than its content would draw over its neighbours).
    int x = (item->Style() == bsMenu ? 4 : 0) + titleBar_->ItemsMargin() + r.Left;
    HDC dc = w->Canvas()->Handle();
    const int savedDC = SaveDC(dc);
    IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    TCustomImageList* images = titleBar_->Images();
    Integer image = !item->Enabled() ? item->DisabledImageIndex()
                    : look == 1      ? item->HotImageIndex()
                    : look == 2      ? item->PressedImageIndex()
                                     : item->ImageIndex();
    if (image < 0)
        image = item->ImageIndex();
    const bool hasCaption = !item->Caption().empty();
    if (images && image >= 0 && image < images->Count()) {
        const int y = r.Top + (item->Height() - images->Height()) / 2;
        {
            TOpaqueWhereDrawn opaque(w, TRect{x, y, x + images->Width(), y + images->Height()});
            images->Draw(dc, x, y, image, true);
        }
        x += images->Width() + (hasCaption ? item->Spacing() : 0);
    } else if (TBitmap* glyph = item->Glyph(); !glyph->Empty()) {
        const int gw = glyph->Width() / std::max<Integer>(1, item->NumGlyphs()), gh = glyph->Height();
        const int y = r.Top + (item->Height() - gh) / 2;
        if (glyph->PixelFormat() == pf32bit) {
            const int visible = std::min(gw, static_cast<int>(rect.Right) - x);
            if (visible > 0)
                BlendByAlpha(TRect{x, y, x + visible, y + gh}, TRect{0, 0, visible, gh}, w, glyph, EmptyBackdrop,
                             false);
        } else {
            TOpaqueWhereDrawn opaque(w, TRect{x, y, x + gw, y + gh});
            TransparentBlt(dc, x, y, gw, gh, glyph->Canvas()->Handle(), 0, 0, gw, gh,
                           GetPixel(glyph->Canvas()->Handle(), 0, 0));
        }
        x += gw + (hasCaption ? item->Spacing() : 0);
    }
    HFONT font = fd->ActualFont()->Handle();
    auto writeText = [&](const String& text, HFONT f, TRect tr) {
        if (tr.Right <= tr.Left)
            return;
        // DT_NOPREFIX: the item is as wide as its whole caption, "&" included.
        const UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
        if (glowSize > 0)
            PaintTextGlow(w, text, tr, flags, 15, glowSize, glowColour, fd->GlowCache());
        // Written by pixels, past the DC's clip: kept inside the item here.
        tr.Right = std::min(tr.Right, rect.Right);
        tr.Bottom = std::min(tr.Bottom, rect.Bottom);
        // The section's contours of the look, under the text in the item's
        // own colour (the font data may give one of its own, which the
        // section's text colour would replace); none on a disabled form,
        // whose caption has none either.
        if (form_->Enabled() && m->IsValidSkinIndex(textSection)) {
            const TsGeneralData& section = m->Sections[static_cast<std::size_t>(textSection)];
            const TsGenState& props = section.Props[s > 0 && section.States > 0 ? 1 : 0];
            const struct {
                TColor colour;
                int dx, dy;
            } contours[4] = {{props.ContourLeft, -1, 0},
                             {props.ContourTop, 0, -1},
                             {props.ContourRight, 1, 0},
                             {props.ContourBottom, 0, 1}};
            for (const auto& c : contours)
                if (c.colour != -1)
                    WriteAlphaText(w, f, c.colour, text, false, m, false, -1, flags,
                                   TRect{tr.Left + c.dx, tr.Top + c.dy, tr.Right + c.dx, tr.Bottom + c.dy});
        }
        WriteAlphaText(w, f, colour, text, false, m, false, -1, flags, tr);
    };
    SIZE text{};
    if (hasCaption) {
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32A(dc, item->Caption().c_str(), static_cast<int>(item->Caption().size()), &text);
        SelectObject(dc, old);
        const int top = r.Top + (item->Height() - text.cy) / 2;
        writeText(item->Caption(), font, TRect{x, top, r.Right, top + text.cy});
    }
    if (item->DropdownMenu() && (item->Style() == bsButton || item->Style() == bsMenu)) {
        HFONT marlett = CreateDropDownMarkFont(font);
        const int left = x + text.cx + (item->Style() == bsMenu ? 3 : 0) + 1;
        const int top = r.Top + (item->Height() - text.cy) / 2;
        writeText("u", marlett, TRect{left, top, r.Right, top + std::max<int>(text.cy, 12)});
        DeleteObject(marlett);
    }
    RestoreDC(dc, savedDC);
    if (copy) {
        const TRect part{std::max(0, rect.Left), std::max(0, rect.Top), std::min(target->Width(), rect.Right),
                         std::min(target->Height(), rect.Bottom)};
        if (part.Width() > 0 && part.Height() > 0)
            BlendBitmapPart(target, copy.get(), 128, part, TPoint{part.Left, part.Top});
    }
}
