#pragma once
// The skin provider: the component that skins one form. It takes over the
// form's WindowProc for its whole life; while a skin manager with a loaded
// skin is active it draws the form's non-client area from the skin (frame,
// title, caption buttons, menu line), paints the client background, cuts
// the window region to the skin's outline and answers hit tests, the mouse
// on the frame, system commands, sizing, snapping and activation. Without
// a manager it stays passive: every message reaches the form unchanged.
//
// The frame is the system's non-client area (its sizes are the system's
// frame and caption metrics); the provider paints over it from a cache
// bitmap that holds the whole rendered window (frame-cache coordinates are
// window coordinates). With extended borders the frame is the skin's wider
// border and taller title, drawn by the border window (vxBorderForm.h): the
// cache is larger than the window by those extras, and the window lies in
// it at FrameCacheOrigin. The pieces live in:
//   sSkinProvider.cpp     the component, its properties and life cycle,
//                          the message dispatch and the skin sub-commands
//   sProviderGeometry.cpp frame metrics, region, composition, layered windows
//   sProviderTitle.cpp    title layout, caption buttons, hit testing
//   sProviderRender.cpp   rendering the frame cache, copying it to the window
//   sProviderHandlers.cpp sizing, snapping, activation, painting, showing
//   sProviderCommands.cpp the mouse on the frame, system commands, the
//                          system menu, menus, MDI, the outline drag and
//                          the mouse wheel
//   sFormAnimations.cpp   whole-form images and the show and hide animations
//   sFormTimers.cpp       minimize and restore animations, blend on moving
#include <memory>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Component.h"
#include "skin/engine/sStyleSimply.h"

class TBitmap;
class TsCommonData;
class TsMDIForm;
struct TsMaskData;
class TvxAddedTitle;
class TsSystemMenu;
class TsTitleButton;
class TsTitleButtons;
class TsTitleBar;
class TvxTitleBarItem;
class TsTitleIcon;
class TvxBorderForm;
class TOutputWindow;
class TvxSysSubMenu;
class TsSkinManager;
class TvxMainWnd;
class TvxSBAnimation;
class TvxThreadedTimer;
struct TMessage;
struct HRGN__;
typedef HRGN__* HRGN;
struct HMENU__;
typedef HMENU__* HMENU;

XMLT_ENUM(TsGripMode, gmNone, gmRightBottom)
XMLT_ENUM(TsResizeMode, rmStandard, rmBorder)
XMLT_ENUM(TvxAnimEvent, aeShowing, aeHiding, aeSkinChanging)

using TvxAfterAnimation = TMethod<void(TvxAnimEvent animType)>;
// The message is a WM_NCHITTEST (TWMNCHitTest): the point in screen
// coordinates in LParam; a non-zero Result answers it.
using TvxNCHitTest = TMethod<void(TMessage& message)>;
// Asked by the control adapter for each control it would skin: CanBeAdded
// starts true (false vetoes), SkinSection holds the proposed section.
using TAddItemEvent = TMethod<void(TComponent* item, bool& canBeAdded, String& skinSection)>;
class TvxCtrlAdapter;

// One caption button. State 0 normal, 1 hot, 2 pressed; Rect in frame-cache
// coordinates; HitCode 8, 9, 20 or 21 for the system buttons, 1000 + index
// for the program's own title buttons, 101 close, 102 restore and 103
// minimize for the buttons of a maximized MDI child in its main form's menu
// line.
struct TvxFrameButton {
    int State = 0;
    Integer ImageIndex = -1;
    TRect Rect;
    bool Large = false;
    int GlowID = -1;
    int HitCode = 0;
    // The button's fade while one runs (owned by the provider).
    TvxSBAnimation* Anim = nullptr;
};

// Set while a caption button is pressed; no button becomes hot meanwhile.
extern bool ButtonPressed;
class TsSkinProvider;
// The provider of the MDI child last activated, maximized or restored.
extern TsSkinProvider* ActiveMDIChildProvider;
// Set while a maximized MDI child is made: the MDI main form's frame waits
// for the child's first paint.
extern bool ChildCreatingMaximized;
// Shows the skinned MDI child buttons over the menu line of an MDI main form
// while its menu loop runs (the system draws its own there meanwhile).
extern TForm* MDIIconsForm;
// The skinned scroll box lives in a library above this one: it lends the
// wheel forwarding its test and its wheel.
struct TsScrollBoxHooks {
    bool (*IsScrollBox)(TWinControl* control) = nullptr;
    // The box's own wheel handling; true when it used the wheel.
    bool (*Wheel)(TWinControl* box, Word keys, int delta, const TPoint& screenPoint) = nullptr;
};
extern TsScrollBoxHooks ScrollBoxHooks;
// The controls' fades live in a library above this one: a form told that
// the session ends stops them all through this (nothing then waits for a
// fade that would never paint its last step).
extern void (*SuspendControlFades)();
// The program was started with "/vxpreview" (rewritten by every provider).
extern bool PreviewMode;
extern HWND PreviewFormHandle;
extern bool PreviewDataBusy;
// The skin editor's link: the editor's top-level window is found by its
// title and told the program's form by this message (WParam 3, the handle
// in LParam); the editor sends it back to the form with WParam 1 (close),
// 3 (passed to the form) or 4 (answered 1), and the skin data comes by
// WM_COPYDATA.
inline constexpr Cardinal EditorLinkMessage = 0xA400;
inline constexpr const char* EditorWindowTitle = "Vendroskins Editor";

// Desktop composition, loaded on first use; every routine reports "off" or
// fails softly when DWMAPI.DLL or an entry is missing. Tests hide the
// library to walk that road.
bool DesktopCompositionOn();
long CallDwmSetWindowAttribute(HWND wnd, Cardinal attribute, const void* data, Cardinal size);
void SetDwmTransitions(HWND wnd, bool disabled);
// Blur behind the window (within the region when one is given); E_NOTIMPL
// without desktop composition's entry.
long EnableBlurBehind(HWND wnd, bool enable, HRGN region);
// Tells the taskbar to ask the window for its pictures again.
long InvalidateIconicBitmaps(HWND wnd);
// A window's size from its window and its client rectangle (0 without one).
int WindowRectWidth(HWND wnd);
int WindowRectHeight(HWND wnd);
int ClientRectWidth(HWND wnd);
int ClientRectHeight(HWND wnd);
// For tests: pretend DWMAPI.DLL is missing (true) or use it again.
void HideDwmApi(bool hidden);
// Lets the composition library go (at the program's end); loaded again
// on the next use.
void ReleaseDwmApi();
// Shows a 32-bit bitmap on the window through UpdateLayeredWindow (adds
// WS_EX_LAYERED); without a bitmap a transparent one of the window's size.
// False when layered windows are missing.
bool UpdateLayeredImage(HWND wnd, TBitmap* bmp, Byte alpha, const TPoint* destination);
// A hidden layered popup of the library's own (class registered on first
// use) that never activates and lets the mouse through: the windows the
// animations draw on. Topmost unless asked otherwise.
// (CreateCoverForm: the animations' covers are these windows.)
HWND CreateAnimationWindow(const char* className, const TRect& r, bool topmost = true);

// Tells a handler whether the object it runs for was destroyed by a call it
// made: each running handler links a mark, the destructor sets them all.
class TAliveMark {
public:
    explicit TAliveMark(TAliveMark*& head);
    ~TAliveMark()
    {
        if (!gone_)
            head_ = next_;
    }
    TAliveMark(const TAliveMark&) = delete;
    TAliveMark& operator=(const TAliveMark&) = delete;
    bool Gone() const { return gone_; }
    static void Destroyed(TAliveMark* head)
    {
        for (; head; head = head->next_)
            head->gone_ = true;
    }

private:
    TAliveMark*& head_;
    TAliveMark* next_;
    bool gone_ = false;
};

class TsSkinProvider : public TComponent, public TsSkinChangeProvider {
    XMLT_CLASS(TsSkinProvider, TComponent)

    explicit TsSkinProvider(TComponent* owner);
    ~TsSkinProvider() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Loaded() override;

    // --- Published properties ---
    bool AllowAnimation() const { return allowAnimation_; }
    void SetAllowAnimation(bool value) { allowAnimation_ = value; }
    bool AllowExtBorders() const { return allowExtBorders_; }
    void SetAllowExtBorders(bool value);
    bool AllowBlendOnMoving() const { return allowBlendOnMoving_; }
    void SetAllowBlendOnMoving(bool value) { allowBlendOnMoving_ = value; }
    TAlignment CaptionAlignment() const { return captionAlignment_; }
    void SetCaptionAlignment(TAlignment value);
    bool DrawNonClientArea() const override { return drawNonClientArea_; }
    void SetDrawNonClientArea(bool value);
    bool DrawClientArea() const { return drawClientArea_; }
    void SetDrawClientArea(bool value) { drawClientArea_ = value; }
    TsCommonData* SkinData() const { return skinData_; }
    TsGripMode GripMode() const { return gripMode_; }
    void SetGripMode(TsGripMode value) { gripMode_ = value; }
    bool MakeSkinMenu() const { return makeSkinMenu_; }
    void SetMakeSkinMenu(bool value) { makeSkinMenu_ = value; }
    String MenuLineSkin() const { return menuLineSkin_; }
    void SetMenuLineSkin(const String& value) { menuLineSkin_ = value; }
    TsResizeMode ResizeMode() const { return resizeMode_; }
    void SetResizeMode(TsResizeMode value) { resizeMode_ = value; }
    bool ScreenSnap() const { return screenSnap_; }
    void SetScreenSnap(bool value) { screenSnap_ = value; }
    Integer SnapBuffer() const { return snapBuffer_; }
    void SetSnapBuffer(Integer value) { snapBuffer_ = value; }
    bool ShowAppIcon() const { return showAppIcon_; }
    void SetShowAppIcon(bool value);
    const String& TitleSkin() const { return titleSkin_; }
    void SetTitleSkin(const String& value);
    bool UseGlobalColor() const { return useGlobalColor_; }
    void SetUseGlobalColor(bool value);
    // A second title text after the caption (sAddedTitle.h).
    TvxAddedTitle* AddedTitle() const { return addedTitle_; }
    TvxSysSubMenu* SysSubMenu() const { return sysSubMenu_; }
    void SetSysSubMenu(TvxSysSubMenu* value);
    TsTitleIcon* TitleIcon() const { return titleIcon_; }
    void SetTitleIcon(TsTitleIcon* value);
    TsTitleButtons* TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(TsTitleButtons* value);
    // The title bar component whose items are drawn in the caption
    // (vxTitleBar.h); item i answers the hit test with 2000 + i.
    TsTitleBar* TitleBar() const { return titleBar_; }
    void SetTitleBar(TsTitleBar* value);
    // The item of a hit code 2000 + index; none else.
    TvxTitleBarItem* ItemByHit(int hit) const;
    // Sections of the items (when skinning starts and on skin changes).
    void PrepareTitleBarItems();
    void PaintTitleBarItem(TvxTitleBarItem* item, const TRect& rect, TBitmap* target);
    TvxAfterAnimation OnAfterAnimation;
    TvxNCHitTest OnExtHitTest;
    TAddItemEvent OnSkinItem;

    // --- The control adapter (vxCtrlAdapter.cpp): the form's plain
    // controls wrapped by the manager's class-name lists while skinned.
    TvxCtrlAdapter* Adapter() const { return adapter_; }
    void AdaptChildControls();
    void RemoveAdapter();

    // --- State the tests and the other parts read ---
    TCustomForm* Form() const { return form_; }
    bool Passive() const { return passive_; }
    bool HookCreated() const { return hookCreated_; }
    bool ActiveLook() const { return activeLook_; }
    int TrackedHit() const { return trackedHit_; }
    // Minimize, maximize, close, help.
    TvxFrameButton ButtonMin, ButtonMax, ButtonClose, ButtonHelp;
    // The maximized MDI child's buttons in an MDI main form's menu line.
    TvxFrameButton ButtonMDIMin, ButtonMDIMax, ButtonMDIClose;
    TvxFrameButton* ButtonByHit(int hit);
    // The program's title button of a hit code 1000 + index; none else.
    TsTitleButton* UserButtonByHit(int hit) const;
    // The skinned system menu (made when the skin is applied).
    TsSystemMenu* SystemMenu() const { return systemMenu_; }
    // Opens the system menu at a screen point: the skinned one with skinned
    // popups, else the window's own with its items enabled by the same
    // queries. The chosen command is carried out before this returns.
    void PopupSystemMenu(int x, int y);
    // Enables or greys one command of a window menu.
    static void EnableSysMenuItem(Cardinal command, bool enabled, HMENU menu);
    // Where the system menu opens below the caption icon (extended: with
    // the extended caption height for an MDI child).
    TPoint SystemMenuPoint(bool extended, bool fromKeyboard) const;
    void SetNoAnimation(bool value) { noAnim_ = value; }
    // The menu line as rendered behind the items (from the frame's inner
    // left edge), and its top in window coordinates.
    TBitmap* MenuBarBitmap() const { return menuBarBmp_; }
    int MenuLineTop() const { return OwnFrameWidth() + CaptionHeight(); }
    // Every menu of the form (main menu and its items, popup menus, items
    // of frames) handed to the skinned menus, or given back.
    void SetupFormMenus(bool skinned);
    // The main menu handed over once; its bar built anew.
    void InitMenus();
    // The main menu's bar built anew (the system measures its items again);
    // false when there was nothing to rebuild.
    bool RefreshMenuBar();
    bool MenuHasVisibleItems() const;
    // Paints one main-menu item into the frame and onto the window at once.
    void DrawMenuItemNow(TMenuItem* item, const TRect& rect, TOwnerDrawState state);
    // A menu-line item the system drew on the bar (window coordinates),
    // hot or not: the hot one is drawn back once the mouse has left it.
    void NoteMenuLineItem(TMenuItem* item, const TRect& rect, bool hot);
    bool MenusReady() const { return menusReady_; }
    // The layered window of extended borders; none without them.
    TvxBorderForm* BorderForm() const { return borderForm_; }
    // The border window draws the skin's extended-border picture as the
    // whole frame (its centre mode).
    bool CentreModeBorder() const;
    bool ExtBordersWanted() const;
    // The manager has extended borders on and the form allows them.
    bool ExtBordersAllowed() const;
    // Makes the border window when allowed and wanted, else frees it.
    void UpdateExtBorders(bool allow = true);
    void RefreshSkin();
    bool SizeLimited() const;
    void DropExtBorders();
    const TRect& TitleIconRect() const { return titleIconRect_; }
    int TitleMiddle() const { return titleMiddle_; }
    // The caption text as drawn last (shortened with "..." when it did not fit).
    const String& DrawnCaption() const { return drawnCaption_; }
    const TRect& CaptionTextRect() const { return captionTextRect_; }
    // Where the added title was drawn last (empty without one).
    const TRect& AddedTitleRect() const { return addedTitleRect_; }
    const std::vector<TRect>& OutlineRects() const { return outlineRects_; }
    // Whether the provider paints the frame now (a skin is applied to it).
    bool Skinned() const;
    // The skinned scroll bars of an AutoScroll form's own window: made while
    // the form is skinned, freed when the skin goes (the system's bars come
    // back). None for a form that does not scroll itself.
    TvxMainWnd* ScrollWrapper() const { return scrollWrapper_; }
    void UpdateScrollWrapper();

    // --- Second constructor: made by the window-creation hook for a form
    // without a provider; skinning waits for the form's first frame message.
    static TsSkinProvider* CreateForHookedForm(TCustomForm* form);

    void ApplyAfterLoad();
    void InitSkinning();
    void SetCaptionStyle(bool skinned);
    // Runs the provider's own handler on a built message (WM_NCPAINT mostly).
    NativeInt PerformSelf(Cardinal msg, NativeUInt wParam, NativeInt lParam);
    void HookedWndProc(TMessage& message);
    void PassOn(TMessage& message);
    // In preview mode, announces the form's window to the skin editor once
    // per run (the main form's only, when there is one).
    void SendPreviewHandle(HWND handle);

    // --- Frame metrics (sProviderGeometry.cpp) ---
    int FrameWidth() const;     // GetFrameWidth: the system frame of the window's style
    int OwnFrameWidth() const;  // GetOwnFrameWidth: the window's own frame (in the frame cache it lies
                                // inside the extended border's extra width)
    int ExtFrameWidth() const;  // the frame with the extended border's width
    int SysCaptionHeight() const;
    int CaptionHeight() const;
    int MenuHeight() const;
    bool HasMenuBar() const;
    int MenuLineCount();
    int NonClientTop() const;
    int BorderThickness() const;
    int SideWidth() const;
    int ClientOffsetX() const;
    // How much wider the extended border is than the system frame, and how
    // much taller its title than the system caption.
    int ExBorderWidthDelta() const;
    int ExTitleHeightDelta() const;
    // The skin's extended border width and title height (frame and caption
    // together); 0 without a border window.
    int ExBorderWidth() const;
    int ExTitleHeight() const;
    // How far a maximized form is moved down so that the border window's
    // taller maximized title fits above it.
    int ExtraTitleHeight() const;
    // FTallTitle: maximized with a border window and a maximized title more
    // than four pixels above the caption. Recomputed and answered.
    bool UpdateTallTitle();
    bool TallTitle() const { return tallTitle_; }
    TPoint FrameCacheOrigin() const override;
    int ClientOffsetY() const;
    TPoint ClientOffset() const; // both at once (frame-cache coordinates)
    int FullWidth() const;
    int FullHeight() const; // the frame cache's height
    // The bottom of the title band (frame and caption) in the frame cache.
    int CacheTitleBottom() const;
    bool HasBorder() const;
    bool HasThickFrame() const;
    bool CacheSizeWrong() const;
    TPoint WindowOrigin() const;
    TPoint ScreenToFrame(int x, int y) const;
    // The shadow margins the frame cache holds around the form (with a
    // border window), else none.
    TRect GetProviderShadowMargins() const;
    // Whether a screen point lies in the box between the skinned scroll
    // bars of the form's own window, both shown.
    bool InScrollCorner(int screenX, int screenY) const;
    void BorderWindowBackAfterPicture(bool printed);
    TColor ClientColor() const;
    TRect SnapArea() const; // GetSnapArea
    // FRestoreBounds: the left and width (in Left and Right) or top and
    // height (in Top and Bottom) the form had before an edge's double click
    // on its border window stretched it across its snap area.
    TRect& RestoreBounds() { return restoreBounds_; }
    void CollectRegionRects();
    HRGN BuildOutlineRegion(int x, int y) const;
    // True when the window's region was set and redrawn with it.
    bool ApplyFormRegion(bool redraw);
    void RedrawProviderFrame();
    void InvalidateFrame();
    // A window of ours over the title while the system changes the caption
    // (it would draw its own there), painted with the skinned title.
    void ShowCaptionCover();
    void HideCaptionCover();
    TForm* CaptionCover() const { return captionCover_; }

    // --- Title and buttons (sProviderTitle.cpp) ---
    void UpdateButtonImages();
    void ArrangeTitle();
    // The top of top-aligned title items (the title bar's area).
    int TitleTopOffset() const;
    void PaintTitleButtons();
    void SetHotButton(int code, bool repaint);
    void SetPressedButton(int code);
    void RepaintButton(int code);
    // Frees every caption button's fade (the frame changes under them).
    void StopButtonAnims();
    int HitTest(int screenX, int screenY);
    // The 1-based place of the title button under a frame point (system
    // buttons, then program buttons, then title-bar items); 0 for none.
    int TitleButtonNumberAt(int x, int y) const;
    int TitleButtonHeight() const;
    int TitleButtonWidth(const TvxFrameButton& button) const;
    int TitleButtonsWidth() const;
    int SystemButtonCount() const;
    bool TitleIconVisible() const;
    // The caption icon's size: the title icon's own, else by the caption's
    // height (TitleIconSizeFor).
    int TitleIconWidth() const;
    int TitleIconHeight() const;
    static int TitleIconSizeFor(int height);
    // The skin's title-bar mask's two ends around the caption buttons.
    int TitleBarStripWidth(const TsMaskData& mask) const;
    // The rendered title behind the caption buttons, kept (SaveButtonStrip;
    // the caption's rows only unless fullHeight) and put back before the
    // buttons are painted again.
    void SaveButtonStrip(bool fullHeight);
    void RestoreButtonStrip();
    bool GripVisible() const;
    TPoint GripPosition() const;
    Integer TitleSkinIndex();
    // What the system menu allows, from the form's styles and border icons.
    bool VisibleMax() const;
    bool VisibleMin() const;
    bool EnabledMax() const;
    bool EnabledMin() const;
    bool EnabledRestore() const;

    // --- Rendering (sProviderRender.cpp) ---
    bool RenderFormFrame();
    void CopyFrameToDC(HDC dc);
    // With refreshChildren the child controls (and the MDI children) hear
    // that their parent's background is new. True when the graphic child
    // controls were painted over it (a client copied from the cache).
    bool PaintClientBackground(HDC dc, bool refreshChildren = false);
    void PaintFrameNow();
    void PaintSizeGrip(TBitmap* cache);
    TBitmap* Cache() const;
    // A maximized MDI child shows its icon first on this MDI main form's
    // menu bar.
    bool MDIChildIconShown() const;

    // --- Form images and animations (sFormAnimations.cpp) ---
    // A complete picture of the form (frame and client with its controls);
    // the caller owns it. Drawn also for a caption of zero height.
    TBitmap* RenderFormImage();
    // What the animations picture: with an extended border the wider
    // frame over its shadow around the form, else RenderFormImage. The
    // caller owns it.
    TBitmap* RenderAnimationImage();
    // Where that picture lies on the screen: the border window's place
    // (image's size) or the form's window rectangle.
    TRect AnimationBounds(const TBitmap* image) const;
    // The opacity the border window follows while the form fades in (it
    // comes and goes with the form); -1 at other times.
    int BorderFadeAlpha() const { return borderFadeAlpha_; }
    // Fades the form in over time ms in 12 ms steps; a form without its cache
    // yet, or a second show, ends cleanly. Returns whether it ran. With
    // atAero the form's picture also grows from three quarters of its size,
    // centred, to the whole (a hide shrinks it to three quarters).
    bool AnimateFormShow(Word time, Byte alpha, TvxAnimType mode = atFading);
    bool AnimateFormHide(Word time, TvxAnimType mode = atFading);
    // The frame last put on the cover by a zooming animation, while one runs.
    const TBitmap* AnimationFrame() const { return animWork_; }
    // Stops a running animation at once, leaving the final state.
    void StopAnimation();
    // A show or cross-fade of this provider, or the hide of its form on
    // the program's hide timer.
    bool AnimationRunning() const;
    // FShowAnimRunning: the show fade's timer is running.
    bool ShowAnimRunning() const { return animTimer_ != 0 && animShowing_; }
    // The window that shows the hide animation, while one runs.
    HWND AnimationCover() const { return animCover_; }

    // --- Taskbar pictures (sProviderGeometry.cpp) ---
    // The system asks a window that has set its iconic-bitmap attribute for
    // its thumbnail and its live preview. The picture is the minimize
    // animation's while it runs, else the frame cache and then the whole
    // form; false when desktop composition's entry is missing, there is no
    // picture or the box has no size.
    bool SendIconicThumbnail(int width, int height);
    bool SendIconicLivePreview();
    // The source resampled to fit width x height, keeping its proportions;
    // null for a missing source of a pixel or less, or a box of no size.
    static TBitmap* IconicImage(TBitmap* source, int width, int height);

    // --- Minimize, restore and blend on moving (sFormTimers.cpp) ---
    // The form's picture shrinks towards the taskbar while the form minimizes
    // (not for the application's main form) and grows back when it restores;
    // a caption drag runs the system's move loop with the form translucent.
    void BeginMinimizeAnim();
    void StartMinimizeAnim(); // the picture and the timer of the above
    bool BeginRestoreAnim();
    void BeginBlendMove();
    void EndBlendMove();
    bool BlendMoveWanted() const;
    // Ends a minimize, restore or blended move at once and frees its timer:
    // the form is left in its final state and no animation window remains.
    void StopWindowAnims();
    // WM_ACTIVATEAPP of the program coming back.
    void OnActivateApp();
    TvxThreadedTimer* AnimTimer() const { return windowAnimTimer_; }
    bool AnimBusy = false;

    // --- MDI (sMDIForm.cpp) ---
    // The MDI support of an MDI main form while skinned, else null.
    TsMDIForm* MDIForm() const { return mdiForm_; }
    // Makes this provider the MDI main provider and attaches the MDI
    // support (On), or frees the support.
    void SetMDISupport(bool on = true);
    // An MDI main form with a menu whose active child is maximized and has
    // a system menu: the child's buttons are in the menu line.
    bool MDIButtonsVisible() const;
    int MDIButtonWidth() const;
    int MDIButtonHeight() const;
    // The provider of the active MDI child of this MDI main form.
    TsSkinProvider* ActiveChildProvider() const;
    // The MDI main form's frame (the provider of MDISkinProvider) shows an
    // MDI child's change; its border window too when asked.
    void RefreshMDIMainFrame(bool repaintBorderWindow = true);
    // An MDI child's window is gone: the main form's frame and, when no
    // child is left active, its MDI client are painted again.
    void AfterMDIChildDestroyed();
    // The MDI main form's window list: the children listed under the form's
    // WindowMenu each time it opens, the active one checked.
    void BuildWindowMenu(TMessage& m);
    void WindowMenuItemClick(TObject* sender);
    void PaintMDIIcons(TObject* sender);

    // --- The outline drag of ResizeMode rmBorder ---
    void BeginOutlineDrag(int x, int y);
    void DrawDragOutline(int x, int y);
    void EndOutlineDrag(int x, int y);
    bool OutlineDragging() const;
    // The outline as last drawn on the screen (empty while none).
    const TRect& OutlineShown() const { return outlineShown_; }

    // --- The mouse wheel over a skinned scroll box ---
    static TWinControl* FindScrollBoxAt(TWinControl* control, const TPoint& screenPoint);
    void ForwardWheelToScrollBox(TMessage& m);
    void ForgetMenuLines() { menuLines_ = -1; }

    // --- TsSkinChangeProvider ---
    TsSkinManager* ProviderManager() const override;
    TCustomForm* ProvidedForm() const override { return form_; }
    Cardinal& ProviderState() override { return stateBits_; }
    void SetAnimating(bool value) override;
    bool HasBorderWindow() const override { return borderForm_ != nullptr; }
    void RenderCover() override;
    void ShowCover(Byte alpha) override;
    void AnimateShow(Word time, Byte blendValue, TvxAnimType mode) override;
    int MaximizedTitleHeight() const override;
    void ApplyRegion() override { ApplyFormRegion(true); }
    void RepaintBorderWindow() override;
    bool AllowsHideAnimation() const override;
    void AnimateHide() override;
    void BeginMinimizeAnimation() override { BeginMinimizeAnim(); }
    bool BeginRestoreAnimation() override { return BeginRestoreAnim(); }
    // The window showing the form's picture over it, while there is one.
    HWND CoverWindow() const override { return animCover_; }
    void FreeCoverWindow() override;
    void ReleaseBorderWindow() override;
    void ClearBorderReleased() override;
    void DropFrameCache() override;
    bool WantsBorderWindow() const override { return ExtBordersWanted(); }
    void ShowSystemMenuAt(int x, int y) override { PopupSystemMenu(x, y); }

    // Frame state flags.
    bool RegionStale = true;
    bool MenuLineStale = true;
    bool FirstRendered = false;
    // Counts the frame's renderings: a picture made from the frame (the
    // border window's) knows by it whether it is still current.
    Cardinal FrameRenders() const { return frameRenders_; }
    // Frozen for a skin change's cross-fade.
    bool Animating() const { return animating_; }

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend struct TsProviderHandlers;
    void Construct(TComponent* owner);
    TsSkinManager* Manager() const;
    bool FormDestroying() const;
    void ApplySkinCommand(TMessage& message, bool skinned);
    void RemoveSkin(TMessage& message);
    void ApplyGlobalColor();
    bool HandleSkinned(TMessage& message);
    // The unskinned road: passed on, then what must happen also without a skin.
    void UnskinnedMessage(TMessage& message);
    void PaintCaptionText(TBitmap* cache, int s);
    void PaintTitleIcon(TBitmap* cache);
    void PaintTitleSection(TBitmap* cache, int s);
    void PaintMenuLine(TBitmap* cache, int s);
    // Rendering steps (sProviderRender.cpp).
    void PaintTitleBarStrip(TBitmap* cache, int s);
    void PaintMDIChildIcon(TBitmap* cache, int top);
    void PaintMDIArea(TBitmap* cache, int s);
    // Centre mode of the extended border: the skin's picture of the whole
    // frame laid over the cache, whose own part is made opaque first.
    void PaintCentreModeBorder(TBitmap* cache);
    void PaintFormOnCache();
    void PaintPlainBorderStrips(HDC dc, const TRect& client);
    // The size grip over a plain client's colour, at its client position.
    void PaintPlainGrip(HDC dc, const TRect& client);
    std::unique_ptr<TBitmap> glowMasks_[2]; // the caption glow's, inactive and active
    void ReleaseGlows();
    void ExecuteButton(int hit, int x, int y);
    void PaintUserButton(TBitmap* cache, TvxFrameButton& b, TsTitleButton* button);
    int UserButtonWidth(TsTitleButton* button) const;
    friend void ProviderAnimationTick(TsSkinProvider* provider);
    void AnimationStep();
    bool StartFade(bool showing, Word time, Byte alpha, TvxAnimType mode = atFading);
    // A cover window over the form, right above it in z-order.
    HWND CreateFormCover(const TRect& r);
    void ShowZoomFrame(Byte alpha);
    void StopTimer();
    bool ShowAnimationWanted() const;
    bool HideAnimationWanted() const;
    void FinishAnimation(bool showing);
    // The show fade is over: the border window shows at full opacity again.
    void EndBorderFade();
    TBitmap* IconicSource(bool& fromTimer) const;

    // Handlers (sProviderHandlers.cpp).
    void OnSize(TMessage& m);
    // WM_SIZE of a showing form whose frame cache still fits it, and of
    // one whose frame is rendered anew.
    void AfterSizeWithFittingCache(NativeUInt sizeType);
    void AfterSizeWithNewFrame();
    void InvalidateCornerSquares();
    void OnWindowPosChanging(TMessage& m);
    void OnWindowPosChanged(TMessage& m);
    void OnGetMinMaxInfo(TMessage& m);
    void OnNcActivate(TMessage& m);
    void OnNcPaint(TMessage& m);
    // EraseClientNow and PaintClientNow: the client background painted by
    // PaintClientBackground into the erase DC or the paint DC.
    void OnEraseBkgnd(TMessage& m);
    void EraseClientNow(HDC dc);
    // The client part of the cache (or the plain colour) into the DC, as
    // the form is.
    void CopyClientFromCache(HDC dc);
    void OnPaint(TMessage& m);
    void PaintClientNow(TMessage& m);
    void OnNcHitTest(TMessage& m);
    void OnSetText(TMessage& m);
    void OnSetIcon(TMessage& m);
    void PaintCaptionCover(TObject* sender);
    void OnPrint(TMessage& m);
    void OnNcMouseMove(TMessage& m);
    void HandleNCMouseMove(TMessage& m);
    int MessageHit(const TMessage& m);
    int FrameHit(int screenX, int screenY);
    void OnNcLButtonDown(TMessage& m);
    void OnNcLButtonDblClk(TMessage& m);
    void OnButtonUp(TMessage& m);
    void OnMouseMove(TMessage& m);
    void OnMouseLeave(TMessage& m);
    void OnNcRButtonDown(TMessage& m);
    void OnNcRButtonUp(TMessage& m);
    void OnContextMenu(TMessage& m);
    void OnSysCommand(TMessage& m);
    void OnMDIChildCommand(TMessage& m, Cardinal command);
    void AfterMinimize(const TAliveMark& alive);
    void ResetCaptionButtons();
    void OnMDIActivate(TMessage& m);
    void OnInitMenuPopup(TMessage& m);
    void RemoveWindowListItems();
    void OnEnterMenuLoop(TMessage& m);
    void OnExitMenuLoop(TMessage& m);
    void ShowMDIIcons();
    void FollowOutlineDrag(int x, int y);
    void OnShowWindow(TMessage& m);
    void OnStyleChanged(TMessage& m);
    // An MDI child while another child, maximized, is the active one: it
    // paints nothing of its own then.
    bool BehindMaximizedChild() const;
    void OnGetBackdrop(TMessage& m);
    void PassWithoutDrawing(TMessage& m);
    // ForwardToAdapter, for skin commands and for window messages.
    void AdapterSkinCommand(TMessage& message);
    void AdapterWindowMessage(const TMessage& message);
    bool IsButtonHit(int hit) const;

    TAliveMark* aliveMark_ = nullptr; // the handlers running for this provider
    TForm* captionCover_ = nullptr;   // owned by the Application while shown
    TRect coverRect_;
    bool allowAnimation_ = true;
    bool allowExtBorders_ = true;
    bool allowBlendOnMoving_ = true;
    bool drawClientArea_ = true;
    TsGripMode gripMode_ = gmNone;
    bool makeSkinMenu_ = false;
    String menuLineSkin_;
    TsResizeMode resizeMode_ = rmStandard;
    bool screenSnap_ = false;
    Integer snapBuffer_ = 10;
    TCustomForm* form_ = nullptr;
    TWndMethod savedWndProc_;
    TsCommonData* skinData_ = nullptr;
    bool passive_ = false;
    bool hookCreated_ = false;
    bool hooked_ = false;
    bool drawNonClientArea_ = true;
    bool showAppIcon_ = true;
    bool useGlobalColor_ = true;
    TAlignment captionAlignment_ = taLeftJustify;
    String titleSkin_;
    // TitleSkin, or the skin's own title section when it is empty.
    String GetTitleSkinName() const;
    Integer titleSectionIndex_ = -1;
    Integer userBtnImage_ = -1; // FUserBtnImage: the program buttons' "TITLEBUTTON" image
    Integer captionSectionIndex_ = -1;
    bool largeButtons_ = false;
    bool activeLook_ = true;
    bool regionBusy_ = false;
    int trackedHit_ = 0;
    bool lastHitOnButton_ = false; // the last hit test found a disabled program button
    int redrawLock_ = 0;
    int menuLines_ = -1;
    bool tallTitle_ = false; // FTallTitle
    Cardinal frameRenders_ = 0;
    bool needButtonInit_ = false;  // FNeedButtonInit: the first skinning is still to come
    bool menuWasOwnerDraw_ = false; // FMenuWasOwnerDraw: the program drew its main menu itself
    bool inMenuLoop_ = false;
    bool menusReady_ = false;
    TRect outlineShown_;
    // The menu-line item the system last drew hot, and where (window
    // coordinates); compared by address only: it may have been freed.
    const TMenuItem* hotMenuItem_ = nullptr;
    TRect hotMenuItemRect_;
    void CoolMenuLineItem();
    bool animating_ = false;
    bool noAnim_ = false;
    bool skinInitialized_ = false;
    bool paintingClient_ = false;
    // How the form was last shown (FPendingShow): 0 none, 1 normal,
    // 2 minimized, 3 maximized.
    Byte pendingShow_ = 0;
    bool mdiChildShownOnce_ = false; // an MDI child's first activation while showing is behind it
    bool compositionAtCreate_ = false; // FCompositionAtCreate
    Cardinal stateBits_ = 0;
    TRect restoreBounds_;
    TRect titleIconRect_;
    int titleMiddle_ = 0;
    int titleBottom_ = 0;
    TRect prevClientRect_;
    NativeUInt lastSizeType_ = ~NativeUInt(0); // the last WM_SIZE's kind, none yet
    String drawnCaption_;
    TRect captionTextRect_;
    std::vector<TRect> outlineRects_;
    TBitmap* buttonStrip_ = nullptr; // owned: the title behind the buttons
    TBitmap* menuBarBmp_ = nullptr;  // owned
    // Animation: the fade runs on a window timer of the main thread.
    NativeUInt animTimer_ = 0;
    HWND animCover_ = nullptr;
    bool animShowing_ = false;
    int animStep_ = 0;
    int animSteps_ = 0;
    Byte animAlpha_ = 255;
    TBitmap* animImage_ = nullptr; // owned while an animation runs
    TRect animCoverRect_;          // where the skin change's former look lies
    int borderFadeAlpha_ = -1;
    // Without layered windows: this form's own cover and the screen under
    // it from the start of a skin change (each frozen form keeps its own
    // until its blend); the picture is owned, the cover is the form's.
    TOutputWindow* outputCover_ = nullptr;
    TBitmap* outputPicture_ = nullptr;
    void FreeOutputCover();
    TBitmap* animWork_ = nullptr;  // owned: the zoomed frame
    TvxAnimType animMode_ = atFading;
    TvxThreadedTimer* windowAnimTimer_ = nullptr; // owned: minimize or move timer
    TsMDIForm* mdiForm_ = nullptr;                 // owned
    TvxAddedTitle* addedTitle_ = nullptr;          // owned
    TRect addedTitleRect_;
    void PaintAddedTitle(TBitmap* cache, HDC dc, const TRect& after, int active);
    HFONT AddedTitleFont() const;
    void ArrangeMDIButtons();
    void PaintMDIButtons();
    // Whether a system or MDI child button (by hit code) is drawn half
    // transparent in the given drawn state: the whole frame and a single
    // button repainted take the same look from here.
    bool ButtonDimmed(int code, int state) const;
    void AnimateButtonState(TvxFrameButton& button); // StartButtonAnim
    TvxCtrlAdapter* adapter_ = nullptr; // owned
    TvxSysSubMenu* sysSubMenu_ = nullptr;   // owned
    TsTitleIcon* titleIcon_ = nullptr;      // owned
    TsTitleButtons* titleButtons_ = nullptr; // owned
    TsTitleBar* titleBar_ = nullptr;
    void PaintTitleBarItems(TBitmap* cache);
    // Ends a title-bar item's press without a click (released elsewhere).
    void CancelItemPress();
    TsSystemMenu* systemMenu_ = nullptr;    // owned as a component
    TvxBorderForm* borderForm_ = nullptr;   // owned
    TvxMainWnd* scrollWrapper_ = nullptr;   // owned
    void FreeScrollWrapper();
};
