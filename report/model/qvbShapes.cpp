/*
 * Draws shapes, lines and pictures of a report onto a canvas, and loads picture bytes from linked
 * files, data fields or streams. Each DrawOnCanvas calls ComputeDrawRect before it draws, because
 * the outline, arrow and picture code takes its pixel coordinates from the members that call works
 * out. A picture's content arrives through FetchData, SetPicture or LoadPictureFromStream; the
 * change event then applies auto-size and marks the picture, and DiffAttributes later hands a
 * marked picture to the preview pages' cache. The Publish methods bind property names to accessors
 * and defaults.
 */
#include "report/model/qvbShapes.h"

#include <algorithm>
#include <cmath>

#include "classlib/core/ByteOrder.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Icon.h"
#include "classlib/graphics/Jpeg.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbEngineIntf.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUtils.h"

namespace {
// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(Extended x) { return static_cast<int>(std::nearbyint(x)); }
} // namespace

// TqvbShapeView -----------------------------------------------------------------------

TqvbShapeView::TqvbShapeView(TComponent* owner) : TqvbView(owner)
{
    SetWriteAllAttributes(false);
}

String TqvbShapeView::GetKindName() const { return GetText("obShape"); }

// Reads DX, DY and ScaleX, so it is meaningful only after ComputeDrawRect has run for the current
// canvas.
int TqvbShapeView::CornerSize() const
{
    // A curve of 0 means automatic: a quarter of the shorter side, so 200 by 80 pixels gives 20.
    // Any other curve counts in tens of unscaled pixels: curve 2 at a ScaleX of 1.5 gives 30. One
    // factor serves both directions, which keeps the corners round.
    return curve_ == 0 ? std::min(DX, DY) / 4 : Round(curve_ * ScaleX * 10);
}

// Sets the pen once from the frame, then picks a brush and draws the shape in one pass, or in two
// when a pattern lies over a background colour.
void TqvbShapeView::DrawOutline()
{
    TPen* pen = Canvas->Pen();
    pen->SetColor(Frame()->Color());
    pen->SetWidth(FrameWidth);
    // Styles past dash-dot-dot have no pen of their own ordinal: 5 would be
    // an invisible pen, 6 a solid one and 7 a user style without its dash
    // array. The last dash style stands for them.
    pen->SetStyle(Frame()->Color() == clNone ? psClear : static_cast<TPenStyle>(std::min<int>(Frame()->Style(), 4)));
    SetBkMode(Canvas->Handle(), OPAQUE);
    // The lambda draws with whatever brush is set at the moment of the call, which lets the code
    // below run it twice. GDI leaves out the right and bottom edge of the box it is given, hence
    // the + 1 that puts those edges on X1 and Y1.
    auto draw = [&] {
        switch (shape_) {
        case skRectangle: Canvas->Rectangle(X, Y, X1 + 1, Y1 + 1); break;
        case skRoundRectangle: {
            int c = CornerSize();
            Canvas->RoundRect(X, Y, X1 + 1, Y1 + 1, c, c);
            break;
        }
        case skEllipse: Canvas->Ellipse(X, Y, X1 + 1, Y1 + 1); break;
        // The apex sits above the middle of the base: with X = 10 and DX = 40 it is at 30.
        case skTriangle: Canvas->Polygon({TPoint(X1, Y1), TPoint(X, Y1), TPoint(X + DX / 2, Y)}); break;
        case skDiamond:
            Canvas->Polygon({TPoint(X + DX / 2, Y), TPoint(X1, Y + DY / 2), TPoint(X + DX / 2, Y1),
                             TPoint(X, Y + DY / 2)});
            break;
        // The first diagonal runs from the lower left to the upper right corner, the second from
        // the upper left to the lower right.
        case skDiagonal1: DrawThickLine(X, Y1, X1, Y, FrameWidth); break;
        case skDiagonal2: DrawThickLine(X, Y, X1, Y1, FrameWidth); break;
        }
    };
    TBrush* brush = Canvas->Brush();
    if (BrushStyle() == bsSolid || BrushStyle() == bsClear) {
        // A clear brush style has no pattern: the shape is filled with its
        // colour (or not at all) exactly as with a solid one.
        if (Color() == clNone) {
            brush->SetStyle(bsClear);
        } else {
            brush->SetStyle(bsSolid);
            brush->SetColor(Color());
        }
        draw();
        return;
    }
    // A pattern needs its own background: the first pass fills the shape with the object's colour,
    // the second lays the pattern over it in the frame's colour. Without a colour the first pass
    // is skipped.
    if (Color() != clNone) {
        brush->SetStyle(bsSolid);
        brush->SetColor(Color());
        draw();
    }
    brush->SetColor(Frame()->Color());
    brush->SetStyle(BrushStyle());
    draw();
}

// A double frame is made of two complete outlines, the second on temporarily reduced bounds; every
// other style takes the short way with a single outline.
void TqvbShapeView::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                 Extended offsetY)
{
    if (Frame()->Style() != fsDouble) {
        ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
        DrawOutline();
        return;
    }
    // Width and bounds are read before anything is altered, since both the inner bounds and the
    // restoring at the end are worked out from these values.
    Extended w = Frame()->Width();
    Extended l = Left(), t = Top(), wd = Width(), h = Height();
    // The two outlines are drawn solid, the inner one on shrunk bounds: the
    // shape gets its frame and bounds back however drawing ends.
    TScopeExit restore([this, l, t, wd, h] {
        SetBounds(l, t, wd, h);
        Frame()->SetStyle(fsDouble);
    });
    Frame()->SetStyle(fsSolid);
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    DrawOutline();
    // Insets are multiples of the frame width w. For a rectangle, 2w on each side leaves a gap as
    // wide as the line: with w = 1, bounds 10, 10, 100, 50 become 12, 12, 96, 46. Slanted sides
    // need more to keep their distance: the triangle moves in by 4w at the left, top and right and
    // by 2w at the base. A diagonal is only shifted sideways.
    switch (shape_) {
    case skTriangle: SetBounds(l + 4 * w, t + 4 * w, wd - 8 * w, h - 6 * w); break;
    case skDiamond: SetBounds(l + 3 * w, t + 3 * w, wd - 6 * w, h - 6 * w); break;
    case skDiagonal1:
    case skDiagonal2: SetLeft(l + 2 * w); break;
    default: SetBounds(l + 2 * w, t + 2 * w, wd - 4 * w, h - 4 * w); break;
    }
    // The pixel rectangle still belongs to the outer bounds, so it must be computed again before
    // the inner outline is drawn.
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    DrawOutline();
}

// Appends to the attributes the base class has written. A source that is null or not a shape fails
// the cast and adds no Shape attribute.
void TqvbShapeView::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbView::DiffAttributes(source, text);
    if (auto* s = dynamic_cast<TqvbShapeView*>(source); s && s->shape_ != shape_)
        text += " Shape=\"" + IntToStr(shape_) + "\"";
}

// The defaults of Shape and Curve repeat the initial values in the class declaration; change both
// places together.
void TqvbShapeView::Publish(TPublisher& p)
{
    using S = TqvbShapeView;
    p.Property("BrushStyle", &S::BrushStyle, &S::SetBrushStyle).Default(bsSolid);
    p.Property("Color", &S::Color, &S::SetColor).Default(clNone);
    p.Property("Cursor", &S::Cursor, &S::SetCursor).Default(0);
    p.Property("Curve", &S::Curve, &S::SetCurve).Default(0);
    p.Property("Frame", &S::Frame, &S::SetFrame);
    p.Property("Shape", &S::Shape, &S::SetShape).Default(skRectangle);
    p.Property("TagStr", &S::TagStr, &S::SetTagStr);
    p.Property("URL", &S::URL, &S::SetURL);
}

// TqvbCustomLineView ---------------------------------------------------------------------

TqvbCustomLineView::TqvbCustomLineView(TComponent* owner) : TqvbStretcheable(owner)
{
    SetWriteAllAttributes(false);
}

// Flag 0 is a straight line and any other value a free diagonal one. Flag 2 adds an arrow at the
// end, 3 at the start and 4 at both; the remaining values give no arrow.
void TqvbCustomLineView::ApplyPaletteFlags(Word flags)
{
    diagonal_ = flags != 0;
    arrowEnd_ = flags == 2 || flags == 4;
    arrowStart_ = flags == 3 || flags == 4;
}

void TqvbCustomLineView::Straighten()
{
    if (diagonal_)
        return;
    TqvbFrameTypes typ;
    if (Width() <= Height()) {
        SetWidth(0);
        typ.Include(ftLeft);
    } else {
        SetHeight(0);
        typ.Include(ftTop);
    }
    // Replaces whatever sides the frame had before, so that no second side is drawn.
    Frame()->SetTyp(typ);
}

void TqvbCustomLineView::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                      Extended offsetY)
{
    // Must come before ComputeDrawRect, because it may set the width or height to 0.
    Straighten();
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    if (diagonal_) {
        if (Frame()->Color() != clNone && Frame()->Width() != 0) {
            canvas->Pen()->SetColor(Frame()->Color());
            // The pen stays one pixel wide here; the line's thickness goes to DrawThickLine as an
            // argument.
            canvas->Pen()->SetWidth(1);
            // The gaps of a dashed line show the object's colour, or nothing.
            if (Color() == clNone) {
                canvas->Brush()->SetStyle(bsClear);
            } else {
                canvas->Brush()->SetStyle(bsSolid);
                canvas->Brush()->SetColor(Color());
            }
            // Past dash-dot-dot, as for shapes: the last dash style.
            canvas->Pen()->SetStyle(Frame()->Style() == fsDouble ? psSolid
                                                                 : static_cast<TPenStyle>(std::min<int>(Frame()->Style(), 4)));
            DrawThickLine(X, Y, X1, Y1, FrameWidth);
        }
    } else {
        PaintFrame();
    }
    // The first point is the tip and the second the far end, so swapping the two ends turns the
    // head round.
    if (arrowStart_)
        DrawArrow(X, Y, X1, Y1);
    if (arrowEnd_)
        DrawArrow(X1, Y1, X, Y);
}

// Works from the slope k of the line. With tip (30, 40), origin (0, 0), length 20 and width 5, k
// is 4/3, dx is 12 and the base centre is (18, 24); the corners come out as (22, 21) and (14, 27).
void qvbArrowHeadCorners(int tx, int ty, int ox, int oy, Extended length, Extended width, TPoint& c1, TPoint& c2)
{
    // The base centre is taken on the side of the other end, also when the
    // line is shorter than the head: the head then still points outwards.
    if (std::abs(tx - ox) > 8) {
        // The test above keeps the divisor away from 0 and the slope from growing huge on nearly
        // vertical lines.
        const Extended k = static_cast<Extended>(ty - oy) / (tx - ox);
        // The horizontal share of length: 1 / sqrt(1 + k * k) is the cosine of the line's angle.
        const Extended dx = length / std::sqrt(1 + k * k);
        const Extended bx = ox < tx ? tx - dx : tx + dx;
        const Extended by = ty + k * (bx - tx);
        const Extended a = std::atan(k);
        // For a horizontal line (k = 0) this is straight above and below.
        c1 = TPoint(Round(bx + width * std::sin(a)), Round(by - width * std::cos(a)));
        c2 = TPoint(Round(bx - width * std::sin(a)), Round(by + width * std::cos(a)));
        return;
    }
    // A nearly vertical line gets an exactly upright head. Tip (50, 100) with origin (52, 0) puts
    // the base at y = 80 and, for width 5, the corners at x = 45 and 55. If both ends have the
    // same y, the base goes above the tip.
    const Extended by = oy > ty ? ty + length : ty - length;
    c1 = TPoint(Round(tx - width), Round(by));
    c2 = TPoint(Round(tx + width), Round(by));
}

void TqvbCustomLineView::DrawArrow(int tx, int ty, int ox, int oy)
{
    TPoint c1, c2;
    // Length and width are both scaled by ScaleX, which keeps the head's proportions when the two
    // scales differ. The width counts to each side of the line, so the initial 5 gives a base 10
    // across.
    qvbArrowHeadCorners(tx, ty, ox, oy, arrowLength_ * ScaleX, arrowWidth_ * ScaleX, c1, c2);
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetColor(Frame()->Color());
    // A solid head is a filled triangle in the frame's colour; an open one is two strokes that
    // meet at the tip, as thick as the scaled frame.
    if (arrowSolid_) {
        Canvas->Pen()->SetWidth(1);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(Frame()->Color());
        Canvas->Polygon({TPoint(tx, ty), c1, c2});
    } else {
        Canvas->Pen()->SetWidth(Round(Frame()->Width() * ScaleX));
        Canvas->MoveTo(c1.X, c1.Y);
        Canvas->LineTo(tx, ty);
        Canvas->LineTo(c2.X, c2.Y);
    }
}

// These defaults repeat the initial values in the class declaration, such as length 20 and width
// 5; change both places together.
void TqvbCustomLineView::Publish(TPublisher& p)
{
    using L = TqvbCustomLineView;
    p.Property("ArrowEnd", &L::ArrowEnd, &L::SetArrowEnd).Default(false);
    p.Property("ArrowLength", &L::ArrowLength, &L::SetArrowLength).Default(20);
    p.Property("ArrowSolid", &L::ArrowSolid, &L::SetArrowSolid).Default(false);
    p.Property("ArrowStart", &L::ArrowStart, &L::SetArrowStart).Default(false);
    p.Property("ArrowWidth", &L::ArrowWidth, &L::SetArrowWidth).Default(5);
    p.Property("Diagonal", &L::Diagonal, &L::SetDiagonal).Default(false);
    p.Property("Frame", &L::Frame, &L::SetFrame);
    p.Property("TagStr", &L::TagStr, &L::SetTagStr);
}

String TqvbLineView::GetKindName() const { return GetText("obLine"); }

// TqvbPictureView ---------------------------------------------------------------------------

TqvbPictureView::TqvbPictureView(TComponent* owner) : TqvbView(owner), picture_(new TPicture())
{
    SetWriteAllAttributes(false);
    // White, the same value Publish gives as the default for Color.
    SetColor(0xFFFFFF);
    picture_->OnChange = TNotifyEvent(this, &TqvbPictureView::PictureChange);
}

TqvbPictureView::~TqvbPictureView()
{
    // Detached first, so that no change event reaches this object while its picture is being
    // destroyed.
    picture_->OnChange = TNotifyEvent();
    delete picture_;
}

String TqvbPictureView::GetKindName() const { return GetText("obPicture"); }

// Assigns into the picture this view owns; the pointer and its change handler stay in place.
void TqvbPictureView::SetPicture(TPicture* value) { picture_->Assign(value); }

void TqvbPictureView::SetAutoSize(bool value)
{
    // The flag is kept even when there is no picture yet; PictureChange applies the size once one
    // arrives. Switching it off leaves the current size alone.
    autoSize_ = value;
    // Stored directly: a restricted object still takes its picture's size.
    if (value && picture_->Graphic() && !picture_->Graphic()->Empty())
        StoreSize(picture_->Width(), picture_->Height());
}

void TqvbPictureView::PictureChange(TObject*)
{
    // Calling the setter with its own value fits the size to the new picture when auto-size is on,
    // and does nothing more when it is off.
    SetAutoSize(autoSize_);
    pictureChanged_ = true;
}

// Skips a blob header if there is one, picks a graphic class from the leading bytes and lets it
// load the rest. On failure the former picture is cleared too, not kept.
unsigned TqvbPictureView::LoadPictureFromStream(TStream* stream, bool fromStart)
{
    Int64 start = fromStart ? 0 : stream->Position();
    Int64 size = stream->Size();
    stream->SetPosition(start);
    // The blob header's 8 bytes and length are measured from where the
    // picture starts: the picture cache reads pictures lying after others
    // in one stream, whose whole size no header length would match.
    if (size - start >= 8) {
        Word w1 = 0, w2 = 0;
        Cardinal len = 0;
        stream->Read(&w1, 2);
        stream->Read(&w2, 2);
        stream->Read(&len, 4);
        // The length must match the remaining bytes exactly: 1008 bytes from the start need a
        // header length of 1000. Otherwise these 8 bytes belong to the picture and the stream goes
        // back to them.
        if (!(w1 == 1 && w2 == 0x0100 && static_cast<Int64>(len) == size - start - 8))
            stream->SetPosition(start);
    }
    Int64 pos = stream->Position();
    Int64 left = size - pos;
    // 44 bytes reach just past the furthest field tested, the four bytes at offset 40. The zero
    // fill gives unread bytes of a short stream a defined value.
    Byte head[44] = {};
    Int64 got = stream->Read(head, std::min<Int64>(left, sizeof head));
    // The graphic's own loader needs the bytes just examined, so the position is put back.
    stream->SetPosition(pos);
    auto word = [&](int at) { return GetLE16(head + at); };
    auto dword = [&](int at) { return GetLE32(head + at); };
    TGraphic* graphic = nullptr;
    // Each format needs its signature and room for its smallest header, such as 14 bytes for a
    // bitmap or 100 for an enhanced metafile. The icon test comes last because it is the loosest:
    // it accepts nearly anything whose second word is 0 or 1.
    if (left >= 14 && got >= 2 && word(0) == 0x4D42)
        graphic = new TBitmap();
    else if (left >= 2 && got >= 2 && head[0] == 0xFF && head[1] == 0xD8)
        graphic = new TJPEGImage();
    else if (left >= 22 && got >= 4 && dword(0) == 0x9AC6CDD7)
        graphic = new TMetafile();
    else if (left >= 100 && got >= 44 && dword(40) == 0x464D4520)
        graphic = new TMetafile();
    else if (left >= 6 && got >= 4 && word(2) < 2 && !(head[0] == 0xFF && head[1] == 0xD8))
        graphic = new TIcon();
    if (!graphic) {
        picture_->Assign(nullptr);
        return 0x80070057u;
    }
    try {
        graphic->LoadFromStream(stream);
        picture_->SetGraphic(graphic);
    } catch (...) {
        // The caller asks for a code, not an error: any picture that cannot
        // be read is "invalid argument" and leaves the shape empty.
        delete graphic;
        picture_->Assign(nullptr);
        return 0x80070057u;
    }
    // The graphic remains this method's own after SetGraphic, and is deleted once on either path:
    // here, or in the handler after an error.
    delete graphic;
    return 0;
}

// A file link takes precedence over the data field, which is read only when the link is empty.
void TqvbPictureView::FetchData()
{
    TqvbView::FetchData();
    if (!fileLink_.empty()) {
        // Expanded in a copy, so that the link keeps its bracketed expressions for the next
        // record.
        String name = fileLink_;
        if (name.find('[') != String::npos)
            ExpandExpressions(name);
        // A missing file clears the picture; otherwise the previous record's picture would be
        // shown again.
        if (FileExists(name))
            picture_->LoadFromFile(name);
        else
            picture_->Assign(nullptr);
    } else if (HasDataBinding() && DataSet()->IsBlobField(DataField())) {
        TMemoryStream s;
        DataSet()->CopyBlobTo(DataField(), &s);
        // Reads from the start, wherever copying left the position. The result code is not needed:
        // an empty or unreadable blob has already cleared the picture.
        LoadPictureFromStream(&s, true);
    }
}

void TqvbPictureView::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                   Extended offsetY)
{
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    PaintBackground();
    TGraphic* g = picture_->Graphic();
    if (g && !g->Empty()) {
        TRect r(X, Y, X1, Y1);
        int pw = picture_->Width(), ph = picture_->Height();
        if (stretched_) {
            // Both sizes must be positive because they are divisors just below.
            if (keepAspectRatio_ && pw > 0 && ph > 0) {
                // The smaller factor wins, so the picture fits whole. A 400 by 200 picture in a
                // 200 by 200 view gives kx = 0.5 and ky = 1: it is drawn 200 by 100, and centring
                // moves it down by 50.
                Extended kx = static_cast<Extended>(DX) / pw, ky = static_cast<Extended>(DY) / ph;
                if (ky > kx)
                    r.Bottom = r.Top + Round(ph * kx);
                else
                    r.Right = r.Left + Round(pw * ky);
                if (center_) {
                    int mx = (DX + r.Left - r.Right) / 2, my = (DY + r.Top - r.Bottom) / 2;
                    r = TRect(r.Left + mx, r.Top + my, r.Right + mx, r.Bottom + my);
                }
            }
            DrawGraphic(canvas, r, g, hightQuality_ || PrintingFlag());
        } else {
            HDC dc = canvas->Handle();
            // An unstretched picture may be larger than the view, so drawing is clipped to it. The
            // clip region can only be narrowed by this call; restoring the saved state keeps it
            // from cutting off objects drawn later.
            int saved = SaveDC(dc);
            IntersectClipRect(dc, X, Y, X1, Y1);
            // The offset turns negative for a picture larger than the view: 160 scaled pixels in
            // 100 start 30 to the left, and the middle part shows. Right and Bottom follow from
            // the moved corner, so they are set afterwards.
            if (center_) {
                r.Left += (DX - Round(scaleX * pw)) / 2;
                r.Top += (DY - Round(scaleY * ph)) / 2;
            }
            r.Right = r.Left + Round(scaleX * pw);
            r.Bottom = r.Top + Round(scaleY * ph);
            DrawGraphic(canvas, r, g, hightQuality_ || PrintingFlag());
            RestoreDC(dc, saved);
        }
    } else if (IsDesigning()) {
        // An empty picture view shows the picture objects' image.
        GetResourceStore()->GetObjectImages()->Draw(canvas, X + 1, Y + 2, qvbPictureObjectImage);
    }
    // Drawn last, so that the frame lies over the picture's edges.
    PaintFrame();
}

void TqvbPictureView::DiffAttributes(TqvbComponent* source, String& text)
{
    // Caching comes before ImageIndex is written, so that an index assigned there goes out in this
    // same text. The mark is cleared even when there are no preview pages.
    if (pictureChanged_) {
        if (TqvbReport* report = GetReport(); report && report->PreviewPages())
            report->PreviewPages()->CachePicture(this);
        pictureChanged_ = false;
    }
    TqvbView::DiffAttributes(source, text);
    // Written without comparing it to the source, unlike attributes that appear only when they
    // differ.
    text += " ImageIndex=\"" + IntToStr(imageIndex_) + "\"";
}

// Stretched and KeepAspectRatio start as true in the class declaration, and their defaults here
// must stay the same.
void TqvbPictureView::Publish(TPublisher& p)
{
    using V = TqvbPictureView;
    p.Property("AutoSize", &V::AutoSize, &V::SetAutoSize).Default(false);
    p.Property("Center", &V::Center, &V::SetCenter).Default(false);
    p.Property("Color", &V::Color, &V::SetColor).Default(0xFFFFFF);
    p.Property("Cursor", &V::Cursor, &V::SetCursor).Default(0);
    p.Property("DataField", &V::DataField, &V::SetDataField);
    p.Property("DataSet", &V::DataSet, &V::SetDataSet);
    p.Property("DataSetName", &V::GetDataSetName, &V::SetDataSetName);
    p.Property("FileLink", &V::FileLink, &V::SetFileLink);
    p.Property("Frame", &V::Frame, &V::SetFrame);
    p.Property("HightQuality", &V::HightQuality, &V::SetHightQuality).Default(false);
    p.Property("ImageIndex", &V::ImageIndex, &V::SetImageIndex).Default(0);
    p.Property("KeepAspectRatio", &V::KeepAspectRatio, &V::SetKeepAspectRatio).Default(true);
    p.Property("Picture", &V::Picture, &V::SetPicture).Stored(&V::PictureStored);
    p.Property("Stretched", &V::Stretched, &V::SetStretched).Default(true);
    p.Property("TagStr", &V::TagStr, &V::SetTagStr);
    p.Property("URL", &V::URL, &V::SetURL);
}
