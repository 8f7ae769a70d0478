/*
 * Exercises the path, file, handle and directory search routines. The path tests work on text
 * alone; the others run in a fixture that makes a fresh folder for each test and removes it
 * afterwards. Failures are often reported by a return value, such as false, -1 or a Windows error
 * code, and the tests pin which one a routine uses. The search tests add a fixed set of entries
 * with different attributes and compare what each attribute mask lets through.
 */
#include <algorithm>
#include <set>
#include <gtest/gtest.h>
#include "FileTestFolder.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"

namespace {

// One file name and the parts expected from it. The path keeps its closing delimiter and the
// folder drops it, except at a root, where dropping it would change the meaning: "C:\file" gives
// "C:\" for both.
struct PathCase {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
    const char* drive;
};

} // namespace

TEST(FilePaths, SplitIntoParts)
{
    // The last delimiter, or a drive colon, ends the path part, so in "C:\dir.v2\readme" the dot
    // belongs to the folder and the extension is empty. For "\\server\share" the name is "share",
    // although the drive covers the whole string.
    const PathCase cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir\\", "C:\\dir", "file.txt", ".txt", "C:"},
        {"C:\\file", "C:\\", "C:\\", "file", "", "C:"},
        {"C:\\", "C:\\", "C:\\", "", "", "C:"},
        {"C:file.txt", "C:", "C:", "file.txt", ".txt", "C:"},
        {"C:\\dir\\", "C:\\dir\\", "C:\\dir", "", "", "C:"},
        {"C:\\dir.v2\\readme", "C:\\dir.v2\\", "C:\\dir.v2", "readme", "", "C:"},
        {"\\\\server\\share\\x.dbf", "\\\\server\\share\\", "\\\\server\\share", "x.dbf", ".dbf", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\", "\\\\server", "share", "", "\\\\server\\share"},
        {"d:/data/archive.tar.gz", "d:/data/", "d:/data", "archive.tar.gz", ".gz", "d:"},
        {"relative/sub\\name.ext", "relative/sub\\", "relative/sub", "name.ext", ".ext", ""},
        {"\\file.txt", "\\", "\\", "file.txt", ".txt", ""},
        {"file", "", "", "file", "", ""},
        {"archive.", "", "", "archive.", ".", ""},
        {"", "", "", "", "", ""},
        {"C:\\Отчёты\\Файл.ДБФ", "C:\\Отчёты\\", "C:\\Отчёты", "Файл.ДБФ", ".ДБФ", "C:"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileDir(c.name), c.dir);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
        EXPECT_EQ(ExtractFileDrive(c.name), c.drive);
    }
}

TEST(FilePaths, ChangeFileExtReplacesOnlyTheLastExtension)
{
    // An extension is looked for only after the last delimiter, so "C:\a.b\file" gains ".txt"
    // instead of losing ".b\file". The new extension brings its own dot, and an empty one removes
    // the old.
    const struct {
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"C:\\a.b\\file", ".txt", "C:\\a.b\\file.txt"},
        {"x.tar.gz", ".zip", "x.tar.zip"},
        {"name.pas", "", "name"},
        {"dir/name", ".qp3", "dir/name.qp3"},
        {"", ".prn", ".prn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;
}

TEST(FilePaths, TrailingDelimiters)
{
    // Both directions accept either slash, but an added delimiter is a backslash. Excluding turns
    // "C:\" into "C:", unlike ExtractFileDir, which keeps the root, and including turns an empty
    // name into a lone backslash.
    const struct {
        const char* name;
        const char* included;
        const char* excluded;
    } cases[] = {
        {"C:\\dir", "C:\\dir\\", "C:\\dir"},
        {"C:\\dir\\", "C:\\dir\\", "C:\\dir"},
        {"C:/dir/", "C:/dir/", "C:/dir"},
        {"C:\\", "C:\\", "C:"},
        {"", "\\", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.name), c.included) << c.name;
        EXPECT_EQ(IncludeTrailingBackslash(c.name), c.included) << c.name;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.name), c.excluded) << c.name;
        EXPECT_EQ(ExcludeTrailingBackslash(c.name), c.excluded) << c.name;
    }
    // Positions count from 1, so 2 is the slash in "a/b". Positions 0 and 3 lie outside the two
    // characters of "a\" and give false.
    EXPECT_TRUE(IsPathDelimiter("a/b", 2));
    EXPECT_FALSE(IsPathDelimiter("a/b", 1));
    EXPECT_FALSE(IsPathDelimiter("a\\", 0));
    EXPECT_FALSE(IsPathDelimiter("a\\", 3));
}

TEST(FilePaths, ExtractRelativePath)
{
    // The base counts as a folder up to its last delimiter; what follows is ignored. From
    // "C:\a\b\c\" to "C:\x.txt" only the drive is shared, so three folders give three "..\" steps.
    // Names compare without case, Cyrillic included, and a destination on another drive comes back
    // unchanged.
    const struct {
        const char* base;
        const char* dest;
        const char* expected;
    } cases[] = {
        {"C:\\reports\\main.qrp", "C:\\reports\\sub\\part.qrp", "sub\\part.qrp"},
        {"C:\\reports\\a\\main.qrp", "C:\\reports\\b\\part.qrp", "..\\b\\part.qrp"},
        {"C:\\Reports\\A\\", "c:\\reports\\a\\x.txt", "x.txt"},
        {"C:\\a\\b\\c\\", "C:\\x.txt", "..\\..\\..\\x.txt"},
        {"C:\\a\\f.txt", "D:\\a\\g.txt", "D:\\a\\g.txt"},
        {"C:/a/b/base.txt", "C:\\a\\c/d.txt", "..\\c\\d.txt"},
        {"C:\\Отчёты\\base.qrp", "c:\\ОТЧЁТЫ\\Итог\\x.qrp", "Итог\\x.qrp"},
        {"\\\\srv\\share\\a\\b.txt", "\\\\SRV\\share\\c\\d.txt", "..\\c\\d.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractRelativePath(c.base, c.dest), c.expected) << c.base << " -> " << c.dest;
}

class Files : public FileTestFolder {};

TEST_F(Files, ExpandFileNameAndCurrentDir)
{
    // The current folder belongs to the whole process, so it is put back before the test ends;
    // Windows also refuses to remove a folder that is some process's current one, which would
    // defeat the clean-up.
    const String saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(dir_));
    const String current = GetCurrentDir();
    EXPECT_EQ(IncludeTrailingPathDelimiter(current), dir_);
    EXPECT_EQ(ExpandFileName("sub\\..\\x.txt"), dir_ + "x.txt");
    EXPECT_EQ(ExpandFileName("."), current);
    EXPECT_TRUE(SetCurrentDir(saved));
    EXPECT_FALSE(SetCurrentDir(Path("missing")));
    EXPECT_EQ(GetCurrentDir(), saved);
}

TEST_F(Files, TempDirectoryAndTempFileNames)
{
    const String temp = GetTempDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_TRUE(DirectoryExists(temp));

    // The folder is accepted with or without a closing delimiter. Each call creates an empty file,
    // which reserves the name, so the second call has to return a different one.
    const String a = CreateTempFileName(ExcludeTrailingPathDelimiter(dir_), "qv");
    const String b = CreateTempFileName(dir_, "qv");
    EXPECT_NE(a, b);
    for (const String& name : {a, b}) {
        EXPECT_TRUE(FileExists(name)) << name;
        EXPECT_EQ(FileSizeByName(name), 0) << name;
        EXPECT_EQ(ExtractFilePath(name), dir_);
        EXPECT_EQ(ExtractFileName(name).substr(0, 2), "qv");
    }
    EXPECT_EQ(CreateTempFileName(Path("missing"), "qv"), "");
}

TEST_F(Files, ExistenceCreateRemoveRename)
{
    WriteFile("f.txt", "12345");
    EXPECT_TRUE(FileExists(Path("f.txt")));
    EXPECT_FALSE(DirectoryExists(Path("f.txt")));
    EXPECT_TRUE(DirectoryExists(dir_));
    EXPECT_FALSE(FileExists(dir_));
    EXPECT_FALSE(FileExists(Path("none.txt")));

    EXPECT_TRUE(CreateDir(Path("d")));
    EXPECT_FALSE(CreateDir(Path("d"))) << "an existing folder is not created again";
    EXPECT_FALSE(CreateDir(Path("x\\y"))) << "CreateDir makes one level only";

    // A rename may move the file into another folder. The old name is gone afterwards, so a second
    // rename from it fails.
    EXPECT_TRUE(RenameFile(Path("f.txt"), Path("d\\g.txt")));
    EXPECT_FALSE(FileExists(Path("f.txt")));
    EXPECT_EQ(FileSizeByName(Path("d\\g.txt")), 5);
    EXPECT_FALSE(RenameFile(Path("f.txt"), Path("h.txt")));

    EXPECT_FALSE(RemoveDir(Path("d"))) << "a folder with files stays";
    EXPECT_TRUE(DeleteFile(Path("d\\g.txt")));
    EXPECT_FALSE(DeleteFile(Path("d\\g.txt")));
    EXPECT_TRUE(RemoveDir(Path("d")));
    EXPECT_FALSE(DirectoryExists(Path("d")));
}

TEST_F(Files, ForceDirectoriesCreatesEveryLevel)
{
    EXPECT_TRUE(ForceDirectories(Path("a\\b.c/d\\")));
    EXPECT_TRUE(DirectoryExists(Path("a")));
    EXPECT_TRUE(DirectoryExists(Path("a\\b.c")));
    EXPECT_TRUE(DirectoryExists(Path("a\\b.c\\d")));
    EXPECT_TRUE(ForceDirectories(Path("a\\b.c\\d"))) << "existing folders are fine";
    // The root of a drive cannot be created but already exists, so this must succeed.
    EXPECT_TRUE(ForceDirectories(ExtractFileDrive(dir_) + "\\"));

    WriteFile("blocker", "");
    EXPECT_FALSE(ForceDirectories(Path("blocker\\sub"))) << "a file stands where a folder must go";
    EXPECT_FALSE(DirectoryExists(Path("blocker\\sub")));

    try {
        ForceDirectories("");
        FAIL() << "an empty name must raise";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, "Unable to create directory");
    }
}

TEST_F(Files, AttributesAndAge)
{
    WriteFile("f.txt", "abc");
    const String f = Path("f.txt");
    EXPECT_EQ(FileGetAttr(f) & (faReadOnly | faDirectory), 0);
    EXPECT_NE(FileGetAttr(dir_) & faDirectory, 0);
    // A missing file gives -1, which has every bit set, so a caller that masks the result without
    // testing for -1 first would see every attribute present.
    EXPECT_EQ(FileGetAttr(Path("none")), -1);

    EXPECT_EQ(FileSetAttr(f, faReadOnly), 0);
    EXPECT_NE(FileGetAttr(f) & faReadOnly, 0);
    EXPECT_FALSE(DeleteFile(f)) << "a read-only file is protected";
    EXPECT_EQ(FileSetAttr(f, faNormal), 0);
    EXPECT_EQ(FileGetAttr(f) & faReadOnly, 0);
    EXPECT_EQ(FileSetAttr(Path("none"), faNormal), ERROR_FILE_NOT_FOUND);

    // 14.03.2021 15:26:30 local time, written through the system.
    SYSTEMTIME st = {};
    st.wYear = 2021, st.wMonth = 3, st.wDay = 14, st.wHour = 15, st.wMinute = 26, st.wSecond = 30;
    FILETIME local, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &local) && LocalFileTimeToFileTime(&local, &utc));
    const HANDLE h = CreateFileA(f.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &utc));
    CloseHandle(h);

    // Packed DOS form: years since 1980 from bit 9, month from bit 5, day from bit 0; hours from
    // bit 11, minutes from bit 5, seconds in steps of two from bit 0, hence the even 30 above.
    // Here the date is 21102 and the time 31567. The date takes the upper 16 bits, so later
    // moments compare greater.
    const Integer dosDate = ((2021 - 1980) << 9) | (3 << 5) | 14;
    const Integer dosTime = (15 << 11) | (26 << 5) | (30 / 2);
    EXPECT_EQ(FileAge(f), (dosDate << 16) | dosTime);
    EXPECT_EQ(FileAge(Path("none")), -1);
    EXPECT_EQ(FileAge(dir_), -1) << "a folder has no file age";

    TSearchRec rec;
    ASSERT_EQ(FindFirst(f, faAnyFile, rec), 0);
    EXPECT_EQ(rec.Time, (dosDate << 16) | dosTime);
    EXPECT_EQ(rec.Size, 3);
    FindClose(rec);
}

TEST_F(Files, HandleRoutines)
{
    const String f = Path("h.bin");
    const NativeUInt h = FileCreate(f);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    EXPECT_EQ(FileWrite(h, "0123456789", 10), 10);
    // Origin 1 counts from the current position, 2 from the end and 0 from the start. Moving 3
    // back from the end of 10 bytes lands on 7, which leaves "789" to read although 8 bytes are
    // asked for.
    EXPECT_EQ(FileSeek(h, 0, 1), 10);
    EXPECT_EQ(FileSeek(h, -3, 2), 7);
    char buf[8] = {};
    EXPECT_EQ(FileRead(h, buf, 8), 3) << "a read stops at the end of the file";
    EXPECT_EQ(String(buf, 3), "789");
    EXPECT_EQ(FileSeek(h, 4, 0), 4);
    // Truncation cuts at the current position, which is why the seek to 4 comes first.
    EXPECT_TRUE(FileTruncate(h));
    EXPECT_EQ(FileSeek(h, 0, 2), 4);
    EXPECT_EQ(FileSeek(h, 0, 7), -1) << "an unknown origin fails";
    FileClose(h);
    EXPECT_EQ(FileSizeByName(f), 4);

    EXPECT_EQ(FileOpen(Path("none"), fmOpenRead), INVALID_FILE_HANDLE);
    const NativeUInt r = FileOpen(f, fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(r, INVALID_FILE_HANDLE);
    EXPECT_EQ(FileWrite(r, "x", 1), -1) << "a handle opened for reading cannot write";
    EXPECT_EQ(FileRead(r, buf, 8), 4);
    FileClose(r);
}

// --- directory search ---------------------------------------------------------

class FindFiles : public FileTestFolder {
protected:
    void SetUp() override
    {
        // The base makes the folder that Path refers to, so it runs first. Attributes are set
        // after the files are written, since a read-only file could not be opened for writing.
        FileTestFolder::SetUp();
        WriteFile("plain.txt", "12345");
        WriteFile("hidden.txt", "");
        WriteFile("system.dat", "");
        WriteFile("readonly.txt", "");
        ASSERT_TRUE(CreateDir(Path("sub")));
        ASSERT_EQ(FileSetAttr(Path("hidden.txt"), faHidden), 0);
        ASSERT_EQ(FileSetAttr(Path("system.dat"), faSysFile), 0);
        ASSERT_EQ(FileSetAttr(Path("readonly.txt"), faReadOnly), 0);
    }

    // Names found by a whole search, without "." and "..".
    std::set<String> Find(const String& pattern, int attr)
    {
        std::set<String> names;
        TSearchRec rec;
        int r = FindFirst(Path(pattern), attr, rec);
        for (; r == 0; r = FindNext(rec)) {
            EXPECT_EQ(rec.Attr & rec.ExcludeAttr, 0) << rec.Name;
            if (rec.Name != "." && rec.Name != "..")
                names.insert(rec.Name);
        }
        EXPECT_EQ(r, ERROR_NO_MORE_FILES) << "a search ends with 'no more files'";
        FindClose(rec);
        return names;
    }
};

TEST_F(FindFiles, FilterByAttributes)
{
    using Names = std::set<String>;
    // The mask adds hidden, system and folder entries to the plain ones; it does not select by
    // exact attributes. With a mask of 0 the read-only file is still found, and asking for
    // faReadOnly changes nothing.
    const struct {
        int attr;
        Names expected;
    } cases[] = {
        {0, {"plain.txt", "readonly.txt"}},
        {faReadOnly | faArchive | faNormal, {"plain.txt", "readonly.txt"}},
        {faHidden, {"plain.txt", "readonly.txt", "hidden.txt"}},
        {faSysFile, {"plain.txt", "readonly.txt", "system.dat"}},
        {faDirectory, {"plain.txt", "readonly.txt", "sub"}},
        {faAnyFile, {"plain.txt", "readonly.txt", "hidden.txt", "system.dat", "sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find("*", c.attr), c.expected) << "attr " << c.attr;
    EXPECT_EQ(Find("*.txt", faAnyFile), (Names{"plain.txt", "readonly.txt", "hidden.txt"}));
}

TEST_F(FindFiles, RecordDescribesTheEntry)
{
    TSearchRec rec;
    ASSERT_EQ(FindFirst(Path("plain.txt"), 0, rec), 0);
    EXPECT_EQ(rec.Name, "plain.txt");
    EXPECT_EQ(rec.Size, 5);
    EXPECT_EQ(rec.Attr & (faDirectory | faHidden), 0);
    // The record keeps the kinds that were not asked for; with a mask of 0 that is all four
    // special kinds.
    EXPECT_EQ(rec.ExcludeAttr, faHidden | faSysFile | faVolumeID | faDirectory);
    EXPECT_EQ(rec.Time, FileAge(Path("plain.txt")));
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
    FindClose(rec);
    FindClose(rec);

    // "s*" matches both "sub" and "system.dat"; the system file is skipped because only folders
    // were asked for.
    ASSERT_EQ(FindFirst(Path("s*"), faDirectory, rec), 0);
    EXPECT_EQ(rec.Name, "sub");
    EXPECT_NE(rec.Attr & faDirectory, 0);
    FindClose(rec);
}

TEST_F(FindFiles, Failures)
{
    // Three outcomes are kept apart: no name matches, the folder itself is missing, or a name
    // matches but the mask drops it.
    const struct {
        const char* pattern;
        int attr;
        int expected;
    } cases[] = {
        {"none*.xyz", faAnyFile, ERROR_FILE_NOT_FOUND},
        {"missing\\*", faAnyFile, ERROR_PATH_NOT_FOUND},
        // The only match is filtered out.
        {"hidden.txt", 0, ERROR_NO_MORE_FILES},
        {"sub", faHidden, ERROR_NO_MORE_FILES},
    };
    for (const auto& c : cases) {
        TSearchRec rec;
        EXPECT_EQ(FindFirst(Path(c.pattern), c.attr, rec), c.expected) << c.pattern;
        EXPECT_EQ(rec.FindHandle, INVALID_FILE_HANDLE) << "a failed search keeps nothing open";
        // Closing and continuing after a failed start are both allowed; the continuation reports
        // the end of the search.
        FindClose(rec);
        EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
    }
}
