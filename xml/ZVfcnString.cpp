/*
 * Stateless text helpers: bounded copy and search, prefix and quote removal, URL-style decoding,
 * and cutting attribute text into fields. SplitQuotedFields cuts at separators and, as asked,
 * passes each field through StripQuotes and then UrlDecodeText; its TStrings form runs the vector
 * form first. RejoinAttributeFields then merges, in place, the pieces of such a vector that belong
 * to one attribute. Positions taken and returned by the copy and search functions count from 1, so
 * 0 is free to mean no match.
 */
#include "xml/ZVfcnString.h"

#include <cstring>
#include "classlib/core/HexText.h"
#include "classlib/core/StringList.h"

String CopyText(const String& text, Integer start, Integer count)
{
    // Raising start leaves count alone: start -1 with count 2 on "abc" gives "ab".
    if (start < 1)
        start = 1;
    if (text.empty() || count < 1 || static_cast<std::size_t>(start) > text.size())
        return String();
    // substr cuts a count that runs past the end, so only start needs checking.
    return text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count));
}

Integer CharPos(char ch, const String& text, Integer start)
{
    if (text.empty() || start < 1 || static_cast<std::size_t>(start) > text.size())
        return 0;
    const char* from = text.data() + start - 1;
    const void* hit = std::memchr(from, ch, text.size() - static_cast<std::size_t>(start - 1));
    // The position counts from the beginning of text, not from start.
    return hit ? static_cast<Integer>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
}

Integer CharSetPos(const TZVCharSet& chars, const String& text, Integer start)
{
    if (text.empty() || start < 1 || static_cast<std::size_t>(start) > text.size())
        return 0;
    for (std::size_t i = static_cast<std::size_t>(start) - 1; i < text.size(); ++i)
        if (chars.Contains(text[i]))
            return static_cast<Integer>(i) + 1;
    return 0;
}

String StripNamePrefix(const String& name)
{
    std::size_t colon = name.find(':');
    return colon == String::npos ? name : name.substr(colon + 1);
}

// While open holds a quote, the other kind is ordinary text: "it's" in double quotes keeps its
// apostrophe.
String StripQuotes(const String& text, bool strip)
{
    if (!strip)
        return text;
    String result;
    result.reserve(text.size());
    char open = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            if (open == 0) {
                open = c;
                continue;
            }
            if (c == open) {
                open = 0;
                continue;
            }
        }
        result.push_back(c);
    }
    // The bytes were gathered last to first, so they are turned round here.
    return String(result.rbegin(), result.rend());
}

String UrlDecodeText(const String& text)
{
    String result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            result.push_back(' ');
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            // Tested before the hex form, and both signs are consumed, so "%%41" gives "%41" and
            // not "A".
            result.push_back('%');
            ++i;
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            // "%41" becomes 4 * 16 + 1 = 65, "A". A '%' without two hex digits after it is copied
            // unchanged.
            result.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            result.push_back(c);
        }
    }
    return result;
}

// Appends to fields without clearing it; empty fields are dropped.
void SplitQuotedFields(const TZVCharSet& separators, const TZVCharSet& whiteSpace, const String& text,
                       bool decode, bool strip, std::vector<String>& fields)
{
    TZVCharSet white = whiteSpace;
    white.Include('\r');
    white.Include('\n');
    TZVCharSet seps = separators;
    for (char c : {'\0', '\r', '\n', '"', '\''})
        seps.Include(c);

    const std::size_t n = text.size();
    std::size_t i = 0;
    String field;
    while (i < n) {
        while (i < n && white.Contains(text[i]))
            ++i;
        if (i >= n)
            break;
        field.clear();
        const std::size_t fieldStart = i;
        while (i < n) {
            char c = text[i];
            if (c == '"' || c == '\'') {
                // A quoted run: everything up to the same quote belongs to the field.
                const bool leading = (i == fieldStart);
                // A quote that opens the field is dropped with its partner, but one further in
                // stays: "a b" gives a b, while x="a b" keeps its quotes unless strip is set.
                if (!leading)
                    field.push_back(c);
                ++i;
                // Separators and blanks lose their meaning inside the run; without a closing quote
                // it takes the rest of the text.
                while (i < n && text[i] != c)
                    field.push_back(text[i++]);
                if (i < n) {
                    if (!leading)
                        field.push_back(c);
                    ++i; // the closing quote ends the field
                }
                break;
            }
            if (seps.Contains(c))
                break;
            field.push_back(c);
            ++i;
        }
        if (!field.empty()) {
            if (strip)
                field = StripQuotes(field, true);
            // Decoding comes last, so a blank or quote made from an escape neither splits the
            // field nor gets stripped.
            if (decode)
                field = UrlDecodeText(field);
            fields.push_back(field);
        }
        ++i; // the byte after the field: its separator, or whatever follows a closing quote
    }
}

void SplitQuotedFields(const TZVCharSet& separators, const TZVCharSet& whiteSpace, const String& text,
                       bool decode, bool strip, TStrings* target)
{
    std::vector<String> fields;
    SplitQuotedFields(separators, whiteSpace, text, decode, strip, fields);
    for (const String& f : fields)
        target->Add(f);
}

// One pass that reads at `from` and writes the result at `to`: a tag with
// many attributes costs no more than their number.
void RejoinAttributeFields(std::vector<String>& fields)
{
    const std::size_t n = fields.size();
    std::size_t to = 0, from = 0;
    // A pair is enough: the last attribute of a tag (or its only one) may
    // have a blank before its "=" as well as any other. XML allows the blank
    // in every attribute; asking for a third field would refuse a
    // well-formed pack for where the blank stands and drop its statements.
    while (from + 2 <= n) {
        String f = std::move(fields[from]);
        const std::size_t eq = f.find('=');
        const String& next = fields[from + 1];
        // Three pieces, as from a = 1, become a=1. With no third field, the last branch joins "a"
        // and "=" into "a=".
        if (eq == String::npos && next == "=" && from + 3 <= n) {
            f += next;
            f += fields[from + 2];
            from += 3;
        } else if (!f.empty() && eq == f.size() - 1) {
            // The empty check matters: for an empty f, size() - 1 wraps to npos, which is also
            // what find returned.
            f += next;
            from += 2;
        } else if (!f.empty() && eq == String::npos && !next.empty() && next[0] == '=') {
            f += next;
            from += 2;
        } else {
            from += 1;
        }
        // to never passes from, so no unread field is overwritten.
        fields[to++] = std::move(f);
    }
    // At most one field is left here; the test avoids moving a string onto itself.
    for (; from < n; ++from, ++to)
        if (to != from)
            fields[to] = std::move(fields[from]);
    fields.resize(to);
}

String GetPseudoAttributeValue(const String& name, const String& data, const String& defaultValue)
{
    std::size_t at = data.find(name);
    if (at == String::npos)
        return defaultValue;
    // For encoding in version="1.0" encoding="UTF-8", the name is at 14, the quotes at 23 and 29,
    // so 5 bytes from 24 are returned. An empty quoted value gives an empty string, not
    // defaultValue.
    std::size_t open = data.find_first_of("\"'", at + name.size());
    if (open == String::npos)
        return defaultValue;
    std::size_t close = data.find_first_of("\"'", open + 1);
    // An unclosed value runs to the end of data.
    if (close == String::npos)
        close = data.size();
    return data.substr(open + 1, close - open - 1);
}
