/*
 * Holds a JPEG picture twice: as the bytes read, which saving writes back, and as a 24-bit bitmap,
 * which answers for size and drawing. LoadFromStream stores the bytes and Decode turns them into
 * the bitmap through the Windows Imaging Component. If decoding fails, both forms are emptied, so
 * they do not disagree.
 */
#include "Jpeg.h"

#include "Bitmap.h"
#include "Canvas.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinHandles.h"
#include <wincodec.h>

namespace {

const char* const SInvalidJpeg = "JPEG image is not valid";

void Check(HRESULT result)
{
    if (FAILED(result))
        throw EInvalidGraphic(SInvalidJpeg);
}

} // namespace

TJPEGImage::TJPEGImage() : bitmap_(new TBitmap) {}

TJPEGImage::~TJPEGImage() { delete bitmap_; }

bool TJPEGImage::Empty() const { return bitmap_->Empty(); }
int TJPEGImage::Width() const { return bitmap_->Width(); }
int TJPEGImage::Height() const { return bitmap_->Height(); }

void TJPEGImage::Assign(TPersistent* source)
{
    if (!source) {
        data_.clear();
        bitmap_->Assign(nullptr);
        Changed();
        return;
    }
    // Bytes and pixels are both copied, which spares a second decoding.
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(source)) {
        data_ = jpeg->data_;
        bitmap_->Assign(jpeg->bitmap_);
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& rect)
{
    if (!Empty())
        bitmap_->Draw(canvas, rect);
}

void TJPEGImage::LoadFromStream(TStream* stream)
{
    // Everything up to the end of the stream is taken, so nothing else may follow the picture.
    // With nothing left, data stays empty and Decode refuses it.
    const Int64 size = stream->Size() - stream->Position();
    String data(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        stream->ReadBuffer(data.data(), size);
    // Decode works from data_, so the swap comes first; a read that fails before it leaves the old
    // picture in place.
    data_.swap(data);
    TScopeExit emptyOnError([this] {
        data_.clear();
        bitmap_->Assign(nullptr);
    });
    Decode();
    emptyOnError.Dismiss();
    Changed();
}

void TJPEGImage::SaveToStream(TStream* stream)
{
    stream->WriteBuffer(data_.data(), static_cast<Int64>(data_.size()));
}

void TJPEGImage::Decode()
{
    if (data_.size() < 4 || data_.size() > 0x7FFFFFFF)
        throw EInvalidGraphic(SInvalidJpeg);
    TComScope com;
    TComPtr<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.Put())));
    TComPtr<IWICStream> stream;
    Check(factory->CreateStream(stream.Put()));
    // The stream reads straight from data_ without copying it, so data_ must not change while
    // decoding runs. The length is a DWORD, hence the upper limit tested above.
    Check(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(data_.data()), static_cast<DWORD>(data_.size())));
    TComPtr<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Put()));
    GUID container{};
    Check(decoder->GetContainerFormat(&container));
    // The imaging component also opens other formats, such as PNG, which are refused here.
    if (container != GUID_ContainerFormatJpeg)
        throw EInvalidGraphic(SInvalidJpeg);
    TComPtr<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.Put()));
    TComPtr<IWICFormatConverter> converter;
    Check(factory->CreateFormatConverter(converter.Put()));
    // Frames may be stored as grey or CMYK; the converter delivers three bytes per pixel in the
    // order a pf24bit row has.
    Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom));
    UINT width = 0, height = 0;
    Check(converter->GetSize(&width, &height));
    // The product is taken in 64 bits so that it cannot wrap. The limit is 268,435,456 pixels:
    // 16384 x 16384 just passes, one more row does not.
    if (width == 0 || height == 0 || UInt64(width) * height > (UInt64(1) << 28))
        throw EInvalidGraphic(SInvalidJpeg);
    bitmap_->Assign(nullptr);
    bitmap_->SetPixelFormat(pf24bit);
    bitmap_->SetSize(static_cast<int>(width), static_cast<int>(height));
    const UINT stride = static_cast<UINT>(bitmap_->RowStride());
    // Copying one row at a time through ScanLine makes the order of the rows in the bitmap's
    // memory irrelevant.
    for (UINT y = 0; y < height; ++y) {
        const WICRect row{0, static_cast<INT>(y), static_cast<INT>(width), 1};
        Check(converter->CopyPixels(&row, stride, stride, static_cast<BYTE*>(bitmap_->ScanLine(static_cast<int>(y)))));
    }
}
