#pragma once
// The wrapper of a system dialog ("#32770") that the window-creation hook
// skins (vxDials.h): it paints the dialog's whole frame from the skin into
// its skin link's cache bitmap (caption with icon, text and title
// buttons), copies it to the window on WM_NCPAINT and the client part
// behind the controls on WM_ERASEBKGND, answers hit tests and tracks its
// title buttons itself, cuts the window region to the skin's outline and
// shows its own system menu. The frame cache is in window coordinates.
#include <vector>

#include "classlib/controls/Menus.h"
#include "skin/subclass/vxSBUtils.h"
#include "sSkinProvider.h"

class TFont;
class TvxDialogWnd;
class TvxProvider;

// The skinned system menu of a dialog: the six standard commands, shown
// and enabled by the dialog's saved style, border kind and window state;
// each sends its WM_SYSCOMMAND to the dialog.
class TvxSystemMenu : public TPopupMenu {
    XMLT_CLASS(TvxSystemMenu, TPopupMenu)
public:
    explicit TvxSystemMenu(TComponent* owner);
    void RefreshItems();
    // Pops up at a screen point over the dialog's window.
    void PopupFor(int x, int y);

    bool VisibleClose() const;
    bool VisibleMax() const { return false; }
    bool VisibleMin() const { return false; }
    bool EnabledMax() const { return false; }
    bool EnabledMin() const { return false; }
    bool EnabledRestore() const { return false; }

    TvxDialogWnd* OwnerDialog = nullptr;
    TMenuItem* ItemRestore = nullptr;
    TMenuItem* ItemMove = nullptr;
    TMenuItem* ItemSize = nullptr;
    TMenuItem* ItemMinimize = nullptr;
    TMenuItem* ItemMaximize = nullptr;
    TMenuItem* ItemClose = nullptr;

private:
    TMenuItem* AddItem(const String& caption, const String& name);
    void ItemClick(TObject* sender);
};

// 0 dialog frame, 1 single, 2 none, 3 sizeable.
enum TvxDialogBorder : unsigned char { dbDialog = 0, dbSingle = 1, dbNone = 2, dbSizeable = 3 };

class TvxDialogWnd : public TvxMainWnd {
    XMLT_CLASS(TvxDialogWnd, TvxMainWnd)
public:
    TvxDialogWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    void AfterConstruction() override;
    // Gives the dialog its system menu, region and frame back.
    void BeforeDestruction() override;
    ~TvxDialogWnd() override;
    void HandleMessage(TMessage& message) override;
    // After the children are wrapped: styles, border kind, icon, buttons;
    // WS_SYSMENU leaves the live window so that the system draws no buttons.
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

    // --- Geometry ---
    int FrameWidth() const;
    int CaptionHeight() const;
    int TitleHeight() const;
    int ClientOffsetX() const;
    int ClientOffsetY() const;
    TRect TitleIconRect() const;
    int ButtonWidth(const TvxFrameButton& button) const;
    int ButtonHeight(const TvxFrameButton& button) const;
    int ButtonsWidth() const;

    // --- Painting ---
    void InitTitleButtons();
    void LoadTitleIcon();
    void RenderFrame();
    void LayoutTitleButtons();
    void RepaintButton(int hitCode);
    void BuildRegionRects();
    void ApplyRegion(bool redraw);
    void EraseBackground(TMessage& message);
    void PaintNonClient();
    TBitmap* Cache() const;

    // --- Mouse on the frame ---
    int HitTest(int screenX, int screenY);
    void SetHotButton(int code, bool repaint);
    TvxFrameButton* ButtonByHit(int code);
    // The brush WM_CTLCOLORDLG answers: one per wrapper, made again only
    // when the skin's colour changes, freed with the wrapper.
    HBRUSH DialogBrush();

    bool FrameActive = true;
    bool SuppressPaint = false;
    Integer CaptionSkinIndex = -1;
    bool Initialized = false;
    TvxFrameButton ButtonMin, ButtonMax, ButtonClose, ButtonHelp;
    Cardinal Style = 0;
    Cardinal ExStyle = 0;
    bool RgnChanged = true;
    TvxDialogBorder BorderKind = dbSingle;
    TvxSystemMenu* SystemMenu = nullptr; // owned
    TvxProvider* Provider = nullptr;
    Integer TitleIndex = -1;
    String TitleSection;
    HICON TitleIcon = nullptr;
    std::vector<TRect> RegionRects;
    int HotHit = 0;

private:
    void PaintTitle(TBitmap* cache, int state);
    void PaintTitleButtons(TBitmap* cache);
    void PaintButton(TBitmap* cache, TvxFrameButton& button, bool enabled);
    void ShowSystemMenu(int x, int y);
    void Command(NativeUInt command);
    void NcLButtonDown(TMessage& m);
    void NcLButtonUp(TMessage& m);
    void FreeBrush();
    HBRUSH brush_ = nullptr;
    TColor brushColor_ = 0;
    TBitmap* titleBG_ = nullptr; // owned: the title strip behind the buttons
};

// Set while a title button of a dialog is pressed and its release may act.
extern bool DialogButtonPressed;
// Set while a dialog's region is set: a nested WM_NCPAINT leaves it alone.
extern bool SettingDialogRegion;
