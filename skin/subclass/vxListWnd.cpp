// List views with their header, tree views and foreign grids.
#include "vxListWnd.h"

#include <algorithm>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ListViews.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

#include <commctrl.h>

#include "vxPaintUtils.h"

namespace {

// Resolves system colours such as clWindow to their current RGB value. The list and tree messages
// and CreateSolidBrush take a plain COLORREF, so a TColor that may be a system colour has to pass
// through here first.
COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

} // namespace

// --- TvxListViewWnd: construction and look -----------------------------------------

void TvxListViewWnd::AfterConstruction()
{
    // Set before the inherited construction, so that whatever runs from there already finds the
    // kind in place.
    if (SkinData)
        SkinData->ControlKind = 10;
    TvxEditWnd::AfterConstruction();
    // -1 means no column. Both fields hold item indexes, not display positions, and
    // PaintHeaderItem compares them with the index it is given.
    HotColumn = PressedColumn = -1;
    // The header may not exist yet. One that is made later is reported by WM_PARENTNOTIFY and
    // hooked from HandleMessage, so finding nothing here is no error.
    if (HWND header = FindWindowExA(Handle, nullptr, "SysHeader32", nullptr))
        HookHeader(header);
}

// HeaderProc is bound to this object, so the hook has to be gone before the object is.
// RestoreOwnLook may have removed it already.
TvxListViewWnd::~TvxListViewWnd() { UnhookHeader(); }

// Puts HeaderProc in front of the header's own window procedure. At most one header is hooked at a
// time: the old hook is given back first, because headerLink_ and HeaderPrevProc have room for one
// only.
void TvxListViewWnd::HookHeader(HWND header)
{
    UnhookHeader();
    HeaderWindow = header;
    headerLink_ = HookWindowProc(header, TWndMethod(this, &TvxListViewWnd::HeaderProc), HeaderPrevProc);
}

// Also runs when nothing is hooked, for instance on the first HookHeader. A null HeaderWindow
// afterwards is what HeaderItemRect, HeaderItemAtPoint and PaintHeader test before they send
// anything to the header.
void TvxListViewWnd::UnhookHeader()
{
    UnhookWindowProc(headerLink_);
    HeaderWindow = nullptr;
    HeaderPrevProc = nullptr;
}

// Has to run before ApplySkinLook sets the skin's colours, otherwise those would be taken for the
// list's own and put back by RestoreOwnLook.
void TvxListViewWnd::SaveOwnLook()
{
    TvxEditWnd::SaveOwnLook();
    // The three values are kept exactly as the list reports them. A special value such as CLR_NONE
    // therefore goes back unchanged, which is why RestoreOwnLook does not send them through Rgb.
    SavedColor = static_cast<TColor>(SendMessageA(Handle, LVM_GETBKCOLOR, 0, 0));
    SavedTextBackColor = static_cast<TColor>(SendMessageA(Handle, LVM_GETTEXTBKCOLOR, 0, 0));
    SavedFontColor = static_cast<TColor>(SendMessageA(Handle, LVM_GETTEXTCOLOR, 0, 0));
}

void TvxListViewWnd::RestoreOwnLook()
{
    // The list's own colours as they were before the skin, background too.
    if (Handle && IsWindow(Handle)) {
        SendMessageA(Handle, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(SavedColor));
        SendMessageA(Handle, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(SavedTextBackColor));
        SendMessageA(Handle, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SavedFontColor));
    }
    UnhookHeader();
    TvxEditWnd::RestoreOwnLook();
}

// Gives the list its three colours: the system's window colours inside a dialog, otherwise those
// of the skin section. With no valid section the list keeps the colours it has. HandleMessage
// calls this again before each WM_PAINT it handles, so it must stay cheap and repeatable.
void TvxListViewWnd::ApplySkinLook()
{
    TvxEditWnd::ApplySkinLook();
    if (InDialog) {
        SendMessageA(Handle, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(Rgb(clWindow)));
        SendMessageA(Handle, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(Rgb(clWindow)));
        SendMessageA(Handle, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(Rgb(clWindowText)));
        return;
    }
    if (DefaultManager && DefaultManager->IsValidSkinIndex(SkinData->SectionIndex)) {
        const TsGeneralData& s = DefaultManager->Sections[SkinData->SectionIndex];
        SendMessageA(Handle, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(Rgb(s.Color)));
        SendMessageA(Handle, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(Rgb(s.Color)));
        SendMessageA(Handle, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(Rgb(s.FontColor)));
    }
}

int TvxListViewWnd::ViewStyle() const
{
    // The class library's list view knows its view style (0 icon, 1 small
    // icon, 2 list, 3 report); a plain window is asked.
    if (const auto* list = dynamic_cast<const TCustomListView*>(OwnerControl()))
        return static_cast<int>(list->ViewStyle());
    // The API numbers the views differently from the class library, hence the translation:
    // LV_VIEW_DETAILS is 1 but has to come out as 3, and LV_VIEW_SMALLICON is 2 but becomes 1.
    // List and tile view both end in the default, 2.
    const LRESULT view = SendMessageA(Handle, LVM_GETVIEW, 0, 0);
    switch (view) {
    case LV_VIEW_ICON: return 0;
    case LV_VIEW_DETAILS: return 3;
    case LV_VIEW_SMALLICON: return 1;
    default: return 2;
    }
}

// --- The header ----------------------------------------------------------------------

bool TvxListViewWnd::HeaderItemRect(int position, TRect& rect) const
{
    if (!HeaderWindow)
        return false;
    // HDM_GETITEMRECT wants an item index. The two numbers differ once the user has dragged
    // columns: with item 2 moved to the front, position 0 stands for index 2. Without HDS_DRAGDROP
    // the position is used as the index directly.
    int index = position;
    if (GetWindowLongA(HeaderWindow, GWL_STYLE) & HDS_DRAGDROP)
        index = static_cast<int>(SendMessageA(HeaderWindow, HDM_ORDERTOINDEX, position, 0));
    RECT r{};
    if (!SendMessageA(HeaderWindow, HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)))
        return false;
    rect = TRect(r.left, r.top, r.right, r.bottom);
    return true;
}

// Gives the display position under a point in screen coordinates, or -2 when no item is there. A
// caller that needs the item index has to convert the result with HDM_ORDERTOINDEX, as HeaderProc
// does.
int TvxListViewWnd::HeaderItemAtPoint(const TPoint& screenPoint) const
{
    if (!HeaderWindow)
        return -2;
    POINT p{screenPoint.X, screenPoint.Y};
    ScreenToClient(HeaderWindow, &p);
    const int count = static_cast<int>(SendMessageA(HeaderWindow, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TRect r;
        // Right and bottom edges do not belong to the item, so a pixel on the border of two
        // neighbours matches one of them, and a column of zero width matches nothing.
        if (HeaderItemRect(i, r) && p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom)
            return i;
    }
    return -2;
}

// Paints one header item into a bitmap of its own size and copies that to dc in one step, so no
// half-drawn state shows. index is an item index; a negative one gives an empty item without
// caption, which PaintHeader uses for the space right of the last column. An empty rect or a
// missing manager paints nothing.
void TvxListViewWnd::PaintHeaderItem(const TRect& rect, int index, HDC dc)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    if (!m || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(rect.Width(), rect.Height()));
    // 2 is pressed, 1 hot, 0 normal. While a column is held down the hot one is ignored: with
    // PressedColumn 2 and HotColumn 3, item 2 gets state 2 and item 3 gets 0. The index >= 0 test
    // keeps the empty rest of the header from turning hot.
    const int state = PressedColumn >= 0 ? (index == PressedColumn ? 2 : 0) : (index == HotColumn && index >= 0 ? 1 : 0);
    TControl* control = OwnerControl();
    const Integer section = PaintSectionByName(bmp.get(), "COLHEADER", "BUTTON", state, m, rect,
                                               control ? control->Color() : clWindow, nullptr);
    TCanvas* canvas = bmp->Canvas();
    // The header text uses the list's font. TFont is given a new font made from the same
    // description, so the handle that belongs to the list is never handed over.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(Handle, WM_GETFONT, 0, 0))) {
        TFont f;
        LOGFONTA lf{};
        GetObjectA(font, sizeof lf, &lf);
        f.SetHandle(CreateFontIndirectA(&lf));
        canvas->Font()->Assign(&f);
    }
    // From here on coordinates count from the corner of the item's bitmap, not of the header, with
    // 4 pixels kept free at the left and right.
    TRect text(4, 1, rect.Width() - 4, rect.Height() - 1);
    if (index >= 0) {
        char buffer[129] = {};
        HDITEMA item{};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE | HDI_ORDER;
        item.pszText = buffer;
        // The size includes the closing zero, so a caption is cut after 128 bytes.
        item.cchTextMax = sizeof buffer;
        if (SendMessageA(HeaderWindow, HDM_GETITEMA, index, reinterpret_cast<LPARAM>(&item))) {
            const String caption(buffer);
            const Cardinal flags = DT_END_ELLIPSIS | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER;
            HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(Handle, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            int imageWidth = 0, imageHeight = 0;
            const bool withImage = images && (item.fmt & (HDF_IMAGE | HDF_OWNERDRAW)) && item.iImage >= 0;
            if (withImage) {
                ImageList_GetIconSize(images, &imageWidth, &imageHeight);
                // The 4 pixels are the gap between image and text. The image is later drawn at
                // text.Left - imageWidth, so the gap ends up on its right side.
                imageWidth += 4;
            }
            // Stays -1 for an unsorted column. IsValidImgIndex then has to refuse it before Masks
            // is indexed.
            Integer glyph = -1;
            if (item.fmt & HDF_SORTDOWN)
                glyph = m->WellKnownIndexes.MskScrollBtnBottomGlyphMask;
            else if (item.fmt & HDF_SORTUP)
                glyph = m->WellKnownIndexes.MskScrollBtnTopGlyphMask;
            const bool withGlyph = m->IsValidImgIndex(glyph) && MaskFrameWidth(m->Masks[glyph]) > 0;
            // The 6 pixels are the gap between text and sort glyph, and the glyph's position below
            // uses the same number. Change both together.
            const int glyphWidth = withGlyph ? MaskFrameWidth(m->Masks[glyph]) + 6 : 0;
            SIZE extent{};
            GetTextExtentPoint32A(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &extent);
            // The caption's width plus 5 spare pixels. The alignments below shrink the text box to
            // this width, because image and glyph are placed against its edges and must sit next
            // to the words.
            const int box = extent.cx + 5;
            if (item.fmt & HDF_RIGHT) {
                // Example: item 120 wide, caption 40 (box 45), glyph 10 (glyphWidth 16), no image.
                // Right is 120 - 4 - 16 = 100 and Left is 55. The glyph goes to 106 and ends at
                // 116, just inside the right margin.
                text.Right = rect.Width() - 4 - glyphWidth;
                text.Left = std::max(4 + imageWidth, text.Right - box);
            } else if (item.fmt & HDF_CENTER) {
                // Image, text and glyph are centred as one block. Example: item 120 wide, box 45,
                // glyphWidth 16, imageWidth 20 make 81. The block starts at (120 - 81) / 2 = 19,
                // the text runs from 39 to 84, and the glyph starts at 90 and ends at 100. A block
                // that is too wide starts at the margin, 4.
                const int all = box + glyphWidth + imageWidth;
                text.Left = std::max(4, (rect.Width() - all) / 2) + imageWidth;
                text.Right = std::min(rect.Width() - 4, text.Left + box);
            } else {
                // With the same item and no image, a caption of box 45 runs from 4 to 49. A long
                // one stops at 100, so that the glyph still fits and the text gets its ellipsis.
                text.Left = 4 + imageWidth;
                text.Right = std::min(rect.Width() - 4 - glyphWidth, text.Left + box);
            }
            if (withGlyph) {
                const TsMaskData& mask = m->Masks[glyph];
                const TPoint p(text.Right + 6, (rect.Height() - MaskStateHeight(mask)) / 2);
                DrawMaskGlyph(bmp.get(), p, state, MakeBackdrop(bmp.get(), 0, 0), mask, 1);
            }
            // A pressed item moves its text by one pixel right and down. The image follows, since
            // it is placed from text.Left and adds the same pixel to its height. This has to come
            // after the glyph, whose place is worked out from the unmoved box.
            if (state == 2)
                text = TRect(text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1);
            WriteSectionText(canvas, caption, true, text, flags, section, state != 0 ? 1 : 0, m);
            // Drawn from the list's small image list. When the list is disabled the image is
            // blended, so that it looks disabled too.
            if (withImage)
                ImageList_Draw(images, item.iImage, canvas->Handle(), text.Left - imageWidth,
                               (rect.Height() - imageHeight) / 2 + (state == 2 ? 1 : 0),
                               IsWindowEnabled(Handle) ? ILD_TRANSPARENT : ILD_TRANSPARENT | ILD_BLEND50);
        }
    }
    BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

// Paints the items and then the empty rest to their right, into dc when one is given (WM_PRINT)
// and otherwise into the header window itself. Does nothing outside report view, the one view in
// which HeaderProc takes over the header.
void TvxListViewWnd::PaintHeader(HDC dc)
{
    if (!HeaderWindow || ViewStyle() != 3)
        return;
    PAINTSTRUCT ps{};
    // Needed even though ps is not used for drawing: HeaderProc does not pass WM_PAINT on, and
    // without BeginPaint the update region would stay and Windows would send the message again and
    // again. The items are drawn through target, so they are not limited to that region.
    BeginPaint(HeaderWindow, &ps);
    HDC target = dc ? dc : GetDC(HeaderWindow);
    const int count = static_cast<int>(SendMessageA(HeaderWindow, HDM_GETITEMCOUNT, 0, 0));
    int right = 0;
    for (int position = 0; position < count; ++position) {
        TRect r;
        // A column of zero width is skipped, as there is nothing to draw.
        if (!HeaderItemRect(position, r) || r.Width() <= 0)
            continue;
        // The rectangle goes by position, but caption, hot and pressed state go by item index, so
        // the position is converted before painting.
        const int index = static_cast<int>(SendMessageA(HeaderWindow, HDM_ORDERTOINDEX, position, 0));
        PaintHeaderItem(r, index, target);
        right = std::max(right, static_cast<int>(r.Right));
    }
    RECT client{};
    GetClientRect(HeaderWindow, &client);
    // With columns that end at 180 in a header 250 wide, the strip from 180 to 250 is painted as
    // an item without caption. -2 can match neither HotColumn nor PressedColumn, so the strip is
    // drawn in the normal state.
    if (client.right > right)
        PaintHeaderItem(TRect(right, 0, client.right, client.bottom), -2, target);
    if (!dc)
        ReleaseDC(HeaderWindow, target);
    EndPaint(HeaderWindow, &ps);
}

// Stands in front of the header's own window procedure. Painting and erasing are done here, the
// mouse messages only keep HotColumn and PressedColumn up to date, and the rest goes to the
// previous procedure.
void TvxListViewWnd::HeaderProc(TMessage& m)
{
    // An exception must not leave a window procedure and run through Windows' own code, so it is
    // reported here.
    try {
        // In the other views, or while the wrapper cannot act, the header behaves as if it were
        // not hooked.
        if (ViewStyle() != 3 || !CanAct()) {
            m.Result = CallPreviousProc(headerLink_, m);
            return;
        }
        switch (m.Msg) {
        case WM_PAINT:
            PaintHeader(reinterpret_cast<HDC>(m.WParam));
            return;
        case WM_ERASEBKGND:
            // Claims the background as erased. PaintHeader covers the full width anyway, and an
            // erase before it would flicker.
            m.Result = 1;
            return;
        case WM_WINDOWPOSCHANGING:
            // The header is about to be moved or resized, so the list's frame is painted again.
            if (IsWindowVisible(Handle))
                SendMessageA(Handle, WM_NCPAINT, 0, 0);
            break;
        case WM_NCDESTROY:
            // The previous procedure has to see this last message first; after UnhookHeader the
            // link it is called through is gone.
            m.Result = CallPreviousProc(headerLink_, m);
            UnhookHeader();
            return;
        case WM_NCHITTEST: {
            // Hit tests arrive as the mouse moves, which makes them a handy place to follow the
            // hot column. The previous procedure gives the answer; the code after it only looks at
            // the point.
            m.Result = CallPreviousProc(headerLink_, m);
            // The message carries screen coordinates as two signed 16-bit halves. Without the cast
            // to short, a point on a monitor left of the main one would be wrong: 0xFFF6 means
            // -10, not 65526.
            const int position = HeaderItemAtPoint(
                TPoint(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))));
            const int item =
                position < 0 ? -1 : static_cast<int>(SendMessageA(HeaderWindow, HDM_ORDERTOINDEX, position, 0));
            // Repaints only when the column changes, otherwise every mouse move would redraw the
            // header. Any miss, -2 from HeaderItemAtPoint, is stored as -1.
            if (item != HotColumn) {
                HotColumn = item;
                InvalidateRect(HeaderWindow, nullptr, FALSE);
            }
            return;
        }
        case WM_LBUTTONUP:
            // Cleared before the message is passed on, so that a repaint caused by the previous
            // procedure already shows the column released.
            PressedColumn = -1;
            break;
        case WM_LBUTTONDOWN: {
            // The header gets the click first, so its own handling of clicks, dragging and
            // resizing goes on as usual. The pressed column is worked out afterwards.
            m.Result = CallPreviousProc(headerLink_, m);
            HDHITTESTINFO hit{};
            hit.pt = POINT{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
            const int item = static_cast<int>(SendMessageA(HeaderWindow, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // On a divider the user resizes a column and presses none, so no item is shown as
            // pushed. A click beside the items gives -1 from HDM_HITTEST as well.
            PressedColumn = (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? -1 : item;
            RedrawWindow(HeaderWindow, nullptr, nullptr, RDW_INVALIDATE);
            return;
        }
        default:
            break;
        }
        m.Result = CallPreviousProc(headerLink_, m);
    } catch (...) {
        ApplicationHandleException(this);
    }
}

// --- TvxListViewWnd: messages ----------------------------------------------------------

void TvxListViewWnd::HandleMessage(TMessage& m)
{
    if (!CanAct()) {
        TvxEditWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_REFRESH:
            // The refresh of this window's own manager also repaints the header, a separate window
            // that the list's repaint does not cover. A refresh meant for another manager goes on
            // to the inherited handler without that.
            if (m.LParam == reinterpret_cast<NativeInt>(SkinData->GetSkinManager())) {
                TvxEditWnd::HandleMessage(m);
                if (HeaderWindow)
                    InvalidateRect(HeaderWindow, nullptr, FALSE);
                return;
            }
            break;
        case SKC_GETSKININDEX:
            if (m.LParam)
                reinterpret_cast<TvxSectionInfo*>(m.LParam)->SkinIndex = SkinData->SectionIndex;
            return;
        case SKC_SCROLLSTEP:
            m.Result = 1;
            return;
        default:
            break;
        }
    }
    switch (m.Msg) {
    case WM_PAINT:
        // The colours are set again before each paint, so the list is drawn with the skin's
        // colours even if they were changed in the meantime.
        ApplySkinLook();
        break;
    case WM_NCHITTEST:
        // A hit test on the list means that the mouse has left the header, whose hits go to
        // HeaderProc. The hot and pressed marks would otherwise stay on the last column touched.
        if (HotColumn != -1 || PressedColumn != -1) {
            HotColumn = PressedColumn = -1;
            if (HeaderWindow)
                InvalidateRect(HeaderWindow, nullptr, FALSE);
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // Only dragging the thumb is done here; line, page and end steps go to the list itself.
        // For a vertical step LParam is cleared first, because below it may carry a scroll
        // position, while the list expects a scroll bar handle or null there.
        if (LOWORD(m.WParam) != SB_THUMBTRACK) {
            if (m.Msg == WM_VSCROLL)
                m.LParam = 0;
            PassOn(m);
            return;
        }
        // The view is told by how much to scroll, never an absolute place.
        const int position = m.LParam ? static_cast<int>(m.LParam) : HIWORD(m.WParam);
        // LastTrackPos is the place of the previous drag message, so position - last is how far
        // the thumb has moved since. A vertical message that brings no change ends here.
        const int last = ScrollTracking.LastTrackPos;
        if (m.Msg == WM_VSCROLL && position == last)
            return;
        int step = position - last;
        RECT item{};
        // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field before it fills
        // in the result, so it is set ahead of the calls.
        item.left = LVIR_BOUNDS;
        if (m.Msg == WM_HSCROLL && ViewStyle() == 2 &&
            SendMessageA(Handle, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
            step *= item.right - item.left;
        // In report view the vertical position counts rows, but LVM_SCROLL wants pixels. From
        // position 4 to 7 with rows 18 high gives 3 * 18 = 54; dragging back gives a negative
        // number. In an empty list there is no item 0, the message fails and step stays as it is.
        if (m.Msg == WM_VSCROLL && ViewStyle() == 3 &&
            SendMessageA(Handle, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
            step *= item.bottom - item.top;
        SendMessageA(Handle, LVM_SCROLL, m.Msg == WM_HSCROLL ? step : 0, m.Msg == WM_VSCROLL ? step : 0);
        return;
    }
    default:
        break;
    }
    TvxEditWnd::HandleMessage(m);
    switch (m.Msg) {
    case WM_STYLECHANGED:
    case LVM_ARRANGE:
    case LVM_INSERTITEMA:
    case LVM_INSERTITEMW:
        // New items, a new arrangement or another style can change how far the list scrolls, so
        // the bars are read again once the list has dealt with the message. While painting is
        // suspended this is left out.
        if (!SkinData->PaintSuspended())
            RefreshScrollInfo(true);
        break;
    case WM_LBUTTONUP:
        // Done after the inherited handling, so that the mouse is not kept by the list once the
        // button is up.
        ReleaseCapture();
        break;
    case WM_PARENTNOTIFY:
        if (LOWORD(m.WParam) == WM_CREATE) {
            char name[97] = {};
            GetClassNameA(reinterpret_cast<HWND>(m.LParam), name, sizeof name);
            // The list view shows the header it made last: that one is
            // hooked, and the hook of the one before is given back.
            if (String(name) == "SysHeader32")
                HookHeader(reinterpret_cast<HWND>(m.LParam));
        }
        break;
    case WM_PRINT:
        // The header is a window of its own, so it is painted separately, over the printed list.
        // EnterClientPart moves the origin from the window's corner to the client's, where the
        // header's coordinates begin; RestoreDC undoes the move for the caller.
        if (ViewStyle() == 3 && HeaderWindow) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            const int state = EnterClientPart(dc);
            PaintHeader(dc);
            RestoreDC(dc, state);
        }
        break;
    default:
        break;
    }
}

// --- TvxTreeViewWnd ---------------------------------------------------------------------

void TvxTreeViewWnd::RestoreOwnLook()
{
    TvxEditWnd::RestoreOwnLook();
    if (!Handle || !IsWindow(Handle))
        return;
    // A control keeps its own colour; a plain tree the system's.
    TControl* control = OwnerControl();
    // -1 tells the tree to go back to the system's window colour.
    SendMessageA(Handle, TVM_SETBKCOLOR, 0, control ? static_cast<LPARAM>(Rgb(control->Color())) : -1);
}

// Sets the tree's background and, for a control of the class library, its font colour. The
// inherited version is not called, so SkinLookApplied has to be set here; the paint code tests
// that flag before it applies the look itself.
void TvxTreeViewWnd::ApplySkinLook()
{
    SkinLookApplied = true;
    TColor colour = clWindow;
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!InDialog) {
        if (!m || !m->IsValidSkinIndex(SkinData->SectionIndex))
            return;
        const TsGeneralData& s = m->Sections[SkinData->SectionIndex];
        // The hot colours count only when the section has more than one state; a section with a
        // single state always gives its normal ones.
        const bool hot = s.States > 1 && SkinData->IsHot();
        colour = hot ? s.HotColor : s.Color;
        if (TControl* control = OwnerControl()) {
            if (!SkinData->CustomFont()) {
                const TColor font = hot ? s.HotFontColor : s.FontColor;
                // The comparison keeps repeated calls from setting a colour that is already there.
                if (control->Font()->Color() != font)
                    control->Font()->SetColor(font);
            }
            // A control with a custom colour keeps it, and one that already has the wanted colour
            // needs no message.
            if (SkinData->CustomColor() || colour == control->Color())
                return;
        }
    }
    SendMessageA(Handle, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(Rgb(colour)));
}

// Takes over only the erasing of the background; other messages go to the inherited handler.
// Without skin data, or while the wrapper cannot act, erasing goes there too.
void TvxTreeViewWnd::HandleMessage(TMessage& m)
{
    if (!SkinData || m.Msg != WM_ERASEBKGND || !CanAct()) {
        TvxEditWnd::HandleMessage(m);
        // As in the list view, the capture is given up after the button's message has been
        // handled.
        if (m.Msg == WM_LBUTTONUP)
            ReleaseCapture();
        return;
    }
    // A tree whose program draws it through its advanced custom-draw
    // event erases its own background.
    TControl* control = OwnerControl();
    const TPropInfo* drawEvent = control ? GetPropInfo(control, "OnAdvancedCustomDraw") : nullptr;
    if (drawEvent && drawEvent->Kind() == tkMethod &&
        GetMethodProp(control, drawEvent).Assigned()) {
        PassOn(m);
        return;
    }
    TsSkinManager* mgr = SkinData->GetSkinManager();
    if (!mgr)
        return;
    // While painting is suspended nothing is erased.
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (SkinData->UpdatingNow)
        return;
    if (SkinData->BackgroundChanged)
        RebuildWrapperCache(SkinData, Handle, InDialog);
    // A DC that comes with the message belongs to the sender and is not released here. Without
    // one, the DC of the whole window is used, which matches the Width by Height rectangle filled
    // below.
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetWindowDC(Handle);
    TColor colour = clWindow;
    if (!InDialog && mgr->IsValidSkinIndex(SkinData->SectionIndex))
        colour = mgr->Sections[SkinData->SectionIndex].Color;
    HBRUSH brush = CreateSolidBrush(Rgb(colour));
    const RECT r{0, 0, Width, Height};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    if (!m.WParam)
        ReleaseDC(Handle, dc);
    m.Result = 0;
}

TvxMainWnd* MakeListViewWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                bool repaint)
{
    return New<TvxListViewWnd>(wnd, skinData, manager, section, repaint);
}

TvxMainWnd* MakeTreeViewWrapper(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                bool repaint)
{
    return New<TvxTreeViewWnd>(wnd, skinData, manager, section, repaint);
}

// --- Colours by property path --------------------------------------------------------

namespace {

// The object that holds the last step of a path, and that step's name.
TObject* Holder(TObject* object, const String& path, String& last)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = path.find('.', start);
        if (dot == String::npos) {
            last = path.substr(start);
            return object;
        }
        const String step = path.substr(start, dot - start);
        if (!object || !HasPublishedProperty(object, step))
            return nullptr;
        object = GetObjectPropertyByName(object, step);
        start = dot + 1;
    }
}

// The savers below replace this value by a real colour: clBtnFace for gradients and grid styles,
// clWindow for the rows of TvxGridEhWnd.
constexpr TColor DefaultColour = static_cast<TColor>(0x1FFFFFFF);

} // namespace

// Reads a property by name through the published type information, so the grids' own classes need
// not be known here. Returns false and leaves value alone when any step of the path is missing.
bool ReadColorPath(TObject* object, const String& path, TColor& value)
{
    String name;
    TObject* holder = Holder(object, path, name);
    if (!holder || !HasPublishedProperty(holder, name))
        return false;
    value = static_cast<TColor>(GetOrdPropertyByName(holder, name));
    return true;
}

// The counterpart of ReadColorPath. A missing property is no error but simply gives false, so
// callers can try paths that only some controls have. It writes any ordinal property, and
// TvxVirtualTreeViewWnd uses it for a style as well.
bool WriteColorPath(TObject* object, const String& path, TColor value)
{
    String name;
    TObject* holder = Holder(object, path, name);
    if (!holder || !HasPublishedProperty(holder, name))
        return false;
    SetOrdPropertyByName(holder, name, value);
    return true;
}

// --- TvxGridWnd -----------------------------------------------------------------------------

std::vector<String> TvxGridWnd::ColorPaths() const
{
    // A collection for different grids, of which SaveOwnLook keeps those the control really has. A
    // path added here also needs a branch in SkinColorOf, otherwise it is saved and restored but
    // never skinned.
    return {"FixedColor", "TitleFont.Color", "FixedFont.Color", "GridFixedLineColor", "GridLineColor",
            "ControlLook.FixedGradientFrom", "ControlLook.FixedGradientTo", "ControlLook.FixedGradientMirrorFrom",
            "ControlLook.FixedGradientMirrorTo", "SelectionColor", "SelectionTextColor", "GridStyle.Title.StartColor",
            "GridStyle.Title.EndColor", "LineColors.FixedColor", "LineColors.DataColor", "LineColors.ShadowColor",
            "FooterColor", "FooterCellColor", "TitleColor", "IndicatorIconColor"};
}

// Translates a property path into the colour the skin gives it. False means that the skin has no
// say, and ApplySkinLook then leaves the property as it is.
bool TvxGridWnd::SkinColorOf(const String& path, TColor& c) const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m)
        return false;
    // The grid lines take their colours from the default manager when there is one, the other
    // parts from the control's own manager.
    TsSkinManager* lines = DefaultManager ? DefaultManager : m;
    const TColor g = m->GetGlobalColor(), hot = m->GetGlobalHotColor();
    // Not every manager has its skin data loaded; the system's shadow colour stands in then.
    const TColor border = m->SkinData ? m->SkinData->BorderColor : clBtnShadow;
    if (path == "FixedColor" || path == "FooterColor" || path == "FooterCellColor" || path == "TitleColor" ||
        path == "ControlLook.FixedGradientTo" || path == "GridStyle.Title.EndColor")
        c = g;
    else if (path == "TitleFont.Color" || path == "FixedFont.Color")
        c = m->GetGlobalFontColor();
    else if (path == "GridFixedLineColor" || path == "LineColors.FixedColor")
        c = border;
    else if (path == "GridLineColor")
        c = MixColors(lines->GetGlobalHotColor(), lines->GetEditFontColor(), 0.7);
    else if (path == "LineColors.DataColor" || path == "LineColors.ShadowColor")
        c = MixColors(lines->GetGlobalHotColor(), lines->GetEditFontColor(), 0.8);
    else if (path == "ControlLook.FixedGradientFrom" || path == "GridStyle.Title.StartColor")
        c = MixColors(g, hot, 0.5);
    else if (path == "ControlLook.FixedGradientMirrorFrom")
        c = MixColors(g, 0, 0.95);
    else if (path == "ControlLook.FixedGradientMirrorTo")
        c = MixColors(g, 0xFFFFFF, 0.9);
    else if (path == "SelectionColor")
        c = m->GetHighlightColor(true);
    else if (path == "SelectionTextColor")
        c = m->GetHighlightFontColor(true);
    else if (path == "IndicatorIconColor" && m->IsValidSkinIndex(SkinData->SectionIndex))
        c = m->Sections[SkinData->SectionIndex].FontColor;
    else
        return false;
    return true;
}

// Colours are saved as the control has them, system colours included: one
// saved as its RGB value would come back as a fixed colour, and the grid
// would no longer follow the system's colours once the skin is gone.
void TvxGridWnd::SaveOwnLook()
{
    TvxEditWnd::SaveOwnLook();
    // The list starts afresh, so saving twice does not leave two entries for one path.
    SavedColors.clear();
    TControl* control = OwnerControl();
    if (!control)
        return;
    const bool controlLook = HasPublishedProperty(control, "ControlLook");
    for (const String& path : ColorPaths()) {
        // rfind with position 0 is a test for the beginning of the path. FixedFont.Color is also
        // left alone in grids without a ControlLook property.
        if (!controlLook && (path.rfind("ControlLook.", 0) == 0 || path == "FixedFont.Color"))
            continue;
        TColor value = 0;
        // A property the control does not have is not recorded, and ApplySkinLook and
        // RestoreOwnLook later go by the recorded ones alone.
        if (!ReadColorPath(control, path, value))
            continue;
        if (value == DefaultColour && (path.find("Gradient") != String::npos || path.rfind("GridStyle.", 0) == 0))
            value = clBtnFace;
        SavedColors.push_back({path, value});
    }
}

// Goes through SavedColors rather than ColorPaths, so no property is changed whose own value was
// not saved first. Before SaveOwnLook has run, no grid colour is written.
void TvxGridWnd::ApplySkinLook()
{
    TvxEditWnd::ApplySkinLook();
    TControl* control = OwnerControl();
    if (!control)
        return;
    for (const TSavedColor& saved : SavedColors) {
        TColor colour = 0;
        if (SkinColorOf(saved.path, colour))
            WriteColorPath(control, saved.path, colour);
    }
}

void TvxGridWnd::RestoreOwnLook()
{
    TvxEditWnd::RestoreOwnLook();
    TControl* control = OwnerControl();
    // A control that is being destroyed is not touched any more, as its sub-objects may already be
    // gone.
    if (!control || control->ComponentState().Contains(csDestroying))
        return;
    for (const TSavedColor& saved : SavedColors)
        WriteColorPath(control, saved.path, saved.value);
}

void TvxGridWnd::HandleMessage(TMessage& m)
{
    if (!CanAct()) {
        TvxEditWnd::HandleMessage(m);
        return;
    }
    TControl* control = OwnerControl();
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // The background is not erased; only the updating state is brought up to date.
        SkinData->SetUpdating(SkinData->PaintSuspended());
        return;
    case WM_VSCROLL:
        // A DataSource property marks a grid that shows a data set. For such grids the scroll
        // position is prepared before the message reaches them.
        if (control && HasPublishedProperty(control, "DataSource")) {
            const int code = LOWORD(m.WParam);
            if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) {
                SCROLLINFO si{};
                si.cbSize = sizeof si;
                si.fMask = SIF_ALL;
                GetScrollInfo(Handle, SB_VERT, &si);
                // During a drag Windows reports the thumb's place in nTrackPos, while nPos still
                // holds the old one. Copying it lets the grid find the dragged position in nPos,
                // in full 32 bits instead of the 16 the message carries. FALSE leaves the bar
                // undrawn.
                si.nPos = si.nTrackPos;
                SetScrollInfo(Handle, SB_VERT, &si, FALSE);
            } else if (code == SB_ENDSCROLL && control->ClassName() != "TwwDBGrid") {
                SCROLLINFO si{};
                si.cbSize = sizeof si;
                si.fMask = SIF_TRACKPOS;
                GetScrollInfo(Handle, SB_VERT, &si);
                // When scrolling ends, the grid is first sent the final thumb position as a
                // message of its own; the end message itself follows through the inherited
                // handler.
                SendScrollCommand(Handle, WM_VSCROLL, SB_THUMBPOSITION, si.nTrackPos);
            }
        }
        break;
    case WM_PRINT: {
        // Frame first, then the content: the grid is asked to paint itself into the given DC,
        // moved to the client part and clipped to it, so the cells cannot run over the frame.
        TvxEditWnd::HandleMessage(m);
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        const int state = EnterClientPart(dc);
        SendMessageA(Handle, WM_PAINT, m.WParam, 0);
        RestoreDC(dc, state);
        return;
    }
    default:
        break;
    }
    TvxEditWnd::HandleMessage(m);
    // Both steps need the inherited handling done: after painting the scroll bars are read again,
    // and after a move or resize the frame is painted for the new bounds.
    if (m.Msg == WM_PAINT)
        RefreshScrollInfo(true);
    else if (m.Msg == WM_WINDOWPOSCHANGED && IsWindowVisible(Handle))
        SendMessageA(Handle, WM_NCPAINT, 0, 0);
}

// --- TvxGridEhWnd ---------------------------------------------------------------------------

bool TvxGridWnd::SavedColorOf(const String& path, TColor& colour) const
{
    for (const TSavedColor& saved : SavedColors)
        if (saved.path == path) {
            colour = saved.value;
            return true;
        }
    return false;
}

std::vector<String> TvxGridEhWnd::ColorPaths() const
{
    // The inherited SaveOwnLook calls this virtual method, so the added paths are saved, skinned
    // and restored by the code of TvxGridWnd without further work.
    std::vector<String> paths = TvxGridWnd::ColorPaths();
    paths.insert(paths.end(), {"EvenRowColor", "OddRowColor", "GridLineParams.BrightColor",
                               "GridLineParams.DataHorzColor", "GridLineParams.DataVertColor",
                               "GridLineParams.DarkColor", "RowDetailPanel.Color"});
    return paths;
}

bool TvxGridEhWnd::SkinColorOf(const String& path, TColor& c) const
{
    // The common paths are settled first; only those the base does not know are looked at here.
    if (TvxGridWnd::SkinColorOf(path, c))
        return true;
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m)
        return false;
    const TColor hot = m->GetGlobalHotColor();
    if (path == "EvenRowColor" || path == "OddRowColor") {
        // Striped rows stay striped; a grid of one row colour keeps it.
        TColor even = 0, odd = 0;
        // Compares the saved colours, not the present ones, which may already be the skin's.
        // Example: with even and odd both saved as clWindow the result is false and the rows keep
        // their colour; with two different colours each gets its skin colour.
        if (!SavedColorOf("EvenRowColor", even) || !SavedColorOf("OddRowColor", odd) || even == odd)
            return false;
        c = path == "EvenRowColor" ? MixColors(m->GetEditFontColor(), hot, 0.1) : hot;
    } else if (path == "GridLineParams.BrightColor")
        c = MixColors(0xFFFFFF, hot, 0.2);
    else if (path == "GridLineParams.DataHorzColor" || path == "GridLineParams.DataVertColor")
        c = MixColors(m->GetEditFontColor(), hot, 0.2);
    else if (path == "GridLineParams.DarkColor")
        c = MixColors(0, m->GetGlobalColor(), 0.3);
    else if (path == "RowDetailPanel.Color")
        c = m->GetGlobalColor();
    else
        return false;
    return true;
}

// True only before Windows Vista and with UxThemeLib set. Saving, applying and restoring all ask
// this, so elsewhere the dghFixed3D option is never touched.
bool TvxGridEhWnd::Fixed3DFightsSkin() const { return !IsWinVistaOrLater() && UxThemeLib; }

void TvxGridEhWnd::SaveOwnLook()
{
    TvxGridWnd::SaveOwnLook();
    // Makes an unset row colour comparable. A grid with one row colour unset and the other
    // clWindow then counts as having one row colour in SkinColorOf, not as striped.
    for (TSavedColor& saved : SavedColors)
        if ((saved.path == "EvenRowColor" || saved.path == "OddRowColor") && saved.value == DefaultColour)
            saved.value = clWindow;
    TControl* control = OwnerControl();
    // Stays false where the option does not matter; RestoreOwnLook does not use it there.
    SavedFixed3D = control && Fixed3DFightsSkin() && PropertyHasSetElement(control, "OptionsEh", "dghFixed3D");
}

void TvxGridEhWnd::ApplySkinLook()
{
    TvxGridWnd::ApplySkinLook();
    if (TControl* control = OwnerControl(); control && Fixed3DFightsSkin())
        ChangeSetProperty(control, "OptionsEh", "dghFixed3D", false);
}

void TvxGridEhWnd::RestoreOwnLook()
{
    TvxGridWnd::RestoreOwnLook();
    TControl* control = OwnerControl();
    if (control && !control->ComponentState().Contains(csDestroying) && Fixed3DFightsSkin())
        ChangeSetProperty(control, "OptionsEh", "dghFixed3D", SavedFixed3D);
}

void TvxGridEhWnd::HandleMessage(TMessage& m)
{
    // The grid handles the message first, so the new child window is already known to it when the
    // form is told.
    TvxGridWnd::HandleMessage(m);
    // An in-place editor the grid makes gets skinned by the form.
    if (m.Msg == WM_PARENTNOTIFY && LOWORD(m.WParam) == WM_CREATE && CanAct()) {
        TsSkinManager* manager = SkinData->GetSkinManager();
        if (manager && manager->SkinningRules().Contains(srThirdParty))
            NotifyParentFormOfChange(OwnerControl());
    }
}

// --- TvxVirtualTreeViewWnd ---------------------------------------------------------------

namespace {

const char* const FolderColorPaths[] = {"VETColors.CompressedTextColor", "VETColors.FileTextColor",
                                        "VETColors.FolderTextColor"};
// What the paint-information column changes, its own look and the header's.
const char* const InfoColumnPaths[] = {"PaintInfoColumn.Color", "PaintInfoColumn.Style", "Header.Color",
                                       "Header.Font.Color"};

// Returns the object in a published property, or null when the object is null or has no such
// property. Calls can therefore be chained without a test between them.
TObject* PublishedObject(const TObject* object, const String& name)
{
    return object && HasPublishedProperty(object, name) ? GetObjectPropertyByName(object, name) : nullptr;
}

// The event property of that name when its signature is Event's.
template <class Event>
const TPropInfo* EventProperty(const TObject* object, const char* name)
{
    // The signature is compared because a handler is stored as raw pointers: put into an event
    // with other parameters, it would be called with the wrong arguments.
    const TPropInfo* info = GetPropInfo(object, name);
    if (!info || info->Kind() != tkMethod || !info->PropType->MethodSig ||
        *info->PropType->MethodSig != Event::Signature())
        return nullptr;
    return info;
}

// Puts the handler into an empty event; false when the event is missing
// or already has a handler.
template <class Event>
bool AssignIfEmpty(TObject* object, const char* name, const Event& handler)
{
    const TPropInfo* info = EventProperty<Event>(object, name);
    if (!info || GetMethodProp(object, info).Assigned())
        return false;
    SetMethodProp(object, info, handler.Raw());
    return true;
}

// Empties the event when it holds a handler bound to owner.
template <class Event>
void EmptyIfBoundTo(TObject* object, const char* name, const void* owner)
{
    const TPropInfo* info = EventProperty<Event>(object, name);
    // Data is the object a handler is bound to. Comparing it with owner leaves a handler of the
    // application in place.
    if (info && GetMethodProp(object, info).Data == owner)
        SetMethodProp(object, info, TRawMethod());
}

String StringPropertyOf(const TObject* object, const char* name)
{
    // Gives an empty string for a null object, a missing property or one that is not a string.
    const TPropInfo* info = object ? GetPropInfo(object, name) : nullptr;
    return info && (info->Kind() == tkString || info->Kind() == tkLString || info->Kind() == tkWString)
               ? GetStrProp(object, info)
               : String();
}

} // namespace

void TvxVirtualTreeViewWnd::SaveOwnLook()
{
    TvxEditWnd::SaveOwnLook();
    SavedValues.clear();
    TControl* control = OwnerControl();
    if (!control)
        return;
    auto save = [&](const char* path) {
        TColor value = 0;
        // Paths the control lacks are left out, so RestoreOwnLook writes back only values that
        // were really read.
        if (ReadColorPath(control, path, value))
            SavedValues.push_back({path, value});
    };
    for (const char* path : FolderColorPaths)
        save(path);
    if (PublishedObject(control, "PaintInfoColumn"))
        for (const char* path : InfoColumnPaths)
            save(path);
    // Remembered apart from the colours, because hoOwnerDraw is one element of a set and not a
    // property of its own.
    if (TObject* header = PublishedObject(control, "Header"))
        SavedOwnerDraw = PropertyHasSetElement(header, "Options", "hoOwnerDraw");
}

void TvxVirtualTreeViewWnd::ApplySkinLook()
{
    TvxEditWnd::ApplySkinLook();
    TControl* control = OwnerControl();
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!control || !m)
        return;
    // The three folder colours all become the section's font colour, so the text stays readable on
    // the skin's background.
    if (m->IsValidSkinIndex(SkinData->SectionIndex))
        for (const char* path : FolderColorPaths)
            WriteColorPath(control, path, m->Sections[SkinData->SectionIndex].FontColor);
    // The header is painted by the wrapper only where the application
    // paints nothing of its own.
    if (AssignIfEmpty(control, "OnAdvancedHeaderDraw",
                      TvxAdvancedHeaderPaintEvent(this, &TvxVirtualTreeViewWnd::DrawHeader))) {
        // The result is not used: a query handler of the application stays. On a later call the
        // wrapper's own DrawHeader is already in the event above, so this whole block is passed
        // over.
        AssignIfEmpty(control, "OnHeaderDrawQueryElements",
                      TvxHeaderPaintQueryElementsEvent(this, &TvxVirtualTreeViewWnd::QueryHeaderElements));
        // Owner drawing is switched on only when the control has the query event with the expected
        // parameters.
        if (EventProperty<TvxHeaderPaintQueryElementsEvent>(control, "OnHeaderDrawQueryElements"))
            if (TObject* header = PublishedObject(control, "Header"))
                ChangeSetProperty(header, "Options", "hoOwnerDraw", true);
    }
    if (PublishedObject(control, "PaintInfoColumn")) {
        WriteColorPath(control, "PaintInfoColumn.Color", m->GetGlobalColor());
        // Not a colour: WriteColorPath serves here to write a plain ordinal value, as SaveOwnLook
        // read it with ReadColorPath.
        WriteColorPath(control, "PaintInfoColumn.Style", static_cast<TColor>(1));
        WriteColorPath(control, "Header.Color", m->GetGlobalHotColor());
        WriteColorPath(control, "Header.Font.Color", m->GetGlobalFontColor());
        // Frame and content are redrawn at once, not with the next paint message.
        if (Handle && IsWindow(Handle))
            RedrawWindow(Handle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
}

void TvxVirtualTreeViewWnd::RestoreOwnLook()
{
    TvxEditWnd::RestoreOwnLook();
    TControl* control = OwnerControl();
    if (!control || control->ComponentState().Contains(csDestroying))
        return;
    // The control's own values come back as they were, not as a fixed
    // default; a handler the application put in stays.
    for (const TvxGridWnd::TSavedColor& saved : SavedValues)
        WriteColorPath(control, saved.path, saved.value);
    // Both handlers are bound to this object and must not stay in a control that outlives it.
    EmptyIfBoundTo<TvxAdvancedHeaderPaintEvent>(control, "OnAdvancedHeaderDraw", this);
    EmptyIfBoundTo<TvxHeaderPaintQueryElementsEvent>(control, "OnHeaderDrawQueryElements", this);
    if (TObject* header = PublishedObject(control, "Header"))
        ChangeSetProperty(header, "Options", "hoOwnerDraw", SavedOwnerDraw);
}

// Names the parts that DrawHeader paints. A part added there has to be added here too.
void TvxVirtualTreeViewWnd::QueryHeaderElements(TObject*, TvxHeaderPaintInfo&, TvxHeaderPaintElements& elements)
{
    elements = TvxHeaderPaintElements{hpeBackground, hpeFormattedText, hpeSortGlyph, hpeText};
}

// Paints the parts of one header column that elements asks for. The background is done in a call
// of its own and ends there; the other parts are drawn over what is already on the target. Without
// a column it fills the rest of the header.
void TvxVirtualTreeViewWnd::DrawHeader(TObject*, TvxHeaderPaintInfo& info, TvxHeaderPaintElements elements)
{
    TsSkinManager* m = DefaultManager;
    const TRect r = info.PaintRectangle;
    // A skin loaded but switched off leaves the tree's own painting.
    if (InScrollCommand || !CanAct() || !SkinData->IsSkinned(true) || !m || !info.TargetCanvas || r.Width() <= 0 ||
        r.Height() <= 0)
        return;
    HDC target = info.TargetCanvas->Handle();
    if (!info.Column) {
        // The header's rest right of the last column.
        TsSkinManager* own = SkinData->GetSkinManager();
        const TColor colour = own && own->IsValidSkinIndex(SkinData->SectionIndex)
                                  ? own->Sections[SkinData->SectionIndex].Color
                                  : clWindow;
        HBRUSH brush = CreateSolidBrush(Rgb(colour));
        const RECT fill{r.Left, r.Top, r.Right, r.Bottom};
        FillRect(target, &fill, brush);
        DeleteObject(brush);
        return;
    }
    // A column that is both pressed and under the mouse counts as pressed.
    const int state = info.IsDownIndex ? 2 : info.IsHoverIndex ? 1 : 0;
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(r.Width(), r.Height()));
    TCanvas* canvas = bmp->Canvas();
    if (elements.Contains(hpeBackground)) {
        HDC cache = SkinData->CacheBitmap ? SkinData->CacheBitmap->Canvas()->Handle() : nullptr;
        // The cache image covers the whole window, frame included, while r counts from inside the
        // frame. The edges make up the difference: with r.Left 100 and LeftEdge 2, the background
        // is taken from 102.
        const TRect source(r.Left + LeftEdge, r.Top + TopEdge, r.Right + LeftEdge, r.Bottom + TopEdge);
        PaintSectionByName(bmp.get(), "COLHEADER", "BUTTON", state, m, source, clBtnFace, cache);
        BitBlt(target, r.Left, r.Top, r.Width(), r.Height(), canvas->Handle(), 0, 0, SRCCOPY);
        return;
    }
    // Fetches the background painted by the earlier call, so that text and glyph are drawn on top
    // of it and the copy at the end does not wipe it out.
    BitBlt(canvas->Handle(), 0, 0, r.Width(), r.Height(), target, r.Left, r.Top, SRCCOPY);
    Integer section = m->GetSkinIndex("COLHEADER");
    if (!m->IsValidSkinIndex(section))
        section = m->GetSkinIndex("BUTTON");
    TControl* control = OwnerControl();
    TObject* header = PublishedObject(control, "Header");
    if (auto* font = dynamic_cast<TFont*>(PublishedObject(header, "Font")))
        canvas->Font()->Assign(font);
    const String text = StringPropertyOf(info.Column, "Text");
    // The tree gives the text rectangle in the target's coordinates, but the bitmap begins at r. A
    // text that starts at 106 in a column that starts at 100 is drawn at 6.
    const TRect textRect(info.TextRectangle.Left - r.Left, info.TextRectangle.Top - r.Top,
                         info.TextRectangle.Right - r.Left, info.TextRectangle.Bottom - r.Top);
    const int hot = state != 0 ? 1 : 0;
    // When formatted text is asked for as well, the caption is left to that branch, otherwise it
    // would be drawn twice.
    if (elements.Contains(hpeText) && !elements.Contains(hpeFormattedText)) {
        TRect rect = textRect;
        WriteSectionText(canvas, text, true, rect, 0, section, hot, m);
    }
    if (elements.Contains(hpeSortGlyph) && info.ShowSortGlyph) {
        // Any SortDirection other than 0 shows the downward glyph. Without a header or that
        // property the upward one is used.
        const bool down = header && HasPublishedProperty(header, "SortDirection") &&
                          GetOrdPropertyByName(header, "SortDirection") != 0;
        const Integer glyph =
            down ? m->WellKnownIndexes.MskScrollBtnBottomGlyphMask : m->WellKnownIndexes.MskScrollBtnTopGlyphMask;
        int w = 0, h = 0;
        // MaskFrame supplies the glyph's height for centring. When it reports no usable glyph,
        // none is drawn and Masks is not indexed.
        if (vxpaint::MaskFrame(m, glyph, w, h))
            DrawMaskGlyph(bmp.get(), TPoint(info.SortGlyphPos.X - r.Left, (r.Height() - h) / 2), state,
                          MakeBackdrop(bmp.get(), 0, 0), m->Masks[static_cast<std::size_t>(glyph)], 1);
    }
    if (elements.Contains(hpeFormattedText)) {
        const bool wrap = PropertyHasSetElement(info.Column, "Options", "coWrapCaption");
        TRect rect = textRect;
        const Cardinal flags = DT_END_ELLIPSIS | DT_VCENTER | (wrap ? DT_WORDBREAK : DT_SINGLELINE);
        WriteSectionText(canvas, text, true, rect, flags, section, hot, m);
    }
    BitBlt(target, r.Left, r.Top, r.Width(), r.Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

// Prints the whole control in layers: client content, the control's own non-client parts, the
// skin's frame, and the scroll bars last. The order matters, since a later layer covers what an
// earlier one left at the edges.
void TvxVirtualTreeViewWnd::PrintInto(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    // A print has to give a full picture, so unlike WM_NCPAINT it does not stop when painting is
    // suspended.
    SkinData->SetUpdating(false);
    if (SkinData->BackgroundChanged) {
        if (!SkinLookApplied)
            ApplySkinLook();
        RebuildWrapperCache(SkinData, Handle, false);
    }
    // The client below the control's header, inside the frame.
    TControl* control = OwnerControl();
    TObject* header = PublishedObject(control, "Header");
    // Stays 0 when the header is hidden, so the content then begins right inside the frame.
    int headerHeight = 0;
    if (header && PropertyHasSetElement(header, "Options", "hoVisible") && HasPublishedProperty(header, "Height"))
        headerHeight = static_cast<int>(GetOrdPropertyByName(header, "Height"));
    const int state = SaveDC(dc);
    // With LeftEdge 2 and a header 20 high, the content's origin moves to (2, 22). The saved state
    // is restored before the non-client parts, which count from the window's corner.
    OffsetViewportOrgEx(dc, LeftEdge, LeftEdge + headerHeight, nullptr);
    NativeInt none = 0;
    PassToPreviousProc(Handle, WM_PRINTCLIENT, m.WParam, none);
    RestoreDC(dc, state);
    // The control's own non-client parts; its client is in place already
    // and printed again at the window's corner would cover the frame.
    NativeInt flags = m.LParam & ~static_cast<NativeInt>(PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    // Example: flags 0x1E (non-client, client, erase, children) are reduced to 0x02, the
    // non-client part alone.
    m.Result = PassToPreviousProc(Handle, WM_PRINT, m.WParam, flags);
    RestoreWrapperCorners(SkinData, 0, this);
    // Lays the skin's frame over the border the control has just printed.
    if (SkinData->CacheBitmap)
        CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, LeftEdge);
    PaintBars(Handle, 0, 0, -1, dc);
}

void TvxVirtualTreeViewWnd::HandleMessage(TMessage& m)
{
    if (!CanAct()) {
        TvxEditWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // Reports the background as erased without touching it, which avoids a flash before the
        // tree paints.
        m.Result = 1;
        return;
    case WM_NCPAINT: {
        if (!Visible())
            break;
        ReadChildWindowBounds(Handle, this);
        SkinData->SetUpdating(SkinData->PaintSuspended());
        // While painting is suspended the frame is left alone.
        if (SkinData->UpdatingNow)
            return;
        if (SkinData->BackgroundChanged) {
            if (!SkinLookApplied)
                ApplySkinLook();
            RebuildWrapperCache(SkinData, Handle, InDialog);
        }
        RestoreWrapperCorners(SkinData, 0, this);
        HDC dc = GetWindowDC(Handle);
        const int state = SaveDC(dc);
        // Same layering as in PrintInto: frame, the control's own output, then the scroll bars on
        // top. SaveDC and RestoreDC keep changes made by the control's printing from staying in
        // the DC.
        if (SkinData->CacheBitmap)
            CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, LeftEdge);
        NativeInt none = 0;
        PassToPreviousProc(Handle, WM_PRINT, reinterpret_cast<NativeUInt>(dc), none);
        PaintBars(Handle, 0, 0, -1, dc);
        RestoreDC(dc, state);
        ReleaseDC(Handle, dc);
        m.Result = 0;
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (LOWORD(m.WParam) == SB_THUMBTRACK) {
            const int bar = m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_ALL;
            GetScrollInfo(Handle, bar, &si);
            // The thumb's place is copied into nPos without redrawing the bar, so that the tree,
            // which gets the message next, finds the dragged position there and is not limited to
            // the message's 16 bits.
            si.nPos = si.nTrackPos;
            SetScrollInfo(Handle, bar, &si, FALSE);
        }
        break;
    case WM_PRINT:
        // Takes the place of the inherited printing altogether, so the message does not go on from
        // here.
        PrintInto(m);
        return;
    default:
        break;
    }
    TvxEditWnd::HandleMessage(m);
}
