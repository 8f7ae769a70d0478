#pragma once
// Ini files of the class library: the common reading and writing of typed
// values (TCustomIniFile), ini files through the system's profile functions
// (TIniFile) and ini text held wholly in memory (TMemIniFile).
#include <memory>
#include "Types.h"

class TStream;
class TStrings;
class TStringList;

class TCustomIniFile : public TObject {
    XMLT_CLASS(TCustomIniFile, TObject)
    // A class reference builds any ini file class from its file name.
    using CreateArgs = TCreateArgs<String>;

    explicit TCustomIniFile(const String& fileName) : fileName_(fileName) {}
    ~TCustomIniFile() override = default;

    const String& FileName() const { return fileName_; }

    virtual String ReadString(const String& section, const String& ident, const String& def) = 0;
    virtual void WriteString(const String& section, const String& ident, const String& value) = 0;

    // Decimal, or hexadecimal after "$" or "0x"; any other text gives def.
    Integer ReadInteger(const String& section, const String& ident, Integer def);
    void WriteInteger(const String& section, const String& ident, Integer value);
    // "0" is false and any other integer true; other text gives def.
    bool ReadBool(const String& section, const String& ident, bool def);
    // Written as "1" or "0".
    void WriteBool(const String& section, const String& ident, bool value);
    // Values in the user's locale format; text that does not convert gives def.
    double ReadFloat(const String& section, const String& ident, double def);
    void WriteFloat(const String& section, const String& ident, double value);
    double ReadDate(const String& section, const String& ident, double def);
    void WriteDate(const String& section, const String& ident, double value);
    double ReadDateTime(const String& section, const String& ident, double def);
    void WriteDateTime(const String& section, const String& ident, double value);
    double ReadTime(const String& section, const String& ident, double def);
    void WriteTime(const String& section, const String& ident, double value);

    // Binary data as hexadecimal text, two digits a byte. Read appends the
    // decoded bytes to value at its position and returns how many; a value
    // that is missing or not hexadecimal gives 0 and writes nothing.
    int ReadBinaryStream(const String& section, const String& name, TStream* value);
    // Writes value from its start to its end.
    void WriteBinaryStream(const String& section, const String& name, TStream* value);
    // Each clears `strings` first. ReadSection gives the keys of a section,
    // ReadSections the section names, ReadSectionValues "key=value" lines.
    virtual void ReadSection(const String& section, TStrings* strings) = 0;
    virtual void ReadSections(TStrings* strings) = 0;
    virtual void ReadSectionValues(const String& section, TStrings* strings) = 0;
    // A section counts as present when it has at least one key.
    bool SectionExists(const String& section);
    virtual bool ValueExists(const String& section, const String& ident);
    virtual void EraseSection(const String& section) = 0;
    virtual void DeleteKey(const String& section, const String& ident) = 0;
    // Makes the file on disk hold every change made so far.
    virtual void UpdateFile() = 0;

protected:
    String fileName_;
};

// An ini file read and written through the system's profile functions, so
// every change reaches the file at once. The file name is passed on as it
// is: a name without a folder is looked for by the system in the Windows
// folder, not in the current one, so callers give full paths.
// A refused write raises EIniFileException("Unable to write to <file>").
class TIniFile : public TCustomIniFile {
    XMLT_CLASS(TIniFile, TCustomIniFile)
    explicit TIniFile(const String& fileName) : TCustomIniFile(fileName) {}

    String ReadString(const String& section, const String& ident, const String& def) override;
    void WriteString(const String& section, const String& ident, const String& value) override;
    void ReadSection(const String& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    void ReadSectionValues(const String& section, TStrings* strings) override;
    void EraseSection(const String& section) override;
    void DeleteKey(const String& section, const String& ident) override;
    void UpdateFile() override;
};

// Ini text held in memory: a list of sections, each a TStringList of its
// lines ("key=value", and comment lines starting with ';', which are kept
// but are not keys). Section and key order is that of the text. Names
// compare without case unless CaseSensitive is set. Changes reach the file
// only through UpdateFile; lines before the first section are dropped.
class TMemIniFile : public TCustomIniFile {
    XMLT_CLASS(TMemIniFile, TCustomIniFile)
    // Loads the file when it exists.
    explicit TMemIniFile(const String& fileName);
    ~TMemIniFile() override;

    String ReadString(const String& section, const String& ident, const String& def) override;
    // Replaces the key's line or appends one; an empty value is kept as "key=".
    void WriteString(const String& section, const String& ident, const String& value) override;
    void ReadSection(const String& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    // The section's lines other than comments, as they stand.
    void ReadSectionValues(const String& section, TStrings* strings) override;
    void EraseSection(const String& section) override;
    void DeleteKey(const String& section, const String& ident) override;
    // Writes the whole text to FileName (EFCreateError when it cannot).
    void UpdateFile() override;

    void Clear();
    // Replaces list's contents with the ini text: "[section]", its lines,
    // then an empty line, per section.
    void GetStrings(TStrings* list);
    // Replaces the contents with the ini text in list (blanks around names
    // and values are trimmed).
    void SetStrings(TStrings* list);
    // Takes another file name; with reload the contents are read from it.
    void Rename(const String& fileName, bool reload);

    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);

    // The sections in their order (a name may come twice; lookups find the
    // first), each with its lines as they stand, for readers that go
    // through the whole text once; the lists stay the object's.
    int SectionCount() const;
    String SectionName(int index) const;
    const TStringList* SectionLines(int index) const;

private:
    TStringList* AddSection(const String& section);
    TStringList* FindSection(const String& section) const;
    void LoadValues();

    std::unique_ptr<TStringList> sections_; // section names, each owning its lines' list
    bool caseSensitive_ = false;
};
