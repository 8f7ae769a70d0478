#pragma once
// Streams of the class library: the abstract TStream with its buffer helpers,
// handle and file streams, memory and string streams, and read-only streams
// over resources linked into a module.
#include <cstddef>
#include "Types.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Open modes of TFileStream / FileOpen: an access mode or'ed with a share mode.
// fmCreate may be combined with a share mode too.
constexpr Word fmCreate = 0xFF00;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

// Resource type of raw data resources (the integer type 10 in a name
// pointer), so callers need no Windows headers.
inline const char* const RT_RCDATA_TYPE = reinterpret_cast<const char*>(static_cast<NativeUInt>(10));

class TStream : public TObject {
    XMLT_CLASS(TStream, TObject)
    // Read and Write move at most count bytes and return how many moved.
    virtual Int64 Read(void* buffer, Int64 count) = 0;
    virtual Int64 Write(const void* buffer, Int64 count) = 0;
    // Returns the new position.
    virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

    // Move exactly count bytes or raise EReadError / EWriteError.
    void ReadBuffer(void* buffer, Int64 count);
    void WriteBuffer(const void* buffer, Int64 count);

    Int64 Position();
    void SetPosition(Int64 pos);
    virtual Int64 Size();
    virtual void SetSize(Int64 newSize);

    // Copies count bytes from source's current position; count 0 copies the
    // whole source from its start. Returns the number of bytes copied.
    Int64 CopyFrom(TStream* source, Int64 count);
};

// A stream over an open file handle it does not own.
class THandleStream : public TStream {
    XMLT_CLASS(THandleStream, TStream)
    explicit THandleStream(NativeUInt handle) : handle_(handle) {}
    NativeUInt Handle() const { return handle_; }

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    void SetSize(Int64 newSize) override;

protected:
    NativeUInt handle_;
};

// A stream over a named file; the file is closed when the stream is destroyed.
class TFileStream : public THandleStream {
    XMLT_CLASS(TFileStream, THandleStream)
    // Raises EFCreateError / EFOpenError with the file name when it fails.
    TFileStream(const String& fileName, Word mode);
    ~TFileStream() override;
    const String& FileName() const { return fileName_; }

private:
    String fileName_;
};

// A stream over a block of memory; reading and seeking only.
class TCustomMemoryStream : public TStream {
    XMLT_CLASS(TCustomMemoryStream, TStream)
    void* Memory() const { return memory_; }

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return size_; }

    void SaveToStream(TStream* stream);
    void SaveToFile(const String& fileName);

protected:
    // Points the stream at an outside block; the stream does not own it.
    void SetPointer(void* ptr, Int64 size);

    char* memory_ = nullptr;
    Int64 size_ = 0;
    Int64 position_ = 0;
};

// A growable stream in memory it owns; writing past the end grows it, and a
// gap left by seeking past the end is filled with zeros.
class TMemoryStream : public TCustomMemoryStream {
    XMLT_CLASS(TMemoryStream, TCustomMemoryStream)
    TMemoryStream() = default;
    ~TMemoryStream() override;

    Int64 Write(const void* buffer, Int64 count) override;
    void SetSize(Int64 newSize) override;
    void Clear();
    Int64 Capacity() const { return capacity_; }
    void SetCapacity(Int64 newCapacity);

    // Replace the contents with the whole of the stream or file.
    void LoadFromStream(TStream* stream);
    void LoadFromFile(const String& fileName);

private:
    Int64 capacity_ = 0;
};

// A stream over a string it owns.
class TStringStream : public TStream {
    XMLT_CLASS(TStringStream, TStream)
    explicit TStringStream(const String& initial = String());
    const String& DataString() const { return data_; }

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    void SetSize(Int64 newSize) override;

    // Reads up to count characters from the current position.
    String ReadString(Int64 count);
    void WriteString(const String& s);

private:
    String data_;
    Int64 position_ = 0;
};

// A read-only stream over a resource linked into a module (instance 0 is
// the executable itself). A missing resource raises EResNotFound.
class TResourceStream : public TCustomMemoryStream {
    XMLT_CLASS(TResourceStream, TCustomMemoryStream)
    TResourceStream(NativeUInt instance, const String& resName, const char* resType);
    TResourceStream(NativeUInt instance, int resId, const char* resType);

    // Always raises EStreamError: resources cannot be written.
    Int64 Write(const void* buffer, Int64 count) override;

private:
    void Initialize(NativeUInt instance, const char* name, const char* resType, const String& shownName);
};
