#pragma once
// An icon picture over an HICON. An icon read from a stream keeps the whole
// .ico image so that saving writes every size back unchanged; an icon taken
// as a handle is saved as one 32-bit image with its mask.
#include "Graphic.h"

class TIcon : public TGraphic {
    XMLT_CLASS(TIcon, TGraphic)

    TIcon() = default;
    ~TIcon() override;

    // nullptr for an empty icon.
    HICON Handle() const { return handle_; }
    // Takes the icon; the object destroys it later.
    void SetHandle(HICON icon);
    HICON ReleaseHandle();

    bool Empty() const override { return handle_ == nullptr; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // The size to pick from a file of several sizes; raises
    // EInvalidGraphicOperation once the icon holds a picture.
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    bool Transparent() const override { return true; }

    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    // .ico files (DIB or PNG images); raises EInvalidGraphic for bad data.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;

private:
    void FreeHandle();
    void LoadFromData();

    HICON handle_ = nullptr;
    String data_; // the .ico image it was read from
    int width_ = 0;
    int height_ = 0;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
};
