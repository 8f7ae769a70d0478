// The system's tool bars and status bars painted from the skin.
#include "vxBarWnd.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sButtonGlyphs.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "vxPaintUtils.h"

#include <commctrl.h>

namespace {

// Breaks a caption at spaces. Runs of spaces, and spaces at either end, give no empty words, so "
// New  mail " yields two words. PaintButton relies on that count when it decides whether a caption
// takes two lines.
std::vector<String> SplitWords(const String& text)
{
    std::vector<String> words;
    String word;
    for (const char ch : text) {
        if (ch == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Joins the words of the half-open range from..to with single spaces; an empty range gives an
// empty string. The caller must keep to within the size of the vector, since the indexes are not
// checked here.
String JoinWords(const std::vector<String>& words, std::size_t from, std::size_t to)
{
    String out;
    for (std::size_t i = from; i < to; ++i)
        out += (out.empty() ? "" : " ") + words[i];
    return out;
}

} // namespace

// Returns the caption the bar holds for a command, or an empty string when the button has none or
// the bar reports failure with a negative answer.
String ToolButtonText(HWND toolBar, int command)
{
    // Asked for its length first: a caption longer than any fixed buffer
    // is read whole, never written past its end.
    const LRESULT length = SendMessageA(toolBar, TB_GETBUTTONTEXTA, static_cast<WPARAM>(command), 0);
    if (length <= 0)
        return String();
    // The length does not count the terminating null, which the second request writes too, hence
    // the extra character.
    String text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got =
        SendMessageA(toolBar, TB_GETBUTTONTEXTA, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(text.data()));
    // Cuts the terminator off again. An answer longer than the length asked for first means the
    // caption changed between the two requests; it is dropped rather than trusted.
    text.resize(got > 0 && got <= length ? static_cast<std::size_t>(got) : 0);
    return text;
}

// --- System tool bars ----------------------------------------------------------------------

int TvxToolBarWnd::ButtonCount() const { return static_cast<int>(SendMessageA(Handle, TB_BUTTONCOUNT, 0, 0)); }

// The bar answers in client coordinates. If it does not fill the rectangle, the zeros set here
// remain, and PaintButton skips a button with no width or height.
TRect TvxToolBarWnd::ItemRect(int index) const
{
    RECT r{};
    SendMessageA(Handle, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

// Takes over painting only while the window lives and its section is skinned; otherwise everything
// goes to the base wrapper. Cases that return have replaced the system's handling, while those
// that break still reach the base call at the end.
void TvxToolBarWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData || !SkinData->IsSkinned(true)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        // Marked before the message is passed on, so that any painting it sets off already
        // rebuilds the cache. The edges lie outside the client area, which is why they are asked
        // for separately afterwards.
        SkinData->BackgroundChanged = true;
        TvxMainWnd::HandleMessage(m);
        SendMessageA(Handle, WM_NCPAINT, 0, 0);
        return;
    case WM_PAINT:
        if (!IsWindowVisible(Handle))
            break;
        PaintToolBar(m);
        return;
    case WM_ERASEBKGND:
        // Reports the background as erased without drawing: PaintToDC covers the client area in
        // one copy, and erasing first would only flicker.
        m.Result = 1;
        return;
    case WM_NCPAINT:
        PaintBorder();
        return;
    case WM_PRINT:
        PaintToDC(m);
        return;
    default:
        // While painting was suspended, paint requests were answered without drawing anything.
        // Once the parent is ready the suspension is lifted first and then the window, its frame
        // and its children are redrawn at once; in the other order the redraw would be swallowed
        // again.
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_PARENTUPDATED &&
            SkinData->PaintSuspended()) {
            SkinData->SetUpdating(false);
            RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
            return;
        }
        break;
    }
    TvxMainWnd::HandleMessage(m);
}

// Brings the cached picture of the whole window, edges included, up to date. The bounds are read
// first because the test below compares the cache with the current Width and Height. When the
// cache is still good, ClientArea and BorderSize keep their values from the last rebuild.
void TvxToolBarWnd::PrepareCache()
{
    ReadChildWindowBounds(Handle, this);
    if (!SkinData->BackgroundChanged && SkinData->CacheBitmap && SkinData->CacheBitmap->Width() == Width &&
        SkinData->CacheBitmap->Height() == Height)
        return;
    // The rebuild may have been caused by a changed size alone, with the flag still clear, so it
    // is set here for the calls below and cleared once they are done.
    SkinData->BackgroundChanged = true;
    RECT client{};
    GetClientRect(Handle, &client);
    ClientArea = TRect(client.left, client.top, client.right, client.bottom);
    RebuildWrapperCache(SkinData, Handle, false);
    RestoreWrapperCorners(SkinData, 0, this);
    // Half of what the window is taller than its client area: a window 30 high with a client area
    // of 26 gives 2. The same value serves as the horizontal offset between client and window
    // coordinates.
    BorderSize = (Height - ClientArea.Height()) / 2;
    SkinData->BackgroundChanged = false;
}

// Answers WM_PAINT. BeginPaint and EndPaint run even when nothing is drawn, because they validate
// the update region; without them the system would keep sending WM_PAINT for as long as the parent
// is updating.
void TvxToolBarWnd::PaintToolBar(TMessage& m)
{
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    SkinData->SetUpdating(SkinCommandSaysYes(GetParent(Handle), SKC_ISUPDATING) || SkinData->PaintSuspended());
    if (!SkinData->UpdatingNow) {
        // PaintToDC takes its target from WParam, so a copy of the message carries the paint DC to
        // it and the caller's message stays as it came.
        TMessage paint = m;
        paint.WParam = reinterpret_cast<NativeUInt>(ps.hdc);
        PaintToDC(paint);
    }
    EndPaint(Handle, &ps);
}

// Composes background and buttons in a bitmap of the window's size, then copies only the client
// part. The target may come in WParam, from WM_PAINT or WM_PRINT; without one a client DC is taken
// and released here.
void TvxToolBarWnd::PaintToDC(TMessage& m)
{
    PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    if (!cache || cache->Width() <= 0 || cache->Height() <= 0)
        return;
    std::unique_ptr<TBitmap> b(CreateBitmap32(cache->Width(), cache->Height()));
    PaintButtons(b.get());
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetDC(Handle);
    // The bitmap is in window coordinates and the target in client coordinates, so the source
    // starts past the edges. With a cache of 200 by 30 and a BorderSize of 2, the 196 by 26 pixels
    // from (2, 2) go to (0, 0).
    BitBlt(dc, 0, 0, cache->Width() - 2 * BorderSize, cache->Height() - 2 * BorderSize, b->Canvas()->Handle(),
           BorderSize, BorderSize, SRCCOPY);
    if (!m.WParam)
        ReleaseDC(Handle, dc);
}

// Paints the sunken edge from the cache, and does nothing for a bar without that style. Nothing is
// drawn while the bar or its parent is updating; the later redraw includes the frame.
void TvxToolBarWnd::PaintBorder()
{
    if (!(GetWindowLongA(Handle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    SkinData->SetUpdating(SkinCommandSaysYes(GetParent(Handle), SKC_ISUPDATING) || SkinData->PaintSuspended());
    if (SkinData->UpdatingNow)
        return;
    PrepareCache();
    RECT client{};
    GetClientRect(Handle, &client);
    HDC dc = GetWindowDC(Handle);
    // The strips are half the difference between window and client width: 200 against 196 gives
    // strips of 2. A window DC is needed, as a client DC cannot reach the edges.
    CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0,
                    (Width - (client.right - client.left)) / 2);
    ReleaseDC(Handle, dc);
}

// Lays the background down first and then each button over it. The item rectangles are moved by
// BorderSize because the bitmap, like the cache, starts at the window's corner and not at the
// client area's.
void TvxToolBarWnd::PaintButtons(TBitmap* bmp)
{
    TBitmap* cache = SkinData->CacheBitmap;
    BitBlt(bmp->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    const int count = ButtonCount();
    for (int i = 0; i < count; ++i) {
        TRect r = ItemRect(i);
        r = TRect(r.Left + BorderSize, r.Top + BorderSize, r.Right + BorderSize, r.Bottom + BorderSize);
        PaintButton(i, r, bmp->Canvas()->Handle());
    }
}

// Draws one button into a bitmap of its own, starting from the background behind it, and copies
// the finished picture to dc. The rectangle must be in window coordinates, since it is also used
// to read the cache.
void TvxToolBarWnd::PaintButton(int index, const TRect& r, HDC dc)
{
    TBBUTTON button{};
    if (!SendMessageA(Handle, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
        return;
    TsSkinManager* m = DefaultManager ? DefaultManager : SkinData->GetSkinManager();
    if (!m || r.Width() <= 0 || r.Height() <= 0)
        return;
    TBitmap* cache = SkinData->CacheBitmap;
    std::unique_ptr<TBitmap> t(CreateBitmap32(r.Width(), r.Height()));
    HDC tdc = t->Canvas()->Handle();
    if (button.fsStyle & TBSTYLE_SEP) {
        const Integer divider = m->GetSkinIndex("DIVIDER");
        if (!m->IsValidImgIndex(m->GetMaskIndex(divider, "DIVIDER", "BORDERSMASK")))
            return; // without the divider's mask separators are not drawn
        BitBlt(tdc, 0, 0, r.Width(), r.Height(), cache->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
        // A strip 4 pixels wide about the middle, 2 pixels short of the top and bottom. In a
        // separator 8 wide it runs from 3 to 7.
        const TRect d(t->Width() / 2 - 1, 2, t->Width() / 2 + 3, t->Height() - 2);
        PaintSectionState(divider, "DIVIDER", MakeBackdrop(cache, 0, 0), false, 0, d,
                          TPoint(r.Left + d.Left, r.Top + d.Top), t.get(), m, -1, -1);
        BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), tdc, 0, 0, SRCCOPY);
        return;
    }
    const Integer section = m->GetSkinIndex("TOOLBUTTON");
    // The state is 0 for normal, 1 for hot and 2 for down; p moves the image and caption of a down
    // button by one pixel. Disabled is tested first, so a disabled button that is also checked is
    // drawn in state 0.
    int state = 0, p = 0;
    if (!(button.fsState & TBSTATE_ENABLED)) {
        state = 0;
    } else if (button.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) {
        // A checked button shows down as the standard bar shows it.
        state = 2;
        p = 1;
    } else {
        // r is in the window's coordinates, its edges included.
        state = vxpaint::CursorInside(TRect(r.Left + BoundsRect.Left, r.Top + BoundsRect.Top, r.Right + BoundsRect.Left,
                                            r.Bottom + BoundsRect.Top))
                    ? 1
                    : 0;
    }
    BitBlt(tdc, 0, 0, r.Width(), r.Height(), cache->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
    PaintSectionState(section, "TOOLBUTTON", MakeBackdrop(cache, 0, 0), false, state,
                      TRect(0, 0, r.Width(), r.Height()), TPoint(r.Left, r.Top), t.get(), m, -1, -1);

    auto* images = reinterpret_cast<HIMAGELIST>(SendMessageA(Handle, TB_GETIMAGELIST, 0, 0));
    int cx = 0, cy = 0;
    if (images && button.iBitmap >= 0 && ImageList_GetIconSize(images, &cx, &cy)) {
        ImageList_SetBkColor(images, CLR_NONE);
        const int y = p + 4;
        // Centres the image across the button: 24 wide with an image of 16 gives 4, or 5 when the
        // button is down.
        int x = p + (r.Width() - cx) / 2;
        const Integer arrow = m->GetMaskIndex(m->GetSkinIndex("SCROLLBTNBOTTOM"), "SCROLLBTNBOTTOM", "GLYPHMASK");
        int w = 0, h = 0;
        // A button that drops down as a whole shows an arrow near its right edge, and the image is
        // centred anew together with the arrow's width. With a button 40 wide, an image of 16 and
        // an arrow of 8, the image starts at 8 instead of 12.
        if ((button.fsStyle & BTNS_WHOLEDROPDOWN) && vxpaint::MaskFrame(m, arrow, w, h)) {
            DrawMaskGlyph(t.get(), TPoint(t->Width() + p - w - 2, p + (t->Height() - h) / 2), state,
                          MakeBackdrop(t.get(), 0, 0), m->Masks[static_cast<std::size_t>(arrow)], 1);
            x = p + (r.Width() - (cx + w)) / 2;
        }
        ImageList_Draw(images, static_cast<int>(button.iBitmap), tdc, x, y, ILD_NORMAL);
    } else {
        // The caption's rectangle below takes a height other than zero to mean that an image was
        // drawn, so the sizes are cleared when none was.
        cx = cy = 0;
    }

    const String caption = ToolButtonText(Handle, button.idCommand);
    if (!caption.empty()) {
        TCanvas* canvas = t->Canvas();
        vxpaint::TWindowFontOn font(canvas, Handle);
        TEXTMETRICA metrics{};
        GetTextMetricsA(canvas->Handle(), &metrics);
        // Leaves 2 pixels at the sides, and below the image if there is one. Under an image 16
        // high the caption starts at 20, or at 21 when the button is down.
        TRect tr(p + 2, p + 2 + (cy != 0 ? cy + 2 : 0), r.Width() + p - 2, p + r.Height() - 2);
        Integer colours = section;
        // Only in the normal state may the bar's own section supply the text colours, and only if
        // it is valid and gives its own font. Hot and down buttons keep the colours of the tool
        // button section.
        if (state == 0) {
            const Integer own = SkinData->SectionIndex;
            if (m->IsValidSkinIndex(own) && m->Sections[static_cast<std::size_t>(own)].GiveOwnFont)
                colours = own;
        }
        canvas->Brush()->SetStyle(bsClear);
        const std::vector<String> words = SplitWords(caption);
        // Three words or more are set on two lines, the last two words on the second: "Send and
        // receive mail" becomes "Send and" above "receive mail". Shorter captions go into the
        // whole rectangle and wrap by themselves.
        if (words.size() >= 3) {
            TRect first(tr.Left, tr.Top, tr.Right, tr.Top + metrics.tmHeight);
            WriteSectionText(canvas, JoinWords(words, 0, words.size() - 2), true, first, DT_CENTER, colours,
                             state != 0 ? 1 : 0, m);
            TRect second(tr.Left, tr.Top + metrics.tmHeight, tr.Right, tr.Bottom);
            WriteSectionText(canvas, JoinWords(words, words.size() - 2, words.size()), true, second,
                             DT_END_ELLIPSIS, colours, state != 0 ? 1 : 0, m);
        } else {
            WriteSectionText(canvas, caption, true, tr, DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS,
                             colours, state != 0 ? 1 : 0, m);
        }
    }
    // Done after image and caption are drawn, so that the whole button fades towards the bar's
    // background together. The cache is read at r, the button's place in the window.
    if (!(button.fsState & TBSTATE_ENABLED))
        BlendBitmapRect(t.get(), 0, 0, cache, r, 0.4, 0xFF00FF);
    BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), tdc, 0, 0, SRCCOPY);
}

// --- Class-library tool bars ------------------------------------------------------------

TvxToolBarVCLWnd::TvxToolBarVCLWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                   bool repaint)
    : TvxMainWnd(wnd, skinData, manager, section, repaint)
{
}

// Finds the class-library bar behind the window and hooks its custom-draw events. If the owner is
// no TToolBar, ToolBar stays null and messages go straight to the base wrapper. The default
// section is set only when the caller named none.
void TvxToolBarVCLWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    ToolBar = dynamic_cast<TToolBar*>(OwnerControl());
    if (!ToolBar)
        return;
    if (section_.empty())
        SkinData->SetSkinSection("TOOLBAR");
    TakeCustomDraw();
}

// The events are bound to this object, so they have to be given back before it goes; otherwise the
// bar would call into a destroyed wrapper. Once the window has gone ToolBar is null and there is
// nothing left to give back.
void TvxToolBarVCLWnd::BeforeDestruction()
{
    GiveCustomDrawBack();
    TvxMainWnd::BeforeDestruction();
}

// Puts this wrapper's handlers on the bar and remembers the ones they replace. Saving our own
// handler as the bar's would be fatal: the unskinned branch calls the saved one, which would then
// call itself without end. The comparison also makes repeated calls harmless.
void TvxToolBarVCLWnd::TakeCustomDraw()
{
    if (!ToolBar)
        return;
    const TTBAdvancedCustomDrawEvent ours(this, &TvxToolBarVCLWnd::AdvancedCustomDraw);
    const TTBAdvancedCustomDrawBtnEvent oursButton(this, &TvxToolBarVCLWnd::AdvancedCustomDrawButton);
    // Taken again on every skin change: what the bar holds then is kept
    // unless it is ours already.
    if (ToolBar->OnAdvancedCustomDraw != ours) {
        OwnCustomDraw = ToolBar->OnAdvancedCustomDraw;
        ToolBar->OnAdvancedCustomDraw = ours;
    }
    if (ToolBar->OnAdvancedCustomDrawButton != oursButton) {
        OwnCustomDrawButton = ToolBar->OnAdvancedCustomDrawButton;
        ToolBar->OnAdvancedCustomDrawButton = oursButton;
    }
}

// Undoes TakeCustomDraw, each event on its own. The remembered handlers are cleared afterwards, so
// a second call finds nothing of ours on the bar and changes nothing.
void TvxToolBarVCLWnd::GiveCustomDrawBack()
{
    if (!ToolBar)
        return;
    // Only our own handlers are replaced: one set after ours stays.
    if (ToolBar->OnAdvancedCustomDraw == TTBAdvancedCustomDrawEvent(this, &TvxToolBarVCLWnd::AdvancedCustomDraw))
        ToolBar->OnAdvancedCustomDraw = OwnCustomDraw;
    if (ToolBar->OnAdvancedCustomDrawButton ==
        TTBAdvancedCustomDrawBtnEvent(this, &TvxToolBarVCLWnd::AdvancedCustomDrawButton))
        ToolBar->OnAdvancedCustomDrawButton = OwnCustomDrawButton;
    OwnCustomDraw = TTBAdvancedCustomDrawEvent();
    OwnCustomDrawButton = TTBAdvancedCustomDrawBtnEvent();
    HotIndex = -1;
}

// Asking for an active manager too changes nothing the bar shows: an
// inactive manager resolves no section, so the link is unskinned either way.
bool TvxToolBarVCLWnd::Skinned() const { return !Destroyed && SkinData && SkinData->IsSkinned(true); }

// Works in stages: letting go of the bar, skin commands, messages answered before the bar sees
// them, the bar's own handling, and finally what must follow it. WM_PAINT is normally left to the
// bar, which calls back into the two custom-draw handlers.
void TvxToolBarVCLWnd::HandleMessage(TMessage& m)
{
    if ((m.Msg == WM_DESTROY || m.Msg == WM_NCDESTROY) && ToolBar) {
        // The bar's window goes before the bar: its handlers are given back
        // while it lives, and the wrapper keeps no hold on it afterwards.
        if (!ToolBar->ComponentState().Contains(csDestroying))
            GiveCustomDrawBack();
        ToolBar = nullptr;
    }
    // Skin commands, the backdrop query among them, are answered while the
    // bar is held: this wrapper is made only for a class-library tool bar
    // (MakeControlWrapper), and the hold ends only as the bar's window goes,
    // when no child asks for a backdrop any more.
    if (m.Msg == SkinCommandMessage && ToolBar) {
        const Word command = SkinSubCommand(m.WParam);
        // Removing and refreshing concern this bar only when they come from its own manager.
        // Applying is not filtered, since taking the events twice does no harm.
        const bool ourManager = SkinData && reinterpret_cast<TsSkinManager*>(m.LParam) == SkinData->GetSkinManager();
        if (command == SKC_APPLYSKIN) {
            TakeCustomDraw();
        } else if (command == SKC_REMOVESKIN && ourManager) {
            GiveCustomDrawBack();
            DropDownButton = nullptr;
        } else if (command == SKC_REFRESH && ourManager) {
            DropDownButton = nullptr;
        } else if (command == SKC_GETBG && SkinData && m.LParam) {
            // The cache covers the whole window, the children sit in the
            // client area.
            ReadChildWindowBounds(Handle, this);
            auto* query = reinterpret_cast<TsBackdropQuery*>(m.LParam);
            // The query is first answered for the window's corner and then moved by the start of
            // the client area. With edges 2 pixels wide a child at (0, 0) has its background at
            // (2, 2) in the cache.
            SkinData->AnswerBackdropQuery(*query, 0, Handle);
            TRect offset;
            ClientOffsetRect(offset);
            query->X += offset.Left;
            query->Y += offset.Top;
            return;
        }
    }
    if (!ToolBar) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    if (!Skinned()) {
        PassOnThroughCommon(m);
        return;
    }
    switch (m.Msg) {
    case WM_PAINT:
        // Validates the update region without drawing, so that the system does not repeat the
        // request while painting is suspended.
        if (SkinData->PaintSuspended()) {
            PAINTSTRUCT ps{};
            BeginPaint(Handle, &ps);
            EndPaint(Handle, &ps);
            return;
        }
        break;
    case WM_ERASEBKGND:
        m.Result = 1;
        return;
    case WM_NCPAINT:
        if (!FormAnimationRunning)
            PaintNonClient(nullptr);
        return;
    case CN_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMTOOLBARA*>(m.LParam);
        if (nm && nm->hdr.code == static_cast<UINT>(TBN_DELETINGBUTTON)) {
            // The count the bar keeps once the button has gone.
            if (HotIndex >= ToolBar->ButtonCount() - 1 || HotIndex == nm->iItem)
                HotIndex = -1;
            if (DropDownButton && DropDownButton->Index() == nm->iItem)
                DropDownButton = nullptr;
        } else if (nm && nm->hdr.code == static_cast<UINT>(TBN_DROPDOWN)) {
            // The bar keeps a pointer to its button object in the item data. The button is
            // remembered until CN_DROPDOWNCLOSED, so that its arrow part is drawn pressed while
            // the menu is open, and is repainted at once to show it.
            TBBUTTON button{};
            if (SendMessageA(Handle, TB_GETBUTTON, static_cast<WPARAM>(nm->iItem), reinterpret_cast<LPARAM>(&button))) {
                DropDownButton = reinterpret_cast<TToolButton*>(button.dwData);
                RepaintButton(DropDownButton->Index());
            }
        }
        break;
    }
    // Prints the edges first and then has the bar paint its client area into the same DC. The
    // origin is moved relative to the one found, as the caller may already have shifted it, and
    // the clip keeps the bar off the edges. RestoreDC undoes both.
    case WM_PRINT: {
        PrepareCache();
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        PaintNonClient(dc);
        TRect cr;
        ClientRectInWindow(Handle, cr);
        const int saved = SaveDC(dc);
        POINT origin{};
        GetViewportOrgEx(dc, &origin);
        SetViewportOrgEx(dc, origin.x + cr.Left, origin.y + cr.Top, nullptr);
        IntersectClipRect(dc, 0, 0, cr.Width(), cr.Height());
        SendMessageA(Handle, WM_PAINT, m.WParam, 0);
        RestoreDC(dc, saved);
        return;
    }
    default:
        break;
    }
    // The skin is asked for again because handling the message may have removed it or ended the
    // window, and the code below needs both the link and the bar.
    if (!PassOnThroughCommon(m) || !Skinned())
        return;
    switch (m.Msg) {
    case WM_SIZE:
        if (!SkinData->PaintSuspended())
            RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE);
        break;
    case WM_MOUSEMOVE: {
        if (ToolBar->Flat() || ToolBar->ComponentState().Contains(csDesigning))
            break; // the bar's own buttons follow the mouse; a designer's bar stays still
        // The coordinates are read as signed, since a captured mouse can be left of or above the
        // window and would otherwise give large positive values.
        const int i = ButtonAt(TPoint(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))));
        // Nothing changes while the mouse stays on one button. Over a disabled button the earlier
        // hot button stays hot, as HotIndex is not touched.
        if (i == HotIndex || (i >= 0 && !ToolBar->Buttons(i)->Enabled()))
            break;
        const int old = HotIndex;
        // Set before the repaints: the button handler compares each button with HotIndex, so the
        // old button now comes out normal and the new one hot.
        HotIndex = i;
        RepaintIfUp(old);
        RepaintIfUp(i);
        break;
    }
    case CM_MOUSELEAVE:
        if (!ToolBar->Flat() && !ToolBar->ComponentState().Contains(csDesigning)) {
            const int old = HotIndex;
            HotIndex = -1;
            RepaintIfUp(old);
        }
        break;
    case CN_DROPDOWNCLOSED:
        if (DropDownButton) {
            // The index is read before the pointer is cleared, and the pointer is cleared before
            // the repaint, or the arrow would be drawn pressed again.
            const int index = DropDownButton->Index();
            HotIndex = -1;
            DropDownButton = nullptr;
            RepaintButton(index);
        }
        break;
    default:
        break;
    }
}

// Gives the client area in window coordinates. When it fills the window the plain client rectangle
// is already right. Otherwise the window's corner, seen from the client area, is negative, say
// (-2, -2), and subtracting it moves the rectangle to (2, 2).
void TvxToolBarVCLWnd::ClientOffsetRect(TRect& rect) const
{
    RECT client{}, window{};
    GetClientRect(Handle, &client);
    rect = TRect(client.left, client.top, client.right, client.bottom);
    GetWindowRect(Handle, &window);
    if (client.right == window.right - window.left && client.bottom == window.bottom - window.top)
        return;
    POINT origin{window.left, window.top};
    ScreenToClient(Handle, &origin);
    rect = TRect(rect.Left - origin.x, rect.Top - origin.y, rect.Right - origin.x, rect.Bottom - origin.y);
}

// Leaves out a down button because RepaintButton draws with an empty state, which would make it
// look released. The range test takes the -1 that stands for no button as well as an index the bar
// no longer has.
void TvxToolBarVCLWnd::RepaintIfUp(int index)
{
    if (index >= 0 && index < ToolBar->ButtonCount() && !ToolBar->Buttons(index)->Down())
        RepaintButton(index);
}

void TvxToolBarVCLWnd::PrepareCache()
{
    if (!WrapperCacheStale(this))
        return;
    TBitmap* cache = SkinData->CacheBitmap;
    TsBackdrop backdrop;
    SkinData->GetParentBackdrop(backdrop);
    PaintControlSection(SkinData, backdrop, 0, TRect(0, 0, Width, Height), PosInParent, cache, true);
    SkinData->BackgroundChanged = false;
}

// The bar calls this at each stage of its painting. Unskinned, it hands over to the handler it
// replaced, or to the default drawing if there was none. Skinned, it draws the background in the
// first stage only and turns the default off for every stage.
void TvxToolBarVCLWnd::AdvancedCustomDraw(TToolBar* sender, const TRect& rect, TCustomDrawStage stage,
                                          bool& defaultDraw)
{
    if (!Skinned()) {
        if (OwnCustomDraw)
            OwnCustomDraw(sender, rect, stage, defaultDraw);
        else
            defaultDraw = true;
        return;
    }
    SkinData->SetUpdating(SkinData->PaintSuspended());
    // While painting is suspended the bar's own first stage stays as the
    // system would draw it.
    if (stage == cdPrePaint && SkinData->UpdatingNow)
        return;
    defaultDraw = false;
    if (stage != cdPrePaint)
        return;
    SkinData->CacheBitmap->Canvas()->Font()->Assign(ToolBar->Font());
    PrepareCache();
    TRect client;
    ClientRectInWindow(Handle, client);
    // The bar paints its graphic children (the tool buttons) itself after
    // this stage, each through the button stage below: they are not
    // painted here as well.
    PaintToolBarBackground(ToolBar, SkinData, client, ToolBar->Canvas()->Handle(), rect);
    // Windowed children waiting for the bar's background paint now.
    RefreshChildControls(ToolBar);
    // The edges come from the same cache, which may have just been rebuilt, so a bar whose client
    // area is smaller than its window gets them repainted as well.
    if (client.Width() != Width || client.Height() != Height)
        SendMessageA(Handle, WM_NCPAINT, 0, 0);
}

// Copies the part of the cache behind rect to the bar, leaving out the children that cover their
// own places. rect and the children's bounds are in client coordinates; client is the client area
// within the window and gives the offset into the cache.
void PaintToolBarBackground(TToolBar* bar, TsCommonData* skinData, const TRect& client, HDC dc, const TRect& rect)
{
    TBitmap* cache = skinData->CacheBitmap;
    RestoreControlCorners(skinData, 0, 0x0F);
    // The buttons and other opaque children paint their own places; a
    // separator shows the bar behind it. On a designer's bar every child
    // but the tool buttons keeps its place.
    const bool designing = bar->ComponentState().Contains(csDesigning);
    // The exclusions build up in the DC's clip region, which belongs to the bar's own painting;
    // saving and restoring the DC keeps them from cutting later drawing.
    const int saved = SaveDC(dc);
    for (int i = 0; i < bar->ControlCount(); ++i) {
        TControl* c = bar->Controls(i);
        const bool graphic = !dynamic_cast<TWinControl*>(c);
        auto* button = dynamic_cast<TToolButton*>(c);
        const bool separator = button && (button->Style() == tbsSeparator || button->Style() == tbsDivider);
        // On a running bar graphic and opaque children are left out, while windowed children that
        // are not opaque get the background drawn at their place. Hidden children and separators
        // are never left out.
        if (!c->Visible() || separator || (designing && button) ||
            !(designing || graphic || c->ControlStyle().Contains(csOpaque)))
            continue;
        const TRect r = c->BoundsRect();
        if (r.Right > rect.Left && r.Left < rect.Right && r.Bottom > rect.Top && r.Top < rect.Bottom)
            ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    }
    // With a client area starting at 2 in the window, column 10 of the bar is read from column 12
    // of the cache.
    BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), cache->Canvas()->Handle(), client.Left + rect.Left,
           client.Top + rect.Top, SRCCOPY);
    RestoreDC(dc, saved);
}

TRect TvxToolBarVCLWnd::ButtonRect(int index) const
{
    TToolButton* b = ToolBar && index >= 0 && index < ToolBar->ButtonCount() ? ToolBar->Buttons(index) : nullptr;
    return b ? b->BoundsRect() : TRect();
}

// Finds the visible button under a client point; the right and bottom borders belong to the
// neighbour. Separators and dividers answer -1, as does an empty place, so they never become hot.
int TvxToolBarVCLWnd::ButtonAt(const TPoint& p) const
{
    const int count = ToolBar ? ToolBar->ButtonCount() : 0;
    for (int i = 0; i < count; ++i) {
        TToolButton* b = ToolBar->Buttons(i);
        const TRect r = b->BoundsRect();
        if (!b->Visible() || p.X < r.Left || p.X >= r.Right || p.Y < r.Top || p.Y >= r.Bottom)
            continue;
        const TToolButtonStyle style = b->Style();
        return style == tbsButton || style == tbsCheck || style == tbsDropDown ? i : -1;
    }
    return -1;
}

// Draws a complete button in a bitmap and copies it to the bar's canvas: background, border,
// caption, image, drop-down part, and last the disabled look. Both the bar's painting and
// RepaintButton come through here, so the canvas handle decides where it lands.
void TvxToolBarVCLWnd::AdvancedCustomDrawButton(TToolBar* sender, TToolButton* button, TCustomDrawState state,
                                                TCustomDrawStage stage, TTBCustomDrawFlags& flags,
                                                bool& defaultDraw)
{
    if (!Skinned()) {
        if (OwnCustomDrawButton)
            OwnCustomDrawButton(sender, button, state, stage, flags, defaultDraw);
        else
            defaultDraw = true;
        return;
    }
    defaultDraw = false;
    TsSkinManager* m = SkinData->GetSkinManager();
    if (stage != cdPrePaint || !m || !button)
        return;
    // The event passes the button and not its index, so the index is searched for. It stays -1 for
    // a button the bar does not hold, which then cannot match HotIndex while no button is hot.
    int index = -1;
    for (int i = 0; i < ToolBar->ButtonCount(); ++i)
        if (ToolBar->Buttons(i) == button)
            index = i;
    if (!ToolBar->Flat() && !ToolBar->ComponentState().Contains(csDesigning) && index >= 0 && index == HotIndex)
        state.Include(cdsHot);
    flags.Include(tbNoEdges);
    flags.Include(tbNoEtchedEffect);
    const TRect r = button->BoundsRect();
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    std::unique_ptr<TBitmap> t(CreateBitmap32(r.Width(), r.Height()));
    TCanvas* canvas = t->Canvas();
    // The font the class-library button measures its width with: a caption
    // in any other font may not fit the button it was measured for.
    vxpaint::TWindowFontOn font(canvas, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    // A button that is merely disabled is drawn as a normal one and blended at the end. So
    // disabled alone gives 0, hot gives 1, and checked gives 2 even if the button is disabled too;
    // a marked or indeterminate button gives 2 whatever its state.
    TCustomDrawState disabledOnly;
    disabledOnly.Include(cdsDisabled);
    const bool marked = button->Marked() || button->Indeterminate();
    int n = 0;
    if (marked || (!state.Empty() && !(state == disabledOnly)))
        n = state.Contains(cdsSelected) || state.Contains(cdsChecked) || marked ? 2 : 1;

    // The cache covers the whole window: the client area starts past the
    // bar's edges.
    TRect client;
    ClientOffsetRect(client);
    const Integer section = m->GetSkinIndex("TOOLBUTTON");
    PaintSectionBackground(section, "TOOLBUTTON", MakeBackdrop(cache, client.Left, client.Top), n,
                           TRect(0, 0, r.Width(), button->Height()), TPoint(r.Left, r.Top), t.get(), m, -1, -1,
                           static_cast<TColor>(0xFF00FF));
    const Integer borders = m->GetMaskIndex(section, "TOOLBUTTON", "BORDERSMASK");
    // The mask's backdrop starts at the button itself: with a client area at 2 and a button at 50,
    // it is read from column 52 of the cache.
    const TsBackdrop behind = MakeBackdrop(cache, client.Left + r.Left, client.Top + r.Top);
    if (m->IsValidImgIndex(borders))
        PaintMaskRect(t.get(), TRect(0, 0, r.Width(), button->Height()), false, m, true, n,
                      m->Masks[static_cast<std::size_t>(borders)], behind);

    TCustomImageList* images = ToolBar->Images();
    const int iw = images ? images->Width() : 0, ih = images ? images->Height() : 0;
    const bool hasImage = iw > 0 && button->ImageIndex() >= 0 && button->ImageIndex() < GetImageCount(images);
    const bool dropDown = button->Style() == tbsDropDown;
    // The width left for image and caption beside the drop-down part. With a scroll bar width of
    // 17 a button 60 wide keeps 45.
    const int cw = r.Width() - (dropDown ? GetSystemMetrics(SM_CXVSCROLL) - 2 : 0);
    // As the bar itself: a button without an image shows its caption.
    const String caption = button->Caption();
    if (!caption.empty() && (ToolBar->ShowCaptions() || !hasImage)) {
        TRect tr;
        if (ToolBar->List()) {
            // In a list bar the caption stands to the right of the image, 6 pixels past its width:
            // after an image of 16 it starts at 22.
            tr = TRect(hasImage ? iw + 6 : 1, 2, cw - 2, r.Height() - 2);
        } else {
            const int tw = canvas->TextWidth(caption), th = canvas->TextHeight("A");
            const int dx = (cw - tw) / 2;
            // A bar with images keeps their row above every caption, so
            // that captions of buttons with and without one line up.
            if (iw > 0 && ih > 0) {
                // Centres image, a gap of 3 and caption as one block. With a button 40 high,
                // images of 16 and text of 13, dy is 4, so the caption runs from 23 to 36.
                const int dy = (r.Height() - ih - th - 3) / 2;
                tr = TRect(dx - 1, ih + dy + 3, cw - dx + 2, r.Height() - dy);
            } else {
                const int dy = (r.Height() - th) / 2;
                tr = TRect(dx - 1, dy, cw - dx + 2, r.Height() - dy);
            }
        }
        if (n == 2)
            tr = TRect(tr.Left + 1, tr.Top + 1, tr.Right + 1, tr.Bottom + 1);
        canvas->Brush()->SetStyle(bsClear);
        const Integer colours = GetFontSourceIndex(button, section, m, -1);
        WriteSectionText(canvas, caption, true, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, colours, n > 0 ? 1 : 0,
                         m);
    }
    if (hasImage)
        DrawToolButtonImage(ToolBar, button, state, t.get());

    const Integer arrow = m->GetMaskIndex(m->GetSkinIndex("SCROLLBTNBOTTOM"), "SCROLLBTNBOTTOM", "GLYPHMASK");
    int w = 0, h = 0;
    if (dropDown && vxpaint::MaskFrame(m, arrow, w, h)) {
        // The arrow part has a state of its own: 2 while the button is down or its menu is open, 1
        // when hot, otherwise 0. The rest of the button keeps n, so an open menu presses only the
        // arrow.
        const bool menuOpen = button == DropDownButton && button->DropdownMenu();
        const int a = menuOpen || button->Down() ? 2 : state.Contains(cdsHot) ? 1 : 0;
        const TRect part(cw, 0, r.Width(), r.Height());
        if (m->IsValidImgIndex(borders))
            PaintMaskRect(t.get(), part, false, m, true, a, m->Masks[static_cast<std::size_t>(borders)], behind);
        DrawMaskGlyph(t.get(), TPoint((part.Width() - (w + 3)) / 2 + cw + 2, (ToolBar->ButtonHeight() - h) / 2), a,
                      MakeBackdrop(t.get(), 0, 0), m->Masks[static_cast<std::size_t>(arrow)], 1);
    }
    // Disabled or neither on nor off: blended towards what lies behind the
    // bar.
    if (!button->Enabled() || button->Indeterminate()) {
        TsBackdrop parent;
        SkinData->GetParentBackdrop(parent);
        // The place is given in the parent's coordinates: the bar's position, plus the start of
        // its client area, plus the button's place in it.
        ApplyDisabledLook(t.get(), TsDisabledKind{dkBlended}, ToolBar->Parent(),
                          TPoint(PosInParent.X + client.Left + r.Left, PosInParent.Y + client.Top + r.Top), parent);
    }
    BitBlt(ToolBar->Canvas()->Handle(), r.Left, r.Top, r.Width(), r.Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

// Redraws one button at once, outside the bar's paint cycle, by lending the bar's canvas a window
// DC and calling the button handler directly. Hidden buttons and indexes out of range are ignored.
void TvxToolBarVCLWnd::RepaintButton(int index)
{
    if (!ToolBar || index < 0 || index >= ToolBar->ButtonCount() || !ToolBar->Buttons(index)->Visible())
        return;
    TToolButton* button = ToolBar->Buttons(index);
    HDC dc = GetWindowDC(Handle);
    const int saved = SaveDC(dc);
    TRect client;
    ClientRectInWindow(Handle, client);
    // The handler draws in client coordinates, while a window DC starts at the window's corner;
    // the shifted origin makes the two agree.
    SetViewportOrgEx(dc, client.Left, client.Top, nullptr);
    TCanvas* canvas = ToolBar->Canvas();
    // Asked only when the canvas already has a handle, as reading it could otherwise create one
    // just to be put back.
    HDC previous = canvas->HandleAllocated() ? canvas->Handle() : nullptr;
    // Runs however the function is left. The canvas lets go of the DC before the DC is restored
    // and released.
    TScopeExit restore([&] {
        canvas->SetHandle(previous);
        RestoreDC(dc, saved);
        ReleaseDC(Handle, dc);
    });
    canvas->SetHandle(dc);
    TTBCustomDrawFlags flags;
    flags.Include(tbNoEdges);
    flags.Include(tbNoEtchedEffect);
    bool defaultDraw = true;
    // The state is left empty; the handler adds the hot look itself from HotIndex.
    AdvancedCustomDrawButton(ToolBar, button, TCustomDrawState(), cdPrePaint, flags, defaultDraw);
}

// Paints the edges around the client area, into the given DC when printing or else into a window
// DC taken and released here. A client area that fills the window leaves nothing to paint.
void TvxToolBarVCLWnd::PaintNonClient(HDC given)
{
    TRect cr;
    ClientRectInWindow(Handle, cr);
    ReadChildWindowBounds(Handle, this);
    if (cr.Left == 0 && cr.Top == 0 && cr.Width() == Width && cr.Height() == Height)
        return;
    PrepareCache();
    HDC dc = given ? given : GetWindowDC(Handle);
    const int saved = SaveDC(dc);
    // With the client area cut out, the whole cache can be copied without drawing over the buttons
    // and children.
    ExcludeClipRect(dc, cr.Left, cr.Top, cr.Right, cr.Bottom);
    BitBlt(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
    if (!given)
        ReleaseDC(Handle, dc);
}

// --- Status bars -------------------------------------------------------------------------------

TvxStatusBarWnd::TvxStatusBarWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                                 bool repaint)
    : TvxMainWnd(wnd, skinData, manager, section.empty() ? String("STATUSBAR") : section, repaint)
{
}

// StatusBar stays null for a system bar of a dialog. The methods below then ask the window itself
// for its texts and draw them left-aligned.
void TvxStatusBarWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    StatusBar = dynamic_cast<TStatusBar*>(OwnerControl());
}

int TvxStatusBarWnd::PanelCount() const { return static_cast<int>(SendMessageA(Handle, SB_GETPARTS, 0, 0)); }

TRect TvxStatusBarWnd::PanelRect(int index) const
{
    RECT r{};
    SendMessageA(Handle, SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

bool TvxStatusBarWnd::IsSimple() const { return SendMessageA(Handle, SB_ISSIMPLE, 0, 0) == 1; }

// Finds the text to show for a part, from the class-library bar if there is one and otherwise from
// the window. An index without a panel gives an empty string, and a class-library bar without
// panels shows its simple text.
String TvxStatusBarWnd::PanelText(int index) const
{
    if (PanelCount() == 0)
        return String();
    // In simple mode part 0 answers with the simple text; the window text
    // stays the first part's.
    const bool simple = IsSimple();
    if (simple && StatusBar)
        return StatusBar->SimpleText();
    if (StatusBar) {
        if (StatusBar->PanelCount() == 0)
            return StatusBar->SimpleText();
        return index >= 0 && index < StatusBar->PanelCount() ? StatusBar->PanelText(index) : String();
    }
    // A system status bar of a dialog keeps its texts in the window; the
    // tabs that align a text there are not part of it.
    const WPARAM part = simple ? 0 : static_cast<WPARAM>(index);
    // Only the low word of the answer is the length; the high word tells how the text is drawn.
    const LRESULT length = LOWORD(SendMessageA(Handle, SB_GETTEXTLENGTHA, part, 0));
    if (length <= 0)
        return String();
    String text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(Handle, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    // Drops the leading tabs: two tabs and "Ready" give "Ready". For a text of nothing but tabs
    // the search finds no place, and the smaller value, the text's size, makes the result empty.
    return text.substr(std::min(text.find_first_not_of('\t'), text.size()));
}

// Background and panels are painted together in answer to the erase and print messages, both of
// which bring their DC in WParam. The result of 1 tells the system that no further erasing is
// needed.
void TvxStatusBarWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData || !SkinData->IsSkinned(true)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_PAINT: {
        vxpaint::PaintThroughErase(Handle);
        return;
    }
    case WM_ERASEBKGND:
    case WM_PRINT:
        PaintToDC(reinterpret_cast<HDC>(m.WParam));
        m.Result = 1;
        return;
    case WM_NCPAINT:
        if (!FormAnimationRunning)
            PaintBorder(nullptr);
        return;
    default:
        break;
    }
    TvxMainWnd::HandleMessage(m);
    // Parts and background depend on the size, so the whole bar is invalidated and not just the
    // strip that was uncovered. Destroyed is tested again because the message has been handled in
    // between.
    if (m.Msg == WM_SIZE && !Destroyed)
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

// Rebuilds the cache on every call, without asking whether it is stale: the panel texts are drawn
// into it, and a changed text does not show in BackgroundChanged.
void TvxStatusBarWnd::PaintToDC(HDC given)
{
    ReadChildWindowBounds(Handle, this);
    if (Width <= 0 || Height <= 0)
        return;
    HDC dc = given ? given : GetWindowDC(Handle);
    PrepareCache();
    BitBlt(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (!given)
        ReleaseDC(Handle, dc);
}

// Copies the frame for class-library bars only, as its thickness is that bar's BorderWidth. Unlike
// PaintToDC it rebuilds the cache only when the background has changed, since the texts play no
// part in the edges.
void TvxStatusBarWnd::PaintBorder(HDC given)
{
    ReadChildWindowBounds(Handle, this);
    if (!StatusBar || Width <= 0 || Height <= 0)
        return;
    HDC dc = given ? given : GetWindowDC(Handle);
    if (SkinData->BackgroundChanged)
        PrepareCache();
    CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0,
                    StatusBar->BorderWidth());
    if (!given)
        ReleaseDC(Handle, dc);
}

// Paints the bar's section over what the parent shows behind it and then the panels on top, so the
// order matters. The bitmap must have the window's size before anything is drawn, and callers read
// Width and Height beforehand.
void TvxStatusBarWnd::PrepareCache()
{
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    if (cache->Width() != Width || cache->Height() != Height)
        cache->SetSize(Width, Height);
    TsBackdrop backdrop;
    GetWindowParentBackdrop(Handle, backdrop);
    PaintControlSection(SkinData, backdrop, 0, TRect(0, 0, Width, Height), PosInParent, cache, true);
    PaintPanels();
    SkinData->BackgroundChanged = false;
}

// In simple mode the bar is one panel, passed on as -1 so that it is never taken for a panel of
// the class-library bar. Otherwise each part is drawn in the place the window reports.
void TvxStatusBarWnd::PaintPanels()
{
    if (IsSimple()) {
        DrawPanel(-1, TRect(0, 1, Width - 1, Height - 1));
        return;
    }
    const int count = PanelCount();
    for (int i = 0; i < count; ++i)
        PaintPanel(i, PanelRect(i));
}

void TvxStatusBarWnd::PaintPanel(int index, const TRect& r)
{
    DrawPanel(index, TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
}

// Draws one panel into the cache: its border or the divider after it, then either the owner's
// drawing or the text. rect is the panel already drawn in by PaintPanel or by the simple mode.
void TvxStatusBarWnd::DrawPanel(int index, const TRect& rect)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    if (!m)
        return;
    TBitmap* cache = SkinData->CacheBitmap;
    TRect ir(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    const bool simple = IsSimple();
    if (m->IsValidSkinIndex(SkinData->SectionIndex)) {
        const Integer mask = m->GetMaskIndex(SkinData->SectionIndex, SkinData->SkinSection(), "STATUSPANELMASK");
        if (m->IsValidImgIndex(mask)) {
            // The panel mask frames the single panel of simple mode over the whole window, and
            // every other panel in its own rectangle.
            PaintMaskRect(cache, simple ? TRect(0, 0, Width, Height) : rect, false, m, true, 0,
                          m->Masks[static_cast<std::size_t>(mask)], EmptyBackdrop);
        } else if (!simple && index + 1 != PanelCount()) {
            // Without a panel mask the panels are parted by dividers; the last one needs none, as
            // nothing follows it.
            const Integer divider = m->GetSkinIndex("DIVIDER");
            const Integer dividerMask = m->GetMaskIndex(divider, "DIVIDER", "BORDERSMASK");
            if (m->IsValidSkinIndex(divider) && m->IsValidImgIndex(dividerMask)) {
                const TsMaskData& dm = m->Masks[static_cast<std::size_t>(dividerMask)];
                // As wide as the mask's two side parts, but at least 2: sides of 3 and 2 give 5,
                // sides of 0 and 1 give 2.
                const int wd = std::max(2, dm.WL + dm.WR);
                if (Height - 2 > 0) {
                    std::unique_ptr<TBitmap> d(CreateBitmap32(wd, Height - 2));
                    BitBlt(d->Canvas()->Handle(), 0, 0, wd, Height - 2, cache->Canvas()->Handle(), rect.Right - wd,
                           rect.Top, SRCCOPY);
                    PaintSectionState(divider, "DIVIDER", MakeBackdrop(cache, 0, 0), false, 0,
                                      TRect(0, 0, wd, Height - 2), TPoint(rect.Right - wd, 1), d.get(), m, -1, -1);
                    BitBlt(cache->Canvas()->Handle(), rect.Right - wd, 1, wd, Height - 2, d->Canvas()->Handle(), 0, 0,
                           SRCCOPY);
                }
            }
        }
    }
    const bool ownPanel = StatusBar && !simple && index >= 0 && index < StatusBar->PanelCount();
    if (ownPanel && StatusBar->PanelStyle(index) == psOwnerDraw && StatusBar->OnDrawPanel) {
        TCanvas* barCanvas = StatusBar->Canvas();
        HDC previous = barCanvas->HandleAllocated() ? barCanvas->Handle() : nullptr;
        // The owner's handler draws on the bar's canvas, which is pointed at the cache for the
        // length of the call so that the result is copied with the rest. The former handle comes
        // back even if the handler throws.
        TScopeExit restore([&] { barCanvas->SetHandle(previous); });
        barCanvas->SetHandle(cache->Canvas()->Handle());
        StatusBar->OnDrawPanel(StatusBar, StatusBar->Panels(index), rect);
        return;
    }
    // Leaves room beside the text. A panel from 1 to 99 gives ir from 2 to 98 and, after this, a
    // text from 4 to 94, so the caption is cut to 90 pixels.
    ir.Bottom -= 1;
    ir.Left += 2;
    ir.Right -= 4;
    TCanvas* canvas = cache->Canvas();
    String text;
    {
        // The window's font has to be on the canvas while the text is measured, or it would be cut
        // to the width of another font. DrawPanelText selects the same font again for the drawing.
        vxpaint::TWindowFontOn font(canvas, Handle);
        CutTextToWidth(canvas, PanelText(index), ir.Width(), text);
    }
    const unsigned flags =
        StatusBar ? TextAlignFlags(StatusBar, ownPanel ? StatusBar->PanelAlignment(index) : taLeftJustify) : DT_LEFT;
    DrawPanelText(text, ir, flags);
}

// Writes the shortened text over the panel without filling behind it. DT_SINGLELINE is required,
// as DT_VCENTER has no effect on text that may take several lines.
void TvxStatusBarWnd::DrawPanelText(const String& text, TRect& rect, unsigned flags)
{
    if (text.empty())
        return;
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    vxpaint::TWindowFontOn font(canvas, Handle);
    canvas->Brush()->SetStyle(bsClear);
    WriteControlText(canvas, text, true, rect, flags | DT_VCENTER | DT_SINGLELINE, SkinData, false);
}
