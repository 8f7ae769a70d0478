/*
 * Turns a file name into a readable handle on a disk file, or into a reason why not. Device names
 * are refused before the path is extended, folders are recognised once the open has failed, and
 * pipes and other non-disk objects by the type of the opened handle. The stream class turns each
 * refusal into an exception and owns the handle it gets.
 */
#include "xml/ZVXmlFile.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

WideString LongPathForm(const String& fileName)
{
    const WideString name = StringToWide(fileName);
    if (name.compare(0, 4, L"\\\\?\\") == 0)
        return name;
    WideString full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            return name;
        // On success n excludes the terminating null, so it is below the buffer size; otherwise n
        // is the size needed, null included, and the call is repeated.
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    // A share such as \\server\dir\a.xml becomes \\?\UNC\server\dir\a.xml.
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

namespace {

// The device namespace, or a name whose part before its first dot is a
// reserved device in any folder: the long-path form would take it for a
// file of that name instead.
bool IsDeviceName(const String& fileName)
{
    if (fileName.compare(0, 4, "\\\\.\\") == 0)
        return true;
    String name = ExtractFileName(fileName);
    // Without a dot the whole name is kept; "nul.tar.gz" gives "NUL", and "con .xml" gives "CON"
    // once the blank is dropped below.
    name = UpperCase(name.substr(0, name.find('.')));
    while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
        name.pop_back();
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"})
        if (name == reserved)
            return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '0' && name[3] <= '9';
}

} // namespace

TZVFileOpen OpenFileOnDisk(const String& fileName, NativeUInt& handle, unsigned long& error)
{
    handle = INVALID_FILE_HANDLE;
    error = 0;
    if (IsDeviceName(fileName))
        return TZVFileOpen::NotAFile;
    const WideString path = LongPathForm(fileName);
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read before GetFileAttributesW, which may overwrite the last error.
        error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return TZVFileOpen::NotAFile;
        return TZVFileOpen::Failed;
    }
    // Closed here, with handle still invalid, so the caller has nothing to release.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return TZVFileOpen::NotAFile;
    }
    handle = reinterpret_cast<NativeUInt>(h);
    return TZVFileOpen::Opened;
}

// If this throws, the destructor does not run, but handle_ is then still invalid and nothing
// leaks.
TZVXmlFileStream::TZVXmlFileStream(const String& fileName) : THandleStream(INVALID_FILE_HANDLE)
{
    unsigned long error = 0;
    switch (OpenFileOnDisk(fileName, handle_, error)) {
    case TZVFileOpen::Opened: return;
    case TZVFileOpen::Failed: throw EFOpenError(Format(SysConst::SFOpenError, fileName));
    case TZVFileOpen::NotAFile:
        throw EFOpenError("Не удается открыть файл \"" + fileName + "\": это папка или устройство, а не файл");
    }
}

TZVXmlFileStream::~TZVXmlFileStream()
{
    if (handle_ != INVALID_FILE_HANDLE)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
