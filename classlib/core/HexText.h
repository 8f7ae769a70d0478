#pragma once
// Bytes as text of hexadecimal digit pairs, as ini files, form texts and
// report files store binary data.
#include <string_view>

#include "Types.h"

// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Each byte as two upper-case digits.
inline String BytesToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    String text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The bytes of the whole digit pairs of `text` (a last odd digit is not
// read); false, with `bytes` undefined, at the first character that is no
// hexadecimal digit.
inline bool HexToBytes(std::string_view text, String& bytes)
{
    bytes.assign(text.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigitValue(text[2 * i]);
        const int lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}
