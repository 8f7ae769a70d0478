/*
 * Implements the base view of report objects with its frame, highlight and format parts. For
 * drawing, DrawOnCanvas has ComputeDrawRect turn report coordinates into pixel members, and
 * PaintBackground and PaintFrame then work from those members, so they depend on that call coming
 * first. For printing, PrepareForPrint saves the tag and URL texts, FetchData replaces their
 * bracketed expressions with values, and RestoreAfterPrint puts the saved texts back.
 * DiffAttributes writes the differences from another object as XML attributes.
 */
#include "report/model/qvbView.h"

#include <cmath>

#include "classlib/core/Conversions.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbXML.h"

namespace {
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(Extended x) { return static_cast<int>(std::nearbyint(x)); }
} // namespace

// TqvbFrameLine ------------------------------------------------------------------

bool TqvbFrameLine::IsColorStored() const { return !frame_ || color_ != frame_->Color(); }
// As with the colour, a line's value is written when it differs from the frame's, since reading
// the frame's value sets all four lines anyway. A line without a frame has nothing to fall back on
// and stores its values.
bool TqvbFrameLine::IsStyleStored() const { return !frame_ || style_ != frame_->Style(); }
bool TqvbFrameLine::IsWidthStored() const { return !frame_ || width_ != frame_->Width(); }

void TqvbFrameLine::Assign(TPersistent* source)
{
    if (auto* s = dynamic_cast<TqvbFrameLine*>(source)) {
        // The link to the owning frame is left alone: a line takes over the look of another but
        // stays with its own frame.
        color_ = s->color_;
        style_ = s->style_;
        width_ = s->width_;
        return;
    }
    TPersistent::Assign(source);
}

void TqvbFrameLine::Publish(TPublisher& p)
{
    p.Property("Color", &TqvbFrameLine::Color, &TqvbFrameLine::SetColor).Stored(&TqvbFrameLine::IsColorStored);
    p.Property("Style", &TqvbFrameLine::Style, &TqvbFrameLine::SetStyle).Stored(&TqvbFrameLine::IsStyleStored);
    p.Property("Width", &TqvbFrameLine::Width, &TqvbFrameLine::SetWidth).Stored(&TqvbFrameLine::IsWidthStored);
}

// TqvbFrame ----------------------------------------------------------------------

TqvbFrame::TqvbFrame()
{
    // Each line gets this frame as the one its stored tests compare with. The frame owns the lines
    // and deletes them in its destructor.
    for (auto*& line : lines_)
        line = new TqvbFrameLine(this);
}

TqvbFrame::~TqvbFrame()
{
    for (auto* line : lines_)
        delete line;
}

void TqvbFrame::SetColor(TColor value)
{
    // Setting the colour of the frame replaces colours given to single lines before; the same goes
    // for style and width below.
    color_ = value;
    for (auto* line : lines_)
        line->SetColor(value);
}

void TqvbFrame::SetStyle(TqvbFrameStyle value)
{
    style_ = value;
    for (auto* line : lines_)
        line->SetStyle(value);
}

void TqvbFrame::SetWidth(Extended value)
{
    width_ = value;
    for (auto* line : lines_)
        line->SetWidth(value);
}

void TqvbFrame::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbFrame*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    // Fields are copied directly, since the setters would spread the frame's values over the
    // lines. The lines are then copied one by one and keep their differences.
    color_ = s->color_;
    dropShadow_ = s->dropShadow_;
    shadowWidth_ = s->shadowWidth_;
    shadowColor_ = s->shadowColor_;
    style_ = s->style_;
    typ_ = s->typ_;
    width_ = s->width_;
    for (int i = 0; i < 4; ++i)
        lines_[i]->Assign(s->lines_[i]);
}

void TqvbFrame::Publish(TPublisher& p)
{
    // A default given here must equal the value a new frame starts with, because a property left
    // out of the stream is not set on reading.
    p.Property("Color", &TqvbFrame::Color, &TqvbFrame::SetColor).Default(clBlack);
    p.Property("DropShadow", &TqvbFrame::DropShadow, &TqvbFrame::SetDropShadow).Default(false);
    p.Property("ShadowWidth", &TqvbFrame::ShadowWidth, &TqvbFrame::SetShadowWidth)
        .Stored(&TqvbFrame::IsShadowWidthStored);
    p.Property("ShadowColor", &TqvbFrame::ShadowColor, &TqvbFrame::SetShadowColor).Default(clBlack);
    p.Property("Style", &TqvbFrame::Style, &TqvbFrame::SetStyle).Default(fsSolid);
    p.Property("Typ", &TqvbFrame::Typ, &TqvbFrame::SetTyp).Stored(&TqvbFrame::IsTypStored);
    p.Property("Width", &TqvbFrame::Width, &TqvbFrame::SetWidth).Stored(&TqvbFrame::IsWidthStored);
    // The lines come after the frame's own colour, style and width, whose
    // setters reach all four lines: read in this order, a line's own value
    // is not overwritten by the frame's.
    p.Property("LeftLine", &TqvbFrame::LeftLine, &TqvbFrame::SetLeftLine);
    p.Property("TopLine", &TqvbFrame::TopLine, &TqvbFrame::SetTopLine);
    p.Property("RightLine", &TqvbFrame::RightLine, &TqvbFrame::SetRightLine);
    p.Property("BottomLine", &TqvbFrame::BottomLine, &TqvbFrame::SetBottomLine);
}

// TqvbHighlight ------------------------------------------------------------------

TqvbHighlight::TqvbHighlight() : font_(new TFont())
{
    font_->SetName("Arial");
    font_->SetSize(10);
    font_->SetColor(clRed);
    font_->SetCharset(DEFAULT_CHARSET);
}

TqvbHighlight::~TqvbHighlight() { delete font_; }

// Copies the contents into the font this object owns, so the caller keeps ownership of the one
// passed in.
void TqvbHighlight::SetFont(TFont* value) { font_->Assign(value); }

void TqvbHighlight::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbHighlight*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    font_->Assign(s->font_);
    color_ = s->color_;
    condition_ = s->condition_;
}

void TqvbHighlight::Publish(TPublisher& p)
{
    p.Property("Active", &TqvbHighlight::Active, &TqvbHighlight::SetActive).Default(false);
    p.Property("Color", &TqvbHighlight::Color, &TqvbHighlight::SetColor).Default(clNone);
    p.Property("Condition", &TqvbHighlight::Condition, &TqvbHighlight::SetCondition);
    p.Property("Font", &TqvbHighlight::Font, &TqvbHighlight::SetFont);
}

// TqvbFormat ---------------------------------------------------------------------

void TqvbFormat::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbFormat*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    decimalSeparator_ = s->decimalSeparator_;
    thousandSeparator_ = s->thousandSeparator_;
    formatStr_ = s->formatStr_;
    kind_ = s->kind_;
}

void TqvbFormat::Publish(TPublisher& p)
{
    p.Property("DecimalSeparator", &TqvbFormat::DecimalSeparator, &TqvbFormat::SetDecimalSeparator);
    p.Property("ThousandSeparator", &TqvbFormat::ThousandSeparator, &TqvbFormat::SetThousandSeparator);
    p.Property("FormatStr", &TqvbFormat::FormatStr, &TqvbFormat::SetFormatStr);
    p.Property("Kind", &TqvbFormat::Kind, &TqvbFormat::SetKind).Default(fkText);
}

// TqvbView -----------------------------------------------------------------------

TqvbView::TqvbView(TComponent* owner) : TqvbReportComponent(owner), frame_(new TqvbFrame())
{
    SetWriteAllAttributes(true);
}

TqvbView::~TqvbView() { delete frame_; }

void TqvbView::SetDataSet(TqvbDataSet* value) { LinkDataSet(dataSet_, dataSetName_, value); }

// A linked data set answers with its current name, so a rename shows at once; the stored text
// serves while none is linked.
String TqvbView::GetDataSetName() const { return dataSet_ ? dataSet_->UserName() : dataSetName_; }

void TqvbView::SetDataSetName(const String& value)
{
    // The name is stored last, so the given text is kept even if no data set of that name is
    // found.
    SetDataSet(FindDataSet(dataSet_, value));
    dataSetName_ = value;
}

void TqvbView::Notification(TComponent* component, TOperation operation)
{
    TqvbReportComponent::Notification(component, operation);
    ForgetRemovedComponent(component, operation);
}

void TqvbView::ForgetRemovedComponent(TComponent* component, TOperation operation)
{
    // Drops the pointer before the data set is gone, so that it does not dangle. The stored name
    // is kept.
    if (operation == opRemove && component == dataSet_)
        dataSet_ = nullptr;
}

void TqvbView::PrepareForPrint()
{
    TqvbReportComponent::PrepareForPrint();
    savedTag_ = tagStr_;
    savedURL_ = url_;
}

void TqvbView::RestoreAfterPrint()
{
    TqvbReportComponent::RestoreAfterPrint();
    // Relies on PrepareForPrint having run before; otherwise these lines would overwrite both
    // texts with whatever was saved earlier, or with nothing.
    tagStr_ = savedTag_;
    url_ = savedURL_;
}

// Replaces each bracketed expression in place. With x being 10, "A[x]B" is scanned from position
// 2, giving start 2 and end 4; the text becomes "A10B" and the scan goes on at position 4, the
// "B".
void TqvbView::ExpandExpressions(String& text)
{
    TqvbReport* report = GetReport();
    int pos = 1;
    while (pos <= static_cast<int>(text.size())) {
        unsigned char c = static_cast<unsigned char>(text[pos - 1]);
        // The second byte of a double-byte character can have the code of "[", so both bytes are
        // passed over together.
        if (IsDBCSLeadByte(c)) {
            pos += 2;
            continue;
        }
        if (c != '[') {
            ++pos;
            continue;
        }
        String expr;
        int start = pos, end = pos;
        ScanBracketedExpression(text, "[", "]", expr, end, start);
        // Without a report there is nothing to calculate with, and the expression is removed from
        // the text.
        String value = report ? VarToStr(report->Calc(expr)) : String(); // Null puts nothing
        text = text.substr(0, start - 1) + value + text.substr(std::min<std::size_t>(end, text.size()));
        // Continues behind the inserted value, so brackets inside a value are not evaluated again
        // and cannot make the loop endless.
        pos = start + static_cast<int>(value.size());
    }
}

void TqvbView::FetchData()
{
    // The search spares texts without an expression the whole scan.
    if (tagStr_.find('[') != String::npos)
        ExpandExpressions(tagStr_);
    if (url_.find('[') != String::npos)
        ExpandExpressions(url_);
}

void TqvbView::ComputeDrawRect(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                               Extended offsetY)
{
    Canvas = canvas;
    ScaleX = scaleX;
    ScaleY = scaleY;
    OffsetX = offsetX;
    OffsetY = offsetY;
    X = Round(offsetX + scaleX * GetAbsLeft());
    Y = Round(offsetY + scaleY * GetAbsTop());
    // The far edge is rounded from its absolute position, not from the width. At scale 1, a left
    // of 10.4 and a width of 10.4 give X = 10 and X1 = 21, and a neighbour that starts at 20.8
    // begins at 21 too, so no gap opens between them.
    X1 = Round(offsetX + scaleX * (GetAbsLeft() + Width()));
    Y1 = Round(offsetY + scaleY * (GetAbsTop() + Height()));
    // The shadow takes its room from inside the view's bounds: a view 100 wide with a shadow of 4
    // at scale 1 has its box end at 96.
    if (frame_->DropShadow()) {
        X1 -= Round(scaleX * frame_->ShadowWidth());
        Y1 -= Round(scaleY * frame_->ShadowWidth());
    }
    // Taken after the shadow is subtracted, so both sizes describe the box without it.
    DX = X1 - X;
    DY = Y1 - Y;
    FrameWidth = Round(scaleX * frame_->Width());
}

void TqvbView::PaintBackground()
{
    Canvas->Brush()->SetStyle(brushStyle_);
    // clNone means a transparent view: no fill takes place and what lies beneath stays visible.
    if (color_ != clNone) {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(color_);
        Canvas->FillRect(TRect(X, Y, X1, Y1));
    }
    // Only the six hatch styles have a pattern; a clear or solid brush adds
    // nothing to the colour fill. The hatch is the canvas's own brush for
    // the time of the rectangle, so that the outline is the canvas's pen; a
    // hatched brush leaves the gaps between its lines as they were.
    if (brushStyle_ >= bsHorizontal && brushStyle_ <= bsDiagCross) {
        TBrush* brush = Canvas->Brush();
        const TBrushStyle style = brush->Style();
        const TColor color = brush->Color();
        brush->SetColor(frame_->Color());
        brush->SetStyle(brushStyle_);
        // GDI leaves out the right and bottom edge of a rectangle; the added 1 brings the outline
        // onto X1 and Y1.
        Canvas->Rectangle(X, Y, X1 + 1, Y1 + 1);
        brush->SetStyle(style);
        brush->SetColor(color);
    }
}

// Builds a thick line from w parallel lines, so that a pen of width 1 keeps its dash pattern. The
// offsets run from -1 to 1 for a w of 3 and from -2 to 1 for a w of 4.
void TqvbView::DrawThickLine(int x1, int y1, int x2, int y2, int w)
{
    if (w == 0)
        w = 1;
    // The copies are shifted across the line's main direction; shifted along it they would cover
    // each other.
    bool horizontal = std::abs(y2 - y1) < std::abs(x2 - x1);
    for (int o = -(w / 2); o <= w - 1 - w / 2; ++o) {
        if (horizontal) {
            Canvas->MoveTo(x1, y1 + o);
            Canvas->LineTo(x2, y2 + o);
        } else {
            Canvas->MoveTo(x1 + o, y1);
            Canvas->LineTo(x2 + o, y2);
        }
    }
}

// Draws one side with the style of its own line. The side codes are 0 left, 1 right, 2 top and 3
// bottom; the double style derives its direction from this numbering.
void TqvbView::PaintSide(int side, int x1, int y1, int x2, int y2)
{
    TqvbFrameLine* line = side == 0 ? frame_->LeftLine()
                          : side == 1 ? frame_->RightLine()
                          : side == 2 ? frame_->TopLine()
                                      : frame_->BottomLine();
    // ScaleX serves horizontal sides too, so all sides of equal width come out equally thick when
    // the two scales differ.
    int g = Round(line->Width() * ScaleX);
    TPen* pen = Canvas->Pen();
    pen->SetColor(line->Color());
    switch (line->Style()) {
    case fsSolid:
        pen->SetStyle(psSolid);
        pen->SetWidth(g);
        Canvas->MoveTo(x1, y1);
        Canvas->LineTo(x2, y2);
        break;
    case fsDash:
    case fsDot:
    case fsDashDot:
    case fsDashDotDot:
        // The cast needs these four styles to have the same numeric values as their TPenStyle
        // counterparts.
        pen->SetStyle(static_cast<TPenStyle>(line->Style()));
        // Dash styles of a plain GDI pen work at width 1 only; a wider one would draw a solid
        // line. DrawThickLine supplies the thickness.
        pen->SetWidth(1);
        DrawThickLine(x1, y1, x2, y2, g);
        break;
    case fsDouble: {
        pen->SetStyle(psSolid);
        pen->SetWidth(g);
        // Left and right sides shift across horizontally, top and bottom
        // vertically; the outer line lies away from the view's inside.
        const bool vertical = side < 2;
        const int outward = side == 0 || side == 2 ? -1 : 1;
        const int dx = vertical ? g : 0, dy = vertical ? 0 : g;
        // Paints the gap between the two lines in the view's own colour. In a transparent view the
        // gap is left as it is.
        if (color_ != clNone) {
            TColor keep = line->Color();
            pen->SetColor(color_);
            Canvas->MoveTo(x1, y1);
            Canvas->LineTo(x2, y2);
            pen->SetColor(keep);
        }
        // Where a neighbouring side is drawn the outer line runs on by g and
        // the inner one stops g short, so that the two frames close.
        const TqvbFrameTypes typ = frame_->Typ();
        const int atStart = typ.Contains(vertical ? ftTop : ftLeft) ? g : 0;
        const int atEnd = typ.Contains(vertical ? ftBottom : ftRight) ? g : 0;
        const int ax = vertical ? 0 : 1, ay = vertical ? 1 : 0;
        const int ox = outward * dx, oy = outward * dy;
        // For a left side with g = 2 and both neighbours drawn, the outer line lies at x1 - 2 and
        // runs from y1 - 2 to y2 + 2, the inner one at x1 + 2 from y1 + 2 to y2 - 2.
        Canvas->MoveTo(x1 + ox - ax * atStart, y1 + oy - ay * atStart);
        Canvas->LineTo(x2 + ox + ax * atEnd, y2 + oy + ay * atEnd);
        Canvas->MoveTo(x1 - ox + ax * atStart, y1 - oy + ay * atStart);
        Canvas->LineTo(x2 - ox - ax * atEnd, y2 - oy - ay * atEnd);
        break;
    }
    case fsAltDot:
    case fsSquare: {
        // The pen below leaves its gaps untouched, so the band under it is first filled with the
        // view's colour.
        if (color_ != clNone) {
            pen->SetStyle(psSolid);
            pen->SetWidth(1);
            pen->SetColor(color_);
            DrawThickLine(x1, y1, x2, y2, g);
        }
        LOGBRUSH lb{BS_SOLID, static_cast<COLORREF>(ColorToRGB(line->Color())), 0};
        DWORD dashes[2];
        DWORD style = PS_GEOMETRIC | PS_USERSTYLE;
        // Dots of one pixel have no visible shape, so round and square styles share a pattern of
        // one on, one off.
        if (g <= 1) {
            dashes[0] = dashes[1] = 1;
            style |= PS_ENDCAP_FLAT;
        } else if (line->Style() == fsSquare) {
            dashes[0] = dashes[1] = static_cast<DWORD>(g);
            style |= PS_ENDCAP_FLAT;
        } else {
            // A dash of no length between round caps is a circle as wide as the pen. With g = 4
            // this gives dots 4 across whose centres are 8 apart.
            dashes[0] = 0;
            dashes[1] = static_cast<DWORD>(2 * g);
            style |= PS_ENDCAP_ROUND;
        }
        HPEN hp = ExtCreatePen(style, static_cast<DWORD>(std::max(g, 1)), &lb, 2, dashes);
        // Where the device gives no such pen, the dots are painted through a bitmap mask instead.
        if (!hp) {
            PaintDotPattern(x1, y1, x2, y2, g, line->Style() == fsSquare, line->Color());
            break;
        }
        HDC dc = Canvas->Handle();
        HGDIOBJ old = SelectObject(dc, hp);
        MoveToEx(dc, x1, y1, nullptr);
        ::LineTo(dc, x2, y2);
        // The old pen has to be back in the device context before the new one is deleted, since
        // GDI does not delete a selected pen.
        SelectObject(dc, old);
        DeleteObject(hp);
        break;
    }
    }
}

// Draws the dots into a one-bit mask and then lays the colour through it onto the canvas. The line
// is expected to be horizontal or vertical: the direction without extent gets the thickness g.
void TqvbView::PaintDotPattern(int x1, int y1, int x2, int y2, int g, bool square, TColor color)
{
    g = std::max(g, 1);
    // A horizontal line of 100 pixels with g = 4 needs a mask of 100 by 4, with dots at 0, 8, 16
    // and so on up to 96.
    const int w = x2 != x1 ? std::abs(x2 - x1) : g;
    const int h = y2 != y1 ? std::abs(y2 - y1) : g;
    HDC dc = Canvas->Handle();
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    // If either object could not be made, the other is released and the side stays undrawn.
    if (!mem || !mask) {
        if (mask)
            DeleteObject(mask);
        if (mem)
            DeleteDC(mem);
        return;
    }
    // Dots are cleared bits on a set bitmap.
    HGDIOBJ oldMask = SelectObject(mem, mask);
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    // Without a pen the shapes have no outline, and the black brush alone clears their bits.
    HGDIOBJ oldPen = SelectObject(mem, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(BLACK_BRUSH));
    for (int y = 0; y < h; y += 2 * g)
        for (int x = 0; x < w; x += 2 * g) {
            // At this size a dot is a single pixel and is set directly. The larger ellipse gets
            // one unit more in each direction, because GDI leaves out its right and bottom edge.
            if (g < 2)
                SetPixel(mem, x, y, RGB(0, 0, 0));
            else if (square)
                PatBlt(mem, x, y, g, g, BLACKNESS);
            else
                ::Ellipse(mem, x, y, x + g + 1, y + g + 1);
        }
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldPen);
    // Raster operation 00B8074A keeps the destination where the source is
    // white and takes the brush where it is black; the bits come through so.
    HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
    HGDIOBJ oldDestBrush = SelectObject(dc, brush);
    // When a one-bit bitmap is copied to a colour device, cleared bits take the text colour and
    // set bits the background colour. Black and white here give the raster operation the source it
    // expects.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    // Moves the band back by half its thickness, so that the dots are centred on the line.
    BitBlt(dc, x1 - g / 2, y1 - g / 2, w, h, mem, 0, 0, 0x00B8074A);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    SelectObject(dc, oldDestBrush);
    DeleteObject(brush);
    SelectObject(mem, oldMask);
    DeleteObject(mask);
    DeleteDC(mem);
}

void TqvbView::PaintFrame()
{
    // Comes before the test for an empty frame, so a view without any side can still have a
    // shadow.
    if (frame_->DropShadow()) {
        Canvas->Pen()->SetStyle(psSolid);
        Canvas->Pen()->SetWidth(1);
        Canvas->Pen()->SetColor(frame_->ShadowColor());
        int w = Round(frame_->ShadowWidth() * ScaleX);
        // DrawThickLine spreads its w lines from X1 to X1 + w - 1, the strip that ComputeDrawRect
        // kept free. The start at Y + w leaves the upper corner open, as a shadow falling down to
        // the right does.
        DrawThickLine(X1 + w / 2, Y + w, X1 + w / 2, Y1, w);
        int d = Round(frame_->ShadowWidth() * ScaleY);
        DrawThickLine(X + d, Y1 + d / 2, X1 + d, Y1 + d / 2, d);
    }
    // The frame's own colour and width decide for all sides: clNone or a width of 0 switches them
    // off, even if a single line has other values.
    if (frame_->Typ().Empty() || frame_->Color() == clNone || frame_->Width() == 0)
        return;
    Canvas->Brush()->SetStyle(bsSolid);
    if (frame_->Style() != fsSolid) {
        if (color_ == clNone)
            Canvas->Brush()->SetStyle(bsClear);
        else
            Canvas->Brush()->SetColor(color_);
    }
    // The width of the pen the side is drawn with: dashed and dotted sides
    // are drawn with a pen of width 1, whatever their line's width. A pen
    // of width 0 (a thin line at a small zoom) draws one pixel wide, so it
    // takes the corrections of a pen of width 1.
    auto penWidth = [&](TqvbFrameLine* l) {
        // The range test relies on the dash styles following each other in the enumeration.
        const bool dashed = l->Style() >= fsDash && l->Style() <= fsDashDotDot;
        return dashed ? 1 : std::max(1, Round(l->Width() * ScaleX));
    };
    TqvbFrameTypes typ = frame_->Typ();
    if (typ.Contains(ftLeft))
        PaintSide(0, X, Y - (penWidth(frame_->LeftLine()) == 2 ? 1 : 0), X, Y1);
    if (typ.Contains(ftRight))
        PaintSide(1, X1, Y, X1, Y1);
    if (typ.Contains(ftTop))
        PaintSide(2, X, Y, X1, Y);
    // LineTo does not draw its end point, so at a pen width of 1 the bottom side goes one pixel
    // further to fill the corner at X1, Y1.
    if (typ.Contains(ftBottom))
        PaintSide(3, X, Y1, X1 + (penWidth(frame_->BottomLine()) == 1 ? 1 : 0), Y1);
}

void TqvbView::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY)
{
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    PaintBackground();
    PaintFrame();
}

void TqvbView::DiffAttributes(TqvbComponent* source, String& text)
{
    // The common attributes are written for any source; one that is not a view ends the comparison
    // after them.
    DiffCommonAttributes(source, text);
    auto* s = dynamic_cast<TqvbView*>(source);
    if (!s)
        return;
    // Values go between the quotes unchanged, so free text has to be escaped by the caller, as for
    // TagStr and URL below.
    auto add = [&](const String& name, const String& value) { text += " " + name + "=\"" + value + "\""; };
    if (brushStyle_ != s->brushStyle_)
        add("BrushStyle", IntToStr(brushStyle_));
    if (align_ != s->align_)
        add("Align", IntToStr(align_));
    if (color_ != s->color_)
        add("Color", IntToStr(color_));
    TqvbFrame* f = frame_;
    TqvbFrame* sf = s->frame_;
    if (f->Color() != sf->Color())
        add("Frame.Color", IntToStr(f->Color()));
    if (f->DropShadow() != sf->DropShadow())
        add("Frame.DropShadow", f->DropShadow() ? "1" : "0");
    if (f->ShadowColor() != sf->ShadowColor())
        add("Frame.ShadowColor", IntToStr(f->ShadowColor()));
    if (FloatsDiffer(f->ShadowWidth(), sf->ShadowWidth()))
        add("Frame.ShadowWidth", FloatToStr(f->ShadowWidth()));
    if (f->Style() != sf->Style())
        add("Frame.Style", IntToStr(f->Style()));
    if (f->Typ().Mask() != sf->Typ().Mask())
        add("Frame.Typ", IntToStr(static_cast<Int64>(f->Typ().Mask())));
    if (FloatsDiffer(f->Width(), sf->Width()))
        add("Frame.Width", FloatToStr(f->Width()));
    // The three arrays must keep the same order, left, top, right, bottom, which is not the order
    // of the side codes in PaintSide.
    const char* names[4] = {"Frame.LeftLine", "Frame.TopLine", "Frame.RightLine", "Frame.BottomLine"};
    TqvbFrameLine* lines[4] = {f->LeftLine(), f->TopLine(), f->RightLine(), f->BottomLine()};
    TqvbFrameLine* slines[4] = {sf->LeftLine(), sf->TopLine(), sf->RightLine(), sf->BottomLine()};
    for (int i = 0; i < 4; ++i) {
        String n = names[i];
        TqvbFrameLine* l = lines[i];
        TqvbFrameLine* sl = slines[i];
        // If the frame's colour is written, reading it recolours all four lines, so a line is
        // compared with the new frame colour instead of the source's line. A red frame with a
        // black left line, against an all-black source, writes both Frame.Color and
        // Frame.LeftLine.Color. Style and width follow the same rule.
        if (f->Color() != sf->Color() ? l->Color() != f->Color() : l->Color() != sl->Color())
            add(n + ".Color", IntToStr(l->Color()));
        if (f->Style() != sf->Style() ? l->Style() != f->Style() : l->Style() != sl->Style())
            add(n + ".Style", IntToStr(l->Style()));
        if (FloatsDiffer(f->Width(), sf->Width()) ? FloatsDiffer(l->Width(), f->Width())
                                                  : FloatsDiffer(l->Width(), sl->Width()))
            add(n + ".Width", FloatToStr(l->Width()));
    }
    if (Cursor() != s->Cursor())
        add("Cursor", IntToStr(Cursor()));
    if (printable_ != s->printable_)
        add("Printable", printable_ ? "1" : "0");
    if (tagStr_ != s->tagStr_)
        add("TagStr", EscapeXMLText(tagStr_));
    if (url_ != s->url_)
        add("URL", EscapeXMLText(url_));
}

void TqvbView::Publish(TPublisher& p)
{
    p.Property("Align", &TqvbView::Align, &TqvbView::SetAlign).Default(baNone);
    // The default is true here, so it is a view switched off for printing that has the property
    // written.
    p.Property("Printable", &TqvbView::Printable, &TqvbView::SetPrintable).Default(true);
    p.Property("ShiftMode", &TqvbView::ShiftMode, &TqvbView::SetShiftMode).Default(smAlways);
    p.Property("Left", &TqvbView::Left, &TqvbView::SetLeft);
    p.Property("Top", &TqvbView::Top, &TqvbView::SetTop);
    p.Property("Width", &TqvbView::Width, &TqvbView::SetWidth);
    p.Property("Height", &TqvbView::Height, &TqvbView::SetHeight);
    p.Property("GroupIndex", &TqvbView::GroupIndex, &TqvbView::SetGroupIndex).Default(0);
    p.Property("Restrictions", &TqvbView::Restrictions, &TqvbView::SetRestrictions).Default(TqvbRestrictions());
    p.Property("Visible", &TqvbView::Visible, &TqvbView::SetVisible).Default(true);
    p.Property("OnAfterData", &TqvbView::OnAfterData, &TqvbView::OnAfterData);
    p.Property("OnAfterPrint", &TqvbView::OnAfterPrint, &TqvbView::OnAfterPrint);
    p.Property("OnBeforePrint", &TqvbView::OnBeforePrint, &TqvbView::OnBeforePrint);
    p.Property("OnPreviewClick", &TqvbView::OnPreviewClick, &TqvbView::OnPreviewClick);
    p.Property("OnPreviewDblClick", &TqvbView::OnPreviewDblClick, &TqvbView::OnPreviewDblClick);
    p.Property("Hint", &TqvbView::Hint, &TqvbView::SetHint);
    p.Property("ShowHint", &TqvbView::ShowHint, &TqvbView::SetShowHint).Default(false);
}
