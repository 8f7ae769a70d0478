#pragma once
// Window wrappers: skinning for windows that are not skinned controls
// themselves (the platform's controls, other vendors' controls, windows of
// system dialogs). A wrapper puts its own message handler in front of a
// window, paints the window (or its frame and scroll bars) from a skin
// section and passes everything else on to what the window had before.
//
// A wrapper sits in front of one of three things, and gives it back when
// it lets go:
//   - a class-library control's WindowProc method (SavedWindowProc);
//   - a skin provider's form's WindowProc method (SavedWindowProc);
//   - a plain window's procedure (SavedWndProc), replaced by a stub that
//     calls the wrapper. The stub is given back only while it is still the
//     window's procedure; when someone subclassed the window after the
//     wrapper, the stub stays and from then on passes every message to the
//     saved procedure, until the window is destroyed.
// Every wrapped window carries the property "VXSBSC" holding its wrapper.
// The wrapper never frees itself: its owner (a skinned control through the
// link routines, the control adapter, a dialog or a provider) does.
#include "classlib/controls/Controls.h"

class TCanvas;
class TsCommonData;
class TsSkinManager;
class TvxScrollBar;
struct TvxSubclassLink;
struct tagSCROLLBARINFO;

// A window procedure's address (the system's WNDPROC).
using TWndProcAddress = NativeInt(__stdcall*)(HWND, unsigned, NativeUInt, NativeInt);

// The window property that holds a window's wrapper.
inline constexpr char WrapperPropName[] = "VXSBSC";

// Copied into InDialog of every wrapper made while it is set.
extern bool WrapInDialog;

// What form skinning lends the wrappers once it is linked. Without it no
// skin link counts as a skin provider's and nothing is being cleared.
struct TvxProviderHooks {
    // The provider's form when the host of a skin link is a skin provider.
    TControl* (*FormOf)(TObject* host) = nullptr;
    // Whether that provider paints the form's non-client area.
    bool (*DrawsNonClientArea)(TObject* host) = nullptr;
    // True while the control adapter clears all its items and the manager
    // is not removing its skin: wrappers then leave their windows as they are.
    bool (*AdapterClearing)() = nullptr;
    // Makes the control's popup menu a skinned one before it shows.
    void (*AttachPopupMenu)(TsSkinManager* manager, TControl* control) = nullptr;
    // The system composes the desktop.
    bool (*DesktopCompositionOn)() = nullptr;
};
extern TvxProviderHooks ProviderHooks;

class TvxMainWnd : public TObject {
    XMLT_CLASS(TvxMainWnd, TObject)

    // Skin data and manager may be null; Section is used when the skin data
    // has none. The wrapper is attached by AfterConstruction (New<T> runs
    // both), so that descendants' SaveOwnLook and attachment take part.
    TvxMainWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    ~TvxMainWnd() override;
    void AfterConstruction() override;
    // Gives the window back (when not done yet) while the whole object
    // exists, so that the descendants' RestoreOwnLook takes part.
    void BeforeDestruction() override;

    // Whether the window's visual styles go while it is wrapped; a popup
    // menu's stay (the system draws its scroll arrows with them).
    virtual bool SwitchesThemeOff() const { return true; }
    virtual void SaveOwnLook() {}
    virtual void RestoreOwnLook() {}
    virtual void ApplySkinLook() { SkinLookApplied = true; }
    virtual void HandleMessage(TMessage& message);

    // What the window had before the wrapper answers; LParam comes back as
    // the previous handler left it.
    NativeInt PassToPreviousProc(HWND wnd, Cardinal msg, NativeUInt wParam, NativeInt& lParam);
    void PassOn(TMessage& message) { message.Result = PassToPreviousProc(Handle, message.Msg, message.WParam, message.LParam); }
    // Puts the window's own procedure or WindowProc back when ours is the
    // current one; true when the wrapper no longer stands in front of it.
    bool ReleaseWindow();
    // The platform's visual styles back on for the window, as they were
    // before the wrapper switched them off.
    void RestoreVisualStyles();
    // Scroll-capable wrappers free their bars; nothing here.
    virtual void DropScrollBars() {}
    // The host of SkinData is a skin provider (through ProviderHooks).
    TControl* ProviderForm() const;
    TControl* OwnerControl() const;

    bool InDialog = false;
    String WindowText;
    TRect BoundsRect;
    int Width = 0;
    int Height = 0;
    TPoint PosInParent;
    TRect ParentRect;
    HWND ParentHandle = nullptr;
    TControlStyle SavedControlStyle;
    TWndMethod SavedWindowProc;
    TWndProcAddress SavedWndProc = nullptr;
    HWND Handle = nullptr;
    TsSkinManager* SkinManager = nullptr;
    TsCommonData* SkinData = nullptr;
    bool InScrollCommand = false;
    bool SkinLookApplied = false;
    TColor SavedColor = 0;
    TColor SavedFontColor = 0;
    bool Destroyed = false;
    bool OwnsSkinData = false;
    // The stub of a plain window's procedure (its WndProcThunk); null for
    // class-library windows.
    TvxSubclassLink* Subclass = nullptr;

protected:
    // The window is put under the wrapper: AttachWindow here, the scroll
    // bars' attachment in scroll-capable wrappers.
    virtual void Attach();
    void ReadWindowText();
    // The given skin data (and its manager when none was given), else a
    // private one.
    void TakeSkinData();
    // The owner control paints opaquely while wrapped; its style is kept.
    void MakeOwnerOpaque();
    // WM_DESTROY and WM_NCDESTROY: the window answers, then the wrapper
    // lets go of it through Unlink.
    void LetGoOnDestroy(TMessage& message, void (*unlink)(HWND, bool, bool, TvxMainWnd*&));
    // The owner control's popup menu made a skinned one before it shows.
    void AttachContextMenu();
    // Parent's update ended: repaint with these RedrawWindow flags when
    // painting may go on.
    void ParentUpdated(unsigned redrawFlags);
    // The base handler's answers to the internal skin message; false when
    // the sub-command is to be passed on.
    bool HandleSkinCommand(TMessage& message);
    // The plain questions every wrapper answers alike: handled, background
    // colour, skin data, application.
    bool AnswerSkinQuery(TMessage& message);
    // A window message a wrapper does not handle itself: the common skinned
    // window procedure keeps the link's flags (moved, sized, focus, enabled,
    // visible, mouse) and may answer it; else the base handler. The internal
    // skin message goes to the base handler, whose answers include the
    // common ones. False when the common procedure answered it alone.
    bool PassOnThroughCommon(TMessage& message);

    String section_;
    bool repaint_ = false;
};

// Makers of the wrappers the link routines create.
TvxMainWnd* MakeScrollWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                              bool repaint);
TvxMainWnd* MakeEditWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                            bool repaint);
TvxMainWnd* MakeTreeViewWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                bool repaint);
TvxMainWnd* MakeListViewWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                bool repaint);

// A plain window's procedure replaced by Target (a header of a list view,
// say). Unhooking gives the previous procedure back only while ours is the
// current one; otherwise the stub stays and passes every message on.
TvxSubclassLink* HookWindowProc(HWND wnd, const TWndMethod& target, TWndProcAddress& previous);
bool UnhookWindowProc(TvxSubclassLink*& link);
// Whether two window methods call the same function on the same object
// (their target and code, whatever wraps them).
bool SameMethod(const TWndMethod& a, const TWndMethod& b);
// The procedure before the hook answers (0 without one).
NativeInt CallPreviousProc(const TvxSubclassLink* link, TMessage& message);

// Stores the wrapper in the window property and puts its handler in front.
void AttachWindow(TvxMainWnd* wrapper, HWND wnd);
// The wrapper from the window property, nullptr when none.
TvxMainWnd* GetWrapper(HWND wnd);

// Link routines of skinned controls; the caller owns the wrapper variable.
// While the skin link is skinned they keep (or, after it let go of its
// window, replace) the control's wrapper; otherwise they free it. The
// scroll link also switches the platform's flat scroll bars off while
// skinned and on when not, making the control's window when needed.
void LinkScrollWnd(TsCommonData* skinData, TvxMainWnd*& wrapper);
void LinkEditWnd(TsCommonData* skinData, TvxMainWnd*& wrapper);
void LinkTreeViewWnd(TsCommonData* skinData, TvxMainWnd*& wrapper);
// A list view's wrapper also paints its column header from the skin.
void LinkListViewWnd(TsCommonData* skinData, TvxMainWnd*& wrapper);
// Let the window go; with FreeIt also free the wrapper and empty the variable.
void UnlinkScrollWnd(HWND wnd, bool freeIt, bool repaint, TvxMainWnd*& wrapper);
void UnlinkMainWnd(HWND wnd, bool freeIt, bool repaint, TvxMainWnd*& wrapper);

// Full: the frame is recalculated and repainted; else only repainted.
void RepaintFrame(HWND wnd, bool full);
// Fills the wrapper's BoundsRect, ParentHandle, ParentRect, Width, Height
// and PosInParent from the window.
void ReadChildWindowBounds(HWND wnd, TvxMainWnd* wrapper);
// To the control's children when given, else to the window's child windows.
void BroadcastSkinCommand(TControl* control, HWND wnd, TMessage& message);
// The window's top-level window hears that one of its controls changed.
void NotifyTopLevelChanged(HWND wnd);
// 1 caption, 2 small caption, 3 menu, 4 status, 5 message font; null for
// another kind or when the system gives no metrics. The caller owns it.
HFONT CreateNonClientFont(int kind);
void AssignNonClientFont(TCanvas* canvas, int kind);
// The border mask has several images or the section several states.
bool HasHotLook(TsCommonData* skinData);
// Repaints the cache of a wrapped window from its section over the
// parent's background, when the background is marked changed. PlainFrame:
// a window-coloured fill with the skin's border colour (dialogs).
void RebuildWrapperCache(TsCommonData* skinData, HWND wnd, bool plainFrame);
// Reads the wrapper's window bounds; false while its cache is current,
// else the cache is made at the window's size, to be painted anew.
bool WrapperCacheStale(TvxMainWnd* wrapper);
// Gives the parent's background back to the cache pixels under the
// transparent parts of the border mask's corners.
void RestoreWrapperCorners(TsCommonData* skinData, int state, TvxMainWnd* wrapper);
void SetColorPropertyByName(TObject* control, const String& name, TColor value);
// As RGB; 0 for no control or no such property.
TColor GetColorPropertyByName(TObject* control, const String& name);

// The entry points loaded by name when the unit starts; null when missing.
using TGetScrollBarInfoProc = int(__stdcall*)(HWND, long, tagSCROLLBARINFO*);
using TFlatSBProc = int(__stdcall*)(HWND);
using TUnflatSBProc = long(__stdcall*)(HWND);
extern TGetScrollBarInfoProc GetScrollBarInfoProc;
extern TFlatSBProc InitializeFlatSBProc;
extern TUnflatSBProc UninitializeFlatSBProc;
