/*
 * Wraps an enhanced metafile handle together with its frame size in 0.01 mm, and records new ones
 * through a canvas. Loading, assigning and finishing a recording all hand the new handle to
 * SetHandle, which frees the old one, reads the frame and reports the change. Pixel sizes are not
 * stored but worked out from the frame and the screen resolution. A TMetafileCanvas takes the
 * frame from its metafile when it is built and delivers the result when it is destroyed, so the
 * metafile must outlive the canvas.
 */
#include "Metafile.h"

#include <cstring>
#include <vector>

#include "GraphicsObjects.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"

TMetafile::~TMetafile()
{
    if (handle_)
        DeleteEnhMetaFile(handle_);
}

void TMetafile::SetHandle(HENHMETAFILE metafile)
{
    if (metafile == handle_)
        return;
    if (handle_)
        DeleteEnhMetaFile(handle_);
    handle_ = metafile;
    ENHMETAHEADER header{};
    // For nullptr the frame size stays as it was; Clear is what sets it to zero.
    if (metafile && GetEnhMetaFileHeader(metafile, sizeof(header), &header)) {
        mmWidth_ = header.rclFrame.right - header.rclFrame.left;
        mmHeight_ = header.rclFrame.bottom - header.rclFrame.top;
    }
    Changed();
}

// The caller owns the metafile afterwards. The frame size is kept and Changed is not called.
HENHMETAFILE TMetafile::ReleaseHandle()
{
    HENHMETAFILE h = handle_;
    handle_ = nullptr;
    return h;
}

void TMetafile::Clear()
{
    SetHandle(nullptr);
    mmWidth_ = mmHeight_ = 0;
}

void TMetafile::SetMMWidth(int value)
{
    if (value == mmWidth_)
        return;
    mmWidth_ = value;
    Changed();
}

void TMetafile::SetMMHeight(int value)
{
    if (value == mmHeight_)
        return;
    mmHeight_ = value;
    Changed();
}

int TMetafile::Width() const
{
    // 2540 is the number of 0.01 mm in an inch: at 96 pixels per inch a frame of 5080 is 192
    // pixels wide.
    return MulDiv(mmWidth_, ScreenPixelsPerInch(), 2540);
}

void TMetafile::SetWidth(int value)
{
    // MulDiv rounds to the nearest value: 100 pixels at 96 per inch become 2646, which Width turns
    // back into 100.
    SetMMWidth(MulDiv(value, 2540, ScreenPixelsPerInch()));
}

int TMetafile::Height() const
{
    return MulDiv(mmHeight_, ScreenPixelsPerInch(), 2540);
}

void TMetafile::SetHeight(int value)
{
    SetMMHeight(MulDiv(value, 2540, ScreenPixelsPerInch()));
}

void TMetafile::Assign(TPersistent* source)
{
    if (!source) {
        Clear();
        return;
    }
    auto* src = dynamic_cast<TMetafile*>(source);
    if (!src) {
        TGraphic::Assign(source);
        return;
    }
    if (src == this)
        return;
    // Each object deletes its own handle, so the source's is copied; nullptr as file name makes
    // the copy in memory.
    SetHandle(src->handle_ ? CopyEnhMetaFileA(src->handle_, nullptr) : nullptr);
    // SetHandle took the size from the header, but the source's may have been changed by
    // SetMMWidth or SetMMHeight since.
    mmWidth_ = src->mmWidth_;
    mmHeight_ = src->mmHeight_;
}

void TMetafile::Draw(TCanvas* canvas, const TRect& rect)
{
    if (!handle_)
        return;
    // The picture is scaled so that its frame fills rect.
    PlayEnhMetaFile(canvas->Handle(), handle_, reinterpret_cast<const RECT*>(&rect));
}

// An EMF starts with its header record: type 1 (EMR_HEADER), record size,
// bounds, frame, then at offset 40 the signature " EMF" and at 48 the size
// of the whole metafile in bytes.
void TMetafile::LoadFromStream(TStream* stream)
{
    // 52 bytes reach just to the end of the size field at offset 48.
    Byte head[52];
    if (stream->Read(head, sizeof(head)) != sizeof(head))
        throw EInvalidGraphic(SGraphics::SInvalidMetafile);
    DWORD type, signature, bytes;
    std::memcpy(&type, head, 4);
    std::memcpy(&signature, head + 40, 4);
    std::memcpy(&bytes, head + 48, 4);
    // The head has already been read, so only the rest must still be there: a metafile of 1000
    // bytes needs 948 more.
    if (type != EMR_HEADER || signature != ENHMETA_SIGNATURE || bytes < 88 ||
        static_cast<Int64>(bytes) - static_cast<Int64>(sizeof(head)) > stream->Size() - stream->Position())
        throw EInvalidGraphic(SGraphics::SInvalidMetafile);
    std::vector<Byte> data(bytes);
    std::memcpy(data.data(), head, sizeof(head));
    stream->ReadBuffer(data.data() + sizeof(head), bytes - sizeof(head));
    // The system makes its own copy of the bits, so the buffer may go. The old picture is replaced
    // only once this has worked.
    HENHMETAFILE h = SetEnhMetaFileBits(bytes, data.data());
    if (!h)
        throw EInvalidGraphic(SGraphics::SInvalidMetafile);
    SetHandle(h);
}

void TMetafile::SaveToStream(TStream* stream)
{
    if (!handle_)
        return;
    // Called without a buffer, it returns the size needed.
    UINT size = GetEnhMetaFileBits(handle_, 0, nullptr);
    std::vector<Byte> data(size);
    GetEnhMetaFileBits(handle_, size, data.data());
    stream->WriteBuffer(data.data(), size);
}

// ---- TMetafileCanvas ----

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice)
    : TMetafileCanvas(metafile, referenceDevice, String(), String())
{
}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice, const String& createdBy,
                                 const String& description)
    : metafile_(metafile)
{
    // A handle that names no device context reaches the platform's
    // recording and drawing calls, which do not all check it: refused here.
    if (referenceDevice) {
        const DWORD kind = GetObjectType(referenceDevice);
        if (kind != OBJ_DC && kind != OBJ_MEMDC && kind != OBJ_ENHMETADC && kind != OBJ_METADC)
            throw EInvalidGraphicOperation(
                "Значение $" + IntToHex(static_cast<Int64>(reinterpret_cast<NativeUInt>(referenceDevice)), 1) +
                " не является контекстом устройства");
    }
    // "creator\0title\0\0" when either is given.
    String text;
    if (!createdBy.empty() || !description.empty()) {
        text = createdBy;
        text += '\0';
        text += description;
        text += '\0';
        text += '\0';
    }
    // CreateEnhMetaFile expects the frame in 0.01 mm, the unit of MMWidth. If either side is not
    // positive, no frame is passed and the system fits one around what is drawn.
    RECT frame{0, 0, metafile->MMWidth(), metafile->MMHeight()};
    bool sized = frame.right > 0 && frame.bottom > 0;
    HDC dc = CreateEnhMetaFileA(referenceDevice, nullptr, sized ? &frame : nullptr, text.empty() ? nullptr : text.c_str());
    if (!dc)
        throw EOutOfResources(SGraphics::SOutOfResources);
    SetHandle(dc);
}

TMetafileCanvas::~TMetafileCanvas()
{
    if (!HandleAllocated())
        return;
    HDC dc = Handle();
    // CloseEnhMetaFile ends the device context, so the canvas has to let go of it first.
    SetHandle(nullptr);
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    if (metafile_)
        metafile_->SetHandle(h);
    else if (h)
        DeleteEnhMetaFile(h);
}
