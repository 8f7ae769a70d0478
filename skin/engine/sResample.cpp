/*
 * Resizes pixel data in two separable passes that share one kind of table. ResampleWeights turns a
 * filter into a contributor list for one axis, the row functions apply it along each line, and a
 * column step applies a second list down the result. StretchFiltered runs both passes at once
 * between bitmaps, while TResampledRows does the row pass in its constructor and one column sum
 * per call of Row. The stride given to ResampleWeights must match the memory the list is later
 * applied to, since the offsets are stored in bytes.
 */
#include "sResample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "classlib/core/Exceptions.h"
#include "classlib/graphics/Bitmap.h"
#include "sScanLines.h"

double ResampleFilterSupport(int filter)
{
    static const double support[ResampleFilterCount] = {0.51, 1, 1, 1.5, 2, 3, 2};
    return filter >= 0 && filter < ResampleFilterCount ? support[filter] : 0;
}

// The box is half open, so a source pixel exactly between two positions counts on one side only:
// 0.5 weighs 1, -0.5 weighs 0. The other filters are symmetric and use the absolute distance.
// Filters 5 and 6 go below zero past a distance of 1, which is why the sums need clamping later.
double ResampleFilterWeight(int filter, double x)
{
    const double h = std::abs(x);
    switch (filter) {
    case 0:
        return x > -0.5 && x <= 0.5 ? 1 : 0;
    case 1:
        return h < 1 ? 1 - h : 0;
    case 2:
        return h < 1 ? h * h * (2 * h - 3) + 1 : 0;
    case 3:
        return h < 0.5 ? 0.75 - h * h : h < 1.5 ? 0.5 * (h - 1.5) * (h - 1.5) : 0;
    case 4:
        return h < 1 ? h * h * (h / 2 - 1) + 2.0 / 3 : h < 2 ? (2 - h) * (2 - h) * (2 - h) / 6 : 0;
    case 5:
        // The formula below would divide zero by zero here; 1 is its limit.
        if (h == 0)
            return 1;
        return h < 3 ? std::sin(std::numbers::pi * h) * std::sin(h) / (std::numbers::pi * h * h) : 0;
    case 6:
        if (h < 1)
            return h * h * (7 * h / 6 - 2) + 8.0 / 9;
        return h < 2 ? h * h * (2 - 7 * h / 18) - 10 * h / 3 + 16.0 / 9 : 0;
    default:
        return 0;
    }
}

// When shrinking, the filter is widened by 1/scale so that every source pixel still contributes.
// From 100 to 50 with the triangle, scale is 0.5 and width 2; position 10 has its centre at 20,
// and pixels 19, 20 and 21 get 16384, 32768 and 16384, together 65536. When enlarging, scale stays
// 1. Both sizes must be positive.
void ResampleWeights(TResampleList& list, int destinationSize, int sourceSize, int filter, std::ptrdiff_t stride)
{
    const float scale = sourceSize > destinationSize ? static_cast<float>(destinationSize) / sourceSize : 1.0f;
    const double support = ResampleFilterSupport(filter);
    const double width = support / scale;
    list.First.assign(static_cast<std::size_t>(destinationSize), 0);
    list.Count.assign(static_cast<std::size_t>(destinationSize), 0);
    list.Items.clear();
    list.Items.reserve(static_cast<std::size_t>(destinationSize) * static_cast<std::size_t>(2 * width + 1));
    for (int i = 0; i < destinationSize; ++i) {
        const float centre = static_cast<float>(i) * sourceSize / destinationSize;
        list.First[static_cast<std::size_t>(i)] = static_cast<int>(list.Items.size());
        // Floor and ceil may take in a pixel too many at either end; the support test drops it.
        for (int j = static_cast<int>(std::floor(centre - width)); j <= static_cast<int>(std::ceil(centre + width)); ++j) {
            const double x = (centre - j) * scale;
            if (std::abs(x) >= support)
                continue;
            const double w = ResampleFilterWeight(filter, x);
            if (w == 0)
                continue;
            // Mirrors positions beyond the ends: with 10 source pixels, -1 reads pixel 1, 10 reads
            // 9 and 11 reads 8. One source pixel may therefore appear twice for a position, and
            // its weights simply add up.
            int k = j < 0 ? -j : j >= sourceSize ? 2 * sourceSize - 1 - j : j;
            k = std::clamp(k, 0, sourceSize - 1); // a wide filter over a tiny source
            // Multiplying by scale makes up for the larger number of pixels under a widened
            // filter, keeping the total near 65536, which stands for 1.0.
            list.Items.push_back({stride * k, static_cast<Integer>(std::nearbyint(w * scale * 65536))});
        }
        list.Count[static_cast<std::size_t>(i)] = static_cast<int>(list.Items.size()) - list.First[static_cast<std::size_t>(i)];
    }
}

namespace {

// Turns a 16.16 sum back into a byte: 0xFF0000 is 255 in that format, and the fraction is cut off,
// so 0x7F8000 gives 127.
inline Byte Clamp16(Integer sum) { return sum < 0 ? 0 : sum > 0xFF0000 ? 255 : static_cast<Byte>(sum >> 16); }

// Each output pixel may read source pixels on both sides of its position, so dst must not overlap
// src.
template <int Bytes>
void ResampleRow(std::ptrdiff_t dstStep, Byte* dst, const Byte* src, const TResampleList& list, int count)
{
    const TResampleList::Contributor* items = list.Items.data();
    for (int i = 0; i < count; ++i, dst += dstStep) {
        Integer sum[Bytes] = {};
        const TResampleList::Contributor* c = items + list.First[static_cast<std::size_t>(i)];
        for (int n = list.Count[static_cast<std::size_t>(i)]; n > 0; --n, ++c) {
            const Byte* p = src + c->Offset;
            for (int b = 0; b < Bytes; ++b)
                sum[b] += c->Weight * p[b];
        }
        for (int b = 0; b < Bytes; ++b)
            dst[b] = Clamp16(sum[b]);
    }
}

// The vertical pass row by row: each output row sums whole source rows, so
// memory is read in order.
void ResampleColumns(const Byte* src, const TScanLines& dst, int rowBytes, const TResampleList& list, int rows)
{
    // One running sum for each byte of a row, cleared for every output row. The list's offsets
    // must be multiples of the source row stride.
    std::vector<Integer> sum(static_cast<std::size_t>(rowBytes));
    for (int i = 0; i < rows; ++i) {
        std::fill(sum.begin(), sum.end(), 0);
        const TResampleList::Contributor* c = list.Items.data() + list.First[static_cast<std::size_t>(i)];
        for (int n = list.Count[static_cast<std::size_t>(i)]; n > 0; --n, ++c) {
            const Byte* p = src + c->Offset;
            const Integer w = c->Weight;
            Integer* s = sum.data();
            for (int b = 0; b < rowBytes; ++b)
                s[b] += w * p[b];
        }
        Byte* out = dst.first + dst.stride * i;
        for (int b = 0; b < rowBytes; ++b)
            out[b] = Clamp16(sum[static_cast<std::size_t>(b)]);
    }
}

// The rows at the new width between the passes, sized to the job and
// released with it: a buffer kept per thread would hold tens of megabytes
// for the thread's whole life after one large picture.
class WorkRows {
public:
    // The memory starts uninitialised. The row pass writes every pixel before the column pass
    // reads it, and the padding at the row ends is not read.
    explicit WorkRows(std::size_t size) : data_(new Byte[size]) {}
    Byte* get() const { return data_.get(); }

private:
    std::unique_ptr<Byte[]> data_;
};

} // namespace

void ResampleRow24(std::ptrdiff_t dstStep, Byte* dst, const Byte* src, const TResampleList& list, int count)
{
    ResampleRow<3>(dstStep, dst, src, list, count);
}

void ResampleRow32(std::ptrdiff_t dstStep, Byte* dst, const Byte* src, const TResampleList& list, int count)
{
    ResampleRow<4>(dstStep, dst, src, list, count);
}

// The row pass finishes into the work buffer before the destination is touched, which is what lets
// both arguments be the same bitmap. If only one size changes, the other axis is still filtered,
// unlike in TResampledRows.
void StretchFiltered(TBitmap* source, TBitmap* destination, int newWidth, int newHeight, int filter)
{
    // Nothing to make, and nothing to divide by.
    if (newHeight <= 0 || newWidth <= 0 || filter < 0 || filter >= ResampleFilterCount || !source || !destination)
        return;
    const TPixelFormat format = source->PixelFormat() == pf32bit ? pf32bit : pf24bit;
    const int bytes = format == pf32bit ? 4 : 3;
    // Tested before the format is changed, so a refused source keeps its format.
    if (source->Width() <= 1 || source->Height() <= 1)
        throw Exception("Source bitmap is too small");
    // Converts the caller's bitmap itself, which keeps the new format afterwards.
    source->SetPixelFormat(format);
    const int width = source->Width(), height = source->Height();
    if (newWidth == width && newHeight == height) {
        if (destination != source)
            destination->Assign(source);
        return;
    }
    TResampleList list;
    // Rounds the row up to a multiple of 4 bytes: 3 pixels of 3 bytes take 12, not 9.
    const std::ptrdiff_t workStride = (static_cast<std::ptrdiff_t>(newWidth) * bytes + 3) & ~std::ptrdiff_t(3);
    WorkRows work(static_cast<std::size_t>(workStride) * static_cast<std::size_t>(height));
    {
        ResampleWeights(list, newWidth, width, filter, bytes);
        const TScanLines src(source);
        for (int y = 0; y < height; ++y) {
            if (bytes == 4)
                ResampleRow32(bytes, work.get() + workStride * y, src.Row(y), list, newWidth);
            else
                ResampleRow24(bytes, work.get() + workStride * y, src.Row(y), list, newWidth);
        }
    }
    // From here the source's pixels may be gone. The row pointers are taken only after SetSize,
    // because they must belong to the resized bitmap.
    destination->SetPixelFormat(format);
    destination->SetSize(newWidth, newHeight);
    const TScanLines dst(destination);
    ResampleWeights(list, newHeight, height, filter, workStride);
    ResampleColumns(work.get(), dst, newWidth * bytes, list, newHeight);
}

// The vectors are sized from width_, so it must stay declared before them. The source is read only
// here and may be released once the constructor returns.
TResampledRows::TResampledRows(const Cardinal* source, int sourceWidth, int sourceHeight, int width, int height,
                               int filter)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), sourceHeight_(sourceHeight),
      rows_(static_cast<std::size_t>(width_) * std::max(sourceHeight, 0)), row_(static_cast<std::size_t>(width_)),
      sum_(static_cast<std::size_t>(width_) * 4)
{
    // Unusable input leaves an object of size 0, with no row to ask for.
    if (width_ == 0 || sourceWidth <= 0 || sourceHeight <= 0 || filter < 0 || filter >= ResampleFilterCount) {
        width_ = height_ = 0;
        return;
    }
    if (width_ == sourceWidth) {
        std::copy(source, source + rows_.size(), rows_.begin());
    } else {
        TResampleList list;
        ResampleWeights(list, width_, sourceWidth, filter, 4);
        for (int y = 0; y < sourceHeight; ++y)
            ResampleRow32(4, reinterpret_cast<Byte*>(rows_.data() + static_cast<std::size_t>(y) * width_),
                          reinterpret_cast<const Byte*>(source + static_cast<std::size_t>(y) * sourceWidth), list, width_);
    }
    // At an unchanged height the list stays empty and Row hands out the stored rows directly.
    if (height_ != sourceHeight)
        ResampleWeights(columns_, height_, sourceHeight, filter, static_cast<std::ptrdiff_t>(width_) * 4);
}

// y must lie between 0 and the new height less one. A filtered row is built in row_, which the
// next call overwrites.
const Cardinal* TResampledRows::Row(int y)
{
    if (height_ == sourceHeight_)
        return rows_.data() + static_cast<std::size_t>(y) * width_;
    std::fill(sum_.begin(), sum_.end(), 0);
    const Byte* rows = reinterpret_cast<const Byte*>(rows_.data());
    const TResampleList::Contributor* c = columns_.Items.data() + columns_.First[static_cast<std::size_t>(y)];
    const int bytes = width_ * 4;
    for (int n = columns_.Count[static_cast<std::size_t>(y)]; n > 0; --n, ++c) {
        const Byte* p = rows + c->Offset;
        const Integer w = c->Weight;
        Integer* s = sum_.data();
        for (int b = 0; b < bytes; ++b)
            s[b] += w * p[b];
    }
    Byte* out = reinterpret_cast<Byte*>(row_.data());
    for (int b = 0; b < bytes; ++b)
        out[b] = Clamp16(sum_[static_cast<std::size_t>(b)]);
    return row_.data();
}
