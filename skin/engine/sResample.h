#pragma once
// Two-pass filtered resampling of 24- and 32-bit bitmaps: every row to the
// new width, then every column to the new height, each output pixel a sum of
// neighbouring source pixels with 16.16 fixed-point weights computed once
// per pass. Alpha of 32-bit bitmaps is resampled like the colours.
#include <cstddef>
#include <vector>

#include "classlib/core/Types.h"

class TBitmap;

// 0 box, 1 triangle, 2 Hermite, 3 bell, 4 B-spline, 5 windowed sine,
// 6 Mitchell (the library's own choice).
inline constexpr int ResampleFilterCount = 7;
double ResampleFilterSupport(int filter);
double ResampleFilterWeight(int filter, double x);

// For each output position, its contributors: byte offsets into the source
// line and weights (16.16). Offsets outside the source are mirrored back in.
struct TResampleList {
    struct Contributor {
        std::ptrdiff_t Offset;
        Integer Weight;
    };
    std::vector<int> First; // index into Items of each position's first contributor
    std::vector<int> Count;
    std::vector<Contributor> Items;
};

void ResampleWeights(TResampleList& list, int destinationSize, int sourceSize, int filter, std::ptrdiff_t stride);
// One line: count output pixels, dst moving by dstStep bytes after each.
void ResampleRow24(std::ptrdiff_t dstStep, Byte* dst, const Byte* src, const TResampleList& list, int count);
void ResampleRow32(std::ptrdiff_t dstStep, Byte* dst, const Byte* src, const TResampleList& list, int count);

// Resizes source into destination (which may be the source). A 32-bit source
// stays 32-bit; any other is turned into 24 bits first. Raises Exception
// "Source bitmap is too small" for a source of 1 pixel or less in either
// direction. A new size of 0 or less, or an unknown filter, does nothing.
void StretchFiltered(TBitmap* source, TBitmap* destination, int newWidth, int newHeight, int filter);
// A block of 32-bit pixels (rows one after another) resized in memory one
// output row at a time: the rows at the new width are made at once, each
// output row when asked, so no buffer of the whole result is held. An axis
// that keeps its size is copied, not filtered.
class TResampledRows {
public:
    TResampledRows(const Cardinal* source, int sourceWidth, int sourceHeight, int width, int height, int filter);
    // Valid until the next call.
    const Cardinal* Row(int y);

private:
    int width_, height_, sourceHeight_;
    std::vector<Cardinal> rows_, row_;
    std::vector<Integer> sum_;
    TResampleList columns_;
};
