#include "Canvas.h"

#include "Graphic.h"
#include "classlib/core/WinApi.h"

static_assert(sizeof(TRect) == sizeof(RECT) && sizeof(TPoint) == sizeof(POINT) && sizeof(TSize) == sizeof(SIZE));

namespace {
const RECT* AsRect(const TRect& r) { return reinterpret_cast<const RECT*>(&r); }

// Pen modes in TPenMode order.
const int penModes[] = {R2_BLACK,      R2_WHITE,       R2_NOP,        R2_NOT,     R2_COPYPEN, R2_NOTCOPYPEN,
                        R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                        R2_MASKPEN,    R2_NOTMASKPEN,  R2_XORPEN,     R2_NOTXORPEN};
} // namespace

TCanvas::TCanvas() : font_(new TFont), pen_(new TPen), brush_(new TBrush)
{
    font_->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
    pen_->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
    brush_->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas()
{
    // Descendants let their own DCs go in their destructors; a lent one is
    // only given its objects back here.
    DeselectHandles();
    handle_ = nullptr;
    delete font_;
    delete pen_;
    delete brush_;
}

HDC TCanvas::Handle()
{
    RequiredState(csHandleValid);
    return handle_;
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == handle_)
        return;
    if (handle_)
        DeselectHandles();
    handle_ = dc;
    state_ = dc ? unsigned(csHandleValid) : 0u;
    if (dc) {
        MoveToEx(dc, penPos_.X, penPos_.Y, nullptr);
    }
}

void TCanvas::CreateHandle()
{
    throw EInvalidOperation(SGraphics::SNoCanvas);
}

void TCanvas::DeselectHandles()
{
    if (!handle_)
        return;
    if (oldFont_)
        SelectObject(handle_, oldFont_);
    if (oldPen_)
        SelectObject(handle_, oldPen_);
    if (oldBrush_)
        SelectObject(handle_, oldBrush_);
    oldFont_ = oldPen_ = oldBrush_ = nullptr;
    state_ &= ~(csFontValid | csPenValid | csBrushValid);
}

void TCanvas::RequiredState(unsigned state)
{
    if ((state & csHandleValid) && !handle_) {
        CreateHandle();
        if (!handle_)
            throw EInvalidOperation(SGraphics::SNoCanvas);
        state_ |= csHandleValid;
    }
    if ((state & csFontValid) && !(state_ & csFontValid))
        SelectFont();
    if ((state & csPenValid) && !(state_ & csPenValid))
        SelectPen();
    if ((state & csBrushValid) && !(state_ & csBrushValid))
        SelectBrush();
}

void TCanvas::SelectFont()
{
    HGDIOBJ old = SelectObject(handle_, font_->Handle());
    if (!oldFont_)
        oldFont_ = old;
    SetTextColor(handle_, ColorToRGB(font_->Color()));
    state_ |= csFontValid;
}

void TCanvas::SelectPen()
{
    HGDIOBJ old = SelectObject(handle_, pen_->Handle());
    if (!oldPen_)
        oldPen_ = old;
    SetROP2(handle_, penModes[pen_->Mode()]);
    state_ |= csPenValid;
}

void TCanvas::SelectBrush()
{
    UnrealizeObject(brush_->Handle());
    HGDIOBJ old = SelectObject(handle_, brush_->Handle());
    if (!oldBrush_)
        oldBrush_ = old;
    // Text and hatch backgrounds follow the brush.
    SetBkColor(handle_, ColorToRGB(brush_->Color()));
    SetBkMode(handle_, brush_->Style() == bsSolid ? OPAQUE : TRANSPARENT);
    state_ |= csBrushValid;
}

// A changed tool is put out of the DC before its old GDI object is deleted:
// the DC's original object goes back in until the next operation.
void TCanvas::FontChanged(TObject*)
{
    if (handle_ && (state_ & csFontValid) && oldFont_)
        SelectObject(handle_, oldFont_);
    state_ &= ~csFontValid;
}

void TCanvas::PenChanged(TObject*)
{
    if (handle_ && (state_ & csPenValid) && oldPen_)
        SelectObject(handle_, oldPen_);
    state_ &= ~csPenValid;
}

void TCanvas::BrushChanged(TObject*)
{
    if (handle_ && (state_ & csBrushValid) && oldBrush_)
        SelectObject(handle_, oldBrush_);
    state_ &= ~csBrushValid;
}

void TCanvas::Refresh()
{
    DeselectHandles();
}

void TCanvas::Lock()
{
    lock_.lock();
    ++lockCount_;
}

bool TCanvas::TryLock()
{
    if (!lock_.try_lock())
        return false;
    ++lockCount_;
    return true;
}

void TCanvas::Unlock()
{
    --lockCount_;
    lock_.unlock();
}

void TCanvas::Changing()
{
    if (OnChanging)
        OnChanging(this);
}

void TCanvas::Changed()
{
    if (OnChange)
        OnChange(this);
}

TColor TCanvas::Pixels(int x, int y)
{
    RequiredState(csHandleValid);
    return static_cast<TColor>(GetPixel(handle_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    Changing();
    RequiredState(csHandleValid | csPenValid);
    SetPixel(handle_, x, y, ColorToRGB(color));
    Changed();
}

TPoint TCanvas::PenPos()
{
    if (handle_) {
        POINT p{};
        GetCurrentPositionEx(handle_, &p);
        penPos_ = {p.x, p.y};
    }
    return penPos_;
}

void TCanvas::SetPenPos(const TPoint& pos)
{
    MoveTo(pos.X, pos.Y);
}

TRect TCanvas::ClipRect()
{
    RequiredState(csHandleValid);
    TRect r;
    GetClipBox(handle_, reinterpret_cast<RECT*>(&r));
    return r;
}

void TCanvas::MoveTo(int x, int y)
{
    RequiredState(csHandleValid);
    MoveToEx(handle_, x, y, nullptr);
    penPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::LineTo(handle_, x, y);
    penPos_ = {x, y};
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Rectangle(handle_, x1, y1, x2, y2);
    Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::RoundRect(handle_, x1, y1, x2, y2, x3, y3);
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Ellipse(handle_, x1, y1, x2, y2);
    Changed();
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Arc(handle_, x1, y1, x2, y2, x3, y3, x4, y4);
    Changed();
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Pie(handle_, x1, y1, x2, y2, x3, y3, x4, y4);
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (points.empty())
        return;
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polygon(handle_, reinterpret_cast<const POINT*>(points.data()), static_cast<int>(points.size()));
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.empty())
        return;
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polyline(handle_, reinterpret_cast<const POINT*>(points.data()), static_cast<int>(points.size()));
    Changed();
}

void TCanvas::FillRect(const TRect& rect)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FillRect(handle_, AsRect(rect), brush_->Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect& rect)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FrameRect(handle_, AsRect(rect), brush_->Handle());
    Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, bool surface)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ExtFloodFill(handle_, x, y, ColorToRGB(color), surface ? FLOODFILLSURFACE : FLOODFILLBORDER);
    Changed();
}

void TCanvas::TextOut(int x, int y, const String& text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    ExtTextOutA(handle_, x, y, textFlags_, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    MoveTo(x + TextExtent(text).cx, y);
    Changed();
}

void TCanvas::TextOut(int x, int y, const WideString& text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    ExtTextOutW(handle_, x, y, textFlags_, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    MoveTo(x + TextExtent(text).cx, y);
    Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const String& text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    UINT options = ETO_CLIPPED | textFlags_;
    if (brush_->Style() != bsClear)
        options |= ETO_OPAQUE;
    ExtTextOutA(handle_, x, y, options, AsRect(rect), text.data(), static_cast<UINT>(text.size()), nullptr);
    Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const WideString& text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    UINT options = ETO_CLIPPED | textFlags_;
    if (brush_->Style() != bsClear)
        options |= ETO_OPAQUE;
    ExtTextOutW(handle_, x, y, options, AsRect(rect), text.data(), static_cast<UINT>(text.size()), nullptr);
    Changed();
}

TSize TCanvas::TextExtent(const String& text)
{
    RequiredState(csHandleValid | csFontValid);
    SIZE size{};
    GetTextExtentPoint32A(handle_, text.data(), static_cast<int>(text.size()), &size);
    return {size.cx, size.cy};
}

TSize TCanvas::TextExtent(const WideString& text)
{
    RequiredState(csHandleValid | csFontValid);
    SIZE size{};
    GetTextExtentPoint32W(handle_, text.data(), static_cast<int>(text.size()), &size);
    return {size.cx, size.cy};
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    Changing();
    RequiredState(csHandleValid);
    graphic->Draw(this, rect);
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    HDC src = canvas->Handle();
    StretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), src, source.Left, source.Top,
               source.Width(), source.Height(), copyMode_);
    Changed();
}

void TCanvas::Publish(TPublisher& p)
{
    p.Property("Brush", &TCanvas::Brush, &TCanvas::SetBrush);
    p.Property("CopyMode", &TCanvas::CopyMode, &TCanvas::SetCopyMode);
    p.Property("Font", &TCanvas::Font, &TCanvas::SetFont);
    p.Property("Pen", &TCanvas::Pen, &TCanvas::SetPen);
}
