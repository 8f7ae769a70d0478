/*
 * Expands printf-like format strings against an array of TVarRec arguments. A formatter object
 * serves one FormatV call: Run copies literal text, parses each specifier, fetches its argument,
 * has Convert turn it into text and pads that to the width. One argument cursor serves '*' widths,
 * '*' precisions and values alike, so the order of reading matters. A malformed specifier or an
 * argument of the wrong kind raises EConvertError; nothing is converted silently between kinds.
 */
#include "Format.h"
#include "Conversions.h"
#include "DecimalText.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "WinApi.h"

namespace {

// A width or precision past kMaxField is refused as a bad format, and a
// result that would pass kMaxResult as out of memory, before the padding
// is made: a field of 2^31 characters from "%*d" would take gigabytes.
constexpr int kMaxField = 1 << 20;
constexpr size_t kMaxResult = size_t(256) << 20;

// Keeps references to the format and settings and a bare pointer to the arguments, so it must not
// outlive the call that created it.
class TFormatter {
public:
    TFormatter(const String& format, const TVarRec* args, std::size_t count, const TFormatSettings& fs)
        : format_(format), args_(args), count_(count), fs_(fs) {}

    String Run();

private:
    // The message goes through Format again, so SInvalidFormat must itself be a valid format for
    // one string, or raising the error would recurse.
    [[noreturn]] void Invalid() const { throw EConvertError(Format(SysConst::SInvalidFormat, format_)); }
    const TVarRec& NextArg();
    int ReadNumber(size_t& pos);   // digits or '*'; -1 when absent
    String Convert(char type, int precision, const TVarRec& arg);
    String FloatArg(TFloatFormat ff, int precision, int digits, const TVarRec& arg);

    const String& format_;
    const TVarRec* args_;
    std::size_t count_;
    const TFormatSettings& fs_;
    // Index of the next argument to hand out; an "index:" prefix moves it, and later specifiers go
    // on from there.
    std::size_t argIndex_ = 0;
};

const TVarRec& TFormatter::NextArg()
{
    if (argIndex_ >= count_)
        throw EConvertError(Format(SysConst::SArgumentMissing, format_));
    return args_[argIndex_++];
}

// A '*' uses up an integer argument, and a negative one reads the same as an absent number.
int TFormatter::ReadNumber(size_t& pos)
{
    if (pos < format_.size() && format_[pos] == '*') {
        ++pos;
        const TVarRec& a = NextArg();
        if (a.kind != TVarRec::vtInteger && a.kind != TVarRec::vtInt64)
            Invalid();
        return a.i < 0 ? -1 : static_cast<int>(a.i);
    }
    if (pos >= format_.size() || format_[pos] < '0' || format_[pos] > '9')
        return -1;
    long n = 0;
    while (pos < format_.size() && format_[pos] >= '0' && format_[pos] <= '9') {
        // Further digits are skipped once n reaches 100000000, so n stays at or below 999999999
        // and fits a 32-bit long; Run then refuses such a width or precision.
        if (n < 100000000)
            n = n * 10 + (format_[pos] - '0');
        ++pos;
    }
    return static_cast<int>(n);
}

String WideToAnsi(const wchar_t* w, std::size_t len)
{
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (len == 0)
        return String();
    // The first call only measures. With an explicit length no terminator is counted or written,
    // and embedded zeros survive.
    int n = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    String s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

String PadZeros(String digits, int precision)
{
    // Compared as int because precision is -1 when absent; as an unsigned number that would ask
    // for a huge padding. "42" with precision 4 becomes "0042".
    if (precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return digits;
}

// Integers are not widened to floats: "%f" with the int 5 ends in Invalid.
String TFormatter::FloatArg(TFloatFormat ff, int precision, int digits, const TVarRec& arg)
{
    if (arg.kind == TVarRec::vtExtended)
        return FormatDecimal(DoubleToDecimal(arg.d), ff, precision, digits, fs_);
    // The caller's precision is replaced by 19, enough for all digits of an Int64.
    if (arg.kind == TVarRec::vtCurrency) // exact: never through a double
        return FormatDecimal(CurrencyRawToDecimal(arg.i), ff, 19, digits, fs_);
    Invalid();
}

String TFormatter::Convert(char type, int precision, const TVarRec& arg)
{
    const bool integer = arg.kind == TVarRec::vtInteger || arg.kind == TVarRec::vtInt64;
    switch (type) {
    case 'd': {
        if (!integer)
            Invalid();
        const bool negative = arg.i < 0;
        // Negated as unsigned, since the lowest Int64 has no positive counterpart. The sign is
        // added after the zeros, so "%.4d" of -42 gives "-0042".
        const UInt64 magnitude = negative ? UInt64(0) - static_cast<UInt64>(arg.i) : static_cast<UInt64>(arg.i);
        String s = PadZeros(std::to_string(magnitude), precision);
        if (negative)
            s.insert(s.begin(), '-');
        return s;
    }
    case 'u': {
        if (!integer)
            Invalid();
        // A 32-bit argument is read as its unsigned bit pattern.
        const UInt64 v = arg.kind == TVarRec::vtInteger ? static_cast<std::uint32_t>(arg.i) : static_cast<UInt64>(arg.i);
        return PadZeros(std::to_string(v), precision);
    }
    case 'x': {
        if (!integer)
            Invalid();
        // Going through uint32 stops sign extension: an int of -1 becomes FFFFFFFF, not sixteen F
        // digits.
        const Int64 v = arg.kind == TVarRec::vtInteger ? static_cast<Int64>(static_cast<std::uint32_t>(arg.i)) : arg.i;
        return IntToHex(v, precision);
    }
    case 's': {
        String s;
        switch (arg.kind) {
        case TVarRec::vtString:
            // An slen of -1 means the length is unknown and the text ends at its terminator; a
            // known length keeps embedded zeros.
            s = arg.slen != static_cast<std::size_t>(-1) ? String(arg.s, arg.slen) : String(arg.s);
            break;
        case TVarRec::vtWideString:
            s = WideToAnsi(arg.w, arg.slen != static_cast<std::size_t>(-1) ? arg.slen : wcslen(arg.w));
            break;
        case TVarRec::vtChar:
            s = String(1, static_cast<char>(arg.i));
            break;
        case TVarRec::vtWideChar: {
            const wchar_t c = static_cast<wchar_t>(arg.i);
            s = WideToAnsi(&c, 1);
            break;
        }
        default:
            Invalid();
        }
        // For text, precision is a maximum length: "%.3s" of "Format" gives "For".
        if (precision >= 0 && static_cast<size_t>(precision) < s.size())
            s.resize(static_cast<size_t>(precision));
        return s;
    }
    case 'f':
        return FloatArg(ffFixed, 15, precision < 0 ? 2 : precision, arg);
    case 'n':
        return FloatArg(ffNumber, 15, precision < 0 ? 2 : precision, arg);
    case 'm':
        return FloatArg(ffCurrency, 15, precision < 0 ? fs_.CurrencyDecimals : precision, arg);
    case 'e':
        // For 'e' and 'g' precision means significant digits, whereas 'f', 'n' and 'm' pass it on
        // as the number of decimals.
        return FloatArg(ffExponent, precision < 0 ? 15 : precision, 3, arg);
    case 'g':
        return FloatArg(ffGeneral, precision < 0 ? 15 : precision, 0, arg);
    case 'p':
        if (arg.kind != TVarRec::vtPointer)
            Invalid();
        return IntToHex(static_cast<Int64>(reinterpret_cast<std::uintptr_t>(arg.p)), 16);
    default:
        Invalid();
    }
}

String TFormatter::Run()
{
    String out;
    size_t pos = 0;
    const size_t n = format_.size();
    while (pos < n) {
        const size_t percent = format_.find('%', pos);
        if (percent == String::npos) {
            out.append(format_, pos, String::npos);
            break;
        }
        out.append(format_, pos, percent - pos);
        pos = percent + 1;
        if (pos < n && format_[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        // %[index:][-][width][.precision]type
        int number = ReadNumber(pos);
        // Only the ':' shows that the number was an index and not a width. After "%1:d" a plain
        // "%d" takes argument 2, counting from 0.
        if (pos < n && format_[pos] == ':') {
            if (number < 0)
                Invalid();
            argIndex_ = static_cast<size_t>(number);
            ++pos;
            number = -1;
        }
        bool left = false;
        // A number already read is the width, and '-' may only stand before it. "%-5d" arrives
        // here with -1, sets left and then reads 5.
        if (number < 0) {
            if (pos < n && format_[pos] == '-') {
                left = true;
                ++pos;
            }
            number = ReadNumber(pos);
        }
        const int width = number;
        int precision = -1;
        if (pos < n && format_[pos] == '.') {
            ++pos;
            precision = ReadNumber(pos);
            // A '.' without digits, or with a negative '*', means precision 0, not the default.
            if (precision < 0)
                precision = 0;
        }
        if (pos >= n)
            Invalid();
        char type = format_[pos++];
        if (type >= 'A' && type <= 'Z')
            type = static_cast<char>(type - 'A' + 'a');
        // Type and limits are checked before NextArg, so a bad specifier is reported as such even
        // when arguments have run out.
        if (String("duxsfnmegp").find(type) == String::npos)
            Invalid();
        if (width > kMaxField || precision > kMaxField)
            Invalid();
        String text = Convert(type, precision, NextArg());
        // Width is a minimum and never cuts: 42 gives "   42" for "%5d" and "42   " for "%-5d".
        if (width > static_cast<int>(text.size())) {
            const String pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        if (out.size() + text.size() > kMaxResult)
            throw EOutOfMemory(SysConst::SOutOfMemory);
        out += text;
    }
    return out;
}

} // namespace

String FormatV(const String& format, const TVarRec* args, std::size_t count, const TFormatSettings& settings)
{
    return TFormatter(format, args, count, settings).Run();
}

String FormatV(const String& format, const TVarRec* args, std::size_t count)
{
    // Reads the global settings at each call, so a change to them shows in the next result.
    return FormatV(format, args, count, FormatSettings);
}
