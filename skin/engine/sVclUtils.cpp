/*
 * Carries the skin message between windows and controls, and builds on its answers the background
 * colours, the notices to children and the pictures of controls drawn into a DC or bitmap. Graphic
 * children are first picked, then drawn into one off-screen image and last copied to the target
 * DC. PaintControlToBitmap draws straight into the bitmap's DC instead and calls itself for
 * windowed children, moving the viewport origin at each level. A flag shared by the whole program
 * bars nested painting of graphic children. The visual-styles library is held in two globals,
 * filled and cleared by the pair of routines registered for this unit; while they are null,
 * VisualThemesInUse answers false.
 */
#include "sVclUtils.h"

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Controls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sAlphaGraph.h"
#include "sBackdrop.h"
#include "sDrawUtils.h"
#include "sMessages.h"
#include "sSkinManager.h"

bool FormAnimationRunning = false;
HINSTANCE__* UxThemeLib = nullptr;
TSetWindowThemeProc SetWindowThemeProc = nullptr;

// SendMessage returns after the window has handled the command, so the result is the receiver's
// own answer and a pointer in lParam may refer to the caller's locals.
NativeInt SendSkinCommand(HWND wnd, Word subCommand, NativeInt lParam)
{
    return SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(subCommand), lParam);
}

NativeInt SendSkinCommandTo(TControl* control, Word subCommand, NativeInt lParam)
{
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // The 0 given back here is also what a window ignorant of the message answers, so a caller
        // sees a control without a window as an unskinned one.
        if (win->ComponentState().Contains(csDestroying) || !win->HandleAllocated())
            return 0;
        return SendSkinCommand(win->Handle(), subCommand, lParam);
    }
    // The test for csDestroying above covers windowed controls only; RefreshChildControls
    // therefore filters its other children before it calls.
    return control->Perform(SkinCommandMessage, SkinCommandWParam(subCommand), lParam);
}

bool SkinCommandSaysYes(HWND wnd, Word subCommand) { return SendSkinCommand(wnd, subCommand, 0) == 1; }

void NotifyParentFormOfChange(TControl* control)
{
    // Changes made while the control is being read from its stream or edited in the designer are
    // not reported.
    if (!control || control->ComponentState().Contains(csDesigning) || control->ComponentState().Contains(csLoading))
        return;
    // The control's address travels as lParam, and the form can tell from it which control
    // changed. A control that stands on no form is passed over in silence.
    if (TCustomForm* form = GetParentForm(control))
        SendSkinCommandTo(form, SKC_CONTROLCHANGED, reinterpret_cast<NativeInt>(control));
}

void RefreshChildControls(TWinControl* control)
{
    if (FormAnimationRunning)
        return;
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        // Graphic children are left out, as they have no window of their own and are drawn with
        // their parent. The destroying test must come before the sends below, since a custom child
        // is reached by Perform without one.
        if (dynamic_cast<TGraphicControl*>(child) || child->ComponentState().Contains(csDestroying))
            continue;
        if (auto* win = dynamic_cast<TWinControl*>(child)) {
            if (win->HandleAllocated() && win->Showing())
                SendSkinCommand(win->Handle(), SKC_PARENTUPDATED, 0);
        } else {
            SendSkinCommandTo(child, SKC_PARENTUPDATED, 0);
        }
    }
}

void RefreshChildWindows(HWND wnd)
{
    // Goes by window handles, so children that belong to no control are reached too; unlike
    // RefreshChildControls it tests neither visibility nor a running animation. For a null wnd
    // GetTopWindow starts at the top-level windows, which the WS_CHILD test leaves out.
    for (HWND child = GetTopWindow(wnd); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrA(child, GWL_STYLE) & WS_CHILD)
            SendSkinCommand(child, SKC_PARENTUPDATED, 0);
}

Cardinal GetControlBackColor(TControl* control)
{
    if (!control)
        return 0xFF00FF;
    // Whether the control is skinned has to be asked first: an unskinned one answers 0 to the
    // colour question as well, and that would be taken for black.
    if (SendSkinCommandTo(control, SKC_ISHANDLED, 0) == 1) {
        // Every colour, black and the key colour too, is an answer; only
        // clNone, which is no colour, says there is no single one. A
        // skinned control always answers, from its section's colour, and a
        // skin may give a section 0xFF00FF: taken for "no answer", such a
        // parent would show its unskinned Color through its children.
        const auto answer = static_cast<TColor>(
            control->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETBGCOLOR), 0xFF00FF));
        if (answer != clNone)
            return ColorToRGB(answer);
    }
    // Reached by an unskinned control and by a skinned one that answered clNone. Color may be a
    // system colour such as clBtnFace, which ColorToRGB turns into real red, green and blue.
    return ColorToRGB(control->Color());
}

Cardinal GetWindowBackColor(HWND wnd)
{
    if (!wnd)
        return 0xFF00FF;
    const auto answer = static_cast<TColor>(SendSkinCommand(wnd, SKC_GETBGCOLOR, 0xFF00FF));
    if (answer != clNone)
        return ColorToRGB(answer);
    // The window answered clNone, so the control behind the handle lends its Color; a window that
    // belongs to no control takes the system's button face.
    TWinControl* control = FindControl(wnd);
    return ColorToRGB(control ? control->Color() : clBtnFace);
}

// The walk of the skin commands a control passes to its children. The walk
// of a skin change (sStyleSimply, for a const message) differs on purpose:
// it also reaches into children whose windows are not made yet. Neither
// takes a filter: no unit of this system would set one.
void BroadcastToControls(TWinControl* control, TMessage& message)
{
    // The count is read again at every step: a child may leave meanwhile.
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        // This ends the walk at this level only: when the child sits in an unskinned container,
        // the caller's loop goes on with the container's next sibling.
        if (child->ComponentState().Contains(csDestroying))
            return;
        auto* win = dynamic_cast<TWinControl*>(child);
        // A windowed child whose window is not made yet is handled here too, since there is no
        // handle to send to. The answers of the children are dropped; message.Result stays as it
        // was.
        if (!win || !win->HandleAllocated())
            child->Perform(message.Msg, message.WParam, message.LParam);
        else if (QuerySkinCommand(win, SKC_ISHANDLED) == 1) // a skinned child says exactly 1
            SendMessageA(win->Handle(), message.Msg, message.WParam, message.LParam);
        else
            BroadcastToControls(win, message);
    }
}

namespace {

// EnumChildWindows hands its callback a single value, so the parent and the message travel
// together behind one pointer. The struct lives on the stack of BroadcastToChildWindows, which
// outlasts the enumeration.
struct ChildBroadcast {
    HWND parent;
    TMessage* message;
};

BOOL CALLBACK SendToDirectChild(HWND wnd, LPARAM param)
{
    auto* b = reinterpret_cast<ChildBroadcast*>(param);
    // EnumChildWindows also visits the children of children; comparing the parent keeps the
    // message to the first level.
    if (GetParent(wnd) == b->parent)
        SendMessageA(wnd, b->message->Msg, b->message->WParam, b->message->LParam);
    // FALSE would end the enumeration at this window.
    return TRUE;
}

// Set while PaintGraphicChildren runs, for whichever control: a nested call made from a child's
// paint handler returns at once, even for another parent.
bool paintingGraphicChildren = false;

bool IsPaintableGraphicChild(TControl* child, HDC dc)
{
    auto* graphic = dynamic_cast<TGraphicControl*>(child);
    if (!graphic)
        return false;
    // In the designer a child counts even when its Visible is off. A child without area is refused
    // here, before a rectangle is built from it.
    if (!(child->Visible() || child->ComponentState().Contains(csDesigning)) || child->Width() <= 0 ||
        child->Height() <= 0 || child->ControlStyle().Contains(csNoDesignVisible) ||
        child->ComponentState().Contains(csDestroying))
        return false;
    // Tool buttons of these three styles are left out; the other styles, such as separators, are
    // painted like any graphic child.
    if (auto* tool = dynamic_cast<TToolButton*>(child))
        if (tool->Style() == tbsButton || tool->Style() == tbsCheck || tool->Style() == tbsDropDown)
            return false;
    const RECT r{child->Left(), child->Top(), child->Left() + child->Width(), child->Top() + child->Height()};
    // True when some part of the rectangle lies inside the DC's clipping region, so children
    // outside the area being repainted cost nothing.
    return RectVisible(dc, &r);
}

// The off-screen image of the children: their rectangles filled with what
// lies behind each, then each child painted at its place.
void FillChildBackdrops(HDC memDC, const std::vector<TControl*>& children, const TsBackdrop& backdrop)
{
    for (TControl* child : children) {
        const RECT r{child->Left(), child->Top(), child->Left() + child->Width(), child->Top() + child->Height()};
        // An opaque child gets its own colour and not the parent's picture, as it promises to
        // cover its whole rectangle itself.
        if (child->ControlStyle().Contains(csOpaque)) {
            HBRUSH brush = CreateSolidBrush(GetControlBackColor(child));
            FillRect(memDC, &r, brush);
            DeleteObject(brush);
        } else if (backdrop.Ready && backdrop.Bmp) {
            // The backdrop's X and Y are where the parent's corner lies in the backdrop bitmap:
            // with X = 10 and a child at Left = 5 the copy starts at column 15 and lands at column
            // 5 of the image.
            BitBlt(memDC, r.left, r.top, child->Width(), child->Height(), backdrop.Bmp->Canvas()->Handle(),
                   backdrop.X + child->Left(), backdrop.Y + child->Top(), SRCCOPY);
        } else {
            HBRUSH brush = CreateSolidBrush(ColorToRGB(backdrop.FillColor));
            FillRect(memDC, &r, brush);
            DeleteObject(brush);
        }
    }
}

void PaintChildrenOffscreen(HDC memDC, HDC target, TWinControl* control, const std::vector<TControl*>& children,
                            const TsBackdrop& backdrop)
{
    // The parent's csPaintCopy is lent to each child for the length of its paint, so that the
    // child knows it is drawn into a copy.
    const bool paintCopy = control->ControlState().Contains(csPaintCopy);
    bool filled = false;
    for (TControl* child : children) {
        // An aligned child of an MDI main form repaints first; the first
        // child's comes before the backdrops are filled in.
        if (auto* form = dynamic_cast<TCustomForm*>(control))
            if (form->FormStyle() == fsMDIForm && child->Align() != alNone)
                child->Perform(SkinCommandMessage, SkinCommandWParam(SKC_REPAINT), 0);
        if (!filled) {
            // All rectangles are filled in one go before the first child paints. Filled one by
            // one, a later child's backdrop would wipe out an earlier child that it overlaps.
            FillChildBackdrops(memDC, children, backdrop);
            filled = true;
        }
        const RECT r{child->Left(), child->Top(), child->Left() + child->Width(), child->Top() + child->Height()};
        if (!RectVisible(target, &r))
            SendSkinCommandTo(child, SKC_SETHALFVISIBLE, 0);
        const int saved = SaveDC(memDC);
        POINT old;
        // The child paints as if its corner were (0, 0). The origin must move before the clip is
        // set, because IntersectClipRect takes logical coordinates; the clip then keeps the child
        // from drawing over its neighbours.
        SetViewportOrgEx(memDC, child->Left(), child->Top(), &old);
        IntersectClipRect(memDC, 0, 0, child->Width(), child->Height());
        if (paintCopy)
            child->SetControlState(TControlState(child->ControlState()).Include(csPaintCopy));
        try {
            // The DC in wParam makes the child paint there. Whatever it raises is swallowed below,
            // so the state, origin and clip that follow are put back in that case too.
            child->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(memDC), 0);
        } catch (...) {
            // One child's fault must not cost the others their picture.
        }
        if (paintCopy)
            child->SetControlState(TControlState(child->ControlState()).Exclude(csPaintCopy));
        SetViewportOrgEx(memDC, old.x, old.y, nullptr);
        RestoreDC(memDC, saved);
    }
}

// The memory DC and its bitmap of the children's image, freed on every
// road out: a child's handler may raise before the copy is made.
class TOffscreenImage {
public:
    // The bitmap is made from the screen's DC, not from the memory DC: a new memory DC holds a
    // monochrome bitmap, and one compatible with it would have no colours.
    TOffscreenImage(int width, int height)
    {
        HDC screen = GetDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~TOffscreenImage()
    {
        // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the
        // former one goes back first.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    // A copy would free the same DC and bitmap a second time.
    TOffscreenImage(const TOffscreenImage&) = delete;
    TOffscreenImage& operator=(const TOffscreenImage&) = delete;
    HDC DC() const { return dc_; }

private:
    HBITMAP bitmap_;
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace

void BroadcastToChildWindows(HWND wnd, TMessage& message)
{
    ChildBroadcast b{wnd, &message};
    EnumChildWindows(wnd, &SendToDirectChild, reinterpret_cast<LPARAM>(&b));
}

void InvalidateRightCornerImages(HWND wnd, TsSkinManager* manager, Integer section, int right, int bottom, bool erase)
{
    if (!manager || !manager->IsValidSkinIndex(section))
        return;
    const String& name = manager->Sections[static_cast<std::size_t>(section)].SectionName;
    for (const char* key : {"IMGTOPRIGHT", "IMGBTMRIGHT"}) {
        const Integer i = manager->GetMaskIndex(section, name, key);
        // A section may have one of the two images and not the other; the missing one is skipped
        // and the other still handled.
        if (!manager->IsValidImgIndex(i))
            continue;
        const TsMaskData& mask = manager->Masks[static_cast<std::size_t>(i)];
        // With the corner at (200, 100), a frame 16 wide and a state 12 high, the rectangle runs
        // from (183, 87) to (200, 100), which is 17 by 13 pixels.
        const RECT r{right - MaskFrameWidth(mask) - 1, bottom - MaskStateHeight(mask) - 1, right, bottom};
        InvalidateRect(wnd, &r, erase);
    }
}

void PaintGraphicChildren(HDC dc, TWinControl* control, const TPoint& offset, bool onlyWhenVisible)
{
    // This test must stand before the guard is made: a nested call that owned a guard would clear
    // the flag on leaving, while the outer call is still painting.
    if (paintingGraphicChildren)
        return;
    paintingGraphicChildren = true;
    // Clears the flag at each of the returns below and when something raises; a flag left set
    // would stop graphic children from being painted for good.
    struct Guard {
        ~Guard() { paintingGraphicChildren = false; }
    } guard;

    if (!control->Visible() && !control->ComponentState().Contains(csDesigning) && onlyWhenVisible)
        return;
    if (control->ControlCount() == 0)
        return;
    RECT clip;
    // Nothing of the DC can be drawn to, so the children are not painted and the control's window
    // is sent SKC_SETHALFVISIBLE instead.
    if (GetClipBox(dc, &clip) == NULLREGION || clip.right == clip.left || clip.bottom == clip.top) {
        if (control->HandleAllocated())
            SendSkinCommand(control->Handle(), SKC_SETHALFVISIBLE, 0);
        return;
    }
    // The list is made before the backdrop is asked for and the image created, so a repaint that
    // touches no graphic child ends cheaply.
    std::vector<TControl*> children;
    for (int i = 0; i < control->ControlCount(); ++i)
        if (IsPaintableGraphicChild(control->Controls(i), dc))
            children.push_back(control->Controls(i));
    if (children.empty())
        return;

    TsBackdropQuery query;
    query.ClipRect = TRect{0, 0, control->Width(), control->Height()};
    QueryControlBackdrop(query, control, false);
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);

    // As large as the whole control, so that a child has the same coordinates in the image as in
    // its parent; the offset comes in with the final copy only.
    const TOffscreenImage image(control->Width(), control->Height());
    const HDC memDC = image.DC();
    PaintChildrenOffscreen(memDC, dc, control, children, backdrop);
    // GetPixel gives CLR_INVALID for a corner outside the image, as with a negative Left. The mask
    // turns that into 0xFFFFFF, not the key colour, so such a child is still copied.
    for (TControl* child : children) {
        // A child that left its key colour in its corner wants no copy.
        if ((GetPixel(memDC, child->Left(), child->Top()) & 0xFFFFFF) == 0xFF00FF)
            continue;
        BitBlt(dc, child->Left() + offset.X, child->Top() + offset.Y, child->Width(), child->Height(), memDC,
               child->Left(), child->Top(), SRCCOPY);
    }
}

bool ReadCursorPos(TPoint& point)
{
    // Zeroed first, so that a failed call leaves the caller with (0, 0) and not with stray values.
    POINT p{};
    const bool ok = GetCursorPos(&p) != FALSE;
    point = TPoint{p.x, p.y};
    return ok;
}

void ClientRectInWindow(HWND wnd, TRect& rect)
{
    RECT client{}, window{};
    GetClientRect(wnd, &client);
    GetWindowRect(wnd, &window);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    // Both origins are in screen coordinates, and their difference is the width of the border and
    // caption. A window at (100, 50) whose client starts at (108, 81) gives a rectangle starting
    // at (8, 31).
    OffsetRect(&client, origin.x - window.left, origin.y - window.top);
    rect = TRect{client.left, client.top, client.right, client.bottom};
}

HWND FindTopParentWindow(HWND wnd)
{
    // Climbs until GetParent gives null and keeps the last window found: one without a parent is
    // returned itself, and null stays null.
    for (HWND parent = wnd ? GetParent(wnd) : nullptr; parent; parent = GetParent(wnd))
        wnd = parent;
    return wnd;
}

TCustomForm* FindOwnerForm(TComponent* component)
{
    for (; component; component = component->Owner())
        if (auto* form = dynamic_cast<TCustomForm*>(component))
            return form;
    return nullptr;
}

TCustomFrame* FindOwnerFrame(TComponent* component)
{
    for (; component; component = component->Owner())
        if (auto* frame = dynamic_cast<TCustomFrame*>(component))
            return frame;
    return nullptr;
}

bool ControlReadyForPaint(TControl* control)
{
    if (!control)
        return false;
    if (auto* win = dynamic_cast<TWinControl*>(control); win && !win->HandleAllocated())
        return false;
    if (control->ControlState().Contains(csCreating) || control->ControlState().Contains(csReadingState))
        return false;
    if (control->ComponentState().Contains(csLoading) || control->ComponentState().Contains(csDestroying))
        return false;
    // A control that stands on no parent, such as a top-level form, is not ready by this test even
    // when its window exists.
    return control->Parent() != nullptr;
}

unsigned TextAlignFlags(TControl* control, TAlignment alignment)
{
    unsigned flags = alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT;
    // The control may swap left and right here for right-to-left reading. DrawText heeds
    // DT_VCENTER only together with DT_SINGLELINE, which is not among these flags.
    return control->DrawTextBiDiModeFlags(flags | DT_EXPANDTABS | DT_VCENTER);
}

int AlignedControlsSize(TWinControl* control, TAlign align, bool withGraphic)
{
    // Other alignments, alClient and alNone among them, have no single direction to add up in and
    // give 0.
    if (align != alTop && align != alBottom && align != alLeft && align != alRight)
        return 0;
    int size = 0;
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        if (!child->Visible() || child->Align() != align)
            continue;
        if (!withGraphic && !dynamic_cast<TWinControl*>(child))
            continue;
        // Two visible alTop children 20 and 30 pixels high make 50; their widths play no part.
        size += align == alTop || align == alBottom ? child->Height() : child->Width();
    }
    return size;
}

String ReadWindowClassName(HWND wnd)
{
    char name[129] = {};
    // A name longer than the 128 characters that fit is cut, and a failed call gives 0 and so an
    // empty string.
    const int length = GetClassNameA(wnd, name, sizeof name);
    return String(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool VisualThemesInUse()
{
    if (!UxThemeLib || !SetWindowThemeProc)
        return false;
    using QueryFn = BOOL(WINAPI*)();
    // Both functions are looked up by name at each call, and a library that lacks either counts as
    // one without themes.
    const auto appThemed = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(UxThemeLib, "IsAppThemed")));
    const auto themeActive =
        reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(UxThemeLib, "IsThemeActive")));
    return appThemed && themeActive && appThemed() && themeActive();
}

namespace {
void LoadVisualStyles()
{
    HMODULE lib = LoadLibraryA("UXTHEME");
    // A null handle fails this test too; both globals then stay null, which callers read as no
    // visual styles.
    if (reinterpret_cast<NativeUInt>(lib) <= 32)
        return;
    UxThemeLib = lib;
    SetWindowThemeProc = reinterpret_cast<TSetWindowThemeProc>(
        reinterpret_cast<void*>(GetProcAddress(UxThemeLib, "SetWindowTheme")));
}

void FreeVisualStyles()
{
    // Cleared before the library is unloaded, since the pointer leads into its code.
    SetWindowThemeProc = nullptr;
    if (UxThemeLib)
        FreeLibrary(UxThemeLib);
    UxThemeLib = nullptr;
}
const TUnitRegistration registration("sVclUtils", urSkin, &LoadVisualStyles, &FreeVisualStyles);
} // namespace

namespace {
// The class library's own picture of an unskinned control: its frame edges
// (not a caption), then its background and client painted into the DC at
// the client's place; the class library paints graphic children with it.
void PaintUnskinnedTo(HDC dc, TWinControl* win)
{
    if (!win->HandleAllocated())
        return;
    const LONG_PTR exStyle = GetWindowLongPtrA(win->Handle(), GWL_EXSTYLE);
    RECT frame{0, 0, win->Width(), win->Height()};
    if (exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    // The client's place is asked of the window and not derived from the edge drawn above, so
    // borders, scroll bars and a caption are allowed for.
    TRect client;
    ClientRectInWindow(win->Handle(), client);
    const int saved = SaveDC(dc);
    POINT old;
    // The shift is added to the origin already set, which lets a nested control land inside its
    // parent's place. RestoreDC takes back both this and the clip.
    OffsetViewportOrgEx(dc, client.Left, client.Top, &old);
    IntersectClipRect(dc, 0, 0, client.Width(), client.Height());
    // The background goes first, as the paint that follows may cover only parts of the client.
    win->Perform(WM_ERASEBKGND, reinterpret_cast<NativeUInt>(dc), 0);
    win->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
    RestoreDC(dc, saved);
}
} // namespace

void PaintControlToBitmap(TBitmap* bmp, TControl* control, int x, int y, const TsBorderOffsets* border)
{
    if (!bmp || !control)
        return;
    HDC dc = bmp->Canvas()->Handle();
    // Asked for by itself, a hidden control has no picture, so its place is filled from the
    // parent's backdrop. Here x and y are used; further down the control is drawn at the DC's
    // current origin.
    if (!border && control->Parent() && !control->Visible()) {
        TsBackdropQuery query;
        QueryControlBackdrop(query, control->Parent(), false);
        if (query.Kind == 2 && query.Bmp)
            BitBlt(dc, x, y, control->Width(), control->Height(), query.Bmp->Canvas()->Handle(),
                   query.X + control->Left(), query.Y + control->Top(), SRCCOPY);
        else
            FillSolidRect(dc, TRect{x, y, x + control->Width(), y + control->Height()}, query.Color);
        return;
    }
    const int saved = SaveDC(dc);
    // The clip adds to the one of the outer call, so a child reaching beyond its parent is cut at
    // the parent's edge.
    if (!border)
        IntersectClipRect(dc, 0, 0, control->Width(), control->Height());
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win) {
        // SKC_PRINTDC gives the control the DC before WM_PRINT and zero after it, so the two sends
        // must stay around the print. The windowed branch below keeps the same order.
        SendSkinCommandTo(control, SKC_PRINTDC, reinterpret_cast<NativeInt>(dc));
        control->Perform(WM_PRINT, reinterpret_cast<NativeUInt>(dc), 0);
        SendSkinCommandTo(control, SKC_PRINTDC, 0);
        RestoreDC(dc, saved);
        return;
    }
    // Any answer with a non-zero low byte counts as skinned here, which is looser than the exact 1
    // that BroadcastToControls wants.
    if (win->HandleAllocated() && QuerySkinCommand(win, SKC_ISHANDLED) & 0xFF) {
        SendSkinCommand(win->Handle(), SKC_PRINTDC, reinterpret_cast<NativeInt>(dc));
        SendMessageA(win->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), 0);
        SendSkinCommand(win->Handle(), SKC_PRINTDC, 0);
    } else {
        PaintUnskinnedTo(dc, win);
    }
    // An MDI form's children stand in its MDI client: painted after the
    // form itself, whose client area would cover them, each at its place
    // in the form's window.
    if (auto* form = dynamic_cast<TCustomForm*>(win); form && form->FormStyle() == fsMDIForm && form->HandleAllocated()) {
        RECT formRect{};
        GetWindowRect(form->Handle(), &formRect);
        for (int i = 0; i < MDIChildCount(form); ++i) {
            TCustomForm* child = MDIChildren(form, i);
            if (!child || !child->HandleAllocated() || !IsWindowVisible(child->Handle()))
                continue;
            RECT r{};
            GetWindowRect(child->Handle(), &r);
            const int childSaved = SaveDC(dc);
            // A form at (100, 100) with a child window at (110, 140) shifts the origin by (10,
            // 40). The nested call draws through the same canvas, so it needs the shift in place
            // first.
            OffsetViewportOrgEx(dc, r.left - formRect.left, r.top - formRect.top, nullptr);
            PaintControlToBitmap(bmp, child, r.left - formRect.left, r.top - formRect.top, nullptr);
            RestoreDC(dc, childSaved);
        }
    }
    // Stays at zero for a control without a window; its children are then placed from its outer
    // corner.
    TRect client{};
    if (win->HandleAllocated())
        ClientRectInWindow(win->Handle(), client);
    for (int i = 0; i < win->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(win->Controls(i));
        if (!child || !child->Visible())
            continue;
        // Each child's shift and clip are undone before the next one is placed, else the offsets
        // would add up from child to child.
        const int childSaved = SaveDC(dc);
        POINT old;
        OffsetViewportOrgEx(dc, client.Left + child->Left(), client.Top + child->Top(), &old);
        PaintControlToBitmap(bmp, child, child->Left(), child->Top(), nullptr);
        RestoreDC(dc, childSaved);
    }
    RestoreDC(dc, saved);
    if (border) {
        TRect r = control->ClientRect();
        r = TRect{r.Left + border->X, r.Top + border->Y, r.Right + border->X, r.Bottom + border->Y};
        // The rectangle is held to the last row of the bitmap: at a height of 100 a bottom of 100
        // or more becomes 99. This runs after the painting, because GDI drawing does not leave a
        // usable alpha behind.
        if (r.Bottom >= bmp->Height())
            r.Bottom = bmp->Height() - 1;
        SetRectAlpha(bmp, r, 255, false);
    }
}

void PlaceControlAfter(TWinControl* control, TWinControl* form)
{
    TWinControl* parent = control ? control->Parent() : nullptr;
    if (!parent || !form || form->Parent() != parent)
        return;
    // Taking the control out moves later siblings down by one. With the form at 3 and the control
    // at 1, the form slides to 2 and the place after it is 3, formAt itself; with the control at 5
    // the form stays and the place is 4.
    int formAt = -1, controlAt = -1;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        if (parent->Controls(i) == form)
            formAt = i;
        if (parent->Controls(i) == control)
            controlAt = i;
    }
    // The place counts without the control itself: just after the form.
    if (formAt >= 0)
        parent->SetChildOrder(control, controlAt < formAt ? formAt : formAt + 1);
}
