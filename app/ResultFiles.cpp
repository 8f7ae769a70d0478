#include "ResultFiles.h"

#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"

String SystemErrorReason(unsigned long code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "файл или папка не найдены (удалены или переименованы)";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "файл занят другой программой";
    case ERROR_ACCESS_DENIED: return "нет доступа (файл только для чтения или папка закрыта для записи)";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "диск заполнен";
    case ERROR_FILENAME_EXCED_RANGE: return "слишком длинный путь";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "не хватило памяти";
    default: return Format("системная ошибка %d", static_cast<int>(code));
    }
}

bool WriteLinesFile(TStrings* lines, const String& fileName, String& reason)
{
    // Created as the class library's file stream creates a file, so that
    // the error code of a refusal is still there to be told.
    const NativeUInt handle = FileCreate(fileName, 0);
    if (handle == INVALID_FILE_HANDLE) {
        reason = SystemErrorReason(GetLastError());
        return false;
    }
    bool whole = true;
    {
        TScopeExit close([handle]() noexcept { FileClose(handle); });
        THandleStream stream(handle);
        try {
            lines->SaveToStream(&stream);
        } catch (const EWriteError&) {
            whole = false;
        }
    }
    if (whole)
        return true;
    // A file cut short would pass for the whole list or report: it goes,
    // and the user is told whether it could.
    reason = "не все данные записаны (возможно, диск заполнен); ";
    reason += DeleteFile(fileName) ? "неполный файл удалён" : "неполный файл остался на диске";
    return false;
}
