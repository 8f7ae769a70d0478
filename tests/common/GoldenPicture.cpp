/*
 * Stores pictures as PNG through the Windows Imaging Component and compares a drawn picture with a
 * stored one. The comparison either writes the file, when regenerating, or loads it and counts the
 * pixels that lie outside the tolerance. Saving and loading each open their own COM scope and
 * imaging factory, so no imaging state is kept between calls. In memory a pixel is 0x00RRGGBB; the
 * file is written with three bytes a pixel and widened again on loading.
 */
#include "GoldenPicture.h"

#include <cstdlib>
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinHandles.h"
#include <wincodec.h>

namespace {

TComPtr<IWICImagingFactory> Factory()
{
    // Stays null when creation fails, which callers test for. COM must already be initialised on
    // the calling thread.
    TComPtr<IWICImagingFactory> factory;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(factory.Put()));
    return factory;
}

} // namespace

// Only the variable's presence counts, so a value of 0 also turns regeneration on.
bool RegeneratingGolden() { return std::getenv("XMLT_REGENERATE_GOLDEN") != nullptr; }

void SaveGoldenPng(const String& path, const GoldenPixels& picture)
{
    // Declared before the COM pointers so that it is destroyed after them.
    TComScope com;
    TComPtr<IWICImagingFactory> factory = Factory();
    TComPtr<IWICStream> stream;
    TComPtr<IWICBitmapEncoder> encoder;
    TComPtr<IWICBitmapFrameEncode> frame;
    // Each step uses the object the one before it made; the short circuit stops at the first
    // failure, before a null pointer is used.
    if (!factory || FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromFilename(StringToWide(path).c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(frame->Initialize(nullptr)))
        return;
    frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    frame->SetPixelFormat(&format);
    // Opaque, as the screen shows it: three bytes a pixel, blue first.
    const UINT stride = static_cast<UINT>(picture.width) * 3;
    std::vector<BYTE> bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(picture.height));
    // Needs pixels to hold exactly width * height entries, since the buffer is sized from the
    // dimensions. 0x00112233 becomes the bytes 33 22 11.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        bytes[3 * i] = static_cast<BYTE>(picture.pixels[i]);
        bytes[3 * i + 1] = static_cast<BYTE>(picture.pixels[i] >> 8);
        bytes[3 * i + 2] = static_cast<BYTE>(picture.pixels[i] >> 16);
    }
    frame->WritePixels(static_cast<UINT>(picture.height), stride, static_cast<UINT>(bytes.size()), bytes.data());
    // The frame has to be committed before the encoder, which completes the file.
    frame->Commit();
    encoder->Commit();
}

bool LoadGoldenPng(const String& path, GoldenPixels& picture)
{
    TComScope com;
    TComPtr<IWICImagingFactory> factory = Factory();
    TComPtr<IWICBitmapDecoder> decoder;
    TComPtr<IWICBitmapFrameDecode> frame;
    TComPtr<IWICFormatConverter> converter;
    if (!factory ||
        FAILED(factory->CreateDecoderFromFilename(StringToWide(path).c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.Put())) ||
        FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(factory->CreateFormatConverter(converter.Put())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    UINT width = 0, height = 0;
    if (FAILED(converter->GetSize(&width, &height)))
        return false;
    // Set before the pixels are copied, so after a false return the picture may already be
    // changed.
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.pixels.size() * 4),
                                     reinterpret_cast<BYTE*>(picture.pixels.data()))))
        return false;
    // The format leaves the fourth byte unused, so it is cleared to give 0x00RRGGBB.
    for (auto& p : picture.pixels)
        p &= 0xFFFFFF;
    return true;
}

String CompareWithGoldenPng(const String& path, const GoldenPixels& picture, int tolerance)
{
    if (RegeneratingGolden()) {
        SaveGoldenPng(path, picture);
        return {};
    }
    if (!FileExists(path))
        return path + " is missing; regenerate with XMLT_REGENERATE_GOLDEN=1";
    GoldenPixels golden;
    if (!LoadGoldenPng(path, golden))
        return path + " cannot be read as PNG";
    // Equal sizes let one index serve both pictures below.
    if (golden.width != picture.width || golden.height != picture.height)
        return path + ": the size differs from the golden picture";
    int differing = 0;
    for (std::size_t i = 0; i < golden.pixels.size(); ++i) {
        const std::uint32_t a = golden.pixels[i], b = picture.pixels[i];
        // With a tolerance of 8, channels 0x80 and 0x88 match, while 0x80 and 0x89 differ. The
        // break counts a pixel once, however many channels are off.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
                ++differing;
                break;
            }
    }
    return differing ? path + ": " + std::to_string(differing) + " pixels differ from the golden picture" : String();
}
