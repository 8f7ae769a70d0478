/*
 * Draws text with TqvbDrawText into a 200 x 200 picture and judges the pixels, after one plain
 * test of how Distribute spreads units over a vector. Draw lays out and paints one text on a fresh
 * white background; the tests then measure it through InkBox or LineInks, read single pixels, or
 * compare it with a stored picture in ExpectGolden. Each Draw wipes the shared bitmap, so whatever
 * a test needs from one drawing must be taken before the next.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDrawText.h"
#include "tests/common/GoldenPicture.h"

// Distribute adds sign to count elements of the range, spread evenly. With 8 elements and 3 units
// they land at indices 1, 4 and 6, while a single unit goes to index 3. A count equal to the size
// touches each element once, and a count of zero changes nothing.
TEST(TextDistribute, UnitsLandEvenly)
{
    struct Case {
        int size, sign, count;
        std::vector<int> expected;
    } cases[] = {
        {8, 1, 3, {0, 1, 0, 0, 1, 0, 1, 0}},
        {8, 1, 1, {0, 0, 0, 1, 0, 0, 0, 0}},
        {4, -1, 4, {-1, -1, -1, -1}},
        {5, 1, 0, {0, 0, 0, 0, 0}},
        {1, 1, 1, {1}},
    };
    for (const Case& c : cases) {
        std::vector<int> v(static_cast<std::size_t>(c.size), 0);
        Distribute(v, 0, c.size - 1, c.sign, c.count);
        EXPECT_EQ(v, c.expected) << c.size << " " << c.count;
    }
}

namespace {

// A box of inked pixels with inclusive edges, hence the + 1 in the sizes. It starts inside out, so
// the first pixel sets the four edges through plain min and max, and right stays -1 until ink is
// found.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Draws a text into a white 200 x 200 picture, the text area inset by 20.
class TextDrawing : public testing::Test {
protected:
    void SetUp() override
    {
        font_.SetName("Arial");
        font_.SetSize(12);
        font_.SetColor(clBlack);
        bitmap_ = std::make_unique<TBitmap>(200, 200);
        bitmap_->SetPixelFormat(pf24bit);
    }

    void Draw(const WideString& text, int rotation, TqvbHAlign h, TqvbVAlign v, bool wysiwyg = true,
              Extended scale = 1, bool wrap = true)
    {
        TCanvas* c = bitmap_->Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, 200, 200));
        TqvbDrawText d;
        d.Lock();
        d.SetFont(&font_);
        d.SetOptions(wrap, true, false, false, true, wysiwyg, rotation);
        d.SetGaps(0, 0, 2);
        // The layout square shrinks as the scale grows, so the text keeps the same 160 pixels of
        // room on the picture: at scale 2 it is laid out in 80 units and drawn twice as large.
        int side = static_cast<int>(160 / scale);
        d.SetDimensions(Rect(0, 0, side, side), Rect(20, 20, 180, 180), scale, scale, 1);
        TqvbWideStringList memo;
        memo.SetText(text);
        d.SetText(&memo);
        d.DrawText(c, h, v);
        d.Unlock();
    }

    // The low byte of a pixel is its red part, so ink is whatever has less than half of full red.
    // Black text counts; white does not, and neither does pure red text, whose red part is 255.
    Ink InkBox()
    {
        Ink ink;
        TCanvas* c = bitmap_->Canvas();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if ((c->Pixels(x, y) & 0xFF) < 128) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    }

    // The ink boxes of the drawn lines, top to bottom: runs of rows with ink.
    std::vector<Ink> LineInks()
    {
        // Lines are told apart only by a row without ink between them: lines that touch would come
        // back as one, and a letter with a detached part, such as a dot, could split a line in
        // two.
        std::vector<Ink> lines;
        TCanvas* c = bitmap_->Canvas();
        bool inLine = false;
        for (int y = 0; y < 200; ++y) {
            Ink row;
            for (int x = 0; x < 200; ++x)
                if ((c->Pixels(x, y) & 0xFF) < 128) {
                    row.left = std::min(row.left, x);
                    row.right = std::max(row.right, x);
                }
            if (row.Empty()) {
                inLine = false;
                continue;
            }
            if (!inLine)
                lines.push_back(Ink{});
            inLine = true;
            Ink& line = lines.back();
            line.left = std::min(line.left, row.left);
            line.right = std::max(line.right, row.right);
            line.top = std::min(line.top, y);
            line.bottom = y;
        }
        return lines;
    }

    // The drawn picture must equal the checked-in one within the text
    // tolerance (GoldenPicture.h).
    void ExpectGolden(const String& name)
    {
        GoldenPixels picture;
        picture.width = picture.height = 200;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const auto c = static_cast<std::uint32_t>(bitmap_->Canvas()->Pixels(x, y)); // 0x00BBGGRR
                // Swaps red and blue to get 0x00RRGGBB: pure red goes from 0x0000FF to 0xFF0000.
                picture.pixels.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
            }
        const String failure = CompareWithGoldenPng(String(XMLT_TEST_DATA) + "/golden/" + name + ".png", picture,
                                                    kGoldenTextTolerance);
        // GTEST_SKIP returns from this helper only, so a caller looping over several pictures goes
        // on to the next one.
        if (RegeneratingGolden())
            GTEST_SKIP() << "regenerated " << name;
        EXPECT_EQ(failure, "");
    }

    TFont font_;
    std::unique_ptr<TBitmap> bitmap_;
};

} // namespace

// The text area starts at 20, so an edge below 60 means the block lies against the left or top
// side. The alignment turns with the block: at 180 degrees, left and top put it at the right and
// bottom.
TEST_F(TextDrawing, RotationsPlaceTheBlock)
{
    struct Case {
        int rotation;
        bool tall;            // runs up or down rather than across
        bool nearLeft, nearTop;
    } cases[] = {
        {0, false, true, true},
        {90, true, true, false},   // upward from the bottom-left corner
        {180, false, false, false},
        {270, true, false, true},
        {-90, true, false, true},  // the same as 270
    };
    for (const Case& c : cases) {
        Draw(L"Итог", c.rotation, haLeft, vaTop);
        Ink ink = InkBox();
        ASSERT_FALSE(ink.Empty()) << c.rotation;
        EXPECT_EQ(ink.Height() > ink.Width(), c.tall) << c.rotation;
        EXPECT_EQ(ink.left < 60, c.nearLeft) << c.rotation << " left " << ink.left;
        EXPECT_EQ(ink.top < 60, c.nearTop) << c.rotation << " top " << ink.top;
        EXPECT_GE(ink.left, 20);
        EXPECT_LE(ink.right, 180);
    }
}

// Text turned by 90 degrees runs upward, so each of its lines is a column of the picture. The
// one-letter line leaves ink only near the bottom of its column, so more ink in the right-hand
// column means that the long second line stands there.
TEST_F(TextDrawing, SuccessiveLinesOfRotatedTextMoveRight)
{
    Draw(L"a\r\nbbbbbbbbbbbb", 90, haLeft, vaTop);
    Ink ink = InkBox();
    // the long second line stands right of the first, starting at the bottom
    TCanvas* c = bitmap_->Canvas();
    int inkLeftColumn = 0, inkRightColumn = 0;
    for (int y = ink.top; y <= ink.bottom; ++y) {
        inkLeftColumn += (c->Pixels(ink.left + 2, y) & 0xFF) < 128;
        inkRightColumn += (c->Pixels(ink.right - 2, y) & 0xFF) < 128;
    }
    EXPECT_GT(inkRightColumn, inkLeftColumn);
    EXPECT_GT(ink.bottom, 150);
}

// The text area runs from 20 to 180 with its middle at 100. The limits leave a few pixels for the
// margins of the letters, and more vertically, where the ink does not fill its line's height.
TEST_F(TextDrawing, AlignmentsMoveTheText)
{
    Draw(L"Итого", 0, haLeft, vaTop);
    Ink left = InkBox();
    Draw(L"Итого", 0, haRight, vaTop);
    Ink right = InkBox();
    Draw(L"Итого", 0, haCenter, vaCenter);
    Ink center = InkBox();
    Draw(L"Итого", 0, haLeft, vaBottom);
    Ink bottom = InkBox();
    EXPECT_LT(left.left, 24);
    EXPECT_GT(right.right, 174);
    EXPECT_NEAR((center.left + center.right) / 2.0, 100, 3);
    EXPECT_NEAR((center.top + center.bottom) / 2.0, 100, 6);
    EXPECT_GT(bottom.bottom, 165);
    EXPECT_EQ(left.Width(), right.Width());
}

TEST_F(TextDrawing, BlockLinesReachTheRightEdgeButTheLastDoesNot)
{
    WideString text = L"один два три четыре пять шесть семь восемь девять десять";
    Draw(text, 0, haBlock, vaTop);
    Ink block = InkBox();
    Draw(text, 0, haLeft, vaTop);
    Ink plain = InkBox();
    EXPECT_GT(block.right, 174);
    EXPECT_LT(plain.right, block.right);
    // the last line is left-aligned: its ink ends before the edge
    TCanvas* c = bitmap_->Canvas();
    // Drawn again because the left-aligned text has replaced the block in the picture; the box in
    // block still describes this drawing.
    Draw(text, 0, haBlock, vaTop);
    int lastRowInk = -1;
    for (int x = 20; x < 180; ++x)
        if ((c->Pixels(x, block.bottom - 3) & 0xFF) < 128)
            lastRowInk = x;
    EXPECT_LT(lastRowInk, 170);
}

TEST_F(TextDrawing, WysiwygKeepsTheLayoutWidthWhenScaled)
{
    // At scale 2 a line takes twice its 600-ppi width, give or take a pixel
    // per character, whatever the hinting of the bigger font does.
    Draw(L"ABCDEF", 0, haLeft, vaTop, true, 2, false);
    Ink wysiwyg = InkBox();
    TqvbDrawText measure;
    measure.SetFont(&font_);
    TqvbWideStringList memo;
    memo.Add(L"ABCDEF");
    measure.SetOptions(false, true, false, false, false, true, 0);
    measure.SetDimensions(Rect(0, 0, 1000, 100), Rect(0, 0, 1000, 100), 1, 1, 1);
    measure.SetText(&memo);
    EXPECT_NEAR(wysiwyg.Width(), measure.CalcWidth() * 2, 4);
    Draw(L"ABCDEF", 0, haLeft, vaTop, false, 2, false);
    Ink natural = InkBox(); // the device's own spacing
    EXPECT_GT(natural.Width(), 0);
}

TEST_F(TextDrawing, FirstSegmentOfALineKeepsItsOwnStyle)
{
    // Each line's leading bold word must look as it does alone, whatever
    // style the rest of its line takes.
    for (const wchar_t* tail : {L"iii", L"<i>iii</i>", L"<font color=\"#FF0000\">iii</font>"}) {
        SCOPED_TRACE(WideToString(tail));
        Draw(L"<b>WWW</b>\n<b>WWW</b>", 0, haLeft, vaTop);
        Ink alone = InkBox();
        std::vector<TColor> expected;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x <= alone.right; ++x)
                expected.push_back(bitmap_->Canvas()->Pixels(x, y));
        Draw(WideString(L"<b>WWW</b>") + tail + L"\n<b>WWW</b>" + tail, 0, haLeft, vaTop);
        int differing = 0;
        // Walks the saved pixels in the order they were stored, so both pairs of loops must keep
        // the same bounds and nesting.
        std::size_t i = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x <= alone.right; ++x)
                differing += bitmap_->Canvas()->Pixels(x, y) != expected[i++];
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(TextDrawing, LineContinuingAStyledRunKeepsItsWidth)
{
    // A bold run going on into the next line is as wide there as alone.
    Draw(L"<b>mmmmmmmm</b>", 0, haLeft, vaTop);
    const int alone = InkBox().Width();
    // The second line starts in three ways: at a break inside one bold run, at a break between two
    // bold runs, and by wrapping at the blank. The letter m has no detached parts, so LineInks
    // finds one box per line.
    for (const wchar_t* text : {L"<b>mmmmmmmm\nmmmmmmmm</b>", L"<b>mmmmmmmm</b>\n<b>mmmmmmmm</b>",
                                L"<b>mmmmmmmm mmmmmmmm</b>"}) {
        SCOPED_TRACE(WideToString(text));
        Draw(text, 0, haLeft, vaTop);
        std::vector<Ink> lines = LineInks();
        ASSERT_EQ(lines.size(), 2u);
        for (const Ink& line : lines)
            EXPECT_NEAR(line.Width(), alone, 1);
    }
}

// One text mixes bold, italic, subscript and coloured runs, so each picture covers them all under
// its own rotation and alignment.
TEST_F(TextDrawing, GoldenPictures)
{
    struct Case {
        const char* name;
        int rotation;
        TqvbHAlign h;
        TqvbVAlign v;
    } cases[] = {
        {"r0_left_top", 0, haLeft, vaTop},
        {"r0_block_center", 0, haBlock, vaCenter},
        {"r90_right_bottom", 90, haRight, vaBottom},
        {"r180_center_top", 180, haCenter, vaTop},
        {"r45_left_top", 45, haLeft, vaTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(L"Сумма <b>взносов</b> за <i>2024</i> год, H<sub>2</sub>O <font color=\"#FF0000\">красным</font>",
             c.rotation, c.h, c.v);
        ExpectGolden(c.name);
    }
}
