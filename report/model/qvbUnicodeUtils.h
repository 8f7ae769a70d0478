#pragma once
// Wide (UTF-16) string list of text objects, streamed as UTF-8 lines, and
// conversions between 8-bit text in a font character set's code page and
// wide text.
#include <vector>
#include "classlib/core/Persistent.h"
#include "classlib/core/Types.h"

// An ordered list of wide lines, each with an object (or a small integer
// such as line flags) beside it. Form texts store it as the defined
// property "UTF8" (a list of UTF-8 strings); the older "Strings" (8-bit or
// wide entries) is read too.
class TqvbWideStringList : public TPersistent {
    XMLT_CLASS(TqvbWideStringList, TPersistent)

    int Count() const { return static_cast<int>(items_.size()); }
    // Indexes outside the list raise EStringListError.
    WideString Strings(int index) const;
    void SetStrings(int index, const WideString& s);
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* obj);
    // The object slot as an integer, for lists that keep flags in it.
    NativeInt Data(int index) const;
    void SetData(int index, NativeInt value);

    int Add(const WideString& s);
    int AddObject(const WideString& s, TObject* obj);
    void Insert(int index, const WideString& s);
    void Delete(int index);
    void Clear();
    void AddStrings(const TqvbWideStringList* other);

    // Every line followed by CR LF.
    WideString Text() const;
    // Lines end at CR LF, LF or CR; a break at the very end adds no line.
    void SetText(const WideString& text);

    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;

private:
    struct Item {
        WideString text;
        NativeInt data;
    };
    void CheckIndex(int index) const;
    void ReadStrings(class TReader* reader);
    void ReadUTF8(class TReader* reader);
    void WriteUTF8(class TWriter* writer);

    std::vector<Item> items_;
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
