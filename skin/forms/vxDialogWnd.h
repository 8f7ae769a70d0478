#pragma once
// The wrapper of a system dialog ("#32770") that the window-creation hook
// skins (vxDials.h). It descends from the scroll wrapper, so a dialog with
// scroll bars gets skinned ones. It paints the dialog's whole frame from
// the skin into its skin link's cache bitmap (caption with icon, text with
// its glow and title buttons), copies it to the window on WM_NCPAINT and
// the client part behind the controls on WM_ERASEBKGND, answers hit tests
// and tracks its title buttons itself (fading them where the skin lets
// buttons glow), cuts the window region to the skin's outline, shows its
// own skinned system menu, fades while it is dragged, and shows and hides
// with the manager's dialog animations. The frame cache is in window
// coordinates. The painting lives in vxDialogFrame.cpp.
//
// With the manager's ExtendedBorders the frame is the skin's: as wide as
// its border width and its title as tall as its title height, drawn with a
// shadow around it by a border window (vxBorderForm.h) behind the dialog.
// The cache then holds that whole picture: the window's top-left lies at
// WindowOrigin() in it, past the shadow and the extra width and height;
// the dialog's own window shows only its client (its region).
#include <vector>

#include "classlib/controls/Menus.h"
#include "skin/subclass/vxScrollWnd.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "sTitleButtonAnim.h"

class TFont;
class TvxBorderForm;
class TvxDialogWnd;
class TvxMoveTimer;
class TvxProvider;

// The skinned system menu of a dialog: the six standard commands, shown
// and enabled by the dialog's saved style, border kind and window state;
// each sends its WM_SYSCOMMAND to the dialog. Named "vxSysMenu...", its
// items tagged with their commands, so the skinned menus draw the system
// glyphs beside them.
class TvxSystemMenu : public TsCustomSysMenu {
    XMLT_CLASS(TvxSystemMenu, TsCustomSysMenu)
public:
    explicit TvxSystemMenu(TComponent* owner);
    void RefreshItems();
    // Pops up at a screen point; the chosen command is sent before this
    // returns.
    void PopupFor(int x, int y);

    bool VisibleClose() override;
    bool VisibleMax() override { return false; }
    bool VisibleMin() override { return false; }
    bool EnabledMax() override { return false; }
    bool EnabledMin() override { return false; }
    bool EnabledRestore() override { return false; }

    TvxDialogWnd* OwnerDialog = nullptr;
    TMenuItem* ItemRestore = nullptr;
    TMenuItem* ItemMove = nullptr;
    TMenuItem* ItemSize = nullptr;
    TMenuItem* ItemMinimize = nullptr;
    TMenuItem* ItemMaximize = nullptr;
    TMenuItem* ItemClose = nullptr;

private:
    TMenuItem* AddItem(const String& caption, const String& name, Cardinal command);
    void ItemClick(TObject* sender);
};

// 0 dialog frame, 1 single, 2 none, 3 sizeable.
enum TvxDialogBorder : unsigned char { dbDialog = 0, dbSingle = 1, dbNone = 2, dbSizeable = 3 };

class TvxDialogWnd : public TvxScrollWnd, public TvxButtonAnimHost {
    XMLT_CLASS(TvxDialogWnd, TvxScrollWnd)
public:
    TvxDialogWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    void AfterConstruction() override;
    // Gives the dialog its system menu, region and frame back.
    void BeforeDestruction() override;
    ~TvxDialogWnd() override;
    void HandleMessage(TMessage& message) override;
    // After the children are wrapped: styles, border kind, icon, buttons,
    // title font; WS_SYSMENU leaves the live window so that the system
    // draws no buttons.
    void InitSkin();

    // --- Queries of the saved style ---
    bool HasSysMenu() const;
    bool HasHelpButton() const;
    bool HasMaxButton() const;
    bool HasMinButton() const;
    bool CloseEnabled() const;
    bool CanMaximize() const;
    bool CanMinimize() const;
    bool CanRestore() const;
    bool IsActive() const { return FrameActive; }
    bool HasSysMenuIcon() const;

    // --- Geometry (vxDialogFrame.cpp). The dialog's frame width is the
    // left edge of its client area in window coordinates (its
    // GetFrameWidth; the same as GetOwnFrameWidth without a border window).
    int FrameWidth() const;
    int CaptionHeight() const;
    int TitleHeight() const;
    int ClientOffsetX() const;
    int ClientOffsetY() const;
    // The form shadow margins with extended borders; none without them.
    TRect ShadowMargins() const;
    // How much the skin's border and title exceed the system's frame and
    // frame plus caption; 0 without a border window.
    int ExBorderWidthDelta() const;
    int ExTitleHeightDelta() const;
    // Where the window's top-left lies in the cache.
    TPoint WindowOrigin() const;
    // The cache row where the title strip ends.
    int TitleBottom() const;
    TRect TitleIconRect() const;
    int ButtonWidth(const TvxFrameButton& button) const;
    int ButtonHeight(const TvxFrameButton& button) const;
    int ButtonsWidth() const;

    // --- Painting (vxDialogFrame.cpp) ---
    void InitTitleButtons();
    void LoadTitleIcon();
    void DrawTitleIcon(TBitmap* cache);
    void RenderFrame();
    void LayoutTitleButtons();
    void RepaintButton(int hitCode);
    void SaveTitleBackground();
    void BuildRegionRects();
    void ApplyRegion(bool redraw);
    void EraseBackground(TMessage& message);
    void PaintNonClient();
    TBitmap* Cache() const;
    // The host of the title buttons' fades.
    HWND AnimHostWindow() const override;
    TPoint AnimHostOrigin() const override;
    TBitmap* AnimHostCache() const override { return Cache(); }
    TsSkinManager* AnimHostManager() const override;
    bool AnimHostHasBorderWindow() const override { return BorderForm != nullptr; }
    HWND AnimHostTitleWindow() const override;
    // The mask a button shows now: the restore image in place of maximize
    // for a maximized dialog and of minimize for a minimized one.
    Integer ButtonImage(const TvxFrameButton& button) const;
    bool ButtonEnabled(const TvxFrameButton& button) const;
    // The caption text as drawn last and its rectangle in the cache.
    const std::wstring& DrawnCaption() const { return drawnCaption_; }
    const TRect& CaptionTextRect() const { return captionTextRect_; }

    // --- Mouse on the frame ---
    int HitTest(int screenX, int screenY);
    void SetHotButton(int code, bool repaint);
    TvxFrameButton* ButtonByHit(int code);
    // The brush WM_CTLCOLORDLG answers: one per wrapper, made again only
    // when the skin's colour changes, freed with the wrapper.
    HBRUSH DialogBrush();
    // Frees the title buttons' fades (their look windows go with them).
    void FreeButtonAnims();

    // --- Blend while moving: the dialog runs the system's move loop
    // translucent, fading to the manager's BlendOnMoving value.
    void StartBlendOnMoving();
    // The blended drag of a dialog with an extended border: its border
    // window is what moves.
    void BlendMoveWithBorder();
    // Makes or frees the border window as the manager's ExtendedBorders say.
    void UpdateExtendedBorders(bool wanted);
    // The border window shown again with the cache (a new picture when
    // asked), when there is one and the dialog is visible.
    void RepaintBorder(bool updateImage);

    bool FrameActive = true;
    bool SuppressPaint = false;
    Integer CaptionSkinIndex = -1;
    TvxMoveTimer* MoveTimer = nullptr; // owned while a drag blends
    bool Initialized = false;
    // A cover window with the dialog's last picture, made for the hide
    // animation, which takes it over.
    HWND CoverForm = nullptr;
    // The position asked for when the dialog was made (DialogPosX/Y), -1
    // for none. Applied again as it first shows: a message box centres
    // itself while it starts.
    TPoint RequestedPos{-1, -1};
    TvxFrameButton ButtonMin, ButtonMax, ButtonClose, ButtonHelp;
    TFont* TitleFont = nullptr; // owned: the system's caption font
    Cardinal Style = 0;
    Cardinal ExStyle = 0;
    bool RgnChanged = true;
    TvxDialogBorder BorderKind = dbSingle;
    TBitmap* TitleBG = nullptr; // owned: the title strip behind the buttons
    TvxSystemMenu* SystemMenu = nullptr; // owned
    TvxProvider* Provider = nullptr;
    Integer TitleIndex = -1;
    String TitleSection;
    HICON TitleIcon = nullptr;
    TBitmap* TitleGlyph = nullptr; // owned: the icon at small size on 0xFF00FF
    TSize WndSize;
    TRect WndRect;
    TRect LastClientRect;
    std::vector<TRect> RegionRects;
    int HotHit = 0;
    // 0x80 blend while moving runs; 0x1 resizing.
    Cardinal FormState = 0;
    // Counts the renderings of the frame: the border window's image tells
    // by it whether it shows the latest.
    Cardinal FrameRenders = 0;
    TvxBorderForm* BorderForm = nullptr; // owned: the extended border's window

private:
    void ReadBounds();
    void PaintTitle(TBitmap* cache, int state, const TRect& frame, int titleBottom);
    // The shadow template around the frame, showing through the frame's
    // rounded corners; the frame itself made opaque.
    void PaintShadowAround(TBitmap* cache, const TRect& frame);
    // Centre mode of the extended border: the skin's picture is the whole
    // frame, the title's text, icon and buttons lie over it, moved by the
    // skin's centre offset.
    bool CentreMode() const;
    int CentreOffset() const;
    void PaintTitleButtons(TBitmap* cache);
    void PaintButton(TBitmap* cache, TvxFrameButton& button, bool enabled);
    void StartButtonAnim(TvxFrameButton& button);
    void ShowSystemMenu(int x, int y);
    void Command(NativeUInt command);
    void NcLButtonDown(TMessage& m);
    void NcLButtonUp(TMessage& m);
    void OnSize(TMessage& m);
    void OnShowWindow(TMessage& m);
    void OnWindowPosChanged(TMessage& m);
    void KeepHideImage();
    void DefaultHandling(TMessage& m);
    void FreeBrush();
    HBRUSH brush_ = nullptr;
    TColor brushColor_ = 0;
    TBitmap* glowMask_ = nullptr; // owned: the caption glow kept for reuse
    std::wstring drawnCaption_;
    TRect captionTextRect_;
};

// Set while a title button of a dialog is pressed and its release may act.
extern bool DialogButtonPressed;
// Set while a dialog's region is set: a nested WM_NCPAINT leaves it alone.
extern bool SettingDialogRegion;
