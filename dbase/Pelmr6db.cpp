#include "dbase/Pelmr6db.h"

#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "dbase/SysPelm.h"

namespace {

TStringList* gAliasList = nullptr;

void InitializeAliases()
{
    if (!gAliasList)
        gAliasList = new TStringList();
    ReadAliasConfiguration();
}

void FinalizeAliases()
{
    FreeAndNil(gAliasList);
}

const TUnitRegistration aliasUnit("Pelmr6db", urDBase + 2, &InitializeAliases, &FinalizeAliases);

bool IsDefaultDirectory(const String& name)
{
    return AnsiCompareText(name, DefaultDirectoryName) == 0;
}

String ProgramFolder()
{
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return ExtractFilePath(String(buffer, n));
}

} // namespace

TStringList* AliasList()
{
    if (!gAliasList)
        gAliasList = new TStringList();
    return gAliasList;
}

String AliasConfigurationFile()
{
    return IncludeTrailingBackslash(WindowsDirectory()) + "pelmira.cfg";
}

void ReadAliasConfiguration()
{
    ReadAliasConfiguration(AliasConfigurationFile());
}

void ReadAliasConfiguration(const String& fileName)
{
    TStringList* list = AliasList();
    list->Clear();
    if (!FileExists(fileName))
        return;
    TMemIniFile ini(fileName);
    ini.ReadSectionValues("Alias", list);
}

String ResolveTableDirectory(const String& databaseName)
{
    String folder;
    if (IsDefaultDirectory(databaseName))
        folder = ProgramFolder();
    else {
        folder = AliasList()->Values(databaseName);
        if (folder.empty())
            folder = databaseName;
    }
    if (!folder.empty())
        folder = IncludeTrailingBackslash(folder);
    return folder;
}

String AdoptDatabaseName(const String& value)
{
    if (IsDefaultDirectory(value))
        return value;
    String name = value;
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    if (!name.empty() && AliasList()->Values(name).empty())
        AliasList()->Add(name + "=" + name);
    return name;
}
