/*
 * Reads words, numbers, strings, punctuation and line ends from a source text, each at the current
 * position and only when asked. SetSource comes first: it appends a NUL that lets the scanning
 * loops stop without a length test, and builds the table that turns positions into lines and
 * columns. Most readers first call SkipBlanks, which passes over blanks, comments and continued
 * lines and leaves the token's start in lastPosition_. Three 256-entry tables classify the
 * characters, and the setters that change them also drop the remembered skip. A failed read gives
 * false or an empty string, but may leave the position moved.
 */
#include "script/kz_iparser.h"

#include <algorithm>
#include <cstring>
#include "classlib/core/HexText.h"
#include "classlib/core/Strings.h"
#include "script/kz_iinterpreter.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
// Covers printable ASCII other than letters, digits and the space. The underscore is included, so
// it can be read as punctuation although it is an identifier character by default.
bool IsPunctuation(unsigned char c) { return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126); }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool HasHighBytes(const String& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 128)
            return true;
    return false;
}

// Keywords compare through the locale only when a byte needs it.
String FoldCase(const String& s) { return HasHighBytes(s) ? AnsiLowerCase(s) : LowerCase(s); }

} // namespace

// The three character tables have no initialisers of their own and hold garbage until this call
// fills them.
TkzParser::TkzParser() { RestoreDefaults(); }

void TkzParser::RestoreDefaults()
{
    keywords_.clear();
    keywordsExact_.clear();
    keywordsFolded_.clear();
    lineComment1_ = String("//", 2);
    lineComment2_.clear();
    SetBlockComment1("{,}");
    SetBlockComment2("(*,*)");
    hexPrefix_.assign(1, '$');
    SetIdentifierChars("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    continuation_ = '\0';
    SetSkipLineEnds(true);
    quote_ = '\'';
    caseSensitive_ = false;
    // The block comment setters above rebuilt the table while the old continuation character was
    // still set, so it is built once more now that all markers are final.
    UpdateSpecial();
}

// Splits "(*,*)" into "(*" and "*)". Without a comma the whole setting is the opener and the
// closer stays empty; as an empty marker matches nowhere, such a comment runs to the end of the
// text.
static void SplitPair(const String& setting, String& open, String& close)
{
    size_t comma = setting.find(',');
    open = Trim(setting.substr(0, comma));
    close = comma == String::npos ? String() : Trim(setting.substr(comma + 1));
}

void TkzParser::SetBlockComment1(const String& setting)
{
    SplitPair(setting, block1Open_, block1Close_);
    UpdateSpecial();
}

void TkzParser::SetBlockComment2(const String& setting)
{
    SplitPair(setting, block2Open_, block2Close_);
    UpdateSpecial();
}

// Has to run after a change to a comment opener or the continuation character, or SkipBlanks would
// not stop to look at it. Closers need no entry, being searched for only once their opener was
// found.
void TkzParser::UpdateSpecial()
{
    skippedFrom_ = 0;
    std::fill(std::begin(special_), std::end(special_), false);
    for (const String* marker : {&lineComment1_, &lineComment2_, &block1Open_, &block2Open_})
        if (!marker->empty())
            special_[static_cast<unsigned char>((*marker)[0])] = true;
    if (continuation_ != '\0')
        special_[static_cast<unsigned char>(continuation_)] = true;
}

void TkzParser::SetIdentifierChars(const String& chars)
{
    skippedFrom_ = 0;
    std::fill(std::begin(ident_), std::end(ident_), false);
    for (char c : chars)
        ident_[static_cast<unsigned char>(c)] = true;
    ident_[0] = false; // the terminator ends every scan
}

void TkzParser::AddIdentifierChars(unsigned char from, unsigned char to)
{
    skippedFrom_ = 0;
    // The counter is wider than a byte on purpose: with to at 255 an unsigned char would wrap to 0
    // and the loop would not end.
    for (unsigned c = from; c <= to; ++c)
        ident_[c] = true;
}

// Fills the exact and the folded set alike, so case sensitivity may be switched before or after
// the keywords are added.
void TkzParser::AddKeyword(const String& word)
{
    keywords_.push_back(word);
    keywordsExact_.insert(word);
    keywordsFolded_.insert(FoldCase(word));
}

void TkzParser::SetSkipLineEnds(bool value)
{
    skippedFrom_ = 0;
    skipLineEnds_ = value;
    for (int c = 0; c < 256; ++c)
        blank_[c] = c <= 32; // NUL too: the scan stops at size_, not at the terminator
    // Where line ends count, a line feed alone ends a line as well, so that
    // a text with bare line feeds is not read as one long line.
    blank_[static_cast<unsigned char>('\r')] = value;
    blank_[static_cast<unsigned char>('\n')] = value;
}

void TkzParser::SetSource(const String& source)
{
    // One copy, the terminator included: appending it to a copy would
    // take the text's size once more.
    text_.reserve(source.size() + 1);
    text_.assign(source);
    StartSource();
}

void TkzParser::SetSource(String&& source)
{
    // The terminator goes into the room the text leaves, if it leaves any.
    text_ = std::move(source);
    StartSource();
}

void TkzParser::StartSource()
{
    size_ = static_cast<int>(text_.size());
    text_ += '\0';
    position_ = lastPosition_ = 1;
    skippedFrom_ = 0;
    lineTable_.assign(1, 0);
    const char* const begin = text_.data();
    const char* const end = begin + size_;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
        lineTable_.push_back(static_cast<int>(p - begin) + 1);
}

void TkzParser::CopySettings(const TkzParser& other)
{
    caseSensitive_ = other.caseSensitive_;
    block1Open_ = other.block1Open_;
    block1Close_ = other.block1Close_;
    block2Open_ = other.block2Open_;
    block2Close_ = other.block2Close_;
    lineComment1_ = other.lineComment1_;
    lineComment2_ = other.lineComment2_;
    hexPrefix_ = other.hexPrefix_;
    std::memcpy(ident_, other.ident_, sizeof(ident_));
    std::memcpy(blank_, other.blank_, sizeof(blank_));
    std::memcpy(special_, other.special_, sizeof(special_));
    keywords_ = other.keywords_;
    keywordsExact_ = other.keywordsExact_;
    keywordsFolded_ = other.keywordsFolded_;
    continuation_ = other.continuation_;
    skipLineEnds_ = other.skipLineEnds_;
    quote_ = other.quote_;
    skippedFrom_ = 0;
}

bool TkzParser::MatchesAt(int pos, const String& marker) const
{
    // The marker must end within the text proper: with size_ 5, a two-character marker can match
    // at position 4 but not at 5. An empty marker never matches, which is how a switched-off
    // comment style stays off.
    return !marker.empty() && pos + static_cast<int>(marker.size()) - 1 <= size_ &&
           std::memcmp(text_.data() + pos - 1, marker.data(), marker.size()) == 0;
}

// A marker that ends in a word character ("rem") counts only as a whole
// word, so "remainder" stays an identifier.
bool TkzParser::MatchesComment(int pos, const String& marker) const
{
    if (!MatchesAt(pos, marker))
        return false;
    return !IsIdent(marker.back()) || !IsIdent(At(pos + static_cast<int>(marker.size())));
}

void TkzParser::SkipBlanks()
{
    // Positions start at 1, so a skippedFrom_ of 0 matches none and forces a fresh scan.
    if (position_ == skippedFrom_) {
        position_ = lastPosition_ = skippedTo_;
        return;
    }
    const int from = position_;
    for (;;) {
        while (position_ <= size_ && IsBlank(At(position_)))
            ++position_;
        if (!special_[static_cast<unsigned char>(At(position_))])
            break;
        // The continuation character continues a line only where it is no
        // part of a word: "_count" stays an identifier.
        if (continuation_ != '\0' && position_ <= size_ && At(position_) == continuation_ && !IsIdent(At(position_ + 1))) {
            ++position_;
            // The result is ignored: if no line end follows, the continuation character is simply
            // passed over like a blank. The call comes back into SkipBlanks, already one character
            // further on, so blanks and comments may stand before the line end.
            ReadLineEnd();
            continue;
        }
        // A comment opener may stand as the text's last character: it opens
        // an empty comment, as it would anywhere else, rather than reach
        // the grammar as a stray character (a lone "'" ending a DoradEruriv
        // line, a "{" ending a text).
        if (position_ > size_)
            break;
        if (MatchesComment(position_, lineComment1_) || MatchesComment(position_, lineComment2_)) {
            // Stop before the line end: where line ends count, the comment
            // must leave the carriage return to the statement it follows.
            while (position_ <= size_ && !IsLineEnd(At(position_)))
                ++position_;
            continue;
        }
        const String* close = nullptr;
        int openLen = 0;
        if (MatchesAt(position_, block1Open_)) {
            close = &block1Close_;
            openLen = static_cast<int>(block1Open_.size());
        } else if (MatchesAt(position_, block2Open_)) {
            close = &block2Close_;
            openLen = static_cast<int>(block2Open_.size());
        }
        if (!close)
            break;
        // The search for the closer starts behind the opener, so the two cannot share a character:
        // "(*)" is still open. Comments do not nest; the first closer ends them.
        position_ += openLen;
        while (position_ <= size_ && !MatchesAt(position_, *close))
            ++position_;
        // An unclosed comment swallows the rest of the text. With size_ 10 and a two-character
        // closer the sum would be 13, and the limit brings it back to 11, the end position.
        position_ = std::min(position_ + static_cast<int>(close->size()), size_ + 1);
    }
    lastPosition_ = position_;
    // Stored last, because the nested call for a continued line has recorded its own, later
    // starting point in the same fields.
    skippedFrom_ = from;
    skippedTo_ = position_;
}

bool TkzParser::ReadLineEnd()
{
    // While line ends count as blanks, this already skips them, and the method then succeeds only
    // at the end of the text.
    SkipBlanks();
    if (position_ > size_)
        return true;
    if (!IsLineEnd(At(position_)))
        return false;
    while (position_ <= size_ && IsLineEnd(At(position_)))
        ++position_;
    return true;
}

// Skips no blanks and leaves lastPosition_ alone; the caller decides whether blanks may come
// before the character.
String TkzParser::ReadPunctuation()
{
    char c = At(position_);
    if (position_ > size_ || !IsPunctuation(static_cast<unsigned char>(c)))
        return String();
    ++position_;
    return String(1, c);
}

bool TkzParser::ReadPunctuationIs(char c)
{
    if (position_ > size_ || At(position_) != c || !IsPunctuation(static_cast<unsigned char>(c)))
        return false;
    ++position_;
    return true;
}

// A word that differs is still consumed, so the caller must move back after a false result. Only
// the source word is folded: unless the scanner is case-sensitive, a lowerText with ASCII capitals
// would not match.
bool TkzParser::ReadWordIs(const String& lowerText)
{
    SkipBlanks();
    char c = At(position_);
    if (!IsIdent(c) || IsDigit(c))
        return false;
    while (IsIdent(At(position_)))
        ++position_;
    const char* word = text_.data() + lastPosition_ - 1;
    const size_t length = static_cast<size_t>(position_ - lastPosition_);
    if (length != lowerText.size())
        return HasHighBytes(lowerText) && AnsiSameText(String(word, length), lowerText);
    if (caseSensitive_)
        return length == lowerText.size() && std::memcmp(word, lowerText.data(), length) == 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char w = static_cast<unsigned char>(word[i]);
        if (w >= 128 || static_cast<unsigned char>(lowerText[i]) >= 128)
            return AnsiSameText(String(word, length), lowerText);
        // Setting bit 0x20 lowers an ASCII capital, turning "B" (0x42) into "b" (0x62). The first
        // byte of 128 or more, on either side, hands the whole word to the locale's comparison
        // instead.
        if ((w >= 'A' && w <= 'Z' ? w | 0x20 : w) != static_cast<unsigned char>(lowerText[i]))
            return false;
    }
    return true;
}

String TkzParser::ReadWord()
{
    SkipBlanks();
    char c = At(position_);
    // Digits are identifier characters too, but may not start a word: "2x" gives an empty string
    // and stays unread for ReadNumber.
    if (!IsIdent(c) || IsDigit(c))
        return String();
    while (IsIdent(At(position_)))
        ++position_;
    return text_.substr(static_cast<size_t>(lastPosition_ - 1), static_cast<size_t>(position_ - lastPosition_));
}

String TkzParser::ReadIdentifier()
{
    String word = ReadWord();
    // A keyword gives the same empty result as no word at all, though the position is then already
    // past it.
    return IsKeyword(word) ? String() : word;
}

bool TkzParser::IsKeyword(const String& word) const
{
    if (word.empty())
        return false;
    return caseSensitive_ ? keywordsExact_.count(word) > 0 : keywordsFolded_.count(FoldCase(word)) > 0;
}

bool TkzParser::ScanDigits(bool hex)
{
    int start = position_;
    while (hex ? IsHexDigit(At(position_)) : IsDigit(At(position_)))
        ++position_;
    return position_ > start;
}

// Once the prefix matches, hex digits must follow; there is no falling back to decimal. With the
// prefix "0x", "0xg" is no number at all rather than a 0 followed by a word.
bool TkzParser::ScanInteger()
{
    int start = position_;
    if (MatchesAt(position_, hexPrefix_)) {
        position_ += static_cast<int>(hexPrefix_.size());
        if (ScanDigits(true))
            return true;
    } else if (ScanDigits(false)) {
        return true;
    }
    position_ = start;
    return false;
}

bool TkzParser::ScanFloat()
{
    int start = position_;
    if (!ScanInteger())
        return false;
    if (At(position_) == '.') {
        ++position_;
        if (!ScanDigits(false)) {
            // A point without a digit after it fails the whole float, and ReadNumber then tries a
            // plain integer: in "1..5" it reads "1" and leaves both points for the grammar.
            position_ = start;
            return false;
        }
    }
    int beforeExponent = position_;
    if (At(position_) == 'E' || At(position_) == 'e') {
        ++position_;
        if (At(position_) == '+' || At(position_) == '-')
            ++position_;
        if (!ScanDigits(false))
            position_ = beforeExponent;
    }
    return true;
}

String TkzParser::ReadNumber()
{
    SkipBlanks();
    int start = position_;
    if (!ScanFloat() && !ScanInteger()) {
        position_ = start;
        return String();
    }
    String token = text_.substr(static_cast<size_t>(start - 1), static_cast<size_t>(position_ - start));
    // Tokens leave with "$" as the hex prefix whatever the language writes: "0x1F" becomes "$1F".
    if (hexPrefix_ != "$" && !hexPrefix_.empty())
        token = StringReplace(token, hexPrefix_, "$", {rfReplaceAll});
    return token;
}

// The quote character picks the style: a double quote brings backslash escapes, while other quotes
// are written doubled inside the text. The part is gathered separately, so a literal broken off by
// the end of the text or a control character other than tab leaves value and position as they
// were.
bool TkzParser::ReadQuotedPart(String& value)
{
    if (position_ > size_ || At(position_) != quote_)
        return false;
    const int start = position_;
    const bool escapes = quote_ == '"';
    String part;
    ++position_;
    for (;;) {
        char c = At(position_);
        unsigned char u = static_cast<unsigned char>(c);
        if (position_ > size_ || (u <= 31 && u != 9)) {
            position_ = start;
            return false;
        }
        ++position_;
        if (c == quote_) {
            if (!escapes && At(position_) == quote_) {
                part += c;
                ++position_;
                continue;
            }
            break;
        }
        if (escapes && c == '\\') {
            char e = At(position_);
            unsigned char ue = static_cast<unsigned char>(e);
            if (position_ > size_ || (ue <= 31 && ue != 9)) {
                position_ = start;
                return false;
            }
            ++position_;
            // Folding serves only to choose the case, so "\N" works like "\n"; the default branch
            // adds the character as written.
            switch (e | (e >= 'A' && e <= 'Z' ? 0x20 : 0)) {
            case 'n': part += '\n'; break;
            case 'r': part += '\r'; break;
            case 'x': {
                unsigned code = 0;
                bool any = false;
                // Takes as many hex digits as follow and keeps the low byte: "\x141" gives 0x41,
                // an "A". With no digit after the "x" nothing is added.
                while (IsHexDigit(At(position_))) {
                    code = code * 16 + static_cast<unsigned>(HexDigitValue(At(position_++)));
                    any = true;
                }
                if (any)
                    part += static_cast<char>(code & 0xFF);
                break;
            }
            default: part += e;
            }
            continue;
        }
        part += c;
    }
    value += part;
    return true;
}

bool TkzParser::ReadCodePart(String& value)
{
    if (position_ > size_ || At(position_) != '#')
        return false;
    const int start = position_;
    ++position_;
    const int digits = position_;
    if (!ScanInteger()) {
        position_ = start;
        return false;
    }
    unsigned code = 0;
    int p = digits;
    bool hex = MatchesAt(p, hexPrefix_);
    if (hex)
        p += static_cast<int>(hexPrefix_.size());
    // ScanInteger has already checked the digits, so this pass only computes their value. With the
    // "$" prefix, "#65" and "#$41" both give "A"; larger codes keep their low byte.
    for (; p < position_; ++p)
        code = hex ? code * 16 + static_cast<unsigned>(HexDigitValue(At(p))) : code * 10 + static_cast<unsigned>(At(p) - '0');
    value += static_cast<char>(code & 0xFF);
    return true;
}

String TkzParser::ReadString()
{
    SkipBlanks();
    String value;
    bool any = false;
    // Parts must touch to be joined, as in 'ab'#13'cd', since blanks are skipped only before the
    // first.
    while (ReadQuotedPart(value) || ReadCodePart(value))
        any = true;
    if (!any)
        return String();
    // The outer quotes tell an empty literal, returned as two quotes, from no string at all.
    // Quotes inside are not doubled again, so the content is whatever lies between the first and
    // last character.
    return "'" + value + "'";
}

String TkzParser::ReadBracketedText()
{
    const int start = position_;
    // Starts at 1 for the bracket the caller has read. Angle and square brackets share the count,
    // and quoted ones are ignored: "a<b>c>" goes 2, 1, 0 and returns "a<b>c". The closing bracket
    // stays unread; without one, the rest of the text is returned.
    int depth = 1;
    bool inDouble = false, inSingle = false;
    for (; position_ <= size_; ++position_) {
        char c = At(position_);
        if (c == '"' && !inSingle)
            inDouble = !inDouble;
        else if (c == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (!inDouble && !inSingle) {
            if (c == '<' || c == '[')
                ++depth;
            else if ((c == '>' || c == ']') && --depth == 0)
                break;
        }
    }
    return text_.substr(static_cast<size_t>(start - 1), static_cast<size_t>(position_ - start));
}

size_t TkzParser::LineOf(int position) const
{
    // The first line whose start-table entry is not below the position.
    const size_t n = lineTable_.size();
    // The hint may stem from an earlier, longer text, so it is checked against the table's size
    // before use. A line feed belongs to the line it ends, because a line's entry must be below
    // the position.
    for (size_t h = lineHint_; h <= lineHint_ + 1 && h <= n; ++h)
        if (lineTable_[h - 1] < position && (h == n || lineTable_[h] >= position))
            return lineHint_ = h;
    auto it = std::lower_bound(lineTable_.begin(), lineTable_.end(), position);
    size_t line = static_cast<size_t>(it - lineTable_.begin());
    if (line == 0)
        line = 1; // positions count from 1; nothing stands before the text
    return lineHint_ = line;
}

void TkzParser::AppendPositionText(String& out, int position) const
{
    const size_t line = LineOf(position);
    const int column = position - lineTable_[line - 1];
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    for (unsigned c = static_cast<unsigned>(column);; c /= 10) {
        *--p = static_cast<char>('0' + c % 10);
        if (c < 10)
            break;
    }
    *--p = ':';
    for (size_t l = line;; l /= 10) {
        *--p = static_cast<char>('0' + l % 10);
        if (l < 10)
            break;
    }
    out.append(p, static_cast<size_t>(end - p));
}

bool TkzParser::PackPosition(int position, std::uint32_t& packed) const
{
    const size_t line = LineOf(position);
    const int column = position - lineTable_[line - 1];
    // The range is tested before the casts, which would otherwise cut a large line number or turn
    // a negative column into a huge one.
    return line <= 0xFFFFFFFFu && column >= 0 &&
           kzPackLineColumn(static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column), packed);
}

String TkzParser::PositionTextOf(int position) const
{
    String text;
    AppendPositionText(text, position);
    return text;
}

// Reverses LineOf and the column calculation, giving a 1-based position that suits MoveTo. The
// column is not checked against the line's length, so a large one reaches into later lines.
int TkzParser::PositionOf(int column, int line) const
{
    if (line < 1 || line > static_cast<int>(lineTable_.size()))
        return -1;
    return lineTable_[static_cast<size_t>(line - 1)] + column;
}
