#pragma once
// A drawing surface over a device context. The canvas selects its Font, Pen
// and Brush into the DC when an operation needs them and puts the DC's own
// objects back when it lets the DC go, so a borrowed DC is returned as it
// was lent. A canvas without a DC asks CreateHandle for one; the base class
// has none to give (descendants own a memory, window or metafile DC).
#include <mutex>
#include <vector>

#include "GraphicsObjects.h"

class TGraphic;

// Raster operations of CopyRect and bitmap drawing (the SRCCOPY family).
using TCopyMode = Cardinal;
inline constexpr TCopyMode cmBlackness = 0x00000042;
inline constexpr TCopyMode cmDstInvert = 0x00550009;
inline constexpr TCopyMode cmMergeCopy = 0x00C000CA;
inline constexpr TCopyMode cmMergePaint = 0x00BB0226;
inline constexpr TCopyMode cmNotSrcCopy = 0x00330008;
inline constexpr TCopyMode cmNotSrcErase = 0x001100A6;
inline constexpr TCopyMode cmPatCopy = 0x00F00021;
inline constexpr TCopyMode cmPatInvert = 0x005A0049;
inline constexpr TCopyMode cmPatPaint = 0x00FB0A09;
inline constexpr TCopyMode cmSrcAnd = 0x008800C6;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;
inline constexpr TCopyMode cmSrcErase = 0x00440328;
inline constexpr TCopyMode cmSrcInvert = 0x00660046;
inline constexpr TCopyMode cmSrcPaint = 0x00EE0086;
inline constexpr TCopyMode cmWhiteness = 0x00FF0062;

class TCanvas : public TPersistent {
    XMLT_CLASS(TCanvas, TPersistent)

    TCanvas();
    ~TCanvas() override;

    // The DC, made through CreateHandle when there is none.
    HDC Handle();
    // Lends the canvas a DC (nullptr lets the current one go). A lent DC is
    // never deleted by the canvas.
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return handle_ != nullptr; }

    // Serialises drawing between threads; recursive.
    void Lock();
    bool TryLock();
    void Unlock();
    int LockCount() const { return lockCount_; }

    TFont* Font() const { return font_; }
    void SetFont(TFont* value) { font_->Assign(value); }
    TPen* Pen() const { return pen_; }
    void SetPen(TPen* value) { pen_->Assign(value); }
    TBrush* Brush() const { return brush_; }
    void SetBrush(TBrush* value) { brush_->Assign(value); }
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode value) { copyMode_ = value; }

    // The drawing tools and the copy mode, reachable by name (scripts).
    XMLT_PUBLISHED;

public:
    // ExtTextOut options added to every TextOut and TextRect.
    int TextFlags() const { return textFlags_; }
    void SetTextFlags(int value) { textFlags_ = value; }

    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);
    TPoint PenPos();
    void SetPenPos(const TPoint& pos);
    TRect ClipRect();

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    // Fill with the brush; FrameRect draws a one-pixel border with it.
    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void FloodFill(int x, int y, TColor color, bool surface);

    void TextOut(int x, int y, const String& text);
    void TextOut(int x, int y, const WideString& text);
    // Text clipped to Rect, the rectangle filled with the brush first unless
    // the brush is clear.
    void TextRect(const TRect& rect, int x, int y, const String& text);
    void TextRect(const TRect& rect, int x, int y, const WideString& text);
    TSize TextExtent(const String& text);
    TSize TextExtent(const WideString& text);
    int TextWidth(const String& text) { return TextExtent(text).cx; }
    int TextHeight(const String& text) { return TextExtent(text).cy; }

    // A graphic at its own size, or stretched into a rectangle.
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    // Copies Source of another canvas into Dest with CopyMode.
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);

    // Deselects the tools so that the next operation selects them afresh.
    void Refresh();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void CreateHandle();
    virtual void Changing();
    virtual void Changed();

    enum StateBit : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
    // Makes sure the DC exists and the tools named are selected.
    void RequiredState(unsigned state);
    // Puts the DC's own objects back.
    void DeselectHandles();

private:
    void FontChanged(TObject* sender);
    void PenChanged(TObject* sender);
    void BrushChanged(TObject* sender);
    void SelectFont();
    void SelectPen();
    void SelectBrush();

    HDC handle_ = nullptr;
    unsigned state_ = 0;
    // What the DC had selected before the canvas put its own tools in.
    void* oldFont_ = nullptr;
    void* oldPen_ = nullptr;
    void* oldBrush_ = nullptr;
    TFont* font_;
    TPen* pen_;
    TBrush* brush_;
    TPoint penPos_;
    TCopyMode copyMode_ = cmSrcCopy;
    int textFlags_ = 0;
    std::recursive_mutex lock_;
    int lockCount_ = 0;
};
