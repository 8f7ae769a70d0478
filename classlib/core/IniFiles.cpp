/*
 * Typed ini access is built here on two virtual methods: each typed read or write in
 * TCustomIniFile turns its value into text and goes through ReadString or WriteString, so both
 * storage classes share the same conversions. TIniFile keeps no contents and hands each call to
 * the Windows profile functions. TMemIniFile parses the file once into a list of sections, each
 * with its own list of lines, and works on those. Its edits stay in memory until UpdateFile turns
 * the lists back into text and saves them.
 */
#include "classlib/core/IniFiles.h"

#include <vector>
#include "classlib/core/Conversions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/HexText.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"

namespace {

// Only the first character counts, so a line with blanks before the ';' passes this test only
// after it has been trimmed, as SetStrings does.
bool IsComment(const String& line)
{
    return !line.empty() && line[0] == ';';
}

// Reads a typed value: an empty or unconvertible text leaves def.
template <class Convert>
double ReadConverted(TCustomIniFile& ini, const String& section, const String& ident, double def,
                     Convert convert)
{
    // The empty default makes a missing key and an empty value look alike; both end in def.
    String s = ini.ReadString(section, ident, String());
    if (s.empty())
        return def;
    // Only a conversion error falls back to def; any other exception goes on to the caller.
    try {
        return convert(s);
    } catch (const EConvertError&) {
        return def;
    }
}

} // namespace

// --- TCustomIniFile -----------------------------------------------------------

Integer TCustomIniFile::ReadInteger(const String& section, const String& ident, Integer def)
{
    return StrToIntDef(ReadString(section, ident, String()), def);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, Integer value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool def)
{
    // def travels as 1 or 0 through the same conversion: "5" and "-1" give true, "0" gives false,
    // while "yes" gives def.
    return StrToIntDef(ReadString(section, ident, String()), def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const String& section, const String& ident, double def)
{
    return ReadConverted(*this, section, ident, def, [](const String& s) { return StrToFloat(s); });
}

void TCustomIniFile::WriteFloat(const String& section, const String& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

double TCustomIniFile::ReadDate(const String& section, const String& ident, double def)
{
    return ReadConverted(*this, section, ident, def, [](const String& s) { return StrToDate(s); });
}

void TCustomIniFile::WriteDate(const String& section, const String& ident, double value)
{
    WriteString(section, ident, DateToStr(value));
}

double TCustomIniFile::ReadDateTime(const String& section, const String& ident, double def)
{
    return ReadConverted(*this, section, ident, def, [](const String& s) { return StrToDateTime(s); });
}

void TCustomIniFile::WriteDateTime(const String& section, const String& ident, double value)
{
    WriteString(section, ident, DateTimeToStr(value));
}

double TCustomIniFile::ReadTime(const String& section, const String& ident, double def)
{
    return ReadConverted(*this, section, ident, def, [](const String& s) { return StrToTime(s); });
}

void TCustomIniFile::WriteTime(const String& section, const String& ident, double value)
{
    WriteString(section, ident, TimeToStr(value));
}

// Goes by keys, so a section that holds only comment lines counts as absent here although
// TMemIniFile::ReadSections lists it.
bool TCustomIniFile::SectionExists(const String& section)
{
    TStringList keys;
    ReadSection(section, &keys);
    return keys.Count() > 0;
}

// Looks for the key's name and not its text, so a key stored as "key=" exists even though
// ReadString returns an empty string for it.
bool TCustomIniFile::ValueExists(const String& section, const String& ident)
{
    TStringList keys;
    ReadSection(section, &keys);
    return keys.IndexOf(ident) >= 0;
}

// --- TIniFile -------------------------------------------------------------------

namespace {

// GetPrivateProfileStringA into a buffer that grows until the answer fits.
// With a null section or key the answer is a list of names, each ended by a
// zero; that list is returned as it is.
String ProfileString(const char* section, const char* key, const char* def, const String& fileName)
{
    // The size goes 2048, 8192, 32768 and so on by fours. The limit is tested before growing, so
    // the last try uses 33554432 bytes and its answer is returned even if it was cut.
    std::vector<char> buffer(2048);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, fileName.c_str());
        // A full buffer is reported as size-1 (one value) or size-2 (a list).
        bool truncated = (section && key) ? n == size - 1 : n == size - 2;
        // A value of exactly 2047 characters also fills the first buffer to size-1 and is simply
        // read again with 8192. The string is built with the length n because a list of names
        // contains zeros, at which a plain C string would end.
        if (!truncated || buffer.size() >= (1u << 24))
            return String(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
}

// Cuts a zero-separated list into names: "one", zero, "two" gives two entries. Empty pieces are
// skipped, and the last name needs no closing zero.
void SplitNames(const String& list, TStrings* strings)
{
    strings->BeginUpdate();
    // Runs on every way out, so BeginUpdate is matched even when adding a name raises.
    TScopeExit cleanup([&] { strings->EndUpdate(); });
    strings->Clear();
    std::size_t p = 0;
    while (p < list.size()) {
        std::size_t end = list.find('\0', p);
        if (end == String::npos)
            end = list.size();
        if (end > p)
            strings->Add(list.substr(p, end - p));
        p = end + 1;
    }
}

} // namespace

String TIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    return ProfileString(section.c_str(), ident.c_str(), def.c_str(), fileName_);
}

// An empty value is passed as a pointer to an empty string, which keeps the key. A null pointer in
// that place would remove it, which is how DeleteKey works.
void TIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    if (!WritePrivateProfileStringA(section.c_str(), ident.c_str(), value.c_str(), fileName_.c_str()))
        throw EIniFileException(Format(SysConst::SIniFileWriteError, fileName_));
}

// A null key asks the system for the names of all keys in the section.
void TIniFile::ReadSection(const String& section, TStrings* strings)
{
    SplitNames(ProfileString(section.c_str(), nullptr, nullptr, fileName_), strings);
}

void TIniFile::ReadSections(TStrings* strings)
{
    SplitNames(ProfileString(nullptr, nullptr, nullptr, fileName_), strings);
}

// The system's key list has no values, so each one is fetched by its own ReadString call. The cost
// grows with the number of keys.
void TIniFile::ReadSectionValues(const String& section, TStrings* strings)
{
    TStringList keys;
    ReadSection(section, &keys);
    strings->BeginUpdate();
    TScopeExit cleanup([&] { strings->EndUpdate(); });
    strings->Clear();
    for (int i = 0; i < keys.Count(); ++i)
        strings->Add(keys[i] + "=" + ReadString(section, keys[i], String()));
}

// A null key removes the section together with all its keys.
void TIniFile::EraseSection(const String& section)
{
    if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str()))
        throw EIniFileException(Format(SysConst::SIniFileWriteError, fileName_));
}

void TIniFile::DeleteKey(const String& section, const String& ident)
{
    // A key that is not there is not an error.
    WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, fileName_.c_str());
}

void TIniFile::UpdateFile()
{
    // All nulls: the system writes out whatever it still caches.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str());
}

// --- TMemIniFile --------------------------------------------------------------------

TMemIniFile::TMemIniFile(const String& fileName)
    : TCustomIniFile(fileName), sections_(new TStringList(true))
{
    // Needs sections_ to be built already. Names are compared without case during this first load;
    // a later SetCaseSensitive also reaches the lists made here.
    LoadValues();
}

// Nothing is saved here, so changes not yet written by UpdateFile are lost. The destructor is
// defined in this file because unique_ptr needs the full TStringList type, which the header only
// declares.
TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues()
{
    // A missing file is not an error: the object starts empty, and UpdateFile can create the file
    // later.
    if (fileName_.empty() || !FileExists(fileName_)) {
        Clear();
        return;
    }
    TStringList list;
    list.LoadFromFile(fileName_);
    SetStrings(&list);
}

// Does not look for an existing section of that name; callers wanting only one call FindSection
// first. The new list takes the current case setting and belongs to sections_, so the returned
// pointer is good only until the section is erased or the contents are cleared.
TStringList* TMemIniFile::AddSection(const String& section)
{
    auto* lines = new TStringList;
    lines->SetCaseSensitive(caseSensitive_);
    sections_->AddObject(section, lines);
    return lines;
}

int TMemIniFile::SectionCount() const { return sections_->Count(); }

String TMemIniFile::SectionName(int index) const { return (*sections_)[index]; }

const TStringList* TMemIniFile::SectionLines(int index) const
{
    return static_cast<const TStringList*>(sections_->Objects(index));
}

TStringList* TMemIniFile::FindSection(const String& section) const
{
    int i = sections_->IndexOf(section);
    return i < 0 ? nullptr : static_cast<TStringList*>(sections_->Objects(i));
}

void TMemIniFile::SetCaseSensitive(bool value)
{
    if (caseSensitive_ == value)
        return;
    caseSensitive_ = value;
    sections_->SetCaseSensitive(value);
    // Lists that already exist must be switched one by one; AddSection takes care of later ones.
    for (int i = 0; i < sections_->Count(); ++i)
        static_cast<TStringList*>(sections_->Objects(i))->SetCaseSensitive(value);
}

// def is returned only when the section or key is missing; a key stored as "key=" gives an empty
// string.
String TMemIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    TStringList* lines = FindSection(section);
    if (!lines)
        return def;
    int i = lines->IndexOfName(ident);
    return i < 0 ? def : lines->ValueFromIndex(i);
}

void TMemIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    TStringList* lines = FindSection(section);
    if (!lines)
        lines = AddSection(section);
    String line = ident + "=" + value;
    int i = lines->IndexOfName(ident);
    // An existing key is replaced in its place, so the order of lines is kept.
    if (i >= 0)
        lines->SetStrings(i, line);
    else
        lines->Add(line);
}

void TMemIniFile::ReadSection(const String& section, TStrings* strings)
{
    strings->BeginUpdate();
    TScopeExit cleanup([&] { strings->EndUpdate(); });
    strings->Clear();
    if (TStringList* lines = FindSection(section))
        for (int i = 0; i < lines->Count(); ++i) {
            String line = (*lines)[i];
            // Lines without '=' stay in the section but are not keys, and a comment such as ";a=1"
            // is left out despite its '='.
            if (!IsComment(line) && line.find('=') != String::npos)
                strings->Add(lines->Names(i));
        }
}

void TMemIniFile::ReadSections(TStrings* strings)
{
    strings->BeginUpdate();
    TScopeExit cleanup([&] { strings->EndUpdate(); });
    strings->Clear();
    for (int i = 0; i < sections_->Count(); ++i)
        strings->Add((*sections_)[i]);
}

// Lines without '=' are included here, unlike in ReadSection, so the two results can differ in
// length.
void TMemIniFile::ReadSectionValues(const String& section, TStrings* strings)
{
    strings->BeginUpdate();
    TScopeExit cleanup([&] { strings->EndUpdate(); });
    strings->Clear();
    if (TStringList* lines = FindSection(section))
        for (int i = 0; i < lines->Count(); ++i)
            if (!IsComment((*lines)[i]))
                strings->Add((*lines)[i]);
}

// Removes the first section of that name with its lines; a second one of the same name remains and
// is found by later lookups.
void TMemIniFile::EraseSection(const String& section)
{
    int i = sections_->IndexOf(section);
    if (i >= 0)
        sections_->Delete(i);
}

// The section stays even when its last line goes, so its header is still written.
void TMemIniFile::DeleteKey(const String& section, const String& ident)
{
    if (TStringList* lines = FindSection(section)) {
        int i = lines->IndexOfName(ident);
        if (i >= 0)
            lines->Delete(i);
    }
}

void TMemIniFile::UpdateFile()
{
    TStringList list;
    GetStrings(&list);
    list.SaveToFile(fileName_);
}

void TMemIniFile::Clear()
{
    sections_->Clear();
}

void TMemIniFile::GetStrings(TStrings* list)
{
    list->BeginUpdate();
    TScopeExit cleanup([&] { list->EndUpdate(); });
    list->Clear();
    for (int i = 0; i < sections_->Count(); ++i) {
        String header = (*sections_)[i];
        header.insert(header.begin(), '[');
        header += ']';
        list->Add(header);
        auto* lines = static_cast<TStringList*>(sections_->Objects(i));
        for (int j = 0; j < lines->Count(); ++j)
            list->Add((*lines)[j]);
        // SetStrings skips empty lines, so these separators do not pile up over repeated loads and
        // saves.
        list->Add(String());
    }
}

void TMemIniFile::SetStrings(TStrings* list)
{
    Clear();
    // Stays null until the first header, which is how lines before it get dropped.
    TStringList* lines = nullptr;
    for (int i = 0; i < list->Count(); ++i) {
        String s = Trim((*list)[i]);
        if (s.empty())
            continue;
        if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
            // A repeated header starts a second section rather than extending the first.
            lines = AddSection(Trim(s.substr(1, s.size() - 2)));
        } else if (lines) {
            // Splits at the first '=', so "a = b=c" is stored as "a=b=c". Comments are kept whole,
            // with their inner blanks.
            auto eq = s.find('=');
            if (eq != String::npos && !IsComment(s))
                lines->Add(Trim(s.substr(0, eq)) + "=" + Trim(s.substr(eq + 1)));
            else
                lines->Add(s);
        }
    }
}

// With reload, unsaved changes are discarded, and a missing file leaves the object empty. Without
// it the contents stay and the next UpdateFile writes them under the new name.
void TMemIniFile::Rename(const String& fileName, bool reload)
{
    fileName_ = fileName;
    if (reload)
        LoadValues();
}

int TCustomIniFile::ReadBinaryStream(const String& section, const String& name, TStream* value)
{
    const String text = ReadString(section, name, String());
    // HexToBytes ignores a last odd digit, so odd lengths are refused here first.
    if (text.size() % 2 != 0)
        return 0;
    String bytes;
    if (!HexToBytes(text, bytes))
        return 0;
    // Everything is decoded before the stream is touched, so a bad digit writes nothing. "4A6F"
    // writes two bytes and returns 2; with a null stream only the count is returned.
    if (value && !bytes.empty())
        value->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return static_cast<int>(bytes.size());
}

void TCustomIniFile::WriteBinaryStream(const String& section, const String& name, TStream* value)
{
    String text;
    if (value) {
        const Int64 size = value->Size();
        String bytes(static_cast<size_t>(size), '\0');
        // Size() bytes are read next, so reading must begin at the start wherever the caller left
        // the position.
        value->SetPosition(0);
        value->ReadBuffer(bytes.data(), size);
        text = BytesToHex(bytes);
    }
    // A null or empty stream stores an empty text, which ReadBinaryStream reads back as 0 bytes.
    WriteString(section, name, text);
}
