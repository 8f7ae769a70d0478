/*
 * Paints a scrolling container under a skin and keeps its skinned scroll bars in step with its
 * contents. WndProc takes skin commands first, then the wheel, then frame, erase and print, and
 * only for a box ready to paint the remaining skinned messages; the rest goes to the class
 * library, after which the bars are refreshed where needed. CacheMode picks between two ways of
 * painting: a bitmap of the whole box that is copied out, or direct drawing that keeps no bitmap.
 * Scroll steps come in pairs, SKC_SCROLLSTEP before the move and SKC_SCROLLED after it, sharing
 * savedPosition_ and the window's redraw state.
 */
#include "sScrollBox.h"

#include <algorithm>

#include "classlib/controls/ControlCanvas.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "skin/forms/sSkinProvider.h"

namespace {
constexpr Integer ScrollBoxKind = 58;
// A wheel passed on to the focused control comes back to no box.
bool inWheel = false;

// MK_ flags of a shift state, for a mouse message passed on.
WPARAM ShiftStateToKeys(TShiftState shift)
{
    // Ctrl held with the left button gives MK_CONTROL | MK_LBUTTON, which is 8 + 1 = 9. Alt has no
    // MK_ flag and is dropped.
    WPARAM keys = 0;
    if (shift.Contains(ssShift))
        keys |= MK_SHIFT;
    if (shift.Contains(ssCtrl))
        keys |= MK_CONTROL;
    if (shift.Contains(ssLeft))
        keys |= MK_LBUTTON;
    if (shift.Contains(ssRight))
        keys |= MK_RBUTTON;
    if (shift.Contains(ssMiddle))
        keys |= MK_MBUTTON;
    return keys;
}
} // namespace

TsScrollBox::TsScrollBox(TComponent* owner)
    : TScrollBox(owner), skinData_(new TsCommonData(this, true)), canvas_(new TControlCanvas)
{
    // The skin data is created in the initialiser list, ahead of every call in this body, because
    // overrides such as SetParent use it without a test.
    skinData_->ControlKind = ScrollBoxKind;
    TControlStyle style = ControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    canvas_->SetControl(this);
    SetBounds(Left(), Top(), 185, 41);
    SetAutoScroll(true);
}

TsScrollBox::~TsScrollBox()
{
    // The scroll-bar wrapper was linked with the skin data, so it is taken off before that data is
    // deleted. A box whose window was never made passes a null handle.
    UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
    delete canvas_;
    delete skinData_;
}

void TsScrollBox::AfterConstruction()
{
    TScrollBox::AfterConstruction();
    // Needed for a box created in code, which streaming does not call Loaded for.
    skinData_->Loaded();
}

void TsScrollBox::Loaded()
{
    TScrollBox::Loaded();
    skinData_->Loaded();
}

void TsScrollBox::SetParent(TWinControl* parent)
{
    TScrollBox::SetParent(parent);
    // The parent decides the section's look (and whether there is a skin).
    if (parent)
        skinData_->Loaded();
}

TCanvas* TsScrollBox::Canvas() const { return canvas_; }

// The class library's scroll box has no border width of its own: the frame
// is the edge alone.
int TsScrollBox::FrameWidth() const { return borderStyle_ == TsScrollBoxBorder::bsSingle ? 2 : 0; }

void TsScrollBox::SetBorderStyle(TsScrollBoxBorder value)
{
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    // The frame is a window style, fixed when the window is made. Without a window there is
    // nothing to redo: CreateParams reads the new value later.
    if (HandleAllocated())
        RecreateWnd();
}

namespace {
// bsSingle: a sunken edge in three dimensions, else a line; bsNone: none.
void BorderStyles(TCreateParams& params, TsScrollBoxBorder border, bool ctl3D)
{
    // Both bits are cleared first, so whatever the base class chose cannot stay beside the choice
    // made here.
    params.ExStyle &= ~static_cast<Cardinal>(WS_EX_CLIENTEDGE);
    params.Style &= ~static_cast<Cardinal>(WS_BORDER);
    if (border != TsScrollBoxBorder::bsSingle)
        return;
    if (ctl3D)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        params.Style |= WS_BORDER;
}
} // namespace

void TsScrollBox::CreateParams(TCreateParams& params)
{
    TScrollBox::CreateParams(params);
    BorderStyles(params, borderStyle_, Ctl3D());
}

void TsScrollBox::FrameStyles(TCreateParams& params)
{
    TScrollBox::FrameStyles(params);
    // Must give the same frame as CreateParams, hence the shared helper.
    BorderStyles(params, borderStyle_, Ctl3D());
}

bool TsScrollBox::CacheMode() const
{
    // A colour of the box's own turns the cache off, but an assigned OnPaint turns it on again in
    // any case, since the handler draws on the cache bitmap.
    return (skinData_->NeedsCachePaint() && !skinData_->CustomColor()) || static_cast<bool>(OnPaint);
}

void TsScrollBox::RebuildCache()
{
    skinData_->PrepareCache();
    PaintWinControlSection(skinData_, Parent(), 0, Rect(0, 0, Width(), Height()), Point(Left(), Top()),
                           skinData_->CacheBitmap, false);
    // Cleared before OnPaint runs, so a handler that marks the background as changed is not
    // overruled and the next paint rebuilds.
    skinData_->BackgroundChanged = false;
    if (OnPaint) {
        TCanvas* canvas = skinData_->CacheBitmap->Canvas();
        canvas->Lock();
        OnPaint(skinData_->CacheBitmap);
        canvas->Unlock();
    }
}

void TsScrollBox::PaintClient(HDC given, bool)
{
    // A DC fetched here is released at the end; one that was given stays with the caller. GetDC
    // does not clip to the update region, so the clip box below tells how much of the box is
    // visible.
    HDC dc = given ? given : GetDC(handle_);
    const int b = FrameWidth();
    if (CacheMode()) {
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (!skinData_->UpdatingNow) {
            // Read before PartlyVisible is worked out anew: a box that was cut off at its last
            // paint is rebuilt now.
            const bool changed = skinData_->PartlyVisible || skinData_->BackgroundChanged;
            RECT clip{};
            GetClipBox(dc, &clip);
            skinData_->PartlyVisible = skinData_->RepaintIfMoved() &&
                                       (clip.right - clip.left < Width() || clip.bottom - clip.top < Height());
            // The bitmap can be missing although nothing changed, because direct painting deletes
            // it.
            if (changed || !skinData_->CacheBitmap)
                RebuildCache();
            // The cache holds the whole box, frame included: the client
            // area starts b pixels inside it. The copy lands in client
            // coordinates at once, so the DC's origin never moves and a
            // painter after this one finds it where it was.
            CopyCacheExcludingControls(this, skinData_, Rect(b, b, Width() - b, Height() - b), 0, 0, false, dc,
                                       Rect(0, 0, Width() - 2 * b, Height() - 2 * b));
            PaintGraphicChildren(dc, this, Point(0, 0), !(changed && skinData_->RepaintIfMoved()));
        }
    } else {
        skinData_->SetUpdating(false);
        const int saved = SaveDC(dc);
        // Graphic children are cut out of the background and drawn after RestoreDC. While this
        // clipping is in force they could not appear at all.
        ExcludeGraphicChildren(dc, this, false, 0, 0);
        SetWindowOrgEx(dc, b, b, nullptr); // the whole box's coordinates: the frame at (0, 0)
        TsBackdropQuery query;
        // Kind 1 is a plain colour, kind 2 a bitmap. A box with its own colour does not ask the
        // parent.
        if (skinData_->CustomColor()) {
            query.Kind = 1;
            query.Color = ColorToRGB(Color());
        } else if (Parent()) {
            QueryControlBackdrop(query, Parent(), false);
        }
        TsSkinManager* manager = skinData_->GetSkinManager();
        const TsGeneralData* section = manager && manager->IsValidSkinIndex(skinData_->SectionIndex)
                                           ? &manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)]
                                           : nullptr;
        const bool hasBorder = manager && manager->IsValidImgIndex(skinData_->BorderMaskIndex);
        const TRect whole = Rect(0, 0, Width(), Height());
        // A fully transparent section over a bitmap shows the parent's picture. Of the direct ways
        // this is the one that waits while painting is suspended; the branch below paints
        // regardless.
        if (section && section->Transparency == 100 && query.Kind == 2 && query.Bmp) {
            skinData_->SetUpdating(skinData_->PaintSuspended());
            if (!skinData_->UpdatingNow) {
                TRect inside = whole;
                if (hasBorder) {
                    // The border painter works with the skin data's cache, so a bitmap has to
                    // exist even in this mode. It is deleted again at the end.
                    skinData_->PrepareCache();
                    PaintControlBorder(dc, whole, b, skinData_, 0, inside);
                }
                // The parent's bitmap is read at the box's own place. With query.X 5, Left 10 and
                // inside.Left 0 the copy starts at column 15.
                BitBlt(dc, inside.Left, inside.Top, inside.Width(), inside.Height(), query.Bmp->Canvas()->Handle(),
                       query.X + Left() + inside.Left, query.Y + Top() + inside.Top, SRCCOPY);
            }
        } else {
            TRect inside = whole;
            if (hasBorder) {
                skinData_->PrepareCache();
                PaintControlBorder(dc, whole, b, skinData_, 0, inside);
            }
            // Without a bitmap the colour decides: the one answered for kind 1, otherwise the
            // box's own.
            if (query.Kind == 2 && query.Bmp)
                BitBlt(dc, inside.Left, inside.Top, inside.Width(), inside.Height(), query.Bmp->Canvas()->Handle(),
                       query.X + Left() + inside.Left, query.Y + Top() + inside.Top, SRCCOPY);
            else
                FillSolidRect(dc, inside, query.Kind == 1 ? query.Color : static_cast<TColor>(ColorToRGB(Color())));
        }
        RestoreDC(dc, saved);
        PaintGraphicChildren(dc, this, Point(0, 0), true);
        // A plain box keeps no cache.
        delete skinData_->CacheBitmap;
        // The null matters as much as the delete: it makes the next cached paint rebuild even when
        // BackgroundChanged is false.
        skinData_->CacheBitmap = nullptr;
    }
    RefreshChildControls(this);
    if (!given)
        ReleaseDC(handle_, dc);
}

void TsScrollBox::RefreshScrollInfo()
{
    // Does nothing while no skinned bars are linked, since the cast of a null or different wrapper
    // gives null.
    if (auto* bars = dynamic_cast<TvxScrollWnd*>(wrapper_))
        bars->RefreshScrollInfo(true);
}

bool TsScrollBox::DoMouseWheel(TShiftState shift, int wheelDelta, const TPoint& mousePos)
{
    // False means the wheel was not used, and the caller may hand it on; true ends its way here.
    if (!autoMouseWheel_)
        return false;
    if (inWheel)
        return false;
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return true;
    // The focused control gets the first chance. A result other than 0 means it used the wheel,
    // and the box then stays still and raises no scroll events.
    if (TWinControl* active = form->ActiveControl(); active && active != this && active->HandleAllocated()) {
        inWheel = true;
        // The same wheel, keys and place, as the focused control would have
        // had it.
        const LRESULT r = SendMessageA(active->Handle(), WM_MOUSEWHEEL,
                                       MAKEWPARAM(ShiftStateToKeys(shift), static_cast<WORD>(wheelDelta)),
                                       MAKELPARAM(static_cast<WORD>(mousePos.X), static_cast<WORD>(mousePos.Y)));
        inWheel = false;
        RefreshScrollInfo();
        if (r != 0)
            return true;
    }
    if (OnBeforeScroll)
        OnBeforeScroll(this);
    TControlScrollBar* bar = VertScrollBar();
    wheelStep_ = true;
    // One notch is 120. At position 40 with an increment of 8, a delta of 120 asks for 40 - 8 = 32
    // and a delta of -240 for 40 + 16 = 56. The flag wheelStep_ is set only around this call, so
    // that WndProc can tell this thumb message from one made by dragging.
    SendScrollCommand(Handle(), WM_VSCROLL, SB_THUMBTRACK, bar->Position() - (wheelDelta / 120) * bar->Increment());
    wheelStep_ = false;
    if (OnAfterScroll)
        OnAfterScroll(this);
    return true;
}

bool TsScrollBox::HandleWheel(Word keys, int delta, const TPoint& mousePos)
{
    return DoMouseWheel(KeysToShiftState(keys), delta, mousePos);
}

// ---------------------------------------------------------------- painting messages

void TsScrollBox::NcPaint(TMessage& message)
{
    // No skin, no frame or a hidden box: the class library's handling is enough.
    if (!skinData_->IsSkinned() || borderStyle_ == TsScrollBoxBorder::bsNone || !Visible()) {
        TScrollBox::WndProc(message);
        return;
    }
    if (FormAnimationRunning)
        return;
    // In the designer the class library paints first and the skin's frame goes over it.
    if (ComponentState().Contains(csDesigning))
        TScrollBox::WndProc(message);
    const int b = FrameWidth();
    if (CacheMode()) {
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (!ControlReadyForPaint(this) || skinData_->UpdatingNow)
            return;
        // Frame and client area share one bitmap, so whichever message comes first rebuilds it for
        // both.
        if (skinData_->BackgroundChanged || !skinData_->CacheBitmap)
            RebuildCache();
        RestoreControlCorners(skinData_, 0, 15);
        HDC dc = GetWindowDC(handle_);
        CopyFrameStrips(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, b);
        ReleaseDC(handle_, dc);
        // The bars lie in the same non-client area and are painted again after the frame.
        if (auto* bars = dynamic_cast<TvxScrollWnd*>(wrapper_); bars && bars->VertBar)
            bars->PaintBars(handle_, 0, 0, -1, nullptr);
    } else {
        HDC dc = GetWindowDC(handle_);
        TRect inside;
        PaintControlBorder(dc, Rect(0, 0, Width(), Height()), b, skinData_, 0, inside);
        ReleaseDC(handle_, dc);
        delete skinData_->CacheBitmap;
        skinData_->CacheBitmap = nullptr;
    }
    message.Result = 0;
}

void TsScrollBox::EraseBackground(TMessage& message)
{
    const auto dc = reinterpret_cast<HDC>(message.WParam);
    // Set ahead of each return, so the platform takes the background as erased and does not fill
    // it with its brush.
    message.Result = 1;
    // During a form animation only the DC that is being printed to is served; an erase for the
    // screen is skipped.
    if ((FormAnimationRunning && dc != skinData_->PrintTarget) || !ControlReadyForPaint(this))
        return;
    TsSkinManager* manager = skinData_->GetSkinManager();
    const bool opaque = manager && manager->IsValidSkinIndex(skinData_->SectionIndex) &&
                        manager->Sections[static_cast<std::size_t>(skinData_->SectionIndex)].Transparency == 0;
    // The background is painted at once when the section is opaque or the parent reports the plain
    // state. In other cases the erase draws nothing.
    if (opaque || (Parent() && (QuerySkinCommand(Parent(), SKC_PLAINSTATE) & 1)))
        PaintClient(dc, true);
}

void TsScrollBox::Print(TMessage& message)
{
    const auto dc = reinterpret_cast<HDC>(message.WParam);
    skinData_->SetUpdating(false);
    if (!ControlReadyForPaint(this))
        return;
    const int b = FrameWidth();
    // Frame and bars are drawn before the client area, because PaintClient deletes the bitmap when
    // the box is not in cache mode.
    RebuildCache();
    RestoreControlCorners(skinData_, 0, 15); // printed as it is shown
    CopyFrameStrips(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, b);
    if (auto* bars = dynamic_cast<TvxScrollWnd*>(wrapper_))
        bars->PaintBars(handle_, 0, 0, -1, dc);
    const int saved = SaveDC(dc);
    POINT old{};
    // PaintClient draws in client coordinates while a print DC starts at the window's corner. With
    // a frame of 2 the client's (0, 0) moves to (2, 2), and the clip then keeps it off the frame
    // and the bars.
    OffsetViewportOrgEx(dc, b, b, &old);
    IntersectClipRect(dc, 0, 0, ClientWidth(), ClientHeight());
    // RebuildCache has just cleared BackgroundChanged. With this flag cleared too, PaintClient
    // uses that picture and does not build it a second time.
    skinData_->PartlyVisible = false;
    PaintClient(dc, true);
    RestoreDC(dc, saved);
    message.Result = 0;
}

// ---------------------------------------------------------------- window procedure

bool TsScrollBox::HandleSkinCommand(TMessage& message)
{
    // A command belongs to the box when LParam names its manager; a null LParam never matches, not
    // even a box without a manager.
    const bool own = message.LParam == reinterpret_cast<NativeInt>(skinData_->GetSkinManager()) && message.LParam;
    const bool destroying = ComponentState().Contains(csDestroying);
    // Children are sent this copy, so results or changes the box's own handling leaves in the
    // message do not reach them.
    TMessage copy = message;
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        // The box answers for its children (it says it skins itself), so
        // the skin's coming reaches them through it.
        BroadcastToControls(this, copy);
        if (own)
            CommonSkinWndProc(message, skinData_);
        return true;
    case SKC_REMOVESKIN:
        if (!own)
            return false;
        // The wrapper goes before the skin data is reset and before the window is made anew, as it
        // is attached to the old window.
        UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
        if (HandleAllocated() && InitializeFlatSBProc && !ComponentState().Contains(csLoading))
            InitializeFlatSBProc(handle_);
        CommonSkinWndProc(message, skinData_);
        // A fresh window carries nothing of the skin's doing (frame,
        // scroll-bar and theme state): the box is a plain one again.
        if (!destroying) {
            // The value -1 marks no border mask and no section. A box being destroyed skips this
            // step and gets no new window.
            skinData_->BorderMaskIndex = -1;
            skinData_->SectionIndex = -1;
            if (HandleAllocated())
                RecreateWnd();
        }
        BroadcastToControls(this, copy);
        return true;
    case SKC_REFRESH:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (HandleAllocated()) {
            UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME;
            // The redraw is immediate only when painting is allowed now; otherwise the area stays
            // invalid until the next paint.
            if (!skinData_->UpdatingNow && !FormAnimationRunning)
                flags |= RDW_UPDATENOW;
            RedrawWindow(handle_, nullptr, nullptr, flags);
            LinkScrollWnd(skinData_, wrapper_);
        }
        BroadcastToControls(this, copy);
        return true;
    case SKC_PARENTUPDATED:
        if (skinData_->PaintSuspended()) {
            // Only invalidates. The paint itself comes later, when the updating state has been
            // cleared by the line below.
            if (HandleAllocated())
                RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
            skinData_->SetUpdating(false);
        } else {
            CommonSkinCommand(message, skinData_);
        }
        return true;
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    case SKC_REPAINT:
        if (HandleAllocated())
            RedrawWindow(handle_, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        // False lets the later handlers in WndProc see the command as well.
        return false;
    case SKC_SCROLLSTEP: {
        // The scroll message and its code come in LParam (MakeLParam(code,
        // message)) from the scroll-bar wrapper.
        const Cardinal msg = HIWORD(message.LParam);
        if (msg != WM_HSCROLL && msg != WM_VSCROLL)
            return false;
        if (OnBeforeScroll)
            OnBeforeScroll(this);
        TControlScrollBar* bar = msg == WM_HSCROLL ? HorzScrollBar() : VertScrollBar();
        // Kept for SKC_SCROLLED, which works out from it how far the contents moved.
        savedPosition_ = bar->Position();
        // Stops drawing while the contents move, so that the cached background is not shown
        // shifted. SKC_SCROLLED switches it on again; each of these messages needs its partner.
        if (CacheMode() && bar->Tracking() && HandleAllocated())
            SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
        return true;
    }
    case SKC_SCROLLED: {
        const Cardinal msg = HIWORD(message.LParam);
        if (msg != WM_HSCROLL && msg != WM_VSCROLL)
            return false;
        TControlScrollBar* bar = msg == WM_HSCROLL ? HorzScrollBar() : VertScrollBar();
        if (HandleAllocated()) {
            if (CacheMode()) {
                if (!bar->Tracking()) {
                    RedrawWindow(handle_, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
                } else {
                    // Whatever changed while redraw was off was not shown, so the box and all its
                    // children are painted at once.
                    SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
                    RedrawWindow(handle_, nullptr, nullptr,
                                 RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
                }
            } else if (bar->Tracking()) {
                // Only the strip the step uncovered is painted anew.
                const int delta = savedPosition_ - bar->Position();
                RECT strip{};
                if (msg == WM_HSCROLL)
                    strip = delta < 0 ? RECT{Width() + delta, 0, Width(), Height()} : RECT{0, 0, delta, Height()};
                else
                    strip = delta < 0 ? RECT{0, Height() + delta, Width(), Height()} : RECT{0, 0, Width(), delta};
                RedrawWindow(handle_, &strip, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME | RDW_ALLCHILDREN);
            }
        }
        if (OnAfterScroll)
            OnAfterScroll(this);
        return true;
    }
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

bool TsScrollBox::HandleSkinned(TMessage& message)
{
    if (message.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(message.WParam)) {
        case SKC_ISUPDATING:
            // Reports updating only in cache mode.
            message.Result = CacheMode() && skinData_->UpdatingNow ? 1 : 0;
            break;
        case SKC_GETBG: {
            auto* query = reinterpret_cast<TsBackdropQuery*>(message.LParam);
            if (!query)
                break;
            skinData_->AnswerBackdropQuery(*query, 0, handle_);
            // Children lie inside the frame: their places start b pixels in.
            if (query->Kind == 2 && !query->DrawRequested) {
                // With a frame of 2, an answer of X 10 becomes 12. A query that asked for drawing,
                // or one answered with a colour, is left as it is.
                query->X += FrameWidth();
                query->Y += FrameWidth();
            }
            break;
        }
        default:
            CommonSkinCommand(message, skinData_);
            break;
        }
        return true;
    }
    switch (message.Msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        if (CacheMode()) {
            // Validates the window. Its DC is not used: with none in WParam, PaintClient fetches
            // one that covers the whole client area.
            BeginPaint(handle_, &ps);
            PaintClient(reinterpret_cast<HDC>(message.WParam), true);
        } else {
            // Widens the update region to the whole client area before BeginPaint, so graphic
            // children are drawn complete and not clipped to the part that was invalid. The
            // background is left to WM_ERASEBKGND.
            InvalidateRect(handle_, nullptr, FALSE);
            HDC dc = BeginPaint(handle_, &ps);
            PaintGraphicChildren(dc, this, Point(0, 0), true);
        }
        EndPaint(handle_, &ps);
        message.Result = 0;
        return true;
    }
    case CM_VISIBLECHANGED:
        skinData_->BackgroundChanged = true;
        return false;
    case CM_ENTER:
    case CM_EXIT:
        skinData_->BeginUpdate();
        // The class library has handled the message here, so true is returned to keep WndProc from
        // passing it on a second time.
        TScrollBox::WndProc(message);
        skinData_->EndUpdate(false);
        return true;
    default:
        return false;
    }
}

void TsScrollBox::WndProc(TMessage& message)
{
    // Comes before the skinned and ready tests, since a skin can be applied to a box that has none
    // and to one without a window.
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    // OnMouseEnter and OnMouseLeave are the class library's, raised by its
    // handling of CM_MOUSEENTER and CM_MOUSELEAVE below.
    switch (message.Msg) {
    case WM_MOUSEWHEEL:
        // The casts to short bring back the sign. A notch towards the user arrives as 65416 and
        // has to be read as -120, and screen places left of or above the main monitor are
        // negative.
        if (DoMouseWheel(KeysToShiftState(LOWORD(message.WParam)), static_cast<short>(HIWORD(message.WParam)),
                         TPoint{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))})) {
            message.Result = 1;
            // The skinned bars follow the wheel's step like any other.
            if (skinData_->IsSkinned() && ControlReadyForPaint(this))
                RefreshScrollInfo();
            return;
        }
        break;
    case WM_VSCROLL:
        // Takes only the step sent by DoMouseWheel. The position is read from the window's scroll
        // data, because the message itself has room for just 16 bits of it.
        if (wheelStep_ && message.LParam == 0 && LOWORD(message.WParam) == SB_THUMBTRACK) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_POS;
            GetScrollInfo(handle_, SB_VERT, &info);
            VertScrollBar()->SetPosition(info.nPos);
            message.Result = 0;
            return;
        }
        break;
    case CM_CTL3DCHANGED:
        // CreateParams chooses between sunken edge and line by Ctl3D, so a bordered box needs a
        // new window.
        if (borderStyle_ == TsScrollBoxBorder::bsSingle && HandleAllocated())
            RecreateWnd();
        break;
    default:
        break;
    }
    const bool skinned = skinData_->IsSkinned();
    // The frame, the erase and the print of a skinned box are its own also
    // before it is ready to paint: they paint nothing then rather than the
    // platform's frame and brush under the skin.
    if (skinned) {
        switch (message.Msg) {
        case WM_NCPAINT:
            NcPaint(message);
            return;
        case WM_ERASEBKGND:
            EraseBackground(message);
            return;
        case WM_PRINT:
            Print(message);
            return;
        default:
            break;
        }
    }
    if (!ControlReadyForPaint(this)) {
        TScrollBox::WndProc(message);
        return;
    }
    if (skinned && HandleSkinned(message))
        return;
    // Reached by unskinned boxes too; only what the shared procedure leaves over goes on to the
    // class library.
    if (CommonSkinWndProc(message, skinData_))
        return;
    TScrollBox::WndProc(message);
    if (!skinned || message.Result < 0)
        return;
    switch (message.Msg) {
    case WM_SIZE:
        // The frame and the section are drawn for the full size, so the whole window is
        // invalidated and not just the part gained.
        RedrawWindow(handle_, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
        break;
    case CM_CONTROLLISTCHANGE:
    case CM_CONTROLCHANGE:
        // Children that come or go can change the scroll range, which matters only when the box
        // scrolls by itself.
        if (!skinData_->PaintSuspended() && AutoScroll())
            RefreshScrollInfo();
        break;
    case WM_PARENTNOTIFY:
        if ((LOWORD(message.WParam) == WM_CREATE || LOWORD(message.WParam) == WM_DESTROY) && AutoScroll())
            RefreshScrollInfo();
        break;
    case WM_WINDOWPOSCHANGING:
    case WM_MOUSEWHEEL:
    case CM_FOCUSCHANGED:
        RefreshScrollInfo();
        break;
    case CM_SHOWINGCHANGED:
        // The bars are linked once the showing state has been dealt with by the class library,
        // when the window is there to carry them.
        LinkScrollWnd(skinData_, wrapper_);
        break;
    default:
        break;
    }
}

void TsScrollBox::Publish(TPublisher& p)
{
    using S = TsScrollBox;
    p.Property("SkinData", &S::SkinData);
    p.Property("BorderStyle", &S::BorderStyle, &S::SetBorderStyle).Default(TsScrollBoxBorder::bsSingle);
    p.Property("AutoMouseWheel", &S::AutoMouseWheel, &S::SetAutoMouseWheel).Default(false);
    p.Property("Canvas", &S::Canvas);
    p.Property("OnPaint", &S::OnPaint);
    p.Property("OnBeforeScroll", &S::OnBeforeScroll);
    p.Property("OnAfterScroll", &S::OnAfterScroll);
    p.Property("OnGetSiteInfo", &S::OnGetSiteInfo);
    p.Property("OnUnDock", &S::OnUnDock);
}

namespace {
bool IsScrollBox(TWinControl* control) { return dynamic_cast<TsScrollBox*>(control) != nullptr; }

bool ScrollBoxWheel(TWinControl* box, Word keys, int delta, const TPoint& mousePos)
{
    auto* scrollBox = dynamic_cast<TsScrollBox*>(box);
    // Answers false for any other control, so the caller can treat the wheel as unused.
    return scrollBox && scrollBox->HandleWheel(keys, delta, mousePos);
}

void InitializeScrollBox()
{
    RegisterClasses({TsScrollBox::StaticClass()});
    // A form's provider hands on a wheel nobody used to the box under the mouse.
    ScrollBoxHooks.IsScrollBox = &IsScrollBox;
    ScrollBoxHooks.Wheel = &ScrollBoxWheel;
}

// Puts empty hooks back, so that no form calls into this unit after it has been finalised.
void FinalizeScrollBox() { ScrollBoxHooks = TsScrollBoxHooks{}; }
const TUnitRegistration registration("sScrollBox", urSkin, &InitializeScrollBox, &FinalizeScrollBox);
} // namespace
