/*
 * Streams wide string lists as component properties and converts text between UTF-16 and code
 * pages chosen by Windows charset. Lists are written only as UTF-8 but read in two forms. Both
 * conversions use a given code page, or ask CharsetToCodePage when it is 0, and call the system
 * twice: once for the length, once to fill the result.
 */
#include "report/model/qvbUnicodeUtils.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

void TqvbWideStringList::DefineProperties(TFiler* filer)
{
    inherited::DefineProperties(filer);
    // "Strings" is only read: streams of older versions hold it.
    filer->DefineProperty("Strings", [this](TReader* r) { ReadStrings(r); }, nullptr, false);
    // An empty list writes no property at all.
    filer->DefineProperty("UTF8", [this](TReader* r) { ReadUTF8(r); }, [this](TWriter* w) { WriteUTF8(w); },
                          Count() > 0);
}

void TqvbWideStringList::ReadStrings(TReader* reader)
{
    // Reading replaces the list's content instead of adding to it.
    Clear();
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        // Wide and narrow items may be mixed in one list, so the type is checked for each item.
        if (reader->NextValue() == vaWString)
            Add(reader->ReadWideString());
        else
            Add(StringToWide(reader->ReadString()));
    }
    reader->ReadListEnd();
}

void TqvbWideStringList::ReadUTF8(TReader* reader)
{
    Clear();
    reader->ReadListBegin();
    while (!reader->EndOfList())
        Add(UTF8Decode(reader->ReadString()));
    reader->ReadListEnd();
}

void TqvbWideStringList::WriteUTF8(TWriter* writer)
{
    writer->WriteListBegin();
    for (int i = 0; i < Count(); ++i)
        writer->WriteString(UTF8Encode(Strings(i)));
    writer->WriteListEnd();
}

// --- code pages -------------------------------------------------------------

unsigned CharsetToCodePage(int charset)
{
    switch (charset) {
    case DEFAULT_CHARSET:
        return GetACP();
    case MAC_CHARSET:
        return CP_MACCP;
    case OEM_CHARSET:
        return CP_OEMCP;
    default: {
        CHARSETINFO info = {};
        // With TCI_SRCCHARSET the system expects the charset number itself in the pointer
        // argument, not an address, hence the cast.
        if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<NativeUInt>(charset)), &info,
                                  TCI_SRCCHARSET))
            RaiseLastOSError();
        return info.ciACP;
    }
    }
}

WideString AnsiToWideCP(const String& text, int charset, unsigned codePage)
{
    // A nonzero code page makes the charset irrelevant. This runs before the test for empty text,
    // so an unknown charset raises an error even then.
    if (codePage == 0)
        codePage = CharsetToCodePage(charset);
    if (text.empty())
        return WideString();
    // The explicit length means no terminating zero is counted or written.
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return WideString();
    WideString out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

String WideToAnsiCP(const WideString& text, int charset, unsigned codePage)
{
    if (codePage == 0)
        codePage = CharsetToCodePage(charset);
    if (text.empty())
        return String();
    // Characters the code page lacks become the system's default character, without an error.
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0)
        return String();
    String out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

unsigned CharsetToLocale(int charset)
{
    static const struct { int charset; unsigned locale; } table[] = {
        {SHIFTJIS_CHARSET, 1041}, {HANGEUL_CHARSET, 1042}, {JOHAB_CHARSET, 2066}, {GB2312_CHARSET, 2052},
        {CHINESEBIG5_CHARSET, 3076}, {GREEK_CHARSET, 1032}, {TURKISH_CHARSET, 1055},
        {VIETNAMESE_CHARSET, 1066}, {HEBREW_CHARSET, 1037}, {ARABIC_CHARSET, 13313}, {BALTIC_CHARSET, 1061},
        {RUSSIAN_CHARSET, 1049}, {THAI_CHARSET, 1054}, {EASTEUROPE_CHARSET, 1029},
    };
    for (const auto& row : table)
        if (row.charset == charset)
            return row.locale;
    // Charsets outside the table, DEFAULT_CHARSET among them, get the calling thread's locale;
    // RUSSIAN_CHARSET, for example, is found and gives 1049.
    return GetThreadLocale();
}
