#pragma once
// Extended borders: with the skin manager's ExtendedBorders on, a skinned
// form gets a frame wider and taller than its window's own, with a soft
// shadow around it, drawn into a second, layered, borderless window that
// lies directly behind the form, a little larger, and follows it as it
// moves, sizes, minimizes and closes. The form's own window then shows its
// menu line and client alone (its region). The layered window does its own
// hit testing (title buttons, caption, sizing edges) and hands the results
// to the form; clicks on the transparent shadow fall through to the
// windows below (the pixel under the mouse is cut out of its region until
// the next mouse message).
//
// Geometry (pixels; S = the manager's ShadowMargins, F = the form's system
// frame, d and e the provider's ExBorderWidthDelta and ExTitleHeightDelta:
// how much the skin's extended border width and title height exceed the
// system's frame and frame plus caption): the layered window's top-left is
// the form's minus (S.Left + d, S.Top + e) and its size the frame cache's
// (the form's plus 2d across and e + d down) plus the margins. The shadow
// band is the outer part, x < S.Left - a or x > width + a - S.Right (a:
// the skin's align offset), and the same vertically.
#include <vector>

#include "classlib/core/Persistent.h"
#include "classlib/controls/Messages.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TForm;
class TsSkinProvider;
class TsSkinManager;
class TvxDialogWnd;
struct TsMaskData;
struct HRGN__;
typedef HRGN__* HRGN;
struct tagWINDOWPOS;

// The rectangles a region is made of (none for no region).
std::vector<TRect> RegionRects(HRGN region);
// Copies the pixels of a region's rectangles from one 32-bit bitmap to
// another, opaque, shifted by (dx, dy); what falls outside either is left.
void CopyRegionRows(HRGN region, TBitmap* from, TBitmap* to, int dx, int dy);
// Nine parts of a picture stretched over the target's rectangle r: the
// source's corners (margins sm) become corners of the sizes dm, the edges
// and the middle are stretched.
void StretchNineParts(TBitmap* target, const TRect& r, TBitmap* source, const TRect& sm, const TRect& dm);
// The skin's extended-border mask (GLOBALINFO's "EXBORDER"), or none.
const TsMaskData* ExBorderMask(TsSkinManager* m);
// Centre mode: the skin's extended-border picture is the whole frame
// (BORDERMODE 1 with an extended-border mask), not a shadow around the
// skin's own frame.
bool ExBorderCentreMode(TsSkinManager* m);
// The shadow template over the image rectangle r, its nine parts cut to
// the shadow margins s: the template's margins are the extended-border
// mask's (half the template without one). A form's sides and middle follow
// the mask's flags (sidesByMask); else every side is stretched.
void PaintShadowTemplate(TBitmap* target, const TRect& r, TBitmap* shadow, TsSkinManager* m, const TRect& s,
                         bool sidesByMask);
// Centre mode: the template as the whole frame over the image rectangle r,
// its margins cut to the frame's widths (shadow included; the top one to
// the title's bottom); a short image takes no more of the template's top
// and bottom than half of what lies below the caption each. Sides tiled or
// stretched by the mask's flag, no middle.
void PaintCentreModeFrame(TBitmap* target, const TRect& r, TBitmap* shadow, TsSkinManager* m, const TRect& frame,
                          int caption);

class TvxBorderForm : public TPersistent {
public:
    explicit TvxBorderForm(TsSkinProvider* owner);
    // The border window of a skinned system dialog: the dialog renders its
    // whole frame with the shadow into its own cache, which this window
    // shows; mouse messages on it go to the dialog with their hit codes.
    explicit TvxBorderForm(TvxDialogWnd* owner);
    ~TvxBorderForm() override;

    TsSkinProvider* Provider() const { return provider_; }
    TvxDialogWnd* Dialog() const { return dialog_; }
    // The layered window; none while the form is hidden or minimized.
    TForm* LayeredForm() const { return layeredForm_; }
    HWND Handle() const;
    // The image handed to the layered window: the form's frame over its
    // shadow, 32 bits with alpha.
    TBitmap* Image() const { return image_; }
    bool Updating = false;
    // Where the layered window was last moved to while the form is dragged
    // with blending ((-1, -1) before the drag).
    TPoint LastPos{-1, -1};
    // The layered window was freed because the program minimised; it comes
    // back with the first repaint after the program is restored.
    bool Released = false;
    // Frees the layered window (made again at the next repaint).
    void FreeLayeredWindow();

    void CreateHelperForm();
    void RepaintBorderWindow(bool updateImage, Byte alpha);
    // A part of the frame (cache coordinates) drawn anew in place, such as
    // a caption button's state: only that part of the picture is copied
    // again; the shadow is composed again only when the picture is not
    // the present frame's.
    void RepaintPart(const TRect& part);
    // The image on the layered window at a constant alpha (the last one
    // is kept in ShownAlpha).
    void ShowImage(Byte alpha);
    Byte ShownAlpha() const { return shownAlpha_; }
    // The whole form as the animations picture it: the frame over its
    // shadow with the form's own part (client and menu bar) as it paints
    // now; premultiplied, the caller owns it.
    TBitmap* RenderWholeImage();
    void RenderFrame();
    // The layered window's region without the form's client area; nil
    // without a layered form. 0, 0 means the current size.
    HRGN BuildWindowRegion(int newWidth = 0, int newHeight = 0);
    // Hit code of a screen point: a title button (1000 + index for the
    // program's), a sizing edge, the caption, the menu line; -1 for none.
    int HitTest(int screenX, int screenY);
    bool InShadowZone(int x, int y) const; // layered-window coordinates
    int OffsetX() const;
    int OffsetY() const;
    TRect ShadowMargins() const;
    // The owner's state bits (0x1 resizing, 0x80 blend-moving, 0x100
    // minimizing, 0x200 hiding, 0x1000 frozen for a skin change, 0x2000 and
    // 0x4000 stretched by an edge's double click, 0x8000 activating).
    Cardinal OwnerState() const;
    // The owner's title-button fades: they lie over the frame at its old
    // place once the window moved.
    void ReleaseButtonAnimations();
    // The part of the layered window that is the form's own (its client and
    // menu bar), in layered-window coordinates.
    HRGN ClientRegion() const;
    // The frame inside the shadow, without the black pixels of its corners:
    // what is blurred behind where the skin and the effects ask for it.
    HRGN BlurRegion() const;
    // WM_SETCURSOR: the sizing and arrow cursors of the frame's places;
    // false (nothing set) over the shadow and elsewhere.
    bool UpdateCursor();

private:
    // The owner's window and skin manager, whichever the owner is.
    HWND OwnerHandle() const;
    TsSkinManager* Manager() const;
    // The dialog's side (vxDialogBorder.cpp).
    void RepaintDialogBorder(bool updateImage, Byte alpha);
    int DialogHitTest(int x, int y);
    HRGN DialogWindowRegion(int w, int h) const;
    void DialogWndProc(TMessage& message);
    // A mouse message over the shadow: the pixel under it leaves the
    // region, so that the next click there reaches the window below (put
    // back at the next hit test). False when the point is on the frame.
    bool PunchShadow(const TMessage& message);
    void WndProc(TMessage& message);
    void ApplyPendingRegion();
    // The form's client, as it looks now, copied into the image over the
    // frame: the layered window shows the whole form while it is dragged.
    void TakeClientImage();
    // While the form is dragged with blending: the frame's visible edges
    // that come near the work area's edges are moved onto them.
    void SnapToWorkArea(tagWINDOWPOS* pos);
    int TitleButtonAt(int x, int y);
    void Forward(Cardinal msg, int hit, NativeInt lParam);
    // A double click on the frame: close on the icon, maximize or restore on
    // the caption, an edge stretches the form across its snap area and back.
    void DoubleClick(int hit, NativeInt point);

    TsSkinProvider* provider_ = nullptr;
    TvxDialogWnd* dialog_ = nullptr;
    TForm* layeredForm_ = nullptr;
    TWndMethod savedWndProc_;
    TBitmap* image_ = nullptr; // owned
    Cardinal imageOfRender_ = 0; // the frame rendering the image was made from
    bool punching_ = false;
    bool creating_ = false;
    Byte shownAlpha_ = 0;
    bool regionPending_ = false;
};

// The window a title is shown on: the border window's layered window when
// there is one (and it is made), else the form's or dialog's own.
HWND TitleWindowOf(const TvxBorderForm* border, HWND own);

