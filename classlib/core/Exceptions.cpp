/*
 * Raises the abort and operating-system exceptions and turns a Windows error code into text.
 * RaiseLastOSError() reads the thread's last error and hands it to the overload that formats it.
 */
#include "Exceptions.h"
#include "Format.h"
#include "WinApi.h"

void Abort()
{
    throw EAbort(SysConst::SOperationAborted);
}

String SysErrorMessage(Cardinal errorCode)
{
    char* buffer = nullptr;
    DWORD len = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                               nullptr, errorCode, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    String text;
    // When FormatMessageA fails, buffer stays null and the text comes back empty; otherwise the
    // buffer was allocated by the system and LocalFree has to release it.
    if (buffer) {
        text.assign(buffer, len);
        LocalFree(buffer);
    }
    // The system's texts end with a full stop and a line break; callers add their own.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void RaiseLastOSError(Cardinal errorCode)
{
    if (errorCode != 0)
        throw EOSError(Format(SysConst::SOSError, static_cast<int>(errorCode), SysErrorMessage(errorCode)),
                       errorCode);
    throw EOSError(SysConst::SUnkOSError, 0);
}

void RaiseLastOSError()
{
    RaiseLastOSError(GetLastError());
}
