/*
 * Answers the window messages of a skinned control through its link and copies the link's cache
 * bitmap to a device context with the children cut out. CommonSkinWndProc takes the messages and
 * hands skin commands to CommonSkinCommand; both mostly set flags on the link, such as
 * BackgroundChanged and UpdatingNow, that tell later painting the cache is stale or must wait.
 * Parents and children reach each other by sending the same skin command message up or down the
 * control tree. A false return does not mean nothing was done: many cases change the link and
 * still return false.
 */
#include "sCommonWndProc.h"


#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "sCommonData.h"
#include "sMaskPaint.h"
#include "sMessages.h"
#include "sSkinHooks.h"
#include "sSkinManager.h"
#include "sStyleSimply.h"
#include "sVclUtils.h"

namespace {

// The result points into the manager's own table, so use it at once and do not keep it across a
// skin change. The index is checked before the cast, since -1 as a size_t would reach far outside
// the table. Callers must expect nullptr.
const TsGeneralData* Section(const TsCommonData* d)
{
    const TsSkinManager* m = d->GetSkinManager();
    return m && m->IsValidSkinIndex(d->SectionIndex) ? &m->Sections[static_cast<std::size_t>(d->SectionIndex)]
                                                      : nullptr;
}

bool Destroying(const TComponent* c) { return c->ComponentState().Contains(csDestroying); }

// Shrinks the bitmap to nothing but keeps the object, so CacheBitmap stays non-null and the tests
// on it elsewhere still pass.
void EmptyCache(TsCommonData* d)
{
    if (d->CacheBitmap)
        d->CacheBitmap->SetSize(0, 0);
}

// Sub-command 21: the colour this control shows its children. A section's
// TRANSPARENCY T weighs the parent's colour by T out of 256 (T = 50 over
// white moves black to 0x31). The parent's colour is its answer when it is
// a skinned window with a single colour (black included), else its own Color.
NativeInt BackgroundColour(TsCommonData* d)
{
    // The host is used without a null test; SKC_GETBGCOLOR checks it before calling.
    TControl* host = d->HostControl;
    const TsGeneralData* s = Section(d);
    if (!d->IsSkinned() || !s)
        return ColorToRGB(host->Color());
    const Integer t = s->Transparency;
    const Cardinal c = static_cast<Cardinal>(ColorToRGB(s->Color));
    TWinControl* parent = host->Parent();
    // A parent without a window is not asked: asking would make its window.
    const bool withParent = parent && parent->HandleAllocated();
    // A lambda, so that the parent is asked only in the branches that need it; a fully opaque
    // section returns without sending its parent anything.
    const auto parentColour = [&]() -> Cardinal { return GetControlBackColor(parent); };
    if (t <= 0)
        return c;
    // From 100 up the section's own colour no longer counts. Below that the weight is T/256, so
    // the two ranges do not share a scale.
    if (t >= 100)
        return withParent ? parentColour() : ColorToRGB(host->Color());
    const Cardinal p = withParent ? parentColour() : static_cast<Cardinal>(ColorToRGB(host->Color()));
    // The top byte comes from the parent's colour unblended; the loop mixes only the three colour
    // bytes.
    Cardinal result = p & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int pc = static_cast<int>((p >> shift) & 0xFF), cc = static_cast<int>((c >> shift) & 0xFF);
        // Equals (pc * t + cc * (256 - t)) / 256, which stays within 0 to 255 because t is 1 to 99
        // here. With pc = 0, cc = 255 and t = 50 it gives 52530 >> 8 = 205.
        result |= static_cast<Cardinal>((((pc - cc) * t + cc * 256) >> 8) & 0xFF) << shift;
    }
    return result;
}

// Children with a window get a real message, the others a direct Perform. With byPerform false, a
// windowed child whose handle does not exist yet is skipped; touching Handle() instead would
// create the window.
void ToEveryChild(TWinControl* win, Word sub, Word arg, NativeInt lParam, bool byPerform)
{
    for (int i = 0; i < win->ControlCount(); ++i) {
        TControl* child = win->Controls(i);
        if (Destroying(child))
            continue;
        auto* w = dynamic_cast<TWinControl*>(child);
        if (w && w->HandleAllocated())
            SendMessageA(w->Handle(), SkinCommandMessage, SkinCommandWParam(sub, arg), lParam);
        else if (byPerform || !w)
            child->Perform(SkinCommandMessage, SkinCommandWParam(sub, arg), lParam);
    }
}

} // namespace

// Runs one skin command on the link. The sub-command and its argument are packed in WParam; LParam
// is a manager, a pointer to a record, a DC or a plain number, depending on the sub-command, so
// each case must cast it accordingly.
bool CommonSkinCommand(TMessage& m, TsCommonData* d)
{
    if (!d || m.Msg != SkinCommandMessage)
        return false;
    const Word arg = SkinCommandArgument(m.WParam);
    // Commands about one manager leave the links of another alone. Two null pointers match as
    // well, which is why SKC_REMOVESKIN tests the manager before using it.
    const bool own = reinterpret_cast<TsSkinManager*>(m.LParam) == d->GetSkinManager();
    TControl* host = d->HostControl;
    auto* win = dynamic_cast<TWinControl*>(host);
    switch (SkinSubCommand(m.WParam)) {
    case SKC_APPLYSKIN:
        if (own) {
            // The indexes come first, because the plain state has to be judged from the section of
            // the new skin.
            d->UpdateIndexes();
            d->UpdatePlainState(false);
            SkinApplying = false;
        }
        return false;
    case SKC_REMOVESKIN:
        if (own) {
            // A manager that is being destroyed must not stay in the link, or later calls would
            // follow a dangling pointer. One that merely drops its skin is kept, so the link can
            // be skinned again.
            if (auto* manager = reinterpret_cast<TsSkinManager*>(m.LParam); manager && Destroying(manager))
                d->ForgetSkinManager();
            d->BorderMaskIndex = d->SectionIndex = d->TextureIndex = d->HotTextureIndex = -1;
            // Holds painting, and SKC_ISUPDATING answers 1, until a refresh or another command
            // lifts it.
            d->UpdatingNow = true;
            EmptyCache(d);
            // An edit gets the system colours back unless its owner chose custom ones. RDW_FRAME
            // is needed because the border lies outside the client area.
            if (auto* edit = dynamic_cast<TCustomEdit*>(host)) {
                if (!d->CustomColor())
                    edit->SetColor(clWindow);
                if (!d->CustomFont())
                    edit->Font()->SetColor(clWindowText);
                if (edit->HandleAllocated())
                    RedrawWindow(edit->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
            } else if (win) {
                // Only labels placed directly in this window are reset; those deeper down are left
                // to their own parents.
                for (int i = 0; i < win->ControlCount(); ++i)
                    if (auto* label = dynamic_cast<TLabel*>(win->Controls(i)))
                        label->Font()->SetColor(clWindowText);
            }
        }
        return false;
    case SKC_REFRESH:
        if (own) {
            // The stale flag is set and the hold lifted before ApplySkinColors, which is asked to
            // repaint and must not meet a held link or an old cache.
            d->BackgroundChanged = true;
            d->SetUpdating(false);
            d->ApplySkinColors(true);
            d->UpdatePlainState(false);
        }
        return false;
    case SKC_ISHANDLED:
        m.Result = 1;
        return true;
    case SKC_SETUPDATING:
        // Only an argument of exactly 1 sets the hold; any other value clears it.
        d->UpdatingNow = arg == 1;
        return false;
    case SKC_SETURGENT:
        d->UrgentPaint = arg == 1;
        return false;
    case SKC_ISUPDATING:
        // A stale background counts as updating too, so a child does not copy from a cache about
        // to be redrawn.
        m.Result = d->BackgroundChanged || d->UpdatingNow ? 1 : 0;
        return true;
    case SKC_ISHALFVISIBLE:
        m.Result = d->PartlyVisible ? 1 : 0;
        return true;
    case SKC_SECTIONREPAINT:
        // Without the empty test, a blank changed name would match each link that has no section
        // name.
        if (!ChangedSectionName.empty() && d->SkinSection() == ChangedSectionName) {
            SkinApplying = false;
            d->Invalidate(false);
        }
        return false;
    case SKC_SETSECTION:
        if (m.LParam)
            d->SetSkinSection(reinterpret_cast<const TvxSectionInfo*>(m.LParam)->SectionName);
        return false;
    case SKC_BGCHANGED:
        d->BackgroundChanged = true;
        return false;
    case SKC_ISTRANSPARENT: {
        const TsGeneralData* s = d->SectionIndex >= 0 ? Section(d) : nullptr;
        if (!s)
            return false;
        bool answer;
        // At exactly 100 the parent shows through whole, so its answer is taken. Otherwise a
        // gradient or image share above zero is enough: shares of 0 and 30 give 1, while 0 and 0
        // leave it to RepaintIfMoved.
        if (s->Transparency == 100 && host && host->Parent())
            answer = d->ParentIsTransparent();
        else
            answer = s->GradientPercent + s->ImagePercent > 0 || d->RepaintIfMoved();
        m.Result = answer ? 1 : 0;
        m.LParam = m.Result;
        return true;
    }
    case SKC_REFRESHCHILDREN: {
        const bool moved = d->RepaintIfMoved();
        // Or-ed rather than assigned, so a link already marked stale is not marked fresh when
        // moved is false.
        d->BackgroundChanged = d->BackgroundChanged || moved;
        if (win) {
            // Invalidates the whole subtree without erasing, which avoids flicker. The children
            // below are sent argument 0, since this one call has already covered them.
            if (arg == 1 && win->HandleAllocated())
                RedrawWindow(win->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_ALLCHILDREN);
            if (moved)
                for (int i = 0; i < win->ControlCount(); ++i)
                    if (!Destroying(win->Controls(i)))
                        SendSkinCommandTo(win->Controls(i), SKC_REFRESHCHILDREN, 0);
        }
        return false;
    }
    case SKC_GETBGCOLOR:
        if (!host)
            return false;
        m.Result = BackgroundColour(d);
        return true;
    case SKC_SETHALFVISIBLE:
        d->PartlyVisible = true;
        return false;
    case SKC_GETSKININDEX:
        if (m.LParam)
            reinterpret_cast<TvxSectionInfo*>(m.LParam)->SkinIndex = d->SectionIndex;
        m.Result = 1;
        return true;
    case SKC_CLEARCACHE:
        // Children are told before this cache is emptied. A link without a cache bitmap stops the
        // command here, so nothing below it is reached.
        if (d->CacheBitmap) {
            if (win)
                for (int i = 0; i < win->ControlCount(); ++i)
                    if (auto* w = dynamic_cast<TWinControl*>(win->Controls(i)); w && w->HandleAllocated())
                        SendSkinCommand(w->Handle(), SKC_CLEARCACHE, 0);
            EmptyCache(d);
            d->BackgroundChanged = true;
            d->UpdatingNow = true;
        }
        return false;
    case SKC_GETBG:
        if (m.LParam)
            d->AnswerBackdropQuery(*reinterpret_cast<TsBackdropQuery*>(m.LParam), 0, nullptr);
        m.Result = 1;
        return true;
    case SKC_PLAINSTATE:
        if (m.LParam == 1) {
            d->UpdatePlainState(true);
        } else {
            // Computed on first demand. The answer is the whole state word, so the asker must test
            // the psPlain bit and not compare the value.
            if (d->PaintState == psNotComputed)
                d->UpdatePlainState(false);
            m.Result = d->PaintState;
        }
        return true;
    case SKC_GETSKINDATA:
        // Hands out the link itself, still owned by the control. CM_MOUSEENTER uses this to read a
        // sibling's MouseInside.
        m.Result = reinterpret_cast<NativeInt>(d);
        return true;
    case SKC_PRINTDC:
        // A DC starts printing and zero ends it. Only the psPrinting bit changes, so the plain
        // state survives, and PrintTarget is null whenever printing is over.
        if (m.LParam)
            d->PaintState |= psPrinting;
        else
            d->PaintState &= static_cast<Word>(~psPrinting);
        d->PrintTarget = reinterpret_cast<HDC>(m.LParam);
        m.Result = 1;
        return true;
    case SKC_GETAPPLICATION:
        m.Result = reinterpret_cast<NativeInt>(Application);
        return false;
    default:
        return false;
    }
}

// Updates the link for ordinary window messages and passes skin commands on. A null link is
// allowed and gives false.
bool CommonSkinWndProc(TMessage& m, TsCommonData* d)
{
    if (!d)
        return false;
    if (m.Msg == SkinCommandMessage)
        return CommonSkinCommand(m, d);
    TControl* host = d->HostControl;
    auto* win = dynamic_cast<TWinControl*>(host);
    const bool designing = host && host->ComponentState().Contains(csDesigning);
    switch (m.Msg) {
    case WM_MOVE:
        // A cache that holds part of the parent's picture is wrong at the new position. The
        // refresh goes through the host's own Perform, so it passes the usual message path and
        // takes the children along.
        if (d->RepaintIfMoved()) {
            d->BackgroundChanged = true;
            if (host)
                host->Perform(SkinCommandMessage, SkinCommandWParam(SKC_REFRESHCHILDREN, 1), 0);
        }
        d->RemoveGlow();
        return false;
    case WM_SIZE:
        if (!d->IsSkinned())
            return false;
        d->BackgroundChanged = true;
        // A gradient is spread over the control's size, so a resize changes what lies behind each
        // child, even one that did not move.
        if (const TsGeneralData* s = Section(d); win && s && s->GradientPercent > 0)
            for (int i = 0; i < win->ControlCount(); ++i)
                if (!Destroying(win->Controls(i)))
                    win->Controls(i)->Perform(SkinCommandMessage, SkinCommandWParam(SKC_REFRESHCHILDREN, 1), 0);
        d->RemoveGlow();
        return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Controls outside the tab order do not track focus here.
        if (win && win->CanFocus() && win->TabStop()) {
            const bool focus = m.Msg == WM_SETFOCUS;
            d->BackgroundChanged = true;
            d->HasFocus = focus;
            const TsGeneralData* s = Section(d);
            const bool edit = IsEditKind(d->ControlKind);
            if (win->HandleAllocated() &&
                (focus ? d->IsSkinned() && edit && s && s->States > 1 : edit && win->Visible()))
                RedrawWindow(win->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
        return false;
    case WM_FONTCHANGE:
    case CM_ENABLEDCHANGED:
        d->MouseInside = false;
        d->HasFocus = false;
        if (host && !host->Enabled())
            d->RemoveGlow();
        return false;
    case WM_CONTEXTMENU:
        // The control's own popup menu opens skinned while the manager is.
        if (host && host->PopupMenu() && FormSkinningHooks.AttachPopupMenu)
            if (TsSkinManager* manager = d->GetSkinManager())
                FormSkinningHooks.AttachPopupMenu(manager, host->PopupMenu(), manager->Active());
        return false;
    case WM_UPDATEUISTATE:
        // A skinned control keeps its look; an unskinned one under visual
        // styles gets its theme back.
        if (d->IsSkinned())
            return true;
        if (win && win->HandleAllocated() && VisualThemesInUse())
            SetWindowThemeProc(win->Handle(), nullptr, nullptr);
        return false;
    case WM_PARENTNOTIFY:
        if (win && LOWORD(m.WParam) == WM_CREATE)
            NotifyParentFormOfChange(win);
        return false;
    case CM_VISIBLECHANGED:
        if (host && !Destroying(host) && d->CacheBitmap) {
            // WParam is nonzero when the control is being shown. A hidden control gives up its
            // cache memory and has its children do the same, including those without a handle yet.
            if (m.WParam) {
                d->SetUpdating(false);
            } else {
                EmptyCache(d);
                if (win)
                    ToEveryChild(win, SKC_CLEARCACHE, 0, 0, true);
            }
            d->BackgroundChanged = true;
        }
        return false;
    case CM_MOUSEENTER: {
        if (designing || !d->IsSkinned())
            return false;
        const bool hotKind = !IsWithoutHotKind(d->ControlKind);
        if (win && win->HandleAllocated() && DefaultManager) {
            // A graphic sibling that still shows its hot state loses it. The
            // engine knows no speed button (it lies in the library above);
            // the graphic controls whose link follows the mouse are those.
            for (int i = 0; i < win->ControlCount(); ++i) {
                TControl* child = win->Controls(i);
                if (child == host || reinterpret_cast<NativeInt>(child) == m.LParam ||
                    dynamic_cast<TWinControl*>(child))
                    continue;
                // A child that does not know the command leaves the result at 0, hence the null
                // test on the link.
                auto* link = reinterpret_cast<TsCommonData*>(
                    child->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETSKINDATA), 0));
                if (link && link->MouseInside)
                    child->Perform(CM_MOUSELEAVE, 0, 0);
            }
            if (hotKind)
                d->MouseInside = true;
            DefaultManager->SetActiveControl(win->Handle());
            // Kinds 92 to 94 get no halo from here. CM_MOUSELEAVE repeats this test, and the two
            // must stay alike or a halo could be added and not removed.
            if (!IsWithoutGlowKind(d->ControlKind) && (d->ControlKind < 92 || d->ControlKind > 94))
                d->UpdateGlow(false, nullptr);
            const TsGeneralData* s = Section(d);
            if (IsEditKind(d->ControlKind) && s && s->States > 1) {
                // Marked stale before the message, because WM_NCPAINT is sent, not posted, and
                // paints the border at once.
                d->BackgroundChanged = true;
                SendMessageA(win->Handle(), WM_NCPAINT, 0, 0);
            }
        } else if (hotKind) {
            d->MouseInside = true;
        }
        return false;
    }
    case CM_MOUSELEAVE:
        if (designing || !d->IsSkinned())
            return false;
        if (!IsWithoutHotKind(d->ControlKind))
            d->MouseInside = false;
        if (!IsWithoutGlowKind(d->ControlKind) && (d->ControlKind < 92 || d->ControlKind > 94))
            d->RemoveGlow();
        if (host && host->Visible() && IsEditKind(d->ControlKind) && win && win->HandleAllocated()) {
            d->BackgroundChanged = true;
            SendMessageA(win->Handle(), WM_NCPAINT, 0, 0);
        }
        return false;
    case CM_SHOWINGCHANGED:
        if (host && host->Visible())
            d->Loaded();
        return false;
    default:
        return false;
    }
}

namespace {

// A cache copy into a DC: corners restored when asked, the DC clipped to
// the copied rectangle while the children are cut out of it, and its state
// given back however the copy ends.
class CacheCopy {
public:
    CacheCopy(TsCommonData* data, bool paintCorners, HDC dc, const TRect& clip) : data_(data), dc_(dc), clip_(clip)
    {
        // Corners are restored in the cache itself, so this must come before the copy. The DC is
        // saved before it is clipped, so the destructor can bring back the caller's clip region.
        if (paintCorners)
            RestoreControlCorners(data, 0, 15);
        saved_ = SaveDC(dc);
        IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
    }
    ~CacheCopy() { RestoreDC(dc_, saved_); }
    CacheCopy(const CacheCopy&) = delete;
    CacheCopy& operator=(const CacheCopy&) = delete;
    // Only the left and top of source count; the size is that of the clip rectangle.
    void Copy(const TRect& source) const
    {
        BitBlt(dc_, clip_.Left, clip_.Top, clip_.Right - clip_.Left, clip_.Bottom - clip_.Top,
               data_->CacheBitmap->Canvas()->Handle(), source.Left, source.Top, SRCCOPY);
    }

private:
    TsCommonData* data_;
    HDC dc_;
    TRect clip_;
    int saved_ = 0;
};

} // namespace

// Note that the vertical offset comes before the horizontal one. Both are added to the children's
// positions: Left 10, Width 20 and offsetX 2 cut out 12 to 32. A null control copies the whole
// rectangle.
void CopyCacheExcludingControls(TWinControl* control, TsCommonData* data, const TRect& source, int offsetY,
                                int offsetX, bool paintCorners, HDC dc, const TRect& clip)
{
    if (!data || !data->CacheBitmap)
        return;
    // Created before the loop, so the exclusions fall between SaveDC and RestoreDC and do not
    // outlast the call.
    const CacheCopy copy(data, paintCorners, dc, clip);
    for (int i = 0; control && i < control->ControlCount(); ++i) {
        TControl* c = control->Controls(i);
        if (!c->Visible() || c->Left() >= clip.Right || c->Top() >= clip.Bottom || c->Left() + c->Width() <= clip.Left ||
            c->Top() + c->Height() <= clip.Top)
            continue;
        // Other windowed children are not cut out, so the background is also painted where they
        // lie.
        if (c->ComponentState().Contains(csDesigning) || c->ControlStyle().Contains(csOpaque) ||
            dynamic_cast<TGraphicControl*>(c))
            ExcludeClipRect(dc, c->Left() + offsetX, c->Top() + offsetY, c->Left() + c->Width() + offsetX,
                            c->Top() + c->Height() + offsetY);
    }
    copy.Copy(source);
}

// Does the same for a bare window, walking its child windows instead of a control list.
void CopyCacheExcludingWindows(HWND wnd, TsCommonData* data, const TRect& source, int offsetY, int offsetX,
                               bool paintCorners, HDC dc, const TRect& clip)
{
    if (!data || !data->CacheBitmap)
        return;
    const CacheCopy copy(data, paintCorners, dc, clip);
    RECT own{};
    GetWindowRect(wnd, &own);
    for (HWND child = GetTopWindow(wnd); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        // Turns screen coordinates into ones relative to this window. The offsets are subtracted
        // here, not added, since the window rectangle includes the frame: a child at 110, own.left
        // 100 and offsetX 2 give 8.
        OffsetRect(&r, -own.left - offsetX, -own.top - offsetY);
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        // Style bits 7 mean a group box only in a button window (an edit's
        // are its alignment and ES_MULTILINE): the system's own, or the
        // class library's group box, a button under a class of its own.
        const bool groupBox = (style & 7) == BS_GROUPBOX &&
                              (ReadWindowClassName(child) == "Button" || dynamic_cast<TGroupBox*>(FindControl(child))) &&
                              !(GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        if (groupBox) {
            TsSkinManager* m = DefaultManager;
            if (!m)
                continue;
            // Only the caption band and the frame strips of a group box are cut out; its inside
            // still receives the background. Without a valid mask the side widths are 0 and those
            // strips are empty.
            const int mask = m->GetMaskIndex(m->GetSkinIndex("GROUPBOX"), "GROUPBOX", "BORDERSMASK");
            const int top = static_cast<int>(SendSkinCommand(child, SKC_GETCAPTIONHEIGHT, 0));
            const int left = m->IsValidImgIndex(mask) ? m->MaskWidthLeft(mask) : 0;
            const int right = m->IsValidImgIndex(mask) ? m->MaskWidthRight(mask) : 0;
            const int bottom = m->IsValidImgIndex(mask) ? m->MaskWidthBottom(mask) : 0;
            ExcludeClipRect(dc, r.left, r.top, r.right, r.top + top);
            ExcludeClipRect(dc, r.left, r.top, r.left + left, r.bottom);
            ExcludeClipRect(dc, r.right - right, r.top, r.right, r.bottom);
            ExcludeClipRect(dc, r.left, r.bottom - bottom, r.right, r.bottom);
        } else {
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
    }
    // The copy must come last, as BitBlt honours only the exclusions already made.
    copy.Copy(source);
}
