/*
 * Compares, recases and wildcard-tests text, translates it between the ANSI and OEM character
 * sets, and wraps a few Windows file calls. BuildTranslationTables fills two global tables through
 * the unit registration; the byte and string translators and the OEM branch of the case functions
 * just look bytes up in them, so they depend on that step having run. The comparisons share
 * Collate and differ in the case flag and in whether lengths are passed. The file functions keep
 * no state and act directly on the caller's handle.
 */
#include "dbase/SysPelm.h"

#include <cstring>
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

Byte AnsiToOemTable[256];
Byte OemToAnsiTable[256];

namespace {

constexpr int FirstTranslated = 33; // codes below pass through both ways

int Sign(int r)
{
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int Collate(DWORD flags, const char* a, int la, const char* b, int lb)
{
    // CompareStringA answers 1, 2, 3 for less, equal, greater (0 on failure,
    // which counts as equal: nothing better can be said then).
    int r = CompareStringA(LOCALE_USER_DEFAULT, flags, a, la, b, lb);
    // Shifts 1, 2, 3 to -1, 0, 1, so 0 can stand for both equality and failure.
    return r == 0 ? 0 : r - 2;
}

// Bytes of one code page as the other's, through UTF-16 (the kernel's
// conversion, which the windowing library's own ANSI/OEM calls make too).
void Recode(char* buffer, int n, UINT from, UINT to)
{
    // The UTF-16 copy lets buffer be both input and output. It holds 256 units, so n may not
    // exceed 256; the table builder passes 223.
    wchar_t w[256];
    const int wn = MultiByteToWideChar(from, 0, buffer, n, w, 256);
    // A character missing from the target page becomes a similar one or the system default, often
    // '?'. No error is reported; the round trip in BuildTranslationTables is what reveals it.
    WideCharToMultiByte(to, 0, w, wn, buffer, n, nullptr, nullptr);
}

bool Occurs(const Byte* candidates, Byte value)
{
    for (int c = FirstTranslated; c < 256; ++c)
        if (candidates[c] == value)
            return true;
    return false;
}

// The system's ANSI <-> OEM conversion is not one-to-one (several ANSI
// characters fold onto one OEM character, some have none). The tables keep
// what converts both ways and fill the rest with unused codes, so that
// translating is always reversible.
void BuildTranslationTables()
{
    Byte candidate[256];
    Byte back[256];
    for (int c = 0; c < 256; ++c)
        candidate[c] = back[c] = static_cast<Byte>(c);

    // 256 - 33 = 223 codes, kept in buffer from index 0, so buffer[i] belongs to code 33 + i.
    const int n = 256 - FirstTranslated;
    char buffer[256];
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(FirstTranslated + i);
    Recode(buffer, n, CP_ACP, CP_OEMCP);
    for (int i = 0; i < n; ++i)
        candidate[FirstTranslated + i] = static_cast<Byte>(buffer[i]);
    Recode(buffer, n, CP_OEMCP, CP_ACP);
    for (int i = 0; i < n; ++i)
        back[FirstTranslated + i] = static_cast<Byte>(buffer[i]);

    // From here 0 means "no code yet". If a character turns into '?' (63) and comes back as 63,
    // back[c] differs from c and its entry is cleared.
    for (int c = FirstTranslated; c < 256; ++c)
        if (back[c] != c || back[c] < FirstTranslated || candidate[c] < FirstTranslated)
            candidate[c] = 0;

    // Several characters on one code: the lowest keeps it.
    for (int i = 1; i < 256; ++i) {
        if (candidate[i] == 0)
            continue;
        for (int j = 1; j < 256; ++j)
            if (j != i && candidate[j] == candidate[i])
                candidate[j] = 0;
    }

    // Characters that can keep their own code are settled before the free codes are handed out;
    // otherwise the next loop could give such a code to another character.
    for (int c = FirstTranslated; c < 256; ++c)
        if (candidate[c] == 0 && !Occurs(candidate, static_cast<Byte>(c)))
            candidate[c] = static_cast<Byte>(c);

    for (int c = FirstTranslated; c < 256; ++c) {
        if (candidate[c] != 0)
            continue;
        // A free code is always found: 223 characters share 223 codes and no code is used twice,
        // so each character still waiting leaves one code unused.
        for (int free = FirstTranslated; free < 256; ++free)
            if (!Occurs(candidate, static_cast<Byte>(free))) {
                candidate[c] = static_cast<Byte>(free);
                break;
            }
    }

    std::memcpy(AnsiToOemTable, candidate, sizeof AnsiToOemTable);
    for (int c = 0; c < FirstTranslated; ++c)
        OemToAnsiTable[c] = static_cast<Byte>(c);
    // Inverts the finished table by search. Codes below 33 map to themselves, so they can't match
    // o, and the permutation gives each o exactly one c.
    for (int o = FirstTranslated; o < 256; ++o) {
        OemToAnsiTable[o] = static_cast<Byte>(o);
        for (int c = 0; c < 256; ++c)
            if (AnsiToOemTable[c] == o) {
                OemToAnsiTable[o] = static_cast<Byte>(c);
                break;
            }
    }
}

void Translate(const Byte* table, const void* source, void* destination, int count)
{
    const auto* s = static_cast<const Byte*>(source);
    auto* d = static_cast<Byte*>(destination);
    // Each byte is read before its own slot is written and the length never changes, which is why
    // translating in place works.
    for (int i = 0; i < count; ++i)
        d[i] = table[s[i]];
}

String TranslateString(const Byte* table, const String& s)
{
    String r(s.size(), '\0');
    Translate(table, s.data(), r.data(), static_cast<int>(s.size()));
    return r;
}

// Until this registration runs the builder, both tables are all zeros and would translate every
// byte to zero.
const TUnitRegistration sysPelmUnit("SysPelm", urDBase, &BuildTranslationTables, nullptr);

} // namespace

int CompareCollated(const char* a, int lengthA, const char* b, int lengthB)
{
    return Sign(Collate(0, a, lengthA, b, lengthB));
}

int CompareCollatedNoCase(const char* a, int lengthA, const char* b, int lengthB)
{
    return Sign(Collate(NORM_IGNORECASE, a, lengthA, b, lengthB));
}

int CompareCollatedZ(const char* a, const char* b)
{
    // A length of -1 makes CompareStringA read up to the terminating zero, so both texts must be
    // zero-terminated.
    return Sign(Collate(0, a, -1, b, -1));
}

int CompareCollatedZNoCase(const char* a, const char* b)
{
    return Sign(Collate(NORM_IGNORECASE, a, -1, b, -1));
}

String UpperCaseLocale(const String& s)
{
    return AnsiUpperCase(s);
}

String LowerCaseLocale(const String& s)
{
    return AnsiLowerCase(s);
}

String UpperCaseText(const String& s, bool oem)
{
    // The locale step sees ANSI bytes only; the result goes back through the inverse table, so its
    // length equals that of the ANSI result.
    return oem ? AnsiToOemString(UpperCaseLocale(OemToAnsiString(s))) : UpperCaseLocale(s);
}

String LowerCaseText(const String& s, bool oem)
{
    return oem ? AnsiToOemString(LowerCaseLocale(OemToAnsiString(s))) : LowerCaseLocale(s);
}

int PosOf(const String& sub, const String& s)
{
    return Pos(sub, s);
}

int WildcardMatch(const String& pattern, const String& text)
{
    // This length test also keeps t[i] below in range, since p never grows longer than pattern.
    if (pattern.empty() || text.size() < pattern.size())
        return 0;
    String p = pattern;
    const bool leadingStar = p.front() == '*';
    if (leadingStar) {
        if (p == "*")
            return 1;
        p.erase(0, 1);
    }
    if (p.back() == '*') {
        // Reached only for "**", since a lone "*" has already returned. After the erase p still
        // has a character, so back() is valid.
        if (p == "*")
            return 1;
        p.pop_back();
    }
    String t = text;
    // Copies each "?" of the pattern into the same place of the text, so a plain search matches
    // it: "a?c*" against "abcd" searches "a?c" in "a?cd" and gives 1.
    if (!leadingStar)
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i] == '?')
                t[i] = '?';
    return PosOf(p, t);
}

bool FlushHandle(NativeUInt handle)
{
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

int TruncateHandle(NativeUInt handle, Int64 size)
{
    LARGE_INTEGER to;
    to.QuadPart = size;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    // SetEndOfFile cuts at the file pointer, so the pointer moves first. It stays at the new end,
    // and callers must position again before reading or writing elsewhere.
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return -1;
    return 0;
}

bool LockBytes(NativeUInt handle, UInt64 offset, UInt64 length)
{
    // Offset and length are each split into low and high 32-bit halves. LockFile returns at once
    // when the range is taken, leaving retries to the caller.
    return LockFile(reinterpret_cast<HANDLE>(handle), static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                    static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != 0;
}

bool UnlockBytes(NativeUInt handle, UInt64 offset, UInt64 length)
{
    // Windows releases a range only as it was locked, so pass the same offset and length as to
    // LockBytes.
    return UnlockFile(reinterpret_cast<HANDLE>(handle), static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                      static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != 0;
}

void SleepMs(Cardinal milliseconds)
{
    Sleep(milliseconds);
}

String WindowsDirectory()
{
    char buffer[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    // 0 means failure, and a value above MAX_PATH is the size needed, not a length; both give an
    // empty string.
    if (n == 0 || n > MAX_PATH)
        return String();
    return String(buffer, n);
}

void AnsiToOemBytes(const void* source, void* destination, int count)
{
    Translate(AnsiToOemTable, source, destination, count);
}

void OemToAnsiBytes(const void* source, void* destination, int count)
{
    Translate(OemToAnsiTable, source, destination, count);
}

String AnsiToOemString(const String& s)
{
    return TranslateString(AnsiToOemTable, s);
}

String OemToAnsiString(const String& s)
{
    return TranslateString(OemToAnsiTable, s);
}
