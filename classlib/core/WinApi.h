#pragma once
// Private include of the Windows headers for .cpp files of the project.
// Never include it from a public header. Win32 calls are made by their
// explicit A or W names; the character-set macros that would rename the
// class library's own functions are removed here.
#include <windows.h>

#undef DeleteFile
#undef CreateDirectory
#undef RemoveDirectory
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef MoveFile
#undef CopyFile
#undef FindResource
#undef LoadString
#undef GetObject
#undef GetClassName
#undef CreateFont
#undef DrawText
#undef TextOut
#undef GetMessage
#undef SendMessage
#undef PostMessage
#undef MessageBox
#undef CreateWindow
#undef GetUserName
#undef GetComputerName
#undef FormatMessage
#undef CompareString
#undef GetFileAttributes
#undef SetFileAttributes
#undef GetTempPath
#undef GetTempFileName
#undef GetModuleFileName
