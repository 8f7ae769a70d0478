// The page workspace and the preview control.
#include "report/engine/qvbPreview.h"

#include <algorithm>
#include <cmath>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"

#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/StringList.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Metafile.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"

namespace {
// Rounds to the nearest whole number, with halves going to the even neighbour under the default
// rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundInt(Extended v) { return static_cast<int>(std::nearbyint(v)); }
int ScrollBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
} // namespace

// Page list ----------------------------------------------------------------------------------

void TqvbPageList::AddBox(int width, int height, Extended zoom)
{
    // The height comes before the width in this initialiser. Left and top stay 0 until ArrangeRows
    // places the box, so a box just added has a size but no position yet.
    items_.push_back({RoundInt(height * zoom), RoundInt(width * zoom), 0, 0});
}

// Fills rows greedily from the left and centres each in the width w, with gaps of 10. With w = 500
// and three boxes 200 wide and 300 high, two fit and x ends at 420; the shift is (500 - 420 + 10)
// / 2 + 10 = 55, so their lefts are 55 and 265. The third box starts the next row at y = 10 + 300
// + 10 = 320.
void TqvbPageList::ArrangeRows(int w)
{
    MaxRowWidth = 0;
    int y = 10;
    int i = 0, count = Count();
    while (i < count) {
        int x = 0, rowHeight = 0, j = i;
        while (j < count) {
            TqvbPageItem& box = items_[j];
            // The test x > 0 lets a box wider than w have a row to itself. Without it such a box
            // would end its own row before entering it, i would stay put and the outer loop would
            // not finish.
            if (x > 0 && x + box.BoxWidth > w)
                break;
            box.BoxLeft = x;
            box.BoxTop = y;
            x += box.BoxWidth + 10;
            rowHeight = std::max(rowHeight, box.BoxHeight);
            ++j;
        }
        MaxRowWidth = std::max(MaxRowWidth, x);
        // x still counts the gap after the last box, so 10 is added back to centre the boxes
        // alone. A row wider than w gives a negative shift, which is raised to 0 so that the row
        // starts at the left margin.
        int shift = (w - x + 10) / 2;
        if (shift < 0)
            shift = 0;
        shift += 10;
        for (int k = i; k < j; ++k)
            items_[k].BoxLeft += shift;
        i = j;
        y += rowHeight + 10;
    }
}

// Returns the 0-based page at a layout point, or -1 when there are no boxes or the point lies
// above the first. The binary search finds the last box whose top is not below y; boxes of a row
// share one top, so it lands on the last box of the row. It relies on the tops ascending as
// ArrangeRows leaves them.
int TqvbPageList::PageAt(int y, int x) const
{
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        // An x of 0 asks which page is current for a scroll position rather than which page was
        // hit. A page then counts as reached a fifth of its height early: with a height of 1000
        // and a top of 1020, it is chosen from y = 820 on.
        int margin = x == 0 ? RoundInt(items_[mid].BoxHeight / 5.0) : 0;
        if (items_[mid].BoxTop > y + margin)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (x == 0)
        return hi;
    // The search gave the last box of the row, so the box under x may have a smaller index. Twenty
    // neighbours on either side are tried; a point in a gap keeps the page the search found.
    for (int k = hi - 20; k <= hi + 20; ++k) {
        if (k < 0 || k >= Count())
            continue;
        const TqvbPageItem& b = items_[k];
        if (x >= b.BoxLeft && x < b.BoxLeft + b.BoxWidth && y >= b.BoxTop && y < b.BoxTop + b.BoxHeight)
            return k;
    }
    return hi;
}

TRect TqvbPageList::BoxRect(int index, int w, bool rightToLeft, Extended zoom) const
{
    if (index < 0 || index >= Count()) {
        Extended bw = 794 * zoom;
        int left = w >= bw ? RoundInt((w - bw) / 2) : 10;
        int top = RoundInt(10 * zoom);
        return Rect(left, top, left + RoundInt(794 * zoom), top + RoundInt(1123 * zoom));
    }
    const TqvbPageItem& b = items_[index];
    // Right-to-left layout mirrors the stored position within w: a box 200 wide at left 55 in a
    // width of 500 moves to 245. The stored boxes remain left-to-right.
    int left = rightToLeft ? w - b.BoxWidth - b.BoxLeft : b.BoxLeft;
    return Rect(left, b.BoxTop, left + b.BoxWidth, b.BoxTop + b.BoxHeight);
}

// Needs ArrangeRows to have run since the last AddBox: the row width and the tops are set there,
// and a box not yet arranged has its top at 0.
TPoint TqvbPageList::TotalExtent() const
{
    if (items_.empty())
        return Point(0, 0);
    return Point(MaxRowWidth, items_.back().BoxTop + items_.back().BoxHeight);
}

// One state for the whole process, shared by the previews: the found flag and bounds, the last
// match and the searched text. Attaching pages to any preview resets the match but leaves the
// text.
TqvbSearchState& PreviewSearchState()
{
    static TqvbSearchState state;
    return state;
}

// Workspace ----------------------------------------------------------------------------------

TqvbPreviewWorkspace::TqvbPreviewWorkspace(TComponent* owner) : TqvbScrollWin(owner)
{
    LineStep = 8;
    PageStep = 300;
    OnDblClick = TNotifyEvent(this, &TqvbPreviewWorkspace::ForwardDblClick);
    SetTabStop(true);
}

// Null when the view has no preview, or when the preview's pages are absent or of another class,
// so callers test it before use.
TqvbPreviewPages* TqvbPreviewWorkspace::PreparedPages() const
{
    return OwnerPreview ? OwnerPreview->Pages() : nullptr;
}

TqvbPreviewWorkspace::~TqvbPreviewWorkspace()
{
    if (SearchMetafile)
        SearchMetafile->Free();
}

// Must stay equal to TqvbPreview::ArrangeWidth. Rows are centred with that width and mirrored with
// this one, so a difference would shift the pages in right-to-left layout.
int TqvbPreviewWorkspace::LayoutWidth() const { return Width() - ScrollBarWidth() - 26; }

TRect TqvbPreviewWorkspace::BoxRect(int index) const
{
    return PageLayout.BoxRect(index, LayoutWidth(), RightToLeft, Zoom);
}

// Adds the same gap of 10 to the right and below that the layout leaves at the top, so the last
// page can be scrolled clear of the edge.
void TqvbPreviewWorkspace::UpdateScrollExtent()
{
    TPoint e = PageLayout.TotalExtent();
    SetHorzExtent(e.X + 10);
    SetVertExtent(e.Y + 10);
}

void TqvbPreviewWorkspace::Paint()
{
    // Both the main view and the thumbnail strip are drawn off screen
    // first, so that pages do not flicker while they are drawn over the
    // background.
    TCanvas* canvas = Canvas();
    HDC target = canvas->Handle();
    TRect client = ClientRect();
    int w = client.Right, h = client.Bottom;
    // An empty client area has no use for an off-screen bitmap, so the view paints straight to the
    // target.
    if (w <= 0 || h <= 0) {
        PaintView(false);
        return;
    }
    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Points the canvas at the memory bitmap for the length of PaintView. PaintView then finds a
    // handle already allocated and does not fetch a device context of its own.
    canvas->SetHandle(memory);
    {
        // Runs only if PaintView throws. It gives the canvas its real handle back and frees the
        // GDI objects; on success it is dismissed, because the bitmap must first be copied to the
        // window.
        TScopeExit undoOnError([&] {
            canvas->SetHandle(target);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
        });
        PaintView(false);
        undoOnError.Dismiss();
    }
    canvas->SetHandle(target);
    BitBlt(target, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    // The old bitmap goes back into the memory context first, since GDI does not delete a bitmap
    // while it is selected into one.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Draws in three steps: the background around the pages, the frame of the current page, then the
// pages themselves. With framesOnly it stops after the frame, which lets GoToPage move the frame
// at once without drawing page contents again.
void TqvbPreviewWorkspace::PaintView(bool framesOnly)
{
    if (!Visible() || !HandleAllocated())
        return;
    TCanvas* canvas = Canvas();
    // Paint comes with a canvas that has a handle; a direct call such as the one from GoToPage may
    // not, and then a window context is borrowed for this call only.
    bool own = !canvas->HandleAllocated();
    HDC dc = own ? GetDC(handle_) : nullptr;
    if (own)
        canvas->SetHandle(dc);
    // Returns a borrowed context on the early returns below as well as at the end. The canvas lets
    // go of the handle before it is released, so it does not keep a dead one.
    struct Release {
        TCanvas* c;
        HWND w;
        HDC dc;
        ~Release()
        {
            if (dc) {
                c->SetHandle(nullptr);
                ReleaseDC(w, dc);
            }
        }
    } release{canvas, handle_, dc};
    TRect client = ClientRect();
    canvas->Brush()->SetColor(BackColor);
    canvas->Brush()->SetStyle(bsSolid);
    // Without prepared pages the view is background too: nothing else would
    // paint over what the window showed before.
    if (PaintingSuspended || PageLayout.Count() == 0 || !PreparedPages()) {
        canvas->FillRect(client);
        return;
    }
    HDC h = canvas->Handle();
    // The page rectangles are cut out of the clip region before the background fill, so the fill
    // does not wipe pages already on screen. Restoring the context brings the full region back for
    // the frame and the pages.
    int saved = SaveDC(h);
    int first = PageLayout.PageAt(ScrollOffset.Y, 0);
    // Converts box k from layout to client coordinates and tells whether any of it needs drawing.
    // r is filled in even when the answer is false, and the frame code below relies on that.
    auto visibleBox = [&](int k, TRect& r) {
        r = BoxRect(k);
        r.Left -= ScrollOffset.X;
        r.Right -= ScrollOffset.X;
        r.Top -= ScrollOffset.Y;
        r.Bottom -= ScrollOffset.Y;
        if (r.Top > client.Bottom || r.Bottom < 0)
            return false;
        // RectVisible looks at the clip region as well as the window, so pages outside the area
        // being repainted are skipped.
        RECT box{r.Left, r.Top, r.Right, r.Bottom};
        return RectVisible(h, &box) != FALSE;
    };
    TRect r;
    // Only pages within 40 of the first one are tested, which bounds the work in a long report.
    // The window also reaches backwards because PageAt may give a later page of a row whose
    // earlier pages are visible too.
    for (int k = std::max(first - 40, 0); k <= first + 40 && k < PageLayout.Count(); ++k)
        if (visibleBox(k, r))
            ExcludeClipRect(h, r.Left, r.Top, r.Right, r.Bottom);
    canvas->FillRect(client);
    RestoreDC(h, saved);
    // Frame of the current page; none while no page is current, which
    // would frame the place of a page that is not there.
    if (CurrentPage >= 1 && CurrentPage <= PageLayout.Count()) {
        // The result is not needed: r has been set in either case, and a frame outside the window
        // is clipped away.
        visibleBox(CurrentPage - 1, r);
        canvas->Pen()->SetColor(ActiveFrameColor);
        canvas->Pen()->SetWidth(2);
        canvas->Pen()->SetMode(pmCopy);
        canvas->Pen()->SetStyle(psSolid);
        // The frame lies one pixel outside the page. The last point runs one pixel past the first,
        // so that the starting corner is closed.
        canvas->Polyline({Point(r.Left - 1, r.Top - 1), Point(r.Right + 1, r.Top - 1), Point(r.Right + 1, r.Bottom + 1),
                          Point(r.Left - 1, r.Bottom + 1), Point(r.Left - 1, r.Top - 2)});
    }
    if (framesOnly)
        return;
    for (int k = std::max(first - 40, 0); k <= first + 40 && k < PageLayout.Count(); ++k)
        if (visibleBox(k, r)) {
            // PaintOnePage expects the bottom one pixel low and takes that pixel off again for the
            // paper and the clip. The two adjustments must be changed together.
            r.Bottom += 1;
            PaintOnePage(k, r);
        }
}

// Draws page index (0-based) into r, given in client coordinates with scrolling already applied:
// white paper, page contents, then the page number on a thumbnail or the search highlight in the
// main view.
void TqvbPreviewWorkspace::PaintOnePage(int index, const TRect& r)
{
    TCanvas* canvas = Canvas();
    canvas->Pen()->SetColor(FrameColor);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Brush()->SetColor(clWhite);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Rectangle(r.Left, r.Top, r.Right, r.Bottom - 1);
    HDC h = canvas->Handle();
    int saved = SaveDC(h);
    // Keeps objects that reach past the paper from painting over the background or a neighbouring
    // page. The clip is lifted again before the number or the highlight is drawn.
    IntersectClipRect(h, r.Left, r.Top, r.Right, r.Bottom - 1);
    PreparedPages()->PaintPage(index, canvas, Zoom, Zoom, r.Left, r.Top);
    RestoreDC(h, saved);
    if (IsThumbnailStrip) {
        canvas->Font()->SetName("Arial");
        canvas->Font()->SetSize(8);
        canvas->Font()->SetStyle(TFontStyles());
        canvas->Font()->SetColor(clWhite);
        canvas->Brush()->SetColor(BackColor);
        canvas->Brush()->SetStyle(bsSolid);
        String number = IntToStr(index + 1);
        canvas->TextOut(r.Left + 1, r.Top + 1, String(1, ' ').append(number).append(1, ' '));
    }
    // The match belongs to the shared search state, but the page it lies on is kept by this view
    // as a 0-based index. Both must fit before the highlight is drawn.
    const TqvbSearchState& s = PreviewSearchState();
    if (s.SearchFound && SearchPage == index && !IsThumbnailStrip) {
        TRect f = Rect(RoundInt(s.FoundBounds.Left * Zoom), RoundInt(s.FoundBounds.Top * Zoom),
                       RoundInt(s.FoundBounds.Right * Zoom), RoundInt(s.FoundBounds.Bottom * Zoom));
        // A white pen in XOR mode inverts what is beneath it, so the found text stays readable.
        // Inverting the same lines a second time would remove the highlight, so it has to follow a
        // fresh drawing of the page.
        canvas->Pen()->SetColor(clWhite);
        canvas->Pen()->SetWidth(1);
        canvas->Pen()->SetMode(pmXor);
        // One line for each pixel row, both ends included: bounds from 10 to 30 at zoom 0.5 give
        // rows 5 to 15, eleven lines. The pen goes back to copy mode afterwards for the next
        // drawing.
        for (int y = f.Top; y <= f.Bottom; ++y) {
            canvas->MoveTo(r.Left + f.Left - 1, r.Top + y);
            canvas->LineTo(r.Left + f.Right + 1, r.Top + y);
        }
        canvas->Pen()->SetMode(pmCopy);
    }
}

void TqvbPreviewWorkspace::Resize()
{
    TqvbScrollWin::Resize();
    SetHorzViewSize(ClientWidth());
    SetVertViewSize(ClientHeight());
}

// Takes a 1-based number and leaves the gap of 10 visible above the page. The flag belongs to one
// view: after a click on a thumbnail the strip stays where it is while the main view still scrolls
// to the page.
void TqvbPreviewWorkspace::ScrollToPage(int pageNumber)
{
    if (KeepScrollPosition)
        return;
    SetVertPos(BoxRect(pageNumber - 1).Top - 10);
}

// Scrolls to a place within a page, as an outline entry needs. A top of 0 means the edge of the
// paper; any other value is counted from below the top margin and zoomed. With a margin of 40
// units, a top of 200 and zoom 0.5, the offset is 120.
void TqvbPreviewWorkspace::ScrollToPageOffset(int pageNumber, int top)
{
    if (!PreparedPages())
        return;
    TqvbReportPage* page = PreparedPages()->LoadPage(pageNumber - 1);
    if (!page)
        return;
    int d = top == 0 ? 0 : RoundInt((page->TopMargin * qvbMillimetre + top) * Zoom);
    SetVertPos(BoxRect(pageNumber - 1).Top + d - 10);
}

// ScrollOffset is the position last drawn, so the difference to the new one is how far the pixels
// move: going from 100 to 130 gives -30, a shift to the left. The uncovered strip is invalidated
// and painted later.
void TqvbPreviewWorkspace::HorzScrolled()
{
    int dx = ScrollOffset.X - HorzPos();
    ScrollOffset.X = HorzPos();
    if (HandleAllocated())
        ScrollWindowEx(handle_, dx, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

void TqvbPreviewWorkspace::VertScrolled()
{
    int dy = ScrollOffset.Y - VertPos();
    ScrollOffset.Y = VertPos();
    if (HandleAllocated())
        ScrollWindowEx(handle_, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    // Scrolling the main view by hand also changes the current page. While the preview itself
    // navigates this is skipped; otherwise a jump to one of the last pages, whose top cannot reach
    // the top of the view, would be replaced by the page found at the scroll position.
    if (IsThumbnailStrip || !OwnerPreview || OwnerPreview->Navigating())
        return;
    int k = PageLayout.PageAt(ScrollOffset.Y, 0);
    // GoToPage would scroll this view to the top of the page, undoing the user's scrolling. With
    // the flag set only the other view follows.
    KeepScrollPosition = true;
    OwnerPreview->GoToPage(k + 1);
    KeepScrollPosition = false;
}

// Adds the scroll offset to a client point and searches the boxes. In right-to-left layout x is
// measured from the right edge, because the stored boxes are not mirrored.
int TqvbPreviewWorkspace::PointToPage(int x, int y) const
{
    int lx = RightToLeft ? ClientWidth() - (ScrollOffset.X + x) : x + ScrollOffset.X;
    return PageLayout.PageAt(y + ScrollOffset.Y, lx);
}

void TqvbPreviewWorkspace::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TqvbScrollWin::MouseDown(button, shift, x, y);
    // Takes the focus so that the preview's keys arrive here and reach HandleKey.
    if (HandleAllocated())
        SetFocus();
    if (PageLayout.Count() == 0 || PaintingSuspended || button != mbLeft)
        return;
    DragActive = true;
    DragOrigin = Point(x, y);
}

void TqvbPreviewWorkspace::MouseMove(TShiftState shift, int x, int y)
{
    TqvbScrollWin::MouseMove(shift, x, y);
    if (PageLayout.Count() == 0 || PaintingSuspended || IsThumbnailStrip || !PreparedPages())
        return;
    if (DragActive) {
        // The page follows the mouse, so the position moves the opposite way: a move from 50 to 60
        // takes a position of 100 to 90. The origin is renewed after each step, as the next move
        // is measured from this one.
        SetHorzPos(HorzPos() - (x - DragOrigin.X));
        SetVertPos(VertPos() - (y - DragOrigin.Y));
        DragOrigin = Point(x, y);
        return;
    }
    int k = PointToPage(x, y);
    TRect r = BoxRect(k);
    // Starts from the idle cursor on each move, so that the pointer goes back to it once the mouse
    // has left an object for which the hit test chose another.
    TCursor c = IdleCursor;
    PreparedPages()->HitTestObject(k, x, y, mbLeft, TShiftState(), Zoom, r.Left - ScrollOffset.X,
                                 r.Top - ScrollOffset.Y, false, c, false);
    SetCursor(c);
}

// Ends a drag, makes the page under the mouse current and, in the main view and for a button other
// than the right, passes the click on to the page's objects. The OnClick event comes first and is
// raised even when there are no pages.
void TqvbPreviewWorkspace::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TqvbScrollWin::MouseUp(button, shift, x, y);
    if (!IsThumbnailStrip && OwnerPreview && OwnerPreview->OnClick)
        OwnerPreview->OnClick(OwnerPreview);
    if (PageLayout.Count() == 0 || PaintingSuspended)
        return;
    DragActive = false;
    int k = PointToPage(x, y);
    KeepScrollPosition = true;
    if (OwnerPreview)
        OwnerPreview->GoToPage(k + 1);
    KeepScrollPosition = false;
    if (IsThumbnailStrip || button == mbRight || !PreparedPages())
        return;
    TRect r = BoxRect(k);
    TCursor c = Cursor();
    Cardinal now = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps round. After a double click
    // the remembered tick becomes 0 so that a third click starts anew: with a limit of 500, clicks
    // at 10000, 10200 and 10400 count as single, double, single.
    bool doubleClick = now - LastClickTick <= GetDoubleClickTime();
    LastClickTick = doubleClick ? 0 : now;
    PreparedPages()->HitTestObject(k, x, y, button, shift, Zoom, r.Left - ScrollOffset.X, r.Top - ScrollOffset.Y, true,
                                 c, doubleClick);
}

void TqvbPreviewWorkspace::ForwardDblClick(TObject*)
{
    if (!IsThumbnailStrip && OwnerPreview && OwnerPreview->OnDblClick)
        OwnerPreview->OnDblClick(this);
}

// The preview's keys. The preview is a container that takes no focus: its
// page views hold it (the preview window, a press and the outline put it
// there), so the keys reach the preview through them, after the view's own
// handling and the form's preview of the key.
void TqvbPreviewWorkspace::KeyDown(Word& key, TShiftState shift)
{
    TqvbScrollWin::KeyDown(key, shift);
    // A key of 0 was used up before it got here. Setting it to 0 in turn tells the callers that
    // the preview has handled it.
    if (key != 0 && OwnerPreview && OwnerPreview->HandleKey(key, shift))
        key = 0;
}


// Preview control ----------------------------------------------------------------------------

TqvbPreview::TqvbPreview(TComponent* owner) : TqvbCustomPreview(owner)
{
    // Builds the children in code: outline tree, thumbnail strip and splitter on the left, the
    // main view in the remaining space, and a busy panel that floats above them. The tree, the
    // strip, the splitter and the panel start hidden.
    SetBounds(0, 0, 100, 100);
    OutlineMenu = New<TPopupMenu>(this);
    // The menu draws from a class-library copy of the preview's button
    // pictures.
    auto* menuImages = New<TImageList>(this);
    GetResourceStore()->GetPreviewButtonImages()->CopyTo(menuImages);
    OutlineMenu->SetImages(menuImages);
    auto addItem = [&](int text, int image, void (TqvbPreview::*handler)(TObject*)) {
        TMenuItem* item = New<TMenuItem>(this);
        item->SetCaption(GetResourceTextByNumber(text));
        item->SetImageIndex(image);
        item->OnClick = TNotifyEvent(this, handler);
        OutlineMenu->Items()->Add(item);
    };
    addItem(601, 13, &TqvbPreview::CollapseOutline);
    addItem(600, 14, &TqvbPreview::ExpandOutline);

    // The class library's tree has no border of its own and no bevel kind,
    // so it stands flat against the page view without one.
    OutlineTree = New<TTreeView>(this);
    OutlineTree->SetAlign(alLeft);
    OutlineTree->SetHideSelection(false);
    OutlineTree->OnClick = TNotifyEvent(this, &TqvbPreview::OutlineNodeClick);
    OutlineTree->SetPopupMenu(OutlineMenu);
    // Hidden as OutlineVisible (default false) has it; the form shows it
    // when it has an outline to show.
    OutlineTree->SetVisible(false);
    OutlineTree->SetParent(this);

    ThumbnailStrip = New<TqvbPreviewWorkspace>(this);
    ThumbnailStrip->SetAlign(alLeft);
    ThumbnailStrip->SetVisible(false);
    ThumbnailStrip->Zoom = 0.1;
    ThumbnailStrip->IsThumbnailStrip = true;
    // The link back through which the view reaches the prepared pages and reports clicks, keys and
    // scrolling; without it the view paints only background.
    ThumbnailStrip->OwnerPreview = this;
    ThumbnailStrip->SetWidth(120);
    ThumbnailStrip->SetParent(this);

    SideSplitter = New<TSplitter>(this);
    SideSplitter->SetAlign(alLeft);
    SideSplitter->SetWidth(4);
    SideSplitter->SetLeft(OutlineTree->Width() + 1);
    SideSplitter->OnMoved = TNotifyEvent(this, &TqvbPreview::SplitterMoved);
    // Shown only beside a visible outline or strip (OutlineVisible).
    SideSplitter->SetVisible(false);
    SideSplitter->SetParent(this);

    MainView = New<TqvbPreviewWorkspace>(this);
    MainView->SetAlign(alClient);
    MainView->OwnerPreview = this;
    MainView->SetParent(this);

    BusyPanel = New<TPanel>(this);
    BusyPanel->SetVisible(false);
    // Kept at no size until ShowBusyMessage places it, since the position depends on the size of
    // the preview at that moment.
    BusyPanel->SetBounds(0, 0, 0, 0);
    BusyPanel->SetParent(this);
    BusyLabel = New<TLabel>(this);
    BusyLabel->SetAutoSize(false);
    BusyLabel->SetAlignment(taCenter);
    BusyLabel->SetBounds(4, 20, 255, 20);
    BusyLabel->SetParent(BusyPanel);
    BusyCancelButton = New<TButton>(this);
    BusyCancelButton->SetBounds(92, 44, 75, 25);
    BusyCancelButton->SetCaption(::GetText("clCancel"));
    BusyCancelButton->SetVisible(false);
    BusyCancelButton->OnClick = TNotifyEvent(this, &TqvbPreview::RequestStop);
    BusyCancelButton->SetParent(BusyPanel);
}

TqvbPreview::~TqvbPreview()
{
    // The report may have been given another preview meanwhile, so its pointer is cleared only if
    // it still leads here.
    if (Report && Report->Preview() == this)
        Report->SetPreview(nullptr);
}

TqvbPreviewForm* TqvbPreview::OwnerForm() const { return dynamic_cast<TqvbPreviewForm*>(Owner()); }

TqvbPreviewPages* TqvbPreview::Pages() const { return dynamic_cast<TqvbPreviewPages*>(PreparedPages); }

int TqvbPreview::PageTotal() const { return Pages() ? Pages()->GetPageCount() : 0; }

void TqvbPreview::Notification(TComponent* component, TOperation operation)
{
    TqvbCustomPreview::Notification(component, operation);
    // Sent when the report is destroyed, as asked for by FreeNotification in AttachPages. The
    // preview is cleared while the pointers still stand, because ClearPreview uses both;
    // afterwards they are dropped.
    if (operation == opRemove && component == Report) {
        ClearPreview();
        Report = nullptr;
        PreparedPages = nullptr;
    }
}

void TqvbPreview::WndProc(TMessage& message)
{
    switch (message.Msg) {
    // A result of 1 claims the background as erased. The children cover the client area, and
    // erasing beneath them would show as flicker.
    case WM_ERASEBKGND: message.Result = 1; return;
    case WM_GETDLGCODE: message.Result = DLGC_WANTARROWS; return;
    // The system takes off its own border first, then the bevel and border width are taken off
    // what remains. LParam points to a RECT or to a structure that begins with one, so the cast
    // holds for both forms of the message. The maximums keep a very small window from getting a
    // negative client size.
    case WM_NCCALCSIZE: {
        TqvbCustomPreview::WndProc(message);
        auto* r = reinterpret_cast<RECT*>(message.LParam);
        TRect w = FrameWidths();
        r->left += w.Left;
        r->top += w.Top;
        r->right = std::max(r->left, r->right - w.Right);
        r->bottom = std::max(r->top, r->bottom - w.Bottom);
        return;
    }
    case WM_NCPAINT:
        TqvbCustomPreview::WndProc(message);
        PaintFrame();
        return;
    case CM_CTL3DCHANGED:
        // The single border is an edge or a line by Ctl3D.
        if (borderStyle_ == TBorderStyle::bsSingle && HandleAllocated())
            RecreateWnd();
        break;
    }
    TqvbCustomPreview::WndProc(message);
}

// Expects Report and PreparedPages to be set. It forgets the last match, takes over the report's
// preview options, lays out the pages, fills the outline and goes to the first page. The outline
// is handled before the thumbnails and each hides the other when shown, so with both options on
// the thumbnails remain.
void TqvbPreview::AttachPages()
{
    TqvbSearchState& s = PreviewSearchState();
    s.SearchFound = false;
    s.LastMatchRecord = -1;
    MainView->SearchPage = 0;
    FindAgainEnabled = false;
    if (Report) {
        Report->FreeNotification(this);
        TqvbPreviewOptions* o = Report->PreviewOptions();
        SetOutlineWidth(o->OutlineWidth);
        SetOutlineVisible(o->OutlineVisible);
        SetThumbnailVisible(o->ThumbnailVisible);
        // Written straight to the fields: SetZoom would change the mode to zmDefault, and each
        // setter would lay out the pages again before the single layout below.
        zoomMode_ = o->ZoomMode;
        zoom_ = o->Zoom;
    }
    // A preview window flips the whole form itself.
    if (!OwnerForm() && UseRightToLeftAlignment())
        FlipChildren(true);
    RelayoutPages();
    RebuildOutlineTree();
    GoToFirstPage();
}

// The preview's own flag stops RelayoutPages; the flags of the two views make them paint plain
// background, so neither reads pages that are being changed.
void TqvbPreview::SuspendPainting()
{
    PaintingSuspended = MainView->PaintingSuspended = ThumbnailStrip->PaintingSuspended = true;
}

// The flags must be cleared before the layout, because RelayoutPages returns at once while
// painting is suspended.
void TqvbPreview::ResumePainting()
{
    HideBusyMessage();
    PaintingSuspended = MainView->PaintingSuspended = ThumbnailStrip->PaintingSuspended = false;
    RelayoutPages();
    MainView->Invalidate();
    ThumbnailStrip->Invalidate();
}

// Generates the report again in place, keeping the scroll position and, if it still exists, the
// current page. The Rebuilding flag stops the generation callbacks from clearing the preview or
// building it up page by page meanwhile.
void TqvbPreview::Rebuild()
{
    if (!Report)
        return;
    TPoint offset = MainView->ScrollOffset;
    int p = CurrentPage;
    SuspendPainting();
    Rebuilding = true;
    {
        TScopeExit undoOnError([&] {
            Rebuilding = false;
            PaintingSuspended = MainView->PaintingSuspended = ThumbnailStrip->PaintingSuspended = false;
        });
        Report->GeneratePages(true);
        // The main view stays suspended until its old scroll position is back, so it does not show
        // the new pages at a wrong place first.
        PaintingSuspended = ThumbnailStrip->PaintingSuspended = false;
        // Set before the layout, which takes the zoom of the fitting modes from the current page.
        // If page 7 was current and only 5 pages came out, page 1 is used.
        CurrentPage = PageTotal() < p ? 1 : p;
        RelayoutPages();
        RebuildOutlineTree();
        undoOnError.Dismiss();
    }
    Rebuilding = false;
    MainView->SetHorzPos(offset.X);
    MainView->SetVertPos(offset.Y);
    MainView->PaintingSuspended = false;
    MainView->Invalidate();
    ThumbnailStrip->Invalidate();
    if (PageTotal() < p)
        GoToPage(1);
}

void TqvbPreview::GenerationStarted(TqvbReport*, TqvbProgressType, int)
{
    if (Rebuilding)
        return;
    // Has to come before Generating is set, since ClearPreview does nothing during generation.
    ClearPreview();
    if (Report)
        Report->ExpandedGroupKeys()->Clear();
    Generating = true;
    if (TqvbPreviewForm* f = OwnerForm())
        f->RefreshCommandStates();
}

// Called with the 0-based index of a page while the report is generated. Boxes are added one by
// one for the first 50 pages; later pages get theirs when GenerationStopped lays out everything.
void TqvbPreview::GenerationProgress(TqvbReport*, TqvbProgressType, int index)
{
    if (Rebuilding) {
        RaisePageChanged();
        return;
    }
    TqvbPreviewPages* pages = Pages();
    bool finalPass = !pages || !pages->Engine || pages->Engine->FinalPass;
    if (finalPass && pages && index < 50) {
        int w, h;
        pages->GetPageExtent(index, w, h);
        MainView->AppendPageBox(w, h);
        MainView->ArrangePages(ArrangeWidth(MainView));
    }
    if (index == 0) {
        GoToPage(1);
        if (finalPass)
            RelayoutPages();
        if (TqvbPreviewForm* f = OwnerForm())
            if (f->CancelB)
                f->CancelB->SetCaption(::GetText("clCancel"));
        // ProgressInterval has two uses. Here it holds the tick at which the first page came; at
        // the second page it becomes the number of pages between updates.
        ProgressInterval = GetTickCount();
    } else if (index == 1) {
        Cardinal t = GetTickCount() - ProgressInterval;
        // Quick reports are updated less often, so that redrawing does not slow them down. If the
        // second page took 7 ms the interval is 20, and pages with index 20, 40, 60 and so on
        // bring an update.
        ProgressInterval = t < 5 ? 50 : t < 10 ? 20 : 5;
        GoToPage(1);
        if (finalPass)
            RelayoutPages();
    } else if (ProgressInterval > 0 && index % static_cast<int>(ProgressInterval) == 0) {
        RaisePageChanged();
        if (finalPass)
            MainView->UpdateScrollExtent();
    }
    // Lets painting, scrolling and a press on Cancel through during generation. Event handlers can
    // therefore run in the middle of it, which is why Generating guards ClearPreview.
    if (Application)
        Application->ProcessMessages();
}

void TqvbPreview::GenerationStopped(TqvbReport*, TqvbProgressType, int)
{
    if (Rebuilding)
        return;
    // Cleared before the layout, because RelayoutPages fills the thumbnail strip only when nothing
    // is being generated.
    Generating = false;
    RaisePageChanged();
    MainView->UpdateScrollExtent();
    ThumbnailStrip->UpdateScrollExtent();
    RelayoutPages();
    RebuildOutlineTree();
    if (TqvbPreviewForm* f = OwnerForm()) {
        if (f->CancelB)
            f->CancelB->SetCaption(::GetText("clClose"));
        f->SetStatusText(String(), false);
        f->RefreshCommandStates();
    }
}

void TqvbPreview::SetZoom(Extended value)
{
    // A zoom given as a number ends the fitting modes; with one of them still set, the layout
    // would compute its own zoom over this value.
    zoom_ = std::max(value, 0.25);
    zoomMode_ = zmDefault;
    RelayoutPages();
}

void TqvbPreview::SetZoomMode(TqvbZoomMode value)
{
    zoomMode_ = value;
    RelayoutPages();
}

int TqvbPreview::ArrangeWidth(TqvbPreviewWorkspace* view) const { return view->Width() - ScrollBarWidth() - 26; }

// Works out the zoom, makes the boxes of both views anew and updates the scroll extents. It does
// nothing while painting is suspended or without pages. In the fitting modes the current page
// alone decides the zoom of all pages.
void TqvbPreview::RelayoutPages()
{
    TqvbPreviewPages* pages = Pages();
    if (PaintingSuspended || PageTotal() == 0 || !pages)
        return;
    // Search data gathered for the old layout no longer applies once sizes or zoom may have
    // changed.
    FindAgainEnabled = false;
    MainView->SearchMetafilePage = -1;
    int w, h;
    pages->GetPageExtent(CurrentPage - 1, w, h);
    // A height of 0 means that there is no page to measure, and the whole-page zoom below divides
    // by it.
    if (h == 0)
        return;
    bool wholePage = false;
    if (zoomMode_ == zmWholePage) {
        // Compares how strongly the page exceeds the client area in each direction; the worse one
        // sets the zoom. A page 794 by 1123 in an area 1000 by 800 gives 1.40 for the height
        // against 0.79 for the width, so the height decides: 774 / 1123, about 0.69, for a view
        // 800 high.
        if (ClientHeight() > 0 && ClientWidth() > 0 &&
            static_cast<Extended>(h) / ClientHeight() >= static_cast<Extended>(w) / ClientWidth())
            zoom_ = (MainView->Height() - 26) / static_cast<Extended>(h);
        else
            zoom_ = ArrangeWidth(MainView) / static_cast<Extended>(w);
        wholePage = true;
    } else if (zoomMode_ == zmPageWidth) {
        zoom_ = ArrangeWidth(MainView) / static_cast<Extended>(w);
    }
    MainView->Zoom = zoom_;
    ThumbnailStrip->Zoom = 0.1;
    MainView->ClearPageBoxes();
    ThumbnailStrip->ClearPageBoxes();
    for (int i = 0; i < PageTotal(); ++i) {
        pages->GetPageExtent(i, w, h);
        MainView->AppendPageBox(w, h);
        // During generation the strip stays empty; it gets its boxes when GenerationStopped calls
        // this again.
        if (!Generating)
            ThumbnailStrip->AppendPageBox(w, h);
    }
    MainView->ArrangePages(ArrangeWidth(MainView));
    if (!Generating)
        ThumbnailStrip->ArrangePages(ArrangeWidth(ThumbnailStrip));
    MainView->UpdateScrollExtent();
    ThumbnailStrip->UpdateScrollExtent();
    // Clamping the positions to the new extents keeps the current page.
    navigating_ = true;
    // Setting a position to itself brings it within the new extent, which may have become smaller.
    MainView->SetHorzPos(MainView->HorzPos());
    MainView->SetVertPos(MainView->VertPos());
    navigating_ = false;
    // A whole page is scrolled to once the boxes of the new zoom stand:
    // before, the position would be that of the old layout. The strip is
    // not double buffered here: its Paint draws off screen itself.
    if (wholePage)
        ShowPagePosition(CurrentPage, 0);
    // Rebuild invalidates both views itself after it has put the scroll position back.
    if (!Rebuilding) {
        MainView->Invalidate();
        ThumbnailStrip->Invalidate();
    }
    if (TqvbPreviewForm* f = OwnerForm())
        f->ShowZoomInBox();
}

// The lower bound is applied before the upper one, so that with no pages the result is 0, which
// stands for no current page. Both views get the number, as each draws its own frame.
void TqvbPreview::GoToPage(int n)
{
    if (n < 1)
        n = 1;
    if (n > PageTotal())
        n = PageTotal();
    int old = CurrentPage;
    CurrentPage = MainView->CurrentPage = ThumbnailStrip->CurrentPage = n;
    if (n != old) {
        // Draws the new frame at once; the background fill beforehand removes the old one.
        MainView->PaintView(true);
        ThumbnailStrip->PaintView(true);
    }
    // The page chosen stays current even when the view cannot scroll its
    // top up to the view's top (the last pages of a report).
    navigating_ = true;
    MainView->ScrollToPage(n);
    ThumbnailStrip->ScrollToPage(n);
    navigating_ = false;
    RaisePageChanged();
}

void TqvbPreview::RaisePageChanged()
{
    if (OnPageChanged)
        OnPageChanged(this, CurrentPage);
}

// The bounds are applied in the opposite order to GoToPage, so with no pages n is 1 and the
// scrolling ends when no page can be loaded.
void TqvbPreview::ShowPagePosition(int n, int top)
{
    if (n > PageTotal())
        n = PageTotal();
    if (n < 1)
        n = 1;
    MainView->ScrollToPageOffset(n, top);
}

void TqvbPreview::Resize()
{
    TqvbCustomPreview::Resize();
    if (PreparedPages)
        RelayoutPages();
}

void TqvbPreview::SplitterMoved(TObject*) { RelayoutPages(); }

void TqvbPreview::CreateParams(TCreateParams& params)
{
    TqvbCustomPreview::CreateParams(params);
    // The border is a window style given at creation, which is why changes of the border style or
    // of Ctl3D recreate the window.
    if (borderStyle_ == TBorderStyle::bsSingle) {
        if (Ctl3D())
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

void TqvbPreview::SetBorderStyle(TBorderStyle value)
{
    if (borderStyle_ == value)
        return;
    borderStyle_ = value;
    if (HandleAllocated())
        RecreateWnd();
}

// The room the frame takes on each side: the border width all round, plus one pixel for each bevel
// cut other than bvNone on the chosen edges. With a border width of 3, two cuts and no left edge,
// the left side is 3 and the others 5.
TRect TqvbPreview::FrameWidths() const
{
    int bevel = bevelKind_ == bkNone ? 0 : (bevelInner_ != bvNone ? 1 : 0) + (bevelOuter_ != bvNone ? 1 : 0);
    auto side = [&](TBevelEdge e) { return borderWidth_ + (bevelEdges_.Contains(e) ? bevel : 0); };
    return TRect(side(beLeft), side(beTop), side(beRight), side(beBottom));
}

// Nothing moves or changes size; the flag makes Windows ask for the client area again, so that new
// frame widths take effect. Before the window exists nothing is needed, as creation asks for it
// anyway.
void TqvbPreview::FrameChanged()
{
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TqvbPreview::SetBevelKind(TBevelKind value) { bevelKind_ = value; FrameChanged(); }
void TqvbPreview::SetBevelInner(TBevelCut value) { bevelInner_ = value; FrameChanged(); }
void TqvbPreview::SetBevelOuter(TBevelCut value) { bevelOuter_ = value; FrameChanged(); }
void TqvbPreview::SetBevelEdges(TBevelEdges value) { bevelEdges_ = value; FrameChanged(); }
void TqvbPreview::SetBorderWidth(int value) { borderWidth_ = std::max(value, 0); FrameChanged(); }

void TqvbPreview::PaintFrame()
{
    TRect w = FrameWidths();
    if (w.Left + w.Top + w.Right + w.Bottom == 0)
        return;
    // The frame rings the client area, inside whatever border the system drew.
    RECT window, client;
    GetWindowRect(Handle(), &window);
    GetClientRect(Handle(), &client);
    POINT origin{0, 0};
    ::ClientToScreen(Handle(), &origin);
    // A window context has its origin at the window's corner, so the client rectangle is moved
    // there: with the window at 100 and the client area beginning at 105, a width of 200 becomes 5
    // to 205.
    OffsetRect(&client, origin.x - window.left, origin.y - window.top);
    RECT outer{client.left - w.Left, client.top - w.Top, client.right + w.Right, client.bottom + w.Bottom};
    HDC dc = GetWindowDC(Handle());
    if (!dc)
        return;
    // Leaves the client area out, so that filling the whole outer rectangle colours only the ring
    // and does not paint over the children.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color())));
    FillRect(dc, &outer, brush);
    DeleteObject(brush);
    if (bevelKind_ != bkNone) {
        UINT edge = 0;
        if (bevelOuter_ == bvLowered)
            edge |= BDR_SUNKENOUTER;
        else if (bevelOuter_ == bvRaised)
            edge |= BDR_RAISEDOUTER;
        if (bevelInner_ == bvLowered)
            edge |= BDR_SUNKENINNER;
        else if (bevelInner_ == bvRaised)
            edge |= BDR_RAISEDINNER;
        UINT sides = (bevelEdges_.Contains(beLeft) ? BF_LEFT : 0) | (bevelEdges_.Contains(beTop) ? BF_TOP : 0) |
                     (bevelEdges_.Contains(beRight) ? BF_RIGHT : 0) |
                     (bevelEdges_.Contains(beBottom) ? BF_BOTTOM : 0);
        if (bevelKind_ == bkFlat)
            sides |= BF_FLAT;
        else if (bevelKind_ == bkSoft)
            sides |= BF_SOFT;
        // bvSpace keeps its room unpainted: the band colour shows there.
        if (edge)
            DrawEdge(dc, &outer, edge, sides);
    }
    ReleaseDC(Handle(), dc);
}

void TqvbPreview::SetOutlineColor(TColor value)
{
    outlineColor_ = value;
    OutlineTree->SetColor(value);
}

bool TqvbPreview::OutlineVisible() const { return OutlineTree->Visible(); }

// The outline and the thumbnails share one place, so showing the tree hides the strip, and the
// splitter is visible while either is shown. The pages are laid out again only on a real change,
// because only then does the width of the main view differ.
void TqvbPreview::SetOutlineVisible(bool value)
{
    bool changed = OutlineTree->Visible() != value;
    SideSplitter->SetVisible(value || ThumbnailStrip->Visible());
    OutlineTree->SetVisible(value);
    // From the right the tree takes its place at the right edge.
    if (UseRightToLeftAlignment())
        OutlineTree->SetLeft(Width());
    if (value) {
        ThumbnailStrip->SetVisible(false);
        SideSplitter->SetLeft(OutlineTree->Left() + OutlineTree->Width() + 1);
    }
    if (TqvbPreviewForm* f = OwnerForm())
        if (f->OutlineB)
            f->OutlineB->SetDown(value);
    if (changed)
        RelayoutPages();
}

bool TqvbPreview::ThumbnailVisible() const { return ThumbnailStrip->Visible(); }

void TqvbPreview::SetThumbnailVisible(bool value)
{
    bool changed = ThumbnailStrip->Visible() != value;
    SideSplitter->SetVisible(value || OutlineTree->Visible());
    ThumbnailStrip->SetVisible(value);
    // From the right the strip takes its place at the right edge.
    if (UseRightToLeftAlignment())
        ThumbnailStrip->SetLeft(Width());
    if (value) {
        OutlineTree->SetVisible(false);
        SideSplitter->SetLeft(ThumbnailStrip->Left() + ThumbnailStrip->Width() + 1);
        // The strip may have been scrolled while hidden; setting the positions again brings them
        // within its present extents.
        ThumbnailStrip->SetHorzPos(ThumbnailStrip->HorzPos());
        ThumbnailStrip->SetVertPos(ThumbnailStrip->VertPos());
    }
    if (TqvbPreviewForm* f = OwnerForm())
        if (f->ThumbB)
            f->ThumbB->SetDown(value);
    if (changed)
        RelayoutPages();
}

int TqvbPreview::OutlineWidth() const { return OutlineTree->Width(); }

void TqvbPreview::SetOutlineWidth(int value)
{
    // Both get the same width, since they take turns in the same place.
    OutlineTree->SetWidth(value);
    ThumbnailStrip->SetWidth(value);
}

void TqvbPreview::RebuildOutlineTree()
{
    OutlineTree->BeginUpdate();
    OutlineTree->Clear();
    if (TqvbPreviewPages* pages = Pages()) {
        // The outline keeps a current level, so it is put back to the root before the recursion
        // starts to read from there.
        pages->Outline()->LevelRoot();
        AddOutlineChildren(nullptr);
        if (Report && Report->PreviewOptions()->OutlineExpand)
            OutlineTree->FullExpand();
        if (OutlineTree->Count() > 0)
            OutlineTree->SetTopItem(OutlineTree->Item(0));
    }
    OutlineTree->EndUpdate();
}

// Copies the entries of the outline's current level under node, and their children recursively; a
// null node means the top level. The caller makes sure that there are pages.
void TqvbPreview::AddOutlineChildren(TTreeNode* node)
{
    TqvbOutline* outline = Pages()->Outline();
    int count = outline->GetChildCount();
    for (int i = 0; i < count; ++i) {
        String text;
        int page = 0, top = 0;
        outline->ReadItem(i, text, page, top);
        TTreeNode* child = OutlineTree->AddChild(node, text);
        // The node's index fields carry the jump target instead of pictures: the page as a 1-based
        // number and the offset on it. OutlineNodeClick hands both to ShowPagePosition.
        child->ImageIndex = page + 1;
        child->StateIndex = top;
        // EnterChild and LevelUp must stay paired. Without the step back, the next turn of the
        // loop would read entry i of the child's level instead of this one.
        outline->EnterChild(i);
        AddOutlineChildren(child);
        outline->LevelUp();
    }
}

void TqvbPreview::OutlineNodeClick(TObject*)
{
    TTreeNode* node = OutlineTree->Selected();
    if (!node)
        return;
    ShowPagePosition(node->ImageIndex, node->StateIndex);
    // A click leaves the focus in the tree; moving it to the page view lets the arrow and page
    // keys scroll the pages.
    if (MainView->HandleAllocated() && MainView->Showing())
        MainView->SetFocus();
}

void TqvbPreview::CollapseOutline(TObject*) { OutlineTree->FullCollapse(); }

void TqvbPreview::ExpandOutline(TObject*)
{
    OutlineTree->FullExpand();
    if (OutlineTree->Count() > 0)
        OutlineTree->SetTopItem(OutlineTree->Item(0));
}

void TqvbPreview::ClearPreview()
{
    if (Generating)
        return;
    SuspendPainting();
    {
        // Painting is resumed even if clearing the pages throws, so the views do not stay
        // suspended.
        TScopeExit cleanUp([&] { ResumePainting(); });
        if (PreparedPages)
            PreparedPages->Clear();
    }
    // With no pages left, the layout done on resuming returns before it touches the boxes, so they
    // are removed here.
    MainView->ClearPageBoxes();
    ThumbnailStrip->ClearPageBoxes();
    RebuildOutlineTree();
    GoToPage(1);
    MainView->SetHorzExtent(0);
    MainView->SetVertExtent(0);
    if (ThumbnailStrip->Visible()) {
        ThumbnailStrip->SetHorzExtent(0);
        ThumbnailStrip->SetVertExtent(0);
    }
    MainView->Invalidate();
}

void TqvbPreview::CancelGeneration()
{
    if (Generating)
        RequestStop();
}

// Only sets a flag on the report and returns. During generation the press on the button gets here
// through the message processing in GenerationProgress.
void TqvbPreview::RequestStop(TObject*)
{
    if (Report)
        Report->SetTerminated(true);
}

void TqvbPreview::ShowBusyMessage(const String& text)
{
    // Centred across and a third of the way down: in a preview of 1000 by 600 the panel is placed
    // at 370, 175.
    BusyPanel->SetBounds((Width() - 260) / 2, (Height() - 75) / 3, 260, 75);
    BusyLabel->SetCaption(text);
    BusyPanel->SetVisible(true);
    BusyPanel->BringToFront();
    // Painted at once, because the work being announced may keep the message loop from running.
    BusyPanel->Update();
}

void TqvbPreview::HideBusyMessage()
{
    BusyPanel->SetVisible(false);
    BusyCancelButton->SetVisible(false);
}

// Only the direction of delta counts, not its size: one call scrolls by 20 or changes the zoom by
// 0.1. Zooming this way stops at 0.3 and, through SetZoom, ends a fitting mode.
void TqvbPreview::WheelScroll(int delta, bool horizontal, bool zoomKey)
{
    if (delta == 0)
        return;
    int sign = delta > 0 ? 1 : -1;
    if (zoomKey) {
        SetZoom(std::max(zoom_ + sign * 0.1, 0.3));
        return;
    }
    if (horizontal)
        MainView->SetHorzPos(MainView->HorzPos() - sign * 20);
    else
        MainView->SetVertPos(MainView->VertPos() - sign * 20);
}

// Returns true for keys that belong to the preview, even when the command's button is not among
// the report's options: the key is then swallowed without effect. Without a report the set is
// empty, so the commands do nothing while the movement keys still work.
bool TqvbPreview::HandleKey(Word key, TShiftState shift)
{
    TqvbPreviewButtons buttons = Report ? Report->PreviewOptions()->Buttons : TqvbPreviewButtons();
    bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_UP: MainView->SetVertPos(MainView->VertPos() - 8); return true;
    case VK_DOWN: MainView->SetVertPos(MainView->VertPos() + 8); return true;
    case VK_LEFT: MainView->SetHorzPos(MainView->HorzPos() - 8); return true;
    case VK_RIGHT: MainView->SetHorzPos(MainView->HorzPos() + 8); return true;
    case VK_PRIOR:
        if (ctrl)
            GoToPage(CurrentPage - 1);
        else
            MainView->SetVertPos(MainView->VertPos() - 300);
        return true;
    case VK_NEXT:
        if (ctrl)
            GoToPage(CurrentPage + 1);
        else
            MainView->SetVertPos(MainView->VertPos() + 300);
        return true;
    case VK_HOME: GoToPage(1); return true;
    case VK_END: GoToPage(PageTotal()); return true;
    case VK_F3:
        if (buttons.Contains(pbFind))
            FindAgain();
        return true;
    }
    // The letters below are commands only together with Ctrl; otherwise they are left to others.
    if (!ctrl)
        return false;
    switch (key) {
    case 'P':
        if (buttons.Contains(pbPrint))
            PrintPrepared();
        return true;
    case 'S':
        if (buttons.Contains(pbSave))
            SaveWithDialog();
        return true;
    case 'F':
        if (buttons.Contains(pbFind))
            FindWithDialog();
        return true;
    case 'O':
        if (buttons.Contains(pbLoad))
            OpenWithDialog();
        return true;
    }
    return false;
}


// Makes the properties reachable by name, with the setters above applying the values. Form texts
// that place a preview refer to these names, so renaming one breaks such texts.
void TqvbPreview::Publish(TPublisher& p)
{
    using P = TqvbPreview;
    p.Property("ActiveFrameColor", &P::ActiveFrameColor, &P::SetActiveFrameColor);
    p.Property("BackColor", &P::BackColor, &P::SetBackColor);
    p.Property("FrameColor", &P::FrameColor, &P::SetFrameColor);
    p.Property("OutlineColor", &P::OutlineColor, &P::SetOutlineColor).Default(clWindow);
    p.Property("BevelEdges", &P::BevelEdges, &P::SetBevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
    p.Property("BevelInner", &P::BevelInner, &P::SetBevelInner).Default(bvRaised);
    p.Property("BevelKind", &P::BevelKind, &P::SetBevelKind).Default(bkNone);
    p.Property("BevelOuter", &P::BevelOuter, &P::SetBevelOuter).Default(bvLowered);
    p.Property("BorderWidth", &P::BorderWidth, &P::SetBorderWidth).Default(0);
    p.Property("OutlineVisible", &P::OutlineVisible, &P::SetOutlineVisible).Default(false);
    p.Property("OutlineWidth", &P::OutlineWidth, &P::SetOutlineWidth);
    p.Property("ThumbnailVisible", &P::ThumbnailVisible, &P::SetThumbnailVisible).Default(false);
    p.Property("UseReportHints", &P::GetUseReportHints, &P::SetUseReportHints).Default(true);
    p.Property("BorderStyle", &P::BorderStyle, &P::SetBorderStyle).Default(TBorderStyle::bsSingle);
    p.Property("OnPageChanged", &P::OnPageChanged);
}

namespace {
// Form texts may place a preview control of their own.
void RegisterPreviewClasses() { RegisterClasses({TqvbPreview::StaticClass()}); }
// The searched text outlives every preview, but not the unit.
void ForgetSearchText() { PreviewSearchState().SearchText.clear(); }
// Hands the unit's start and end routines to the registry when this constant is constructed;
// nothing else in the code refers to it.
const TUnitRegistration previewUnit("qvbPreview", urReport + 6, &RegisterPreviewClasses, &ForgetSearchText);
} // namespace
