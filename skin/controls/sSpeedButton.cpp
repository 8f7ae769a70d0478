/*
 * Paints a speed button either from a cached bitmap, when a skin is active, or straight onto its
 * canvas with the system's themes or classic GDI drawing. Setters and messages mark the cache
 * stale through skinData_->BackgroundChanged; Paint and FastRepaint then have RebuildCache compose
 * background, frame, caption and glyph before copying the result to the screen. Mouse and state
 * messages pass through WndProc to ChangeState, which either fades from the old cache picture to
 * the new one or repaints at once. A drop-down button runs its menu modally inside MouseDown, with
 * file-level flags telling which button owns it.
 */
#include "sSpeedButton.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "classlib/controls/ActnList.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/Themes.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sButtonGlyphs.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/forms/sSkinMenus.h"
#include "skin/engine/sSkinChange.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/sSkinMenus.h"

#include <vsstyle.h>

namespace {
constexpr Integer SpeedButtonKind = 92;

// A drop-down menu of some button is open (its loop runs inside MouseDown),
// and the button whose menu it is.
bool dropDownMenuOpen = false;
TsSpeedButton* currentDropDownButton = nullptr;

// True while the component is being streamed in or torn down; callers use it to hold back repaints
// during those phases.
bool Busy(const TComponent* c)
{
    const auto state = c->ComponentState();
    return state.Contains(csLoading) || state.Contains(csDestroying);
}

// The class library's pattern of a button held down: face and highlight
// pixels in turn.
HBRUSH HeldDownBrush()
{
    // CreateBitmap wants each row of pixels aligned to 16 bits, so an 8-pixel row takes a whole
    // word, of which the low byte holds the pixels. 0xAA and 0x55 in turn shift the dots by one
    // pixel from row to row, which gives the checkerboard.
    std::uint16_t rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = i % 2 ? 0x55 : 0xAA;
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    // The brush keeps its own copy of the pattern, so the bitmap can go at once. The brush itself
    // belongs to the caller, who must delete it.
    DeleteObject(pattern);
    return brush;
}
} // namespace

TsSpeedButton::TsSpeedButton(TComponent* owner) : TSpeedButton(owner), skinData_(new TsCtrlSkinData(this, true))
{
    skinData_->ControlKind = SpeedButtonKind;
    imageLink_.OnChange = TNotifyEvent(this, &TsSpeedButton::ImagesChanged);
    // The handler the base class put on the glyph is kept and called from GlyphChanged. Replacing
    // it without chaining would cut the base class off from glyph changes.
    glyphChange_ = Glyph()->OnChange;
    Glyph()->OnChange = TNotifyEvent(this, &TsSpeedButton::GlyphChanged);
}

// The global pointer and the manager's hot control are cleared so that neither outlives the
// button. The animation must end before skinData_ is deleted, because its timer was prepared with
// that object.
TsSpeedButton::~TsSpeedButton()
{
    if (currentDropDownButton == this)
        currentDropDownButton = nullptr;
    StopAnimation();
    if (TsSkinManager* manager = skinData_->GetSkinManager())
        if (manager->HotGraphicControl == this)
            manager->SetActiveGraphControl(nullptr);
    delete skinData_;
}

void TsSpeedButton::AfterConstruction()
{
    TSpeedButton::AfterConstruction();
    skinData_->Loaded();
    // A skinned button fills its whole rectangle from the cache, so it declares itself opaque.
    // PaintOverlappingSiblings also goes by this style when it picks the controls to paint.
    if (skinData_->IsSkinned()) {
        TControlStyle style = ControlStyle();
        style.Include(csOpaque);
        SetControlStyle(style);
    }
}

void TsSpeedButton::Loaded()
{
    TSpeedButton::Loaded();
    skinData_->Loaded();
    // A button streamed with its form finds its manager only now.
    if (skinData_->IsSkinned()) {
        TControlStyle style = ControlStyle();
        style.Include(csOpaque);
        SetControlStyle(style);
    }
    // The button's own glyph takes precedence over the image list in ButtonGlyphWidth and
    // PaintGlyph, so a streamed glyph would hide the list's picture if it stayed.
    if (ImageUsable())
        Glyph()->Assign(nullptr); // the image list's picture is the glyph
}

bool TsSpeedButton::Skinned() const { return skinData_->IsSkinned(); }

// An index of -1, or one past the end of a list that has shrunk, simply means no picture. Callers
// can then use images_ without further tests.
bool TsSpeedButton::ImageUsable() const
{
    return images_ && imageIndex_ >= 0 && imageIndex_ < images_->Count();
}

void TsSpeedButton::GlyphChanged(TObject* sender)
{
    // The base class's handler goes first, so that its own bookkeeping is done before the skin
    // data is invalidated.
    if (glyphChange_)
        glyphChange_(sender);
    if (!Busy(this) && !ControlState().Contains(csCreating))
        skinData_->Invalidate(false);
}

void TsSpeedButton::ImagesChanged(TObject*)
{
    // The mark must come before the repaint: FastRepaint copies the old cache picture to the
    // screen when the cache is not marked stale.
    skinData_->BackgroundChanged = true;
    if (Skinned())
        FastRepaint();
    else
        Repaint();
}

namespace {
// Stores a changed value; a visible button repaints. The glyph's settings
// wait while the link is being updated (heldInUpdate).
template <class T>
void Store(TsSpeedButton* b, T& field, T value, bool heldInUpdate = false)
{
    // An unchanged value ends here, so setting a property to what it already holds costs no cache
    // rebuild and causes no flicker.
    if (field == value)
        return;
    field = value;
    // The new value is already stored at this point; just the stale mark and the repaint are left
    // out. Whoever ends the update has to have the button painted.
    if (heldInUpdate && (b->SkinData()->PaintState & psInUpdate))
        return;
    if (b->Visible() || b->ComponentState().Contains(csDesigning)) {
        b->SkinData()->BackgroundChanged = true;
        b->FastRepaint();
    }
}
} // namespace

void TsSpeedButton::SetAlignment(TAlignment value) { Store(this, alignment_, value); }
void TsSpeedButton::SetDisabledGlyphKind(TsDisabledGlyphKind value) { Store(this, disabledGlyphKind_, value); }
void TsSpeedButton::SetDisabledKind(TsDisabledKind value) { Store(this, disabledKind_, value); }
void TsSpeedButton::SetTextOffset(int value) { Store(this, textOffset_, value); }
void TsSpeedButton::SetShowCaption(bool value) { Store(this, showCaption_, value); }
void TsSpeedButton::SetDrawOverBorder(bool value) { Store(this, drawOverBorder_, value); }
// The value is clamped before Store compares it: 150 becomes 100 and -5 becomes 0, so setting 150
// on a button already at 100 changes nothing.
void TsSpeedButton::SetBlend(int value) { Store(this, blend_, std::clamp(value, 0, 100), true); }
void TsSpeedButton::SetGrayed(bool value) { Store(this, grayed_, value, true); }
void TsSpeedButton::SetImageIndex(int value) { Store(this, imageIndex_, value, true); }

void TsSpeedButton::SetTextAlignment(TAlignment value)
{
    textAlignment_ = value;
    Repaint();
}

void TsSpeedButton::SetReflected(bool value)
{
    reflected_ = value;
    skinData_->BackgroundChanged = true;
    FastRepaint();
}

// The button grows by the 16 pixels that MouseDown takes as the arrow part, and shrinks by them
// when the style is left: 24 wide becomes 40, then 24 again. While loading, the width is left to
// the stream, or the arrow would be added on top of the stored size.
void TsSpeedButton::SetButtonStyle(TToolButtonStyle value)
{
    if (buttonStyle_ == value)
        return;
    const bool loading = ComponentState().Contains(csLoading);
    if (!loading && value == tbsDropDown)
        SetWidth(Width() + 16);
    else if (!loading && buttonStyle_ == tbsDropDown)
        SetWidth(Width() - 16);
    // Stored last, because the tests above compare the old style with the new one.
    Store(this, buttonStyle_, value);
}

void TsSpeedButton::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    // The link is taken off the old list before it joins the new one, so that changes to a list no
    // longer shown do not repaint the button.
    if (images_)
        images_->UnRegisterChanges(&imageLink_);
    if (value) {
        value->RegisterChanges(&imageLink_);
        // Asks to be told when the list is destroyed; Notification then clears images_ so that no
        // dangling pointer is left.
        value->FreeNotification(this);
    }
    Store(this, images_, value, true);
}

// No repaint is needed, since the painting code decides on the arrow part by the button style and
// not by whether a menu is set.
void TsSpeedButton::SetDropdownMenu(TPopupMenu* value)
{
    dropdownMenu_ = value;
    if (value)
        value->FreeNotification(this);
}

void TsSpeedButton::ActionChange(TObject* sender, bool checkDefaults)
{
    TSpeedButton::ActionChange(sender, checkDefaults);
    if (auto* action = dynamic_cast<TCustomAction*>(sender)) {
        // An action without a list leaves the present images alone, while the index is taken over
        // in either case. The usability test below needs both in place, so it comes after them.
        if (action->ActionList())
            SetImages(action->ActionList()->Images());
        SetImageIndex(action->ImageIndex());
        if (ImageUsable())
            Glyph()->Assign(nullptr);
    }
    skinData_->BackgroundChanged = true;
    if (!Busy(this))
        Repaint();
}

// Drops the pointers to a destroyed image list or menu. For the list this goes through SetImages,
// which also takes the change link off and repaints; the menu pointer has no such ties.
void TsSpeedButton::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == images_)
        SetImages(nullptr);
    if (component == dropdownMenu_)
        dropdownMenu_ = nullptr;
}

void TsSpeedButton::Invalidate()
{
    // Paint notes the layout it last drew with. If the present one differs, the caption and glyph
    // stand in the wrong places in the cache, so it has to be rebuilt.
    if (Layout() != lastLayout_)
        skinData_->BackgroundChanged = true;
    TSpeedButton::Invalidate();
}

// The skin engine's glyph painter reads this state too; it follows the
// button's own rule (pressed while down, whatever the drop-down menu does), so
// the glyph and the frame painted around it never disagree.
int TsSpeedButton::ButtonState() const
{
    // Pressed goes before hot: 2 is pressed, including a group button held down (bsExclusive), 1
    // is hot and 0 normal. The painting code uses these numbers as its state.
    if (State() == bsDown || State() == bsExclusive)
        return 2;
    return skinData_->IsHot() ? 1 : 0;
}

// The frames stand side by side in one bitmap, so a 32-pixel strip with NumGlyphs 2 gives a
// 16-pixel glyph. The button's own glyph is tried first, then the image list; 0 means there is
// nothing to draw.
int TsSpeedButton::ButtonGlyphWidth() const
{
    if (Glyph()->Width() > 0)
        return Glyph()->Width() / NumGlyphs();
    if (ImageUsable())
        return images_->Width() / NumGlyphs();
    return 0;
}

int TsSpeedButton::ButtonGlyphHeight() const
{
    // The width is tested here too, so that width and height come from the same source. The height
    // is not divided, as the frames lie next to each other.
    if (Glyph()->Width() > 0)
        return Glyph()->Height();
    return ImageUsable() ? images_->Height() : 0;
}

// The width left for wrapping the caption. With Width 100, Margin 4, an arrow of 16, a 16-pixel
// glyph on the left and Spacing 4 it is 100 - 8 - 16 = 76, then 76 - 20 = 56. A glyph above or
// below takes no width away. The result can be negative on a narrow button.
int TsSpeedButton::CaptionWidthLimit()
{
    if (!showCaption_ || Caption().empty())
        return 0;
    int w = Width() - 2 * Margin() - ArrowWidth();
    if ((Layout() == blGlyphLeft || Layout() == blGlyphRight) && ButtonGlyphWidth() > 0)
        w -= ButtonGlyphWidth() + Spacing();
    return w;
}

// Chooses where caption, glyph and arrow go: into the cache of a skinned button, or straight onto
// its canvas. PaintCaption and PaintGlyph compare the result with Canvas() to learn which one it
// is.
TCanvas* TsSpeedButton::Target()
{
    return Skinned() && skinData_->CacheBitmap ? skinData_->CacheBitmap->Canvas() : Canvas();
}

TSize TsSpeedButton::MeasureCaption()
{
    const String caption = Caption();
    if (!showCaption_ || caption.empty())
        return TSize{0, 0};
    TCanvas* canvas = skinData_->CacheBitmap->Canvas();
    canvas->Font()->Assign(Font());
    HDC dc = canvas->Handle();
    HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
    // A negative limit becomes 0. DrawText then breaks at each word and widens the rectangle to
    // the longest one, so a usable size still comes back.
    RECT r{0, 0, std::max(CaptionWidthLimit(), 0), 0};
    // DT_CALCRECT draws nothing and just adjusts the rectangle. The tab and word-break flags are
    // those PaintCaption draws with; if they differed, the measured and the drawn line breaks
    // would not agree.
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    SelectObject(dc, old);
    return TSize{r.right - r.left, r.bottom - r.top};
}

// Places the caption so that caption and glyph together form one block, which alignment_ moves
// within the margins. GlyphRect works out the same block from its own copy of the formulas, so a
// change to one has to be made in the other as well.
TRect TsSpeedButton::CaptionRect()
{
    const TSize t = MeasureCaption();
    const int A = ArrowWidth(), M = ContentMargin(), GW = ButtonGlyphWidth(), GH = ButtonGlyphHeight();
    const bool glyphShown = GW > 0;
    const int S = glyphShown && !Caption().empty() ? Spacing() : 0;
    const int gap = GW > 0 ? Spacing() : 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    switch (Layout()) {
    case blGlyphLeft:
    case blGlyphRight: {
        // F is the free space on each side of the block beyond the margin. With Width 100, no
        // arrow, a 16-pixel glyph, spacing 4, text 40 and margin 4 it is 40 / 2 - 4 = 16. Centred,
        // the text then runs from 40 to 80; left-justified from 24 to 64; right-justified from 56
        // to 96.
        const int F = (Width() - A - GW - S - t.cx) / 2 - M;
        top = (Height() - t.cy) / 2;
        bottom = Height() - top;
        if (Layout() == blGlyphLeft) {
            if (alignment_ == taLeftJustify) {
                left = M + GW + gap;
                right = Width() - A - M - 2 * F;
            } else if (alignment_ == taRightJustify) {
                left = M + 2 * F + GW + gap;
                right = Width() - A - M;
            } else {
                left = M + F + GW + gap;
                right = Width() - A - M - F;
            }
        } else {
            left = alignment_ == taLeftJustify ? M : alignment_ == taRightJustify ? M + 2 * F : M + F;
            right = left + t.cx;
        }
        break;
    }
    case blGlyphTop:
    case blGlyphBottom: {
        const int S2 = glyphShown && !Caption().empty() ? Spacing() : 0;
        // The same idea vertically. With Height 60, a glyph of 16, spacing 4, text 14 and margin
        // 4, V is 26 / 2 - 4 = 9: under the glyph the text spans 33 to 47, above it 13 to 27.
        // alignment_ plays no part in these two layouts.
        const int V = (Height() - GH - S2 - t.cy) / 2 - M;
        left = (Width() - t.cx - A) / 2;
        right = Width() - left - A;
        if (Layout() == blGlyphTop) {
            top = M + V + GH + S2;
            bottom = Height() - V - M;
        } else {
            top = M + V;
            bottom = Height() - V - M - GH - S2;
        }
        break;
    }
    }
    // One pixel of slack on the left and two on the right widen the measured rectangle, and
    // textOffset_ moves both edges alike. In the example above, 40 to 80 becomes 39 to 82.
    TRect r{left + textOffset_ - 1, top, right + textOffset_ + 2, bottom};
    // A pressed button's content moves one pixel right and down. GlyphRect does the same, so the
    // caption and the glyph move together.
    if (ButtonState() == 2)
        r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    return r;
}

// Returns an empty rectangle when there is no glyph, which PaintGlyph recognises by its width. The
// position depends on the caption's measured size, so it changes with the text, the font and
// showCaption_.
TRect TsSpeedButton::GlyphRect()
{
    const int GW = ButtonGlyphWidth(), GH = ButtonGlyphHeight();
    if (GW <= 0 || GH <= 0)
        return TRect{};
    const TSize t = showCaption_ ? MeasureCaption() : TSize{0, 0};
    const bool withCaption = showCaption_ && !Caption().empty();
    const int A = ArrowWidth(), M = ContentMargin(), S = withCaption ? Spacing() : 0;
    int left = 0, top = (Height() - GH) / 2;
    switch (Layout()) {
    case blGlyphLeft: {
        const int F = (Width() - A - GW - S - t.cx) / 2 - M;
        left = alignment_ == taLeftJustify ? M : alignment_ == taRightJustify ? M + 2 * F : M + F;
        break;
    }
    case blGlyphRight:
        if (alignment_ == taLeftJustify)
            left = CaptionRect().Right + Spacing();
        else if (alignment_ == taRightJustify)
            left = Width() - A - GW - M;
        else
            left = (Width() + S + t.cx - A - GW) / 2;
        break;
    case blGlyphTop:
    case blGlyphBottom: {
        const int V = (Height() - GH - S - t.cy) / 2 - M;
        left = (Width() - A - GW) / 2 + 1;
        // V and the margin are counted from the top for a glyph above the text and from the bottom
        // for one below it, mirroring the caption's rectangle.
        top = Layout() == blGlyphTop ? V + M : Height() - M - GH - V;
        break;
    }
    }
    TRect r{left, top, left + GW, top + GH};
    if (ButtonState() == 2)
        r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    // A reflected glyph is raised by a sixth of its height, so one 24 pixels high moves up by 4.
    // Its size stays the same.
    if (reflected_) {
        const int up = r.Height() / 6;
        r.Top -= up;
        r.Bottom -= up;
    }
    return r;
}

void TsSpeedButton::WriteCaption(const TRect& rect, Cardinal flags)
{
    // DT_SINGLELINE would switch off the word breaking that the caption was measured with, so it
    // is taken out of whatever flags come in.
    flags = DrawTextBiDiModeFlags(flags & ~static_cast<Cardinal>(DT_SINGLELINE));
    TRect r = rect;
    if (Skinned()) {
        // The last argument is true for hot and pressed alike, so both states get the same kind of
        // text.
        WriteControlText(skinData_->CacheBitmap->Canvas(), Caption(), Enabled(), r, flags, skinData_, ButtonState() > 0);
        return;
    }
    HDC dc = Canvas()->Handle();
    // Font, background mode and text colour are changed below. Saving the whole DC state brings
    // them all back in one step, and the font is no longer selected when the canvas goes on using
    // the DC.
    const int saved = SaveDC(dc);
    SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    const String caption = Caption();
    if (Enabled()) {
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rc, flags);
    } else {
        // Embossed: highlight one pixel down-right under the shadow.
        OffsetRect(&rc, 1, 1);
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rc, flags);
        OffsetRect(&rc, -1, -1);
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rc, flags);
    }
    RestoreDC(dc, saved);
}

void TsSpeedButton::PaintCaption()
{
    if (!showCaption_ || Caption().empty())
        return;
    TCanvas* canvas = Target();
    if (canvas != Canvas()) // the button's own canvas has the font already
        canvas->Font()->Assign(Font());
    // With a clear brush the text is drawn without filling the area behind it, which would cover
    // the face already painted.
    canvas->Brush()->SetStyle(bsClear);
    WriteCaption(CaptionRect(), TextAlignFlags(this, textAlignment_) | DT_EXPANDTABS | DT_WORDBREAK);
}

void TsSpeedButton::PaintGlyph()
{
    const TRect r = GlyphRect();
    if (r.Width() <= 0)
        return;
    // Skinned or not, one painter draws the glyph, so its blend, grey and
    // disabled look hold on the platform face as well.
    const bool intoCache = Target() != Canvas();
    TsButtonGlyph glyph;
    // An empty bitmap is passed as nullptr, by the same width test with which ButtonGlyphWidth
    // turns to the image list. The size in GlyphRect and the picture drawn thus belong to the same
    // source.
    glyph.Glyph = Glyph()->Width() > 0 ? Glyph() : nullptr;
    glyph.NumGlyphs = std::max(1, NumGlyphs());
    glyph.Images = images_;
    glyph.ImageIndex = imageIndex_;
    glyph.Blend = blend_;
    glyph.Grayed = grayed_;
    glyph.DisabledGlyphKind = disabledGlyphKind_;
    glyph.Reflected = reflected_;
    glyph.Enabled = Enabled();
    glyph.Down = Down();
    glyph.SkinData = skinData_;
    glyph.GlyphRect = r;
    glyph.State = ButtonState();
    glyph.Width = Width();
    glyph.Height = Height();
    // A null canvas says that the picture goes into the cache of SkinData; the button's own canvas
    // is handed over when it paints directly.
    DrawButtonGlyph(glyph, intoCache ? nullptr : Canvas());
}

void TsSpeedButton::PaintArrow(const TRect& r, bool pressed, TColor colour)
{
    const int off = pressed ? 1 : 0;
    DrawSmallArrow(Target(), colour, TRect{r.Left + off, r.Top + off, r.Right + off, r.Bottom + off}, 8);
}

// Composes the whole picture in the cache, with the parent's background first and the OnPaint
// handler last. False means that the button is on hold and callers should put nothing on the
// screen.
bool TsSpeedButton::RebuildCache()
{
    TsBackdropQuery query;
    if (Parent())
        QueryControlBackdrop(query, Parent(), false);
    // The button puts itself on hold here. SKC_PARENTUPDATED or SKC_REPAINT lifts the hold in
    // HandleSkinCommand and paints it then.
    if (query.Kind == 3) {
        skinData_->SetUpdating(true);
        return false;
    }
    // With an empty background bitmap there is nothing to paint over. The cache and the
    // BackgroundChanged mark stay as they are, so a cache marked stale is tried again at the next
    // painting.
    if (query.Kind == 2 && query.Bmp && query.Bmp->Width() == 0)
        return true;
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);
    skinData_->PrepareCache();
    TBitmap* cache = skinData_->CacheBitmap;
    cache->Canvas()->Font()->Assign(Font());
    const TPoint at{Left(), Top()};
    TsSkinManager* manager = skinData_->GetSkinManager();
    if (buttonStyle_ == tbsSeparator || buttonStyle_ == tbsDivider) {
        // Separators and dividers have no face of their own: they show the part of the parent's
        // picture behind them, found by adding the button's position to the backdrop's offset, or
        // else a plain fill colour.
        if (backdrop.Ready && backdrop.Bmp)
            BitBlt(cache->Canvas()->Handle(), 0, 0, Width(), Height(), backdrop.Bmp->Canvas()->Handle(),
                   backdrop.X + Left(), backdrop.Y + Top(), SRCCOPY);
        else
            FillRect32(cache, TRect{0, 0, Width(), Height()}, backdrop.FillColor, 255);
        // The divider line is two pixels wide around the middle, so a button 8 wide gets it from 3
        // to 5. Both indexes are checked before use, since a skin may lack the section or the
        // mask.
        if (buttonStyle_ == tbsDivider && manager) {
            const Integer section = manager->GetSkinIndex("DIVIDER");
            const Integer mask = manager->GetMaskIndex(section, "DIVIDER", "BORDERSMASK");
            if (manager->IsValidSkinIndex(section) && manager->IsValidImgIndex(mask))
                PaintMaskRect(cache, TRect{Width() / 2 - 1, 0, Width() / 2 + 1, Height()}, false, manager, true, 0,
                              manager->Masks[static_cast<std::size_t>(mask)], backdrop);
        }
    } else {
        const int A = ArrowWidth();
        int state = ButtonState();
        if (buttonStyle_ == tbsDropDown) {
            // While the menu is open, or the button is down, both parts are painted pressed: the
            // main part below uses this same state. Without menuShowing_ the face would look
            // released although its menu is still up.
            state = menuShowing_ || Down() || State() == bsDown ? 2 : skinData_->IsHot() ? 1 : 0;
            const TRect arrow{Width() - A, 0, Width(), Height()};
            PaintControlBackground(skinData_, backdrop, state, arrow, at, cache);
            if (manager && manager->IsValidImgIndex(skinData_->BorderMaskIndex))
                PaintMaskRect(cache, arrow, false, manager, true, state,
                              manager->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)], backdrop);
            TColor colour = Font()->Color();
            // The font colour comes from entry 0 for the normal state and entry 1 for hot; min()
            // makes the pressed state 2 share entry 1.
            if (manager && manager->IsValidSkinIndex(skinData_->SectionIndex))
                colour = manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)]
                             .Props[std::min(state, 1)]
                             .FontColor;
            PaintArrow(arrow, state == 2, colour);
        }
        const TRect main{0, 0, Width() - A, Height()};
        // Hue and saturation are the main part's: the arrow part, painted
        // already, keeps its own colours.
        std::unique_ptr<TBitmap> arrowPart;
        // The copy is made just when a colour change is due, as the hue and saturation functions
        // work on the whole cache bitmap and would change the arrow part too.
        if (A > 0 && (skinData_->HUEOffset() != 0 || skinData_->Saturation() != 0)) {
            arrowPart.reset(CreateBitmap32(A, Height()));
            BitBlt(arrowPart->Canvas()->Handle(), 0, 0, A, Height(), cache->Canvas()->Handle(), Width() - A, 0,
                   SRCCOPY);
        }
        const auto restoreArrowPart = [&] {
            if (arrowPart)
                BitBlt(cache->Canvas()->Handle(), Width() - A, 0, A, Height(), arrowPart->Canvas()->Handle(), 0, 0,
                       SRCCOPY);
        };
        // The order of painting decides what lies on top. With drawOverBorder_ the section is
        // painted first and the text and glyph go over it; otherwise the border mask comes last
        // and covers them at the edges.
        if (drawOverBorder_) {
            PaintControlSection(skinData_, backdrop, state, main, at, cache, true);
            restoreArrowPart();
            PaintCaption();
            PaintGlyph();
        } else {
            PaintControlBackground(skinData_, backdrop, state, main, at, cache);
            // The colour changes run before the caption, the glyph and the border mask are
            // painted, so just the background is shifted and those three keep their own colours.
            if (skinData_->HUEOffset() != 0)
                ShiftBitmapHue(cache, skinData_->HUEOffset());
            if (skinData_->Saturation() != 0)
                ChangeBitmapSaturation(cache, skinData_->Saturation());
            restoreArrowPart();
            PaintCaption();
            PaintGlyph();
            if (manager && manager->IsValidImgIndex(skinData_->BorderMaskIndex))
                PaintMaskRect(cache, main, false, manager, true, state,
                              manager->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)], backdrop);
        }
    }
    // The disabled look is laid over the finished picture, caption and glyph included. The OnPaint
    // handler comes after it, so what the handler draws is not dimmed.
    if (!Enabled())
        ApplyDisabledLook(cache, disabledKind_, Parent(), at, backdrop);
    if (OnPaint)
        OnPaint(this, cache);
    // The mark is cleared just for a picture painted to the end; the early returns above leave it
    // as it was.
    skinData_->BackgroundChanged = false;
    return true;
}

namespace {
// The filled arrow of a drop-down part, pointing down.
void DrawDropDownTriangle(HDC dc, int x, int y)
{
    // The triangle is 5 pixels wide and 5 high with x, y at its upper left, which is why callers
    // centre it with (size - 5) / 2.
    POINT triangle[3] = {{x, y}, {x + 5, y}, {x + 2, y + 5}};
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clBtnText)));
    HPEN pen = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(clBtnText)));
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Polygon(dc, triangle, 3);
    // The old brush and pen go back into the DC first, because GDI objects must not be deleted
    // while they are selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}
} // namespace

// The face as the system's visual style draws a button: a flat button as a
// tool-bar button, another as a push button, over the parent's background.
void TsSpeedButton::PaintThemedFace(HDC dc)
{
    TThemeServices& themes = ThemeServices();
    // The parent's background is painted first, since themed parts can be partly transparent, at
    // rounded corners for example, and would otherwise show old pixels there.
    PerformEraseBackground(this, dc);
    const int A = ArrowWidth();
    const bool pushed = State() == bsDown || State() == bsExclusive;
    // Disabled goes before pressed and pressed before hot. The values also index the two state
    // tables below, so the order here and in the tables must stay the same.
    enum { Normal, Hot, Pressed, Disabled } look = !Enabled() ? Disabled : pushed ? Pressed
                                                                 : MouseInControl() ? Hot
                                                                                    : Normal;
    const wchar_t* cls = Flat() ? L"TOOLBAR" : L"BUTTON";
    const int part = Flat() ? static_cast<int>(TP_BUTTON) : static_cast<int>(BP_PUSHBUTTON);
    const int toolStates[] = {TS_NORMAL, TS_HOT, TS_PRESSED, TS_DISABLED};
    const int pushStates[] = {PBS_NORMAL, PBS_HOT, PBS_PRESSED, PBS_DISABLED};
    const int* states = Flat() ? toolStates : pushStates;
    themes.DrawElement(dc, cls, part, states[look], TRect{0, 0, Width() - A, Height()});
    if (buttonStyle_ != tbsDropDown)
        return;
    const TRect arrow{Width() - A, 0, Width(), Height()};
    // The arrow part is shown pressed while its menu is open even if the main part is not;
    // otherwise it takes the look of the main part.
    const bool arrowDown = menuShowing_ || Down() || pushed;
    themes.DrawElement(dc, cls, part, arrowDown ? states[Pressed] : states[look], arrow);
    const int off = Flat() && arrowDown ? 1 : 0;
    DrawDropDownTriangle(dc, (A - 5) / 2 + arrow.Left + off, (Height() - 5) / 2 + arrow.Top + off);
}

// Draws directly on the canvas with no cache between. With face false the push-button face is left
// out and just the caption and glyph are painted; a divider is drawn in either case.
void TsSpeedButton::PaintUnskinned(bool face)
{
    TCanvas* canvas = Canvas();
    canvas->Lock();
    // The state is brought in line with Enabled before anything reads it. A button enabled again
    // returns to held down if it is the Down one of a group (GroupIndex not 0), otherwise to up.
    if (!Enabled())
        SetState(bsDisabled);
    else if (State() == bsDisabled)
        SetState(Down() && GroupIndex() != 0 ? bsExclusive : bsUp);
    HDC dc = canvas->Handle();
    TThemeServices& themes = ThemeServices();
    if (buttonStyle_ == tbsDivider) {
        if (themes.ThemesEnabled()) {
            PerformEraseBackground(this, dc);
            themes.DrawElement(dc, L"TOOLBAR", TP_SEPARATOR, TS_NORMAL,
                               TRect{Width() / 2 - 1, 0, Width() / 2 + 3, Height()});
        } else {
            RECT r{Width() / 2 - 1, 0, Width() / 2 + 1, Height()};
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        }
    } else if (buttonStyle_ != tbsSeparator && face && themes.ThemesEnabled()) {
        PaintThemedFace(dc);
    } else if (buttonStyle_ != tbsSeparator && face) {
        const int A = ArrowWidth();
        const bool pushed = State() == bsDown || State() == bsExclusive;
        const bool hot = MouseInControl() && Enabled();
        const bool designing = ComponentState().Contains(csDesigning);
        RECT r{0, 0, Width() - A, Height()};
        if (Flat()) {
            // A flat button has an edge just while it is pressed, hot or being designed. At rest
            // it is filled with its colour, or left untouched if transparent so that the parent
            // shows through.
            if (pushed || hot || designing)
                DrawEdge(dc, &r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                         BF_RECT | (Transparent() ? 0 : BF_MIDDLE));
            else if (!Transparent())
                FillSolidRect(dc, TRect{r.left, r.top, r.right, r.bottom}, Color());
            InflateRect(&r, -1, -1);
        } else {
            // DFCS_ADJUSTRECT shrinks r to the area inside the frame, so that the held-down
            // pattern below does not paint over the edges.
            DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pushed ? DFCS_PUSHED : 0));
        }
        if (State() == bsExclusive && !(Flat() && hot)) {
            HBRUSH brush = HeldDownBrush();
            // A one-bit pattern brush takes its colours from the DC: 0 bits use the text colour
            // and 1 bits the background colour. Both must be set before FillRect and are put back
            // afterwards for the caption.
            const COLORREF text = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnFace)));
            const COLORREF back = SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
            FillRect(dc, &r, brush);
            SetTextColor(dc, text);
            SetBkColor(dc, back);
            DeleteObject(brush);
        }
        if (buttonStyle_ == tbsDropDown) {
            RECT ar{Width() - A, 0, Width(), Height()};
            const bool arrowDown = menuShowing_ || Down() || pushed;
            if (arrowDown) {
                if (Flat())
                    DrawEdge(dc, &ar, BDR_SUNKENOUTER, BF_RECT | (Transparent() ? 0 : BF_MIDDLE));
                else
                    DrawFrameControl(dc, &ar, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
            } else if (!Flat()) {
                DrawFrameControl(dc, &ar, DFC_BUTTON, DFCS_BUTTONPUSH);
            } else if (hot) {
                DrawEdge(dc, &ar, BDR_RAISEDINNER, BF_RECT | (Transparent() ? 0 : BF_MIDDLE));
            }
            const int off = pushed ? 1 : 0;
            DrawDropDownTriangle(dc, (A - 5) / 2 + ar.left + off, (Height() - 5) / 2 + off);
        }
    }
    // Separators and dividers carry neither a caption nor a glyph, even if the properties are set.
    if (buttonStyle_ != tbsSeparator && buttonStyle_ != tbsDivider) {
        PaintCaption();
        PaintGlyph();
    }
    canvas->Unlock();
}

void TsSpeedButton::Paint()
{
    TsSkinManager* manager = skinData_->GetSkinManager();
    // A button that came up before the skin was active may have no section yet; it is looked up
    // here, before Skinned() decides which way to paint.
    if (manager && manager->SkinData->IsActive && skinData_->SectionIndex <= 0)
        skinData_->UpdateIndexes();
    if (!Skinned()) {
        PaintUnskinned(true);
        return;
    }
    if (Width() <= 0 || Height() <= 0)
        return;
    HDC dc = Canvas()->Handle();
    // During a fade the timer's work image is the current picture. If the button was resized
    // meanwhile, the widths differ and the image is passed over in favour of the cache.
    if (AnimationRunning() && animTimer_->WorkImage->Width() == Width()) {
        BitBlt(dc, 0, 0, Width(), Height(), animTimer_->WorkImage->Canvas()->Handle(), 0, 0, SRCCOPY);
        return;
    }
    // Down, NumGlyphs and Spacing are compared with the values of the last painting, as nothing in
    // the setters here marks the cache for them. A hot or pressed button is rebuilt at each
    // painting outside a fade.
    if (ButtonState() > 0 || Down() != lastDown_ || NumGlyphs() != lastNumGlyphs_ || Spacing() != lastSpacing_)
        skinData_->BackgroundChanged = true;
    lastDown_ = Down();
    lastNumGlyphs_ = NumGlyphs();
    lastSpacing_ = Spacing();
    lastLayout_ = Layout();
    // UrgentPaint skips the rebuild and shows the cache as it stands. When RebuildCache reports a
    // hold, nothing is copied and the screen keeps its old picture.
    if (skinData_->BackgroundChanged && !skinData_->UrgentPaint && !RebuildCache())
        return;
    BitBlt(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
}

bool TsSpeedButton::AnimationRunning() const { return animTimer_ && animTimer_->Enabled(); }

// Brings the button to the screen at once, without waiting for a paint message. The control has no
// window of its own, so the picture is copied into the parent's DC at Left and Top.
void TsSpeedButton::FastRepaint()
{
    // Copying to the parent's DC needs a parent with a live, visible window. The other tests keep
    // the button quiet while it is being created, loaded or destroyed and while a form animation
    // runs.
    if (ControlState().Contains(csCreating) || Busy(this) || !Parent() || FormAnimationRunning ||
        !Parent()->HandleAllocated() || !Visible() || !IsWindowVisible(Parent()->Handle()))
        return;
    if (!Skinned() || ComponentState().Contains(csDesigning)) {
        Repaint();
        return;
    }
    if (skinData_->UpdatingNow)
        return;
    if (skinData_->BackgroundChanged) {
        if (!RebuildCache())
            return;
        // csPaintCopy says that a sibling is having this button painted into its own cache.
        // Painting the siblings from here again could make two overlapping buttons call each other
        // without end.
        if (!ControlState().Contains(csPaintCopy))
            PaintOverlappingSiblings(skinData_->CacheBitmap->Canvas());
    }
    TBitmap* image = AnimationRunning() && animTimer_->WorkImage->Width() == Width() ? animTimer_->WorkImage
                                                                                      : skinData_->CacheBitmap;
    HDC dc = GetDC(Parent()->Handle());
    BitBlt(dc, Left(), Top(), Width(), Height(), image->Canvas()->Handle(), 0, 0, SRCCOPY);
    ReleaseDC(Parent()->Handle(), dc);
}

// This button's picture is copied over the parent's surface directly, which would wipe out opaque
// siblings lying in the same area. They are therefore painted into the picture beforehand.
void TsSpeedButton::PaintOverlappingSiblings(TCanvas* canvas)
{
    if (!Parent())
        return;
    HDC dc = canvas->Handle();
    const TRect mine = BoundsRect();
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        if (c == this || !c->Visible() || !c->ControlStyle().Contains(csOpaque))
            continue;
        const TPoint topLeft{c->Left(), c->Top()};
        // The corner is the last pixel that belongs to the sibling, hence the -1; a control that
        // merely touches this one's edge does not count as overlapping.
        const TPoint bottomRight{c->Left() + c->Width() - 1, c->Top() + c->Height() - 1};
        if (!mine.Contains(topLeft) && !mine.Contains(bottomRight))
            continue;
        const int saved = SaveDC(dc);
        // Moves the origin so that the sibling can paint from its own 0, 0: one at Left 50 over a
        // button at Left 40 starts 10 pixels in. The clip keeps it within its own size.
        OffsetViewportOrgEx(dc, c->Left() - Left(), c->Top() - Top(), nullptr);
        IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
        c->SetControlState(c->ControlState() + TControlState{csPaintCopy});
        c->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
        c->SetControlState(c->ControlState() - TControlState{csPaintCopy});
        RestoreDC(dc, saved);
    }
}

void TsSpeedButton::ChangeState(bool pressed, bool allowed)
{
    // An action-bar popup (TPopupActionBar) showing its own pop-up would
    // skip the change; the class library's menus are all plain popups.
    TsSkinManager* manager = skinData_->GetSkinManager();
    const TsGeneralData* section = manager && manager->IsValidSkinIndex(skinData_->SectionIndex)
                                       ? &manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)]
                                       : nullptr;
    // The animation starts from the picture in the cache: one that is
    // missing, of another size or waiting for a rebuild would fade from a
    // stale look, so the button is only repainted then.
    const TBitmap* cache = skinData_->CacheBitmap;
    const bool cleanCache = cache && cache->Width() == Width() && cache->Height() == Height() &&
                            !skinData_->BackgroundChanged;
    // Set after cleanCache has been worked out, which reads this same mark. Moved up, it would
    // make the cache look stale each time and no fade would ever start.
    skinData_->BackgroundChanged = true;
    if (allowed && cleanCache && !SkinChangeInProgress && !SkinLoading && Skinned() && section &&
        section->FadingEnabled && !FadesSuspended) {
        StartAnimation(pressed);
    } else {
        StopAnimation();
        FastRepaint();
    }
    skinData_->UpdateGlow(pressed, nullptr);
}

// Fades from the cached picture to the newly built one; half gives the short fade used for presses
// and releases. The caller must have changed the button's state already, because the second
// RebuildCache paints the look the fade ends in.
void TsSpeedButton::StartAnimation(bool half)
{
    if (ComponentState().Contains(csDesigning))
        return;
    // The steps a running fade kept, at least 1 and at most the new fade's
    // own: a fade past its end (or a halved one) would start at no step or
    // beyond its last.
    int remaining = 1;
    if (animTimer_) {
        // A fade of 10 iterations broken off at step 7 leaves 3. If the new one has 8, halved to
        // 4, it starts at min(3, 4) = 3; after a fade with nothing left it starts at 1.
        remaining = std::max(1, animTimer_->Iterations - animTimer_->Step);
        TsAnimTimer* gone = animTimer_;
        // The member is cleared before the delete, so that painting triggered meanwhile finds no
        // half-destroyed timer.
        animTimer_ = nullptr;
        delete gone;
    }
    TsSkinManager* manager = skinData_->GetSkinManager();
    const TsGeneralData* section = manager && manager->IsValidSkinIndex(skinData_->SectionIndex)
                                       ? &manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)]
                                       : nullptr;
    if (!section || !section->FadingEnabled || FadesSuspended)
        return;
    if (!skinData_->CacheBitmap || skinData_->CacheBitmap->Width() != Width())
        RebuildCache(); // the look before the change
    animTimer_ = new TsAnimTimer(this);
    animTimer_->Prepare(skinData_);
    if (half)
        animTimer_->Iterations /= 2;
    animTimer_->Step = std::min(remaining, std::max(animTimer_->Iterations, 1));
    PaintOverlappingSiblings(skinData_->CacheBitmap->Canvas());
    // The old picture must be copied before RebuildCache overwrites the same bitmap with the new
    // look. Otherwise both ends of the fade would be equal.
    animTimer_->FromImage->Assign(skinData_->CacheBitmap);
    // On hold, the timer stays prepared but is not switched on. AnimationRunning is then false,
    // and a later StartAnimation or StopAnimation disposes of it.
    if (!RebuildCache())
        return;
    PaintOverlappingSiblings(skinData_->CacheBitmap->Canvas());
    RestoreControlCorners(skinData_, ButtonState(), 15);
    animTimer_->SetEnabled(true);
    // The first step is painted right away, so the button reacts without waiting for the timer's
    // first tick.
    animTimer_->PaintStep();
}

void TsSpeedButton::StopAnimation()
{
    if (!animTimer_)
        return;
    TsAnimTimer* gone = animTimer_;
    // Cleared first, so that the FastRepaint below finds no animation and shows the cache instead
    // of the work image.
    animTimer_ = nullptr;
    const bool stepped = gone->Step > 0;
    gone->SetEnabled(false);
    delete gone;
    // A fade that had taken a step may have left an in-between picture on the screen, so the final
    // look is painted over it. This is left out while destroying or designing.
    if (!ComponentState().Contains(csDestroying) && !ComponentState().Contains(csDesigning) && stepped) {
        skinData_->BackgroundChanged = true;
        FastRepaint();
    }
}

// OnMouseEnter comes from the class library's handling of CM_MOUSEENTER,
// which every caller passes the notice on to.
void TsSpeedButton::MouseEnterSkinned()
{
    // A second enter notice without a leave between them is ignored, or the fade would start over.
    // Separators and dividers have no hot look.
    if (skinData_->MouseInside || buttonStyle_ == tbsSeparator || buttonStyle_ == tbsDivider)
        return;
    skinData_->MouseInside = true;
    if (TsSkinManager* manager = skinData_->GetSkinManager())
        manager->SetActiveGraphControl(this);
    ChangeState(false, AnimationAllowed(aeMouseEnter, animatEvents_, skinData_->GetSkinManager()));
}

// raiseEvent: no CM_MOUSELEAVE reaches the class library's handling (which
// raises OnMouseLeave) after this.
void TsSpeedButton::MouseLeaveSkinned(bool raiseEvent)
{
    // Together with the reset below, this makes a leave count once, although WM_MOUSELEAVE,
    // CM_MOUSELEAVE and SKC_MOUSELEAVE can all report it.
    if (!skinData_->MouseInside)
        return;
    if (raiseEvent && OnMouseLeave)
        OnMouseLeave(this);
    skinData_->MouseInside = false;
    // The manager's hot control is cleared just if it is still this button; another one may have
    // taken its place already.
    if (TsSkinManager* manager = skinData_->GetSkinManager(); manager && manager->HotGraphicControl == this)
        manager->SetActiveGraphControl(nullptr);
    if (State() == bsDown)
        SetState(bsUp);
    // A hidden button is just marked stale, since there is nothing on the screen to fade or
    // repaint.
    if (!Visible())
        skinData_->BackgroundChanged = true;
    else
        ChangeState(false, AnimationAllowed(aeMouseLeave, animatEvents_, skinData_->GetSkinManager()));
}

void TsSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // No hint pops up over a pressed button or its menu: the first press
    // switches the application's hints off until the release (or until
    // the menu's first item is drawn).
    if (!HintsHiddenForMenu && Application) {
        SavedShowHint = Application->ShowHint();
        Application->SetShowHint(false);
        HintsHiddenForMenu = true;
    }
    // A press opens the menu on the arrow part, or anywhere if there is no OnClick. On a button 60
    // wide with a handler, x = 45 lies beyond 44 and opens it, while x = 44 is an ordinary press
    // for the base class.
    if (button == mbLeft && Enabled() && buttonStyle_ == tbsDropDown && dropdownMenu_ &&
        (x > Width() - 16 || !OnClick)) {
        currentDropDownButton = this;
        StopAnimation();
        // One drop-down menu at a time: a press while one is open does
        // nothing more.
        if (dropDownMenuOpen)
            return;
        MenuSpeedButton = this;
        if (TsSkinManager* manager = skinData_->GetSkinManager())
            TsSkinableMenus::Of(manager)->AttachMenu(dropdownMenu_, manager->Active());
        // These flags must be set before Popup, which does not return until the menu closes: they
        // keep the face pressed during that time and turn away further presses.
        menuShowing_ = true;
        dropDownMenuOpen = true;
        skinData_->BackgroundChanged = true;
        // Without OnClick the whole button serves the menu, so all of it goes down; it is let up
        // again after the menu closes.
        if (!OnClick)
            SetState(bsDown);
        FastRepaint();
        // The menu opens one pixel below the button's lower left corner. Left and Top are relative
        // to the parent, so its window does the conversion to screen coordinates.
        POINT p{Left(), Top() + Height() + 1};
        ::ClientToScreen(Parent()->Handle(), &p);
        dropdownMenu_->SetPopupComponent(this);
        dropdownMenu_->Popup(p.x, p.y); // returns when the menu closed
        menuShowing_ = false;
        dropDownMenuOpen = false;
        currentDropDownButton = nullptr;
        MenuSpeedButton = nullptr;
        RestoreHints();
        // The menu's own loop took the mouse messages, so the button may have missed that the
        // mouse left. The leave notice is sent by hand if the cursor is now outside; without it
        // the button would stay hot.
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT mine{Left(), Top(), Left() + Width(), Top() + Height()};
        MapWindowPoints(Parent()->Handle(), nullptr, reinterpret_cast<POINT*>(&mine), 2);
        if (!PtInRect(&mine, cursor))
            Perform(CM_MOUSELEAVE, 0, 0);
        if (!OnClick)
            SetState(bsUp);
        skinData_->BackgroundChanged = true;
        if (Skinned())
            FastRepaint();
        else
            Repaint();
        return;
    }
    TSpeedButton::MouseDown(button, shift, x, y);
}

// Can be called repeatedly: the flag is cleared, so a second call does not put the saved setting
// back over a later change. Both the closing menu and MouseUp come through here.
void TsSpeedButton::RestoreHints()
{
    if (HintsHiddenForMenu && Application)
        Application->SetShowHint(SavedShowHint);
    HintsHiddenForMenu = false;
}

void TsSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Nothing more is done for a button being destroyed, neither the hints nor the base class's
    // handling of the release.
    if (ComponentState().Contains(csDestroying))
        return;
    RestoreHints();
    if (button == mbLeft && Enabled() && buttonStyle_ == tbsDropDown) {
        menuShowing_ = false;
        if (currentDropDownButton == this)
            currentDropDownButton = nullptr;
    }
    TSpeedButton::MouseUp(button, shift, x, y);
}

// Carries out a skin command sent to the button. True means that it is finished; on false WndProc
// goes on with the message, as with a repaint command or one meant for another manager.
bool TsSpeedButton::HandleSkinCommand(TMessage& message)
{
    const NativeInt manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    // LParam names the manager that sent the command. A button without a manager, or with a
    // different one, takes no part in its skin changes.
    const bool own = manager != 0 && message.LParam == manager;
    TControlStyle style = ControlStyle();
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        if (Skinned()) {
            style.Include(csOpaque);
            SetControlStyle(style);
        }
        Repaint();
        return true;
    case SKC_REMOVESKIN:
        if (!own || ComponentState().Contains(csDestroying))
            return false;
        StopAnimation();
        CommonSkinWndProc(message, skinData_);
        // Lifts a hold that the skinned parent may have caused; with the skin gone, no later
        // notice from it should be needed to get the button painted.
        skinData_->SetUpdating(false);
        // The class library's own button keeps csOpaque unless it is
        // transparent: only then does the skin's opacity go.
        if (Transparent())
            style.Exclude(csOpaque);
        SetControlStyle(style);
        if (Visible())
            Repaint();
        TSpeedButton::WndProc(message);
        return true;
    case SKC_REFRESH:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        if (Visible())
            Repaint();
        return true;
    case SKC_PARENTUPDATED:
        // A button held back while its parent was busy paints now.
        if (!skinData_->PaintSuspended())
            return false;
        skinData_->SetUpdating(false);
        FastRepaint();
        return true;
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    // The hold is lifted and the cache marked stale before FastRepaint, which returns early on the
    // one and reuses the old picture without the other.
    case SKC_REPAINT:
        skinData_->SetUpdating(false);
        skinData_->BackgroundChanged = true;
        FastRepaint();
        return false;
    case SKC_MOUSELEAVE:
        // No CM_MOUSELEAVE reaches the base class on this path, so the method is told to raise
        // OnMouseLeave itself.
        MouseLeaveSkinned(true);
        return true;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

// Messages pass through in stages: skin commands, the plain path of an unskinned button, what must
// happen before the base class sees the message, the engine's common handling, the base class, and
// what depends on the state the base class has set.
void TsSpeedButton::WndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    const bool designing = ComponentState().Contains(csDesigning);
    if (!ControlReadyForPaint(this) || !Skinned()) {
        if (message.Msg == CM_MOUSEENTER && Enabled() && !designing) {
            // MouseInside is kept up to date without a skin as well, so it is right when a skin
            // becomes active under the mouse.
            skinData_->MouseInside = true;
        } else if (message.Msg == CM_MOUSELEAVE && Enabled() && !designing) {
            skinData_->MouseInside = false;
            if (State() == bsDown)
                SetState(bsUp);
        }
        TSpeedButton::WndProc(message);
        return;
    }
    if (message.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(message.WParam)) {
        case SKC_ISUPDATING:
            message.Result = skinData_->UpdatingNow ? 1 : 0;
            return;
        case SKC_SECTIONREPAINT:
            FastRepaint();
            return;
        case SKC_STOPFADING:
            StopAnimation();
            return;
        default:
            break;
        }
    }
    switch (message.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        if (Visible())
            skinData_->BackgroundChanged = true;
        break;
    // The cache covers the whole rectangle, background included, so erasing beforehand would just
    // cause flicker.
    case WM_ERASEBKGND:
        return;
    case WM_LBUTTONUP:
        // The running press fade is ended and the cache rebuilt before the release is handled.
        // ChangeState needs a clean cache to start the release fade from, and it gets one here.
        if (!designing && AnimationRunning() && animTimer_->WorkImage->Width() == Width()) {
            StopAnimation();
            skinData_->BackgroundChanged = true;
            FastRepaint();
        }
        break;
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        if (Enabled()) {
            // A WM_MOUSELEAVE has the method raise OnMouseLeave itself; for CM_MOUSELEAVE the base
            // class raises it in the call that follows, so raising it here too would fire it
            // twice.
            MouseLeaveSkinned(message.Msg == WM_MOUSELEAVE);
            TSpeedButton::WndProc(message);
            return;
        }
        break;
    case CM_VISIBLECHANGED:
        skinData_->BackgroundChanged = true;
        // A button hidden under the mouse may get no leave notice, so the hot state is dropped
        // here and does not come back when it is shown again.
        skinData_->MouseInside = false;
        break;
    case CM_TEXTCHANGED:
        if (showCaption_) {
            skinData_->BackgroundChanged = true;
            FastRepaint();
            return;
        }
        break;
    case CM_MOUSEENTER:
        // MouseInControl is still false at the first notice, since the base class updates it in
        // the call below. That order makes the fade start once for each entry.
        if (Enabled() && !MouseInControl() && !designing) {
            MouseEnterSkinned();
            TSpeedButton::WndProc(message);
            return;
        }
        break;
    default:
        break;
    }
    if (CommonSkinWndProc(message, skinData_))
        return;
    TSpeedButton::WndProc(message);
    switch (message.Msg) {
    case WM_MOVE:
        if (designing && !skinData_->PaintSuspended())
            Repaint();
        break;
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        if (designing)
            FastRepaint();
        break;
    case WM_MOUSEMOVE:
        // Still hot in its own eyes while the manager took another control
        // as the hot one: it takes the hot state back.
        if (skinData_->MouseInside)
            if (TsSkinManager* manager = skinData_->GetSkinManager(); manager && manager->HotGraphicControl != this) {
                // MouseInside has to be false first, or MouseEnterSkinned would return at once
                // without making this button the manager's hot one.
                skinData_->MouseInside = false;
                MouseEnterSkinned();
                Perform(CM_MOUSEENTER, 0, 0);
            }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The base class has run by now and set the pressed state, so the fade's target picture
        // shows the button down.
        if (!designing)
            ChangeState(true, AnimationAllowed(aeMouseDown, animatEvents_, skinData_->GetSkinManager()));
        break;
    case WM_LBUTTONUP:
        // The base class's handling may have run the click handler, which can hide the button or
        // start destroying it; both are checked again before painting.
        if (Visible() && !designing && !ComponentState().Contains(csDestroying))
            ChangeState(true, AnimationAllowed(aeMouseUp, animatEvents_, skinData_->GetSkinManager()));
        else
            message.Result = -1;
        break;
    case CM_ENABLEDCHANGED:
        if (!Visible() && !designing)
            break;
        // A fade still running would go on showing steps towards the enabled look, so it ends
        // before the disabled picture is built.
        if (!Enabled())
            StopAnimation();
        skinData_->BackgroundChanged = true;
        if (!ComponentState().Contains(csLoading))
            FastRepaint();
        break;
    case CM_BUTTONPRESSED:
        // The group's notice reaches the button that went down too, before
        // its release's state change, which fades from the look it showed
        // (a glyph's pressed frame): repainted here, it would show the down
        // frame already. It is painted with the next painting instead, which
        // a button that code sets down (no release follows) still gets.
        if (reinterpret_cast<TControl*>(message.LParam) == this) {
            Invalidate();
            break;
        }
        // Another button of the group went down, which may have released this one, so its picture
        // is built anew.
        skinData_->BackgroundChanged = true;
        FastRepaint();
        break;
    default:
        break;
    }
}

// SkinData has no setter, because the button creates that object and deletes it itself. The
// setters named here are the same ones code calls, so a property set through publishing goes
// through their clamping and repaint rules as well.
void TsSpeedButton::Publish(TPublisher& p)
{
    p.Property("SkinData", &TsSpeedButton::SkinData);
    p.Property("AnimatEvents", &TsSpeedButton::AnimatEvents, &TsSpeedButton::SetAnimatEvents)
        .Default(TvxAnimatEvents{aeGlobalDef});
    p.Property("Alignment", &TsSpeedButton::Alignment, &TsSpeedButton::SetAlignment).Default(taCenter);
    p.Property("TextAlignment", &TsSpeedButton::TextAlignment, &TsSpeedButton::SetTextAlignment).Default(taCenter);
    p.Property("Blend", &TsSpeedButton::Blend, &TsSpeedButton::SetBlend).Default(0);
    p.Property("ButtonStyle", &TsSpeedButton::ButtonStyle, &TsSpeedButton::SetButtonStyle).Default(tbsButton);
    p.Property("DisabledKind", &TsSpeedButton::DisabledKind, &TsSpeedButton::SetDisabledKind)
        .Default(TsDisabledKind{dkBlended});
    p.Property("DisabledGlyphKind", &TsSpeedButton::DisabledGlyphKind, &TsSpeedButton::SetDisabledGlyphKind)
        .Default(TsDisabledGlyphKind{dgBlended});
    p.Property("DropdownMenu", &TsSpeedButton::DropdownMenu, &TsSpeedButton::SetDropdownMenu);
    p.Property("Grayed", &TsSpeedButton::Grayed, &TsSpeedButton::SetGrayed).Default(false);
    p.Property("ImageIndex", &TsSpeedButton::ImageIndex, &TsSpeedButton::SetImageIndex).Default(-1);
    p.Property("Images", &TsSpeedButton::Images, &TsSpeedButton::SetImages);
    p.Property("Reflected", &TsSpeedButton::Reflected, &TsSpeedButton::SetReflected).Default(false);
    p.Property("ShowCaption", &TsSpeedButton::ShowCaption, &TsSpeedButton::SetShowCaption).Default(true);
    p.Property("DrawOverBorder", &TsSpeedButton::DrawOverBorder, &TsSpeedButton::SetDrawOverBorder).Default(true);
    p.Property("TextOffset", &TsSpeedButton::TextOffset, &TsSpeedButton::SetTextOffset).Default(0);
    p.Property("OnPaint", &TsSpeedButton::OnPaint);
}

namespace {
void InitializeSpeedButtons()
{
    RegisterClasses({TsSpeedButton::StaticClass()});
}
// The constructor of this constant hands the initializer to the unit registry during static
// initialization. There is no matching finalizer, hence the nullptr.
const TUnitRegistration registration("sSpeedButton", urSkin, &InitializeSpeedButtons, nullptr);
} // namespace
