#pragma once
// The drawing tools of a canvas: font, pen and brush. Each keeps its
// attributes and makes its GDI object only when asked for the handle; a
// change frees the handle (after OnChange, so a canvas that has it selected
// can put it out of its DC first) and the next request makes a new one.
#include "classlib/core/Component.h"
#include "Colors.h"
#include "GraphicsTypes.h"

// Font character sets, valued as the Windows headers value them.
using TFontCharset = Byte;
#ifndef ANSI_CHARSET
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define JOHAB_CHARSET 130
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define RUSSIAN_CHARSET 204
#define MAC_CHARSET 77
#define BALTIC_CHARSET 186
#endif

XMLT_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
XMLT_SET(TFontStyles, TFontStyle)
XMLT_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed)
// Ordinals are the PS_ styles.
XMLT_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)
XMLT_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
          pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor)
XMLT_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross)

class TBitmap;

// Pixels per logical inch of the screen (LOGPIXELSY), read once.
int ScreenPixelsPerInch();

class TGraphicsObject : public TPersistent {
    XMLT_CLASS(TGraphicsObject, TPersistent)

    TGraphicsObject() = default;
    ~TGraphicsObject() override;

    TNotifyEvent OnChange;

    // True while a GDI object is made and not yet freed by a change.
    bool HandleAllocated() const { return handle_ != nullptr; }

protected:
    // Frees the current handle after telling OnChange.
    virtual void Changed();
    // The cached GDI object, made through MakeHandle on first use.
    void* GdiHandle();
    virtual void* MakeHandle() = 0;
    // Takes a GDI object made elsewhere; owned ones are deleted with this.
    void AdoptHandle(void* handle, bool owned);

private:
    void ReleaseGdiHandle(void* handle, bool owned);

    void* handle_ = nullptr;
    bool owned_ = true;
};

class TFont : public TGraphicsObject {
    XMLT_CLASS(TFont, TGraphicsObject)

    TFont();

    HFONT Handle();
    // Takes the font: its attributes are read back from its LOGFONT and the
    // object deletes it later.
    void SetHandle(HFONT font);

    const String& Name() const { return name_; }
    void SetName(const String& value);
    // Points at PixelsPerInch; Height is the (negative) character height in
    // pixels: Height = -MulDiv(Size, PixelsPerInch, 72).
    int Size() const;
    void SetSize(int value);
    int Height() const { return height_; }
    void SetHeight(int value);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset value);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch value);
    // The resolution Size converts with; the screen's unless a printer
    // canvas sets its own. Changing it keeps Size.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value);

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

protected:
    void* MakeHandle() override;

private:
    String name_ = "MS Sans Serif";
    int height_;
    TFontStyles style_;
    TColor color_ = clWindowText;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontPitch pitch_ = fpDefault;
    int pixelsPerInch_;
};

class TPen : public TGraphicsObject {
    XMLT_CLASS(TPen, TGraphicsObject)

    TPen() = default;

    HPEN Handle();
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Width() const { return width_; }
    void SetWidth(int value);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle value);
    // The raster operation the canvas draws lines with (SetROP2).
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode value);

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

protected:
    void* MakeHandle() override;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

class TBrush : public TGraphicsObject {
    XMLT_CLASS(TBrush, TGraphicsObject)

    TBrush() = default;

    HBRUSH Handle();
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle value);
    // A pattern bitmap; the brush does not own it, and it wins over Style.
    TBitmap* Bitmap() const { return bitmap_; }
    void SetBitmap(TBitmap* value);

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

protected:
    void* MakeHandle() override;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    TBitmap* bitmap_ = nullptr;
};
