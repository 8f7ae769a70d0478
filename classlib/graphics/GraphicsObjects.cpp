/*
 * Wraps GDI fonts, pens and brushes as sets of attributes whose handle is built only when asked
 * for. A setter stores its value and calls Changed, which drops the handle, tells the listener and
 * then deletes the old object; the next Handle call builds a new one from the current attributes.
 * Assign copies attributes and not handles, so two objects don't end up deleting the same GDI
 * object.
 */
#include "GraphicsObjects.h"

#include "Bitmap.h"
#include "classlib/core/WinApi.h"

int ScreenPixelsPerInch()
{
    // Measured once, on the first call, and kept for the life of the process. The fallback of 96
    // also keeps later divisions by the resolution away from zero.
    static const int ppi = [] {
        HDC dc = GetDC(nullptr);
        int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
        if (dc)
            ReleaseDC(nullptr, dc);
        return value > 0 ? value : 96;
    }();
    return ppi;
}

// ---- TGraphicsObject ----

TGraphicsObject::~TGraphicsObject()
{
    ReleaseGdiHandle(handle_, owned_);
}

void TGraphicsObject::ReleaseGdiHandle(void* handle, bool owned)
{
    if (handle && owned)
        DeleteObject(static_cast<HGDIOBJ>(handle));
}

void TGraphicsObject::Changed()
{
    // The handle is detached before the listener runs, so a listener that asks for it gets one
    // made from the new attributes, not the object about to be deleted.
    void* old = handle_;
    bool owned = owned_;
    handle_ = nullptr;
    owned_ = true;
    // Listeners (a canvas) put the old object out of their DC here, so it is
    // never deleted while selected.
    if (OnChange)
        OnChange(this);
    ReleaseGdiHandle(old, owned);
}

void* TGraphicsObject::GdiHandle()
{
    // A failed MakeHandle leaves null here, so the next call tries again.
    if (!handle_) {
        handle_ = MakeHandle();
        owned_ = true;
    }
    return handle_;
}

// Swaps the handle without telling OnChange; a caller that needs listeners to deselect the old
// object has to notify first, as TFont::SetHandle does.
void TGraphicsObject::AdoptHandle(void* handle, bool owned)
{
    void* old = handle_;
    bool wasOwned = owned_;
    handle_ = handle;
    owned_ = owned;
    // Passing the current handle again changes only who owns it; without this test it would be
    // deleted while still in use.
    if (old != handle)
        ReleaseGdiHandle(old, wasOwned);
}

// ---- TFont ----

TFont::TFont() : pixelsPerInch_(ScreenPixelsPerInch())
{
    // Eight points. A negative height means character height without internal leading; at 96
    // pixels per inch this is -11 (10.67 rounded).
    height_ = -MulDiv(8, pixelsPerInch_, 72);
}

HFONT TFont::Handle()
{
    return static_cast<HFONT>(GdiHandle());
}

// The colour is not part of a GDI font, so color_ plays no role here, and the resolution counts
// only through height_.
void* TFont::MakeHandle()
{
    LOGFONTA lf{};
    lf.lfHeight = height_;
    lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = charset_;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = pitch_ == fpVariable ? VARIABLE_PITCH : pitch_ == fpFixed ? FIXED_PITCH : DEFAULT_PITCH;
    // "Default" names the system's own UI font, as forms may ask for it.
    String face = name_;
    if (face == "Default") {
        LOGFONTA sys{};
        if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(sys), &sys))
            face = sys.lfFaceName;
    }
    // Cuts longer names to 31 characters and always ends them with a null.
    lstrcpynA(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    return CreateFontIndirectA(&lf);
}

// Takes over an existing GDI font and reads its attributes back, so that a later setter can
// rebuild a similar font. If the font cannot be read, the attributes stay as they were, but the
// handle is still adopted. The object becomes its owner and deletes it later.
void TFont::SetHandle(HFONT font)
{
    LOGFONTA lf{};
    if (font && GetObjectA(font, sizeof(lf), &lf) == sizeof(lf)) {
        name_ = lf.lfFaceName;
        height_ = lf.lfHeight;
        style_ = TFontStyles();
        if (lf.lfWeight >= FW_BOLD)
            style_.Include(fsBold);
        if (lf.lfItalic)
            style_.Include(fsItalic);
        if (lf.lfUnderline)
            style_.Include(fsUnderline);
        if (lf.lfStrikeOut)
            style_.Include(fsStrikeOut);
        charset_ = lf.lfCharSet;
        // The low two bits hold the pitch; the font family sits in the higher bits.
        int pitch = lf.lfPitchAndFamily & 3;
        pitch_ = pitch == VARIABLE_PITCH ? fpVariable : pitch == FIXED_PITCH ? fpFixed : fpDefault;
    }
    // Has to come before AdoptHandle: run afterwards, it would drop and delete the font just
    // adopted.
    TGraphicsObject::Changed();
    AdoptHandle(font, true);
}

void TFont::SetName(const String& value)
{
    if (value.empty() || value == name_)
        return;
    name_ = value;
    Changed();
}

// Derived from the height, so rounding can show: -11 at 96 pixels per inch is 8.25 points and
// reads as 8. A positive height gives a negative size.
int TFont::Size() const
{
    return -MulDiv(height_, 72, pixelsPerInch_);
}

void TFont::SetSize(int value)
{
    SetHeight(-MulDiv(value, pixelsPerInch_, 72));
}

void TFont::SetHeight(int value)
{
    if (value == height_)
        return;
    height_ = value;
    Changed();
}

void TFont::SetStyle(TFontStyles value)
{
    if (value == style_)
        return;
    style_ = value;
    Changed();
}

void TFont::SetColor(TColor value)
{
    if (value == color_)
        return;
    color_ = value;
    Changed();
}

void TFont::SetCharset(TFontCharset value)
{
    if (value == charset_)
        return;
    charset_ = value;
    Changed();
}

void TFont::SetPitch(TFontPitch value)
{
    if (value == pitch_)
        return;
    pitch_ = value;
    Changed();
}

void TFont::SetPixelsPerInch(int value)
{
    if (value <= 0 || value == pixelsPerInch_)
        return;
    // Size must be read while the old resolution is still set. A height of -11 at 96 gives size 8,
    // which at 120 becomes -13.
    int size = Size();
    pixelsPerInch_ = value;
    height_ = -MulDiv(size, pixelsPerInch_, 72);
    Changed();
}

// The target keeps its own resolution. From 96 to 600 pixels per inch, -11 becomes size 8 and then
// -67. At equal resolutions the height is copied directly, since going through the size could
// shift it: -10 would come back as -11.
void TFont::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TFont*>(source);
    if (!src) {
        TGraphicsObject::Assign(source);
        return;
    }
    if (src == this)
        return;
    name_ = src->name_;
    // The size carries over, not the pixel height, so a screen font copied
    // to a printer canvas keeps its points.
    height_ = src->pixelsPerInch_ == pixelsPerInch_ ? src->height_ : -MulDiv(src->Size(), pixelsPerInch_, 72);
    style_ = src->style_;
    color_ = src->color_;
    charset_ = src->charset_;
    pitch_ = src->pitch_;
    Changed();
}

void TFont::Publish(TPublisher& p)
{
    p.Property("Charset", &TFont::Charset, &TFont::SetCharset);
    p.Property("Color", &TFont::Color, &TFont::SetColor);
    p.Property("Height", &TFont::Height, &TFont::SetHeight);
    p.Property("Name", &TFont::Name, &TFont::SetName);
    p.Property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
    // Size is only another view of Height, so it is not stored a second time.
    p.Property("Size", &TFont::Size, &TFont::SetSize).Stored(false);
    p.Property("Style", &TFont::Style, &TFont::SetStyle);
}

// ---- TPen ----

HPEN TPen::Handle()
{
    return static_cast<HPEN>(GdiHandle());
}

void* TPen::MakeHandle()
{
    // The style is passed on as a number, so the TPenStyle values have to match the PS_ constants.
    // GDI draws a width of 0 as one pixel, and dashed or dotted pens made this way only keep their
    // pattern up to that width.
    return CreatePen(static_cast<int>(style_), width_, ColorToRGB(color_));
}

void TPen::SetColor(TColor value)
{
    if (value == color_)
        return;
    color_ = value;
    Changed();
}

void TPen::SetWidth(int value)
{
    // Negative widths are ignored; 0 is accepted.
    if (value < 0 || value == width_)
        return;
    width_ = value;
    Changed();
}

void TPen::SetStyle(TPenStyle value)
{
    if (value == style_)
        return;
    style_ = value;
    Changed();
}

void TPen::SetMode(TPenMode value)
{
    if (value == mode_)
        return;
    // The mode is not part of the GDI pen, but Changed still has to run so that listeners learn of
    // it.
    mode_ = value;
    Changed();
}

void TPen::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TPen*>(source);
    if (!src) {
        TGraphicsObject::Assign(source);
        return;
    }
    if (src == this)
        return;
    color_ = src->color_;
    width_ = src->width_;
    style_ = src->style_;
    mode_ = src->mode_;
    Changed();
}

void TPen::Publish(TPublisher& p)
{
    p.Property("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
    p.Property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
    p.Property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
    p.Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

// ---- TBrush ----

HBRUSH TBrush::Handle()
{
    return static_cast<HBRUSH>(GdiHandle());
}

// A bitmap that is not empty wins over both style and colour.
void* TBrush::MakeHandle()
{
    if (bitmap_ && !bitmap_->Empty())
        return CreatePatternBrush(bitmap_->Handle());
    static const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
    switch (style_) {
    case bsSolid:
        return CreateSolidBrush(ColorToRGB(color_));
    case bsClear:
        // Stock objects are never deleted, so the clear brush is made as a
        // hollow brush of our own.
        {
            LOGBRUSH lb{BS_HOLLOW, 0, 0};
            return CreateBrushIndirect(&lb);
        }
    default:
        // Styles other than solid and clear index the table by their distance from bsHorizontal,
        // so its order must follow the enumerators from there on.
        return CreateHatchBrush(hatches[style_ - bsHorizontal], ColorToRGB(color_));
    }
}

void TBrush::SetColor(TColor value)
{
    if (value == color_)
        return;
    color_ = value;
    // A clear brush given a colour becomes solid, as a form expects when it
    // sets Brush.Color to paint a background.
    if (style_ == bsClear)
        style_ = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle value)
{
    if (value == style_)
        return;
    style_ = value;
    Changed();
}

void TBrush::SetBitmap(TBitmap* value)
{
    // Compares the pointer, not the picture: setting the same bitmap again after drawing on it
    // keeps the existing handle.
    if (value == bitmap_)
        return;
    bitmap_ = value;
    Changed();
}

void TBrush::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TBrush*>(source);
    if (!src) {
        TGraphicsObject::Assign(source);
        return;
    }
    if (src == this)
        return;
    color_ = src->color_;
    style_ = src->style_;
    // Both brushes now refer to the same bitmap; its pixels are not copied.
    bitmap_ = src->bitmap_;
    Changed();
}

// The bitmap is not published, so only colour and style are reachable by name.
void TBrush::Publish(TPublisher& p)
{
    p.Property("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
    p.Property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}
