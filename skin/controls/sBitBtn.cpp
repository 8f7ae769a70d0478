/*
 * Draws a push button with a skin's look and falls back to the platform's themed or classic look
 * while the button is not skinned. WndProc receives the messages: skin commands go to
 * HandleSkinCommand first, and a skinned button that is ready then tries HandleSkinned, the common
 * skin handler and last the class library. The skinned look lives in a cache bitmap: changes set
 * BackgroundChanged or regionChanged_, and PaintSkinned has RebuildCache redraw the bitmap when
 * needed before copying it to the window. Layout results are fields, so CalcLayout has to run
 * before the caption and the glyph are painted.
 */
#include "sBitBtn.h"

#include <algorithm>

#include "classlib/controls/ActnList.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Themes.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sButtonGlyphs.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinChange.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

#include <vsstyle.h>

namespace {
constexpr Integer BitBtnKind = 94;
// No window region was set yet (the first one is drawn at once).
void* const NoRegionYet = reinterpret_cast<void*>(1);

// A focus pass is running: the focus messages it brings about are passed
// on plainly.
bool inFocusPass = false;
// Set for the moment a released button shows its pressed look.
bool showPressedLook = false;
// Hints are off from a press to its release; what they were before.
bool hintsSuppressed = false;
// Holds a meaningful value only while hintsSuppressed is set. Both are shared by the buttons of
// the program, so the flag also keeps a second press from saving the already switched-off value.
bool savedShowHint = true;

// True while the component is being read from a stream or destroyed, when ActionChange must not
// ask for a redraw.
bool Busy(const TComponent* c)
{
    const auto state = c->ComponentState();
    return state.Contains(csLoading) || state.Contains(csDestroying);
}

// Holds back the window's redrawing for a scope. The destructor only switches redrawing on again
// and invalidates nothing, so the user of the guard has to ask for any repaint that is needed.
struct RedrawOff {
    HWND wnd;
    explicit RedrawOff(HWND w) : wnd(w) { SendMessageA(wnd, WM_SETREDRAW, FALSE, 0); }
    ~RedrawOff() { SendMessageA(wnd, WM_SETREDRAW, TRUE, 0); }
};
} // namespace

// The button owns skinData_ and frees it in the destructor. pendingRegion_ has three meanings from
// here on: the marker (no region yet), null (none waiting) or a region handle this object must
// delete or hand to the window.
TsBitBtn::TsBitBtn(TComponent* owner)
    : TBitBtn(owner), skinData_(new TsCtrlSkinData(this, true)), pendingRegion_(NoRegionYet)
{
    // csOpaque would promise that the button covers its whole rectangle, which a transparent or
    // shaped skin does not do.
    TControlStyle style = ControlStyle();
    style.Exclude(csOpaque);
    SetControlStyle(style);
    skinData_->ControlKind = BitBtnKind;
    // The link only reports while it is registered with a list, which SetImages takes care of.
    imageLink_.OnChange = TNotifyEvent(this, &TsBitBtn::ImagesChanged);
}

// The fade goes first because it works on skinData_, deleted last. The image list may outlive the
// button, so the link, a member of the button, has to be taken out of it.
TsBitBtn::~TsBitBtn()
{
    StopFade(fadeTimer_, skinData_);
    if (images_)
        images_->UnRegisterChanges(&imageLink_);
    // The marker is no handle and must never reach DeleteObject, hence the double test that is
    // repeated wherever the region is dropped.
    if (pendingRegion_ != NoRegionYet && pendingRegion_)
        DeleteObject(static_cast<HRGN>(pendingRegion_));
    delete skinData_;
}

// A button created in code gets no Loaded call, so the skin data is prepared here as well; a
// streamed button goes through both. The cache takes the button's font because captions are
// measured and drawn on its canvas.
void TsBitBtn::AfterConstruction()
{
    TBitBtn::AfterConstruction();
    if (TBitmap* cache = skinData_->CacheBitmap)
        cache->Canvas()->Font()->Assign(Font());
    skinData_->Loaded();
}

void TsBitBtn::Loaded()
{
    TBitBtn::Loaded();
    if (TBitmap* cache = skinData_->CacheBitmap)
        cache->Canvas()->Font()->Assign(Font());
    skinData_->Loaded();
    // Asked only after streaming, since ImageUsable needs both the list and an index within its
    // count, and the two properties are read one after the other.
    if (ImageUsable())
        Glyph()->Assign(nullptr); // the image list's picture is the glyph
}

// ---------------------------------------------------------------- properties

namespace {
// The common body of the simple setters: an equal value costs nothing, a new one is stored and the
// skin data invalidated so the cached look is drawn again.
template <class T>
void Store(TsBitBtn* b, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    b->SkinData()->Invalidate(false);
}
} // namespace

void TsBitBtn::SetAlignment(TAlignment value) { Store(this, alignment_, value); }
void TsBitBtn::SetTextAlignment(TAlignment value) { Store(this, textAlignment_, value); }
// Clamping comes before the comparison, so setting 150 on a button already at 100 changes nothing
// and causes no repaint.
void TsBitBtn::SetBlend(int value) { Store(this, blend_, std::clamp(value, 0, 100)); }
void TsBitBtn::SetDisabledGlyphKind(TsDisabledGlyphKind value) { Store(this, disabledGlyphKind_, value); }
void TsBitBtn::SetDisabledKind(TsDisabledKind value) { Store(this, disabledKind_, value); }
void TsBitBtn::SetGrayed(bool value) { Store(this, grayed_, value); }
void TsBitBtn::SetImageIndex(int value) { Store(this, imageIndex_, value); }
void TsBitBtn::SetTextOffset(int value) { Store(this, textOffset_, value); }
void TsBitBtn::SetShowCaption(bool value) { Store(this, showCaption_, value); }
void TsBitBtn::SetShowFocus(bool value) { Store(this, showFocus_, value); }
void TsBitBtn::SetDrawOverBorder(bool value) { Store(this, drawOverBorder_, value); }
void TsBitBtn::SetReflected(bool value) { Store(this, reflected_, value); }
void TsBitBtn::SetWordWrap(bool value) { Store(this, wordWrap_, value); }

// CurrentState answers 2 for a button that is down, and the border mask of that state may have
// another outline. So the window region is marked for renewal along with the picture.
void TsBitBtn::SetDown(bool value)
{
    if (value == down_)
        return;
    down_ = value;
    regionChanged_ = true;
    skinData_->BackgroundChanged = true;
    Repaint();
}

// The link leaves the old list before it joins the new one, so one list at a time reports changes.
// FreeNotification makes the list announce its own destruction, which Notification turns into
// SetImages(nullptr). A null value just detaches.
void TsBitBtn::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    if (images_)
        images_->UnRegisterChanges(&imageLink_);
    images_ = value;
    if (value) {
        value->RegisterChanges(&imageLink_);
        value->FreeNotification(this);
    }
    skinData_->Invalidate(false);
}

void TsBitBtn::ImagesChanged(TObject*)
{
    if (images_)
        skinData_->Invalidate(false);
}

// Gaining or losing the default role can move CurrentState between 0 and 3, so the cached look is
// out of date.
void TsBitBtn::SetButtonStyle(bool isDefault)
{
    TBitBtn::SetButtonStyle(isDefault);
    skinData_->Invalidate(false);
}

// An action list without images leaves the button's present list in place, while the action's
// index is taken over in either case.
void TsBitBtn::ActionChange(TObject* sender, bool checkDefaults)
{
    TBitBtn::ActionChange(sender, checkDefaults);
    if (auto* action = dynamic_cast<TCustomAction*>(sender)) {
        if (action->ActionList() && action->ActionList()->Images())
            SetImages(action->ActionList()->Images());
        SetImageIndex(action->ImageIndex());
    }
    // The base call may have changed the caption or other inherited properties that no setter here
    // sees, hence one more invalidation.
    if (!Busy(this))
        skinData_->Invalidate(false);
}

void TsBitBtn::Notification(TComponent* component, TOperation operation)
{
    TBitBtn::Notification(component, operation);
    // Without this, images_ would point to a freed list. Going through SetImages also takes the
    // link out of the list while it still exists.
    if (operation == opRemove && component == images_)
        SetImages(nullptr);
}

// Layout is an inherited property with no setter here. A change is noticed by comparing it with
// the layout RebuildCache last painted; without the test the old cache would be copied again.
void TsBitBtn::Invalidate()
{
    if (Layout() != lastLayout_)
        skinData_->BackgroundChanged = true;
    TBitBtn::Invalidate();
}

// ---------------------------------------------------------------- state and layout

int TsBitBtn::CurrentState()
{
    // The states are 2 for pressed, 1 for hot, 3 for focused or default and 0 for plain, tested in
    // that order. A pressed button under the mouse is therefore 2, not 1.
    if (down_)
        return 2;
    if (HandleAllocated()) {
        const bool pushed = (SendMessageA(handle_, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        // The top bit of the returned short means the key is down at this moment, so a negative
        // value is a held button.
        const bool leftHeld = GetAsyncKeyState(VK_LBUTTON) < 0;
        // A press shows as long as the mouse is on the button, or whatever
        // the mouse does when the keyboard pressed it.
        if ((pushed || showPressedLook) && (skinData_->MouseInside || !leftHeld))
            return 2;
    }
    if (!ComponentState().Contains(csDesigning) && skinData_->IsHot())
        return 1;
    // The default look follows the platform's: the class library's button
    // is "focused" while it has the focus, or, when no button has it, while
    // it is the form's default; a default button under another focused
    // button looks plain, as the system's buttons do.
    return IsFocused() ? 3 : 0;
}

// An index of -1 means no picture, and with three images only 0 to 2 pass. When this is false, the
// button's own Glyph is used instead.
bool TsBitBtn::ImageUsable() const
{
    return images_ && images_->Count() > 0 && imageIndex_ >= 0 && imageIndex_ < images_->Count();
}

// An image-list glyph is cut into NumGlyphs frames like a bitmap glyph, so
// the rectangle the skin engine's glyph painter uses is one frame wide.
TPoint TsBitBtn::GlyphSize() const
{
    // A list 64 pixels wide with NumGlyphs 2 gives a frame of 32. std::max keeps a count of zero
    // from dividing. An X of 0 tells MeasureCaption and PaintGlyph that there is no glyph.
    if (ImageUsable())
        return TPoint{images_->Width() / std::max(1, NumGlyphs()), images_->Height()};
    if (Glyph()->Width() > 0)
        return TPoint{Glyph()->Width() / std::max(1, NumGlyphs()), Glyph()->Height()};
    return TPoint{0, 0};
}

// Builds on glyphPos_ from the latest CalcLayout. The pressed shift of one pixel is the same as
// the caption's in PaintCaption, so picture and text move together.
TRect TsBitBtn::CalcBitBtnGlyphRect()
{
    const TPoint size = GlyphSize();
    TRect r = Rect(glyphPos_.X, glyphPos_.Y, glyphPos_.X + size.X, glyphPos_.Y + size.Y);
    if (CurrentState() == 2)
        r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    if (reflected_) {
        // A glyph 24 pixels wide moves up by 4. Top and bottom move alike, so the size stays as it
        // was.
        const int up = r.Width() / 6;
        r.Top -= up;
        r.Bottom -= up;
    }
    return r;
}

namespace {
// The canvas's DC with the button's font in it: DrawText goes to the DC
// past the canvas, which selects its font only for its own text calls. A
// measure has the canvas select it its own way (put back when the DC
// goes); selecting it again covers a DC whose font others changed behind
// the canvas's back.
HDC FontDC(TCanvas* canvas, TFont* font)
{
    canvas->Font()->Assign(font);
    canvas->TextExtent(String());
    HDC dc = canvas->Handle();
    SelectObject(dc, canvas->Font()->Handle());
    return dc;
}
} // namespace

// Returns the room the caption needs, or 0 by 0 when it is hidden or empty, so that the layout
// places the glyph alone.
TSize TsBitBtn::MeasureCaption(TCanvas* canvas)
{
    const String caption = Caption();
    if (!showCaption_ || caption.empty())
        return TSize{0, 0};
    // With a width of 100, a margin of 4, a glyph 16 wide at the left and a spacing of 4, the
    // limit is 100 - 8 = 92, then 92 - 20 = 72. A glyph above or below the text takes no width
    // from it.
    int limit = Width() - 2 * Margin();
    const TPoint glyph = GlyphSize();
    if ((Layout() == blGlyphLeft || Layout() == blGlyphRight) && glyph.X > 0)
        limit -= glyph.X + Spacing();
    Cardinal flags = TextAlignFlags(this, textAlignment_) | DT_CALCRECT | DT_EXPANDTABS;
    if (wordWrap_)
        flags |= DT_WORDBREAK;
    // DT_CALCRECT draws nothing and writes the needed size into r. The limit is the wrapping
    // width; without DT_WORDBREAK the right edge simply goes to the end of the text. On a very
    // narrow button the limit stays at 0 instead of turning negative.
    RECT r{0, 0, std::max(limit, 0), 0};
    DrawTextA(FontDC(canvas, Font()), caption.c_str(), static_cast<int>(caption.size()), &r, flags);
    return TSize{r.right - r.left, r.bottom - r.top};
}

// Fills glyphPos_ and textBounds_, which PaintCaption and CalcBitBtnGlyphRect read. It has to run
// again whenever size, font, caption or glyph has changed, so both painting paths call it on each
// drawing.
void TsBitBtn::CalcLayout(TCanvas* canvas, const TRect& client)
{
    const TSize text = MeasureCaption(canvas);
    CalcButtonLayout(client, GlyphSize(), TPoint{text.cx, text.cy}, static_cast<int>(Layout()),
                     static_cast<int>(alignment_), Margin(), Spacing(), glyphPos_, textBounds_,
                     DrawTextBiDiModeFlags(0));
    // Only the text moves by the offset; the glyph stays where the layout put it.
    textBounds_.Left += textOffset_;
    textBounds_.Right += textOffset_;
}

// Draws inside textBounds_ and relies on CalcLayout having run for the same canvas size. The
// skinned way leaves the text to the skin engine and adds the focus frame; the plain way draws
// with the font colour or embossed.
void TsBitBtn::PaintCaption(TCanvas* canvas, bool pressed, bool skinned)
{
    const String caption = Caption();
    if (!showCaption_ || caption.empty())
        return;
    HDC dc = FontDC(canvas, Font());
    canvas->Brush()->SetStyle(bsClear);
    TRect r = textBounds_;
    if (pressed)
        r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    Cardinal flags = TextAlignFlags(this, textAlignment_) | DT_END_ELLIPSIS | DT_EXPANDTABS;
    if (wordWrap_)
        flags |= DT_WORDBREAK;
    if (UseRightToLeftReading())
        flags |= DT_RTLREADING;
    // The clear brush serves text drawn through the canvas, this mode text drawn straight to the
    // DC. Either way the background already painted must show between the letters.
    SetBkMode(dc, TRANSPARENT);
    if (skinned) {
        // A copy goes to the text call, so the focus frame below is laid around the measured
        // bounds whatever that call does with its rectangle.
        TRect t = r;
        WriteControlText(canvas, caption, Enabled(), t, DrawTextBiDiModeFlags(flags), skinData_, CurrentState() != 0);
        TsSkinManager* manager = skinData_->GetSkinManager();
        const bool sectionShowsFocus = manager && manager->IsValidSkinIndex(skinData_->SectionIndex) &&
                                       manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)].ShowFocus;
        // Both the skin section and the ShowFocus property must agree. The frame surrounds the
        // caption, not the button: with a margin of 1, bounds from 20 to 60 give a frame from 19
        // to 61.
        if (Enabled() && Focused() && sectionShowsFocus && showFocus_) {
            const TRect f = Rect(r.Left - focusMargin_, r.Top - focusMargin_, r.Right + focusMargin_,
                                 r.Bottom + focusMargin_);
            DrawDottedFrame(canvas, f, clBtnFace, clBlack);
        }
        return;
    }
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    if (Enabled()) {
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rc, flags);
        return;
    }
    // Disabled: embossed.
    OffsetRect(&rc, 1, 1);
    // The light copy comes first, one pixel down and right. The dark copy drawn over it at the
    // real place leaves only a bright edge; the other order would cover the dark text.
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rc, flags);
    OffsetRect(&rc, -1, -1);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rc, flags);
}

// Collects the button's settings for the shared glyph painter. CalcLayout must have run, since the
// rectangle comes from glyphPos_.
void TsBitBtn::PaintGlyph(TCanvas* canvas, int state)
{
    if (GlyphSize().X <= 0)
        return;
    TsButtonGlyph glyph;
    // Either Glyph or Images is set, never both; a usable image list wins over the bitmap.
    glyph.Glyph = ImageUsable() ? nullptr : Glyph();
    glyph.NumGlyphs = std::max(1, NumGlyphs());
    glyph.Images = ImageUsable() ? images_ : nullptr;
    glyph.ImageIndex = imageIndex_;
    glyph.Blend = blend_;
    glyph.Grayed = grayed_;
    glyph.DisabledGlyphKind = disabledGlyphKind_;
    glyph.Reflected = reflected_;
    glyph.Enabled = Enabled();
    glyph.Down = down_;
    glyph.SkinData = skinData_;
    glyph.GlyphRect = CalcBitBtnGlyphRect();
    glyph.State = state;
    glyph.Width = Width();
    glyph.Height = Height();
    DrawButtonGlyph(glyph, canvas);
}

// ---------------------------------------------------------------- skinned painting

bool TsBitBtn::RegionMode()
{
    // Tells whether this paint has to make a new window region. regionChanged_ stays set until
    // PaintSkinned has given a region to the window, so a paint that cannot do so leaves the work
    // to a later one. While a fade timer exists the present outline is kept.
    TsSkinManager* manager = skinData_->GetSkinManager();
    return regionChanged_ && manager && manager->IsValidImgIndex(skinData_->BorderMaskIndex) &&
           manager->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)].MaskType == 2 &&
           !ComponentState().Contains(csDesigning) && !FormAnimationRunning && !fadeTimer_;
}

void TsBitBtn::PaintBorderMask(TBitmap* cache, int state, const TsBackdrop& backdrop, bool regionMode)
{
    TsSkinManager* manager = skinData_->GetSkinManager();
    if (!manager || !manager->IsValidImgIndex(skinData_->BorderMaskIndex))
        return;
    // DrawMode is tested by bit: a value of 3 leaves state 0 bare just as 2 does, while 1 does
    // not.
    const TsMaskData& mask = manager->Masks[static_cast<std::size_t>(skinData_->BorderMaskIndex)];
    // DrawMode 2 masks leave state 0 out (the plain button has no border).
    const bool painted = state != 0 || (mask.DrawMode & 2) == 0;
    if (regionMode) {
        // A region still waiting from an earlier paint is freed before it is replaced. The new one
        // starts as the full rectangle, so a state without a border gets a plain rectangular
        // window.
        if (pendingRegion_ != NoRegionYet && pendingRegion_)
            DeleteObject(static_cast<HRGN>(pendingRegion_));
        pendingRegion_ = CreateRectRgn(0, 0, Width(), Height());
        if (painted)
            PaintMaskToFit(cache, static_cast<HRGN>(pendingRegion_), false, mask, state);
    } else if (painted) {
        PaintMaskRect(cache, Rect(0, 0, Width(), Height()), false, manager, true, state, mask, backdrop);
    }
}

// Draws the whole look into the cache bitmap in layers: background, colour shifts, caption and
// glyph, with the border before or after them, then the disabled look and the OnPaint handler.
// Returns false when nothing was drawn.
bool TsBitBtn::RebuildCache()
{
    TsBackdropQuery query;
    if (Parent())
        QueryControlBackdrop(query, Parent(), false);
    // For this kind of backdrop the cache is left alone and updating is marked. BackgroundChanged
    // keeps its value, and the false result stops PaintSkinned from copying a stale picture.
    if (query.Kind == 3) {
        skinData_->SetUpdating(true);
        return false;
    }
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);
    skinData_->PrepareCache();
    TBitmap* cache = skinData_->CacheBitmap;
    TsSkinManager* manager = skinData_->GetSkinManager();
    const int states = manager && manager->IsValidSkinIndex(skinData_->SectionIndex)
                           ? manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)].States
                           : 1;
    int state = CurrentState();
    // Fits the state to what the section offers. With three states, focused (3) is shown as hot
    // (1) and pressed stays 2; with two states, pressed becomes 1. The inner std::max keeps the
    // upper bound from falling below 0.
    state = state == 3 && states < 4 ? 1 : std::min(state, std::max(states - 1, 0));
    const TPoint at{Left(), Top()};
    const TRect whole = Rect(0, 0, Width(), Height());
    PaintControlBackground(skinData_, backdrop, state, whole, at, cache);
    const bool regionMode = RegionMode();
    // With drawOverBorder_ the mask is painted now and the caption and glyph may lie over it.
    // Otherwise it comes after them and covers whatever reaches into the border. One of the two
    // calls runs, never both.
    if (drawOverBorder_)
        PaintBorderMask(cache, state, backdrop, regionMode);
    // The colour shifts come before the caption and glyph, which so keep their own colours. A
    // border painted last is not shifted either.
    if (skinData_->HUEOffset() != 0)
        ShiftBitmapHue(cache, skinData_->HUEOffset());
    if (skinData_->Saturation() != 0)
        ChangeBitmapSaturation(cache, skinData_->Saturation());
    CalcLayout(cache->Canvas(), whole);
    if (showCaption_)
        PaintCaption(cache->Canvas(), state == 2, true);
    PaintGlyph(nullptr, state);
    if (!drawOverBorder_)
        PaintBorderMask(cache, state, backdrop, regionMode);
    // A disabled action counts even while the button itself is still enabled. The look goes over
    // caption, glyph and border alike, but not over what an OnPaint handler draws afterwards.
    auto* action = dynamic_cast<TCustomAction*>(Action());
    if (!Enabled() || (action && !action->Enabled()))
        ApplyDisabledLook(cache, disabledKind_, Parent(), at, backdrop);
    if (OnPaint)
        OnPaint(this, cache);
    // From here the cache counts as current. The remembered spacing and layout are what
    // PaintSkinned and Invalidate compare with to notice changes of these inherited properties.
    skinData_->BackgroundChanged = false;
    lastSpacing_ = Spacing();
    lastLayout_ = Layout();
    return true;
}

// Gives the window its full rectangle back and forgets any region in waiting. Empty regionBounds_
// keep the next region from invalidating strips of the parent for an outline that is gone.
void TsBitBtn::RemoveRegion()
{
    if (pendingRegion_ != NoRegionYet && pendingRegion_)
        DeleteObject(static_cast<HRGN>(pendingRegion_));
    pendingRegion_ = nullptr;
    if (HandleAllocated())
        SetWindowRgn(handle_, nullptr, TRUE);
    regionBounds_ = TRect{};
}

void TsBitBtn::PaintSkinned(HDC given)
{
    // A given DC that is the skin data's print target is drawn to even while a form animation
    // runs; other paints are skipped then.
    const bool printing = given && given == skinData_->PrintTarget;
    if (FormAnimationRunning && !printing)
        return;
    PAINTSTRUCT ps{};
    const bool begin = !given && !FormAnimationRunning;
    // A given DC belongs to the sender and is not released here. One from BeginPaint needs its
    // EndPaint at the end, so the code between must not return early.
    HDC dc = given ? given : begin ? BeginPaint(handle_, &ps) : GetDC(handle_);
    skinData_->SetUpdating(skinData_->PaintSuspended());
    // While painting is held back nothing is copied, yet BeginPaint and EndPaint still mark the
    // window as painted. The picture then depends on a later repaint, such as the one for
    // SKC_PARENTUPDATED.
    if (!skinData_->UpdatingNow) {
        if (!fadeTimer_ || !fadeTimer_->Enabled()) {
            // A control partly hidden, or on a parent that is, shows what
            // changed behind it: its look is painted afresh.
            if (skinData_->PartlyVisible || (Parent() && QuerySkinCommand(Parent(), SKC_ISHALFVISIBLE) == 1))
                skinData_->BackgroundChanged = true;
            // Brought up to date only after the test above, so the first paint after the button
            // has come fully into view still rebuilds the cache once.
            if (Parent())
                skinData_->PartlyVisible = !RectInsideRect(Parent()->ClientRect(), BoundsRect());
            if (Spacing() != lastSpacing_)
                skinData_->BackgroundChanged = true;
        }
        // Becomes the redraw argument of SetWindowRgn: the first region, or one set during a skin
        // change, is shown at once. It is read before the marker is turned into null, or the first
        // time would be lost.
        const bool first = pendingRegion_ == NoRegionYet || SkinChangeInProgress;
        if (pendingRegion_ == NoRegionYet)
            pendingRegion_ = nullptr;
        bool ready = true;
        if (!RegionMode()) {
            // Without a new region a current cache is reused. In region mode the cache is always
            // rebuilt, because the region comes into being while the border mask is painted.
            if (skinData_->BackgroundChanged || ComponentState().Contains(csDesigning) || !skinData_->CacheBitmap)
                ready = RebuildCache();
        } else if ((ready = RebuildCache())) {
            RestoreControlCorners(skinData_, CurrentState(), 15);
            if (!printing && !ControlState().Contains(csAlignmentNeeded) && pendingRegion_) {
                SetWindowRgn(handle_, static_cast<HRGN>(pendingRegion_), first); // the window owns it now
                pendingRegion_ = nullptr;
                regionChanged_ = false;
                const TRect now = BoundsRect();
                // A button grown smaller leaves the strips it covered to its parent.
                TsBackdropQuery query;
                // The comma runs the query before its Kind is read. A width of 0 means no region
                // was set before, so there is nothing to uncover.
                if (Parent() && regionBounds_.Width() > 0 && (now.Right < regionBounds_.Right || now.Bottom < regionBounds_.Bottom) &&
                    !(QueryControlBackdrop(query, Parent(), false), query.Kind == 2) && Parent()->HandleAllocated()) {
                    // In the parent's coordinates, a button at 0, 0 shrinking from 100 by 30 to 80
                    // by 20 gives the right strip 80,0 to 100,20, the lower strip 0,20 to 80,30
                    // and the corner 80,20 to 100,30. Empty strips are skipped below.
                    const RECT strips[3] = {{now.Right, regionBounds_.Top, regionBounds_.Right, now.Bottom},
                                            {regionBounds_.Left, now.Bottom, now.Right, regionBounds_.Bottom},
                                            {now.Right, now.Bottom, regionBounds_.Right, regionBounds_.Bottom}};
                    for (const RECT& strip : strips)
                        if (strip.right > strip.left && strip.bottom > strip.top)
                            InvalidateRect(Parent()->Handle(), &strip, TRUE);
                }
                regionBounds_ = now;
            }
            // Reached with a region when printing, or when the control still waits to be aligned.
            // The region is freed, but regionChanged_ stays set, so a later paint makes one for
            // the final size.
            if (pendingRegion_) {
                DeleteObject(static_cast<HRGN>(pendingRegion_));
                pendingRegion_ = nullptr;
            }
        }
        if (ready && skinData_->CacheBitmap) {
            const int saved = SaveDC(dc);
            BitBlt(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
            RestoreDC(dc, saved);
        }
    }
    if (begin)
        EndPaint(handle_, &ps);
    else if (!given)
        ReleaseDC(handle_, dc);
}

// ---------------------------------------------------------------- unskinned drawing

void TsBitBtn::DrawUnskinned(const DRAWITEMSTRUCT& item)
{
    // Draws for an owner-draw request. The canvas only borrows the request's DC and lets go of it
    // at the end, so that its destructor does not deal with a DC it does not own.
    TCanvas canvas;
    canvas.SetHandle(item.hDC);
    const TRect client = Rect(item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
    CalcLayout(&canvas, client);
    canvas.Font()->Assign(Font());
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool focus = (item.itemState & ODS_FOCUS) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    HDC dc = item.hDC;
    TThemeServices& themes = ThemeServices();
    if (themes.ThemesEnabled()) {
        // The first match wins: a disabled button never looks pressed or hot, and a hot one does
        // not show the default look.
        const int state = disabled                 ? PBS_DISABLED
                          : pressed                ? PBS_PRESSED
                          : skinData_->MouseInside ? PBS_HOT
                          : IsFocused() || focus   ? PBS_DEFAULTED
                                                   : PBS_NORMAL;
        // The themed button may have transparent corners, so the parent's background goes under it
        // first.
        themes.DrawParentBackground(handle_, dc, &client);
        themes.DrawElement(dc, L"BUTTON", BP_PUSHBUTTON, state, client);
        if (IsFocused() && focus) {
            const TRect content = themes.ContentRect(dc, L"BUTTON", BP_PUSHBUTTON, state, client);
            RECT f{content.Left, content.Top, content.Right, content.Bottom};
            DrawFocusRect(dc, &f);
        }
    } else {
        RECT r = item.rcItem;
        // The dark frame marks the focused or default button. The rectangle then shrinks by one
        // pixel, so the button's own edges are drawn inside the frame, not over it.
        if (IsFocused() || focus) {
            HBRUSH frame = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clWindowFrame)));
            FrameRect(dc, &r, frame);
            DeleteObject(frame);
            InflateRect(&r, -1, -1);
        }
        if (!pressed) {
            DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (disabled ? DFCS_INACTIVE : 0));
        } else {
            // A pressed classic button is a flat face with a single shadow line instead of the
            // raised frame.
            HBRUSH face = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clBtnFace)));
            HBRUSH shadow = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
            FillRect(dc, &r, face);
            FrameRect(dc, &r, shadow);
            DeleteObject(face);
            DeleteObject(shadow);
        }
        if (IsFocused() && focus) {
            // Measured from the whole item, not from r, which has been shrunk by now: an item of
            // 75 by 25 gets a focus rectangle of 67 by 17.
            RECT f = item.rcItem;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
    }
    PaintCaption(&canvas, pressed, false);
    PaintGlyph(&canvas, pressed ? 2 : 0);
    canvas.SetHandle(nullptr);
}

void TsBitBtn::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (!skinData_->IsSkinned())
        DrawUnskinned(item);
    else
        TBitBtn::DrawItem(item); // reached only before the skinned paint takes over
}

// ---------------------------------------------------------------- mouse

void TsBitBtn::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // For a skinned button the pressed look is started before the class library handles the press
    // at the end.
    if (skinData_->IsSkinned() && Enabled() && !ComponentState().Contains(csDesigning)) {
        skinData_->SetUpdating(false);
        if (button == mbLeft && !hintsSuppressed) {
            savedShowHint = Application->ShowHint();
            Application->SetShowHint(false);
            hintsSuppressed = true;
        }
        // Tells MouseUp that the press began on this button; a release without it only stops a
        // fade.
        pressing_ = true;
        // A button held down by its Down property already looks pressed, so no change is started
        // for it.
        if (button == mbLeft && !down_) {
            regionChanged_ = true;
            skinData_->SetUpdating(skinData_->PaintSuspended());
            skinData_->BackgroundChanged = false;
            RepaintOnStateChange(fadeTimer_, skinData_, true,
                                 AnimationAllowed(aeMouseDown, animatEvents_, skinData_->GetSkinManager()), 1);
        }
        // The hints were off only while the press started to show.
        if (hintsSuppressed) {
            Application->SetShowHint(savedShowHint);
            hintsSuppressed = false;
        }
    }
    TBitBtn::MouseDown(button, shift, x, y);
}

void TsBitBtn::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Nothing of the button is touched once destruction has begun, and the class library does not
    // get the release either.
    if (ComponentState().Contains(csDestroying))
        return;
    if (skinData_->IsSkinned() && Enabled() && !ComponentState().Contains(csDesigning)) {
        if (button == mbLeft && hintsSuppressed) {
            Application->SetShowHint(savedShowHint);
            hintsSuppressed = false;
        }
        if (!pressing_) {
            StopFade(fadeTimer_, skinData_);
        } else {
            pressing_ = false;
            if (button == mbLeft) {
                // A press fade that has not finished is cut short, so that the full pressed look
                // can be shown next.
                if (fadeTimer_ && fadeTimer_->Step < fadeTimer_->Iterations)
                    StopFade(fadeTimer_, skinData_);
                // The pressed look stays on the screen for a moment before
                // the release fades it.
                skinData_->BackgroundChanged = true;
                showPressedLook = true;
                // RDW_UPDATENOW paints before the call returns, so showPressedLook covers this one
                // paint. The flag is shared by the buttons and has to be cleared at once.
                // BackgroundChanged set above makes that paint rebuild the cache.
                RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                showPressedLook = false;
                // Holds up the whole thread for 30 milliseconds, during which no other message is
                // handled.
                Sleep(30);
            }
            skinData_->SetUpdating(false);
            regionChanged_ = true;
            skinData_->BackgroundChanged = false;
            RepaintOnStateChange(fadeTimer_, skinData_, true,
                                 AnimationAllowed(aeMouseUp, animatEvents_, skinData_->GetSkinManager()), 1);
        }
    }
    TBitBtn::MouseUp(button, shift, x, y);
}

// ---------------------------------------------------------------- window procedure

bool TsBitBtn::HandleSkinCommand(TMessage& message)
{
    // Returns true when the command is finished, false to let it travel on through WndProc. Apply,
    // remove and refresh carry the address of their manager in LParam, and the button acts only on
    // those of its own manager.
    const NativeInt manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    const bool own = manager != 0 && message.LParam == manager;
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        if (!own)
            return false;
        regionChanged_ = true;
        StopFade(fadeTimer_, skinData_);
        CommonSkinWndProc(message, skinData_);
        if (HandleAllocated())
            InvalidateRect(handle_, nullptr, TRUE);
        return true;
    case SKC_REMOVESKIN:
        if (!own || ComponentState().Contains(csDestroying))
            return false;
        // The fade ends before the common handler changes the skin data it works with. Only then
        // does the window lose its shape and get repainted.
        StopFade(fadeTimer_, skinData_);
        CommonSkinWndProc(message, skinData_);
        RemoveRegion();
        pendingRegion_ = nullptr;
        Repaint();
        return true;
    case SKC_REFRESH:
        if (!own)
            return false;
        StopFade(fadeTimer_, skinData_);
        // The new skin may have another outline, so the old region goes and regionChanged_ asks
        // the next paint for a fresh one.
        RemoveRegion();
        CommonSkinWndProc(message, skinData_);
        regionChanged_ = true;
        if (!(skinData_->PaintState & psPrinting))
            Repaint();
        return true;
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    case SKC_STOPFADING:
        StopFade(fadeTimer_, skinData_);
        return true;
    // The cache is renewed at once, but false lets the later handlers see the command too.
    case SKC_REBUILDBG:
        RebuildCache();
        return false;
    case SKC_PAINTFADEFRAME:
        // The timer copies the frame; a region made for a paint that did
        // not come is let go.
        if (pendingRegion_ != NoRegionYet && pendingRegion_) {
            DeleteObject(static_cast<HRGN>(pendingRegion_));
            pendingRegion_ = nullptr;
        }
        return false;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

// The class library's handling of a focus message, drawn by this button
// afterwards: its own redrawing would flash the platform's look.
void TsBitBtn::PassWithoutRedraw(TMessage& message)
{
    // With no window there is no redrawing to hold back, so the message is passed on as it is.
    if (!HandleAllocated()) {
        TBitBtn::WndProc(message);
        return;
    }
    RedrawOff off(handle_);
    TBitBtn::WndProc(message);
}

bool TsBitBtn::HandleSkinned(TMessage& message)
{
    // Returns true when a message is fully dealt with. False sends it on to the common skin
    // handler and the class library, so many cases only mark what is stale and then return false.
    const bool designing = ComponentState().Contains(csDesigning);
    const bool destroying = ComponentState().Contains(csDestroying);
    TsSkinManager* manager = skinData_->GetSkinManager();
    switch (message.Msg) {
    case WM_MOVE: {
        const TsGeneralData* section = manager && manager->IsValidSkinIndex(skinData_->SectionIndex)
                                           ? &manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)]
                                           : nullptr;
        // A transparent button shows its parent's background, and after a move it lies over
        // another part of it. HotTransparency matters only while the button is hot; an opaque
        // button keeps its cache.
        if (section && (section->Transparency > 0 || (section->HotTransparency > 0 && CurrentState() == 1))) {
            skinData_->BackgroundChanged = true;
            Repaint();
        }
        return false;
    }
    case WM_SIZE:
    case WM_WINDOWPOSCHANGING:
        // A new size may need a new outline, so the next paint makes the region again.
        regionChanged_ = true;
        return false;
    case WM_WINDOWPOSCHANGED:
        regionChanged_ = true;
        skinData_->BackgroundChanged = true;
        return false;
    case WM_SETFOCUS:
    case CM_ENTER:
        if (!Visible() || designing)
            return false;
        if (Enabled() && !destroying && !inFocusPass) {
            inFocusPass = true;
            PassWithoutRedraw(message);
            inFocusPass = false;
            // A running fade takes in the new look with its next step; only without one is the
            // button invalidated.
            if (fadeTimer_ && fadeTimer_->Enabled())
                fadeTimer_->PaintStep();
            else
                skinData_->Invalidate(false);
        }
        return true;
    case WM_KILLFOCUS:
    case CM_EXIT:
        if (!Visible() || designing || !Enabled() || destroying)
            return false;
        StopFade(fadeTimer_, skinData_);
        PassWithoutRedraw(message);
        // Asked again because handlers that ran during the pass may have taken the skin away.
        if (skinData_->IsSkinned()) {
            skinData_->HasFocus = false;
            skinData_->Invalidate(false);
            skinData_->RemoveGlow();
        }
        return true;
    // The message ends here, so the platform does not redraw the button in its own look; WndProc
    // repaints it on CM_ENABLEDCHANGED.
    case WM_ENABLE:
        return true;
    case WM_SETTEXT:
        if (!Showing())
            return false;
        // The text is stored with redrawing off and no repaint is asked for here; CM_TEXTCHANGED
        // below does that.
        StopFade(fadeTimer_, skinData_);
        PassWithoutRedraw(message);
        return true;
    case WM_PAINT:
        if (!(Visible() || designing) || !Parent())
            return false;
        // WParam is zero for an ordinary paint, and PaintSkinned then opens its own DC. In the
        // designer the class library paints afterwards as well.
        PaintSkinned(reinterpret_cast<HDC>(message.WParam));
        if (designing)
            TBitBtn::WndProc(message);
        return true;
    case WM_ERASEBKGND:
        if (!(Visible() || designing))
            return false;
        // The copy avoids a flash of bare background, but only while the cache is current and no
        // fade is changing it. The result 0 leaves the window marked as not erased, which does no
        // harm since PaintSkinned covers it.
        if (message.WParam && skinData_->CacheBitmap && !skinData_->BackgroundChanged && (!fadeTimer_ || !fadeTimer_->Enabled()))
            CopyCacheExcludingControls(this, skinData_, Rect(0, 0, Width(), Height()), 0, 0, false,
                                       reinterpret_cast<HDC>(message.WParam), Rect(0, 0, Width(), Height()));
        message.Result = 0;
        return true;
    case WM_UPDATEUISTATE:
        if (!(Visible() || designing))
            return false;
        message.Result = 0;
        return true;
    case WM_PRINT:
        // A printed picture may come before any normal paint, so updating is switched off and the
        // look is built afresh.
        regionChanged_ = true;
        skinData_->SetUpdating(false);
        PaintSkinned(reinterpret_cast<HDC>(message.WParam));
        return true;
    case CM_DIALOGCHAR:
        if (message.WParam == VK_SPACE && Enabled() && Focused()) {
            StopFade(fadeTimer_, skinData_);
            regionChanged_ = true;
            skinData_->BackgroundChanged = true;
            skinData_->RemoveGlow();
            Repaint();
        }
        return false;
    case CM_FOCUSCHANGED:
        if (!Visible() || inFocusPass)
            return false;
        inFocusPass = true;
        PassWithoutRedraw(message);
        inFocusPass = false;
        return true;
    case CM_TEXTCHANGED:
        if (destroying || !(Visible() || designing))
            return false;
        skinData_->Invalidate(false);
        return true;
    case CM_MOUSEENTER:
        // OnMouseEnter and OnMouseLeave come from the class library's
        // handling of the notices, which follows.
        if (Enabled() && !designing && !skinData_->MouseInside) {
            skinData_->MouseInside = true;
            skinData_->BackgroundChanged = false;
            RepaintOnStateChange(fadeTimer_, skinData_, false, AnimationAllowed(aeMouseEnter, animatEvents_, manager),
                                 1);
        }
        return false;
    case CM_MOUSELEAVE:
        if (Enabled() && !designing) {
            skinData_->MouseInside = false;
            skinData_->BackgroundChanged = false;
            RepaintOnStateChange(fadeTimer_, skinData_, false, AnimationAllowed(aeMouseLeave, animatEvents_, manager),
                                 1);
        }
        return false;
    case CM_UIACTIVATE:
        skinData_->SetUpdating(false);
        return false;
    case BM_SETSTATE:
        // The platform's own press state (a click's, a key's) is part of
        // the look: a running fade goes on to the new look, else it shows.
        TBitBtn::WndProc(message);
        // The class library has run first, so CurrentState already reads the new pushed state when
        // the cache is rebuilt. The skin is asked for again because that call can run other code.
        if (skinData_->IsSkinned() && !designing) {
            RebuildCache();
            if (!fadeTimer_ || !fadeTimer_->Enabled())
                InvalidateRect(handle_, nullptr, FALSE);
        }
        return true;
    case CN_DRAWITEM:
        // The request counts as answered without drawing, since WM_PAINT already paints the entire
        // skinned button.
        message.Result = 1;
        return true;
    default:
        break;
    }
    if (message.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(message.WParam)) {
        case SKC_PARENTUPDATED:
            // Only a button whose painting was held back has something to catch up on; for the
            // others the command travels on.
            if (!skinData_->PaintSuspended())
                return false;
            skinData_->SetUpdating(false);
            Repaint();
            return true;
        case SKC_SETURGENT:
            if (message.LParam)
                RebuildCache();
            CommonSkinWndProc(message, skinData_);
            return true;
        default:
            break;
        }
    }
    return false;
}

void TsBitBtn::WndProc(TMessage& message)
{
    const bool destroying = ComponentState().Contains(csDestroying);
    // A button being destroyed no longer reacts to the loss of focus, not even through the class
    // library.
    if (message.Msg == WM_KILLFOCUS && destroying)
        return;
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    const bool designing = ComponentState().Contains(csDesigning);
    // A button that is not ready or not skinned leaves here for the class library, so nothing
    // further down has to deal with that case.
    if (!ControlReadyForPaint(this) || !skinData_->IsSkinned(true)) {
        if ((message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) && Enabled() && !designing) {
            // TControl raises OnMouseEnter and OnMouseLeave on the way down.
            skinData_->MouseInside = message.Msg == CM_MOUSEENTER;
        }
        TBitBtn::WndProc(message);
        return;
    }
    if (HandleSkinned(message))
        return;
    if (CommonSkinWndProc(message, skinData_))
        return;
    // The class library comes first, so the cases below see the new font, visibility or enabled
    // state.
    TBitBtn::WndProc(message);
    switch (message.Msg) {
    case WM_KEYUP:
        if (message.WParam == VK_SPACE) {
            // Releasing the space bar ends a keyboard press, which may change the outline as well
            // as the picture.
            regionChanged_ = true;
            skinData_->BackgroundChanged = true;
            Repaint();
        }
        break;
    case WM_SETFONT:
        if (Visible() || designing) {
            skinData_->SetUpdating(false);
            skinData_->Invalidate(false);
        }
        break;
    case CM_CANCELMODE:
        skinData_->RemoveGlow();
        break;
    case CM_VISIBLECHANGED:
        if (Visible() && !destroying) {
            skinData_->BackgroundChanged = true;
            skinData_->SetUpdating(false);
            Repaint();
        }
        break;
    case CM_ENABLEDCHANGED:
        if ((Visible() || designing) && !destroying) {
            // A disabled button must not go on fading towards a hot or pressed look.
            if (!Enabled())
                StopFade(fadeTimer_, skinData_);
            skinData_->SetUpdating(false);
            skinData_->Invalidate(false);
        }
        break;
    case CM_ACTIONUPDATE:
        if (auto* action = dynamic_cast<TCustomAction*>(Action()))
            SetEnabled(action->Enabled());
        break;
    default:
        break;
    }
}

void TsBitBtn::Publish(TPublisher& p)
{
    using B = TsBitBtn;
    // SkinData has a getter alone: the button creates the object and frees it, so it cannot be
    // exchanged from outside.
    p.Property("SkinData", &B::SkinData);
    p.Property("AnimatEvents", &B::AnimatEvents, &B::SetAnimatEvents).Default(TvxAnimatEvents{aeGlobalDef});
    p.Property("Alignment", &B::Alignment, &B::SetAlignment).Default(taCenter);
    p.Property("TextAlignment", &B::TextAlignment, &B::SetTextAlignment).Default(taCenter);
    p.Property("Blend", &B::Blend, &B::SetBlend).Default(0);
    p.Property("DisabledKind", &B::DisabledKind, &B::SetDisabledKind).Default(TsDisabledKind{dkBlended});
    p.Property("DisabledGlyphKind", &B::DisabledGlyphKind, &B::SetDisabledGlyphKind)
        .Default(TsDisabledGlyphKind{dgBlended});
    p.Property("Down", &B::Down, &B::SetDown).Default(false);
    p.Property("FocusMargin", &B::FocusMargin, &B::SetFocusMargin).Default(1);
    p.Property("Grayed", &B::Grayed, &B::SetGrayed).Default(false);
    p.Property("ImageIndex", &B::ImageIndex, &B::SetImageIndex).Default(-1);
    p.Property("Images", &B::Images, &B::SetImages);
    p.Property("Reflected", &B::Reflected, &B::SetReflected).Default(false);
    p.Property("ShowCaption", &B::ShowCaption, &B::SetShowCaption).Default(true);
    p.Property("ShowFocus", &B::ShowFocus, &B::SetShowFocus).Default(true);
    p.Property("DrawOverBorder", &B::DrawOverBorder, &B::SetDrawOverBorder).Default(true);
    p.Property("TextOffset", &B::TextOffset, &B::SetTextOffset).Default(0);
    p.Property("WordWrap", &B::WordWrap, &B::SetWordWrap).Default(true);
    p.Property("OnPaint", &B::OnPaint);
}

namespace {
void InitializeBitBtn()
{
    RegisterClasses({TsBitBtn::StaticClass()});
}
// Nothing refers to this object; constructing it at program start is what gets the class
// registered, so it must stay although it looks unused.
const TUnitRegistration registration("sBitBtn", urSkin, &InitializeBitBtn, nullptr);
} // namespace
