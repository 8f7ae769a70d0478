// Drawing of laid-out texts: block placement for every rotation, line
// pitches, alignment, justification and WYSIWYG spacing.
#include <cmath>
#include <numbers>
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDrawText.h"

namespace {

int Round(Extended v)
{
    return static_cast<int>(std::nearbyint(v));
}

// A copy of the canvas font turned by rotation degrees, selected into the
// canvas's DC; the previous font goes back and the copy is deleted by
// Release.
class RotatedFont {
public:
    RotatedFont(TCanvas* canvas, int rotation) : dc_(canvas->Handle())
    {
        // Measuring a blank makes the canvas select its own font first, so the handle SelectObject
        // returns as the old one is the canvas font and the destructor puts that back.
        canvas->TextExtent(WideString(L" ")); // the canvas font is selected now
        LOGFONTW lf = {};
        GetObjectW(canvas->Font()->Handle(), sizeof(lf), &lf);
        // Both angles are in tenths of a degree, so 90 degrees is stored as 900. Escapement turns
        // the line, orientation the single characters, and they have to agree.
        lf.lfEscapement = lf.lfOrientation = rotation * 10;
        font_ = CreateFontIndirectW(&lf);
        old_ = SelectObject(dc_, font_);
    }
    ~RotatedFont()
    {
        // The old font is selected before the delete, because GDI does not delete a font that is
        // still selected in a device context.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    RotatedFont(const RotatedFont&) = delete;
    RotatedFont& operator=(const RotatedFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

} // namespace

// Halves the range and the count together until one unit is left, which goes to the last value of
// the first half. Two units over indexes 0 to 4 split into 0-1 and 2-4 and land on 0 and 2. The
// count must not exceed the number of values: units that reach an empty range are dropped, which
// is why callers pass a remainder.
void Distribute(std::vector<int>& values, int first, int last, int sign, int count)
{
    if (count <= 0 || last < first)
        return;
    int half = std::max((last - first + 1) / 2, 1);
    if (count == 1) {
        values[static_cast<std::size_t>(first + half - 1)] += sign;
        return;
    }
    int lower = count / 2;
    Distribute(values, first, first + half - 1, sign, lower);
    Distribute(values, first + half, last, sign, count - lower);
}

int TqvbDrawText::DeviceFontHeight(int size, bool printer, int dpi) const
{
    // A negative height asks GDI for the character height without internal leading. Ten points on
    // a 600 dpi printer at print scale 1 give -83, on the screen at scale 1 they give -13. The
    // screen branch ignores dpi and counts on 96 pixels per inch and the zoom.
    return printer ? -Round(size * dpi * printScale_ / 72.0) : -Round(size * scaleY_ * 96.0 / 72.0);
}

void TqvbDrawText::PlaceBlock(int blockHeight, int& x, int& y, int& width, int& available)
{
    // The angle is brought into 0 to 359 and stored back, so -90 becomes 270. DrawText and
    // DrawLine take their sines and cosines from this member, so this call has to come before
    // them.
    rotation_ = (rotation_ % 360 + 360) % 360;
    const double rad = rotation_ * std::numbers::pi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const int L = scaledRect_.Left, Tp = scaledRect_.Top, R = scaledRect_.Right, B = scaledRect_.Bottom;
    const int T = blockHeight;
    switch (rotation_) {
    case 0: x = L; y = Tp; width = R - L; available = B - Tp; return;
    case 90: x = L; y = B; width = B - Tp; available = R - L; return;
    case 180: x = R; y = B; width = R - L; available = B - Tp; return;
    case 270: x = R; y = Tp; width = B - Tp; available = R - L; return;
    default: break;
    }
    const double ac = std::fabs(c), as = std::fabs(s);
    // A slanted block of height T uses up as * T of the rectangle's width, and the rest divided by
    // the cosine is the line length. At 45 degrees, with a rectangle 200 wide and T 20, that is
    // (200 - 14.1) / 0.707, or 263.
    width = ac > 1e-9 ? Round((R - L - as * T) / ac) : R - L;
    if (rotation_ < 90) {
        // In the slanted cases T is added to the free height because DrawText subtracts the block
        // height again for every angle. What remains there is the true slack.
        x = L; y = Tp + Round(as * width); available = T + B - y - Round(ac * T);
    } else if (rotation_ < 180) {
        x = L + Round(ac * width); y = B; available = T + B - Tp - Round(ac * T + as * width);
    } else if (rotation_ < 270) {
        x = R; y = B - Round(as * width); available = T + y - Tp - Round(ac * T);
    } else {
        x = L + Round(as * T); y = Tp; available = T + B - Tp - Round(as * width + ac * T);
    }
}

void TqvbDrawText::DrawText(TCanvas* canvas, TqvbHAlign hAlign, TqvbVAlign vAlign)
{
    const int n = lines_->Count();
    if (n == 0)
        return;
    TCanvas* measuring = MeasuringCanvas();
    measuring->Lock();
    // The lines carry their styles on from one to the next, as in the
    // layout; the measuring font gets its own style back at the end.
    const TFontStyles measuringStyle = measuring->Font()->Style();
    const bool printer = IsPrinterCanvas(canvas);
    HDC dc = canvas->Handle();
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);

    TFont* font = canvas->Font();
    // The copy brings over the face and the style, but its height is meant for 600 pixels per inch
    // and is replaced at once by the device height.
    font->Assign(measuring->Font());
    font->SetHeight(DeviceFontHeight(fontSize_, printer, dpiY));
    // DrawLine does not apply the formatting of the very first run, so it is selected here. Later
    // runs, and lines that continue a run, rely on what the canvas font already holds.
    if (tags_->Count() > 0 && !tags_->Line(0).empty() && !tags_->Line(0).front().ContinuesRun) {
        const TqvbHTMLTag& e = tags_->Line(0).front();
        font->SetStyle(e.Style);
        font->SetColor(e.Color);
        font->SetHeight(DeviceFontHeight(e.Size, printer, dpiY));
    }

    // The line pitch follows the text's own size, not a smaller first run
    // (a sub- or superscript at the start would squeeze every line).
    const int h = -DeviceFontHeight(fontSize_, printer, dpiY);
    const int h600 = -FontHeight();
    int blockHeight;
    if (printer) {
        // k converts device pixels to 600 ppi units. At 300 dpi, print scale 1 and no line
        // spacing, k is 2, and three lines with h600 83 make 249 / 2, rounded to 124.
        double k = 600.0 / dpiY / printScale_;
        blockHeight = Round((LineSpacing * scaleY_ * k * n + h600 * n) / k);
    } else {
        blockHeight = Round((LineSpacing * K * n + h600 * n) / K * scaleY_);
    }
    // The difference between the laid-out height and the sum of the rounded device lines. In the
    // example above h is 42, so 124 - 126 gives -2, which is taken out of the pitches below.
    int extra = Wysiwyg ? blockHeight - n * (h + Round(LineSpacing * scaleY_)) : 0;

    int x, y, width, available;
    PlaceBlock(blockHeight, x, y, width, available);
    const double rad = rotation_ * std::numbers::pi / 180.0;
    double c = std::cos(rad), s = std::sin(rad);
    double vc = c, vs = s;
    // At right angles the vertical alignment moves the block in the direction its lines follow
    // each other. At slanted angles it moves straight along y, upwards where PlaceBlock started
    // from the bottom.
    if (rotation_ % 90 != 0) {
        vc = rotation_ > 90 && rotation_ < 270 ? -1 : 1;
        vs = 0;
    }
    int shift = available - blockHeight;
    if (vAlign == vaBottom || vAlign == vaCenter) {
        double d = vAlign == vaBottom ? shift : shift / 2.0;
        y += Round(d * vc);
        x += Round(d * vs);
    }

    std::vector<int> pitches(static_cast<std::size_t>(std::max(n - 1, 0)), Round(LineSpacing * scaleY_) + h);
    if (n > 1 && extra != 0) {
        int sign = extra < 0 ? -1 : 1, e = std::abs(extra), gaps = n - 1;
        if (e < gaps) {
            Distribute(pitches, 0, gaps - 1, sign, e);
        } else {
            // Division truncates towards zero and the remainder is handed out separately, so
            // nothing is lost: -5 over three gaps takes 1 from each and 2 more from two of them.
            for (int& p : pitches)
                p += extra / gaps;
            Distribute(pitches, 0, gaps - 1, sign, e % gaps);
        }
    }

    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < n; ++i) {
        NativeInt flags = lines_->Data(i);
        int indent = (flags & 1) && (hAlign == haLeft || hAlign == haBlock) ? Round(ParagraphGap * scaleX_) : 0;
        TqvbHAlign align = hAlign;
        // The last line of a justified paragraph keeps its natural width and is set to the reading
        // side instead of being stretched.
        if (hAlign == haBlock && (flags & 2))
            align = RTLReading ? haRight : haLeft;
        DrawLine(canvas, i, align, width - indent, x + indent, y, printer, dpiX, dpiY);
        if (i < n - 1) {
            y += Round(pitches[static_cast<std::size_t>(i)] * c);
            x += Round(pitches[static_cast<std::size_t>(i)] * s);
        }
    }
    measuring->Font()->SetStyle(measuringStyle);
    measuring->Unlock();
}

void TqvbDrawText::DrawLine(TCanvas* canvas, int lineIndex, TqvbHAlign align, int width, int x, int y, bool printer,
                            int dpiX, int dpiY)
{
    (void)dpiY;
    const WideString text = lines_->Strings(lineIndex);
    const int n = static_cast<int>(text.size());
    if (n == 0)
        return;
    const int spacing600 = Round(CharSpacing * K);
    // Measuring walks the line's styles and leaves the last one selected.
    // The line starts drawing in the style in force before it; at 600 ppi
    // that last style stays for the next line, whose first characters may
    // continue the run, as the layout measured them.
    const TFontStyles drawStyle = canvas->Font()->Style();
    // One spacing is taken off each total, because no character follows the last one.
    int w600 = GetCharWidths(lineIndex, text, false, spacing600, MeasuringCanvas(), widths600_) - spacing600;
    const int spacingOut = Round(CharSpacing * scaleX_);
    int wout = GetCharWidths(lineIndex, text, false, spacingOut, canvas, positions_) - spacingOut;
    canvas->Font()->SetStyle(drawStyle);

    int target;
    if (!Wysiwyg)
        target = wout;
    else if (printer)
        target = Round(w600 * printScale_ / (600.0 / dpiX));
    else
        target = Round(w600 / K * scaleX_);
    // How far the device widths are from the layout's. A w600 of 1200 asks for 600 pixels at 300
    // dpi and print scale 1, or 192 on the screen at scale 1. Without WYSIWYG it is zero and no
    // width is changed.
    int d = target - wout;

    const double rad = rotation_ * std::numbers::pi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    TFont* font = canvas->Font();
    double shift = 0;
    if (align == haRight) {
        shift = width - target + 1;
        bool slanted = font->Style().Contains(fsBold) || font->Style().Contains(fsItalic);
        // Without rotation this cancels the 1 added to the shift, so plain text ends at the right
        // edge. Bold or italic text, judged by the style in which the line starts, stays one pixel
        // further in.
        x -= slanted && rotation_ == 0 ? 2 : 1;
    } else if (align == haCenter) {
        shift = (width - target) / 2.0;
    }
    x += Round(shift * c);
    y -= Round(shift * s);

    int blanks = 0;
    for (wchar_t ch : text)
        if (ch == L' ' || ch == 0xA0)
            ++blanks;
    if (align == haBlock && blanks > 0 && Wysiwyg) {
        int spread = std::abs(width) - wout;
        // The first blanks take the remainder: 11 pixels over four blanks widen them by 3, 3, 3
        // and 2. No-break spaces count as blanks too.
        int each = spread / blanks, rest = spread % blanks;
        for (int i = 0; i < n; ++i)
            if (text[static_cast<std::size_t>(i)] == L' ' || text[static_cast<std::size_t>(i)] == 0xA0) {
                positions_[static_cast<std::size_t>(i)] += each + (rest > 0 ? 1 : 0);
                if (rest > 0)
                    --rest;
            }
    } else if (d != 0) {
        // The difference is spread over all characters: with four characters and d at -6, each
        // loses 1 and two of them lose one more.
        int sign = d < 0 ? -1 : 1, ad = std::abs(d);
        if (ad < n) {
            Distribute(positions_, 0, n - 1, sign, ad);
        } else {
            for (int& p : positions_)
                p += d / n;
            Distribute(positions_, 0, n - 1, sign, ad % n);
        }
    }

    const TqvbHTMLTags* entries = lineIndex < tags_->Count() ? &tags_->Line(lineIndex) : nullptr;
    RECT clip = {scaledRect_.Left, scaledRect_.Top, scaledRect_.Right, scaledRect_.Bottom};
    // Segments are found from the run starts without taking them, as the
    // measuring does: a layout can be drawn again as it stands.
    int start = 0;
    int subShift = 0;
    while (start < n) {
        int end = start + 1;
        while (end < n && (!entries || end >= static_cast<int>(entries->size()) ||
                           (*entries)[static_cast<std::size_t>(end)].ContinuesRun))
            ++end;
        const TqvbHTMLTag* e = entries && start < static_cast<int>(entries->size())
                                   ? &(*entries)[static_cast<std::size_t>(start)] : nullptr;
        if (e && !e->ContinuesRun && (start > 0 || lineIndex > 0)) {
            font->SetHeight(DeviceFontHeight(e->Size, printer, printer ? dpiX : dpiY));
            font->SetStyle(e->Style);
            font->SetColor(e->Color);
            subShift = Round(e->SubShift * e->Size * scaleY_);
        }
        int segmentWidth = 0;
        for (int i = start; i < end; ++i)
            segmentWidth += positions_[static_cast<std::size_t>(i)];
        // A subscript is moved at right angles to the baseline: down for upright text, to the
        // right at 90 degrees.
        int ox = x + Round(subShift * s), oy = y + Round(subShift * c);
        const int* dx = Wysiwyg ? positions_.data() + start : nullptr;
        const unsigned options = outputOptions_;
        // Always the wide call, whatever the font's character set: the text is
        // held wide and the system draws the same glyphs from it.
        if (rotation_ != 0) {
            // Built anew for each segment, because the run may have changed the height or style of
            // the canvas font it copies.
            RotatedFont rotated(canvas, rotation_);
            SetTextColor(canvas->Handle(), ColorToRGB(font->Color()));
            ExtTextOutW(canvas->Handle(), ox, oy, options, &clip, text.data() + start, static_cast<UINT>(end - start), dx);
        } else {
            canvas->TextExtent(WideString(L" ")); // the canvas font is selected now
            SetTextColor(canvas->Handle(), ColorToRGB(font->Color()));
            ExtTextOutW(canvas->Handle(), ox, oy, options, &clip, text.data() + start, static_cast<UINT>(end - start), dx);
        }
        x += Round(segmentWidth * c);
        y -= Round(segmentWidth * s);
        start = end;
    }
}
