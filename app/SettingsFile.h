#pragma once
// The program's settings file beside its executable, read and written
// through the system's wide profile calls: the program's folder may be
// named with characters outside the code page or lie deeper than the
// 260 characters the narrow calls take (such a folder is named by its
// short form). The file's text stays in the code
// page, as the narrow calls kept it, so settings written before are read.
#include "classlib/core/Types.h"

// "XMLTsavmiron.ini" in the folder of the running program.
WideString DefaultSettingsFileName();

class TSettingsFile {
public:
    explicit TSettingsFile(const WideString& fileName);

    String ReadString(const String& section, const String& key, const String& def) const;
    // A refused write raises EIniFileException("Unable to write to <file>.").
    void WriteString(const String& section, const String& key, const String& value);

private:
    WideString fileName_; // as the profile calls are given it
    WideString shownName_;
};
