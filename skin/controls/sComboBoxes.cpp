/*
 * Gives an extended combo box the look of the active skin and adds a read-only mode that works
 * with or without one. Messages arrive by two routes, WndProc for the control's own window and
 * ComboWndProc for the combo box inside it, and both fall back to the platform's handling while no
 * skin is active. State changes such as focus, mouse and selection only mark the cached picture as
 * stale through BackgroundChanged; the next paint rebuilds it and copies it to the window. List
 * items skip that picture and are drawn one by one through DrawSkinItem, which also draws the
 * closed control's face.
 */
#include "sComboBoxes.h"

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Themes.h"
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
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxSBUtils.h"
#include "sTooledit.h"

#include <commctrl.h>

namespace {
constexpr Integer ComboBoxKind = 1;
// Pixels kept free for the frame on each side. The button is inset by this much, the edit area by
// one pixel more, and the enabled simple style copies only strips of this width.
constexpr int kFrame = 2;

// Keys the read-only control swallows: space, page and arrow keys, letters,
// and the digits (the inner window swallows every key anyway).
bool IsFilteredKey(NativeUInt key) { return (key >= 32 && key <= 40) || (key >= 48 && key <= 57) || (key >= 65 && key <= 90); }

// The key-down messages, direct and reflected, whose WParam is then tested by IsFilteredKey.
// WM_CHAR and CN_CHAR are not listed because HandleReadOnly swallows them whatever the key.
bool IsKeyMessage(Cardinal msg)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
    case CN_SYSCHAR:
        return true;
    default:
        return false;
    }
}
} // namespace

// Two skin links are made: one bound to this control, and one with no owner that serves the
// wrapper around the list window. A section name already set is kept; "COMBOBOX" only fills an
// empty one.
TsCustomComboBoxEx::TsCustomComboBoxEx(TComponent* owner)
    : TCustomComboBoxEx(owner), skinData_(new TsCtrlSkinData(this, true)), boundLabel_(new TsBoundLabel(this)),
      listSkinData_(new TsCommonData(nullptr, true))
{
    skinData_->ControlKind = ComboBoxKind;
    if (skinData_->SkinSection().empty())
        skinData_->SetSkinSection("COMBOBOX");
}

TsCustomComboBoxEx::~TsCustomComboBoxEx()
{
    // The order matters. The list is unhooked while its window can still take its old border back,
    // and the handle goes while skinData_ still exists, because messages sent during destruction
    // pass through WndProc, which reads it. The label pointer is cleared because SetBounds and
    // FollowWithLabel test it.
    FreeListWrapper(true);
    DestroyHandle();
    delete boundLabel_;
    boundLabel_ = nullptr;
    delete skinData_;
    delete listSkinData_;
    if (editBrush_)
        DeleteObject(editBrush_);
}

void TsCustomComboBoxEx::AfterConstruction()
{
    TCustomComboBoxEx::AfterConstruction();
    skinData_->Loaded();
}

void TsCustomComboBoxEx::Loaded()
{
    TCustomComboBoxEx::Loaded();
    skinData_->Loaded();
}

void TsCustomComboBoxEx::SetDisabledKind(TsDisabledKind value)
{
    if (disabledKind_ == value)
        return;
    disabledKind_ = value;
    skinData_->Invalidate(false);
}

void TsCustomComboBoxEx::SetShowButton(bool value)
{
    if (showButton_ == value)
        return;
    showButton_ = value;
    skinData_->Invalidate(false);
}

void TsCustomComboBoxEx::SetReadOnly(bool value)
{
    // There is no early exit for an unchanged value: CreateWnd calls this again with true to pass
    // the state on to a newly made edit window.
    readOnly_ = value;
    // The edit line of the drop-down style takes keys in a window of its own.
    if (HWND edit = EditHandle())
        SendMessageA(edit, EM_SETREADONLY, value ? TRUE : FALSE, 0);
}

void TsCustomComboBoxEx::SetBounds(int left, int top, int width, int height)
{
    TCustomComboBoxEx::SetBounds(left, top, width, height);
    if (boundLabel_)
        boundLabel_->AlignLabel();
}

int TsCustomComboBoxEx::ButtonWidth() const
{
    // Zero for the simple style or a hidden button. ButtonRect is then empty at the inner edge of
    // the frame, so the edit area grows into the space without a special case.
    return Style() != csExSimple && showButton_ ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

TRect TsCustomComboBoxEx::ButtonRect() const
{
    // In the control's coordinates. With a width of 100, a closed height of 22 and a scroll bar
    // width of 17 the result is (81, 2, 98, 20), or (2, 2, 19, 20) when aligned right to left.
    const int w = ButtonWidth();
    const int left = UseRightToLeftAlignment() ? kFrame : Width() - w - kFrame;
    return TRect(left, kFrame, left + w, ClosedHeight() - kFrame);
}

// The platform keeps the window as high as the closed control; the inner
// combo box tells it while the window exists.
int TsCustomComboBoxEx::ClosedHeight() const
{
    // GetWindowRect answers in screen coordinates, so only the difference is used. An inner window
    // with no height yet, like a missing one, falls back to the control's own height.
    if (HWND combo = ComboHandle()) {
        RECT r{};
        GetWindowRect(combo, &r);
        if (r.bottom > r.top)
            return r.bottom - r.top;
    }
    return Height();
}

void TsCustomComboBoxEx::CreateParams(TCreateParams& params)
{
    TCustomComboBoxEx::CreateParams(params);
    // Owner drawing makes the platform send WM_DRAWITEM for items, which is how DrawItemSkinned
    // gets to paint them; the fixed variant uses one height for all list items.
    params.Style |= CBS_OWNERDRAWFIXED;
}

// Runs each time the window is made, so whatever lives in the window rather than in this object
// has to be set again here: the visible item count and the edit line's read-only state.
void TsCustomComboBoxEx::CreateWnd()
{
    TCustomComboBoxEx::CreateWnd();
    skinData_->Loaded();
    // Under visual styles the list shows as many items as asked, not the
    // system's own count.
    if (IsWinXPOrLater() && ThemeServices().ThemesEnabled())
        SendMessageA(Handle(), CB_SETMINVISIBLE, static_cast<WPARAM>(DropDownCount()), 0);
    if (readOnly_)
        SetReadOnly(true);
    // Colours the user chose are left alone. The font colour is read from the section only after
    // its index is checked, since a skin may lack the section.
    if (skinData_->IsSkinned()) {
        if (!skinData_->CustomColor())
            SetColor(static_cast<TColor>(GetControlBackColor(this)));
        TsSkinManager* m = skinData_->GetSkinManager();
        if (!skinData_->CustomFont() && m && m->IsValidSkinIndex(skinData_->SectionIndex))
            Font()->SetColor(m->Sections[skinData_->SectionIndex].Props[0].FontColor);
    }
}

// The list takes its colour from the "EDIT" section, not from the combo box's own.
// ListColorRequest and DrawSkinItem both use this value, so the space around the items matches the
// items themselves.
TColor TsCustomComboBoxEx::ListColor() const
{
    TsSkinManager* m = skinData_->GetSkinManager();
    const Integer edit = m ? m->GetSkinIndex("EDIT") : -1;
    if (m && m->IsValidSkinIndex(edit))
        return m->Sections[edit].Props[0].Color;
    return clWindow;
}

// --- Painting ---------------------------------------------------------------

void TsCustomComboBoxEx::PaintButton(TBitmap* cache)
{
    TsSkinManager* m = skinData_->GetSkinManager();
    const TRect button = ButtonRect();
    if (!m || button.Width() <= 0 || button.Height() <= 0)
        return;
    // Pressed wins over hot: 2 while the list is down, 1 under the mouse, 0 otherwise. The same
    // number picks the frame of both the button section and the arrow glyph.
    const int state = buttonPressed_ ? 2 : skinData_->IsHot() ? 1 : 0;
    const TsWellKnownIndexes& k = m->WellKnownIndexes;
    if (m->IsValidSkinIndex(k.SecComboBtn))
        PaintSectionState(k.SecComboBtn, "COMBOBTN", MakeBackdrop(cache, 0, 0), false, state, button,
                          TPoint(button.Left, button.Top), cache, m, k.MskComboBtnPattern, k.MskComboBtnHotPattern);
    // The arrow does not depend on the button section: a skin may supply either one without the
    // other.
    if (!m->IsValidImgIndex(k.MskComboBoxGlyphMask))
        return;
    const TsMaskData& mask = m->Masks[k.MskComboBoxGlyphMask];
    const int gw = MaskFrameWidth(mask);
    if (gw <= 0)
        return;
    const int gh = MaskStateHeight(mask);
    // Centred across the button but down the whole closed height. For a button at 81 that is 17
    // wide, a 9 by 5 glyph and a closed height of 22, the point is (81 + 4, 8), so (85, 8).
    const TPoint p(button.Left + (button.Width() - gw) / 2, (ClosedHeight() - gh) / 2);
    DrawMaskGlyph(cache, p, state, MakeBackdrop(cache, 0, 0), mask, 1);
}

void TsCustomComboBoxEx::RebuildCache()
{
    // Painting goes from back to front: section, button, face, then the disabled look over all of
    // it. DrawSkinItem copies its background out of the cache, so the section must already be
    // there when the face is drawn.
    skinData_->PrepareCache();
    TBitmap* cache = skinData_->CacheBitmap;
    const int hot = skinData_->IsHot() ? 1 : 0;
    TsBackdrop backdrop;
    skinData_->GetParentBackdrop(backdrop);
    // The simple style's list is always open below the edit line, so the picture covers only the
    // item height plus 8 pixels and has neither button nor face text.
    if (Style() == csExSimple) {
        cache->SetSize(Width(), GetItemHeight() + 8);
        PaintControlSection(skinData_, backdrop, hot, TRect(0, 0, Width(), cache->Height()), TPoint(Left(), Top()),
                            cache, true);
    } else {
        const int h = ClosedHeight();
        if (cache->Height() != h)
            cache->SetSize(Width(), h);
        PaintControlSection(skinData_, backdrop, hot, TRect(0, 0, Width(), h), TPoint(Left(), Top()), cache, true);
        if (showButton_)
            PaintButton(cache);
        const TRect button = ButtonRect();
        const bool rtl = UseRightToLeftAlignment();
        const TRect area = rtl ? TRect(button.Right + 1, kFrame + 1, Width() - kFrame - 1, h - kFrame - 1)
                               : TRect(kFrame + 1, kFrame + 1, button.Left - 1, h - kFrame - 1);
        unsigned flags = sdiEditArea;
        // The keyboard focus may sit in the inner combo box or its edit line instead of the
        // control's own window, hence the child test. GetFocus returns null when another thread's
        // window has the focus.
        const bool focused = skinData_->HasFocus || (HandleAllocated() && GetFocus() && IsChild(Handle(), GetFocus()));
        if (focused && Style() == csExDropDownList && Enabled())
            flags |= sdiSelected | sdiFocused;
        if (area.Right > area.Left && area.Bottom > area.Top)
            DrawSkinItem(ItemIndex(), area, nullptr, flags);
    }
    if (!Enabled())
        ApplyDisabledLook(cache, disabledKind_, Parent(), TPoint(Left(), Top()), backdrop);
    // Cleared last, once the picture is complete; PaintToDC and PaintInner rebuild only while this
    // flag is set.
    skinData_->BackgroundChanged = false;
}

void TsCustomComboBoxEx::DrawSkinItem(int index, const TRect& rect, HDC given, unsigned flags)
{
    // Serves both list items and the closed control's face. The item is composed at (0, 0) in a
    // bitmap of its own and copied in one step, which avoids flicker. A null device context means
    // the cache, and an index outside the list, such as -1 for no selection, leaves just the
    // background.
    TsSkinManager* m = skinData_->GetSkinManager();
    if (!m || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    HDC cache = skinData_->CacheBitmap->Canvas()->Handle();
    HDC dc = given ? given : cache;
    const bool editArea = (flags & sdiEditArea) != 0;
    const bool selected = (flags & sdiSelected) != 0;
    const bool valid = index >= 0 && index < ItemCount();
    const TColor background = ListColor();

    Integer section;
    String sectionName;
    // The selection look is for selected list items and for the face of a drop-down list. The face
    // of a style with an edit line keeps the control's own section even when flagged as selected.
    if (selected && (!editArea || Style() == csExDropDownList))
        sectionName = "SELECTION";
    else if (!editArea)
        sectionName = "EDIT";
    else
        sectionName = skinData_->SkinSection();
    section = m->GetSkinIndex(sectionName);

    std::unique_ptr<TBitmap> work(CreateBitmap32(rect.Width(), rect.Height()));
    TCanvas* canvas = work->Canvas();
    canvas->Font()->Assign(Font());
    HDC wdc = canvas->Handle();
    TRect content(0, 0, rect.Width(), rect.Height());
    // The edit area stands on the cache, wherever it is drawn; a list item
    // on the list's colour.
    if (editArea)
        BitBlt(wdc, 0, 0, rect.Width(), rect.Height(), cache, rect.Left, rect.Top, SRCCOPY);
    else
        FillSolidRect(wdc, content, background);
    // Each indent level moves a list item 10 pixels to the right, so level 2 starts at 20. The
    // closed face is not indented.
    if (!editArea && valid) {
        const int indent = Item(index).Indent * 10;
        if (indent > 0)
            content.Left += indent;
    }
    if (content.Left < content.Right) {
        HIMAGELIST images = static_cast<HIMAGELIST>(Images());
        int imageWidth = 0, imageHeight = 0;
        if (images)
            ImageList_GetIconSize(images, &imageWidth, &imageHeight);
        const String text = valid ? Item(index).Caption : String();
        // The image stands at the content's left; the text 4 pixels after
        // it, or 2 pixels in without an image.
        TRect textRect(content.Left + (images ? imageWidth + 4 : 2), 0, content.Right - 2, rect.Height());
        const int state = selected ? 1 : 0;
        if (selected) {
            TRect sel = content;
            // In the drop-down style the highlight hugs the text instead of filling the row. Text
            // 50 pixels wide starting at 2 is marked from 0 to 58, cut off at the right edge of
            // the content.
            if (Style() == csExDropDown) {
                TSize size{};
                TextSizeOnDC(wdc, text, size);
                sel = TRect(textRect.Left - 2, 0, std::min(content.Right, textRect.Left + size.cx + 6), rect.Height());
            }
            // The backdrop is a plain fill in the list's colour, so see-through parts of the
            // selection section blend with the list. Without that section the skin's highlight
            // colour fills the bar.
            if (m->IsValidSkinIndex(section)) {
                TsBackdrop b;
                b.FillColor = ColorToRGB(background);
                b.Ready = true;
                PaintSectionState(section, sectionName, b, false, state, sel, TPoint(sel.Left, sel.Top), work.get(),
                                  m, -1, -1);
            } else {
                FillSolidRect(wdc, sel, m->GetHighlightColor(true));
            }
        }
        if (valid && images) {
            const TComboExItem& item = Item(index);
            // The selected picture is the selected item's, as the platform's
            // own control shows it; every other item shows its plain one.
            const int image = !editArea && item.SelectedImageIndex >= 0 && selected ? item.SelectedImageIndex
                                                                                    : item.ImageIndex;
            if (image >= 0)
                ImageList_Draw(images, image, wdc, content.Left, (rect.Height() - imageHeight) / 2, ILD_TRANSPARENT);
        }
        // DT_NOPREFIX keeps an ampersand in a caption as a visible character instead of turning it
        // into an underline. Leaving out clipping is harmless here, as the work bitmap bounds the
        // drawing anyway.
        Cardinal format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX;
        SetBkMode(wdc, TRANSPARENT);
        if (editArea && Style() == csExDropDown) {
            // The platform's edit line writes the text over this; drawn
            // beneath it too, the two would show side by side.
            format = (format & ~DT_VCENTER) | DT_BOTTOM;
            if (m->IsValidSkinIndex(section) && !EditHandle())
                DrawSectionText(canvas, Text(), true, textRect, format, section, state, m);
        } else if (valid) {
            if (m->IsValidSkinIndex(section)) {
                WriteSectionText(canvas, text, true, textRect, format, section, state, m);
            } else {
                SetTextColor(wdc, ColorToRGB(selected ? m->GetHighlightFontColor(true) : m->GetEditFontColor()));
                DrawStringOnDC(wdc, text, textRect, format);
            }
        }
    }
    BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), wdc, 0, 0, SRCCOPY);
    // The focus rectangle belongs to the fallback look only. It is drawn after the copy because it
    // uses the target's coordinates, not those of the work bitmap.
    if ((flags & sdiFocused) && !m->IsValidSkinIndex(section)) {
        RECT fr{rect.Left, rect.Top, rect.Right, rect.Bottom};
        DrawFocusRect(dc, &fr);
    }
}

bool TsCustomComboBoxEx::DrawItemSkinned(TMessage& message)
{
    // Returning false leaves the message to the platform's drawing. Items under the mouse count as
    // selected. An empty combo box reports item -1 as an unsigned number; the cast turns it back
    // into -1, which DrawSkinItem takes as no item.
    if (!skinData_->IsSkinned())
        return false;
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
    unsigned flags = 0;
    if (dis->itemState & (ODS_SELECTED | ODS_HOTLIGHT))
        flags |= sdiSelected;
    if (dis->itemState & ODS_DISABLED)
        flags |= sdiDisabled;
    if (dis->itemState & ODS_FOCUS)
        flags |= sdiFocused;
    if (dis->itemState & ODS_COMBOBOXEDIT)
        flags |= sdiEditArea;
    const TRect r(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom);
    DrawSkinItem(static_cast<int>(dis->itemID), r, dis->hDC, flags);
    message.Result = 1;
    return true;
}

// The cache (in the control's coordinates) onto target, a window of the
// control's own or the control itself.
void TsCustomComboBoxEx::PaintToDC(HDC dc, HWND target)
{
    if (skinData_->BackgroundChanged)
        RebuildCache();
    RestoreControlCorners(skinData_, 0, 15);
    // The cache is laid out from the control's corner, while the device context starts at the
    // target window's. If the inner window begins at (3, 2), a button at (81, 2) lands at (78, 0)
    // in it.
    POINT origin{0, 0};
    if (target && HandleAllocated() && target != Handle())
        MapWindowPoints(target, Handle(), &origin, 1);
    HDC cacheDC = skinData_->CacheBitmap->Canvas()->Handle();
    const int w = skinData_->CacheBitmap->Width(), h = skinData_->CacheBitmap->Height();
    // While the list is down only the button is copied; the rest of the window is not touched by
    // this paint.
    if (buttonPressed_) {
        const TRect b = ButtonRect();
        BitBlt(dc, b.Left - origin.x, b.Top - origin.y, b.Width(), b.Height(), cacheDC, b.Left, b.Top, SRCCOPY);
    } else {
        BitBlt(dc, -origin.x, -origin.y, w, h, cacheDC, 0, 0, SRCCOPY);
    }
}

void TsCustomComboBoxEx::PaintInner()
{
    HWND inner = ComboHandle();
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint run even when painting is held back. Without them the window would
    // stay invalid and WM_PAINT would come again without end.
    HDC dc = BeginPaint(inner, &ps);
    skinData_->SetUpdating(skinData_->PaintSuspended());
    if (!skinData_->UpdatingNow) {
        if (!Enabled() || Style() != csExSimple) {
            PaintToDC(dc, inner);
        } else {
            // The simple style's list lies below the frame.
            if (skinData_->BackgroundChanged)
                RebuildCache();
            const int h = skinData_->CacheBitmap->Height();
            CopyFrameStrips(dc, 0, 0, Width(), h, skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, kFrame);
        }
    }
    EndPaint(inner, &ps);
}

// --- Window procedures ------------------------------------------------------------

void TsCustomComboBoxEx::FreeListWrapper(bool restoreStyle)
{
    // Restoring the style swaps the sizing border for a plain one and is wanted when the skin or
    // the control goes away, but not after a style change. The list window may already be
    // destroyed, hence the IsWindow tests. With both fields cleared, the next list colour request
    // builds a new wrapper.
    if (listWrapper_) {
        if (restoreStyle && listWindow_ && IsWindow(listWindow_)) {
            const LONG style = GetWindowLongA(listWindow_, GWL_STYLE);
            SetWindowLongA(listWindow_, GWL_STYLE, (style & ~WS_THICKFRAME) | WS_BORDER);
        }
        UnlinkScrollWnd(listWindow_ && IsWindow(listWindow_) ? listWindow_ : nullptr, true, false, listWrapper_);
    }
    listWrapper_ = nullptr;
    listWindow_ = nullptr;
}

HBRUSH TsCustomComboBoxEx::EditBrush(TColor color)
{
    // One brush is kept and reused while the colour stays the same. The control owns it: callers
    // must not delete it, and a handle holds only until a request for another colour replaces it.
    if (!editBrush_ || editBrushColor_ != color) {
        if (editBrush_)
            DeleteObject(editBrush_);
        editBrush_ = CreateSolidBrush(ColorToRGB(color));
        editBrushColor_ = color;
    }
    return editBrush_;
}

void TsCustomComboBoxEx::ListColorRequest(TMessage& message)
{
    // The class library answers first, since its colours and brush are replaced below. This
    // message is also where the control learns the list's window handle, so the wrapper is made
    // here on the first request; later requests only set the colours.
    TCustomComboBoxEx::WndProc(message);
    if (ComponentState().Contains(csLoading))
        return;
    const HWND list = reinterpret_cast<HWND>(message.LParam);
    if (!listWrapper_ && list) {
        listWindow_ = list;
        listWrapper_ = TvxComboListWnd::CreateForList(list, listSkinData_, skinData_->GetSkinManager(), "EDIT",
                                                      ItemCount() > 0, Style() == csExSimple);
    }
    const TColor colour = ListColor();
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SetBkColor(dc, ColorToRGB(colour));
    SetTextColor(dc, ColorToRGB(skinData_->GetSkinManager()->GetEditFontColor()));
    message.Result = reinterpret_cast<NativeInt>(EditBrush(colour));
}

bool TsCustomComboBoxEx::HandleSkinCommand(TMessage& message)
{
    const auto manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    // Apply, remove and refresh name their skin manager in LParam. A command for another manager
    // is not consumed and carries on through WndProc.
    const bool own = manager != 0 && message.LParam == manager;
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        if (listWrapper_)
            listWrapper_->HandleMessage(message);
        if (HandleAllocated())
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        return true;
    case SKC_REMOVESKIN:
        if (!own)
            return false;
        // The link handles the removal first. Only then are the platform's colours put back, where
        // the user set none, and the list returned to its plain border.
        CommonSkinWndProc(message, skinData_);
        if (!skinData_->CustomColor())
            SetColor(clWindow);
        if (!skinData_->CustomFont())
            Font()->SetColor(clWindowText);
        FreeListWrapper(true);
        if (HandleAllocated())
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME | RDW_ERASE);
        return true;
    case SKC_REFRESH:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        // Section and colours are read after the link has handled the refresh, so they are taken
        // from its current state.
        if (skinData_->IsSkinned()) {
            TsSkinManager* m = skinData_->GetSkinManager();
            if (m->IsValidSkinIndex(skinData_->SectionIndex)) {
                if (!skinData_->CustomColor())
                    SetColor(m->Sections[skinData_->SectionIndex].Props[0].Color);
                if (!skinData_->CustomFont())
                    Font()->SetColor(m->Sections[skinData_->SectionIndex].Props[0].FontColor);
            }
            if (listWrapper_)
                listWrapper_->HandleMessage(message);
        }
        if (HandleAllocated())
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        return true;
    case SKC_PARENTUPDATED:
        // Matters only to a control whose painting was held back. It ends the hold and redraws on
        // a fresh background; otherwise the command goes on.
        if (!skinData_->PaintSuspended() && !skinData_->UpdatingNow)
            return false;
        skinData_->SetUpdating(false);
        skinData_->BackgroundChanged = true;
        if (HandleAllocated())
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return true;
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    case SKC_REPAINT:
        skinData_->BackgroundChanged = true;
        if (HandleAllocated())
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        // Unlike most commands here this one returns false, so the message still reaches the
        // remaining handlers after the redraw is requested.
        return false;
    case SKC_MOUSELEAVE:
        Perform(CM_MOUSELEAVE, 0, 0);
        return true;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

// The read-only filter works skinned or not; true when the message is done.
bool TsCustomComboBoxEx::HandleReadOnly(TMessage& message)
{
    // Item drawing is taken before the read-only test, so list items are painted here whether or
    // not the control is read-only.
    if (message.Msg == WM_DRAWITEM)
        return DrawItemSkinned(message);
    if (!readOnly_)
        return false;
    // Keys outside the filter, such as Tab (9) and Enter (13), pass through, so the focus can
    // still leave the control and a dialog can still be confirmed.
    if (IsKeyMessage(message.Msg) && IsFilteredKey(message.WParam))
        return true;
    if (message.Msg == WM_CHAR || message.Msg == CN_CHAR)
        return true;
    if (message.Msg == WM_COMMAND || message.Msg == CN_COMMAND) {
        const Word code = HIWORD(message.WParam);
        // These notifications are stopped before the class library sees them, so it does not react
        // to a changed selection, edited text or an opening list.
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == CBN_DROPDOWN) {
            message.Result = 1;
            return true;
        }
    }
    return false;
}

void TsCustomComboBoxEx::FocusChanged(bool focused, bool closeList)
{
    skinData_->HasFocus = focused;
    // Resetting the mouse state makes the next mouse move over the inner window count as a new
    // entry, which sets the hot look again and asks for a new leave message.
    skinData_->MouseInside = false;
    skinData_->BackgroundChanged = true;
    if (closeList && DroppedDown())
        SetDroppedDown(false);
}

void TsCustomComboBoxEx::MouseChanged(TMessage& message, bool enter)
{
    // While the list is down, or in the designer, the hot state stays as it is and only the class
    // library gets the message.
    if (DroppedDown() || ComponentState().Contains(csDesigning)) {
        TCustomComboBoxEx::WndProc(message);
        return;
    }
    if (enter && skinData_->MouseInside)
        return;
    // Leaving one inner window often means entering another part of the same control, so the
    // cursor decides. Only the closed height counts: with the top at 100 and a height of 22, a
    // cursor at y 121 is still inside and one at 122 is outside.
    if (!enter) {
        POINT p{};
        GetCursorPos(&p);
        RECT r{};
        GetWindowRect(Handle(), &r);
        r.bottom = r.top + ClosedHeight();
        if (PtInRect(&r, p))
            return;
    }
    if (enter && skinData_->GetSkinManager())
        skinData_->GetSkinManager()->SetActiveControl(Handle());
    skinData_->MouseInside = enter;
    skinData_->BackgroundChanged = true;
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    TCustomComboBoxEx::WndProc(message);
    // A hot combo box glows; leaving it takes every halo away.
    skinData_->RemoveGlow();
    if (enter)
        skinData_->UpdateGlow(false, Handle());
    else
        ClearGlowEffects();
}

// Skinned and ready to paint; true when the message is done.
bool TsCustomComboBoxEx::HandleSkinned(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETFOCUS:
    case CM_ENTER:
    case WM_KILLFOCUS:
    case CM_EXIT: {
        const bool focused = message.Msg == WM_SETFOCUS || message.Msg == CM_ENTER;
        // Once per focus change: a pass nested in it (the focus moving on
        // to the inner window) only reaches the class library; a focus the
        // control cannot take goes the ordinary way.
        if (inFocusChange_) {
            TCustomComboBoxEx::WndProc(message);
            return true;
        }
        if (focused && !CanFocus())
            return false;
        inFocusChange_ = true;
        // The flag is cleared however the block is left, by an exception too; a flag left set
        // would send every later focus change to the class library alone.
        const TScopeExit done([this] { inFocusChange_ = false; });
        FocusChanged(focused, message.Msg == CM_EXIT);
        TCustomComboBoxEx::WndProc(message);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return true;
    }
    case WM_PAINT:
        // No skin painting happens for the outer window here: the picture is put on screen by
        // PaintInner when the inner combo box paints.
        TCustomComboBoxEx::WndProc(message);
        return true;
    case WM_ERASEBKGND:
        // Claiming the background is erased stops the platform from filling it first, which would
        // flash before the picture is copied.
        message.Result = 1;
        return true;
    case WM_SETFONT:
    case CB_SETITEMHEIGHT:
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_CHANGED:
    case CM_MOUSEWHEEL:
        // These messages change how the control looks. They are only marked here and then handled
        // as usual.
        skinData_->BackgroundChanged = true;
        return false;
    case WM_STYLECHANGED:
        FreeListWrapper(false);
        return false;
    case WM_NCPAINT:
        skinData_->SetUpdating(skinData_->PaintSuspended());
        message.Result = 0;
        return true;
    case WM_CTLCOLORLISTBOX:
        ListColorRequest(message);
        return true;
    case WM_COMMAND:
        // A close-up not reflected to the control (a parent outside the
        // class library) still lets the button up.
        if (HIWORD(message.WParam) == CBN_CLOSEUP) {
            buttonPressed_ = false;
            Repaint();
        }
        return false;
    case WM_CTLCOLOREDIT:
        // Before version 6 the drop-down list's edit line lies over the
        // painted face.
        if (!IsWinXPOrLater() && Style() == csExDropDownList) {
            SetBkMode(reinterpret_cast<HDC>(message.WParam), TRANSPARENT);
            message.Result = reinterpret_cast<NativeInt>(GetStockObject(NULL_BRUSH));
            return true;
        }
        return false;
    case WM_PRINT:
        // A print request must deliver a picture even while painting is held back, so the hold is
        // lifted first.
        skinData_->SetUpdating(false);
        PaintToDC(reinterpret_cast<HDC>(message.WParam), Handle());
        return true;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        MouseChanged(message, message.Msg == CM_MOUSEENTER);
        return true;
    case CN_COMMAND:
        switch (HIWORD(message.WParam)) {
        case CBN_DROPDOWN:
            buttonPressed_ = true;
            skinData_->BackgroundChanged = true;
            break;
        case CBN_CLOSEUP:
            skinData_->BackgroundChanged = true;
            buttonPressed_ = false;
            // The class library handles the closing first. The leave message then settles the hot
            // state, which stayed frozen while the list was down; if the cursor is still over the
            // closed control, MouseChanged keeps it hot.
            TCustomComboBoxEx::WndProc(message);
            Perform(CM_MOUSELEAVE, 0, 0);
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            return true;
        default:
            break;
        }
        return false;
    default:
        return false;
    }
}

void TsCustomComboBoxEx::AfterSkinned(TMessage& message)
{
    // Runs after the class library has handled the message, so the rebuilt picture shows the new
    // size, selection or text and not the previous one.
    switch (message.Msg) {
    case WM_SIZE:
    case CB_SETCURSEL:
    case CM_TEXTCHANGED:
    case CM_CHANGED:
        skinData_->BackgroundChanged = true;
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        break;
    case CM_ENABLEDCHANGED:
        skinData_->BackgroundChanged = true;
        if (ComboHandle())
            RedrawWindow(ComboHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        break;
    default:
        // The popup-border question (SKC_POPUPBORDER, 14: SKC_MENUBORDER here)
        // is whether the list is dropped down.
        if (message.Msg == SkinCommandMessage && SkinSubCommand(message.WParam) == SKC_MENUBORDER)
            message.Result = DroppedDown() ? 1 : 0;
        break;
    }
}

void TsCustomComboBoxEx::WndProc(TMessage& message)
{
    // Skin commands come first because applying a skin has to work while none is active yet.
    // Handlers that return true end the message here, so the label follows only those that reach
    // the last line.
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    if (HandleReadOnly(message))
        return;
    if (skinData_->IsSkinned() && ControlReadyForPaint(this)) {
        if (HandleSkinned(message))
            return;
        if (CommonSkinWndProc(message, skinData_))
            return;
        TCustomComboBoxEx::WndProc(message);
        AfterSkinned(message);
    } else {
        TCustomComboBoxEx::WndProc(message);
    }
    FollowWithLabel(message);
}

void TsCustomComboBoxEx::ComboWndProc(TMessage& message)
{
    // This filter comes before the skin test, so it holds without a skin too. Key messages are
    // dropped whatever the key, along with cut, paste, clear and undo.
    if (readOnly_) {
        switch (message.Msg) {
        case WM_DRAWITEM:
            if (DrawItemSkinned(message) && message.Result == 1)
                return;
            break;
        case CN_KEYDOWN:
        case CN_KEYUP:
        case CN_CHAR:
        case CN_SYSKEYDOWN:
        case CN_SYSCHAR:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR:
        case WM_UNDO:
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A click gives the control the focus but never reaches the combo box, so the list
            // does not open.
            if (CanFocus())
                SetFocus();
            return;
        default:
            break;
        }
    }
    if (message.Msg == SkinCommandMessage && SkinSubCommand(message.WParam) == SKC_MOUSELEAVE) {
        Perform(CM_MOUSELEAVE, 0, 0);
        return;
    }
    if (!skinData_->IsSkinned() || !ControlReadyForPaint(this)) {
        CallComboProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Redrawing is switched off around the focus change so that the platform cannot paint its
        // own face over the skin; the RedrawWindow call below then brings up the skinned one.
        SendMessageA(ComboHandle(), WM_SETREDRAW, FALSE, 0);
        CallComboProc(message);
        SendMessageA(ComboHandle(), WM_SETREDRAW, TRUE, 0);
        if (!inFocusChange_) {
            inFocusChange_ = true;
            const TScopeExit done([this] { inFocusChange_ = false; });
            FocusChanged(message.Msg == WM_SETFOCUS, message.Msg == WM_KILLFOCUS);
        }
        RedrawWindow(ComboHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    case WM_PAINT:
        PaintInner();
        return;
    case WM_ERASEBKGND:
        message.Result = 0;
        return;
    case WM_NCPAINT:
        message.Result = 1;
        return;
    case WM_CTLCOLOREDIT: {
        // The drop-down style's edit line on the section's colour.
        CallComboProc(message);
        TsSkinManager* m = skinData_->GetSkinManager();
        // The platform's answer is replaced by the section's colours. The text background and the
        // brush share one colour, so the text does not stand on a strip of its own.
        if (m && m->IsValidSkinIndex(skinData_->SectionIndex)) {
            const TsGeneralData& s = m->Sections[skinData_->SectionIndex];
            HDC dc = reinterpret_cast<HDC>(message.WParam);
            SetBkColor(dc, ColorToRGB(s.Props[0].Color));
            SetTextColor(dc, ColorToRGB(s.Props[0].FontColor));
            message.Result = reinterpret_cast<NativeInt>(EditBrush(s.Props[0].Color));
        }
        return;
    }
    case WM_MOUSEMOVE:
        CallComboProc(message);
        if (!skinData_->MouseInside && !ComponentState().Contains(csDesigning)) {
            // The system sends one WM_MOUSELEAVE per request, so tracking is asked for again at
            // each entry. MouseInside keeps it from being repeated on every move.
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, ComboHandle(), 0};
            TrackMouseEvent(&tme);
            Perform(CM_MOUSEENTER, 0, 0);
        }
        // MouseChanged makes the outer window the active one; the inner window, where the mouse
        // really is, takes that place here.
        if (TsSkinManager* m = skinData_->GetSkinManager();
            m && m->HotWindow != ComboHandle() && !ComponentState().Contains(csDesigning))
            m->SetActiveControl(ComboHandle());
        return;
    case WM_MOUSELEAVE:
        CallComboProc(message);
        Perform(CM_MOUSELEAVE, 0, 0);
        return;
    default:
        CallComboProc(message);
        return;
    }
}

void TsCustomComboBoxEx::FollowWithLabel(const TMessage& message)
{
    // The second argument is false only when the control is disabled and its disabled look is
    // blended.
    if (boundLabel_)
        boundLabel_->FollowControl(message, Enabled() || !disabledKind_.Contains(dkBlended));
}

void TsCustomComboBoxEx::Publish(TPublisher& p)
{
    using T = TsCustomComboBoxEx;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("SkinData", &T::SkinData);
    p.Property("DisabledKind", &T::DisabledKind, &T::SetDisabledKind).Default(TsDisabledKind{dkBlended});
    p.Property("ShowButton", &T::ShowButton, &T::SetShowButton).Default(true);
    p.Property("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    p.Property("BoundLabel", &T::BoundLabel);
}

void TsComboBoxEx::Publish(TPublisher& p) { PublishCommon(p); }

namespace {
// Registering the class lets the form loader create the control from the class name stored in a
// form.
void InitializeComboBoxes()
{
    RegisterClasses({TsComboBoxEx::StaticClass()});
}
const TUnitRegistration registration("sComboBoxes", urSkin, &InitializeComboBoxes, nullptr);
} // namespace
