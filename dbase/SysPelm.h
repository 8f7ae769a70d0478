#pragma once
// The dBase engine's thin layer over the operating system: locale string
// comparison and case, the wildcard test of the expression language,
// byte-range locks, flushing, truncation, the Windows directory and the
// ANSI <-> OEM translation tables.
//
// Nothing here raises: failures come back as false or -1 and the callers
// turn them into the engine's messages.
#include "classlib/core/Types.h"

// The tables are filled once at start-up (unit "SysPelm"). Codes 0..32 map to
// themselves; on 33..255 the two are inverse permutations, so a text
// translated one way and back is unchanged.
extern Byte AnsiToOemTable[256];
extern Byte OemToAnsiTable[256];

// How long a caller keeps trying a refused lock, and the pause between
// attempts: LockWaitMs / LockRetryMs = 100 attempts.
inline constexpr Word LockWaitMs = 5000;
inline constexpr Word LockRetryMs = 50;

// Comparisons by the user's default locale: -1, 0 or 1.
int CompareCollated(const char* a, int lengthA, const char* b, int lengthB);
int CompareCollatedNoCase(const char* a, int lengthA, const char* b, int lengthB);
int CompareCollatedZ(const char* a, const char* b);
int CompareCollatedZNoCase(const char* a, const char* b);
inline int CompareCollated(const String& a, const String& b)
{
    return CompareCollated(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}
inline int CompareCollatedNoCase(const String& a, const String& b)
{
    return CompareCollatedNoCase(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

String UpperCaseLocale(const String& s);
String LowerCaseLocale(const String& s);
// Case mapping of text that may be kept in the OEM set (oem true): the
// locale maps ANSI letters only, so OEM text goes to ANSI and back around it.
String UpperCaseText(const String& s, bool oem);
String LowerCaseText(const String& s, bool oem);

// 1-based position of sub in s, 0 when absent (or when sub is empty).
int PosOf(const String& sub, const String& s);
// "*" any run, "?" any one character; a position, 0 for no match. The test
// is not anchored, and "?" counts by position from the start of the text.
int WildcardMatch(const String& pattern, const String& text);

// File primitives on Windows file handles (as in Files.h).
bool FlushHandle(NativeUInt handle);
// 0 on success, -1 when positioning or setting the end fails.
int TruncateHandle(NativeUInt handle, Int64 size);
// One attempt, no waiting.
bool LockBytes(NativeUInt handle, UInt64 offset, UInt64 length);
bool UnlockBytes(NativeUInt handle, UInt64 offset, UInt64 length);
void SleepMs(Cardinal milliseconds);
String WindowsDirectory();

// Translation through the tables; source and destination may be one buffer.
void AnsiToOemBytes(const void* source, void* destination, int count);
void OemToAnsiBytes(const void* source, void* destination, int count);
String AnsiToOemString(const String& s);
String OemToAnsiString(const String& s);
