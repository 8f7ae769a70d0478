#include "SettingsFile.h"

#include <vector>

#include "classlib/core/ShortPath.h"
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

// The profile calls take no name past MAX_PATH, not even in the "\\?\"
// form: a longer one names the file by its folder's short form, where the
// volume keeps one (otherwise the name is given as it is).
WideString ShortFolderForm(const WideString& folder)
{
    for (const WideString& asked : {folder, L"\\\\?\\" + folder}) {
        const WideString shortForm = ShortPathForm(asked);
        if (!shortForm.empty())
            return shortForm.compare(0, 4, L"\\\\?\\") == 0 ? shortForm.substr(4) : shortForm;
    }
    return folder;
}

WideString ProfileName(const WideString& name)
{
    const std::size_t cut = name.find_last_of(L"\\/");
    if (name.size() < MAX_PATH || cut == WideString::npos)
        return name;
    const WideString shortName = ShortFolderForm(name.substr(0, cut)) + name.substr(cut);
    return shortName.size() < MAX_PATH ? shortName : name;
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
