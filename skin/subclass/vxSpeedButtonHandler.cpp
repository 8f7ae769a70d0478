// The speed-button handler: a graphic control painted from the skin
// through its WindowProc.
#include "vxSpeedButtonHandler.h"
#include "vxSBUtils.h"

#include <algorithm>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/vxPNG.h"

namespace {

// Gives null for a null control and for one that is not a speed button. The handler accepts any
// TControl, so the callers test the result and fall back to "not pressed" and "no glyph".
TSpeedButton* AsSpeedButton(TControl* control) { return dynamic_cast<TSpeedButton*>(control); }

} // namespace

// Takes over the control's messages by swapping its WindowProc for this handler's own method.
// Without a manager argument the manager comes from the skin data, and it stays null when that is
// missing too.
TvxSpeedButtonHandler::TvxSpeedButtonHandler(TControl* control, bool, const String& section, TsSkinManager* manager,
                                             TsCommonData* skinData)
    : Control(control), SkinManager(manager ? manager : (skinData ? skinData->GetSkinManager() : nullptr)),
      SkinData(skinData)
{
    // Only an empty section gets the default, so a section chosen earlier survives.
    if (SkinData && SkinData->SkinSection().empty())
        SkinData->SetSkinSection(section);
    if (Control) {
        // The old procedure has to be read before ours replaces it; PassToOldWindowProc and
        // GiveBackWindowProc both depend on it.
        SavedWindowProc = Control->WindowProc();
        Control->SetWindowProc(OwnMethod());
    }
}

TvxSpeedButtonHandler::~TvxSpeedButtonHandler()
{
    // OwnMethod is bound to this object, so the control has to get its old procedure back before
    // the object goes.
    GiveBackWindowProc();
    SkinManager = nullptr;
}

// SavedWindowProc stays set afterwards, so a message still being handled can be passed on. A
// second call, such as the destructor's after SKC_REMOVESKIN, finds a different current procedure
// and changes nothing.
void TvxSpeedButtonHandler::GiveBackWindowProc()
{
    // Only while ours is the current one: whoever came after us keeps
    // their place (and the control never calls a freed handler through us).
    if (Control && SavedWindowProc && SameMethod(Control->WindowProc(), OwnMethod()))
        Control->SetWindowProc(SavedWindowProc);
}

NativeInt TvxSpeedButtonHandler::PassToOldWindowProc(TMessage& m)
{
    if (!SavedWindowProc) {
        m.Result = 0;
        return 0;
    }
    SavedWindowProc(m);
    return m.Result;
}

// Gives the state used for painting: 2 pressed or held down, 1 hot, 0 normal. Pressed is tested
// first, so a held button under the mouse still gives 2. A 2 also shifts glyph and caption by one
// pixel in GlyphRect and CaptionRect.
int TvxSpeedButtonHandler::State() const
{
    if (auto* button = AsSpeedButton(Control); button && (button->State() == bsDown || button->State() == bsExclusive))
        return 2;
    return SkinData && SkinData->IsHot() ? 1 : 0;
}

// Answers skin commands first, then painting and mouse tracking. A branch that returns has
// finished the message; one that breaks lets it go on to the button's old procedure.
void TvxSpeedButtonHandler::HandleMessage(TMessage& m)
{
    try {
        // For apply, remove and refresh, LParam carries the manager the command is meant for. A
        // command for another manager is left to the old procedure.
        const bool ownManager = SkinData && m.LParam == reinterpret_cast<NativeInt>(SkinData->GetSkinManager());
        if (m.Msg == SkinCommandMessage) {
            switch (SkinSubCommand(m.WParam)) {
            case SKC_APPLYSKIN:
                if (ownManager) {
                    CommonSkinWndProc(m, SkinData);
                    return;
                }
                break;
            case SKC_REMOVESKIN:
                // During destruction the command only goes to the old procedure, so no skin is
                // removed from, and no repaint asked of, a control that is being torn down.
                if (ownManager && !Control->ComponentState().Contains(csDestroying)) {
                    CommonSkinWndProc(m, SkinData);
                    // The button's own procedure is back before it
                    // repaints, so the repaint shows its own look and
                    // not the skin's through this handler.
                    GiveBackWindowProc();
                    Destroyed = true;
                    if (Control->Visible())
                        Control->Repaint();
                    return;
                }
                break;
            case SKC_REFRESH:
                if (ownManager) {
                    CommonSkinWndProc(m, SkinData);
                    if (Control->Visible())
                        Control->Repaint();
                    return;
                }
                break;
            case SKC_PARENTUPDATED:
                // Acts only when painting had been held back: the update flag is cleared first,
                // then the repaint follows. Otherwise the command goes on to the button.
                if (SkinData && SkinData->PaintSuspended()) {
                    SkinData->SetUpdating(false);
                    Control->Repaint();
                    return;
                }
                break;
            case SKC_ISHANDLED:
                m.Result = 1;
                return;
            case SKC_REPAINT:
                if (SkinData) {
                    SkinData->SetUpdating(false);
                    // Marks the background as changed before the repaint is asked for. Unlike the
                    // refresh branch, this one breaks, so the old procedure sees the command as
                    // well.
                    SkinData->BackgroundChanged = true;
                }
                Control->Repaint();
                break;
            case SKC_GETAPPLICATION:
                m.Result = reinterpret_cast<NativeInt>(Application);
                return;
            default:
                break;
            }
            PassToOldWindowProc(m);
            return;
        }
        switch (m.Msg) {
        case WM_PAINT:
            // Painted from the skin only while the skin is on; otherwise as
            // the class library paints it.
            if (SkinData && SkinData->IsSkinned(true)) {
                PaintToDC(m);
                return;
            }
            break;
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE:
            if (SkinData) {
                // Set before the old procedure runs and before the repaint, so both work with the
                // new mouse state.
                SkinData->MouseInside = m.Msg == CM_MOUSEENTER;
                SkinData->BackgroundChanged = true;
            }
            PassToOldWindowProc(m);
            Control->Repaint();
            return;
        default:
            break;
        }
        PassToOldWindowProc(m);
    } catch (...) {
        // No exception may leave a window procedure: the application shows it.
        if (Application)
            Application->HandleException(this);
    }
}

// Builds the whole picture in the cache bitmap and copies it over in one step. HandleMessage comes
// here only with skin data present, which the code below relies on.
void TvxSpeedButtonHandler::PaintToDC(TMessage& m)
{
    // A graphic control has no window of its own; its WM_PAINT brings the device context in
    // WParam, with the origin already at the control's corner. Hence the copy goes to 0, 0.
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    if (!dc)
        return;
    const int saved = SaveDC(dc);
    PrepareCache();
    RestoreControlCorners(SkinData, 0, 15);
    BitBlt(dc, 0, 0, Control->Width(), Control->Height(), SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
}

// Draws in layers, and the order matters: background section, corners, caption, glyph, then the
// disabled look over all of them.
void TvxSpeedButtonHandler::PrepareCache()
{
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    // CaptionSize measures on this canvas, so the font has to be set before any layout is worked
    // out.
    cache->Canvas()->Font()->Assign(Control->Font());
    TsBackdrop backdrop;
    if (Control->Parent()) {
        TsBackdropQuery query;
        QueryControlBackdrop(query, Control->Parent(), false);
        BackdropFromQuery(query, backdrop);
        // A parent bitmap of zero width offers nothing to paint from. The step ends here with
        // BackgroundChanged left as it was.
        if (backdrop.Bmp && backdrop.Bmp->Width() == 0)
            return;
    }
    const int s = State();
    // The rectangle is in cache coordinates, starting at 0, 0, while the point gives the button's
    // place within its parent.
    PaintControlSection(SkinData, backdrop, s, TRect(0, 0, Control->Width(), Control->Height()),
                        TPoint{Control->Left(), Control->Top()}, cache, true);
    RestoreControlCorners(SkinData, s, 15);
    DrawCaption();
    DrawGlyph();
    // Works on the finished cache, so caption and glyph are changed along with the background.
    if (!Control->Enabled()) {
        TsBackdrop parent;
        SkinData->GetParentBackdrop(parent);
        ApplyDisabledLook(cache, TsDisabledKind{dkBlended}, Control->Parent(), TPoint{Control->Left(), Control->Top()},
                          parent);
    }
    SkinData->BackgroundChanged = false;
}

// Measures the caption without drawing it. Lines wrap at 255 pixels, whatever the button's width,
// and the height grows with the number of lines. An empty caption gives 0 by 0.
TSize TvxSpeedButtonHandler::CaptionSize()
{
    const String caption = Control->Caption();
    if (caption.empty())
        return TSize{0, 0};
    RECT r{0, 0, 255, 0};
    DrawTextA(SkinData->CacheBitmap->Canvas()->Handle(), caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    return TSize{r.right - r.left, r.bottom - r.top};
}

void TvxSpeedButtonHandler::DrawCaption()
{
    if (Control->Caption().empty())
        return;
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    canvas->Font()->Assign(Control->Font());
    // A clear brush keeps the text from filling its rectangle over the painted section.
    canvas->Brush()->SetStyle(bsClear);
    TRect r = CaptionRect();
    // Word break and tab expansion match the flags in CaptionSize, so the text wraps as it was
    // measured.
    DrawCaptionText(r, TextAlignFlags(Control, taLeftJustify) | DT_WORDBREAK | DT_EXPANDTABS);
}

void TvxSpeedButtonHandler::DrawCaptionText(TRect& r, Cardinal flags)
{
    // DT_SINGLELINE would cancel the word break, so it is removed after the reading-order flags
    // have been applied.
    const Cardinal f = Control->DrawTextBiDiModeFlags(flags) & ~static_cast<Cardinal>(DT_SINGLELINE);
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    canvas->Font()->Assign(Control->Font());
    WriteControlText(canvas, Control->Caption(), true, r, f, SkinData, State() != 0);
}

int TvxSpeedButtonHandler::GlyphWidth() const
{
    auto* button = AsSpeedButton(Control);
    if (!button || !button->Glyph() || button->Glyph()->Empty())
        return 0;
    // The bitmap holds its pictures side by side: 64 pixels with 4 glyphs give 16 each. The lower
    // bound of 1 prevents a division by zero.
    return button->Glyph()->Width() / std::max(1, button->NumGlyphs());
}

int TvxSpeedButtonHandler::GlyphHeight() const
{
    auto* button = AsSpeedButton(Control);
    if (!button || !button->Glyph() || button->Glyph()->Empty())
        return 0;
    return button->Glyph()->Height();
}

namespace {

// The button's measures as plain numbers. M is the margin, where -1 means centred; S is the gap
// between glyph and caption.
struct Layout {
    int W, H, M, S, layout;
};

Layout ReadLayout(TControl* control)
{
    auto* button = dynamic_cast<TSpeedButton*>(control);
    // A control that is not a speed button gets a centred layout without a gap, and its layout 0
    // takes the default branches below.
    return Layout{control->Width(), control->Height(), button ? button->Margin() : -1, button ? button->Spacing() : 0,
                  button ? static_cast<int>(button->Layout()) : 0};
}

} // namespace

// Places one glyph picture, centring glyph, gap and caption as one block when the margin is -1.
// Example: a 100 by 30 button, a 16 by 16 glyph, gap 4 and a 40 by 13 caption give hx = (100 - 60)
// / 2 = 20, so the glyph on the left starts at 20, 7.
TRect TvxSpeedButtonHandler::GlyphRect()
{
    const Layout l = ReadLayout(Control);
    const TSize t = CaptionSize();
    const int gw = GlyphWidth(), gh = GlyphHeight();
    const bool caption = !Control->Caption().empty();
    // The gap counts only when both glyph and caption exist; otherwise a lone glyph would sit off
    // centre.
    const int sx = gw > 0 && caption ? l.S : 0, sy = gh > 0 && caption ? l.S : 0;
    const int hx = (l.W - (gw + sx + t.cx)) / 2, vy = (l.H - (gh + sy + t.cy)) / 2;
    int x = 0, y = 0;
    switch (l.layout) {
    case blGlyphRight:
        x = l.M == -1 ? l.W - hx - gw : l.W - gw - l.M;
        y = (l.H - gh) / 2;
        break;
    case blGlyphTop:
        x = (l.W - gw) / 2;
        y = l.M == -1 ? vy : l.M;
        break;
    case blGlyphBottom:
        x = (l.W - gw) / 2;
        y = l.M == -1 ? l.H - vy - gh : l.H - gh - l.M;
        break;
    default:
        x = l.M == -1 ? hx : l.M;
        y = (l.H - gh) / 2;
        break;
    }
    if (State() == 2) {
        ++x;
        ++y;
    }
    return TRect(x, y, x + gw, y + gh);
}

// Places the caption beside the glyph, or by margin alone when there is no glyph. In the GlyphRect
// example the glyph ends at 36, so the text runs from 40 to 80, leaving 20 pixels on either side.
TRect TvxSpeedButtonHandler::CaptionRect()
{
    const Layout l = ReadLayout(Control);
    const TSize t = CaptionSize();
    const int p = State() == 2 ? 1 : 0;
    int left = 0, top = 0;
    if (GlyphWidth() == 0 || GlyphHeight() == 0) {
        if (l.M == -1) {
            left = p + (l.W - t.cx) / 2;
            top = p + (l.H - t.cy) / 2;
        } else {
            switch (l.layout) {
            case blGlyphRight:
                left = l.W - l.M - t.cx;
                top = p + (l.H - t.cy) / 2;
                break;
            case blGlyphTop:
                left = p + (l.W - t.cx) / 2;
                top = l.M;
                break;
            case blGlyphBottom:
                left = p + (l.W - t.cx) / 2;
                top = l.H - l.M - t.cy;
                break;
            default:
                left = l.M;
                top = p + (l.H - t.cy) / 2;
                break;
            }
        }
    } else {
        // This rectangle already includes the pressed shift, so p is added only on the other axis.
        // Adding it on both would move the caption by two pixels.
        const TRect g = GlyphRect();
        switch (l.layout) {
        case blGlyphRight:
            left = g.Left - l.S - t.cx;
            top = p + (l.H - t.cy) / 2;
            break;
        case blGlyphTop:
            left = p + (l.W - t.cx) / 2;
            top = g.Bottom + l.S;
            break;
        case blGlyphBottom:
            left = p + (l.W - t.cx) / 2;
            top = g.Top - l.S - t.cy;
            break;
        default:
            left = g.Right + l.S;
            top = p + (l.H - t.cy) / 2;
            break;
        }
    }
    return TRect(left, top, left + t.cx, top + t.cy);
}

void TvxSpeedButtonHandler::DrawGlyph()
{
    auto* button = AsSpeedButton(Control);
    if (!button || !button->Glyph() || button->Glyph()->Empty())
        return;
    TBitmap* glyph = button->Glyph();
    // Converts the button's own bitmap, and does so before the format test below, which has to see
    // the resulting format.
    if (glyph->PixelFormat() == pfDevice)
        glyph->SetHandleType(bmDIB);
    const TRect r = GlyphRect();
    TBitmap* cache = SkinData->CacheBitmap;
    if (button->NumGlyphs() != 1 || glyph->PixelFormat() != pf32bit) {
        // Picks the picture in the strip: 0 normal, 1 disabled, 2 pressed, 3 held down.
        // bsExclusive is tested before State(), which gives 2 for both pressed kinds.
        const int state = !button->Enabled() ? 1 : button->State() == bsExclusive ? 3 : State() == 2 ? 2 : 0;
        DrawGlyphBitmap(glyph, cache, r, std::max(1, button->NumGlyphs()), button->Enabled(), TsDisabledGlyphKind{dgBlended}, state, 0, 0);
        return;
    }
    // A single 32-bit glyph is copied into a PNG graphic and drawn through that. No state is
    // chosen on this path; a disabled button gets its look from the last step of PrepareCache.
    TPNGGraphic png;
    png.SetPixelFormat(pf32bit);
    png.SetSize(glyph->Width(), glyph->Height());
    BitBlt(png.Canvas()->Handle(), 0, 0, glyph->Width(), glyph->Height(), glyph->Canvas()->Handle(), 0, 0, SRCCOPY);
    cache->Canvas()->Draw(r.Left, r.Top, &png);
}
