#pragma once
// Shapes, lines with optional arrow heads, and pictures (stored, linked by
// file name or read from a data field).
#include "report/model/qvbMemo.h"

class TPicture;

XMLT_ENUM(TqvbShapeKind, skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2)

class TqvbShapeView : public TqvbView {
    XMLT_CLASS(TqvbShapeView, TqvbView)

    explicit TqvbShapeView(TComponent* owner);

    TqvbShapeKind Shape() const { return shape_; }
    void SetShape(TqvbShapeKind value) { shape_ = value; }
    int Curve() const { return curve_; }
    void SetCurve(int value) { curve_ = value; }

    void ApplyPaletteFlags(Word flags) override { shape_ = static_cast<TqvbShapeKind>(flags); }
    String GetKindName() const override;
    void DiffAttributes(TqvbComponent* source, String& text) override;
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    // Corner size of a rounded rectangle in pixels.
    int CornerSize() const;

    XMLT_PUBLISHED;

private:
    void DrawOutline();

    TqvbShapeKind shape_ = skRectangle;
    int curve_ = 0;
};

class TqvbCustomLineView : public TqvbStretcheable {
    XMLT_CLASS(TqvbCustomLineView, TqvbStretcheable)

    explicit TqvbCustomLineView(TComponent* owner);

    bool Diagonal() const { return diagonal_; }
    void SetDiagonal(bool value) { diagonal_ = value; }
    bool ArrowEnd() const { return arrowEnd_; }
    void SetArrowEnd(bool value) { arrowEnd_ = value; }
    int ArrowLength() const { return arrowLength_; }
    void SetArrowLength(int value) { arrowLength_ = value; }
    bool ArrowSolid() const { return arrowSolid_; }
    void SetArrowSolid(bool value) { arrowSolid_ = value; }
    bool ArrowStart() const { return arrowStart_; }
    void SetArrowStart(bool value) { arrowStart_ = value; }
    int ArrowWidth() const { return arrowWidth_; }
    void SetArrowWidth(int value) { arrowWidth_ = value; }

    void ApplyPaletteFlags(Word flags) override;
    // A straight line first becomes vertical or horizontal.
    void Straighten();
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;

    XMLT_PUBLISHED;

private:
    void DrawArrow(int tx, int ty, int ox, int oy);

    bool diagonal_ = false, arrowEnd_ = false;
    int arrowLength_ = 20;
    bool arrowSolid_ = false, arrowStart_ = false;
    int arrowWidth_ = 5;
};

// The two base corners of an arrow head whose tip is (tx, ty) on a line
// coming from (ox, oy): the base centre lies length pixels back along the
// line, the corners width pixels to either side of it. A line less than 9
// pixels off the vertical counts as vertical.
void qvbArrowHeadCorners(int tx, int ty, int ox, int oy, Extended length, Extended width, TPoint& c1, TPoint& c2);

class TqvbLineView : public TqvbCustomLineView {
    XMLT_CLASS(TqvbLineView, TqvbCustomLineView)
    explicit TqvbLineView(TComponent* owner) : TqvbCustomLineView(owner) {}
    String GetKindName() const override;
};

class TqvbPictureView : public TqvbView {
    XMLT_CLASS(TqvbPictureView, TqvbView)

    explicit TqvbPictureView(TComponent* owner);
    ~TqvbPictureView() override;

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value) { center_ = value; }
    const String& FileLink() const { return fileLink_; }
    void SetFileLink(const String& value) { fileLink_ = value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value) { imageIndex_ = value; }
    bool KeepAspectRatio() const { return keepAspectRatio_; }
    void SetKeepAspectRatio(bool value) { keepAspectRatio_ = value; }
    TPicture* Picture() const { return picture_; }
    void SetPicture(TPicture* value);
    bool Stretched() const { return stretched_; }
    void SetStretched(bool value) { stretched_ = value; }
    bool HightQuality() const { return hightQuality_; }
    void SetHightQuality(bool value) { hightQuality_ = value; }
    // Whether the picture is written and so copied by Assign; the prepared
    // pages switch it off for their picture-less copy of the object.
    bool PictureStored() const { return pictureStored_; }
    void SetPictureStored(bool value) { pictureStored_ = value; }
    bool PictureChanged() const { return pictureChanged_; }
    void SetPictureChanged(bool value) { pictureChanged_ = value; }

    // 0, or E_INVALIDARG for an unknown format (the picture is cleared).
    unsigned LoadPictureFromStream(TStream* stream, bool fromStart);

    String GetKindName() const override;
    void DiffAttributes(TqvbComponent* source, String& text) override;
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    void FetchData() override;

    XMLT_PUBLISHED;

private:
    void PictureChange(TObject* sender);

    bool autoSize_ = false, center_ = false;
    String fileLink_;
    int imageIndex_ = 0;
    bool keepAspectRatio_ = true;
    TPicture* picture_;
    bool pictureStored_ = true;
    bool pictureChanged_ = false;
    bool stretched_ = true;
    bool hightQuality_ = false;
};
