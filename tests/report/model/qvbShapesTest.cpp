/*
 * Draws report lines, frames, pictures and shapes on a small bitmap at scale 1 and compares single
 * pixels, or the box around all pixels of one colour, with positions worked out by hand. Each case
 * gets a new Sheet and a new view, so nothing painted earlier can satisfy a later check. The arrow
 * corner test calls the geometry function directly, and the last test makes the canvas throw in
 * the middle of a drawing to see that the shape is restored.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/core/Exceptions.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbShapes.h"

namespace {
// A white bitmap for one view to draw on at scale 1.
struct Sheet {
    TBitmap bmp;
    explicit Sheet(TColor ground = clWhite)
    {
        bmp.SetWidth(100);
        bmp.SetHeight(60);
        // The fill excludes its right and bottom edges, so (0, 0, 100, 60) covers exactly the
        // columns 0 to 99 and rows 0 to 59. The ground must differ from the ink a test looks for.
        bmp.Canvas()->Brush()->SetColor(ground);
        bmp.Canvas()->FillRect(TRect(0, 0, 100, 60));
    }
    TColor At(int x, int y) { return bmp.Canvas()->Pixels(x, y); }
};

struct Pixel {
    int x, y;
    bool painted;
};

// Pixels are compared with the exact ink colour. An entry with painted false says only that the
// pixel is not ink; it may have any other colour, so a test that cares about the ground must check
// it separately.
void ExpectPixels(Sheet& sheet, const std::vector<Pixel>& pixels, TColor ink, const char* what)
{
    for (const Pixel& p : pixels)
        EXPECT_EQ(sheet.At(p.x, p.y) == ink, p.painted) << what << ": pixel (" << p.x << ", " << p.y << ")";
}

// Reaches the view's dot painting, which a frame side uses only when the
// system cannot make its dotted pen.
class TDotView : public TqvbMemoView {
public:
    // The using declaration makes the method public here, so that a test can call it without a
    // frame.
    explicit TDotView(TComponent* owner) : TqvbMemoView(owner) {}
    using TqvbView::PaintDotPattern;
};
} // namespace

TEST(ReportArrows, BaseCornersLieBackAlongTheLine)
{
    // On a diagonal, 20 * root2 along the line is 20 on each axis, which puts the middle of the
    // base at (80, 80). The half width 5 * root2 is 5 on each axis, giving (85, 75) and (75, 85).
    const Extended root2 = std::sqrt(2.0);
    struct Case {
        const char* what;
        int tx, ty, ox, oy;
        Extended length, width;
        TPoint c1, c2;
    };
    // The order of the corners counts too: c1 is the upper one, or the left one on a vertical
    // line, whichever way the arrow points. In the last row the head is longer than the line, so
    // its base lies at x = 0, behind the line's start at 10.
    for (const Case& c : {
             Case{"horizontal, pointing right", 90, 20, 10, 20, 20, 5, {70, 15}, {70, 25}},
             Case{"horizontal, pointing left", 10, 20, 90, 20, 20, 5, {30, 15}, {30, 25}},
             Case{"vertical, pointing down", 50, 90, 50, 10, 20, 5, {45, 70}, {55, 70}},
             Case{"vertical, pointing up", 50, 10, 50, 90, 20, 5, {45, 30}, {55, 30}},
             Case{"five pixels off the vertical counts as vertical", 55, 100, 50, 10, 20, 5, {50, 80}, {60, 80}},
             Case{"diagonal", 100, 100, 0, 0, 20 * root2, 5 * root2, {85, 75}, {75, 85}},
             Case{"diagonal, pointing up left", 0, 0, 100, 100, 20 * root2, 5 * root2, {25, 15}, {15, 25}},
             Case{"line shorter than the head still points outwards", 20, 20, 10, 20, 20, 5, {0, 15}, {0, 25}},
         }) {
        TPoint c1, c2;
        qvbArrowHeadCorners(c.tx, c.ty, c.ox, c.oy, c.length, c.width, c1, c2);
        EXPECT_EQ(c1, c.c1) << c.what;
        EXPECT_EQ(c2, c.c2) << c.what;
    }
}

TEST(ReportArrows, SolidHeadsAreFilledOpenOnesOutlined)
{
    struct Case {
        bool solid;
        const char* what;
    };
    for (const Case& c : {Case{true, "solid"}, Case{false, "open"}}) {
        Sheet sheet;
        TqvbLineView line(nullptr);
        // With height 0 the view is a horizontal line. Fifteen pixels behind the tip, at x = 75,
        // the head reaches 15 / 20 * 5 = 3.75 to either side, so rows 18 and 22 lie inside it
        // without touching its outline.
        line.SetBounds(10, 20, 80, 0);
        line.SetArrowStart(true);
        line.SetArrowEnd(true);
        line.SetArrowSolid(c.solid);
        line.Frame()->SetColor(clBlue);
        line.DrawOnCanvas(sheet.bmp.Canvas(), 1, 1, 0, 0);
        // Heads 20 long and 5 to either side at both ends of the line from
        // (10, 20) to (90, 20); the inside of each head is filled only when solid.
        ExpectPixels(sheet,
                     {{50, 20, true}, {75, 18, c.solid}, {75, 22, c.solid}, {25, 18, c.solid}, {25, 22, c.solid},
                      {70, 15, true}, {30, 15, true}, {75, 12, false}, {50, 17, false}},
                     clBlue, c.what);
    }
}

TEST(ReportFrames, DoubleLinesCloseAtTheCornersOfNeighbouringSides)
{
    // A 30 x 20 view at (10, 10): outer lines one pixel outside, inner lines
    // one pixel inside the frame rectangle (10, 10)-(40, 30).
    struct Case {
        TqvbFrameTypes typ;
        std::vector<Pixel> pixels;
        const char* what;
    };
    // A side is lengthened to close a corner only where its neighbour is drawn as well. With all
    // four sides the outer left line starts at row 9, but with left and right alone it starts at
    // row 10, the top of the frame rectangle.
    TqvbFrameTypes all = TqvbFrameTypes().Include(ftLeft).Include(ftRight).Include(ftTop).Include(ftBottom);
    TqvbFrameTypes sides = TqvbFrameTypes().Include(ftLeft).Include(ftRight);
    for (const Case& c : {
             Case{all,
                  {{9, 9, true}, {41, 9, true}, {9, 31, true}, {41, 31, true},     // outer corners closed
                   {11, 11, true}, {39, 11, true}, {11, 29, true}, {39, 29, true}, // inner corners closed
                   {10, 11, false}, {11, 10, false}, {40, 29, false}, {39, 30, false}, {10, 10, false}},
                  "four sides"},
             Case{sides,
                  {{9, 10, true}, {11, 10, true}, {41, 10, true}, {9, 9, false}, {11, 9, false}, {41, 9, false}},
                  "left and right only"},
         }) {
        Sheet sheet;
        TqvbMemoView memo(nullptr);
        memo.SetBounds(10, 10, 30, 20);
        memo.Frame()->SetTyp(c.typ);
        memo.Frame()->SetStyle(fsDouble);
        memo.Frame()->SetColor(clBlue);
        // The qualified call runs the drawing of TqvbView itself, without virtual dispatch to the
        // memo class.
        memo.TqvbView::DrawOnCanvas(sheet.bmp.Canvas(), 1, 1, 0, 0);
        ExpectPixels(sheet, c.pixels, clBlue, c.what);
    }
}

TEST(ReportFrames, DotPatternPaintsDotsAndKeepsTheGround)
{
    struct Case {
        int g;
        bool square;
        std::vector<Pixel> pixels;
        const char* what;
    };
    // Dots of size g stand 2 * g apart: for g = 4 their centres are at x = 10 and 18, with a gap
    // at 14. A dot reaches two pixels from its centre, so (8, 18) is the corner that only a square
    // dot fills, and (10, 23) is below both kinds.
    for (const Case& c : {
             Case{1, false, {{10, 20, true}, {11, 20, false}, {12, 20, true}, {10, 21, false}}, "pixels"},
             Case{4, false, {{10, 20, true}, {14, 20, false}, {18, 20, true}, {8, 18, false}, {10, 23, false}}, "round"},
             Case{4, true, {{10, 20, true}, {14, 20, false}, {18, 20, true}, {8, 18, true}, {10, 23, false}}, "square"},
         }) {
        // A yellow ground shows what the pattern leaves alone.
        Sheet sheet(clYellow);
        TDotView view(nullptr);
        // PaintDotPattern is given no canvas, so the view has to learn it here first.
        view.ComputeDrawRect(sheet.bmp.Canvas(), 1, 1, 0, 0);
        view.PaintDotPattern(10, 20, 70, 20, c.g, c.square, clBlue);
        ExpectPixels(sheet, c.pixels, clBlue, c.what);
        for (const Pixel& p : c.pixels) {
            if (!p.painted) {
                EXPECT_EQ(sheet.At(p.x, p.y), clYellow) << c.what << ": pixel (" << p.x << ", " << p.y << ")";
            }
        }
    }
}

namespace {
// The smallest rectangle holding every pixel of the colour, or an empty one.
TRect InkBox(Sheet& sheet, TColor ink)
{
    // The box starts inside out, so the first pixel found sets all four edges. Right and bottom
    // are one past the last pixel, as in the rectangles it is compared with; without any ink it
    // stays inside out.
    TRect box(1000, 1000, -1, -1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (sheet.At(x, y) == ink)
                box = TRect(std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                            std::max(box.Bottom, y + 1));
    return box;
}
} // namespace

// An empty picture view shows the picture objects' image while it is
// designed, one pixel right and two down of its corner; printed, nothing.
TEST(ReportPictures, EmptyViewShowsThePictureImageWhileDesigned)
{
    for (bool designing : {false, true}) {
        Sheet sheet;
        TqvbPictureView pic(nullptr);
        pic.SetBounds(10, 10, 40, 40);
        pic.SetDesigningFlag(designing);
        pic.DrawOnCanvas(sheet.bmp.Canvas(), 1, 1, 0, 0);
        // The view's corner is (10, 10), so the image, 16 pixels square, covers columns 11 to 26
        // and rows 12 to 27. Anything that is not white elsewhere counts as outside and fails in
        // both modes.
        int inside = 0, outside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                if (sheet.At(x, y) != clWhite)
                    ++(x >= 11 && x < 27 && y >= 12 && y < 28 ? inside : outside);
        EXPECT_EQ(inside > 0, designing) << "designing " << designing;
        EXPECT_EQ(outside, 0) << "designing " << designing;
    }
}

TEST(ReportPictures, PlacedByStretchAspectAndCentre)
{
    // A red picture 4 x 2 in a 40 x 40 view at (10, 10).
    TBitmap red;
    red.SetWidth(4);
    red.SetHeight(2);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 4, 2));
    struct Case {
        bool stretched, keepAspect, center, highQuality;
        TRect box;
        const char* what;
    };
    // Keeping the aspect takes the smaller factor, min(40 / 4, 40 / 2) = 10, so the picture
    // becomes 40 x 20. Centring splits the 20 spare rows, which moves the top from 10 to 20. In
    // natural size the offsets are (40 - 4) / 2 = 18 and (40 - 2) / 2 = 19, hence (28, 29).
    for (const Case& c : {
             Case{true, false, false, false, TRect(10, 10, 50, 50), "stretched over the whole view"},
             Case{true, true, false, false, TRect(10, 10, 50, 30), "aspect kept, at the top"},
             Case{true, true, true, false, TRect(10, 20, 50, 40), "aspect kept, centred"},
             Case{true, true, true, true, TRect(10, 20, 50, 40), "aspect kept, centred, smoothed"},
             Case{false, false, false, false, TRect(10, 10, 14, 12), "natural size"},
             Case{false, false, true, false, TRect(28, 29, 32, 31), "natural size, centred"},
         }) {
        Sheet sheet;
        TqvbPictureView pic(nullptr);
        pic.SetBounds(10, 10, 40, 40);
        pic.Picture()->SetGraphic(&red);
        pic.SetStretched(c.stretched);
        pic.SetKeepAspectRatio(c.keepAspect);
        pic.SetCenter(c.center);
        pic.SetHightQuality(c.highQuality);
        pic.DrawOnCanvas(sheet.bmp.Canvas(), 1, 1, 0, 0);
        // Only pure red counts, so the smoothed case also requires that the edges are not blended
        // with the white ground.
        EXPECT_EQ(InkBox(sheet, clRed), c.box) << c.what;
    }
}

// AutoSize gives the view its picture's size directly: a designed view
// whose size is restricted takes it too, though it refuses other sizes.
TEST(ReportPictures, AutoSizeTakesThePictureSizePastRestrictions)
{
    TBitmap bmp;
    bmp.SetWidth(7);
    bmp.SetHeight(3);
    for (bool restricted : {false, true}) {
        TqvbPictureView pic(nullptr);
        // The starting size is set before the restriction, which would refuse it afterwards.
        pic.SetBounds(0, 0, 40, 40);
        pic.SetDesigningFlag(true);
        if (restricted)
            pic.SetRestrictions(TqvbRestrictions().Include(rfDontSize));
        // AutoSize is on before the picture arrives, so it is the change of picture that has to
        // resize the view.
        pic.SetAutoSize(true);
        pic.Picture()->SetGraphic(&bmp);
        EXPECT_EQ(pic.Width(), 7) << "restricted " << restricted;
        EXPECT_EQ(pic.Height(), 3) << "restricted " << restricted;
        // Without the restriction a later width is accepted even though AutoSize is still on.
        pic.SetWidth(20);
        EXPECT_EQ(pic.Width(), restricted ? 7 : 20) << "restricted " << restricted;
    }
}

// A double frame around a shape is the shape drawn twice, the second time
// two frame widths inside; the object keeps its bounds and its style.
TEST(ReportShapes, DoubleFrameDrawsTheShapeTwice)
{
    Sheet sheet;
    TqvbShapeView shape(nullptr);
    shape.SetBounds(10, 10, 40, 30);
    shape.Frame()->SetStyle(fsDouble);
    shape.Frame()->SetColor(clBlue);
    shape.DrawOnCanvas(sheet.bmp.Canvas(), 1, 1, 0, 0);
    // The outer outline runs along x = 10 and 50 and y = 10, the inner one two pixels further in,
    // along x = 12 and 48 and y = 12. The pixels between them and in the middle must stay free of
    // ink.
    ExpectPixels(sheet, {{10, 25, true}, {11, 25, false}, {12, 25, true}, {13, 25, false}, {48, 25, true},
                         {50, 25, true}, {30, 10, true}, {30, 12, true}, {30, 11, false}, {30, 25, false}},
                 clBlue, "double rectangle");
    EXPECT_EQ(shape.Left(), 10);
    EXPECT_EQ(shape.Width(), 40);
    EXPECT_EQ(shape.Frame()->Style(), fsDouble);
    EXPECT_EQ(shape.Frame()->LeftLine()->Style(), fsDouble);
}

namespace {
// Fails the drawing of the inner outline, while the shape stands shrunk.
struct FailInside : TObject {
    TqvbShapeView* shape = nullptr;
    void Changing(TObject*)
    {
        // The test places the shape at 10, so the first outline passes. Left differs only once the
        // shape has been moved inwards for the second one, and that is when the exception is
        // thrown.
        if (shape->Left() != 10)
            throw EInvalidOperation("drawing failed");
    }
};
} // namespace

TEST(ReportShapes, DoubleFrameGetsBoundsAndStyleBackWhenDrawingFails)
{
    Sheet sheet;
    TqvbShapeView shape(nullptr);
    shape.SetBounds(10, 10, 40, 30);
    shape.Frame()->SetStyle(fsDouble);
    FailInside fail;
    fail.shape = &shape;
    sheet.bmp.Canvas()->OnChanging = TNotifyEvent(&fail, &FailInside::Changing);
    // The throw also proves that the inner outline was reached, since the handler lets the outer
    // one through.
    EXPECT_THROW(shape.DrawOnCanvas(sheet.bmp.Canvas(), 1, 1, 0, 0), EInvalidOperation);
    // The sheet is declared before fail and so outlives it; the handler is removed to keep the
    // canvas from calling an object that is gone.
    sheet.bmp.Canvas()->OnChanging = TNotifyEvent();
    // The drawing was left by an exception, so these values hold only if bounds and style are
    // restored on that path as well as after a normal return.
    EXPECT_EQ(shape.Left(), 10);
    EXPECT_EQ(shape.Top(), 10);
    EXPECT_EQ(shape.Width(), 40);
    EXPECT_EQ(shape.Height(), 30);
    EXPECT_EQ(shape.Frame()->Style(), fsDouble);
}
