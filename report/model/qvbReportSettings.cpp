/*
 * Keeps report settings in the registry behind the ini file interface: a section is a subkey, an
 * ident is a value in it. Each operation builds the full path with SectionKey and opens the key
 * anew, so no handle stays open between calls. Reads answer a missing key with the default or an
 * empty list, while a failed write raises. The TqvbReport methods at the end choose between this
 * store and a plain ini file, and select the printer named in the print options.
 */
#include "report/model/qvbReportSettings.h"
#include <cstring>
#include <vector>
#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"

namespace {

// An open registry key, closed on every way out.
class TKey {
public:
    TKey(const String& path, bool create)
    {
        // Creating also opens an existing key. Reads and DeleteKey pass false, so looking for a
        // missing section does not leave an empty key behind. On failure Get() returns null.
        LONG rc = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                           nullptr, &key_, nullptr)
                         : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key_);
        if (rc != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~TKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Names of the values (or of the subkeys) of a key.
void ListNames(HKEY key, bool subkeys, TStrings* strings)
{
    char name[1024];
    for (DWORD i = 0;; ++i) {
        // Reset on each turn, because the call replaces it with the length of the name it wrote.
        DWORD size = sizeof(name);
        LONG rc = subkeys ? RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                          : RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        strings->Add(String(name, size));
    }
}

} // namespace

TRegistryIniFile::TRegistryIniFile(const String& fileName) : TCustomIniFile(fileName)
{
    key_ = fileName;
    // Registry paths below a root key must not begin with a backslash: "\Software\App" becomes
    // "Software\App".
    while (!key_.empty() && key_[0] == '\\')
        key_.erase(0, 1);
}

// With key_ "Software\App", section "Form" gives "Software\App\Form"; an empty section means the
// key itself.
String TRegistryIniFile::SectionKey(const String& section) const
{
    return section.empty() ? key_ : key_ + "\\" + section;
}

String TRegistryIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    TKey key(SectionKey(section), false);
    if (!key.Get())
        return def;
    DWORD type = 0, size = 0;
    // The first query asks for the type and size, the second fetches the data.
    if (RegQueryValueExA(key.Get(), ident.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return def;
    // The extra zero byte ends the text even if the value was stored without its terminator.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(key.Get(), ident.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return def;
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), sizeof(v));
        return IntToStr(static_cast<Integer>(v));
    }
    // Other types, such as binary data, count as absent. REG_EXPAND_SZ text is returned with its
    // variables unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return def;
    return String(reinterpret_cast<const char*>(data.data()));
}

void TRegistryIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    TKey key(SectionKey(section), true);
    // The size includes the terminating zero, as REG_SZ expects.
    if (!key.Get() || RegSetValueExA(key.Get(), ident.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        throw EIniFileException("Unable to write to " + FileName());
}

void TRegistryIniFile::ReadSection(const String& section, TStrings* strings)
{
    strings->Clear();
    TKey key(SectionKey(section), false);
    if (key.Get())
        ListNames(key.Get(), false, strings);
}

void TRegistryIniFile::ReadSections(TStrings* strings)
{
    strings->Clear();
    // Lists direct subkeys; sections nested deeper do not appear.
    TKey key(key_, false);
    if (key.Get())
        ListNames(key.Get(), true, strings);
}

void TRegistryIniFile::ReadSectionValues(const String& section, TStrings* strings)
{
    TStringList keys;
    ReadSection(section, &keys);
    strings->Clear();
    // A value of an unsupported type still gets a line, with nothing after the equals sign.
    for (int i = 0; i < keys.Count(); ++i)
        strings->Add(keys[i] + "=" + ReadString(section, keys[i], String()));
}

void TRegistryIniFile::EraseSection(const String& section)
{
    // Removes the key with its values and subkeys. An empty section resolves to key_, so it erases
    // the whole store.
    RegDeleteTreeA(HKEY_CURRENT_USER, SectionKey(section).c_str());
}

void TRegistryIniFile::DeleteKey(const String& section, const String& ident)
{
    TKey key(SectionKey(section), false);
    if (key.Get())
        RegDeleteValueA(key.Get(), ident.c_str());
}

// The report's settings and printer ----------------------------------------------------------

TCustomIniFile* TqvbReport::OpenSettingsStore()
{
    // The prefix is 10 characters, matched with case and with its leading backslash:
    // "Software\App" would open as an ini file. The caller owns the returned object.
    if (IniFile.compare(0, 10, "\\Software\\") == 0)
        return new TRegistryIniFile(IniFile);
    return new TIniFile(IniFile);
}

void TqvbReport::UsePrintOptionsPrinter()
{
    TqvbPrinters* list = GetPrinterList();
    int index = list->IndexOf(PrintOptions()->Printer);
    // A printer that is not in the list leaves the current selection alone.
    if (index != -1)
        list->SetPrinterIndex(index);
}
