#pragma once
// Enhanced metafiles: a recorded picture that plays back at any size, and
// the canvas that records one.
#include "Canvas.h"
#include "Graphic.h"

class TMetafile : public TGraphic {
    XMLT_CLASS(TMetafile, TGraphic)

    TMetafile() = default;
    ~TMetafile() override;

    HENHMETAFILE Handle() const { return handle_; }
    // Takes the metafile; its frame becomes MMWidth and MMHeight.
    void SetHandle(HENHMETAFILE metafile);
    HENHMETAFILE ReleaseHandle();
    void Clear();
    bool Enhanced() const { return true; }

    // Size of the picture frame in 0.01 mm; set before recording, it fixes
    // the frame of the recording.
    int MMWidth() const { return mmWidth_; }
    void SetMMWidth(int value);
    int MMHeight() const { return mmHeight_; }
    void SetMMHeight(int value);

    bool Empty() const override { return handle_ == nullptr; }
    // Pixels of the screen: MulDiv(MMWidth, pixels per inch, 2540).
    int Width() const override;
    void SetWidth(int value) override;
    int Height() const override;
    void SetHeight(int value) override;

    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    // The EMF bytes; raises EInvalidGraphic for anything else.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;

private:
    HENHMETAFILE handle_ = nullptr;
    int mmWidth_ = 0;
    int mmHeight_ = 0;
};

// Records into a metafile while it lives; destroying it completes the
// recording and hands it to the metafile (replacing what it held).
class TMetafileCanvas : public TCanvas {
    XMLT_CLASS(TMetafileCanvas, TCanvas)

    // ReferenceDevice nullptr records for the screen.
    TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
    TMetafileCanvas(TMetafile* metafile, HDC referenceDevice, const String& createdBy, const String& description);
    ~TMetafileCanvas() override;

private:
    TMetafile* metafile_;
};
