#include "SettingsFile.h"

#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

WideString DefaultSettingsFileName()
{
    const WideString program = ProgramFileName();
    return program.substr(0, program.find_last_of(L"\\/:") + 1) + L"XMLTsavmiron.ini";
}

namespace {

// A name past the narrow limit goes to the system in its "\\?\" form.
WideString ProfileName(const WideString& name)
{
    if (name.size() < MAX_PATH || name.compare(0, 4, L"\\\\?\\") == 0)
        return name;
    WideString full(name.size() + MAX_PATH, L'\0');
    const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return name;
    full.resize(n);
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace

TSettingsFile::TSettingsFile(const WideString& fileName) : fileName_(ProfileName(fileName)), shownName_(fileName) {}

String TSettingsFile::ReadString(const String& section, const String& key, const String& def) const
{
    const WideString wideSection = StringToWide(section);
    const WideString wideKey = StringToWide(key);
    const WideString wideDef = StringToWide(def);
    std::vector<wchar_t> buffer(2048);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideDef.c_str(),
                                                 buffer.data(), size, fileName_.c_str());
        // A value that fills the buffer comes back cut to size - 1.
        if (n != size - 1 || buffer.size() >= (1u << 20))
            return WideToString(WideString(buffer.data(), n));
        buffer.resize(buffer.size() * 4);
    }
}

void TSettingsFile::WriteString(const String& section, const String& key, const String& value)
{
    if (!WritePrivateProfileStringW(StringToWide(section).c_str(), StringToWide(key).c_str(),
                                    StringToWide(value).c_str(), fileName_.c_str()))
        throw EIniFileException(Format(SysConst::SIniFileWriteError, WideToString(shownName_)));
}
