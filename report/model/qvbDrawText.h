#pragma once
// Text layout and drawing of text objects. A text is laid out once at 600
// pixels per inch, whatever the device, so line breaks, hyphenation and
// page splits are the same on screen and paper; drawing then places the
// laid-out lines on the device, stretching the spacing in WYSIWYG mode to
// the extent the layout gave.
//
// Invariants of a layout:
// - Lines() holds the output lines; each line's Data holds its paragraph
//   flags: 1 first line of a paragraph, 2 last line (3 both).
// - The tag list holds one run-entry line per output line, in the same
//   order, one entry per character of the output line (a hyphen added by
//   wrapping has its own entry; a line broken at a blank keeps that
//   blank's entry as its last one).
// - Entry positions index the whole text (1-based; tags and CR LF counted).
#include <vector>
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "report/model/qvbUnicodeUtils.h"

class TBitmap;
class TCanvas;
class TFont;

// The formatting of one character.
struct TqvbHTMLTag {
    int Position = 0;      // in the whole tagged text, 1-based
    int Size = 0;          // points
    int SubShift = 0;      // 1 subscript: the baseline moves down by a size
    TFontStyles Style;
    TColor Color = clBlack;
    bool ContinuesRun = false; // same formatting as the character before
    bool Small = false;        // sub- or superscript
    bool NoWrap = false;
};

using TqvbHTMLTags = std::vector<TqvbHTMLTag>;

// Where a wrapped line is cut: the entries the piece keeps, and whether the
// piece ends in an added hyphen that continues its last run.
struct TqvbTagCut {
    int KeepCount = 0;
    bool HyphenRun = false;
};

class TqvbHTMLTagsList : public TObject {
public:
    void Reset(TColor defaultColor, int defaultSize, TFontStyles defaultStyle);
    // Removes the tags of one source line, changing the current state, and
    // adds an entry per remaining character to the last tag line.
    void ParseTags(WideString& line);
    void NewLine();
    // Splits the last tag line into pieces at the cuts, in order; each
    // count is taken from where the previous cut ended.
    void SplitLine(const std::vector<TqvbTagCut>& cuts);

    int Count() const { return static_cast<int>(lines_.size()); }
    TqvbHTMLTags& Line(int index) { return lines_[static_cast<std::size_t>(index)]; }
    const TqvbHTMLTags& Line(int index) const { return lines_[static_cast<std::size_t>(index)]; }
    void DeleteFrom(int index) { lines_.resize(static_cast<std::size_t>(index)); }

    bool AllowTags = true;
    int Position = 1;
    TColor DefaultColor = clBlack;
    int DefaultSize = 10;
    TFontStyles DefaultStyle;

private:
    int TryTag(WideString& line, std::size_t i);
    void AddEntry();

    int subShift_ = 0;
    TColor color_ = clBlack;
    int size_ = 10;
    TFontStyles style_;
    bool noWrap_ = false;
    std::vector<TqvbHTMLTags> lines_;
};

enum TqvbHAlign { haLeft, haRight, haCenter, haBlock };
enum TqvbVAlign { vaTop, vaBottom, vaCenter };

// Positions (1-based, within the word) after which a hyphen may stand in an
// upper-case Russian word.
std::vector<int> HyphenateWord(const WideString& word);

class TqvbDrawText : public TObject {
public:
    TqvbDrawText();
    ~TqvbDrawText() override;

    // While another caller lays out or draws, messages are processed; then
    // the drawer is marked busy until Unlock.
    void Lock();
    void Unlock();
    bool Busy() const { return busy_; }

    void SetFont(TFont* font);
    void SetOptions(bool wordWrap, bool allowHTMLTags, bool rtlReading, bool wordBreak, bool clipped, bool wysiwyg,
                    int rotation);
    void SetGaps(Extended paragraphGap, Extended charSpacing, Extended lineSpacing);
    void SetDimensions(const TRect& unscaledRect, const TRect& scaledRect, Extended scaleX, Extended scaleY,
                       Extended printScale);
    void SetText(const TqvbWideStringList* memo);
    void SetParaBreaks(bool firstParaBreak, bool lastParaBreak);
    void DrawText(TCanvas* canvas, TqvbHAlign hAlign, TqvbVAlign vAlign);

    // In screen pixels at 96 per inch.
    Extended CalcWidth();
    Extended CalcHeight();
    Extended LineHeight();
    Extended UnusedHeight();
    // Cuts the layout to the lines that fit the unscaled rectangle and
    // answers the rest, prefixed so it keeps its formatting.
    WideString GetOutBoundsText(bool& paraBreak);
    WideString GetInBoundsText() const { return text_; }
    static bool IsPrinterCanvas(TCanvas* canvas);

    const TqvbWideStringList* Lines() const { return lines_; }
    const TqvbHTMLTagsList* Tags() const { return tags_; }
    TCanvas* MeasuringCanvas() const;
    int Rotation() const { return rotation_; }

    Extended CharSpacing = 0;
    Extended LineSpacing = 0;
    Extended ParagraphGap = 0;
    bool RTLReading = false;
    bool WordBreak = false;
    bool WordWrap = true;
    bool Wysiwyg = true;

private:
    static constexpr int MeasuringPPI = 600;
    static constexpr int ScreenPPI = 96;
    static constexpr Extended K = 600.0 / 96.0;

    void WrapLine(WideString line, int width, int spacing, int firstWidth);
    void AddLine(const WideString& text);
    bool BreakWord(const WideString& line, int wordStart, int cut, WideString& part) const;
    // Widths of the characters of text formatted by tag line lineIndex
    // (cumulative or single) into positions; answers the total.
    int GetCharWidths(int lineIndex, const WideString& text, bool cumulative, int spacing, TCanvas* canvas,
                      std::vector<int>& positions);
    void Measure(TCanvas* canvas, const WideString& text, std::vector<int>& extents);
    int FontHeight() const; // the measuring font's height (negative)

    // drawing (the text's own part)
    void PlaceBlock(int blockHeight, int& x, int& y, int& width, int& available);
    void DrawLine(TCanvas* canvas, int lineIndex, TqvbHAlign align, int width, int x, int y, bool printer,
                  int dpiX, int dpiY);
    int DeviceFontHeight(int size, bool printer, int dpi) const;

    TBitmap* bitmap_;
    bool busy_ = false;
    int fontSize_ = 10;
    TqvbHTMLTagsList* tags_;
    unsigned outputOptions_ = 0;
    TRect unscaledRect_{};
    WideString text_;
    Extended printScale_ = 1;
    int rotation_ = 0;
    TRect scaledRect_{};
    Extended scaleX_ = 1, scaleY_ = 1;
    TqvbWideStringList* lines_;
    std::vector<int> positions_; // single character widths of the line at hand
    std::vector<int> extents_;   // the measuring buffer, kept from line to line
    std::vector<int> widths600_; // a drawn line's widths at 600 ppi
};

// Distributes count units of sign (+1 or -1) evenly over values[first..last].
void Distribute(std::vector<int>& values, int first, int last, int sign, int count);

// The library's global drawer (text objects without a report use it).
TqvbDrawText* qvbGlobalDrawText();
