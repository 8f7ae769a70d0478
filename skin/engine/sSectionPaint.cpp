/*
 * Paints the look of a skin section's state into a bitmap: colour, texture and gradient, seen
 * through to a backdrop as far as the transparency says, then corner images and a border mask.
 * LookOf gathers a state's values, PaintLayers draws them, and PaintSectionBackground joins the
 * result with the backdrop. The entry points below add the corners and border, taking their input
 * from a section index, a section name or a control's skin data. PaintSectionOverBackdrop follows
 * a path of its own, with textures and mask chosen by the caller. Sections and masks are read from
 * the skin manager, so indexes are checked before use.
 */
#include "sSectionPaint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sAlphaGraph.h"
#include "sCommonData.h"
#include "sDrawUtils.h"
#include "sGradient.h"
#include "sGraphUtils.h"
#include "sMaskPaint.h"
#include "sSkinManager.h"
#include "sTextures.h"
#include "sUtils.h"

namespace {

// One state's look as the painters use it.
struct TLook {
    // Fills whatever share the image and gradient leave open.
    TColor Colour = 0;
    // 0 is opaque; at 100 only the backdrop shows.
    Integer Transparency = 0;
    Integer ImagePercent = 0;
    Integer GradientPercent = 0;
    // An index into the manager's Patterns when TextureIsPattern is set, otherwise into Masks; -1
    // for no texture.
    Integer Texture = -1;
    bool TextureIsPattern = false;
    // Borrowed from the section, which must keep its steps while the look is in use. May be null.
    const TsGradArray* Steps = nullptr;
};

// Still null when there is no default manager either, so callers test the result.
TsSkinManager* OrDefault(TsSkinManager* m) { return m ? m : DefaultManager; }

// A state beyond the section's last one falls back to the last: with 2 states, 3 becomes 1. With
// no states at all the result is 0.
int LimitState(const TsGeneralData& s, int state) { return std::max(0, std::min(state, s.States - 1)); }

// Right and Bottom are exclusive, so they may equal the bitmap's size. Callers refuse a rectangle
// that does not fit rather than clip it.
bool Inside(const TRect& r, const TBitmap* bmp)
{
    return r.Left >= 0 && r.Top >= 0 && r.Right <= bmp->Width() && r.Bottom <= bmp->Height();
}

void FillColour(TBitmap* bmp, const TRect& r, TColor colour)
{
    if (bmp->PixelFormat() == pf32bit)
        FillRect32(bmp, r, colour, 255);
    else
        FillSolidRect(bmp->Canvas()->Handle(), r, colour);
}

// What lies behind: the backdrop's pixels, or its fill colour.
void CopyBehind(TBitmap* bmp, const TRect& r, const TsBackdrop& b, const TPoint& o)
{
    // The pixel for r.Left, r.Top is read at the backdrop's origin plus o: X 10 and o.X 5 read
    // from column 15. If the backdrop is the target bitmap itself, nothing is copied and the
    // target stays as it is.
    if (b.Ready && b.Bmp && b.Bmp != bmp)
        BitBlt(bmp->Canvas()->Handle(), r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, b.Bmp->Canvas()->Handle(),
               b.X + o.X, b.Y + o.Y, SRCCOPY);
    else if (!b.Ready)
        FillColour(bmp, r, b.FillColor);
}

// The state's layers into l of p; textures from the manager's lists.
void PaintLayers(const TLook& k, TsSkinManager* m, const TsBackdrop& b, TBitmap* p, const TRect& l, bool onePass,
                 bool layered)
{
    const bool maskTexture = !k.TextureIsPattern && m->IsValidImgIndex(k.Texture);
    const bool patternTexture =
        k.TextureIsPattern && k.Texture >= 0 && k.Texture < static_cast<Integer>(m->Patterns.size());
    // Texture and gradient are mixed in one go only if they make up exactly 100 percent, both take
    // part, the texture has draw mode 0 and the first gradient step has mode 0 or 1. An image
    // share of 40 is passed as 102 of 255. All other mixtures take the longer way below.
    if (onePass && k.ImagePercent + k.GradientPercent == 100 && k.GradientPercent > 0 && k.GradientPercent < 100 &&
        maskTexture && m->Masks[static_cast<std::size_t>(k.Texture)].DrawMode == 0 && k.Steps && !k.Steps->empty() &&
        ((*k.Steps)[0].Mode == 0 || (*k.Steps)[0].Mode == 1)) {
        const TsMaskData& t = m->Masks[static_cast<std::size_t>(k.Texture)];
        PaintGradientTextured(p, l, *k.Steps, t.Bmp ? t.Bmp : m->MasterBitmap, t.R, k.ImagePercent * 255 / 100, 255);
        return;
    }
    bool texturePainted = false;
    if (k.ImagePercent > 0) {
        // The part still to be filled with plain colour. Without a usable texture it remains the
        // whole area, so the image share then shows the colour; a masked texture sets it to -1 to
        // prevent the fill from covering it.
        TRect left = l;
        if (patternTexture) {
            FillTexture(p->Canvas(), left, m->Patterns[static_cast<std::size_t>(k.Texture)].Image, TsMaskData(), 0);
            texturePainted = true;
        } else if (maskTexture) {
            const TsMaskData& t = m->Masks[static_cast<std::size_t>(k.Texture)];
            if (t.MaskType != 0) {
                FillMaskedTexture(p, l, b, t.DrawMode, t);
                left = TRect{-1, -1, -1, -1};
            } else {
                // From the entry's own image or the master bitmap, laid out
                // by the entry's fill mode.
                FillTexture(p->Canvas(), left, nullptr, t, t.DrawMode);
            }
            texturePainted = true;
        }
        if (left.Left != -1 && left.Right > left.Left && left.Bottom > left.Top)
            FillColour(p, left, k.Colour);
    }
    if (k.GradientPercent > 0 && k.Steps) {
        // A gradient drawn straight over the texture would hide it, so it is made in a bitmap of
        // its own and blended in. The weight is the texture's share: 60 percent gives 153. It is
        // capped at 255 for shares above 100.
        if (texturePainted) {
            std::unique_ptr<TBitmap> g(CreateBitmap32(l.Right - l.Left, l.Bottom - l.Top));
            PaintGradient(g.get(), TRect{0, 0, g->Width(), g->Height()}, *k.Steps);
            BlendBitmapPart(p, g.get(), static_cast<Byte>(std::min(k.ImagePercent * 255 / 100, 255)),
                            TRect{0, 0, g->Width(), g->Height()}, TPoint{l.Left, l.Top});
        } else {
            PaintGradient(p, l, *k.Steps);
        }
    }
    // What the shares do not cover goes to the colour: an image of 30 and a gradient of 40 leave
    // 30 percent. With no shares at all the colour fills the area. A sum above 100 keeps the
    // layers as painted, except in layered mode, where a plain fill replaces them.
    const Integer s = k.ImagePercent + k.GradientPercent;
    if (s == 0 || (layered && s > 100)) {
        if (!b.Ready && k.Transparency == 100 && layered)
            FillColour(p, l, b.FillColor);
        else
            FillColour(p, l, k.Colour);
    } else if (s < 100) {
        MixRectWithColor(p, l, static_cast<int>(s), k.Colour);
    }
}

// The state's values; the texture chosen as the painters choose it.
TLook LookOf(TsSkinManager* m, Integer index, const String& name, int state, Integer x, Integer hx, TColor custom)
{
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(index)];
    TLook k;
    // 0xFF00FF means that no custom colour was given. Any other value yields an opaque plain fill,
    // since transparency, image and gradient stay at 0.
    if (custom != static_cast<TColor>(0xFF00FF)) {
        k.Colour = custom;
        return k;
    }
    // Every state above 0 shares the hot values.
    const bool hot = state > 0;
    k.Colour = hot ? s.HotColor : s.Color;
    k.Transparency = hot ? s.HotTransparency : s.Transparency;
    // At 100 the shares stay 0, which also skips the texture search below.
    if (k.Transparency != 100) {
        k.ImagePercent = hot ? s.HotImagePercent : s.ImagePercent;
        k.GradientPercent = hot ? s.HotGradientPercent : s.GradientPercent;
    }
    if (k.ImagePercent > 0) {
        const auto plainMask = [&](Integer i) {
            return m->IsValidImgIndex(i) && m->Masks[static_cast<std::size_t>(i)].MaskType == 0;
        };
        // A texture is sought in three steps: the given index (in state 0 the section's own if
        // none was given), then the mask list by name if there is no index, and last the pattern
        // list. An index whose mask type is not 0 is passed over, and the search moves on to the
        // patterns.
        Integer candidate = hot ? hx : (x >= 0 ? x : s.TextureIndex);
        const char* key = hot ? "HOTPATTERN" : "PATTERN";
        if (candidate >= 0 && plainMask(candidate))
            k.Texture = candidate;
        else if (candidate < 0)
            k.Texture = m->GetMaskIndex(index, name, key);
        if (!m->IsValidImgIndex(k.Texture)) {
            k.Texture = m->GetPatternIndex(index, name, key);
            k.TextureIsPattern = k.Texture >= 0;
        }
    }
    if (k.GradientPercent != 0) {
        const TsGradArrayRef& steps = hot ? s.HotGradientSteps : s.GradientSteps;
        k.Steps = steps.get();
    }
    return k;
}

// The bitmap serves as its own backdrop, so the background must already be painted for the corners
// to blend with it.
void DrawCorners(TsSkinManager* m, const TsGeneralData& s, int state, const TRect& r, TBitmap* bmp)
{
    const TsBackdrop self = MakeBackdrop(bmp, 0, 0);
    const auto corner = [&](Integer index, bool right, bool bottom) {
        if (!m->IsValidImgIndex(index))
            return;
        const TsMaskData& mask = m->Masks[static_cast<std::size_t>(index)];
        // Right and bottom corners are placed by their own size: a frame 8 wide in a rectangle
        // ending at 100 starts at 92.
        const int x = right ? r.Right - MaskFrameWidth(mask) : r.Left;
        const int y = bottom ? r.Bottom - MaskStateHeight(mask) : r.Top;
        DrawMaskGlyph(bmp, TPoint{x, y}, state, self, mask, 1);
    };
    corner(s.TopLeftIndex, false, false);
    corner(s.TopRightIndex, true, false);
    corner(s.BottomLeftIndex, false, true);
    corner(s.BottomRightIndex, true, true);
}

// Folds the offset into a copy of the backdrop, for mask painters that take no separate offset.
// The caller's backdrop is unchanged.
TsBackdrop Moved(TsBackdrop b, const TPoint& o)
{
    b.X += o.X;
    b.Y += o.Y;
    return b;
}

} // namespace

// Chooses the cheapest way to the result: straight into the bitmap if nothing shows through, the
// backdrop alone if everything does, and a separate layer blended over the backdrop in between. o
// is the place in the backdrop that belongs to the top left corner of r.
void PaintSectionBackground(Integer index, const String& name, const TsBackdrop& b, int state, const TRect& r,
                            const TPoint& o, TBitmap* bmp, TsSkinManager* manager, Integer x, Integer hx,
                            TColor custom)
{
    TsSkinManager* m = OrDefault(manager);
    if (!m || !bmp || !m->IsValidSkinIndex(index) || r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    state = LimitState(m->Sections[static_cast<std::size_t>(index)], state);
    const TLook k = LookOf(m, index, name, state, x, hx, custom);
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    // Without a backdrop bitmap, a fill colour of 0xFF00FF means there is no colour behind either,
    // so the section is painted as if opaque.
    if ((!b.Ready && b.FillColor == static_cast<TColor>(0xFF00FF)) || k.Transparency == 0) {
        PaintLayers(k, m, b, bmp, r, true, false);
    } else if (k.Transparency >= 100) {
        CopyBehind(bmp, r, b, o);
    } else if (b.Ready || k.ImagePercent + k.GradientPercent > 0) {
        // The layer has its own origin at 0, 0. The backdrop has to be in bmp before the blend,
        // which mixes the layer with the pixels it finds there.
        std::unique_ptr<TBitmap> layer(CreateBitmap32(w, h));
        PaintLayers(k, m, b, layer.get(), TRect{0, 0, w, h}, true, false);
        CopyBehind(bmp, r, b, o);
        // Halves to even, as the rest of the engine rounds: TRANSPARENCY 30
        // and 70 (76.5 and 178.5) weigh 76 and 178.
        BlendBitmapPart(bmp, layer.get(), static_cast<Byte>(std::nearbyint(k.Transparency * 2.55)),
                        TRect{0, 0, w, h}, TPoint{r.Left, r.Top});
    } else {
        // A flat colour over a flat colour needs no layer: the mixture is worked out once and
        // filled in.
        FillColour(bmp, r, MixColors(b.FillColor, k.Colour, k.Transparency / 100.0));
    }
    // LookOf passes over a given or section texture that has a mask type, so a masked one with
    // draw mode 10 is laid here, over the finished background. This happens in state 0 only, and
    // not over a custom colour.
    if (state == 0 && custom == static_cast<TColor>(0xFF00FF)) {
        // X as the texture choice left it: the section's PATTERN index when
        // the caller gave none and the state has an image.
        Integer t = x;
        if (t < 0 && k.ImagePercent > 0)
            t = m->Sections[static_cast<std::size_t>(index)].TextureIndex;
        // With no normal texture, the hot one is tried even though the state is 0.
        if (t == -1)
            t = hx;
        if (m->IsValidImgIndex(t)) {
            const TsMaskData& mask = m->Masks[static_cast<std::size_t>(t)];
            if (mask.MaskType > 0 && mask.DrawMode == 10)
                FillMaskedTexture(bmp, r, Moved(b, o), 10, mask);
        }
    }
}

// Supplies PaintSectionBackground with the control's own section, textures and colour. A null d
// gives a null manager and ends here.
void PaintControlBackground(TsCommonData* d, const TsBackdrop& b, int state, const TRect& r, const TPoint& o,
                            TBitmap* bmp)
{
    TsSkinManager* m = d ? d->GetSkinManager() : nullptr;
    if (!m || !m->IsValidSkinIndex(d->SectionIndex))
        return;
    // Stays at the marker for no custom colour if there is no host control to ask, so the
    // section's own look is used. ColorToRGB resolves system colours into plain values.
    TColor custom = static_cast<TColor>(0xFF00FF);
    if (d->CustomColor())
        custom = d->HostControl ? static_cast<TColor>(ColorToRGB(d->HostControl->Color())) : custom;
    PaintSectionBackground(d->SectionIndex, d->SkinSection(), b, state, r, o, bmp, m, d->TextureIndex,
                           d->HotTextureIndex, custom);
}

// Paints background, corners and border in that order, each step over the last. The border mask is
// the section's own, and the unnamed flag has no effect.
void PaintSectionState(Integer index, const String& name, const TsBackdrop& b, bool, int state, const TRect& r,
                       const TPoint& o, TBitmap* bmp, TsSkinManager* manager, Integer x, Integer hx)
{
    TsSkinManager* m = OrDefault(manager);
    if (!bmp || r.Right <= r.Left || r.Bottom <= r.Top || !m || !m->IsValidSkinIndex(index) || !Inside(r, bmp))
        return;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(index)];
    state = LimitState(s, state);
    PaintSectionBackground(index, name, b, state, r, o, bmp, m, x, hx, static_cast<TColor>(0xFF00FF));
    DrawCorners(m, s, state, r, bmp);
    if (m->IsValidImgIndex(s.BorderMaskIndex))
        PaintMaskRect(bmp, r, false, m, true, state, m->Masks[static_cast<std::size_t>(s.BorderMaskIndex)],
                      Moved(b, o));
}

// The caller's "parented" and "pressed" flags only choose how the border
// mask's corners meet the backdrop: cornersOverBackdrop carries that.
void PaintControlSection(TsCommonData* d, const TsBackdrop& b, int state, const TRect& r, const TPoint& o,
                         TBitmap* bmp, bool cornersOverBackdrop)
{
    TsSkinManager* m = d ? d->GetSkinManager() : nullptr;
    if (!bmp || !m || !m->IsValidSkinIndex(d->SectionIndex) || !Inside(r, bmp))
        return;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(d->SectionIndex)];
    state = LimitState(s, state);
    PaintControlBackground(d, b, state, r, o, bmp);
    DrawCorners(m, s, state, r, bmp);
    // A border mask whose draw mode has bit 2 set is left out in state 0 and appears from state 1
    // on: modes 2 and 3 are affected, mode 1 is not.
    const bool mask = m->IsValidImgIndex(d->BorderMaskIndex) &&
                      !(state == 0 && (m->Masks[static_cast<std::size_t>(d->BorderMaskIndex)].DrawMode & 2));
    if (mask)
        PaintMaskRect(bmp, r, false, m, cornersOverBackdrop, state,
                      m->Masks[static_cast<std::size_t>(d->BorderMaskIndex)], Moved(b, o));
    else if (s.Props[state > 0 ? 1 : 0].Transparency != 0)
        return; // the bitmap holds the parent's look seen through: its hue is not the link's to shift
    // Both adjustments get the whole bitmap, not just r, so pixels outside the rectangle change
    // too. They come last so that the corners and border are shifted with the background.
    if (d->HUEOffset() != 0)
        ShiftBitmapHue(bmp, d->HUEOffset());
    if (d->Saturation() != 0)
        ChangeBitmapSaturation(bmp, d->Saturation());
}

// Finds the backdrop itself by asking the parent. False means the query answered with kind 3 and
// nothing was painted; true is also returned when the arguments leave nothing to paint, so it does
// not prove that bmp was filled.
bool PaintWinControlSection(TsCommonData* d, TControl* parent, int state, const TRect& r, const TPoint& o,
                            TBitmap* bmp, bool cornersOverBackdrop)
{
    TsSkinManager* m = d ? d->GetSkinManager() : nullptr;
    if (!bmp || !m || !m->IsValidSkinIndex(d->SectionIndex) || !Inside(r, bmp))
        return true;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(d->SectionIndex)];
    state = LimitState(s, state);
    TsBackdropQuery q;
    q.DrawRequested = false;
    if (parent) {
        QueryControlBackdrop(q, parent, false);
    } else {
        // Nothing lies behind a control without a parent: its own colour
        // stands in rather than black.
        q.Kind = 1;
        q.Color = d->HostControl ? static_cast<TColor>(ColorToRGB(d->HostControl->Color()))
                                 : static_cast<TColor>(ColorToRGB(clBtnFace));
    }
    // The update flag is cleared before giving up, so the skin data is not left marked as
    // updating.
    if (q.Kind == 3) {
        d->UpdatingNow = false;
        return false;
    }
    TsBackdrop b;
    BackdropFromQuery(q, b);
    PaintControlBackground(d, b, state, r, o, bmp);
    if (m->IsValidImgIndex(d->BorderMaskIndex) &&
        !(state == 0 && (m->Masks[static_cast<std::size_t>(d->BorderMaskIndex)].DrawMode & 2)))
        PaintMaskRect(bmp, r, false, m, cornersOverBackdrop, state,
                      m->Masks[static_cast<std::size_t>(d->BorderMaskIndex)], Moved(b, o));
    // Corners come after the border here, the reverse of PaintControlSection, so they lie on top
    // where the two overlap. Hue and saturation are not applied.
    DrawCorners(m, s, state, r, bmp);
    return true;
}

// The section is built in a bitmap the size of r and copied to the device context in one step. o
// is the backdrop position of r's top left corner, as the temporary bitmap starts at 0, 0. The
// saved state is restored so the caller's context keeps its settings.
void PaintSectionToDC(Integer index, const String& name, const TsBackdrop& b, bool flag, int state, const TRect& r,
                      const TPoint& o, HDC dc, TsSkinManager* manager)
{
    TsSkinManager* m = OrDefault(manager);
    if (!m || !m->IsValidSkinIndex(index) || r.Left < 0 || r.Top < 0 || r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    const int saved = SaveDC(dc);
    std::unique_ptr<TBitmap> tmp(CreateBitmap32(r.Right - r.Left, r.Bottom - r.Top));
    PaintSectionState(index, name, b, flag, state, TRect{0, 0, tmp->Width(), tmp->Height()}, o, tmp.get(), m, -1, -1);
    BitBlt(dc, r.Left, r.Top, tmp->Width(), tmp->Height(), tmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
}

// Returns the index of the section painted, so a caller can tell whether name or fallback was
// found. Without a manager or bitmap the result is -1; if neither name is known, it is the invalid
// index from the second search.
Integer PaintSectionByName(TBitmap* bmp, const String& name, const String& fallback, int state,
                           TsSkinManager* manager, const TRect& source, TColor fillColour, HDC dc)
{
    TsSkinManager* m = OrDefault(manager);
    if (!m || !bmp)
        return -1;
    // Follows the index, because the texture search needs the name of the section really used.
    String found = name;
    Integer index = m->GetSkinIndex(name);
    if (!m->IsValidSkinIndex(index)) {
        index = m->GetSkinIndex(fallback);
        found = fallback;
    }
    if (!m->IsValidSkinIndex(index))
        return index;
    TsBackdrop b;
    b.FillColor = fillColour;
    // The context's pixels are copied into bmp first, and bmp then acts as its own backdrop, so
    // the section blends with them. Only the left and top of source count; the size is that of
    // bmp. The fill colour is set again because MakeBackdrop replaces the whole structure.
    if (dc) {
        BitBlt(bmp->Canvas()->Handle(), 0, 0, bmp->Width(), bmp->Height(), dc, source.Left, source.Top, SRCCOPY);
        b = MakeBackdrop(bmp, 0, 0);
        b.FillColor = fillColour;
    }
    PaintSectionState(index, found, b, true, state, TRect{0, 0, bmp->Width(), bmp->Height()}, TPoint{0, 0}, bmp, m,
                      -1, -1);
    return index;
}

namespace {

// The background of a section state laid over the backdrop: the state's own
// values (no custom colour), the texture given from the mask list, one layer
// mixed in by the transparency; nothing without a default manager.
void PaintSectionLayered(const TsGeneralData& s, Integer x, Integer hx, const TsBackdrop& b, int state, const TRect& r,
                         const TPoint& o, TBitmap* bmp, TsSkinManager* m)
{
    if (!DefaultManager)
        return;
    const bool hot = state > 0;
    TLook k;
    k.Colour = hot ? s.HotColor : s.Color;
    k.Transparency = hot ? s.HotTransparency : s.Transparency;
    k.ImagePercent = hot ? s.HotImagePercent : s.ImagePercent;
    k.GradientPercent = hot ? s.HotGradientPercent : s.GradientPercent;
    // Taken as it is, with no search by name and no pattern list, so -1 simply means no texture.
    k.Texture = hot ? hx : x;
    k.Steps = (hot ? s.HotGradientSteps : s.GradientSteps).get();
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    // Without a ready backdrop the layers go straight into the bitmap, whatever the transparency.
    if (!b.Ready || k.Transparency == 0) {
        PaintLayers(k, m, b, bmp, r, false, true);
    } else if (k.Transparency < 100) {
        std::unique_ptr<TBitmap> layer(CreateBitmap32(w, h));
        PaintLayers(k, m, b, layer.get(), TRect{0, 0, w, h}, false, true);
        CopyBehind(bmp, r, b, o);
        // Rounds down, unlike PaintSectionBackground: a transparency of 5 weighs 12 here and 13
        // there.
        BlendBitmapPart(bmp, layer.get(), static_cast<Byte>(k.Transparency * 255 / 100), TRect{0, 0, w, h},
                        TPoint{r.Left, r.Top});
    } else {
        CopyBehind(bmp, r, b, o);
    }
}

} // namespace

// The border mask is the caller's choice, not the section's, and no corner images are drawn. The
// unnamed name and flag are ignored.
void PaintSectionOverBackdrop(Integer index, Integer maskIndex, Integer x, Integer hx, const String&,
                              const TsBackdrop& b, bool, int state, const TRect& r, const TPoint& o, TBitmap* bmp,
                              TsSkinManager* manager)
{
    TsSkinManager* m = OrDefault(manager);
    if (!m || !bmp || !m->IsValidSkinIndex(index) || !Inside(r, bmp) || r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(index)];
    state = LimitState(s, state);
    PaintSectionLayered(s, x, hx, b, state, r, o, bmp, m);
    if (m->IsValidImgIndex(maskIndex))
        PaintMaskRect(bmp, r, false, m, true, state, m->Masks[static_cast<std::size_t>(maskIndex)], Moved(b, o));
}
