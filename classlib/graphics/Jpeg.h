#pragma once
// A JPEG picture. The bytes are kept as read (SaveToStream writes them back)
// and decoded by the system's imaging component into a 24-bit bitmap.
#include "Graphic.h"

class TBitmap;

class TJPEGImage : public TGraphic {
    XMLT_CLASS(TJPEGImage, TGraphic)

    TJPEGImage();
    ~TJPEGImage() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    // A JPEG keeps the size it was coded with.
    void SetWidth(int) override {}
    void SetHeight(int) override {}

    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    // Reads the rest of the stream; raises EInvalidGraphic "JPEG image is
    // not valid" for data the decoder refuses or that is no JPEG.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;

    // The decoded picture (24 bits).
    TBitmap* Bitmap() const { return bitmap_; }

private:
    void Decode();

    String data_;
    TBitmap* bitmap_;
};
