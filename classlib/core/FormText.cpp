/*
 * Turns the text of a form into a tree of objects, properties and values, and prints such a tree
 * as text again. Parser moves through the characters by recursive descent: an object reads its
 * properties and child objects, each property calls ParseValue, and that picks a reader by the
 * first character, with lists and collections leading back to it. The readers share one position
 * and one line counter, and malformed text ends the run with an EParserError that names the line.
 * For printing, PrintObject, PrintProps and FormatValue hand the indent down and recurse over the
 * same tree.
 */
#include "FormText.h"

#include <charconv>
#include <cstring>

#include "HexText.h"
#include "Strings.h"

namespace {
const char* const CRLF = "\r\n";

// The ranges are spelled out so that the locale plays no part; bytes from 0x80 up never belong to
// an identifier.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }


// Code points above 0xFFFF become a surrogate pair. For 0x1F600 the rest is 0xF600, whose upper
// bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
void AppendCodePoint(WideString& w, unsigned cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        w += static_cast<wchar_t>(0xD800 + (cp >> 10));
        w += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else
        w += static_cast<wchar_t>(cp);
}

// Recursive descent over the text; the position never passes end_.
class Parser {
public:
    // Only pointers into text are kept, so the string must outlive the parser.
    explicit Parser(const String& text) : p_(text.data()), end_(text.data() + text.size()) {}

    TFormObject Run()
    {
        SkipBlanks();
        // A UTF-8 byte order mark may lead a resource file.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            p_ += 3;
        SkipBlanks();
        String kw = ReadIdent(false);
        if (!SameText(kw, "object"))
            Error("'object' expected");
        TFormObject obj = ParseObjectRest();
        SkipBlanks();
        if (p_ < end_)
            Error("End of text expected");
        return obj;
    }

    TFormValue RunValue()
    {
        TFormValue v = ParseValue();
        SkipBlanks();
        if (p_ < end_)
            Error("End of text expected");
        return v;
    }

private:
    [[noreturn]] void Error(const String& what) const
    {
        // line_ is the line of the current position. When blanks were skipped before the mistake
        // showed, that can be later than the line where the construct began.
        throw EParserError("Line " + std::to_string(line_) + ": " + what);
    }

    // At the end of the text this gives '\0', which matches no token, so callers need no bounds
    // check of their own before comparing.
    char Peek() const { return p_ < end_ ? *p_ : '\0'; }

    void SkipBlanks()
    {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would be skipped as blanks.
        while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ') {
            // A CR counts as a line only when no LF follows, so CR LF adds one line, as a lone CR
            // or a lone LF does.
            if (*p_ == '\n' || (*p_ == '\r' && (p_ + 1 == end_ || p_[1] != '\n')))
                ++line_;
            ++p_;
        }
    }

    String ReadIdent(bool dotted)
    {
        SkipBlanks();
        if (!IsIdentStart(Peek()))
            Error(p_ < end_ ? "Identifier expected" : "Identifier expected but end of text found");
        const char* start = p_;
        while (p_ < end_ && IsIdentChar(*p_))
            ++p_;
        // A dot is taken only when an identifier can start right after it, as in "Font.Name";
        // otherwise it stays unread for the caller to reject.
        while (dotted && p_ + 1 < end_ && *p_ == '.' && IsIdentStart(p_[1])) {
            ++p_;
            while (p_ < end_ && IsIdentChar(*p_))
                ++p_;
        }
        return String(start, p_);
    }

    // Reads an identifier without moving when it is not one of the words.
    bool NextWordIs(const char* word)
    {
        SkipBlanks();
        // Saved after the blanks, so going back never crosses a line break and line_ stays right.
        // On a match the word is consumed.
        const char* save = p_;
        if (!IsIdentStart(Peek()))
            return false;
        String w = ReadIdent(false);
        if (SameText(w, word))
            return true;
        p_ = save;
        return false;
    }

    void Expect(char c)
    {
        SkipBlanks();
        if (Peek() != c)
            Error(String("'") + c + "' expected");
        ++p_;
    }

    // After "object": "Name: TClass" or "TClass", properties, children, "end".
    TFormObject ParseObjectRest()
    {
        TFormObject obj;
        // Only the word "object" has been read since the last blanks, so this is still the line
        // that holds it.
        obj.Line = line_;
        // Whether this is a name or a class is known only once the next character is seen: a ':'
        // makes it the name.
        String first = ReadIdent(false);
        SkipBlanks();
        if (Peek() == ':') {
            ++p_;
            obj.Name = first;
            obj.ClassName = ReadIdent(false);
        } else
            obj.ClassName = first;
        for (;;) {
            SkipBlanks();
            if (p_ >= end_)
                Error("'end' expected but end of text found");
            // Whole words are compared, so a property called "EndColor" is not taken for the end.
            // Both keywords have to be tried before ParseProperty, which would read them as
            // property names.
            if (NextWordIs("end"))
                return obj;
            if (NextWordIs("object")) {
                obj.Children.push_back(ParseObjectRest());
                continue;
            }
            // Properties must come before the child objects; once a child has been read, only
            // another child or "end" may follow.
            if (!obj.Children.empty())
                Error("'end' expected");
            obj.Props.push_back(ParseProperty());
        }
    }

    TFormProperty ParseProperty()
    {
        TFormProperty prop;
        SkipBlanks();
        prop.Line = line_;
        // Dotted names are read as one, so a property of a subobject keeps its full path in Name.
        prop.Name = ReadIdent(true);
        Expect('=');
        prop.Value = ParseValue();
        return prop;
    }

    TFormValue ParseValue()
    {
        SkipBlanks();
        TFormValue v;
        v.Line = line_;
        // The first character alone decides the kind of value. The end of the text arrives as
        // '\0', fails every test and reaches its own message below.
        char c = Peek();
        if (c == '\'' || c == '#')
            ParseString(v);
        else if (c == '-' || c == '$' || IsDigit(c))
            ParseNumber(v);
        else if (IsIdentStart(c))
            ParseIdentValue(v);
        else if (c == '[')
            ParseSet(v);
        else if (c == '(')
            ParseList(v);
        else if (c == '<')
            ParseCollection(v);
        else if (c == '{')
            ParseBinary(v);
        else if (p_ >= end_)
            Error("Property value expected but end of text found");
        else
            Error("Invalid property value");
        return v;
    }

    void ParseIdentValue(TFormValue& v)
    {
        // Ident is filled for the special words too, but Type decides: FormatValue prints Ident
        // for vaIdent only.
        v.Ident = ReadIdent(true);
        if (SameText(v.Ident, "True"))
            v.Type = vaTrue;
        else if (SameText(v.Ident, "False"))
            v.Type = vaFalse;
        else if (SameText(v.Ident, "nil"))
            v.Type = vaNil;
        else if (SameText(v.Ident, "Null"))
            v.Type = vaNull;
        else
            v.Type = vaIdent;
    }

    void ParseNumber(TFormValue& v)
    {
        bool negative = false;
        if (Peek() == '-') {
            negative = true;
            ++p_;
        }
        if (Peek() == '$') {
            ++p_;
            UInt64 n = 0;
            int digits = 0;
            for (int d; p_ < end_ && (d = HexDigitValue(*p_)) >= 0; ++p_, ++digits) {
                // Sixteen digits fill the 64 bits, and leading zeros count among them.
                // $FFFFFFFFFFFFFFFF is therefore accepted and gives -1.
                if (digits == 16)
                    Error("Invalid number");
                n = (n << 4) | static_cast<UInt64>(d);
            }
            if (digits == 0)
                Error("Number expected");
            v.Int = negative ? -static_cast<Int64>(n) : static_cast<Int64>(n);
        } else {
            // Starts after the sign, which is applied once the digits are converted.
            const char* start = p_;
            bool isFloat = false;
            while (p_ < end_ && IsDigit(*p_))
                ++p_;
            if (p_ == start)
                Error("Number expected");
            // The point counts only with a digit behind it; "1." leaves the point for
            // CheckNumberEnd to refuse.
            if (Peek() == '.' && p_ + 1 < end_ && IsDigit(p_[1])) {
                isFloat = true;
                for (++p_; p_ < end_ && IsDigit(*p_);)
                    ++p_;
            }
            if (Peek() == 'e' || Peek() == 'E') {
                isFloat = true;
                ++p_;
                if (Peek() == '+' || Peek() == '-')
                    ++p_;
                if (!IsDigit(Peek()))
                    Error("Invalid number");
                while (p_ < end_ && IsDigit(*p_))
                    ++p_;
            }
            if (isFloat) {
                auto r = std::from_chars(start, p_, v.Float);
                // The conversion must use up exactly the characters scanned above; a value out of
                // range for the float fails here as well.
                if (r.ec != std::errc() || r.ptr != p_)
                    Error("Invalid number");
                if (negative)
                    v.Float = -v.Float;
                v.Type = vaExtended;
                CheckNumberEnd();
                return;
            }
            UInt64 n = 0;
            auto r = std::from_chars(start, p_, n);
            // The negative side reaches one further: 9223372036854775808 is accepted only after
            // '-', and 0 - n then yields the smallest Int64.
            UInt64 limit = negative ? UInt64(INT64_MAX) + 1 : UInt64(INT64_MAX);
            if (r.ec != std::errc() || n > limit)
                Error("Invalid number");
            v.Int = negative ? static_cast<Int64>(0 - n) : static_cast<Int64>(n);
        }
        // The type follows the value and not the notation: $FFFFFFFF is 4294967295 and becomes
        // vaInt64.
        v.Type = v.Int >= INT32_MIN && v.Int <= INT32_MAX ? vaInteger : vaInt64;
        CheckNumberEnd();
    }

    void CheckNumberEnd()
    {
        // List elements need no separator, so without this test "12abc" in a list would read as
        // the number 12 followed by the identifier abc.
        if (IsIdentChar(Peek()) || Peek() == '.')
            Error("Invalid number");
    }

    void ParseString(TFormValue& v)
    {
        bool wide = false;
        for (;;) {
            // Adjacent quoted runs and #codes form one part.
            while (Peek() == '\'' || Peek() == '#') {
                if (Peek() == '#')
                    ParseCharCode(v.Str, wide);
                else
                    ParseQuoted(v.Str, wide);
            }
            // Blanks end a part, and only '+' joins another to it. In a list, 'a' 'b' are two
            // elements while 'a' + 'b' is one.
            SkipBlanks();
            if (Peek() != '+')
                break;
            ++p_;
            SkipBlanks();
            if (Peek() != '\'' && Peek() != '#')
                Error("String expected");
        }
        // Text whose characters all fit in 0 to 255 stays vaString, the same rule as in
        // TFormValue::Text.
        v.Type = wide ? vaWString : vaString;
    }

    void ParseCharCode(WideString& w, bool& wide)
    {
        ++p_; // '#'
        unsigned cp = 0;
        int digits = 0;
        if (Peek() == '$') {
            ++p_;
            for (int d; p_ < end_ && (d = HexDigitValue(*p_)) >= 0; ++p_, ++digits)
                cp = cp * 16 + static_cast<unsigned>(d);
        } else {
            for (; p_ < end_ && IsDigit(*p_); ++p_, ++digits) {
                cp = cp * 10 + static_cast<unsigned>(*p_ - '0');
                // Stopping at the first value beyond the Unicode range keeps the decimal sum from
                // overflowing, however many digits follow.
                if (cp > 0x10FFFF)
                    break;
            }
        }
        // Eight hex digits just fill 32 bits; with more, cp could wrap round to a valid value, so
        // the digit count is checked too. Surrogate halves are refused, since a character beyond
        // 0xFFFF is written as a single code.
        if (digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || digits > 8)
            Error("Invalid character code");
        if (cp > 255)
            wide = true;
        AppendCodePoint(w, cp);
    }

    void ParseQuoted(WideString& w, bool& wide)
    {
        ++p_; // opening quote
        for (;;) {
            // A quoted run may not cross a line break, which is also why line_ needs no care in
            // this loop.
            if (p_ >= end_ || *p_ == '\r' || *p_ == '\n')
                Error("Unterminated string");
            char c = *p_;
            if (c == '\'') {
                // Two quotes in a row stand for one: 'it''s' gives it's. The look ahead stays
                // inside the text, so a quote as the last character closes the string.
                if (p_ + 1 < end_ && p_[1] == '\'') {
                    w += L'\'';
                    p_ += 2;
                    continue;
                }
                ++p_;
                return;
            }
            unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                w += static_cast<wchar_t>(b);
                ++p_;
                continue;
            }
            unsigned cp = DecodeUtf8();
            // wide is only ever set, never cleared, so one such character anywhere marks the whole
            // value.
            if (cp > 255)
                wide = true;
            AppendCodePoint(w, cp);
        }
    }

    // One UTF-8 sequence; a byte that starts none is a system code page
    // character.
    unsigned DecodeUtf8()
    {
        unsigned char b = static_cast<unsigned char>(*p_);
        // The number of bytes that must follow the first. 0xC0, 0xC1 and anything above 0xF4
        // cannot start a valid sequence and get 0, which leads to the code page path.
        int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
        if (extra > 0 && end_ - p_ > extra) {
            // The mask keeps the payload bits of the first byte. For 0xC3 0xA9 it is 0x1F, leaving
            // 3; shifted by 6 and joined with 0x29 this gives 0xE9.
            unsigned cp = b & (0x3F >> extra);
            bool ok = true;
            for (int i = 1; i <= extra && ok; ++i) {
                unsigned char cb = static_cast<unsigned char>(p_[i]);
                ok = (cb & 0xC0) == 0x80;
                cp = (cp << 6) | (cb & 0x3F);
            }
            static const unsigned minimum[] = {0, 0x80, 0x800, 0x10000};
            // The minimum refuses values encoded in more bytes than needed, such as 0xE0 0x80
            // 0x80. Whatever fails here falls through, and only its first byte is consumed as a
            // code page character.
            if (ok && cp >= minimum[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                p_ += extra + 1;
                return cp;
            }
        }
        WideString w = StringToWide(String(1, *p_));
        ++p_;
        return w.empty() ? b : static_cast<unsigned>(w[0]);
    }

    void ParseSet(TFormValue& v)
    {
        ++p_; // '['
        v.Type = vaSet;
        SkipBlanks();
        // The empty set is handled ahead of the loop, because the loop demands an identifier each
        // time; "[a,]" is therefore an error.
        if (Peek() == ']') {
            ++p_;
            return;
        }
        for (;;) {
            v.SetItems.push_back(ReadIdent(false));
            SkipBlanks();
            if (Peek() == ']') {
                ++p_;
                return;
            }
            if (Peek() != ',')
                Error("',' or ']' expected");
            ++p_;
        }
    }

    void ParseList(TFormValue& v)
    {
        ++p_; // '('
        v.Type = vaList;
        for (;;) {
            SkipBlanks();
            if (Peek() == ')') {
                ++p_;
                return;
            }
            if (p_ >= end_)
                Error("')' expected but end of text found");
            // Elements follow one another with only blanks between them and may be of any kind,
            // further lists included. A comma is refused as an invalid value.
            v.List.push_back(ParseValue());
        }
    }

    void ParseCollection(TFormValue& v)
    {
        ++p_; // '<'
        v.Type = vaCollection;
        for (;;) {
            SkipBlanks();
            if (Peek() == '>') {
                ++p_;
                return;
            }
            if (!NextWordIs("item"))
                Error("'item' or '>' expected");
            TFormItem item;
            item.Line = line_;
            // NextWordIs consumes the closing "end". At the end of the text it returns false, and
            // the check inside the loop then stops the run.
            while (!NextWordIs("end")) {
                SkipBlanks();
                if (p_ >= end_)
                    Error("'end' expected but end of text found");
                item.Props.push_back(ParseProperty());
            }
            v.Items.push_back(std::move(item));
        }
    }

    void ParseBinary(TFormValue& v)
    {
        ++p_; // '{'
        v.Type = vaBinary;
        // Holds the first digit of a pair, or -1 between bytes. It outlives the skipping of
        // blanks, so a line break may split a pair, while an odd number of digits is refused after
        // the loop.
        int high = -1;
        for (;;) {
            SkipBlanks();
            if (p_ >= end_)
                Error("'}' expected but end of text found");
            if (*p_ == '}') {
                ++p_;
                break;
            }
            int d = HexDigitValue(*p_);
            if (d < 0)
                Error("Invalid binary value");
            ++p_;
            if (high < 0)
                high = d;
            else {
                v.Bytes += static_cast<char>((high << 4) | d);
                high = -1;
            }
        }
        if (high >= 0)
            Error("Invalid binary value");
    }

    const char* p_;
    const char* end_;
    int line_ = 1;
};

// Printing ------------------------------------------------------------------------

String Indent(int n) { return String(static_cast<std::size_t>(n), ' '); }

// One part of a string: printable ASCII in quotes, the rest as #codes.
String EncodeRun(const WideString& w, std::size_t from, std::size_t to)
{
    String out;
    bool quoted = false;
    for (std::size_t i = from; i < to; ++i) {
        unsigned c = static_cast<unsigned>(w[i]);
        if (c >= 32 && c < 127) {
            if (!quoted)
                out += '\'';
            quoted = true;
            out += static_cast<char>(c);
            if (c == '\'')
                out += '\'';
            continue;
        }
        if (quoted)
            out += '\'';
        quoted = false;
        // A complete surrogate pair is written as one code: 0xD83D 0xDE00 becomes #128512.
        // AppendCodePoint splits it again on reading.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < to && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned>(w[i + 1]) - 0xDC00);
            ++i;
        }
        out += '#' + std::to_string(c);
    }
    if (quoted)
        out += '\'';
    return out;
}

String FormatString(const WideString& w, int indent)
{
    // Without this the loop below would write nothing after the '=', and the parser would find no
    // value there.
    if (w.empty())
        return "''";
    // Long texts go over several lines joined by '+'.
    const std::size_t chunk = 64;
    String out;
    for (std::size_t from = 0; from < w.size();) {
        // The limit counts characters of w, not of the output, so a piece full of #codes gives a
        // longer line. A text of 100 characters is cut into 64 and 36.
        std::size_t to = std::min(w.size(), from + chunk);
        if (to < w.size() && w[to - 1] >= 0xD800 && w[to - 1] < 0xDC00)
            ++to; // keep a surrogate pair together
        // The String wrapper is needed because CRLF is a plain pointer, and two character pointers
        // cannot be added.
        if (from > 0)
            out += String(" +") + CRLF + Indent(indent + 2);
        out += EncodeRun(w, from, to);
        from = to;
    }
    return out;
}

// Declared ahead because the two call each other: a collection value contains properties, and each
// property contains a value.
void PrintProps(String& out, const std::vector<TFormProperty>& props, int indent);

String FormatValue(const TFormValue& v, int indent)
{
    switch (v.Type) {
    case vaNull: return "Null";
    case vaNil: return "nil";
    case vaTrue: return "True";
    case vaFalse: return "False";
    case vaIdent: return v.Ident;
    case vaInteger:
    case vaInt64: return std::to_string(v.Int);
    case vaExtended: return FormFloatToText(v.Float);
    case vaString:
    case vaWString: return FormatString(v.Str, indent);
    case vaSet: {
        String out = "[";
        for (std::size_t i = 0; i < v.SetItems.size(); ++i)
            out += (i ? ", " : "") + v.SetItems[i];
        return out + "]";
    }
    case vaList: {
        String out = "(";
        // Each element gets its own line, two columns further in, and the closing bracket follows
        // the last one directly. Strings inside take their continuation indent from the same
        // number.
        for (const TFormValue& e : v.List)
            out += CRLF + Indent(indent + 2) + FormatValue(e, indent + 2);
        return out + ")";
    }
    case vaCollection: {
        String out = "<";
        for (const TFormItem& item : v.Items) {
            out += CRLF + Indent(indent + 2) + "item" + CRLF;
            PrintProps(out, item.Props, indent + 4);
            out += Indent(indent + 2) + "end";
        }
        return out + ">";
    }
    case vaBinary: {
        String out = "{";
        // Each line holds up to 32 bytes; substr shortens the last piece by itself. Line breaks
        // between the digits are blanks to ParseBinary.
        for (std::size_t i = 0; i < v.Bytes.size(); i += 32)
            out += CRLF + Indent(indent + 2) + BytesToHex(std::string_view(v.Bytes).substr(i, 32));
        return out + "}";
    }
    }
    // Reached only for a type without a case above, which then prints as nothing.
    return String();
}

void PrintProps(String& out, const std::vector<TFormProperty>& props, int indent)
{
    for (const TFormProperty& p : props)
        out += Indent(indent) + p.Name + " = " + FormatValue(p.Value, indent) + CRLF;
}

void PrintObject(String& out, const TFormObject& obj, int indent)
{
    out += Indent(indent) + "object " + (obj.Name.empty() ? String() : obj.Name + ": ") + obj.ClassName + CRLF;
    // Properties have to be printed before the children, because ParseObjectRest refuses a
    // property after a child object.
    PrintProps(out, obj.Props, indent + 2);
    for (const TFormObject& child : obj.Children)
        PrintObject(out, child, indent + 2);
    out += Indent(indent) + "end" + CRLF;
}
} // namespace

TFormValue TFormValue::Integer(Int64 v)
{
    TFormValue r;
    // Uses the same limits as ParseNumber, so a value built in code gets the type it would have
    // when read from text.
    r.Type = v >= INT32_MIN && v <= INT32_MAX ? vaInteger : vaInt64;
    r.Int = v;
    return r;
}

TFormValue TFormValue::Float64(double v)
{
    TFormValue r;
    r.Type = vaExtended;
    r.Float = v;
    return r;
}

TFormValue TFormValue::Text(const WideString& w)
{
    TFormValue r;
    r.Type = vaString;
    // One character above 255 makes the whole text vaWString. Surrogate halves are above 255 as
    // well, so characters beyond 0xFFFF need no extra test.
    for (wchar_t c : w)
        if (static_cast<unsigned>(c) > 255)
            r.Type = vaWString;
    r.Str = w;
    return r;
}

TFormValue TFormValue::Identifier(const String& name)
{
    TFormValue r;
    r.Type = vaIdent;
    r.Ident = name;
    return r;
}

// The parser lives only for this expression, within the lifetime of text, and the returned tree
// holds its own copies.
TFormObject ParseFormText(const String& text) { return Parser(text).Run(); }

// Exactly one value is accepted; anything but blanks after it raises EParserError.
TFormValue ParseFormValue(const String& text) { return Parser(text).RunValue(); }

String FormatFormValue(const TFormValue& value) { return FormatValue(value, 0); }

String FormatFormText(const TFormObject& object)
{
    String out;
    PrintObject(out, object, 0);
    return out;
}

String FormFloatToText(double v)
{
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 prints as 0.1. The output has no terminator, hence the end pointer in the next line.
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    String s(buf, r.ptr);
    // Keep a float a float when read back: "3" would read as an integer.
    if (s.find_first_of(".eEn") == String::npos)
        s += ".0";
    return s;
}
