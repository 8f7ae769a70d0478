/*
 * Turns the text of a gradient into steps and paints them into 32-bit bitmaps, as rows, columns or
 * a triangle mesh, with or without a texture mixed in. Both painters first limit the rectangle to
 * the bitmap, then let the mode of the first step choose the direction for the whole gradient. The
 * row and column walkers give each step its own colour walker, which moves on by one line at a
 * time. The mesh goes through a system function looked up when the unit starts; its pointer is
 * shared state and may be null.
 */
#include "sGradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classlib/core/Conversions.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sUtils.h"

namespace {

using GradientFillFn = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
HMODULE msimgLib = nullptr;
GradientFillFn gradientFillProc = nullptr;

// The function is looked up at run time, so the program also starts where the library or the entry
// point cannot be found. The pointer then stays null and PaintMesh returns without painting.
void InitializeGradients()
{
    msimgLib = LoadLibraryA("msimg32.dll");
    if (msimgLib)
        gradientFillProc =
            reinterpret_cast<GradientFillFn>(reinterpret_cast<void*>(GetProcAddress(msimgLib, "GradientFill")));
}

void FinalizeGradients()
{
    // The pointer is cleared before the library goes, so nothing can call into unloaded code
    // through it.
    gradientFillProc = nullptr;
    if (msimgLib)
        FreeLibrary(msimgLib);
    msimgLib = nullptr;
}

const TUnitRegistration registration("sGradient", urSkin, &InitializeGradients, &FinalizeGradients);

// Blue lands in the lowest byte, so Pixel(255, 0, 0, 255) gives 0xFFFF0000. The casts come before
// the shifts because an int alpha of 255 shifted by 24 would not fit a signed int.
Cardinal Pixel(int r, int g, int b, Byte alpha)
{
    return static_cast<Cardinal>(b) | static_cast<Cardinal>(g) << 8 | static_cast<Cardinal>(r) << 16 |
           static_cast<Cardinal>(alpha) << 24;
}

// One step's colour walking from Color1 on its first line to Color2 on its
// last: single-precision channels advanced by double-precision increments.
class StepColour {
public:
    StepColour(const TsGradPie& step, int lines)
    {
        for (int c = 0; c < 3; ++c) {
            const int from = (step.Color1 >> (8 * c)) & 0xFF, to = (step.Color2 >> (8 * c)) & 0xFF;
            value_[c] = static_cast<float>(from);
            delta_[c] = static_cast<double>(to - from) / lines;
        }
    }
    Cardinal Current(Byte alpha) const { return Pixel(Channel(0), Channel(1), Channel(2), alpha); }
    // Halves round to the even neighbour in the default rounding mode. The clamp catches a sum
    // that has drifted slightly past 0 or 255.
    int Channel(int c) const { return std::clamp(static_cast<int>(std::nearbyint(value_[c])), 0, 255); }
    void Advance()
    {
        for (int c = 0; c < 3; ++c)
            value_[c] = static_cast<float>(value_[c] + delta_[c]);
    }

private:
    float value_[3];
    double delta_[3];
};

// The rectangle limited to the bitmap; false when nothing is to be painted.
bool LimitRect(TBitmap* bmp, const TRect& rect, const TsGradArray& steps, TRect& r)
{
    // The check for empty steps is what lets the painters read steps[0] afterwards.
    if (!bmp || rect.IsEmpty() || steps.empty() || bmp->PixelFormat() != pf32bit)
        return false;
    // The painters work out step percentages from this limited rectangle, not from the one the
    // caller passed.
    r = rect;
    r.Right = std::min(r.Right, bmp->Width());
    r.Bottom = std::min(r.Bottom, bmp->Height());
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    return !r.IsEmpty();
}

Cardinal* Row(TBitmap* bmp, int y) { return static_cast<Cardinal*>(bmp->ScanLine(y)); }

// Calls paint(step, start, end) for each vertical step's rows start..end.
template <class Paint>
void ForEachVerticalStep(const TRect& r, int bitmapHeight, const TsGradArray& steps, Paint paint)
{
    const int last = std::min(r.Bottom, bitmapHeight) - 1;
    int start = r.Top;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // The last step runs to the last row whatever its percent, so rounding leaves no gap at
        // the bottom.
        int end = k + 1 == steps.size() ? last : start + r.Height() * steps[k].Percent / 100;
        end = std::min(end, last);
        // Skipping a step without extent also keeps the increment in StepColour from dividing by
        // 0.
        if (end > start)
            paint(steps[k], start, end);
        // Neighbouring steps share a row: with 100 rows from 0 and steps of 30 and 70 percent,
        // they cover 0..30 and 30..99. The later step overwrites row 30 with its first colour.
        start = end;
    }
}

// The horizontal gradient's colours into row y, columns r.Left..
void PaintHorizontalRow(Cardinal* row, const TRect& r, int bitmapWidth, const TsGradArray& steps, Byte alpha)
{
    const int last = std::min(r.Right, bitmapWidth) - 1;
    const double scale = r.Width() / 100.0;
    int start = r.Left;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // Ends are rounded here but truncated in the vertical walk: 35 percent of 50 pixels is
        // 17.5, which gives 18 here and 17 there.
        int end = k + 1 == steps.size() ? last : static_cast<int>(std::nearbyint(start + steps[k].Percent * scale));
        end = std::min(end, last);
        if (end > start) {
            StepColour colour(steps[k], end - start);
            for (int x = start; x <= end; ++x, colour.Advance())
                row[x] = colour.Current(alpha);
        }
        start = end;
    }
}

void PaintMesh(TBitmap* bmp, const TRect& r, const TsGradArray& steps)
{
    if (!gradientFillProc)
        return;
    // The order is top left, centre, top right, bottom right, bottom left; the triangle indices
    // below depend on it.
    const TPoint points[5] = {{r.Left, r.Top},
                              {r.Left + r.Width() / 2, r.Top + r.Height() / 2},
                              {r.Right, r.Top},
                              {r.Right, r.Bottom},
                              {r.Left, r.Bottom}};
    TRIVERTEX vertices[5];
    // With fewer steps than points, the last colour found carries on. Two steps colour the top
    // left corner with the first and the other four points with the second.
    Integer colour = steps[0].Color1;
    for (int i = 0; i < 5; ++i) {
        if (static_cast<std::size_t>(i) < steps.size())
            colour = steps[static_cast<std::size_t>(i)].Color1;
        vertices[i].x = points[i].X;
        vertices[i].y = points[i].Y;
        // The system takes 16-bit channels, so the 8-bit value goes into the high byte: 0x80
        // becomes 0x8000.
        vertices[i].Red = static_cast<COLOR16>((colour & 0xFF) << 8);
        vertices[i].Green = static_cast<COLOR16>(((colour >> 8) & 0xFF) << 8);
        vertices[i].Blue = static_cast<COLOR16>(((colour >> 16) & 0xFF) << 8);
        vertices[i].Alpha = 0xFF00;
    }
    // Top, right, left and bottom triangles, which meet at the centre point 1 and together cover
    // the rectangle.
    GRADIENT_TRIANGLE triangles[4] = {{0, 1, 2}, {1, 2, 3}, {0, 1, 4}, {4, 1, 3}};
    gradientFillProc(bmp->Canvas()->Handle(), vertices, 5, triangles, 4, GRADIENT_FILL_TRIANGLE);
}

} // namespace

bool GradientFillAvailable() { return gradientFillProc != nullptr; }

void ParseGradientData(const String& text, TsGradArray& steps)
{
    // Old steps are dropped first, so empty text yields no steps. If a word raises an error, the
    // groups read before it stay in the list.
    steps.clear();
    if (text.empty())
        return;
    const TSysCharSet delimiters = MakeCharSet(";");
    // The division drops an incomplete last group: 12 words make 2 steps.
    const int count = WordCount(text, delimiters) / 5;
    String word;
    const auto number = [&](int n) {
        WordAt(n, text, delimiters, word);
        return StrToInt(word);
    };
    for (int k = 0; k < count; ++k) {
        TsGradPie step;
        // Word numbers start at 1, so the second group begins at word 6. Negative colours become
        // 0.
        step.Color1 = std::max(number(5 * k + 1), 0);
        step.Color2 = std::max(number(5 * k + 2), 0);
        // The clamp has to come before the cast, since 300 narrowed to a Byte would become 44.
        step.Percent = static_cast<Byte>(std::clamp(number(5 * k + 3), 0, 100));
        step.Mode = number(5 * k + 4);
        steps.push_back(step);
    }
}

void PaintGradient(TBitmap* bmp, const TRect& rect, const TsGradArray& steps)
{
    TRect r;
    if (!LimitRect(bmp, rect, steps, r))
        return;
    switch (steps[0].Mode) {
    case 0:
        ForEachVerticalStep(r, bmp->Height(), steps, [&](const TsGradPie& step, int start, int end) {
            StepColour colour(step, end - start);
            for (int y = start; y <= end; ++y, colour.Advance())
                std::fill_n(Row(bmp, y) + r.Left, r.Width(), colour.Current(255));
        });
        break;
    case 1: {
        // All rows are alike, so one is computed and the others are copied from it.
        Cardinal* first = Row(bmp, r.Top);
        PaintHorizontalRow(first, r, bmp->Width(), steps, 255);
        for (int y = r.Top + 1; y < r.Bottom; ++y)
            std::memcpy(Row(bmp, y) + r.Left, first + r.Left, sizeof(Cardinal) * static_cast<std::size_t>(r.Width()));
        break;
    }
    case 2:
        PaintMesh(bmp, r, steps);
        break;
    default:
        break;
    }
}

void PaintGradientTextured(TBitmap* bmp, const TRect& rect, const TsGradArray& steps, TBitmap* source,
                           const TRect& sourceRect, int textureWeight, Byte alpha)
{
    TRect r;
    if (!LimitRect(bmp, rect, steps, r) || !source || source->Empty() || source->PixelFormat() != pf32bit)
        return;
    // An empty source rectangle stands for the whole bitmap.
    TRect s = sourceRect.IsEmpty() ? TRect{0, 0, source->Width(), source->Height()} : sourceRect;
    s.Left = std::max(s.Left, 0);
    s.Top = std::max(s.Top, 0);
    const int tw = std::min(s.Right, source->Width()) - s.Left;
    const int th = std::min(s.Bottom, source->Height()) - s.Top;
    if (tw <= 0 || th <= 0)
        return;
    const int w = std::clamp(textureWeight, 0, 255);
    // Gradient pixel g over texture pixel t, alpha set.
    const auto mixRow = [&](Cardinal* out, const Cardinal* gradient, int y) {
        // The remainders count from the bitmap's own origin, so areas painted separately with the
        // same texture line up. Neither x nor y can be negative after LimitRect.
        const auto* texture = static_cast<const Cardinal*>(source->ScanLine(s.Top + y % th)) + s.Left;
        for (int x = r.Left; x < r.Right; ++x) {
            const Cardinal g = gradient[x], t = texture[x % tw];
            Cardinal result = static_cast<Cardinal>(alpha) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const int gc = (g >> shift) & 0xFF, tc = (t >> shift) & 0xFF;
                // With weight 128, gradient 100 and texture 200 this is (12800 + 25600) >> 8 =
                // 150. The sum cannot fall below 0, because the weight stays under 256.
                result |= static_cast<Cardinal>((w * (tc - gc) + gc * 256) >> 8) << shift;
            }
            out[x] = result;
        }
    };
    switch (steps[0].Mode) {
    case 0: {
        // The buffer reaches to r.Right so that its indices equal bitmap columns, as mixRow
        // expects. A row shared by two steps is mixed anew from this buffer, so the texture is not
        // applied twice.
        std::vector<Cardinal> line(static_cast<std::size_t>(r.Right));
        ForEachVerticalStep(r, bmp->Height(), steps, [&](const TsGradPie& step, int start, int end) {
            StepColour colour(step, end - start);
            for (int y = start; y <= end; ++y, colour.Advance()) {
                std::fill(line.begin() + r.Left, line.end(), colour.Current(alpha));
                mixRow(Row(bmp, y), line.data(), y);
            }
        });
        break;
    }
    case 1: {
        Cardinal* first = Row(bmp, r.Top);
        PaintHorizontalRow(first, r, bmp->Width(), steps, alpha);
        // The pattern repeats after th rows, so a single band needs mixing and each later row is
        // copied from the row one band above.
        const int band = std::min(th, r.Height());
        // The band's first row is mixed last: the others read it unmixed.
        for (int y = r.Top + band - 1; y >= r.Top; --y)
            mixRow(Row(bmp, y), first, y);
        for (int y = r.Top + band; y < r.Bottom; ++y)
            std::memcpy(Row(bmp, y) + r.Left, Row(bmp, y - band) + r.Left,
                        sizeof(Cardinal) * static_cast<std::size_t>(r.Width()));
        break;
    }
    default:
        break;
    }
}
