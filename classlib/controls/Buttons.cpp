#include "Buttons.h"

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(new TBitmap())
{
    SetBounds(0, 0, 23, 22);
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
}

TSpeedButton::~TSpeedButton() { delete glyph_; }

void TSpeedButton::SetAllowAllUp(bool value)
{
    allowAllUp_ = value;
    UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int value)
{
    if (groupIndex_ == value)
        return;
    groupIndex_ = value;
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool value)
{
    if (groupIndex_ == 0)
        value = false; // only a button of a group stays down
    if (value == down_)
        return;
    if (down_ && !allowAllUp_)
        return; // the one down button of a group stays until another goes down
    down_ = value;
    if (value) {
        if (state_ == bsUp)
            Invalidate();
        state_ = bsExclusive;
    } else {
        state_ = bsUp;
        Repaint();
    }
    if (value)
        UpdateExclusive();
}

void TSpeedButton::SetFlat(bool value)
{
    if (flat_ == value)
        return;
    flat_ = value;
    Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* value)
{
    glyph_->Assign(value);
    if (value && value->Height() > 0 && value->Width() % value->Height() == 0) {
        const int n = value->Width() / value->Height();
        if (n >= 1 && n <= 4)
            numGlyphs_ = n;
    }
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int value)
{
    value = value < 1 ? 1 : value > 4 ? 4 : value;
    if (numGlyphs_ == value)
        return;
    numGlyphs_ = value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value)
{
    if (layout_ == value)
        return;
    layout_ = value;
    Invalidate();
}

void TSpeedButton::SetMargin(int value)
{
    if (margin_ == value || value < -1)
        return;
    margin_ = value;
    Invalidate();
}

void TSpeedButton::SetSpacing(int value)
{
    if (spacing_ == value)
        return;
    spacing_ = value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool value)
{
    if (transparent_ == value)
        return;
    transparent_ = value;
    TControlStyle style = ControlStyle();
    if (value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TSpeedButton::UpdateExclusive()
{
    if (groupIndex_ == 0 || !Parent())
        return;
    TMessage message;
    message.Msg = CM_BUTTONPRESSED;
    message.WParam = static_cast<WPARAM>(groupIndex_);
    message.LParam = reinterpret_cast<NativeInt>(this);
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        Parent()->Controls(i)->Perform(message.Msg, message.WParam, message.LParam);
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled())
        return;
    if (!down_) {
        state_ = bsDown;
        Repaint();
    }
    dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_)
        return;
    const bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    const TButtonState next = inside ? (down_ ? bsExclusive : bsDown) : (down_ ? bsExclusive : bsUp);
    if (next != state_) {
        state_ = next;
        Repaint();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_)
        return;
    dragging_ = false;
    const bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    if (groupIndex_ == 0) {
        state_ = bsUp;
        mouseInControl_ = mouseInControl_ && inside;
        Repaint();
    } else if (inside) {
        SetDown(!down_);
        if (down_)
            Repaint();
    } else {
        state_ = down_ ? bsExclusive : bsUp;
        Repaint();
    }
    if (inside)
        Click();
}

void TSpeedButton::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDBLCLK:
        // A double click is a second press.
        message.Msg = WM_LBUTTONDOWN;
        break;
    case CM_BUTTONPRESSED: {
        auto* sender = reinterpret_cast<TSpeedButton*>(message.LParam);
        if (static_cast<int>(message.WParam) == groupIndex_ && sender != this) {
            if (sender && sender->Down() && down_) {
                down_ = false;
                state_ = bsUp;
                Invalidate();
            }
            allowAllUp_ = sender ? sender->AllowAllUp() : allowAllUp_;
        }
        break;
    }
    case CM_MOUSEENTER:
        if (!mouseInControl_ && Enabled()) {
            mouseInControl_ = true;
            if (flat_)
                Invalidate();
        }
        break;
    case CM_MOUSELEAVE:
        if (mouseInControl_) {
            mouseInControl_ = false;
            if (flat_)
                Invalidate();
        }
        break;
    case CM_ENABLEDCHANGED:
        state_ = Enabled() ? (down_ ? bsExclusive : bsUp) : bsDisabled;
        Invalidate();
        break;
    default:
        break;
    }
    TGraphicControl::WndProc(message);
}

// The platform's look: a push button face (flat ones show an edge only
// while the mouse is over them or they are down), the glyph picture of the
// state and the caption beside it.
void TSpeedButton::Paint()
{
    HDC dc = Canvas()->Handle();
    RECT r{0, 0, Width(), Height()};
    const bool pushed = state_ == bsDown || state_ == bsExclusive;
    if (flat_) {
        if (pushed || (mouseInControl_ && Enabled()))
            DrawEdge(dc, &r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | (transparent_ ? 0 : BF_MIDDLE));
        else if (!transparent_)
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pushed ? DFCS_PUSHED : 0));
    }
    const int offset = pushed ? 1 : 0;
    const String caption = Caption();
    SIZE text{};
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    if (!caption.empty())
        GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const int gw = glyph_->Width() > 0 ? glyph_->Width() / numGlyphs_ : 0, gh = glyph_->Height();
    const int space = gw > 0 && !caption.empty() ? spacing_ : 0;
    const bool across = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    const int blockW = across ? gw + space + text.cx : std::max(gw, static_cast<int>(text.cx));
    const int blockH = across ? std::max(gh, static_cast<int>(text.cy)) : gh + space + text.cy;
    const int left = margin_ >= 0 && across ? margin_ : (Width() - blockW) / 2;
    const int top = margin_ >= 0 && !across ? margin_ : (Height() - blockH) / 2;
    int gx = left, gy = (Height() - gh) / 2, tx = left + gw + space, ty = (Height() - text.cy) / 2;
    switch (layout_) {
    case blGlyphRight:
        tx = left;
        gx = left + text.cx + space;
        break;
    case blGlyphTop:
        gx = (Width() - gw) / 2;
        gy = top;
        tx = (Width() - text.cx) / 2;
        ty = top + gh + space;
        break;
    case blGlyphBottom:
        tx = (Width() - text.cx) / 2;
        ty = top;
        gx = (Width() - gw) / 2;
        gy = top + text.cy + space;
        break;
    default:
        break;
    }
    if (gw > 0) {
        const int frame = !Enabled() ? 1 : state_ == bsDown ? 2 : state_ == bsExclusive ? 3 : 0;
        const int index = frame < numGlyphs_ ? frame : 0;
        // The bottom-left pixel is the glyph's transparent colour.
        const COLORREF key = GetPixel(glyph_->Canvas()->Handle(), 0, gh - 1);
        TransparentBlt(dc, gx + offset, gy + offset, gw, gh, glyph_->Canvas()->Handle(), index * gw, 0, gw, gh, key);
    }
    if (!caption.empty()) {
        SetBkMode(dc, TRANSPARENT);
        RECT tr{tx + offset, ty + offset, tx + offset + text.cx, ty + offset + text.cy};
        if (Enabled()) {
            SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
            DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE);
        } else {
            OffsetRect(&tr, 1, 1);
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE);
            OffsetRect(&tr, -1, -1);
            SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
            DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE);
        }
    }
    SelectObject(dc, oldFont);
}

void TSpeedButton::Publish(TPublisher& p)
{
    p.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
    p.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
    p.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
    p.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
    p.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
    p.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    p.Property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
    p.Property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
    p.Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
    p.Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
    p.Property("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent).Default(true);
    p.Property("OnClick", &TSpeedButton::OnClick);
}

namespace {
void InitializeButtons()
{
    RegisterClasses({TSpeedButton::StaticClass()});
}
const TUnitRegistration registration("Buttons", urGraphics + 10, &InitializeButtons, nullptr);
} // namespace
