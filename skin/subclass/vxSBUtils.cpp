// The window wrapper base: attaching to a window and letting it go, the base
// message handling, the link routines of skinned controls and the unit's
// small window utilities.
#include "vxSBUtils.h"

#include <algorithm>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Object.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

bool WrapInDialog = false;
TvxProviderHooks ProviderHooks;
TGetScrollBarInfoProc GetScrollBarInfoProc = nullptr;
TFlatSBProc InitializeFlatSBProc = nullptr;
TUnflatSBProc UninitializeFlatSBProc = nullptr;

// What stands in the window's message chain for a wrapper: the stub of a
// plain window's procedure, or the method put into a control's (or a
// provider's form's) WindowProc. It is its own object so that it can stay
// in the chain when the wrapper goes but cannot take itself out (someone
// put a handler in front of it since): from then on it hands every message
// to what was there before the wrapper. An orphaned stub of a plain window
// frees itself after WM_NCDESTROY; an orphaned method of a control's
// WindowProc puts the method it saved back and frees itself at the first
// message after the handler in front of it has gone.
struct TvxSubclassLink {
    TWndMethod Target; // the wrapper's handler; cleared when it goes
    HWND Wnd = nullptr;
    bool Unicode = false;
    void* Stub = nullptr; // plain windows only
    TControl* Control = nullptr; // whose WindowProc holds the method
    TWndProcAddress SavedProc = nullptr;
    TWndMethod SavedMethod;

    TWndMethod Method() { return TWndMethod(this, &TvxSubclassLink::Dispatch); }

    void Dispatch(TMessage& m)
    {
        // The wrapper may let go of the window (and free this link) while
        // it handles the message: nothing of the link is touched after.
        if (Target) {
            const TWndMethod target = Target;
            target(m);
            return;
        }
        if (SavedMethod) {
            const TWndMethod saved = SavedMethod;
            // A control still in a handler's chain in front of the link may
            // call it again: the link goes only once it is the control's
            // own WindowProc again. (A control freed with a handler still
            // in front leaves the link behind: nothing tells it then.)
            if (Control && IsLiveObject(Control) && Control->WindowProc().Raw() == Method().Raw()) {
                Control->SetWindowProc(saved);
                delete this;
            }
            saved(m);
            return;
        }
        const bool last = m.Msg == WM_NCDESTROY;
        m.Result = Unicode ? CallWindowProcW(reinterpret_cast<WNDPROC>(SavedProc), Wnd, m.Msg, m.WParam, m.LParam)
                           : CallWindowProcA(reinterpret_cast<WNDPROC>(SavedProc), Wnd, m.Msg, m.WParam, m.LParam);
        if (last) {
            FreeObjectInstance(Stub);
            delete this;
        }
    }
};

namespace {

LONG_PTR CurrentProc(HWND wnd, bool unicode)
{
    return unicode ? GetWindowLongPtrW(wnd, GWLP_WNDPROC) : GetWindowLongPtrA(wnd, GWLP_WNDPROC);
}

LONG_PTR SetProc(HWND wnd, bool unicode, LONG_PTR proc)
{
    return unicode ? SetWindowLongPtrW(wnd, GWLP_WNDPROC, proc) : SetWindowLongPtrA(wnd, GWLP_WNDPROC, proc);
}

bool HasState(const TComponent* c, TComponentStateItem item) { return c && c->ComponentState().Contains(item); }

} // namespace

bool SameMethod(const TWndMethod& a, const TWndMethod& b) { return a.Raw() == b.Raw(); }

TvxSubclassLink* HookWindowProc(HWND wnd, const TWndMethod& target, TWndProcAddress& previous)
{
    auto* link = new TvxSubclassLink;
    link->Target = target;
    link->Wnd = wnd;
    link->Unicode = IsWindowUnicode(wnd) != 0;
    link->Stub = MakeObjectInstance(link->Method());
    link->SavedProc = reinterpret_cast<TWndProcAddress>(CurrentProc(wnd, link->Unicode));
    previous = link->SavedProc;
    SetProc(wnd, link->Unicode, reinterpret_cast<LONG_PTR>(link->Stub));
    return link;
}

bool UnhookWindowProc(TvxSubclassLink*& link)
{
    TvxSubclassLink* l = link;
    if (!l)
        return true;
    link = nullptr;
    if (IsWindow(l->Wnd) && CurrentProc(l->Wnd, l->Unicode) != reinterpret_cast<LONG_PTR>(l->Stub)) {
        // Someone subclassed after us: the stub stays and passes on.
        l->Target.Clear();
        return false;
    }
    if (IsWindow(l->Wnd))
        SetProc(l->Wnd, l->Unicode, reinterpret_cast<LONG_PTR>(l->SavedProc));
    FreeObjectInstance(l->Stub);
    delete l;
    return true;
}

NativeInt CallPreviousProc(const TvxSubclassLink* link, TMessage& m)
{
    if (!link || !link->SavedProc)
        return 0;
    return link->Unicode
               ? CallWindowProcW(reinterpret_cast<WNDPROC>(link->SavedProc), link->Wnd, m.Msg, m.WParam, m.LParam)
               : CallWindowProcA(reinterpret_cast<WNDPROC>(link->SavedProc), link->Wnd, m.Msg, m.WParam, m.LParam);
}

// --- Construction and attachment ---------------------------------------------

TvxMainWnd::TvxMainWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint)
    : Handle(wnd), SkinManager(manager), SkinData(skinData), section_(section), repaint_(repaint)
{
}

void TvxMainWnd::AfterConstruction()
{
    TObject* host = SkinData ? SkinData->Host : nullptr;
    const bool providerFrame = !ProviderForm() || !ProviderHooks.DrawsNonClientArea ||
                               ProviderHooks.DrawsNonClientArea(host);
    if (Handle && UxThemeLib && SetWindowThemeProc && providerFrame && section_ != "DIALOG" && !WrapInDialog &&
        SwitchesThemeOff())
        SetWindowThemeProc(Handle, L" ", L" ");
    TakeSkinData();
    if (SkinData->SkinSection().empty())
        SkinData->SetSkinSection(section_);
    InDialog = WrapInDialog;
    SaveOwnLook();
    SkinLookApplied = false;
    ReadWindowText();
    Attach();
    if (OwnerControl())
        MakeOwnerOpaque();
}

void TvxMainWnd::TakeSkinData()
{
    if (SkinData) {
        if (!SkinManager)
            SkinManager = SkinData->GetSkinManager();
    } else {
        SkinData = new TsCommonData(nullptr, true);
        OwnsSkinData = true;
    }
}

void TvxMainWnd::MakeOwnerOpaque()
{
    TControl* control = OwnerControl();
    SavedControlStyle = control->ControlStyle();
    TControlStyle style = SavedControlStyle;
    style.Include(csOpaque);
    control->SetControlStyle(style);
}

void TvxMainWnd::Attach() { AttachWindow(this, Handle); }

void TvxMainWnd::ReadWindowText()
{
    WindowText.clear();
    if (!Handle || !IsWindow(Handle))
        return;
    const int length = GetWindowTextLengthW(Handle);
    if (length <= 0)
        return;
    WideString text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(Handle, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    WindowText = WideToString(text);
}

TControl* TvxMainWnd::ProviderForm() const
{
    if (!SkinData || !SkinData->Host || !ProviderHooks.FormOf)
        return nullptr;
    return ProviderHooks.FormOf(SkinData->Host);
}

TControl* TvxMainWnd::OwnerControl() const { return SkinData ? SkinData->HostControl : nullptr; }

void AttachWindow(TvxMainWnd* wrapper, HWND wnd)
{
    wrapper->InScrollCommand = false;
    wrapper->Handle = wnd;
    SetPropA(wnd, WrapperPropName, reinterpret_cast<HANDLE>(wrapper));
    auto* link = new TvxSubclassLink;
    link->Target = TWndMethod(wrapper, &TvxMainWnd::HandleMessage);
    link->Wnd = wnd;
    link->Unicode = IsWindowUnicode(wnd) != 0;
    wrapper->Subclass = link;
    TControl* target = wrapper->ProviderForm();
    if (!target)
        target = wrapper->OwnerControl();
    if (target) {
        link->Control = target;
        wrapper->SavedWindowProc = target->WindowProc();
        target->SetWindowProc(link->Method());
        return;
    }
    link->Stub = MakeObjectInstance(link->Method());
    wrapper->SavedWndProc = reinterpret_cast<TWndProcAddress>(CurrentProc(wnd, link->Unicode));
    SetProc(wnd, link->Unicode, reinterpret_cast<LONG_PTR>(link->Stub));
}

TvxMainWnd* GetWrapper(HWND wnd)
{
    if (!wnd)
        return nullptr;
    return reinterpret_cast<TvxMainWnd*>(GetPropA(wnd, WrapperPropName));
}

NativeInt TvxMainWnd::PassToPreviousProc(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt& lParam)
{
    if (SavedWindowProc) {
        TMessage m;
        m.Msg = msg;
        m.WParam = wParam;
        m.LParam = lParam;
        SavedWindowProc(m);
        lParam = m.LParam;
        return m.Result;
    }
    if (SavedWndProc) {
        const bool unicode = Subclass ? Subclass->Unicode : IsWindowUnicode(wnd) != 0;
        return unicode ? CallWindowProcW(reinterpret_cast<WNDPROC>(SavedWndProc), wnd, msg, wParam, lParam)
                       : CallWindowProcA(reinterpret_cast<WNDPROC>(SavedWndProc), wnd, msg, wParam, lParam);
    }
    return 0;
}

void TvxMainWnd::RestoreVisualStyles()
{
    TObject* host = SkinData ? SkinData->Host : nullptr;
    const bool providerFrame = !ProviderForm() || !ProviderHooks.DrawsNonClientArea ||
                               ProviderHooks.DrawsNonClientArea(host);
    // A composed desktop keeps edit kinds (ControlKind 10) without their
    // themes.
    const bool composedEdit = SkinData && SkinData->ControlKind == 10 && ProviderHooks.DesktopCompositionOn &&
                              ProviderHooks.DesktopCompositionOn();
    if (Handle && IsWindow(Handle) && SetWindowThemeProc && providerFrame && !composedEdit && SwitchesThemeOff())
        SetWindowThemeProc(Handle, nullptr, nullptr);
}

// --- Letting go ------------------------------------------------------------------

bool TvxMainWnd::ReleaseWindow()
{
    TvxSubclassLink* link = Subclass;
    if (!link)
        return true;
    if (link->Stub) {
        // A plain window: its procedure is given back only while ours is the
        // current one; a window already gone calls the stub no more.
        if (IsWindow(link->Wnd)) {
            if (CurrentProc(link->Wnd, link->Unicode) != reinterpret_cast<LONG_PTR>(link->Stub))
                return false;
            SetProc(link->Wnd, link->Unicode, reinterpret_cast<LONG_PTR>(SavedWndProc));
        }
        FreeObjectInstance(link->Stub);
    } else {
        TControl* target = ProviderForm();
        if (!target)
            target = OwnerControl();
        if (target) {
            if (!SameMethod(target->WindowProc(), link->Method()))
                return false;
            target->SetWindowProc(SavedWindowProc);
        }
    }
    delete link;
    Subclass = nullptr;
    SavedWndProc = nullptr;
    SavedWindowProc.Clear();
    return true;
}

namespace {

// Steps shared by both unlink routines; the scroll variant also frees the
// bars and always counts the wrapper as let go (a wrapper that let go but
// still stands in a chain passes every message on). Both put the window's
// themes and the control's style back here, whether or not a control owns
// the window: a wrapper that let go is freed later as Destroyed, and its
// destructor, manager or not, no longer does it.
void Unlink(HWND wnd, bool freeIt, bool repaint, TvxMainWnd*& wrapper, bool scroll)
{
    TvxMainWnd* w = wrapper;
    if (!w)
        return;
    if (!w->Destroyed) {
        const bool released = w->ReleaseWindow();
        if (wnd && GetWrapper(wnd) == w)
            RemovePropA(wnd, WrapperPropName);
        w->RestoreOwnLook();
        w->RestoreVisualStyles();
        if (TControl* control = w->OwnerControl(); control && !w->SavedControlStyle.Empty())
            control->SetControlStyle(w->SavedControlStyle);
        if (scroll)
            w->DropScrollBars();
        if (wnd && IsWindowVisible(wnd))
            RepaintFrame(wnd, repaint);
        w->Destroyed = scroll || released;
    }
    if (freeIt) {
        wrapper = nullptr;
        w->Free();
    }
}

} // namespace

void UnlinkMainWnd(HWND wnd, bool freeIt, bool repaint, TvxMainWnd*& wrapper)
{
    Unlink(wnd, freeIt, repaint, wrapper, false);
}

void UnlinkScrollWnd(HWND wnd, bool freeIt, bool repaint, TvxMainWnd*& wrapper)
{
    Unlink(wnd, freeIt, repaint, wrapper, true);
}

void TvxMainWnd::BeforeDestruction()
{
    if (SkinData && !Destroyed) {
        if (TControl* control = OwnerControl(); control && !SavedControlStyle.Empty())
            control->SetControlStyle(SavedControlStyle);
        if (!(ProviderHooks.AdapterClearing && ProviderHooks.AdapterClearing())) {
            ReleaseWindow();
            if (Handle && GetWrapper(Handle) == this)
                RemovePropA(Handle, WrapperPropName);
            RestoreOwnLook();
            RestoreVisualStyles();
        }
        Destroyed = true;
    }
    inherited::BeforeDestruction();
}

TvxMainWnd::~TvxMainWnd()
{
    // Whatever happened before, nothing may call this object again: a link
    // that cannot take itself out of the chain stays there on its own.
    if (Subclass && !ReleaseWindow()) {
        Subclass->SavedProc = SavedWndProc;
        Subclass->SavedMethod = SavedWindowProc;
        Subclass->Target.Clear();
        Subclass = nullptr;
    }
    if (Handle && IsWindow(Handle) && GetWrapper(Handle) == this)
        RemovePropA(Handle, WrapperPropName);
    if (OwnsSkinData)
        delete SkinData;
    SkinData = nullptr;
    SkinManager = nullptr;
}

// --- Base message handling -------------------------------------------------------

void TvxMainWnd::HandleMessage(TMessage& m)
{
    if (Destroyed) {
        // Let go of its window but still in a chain: the window as if the
        // wrapper were not there.
        PassOn(m);
        return;
    }
    switch (m.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        LetGoOnDestroy(m, &UnlinkMainWnd);
        return;
    case WM_SIZE:
        if (SkinData)
            SkinData->BackgroundChanged = true;
        break;
    case WM_SETTEXT:
        PassOn(m);
        ReadWindowText();
        return;
    case WM_CONTEXTMENU:
        AttachContextMenu();
        break;
    case WM_UPDATEUISTATE:
        return;
    case WM_MOUSEMOVE:
        if (DefaultManager && !HasState(DefaultManager, csDesigning) && IsWindowEnabled(Handle) &&
            DefaultManager->HotWindow != Handle)
            DefaultManager->SetActiveControl(Handle);
        break;
    case WM_PRINT:
        m.Result = SendMessageA(Handle, WM_PAINT, m.WParam, m.LParam);
        return;
    default:
        break;
    }
    TsSkinManager* manager = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!manager || !manager->Active()) {
        PassOn(m);
        return;
    }
    if (m.Msg == SkinCommandMessage && HandleSkinCommand(m))
        return;
    PassOn(m);
}

void TvxMainWnd::AttachContextMenu()
{
    TControl* control = OwnerControl();
    if (control && control->PopupMenu() && SkinData && SkinData->GetSkinManager() && ProviderHooks.AttachPopupMenu)
        ProviderHooks.AttachPopupMenu(SkinData->GetSkinManager(), control);
}

void TvxMainWnd::ParentUpdated(unsigned redrawFlags)
{
    if (!SkinData->UpdatingNow)
        return;
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (!SkinData->UpdatingNow)
        RedrawWindow(Handle, nullptr, nullptr, redrawFlags);
}

void TvxMainWnd::LetGoOnDestroy(TMessage& m, void (*unlink)(HWND, bool, bool, TvxMainWnd*&))
{
    if (SkinData)
        SkinData->RemoveGlow();
    if (SavedWndProc || SavedWindowProc) {
        const HWND wnd = Handle;
        PassOn(m);
        if (m.Result == 0 && !Destroyed) {
            try {
                TvxMainWnd* self = this;
                unlink(wnd, false, false, self);
            } catch (...) {
                // The window is going anyway; its wrapper lets go quietly.
            }
        }
        return;
    }
    // Nothing before us to ask: the system's default, never the window
    // itself again (that would come straight back here).
    m.Result = IsWindowUnicode(Handle) ? DefWindowProcW(Handle, m.Msg, m.WParam, m.LParam)
                                       : DefWindowProcA(Handle, m.Msg, m.WParam, m.LParam);
}

bool TvxMainWnd::HandleSkinCommand(TMessage& m)
{
    TsSkinManager* manager = SkinData->GetSkinManager();
    const bool ownManager = m.LParam == reinterpret_cast<NativeInt>(manager);
    switch (SkinSubCommand(m.WParam)) {
    case SKC_APPLYSKIN:
        if (ownManager) {
            SkinData->UpdateIndexes();
            SkinData->BackgroundChanged = true;
            BroadcastSkinCommand(nullptr, Handle, m);
        }
        return false;
    case SKC_REMOVESKIN:
        if (ownManager)
            RestoreOwnLook();
        return false;
    case SKC_REFRESH:
        if (!ownManager)
            return false;
        SkinData->UpdateIndexes();
        SkinData->BackgroundChanged = true;
        SkinData->SetUpdating(false);
        if (IsWindowVisible(Handle)) {
            SendMessageA(Handle, WM_PAINT, 0, 0);
            BroadcastSkinCommand(nullptr, Handle, m);
        }
        return true;
    case SKC_PARENTUPDATED:
        if (!SkinData->UpdatingNow)
            return false;
        ParentUpdated(RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        return true;
    case SKC_ISUPDATING:
        m.Result = SkinData->PaintSuspended() ? 1 : 0;
        return true;
    case SKC_SETSECTION:
        if (m.LParam)
            SkinData->SetSkinSection(reinterpret_cast<TvxSectionInfo*>(m.LParam)->SectionName);
        return false;
    case SKC_ISTRANSPARENT:
        if (!OwnerControl())
            return false;
        CommonSkinCommand(m, SkinData);
        return true;
    case SKC_REBUILDBG:
        RebuildWrapperCache(SkinData, Handle, false);
        return false;
    case SKC_GETBG:
        if (m.LParam)
            SkinData->AnswerBackdropQuery(*reinterpret_cast<TsBackdropQuery*>(m.LParam), 0, Handle);
        return true;
    case SKC_PRINTDC:
        if (m.LParam)
            SkinData->PaintState |= psPrinting;
        else
            SkinData->PaintState &= static_cast<Word>(~psPrinting);
        SkinData->PrintTarget = reinterpret_cast<HDC>(m.LParam);
        return false;
    default:
        return AnswerSkinQuery(m);
    }
}

bool TvxMainWnd::PassOnThroughCommon(TMessage& m)
{
    if (!Destroyed && SkinData && m.Msg != SkinCommandMessage && CommonSkinWndProc(m, SkinData))
        return false;
    TvxMainWnd::HandleMessage(m);
    return true;
}

bool TvxMainWnd::AnswerSkinQuery(TMessage& m)
{
    switch (SkinSubCommand(m.WParam)) {
    case SKC_ISHANDLED:
        m.Result = 1;
        return true;
    case SKC_GETBGCOLOR:
        PassOn(m);
        if (m.Result == 0)
            m.Result = static_cast<NativeInt>(SkinData->GetBgColor(0, Handle));
        return true;
    case SKC_GETSKINDATA:
        m.Result = reinterpret_cast<NativeInt>(SkinData);
        return true;
    case SKC_GETAPPLICATION:
        m.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

// --- Link routines ---------------------------------------------------------------

namespace {

using TWrapperFactory = TvxMainWnd* (*)(HWND, TsCommonData*, TsSkinManager*, const String&, bool);

// The wrapper places whose wrapper is being made just now.
std::vector<TvxMainWnd**> fillingPlaces;

bool Filling(TvxMainWnd*& wrapper)
{
    return std::find(fillingPlaces.begin(), fillingPlaces.end(), &wrapper) != fillingPlaces.end();
}

void LinkWrapper(TsCommonData* data, TvxMainWnd*& wrapper, TWrapperFactory make, bool scroll)
{
    // Making a wrapper sends its window messages whose handlers may link the
    // same place again: a second wrapper made then would be overwritten here
    // and stay in the chain with no one to free it, calling its owner's data
    // after the owner is gone. The place being filled is left alone.
    if (!data || Filling(wrapper))
        return;
    auto* control = dynamic_cast<TWinControl*>(data->HostControl);
    if (scroll && control &&
        (HasState(control, csLoading) || HasState(control, csDestroying) || HasState(control, csDesigning)))
        return;
    const bool loaded = control && !HasState(control, csLoading);
    if (data->IsSkinned(false)) {
        if (scroll && loaded && UninitializeFlatSBProc)
            UninitializeFlatSBProc(control->Handle());
        if (wrapper && wrapper->Destroyed) {
            TvxMainWnd* old = wrapper;
            wrapper = nullptr;
            old->Free();
        }
        if (!wrapper && control) {
            fillingPlaces.push_back(&wrapper);
            TScopeExit done([&] { fillingPlaces.erase(std::find(fillingPlaces.begin(), fillingPlaces.end(), &wrapper)); });
            wrapper = make(control->Handle(), data, data->GetSkinManager(), data->SkinSection(), true);
        }
        return;
    }
    if (wrapper) {
        TvxMainWnd* old = wrapper;
        wrapper = nullptr;
        old->Free();
    }
    if (scroll && loaded && InitializeFlatSBProc)
        InitializeFlatSBProc(control->Handle());
}

} // namespace

void LinkScrollWnd(TsCommonData* skinData, TvxMainWnd*& wrapper)
{
    LinkWrapper(skinData, wrapper, &MakeScrollWrapper, true);
}

void LinkEditWnd(TsCommonData* skinData, TvxMainWnd*& wrapper)
{
    LinkWrapper(skinData, wrapper, &MakeEditWrapper, false);
}

void LinkTreeViewWnd(TsCommonData* skinData, TvxMainWnd*& wrapper)
{
    LinkWrapper(skinData, wrapper, &MakeTreeViewWrapper, false);
}

void LinkListViewWnd(TsCommonData* skinData, TvxMainWnd*& wrapper)
{
    LinkWrapper(skinData, wrapper, &MakeListViewWrapper, false);
}

// --- Utilities -------------------------------------------------------------------

void RepaintFrame(HWND wnd, bool full)
{
    if (full)
        SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
}

void ReadChildWindowBounds(HWND wnd, TvxMainWnd* w)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    w->BoundsRect = TRect(r.left, r.top, r.right, r.bottom);
    w->ParentHandle = GetParent(wnd);
    RECT pr{};
    if (w->ParentHandle)
        GetWindowRect(w->ParentHandle, &pr);
    w->ParentRect = TRect(pr.left, pr.top, pr.right, pr.bottom);
    w->Width = r.right - r.left;
    w->Height = r.bottom - r.top;
    POINT p{r.left, r.top};
    if (w->ParentHandle)
        ScreenToClient(w->ParentHandle, &p);
    w->PosInParent = TPoint(p.x, p.y);
}

// The wrappers pass their window, not their owner control: the manager's
// own broadcast reaches the class library's controls, windowless ones too,
// through their forms, and a wrapped window's foreign children are only
// reached as windows.
void BroadcastSkinCommand(TControl* control, HWND wnd, TMessage& message)
{
    if (auto* win = dynamic_cast<TWinControl*>(control))
        BroadcastToControls(win, message);
    else if (wnd)
        BroadcastToChildWindows(wnd, message);
}

void NotifyTopLevelChanged(HWND wnd)
{
    HWND top = wnd;
    while (HWND parent = GetParent(top))
        top = parent;
    if (top)
        SendMessageA(top, SkinCommandMessage, SkinCommandWParam(SKC_CONTROLCHANGED), 0);
}

HFONT CreateNonClientFont(int kind)
{
    // The record's size for this build and system, never a fixed number.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    const LOGFONTW* font = nullptr;
    switch (kind) {
    case 1: font = &metrics.lfCaptionFont; break;
    case 2: font = &metrics.lfSmCaptionFont; break;
    case 3: font = &metrics.lfMenuFont; break;
    case 4: font = &metrics.lfStatusFont; break;
    case 5: font = &metrics.lfMessageFont; break;
    default: return nullptr;
    }
    return CreateFontIndirectW(font);
}

void AssignNonClientFont(TCanvas* canvas, int kind)
{
    HFONT handle = CreateNonClientFont(kind);
    if (!handle)
        return;
    TFont font;
    font.SetHandle(handle);
    canvas->Font()->Assign(&font);
}

bool HasHotLook(TsCommonData* data)
{
    TsSkinManager* m = data ? data->GetSkinManager() : nullptr;
    if (!m || !m->IsValidSkinIndex(data->SectionIndex) || !m->IsValidImgIndex(data->BorderMaskIndex))
        return false;
    return m->Masks[data->BorderMaskIndex].ImageCount > 1 || m->Sections[data->SectionIndex].States > 1;
}

void SetColorPropertyByName(TObject* control, const String& name, TColor value)
{
    if (control && HasPublishedProperty(control, name))
        SetOrdPropertyByName(control, name, value);
}

TColor GetColorPropertyByName(TObject* control, const String& name)
{
    if (!control || !HasPublishedProperty(control, name))
        return 0;
    return ColorToRGB(static_cast<TColor>(GetOrdPropertyByName(control, name)));
}

// --- Start-up ----------------------------------------------------------------------

namespace {

HMODULE user32Lib = nullptr;
HMODULE comctl32Lib = nullptr;

void LoadEntryPoints()
{
    user32Lib = LoadLibraryA("user32.dll");
    if (user32Lib)
        GetScrollBarInfoProc = reinterpret_cast<TGetScrollBarInfoProc>(
            reinterpret_cast<void*>(GetProcAddress(user32Lib, "GetScrollBarInfo")));
    comctl32Lib = LoadLibraryA("comctl32.dll");
    if (comctl32Lib) {
        UninitializeFlatSBProc = reinterpret_cast<TUnflatSBProc>(
            reinterpret_cast<void*>(GetProcAddress(comctl32Lib, "UninitializeFlatSB")));
        InitializeFlatSBProc = reinterpret_cast<TFlatSBProc>(
            reinterpret_cast<void*>(GetProcAddress(comctl32Lib, "InitializeFlatSB")));
    }
}

void FreeEntryPoints()
{
    GetScrollBarInfoProc = nullptr;
    InitializeFlatSBProc = nullptr;
    UninitializeFlatSBProc = nullptr;
    if (comctl32Lib)
        FreeLibrary(comctl32Lib);
    if (user32Lib)
        FreeLibrary(user32Lib);
    comctl32Lib = user32Lib = nullptr;
}

const TUnitRegistration registration("vxSBUtils", urSkin, &LoadEntryPoints, &FreeEntryPoints, {"sVclUtils"});

} // namespace
