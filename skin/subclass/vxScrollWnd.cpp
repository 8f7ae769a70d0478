// Skinned scroll bars: geometry, hit tests, painting, hover and tracking.
#include "vxScrollWnd.h"

#include <algorithm>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

// Paints skinned scroll bars over a window's own frame and replays the mouse work the system would
// do for them. NcCalcSize reserves the bars' space and records the border widths, from which the
// bar rectangles, hit tests and painting are derived. Hover, press, repeat and thumb drag share
// this one record between wrapped windows, so handlers compare HotWindow with their own Handle
// before acting on it. A press goes from NcButtonDown to PressPart, continues in MouseMove and
// TimerTick, and ends in ButtonUp or StopTracking. Positions reach the window through
// SendScrollCommand, and painting reads the window's scroll info back.
TvxScrollTracking ScrollTracking;

namespace {

// Gives null when any link from bar to owner to skin data is missing, so callers test the manager
// alone instead of the whole chain.
TsSkinManager* ManagerOf(const TvxScrollBar* bar)
{
    if (!bar || !bar->Owner || !bar->Owner->SkinData)
        return nullptr;
    return bar->Owner->SkinData->GetSkinManager();
}

// Kind 0 is the horizontal bar. These two helpers let the thumb and hit-test arithmetic run along
// one axis for both kinds.
int Length(const TvxScrollBar* bar, const TRect& r) { return bar->Kind == 0 ? r.Width() : r.Height(); }
int Start(const TvxScrollBar* bar, const TRect& r) { return bar->Kind == 0 ? r.Left : r.Top; }

// The thumb's length for a track, by the one rule of this unit.
int ThumbLength(const TvxScrollBar* bar, int track, int arrow)
{
    const TvxScrollInfo& si = bar->ScrollInfo;
    // Without a page size there is no proportion to show, so the thumb is as long as an arrow.
    if (si.nPage == 0)
        return arrow;
    // Counted in 64 bits because nMax - nMin + 1 can exceed an int, for example with nMin 0 and
    // nMax 2147483647. An inverted range yields length 0, which painting and hit testing take as
    // no thumb.
    const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    if (range <= 0)
        return 0;
    // The thumb takes the page's share of the track: range 0..99, page 10 and a track of 200
    // pixels give 20. Page 1 would give 2, which MinThumbSize raises to 10 with the value set in
    // Attach. The result may exceed a short track, so callers must compare the two.
    const int length = MulDiv(static_cast<int>(std::min<unsigned>(si.nPage, 0x7FFFFFFF)), track,
                              static_cast<int>(std::min<long long>(range, 0x7FFFFFFF)));
    return std::max(length, bar->MinThumbSize);
}

// Bar rectangles are kept in screen coordinates, while a window DC counts from the window's top
// left corner. A left edge at 181 in a window that starts at 100 becomes 81.
TRect ToWindow(const TRect& screen, const RECT& window)
{
    return TRect(screen.Left - window.left, screen.Top - window.top, screen.Right - window.left,
                 screen.Bottom - window.top);
}

TPoint MessagePoint()
{
    // The words are read as signed because a monitor left of or above the primary one has negative
    // coordinates: 0xFFF6 must become -10, not 65526.
    const DWORD pos = GetMessagePos();
    return TPoint(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
}

// Skin section indexes for one bar: the track before and after the thumb, the arrow at each end,
// and the thumb. An index may be invalid if the skin lacks the section, so the painters check it
// before use.
struct BarSections {
    Integer track1, track2, first, second, slider;
};

BarSections SectionsOf(const TsWellKnownIndexes& k, Word kind)
{
    if (kind == 0)
        return {k.SecScrollBar1H, k.SecScrollBar2H, k.SecScrollBtnLeft, k.SecScrollBtnRight, k.SecScrollSliderH};
    return {k.SecScrollBar1V, k.SecScrollBar2V, k.SecScrollBtnTop, k.SecScrollBtnBottom, k.SecScrollSliderV};
}

// A section's border mask and textures by its index.
void PaintPart(TsSkinManager* m, Integer section, TBitmap* bmp, const TRect& r, const TsBackdrop& backdrop,
               const TPoint& offset, int state)
{
    // A section missing from the skin leaves its part of the bitmap as it was; the rest of the bar
    // is still painted.
    if (!m->IsValidSkinIndex(section))
        return;
    const String& name = m->Sections[section].SectionName;
    const Integer mask = m->GetMaskIndex(section, name, "BORDERSMASK");
    const Integer texture = m->GetTextureIndex(section, name, "PATTERN");
    const Integer hotTexture = m->GetTextureIndex(section, name, "HOTPATTERN");
    PaintSectionOverBackdrop(section, mask, texture, hotTexture, name, backdrop, false, state, r, offset, bmp, m);
}

// A button or thumb: its section over the bar bitmap, its glyph centred in a
// square at its outer end (the whole element for thumbs). Side: 0 left or
// top end, 1 right or bottom end, 2 the thumb.
void PaintElement(TsSkinManager* m, Integer section, TBitmap* barBmp, const TRect& r, int state, int side, Word kind)
{
    if (!m->IsValidSkinIndex(section) || r.Width() <= 0 || r.Height() <= 0)
        return;
    // The element is composed in a bitmap of its own, with the bar painted so far as its backdrop,
    // and then copied back whole. The tracks must therefore be in the bar bitmap before arrows and
    // thumb are painted, or transparent parts would show the wrong pixels.
    std::unique_ptr<TBitmap> element(CreateBitmap32(r.Width(), r.Height()));
    const TsBackdrop behind = MakeBackdrop(barBmp, 0, 0);
    PaintPart(m, section, element.get(), TRect(0, 0, r.Width(), r.Height()), behind, TPoint(r.Left, r.Top), state);
    const Integer glyph = m->GetMaskIndex(section, m->Sections[section].SectionName, "GLYPHMASK");
    if (m->IsValidImgIndex(glyph)) {
        const TsMaskData& mask = m->Masks[glyph];
        const int gw = MaskFrameWidth(mask), gh = MaskStateHeight(mask);
        if (gw > 0 && gh > 0) {
            // With a horizontal arrow 30 pixels long, ScrollBarWidth 17 and a glyph 9 wide, side 0
            // uses the square 0..17 and puts the glyph at 4; side 1 uses 13..30 and puts it at 17.
            // The glyph thus stays near the bar's end when a skin lengthens its arrows.
            TRect square(0, 0, r.Width(), r.Height());
            const int size = ScrollBarWidth;
            if (side != 2) {
                if (kind == 0)
                    square = side == 0 ? TRect(0, 0, size, r.Height()) : TRect(r.Width() - size, 0, r.Width(), r.Height());
                else
                    square = side == 0 ? TRect(0, 0, r.Width(), size) : TRect(0, r.Height() - size, r.Width(), r.Height());
            }
            const TPoint p(square.Left + (square.Width() - gw) / 2, square.Top + (square.Height() - gh) / 2);
            DrawMaskGlyph(element.get(), p, state, MakeBackdrop(barBmp, r.Left, r.Top), mask, 1);
        }
    }
    BitBlt(barBmp->Canvas()->Handle(), r.Left, r.Top, r.Width(), r.Height(), element->Canvas()->Handle(), 0, 0,
           SRCCOPY);
}

// A form's own bars: the provider answers with the client's place in its
// frame cache, while the bars lie in the form's window coordinates, so the
// offset becomes the window's own place in that cache.
void AtFormWindow(const TsCommonData* data, int& x, int& y)
{
    // A null data pointer or a host that is no provider leaves x and y untouched, so the offset
    // from the backdrop query stays in force.
    if (const auto* provider = data ? dynamic_cast<const TsSkinChangeProvider*>(data->Host) : nullptr) {
        const TPoint origin = provider->FrameCacheOrigin();
        x = origin.X;
        y = origin.Y;
    }
}

// The window's own backdrop for its bars, in the window's coordinates as
// the bars are: an MDI client's answer is its wrapper's picture of the form
// behind the client, already taken at the client's place, so it needs no
// shift by the client's position in the form.
TsBackdrop WindowBackdrop(HWND wnd, TsSkinManager* m, const TsCommonData* data)
{
    TsBackdropQuery query;
    QueryWindowBackdrop(query, wnd, false);
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);
    if (backdrop.Bmp)
        AtFormWindow(data, backdrop.X, backdrop.Y);
    // A plain fill in the skin's global colour stands in when the query brought no bitmap. For an
    // answer of Kind 2 the fill colour taken from the query is kept.
    if (!backdrop.Bmp && query.Kind != 2)
        backdrop.FillColor = m->GetGlobalColor();
    return backdrop;
}

// State 0 is at rest, 1 hot and 2 pressed. The defaults describe a bar nobody touches, so a caller
// sets just the parts that differ.
struct PartStates {
    int first = 0, second = 0, thumb = 0, track1 = 0, track2 = 0;
};

// The bar with explicit part states into DC at Rect (window coordinates).
void PaintBarWithStates(TvxScrollBar* bar, HWND wnd, HDC dc, int thumbPos, const TRect& rect, const PartStates& s,
                        bool enabled)
{
    TsSkinManager* m = ManagerOf(bar);
    const BarSections sec = SectionsOf(m->WellKnownIndexes, bar->Kind);
    const int length = Length(bar, rect), thickness = bar->Kind == 0 ? rect.Height() : rect.Width();
    // Arrows are painted at the length the skin may ask for, while CalcThumb and ScrollBarHitTest
    // use the length without the skin. Changing the flag here moves the painted arrows but not the
    // areas that react to the mouse.
    const int a = ScrollBarMetric(bar, 0, true);
    // The whole bar is built in memory and copied to the DC in one step at the end, so the
    // separate layers are never seen on screen.
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(rect.Width(), rect.Height()));
    TsBackdrop backdrop = WindowBackdrop(wnd, m, bar->Owner->SkinData);
    auto along = [&](int from, int to) {
        return bar->Kind == 0 ? TRect(from, 0, to, thickness) : TRect(0, from, thickness, to);
    };
    const TPoint origin(rect.Left, rect.Top);
    auto offsetOf = [&](const TRect& part) { return TPoint(origin.X + part.Left, origin.Y + part.Top); };
    if (2 * a < length) {
        int thumbLength = 0, thumbStart = 0;
        CalcThumb(bar, rect, thumbLength, thumbStart);
        // A negative thumbPos means the place derived from the scroll info. Otherwise it is the
        // thumb's start in the same window coordinates as rect, as PaintDraggedThumb passes it.
        if (thumbPos >= 0)
            thumbStart = thumbPos;
        // The two track sections meet under the middle of the thumb. A thumb starting 107 pixels
        // into the bar with length 20 gives a split at 117, so the seam is covered while the thumb
        // is painted. The clamp keeps both pieces inside the bar.
        const int split = std::clamp(thumbStart - Start(bar, rect) + thumbLength / 2, 0, length);
        const TRect before = along(0, split), after = along(split, length);
        PaintPart(m, sec.track1, bmp.get(), before, backdrop, offsetOf(before), s.track1);
        PaintPart(m, sec.track2, bmp.get(), after, backdrop, offsetOf(after), s.track2);
        PaintElement(m, sec.first, bmp.get(), along(0, a), s.first, 0, bar->Kind);
        PaintElement(m, sec.second, bmp.get(), along(length - a, length), s.second, 1, bar->Kind);
        const int track = length - 2 * a;
        // A disabled bar shows no thumb, and neither does one whose thumb would not fit between
        // the painted arrows.
        if (enabled && thumbLength > 0 && thumbLength <= track) {
            const int t = thumbStart - Start(bar, rect);
            PaintElement(m, sec.slider, bmp.get(), along(t, t + thumbLength), s.thumb, 2, bar->Kind);
        }
    } else {
        // The bar is too short for two full arrows: each gets half and there is no room for a
        // thumb. ScrollBarHitTest splits a short bar in halves the same way.
        const int half = length / 2;
        PaintPart(m, sec.track1, bmp.get(), along(0, half), backdrop, offsetOf(along(0, half)), 0);
        PaintPart(m, sec.track2, bmp.get(), along(half, length), backdrop, offsetOf(along(half, length)), 0);
        PaintElement(m, sec.first, bmp.get(), along(0, half), s.first, 0, bar->Kind);
        PaintElement(m, sec.second, bmp.get(), along(half, length), s.second, 1, bar->Kind);
    }
    // The disabled look is laid over the finished bar: the backdrop bitmap is blended in where
    // there is one, else a shadow in the fill colour is used.
    if (!enabled) {
        const TsBackdrop again = WindowBackdrop(wnd, m, bar->Owner->SkinData);
        if (again.Bmp)
            BlendBitmapRect(bmp.get(), 0, 0, again.Bmp,
                            TRect(again.X + rect.Left, again.Y + rect.Top, again.X + rect.Right - 1,
                                  again.Y + rect.Bottom - 1),
                            0.4, KeyColor);
        else
            PaintRoundShadow(bmp.get(), TRect(0, 0, rect.Width(), rect.Height()), 60, again.FillColor, 0, 0);
    }
    BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

} // namespace

// --- The bar ---------------------------------------------------------------------

void TvxScrollBar::ReadScrollInfo()
{
    if (!Owner || !Owner->Handle)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // On failure the previous numbers stay, so a window that gives no scroll info keeps its last
    // thumb instead of jumping to zero.
    if (!GetScrollInfo(Owner->Handle, Kind == 0 ? SB_HORZ : SB_VERT, &si))
        return;
    ScrollInfo.nMin = si.nMin;
    ScrollInfo.nMax = si.nMax;
    ScrollInfo.nPage = si.nPage;
    ScrollInfo.nPos = si.nPos;
    ScrollInfo.nTrackPos = si.nTrackPos;
}

// Which 0 asks for the arrow length along the bar, 1 for the bar's thickness. A value of zero or
// more in the bar is a size in pixels; a negative one is a multiplier of the standard size, so -1
// means once the standard and -2 twice. A null bar or an unknown kind measures 0, which lets the
// rectangle code call it without a check.
int ScrollBarMetric(const TvxScrollBar* bar, int which, bool useSkin)
{
    if (!bar || bar->Kind > 1)
        return 0;
    if (which == 1) {
        if (bar->Thickness >= 0)
            return bar->Thickness;
        // The system metric is the height of a horizontal bar or the width of a vertical one, the
        // dimension across the scrolling direction.
        return -bar->Thickness * GetSystemMetrics(bar->Kind == 0 ? SM_CYHSCROLL : SM_CXVSCROLL);
    }
    if (bar->ArrowLength >= 0)
        return bar->ArrowLength;
    TsSkinManager* m = useSkin ? ManagerOf(bar) : nullptr;
    if (m) {
        const TsWellKnownIndexes& k = m->WellKnownIndexes;
        const Integer mask = bar->Kind == 0 ? k.MskScrollBtnLeftBordersMask : k.MskScrollBtnTopBordersMask;
        if (m->IsValidSkinIndex(k.SecScrollBtnLeft) && m->Sections[k.SecScrollBtnLeft].ReservedBoolean &&
            m->IsValidImgIndex(mask)) {
            const TsMaskData& md = m->Masks[mask];
            const int size = bar->Kind == 0 ? MaskFrameWidth(md) : MaskStateHeight(md);
            // The mask's frame size along the bar replaces the standard arrow length, adjusted by
            // how far ScrollBarWidth is from 17. A frame of 24 with ScrollBarWidth 20 and
            // ArrowLength -1 gives 27.
            return (size + ScrollBarWidth - 17) * -bar->ArrowLength;
        }
    }
    return ScrollBarWidth * -bar->ArrowLength;
}

// Returns the thumb's length and its start in the coordinates of rect, so a screen rectangle gives
// a screen position and a window rectangle a window one. It works from the ScrollInfo already
// read; call ReadScrollInfo first where fresh numbers matter.
void CalcThumb(const TvxScrollBar* bar, const TRect& rect, int& thumbLength, int& thumbPos)
{
    const int a = ScrollBarMetric(bar, 0, false);
    const int track = Length(bar, rect) - 2 * a;
    thumbLength = ThumbLength(bar, track, a);
    const TvxScrollInfo& si = bar->ScrollInfo;
    const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    int offset = 0;
    // The last page fills the window, so there are fewer positions than units in the range. With
    // 0..99, page 10, a track of 200 and a thumb of 20, position 45 lies at MulDiv(45, 180, 90) =
    // 90 pixels, and position 90 puts the thumb at the track's end. A page covering the whole
    // range leaves the offset at 0.
    const long long positions = range - std::max<long long>(1, si.nPage);
    if (range > 0 && positions > 0)
        offset = std::clamp(MulDiv(si.nPos - si.nMin, track - thumbLength, static_cast<int>(std::min<long long>(positions, 0x7FFFFFFF))),
                            0, std::max(0, track - thumbLength));
    thumbPos = Start(bar, rect) + a + offset;
}

// Returns 0 or 1 for the first or second arrow, 2 or 3 for the track before or after the thumb, 5
// for the thumb and -1 for none. These equal SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN and
// SB_THUMBTRACK, and PressPart sends parts 0 to 3 as scroll codes unchanged, so they must not be
// renumbered. The point and rect must use the same coordinates.
int ScrollBarHitTest(const TvxScrollBar* bar, const TRect& rect, const TPoint& p)
{
    if (bar->Kind == 0 ? (p.Y < rect.Top || p.Y > rect.Bottom - 1) : (p.X < rect.Left || p.X > rect.Right - 1))
        return -1;
    const int along = bar->Kind == 0 ? p.X : p.Y, start = Start(bar, rect), length = Length(bar, rect);
    if (along < start || along >= start + length)
        return -1;
    const int a = ScrollBarMetric(bar, 0, false);
    // Arrows that do not both fit are cut to half the bar. A bar 31 long with arrows of 17 gives
    // each 15 pixels, and the one left in the middle belongs to no part.
    const int b = 2 * a < length ? a : length / 2;
    int thumbLength = 0, thumbPos = 0;
    CalcThumb(bar, rect, thumbLength, thumbPos);
    if (along < start + b)
        return 0;
    if (along >= start + length - b)
        return 1;
    // A thumb that fills the track or has no length leaves nothing to page or drag, so just the
    // arrows react.
    if (thumbLength >= length - 2 * a || thumbLength <= 0)
        return -1;
    if (along >= thumbPos && along < thumbPos + thumbLength)
        return 5;
    return along < thumbPos ? 2 : 3;
}

bool IsScrollBarEnabled(const TvxScrollBar* bar)
{
    if (!bar || !bar->Owner)
        return false;
    const HWND wnd = bar->Owner->Handle;
    // The function is called through a pointer that may be null; in that case the bar counts as
    // enabled when the window has its scroll style.
    if (GetScrollBarInfoProc) {
        SCROLLBARINFO info{};
        info.cbSize = sizeof info;
        if (!GetScrollBarInfoProc(wnd, bar->Kind == 0 ? OBJID_HSCROLL : OBJID_VSCROLL, &info))
            return false;
        // A bar disabled as a whole: its own state, or (as Wine reports
        // it) both of its arrows unavailable.
        if (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE)
            return false;
        return !((info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE) && (info.rgstate[5] & STATE_SYSTEM_UNAVAILABLE));
    }
    return (GetWindowLongA(wnd, GWL_STYLE) & (bar->Kind == 0 ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

// Puts one scroll step to the window: SKC_SCROLLSTEP goes before the scroll message and
// SKC_SCROLLED after it. An answer of 1 to the first makes the position travel in lParam;
// otherwise lParam is 0, as for a standard window bar.
void SendScrollCommand(HWND wnd, Cardinal msg, int code, int pos)
{
    const NativeInt step = static_cast<NativeInt>(MAKELPARAM(code, msg));
    // The message has 16 bits for the position, so larger values are capped: 70000 is sent as
    // 65535. A negative position is also above 0xFFFF when read as unsigned and is sent as 65535
    // too.
    const WPARAM wParam = MAKEWPARAM(code, static_cast<unsigned>(pos) > 0xFFFF ? 0xFFFF : pos);
    if (SendSkinCommand(wnd, SKC_SCROLLSTEP, step) == 1) {
        SendMessageA(wnd, msg, wParam, pos);
    } else {
        const int bar = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(wnd, bar, &si);
        // The position is stored in the window's scroll info before the message, so a handler can
        // read all 32 bits there instead of the capped word. FALSE keeps the system from drawing
        // its own bar over the skinned one.
        if (code == SB_THUMBTRACK) {
            si.fMask = SIF_POS;
            si.nPos = pos;
            SetScrollInfo(wnd, bar, &si, FALSE);
        }
        SendMessageA(wnd, msg, wParam, 0);
    }
    SendSkinCommand(wnd, SKC_SCROLLED, step);
}

// Returns 1 when the bar shows its current state, whether painted now or found unchanged, and 0
// when it may not be painted. The rect and thumbPos are in window coordinates; a negative thumbPos
// means the position from the scroll info.
int PaintScrollBar(TvxScrollBar* bar, HWND wnd, HDC dc, int thumbPos, int pressedPart, const TRect& rect)
{
    TvxScrollWnd* w = bar ? bar->Owner : nullptr;
    TsSkinManager* m = ManagerOf(bar);
    // While the thumb is dragged PaintDraggedThumb paints the bar by itself; painting here as well
    // would put the thumb back at the position in the scroll info.
    if (!w || w->ThumbTracking || !bar->Visible || !m)
        return 0;
    const BarSections sec = SectionsOf(m->WellKnownIndexes, bar->Kind);
    // The vertical bar is also left alone while a scroll command is running; the callers that set
    // InScrollCommand have the bars painted or refreshed later.
    if (!m->IsValidSkinIndex(sec.track1) || Length(bar, rect) <= 1 || (bar->Kind == 1 && w->InScrollCommand))
        return 0;
    bar->ReadScrollInfo();
    bool enabled = IsScrollBarEnabled(bar);
    if (TControl* control = w->OwnerControl())
        enabled = enabled && control->Enabled();
    PartStates s;
    const TvxScrollTracking& t = ScrollTracking;
    // The tracking record may belong to another window, in which case the parts of this bar stay
    // at rest. Pressed wins over hot, a hot part needs an enabled bar, and the track has no hot
    // state here.
    if (wnd == t.HotWindow) {
        const bool hoverHere = t.HoverBar == bar->Kind;
        s.first = pressedPart == 0 ? 2 : (hoverHere && t.HoverPart == 0 && enabled ? 1 : 0);
        s.second = pressedPart == 1 ? 2 : (hoverHere && t.HoverPart == 1 && enabled ? 1 : 0);
        s.thumb = pressedPart == 5 ? 2 : (hoverHere && t.HoverPart == 5 && enabled ? 1 : 0);
        s.track1 = pressedPart == 2 ? 2 : 0;
        s.track2 = pressedPart == 3 ? 2 : 0;
    }
    const TvxScrollBar::TPainted now{bar->ScrollInfo, {s.first, s.second, s.thumb, s.track1, s.track2}, enabled,
                                     rect, thumbPos, true};
    const TvxScrollBar::TPainted& was = bar->Painted;
    // With PaintOnlyChanged set, the bar is skipped when everything that shapes its picture equals
    // the last painting. The track position is not compared because it does not affect this
    // picture. A new input to PaintBarWithStates has to be added to TPainted and to this test, or
    // changes to it will not show.
    if (w->PaintOnlyChanged && was.valid && was.enabled == now.enabled && was.rect == now.rect &&
        was.thumbPos == now.thumbPos && std::equal(std::begin(was.states), std::end(was.states), now.states) &&
        was.info.nMin == now.info.nMin && was.info.nMax == now.info.nMax && was.info.nPage == now.info.nPage &&
        was.info.nPos == now.info.nPos)
        return 1;
    PaintBarWithStates(bar, wnd, dc, thumbPos, rect, s, enabled);
    bar->Painted = now;
    return 1;
}

// Null when the window has no wrapper, its wrapper is of another class, or kind is neither 0 nor
// 1. The bar stays owned by the wrapper and goes with it, so the pointer must not be kept or
// deleted.
TvxScrollBar* GetWrapperScrollBar(HWND wnd, int kind)
{
    auto* w = dynamic_cast<TvxScrollWnd*>(GetWrapper(wnd));
    if (!w)
        return nullptr;
    return kind == 0 ? w->HorzBar : kind == 1 ? w->VertBar : nullptr;
}

// Which is 0 for the horizontal bar, 1 for the vertical and 3 for both, like SB_HORZ, SB_VERT and
// SB_BOTH. The new minimum is used at the next painting or hit test; nothing is repainted here.
bool SetMinThumbSize(HWND wnd, int which, int size)
{
    auto* w = dynamic_cast<TvxScrollWnd*>(GetWrapper(wnd));
    if (!w)
        return false;
    if ((which == 0 || which == 3) && w->HorzBar)
        w->HorzBar->MinThumbSize = size;
    if ((which == 1 || which == 3) && w->VertBar)
        w->VertBar->MinThumbSize = size;
    return true;
}

// --- The wrapper -----------------------------------------------------------------

void TvxScrollWnd::Attach()
{
    InScrollCommand = false;
    // Both bars are created before AttachWindow because NcCalcSize and NcHitTest use them without
    // a null test once messages arrive.
    HorzBar = new TvxScrollBar(this, 0);
    VertBar = new TvxScrollBar(this, 1);
    HorzBar->ReadScrollInfo();
    VertBar->ReadScrollInfo();
    LeftScrollBar = (GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    const LONG style = GetWindowLongA(Handle, GWL_STYLE);
    HorzBar->StyleFlags = (style & WS_HSCROLL) ? 8 : 0;
    VertBar->StyleFlags = (style & WS_VSCROLL) ? 8 : 0;
    PreventStyleChange = false;
    AttachWindow(this, Handle);
    HorzBar->MinThumbSize = VertBar->MinThumbSize = 10;
    if (repaint_)
        RepaintFrame(Handle, true);
}

// Ends whatever hover, press or drag this window has, sending no scroll message. It does nothing
// when the shared record belongs to another window, so unwrapping one window cannot break a drag
// in a different one.
void TvxScrollWnd::StopTracking()
{
    TvxScrollTracking& t = ScrollTracking;
    if (t.HotWindow != Handle || !Handle)
        return;
    // The window may already be gone when the destructor calls this; timers and capture are
    // touched only while the handle is still valid. Capture is released just when a press took it
    // and this window still holds it.
    if (IsWindow(Handle)) {
        KillTimer(Handle, HoverTimerId);
        KillTimer(Handle, RepeatDelayTimerId);
        KillTimer(Handle, RepeatTimerId);
        if (t.PressedPart != -1 && GetCapture() == Handle)
            ReleaseCapture();
    }
    t = TvxScrollTracking{};
    ThumbTracking = false;
}

void TvxScrollWnd::DropScrollBars()
{
    StopTracking();
    delete HorzBar;
    delete VertBar;
    // Cleared pointers make PaintBars and RefreshScrollInfo return early, and ScrollBarMetric
    // measures a null bar as 0.
    HorzBar = VertBar = nullptr;
}

TvxScrollWnd::~TvxScrollWnd()
{
    StopTracking();
    delete HorzBar;
    delete VertBar;
}

bool TvxScrollWnd::SwallowsRelease() const
{
    // Image viewers of another vendor start a drag of their own on the release.
    TControl* control = OwnerControl();
    return control && (control->ClassName() == "TImageEnView" || control->ClassName() == "TImageEnVect");
}

// The skinned handling in HandleMessage runs while the window is alive, has skin data and is
// skinned. Otherwise messages go to the previous procedure, apart from the few handled ahead of
// this test.
bool TvxScrollWnd::CanAct() const { return !Destroyed && SkinData && SkinData->IsSkinned(false); }

// Screen coordinates, built inward from the window's outer edge with the border widths NcCalcSize
// recorded. A 200 by 100 window at 0,0 with borders of 2 and both bars 17 thick gives 2,81 to
// 181,98. An invisible bar counts as 0 thick, so the other one then runs the full length.
TRect TvxScrollWnd::HorzBarRect() const
{
    RECT r{};
    GetWindowRect(Handle, &r);
    TRect b(r.left, r.top, r.right, r.bottom);
    const int h = ScrollBarMetric(HorzBar, 1, false) * (HorzBar && HorzBar->Visible ? 1 : 0);
    const int v = ScrollBarMetric(VertBar, 1, false) * (VertBar && VertBar->Visible ? 1 : 0);
    b.Bottom -= BottomEdge;
    b.Top = b.Bottom - h;
    if (LeftScrollBar) {
        b.Left += v + LeftEdge;
        b.Right -= RightEdge;
    } else {
        b.Left += LeftEdge;
        b.Right -= v + RightEdge;
    }
    return b;
}

// The counterpart of HorzBarRect. The same 200 by 100 window gives 181,2 to 198,81, which leaves
// the square 181,81 to 198,98 to the corner box. Both methods must subtract the other bar in the
// same way, or the bars would overlap or leave a gap.
TRect TvxScrollWnd::VertBarRect() const
{
    RECT r{};
    GetWindowRect(Handle, &r);
    TRect b(r.left, r.top, r.right, r.bottom);
    const int h = ScrollBarMetric(HorzBar, 1, false) * (HorzBar && HorzBar->Visible ? 1 : 0);
    const int v = ScrollBarMetric(VertBar, 1, false) * (VertBar && VertBar->Visible ? 1 : 0);
    b.Top += TopEdge;
    b.Bottom -= h + BottomEdge;
    if (LeftScrollBar) {
        b.Left += LeftEdge;
        b.Right = b.Left + v;
    } else {
        b.Right -= RightEdge;
        b.Left = b.Right - v;
    }
    return b;
}

// Takes over positions the window changed by itself, for example by wheel or keyboard. It does
// nothing while the window is hidden or its skin data is updating, and it does not paint while a
// form animation runs.
void TvxScrollWnd::RefreshScrollInfo(bool repaint)
{
    if (!Handle || !IsWindowVisible(Handle) || !HorzBar || !VertBar || (SkinData && SkinData->UpdatingNow))
        return;
    HorzBar->ReadScrollInfo();
    VertBar->ReadScrollInfo();
    if (repaint && !FormAnimationRunning)
        PaintBars(Handle, 0, 0, -1, nullptr);
}

// Paints the visible bars and the corner between them. A DC passed in is used and left to the
// caller; with null the window's own DC is taken and released here. It must use window
// coordinates, since the screen rectangles are shifted by the window's origin.
void TvxScrollWnd::PaintBars(HWND wnd, NativeUInt, NativeInt, int thumbPos, HDC dc)
{
    if (!HorzBar || !VertBar)
        return;
    if (SkinData) {
        SkinData->SetUpdating(SkinData->PaintSuspended());
        if (SkinData->UpdatingNow)
            return;
        TControl* control = OwnerControl();
        if (control && control->ControlState().Contains(csCreating))
            return;
        // A hidden window is skipped unless its control counts as showing.
        if (!IsWindowVisible(wnd) && !(control && control->Showing()))
            return;
        // The background is asked to be rebuilt before the bars, because they are painted over
        // what the backdrop query returns.
        if (SkinData->BackgroundChanged)
            SendSkinCommand(wnd, SKC_REBUILDBG, 0);
    }
    RECT wr{};
    GetWindowRect(wnd, &wr);
    HDC target = dc ? dc : GetWindowDC(wnd);
    if (!target)
        return;
    const TvxScrollTracking& t = ScrollTracking;
    // CurrentPart is passed rather than PressedPart, so a pressed part looks released while the
    // pointer is off it and pressed again when the pointer returns.
    if (HorzBar->Visible)
        PaintScrollBar(HorzBar, wnd, target, thumbPos, t.TrackBar == 0 ? t.CurrentPart : -1, ToWindow(HorzBarRect(), wr));
    if (VertBar->Visible)
        PaintScrollBar(VertBar, wnd, target, thumbPos, t.TrackBar == 1 ? t.CurrentPart : -1, ToWindow(VertBarRect(), wr));
    if (HorzBar->Visible && VertBar->Visible)
        PaintCornerBox(target, TRect(wr.left, wr.top, wr.right, wr.bottom));
    if (!dc)
        ReleaseDC(wnd, target);
}

// Tells whether the corner box gets the sizing grip. A window without a parent has it. A child has
// it only if its parent is itself without a parent and the window's outer edge, which is the box
// plus the border, ends exactly at the corner of the parent's client area.
bool TvxScrollWnd::IsGripCorner(const TRect& box) const
{
    const HWND parent = GetParent(Handle);
    if (!parent)
        return true;
    if (GetParent(parent))
        return false;
    RECT client{};
    GetClientRect(parent, &client);
    POINT tl{client.left, client.top}, br{client.right, client.bottom};
    ClientToScreen(parent, &tl);
    ClientToScreen(parent, &br);
    if (box.Bottom + BottomEdge != br.y)
        return false;
    return LeftScrollBar ? box.Left - LeftEdge == tl.x : box.Right + RightEdge == br.x;
}

void TvxScrollWnd::PaintCornerBox(HDC dc, const TRect& window)
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m)
        return;
    const int h = ScrollBarMetric(HorzBar, 1, false), v = ScrollBarMetric(VertBar, 1, false);
    const TRect horz = HorzBarRect();
    TRect box = LeftScrollBar ? TRect(horz.Left - v, horz.Top, horz.Left, horz.Top + h)
                              : TRect(horz.Right, horz.Top, horz.Right + v, horz.Top + h);
    if (box.Width() <= 0 || box.Height() <= 0)
        return;
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(box.Width(), box.Height()));
    const TRect local = TRect(box.Left - window.Left, box.Top - window.Top, box.Right - window.Left,
                              box.Bottom - window.Top);
    TsBackdropQuery query;
    QueryWindowBackdrop(query, Handle, false);
    // Only an answer of Kind 2 with a bitmap can be copied into the box; any other answer gives a
    // plain fill in the global colour.
    if (query.Kind == 2 && query.Bmp)
        AtFormWindow(SkinData, query.X, query.Y);
    if (query.Kind == 2 && query.Bmp)
        BitBlt(bmp->Canvas()->Handle(), 0, 0, box.Width(), box.Height(), query.Bmp->Canvas()->Handle(),
               query.X + local.Left, query.Y + local.Top, SRCCOPY);
    else
        FillRect32(bmp.get(), TRect(0, 0, box.Width(), box.Height()), m->GetGlobalColor(), 0xFF);
    const Integer grip = m->WellKnownIndexes.MskGlobalInfoGripImage;
    if (IsGripCorner(box) && m->IsValidImgIndex(grip)) {
        const TsMaskData& mask = m->Masks[grip];
        // The grip is aligned to the box's bottom right corner. A box of 17 with a grip frame of
        // 12 puts it at 5,5.
        const TPoint p(box.Width() - MaskFrameWidth(mask), box.Height() - MaskStateHeight(mask));
        DrawMaskGlyph(bmp.get(), p, 0, MakeBackdrop(bmp.get(), 0, 0), mask, 1);
    }
    BitBlt(dc, local.Left, local.Top, box.Width(), box.Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// --- Non-client area -------------------------------------------------------------

void TvxScrollWnd::NcCalcSize(TMessage& m)
{
    auto* rect = reinterpret_cast<RECT*>(m.LParam);
    const RECT before = *rect;
    const LONG style = GetWindowLongA(Handle, GWL_STYLE);
    if (style & (WS_HSCROLL | WS_VSCROLL)) {
        // The scroll styles are taken off while the previous procedure computes the client area,
        // so it reserves no room for the system's bars. PreventStyleChange makes HandleMessage
        // swallow the WM_STYLECHANGED messages these two changes cause. The styles must return
        // afterwards, because they tell which bars the window has.
        PreventStyleChange = true;
        SetWindowLongA(Handle, GWL_STYLE, style & ~(WS_HSCROLL | WS_VSCROLL));
        PassOn(m);
        SetWindowLongA(Handle, GWL_STYLE, style);
        PreventStyleChange = false;
    } else {
        PassOn(m);
    }
    RECT& client = *reinterpret_cast<RECT*>(m.LParam);
    // What the previous procedure took away is now the border alone. These widths must be measured
    // before the skinned bars are cut off below, since the bar rectangles add the bars' thickness
    // themselves.
    LeftEdge = client.left - before.left;
    TopEdge = client.top - before.top;
    RightEdge = before.right - client.right;
    BottomEdge = before.bottom - client.bottom;
    HorzBar->StyleFlags = (style & WS_HSCROLL) ? 8 : 0;
    const int h = ScrollBarMetric(HorzBar, 1, false);
    // A bar is visible only if its thickness still fits in the client area. With a client of 196
    // by 96 and bars of 17, both fit and leave 179 by 79. A client 10 pixels high gets no
    // horizontal bar although the style asks for one.
    HorzBar->Visible = HorzBar->StyleFlags && client.bottom - client.top >= h;
    if (HorzBar->Visible)
        client.bottom -= h;
    VertBar->StyleFlags = (style & WS_VSCROLL) ? 8 : 0;
    const int v = ScrollBarMetric(VertBar, 1, false);
    VertBar->Visible = VertBar->StyleFlags && client.right - client.left >= v;
    if (VertBar->Visible) {
        if (LeftScrollBar)
            client.left += v;
        else
            client.right -= v;
    }
}

void TvxScrollWnd::NcHitTest(TMessage& m)
{
    const TPoint p(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
    auto inside = [&](const TRect& r) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; };
    const TRect horz = HorzBarRect(), vert = VertBarRect();
    if (HorzBar->Visible && inside(horz)) {
        // A disabled bar answers HTNOWHERE, so it receives neither hover nor presses, which both
        // depend on the two scroll codes.
        m.Result = IsScrollBarEnabled(HorzBar) ? HTHSCROLL : HTNOWHERE;
        return;
    }
    if (VertBar->Visible && inside(vert)) {
        m.Result = IsScrollBarEnabled(VertBar) ? HTVSCROLL : HTNOWHERE;
        return;
    }
    if (HorzBar->Visible && VertBar->Visible) {
        const int v = ScrollBarMetric(VertBar, 1, false);
        const TRect box = LeftScrollBar ? TRect(horz.Left - v, horz.Top, horz.Left, horz.Bottom)
                                        : TRect(horz.Right, horz.Top, horz.Right + v, horz.Bottom);
        // The corner acts as a sizing handle under the same test that paints the grip; elsewhere
        // the previous procedure decides.
        if (inside(box) && IsGripCorner(box)) {
            m.Result = HTBOTTOMRIGHT;
            return;
        }
    }
    PassOn(m);
}

void TvxScrollWnd::NcMouseMove(TMessage& m)
{
    TvxScrollTracking& t = ScrollTracking;
    if (m.WParam == HTHSCROLL || m.WParam == HTVSCROLL) {
        const HWND previous = t.HotWindow;
        t.HotWindow = Handle;
        const int bar = m.WParam == HTHSCROLL ? 0 : 1;
        // A pointer may reach another window's bar of the same kind before
        // the first window's hover timer notices it left: hover starts
        // afresh here, and the bars left behind lose their hot part.
        if (bar != t.HoverBar || previous != Handle) {
            if (previous && previous != Handle && IsWindow(previous))
                RedrawWindow(previous, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
            t.LastHoverPart = t.HoverPart = -1;
            t.HoverBarRect = bar == 0 ? HorzBarRect() : VertBarRect();
            t.HoverBar = bar;
            // Non-client moves do not tell when the pointer leaves, so a 20 ms timer watches it.
            // The hovered part is left at -1 here and is found at the timer's first tick.
            t.HoverTimer = SetTimer(Handle, HoverTimerId, 20, nullptr);
            PaintBars(Handle, 0, 0, -1, nullptr);
        }
    }
    PassOn(m);
}

// Carries out the press that NcButtonDown found. An arrow or track part scrolls one step at once
// and then repeats by timer; the thumb starts a drag and sends nothing until its position changes.
void TvxScrollWnd::PressPart(TvxScrollBar* bar, const TPoint& point)
{
    TvxScrollTracking& t = ScrollTracking;
    const TRect rect = bar->Kind == 0 ? HorzBarRect() : VertBarRect();
    const int part = t.PressedPart;
    if (part >= 0 && part <= 3) {
        t.CurrentPart = part;
        PaintBars(Handle, 0, 0, -1, nullptr);
        // The first step goes without InScrollCommand (only the repeated
        // ones set it): a frame the window repaints while it scrolls gets
        // its skinned bars at once.
        SendScrollCommand(Handle, t.Message, part, 0);
        // Messages handled during the step may have ended the press, as StopTracking does by
        // setting both parts to -1. Copying PressedPart keeps CurrentPart in line with that, and
        // the delay timer stops itself when nothing is pressed.
        t.CurrentPart = t.PressedPart;
        t.RepeatTimer = SetTimer(Handle, RepeatDelayTimerId, 300, nullptr);
    } else if (part == 5) {
        bar->ReadScrollInfo();
        CalcThumb(bar, rect, t.ThumbDragLength, t.ThumbDragPos);
        // The bar's rectangle is fixed for the whole drag in screen coordinates, like the pointer
        // positions DragThumb receives.
        t.ThumbDragBarRect = rect;
        ThumbTracking = true;
        bar->ScrollInfo.nTrackPos = bar->ScrollInfo.nPos;
        // The grip point within the thumb is kept so that it does not jump under the pointer.
        // Pressing at 112 on a thumb starting at 107 stores 5; moving to 142 then puts the start
        // at 137.
        t.ThumbDragOffset = (bar->Kind == 0 ? point.X : point.Y) - t.ThumbDragPos;
        t.LastTrackPos = bar->ScrollInfo.nPos;
        t.CurrentPart = 5;
        PaintDraggedThumb(bar, t.ThumbDragPos);
    }
}

void TvxScrollWnd::NcButtonDown(TMessage& m)
{
    TvxScrollTracking& t = ScrollTracking;
    const TPoint point(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
    TvxScrollBar* bar = m.WParam == HTHSCROLL ? HorzBar : VertBar;
    t.HotWindow = Handle;
    t.Message = bar->Kind == 0 ? WM_HSCROLL : WM_VSCROLL;
    t.TrackBar = bar->Kind;
    t.PressedPart = ScrollBarHitTest(bar, bar->Kind == 0 ? HorzBarRect() : VertBarRect(), point);
    // A press on no part is not passed on either: the system would start
    // tracking its own bar there, which it does not even paint, in a modal
    // loop of its own until the button comes up.
    if (t.PressedPart != -1 && IsScrollBarEnabled(bar)) {
        PressPart(bar, point);
    } else {
        t.PressedPart = -1;
    }
    // Capture is taken after PressPart and only if the press still stands, so the button's release
    // reaches ButtonUp even outside the window.
    if (t.PressedPart != -1)
        SetCapture(Handle);
    m.Result = 0;
}

// The thumbStart is a screen position and is turned into window coordinates before painting. This
// path goes around PaintScrollBar, which refuses to paint during a drag.
void TvxScrollWnd::PaintDraggedThumb(TvxScrollBar* bar, int thumbStart)
{
    // Painted at once: buttons and track at rest, the thumb pressed.
    if (!SkinData || !SkinData->GetSkinManager())
        return;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    HDC dc = GetWindowDC(Handle);
    if (!dc)
        return;
    PartStates s;
    s.thumb = 2;
    const int local = thumbStart - (bar->Kind == 0 ? wr.left : wr.top);
    PaintBarWithStates(bar, Handle, dc, local, ToWindow(ScrollTracking.ThumbDragBarRect, wr), s, true);
    ReleaseDC(Handle, dc);
}

// Moves the thumb with the pointer and tells the window the matching position. Pixels become a
// position by the reverse of CalcThumb: 90 pixels into a travel of 180, with range 0..99 and page
// 10, give MulDiv(90, 90, 180) = 45. Keep the two formulas in step, or the thumb will jump on
// release.
void TvxScrollWnd::DragThumb(const TPoint& p)
{
    TvxScrollTracking& t = ScrollTracking;
    TvxScrollBar* bar = t.TrackBar == 0 ? HorzBar : VertBar;
    const TRect& r = t.ThumbDragBarRect;
    const int a = ScrollBarMetric(bar, 0, false);
    const int trackStart = (bar->Kind == 0 ? r.Left : r.Top) + a;
    const int trackEnd = (bar->Kind == 0 ? r.Right : r.Bottom) - a;
    const int thumbStart =
        std::clamp((bar->Kind == 0 ? p.X : p.Y) - t.ThumbDragOffset, trackStart, std::max(trackStart, trackEnd - t.ThumbDragLength));
    PaintDraggedThumb(bar, thumbStart);
    // The position counts from nMin; the thumb at the track's end gives the
    // last position the window can show.
    const TvxScrollInfo& si = bar->ScrollInfo;
    const long long range = static_cast<long long>(si.nMax) - si.nMin;
    const int offset = thumbStart - trackStart, travel = trackEnd - trackStart - t.ThumbDragLength;
    // A range below one has a single position to show, nMin, whatever the
    // thumb's pixels: a pixel offset would ask the window for positions it
    // does not have.
    int position = si.nMin;
    if (range >= 1 && travel > 0)
        position += MulDiv(offset, static_cast<int>(range - std::max<long long>(1, si.nPage) + 1), travel);
    // Pointer moves that stay within one position repaint the thumb but send no message.
    // InScrollCommand is set around the send so that frame painting caused by it leaves the bars
    // to the drag.
    if (position != t.LastTrackPos) {
        bar->ScrollInfo.nTrackPos = position;
        InScrollCommand = true;
        SendScrollCommand(Handle, t.Message, SB_THUMBTRACK, position);
        InScrollCommand = false;
    }
    t.LastTrackPos = position;
}

// Returns true when the move belongs to a drag or press and must not reach the window. The point
// comes from MessagePoint in screen coordinates, not from the message, which is why the repeat
// timer can call it with an empty one.
bool TvxScrollWnd::MouseMove(TMessage&)
{
    TvxScrollTracking& t = ScrollTracking;
    if (ThumbTracking) {
        DragThumb(MessagePoint());
        return true;
    }
    if (t.PressedPart == -1 || t.HotWindow != Handle)
        return false;
    TvxScrollBar* bar = t.TrackBar == 0 ? HorzBar : VertBar;
    const int part = ScrollBarHitTest(bar, bar->Kind == 0 ? HorzBarRect() : VertBarRect(), MessagePoint());
    // Leaving the pressed part sets CurrentPart to -1, which pauses the repeat without ending the
    // press; another part the pointer enters is not pressed in its place.
    const int current = part == t.PressedPart ? t.PressedPart : -1;
    if (current != t.CurrentPart) {
        t.CurrentPart = current;
        PaintBars(Handle, 0, 0, -1, nullptr);
    }
    return true;
}

bool TvxScrollWnd::ButtonUp(const TPoint&)
{
    TvxScrollTracking& t = ScrollTracking;
    if (t.PressedPart == -1 || t.HotWindow != Handle)
        return false;
    if (!KeepsCaptureOnRelease())
        ReleaseCapture();
    int endPos = 0;
    if (t.PressedPart >= 0 && t.PressedPart <= 3) {
        // Both the delay and the repeat timer: a click shorter than the
        // delay would otherwise leave the delay timer to start repeating.
        KillTimer(Handle, RepeatDelayTimerId);
        KillTimer(Handle, RepeatTimerId);
    } else if (t.PressedPart == 5) {
        endPos = t.LastTrackPos;
    }
    InScrollCommand = true;
    if (ThumbTracking) {
        // A drag ends with SB_THUMBPOSITION at the last position, then SB_ENDSCROLL follows as for
        // the other parts. The pressed state is cleared after both, since t.Message is still
        // needed to send them.
        SendScrollCommand(Handle, t.Message, SB_THUMBPOSITION, endPos);
        ThumbTracking = false;
    }
    SendScrollCommand(Handle, t.Message, SB_ENDSCROLL, endPos);
    InScrollCommand = false;
    t.PressedPart = t.CurrentPart = -1;
    t.RepeatTimer = 0;
    t.Message = 0;
    t.TrackBar = -1;
    // Nothing pressed any more; a part still under the pointer keeps the hot
    // look the hover timer gave it. Painting it plain here would only make
    // it flicker: every WM_TIMER refreshes the bars, so the running hover
    // timer paints it hot again at its next tick.
    PaintBars(Handle, 0, 0, -1, nullptr);
    // The result says whether the release is kept from the window. For most controls it is false,
    // so they still receive the button-up after the scroll has ended.
    return SwallowsRelease();
}

void TvxScrollWnd::TimerTick(TMessage& m)
{
    TvxScrollTracking& t = ScrollTracking;
    switch (m.WParam) {
    case HoverTimerId: {
        // Another window took over the hover, or it has ended; this window's leftover timer stops
        // itself.
        if (t.HotWindow != Handle || t.HoverBar == -1) {
            KillTimer(Handle, HoverTimerId);
            return;
        }
        if (ThumbTracking)
            return;
        POINT c{};
        GetCursorPos(&c);
        const TRect& r = t.HoverBarRect;
        if (c.x >= r.Left && c.x < r.Right && c.y >= r.Top && c.y < r.Bottom) {
            TvxScrollBar* bar = t.HoverBar == 0 ? HorzBar : VertBar;
            // The part is found again at each tick, but the bars are painted only when it changes,
            // which keeps a resting pointer from causing constant painting.
            t.HoverPart = ScrollBarHitTest(bar, r, TPoint(c.x, c.y));
            if (t.HoverPart != t.LastHoverPart)
                PaintBars(Handle, 0, 0, -1, nullptr);
            t.LastHoverPart = t.HoverPart;
        } else {
            KillTimer(Handle, HoverTimerId);
            t.HoverTimer = 0;
            t.HoverBar = t.LastHoverPart = t.HoverPart = -1;
            PaintBars(Handle, 0, 0, -1, nullptr);
        }
        return;
    }
    case RepeatDelayTimerId:
        // The delay runs once: after 300 ms it gives way to the repeat timer, which steps every 55
        // ms.
        KillTimer(Handle, RepeatDelayTimerId);
        if (t.PressedPart == -1 || t.HotWindow != Handle)
            return;
        t.RepeatTimer = SetTimer(Handle, RepeatTimerId, 55, nullptr);
        return;
    case RepeatTimerId:
        // A repeat that outlived its press (capture lost, window unwrapped)
        // stops here instead of ticking for ever.
        if (t.PressedPart == -1 || t.HotWindow != Handle) {
            KillTimer(Handle, RepeatTimerId);
            return;
        }
        {
            TMessage move;
            // Brings CurrentPart up to date before the step. When paging moves the thumb under the
            // pointer, the hit test returns 5 instead of the pressed track part, so scrolling
            // stops there although the button is still down.
            MouseMove(move);
        }
        if (t.CurrentPart != -1) {
            InScrollCommand = true;
            SendScrollCommand(Handle, t.Message, t.CurrentPart, 0);
            InScrollCommand = false;
        }
        return;
    default:
        // Timers that are not the wrapper's own belong to the wrapped window and are passed on.
        PassOn(m);
        return;
    }
}

// --- Message handling ------------------------------------------------------------

bool TvxScrollWnd::HandleScrollSkinCommand(TMessage& m)
{
    TsSkinManager* manager = SkinData->GetSkinManager();
    const bool own = m.LParam == reinterpret_cast<NativeInt>(manager);
    switch (SkinSubCommand(m.WParam)) {
    case SKC_APPLYSKIN:
        if (own) {
            // The section indexes are looked up anew before the children are told, since those
            // from the previous skin may point to other sections.
            SkinData->UpdateIndexes();
            BroadcastSkinCommand(nullptr, Handle, m);
        }
        PassOn(m);
        return true;
    case SKC_REMOVESKIN:
        if (own)
            RestoreOwnLook();
        PassOn(m);
        return true;
    case SKC_REFRESH:
        if (own) {
            SkinData->UpdateIndexes();
            SkinData->BackgroundChanged = true;
        }
        PassOn(m);
        return true;
    case SKC_PARENTUPDATED:
        // The class library's controls keep no aligning state to test, so
        // a frame that is aligning its children is repainted like any
        // other parent.
        ParentUpdated(RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        PassOn(m);
        return true;
    case SKC_SETUPDATING:
        SkinData->SetUpdating(SkinCommandArgument(m.WParam) == 1);
        PassOn(m);
        return true;
    case SKC_SETSECTION:
        if (m.LParam)
            SkinData->SetSkinSection(reinterpret_cast<TvxSectionInfo*>(m.LParam)->SectionName);
        PassOn(m);
        return true;
    case SKC_GETBG:
        // The previous procedure answers first. The wrapper fills in its own background only if
        // the query still has Kind 0, so an answer already given is not overwritten.
        PassOn(m);
        if (m.LParam && reinterpret_cast<TsBackdropQuery*>(m.LParam)->Kind == 0)
            SkinData->AnswerBackdropQuery(*reinterpret_cast<TsBackdropQuery*>(m.LParam), 0, Handle);
        return true;
    default:
        return AnswerSkinQuery(m);
    }
}

void TvxScrollWnd::HandleMessage(TMessage& m)
{
    switch (m.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        // Timers, capture and the shared record are given up while the handle is still valid,
        // before the wrapper lets go of the window.
        StopTracking();
        if (Destroyed)
            PassOn(m);
        else
            LetGoOnDestroy(m, &UnlinkScrollWnd);
        return;
    default:
        break;
    }
    if (Destroyed) {
        // Let go but still in a chain: the window as without the wrapper.
        PassOn(m);
        return;
    }
    switch (m.Msg) {
    case WM_CONTEXTMENU:
        AttachContextMenu();
        break;
    case WM_UPDATEUISTATE:
        return;
    case CM_RECREATEWND:
        if (auto* combo = dynamic_cast<TCustomComboBox*>(OwnerControl());
            combo && combo->Name().empty() && !IsWindowVisible(Handle))
            return;
        break;
    default:
        break;
    }
    if (!CanAct()) {
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_APPLYSKIN && SkinData &&
            m.LParam == reinterpret_cast<NativeInt>(SkinData->GetSkinManager()))
            SkinData->UpdateIndexes();
        PassOn(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        if (!HandleScrollSkinCommand(m))
            PassOn(m);
        return;
    }
    switch (m.Msg) {
    case WM_STYLECHANGED:
        // This change comes from NcCalcSize hiding the scroll styles for a moment; the window must
        // not learn of it.
        if (PreventStyleChange) {
            m.Result = 0;
            return;
        }
        if (m.WParam == static_cast<NativeUInt>(GWL_EXSTYLE))
            LeftScrollBar = (reinterpret_cast<STYLESTRUCT*>(m.LParam)->styleNew & WS_EX_LEFTSCROLLBAR) != 0;
        PassOn(m);
        return;
    case WM_NCCALCSIZE:
        NcCalcSize(m);
        return;
    case WM_NCHITTEST:
        NcHitTest(m);
        return;
    case WM_NCMOUSEMOVE:
        NcMouseMove(m);
        return;
    case WM_NCLBUTTONDOWN:
    // The second press of a quick pair arrives as a double click. Treating it as a press keeps
    // fast clicking on an arrow from losing steps.
    case WM_NCLBUTTONDBLCLK:
        if (m.WParam == HTHSCROLL || m.WParam == HTVSCROLL)
            NcButtonDown(m);
        else
            PassOn(m);
        return;
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
        // Other buttons over the bars are swallowed, so the default procedure does not act on bars
        // it does not paint.
        if (m.WParam == HTHSCROLL || m.WParam == HTVSCROLL)
            m.Result = 0;
        else
            PassOn(m);
        return;
    case WM_MOUSEMOVE:
        if (MouseMove(m))
            m.Result = 0;
        else
            PassOn(m);
        return;
    case WM_LBUTTONUP:
        if (ButtonUp(MessagePoint()))
            m.Result = 0;
        else
            PassOn(m);
        return;
    case WM_NCPAINT:
        // The window's own frame first: the previous procedure would paint
        // the system's bars over ours.
        PassOn(m);
        if (IsWindowVisible(Handle)) {
            SkinData->SetUpdating(SkinData->PaintSuspended());
            // During a scroll command the frame is not followed by the bars; DragThumb, ButtonUp
            // or the next timer refresh paints them.
            if (!SkinData->UpdatingNow && !InScrollCommand)
                PaintBars(Handle, m.WParam, m.LParam, -1, nullptr);
        }
        return;
    case WM_SYSCOMMAND:
        // This command would start the system's own modal tracking of the vertical bar, in
        // competition with the tracking done here.
        if (LOWORD(m.WParam) == (SC_VSCROLL | HTVSCROLL))
            return;
        PassOn(m);
        return;
    case WM_TIMER:
        TimerTick(m);
        // Windows that scroll by their own timers send no notice of it, so the scroll info is read
        // again after each tick, except during a scroll command or a drag.
        if (!InScrollCommand && !ThumbTracking)
            RefreshScrollInfo(true);
        return;
    default:
        PassOn(m);
        break;
    }
    // The message has already been passed on, so the window has handled the wheel and its new
    // position can be read and painted.
    if ((m.Msg == WM_MOUSEWHEEL || m.Msg == CM_MOUSEWHEEL) && !InScrollCommand)
        RefreshScrollInfo(true);
    else if (m.Msg == CM_FOCUSCHANGED)
        RefreshScrollInfo(true);
}

TvxMainWnd* MakeScrollWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                              bool repaint)
{
    return New<TvxScrollWnd>(wnd, skinData, manager, section, repaint);
}
