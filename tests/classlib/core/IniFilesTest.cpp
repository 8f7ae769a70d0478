/*
 * Puts two ini file classes through the same tests and then each through its own. The shared tests
 * get the class as a parameter and see only the common base, so they call UpdateFile before
 * reopening a file: one class writes at once, the other holds the text in memory until then. The
 * later tests cover refused writes and long values for the first, and parsing, case rules,
 * renaming and reloading for the second. The files live in a folder made fresh for each test.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>
#include "FileTestFolder.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"

namespace {

using Lines = std::vector<String>;

Lines Items(const TStrings& list)
{
    Lines r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i]);
    return r;
}

// Returns the bytes as they are on disk, so line ends can be compared too.
String ReadAll(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    String bytes(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), f.Size());
    return bytes;
}

// The same behaviour is expected of both kinds of ini file; the in-memory
// one reaches the disk only through UpdateFile.
enum class Kind { Profile, Memory };

class IniFileKinds : public FileTestFolder, public testing::WithParamInterface<Kind> {
protected:
    // Path places the file in the test's folder, and the caller gets the base class, which keeps
    // the tests free of class differences.
    std::unique_ptr<TCustomIniFile> Open(const String& name)
    {
        if (GetParam() == Kind::Profile)
            return std::make_unique<TIniFile>(Path(name));
        return std::make_unique<TMemIniFile>(Path(name));
    }
};

} // namespace

TEST_P(IniFileKinds, WrittenValuesReadBack)
{
    {
        // The inner scope destroys this object, so the values below are read by a new one from the
        // file.
        auto ini = Open("a.ini");
        ini->WriteString("Main", "Name", "Иванов Иван");
        ini->WriteInteger("Main", "Count", -42);
        ini->WriteBool("Main", "On", true);
        ini->WriteBool("Main", "Off", false);
        ini->WriteFloat("Main", "Rate", 12.75);
        ini->WriteDate("Dates", "Day", EncodeDate(2024, 2, 29));
        ini->WriteDateTime("Dates", "Moment", EncodeDateTime(2023, 12, 31, 23, 59, 58, 0));
        ini->WriteTime("Dates", "Clock", EncodeTime(7, 5, 3, 0));
        ini->WriteString("Раздел", "Ключ", "Значение");
        ini->UpdateFile();
    }
    auto ini = Open("a.ini");
    EXPECT_EQ(ini->FileName(), Path("a.ini"));
    EXPECT_EQ(ini->ReadString("Main", "Name", "?"), "Иванов Иван");
    EXPECT_EQ(ini->ReadString("main", "NAME", "?"), "Иванов Иван") << "names ignore case";
    EXPECT_EQ(ini->ReadString("Main", "Missing", "def"), "def");
    EXPECT_EQ(ini->ReadString("Nowhere", "Name", "def"), "def");
    EXPECT_EQ(ini->ReadString("Main", "On", ""), "1") << "true is written as 1";
    EXPECT_EQ(ini->ReadString("Main", "Off", ""), "0");
    EXPECT_EQ(ini->ReadInteger("Main", "Count", 0), -42);
    EXPECT_TRUE(ini->ReadBool("Main", "On", false));
    EXPECT_FALSE(ini->ReadBool("Main", "Off", true));
    EXPECT_DOUBLE_EQ(ini->ReadFloat("Main", "Rate", 0), 12.75);
    // Dates are kept as text in the same form that DateToStr gives.
    EXPECT_EQ(ini->ReadString("Dates", "Day", ""), DateToStr(EncodeDate(2024, 2, 29)));
    EXPECT_DOUBLE_EQ(ini->ReadDate("Dates", "Day", 0), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(ini->ReadDateTime("Dates", "Moment", 0), EncodeDateTime(2023, 12, 31, 23, 59, 58, 0));
    EXPECT_NEAR(ini->ReadTime("Dates", "Clock", 0), EncodeTime(7, 5, 3, 0), 1e-9);
    EXPECT_EQ(ini->ReadString("Раздел", "Ключ", ""), "Значение");
}

TEST_P(IniFileKinds, TypedReadsFallBackToDefault)
{
    auto ini = Open("t.ini");
    // Hexadecimal is read after "$" or "0x" in either case, so "$1F" gives 31. Text that is only
    // partly a number, such as "12abc", gives the default, 99. A boolean is read as a number: 0 is
    // false, other numbers are true, and unreadable text gives the default.
    struct Case {
        const char* text;
        Integer asInteger; // read with default 99
        int asBool;        // read with default true: 1 true, 0 false
    } cases[] = {
        {"17", 17, 1},   {"$1F", 31, 1},  {"0x1f", 31, 1}, {"0X10", 16, 1}, {"0", 0, 0},
        {"-3", -3, 1},   {"abc", 99, 1},  {"12abc", 99, 1}, {"yes", 99, 1},
    };
    for (const auto& c : cases) {
        ini->WriteString("S", "K", c.text);
        EXPECT_EQ(ini->ReadInteger("S", "K", 99), c.asInteger) << c.text;
        EXPECT_EQ(ini->ReadBool("S", "K", true), c.asBool != 0) << c.text;
    }
    // Present but unreadable text falls back just as an absent key does.
    ini->WriteString("S", "K", "not a number");
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "K", 2.5), 2.5);
    EXPECT_DOUBLE_EQ(ini->ReadDate("S", "K", 3), 3);
    EXPECT_DOUBLE_EQ(ini->ReadDateTime("S", "K", 4), 4);
    EXPECT_DOUBLE_EQ(ini->ReadTime("S", "K", 0.5), 0.5);
    EXPECT_EQ(ini->ReadInteger("S", "Absent", 7), 7);
    EXPECT_FALSE(ini->ReadBool("S", "Absent", false));
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "Absent", 1.25), 1.25);
}

TEST_P(IniFileKinds, SectionsAndKeys)
{
    auto ini = Open("s.ini");
    ini->WriteString("First", "a", "1");
    ini->WriteString("First", "b", "2");
    ini->WriteString("Second", "c", "3");
    ini->WriteString("Third", "d", "4");

    TStringList list;
    // Left in the list on purpose: a read must replace the contents, not add to them.
    list.Add("stale");
    ini->ReadSections(&list);
    EXPECT_EQ(Items(list), (Lines{"First", "Second", "Third"}));
    ini->ReadSection("First", &list);
    EXPECT_EQ(Items(list), (Lines{"a", "b"}));
    ini->ReadSectionValues("First", &list);
    EXPECT_EQ(Items(list), (Lines{"a=1", "b=2"}));
    ini->ReadSection("None", &list);
    EXPECT_EQ(Items(list), Lines{});

    EXPECT_TRUE(ini->SectionExists("second"));
    EXPECT_FALSE(ini->SectionExists("None"));
    EXPECT_TRUE(ini->ValueExists("First", "B"));
    EXPECT_FALSE(ini->ValueExists("First", "c"));

    ini->DeleteKey("First", "a");
    // Removing a key or section that is not there does nothing and raises nothing.
    ini->DeleteKey("First", "missing");
    ini->EraseSection("Second");
    ini->EraseSection("None");
    ini->ReadSections(&list);
    EXPECT_EQ(Items(list), (Lines{"First", "Third"}));
    ini->ReadSectionValues("First", &list);
    EXPECT_EQ(Items(list), (Lines{"b=2"}));
}

// Each shared test runs twice; the function names the runs, so a failure shows which class it came
// from.
INSTANTIATE_TEST_SUITE_P(Both, IniFileKinds, testing::Values(Kind::Profile, Kind::Memory),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Profile ? "Profile" : "Memory";
                         });

// --- TIniFile only -------------------------------------------------------------------

class IniFileWrites : public FileTestFolder {};

TEST_F(IniFileWrites, RefusedWriteNamesTheFile)
{
    // A folder cannot be written as a file, nor can a file in a missing folder.
    CreateDir(Path("folder.ini"));
    for (const String& name : {Path("folder.ini"), Path("no such folder\\a.ini")}) {
        TIniFile ini(name);
        try {
            ini.WriteString("S", "K", "new");
            ADD_FAILURE() << "writing to " << name << " did not raise";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message, "Unable to write to " + name);
        }
        EXPECT_THROW(ini.EraseSection("S"), EIniFileException) << name;
        // Reading stays quiet where writing raises: it returns the default.
        EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
    }
    // The failed writes must not have replaced the folder.
    EXPECT_TRUE(DirectoryExists(Path("folder.ini")));
}

TEST_F(IniFileWrites, LongValuesAreReadWhole)
{
    TIniFile ini(Path("long.ini"));
    // 10003 characters with a distinct tail, so a value cut at some buffer size would show.
    String value(10000, 'x');
    value += "end";
    ini.WriteString("S", "K", value);
    EXPECT_EQ(ini.ReadString("S", "K", ""), value);
}

// --- TMemIniFile only ------------------------------------------------------------------

class MemIniFile : public FileTestFolder {};

TEST_F(MemIniFile, ParsesTextAndKeepsOrderAndComments)
{
    // The lines try one rule after another: a key before the first section is dropped, spaces
    // round names and values are trimmed, a line without "=" is kept but is no key, and both kinds
    // of line end are read.
    WriteFile("m.ini",
              "orphan=dropped\r\n"
              "[Zeta]\r\n"
              "; a comment\r\n"
              "  key one  =  value one  \r\n"
              "flag\r\n"
              "\r\n"
              "[ Alpha ]\n"
              "b=2\n"
              "a=1\n");
    TMemIniFile ini(Path("m.ini"));
    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(Items(list), (Lines{"Zeta", "Alpha"})) << "order of the text, names trimmed";
    ini.ReadSection("Zeta", &list);
    EXPECT_EQ(Items(list), (Lines{"key one"})) << "comments and bare lines are not keys";
    ini.ReadSectionValues("Zeta", &list);
    EXPECT_EQ(Items(list), (Lines{"key one=value one", "flag"}));
    EXPECT_EQ(ini.ReadString("zeta", "KEY ONE", ""), "value one");
    ini.ReadSection("Alpha", &list);
    EXPECT_EQ(Items(list), (Lines{"b", "a"}));

    // An empty value is stored as "c=". In the listing one blank line closes each section, which
    // is why the text gains one at the end that the source did not have.
    ini.WriteString("Alpha", "c", "");
    ini.GetStrings(&list);
    EXPECT_EQ(Items(list), (Lines{"[Zeta]", "; a comment", "key one=value one", "flag", "", "[Alpha]", "b=2", "a=1",
                                  "c=", ""}));

    ini.UpdateFile();
    // The rewritten file has CRLF throughout, also where the source had a bare LF.
    EXPECT_EQ(ReadAll(Path("m.ini")),
              "[Zeta]\r\n; a comment\r\nkey one=value one\r\nflag\r\n\r\n[Alpha]\r\nb=2\r\na=1\r\nc=\r\n\r\n");
}

TEST_F(MemIniFile, CaseSensitivitySwitch)
{
    // The file does not exist and UpdateFile is not called, so the test works in memory alone.
    TMemIniFile ini(Path("absent.ini"));
    ini.WriteString("Colors", "COLOR", "1");
    // This write finds the section and key of the first, and its spelling of the key replaces the
    // old one.
    ini.WriteString("colors", "Color", "2");
    TStringList list;
    ini.ReadSectionValues("Colors", &list);
    EXPECT_EQ(Items(list), (Lines{"Color=2"})) << "one section, one key without case; the line is rewritten";

    ini.Clear();
    ini.SetCaseSensitive(true);
    EXPECT_TRUE(ini.CaseSensitive());
    ini.WriteString("Colors", "COLOR", "1");
    ini.WriteString("Colors", "Color", "2");
    ini.WriteString("colors", "Color", "3");
    ini.ReadSections(&list);
    EXPECT_EQ(Items(list), (Lines{"Colors", "colors"}));
    EXPECT_EQ(ini.ReadString("Colors", "COLOR", ""), "1");
    EXPECT_EQ(ini.ReadString("Colors", "Color", ""), "2");
    EXPECT_EQ(ini.ReadString("Colors", "color", "none"), "none");

    // Switching back applies to the sections already there.
    ini.SetCaseSensitive(false);
    // Both "COLOR" and "Color" now match; the first in order wins, so the answer is 1 and not 2 or
    // 3.
    EXPECT_EQ(ini.ReadString("COLORS", "color", "none"), "1");
}

TEST_F(MemIniFile, StringsRenameAndFileErrors)
{
    TStringList text;
    text.SetText("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    TMemIniFile ini(Path("missing.ini"));
    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(list.Count(), 0) << "a missing file gives an empty ini";
    ini.SetStrings(&text);
    EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
    EXPECT_FALSE(FileExists(Path("missing.ini"))) << "nothing is written before UpdateFile";

    WriteFile("other.ini", "[C]\r\nz=3\r\n");
    // The flag decides whether the new file is read. Without it the old contents stay under the
    // new name, and a later UpdateFile would write them there.
    ini.Rename(Path("other.ini"), false);
    EXPECT_EQ(ini.FileName(), Path("other.ini"));
    EXPECT_EQ(ini.ReadString("B", "y", ""), "2") << "rename alone keeps the contents";
    ini.Rename(Path("other.ini"), true);
    EXPECT_EQ(ini.ReadString("B", "y", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("C", "z", ""), "3");

    CreateDir(Path("dir.ini"));
    // No reload is asked for, so the folder is met only when UpdateFile tries to create the file.
    ini.Rename(Path("dir.ini"), false);
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
}
