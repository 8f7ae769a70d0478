#include "classlib/core/ShortPath.h"

#include "classlib/core/WinApi.h"

WideString ShortPathForm(const WideString& path)
{
    // Asked for the size it needs first: a buffer too small gets nothing.
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0)
        return WideString();
    WideString brief(n, L'\0');
    const DWORD got = GetShortPathNameW(path.c_str(), brief.data(), n);
    if (got == 0 || got >= n)
        return WideString();
    brief.resize(got);
    return brief;
}
