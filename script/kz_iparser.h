#pragma once
// The character scanner under the grammar walk. It holds the source text and
// a 1-based position and reads one terminal at a time on demand; the walk
// moves the position back when an item fails, so no token is kept. Settings
// come from a grammar's parser section. Whether blanks are skipped before a
// token is the grammar item's to say (a "char" item with skip "0"), not a
// setting of the scanner, and lines are always tracked: the walk asks for
// positions of every unit it reads.
#include <cstdint>
#include <unordered_set>
#include <vector>
#include "classlib/core/Types.h"

class TkzParser {
public:
    TkzParser();

    // Clears the keywords and returns every setting to its default.
    void RestoreDefaults();

    // --- settings -----------------------------------------------------------
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value) { caseSensitive_ = value; }
    // "open,close"; an empty text switches the pair off.
    void SetBlockComment1(const String& setting);
    void SetBlockComment2(const String& setting);
    void SetLineComment1(const String& marker)
    {
        lineComment1_ = marker;
        UpdateSpecial();
    }
    void SetLineComment2(const String& marker)
    {
        lineComment2_ = marker;
        UpdateSpecial();
    }
    const String& HexPrefix() const { return hexPrefix_; }
    void SetHexPrefix(const String& prefix) { hexPrefix_ = prefix; }
    void SetIdentifierChars(const String& chars);
    void AddIdentifierChars(unsigned char from, unsigned char to);
    void AddKeyword(const String& word);
    bool IsIdentifierChar(char c) const { return IsIdent(c); }
    void SetLineContinuation(const String& ch)
    {
        continuation_ = ch.empty() ? '\0' : ch[0];
        UpdateSpecial();
    }
    bool SkipLineEnds() const { return skipLineEnds_; }
    void SetSkipLineEnds(bool value);
    char StringQuote() const { return quote_; }
    void SetStringQuote(const String& quote) { quote_ = quote.empty() ? '\'' : quote[0]; }

    // --- source and position ------------------------------------------------
    void SetSource(const String& source);
    // The same, taking the text over (a compile's megabyte is not copied).
    void SetSource(String&& source);
    const String& Source() const { return text_; } // with the NUL terminator
    int Size() const { return size_; }
    int Position() const { return position_; }
    int LastPosition() const { return lastPosition_; }
    void MoveTo(int position) { position_ = lastPosition_ = position; }
    bool AtEnd() const { return position_ > size_; }

    // --- reading --------------------------------------------------------------
    void SkipBlanks();
    // Skips blanks and comments, then one run of line-end characters. The end
    // of the text counts as a line end, so a last line needs no line break.
    bool ReadLineEnd();
    String ReadPunctuation();
    // Reads the punctuation character c when it stands at the position.
    bool ReadPunctuationIs(char c);
    String ReadWord();
    // Reads a word and tells whether it is the given lower-case text, by the
    // scanner's case rule; spares the token string where none is needed.
    bool ReadWordIs(const String& lowerText);
    String ReadIdentifier();
    bool IsKeyword(const String& word) const;
    String ReadNumber();
    String ReadString();
    // Called just after a "<": the raw text up to the matching ">".
    String ReadBracketedText();

    // "line:column" of the current position, both from 1.
    String PositionText() const { return PositionTextOf(position_); }
    String PositionTextOf(int position) const;
    // Appends the position text to out without a temporary string.
    void AppendPositionText(String& out, int position) const;
    // The position as kzPackLineColumn packs it; false when it does not fit.
    bool PackPosition(int position, std::uint32_t& packed) const;
    // Takes another scanner's settings (comments, quotes, keywords,
    // identifier characters), not its text.
    void CopySettings(const TkzParser& other);
    // Text offset of a column and line; -1 when the line is outside the text.
    int PositionOf(int column, int line) const;

private:
    char At(int pos) const { return text_[static_cast<size_t>(pos - 1)]; }
    bool IsBlank(char c) const { return blank_[static_cast<unsigned char>(c)]; }
    bool IsIdent(char c) const { return ident_[static_cast<unsigned char>(c)]; }
    bool MatchesAt(int pos, const String& marker) const;
    bool MatchesComment(int pos, const String& marker) const;
    void UpdateSpecial();
    bool ScanDigits(bool hex);
    bool ScanInteger();
    bool ScanFloat();
    bool ReadQuotedPart(String& value);
    bool ReadCodePart(String& value);

    bool caseSensitive_ = false;
    String block1Open_, block1Close_, block2Open_, block2Close_;
    String lineComment1_, lineComment2_;
    String hexPrefix_;
    bool ident_[256];
    bool blank_[256];
    // First characters of the comment markers and the line continuation:
    // only these need a closer look after the blanks.
    bool special_[256];
    std::vector<String> keywords_;
    std::unordered_set<String> keywordsExact_, keywordsFolded_;
    int lastPosition_ = 1;
    int position_ = 1;
    int size_ = 0;
    char continuation_ = '\0';
    bool skipLineEnds_ = true;
    char quote_ = '\'';
    // The last skip of blanks and comments: the walk skips again from the
    // same place for each item it tries there. 0 (no position) when the
    // text or a setting changed since.
    int skippedFrom_ = 0;
    int skippedTo_ = 0;
    String text_ = String(1, '\0');
    std::vector<int> lineTable_{0};
    // The line of the last position asked for: positions are asked for
    // mostly in the order of the text, so the next one usually lies on the
    // same line or the one after.
    mutable size_t lineHint_ = 1;
    size_t LineOf(int position) const;
    // Starts reading the text just set (terminator appended).
    void StartSource();
};
