#include "sBitBtn.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sButtonGlyphs.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"

#include <commctrl.h>

namespace {
constexpr Integer BitBtnKind = 94;
}

TsBitBtn::TsBitBtn(TComponent* owner) : TButton(owner), skinData_(new TsCtrlSkinData(this, true))
{
    skinData_->ControlKind = BitBtnKind;
}

TsBitBtn::~TsBitBtn()
{
    StopFade(fadeTimer_, skinData_);
    delete skinData_;
}

void TsBitBtn::AfterConstruction()
{
    TButton::AfterConstruction();
    skinData_->Loaded();
}

void TsBitBtn::Loaded()
{
    TButton::Loaded();
    skinData_->Loaded();
}

void TsBitBtn::CreateParams(TCreateParams& params)
{
    TButton::CreateParams(params);
    isFocused_ = Default();
    // Drawn by the button itself through the owner-draw notice.
    params.Style = (params.Style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW;
}

void TsBitBtn::SetDown(bool value)
{
    if (value == down_)
        return;
    down_ = value;
    skinData_->BackgroundChanged = true;
    Invalidate();
}

void TsBitBtn::SetShowCaption(bool value)
{
    if (value != showCaption_) {
        showCaption_ = value;
        skinData_->Invalidate(false);
        Invalidate();
    }
}

void TsBitBtn::SetImageIndex(int value)
{
    if (value != imageIndex_) {
        imageIndex_ = value;
        Invalidate();
    }
}

void TsBitBtn::SetImages(void* value)
{
    // The same list given again may hold other pictures now.
    images_ = value;
    skinData_->BackgroundChanged = true;
    Invalidate();
}

void TsBitBtn::SetLayout(int value)
{
    if (value != layout_) {
        layout_ = value;
        skinData_->BackgroundChanged = true;
        Invalidate();
    }
}

void TsBitBtn::SetMargin(int value)
{
    margin_ = value;
    Invalidate();
}

void TsBitBtn::SetSpacing(int value)
{
    spacing_ = value;
    Invalidate();
}

int TsBitBtn::CurrentState() const
{
    if (down_)
        return 2;
    if (handle_) {
        const bool pushed = (SendMessageA(handle_, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        if (pushed)
            return 2;
    }
    // Hot is a skinned look; unskinned the platform shows no hot state.
    if (skinData_->IsSkinned() && skinData_->IsHot())
        return 1;
    if (isFocused_)
        return 3;
    return 0;
}

TPoint TsBitBtn::GlyphSize() const
{
    int w = 0, h = 0;
    if (images_ && imageIndex_ >= 0 && imageIndex_ < ImageList_GetImageCount(static_cast<HIMAGELIST>(images_)))
        ImageList_GetIconSize(static_cast<HIMAGELIST>(images_), &w, &h);
    return TPoint{w, h};
}

TRect TsBitBtn::GlyphRect() const
{
    const TPoint size = GlyphSize();
    TRect r = Rect(glyphPos_.X, glyphPos_.Y, glyphPos_.X + size.X, glyphPos_.Y + size.Y);
    if (CurrentState() == 2)
        r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    return r;
}

void TsBitBtn::CalcLayout(HDC dc, const TRect& client)
{
    TPoint textSize{0, 0};
    const String caption = Caption();
    if (showCaption_ && !caption.empty()) {
        RECT r{0, 0, std::max(client.Right - client.Left - 8, 1), 0};
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                  DT_CALCRECT | DT_EXPANDTABS | DT_CENTER | DT_WORDBREAK);
        textSize = TPoint{r.right - r.left, r.bottom - r.top};
    }
    CalcButtonLayout(client, GlyphSize(), textSize, layout_, 2, margin_, spacing_, glyphPos_, textBounds_, 0);
}

void TsBitBtn::PaintCaption(HDC dc, bool pressed, bool skinned)
{
    if (!showCaption_ || Caption().empty())
        return;
    RECT r{textBounds_.Left, textBounds_.Top, textBounds_.Right, textBounds_.Bottom};
    if (pressed)
        OffsetRect(&r, 1, 1);
    const UINT flags = DT_CENTER | DT_END_ELLIPSIS | DT_EXPANDTABS | DT_WORDBREAK;
    const String caption = Caption();
    SetBkMode(dc, TRANSPARENT);
    if (skinned) {
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.Font()->Assign(Font());
        TRect t = Rect(r.left, r.top, r.right, r.bottom);
        WriteControlText(&canvas, caption, Enabled(), t, flags, skinData_, CurrentState() != 0);
        canvas.SetHandle(nullptr);
        return;
    }
    if (Enabled()) {
        SetTextColor(dc, ColorToRGB(clBtnText));
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r, flags);
        return;
    }
    // Disabled: embossed.
    OffsetRect(&r, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r, flags);
    OffsetRect(&r, -1, -1);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r, flags);
}

void TsBitBtn::DrawUnskinned(HDC dc, const TRect& client, bool pressed, bool focus, bool disabled)
{
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    CalcLayout(dc, client);
    RECT r{client.Left, client.Top, client.Right, client.Bottom};
    if (isFocused_ || focus) {
        HBRUSH frame = CreateSolidBrush(ColorToRGB(clWindowFrame));
        FrameRect(dc, &r, frame);
        DeleteObject(frame);
        InflateRect(&r, -1, -1);
    }
    if (!pressed) {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (disabled ? DFCS_INACTIVE : 0));
    } else {
        HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
        HBRUSH shadow = CreateSolidBrush(ColorToRGB(clBtnShadow));
        FillRect(dc, &r, face);
        FrameRect(dc, &r, shadow);
        DeleteObject(face);
        DeleteObject(shadow);
    }
    if (isFocused_ && focus) {
        RECT f{client.Left + 4, client.Top + 4, client.Right - 4, client.Bottom - 4};
        DrawFocusRect(dc, &f);
    }
    const TPoint size = GlyphSize();
    if (size.X > 0)
        ImageList_Draw(static_cast<HIMAGELIST>(images_), imageIndex_, dc, glyphPos_.X + (pressed ? 1 : 0),
                       glyphPos_.Y + (pressed ? 1 : 0), disabled ? ILD_BLEND50 : ILD_NORMAL);
    PaintCaption(dc, pressed, false);
    SelectObject(dc, oldFont);
}

TsBitBtn::Look TsBitBtn::CurrentLook(int state)
{
    Look look;
    look.state = state;
    look.enabled = Enabled();
    look.showCaption = showCaption_;
    look.focused = isFocused_;
    look.caption = Caption();
    look.images = images_;
    look.imageIndex = imageIndex_;
    look.layout = layout_;
    look.margin = margin_;
    look.spacing = spacing_;
    look.width = Width();
    look.height = Height();
    look.font = Font()->Handle();
    look.section = skinData_->SectionIndex;
    return look;
}

void TsBitBtn::RebuildCache()
{
    TsSkinManager* manager = skinData_->GetSkinManager();
    int state = CurrentState();
    const int states = (manager && manager->IsValidSkinIndex(skinData_->SectionIndex))
                           ? manager->Sections[skinData_->SectionIndex].States
                           : 3;
    if (state == 3 && states < 4)
        state = 1;
    state = std::min(state, std::max(states - 1, 0));
    Look look = CurrentLook(state);
    TBitmap* cache = skinData_->CacheBitmap;
    if (!skinData_->BackgroundChanged && cache && cache->Width() == Width() && cache->Height() == Height() &&
        look == painted_)
        return;
    skinData_->PrepareCache();
    cache = skinData_->CacheBitmap;
    if (!cache)
        return;
    const TRect whole = Rect(0, 0, Width(), Height());
    PaintWinControlSection(skinData_, Parent(), state, whole, Point(Left(), Top()), cache, false);
    HDC dc = cache->Canvas()->Handle();
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    CalcLayout(dc, whole);
    if (GlyphSize().X > 0) {
        TsButtonGlyph glyph;
        glyph.SystemImages = images_;
        glyph.ImageIndex = imageIndex_;
        glyph.Enabled = Enabled();
        glyph.Down = down_;
        glyph.SkinData = skinData_;
        glyph.GlyphRect = GlyphRect();
        glyph.State = state;
        glyph.Width = Width();
        glyph.Height = Height();
        DrawButtonGlyph(glyph, nullptr);
    }
    PaintCaption(dc, state == 2, true);
    SelectObject(dc, oldFont);
    skinData_->BackgroundChanged = false;
    painted_ = std::move(look);
}

void TsBitBtn::PaintSkinned(HDC given)
{
    PAINTSTRUCT ps{};
    HDC dc = given ? given : BeginPaint(handle_, &ps);
    RebuildCache();
    if (TBitmap* cache = skinData_->CacheBitmap)
        BitBlt(dc, 0, 0, Width(), Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (!given)
        EndPaint(handle_, &ps);
}

void TsBitBtn::WndProc(TMessage& message)
{
    const bool skinned = skinData_->IsSkinned();
    if (message.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(message.WParam)) {
        case SKC_ISHANDLED:
            message.Result = 1;
            return;
        case SKC_STOPFADING:
            StopFade(fadeTimer_, skinData_);
            return;
        case SKC_APPLYSKIN:
        case SKC_REMOVESKIN:
            painted_ = Look();
            [[fallthrough]];
        default:
            CommonSkinWndProc(message, skinData_);
            if (HandleAllocated())
                InvalidateRect(handle_, nullptr, TRUE);
            return;
        }
    }
    switch (message.Msg) {
    case BM_SETSTYLE:
        // The platform's default-button changes keep the button drawn by us.
        isFocused_ = (message.WParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        message.WParam = (message.WParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
        break;
    case CN_DRAWITEM:
        if (skinned) {
            message.Result = 1;
            return;
        } else {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
            DrawUnskinned(di->hDC, Rect(di->rcItem.left, di->rcItem.top, di->rcItem.right, di->rcItem.bottom),
                          (di->itemState & ODS_SELECTED) != 0 || down_, (di->itemState & ODS_FOCUS) != 0,
                          (di->itemState & ODS_DISABLED) != 0);
            message.Result = 1;
            return;
        }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        mouseInside_ = message.Msg == CM_MOUSEENTER;
        if (Enabled()) {
            TNotifyEvent& e = mouseInside_ ? OnMouseEnter : OnMouseLeave;
            if (e)
                e(this);
        }
        if (skinned)
            Invalidate();
        break;
    case WM_PAINT:
        if (skinned && Parent()) {
            PaintSkinned(reinterpret_cast<HDC>(message.WParam));
            message.Result = 0;
            return;
        }
        break;
    case WM_PRINTCLIENT:
    case WM_PRINT:
        if (skinned) {
            PaintSkinned(reinterpret_cast<HDC>(message.WParam));
            message.Result = 0;
            return;
        }
        break;
    case WM_ERASEBKGND:
        if (skinned) {
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    if (skinned)
        CommonSkinWndProc(message, skinData_);
    TButton::WndProc(message);
}

void TsBitBtn::Publish(TPublisher& p)
{
    using B = TsBitBtn;
    p.Property("SkinData", &B::SkinData);
    p.Property("Down", &B::Down, &B::SetDown).Default(false);
    p.Property("ShowCaption", &B::ShowCaption, &B::SetShowCaption).Default(true);
    p.Property("ShowFocus", &B::ShowFocus, &B::SetShowFocus).Default(true);
    p.Property("ImageIndex", &B::ImageIndex, &B::SetImageIndex).Default(-1);
    p.Property("Margin", &B::Margin, &B::SetMargin).Default(-1);
    p.Property("Spacing", &B::Spacing, &B::SetSpacing).Default(4);
    p.Property("OnMouseEnter", &B::OnMouseEnter);
    p.Property("OnMouseLeave", &B::OnMouseLeave);
}

namespace {
void InitializeBitBtn()
{
    RegisterClasses({TsBitBtn::StaticClass()});
}
const TUnitRegistration registration("sBitBtn", urSkin, &InitializeBitBtn, nullptr);
} // namespace
