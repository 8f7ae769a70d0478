/*
 * Paints a Windows list view in the look of the current skin while the system control keeps the
 * items, selection and scrolling. WndProc receives each message first: it answers skin commands,
 * prepares the cached background, lets the inherited procedure run and then brings scroll bars and
 * header into line. Items reach CustomDrawItem through the custom draw events that HookCustomDraw
 * takes over, and from there go to a row painter or an icon-style painter. The column header is a
 * child window with its own hooked procedure, HeaderProc. Both sides share skinData_, whose
 * CacheBitmap must be built by PrepareBackground before anything blends from it or the header is
 * painted.
 */
#include "sListView.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sVclUtils.h"
#include "classlib/controls/Themes.h"
#include "skin/engine/vxPNG.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/subclass/vxScrollWnd.h"
#include "sTooledit.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr Integer ListViewKind = 10;
// DT_VCENTER works only together with DT_SINGLELINE, so a caller that wants wrapped text has to
// take both away, as the large icon view does.
constexpr unsigned BaseFlags = DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER;
const char Ellipsis[] = "...";

// Negative amounts shrink the rectangle: with dx = -1 a caption from 10 to 60 becomes 11 to 59.
TRect Inflated(const TRect& r, int dx, int dy) { return TRect(r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy); }

// The system draws list items the version-6 way (a selection over the whole
// item, a hot item, the check box beside a large icon).
bool Windows6OrLater() { return LOBYTE(LOWORD(GetVersion())) >= 6; }

// A null list has width 0, so callers can do their sums without testing for it.
int ImageWidth(void* list)
{
    int w = 0, h = 0;
    if (list)
        ImageList_GetIconSize(static_cast<HIMAGELIST>(list), &w, &h);
    return w;
}

// Covers a null list, an index of -1 and an index past the end, so a true answer means the image
// can be drawn.
bool ValidImage(void* list, int index)
{
    return list && index >= 0 && index < ImageList_GetImageCount(static_cast<HIMAGELIST>(list));
}
// A negative size counts as empty too: a caption rectangle turns inside out when its column is
// narrower than the icon before it.
bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
} // namespace

// Drops one character at a time from the end until the rest plus the ellipsis is no taller than
// height when laid out in width. The font must already be selected into dc. If not even one
// character fits, the bare ellipsis is returned, whether it fits or not.
String ShortenCaption(HDC dc, const String& text, int width, unsigned flags, int height)
{
    if (text.empty())
        return text;
    // DT_CALCRECT makes DrawText measure without drawing. Only the height is compared, because
    // wrapped text that is too long grows downwards and not sideways.
    auto fits = [&](const String& s) {
        RECT r{0, 0, width, 0};
        DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, flags | DT_CALCRECT);
        return r.bottom - r.top <= height;
    };
    if (fits(text))
        return text;
    String rest = text;
    // Each round measures again from scratch, so a long caption in a small label costs one
    // DrawText call for each character dropped.
    while (!rest.empty()) {
        rest.pop_back();
        if (fits(rest + Ellipsis))
            return rest + Ellipsis;
    }
    return Ellipsis;
}

TsCustomListView::TsCustomListView(TComponent* owner)
    : TCustomListView(owner), skinData_(new TsCtrlSkinData(this, true)), boundLabel_(new TsBoundLabel(this))
{
    skinData_->ControlKind = ListViewKind;
    // Makes the first paint build the background instead of using a cache that does not exist yet.
    skinData_->BackgroundChanged = true;
    // Until the header has sections to measure.
    headerHeight_ = Font()->Size();
}

TsCustomListView::~TsCustomListView()
{
    // The wrapper was linked with skinData_, so it has to come off before skinData_ is deleted at
    // the end.
    UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
    // The image lists are the program's: the list lets them go first.
    SetSmallImages(nullptr);
    SetLargeImages(nullptr);
    UnsubclassHeader();
    // Gives the events back to the saved handlers, so that no event still points at a method of
    // this object while the rest is torn down.
    HookCustomDraw(false);
    delete boundLabel_;
    delete skinData_;
}

void TsCustomListView::AfterConstruction()
{
    TCustomListView::AfterConstruction();
    loading_ = false;
    skinData_->Loaded();
}

void TsCustomListView::Loaded()
{
    // While this flag is set, a refresh command only goes through the common handling:
    // HandleSkinCommand leaves out the colours, the wrapper and the redraw. The wrapper is then
    // linked once, below, when the properties have been read.
    loading_ = true;
    TCustomListView::Loaded();
    skinData_->Loaded();
    loading_ = false;
    LinkWrapper();
}

// Called after loading, on a skin refresh and whenever the control is shown or hidden under a
// skin, so it has to bear being repeated. With no parent and no window yet it does nothing, and a
// later call does the work.
void TsCustomListView::LinkWrapper()
{
    if (Parent() || ParentWindow() || HandleAllocated()) {
        // The list paints its header itself: an edit wrapper (frame and
        // bars) is all it needs.
        if (HandleAllocated() && UninitializeFlatSBProc && skinData_->IsSkinned())
            UninitializeFlatSBProc(handle_);
        LinkEditWnd(skinData_, wrapper_);
        TsSkinManager* m = skinData_->GetSkinManager();
        buttonFaceColor_ = ColorToRGB(clBtnFace);
        // Looked up here once so that painting an item needs no search by name. A value of -1
        // makes the item painters fill the selection with the skin manager's highlight colour
        // instead of a skin section.
        selectionIndex_ = m && skinData_->IsSkinned() ? m->GetSkinIndex("SELECTION") : -1;
    }
}

void TsCustomListView::SetParent(TWinControl* parent)
{
    TCustomListView::SetParent(parent);
    boundLabel_->AlignLabel();
}

void TsCustomListView::SetBounds(int left, int top, int width, int height)
{
    TCustomListView::SetBounds(left, top, width, height);
    if (boundLabel_)
        boundLabel_->AlignLabel();
}

// The label can be freed by somebody else. Being told of it keeps boundLabel_ from using the freed
// component when the list next moves.
void TsCustomListView::Notification(TComponent* component, TOperation operation)
{
    TCustomListView::Notification(component, operation);
    if (operation == opRemove && boundLabel_ && component == boundLabel_->Label())
        boundLabel_->LabelGone();
}

// Everything set on the window itself is lost when the window is made again, so colours, theme,
// header style and the header hook are all put in here and not in the constructor.
void TsCustomListView::CreateWnd()
{
    TCustomListView::CreateWnd();
    skinData_->Loaded();
    if (skinData_->IsSkinned()) {
        skinData_->ApplySkinColors(false);
        HookCustomDraw(true);
    }
    // The theme function is called through a pointer that may be null, hence the last test. The
    // version test keeps the Explorer look to the systems on which CustomDrawItem shows hot items
    // as well.
    if (explorerTheme_ && ThemeServices().ThemesEnabled() && Windows6OrLater() && SetWindowThemeProc)
        SetWindowThemeProc(handle_, L"explorer", nullptr);
    // The header is redrawn as a whole while a column is dragged.
    if (HWND header = GetWindow(handle_, GW_CHILD))
        SetWindowLongPtrA(header, GWL_STYLE, GetWindowLongPtrA(header, GWL_STYLE) & ~HDS_FULLDRAG);
    // A header made with the window, before the list heard of it.
    if (!headerHandle_)
        if (HWND header = reinterpret_cast<HWND>(SendMessageA(handle_, LVM_GETHEADER, 0, 0)))
            SubclassHeader(header);
}

// changingStyle_ does two jobs: it turns away a nested call, and it keeps CustomDrawList,
// PaintHeader and the header's WM_PAINT from painting while the list is between two styles.
void TsCustomListView::SetViewStyle(TViewStyle value)
{
    if (changingStyle_)
        return;
    // Without a window the style is only stored. There is nothing to rearrange or redraw.
    if (!HandleAllocated()) {
        TCustomListView::SetViewStyle(value);
        return;
    }
    changingStyle_ = true;
    skinData_->BeginUpdate();
    TCustomListView::SetViewStyle(value);
    changingStyle_ = false;
    // The flag is already down here, so painting caused by the new arrangement is let through
    // again.
    SendMessageA(handle_, LVM_ARRANGE, LVA_DEFAULT, 0);
    skinData_->EndUpdate(false);
    if (skinData_->IsSkinned()) {
        // The header's WM_PAINT was swallowed during the change without being noted for later, so
        // the list and its children are redrawn at once and the header is painted explicitly for
        // the report style.
        RedrawWindow(handle_, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
        if (value == vsReport)
            PaintHeader();
    }
}

// Only the large icon view uses the large images. The report, list and small icon views share the
// small ones.
void* TsCustomListView::GetImageList() const
{
    return ViewStyle() == vsIcon ? LargeImages() : SmallImages();
}

// Adds the widths of columns 0 to n-1, which gives the left edge of column n relative to the row.
// With widths 100, 60 and 40, n = 2 gives 160 and n = 0 gives 0. The window is asked each time, so
// the result is right in the middle of a column resize too.
int TsCustomListView::ColumnsWidth(int n) const
{
    int w = 0;
    for (int i = 0; i < n; ++i)
        w += static_cast<int>(SendMessageA(handle_, LVM_GETCOLUMNWIDTH, i, 0));
    return w;
}

// This and the two methods below pass on what HeaderNotify found. columnIndex is -1 when no column
// has the header item's text, and columnWidth is -1 when the notification carries no width, so
// handlers must be ready for both.
void TsCustomListView::DoBeginColumnResize(int columnIndex, int columnWidth)
{
    if (OnBeginColumnResize)
        OnBeginColumnResize(this, columnIndex, columnWidth);
}

void TsCustomListView::DoEndColumnResize(int columnIndex, int columnWidth)
{
    if (OnEndColumnResize)
        OnEndColumnResize(this, columnIndex, columnWidth);
}

void TsCustomListView::DoColumnResize(int columnIndex, int columnWidth)
{
    if (OnColumnResize)
        OnColumnResize(this, columnIndex, columnWidth);
}

void TsCustomListView::HookCustomDraw(bool enable)
{
    // At design time the events are left exactly as they are, so the control's own handlers do not
    // show up in them.
    if (ComponentState().Contains(csDesigning))
        return;
    const TLVCustomDrawEvent own(this, &TsCustomListView::CustomDrawList);
    const TLVCustomDrawItemEvent ownItem(this, &TsCustomListView::CustomDrawItem);
    // The user's latest handler is the one kept: a handler assigned while
    // the control's own was in place is saved by the next hook (replacing
    // one saved before) and kept by an unhook, which gives back the saved
    // one only where the control's own still stands.
    if (enable) {
        // The comparison makes a second enable harmless. Without it the control's own handler
        // would be saved as the user's, and CustomDrawList would then call itself without end.
        if (!(OnAdvancedCustomDraw == own)) {
            savedCustomDraw_ = OnAdvancedCustomDraw;
            OnAdvancedCustomDraw = own;
        }
        // With OnDrawItem assigned the program draws the items itself, so the item event is
        // neither taken here nor given back below.
        if (!OnDrawItem && !(OnAdvancedCustomDrawItem == ownItem)) {
            savedCustomDrawItem_ = OnAdvancedCustomDrawItem;
            OnAdvancedCustomDrawItem = ownItem;
        }
        return;
    }
    if (OnAdvancedCustomDraw == own)
        OnAdvancedCustomDraw = savedCustomDraw_;
    // Cleared even when nothing was given back: a handler left here would be called by
    // CustomDrawList after the next hook, although the user may have taken it away meanwhile.
    savedCustomDraw_ = TLVCustomDrawEvent();
    if (!OnDrawItem) {
        if (OnAdvancedCustomDrawItem == ownItem)
            OnAdvancedCustomDrawItem = savedCustomDrawItem_;
        savedCustomDrawItem_ = TLVCustomDrawItemEvent();
    }
}

// Paints the whole control, frame included, over its parent's backdrop into CacheBitmap. The
// bitmap is therefore in window coordinates, not client coordinates, which is why the hot item
// painters add a border when they read from it.
void TsCustomListView::PrepareBackground()
{
    skinData_->PrepareCache();
    TsBackdrop backdrop;
    skinData_->GetParentBackdrop(backdrop);
    PaintControlSection(skinData_, backdrop, 0, Rect(0, 0, Width(), Height()), Point(Left(), Top()),
                        skinData_->CacheBitmap, false);
    skinData_->BackgroundChanged = false;
    // The header found no cache when it was asked to paint and only left this note. Now that the
    // cache exists it is invalidated, so an ordinary WM_PAINT reaches it.
    if (headerPaintDeferred_) {
        headerPaintDeferred_ = false;
        if (headerHandle_)
            InvalidateRect(headerHandle_, nullptr, FALSE);
    }
}

// --- Custom draw ------------------------------------------------------------------------

void TsCustomListView::CustomDrawList(TCustomListView* sender, const TRect& rect, TCustomDrawStage stage,
                                      bool& defaultDraw)
{
    // A user's handler takes the place of everything below, including the preparation of the
    // cache. The background is then still built when WM_NCPAINT arrives.
    if (savedCustomDraw_) {
        savedCustomDraw_(sender, rect, stage, defaultDraw);
        return;
    }
    // Stays false for the two later stages and during a change of style, which end here without
    // any work.
    defaultDraw = false;
    if (changingStyle_ || stage == cdPostPaint || stage == cdPostErase)
        return;
    defaultDraw = true;
    if (skinData_->IsSkinned()) {
        // While painting is suspended the method leaves early: the cache keeps its old content and
        // BackgroundChanged stays set for the next real paint.
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (skinData_->UpdatingNow)
            return;
        if (skinData_->BackgroundChanged)
            PrepareBackground();
    }
    // Only the erase stage is refused. Each item painter fills its own ground with the list's
    // colour, and erasing first would just flicker.
    if (stage == cdPreErase)
        defaultDraw = false;
}

void TsCustomListView::DrawCaption(HDC dc, TListItem* item, TRect rect, unsigned flags, int section, bool selected,
                                   bool hot, bool focusedItem, bool iconStyles)
{
    TsSkinManager* m = skinData_->GetSkinManager();
    // There are two ways to draw. Without a skin section, or with a font colour the program chose
    // itself, the text goes onto the bare DC in one colour. Otherwise the skin section decides how
    // the text looks.
    if (section < 0 || skinData_->CustomFont()) {
        // A custom font keeps this colour. A hot row that is not really selected arrives with
        // iconStyles false and hot true, so it falls through to the colour of the list's own skin
        // section, if that section is valid.
        TColor colour = Font()->Color();
        if (!skinData_->CustomFont()) {
            // A whole row takes the highlight colour only when truly
            // selected (not hot), the other views whenever selected.
            if (selected && (iconStyles || !hot))
                colour = m->GetHighlightFontColor(focusedItem);
            else if (!iconStyles && m->IsValidSkinIndex(skinData_->SectionIndex))
                colour = m->Sections[skinData_->SectionIndex].Props[0].FontColor;
        }
        SetTextColor(dc, ColorToRGB(colour));
        SetBkMode(dc, TRANSPARENT);
        DrawStringOnDC(dc, item->Caption, rect, flags);
        return;
    }
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->Assign(Font());
    // State 1 is the focused look of the section. A hot item gets state 0 even when the list has
    // the focus, so that it differs from a real selection.
    WriteSectionText(&canvas, item->Caption, Enabled(), rect, flags, section, Focused() && !hot ? 1 : 0, m);
    // The DC belongs to the caller, so the temporary canvas lets go of it before it is destroyed.
    canvas.SetHandle(nullptr);
}

void TsCustomListView::DrawGridAndSubItems(TListItem* item, TBitmap* rowBitmap, TCustomDrawStage stage,
                                           TCustomDrawState state, const TRect& bounds)
{
    HDC dc = rowBitmap ? rowBitmap->Canvas()->Handle() : Canvas()->Handle();
    // Item rectangles are in list coordinates. For a row bitmap they are moved so that the row's
    // top left corner becomes 0, 0; with a null bitmap the drawing goes straight to the list.
    const TPoint shift = rowBitmap ? Point(-bounds.Left, -bounds.Top) : Point(0, 0);
    // The line takes the last pixel of its column: for a row at 0 and a first column of 100 it
    // stands at x = 99. No lines are drawn while the mouse is captured, as it is during a column
    // resize.
    auto gridLine = [&](int column) {
        if (!GridLines() || GetCapture())
            return;
        const int x = bounds.Left + ColumnsWidth(column + 1) - 1 + shift.X;
        FillSolidRect(dc, TRect(x, bounds.Top + shift.Y, x + 1, bounds.Bottom + shift.Y),
                      ColorToRGB(clBtnFace));
    };
    gridLine(0);
    for (int i = 1; i < ColumnCount(); ++i) {
        // An item may have fewer texts than there are columns. Its missing cells get no text but
        // still get their grid line.
        if (i - 1 < static_cast<int>(item->SubItems.size())) {
            // Each cell starts with a fresh true, so a handler that refuses one cell has no effect
            // on the next.
            bool dd = true;
            CustomDrawSubItem(item, rowBitmap, dd, stage, state, i);
        }
        gridLine(i);
    }
}

void TsCustomListView::CustomDrawSubItem(TListItem* item, TBitmap* rowBitmap, bool& defaultDraw,
                                         TCustomDrawStage stage, TCustomDrawState state, int subItem)
{
    if (ViewStyle() != vsReport)
        return;
    // Reset before each cell, because the colour is compared with the list's own further down to
    // find out whether a handler changed it.
    Canvas()->Brush()->SetColor(Color());
    // This decides between two paths: directly onto the list, where the events come first and may
    // take over the cell, or into the bitmap of a selected or hot row.
    const bool useBitmap = RowSelect() && rowBitmap;
    if (!useBitmap) {
        if (OnAdvancedCustomDrawSubItem)
            OnAdvancedCustomDrawSubItem(this, item, subItem, state, stage, defaultDraw);
        if (defaultDraw && OnCustomDrawSubItem)
            OnCustomDrawSubItem(this, item, subItem, state, defaultDraw);
        if (!defaultDraw)
            return;
    }
    const TRect bounds = item->DisplayRect(LVIR_BOUNDS);
    if (!skinData_->IsSkinned() || (stage != cdPrePaint && stage != cdPostPaint) || Empty(bounds))
        return;
    // With the row at 2 and columns of 100, 60 and 40, sub-item 2 runs from 162 to 202.
    TRect cell(bounds.Left + ColumnsWidth(subItem), bounds.Top, 0, bounds.Bottom);
    cell.Right = cell.Left + static_cast<int>(SendMessageA(handle_, LVM_GETCOLUMNWIDTH, subItem, 0));
    HDC dc;
    if (useBitmap) {
        // The same cell in the row bitmap: the row's left edge drops out, so 162 to 202 becomes
        // 160 to 200, and the top is 0.
        cell = TRect(cell.Left - bounds.Left, 0, cell.Right - bounds.Left, bounds.Height());
        dc = rowBitmap->Canvas()->Handle();
    } else {
        dc = Canvas()->Handle();
        // Comes after the events, so a brush colour set by a handler fills the cell.
        FillSolidRect(dc, cell, ColorToRGB(Canvas()->Brush()->Color()));
    }
    if (subItem - 1 < static_cast<int>(item->SubItemImages.size()) && SmallImages()) {
        // An index outside the image list, such as -1, draws nothing and leaves the text at the
        // start of the cell.
        const int image = item->SubItemImages[subItem - 1];
        if (image >= 0 && image < ImageList_GetImageCount(static_cast<HIMAGELIST>(SmallImages()))) {
            int w = 0, h = 0;
            ImageList_GetIconSize(static_cast<HIMAGELIST>(SmallImages()), &w, &h);
            ImageList_Draw(static_cast<HIMAGELIST>(SmallImages()), image, dc, cell.Left + 1,
                           cell.Top + (cell.Height() - h) / 2, ILD_TRANSPARENT);
            // With an image 16 wide the text starts 21 pixels into the cell: 18 from here and the
            // 3 added to every cell.
            cell.Left += w + 2;
        }
    }
    cell.Left += 3;
    const TAlignment alignment = subItem < ColumnCount() ? Column(subItem).Alignment : taLeftJustify;
    const unsigned flags = TextAlignFlags(this, alignment) | DT_END_ELLIPSIS | DT_NOPREFIX | DT_EXPANDTABS |
                           DT_SINGLELINE | DT_VCENTER;
    if (!useBitmap) {
        TColor colour = Font()->Color();
        // A disabled list shows its texts halfway between font colour and background.
        if (!Enabled())
            colour = MixColorsEven(colour, Color());
        HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
        SetTextColor(dc, ColorToRGB(colour));
        // A brush a handler changed shows behind the text.
        const TColor brush = Canvas()->Brush()->Color();
        if (brush == Color()) {
            SetBkMode(dc, TRANSPARENT);
        } else {
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, ColorToRGB(brush));
        }
        // Column 0 is the item's caption, so the texts are numbered one lower than their columns.
        // DrawGridAndSubItems has already made sure that this one exists.
        DrawStringOnDC(dc, item->SubItems[subItem - 1], cell, flags);
        SelectObject(dc, oldFont);
        defaultDraw = false;
        return;
    }
    // A selected row: the text goes into the row bitmap. A handler of the
    // simple sub-item event draws into it through the list's canvas (in
    // list coordinates, held to the cell) and may choose the font.
    TCanvas* rowCanvas = rowBitmap->Canvas();
    rowCanvas->Font()->Assign(Font());
    TColor colour = Canvas()->Font()->Color();
    if (!skinData_->CustomFont() && !ShownSelected(item)) {
        // A hot row is only half selected: its texts keep the list's colour.
        colour = Font()->Color();
    } else if (!skinData_->CustomFont()) {
        colour = skinData_->GetSkinManager()->GetHighlightFontColor(state.Contains(cdsFocused));
        if (OnCustomDrawSubItem) {
            HDC listDC = Canvas()->Handle();
            const int saved = SaveDC(dc);
            // Moves the bitmap's origin so that a handler drawing at the row's list coordinates
            // lands inside the bitmap. For a row at 0, 90 the point 0, 90 becomes pixel 0, 0.
            SetViewportOrgEx(dc, -bounds.Left, -bounds.Top, nullptr);
            // cell.Right counts from the row's left edge at this point, so bounds.Left is added to
            // get back to the list coordinates now in force.
            IntersectClipRect(dc, bounds.Left, bounds.Top, bounds.Left + cell.Right, bounds.Bottom);
            Canvas()->SetHandle(dc);
            bool go = true;
            {
                // Runs even when the handler throws. Otherwise the list's canvas would go on
                // pointing at the DC of a bitmap that is about to be freed.
                const TScopeExit back([&] {
                    Canvas()->SetHandle(listDC);
                    RestoreDC(dc, saved);
                });
                Canvas()->Font()->SetColor(colour);
                OnCustomDrawSubItem(this, item, subItem, state, go);
                // Taken over while the canvas still holds the handler's choice: both the font and
                // its colour are used for the text below.
                rowCanvas->Font()->Assign(Canvas()->Font());
                colour = Canvas()->Font()->Color();
            }
            // The handler has drawn the cell itself, so no text is put over it. The origin and
            // clipping were already restored when the block ended.
            if (!go) {
                defaultDraw = false;
                return;
            }
        }
    }
    if (!Enabled())
        colour = MixColorsEven(colour, Color());
    rowCanvas->Font()->SetColor(colour);
    HGDIOBJ oldFont = SelectObject(dc, rowCanvas->Font()->Handle());
    SetTextColor(dc, ColorToRGB(colour));
    SetBkMode(dc, TRANSPARENT);
    DrawStringOnDC(dc, item->SubItems[subItem - 1], cell, flags);
    SelectObject(dc, oldFont);
    defaultDraw = false;
}

// There is no ellipsis flag in here. The report rows add it themselves, and the large icon view
// adds it along with its wrapping flags.
unsigned TsCustomListView::ItemFlags() const
{
    return BaseFlags | (UseRightToLeftReading() ? DT_RTLREADING : 0);
}

// The right edge of the caption cell of a report row (list coordinates):
// while a column is being resized (the header holds the mouse) the width
// the column had when the row was measured.
int TsCustomListView::CaptionRight(const TRect& bounds) const
{
    // A first column of 100 in a row starting at 0 gives 100, or 98 while the header holds the
    // mouse. With no columns at all the whole row belongs to the caption.
    const int w0 = ColumnCount() > 0 ? static_cast<int>(SendMessageA(handle_, LVM_GETCOLUMNWIDTH, 0, 0)) : -1;
    if (headerHandle_ && GetCapture() == headerHandle_)
        return bounds.Left + w0 - 2;
    if (w0 == -1)
        return bounds.Right;
    return bounds.Left + w0;
}

void TsCustomListView::InvalidateItem(int index)
{
    // On the way in, the left member tells the list which rectangle is wanted; the answer then
    // overwrites it. An index that does not exist makes the message fail, and nothing is
    // invalidated.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)))
        InvalidateRect(handle_, &r, FALSE);
}

// What counts is what the user should see: with HideSelection on, a selected item of a list
// without the focus is painted as an ordinary one.
bool TsCustomListView::ShownSelected(TListItem* item)
{
    return item->Selected() && (!HideSelection() || Focused());
}

// The item's state image (when asked for), else its check box, in the cell
// at left of the row (dc's coordinates) over height pixels; false when it
// has neither.
bool TsCustomListView::PaintStateCell(HDC dc, TListItem* item, int left, int top, int height, bool stateImage,
                                      bool onSelection)
{
    TsSkinManager* m = skinData_->GetSkinManager();
    // A state image comes before the check box, so an item with a valid StateIndex shows no box
    // when the caller allows state images.
    if (stateImage && ValidImage(StateImages(), item->StateIndex)) {
        int w = 0, h = 0;
        ImageList_GetIconSize(static_cast<HIMAGELIST>(StateImages()), &w, &h);
        // Over a selection the ground is left alone, because filling it would punch a hole into
        // the selection.
        if (!onSelection)
            FillSolidRect(dc, TRect(left, top, left + w + 2, top + height), ColorToRGB(Color()));
        // Centred in the row: in a height of 20 an image 16 high starts 2 pixels down.
        ImageList_Draw(static_cast<HIMAGELIST>(StateImages()), item->StateIndex, dc, left + 1,
                       top + (height - h) / 2, ILD_TRANSPARENT);
        return true;
    }
    if (!Checkboxes())
        return false;
    // One spare pixel on each side of the box.
    const int c = SmallCheckBoxWidth(m) + 2;
    std::unique_ptr<TBitmap> box(CreateBitmap32(c, height));
    // The backdrop tells the box's painter what lies behind its see-through parts: a plain colour,
    // or the picture taken from dc below.
    TsBackdrop b;
    b.FillColor = ColorToRGB(Color());
    b.Ready = true;
    std::unique_ptr<TBitmap> ground;
    if (onSelection) {
        // The box is drawn over what the selection left there.
        ground.reset(CreateBitmap32(c, height));
        // The ground is copied twice because one copy is painted on while the other has to stay as
        // it was for the painter to read.
        BitBlt(ground->Canvas()->Handle(), 0, 0, c, height, dc, left, top, SRCCOPY);
        BitBlt(box->Canvas()->Handle(), 0, 0, c, height, dc, left, top, SRCCOPY);
        b.Bmp = ground.get();
        b.X = b.Y = -1; // the box's painter reads its ground one pixel in
    } else {
        FillSolidRect(box->Canvas()->Handle(), Rect(0, 0, c, height), ColorToRGB(Color()));
    }
    PaintSmallCheckBox(Rect(0, 0, c, height), item->Checked ? 1 : 0, Enabled(), box.get(), b, m);
    BitBlt(dc, left, top, c, height, box->Canvas()->Handle(), 0, 0, SRCCOPY);
    return true;
}

// A whole report row (RowSelect) painted selected into a row bitmap.
void TsCustomListView::PaintRowSelected(TListItem* item, const TRect& bounds, TCustomDrawState state, int section,
                                        bool hot)
{
    TsSkinManager* m = skinData_->GetSkinManager();
    const bool focusedItem = state.Contains(cdsFocused);
    // The row is put together off screen and copied over in one step, so the user does not see the
    // selection, image and texts arrive one after another.
    std::unique_ptr<TBitmap> row(CreateBitmap32(bounds.Width(), bounds.Height()));
    TRect area = Rect(0, 0, bounds.Width(), bounds.Height());
    FillSolidRect(row->Canvas()->Handle(), area, ColorToRGB(Color()));
    // The selection stops one pixel short at the right and the bottom, which keeps the list's
    // colour where the grid lines run.
    if (GridLines()) {
        --area.Right;
        --area.Bottom;
    }
    if (section < 0) {
        FillSolidRect(row->Canvas()->Handle(), area, m->GetHighlightColor(focusedItem));
    } else {
        TsBackdrop backdrop;
        backdrop.FillColor = ColorToRGB(Color());
        backdrop.Ready = true;
        PaintSectionState(section, "SELECTION", backdrop, false, Focused() && focusedItem ? 1 : 0, area,
                          Point(0, 0), row.get(), m, -1, -1);
        if (hot && skinData_->CacheBitmap) {
            // Half selected: the list's own background shows through.
            const int border = GetWindowLongPtrA(handle_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE ? 2 : 0;
            // Item rectangles are in client coordinates while CacheBitmap includes the frame. With
            // a client edge of 2 a row at 0, 18 is therefore read from 2, 20.
            BlendBitmapRect(row.get(), 0, 0, skinData_->CacheBitmap,
                            TRect(bounds.Left + border, bounds.Top + border, bounds.Right + border,
                                  bounds.Bottom + border),
                            0.5, 0xFF00FF);
        }
    }
    row->Canvas()->Font()->Assign(Font());
    HDC dc = row->Canvas()->Handle();
    // The caption may be drawn on the bare DC: the list's font goes in.
    const HGDIOBJ oldFont = SelectObject(dc, row->Canvas()->Font()->Handle());
    const TRect icon = item->DisplayRect(LVIR_ICON);
    const int x0 = bounds.Left;
    // The cell goes in after the selection and is told so, to take over what is already in the
    // bitmap behind it.
    PaintStateCell(dc, item, 3, 0, bounds.Height(), true, true);
    if (SmallImages() && item->ImageIndex >= 0) {
        int w = 0, h = 0;
        ImageList_GetIconSize(static_cast<HIMAGELIST>(SmallImages()), &w, &h);
        ImageList_Draw(static_cast<HIMAGELIST>(SmallImages()), item->ImageIndex, dc,
                       icon.Left - x0 + (icon.Width() - w) / 2, (bounds.Height() - h) / 2, ILD_TRANSPARENT);
    }
    // Everything in the bitmap is measured from the row's left edge, hence the x0 taken off both
    // sides. The caption begins 2 pixels after the icon's place and ends with the first column.
    TRect caption(icon.Right - x0 + 2, 0, CaptionRight(bounds) - x0, bounds.Height());
    if (!Empty(caption))
        DrawCaption(dc, item, Inflated(caption, -1, 0), ItemFlags() | DT_END_ELLIPSIS, section, true, hot,
                    focusedItem, false);
    // The sub-items select their own fonts into the same DC, so the caption's font is taken out
    // first.
    SelectObject(dc, oldFont);
    // CustomDrawSubItem returns without drawing for stages other than pre- and post-paint, so a
    // fixed stage is passed here.
    DrawGridAndSubItems(item, row.get(), cdPrePaint, state, bounds);
    BitBlt(Canvas()->Handle(), bounds.Left, bounds.Top, bounds.Width(), bounds.Height(), dc, 0, 0, SRCCOPY);
}

// Paints an item whose selection does not span the row: large icon, small icon and list views, and
// report rows without RowSelect. The steps build on each other: ground, selection, caption, then
// check box and image on top.
void TsCustomListView::PaintIconStyleItem(TListItem* item, const TRect& bounds, TCustomDrawState state, int section,
                                          bool hot, bool selected)
{
    TsSkinManager* m = skinData_->GetSkinManager();
    HDC dc = Canvas()->Handle();
    const bool focusedItem = state.Contains(cdsFocused);
    const TViewStyle style = ViewStyle();
    FillSolidRect(dc, bounds, ColorToRGB(Color()));
    TRect label = item->DisplayRect(LVIR_LABEL);
    const TRect icon = item->DisplayRect(LVIR_ICON);
    unsigned flags = ItemFlags();
    // Needed before any measuring, as both DrawText and GetTextExtentPoint32 use the font found in
    // the DC.
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    int saved = 0;
    if (style == vsIcon) {
        // Captions under large icons wrap over several lines, so the flags for a single centred
        // line go out and word breaking comes in.
        flags = (flags & ~(DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_EXPANDTABS)) | DT_CENTER | DT_WORDBREAK |
                DT_END_ELLIPSIS | DT_WORD_ELLIPSIS;
        if (selected) {
            RECT r{label.Left, label.Top, label.Right, label.Bottom};
            DrawTextA(dc, item->Caption.c_str(), static_cast<int>(item->Caption.size()), &r, flags | DT_CALCRECT);
            // The selection hugs the text: with a label from 40 to 80 and text that ends at 66, it
            // ends at 68. It does not grow past the label the system gave.
            label.Bottom = std::min<int>(label.Bottom, r.bottom + 2);
        }
    } else if (style == vsReport) {
        flags |= DT_END_ELLIPSIS;
        saved = SaveDC(dc);
        // Keeps the caption and its selection inside the first column. The saved state is restored
        // before the sub-items are drawn.
        IntersectClipRect(dc, bounds.Left, bounds.Top, bounds.Left + ColumnsWidth(1), bounds.Bottom);
    }
    if (selected) {
        if (style != vsIcon) {
            SIZE ext{};
            GetTextExtentPoint32A(dc, item->Caption.c_str(), static_cast<int>(item->Caption.size()), &ext);
            // The label ends 5 pixels after the text: from 20 with a text 50 wide, it ends at 75
            // unless the system's label is shorter.
            label.Right = std::min<int>(label.Left + ext.cx + 5, label.Right);
        }
        if (section < 0) {
            FillSolidRect(dc, label, m->GetHighlightColor(focusedItem));
        } else {
            // Before version 6 the selection covers the label, from it the
            // whole item (column 0 of a report row).
            TRect area = label;
            if (Windows6OrLater()) {
                area = bounds;
                if (style == vsReport)
                    area.Right = std::min(area.Right, bounds.Left + ColumnsWidth(1));
            }
            // The skin section is painted in a bitmap of its own so that a hot item can be blended
            // with the list's background before it reaches the screen.
            std::unique_ptr<TBitmap> bmp(CreateBitmap32(area.Width(), area.Height()));
            TsBackdrop backdrop;
            backdrop.FillColor = ColorToRGB(Color());
            backdrop.Ready = true;
            PaintSectionState(section, "SELECTION", backdrop, false, Focused() ? 1 : 0,
                              Rect(0, 0, area.Width(), area.Height()), Point(0, 0), bmp.get(), m, -1, -1);
            if (hot && skinData_->CacheBitmap) {
                // Past the border and one more pixel; none without a border.
                const int shift = GetWindowLongPtrA(handle_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE ? 3 : 0;
                // Half of the cached background is mixed in, which gives a hot item a fainter
                // selection. Without a cache it gets the full selection.
                BlendBitmapRect(bmp.get(), 0, 0, skinData_->CacheBitmap,
                                TRect(area.Left + shift, area.Top + shift, area.Right + shift, area.Bottom + shift),
                                0.5, 0xFF00FF);
            }
            BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
    }
    TRect text = label;
    if (style != vsIcon)
        text = TRect(label.Left + 2, label.Top + 1, label.Right, label.Bottom - 1); // a pixel right, a pixel in
    // An unselected or hot label has to stay within the height the system gave it. A selected one
    // is passed on with its whole caption.
    if (style == vsIcon && (!selected || hot)) {
        const String shortened = ShortenCaption(dc, item->Caption, text.Width(), flags, text.Height());
        // The cut caption goes into a copy, as writing it into the item would lose the real text.
        TListItem copy = *item;
        copy.Caption = shortened;
        DrawCaption(dc, &copy, text, flags, section, selected, hot, focusedItem, true);
    } else {
        DrawCaption(dc, item, text, flags, section, selected, hot, focusedItem, true);
    }
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    // A skin section shows the focus by its own state. The dotted rectangle is needed only for the
    // plain fill.
    if (selected && Focused() && section < 0) {
        RECT fr{label.Left, label.Top, label.Right, label.Bottom};
        DrawFocusRect(dc, &fr);
    }
    // The state image (a list's) or the check box, and where the item's
    // image goes beside it.
    const int cell = SmallCheckBoxWidth(m) + 2;
    // From version 6 a skin's selection covers the whole item, cells too.
    const bool onSelection = selected && section >= 0 && Windows6OrLater();
    // Stays 0 unless a check box is put beside the image from version 6 on, where the image moves
    // right by the width of the box's cell.
    int imageShift = 0;
    void* images = GetImageList();
    const bool hasImage = ValidImage(images, item->ImageIndex);
    // Only the list style takes a state image here, and it then gets no check box.
    if (style == vsList && ValidImage(StateImages(), item->StateIndex)) {
        PaintStateCell(dc, item, bounds.Left, bounds.Top, bounds.Height(), true, onSelection);
    } else if (Checkboxes()) {
        if (style != vsIcon) {
            PaintStateCell(dc, item, bounds.Left + 3, bounds.Top, bounds.Height(), false, onSelection);
            if (style == vsSmallIcon && Windows6OrLater())
                imageShift = cell;
        } else if (hasImage && LargeImages()) {
            const int imageWidth = ImageWidth(images);
            const int left = Windows6OrLater() ? icon.Left + (icon.Width() - (imageWidth + cell)) / 2
                                               : icon.Left + (icon.Width() - imageWidth) / 2 - cell - 2;
            // The cell is square and stands on the lower edge of the icon's rectangle, so the box
            // lines up with the foot of the image.
            PaintStateCell(dc, item, left, icon.Bottom - cell, cell, false, onSelection);
            if (Windows6OrLater())
                imageShift = cell;
        } else {
            const int left = bounds.Left + (bounds.Width() - (cell + 2)) / 2 - cell;
            const int top = Windows6OrLater() ? bounds.Top + 4 : label.Top - (cell + 6);
            PaintStateCell(dc, item, left, top, cell, false, onSelection);
        }
    }
    if (hasImage) {
        int w = 0, h = 0;
        ImageList_GetIconSize(static_cast<HIMAGELIST>(images), &w, &h);
        // Under a selected item the selection already painted must stay, so only an unselected
        // icon gets a fresh ground.
        if (!selected)
            FillSolidRect(dc, icon, ColorToRGB(Color()));
        ImageList_Draw(static_cast<HIMAGELIST>(images), item->ImageIndex, dc,
                       icon.Left + (icon.Width() - w) / 2 + imageShift, icon.Top + (icon.Height() - h) / 2,
                       ILD_TRANSPARENT | (selected && Focused() ? ILD_FOCUS : 0));
    }
    SelectObject(dc, oldFont);
    if (style == vsReport) {
        // The clipping to column 0 has to go first, or every sub-item would be cut away. The font
        // was taken out above, before the DC's saved state comes back.
        RestoreDC(dc, saved);
        DrawGridAndSubItems(item, nullptr, cdPrePaint, state, bounds);
    }
}

void TsCustomListView::CustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState state,
                                      TCustomDrawStage stage, bool& defaultDraw)
{
    // A user's handler replaces the skin's painting of the item completely and decides about
    // defaultDraw itself.
    if (savedCustomDrawItem_) {
        savedCustomDrawItem_(sender, item, state, stage, defaultDraw);
        return;
    }
    // For other stages, and without a skin, defaultDraw keeps the value it came with.
    if ((stage != cdPrePaint && stage != cdPostPaint) || !skinData_->IsSkinned())
        return;
    RECT itemRect{LVIR_BOUNDS, 0, 0, 0};
    // The system answers this left edge for an item it has not placed yet.
    if (!SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(item->Index), reinterpret_cast<LPARAM>(&itemRect)) ||
        itemRect.left == static_cast<LONG>(0x80000023))
        return;
    const TRect bounds(itemRect.left, itemRect.top, itemRect.right, itemRect.bottom);
    if (Empty(bounds))
        return;
    bool selected = ShownSelected(item);
    bool hot = false;
    int staleHot = -1;
    // An ordinary item has section -1, which also leads DrawCaption to the plain way of drawing
    // text.
    int section = selected ? selectionIndex_ : -1;
    // A hot item is found by asking where the cursor is while painting, and not from a mouse
    // message. While the mouse is captured, as in a drag, no item becomes hot.
    if (!selected && !GetCapture() && Windows6OrLater()) {
        POINT p{};
        GetCursorPos(&p);
        ::ScreenToClient(handle_, &p);
        RECT client{};
        GetClientRect(handle_, &client);
        // Only the part of the item this painting reaches.
        RECT clip{}, visible{};
        const RECT r{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
        // When nothing of the item is to be painted the visible part is empty, so the item cannot
        // become hot without the change being seen.
        if (GetClipBox(Canvas()->Handle(), &clip) == NULLREGION || !IntersectRect(&visible, &r, &clip))
            visible = RECT{};
        if (PtInRect(&client, p) && PtInRect(&visible, p)) {
            // The previous hot item is remembered because it still looks hot on the screen and has
            // to be painted again.
            if (hotItem_ >= 0 && hotItem_ != item->Index)
                staleHot = hotItem_;
            hotItem_ = item->Index;
            // The painters treat a hot item as a selected one and use hot only to make it fainter.
            hot = selected = true;
            section = selectionIndex_;
        }
    }
    if (ViewStyle() == vsReport && RowSelect()) {
        if (selected) {
            PaintRowSelected(item, bounds, state, section, hot);
        } else {
            HDC dc = Canvas()->Handle();
            // An unselected row has no selection to build up, so it goes straight onto the list
            // and not through a bitmap.
            FillSolidRect(dc, bounds, ColorToRGB(Color()));
            HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
            const TRect icon = item->DisplayRect(LVIR_ICON);
            PaintStateCell(dc, item, bounds.Left + 3, bounds.Top, bounds.Height());
            if (SmallImages() && item->ImageIndex >= 0) {
                int w = 0, h = 0;
                ImageList_GetIconSize(static_cast<HIMAGELIST>(SmallImages()), &w, &h);
                ImageList_Draw(static_cast<HIMAGELIST>(SmallImages()), item->ImageIndex, dc,
                               icon.Left + (icon.Width() - w) / 2, bounds.Top + (bounds.Height() - h) / 2,
                               ILD_TRANSPARENT);
            }
            const TRect caption(icon.Right + 2, bounds.Top, CaptionRight(bounds), bounds.Bottom);
            if (!Empty(caption))
                DrawCaption(dc, item, Inflated(caption, -1, 0), ItemFlags() | DT_END_ELLIPSIS, -1, false, false,
                            false, false);
            SelectObject(dc, oldFont);
            // The grid and the other cells come last, each at its own place to the right of the
            // caption.
            DrawGridAndSubItems(item, nullptr, stage, state, bounds);
        }
    } else {
        PaintIconStyleItem(item, bounds, state, section, hot, selected);
    }
    // Asked last: the system may fetch the old item's data for its place,
    // which an owner-data list keeps in the record painted above.
    if (staleHot >= 0)
        InvalidateItem(staleHot);
    // The item is done in full, so the default drawing is told to stay away.
    defaultDraw = false;
}

// --- Messages ---------------------------------------------------------------------------

bool TsCustomListView::HandleSkinCommand(TMessage& message)
{
    // The skin commands for applying, removing and refreshing carry the manager they come from.
    // One from another manager is answered with false, and WndProc then treats it like any other
    // message; true ends it there.
    const auto manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        if (message.LParam != manager)
            return false;
        CommonSkinWndProc(message, skinData_);
        // Asked after the common handling, which may have changed whether the list is skinned. The
        // events are hooked or given back accordingly.
        HookCustomDraw(skinData_->IsSkinned());
        return true;
    case SKC_REMOVESKIN:
        if (message.LParam != manager)
            return false;
        BeginUpdate();
        CommonSkinWndProc(message, skinData_);
        // The skinned bars and frame go before the system is asked to work out its own frame again
        // just below.
        UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
        if (HandleAllocated())
            SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE | SWP_NOMOVE);
        // A colour or font the program chose itself is not touched; only what the skin had put in
        // goes back to the system's colours.
        if (!skinData_->CustomColor()) {
            SetColor(clWindow);
            if (HandleAllocated()) {
                // The list window keeps its own background and text colours, so they are set by
                // message besides the property.
                SendMessageA(handle_, LVM_SETBKCOLOR, 0, ColorToRGB(clWindow));
                SendMessageA(handle_, LVM_SETTEXTBKCOLOR, 0, ColorToRGB(clWindow));
            }
        }
        if (!skinData_->CustomFont()) {
            Font()->SetColor(clWindowText);
            if (HandleAllocated())
                SendMessageA(handle_, LVM_SETTEXTCOLOR, 0, ColorToRGB(clWindowText));
        }
        EndUpdate();
        HookCustomDraw(false);
        if (HandleAllocated())
            RedrawWindow(handle_, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
        return true;
    case SKC_REFRESH:
        if (message.LParam != manager)
            return false;
        BeginUpdate();
        // The hook may have been pushed aside by a handler assigned since the last refresh.
        // Hooking again saves that handler and calls it from then on.
        HookCustomDraw(true);
        CommonSkinWndProc(message, skinData_);
        if (skinData_->IsSkinned() && !loading_) {
            skinData_->ApplySkinColors(false);
            LinkWrapper();
        }
        EndUpdate();
        if (skinData_->IsSkinned() && !loading_ && HandleAllocated()) {
            RedrawWindow(handle_, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE | RDW_ALLCHILDREN);
            if (headerHandle_) {
                // HeaderProc may write into the message it gets, so it works on a copy and the
                // list's own result is left alone.
                TMessage refresh = message;
                HeaderProc(refresh);
            }
        }
        return true;
    case SKC_PARENTUPDATED:
        // A list that is still updating leaves the command to the common handling.
        if (skinData_->UpdatingNow)
            return false;
        // From here on the header paints to its own window again and no longer into a picture.
        skinData_->PrintTarget = nullptr;
        skinData_->SetUpdating(false);
        PaintHeader();
        return true;
    case SKC_ISUPDATING:
        message.Result = skinData_->UpdatingNow ? 1 : 0;
        return true;
    case SKC_ISHANDLED:
    case SKC_SCROLLSTEP:
        message.Result = 1;
        return true;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

// The header's track notifications name the column by the header item's
// text: the column with that caption (its own index first), -1 for none.
void TsCustomListView::HeaderNotify(TMessage& message)
{
    auto* nm = reinterpret_cast<NMHEADERA*>(message.LParam);
    const UINT code = nm->hdr.code;
    // The header may send either the narrow or the wide form of a notification. Everything that is
    // not about dragging a divider ends here.
    if (code != HDN_BEGINTRACKA && code != HDN_ENDTRACKA && code != HDN_TRACKA && code != HDN_BEGINTRACKW &&
        code != HDN_ENDTRACKW && code != HDN_TRACKW)
        return;
    char buffer[129] = {};
    HDITEMA hi{};
    hi.mask = HDI_TEXT;
    hi.pszText = buffer;
    // One less than the buffer, so the text stays terminated even at full length.
    hi.cchTextMax = 128;
    int index = -1;
    if (SendMessageA(nm->hdr.hwndFrom, HDM_GETITEMA, nm->iItem, reinterpret_cast<LPARAM>(&hi))) {
        const String text(buffer);
        // Two columns may have the same caption. If columns 1 and 3 are both "Size" and 3 is
        // dragged, trying its own index first gives 3, while the search alone would stop at 1.
        if (nm->iItem >= 0 && nm->iItem < ColumnCount() && Column(nm->iItem).Caption == text)
            index = nm->iItem;
        else
            for (int i = 0; i < ColumnCount() && index < 0; ++i)
                if (Column(i).Caption == text)
                    index = i;
    }
    // The item's data may be missing, and its width counts only when the mask says it was filled
    // in.
    const int width = nm->pitem && (nm->pitem->mask & HDI_WIDTH) ? nm->pitem->cxy : -1;
    if (code == HDN_BEGINTRACKA || code == HDN_BEGINTRACKW)
        DoBeginColumnResize(index, width);
    else if (code == HDN_ENDTRACKA || code == HDN_ENDTRACKW)
        DoEndColumnResize(index, width);
    else
        DoColumnResize(index, width);
}

// Without skinned bars the cast gives null and the call does nothing, so it can be made freely
// after anything that changes the scroll range.
void TsCustomListView::RefreshScrollInfo()
{
    if (auto* bars = dynamic_cast<TvxScrollWnd*>(wrapper_))
        bars->RefreshScrollInfo(true);
}

// The skinned bars send the thumb's whole place (LParam, or the high word
// of WParam from elsewhere); the list moves by the step since the last one,
// in items where the view style scrolls by items.
bool TsCustomListView::ThumbTrack(TMessage& message)
{
    // A zero in LParam falls back to the high word of WParam. Only the full value can hold a place
    // above 65535.
    const int pos = message.LParam ? static_cast<int>(message.LParam) : static_cast<int>(HIWORD(message.WParam));
    const int last = ScrollTracking.LastTrackPos;
    if (message.Msg == WM_HSCROLL) {
        int delta = pos - last;
        if (ViewStyle() == vsList) {
            RECT item{LVIR_BOUNDS, 0, 0, 0};
            SendMessageA(handle_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
            // The list style counts its horizontal steps in columns of items: a step of 2 with
            // items 120 wide becomes 240.
            delta *= item.right - item.left;
        }
        SendMessageA(handle_, LVM_SCROLL, static_cast<WPARAM>(delta), 0);
        // The header moves along with a horizontal scroll, so its sections are drawn again at
        // once.
        PaintHeader();
        return true;
    }
    // The thumb has not moved, but the message still counts as handled.
    if (pos == last)
        return true;
    int delta = pos - last;
    if (ViewStyle() == vsReport) {
        RECT item{LVIR_BOUNDS, 0, 0, 0};
        SendMessageA(handle_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        // Report rows are counted and LVM_SCROLL is given pixels: from row 10 to row 13 with rows
        // 18 high makes 54.
        delta *= item.bottom - item.top;
    }
    if (ViewStyle() == vsList) {
        SendMessageA(handle_, LVM_SCROLL, 0, static_cast<LPARAM>(delta));
        return true;
    }
    // Scrolled unseen; then only the band the step uncovered is painted.
    SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
    SendMessageA(handle_, LVM_SCROLL, 0, static_cast<LPARAM>(delta));
    SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
    RECT client{};
    GetClientRect(handle_, &client);
    RECT band = client;
    // Scrolling down by 54 in a client area 300 high uncovers 246 to 300, scrolling up by the same
    // uncovers 0 to 54. The limits keep the band inside the client area when a step is larger than
    // that.
    if (delta > 0)
        band.top = std::max(client.top, client.bottom - delta);
    else
        band.bottom = std::min(client.bottom, client.top - delta);
    RedrawWindow(handle_, &band, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
    return true;
}

// Returns a new image list with a picture of the item, which the receiver has to destroy, or 0
// when the item has no rectangle or an empty one.
NativeInt TsCustomListView::CreateDragImage(int index)
{
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    if (!SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&bounds)))
        return 0;
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0)
        return 0;
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32, 0, 1);
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(w, h));
    HDC dc = GetDC(handle_);
    // Copied from the screen, so the picture shows the item as it is painted now, with the skin's
    // selection.
    BitBlt(bmp->Canvas()->Handle(), 0, 0, w, h, dc, bounds.left, bounds.top, SRCCOPY);
    ReleaseDC(handle_, dc);
    if (HICON icon = CreateIconFromBitmap(bmp.get())) {
        // The image list takes its own copy of the icon, so the icon can be destroyed right away.
        // If no icon could be made, the list goes back empty.
        ImageList_AddIcon(list, icon);
        DestroyIcon(icon);
    }
    return reinterpret_cast<NativeInt>(list);
}

// The header into a printed picture of the list: inside the frame and the
// bars, from the left edge of the wrapper.
void TsCustomListView::PrintHeader(HDC dc)
{
    auto* bars = dynamic_cast<TvxScrollWnd*>(wrapper_);
    if (!bars || ViewStyle() != vsReport || !skinData_->CacheBitmap || !headerHandle_)
        return;
    const int saved = SaveDC(dc);
    const int edge = bars->LeftEdge;
    OffsetViewportOrgEx(dc, edge, edge, nullptr);
    // The cache is as large as the whole control, so the frame comes off on both sides: 300 wide
    // with an edge of 2 leaves 296, and a vertical bar of 17 leaves 279.
    int w = skinData_->CacheBitmap->Width() - 2 * edge, h = skinData_->CacheBitmap->Height() - 2 * edge;
    if (bars->VertBar && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_VSCROLL))
        w -= GetSystemMetrics(SM_CXVSCROLL);
    if (bars->HorzBar && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_HSCROLL))
        h -= GetSystemMetrics(SM_CYHSCROLL);
    IntersectClipRect(dc, 0, 0, w, h);
    HDC before = skinData_->PrintTarget;
    // PaintHeader draws to this DC instead of the header's window while it is set. The value
    // before is put back afterwards, since a print may already be under way.
    skinData_->PrintTarget = dc;
    TMessage print{WM_PRINT, reinterpret_cast<NativeUInt>(dc), PRF_CLIENT, 0};
    // HeaderProc paints the skinned sections and then lets the system print the rest with the
    // client part taken out.
    HeaderProc(print);
    skinData_->PrintTarget = before;
    RestoreDC(dc, saved);
}

// Meant for a DC whose origin is the list's client area. The header is moved to the place it has
// on the screen and clipped to its size.
void TsCustomListView::PrintHeaderInClient(HDC dc)
{
    if (!dc || !headerHandle_ || ViewStyle() != vsReport || !IsWindowVisible(headerHandle_))
        return;
    RECT r{};
    GetWindowRect(headerHandle_, &r);
    // From screen coordinates to those of the list, which already include any horizontal scrolling
    // of the header.
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&r), 2);
    const int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, r.left, r.top, nullptr);
    IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    HDC before = skinData_->PrintTarget;
    skinData_->PrintTarget = dc;
    PaintHeader();
    skinData_->PrintTarget = before;
    RestoreDC(dc, saved);
}

// --- The column header --------------------------------------------------------------

void TsCustomListView::SubclassHeader(HWND header)
{
    // Lets go of an earlier header first, so at most one is hooked, and hooking the same window
    // again does not stack the procedure.
    UnsubclassHeader();
    headerHandle_ = header;
    headerLink_ = HookWindowProc(header, TWndMethod(this, &TsCustomListView::HeaderProc), headerOldProc_);
}

// May be called any number of times. The cleared handle is what makes the painting and measuring
// methods return early afterwards.
void TsCustomListView::UnsubclassHeader()
{
    if (headerLink_)
        UnhookWindowProc(headerLink_);
    headerLink_ = nullptr;
    headerHandle_ = nullptr;
    headerOldProc_ = nullptr;
}

// Without a hook there is no earlier procedure to call, and the answer is 0.
NativeInt TsCustomListView::PassToHeader(TMessage& message)
{
    message.Result = headerLink_ ? CallPreviousProc(headerLink_, message) : 0;
    return message.Result;
}

// With FullDrag the parameter is a place from left to right, otherwise it is the column's index. A
// failure gives an empty rectangle, which the painting loop skips.
TRect TsCustomListView::HeaderItemRect(int position) const
{
    if (!headerHandle_)
        return TRect();
    int index = position;
    if (FullDrag()) {
        // Columns may stand in another order than their indexes.
        const int count = ColumnCount();
        // At least one element, so the vector has storage even in a list without columns.
        std::vector<int> order(static_cast<std::size_t>(std::max(count, 1)));
        if (position < 0 || position >= count ||
            !SendMessageA(headerHandle_, HDM_GETORDERARRAY, count, reinterpret_cast<LPARAM>(order.data())))
            return TRect();
        // With the order 2, 0, 1 the first place on the left holds column 2.
        index = order[static_cast<std::size_t>(position)];
    }
    RECT r{};
    if (!SendMessageA(headerHandle_, HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)))
        return TRect();
    return TRect(r.left, r.top, r.right, r.bottom);
}

// Takes a point in screen coordinates and gives the index of the section under it, or -2 for none.
// It is not -1 because PaintHeader uses -1 for the empty stretch on the right, which would then be
// painted hot.
int TsCustomListView::HeaderSectionAt(NativeInt lParam) const
{
    if (!headerHandle_)
        return -2;
    // The header slides left as the list scrolls, while its sections are measured from its own
    // left edge. With the bar at 100 a cursor at 50 in the list is at 150 in the header.
    int scrolled = 0;
    if (auto* bars = dynamic_cast<TvxScrollWnd*>(wrapper_); bars && bars->HorzBar)
        scrolled = bars->HorzBar->ScrollInfo.nPos;
    // The casts to short keep negative coordinates, which occur on a screen to the left of or
    // above the main one.
    POINT p{static_cast<short>(LOWORD(lParam)) + scrolled, static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(handle_, &p);
    const int count = static_cast<int>(SendMessageA(headerHandle_, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const TRect r = HeaderItemRect(i);
        if (p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom)
            return static_cast<int>(SendMessageA(headerHandle_, HDM_ORDERTOINDEX, i, 0));
    }
    return -2;
}

// Paints all sections at once and may be called at any time, not only for WM_PAINT. It returns
// quietly when there is no header, cache or skin, while the style changes and in styles other than
// report.
void TsCustomListView::PaintHeader()
{
    if (!headerHandle_ || !skinData_->CacheBitmap || skinData_->CacheBitmap->Width() == 0 || changingStyle_ ||
        ViewStyle() != vsReport || !skinData_->IsSkinned())
        return;
    try {
        PAINTSTRUCT ps{};
        // Marks the waiting region as painted, so that WM_PAINT does not come again. Its DC is not
        // used.
        BeginPaint(headerHandle_, &ps);
        const TScopeExit endPaint([&] { EndPaint(headerHandle_, &ps); });
        // Outside WM_PAINT the painting DC clips everything away: the
        // window's own DC, unless a picture is being printed.
        HDC dc = skinData_->PrintTarget ? skinData_->PrintTarget : GetDC(headerHandle_);
        // Runs before EndPaint, as the guards go in reverse order. A print target belongs to
        // whoever set it and is not released here.
        const TScopeExit release([&] {
            if (dc != skinData_->PrintTarget)
                ReleaseDC(headerHandle_, dc);
        });
        const int count = static_cast<int>(SendMessageA(headerHandle_, HDM_GETITEMCOUNT, 0, 0));
        int right = 0;
        for (int i = 0; i < count; ++i) {
            const TRect r = HeaderItemRect(i);
            // A column of width 0 has nothing to show and must not change the remembered height.
            if (Empty(r))
                continue;
            headerHeight_ = r.Height();
            PaintHeaderSection(dc, r, static_cast<int>(SendMessageA(headerHandle_, HDM_ORDERTOINDEX, i, 0)));
            right = std::max(right, static_cast<int>(r.Right));
        }
        RECT client{};
        GetClientRect(headerHandle_, &client);
        // With no sections to measure, the height of the first item serves instead. If there is no
        // item either, the old value stays.
        if (count == 0) {
            RECT first{LVIR_BOUNDS, 0, 0, 0};
            if (SendMessageA(handle_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)))
                headerHeight_ = first.bottom - first.top;
        }
        // The rest of the header to the right of the last section is painted as a section without
        // text, or old pixels would remain there.
        if (client.right > right)
            PaintHeaderSection(dc, TRect(right, 0, client.right, client.bottom), -1);
    } catch (...) {
        if (Application)
            Application->HandleException(this);
    }
}

void TsCustomListView::PaintHeaderSection(HDC dc, const TRect& rect, int index)
{
    TsSkinManager* m = skinData_->GetSkinManager();
    if (!m || Empty(rect))
        return;
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(rect.Width(), rect.Height()));
    // A pressed section outranks a hot one: with section 1 pressed and the mouse over section 2,
    // section 1 gets state 2 and all others 0.
    const int state = pressedSection_ < 0 ? (index == hotSection_ ? 1 : 0) : (index == pressedSection_ ? 2 : 0);
    const Integer section =
        PaintSectionByName(bmp.get(), "COLHEADER", "BUTTON", state, m, rect, Color(), nullptr);
    TCanvas* canvas = bmp->Canvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsClear);
    TRect text(4, 1, rect.Width() - 4, rect.Height() - 1);
    char buffer[130] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
    item.pszText = buffer;
    item.cchTextMax = 129;
    // For index -1 the section is only its background, and it goes straight to the copying at the
    // end.
    if (index >= 0 && SendMessageA(headerHandle_, HDM_GETITEMA, index, reinterpret_cast<LPARAM>(&item))) {
        const String caption(buffer);
        unsigned flags = DT_END_ELLIPSIS | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER;
        if (UseRightToLeftReading())
            flags |= DT_RTLREADING;
        auto* images = static_cast<HIMAGELIST>(SmallImages());
        int d = 0, imageHeight = 0;
        if (images && (item.fmt & (HDF_OWNERDRAW | HDF_IMAGE))) {
            int w = 0;
            ImageList_GetIconSize(images, &w, &imageHeight);
            // The room kept before the text: 20 pixels for an image 16 wide. It stays 0 for a
            // section without an image.
            d = w + 4;
        } else {
            images = nullptr;
        }
        Integer glyph = -1;
        if (item.fmt & HDF_SORTDOWN)
            glyph = m->WellKnownIndexes.MskScrollBtnBottomGlyphMask;
        else if (item.fmt & HDF_SORTUP)
            glyph = m->WellKnownIndexes.MskScrollBtnTopGlyphMask;
        // A skin without the arrow picture shows no arrow, and then no room is kept for one
        // either.
        const bool withArrow = m->IsValidImgIndex(glyph);
        const int arrowW = withArrow ? MaskFrameWidth(m->Masks[glyph]) + 6 : 0;
        const int arrowH = withArrow ? MaskStateHeight(m->Masks[glyph]) : 0;
        const int cx = canvas->TextExtent(caption).cx + 6, avail = rect.Width() - 6; // in the canvas's font
        // For a section 100 wide with an image (20), a caption 40 wide (46 with its slack) and an
        // arrow 8 wide (14), the sum is 86 against 94 available, so it fits.
        const bool fits = d + cx + arrowW + 6 < avail;
        switch (item.fmt & HDF_JUSTIFYMASK) {
        case HDF_RIGHT: {
            const int oldRight = text.Right;
            text.Right -= arrowW;
            // With those numbers the text runs from 36 to 82, which leaves the arrow its room at
            // the right. A text that does not fit starts after the image and is cut with an
            // ellipsis.
            text.Left = fits ? oldRight - arrowW - cx : d + 6;
            break;
        }
        case HDF_CENTER:
            if (fits) {
                // Image, text and arrow are centred as a group. In the same example 12 of 92
                // pixels are spare, 6 on each side, so the text runs from 30 to 76.
                const int l = (text.Width() - (cx + arrowW + d)) / 2 + d + text.Left;
                text.Left = l;
                text.Right = l + cx;
            } else {
                text.Left = d + 6;
                text.Right -= arrowW;
            }
            break;
        default:
            text.Left += d;
            text.Right = std::min(avail, d + text.Left + cx);
            break;
        }
        if (withArrow)
            DrawMaskGlyph(bmp.get(), TPoint(text.Right + 6, (text.Height() - arrowH) / 2), state,
                          MakeBackdrop(bmp.get(), 0, 0), m->Masks[glyph], 1);
        // A pressed section moves its text one pixel right and down. The arrow is already drawn
        // and stays where it is.
        if (state == 2)
            text = TRect(text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1);
        WriteSectionText(canvas, caption, true, text, flags, section, state != 0 ? 1 : 0, m);
        // The image hangs on the text's left edge, so it follows the pressed text sideways by
        // itself. Only the step down has to be added, because the text's height does not change.
        if (images)
            ImageList_DrawEx(images, item.iImage, canvas->Handle(), text.Left - d,
                             (text.Height() - imageHeight) / 2 + (state == 2 ? 1 : 0), 0, 0, CLR_NONE, CLR_NONE,
                             ILD_TRANSPARENT | (Enabled() ? 0 : ILD_BLEND50));
    }
    BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

void TsCustomListView::HeaderProc(TMessage& message)
{
    try {
        // In other styles, or without a skin, the header behaves as if it were not hooked.
        if (ViewStyle() != vsReport || !skinData_->IsSkinned()) {
            PassToHeader(message);
            return;
        }
        switch (message.Msg) {
        case WM_PAINT:
            if (!skinData_->CacheBitmap || skinData_->CacheBitmap->Width() == 0 || changingStyle_) {
                // Nothing to paint from yet: the region is taken so that the
                // message does not come straight back, and the header is
                // painted once the list's cache is made (or its style set).
                ValidateRect(headerHandle_, nullptr);
                // Not noted during a change of style, since SetViewStyle paints the header itself
                // once the change is done.
                headerPaintDeferred_ = !changingStyle_;
                return;
            }
            PaintHeader();
            return;
        case WM_ERASEBKGND:
            // Claims that the ground is erased. The sections cover the whole header, and erasing
            // would flicker before them.
            message.Result = 1;
            return;
        case WM_NCDESTROY:
            // Passed on first: once unhooked there is no earlier procedure left to call, and the
            // header would miss its own clean-up.
            PassToHeader(message);
            UnsubclassHeader();
            return;
        case WM_NCHITTEST:
            // Passed on once: the header's answer does not change with a
            // second asking, nor does the hot section need it.
            PassToHeader(message);
            if (ColumnClick() && highlightHeaders_) {
                const int at = HeaderSectionAt(message.LParam);
                // This message comes with every movement of the mouse, so the header is painted
                // only when another section becomes hot.
                if (at != hotSection_) {
                    hotSection_ = at;
                    if (TsSkinManager* m = skinData_->GetSkinManager())
                        m->SetActiveControl(headerHandle_);
                    PaintHeader();
                }
            }
            return;
        case WM_LBUTTONUP:
            if (ColumnClick()) {
                // Cleared before the header sees the release, so whatever it paints in answer no
                // longer shows the section pressed.
                pressedSection_ = -1;
                headerTracking_ = false;
            }
            break;
        case WM_PRINT:
            PaintHeader();
            // The system's own client picture would cover the skin's.
            message.LParam &= ~static_cast<NativeInt>(PRF_CLIENT | PRF_ERASEBKGND);
            break;
        default:
            if (message.Msg == SkinCommandMessage) {
                if (SkinSubCommand(message.WParam) == SKC_MOUSELEAVE) {
                    // The mouse has gone, so no section is hot. This value matches no index that
                    // PaintHeaderSection is given.
                    hotSection_ = -2;
                    PaintHeader();
                    return;
                }
                if (SkinSubCommand(message.WParam) == SKC_REFRESH) {
                    PaintHeader();
                    return;
                }
            }
            break;
        }
        // The header does its own work first: what follows needs the column widths after a drag
        // step and the header's state after a press.
        PassToHeader(message);
        if (message.Msg == WM_MOUSEMOVE && headerTracking_) {
            // The width of the columns changes as a divider is dragged, and with it the range of
            // the horizontal bar.
            RefreshScrollInfo();
        } else if (message.Msg == WM_LBUTTONDOWN && ColumnClick()) {
            headerTracking_ = true;
            HDHITTESTINFO hit{};
            hit.pt = POINT{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))};
            const int at =
                static_cast<int>(SendMessageA(headerHandle_, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // A press on a divider starts a resize and not a click, so no section is shown
            // pressed.
            pressedSection_ = (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? -1 : at;
            InvalidateRect(headerHandle_, nullptr, FALSE);
        }
    } catch (...) {
        if (Application)
            Application->HandleException(this);
    }
}

// The mouse left the list: a hot or pressed header section goes back to
// normal. The leave is reported once, whether the cursor is outside the
// control or only over its header.
void TsCustomListView::MouseLeave(TMessage& message)
{
    // Nothing is painted when no section was hot or pressed, which is the usual case.
    if (hotSection_ != -2 || pressedSection_ != -1) {
        hotSection_ = -2;
        pressedSection_ = -1;
        PaintHeader();
    }
    TCustomListView::WndProc(message);
}

// A message passes through up to four steps: skin commands, what the skin needs before the list
// sees it, the inherited handling, and what must follow. A case that returns early has called the
// inherited procedure itself or means to keep the message from it.
void TsCustomListView::WndProc(TMessage& message)
{
    try {
        if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
            return;
        // During creation the skin stays out of the way, because the window and its header are not
        // complete yet.
        if (skinData_->IsSkinned() && !ControlState().Contains(csCreating)) {
            switch (message.Msg) {
            case WM_ERASEBKGND:
                if (skinData_->PrintTarget && !changingStyle_) {
                    // While a picture is being printed the ground has to go into it and not onto
                    // the screen, so the DC in the message is exchanged.
                    message.WParam = reinterpret_cast<NativeUInt>(skinData_->PrintTarget);
                    TCustomListView::WndProc(message);
                    return;
                }
                skinData_->SetUpdating(skinData_->PaintSuspended());
                // While the list is updating, the erase is dropped altogether and the old picture
                // stays visible.
                if (skinData_->UpdatingNow)
                    return;
                break;
            case WM_NCPAINT:
                // The frame is painted from the cache, so the cache has to be fresh before the
                // message goes on.
                if (skinData_->BackgroundChanged)
                    PrepareBackground();
                break;
            case WM_SETFOCUS:
            case WM_KILLFOCUS: {
                // The system repaints the selection in its own colours on a
                // focus change: not shown, the skin's painting follows. (The
                // class library's controls have no double buffering that
                // would make this needless.)
                SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
                {
                    // Switches painting on again even if the inherited handling throws, as a list
                    // left in this state would stay frozen.
                    const TScopeExit redraw([this] { SendMessageA(handle_, WM_SETREDRAW, TRUE, 0); });
                    TCustomListView::WndProc(message);
                }
                // The item was not painted during the change, so it is asked to redraw in its new
                // look. With no such item the index is -1 and nothing is sent.
                if (int i = ItemIndex(); i >= 0)
                    SendMessageA(handle_, LVM_REDRAWITEMS, i, i);
                return;
            }
            case WM_HSCROLL:
            case WM_VSCROLL:
                // The two codes up to SB_LINEDOWN are the single steps left and right. They go to
                // the list unchanged, without the skin's common handling.
                if (message.Msg == WM_HSCROLL && LOWORD(message.WParam) <= SB_LINEDOWN) {
                    TCustomListView::WndProc(message);
                    return;
                }
                if (message.Msg == WM_VSCROLL)
                    RefreshScrollInfo();
                // A thumb drag is turned into steps by ThumbTrack. When that has moved the list,
                // the list must not move a second time.
                if (LOWORD(message.WParam) == SB_THUMBTRACK && ThumbTrack(message))
                    return;
                if (message.Msg == WM_VSCROLL)
                    message.LParam = 0;
                break;
            case WM_PRINT:
                // The list prints first and the header goes over it, as the other order would bury
                // the skinned header.
                TCustomListView::WndProc(message);
                PrintHeader(reinterpret_cast<HDC>(message.WParam));
                return;
            case CM_UIACTIVATE:
                message.Result = 1;
                return;
            case CM_MOUSELEAVE:
                if (ViewStyle() == vsReport) {
                    MouseLeave(message);
                    return;
                }
                break;
            case WM_NCHITTEST:
                TCustomListView::WndProc(message);
                if (highlightHeaders_ && hotSection_ != -2) {
                    // A hit test that reaches the list means the mouse is not over the header, so
                    // a section still hot there goes back to normal.
                    hotSection_ = -2;
                    PaintHeader();
                }
                return;
            case LVM_CREATEDRAGIMAGE:
                message.Result = CreateDragImage(static_cast<int>(message.WParam));
                return;
            case LVM_SETCOLUMNA:
            case LVM_INSERTCOLUMNA: {
                auto* col = reinterpret_cast<LVCOLUMNA*>(message.LParam);
                // An index of -1 means no image. The bit is taken out of the caller's own
                // structure, so the list is not told about an image at all.
                if (col && (col->mask & LVCF_IMAGE) && col->iImage == -1)
                    col->mask &= ~LVCF_IMAGE;
                break;
            }
            default:
                break;
            }
            // The cached background depends on the place over the parent and on the state of the
            // control. It is marked as old before the common handling, which may already paint.
            if (message.Msg == WM_MOVE || message.Msg == CM_VISIBLECHANGED || message.Msg == CM_ENABLEDCHANGED)
                skinData_->BackgroundChanged = true;
            CommonSkinWndProc(message, skinData_);
        }
        TCustomListView::WndProc(message);
        if (skinData_->IsSkinned() && HandleAllocated()) {
            switch (message.Msg) {
            case WM_MOVE:
            case WM_SIZE:
            case WM_WINDOWPOSCHANGED:
            case CM_VISIBLECHANGED:
            case CM_ENABLEDCHANGED:
                // The frame and bars follow.
                if (!ComponentState().Contains(csDestroying))
                    Perform(WM_NCPAINT, 0, 0);
                break;
            case WM_STYLECHANGED:
                if (!ControlState().Contains(csReadingState)) {
                    // Scrolls by nothing, and then the skinned bars read the range again, as a new
                    // window style can change which bars there are.
                    SendMessageA(handle_, LVM_SCROLL, 0, 0);
                    RefreshScrollInfo();
                }
                break;
            case WM_NCPAINT:
                PaintHeader();
                break;
            case WM_MOUSEMOVE:
                // Another item under the mouse: the old hot item is hot no more.
                if (hotItem_ >= 0 && Windows6OrLater()) {
                    LVHITTESTINFO hit{};
                    hit.pt = POINT{static_cast<short>(LOWORD(message.LParam)),
                                   static_cast<short>(HIWORD(message.LParam))};
                    const int at = static_cast<int>(SendMessageA(handle_, LVM_HITTEST, 0,
                                                                 reinterpret_cast<LPARAM>(&hit)));
                    // Moving onto empty ground leaves the old item hot, and only another item
                    // takes over. The new hot item is found later, when CustomDrawItem paints it.
                    if (at >= 0 && at != hotItem_) {
                        // The index is needed for the rectangle, so the item is invalidated before
                        // it is forgotten.
                        InvalidateItem(hotItem_);
                        hotItem_ = -1;
                    }
                }
                break;
            case WM_PRINTCLIENT:
                // The wrapper prints the client after the frame: the header
                // goes over the items at its own place.
                PrintHeaderInClient(reinterpret_cast<HDC>(message.WParam));
                break;
            case LVM_INSERTITEMA:
            case LVM_DELETEITEM:
            case LVM_REDRAWITEMS:
                // The number of items may have changed. While painting is suspended the bars are
                // not refreshed for every single item.
                if (!skinData_->PaintSuspended())
                    RefreshScrollInfo();
                break;
            default:
                break;
            }
        }
        // These cases run with or without a skin, after the list has handled the message.
        switch (message.Msg) {
        case WM_NOTIFY:
            HeaderNotify(message);
            break;
        case WM_PARENTNOTIFY:
            // For these two events LParam holds the child window's handle, which makes it possible
            // to ask for its class.
            if (LOWORD(message.WParam) == WM_CREATE || LOWORD(message.WParam) == WM_DESTROY) {
                char name[97] = {};
                GetClassNameA(reinterpret_cast<HWND>(message.LParam), name, 96);
                // A header going away is only let go (its procedure given
                // back): subclassing a window being destroyed would hold on
                // to it. Done after the class library's handling, which
                // does nothing with the notice.
                if (String(name) == "SysHeader32") {
                    if (LOWORD(message.WParam) == WM_CREATE)
                        SubclassHeader(reinterpret_cast<HWND>(message.LParam));
                    else if (reinterpret_cast<HWND>(message.LParam) == headerHandle_)
                        UnsubclassHeader();
                }
            }
            break;
        case WM_MEASUREITEM:
        case CN_MEASUREITEM:
            // Only report rows can have a height of their own. The handler starts from the height
            // the system proposes and may change it.
            if (ViewStyle() == vsReport && OnMeasureItem) {
                auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
                int height = static_cast<int>(mi->itemHeight);
                OnMeasureItem(this, static_cast<int>(mi->itemID), height);
                mi->itemHeight = static_cast<UINT>(height);
                message.Result = 1;
            }
            break;
        case CM_SHOWINGCHANGED:
            if (skinData_->IsSkinned())
                LinkWrapper();
            break;
        case WM_SIZE:
        case WM_WINDOWPOSCHANGED:
            // The label stands beside the list, so it has to follow each new place or size.
            boundLabel_->AlignLabel();
            break;
        case CM_VISIBLECHANGED:
        case CM_ENABLEDCHANGED:
            boundLabel_->ControlStateChanged();
            break;
        case CM_BIDIMODECHANGED:
            boundLabel_->FollowControl(message, Enabled());
            break;
        default:
            break;
        }
    } catch (...) {
        // No exception may leave the window procedure.
        if (Application)
            Application->HandleException(this);
    }
}

// Names only what this class adds, so that the properties and events can be found by their text
// names. The first two are given without a setter.
void TsCustomListView::Publish(TPublisher& p)
{
    using T = TsCustomListView;
    p.Property("SkinData", &T::SkinData);
    p.Property("BoundLabel", &T::BoundLabel);
    p.Property("HighlightHeaders", &T::HighlightHeaders, &T::SetHighlightHeaders).Default(true);
    p.Property("ExplorerTheme", &T::ExplorerTheme, &T::SetExplorerTheme).Default(true);
    p.Property("OnBeginColumnResize", &T::OnBeginColumnResize);
    p.Property("OnEndColumnResize", &T::OnEndColumnResize);
    p.Property("OnColumnResize", &T::OnColumnResize);
    p.Property("OnMeasureItem", &T::OnMeasureItem);
}

// Adds nothing to the properties it inherits.
void TsListView::Publish(TPublisher&) {}

namespace {
void InitializeListView()
{
    // Makes the class known by name, so that a stored form can create it.
    RegisterClasses({TsListView::StaticClass()});
}
// A global object whose constructor hands over the function when the program starts. There is
// nothing to undo at the end, hence the null.
const TUnitRegistration registration("sListView", urSkin, &InitializeListView, nullptr);
} // namespace
