// Tab controls and their pages painted from the skin.
#include "vxTabWnd.h"

#include <algorithm>
#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/controls/Controls.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "vxPaintUtils.h"
#include "vxSpinWnd.h"

#include <commctrl.h>

// Paints tab controls and their pages from the skin in place of the system's drawing. An erase or
// print message makes the tab wrapper build strip and body in a cache bitmap, copy that to the DC
// and paint the selected tab over it last. The rectangles of strip, body and tabs are worked out
// afresh from the control's answers, so none of them is stored. A page control also wraps its
// child windows; those wrappers stand in this list, shared by all page controls, and take their
// background from the tab. A wrapper leaves the list before it is freed.
std::vector<TvxPageWnd*>* PageWrappers = nullptr;

namespace {

// The window's outer size, borders included, moved to (0, 0). A failed GetWindowRect leaves the
// zeroed record, so the answer is then an empty rectangle.
TRect WindowSize(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return TRect(0, 0, r.right - r.left, r.bottom - r.top);
}

// Vertical tab text: for the while, the canvas's font turned by the
// escapement, in the colour; written transparently by TextRectOn, clipped to
// the rectangle. The canvas gets its font and brush back afterwards.
void WriteRotated(TCanvas* canvas, const String& text, int escapement, TColor color, const TRect& clip, int x, int y)
{
    // Escapement counts tenths of a degree, counter-clockwise: -900 makes the text read downwards,
    // -2700 (the same as +900) upwards. The point x, y is where the first character begins, so
    // upward text needs its lower end there.
    LOGFONTA lf{};
    GetObjectA(canvas->Font()->Handle(), sizeof lf, &lf);
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfWeight = FW_NORMAL;
    // MS Sans Serif is a bitmap font, which Windows does not turn to such angles; a scalable face
    // has to stand in for it.
    if (String(lf.lfFaceName) == "MS Sans Serif")
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    TFont* font = canvas->Font();
    const TOwned<TFont> previous = MakeOwned<TFont>();
    previous->Assign(font);
    const TBrushStyle brush = canvas->Brush()->Style();
    // The colour before the handle: a change of it makes the font anew from
    // its attributes, which know no escapement.
    font->SetColor(color);
    font->SetHandle(CreateFontIndirectA(&lf));
    canvas->Brush()->SetStyle(bsClear);
    TextRectOn(canvas, clip, x, y, text);
    canvas->Brush()->SetStyle(brush);
    font->Assign(previous.get());
}

// Callback of EnumChildWindows, with the tab window in param. Each path returns TRUE, since FALSE
// would end the enumeration and leave the later pages unwrapped.
BOOL CALLBACK WrapPageWindow(HWND child, LPARAM param)
{
    const auto tab = reinterpret_cast<HWND>(param);
    // EnumChildWindows walks the children's children too; the parent test keeps controls lying on
    // a page from being taken for pages.
    if (GetParent(child) != tab || ReadWindowClassName(child) == "msctls_updown32")
        return TRUE; // the control's scroll arrows have a wrapper of their own
    // Whatever its name says, this command is answered by the tab's wrapper with its skin manager
    // (see HandleTabMessage). A tab without one answers zero and its pages stay unwrapped.
    auto* manager = reinterpret_cast<TsSkinManager*>(
        SendMessageA(tab, SkinCommandMessage, SkinCommandWParam(SKC_GETCAPTIONHEIGHT), 0));
    // A page that has a wrapper answers yes to SKC_ISHANDLED, which lets WrapPages run again and
    // again without wrapping it twice.
    if (!manager || SkinCommandSaysYes(child, SKC_ISHANDLED))
        return TRUE;
    if (!PageWrappers)
        PageWrappers = new std::vector<TvxPageWnd*>;
    auto* page = New<TvxPageWnd>(child, nullptr, manager, "CHECKBOX", true);
    // The key by which the wrappers of one tab control are later found in the shared list.
    page->TabHandle = tab;
    PageWrappers->push_back(page);
    return TRUE;
}

// Frees the wrappers the predicate picks, taking them out of the list first.
template <class Pred>
void FreePagesWhere(Pred pick)
{
    if (!PageWrappers)
        return;
    // The picked wrappers are freed only after the loop: code run by a Free may come back to this
    // list, and changing it during the walk would spoil the iterator.
    std::vector<TvxPageWnd*> gone;
    auto& list = *PageWrappers;
    for (auto it = list.begin(); it != list.end();) {
        if (pick(*it)) {
            gone.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (TvxPageWnd* page : gone)
        page->Free();
}

} // namespace

// A null handle picks the wrappers of all tab controls; the final clean-up empties the list this
// way.
void FreePageWrappers(HWND tabControl)
{
    FreePagesWhere([tabControl](TvxPageWnd* page) { return !tabControl || page->TabHandle == tabControl; });
}

// --- Tab controls -----------------------------------------------------------------------

TvxTabControlWnd::TvxTabControlWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                   bool repaint)
    : TvxMainWnd(wnd, skinData, manager, section.empty() ? String("PAGECONTROL") : section, repaint)
{
}

// The field is cleared before the Free, so a call that comes back during it finds null. Repeated
// calls do nothing for the same reason.
void TvxTabControlWnd::FreeArrowsWrapper()
{
    if (TvxMainWnd* arrows = ArrowsWrapper) {
        ArrowsWrapper = nullptr;
        arrows->Free();
    }
}

void TvxTabControlWnd::BeforeDestruction()
{
    TvxMainWnd::BeforeDestruction();
    FreeArrowsWrapper();
}

// Finds null when BeforeDestruction has already freed the wrapper; otherwise it frees one made
// since then.
TvxTabControlWnd::~TvxTabControlWnd() { FreeArrowsWrapper(); }

int TvxTabControlWnd::TabCount() const { return static_cast<int>(SendMessageA(Handle, TCM_GETITEMCOUNT, 0, 0)); }

int TvxTabControlWnd::SelectedTab() const { return static_cast<int>(SendMessageA(Handle, TCM_GETCURSEL, 0, 0)); }

// If the control does not fill the record, the zeroed rectangle comes back, and the painting
// methods skip an empty one.
TRect TvxTabControlWnd::ItemRect(int index) const
{
    RECT r{};
    SendMessageA(Handle, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

// 0 is top, 1 bottom, 2 left, 3 right; PaintTabControl and PaintTab index their tables with it.
// TCS_RIGHT and TCS_BOTTOM are the same bit, so TCS_VERTICAL has to be asked first, or tabs on the
// right would count as bottom ones.
int TvxTabControlWnd::TabPosition() const
{
    const LONG style = GetWindowLongA(Handle, GWL_STYLE);
    if (style & TCS_VERTICAL)
        return (style & TCS_RIGHT) ? 3 : 2;
    return (style & TCS_BOTTOM) ? 1 : 0;
}

// 0 is tabs, 1 buttons, 2 flat buttons. The flat style is set together with TCS_BUTTONS, so it is
// tested first; the other order would answer 1 for it.
int TvxTabControlWnd::TabStyle() const
{
    const LONG style = GetWindowLongA(Handle, GWL_STYLE);
    return (style & TCS_FLATBUTTONS) ? 2 : (style & TCS_BUTTONS) ? 1 : 0;
}

// TCM_ADJUSTRECT with FALSE turns the window's rectangle into the area inside the tabs. The top is
// then lowered by 2, and the offsets in PageRect and TabStripRect count on that.
TRect TvxTabControlWnd::DisplayRect() const
{
    const TRect whole = WindowSize(Handle);
    RECT r{0, 0, whole.Right, whole.Bottom};
    SendMessageA(Handle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top + 2, r.right, r.bottom);
}

// The body: the window's rectangle with only the tab side moved in. For top tabs in a window of
// 200 by 100 where the control answers a display top of 24, DisplayRect gives 26 and the body
// starts at 22. Without tabs it is the whole window.
TRect TvxTabControlWnd::PageRect() const
{
    TRect r = WindowSize(Handle);
    if (TabCount() <= 0)
        return r;
    const TRect d = DisplayRect();
    switch (TabPosition()) {
    case 0: r.Top = d.Top - 4; break;
    case 1: r.Bottom = d.Bottom + 2; break;
    case 2: r.Left = d.Left - 1; break;
    default: r.Right = d.Right + 1; break;
    }
    return r;
}

// Uses the same offsets as PageRect, so strip and body meet with no gap or overlap: in the example
// there the strip ends at 22. A change to one needs the same change in the other.
TRect TvxTabControlWnd::TabStripRect() const
{
    TRect r = WindowSize(Handle);
    if (TabCount() <= 0)
        return r;
    const TRect d = DisplayRect();
    switch (TabPosition()) {
    case 0: r.Bottom = d.Top - 4; break;
    case 1: r.Top = d.Bottom + 2; break;
    case 2: r.Right = d.Left - 1; break;
    default: r.Left = d.Right + 1; break;
    }
    return r;
}

// The tab as painted, in window coordinates: the control's item rectangle stretched so that tabs
// join the body and the active one stands out. An index out of range gives an empty rectangle.
TRect TvxTabControlWnd::TabRect(int index, bool active) const
{
    if (index < 0 || index >= TabCount())
        return TRect();
    TRect r = ItemRect(index);
    // Buttons do not join the body and keep the item rectangle. An empty item is returned as it
    // is, since growing it would make it look paintable.
    if (TabStyle() != 0 || r.Width() <= 0 || r.Height() <= 0)
        return r;
    const int a = active ? 1 : 0;
    if (active) {
        r.Bottom -= 1;
    } else {
        r.Bottom += 3;
        r.Right -= 1;
    }
    auto grow = [&r](int dx, int dy) {
        r.Left -= dx;
        r.Right += dx;
        r.Top -= dy;
        r.Bottom += dy;
    };
    switch (TabPosition()) {
    // An item at (2, 2, 52, 20) becomes (0, 0, 54, 22) when active and (2, 2, 51, 24) when not.
    // The inactive tab reaches further down, into the body, and PaintTab clips that part away.
    case 0:
        grow(2 * a, 2 * a);
        r.Bottom += 1;
        break;
    // In sum an active tab grows 3 up, 1 down and 2 to each side. An inactive one grows 2 up
    // towards the body, and its bottom returns to the item's: 3 added above, 3 taken here.
    case 1:
        grow(2 * a, a);
        r.Top -= 2;
        r.Bottom += active ? 1 : -3;
        break;
    // Active or not, the tab ends up 3 pixels further right, into the body. The active one also
    // gains 1 on the left, 2 above and 1 below; the inactive one gains only 1 above.
    case 2:
        grow(0, 1);
        r.Right += 2;
        if (active) {
            grow(1, 1);
        } else {
            r.Bottom -= 4;
            r.Right += 2;
        }
        break;
    // Here the body lies to the left: an active tab reaches 3 pixels further that way, an inactive
    // one 2.
    default:
        grow(1, 0);
        r.Left -= 1;
        r.Right -= 1;
        r.Top -= 1;
        r.Bottom -= 1;
        if (active) {
            grow(1, 1);
            r.Bottom += 3;
        } else {
            r.Bottom -= 2;
        }
        break;
    }
    return r;
}

// Rows count from 1, the row farthest from the body, up to the one next to it. PaintTabStrip
// paints them in that order, so nearer rows lie over farther ones.
int TvxTabControlWnd::TabRow(int index) const
{
    const int rows = static_cast<int>(SendMessageA(Handle, TCM_GETROWCOUNT, 0, 0));
    if (rows < 2)
        return 1;
    const TRect r = ItemRect(index), s = TabStripRect();
    // At least 1, because an empty item rectangle would otherwise divide by zero below.
    const int w = std::max(1, r.Width()), h = std::max(1, r.Height());
    switch (TabPosition()) {
    // Half a tab is added so that small margins do not matter: with a height of 18, bottoms of 20
    // and 38 give 29 / 18 = 1 and 47 / 18 = 2.
    case 0: return (r.Bottom + h / 2) / h;
    case 2: return (r.Right + w / 2) / w;
    // On the right and at the bottom the distance grows away from the body, so the count is turned
    // round. With a bottom strip starting at 60 and two rows of 18, bottoms of 80 and 98 give 2 -
    // 1 + 1 = 2 and 2 - 2 + 1 = 1.
    case 3: return rows - (r.Right + w / 2 - s.Left) / w + 1;
    default: return rows - (r.Bottom + h / 2 - s.Top) / h + 1;
    }
}

void TvxTabControlWnd::PaintTabControl(TMessage& m)
{
    // Refreshes the position and size used below, so that each paint follows the window's last
    // move or resize.
    ReadChildWindowBounds(Handle, this);
    // While painting is suspended nothing is drawn; SKC_PARENTUPDATED later clears the updating
    // state and invalidates the window.
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (SkinData->UpdatingNow)
        return;
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (!manager || Width <= 0 || Height <= 0)
        return;
    // A print or a caller's DC is painted as given; otherwise the window's.
    const bool given = m.LParam == 1 || m.Msg == WM_PRINT || FormAnimationRunning ||
                       (SkinData->PaintState & psPrinting);
    // An ordinary erase, with LParam not 1, does not use the DC it carries but one from GetDC.
    // When printing without a DC, the print target stands in.
    HDC dc = given ? reinterpret_cast<HDC>(m.WParam) : nullptr;
    if (given && !dc && (SkinData->PaintState & psPrinting))
        dc = SkinData->PrintTarget;
    // Also true when a caller's DC was expected but is null. Only a DC fetched here is released at
    // the end.
    const bool own = !dc;
    if (own)
        dc = GetDC(Handle);
    if (!dc)
        return;
    const int saved = SaveDC(dc);
    {
        TScopeExit cleanUp([&] {
            RestoreDC(dc, saved);
            if (own)
                ReleaseDC(Handle, dc);
        });
        SkinData->BackgroundChanged = true;
        const int count = TabCount();
        // Without tabs the whole window is a "CHECKBOX" body; a section other than the default is
        // used as given; the default is replaced by the variant for the tab side.
        String body;
        if (count <= 0)
            body = "CHECKBOX";
        else if (SkinData->SkinSection() != "PAGECONTROL")
            body = SkinData->SkinSection();
        else {
            static const char* const names[] = {"PAGECONTROL", "PAGECONTROLBOTTOM", "PAGECONTROLLEFT",
                                                "PAGECONTROLRIGHT"};
            body = names[TabPosition()];
        }
        // Only the index changes, not the section's name. The name still reads "PAGECONTROL" at
        // the next paint, so a changed tab side is picked up then.
        SkinData->SectionIndex = manager->GetSkinIndex(body);
        TsBackdrop backdrop;
        GetWindowParentBackdrop(Handle, backdrop);
        SkinData->PrepareCache();
        TBitmap* cache = SkinData->CacheBitmap;
        if (cache->Width() != Width || cache->Height() != Height)
            cache->SetSize(Width, Height);
        // The strip comes before the body because inactive tabs can reach a few pixels into it,
        // and the body painted afterwards covers them there.
        if (count > 0)
            PaintTabStrip(backdrop);
        const TRect page = PageRect();
        // The point is the body's place in the parent, so that see-through parts of the section
        // continue the parent's picture: a control at (10, 10) with its body at 22 starts reading
        // at (10, 32).
        PaintSectionState(SkinData->SectionIndex, body, backdrop, false, 0, page,
                          TPoint(PosInParent.X + page.Left, PosInParent.Y + page.Top), cache, manager, -1, -1);
        SkinData->BackgroundChanged = false;
        const int selected = count > 0 ? SelectedTab() : -1;
        if (selected >= 0) {
            // The selected tab's area is left out of the copy, since PaintTabToDC fills it right
            // after and writing it twice would flicker. The true here and the mode 2 below have to
            // agree, or the two rectangles would differ.
            const TRect t = TabRect(selected, true);
            ExcludeClipRect(dc, t.Left, t.Top, t.Right, t.Bottom);
            BitBlt(dc, 0, 0, Width, Height, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
            // Lifts the exclusion again. RestoreDC uses up the saved state, so SaveDC puts a new
            // one at the same level for the clean-up to restore.
            RestoreDC(dc, saved);
            SaveDC(dc);
            PaintTabToDC(selected, 2, dc);
        } else {
            BitBlt(dc, 0, 0, Width, Height, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
        // Graphic controls have no window to paint them, so they are drawn here, over the finished
        // picture.
        if (auto* owner = dynamic_cast<TWinControl*>(OwnerControl()))
            PaintGraphicChildren(dc, owner, TPoint(0, 0), true);
    }
}

// Fills the strip in the cache with the parent's background and the inactive tabs. The selected
// tab is left out because PaintTabControl draws it to the DC itself.
void TvxTabControlWnd::PaintTabStrip(const TsBackdrop& backdrop)
{
    TBitmap* cache = SkinData->CacheBitmap;
    const TRect r = TabStripRect();
    if (backdrop.Bmp) {
        const int sx = backdrop.X + PosInParent.X + r.Left, sy = backdrop.Y + PosInParent.Y + r.Top;
        // Limited to what the parent's bitmap holds: starting at 150 in a bitmap 200 wide, at most
        // 50 pixels are copied.
        const int w = std::min(r.Width(), backdrop.Bmp->Width() - sx), h = std::min(r.Height(), backdrop.Bmp->Height() - sy);
        if (w > 0 && h > 0)
            BitBlt(cache->Canvas()->Handle(), r.Left, r.Top, w, h, backdrop.Bmp->Canvas()->Handle(), sx, sy, SRCCOPY);
    } else {
        FillRect32(cache, r, ColorToRGB(backdrop.FillColor), 0xFF);
    }
    const int rows = std::max(1, static_cast<int>(SendMessageA(Handle, TCM_GETROWCOUNT, 0, 0)));
    const int count = TabCount(), selected = SelectedTab();
    for (int row = 1; row <= rows; ++row)
        for (int i = 0; i < count; ++i)
            if (i != selected && TabRow(i) == row)
                PaintTab(i, 0, TPoint(0, 0), cache);
}

// Puts one tab together in a bitmap of its own and copies it in one go. The cache must already
// hold strip and body, as it supplies the ground.
void TvxTabControlWnd::PaintTabToDC(int index, int mode, HDC dc)
{
    if (index < 0)
        return;
    const TRect r = TabRect(index, mode == 2);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(r.Width(), r.Height()));
    // What lies under the tab first: a tab without a skinned background
    // still shows the body there, never an empty bitmap.
    BitBlt(bmp->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), SkinData->CacheBitmap->Canvas()->Handle(), r.Left,
           r.Top, SRCCOPY);
    // The negative offset moves control coordinates into the small bitmap: a tab at (50, 2) lands
    // at (0, 0).
    PaintTab(index, mode, TPoint(-r.Left, -r.Top), bmp.get());
    BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

namespace {
// The owner control's Images list, when it publishes one.
HIMAGELIST OwnersImages(TControl* owner)
{
    // Looked up by property name because the owner can be any class of control; an unset property
    // or another kind of object gives null.
    if (!owner || !HasPublishedProperty(owner, "Images"))
        return nullptr;
    auto* list = dynamic_cast<TCustomImageList*>(GetObjectPropertyByName(owner, "Images"));
    return list ? list->Handle() : nullptr;
}
} // namespace

// Draws background, image and caption of one tab. The offset is added to control coordinates to
// get those of the target. Mode 2 makes the selected tab active, and any mode but 0 takes the hot
// text colour.
void TvxTabControlWnd::PaintTab(int index, int mode, const TPoint& offset, TBitmap* target)
{
    if (index < 0)
        return;
    TsSkinManager* m = SkinData->GetSkinManager();
    TBitmap* cache = SkinData->CacheBitmap;
    TCanvas* canvas = target->Canvas();
    // The window's font is the owner control's Font: the class library
    // hands it to its window.
    vxpaint::TWindowFontOn font(canvas, Handle);
    const int selected = SelectedTab();
    const bool active = mode == 2 && index == selected;
    const TRect r = TabRect(index, active);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;

    // The control is told of one byte less than the zeroed buffer has, so a caption cut at the
    // limit still ends in a zero.
    char text[4097] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
    item.pszText = text;
    item.cchTextMax = sizeof text - 1;
    // Set beforehand so that a control which does not fill the field counts as having no image.
    item.iImage = -1;
    SendMessageA(Handle, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    const String caption(text);

    const int position = TabPosition(), style = TabStyle();
    const TsWellKnownIndexes& k = m->WellKnownIndexes;
    Integer section = -1;
    String sectionName;
    // Tab backgrounds only when "TABTOP" stands after the first section: a
    // skin that starts with it (or lacks it) keeps plain tabs.
    if (k.SecTabTop > 0) {
        Integer mask = -1;
        if (style == 1 || style == 2) {
            sectionName = style == 1 ? "BUTTON" : "TOOLBUTTON";
            section = m->GetSkinIndex(sectionName);
            mask = m->FindMask(sectionName, "BORDERSMASK");
        } else {
            static const char* const names[] = {"TABTOP", "TABBOTTOM", "TABLEFT", "TABRIGHT"};
            // These tables run in the order of TabPosition: top, bottom, left, right.
            const Integer sections[] = {k.SecTabTop, k.SecTabBottom, k.SecTabLeft, k.SecTabRight};
            const Integer masks[] = {k.MskTabTopBordersMask, k.MskTabBottomBordersMask, k.MskTabLeftBordersMask,
                                     k.MskTabRightBordersMask};
            sectionName = names[position];
            section = sections[position];
            mask = masks[position];
        }
        // Without a border mask the tab gets no background, and image and caption go over what the
        // target already holds.
        if (m->IsValidImgIndex(mask)) {
            std::unique_ptr<TBitmap> t(CreateBitmap32(r.Width(), r.Height()));
            if (active) {
                // What the cache shows under the tab serves twice: as ground in the target and,
                // through the copy, as backdrop for the section's see-through parts.
                BitBlt(t->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), cache->Canvas()->Handle(), r.Left, r.Top,
                       SRCCOPY);
                BitBlt(canvas->Handle(), r.Left + offset.X, r.Top + offset.Y, r.Width(), r.Height(),
                       t->Canvas()->Handle(), 0, 0, SRCCOPY);
                const TRect into(r.Left + offset.X, r.Top + offset.Y, r.Right + offset.X, r.Bottom + offset.Y);
                PaintSectionState(section, sectionName, MakeBackdrop(t.get(), 0, 0), false, 2, into,
                                  TPoint(0, 0), target, m, -1, -1);
            } else {
                // Composed apart because the cache is the backdrop here and, when PaintTabStrip
                // calls, the target as well.
                PaintSectionState(section, sectionName, MakeBackdrop(cache, 0, 0), false, mode, TRect(0, 0, r.Width(), r.Height()),
                                  TPoint(r.Left, r.Top), t.get(), m, -1, -1);
                HDC dc = canvas->Handle();
                const int saved = SaveDC(dc);
                // Keeps the tab off the body, whose rectangle is shifted by the offset since
                // clipping works in the target's coordinates. A top tab ending at 24 over a body
                // starting at 22 loses its last two rows.
                if (position == 0 || position == 2) {
                    const TRect body = PageRect();
                    ExcludeClipRect(dc, body.Left + offset.X, body.Top + offset.Y, body.Right + offset.X,
                                    body.Bottom + offset.Y);
                }
                BitBlt(dc, r.Left + offset.X, r.Top + offset.Y, r.Width(), r.Height(), t->Canvas()->Handle(), 0, 0,
                       SRCCOPY);
                RestoreDC(dc, saved);
            }
        }
    }
    // With no section chosen above, the one for the tab side is looked up by name; from here on it
    // only decides the caption's look.
    if (section < 0)
        section = m->GetSkinIndex(position == 0 ? "TABTOP" : position == 1 ? "TABBOTTOM" : position == 2 ? "TABLEFT" : "TABRIGHT");

    TRect t(r.Left + offset.X, r.Top + offset.Y, r.Right + offset.X, r.Bottom + offset.Y);
    // The owner's list comes before the one set in the window, which is asked only when the owner
    // has none.
    HIMAGELIST images = OwnersImages(OwnerControl());
    if (!images)
        images = reinterpret_cast<HIMAGELIST>(SendMessageA(Handle, TCM_GETIMAGELIST, 0, 0));
    int cx = 0, cy = 0;
    const bool image = images && item.iImage >= 0 && ImageList_GetIconSize(images, &cx, &cy);
    if (position <= 1) {
        if (image) {
            // Image, gap and caption are centred as a group. In a tab 100 wide with an image of 16
            // and text of 40, the image starts at (100 - 64) / 2 = 18 and ends at 34; the text,
            // centred in the remaining 16 to 100, starts at 38.
            const int tw = TextWidthOn(canvas, caption);
            ImageList_Draw(images, item.iImage, canvas->Handle(), t.Left + (t.Width() - (tw + cx + 8)) / 2,
                           t.Top + (t.Height() - cy) / 2, ILD_NORMAL);
            t.Left += cx;
        }
        canvas->Brush()->SetStyle(bsClear);
        WriteSectionText(canvas, caption, true, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, section, mode != 0 ? 1 : 0,
                         m);
        return;
    }
    TColor color = clBtnText;
    if (m->IsValidSkinIndex(section)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(section)];
        // The hot colour counts only when the section has more than one state. Without a valid
        // section the system's button text colour stays.
        color = mode != 0 && s.States > 1 ? s.HotFontColor : s.FontColor;
    }
    TSize size;
    TextSizeOn(canvas, caption, size);
    const int tw = size.cx, th = size.cy;
    if (position == 2) {
        if (image) {
            if (active)
                t = TRect(t.Left + 2, t.Top, t.Right + 2, t.Bottom);
            // The text reads upwards, so the image goes below it. In a tab 100 high with an image
            // of 16 and text of 40, the group takes 60: the image starts at 100 - 20 - 16 = 64 and
            // the text runs from 60 up to 20.
            const int y = t.Bottom - (t.Height() - (cy + tw + 4)) / 2 - cy;
            ImageList_Draw(images, item.iImage, canvas->Handle(), t.Left + (t.Width() - cx) / 2, y, ILD_TRANSPARENT);
            WriteRotated(canvas, caption, -2700, color, t, t.Left + (t.Width() - th) / 2, y - 4);
        } else {
            WriteRotated(canvas, caption, -2700, color, t, t.Left + (t.Width() - th) / 2,
                         t.Bottom - (t.Height() - tw) / 2);
        }
        return;
    }
    // Right-hand contents sit 2 pixels further left and 1 higher; for an active tab with an image
    // the step to the right below cancels the 2.
    t = TRect(t.Left - 2, t.Top - 1, t.Right - 2, t.Bottom - 1);
    if (image) {
        if (active)
            t = TRect(t.Left + 2, t.Top, t.Right + 2, t.Bottom);
        const int y = t.Top + (t.Height() - (cy + tw + 4)) / 2;
        ImageList_Draw(images, item.iImage, canvas->Handle(), t.Left + (t.Width() - cx) / 2, y, ILD_TRANSPARENT);
        // Text read downwards has its top on the right, so x is the right edge of the line, hence
        // the added th. The text's width is measured along the tab's height.
        WriteRotated(canvas, caption, -900, color, t, t.Left + (t.Width() - th) / 2 + th, y + cy + 4);
    } else {
        WriteRotated(canvas, caption, -900, color, t, t.Left + (t.Width() - th) / 2 + th, t.Top + (t.Height() - tw) / 2);
    }
}

// The control makes and drops its arrows as the tabs fit or not. The wrapper is therefore made
// anew at each call, as a kept one could stand for a window already gone.
void TvxTabControlWnd::UpdateArrowsWrapper()
{
    FreeArrowsWrapper();
    if (!SkinData || !SkinData->IsSkinned(true))
        return; // unskinned: the arrows paint as the control's own again
    if (HWND arrows = FindWindowExA(Handle, nullptr, "msctls_updown32", nullptr))
        ArrowsWrapper = New<TvxSpinWnd>(arrows, nullptr, SkinData->GetSkinManager(), "UPDOWNBTN", true);
}

// True means the message is answered and goes no further; false passes it to the base class.
// SkinData must not be null, which HandleMessage checks first.
bool TvxTabControlWnd::HandleTabMessage(TMessage& m)
{
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (m.Msg == SkinCommandMessage) {
        // A skin command carries its manager in LParam. One from another manager leaves this
        // control as it is but is still passed on to the children.
        const bool own = manager && m.LParam == reinterpret_cast<NativeInt>(manager);
        switch (SkinSubCommand(m.WParam)) {
        case SKC_APPLYSKIN:
            if (own)
                CommonSkinWndProc(m, SkinData);
            BroadcastSkinCommand(OwnerControl(), Handle, m);
            return true;
        case SKC_REMOVESKIN:
            if (own) {
                // The skin data goes first, so that UpdateArrowsWrapper finds the control
                // unskinned and only frees its wrapper. The redraw waits until the children have
                // had the command too.
                CommonSkinWndProc(m, SkinData);
                UpdateArrowsWrapper();
                BroadcastSkinCommand(OwnerControl(), Handle, m);
                InvalidateRect(Handle, nullptr, TRUE);
                RedrawWindow(Handle, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW |
                                 RDW_ERASENOW | RDW_FRAME);
            } else {
                BroadcastSkinCommand(OwnerControl(), Handle, m);
            }
            return true;
        case SKC_REFRESH:
            if (own) {
                CommonSkinWndProc(m, SkinData);
                InvalidateRect(Handle, nullptr, TRUE);
                UpdateArrowsWrapper();
            }
            BroadcastSkinCommand(OwnerControl(), Handle, m);
            return true;
        case SKC_PARENTUPDATED:
            if (!SkinData->IsSkinned(false))
                return false;
            SkinData->SetUpdating(false);
            InvalidateRect(Handle, nullptr, TRUE);
            return true;
        case SKC_ISHANDLED:
            m.Result = 1;
            return true;
        case SKC_ISUPDATING:
            if (!SkinData->IsSkinned(false))
                return false;
            m.Result = SkinData->UpdatingNow ? 1 : 0;
            return true;
        case SKC_GETCAPTIONHEIGHT:
            m.Result = reinterpret_cast<NativeInt>(manager);
            return true;
        case SKC_GETBG:
            if (!SkinData->IsSkinned(false))
                return false;
            CommonSkinWndProc(m, SkinData);
            return true;
        default:
            return false;
        }
    }
    if (!SkinData->IsSkinned(true))
        return false;
    switch (m.Msg) {
    case WM_PAINT: {
        vxpaint::PaintThroughErase(Handle);
        return true;
    }
    case WM_ERASEBKGND:
        if (!IsWindowVisible(Handle))
            return false;
        if (!FormAnimationRunning)
            PaintTabControl(m);
        UpdateArrowsWrapper();
        m.Result = 0;
        return true;
    case WM_NCPAINT:
        return true;
    case WM_PRINT:
        UpdateArrowsWrapper();
        PaintTabControl(m);
        return true;
    case TCM_SETCURSEL:
        // Redraw is off so that the control does not draw its own tabs while the selection
        // changes. The message goes straight to the base class, since sending it again would end
        // up here.
        SendMessageA(Handle, WM_SETREDRAW, FALSE, 0);
        TvxMainWnd::HandleMessage(m);
        SendMessageA(Handle, WM_SETREDRAW, TRUE, 0);
        // With redraw off the control invalidated nothing: the new
        // selection is shown here.
        InvalidateRect(Handle, nullptr, TRUE);
        return true;
    default:
        return false;
    }
}

void TvxTabControlWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    if (HandleTabMessage(m))
        return;
    TvxMainWnd::HandleMessage(m);
    // Asked again because the base class may have handled the end of the window in the meantime.
    if (Destroyed || !SkinData->IsSkinned(true))
        return;
    if (m.Msg == WM_SIZE) {
        UpdateArrowsWrapper();
        // Width and Height still hold the size last read, so a window painted at 300 and now 280
        // wide counts as shrunk. Shrinking uncovers nothing that Windows would repaint by itself,
        // so the new edge is asked for here.
        const TRect now = WindowSize(Handle);
        if (now.Right < Width || now.Bottom < Height)
            RedrawWindow(Handle, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
    } else if (m.Msg == CM_CONTROLLISTCHANGE) {
        UpdateArrowsWrapper();
    }
}

// --- Page controls ------------------------------------------------------------------------

void TvxPageControlWnd::AfterConstruction()
{
    TvxTabControlWnd::AfterConstruction();
    // Comes after the base class's part because wrapping a page sends the tab a command that this
    // wrapper has to answer.
    WrapPages();
}

void TvxPageControlWnd::BeforeDestruction()
{
    // The page wrappers go first, while the tab they refer to still has its own wrapper.
    FreePageWrappers(Handle);
    TvxTabControlWnd::BeforeDestruction();
}

void TvxPageControlWnd::WrapPages()
{
    // Pages already gone let go of their windows: their wrappers go now.
    const HWND tab = Handle;
    FreePagesWhere([tab](TvxPageWnd* page) { return page->TabHandle == tab && page->Destroyed; });
    EnumChildWindows(Handle, &WrapPageWindow, reinterpret_cast<LPARAM>(Handle));
}

void TvxPageControlWnd::HandleMessage(TMessage& m)
{
    if (!Destroyed && SkinData && SkinData->IsSkinned(true)) {
        switch (m.Msg) {
        case WM_ERASEBKGND:
            if (!IsWindowVisible(Handle))
                break;
            if (!FormAnimationRunning)
                PaintTabControl(m);
            // 1 tells Windows that the background is done, so a BeginPaint does not report it as
            // still to be erased.
            m.Result = 1;
            return;
        case WM_NCPAINT:
            WrapPages();
            return;
        case WM_PARENTNOTIFY:
            // The low word tells what happened to the child. A new page is wrapped at once; the
            // wrapper of a page still on its way out goes at a later call, once it is marked
            // Destroyed.
            if (LOWORD(m.WParam) == WM_CREATE || LOWORD(m.WParam) == WM_DESTROY)
                WrapPages();
            break;
        case WM_PRINT:
            UpdateArrowsWrapper();
            WrapPages();
            PaintTabControl(m);
            return;
        case TCM_SETCURSEL:
            // Pages are wrapped before the selection changes, so the one about to show already has
            // its wrapper. The break then lets the tab handler make the change.
            if (TControl* owner = OwnerControl()) {
                WrapPages();
                NotifyParentFormOfChange(owner);
            }
            break;
        default:
            break;
        }
    }
    TvxTabControlWnd::HandleMessage(m);
}

// --- Pages -----------------------------------------------------------------------------------

void TvxPageWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    ReadChildWindowBounds(Handle, this);
}

void TvxPageWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (m.Msg == SkinCommandMessage) {
        const bool own = manager && m.LParam == reinterpret_cast<NativeInt>(manager);
        switch (SkinSubCommand(m.WParam)) {
        case SKC_APPLYSKIN:
            BroadcastSkinCommand(nullptr, Handle, m);
            if (own)
                CommonSkinWndProc(m, SkinData);
            return;
        case SKC_REMOVESKIN:
        case SKC_REFRESH:
            if (own) {
                CommonSkinWndProc(m, SkinData);
                InvalidateRect(Handle, nullptr, TRUE);
            }
            BroadcastSkinCommand(nullptr, Handle, m);
            // A removal goes on to the base class, while a refresh ends here.
            if (SkinSubCommand(m.WParam) == SKC_REMOVESKIN)
                break;
            return;
        case SKC_PARENTUPDATED:
            if (!SkinData->PaintSuspended())
                break;
            SkinData->SetUpdating(false);
            InvalidateRect(Handle, nullptr, TRUE);
            return;
        case SKC_ISHANDLED:
            m.Result = 1;
            return;
        case SKC_ISUPDATING:
            m.Result = SkinData->UpdatingNow ? 1 : 0;
            return;
        case SKC_GETBG:
            // The question goes on to the tab, and the page's own place is added to the answer:
            // with X = 10 from the tab and the page at 4, a child reads from 14. A null LParam has
            // no record to fill.
            if (m.LParam) {
                ReadChildWindowBounds(Handle, this);
                auto& query = *reinterpret_cast<TsBackdropQuery*>(m.LParam);
                QueryWindowBackdrop(query, GetParent(Handle), query.DrawRequested);
                query.X += PosInParent.X;
                query.Y += PosInParent.Y;
            }
            return;
        default:
            break;
        }
    } else if (SkinData->IsSkinned(true)) {
        switch (m.Msg) {
        case WM_PAINT:
            if (!IsWindowVisible(Handle))
                break;
            {
                // Windows puts no DC into this message's WParam, so PaintPage then draws nothing;
                // the picture comes with the WM_ERASEBKGND that BeginPaint sends while an erase is
                // pending. Without the BeginPaint and EndPaint pair the update region would stay
                // and the message would keep coming.
                PAINTSTRUCT ps{};
                BeginPaint(Handle, &ps);
                PaintPage(m);
                EndPaint(Handle, &ps);
            }
            return;
        case WM_ERASEBKGND:
            if (!IsWindowVisible(Handle))
                break;
            PaintPage(m);
            return;
        case WM_NCPAINT:
            return;
        case WM_PRINT:
            PaintPage(m);
            SendMessageA(Handle, WM_PAINT, m.WParam, m.LParam);
            return;
        default:
            break;
        }
    }
    TvxMainWnd::HandleMessage(m);
    if (!Destroyed && m.Msg == WM_PARENTNOTIFY && LOWORD(m.WParam) == WM_CREATE)
        NotifyTopLevelChanged(Handle);
}

// Fills the page with the part of the tab's background that lies under it, not with a section of
// its own. WParam is the DC; when it is null, only the result is set.
void TvxPageWnd::PaintPage(TMessage& m)
{
    const auto dc = reinterpret_cast<HDC>(m.WParam);
    ReadChildWindowBounds(Handle, this);
    TsBackdropQuery query;
    QueryWindowBackdrop(query, ParentHandle, false);
    if (dc && query.Kind == 1) {
        // A plain body answers with its colour.
        const RECT r{0, 0, Width, Height};
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(query.Color)));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    } else if (dc && query.Kind == 2 && query.Bmp) {
        // An empty bitmap has nothing to copy, so the tab is asked to paint into it first. The
        // size is then read again, as it may still be empty.
        if (query.Bmp->Width() == 0 || query.Bmp->Height() == 0)
            SendMessageA(ParentHandle, WM_PAINT, reinterpret_cast<WPARAM>(query.Bmp->Canvas()->Handle()), 0);
        // The page's place in the tab is the place in the bitmap: a page at (4, 26) with a query
        // offset of (0, 0) starts reading at (4, 26).
        if (query.Bmp->Width() > 0 && query.Bmp->Height() > 0)
            BitBlt(dc, 0, 0, Width, Height, query.Bmp->Canvas()->Handle(), PosInParent.X + query.X,
                   PosInParent.Y + query.Y, SRCCOPY);
    }
    m.Result = 1;
}

namespace {

// The list holds plain pointers, so deleting it would not free the wrappers; they have to go
// first. The null afterwards lets a later call find no list.
void FreeAllPageWrappers()
{
    FreePageWrappers(nullptr);
    delete PageWrappers;
    PageWrappers = nullptr;
}

const TUnitRegistration registration("vxTabWnd", urSkin, nullptr, &FreeAllPageWrappers, {"vxSBUtils"});

} // namespace
