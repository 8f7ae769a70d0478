#include "report/model/qvbUnicodeUtils.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

void TqvbWideStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(Format(SysConst::SListIndexError, index));
}

WideString TqvbWideStringList::Strings(int index) const
{
    CheckIndex(index);
    return items_[index].text;
}

void TqvbWideStringList::SetStrings(int index, const WideString& s)
{
    CheckIndex(index);
    items_[index].text = s;
}

TObject* TqvbWideStringList::Objects(int index) const
{
    return reinterpret_cast<TObject*>(Data(index));
}

void TqvbWideStringList::SetObjects(int index, TObject* obj)
{
    SetData(index, reinterpret_cast<NativeInt>(obj));
}

NativeInt TqvbWideStringList::Data(int index) const
{
    CheckIndex(index);
    return items_[index].data;
}

void TqvbWideStringList::SetData(int index, NativeInt value)
{
    CheckIndex(index);
    items_[index].data = value;
}

int TqvbWideStringList::Add(const WideString& s)
{
    return AddObject(s, nullptr);
}

int TqvbWideStringList::AddObject(const WideString& s, TObject* obj)
{
    items_.push_back(Item{s, reinterpret_cast<NativeInt>(obj)});
    return Count() - 1;
}

void TqvbWideStringList::Insert(int index, const WideString& s)
{
    if (index < 0 || index > Count())
        throw EStringListError(Format(SysConst::SListIndexError, index));
    items_.insert(items_.begin() + index, Item{s, 0});
}

void TqvbWideStringList::Delete(int index)
{
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TqvbWideStringList::Clear()
{
    items_.clear();
}

void TqvbWideStringList::AddStrings(const TqvbWideStringList* other)
{
    if (other == this) {
        std::vector<Item> copy = items_;
        items_.insert(items_.end(), copy.begin(), copy.end());
        return;
    }
    items_.insert(items_.end(), other->items_.begin(), other->items_.end());
}

WideString TqvbWideStringList::Text() const
{
    WideString out;
    for (const Item& item : items_) {
        out += item.text;
        out += L"\r\n";
    }
    return out;
}

void TqvbWideStringList::SetText(const WideString& text)
{
    Clear();
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && text[end] != L'\r' && text[end] != L'\n')
            ++end;
        Add(text.substr(start, end - start));
        if (end < n && text[end] == L'\r')
            ++end;
        if (end < n && text[end] == L'\n')
            ++end;
        start = end;
    }
}

void TqvbWideStringList::Assign(TPersistent* source)
{
    if (auto* list = dynamic_cast<TqvbWideStringList*>(source)) {
        if (list != this)
            items_ = list->items_;
        return;
    }
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        Clear();
        for (int i = 0; i < strings->Count(); ++i)
            AddObject(StringToWide(strings->Strings(i)), strings->Objects(i));
        return;
    }
    inherited::Assign(source);
}

void TqvbWideStringList::DefineProperties(TFiler* filer)
{
    inherited::DefineProperties(filer);
    // "Strings" is only read: streams of older versions hold it.
    filer->DefineProperty("Strings", [this](TReader* r) { ReadStrings(r); }, nullptr, false);
    filer->DefineProperty("UTF8", [this](TReader* r) { ReadUTF8(r); }, [this](TWriter* w) { WriteUTF8(w); },
                          Count() > 0);
}

void TqvbWideStringList::ReadStrings(TReader* reader)
{
    Clear();
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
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
    for (const Item& item : items_)
        writer->WriteString(UTF8Encode(item.text));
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
        if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<NativeUInt>(charset)), &info,
                                  TCI_SRCCHARSET))
            RaiseLastOSError();
        return info.ciACP;
    }
    }
}

WideString AnsiToWideCP(const String& text, int charset, unsigned codePage)
{
    if (codePage == 0)
        codePage = CharsetToCodePage(charset);
    if (text.empty())
        return WideString();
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
    return GetThreadLocale();
}
