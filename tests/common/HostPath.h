#pragma once
// The host (Linux) name of a file or folder of the Wine prefix, for host
// programs the tests and benchmarks start through Wine's launcher; empty
// outside Wine.
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

inline String HostPath(const String& path)
{
    using UnixName = char*(CDECL*)(const WCHAR*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return String();
    const WideString wide = StringToWide(path);
    char* name = unixName(wide.c_str());
    if (!name)
        return String();
    String result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Text as one argument of a command line the launcher splits (a space in a
// path of the prefix does not cut it in two; quotes and the backslashes
// before them are escaped).
inline String QuotedArgument(const String& text)
{
    String quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}
