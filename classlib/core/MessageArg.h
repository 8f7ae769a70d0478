#pragma once
// Puts one argument into a message text at its "%s" or "%d". The messages
// of the object model carry at most one argument, and raising them must not
// depend on the full formatter.
#include "Types.h"

inline String InsertArg(const char* format, const String& arg)
{
    String text = format;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) {
            text.replace(i, 2, arg);
            break;
        }
    }
    return text;
}
