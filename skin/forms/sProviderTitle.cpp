// The title of a skinned form: which skin image each caption button takes,
// where the icon and the buttons lie, the buttons' hot and pressed states,
// the repaint of one button and the hit test of the frame.
#include <algorithm>

#include "classlib/controls/MDIForms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinEffects.h"
#include "classlib/controls/HintWindow.h"
#include "sHints.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "sTitleButtonAnim.h"
#include "sTitleButtons.h"
#include "vxBorderForm.h"
#include "vxTitleBar.h"
#include "vxGlow.h"

namespace {

bool Contains(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

} // namespace

TvxFrameButton* TsSkinProvider::ButtonByHit(int hit)
{
    switch (hit) {
    case HTMINBUTTON: return &ButtonMin;
    case HTMAXBUTTON: return &ButtonMax;
    case HTCLOSE: return &ButtonClose;
    case HTHELP: return &ButtonHelp;
    case 101: return &ButtonMDIClose;
    case 102: return &ButtonMDIMax;
    case 103: return &ButtonMDIMin;
    default: break;
    }
    TsTitleButton* user = UserButtonByHit(hit);
    return user ? &user->BtnData() : nullptr;
}

int TsSkinProvider::UserButtonWidth(TsTitleButton* button) const
{
    // The larger of the glyph with a pixel each side and the skin's button.
    TsSkinManager* m = Manager();
    const Integer mask = userBtnImage_;
    const int skinWidth = m && m->IsValidImgIndex(mask) ? MaskFrameWidth(m->Masks[static_cast<std::size_t>(mask)]) : 21;
    const int glyphWidth = button->Glyph()->Empty() ? 0 : button->Glyph()->Width() + 2;
    return std::max(glyphWidth, skinWidth);
}

// What the caption buttons show and allow is what the skinned system menu
// offers (sSysMenu.h); nothing without one.
bool TsSkinProvider::VisibleMax() const { return systemMenu_ && systemMenu_->VisibleMax(); }
bool TsSkinProvider::VisibleMin() const { return systemMenu_ && systemMenu_->VisibleMin(); }
bool TsSkinProvider::EnabledMax() const { return systemMenu_ && systemMenu_->EnabledMax(); }
bool TsSkinProvider::EnabledMin() const { return systemMenu_ && systemMenu_->EnabledMin(); }
bool TsSkinProvider::EnabledRestore() const { return systemMenu_ && systemMenu_->EnabledRestore(); }

String TsSkinProvider::GetTitleSkinName() const { return titleSkin_.empty() ? String("FORMTITLE") : titleSkin_; }

Integer TsSkinProvider::TitleSkinIndex()
{
    TsSkinManager* m = Manager();
    if (!m)
        return -1;
    if (!m->IsValidSkinIndex(titleSectionIndex_))
        titleSectionIndex_ = m->GetSkinIndex(GetTitleSkinName());
    return titleSectionIndex_;
}

int TsSkinProvider::MaximizedTitleHeight() const
{
    TsSkinManager* m = Manager();
    if (!m || !m->SkinData)
        return 0;
    return m->SkinData->MaxTitleHeight != 0 ? m->SkinData->MaxTitleHeight : m->SkinData->TitleHeight;
}

void TsSkinProvider::UpdateButtonImages()
{
    const TFormBorderStyle style = form_->BorderStyle();
    largeButtons_ = style == bsSingle || style == bsSizeable;
    TsSkinManager* m = Manager();
    const Integer global = m ? m->GetSkinIndex("GLOBALINFO") : -1;
    userBtnImage_ = -1;
    if (!m || !m->IsValidSkinIndex(global))
        return;
    auto mask = [&](const char* name) { return m->GetMaskIndex(global, "GLOBALINFO", name); };
    userBtnImage_ = mask("TITLEBUTTON");
    ButtonMin.HitCode = HTMINBUTTON;
    ButtonMax.HitCode = HTMAXBUTTON;
    ButtonClose.HitCode = HTCLOSE;
    ButtonHelp.HitCode = HTHELP;
    if (largeButtons_) {
        ButtonMin.ImageIndex = mask("BICONMIN");
        ButtonMax.ImageIndex = mask("BICONMAX");
        ButtonClose.ImageIndex = VisibleMax() || VisibleMin() ? mask("BICONCLOSE") : mask("BICLOSEALONE");
        if (!m->IsValidImgIndex(ButtonClose.ImageIndex))
            ButtonClose.ImageIndex = mask("BICONCLOSE");
        ButtonHelp.ImageIndex = mask("BICONHELP");
        ButtonMin.Large = ButtonMax.Large = ButtonClose.Large = true;
    } else {
        ButtonClose.ImageIndex = mask("SICONCLOSE");
        ButtonMin.ImageIndex = mask("SICONMIN");
        ButtonMax.ImageIndex = mask("SICONMAX");
        ButtonHelp.ImageIndex = mask("SICONHELP");
        if (!m->IsValidImgIndex(ButtonHelp.ImageIndex))
            ButtonHelp.ImageIndex = mask("BICONHELP");
        ButtonMin.Large = ButtonMax.Large = ButtonClose.Large = false;
    }
    ButtonHelp.Large = false;
    if (!m->IsValidImgIndex(ButtonClose.ImageIndex)) {
        ButtonClose.ImageIndex = mask("BICONCLOSE");
        ButtonMin.ImageIndex = mask("BICONMIN");
        ButtonMax.ImageIndex = mask("BICONMAX");
        ButtonHelp.ImageIndex = mask("BICONHELP");
        ButtonMin.Large = ButtonMax.Large = ButtonClose.Large = ButtonHelp.Large = true;
    }
}

int TsSkinProvider::TitleButtonHeight() const
{
    TsSkinManager* m = Manager();
    if (!m || !m->IsValidImgIndex(ButtonClose.ImageIndex))
        return 21;
    return MaskStateHeight(m->Masks[static_cast<std::size_t>(ButtonClose.ImageIndex)]);
}

int TsSkinProvider::TitleButtonWidth(const TvxFrameButton& button) const
{
    TsSkinManager* m = Manager();
    if (!m || !m->IsValidImgIndex(button.ImageIndex))
        return 21;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(button.ImageIndex)];
    if (mask.Bmp && mask.ImageCount > 0)
        return mask.Bmp->Width() / mask.ImageCount;
    return MaskFrameWidth(mask);
}

int TsSkinProvider::SystemButtonCount() const
{
    const TBorderIcons icons = form_->BorderIcons();
    if (!systemMenu_ || !icons.Contains(biSystemMenu))
        return 0;
    return 3 + (icons.Contains(biHelp) ? 1 : 0) - (VisibleMin() ? 0 : 1) - (VisibleMax() ? 0 : 1);
}

int TsSkinProvider::TitleButtonsWidth() const
{
    TsSkinManager* m = Manager();
    const TsSkinData* skin = m ? m->SkinData : nullptr;
    const int space = skin && largeButtons_ ? skin->TitleButtonSpace : 0;
    int result = skin ? skin->TitleButtonRight : 0;
    const TBorderIcons icons = form_->BorderIcons();
    if (systemMenu_ && icons.Contains(biSystemMenu)) {
        result += TitleButtonWidth(ButtonClose);
        if (VisibleMax())
            result += TitleButtonWidth(ButtonMax) + space;
        if (VisibleMin())
            result += TitleButtonWidth(ButtonMin) + space;
        if (icons.Contains(biHelp))
            result += TitleButtonWidth(ButtonHelp) + space;
    }
    // The program's buttons keep 6 pixels from the system ones.
    if (titleButtons_ && titleButtons_->Count() > 0) {
        result += 6;
        for (int i = 0; i < titleButtons_->Count(); ++i)
            result += UserButtonWidth(titleButtons_->GetItem(i)) + space;
    }
    return result;
}

bool TsSkinProvider::TitleIconVisible() const
{
    const TFormBorderStyle style = form_->BorderStyle();
    return showAppIcon_ && (!titleIcon_ || titleIcon_->Visible()) && (style == bsSingle || style == bsSizeable) &&
           form_->BorderIcons().Contains(biSystemMenu);
}

int TsSkinProvider::TitleIconSizeFor(int h) { return h <= 8 ? 1 : h <= 16 ? 8 : 16; }

int TsSkinProvider::TitleIconWidth() const
{
    if (!TitleIconVisible())
        return 0;
    if (titleIcon_ && titleIcon_->Width() > 0)
        return titleIcon_->Width();
    return TitleIconSizeFor(CaptionHeight() + ExTitleHeightDelta()); // the border window's taller title
}

int TsSkinProvider::TitleIconHeight() const
{
    if (!TitleIconVisible())
        return 0;
    if (titleIcon_ && titleIcon_->Height() > 0)
        return titleIcon_->Height();
    return TitleIconSizeFor(CaptionHeight() + ExTitleHeightDelta());
}

int TsSkinProvider::TitleBarStripWidth(const TsMaskData& mask) const { return 2 * MaskFrameWidth(mask) + TitleButtonsWidth(); }

void TsSkinProvider::SaveButtonStrip(bool fullHeight)
{
    TBitmap* cache = Cache();
    if (!cache)
        return;
    const TRect shadow = GetProviderShadowMargins();
    const int w = std::min(cache->Width() - 1, ExtFrameWidth() + TitleButtonsWidth() + shadow.Right + 10);
    const int h = std::min(cache->Height(), CacheTitleBottom() + ExtFrameWidth() + MenuHeight() + shadow.Top);
    buttonStrip_->SetSize(std::max(0, w), std::max(0, h));
    const int rows = fullHeight ? h : std::min(h, CacheTitleBottom());
    if (w > 0 && rows > 0)
        BitBlt(buttonStrip_->Canvas()->Handle(), 0, 0, w, rows, cache->Canvas()->Handle(), FullWidth() - w - 1, 0,
               SRCCOPY);
}

void TsSkinProvider::RestoreButtonStrip()
{
    TBitmap* cache = Cache();
    if (cache && buttonStrip_->Width() > 0)
        BitBlt(cache->Canvas()->Handle(), FullWidth() - buttonStrip_->Width() - 1, 0, buttonStrip_->Width(),
               buttonStrip_->Height(), buttonStrip_->Canvas()->Handle(), 0, 0, SRCCOPY);
}

bool TsSkinProvider::GripVisible() const
{
    return gripMode_ == gmRightBottom && form_->HandleAllocated() && !IsZoomed(form_->Handle()) && HasThickFrame();
}

TPoint TsSkinProvider::GripPosition() const
{
    TsSkinManager* m = Manager();
    int w = 0, h = 0;
    if (m && m->IsValidImgIndex(m->WellKnownIndexes.MskGlobalInfoGripImage)) {
        const TsMaskData& mask = m->Masks[static_cast<std::size_t>(m->WellKnownIndexes.MskGlobalInfoGripImage)];
        w = MaskFrameWidth(mask);
        h = MaskStateHeight(mask);
    }
    // Frame-cache coordinates: inside the extended border's width.
    return TPoint{FullWidth() - w - ExtFrameWidth() - 1, FullHeight() - h - ExtFrameWidth() - 1};
}

void TsSkinProvider::ArrangeTitle()
{
    TsSkinManager* m = Manager();
    const TsSkinData* skin = m ? m->SkinData : nullptr;
    // The title band in the frame cache: with a border window its caption
    // is taller by the extended title's extra height.
    const int fx = ExtFrameWidth(), f0 = OwnFrameWidth(), c = CaptionHeight() + ExTitleHeightDelta(), w = FullWidth();
    const bool zoomed = form_->HandleAllocated() && IsZoomed(form_->Handle());
    const bool iconic = form_->HandleAllocated() && IsIconic(form_->Handle());
    titleBottom_ = f0 + c;
    int top = 0;
    if (borderForm_ && skin) {
        // The border window's title: centred on a row of the maximized
        // title's height at its bottom, moved by the skin's centre offset
        // where that row is the whole title; top-aligned buttons at the
        // skin's own top.
        const int mh = MaximizedTitleHeight();
        titleMiddle_ = mh / 2 + titleBottom_ - mh;
        if (!zoomed || skin->TitleHeight == skin->MaxTitleHeight)
            titleMiddle_ += skin->CenterOffset;
        top = TitleTopOffset();
    } else {
        titleMiddle_ = c / 2 + f0 / 2;
        // Top-aligned buttons start here: 7 for a zoomed form, one more
        // than TitleTopOffset gives the title bar.
        top = zoomed ? 7 : 0;
    }
    const int top0 = top;
    if (zoomed)
        titleMiddle_ += 2;
    titleIconRect_ = TRect{fx + (skin ? skin->TitleButtonLeft : 0), 0, 0, 0};
    titleIconRect_.Right = titleIconRect_.Left;
    if (TitleIconVisible()) {
        const int height = TitleIconHeight();
        titleIconRect_.Right = titleIconRect_.Left + TitleIconWidth();
        titleIconRect_.Top = titleMiddle_ - height / 2;
        titleIconRect_.Bottom = titleIconRect_.Top + height;
    }
    int x = w - (skin ? skin->TitleButtonRight : 0) - fx;
    const int rightLimit = x;
    const int bh = TitleButtonHeight();
    const int space = skin && largeButtons_ ? skin->TitleButtonSpace : 0;
    auto place = [&](TvxFrameButton& b) {
        const int width = TitleButtonWidth(b);
        b.Rect.Right = x;
        b.Rect.Left = x - width;
        b.Rect.Top = b.Large && skin && skin->TitleButtonVAlign == 1 ? top : titleMiddle_ - bh / 2;
        b.Rect.Bottom = b.Rect.Top + bh;
        x = b.Rect.Left - space;
    };
    auto collapse = [](TvxFrameButton& b) { b.Rect = TRect{b.Rect.Left, b.Rect.Top, b.Rect.Left, b.Rect.Bottom}; };
    // A small button takes the skin's small picture first, as
    // UpdateButtonImages chose for it: a big one would not fit its place.
    // An iconic form's pictures come from the form's section where
    // "GLOBALINFO" has none.
    auto mask = [&](const char* big, const char* small, bool large, bool formSection = false) {
        if (!m)
            return Integer(-1);
        const Integer global = m->GetSkinIndex("GLOBALINFO");
        Integer i = large ? -1 : m->GetMaskIndex(global, "GLOBALINFO", small);
        if (!m->IsValidImgIndex(i))
            i = m->GetMaskIndex(global, "GLOBALINFO", big);
        if (!m->IsValidImgIndex(i) && formSection && m->IsValidSkinIndex(skinData_->SectionIndex))
            i = m->GetMaskIndex(skinData_->SectionIndex,
                                m->Sections[static_cast<std::size_t>(skinData_->SectionIndex)].SectionName, big);
        return i;
    };
    const TBorderIcons icons = form_->BorderIcons();
    if (systemMenu_ && icons.Contains(biSystemMenu)) {
        place(ButtonClose);
        if (VisibleMax()) {
            ButtonMax.ImageIndex = zoomed ? mask("BICONNORM", "SICONNORM", ButtonMax.Large)
                                          : mask("BICONMAX", "SICONMAX", ButtonMax.Large, iconic);
            place(ButtonMax);
        } else {
            collapse(ButtonMax);
        }
        if (VisibleMin()) {
            // The main form minimizes with the application and shows no
            // iconic caption: its button keeps the minimize picture.
            const bool mainForm = Application && Application->MainForm() == form_;
            ButtonMin.ImageIndex = iconic && !mainForm ? mask("BICONNORM", "SICONNORM", ButtonMin.Large, true)
                                                       : mask("BICONMIN", "SICONMIN", ButtonMin.Large);
            place(ButtonMin);
        } else {
            collapse(ButtonMin);
        }
        if (icons.Contains(biHelp)) {
            x -= 6;
            place(ButtonHelp);
        } else {
            collapse(ButtonHelp);
        }
    } else {
        // All four go, not only close: a button left at its former place
        // would still answer the hit test there.
        collapse(ButtonClose);
        collapse(ButtonMax);
        collapse(ButtonMin);
        collapse(ButtonHelp);
    }
    // The program's own buttons, left of the system ones in collection
    // order, 6 pixels apart from them.
    const Integer userMask = userBtnImage_;
    if (titleButtons_ && titleButtons_->Count() > 0)
        x -= 6;
    for (int i = 0; titleButtons_ && i < titleButtons_->Count(); ++i) {
        TsTitleButton* button = titleButtons_->GetItem(i);
        TvxFrameButton& b = button->BtnData();
        b.HitCode = 1000 + i;
        b.Large = false;
        b.ImageIndex = button->UseSkinData() && m && m->IsValidImgIndex(userMask) ? userMask : -1;
        if (!button->Visible()) {
            collapse(b);
            continue;
        }
        const int width = UserButtonWidth(button);
        const int top = b.Large && skin && skin->TitleButtonVAlign == 1 ? top0 : titleMiddle_ - bh / 2;
        b.Rect = TRect{x - width, top, x, top + bh};
        x = b.Rect.Left - space;
    }
    if (titleBar_) {
        titleBar_->ItemsArea = TRect{titleIconRect_.Right + (TitleIconVisible() ? 6 : 0), TitleTopOffset(), x - 6,
                                     titleBottom_};
        titleBar_->ItemsMiddle = titleMiddle_;
        titleBar_->RightLimit = rightLimit;
        titleBar_->ArrangeItems();
    }
    ArrangeMDIButtons();
}

int TsSkinProvider::TitleTopOffset() const
{
    // A maximized form's title starts below the part of the frame that lies
    // beyond the screen's edge.
    const bool zoomed = form_->HandleAllocated() && IsZoomed(form_->Handle());
    TsSkinManager* m = Manager();
    if (!borderForm_ || !m || !m->SkinData)
        return zoomed ? 6 : 0;
    // The border window's title (the shadow lies outside the frame cache):
    // maximized, four rows are beyond the screen, and a lower maximized
    // title leaves the difference above it; else the skin's button top.
    const TsSkinData* skin = m->SkinData;
    if (zoomed)
        return (skin->MaxTitleHeight == 0 || skin->MaxTitleHeight == skin->TitleHeight
                    ? 0
                    : std::max(0, skin->TitleHeight - skin->MaxTitleHeight)) +
               4;
    return skin->TitleButtonTop;
}

void TsSkinProvider::PaintUserButton(TBitmap* cache, TvxFrameButton& b, TsTitleButton* button)
{
    TsSkinManager* m = Manager();
    if (b.Rect.Right <= b.Rect.Left)
        return;
    // Normal looks are dimmed while the form is inactive or the button
    // disabled; hot and pressed ones stay opaque.
    const int state = b.Anim ? 0 : b.State;
    const bool dim = state == 0 && (!activeLook_ || !button->Enabled());
    if (m->IsValidImgIndex(b.ImageIndex))
        DrawMaskGlyph(cache, TPoint{b.Rect.Left, b.Rect.Top}, state, MakeBackdrop(cache, 0, 0),
                      m->Masks[static_cast<std::size_t>(b.ImageIndex)], dim ? 2 : 1);
    TBitmap* glyph = button->Glyph();
    if (glyph->Empty())
        return;
    // Pressed, the glyph sinks a pixel right and down.
    const int sink = state == 2 ? 1 : 0;
    const int x = b.Rect.Left + (b.Rect.Width() - glyph->Width()) / 2 + sink;
    const int y = b.Rect.Top + (TitleButtonHeight() - glyph->Height()) / 2 + sink;
    const TRect dst{x, y, x + glyph->Width(), y + glyph->Height()};
    if (glyph->PixelFormat() == pf32bit) {
        // Its own alpha lays the glyph over the button.
        BlendByAlpha(dst, TRect{0, 0, glyph->Width(), glyph->Height()}, cache, glyph, MakeBackdrop(cache, 0, 0), false);
    } else {
        // The glyph's bottom-left pixel is its transparent colour.
        CopyOpaqueExceptKey(cache, glyph, x, y,
                            static_cast<TColor>(GetPixel(glyph->Canvas()->Handle(), 0, glyph->Height() - 1)));
    }
    button->SetHasAnimation(b.State == 1);
}

void TsSkinProvider::PaintTitleButtons()
{
    TsSkinManager* m = Manager();
    TBitmap* cache = Cache();
    if (!HasBorder() || !m || !cache)
        return;
    // The title behind the buttons, as rendered.
    RestoreButtonStrip();
    auto paint = [&](TvxFrameButton& b) {
        if (!m->IsValidImgIndex(b.ImageIndex) || b.Rect.Right <= b.Rect.Left)
            return;
        const int state = b.Anim ? 0 : b.State; // a fading button's look lies on its own window
        DrawMaskGlyph(cache, TPoint{b.Rect.Left, b.Rect.Top}, state, MakeBackdrop(cache, 0, 0),
                      m->Masks[static_cast<std::size_t>(b.ImageIndex)], ButtonDimmed(b.HitCode, state) ? 2 : 1);
    };
    const TBorderIcons icons = form_->BorderIcons();
    if (systemMenu_ && icons.Contains(biSystemMenu)) {
        paint(ButtonClose);
        if (VisibleMax())
            paint(ButtonMax);
        if (VisibleMin())
            paint(ButtonMin);
        if (icons.Contains(biHelp))
            paint(ButtonHelp);
    }
    // (The MDI buttons lie on the menu line, below the title's buttons and
    // items: the order of these passes changes no pixel.)
    PaintMDIButtons();
    for (int i = 0; titleButtons_ && i < titleButtons_->Count(); ++i)
        if (titleButtons_->GetItem(i)->Visible())
            PaintUserButton(cache, titleButtons_->GetItem(i)->BtnData(), titleButtons_->GetItem(i));
    PaintTitleBarItems(cache);
}

void ShowTitleButtonHint(TsTitleButton* button)
{
    if (!button || button->HintWindow() || button->Hint().empty())
        return;
    TsSkinProvider* provider = dynamic_cast<TsTitleButtons*>(button->Collection())
                                   ? static_cast<TsTitleButtons*>(button->Collection())->Provider()
                                   : nullptr;
    // Kept on the form's monitor (GetSnapArea: its work area, the whole
    // monitor for a form that stays on top).
    TRect area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (provider && provider->Form()->HandleAllocated())
        area = provider->SnapArea();
    button->HintWindowRef() = ShowSkinHint(button->Hint(), Application, area);
}

void HideTitleButtonHint(TsTitleButton* button)
{
    if (button)
        FreeAndNil(button->HintWindowRef());
}

void TsSkinProvider::SetHotButton(int code, bool repaint)
{
    if (!drawNonClientArea_)
        return;
    CoolMenuLineItem();
    if (code != trackedHit_ && trackedHit_ > 0) {
        if (TvxTitleBarItem* item = ItemByHit(trackedHit_)) {
            if (item->OnMouseLeave)
                item->OnMouseLeave(item);
            item->HideItemHint();
            item->SetLook(0);
            item->StopItemAnimation();
            if (repaint)
                RepaintButton(trackedHit_);
        } else if (TvxFrameButton* previous = ButtonByHit(trackedHit_)) {
            previous->State = 0;
            HideTitleButtonHint(UserButtonByHit(trackedHit_));
            if (repaint)
                RepaintButton(trackedHit_);
        }
    }
    trackedHit_ = code;
    if (ButtonPressed || code < 1)
        return;
    // A button or item hot already stays as it is: every mouse move over it
    // comes here, and starting its fade and hint again would flicker.
    if (TvxTitleBarItem* item = ItemByHit(code)) {
        if (item->Look() != 1) {
            if (item->OnMouseEnter)
                item->OnMouseEnter(item);
            item->SetLook(1);
            item->StartItemAnimation(10, item->HostForm(), true);
            item->ShowItemHint();
            if (repaint)
                RepaintButton(code);
        }
        return;
    }
    if (TvxFrameButton* b = ButtonByHit(code)) {
        if (b->State != 1) {
            b->State = 1;
            ShowTitleButtonHint(UserButtonByHit(code));
            if (repaint)
                RepaintButton(code);
        }
    }
}

void TsSkinProvider::SetPressedButton(int code)
{
    if (code != trackedHit_ && trackedHit_ != 0) {
        if (TvxTitleBarItem* item = ItemByHit(trackedHit_)) {
            item->HideItemHint();
            item->SetLook(0);
            item->StopItemAnimation();
            RepaintButton(trackedHit_);
        } else if (TvxFrameButton* previous = ButtonByHit(trackedHit_)) {
            previous->State = 0;
            HideTitleButtonHint(UserButtonByHit(trackedHit_));
            RepaintButton(trackedHit_);
        }
    }
    trackedHit_ = code;
    if (TvxTitleBarItem* item = ItemByHit(code)) {
        item->HideItemHint();
        // The pressed look is the frame's own: the fade goes.
        item->FreeItemAnimation();
        // A tab is selected on the press itself: nothing stays pressed.
        if (item->Style() == bsTab) {
            trackedHit_ = -1;
            return;
        }
        if (!item->Enabled()) {
            trackedHit_ = 0;
            return;
        }
        item->SetLook(2);
        ButtonPressed = true;
        RepaintButton(code);
        return;
    }
    TvxFrameButton* b = ButtonByHit(code);
    if (!b) {
        trackedHit_ = 0;
        return;
    }
    if (code == HTMAXBUTTON && !(EnabledMax() || (IsZoomed(form_->Handle()) && EnabledRestore()))) {
        trackedHit_ = 0;
        return;
    }
    // The maximized child's restore and minimize follow the child's own
    // system menu, as the system's MDI does, not the main form's.
    if (code == 102 || code == 103) {
        TsSkinProvider* child = ActiveChildProvider();
        if (child && !(code == 102 ? child->EnabledRestore() : child->EnabledMin())) {
            trackedHit_ = 0;
            return;
        }
    }
    if (TsTitleButton* user = UserButtonByHit(code)) {
        HideTitleButtonHint(user);
        // The mouse never gets here on a disabled button (its place is the
        // client's); a press sent with its code must not look taken by a
        // button that will do nothing on release.
        if (!user->Enabled()) {
            trackedHit_ = 0;
            return;
        }
    }
    b->State = 2;
    ButtonPressed = true;
    RepaintButton(code);
}

bool TsSkinProvider::ButtonDimmed(int code, int state) const
{
    // The maximized child's buttons on the menu line follow the child's
    // own system menu and are dimmed in every state, as on an inactive frame.
    if (code == 101 || code == 102 || code == 103) {
        const TsSkinProvider* child = ActiveChildProvider();
        const bool enabled = code == 101 || !child || (code == 102 ? child->EnabledRestore() : child->EnabledMin());
        return !activeLook_ || !enabled;
    }
    // A caption button is dimmed in its normal look only: one the window's
    // system menu does not offer (Close included) shows opaque when hot.
    bool enabled = true;
    if (code == HTCLOSE)
        enabled = systemMenu_ && systemMenu_->VisibleClose();
    else if (code == HTMAXBUTTON)
        enabled = EnabledMax();
    else if (code == HTMINBUTTON)
        enabled = EnabledMin();
    return state == 0 && (!activeLook_ || !enabled);
}

void TsSkinProvider::RepaintButton(int code)
{
    if (ItemByHit(code)) {
        // Items may lie anywhere in the title: the frame is rendered anew.
        if (Skinned() && form_->HandleAllocated() && IsWindowVisible(form_->Handle())) {
            skinData_->BackgroundChanged = true;
            PaintFrameNow();
        }
        return;
    }
    TvxFrameButton* b = ButtonByHit(code);
    TsSkinManager* m = Manager();
    TBitmap* cache = Cache();
    if (!b || !m || !cache || !Skinned() || !form_->HandleAllocated())
        return;
    if (b->State < 0 || b->State > 2 || b->Rect.Right <= b->Rect.Left || titleIconRect_.Right > b->Rect.Left) {
        if (b->GlowID >= 0)
            RemoveGlowEffect(b->GlowID);
        return;
    }
    AnimateButtonState(*b);
    HDC cacheDC = cache->Canvas()->Handle();
    if (code == 101 || code == 102 || code == 103) {
        // The maximized child's buttons lie on the menu line, whose
        // background is kept whole (the title strip is as wide as the
        // form's own buttons and one menu row high only).
        const int left = ExtFrameWidth(), top = CacheTitleBottom();
        if (menuBarBmp_->Width() >= b->Rect.Right - left && menuBarBmp_->Height() >= b->Rect.Bottom - top)
            BitBlt(cacheDC, b->Rect.Left, b->Rect.Top, b->Rect.Width(), b->Rect.Height(), menuBarBmp_->Canvas()->Handle(),
                   b->Rect.Left - left, b->Rect.Top - top, SRCCOPY);
    } else {
        const int stripLeft = cache->Width() - buttonStrip_->Width() - 1;
        const int h = std::min(TitleButtonHeight(), buttonStrip_->Height() - b->Rect.Top);
        if (buttonStrip_->Width() > 0 && h > 0)
            BitBlt(cacheDC, b->Rect.Left, b->Rect.Top, b->Rect.Right - b->Rect.Left, h, buttonStrip_->Canvas()->Handle(),
                   b->Rect.Left - stripLeft, b->Rect.Top, SRCCOPY);
    }
    TsTitleButton* user = UserButtonByHit(code);
    if (user) {
        PaintUserButton(cache, *b, user);
    } else if (m->IsValidImgIndex(b->ImageIndex)) {
        const int state = b->Anim ? 0 : b->State;
        DrawMaskGlyph(cache, TPoint{b->Rect.Left, b->Rect.Top}, state, MakeBackdrop(cache, 0, 0),
                      m->Masks[static_cast<std::size_t>(b->ImageIndex)], ButtonDimmed(code, state) ? 2 : 1);
    }
    // The button's place on the form's window lies past the extended
    // border's extra width and title; a title button drawn by the border
    // window is shown by it.
    const TPoint origin = FrameCacheOrigin();
    if (HDC dc = GetWindowDC(form_->Handle())) {
        BitBlt(dc, b->Rect.Left - origin.X, b->Rect.Top - origin.Y, b->Rect.Right - b->Rect.Left,
               b->Rect.Bottom - b->Rect.Top, cacheDC, b->Rect.Left, b->Rect.Top, SRCCOPY);
        ReleaseDC(form_->Handle(), dc);
    }
    if (borderForm_ && b->Rect.Top < CacheTitleBottom())
        borderForm_->RepaintPart(b->Rect);
    // A hot caption button glows where the skin gives it a halo.
    const TsSkinData* skin = m->SkinData;
    int glow = 0, margin = 0;
    const char* name = nullptr;
    if (code == HTCLOSE) {
        glow = skin->CloseGlow;
        margin = skin->CloseGlowMargin;
        name = "BICONCLOSE";
    } else if (code == HTMAXBUTTON) {
        glow = skin->MaxGlow;
        margin = skin->MaxGlowMargin;
        name = "BICONMAX";
    } else if (code == HTMINBUTTON) {
        glow = skin->MinGlow;
        margin = skin->MinGlowMargin;
        name = "BICONMIN";
    }
    // Halos are also cleared all at once behind the button's back (before a
    // skin is applied or removed, when a wrapped control is pressed or
    // left): an id that names no halo any more is forgotten, or this button
    // would never glow again.
    if (b->GlowID >= 0 && !GlowEffectOf(b->GlowID))
        b->GlowID = -1;
    // A fading button shows its glow on its own window (no halo beside it).
    if (b->State == 1 && glow > 0 && name && !b->Anim && !form_->Parent() && form_->FormStyle() != fsMDIChild &&
        m->Effects()->GetAllowGlowing()) {
        if (b->GlowID < 0) {
            const TPoint origin = WindowOrigin();
            const TRect screen{origin.X + b->Rect.Left, origin.Y + b->Rect.Top, origin.X + b->Rect.Right,
                               origin.Y + b->Rect.Bottom};
            // The halo's mask is named after the image the button shows
            // (small, alone or restore images have halos of their own).
            const String image = m->IsValidImgIndex(b->ImageIndex)
                                     ? m->Masks[static_cast<std::size_t>(b->ImageIndex)].PropertyName
                                     : String(name);
            // The button lies on the border window where there is one:
            // the halo goes next to it in the z-order.
            const HWND beside = borderForm_ && borderForm_->Handle() ? borderForm_->Handle() : form_->Handle();
            b->GlowID = AddGlowEffect(screen, TRect{0, 0, screen.Width(), screen.Height()}, "GLOBALINFO",
                                      image + "GLOW", margin, 255, beside, m);
        }
    } else if (b->GlowID >= 0) {
        RemoveGlowEffect(b->GlowID);
    }
}

int TsSkinProvider::TitleButtonNumberAt(int x, int y) const
{
    // Close, maximize, minimize, help (those the system menu shows), then
    // every program button (numbered also while hidden), then every
    // title-bar item; only a shown button takes the point.
    const TBorderIcons icons = form_->BorderIcons();
    int number = 0;
    if (icons.Contains(biSystemMenu)) {
        for (const TvxFrameButton* b : {&ButtonClose, VisibleMax() ? &ButtonMax : nullptr,
                                        VisibleMin() ? &ButtonMin : nullptr,
                                        icons.Contains(biHelp) ? &ButtonHelp : nullptr}) {
            if (!b)
                continue;
            ++number;
            if (Contains(b->Rect, x, y))
                return number;
        }
    }
    for (int i = 0; titleButtons_ && i < titleButtons_->Count(); ++i) {
        ++number;
        TsTitleButton* button = titleButtons_->GetItem(i);
        if (button->Visible() && Contains(button->BtnData().Rect, x, y))
            return number;
    }
    for (int i = 0; titleBar_ && i < std::min(256, titleBar_->Items()->Count()); ++i) {
        ++number;
        const TvxTitleBarItem* item = titleBar_->Items()->Item(i);
        if (item->Visible() && Contains(item->ItemRect, x, y))
            return item->Style() == bsSpacing || item->Style() == bsInfo ? 0 : number;
    }
    return 0;
}

int TsSkinProvider::HitTest(int screenX, int screenY)
{
    const TPoint p = ScreenToFrame(screenX, screenY);
    const int x = p.X, y = p.Y;
    const TBorderIcons icons = form_->BorderIcons();
    const HWND wnd = form_->Handle();
    const bool zoomed = IsZoomed(wnd), iconic = IsIconic(wnd);
    // With a border window the caption lies on it, which answers for itself.
    const int number = borderForm_ || !systemMenu_ ? 0 : TitleButtonNumberAt(x, y);
    lastHitOnButton_ = false;
    if (number > 0) {
        const bool help = icons.Contains(biHelp), minCounts = VisibleMin() || iconic;
        const int n = icons.Contains(biSystemMenu) ? 1 + (VisibleMax() ? 1 : 0) + (minCounts ? 1 : 0) + (help ? 1 : 0) : 0;
        const int users = titleButtons_ ? titleButtons_->Count() : 0;
        int code = HTNOWHERE;
        if (number > n + users) {
            // A disabled item or a selected tab is the client's.
            const TvxTitleBarItem* item = titleBar_->Items()->Item(number - n - users - 1);
            code = item->Enabled() && !(item->Style() == bsTab && item->Down()) ? 2000 + (number - n - users - 1)
                                                                               : HTCLIENT;
        } else if (number > n) {
            // A disabled program button is the client's: pressing it drags nothing.
            code = titleButtons_->GetItem(number - n - 1)->Enabled() ? 1000 + (number - n - 1) : HTCLIENT;
            lastHitOnButton_ = code == HTCLIENT;
        } else if (number == 1) {
            code = HTCLOSE;
        } else if (number == 2) {
            if (VisibleMax())
                code = EnabledMax() || (EnabledRestore() && !iconic) ? HTMAXBUTTON : HTCAPTION;
            else if (minCounts)
                code = EnabledMin() ? HTMINBUTTON : HTCAPTION;
            else if (help)
                code = HTHELP;
        } else if (number == 3) {
            if (minCounts)
                code = iconic || EnabledMin() ? HTMINBUTTON : HTCAPTION;
            else if (help)
                code = HTHELP;
        } else if (number == 4 && help && VisibleMax()) {
            code = HTHELP;
        }
        if (code != HTNOWHERE)
            return code;
    }
    RECT w{};
    GetWindowRect(wnd, &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    if (!zoomed && HasThickFrame() && !borderForm_) {
        const int b = FrameWidth(), c = OwnFrameWidth();
        int code = y >= height - b ? HTBOTTOM : y < c ? HTTOP : 0;
        if (x < b)
            code = code == HTBOTTOM ? HTBOTTOMLEFT : code == HTTOP ? HTTOPLEFT : HTLEFT;
        else if (x >= width - b)
            code = code == HTBOTTOM ? HTBOTTOMRIGHT : code == HTTOP ? HTTOPRIGHT : HTRIGHT;
        if (code)
            return code;
    }
    // Frame-cache coordinates: the title band is taller by the extended
    // title's extra height.
    const int f0 = OwnFrameWidth() + ExTitleHeightDelta(), sysCaption = SysCaptionHeight(), caption = CaptionHeight();
    if (y >= 0 && y < f0 + caption) {
        // A title taller than the system's caption holds the menu line's top.
        if (y >= f0 + sysCaption && MenuHeight() > 0)
            return HTMENU;
        return Contains(titleIconRect_, x, y) ? HTSYSMENU : HTCAPTION;
    }
    const TRect shadow = GetProviderShadowMargins();
    const TPoint shift{shadow.Left, shadow.Top};
    const int menuBottom = f0 + caption + MenuLineCount() * MenuHeight();
    if (y < menuBottom) {
        if (MDIButtonsVisible())
            for (const TvxFrameButton* b : {&ButtonMDIClose, &ButtonMDIMax, &ButtonMDIMin})
                if (Contains(b->Rect, x + shift.X, y + shift.Y))
                    return b->HitCode;
        return HTMENU;
    }
    TsSkinManager* m = Manager();
    if ((GripVisible() || InScrollCorner(screenX, screenY)) && m &&
        m->IsValidImgIndex(m->WellKnownIndexes.MskGlobalInfoGripImage)) {
        const TPoint grip = GripPosition();
        if (x + shift.X >= grip.X && y + shift.Y >= grip.Y)
            return HTBOTTOMRIGHT;
    }
    return HTCLIENT;
}

void TsSkinProvider::AnimateButtonState(TvxFrameButton& b)
{
    TsSkinManager* m = Manager();
    // The system buttons and the program's own (not the MDI child buttons).
    const bool system = b.HitCode == HTMINBUTTON || b.HitCode == HTMAXBUTTON || b.HitCode == HTCLOSE ||
                        b.HitCode == HTHELP || UserButtonByHit(b.HitCode);
    // The fade's picture lies on a layered window of its own: only where
    // glows may show or the border window draws the title, and not while
    // the form's own state changes (hide image, minimize, blended move).
    // The manager's button events switch the fades off for the program.
    if (!m || !system || !m->AnimEffects()->Buttons()->Events().Contains(beMouseEnter) || form_->Parent() ||
        form_->FormStyle() == fsMDIChild || !LayeredWindowsAvailable() || b.State < 0 || b.State > 2 ||
        !(m->Effects()->GetAllowGlowing() || borderForm_) || stateBits_ != 0)
        return;
    // Ten steps to hot or back to normal, one to pressed.
    const int steps = b.State == 2 ? 1 : 10;
    if (!b.Anim) {
        // A button going back to normal with no fade of its own was made hot
        // without one (fades were off then): it is repainted normal at once,
        // a fade would first show it hot again.
        if (b.State == 0)
            return;
        New<TvxSBAnimation>(this)->Start(this, &b, steps);
        return;
    }
    b.Anim->ChangeState(b.State, steps);
}

void TsSkinProvider::StopButtonAnims()
{
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        if (b->Anim)
            b->Anim->Free(); // clears b->Anim
    for (int i = 0; titleButtons_ && i < titleButtons_->Count(); ++i)
        if (TvxFrameButton& b = titleButtons_->GetItem(i)->BtnData(); b.Anim)
            b.Anim->Free();
    // The title bar's look windows and the hints lie over the frame too.
    for (int i = 0; titleBar_ && i < titleBar_->Items()->Count(); ++i) {
        titleBar_->Items()->Item(i)->FreeItemAnimation();
        titleBar_->Items()->Item(i)->HideItemHint();
    }
    for (int i = 0; titleButtons_ && i < titleButtons_->Count(); ++i)
        HideTitleButtonHint(titleButtons_->GetItem(i));
}
