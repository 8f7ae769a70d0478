/*
 * Decodes and escapes XML character references and keeps a table of HTML entity names. Both
 * decoders return text without an '&' unchanged and otherwise share DecodeReferences, which hands
 * a recognised code to a callback that writes it as UTF-8 or as a code page byte. The ANSI decoder
 * first tries to work on the bytes directly, using a byte map built on first use, and falls back
 * to converting to UTF-8 and back. The entity table is separate from the decoders, which know just
 * the five XML names; it exists between its initialise and finalise calls, which the unit
 * registration at the end receives.
 */
#include "xml/ZVFcnHTML.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include "classlib/core/HexText.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"

namespace {

// Reference names are at most this far from their '&' to their ';'.
constexpr std::size_t kMaxReferenceSpan = 12;

// Accepts a run of digits of the given base and nothing else: no sign, no blanks, no empty run.
// value is written on success alone, so a caller must not read it after false.
bool ParseNumber(const char* p, std::size_t len, int base, std::uint32_t& value)
{
    if (len == 0)
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const int d = HexDigitValue(p[i]);
        if (d < 0 || d >= base)
            return false;
        // The sum is 64 bits wide and checked after each digit, so it cannot wrap before the limit
        // is noticed, however many digits follow.
        v = v * base + d;
        if (v > 0x7FFFFFFF)
            return false; // not a number the library can hold
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Takes what stands between '&' and ';'. "#x41" goes to the hexadecimal branch and "#65" to the
// decimal one, both giving 65; a bare "#" or "#x" leaves no digits and fails. The 'x' must be
// lower case, and the five names are compared with their case.
bool ReferenceCode(const char* name, std::size_t len, std::uint32_t& code)
{
    if (len >= 1 && name[0] == '#') {
        if (len >= 2 && name[1] == 'x')
            return ParseNumber(name + 2, len - 2, 16, code);
        return ParseNumber(name + 1, len - 1, 10, code);
    }
    static const struct {
        const char* name;
        std::uint32_t code;
    } kXmlEntities[] = {{"quot", 34}, {"apos", 39}, {"amp", 38}, {"lt", 60}, {"gt", 62}};
    for (const auto& e : kXmlEntities)
        if (std::strlen(e.name) == len && std::memcmp(e.name, name, len) == 0) {
            code = e.code;
            return true;
        }
    return false;
}

// Two bytes hold codes up to 0x7FF, three the rest: 0x416 becomes D0 96 and 0x20AC becomes E2 82
// AC. There is no four-byte form, so the code must fit in 16 bits, which DecodeReferences ensures
// by masking.
void AppendUtf8(String& out, std::uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

namespace {

// Decodes the references of text from its first '&' at amp on into out; put
// appends a reference's character and may refuse it, and then the decoding
// gives up with false.
template <class Put>
bool DecodeReferences(const String& text, std::size_t amp, String& out, Put put)
{
    out.reserve(text.size());
    out.append(text, 0, amp);
    const std::size_t n = text.size();
    std::size_t i = amp;
    while (i < n) {
        char c = text[i];
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The ';' may stand at most 12 bytes after the '&', which keeps the search short in text
        // full of bare ampersands. "&#1234567890;" just fits; one more digit and it is left as
        // text. For an '&' at the very end the searched length is zero.
        std::size_t limit = std::min(n, i + kMaxReferenceSpan + 1);
        const void* semi = std::memchr(text.data() + i + 1, ';', limit - (i + 1));
        std::uint32_t code;
        if (semi) {
            std::size_t end = static_cast<const char*>(semi) - text.data();
            if (ReferenceCode(text.data() + i + 1, end - i - 1, code)) {
                // The mask folds larger numbers: &#65601; is 0x10041 and is put as 0x41, 'A'. On a
                // refusal out holds a partial result that the caller must discard.
                if (!put(out, code & 0xFFFF)) // references are taken as 16-bit characters
                    return false;
                // Decoding goes on behind the ';', so a decoded '&' is not read again: "&amp;lt;"
                // gives "&lt;" and not "<".
                i = end + 1;
                continue;
            }
        }
        // What is no reference stays as it was. One byte is copied and the scan resumes right
        // after it, so in "&&amp;" the first '&' is kept and the second still starts a reference.
        out.push_back('&');
        ++i;
    }
    return true;
}

// What the round trip through UTF-8 does to the single bytes of the
// system's code page: which come back unchanged, and of those above ASCII
// the byte of the character each stands for.
struct CodePageBytes {
    bool same[256] = {};
    std::unordered_map<std::uint32_t, char> byteOf;
};

// Tests the 256 single bytes once, on the first call, and shares the result from then on. A byte
// that does not come back from UTF-8 as itself stays false in same and gets no entry in byteOf.
const CodePageBytes& SystemCodePageBytes()
{
    static const CodePageBytes bytes = [] {
        CodePageBytes t;
        for (int b = 0; b < 256; ++b) {
            const String one(1, static_cast<char>(b));
            const String utf8 = AnsiToUtf8(one);
            if (Utf8ToAnsi(utf8) != one)
                continue;
            t.same[b] = true;
            const WideString wide = StringToWide(one);
            // Codes below 0x80 need no entry, because the decoder writes them as they are and
            // consults same instead.
            if (b >= 0x80 && wide.size() == 1)
                t.byteOf[wide[0]] = one[0];
        }
        return t;
    }();
    return bytes;
}

} // namespace

String DecodeXmlReferencesUtf8(const String& text)
{
    std::size_t amp = text.find('&');
    if (amp == String::npos)
        return text;
    String out;
    DecodeReferences(text, amp, out, [](String& to, std::uint32_t code) {
        AppendUtf8(to, code);
        return true;
    });
    return out;
}

String DecodeXmlReferencesAnsi(const String& text)
{
    const std::size_t amp = text.find('&');
    if (amp == String::npos)
        return text; // nothing to decode: the round trip through UTF-8 would give the same bytes
    // Where every byte survives the round trip through UTF-8 and every
    // character referred to is a byte of the code page, decoding in place
    // gives what the round trip gives, without its conversions.
    const CodePageBytes& bytes = SystemCodePageBytes();
    // One byte that would change in the round trip rules out the direct way, since copying it
    // would give a different result from the conversion.
    bool direct = true;
    for (char c : text)
        direct = direct && bytes.same[static_cast<unsigned char>(c)];
    String out;
    // When direct is false the decoding is not started. When the callback refuses a character, the
    // partly filled out is dropped and the text is decoded again from the start below.
    if (direct && DecodeReferences(text, amp, out, [&](String& to, std::uint32_t code) {
            if (code < 0x80) {
                to.push_back(static_cast<char>(code));
                return bytes.same[code];
            }
            // With windows-1251 as the system's code page, &#1046; finds the byte C6 here. A
            // character without a byte ends the direct attempt, and the conversion decides what
            // becomes of it.
            const auto it = bytes.byteOf.find(code);
            if (it == bytes.byteOf.end())
                return false;
            to.push_back(it->second);
            return true;
        }))
        return out;
    return Utf8ToAnsi(DecodeXmlReferencesUtf8(AnsiToUtf8(text)));
}

// Each input byte is looked at once, so the '&' of a reference just written is not escaped again.
// The five characters are ASCII and cannot occur inside a multi-byte UTF-8 sequence, so UTF-8 text
// passes through whole.
String EscapeXmlText(const String& text, bool numeric)
{
    String out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '"': out += numeric ? "&#34;" : "&quot;"; break;
        case '&': out += numeric ? "&#38;" : "&amp;"; break;
        case '\'': out += numeric ? "&#39;" : "&apos;"; break;
        case '<': out += numeric ? "&#60;" : "&lt;"; break;
        case '>': out += numeric ? "&#62;" : "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

namespace {

// Sixteen bits are enough for the codes listed, the largest being 9830. The order of the rows does
// not matter, as the list built from them sorts itself.
struct EntityName {
    const char* name;
    std::uint16_t code;
};

// The 252 character entities of HTML: Latin-1, symbols and Greek, special characters.
const EntityName kEntities[] = {
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177},
    {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207},
    {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213},
    {"Ouml", 214}, {"times", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235}, {"igrave", 236}, {"iacute", 237},
    {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},

    {"fnof", 402}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917},
    {"Zeta", 918}, {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923},
    {"Mu", 924}, {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929},
    {"Sigma", 931}, {"Tau", 932}, {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936},
    {"Omega", 937}, {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949},
    {"zeta", 950}, {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955},
    {"mu", 956}, {"nu", 957}, {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961},
    {"sigmaf", 962}, {"sigma", 963}, {"tau", 964}, {"upsilon", 965}, {"phi", 966}, {"chi", 967},
    {"psi", 968}, {"omega", 969}, {"thetasym", 977}, {"upsih", 978}, {"piv", 982}, {"bull", 8226},
    {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260}, {"weierp", 8472},
    {"image", 8465}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592}, {"uarr", 8593},
    {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657},
    {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660}, {"forall", 8704}, {"part", 8706}, {"exist", 8707},
    {"empty", 8709}, {"nabla", 8711}, {"isin", 8712}, {"notin", 8713}, {"ni", 8715}, {"prod", 8719},
    {"sum", 8721}, {"minus", 8722}, {"lowast", 8727}, {"radic", 8730}, {"prop", 8733}, {"infin", 8734},
    {"ang", 8736}, {"and", 8743}, {"or", 8744}, {"cap", 8745}, {"cup", 8746}, {"int", 8747},
    {"there4", 8756}, {"sim", 8764}, {"cong", 8773}, {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801},
    {"le", 8804}, {"ge", 8805}, {"sub", 8834}, {"sup", 8835}, {"nsub", 8836}, {"sube", 8838},
    {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968},
    {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674},
    {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},

    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"OElig", 338}, {"oelig", 339},
    {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"circ", 710}, {"tilde", 732}, {"ensp", 8194},
    {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207},
    {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218}, {"ldquo", 8220},
    {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225}, {"permil", 8240}, {"lsaquo", 8249},
    {"rsaquo", 8250}, {"euro", 8364},
};

// Null before InitializeHtmlEntityTable has run and again after FinalizeHtmlEntityTable.
TStringList* gEntityTable = nullptr;

} // namespace

// The table stays the property of this unit: callers must not free it or keep the pointer past
// finalisation.
TStringList* HtmlEntityTable()
{
    return gEntityTable;
}

// A repeated call keeps the table that is there, so pointers already handed out stay valid.
void InitializeHtmlEntityTable()
{
    if (gEntityTable)
        return;
    auto* table = new TStringList();
    // Case has to count before names go in: "Alpha" is 913 and "alpha" is 945, and a lookup that
    // ignored case could return either.
    table->SetCaseSensitive(true);
    table->SetDuplicates(dupAccept);
    table->SetSorted(true);
    // The object slot carries the code point itself, cast to a pointer. It must be cast back to a
    // number and not dereferenced or freed.
    for (const EntityName& e : kEntities)
        table->AddObject(e.name, reinterpret_cast<TObject*>(static_cast<NativeUInt>(e.code)));
    gEntityTable = table;
}

void FinalizeHtmlEntityTable()
{
    FreeAndNil(gEntityTable);
}

namespace {
const TUnitRegistration htmlUnit("ZVFcnHTML", urXml, &InitializeHtmlEntityTable, &FinalizeHtmlEntityTable);
}
