/*
 * Breaks text with optional formatting tags into lines that fit a rectangle, and measures the
 * result. Measuring runs on a private bitmap canvas with fonts sized for 600 dots per inch; K
 * converts between layout units and that scale. SetFont, SetOptions, SetGaps and SetDimensions
 * come first; SetText then turns the tags into one entry per character and wraps. The lines and
 * the tag list stay in step by index, and an entry's Position leads back to the tagged source in
 * text_. GetOutBoundsText uses this to split off what does not fit as text that can be laid out
 * again.
 */
#include "report/model/qvbDrawText.h"

#include <algorithm>
#include <cmath>
#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "report/model/qvbPrinter.h"

namespace {

int Round(Extended v)
{
    return static_cast<int>(std::nearbyint(v));
}

wchar_t Upper(wchar_t c)
{
    // CharUpperW converts a single character, not a string, when the value passed as its pointer
    // has a zero high part.
    return static_cast<wchar_t>(reinterpret_cast<NativeUInt>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<NativeUInt>(c)))));
}

WideString UpperText(const WideString& s)
{
    return WideUpperCase(s);
}

// The text at i reads name (given in capitals), and it is the first place
// the upper-cased line holds it: plain text earlier in the line that holds
// the same name hides the tag.
bool ReadsTag(const WideString& line, std::size_t i, const wchar_t* name)
{
    // The start i must not lie beyond the end of the line, or compare throws. TryTag erases the
    // tags it accepts, so a second tag of the same name becomes the first one in the line by the
    // time it is reached.
    WideString upper = UpperText(line);
    std::size_t len = std::char_traits<wchar_t>::length(name);
    if (upper.compare(i, len, name) != 0)
        return false;
    return upper.find(name) == i;
}

// Capitals only: a word has to be upper-cased before it is tested. Letters outside these lists
// give no break, so a Latin word is not hyphenated.
const WideString vowels = L"АЕЁИОУЫЭЮЯ";
const WideString consonants = L"БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ";
// The signs are among the consonants too: a break may follow a sign, as in ПИСЬ-МО, but not part a
// consonant from its sign.
const WideString signs = L"ЬЪ";

bool IsVowel(wchar_t c)
{
    return c != 0 && vowels.find(c) != WideString::npos;
}

bool IsConsonant(wchar_t c)
{
    return c != 0 && consonants.find(c) != WideString::npos;
}

bool IsSign(wchar_t c)
{
    return c != 0 && signs.find(c) != WideString::npos;
}

bool HasVowel(const WideString& s)
{
    return std::any_of(s.begin(), s.end(), IsVowel);
}

// Created by qvbGlobalDrawText and freed by FinalizeDrawText.
TqvbDrawText* globalDrawText = nullptr;

} // namespace

// --- tags -------------------------------------------------------------------

void TqvbHTMLTagsList::Reset(TColor defaultColor, int defaultSize, TFontStyles defaultStyle)
{
    DefaultColor = color_ = defaultColor;
    DefaultSize = size_ = defaultSize;
    DefaultStyle = style_ = defaultStyle;
    subShift_ = 0;
    noWrap_ = false;
    // Counts characters of the tagged source from 1, across all lines, tags and line ends
    // included.
    Position = 1;
    lines_.clear();
}

void TqvbHTMLTagsList::NewLine()
{
    lines_.emplace_back();
}

// Records the current format for one visible character. ContinuesRun is false where the format
// changes, which tells the measuring code to set the font style anew.
void TqvbHTMLTagsList::AddEntry()
{
    if (lines_.empty())
        lines_.emplace_back();
    TqvbHTMLTag e;
    e.Position = Position;
    e.Size = size_;
    e.SubShift = subShift_;
    e.Style = style_;
    e.Color = color_;
    e.NoWrap = noWrap_;
    e.Small = size_ != DefaultSize;
    const TqvbHTMLTag* prev = nullptr;
    // The last entry may be several lines back, since the format carries on over line ends and a
    // line just opened is still empty.
    for (auto it = lines_.rbegin(); it != lines_.rend() && !prev; ++it)
        if (!it->empty())
            prev = &it->back();
    if (!AllowTags)
        e.ContinuesRun = true;
    else if (prev)
        e.ContinuesRun = prev->Style == e.Style && prev->Color == e.Color && prev->Size == e.Size &&
                         prev->SubShift == e.SubShift && prev->NoWrap == e.NoWrap;
    else
        e.ContinuesRun = e.Style == DefaultStyle && e.Color == DefaultColor && e.Size == DefaultSize;
    lines_.back().push_back(e);
}

// Applies the tag at i to the running format, erases it from the line and returns its length. A
// result of 0 means that the bracket is plain text and stays. The branches are told apart by where
// the closing bracket stands or by the first letter.
int TqvbHTMLTagsList::TryTag(WideString& line, std::size_t i)
{
    const std::size_t n = line.size();
    // Reads as 0 past the end, so that fixed offsets can be tested without checking the length
    // each time.
    auto at = [&](std::size_t k) -> wchar_t { return i + k < n ? line[i + k] : 0; };
    auto remove = [&](std::size_t count) {
        line.erase(i, count);
        return static_cast<int>(count);
    };
    auto setStyle = [&](wchar_t letter, bool on) {
        TFontStyle s;
        switch (Upper(letter)) {
        case L'B': s = fsBold; break;
        case L'I': s = fsItalic; break;
        case L'U': s = fsUnderline; break;
        default: return false;
        }
        on ? style_.Include(s) : style_.Exclude(s);
        return true;
    };

    if (at(2) == L'>')
        return setStyle(at(1), true) ? remove(3) : 0;
    if (at(4) == L'>') {
        bool sub = ReadsTag(line, i + 1, L"SUB>");
        if (!sub && !ReadsTag(line, i + 1, L"SUP>"))
            return 0;
        // A default size of 12 becomes 8, and 10 becomes 7. The size that differs from the default
        // is what marks the entry as Small; subShift_ then tells lowered from raised text.
        size_ = Round(DefaultSize / 1.5);
        subShift_ = sub ? 1 : 0;
        return remove(5);
    }
    if ((at(1) == L'n' || at(1) == L'N') && n - i >= 8) {
        if (!ReadsTag(line, i + 1, L"NOWRAP>"))
            return 0;
        noWrap_ = true;
        return remove(8);
    }
    if (at(1) == L's' || at(1) == L'S') {
        if (!ReadsTag(line, i + 1, L"STRIKE>"))
            return 0;
        style_.Include(fsStrikeOut);
        return remove(8);
    }
    if (at(1) == L'/') {
        if (at(3) == L'>')
            return setStyle(at(2), false) ? remove(4) : 0;
        if (ReadsTag(line, i + 2, L"STRIKE>")) {
            style_.Exclude(fsStrikeOut);
            return remove(9);
        }
        if (ReadsTag(line, i + 2, L"NOWRAP>")) {
            noWrap_ = false;
            return remove(9);
        }
        if (ReadsTag(line, i + 2, L"FONT>")) {
            // Colours are not stacked: a closing tag goes back to the default, not to the colour
            // of an enclosing tag. The closing SUB and SUP tags treat the size likewise.
            color_ = DefaultColor;
            return remove(7);
        }
        if (ReadsTag(line, i + 2, L"SUB>") || ReadsTag(line, i + 2, L"SUP>")) {
            size_ = DefaultSize;
            subShift_ = 0;
            return remove(6);
        }
        return 0;
    }
    if (!ReadsTag(line, i + 1, L"FONT COLOR"))
        return 0;
    // The tag ends at its first ">": an "=" only after it belongs to the
    // text that follows, which reading on to it would swallow as the tag's.
    std::size_t eq = line.find(L'=', i);
    std::size_t close = line.find(L'>', i);
    if (eq == WideString::npos || close == WideString::npos || eq > close)
        return 0;
    std::size_t v = eq + 1;
    while (v < close && line[v] == L' ')
        ++v;
    // Two forms are taken: a quoted "#FF0000", whose digits start at index 2, and a bare name, so
    // that red is looked up as clred.
    WideString value = line.substr(v, close - v);
    TColor color;
    if (value.size() > 3 && value[0] == L'"' && value[1] == L'#' && value.back() == L'"') {
        // RRGGBB, red first; the system colour keeps blue first
        String hex = "$";
        hex += WideToString(value.substr(2, value.size() - 3));
        // For $FF0000 the top byte, FF, is red, so the three bytes are passed on as 255, 0, 0.
        Integer rgb = StrToInt(hex);
        color = RGBColor(static_cast<Byte>((rgb >> 16) & 0xFF), static_cast<Byte>((rgb >> 8) & 0xFF),
                         static_cast<Byte>(rgb & 0xFF));
    } else if (value.empty() || !IdentToColor(String("cl").append(WideToString(value)), color)) {
        return 0;
    }
    color_ = color;
    return remove(close - i + 1);
}

// Leaves only visible characters in the line and adds one entry for each. For <b>A</b> starting at
// Position 1 the letter's entry gets Position 4, and Position ends at 9.
void TqvbHTMLTagsList::ParseTags(WideString& line)
{
    const bool wasEmpty = line.empty();
    std::size_t i = 0;
    while (i < line.size()) {
        if (AllowTags && line[i] == L'<') {
            int removed = TryTag(line, i);
            if (removed > 0) {
                Position += removed;
                // The index stays, because the text behind the erased tag has moved up to it;
                // another tag may follow at once.
                continue;
            }
        }
        AddEntry();
        ++Position;
        ++i;
    }
    if (line.empty() && !wasEmpty) {
        // a line of tags alone still holds one character
        AddEntry();
        line = L" ";
    }
}

void TqvbHTMLTagsList::SplitLine(const std::vector<TqvbTagCut>& cuts)
{
    // One pass over the line's entries: each piece is copied once, so a
    // source line of any length splits in time and memory linear in it.
    TqvbHTMLTags whole = std::move(lines_.back());
    lines_.pop_back();
    std::size_t from = 0;
    TqvbHTMLTag front; // the piece's first entry, as the previous cut left it
    bool frontChanged = false;
    auto firstOf = [&]() -> const TqvbHTMLTag& { return frontChanged ? front : whole[from]; };
    for (const TqvbTagCut& cut : cuts) {
        const std::size_t keep = static_cast<std::size_t>(cut.KeepCount);
        // A cut that takes all remaining entries starts no new line, and WrapLine adds no text
        // line behind it either, so the two lists stay equal in length.
        if (keep == 0 || whole.size() - from <= keep)
            continue;
        TqvbHTMLTags piece;
        // One place more than kept, for the hyphen's entry.
        piece.reserve(keep + 1);
        piece.push_back(firstOf());
        piece.insert(piece.end(), whole.begin() + static_cast<std::ptrdiff_t>(from + 1),
                     whole.begin() + static_cast<std::ptrdiff_t>(from + keep));
        TqvbHTMLTag next = whole[from + keep];
        if (cut.HyphenRun) {
            // The hyphen is not in the source, so it borrows the format of the letter before it.
            // Without this entry the drawn line would have more characters than entries.
            piece.push_back(piece.back());
            piece.back().ContinuesRun = true;
        } else if (next.ContinuesRun) {
            bool noWrap = next.NoWrap;
            // The format is the same within a run, so what the copy changes is Position. When aaa
            // bbb is cut at its blank, the second line starts at Position 4, the blank, instead of
            // 5; GetOutBoundsText removes that blank.
            next = piece.back();
            next.NoWrap = noWrap;
            next.ContinuesRun = true;
        }
        lines_.push_back(std::move(piece));
        from += keep;
        front = next;
        frontChanged = true;
    }
    if (from == 0) {
        lines_.push_back(std::move(whole));
        return;
    }
    TqvbHTMLTags rest;
    rest.reserve(whole.size() - from);
    rest.push_back(firstOf());
    rest.insert(rest.end(), whole.begin() + static_cast<std::ptrdiff_t>(from + 1), whole.end());
    lines_.push_back(std::move(rest));
}

// --- hyphenation ------------------------------------------------------------

std::vector<int> HyphenateWord(const WideString& word)
{
    std::vector<int> result;
    const int len = static_cast<int>(word.size());
    if (len <= 3)
        return result;
    // Reads as 0 outside the word, which counts as neither vowel nor consonant.
    auto at = [&](int p) -> wchar_t { return p >= 1 && p <= len ? word[static_cast<std::size_t>(p - 1)] : 0; };
    for (int p = 1; p <= len; ++p) {
        wchar_t c = at(p), next = at(p + 1);
        bool candidate = false;
        if (IsConsonant(c))
            candidate = !IsVowel(next) && !IsSign(next);
        else if (IsVowel(c)) {
            candidate = next != L'Й';
            // between doubled consonants rather than before them
            if (candidate && p <= len - 3 && IsConsonant(at(p + 1)) && at(p + 1) == at(p + 2) && IsVowel(at(p + 3)))
                candidate = false;
        }
        if (!candidate)
            continue;
        WideString head = word.substr(0, static_cast<std::size_t>(p));
        WideString tail = word.substr(static_cast<std::size_t>(p));
        // Both parts need two letters and a vowel, so no single letter and no bare group of
        // consonants is split off.
        if (head.size() >= 2 && tail.size() >= 2 && HasVowel(head) && HasVowel(tail))
            result.push_back(p);
    }
    return result;
}

// --- drawer -----------------------------------------------------------------

TqvbDrawText::TqvbDrawText()
    : bitmap_(new TBitmap(1, 1)), tags_(new TqvbHTMLTagsList), lines_(new TqvbWideStringList)
{
}

TqvbDrawText::~TqvbDrawText()
{
    delete lines_;
    delete tags_;
    delete bitmap_;
}

TCanvas* TqvbDrawText::MeasuringCanvas() const
{
    return bitmap_->Canvas();
}

void TqvbDrawText::Lock()
{
    // Waits by handling messages until the present user calls Unlock, so other events can run
    // inside this call. The flag does not count: one Unlock must come before the next Lock.
    while (busy_ && Application)
        Application->ProcessMessages();
    busy_ = true;
}

void TqvbDrawText::Unlock()
{
    busy_ = false;
}

void TqvbDrawText::SetFont(TFont* font)
{
    fontSize_ = font->Size();
    TFont* f = MeasuringCanvas()->Font();
    if (f->Name() != font->Name())
        f->SetName(font->Name());
    // A negative height asks Windows for the character height without internal leading. Size 10
    // gives 10 * 600 / 72 = 83.3, so -83. The tests around it leave the font alone where nothing
    // changes.
    int height = -Round(fontSize_ * 600.0 / 72.0);
    if (f->Height() != height)
        f->SetHeight(height);
    if (!(f->Style() == font->Style()))
        f->SetStyle(font->Style());
    if (f->Charset() != font->Charset())
        f->SetCharset(font->Charset());
    if (f->Color() != font->Color())
        f->SetColor(font->Color());
}

int TqvbDrawText::FontHeight() const
{
    return MeasuringCanvas()->Font()->Height();
}

void TqvbDrawText::SetOptions(bool wordWrap, bool allowHTMLTags, bool rtlReading, bool wordBreak, bool clipped,
                              bool wysiwyg, int rotation)
{
    WordWrap = wordWrap;
    tags_->AllowTags = allowHTMLTags;
    RTLReading = rtlReading;
    WordBreak = wordBreak;
    Wysiwyg = wysiwyg;
    // The remainder keeps its sign, so -90 stays -90 and has to be normalised where it is
    // compared.
    rotation_ = rotation % 360;
    outputOptions_ = (rtlReading ? ETO_RTLREADING : 0) | (clipped ? ETO_CLIPPED : 0);
}

void TqvbDrawText::SetGaps(Extended paragraphGap, Extended charSpacing, Extended lineSpacing)
{
    ParagraphGap = paragraphGap;
    CharSpacing = charSpacing;
    LineSpacing = lineSpacing;
}

void TqvbDrawText::SetDimensions(const TRect& unscaledRect, const TRect& scaledRect, Extended scaleX, Extended scaleY,
                                 Extended printScale)
{
    // SetText, UnusedHeight and GetOutBoundsText work from the unscaled rectangle, so line breaks
    // do not depend on the scale.
    unscaledRect_ = unscaledRect;
    scaledRect_ = scaledRect;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    printScale_ = printScale;
}

// Replaces the whole layout. The order inside the loop matters: WrapLine appends to both lists,
// and the flags are then put on the lines it added.
void TqvbDrawText::SetText(const TqvbWideStringList* memo)
{
    TCanvas* canvas = MeasuringCanvas();
    canvas->Lock();
    text_.clear();
    lines_->Clear();
    if (memo && memo->Count() > 0) {
        TFont* f = canvas->Font();
        TFontStyles style = f->Style();
        tags_->Reset(f->Color(), fontSize_, style);
        // Normalised first, as drawing normalises it: -90 lies on its side
        // there, so the lines must be as long as the height here too.
        int normalized = ((rotation_ % 360) + 360) % 360;
        bool sideways = (normalized >= 90 && normalized <= 179) || (normalized >= 270 && normalized <= 359);
        int w = sideways ? unscaledRect_.Bottom - unscaledRect_.Top : unscaledRect_.Right - unscaledRect_.Left;
        for (int i = 0; i < memo->Count(); ++i) {
            WideString line = memo->Strings(i);
            if (line.empty())
                line = L" ";
            text_ += line + L"\r\n";
            int first = lines_->Count();
            WrapLine(line, Round(w * K), Round(CharSpacing * K), Round((w - ParagraphGap) * K));
            int last = lines_->Count() - 1;
            if (last >= first) {
                // Bit 1 marks the first line of a paragraph and bit 2 the last, so a paragraph of
                // one line carries 3.
                lines_->SetData(first, lines_->Data(first) | 1);
                lines_->SetData(last, lines_->Data(last) | 2);
            }
        }
        // Measuring leaves the style of the last run on the canvas font, so the starting style is
        // put back.
        f->SetStyle(style);
    }
    canvas->Unlock();
}

void TqvbDrawText::AddLine(const WideString& text)
{
    lines_->Add(text);
}

void TqvbDrawText::WrapLine(WideString line, int width, int spacing, int firstWidth)
{
    // Each source line first gets one line of entries, even if it is wrapped later; SplitLine
    // divides it at the end.
    tags_->NewLine();
    tags_->ParseTags(line);
    tags_->Position += 2; // CR LF
    const int n = static_cast<int>(line.size());
    if (n <= 1 || !WordWrap) {
        AddLine(line);
        return;
    }
    const int tagLine = tags_->Count() - 1;
    std::vector<TqvbTagCut> cuts;
    std::vector<int> p; // p[i]: right edge of character i (1-based), p[0] = 0
    std::vector<int> cumulative;
    int total = GetCharWidths(tagLine, line, true, spacing, MeasuringCanvas(), cumulative);
    // The text is measured once, as running right edges; the loop below needs only differences
    // between them.
    if (total < firstWidth) {
        AddLine(line);
        return;
    }
    p.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        p[static_cast<std::size_t>(i) + 1] = cumulative[static_cast<std::size_t>(i)];
    auto ch = [&](int pos) { return line[static_cast<std::size_t>(pos - 1)]; };
    auto sub = [&](int from, int to) { // 1-based, inclusive
        return to < from ? WideString() : line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    };

    // s is the line's first character, b its last usable blank, o the right edge where the
    // previous line ended. While b equals s there is no blank to break at. With characters 10 wide
    // and a limit of 45, aaa bbb overflows at position 5 with b at 4: the line is aaa, o becomes
    // 40 and s becomes 5.
    int s = 1, b = 1, o = 0, limit = firstWidth;
    int pos = 1;
    while (pos <= n) {
        // the line's tags are split once it is wrapped; a cut keeps NoWrap
        const TqvbHTMLTags& entries = tags_->Line(tagLine);
        bool noWrap = pos - 1 < static_cast<int>(entries.size()) && entries[static_cast<std::size_t>(pos) - 1].NoWrap;
        // Noted before the width is tested, so a blank that itself overflows can be the place to
        // break.
        if (ch(pos) == L' ' && !noWrap)
            b = pos;
        if (p[static_cast<std::size_t>(pos)] - o <= limit) {
            ++pos;
            continue;
        }
        WideString out;
        int next;
        bool hyphen = false;
        WideString part;
        if (b == s) {
            if (pos == s) {
                // Even one character is too wide. It is taken all the same, or the loop would not
                // move on.
                out = sub(s, s);
                next = s;
            } else if (WordBreak && BreakWord(line, s, pos, part)) {
                out = part + L"-";
                hyphen = true;
                next = s + static_cast<int>(part.size()) - 1;
            } else {
                out = sub(s, pos - 1);
                next = pos - 1;
            }
        } else if (WordBreak && BreakWord(line, b + 1, pos, part)) {
            out = sub(s, b) + part + L"-";
            hyphen = true;
            next = b + static_cast<int>(part.size());
        } else {
            // The blank is left out of the line's text but counted in the cut, so the piece has
            // one entry more than the line has characters. Measuring stops at the text's length
            // and passes over it.
            out = sub(s, b - 1);
            next = b;
        }
        AddLine(out);
        cuts.push_back({next - s + 1, hyphen});
        o = p[static_cast<std::size_t>(next)];
        // Scanning starts again right after the cut, so characters already passed are tested
        // against the new line.
        s = b = pos = next + 1;
        limit = width;
    }
    if (s <= n)
        AddLine(sub(s, n));
    tags_->SplitLine(cuts);
}

// Finds the longest hyphenated start of the word that fits, leaving part alone if there is none.
// cut is the first character that does not fit, and positions count from 1.
bool TqvbDrawText::BreakWord(const WideString& line, int wordStart, int cut, WideString& part) const
{
    const int n = static_cast<int>(line.size());
    int end = cut;
    while (end <= n && WideString(L" .,-;").find(line[static_cast<std::size_t>(end - 1)]) == WideString::npos)
        ++end;
    // When the overflow is at the blank itself, the word would start after it and there is nothing
    // to divide.
    if (end <= wordStart)
        return false;
    WideString word = UpperText(line.substr(static_cast<std::size_t>(wordStart - 1), static_cast<std::size_t>(end - wordStart)));
    // Every place counts, also past the 127th letter of a word: positions
    // are kept as numbers, not as characters of an 8-bit text that could
    // hold no more.
    int best = 0;
    for (int p : HyphenateWord(word))
        if (p < cut - wordStart && p > best)
            best = p;
    if (best == 0)
        return false;
    part = line.substr(static_cast<std::size_t>(wordStart - 1), static_cast<std::size_t>(best));
    return true;
}

// Fills extents with the distance from the start of the text to the right edge of each character.
// Without a pointer for the fitting count, Windows ignores the width limit of 0.
void TqvbDrawText::Measure(TCanvas* canvas, const WideString& text, std::vector<int>& extents)
{
    // The buffer takes the whole line, however long. Extents are 32-bit on
    // every system this program runs on, so no line is measured again for
    // passing 32767 pixels.
    extents.assign(text.size(), 0);
    if (text.empty())
        return;
    canvas->TextExtent(WideString(L" ")); // selects the canvas font
    HDC dc = canvas->Handle();
    SIZE size = {};
    TFont* f = canvas->Font();
    if (f->Charset() == DEFAULT_CHARSET) {
        GetTextExtentExPointW(dc, text.data(), static_cast<int>(text.size()), 0, nullptr, extents.data(), &size);
        return;
    }
    String bytes = WideToAnsiCP(text, f->Charset(), 0);
    // In a multi-byte character set the bytes do not match the characters one to one, and the
    // extents could not be assigned, so the wide text is measured instead.
    if (bytes.size() != text.size()) {
        GetTextExtentExPointW(dc, text.data(), static_cast<int>(text.size()), 0, nullptr, extents.data(), &size);
        return;
    }
    GetTextExtentExPointA(dc, bytes.data(), static_cast<int>(bytes.size()), 0, nullptr, extents.data(), &size);
}

// Gives each character's width, or its running right edge if cumulative is set, and returns the
// total in both cases. It leaves the last style on the canvas, and a line that continues a run
// relies on it, so lines are to be measured in order.
int TqvbDrawText::GetCharWidths(int lineIndex, const WideString& text, bool cumulative, int spacing, TCanvas* canvas,
                                std::vector<int>& positions)
{
    const int n = static_cast<int>(text.size());
    positions.assign(static_cast<std::size_t>(n), 0);
    if (n == 0)
        return 0;
    const TqvbHTMLTags* entries = lineIndex >= 0 && lineIndex < tags_->Count() ? &tags_->Line(lineIndex) : nullptr;
    auto entry = [&](int i) -> const TqvbHTMLTag* {
        return entries && i < static_cast<int>(entries->size()) ? &(*entries)[static_cast<std::size_t>(i)] : nullptr;
    };
    TFont* f = canvas->Font();
    if (entry(0) && !entry(0)->ContinuesRun)
        f->SetStyle(entry(0)->Style);
    std::vector<int>& extents = extents_;
    Measure(canvas, text, extents);
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const TqvbHTMLTag* e = entry(i);
        if (i > 0 && e && !e->ContinuesRun) {
            f->SetStyle(e->Style);
            // The whole line is measured again in the new style; only the differences from here on
            // are used.
            Measure(canvas, text, extents);
        }
        // Extents of 10, 22 and 30 with a spacing of 2 give widths of 12, 14 and 10.
        int w = extents[static_cast<std::size_t>(i)] - (i > 0 ? extents[static_cast<std::size_t>(i) - 1] : 0) + spacing;
        if (e && e->Small)
            w = Round(w / 1.5);
        total += w;
        positions[static_cast<std::size_t>(i)] = cumulative ? total : w;
    }
    return total;
}

void TqvbDrawText::SetParaBreaks(bool firstParaBreak, bool lastParaBreak)
{
    if (lines_->Count() == 0)
        return;
    // Takes the paragraph marks off the ends of a text that is part of a longer one. Without bit
    // 1, CalcWidth adds no paragraph gap to the first line.
    if (firstParaBreak)
        lines_->SetData(0, lines_->Data(0) & ~NativeInt(1));
    if (lastParaBreak) {
        int last = lines_->Count() - 1;
        lines_->SetData(last, lines_->Data(last) & ~NativeInt(2));
    }
}

Extended TqvbDrawText::LineHeight()
{
    // The font height is negative, so the sign is turned round.
    return -FontHeight() / K + LineSpacing;
}

Extended TqvbDrawText::CalcHeight()
{
    const int n = lines_->Count();
    if (n == 0)
        return 0;
    TCanvas* canvas = MeasuringCanvas();
    // Measuring a blank selects the font into the device context, so that the metrics read below
    // belong to it.
    canvas->TextExtent(WideString(L" "));
    TEXTMETRICW tm = {};
    GetTextMetricsW(canvas->Handle(), &tm);
    Extended lead = (tm.tmInternalLeading + tm.tmExternalLeading) / K;
    Extended line = -FontHeight() / K;
    if (n == 1)
        return lead + line;
    Extended h = lead + n * (line + LineSpacing);
    if (LineSpacing < 0)
        h += -LineSpacing;
    return h;
}

// Run starts are read, not taken: the layout can be measured and drawn
// again as it stands (text objects lay out anew before each all the same).
Extended TqvbDrawText::CalcWidth()
{
    TCanvas* canvas = MeasuringCanvas();
    canvas->Lock();
    TFont* f = canvas->Font();
    TFontStyles style = f->Style();
    int widest = 0;
    for (int i = 0; i < lines_->Count(); ++i) {
        WideString line = lines_->Strings(i);
        const TqvbHTMLTags* entries = i < tags_->Count() ? &tags_->Line(i) : nullptr;
        int w = 0;
        std::size_t start = 0;
        while (start < line.size()) {
            // a segment of equal formatting, measured whole at full size
            std::size_t end = start + 1;
            while (end < line.size() && entries && end < entries->size() && (*entries)[end].ContinuesRun)
                ++end;
            // Set for each segment, also one that continues a run from the line above, so the
            // result does not depend on the style left by earlier measuring.
            if (entries && start < entries->size())
                f->SetStyle((*entries)[start].Style);
            w += canvas->TextExtent(line.substr(start, end - start)).cx;
            start = end;
        }
        w += Round(static_cast<Extended>(line.size()) * CharSpacing * K);
        if (lines_->Data(i) & 1)
            w += Round(ParagraphGap * K);
        widest = std::max(widest, w);
    }
    f->SetStyle(style);
    canvas->Unlock();
    return widest / K;
}

Extended TqvbDrawText::UnusedHeight()
{
    Extended line = LineHeight();
    Extended height = unscaledRect_.Bottom - unscaledRect_.Top + 1;
    int fit = line > 0 ? static_cast<int>(std::trunc(height / line)) : 0;
    if (fit <= 0)
        return 0;
    Extended rest = height - line * fit;
    // An exact fit must differ from 0, which means that no line fits. A rectangle from 0 to 99 has
    // height 100; with lines of 20 it returns 0.0001.
    return rest == 0 ? 0.0001 : rest;
}

// Cuts the layout down to the lines that fit and returns the rest as tagged source. If everything
// fits, the result is empty and nothing changes. paraBreak tells that the cut falls inside a
// paragraph.
WideString TqvbDrawText::GetOutBoundsText(bool& paraBreak)
{
    paraBreak = false;
    WideString result;
    const int count = lines_->Count();
    Extended line = LineHeight();
    Extended height = unscaledRect_.Bottom - unscaledRect_.Top + 1;
    int fit = line > 0 ? static_cast<int>(std::trunc(height / line)) : 0;
    fit = std::clamp(fit, 0, count);
    if (fit >= count)
        return result;

    // The first dropped line starts the rest; when not even one line fits,
    // the whole text moves on and nothing stays.
    // (Read now: the line's entries are deleted below.)
    const bool droppedHasEntries = !tags_->Line(fit).empty();
    const TqvbHTMLTag first = droppedHasEntries ? tags_->Line(fit).front() : TqvbHTMLTag{};
    int p = droppedHasEntries ? first.Position : 1;
    if (fit > 0)
        paraBreak = (lines_->Data(fit - 1) & 2) == 0;
    bool endsWithHyphen = fit > 0 && !lines_->Strings(fit - 1).empty() && lines_->Strings(fit - 1).back() == L'-';
    while (lines_->Count() > fit)
        lines_->Delete(lines_->Count() - 1);
    tags_->DeleteFrom(fit);

    // Position counts from 1 and the string index from 0; the clamp keeps the cut inside the text.
    std::size_t cut = static_cast<std::size_t>(std::clamp(p - 1, 0, static_cast<int>(text_.size())));
    result = text_.substr(cut);
    // Removes the blank at which the line was broken. This has to happen before the prefix is
    // added, which would hide it.
    if (paraBreak && !result.empty() && result[0] == L' ')
        result.erase(0, 1);
    text_.erase(cut);
    if (WordBreak && endsWithHyphen)
        text_ += L"-";
    if (tags_->AllowTags && droppedHasEntries) {
        Cardinal rgb = ColorToRGB(first.Color);
        // Tags opened before the cut are not in the rest, so its colour and styles are opened
        // anew. ColorToRGB has red in the low byte; writing that first gives the order TryTag
        // reads, so red becomes #FF0000.
        WideString prefix = StringToWide("<font color=\"#" + IntToHex(rgb & 0xFF, 2) + IntToHex((rgb >> 8) & 0xFF, 2) +
                                         IntToHex((rgb >> 16) & 0xFF, 2) + "\">");
        if (first.Style.Contains(fsUnderline))
            prefix += L"<u>";
        if (first.Style.Contains(fsItalic))
            prefix += L"<i>";
        if (first.Style.Contains(fsBold))
            prefix += L"<b>";
        result = prefix + result;
    }
    return result;
}

bool TqvbDrawText::IsPrinterCanvas(TCanvas* canvas)
{
    return dynamic_cast<TqvbPrinterCanvas*>(canvas) != nullptr;
}

// The drawer is shared and SetText replaces its layout, so a user holds it with Lock until the
// results have been read. Callers must not delete it.
TqvbDrawText* qvbGlobalDrawText()
{
    if (!globalDrawText)
        globalDrawText = new TqvbDrawText;
    return globalDrawText;
}

namespace {

void FinalizeDrawText()
{
    FreeAndNil(globalDrawText);
}

const TUnitRegistration drawTextUnit("qvbDrawText", urReport + 5, nullptr, &FinalizeDrawText);

} // namespace
