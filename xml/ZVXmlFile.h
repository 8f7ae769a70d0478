#pragma once
// Opening the files the document reads. A file is opened by the platform's
// long-path form, so that a pack deep in nested folders (a path past the
// 260 characters of the plain form) is read like any other, and only a file
// on disk is read: a device or a pipe named like a file may never end.
#include "classlib/core/Streams.h"
#include "classlib/core/Types.h"

enum class TZVFileOpen {
    Opened,
    Failed,   // the system refused it: error says why
    NotAFile, // a folder, a device or a pipe
};

// The "\\?\" form of the full path of fileName (a name in the system code page).
WideString LongPathForm(const String& fileName);

// Opens fileName for reading, others allowed to read it too; handle is the
// open file when Opened, error the system's code when Failed.
TZVFileOpen OpenFileOnDisk(const String& fileName, NativeUInt& handle, unsigned long& error);

// A file on disk read as a stream; raises EFOpenError naming the file when
// it cannot be opened or is no file on disk.
class TZVXmlFileStream : public THandleStream {
public:
    explicit TZVXmlFileStream(const String& fileName);
    ~TZVXmlFileStream() override;
};
