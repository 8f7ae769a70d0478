#pragma once
// Format: the class library's printf-like formatting with its own rules
// (%d %u %x %s %f %e %g %n %m %p, index, width, precision, '-' and '*').
#include <cstddef>
#include "Types.h"

class Currency;
struct TFormatSettings;

// One argument of Format, as the class library's open array of const.
class TVarRec {
public:
    enum Kind { vtInteger, vtInt64, vtExtended, vtCurrency, vtString, vtWideString, vtChar,
                vtWideChar, vtPointer, vtBoolean };

    TVarRec(int v) : kind(vtInteger), i(v) {}
    TVarRec(unsigned v) : kind(vtInt64), i(static_cast<Int64>(v)) {}
    TVarRec(long v) : kind(vtInteger), i(v) {}
    TVarRec(unsigned long v) : kind(vtInt64), i(static_cast<Int64>(v)) {}
    TVarRec(long long v) : kind(vtInt64), i(v) {}
    TVarRec(unsigned long long v) : kind(vtInt64), i(static_cast<Int64>(v)) {}
    TVarRec(short v) : kind(vtInteger), i(v) {}
    TVarRec(unsigned short v) : kind(vtInteger), i(v) {}
    TVarRec(double v) : kind(vtExtended), d(v) {}
    TVarRec(float v) : kind(vtExtended), d(v) {}
    TVarRec(long double v) : kind(vtExtended), d(static_cast<double>(v)) {}
    TVarRec(bool v) : kind(vtBoolean), i(v ? 1 : 0) {}
    TVarRec(char v) : kind(vtChar), i(static_cast<unsigned char>(v)) {}
    TVarRec(wchar_t v) : kind(vtWideChar), i(v) {}
    TVarRec(const char* v) : kind(vtString), s(v ? v : "") {}
    TVarRec(const String& v) : kind(vtString), s(v.c_str()), slen(v.size()) {}
    TVarRec(const wchar_t* v) : kind(vtWideString), w(v ? v : L"") {}
    TVarRec(const WideString& v) : kind(vtWideString), w(v.c_str()), slen(v.size()) {}
    TVarRec(const void* v) : kind(vtPointer), p(v) {}
    TVarRec(const Currency& v);
    TVarRec(std::nullptr_t) : kind(vtPointer), p(nullptr) {}

    Kind kind;
    union {
        Int64 i;           // integers, chars, Booleans, Currency (ten-thousandths)
        double d;
        const char* s;     // points into the caller's string for the call only
        const wchar_t* w;
        const void* p;
    };
    std::size_t slen = static_cast<std::size_t>(-1); // length when known (strings may hold #0)
};

String FormatV(const String& format, const TVarRec* args, std::size_t count);
String FormatV(const String& format, const TVarRec* args, std::size_t count, const TFormatSettings& settings);

template <class... A>
String Format(const String& format, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return FormatV(format, nullptr, 0);
    } else {
        const TVarRec recs[] = {TVarRec(args)...};
        return FormatV(format, recs, sizeof...(A));
    }
}

template <class... A>
String Format(const String& format, const TFormatSettings& settings, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return FormatV(format, nullptr, 0, settings);
    } else {
        const TVarRec recs[] = {TVarRec(args)...};
        return FormatV(format, recs, sizeof...(A), settings);
    }
}
