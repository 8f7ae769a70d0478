// The title bar component and its items: properties, measuring, layout,
// the mouse, hints and the start of the look fades (vxItemAnimation.h).
// Painting an item is the provider's (sProviderTitleBar.cpp).
#include "vxTitleBar.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/controls/HintWindow.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Units.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sUtils.h"
#include "sHints.h"
#include "sSkinProvider.h"
#include "vxBorderForm.h"
#include "vxItemAnimation.h"

namespace {

// A null component counts as loading, so callers such as Changed can pass TitleBar() without a
// null test of their own.
bool Loading(const TComponent* c) { return !c || c->ComponentState().Contains(csLoading); }

void TellForm(TCustomForm* form)
{
    // SendMessageA returns only after the form's window has handled the message, so callers must
    // have their new state complete before they come here. A form without a window handle is
    // passed over.
    if (form && !Loading(form) && form->HandleAllocated())
        SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_REPAINTFRAME), 1);
}

// The system's caption font.
bool CaptionFont(LOGFONTA& font)
{
    NONCLIENTMETRICSA metrics{};
    // Windows tells the version of the structure by cbSize, so it has to be set before the call.
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return false;
    font = metrics.lfCaptionFont;
    return true;
}

} // namespace

HFONT CreateDropDownMarkFont(HFONT like)
{
    // Starting from the given font's own description keeps its height, weight and slant; only the
    // face and the character set are replaced.
    LOGFONTA lf{};
    GetObjectA(like, sizeof lf, &lf);
    lstrcpynA(lf.lfFaceName, "Marlett", LF_FACESIZE);
    lf.lfCharSet = DEFAULT_CHARSET; // the face name picks the font
    return CreateFontIndirectA(&lf);
}

namespace {

// Measures in pixels on the screen's device context; a failed measurement counts as 0 x 0. The
// former font is selected back before the context is released, which also leaves the caller free
// to delete the font it passed in.
SIZE TextExtent(HFONT font, const char* text, int length)
{
    SIZE size{};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    if (!GetTextExtentPoint32A(dc, text, length, &size))
        size = SIZE{0, 0};
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

// Alpha A of every pixel but the key colour becomes 255 - A, the colour
// channels multiplied by it.
void PremultiplyInverted(TBitmap* bmp)
{
    // Rows are read as 32-bit pixels, so the bitmap must be pf32bit already. Example: 0x40FF8000
    // has alpha 64, so a = 191; red becomes 255 * 191 >> 8 = 190, green 128 * 191 >> 8 = 95, blue
    // stays 0, and the pixel is stored as 0xBFBE5F00. The shift divides by 256, so even at a = 255
    // a channel of 255 ends as 254.
    for (int y = 0; y < bmp->Height(); ++y) {
        auto* row = static_cast<Cardinal*>(bmp->ScanLine(y));
        for (int x = 0; x < bmp->Width(); ++x) {
            const Cardinal p = row[x];
            // The alpha byte is masked out of the comparison, so a key-coloured pixel is left
            // untouched whatever its alpha.
            if ((p & 0xFFFFFF) == 0xFF00FF)
                continue;
            const Cardinal a = 255 - (p >> 24);
            const Cardinal r = ((p >> 16) & 0xFF) * a >> 8, g = ((p >> 8) & 0xFF) * a >> 8, b = (p & 0xFF) * a >> 8;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

} // namespace

// ---- TvxFontData ----------------------------------------------------------------

TvxFontData::TvxFontData() : font_(new TFont), actualFont_(new TFont) {}

TvxFontData::~TvxFontData()
{
    delete font_;
    delete actualFont_;
    delete glowCache_;
}

void TvxFontData::SetFont(TFont* value) { font_->Assign(value); }

void TvxFontData::Notify()
{
    // Without a NotifyWindow the setters only store their value.
    if (NotifyWindow)
        SendMessageA(NotifyWindow, SkinCommandMessage, SkinCommandWParam(SKC_REPAINTFRAME), 1);
}

void TvxFontData::SetGlowColor(TColor value)
{
    glowColor_ = value;
    Notify();
}

void TvxFontData::SetGlowSize(Integer value)
{
    glowSize_ = value;
    Notify();
}

void TvxFontData::SetUseSys(int index, bool value)
{
    useSys_[index] = value;
    Notify();
}

// Begins with the system's caption font and overwrites just the parts whose UseSys flag is off.
// With only UseSysSize off and a font height of -16, the result has the system's face and style at
// height -16. If the system font can't be read, the item's own font is used whole, whatever the
// flags say.
void TvxFontData::PrepareActualFont()
{
    LOGFONTA lf{};
    if (!CaptionFont(lf)) {
        actualFont_->Assign(font_);
        return;
    }
    // lstrcpynA cuts a longer name to 31 characters and always ends it with a zero, so the fixed
    // array can't overflow.
    if (!UseSysFontName())
        lstrcpynA(lf.lfFaceName, font_->Name().c_str(), LF_FACESIZE);
    if (!UseSysSize())
        lf.lfHeight = font_->Height();
    if (!UseSysStyle()) {
        const TFontStyles style = font_->Style();
        // The style is replaced as a whole, not merged: a bold system caption turns normal here
        // when the item's font is not bold.
        lf.lfWeight = style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = style.Contains(fsItalic);
        lf.lfUnderline = style.Contains(fsUnderline);
        lf.lfStrikeOut = style.Contains(fsStrikeOut);
    }
    // The form's caption's character set.
    lf.lfCharSet = CaptionCharset(font_->Charset());
    actualFont_->SetHandle(CreateFontIndirectA(&lf));
}

void TvxFontData::Publish(TPublisher& p)
{
    using F = TvxFontData;
    // The Default values below repeat the field initialisers in the header; change both together.
    p.Property("Font", &F::Font, &F::SetFont);
    p.Property("GlowColor", &F::GlowColor, &F::SetGlowColor).Default(TColor(0x808080));
    p.Property("GlowSize", &F::GlowSize, &F::SetGlowSize).Default(Integer(0));
    p.Property("UseSysColor", &F::UseSysColor, &F::SetUseSysColor).Default(true);
    p.Property("UseSysFontName", &F::UseSysFontName, &F::SetUseSysFontName).Default(true);
    p.Property("UseSysGlowing", &F::UseSysGlowing, &F::SetUseSysGlowing).Default(true);
    p.Property("UseSysSize", &F::UseSysSize, &F::SetUseSysSize).Default(true);
    p.Property("UseSysStyle", &F::UseSysStyle, &F::SetUseSysStyle).Default(true);
}

// ---- TvxTitleBarItem --------------------------------------------------------------

TvxTitleBarItem::TvxTitleBarItem(TCollection* collection)
    : TCollectionItem(collection), fontData_(new TvxFontData), glyph_(new TBitmap)
{
    glyph_->OnChange = TNotifyEvent(this, &TvxTitleBarItem::GlyphChanged);
    name_ = "TvxTitleBarItem";
}

TvxTitleBarItem::~TvxTitleBarItem()
{
    // The animation is owned by the form, not by the item, so it would outlive the item and go on
    // pointing at it if it were not freed here.
    FreeItemAnimation();
    HideItemHint();
    // Detached first, so that nothing the bitmap does while it is deleted can call into an item
    // already half destroyed.
    glyph_->OnChange = nullptr;
    delete glyph_;
    delete fontData_;
    delete SkinInfo;
}

TsTitleBar* TvxTitleBarItem::TitleBar() const
{
    // The cast gives null for an item without a collection or in a collection of another kind, so
    // callers have to expect no title bar.
    auto* items = dynamic_cast<TvxTitleItems*>(Collection());
    return items ? items->TitleBar() : nullptr;
}

TCustomForm* TvxTitleBarItem::Form() const
{
    TsTitleBar* bar = TitleBar();
    return bar ? bar->Form() : nullptr;
}

void TvxTitleBarItem::SetDropdownMenu(TPopupMenu* value)
{
    if (dropdownMenu_ == value)
        return;
    dropdownMenu_ = value;
    Changed(true);
}

TCustomForm* TvxTitleBarItem::HostForm() const
{
    TsTitleBar* bar = TitleBar();
    TsSkinProvider* provider = bar ? bar->Provider() : nullptr;
    TvxBorderForm* border = provider ? provider->BorderForm() : nullptr;
    return border ? border->LayeredForm() : nullptr;
}

TRect TvxTitleBarItem::ScreenRect() const
{
    TPoint origin;
    TsTitleBar* bar = TitleBar();
    // With a provider the frame cache's own origin counts; without one the corner of the form's
    // window stands in. Example: origin (100, 50) and an ItemRect of 200, 4, 222, 22 give 300, 54,
    // 322, 72 on the screen.
    if (TsSkinProvider* provider = bar ? bar->Provider() : nullptr) {
        origin = provider->WindowOrigin();
    } else if (TCustomForm* form = Form(); form && form->HandleAllocated()) {
        RECT w{};
        GetWindowRect(form->Handle(), &w);
        origin = TPoint{w.left, w.top};
    }
    return TRect{origin.X + ItemRect.Left, origin.Y + ItemRect.Top, origin.X + ItemRect.Right,
                 origin.Y + ItemRect.Bottom};
}

// The common end of the property setters: measure, drop the outdated look window, then ask for a
// repaint. The order matters, because the repaint message is handled before TellForm returns and
// should find the new size.
void TvxTitleBarItem::Changed(bool remeasure)
{
    TCustomForm* form = Form();
    // While the form or the title bar is loading, nothing is measured or repainted; the setters
    // then merely store.
    if (!form || Loading(form) || Loading(TitleBar()))
        return;
    // For a visible item with AutoSize the measured size replaces width_ and height_, so a Width
    // or Height set by hand is overwritten at once, except for bsSpacing, which keeps its own.
    if (remeasure && autoSize_)
        MeasureContent();
    // The look window shows the former content: it is made anew.
    if (animation_) {
        // Only the picture and its window go. The animation object stays, with its step and target
        // look, and ShowAlpha makes both again when needed.
        animation_->FreeLookImage();
        animation_->FreeLookForm();
    }
    TellForm(form);
}

// Setting an equal value returns early, with no measuring and no repaint. The last argument tells
// whether the property can alter the measured size, which is why GroupIndex and Enabled pass
// false.
#define XMLT_ITEM_SETTER(Name, field, remeasure)                                                                    \
    void TvxTitleBarItem::Set##Name(decltype(field) value)                                                          \
    {                                                                                                               \
        if (field == value)                                                                                         \
            return;                                                                                                 \
        field = value;                                                                                              \
        Changed(remeasure);                                                                                         \
    }
XMLT_ITEM_SETTER(Align, align_, true)
XMLT_ITEM_SETTER(AutoSize, autoSize_, true)
XMLT_ITEM_SETTER(Height, height_, true)
XMLT_ITEM_SETTER(NumGlyphs, numGlyphs_, true)
XMLT_ITEM_SETTER(Spacing, spacing_, true)
XMLT_ITEM_SETTER(Style, style_, true)
XMLT_ITEM_SETTER(Visible, visible_, true)
XMLT_ITEM_SETTER(Width, width_, true)
XMLT_ITEM_SETTER(GroupIndex, groupIndex_, false)
XMLT_ITEM_SETTER(Enabled, enabled_, false)
#undef XMLT_ITEM_SETTER

void TvxTitleBarItem::SetCaption(const String& value)
{
    if (caption_ == value)
        return;
    caption_ = value;
    Changed(true);
}

void TvxTitleBarItem::SetImageIndexOf(int index, Integer value)
{
    if (imageIndex_[index] == value)
        return;
    // A pressed look is dropped before the image changes. While the drop-down menu is open SetLook
    // keeps it at 2 all the same.
    if (look_ == 2)
        SetLook(0);
    imageIndex_[index] = value;
    // MeasureContent takes the picture's size by way of the normal image (index 1) alone, so the
    // disabled, hot and pressed images need a repaint but no measuring.
    Changed(index == 1);
}

void TvxTitleBarItem::SetGlyph(TBitmap* value)
{
    glyph_->Assign(value);
    Changed(true);
}

void TvxTitleBarItem::SetFontData(TvxFontData* value)
{
    // The values are taken over one by one, and the item keeps its own TvxFontData object. Each
    // setter after SetFont sends its own repaint when NotifyWindow is set; the measuring waits for
    // the single Changed at the end.
    fontData_->SetFont(value->Font());
    fontData_->SetGlowColor(value->GlowColor());
    fontData_->SetGlowSize(value->GlowSize());
    fontData_->SetUseSysColor(value->UseSysColor());
    fontData_->SetUseSysFontName(value->UseSysFontName());
    fontData_->SetUseSysGlowing(value->UseSysGlowing());
    fontData_->SetUseSysSize(value->UseSysSize());
    fontData_->SetUseSysStyle(value->UseSysStyle());
    Changed(true);
}

void TvxTitleBarItem::SetDown(bool value)
{
    if (down_ == value)
        return;
    // Stored before SetLook and Changed, because CurrentLook reads down_ first. Setting Down this
    // way does not release other items of the group; MouseDown does that when a tab is pressed.
    down_ = value;
    SetLook(value ? 2 : 0);
    Changed(false);
}

void TvxTitleBarItem::SetSkinSection(const String& value)
{
    if (skinSection_ == value)
        return;
    skinSection_ = value;
    // Called after the new name is stored and before the repaint, so the handler reads the new
    // section and the frame is drawn with whatever it has prepared.
    if (OnSectionChange)
        OnSectionChange(this);
    Changed(false);
}

int TvxTitleBarItem::CurrentLook() const { return menuShown_ || down_ ? 2 : look_; }

void TvxTitleBarItem::SetLook(int value)
{
    // Only stores the look; starting a fade or a repaint is up to the caller. While the menu is
    // open any change ends as 2, so the mouse leaving the item can't take away its pressed look.
    if (value != look_)
        look_ = menuShown_ ? 2 : value;
}

// Adds up picture, gap, caption and drop-down mark, then puts the margins around them. Example: a
// button with a 16 x 16 image, spacing 4, a caption of 40 x 13 and margin 3 has the content 60 x
// 16 and becomes 66 x 22. An invisible item keeps its former size.
void TvxTitleBarItem::MeasureContent()
{
    if (!visible_)
        return;
    TsTitleBar* bar = TitleBar();
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    int w = 0, h = 0;
    // The image list goes before the glyph; an index of -1 or past the end of the list falls
    // through to the glyph.
    if (images && imageIndex_[1] >= 0 && imageIndex_[1] < images->Count()) {
        w = images->Width();
        h = images->Height();
    } else if (!glyph_->Empty()) {
        // The glyph holds its states side by side: 64 pixels with NumGlyphs 4 give a width of 16.
        // The lower bound of 1 prevents a division by zero.
        w = glyph_->Width() / std::max<Integer>(1, numGlyphs_);
        h = glyph_->Height();
    }
    // Noted before the caption widens w, because the spacing is added only between a picture and a
    // caption.
    const bool picture = w > 0;
    // An item without a caption needs the font too if it has a drop-down mark, since the mark
    // takes its size from ActualFont.
    if (!caption_.empty() || (dropdownMenu_ && (style_ == bsButton || style_ == bsMenu)))
        fontData_->PrepareActualFont();
    if (!caption_.empty()) {
        const SIZE text = TextExtent(fontData_->ActualFont()->Handle(), caption_.c_str(), static_cast<int>(caption_.size()));
        if (picture)
            w += spacing_;
        w += text.cx + (style_ == bsTab ? 4 : 0);
        h = std::max<int>(h, text.cy);
    }
    if (dropdownMenu_ && (style_ == bsButton || style_ == bsMenu)) {
        HFONT marlett = CreateDropDownMarkFont(fontData_->ActualFont()->Handle());
        w += (style_ == bsMenu ? 4 : 1) + TextExtent(marlett, "u", 1).cx;
        DeleteObject(marlett);
    }
    if (style_ == bsMenu || style_ == bsTab)
        ++h;
    // Stored without margins, and before the exit below, so a spacer gets its content extent while
    // its width_ and height_ stay as set.
    contentExtent_ = TPoint{w, h};
    if (style_ == bsSpacing)
        return;
    const int margin = bar ? bar->ItemsMargin() : 3;
    // Neither side goes below 16: an empty button with margin 3 would come to 6 and is raised to
    // 16. Menu items get 4 more pixels on each side, so a content width of 30 gives 2 * (3 + 4) +
    // 30 = 44.
    width_ = std::max(16, 2 * (margin + (style_ == bsMenu ? 4 : 0)) + w);
    height_ = std::max(16, 2 * margin + h);
}

void TvxTitleBarItem::Click()
{
    // Cleared before the handler runs, so a handler that shows a dialog does not leave the item
    // held down, and the MouseUp that follows does not click a second time.
    mouseDown_ = false;
    if (OnClick)
        OnClick(this);
}

void TvxTitleBarItem::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // A second press before the release is ignored, whichever button it comes from.
    if (mouseDown_ || !enabled_)
        return;
    mouseDown_ = true;
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    TsTitleBar* bar = TitleBar();
    if (style_ == bsTab) {
        // Pressing the tab that is already down does nothing more. mouseDown_ stays set until
        // MouseUp, which never clicks for a tab.
        if (down_)
            return;
        // OnClick runs before the group changes, so its handler still sees the former tab down and
        // this one not yet.
        Click();
        // Whatever else of the group is down lets go (a button held down
        // with the group's index too, not only the other tabs).
        for (int i = 0; bar && i < bar->Items()->Count(); ++i) {
            TvxTitleBarItem* other = bar->Items()->Item(i);
            if (other != this && other->visible_ && other->groupIndex_ == groupIndex_ && other->down_)
                other->SetDown(false);
        }
        SetDown(true);
        return;
    }
    // An item whose menu is missing or empty acts as a plain button and clicks on release.
    if ((style_ == bsButton || style_ == bsMenu) && dropdownMenu_ && dropdownMenu_->Items()->Count() > 0) {
        TCustomForm* form = Form();
        const TRect at = ScreenRect();
        // From here until the menu closes CurrentLook answers 2 and SetLook can't lower it, so the
        // item is painted as pressed under its open menu.
        menuShown_ = true;
        look_ = 2;
        Changed(false);
        // The form owns the menu while it is open: it stays the active
        // window, its title keeps the active look.
        {
            // Kept in a local so that the same menu gets its window handle back to null, even if
            // DropdownMenu is changed while the menu is open or Popup throws.
            TPopupMenu* menu = dropdownMenu_;
            menu->SetWindowHandle(form && form->HandleAllocated() ? form->Handle() : nullptr);
            TScopeExit ownerBack([menu] { menu->SetWindowHandle(nullptr); });
            menu->Popup(at.Left, at.Bottom);
        }
        // Reached once Popup returns. The flag goes before the repaint, otherwise CurrentLook
        // would still answer 2, and the animation is freed so that no window with the pressed look
        // stays over the title.
        menuShown_ = false;
        look_ = 0;
        FreeItemAnimation();
        Changed(false);
        // OnClick of a menu item comes after its menu has closed. Click also clears mouseDown_, so
        // a later MouseUp adds no second one.
        Click();
    }
}

void TvxTitleBarItem::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!enabled_)
        return;
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    // A click needs a press that began on this item. Tabs and opened menus have had theirs in
    // MouseDown.
    if (mouseDown_ && style_ != bsTab)
        Click();
    mouseDown_ = false;
}

void TvxTitleBarItem::ShowItemHint()
{
    // A hint already on show is kept, so repeated calls make no second window.
    if (hintWindow_ || !showHint_ || hint_.empty())
        return;
    TCustomForm* form = Form();
    // The primary screen is the fallback; with a window, the work area of the monitor nearest to
    // the form is used, which leaves out the taskbar.
    TRect area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (form && form->HandleAllocated()) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoA(MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST), &info))
            area = TRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    }
    hintWindow_ = ShowSkinHint(hint_, nullptr, area);
}

// The pointer is set to null as well, so hiding twice does no harm and ShowItemHint can make a new
// window.
void TvxTitleBarItem::HideItemHint() { FreeAndNil(hintWindow_); }

// Reads the look from CurrentLook, so the caller must set the new look first. An item has one
// animation at a time: an existing one is redirected, otherwise a new one is made, provided the
// form has a window.
void TvxTitleBarItem::StartItemAnimation(int stepCount, TCustomForm* hostForm, bool fadeIn)
{
    const int look = CurrentLook();
    if (animation_) {
        // To or from the pressed look: the former look's window stays until
        // the new one shows.
        if ((look == 1 && animation_->TargetLook == 2) || look == 2) {
            // The order matters: the older window is freed before its handle is overwritten, then
            // the current one moves into its place. LookForm is emptied so that the new look gets
            // its own window, and the picture is dropped because it shows the former look. This
            // covers hot to pressed (1 to 2) and pressed back to hot (2 to 1).
            animation_->FreeOldLookForm();
            animation_->OldLookForm = animation_->LookForm;
            animation_->LookForm = nullptr;
            animation_->FreeLookImage();
        }
        // Fading in again carries on from the step the animation is at.
        if (fadeIn)
            animation_->TargetLook = look;
        animation_->StepCount = stepCount;
        animation_->FadingIn = fadeIn;
        animation_->SetEnabled(true);
        animation_->SetHostForm(hostForm);
        animation_->StartLook(look, true);
        if (look == 2)
            animation_->Step = animation_->StepCount; // pressed shows at once
        return;
    }
    TCustomForm* form = Form();
    if (!form || !form->HandleAllocated())
        return;
    animation_ = New<TvxItemAnimation>(form);
    animation_->SetHostForm(hostForm);
    animation_->Window = form->Handle();
    // The timer is off while the fields are filled in, so no tick can meet an animation without
    // its item or step count.
    animation_->SetEnabled(false);
    animation_->Item = this;
    animation_->StepCount = stepCount;
    // Twelve milliseconds a step: a fade of 10 steps takes about 120 ms.
    animation_->SetInterval(12);
    animation_->StartLook(look, true);
}

void TvxTitleBarItem::StopItemAnimation()
{
    // Back to the normal look: the hot look fades out.
    if (animation_ && animation_->TargetLook > 0)
        StartItemAnimation(animation_->StepCount > 0 ? animation_->StepCount : 10, HostForm(), false);
}

void TvxTitleBarItem::FreeItemAnimation()
{
    if (TvxItemAnimation* a = animation_) {
        // Both pointers are cut before Free, so neither side can reach the other while the
        // animation is destroyed.
        animation_ = nullptr;
        a->Item = nullptr;
        a->Free();
    }
}

void TvxTitleBarItem::CancelPress()
{
    // With the flag cleared, a MouseUp that still arrives makes no click. An item that is Down
    // goes on showing 2, because CurrentLook puts down_ before look_.
    mouseDown_ = false;
    SetLook(0);
}

void TvxTitleBarItem::AssignTo(TPersistent* dest)
{
    auto* t = dynamic_cast<TvxTitleBarItem*>(dest);
    if (!t) {
        TCollectionItem::AssignTo(dest);
        return;
    }
    // Goes through the target's setters, so it repaints and, with AutoSize, measures itself with
    // its own title bar's images and margin. That is why no width or height is handed over.
    t->SetAutoSize(autoSize_);
    t->SetAlign(align_);
    t->SetCaption(caption_);
    t->SetEnabled(enabled_);
    t->SetGlyph(glyph_);
    t->SetGroupIndex(groupIndex_);
    t->SetHint(hint_);
    t->SetImageIndex(imageIndex_[1]);
    t->SetName(name_);
    t->SetNumGlyphs(numGlyphs_);
    t->SetStyle(style_);
    t->SetVisible(visible_);
    t->OnMouseDown = OnMouseDown;
    t->OnMouseUp = OnMouseUp;
}

void TvxTitleBarItem::Publish(TPublisher& p)
{
    using I = TvxTitleBarItem;
    // As with the font data, each Default here equals the initialiser of its field in the header.
    p.Property("Align", &I::Align, &I::SetAlign).Default(tbaLeft);
    p.Property("AutoSize", &I::AutoSize, &I::SetAutoSize).Default(true);
    p.Property("Caption", &I::Caption, &I::SetCaption);
    p.Property("DropdownMenu", &I::DropdownMenu, &I::SetDropdownMenu);
    p.Property("Down", &I::Down, &I::SetDown).Default(false);
    p.Property("Enabled", &I::Enabled, &I::SetEnabled).Default(true);
    p.Property("FontData", &I::FontData, &I::SetFontData);
    p.Property("Glyph", &I::Glyph, &I::SetGlyph);
    p.Property("Height", &I::Height, &I::SetHeight).Default(Integer(18));
    p.Property("Hint", &I::Hint, &I::SetHint);
    p.Property("DisabledImageIndex", &I::DisabledImageIndex, &I::SetDisabledImageIndex).Default(Integer(-1));
    p.Property("ImageIndex", &I::ImageIndex, &I::SetImageIndex).Default(Integer(-1));
    p.Property("HotImageIndex", &I::HotImageIndex, &I::SetHotImageIndex).Default(Integer(-1));
    p.Property("PressedImageIndex", &I::PressedImageIndex, &I::SetPressedImageIndex).Default(Integer(-1));
    p.Property("Name", &I::Name, &I::SetName);
    p.Property("NumGlyphs", &I::NumGlyphs, &I::SetNumGlyphs).Default(Integer(1));
    p.Property("ShowHint", &I::ShowHint, &I::SetShowHint);
    p.Property("SkinSection", &I::SkinSection, &I::SetSkinSection);
    p.Property("Spacing", &I::Spacing, &I::SetSpacing).Default(Integer(4));
    p.Property("Style", &I::Style, &I::SetStyle).Default(bsButton);
    p.Property("Visible", &I::Visible, &I::SetVisible).Default(true);
    p.Property("Width", &I::Width, &I::SetWidth).Default(Integer(22));
    p.Property("OnClick", &I::OnClick);
    p.Property("OnMouseEnter", &I::OnMouseEnter);
    p.Property("OnMouseLeave", &I::OnMouseLeave);
    p.Property("OnMouseDown", &I::OnMouseDown);
    p.Property("OnMouseUp", &I::OnMouseUp);
}

// ---- TvxTitleItems ----------------------------------------------------------------

TvxTitleItems::TvxTitleItems(TsTitleBar* owner) : TCollection(TvxTitleBarItem::StaticClass(), owner), titleBar_(owner) {}

// ---- TsTitleBar -------------------------------------------------------------------

TComponent* TsTitleBar::CheckedForm(TComponent* owner)
{
    // Called in the constructor's initialiser list before the base class gets the owner. A null
    // owner or one that is not a form throws there, which is what makes the static_cast for form_
    // valid.
    if (!dynamic_cast<TCustomForm*>(owner))
        throw EAbort("TsTitleBar component may be used with forms only!");
    return owner;
}

TsTitleBar::TsTitleBar(TComponent* owner)
    : TComponent(CheckedForm(owner)), form_(static_cast<TCustomForm*>(owner)), imageLink_(new TChangeLink)
{
    imageLink_->OnChange = TNotifyEvent(this, &TsTitleBar::ImagesChanged);
    items_ = New<TvxTitleItems>(this);
    // The built-in menu-button look, a resource of the skin library.
    menuButtonImage_ = new TBitmap;
    // Type 2 is RT_BITMAP. The resource is looked for first, so a program without it gets an empty
    // picture and no failed load.
    if (FindResourceA(GetModuleHandleA(nullptr), "MENUBTN", MAKEINTRESOURCEA(2)))
        menuButtonImage_->LoadFromResourceName(reinterpret_cast<NativeUInt>(GetModuleHandleA(nullptr)), "MENUBTN");
    // PremultiplyInverted reads 32-bit pixels, so the format is set first. It must run just once
    // per picture: a second pass would invert the alpha back and darken the colours again.
    menuButtonImage_->SetPixelFormat(pf32bit);
    PremultiplyInverted(menuButtonImage_);
}

TsTitleBar::~TsTitleBar()
{
    if (items_)
        items_->Free();
    delete menuButtonImage_;
    delete imageLink_;
}

TsSkinProvider* TsTitleBar::Provider() const
{
    // Searched among the form's components at each call and not stored, so there is no pointer
    // here to go stale when the provider is freed.
    for (int i = 0; form_ && i < form_->ComponentCount(); ++i)
        if (auto* provider = dynamic_cast<TsSkinProvider*>(form_->Components(i)); provider && provider->TitleBar() == this)
            return provider;
    return nullptr;
}

void TsTitleBar::AfterConstruction()
{
    // Only a provider that has no title bar yet is given this one. A second title bar on the same
    // form therefore usually finds none free, and its Provider() is null.
    TComponent::AfterConstruction();
    // The form's provider takes a title bar placed after it.
    for (int i = 0; i < form_->ComponentCount(); ++i)
        if (auto* provider = dynamic_cast<TsSkinProvider*>(form_->Components(i)); provider && !provider->TitleBar())
            provider->SetTitleBar(this);
}

void TsTitleBar::BeforeDestruction()
{
    // Done while the object is still whole: Provider() compares against this title bar, and the
    // provider must let go before the items are freed.
    if (TsSkinProvider* provider = Provider())
        provider->SetTitleBar(nullptr);
    TComponent::BeforeDestruction();
}

void TsTitleBar::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    // The former list is left first, so its later changes no longer reach ImagesChanged.
    if (images_)
        images_->UnRegisterChanges(imageLink_);
    images_ = value;
    if (images_) {
        images_->RegisterChanges(imageLink_);
        // Asks to be told when the list is freed; Notification then clears images_, and measuring
        // falls back to the glyphs.
        images_->FreeNotification(this);
    }
    ArrangeItems();
    RepaintFrame();
}

void TsTitleBar::SetItems(TvxTitleItems* value) { items_->Assign(value); }

void TsTitleBar::SetShowCaption(bool value)
{
    if (showCaption_ == value)
        return;
    showCaption_ = value;
    RepaintFrame();
}

void TsTitleBar::ImagesChanged(TObject*)
{
    // Items with a fixed size keep it; the others take up the new image size before the frame is
    // repainted.
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->Item(i)->AutoSize())
            items_->Item(i)->MeasureContent();
    RepaintFrame();
}

void TsTitleBar::RepaintFrame()
{
    if (!form_ || Loading(form_))
        return;
    TellForm(form_);
}

void TsTitleBar::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}

// Two passes: the first sums the visible widths per alignment, because the right and both centred
// groups can't be placed before their total is known; the second hands out the rectangles.
void TsTitleBar::ArrangeItems()
{
    std::fill(std::begin(AlignWidths), std::end(AlignWidths), 0);
    auto width = [](const TvxTitleBarItem* item) { return std::max<int>(0, item->Width()); };
    for (int i = 0; i < items_->Count(); ++i)
        if (const TvxTitleBarItem* item = items_->Item(i); item->Visible())
            AlignWidths[item->Align()] += width(item);
    const int areaWidth = ItemsArea.Width();
    // The order follows TvxItemAlign, which indexes the array. Example: area 10 to 310, RightLimit
    // 330, sums left 52, right 40, center 60, in space 50. Left starts at 10, right at 310 - 40 =
    // 270, center at 10 + (330 - 10 - 60) / 2 = 140, and in space at 10 + 52 + (300 - 40 - 52 -
    // 50) / 2 = 141, the middle of the gap between the left and right groups.
    int cursor[4] = {
        ItemsArea.Left,
        ItemsArea.Right - AlignWidths[tbaRight],
        ItemsArea.Left + (RightLimit - ItemsArea.Left - AlignWidths[tbaCenter]) / 2,
        ItemsArea.Left + AlignWidths[tbaLeft] +
            (areaWidth - AlignWidths[tbaRight] - AlignWidths[tbaLeft] - AlignWidths[tbaCenterInSpace]) / 2,
    };
    for (int i = 0; i < items_->Count(); ++i) {
        TvxTitleBarItem* item = items_->Item(i);
        // A hidden item takes no room and keeps its former ItemRect, so Visible has to be tested
        // before that rectangle is used.
        if (!item->Visible())
            continue;
        const int h = std::max<int>(0, item->Height());
        // Centred on ItemsMiddle: with the middle at 15 a height of 18 runs from 6 to 24. Menu
        // items hang from the top of the area instead, and tabs stand on its bottom edge.
        int top = ItemsMiddle - h / 2;
        if (item->Style() == bsMenu)
            top = ItemsArea.Top;
        else if (item->Style() == bsTab)
            top = ItemsArea.Bottom - h;
        // A reference, so each item moves its group's cursor on. Items touch one another in
        // collection order, in the right group too, where the last one lies outermost.
        int& x = cursor[item->Align()];
        item->ItemRect = TRect{x, top, x + width(item), top + h};
        x += width(item);
    }
}

void TsTitleBar::Publish(TPublisher& p)
{
    using T = TsTitleBar;
    p.Property("Images", &T::Images, &T::SetImages);
    p.Property("Items", &T::Items, &T::SetItems);
    p.Property("ItemsMargin", &T::ItemsMargin, &T::SetItemsMargin).Default(Integer(3));
    p.Property("ItemsSpacing", &T::ItemsSpacing, &T::SetItemsSpacing).Default(Integer(0));
    p.Property("ShowCaption", &T::ShowCaption, &T::SetShowCaption);
}

namespace {
void InitializeTitleBar()
{
    RegisterClasses({TsTitleBar::StaticClass(), TvxTitleItems::StaticClass(), TvxTitleBarItem::StaticClass(),
                     TvxFontData::StaticClass()});
}
// Constructing this object at program start is what hands InitializeTitleBar over; nothing here
// calls the function directly.
const TUnitRegistration registration("vxTitleBar", urSkin + 1, &InitializeTitleBar, nullptr);
} // namespace
