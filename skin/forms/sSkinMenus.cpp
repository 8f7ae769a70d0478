/*
 * Draws the main menu and popup menus in the manager's skin through owner draw. Switching the skin
 * on walks the application's components and gives menu items measure and draw handlers; switching
 * it off takes the same handlers back. Measuring sizes a popup's rows, and the first row drawn
 * then has a picture of the whole popup window built and stored under the popup's first item.
 * Later rows cut their background out of that picture, so it must exist before a row is composed.
 * The rest of the skin engine reaches this code through hook tables, filled when the unit starts
 * and emptied before its cached pictures are freed.
 */
#include "sSkinMenus.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxMnuWnd.h"
#include "sSkinProvider.h"

// Raised by each popup item measurement and lowered through the ResetItemsMeasured hook, so the
// popup wrappers can tell whether items were measured since they last asked.
bool MenuItemsMeasured = false;
// The fallback of ProviderOfMenu, used when a menu leads to no form or its form names no provider.
TsSkinProvider* MDISkinProvider = nullptr;

namespace {

// Owns the bitmaps of its entries. FindPopupInfo hands out copies that share the bitmap pointer,
// so such a copy must not be used after ClearPopupInfoCache.
std::vector<TvxPopupInfo> popupCache;

// The extra line of the popup asked last (overwritten by every query).
String extraLineSection;
String extraLineCaption;
// Null each time the extra-line event is raised, because ExtraLineQuery frees the previous glyph
// first. BuildPopupBorder frees it again once it is drawn.
TBitmap* extraLineGlyph = nullptr; // owned
// Set while MeasurePopupItem waits for the extra-line event. A handler that causes another item to
// be measured would otherwise raise the event again from within itself.
bool extraLineQuerying = false;
// Computed when a popup's picture is built and read by DrawDivider, which keeps its line to the
// right of the glyph column.
int glyphColumnWidth = 0;
TsMenuItemType currentItemType = smNormal;

// Indexed by the numeric value of the Alignment property, so the order left, right, centre has to
// match that enumeration.
constexpr Cardinal kAlignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
// Magenta, used as the colour key. Its red and blue bytes are equal, so it reads the same as a
// COLORREF and as a 32-bit pixel value.
constexpr Cardinal kKey = 0xFF00FF;

// Setting the pointer to null makes repeated calls harmless, which matters because a query, a
// finished popup and the unit's end may each call this.
void FreeExtraLineGlyph()
{
    delete extraLineGlyph;
    extraLineGlyph = nullptr;
}

// The system's menu font into the font object, bold for the default item,
// in the character set of the form owning the menu.
void AssignMenuFont(TFont* font, TMenuItem* item, bool bold)
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // The system font's own character set is dropped here so that the form's can be applied
        // below. Without a form, DEFAULT_CHARSET stays. If the system call fails, the font object
        // keeps the handle it had.
        metrics.lfMenuFont.lfCharSet = DEFAULT_CHARSET;
        font->SetHandle(CreateFontIndirectA(&metrics.lfMenuFont));
    }
    TMenu* menu = item ? item->GetParentMenu() : nullptr;
    if (TCustomForm* form = menu ? FindOwnerForm(menu) : nullptr)
        font->SetCharset(form->Font()->Charset());
    TFontStyles style = font->Style();
    // Bold is added for a default item and not removed for others, so a menu font that is already
    // bold stays bold.
    if (bold)
        style.Include(fsBold);
    font->SetStyle(style);
}

// The first item of the popup that shows this item.
TMenuItem* FirstItemOf(TMenuItem* item)
{
    // All items of one level give the same answer, which is why it serves as the popup's key in
    // the cache. Visibility plays no part: a hidden first item still identifies its popup.
    TMenuItem* parent = item ? item->Parent() : nullptr;
    return parent && parent->Count() > 0 ? parent->Items(0) : nullptr;
}

// Tells whether a column break occurs at or before the item. The break is tested before the
// identity, so an item that starts a column counts as being in it: with A, B (break) and C the
// answers are false, true and true.
bool HasBreakUpTo(const TMenuItem* item)
{
    const TMenuItem* parent = item->Parent();
    if (!parent)
        return false;
    for (int i = 0; i < parent->Count(); ++i) {
        if (parent->Items(i)->Break() != mbNone)
            return true;
        if (parent->Items(i) == item)
            break;
    }
    return false;
}

// Finds the form provider whose menu bar picture the item is drawn on, by asking the owning form
// with a message.
TsSkinProvider* ProviderOfMenu(TMenu* menu)
{
    // A menu merged into another is drawn on its host's bar.
    if (auto* main = dynamic_cast<TMainMenu*>(menu); main && main->MergedInto())
        menu = main->MergedInto();
    TsSkinProvider* provider = nullptr;
    if (TCustomForm* form = menu ? FindOwnerForm(menu) : nullptr) {
        // A form that has no window yet is not asked, and its menu falls back to MDISkinProvider.
        if (form->HandleAllocated()) {
            // The message result carries an object's address. Going through TObject lets
            // dynamic_cast confirm the type, and an answer of zero becomes null.
            const NativeInt answer = form->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
            provider = dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer));
        }
    }
    return provider ? provider : MDISkinProvider;
}

// Text measured with the flags item sizes use.
TSize MeasureText(HDC dc, const String& text, int width)
{
    // The width given is the limit for wrapping, and DT_CALCRECT only computes the rectangle. A
    // limit of 1 breaks the text at every word, and since a word wider than the limit stretches
    // the rectangle, the result is then as wide as the widest word.
    RECT r{0, 0, width, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_WORDBREAK);
    return TSize{r.right - r.left, r.bottom - r.top};
}

// The text whose size decides the item's size, not the text that is drawn. A divider yields
// nothing, the caption item "-File-" becomes "--File--", and "Open" with the shortcut Ctrl+O
// becomes "OpenCtrl+O".
String ItemText(TMenuItem* item, bool withShortCut)
{
    if (item->Caption() == "-")
        return String();
    if (TsSkinableMenus::IsCaptionItem(item))
        return "-" + item->Caption() + "-";
    return withShortCut ? item->Caption() + ShortCutToText(item->ShortCut()) : item->Caption();
}

void CopyBits(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy)
{
    // Callers pass differences such as the space left below an item, which may be zero or
    // negative. Nothing is copied then.
    if (w > 0 && h > 0)
        BitBlt(dst, x, y, w, h, src, sx, sy, SRCCOPY);
}

// The "vxSysMenu" glyph font: Webdings where the system has it, else the
// system's own symbol font, whose letters for these four glyphs are the same.
HFONT SymbolFont(int height)
{
    HDC screen = GetDC(nullptr);
    // Ten points in pixels: at 96 dpi, 10 * 96 / 72 rounds to 13. The negative sign asks for
    // character height rather than cell height.
    const int pixels = -MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = nullptr;
    for (const char* face : {"Webdings", "Marlett"}) {
        font = CreateFontA(height ? height : pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, face);
        HGDIOBJ old = SelectObject(screen, font);
        char actual[LF_FACESIZE] = {};
        // CreateFontA succeeds even for a face that is not installed, because the system
        // substitutes another. Asking the device context for the face really selected is how a
        // missing font is noticed.
        GetTextFaceA(screen, LF_FACESIZE, actual);
        SelectObject(screen, old);
        if (CompareText(actual, face) == 0)
            break;
        // Deleted only after the old font is back in the device context. When neither face is
        // present the loop ends with null, which the caller has to check; a font that is returned
        // belongs to the caller.
        DeleteObject(font);
        font = nullptr;
    }
    ReleaseDC(nullptr, screen);
    return font;
}

} // namespace

// The button whose drop-down menu is about to show. The first popup item drawn afterwards notifies
// it and clears the pointer.
TControl* MenuSpeedButton = nullptr;
// While this is true, SavedShowHint holds the application's hint setting that DrawPopupItem puts
// back.
bool HintsHiddenForMenu = false;
bool SavedShowHint = true;

namespace {

// Right to left: the class library lays controls out by their BiDiMode
// whatever the system's locale, and the menus follow their menu's. The
// main menu's line mirrors only for bdRightToLeft, a popup for any mode
// but bdLeftToRight.
bool RightToLeft(const TMenu* menu, bool strict)
{
    // An item without a menu is laid out left to right.
    if (!menu)
        return false;
    return strict ? menu->BiDiMode() == bdRightToLeft : menu->BiDiMode() != bdLeftToRight;
}

// A bitmap of the item's: 32 bits lie by their own alpha.
void DrawItemBitmap(TBitmap* target, int x, int y, TBitmap* glyph)
{
    if (glyph->PixelFormat() == pf32bit)
        BlendByAlpha(TRect{x, y, x + glyph->Width(), y + glyph->Height()}, TRect{0, 0, glyph->Width(), glyph->Height()},
                     target, glyph, MakeBackdrop(target, 0, 0), false);
    else
        target->Canvas()->Draw(x, y, glyph);
}

// Mirrors a 32-bit bitmap left to right in place.
void MirrorBitmap(TBitmap* b)
{
    // GDI may still hold drawing calls in its batch. They have to reach the bitmap before its rows
    // are changed directly, or they would land on the mirrored pixels.
    GdiFlush();
    for (int y = 0; y < b->Height(); ++y) {
        // Each row is handled as whole 32-bit pixels, so the bitmap must have that format.
        // Reversing bytes or other units would mix up the colour channels.
        auto* row = static_cast<Cardinal*>(b->ScanLine(y));
        std::reverse(row, row + b->Width());
    }
}

} // namespace

const std::vector<TvxPopupInfo>& PopupInfoCache() { return popupCache; }

// Frees the pictures as well as the entries. The next item drawn in a popup finds nothing and has
// the picture built anew.
void ClearPopupInfoCache()
{
    for (TvxPopupInfo& info : popupCache)
        delete info.Bmp;
    popupCache.clear();
}

// The class library's menu items have no sub-menu image list of their own:
// the menu's Images is the only list to ask.
TPoint GetItemGlyphSize(TMenuItem* item, bool bitmapOnly)
{
    // The item's own bitmap goes before the menu's image list. The list counts even for an item
    // without an image index, so that plain items reserve the same glyph column as their
    // neighbours.
    if (item && item->HasBitmap())
        return TPoint{item->Bitmap()->Width(), item->Bitmap()->Height()};
    // Callers that want the bitmap alone get an empty size here instead of the 16 by 16 default.
    if (bitmapOnly)
        return TPoint{0, 0};
    TMenu* menu = item ? item->GetParentMenu() : nullptr;
    if (menu && menu->Images())
        return TPoint{menu->Images()->Width(), menu->Images()->Height()};
    return TPoint{16, 16};
}

// The extra line stands beside the first column only, so measuring and drawing ask this before
// they reserve room for it.
bool IsBeyondFirstColumn(const TMenuItem* item) { return HasBreakUpTo(item); }

// DrawPopupItem lets this item paint the popup's top and left border. A hidden item gets false,
// because the search stops at the first visible one.
bool IsFirstVisibleItem(const TMenuItem* item)
{
    const TMenuItem* parent = item->Parent();
    if (!parent)
        return false;
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Items(i)->Visible())
            return parent->Items(i) == item;
    return false;
}

// The counterpart for the bottom border, searching from the end.
bool IsLastVisibleItem(const TMenuItem* item)
{
    const TMenuItem* parent = item->Parent();
    if (!parent)
        return false;
    for (int i = parent->Count() - 1; i >= 0; --i)
        if (parent->Items(i)->Visible())
            return parent->Items(i) == item;
    return false;
}

// ---- TsSkinableMenus: the object and its attachment -------------------------

TsSkinableMenus::TsSkinableMenus(TComponent* owner)
    : TComponent(owner), captionFont_(new TFont)
{
    // Any other kind of owner leaves this null. The drawing handlers then return at once, and
    // MenuSupport creates a settings object of its own.
    manager_ = dynamic_cast<TsSkinManager*>(owner);
}

TvxMenuSupport* TsSkinableMenus::MenuSupport() const
{
    if (manager_)
        return manager_->MenuSupport();
    // Created at the first request and kept until the destructor. It is used only while there is
    // no manager, whose settings take precedence.
    if (!ownMenuSupport_)
        ownMenuSupport_ = new TvxMenuSupport;
    return ownMenuSupport_;
}

TsSkinableMenus::~TsSkinableMenus()
{
    manager_ = nullptr;
    delete captionFont_;
    delete ownMenuSupport_;
}

// Looks among the manager's owned components and creates nothing, so callers that merely want to
// update or query menus don't bring the object into being.
TsSkinableMenus* ExistingSkinableMenus(TsSkinManager* manager)
{
    if (!manager)
        return nullptr;
    for (int i = 0; i < manager->ComponentCount(); ++i)
        if (auto* menus = dynamic_cast<TsSkinableMenus*>(manager->Components(i)))
            return menus;
    return nullptr;
}

TsSkinableMenus* TsSkinableMenus::Of(TsSkinManager* manager)
{
    if (!manager)
        return nullptr;
    if (TsSkinableMenus* menus = ExistingSkinableMenus(manager))
        return menus;
    // The manager becomes the owner, so the next search finds this object. That keeps it to one
    // for each manager, and the manager frees it.
    return New<TsSkinableMenus>(manager);
}

// Drops the pointer when the manager is being removed, so that handlers called afterwards see null
// instead of a dead object.
void TsSkinableMenus::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == manager_)
        manager_ = nullptr;
}

void TsSkinableMenus::SetCaptionFont(TFont* value) { captionFont_->Assign(value); }

bool TsSkinableMenus::IsCaptionItem(const TMenuItem* item)
{
    const String& c = item->Caption();
    // The length test separates a divider from a caption: "-Tools-" is a caption and "-" is not.
    // "--" counts as a caption too, with an empty word.
    return c.size() > 1 && c.front() == '-' && c.back() == '-';
}

bool TsSkinableMenus::IsTopMainItem(const TMenuItem* item)
{
    TMenu* menu = item->GetParentMenu();
    // An item without a menu gives a null cast, and the test stops before the menu is used.
    return dynamic_cast<TMainMenu*>(menu) && item->Parent() == menu->Items();
}

void TsSkinableMenus::SyncActive()
{
    // All conditions must hold: a manager, loaded skin data marked active, and the manager itself
    // active.
    SetActive(manager_ && manager_->SkinData && manager_->SkinData->IsActive && manager_->Active());
}

void TsSkinableMenus::SetActive(bool value)
{
    // The component tree is walked only when the state changes. Menus created while the state
    // stays the same are not found this way and need AttachMenu, AttachItems or AttachItem.
    if (value != active_)
        HookAllMenus(value);
}

void TsSkinableMenus::HookAllMenus(bool activate)
{
    // Stored before the early return, so the state is right at design time too, although no menu
    // receives handlers there.
    active_ = activate;
    if (!manager_ || manager_->ComponentState().Contains(csDesigning) || !Application)
        return;
    // With unskinned popups the popup items are treated as if the skin were off, and handlers
    // given earlier are taken away.
    const bool popups = activate && manager_->SkinnedPopups();
    // Follows ownership rather than windows: from the application to its forms and on to whatever
    // they own, at any depth.
    std::function<void(TComponent*)> walk = [&](TComponent* owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            TComponent* c = owner->Components(i);
            if (auto* main = dynamic_cast<TMainMenu*>(c)) {
                // The entries on the bar and the items below them need different handlers, because
                // the bar is painted from the form's picture and a popup from its own.
                InitMainMenu(main, activate);
                for (int k = 0; k < main->Items()->Count(); ++k)
                    AttachItems(main->Items()->Items(k), popups);
            } else if (auto* popup = dynamic_cast<TPopupMenu*>(c)) {
                AttachMenu(popup, activate);
            } else if (auto* item = dynamic_cast<TMenuItem*>(c);
                       item && !dynamic_cast<TMainMenu*>(item->GetParentMenu())) {
                // An item met as a component of its own passes the handlers on to its sub-items;
                // AttachItems does not touch the item it is given. Items of main menus are left
                // out, since the first branch has handled them.
                AttachItems(item, popups);
            }
            walk(c);
        }
    };
    walk(Application);
}

void TsSkinableMenus::InitMainMenu(TMainMenu* menu, bool activate)
{
    if (!menu || !manager_)
        return;
    // The handlers are built as values so that they can be compared. When the skin goes off, only
    // a handler equal to one of these is cleared.
    const TAdvancedMenuDrawItemEvent draw(this, &TsSkinableMenus::DrawMainMenuItem);
    const TMenuMeasureItemEvent measure(this, &TsSkinableMenus::MeasureMainMenuItem);
    for (int i = 0; i < menu->Items()->Count(); ++i) {
        TMenuItem* item = menu->Items()->Items(i);
        if (activate) {
            if (!manager_->Active())
                continue;
            if (!manager_->SkinnedPopups())
                return;
            // Assigned without looking at what is there: on the bar the skin's handlers replace
            // the application's, whereas GiveOrTake leaves those in place.
            item->OnAdvancedDrawItem = draw;
            item->OnMeasureItem = measure;
        } else {
            if (item->OnAdvancedDrawItem == draw)
                item->OnAdvancedDrawItem = nullptr;
            if (item->OnMeasureItem == measure)
                item->OnMeasureItem = nullptr;
        }
    }
    // A menu that is being destroyed, or that has no items, keeps the owner-draw setting it has.
    if (!menu->ComponentState().Contains(csDestroying) && menu->Items()->Count() > 0)
        menu->SetOwnerDraw(activate);
}

namespace {
// Fills only empty handler slots, so an application that draws or measures an item itself keeps
// doing so. Each slot is decided separately, and taking back clears a slot only if it still holds
// this object's handler.
void GiveOrTake(TsSkinableMenus* menus, TMenuItem* item, bool activate)
{
    const TAdvancedMenuDrawItemEvent draw(menus, &TsSkinableMenus::DrawPopupItem);
    const TMenuMeasureItemEvent measure(menus, &TsSkinableMenus::MeasurePopupItem);
    if (activate) {
        if (!item->OnAdvancedDrawItem)
            item->OnAdvancedDrawItem = draw;
        if (!item->OnMeasureItem)
            item->OnMeasureItem = measure;
    } else {
        if (item->OnAdvancedDrawItem == draw)
            item->OnAdvancedDrawItem = nullptr;
        if (item->OnMeasureItem == measure)
            item->OnMeasureItem = nullptr;
    }
}
} // namespace

void TsSkinableMenus::AttachMenu(TPopupMenu* menu, bool activate)
{
    if (!menu || !manager_)
        return;
    const bool on = activate && manager_->SkinnedPopups();
    // The class library's popup menu has no animation setting to switch
    // off; the popup wrapper keeps a skinned popup fully transparent until
    // its frame is drawn, so the system's show animation is not seen.
    menu->SetOwnerDraw(on);
    // Visits each level below the menu's root, so sub-menus are hooked before they open for the
    // first time. The root itself is never shown as a row and gets no handlers.
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            GiveOrTake(this, parent->Items(i), on);
            walk(parent->Items(i));
        }
    };
    walk(menu->Items());
}

void TsSkinableMenus::AttachItems(TMenuItem* item, bool activate)
{
    if (!item)
        return;
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        // Items on the main bar are passed over when attaching, as they need DrawMainMenuItem. The
        // walk still goes into them, because their sub-items are popup rows.
        if (!(activate && IsTopMainItem(sub)))
            GiveOrTake(this, sub, activate);
        AttachItems(sub, activate);
    }
}

// Handles one item without its sub-items and picks the handler pair by where the item stands, on
// the main bar or in a popup.
void TsSkinableMenus::AttachItem(TMenuItem* item, bool activate)
{
    if (!item)
        return;
    if (!activate) {
        GiveOrTake(this, item, false);
        return;
    }
    if (!manager_ || !manager_->SkinnedPopups())
        return;
    if (IsTopMainItem(item)) {
        item->OnAdvancedDrawItem = TAdvancedMenuDrawItemEvent(this, &TsSkinableMenus::DrawMainMenuItem);
        item->OnMeasureItem = TMenuMeasureItemEvent(this, &TsSkinableMenus::MeasureMainMenuItem);
    } else {
        GiveOrTake(this, item, true);
    }
}

// ---- Main-menu items ------------------------------------------------------------

void TsSkinableMenus::MeasureMainMenuItem(TObject* sender, TCanvas* canvas, int& width, int& height)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    // One pixel less than the system's menu height: 19 where that is 20.
    height = GetSystemMetrics(SM_CYMENU) - 1;
    AssignMenuFont(canvas->Font(), nullptr, false);
    String caption;
    // The '&' marks the access key and is not drawn as a character, so it must not add to the
    // width.
    RemoveChar(item->Caption(), '&', caption);
    TSize size{};
    TextSizeOn(canvas, caption, size);
    width = size.cx;
    TMenu* menu = item->GetParentMenu();
    // The six extra pixels are the three before and the three after the glyph in DrawMainMenuItem.
    // A 16-pixel image adds 22, which is where its glyph area ends.
    if (menu && menu->Images() && item->ImageIndex() >= 0)
        width += menu->Images()->Width() + 6;
    else if (item->HasBitmap())
        width += item->Bitmap()->Width() + 6;
}

// Composes the item in a bitmap of its own, in layers: the bar's picture, the skin section, the
// glyph, the caption, the application's event and the fading of a disabled item. The result
// reaches the canvas in one copy, so no half-drawn state is seen.
void TsSkinableMenus::DrawMainMenuItem(TObject* sender, TCanvas* canvas, TRect rect, TOwnerDrawState state)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || !manager_)
        return;
    TsSkinProvider* provider = nullptr;
    try {
        provider = ProviderOfMenu(item->GetParentMenu());
    } catch (const std::exception&) {
        provider = nullptr; // a menu whose form is going: the item is not drawn
    }
    // Until the provider has both its cache and a picture of the bar there is nothing to take the
    // background from, so the item is left undrawn.
    if (!provider || !provider->Cache() || !provider->MenuBarBitmap())
        return;
    TBitmap* line = provider->MenuBarBitmap();
    const int w = std::max(0, rect.Width()), h = std::max(0, rect.Height());
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    // Offset of the item in the menu-line bitmap: the line begins inside the
    // frame, below the title. The real bar gives window coordinates; the
    // frame cache (odReserved1) holds the window at its origin, after the
    // extended border's extra width and title.
    const TPoint shift = state.Contains(odReserved1) ? provider->FrameCacheOrigin() : TPoint{0, 0};
    // With a frame 8 wide, an item at window position 40 reads from x 32 of the line. The same
    // item in a frame cache whose origin is 12 comes with 52, and 52 - 12 - 8 gives 32 again.
    const int x0 = rect.Left - shift.X - provider->FrameWidth();
    const int y0 = rect.Top - shift.Y - provider->MenuLineTop();
    CopyBits(b->Canvas()->Handle(), 0, 0, w, h, line->Canvas()->Handle(), x0, y0);
    // A disabled item is never hot, even with the mouse over it.
    const bool hot = item->Enabled() && (state.Contains(odSelected) || state.Contains(odHotLight));
    // Only items on the real bar are reported to the provider, as their rectangles are in window
    // coordinates. Those in the frame cache are offset by its origin.
    if (!state.Contains(odReserved1))
        provider->NoteMenuLineItem(item, rect, hot);
    const Integer section = manager_->GetSkinIndex("MENUITEM");
    if (manager_->IsValidSkinIndex(section))
        PaintSectionState(section, "MENUITEM", MakeBackdrop(line, x0, y0), false, hot ? 1 : 0, TRect{0, 0, w, h},
                          TPoint{x0, y0}, b.get(), manager_, -1, -1);
    // Starts with no width, so that an item without a glyph has its caption laid out from x 2.
    TRect g{0, 0, 0, h};
    TMenu* menu = item->GetParentMenu();
    // Right to left the glyph stands at the item's right edge.
    const bool rtl = RightToLeft(menu, true);
    if (item->HasBitmap()) {
        TBitmap* glyph = item->Bitmap();
        g.Top = (h - GetItemGlyphSize(item, true).Y) / 2;
        // Three pixels from the edge on either side: in an item 80 wide a 16-pixel glyph stands at
        // 3, or at 61 when right to left.
        g.Left = rtl ? w - glyph->Width() - 3 : 3;
        g.Right = glyph->Width() + g.Left + 3;
        // A disabled right-to-left item keeps its glyph at the right end,
        // where its caption leaves room for it.
        if (!item->Enabled())
            g = TRect{rtl ? g.Left : 3, 1, (rtl ? g.Left : 3) + glyph->Width() + 3, h};
        DrawItemBitmap(b.get(), g.Left, g.Top, glyph);
    } else if (menu && menu->Images() && item->ImageIndex() >= 0) {
        TCustomImageList* images = menu->Images();
        g.Top = (h - images->Height()) / 2;
        g.Left = rtl ? w - images->Width() - 3 : 3;
        g.Right = images->Width() + g.Left + 3;
        images->Draw(b->Canvas(), g.Left, g.Top, item->ImageIndex(), item->Enabled());
    }
    AssignMenuFont(b->Canvas()->Font(), item, state.Contains(odDefault));
    // The caption starts behind the glyph area: a 16-pixel glyph makes g 19 wide and the left edge
    // 21.
    TRect t{2 + g.Width(), 0, w - 2 * margin_ + 2, h};
    // The text is centred, so moving only the left edge out shifts it away from a glyph on the
    // right. With a width of 80, a margin of 2 and a 16-pixel glyph the edges are -17 and 78, and
    // the centre moves from 40 to about 30.
    if (rtl)
        t.Left = 2 - g.Width();
    Cardinal flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP;
    if (provider->Form()->UseRightToLeftReading())
        flags |= DT_RTLREADING;
    if (state.Contains(odNoAccel))
        flags |= DT_HIDEPREFIX;
    // DT_LEFT is zero and adds no bit, so with left alignment the caption stays centred by the
    // DT_CENTER set above.
    flags |= kAlignments[static_cast<int>(alignment_)];
    const Integer colours = manager_->GetSkinIndex("MENULINE");
    if (provider->HasBorderWindow()) { // the extended-border window shows b's alpha: the text goes in opaque
        const bool own = manager_->IsValidSkinIndex(colours);
        WriteAlphaText(b.get(), item->Caption(), true, 0, manager_, own && hot,
                       own ? colours : provider->SkinData()->SectionIndex, flags, t);
    } else if (manager_->IsValidSkinIndex(colours))
        DrawSectionText(b->Canvas(), item->Caption(), true, t, flags, colours, hot ? 1 : 0, manager_);
    else // on the form's own background its own text colour reads, which the system's menu colour may not
        DrawSectionText(b->Canvas(), item->Caption(), true, t, flags, provider->SkinData()->SectionIndex, 0, manager_);
    // The application draws into the bitmap, not on the screen, and g tells it where the glyph
    // went. Its drawing is faded along with the rest if the item is disabled.
    if (OnDrawItem)
        OnDrawItem(item, b->Canvas(), g, state, smTopLine);
    // The bar's picture is mixed into the finished item, so this has to follow every other drawing
    // step or the later ones would stay at full strength.
    if (!item->Enabled())
        BlendBitmapPart(b.get(), line, 102, TRect{x0, y0, x0 + w, y0 + h}, TPoint{0, 0});
    CopyBits(canvas->Handle(), rect.Left, rect.Top, w, h, b->Canvas()->Handle(), 0, 0);
}

// ---- Popup items ------------------------------------------------------------------

Integer TsSkinableMenus::SkinBorderWidth() const
{
    // A negative value means not yet worked out. The result is kept after that, so a change of
    // skin has to set it back to -1, which ResetMenuBorderWidth does.
    if (skinBorderWidth_ >= 0)
        return skinBorderWidth_;
    const Integer mask = manager_ ? manager_->FindMask("MAINMENU", "BORDERSMASK") : -1;
    if (!manager_ || !manager_->IsValidImgIndex(mask)) {
        skinBorderWidth_ = 0;
    } else {
        const Integer width = manager_->Masks[static_cast<std::size_t>(mask)].BorderWidth;
        // A mask without a width of its own counts as 3 pixels wide, while a skin without the mask
        // gives 0.
        skinBorderWidth_ = width > 0 ? width : 3;
    }
    return skinBorderWidth_;
}

Integer TsSkinableMenus::ExtraLineWidth(const TvxPopupInfo& info) const
{
    // Zero unless the extra line is switched on and this popup's query allowed it, so callers can
    // add the result without a test.
    return MenuSupport()->UseExtraLine() && info.LineVisible ? MenuSupport()->ExtraLineWidth() : 0;
}

// Asks the application what the extra line shows for the popup starting with this item. The answer
// is left in the shared variables and the result tells whether to show the line, so
// BuildPopupBorder must use them before another query runs.
bool TsSkinableMenus::ExtraLineQuery(TMenuItem* firstItem)
{
    if (manager_ && manager_->ComponentState().Contains(csDesigning))
        return false;
    if (firstItem && firstItem->Name() == "SkinSelectItem")
        return false;
    // Defaults come first, because the event's handler may change only some of the values or may
    // not be assigned. The line is then visible with the text below.
    extraLineSection = "EXTRALINE";
    FreeExtraLineGlyph();
    extraLineCaption = "Use OnGetExtraLineData event";
    bool visible = true;
    if (manager_ && manager_->OnGetMenuExtraLineData)
        manager_->OnGetMenuExtraLineData(firstItem, extraLineSection, extraLineCaption, extraLineGlyph, visible);
    // The caption is later drawn with TextOutA, which would print the '&' as a character.
    String caption;
    RemoveChar(extraLineCaption, '&', caption);
    extraLineCaption = caption;
    // A refused line has no further use for its glyph. An accepted one keeps it until
    // BuildPopupBorder has drawn it.
    if (!visible)
        FreeExtraLineGlyph();
    return visible;
}

void TsSkinableMenus::PrepareFont(TCanvas* canvas, TMenuItem* item, bool bold)
{
    AssignMenuFont(canvas->Font(), item, bold);
}

// Works out a popup row's size from its text, glyph and spacing. PopupWidth calls it directly too,
// so its side effects, the flag, the attaching and the events, also occur while a popup is drawn
// without a window.
void TsSkinableMenus::MeasurePopupItem(TObject* sender, TCanvas* canvas, int& width, int& height)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || item->ComponentState().Contains(csDestroying))
        return;
    MenuItemsMeasured = true;
    // Items added to this popup after it was attached get the handlers
    // before the system measures them, so no row of it stays plain.
    if (manager_ && manager_->SkinnedPopups())
        AttachItems(item->Parent(), true);
    TvxPopupInfo info;
    // A width of zero makes this a pure lookup. The picture can't be built yet, since the popup's
    // size depends on these very measurements.
    const bool known = FindPopupInfo(item, 0, info, nullptr, 0);
    currentItemType = item->Caption() == "-" ? smDivider : IsCaptionItem(item) ? smCaption : smNormal;
    bool lineVisible = info.LineVisible;
    // A popup already in the cache has its answer stored. For a new one the event is raised for
    // each measured item until the first drawing builds the entry.
    if (!known && !extraLineQuerying) {
        extraLineQuerying = true;
        lineVisible = ExtraLineQuery(FirstItemOf(item));
        extraLineQuerying = false;
    }
    PrepareFont(canvas, item, item->Default());
    const String text = ItemText(item, true);
    // The handler may change the font, so it runs before the text is measured. DrawPopupItem
    // raises the same event before it draws.
    if (manager_ && manager_->OnGetPopupItemData)
        manager_->OnGetPopupItemData(item, TOwnerDrawState(), TvxMenuItemData{canvas->Font()});
    HDC dc = canvas->Handle();
    // Selected explicitly so that MeasureText, which sees only the device context, uses the font
    // as the event left it.
    SelectObject(dc, canvas->Font()->Handle());
    // Normal items wrap at 800 pixels. Captions and dividers use a limit of 1, so that a long
    // caption doesn't widen the popup beyond its widest word.
    const TSize size = MeasureText(dc, text, currentItemType == smNormal ? 800 : 1);
    // With a glyph 16 wide, text of 100, a margin of 2 and a spacing of 8 the width is 32 + 100 +
    // 6 + 8 = 146.
    width = 2 * GetItemGlyphSize(item, false).X + size.cx + 3 * margin_ + spacing_;
    if (MenuSupport()->UseExtraLine() && lineVisible && !IsBeyondFirstColumn(item))
        width += MenuSupport()->ExtraLineWidth();
    height = ItemHeight(canvas, item);
}

// Expects the caller to have set the item's font on the canvas, as MeasurePopupItem and
// PopupHeight do.
int TsSkinableMenus::ItemHeight(TCanvas* canvas, TMenuItem* item)
{
    if (item->Caption() == "-")
        return 2;
    const bool caption = IsCaptionItem(item);
    HDC dc = canvas->Handle();
    SelectObject(dc, canvas->Font()->Handle());
    const TSize size = MeasureText(dc, ItemText(item, !caption), 800);
    // A caption shows no glyph and is as high as its text. For other items the taller of text and
    // glyph counts: 15 against 16 with a margin of 2 gives 16 + 4 + 2 = 22.
    const int content = caption ? size.cy : std::max<int>(size.cy, GetItemGlyphSize(item, false).Y);
    return content + 2 * margin_ + 2;
}

// The height of the tallest column, used when there is no popup window to ask. Hidden items take
// no room, and a break closes the running column before its own item is counted.
int TsSkinableMenus::PopupHeight(TCanvas* canvas, TMenuItem* item)
{
    TMenuItem* parent = item->Parent();
    if (!parent)
        return 0;
    int best = 0, column = 0;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* sub = parent->Items(i);
        if (!sub->Visible())
            continue;
        if (sub->Break() != mbNone) {
            best = std::max(best, column);
            column = 0;
        }
        PrepareFont(canvas, sub, sub->Default());
        column += ItemHeight(canvas, sub);
    }
    // The last column has no break behind it, so it is compared here.
    return std::max(best, column);
}

// Adds up the widest item of each column. Columns of 146 and 120 give 146 + 16 at the break and
// 120 + 12 at the end, 294 in all.
int TsSkinableMenus::PopupWidth(TCanvas* canvas, TMenuItem* item)
{
    TMenuItem* parent = item->Parent();
    if (!parent)
        return 0;
    int total = 0, column = 0;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* sub = parent->Items(i);
        if (!sub->Visible())
            continue;
        if (sub->Break() != mbNone) {
            total += column + 12 + 4;
            column = 0;
        }
        int w = 0, h = 0;
        MeasurePopupItem(sub, canvas, w, h);
        column = std::max(column, w);
    }
    return total + column + 12;
}

// Looks a popup up by one of its items or, with a null item, by its window. With an item and a
// width other than zero a missing entry is built; with width zero nothing is. The result is a copy
// whose bitmap still belongs to the cache.
bool TsSkinableMenus::FindPopupInfo(TMenuItem* item, int width, TvxPopupInfo& info, HWND wnd, int height)
{
    info = TvxPopupInfo{};
    if (item) {
        TMenuItem* first = FirstItemOf(item);
        if (!first)
            return false;
        // The second pass finds the entry that BuildPopupBorder has just appended, and the test on
        // the pass number keeps it from building twice.
        for (int pass = 0; pass < 2; ++pass) {
            for (const TvxPopupInfo& i : popupCache)
                if (i.FirstItem == first) {
                    info = i;
                    return true;
                }
            if (width == 0 || pass == 1)
                return false;
            BuildPopupBorder(first, width, height, wnd);
        }
        return false;
    }
    // Entries built without a window hold a null handle, so a null argument must not match one of
    // them.
    for (const TvxPopupInfo& i : popupCache)
        if (i.Wnd == wnd && wnd) {
            info = i;
            return true;
        }
    return false;
}

// Paints the whole popup window in layers: face, glyph column, border, extra line. Mirroring comes
// after all of them, so that everything changes sides together.
void TsSkinableMenus::BuildPopupBorder(TMenuItem* firstItem, int width, int height, HWND wnd)
{
    TvxPopupInfo info;
    info.FirstItem = firstItem;
    info.Wnd = wnd;
    // Has to come before the painting, because it fills the section name, caption and glyph used
    // for the extra line below, and ExtraLineWidth needs the stored answer.
    info.LineVisible = ExtraLineQuery(firstItem);
    info.Bmp = CreateBitmap32(std::max(0, width), std::max(0, height));
    TBitmap* b = info.Bmp;
    b->Canvas()->Lock();
    // With a margin of 2, a 16-pixel glyph and a spacing of 8 the column is 26 wide.
    glyphColumnWidth = margin_ + GetItemGlyphSize(firstItem, false).X + spacing_;
    const Integer section = manager_ ? manager_->GetSkinIndex("MAINMENU") : -1;
    // Emptied without "MAINMENU" too: an earlier popup's corners must not
    // cut this one's region.
    outlineRects_.clear();
    if (manager_ && manager_->IsValidSkinIndex(section)) {
        const TRect all{0, 0, width, height};
        PaintSectionBackground(section, "MAINMENU", EmptyBackdrop, 0, all, TPoint{0, 0}, b, manager_, -1, -1,
                               static_cast<TColor>(kKey));
        const int sbw = SkinBorderWidth(), e = ExtraLineWidth(info);
        TMenu* menu = firstItem ? firstItem->GetParentMenu() : nullptr;
        TCustomForm* owner = menu ? FindOwnerForm(menu) : nullptr;
        // If the owning form's window has the WS_EX_RIGHT style, no glyph column is painted.
        const bool rightAligned = owner && owner->HandleAllocated() &&
                                  (GetWindowLongPtrA(owner->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT);
        const Integer icoLine = manager_->GetSkinIndex(MenuSupport()->IcoLineSkin());
        if (!rightAligned && !MenuSupport()->IcoLineSkin().empty() && manager_->IsValidSkinIndex(icoLine))
            PaintSectionState(icoLine, MenuSupport()->IcoLineSkin(), MakeBackdrop(b, 0, 0), false, 0,
                              TRect{e + sbw, sbw, e + sbw + glyphColumnWidth, height - sbw}, TPoint{0, 0}, b,
                              manager_, -1, -1);
        // Laid on after the glyph column, so that the border covers its ends.
        const Integer mask = manager_->GetMaskIndex(section, "MAINMENU", "BORDERSMASK");
        if (manager_->IsValidImgIndex(mask))
            PaintMaskRect(b, all, false, manager_, true, 0, manager_->Masks[static_cast<std::size_t>(mask)],
                          MakeBackdrop(b, 0, 0));
        const Integer lineSection = manager_->GetSkinIndex(extraLineSection);
        if (MenuSupport()->UseExtraLine() && info.LineVisible && manager_->IsValidSkinIndex(lineSection)) {
            const TRect x{sbw, sbw, sbw + MenuSupport()->ExtraLineWidth(), height - sbw};
            PaintSectionState(lineSection, extraLineSection, MakeBackdrop(b, 0, 0), false, 0, x, TPoint{0, 0}, b,
                              manager_, -1, -1);
            // The extra line is filled from the bottom up. If it ends at 197, a glyph 16 high
            // stands from 169 to 185 and the caption begins at 161, 8 pixels above the glyph.
            int bottom = x.Bottom - 12;
            if (extraLineGlyph) {
                b->Canvas()->Draw(x.Left + (x.Width() - extraLineGlyph->Width()) / 2, bottom - extraLineGlyph->Height(),
                                  extraLineGlyph);
                bottom -= extraLineGlyph->Height() + 8;
            }
            if (!extraLineCaption.empty()) {
                TFont* f = MenuSupport()->ExtraLineFont();
                const bool bold = f->Style().Contains(fsBold);
                // Angles are in tenths of a degree: -2700 is the same as a quarter turn
                // anticlockwise, so the text runs upwards.
                HFONT font = CreateFontA(f->Height(), 0, -2700, -2700, bold ? 700 : 400,
                                         f->Style().Contains(fsItalic), f->Style().Contains(fsUnderline),
                                         f->Style().Contains(fsStrikeOut), static_cast<DWORD>(f->Charset()), 0, 0, 0,
                                         0, f->Name().c_str());
                HDC dc = b->Canvas()->Handle();
                HGDIOBJ old = SelectObject(dc, font);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, static_cast<COLORREF>(
                                     ColorToRGB(manager_->Sections[static_cast<std::size_t>(lineSection)].FontColor)));
                TEXTMETRICA tm{};
                GetTextMetricsA(dc, &tm);
                TextOutA(dc, x.Left + (x.Width() - tm.tmHeight) / 2, bottom, extraLineCaption.c_str(),
                         static_cast<int>(extraLineCaption.size()));
                // The font has to leave the device context before it is deleted.
                SelectObject(dc, old);
                DeleteObject(font);
            }
            FreeExtraLineGlyph();
        }
        if (RightToLeft(menu, false))
            MirrorBitmap(b);
        // Collects the parts of the mask's top and bottom edges in the key colour. They are the
        // corners that DrawPopupWindowBorder cuts from the window's shape.
        if (manager_->IsValidImgIndex(mask)) {
            TsMaskData& m = manager_->Masks[static_cast<std::size_t>(mask)];
            CollectKeyColorRuns(outlineRects_, width, m, 0, false);
            CollectKeyColorRuns(outlineRects_, width, m, height - MaskWidthBottom(m), true);
        }
        // Without a window the border can't be drawn yet. DrawPopupItem then posts a message, so
        // that it can be done once the window is there.
        if (wnd)
            DrawPopupWindowBorder(wnd, b);
    }
    b->Canvas()->Unlock();
    // Appended only when the picture is complete, and from here on the cache owns the bitmap.
    // Lookups made by handlers during the build do not find the popup.
    popupCache.push_back(info);
}

void TsSkinableMenus::DrawPopupWindowBorder(HWND wnd, TBitmap* image)
{
    // The messages and the region change below may lead back here. The flag turns such a nested
    // call away until the outer one is done.
    if (borderDrawing_ || !IsNTPlatform || !image || !wnd)
        return;
    // The popup-menu wrapper answers 1 when it has set the region itself.
    if (SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_SETUPDATING), 0) != 0)
        return;
    SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_POPUPBORDER), 0);
    borderDrawing_ = true;
    HRGN region = CreateRectRgn(0, 0, image->Width(), image->Height());
    // Each part only needs to live until it has been subtracted, so it is deleted at once.
    auto cut = [&](const TRect& r) {
        HRGN part = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
        CombineRgn(region, region, part, RGN_DIFF);
        DeleteObject(part);
    };
    if (outlineRects_.empty())
        cut(TRect{0, 0, 1, 1});
    for (const TRect& r : outlineRects_)
        cut(r);
    // After a successful call the system owns the region, and it must not be deleted or used
    // again. Only on failure is it still ours to free.
    if (!SetWindowRgn(wnd, region, TRUE))
        DeleteObject(region);
    // The border lies outside the client area, so it needs the device context of the whole window.
    if (HDC dc = GetWindowDC(wnd)) {
        CopyFrameStrips(dc, 0, 0, image->Width(), image->Height(), image->Canvas()->Handle(), 0, 0, 3);
        ReleaseDC(wnd, dc);
    }
    borderDrawing_ = false;
}

void TsSkinableMenus::DrawSysMenuGlyph(TBitmap* bmp, TMenuItem* item, const TRect& r, bool hot, int& glyphWidth,
                                       bool rtl)
{
    const char* glyph = nullptr;
    // The items of such a menu carry the system command in Tag. For any other value the method
    // returns without drawing and leaves glyphWidth as it was.
    switch (item->Tag()) {
    case SC_MINIMIZE: glyph = "0"; break;
    case SC_MAXIMIZE: glyph = "1"; break;
    case SC_CLOSE: glyph = "r"; break;
    case SC_RESTORE: glyph = "2"; break;
    default: return;
    }
    HFONT font = SymbolFont(0);
    if (!font)
        return;
    TCanvas* canvas = bmp->Canvas();
    HDC dc = canvas->Handle();
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, glyph, 1, &size);
    const int t = size.cy;
    // The symbol's height serves as its width too. In a row 22 high a symbol of 13 starts at 4
    // from the top. Right to left in a row 140 wide, the box runs from 123 to 136.
    TRect box{4, (r.Height() - t) / 2, t + 14, (r.Height() - t) / 2 + t};
    if (rtl)
        box = TRect{r.Right - t - 4, box.Top, r.Right - 4, box.Bottom};
    // Widens the caller's glyph width if needed, so that the caption doesn't run into the symbol.
    glyphWidth = std::max(glyphWidth, t);
    // The old font goes back first, as the canvas is about to take the new one over. DrawPopupItem
    // calls PrepareFont afterwards, so the caption isn't written in symbols.
    SelectObject(dc, old);
    canvas->Font()->SetHandle(font); // the canvas owns it from here
    const Integer section = manager_->GetSkinIndex("MENUITEM");
    WriteSectionText(canvas, glyph, true, box, DT_SINGLELINE | DT_VCENTER | (rtl ? DT_RIGHT : DT_LEFT) | DT_NOPREFIX,
                     section, hot ? 1 : 0, manager_);
}

void TsSkinableMenus::DrawDivider(TCanvas* canvas, const TRect& r, const TvxPopupInfo& info, TMenuItem* item)
{
    // The extra line stands left of the first column only: an item of a
    // later column starts right at its own left edge, with no gap for it.
    const int e = ExtraLineWidth(info) * (IsBeyondFirstColumn(item) ? 0 : 1);
    const Integer mask = manager_->GetMaskIndex(manager_->GetSkinIndex("DIVIDERV"), "DIVIDERV", "BORDERSMASK");
    // Given relative to the item. With no extra line, a margin of 2 and a spacing of 8 the left
    // end would be 10; a glyph column of 26 moves it to 28.
    TRect d{e + margin_ + spacing_, 0, r.Width() - margin_, r.Height()};
    if (d.Left < e + glyphColumnWidth)
        d.Left = e + glyphColumnWidth + 2;
    TBitmap* image = info.Bmp;
    if (!manager_->IsValidImgIndex(mask)) {
        // The popup's picture covers the whole window while r counts from the client area, so
        // clientOffset_ is added to read the pixels lying under this item.
        if (image)
            CopyBits(canvas->Handle(), r.Left, r.Top, r.Width(), r.Height(), image->Canvas()->Handle(),
                     r.Left + clientOffset_.X, r.Top + clientOffset_.Y);
        TColor colour = manager_->SkinData->BorderColor;
        // The key colour is not a colour to draw with, so the system's shadow colour stands in for
        // it.
        if (colour == static_cast<TColor>(kKey))
            colour = clBtnShadow;
        HPEN pen = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(colour)));
        HDC dc = canvas->Handle();
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, r.Left + d.Left, r.Top, nullptr);
        LineTo(dc, r.Left + d.Right, r.Top);
        SelectObject(dc, old);
        DeleteObject(pen);
        return;
    }
    // With a mask the divider is put together off screen over a piece of the popup's picture,
    // which then shows through wherever the mask is transparent.
    std::unique_ptr<TBitmap> b(CreateBitmap32(r.Width(), r.Height()));
    if (image)
        CopyBits(b->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), image->Canvas()->Handle(), r.Left + clientOffset_.X,
                 r.Top + clientOffset_.Y);
    PaintMaskRect(b.get(), d, false, manager_, true, 0, manager_->Masks[static_cast<std::size_t>(mask)],
                  MakeBackdrop(b.get(), 0, 0));
    CopyBits(canvas->Handle(), r.Left, r.Top, r.Width(), r.Height(), b->Canvas()->Handle(), 0, 0);
}

void TsSkinableMenus::DrawCaptionItem(TCanvas* canvas, const TRect& r, const TvxPopupInfo& info, TMenuItem* item)
{
    // As for a divider: no extra-line gap beyond the first column.
    const int e = ExtraLineWidth(info) * (IsBeyondFirstColumn(item) ? 0 : 1);
    const int w = r.Width(), h = r.Height();
    std::unique_ptr<TBitmap> q(CreateBitmap32(w, h));
    // Leaves out the extra line and a rim of one pixel, both of which are copied from the popup's
    // picture below.
    const TRect inner{e + 1, 1, w - 1, h - 1};
    Integer section = manager_->GetSkinIndex("MENUCAPTION");
    String name = "MENUCAPTION";
    if (!manager_->IsValidSkinIndex(section)) {
        section = manager_->GetSkinIndex("TOOLBAR");
        name = "TOOLBAR";
    }
    TBitmap* image = info.Bmp;
    // Without a caption section the item stands on the popup's own face
    // (a new bitmap is black, and the text would vanish in it).
    if (image && !manager_->IsValidSkinIndex(section))
        CopyBits(q->Canvas()->Handle(), 0, 0, w, h, image->Canvas()->Handle(), r.Left + clientOffset_.X,
                 r.Top + clientOffset_.Y);
    if (image) {
        if (e > 0)
            CopyBits(q->Canvas()->Handle(), 0, 0, e + 1, h, image->Canvas()->Handle(), r.Left + clientOffset_.X,
                     r.Top + clientOffset_.Y);
        CopyFrameStrips(q->Canvas()->Handle(), 0, 0, w, h, image->Canvas()->Handle(), r.Left + clientOffset_.X,
                        r.Top + clientOffset_.Y, 1);
    }
    // The backdrop starts at the point of the popup's picture that lies under the corner of inner,
    // hence the extra e + 1 and 1. Otherwise transparent parts of the section would show a shifted
    // background.
    if (manager_->IsValidSkinIndex(section))
        PaintSectionState(section, name, image ? MakeBackdrop(image, e + r.Left + clientOffset_.X + 1, r.Top + clientOffset_.Y + 1) : EmptyBackdrop, false, 0,
                          inner, TPoint{0, 0}, q.get(), manager_, -1, -1);
    q->Canvas()->Font()->Assign(captionFont_);
    // The word between the dashes.
    const String& c = item->Caption();
    const std::size_t start = c.find_first_not_of('-');
    // For "-Tools-" the start is 1 and the next dash is at 6, which gives "Tools". The word ends
    // at the first dash after it starts, and a caption made of dashes alone gives an empty word.
    const String word = start == String::npos ? String() : c.substr(start, c.find('-', start) - start);
    TRect t{e, margin_ + 2, w, h - margin_ - 2};
    WriteSectionText(q->Canvas(), word, true, t, 0x100015, section, 0, manager_);
    CopyBits(canvas->Handle(), r.Left, r.Top, w, h, q->Canvas()->Handle(), 0, 0);
}

// Draws one popup row and also the parts of the popup around it that no row covers: the border,
// the space below a column and the gap between columns. The popup's picture is fetched first, or
// built on the first call, since everything else copies from it.
void TsSkinableMenus::DrawPopupItem(TObject* sender, TCanvas* canvas, TRect rect, TOwnerDrawState state)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || !manager_ || !manager_->Active())
        return;
    // Multiplies the extra line's width: 1 in the first column and 0 in later ones, which have no
    // extra line beside them.
    const int k = IsBeyondFirstColumn(item) ? 0 : 1;
    // The speed button whose menu this is learns that it shows, and the
    // application's hints come back.
    if (TControl* button = MenuSpeedButton) {
        if (HintsHiddenForMenu && Application)
            Application->SetShowHint(SavedShowHint);
        HintsHiddenForMenu = false;
        // Cleared before the message is sent, so that a redraw caused by the button does not
        // notify it a second time.
        MenuSpeedButton = nullptr;
        SendSkinCommandTo(button, kSpeedButtonMenuShown, 0);
    }
    const bool rtl = RightToLeft(item->GetParentMenu(), false);
    canvas->Lock();
    // Releases the lock on any way out, including an exception from an application's event
    // handler.
    TScopeExit unlock([&] { canvas->Unlock(); });
    // Null when the canvas draws into memory instead of a window; the popup's size then has to be
    // computed.
    HWND wnd = IsNTPlatform ? WindowFromDC(canvas->Handle()) : nullptr;
    int width = 0, height = 0;
    RECT wr{};
    clientOffset_ = TPoint{borderWidth_, borderWidth_};
    if (wnd && GetWindowRect(wnd, &wr)) {
        width = wr.right - wr.left;
        height = wr.bottom - wr.top;
        // The items are placed from the client area's corner: the image's
        // pixels under an item are read from where that corner is.
        POINT corner{0, 0};
        ClientToScreen(wnd, &corner);
        // The client corner relative to the window: a window at 100 whose client area starts at
        // 103 gives 3.
        clientOffset_ = TPoint{corner.x - wr.left, corner.y - wr.top};
    } else {
        wnd = nullptr;
        TCanvas measure;
        HDC screen = GetDC(nullptr);
        measure.SetHandle(screen);
        // Sums up the items and adds the border on both sides, standing in for the window's real
        // rectangle.
        width = PopupWidth(&measure, item) + 2 * borderWidth_;
        height = PopupHeight(&measure, item) + 2 * borderWidth_;
        // The screen's device context is taken out of the canvas before it is released, so the
        // canvas doesn't keep a handle that is no longer valid.
        measure.SetHandle(nullptr);
        ReleaseDC(nullptr, screen);
    }
    TvxPopupInfo info;
    FindPopupInfo(item, width, info, wnd, height);
    const int e = ExtraLineWidth(info);
    TBitmap* image = info.Bmp;
    if (wnd && image) {
        HDC dc = GetWindowDC(wnd);
        HDC src = image->Canvas()->Handle();
        const int bw = borderWidth_;
        // The rows share the work of painting the border: the first visible one does the top and
        // the left, the last one the bottom, and each one the stretch of right border beside
        // itself.
        if (IsFirstVisibleItem(item)) {
            CopyBits(dc, 0, 0, image->Width(), bw, src, 0, 0);
            CopyBits(dc, 0, 0, k * e + std::max<int>(SkinBorderWidth(), bw), image->Height(), src, 0, 0);
        }
        if (IsLastVisibleItem(item))
            CopyBits(dc, 0, image->Height() - bw, image->Width(), bw, src, 0, image->Height() - bw);
        CopyBits(dc, image->Width() - bw, bw + rect.Top, bw, rect.Height(), src, image->Width() - bw, bw + rect.Top);
        ReleaseDC(wnd, dc);
    } else if (!wnd && Application && Application->Handle()) {
        // Without the window the application's hook draws the border later.
        MSG pending;
        // Every row comes through here, so one message is posted only if neither kind of border
        // request is waiting already. The peek leaves a waiting message in the queue.
        if (!PeekMessageA(&pending, Application->Handle(), kPopupBorderOfItem, kPopupBorderOfWindow, PM_NOREMOVE))
            PostMessageA(Application->Handle(), kPopupBorderOfItem, 0, reinterpret_cast<LPARAM>(item));
    }
    if (item->Caption() == "-") {
        currentItemType = smDivider;
        DrawDivider(canvas, rect, info, item);
    } else if (IsCaptionItem(item)) {
        currentItemType = smCaption;
        FindPopupInfo(item, 0, info, wnd, 0);
        DrawCaptionItem(canvas, rect, info, item);
    } else if (image) {
        currentItemType = smNormal;
        HDC src = image->Canvas()->Handle();
        TMenuItem* parent = item->Parent();
        const int index = parent->IndexOf(item);
        const bool nextBreaks = index + 1 < parent->Count() && parent->Items(index + 1)->Break() != mbNone;
        const int ox = clientOffset_.X, oy = clientOffset_.Y, clientHeight = image->Height() - 2 * oy;
        // The last row of a column or popup also fills the empty space below it. In a client area
        // 194 high with the row ending at 150, that is 44 lines.
        if (nextBreaks || (index == parent->Count() - 1 && rect.Bottom < clientHeight))
            CopyBits(canvas->Handle(), rect.Left, rect.Bottom, rect.Width(), clientHeight - rect.Bottom, src,
                     rect.Left + ox, rect.Bottom + oy);
        // The four pixels left of a new column belong to no row, so the item that starts the
        // column paints them over the full height.
        if (item->Break() != mbNone)
            CopyBits(canvas->Handle(), rect.Left - 4, 0, 4, clientHeight, src, rect.Left - 4 + ox, oy);
        // The row is composed without the extra line: 146 wide with a line of 20 leaves 126. The
        // clamp keeps the bitmap's width from going negative.
        const int pw = std::max(rect.Width() - k * e, 0), ph = rect.Height();
        std::unique_ptr<TBitmap> p(CreateBitmap32(pw, ph));
        const int px = k * e + rect.Left;
        CopyBits(p->Canvas()->Handle(), 0, 0, pw, ph, src, px + ox, rect.Top + oy);
        // The highlighted background needs a real selection, while the text's hot colours also
        // come with hot light. A disabled item gets neither.
        const bool selected = item->Enabled() && state.Contains(odSelected);
        const bool hot = item->Enabled() && (state.Contains(odSelected) || state.Contains(odHotLight));
        const Integer section = manager_->GetSkinIndex("MENUITEM");
        if (manager_->IsValidSkinIndex(section))
            PaintSectionState(section, "MENUITEM", MakeBackdrop(image, px + ox, rect.Top + oy), false, selected ? 1 : 0,
                              TRect{0, 0, pw, ph}, TPoint{0, 0}, p.get(), manager_, -1, -1);
        TMenu* menu = item->GetParentMenu();
        const bool hasImage = menu && menu->Images() && item->ImageIndex() >= 0;
        int glyphWidth = GetItemGlyphSize(item, false).X;
        // Only an item without a picture gets a check mark. A checked item that has one keeps it
        // and gets a frame around it instead, drawn by checkedFrame.
        if (state.Contains(odChecked) && !item->HasBitmap() && !hasImage) {
            // Radio items and ordinary ones look for different marks, and both fall back to
            // "BOXCHECKED" if the skin lacks theirs.
            Integer mask = manager_->FindMask("GLOBALINFO", item->RadioItem() ? "RADIOCHECKED" : "CHECK");
            if (!manager_->IsValidImgIndex(mask))
                mask = manager_->FindMask("GLOBALINFO", "BOXCHECKED");
            if (manager_->IsValidImgIndex(mask)) {
                const TsMaskData& m = manager_->Masks[static_cast<std::size_t>(mask)];
                const int mh = MaskStateHeight(m);
                // Right to left the place is mirrored: the margin moves the
                // mark inwards, away from the right edge.
                const int mx = rtl ? pw - 2 - MaskFrameWidth(m) - margin_ : 2 + margin_;
                DrawMaskGlyph(p.get(), TPoint{mx, (ph - mh) / 2}, selected ? 1 : 0, MakeBackdrop(p.get(), 0, 0), m, 1);
            }
        }
        auto checkedFrame = [&](const TRect& r) {
            const Integer s = manager_->GetSkinIndex("SPEEDBUTTON_SMALL");
            if (state.Contains(odChecked) && manager_->IsValidSkinIndex(s))
                PaintSectionState(s, "SPEEDBUTTON_SMALL", MakeBackdrop(p.get(), 0, 0), false, 2,
                                  TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1}, TPoint{0, 0}, p.get(),
                                  manager_, -1, -1);
        };
        if (hasImage) {
            TCustomImageList* images = menu->Images();
            const int top = (ph - images->Height()) / 2;
            // Centred in height and at most 3 from the side: a 16-pixel image in a row of 22
            // stands at 3, 3. One that is 24 high gets -1 for both and is clipped evenly at top
            // and bottom.
            const int left = rtl ? pw - top - images->Width() : std::min(3, top);
            checkedFrame(TRect{left, top, left + images->Width(), top + images->Height()});
            images->Draw(p->Canvas(), left, top, item->ImageIndex(), item->Enabled());
        } else if (menu && menu->Name().rfind("vxSysMenu", 0) == 0) {
            DrawSysMenuGlyph(p.get(), item, TRect{0, 0, pw, ph}, hot, glyphWidth, rtl);
        } else if (item->HasBitmap()) {
            TBitmap* glyph = item->Bitmap();
            const int top = (ph - glyph->Height()) / 2;
            const int left = rtl ? pw - top - glyph->Width() : std::min(3, top);
            checkedFrame(TRect{left, top, left + glyph->Width(), top + glyph->Height()});
            DrawItemBitmap(p.get(), left, top, glyph);
        }
        // Must follow the glyph, as DrawSysMenuGlyph leaves the symbol font on this canvas.
        PrepareFont(p->Canvas(), item, state.Contains(odDefault));
        // Kept so that a colour chosen by the handler can be recognised. A handler that sets the
        // very same colour counts as not having chosen one.
        TColor colourBefore = p->Canvas()->Font()->Color();
        if (manager_ && manager_->OnGetPopupItemData)
            manager_->OnGetPopupItemData(item, state, TvxMenuItemData{p->Canvas()->Font()});
        const bool ownColour = p->Canvas()->Font()->Color() != colourBefore;
        TRect cr{0, 0, rect.Width(), rect.Height()};
        if (rtl) {
            // The rectangle spans the whole row while the bitmap lacks the extra line, so e comes
            // off too. With a row of 146, a glyph of 16, a margin of 2, a spacing of 8 and a line
            // of 20 the caption ends at 98.
            cr.Right -= glyphWidth + 2 * margin_ + spacing_ + e;
        } else {
            cr.Left += glyphWidth + 2 * margin_ + spacing_;
        }
        cr.Top += 1;
        String caption = item->Caption(), tabText;
        Cardinal flags;
        if (const std::size_t tab = caption.find('\t'); tab != String::npos) {
            // "Copy\tCtrl+C" is split into "Copy", written at the left, and "Ctrl+C", written at
            // the far end once the caption is done.
            tabText = caption.substr(tab + 1);
            caption = caption.substr(0, tab);
            flags = DT_LEFT;
        } else if (!caption.empty() && caption[0] == 8) {
            // A leading character 8 asks for right alignment and is not drawn itself. The six
            // spaces hold the text off the right edge.
            caption = caption.substr(1) + "      ";
            flags = DT_RIGHT;
        } else {
            flags = kAlignments[static_cast<int>(alignment_)];
        }
        flags |= DT_EXPANDTABS | DT_VCENTER | DT_NOCLIP;
        // DT_VCENTER works only together with DT_SINGLELINE, so a caption with line breaks starts
        // at the top of its rectangle.
        flags |= caption.find('\r') != String::npos ? DT_WORDBREAK : DT_SINGLELINE;
        // DT_LEFT is zero, so clearing DT_CENTER is what matters here; right alignment then
        // replaces whatever was chosen above.
        if (rtl)
            flags = (flags & ~static_cast<Cardinal>(DT_LEFT | DT_CENTER)) | DT_RIGHT | DT_RTLREADING;
        if (state.Contains(odNoAccel))
            flags |= DT_HIDEPREFIX;
        cr.Top += margin_;
        cr.Bottom -= margin_;
        // The rectangles are in P's coordinates already: P starts after the
        // extra line, so nothing moves them again here.
        auto write = [&](const String& text, TRect r, Cardinal f) {
            // A colour chosen by the application is drawn straight with GDI, since
            // WriteSectionText would take the colour from the skin section.
            if (ownColour) {
                HDC dc = p->Canvas()->Handle();
                SelectObject(dc, p->Canvas()->Font()->Handle());
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(p->Canvas()->Font()->Color())));
                RECT rr{r.Left, r.Top, r.Right, r.Bottom};
                DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rr, f);
            } else {
                WriteSectionText(p->Canvas(), text, true, r, f, section, hot ? 1 : 0, manager_);
            }
        };
        write(caption, cr, flags);
        const String keys = ShortCutToText(item->ShortCut());
        // The keys end 8 pixels before the row's edge: 40 pixels of text in a row of 146 without
        // an extra line run from 98 to 138. The e taken off allows for the narrower bitmap.
        if (!keys.empty()) {
            TSize size{};
            TextSizeOn(p->Canvas(), keys, size);
            // Right to left the keys stand at the item's left end.
            TRect sr = rtl ? TRect{6, 0, 6 + size.cx, rect.Height()}
                           : TRect{rect.Width() - size.cx - 8 - e, 0, rect.Width() - 8 - e, rect.Height()};
            write(keys, sr, DT_SINGLELINE | DT_VCENTER | (rtl ? DT_RTLREADING : 0));
        }
        if (!tabText.empty()) {
            TRect tr = cr;
            if (rtl) {
                // Mirrored, as the shortcut keys: at the item's left end.
                tr.Left = 8;
                write(tabText, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_RTLREADING);
            } else {
                tr.Right -= 8 + e;
                tr.Left -= e;
                write(tabText, tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
        }
        // As on the main bar, the application draws into the bitmap before a disabled item is
        // faded, so its drawing fades too.
        if (OnDrawItem)
            OnDrawItem(item, p->Canvas(), TRect{0, 0, pw, ph}, state, smNormal);
        // The rectangle names the part of the popup's picture lying under this row, so the item
        // fades towards its own background.
        if (!item->Enabled())
            BlendBitmapRect(p.get(), 0, 0, image,
                            TRect{px + ox, rect.Top + oy, px + ox + pw, rect.Top + oy + ph},
                            0.4, kKey);
        CopyBits(canvas->Handle(), px, rect.Top, pw, ph, p->Canvas()->Handle(), 0, 0);
        // Every system this program runs on (NT, version 6 and above)
        // wants the extra-line column copied under the first item.
        if (parent->Items(0) == item && e > 0)
            CopyBits(canvas->Handle(), 0, 0, k * e, image->Height(), src, ox, oy);
    }
    // The item's own event comes last and draws on the real canvas, over the finished row.
    // Dividers and captions reach it as well.
    if (item->OnDrawItem)
        item->OnDrawItem(item, canvas, rect, state.Contains(odSelected));
}

void TsSkinableMenus::Publish(TPublisher& p)
{
    p.Property("Alignment", &TsSkinableMenus::Alignment, &TsSkinableMenus::SetAlignment);
    p.Property("BevelWidth", &TsSkinableMenus::BevelWidth, &TsSkinableMenus::SetBevelWidth).Default(Integer(0));
    p.Property("BorderWidth", &TsSkinableMenus::BorderWidth, &TsSkinableMenus::SetBorderWidth).Default(Integer(3));
    p.Property("CaptionFont", &TsSkinableMenus::CaptionFont, &TsSkinableMenus::SetCaptionFont);
    p.Property("SkinBorderWidth", &TsSkinableMenus::SkinBorderWidth, &TsSkinableMenus::SetSkinBorderWidth);
    p.Property("Margin", &TsSkinableMenus::Margin, &TsSkinableMenus::SetMargin).Default(Integer(2));
    p.Property("Spacing", &TsSkinableMenus::Spacing, &TsSkinableMenus::SetSpacing).Default(Integer(8));
    p.Property("MenuSupport", &TsSkinableMenus::MenuSupport);
    p.Property("OnDrawItem", &TsSkinableMenus::OnDrawItem);
}

namespace {

// The popup window that shows the items of the item's menu level: the open
// "#32768" window of this thread whose menu's first entry is an item of
// that level (owner-drawn entries carry their item).
HWND PopupWindowOfItem(TMenuItem* item)
{
    struct Search {
        TMenuItem* parent;
        HWND found;
    } search{item ? item->Parent() : nullptr, nullptr};
    if (!search.parent)
        return nullptr;
    // The call returns only when the search is over, so the callback may safely write to the local
    // structure it gets by address.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(wnd) || ReadWindowClassName(wnd) != "#32768")
                return TRUE;
            const auto menu = reinterpret_cast<HMENU>(SendMessageA(wnd, MN_GETHMENU, 0, 0));
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            // An entry with no item data is not owner-drawn and can't be matched, so the search
            // goes on with the next window.
            if (!menu || !GetMenuItemInfoA(menu, 0, TRUE, &info) || !info.dwItemData)
                return TRUE;
            // The window's first entry is compared with every item of the level, because hidden
            // items are not in the system's menu and the first entry need not be Items(0).
            for (int i = 0; i < s->parent->Count(); ++i)
                if (reinterpret_cast<ULONG_PTR>(s->parent->Items(i)) == info.dwItemData) {
                    s->found = wnd;
                    return FALSE;
                }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void SyncMenus(TsSkinManager* manager)
{
    if (TsSkinableMenus* menus = ExistingSkinableMenus(manager))
        menus->SyncActive();
}

void AttachPopupMenu(TsSkinManager* manager, TPopupMenu* menu, bool activate)
{
    if (manager && menu)
        TsSkinableMenus::Of(manager)->AttachMenu(menu, activate);
}

// Serves both kinds of posted border request, one naming an item and one naming a window. With an
// item, the window passed in is replaced by the one found for it.
void DrawPopupBorder(TsSkinManager* manager, TMenuItem* item, HWND popup)
{
    TsSkinableMenus* menus = ExistingSkinableMenus(manager);
    if (!menus)
        return;
    if (item)
        popup = PopupWindowOfItem(item);
    // The window may have closed, and its handle may even belong to another window by the time the
    // request arrives, so the class is checked again.
    if (!popup || ReadWindowClassName(popup) != "#32768")
        return;
    TvxPopupInfo info;
    // Looks only for a picture that exists already; with width zero nothing is built here.
    if (menus->FindPopupInfo(item, 0, info, item ? nullptr : popup, 0) && info.Bmp)
        menus->DrawPopupWindowBorder(popup, info.Bmp);
}

// The width is worked out again from the current skin when it is next asked for.
void ResetMenuBorderWidth(TsSkinManager* manager)
{
    if (TsSkinableMenus* menus = TsSkinableMenus::Of(manager))
        menus->SetSkinBorderWidth(-1);
}

// What the popup-menu wrappers (a library below) read of the skinned menus.
bool ItemsMeasuredNow() { return MenuItemsMeasured; }
void ResetItemsMeasured() { MenuItemsMeasured = false; }

// The bitmap stays the property of the cache: the caller must not free it, nor keep it past
// ClearPopupInfoCache.
TBitmap* BorderImageOfPopup(TsSkinManager* manager, HWND popup)
{
    TsSkinableMenus* menus = ExistingSkinableMenus(manager);
    TvxPopupInfo info;
    return menus && menus->FindPopupInfo(nullptr, 0, info, popup, 0) ? info.Bmp : nullptr;
}

// A wrapped control's own popup menu, on WM_CONTEXTMENU.
void AttachControlsPopupMenu(TsSkinManager* manager, TControl* control)
{
    // The manager's state is passed on, so with the skin off this takes the handlers away instead
    // of giving them.
    if (manager && control && control->PopupMenu())
        AttachPopupMenu(manager, control->PopupMenu(), manager->Active());
}

int MenuOpacity(TsSkinManager* manager)
{
    // 255 is fully opaque, the answer when there are no settings to ask.
    return manager && manager->MenuSupport() ? manager->MenuSupport()->AlphaBlend() : 255;
}

void InitializeSkinMenus()
{
    // The other units call through these pointers and so need not know this one.
    MenuHooks.ItemsMeasured = &ItemsMeasuredNow;
    MenuHooks.ResetItemsMeasured = &ResetItemsMeasured;
    MenuHooks.ClearPopupInfoCache = &ClearPopupInfoCache;
    MenuHooks.PopupBorderImage = &BorderImageOfPopup;
    MenuHooks.MenuAlphaBlend = &MenuOpacity;
    MenuHooks.DesktopCompositionOn = &DesktopCompositionOn;
    ProviderHooks.AttachPopupMenu = &AttachControlsPopupMenu;
    FormSkinningHooks.SyncMenus = &SyncMenus;
    FormSkinningHooks.ResetMenuBorderWidth = &ResetMenuBorderWidth;
    FormSkinningHooks.AttachPopupMenu = &AttachPopupMenu;
    FormSkinningHooks.DrawPopupBorder = &DrawPopupBorder;
}

void FinalizeSkinMenus()
{
    // The hooks go first, so that nobody can ask for a border picture while the cache is being
    // emptied below.
    MenuHooks = TvxMenuHooks();
    ProviderHooks.AttachPopupMenu = nullptr;
    FormSkinningHooks.SyncMenus = nullptr;
    FormSkinningHooks.ResetMenuBorderWidth = nullptr;
    FormSkinningHooks.AttachPopupMenu = nullptr;
    FormSkinningHooks.DrawPopupBorder = nullptr;
    ClearPopupInfoCache();
    extraLineCaption.clear();
    extraLineSection.clear();
    FreeExtraLineGlyph();
}
// Constructed during static initialisation, this object hands over the two functions that start
// and end the unit.
const TUnitRegistration registration("sSkinMenus", urSkin + 1, &InitializeSkinMenus, &FinalizeSkinMenus,
                                     {"sSkinHooks", "vxMnuWnd"});
} // namespace
