/*
 * Paints button glyphs and tool-button images for a state. DrawButtonGlyph picks the target first,
 * the given canvas or else the skin link's cache, then the source: a non-empty glyph bitmap goes
 * before the image list. Pictures with alpha are copied by their alpha; the rest are drawn over a
 * key colour and copied without it. On a canvas, bitmap glyphs are painted on a work copy of the
 * button's picture that is then put back. DrawToolButtonImage goes its own way: it works out the
 * image's place from the bar's layout and paints straight into the bitmap it is given.
 */
#include "sButtonGlyphs.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sCommonData.h"
#include "sConst.h"
#include "sSkinManager.h"
#include "vxAlphaImageList.h"
#include "vxPNG.h"

// A null list counts as empty, so the callers' test of an index against this count also covers a
// missing list.
int GetImageCount(TCustomImageList* images) { return images ? images->Count() : 0; }

namespace {

// A 32-bit bitmap of w x h filled with the key colour, with an image drawn
// over it at (x, 0) by draw.
std::unique_ptr<TBitmap> ImageOnKey(int w, int h, TColor key, int x, const std::function<void(HDC, int)>& draw)
{
    std::unique_ptr<TBitmap> image(CreateBitmap32(w, h));
    HDC dc = image->Canvas()->Handle();
    HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(key));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    // A negative x brings a later frame to column 0: frame 2 of 16-pixel frames is drawn at -32,
    // and the bitmap's edges cut off its neighbours.
    draw(dc, x);
    // GDI may still hold the drawing in its batch, and the callers read the pixels through
    // ScanLine right away.
    GdiFlush();
    return image;
}

// The colour a class-library list's image is drawn on: its background
// colour, or magenta without one.
TColor KeyOf(const TCustomImageList* list)
{
    const TColor background = list ? list->BkColor() : clNone;
    // A system colour is resolved to plain RGB here, since a brush is made from the key and pixels
    // are compared with it.
    return background == clNone ? TColor(0xFF00FF) : static_cast<TColor>(ColorToRGB(background));
}

// 0 normal (no flags, or disabled only), 2 pressed or checked, else 1.
int ToolStateNumber(TCustomDrawState state)
{
    TCustomDrawState disabledOnly;
    disabledOnly.Include(cdsDisabled);
    // Disabled counts as normal when it stands alone: disabled and checked together fall through
    // to the next line and give 2.
    if (state.Empty() || state == disabledOnly)
        return 0;
    return state.Contains(cdsSelected) || state.Contains(cdsChecked) ? 2 : 1;
}

// Reads each pixel as four bytes, so the bitmap must be 32-bit. One pixel with a non-zero top byte
// is enough; an empty bitmap has no alpha.
bool HasAlpha(TBitmap* bmp)
{
    for (int y = 0; y < bmp->Height(); ++y) {
        const auto* row = static_cast<const Cardinal*>(bmp->ScanLine(y));
        for (int x = 0; x < bmp->Width(); ++x)
            if (row[x] >> 24)
                return true;
    }
    return false;
}

// The colour the glyph is tinted grey with, or clNone.
TColor GreyTint(const TsButtonGlyph& b, bool skinned)
{
    // Grayed counts in the normal state whether the button is enabled or not; dgGrayed counts in
    // every state, but for a disabled button.
    if (!((b.State == 0 && b.Grayed) || (!b.Enabled && b.DisabledGlyphKind.Contains(dgGrayed))))
        return clNone;
    // The caller sets skinned after testing SkinData, so the link is not null here. Without a
    // valid section the button face colour serves.
    if (skinned) {
        TsSkinManager* manager = b.SkinData->GetSkinManager();
        if (manager && manager->IsValidSkinIndex(b.SkinData->SectionIndex))
            return ColorToRGB(manager->Sections[static_cast<std::size_t>(b.SkinData->SectionIndex)].Props[0].Color);
    }
    return ColorToRGB(clBtnFace);
}

// Runs paint on the canvas's picture of the button held in a 32-bit work
// bitmap, then puts the picture back.
void ThroughWorkBitmap(const TsButtonGlyph& b, TCanvas* canvas, const std::function<void(TBitmap*)>& paint)
{
    // The canvas origin must be the button's top left corner, as the picture is taken from (0, 0)
    // and put back there.
    if (b.Width <= 0 || b.Height <= 0)
        return;
    std::unique_ptr<TBitmap> work(CreateBitmap32(b.Width, b.Height));
    HDC dc = canvas->Handle();
    BitBlt(work->Canvas()->Handle(), 0, 0, b.Width, b.Height, dc, 0, 0, SRCCOPY);
    // The copied picture must have reached the bitmap before paint touches its pixels directly.
    GdiFlush();
    paint(work.get());
    BitBlt(dc, 0, 0, b.Width, b.Height, work->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// The glyph bitmap made ready: device-independent, and 24 bits when its 32
// bits carry no alpha, without telling its owner.
void PrepareGlyph(const TsButtonGlyph& b)
{
    TBitmap* glyph = b.Glyph;
    if (glyph->HandleType() != bmDDB && b.Enabled)
        return;
    // Changing the handle type or the format would fire the owner's change notice, so the handler
    // is set aside and put back at the end.
    const TNotifyEvent notice = glyph->OnChange;
    glyph->OnChange = TNotifyEvent();
    glyph->SetHandleType(bmDIB);
    // With zero alpha everywhere the glyph would be invisible when drawn by its alpha. At 24 bits
    // DrawButtonGlyph sends it to DrawGlyphBitmap instead.
    if (glyph->PixelFormat() == pf32bit && !HasAlpha(glyph))
        glyph->SetPixelFormat(pf24bit);
    glyph->OnChange = notice;
}

// Into the cache the frame is copied directly, with the tint handed along. For a canvas the frame
// is first copied into a PNG picture, where see-through and grey are worked into the pixels; the
// tint is not used there.
void DrawAlphaGlyph(const TsButtonGlyph& b, TCanvas* canvas, TBitmap* cache, TColor tint)
{
    TBitmap* glyph = b.Glyph;
    const TRect& r = b.GlyphRect;
    const int gw = r.Width();
    // A state without a frame of its own takes the last one: state 3 with 2 frames gives frame 1.
    // The outer max keeps the frame at 0 when NumGlyphs is 0.
    const int frame = std::max(0, std::min(b.State, b.NumGlyphs - 1));
    // Frames lie side by side, each as wide as GlyphRect: at width 16, frame 1 covers columns 16
    // to 32.
    const TRect src{frame * gw, 0, frame * gw + gw, glyph->Height()};
    const int blend = b.State == 0 ? b.Blend : 0;
    if (!canvas) {
        CopyAlphaBitmap(TRect{r.Left, r.Top, r.Left + gw, r.Top + glyph->Height()}, src, cache, glyph, EmptyBackdrop,
                        false, tint, blend, b.Reflected);
        return;
    }
    if (gw <= 0 || r.Height() <= 0)
        return;
    TPNGGraphic png;
    png.SetPixelFormat(pf32bit);
    png.SetSize(gw, r.Height());
    png.Reflected = b.Reflected;
    for (int y = 0; y < png.Height(); ++y) {
        auto* out = static_cast<Cardinal*>(png.ScanLine(y));
        // GlyphRect may reach beyond the glyph; pixels outside the source become 0, fully
        // see-through.
        for (int x = 0; x < gw; ++x)
            out[x] = y < glyph->Height() && src.Left + x < glyph->Width()
                         ? static_cast<const Cardinal*>(glyph->ScanLine(y))[src.Left + x]
                         : 0;
    }
    int seeThrough = blend;
    // A disabled button is at least half see-through; a Blend of 70 in the normal state stays 70.
    if (!b.Enabled && b.DisabledGlyphKind.Contains(dgBlended))
        seeThrough = std::max(seeThrough, 50);
    if (seeThrough > 0)
        for (int y = 0; y < png.Height(); ++y) {
            auto* row = static_cast<Cardinal*>(png.ScanLine(y));
            // Just the alpha byte is scaled: alpha 200 at 50 percent becomes 100, and the colour
            // bits stay.
            for (int x = 0; x < gw; ++x)
                row[x] = (row[x] & 0x00FFFFFF) | ((row[x] >> 24) * (100 - seeThrough) / 100) << 24;
        }
    if ((!b.Enabled && b.DisabledGlyphKind.Contains(dgGrayed)) || (b.State == 0 && b.Grayed))
        GrayBitmap(&png);
    ThroughWorkBitmap(b, canvas, [&](TBitmap* work) { work->Canvas()->Draw(r.Left, r.Top, &png); });
}

// An image of a list that is not an alpha list, through the key colour it
// was drawn on.
void DrawKeyedImage(const TsButtonGlyph& b, TCanvas* canvas, TBitmap* cache, bool skinned)
{
    // The frame is drawn on the key colour first, then greyed, blended or copied with the key
    // pixels left out.
    const int lw = b.Images->Width(), lh = b.Images->Height();
    const TColor key = KeyOf(b.Images);
    // An image of several frames side by side shows the frame of the
    // state, as an alpha list's does, rather than all of them.
    const int frames = std::max(1, b.NumGlyphs);
    // A list 64 wide with 4 frames gives frames of 16; more frames than pixels give 0, and nothing
    // is drawn.
    const int fw = lw / frames;
    if (fw <= 0 || lh <= 0)
        return;
    // Being down moves one frame on, held to the last: down in state 2 with 3 frames gives min(3,
    // 2) = 2.
    const int frame = std::min((b.Down ? 1 : 0) + b.State, frames - 1);
    const auto image =
        ImageOnKey(fw, lh, key, -frame * fw, [&](HDC dc, int x) { b.Images->Draw(dc, x, 0, b.ImageIndex); });
    // The grey step is told which pixels to spare by the first pixel as it is stored in the
    // bitmap, not by the TColor value.
    const Cardinal topLeft = *static_cast<const Cardinal*>(image->ScanLine(0));
    const TRect& r = b.GlyphRect;
    const TRect whole{0, 0, fw, lh};
    if (!canvas) {
        // A hot skinned button shows its image in full colour and unblended; the next test for
        // blending follows the same rule.
        const bool greyed = b.Enabled ? !(skinned && b.SkinData->IsHot()) && b.Grayed
                                      : b.DisabledGlyphKind.Contains(dgGrayed);
        if (greyed)
            GrayBitmapExceptKey(image.get(), topLeft);
        const bool blended = b.Enabled ? !(skinned && b.SkinData->IsHot()) && b.Blend >= 1
                                       : b.DisabledGlyphKind.Contains(dgBlended);
        if (blended)
            BlendBitmapRect(cache, r.Left, r.Top, image.get(), whole, b.Enabled ? b.Blend / 100.0 : 0.5, KeyPixel);
        else
            CopyOpaqueExceptKey(cache, image.get(), r.Left, r.Top, key);
        return;
    }
    if (!b.Enabled && b.DisabledGlyphKind.Contains(dgGrayed))
        GrayBitmapExceptKey(image.get(), topLeft);
    TransparentBlt(canvas->Handle(), r.Left, r.Top, fw, lh, image->Canvas()->Handle(), 0, 0, fw, lh,
                   RGB(255, 0, 255));
}

} // namespace

void DrawButtonGlyph(TsButtonGlyph& b, TCanvas* canvas)
{
    const bool skinned = b.SkinData && b.SkinData->IsSkinned();
    // From here on a non-null cache means "paint into the cache", as it stays null whenever a
    // canvas is given.
    TBitmap* cache = canvas || !b.SkinData ? nullptr : b.SkinData->CacheBitmap;
    if (!canvas && !cache)
        return;
    const TColor tint = GreyTint(b, skinned);
    if (b.Glyph && !b.Glyph->Empty()) {
        // This must come before the format is tested, since it may turn 32 bits into 24 and so
        // change the branch taken.
        PrepareGlyph(b);
        if (b.Glyph->PixelFormat() == pf32bit) {
            DrawAlphaGlyph(b, canvas, cache, tint);
            return;
        }
        const auto paint = [&](TBitmap* target) {
            DrawGlyphBitmap(b.Glyph, target, b.GlyphRect, std::max(1, b.NumGlyphs), b.Enabled, b.DisabledGlyphKind,
                            b.State, b.Blend, b.Down ? 1 : 0);
        };
        if (cache)
            paint(cache);
        else
            ThroughWorkBitmap(b, canvas, paint);
        return;
    }
    if (b.ImageIndex < 0 || b.ImageIndex >= GetImageCount(b.Images))
        return;
    if (dynamic_cast<TsAlphaImageList*>(b.Images)) {
        // The stronger of the two wins: a disabled button in the normal state with Blend 30 and
        // dgBlended gets 50.
        const int blend = std::max(b.State == 0 ? b.Blend : 0,
                                   !b.Enabled && b.DisabledGlyphKind.Contains(dgBlended) ? 50 : 0);
        const int frame = (b.Down ? 1 : 0) + b.State;
        if (cache)
            DrawImageFrame(b.Images, cache, b.GlyphRect.Left, b.GlyphRect.Top, b.ImageIndex, blend, tint, frame,
                           std::max(1, b.NumGlyphs), b.Reflected);
        else
            DrawImageFrameToDC(b.Images, canvas->Handle(), b.GlyphRect.Left, b.GlyphRect.Top, b.ImageIndex, blend,
                               tint, frame, std::max(1, b.NumGlyphs), b.Reflected);
        return;
    }
    DrawKeyedImage(b, canvas, cache, skinned);
}

void DrawToolButtonImage(TToolBar* bar, TToolButton* button, TCustomDrawState state, TBitmap* bmp)
{
    if (!bar || !button || !bmp)
        return;
    TCustomImageList* images = bar->Images();
    const int index = button->ImageIndex();
    if (index < 0 || index >= GetImageCount(images))
        return;
    const int n = ToolStateNumber(state);
    // The place is worked out from the normal list's size, even when the hot list's image is drawn
    // later.
    const int iw = images->Width(), ih = images->Height();
    int left = 0, top = 0;
    if (bar->List()) { // captions right of the images
        left = 5;
        top = (button->Height() - ih) / 2;
    } else {
        // A button 40 wide with a 16-pixel image gives (40 - 16) / 2 + 1 = 13, or 5 for a
        // drop-down button.
        left = (button->Width() - iw) / 2 + 1;
        if (button->Style() == tbsDropDown)
            left -= 8;
        // Captions below the image take one text line and 3 pixels, so the image is centred in the
        // height that remains.
        const int captionHeight = bar->ShowCaptions() ? bmp->Canvas()->TextHeight("A") + 3 : 0;
        top = (button->Height() - ih - captionHeight) / 2;
    }
    if (n == 2) {
        ++left;
        ++top;
    }
    TCustomImageList* list = images;
    // A bar without a hot list, or with a shorter one, falls back to the normal image, since the
    // count is then too small for the index.
    if (n != 0 && index < GetImageCount(bar->HotImages()))
        list = bar->HotImages();
    if (dynamic_cast<TsAlphaImageList*>(list)) {
        DrawImageFrame(list, bmp, left, top, index, 0, clNone, 0, 1, false);
        return;
    }
    const int lw = list->Width(), lh = list->Height();
    if (lw <= 0 || lh <= 0)
        return;
    // The key is the normal list's background, as the bar fills behind it.
    const TColor key = KeyOf(images);
    const auto image = ImageOnKey(lw, lh, key, 0, [&](HDC dc, int x) { list->Draw(dc, x, 0, index); });
    CopyOpaqueExceptKey(bmp, image.get(), left, top, key);
}
