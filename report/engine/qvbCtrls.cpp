/*
 * Draws and drives three kinds of control: a scrolling window with flat scroll bars, an
 * owner-drawn flat combo box, and a combo box that lists the installed fonts. The scroll window
 * keeps extent, view size and position in fields and copies them to its bars once a window exists.
 * The flat combo box lets the system run the edit line and list, then paints its own frame and
 * arrow over the result and hooks the list window to set its size and place. The font box fills
 * its list from the screen and the printer, keeps up to five recent fonts at the top through the
 * registry, and shows a sample window while the list is open.
 */
#include "report/engine/qvbCtrls.h"

#include <algorithm>
#include <cstring>

#include "classlib/core/Scoped.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>

#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbPrinter.h"

// Mixes channel by channel, with percent as the share of a and d / 2 added so the division rounds
// to nearest. Below 100 the share counts in hundredths, from 100 up in thousandths. With percent
// 30, a channel of 0 in a and 255 in b gives (255 * 70 + 0 + 50) / 100 = 179. System colours are
// resolved to RGB first, since their raw values hold an index and no channels.
TColor MixSystemColors(TColor a, TColor b, int percent)
{
    Cardinal ca = ColorToRGB(a), cb = ColorToRGB(b);
    int d = percent < 100 ? 100 : 1000;
    Cardinal out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int va = static_cast<int>((ca >> shift) & 0xFF), vb = static_cast<int>((cb >> shift) & 0xFF);
        int v = (vb * (d - percent) + va * percent + d / 2) / d;
        out |= static_cast<Cardinal>(v & 0xFF) << shift;
    }
    return static_cast<TColor>(out);
}

// Measures on a screen DC, so it works before any control has a window. The result is ascent plus
// descent, without external leading. The old font is selected back before the DC is released,
// because the font stays the caller's.
int FontTextHeight(TFont* font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->Handle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

// Scroll window ------------------------------------------------------------------------------

TqvbScrollWin::TqvbScrollWin(TComponent* owner) : TCustomControl(owner)
{
    TControlStyle style = ControlStyle();
    style.Include(csNeedsBorderPaint);
    SetControlStyle(style);
}

void TqvbScrollWin::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL;
    // Every system the program runs on has the new-style controls: Ctl3D
    // alone picks the sunken edge.
    if (SingleBorder) {
        if (Ctl3D())
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

// Extents, view sizes and positions set before the window existed are only in the fields, as
// SyncScrollBar returns without a handle. They are sent here, after InitializeFlatSB, each time
// the window is made, so a recreated window keeps its scroll state.
void TqvbScrollWin::CreateWnd()
{
    TCustomControl::CreateWnd();
    InitializeFlatSB(handle_);
    SyncScrollBar(horzExtent_, horzViewSize_, SB_HORZ, horzPos_);
    SyncScrollBar(vertExtent_, vertViewSize_, SB_VERT, vertPos_);
}

// Fills the whole client area itself, since WndProc answers WM_ERASEBKGND without erasing
// anything.
void TqvbScrollWin::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

// The bar's range is inclusive and its page is the view size. With extent 1000 and view 300 the
// system lets the thumb go to 1000 - 300 + 1 = 701, while SetHorzPos and SetVertPos stop at 700.
// When the content is smaller than the view the range becomes 0 to 0, which makes the system hide
// the bar. A negative view size counts as 0, as nPage is unsigned.
void TqvbScrollWin::SyncScrollBar(int extent, int viewSize, int bar, int pos)
{
    if (!handle_)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    si.nMin = 0;
    si.nMax = extent < viewSize ? 0 : extent;
    si.nPage = static_cast<UINT>(std::max(viewSize, 0));
    si.nPos = si.nTrackPos = pos;
    FlatSB_SetScrollInfo(handle_, bar, &si, TRUE);
}

// Keeps the position between 0 and extent less view size. The outer max comes last so that 0 wins
// when the view is the larger: extent 200 and view 500 give an upper limit of -300, and the result
// is 0. HorzScrolled runs only on a real change, after the field and the bar hold the new value,
// so it can read the new position.
void TqvbScrollWin::SetHorzPos(int value)
{
    value = std::max(std::min(value, horzExtent_ - horzViewSize_), 0);
    if (value == horzPos_)
        return;
    horzPos_ = value;
    if (handle_)
        FlatSB_SetScrollPos(handle_, SB_HORZ, value, TRUE);
    HorzScrolled();
}

// The vertical twin of SetHorzPos, with the same clamping and the same order: field, bar, then
// VertScrolled.
void TqvbScrollWin::SetVertPos(int value)
{
    value = std::max(std::min(value, vertExtent_ - vertViewSize_), 0);
    if (value == vertPos_)
        return;
    vertPos_ = value;
    if (handle_)
        FlatSB_SetScrollPos(handle_, SB_VERT, value, TRUE);
    VertScrolled();
}

void TqvbScrollWin::SetHorzExtent(int value)
{
    horzExtent_ = value;
    SyncScrollBar(horzExtent_, horzViewSize_, SB_HORZ, horzPos_);
}

void TqvbScrollWin::SetVertExtent(int value)
{
    vertExtent_ = value;
    SyncScrollBar(vertExtent_, vertViewSize_, SB_VERT, vertPos_);
}

void TqvbScrollWin::SetHorzViewSize(int value)
{
    horzViewSize_ = value;
    SyncScrollBar(horzExtent_, horzViewSize_, SB_HORZ, horzPos_);
}

void TqvbScrollWin::SetVertViewSize(int value)
{
    vertViewSize_ = value;
    SyncScrollBar(vertExtent_, vertViewSize_, SB_VERT, vertPos_);
}

// Falls back to the position from the message when the bar can't be asked.
int TqvbScrollWin::ReadTrackPos(int bar, int messagePos) const
{
    // The message carries only 16 bits of the position; the bar has all 32.
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_TRACKPOS;
    return FlatSB_GetScrollInfo(handle_, bar, &si) ? si.nTrackPos : messagePos;
}

// Turns a scroll code into a wanted position and leaves the limits to SetHorzPos and SetVertPos.
// SB_BOTTOM may therefore ask for the whole extent and ends at extent less view size. The left and
// right codes have the same values as the up and down ones, so one switch serves both bars. Other
// codes, such as SB_ENDSCROLL, change nothing.
void TqvbScrollWin::Scroll(int bar, int code, int messagePos)
{
    int pos = bar == SB_HORZ ? horzPos_ : vertPos_;
    int extent = bar == SB_HORZ ? horzExtent_ : vertExtent_;
    switch (code) {
    case SB_LINEUP: pos -= LineStep; break;
    case SB_LINEDOWN: pos += LineStep; break;
    case SB_PAGEUP: pos -= PageStep; break;
    case SB_PAGEDOWN: pos += PageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = ReadTrackPos(bar, messagePos); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = extent; break;
    default: return;
    }
    if (bar == SB_HORZ)
        SetHorzPos(pos);
    else
        SetVertPos(pos);
}

void TqvbScrollWin::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_ERASEBKGND: message.Result = 1; return;
    // Claims arrows, Tab and all other keys, which a dialog would otherwise use to move between
    // controls.
    case WM_GETDLGCODE: message.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS; return;
    case CM_CTL3DCHANGED:
        // The single border is an edge or a line by Ctl3D.
        if (SingleBorder && HandleAllocated())
            RecreateWnd();
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(message.WParam),
               static_cast<short>(HIWORD(message.WParam)));
        message.Result = 0;
        return;
    }
    TCustomControl::WndProc(message);
}

// Flat combo box -----------------------------------------------------------------------------

TqvbCustomComboBox::TqvbCustomComboBox(TComponent* owner) : TCustomComboBox(owner)
{
    SetWidth(100);
    itemHeight_ = FontTextHeight(Font());
}

// A value of 0 or less means the list is as wide as the box. The field is kept without a window,
// and CreateWnd calls this again to send it.
void TqvbCustomComboBox::SetListWidth(int value)
{
    listWidth_ = value;
    if (handle_)
        SendMessageA(handle_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(value > 0 ? value : Width()), 0);
}

TqvbCustomComboBox::~TqvbCustomComboBox()
{
    // The list window's hook calls into this object: it goes before the
    // window does.
    UnhookDropList();
}

// The style bits overlap, so all the combo kinds are cleared before one is set. CBS_DROPDOWN gives
// the box a separate edit window, which PlaceEdit and ApplyReadOnly work on. CBS_HASSTRINGS makes
// the owner-drawn box still keep the item texts itself.
void TqvbCustomComboBox::CreateParams(TCreateParams& params)
{
    TCustomComboBox::CreateParams(params);
    params.Style &= ~static_cast<DWORD>(CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
    params.Style |= CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
}

void TqvbCustomComboBox::DrawItem(const void* data)
{
    if (OnDrawItem) {
        TCustomComboBox::DrawItem(data);
        return;
    }
    const auto* item = static_cast<const DRAWITEMSTRUCT*>(data);
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    bool selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The item ID is -1 when there is no item to draw, for instance in an empty box. Then only the
    // background is painted.
    int index = static_cast<int>(item->itemID);
    if (index < 0 || index >= Items()->Count())
        return;
    const String text = Items()->Strings(index);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    r.left += 2;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DrawTextBiDiModeFlags(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
}

// Sends everything held in fields to the new window. It runs again after each RecreateWnd, so a
// setting that must outlive the window needs a line here as well as in its setter.
void TqvbCustomComboBox::CreateWnd()
{
    TCustomComboBox::CreateWnd();
    if (itemHeight_ > 0) {
        // Item -1 stands for the edit part of the box; item 0 sets the height of all list rows, as
        // they are of fixed height.
        SendMessageA(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
        SendMessageA(handle_, CB_SETITEMHEIGHT, 0, itemHeight_);
    }
    SetListWidth(listWidth_);
    HookDropList();
    PlaceEdit();
    ApplyReadOnly();
    if (maxLength_ > 0)
        SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

// Zero means no limit of its own: CreateWnd then sends nothing, and a live window takes a limit of
// 0 as the system's maximum. Negative values become 0.
void TqvbCustomComboBox::SetMaxLength(int value)
{
    maxLength_ = value < 0 ? 0 : value;
    if (HandleAllocated())
        SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

bool TqvbCustomComboBox::Sorted() const
{
    auto* list = dynamic_cast<TStringList*>(Items());
    return list && list->Sorted();
}

// The items are sorted in place; the window's list is filled anew from them.
void TqvbCustomComboBox::SetSorted(bool value)
{
    if (auto* list = dynamic_cast<TStringList*>(Items()))
        list->SetSorted(value);
}

void TqvbCustomComboBox::SetReadOnly(bool value)
{
    readOnly_ = value;
    ApplyReadOnly();
}

// Read-only concerns typing in the edit line; choosing from the list still works. When hwndItem is
// the box itself there is no separate edit window to tell. Without a window the field waits for
// CreateWnd.
void TqvbCustomComboBox::ApplyReadOnly()
{
    if (!HandleAllocated())
        return;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(handle_, &info) && info.hwndItem && info.hwndItem != handle_)
        SendMessageA(info.hwndItem, EM_SETREADONLY, readOnly_ ? TRUE : FALSE, 0);
}

// Gives the list its own procedure back while the window still exists.
void TqvbCustomComboBox::DestroyWnd()
{
    UnhookDropList();
    TCustomComboBox::DestroyWnd();
}

namespace {
// The window property through which DropListWindowProc finds its box from the bare window handle.
const char* const kComboProp = "XMLT.qvbComboBox";
}

// The drop-down list is a window of its own, so its messages don't reach WndProc and its procedure
// is replaced. Any earlier hook goes first: hooking twice would save DropListWindowProc as the
// previous procedure, which would then call itself without end. The property is set before the
// procedure is swapped, as the hook needs it from its first message.
void TqvbCustomComboBox::HookDropList()
{
    UnhookDropList();
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(handle_, &info) || !info.hwndList)
        return;
    listWindow_ = info.hwndList;
    SetPropA(listWindow_, kComboProp, this);
    WNDPROC hook = &DropListWindowProc;
    listPrevProc_ = reinterpret_cast<void*>(
        SetWindowLongPtrA(listWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook)));
}

// May be called repeatedly: a null listWindow_ means there is no hook. The system can destroy the
// list first, hence the IsWindow test before the procedure and property are put back.
void TqvbCustomComboBox::UnhookDropList()
{
    if (!listWindow_)
        return;
    if (IsWindow(listWindow_)) {
        SetWindowLongPtrA(listWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listPrevProc_));
        RemovePropA(listWindow_, kComboProp);
    }
    listWindow_ = nullptr;
    listPrevProc_ = nullptr;
}

// Finds the box and passes the message to its DropListMessage. Without the property there is no
// saved procedure to reach, so the system's default one answers.
intptr_t __stdcall TqvbCustomComboBox::DropListWindowProc(HWND window, unsigned msg, uintptr_t wParam,
                                                          intptr_t lParam)
{
    auto* box = static_cast<TqvbCustomComboBox*>(GetPropA(window, kComboProp));
    if (!box)
        return DefWindowProcA(window, msg, wParam, lParam);
    return box->DropListMessage(msg, wParam, lParam);
}

// Full rows for the smaller of DropDownCount and the item count, plus 2 pixels. Rows of 16 with 20
// items and a DropDownCount of 8 give 16 * 8 + 2 = 130. An empty list still gets one row, 18 here.
// Without a window the font's height stands in for the row height.
int TqvbCustomComboBox::DropDownHeight() const
{
    int itemHeight = HandleAllocated() ? static_cast<int>(SendMessageA(handle_, CB_GETITEMHEIGHT, 0, 0))
                                       : FontTextHeight(Font());
    int count = Items()->Count();
    if (DropDownCount() > 0 && count > 0)
        return itemHeight * std::min(DropDownCount(), count) + 2;
    return itemHeight + 2;
}

// Sees the list's messages before the list does. Returning 0 keeps a message from it; whatever
// breaks out of the switch goes on to the list's own procedure.
intptr_t TqvbCustomComboBox::DropListMessage(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Overrides the size the system chose, so ListWidth and DropDownHeight decide it. Size and
        // place are changed only if the message isn't flagged to leave them alone.
        int width = listWidth_ > 0 ? listWidth_ : Width();
        int height = DropDownHeight();
        UpdateOpensUpward();
        if ((pos->flags & SWP_NOSIZE) == 0) {
            pos->cx = width;
            pos->cy = height;
        }
        // Above the box the shorter list still has to touch it.
        if ((pos->flags & SWP_NOMOVE) == 0 && opensUpward_) {
            RECT box;
            GetWindowRect(handle_, &box);
            pos->y = box.top - height;
        }
        return 0;
    }
    case LB_SETTOPINDEX:
        // The list of a box whose choice is on its first page stays at the top.
        if (ItemIndex() <= DropDownCount())
            return 0;
        break;
    case WM_NCDESTROY: {
        // The list goes with the box's window: the hook lets go of it.
        HWND list = listWindow_;
        // Both the procedure and the window are copied first, because UnhookDropList clears the
        // fields and the message must still reach the list's own procedure.
        auto prev = reinterpret_cast<WNDPROC>(listPrevProc_);
        UnhookDropList();
        return CallWindowProcA(prev, list, msg, wParam, lParam);
    }
    }
    return CallWindowProcA(reinterpret_cast<WNDPROC>(listPrevProc_), listWindow_, msg, wParam, lParam);
}

// Estimates where an opened list would end, in screen coordinates, and compares it with the height
// of the primary screen. With a font height of 13 and a list of 130 the end lies 13 + 130 + 6 =
// 149 below the client top. On a screen 1080 high, a box at 900 ends at 1049 and opens down; one
// at 950 ends at 1099 and opens up. Only y counts in the result.
void TqvbCustomComboBox::UpdateOpensUpward()
{
    POINT below{listWidth_ > 0 ? listWidth_ : Width(), FontTextHeight(Font()) + DropDownHeight() + 6};
    ::ClientToScreen(handle_, &below);
    opensUpward_ = below.y > GetSystemMetrics(SM_CYSCREEN);
}

// The edit line starts where the image area ends: WM_PAINT gives PaintEditImage the strip from 3
// to ImageGap + 3. Change the two together. On the right it leaves room for the arrow button and
// its separator line.
TRect TqvbCustomComboBox::EditRect() const
{
    return TRect(ImageGap + 3, 3, Width() - ArrowWidth - 5, Height() - 3);
}

void TqvbCustomComboBox::PlaceEdit()
{
    if (!HandleAllocated())
        return;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(handle_, &info) || !info.hwndItem || info.hwndItem == handle_)
        return;
    TRect r = EditRect();
    SetWindowPos(info.hwndItem, nullptr, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The focus usually sits in the edit line, a child window, so the box's own handle isn't the only
// one to look for.
bool TqvbCustomComboBox::IsHot() const
{
    if (mouseInside_ || DroppedDown())
        return true;
    HWND focus = GetFocus();
    return focus && handle_ && (focus == handle_ || IsChild(handle_, focus));
}

// Draws in window coordinates, as the DC covers the whole window. The outer frame shows the hot
// state; the two inside it, in window colour, cover the system's own edge. The innermost is cut
// short on the right so that it stays clear of the arrow button.
void TqvbCustomComboBox::PaintBorder(HDC dc, bool hot)
{
    RECT r;
    GetWindowRect(handle_, &r);
    OffsetRect(&r, -r.left, -r.top);
    FrameRect(dc, &r, GetSysColorBrush(hot ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    InflateRect(&r, -1, -1);
    r.right -= ArrowWidth + 2;
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
}

// Draws a triangle pointing down from three lines. LineTo leaves out its end point, so they cover
// 5, 3 and 1 pixels: x to x + 4, then x + 1 to x + 3, then x + 2.
void TqvbCustomComboBox::PaintArrow(HDC dc, int x, int y, TColor colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(colour));
    HGDIOBJ old = SelectObject(dc, pen);
    for (int i = 0; i < 3; ++i) {
        MoveToEx(dc, x + i, y + i, nullptr);
        LineTo(dc, x - i + 5, y + i);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Here the image strip is only blanked; TqvbFontComboBox draws the font's glyph in it.
void TqvbCustomComboBox::PaintEditImage(HDC dc, int, const TRect& rect)
{
    if (ImageGap <= 0)
        return;
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
}

void TqvbCustomComboBox::PaintDisabled(HDC dc)
{
    RECT r;
    GetWindowRect(handle_, &r);
    OffsetRect(&r, -r.left, -r.top);
    // The disabled edit line keeps its own grey text: the face goes round it.
    int saved = SaveDC(dc);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(handle_, &info) && info.hwndItem && info.hwndItem != handle_) {
        RECT edit;
        GetWindowRect(info.hwndItem, &edit);
        RECT box;
        GetWindowRect(handle_, &box);
        // Both rectangles are in screen coordinates; the DC starts at the window's corner, so the
        // box's origin is taken off before the edit line is cut out of the clip.
        OffsetRect(&edit, -box.left, -box.top);
        ExcludeClipRect(dc, edit.left, edit.top, edit.right, edit.bottom);
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // Ends the clipping around the edit line, so the frame and arrow are drawn whole.
    RestoreDC(dc, saved);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    int w = Width(), h = Height();
    PaintArrow(dc, (ArrowWidth + 1) / 2 + w - ArrowWidth - 4, (h - 4) / 2 + 1, clGrayText);
}

// The height reaches the system in CreateWnd, so an existing window is made anew. Without one,
// only the field is set.
void TqvbCustomComboBox::SetItemHeightValue(int value)
{
    itemHeight_ = value;
    if (HandleAllocated())
        RecreateWnd();
}

void TqvbCustomComboBox::FitItemHeight() { SetItemHeightValue(FontTextHeight(Font())); }

// State: 0 normal, 1 hot, 2 pressed.
void TqvbCustomComboBox::PaintArrowButton(HDC dc, int state)
{
    int w = Width(), h = Height();
    RECT b{w - ArrowWidth - 3, 1, w - 1, h - 1};
    // Hot is 30 percent highlight over the window colour, pressed 50 percent. Normal is the plain
    // button face with a frame in window colour.
    TColor fill = state == 0 ? clBtnFace : MixSystemColors(clHighlight, clWindow, state == 1 ? 30 : 50);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(fill));
    FillRect(dc, &b, brush);
    DeleteObject(brush);
    if (state == 0)
        FrameRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
    // The separator stands one pixel left of the button's rectangle, in the highlight colour when
    // hot or pressed.
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(state == 0 ? clWindow : clHighlight));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, w - ArrowWidth - 4, 1, nullptr);
    LineTo(dc, w - ArrowWidth - 4, h - 1);
    SelectObject(dc, old);
    DeleteObject(pen);
    int x = (ArrowWidth + 1) / 2 + w - ArrowWidth - 4;
    int y = (h - 4) / 2 + 1;
    PaintArrow(dc, x, y, state == 2 ? clCaptionText : clBtnText);
}

void TqvbCustomComboBox::WndProc(TMessage& message)
{
    switch (message.Msg) {
    // The box's parent sends its owner-draw request back to it as this message; a result of 1 says
    // the item was drawn.
    case CN_DRAWITEM:
        DrawItem(reinterpret_cast<const void*>(message.LParam));
        message.Result = 1;
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        mouseInside_ = message.Msg == CM_MOUSEENTER;
        Invalidate();
        break;
    case CN_COMMAND:
        switch (HIWORD(message.WParam)) {
        case CBN_DROPDOWN:
            // Known before the list shows, for whatever goes with it.
            if (handle_)
                UpdateOpensUpward();
            break;
        case CBN_SETFOCUS:
        case CBN_KILLFOCUS:
        case CBN_CLOSEUP:
            // The edit line's focus and the list closing change the look
            // (hot or normal border and button): the combo box reports both
            // from its edit window, so they need no hook on that window.
            TCustomComboBox::WndProc(message);
            Invalidate();
            return;
        }
        break;
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case WM_SETFONT:
        // The system lays the edit line out for its own, wider button.
        TCustomComboBox::WndProc(message);
        PlaceEdit();
        return;
    case WM_PAINT: {
        // The system paints the edit and list parts; the frame and the
        // arrow button are drawn over its own.
        TCustomComboBox::WndProc(message);
        // Handling the message may have cost the box its window, and then there is nothing left to
        // draw on.
        if (!handle_)
            return;
        // The frame lies outside the client area, so the DC has to cover the whole window.
        HDC dc = GetWindowDC(handle_);
        if (Enabled()) {
            PaintEditImage(dc, ItemIndex(), TRect(3, 3, ImageGap + 3, Height() - 3));
            bool hot = IsHot();
            PaintBorder(dc, hot);
            // An open list shows the button pressed, whatever the mouse does.
            PaintArrowButton(dc, DroppedDown() ? 2 : hot ? 1 : 0);
        } else {
            PaintDisabled(dc);
        }
        ReleaseDC(handle_, dc);
        return;
    }
    case CM_ENABLEDCHANGED:
    case WM_SETTEXT:
        TCustomComboBox::WndProc(message);
        Invalidate();
        return;
    case CM_FONTCHANGED:
        TCustomComboBox::WndProc(message);
        // Rows follow the font's height, and for a live box this makes the window anew.
        FitItemHeight();
        return;
    }
    TCustomComboBox::WndProc(message);
}

void TqvbComboBox::Publish(TPublisher& p)
{
    using C = TqvbComboBox;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("BiDiMode", &C::BiDiMode, &C::SetBiDiMode).Default(bdLeftToRight);
    p.Property("ParentBiDiMode", &C::ParentBiDiMode, &C::SetParentBiDiMode).Default(true);
    // Must agree with the count a new box starts with: a value equal to the default isn't written
    // to the form text.
    p.Property("DropDownCount", &C::DropDownCount, &C::SetDropDownCount).Default(8);
    p.Property("ItemHeight", &C::ItemHeight, &C::SetItemHeight);
    p.Property("MaxLength", &C::MaxLength, &C::SetMaxLength).Default(0);
    p.Property("Sorted", &C::Sorted, &C::SetSorted).Default(false);
    p.Property("Items", &C::Items, &C::SetItems);
    p.Property("ListWidth", &C::ListWidth, &C::SetListWidth).Default(0);
    p.Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
    p.Property("ItemIndex", &C::ItemIndex, &C::SetItemIndex).Default(-1);
    p.Property("Text", &C::Text, &C::SetText);
    p.Property("OnChange", &C::OnChange);
    p.Property("OnDrawItem", &C::OnDrawItem);
    p.Property("OnDropDown", &C::OnDropDown);
}

// Font combo box ------------------------------------------------------------------------------

namespace {
// What one listing of fonts fills: the names for the list, and for each name the type bits the
// system reported. It owns neither container.
struct FontCollector {
    TStringList* names;
    std::map<String, int>* types;
};

int CALLBACK AddFontFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data)
{
    auto* c = reinterpret_cast<FontCollector*>(data);
    String name(font->lfFaceName, strnlen(font->lfFaceName, sizeof(font->lfFaceName)));
    // Asking for all character sets reports a family once per set, so a name already known is
    // skipped. The first type found stays, and FillFontList asks the screen before the printer, so
    // the screen's type wins.
    if (!name.empty() && c->types->find(name) == c->types->end()) {
        (*c->types)[name] = static_cast<int>(type);
        c->names->Add(name);
    }
    // Any value but 0 lets the listing go on.
    return 1;
}

void EnumerateFonts(HDC dc, FontCollector& collector)
{
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &lf, &AddFontFamily, reinterpret_cast<LPARAM>(&collector), 0);
}

// Gives an empty string when the value is missing, isn't REG_SZ or doesn't fit. One byte of the
// zeroed buffer is withheld from the call, so the text always ends in a null even if the stored
// data has none.
String ReadRegString(HKEY key, const String& name)
{
    char buffer[256] = {};
    DWORD size = sizeof(buffer) - 1, type = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return String();
    return String(buffer);
}

void WriteRegString(HKEY key, const String& name, const String& value)
{
    // The size of a REG_SZ value includes its closing null, hence the + 1.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void WriteRegInt(HKEY key, const String& name, int value)
{
    DWORD v = static_cast<DWORD>(value);
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
}

// The key under HKEY_CURRENT_USER, created when missing; closed on leaving.
struct RegKey {
    // Stays null when the key can't be opened or created; users of the struct test it before
    // reading or writing.
    HKEY key = nullptr;
    explicit RegKey(const String& path)
    {
        // The registry call takes no path with a leading backslash, and the default path of
        // RegistryKey has one.
        String sub = !path.empty() && path[0] == '\\' ? path.substr(1) : path;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            key = nullptr;
    }
    ~RegKey()
    {
        if (key)
            RegCloseKey(key);
    }
};
} // namespace

// Returns null when the program has no such bitmap resource or it fails to load, and callers must
// cope with that. Otherwise the bitmap belongs to the caller; TqvbFontComboBox deletes its two in
// the destructor.
TBitmap* LoadGlyphBitmap(const String& name)
{
    HMODULE module = GetModuleHandleA(nullptr);
    if (!FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(2))) // RT_BITMAP
        return nullptr;
    auto* bitmap = new TBitmap;
    try {
        bitmap->LoadFromResourceName(reinterpret_cast<NativeUInt>(module), name);
    } catch (const Exception&) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

namespace {
// Draws the glyph with its transparent colour see-through, as a brush copy
// does: the glyph's pixels go where a mask of that colour leaves room.
void DrawGlyph(HDC dc, int x, int y, TBitmap* glyph)
{
    int w = glyph->Width(), h = glyph->Height();
    HDC source = glyph->Canvas()->Handle();
    HDC maskDC = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(maskDC, mask);
    // Copying colour to monochrome turns pixels of the source's background colour white and all
    // others black. With the transparent colour as background, the mask is white where the glyph
    // is see-through.
    COLORREF oldBk = SetBkColor(source, ColorToRGB(glyph->TransparentColor()));
    BitBlt(maskDC, 0, 0, w, h, source, 0, 0, SRCCOPY);
    SetBkColor(source, oldBk);
    // Going back to colour, the mask's 0 bits take the text colour and its 1 bits the background
    // colour, so black and white are set to keep the mask's meaning.
    COLORREF bk = SetBkColor(dc, RGB(255, 255, 255));
    COLORREF fg = SetTextColor(dc, RGB(0, 0, 0));
    // XOR, AND and XOR leave the target alone where the mask is white and put the glyph where it
    // is black. For target 5A and glyph F0 (hex) the first step gives AA. Under white it stays AA
    // and the last step returns 5A; under black it becomes 0 and the last step gives F0.
    BitBlt(dc, x, y, w, h, source, 0, 0, SRCINVERT);
    BitBlt(dc, x, y, w, h, maskDC, 0, 0, SRCAND);
    BitBlt(dc, x, y, w, h, source, 0, 0, SRCINVERT);
    SetBkColor(dc, bk);
    SetTextColor(dc, fg);
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(maskDC, oldMask);
    DeleteObject(mask);
    DeleteDC(maskDC);
}
} // namespace

TqvbFontPreview::TqvbFontPreview(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 200, 50);
    SetVisible(false);
    SamplePanel = New<TPanel>(this);
    SamplePanel->SetColor(clWindow);
    SamplePanel->SetBorderStyle(TBorderStyle::bsSingle);
    SamplePanel->SetBevelOuter(bvNone);
    SamplePanel->SetBevelInner(bvNone);
    // The panel has a font of its own, as DrawItem sets its face to the font under the highlight.
    SamplePanel->SetParentFont(false);
    SamplePanel->Font()->SetColor(clWindowText);
    SamplePanel->Font()->SetSize(18);
    SamplePanel->SetAlign(alClient);
    SamplePanel->SetParent(this);
}

// Makes a popup window without a parent, so the sample can reach beyond the form. The style is
// replaced outright, dropping the child style a control normally has. WS_EX_TOOLWINDOW keeps it
// off the taskbar, and CS_SAVEBITS lets the system restore what lay underneath when it hides.
void TqvbFontPreview::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.Style = WS_POPUP | WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_TOOLWINDOW;
    params.WindowClassStyle |= CS_SAVEBITS;
    params.WndParent = nullptr;
}

// The sample window is made only outside the designer, so SamplePopup may be null and each use
// tests it. The glyphs are loaded before FitItemHeight, which measures one of them.
TqvbFontComboBox::TqvbFontComboBox(TComponent* owner) : TqvbCustomComboBox(owner)
{
    SetDropDownCount(12);
    SetWidth(150);
    SetReadOnly(true);
    ImageGap = 16;
    if (!ComponentState().Contains(csDesigning))
        SamplePopup = New<TqvbFontPreview>(this);
    TrueTypeGlyph = LoadGlyphBitmap("QVBTRUETYPE_FNT");
    DeviceGlyph = LoadGlyphBitmap("QVBDEVICE_FNT");
    FitItemHeight();
}

TqvbFontComboBox::~TqvbFontComboBox()
{
    delete TrueTypeGlyph;
    delete DeviceGlyph;
}

// The TrueType bit is tested first and wins if both are set. Other types, and the 0 FontType gives
// for an unknown name, have no glyph.
TBitmap* TqvbFontComboBox::GlyphFor(int fontType) const
{
    if (fontType & TRUETYPE_FONTTYPE)
        return TrueTypeGlyph;
    if (fontType & DEVICE_FONTTYPE)
        return DeviceGlyph;
    return nullptr;
}

// Takes the text height, or the glyph's height plus 1 when the glyph is at least as tall. A glyph
// 12 high gives 16 with text 16 high, but 13 with text 11 high.
void TqvbFontComboBox::FitItemHeight()
{
    int text = FontTextHeight(Font());
    SetItemHeightValue(!TrueTypeGlyph || TrueTypeGlyph->Height() < text ? text : TrueTypeGlyph->Height() + 1);
}

void TqvbFontComboBox::PaintEditImage(HDC dc, int, const TRect& rect)
{
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    // A text that isn't a known font name has type 0, so the strip stays blank.
    if (TBitmap* glyph = GlyphFor(FontType(Text())))
        DrawGlyph(dc, rect.Left + 1, (rect.Top + rect.Bottom - glyph->Height()) / 2, glyph);
}

void TqvbFontComboBox::DrawItem(const void* data)
{
    const auto* item = static_cast<const DRAWITEMSTRUCT*>(data);
    int index = static_cast<int>(item->itemID);
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    bool selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (index < 0 || index >= Items()->Count())
        return;
    String name = Items()->Strings(index);
    // Drawing the highlighted row is also what updates the sample, so it follows the highlight as
    // it moves through the list.
    if (selected && SamplePopup) {
        SamplePopup->SamplePanel->SetCaption(name);
        SamplePopup->SamplePanel->Font()->SetName(name);
    }
    RECT text = r;
    if (TBitmap* glyph = GlyphFor(FontType(name))) {
        DrawGlyph(dc, r.left + 1, (r.top + r.bottom - glyph->Height()) / 2, glyph);
        text.left += glyph->Width() + 2;
    } else {
        // A row without a glyph is indented by a fixed amount, to keep the names roughly in one
        // column.
        text.left += 15 + 2;
    }
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextA(dc, name.c_str(), static_cast<int>(name.size()), &text,
              DrawTextBiDiModeFlags(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
    SelectObject(dc, old);
    // The lines below are needed when the row is drawn whole or its selection changes, not for a
    // mere change of focus; the part of the box above the list gets none.
    if ((item->itemAction & ODA_DRAWENTIRE) == 0 && (item->itemAction & ODA_SELECT) == 0)
        return;
    if ((item->itemState & ODS_COMBOBOXEDIT) != 0)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Two lines part the recent fonts from the full list. recentCount_ is the index of the last
    // recent font, not their number: with three of them it is 2, and the lines go near the bottom
    // of row 2 and at the top of row 3. At -1 there are none; row 0 would then match the second
    // test, which is why that one checks for -1.
    if (index == recentCount_) {
        MoveToEx(dc, r.left, r.bottom - 2, nullptr);
        LineTo(dc, r.right, r.bottom - 2);
    }
    if (recentCount_ != -1 && index == recentCount_ + 1) {
        MoveToEx(dc, r.left, r.top, nullptr);
        LineTo(dc, r.right, r.top);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Places the sample right of the box and below it, then corrects each direction. It relies on
// OpensUpward being up to date, so WndProc calls UpdateOpensUpward first.
void TqvbFontComboBox::ShowSample()
{
    if (!SamplePopup || !HandleAllocated())
        return;
    RECT box;
    GetWindowRect(handle_, &box);
    int w = SamplePopup->Width(), h = SamplePopup->Height();
    int x = box.right + 1, y = box.bottom;
    // Past the right edge of the screen it goes left of the box instead.
    if (x + w > GetSystemMetrics(SM_CXSCREEN))
        x = box.left - w - 1;
    // Beside a list that opens upward it stands above the box as well.
    if (OpensUpward())
        y = box.top - h;
    HWND popup = SamplePopup->Handle();
    // SWP_NOACTIVATE leaves the focus in the box; taking it away would close the list.
    SetWindowPos(popup, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The window already shows; this brings the control's own state in line, so that
    // SetVisible(false) on closing takes effect.
    SamplePopup->SetVisible(true);
}

String TqvbFontComboBox::RegistryKey() const
{
    return MRURegKey.empty() ? String("\\Software\\Larquents\\MRUFont") : MRURegKey;
}

// 0 means the name isn't among the fonts found.
int TqvbFontComboBox::FontType(const String& name) const
{
    auto it = fontTypes_.find(name);
    return it == fontTypes_.end() ? 0 : it->second;
}

void TqvbFontComboBox::CreateWnd()
{
    TqvbCustomComboBox::CreateWnd();
    // A box made in code is never loaded: its list is filled with its window.
    if (Items()->Count() == 0)
        ReloadFonts();
}

void TqvbFontComboBox::Loaded()
{
    TqvbCustomComboBox::Loaded();
    ReloadFonts();
}

// Fills the list again and picks the first entry if the current text isn't in it. refilling_ is up
// the whole time, so that Click doesn't report these changes as the user's choice. In the designer
// the list isn't filled.
void TqvbFontComboBox::ReloadFonts()
{
    if (ComponentState().Contains(csDesigning))
        return;
    refilling_ = true;
    String text = Text();
    {
        // Lowers the flag if the filling throws. On success it is dismissed, because the flag must
        // stay up through SetItemIndex below.
        TScopeExit undoOnError([&] { refilling_ = false; });
        FillFontList();
        undoOnError.Dismiss();
    }
    if (Items()->IndexOf(text) < 0 && Items()->Count() > 0)
        SetItemIndex(0);
    refilling_ = false;
}

void TqvbFontComboBox::FillFontList()
{
    TStringList names;
    // Sorted here, so the box's list gets the names in order; the recent ones are then put on top
    // as extra entries and also keep their place below.
    names.SetSorted(true);
    fontTypes_.clear();
    FontCollector collector{&names, &fontTypes_};
    HDC screen = GetDC(nullptr);
    EnumerateFonts(screen, collector);
    ReleaseDC(nullptr, screen);
    try {
        TqvbPrinters* printers = GetPrinterList();
        if (printers->HasPhysicalPrinters())
            if (auto* printer = dynamic_cast<TqvbPrinter*>(printers->GetCurrentPrinter()); printer && printer->DC())
                EnumerateFonts(static_cast<HDC>(printer->DC()), collector);
    } catch (const Exception&) {
        // Printer fonts are a bonus: the screen's list stands without them.
    }
    Items()->Assign(&names);
    if (!ShowMRU)
        return;
    recentCount_ = -1;
    RegKey reg(RegistryKey());
    // Runs from the oldest slot to the newest, as each name goes in at the top. With A in Font0
    // and B in Font1, B goes in first and A above it, and recentCount_ ends at 1.
    for (int i = 4; i >= 0; --i) {
        String digit = IntToStr(i);
        String name = reg.key ? ReadRegString(reg.key, "Font" + digit) : String();
        if (!name.empty() && names.IndexOf(name) >= 0) {
            // Its mark shows the type the system reports for the face now;
            // the "FontType" value remembers the type it had when chosen,
            // which a font installed again since may no longer have.
            Items()->Insert(0, name);
            ++recentCount_;
        } else if (reg.key) {
            // A font no longer installed drops out of the list.
            WriteRegString(reg.key, "Font" + digit, String());
            WriteRegInt(reg.key, "FontType" + digit, 0);
        }
    }
}

// Moves the chosen font to the top of the recent ones and saves them. Index 0 is already there and
// -1 is no choice, so neither changes anything.
void TqvbFontComboBox::CloseUp()
{
    int i = ItemIndex();
    if (i <= 0 || !ShowMRU)
        return;
    String name = Items()->Strings(i);
    // Finds the first entry of that name. A recent font picked from the full list below is thus
    // found in the recent part, and is moved instead of added twice.
    int first = Items()->IndexOf(name);
    if (first > recentCount_) {
        Items()->Insert(0, name);
        SetItemIndex(0);
        // At 4 there were already five recent fonts and the insertion made six: the oldest, now at
        // index 5, goes and the count stays. Otherwise the recent part has grown by one.
        if (recentCount_ > 3)
            Items()->Delete(5);
        else
            ++recentCount_;
    } else {
        Items()->Delete(first);
        Items()->Insert(0, name);
        SetItemIndex(0);
    }
    WriteRecent();
}

// Writes all five slots each time. Those past recentCount_ get an empty name and type 0, so no
// older entry survives there: with recentCount_ at 1, Font0 and Font1 hold names and Font2 to
// Font4 are blank.
void TqvbFontComboBox::WriteRecent()
{
    RegKey reg(RegistryKey());
    if (!reg.key)
        return;
    for (int i = 0; i <= 4; ++i) {
        String digit = IntToStr(i);
        String name = i <= recentCount_ ? Items()->Strings(i) : String();
        WriteRegString(reg.key, "Font" + digit, name);
        WriteRegInt(reg.key, "FontType" + digit, name.empty() ? 0 : FontType(name));
    }
}

void TqvbFontComboBox::WndProc(TMessage& message)
{
    if (message.Msg == CN_DRAWITEM) {
        DrawItem(reinterpret_cast<const void*>(message.LParam));
        message.Result = 1;
        return;
    }
    if (message.Msg == CN_COMMAND && HIWORD(message.WParam) == CBN_DROPDOWN) {
        // Done before ShowSample, which places the sample by it.
        if (HandleAllocated())
            UpdateOpensUpward();
        // With the choice among the first five rows, or none, the highlight is put on the top row.
        // The message is posted, not sent, so that it is handled after the list has opened.
        if (ItemIndex() < 5 && HandleAllocated()) {
            COMBOBOXINFO info{};
            info.cbSize = sizeof(info);
            if (GetComboBoxInfo(handle_, &info) && info.hwndList)
                PostMessageA(info.hwndList, LB_SETCURSEL, 0, 0);
        }
        ShowSample();
    }
    if (message.Msg == CN_COMMAND && HIWORD(message.WParam) == CBN_CLOSEUP) {
        if (SamplePopup)
            SamplePopup->SetVisible(false);
        // The recent fonts are brought up to date before the base class handles the closing and
        // repaints.
        CloseUp();
        TqvbCustomComboBox::WndProc(message);
        return;
    }
    // The system's font list changed (passed on by the form).
    if (message.Msg == CM_FONTCHANGE)
        ReloadFonts();
    TqvbCustomComboBox::WndProc(message);
}

void TqvbFontComboBox::Click()
{
    // Every choice, by mouse or key; not the box's own refills, nor while
    // a form text is read.
    if (refilling_ || ComponentState().Contains(csReading) || ComponentState().Contains(csLoading))
        return;
    TqvbCustomComboBox::Click();
}

void TqvbFontComboBox::Publish(TPublisher& p)
{
    using C = TqvbFontComboBox;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("ShowMRU", &C::ShowMRU, &C::ShowMRU).Default(true);
    p.Property("MRURegKey", &C::MRURegKey, &C::MRURegKey);
    // Goes with the 12 set in the constructor; the two must change together, or a count equal to
    // the default would be lost between saving and loading.
    p.Property("DropDownCount", &C::DropDownCount, &C::SetDropDownCount).Default(12);
    p.Property("Text", &C::Text, &C::SetText);
    // OnClick is the control's own, raised by Click above.
}

namespace {
// Form texts may place the combo boxes.
void RegisterComboBoxClasses() { RegisterClasses({TqvbComboBox::StaticClass(), TqvbFontComboBox::StaticClass()}); }
// Nothing here reads this constant; it is there to hand RegisterComboBoxClasses over when it is
// constructed.
const TUnitRegistration ctrlsUnit("qvbCtrls", urReport + 6, &RegisterComboBoxClasses, nullptr);
} // namespace
