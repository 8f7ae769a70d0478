/*
 * Moves bytes to and from files, memory blocks, strings and linked resources through one
 * interface. The base class builds exact transfers, position, size and copying on the virtual
 * Read, Write and Seek, so a new kind of stream supplies those and overrides Size or SetSize where
 * it can do better. Read and Write may move fewer bytes than asked; ReadBuffer and WriteBuffer
 * turn such a shortfall into an exception. The memory streams share a block, a size and a
 * position, and differ in who owns the block and whether it can be written.
 */
#include "Streams.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "Exceptions.h"
#include "Files.h"
#include "Format.h"
#include "WinApi.h"

namespace {

constexpr const char* SCantWriteResourceStream = "Can't write to a read-only resource stream";

// Memory streams grow in whole blocks so that many small writes do not
// reallocate each time.
constexpr Int64 MemoryDelta = 0x2000;

} // namespace

// --- TStream ------------------------------------------------------------------

void TStream::ReadBuffer(void* buffer, Int64 count)
{
    // A short read raises, but the bytes that did arrive are in the buffer and the position has
    // moved past them.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(SysConst::SReadError);
}

void TStream::WriteBuffer(const void* buffer, Int64 count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(SysConst::SWriteError);
}

Int64 TStream::Position()
{
    return Seek(0, soCurrent);
}

void TStream::SetPosition(Int64 pos)
{
    Seek(pos, soBeginning);
}

Int64 TStream::Size()
{
    // The size is found by seeking to the end, so the old position is noted first and put back
    // last.
    const Int64 pos = Seek(0, soCurrent);
    const Int64 size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(Int64)
{
    // A stream of fixed size ignores the request.
}

Int64 TStream::CopyFrom(TStream* source, Int64 count)
{
    // A negative count is treated like 0: the source is rewound and copied whole.
    if (count <= 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    constexpr Int64 bufferSize = 0xF000;
    // Holds one chunk of at most 0xF000 (61440) bytes. Copying 150000 bytes takes chunks of 61440,
    // 61440 and 27120.
    const std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(std::min(count, bufferSize)) + 1]);
    Int64 left = count;
    while (left > 0) {
        const Int64 n = std::min(left, bufferSize);
        // Raises if the source ends before count bytes; chunks copied earlier stay written in this
        // stream.
        source->ReadBuffer(buffer.get(), n);
        WriteBuffer(buffer.get(), n);
        left -= n;
    }
    return count;
}

// --- THandleStream / TFileStream ------------------------------------------------

Int64 THandleStream::Read(void* buffer, Int64 count)
{
    // A negative result becomes 0 bytes moved, which ReadBuffer then raises as EReadError.
    const Int64 n = FileRead(handle_, buffer, count);
    return n < 0 ? 0 : n;
}

Int64 THandleStream::Write(const void* buffer, Int64 count)
{
    const Int64 n = FileWrite(handle_, buffer, count);
    return n < 0 ? 0 : n;
}

Int64 THandleStream::Seek(Int64 offset, TSeekOrigin origin)
{
    // The origin is passed on as its ordinal 0, 1 or 2, so the order of the TSeekOrigin elements
    // matters.
    return FileSeek(handle_, offset, static_cast<int>(origin));
}

void THandleStream::SetSize(Int64 newSize)
{
    // FileTruncate gets no size, only the handle, so the file position has to stand at the new
    // size first. It stays there afterwards.
    if (Seek(newSize, soBeginning) != newSize || !FileTruncate(handle_))
        RaiseLastOSError();
}

TFileStream::TFileStream(const String& fileName, Word mode)
    : THandleStream(INVALID_FILE_HANDLE), fileName_(fileName)
{
    if ((mode & fmCreate) == fmCreate) {
        // Older callers pass 0xFFFF for "create": no valid share mode in the
        // low byte then means exclusive, not failure.
        Word share = mode & 0x00F0;
        // For 0xFFFF the share bits are 0xF0, above fmShareDenyNone (0x40), so exclusive is taken.
        // Plain fmCreate gives 0, which is passed on unchanged.
        if (share > fmShareDenyNone)
            share = fmShareExclusive;
        handle_ = FileCreate(fileName, share);
        // A constructor that throws never gets its destructor run, and here no handle is open that
        // would need closing.
        if (handle_ == INVALID_FILE_HANDLE)
            throw EFCreateError(Format(SysConst::SFCreateError, fileName));
    } else {
        handle_ = FileOpen(fileName, mode);
        if (handle_ == INVALID_FILE_HANDLE)
            throw EFOpenError(Format(SysConst::SFOpenError, fileName));
    }
}

TFileStream::~TFileStream()
{
    FileClose(handle_);
}

// --- TCustomMemoryStream ----------------------------------------------------------

void TCustomMemoryStream::SetPointer(void* ptr, Int64 size)
{
    // Neither frees a block set earlier nor resets position_.
    memory_ = static_cast<char*>(ptr);
    size_ = size;
}

Int64 TCustomMemoryStream::Read(void* buffer, Int64 count)
{
    // Seek accepts positions before the start and past the end; reading there yields 0 bytes.
    if (position_ < 0 || count <= 0 || position_ >= size_)
        return 0;
    const Int64 n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin)
{
    // Nothing is clamped: with size 10, soEnd and -4 give 6, while soBeginning and 50 give 50.
    switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = size_ + offset; break;
    }
    return position_;
}

void TCustomMemoryStream::SaveToStream(TStream* stream)
{
    // Writes the whole block whatever position_ is, and leaves position_ alone.
    if (size_ != 0)
        stream->WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const String& fileName)
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(&file);
}

// --- TMemoryStream ----------------------------------------------------------------

TMemoryStream::~TMemoryStream()
{
    std::free(memory_);
}

void TMemoryStream::SetCapacity(Int64 newCapacity)
{
    if (newCapacity < 0)
        newCapacity = 0;
    // Rounds up to a multiple of 8192, which the mask can do because the step is a power of two: 1
    // becomes 8192, 8193 becomes 16384.
    if (newCapacity > 0)
        newCapacity = (newCapacity + MemoryDelta - 1) & ~(MemoryDelta - 1);
    if (newCapacity == capacity_)
        return;
    if (newCapacity == 0) {
        std::free(memory_);
        memory_ = nullptr;
    } else {
        // The result is checked before memory_ is replaced: when realloc fails the old block is
        // still valid and still owned.
        void* grown = std::realloc(memory_, static_cast<std::size_t>(newCapacity));
        if (!grown)
            throw EStreamError(SysConst::SMemoryStreamError);
        memory_ = static_cast<char*>(grown);
    }
    capacity_ = newCapacity;
    size_ = std::min(size_, capacity_);
}

void TMemoryStream::SetSize(Int64 newSize)
{
    if (newSize < 0)
        newSize = 0;
    const Int64 oldSize = size_;
    // Shrinking to a size other than 0 keeps the block, so growing again later costs no
    // allocation.
    if (newSize > capacity_ || newSize == 0)
        SetCapacity(newSize);
    // The block may still hold bytes of earlier, longer contents: going from 100 to 40 and then to
    // 60 must clear bytes 40 to 59.
    if (newSize > oldSize)
        std::memset(memory_ + oldSize, 0, static_cast<std::size_t>(newSize - oldSize));
    size_ = newSize;
    if (position_ > newSize)
        position_ = newSize;
}

void TMemoryStream::Clear()
{
    SetCapacity(0);
    size_ = 0;
    position_ = 0;
}

Int64 TMemoryStream::Write(const void* buffer, Int64 count)
{
    if (position_ < 0 || count <= 0)
        return 0;
    const Int64 end = position_ + count;
    if (end > size_) {
        // Grow by a quarter at least, so that appending stays linear.
        if (end > capacity_)
            SetCapacity(std::max(end, capacity_ + capacity_ / 4));
        // A gap left by seeking past the end reads back as zeros.
        if (position_ > size_)
            std::memset(memory_ + size_, 0, static_cast<std::size_t>(position_ - size_));
        size_ = end;
    }
    // Inside the present size this overwrites in place and size_ does not change.
    std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    // The source is read from its start and left at its end. This stream's own position_ is kept,
    // cut back by SetSize if it lies past the new end.
    stream->SetPosition(0);
    const Int64 count = stream->Size();
    SetSize(count);
    if (count != 0)
        stream->ReadBuffer(memory_, count);
}

void TMemoryStream::LoadFromFile(const String& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

// --- TStringStream ----------------------------------------------------------------

TStringStream::TStringStream(const String& initial) : data_(initial) {}

Int64 TStringStream::Read(void* buffer, Int64 count)
{
    // Seek and SetSize keep position_ between 0 and the string's length, so no test for a negative
    // position is needed.
    const Int64 size = static_cast<Int64>(data_.size());
    if (count <= 0 || position_ >= size)
        return 0;
    const Int64 n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

Int64 TStringStream::Write(const void* buffer, Int64 count)
{
    if (count <= 0)
        return 0;
    // Overwrites first and extends as needed: writing "XY" at position 2 of "abc" gives "abXY".
    const std::size_t end = static_cast<std::size_t>(position_ + count);
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

// The position stays inside the string: a string has no gap to fill.
Int64 TStringStream::Seek(Int64 offset, TSeekOrigin origin)
{
    const Int64 size = static_cast<Int64>(data_.size());
    Int64 pos = position_;
    switch (origin) {
    case soBeginning: pos = offset; break;
    case soCurrent: pos += offset; break;
    case soEnd: pos = size + offset; break;
    }
    position_ = std::clamp<Int64>(pos, 0, size);
    return position_;
}

void TStringStream::SetSize(Int64 newSize)
{
    data_.resize(static_cast<std::size_t>(std::max<Int64>(newSize, 0)));
    position_ = std::min(position_, static_cast<Int64>(data_.size()));
}

String TStringStream::ReadString(Int64 count)
{
    const Int64 size = static_cast<Int64>(data_.size());
    // Limits the count to what is left: with 10 characters and position 7, asking for 5 returns 3.
    // A negative count returns an empty string.
    const Int64 n = std::clamp<Int64>(std::min(count, size - position_), 0, size);
    String s = data_.substr(static_cast<std::size_t>(position_), static_cast<std::size_t>(n));
    position_ += n;
    return s;
}

void TStringStream::WriteString(const String& s)
{
    Write(s.data(), static_cast<Int64>(s.size()));
}

// --- TResourceStream --------------------------------------------------------------

TResourceStream::TResourceStream(NativeUInt instance, const String& resName, const char* resType)
{
    Initialize(instance, resName.c_str(), resType, resName);
}

TResourceStream::TResourceStream(NativeUInt instance, int resId, const char* resType)
{
    // The id travels inside the pointer value and is no readable text, so the error message gets
    // its own string.
    Initialize(instance, MAKEINTRESOURCEA(resId), resType, Format("%d", resId));
}

void TResourceStream::Initialize(NativeUInt instance, const char* name, const char* resType, const String& shownName)
{
    const HMODULE module = reinterpret_cast<HMODULE>(instance);
    const HRSRC info = FindResourceA(module, name, resType);
    // Each step runs only if the one before succeeded, so the single test of bytes below covers
    // all three.
    const HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        throw EResNotFound(Format(SysConst::SResNotFound, shownName));
    // Resources stay mapped for the module's lifetime; nothing to release.
    SetPointer(const_cast<void*>(bytes), SizeofResource(module, info));
}

Int64 TResourceStream::Write(const void*, Int64)
{
    // Raises even for a count of 0, though WriteBuffer with count 0 returns before it gets here.
    throw EStreamError(SCantWriteResourceStream);
}
