#include "sSkinProvider.h"

#include "classlib/core/Scoped.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <shellapi.h>
#include "classlib/controls/MDIForms.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/vxThdTimer.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "sFormTimers.h"
#include "sAddedTitle.h"
#include "sMDIForm.h"
#include "vxCtrlAdapter.h"
#include "sSkinMenus.h"
#include "sWindowAnimations.h"
#include "sSysMenu.h"
#include "sTitleButtons.h"
#include "vxTitleBar.h"
#include "vxBorderForm.h"
#include "vxGlow.h"
#include "vxDials.h"

bool ButtonPressed = false;
bool PreviewMode = false;
HWND PreviewFormHandle = nullptr;
bool PreviewDataBusy = false;

namespace {

// Set while CreateForHookedForm builds a provider: its skinning waits.
bool creatingForHook = false;

bool CommandLineAsksPreview()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    const bool preview = args && count > 1 && std::wstring(args[1]) == L"/vxpreview";
    if (args)
        LocalFree(args);
    return preview;
}

constexpr Word kControlKindForm = 0xE0;

} // namespace

// The mark is linked while its handler runs and taken out again by its
// destructor (or dropped with its object): the stored address of the local
// mark never outlives it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
TAliveMark::TAliveMark(TAliveMark*& head) : head_(head), next_(head) { head = this; }
#pragma GCC diagnostic pop

TsSkinProvider::TsSkinProvider(TComponent* owner) : TComponent(owner) { Construct(owner); }

void TsSkinProvider::Construct(TComponent* owner)
{
    auto* form = dynamic_cast<TCustomForm*>(owner);
    if (!form)
        throw EAbort("TsSkinProvider component may be used with forms only!");
    if (!ComponentState().Contains(csDesigning))
        PreviewMode = CommandLineAsksPreview();
    form_ = form;
    // A designed form holds one provider: the designer's second is refused.
    if (form->ComponentState().Contains(csDesigning))
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* other = dynamic_cast<TsSkinProvider*>(form->Components(i)); other && other != this) {
                form_ = nullptr;
                throw EAbort("Only one instance of the TsSkinProvider component is allowed!");
            }
    // A form skinned already keeps its provider; one the hook made gives way.
    // (A designed form has no hook: nothing to ask.)
    const NativeInt answer = form->ComponentState().Contains(csDesigning)
                                 ? 0
                                 : form->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    if (auto* other = dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer)); other && other != this) {
        if (other->hookCreated_)
            other->Free();
        else
            passive_ = true;
    }
    hookCreated_ = creatingForHook;
    sysSubMenu_ = new TvxSysSubMenu;
    titleIcon_ = new TsTitleIcon(this);
    titleButtons_ = New<TsTitleButtons>(this);
    // The last title bar placed on the form before the provider.
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* bar = dynamic_cast<TsTitleBar*>(form->Components(i)))
            titleBar_ = bar;
    skinData_ = new TsCommonData(this, false);
    // The form as host control: the form's scroll-bar wrapper, which shares
    // this link, finds the form it subclasses and makes opaque through it,
    // and the painters take the form's colour from it. The link itself
    // answers as a provider's (never hot, redrawn whole when scrolled,
    // telling no parent control), not as a control's.
    skinData_->HostControl = form;
    skinData_->ControlKind = kControlKindForm;
    skinData_->SetSkinSection("FORM");
    addedTitle_ = new TvxAddedTitle(this);
    compositionAtCreate_ = DesktopCompositionOn();
    if (!form->ControlState().Empty())
        skinData_->SetUpdating(true);
    // A designed provider leaves the form's procedure to the designer.
    if (passive_ || ComponentState().Contains(csDesigning))
        return;
    // The class library's forms paint straight into their window: there is
    // no double buffering of the form to switch off.
    buttonStrip_ = CreateBitmap32(0, 0);
    menuBarBmp_ = CreateBitmap32(0, 0);
    needButtonInit_ = true;
    savedWndProc_ = form->WindowProc();
    form->SetWindowProc(TWndMethod(this, &TsSkinProvider::HookedWndProc));
    hooked_ = true;
    RegisterSkinnedForm(form);
    activeLook_ = true;
    ButtonMin.HitCode = HTMINBUTTON;
    ButtonMax.HitCode = HTMAXBUTTON;
    ButtonClose.HitCode = HTCLOSE;
    ButtonHelp.HitCode = HTHELP;
}

TsSkinProvider* TsSkinProvider::CreateForHookedForm(TCustomForm* form)
{
    creatingForHook = true;
    TScopeExit created([] { creatingForHook = false; });
    return New<TsSkinProvider>(form);
}

TsSkinProvider::~TsSkinProvider()
{
    TAliveMark::Destroyed(aliveMark_);
    HideCaptionCover();
    // Before the form's procedure is given back: the wrapper stands in front
    // of ours and hands the provider's back as it lets go.
    FreeScrollWrapper();
    StopButtonAnims();
    delete mdiForm_;
    mdiForm_ = nullptr;
    FreeAndNil(adapter_);
    ReleaseGlows();
    delete borderForm_;
    borderForm_ = nullptr;
    FreeOutputCover();
    // The window over the MDI buttons during a menu loop paints from this
    // provider's frame: it goes with it.
    if (MDIIconsForm && MDIIconsForm->OnPaint == TNotifyEvent(this, &TsSkinProvider::PaintMDIIcons))
        FreeAndNil(MDIIconsForm);
    if (MDISkinProvider == this)
        MDISkinProvider = nullptr;
    // The main form's skinned child buttons ask the active child's provider.
    if (ActiveMDIChildProvider == this)
        ActiveMDIChildProvider = nullptr;
    // A provider freed with its form goes after the form's control parts:
    // the form is only forgotten then, never touched.
    const bool formGoing = !form_ || form_->ComponentState().Contains(csDestroying);
    if (formGoing) {
        // The form goes: only the timer's own windows are destroyed.
        FreeAndNil(windowAnimTimer_);
        StopTimer();
        if (animCover_)
            DestroyWindow(animCover_);
        animCover_ = nullptr;
        delete animImage_;
        animImage_ = nullptr;
        delete animWork_;
        animWork_ = nullptr;
    } else {
        StopAnimation();
        StopWindowAnims();
    }
    if (hooked_ && form_) {
        UnregisterSkinnedForm(form_);
        // Given back only while ours is the form's procedure: a handler put
        // in front of ours later still calls us through its saved copy.
        if (!formGoing && form_->WindowProc() == TWndMethod(this, &TsSkinProvider::HookedWndProc))
            form_->SetWindowProc(savedWndProc_);
        if (!formGoing && skinInitialized_ && form_->HandleAllocated() && IsWindow(form_->Handle())) {
            // The form goes on without a skin: its own frame comes back.
            SetCaptionStyle(false);
            SetWindowRgn(form_->Handle(), nullptr, TRUE);
            RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
    }
    // A child that lives on without its skin: its merged menu and its
    // buttons lie in the main form's menu line while it is maximized, and
    // the line is laid out and painted again without the skinned ones. (A
    // child that goes with its form tells the main form as its window goes.)
    if (TsSkinProvider* main = MDISkinProvider;
        main && main != this && !formGoing && form_->FormStyle() == fsMDIChild &&
        !main->ComponentState().Contains(csDestroying) && !main->FormDestroying() &&
        main->form_->HandleAllocated() && main->HasMenuBar()) {
        main->skinData_->BackgroundChanged = true;
        main->MenuLineStale = true;
        SendMessageA(main->form_->Handle(), WM_NCPAINT, 1, 0);
    }
    delete addedTitle_;
    delete skinData_;
    delete buttonStrip_;
    delete menuBarBmp_;
    delete sysSubMenu_;
    delete titleIcon_;
    if (titleButtons_)
        titleButtons_->Free();
}

void TsSkinProvider::AfterConstruction()
{
    TComponent::AfterConstruction();
    if (!passive_ && !hookCreated_ && Manager() && Manager()->Active() && !ComponentState().Contains(csDesigning))
        InitSkinning();
}

void TsSkinProvider::BeforeDestruction() { TComponent::BeforeDestruction(); }

void TsSkinProvider::Loaded()
{
    TComponent::Loaded();
    if (!passive_ && !hookCreated_ && Manager() && !ComponentState().Contains(csDesigning) &&
        skinData_->IsSkinned())
        ApplyAfterLoad();
}

void TsSkinProvider::ApplyAfterLoad()
{
    if (form_->HandleAllocated())
        SetDwmTransitions(form_->Handle(), drawNonClientArea_);
    InitSkinning();
    // A form the hook found after it showed (the main form, on its first
    // activation) has its controls already: nothing else would adapt them.
    if (!adapter_)
        AdaptChildControls();
    if (form_->BorderStyle() == bsSizeToolWin) {
        allowBlendOnMoving_ = false;
        SetUseGlobalColor(true);
    }
}

TsSkinManager* TsSkinProvider::Manager() const { return skinData_ ? skinData_->GetSkinManager() : nullptr; }
TsSkinManager* TsSkinProvider::ProviderManager() const { return Manager(); }

void TsSkinProvider::UpdateScrollWrapper()
{
    if (!form_ || !form_->AutoScroll() || !form_->HandleAllocated() || FormDestroying() ||
        ComponentState().Contains(csDestroying) || (stateBits_ & 0x20000))
        return;
    stateBits_ |= 0x20000; // creating the wrapper repaints the frame, which may come back here
    const HWND wnd = form_->Handle();
    if (skinData_->IsSkinned()) {
        if (UninitializeFlatSBProc)
            UninitializeFlatSBProc(wnd);
        if (scrollWrapper_ && scrollWrapper_->Destroyed)
            FreeScrollWrapper();
        if (!scrollWrapper_)
            scrollWrapper_ = MakeScrollWrapper(wnd, skinData_, Manager(), String(), true);
    } else if (scrollWrapper_) {
        FreeScrollWrapper();
        if (InitializeFlatSBProc)
            InitializeFlatSBProc(wnd);
    }
    stateBits_ &= ~0x20000u;
}

void TsSkinProvider::FreeScrollWrapper()
{
    if (!scrollWrapper_)
        return;
    // A window still there gets its frame measured again without our bars.
    const bool alive = form_ && form_->HandleAllocated() && IsWindow(form_->Handle()) && !FormDestroying();
    UnlinkScrollWnd(alive ? form_->Handle() : nullptr, true, alive, scrollWrapper_);
}

bool TsSkinProvider::FormDestroying() const
{
    return !form_ || form_->ComponentState().Contains(csDestroying) ||
           form_->ControlState().Contains(csDestroyingHandle);
}

bool TsSkinProvider::Skinned() const
{
    return !passive_ && skinData_ && !FormDestroying() && skinData_->IsSkinned(true);
}

void TsSkinProvider::InitSkinning()
{
    TsSkinManager* m = Manager();
    if (hookCreated_ || passive_ || !m || m->Sections.empty() || !form_->HandleAllocated())
        return;
    // A main menu the program draws itself needs no setting up by us.
    menuWasOwnerDraw_ = form_->Menu() && form_->Menu()->OwnerDraw();
    if (menuWasOwnerDraw_)
        menusReady_ = true;
    skinData_->UpdateIndexes();
    if (!skinData_->IsSkinned())
        return;
    skinData_->UpdateBackgroundKind();
    // The caption buttons show what the system menu offers: it comes first.
    if (!systemMenu_)
        systemMenu_ = New<TsSystemMenu>(this);
    systemMenu_->SetForm(form_);
    systemMenu_->SetWindowHandle(nullptr);
    systemMenu_->RefreshItems(false);
    SetCaptionStyle(true);
    titleSectionIndex_ = -1;
    TitleSkinIndex();
    captionSectionIndex_ = m->GetSkinIndex("CAPTION");
    UpdateButtonImages();
    PrepareTitleBarItems();
    RegionStale = true;
    MenuLineStale = true;
    menuLines_ = -1;
    skinData_->BackgroundChanged = true;
    skinInitialized_ = true;
    // The first skinning of an MDI main form attaches the MDI support; a
    // later skin change does so in its own handler.
    if (needButtonInit_ && m->Active()) {
        needButtonInit_ = false;
        SetMDISupport(true);
    }
    if (!form_->ComponentState().Contains(csLoading) && !form_->ComponentState().Contains(csReading) &&
        !form_->ControlState().Contains(csCreating) && !ComponentState().Contains(csLoading))
        ApplyGlobalColor();
    SetDwmTransitions(form_->Handle(), drawNonClientArea_);
    // The skinned menus follow the skin's own sizes (their border width
    // was reset by the manager as it began applying the skin).
    if (TsSkinableMenus* menus = TsSkinableMenus::Of(m)) {
        ClearPopupInfoCache();
        menus->SyncActive();
    }
    // Not only while the form shows: the border window is made with the
    // skin even for a hidden form, since its show fade renders the frame
    // before the first frame paint (which makes the window only while
    // there is no frame yet) and pictures the border window's image.
    if (!m->ComponentState().Contains(csLoading))
        SetupFormMenus(true);
    UpdateExtBorders();
    UpdateTallTitle();
    // A child's buttons may come into its main form's menu line.
    if (form_->FormStyle() == fsMDIChild && MDISkinProvider && MDISkinProvider != this &&
        !MDISkinProvider->ComponentState().Contains(csDestroying)) {
        MDISkinProvider->skinData_->BackgroundChanged = true;
        MDISkinProvider->MenuLineStale = true;
    }
}

bool TsSkinProvider::ExtBordersAllowed() const
{
    TsSkinManager* m = Manager();
    return m && m->GetExtendedBorders() && allowExtBorders_;
}

bool TsSkinProvider::ExtBordersWanted() const
{
    return ExtBordersAllowed() && skinInitialized_ && !passive_ && form_->HandleAllocated() && !form_->Parent() &&
           form_->FormStyle() != fsMDIChild && HasBorder() && drawNonClientArea_ && !FormDestroying();
}

void TsSkinProvider::UpdateExtBorders(bool allow)
{
    if (allow && ExtBordersWanted()) {
        if (!borderForm_) {
            borderForm_ = new TvxBorderForm(this);
            // The frame grows to the extended border's and the form's own
            // window keeps only its menu line and client.
            UpdateTallTitle();
            skinData_->BackgroundChanged = true;
            RegionStale = true;
            if (form_->Showing() && IsWindowVisible(form_->Handle()))
                PaintFrameNow();
            borderForm_->RepaintBorderWindow(true, 255);
        }
    } else {
        DropExtBorders();
    }
}

void TsSkinProvider::DropExtBorders()
{
    if (!borderForm_)
        return;
    delete borderForm_;
    borderForm_ = nullptr;
    tallTitle_ = false;
    // Back to the form's own frame, at the window's size.
    skinData_->BackgroundChanged = true;
    RegionStale = true;
    if (form_->HandleAllocated() && !FormDestroying() && IsWindowVisible(form_->Handle()))
        RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TsSkinProvider::RepaintBorderWindow()
{
    UpdateExtBorders();
    if (borderForm_)
        borderForm_->RepaintBorderWindow(false, 255);
}

void TsSkinProvider::SetSysSubMenu(TvxSysSubMenu* value)
{
    sysSubMenu_->Caption = value->Caption;
    sysSubMenu_->Position = value->Position;
    sysSubMenu_->PopupMenu = value->PopupMenu;
}

void TsSkinProvider::SetTitleIcon(TsTitleIcon* value)
{
    titleIcon_->SetGlyph(value->Glyph());
    titleIcon_->SetWidth(value->Width());
    titleIcon_->SetHeight(value->Height());
    titleIcon_->SetVisible(value->Visible());
}

void TsSkinProvider::SetTitleButtons(TsTitleButtons* value) { titleButtons_->Assign(value); }

TsTitleButton* TsSkinProvider::UserButtonByHit(int hit) const
{
    const int index = hit - 1000;
    return titleButtons_ && index >= 0 && index < titleButtons_->Count() ? titleButtons_->GetItem(index) : nullptr;
}

void TsSkinProvider::SetCaptionStyle(bool skinned)
{
    if (!form_->HandleAllocated())
        return;
    const HWND wnd = form_->Handle();
    const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    LONG_PTR wanted = style;
    const bool systemMenu = form_->BorderIcons().Contains(biSystemMenu);
    if (skinned && drawNonClientArea_)
        wanted &= ~static_cast<LONG_PTR>(WS_SYSMENU); // the system then draws no caption buttons
    else if (systemMenu)
        wanted |= WS_SYSMENU;
    if (wanted != style)
        SetWindowLongPtrA(wnd, GWL_STYLE, wanted);
    if (!skinned && systemMenu) {
        const LRESULT icon = SendMessageA(wnd, WM_GETICON, ICON_SMALL, 0);
        SendMessageA(wnd, WM_SETICON, ICON_SMALL, icon);
    }
}

void TsSkinProvider::ApplyGlobalColor()
{
    if (!useGlobalColor_ || skinData_->CustomColor())
        return;
    TsSkinManager* m = Manager();
    const bool skinned = m && skinData_->IsSkinned();
    form_->SetColor(skinned ? m->GetGlobalColor() : clBtnFace);
}

NativeInt TsSkinProvider::PerformSelf(Cardinal msg, NativeUInt wParam, NativeInt lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    HookedWndProc(m);
    return m.Result;
}

void TsSkinProvider::PassOn(TMessage& message) { savedWndProc_(message); }

void TsSkinProvider::ReleaseGlows()
{
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        if (b->GlowID >= 0)
            RemoveGlowEffect(b->GlowID);
}

void TsSkinProvider::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (!skinData_)
        return;
    if (operation == opRemove && titleBar_ && component == static_cast<TComponent*>(titleBar_))
        titleBar_ = nullptr;
    // A title bar put on the form later serves a provider that has none.
    if (operation == opInsert && !titleBar_)
        if (auto* bar = dynamic_cast<TsTitleBar*>(component))
            SetTitleBar(bar);
    if (operation == opRemove && outputCover_ && component == static_cast<TComponent*>(outputCover_))
        outputCover_ = nullptr;
    // A windowed control the form comes to own is offered to the adapter.
    // (Mostly it was taken already: the window's making, or its being put
    // on the form, reached the adapter first; this catches one made before
    // it was the form's.)
    if (operation == opInsert && adapter_)
        if (auto* win = dynamic_cast<TWinControl*>(component); win && adapter_->CanAdapt(win))
            adapter_->AddControl(win);
    if (auto* manager = dynamic_cast<TsSkinManager*>(component)) {
        if (operation == opInsert && !skinData_->SkinManager())
            skinData_->SetSkinManager(manager);
        else if (operation == opRemove && skinData_->SkinManager() == manager)
            skinData_->SetSkinManager(nullptr);
    }
}

// ---- Property setters -----------------------------------------------------

void TsSkinProvider::SetCaptionAlignment(TAlignment value)
{
    if (value == captionAlignment_)
        return;
    captionAlignment_ = value;
    skinData_->BackgroundChanged = true;
    if (form_->Visible() && Skinned())
        RedrawProviderFrame();
}

void TsSkinProvider::SetShowAppIcon(bool value)
{
    if (value == showAppIcon_)
        return;
    showAppIcon_ = value;
    skinData_->BackgroundChanged = true;
    if (form_->Visible() && form_->HandleAllocated())
        SendMessageA(form_->Handle(), WM_NCPAINT, 1, 0);
}

void TsSkinProvider::SetTitleSkin(const String& value)
{
    if (value == titleSkin_)
        return;
    titleSkin_ = value;
    titleSectionIndex_ = -1;
    skinData_->BackgroundChanged = true;
    if (!form_->Visible() || !form_->HandleAllocated())
        return;
    if (borderForm_)
        borderForm_->RepaintBorderWindow(true, 255);
    else
        SendMessageA(form_->Handle(), WM_NCPAINT, 1, 0);
}

void TsSkinProvider::SetAllowExtBorders(bool value)
{
    if (value == allowExtBorders_)
        return;
    allowExtBorders_ = value;
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning) || passive_)
        return;
    UpdateExtBorders(true);
    skinData_->BackgroundChanged = true;
    if (form_->HandleAllocated())
        RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TsSkinProvider::SetUseGlobalColor(bool value)
{
    if (value == useGlobalColor_)
        return;
    useGlobalColor_ = value;
    TsSkinManager* m = Manager();
    if (m && skinData_->IsSkinned() && value && !skinData_->CustomColor())
        form_->SetColor(m->GetGlobalColor());
    else
        form_->SetColor(clBtnFace);
}

void TsSkinProvider::SetDrawNonClientArea(bool value)
{
    if (value == drawNonClientArea_)
        return;
    drawNonClientArea_ = value;
    if (ComponentState().Contains(csDesigning) || passive_ || !form_->HandleAllocated())
        return;
    const HWND wnd = form_->Handle();
    if (value) {
        SetCaptionStyle(true);
        if (Skinned() && form_->Showing()) {
            skinData_->BackgroundChanged = true;
            RegionStale = true;
            SetupFormMenus(true);
            UpdateExtBorders();
            RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            UpdateScrollWrapper();
        }
    } else {
        // The system draws the frame and the menu bar again.
        DropExtBorders();
        SetupFormMenus(false);
        FreeScrollWrapper();
        if (SetWindowThemeProc)
            SetWindowThemeProc(wnd, nullptr, nullptr);
        SetCaptionStyle(false);
        if (form_->Showing())
            SetWindowRgn(wnd, nullptr, TRUE);
        RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    SetDwmTransitions(wnd, value);
}

// ---- The message dispatch ---------------------------------------------------

void TsSkinProvider::RemoveSkin(TMessage& message)
{
    TsSkinManager* m = Manager();
    if (reinterpret_cast<TsSkinManager*>(message.LParam) != m) {
        BroadcastToControls(form_, message);
        return;
    }
    FreeScrollWrapper();
    StopAnimation();
    StopWindowAnims();
    StopButtonAnims();
    SetMDISupport(false);
    ReleaseGlows();
    if (form_->HandleAllocated())
        SetDwmTransitions(form_->Handle(), false);
    CommonSkinCommand(message, skinData_);
    menuLines_ = -1;
    skinData_->SectionIndex = -1;
    titleSectionIndex_ = captionSectionIndex_ = -1;
    BroadcastToControls(form_, message);
    AdapterSkinCommand(message);
    // The popups' border images were cut from this skin.
    ClearPopupInfoCache();
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp, &ButtonMDIMin, &ButtonMDIMax,
                              &ButtonMDIClose}) {
        b->State = 0;
        b->ImageIndex = -1;
    }
    trackedHit_ = 0;
    skinInitialized_ = false;
    DropExtBorders();
    if (!FormDestroying() && m) {
        SetupFormMenus(false);
        menusReady_ = false;
    }
    if (!FormDestroying() && form_->HandleAllocated() && m) {
        SetCaptionStyle(false);
        const HWND wnd = form_->Handle();
        if (HasBorder() && !inMenuLoop_)
            SetWindowRgn(wnd, nullptr, TRUE);
        // The form's own window and its children, never the whole desktop.
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    }
    if (!FormDestroying() && form_->HandleAllocated() && m)
        RefreshMenuBar();
    RestoreLabelColors(form_);
    if (useGlobalColor_ && !skinData_->CustomColor())
        form_->SetColor(clBtnFace);
    delete skinData_->CacheBitmap;
    skinData_->CacheBitmap = nullptr;
}

void TsSkinProvider::ApplySkinCommand(TMessage& message, bool)
{
    TsSkinManager* m = Manager();
    if (FormDestroying() || reinterpret_cast<TsSkinManager*>(message.LParam) != m || !m)
        return;
    ReleaseGlows();
    StopButtonAnims();
    if (hookCreated_)
        return; // initialised on the form's first frame message
    skinData_->UpdateIndexes();
    if (!skinData_->IsSkinned()) {
        BroadcastToControls(form_, message);
        return;
    }
    if (!form_->HandleAllocated()) {
        BroadcastToControls(form_, message);
        return;
    }
    InitSkinning();
    SetMDISupport(true);
    // An MDI main form whose child has the focus looks active with it. (The
    // class library counts the main form, not the child, as the screen's
    // active form then: the children hear no activation of their own.)
    if (form_->FormStyle() == fsMDIForm && Screen)
        if (TCustomForm* child = ActiveMDIChild(form_);
            child && (Screen->ActiveForm() == child || Screen->ActiveForm() == form_))
            activeLook_ = true;
    BroadcastToControls(form_, message);
    if (form_->Visible())
        RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TsSkinProvider::HookedWndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(message.WParam)) {
        case SKC_ISHANDLED:
            message.Result = 1;
            return;
        case SKC_GETPROVIDER:
            message.Result = reinterpret_cast<NativeInt>(static_cast<TObject*>(this));
            return;
        case SKC_PLAINSTATE:
            message.Result = skinData_->PaintState;
            return;
        case SKC_GETAPPLICATION:
            message.Result = reinterpret_cast<NativeInt>(static_cast<TObject*>(Application));
            return;
        case SKC_GETCLIENTOFFSET:
            message.Result = static_cast<NativeInt>(static_cast<Word>(ClientOffsetX())) |
                             (static_cast<NativeInt>(static_cast<Word>(ClientOffsetY())) << 16);
            return;
        case SKC_GETBG:
            OnGetBackdrop(message);
            return;
        case SKC_REMOVESKIN:
            RemoveSkin(message);
            return;
        case SKC_APPLYSKIN:
            ApplySkinCommand(message, Skinned());
            AdapterSkinCommand(message);
            return;
        case SKC_REFRESH:
        case SKC_CONTROLCHANGED:
            AdapterSkinCommand(message);
            break;
        case SKC_ENDUPDATE:
            // A main menu changed while the frame was held lays its menu line
            // out again now.
            if (skinData_->PaintState & psMenuPending) {
                skinData_->PaintState &= static_cast<Word>(~psMenuPending);
                form_->Perform(CM_MENUCHANGED, 0, 0);
            }
            break;
        default:
            break;
        }
    }
    if (hookCreated_ && (message.Msg == WM_NCHITTEST || message.Msg == WM_NCPAINT ||
                         (message.Msg == CM_VISIBLECHANGED && message.WParam == 1))) {
        hookCreated_ = false;
        ApplyAfterLoad();
    }
    if (!Skinned()) {
        UnskinnedMessage(message);
        return;
    }
    // The form's own handler may free the form and this provider with it
    // (CM_RELEASE of a form closed with caFree): nothing of ours is read after.
    TAliveMark alive(aliveMark_);
    if (!HandleSkinned(message))
        PassOn(message);
    if (alive.Gone())
        return;
    if (message.Msg != SkinCommandMessage)
        AdapterWindowMessage(message);
}

void TsSkinProvider::UnskinnedMessage(TMessage& m)
{
    // A form the manager leaves unskinned (its section is not in the skin)
    // still fades as it hides, when the manager's effects ask for it: its
    // own picture, taken while it still shows, fades on a cover.
    if (m.Msg == WM_WINDOWPOSCHANGING && m.LParam && !passive_ && !noAnim_ && drawNonClientArea_ &&
        !FormDestroying() && form_->FormStyle() != fsMDIChild && !AnimationRunning())
        if (const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam); pos->flags & SWP_HIDEWINDOW)
            if (TsSkinManager* mgr = Manager(); mgr && mgr->Active() && HideAnimationWanted()) {
                noAnim_ = true;
                AnimateFormHide(mgr->AnimEffects()->FormHide()->Time(), mgr->AnimEffects()->FormHide()->Mode());
                noAnim_ = false;
            }
    TAliveMark alive(aliveMark_);
    PassOn(m);
    if (alive.Gone())
        return;
    // A wheel nobody used reaches a skinned scroll box under the mouse even
    // without a skin.
    if (m.Msg == CM_MOUSEWHEEL)
        ForwardWheelToScrollBox(m);
    else if (m.Msg == WM_NCDESTROY)
        AfterMDIChildDestroyed();
}

// The manager's skin data changed (its options, colours or extended
// borders): everything measured from the skin is measured again.
void TsSkinProvider::RefreshSkin()
{
    TsSkinManager* mgr = Manager();
    TAliveMark alive(aliveMark_);
    if (drawNonClientArea_ && drawClientArea_)
        UpdateScrollWrapper();
    if (form_->Parent() && form_->FormStyle() != fsMDIChild)
        skinData_->PaintState &= static_cast<Word>(~psPlain);
    menuLines_ = -1;
    if (!mgr->ComponentState().Contains(csLoading)) {
        RefreshMenuBar();
        SetupFormMenus(Skinned());
    }
    if (HasBorder())
        RegionStale = true;
    PrepareTitleBarItems();
    if (!form_->Visible() || alive.Gone())
        return;
    skinData_->BackgroundChanged = true;
    // Extended borders switched on or off take their border window now.
    UpdateExtBorders(mgr->GetExtendedBorders());
    const HWND wnd = form_->Handle();
    if (!FormAnimationRunning) {
        TCustomForm* child = form_->FormStyle() == fsMDIForm ? ActiveMDIChild(form_) : nullptr;
        if (child && child->HandleAllocated() && IsZoomed(child->Handle())) {
            PerformSelf(WM_NCPAINT, 0, 0);
            InvalidateRect(child->Handle(), nullptr, TRUE);
        } else {
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            if (HWND client = MDIClientHandle(form_))
                RedrawWindow(client, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        }
    }
    if (alive.Gone())
        return;
    ApplyGlobalColor();
    if (mdiForm_)
        mdiForm_->ConnectIfNeeded();
    skinData_->SetUpdating(false);
    if (systemMenu_)
        systemMenu_->SkinChanged();
    if (borderForm_)
        borderForm_->RepaintBorderWindow(true, 255);
}

bool TsSkinProvider::HandleSkinned(TMessage& m)
{
    TAliveMark alive(aliveMark_);
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_REFRESH:
            if (reinterpret_cast<TsSkinManager*>(m.LParam) == Manager())
                RefreshSkin();
            if (!alive.Gone())
                BroadcastToControls(form_, m);
            break;
        case SKC_PARENTUPDATED:
            if (skinData_->UpdatingNow) {
                skinData_->SetUpdating(false);
                RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
            }
            break;
        case SKC_SETUPDATING:
            skinData_->SetUpdating(SkinCommandArgument(m.WParam) == 1);
            if (skinData_->PaintSuspended())
                skinData_->BackgroundChanged = true;
            break;
        case SKC_ISUPDATING:
            m.Result = !FormAnimationRunning && skinData_->NeedsCachePaint() && skinData_->UpdatingNow ? 1 : 0;
            break;
        case SKC_BGCHANGED:
            skinData_->BackgroundChanged = true;
            break;
        case SKC_SETURGENT:
            CommonSkinCommand(m, skinData_);
            if (skinData_->UrgentPaint)
                RenderFormFrame();
            break;
        case SKC_ISTRANSPARENT: {
            const TsSkinManager* mgr = Manager();
            const Integer i = skinData_->SectionIndex;
            const TsGeneralData* s =
                mgr && i >= 0 && i < static_cast<Integer>(mgr->Sections.size()) ? &mgr->Sections[static_cast<std::size_t>(i)] : nullptr;
            m.Result = s && s->Transparency + s->HotTransparency > 0 ? 1 : 0;
            m.LParam = m.Result;
            break;
        }
        case SKC_GETBGCOLOR: // the normal look's colour, also while the form is active
            // A colour of the program's own stands, as for the client.
            m.Result = static_cast<NativeInt>(Manager() && skinInitialized_ && !hookCreated_ && skinData_->IsSkinned() &&
                                                      !skinData_->CustomColor()
                                                  ? skinData_->GetBgColor(0, form_->Handle())
                                                  : static_cast<TColor>(ColorToRGB(form_->Color())));
            break;
        case SKC_SCROLLSTEP:
            if (skinData_->RepaintIfMoved())
                form_->Perform(WM_SETREDRAW, 0, 0);
            break;
        case SKC_SCROLLED:
            if (skinData_->RepaintIfMoved() && form_->HandleAllocated()) {
                form_->Perform(WM_SETREDRAW, 1, 0);
                RedrawWindow(form_->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
                if (HWND client = MDIClientHandle(form_))
                    RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            }
            break;
        case SKC_MOUSELEAVE:
            SetHotButton(-1, true);
            ButtonPressed = false;
            break;
        case SKC_REPAINTFRAME: // the title bar asks for a frame repaint
            PrepareTitleBarItems();
            if (m.LParam == 1)
                skinData_->BackgroundChanged = true;
            RedrawProviderFrame();
            break;
        default:
            break;
        }
        return true;
    }
    switch (m.Msg) {
    case WM_CREATE:
        if (form_->FormStyle() == fsMDIChild) {
            // The main form of a child made before it was skinned is offered
            // to the creation hook first.
            TCustomForm* main = Application ? Application->MainForm() : nullptr;
            if (!MDISkinProvider && main && main->HandleAllocated())
                ProvideSkinForWindow(main->Handle(), nullptr);
            // A child made while another is maximized comes maximized too:
            // the main form's frame waits for the new child's first paint.
            if (MDISkinProvider && MDISkinProvider->form_->HandleAllocated())
                if (HWND client = MDIClientHandle(MDISkinProvider->form_)) {
                    BOOL maximized = FALSE;
                    ChildCreatingMaximized =
                        SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)) && maximized;
                }
        }
        [[fallthrough]];
    case WM_NCCREATE:
        PassOn(m);
        // An MDI child is set up at its first frame message, once the main
        // form's client holds it.
        if (!alive.Gone() && form_->FormStyle() != fsMDIChild)
            InitSkinning();
        return true;
    case WM_SIZE:
        OnSize(m);
        // A child maximized or restored changes the main form's menu line.
        if (form_->FormStyle() == fsMDIChild && !alive.Gone())
            RefreshMDIMainFrame(false);
        return true;
    case WM_MDIACTIVATE:
    case WM_MDIDESTROY:
        OnMDIActivate(m);
        return true;
    case WM_ACTIVATE:
        PassOn(m);
        if (alive.Gone() || !form_->Showing())
            return true;
        // A form the skin reached before its window scrolled gets its bars now.
        if (!scrollWrapper_ && drawNonClientArea_)
            UpdateScrollWrapper();
        if (!form_->ControlState().Contains(csCreating)) {
            menuLines_ = -1;
            if (LOWORD(m.WParam) == WA_ACTIVE) {
                if (TsSkinManager* mgr = Manager(); mgr && !mgr->ComponentState().Contains(csDesigning))
                    SetupFormMenus(true);
                if (systemMenu_)
                    systemMenu_->RefreshItems(false);
                if (form_->BorderStyle() == bsNone)
                    RefreshChildControls(form_);
            }
        }
        return true;
    case WM_SIZING:
        PassOn(m);
        if (borderForm_)
            borderForm_->RepaintBorderWindow(false, 255);
        return true;
    case WM_EXITSIZEMOVE:
        PassOn(m);
        // The skinned dialogs of foreign windows take the new place's backdrop.
        if (borderForm_ && HookedWindows)
            for (TsHookedWindow* hooked : *HookedWindows)
                if (hooked && IsWindow(hooked->DialogWindow()))
                    SendMessageA(hooked->DialogWindow(), SkinCommandMessage, SkinCommandWParam(SKC_REPAINT), 0);
        return true;
    case WM_ACTIVATEAPP:
        PassOn(m);
        if (alive.Gone())
            return true;
        // The program goes or comes: no title button's hint stays up.
        for (int i = 0; titleButtons_ && i < titleButtons_->Count(); ++i)
            HideTitleButtonHint(titleButtons_->GetItem(i));
        if (m.WParam)
            OnActivateApp();
        return true;
    case WM_CHILDACTIVATE:
        PassOn(m);
        if (alive.Gone())
            return true;
        RefreshMenuBar();
        if (MDISkinProvider && MDISkinProvider->form_->HandleAllocated())
            if (HWND client = MDIClientHandle(MDISkinProvider->form_)) {
                BOOL maximized = FALSE;
                if (SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized))) {
                    if (maximized && MDISkinProvider->mdiForm_)
                        MDISkinProvider->mdiForm_->RefreshFrame();
                    else if (!maximized)
                        SetCaptionStyle(true);
                }
            }
        return true;
    case WM_SYSCOLORCHANGE:
        PassOn(m);
        if (!alive.Gone())
            RefreshMenuBar();
        return true;
    case CM_MOUSEENTER:
        PassOn(m);
        if (alive.Gone())
            return true;
        if (TsSkinManager* mgr = Manager(); mgr && form_->HandleAllocated())
            mgr->SetActiveControl(form_->Handle());
        if (borderForm_ && borderForm_->Handle() && IsWindowVisible(borderForm_->Handle()) && !(stateBits_ & 0x1))
            borderForm_->RepaintBorderWindow(false, 255);
        return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
        PassOn(m);
        // The form sets its position with the system redrawing its own bar
        // over ours; a command of our own bars repaints them itself.
        if (auto* scroll = dynamic_cast<TvxScrollWnd*>(scrollWrapper_);
            scroll && !scroll->Destroyed && !scroll->InScrollCommand && m.LParam == 0)
            scroll->RefreshScrollInfo(true);
        return true;
    case WM_PARENTNOTIFY:
        PassOn(m);
        if ((LOWORD(m.WParam) != WM_CREATE && LOWORD(m.WParam) != WM_DESTROY) ||
            ComponentState().Contains(csLoading) || form_->ComponentState().Contains(csLoading))
            return true;
        // A new window among the controls learns whether the form behind
        // it is a plain colour.
        if (LOWORD(m.WParam) == WM_CREATE) {
            TMessage plain{SkinCommandMessage, SkinCommandWParam(SKC_PLAINSTATE), 1, 0};
            BroadcastToControls(form_, plain);
        }
        // A child made or gone may change what there is to scroll.
        if (drawNonClientArea_)
            if (auto* scroll = dynamic_cast<TvxScrollWnd*>(scrollWrapper_); scroll && !scroll->Destroyed)
                scroll->RefreshScrollInfo(true);
        return true;
    case CM_CONTROLLISTCHANGE:
        PassOn(m);
        // A control put on the form (and what it holds) learns whether the
        // form behind it is a plain colour.
        if (auto* control = reinterpret_cast<TControl*>(m.WParam); control && m.LParam) {
            TMessage plain{SkinCommandMessage, SkinCommandWParam(SKC_PLAINSTATE), 1, 0};
            if (auto* win = dynamic_cast<TWinControl*>(control))
                BroadcastToControls(win, plain);
            control->Perform(SkinCommandMessage, SkinCommandWParam(SKC_PLAINSTATE), 1);
        }
        return true;
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(m);
        return true;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(m);
        return true;
    case WM_NCACTIVATE:
        OnNcActivate(m);
        return true;
    case WM_NCPAINT:
        OnNcPaint(m);
        return true;
    case WM_ERASEBKGND:
        OnEraseBkgnd(m);
        return true;
    case WM_PAINT:
        OnPaint(m);
        return true;
    case WM_NCHITTEST:
        OnNcHitTest(m);
        return true;
    case WM_SETTEXT:
        OnSetText(m);
        return true;
    case WM_SETICON:
        OnSetIcon(m);
        return true;
    case WM_PRINT:
        OnPrint(m);
        return true;
    case WM_PRINTCLIENT:
        return true;
    case WM_NCMOUSEMOVE:
        OnNcMouseMove(m);
        return true;
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(m);
        return true;
    case WM_NCLBUTTONDBLCLK:
        OnNcLButtonDblClk(m);
        return true;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        OnButtonUp(m);
        return true;
    case WM_NCRBUTTONDOWN:
        OnNcRButtonDown(m);
        return true;
    case WM_NCRBUTTONUP:
        OnNcRButtonUp(m);
        return true;
    case 0x0313: { // the taskbar asks for the window menu
        POINT p{};
        GetCursorPos(&p);
        PopupSystemMenu(p.x, p.y);
        m.Result = 0;
        return true;
    }
    case WM_CONTEXTMENU:
        OnContextMenu(m);
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove(m);
        return true;
    case WM_CAPTURECHANGED:
        PassOn(m);
        if (alive.Gone() || reinterpret_cast<HWND>(m.LParam) == form_->Handle())
            return true;
        // A press that loses the mouse to another window ends unexecuted,
        // and so does an outline drag.
        if (ButtonPressed) {
            ButtonPressed = false;
            CancelItemPress();
            SetHotButton(0, true);
        }
        if (OutlineDragging())
            EndOutlineDrag(0, 0);
        return true;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        OnMouseLeave(m);
        return true;
    case CM_MOUSEWHEEL:
        PassOn(m);
        if (!alive.Gone())
            ForwardWheelToScrollBox(m);
        return true;
    case WM_SYSCOMMAND:
        OnSysCommand(m);
        return true;
    case WM_SHOWWINDOW:
        OnShowWindow(m);
        SetMDISupport(); // the MDI client exists once the form's window is made
        return true;
    case WM_SETREDRAW:
        redrawLock_ = m.WParam ? std::max(0, redrawLock_ - 1) : redrawLock_ + 1;
        PassOn(m);
        return true;
    case WM_MOVE:
        // Halos are windows of their own laid around their controls: none
        // may stay where the form was.
        ReleaseGlows();
        ClearGlowEffects(false);
        StopButtonAnims();
        PassOn(m);
        return true;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(m);
        return true;
    case WM_STYLECHANGED:
        OnStyleChanged(m);
        return true;

    case WM_SETTINGCHANGE:
        skinData_->BackgroundChanged = true;
        if (m.WParam == SPI_SETWORKAREA)
            if (auto* timer = dynamic_cast<TvxMinTimer*>(windowAnimTimer_))
                timer->Retarget();
        PassOn(m);
        return true;
    case WM_ENTERMENULOOP:
        OnEnterMenuLoop(m);
        return true;
    case WM_EXITMENULOOP:
        OnExitMenuLoop(m);
        return true;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(m);
        return true;
    case WM_ENTERIDLE:
        m.Result = 0;
        return true;
    case WM_MEASUREITEM:
        if (auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam); measure && measure->CtlType == ODT_MENU)
            if (TMenuItem* item = TMenuItem::FromItemData(measure->itemData);
                item && HasMenuBar() && TsSkinableMenus::IsTopMainItem(item) && Manager())
                TsSkinableMenus::Of(Manager())->AttachItem(item, true);
        PassOn(m);
        return true;
    case WM_COPYDATA:
        // The skin editor's data for the form announced to it.
        PassOn(m);
        if (m.Result == 0 && form_->Handle() == PreviewFormHandle && !PreviewDataBusy) {
            PreviewDataBusy = true;
            if (m.LParam)
                ApplyEditorPreviewData(m, Manager());
            PreviewDataBusy = false;
        }
        return true;
    case WM_DWMSENDICONICTHUMBNAIL:
        // The taskbar's box: width in the high word, height in the low.
        // Answered while the manager has the pictures switched on.
        if (DwmIconicBitmapsSet && HIWORD(m.LParam) && LOWORD(m.LParam))
            m.Result = SendIconicThumbnail(HIWORD(m.LParam), LOWORD(m.LParam)) ? 1 : 0;
        else
            PassOn(m);
        return true;
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
        if (DwmIconicBitmapsSet)
            m.Result = SendIconicLivePreview() ? 1 : 0;
        else
            PassOn(m);
        return true;
    case EditorLinkMessage:
        switch (m.WParam) {
        case 1:
            form_->Close();
            break;
        case 3:
            PassOn(m);
            break;
        case 4:
            m.Result = 1;
            break;
        default:
            break;
        }
        return true;
    case WM_QUERYENDSESSION:
        // A fade left running must not keep the session from ending: the
        // controls' fades are stopped at once (so none is left to wait
        // for), and so is the form's own animation.
        if (SuspendControlFades)
            SuspendControlFades();
        StopAnimation();
        PassOn(m);
        return true;
    case CM_ENABLEDCHANGED: {
        TAliveMark alive(aliveMark_);
        PassOn(m);
        if (alive.Gone() || !drawNonClientArea_)
            return true;
        // The wider frame and title lie on the border window: a disabled
        // form's border window takes no clicks either.
        if (borderForm_ && borderForm_->LayeredForm())
            borderForm_->LayeredForm()->SetEnabled(form_->Enabled());
        skinData_->BackgroundChanged = true;
        PerformSelf(WM_NCPAINT, 1, 0);
        return true;
    }
    case CM_ENDDOCK: {
        // Docked into a site or floated out of one, the form has a new
        // window (or none until it shows): the scroll wrapper of the old
        // one goes, and a refresh skins the new one as a skin change would.
        TAliveMark alive(aliveMark_);
        PassOn(m);
        if (alive.Gone())
            return true;
        FreeScrollWrapper();
        const NativeUInt command = SkinCommandWParam(SKC_REFRESH);
        const NativeInt manager = reinterpret_cast<NativeInt>(Manager());
        if (form_->HandleAllocated())
            SendMessageA(form_->Handle(), SkinCommandMessage, command, manager);
        else
            form_->Perform(SkinCommandMessage, command, manager);
        return true;
    }
    case CM_MENUCHANGED:
        // Marked in every state, the form being made, hidden, fading in or
        // held in an update included: these are flags only (nothing paints
        // here), and showing the form does not count its menu lines anew, so
        // a menu changed while it was hidden would keep the old count.
        PassOn(m);
        menuLines_ = -1;
        MenuLineStale = true;
        skinData_->BackgroundChanged = true;
        return true;
    case CM_VISIBLECHANGED:
        StopAnimation();
        if (m.WParam == 0) {
            ReleaseGlows();
            // The picture is taken while the form still shows.
            if (HideAnimationWanted())
                AnimateFormHide(Manager()->AnimEffects()->FormHide()->Time(), Manager()->AnimEffects()->FormHide()->Mode());
            PassOn(m);
            // A hidden form keeps no frame picture and no fading buttons;
            // the frame is rendered anew when it shows.
            if (!alive.Gone() && !FormDestroying()) {
                if (skinData_->CacheBitmap)
                    skinData_->CacheBitmap->SetSize(0, 0);
                skinData_->BackgroundChanged = true;
                StopButtonAnims();
            }
            return true;
        }
        // (The showing itself is followed here, where the window is not yet
        // shown: the class library tells the showing change only after the
        // window changed, too late to keep its first paint off the screen.)
        // Shown again: no hide picture is pending, the border window may
        // paint, and a form the minimize animation left counts as
        // minimized no longer.
        stateBits_ &= ~0x200u;
        if (borderForm_)
            borderForm_->Updating = false;
        if (dynamic_cast<TvxMinTimer*>(windowAnimTimer_))
            StopWindowAnims();
        if (PreviewMode) {
            // The window the form is about to show in.
            TCustomForm* main = Application ? Application->MainForm() : nullptr;
            if (!main || main == form_)
                SendPreviewHandle(form_->Handle());
        }
        if (ShowAnimationWanted()) {
            const HWND wnd = form_->Handle();
            // Nothing of the form is painted on the screen before the fade
            // shows its picture.
            skinData_->SetUpdating(true);
            // The border window comes up with the form, transparent until
            // the fade shows them both.
            if (borderForm_)
                borderFadeAlpha_ = 0;
            if (ToggleLayeredForShow(wnd, true))
                stateBits_ |= 0x1000000; // layered for the fade only
            // Layered and transparent before it shows, the form and its
            // controls paint under the fade: nothing of them is seen before
            // it, so they need not be held from painting.
            SetLayeredWindowAttributes(wnd, 0, 0, LWA_ALPHA);
            PassOn(m);
            if (alive.Gone())
                return true;
            // A see-through form fades in to its own opacity.
            const Byte alpha = form_->AlphaBlend() ? form_->AlphaBlendValue() : 255;
            skinData_->SetUpdating(false);
            AnimateFormShow(Manager()->AnimEffects()->FormShow()->Time(), alpha, Manager()->AnimEffects()->FormShow()->Mode());
        } else {
            // A hold left from the form's making or a former hide ends.
            skinData_->SetUpdating(false);
            PassOn(m);
        }
        if (alive.Gone())
            return true;
        if (form_->Parent())
            RefreshChildControls(form_);
        // A child shown maximized brings its buttons into the main form's
        // menu line.
        if (form_->FormStyle() == fsMDIChild && form_->HandleAllocated() && IsZoomed(form_->Handle()))
            RefreshMDIMainFrame(true);
        return true;
    case 0xBC4D: // region veto asked of our own form: never vetoed here
    case CM_CONTROLLISTCHANGING:
        m.Result = 0;
        return true;
    default:
        return false;
    }
}

void TsSkinProvider::SendPreviewHandle(HWND handle)
{
    if (!PreviewMode || PreviewFormHandle || !handle)
        return;
    PreviewFormHandle = handle;
    PreviewMode = false;
    // The editor may still be starting: it is asked until it takes the handle.
    for (int attempt = 0; attempt <= 100; ++attempt) {
        const HWND editor = FindWindowA(nullptr, EditorWindowTitle);
        if (!editor)
            break;
        if (SendMessageA(editor, EditorLinkMessage, 3, reinterpret_cast<LPARAM>(handle)) == 1)
            break;
    }
}

void TsSkinProvider::Publish(TPublisher& p)
{
    p.Property("AddedTitle", &TsSkinProvider::AddedTitle);
    p.Property("AllowAnimation", &TsSkinProvider::AllowAnimation, &TsSkinProvider::SetAllowAnimation).Default(true);
    p.Property("AllowExtBorders", &TsSkinProvider::AllowExtBorders, &TsSkinProvider::SetAllowExtBorders)
        .Default(true);
    p.Property("AllowBlendOnMoving", &TsSkinProvider::AllowBlendOnMoving, &TsSkinProvider::SetAllowBlendOnMoving)
        .Default(true);
    p.Property("CaptionAlignment", &TsSkinProvider::CaptionAlignment, &TsSkinProvider::SetCaptionAlignment)
        .Default(taLeftJustify);
    p.Property("DrawNonClientArea", &TsSkinProvider::DrawNonClientArea, &TsSkinProvider::SetDrawNonClientArea)
        .Default(true);
    p.Property("DrawClientArea", &TsSkinProvider::DrawClientArea, &TsSkinProvider::SetDrawClientArea).Default(true);
    p.Property("SkinData", &TsSkinProvider::SkinData);
    p.Property("GripMode", &TsSkinProvider::GripMode, &TsSkinProvider::SetGripMode).Default(gmNone);
    p.Property("MakeSkinMenu", &TsSkinProvider::MakeSkinMenu, &TsSkinProvider::SetMakeSkinMenu).Default(false);
    p.Property("MenuLineSkin", &TsSkinProvider::MenuLineSkin, &TsSkinProvider::SetMenuLineSkin);
    p.Property("ResizeMode", &TsSkinProvider::ResizeMode, &TsSkinProvider::SetResizeMode).Default(rmStandard);
    p.Property("ScreenSnap", &TsSkinProvider::ScreenSnap, &TsSkinProvider::SetScreenSnap).Default(false);
    p.Property("SnapBuffer", &TsSkinProvider::SnapBuffer, &TsSkinProvider::SetSnapBuffer).Default(10);
    p.Property("ShowAppIcon", &TsSkinProvider::ShowAppIcon, &TsSkinProvider::SetShowAppIcon).Default(true);
    p.Property("TitleSkin", &TsSkinProvider::TitleSkin, &TsSkinProvider::SetTitleSkin);
    p.Property("UseGlobalColor", &TsSkinProvider::UseGlobalColor, &TsSkinProvider::SetUseGlobalColor).Default(true);
    p.Property("SysSubMenu", &TsSkinProvider::SysSubMenu, &TsSkinProvider::SetSysSubMenu);
    p.Property("TitleIcon", &TsSkinProvider::TitleIcon, &TsSkinProvider::SetTitleIcon);
    p.Property("TitleButtons", &TsSkinProvider::TitleButtons, &TsSkinProvider::SetTitleButtons);
    p.Property("TitleBar", &TsSkinProvider::TitleBar, &TsSkinProvider::SetTitleBar);
    p.Property("OnAfterAnimation", &TsSkinProvider::OnAfterAnimation);
    p.Property("OnExtHitTest", &TsSkinProvider::OnExtHitTest);
    p.Property("OnSkinItem", &TsSkinProvider::OnSkinItem);
}

namespace {
// What the window wrappers (a library below) ask of a skin link's provider.
TControl* FormOfProvider(TObject* host)
{
    auto* provider = dynamic_cast<TsSkinProvider*>(host);
    return provider ? provider->Form() : nullptr;
}
bool ProviderDrawsNonClientArea(TObject* host)
{
    auto* provider = dynamic_cast<TsSkinProvider*>(host);
    return !provider || provider->DrawNonClientArea();
}

void InitializeSkinProvider()
{
    RegisterClasses({TsSkinProvider::StaticClass(), TsSystemMenu::StaticClass(), TvxSysSubMenu::StaticClass()});
    ProviderHooks.FormOf = &FormOfProvider;
    ProviderHooks.DrawsNonClientArea = &ProviderDrawsNonClientArea;
    ProviderHooks.DesktopCompositionOn = &DesktopCompositionOn;
}
void FinalizeSkinProvider()
{
    ProviderHooks.FormOf = nullptr;
    ProviderHooks.DrawsNonClientArea = nullptr;
    ProviderHooks.DesktopCompositionOn = nullptr;
    ReleaseDwmApi();
}
const TUnitRegistration registration("sSkinProvider", urSkin + 1, &InitializeSkinProvider, &FinalizeSkinProvider);
} // namespace
