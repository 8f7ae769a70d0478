/*
 * Draws and measures text through GDI, and gives skinned text the colours, contour copies and glow
 * of its skin section. The narrow and wide entry points that share a feature lead into one
 * template, and the drawing ends in one of the two Draw overloads. Section text looks its colours
 * up by section index and state; control text first settles which section applies, then shifts the
 * colours by the control's hue and saturation. The glow is drawn and blurred as a grey mask off
 * screen, then blended straight into the pixels of a 32-bit bitmap, so it has to come before the
 * text it surrounds.
 */
#include "sTextDraw.h"

#include <memory>
#include <vector>

#include "classlib/controls/Controls.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "sCommonData.h"
#include "sGraphUtils.h"
#include "sSkinManager.h"

namespace {

// DrawTextA works on a copy of the rectangle: even a format with DT_CALCRECT, which makes it write
// the measured size back, leaves the caller's rectangle as it was.
void Draw(HDC dc, const String& text, const TRect& r, Cardinal format)
{
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
}

// The wide twin, chosen by overload so that the templates below serve both string types; the
// length counts wide characters, not bytes.
void Draw(HDC dc, const WideString& text, const TRect& r, Cardinal format)
{
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
}

TRect Shifted(const TRect& r, int dx, int dy) { return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

// The contour copies, then the text, in the state's colours; colour
// applied through adjust (hue and saturation of a control).
template <class Text, class Adjust>
void DrawWithContours(HDC dc, const Text& text, const TRect& r, Cardinal format, const TsGenState& look,
                      Adjust adjust)
{
    // The three arrays run in step: left, top, right, bottom. Entry 0 is thus the left contour,
    // drawn one pixel to the left (-1, 0).
    const TColor contours[4] = {look.ContourLeft, look.ContourTop, look.ContourRight, look.ContourBottom};
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        // -1 marks a side without a contour; it must be skipped before adjust, which would treat
        // it as a colour.
        if (contours[i] == -1)
            continue;
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(adjust(contours[i]))));
        Draw(dc, text, Shifted(r, dx[i], dy[i]), format);
    }
    // The face comes last so that it covers the contour copies where they overlap it.
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(adjust(look.FontColor))));
    Draw(dc, text, r, format);
}

// A text in a section's colours: its contours and face for the state, or
// the disabled mix of font and section colours.
template <class Text>
void WriteSectionTextOf(TCanvas* canvas, const Text& text, bool enabled, TRect& rect, Cardinal format, Integer index,
                        int state, TsSkinManager* manager)
{
    TsSkinManager* m = manager ? manager : DefaultManager;
    HDC dc = canvas->Handle();
    // The canvas's font is the one written with, whatever the DC held; the
    // DC gets its own back afterwards.
    struct FontInDC {
        // The destructor selects the old font back on each way out, including the early return for
        // an invalid section.
        HDC dc;
        HGDIOBJ old;
        ~FontInDC() { SelectObject(dc, old); }
    } font{dc, SelectObject(dc, canvas->Font()->Handle())};
    SetBkMode(dc, TRANSPARENT);
    // Without a manager or a valid section there are no skin colours: the text is drawn in
    // whatever text colour the DC holds, enabled or not.
    if (!m || !m->IsValidSkinIndex(index)) {
        Draw(dc, text, rect, format);
        return;
    }
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(index)];
    if (enabled) {
        // Only two looks are used here: state 0 or below takes Props[0], and 1, 2 or more all take
        // Props[1].
        DrawWithContours(dc, text, rect, format, s.Props[state > 0 ? 1 : 0], [](TColor c) { return c; });
    } else {
        canvas->Font()->SetColor(MixColors(s.FontColor, s.Color, 0.4));
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(MixColors(s.FontColor, s.Color, 0.4))));
        Draw(dc, text, rect, format);
    }
}

} // namespace

void DrawTextWithContours(HDC dc, const String& text, const TRect& rect, Cardinal format, const TsGenState& look)
{
    // The copies overlap, so with an opaque background each would wipe out part of the one before.
    // The mode and the last text colour stay set in the DC afterwards.
    SetBkMode(dc, TRANSPARENT);
    DrawWithContours(dc, text, rect, format, look, [](TColor c) { return c; });
}

void DrawStringOnDC(HDC dc, const String& text, TRect& rect, Cardinal format) { Draw(dc, text, rect, format); }

int TextWidthOn(TCanvas* canvas, const String& text) { return canvas->TextExtent(text).cx; }
int TextHeightOn(TCanvas* canvas, const String& text) { return canvas->TextExtent(text).cy; }
void TextSizeOn(TCanvas* canvas, const String& text, TSize& size) { size = canvas->TextExtent(text); }
void TextRectOn(TCanvas* canvas, const TRect& rect, int x, int y, const String& text)
{
    canvas->TextRect(rect, x, y, text);
}

// Measures with the font the DC holds at the time; the caller selects it beforehand.
void TextSizeOnDC(HDC dc, const String& text, TSize& size)
{
    SIZE s{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    size.cx = s.cx;
    size.cy = s.cy;
}

void TextSizeForFont(HFONT font, const String& text, TSize& size)
{
    // Zeroed first, so the caller gets 0 by 0 when no DC is to be had or the measuring fails.
    size.cx = size.cy = 0;
    HDC dc = GetDC(nullptr);
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    if (GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s)) {
        size.cx = s.cx;
        size.cy = s.cy;
    }
    // The font must leave the DC before the DC is released, as the caller still owns it and may
    // delete it.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

void CutTextToWidth(TCanvas* canvas, const String& text, int width, String& result)
{
    // A width of zero or less gives an empty result; a text that fits is returned whole, without
    // dots.
    result = width > 0 ? text : String();
    if (result.empty() || canvas->TextExtent(result).cx <= width)
        return;
    // Drops one character at a time from the end until the rest fits together with the dots. With
    // letters 6 wide, dots 3 wide and a width of 30, "Caption" (42) shrinks past "Capt..." (33) to
    // "Cap..." (27). When not even one character fits with the dots, the result is empty rather
    // than dots alone.
    do {
        if (canvas->TextExtent(result + "...").cx <= width)
            break;
        result.pop_back();
    } while (!result.empty());
    if (!result.empty())
        result += "...";
}

void WriteSectionText(TCanvas* canvas, const String& text, bool enabled, TRect& rect, Cardinal format,
                      Integer sectionIndex, int state, TsSkinManager* manager)
{
    DrawSectionText(canvas, text, enabled, rect, format, sectionIndex, state, manager);
}

void WriteSectionText(TCanvas* canvas, const WideString& text, bool enabled, TRect& rect, Cardinal format,
                      Integer sectionIndex, int state, TsSkinManager* manager)
{
    WriteSectionTextOf(canvas, text, enabled, rect, format, sectionIndex, state, manager);
}

void DrawSectionText(TCanvas* canvas, const String& text, bool enabled, TRect& rect, Cardinal format,
                     Integer index, int state, TsSkinManager* manager)
{
    WriteSectionTextOf(canvas, text, enabled, rect, format, index, state, manager);
}

void WriteControlText(TCanvas* canvas, const String& text, bool enabled, TRect& rect, Cardinal format,
                      TsCommonData* d, bool hot)
{
    const int state = hot ? 1 : 0;
    TsSkinManager* m = d ? d->GetSkinManager() : nullptr;
    // The test for >= 0 keeps a control without a section from matching a well-known index that is
    // itself negative. The underline has to be set before the font is selected into the DC below,
    // or the text would be drawn without it.
    if (hot && m && d->SectionIndex >= 0 && d->SectionIndex == m->WellKnownIndexes.SecWebButton) {
        TFontStyles style = canvas->Font()->Style();
        style.Include(fsUnderline);
        canvas->Font()->SetStyle(style);
    }
    HDC dc = canvas->Handle();
    // Font, colours, background mode and the clip set below are all undone by the destructor,
    // whichever return is taken.
    const int saved = SaveDC(dc);
    struct Restore {
        HDC dc;
        int saved;
        ~Restore() { RestoreDC(dc, saved); }
    } restore{dc, saved};
    // The canvas's font is the one written with, whatever the DC held.
    SelectObject(dc, canvas->Font()->Handle());
    IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    SetBkMode(dc, TRANSPARENT);
    if (d && d->IsSkinned() && !d->CustomFont()) {
        Integer index = d->SectionIndex;
        TControl* owner = d->HostControl;
        const TsGeneralData& own = m->Sections[static_cast<std::size_t>(index)];
        // Text that uses its parent's font on a partly transparent section takes its colours from
        // the section GetFontSourceIndex returns, not from its own. This holds for graphic
        // controls and the three listed kinds, and only if the control has a parent.
        if (owner && owner->Parent() &&
            (d->ControlKind == 32 || d->ControlKind == 33 || d->ControlKind == 74 ||
             dynamic_cast<TGraphicControl*>(owner)) &&
            owner->ParentFont() && own.Props[state].Transparency > 0)
            index = GetFontSourceIndex(owner, index, m, state);
        // The index may have been replaced just above, so it is checked again before it is used on
        // Sections.
        if (!m->IsValidSkinIndex(index)) {
            Draw(dc, text, rect, format);
            return;
        }
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(index)];
        const TsGenState& look = s.Props[state > 0 ? 1 : 0];
        // Hue is shifted first, then saturation changed; glow, disabled, contour and face colours
        // all pass through here.
        const auto adjust = [d](TColor c) {
            return ChangeColorSaturation(ShiftColorHue(d->HUEOffset(), c), d->Saturation());
        };
        // The glow goes into the cache bitmap before any text is drawn, so text drawn there
        // afterwards lies on top. The 15 sets all four shift bits (1 + 2 + 4 + 8). The mask starts
        // as null, so it is built anew for this call and deleted here.
        if (d->CacheBitmap && look.GlowSize > 0) {
            TBitmap* mask = nullptr;
            PaintTextGlow(d->CacheBitmap, text, rect, format, 15, look.GlowSize, adjust(look.GlowColor), mask);
            delete mask;
        }
        if (!enabled) {
            const TColor c = adjust(MixColors(s.FontColor, m->GetGlobalColor(), 0.4));
            canvas->Font()->SetColor(c);
            // The change made the canvas put the DC's own font back.
            SelectObject(dc, canvas->Font()->Handle());
            SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(c)));
            Draw(dc, text, rect, format);
            return;
        }
        // The contour copies, a pixel off the rectangle, unclipped as the
        // face is; the DC's clip to the rectangle bounds them all.
        DrawWithContours(dc, text, rect, format | DT_NOCLIP, look, adjust);
        return;
    }
    if (enabled) {
        Draw(dc, text, rect, format);
        return;
    }
    // The embossed look of disabled system text.
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
    // The highlight copy lies one pixel right and down, and the shadow copy drawn over it leaves
    // only a light edge showing.
    Draw(dc, text, Shifted(rect, 1, 1), format);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
    Draw(dc, text, rect, format);
}

namespace {

// Only a 32-bit bitmap is accepted, since the blend steps four bytes a pixel. The mask belongs to
// the caller, who may pass it in again to save the drawing and blurring, and deletes it in the
// end.
template <class TText>
void PaintGlowOf(TBitmap* bmp, const TText& text, const TRect& rect, Cardinal format, int shiftFlags, int glowSize,
                 TColor glowColour, TBitmap*& mask)
{
    if (!bmp || glowSize <= 0 || bmp->PixelFormat() != pf32bit)
        return;
    const TRect q1 = Shifted(rect, 1, 1);
    // Room on each side for the blur to spread. A rectangle of 100 by 20 with a glow size of 3
    // gets a margin of 7 and a mask of 114 by 34.
    const int margin = glowSize + 4;
    const int w = q1.Right - q1.Left + 2 * margin, h = q1.Bottom - q1.Top + 2 * margin;
    if (w <= 0 || h <= 0)
        return;
    // An existing mask is reused on its size alone; text, font and glow size are not compared, so
    // a caller who changes one of them must pass a null mask to have it redrawn.
    if (!mask || mask->Width() != w || mask->Height() != h) {
        if (!mask)
            mask = new TBitmap;
        mask->SetPixelFormat(pf8bit);
        // A grey colour table, so the bytes read as grey levels. Given as
        // a table, not a palette: the bitmap copies a palette's entries
        // and keeps no handle, so a palette made here would never be freed.
        std::vector<Cardinal> greys(256);
        for (Cardinal i = 0; i < 256; ++i)
            greys[i] = i * 0x010101;
        mask->SetSize(w, h);
        mask->SetColorTable(greys);
        // White, 255, means no glow; the black text drawn next marks where the glow is full.
        for (int y = 0; y < h; ++y)
            std::memset(mask->ScanLine(y), 255, static_cast<std::size_t>(w));
        TCanvas* c = mask->Canvas();
        c->Font()->Assign(bmp->Canvas()->Font());
        c->Font()->SetColor(clBlack);
        c->Brush()->SetStyle(bsClear);
        HDC dc = c->Handle();
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        const TRect inner{margin, margin, margin + q1.Right - q1.Left, margin + q1.Bottom - q1.Top};
        const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
        // Bits 0 to 3 of shiftFlags add a copy shifted left, up, right and down, which thickens
        // the shape before it is blurred.
        for (int i = 0; i < 4; ++i)
            if (shiftFlags & (1 << i))
                Draw(dc, text, Shifted(inner, dx[i], dy[i]), format);
        Draw(dc, text, inner, format);
        // GDI may still hold the drawing in its batch; it must be carried out before the mask's
        // bytes are accessed directly.
        GdiFlush();
        BlurGlowMask(mask, glowSize);
    }
    const Cardinal colour = static_cast<Cardinal>(ColorToRGB(glowColour));
    // A COLORREF has red in its lowest byte, while the bitmap's pixels are stored blue, green,
    // red, alpha.
    const int cr = colour & 0xFF, cg = (colour >> 8) & 0xFF, cb = (colour >> 16) & 0xFF;
    for (int j = 0; j < h; ++j) {
        // Mask row 0 lies margin pixels above the shifted rectangle; rows and columns that fall
        // outside the bitmap are skipped.
        const int y = q1.Top + j - margin;
        if (y < 0 || y >= bmp->Height())
            continue;
        const Byte* m = static_cast<const Byte*>(mask->ScanLine(j));
        auto* row = static_cast<Byte*>(bmp->ScanLine(y));
        for (int i = 0; i < w; ++i) {
            const int v = m[i];
            const int x = q1.Left + i - margin;
            if (v == 255 || x < 0 || x >= bmp->Width())
                continue;
            Byte* p = row + 4 * x;
            // The mask value weighs the old pixel against the glow: 0 gives the pure glow colour,
            // 255 would keep the pixel. With a glow blue of 200, an old blue of 100 and v = 51 the
            // result is 200 + 51 * -100 / 255 = 180.
            p[0] = static_cast<Byte>(cb + v * (p[0] - cb) / 255);
            p[1] = static_cast<Byte>(cg + v * (p[1] - cg) / 255);
            p[2] = static_cast<Byte>(cr + v * (p[2] - cr) / 255);
            // Alpha only rises, towards 255 as the glow gets stronger: from 0 with v = 51 it
            // becomes 204.
            p[3] = static_cast<Byte>(p[3] + (255 - v) * (255 - p[3]) / 255);
        }
    }
}

} // namespace

void PaintTextGlow(TBitmap* bmp, const String& text, const TRect& rect, Cardinal format, int shiftFlags,
                   int glowSize, TColor glowColour, TBitmap*& mask)
{
    PaintGlowOf(bmp, text, rect, format, shiftFlags, glowSize, glowColour, mask);
}

void PaintTextGlow(TBitmap* bmp, const WideString& text, const TRect& rect, Cardinal format, int shiftFlags,
                   int glowSize, TColor glowColour, TBitmap*& mask)
{
    PaintGlowOf(bmp, text, rect, format, shiftFlags, glowSize, glowColour, mask);
}
