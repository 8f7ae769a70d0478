#pragma once
// Table aliases: names that data sets turn into folders. The list is read
// from section "Alias" of "pelmira.cfg" in the Windows directory at start-up
// (unit "Pelmr6db"); data sets only add to it.
#include "classlib/core/Types.h"

class TStringList;

inline constexpr const char* DefaultDirectoryName = "Default Directory";

// The process-wide list of "name=value" lines.
TStringList* AliasList();
// "pelmira.cfg" in the Windows directory.
String AliasConfigurationFile();
// Replaces the list by the lines of section "Alias" of the configuration
// file (empty when the file or its section is missing).
void ReadAliasConfiguration();
void ReadAliasConfiguration(const String& fileName);
// The folder, with a trailing "\", for a database name: the program's folder
// for "Default Directory", else the alias value, else the name itself.
String ResolveTableDirectory(const String& databaseName);
// The form in which a data set stores a new database name: without a
// trailing "\" (except "Default Directory"); an unknown name is added to the
// list as an alias of itself.
String AdoptDatabaseName(const String& value);
