/*
 * Draws a check box from the active skin into a cache bitmap and copies that to the window;
 * without a skin the platform's own box does the work. WndProc() is the hub: skin commands come
 * first, then focus and hot changes, then painting and input once the control is ready for paint.
 * PaintSkinned() leads through PaintToDC() to RebuildCache(), which layers section, caption, glyph
 * and disabled look in that order. pressed_ and skinData_ (hot, focus, stale cache, waiting for
 * the parent) are the state that the input and paint sides share. GlyphRect() serves both the
 * automatic size and the caption layout, so a change to it moves both.
 */
#include "sCheckBox.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Themes.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/vxAlphaImageList.h"

namespace {
constexpr Integer CheckBoxKind = 32;
} // namespace

// Treats a bitmap whose width is a multiple of its height as a strip of square frames and gives
// the width of one. Other shapes count as a single frame of full width.
int GlyphFrameWidth(int width, int height)
{
    // No width is one frame of none (and no frame count to divide by).
    if (width <= 0 || height <= 0 || width % height != 0)
        return width;
    // The quotient is the frame count, at least 1 here: 48 by 16 gives 48 / 3 = 16. A 40 by 16
    // bitmap has already returned as 40, and an 8 by 16 one as 8.
    return width / (width / height);
}

TsCheckBox::TsCheckBox(TComponent* owner)
    : TCheckBox(owner), skinData_(new TsCommonData(this, false)), glyphChecked_(new TBitmap()),
      glyphUnChecked_(new TBitmap())
{
    skinData_->ControlKind = CheckBoxKind;
    // Comes last because the skinned size rule reads the glyph bitmaps through skinData_ and
    // GlyphRect(), so they must exist by now.
    AdjustSize();
}

// The fade has to stop first, as StopFade() still works with skinData_. The image list is not
// deleted: it is only referenced, and Notification() drops it when it goes.
TsCheckBox::~TsCheckBox()
{
    StopFade(fadeTimer_, skinData_);
    delete skinData_;
    delete glyphChecked_;
    delete glyphUnChecked_;
}

// A box made in code is not streamed and gets no Loaded() call, so the skin data is told here that
// the control is complete.
void TsCheckBox::AfterConstruction()
{
    TCheckBox::AfterConstruction();
    skinData_->Loaded();
}

void TsCheckBox::Loaded()
{
    TCheckBox::Loaded();
    skinData_->Loaded();
    // AdjustSize() refuses to work while csLoading is set, so the size for the streamed caption,
    // font and glyphs is settled only now.
    AdjustSize();
}

// Has no effect while the component is loading. Otherwise the change is judged before the
// inherited call stores the new value, and OnValueChanged fires last, so a handler already reads
// the new state. Setting the same value again raises no event.
void TsCheckBox::SetChecked(bool value)
{
    if (ComponentState().Contains(csLoading))
        return;
    const bool changed = value != Checked();
    if (changed)
        skinData_->BackgroundChanged = true;
    TCheckBox::SetChecked(value);
    // A paint during the inherited call clears BackgroundChanged through RebuildCache(); a flag
    // still set means the new state has not been drawn yet.
    if (skinData_->BackgroundChanged)
        Repaint();
    if (changed && OnValueChanged)
        OnValueChanged(this);
}

void TsCheckBox::Toggle()
{
    // The skinned road toggles on its own mouse and key messages; read-only
    // stops both roads here too.
    if (!GetReadOnly())
        TCheckBox::Toggle();
}

void TsCheckBox::SetDisabledKind(TsDisabledKind value)
{
    if (disabledKind_ == value)
        return;
    disabledKind_ = value;
    skinData_->Invalidate(false);
}

// Copies the picture, so the caller keeps its own bitmap. The width of this bitmap also decides in
// GlyphRect() between glyph bitmaps and the skin's box, so assigning it can change the automatic
// size.
void TsCheckBox::SetGlyphChecked(TBitmap* value)
{
    glyphChecked_->Assign(value);
    if (autoSize_)
        AdjustSize();
    skinData_->Invalidate(false);
}

void TsCheckBox::SetGlyphUnChecked(TBitmap* value)
{
    glyphUnChecked_->Assign(value);
    if (autoSize_)
        AdjustSize();
    Invalidate();
}

// The list is borrowed, not owned. FreeNotification() makes its owner's destruction reach
// Notification(), which is what keeps images_ from dangling.
void TsCheckBox::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    images_ = value;
    if (value)
        value->FreeNotification(this);
    if (autoSize_)
        AdjustSize();
    skinData_->Invalidate(false);
}

void TsCheckBox::SetImgChecked(int value)
{
    if (imgChecked_ == value)
        return;
    imgChecked_ = value;
    if (autoSize_)
        AdjustSize();
    if (Checked())
        skinData_->Invalidate(false);
}

void TsCheckBox::SetImgUnchecked(int value)
{
    if (imgUnchecked_ == value)
        return;
    imgUnchecked_ = value;
    if (autoSize_)
        AdjustSize();
    if (!Checked())
        skinData_->Invalidate(false);
}

// Without this, a freed image list would still be used by the next layout or paint. An earlier
// list that was replaced since no longer equals images_ and is ignored.
void TsCheckBox::Notification(TComponent* component, TOperation operation)
{
    TCheckBox::Notification(component, operation);
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}

// Both indexes must be set, since the list has to serve the checked and the unchecked look alike.
// With either one negative the glyph bitmaps or the skin's box are used. The upper bound is tested
// only when painting.
bool TsCheckBox::UsesImages() const { return images_ && imgChecked_ >= 0 && imgUnchecked_ >= 0; }

void TsCheckBox::SetMargin(int value)
{
    if (margin_ == value)
        return;
    margin_ = value;
    if (autoSize_)
        AdjustSize();
    Invalidate();
}

void TsCheckBox::SetTextIndent(int value)
{
    if (textIndent_ == value)
        return;
    textIndent_ = value;
    if (autoSize_)
        AdjustSize();
    Invalidate();
}

void TsCheckBox::SetShowFocus(bool value)
{
    if (showFocus_ == value)
        return;
    showFocus_ = value;
    Invalidate();
}

// Moves the glyph inside the given height and has no part in the size rule, so no AdjustSize() is
// needed.
void TsCheckBox::SetVerticalAlign(TvaAlign value)
{
    if (verticalAlign_ == value)
        return;
    verticalAlign_ = value;
    Repaint();
}

// Does not resize the box: the automatic size is measured from the caption as a single line,
// wrapped or not.
void TsCheckBox::SetWordWrap(bool value)
{
    if (wordWrap_ == value)
        return;
    wordWrap_ = value;
    Invalidate();
}

// Switching it off keeps the present size; switching it on fits the box at once.
void TsCheckBox::SetAutoSize(bool value)
{
    if (autoSize_ == value)
        return;
    autoSize_ = value;
    if (value)
        AdjustSize();
}

// Offers the present size to CanAutoSize(), which either replaces it or refuses. SetBounds() is
// called only for a real difference, so the many setters that end here cause no needless resizing.
void TsCheckBox::AdjustSize()
{
    if (ComponentState().Contains(csLoading) || !autoSize_)
        return;
    int width = Width(), height = Height();
    if (CanAutoSize(width, height) && (width != Width() || height != Height()))
        SetBounds(Left(), Top(), width, height);
}

// Measures on the screen's DC, so it works before the box has a window of its own. An empty
// caption gives 0 by 0, which the skinned size rule takes as having no text.
TSize TsCheckBox::CaptionSize()
{
    const String caption = Caption();
    if (caption.empty())
        return TSize{0, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    // The control's font must be out of the DC before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return TSize{size.cx, size.cy};
}

// The result says whether the size in the two parameters may be applied. Without a skin and
// without automatic size the proposal is accepted as it is; a skinned box without automatic size,
// or one still loading, refuses. Only the glyph's dimensions are used here, so it does not matter
// that its position depends on the old size.
bool TsCheckBox::CanAutoSize(int& newWidth, int& newHeight)
{
    const bool skinned = skinData_->IsSkinned();
    // The class library's controls have no size rule of their own: the
    // size proposed stands.
    if (!skinned && !autoSize_)
        return true;
    if (skinned && (!autoSize_ || ComponentState().Contains(csLoading)))
        return false;
    const TSize text = CaptionSize();
    if (skinned) {
        const int hasText = text.cx > 0 || text.cy > 0 ? 1 : 0;
        const TRect glyph = GlyphRect();
        // With a 16 by 16 glyph, margin 2, no indent and text of 50 by 13, the width is 16 + 4 +
        // 58 = 78 and the height max(16, 17) + 2 = 19. Without a caption the text terms fall away,
        // leaving 20 by 18.
        newWidth = glyph.Width() + 2 * margin_ + (text.cx + textIndent_ + 8) * hasText;
        newHeight = std::max(glyph.Height(), text.cy * hasText + 2 * margin_) + 2;
        return true;
    }
    // The platform's box gets fixed room: the same 50 by 13 text gives 70 by 20.
    newWidth = text.cx + 20;
    newHeight = std::max(text.cy + 4, 20);
    return true;
}

// Gives the side of the caption as seen on screen: right-to-left layout swaps left and right and
// leaves centre alone. taRightJustify means caption on the right, hence glyph at the left margin.
TAlignment TsCheckBox::GetControlsAlignment() const
{
    if (!UseRightToLeftAlignment())
        return Alignment();
    return Alignment() == taLeftJustify ? taRightJustify : Alignment() == taRightJustify ? taLeftJustify : Alignment();
}

TBitmap* TsCheckBox::CurrentGlyph() const { return Checked() ? glyphChecked_ : glyphUnChecked_; }

// Width of one frame, not of the whole strip. A missing bitmap counts as 16, the same fallback as
// in GlyphHeight(), so layout never works with an empty glyph.
int TsCheckBox::GlyphWidth() const
{
    if (UsesImages())
        return GlyphFrameWidth(images_->Width(), images_->Height());
    const TBitmap* glyph = CurrentGlyph();
    return glyph->Empty() ? 16 : GlyphFrameWidth(glyph->Width(), glyph->Height());
}

int TsCheckBox::GlyphHeight() const
{
    if (UsesImages())
        return images_->Height();
    const TBitmap* glyph = CurrentGlyph();
    return glyph->Empty() ? 16 : glyph->Height();
}

// Returns -1 when there is no manager, no skin or no usable mask for the state. Callers must test
// for that before they index Masks with the result.
Integer TsCheckBox::BoxMaskIndex(TCheckBoxState state) const
{
    TsSkinManager* manager = skinData_->GetSkinManager();
    if (!manager || !skinData_->IsSkinned())
        return -1;
    const char* name = state == cbChecked ? "BOXCHECKED" : state == cbGrayed ? "BOXGRAYED" : "BOXUNCHECKED";
    const Integer index = manager->GetMaskIndex(manager->GetSkinIndex("GLOBALINFO"), "GLOBALINFO", name);
    return manager->IsValidImgIndex(index) ? index : -1;
}

namespace {
// For a height of 19 and a glyph of 16 the offsets are 0 at the top, 1 in the middle and 3 at the
// bottom. A glyph taller than the box gives a negative offset for the middle and bottom cases.
int VerticalOffset(TvaAlign align, int height, int glyphHeight)
{
    return align == TvaAlign::vaTop ? 0 : align == TvaAlign::vaMiddle ? (height - glyphHeight) / 2 : height - glyphHeight;
}
} // namespace

// Places one frame of the mask. Its size comes from the mask's own bitmap, laid out as three
// columns and two rows, or else from the mask's rectangle divided by its image count. A 48 by 32
// bitmap therefore gives a 16 by 16 frame.
TRect TsCheckBox::SkinGlyphRect(Integer maskIndex) const
{
    int w = 16, h = 16;
    if (maskIndex >= 0) {
        const TsMaskData& mask = skinData_->GetSkinManager()->Masks[static_cast<std::size_t>(maskIndex)];
        if (mask.Bmp) {
            h = mask.Bmp->Height() / 2;
            w = mask.Bmp->Width() / 3;
        } else {
            h = MaskStateHeight(mask);
            // A mask that states no image count is taken as one image, which also avoids dividing
            // by zero.
            w = mask.ImageCount > 0 ? mask.R.Width() / mask.ImageCount : mask.R.Width();
        }
    }
    const int top = VerticalOffset(verticalAlign_, Height(), h);
    // In a box 100 wide with margin 2, a 16 wide glyph starts at 2 when the caption is on the
    // right, and at 82 otherwise.
    const int left = GetControlsAlignment() == taRightJustify ? margin_ : Width() - w - margin_;
    return TRect{left, top, left + w, top + h};
}

TRect TsCheckBox::GlyphRect() const
{
    // Without a glyph bitmap the skin's own box: a frame of "BOXCHECKED";
    // a skin without that mask leaves a box of the standard size.
    if (!UsesImages() && glyphChecked_->Width() <= 0) {
        // Asks for the checked mask whatever the present state, so the caption keeps its place
        // when the state changes. PaintGlyph() places the mask of the actual state itself.
        const Integer box = BoxMaskIndex(cbChecked);
        return box >= 0 ? SkinGlyphRect(box) : TRect{0, 0, 16, 16};
    }
    const int w = GlyphWidth(), h = GlyphHeight();
    const int top = VerticalOffset(verticalAlign_, Height(), h);
    const int left = GetControlsAlignment() == taRightJustify ? margin_ : Width() - w - margin_;
    return TRect{left, top, left + w, top + h};
}

bool TsCheckBox::SkinActive() const { return skinData_->IsSkinned(true); }

bool TsCheckBox::AnimationAllowedFor(TvxAnimatEvent event) const
{
    return AnimationAllowed(event, animatEvents_, skinData_->GetSkinManager());
}

// Draws the complete box into the cache, each layer over the one before. False means the parent
// could not supply its background yet; the cache is then unfinished and must not be copied to the
// screen.
bool TsCheckBox::RebuildCache()
{
    skinData_->PrepareCache();
    TBitmap* cache = skinData_->CacheBitmap;
    cache->Canvas()->Font()->Assign(Font());
    // A read-only box gives no hot look, as it would not react to a click.
    const bool hot = skinData_->IsHot() && !GetReadOnly();
    const TRect whole{0, 0, Width(), Height()};
    cache->Canvas()->Lock();
    // A parent that does not answer the backdrop query yields its colour, not
    // this cache as backdrop: the cache holds only what it held before (black
    // when just sized, the last state's look otherwise), and the section's
    // transparent parts would show that instead of the parent seen around
    // the box.
    const bool painted =
        PaintWinControlSection(skinData_, Parent(), hot ? 1 : 0, whole, TPoint{Left(), Top()}, cache, true);
    cache->Canvas()->Unlock();
    if (!painted) {
        // The parent is rebuilding its own image: paint when it is done.
        skinData_->SetUpdating(true);
        // BackgroundChanged stays as it was, and the updating mark makes the later
        // SKC_PARENTUPDATED message in HandleSkinnedInput() start a new paint.
        return false;
    }
    PaintCaption(hot);
    PaintGlyph(hot);
    // Has to follow caption and glyph, because it alters the finished picture and not the section
    // alone.
    if (!Enabled()) {
        // The section painter makes its backdrop query inside and keeps no
        // backdrop: the parent is asked again, and answers alike while it
        // stays as it was for the section.
        TsBackdrop backdrop;
        skinData_->GetParentBackdrop(backdrop);
        ApplyDisabledLook(cache, disabledKind_, Parent(), TPoint{Left(), Top()}, backdrop);
    }
    skinData_->BackgroundChanged = false;
    return true;
}

// Measures the caption within the room the glyph leaves, centres it vertically but never above the
// margin, and sets it beside the glyph. RebuildCache() must have drawn the section first, since
// the text goes straight onto it.
void TsCheckBox::PaintCaption(bool hot)
{
    const String caption = Caption();
    if (caption.empty())
        return;
    TCanvas* canvas = skinData_->CacheBitmap->Canvas();
    const TRect glyph = GlyphRect();
    // A box 100 wide with a 16 wide glyph, margin 2 and no indent leaves 100 - 16 - 4 - 2 = 78 for
    // the text.
    const int budget = Width() - glyph.Width() - textIndent_ - 2 * margin_ - 2;
    const Cardinal lines = wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
    RECT measured{0, 0, budget, 0};
    // The font is selected into the DC directly, since DrawTextA() bypasses the canvas and would
    // measure with whatever font is selected. The old one goes back so that the canvas finds its
    // DC as it left it.
    HGDIOBJ oldFont = SelectObject(canvas->Handle(), Font()->Handle());
    DrawTextA(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &measured, DT_CALCRECT | lines);
    SelectObject(canvas->Handle(), oldFont);
    const int w = measured.right - measured.left, h = measured.bottom - measured.top;
    TRect r;
    r.Top = std::max((Height() - h) / 2, margin_);
    r.Bottom = r.Top + h;
    Cardinal flags = lines;
    if (Alignment() == taRightJustify) {
        if (UseRightToLeftAlignment()) {
            // Mirror image of the branch below: with the numbers above the text ends at 78, four
            // pixels before the glyph that starts at 82.
            r.Right = Width() - margin_ - glyph.Width() - textIndent_ - 4;
            r.Left = r.Right - w;
            if (!wordWrap_)
                flags |= DT_RIGHT;
        } else {
            // With the same numbers the text starts at 100 - 78 - 2 + 2 = 24 - 2 = 22, four pixels
            // after the glyph that ends at 18.
            r.Left = Width() - budget - margin_ + 2;
            r.Right = r.Left + w;
        }
    } else {
        r.Left = margin_;
        r.Right = budget + margin_;
    }
    r.Top -= 1;
    r.Bottom -= 1;
    if (wordWrap_) {
        r.Left -= 1;
        r.Right -= 1;
    }
    if (UseRightToLeftReading())
        flags |= DT_RTLREADING;
    // The text is drawn with a copy, as r is still needed unchanged for the focus frame.
    TRect text = r;
    WriteControlText(canvas, caption, true, text, flags, skinData_, hot);
    if (Focused() && showFocus_) {
        if (!wordWrap_)
            r.Bottom -= 1;
        r.Top += 1;
        // Together with the steps above this widens the frame by one pixel on either side. For a
        // single line top and bottom end where they were; wrapped text gets one more pixel at the
        // bottom.
        r = TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
        DrawDottedFrame(canvas, r, clBtnFace, clBlack);
    }
}

// Blends one frame of a strip into the cache at GlyphRect(). The caller must pass a frame that
// lies inside the strip, as nothing is checked here.
void TsCheckBox::PaintGlyphFrame(TBitmap* glyph, int frame)
{
    const int w = GlyphWidth(), h = GlyphHeight();
    // Glyphs of any format are blended as 32 bits; without alpha of their
    // own they are opaque. So is a device bitmap of the screen's 32 bits:
    // the device keeps no alpha in its fourth bytes, and taken as alpha they
    // would hide the glyph.
    std::unique_ptr<TBitmap> source(CreateBitmap32(glyph->Width(), glyph->Height()));
    BitBlt(source->Canvas()->Handle(), 0, 0, glyph->Width(), glyph->Height(), glyph->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    if (glyph->PixelFormat() == pf32bit && glyph->HandleType() == bmDIB) {
        // Copied row by row through ScanLine(), so the alpha bytes arrive unchanged and the row
        // order of either bitmap does not matter.
        for (int y = 0; y < glyph->Height(); ++y)
            std::memcpy(source->ScanLine(y), glyph->ScanLine(y), static_cast<std::size_t>(glyph->Width()) * 4);
    } else {
        SetRectAlpha(source.get(), TRect{0, 0, glyph->Width(), glyph->Height()}, 255, false);
    }
    TsBackdrop backdrop;
    skinData_->GetParentBackdrop(backdrop);
    // The frame number selects a column of the strip: frame 1 of width 16 is taken from x 16 to
    // 32.
    BlendByAlpha(GlyphRect(), TRect{frame * w, 0, w * (frame + 1), h}, skinData_->CacheBitmap, source.get(), backdrop,
                 false);
}

// Takes the first source available: image list, then glyph bitmap, then the skin's mask. Pressed
// wins over hot, and a strip with fewer than three frames uses its last one for the missing looks.
void TsCheckBox::PaintGlyph(bool hot)
{
    if (UsesImages()) {
        const int index = Checked() ? imgChecked_ : imgUnchecked_;
        // An index past the end of the list leaves the box without a glyph; no other source steps
        // in.
        if (index >= images_->Count())
            return;
        const int w = images_->Width(), h = images_->Height();
        // Only an exact multiple of at least two square frames counts as a strip, such as 48 by
        // 16. Other images are drawn whole, with the same look for normal, hot and pressed.
        if (h > 0 && w / h > 1 && w % h == 0) {
            // A strip of frames: normal, hot, pressed.
            TBitmap strip;
            // An alpha list gives its frames with their alpha kept.
            const bool copied = dynamic_cast<TsAlphaImageList*>(images_) ? CopyImageToBitmap32(images_, index, &strip)
                                                                          : images_->GetBitmap(index, &strip);
            if (!copied)
                return;
            const int frames = w / h;
            // With two frames, pressed gives min(2, 1) = 1 and so shares the hot frame.
            PaintGlyphFrame(&strip, pressed_ ? std::min(2, frames - 1) : hot ? std::min(1, frames - 1) : 0);
        } else {
            const TRect r = GlyphRect();
            images_->Draw(skinData_->CacheBitmap->Canvas(), r.Left, r.Top, index, true);
        }
        return;
    }
    TBitmap* glyph = CurrentGlyph();
    if (glyph->Width() > 0) {
        const int frames = glyph->Height() > 0 ? std::max(1, glyph->Width() / glyph->Height()) : 1;
        const int frame = pressed_ ? std::min(2, frames - 1) : hot ? std::min(1, frames - 1) : 0;
        PaintGlyphFrame(glyph, frame);
        return;
    }
    // The skin's masks can show the grayed state; the image list and the glyph bitmaps above are
    // chosen by Checked() alone.
    const Integer index = BoxMaskIndex(State());
    TBitmap* cache = skinData_->CacheBitmap;
    if (index < 0 || cache->Width() == 0)
        return;
    const TsMaskData& mask = skinData_->GetSkinManager()->Masks[static_cast<std::size_t>(index)];
    const TRect r = SkinGlyphRect(index);
    TsBackdrop backdrop;
    // The cache serves as its own backdrop, so the mask blends over the section and caption
    // already drawn there.
    backdrop.Bmp = cache;
    backdrop.Ready = true;
    DrawMaskGlyph(cache, TPoint{r.Left, r.Top}, pressed_ ? 2 : hot ? 1 : 0, backdrop, mask, 1);
}

void TsCheckBox::PaintToDC(HDC dc)
{
    // A running fade draws its own steps; a full paint in between would show the final look too
    // early.
    if (fadeTimer_ && fadeTimer_->Enabled())
        return;
    if (!RebuildCache())
        return;
    RestoreControlCorners(skinData_, 0, 15);
    BitBlt(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Paints into the given DC, or into the window's own when there is none. BeginPaint() and
// EndPaint() run even if painting is suspended, because otherwise the update region would stay
// invalid and Windows would keep sending WM_PAINT.
void TsCheckBox::PaintSkinned(HDC given)
{
    PAINTSTRUCT ps{};
    HDC dc = given ? given : BeginPaint(Handle(), &ps);
    const int saved = SaveDC(dc);
    if (skinData_->PaintSuspended())
        skinData_->SetUpdating(true);
    else
        PaintToDC(dc);
    RestoreDC(dc, saved);
    if (!given)
        EndPaint(Handle(), &ps);
}

// True means the command is finished. False lets WndProc() pass it on, which is also the outcome
// when a skin is applied or removed by a manager other than this box's own.
bool TsCheckBox::HandleSkinCommand(TMessage& message)
{
    const auto manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    switch (SkinSubCommand(message.WParam)) {
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    case SKC_STOPFADING:
        StopFade(fadeTimer_, skinData_);
        return true;
    case SKC_REBUILDBG:
        RebuildCache();
        return false;
    case SKC_REMOVESKIN:
        if (message.LParam != manager || manager == 0)
            return false;
        // The fade works with the skin's pictures, so it ends before the skin data lets go of
        // them.
        StopFade(fadeTimer_, skinData_);
        CommonSkinWndProc(message, skinData_);
        if (HandleAllocated()) {
            // Hands the present check state to the platform's box, which draws from here on.
            SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(State()), 0);
            // Null names give the window back the platform's normal visual style, undoing the
            // blank names set when the skin was applied.
            if (!ComponentState().Contains(csDesigning) && UxThemeLib && SetWindowThemeProc)
                SetWindowThemeProc(Handle(), nullptr, nullptr);
        }
        AdjustSize(); // the platform's size again
        Repaint();
        return true;
    case SKC_APPLYSKIN:
    case SKC_REFRESH:
        if (message.LParam != manager || manager == 0)
            return false;
        StopFade(fadeTimer_, skinData_);
        CommonSkinWndProc(message, skinData_);
        // The platform's visual style would paint over the skin's look.
        if (skinData_->IsSkinned() && HandleAllocated() && !ComponentState().Contains(csDesigning) && UxThemeLib &&
            SetWindowThemeProc)
            SetWindowThemeProc(Handle(), L" ", L" ");
        // Must follow CommonSkinWndProc(): only then does CanAutoSize() see the box as skinned and
        // use the skin's glyph and margins.
        AdjustSize();
        skinData_->BackgroundChanged = true;
        Repaint();
        return true;
    default:
        return false;
    }
}

void TsCheckBox::ActionChange(TObject* sender, bool checkDefaults)
{
    skinData_->BackgroundChanged = true;
    TCheckBox::ActionChange(sender, checkDefaults);
    Repaint();
}

// The platform paints and handles the box; only the press is followed so
// that a read-only box can refuse the check the press would bring.
void TsCheckBox::HandleUnskinned(TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
        pressed_ = true;
        break;
    case WM_LBUTTONUP:
    case WM_KEYUP:
        pressed_ = false;
        break;
    case BM_SETCHECK:
    case BM_SETSTATE:
        // The refusal holds only while a press is under way, so a check set by code still gets
        // through on a read-only box. During window creation nothing is refused, or the initial
        // state would be lost.
        if (pressed_ && GetReadOnly() && !ControlState().Contains(csCreating))
            return;
        break;
    case WM_LBUTTONDBLCLK:
        // The second press of a double click would otherwise act on the box like a first one.
        if (GetReadOnly())
            return;
        break;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        if (autoSize_)
            AdjustSize();
        break;
    default:
        break;
    }
    TCheckBox::WndProc(message);
}

// Focus and hot changes of a skinned box; true when the message is done.
bool TsCheckBox::HandleSkinned(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETFOCUS:
    case CM_ENTER:
        if (!Enabled())
            return true;
        TCheckBox::WndProc(message);
        skinData_->BackgroundChanged = true;
        // While a fade runs, PaintToDC() returns without drawing, so a plain Repaint() would not
        // show the focus. The fade's own step is painted instead.
        if (fadeTimer_ && fadeTimer_->Enabled())
            fadeTimer_->PaintStep();
        else
            Repaint();
        return true;
    case WM_KILLFOCUS:
    case CM_EXIT:
        if (!Enabled())
            return false;
        StopFade(fadeTimer_, skinData_);
        // The platform button would draw its focus change straight away.
        SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
        TCheckBox::WndProc(message);
        SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
        skinData_->HasFocus = false;
        skinData_->MouseInside = false;
        skinData_->Invalidate(false);
        return true;
    case CM_MOUSEENTER:
        // The test for MouseInside keeps repeated enter messages from starting the fade again. The
        // result stays false so that the class library sees the message too.
        if (Enabled() && !skinData_->MouseInside) {
            skinData_->MouseInside = true;
            RepaintOnStateChange(fadeTimer_, skinData_, false, AnimationAllowedFor(aeMouseEnter), 1);
        }
        return false;
    case CM_MOUSELEAVE:
        if (Enabled()) {
            skinData_->MouseInside = false;
            // Leaving the box cancels the press: a later release finds pressed_ cleared and does
            // not toggle.
            pressed_ = false;
            RepaintOnStateChange(fadeTimer_, skinData_, false, AnimationAllowedFor(aeMouseLeave), 1);
        }
        return false;
    default:
        return false;
    }
}

// Painting and input of a skinned box that is ready to paint; true when the
// message is done.
bool TsCheckBox::HandleSkinnedInput(TMessage& message)
{
    const bool designing = ComponentState().Contains(csDesigning);
    switch (message.Msg) {
    // Swallowed, since the platform would draw its own box in answer. The repaint for a changed
    // enabled state comes with CM_ENABLEDCHANGED.
    case WM_ENABLE:
    case WM_NCPAINT:
        return true;
    case WM_PAINT: {
        // A DC comes along only while the link prints into it.
        HDC given = reinterpret_cast<HDC>(message.WParam);
        PaintSkinned(given && given == skinData_->PrintTarget ? given : nullptr);
        return !designing;
    }
    case WM_PRINT:
    case WM_PRINTCLIENT:
        // The platform would print its own box over the skinned one.
        skinData_->SetUpdating(false);
        PaintSkinned(reinterpret_cast<HDC>(message.WParam));
        return true;
    case WM_ERASEBKGND:
        // Reports the background as erased. The cache covers the whole box, and a separate erase
        // would only flicker.
        message.Result = 1;
        return true;
    case BM_SETCHECK:
        if (fadeTimer_ && fadeTimer_->Step < fadeTimer_->Iterations)
            StopFade(fadeTimer_, skinData_);
        // The platform's box keeps the state unseen, for when the skin goes.
        SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
        TCheckBox::WndProc(message);
        SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
        SetState(message.WParam == 0 ? cbUnchecked : message.WParam == 1 ? cbChecked : cbGrayed);
        skinData_->BackgroundChanged = true;
        Repaint();
        return true;
    case BM_SETSTATE:
        // The platform would draw its pushed box under the skinned one; the
        // skin shows the press through the hot and pressed states.
        return true;
    // Only the space bar is handled; other keys go on to the class library. Because the message
    // ends here, KeyDown() is called by hand to keep the key events alive. A read-only box
    // swallows the key without an event.
    case WM_KEYDOWN:
        if (message.WParam != VK_SPACE || !Enabled() || designing)
            return false;
        if (!GetReadOnly()) {
            pressed_ = true;
            if (!Focused() && CanFocus())
                ::SetFocus(Handle());
            skinData_->BackgroundChanged = true;
            Repaint();
            Word key = VK_SPACE;
            KeyDown(key, KeyboardStateToShiftState());
        }
        return true;
    case WM_KEYUP:
    case WM_LBUTTONUP:
        if ((message.Msg == WM_KEYUP && message.WParam != VK_SPACE) || !Enabled() || designing)
            return false;
        if (GetReadOnly())
            return true;
        // A release counts only if its press began here and was not cancelled. pressed_ is cleared
        // before Toggle(), so paints caused by the toggle already show the released look.
        if (pressed_) {
            pressed_ = false;
            skinData_->BackgroundChanged = true;
            Toggle();
            Repaint();
        }
        if (message.Msg == WM_KEYUP) {
            Word key = VK_SPACE;
            KeyUp(key, KeyboardStateToShiftState());
        } else if (message.Msg == WM_LBUTTONUP && OnMouseUp) {
            // The casts to short keep coordinates outside the window negative: a low word of 65531
            // becomes -5.
            OnMouseUp(this, mbLeft, KeysToShiftState(message.WParam), static_cast<short>(LOWORD(message.LParam)),
                      static_cast<short>(HIWORD(message.LParam)));
        }
        // The toggle or an event handler may have resized the box. A fade still running would then
        // show pictures of the old width, so it is ended and the box drawn afresh.
        if (fadeTimer_ && fadeTimer_->Enabled() && skinData_->CacheBitmap->Width() != Width()) {
            StopFade(fadeTimer_, skinData_);
            Repaint();
        }
        return true;
    case WM_UPDATEUISTATE:
        if (skinData_->IsSkinned() && ThemeServices().ThemesEnabled() && !designing && UxThemeLib &&
            SetWindowThemeProc)
            SetWindowThemeProc(Handle(), L" ", L" ");
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A box that drags itself leaves the press to the class library.
        if (!Enabled() || designing || DragMode() != dmManual)
            return false;
        if (GetReadOnly())
            return true;
        // Set before the repaint, which takes the pressed frame from it. A double click counts as
        // a press as well, so its release toggles again, but it raises OnDblClick in place of
        // OnMouseDown.
        pressed_ = true;
        RepaintOnStateChange(fadeTimer_, skinData_, true, AnimationAllowedFor(aeMouseDown), 1);
        if (!Focused() && CanFocus())
            ::SetFocus(Handle());
        if (message.Msg == WM_LBUTTONDBLCLK) {
            if (OnDblClick)
                OnDblClick(this);
        } else if (OnMouseDown) {
            OnMouseDown(this, mbLeft, KeysToShiftState(message.WParam), static_cast<short>(LOWORD(message.LParam)),
                        static_cast<short>(HIWORD(message.LParam)));
        }
        return true;
    case CM_ENABLEDCHANGED:
        TCheckBox::WndProc(message);
        skinData_->BackgroundChanged = true;
        Repaint();
        return true;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        // The platform keeps the font and caption for when the skin goes.
        TCheckBox::WndProc(message);
        if (autoSize_)
            AdjustSize();
        skinData_->BackgroundChanged = true;
        Repaint();
        return true;
    case CM_CHANGED:
        // A new check state: faded in as a release.
        if (designing)
            skinData_->Invalidate(false);
        else
            RepaintOnStateChange(fadeTimer_, skinData_, true, AnimationAllowedFor(aeMouseUp), 1);
        TCheckBox::WndProc(message);
        return true;
    default:
        break;
    }
    // Makes up for a paint put off by RebuildCache() or PaintSkinned() because the background was
    // not available. The message is not consumed and still reaches the class library.
    if (message.Msg == SkinCommandMessage && SkinSubCommand(message.WParam) == SKC_PARENTUPDATED &&
        (skinData_->PaintSuspended() || skinData_->PartlyVisible) && !designing) {
        skinData_->SetUpdating(false);
        Repaint();
    }
    return false;
}

// The order matters: skin commands must work even before the box can paint, and HandleSkinned()
// records focus and hot changes ahead of the common skin handling. CommonSkinWndProc() may then
// finish a message before either input handler sees it. What remains goes to the class library.
void TsCheckBox::WndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    if (SkinActive() && !ComponentState().Contains(csDesigning) && HandleSkinned(message))
        return;
    if (ControlReadyForPaint(this)) {
        if (CommonSkinWndProc(message, skinData_))
            return;
        // Asked after CommonSkinWndProc(), which may itself have changed whether the box is
        // skinned.
        if (!skinData_->IsSkinned()) {
            HandleUnskinned(message);
            return;
        }
        if (SkinActive() && HandleSkinnedInput(message))
            return;
        TCheckBox::WndProc(message);
        return;
    }
    // A box made by code sizes itself to a new caption or font before its
    // window exists too: the class library's check box has no size rule of
    // its own that would do it later.
    if ((message.Msg == CM_FONTCHANGED || message.Msg == CM_TEXTCHANGED) && autoSize_)
        AdjustSize();
    TCheckBox::WndProc(message);
}

// Each default should match the value a new box starts with, because streaming leaves out
// properties that equal it. AdjustSize() does nothing during loading, so the order in which the
// properties are read does not affect the size.
void TsCheckBox::Publish(TPublisher& p)
{
    p.Property("AutoSize", &TsCheckBox::AutoSize, &TsCheckBox::SetAutoSize).Default(true);
    p.Property("SkinData", &TsCheckBox::SkinData);
    p.Property("AnimatEvents", &TsCheckBox::AnimatEvents, &TsCheckBox::SetAnimatEvents)
        .Default(TvxAnimatEvents{aeGlobalDef});
    p.Property("DisabledKind", &TsCheckBox::DisabledKind, &TsCheckBox::SetDisabledKind)
        .Default(TsDisabledKind{dkBlended});
    p.Property("GlyphChecked", &TsCheckBox::GlyphChecked, &TsCheckBox::SetGlyphChecked);
    p.Property("GlyphUnChecked", &TsCheckBox::GlyphUnChecked, &TsCheckBox::SetGlyphUnChecked);
    p.Property("Images", &TsCheckBox::Images, &TsCheckBox::SetImages);
    p.Property("ImgChecked", &TsCheckBox::ImgChecked, &TsCheckBox::SetImgChecked).Default(0);
    p.Property("ImgUnchecked", &TsCheckBox::ImgUnchecked, &TsCheckBox::SetImgUnchecked).Default(0);
    p.Property("Margin", &TsCheckBox::Margin, &TsCheckBox::SetMargin).Default(2);
    p.Property("ReadOnly", &TsCheckBox::ReadOnly, &TsCheckBox::SetReadOnly).Default(false);
    p.Property("ShowFocus", &TsCheckBox::ShowFocus, &TsCheckBox::SetShowFocus).Default(true);
    p.Property("TextIndent", &TsCheckBox::TextIndent, &TsCheckBox::SetTextIndent).Default(0);
    p.Property("VerticalAlign", &TsCheckBox::VerticalAlign, &TsCheckBox::SetVerticalAlign).Default(TvaAlign::vaMiddle);
    p.Property("WordWrap", &TsCheckBox::WordWrap, &TsCheckBox::SetWordWrap).Default(false);
    p.Property("OnValueChanged", &TsCheckBox::OnValueChanged);
}

namespace {
void InitializeCheckBox()
{
    // Makes the class known by name, which a stored form needs in order to create the box.
    RegisterClasses({TsCheckBox::StaticClass()});
}
const TUnitRegistration registration("sCheckBox", urSkin, &InitializeCheckBox, nullptr);
} // namespace
