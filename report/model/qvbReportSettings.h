#pragma once
// The report's settings store: an ini file whose sections are registry keys
// under the current user's "\Software\..." key (TRegistryIniFile), used when
// the report's IniFile names such a key; TqvbReport::OpenSettingsStore picks
// it or a plain ini file.
#include "classlib/core/IniFiles.h"

class TRegistryIniFile : public TCustomIniFile {
    XMLT_CLASS(TRegistryIniFile, TCustomIniFile)
    // fileName: the key under HKEY_CURRENT_USER, with or without the
    // leading backslash.
    explicit TRegistryIniFile(const String& fileName);

    // A DWORD value reads as its decimal text.
    String ReadString(const String& section, const String& ident, const String& def) override;
    // Raises EIniFileException when the key cannot be written.
    void WriteString(const String& section, const String& ident, const String& value) override;
    void ReadSection(const String& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    void ReadSectionValues(const String& section, TStrings* strings) override;
    void EraseSection(const String& section) override;
    void DeleteKey(const String& section, const String& ident) override;
    // The registry keeps every change at once.
    void UpdateFile() override {}

private:
    String SectionKey(const String& section) const;
    String key_;
};
