/*
 * Skins a frame from outside: the adapter puts its own window procedure in front of the frame's
 * and decides which messages it paints or answers and which go on to the saved procedure. Skin
 * commands come first, then window messages while a skin is active, and whatever is left goes to
 * the saved procedure. Painting goes through the skin link's cache bitmap, which is rebuilt when
 * BackgroundChanged is set, whereas a plain look is filled directly. While the parent's background
 * is not ready, UpdatingNow holds painting back and BackgroundChanged stays set, so a later paint
 * tries again. The scroll wrapper is linked when the frame shows, and unlinked when the skin is
 * removed or the adapter goes.
 */
#include "sFrameAdapter.h"

#include <algorithm>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "sSkinMenus.h"

namespace {

// The control kind of a frame's skin link.
constexpr Integer FrameKind = 226;

// Runs inside the base class initializer, so a wrong owner throws before any member is made or any
// window procedure is replaced. A null owner fails the cast as well and throws too.
TComponent* CheckedFrame(TComponent* owner)
{
    if (!dynamic_cast<TCustomFrame*>(owner))
        throw Exception(TextFrameAdapterPlace);
    return owner;
}

// Skin commands carry the sending manager's pointer in LParam. Comparing it with the link's
// manager keeps a frame from reacting to a broadcast meant for controls of another manager.
bool Own(const TMessage& m, const TsCommonData* data)
{
    return reinterpret_cast<TsSkinManager*>(m.LParam) == data->GetSkinManager();
}

// Gives the link's section, or null when there is no manager or the index is out of range; callers
// must test for null. The pointer points into the manager's own Sections, so it is fetched anew
// for each use and not kept.
const TsGeneralData* SectionOf(const TsCommonData* data)
{
    const TsSkinManager* m = data->GetSkinManager();
    return m && m->IsValidSkinIndex(data->SectionIndex) ? &m->Sections[static_cast<std::size_t>(data->SectionIndex)]
                                                         : nullptr;
}

void ToChildren(TWinControl* control, Word sub, Word arg, NativeInt lParam)
{
    TMessage m;
    m.Msg = SkinCommandMessage;
    m.WParam = SkinCommandWParam(sub, arg);
    m.LParam = lParam;
    BroadcastToControls(control, m);
}

constexpr unsigned RedrawAll = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME;

} // namespace

// The static_cast relies on CheckedFrame having run already in the base initializer. The saved
// procedure must be read before the adapter's own is set, or CallSaved would call back into
// WndProc without end.
TsFrameAdapter::TsFrameAdapter(TComponent* owner)
    : TComponent(CheckedFrame(owner)), frame_(static_cast<TCustomFrame*>(owner))
{
    skinData_ = new TsCommonData(this, true);
    skinData_->HostControl = frame_;
    skinData_->ControlKind = FrameKind;
    skinData_->SetSkinSection("GROUPBOX");
    savedWndProc_ = frame_->WindowProc();
    frame_->SetWindowProc(TWndMethod(this, &TsFrameAdapter::WndProc));
}

TsFrameAdapter::~TsFrameAdapter()
{
    // Taken once at the start, because frame_ is cleared further down and FrameGoing would then
    // answer true whatever the frame's state.
    const bool going = FrameGoing();
    // A frame being destroyed has lost its window already: the wrapper is
    // only freed.
    UnlinkScrollWnd(!going && frame_->HandleAllocated() ? frame_->Handle() : nullptr, true, false, scrollWrapper_);
    // The old procedure is put back only while the adapter's own is still the current one;
    // otherwise a procedure set later by someone else would be lost.
    if (!going && frame_->WindowProc() == TWndMethod(this, &TsFrameAdapter::WndProc))
        frame_->SetWindowProc(savedWndProc_);
    // Cleared before the link is deleted: with no frame FrameGoing answers true, so a message
    // arriving during the deletion goes straight to the saved procedure.
    frame_ = nullptr;
    delete skinData_;
}

void TsFrameAdapter::AfterConstruction()
{
    TComponent::AfterConstruction();
    // A section left empty or named after the adapter is the default one.
    KeepDefaultSection();
    // A frame without a window is not asked at all. One with a window must answer 1 to
    // SKC_ISHANDLED, which SkinCommandFirst does whatever the skin state.
    if (frame_ && (!frame_->HandleAllocated() || QuerySkinCommand(frame_, SKC_ISHANDLED) == 1))
        skinData_->UpdateIndexes();
}

// A frame's colour is never set here for the designer's frame host: this
// program has no designer, so a frame is only ever on a form.
void TsFrameAdapter::Loaded()
{
    TComponent::Loaded();
    // Done again here because the streamed properties may have replaced the section since
    // AfterConstruction. It must come before the link's own Loaded and UpdateIndexes, which would
    // otherwise work with the unwanted name.
    KeepDefaultSection();
    skinData_->Loaded();
    TsSkinManager* m = skinData_->GetSkinManager();
    if (!frame_ || !m || QuerySkinCommand(frame_, SKC_ISHANDLED) != 1)
        return;
    skinData_->UpdateIndexes();
    if (!m->Active() || Designing())
        return;
    SkinPopups();
    if (skinData_->IsSkinned() && m->SkinningRules().Contains(srThirdParty))
        NotifyParentFormOfChange(frame_);
}

void TsFrameAdapter::KeepDefaultSection()
{
    // Sections are kept in capitals, an empty one as "UNKNOWN".
    const String& section = skinData_->SkinSection();
    // SameText ignores case, so a section named after the class is caught even though sections are
    // kept in capitals.
    if (section.empty() || section == "UNKNOWN" || SameText(section, ClassName()))
        skinData_->SetSkinSection("GROUPBOX");
}

bool TsFrameAdapter::Designing() const { return ComponentState().Contains(csDesigning); }

// True as soon as the frame or the adapter is being destroyed, or the frame is already gone. The
// null test comes first, since the second test reads the frame.
bool TsFrameAdapter::FrameGoing() const
{
    return !frame_ || frame_->ComponentState().Contains(csDestroying) ||
           ComponentState().Contains(csDestroying);
}

bool TsFrameAdapter::SkinActive() const
{
    const TsSkinManager* m = skinData_->GetSkinManager();
    return m && m->Active();
}

// Attaches the popup menus the frame owns directly as components; menus owned by something nested
// inside the frame are not reached. It runs at loading and again each time a skin is applied.
void TsFrameAdapter::SkinPopups()
{
    TsSkinManager* m = skinData_->GetSkinManager();
    if (!m || !m->SkinnedPopups())
        return;
    TsSkinableMenus* menus = TsSkinableMenus::Of(m);
    for (int i = 0; menus && i < frame_->ComponentCount(); ++i)
        if (auto* popup = dynamic_cast<TPopupMenu*>(frame_->Components(i)))
            menus->AttachMenu(popup, true);
}

void TsFrameAdapter::Redraw(unsigned flags)
{
    if (frame_->HandleAllocated())
        RedrawWindow(frame_->Handle(), nullptr, nullptr, flags);
}

void TsFrameAdapter::CallSaved(TMessage& message)
{
    if (savedWndProc_)
        savedWndProc_(message);
}

// The engine's rule asks the parent whether it is see-through; a form
// whose background is a picture (a texture or a gradient) answers no, yet a
// see-through section over it shows another part of that picture at every
// place: a parent whose background is not plain decides too.
bool TsFrameAdapter::LookFollowsPosition() const
{
    if (skinData_->RepaintIfMoved())
        return true;
    const TsGeneralData* s = SectionOf(skinData_);
    if (!s || s->Transparency <= 0 || !frame_->Parent())
        return false;
    TWinControl* parent = frame_->Parent();
    // For example, a section with Transparency 40 over a textured parent: the parent's state comes
    // back without psPlain, so the result is true and the frame must repaint when it moves. Over a
    // plain parent the same section gives false here.
    return parent->HandleAllocated() && !(SendSkinCommand(parent->Handle(), SKC_PLAINSTATE, 0) & psPlain);
}

// Wider than see-through: a section with its own gradient or image counts too, so GradientPercent
// 30 with Transparency 0 gives true. The scroll commands and SKC_ISTRANSPARENT both depend on this
// wider meaning.
bool TsFrameAdapter::IsTransparent() const
{
    const TsGeneralData* s = SectionOf(skinData_);
    if (!s)
        return false;
    return s->GradientPercent + s->ImagePercent > 0 || LookFollowsPosition();
}

// The sub-commands answered whatever the skin state; true when done.
bool TsFrameAdapter::SkinCommandFirst(TMessage& m)
{
    // Returning false does not mean failure: WndProc goes on with the message, to
    // SkinCommandSkinned when the frame is skinned and otherwise to the saved procedure.
    switch (SkinSubCommand(m.WParam)) {
    case SKC_APPLYSKIN:
        if (!Own(m, skinData_))
            return false;
        // On applying, the children hear of the skin before the frame's own link does; on removal
        // the link goes first and the children follow.
        BroadcastToControls(frame_, m);
        CommonSkinWndProc(m, skinData_);
        // Removing a skin left the link waiting; the new one paints at once.
        skinData_->SetUpdating(false);
        skinData_->BackgroundChanged = true;
        SkinPopups();
        return true;
    case SKC_REMOVESKIN:
        if (!Own(m, skinData_))
            return false;
        // The scroll wrapper is taken off before the link handles the removal, while the link
        // still has its skin.
        UnlinkScrollWnd(frame_->HandleAllocated() ? frame_->Handle() : nullptr, true, false, scrollWrapper_);
        CommonSkinWndProc(m, skinData_);
        BroadcastToControls(frame_, m);
        if (frame_->HandleAllocated()) {
            // Size and place stay as they are; SWP_FRAMECHANGED makes the system work out the
            // non-client area again, which it would not do for an unchanged window.
            SetWindowPos(frame_->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            Redraw(RedrawAll);
        }
        return true;
    case SKC_REFRESH:
        if (!Own(m, skinData_))
            return false;
        CommonSkinWndProc(m, skinData_);
        // The indexes are looked up again because the sections may have moved within the manager,
        // and an old index could then name another section.
        skinData_->UpdateIndexes();
        skinData_->BackgroundChanged = true;
        if (skinData_->GetSkinManager()) {
            BroadcastToControls(frame_, m);
            Redraw(RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            if (frame_->HandleAllocated())
                LinkScrollWnd(skinData_, scrollWrapper_);
        }
        return true;
    case SKC_ISHANDLED:
        m.Result = 1;
        return true;
    case SKC_STOPFADING:
        BroadcastToControls(frame_, m);
        return false;
    case SKC_GETSKININDEX:
        if (auto* index = reinterpret_cast<Integer*>(m.LParam))
            *index = skinData_->SectionIndex;
        return true;
    case SKC_SCROLLSTEP:
        // Drawing is switched off for the scroll step and back on in SKC_SCROLLED, so both cases
        // must keep the same condition or the window could stay frozen. The second test matters
        // when there is no valid section: IsTransparent then answers false without asking
        // RepaintIfMoved.
        if ((IsTransparent() || skinData_->RepaintIfMoved()) && frame_->HandleAllocated())
            SendMessageA(frame_->Handle(), WM_SETREDRAW, FALSE, 0);
        return false;
    case SKC_SCROLLED:
        if ((IsTransparent() || skinData_->RepaintIfMoved()) && frame_->HandleAllocated()) {
            // Switching drawing back on repaints nothing by itself, hence the full redraw after
            // it.
            SendMessageA(frame_->Handle(), WM_SETREDRAW, TRUE, 0);
            Redraw(RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        }
        return false;
    case SKC_GETAPPLICATION:
        m.Result = reinterpret_cast<NativeInt>(static_cast<TObject*>(Application));
        return true;
    default:
        return false;
    }
}

// Reached from WndProc only for a skinned frame and a command SkinCommandFirst did not finish. A
// case that breaks out of the switch, or a command not listed, gets the link's common handling.
void TsFrameAdapter::SkinCommandSkinned(TMessage& m)
{
    switch (SkinSubCommand(m.WParam)) {
    // A frame that was waiting for its parent, or a plain one whose handle is not being destroyed,
    // stops waiting and repaints. The others are left as they are, but the children are told in
    // every case.
    case SKC_PARENTUPDATED:
        // (The class library marks no window being made anew nor an
        // alignment under way: a handle being destroyed is all it tells.)
        if (skinData_->UpdatingNow || ((skinData_->PaintState & psPlain) &&
                                       !frame_->ControlState().Contains(csDestroyingHandle))) {
            skinData_->SetUpdating(false);
            Redraw(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        RefreshChildControls(frame_);
        return;
    case SKC_SETUPDATING:
        skinData_->SetUpdating(SkinCommandArgument(m.WParam) == 1);
        ToChildren(frame_, SKC_SETUPDATING, SkinCommandArgument(m.WParam), m.LParam);
        return;
    case SKC_ISUPDATING:
        // A plain frame never reports itself as updating, since it can fill its background without
        // waiting for a parent's picture.
        m.Result = !(skinData_->PaintState & psPlain) && skinData_->UpdatingNow ? 1 : 0;
        return;
    case SKC_ISTRANSPARENT:
        m.Result = IsTransparent() ? 1 : 0;
        return;
    case SKC_GETBGCOLOR:
        // A cached background has no single colour (none); a plain one
        // answers by the links' shared rule, in which the section's
        // transparency is a percentage of the parent's colour.
        if (skinData_->NeedsCachePaint()) {
            m.Result = static_cast<NativeInt>(clNone);
            return;
        }
        CommonSkinWndProc(m, skinData_);
        return;
    case SKC_GETBG:
        if (!SectionOf(skinData_))
            break;
        // The cache is brought up to date on demand, so a child that asks before the frame has
        // painted does not get an old picture.
        if (skinData_->BackgroundChanged && !skinData_->UpdatingNow && !(skinData_->PaintState & psPlain))
            PrepareCache();
        if (auto* query = reinterpret_cast<TsBackdropQuery*>(m.LParam)) {
            // Tested after PrepareCache on purpose: that call turns UpdatingNow on when the
            // frame's own parent is not ready. Kind 3 then passes "not ready yet" down to the
            // asking child, which PrepareCache here treats the same way.
            if (skinData_->UpdatingNow)
                query->Kind = 3;
            else
                skinData_->AnswerBackdropQuery(*query, 0, frame_->Handle());
        }
        return;
    default:
        break;
    }
    CommonSkinWndProc(m, skinData_);
}

void TsFrameAdapter::SkinnedMessage(TMessage& m)
{
    switch (m.Msg) {
    case WM_MOVE:
    case WM_SIZE: {
        // A resize always makes the cached picture stale, a move only when the look depends on the
        // place. The flag is only ever raised here, so an earlier pending change is not lost, and
        // it is set before the saved procedure runs so that any painting in there sees it.
        const bool moved = m.Msg == WM_MOVE && LookFollowsPosition();
        skinData_->BackgroundChanged = skinData_->BackgroundChanged || m.Msg == WM_SIZE || moved;
        if (skinData_->BackgroundChanged)
            ToChildren(frame_, SKC_BGCHANGED, 1, 0);
        CallSaved(m);
        // The system moves the old picture along: it is painted anew.
        if ((m.Msg == WM_SIZE || moved) && frame_->HandleAllocated())
            RedrawWindow(frame_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return;
    }
    case WM_PAINT:
        if (!frame_->Parent()) {
            CallSaved(m);
            return;
        }
        PaintWindow(reinterpret_cast<HDC>(m.WParam));
        m.Result = 0;
        return;
    case WM_ERASEBKGND:
        if (!frame_->Showing()) {
            CallSaved(m);
            return;
        }
        if (!FormAnimationRunning) {
            // Erasing paints a plain frame at once, and any other only if its cache is current.
            // The result is 1 in either case, so the system does not fill the window with the
            // class brush before WM_PAINT.
            skinData_->SetUpdating(skinData_->PaintSuspended());
            // A changed background is made by the paint that follows.
            if (!skinData_->UpdatingNow && ((skinData_->PaintState & psPlain) || !skinData_->BackgroundChanged))
                PaintBackground(reinterpret_cast<HDC>(m.WParam));
        }
        m.Result = 1;
        return;
    case WM_NCPAINT:
        // The class library tells a frame nothing when its window first
        // shows: its scroll bars are taken over at its first frame paint.
        if (!scrollWrapper_ && frame_->Showing())
            LinkScrollWnd(skinData_, scrollWrapper_);
        skinData_->SetUpdating(skinData_->PaintSuspended());
        m.Result = 0;
        return;
    case WM_PARENTNOTIFY: {
        const Word event = LOWORD(m.WParam);
        const bool childEvent = event == WM_CREATE || event == WM_DESTROY;
        // The parent form is told before the saved procedure runs, and only about a child being
        // created, not while the frame itself is loading or creating.
        if (childEvent && !ComponentState().Contains(csLoading) && !frame_->ControlState().Contains(csCreating) &&
            event == WM_CREATE && skinData_->GetSkinManager()->SkinningRules().Contains(srThirdParty))
            NotifyParentFormOfChange(frame_);
        CallSaved(m);
        // Done after the saved procedure, so the bars are measured with the child already added or
        // removed.
        if (childEvent)
            if (auto* scroll = dynamic_cast<TvxScrollWnd*>(scrollWrapper_))
                scroll->RefreshScrollInfo(false);
        return;
    }
    case WM_PRINT: {
        skinData_->SetUpdating(false);
        const HDC dc = reinterpret_cast<HDC>(m.WParam);
        if (ControlReadyForPaint(frame_) && dc) {
            // PrintTarget marks this DC as a print, which lets PaintBackground draw into it even
            // while a form animation runs. It must be cleared right after, or a later paint that
            // gets the same DC value would be taken for a print.
            skinData_->PrintTarget = dc;
            PaintBackground(dc);
            skinData_->PrintTarget = nullptr;
            if (auto* scroll = dynamic_cast<TvxScrollWnd*>(scrollWrapper_))
                scroll->PaintBars(frame_->Handle(), 0, 0, -1, dc);
        }
        m.Result = 0;
        return;
    }
    case CM_VISIBLECHANGED:
        skinData_->BackgroundChanged = true;
        skinData_->UpdatePlainState(false);
        CallSaved(m);
        // Sends the refresh back through this window procedure. The manager pointer has to be the
        // link's own, or the check in SKC_REFRESH would ignore the command.
        if (frame_->HandleAllocated())
            SendSkinCommand(frame_->Handle(), SKC_REFRESH, reinterpret_cast<NativeInt>(skinData_->GetSkinManager()));
        return;
    case CM_MOUSEENTER:
        // The saved procedure runs first. The loop then spares the button that LParam names, as
        // the mouse has just entered that one, and skips buttons that do not answer as skinned.
        CallSaved(m);
        // A speed button of the frame still hot from before lets go.
        for (int i = 0; i < frame_->ControlCount(); ++i)
            if (auto* button = dynamic_cast<TSpeedButton*>(frame_->Controls(i));
                button && button->MouseInControl() &&
                reinterpret_cast<NativeInt>(static_cast<TObject*>(button)) != m.LParam &&
                SendSkinCommandTo(button, SKC_ISHANDLED, 0) == 1)
                button->Perform(CM_MOUSELEAVE, 0, 0);
        if (DefaultManager && frame_->HandleAllocated())
            DefaultManager->SetActiveControl(frame_->Handle());
        return;
    case CM_SHOWINGCHANGED:
        skinData_->UpdatePlainState(false);
        CallSaved(m);
        if (frame_->HandleAllocated() && frame_->Showing())
            LinkScrollWnd(skinData_, scrollWrapper_);
        if (skinData_->GetSkinManager()->SkinningRules().Contains(srThirdParty))
            NotifyParentFormOfChange(frame_);
        return;
    default:
        break;
    }
    if (!CommonSkinWndProc(m, skinData_))
        CallSaved(m);
}

// The order matters: design time bypasses everything, then come the commands valid without a skin,
// then the unskinned path, and last the skinned handling. SkinCommandSkinned and SkinnedMessage
// can therefore rely on a living frame and an active manager without testing again.
void TsFrameAdapter::WndProc(TMessage& m)
{
    if (Designing()) {
        CallSaved(m);
        return;
    }
    if (m.Msg == SkinCommandMessage && !FrameGoing() && SkinCommandFirst(m))
        return;
    if (FrameGoing() || !skinData_->IsSkinned() || !SkinActive()) {
        // An unskinned frame under an active manager that shows or hides looks up its section
        // again and passes the skin on to its children, which may have missed it while hidden.
        if ((m.Msg == CM_VISIBLECHANGED || m.Msg == CM_SHOWINGCHANGED) && !FrameGoing() && SkinActive() &&
            frame_->HandleAllocated()) {
            skinData_->UpdateIndexes();
            skinData_->UpdatePlainState(false);
            ToChildren(frame_, SKC_APPLYSKIN, 1, reinterpret_cast<NativeInt>(skinData_->GetSkinManager()));
        }
        CallSaved(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        SkinCommandSkinned(m);
        return;
    }
    SkinnedMessage(m);
}

void TsFrameAdapter::PaintWindow(HDC given)
{
    const HWND wnd = frame_->Handle();
    // Makes the whole client area invalid, so the BeginPaint below covers all of a plain frame and
    // not just the part the system asked for.
    if (!FrameGoing() && (skinData_->PaintState & psPlain))
        InvalidateRect(wnd, nullptr, FALSE);
    // BeginPaint and EndPaint clear the update region; without them the system would keep sending
    // WM_PAINT. The drawing uses the given DC or one from GetDC, which is not clipped to that
    // region, so the whole picture is copied.
    PAINTSTRUCT ps{};
    BeginPaint(wnd, &ps);
    HDC dc = given ? given : GetDC(wnd);
    // The plain state is measured on the normal look: a hot frame paints
    // its hot look from the cache (the skin link's own rule).
    if (skinData_->NeedsCachePaint()) {
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (!skinData_->UpdatingNow)
            PaintBackground(dc);
    }
    if (!given)
        ReleaseDC(wnd, dc);
    EndPaint(wnd, &ps);
}

// Draws in one of three ways: a plain fill with an optional border, a copy of the parent's picture
// for a wholly see-through section, or the frame's own cache. During a form animation it does
// nothing unless it is printing.
void TsFrameAdapter::PaintBackground(HDC given)
{
    const bool printing = given && given == skinData_->PrintTarget;
    if (!given || (FormAnimationRunning && !printing))
        return;
    const HWND wnd = frame_->Handle();
    const TRect all(0, 0, frame_->Width(), frame_->Height());
    if (skinData_->PaintState & psPlain) {
        skinData_->SetUpdating(false);
        const int b = skinData_->GetBorderWidth();
        const HDC dc = printing ? given : GetDC(wnd);
        // The saved state keeps the clipping from before the graphic children were cut out. It is
        // restored before PaintGraphicChildren, which would otherwise have its own areas clipped
        // away.
        const int saved = SaveDC(dc);
        ExcludeGraphicChildren(dc, frame_, false, 0, 0);
        FillSolidRect(dc, all, skinData_->GetBgColor(0, wnd));
        if (b > 0) {
            // This is the link's PrepareCache, not the adapter's: no section is painted, the
            // bitmap only serves to draw the border on.
            skinData_->PrepareCache();
            TBitmap* cache = skinData_->CacheBitmap;
            TRect client;
            PaintControlBorder(cache->Canvas()->Handle(), all, b, skinData_, 0, client);
            HDC src = cache->Canvas()->Handle();
            const int w = all.Width(), h = all.Height();
            // Only the four edge strips are copied, so the fill in the middle stays. For a 200 by
            // 100 frame with b = 2 they are 200 by 2 at y = 0 and y = 98, and 2 by 96 at x = 0 and
            // x = 198, both starting at y = 2.
            BitBlt(dc, 0, 0, w, b, src, 0, 0, SRCCOPY);
            BitBlt(dc, 0, h - b, w, b, src, 0, h - b, SRCCOPY);
            BitBlt(dc, 0, b, b, h - 2 * b, src, 0, b, SRCCOPY);
            BitBlt(dc, w - b, b, b, h - 2 * b, src, w - b, b, SRCCOPY);
        }
        RestoreDC(dc, saved);
        PaintGraphicChildren(dc, frame_, TPoint{0, 0}, true);
        if (!printing)
            ReleaseDC(wnd, dc);
        // A plain look keeps no picture.
        if (skinData_->CacheBitmap)
            skinData_->CacheBitmap->SetSize(0, 0);
        return;
    }
    skinData_->SetUpdating(skinData_->PaintSuspended());
    if (skinData_->UpdatingNow)
        return;
    const TsGeneralData* s = SectionOf(skinData_);
    // The shortcut past the cache needs a section without a border mask, because a border would
    // have to be drawn over the parent's picture.
    if (s && s->Transparency == 100 && !skinData_->GetSkinManager()->IsValidImgIndex(skinData_->BorderMaskIndex)) {
        // Wholly see-through: what the parent shows behind the frame.
        TsBackdropQuery query;
        QueryControlBackdrop(query, frame_->Parent(), false);
        // The parent's bitmap is read at the frame's place plus the query's offset: with Left 10
        // and X 5 the copy starts at column 15. Without a bitmap the area is filled with the
        // background colour instead.
        if (query.Kind == 2 && query.Bmp)
            BitBlt(given, 0, 0, all.Width(), all.Height(), query.Bmp->Canvas()->Handle(), frame_->Left() + query.X,
                   frame_->Top() + query.Y, SRCCOPY);
        else {
            const int saved = SaveDC(given);
            ExcludeGraphicChildren(given, frame_, false, 0, 0);
            FillSolidRect(given, all, skinData_->GetBgColor(0, wnd));
            RestoreDC(given, saved);
        }
    } else {
        bool halfVisible = false;
        if (LookFollowsPosition() && frame_->Parent()->HandleAllocated()) {
            // Partly outside its parent: what lies behind has moved too.
            RECT pr{};
            GetClientRect(frame_->Parent()->Handle(), &pr);
            const int l = frame_->Left() + 1, t = frame_->Top() + 1;
            const int r = frame_->Left() + frame_->Width() - 1, btm = frame_->Top() + frame_->Height() - 1;
            // The rectangle is drawn in by one pixel on each side, so an overlap of a single pixel
            // at the left or top does not count. In a parent 300 wide, a frame at Left 250 with
            // Width 100 has r = 349, which is past the edge, so its cache is rebuilt at each
            // paint.
            halfVisible = l < pr.left || t < pr.top || l >= pr.right || t >= pr.bottom || r < pr.left ||
                          btm < pr.top || r >= pr.right || btm >= pr.bottom;
        }
        const TBitmap* cache = skinData_->CacheBitmap;
        // This also catches the bitmap that the plain path shrank to 0 by 0: when the look stops
        // being plain, the size no longer matches and the picture is made anew.
        const bool cacheFits = cache && cache->Width() == all.Width() && cache->Height() == all.Height();
        skinData_->BackgroundChanged = skinData_->BackgroundChanged || halfVisible || !cacheFits;
        // With UrgentPaint set, the cache is shown as it is, even if stale. Otherwise a failed
        // rebuild ends the paint here with BackgroundChanged still set.
        if (skinData_->BackgroundChanged && !skinData_->UrgentPaint && !PrepareCache())
            return;
        if (!skinData_->CacheBitmap)
            return;
        CopyCacheExcludingControls(frame_, skinData_, all, 0, 0, false, given, all);
    }
    // Graphic children have no window of their own and are drawn on this DC, so they must come
    // after the background that would cover them.
    PaintGraphicChildren(given, frame_, TPoint{0, 0}, true);
    RefreshChildControls(frame_);
}

// Rebuilds the cached picture from the parent's backdrop and the frame's section. False means the
// parent could not give its background yet: the link is left waiting and BackgroundChanged stays
// set for the next try.
bool TsFrameAdapter::PrepareCache()
{
    skinData_->UpdateIndexes();
    TsBackdropQuery query;
    // A plain frame skips the question to the parent, so its query stays at its defaults and the
    // rebuild cannot be put off. A frame without a parent counts as not ready.
    if (!(skinData_->PaintState & psPlain)) {
        if (frame_->Parent())
            QueryControlBackdrop(query, frame_->Parent(), false);
        else
            query.Kind = 3;
        if (query.Kind == 3) {
            skinData_->SetUpdating(true);
            return false;
        }
    }
    skinData_->PrepareCache();
    TBitmap* cache = skinData_->CacheBitmap;
    cache->Canvas()->Font()->Assign(frame_->Font());
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);
    PaintControlSection(skinData_, backdrop, 0, TRect(0, 0, frame_->Width(), frame_->Height()),
                        TPoint{frame_->Left(), frame_->Top()}, cache, false);
    // Cleared only once the section is painted, so that no early return can mark an old picture as
    // current.
    skinData_->BackgroundChanged = false;
    return true;
}

void TsFrameAdapter::Publish(TPublisher& p) { p.Property("SkinData", &TsFrameAdapter::SkinData); }

namespace {
// Registers the class by name, so that a form stored with an adapter on one of its frames can
// create it when it loads.
void InitializeFrameAdapter() { RegisterClasses({TsFrameAdapter::StaticClass()}); }
const TUnitRegistration registration("sFrameAdapter", urSkin + 1, &InitializeFrameAdapter, nullptr);
} // namespace
