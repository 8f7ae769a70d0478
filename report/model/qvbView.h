#pragma once
// The printable rectangle of a report: data binding, background colour and
// brush pattern, a frame of four independently styled lines with a drop
// shadow, alignment in its band, tag text and URL; and the frame, frame
// line, highlight and display-format objects the views own.
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbClass.h"

XMLT_ENUM(TqvbShiftMode, smDontShift, smAlways, smWhenOverlapped)
XMLT_ENUM(TqvbFrameStyle, fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare)
XMLT_ENUM(TqvbFrameType, ftLeft, ftRight, ftTop, ftBottom)
XMLT_SET(TqvbFrameTypes, TqvbFrameType)
XMLT_ENUM(TqvbFormatKind, fkText, fkNumeric, fkDateTime, fkBoolean)

class TqvbFrame;

class TqvbFrameLine : public TPersistent {
    XMLT_CLASS(TqvbFrameLine, TPersistent)

    explicit TqvbFrameLine(TqvbFrame* frame = nullptr) : frame_(frame) {}

    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    TqvbFrameStyle Style() const { return style_; }
    void SetStyle(TqvbFrameStyle value) { style_ = value; }
    Extended Width() const { return width_; }
    void SetWidth(Extended value) { width_ = value; }
    // Stored only where the line differs from its frame.
    bool IsColorStored() const;
    bool IsStyleStored() const;
    bool IsWidthStored() const;

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

private:
    TqvbFrame* frame_;
    TColor color_ = clBlack;
    TqvbFrameStyle style_ = fsSolid;
    Extended width_ = 1;
};

class TqvbFrame : public TPersistent {
    XMLT_CLASS(TqvbFrame, TPersistent)

    TqvbFrame();
    ~TqvbFrame() override;

    TqvbFrameLine* LeftLine() const { return lines_[0]; }
    TqvbFrameLine* TopLine() const { return lines_[1]; }
    TqvbFrameLine* RightLine() const { return lines_[2]; }
    TqvbFrameLine* BottomLine() const { return lines_[3]; }
    void SetLeftLine(TqvbFrameLine* value) { lines_[0]->Assign(value); }
    void SetTopLine(TqvbFrameLine* value) { lines_[1]->Assign(value); }
    void SetRightLine(TqvbFrameLine* value) { lines_[2]->Assign(value); }
    void SetBottomLine(TqvbFrameLine* value) { lines_[3]->Assign(value); }

    // Colour, style and width set the four lines too.
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    bool DropShadow() const { return dropShadow_; }
    void SetDropShadow(bool value) { dropShadow_ = value; }
    Extended ShadowWidth() const { return shadowWidth_; }
    void SetShadowWidth(Extended value) { shadowWidth_ = value; }
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor value) { shadowColor_ = value; }
    TqvbFrameStyle Style() const { return style_; }
    void SetStyle(TqvbFrameStyle value);
    TqvbFrameTypes Typ() const { return typ_; }
    void SetTyp(TqvbFrameTypes value) { typ_ = value; }
    Extended Width() const { return width_; }
    void SetWidth(Extended value);

    bool IsShadowWidthStored() const { return shadowWidth_ != 4; }
    bool IsTypStored() const { return !typ_.Empty(); }
    bool IsWidthStored() const { return width_ != 1; }

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

private:
    TqvbFrameLine* lines_[4];
    TColor color_ = clBlack;
    bool dropShadow_ = false;
    Extended shadowWidth_ = 4;
    TColor shadowColor_ = clBlack;
    TqvbFrameStyle style_ = fsSolid;
    TqvbFrameTypes typ_;
    Extended width_ = 1;
};

class TqvbHighlight : public TPersistent {
    XMLT_CLASS(TqvbHighlight, TPersistent)

    TqvbHighlight();
    ~TqvbHighlight() override;

    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    const String& Condition() const { return condition_; }
    void SetCondition(const String& value) { condition_ = value; }
    TFont* Font() const { return font_; }
    void SetFont(TFont* value);

    // Active is recomputed on every fetch, so it is not copied.
    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

private:
    bool active_ = false;
    TColor color_ = clNone;
    String condition_;
    TFont* font_;
};

class TqvbFormat : public TPersistent {
    XMLT_CLASS(TqvbFormat, TPersistent)

    const String& DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(const String& value) { decimalSeparator_ = value; }
    const String& ThousandSeparator() const { return thousandSeparator_; }
    void SetThousandSeparator(const String& value) { thousandSeparator_ = value; }
    const String& FormatStr() const { return formatStr_; }
    void SetFormatStr(const String& value) { formatStr_ = value; }
    TqvbFormatKind Kind() const { return kind_; }
    void SetKind(TqvbFormatKind value) { kind_ = value; }

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

private:
    String decimalSeparator_;
    String thousandSeparator_;
    String formatStr_;
    TqvbFormatKind kind_ = fkText;
};

class TqvbView : public TqvbReportComponent {
    XMLT_CLASS(TqvbView, TqvbReportComponent)

    explicit TqvbView(TComponent* owner);
    ~TqvbView() override;

    TqvbAlign Align() const { return align_; }
    void SetAlign(TqvbAlign value) { align_ = value; }
    TBrushStyle BrushStyle() const { return brushStyle_; }
    void SetBrushStyle(TBrushStyle value) { brushStyle_ = value; }
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    int Cursor() const { return cursor_; }
    void SetCursor(int value) { cursor_ = value; }
    const String& DataField() const { return dataField_; }
    void SetDataField(const String& value) { dataField_ = value; }
    TqvbDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TqvbDataSet* value);
    String GetDataSetName() const;
    void SetDataSetName(const String& value);
    TqvbFrame* Frame() const { return frame_; }
    void SetFrame(TqvbFrame* value) { frame_->Assign(value); }
    bool Printable() const { return printable_; }
    void SetPrintable(bool value) { printable_ = value; }
    TqvbShiftMode ShiftMode() const { return shiftMode_; }
    void SetShiftMode(TqvbShiftMode value) { shiftMode_ = value; }
    const String& TagStr() const { return tagStr_; }
    void SetTagStr(const String& value) { tagStr_ = value; }
    const String& Hint() const { return hint_; }
    void SetHint(const String& value) { hint_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    const String& URL() const { return url_; }
    void SetURL(const String& value) { url_ = value; }
    bool HasDataBinding() const { return dataSet_ && !dataField_.empty(); }
    // Set by a caller that wants GetPlainText as plain text; views whose
    // content has a markup of its own (rich text) then give it without.
    bool PlainTextWanted = false;

    void DiffAttributes(TqvbComponent* source, String& text) override;
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    void PrepareForPrint() override;
    void FetchData() override;
    void RestoreAfterPrint() override;
    virtual void ComputeDrawRect(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                 Extended offsetY);
    virtual void PaintBackground();
    virtual void PaintFrame();

    // Replaces every bracketed expression by the report's value of it.
    void ExpandExpressions(String& text);

    // Drawing state filled by ComputeDrawRect.
    int X = 0, Y = 0, X1 = 0, Y1 = 0, DX = 0, DY = 0, FrameWidth = 0;
    Extended ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0;
    TCanvas* Canvas = nullptr;

    XMLT_PUBLISHED;

protected:
    // Runs ForgetRemovedComponent after the inherited handling.
    void Notification(TComponent* component, TOperation operation) override;
    // Clears DataSet when that data set is removed; descendants that
    // forget links of their own reach it through Notification first.
    virtual void ForgetRemovedComponent(TComponent* component, TOperation operation);
    // Pen of one frame line; the canvas's.
    void DrawThickLine(int x1, int y1, int x2, int y2, int w);
    void PaintSide(int side, int x1, int y1, int x2, int y2);
    // Round (or square) dots g wide every 2g pixels along a side, in color,
    // through a monochrome bitmap: for when the system has no dotted pen.
    void PaintDotPattern(int x1, int y1, int x2, int y2, int g, bool square, TColor color);

private:
    TqvbAlign align_ = baNone;
    TBrushStyle brushStyle_ = bsSolid;
    TColor color_ = clNone;
    int cursor_ = 0;
    String dataField_;
    TqvbDataSet* dataSet_ = nullptr;
    String dataSetName_;
    TqvbFrame* frame_;
    bool printable_ = true;
    TqvbShiftMode shiftMode_ = smAlways;
    String tagStr_;
    String savedTag_, savedURL_;
    String hint_;
    bool showHint_ = false;
    String url_;
};
