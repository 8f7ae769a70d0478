#pragma once
// How skinned windows talk to their neighbours: the internal skin message
// sent to a window or a control, background colours asked that way, notices
// passed down a control tree, graphic children painted over their
// background, and small window and owner look-ups. Nothing here needs a
// skin manager: a window that does not know the message answers 0.
#include "classlib/controls/Messages.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TComponent;
class TControl;
class TWinControl;
class TCustomForm;
class TCustomFrame;
class TsSkinManager;

// True while a form show, hide or skin-change animation runs; repainting
// waits meanwhile.
extern bool FormAnimationRunning;

// The visual-styles library and its SetWindowTheme, loaded at start-up;
// both null when missing, and every caller tests the entry for null.
using TSetWindowThemeProc = long(__stdcall*)(HWND, const wchar_t*, const wchar_t*);
struct HINSTANCE__;
extern HINSTANCE__* UxThemeLib;
extern TSetWindowThemeProc SetWindowThemeProc;
// Whether the program draws with visual styles: the library and its
// function are there, the application is themed and a theme is active.
bool VisualThemesInUse();

NativeInt SendSkinCommand(HWND wnd, Word subCommand, NativeInt lParam);
// A windowed control gets it by SendMessage (nothing for one being destroyed
// or without a handle yet), any other control by Perform.
NativeInt SendSkinCommandTo(TControl* control, Word subCommand, NativeInt lParam);
inline NativeInt QuerySkinCommand(TControl* control, Word subCommand) { return SendSkinCommandTo(control, subCommand, 0); }
// Exactly 1 is a yes.
bool SkinCommandSaysYes(HWND wnd, Word subCommand);
// Tells the control's top-level form that the control changed.
void NotifyParentFormOfChange(TControl* control);
// A parent's update ended: each showing windowed child and each custom
// child hears of it (nothing while a form animation runs).
void RefreshChildControls(TWinControl* control);
void RefreshChildWindows(HWND wnd);
// The colour a control or window shows its children (sub-command 21):
// 0xFF00FF for no control or window. A skinned one whose background has
// no single colour answers clNone, and its own Color stands in.
Cardinal GetControlBackColor(TControl* control);
Cardinal GetWindowBackColor(HWND wnd);
// Passes a message down the tree: to every child that is not windowed and
// every skinned windowed child (which forwards it itself); unskinned windowed
// children are descended into instead. Stops at a child being destroyed.
void BroadcastToControls(TWinControl* control, TMessage& message);
// To the direct child windows only.
void BroadcastToChildWindows(HWND wnd, TMessage& message);

// A client that shrank shows the section's right-hand corner images
// ("IMGTOPRIGHT", "IMGBTMRIGHT") anew: a square of each image's frame width
// by its state height (and a pixel more, as the size grip lies a pixel
// inside) at the corner (right, bottom) of the former client rectangle.
void InvalidateRightCornerImages(HWND wnd, TsSkinManager* manager, Integer section, int right, int bottom, bool erase);

// Paints the control's graphic children into DC at their places shifted by
// Offset, each over the control's own background. Not re-entrant.
void PaintGraphicChildren(HDC dc, TWinControl* control, const TPoint& offset, bool onlyWhenVisible);

// The client offsets of a skin provider whose form has an extended-border
// window: its image is painted unclipped and its client area made opaque.
struct TsBorderOffsets {
    int X = 0;
    int Y = 0;
};
// Paints the control with its windowed children into the bitmap's canvas,
// the control at the canvas's origin; a hidden child control gets what
// lies behind it on its parent at (x, y) instead.
void PaintControlToBitmap(TBitmap* bmp, TControl* control, int x, int y, const TsBorderOffsets* border = nullptr);
// Puts the control just after the form in their common parent's order.
void PlaceControlAfter(TWinControl* control, TWinControl* form);

bool ReadCursorPos(TPoint& point);
// The client rectangle in the window's own coordinates.
void ClientRectInWindow(HWND wnd, TRect& rect);
// The outermost window reached by GetParent (owners included).
HWND FindTopParentWindow(HWND wnd);
// The first form or frame on the owner chain, the component itself included.
TCustomForm* FindOwnerForm(TComponent* component);
TCustomFrame* FindOwnerFrame(TComponent* component);
// Window made, not being created, read, loaded or destroyed, with a parent.
bool ControlReadyForPaint(TControl* control);
// DrawText flags for an alignment, with tabs expanded and centred vertically.
unsigned TextAlignFlags(TControl* control, TAlignment alignment);
// Sum of the heights (alTop, alBottom) or widths (alLeft, alRight) of the
// visible children with that alignment; graphic ones only when asked.
int AlignedControlsSize(TWinControl* control, TAlign align, bool withGraphic);
String ReadWindowClassName(HWND wnd);
