#pragma once
// Files and folders of the class library: existence checks, folder creation,
// attributes, path splitting on 8-bit paths ('\\' and '/' both delimit,
// "X:" is a drive), directory search and low-level file handles.
#include "Types.h"

// File attributes, as the file system reports them.
constexpr int faReadOnly = 0x00000001;
constexpr int faHidden = 0x00000002;
constexpr int faSysFile = 0x00000004;
constexpr int faVolumeID = 0x00000008;
constexpr int faDirectory = 0x00000010;
constexpr int faArchive = 0x00000020;
constexpr int faNormal = 0x00000080;
constexpr int faTemporary = 0x00000100;
constexpr int faSymLink = 0x00000400;
constexpr int faCompressed = 0x00000800;
constexpr int faEncrypted = 0x00004000;
constexpr int faVirtual = 0x00010000;
constexpr int faAnyFile = 0x000001FF;

// --- existence, folders, attributes ---------------------------------------
bool FileExists(const String& fileName);      // true for files only
bool DirectoryExists(const String& dirName);
bool CreateDir(const String& dirName);
// Creates every missing level of the path; an empty name raises EInOutError.
bool ForceDirectories(const String& dirName);
bool RemoveDir(const String& dirName);
bool DeleteFile(const String& fileName);
bool RenameFile(const String& oldName, const String& newName);
int FileGetAttr(const String& fileName);      // -1 when the file is missing
int FileSetAttr(const String& fileName, int attr); // 0 or the Windows error code
// Last write time as a DOS date-time in local time; -1 when missing.
Integer FileAge(const String& fileName);
// Size in bytes; -1 when missing.
Int64 FileSizeByName(const String& fileName);

// --- path strings ---------------------------------------------------------
bool IsPathDelimiter(const String& s, int index); // index counts from 1
String ExtractFilePath(const String& fileName);   // with trailing delimiter
String ExtractFileDir(const String& fileName);    // without
String ExtractFileName(const String& fileName);
String ExtractFileExt(const String& fileName);    // with the dot; "" when none
String ExtractFileDrive(const String& fileName);  // "C:" or "\\\\server\\share"
String ChangeFileExt(const String& fileName, const String& extension);
String ExpandFileName(const String& fileName);
String IncludeTrailingPathDelimiter(const String& s);
String IncludeTrailingBackslash(const String& s);
String ExcludeTrailingPathDelimiter(const String& s);
String ExcludeTrailingBackslash(const String& s);
// destName relative to the folder of baseName ("..\\" per level up);
// folders compare case-insensitively; other drives give destName as it is.
String ExtractRelativePath(const String& baseName, const String& destName);

String GetCurrentDir();
bool SetCurrentDir(const String& dirName);
String GetTempDirectory();                        // with trailing delimiter
// The running program's full path as the system keeps it, however long.
WideString ProgramFileName();
// Creates a unique empty file in dir (the temporary folder when empty) and
// returns its full name; "" on failure.
String CreateTempFileName(const String& dir, const String& prefix);
// Refuses a file name that names a device (CON, NUL, COM1, LPT2.txt,
// \\.\...) with EFOpenError: opening one waits on the device or reads
// without end, never a file's text.
void CheckNotDeviceName(const String& fileName);
// The same for a file already open whose name did not tell: a handle the
// system opened on anything but a disk file (a device the name gave no
// sign of) is refused.
void CheckDiskFile(NativeUInt handle, const String& fileName);

// --- directory search ------------------------------------------------------
// One entry of a search. Copying a record copies the search handle: close it
// once, through any copy.
struct TSearchRec {
    Integer Time = 0;        // DOS date-time of the last write, local time
    Int64 Size = 0;
    Integer Attr = 0;
    String Name;
    Integer ExcludeAttr = 0;
    NativeUInt FindHandle = static_cast<NativeUInt>(-1); // opaque
};

// 0 on success, else the Windows error code (2 file not found, 3 path not
// found, 18 no more files). Hidden, system, volume and directory entries are
// returned only when attr asks for them.
int FindFirst(const String& path, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
// Safe to call twice and after a failed FindFirst.
void FindClose(TSearchRec& rec);

// --- file handles ------------------------------------------------------------
// Handles are Windows file handles as integers; INVALID_FILE_HANDLE on failure.
// Modes are the fmOpen* / fmShare* values of Streams.h.
constexpr NativeUInt INVALID_FILE_HANDLE = static_cast<NativeUInt>(-1);
NativeUInt FileOpen(const String& fileName, Word mode);
// Creates or truncates the file; share mode from the fmShare* bits of mode.
NativeUInt FileCreate(const String& fileName, Word shareMode = 0);
// Return the bytes moved, -1 on error.
Int64 FileRead(NativeUInt handle, void* buffer, Int64 count);
Int64 FileWrite(NativeUInt handle, const void* buffer, Int64 count);
// origin 0 beginning, 1 current, 2 end; returns the new position or -1.
Int64 FileSeek(NativeUInt handle, Int64 offset, int origin);
// Cuts or extends the file at the current position.
bool FileTruncate(NativeUInt handle);
void FileClose(NativeUInt handle);
