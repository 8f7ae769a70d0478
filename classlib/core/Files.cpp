/*
 * Wraps the Windows file calls in functions on String and plain integers, which report failure
 * through their result: false, -1, an error code, an empty string or INVALID_FILE_HANDLE. The
 * explicit throws are kept for ForceDirectories on an empty name and for the two device checks.
 * Most path splitting rests on LastDelimiter, while ShareModeOf serves both ways of opening a
 * file. A search keeps its state in the caller's TSearchRec: FindFirst stores the handle and the
 * exclusion mask, FindNext continues from them, both filter through FindMatchingFile, and
 * FindClose ends it. A file handle belongs to the caller from FileOpen or FileCreate until
 * FileClose, and reads, writes, seeks and truncation all work at the position the system keeps for
 * it.
 */
#include "Files.h"
#include <algorithm>
#include <vector>
#include "Exceptions.h"
#include "Strings.h"
#include "WinApi.h"

namespace {

// ForceDirectories refuses an empty name rather than reporting success.
constexpr const char* SCannotCreateDir = "Unable to create directory";

bool IsDelimiterChar(char c)
{
    return c == '\\' || c == '/';
}

// 1-based position of the last character of s that is in chars; 0 when none.
std::size_t LastDelimiter(const char* chars, const String& s)
{
    // The result serves both as the length of the part up to and including the delimiter and as
    // the 0-based index of what follows. For "C:\a\b.txt" it is 5, so substr(0, 5) is "C:\a\" and
    // substr(5) is "b.txt". With no delimiter, 0 gives an empty path and the whole name.
    std::size_t i = s.find_last_of(chars);
    return i == String::npos ? 0 : i + 1;
}

HANDLE ToHandle(NativeUInt h)
{
    return reinterpret_cast<HANDLE>(h);
}

// Local DOS date-time (date in the high word) of a file time in UTC.
Integer DosDateTimeOf(const FILETIME& utc)
{
    FILETIME local;
    WORD date = 0, time = 0;
    // DOS date-times carry no time zone, so the shift to local time has to come first. They also
    // start at 1980, and an earlier file time fails the conversion and gives -1.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return -1;
    // Widening to Cardinal before the shift keeps a date of 0x8000 or more out of the sign bit of
    // int. Date 0x5021 and time 0x6000 give 0x50216000.
    return static_cast<Integer>((static_cast<Cardinal>(date) << 16) | time);
}

bool SameFileName(const String& a, const String& b)
{
    // Lengths are passed, so no terminator is looked for. A failed comparison returns 0, which
    // differs from CSTR_EQUAL and so counts as different names.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Folder names of a path, split at either delimiter; empty parts are dropped.
std::vector<String> SplitPath(const String& path)
{
    std::vector<String> parts;
    String part;
    for (char c : path) {
        if (IsDelimiterChar(c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // A path that does not end in a delimiter still has its last name pending here. "C:\a\\b"
    // gives "C:", "a" and "b".
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Sharing of the fmShare* values, indexed by (mode >> 4). Compatibility mode
// shares nothing, as exclusive does.
bool ShareModeOf(Word mode, DWORD& share)
{
    static const DWORD table[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // Only bits 4 to 7 matter, so the access bits may be present in mode. Mode 0x42 gives index 4,
    // which shares reading and writing; 0x20 gives index 2, reading only.
    const unsigned index = (mode & 0xF0) >> 4;
    // Indexes 5 to 15 have no entry; share is left untouched and the caller must give up.
    if (index >= sizeof(table) / sizeof(table[0]))
        return false;
    share = table[index];
    return true;
}

// Steps over the entries the filter excludes; 0 or the Windows error code.
int FindMatchingFile(TSearchRec& rec, WIN32_FIND_DATAA& data)
{
    // data arrives holding an entry already fetched, so it is tested before another is asked for.
    // One excluded bit is enough to skip it.
    while ((data.dwFileAttributes & static_cast<DWORD>(rec.ExcludeAttr)) != 0) {
        if (!FindNextFileA(ToHandle(rec.FindHandle), &data))
            return static_cast<int>(GetLastError());
    }
    // rec is filled only for a match; when the search runs out, the fields of the previous entry
    // stay in place.
    rec.Time = DosDateTimeOf(data.ftLastWriteTime);
    // The high half must be widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    rec.Size = (static_cast<Int64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    rec.Attr = static_cast<Integer>(data.dwFileAttributes);
    rec.Name = data.cFileName;
    return 0;
}

} // namespace

// --- existence, folders, attributes ---------------------------------------

bool FileExists(const String& fileName)
{
    // A query that fails for whatever reason, a missing file or a refused access, reads as "does
    // not exist".
    const DWORD attr = GetFileAttributesA(fileName.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const String& dirName)
{
    const DWORD attr = GetFileAttributesA(dirName.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so without the first
    // test a missing path would pass as a folder.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDir(const String& dirName)
{
    return CreateDirectoryA(dirName.c_str(), nullptr) != 0;
}

// Works from the deepest level upwards by recursion, then creates on the way back. For "C:\a\b"
// with only "C:\" present, the call for "C:\a" runs first and creates it, then "C:\a\b" is
// created. Levels already made stay when a later one fails.
bool ForceDirectories(const String& dirName)
{
    if (dirName.empty())
        throw EInOutError(SCannotCreateDir, ERROR_INVALID_NAME);
    const String dir = ExcludeTrailingPathDelimiter(dirName);
    if (dir.empty())                      // the root of the current drive
        return DirectoryExists(dirName);
    if (DirectoryExists(dir))
        return true;
    // A drive or a network share cannot be created, only found.
    const String drive = ExtractFileDrive(dir);
    // "C:" alone means the current folder of that drive, so the delimiter is put back to ask for
    // its root.
    if (!drive.empty() && dir.size() <= drive.size())
        return DirectoryExists(IncludeTrailingPathDelimiter(dir));
    // A relative name such as "a" has an empty parent, which ends the recursion. The comparison
    // with dir ends it where ExtractFileDir gives its argument back unchanged.
    const String parent = ExtractFileDir(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent))
        return false;
    // Another process may create it between the check and the call.
    return CreateDir(dir) || DirectoryExists(dir);
}

bool RemoveDir(const String& dirName)
{
    // Windows removes only an empty folder, so the contents must be gone first.
    return RemoveDirectoryA(dirName.c_str()) != 0;
}

bool DeleteFile(const String& fileName)
{
    return DeleteFileA(fileName.c_str()) != 0;
}

bool RenameFile(const String& oldName, const String& newName)
{
    // MoveFile fails when newName already exists; a caller that wants to replace a file must
    // delete the old one first.
    return MoveFileA(oldName.c_str(), newName.c_str()) != 0;
}

int FileGetAttr(const String& fileName)
{
    const DWORD attr = GetFileAttributesA(fileName.c_str());
    // Compare the result with -1 before testing bits, because -1 has every attribute bit set.
    return attr == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(attr);
}

int FileSetAttr(const String& fileName, int attr)
{
    if (SetFileAttributesA(fileName.c_str(), static_cast<DWORD>(attr)))
        return 0;
    return static_cast<int>(GetLastError());
}

Integer FileAge(const String& fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A folder gives -1 as well, just like a missing file.
    if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    return DosDateTimeOf(data.ftLastWriteTime);
}

Int64 FileSizeByName(const String& fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    return (static_cast<Int64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// --- path strings ---------------------------------------------------------

bool IsPathDelimiter(const String& s, int index)
{
    // The range tests come first because they guard the subscript; index 0, negative indexes and
    // those past the end give false.
    return index >= 1 && static_cast<std::size_t>(index) <= s.size() && IsDelimiterChar(s[index - 1]);
}

String ExtractFilePath(const String& fileName)
{
    return fileName.substr(0, LastDelimiter("\\/:", fileName));
}

String ExtractFileDir(const String& fileName)
{
    // "C:\a\b.txt" gives 5, and the step back leaves "C:\a". For "C:\x" the character before the
    // delimiter is ':', so "C:\" stays whole. The test i > 1 also keeps fileName[i - 2] in range.
    std::size_t i = LastDelimiter("\\/:", fileName);
    // Keep the delimiter of a root ("C:\", "\") but drop any other.
    if (i > 1 && IsDelimiterChar(fileName[i - 1]) && !IsDelimiterChar(fileName[i - 2]) && fileName[i - 2] != ':')
        --i;
    return fileName.substr(0, i);
}

String ExtractFileName(const String& fileName)
{
    return fileName.substr(LastDelimiter("\\/:", fileName));
}

String ExtractFileExt(const String& fileName)
{
    // Searching for the path delimiters together with the dot keeps a dot in a folder name from
    // counting: in "a.b\c" the last hit is the backslash, so there is no extension. A name such as
    // ".cfg" is all extension.
    const std::size_t i = LastDelimiter(".\\/:", fileName);
    if (i > 0 && fileName[i - 1] == '.')
        return fileName.substr(i - 1);
    return String();
}

String ExtractFileDrive(const String& fileName)
{
    if (fileName.size() >= 2 && fileName[1] == ':')
        return fileName.substr(0, 2);
    if (fileName.size() >= 2 && IsDelimiterChar(fileName[0]) && IsDelimiterChar(fileName[1])) {
        // "\\server\share": up to the delimiter after the share name.
        std::size_t i = 2;
        // Counts delimiters after the leading pair. In "\\server\share\dir" the first one ends the
        // server name and the second, at index 14, stops the loop. With fewer, the whole string is
        // the drive.
        int names = 0;
        while (i < fileName.size()) {
            if (IsDelimiterChar(fileName[i]) && ++names == 2)
                break;
            ++i;
        }
        return fileName.substr(0, i);
    }
    return String();
}

String ChangeFileExt(const String& fileName, const String& extension)
{
    std::size_t i = LastDelimiter(".\\/:", fileName);
    // One past the end makes the substr below keep the whole name when there is no extension to
    // replace. The new extension must bring its own dot, and an empty one strips the old.
    if (i == 0 || fileName[i - 1] != '.')
        i = fileName.size() + 1;
    return fileName.substr(0, i - 1) + extension;
}

String ExpandFileName(const String& fileName)
{
    if (fileName.empty())
        return GetCurrentDir();
    char buffer[MAX_PATH];
    char* namePart = nullptr;
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed with it. Hence a value below MAX_PATH means the buffer is filled.
    DWORD len = GetFullPathNameA(fileName.c_str(), MAX_PATH, buffer, &namePart);
    if (len == 0)
        return fileName;
    if (len < MAX_PATH)
        return String(buffer, len);
    // A long path: ask again with the size the system asked for.
    String big(len, '\0');
    len = GetFullPathNameA(fileName.c_str(), static_cast<DWORD>(big.size()), big.data(), &namePart);
    // If the path needs still more room by now, the result is not below the size, and the name is
    // returned as it was given.
    big.resize(len < big.size() ? len : 0);
    return big.empty() ? fileName : big;
}

String IncludeTrailingPathDelimiter(const String& s)
{
    if (!s.empty() && IsDelimiterChar(s.back()))
        return s;
    // An empty string becomes "\", the root of the current drive, so callers that mean "no folder"
    // must test for it first.
    return s + '\\';
}

String IncludeTrailingBackslash(const String& s)
{
    return IncludeTrailingPathDelimiter(s);
}

String ExcludeTrailingPathDelimiter(const String& s)
{
    // Removes one delimiter only, roots included: "C:\" becomes "C:", which Windows reads as the
    // current folder of that drive.
    if (!s.empty() && IsDelimiterChar(s.back()))
        return s.substr(0, s.size() - 1);
    return s;
}

String ExcludeTrailingBackslash(const String& s)
{
    return ExcludeTrailingPathDelimiter(s);
}

String ExtractRelativePath(const String& baseName, const String& destName)
{
    // Works on the text alone, so "." and ".." count as ordinary names and both arguments should
    // be expanded alike beforehand.
    const String basePath = ExtractFilePath(baseName);
    const String destPath = ExtractFilePath(destName);
    if (!SameFileName(ExtractFileDrive(basePath), ExtractFileDrive(destPath)))
        return destName;
    const std::vector<String> base = SplitPath(basePath);
    const std::vector<String> dest = SplitPath(destPath);
    std::size_t common = 0;
    // From "C:\a\b\x.txt" to "C:\a\c\y.txt" the common parts are "C:" and "a". One base folder
    // remains, giving one "..\", then "c\" and the name follow: "..\c\y.txt".
    while (common < base.size() && common < dest.size() && SameFileName(base[common], dest[common]))
        ++common;
    String result;
    for (std::size_t i = common; i < base.size(); ++i)
        result += "..\\";
    for (std::size_t i = common; i < dest.size(); ++i)
        result += dest[i] + '\\';
    return result + ExtractFileName(destName);
}

String GetCurrentDir()
{
    DWORD len = GetCurrentDirectoryA(0, nullptr);
    if (len == 0)
        return String();
    String dir(len, '\0');
    len = GetCurrentDirectoryA(len, dir.data());
    // The first call counted the terminator and the second does not, so success is always below
    // the size. If the folder changed to a longer one between the calls, the result is empty.
    dir.resize(len < dir.size() ? len : 0);
    return dir;
}

bool SetCurrentDir(const String& dirName)
{
    return SetCurrentDirectoryA(dirName.c_str()) != 0;
}

String GetTempDirectory()
{
    char buffer[MAX_PATH + 1];
    const DWORD len = GetTempPathA(sizeof(buffer), buffer);
    if (len == 0 || len > sizeof(buffer))
        return String();
    return IncludeTrailingPathDelimiter(String(buffer, len));
}

WideString ProgramFileName()
{
    WideString path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the size means the path was cut, so the buffer doubles, 260 to 520 and
        // on, and the call is repeated. A failure returns 0 and gives an empty string.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

String CreateTempFileName(const String& dir, const String& prefix)
{
    const String folder = dir.empty() ? GetTempDirectory() : dir;
    char buffer[MAX_PATH];
    // The number 0 makes the system pick a free name and create the file, so the caller has to
    // delete it. Windows uses at most three characters of the prefix.
    if (GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, buffer) == 0)
        return String();
    return buffer;
}

void CheckNotDeviceName(const String& fileName)
{
    // The device namespace, and a name whose part before the first dot is
    // a reserved device in any folder.
    bool device = fileName.compare(0, 4, "\\\\.\\") == 0;
    if (!device) {
        // The cut is at the first dot and case is ignored: "C:\x\lpt2.tar.gz" becomes "LPT2" and
        // is refused. Trailing spaces go too, so "NUL .txt" is caught.
        String name = ExtractFileName(fileName);
        name = name.substr(0, name.find('.'));
        while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
            name.pop_back();
        name = UpperCase(name);
        static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
        for (const char* r : reserved)
            device |= name == r;
        // Exactly one digit must follow, so "COM1" is refused while "COM10" is an ordinary name.
        device |= name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
                  name[3] >= '0' && name[3] <= '9';
    }
    if (device)
        throw EFOpenError("Не удается открыть файл \"" + fileName + "\": это имя устройства, а не файла");
}

void CheckDiskFile(NativeUInt handle, const String& fileName)
{
    // A type the system cannot tell is refused too. The handle is not closed here, so the caller
    // must close it when this throws.
    if (GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK)
        throw EFOpenError("Не удается открыть файл \"" + fileName + "\": это имя устройства, а не файла");
}

// --- directory search ------------------------------------------------------

int FindFirst(const String& path, int attr, TSearchRec& rec)
{
    // Turns what the caller asks for into what must be skipped. With attr faDirectory the mask is
    // 0x0E: hidden, system and volume entries are passed over. Read-only and archive bits never
    // exclude an entry.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    WIN32_FIND_DATAA data;
    const HANDLE h = FindFirstFileA(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        rec.FindHandle = INVALID_FILE_HANDLE;
        return static_cast<int>(GetLastError());
    }
    // Must be stored before the filter runs, because FindMatchingFile fetches further entries
    // through it.
    rec.FindHandle = reinterpret_cast<NativeUInt>(h);
    const int result = FindMatchingFile(rec, data);
    // When the filter leaves nothing, the search is closed at once, so a failed FindFirst holds no
    // handle.
    if (result != 0)
        FindClose(rec);
    return result;
}

int FindNext(TSearchRec& rec)
{
    // A search that failed to start or was closed simply reports its end. Reaching the end here
    // does not close the handle; FindClose still has to be called.
    if (rec.FindHandle == INVALID_FILE_HANDLE)
        return ERROR_NO_MORE_FILES;
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(ToHandle(rec.FindHandle), &data))
        return static_cast<int>(GetLastError());
    return FindMatchingFile(rec, data);
}

void FindClose(TSearchRec& rec)
{
    if (rec.FindHandle != INVALID_FILE_HANDLE)
        ::FindClose(ToHandle(rec.FindHandle));
    rec.FindHandle = INVALID_FILE_HANDLE;
}

// --- file handles ------------------------------------------------------------

NativeUInt FileOpen(const String& fileName, Word mode)
{
    static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    DWORD share = 0;
    // The low two bits choose the access: 0 reads, 1 writes, 2 does both, and 3 has no entry in
    // the table.
    if ((mode & 3) > 2 || !ShareModeOf(mode, share))
        return INVALID_FILE_HANDLE;
    const HANDLE h = CreateFileA(fileName.c_str(), access[mode & 3], share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? INVALID_FILE_HANDLE : reinterpret_cast<NativeUInt>(h);
}

NativeUInt FileCreate(const String& fileName, Word shareMode)
{
    DWORD share = 0;
    // Checked before the call, because CREATE_ALWAYS would already have emptied an existing file.
    if (!ShareModeOf(shareMode, share))
        return INVALID_FILE_HANDLE;
    const HANDLE h = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? INVALID_FILE_HANDLE : reinterpret_cast<NativeUInt>(h);
}

// ReadFile and WriteFile take 32-bit counts: larger requests go in pieces.
Int64 FileRead(NativeUInt handle, void* buffer, Int64 count)
{
    if (count < 0)
        return -1;
    Int64 done = 0;
    while (done < count) {
        // At most 1 GiB at a time: a request for 2.5 GiB takes two full pieces and one of 512 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<Int64>(count - done, 0x40000000));
        DWORD got = 0;
        // An error after some bytes have arrived returns their count, so a short result does not
        // by itself mean the end of the file.
        if (!ReadFile(ToHandle(handle), static_cast<char*>(buffer) + done, chunk, &got, nullptr))
            return done > 0 ? done : -1;
        done += got;
        if (got < chunk)
            break;
    }
    return done;
}

Int64 FileWrite(NativeUInt handle, const void* buffer, Int64 count)
{
    if (count < 0)
        return -1;
    Int64 done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<Int64>(count - done, 0x40000000));
        DWORD put = 0;
        // As in FileRead, bytes already written are reported in preference to the error; a caller
        // must compare the result with count.
        if (!WriteFile(ToHandle(handle), static_cast<const char*>(buffer) + done, chunk, &put, nullptr))
            return done > 0 ? done : -1;
        done += put;
        if (put < chunk)
            break;
    }
    return done;
}

Int64 FileSeek(NativeUInt handle, Int64 offset, int origin)
{
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    // The accepted origins equal FILE_BEGIN, FILE_CURRENT and FILE_END, so the number passes
    // straight through. Offset 0 with origin 1 just reports the position.
    if (origin < 0 || origin > 2 || !SetFilePointerEx(ToHandle(handle), distance, &position, static_cast<DWORD>(origin)))
        return -1;
    return position.QuadPart;
}

bool FileTruncate(NativeUInt handle)
{
    // The cut falls wherever the last read, write or seek left the position, so call FileSeek
    // first.
    return SetEndOfFile(ToHandle(handle)) != 0;
}

void FileClose(NativeUInt handle)
{
    // The caller's own copy of the handle keeps its value and must not be used or closed again.
    if (handle != INVALID_FILE_HANDLE)
        CloseHandle(ToHandle(handle));
}
