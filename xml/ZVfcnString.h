#pragma once
// String routines of the XML library: bounded copy, character search, field
// splitting with quotes, quote stripping and URL-style decoding. Positions
// count from 1, as the parser's algorithms do. They call the class
// library's copy, search, comparison and case routines directly: no routine
// references are set at start-up, since an indirect call per copy would be
// all they add, and nothing here reads a recorded code page or an upper-case
// table of its own (the class library's case routines follow the system's).
#include <cstdint>
#include <initializer_list>
#include <vector>
#include "classlib/core/Types.h"

class TStrings;

// A set of byte values.
class TZVCharSet {
public:
    TZVCharSet() = default;
    TZVCharSet(std::initializer_list<char> chars)
    {
        for (char c : chars)
            Include(c);
    }
    void Include(char c) { bits_[Byte(c) >> 6] |= std::uint64_t(1) << (Byte(c) & 63); }
    bool Contains(char c) const { return (bits_[Byte(c) >> 6] >> (Byte(c) & 63)) & 1; }

private:
    std::uint64_t bits_[4] = {};
};

// Part of text from the 1-based start, at most count bytes; a start below 1
// counts as 1, and anything out of range gives an empty result.
String CopyText(const String& text, Integer start, Integer count);
// 1-based position of the first ch at or after start, 0 when none (or when
// start is out of range).
Integer CharPos(char ch, const String& text, Integer start = 1);
Integer CharSetPos(const TZVCharSet& chars, const String& text, Integer start = 1);
// The part of a qualified name after its first ':'.
String StripNamePrefix(const String& name);
// Removes quote pairs, walking from the end; only when strip is set.
String StripQuotes(const String& text, bool strip);
// '+' is a blank, "%%" a percent sign, "%hh" the byte hh.
String UrlDecodeText(const String& text);

// Splits text into fields at the separators, keeping quoted runs together
// (see the attribute parsing of the XML document for the exact rules).
void SplitQuotedFields(const TZVCharSet& separators, const TZVCharSet& whiteSpace, const String& text,
                       bool decode, bool strip, std::vector<String>& fields);
void SplitQuotedFields(const TZVCharSet& separators, const TZVCharSet& whiteSpace, const String& text,
                       bool decode, bool strip, TStrings* target);
// Rejoins name, '=' and value fields that blanks around '=' split apart.
void RejoinAttributeFields(std::vector<String>& fields);
// Value of a pseudo-attribute in the data of a processing instruction.
String GetPseudoAttributeValue(const String& name, const String& data, const String& defaultValue);
