#pragma once
// Wide (UTF-16) string list of text objects, streamed as UTF-8 lines, and
// conversions between 8-bit text in a font character set's code page and
// wide text.
#include "classlib/core/Types.h"
#include "classlib/core/WideStringList.h"

// The wide lines of text objects. Form texts store them as the defined
// property "UTF8" (a list of UTF-8 strings); the older "Strings" (8-bit or
// wide entries) is read too.
class TqvbWideStringList : public TWideStringList {
    XMLT_CLASS(TqvbWideStringList, TWideStringList)

    void DefineProperties(TFiler* filer) override;

private:
    void ReadStrings(class TReader* reader);
    void ReadUTF8(class TReader* reader);
    void WriteUTF8(class TWriter* writer);
};

// The code page of a font character set: the system's ANSI code page for
// DEFAULT_CHARSET, 2 (Macintosh) for MAC_CHARSET, 1 (OEM) for OEM_CHARSET,
// the set's own ANSI code page otherwise. An unknown set raises EOSError.
unsigned CharsetToCodePage(int charset);
// Conversions in codePage, or in the character set's code page when
// codePage is 0.
WideString AnsiToWideCP(const String& text, int charset, unsigned codePage);
String WideToAnsiCP(const WideString& text, int charset, unsigned codePage);
// The locale to read a data field in for a font with this character set.
unsigned CharsetToLocale(int charset);
